// Clipboard text, dotted IPv4 text, icons, the taskbar and full-screen tests, the minimise
// animation switch, dialog control text and the placement of every dialog on the screen. The
// pure decisions are portable; the system calls sit in win/desktop_win.cpp.
#pragma once

#include "core/wintypes.h"

struct Window;

// New text owned by the caller (free()), or null: kind 1 plain text taken through rich
// text when possible, kind 2 the Unicode text as UTF-8, any other kind the ANSI text.
char *clipboard_get_text(int kind);
// The kind a read of the plain text (kind 0) or of another kind asks for: where text is shown as
// UTF-8, the plain text is the Unicode text as UTF-8, as clipboard_set_text and a selection put
// it there; the ANSI text would lose what the code page cannot hold.
int clipboard_shown_kind(int kind);
// Puts text on the clipboard in the window's encoding (the active window when the record
// is not a live window): 1 ok, 0 failed. An empty text empties the clipboard (1).
int clipboard_set_text(Window *window, const char *text, int append);

// The number as "%d.%d.%d.%d": order 0 most significant byte first, 1 least first.
void net_format_ipv4(double number, char *out, int order);

// Sets *index to -1 unless it lies within the rows of the window's list box that are
// visible from the top index.
void listbox_index_visible(Window *window, int top, int *index);
// The decision behind it.
int listbox_row_visible(int top, int index, int client_height, int item_height);

// Size flags: 8 48 pixels, 4 the system size, 1 alone 16, else 32; 2 and 1 also pick the
// shell's large or small icon.
HICON icon_load(const char *file, int index, int flags);
int icon_size_for_flags(int flags, int system_size);

// Show state of a top-level window: 1 visible, 2 minimised, 4 maximised; 0 for none.
int desktop_window_state(HWND window);
// The name of a main-window show state: "tray" hidden while minimised, "hidden",
// "minimized", "maximized" or "normal".
const char *desktop_state_name(int state);
// The dialog base units: horizontal in the low word, vertical in the high word.
long desktop_dialog_base_units();

// Edge of the taskbar: 0 left, 1 top, 2 right, 3 bottom, -1 unknown. Flags tried in
// order: 1 the monitor under the mouse, 2 the frame's monitor, 4 the shell's answer.
int desktop_taskbar_edge(int flags);
// The edge a work area leaves free on its monitor, or -1.
int taskbar_edge_from_rects(const RECT &monitor, const RECT &work);

// 0 none, 1 the foreground window covers the whole monitor, 2 a topmost window does.
int desktop_fullscreen_app();
// Whether one window counts as full-screen (see desktop_fullscreen_app): 0, 1 or 2.
int fullscreen_window_answer(const RECT &window, const RECT &monitor, int topmost, int foreground, int taskbar_exists,
                             int maximised, int has_caption);

// op 0 switches the minimise/restore animation off (1, or 2 when it was off already),
// op 1 on (1); other ops 2.
int ui_window_animation(int op);

// The text of a dialog control (its first child's, as in a combo box) into out (1074
// bytes), at most 1024 characters; the length read.
int dlg_control_text(HWND dialog, int control_id, char *out);

// Places a dialog when it opens (modes below); the placement's success.
int dlg_place(HWND dialog, int mode);

// The position computation of dlg_place.
struct DialogPlacement {
    int mode;
    RECT anchor;             // the anchor's window rectangle (the work area for the desktop)
    RECT work;               // work area of the monitor the dialog is kept inside
    int width, height;       // the dialog's size
    int parent_is_options;   // centred dialogs of the options dialog go 10 pixels higher
    int frame_border_x, frame_border_y, caption_height;
    int menu_height;         // the menu bar's height when the anchor is the frame and it shows
    // Mode 3: the toolbar's side (0 bottom, 1 top, 2 left, 3 right, -1 none) and rectangle.
    int toolbar_side;
    RECT toolbar;
    POINT mouse;
    // Mode 7: the taskbar's edge and the work area of the mouse's monitor.
    int taskbar_edge;
    RECT mouse_work;
};
// The dialog's top-left corner, kept 2 pixels inside the work area.
POINT dlg_place_compute(const DialogPlacement &p);
