// Small modal dialogs of the scripts editor: go to line (510) and the default user level
// (570). Each answers its result code; Cancel and the close box give 0.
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
