/*
 * Works out which wrapped pieces of a window's text show and where drawing starts, and which
 * characters a mouse drag selects; the drawing itself is done elsewhere. A paint first calls
 * paint_rewrap_visible, so that paint_find_start then walks pieces with a current layout. For each
 * run, selection_pick_cells turns the drag's two points into a character range and
 * text_selection_extend merges it into the window's selected range.
 */
#include "display/paint.h"

#include "core/options.h"
#include "core/textline.h"
#include "display/print.h"
#include "app/services.h"
#include "win/window.h"

namespace {

// The first piece's prev is the last piece. With scrollMax 120 and scrollPos 117 this goes three
// pieces up from the end, stopping at the first piece.
TextLine *bottom_piece(const Window *w)
{
    if (!w->lines)
        return nullptr;
    TextLine *p = w->lines->prev;
    for (int n = w->scrollMax - w->scrollPos; n > 0 && p != w->lines; n--)
        p = p->prev;
    return p;
}

// The third of a line for spacing 3 is not included, as it falls between logical lines and not
// between their pieces.
int row_step(const Window *w, int spacing)
{
    int lh = w->lineHeight > 0 ? w->lineHeight : 1;
    return spacing == 1 ? 2 * lh : lh;
}

}  // namespace

int paint_spacing(const Window *w)
{
    return w->spacingOption == 2 ? option_get(OPT_LINE_SPACING) : w->spacingOption;
}

// Walks up to a line's first piece even when that is above the pane, since later pieces carry on
// its colours and styles. With height 100 and one-piece lines of 20 the rows start at 79, 59, 39,
// 19 and -1; the next, at -21, is wholly hidden, so drawing starts at -1.
PaintStart paint_find_start(const Window *w, int height, int spacing)
{
    PaintStart out{nullptr, nullptr, 0};
    TextLine *p = bottom_piece(w);
    if (!p)
        return out;
    int lh = w->lineHeight > 0 ? w->lineHeight : 1;
    int y = height - lh - 1;
    out.bottom = p;
    int current_last_y = y;        // row top of the lowest piece of the line being walked
    TextLine *below_first = nullptr;  // first piece of the line under it
    int below_first_y = 0;
    while (true) {
        if (p == w->lines) {
            out.first = p;
            out.first_y = y;
            return out;
        }
        TextLine *prev = p->prev;
        int dy = row_step(w, spacing);
        // Pieces of one logical line share num1.
        if (prev->num1 != p->num1) {
            // The line whose first piece is p is complete: when none of it shows, the
            // drawing starts with the line under it.
            if (current_last_y <= -lh) {
                out.first = below_first ? below_first : p;
                out.first_y = below_first ? below_first_y : y;
                return out;
            }
            below_first = p;
            below_first_y = y;
            if (spacing == 3)
                dy += lh / 3;
            p = prev;
            y -= dy;
            current_last_y = y;
        } else {
            p = prev;
            y -= dy;
        }
    }
}

// Fixes the lowest outdated line, then searches again from the bottom, as wrapping changes the
// pieces and their count. The search steps by single rows whatever the spacing, so it covers at
// least the pieces that show.
int paint_rewrap_visible(Window *w, void *device, int width, int height)
{
    if (!w->lines)
        return 0;
    int lh = w->lineHeight > 0 ? w->lineHeight : 1;
    int rewrapped = 0;
    for (int guard = 0; guard < 100000; guard++) {
        int n = w->scrollMax - w->scrollPos;
        TextLine *p = bottom_piece(w);
        TextLine *stale = nullptr;
        for (int y = height - lh - 1; p && y > -lh; y -= lh) {
            if (p->num4 != width || p->num5 != w->charWidth) {
                stale = p;
                break;
            }
            if (p == w->lines)
                break;
            p = p->prev;
        }
        if (!stale)
            break;
        win_rewrap_line(device, w, stale, width);
        rewrapped = 1;
        win_update_scroll_range(w, n == 0 ? 1 : 0);
        // The view keeps its distance from the end, whether the line grew or shrank.
        if (n > 0 && w->scrollMax - w->scrollPos != n) {
            // With scrollMax 50 and scrollPos 40 the distance is 10; a line growing by two pieces
            // makes them 52 and 42.
            int pos = w->scrollMax - n;
            w->scrollPos = pos > 0 ? pos : 0;
            win_update_scroll_range(w, 2);
        }
    }
    return rewrapped;
}

// ---- Selection ------------------------------------------------------------------------------

int selection_pick_cells(const int *edges, int n, int row_top, int row_bottom, int x1, int y1, int x2, int y2,
                         int *first, int *last, int *whole_row)
{
    *whole_row = 0;
    if (n <= 0)
        return 0;
    int top = y1 < y2 ? y1 : y2;
    int bottom = y1 < y2 ? y2 : y1;
    // row_bottom is exclusive, so adjoining rows do not both claim a point on their boundary.
    if (row_bottom <= top || row_top > bottom)
        return 0;
    bool holds_anchor = y1 >= row_top && y1 < row_bottom;
    bool holds_current = y2 >= row_top && y2 < row_bottom;
    bool downward = y2 > y1;
    int lo, hi;  // the x span selected on this row
    if (holds_anchor && holds_current) {
        lo = x1 < x2 ? x1 : x2;
        hi = x1 < x2 ? x2 : x1;
    } else if (holds_anchor) {
        // The anchor's row runs from the anchor to the row's end when dragging down, and from the
        // row's start when dragging up.
        lo = downward ? x1 : -0x7FFFFFFF;
        hi = downward ? 0x7FFFFFFF : x1;
    } else if (holds_current) {
        lo = downward ? -0x7FFFFFFF : x2;
        hi = downward ? x2 : 0x7FFFFFFF;
    } else {
        lo = -0x7FFFFFFF;
        hi = 0x7FFFFFFF;
        *whole_row = 1;
    }
    int f = -1, l = -1;
    for (int i = 0; i < n; i++) {
        // A cell counts when its middle lies in the span. Edges 10 and 17 give 27: a span from 13
        // (26) takes it, one from 14 (28) does not. 64 bits hold the doubled limits.
        long long mid2 = (long long)edges[i] + edges[i + 1];  // twice the cell's middle
        if (mid2 >= 2LL * lo && mid2 <= 2LL * hi) {
            if (f < 0)
                f = i;
            l = i;
        }
    }
    if (f < 0)
        return 0;
    *first = f;
    *last = l;
    return 1;
}

namespace {

int byte_offset(const char *utf8_run, int index)
{
    if (!utf8_run)
        return index;
    int chars = 0, i = 0;
    while (utf8_run[i] && chars < index) {
        i++;
        // Continuation bytes belong to the character before them: index 2 in "aéb" is byte 3.
        while (((unsigned char)utf8_run[i] & 0xC0) == 0x80)
            i++;
        chars++;
    }
    return i;
}

}  // namespace

void text_selection_extend(int run_start, int first, int last, const char *utf8_run, RECT *range, int row)
{
    // Each end is tested against both limits, so the empty range, with its reversed limits, is
    // filled by the first offset. A run at byte 12 with characters 3..5 gives left 15 and right
    // 17.
    int indexes[2] = {first, last};
    for (int index : indexes) {
        if (index == SELECTION_NONE || index == -SELECTION_NONE)
            continue;
        int offset = run_start + byte_offset(utf8_run, index);
        if (row < range->top || (row == range->top && offset < range->left)) {
            range->left = offset;
            range->top = row;
        }
        if (row > range->bottom || (row == range->bottom && offset > range->right)) {
            range->right = offset;
            range->bottom = row;
        }
    }
}
