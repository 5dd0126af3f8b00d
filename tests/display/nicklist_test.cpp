#include <gtest/gtest.h>

#include <string>

#include "nicklist_fixture.h"

namespace {

struct NickList : ::testing::Test, ChannelFixture {};

TEST_F(NickList, AddsByRankThenNameAndAnswersEachOperation)
{
    EXPECT_EQ(add("bob", 9), 9);
    EXPECT_EQ(add("al", 9), 9);
    EXPECT_EQ(add("cy", 3), 3);
    EXPECT_EQ(add("dan", 1), 1);
    EXPECT_EQ(add("Eve", 1), 1);
    EXPECT_EQ(box.rows(), "@al @bob +cy dan Eve");
    EXPECT_TRUE(in_step());

    // A mode change carries selection and colour over the removal and re-adding.
    box.items[2].sel = 1;
    box.items[2].data = 4;
    windows.conn.nicklist_keep_selection = 1;
    EXPECT_EQ(add("cy", 8), 11);
    EXPECT_EQ(box.rows(), "@al @bob @cy dan Eve");
    EXPECT_EQ(box.items[2].sel, 1);
    EXPECT_EQ(box.items[2].data, 4);
    EXPECT_EQ(windows.conn.nicklist_keep_selection, 0);
    EXPECT_TRUE(in_step());

    EXPECT_EQ(add("dan", 1), 1);
    EXPECT_EQ(nicklist_update("al", chan, NICK_QUERY, 8), 8);
    EXPECT_EQ(nicklist_update("al", chan, NICK_QUERY, 2), 0);
    EXPECT_EQ(nicklist_update("AL", chan, NICK_QUERY, 0), 9);
    EXPECT_EQ(box.rows(), "@al @bob @cy dan Eve");

    EXPECT_EQ(nicklist_update("al", chan, NICK_REMOVE, 0), 9);
    EXPECT_EQ(add(std::string(257, 'x').c_str(), 1), 0);
    EXPECT_EQ(box.rows(), "@bob @cy dan Eve");
    EXPECT_TRUE(in_step());
}

TEST_F(NickList, RefusesWhatIsNoChangeOrNoChannel)
{
    add("bob", 3);
    struct Case {
        const char *nick;
        int op, value, expected;
    } cases[] = {
        {"bob", NICK_ADD, 2, 3},     // bit already held: old bits
        {"bob", NICK_ADD, -8, 3},    // removing a bit it lacks
        {"zed", NICK_ADD, -2, 0},    // removing from a non-member
        {"bob", NICK_ADD, 0, 0},     // no change asked
        {"", NICK_ADD, 1, 0},
        {"zed", NICK_REMOVE, 0, 0},
        {"bob", NICK_DEPART, 1, 3},
    };
    for (auto &c : cases)
        EXPECT_EQ(nicklist_update(c.nick, chan, c.op, c.value), c.expected) << c.nick << " op " << c.op;
    EXPECT_EQ(box.rows(), "+bob");
    EXPECT_EQ(chan->nickList->num5, 1);

    Window *query = windows.make(WIN_KIND_QUERY);
    EXPECT_EQ(nicklist_update("bob", query, NICK_ADD, 1), 0);
    chan->connection = nullptr;
    EXPECT_EQ(nicklist_update("bob", chan, NICK_QUERY, 0), 0);
}

TEST_F(NickList, RemovingAboveTheViewShiftsTopAndCaret)
{
    for (const char *n : {"a", "b", "c", "d", "e"})
        add(n, 1);
    box.top = 2;
    box.caret = 3;
    nicklist_update("a", chan, NICK_REMOVE, 0);
    EXPECT_EQ(box.top, 1);
    EXPECT_EQ(box.caret, 2);
    add("0", 1);  // sorts first: both move down again
    EXPECT_EQ(box.top, 2);
    EXPECT_EQ(box.caret, 3);
    EXPECT_TRUE(in_step());
}

TEST_F(NickList, NamesRefreshKeepsColoursAndIdleTimes)
{
    add("bob", 9);
    add("cy", 1);
    box.items[1].data = 7;
    chan->nickList->next->num6 = 1;  // cy's colour fixed by a script
    chan->nickList->next->num3 = 321;
    nicklist_names_begin(chan);
    EXPECT_EQ(box.items.size(), 0u);
    add("cy", 3);
    add("bob", 9);
    nicklist_names_end(chan);
    EXPECT_EQ(box.rows(), "@bob +cy");
    EXPECT_EQ(box.items[1].data, 7);
    NickEntry *cy = nicklist_find(chan, "cy", nullptr);
    ASSERT_NE(cy, nullptr);
    EXPECT_EQ(cy->num3, 321);
    EXPECT_EQ(cy->num6, 1);
    EXPECT_EQ(chan->namesPending, nullptr);
    EXPECT_TRUE(in_step());
}

TEST_F(NickList, NickChangeKeepsAScriptFixedColour)
{
    add("bob", 3);
    box.items[0].data = 12;
    chan->nickList->num6 = 2;
    windows.conn.nicklist_keep_selection = 2;
    int bits = nicklist_update("bob", chan, NICK_REMOVE, 0);
    EXPECT_EQ(windows.conn.nicklist_keep_selection, 2 | 8);
    EXPECT_EQ(nicklist_update("robert", chan, NICK_ADD, bits), 3);
    EXPECT_EQ(box.rows(), "+robert");
    EXPECT_EQ(box.items[0].data, 12);
    EXPECT_EQ(chan->nickList->num6, 2);
    EXPECT_TRUE(in_step());
}

TEST_F(NickList, DecoratesNicksForLines)
{
    add("bob", 9);
    struct Case {
        int cnick_on, show_prefix, type;
        const char *nick;
        const char *expected;
    } cases[] = {
        {0, 1, 1, "bob", "@bob"},
        {1, 1, 1, "bob", "\x03" "04@bob\x0f"},
        {1, 0, 1, "bob", "\x03" "04bob\x0f"},
        {1, 1, 1, "zed", "\x03" "12zed\x0f"},
        {1, 1, 2, "bob", "@bob"},
        {0, 1, 1, "zed", "zed"},
    };
    CnickRule *r = cnick_new();
    cnick_parse(r, ",4,@");
    CnickRule *z = cnick_new();
    cnick_parse(z, "z*,12,,,0,1");
    for (auto &c : cases) {
        option_set(OPT_CNICK_ON, c.cnick_on);
        option_set(OPT_NICKLIST_SHOW_PREFIX, c.show_prefix);
        EXPECT_EQ(std::string(nicklist_decorate_nick(chan, c.type, c.nick, &windows.conn)), c.expected)
            << c.nick << " type " << c.type;
    }
    std::string long_nick(300, 'n');
    EXPECT_EQ(nicklist_decorate_nick(chan, 1, long_nick.c_str(), &windows.conn), long_nick.c_str());
}

TEST_F(NickList, ReadsSettingsWithDefaultsForMissingFields)
{
    option_set(OPT_NICKLIST_AUTO_HIDE, 1);
    option_set(OPT_NICKLIST_SHOW_ON_TAB, 0);
    settings.put("nicklist", "#c", "left,120");
    EXPECT_EQ(nicklist_read_setting(chan->hwnd, 0), 1);
    EXPECT_EQ(nicklist_read_setting(chan->hwnd, 1), 120);
    EXPECT_EQ(nicklist_read_setting(chan->hwnd, 2), 1);
    EXPECT_EQ(nicklist_read_setting(chan->hwnd, 3), 0);
    settings.put("nicklist", "#c", " OFF ,5,0,1");
    EXPECT_EQ(nicklist_read_setting(chan->hwnd, 0), 2);
    EXPECT_EQ(nicklist_read_setting(chan->hwnd, 3), 1);
    settings.put("nicklist", "#c", "middle");
    option_set(OPT_NICKLIST_SIDE, 1);
    EXPECT_EQ(nicklist_read_setting(chan->hwnd, 0), 1);

    chan->nickListWidth = 0;
    settings.put("nicklist", "#c", "right,0");
    option_set(OPT_NICKLIST_WIDTH, 0);
    nicklist_calc_width(chan->hwnd);
    EXPECT_EQ(chan->nickListWidth, 7 * 11 + 3);  // "WIWIWIWIWIW" in the window font, plus 3
    settings.put("nicklist", "#c", "right,150");
    nicklist_calc_width(chan->hwnd);
    EXPECT_EQ(chan->nickListWidth, 150);
}

TEST_F(NickList, DialogOutcomeWritesOrDeletesTheKey)
{
    chan->nickListWidth = 120;
    nicklist_options_apply(chan, 2 | 0x80);
    EXPECT_EQ(settings.get("nicklist", "#c"), "left,120,1,0");
    EXPECT_EQ(chan->nickListSide, 1);

    nicklist_options_apply(chan, 0x20);
    EXPECT_EQ(settings.get("nicklist", "#c"), "");

    settings.put("nicklist", "#c", "left,90");
    chan->nickListWidth = 140;
    nicklist_options_apply(chan, 4 | 0x100 | 0x10);
    EXPECT_EQ(settings.get("nicklist", "#c"), "");
    EXPECT_EQ(option_get(OPT_NICKLIST_SIDE), 2);
    EXPECT_EQ(option_get(OPT_NICKLIST_WIDTH), 140);
    EXPECT_EQ(option_get(OPT_NICKLIST_SHOW_ON_TAB), 1);

    nicklist_options_apply(chan, 0);  // Cancel
    EXPECT_EQ(option_get(OPT_NICKLIST_SIDE), 2);
}

TEST_F(NickList, SplitterWritesOnlyAfterMoreThanThreeMovesAndKeepsTheFlags)
{
    settings.put("nicklist", "#c", "right,100,1,1");
    chan->nickListSide = 1;
    chan->nickListWidth = 130;
    EXPECT_EQ(nicklist_splitter_save(chan, 3), 0);
    EXPECT_EQ(settings.get("nicklist", "#c"), "right,100,1,1");
    EXPECT_EQ(nicklist_splitter_save(chan, 5), 1);
    EXPECT_EQ(settings.get("nicklist", "#c"), "left,130,1,1");
    settings.put("nicklist", "#c", "");
    EXPECT_EQ(nicklist_splitter_save(chan, 4), 1);
    EXPECT_EQ(settings.get("nicklist", "#c"), "left,130");

    EXPECT_EQ(nicklist_splitter_width(0, 0, 400, 2, 300), 100);
    EXPECT_EQ(nicklist_splitter_width(0, 2, 400, 2, 1), 393);     // 5 right of the client edge
    EXPECT_EQ(nicklist_splitter_width(1, 0, 400, 2, 500), 391);   // client right - 5 - 2 borders
    EXPECT_EQ(nicklist_splitter_width(0, 0, 400, 2, 399), 2);
}

TEST_F(NickList, HotZoneIsTheOuterThreeQuartersOfTheListsTopThird)
{
    EXPECT_EQ(nicklist_hotzone_hit(0, 400, 100, 300, 325, 50), 1);
    EXPECT_EQ(nicklist_hotzone_hit(0, 400, 100, 300, 324, 50), 0);
    EXPECT_EQ(nicklist_hotzone_hit(0, 400, 100, 300, 390, 101), 0);
    EXPECT_EQ(nicklist_hotzone_hit(1, 400, 100, 300, 75, 100), 1);
    EXPECT_EQ(nicklist_hotzone_hit(1, 400, 100, 300, 76, 10), 0);
    EXPECT_EQ(nicklist_hotzone_hit(2, 400, 100, 300, 390, 10), 0);
}

TEST_F(NickList, AutoHideShowsInTheHotZoneAndHidesAfterTheCountdown)
{
    chan->nickListOpt1 = 1;
    chan->nickListSide = 0;
    box.shown = 0;
    box.pointer_flags = 1 | 2;
    box.mouse_x = 330;
    box.mouse_y = 20;
    nicklist_panel_timer_on = 0;
    EXPECT_EQ(nicklist_panel_layout(chan, 1), 1);
    EXPECT_EQ(box.shown, 1);
    EXPECT_EQ(box.timer_starts, 1);

    // The mouse moves over the edit box: the countdown starts, and one tick later it hides.
    box.pointer_flags = 2 | 4;
    EXPECT_EQ(nicklist_panel_layout(chan, 2), 1);
    EXPECT_EQ(chan->nickListDirty, 100);
    EXPECT_EQ(box.shown, 1);
    EXPECT_EQ(nicklist_panel_layout(chan, 2), 0);
    EXPECT_EQ(box.shown, 0);
    EXPECT_EQ(nicklist_panel_layout(chan, 2), 0);  // hidden: nothing more
    nicklist_panel_timer_on = 0;
}

TEST_F(NickList, ItemColourIsMinusOneOutsideTheList)
{
    add("bob", 1);
    EXPECT_EQ(nicklist_item_colour(chan, 0), 99u);
    EXPECT_EQ(nicklist_item_colour(chan, 1), (uint32_t)-1);
    EXPECT_EQ(nicklist_item_colour(chan, -1), (uint32_t)-1);
}

}  // namespace
