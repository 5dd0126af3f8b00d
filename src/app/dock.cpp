// Where a dragged bar lands and how far a resize goes, worked out from plain numbers.
#include "app/dock.h"

int bar_coord(int value) { return value > 30000 ? -1 : value; }

int bar_side_for_point(int width, int height, int x, int y)
{
    if (width <= 0 || height <= 0)
        return -1;
    // The middle third keeps the bar where it is.
    if (3 * x >= width && 3 * x <= 2 * width && 3 * y >= height && 3 * y <= 2 * height)
        return -1;
    // The diagonals from the corners to the centre cut the area into four triangles;
    // compared in 64 bits, as products of two coordinates.
    const long long w = width, h = height, px = x, py = y;
    if (py * w >= px * h && py * w >= (w - px) * h)
        return 0;
    if (py * w <= px * h && py * w <= (w - px) * h)
        return 1;
    if (px * h <= py * w && px * h <= (h - py) * w)
        return 2;
    return 3;
}

static int bar_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void bar_sizes_clamp(BarSizes &s)
{
    s.switchbar_width = bar_clamp(s.switchbar_width, 27, 500);
    s.switchbar_rows = bar_clamp(s.switchbar_rows, 0, 9);
    s.treebar_width = bar_clamp(s.treebar_width, 24, 500);
    s.treebar_height = bar_clamp(s.treebar_height, 30, 500);
}

void bar_resize_step(const BarResizeStep &in, POINT *last, BarSizes &s)
{
    int ref_x = in.x < in.strip.left ? in.strip.left : in.x >= in.strip.right ? in.strip.right : last->x;
    int ref_y = in.y < in.strip.top ? in.strip.top : in.y >= in.strip.bottom ? in.strip.bottom : last->y;
    int dx = in.x - ref_x;
    const int h = in.row_height > 0 ? in.row_height : 1;
    if (!in.treebar) {
        switch (in.side) {
        case 3:
            s.switchbar_width -= dx;
            break;
        case 2:
            s.switchbar_width += dx;
            break;
        case 1: {
            // A bar at the top grows downward: a row per row height past its bottom.
            int removed = 0;
            for (int k = 1; k <= 10 && in.client_bottom - k * h > in.y; k++)
                removed++;
            s.switchbar_rows -= removed;
            if (!removed)
                for (int k = 1; k <= 10 && in.client_bottom + k * h < in.y; k++)
                    s.switchbar_rows++;
            break;
        }
        case 0: {
            int added = 0;
            for (int k = 1; k <= 10 && in.client_top - k * h > in.y; k++)
                added++;
            s.switchbar_rows += added;
            if (!added)
                for (int k = 1; k <= 10 && in.client_top + k * h < in.y; k++)
                    s.switchbar_rows--;
            break;
        }
        }
    } else {
        switch (in.side) {
        case 3:
            s.treebar_width -= dx;
            break;
        case 2:
            s.treebar_width += dx;
            break;
        case 1:
            s.treebar_height += in.y - ref_y;
            break;
        case 0:
            s.treebar_height += ref_y - in.y;
            break;
        }
    }
    last->x = in.side == 3 ? ref_x : in.x;
    last->y = in.treebar && in.side == 0 ? ref_y : in.y;
}

int editbox_split_position(int span_left, int span_right, int min_gap, int x, int *percent)
{
    if (x > span_right - min_gap)
        x = span_right - min_gap;
    if (x < span_left + min_gap)
        x = span_left + min_gap;
    int width = span_right - span_left;
    *percent = width > 0 ? (int)((long long)(x - span_left) * 100 / width) : 0;
    return x;
}
