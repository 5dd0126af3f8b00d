// Where a dropped bar goes and how far a drag resizes one, from plain numbers.
#include <gtest/gtest.h>

#include "app/dock.h"

namespace {

TEST(BarSide, TrianglesAroundTheMiddleThird)
{
    const struct {
        int x, y, side;
    } cases[] = {
        {450, 300, -1},  // the centre
        {300, 200, -1},  // the middle third's corners
        {600, 400, -1},
        {450, 590, 0},   // bottom
        {450, 10, 1},    // top
        {10, 300, 2},    // left
        {890, 300, 3},   // right
        {890, 20, 3},    // near the top-right corner: below its diagonal, then above
        {880, 10, 1},
        {895, 200, 3},
        {5, 595, 2},     // near the bottom-left corner, above its diagonal
        {90, 540, 0},    // on a diagonal the side tried first wins
        {0, 0, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bar_side_for_point(900, 600, c.x, c.y), c.side) << c.x << "," << c.y;
    EXPECT_EQ(bar_side_for_point(0, 600, 10, 10), -1);
}

TEST(BarSide, CoordinatesBeyond30000CountAsMinusOne)
{
    EXPECT_EQ(bar_coord(30000), 30000);
    EXPECT_EQ(bar_coord(30001), -1);
    EXPECT_EQ(bar_coord(65535), -1);
    EXPECT_EQ(bar_coord(-5), -5);
}

// A bottom switchbar lying along a 600-pixel frame: its top moves up as rows are added.
struct BottomBar {
    int rows = 0;
    static constexpr int row = 29, frame_bottom = 600;
    int height() const { return row + rows * (row - 2); }
    int top() const { return frame_bottom - height(); }
    // One mouse move to frame y.
    void move(POINT &last, BarSizes &s, int frame_y)
    {
        BarResizeStep st{};
        st.side = 0;
        st.strip = {0, 0, 800, 4};
        st.client_top = 0;
        st.client_bottom = height();
        st.row_height = row;
        st.x = 100;
        st.y = frame_y - top();
        bar_resize_step(st, &last, s);
        bar_sizes_clamp(s);
        rows = s.switchbar_rows;
    }
};

TEST(BarResize, BottomSwitchbarGainsARowPerRowHeightDraggedSteadily)
{
    BarSizes s{115, 0, 168, 168};
    BottomBar bar;
    POINT last = {100, 1};
    const int press = bar.top() + 1;
    for (int y = press; y >= press - 2 * BottomBar::row; y--)
        bar.move(last, s, y);
    EXPECT_EQ(s.switchbar_rows, 2);
    // Back down again: the rows go.
    for (int y = press - 2 * BottomBar::row; y <= BottomBar::frame_bottom; y++)
        bar.move(last, s, y);
    EXPECT_EQ(s.switchbar_rows, 0);
}

TEST(BarResize, OneJumpOfTwoRowHeightsAddsOneRowAndNineIsTheMost)
{
    BarSizes s{115, 0, 168, 168};
    BottomBar bar;
    POINT last = {100, 0};
    bar.move(last, s, bar.top() - 2 * BottomBar::row);
    EXPECT_EQ(s.switchbar_rows, 1);
    for (int i = 0; i < 30; i++)
        bar.move(last, s, 0);
    EXPECT_EQ(s.switchbar_rows, 9);
}

TEST(BarResize, WidthsAndHeightsFollowThePointerPastTheStrip)
{
    const struct {
        int treebar, side, x, y;
        BarSizes want;
    } cases[] = {
        // A left treebar 168 wide: its strip is 164..168; 40 px right of it.
        {1, 2, 208, 50, {115, 0, 208, 168}},
        // Inside the strip it follows the last position (one pixel right of it).
        {1, 2, 166, 50, {115, 0, 169, 168}},
        // A right treebar: its strip is 0..4 and dragging left widens it.
        {1, 3, -40, 50, {115, 0, 208, 168}},
        // A top treebar grows downward, a bottom one upward.
        {1, 1, 50, 168 + 30, {115, 0, 168, 198}},
        {1, 0, 50, -30, {115, 0, 168, 198}},
        // Switchbars at the sides change their width, clamped.
        {0, 2, 168 + 1000, 50, {500, 0, 168, 168}},
        {0, 3, 100, 50, {27, 0, 168, 168}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.treebar << " side " << c.side);
        BarSizes s{115, 0, 168, 168};
        BarResizeStep st{};
        st.treebar = c.treebar;
        st.side = c.side;
        switch (c.side) {
        case 0:
            st.strip = {0, 0, 168, 4};
            break;
        case 1:
            st.strip = {0, 164, 168, 168};
            break;
        case 2:
            st.strip = {164, 0, 168, 400};
            break;
        default:
            st.strip = {0, 0, 4, 400};
            break;
        }
        st.client_bottom = 168;
        st.row_height = 29;
        st.x = c.x;
        st.y = c.y;
        POINT last = {st.strip.left + 1, st.strip.top + 1};
        bar_resize_step(st, &last, s);
        bar_sizes_clamp(s);
        EXPECT_EQ(s.switchbar_width, c.want.switchbar_width);
        EXPECT_EQ(s.treebar_width, c.want.treebar_width);
        EXPECT_EQ(s.treebar_height, c.want.treebar_height);
    }
}

TEST(BarResize, SizesAreClampedToTheirRanges)
{
    BarSizes s{0, 12, 1000, -3};
    bar_sizes_clamp(s);
    EXPECT_EQ(s.switchbar_width, 27);
    EXPECT_EQ(s.switchbar_rows, 9);
    EXPECT_EQ(s.treebar_width, 500);
    EXPECT_EQ(s.treebar_height, 30);
    BarSizes t{600, -1, 10, 700};
    bar_sizes_clamp(t);
    EXPECT_EQ(t.switchbar_width, 500);
    EXPECT_EQ(t.switchbar_rows, 0);
    EXPECT_EQ(t.treebar_width, 24);
    EXPECT_EQ(t.treebar_height, 500);
}

TEST(EditSplit, TheGapStaysTheStyleSizeInsideTheSpan)
{
    const struct {
        int x, size, position, percent;
    } cases[] = {
        {-500, 2, 102, 0}, {100, 2, 102, 0},  {350, 2, 350, 50}, {600, 2, 598, 99},
        {-500, 5, 105, 1}, {9999, 5, 595, 99},
    };
    for (const auto &c : cases) {
        int percent = -1;
        EXPECT_EQ(editbox_split_position(100, 600, c.size, c.x, &percent), c.position) << c.x;
        EXPECT_EQ(percent, c.percent) << c.x;
    }
    int percent = -1;
    EXPECT_EQ(editbox_split_position(100, 100, 2, 100, &percent), 102);
    EXPECT_EQ(percent, 0);
}

}  // namespace
