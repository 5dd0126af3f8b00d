// Dragging the bars on a frame of the test's own: the mouse and key messages of each drag
// are queued before the press, and the modal loop takes them as a user's hand would give them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "core/ini.h"
#include "core/options.h"
#include "core/settings_folder.h"
#include "dialogs/services.h"
#include "app/dock.h"
#include "app/frame.h"
#include "app/layout.h"
#include "app/services.h"
#include "app/switchbar.h"
#include "win/window.h"

#include "child_fixture.h"

namespace {

// Counts the true answers left: a value of 2 gives true, true, then false. With 1 << 30 the frame
// is in practice active throughout a test.
int dock_active_left = 1 << 30;
int dock_test_active() { return dock_active_left-- > 0; }

// Runs the switchbar and treebar on the test's own frame. A test posts the moves, keys and release
// first and presses last, because the press returns when the drag is over. Results are read back
// from the options and from the bars' rectangles.
class Dock : public ChildFrame {
protected:
    Dock() : ChildFrame("QuibDockTestFrame", "dock") {}
    HWND saved_bars[4] = {};
    Window *status = nullptr;

    void before_frame() override
    {
        // The global handles are set aside and cleared, so SetUp creates bars of its own; TearDown
        // puts the old ones back.
        saved_bars[0] = toolbar_hwnd;
        saved_bars[1] = switchbar_hwnd;
        saved_bars[2] = treebar_hwnd;
        saved_bars[3] = treebar_tree_hwnd;
        toolbar_hwnd = switchbar_hwnd = treebar_hwnd = treebar_tree_hwnd = nullptr;
    }

    void SetUp() override
    {
        ChildFrame::SetUp();
        dock_active_left = 1 << 30;
        dock_frame_active = dock_test_active;
        // Sides and sizes are fixed before the bars are created and laid out. Later numbers depend
        // on them: a treebar 168 wide dragged 40 pixels gives 208.
        option_set(OPT_TOOLBAR_SHOWN, 0);
        option_set(OPT_SWITCHBAR_SHOWN, 1);
        option_set(OPT_SWITCHBAR_SIDE, BAR_TOP);
        option_set(OPT_SWITCHBAR_EXTRA_ROWS, 0);
        option_set(OPT_TREEBAR_SHOWN, 1);
        option_set(OPT_TREEBAR_SIDE, BAR_LEFT);
        option_set(OPT_TREEBAR_WIDTH, 168);
        ASSERT_TRUE(switchbar_create());
        ASSERT_TRUE(treebar_create());
        status = create("Status Window", WIN_KIND_STATUS);
        ASSERT_TRUE(status);
        frame_layout();
        switchbar_redraw(nullptr);
        pump();
    }

    void TearDown() override
    {
        dock_frame_active = nullptr;
        ClipCursor(nullptr);
        ChildFrame::TearDown();
        // The test's bars must go before the saved handles overwrite these globals, or nothing
        // here could find them any more.
        for (HWND bar : {switchbar_hwnd, treebar_hwnd})
            if (bar)
                DestroyWindow(bar);
        toolbar_hwnd = saved_bars[0];
        switchbar_hwnd = saved_bars[1];
        treebar_hwnd = saved_bars[2];
        treebar_tree_hwnd = saved_bars[3];
    }

