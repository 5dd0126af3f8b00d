// Frame layout: bars take strips off the edges of the free rectangle in a fixed order;
// the MDI client gets the rest.
#include "app/layout.h"

#include <cstring>

#include "core/options.h"
#include "core/settings.h"

namespace {

// Shares one client rectangle among three bars and the MDI client by arithmetic alone. A Placer
// holds what is still free and take() cuts strips from it, so a bar placed early spans its whole
// edge and a later one fits between the strips already gone. frame_layout_compute picks that
// order, separates bars that collide in a small frame, gives the remainder to the MDI client and
// sets the tree control's margins. Its bar settings come from frame_layout_input_from_options,
// which can also write some options back.
struct Placer {
    RECT free;

    // Takes a strip of the given thickness off one edge.
    RECT take(int position, int size)
    {
        // The strip starts as the whole free rectangle and has one side moved, so it keeps the
        // full length of its edge. Taking 30 at the bottom of 0-600 gives the strip 570-600 and
        // leaves 0-570. Nothing is clamped: a size larger than what is free leaves the rectangle
        // inverted.
        RECT r = free;
        switch (position) {
        case BAR_BOTTOM:
            r.top = free.bottom - size;
            free.bottom = r.top;
            break;
        case BAR_TOP:
            r.bottom = free.top + size;
            free.top = r.bottom;
            break;
        case BAR_LEFT:
            r.right = free.left + size;
            free.left = r.right;
            break;
        // Stands for BAR_RIGHT: frame_layout_compute filters out positions outside the four sides
        // before it calls take().
        default:
            r.left = free.right - size;
            free.right = r.left;
            break;
        }
        return r;
    }
};

bool across(int position)
{
    return position == BAR_BOTTOM || position == BAR_TOP;
}

bool on_side(int position)
{
    return position == BAR_LEFT || position == BAR_RIGHT;
}

bool valid(int position)
{
    // Relies on the BAR_* values running from 0 to 3 without a gap.
    return position >= BAR_BOTTOM && position <= BAR_RIGHT;
}

bool overlap(const RECT &a, const RECT &b)
{
    // The comparisons are strict, so neighbours that merely share an edge don't count as
    // overlapping.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void shift(RECT &r, int dx, int dy)
{
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

// A bar as correct_overlap sees it. The pointers lead into the layout result, so a correction made
// through them is already the final rectangle.
struct Placed {
    RECT *rect;
    int *placed;
    int position;
    bool treebar;
};

// Bars on opposite edges that overlap in a frame too small for them: the one at the
// right or bottom moves away (and the third bar on its edge with it); a treebar lying
// across is clipped instead.
void correct_overlap(Placed &a, Placed &b, Placed &third)
{
    if (!*a.placed || !*b.placed)
        return;
    const bool vertical_pair = across(a.position) && across(b.position) && a.position != b.position;
    const bool horizontal_pair = on_side(a.position) && on_side(b.position) && a.position != b.position;
    if ((!vertical_pair && !horizontal_pair) || !overlap(*a.rect, *b.rect))
        return;
    // The pair lies on opposite edges, so exactly one of the two is at the bottom or right.
    Placed &low = (a.position == BAR_BOTTOM || a.position == BAR_RIGHT) ? a : b;  // bottom or right
    Placed &high = &low == &a ? b : a;
    if (vertical_pair && (a.treebar || b.treebar)) {
        Placed &tree = a.treebar ? a : b;
        Placed &other = a.treebar ? b : a;
        if (tree.position == BAR_TOP)
            tree.rect->bottom = other.rect->top;
        else
            tree.rect->top = other.rect->bottom;
        return;
    }
    int dx = 0, dy = 0;
    // The moved bar ends up touching the other one. In a height of 40, a top bar of 30 covers 0-30
    // and a bottom bar of 30 covers 10-40; dy is 30 - 10 = 20, which puts the bottom bar at 30-60,
    // partly outside the client area.
    if (vertical_pair)
        dy = high.rect->bottom - low.rect->top;
    else
        dx = high.rect->right - low.rect->left;
    shift(*low.rect, dx, dy);
    if (*third.placed && third.position == low.position)
        shift(*third.rect, dx, dy);
}

}  // namespace

int switchbar_across_height(int row_height, int extra_rows)
{
    // An extra row adds its height less the 2 shared pixels: rows of 24 with 2 extra give 24 * 3 -
    // 4 = 68.
    return row_height * (extra_rows + 1) - 2 * extra_rows;
}

void frame_layout_compute(const FrameLayoutInput &in, FrameLayoutResult &out)
{
    // A bar that gets no place keeps an empty rectangle and a zero flag; the steps below and
    // frame_layout test those flags.
    memset(&out, 0, sizeof out);
    Placer p{in.client};
    LayoutBar tool = in.toolbar, sw = in.switchbar, tree = in.treebar;
    if (in.compact) {
        tree.shown = 1;
        tree.position = BAR_TOP;
    }
    const bool tool_live = tool.exists && tool.shown;
    const bool sw_live = sw.exists && sw.shown && valid(sw.position);
    const bool tree_live = tree.exists && tree.shown && valid(tree.position);

    bool tool_on_side = false;
    if (tool_live) {
        if (across(tool.position)) {
            out.toolbar = p.take(tool.position, tool.size);
            out.toolbar_placed = 1;
        } else if (on_side(tool.position)) {
            tool_on_side = true;
        }
    }
    bool sw_across = false;
    // A toolbar on a side goes before a switchbar lying across, so the toolbar gets the full
    // height and the switchbar is shortened by it.
    if (sw_live && across(sw.position) && !tool_on_side) {
        out.switchbar = p.take(sw.position, sw.size);
        out.switchbar_placed = 1;
        sw_across = true;
    }
    if (tool_on_side) {
        out.toolbar = p.take(tool.position, tool.size);
        out.toolbar_placed = 1;
    }
    // A treebar on a side comes before the switchbar unless that one already lies across; the
    // switchbar then fits in what the treebar left.
    if (tree_live && on_side(tree.position) && !sw_across) {
        out.treebar = p.take(tree.position, tree.size);
        out.treebar_placed = 1;
    }
    if (sw_live && !out.switchbar_placed) {
        out.switchbar = p.take(sw.position, sw.size);
        out.switchbar_placed = 1;
    }
    if (tree_live && !out.treebar_placed) {
        int size = tree.size;
        // In compact mode the configured thickness is ignored and the treebar takes all the height
        // left, which leaves the MDI client none.
        if (in.compact && tree.position == BAR_TOP)
            size = p.free.bottom - p.free.top;
        out.treebar = p.take(tree.position, size);
        out.treebar_placed = 1;
    }

    Placed t{&out.toolbar, &out.toolbar_placed, tool.position, false};
    Placed s{&out.switchbar, &out.switchbar_placed, sw.position, false};
    Placed r{&out.treebar, &out.treebar_placed, tree.position, true};
    // Runs after all strips are taken, since it needs the final rectangles. The three calls cover
    // the three possible pairs, with the remaining bar passed as the third.
    correct_overlap(t, s, r);
    correct_overlap(r, s, t);
    correct_overlap(r, t, s);

    out.mdi = p.free;
    // Bars thicker than the client area leave the free rectangle inverted; it is made empty so
    // that the MDI client never gets a negative size.
    if (out.mdi.right < out.mdi.left)
        out.mdi.right = out.mdi.left;
    if (out.mdi.bottom < out.mdi.top)
        out.mdi.bottom = out.mdi.top;

    if (out.treebar_placed) {
        int x = 0, y = in.slim ? 0 : 9, right = 0, bottom = 0;
        switch (tree.position) {
        case BAR_BOTTOM:
            y = in.slim ? 3 : 9;
            break;
        case BAR_TOP:
            bottom = in.compact ? 0 : 3;
            break;
        case BAR_LEFT:
            right = 4;
            break;
        case BAR_RIGHT:
            x = 4;
            break;
        }
        const int w = out.treebar.right - out.treebar.left;
        const int h = out.treebar.bottom - out.treebar.top;
        // The margins come off the treebar's own size. A left treebar of 150 by 500 without slim
        // bars has y = 9 and right = 4, giving 0, 9, 146, 500.
        out.tree_control = {x, y, x + (w - x - right), y + (h - y - bottom)};
    }
}

// Fills in the settings part only: the client rectangle and the exists flags are left to the
// caller.
void frame_layout_input_from_options(FrameLayoutInput &in, int toolbar_thickness)
{
    // Has to come before the switchbar height is worked out below, which reads the same option
    // again.
    if (option_get(OPT_SWITCHBAR_EXTRA_ROWS) < 0 || option_get(OPT_SWITCHBAR_EXTRA_ROWS) > 9)
        option_set(OPT_SWITCHBAR_EXTRA_ROWS, 0);
    in.compact = settings_compact_mode;
    in.slim = option_get(OPT_BARS_LOCKED);
    in.toolbar.shown = option_get(OPT_TOOLBAR_SHOWN);
    in.toolbar.position = option_get(OPT_TOOLBAR_SIDE);
    in.toolbar.size = toolbar_thickness;
    in.switchbar.shown = option_get(OPT_SWITCHBAR_SHOWN);
    in.switchbar.position = option_get(OPT_SWITCHBAR_SIDE);
    in.switchbar.size = across(in.switchbar.position)
                            ? switchbar_across_height(option_get(OPT_SWITCHBAR_ROW_HEIGHT),
                                                      option_get(OPT_SWITCHBAR_EXTRA_ROWS))
                            : option_get(OPT_SWITCHBAR_WIDTH);
    in.treebar.shown = option_get(OPT_TREEBAR_SHOWN);
    in.treebar.position = option_get(OPT_TREEBAR_SIDE);
    in.treebar.size = across(in.treebar.position) ? option_get(OPT_TREEBAR_HEIGHT) : option_get(OPT_TREEBAR_WIDTH);
    if (in.compact) {
        // Compact mode forces the treebar shown at the top.
        option_set(OPT_TREEBAR_SHOWN, 1);
        // The options themselves are overwritten, so the treebar's earlier side isn't kept here
        // for a later return from compact mode.
        option_set(OPT_TREEBAR_SIDE, BAR_TOP);
        in.treebar.shown = 1;
        in.treebar.position = BAR_TOP;
    }
}
