// A channel window's real nick list box: ranks, prefixes and rule colours as the system's
// list box holds them, and the panel settings applied to the window. With QUIB_NICKLIST_SHOT
// naming a file, the frame is saved there as a bitmap for a look at the painted list.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/process.h"
#include "display/cnick.h"
#include "display/colour.h"
#include "display/print.h"
#include "display/nicklist.h"
#include "win/window.h"
#include "app/winopts.h"

#include "../app/child_fixture.h"
#include "../support/screenshot_win.h"

namespace {

class NickListWindow : public ChildFrame {
protected:
    NickListWindow() : ChildFrame("QuibNickListTestFrame", "nicklist") {}
    void before_frame() override
    {
        strcpy(conn->prefix_symbols, "@%+");
        strcpy(conn->network, "Net");
    }
    void TearDown() override
    {
        cnick_free_all();
        ChildFrame::TearDown();
    }
    std::vector<std::string> rows(HWND box)
    {
        std::vector<std::string> out;
        int n = (int)SendMessageA(box, LB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; i++) {
            char text[BUF_NAME] = "";
            SendMessageA(box, LB_GETTEXT, i, (LPARAM)text);
            out.push_back(text);
        }
        return out;
    }
};

TEST_F(NickListWindow, ListBoxHoldsRanksPrefixesAndRuleColours)
{
    colour_init();
    colour_load_all();
    option_set(OPT_CNICK_ON, 1);
    for (const char *rule : {"bob*,4", ",12,@", ",3,+", "e*,6,,,0,1"})
        cnick_parse(cnick_new(), rule);
    Window *c = create("#quibtest", WIN_KIND_CHANNEL);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->listHwnd);
    const struct {
        const char *nick;
        int bits;
    } members[] = {{"bob", 9}, {"al", 9}, {"cy", 3}, {"dan", 1}, {"Eve", 1}, {"fay", 5}, {"gus", 3}, {"hal", 1}};
    for (auto &m : members)
        EXPECT_EQ(nicklist_update(m.nick, c, NICK_ADD, m.bits), m.bits) << m.nick;
    EXPECT_EQ(rows(c->listHwnd),
              (std::vector<std::string>{"@al", "@bob", "%fay", "+cy", "+gus", "dan", "Eve", "hal"}));
    const intptr_t colours[] = {12, 4, 99, 3, 3, 99, 6, 99};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ((intptr_t)SendMessageA(c->listHwnd, LB_GETITEMDATA, i, 0), colours[i]) << i;
    EXPECT_EQ(nicklist_item_colour(c, 1), 4u);

    // A mode change keeps the row selected.
    SendMessageA(c->listHwnd, LB_SETSEL, TRUE, 3);
    conn->nicklist_keep_selection = 1;
    EXPECT_EQ(nicklist_update("cy", c, NICK_ADD, 8), 11);
    EXPECT_EQ(rows(c->listHwnd)[2], "@cy");
    EXPECT_GT(SendMessageA(c->listHwnd, LB_GETSEL, 2, 0), 0);
    EXPECT_EQ((intptr_t)SendMessageA(c->listHwnd, LB_GETITEMDATA, 2, 0), 3);
    SendMessageA(c->listHwnd, LB_SETSEL, FALSE, -1);

    // The panel follows a dialog choice of the left side.
    c->nickListWidth = 140;
    nicklist_options_apply(c, 2);
    pump();
    RECT list, client;
    GetWindowRect(c->listHwnd, &list);
    MapWindowPoints(nullptr, c->hwnd, (POINT *)&list, 2);
    GetClientRect(c->hwnd, &client);
    EXPECT_LT(list.left, client.right / 2);
    nicklist_options_apply(c, 1);
    pump();

