// Services of neighbouring subsystems that the windows' own code calls and that no header
// declares yet: control subclassing and keys, mouse clicks and popups, function keys, tab
// completion and edit box input.
#pragma once

#include <cstdint>

#include "core/wintypes.h"

struct Window;
struct ServerConnection;

// Subclass procedures of the display pane, the edit boxes and the list box.
LRESULT QUIB_CALLBACK pane_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT QUIB_CALLBACK edit_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT QUIB_CALLBACK listbox_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Key down and key up of a window (source 2): 0 consumed, 1 pass on.
int key_handle(Window *window, UINT message, WPARAM vkey, LPARAM flags, int source, HWND control);
int key_dispatch(Window *window, UINT message, WPARAM vkey, LPARAM flags, int source);
// Mouse in the text: 1 handled.
int win_on_mouse_move(HWND window, WPARAM keys, LPARAM position);
int win_on_lbutton_down(HWND window, WPARAM keys, LPARAM position);
int win_on_lbutton_up(HWND window, LPARAM position);
int win_on_text_dblclick(HWND window, LPARAM position);
int win_on_listbox_dblclick(HWND window);
int custom_on_listbox_click(HWND window);
// Context menu of a window (source 0 right click, 1 right button down): 1 when shown.
int win_show_popup(HWND window, LPARAM position, int source);
// Runs the function-key alias "F1 " and the like: 0 when there is none.
int fkey_run_alias(const char *name);
// Character handling of a control (source 0 edit box, 1 list box): 0 consumed, 1 pass on.
int key_char(Window *window, UINT message, WPARAM ch, LPARAM flags, int source, HWND control);
// Turns a wheel message into scroll messages: the notches, positive towards the top.
int ui_mouse_wheel(Window *window, UINT message, WPARAM wparam);
// KEYDOWN or KEYUP of a window's connection: 1 carry on, 0 halted.
int script_fire_key_event(HWND window, UINT message, int vkey, LPARAM flags);
// Posts the accelerator's command: 1 when one matched.
int accel_dispatch(int vkey, int alt, int ctrl);
// The keyboard hook's decision on one key: 1 consumed.
int keyboard_hook_decide(int vkey, LPARAM flags);
// 1 when the keyboard layout types characters with AltGr; tests put their own answer.
int keys_layout_has_altgr();
void keys_set_altgr_probe(int (*probe)());
// Tab completion: 1 when Tab in the focused edit box completes; Ctrl+D and QUIT.
int tabcomp_wants_tab(HWND window);
int tabcomp_forget_target(HWND window, const char *nick, ServerConnection *conn);
// Brings the frame back from the tray; with delay the icon leaves 100 ms later.
void tray_restore_frame(int delay);
// Tab completion in the window; its connection's completion state is reset.
void tabcomp_complete(HWND window);
void tabcomp_reset(ServerConnection *conn);
// Edit box input: submit and history.
int editbox_submit(HWND window, HWND edit, int flags, int key_state);
void editbox_history_stash(HWND window);
void editbox_history_prev(HWND window);
void editbox_history_next(HWND window);
// Colour of a row of a channel's nick list.
uint32_t nicklist_item_colour(Window *window, int item);
// The description a list shows for a coloured-nick rule: 1 when the rule could be read.
int cnick_describe(const char *rule, char *out, int size);
