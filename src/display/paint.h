// Painting a window's text buffer into its text pane.
#pragma once

#include "core/wintypes.h"

struct Window;

// Paints the visible part of the buffer (dc null: the pane's own DC for the call). A call
// made while a paint runs returns at once.
void win_paint_lines(Window *window, HDC dc, int left, int top, int right, int bottom);
// Shows the pieces printed at the end of the buffer since the pane's last paint: the pane's
// pixels move up and only the new rows are drawn when nothing else changed, else the whole
// pane is painted.
void win_paint_printed(Window *window, HDC dc, const RECT *area);
// Rows drawn by the painter so far (a running count).
extern unsigned paint_rows_drawn;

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

// ---- Selection while the user drags over the text --------------------------------------

// The empty selection rectangle.
constexpr int SELECTION_NONE = 9999;

// The cells of a run that a selection from (x1, y1) to (x2, y2) covers. edges holds the
// left edge of each of the n characters and then the run's right edge. The row spans
// row_top .. row_bottom (its extra spacing included). Returns 1 with the first and last
// selected character, else 0; whole_row is set when the row lies strictly between the two
// points.
int selection_pick_cells(const int *edges, int n, int row_top, int row_bottom, int x1, int y1, int x2, int y2,
                         int *first, int *last, int *whole_row);
// Widens the selected range (left: first byte offset, top: its row, right: last byte offset,
// bottom: its row) by the characters first..last of a run that starts at byte run_start of
// its piece; utf8_run (or null) turns character indices into byte offsets.
void text_selection_extend(int run_start, int first, int last, const char *utf8_run, RECT *range, int row);
