// Mouse clicks in windows: double-click commands, right-click popups, picture-window mouse
// events and the state the $mouse identifier reads.
#pragma once

#include "core/wintypes.h"

struct Window;
struct ServerConnection;
struct TextLine;
struct ScriptFile;

// Picture-window menu event codes.
enum {
    MOUSE_EVENT_DCLICK = 1,
    MOUSE_EVENT_SCLICK = 3,
    MOUSE_EVENT_MOUSE = 4,
    MOUSE_EVENT_DROP = 5,
    MOUSE_EVENT_UCLICK = 6,
    MOUSE_EVENT_LBCLICK = 7,
    MOUSE_EVENT_LEAVE = 8,
    MOUSE_EVENT_RCLICK = 9,
};

// Mouse event state: the position in screen coordinates while an event runs (-1 otherwise)
// and the key state (0x01 left, 0x02 Ctrl, 0x04 Shift, 0x08 Alt, 0x10 right, 0x20 middle).
extern int mouse_event_x, mouse_event_y;
extern int mouse_event_keys;
// The texts of the menu event that runs: the window's popup name or name, the menu kind.
extern char mouse_event_window[];
extern char mouse_event_kind[];

// Fills the key-state field from the keyboard state now.
void mouse_get_key_state(int *keys);
// Sets the event position from a packed position in screen coordinates.
void input_set_mouse_pos(LPARAM position);

int custom_fire_menu_event(Window *window, int code, int line, const char *kind);
void custom_add_click_point(Window *window, LPARAM position);
void win_focus(Window *window);

// Selection state shared with text selection: the window in which a press may become a
// selection, the press point (window client coordinates), the moves counted and the drag
// threshold in pixels and moves.
extern HWND mouse_select_window;
extern int mouse_press_x, mouse_press_y;
extern int mouse_move_count;
extern int mouse_drag_threshold;
// 1 when the view was at the end of the text when the button went down.
extern int mouse_press_at_end;

// Where commands and event lines run. Tests install their own to see what ran.
struct MouseSeam {
    int (*run_command)(HWND window, const char *command, const char *args, int mode, ServerConnection *conn);
    int (*run_block)(HWND window, TextLine *line, const char *args, ScriptFile *file, ServerConnection *conn);
};
// Runs a click command through the seam.
int mouse_run_command(HWND window, const char *command, const char *args, int mode, ServerConnection *conn);
// Null restores the system's.
void mouse_set_seam(const MouseSeam *seam);