    const char *shot = getenv("QUIB_NICKLIST_SHOT");
    if (shot && *shot) {
        win_print_line(c->hwnd, "* Now talking in #quibtest", colour_ref(COLOUR_JOIN));
        win_print_line(c->hwnd, (std::string("<") + nicklist_decorate_nick(c, 1, "bob", conn) + "> hello").c_str(),
                       colour_ref(COLOUR_NORMAL));
        SendMessageA(app_mdi_client_hwnd, WM_MDIMAXIMIZE, (WPARAM)c->hwnd, 0);
        RedrawWindow(app_frame_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
        pump();
        save_window_bitmap(app_frame_hwnd, shot);
    }
}

// The channels list's box holds only a count: the rows' data kept beside it answers the calls
// that read, add and remove rows, and a new set of rows keeps the selected row selected.
TEST_F(NickListWindow, ABoxWithoutDataKeepsItsRowsBesideIt)
{
    Window *w = create("Channels List", WIN_KIND_CHANLIST);
    ASSERT_TRUE(w && w->listHwnd);
    HWND box = w->listHwnd;
    ASSERT_NE(0, GetWindowLongPtrA(box, GWL_STYLE) & LBS_NODATA);
    static const char *texts[] = {" #a\t1", " #b\t2", " #c\t3", " #d\t4"};
    auto data = [](int i) { return (LRESULT)texts[i]; };
    // The rows read at once from the store are those the box answers one at a time.
    auto agree = [box](const char *step) {
        SCOPED_TRACE(step);
        int count = -1;
        const intptr_t *rows = listbox_rows(box, &count);
        ASSERT_NE(nullptr, rows);
        ASSERT_EQ(SendMessageA(box, LB_GETCOUNT, 0, 0), count);
        for (int i = 0; i < count; i++)
            EXPECT_EQ(SendMessageA(box, LB_GETITEMDATA, i, 0), rows[i]) << i;
    };
    const intptr_t first[] = {data(0), data(2)};
    nicklist_seam()->set_rows(box, first, 2);
    agree("set");
    EXPECT_EQ(2, SendMessageA(box, LB_GETCOUNT, 0, 0));
    EXPECT_EQ(data(2), SendMessageA(box, LB_GETITEMDATA, 1, 0));
    EXPECT_EQ(LB_ERR, SendMessageA(box, LB_GETITEMDATA, 2, 0));
    SendMessageA(box, LB_SETCURSEL, 1, 0);
    const intptr_t second[] = {data(0), data(1), data(2)};
    nicklist_seam()->set_rows(box, second, 3);
    EXPECT_EQ(3, SendMessageA(box, LB_GETCOUNT, 0, 0));
    EXPECT_EQ(2, SendMessageA(box, LB_GETCURSEL, 0, 0));
    EXPECT_EQ(data(1), listbox_row_data(box, 1));
    agree("set again");
    // Rows added and removed one at a time, as a window moved to a new box copies them.
    EXPECT_EQ(3, SendMessageA(box, LB_ADDSTRING, 0, (LPARAM)texts[3]));
    EXPECT_EQ(data(3), SendMessageA(box, LB_GETITEMDATA, 3, 0));
    agree("added");
    SendMessageA(box, LB_DELETESTRING, 0, 0);
    EXPECT_EQ(3, SendMessageA(box, LB_GETCOUNT, 0, 0));
    EXPECT_EQ(data(1), SendMessageA(box, LB_GETITEMDATA, 0, 0));
    agree("removed");
    SendMessageA(box, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(0, SendMessageA(box, LB_GETCOUNT, 0, 0));
    EXPECT_EQ(LB_ERR, SendMessageA(box, LB_GETITEMDATA, 0, 0));
    EXPECT_EQ(0, listbox_row_data(box, 0));
    agree("emptied");
    // Any other box has no store.
    int count = -1;
    EXPECT_EQ(nullptr, listbox_rows(w->hwnd, &count));
}

// The widest row sets the box's horizontal extent, wherever it stands among the rows.
TEST_F(NickListWindow, AListWindowsExtentIsItsWidestRows)
{
    Window *w = create("Channels List", WIN_KIND_CHANLIST);
    ASSERT_TRUE(w && w->listHwnd);
    HWND box = w->listHwnd;
    static const char *narrow = " #a\t1\tshort", *wide = " #b\t2\ta much longer topic than the other rows have";
    auto extent = [&](std::vector<const char *> rows) {
        std::vector<intptr_t> data;
        for (const char *r : rows)
            data.push_back((intptr_t)r);
        nicklist_seam()->set_rows(box, data.data(), (int)data.size());
        listbox_update_extent(w->hwnd, 32920, 2);
        return (int)SendMessageA(box, LB_GETHORIZONTALEXTENT, 0, 0);
    };
    const int alone = extent({wide}), short_only = extent({narrow, narrow});
    EXPECT_GT(alone, short_only);
    EXPECT_EQ(alone, extent({narrow, narrow, narrow, wide}));
    EXPECT_EQ(alone, extent({wide, narrow, narrow}));
    EXPECT_EQ(short_only, extent({narrow}));
}

}  // namespace
