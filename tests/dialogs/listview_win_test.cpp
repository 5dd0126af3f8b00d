/*
 * Runs the lv_ helpers on real report-mode list views. The fixture registers the control class,
 * opens a host window and creates the lists as its children; the tests fill them through the
 * helpers and read the outcome back as cell texts, column widths and item parameters. Steps within
 * a test build on one another, so the row indexes expected late depend on the sort, swap and
 * deletions before them.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <set>
#include <string>
#include <vector>

#include "dialogs/listview.h"

namespace {

struct ListViewTest : ::testing::Test {
    HWND host = nullptr;
    HWND make(int width)
    {
        return CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, width, 200, host, nullptr,
                               nullptr, nullptr);
    }
    void SetUp() override
    {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        // The host is visible because IsWindowVisible reports a child as hidden when its parent
        // is, and the check for a hidden list would then prove nothing.
        host = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 700, 400, nullptr, nullptr, nullptr,
                               nullptr);
    }
    void TearDown() override { DestroyWindow(host); }
    static std::vector<std::string> column0(HWND list)
    {
        std::vector<std::string> out;
        char t[BUF_PATH];
        for (int i = 0; i < lv_count(list); ++i) {
            lv_get_text(list, i, t, 0);
            out.push_back(t);
        }
        return out;
    }
    static int width(HWND list, int c) { return (int)SendMessageA(list, LVM_GETCOLUMNWIDTH, c, 0); }
};

TEST_F(ListViewTest, ColumnsFitTheClientWidth)
{
    HWND three = make(300), four = make(301);
    for (int i = 0; i < 3; ++i)
        lv_insert_column(three, "c", i, 10);
    for (int i = 0; i < 4; ++i)
        lv_insert_column(four, "c", i, 10);
    RECT r;
    GetClientRect(three, &r);
    // The widths below are shares of the client area, so a border or scroll bar that narrowed it
    // would upset them.
    ASSERT_EQ(300, r.right);
    lv_fit_columns(three, 1, 0);
    EXPECT_EQ(100, width(three, 0));
    EXPECT_EQ(200, width(three, 1));
    EXPECT_EQ(0, width(three, 2));
    lv_fit_columns(four, 2, 0);
    EXPECT_EQ(100, width(four, 0));
    EXPECT_EQ(101, width(four, 1));
    EXPECT_EQ(201, width(four, 2));
    EXPECT_EQ(0, width(four, 3));
    // Any other layout: equal shares of the counted columns.
    lv_fit_columns(three, 9, 1);
    EXPECT_EQ(100, width(three, 2));
    EXPECT_FALSE(IsWindowVisible(three));
}

TEST_F(ListViewTest, RowsSortSwapDeleteAndKeepUniqueParameters)
{
    HWND a = make(400), b = make(400);
    for (HWND l : {a, b})
        for (int i = 0; i < 4; ++i)
            lv_insert_column(l, "c", i, 80);
    for (const char *t : {"b", "A", "c"})
        EXPECT_GE(lv_set_cell(a, t, -1, 0), 0);
    lv_set_cell(a, "b2", 0, 2);
    lv_sort(a);
    EXPECT_EQ((std::vector<std::string>{"A", "b", "c"}), column0(a));
    char t[BUF_PATH];
    // lv_set_cell wrote this text as column 2, while lv_get_text counts subitems from zero and
    // finds it at 1.
    lv_get_text(a, 1, t, 1);  // column 2 went along with its row
    EXPECT_STREQ("b2", t);
    EXPECT_EQ(1, lv_find_text(a, "B"));
    EXPECT_EQ(-1, lv_find_text(a, "zz"));

    EXPECT_EQ(0, lv_insert_entry(b, "+bobNOTE:hiWAVE:beepNETWORK: a  b", nullptr, -1, 2));
    EXPECT_EQ(-1, lv_insert_entry(b, "EXTDIR:x", nullptr, -1, 1));
    lv_get_text(b, 0, t, 2);
    EXPECT_STREQ("+bobNOTE:hiWAVE:beepNETWORK: a  b", t);
    std::set<LPARAM> params;
    for (HWND l : {a, b})
        for (int i = 0; i < lv_count(l); ++i) {
            LVITEMA item = {};
            // Without this mask the control leaves lParam at zero and the rows would look alike.
            item.mask = LVIF_PARAM;
            item.iItem = i;
            SendMessageA(l, LVM_GETITEMA, 0, (LPARAM)&item);
            params.insert(item.lParam);
        }
    // Three rows in a and one in b: the refused entry added no row, and no parameter repeats
    // across the two lists.
    EXPECT_EQ(4u, params.size());

    lv_swap_items(a, 0, 1);
    EXPECT_EQ((std::vector<std::string>{"b", "A", "c"}), column0(a));
    lv_get_text(a, 0, t, 1);
    EXPECT_STREQ("b2", t);

    EXPECT_EQ(1, lv_select(a, 2));
    EXPECT_EQ(0, lv_select(a, 3));
    lv_delete(a, 2, 1);
    EXPECT_EQ(1, lv_get_selected(a));  // the new last row
    // The selected row 1 slides down to index 0 when the row before it goes.
    lv_delete(a, 0, 1);
    EXPECT_EQ(0, lv_get_selected(a));
    lv_reset(a);
    EXPECT_EQ(0, lv_count(a));
    EXPECT_TRUE(SendMessageA(a, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT);
}

}  // namespace
