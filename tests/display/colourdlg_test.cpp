// The colours dialog's reckoning: the palette grid, where the popup goes, the preview's
// layout and hits, and the edits of the working scheme list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/colour.h"
#include "display/colourdlg.h"
#include "display/display_fixture.h"

namespace {

// Follows next until null. It must not rely on prev, because the head's prev points at the tail.
std::vector<std::string> colourdlg_names(const TextLine *list)
{
    std::vector<std::string> out;
    for (const TextLine *n = list; n; n = n->next) {
        char name[BUF_NAME];
        colour_scheme_name(n, name, sizeof name);
        out.push_back(name);
    }
    return out;
}

// Builds a scheme list in the order given, without sorting. Every node gets the same palette in
// its own heap copy, and the caller frees the list.
TextLine *colourdlg_list(std::initializer_list<const char *> texts)
{
    TextLine *list = nullptr;
    for (const char *t : texts) {
        // Appending to a null list makes a one-node list, which is then spliced onto the end of
        // the one being built.
        TextLine *n = list_append(nullptr, t, 0);
        n->text2 = strdup("16777215,0,8323072,37632,255,127,10223772,32764,65535,64512,9671424,16776960,16515072,16711935,8355711,13816530");
        list = list_splice(list, nullptr, n);
    }
    return list;
}

// The area holds 8 columns and 2 rows at a pitch of 20 pixels, with 18 for the cell and 2 for the
// gap. Cell 9 is therefore column 1 of row 1.
TEST(ColourPalette, SixteenCellsOfAHundredSixtyByFortyArea)
{
    const RECT area = {10, 20, 170, 60};
    RECT r;
    ASSERT_TRUE(colour_palette_cell_rect(area, 0, &r));
    EXPECT_EQ(r.right - r.left, 18);
    EXPECT_EQ(r.bottom - r.top, 18);
    RECT nine;
    ASSERT_TRUE(colour_palette_cell_rect(area, 9, &nine));
    EXPECT_EQ(nine.left, r.left + 20);  // column 1
    EXPECT_EQ(nine.top, r.bottom + 2);  // row 1 starts 2 pixels below row 0's cells
    RECT last;
    ASSERT_TRUE(colour_palette_cell_rect(area, 15, &last));
    // Column 7 starts 140 pixels after column 0 and is 18 wide, so an area 160 wide leaves at most
    // 2 pixels for the inset at the left.
    EXPECT_LE(last.right, area.right);
    EXPECT_LE(last.bottom, area.bottom);
    // Numbers outside 0 to 15 are refused with false.
    EXPECT_FALSE(colour_palette_cell_rect(area, 16, &r));
    EXPECT_FALSE(colour_palette_cell_rect(area, -1, &r));

    // Right and bottom edges do not belong to a cell: nine.right - 1 still hits cell 9, and
    // nine.right is already the gap. Gaps and the outer border give -1.
    struct Case {
        POINT p;
        int cell;
    } cases[] = {
        {{nine.left, nine.top}, 9},
        {{nine.right - 1, nine.bottom - 1}, 9},
        {{nine.right, nine.top + 5}, -1},       // in the gap after cell 9
        {{nine.left + 5, nine.top - 1}, -1},    // between the rows
        {{area.left, area.top}, -1},            // the edge of the area
        {{last.right - 1, last.bottom - 1}, 15},
        {{area.right + 5, area.top + 5}, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(colour_palette_cell_at(area, c.p), c.cell) << c.p.x << "," << c.p.y;
}

// For a popup of 168 by 48, x is the caret less half the width, and y is 300 - 3 - 48 = 249. A
// caret at 10 would give -74, which is raised to 3. One at 395 would give 311, which is lowered to
// 229.
TEST(ColourPopupPlace, AboveTheBoxCentredOnTheCaretAndKeptInside)
{
    const RECT box = {0, 300, 400, 320};
    struct Case {
        int caret, x;
    } cases[] = {
        {200, 200 - 84},  // centred
        {10, 3},          // far left: 3 pixels inside
        {395, 400 - 3 - 168},
    };
    for (const Case &c : cases) {
        POINT p = colour_popup_place(box, c.caret, 168, 48);
        EXPECT_EQ(p.x, c.x) << c.caret;
        EXPECT_EQ(p.y, 300 - 3 - 48);
    }
}

// The dialog edits a sorted copy, so the program's own list keeps its order and content until the
// edits are accepted. With no schemes at all, the copy still holds one to select.
TEST(ColourWorkingList, AnEmptyListStartsWithTheDefaultScheme)
{
    ExactScreen screen;
    colour_dialog_reset_preview();
    TextLine *copy = colour_dialog_working_copy(nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(colourdlg_names(copy), std::vector<std::string>{"Quib Classic"});
    EXPECT_EQ(list_count(copy), 1);
    list_free(&copy);

    // Out of order and in mixed case, so the sort has to ignore case to put "A" before "b".
    TextLine *real = colourdlg_list({"b,1", "A,2", "c,3"});
    copy = colour_dialog_working_copy(real);
    EXPECT_EQ(colourdlg_names(copy), (std::vector<std::string>{"A", "b", "c"}));
    EXPECT_EQ(colourdlg_names(real), (std::vector<std::string>{"b", "A", "c"}));  // a copy: the real list stays
    // The copy has nodes of its own, so both lists are freed.
    list_free(&copy);
    list_free(&real);
}

TEST(ColourWorkingList, AddingTakesTheNameBeforeAnyCommaAndRefusesATakenOne)
{
    ExactScreen screen;
    colour_dialog_reset_preview();
    // Only the preview value changes. The new scheme's text must then begin "My,0,9": Background
    // at 0, followed by item 1 at 9.
    colour_items[COLOUR_ACTION].preview = 9;
    TextLine *list = colourdlg_list({"Quib Classic,0", "Zed,1"});
    // The returned node already sits in the list at its sorted place, so it is freed with the list
    // and never by itself.
    TextLine *mine = colour_dialog_add_scheme(&list, "  My ,scheme");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(colourdlg_names(list), (std::vector<std::string>{"My", "Quib Classic", "Zed"}));
    EXPECT_EQ(std::string(mine->text).substr(0, 6), "My,0,9");  // made from the preview set
    // Names are compared after trimming and without regard to case, so all three count as "My".
    for (const char *taken : {"my", "MY", " my  "})
        EXPECT_EQ(colour_dialog_add_scheme(&list, taken), nullptr) << taken;
    // Each of these has nothing left once the text is cut at the comma and trimmed.
    for (const char *empty : {"", "   ", ",x"})
        EXPECT_EQ(colour_dialog_add_scheme(&list, empty), nullptr) << empty;
    EXPECT_EQ(list_count(list), 3);
    list_free(&list);
}

// The result is the index to select next. Deleting 0 or 1 of three keeps the index, and deleting 2
// gives 1, the new last. A result of -1 means the list is now empty, and -2 means the index was
// out of range and nothing changed.
TEST(ColourWorkingList, DeletingMovesTheSelectionToTheSameOrTheUpperPosition)
{
    ExactScreen screen;
    colour_dialog_reset_preview();
    struct Case {
        int index;
        int selected;
        std::vector<std::string> left;
    } cases[] = {
        {0, 0, {"b", "c"}},
        {1, 1, {"a", "c"}},
        {2, 1, {"a", "b"}},
        {3, -2, {"a", "b", "c"}},
        {-1, -2, {"a", "b", "c"}},
    };
    for (const Case &c : cases) {
        TextLine *list = colourdlg_list({"a,1", "b,2", "c,3"});
        EXPECT_EQ(colour_dialog_delete_scheme(&list, c.index), c.selected) << c.index;
        EXPECT_EQ(colourdlg_names(list), c.left) << c.index;
        // The list stays whole: its tail is the last node left, and adding goes after it.
        const TextLine *tail = list;
        while (tail->next)
            tail = tail->next;
        // The head's prev is the list's link to its tail, so deleting the last node has to update
        // it.
        EXPECT_EQ(list->prev, tail) << c.index;
        ASSERT_NE(colour_dialog_add_scheme(&list, "d"), nullptr) << c.index;
        EXPECT_EQ(colourdlg_names(list).back(), "d") << c.index;
        list_free(&list);
    }
    TextLine *one = colourdlg_list({"only,1"});
    EXPECT_EQ(colour_dialog_delete_scheme(&one, 0), -1);
    // Deleting the only node must also clear the caller's pointer, which would otherwise refer to
    // freed memory.
    EXPECT_EQ(one, nullptr);
    TextLine *none = nullptr;
    EXPECT_EQ(colour_dialog_delete_scheme(&none, 0), -2);
}

TEST(ColourWorkingList, StoringReplacesTheNamedSchemeWithThePreviewAndMakesItCurrent)
{
    ExactScreen screen;
    colour_dialog_reset_preview();
    TextLine *list = colourdlg_list({"a,1", "B,2", "c,3"});
    // The tag marks the current scheme. It starts on "a" so that the test can see it move to "B".
    list->tag = 1;
    colour_items[COLOUR_BACKGROUND].preview = 5;
    colour_preview_palette[3] = 0x123456;
    // Finds "B" from "b" and keeps the spelling of the list. The returned head replaces the old
    // one, and an unknown name returns the list as it was.
    list = colour_dialog_store_named(list, "b");
    EXPECT_EQ(colourdlg_names(list), (std::vector<std::string>{"a", "B", "c"}));
    const TextLine *b = list->next;
    EXPECT_EQ(std::string(b->text).substr(0, 4), "B,5,");
    // 0x123456 is 1193046 in decimal. The commas on both sides make sure that a whole palette
    // entry matches.
    EXPECT_NE(std::string(b->text2).find(",1193046,"), std::string::npos);
    EXPECT_EQ(list->tag, 0);
    EXPECT_EQ(b->tag, 1);
    EXPECT_EQ(colour_dialog_store_named(list, "nothing"), list);
    list_free(&list);
}

// Numbers outside 0 to 29 fall back to item 0. Adding up the flags after each call shows that the
// earlier selection was cleared.
TEST(ColourItems, ExactlyOneIsSelected)
{
    for (int item : {4, 29, 30, -1}) {
        colour_dialog_select_item(item);
        const int want = item >= 0 && item < 30 ? item : 0;
        EXPECT_EQ(colour_dialog_selected_item(), want);
        int selected = 0;
        for (const ColourItem &it : colour_items)
            selected += it.selected;
        EXPECT_EQ(selected, 1);
    }
}

// Gives every label the same width, so the expected positions depend on no font.
int colourdlg_fixed_width(int, void *)
{
    return 60;
}

TEST(ColourPreview, ClicksSelectTheLabelOrTheAreaUnderThem)
{
    ColourPreviewLayout layout;
    const int width = 426, height = 200, text = 13;
    // With a text height of 13 the rows are 15 apart, so the second label starts at 18. One row at
    // the bottom is kept for the edit box strip, so labels must end by 200 - 15 = 185.
    colour_preview_layout(width, height, text, colourdlg_fixed_width, nullptr, &layout);
    auto centre = [](const RECT &r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
    // Items 1-20 are listed one per row from 5 in and 3 down, in a second column once the
    // first is full.
    EXPECT_EQ(layout.label[COLOUR_ACTION].top, 3);
    EXPECT_EQ(layout.label[COLOUR_CTCP].top, 3 + text + 2);
    EXPECT_GT(layout.label[COLOUR_WHOIS].left, layout.label[COLOUR_ACTION].left + 100);
    for (int item = COLOUR_ACTION; item <= COLOUR_WHOIS; item++)
        EXPECT_LE(layout.label[item].bottom, height - (text + 2)) << item;
    // Labels win over the area they lie on, and a point beside them gives the area's own item. The
    // bottom strip is split from left to right into edit box text, edit box and inactive. Points
    // outside the preview give -1, including x equal to the width.
    struct Case {
        POINT p;
        int item;
    } cases[] = {
        {centre(layout.label[COLOUR_INFO]), COLOUR_INFO},
        {centre(layout.label[COLOUR_WHOIS]), COLOUR_WHOIS},
        {{400 - 89 - 20, 100}, COLOUR_BACKGROUND},  // the text area away from any label
        {{20, height - 3}, COLOUR_EDITBOX_TEXT},
        {{150, height - 3}, COLOUR_EDITBOX},
        {{300, height - 3}, COLOUR_INACTIVE},
        {centre(layout.label[COLOUR_GRAY]), COLOUR_GRAY},
        {{width - 5, 90}, COLOUR_LISTBOX},
        {centre(layout.label[COLOUR_TREEBAR_TEXT]), COLOUR_TREEBAR_TEXT},
        {{width - 5, height - 5}, COLOUR_TREEBAR},
        {{-1, 5}, -1},
        {{width, 5}, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(colour_preview_hit(layout, width, height, c.p), c.item) << c.p.x << "," << c.p.y;
}

}  // namespace
