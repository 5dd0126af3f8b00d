// Small modal dialogs of the scripts editor: go to line (510), the default user level (570),
// the choice of a file (640) and the order of the files (680). Each answers its result code;
// Cancel and the close box give 0.
#pragma once

#include "core/wintypes.h"

// The line number typed, 1 for 0, less or no number. A second request while the dialog is
// open only focuses it and gives 0.
int dlg_goto_line(HWND owner);
// The level typed, 1 for 0, less or no number; the default user level is offered.
int dlg_user_level(HWND owner);
// The open go-to-line dialog, or null.
extern HWND dlg_goto_line_hwnd;
// The choice among the loaded files of a list (0 alias files, 1 popup files, 2 remote
// scripts): the chosen file's position among them, counted from 1; 0 for Cancel.
int dlg_script_files(HWND owner, int list);
// Posted to the file choice to complete the typed start of a name.
constexpr UINT MSG_SCRIPT_FILES_COMPLETE = 0x465;
// Moves the loaded alias files (remote 0) or remote scripts (1) up and down; every move
// reorders the list and rebuilds the indexes at once, and stays whatever the dialog ends
// with. 1 for OK, 0 for the close box.
int dlg_script_order(HWND owner, int remote);
