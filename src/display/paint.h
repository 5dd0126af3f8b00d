// Painting a window's text buffer into its text pane.
#pragma once

#include "core/wintypes.h"

struct Window;

// Paints the visible part of the buffer (dc null: the pane's own DC for the call). A call
// made while a paint runs returns at once.
void win_paint_lines(Window *window, HDC dc, int left, int top, int right, int bottom);

// The pieces a paint starts from: the bottom piece (scrolled back from the end) and, going
// up while rows remain visible, the first piece of the topmost logical line that shows.
struct TextLine;
struct PaintStart {
    TextLine *bottom;  // the last piece shown
    TextLine *first;   // the piece drawing starts with
    int first_y;       // its row top
};
// height is the text area's; spacing 0 single, 1 double, 3 a third of a line between
// logical lines.
PaintStart paint_find_start(const Window *window, int height, int spacing);

// The spacing in force: the window's, or the global one when the window uses it.
int paint_spacing(const Window *window);
// Re-wraps the visible lines whose layout is out of date, keeping the view's distance from
// the end. 1 when any was re-wrapped.
int paint_rewrap_visible(Window *window, void *device, int width, int height);