    // A point of a bar in the frame's client coordinates.
    static POINT in_frame(HWND bar, POINT p)
    {
        MapWindowPoints(bar, app_frame_hwnd, &p, 1);
        return p;
    }
    static void post_move(POINT frame_point)
    {
        // Posted, not sent, so it waits in the queue until the drag's loop takes it. The point is
        // in the frame's client coordinates, unlike the press, which uses the bar's.
        PostMessageA(app_frame_hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(frame_point.x, frame_point.y));
    }
    static void post_release(POINT frame_point)
    {
        PostMessageA(app_frame_hwnd, WM_LBUTTONUP, 0, MAKELPARAM(frame_point.x, frame_point.y));
    }
    static void post_key(int key) { PostMessageA(app_frame_hwnd, WM_KEYDOWN, key, 0); }
    static void press(HWND bar, POINT p)
    {
        // SendMessage runs the whole drag before it returns; with no release or Escape queued
        // beforehand the loop would have nothing to end it. The pump then delivers what the drag
        // left over.
        SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        pump();
    }
    static POINT grip_centre(HWND bar, int side)
    {
        RECT g;
        EXPECT_TRUE(bar_grip_rect(bar, side, &g));
        return {(g.left + g.right) / 2, (g.top + g.bottom) / 2};
    }
    static RECT client_of_frame()
    {
        RECT c;
        GetClientRect(app_frame_hwnd, &c);
        return c;
    }
};

TEST_F(Dock, TheGripDroppedInATriangleDocksTheBarThere)
{
    RECT c = client_of_frame();
    POINT grip = grip_centre(switchbar_hwnd, BAR_TOP);
    POINT right = {c.right - 10, c.bottom / 2};
    post_move(right);
    post_release(right);
    press(switchbar_hwnd, grip);
    EXPECT_EQ(option_get(OPT_SWITCHBAR_SIDE), BAR_RIGHT);
    EXPECT_EQ(option_get(OPT_SWITCHBAR_AUTO_ROWS), 0);
    RECT r;
    GetWindowRect(switchbar_hwnd, &r);
    MapWindowPoints(nullptr, app_frame_hwnd, (POINT *)&r, 2);
    EXPECT_EQ(r.right, c.right);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Dock, TheMiddleThirdAndEscapeLeaveTheBarWhereItIs)
{
    RECT c = client_of_frame();
    POINT grip = grip_centre(switchbar_hwnd, BAR_TOP);
    POINT middle = {c.right / 2, c.bottom / 2};
    post_move(middle);
    post_release(middle);
    press(switchbar_hwnd, grip);
    EXPECT_EQ(option_get(OPT_SWITCHBAR_SIDE), BAR_TOP);

    // Escape before the pointer left the bar.
    post_move(in_frame(switchbar_hwnd, {grip.x + 3, grip.y}));
    post_key(VK_ESCAPE);
    press(switchbar_hwnd, grip);
    EXPECT_EQ(option_get(OPT_SWITCHBAR_SIDE), BAR_TOP);
}

TEST_F(Dock, ABottomSwitchbarGrowsARowPerRowHeightDragged)
{
    option_set(OPT_SWITCHBAR_SIDE, BAR_BOTTOM);
    frame_layout();
    const int row = option_get(OPT_SWITCHBAR_ROW_HEIGHT);
    POINT at = {200, 1};
    ASSERT_TRUE(bar_hit_resize_edge(switchbar_hwnd, BAR_BOTTOM, at));
    POINT start = in_frame(switchbar_hwnd, at);
    // One pixel at a time, since a single jump of two row heights adds just one row. The posted
    // points stay fixed in the frame while the bar's top rises with the rows.
    for (int dy = 1; dy <= 2 * row; dy++)
        post_move({start.x, start.y - dy});
    post_release({start.x, start.y - 2 * row});
    press(switchbar_hwnd, at);
    EXPECT_EQ(option_get(OPT_SWITCHBAR_EXTRA_ROWS), 2);
    EXPECT_EQ(option_get(OPT_SWITCHBAR_AUTO_ROWS), 0);

    // One jump of exactly two row heights adds one.
    option_set(OPT_SWITCHBAR_EXTRA_ROWS, 0);
    frame_layout();
    start = in_frame(switchbar_hwnd, at);
    // The release alone carries the jump: its position is applied like a move.
    post_release({start.x, start.y - 2 * row});
    press(switchbar_hwnd, at);
    EXPECT_EQ(option_get(OPT_SWITCHBAR_EXTRA_ROWS), 1);

    // Never more than nine.
    start = in_frame(switchbar_hwnd, at);
    // From one extra row, twelve moves to the frame's top and the release offer more than the
    // eight steps needed to reach nine.
    for (int i = 0; i < 12; i++)
        post_move({start.x, 2});
    post_release({start.x, 2});
    press(switchbar_hwnd, at);
    EXPECT_EQ(option_get(OPT_SWITCHBAR_EXTRA_ROWS), 9);
}

TEST_F(Dock, ATreebarEdgeDraggedRightWidensItAndEscapeRestoresIt)
{
    RECT strip;
    ASSERT_TRUE(bar_resize_edge_rect(treebar_hwnd, BAR_LEFT, &strip));
    POINT at = {strip.left + 1, 200};
    POINT start = in_frame(treebar_hwnd, at);
    // The strip's right side is the bar's outer edge, so a pointer 40 pixels beyond it asks for
    // 168 + 40 = 208.
    POINT edge = in_frame(treebar_hwnd, {strip.right, 200});
    post_move({edge.x + 40, start.y});
    post_release({edge.x + 40, start.y});
    press(treebar_hwnd, at);
    EXPECT_EQ(option_get(OPT_TREEBAR_WIDTH), 208);
    RECT r;
    GetClientRect(treebar_hwnd, &r);
    EXPECT_EQ(r.right, 208);

    // Escape gives back the width of the press (208 now) after a move that widened it.
    ASSERT_TRUE(bar_resize_edge_rect(treebar_hwnd, BAR_LEFT, &strip));
    // Measured again, because the strip moved with the wider bar. The move asks for 248 and Escape
    // takes it back to 208.
    at = {strip.left + 1, 200};
    edge = in_frame(treebar_hwnd, {strip.right, 200});
    post_move({edge.x + 40, 200});
    post_key(VK_ESCAPE);
    press(treebar_hwnd, at);
    EXPECT_EQ(option_get(OPT_TREEBAR_WIDTH), 208);
}

TEST_F(Dock, LosingTheFrontCancelsTheDrag)
{
    RECT strip;
    ASSERT_TRUE(bar_resize_edge_rect(treebar_hwnd, BAR_LEFT, &strip));
    POINT at = {strip.left + 1, 200};
    POINT edge = in_frame(treebar_hwnd, {strip.right, 200});
    // The first move widens the bar; then the program loses the front before the release.
    post_move({edge.x + 40, 200});
    post_move({edge.x + 60, 200});
    post_release({edge.x + 60, 200});
    // Two checks answer true and the third false, so the drag is dropped although a release is
    // queued; the width returns to 168 and the capture is gone.
    dock_active_left = 2;
    press(treebar_hwnd, at);
    EXPECT_EQ(option_get(OPT_TREEBAR_WIDTH), 168);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Dock, LockedBarsHaveNoGripAndNoDrag)
{
    option_set(OPT_BARS_LOCKED, 1);
    // The grip's rectangle is still given while the bars are locked; the lock shows in bar_drag
    // and bar_draw_edge.
    POINT grip = grip_centre(switchbar_hwnd, BAR_TOP);
    EXPECT_EQ(bar_drag(switchbar_hwnd, grip, WM_MOUSEMOVE), 0);
    EXPECT_EQ(bar_drag(switchbar_hwnd, grip, WM_LBUTTONDOWN), 0);
    RECT strip;
    bar_resize_edge_rect(treebar_hwnd, BAR_LEFT, &strip);
    EXPECT_EQ(bar_drag(treebar_hwnd, {strip.left + 1, 100}, WM_LBUTTONDOWN), 0);
    // Nothing is drawn for the grip.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, 60);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, 300, 60};
    // On a black ground a pixel that is not black counts as drawn; the left 20 columns of 60 rows
    // are looked at.
    FillRect(dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
    bar_draw_edge(switchbar_hwnd, dc, BAR_TOP);
    int drawn = 0;
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 20; x++)
            drawn += GetPixel(dc, x, y) != 0;
    EXPECT_EQ(drawn, 0);
    option_set(OPT_BARS_LOCKED, 0);
    bar_draw_edge(switchbar_hwnd, dc, BAR_TOP);
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 20; x++)
            drawn += GetPixel(dc, x, y) != 0;
    EXPECT_GT(drawn, 0);
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    // Unlocked, the grip takes the press.
    EXPECT_EQ(bar_drag(switchbar_hwnd, grip, WM_MOUSEMOVE), 1);
}

