// Docking the bars by their grips, resizing them by their inner edges, and the splitter
// between a channel's two edit boxes.
#pragma once

#include "core/wintypes.h"

struct Window;

// ---- The decisions, without windows ---------------------------------------------------------

// The side (0 bottom, 1 top, 2 left, 3 right) whose triangle of a width x height area holds
// the point, or -1 inside the middle third.
int bar_side_for_point(int width, int height, int x, int y);
// A coordinate read from a message word: beyond 30000 it counts as -1.
int bar_coord(int value);

// The sizes a resize changes, and their ranges.
struct BarSizes {
    int switchbar_width;   // 27..500
    int switchbar_rows;    // extra rows, 0..9
    int treebar_width;     // 24..500
    int treebar_height;    // 30..500
};
void bar_sizes_clamp(BarSizes &sizes);

// One step of a resize: the pointer in the bar's client coordinates against the strip along
// its inner edge. last is the previous position and is moved on.
struct BarResizeStep {
    int treebar;           // 0 the switchbar, 1 the treebar
    int side;
    RECT strip;            // the resize strip, bar client coordinates
    int client_top, client_bottom;
    int row_height;
    int x, y;
};
void bar_resize_step(const BarResizeStep &step, POINT *last, BarSizes &sizes);

// Where the gap between two edit boxes goes for a pointer position x: kept min_gap inside the
// span; the percentage of the span left of it in *percent. The position.
int editbox_split_position(int span_left, int span_right, int min_gap, int x, int *percent);

// ---- The bars -------------------------------------------------------------------------------

// The grip in the bar's client coordinates: 1.
int bar_grip_rect(HWND bar, int side, RECT *out);
int bar_hit_grip(HWND bar, int side, POINT point);
// Draws the grip (nothing while the bars are locked).
void bar_draw_edge(HWND bar, HDC dc, int side);
// The 4-pixel strip along the edge that faces the windows: 1 for the switchbar and the treebar.
int bar_resize_edge_rect(HWND bar, int side, RECT *out);
int bar_hit_resize_edge(HWND bar, int side, POINT point);
// The sizing cursor of a side (the move cursor for any other value).
HCURSOR bar_side_cursor(int side);
// Moves the bar to the edge under a point of the frame's client area.
void bar_choose_side(HWND bar, POINT point);
// Resize modes.
enum { BAR_RESIZE_START = 0, BAR_RESIZE_TRACK = 2, BAR_RESIZE_FINISH = 3, BAR_RESIZE_CANCEL = 4 };
void bar_resize(HWND bar, POINT point, int mode);
// Called first by the bars for mouse moves and left-button presses (point in the bar's client
// coordinates): 1 when the message was taken.
int bar_drag(HWND bar, POINT point, UINT message);
// The side a bar is docked to.
int bar_side_of(HWND bar);

// The splitter between a channel's edit boxes: mode 0 button down, 1 mouse move. 1 when a
// drag was run.
int editbox_drag_splitter(Window *window, WPARAM buttons, POINT point, int mode);

// For tests: whether the frame still counts as active during a drag (null: the system's).
extern int (*dock_frame_active)();
