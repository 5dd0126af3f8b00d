/*
 * Checks how a list's width is shared among its columns and how one stored entry is cut into
 * column texts. Both functions fill an array given by the caller and return how many items they
 * wrote, so only that many are compared. An entry that lacks a required part gives no columns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/listview.h"

namespace {

TEST(ListViewColumns, LayoutsShareTheWidth)
{
    struct Case {
        int layout, width, columns;
        std::vector<int> want;
    } cases[] = {
        {1, 300, 0, {100, 200, 0}},
        {2, 300, 0, {100, 100, 200, 0}},
        {2, 301, 0, {100, 101, 201, 0}},  // W/1.5 truncated: 200
        {3, 300, 4, {75, 75, 75, 75}},
        {3, 300, 0, {}},
    };
    for (const Case &c : cases) {
        int out[8];
        // Layout 3 divides the width evenly, 300 over 4 columns giving 75 each, and no columns
        // give no widths.
        int n = lv_layout_widths(c.layout, c.width, c.columns, out);
        EXPECT_EQ(c.want, std::vector<int>(out, out + n)) << c.layout << " " << c.width;
    }
}

TEST(ListViewColumns, WhatEachKindShows)
{
    struct Case {
        const char *text;
        int kind;
        int count;
        std::vector<std::string> want;
        int is_default;
    } cases[] = {
        {"+bobNOTE:hiWAVE:beepNETWORK: a  b", 2, 4, {"bob", "a b", "hi", "+bobNOTE:hiWAVE:beepNETWORK: a  b"}, 0},
        {"alice", 2, 4, {"alice", "", "", "alice"}, 0},
        {"carolNETWORK:xNOTE:late", 2, 4, {"carol", "xNOTE:late", "", "carolNETWORK:xNOTE:late"}, 0},  // cut as written: the later marker is gone
        {"*.jpg,*.gif EXTDIR:c:\\pics", 1, 3, {"*.jpg,*.gif", "c:\\pics", "*.jpg,*.gif EXTDIR:c:\\pics"}, 0},
        {"DefaultEXTDIR:c:\\dlEXTAPP:x.exe", 1, 3, {"Default", "c:\\dl", "DefaultEXTDIR:c:\\dlEXTAPP:x.exe"}, 1},
        {"EXTDIR:c:\\dl", 1, 0, {}, 0},       // no masks
        {"*.txtEXTDIR:EXTOPT:1", 1, 0, {}, 0}, // no folder
        {"*.txt", 1, 0, {}, 0},                // no folder marker
        {"anything", 7, 1, {"anything"}, 0},
    };
    for (const Case &c : cases) {
        static char columns[4][BUF_LINE];
        // Neither valid answer, so the function has to set it even for an entry it refuses.
        int is_default = -1;
        int n = lv_entry_columns(c.text, c.kind, columns, &is_default);
        // Stops before the loop could index past the expected texts.
        ASSERT_EQ(c.count, n) << c.text;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(c.want[i], columns[i]) << c.text << " column " << i;
        EXPECT_EQ(c.is_default, is_default) << c.text;
    }
}

}  // namespace