// Tests the divider between a window's two edit boxes. Here the messages go to the child window
// itself, in its client coordinates, and app_active_hwnd names the test's frame while a test runs.
class EditSplitter : public ChildFrame {
protected:
    EditSplitter() : ChildFrame("QuibEditSplitterTestFrame", "splitter") {}
    HWND saved_active = nullptr;
    int saved_size = 0;
    void SetUp() override
    {
        ChildFrame::SetUp();
        saved_active = app_active_hwnd;
        saved_size = styles_size;
        app_active_hwnd = app_frame_hwnd;
    }
    void TearDown() override
    {
        app_active_hwnd = saved_active;
        styles_size = saved_size;
        ClipCursor(nullptr);
        ChildFrame::TearDown();
    }
    static RECT child_rect(HWND parent, HWND child)
    {
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, parent, (POINT *)&r, 2);
        return r;
    }
};

TEST_F(EditSplitter, TheGapDraggedFullyLeftStopsTheStyleSizeInsideAndEscapeRestores)
{
    styles_size = 5;
    // The entry and the style size are set before create(), so that they are in place when the
    // window and its second edit box are built.
    ini_write("editbox", "#c", "1,0,\"@\",\"/onotice\",1", settings_main_file);
    Window *w = create("#c", WIN_KIND_CHANNEL);
    ASSERT_TRUE(w && w->edit2Hwnd);
    win_activate_child(w->hwnd, 0);
    pump();
    ASSERT_EQ(win_active, w->hwnd);
    HWND h = w->hwnd;
    RECT first = child_rect(h, w->editHwnd), second = child_rect(h, w->edit2Hwnd);
    ASSERT_GT(second.left, first.right);
    // A rectangle's right is one past its last pixel, so first.right is the first pixel of the
    // gap.
    POINT gap = {first.right, (first.top + first.bottom) / 2};
    const int before = w->splitPercent;

    PostMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(first.right - 40, gap.y));
    // The cast keeps the low 16 bits, 65036, which read back as a signed coordinate are -500, far
    // left of the window.
    PostMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((WORD)(short)-500, gap.y));
    PostMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM((WORD)(short)-500, gap.y));
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(gap.x, gap.y));
    pump();
    // The gap stops 5 pixels inside the span and the share is rounded down: a span of 500 gives 1,
    // one of 600 gives 0.
    const int span = second.right - first.left;
    EXPECT_EQ(w->splitPercent, 5 * 100 / span);
    EXPECT_LT(w->splitPercent, before);

    // A drag that ends with Escape leaves the share as it was.
    first = child_rect(h, w->editHwnd);
    second = child_rect(h, w->edit2Hwnd);
    const int kept = w->splitPercent;
    gap = {first.right, (first.top + first.bottom) / 2};
    PostMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(first.right + 100, gap.y));
    PostMessageA(h, WM_KEYDOWN, VK_ESCAPE, 0);
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(gap.x, gap.y));
    pump();
    EXPECT_EQ(w->splitPercent, kept);
    // Away from the gap a press is the window's own.
    EXPECT_EQ(editbox_drag_splitter(w, MK_LBUTTON, {first.left + 5, gap.y}, 0), 0);
}

}  // namespace
