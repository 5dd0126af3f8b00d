// The scripts editor: one modeless dialog over every loaded script file.
#pragma once

#include <cstddef>

#include "core/wintypes.h"

struct ScriptFile;
struct TextLine;

constexpr int EDITOR_TEMPLATE = 740;
constexpr int EDITOR_MENU = 81;
// Controls of the dialog.
constexpr int EDITOR_TAB_LIST = 101;
constexpr int EDITOR_EDIT = 300;
constexpr int EDITOR_FILE_LABEL = 301;
constexpr int EDITOR_STATUS = 302;
constexpr int EDITOR_TAB_BUTTON = 306;
// Messages to the dialog: a page load finished, the margin asks for the font, destroy
// (wParam 1 after OK).
constexpr UINT MSG_EDITOR_LOADED = 0x80C7;
constexpr UINT MSG_EDITOR_FONT = 0x80C8;
constexpr UINT MSG_EDITOR_DESTROY = 0x8190;
// Posted to the frame after OK: LOAD and START of scripts loaded in the editor.
constexpr UINT MSG_EDITOR_FIRE_LOAD = 0x8048;
// Status timer of the dialog.
constexpr UINT EDITOR_STATUS_TIMER = 125;

// The tab shown (0 aliases, 1 popups, 2 remote scripts, 3 users, 4 variables); kept while
// the program runs.
extern int editor_current_tab;
constexpr int EDITOR_TAB_COUNT = 5;
// The help topic of each tab, for the editor and the dialogs it opens.
constexpr int EDITOR_HELP_TOPICS[EDITOR_TAB_COUNT] = {70, 1130, 1160, 20, 1330};
// 0 plain edit control, 2 rich edit control.
extern int editor_edit_kind;
// The zero-filled buffer a page load works in; tests refuse sizes.
extern void *(*editor_buffer_alloc)(size_t size);
// Set by tests: the dialog keeps its plain edit control even when the rich one is there.
extern int editor_force_plain;

void editor_select_tab(HWND dialog, int tab);
// 0 abort, 1 save first, 2 go on without saving.
int editor_modified_prompt(HWND dialog, ScriptFile *file);
// Lines put into the control.
int editor_load_text(HWND dialog, TextLine *lines, ScriptFile *file, int mode);
// 0 stored, 1 failed, 2 nothing to store.
int editor_store_text(HWND dialog, ScriptFile *file, int mode);
void editor_set_caption_suffix(HWND window, const char *text);
// A rich control made as the editor makes its own (plain text, undo of many steps), of place's
// size and position; nullptr when none could be made.
HWND editor_rich_control_at(HWND dialog, HWND place);

// The edit context menu of a control (flag 0 the editor's own, 1 another window's edit box),
// and what its commands (7000-7007) do to the control.
HMENU editor_build_edit_menu(HWND edit, int flag);
void editor_edit_menu_command(HWND edit, int command);
