// Services of the display that the window records and window creation call: logging, the
// nick list panel, edit box settings and backgrounds.
#pragma once

#include "core/wintypes.h"

struct Window;
struct ServerConnection;

// Re-derives log files; reason 5: the window is being closed.
void log_update_files(Window *window, ServerConnection *conn, int reason);
// Ends logging of the window (footer 1: with the closing line).
void log_close(Window *window, int footer);
// Switches a window's logging; action 6 restores it from [logging].
int log_toggle_for_window(HWND window, int report, int save, int ask, const char *file, int action, int flags);
// Frees the nodes of the window's nick list.
void nicklist_free_all(Window *window);
// Field 0-3 of the channel's [nicklist] setting.
int nicklist_read_setting(HWND window, int field);
// Works out the nick list width in pixels from the window font.
void nicklist_calc_width(HWND window);
// The channel's edit box settings (second edit box and its condition).
void editbox_read_settings(Window *window);
// Loads the window's background (load 1), or reads its method only.
int background_load_for_window(Window *window, int load);
// A window's picture: set from a file (null window: the MDI area) -> 1 loaded, 0 failed;
// removed, "none" stored; the display method changed and saved when a picture is set.
int background_set_picture(HWND window, const char *file);
void background_reset(HWND window);
void background_set_method(HWND window, int method);
// Writes [background]: 0 own key "none", 1 own key "file,method", 2 kind's key in place of
// the own one, 3 the kind's key, 4 forget the own key and reload.
void background_save_setting(Window *window, int operation);
// The windows that follow their kind's picture take it again.
void background_apply_type_default(Window *window);
// The method and default marks of the window's system menu.
void background_update_menu(Window *window);
