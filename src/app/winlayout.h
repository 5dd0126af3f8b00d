// Child window geometry: where the display pane, its scroll bar, the list box and the edit
// boxes of a window go, the text rectangle, and the text scroll range.
#pragma once

#include "core/wintypes.h"

struct Window;

// Control ids inside every window.
enum {
    WIN_ID_PANE = 32918,
    WIN_ID_SCROLL = 32919,
    WIN_ID_LIST = 32920,
    WIN_ID_EDIT = 32921,
    WIN_ID_EDIT2 = 32922,
};

// Private layout reasons (besides the size types 0-4 of a size message).
enum {
    WIN_LAYOUT_AGAIN = 0x806F,
    WIN_LAYOUT_FIRST = 0x8070,
    WIN_LAYOUT_EDIT_GREW = 0x8071,
};
// Message a window posts itself for a deferred layout (lParam the reason).
constexpr unsigned WIN_MSG_LAYOUT = 0x806E;
// Message a window gets for a key its controls passed to it (wParam the key, lParam its flags).
constexpr unsigned WIN_MSG_KEY = 0x8040;
// Message a window posts itself to draw its list box again after a hold (wParam the list box).
constexpr unsigned WIN_MSG_LIST_DRAW = 0x8072;

// [styles]: the control border style 0-3 (default 1) and the gap between controls 1-5
// (default 2).
extern int win_style_border;
extern int win_style_gap;
// [styles] color: the colour of the gaps between controls; CLR_INVALID (0xFFFFFFFF) for
// the button face.
extern COLORREF win_style_gap_colour;
// Reads [styles] of the main settings file.
void win_load_styles();

// One control's place in its window's client coordinates.
struct CtrlBox {
    int x, y, w, h;
    int placed;  // 0: the control is left where it is
};

// Everything the layout reads, gathered from the window.
struct LayoutInput {
    RECT r;               // client rectangle (the last normal one when minimised)
    int kind, subtype;
    int border_style;
    int gap;
    int line_height;
    int edit_border;      // Window::editBorder
    int edit_multiline;   // 0 one line, 1 two lines, 2 growing
    int has_edit, has_edit2;
    int split_percent;
    int has_list;
    int list_hidden;      // 0 shown, 1 hidden with a width, 2 hidden with width 0
    int list_side;        // 0 right, 1 left, 2 off
    int list_width;       // pixels
    int minimised;
};

struct LayoutResult {
    CtrlBox pane, list, edit, edit2;
    int edit_row;         // E: the edit row height with its gap (0 without edit boxes)
    int edit_lines;       // line count the growing edit box was laid out for
};

// 1 for the windows whose only control is a list box: the list windows and list-only
// custom windows.
int win_is_list_only(int kind, int subtype);
// Places the controls for a growing edit box showing edit_line_count lines (other modes
// ignore it).
void win_layout_compute(const LayoutInput &in, int edit_line_count, LayoutResult *out);
// The scroll bar inside a pane of that client size.
CtrlBox win_layout_scrollbar(int pane_width, int pane_height, int scrollbar_width);

// Text area of a window, refreshed from its pane; the record, or null.
Window *win_get_text_rect(HWND window, RECT *out, int ignore_scroll_bar);
// Scroll step of a window's text: the line height, doubled (less 1) with double spacing.
int win_scroll_step(const Window *window);
// Sets the scroll bar's range, page and position from the buffer.
void win_apply_scrollbar(Window *window);
// Recomputes scrollMax: mode 0 keeps the position (clamped), 1 goes to the end, others
// keep it. A nested call returns at once.
void win_update_scroll_range(Window *window, int mode);

// A desktop window's normal placement is counted from its monitor's work area (a tool
// window's from the screen); this moves it into screen coordinates.
void win_placement_to_screen(RECT *placement, int tool_window, const RECT &work, const RECT &monitor);

// What the geometry needs of the window system. Tests install their own.
struct WinLayoutSeam {
    int (*client_rect)(HWND control, RECT *out);  // 0 when it is no window
    int (*vscroll_width)();
    // Disabled (enable 0), or range 0..max with page and position, redrawn.
    void (*set_scroll)(HWND scroll, int enable, int max, int page, int pos);
    int (*mdi_client_rect)(RECT *out);            // the MDI client's client rectangle
    Window *(*mdi_background)();                  // the MDI client's unlisted record, or null
};
void winlayout_set_seam(const WinLayoutSeam *seam);
const WinLayoutSeam *winlayout_system_seam();
