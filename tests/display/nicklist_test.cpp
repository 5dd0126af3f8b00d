/*
 * Tests the nick list of a channel through a recorded list box: the order and rank of members, the
 * answers of each operation, colours, settings, panel layout and the burst of members that a names
 * listing brings. An ordinary update goes through nicklist_update and changes the list, the hash
 * and the box together. Between nicklist_names_begin and nicklist_names_end, members added by
 * nicklist_names_add wait until something needs their positions or the burst ends. in_step checks
 * after such changes that all three still agree, and several burst tests compare the result with a
 * second channel filled one nick at a time.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/hashtable.h"
#include "nicklist_fixture.h"

namespace {

struct NickList : ::testing::Test, ChannelFixture {};

TEST_F(NickList, AddsByRankThenNameAndAnswersEachOperation)
{
    // Each add answers with the member's rank bits. Higher ranks come first, and within a rank the
    // names are ordered without regard to case, so dan stands before Eve.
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
    // The new bit joins the old ones: 3 with 8 added is 11. The row now shows @, the highest rank
    // held, and moves ahead of dan.
    EXPECT_EQ(add("cy", 8), 11);
    EXPECT_EQ(box.rows(), "@al @bob @cy dan Eve");
    EXPECT_EQ(box.items[2].sel, 1);
    EXPECT_EQ(box.items[2].data, 4);
    EXPECT_EQ(windows.conn.nicklist_keep_selection, 0);
    EXPECT_TRUE(in_step());

    EXPECT_EQ(add("dan", 1), 1);
    // A query with a value answers only the bits both have in common: 9 and 8 give 8, 9 and 2 give
    // 0. The value 0 asks for all bits, and the nick is found in any case.
    EXPECT_EQ(nicklist_update("al", chan, NICK_QUERY, 8), 8);
    EXPECT_EQ(nicklist_update("al", chan, NICK_QUERY, 2), 0);
    EXPECT_EQ(nicklist_update("AL", chan, NICK_QUERY, 0), 9);
    EXPECT_EQ(box.rows(), "@al @bob @cy dan Eve");

    EXPECT_EQ(nicklist_update("al", chan, NICK_REMOVE, 0), 9);
    // A nick of 257 characters is refused with 0 and nothing is added.
    EXPECT_EQ(add(std::string(257, 'x').c_str(), 1), 0);
    EXPECT_EQ(box.rows(), "@bob @cy dan Eve");
    EXPECT_TRUE(in_step());
}

TEST_F(NickList, RefusesWhatIsNoChangeOrNoChannel)
{
    add("bob", 3);
    struct Case {
        const char *nick;
        // The cases run in order on the same list, so each one relies on those before it having
        // changed neither bob's bits nor his row.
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
    // The last case, NICK_DEPART, answers with the old bits and leaves bob listed. It only sets
    // this field.
    EXPECT_EQ(chan->nickList->num5, 1);

    Window *query = windows.make(WIN_KIND_QUERY);
    EXPECT_EQ(nicklist_update("bob", query, NICK_ADD, 1), 0);
    // A channel without a connection answers 0 even for a nick that is in its list.
    chan->connection = nullptr;
    EXPECT_EQ(nicklist_update("bob", chan, NICK_QUERY, 0), 0);
}

// Whether a record is a live channel is remembered for many channels at once (a QUIT visits
// each in turn); every answer must be the one the window and connection lists give, through
// windows and connections leaving the lists and windows changing kind or connection.
TEST_F(NickList, RemembersLiveChannelsAsTheListsAnswerAcrossManyChannels)
{
    std::vector<Window *> chans;
    for (int i = 0; i < 100; i++) {
        chans.push_back(channel(("#c" + std::to_string(i)).c_str()));
        ASSERT_EQ(1, nicklist_update("bob", chans.back(), NICK_ADD, 1));
    }
    // The pointer to this record is not null, but the record is in no connection list, so a check
    // for null alone would take it for a live connection.
    ServerConnection unlisted{};
    // Takes the window out of the list by changing the link that leads to it, which also works for
    // the first window. The record itself is not freed here, so the counter that marks remembered
    // answers as stale is raised by hand.
    auto unlink_window = [](Window *w) {
        for (Window **p = &win_list; *p; p = &(*p)->next)
            if (*p == w) {
                *p = w->next;
                break;
            }
        win_records_freed++;
    };
    struct Step {
        const char *what;
        std::function<void()> change;
    } steps[] = {
        {"all listed", [] {}},
        {"a window left the list", [&] { unlink_window(chans[5]); }},
        {"a window became a query", [&] { chans[7]->kind = WIN_KIND_QUERY; }},
        {"a window moved to an unlisted connection", [&] { chans[9]->connection = &unlisted; }},
        {"back to a listed one", [&] { chans[9]->connection = &windows.conn; }},
        {"the connection left the list", [&] {
             conn_list = nullptr;
             conn_records_freed++;
         }},
    };
    // The changes add up: apart from channel 9 moving back, none is undone, so every later step
    // checks the earlier ones again.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // The first round asks right after the change, and the next two may be answered from
        // memory. All must match what the lists say now.
        for (int round = 0; round < 3; round++)
            for (Window *w : chans) {
                int listed = win_is_live_record(w) && w->kind == WIN_KIND_CHANNEL && w->connection &&
                             conn_is_valid(w->connection);
                ASSERT_EQ(listed ? 1 : 0, nicklist_update("bob", w, NICK_QUERY, 0)) << w->name;
            }
    }
    conn_list = &windows.conn;
}

TEST_F(NickList, RemovingAboveTheViewShiftsTopAndCaret)
{
    for (const char *n : {"a", "b", "c", "d", "e"})
        add(n, 1);
    // The view starts at "c" with the caret on "d". Removing row 0 moves both numbers down by one,
    // so they still point at the same nicks.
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
    // Rank order puts bob first, so the second entry and row 1 both belong to cy.
    chan->nickList->next->num6 = 1;  // cy's colour fixed by a script
    chan->nickList->next->num3 = 321;
    nicklist_names_begin(chan);
    // The old members have moved to namesPending, where the new listing looks up their colours and
    // idle times by name.
    EXPECT_EQ(box.items.size(), 0u);
    // The nicks return in another order and cy with a new rank, so neither position nor rank can
    // be what links the old entry to the new one.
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
    // The removal adds 8 to the flag to record that a colour was kept, and the add under the new
    // nick then takes over both the colour and num6.
    EXPECT_EQ(windows.conn.nicklist_keep_selection, 2 | 8);
    EXPECT_EQ(nicklist_update("robert", chan, NICK_ADD, bits), 3);
    EXPECT_EQ(box.rows(), "+robert");
    EXPECT_EQ(box.items[0].data, 12);
    EXPECT_EQ(chan->nickList->num6, 2);
    EXPECT_TRUE(in_step());
}

// A nick gets its rank symbol only if it is a member and the option is on. With coloured nicks on,
// type 1 also puts a colour code of two digits in front and a reset after it, while type 2 stays
// plain.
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
    // This rule names no nick and gives colour 4 to members with @. The next one gives colour 12
    // to nicks that match z*, members or not.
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
    // Both sides are pointers, so this checks that an overlong nick comes back as the very string
    // passed in, without a copy.
    EXPECT_EQ(nicklist_decorate_nick(chan, 1, long_nick.c_str(), &windows.conn), long_nick.c_str());
}

TEST_F(NickList, ReadsSettingsWithDefaultsForMissingFields)
{
    option_set(OPT_NICKLIST_AUTO_HIDE, 1);
    option_set(OPT_NICKLIST_SHOW_ON_TAB, 0);
    settings.put("nicklist", "#c", "left,120");
    // The second argument picks the field: 0 is the side, 1 the width, 2 auto-hide and 3 showing
    // on the tab. The key has only the first two, so the other two come from the options, here 1
    // and 0. For the side, 0 is right, 1 left and 2 off.
    EXPECT_EQ(nicklist_read_setting(chan->hwnd, 0), 1);
    EXPECT_EQ(nicklist_read_setting(chan->hwnd, 1), 120);
    EXPECT_EQ(nicklist_read_setting(chan->hwnd, 2), 1);
    EXPECT_EQ(nicklist_read_setting(chan->hwnd, 3), 0);
    // Spaces around the word and its case do not matter.
    settings.put("nicklist", "#c", " OFF ,5,0,1");
    EXPECT_EQ(nicklist_read_setting(chan->hwnd, 0), 2);
    EXPECT_EQ(nicklist_read_setting(chan->hwnd, 3), 1);
    // An unknown word is treated like a missing field, and the side comes from the option.
    settings.put("nicklist", "#c", "middle");
    option_set(OPT_NICKLIST_SIDE, 1);
    EXPECT_EQ(nicklist_read_setting(chan->hwnd, 0), 1);

    chan->nickListWidth = 0;
    settings.put("nicklist", "#c", "right,0");
    // With 0 in both the key and the option no width is set, so it is measured from a sample text:
    // 7 pixels for each of 11 characters, plus 3, makes 80.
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
    // Flag 2 picks the left side and 0x80 auto-hide. The width in the key comes from the window
    // and not from the dialog.
    nicklist_options_apply(chan, 2 | 0x80);
    EXPECT_EQ(settings.get("nicklist", "#c"), "left,120,1,0");
    EXPECT_EQ(chan->nickListSide, 1);

    // The flag 0x20 removes the channel's own key, so the channel follows the options again.
    nicklist_options_apply(chan, 0x20);
    EXPECT_EQ(settings.get("nicklist", "#c"), "");

    settings.put("nicklist", "#c", "left,90");
    chan->nickListWidth = 140;
    // The flag 0x10 makes the choice the default for all channels: side 2, the window's width of
    // 140 and showing on the tab go to the options, and the channel's own key is deleted so that
    // it cannot hide them.
    nicklist_options_apply(chan, 4 | 0x100 | 0x10);
    EXPECT_EQ(settings.get("nicklist", "#c"), "");
    EXPECT_EQ(option_get(OPT_NICKLIST_SIDE), 2);
    EXPECT_EQ(option_get(OPT_NICKLIST_WIDTH), 140);
    EXPECT_EQ(option_get(OPT_NICKLIST_SHOW_ON_TAB), 1);

    nicklist_options_apply(chan, 0);  // Cancel
    EXPECT_EQ(option_get(OPT_NICKLIST_SIDE), 2);
}

// The dialog's outcome lays out every open channel again, however many there are.
TEST_F(NickList, DialogOutcomeLaysOutEveryChannel)
{
    chan->id = 1;
    std::vector<Window *> more;
    for (int i = 0; i < 700; i++) {
        Window *c = channel(("#m" + std::to_string(i)).c_str());
        c->id = 100 + i;
        // Side 2 differs from the option set below, so a channel that was passed over is easy to
        // count afterwards.
        c->nickListSide = 2;  // stale: the layout reads the setting again
        more.push_back(c);
    }
    option_set(OPT_NICKLIST_SIDE, 1);
    nicklist_options_apply(chan, 2 | 0x10);
    int stale = 0;
    for (Window *c : more)
        stale += c->nickListSide != 1;
    EXPECT_EQ(stale, 0);
}

TEST_F(NickList, SplitterWritesOnlyAfterMoreThanThreeMovesAndKeepsTheFlags)
{
    settings.put("nicklist", "#c", "right,100,1,1");
    chan->nickListSide = 1;
    chan->nickListWidth = 130;
    EXPECT_EQ(nicklist_splitter_save(chan, 3), 0);
    EXPECT_EQ(settings.get("nicklist", "#c"), "right,100,1,1");
    // The side and width in the new key come from the window, so "right,100" becomes "left,130".
    // The two flags are copied from the old key, and a key that had none gets none.
    EXPECT_EQ(nicklist_splitter_save(chan, 5), 1);
    EXPECT_EQ(settings.get("nicklist", "#c"), "left,130,1,1");
    settings.put("nicklist", "#c", "");
    EXPECT_EQ(nicklist_splitter_save(chan, 4), 1);
    EXPECT_EQ(settings.get("nicklist", "#c"), "left,130");

    // For a list on the right the width is the client width less the pointer's place: 400 less 300
    // is 100. At 399 that would be 1, but the result does not go below 2.
    EXPECT_EQ(nicklist_splitter_width(0, 0, 400, 2, 300), 100);
    EXPECT_EQ(nicklist_splitter_width(0, 2, 400, 2, 1), 393);     // 5 right of the client edge
    EXPECT_EQ(nicklist_splitter_width(1, 0, 400, 2, 500), 391);   // client right - 5 - 2 borders
    EXPECT_EQ(nicklist_splitter_width(0, 0, 400, 2, 399), 2);
}

TEST_F(NickList, HotZoneIsTheOuterThreeQuartersOfTheListsTopThird)
{
    // A list of width 100 on the right starts at 300. Its inner quarter is left out, so the zone
    // runs from 325, and a third of the height 300 is 100. On the left the zone ends at 75, and
    // side 2 has none.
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
    // The mark is cleared so that the layout has to start the timer itself, which timer_starts
    // then shows.
    nicklist_panel_timer_on = 0;
    EXPECT_EQ(nicklist_panel_layout(chan, 1), 1);
    EXPECT_EQ(box.shown, 1);
    EXPECT_EQ(box.timer_starts, 1);

    // The mouse moves over the edit box: the countdown starts, and one tick later it hides.
    box.pointer_flags = 2 | 4;
    // The first tick only sets nickListDirty to 100 and answers 1, which keeps the timer going.
    // The second one hides the panel and answers 0.
    EXPECT_EQ(nicklist_panel_layout(chan, 2), 1);
    EXPECT_EQ(chan->nickListDirty, 100);
    EXPECT_EQ(box.shown, 1);
    EXPECT_EQ(nicklist_panel_layout(chan, 2), 0);
    EXPECT_EQ(box.shown, 0);
    EXPECT_EQ(nicklist_panel_layout(chan, 2), 0);  // hidden: nothing more
    nicklist_panel_timer_on = 0;
}

TEST_F(NickList, TimerTicksLeaveAPanelWithoutAutoHideShown)
{
    // The pointer rests on the active channel's text while the timer runs (a query's close
    // guard, another panel): a panel that does not auto-hide stays and lets the timer stop.
    chan->nickListOpt1 = 0;
    chan->nickListSide = 0;
    box.shown = 1;
    box.pointer_flags = 1 | 2 | 4;
    for (int tick = 0; tick < 5; tick++)
        EXPECT_EQ(nicklist_panel_layout(chan, 2), 0) << tick;
    EXPECT_EQ(box.shown, 1);
    // The check on shown alone would not notice a panel that was hidden and shown again between
    // ticks.
    EXPECT_EQ(box.layouts, 0);

    // The pointer has not moved, so auto-hide alone makes the difference: the panel is now hidden
    // on the second tick.
    chan->nickListOpt1 = 1;
    EXPECT_EQ(nicklist_panel_layout(chan, 2), 1);
    EXPECT_EQ(nicklist_panel_layout(chan, 2), 0);
    EXPECT_EQ(box.shown, 0);
}

TEST_F(NickList, PositionsFollowTheListThroughJoinsQuitsAndModeChanges)
{
    std::vector<std::string> nicks;
    // 7919 and 1000 share no factor, so the 300 numbers are all different. Upper and lower case
    // alternate to check that the order ignores case.
    for (int i = 0; i < 300; i++)
        nicks.push_back((i % 2 ? "N" : "n") + std::to_string((i * 7919) % 1000));
    for (int i = 0; i < 300; i++)
        add(nicks[i].c_str(), i % 13 == 0 ? 9 : i % 5 == 0 ? 3 : 1);
    for (int i = 0; i < 300; i += 3)
        nicklist_update(nicks[i].c_str(), chan, NICK_REMOVE, 0);
    for (int i = 1; i < 300; i += 7) {  // mode changes, as the MODE handler makes them
        // Every third nick was removed above. Adding bit 8 to one of those would bring it back and
        // upset the count below.
        if (!nicklist_update(nicks[i].c_str(), chan, NICK_QUERY, 0))
            continue;
        windows.conn.nicklist_keep_selection = 1;
        add(nicks[i].c_str(), 8);
        windows.conn.nicklist_keep_selection = 0;
    }
    for (int i = 0; i < 300; i += 6)
        add(nicks[i].c_str(), 1);
    ASSERT_TRUE(in_step());
    // 300 joined, every third left, which is 100, and every sixth came back, which is 50, so 250
    // remain.
    EXPECT_EQ(chan->nickCount, 300 - 100 + 50);
    int position = 0;
    for (TextLine *t = chan->nickList; t; t = t->next, position++) {
        int index = -1;
        // Each nick is looked up by name and must report the place that a plain walk of the list
        // gives it.
        ASSERT_EQ(nicklist_find(chan, t->text, &index), t);
        EXPECT_EQ(index, position) << t->text;
        box.items[(size_t)position].data = position % 16;
        EXPECT_EQ(nicklist_item_colour(chan, position), (uint32_t)(position % 16));
    }
    // After the loop position equals the number of members, one past the last row.
    EXPECT_EQ(nicklist_item_colour(chan, position), (uint32_t)-1);
}

TEST_F(NickList, ItemColourIsMinusOneOutsideTheList)
{
    add("bob", 1);
    // A nick that was just added has no colour yet and answers 99, which differs from the -1 for a
    // row outside the list.
    EXPECT_EQ(nicklist_item_colour(chan, 0), 99u);
    EXPECT_EQ(nicklist_item_colour(chan, 1), (uint32_t)-1);
    EXPECT_EQ(nicklist_item_colour(chan, -1), (uint32_t)-1);
}

}  // namespace

namespace {

std::string rows_of(Window *w)
{
    std::string out;
    for (auto &i : FakeListBox::of(w->listHwnd))
        out += (out.empty() ? "" : " ") + i.text;
    return out;
}

// Gives each member with its rank bits, such as "amy:9", so two lists compare equal only if order,
// spelling and rank all agree.
std::string list_of(Window *w)
{
    std::string out;
    for (TextLine *t = w->nickList; t; t = t->next)
        out += (out.empty() ? "" : " ") + std::string(t->text) + ":" + std::to_string(t->tag);
    return out;
}

struct NickBurst : ::testing::Test, ChannelFixture {};

TEST_F(NickBurst, ABurstEndsInTheOrderOneByOneInsertsGive)
{
    // Unsorted arrivals over every rank, names differing only by case in their first letter,
    // a member named twice (its second rank added), and a member that arrives after a
    // position was asked for mid-burst.
    struct Arrival {
        const char *nick;
        int bits;
    } arrivals[] = {{"zed", 1},  {"Amy", 9},  {"bob", 3},  {"al", 1},   {"Cy", 5},  {"amos", 9}, {"bea", 1},
                    {"dan", 5},  {"Ed", 3},   {"bob", 9},  {"ann", 1},  {"Zoe", 3}, {"cat", 1},  {"al2", 1},
                    {"b", 1},    {"A", 1},    {"zz", 9},   {"mid", 3},  {"eve", 1}, {"Bo", 1}};
    // This channel gets the same arrivals through ordinary adds and provides the expected order.
    // Its rows are kept in a box of their own.
    Window *one_by_one = channel("#ref");
    for (const Arrival &a : arrivals)
        nicklist_update(a.nick, one_by_one, NICK_ADD, a.bits);

    nicklist_names_begin(chan);
    int i = 0;
    for (const Arrival &a : arrivals) {
        nicklist_names_add(a.nick, chan, a.bits);
        // Seven members have arrived by now. Of these only Amy and amos have rank 9, and amos
        // sorts first, so Amy stands at index 1.
        if (++i == 7) {
            int index = -1;
            ASSERT_NE(nullptr, nicklist_find(chan, "Amy", &index));  // a position settles what came so far
            EXPECT_EQ(1, index);
            EXPECT_EQ(list_of(chan).substr(0, 5), "amos:");
        }
    }
    nicklist_names_end(chan);
    EXPECT_EQ(list_of(one_by_one), list_of(chan));
    EXPECT_EQ(rows_of(one_by_one), rows_of(chan));
    EXPECT_TRUE(in_step());
    EXPECT_TRUE(in_step(one_by_one));
    // Twenty arrivals, but bob comes twice and is counted once, with the bits of both arrivals.
    EXPECT_EQ(20 - 1, chan->nickCount);
    EXPECT_EQ(list_count(chan->nickList), chan->nickCount);
}

// A burst remembers its members by name; a removal and an ordinary add beside it (which
// leave the count as it was) must not make it list a member twice or miss one.
TEST_F(NickBurst, MembersChangedBesideTheBurstAreNeverListedTwice)
{
    nicklist_names_begin(chan);
    nicklist_names_add("bob", chan, 1);
    nicklist_names_add("amy", chan, 1);
    // Removing bob and adding cat brings the count back to 2, so the count alone cannot tell the
    // burst that its members have changed.
    EXPECT_EQ(nicklist_update("bob", chan, NICK_REMOVE, 0), 1);
    add("cat", 1);
    // This one is refused because cat is already a member in another case. bob, however, must be
    // taken again, as he was removed.
    nicklist_names_add("CAT", chan, 1);
    nicklist_names_add("bob", chan, 1);
    nicklist_names_add("Amy", chan, 1);
    nicklist_names_add("bob", chan, 1);
    nicklist_names_end(chan);
    EXPECT_EQ(list_of(chan), "amy:1 bob:1 cat:1");
    EXPECT_EQ(3, chan->nickCount);
    EXPECT_TRUE(in_step());
}

TEST_F(NickBurst, MembersWaitOutsideTheListBoxUntilTheBurstSettles)
{
    // No burst has begun yet, so this member goes straight into the list. The begin below then
    // sets it aside, which is why the count of 2 leaves it out.
    nicklist_names_add("old", chan, 1);
    nicklist_names_begin(chan);
    nicklist_names_add("zed", chan, 1);
    nicklist_names_add("amy", chan, 9);
    EXPECT_EQ(box.rows(), "");
    EXPECT_EQ(2, chan->nickCount);
    // Rank and membership questions need no positions and are answered at once.
    EXPECT_EQ(9, nicklist_update("amy", chan, NICK_QUERY, 0));
    // Without a window the call settles whichever burst is waiting. It does not end the burst.
    nicklist_settle(nullptr);
    EXPECT_EQ(box.rows(), "@amy zed");
    // Still in the burst: the next member waits again; an ordinary add (a join) or a
    // removal puts what waits in place first.
    nicklist_names_add("bob", chan, 1);
    EXPECT_EQ(box.rows(), "@amy zed");
    add("cat", 1);
    EXPECT_EQ(box.rows(), "@amy bob cat zed");
    nicklist_names_add("dan", chan, 1);
    EXPECT_EQ(nicklist_update("zed", chan, NICK_REMOVE, 0), 1);
    EXPECT_EQ(box.rows(), "@amy bob cat dan");
    EXPECT_TRUE(in_step());
}

TEST_F(NickBurst, ARefreshTakesColourAndIdleFromThePreviousListingByName)
{
    nicklist_names_add("Bob", chan, 1);
    nicklist_names_add("cy", chan, 1);
    nicklist_names_add("dan", chan, 1);
    // Row 0 is Bob, who is first among three members of equal rank.
    box.items[0].data = 5;
    chan->nickList->num6 = 2;  // Bob's colour fixed by a script
    chan->nickList->num3 = 77;
    chan->nickList->next->num3 = 12;
    nicklist_names_begin(chan);
    // The nick returns with new spelling and rank. The row must show the new form while the idle
    // time 12 is still found under the old one.
    nicklist_names_add("CY", chan, 3);
    nicklist_names_add("bob", chan, 1);
    nicklist_names_end(chan);
    EXPECT_EQ(box.rows(), "+CY bob");
    EXPECT_EQ(box.items[1].data, 5);
    NickEntry *bob = nicklist_find(chan, "bob", nullptr);
    ASSERT_NE(nullptr, bob);
    EXPECT_EQ(bob->num6, 2);
    EXPECT_EQ(bob->num3, 77);
    EXPECT_EQ(nicklist_find(chan, "cy", nullptr)->num3, 12);
    EXPECT_EQ(nullptr, chan->namesPending);  // dan was not named again
    EXPECT_TRUE(in_step());
}

TEST_F(NickBurst, TheViewKeepsItsFirstRowWhenMembersSettleInFront)
{
    nicklist_names_begin(chan);
    for (const char *n : {"d", "e", "f"})
        nicklist_names_add(n, chan, 1);
    nicklist_settle(chan);
    box.top = 1;  // "e" is the first row shown
    box.caret = 2;
    nicklist_names_add("a", chan, 1);
    nicklist_names_add("b", chan, 1);
    nicklist_names_add("z", chan, 1);
    nicklist_names_end(chan);
    EXPECT_EQ(box.rows(), "a b d e f z");
    // Two of the three new members sort in front of "e", so the first row moves from 1 to 3 and
    // the caret from 2 to 4. The one behind the view changes neither.
    EXPECT_EQ(box.top, 3);
    EXPECT_EQ(box.caret, 4);
}

// A big burst is ordered and its position tree built in one go: every position answers as a
// walk of the list does, before and after later joins and parts, whether the burst settles
// at its end, once in the middle, or after the rank symbols changed under it.
TEST_F(NickBurst, PositionsOfABigBurstAnswerAsTheListWalkDoes)
{
    struct Case {
        const char *what;
        int settle_after;        // arrivals before a position is asked mid-burst; 0 none
        const char *new_prefix;  // PREFIX set before the end; null to keep "@%+"
    } cases[] = {{"settled at the end", 0, nullptr},
                 {"settled once in the middle", 700, nullptr},
                 {"rank symbols changed mid-burst", 0, "+%@"}};
    std::vector<std::pair<std::string, int>> arrivals;
    const int bits[] = {1, 3, 5, 9, 1, 1, 3};
    for (int i = 0; i < 1500; i++) {
        // 7919 and 1500 share no factor, so each number from 0 to 1499 comes up once and no nick
        // is repeated.
        int k = (i * 7919) % 1500;  // arrivals out of order
        // The common part of these names is 17 characters long, so a comparison of the first 16
        // bytes finds them equal and the rest has to decide.
        std::string nick = k % 5 == 0 ? "AVeryLongNickName" + std::to_string(k)  // ties past 16 bytes
                                      : std::string(1, (char)(k % 3 ? 'a' + k % 26 : 'A' + k % 26)) +
                                            std::to_string(k);
        arrivals.push_back({nick, bits[k % 7]});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        strcpy(windows.conn.prefix_symbols, "@%+");
        // All cases use the same channel, so its list and rows are emptied before the next burst
        // begins.
        nicklist_free_all(chan);
        box.items.clear();
        nicklist_names_begin(chan);
        for (size_t i = 0; i < arrivals.size(); i++) {
            nicklist_names_add(arrivals[i].first.c_str(), chan, arrivals[i].second);
            if (c.settle_after && (int)i + 1 == c.settle_after) {
                int index = -1;
                ASSERT_NE(nullptr, nicklist_find(chan, arrivals[0].first.c_str(), &index));
            }
        }
        if (c.new_prefix)
            strcpy(windows.conn.prefix_symbols, c.new_prefix);
        nicklist_names_end(chan);
        // The reference channel is filled only after the symbols may have changed, so it is
        // ordered by the same symbols that are in force when the burst ends.
        Window *one_by_one = channel("#ref");
        for (const auto &a : arrivals)
            nicklist_update(a.first.c_str(), one_by_one, NICK_ADD, a.second);
        EXPECT_EQ(list_of(one_by_one), list_of(chan));
        EXPECT_EQ(rows_of(one_by_one), rows_of(chan));
        ASSERT_TRUE(in_step());
        // The first round checks the positions as the burst built them, the second one after
        // members have joined and left.
        for (int round = 0; round < 2; round++) {
            int i = 0;
            for (TextLine *t = chan->nickList; t; t = t->next, i++) {
                ASSERT_EQ(t, nicklist_at(chan, i)) << i;
                ASSERT_EQ(i, nicklist_index_of(chan, t)) << t->text;
            }
            EXPECT_EQ(i, chan->nickCount);
            EXPECT_EQ(nullptr, nicklist_at(chan, i));
            // Joins and parts change the tree the burst built.
            for (int k = round; k < 300; k += 3) {
                EXPECT_NE(0, nicklist_update(arrivals[(size_t)k].first.c_str(), chan, NICK_REMOVE, 0));
                EXPECT_NE(0, nicklist_update(("joiner" + std::to_string(k)).c_str(), chan, NICK_ADD, 1 + (k & 8)));
            }
            ASSERT_TRUE(in_step());
        }
        // The window itself stays until the fixture goes, so its members and rows are cleared here
        // before the next case makes another one.
        nicklist_free_all(one_by_one);
        list_free(&one_by_one->namesPending);
        box.others.clear();
    }
}

TEST_F(NickBurst, AChannelClosedMidBurstLeavesNothingBehind)
{
    Window *other = channel("#other");
    nicklist_names_begin(other);
    nicklist_names_add("bob", other, 1);
    // Freeing the list must also forget the burst that is still open. Otherwise the settle below
    // would work on entries that are gone.
    nicklist_free_all(other);
    hash_clear(&other->nickHash, 0);
    EXPECT_EQ(0, other->nickCount);
    nicklist_settle(nullptr);  // no burst is left to settle
    nicklist_names_add("amy", chan, 1);
    // The row appears at once, which shows that no burst is open any more to hold it back.
    EXPECT_EQ(box.rows(), "amy");
    EXPECT_TRUE(in_step());
}

}  // namespace
