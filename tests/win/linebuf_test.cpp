// A window's text buffer: where lines go in, and what trimming takes from the top.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/options.h"
#include "win/linebuf.h"
#include "win/textsel_state.h"
#include "win/window.h"

namespace {

using Texts = std::vector<std::string>;

// Checks the list invariants and returns the texts in order.
Texts texts_of(TextLine *head)
{
    Texts out;
    if (!head)
        return out;
    TextLine *prev = nullptr;
    for (TextLine *n = head; n; n = n->next) {
        if (prev) {
            EXPECT_EQ(n->prev, prev) << "prev link of " << n->text;
        }
        out.push_back(n->text);
        prev = n;
    }
    EXPECT_EQ(head->prev, prev) << "head's prev is not the tail";
    EXPECT_EQ(prev->next, nullptr);
    return out;
}

class WindowLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        options_reset_defaults();
        w = (Window *)std::calloc(1, sizeof(Window));
        w->textRect.right = 640;
        w->charWidth = 8;
    }
    void TearDown() override
    {
        list_free(&w->lines);
        std::free(w);
        textsel_drag_window = nullptr;
        options_reset_defaults();
    }
    void add_lines(int n, int trim)
    {
        for (int i = 0; i < n; i++)
            ASSERT_NE(linebuf_insert(w, "line", 0, 0, 0, 0, trim), nullptr);
    }
    Window *w = nullptr;
};

TEST_F(WindowLines, InsertFillsTheLayoutFields)
{
    // A line is wrapped to the window's width when painted: no wrap column, no layout yet.
    int id_before = last_line_id;
    ASSERT_NE(linebuf_insert(w, "hello", 0, 0x10003, 0, 4, 0), nullptr);
    TextLine *n = w->lines;
    EXPECT_EQ(w->lineCount, 1);
    EXPECT_EQ(n->prev, n);
    EXPECT_EQ(n->num1, id_before >= LINE_ID_MAX ? 1 : id_before + 1);
    EXPECT_EQ(n->num2, 0);
    EXPECT_EQ(n->num3, 4);
    EXPECT_EQ(n->num4, 0);
    EXPECT_EQ(n->num5, 0);
    EXPECT_EQ(n->tag, 0x10003);

    // Without layout: the fixed column that never wraps, laid out at the current width.
    ASSERT_NE(linebuf_insert(w, "raw", 0, 0, 1, 0, 0), nullptr);
    TextLine *raw = w->lines->next;
    EXPECT_EQ(raw->num2, 4150);
    EXPECT_EQ(raw->num4, 640);
    EXPECT_EQ(raw->num5, 8);
    EXPECT_NE(raw->num1, n->num1);
    EXPECT_EQ(w->lineCount, 2);

    EXPECT_EQ(linebuf_insert(w, nullptr, 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(w->lineCount, 2);
}

TEST_F(WindowLines, SortedInsertKeepsEqualTextsInArrivalOrder)
{
    for (const char *t : {"b", "A", "a", "B", "", "ab"})
        linebuf_insert(w, t, 1, 0, 0, 0, 0);
    EXPECT_EQ(texts_of(w->lines), (Texts{"", "A", "a", "ab", "b", "B"}));
    EXPECT_EQ(w->lineCount, 6);
}

TEST_F(WindowLines, SortedInsertKeepsWrappedLinesAndTheMarkerWhole)
{
    // "b hello" + "world" is one line in two pieces, the marker sits at the top.
    for (const char *t : {"", "a", "b hello", "world", "c"})
        linebuf_insert(w, t, 0, 0, 0, 0, 0);
    TextLine *marker = w->lines;
    marker->num6 = TEXTLINE_MARKER_STAMP;
    w->markerLine = marker;
    TextLine *piece = w->lines->next->next->next;
    piece->num1 = piece->prev->num1;
    struct Case {
        const char *text;
        Texts want;
    } cases[] = {
        {"bz", {"", "a", "b hello", "world", "bz", "c"}},  // not between the pieces
        {"d", {"", "a", "b hello", "world", "bz", "c", "d"}},
        {"v", {"", "a", "b hello", "world", "bz", "c", "d", "v"}},  // "world" is no key
        {"0", {"", "0", "a", "b hello", "world", "bz", "c", "d", "v"}},  // the marker stays on top
    };
    for (const Case &c : cases) {
        linebuf_insert(w, c.text, 1, 0, 0, 0, 0);
        EXPECT_EQ(texts_of(w->lines), c.want) << c.text;
    }
    EXPECT_EQ(w->lines, marker);
    EXPECT_EQ(piece->prev->next, piece);
    EXPECT_STREQ(piece->prev->text, "b hello");
}

TEST_F(WindowLines, TrimRaisesASmallBufferSizeTo500)
{
    option_set(OPT_BUFFER_LINES, 100);
    add_lines(600, 0);
    EXPECT_EQ(w->lineCount, 600);
    linebuf_trim(w);
    EXPECT_EQ(w->lineCount, 500);
    EXPECT_EQ(list_count(w->lines), 500);
    EXPECT_EQ(option_get(OPT_BUFFER_LINES), 500);
    texts_of(w->lines);
}

TEST_F(WindowLines, TrimRemovesAWholeLogicalLine)
{
    option_set(OPT_BUFFER_LINES, 500);
    add_lines(500, 0);
    // Make the first three nodes one logical line.
    w->lines->next->num1 = w->lines->num1;
    w->lines->next->next->num1 = w->lines->num1;
    add_lines(1, 1);
    EXPECT_EQ(w->lineCount, 498);
    EXPECT_EQ(list_count(w->lines), 498);
}

TEST_F(WindowLines, NothingIsTrimmedWhileScrolledBackOrSelecting)
{
    option_set(OPT_BUFFER_LINES, 500);
    w->scrollMax = 10;
    w->scrollPos = 3;
    add_lines(520, 1);
    EXPECT_EQ(w->lineCount, 520);

    w->scrollPos = 10;
    textsel_drag_window = w;
    add_lines(1, 1);
    EXPECT_EQ(w->lineCount, 521);

    // Back at the bottom, the next line trims the backlog in one go.
    textsel_drag_window = nullptr;
    add_lines(1, 1);
    EXPECT_EQ(w->lineCount, 500);
}

TEST_F(WindowLines, TrimLeavesTheMarkerLineInPlace)
{
    option_set(OPT_BUFFER_LINES, 500);
    linebuf_insert(w, "", 0, 0, 0, 0, 0);
    w->markerLine = w->lines;
    w->lines->num6 = TEXTLINE_MARKER_STAMP;
    add_lines(505, 1);
    EXPECT_EQ(w->lineCount, 500);
    EXPECT_EQ(w->lines, w->markerLine);

    // A marker pointer on an ordinary line moves to the new head when its line goes.
    w->lines = list_remove(w->lines, w->lines);
    w->lineCount--;
    w->markerLine = w->lines;
    add_lines(2, 1);
    EXPECT_EQ(w->lineCount, 500);
    EXPECT_EQ(w->markerLine, w->lines);
}

}  // namespace
