// The frame's client area shared by the toolbar, the switchbar, the treebar and the MDI
// client: the rectangles of one layout, worked out without touching any window.
#pragma once

#include "core/wintypes.h"

// Bar sides, shared by the three bars.
constexpr int BAR_BOTTOM = 0;
constexpr int BAR_TOP = 1;
constexpr int BAR_LEFT = 2;
constexpr int BAR_RIGHT = 3;

struct LayoutBar {
    int exists;     // the bar's window exists
    int shown;
    int position;   // BAR_*
    int size;       // the thickness across the edge it lies on
};

struct FrameLayoutInput {
    RECT client;    // the free rectangle to share
    int compact;    // compact display mode: the treebar fills everything
    int slim;       // slim bars: smaller margins around the tree control
    LayoutBar toolbar, switchbar, treebar;
};

struct FrameLayoutResult {
    RECT toolbar, switchbar, treebar;
    int toolbar_placed, switchbar_placed, treebar_placed;
    RECT mdi;           // what is left for the MDI client (may be empty)
    RECT tree_control;  // the tree control inside the treebar, relative to the treebar
};

// Steps 3 to 11 of one layout pass.
void frame_layout_compute(const FrameLayoutInput &in, FrameLayoutResult &out);

// The bars' settings as one layout reads them; the toolbar's thickness comes from the
// toolbar itself. A switchbar extra-row count outside 0-9 is set back to 0 here.
void frame_layout_input_from_options(FrameLayoutInput &in, int toolbar_thickness);

// Height of a switchbar lying across: rows of row height, overlapping by 2 pixels.
int switchbar_across_height(int row_height, int extra_rows);
