#include <gtest/gtest.h>

#include <vector>

#include "core/options.h"
#include "app/services.h"
#include "app/switchbar.h"
#include "win/window.h"
#include "app/switcharrow.h"

namespace {

std::vector<SwitchbarItem> items_of(int count, const void *conn = (const void *)1)
{
    std::vector<SwitchbarItem> items(count);
    for (SwitchbarItem &it : items) {
        it = SwitchbarItem{};
        it.kind = 1;
        it.connection = conn;
    }
    return items;
}

SwitchbarLayoutInput across(int width, int extra_rows, int auto_rows, int fixed)
{
    SwitchbarLayoutInput in{};
    in.client_width = width;
    in.client_height = 29 * (extra_rows + 1);
    in.side = 1;
    in.row_height = 29;
    in.extra_rows = extra_rows;
    in.fixed_size = fixed;
    in.auto_rows = auto_rows;
    return in;
}

TEST(SwitchbarLayout, RowsAndWidthsAcross)
{
    struct Case {
        int buttons, width, extra_rows, auto_rows, fixed;
        int rows_after, button_width, per_row, changed;
    } cases[] = {
        {12, 800, 0, 1, 1, 1, 115, 6, 1},  // one row would give 57 px: a second row
        {12, 800, 0, 0, 1, 0, 57, 12, 0},  // without automatic rows: 57 px in one row
        {1, 800, 0, 1, 1, 0, 115, 1, 0},   // one fixed-size button: 115 + 4 px
        {3, 800, 2, 1, 1, 0, 115, 3, 1},   // three buttons fit one row: extra rows dropped
        {200, 300, 0, 1, 1, 9, 16, 12, 1}, // rows are added while they fit more; 16 px at least
        {6, 100, 0, 1, 1, 2, 37, 2, 1},    // a row that gains nothing is taken back
        {12, 800, 15, 0, 1, 0, 57, 12, 0}, // stored rows outside 0..9 count as 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.buttons << " buttons, " << c.extra_rows << " extra rows");
        std::vector<SwitchbarItem> items = items_of(c.buttons);
        SwitchbarLayoutResult out;
        switchbar_layout_compute(across(c.width, c.extra_rows, c.auto_rows, c.fixed), items.data(), c.buttons, out);
        EXPECT_EQ(out.extra_rows, c.rows_after);
        EXPECT_EQ(out.button_width, c.button_width);
        EXPECT_EQ(out.changed, c.changed);
        EXPECT_EQ(items[0].rect.right - items[0].rect.left, c.button_width + 4);
        if (c.per_row) {
            int first_row = 0;
            for (const SwitchbarItem &it : items)
                first_row += it.rect.top == items[0].rect.top;
            EXPECT_EQ(first_row, c.per_row);
        }
        for (size_t i = 0; i < items.size(); i++)
            EXPECT_EQ(items[i].order, (int)i + 1);
        // Buttons that would start an eleventh row lie below the bar.
        SwitchbarLayoutInput in = across(c.width, c.extra_rows, c.auto_rows, c.fixed);
        for (const SwitchbarItem &it : items) {
            if (it.rect.top > 2 + 9 * 27) {
                EXPECT_GE(it.rect.top, in.client_height);
            }
        }
    }
}

TEST(SwitchbarLayout, ManyWindowsGetRowsUntilEveryButtonIsInTheBar)
{
    // 200 windows on a 952-pixel bar, from one row or from four: ten rows of 16-pixel buttons.
    for (int start : {0, 3}) {
        SCOPED_TRACE(testing::Message() << "from " << start + 1 << " rows");
        std::vector<SwitchbarItem> items = items_of(200);
        SwitchbarLayoutResult out;
        switchbar_layout_compute(across(952, start, 1, 1), items.data(), 200, out);
        EXPECT_EQ(out.extra_rows, 9);
        int inside = 0;
        for (const SwitchbarItem &it : items)
            inside += it.rect.bottom <= 29 * (out.extra_rows + 1);
        EXPECT_EQ(inside, 200);
    }
}

TEST(SwitchbarLayout, TwoRowsOfSixAtTheTop)
{
    std::vector<SwitchbarItem> items = items_of(12);
    SwitchbarLayoutResult out;
    switchbar_layout_compute(across(800, 0, 1, 1), items.data(), 12, out);
    EXPECT_EQ(items[0].rect.left, 9);
    EXPECT_EQ(items[0].rect.top, 2);
    EXPECT_EQ(items[0].rect.bottom, 23);
    EXPECT_EQ(items[1].rect.left, 9 + 119 + 4);
    EXPECT_EQ(items[6].rect.left, 9);
    EXPECT_EQ(items[6].rect.top, 2 + 27);
    // At the bottom the rows start lower.
    SwitchbarLayoutInput in = across(800, 0, 1, 1);
    in.side = 0;
    switchbar_layout_compute(in, items.data(), 12, out);
    EXPECT_EQ(items[0].rect.top, 4);
    EXPECT_EQ(items[0].rect.bottom, 25);
    // Locked bars have no grip margin.
    in.locked = 1;
    switchbar_layout_compute(in, items.data(), 12, out);
    EXPECT_EQ(items[0].rect.left, 1);
}

TEST(SwitchbarLayout, SeparatorsBeforeUnboundKindsAndNewConnections)
{
    int a = 0, b = 0;
    std::vector<SwitchbarItem> items(5);
    for (SwitchbarItem &it : items)
        it = SwitchbarItem{};
    items[0].unbound = 1;
    items[0].kind = 6;  // an unbound list window first
    items[1].connection = &a;
    items[2].connection = &a;
    items[3].connection = &b;
    items[4].connection = &b;
    SwitchbarLayoutResult out;
    switchbar_layout_compute(across(1000, 0, 0, 1), items.data(), 5, out);
    std::vector<int> separators;
    for (const SwitchbarItem &it : items)
        separators.push_back(it.separator);
    EXPECT_EQ(separators, (std::vector<int>{1, 0, 0, 1, 0}));
    // Each separator moves the button 9 px on.
    EXPECT_EQ(items[0].rect.left, 9 + 9);
    EXPECT_EQ(items[3].rect.left, items[2].rect.right + 4 + 9);
    // The usable width loses 10 px per separator.
    EXPECT_EQ(out.button_width, 115);
    SwitchbarLayoutResult narrow;
    switchbar_layout_compute(across(300, 0, 0, 1), items.data(), 5, narrow);
    EXPECT_EQ(narrow.button_width, (300 - 10 - 20 - 35) / 5 - 1);
}

TEST(SwitchbarLayout, VerticalBarScrollsWithArrows)
{
    std::vector<SwitchbarItem> items = items_of(20);
    SwitchbarLayoutInput in{};
    in.client_width = 115;
    in.client_height = 400;
    in.side = 2;
    in.row_height = 29;
    in.fixed_size = 1;
    SwitchbarLayoutResult out;
    switchbar_layout_compute(in, items.data(), 20, out);
    EXPECT_EQ(out.down_arrow, 1);
    EXPECT_EQ(out.up_arrow, 0);
    EXPECT_EQ(out.slots, 15);
    EXPECT_EQ(items[0].rect.top, 9);
    EXPECT_EQ(items[1].rect.top, 9 + 26);
    EXPECT_EQ(items[0].rect.left, 1);
    EXPECT_EQ(items[0].rect.right, 110);
    // One wheel notch down.
    in.offset = switchbar_scroll_index(0, 1, 20);
    switchbar_layout_compute(in, items.data(), 20, out);
    EXPECT_EQ(out.offset, 1);
    EXPECT_EQ(out.up_arrow, 1);
    EXPECT_EQ(out.down_arrow, 1);
    EXPECT_EQ(items[0].order, 0);
    EXPECT_EQ(items[1].order, 1);
    EXPECT_EQ(items[1].rect.top, 9);
    // Scrolled past the end: pulled back so the last button shows.
    in.offset = 19;
    switchbar_layout_compute(in, items.data(), 20, out);
    EXPECT_EQ(out.offset, 5);
    EXPECT_EQ(out.down_arrow, 0);
    // Few buttons: no arrows.
    std::vector<SwitchbarItem> few = items_of(3);
    in.offset = 0;
    switchbar_layout_compute(in, few.data(), 3, out);
    EXPECT_EQ(out.up_arrow + out.down_arrow, 0);
}

TEST(SwitchbarLayout, StretchedVerticalButtonsShareTheHeight)
{
    std::vector<SwitchbarItem> items = items_of(4);
    SwitchbarLayoutInput in{};
    in.client_width = 115;
    in.client_height = 400;
    in.side = 3;
    in.row_height = 29;
    SwitchbarLayoutResult out;
    switchbar_layout_compute(in, items.data(), 4, out);
    int p = (400 - 7) / 4 + 1 - 2;
    EXPECT_EQ(items[1].rect.top - items[0].rect.top, p);
    EXPECT_EQ(items[0].rect.left, 4);
    EXPECT_EQ(items[0].rect.right, 113);
    in.treebar_same_side = 1;
    switchbar_layout_compute(in, items.data(), 4, out);
    EXPECT_EQ(items[0].rect.right, 114);
}

TEST(SwitchbarBlink, WhichWindowsBlink)
{
    options_reset_defaults();
    struct Case {
        int kind, subtype, activity, flashing, wanted;
    } cases[] = {
        {WIN_KIND_CHANNEL, 0, 2, 0, 1},  // a highlight
        {WIN_KIND_CHANNEL, 0, 1, 0, 0},  // plain channel messages do not blink
        {WIN_KIND_QUERY, 1, 1, 0, 1},
        {WIN_KIND_QUERY, 1, 2, 0, 1},
        {WIN_KIND_QUERY, 1, 3, 0, 0},    // another event
        {WIN_KIND_QUERY, 1, 0, 1, 1},    // an active flash
        {WIN_KIND_QUERY, 2, 1, 0, 0},    // the message window only on a highlight
        {WIN_KIND_QUERY, 2, 2, 0, 1},
        {WIN_KIND_QUERY, 3, 1, 0, 1},    // a DCC chat
        {WIN_KIND_QUERY, 4, 2, 1, 0},    // a file server never
        {WIN_KIND_STATUS, 0, 2, 0, 0},
        {WIN_KIND_CUSTOM, 0, 2, 0, 0},
    };
    FlashEntry flash{};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << "/" << c.subtype << " activity " << c.activity);
        Window w{};
        w.kind = c.kind;
        w.subtype = c.subtype;
        w.activity = c.activity;
        w.hwnd = (HWND)(intptr_t)0x4242;
        flash.window = w.hwnd;
        flash_list = c.flashing ? &flash : nullptr;
        EXPECT_EQ(switchbar_blink_wanted(&w), c.wanted);
        // Switched off, nothing blinks.
        option_set(OPT_SWITCHBAR_BLINK, 0);
        EXPECT_EQ(switchbar_blink_wanted(&w), 0);
        option_set(OPT_SWITCHBAR_BLINK, 1);
    }
    flash_list = nullptr;
    EXPECT_EQ(switchbar_blink_wanted(nullptr), 0);
}

}  // namespace
