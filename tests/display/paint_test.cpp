#include <gtest/gtest.h>

#include <string>

#include "display/display_fixture.h"
#include "display/paint.h"

namespace {

struct PaintPlan : ::testing::Test {
    FakeDisplay display;
    TestWindows tw;
    Window *w = nullptr;
    PaintPlan() { display.in_background = 0; }

    // Logical lines given by their piece counts, one id each; lineHeight 16.
    void build(std::initializer_list<int> pieces)
    {
        w = tw.make(WIN_KIND_CHANNEL);
        int id = 1;
        for (int count : pieces) {
            for (int i = 0; i < count; i++) {
                std::string text = "L" + std::to_string(id) + "." + std::to_string(i + 1);
                w->lines = list_append(w->lines, text.c_str(), 1);
                TextLine *n = w->lines->prev;
                n->num1 = id;
                n->num4 = w->textRect.right;
                n->num5 = w->charWidth;
                w->lineCount++;
            }
            id++;
        }
        w->scrollMax = w->scrollPos = w->lineCount - 1;
    }
};

TEST_F(PaintPlan, TopmostLineIsDrawnFromItsFirstPiece)
{
    // 100 pixels hold the bottom row at 83 and five more rows above it (67 .. 3); the
    // five-piece line's first two rows lie above the top, the line before it wholly.
    build({1, 2, 5, 3});
    PaintStart s = paint_find_start(w, 100, 0);
    ASSERT_NE(s.first, nullptr);
    EXPECT_STREQ(s.bottom->text, "L4.3");
    EXPECT_STREQ(s.first->text, "L3.1");
    EXPECT_EQ(s.first_y, 83 - 7 * 16);
}

TEST_F(PaintPlan, SpacingMovesRows)
{
    build({1, 1, 1, 1, 1, 1, 1});
    // Double: every row takes two line heights.
    PaintStart s = paint_find_start(w, 100, 1);
    EXPECT_STREQ(s.first->text, "L4.1");
    EXPECT_EQ(s.first_y, 83 - 3 * 32);
    // A third of a line between logical lines.
    s = paint_find_start(w, 100, 3);
    EXPECT_STREQ(s.first->text, "L3.1");
    EXPECT_EQ(s.first_y, 83 - 4 * (16 + 5));
    // Scrolled back two pieces; reaching the head starts there.
    w->scrollPos -= 2;
    s = paint_find_start(w, 100, 0);
    EXPECT_STREQ(s.bottom->text, "L5.1");
    EXPECT_STREQ(s.first->text, "L1.1");
    EXPECT_EQ(s.first_y, 83 - 4 * 16);
}

TEST_F(PaintPlan, RewrapOfVisibleLinesKeepsTheDistanceFromTheEnd)
{
    w = tw.make(WIN_KIND_CHANNEL, 0, 600, 160);
    char text[BUF_LINE];
    for (int i = 0; i < 40; i++) {
        std::snprintf(text, sizeof text, "line %d with some words to wrap when narrow", i);
        win_add_line(w->hwnd, text, 1);
    }
    ASSERT_EQ(w->lineCount, 40);
    w->scrollPos = w->scrollMax - 10;
    w->paintScratch = w->scrollPos;
    // Narrower: the visible lines take two pieces each; only they are re-wrapped.
    EXPECT_EQ(paint_rewrap_visible(w, nullptr, 200, 160), 1);
    EXPECT_EQ(w->scrollMax - w->scrollPos, 10);
    EXPECT_GT(w->lineCount, 40);
    EXPECT_LT(w->lineCount, 60);
    int stale = 0;
    for (TextLine *n = w->lines; n; n = n->next)
        stale += n->num4 != 200;
    EXPECT_GT(stale, 0);  // lines out of view wait until they are shown
    EXPECT_EQ(paint_rewrap_visible(w, nullptr, 200, 160), 0);
}

}  // namespace

namespace {

TEST(Selection, CellsBetweenThePointsInReadingOrder)
{
    // Four cells of 10 pixels from x 2; the row spans 100 .. 116.
    const int edges[] = {2, 12, 22, 32, 42};
    struct Case {
        int x1, y1, x2, y2;
        int picked, first, last, whole;
    } cases[] = {
        {10, 105, 30, 108, 1, 1, 2, 0},   // both points on the row: between them
        {30, 105, 10, 108, 1, 1, 2, 0},   // dragged leftwards: the same cells
        {20, 105, 5, 140, 1, 2, 3, 0},    // anchor here, running down: after the anchor
        {20, 105, 5, 60, 1, 0, 1, 0},     // anchor here, running up: before it
        {5, 60, 20, 105, 1, 0, 1, 0},     // the current point here, from above: before it
        {5, 140, 20, 105, 1, 2, 3, 0},    // from below: after it
        {5, 60, 5, 140, 1, 0, 3, 1},      // strictly between: the whole row
        {5, 10, 5, 60, 0, 0, 0, 0},       // the row outside the span
        {13, 105, 14, 105, 0, 0, 0, 0},   // less than half a cell
    };
    for (const Case &c : cases) {
        int first = -1, last = -1, whole = -1;
        EXPECT_EQ(selection_pick_cells(edges, 4, 100, 116, c.x1, c.y1, c.x2, c.y2, &first, &last, &whole), c.picked)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        if (c.picked) {
            EXPECT_EQ(first, c.first) << c.x1 << "," << c.y1;
            EXPECT_EQ(last, c.last) << c.x1 << "," << c.y1;
            EXPECT_EQ(whole, c.whole) << c.x1 << "," << c.y1;
        }
    }
}

TEST(Selection, RangeWidensByRowsAndByteOffsets)
{
    RECT range = {SELECTION_NONE, SELECTION_NONE, -SELECTION_NONE, -SELECTION_NONE};
    text_selection_extend(5, 1, 3, nullptr, &range, 2);
    EXPECT_EQ(range.left, 6);
    EXPECT_EQ(range.top, 2);
    EXPECT_EQ(range.right, 8);
    EXPECT_EQ(range.bottom, 2);
    // An earlier row becomes the start; a wide run counts characters as UTF-8 bytes.
    text_selection_extend(0, 2, 2, "a\xc3\xa9" "bc", &range, 1);
    EXPECT_EQ(range.left, 3);
    EXPECT_EQ(range.top, 1);
    EXPECT_EQ(range.right, 8);
    EXPECT_EQ(range.bottom, 2);
    // "No index" values are passed over.
    text_selection_extend(0, SELECTION_NONE, -SELECTION_NONE, nullptr, &range, 0);
    EXPECT_EQ(range.top, 1);
}

}  // namespace
