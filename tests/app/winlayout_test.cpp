/*
 * Checks where the parts of a window go and how its scroll bar follows its lines. The layout tests
 * fill a LayoutInput, run win_layout_compute on it and compare the boxes in the LayoutResult, all
 * in plain numbers without a real window. The scroll test works on a fixture window and puts
 * FakeScroll in place of the system calls, so that the numbers sent to the bar can be read back.
 * The fake has to be alive before the first scroll call, and its destructor takes it out again.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/window_fixture.h"
#include "app/winlayout.h"

namespace {

// The common starting point: one edit box, a 100 pixel list and a gap of 2. Fields not set here
// are zero, which gives a one-line edit box and a visible list on the right; a test then changes
// just the fields it is about.
LayoutInput channel_input(int width, int height)
{
    LayoutInput in{};
    in.r = {0, 0, width, height};
    in.kind = WIN_KIND_CHANNEL;
    in.border_style = 0;
    in.gap = 2;
    in.line_height = 16;
    in.edit_border = 1;
    in.has_edit = 1;
    in.split_percent = 70;
    in.has_list = 1;
    in.list_width = 100;
    return in;
}

// The first pixel row below the box, so a box that touches the lower edge of a 400 pixel window
// gives 400.
int bottom(const CtrlBox &b)
{
    return b.y + b.h;
}

TEST(WindowLayout, TwoEditBoxesSplitTheRow)
{
    LayoutInput in = channel_input(600, 400);
    in.has_edit2 = 1;
    LayoutResult r;
    win_layout_compute(in, 1, &r);
    // The edit row has the full 600 although there is a list, because a list on the right ends
    // above it. The first box gets 420, the second starts at 422 after the gap and takes the
    // remaining 178.
    const int row = 600;
    EXPECT_EQ(row * 70 / 100, r.edit.w);
    EXPECT_EQ(0, r.edit.x);
    EXPECT_EQ(r.edit.w + 2, r.edit2.x);
    EXPECT_EQ(row - r.edit.w - 2, r.edit2.w);
    EXPECT_EQ(r.edit.y, r.edit2.y);
    EXPECT_EQ(400, bottom(r.edit));

    // A split past 100 is clamped to the row.
    in.split_percent = 150;
    // 150 percent would be 900 pixels. The first box stops at 600, and the second gets width 0 and
    // not the -2 that subtracting the gap would leave.
    win_layout_compute(in, 1, &r);
    EXPECT_EQ(row, r.edit.w);
    EXPECT_EQ(0, r.edit2.w);
}

TEST(WindowLayout, EditHeightsByMode)
{
    const struct {
        // The line count matters only in mode 2, where each line after the first adds 15 pixels:
        // three lines give 16 + 30 + 3 = 49. Mode 0 stays at one line even when the text has five.
        int mode, lines, height;
    } cases[] = {
        // line height 16, border 1, gap 2: content + 1 + 2 + 2, the box without the gap
        {0, 1, 16 + 3},
        {1, 1, 32 + 3},
        {2, 1, 16 + 3},
        {2, 3, 16 + 2 * 15 + 3},
        {0, 5, 16 + 3},
    };
    for (const auto &c : cases) {
        LayoutInput in = channel_input(600, 400);
        in.edit_multiline = c.mode;
        LayoutResult r;
        win_layout_compute(in, c.lines, &r);
        EXPECT_EQ(c.height, r.edit.h) << c.mode << "/" << c.lines;
        EXPECT_EQ(c.height + 2, r.edit_row) << c.mode << "/" << c.lines;
        // The pane ends one gap above the edit box.
        EXPECT_EQ(r.edit.y - 2, bottom(r.pane)) << c.mode << "/" << c.lines;
    }
}

TEST(WindowLayout, GrowingEditBoxStopsAtHalfTheHeight)
{
    LayoutInput in = channel_input(600, 300);
    in.edit_multiline = 2;
    LayoutResult r;
    win_layout_compute(in, 100, &r);
    // The limit is half of 300. One line makes a row of 21 and each further line adds 15, so nine
    // lines give 141 and a tenth would give 156.
    EXPECT_LE(r.edit_row, 150);
    EXPECT_GT(r.edit_row + 15, 150);  // one more line would pass half
    EXPECT_LT(r.edit_lines, 100);
    EXPECT_EQ(300, bottom(r.edit));
}

TEST(WindowLayout, NickListOnTheLeftReachesBesideTheEditRow)
{
    LayoutInput in = channel_input(600, 400);
    in.list_side = 1;
    LayoutResult r;
    win_layout_compute(in, 1, &r);
    EXPECT_EQ(0, r.list.x);
    EXPECT_EQ(100, r.list.w);
    EXPECT_EQ(400, bottom(r.list));
    // List width 100 plus the gap of 2. The edit box starts there too, since the list on this side
    // runs down to the window's bottom.
    EXPECT_EQ(102, r.pane.x);
    EXPECT_EQ(102, r.edit.x);
    EXPECT_EQ(600, r.edit.x + r.edit.w);
    EXPECT_EQ(600, r.pane.x + r.pane.w);

    // On the right it stops above the edit row, level with the pane.
    in.list_side = 0;
    win_layout_compute(in, 1, &r);
    EXPECT_EQ(500, r.list.x);
    EXPECT_EQ(600, r.list.x + r.list.w);
    EXPECT_EQ(bottom(r.pane), bottom(r.list));
    EXPECT_LT(bottom(r.list), r.edit.y);
    EXPECT_EQ(0, r.edit.x);
    EXPECT_EQ(600, r.edit.w);
    // The list starts at 600 - 100 = 500, and the pane stops one gap before it.
    EXPECT_EQ(498, r.pane.w);
}

TEST(WindowLayout, HiddenOrOffListGivesThePaneTheRow)
{
    const struct {
        // Side 2 or a hidden value of 1 leaves the list unplaced. A hidden value of 2 still places
        // the list, yet the pane takes the full width as if it were gone.
        int side, hidden, list_placed;
    } cases[] = {{2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 1}};
    for (const auto &c : cases) {
        LayoutInput in = channel_input(600, 400);
        in.list_side = c.side;
        in.list_hidden = c.hidden;
        LayoutResult r;
        win_layout_compute(in, 1, &r);
        EXPECT_EQ(0, r.pane.x) << c.side << "/" << c.hidden;
        EXPECT_EQ(600, r.pane.w) << c.side << "/" << c.hidden;
        EXPECT_EQ(c.list_placed, r.list.placed) << c.side << "/" << c.hidden;
    }
}

TEST(WindowLayout, BorderStylesAndKinds)
{
    const struct {
        int kind, subtype, style;
        CtrlBox pane, list;
        int has_edit;
    } cases[] = {
        // Style 1: R starts at 1, 1 with margins of 2.
        {WIN_KIND_STATUS, 0, 1, {1, 1, 398, 300 - 21 - 2, 1}, {0, 0, 0, 0, 0}, 1},
        {WIN_KIND_STATUS, 0, 2, {2, 2, 396, 300 - 21 - 4, 1}, {0, 0, 0, 0, 0}, 1},
        {WIN_KIND_STATUS, 0, 3, {0, 0, 400, 300 - 21, 1}, {0, 0, 0, 0, 0}, 1},
        {WIN_KIND_FINGER, 0, 0, {0, 0, 400, 300, 1}, {0, 0, 0, 0, 0}, 0},
        // List windows fill the window; styles 1 and 3 widen by a pixel.
        {WIN_KIND_CHANLIST, 0, 0, {0, 0, 0, 0, 0}, {0, 0, 400, 300, 1}, 0},
        {WIN_KIND_URLS, 0, 1, {0, 0, 0, 0, 0}, {1, 1, 399, 299, 1}, 0},
        {WIN_KIND_LINKS, 0, 3, {0, 0, 0, 0, 0}, {0, 0, 401, 301, 1}, 0},
        {WIN_KIND_CUSTOM, 1, 0, {0, 0, 0, 0, 0}, {0, 0, 400, 300 - 21, 1}, 1},
        {WIN_KIND_CUSTOM, 0, 0, {0, 0, 400, 300 - 21, 1}, {0, 0, 0, 0, 0}, 1},
        {WIN_KIND_CUSTOM, 2, 0, {0, 0, 400 - 2 - 80, 300 - 21, 1}, {320, 0, 80, 300 - 21, 1}, 1},
    };
    for (const auto &c : cases) {
        LayoutInput in{};
        in.r = {0, 0, 400, 300};
        in.kind = c.kind;
        in.subtype = c.subtype;
        in.border_style = c.style;
        in.gap = 2;
        in.line_height = 16;
        in.edit_border = 1;
        in.has_edit = c.has_edit;
        // The expected list box also decides whether the window has a list, so the table needs no
        // separate column for it.
        in.has_list = c.list.placed;
        in.list_width = 80;
        LayoutResult r;
        win_layout_compute(in, 1, &r);
        const CtrlBox *got[] = {&r.pane, &r.list};
        const CtrlBox *want[] = {&c.pane, &c.list};
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(want[i]->placed, got[i]->placed) << c.kind << "/" << c.subtype << " style " << c.style << " #" << i;
            // An unplaced box is compared by its flag alone; its coordinates carry no meaning
            // here.
            if (!want[i]->placed)
                continue;
            EXPECT_EQ(want[i]->x, got[i]->x) << c.kind << "/" << c.subtype << " style " << c.style << " #" << i;
            EXPECT_EQ(want[i]->y, got[i]->y) << c.kind << "/" << c.subtype << " style " << c.style << " #" << i;
            EXPECT_EQ(want[i]->w, got[i]->w) << c.kind << "/" << c.subtype << " style " << c.style << " #" << i;
            EXPECT_EQ(want[i]->h, got[i]->h) << c.kind << "/" << c.subtype << " style " << c.style << " #" << i;
        }
    }
}

TEST(WindowLayout, NarrowWindowNarrowsTheNickList)
{
    LayoutInput in = channel_input(90, 300);
    LayoutResult r;
    win_layout_compute(in, 1, &r);
    // A list of 100 cannot fit into 90, so it is cut to 86.
    EXPECT_EQ(90 - 2 - 2, r.list.w);
    EXPECT_GE(r.pane.w, 0);
    // A minimised window keeps its width.
    in.minimised = 1;
    // With the list back at 100, the pane would come to 90 - 100 - 2 = -12 and is held at 0.
    win_layout_compute(in, 1, &r);
    EXPECT_EQ(100, r.list.w);
    EXPECT_EQ(0, r.pane.w);  // never negative
}

TEST(WindowLayout, ScrollBarAtThePanesRightEdge)
{
    CtrlBox b = win_layout_scrollbar(300, 200, 17);
    EXPECT_EQ(283, b.x);
    EXPECT_EQ(0, b.y);
    EXPECT_EQ(17, b.w);
    EXPECT_EQ(200, b.h);
}

// Records the scroll bar calls and answers the size questions. The lambdas capture nothing and
// reach the object through now, so only one FakeScroll can be in use at a time.
struct FakeScroll {
    static FakeScroll *now;
    struct Call {
        int enable, max, page, pos;
    };
    std::vector<Call> calls;
    WinLayoutSeam seam{};
    FakeScroll()
    {
        now = this;
        // 317 less the 17 pixel bar leaves 300 for text, and 160 holds ten lines of 16.
        seam.client_rect = [](HWND, RECT *out) {
            *out = {0, 0, 317, 160};
            return 1;
        };
        seam.vscroll_width = []() { return 17; };
        seam.set_scroll = [](HWND, int enable, int max, int page, int pos) {
            now->calls.push_back({enable, max, page, pos});
        };
        seam.mdi_client_rect = [](RECT *) { return 0; };
        seam.mdi_background = []() { return (Window *)nullptr; };
        winlayout_set_seam(&seam);
    }
    ~FakeScroll() { winlayout_set_seam(nullptr); }
};
FakeScroll *FakeScroll::now = nullptr;

// A desktop window's normal placement counts from its monitor's work area; a tool window's
// from the screen.
TEST(WindowLayout, PlacementsMoveFromTheWorkAreaToTheScreen)
{
    const struct {
        const char *what;
        RECT work, monitor;
        int tool;
        RECT want;
    } cases[] = {
        {"work area is the monitor", {0, 0, 1024, 768}, {0, 0, 1024, 768}, 0, {100, 50, 500, 350}},
        {"taskbar on top", {0, 40, 1920, 1080}, {0, 0, 1920, 1080}, 0, {100, 90, 500, 390}},
        {"taskbar left on a second monitor", {1980, 0, 3840, 1080}, {1920, 0, 3840, 1080}, 0, {160, 50, 560, 350}},
        {"tool window", {0, 40, 1920, 1080}, {0, 0, 1920, 1080}, 1, {100, 50, 500, 350}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RECT r = {100, 50, 500, 350};
        // The shift is the distance from the monitor's corner to its work area's corner: a work
        // area starting at 1980 on a monitor starting at 1920 moves left from 100 to 160. The size
        // stays as it was.
        win_placement_to_screen(&r, c.tool, c.work, c.monitor);
        EXPECT_EQ(c.want.left, r.left);
        EXPECT_EQ(c.want.top, r.top);
        EXPECT_EQ(c.want.right, r.right);
        EXPECT_EQ(c.want.bottom, r.bottom);
    }
}

TEST(WindowScroll, EmptyBufferDisablesTheBarAndTheBottomStaysTheBottom)
{
    WindowFixture fx;
    FakeScroll scroll;
    Window *w = fx.make(WIN_KIND_STATUS, 0, "Status Window");
    // Made-up handles with no window behind them; the fake answers for the pane and the bar.
    w->paneHwnd = (HWND)(intptr_t)0x501;
    w->scrollHwnd = (HWND)(intptr_t)0x502;
    w->lineHeight = 16;
    w->spacingOption = 0;
    RECT text;
    ASSERT_EQ(w, win_get_text_rect(w->hwnd, &text, 0));
    EXPECT_EQ(300, text.right);
    EXPECT_EQ(160, text.bottom);
    win_update_scroll_range(w, 0);
    ASSERT_EQ(1u, scroll.calls.size());
    EXPECT_EQ(0, scroll.calls[0].enable);
    EXPECT_EQ(0, w->scrollPos);

    w->lineCount = 50;
    win_update_scroll_range(w, 1);
    // Positions count from 0, so 50 lines end at 49. With max 59 and page 11 the bar's own last
    // position is 59 - 11 + 1 = 49, the same as scrollMax.
    EXPECT_EQ(49, w->scrollMax);
    EXPECT_EQ(49, w->scrollPos);
    EXPECT_EQ(1, scroll.calls.back().enable);
    EXPECT_EQ(10 + 49, scroll.calls.back().max);  // 160 / 16 lines a page
    EXPECT_EQ(11, scroll.calls.back().page);
    // After a resize (layout) the view at the bottom stays at the bottom.
    w->lineCount = 60;
    // The mode is worked out before the call, while scrollMax still holds the old 49; afterwards
    // it is 59 and the comparison would fail.
    win_update_scroll_range(w, w->scrollPos == w->scrollMax ? 1 : 0);
    EXPECT_EQ(59, w->scrollPos);
    // A view further up keeps its place; mode 0 clamps it.
    w->scrollPos = 20;
    win_update_scroll_range(w, 0);
    EXPECT_EQ(20, w->scrollPos);
    w->lineCount = 10;
    win_update_scroll_range(w, 0);
    EXPECT_EQ(9, w->scrollPos);

    // Double spacing halves the page.
    w->spacingOption = 1;
    w->lineCount = 50;
    win_update_scroll_range(w, 1);
    // A line now takes 31 pixels, so five fit into 160 and the maximum is 54.
    EXPECT_EQ(160 / 31 + 49, scroll.calls.back().max);
}

}  // namespace
