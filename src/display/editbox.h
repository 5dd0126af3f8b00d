// Edit box input, submit and history.
#pragma once

#include "core/wintypes.h"

struct Window;

// Frees the kept copy of the last typed command line (shutdown).
void editbox_free_last_line();
// The last line submitted in any edit box, or "" before the first.
const char *editbox_last_line();
// Read by scripts as $ctrlenter, $inpaste and $cmdbox (the line came from the second,
// command, edit box): 1 only while a submitted line runs.
extern int editbox_ctrl_enter;
extern int editbox_in_paste;
extern int editbox_in_command_box;

// Flags of editbox_submit: 1 submit, 2 line break (Alt+Enter), 4 join lines (Enter),
// 8 act even while hidden, minimised or locked. Key state: bit 0 a key press, bit 1 Ctrl.
int editbox_submit(HWND window, HWND edit, int flags, int key_state);
void editbox_history_add(HWND window, const char *text);
void editbox_history_stash(HWND window);
void editbox_history_prev(HWND window);
void editbox_history_next(HWND window);

// The window menu's save-buffer command and /clear.
void win_save_buffer(HWND window);
void win_clear_buffer(HWND window, int side_list, int repaint);

// The channel's second edit box: its [editbox] value, re-made edit boxes (flags 1 the
// first, 2 the second), the options dialog, and every channel after the default changed.
void editbox_read_settings(Window *window);
void editbox_apply_layout(Window *window, int flags);
void editbox_options_dialog(Window *window);
// The procedure of that dialog (template 305); its parameter is the channel's record.
INT_PTR QUIB_CALLBACK editbox_options_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
void editbox_reload_all_channels();
// The user's own modes in a channel changed, or its NAMES listing ended: a second edit box
// shown "when mode" comes or goes with them.
void editbox_follow_own_modes(Window *window);
