// Channels through the engine: own and others' joins, parts, kicks, quits and nick
// changes, MODE lines, NAMES and the channel-state replies, and the ban lists.
#include "channel_fixture.h"
#include "core/settings.h"
#include "identifiers/idf_fixture.h"
#include "core/ini_temp.h"
#include "dialogs/services.h"
#include "display/log.h"
#include "irc/helpers.h"
#include "media/services.h"
#include "win/window.h"

namespace {

// ---- Own join -------------------------------------------------------------------------------

TEST_F(ChannelTest, OwnJoinOpensTheChannelAsksItsModesAndHidesTheAnswers)
{
    // Spells out the steps that joined() bundles, because here the request, the messages and the
    // events of the join are themselves checked. JOIN 1 is the pre-phase, JOIN 0 the post-phase.
    line(":alice!~alice@127.0.0.1 JOIN :#test");
    Window *w = chan();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(WIN_KIND_CHANNEL, w->kind);
    // The comparison is with the whole sent text, so one MODE request and nothing more may go out.
    // Its answers are the 324 and 329 lines below.
    EXPECT_EQ("MODE #test\n", fake().sent);
    EXPECT_EQ(1, count_prints(in(w) + "3504 now talking in #test"));
    EXPECT_EQ((std::vector<std::string>{"JOIN 1", "JOIN 0"}), fake().events);
    EXPECT_STREQ("~alice@127.0.0.1", conn->own_user_host);
    numeric(":srv 353 alice = #test :@alice");
    numeric(":srv 366 alice #test :End of /NAMES list.");
    EXPECT_EQ(9, value("alice"));
    // Cleared after NAMES, so the last check speaks only of the mode and creation replies.
    fake().prints.clear();
    numeric(":srv 324 alice #test +");
    numeric(":srv 329 alice #test 1797233951");
    EXPECT_TRUE(fake().prints.empty());
}

TEST_F(ChannelTest, TwoOwnJoinsHideTwoModeAndCreationRepliesAndNoMore)
{
    line(":alice!~alice@127.0.0.1 JOIN :#test");
    line(":alice!~alice@127.0.0.1 PART :#test");  // the window closes
    EXPECT_EQ(nullptr, chan());
    line(":alice!~alice@127.0.0.1 JOIN :#test");
    Window *w = chan();
    ASSERT_NE(nullptr, w);
    // The count lives in the window, and the part closed the first one, so two outstanding
    // requests are set by hand. Each 324 and 329 pair then uses up one of them.
    w->modeReplies = 2;  // two requests outstanding on the one window
    fake().prints.clear();
    for (int i = 0; i < 2; i++) {
        numeric(":srv 324 alice #test +");
        numeric(":srv 329 alice #test 1797233951");
    }
    EXPECT_TRUE(fake().prints.empty());
    // Two pairs have been swallowed and no request is left, so this third creation reply is
    // printed, in the status window.
    numeric(":srv 329 alice #test 1797233951");
    EXPECT_EQ(1, count_prints(status + "3557 #test created"));
}

TEST_F(ChannelTest, OwnJoinChannelWordIsCutAtTheBell)
{
    // The escape ends before the letter o, which is no hex digit, so the word is #test, a bell and
    // an o. The window must be found under the part before the bell.
    line(":alice!~alice@127.0.0.1 JOIN :#test\x07o");
    EXPECT_NE(nullptr, chan("#test"));
}

TEST_F(ChannelTest, RefusedOrUnusableOwnJoinsArePartedAtOnce)
{
    std::string long_name = "#" + std::string(260, 'x');
    // Three ways for a join to fail: a name of 261 characters, a window that can't be created, and
    // a word without a channel type. The second field is written to the fake in every round, so
    // the failure doesn't reach the third case.
    struct Case {
        std::string channel;
        int create_fails;
    } cases[] = {{long_name, 0}, {"#test", 1}, {"notachannel", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channel);
        fake().sent.clear();
        fake().create_fails = c.create_fails;
        line((":alice!~alice@127.0.0.1 JOIN :" + c.channel).c_str());
        // The server has already joined the user, so the engine must leave again. The PART carries
        // the channel word uncut, even the overlong one, and no window record may stay behind.
        EXPECT_EQ("PART " + c.channel + "\n", fake().sent);
        EXPECT_EQ(nullptr, win_list);
    }
}

// ---- Others ---------------------------------------------------------------------------------

TEST_F(ChannelTest, OthersJoinIsShownWithAddressAndAHaltedJoinStillAddsTheNick)
{
    Window *w = joined("@alice");
    line(":bob!~bob@127.0.0.1 JOIN :#test");
    EXPECT_EQ(1, value("bob"));
    EXPECT_EQ(1, count_prints(in(w) + "3505 bob (~bob@127.0.0.1) joined"));
    // The join also feeds the address list, which gives back the full nick!user@host form.
    char known[BUF_LINE];
    EXPECT_NE(nullptr, ial_get_address("bob", known, conn));
    EXPECT_STREQ("bob!~bob@127.0.0.1", known);
    fake().prints.clear();
    fake().events.clear();
    // Halting the event takes away the message and nothing else: carol gets her place in the list,
    // the post-phase still fires and the caption counts alice, bob and carol.
    fake().halt.insert("JOIN");
    line(":carol!~c@h JOIN :#test");
    EXPECT_EQ(1, value("carol"));
    EXPECT_EQ(0, count_prints("carol"));
    EXPECT_EQ((std::vector<std::string>{"JOIN 1", "JOIN 0"}), fake().events);
    EXPECT_EQ("#test (TestNet, alice) [3]", fake().captions["#test"]);
}

// Inside a burst of server lines the channel's caption is set once, when the burst is over,
// with the count the burst left; outside a burst each line sets it at once.
TEST_F(ChannelTest, ABurstOfJoinsAndQuitsSetsTheCaptionOnceAtItsEnd)
{
    joined();
    // Static because the seam takes a lambda without captures, and cleared by hand since it would
    // outlive a repeated run.
    static std::vector<std::string> set;
    set.clear();
    IrcSeam seam = *fake_seam();
    seam.set_caption = [](Window *w, const char *caption) {
        // The mark is added if a caption is set while painting is still held, so the plain text
        // expected below also proves that the hold was over by then.
        if (std::string(w->name) == "#test")
            set.push_back(std::string(caption) + (print_hold_paints ? " (held)" : ""));
    };
    irc_set_seam(&seam);
    // The lines go in as one block through the reading path, not through line(), since the burst
    // is what puts the caption off. The count is 3 + 20 joins - 5 quits = 18.
    std::string burst;
    for (int i = 0; i < 20; i++)
        burst += ":n" + std::to_string(i) + "!~u@h JOIN :#test\r\n";
    for (int i = 0; i < 5; i++)
        burst += ":n" + std::to_string(i) + "!~u@h QUIT :split\r\n";
    fake().incoming.push_back(burst);
    read_now();
    EXPECT_EQ(std::vector<std::string>{"#test (TestNet, alice) [18]"}, set);
    EXPECT_EQ(18, chan()->nickCount);

    set.clear();
    // The burst took away n0 to n4, so n5 and n6 are still listed. Sent one by one, they give two
    // captions, 17 and then 16.
    line(":n5!~u@h QUIT :split");
    line(":n6!~u@h QUIT :split");
    EXPECT_EQ((std::vector<std::string>{"#test (TestNet, alice) [17]", "#test (TestNet, alice) [16]"}), set);
    // The seam in use is a local of this test, so the shared one must be back before it goes out
    // of scope.
    irc_set_seam(fake_seam());
}

TEST_F(ChannelTest, PartOfAnotherEndsWithTheReasonAndLeavesTheList)
{
    Window *w = joined();
    line(":bob!~bob@127.0.0.1 PART #test :bye now");
    // The \x0f after the reason resets text formatting, so colours or bold in the reason can't run
    // on into the closing bracket.
    EXPECT_EQ(1, count_prints(in(w) + "3523 bob (~bob@127.0.0.1) left (bye now\x0f)"));
    EXPECT_EQ(0, value("bob"));
    EXPECT_EQ((std::vector<std::string>{"PART 1", "PART 0"}), fake().events);
}

// ---- Kicks ----------------------------------------------------------------------------------

TEST_F(ChannelTest, OwnKickClosesTheWindowAndReportsInTheStatusWindow)
{
    joined();
    line(":bob!~bob@h KICK #test alice :go away");
    EXPECT_EQ(nullptr, chan());
    // The channel window is gone by now, so the report has to name the channel and go to the
    // status window.
    EXPECT_EQ(1, count_prints(status + "3512 kicked from #test by bob (go away\x0f)"));
    EXPECT_EQ((std::vector<std::string>{"#test"}), fake().closed);
}

TEST_F(ChannelTest, OwnKickWithRejoinRunsJoinBeforeAnyEventAndKeepsTheWindow)
{
    Window *w = joined();
    // The stored key must come back as the second word of the join, or a channel with a key could
    // not be entered again.
    buf_copy(w->key, "sekrit");
    option_set(OPT_KICK_SWITCH, 1);
    // Both hooks write to one list, which is what makes the order of the command and the events
    // visible. This event hook doesn't pass on to the fake, so fake().events stays out of it.
    static std::vector<std::string> *order;
    order = new std::vector<std::string>;
    static IrcSeam seam = *fake_seam();
    seam.run_command = [](HWND, const char *c, const char *args, ServerConnection *) {
        order->push_back(std::string("cmd ") + c + " <" + (args ? args : "") + ">");
        return 1;
    };
    seam.event_fire = [](ServerConnection *, Window *, ServerLine *, const char *name, int, int phase, int *,
                         EventExtra *) {
        order->push_back(std::string(name) + " " + std::to_string(phase));
        return 1;
    };
    irc_set_seam(&seam);
    line(":bob!~bob@h KICK #test alice :out");
    EXPECT_EQ((std::vector<std::string>{"cmd /join $1- <#test sekrit>", "KICK 1", "KICK 0"}), *order);
    delete order;
    // The same window record is kept for the coming join: its state is 1 while it waits, and the
    // nick list is already empty.
    ASSERT_EQ(w, chan());
    EXPECT_EQ(1, w->channelState);
    EXPECT_EQ(nullptr, w->nickList);
}

TEST_F(ChannelTest, OwnKickWithKeepWindowOptionLeavesTheWindowEmpty)
{
    Window *w = joined();
    option_set(OPT_KEEP_CHANNEL_WINDOWS, 1);
    line(":bob!~bob@h KICK #test alice :out");
    ASSERT_EQ(w, chan());
    // With the window kept, the kick is reported in the channel itself, not in the status window.
    // The pending mark tells that the user is no longer on the channel.
    EXPECT_EQ(1, count_prints(in(w) + "3512 kicked from #test by bob"));
    EXPECT_EQ(nullptr, w->nickList);
    EXPECT_EQ(1, w->partPending);
    // A later own part does not close it either.
    line(":alice!~alice@h PART #test");
    EXPECT_EQ(w, chan());
}

// The own JOIN of a kept window: a window that waited for it comes forward unless the join
// asked for a show mode; its edit box takes the focus when the user is looking at it; every
// nick-list item loses its colour.
TEST_F(ChannelTest, RejoinBringsAWaitingWindowForwardAndFocusesItsEditBox)
{
    // The window comes forward if it was marked after a kick or is in state 3, and no show mode
    // was asked for. The focus also needs an active program and this window in front. So the hop
    // (state 1) gets the focus without being activated, and the join with a show mode gets
    // neither.
    struct Case {
        const char *name;
        int state, not_joined, show, program_active, looking;
        int activated, focused;
    } cases[] = {
        {"already there", 0, 0, 0, 1, 1, 0, 0},
        {"after a kick, looking", 0, 1, 0, 1, 1, 1, 1},
        {"automatic join, program inactive", 3, 0, 0, 0, 1, 1, 0},
        {"hop, looking", 1, 0, 0, 1, 1, 0, 1},
        {"join -n after a kick", 0, 1, 1, 1, 1, 0, 0},
        {"after a kick, another window active", 0, 1, 0, 1, 0, 1, 0},
    };
    Window *w = joined();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w->channelState = c.state;
        w->partPending = c.not_joined;
        // Serves the next join only: the last case gives no show mode and must be activated again,
        // although the case before it asked for one.
        if (c.show)
            irc_join_show_add("#test", c.show, conn);
        fake().program_active = c.program_active;
        win_active = c.looking ? w->hwnd : conn->status_window;
        fake().activated.clear();
        fake().focused.clear();
        // A colour is put on the rows first, so that losing it can be seen.
        for (auto &item : box.others[w->listHwnd])
            item.data = 4;
        line(":alice!~alice@127.0.0.1 JOIN :#test");
        ASSERT_EQ(w, chan());
        EXPECT_EQ(c.activated ? std::vector<std::string>{"#test 0"} : std::vector<std::string>{}, fake().activated);
        EXPECT_EQ(c.focused ? std::vector<std::string>{"#test"} : std::vector<std::string>{}, fake().focused);
        EXPECT_EQ(0, w->channelState);
        EXPECT_EQ(0, w->partPending);
        // Without a row the loop below would check nothing and still pass.
        ASSERT_FALSE(box.others[w->listHwnd].empty());
        for (auto &item : box.others[w->listHwnd])
            EXPECT_EQ(NICK_NO_COLOUR, item.data) << item.text;
    }
    // The active window is a global, so it is put back before the window it may name is freed.
    win_active = nullptr;
}

// Membership lines tell the notify list who was seen on IRC and who left it.
TEST_F(ChannelTest, MembershipLinesMarkNicksOnlineAndOfflineForNotify)
{
    option_set(OPT_NOTIFY_ON, 1);
    for (const char *nick : {"dan", "bob", "robert", "eve"})
        notify_add_entry(nick, "", "", "", 0, "", conn);
    conn->notify_first_cycle = 0;
    // The rows run in order on one channel and build on each other: bob's entry is filled by his
    // kick, cleared by his nick change, and robert's is filled by that same line. The row without
    // a line only looks at this second entry.
    struct Case {
        const char *line;
        const char *nick;
        int online;
        const char *seen;  // the seen nick and address, "" when cleared
    } cases[] = {
        {":dan!~d@h JOIN :#test", "dan", 1, "dan ~d@h"},
        {":dan!~d@h PART #test :bye", "dan", 1, "dan "},  // the address list forgot him
        {":bob!~bob@h KICK #test carol :out", "bob", 1, "bob ~bob@h"},
        {":bob!~bob@h NICK robert", "bob", 0, " "},
        {nullptr, "robert", 1, "robert ~bob@h"},
        {":robert!~bob@h NICK Robert", "robert", 1, "Robert ~bob@h"},
        {":Robert!~bob@h QUIT :gone", "robert", 0, " "},
        {":eve!~e@h PART #nowhere", "eve", 0, " "},
    };
    joined();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line ? c.line : c.nick);
        if (c.line)
            line(c.line);
        // A change of case alone, robert to Robert, must find the same entry, keep it online and
        // take the new spelling. A part from a channel without a window, as eve's, marks nobody.
        NotifyEntry *e = notify_find_entry(c.nick, 0, conn);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(c.online, e->online);
        // Nick and address are joined by a space, so a cleared entry reads as one single space.
        EXPECT_EQ(std::string(c.seen), std::string(e->last_nick) + " " + e->address);
    }
}

TEST_F(ChannelTest, OthersKickIsShownAndRemovesTheNick)
{
    Window *w = joined();
    // Here the own nick is the kicker. What decides between this case and the own kick is the nick
    // that is kicked, so the window stays open.
    line(":alice!~alice@h KICK #test bob :flood");
    EXPECT_EQ(1, count_prints(in(w) + "3514 bob kicked by alice (flood\x0f)"));
    EXPECT_EQ(0, value("bob"));
}

// ---- Quit and nick --------------------------------------------------------------------------

TEST_F(ChannelTest, QuitShowsInEachChannelAndForANickOnNoChannelInTheStatusWindow)
{
    Window *w = joined();
    line(":bob!~bob@h QUIT :gone");
    EXPECT_EQ(1, count_prints(in(w) + "3533 bob (~bob@h) quit (gone\x0f)"));
    // Only the window prefix is given, so any line in the status window would count. A quit shown
    // in a channel must not be repeated there.
    EXPECT_EQ(0, count_prints(status));
    EXPECT_EQ(0, value("bob"));
    fake().prints.clear();
    line(":zed!~z@h QUIT :bye");
    EXPECT_EQ(1, count_prints(status + "3533 zed (~z@h) quit (bye\x0f)"));
}

TEST_F(ChannelTest, NickChangeKeepsStatusAndRenamesTheQuery)
{
    joined("@alice +bob");
    // The query is opened through the seam and q is kept, so the checks below also show that the
    // window is renamed in place and not replaced.
    Window *q = fake_seam()->create_window("bob", WIN_KIND_QUERY, 1, conn);
    line(":bob!~bob@h NICK :bobby");
    EXPECT_EQ(0, value("bob"));
    EXPECT_EQ(value("bobby"), 3);
    EXPECT_STREQ("bobby", q->name);
    // The new nick differs in case only. Taking out the old name after adding the new one would
    // lose bob here, so both his voice (2 + 1 = 3) and the query must survive.
    line(":bobby!~bob@h NICK :BOBBY");
    EXPECT_EQ(3, value("BOBBY"));
    EXPECT_STREQ("BOBBY", q->name);
}

TEST_F(ChannelTest, OwnNickChangeToTheAlternativeMovesToItsSlotAndIsSaved)
{
    joined();
    buf_copy(conn->alt_nick, "alice_");
    line(":alice!~alice@h NICK :alice_");
    // Index 1 is the slot of the alternative nick. The engine must move there, so that conn_nick
    // gives the new nick, and the saved copy must follow.
    EXPECT_EQ(1, conn->nick_index);
    EXPECT_STREQ("alice_", conn_nick(conn));
    EXPECT_STREQ("alice_", conn->saved_alt_nick);
    EXPECT_EQ(1, count_prints(status + "3520 own nick alice_"));
    // The operator bit goes along with the own nick: 8 + 1 as before.
    EXPECT_EQ(9, value("alice_"));
}

// ---- MODE -----------------------------------------------------------------------------------

TEST_F(ChannelTest, ModeChangesReachTheNickListTheKeyAndTheCaption)
{
    Window *w = joined("@alice bob");
    watch_changes();
    line(":alice!~alice@h MODE #test +o bob");
    EXPECT_EQ(9, value("bob"));
    EXPECT_EQ("(bob,+o)", changes_seen);
    // Parameters are handed out in the order of the letters: v takes bob, k takes key, o takes the
    // last bob. His value goes from 9 to 11 with the voice, then to 3 without the operator bit.
    line(":alice!~alice@h MODE #test +vk-o bob key bob");
    // The key change is not in this list; it shows in the window's key and mode text.
    EXPECT_EQ("(bob,+v)(bob,-o)", changes_seen);
    EXPECT_EQ(3, value("bob"));
    EXPECT_STREQ("key", w->key);
    EXPECT_STREQ("[+k key]", w->modes);
    buf_copy(w->topic, "new topic");
    // The topic was written straight into the record, so the caption has to be built again by
    // hand.
    irc_update_window_title(w, nullptr);
    EXPECT_EQ("#test (TestNet, alice) [2] [+k key]: new topic", fake().captions["#test"]);
}

TEST_F(ChannelTest, ModeTable)
{
    // A key given as * keeps the letter k but empties the key, and a +l without its number changes
    // nothing. Letters without a parameter go in front, those with one at the end: t, n, l 10, k
    // key gives [+ntlk 10 key]. Taking away the last letter leaves [+].
    struct Case {
        const char *before_modes, *before_key;
        int before_limit;
        const char *line;
        const char *modes, *key;
        int limit;
        const char *changes;
    } cases[] = {
        {"", "", 0, "+o-v alice bob", "", "", 0, "(alice,+o)(bob,-v)"},
        {"[+k key]", "key", 0, "+k *", "[+k]", "", 0, ""},
        {"[+k key]", "key", 0, "-k x", "[+]", "", 0, ""},
        {"[+l 5]", "", 5, "-l", "[+]", "", 0, ""},
        {"", "", 0, "+l", "[+]", "", 0, ""},
        {"", "", 0, "+tnlk 10 key", "[+ntlk 10 key]", "key", 10, ""},
        {"[+k key]", "key", 0, "+t", "[+tk key]", "key", 0, ""},
        {"[+nt]", "", 0, "-t+b *!*@x", "[+n]", "", 0, "(*!*@x,+b)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The part at the end of the round closes the window, so each case gets a fresh one, and
        // the state before the line is then written into it.
        Window *w = joined("@alice bob");
        watch_changes();
        buf_copy(w->modes, c.before_modes);
        buf_copy(w->key, c.before_key);
        w->channelLimit = c.before_limit;
        changes_seen.clear();
        line((std::string(":alice!~alice@h MODE #test ") + c.line).c_str());
        // An empty expected text means that the mode text must stay as it was, as for +o-v, which
        // touches nicks only.
        EXPECT_STREQ(c.modes[0] ? c.modes : c.before_modes, w->modes);
        EXPECT_STREQ(c.key, w->key);
        EXPECT_EQ(c.limit, w->channelLimit);
        EXPECT_EQ(c.changes, changes_seen);
        // The watcher comes off before the part, so the next round's join runs on the plain fake
        // again.
        irc_set_seam(fake_seam());
        line(":alice!~alice@h PART #test");
    }
}

TEST_F(ChannelTest, ServerModeFiresServermodeAndOwnOpAsksModesOnce)
{
    Window *w = joined("alice");
    // The mode text has a k without its key. When the own nick gets operator status, the modes are
    // asked for again, and the doubled +oo must not double the request.
    buf_copy(w->modes, "[+k]");
    line(":irc.test MODE #test +oo alice alice");
    EXPECT_EQ("MODE #test\n", fake().sent);
    // The source is a server name without a user part, which makes this SERVERMODE and not MODE.
    EXPECT_EQ((std::vector<std::string>{"SERVERMODE 1", "SERVERMODE 0"}), fake().events);
    EXPECT_EQ(9, value("alice"));
}

TEST_F(ChannelTest, ProtectedNickDeoppedByAnotherIsReopposedAgainstTheSetter)
{
    joined("@alice @bob @carol");
    // The option alone is not enough: with no entry in the list, bob's loss of status gets no
    // answer.
    option_set(OPT_PROTECT_ON, 1);
    // Nobody is protected: nothing is sent.
    line(":carol!~c@h MODE #test -o bob");
    EXPECT_EQ("", fake().sent);
    // A protect entry for bob (without a network part) answers the setter's de-op.
    TextLine *saved = protect_list;
    protect_list = list_append(nullptr, "bob", 0);
    // The line above took bob's status, so he gets it back first; otherwise the next -o would take
    // nothing from him. What this line may have sent is cleared before the real check.
    line(":carol!~c@h MODE #test +o bob");
    fake().sent.clear();
    line(":carol!~c@h MODE #test -o bob");
    // The answer takes operator status from carol, who set the mode. The whole text is compared,
    // so nothing else may be sent with it.
    EXPECT_EQ("MODE #test -o carol\n", fake().sent);
    // The list is a global shared with other tests, so the test's own entry is freed and the saved
    // list put back.
    list_free(&protect_list);
    protect_list = saved;
}

TEST_F(ChannelTest, UserModesKeepOnlyWhatIsSet)
{
    buf_copy(conn->user_modes_text, "[+]");
    // The target is the own nick and not a channel, so the letters go to the connection's mode
    // text. Two lines with two phases each make the four events.
    line(":alice MODE alice :+iw");
    line(":alice MODE alice :-i");
    EXPECT_STREQ("[+w]", conn->user_modes_text);
    EXPECT_EQ(4, (int)fake().events.size());
    EXPECT_EQ("USERMODE 1", fake().events[0]);
}

TEST_F(ChannelTest, ModeWithTooFewParametersKeepsWhatWasApplied)
{
    joined("@alice bob");
    // The o takes bob and the v finds no parameter left. Bob ends at 9, not 11, and the line is
    // still shown as it came.
    line(":alice!~alice@h MODE #test +ov bob");
    EXPECT_EQ(9, value("bob"));
    EXPECT_EQ(1, count_prints("3517 alice sets mode: +ov bob"));
}

// ---- NAMES and state ------------------------------------------------------------------------

TEST_F(ChannelTest, NamesSymbolsInPrefixOrder)
{
    // Symbols are read from the highest down. In @+bob both count, 8 + 2 + 1 = 11. In +@bob the @
    // comes too late to be a symbol and stays in the nick. An address after the nick is cut off.
    struct Case {
        const char *name, *nick;
        int value;
    } cases[] = {{"@+bob", "bob", 8 | 2 | 1}, {"+@bob", "@bob", 2 | 1}, {"bob!~b@h", "bob", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        joined((std::string("@alice ") + c.name).c_str());
        EXPECT_EQ(c.value, value(c.nick));
        line(":alice!~alice@h PART #test");
    }
    // A symbol with no nick behind it must not add an empty entry, so alice stays alone.
    joined("@alice @");
    EXPECT_EQ(1, list_count(chan()->nickList));
}

// Another user's JOIN or PART whose pre-phase closes the channel window shows nothing there,
// but its post-phase still fires.
TEST_F(ChannelTest, AnotherUsersJoinOrPartFiresItsPostPhaseAfterThePreClosedTheWindow)
{
    for (const char *text : {":bob!~b@h JOIN :#test", ":bob!~b@h PART #test"}) {
        SCOPED_TRACE(text);
        joined("@alice bob");
        // The pre-phase finds the window and closes it; by the post-phase there is none to find,
        // so the handler does nothing more.
        fake().on_event = [](ServerConnection *c, const char *) {
            if (Window *w = win_find_by_name("#test", c))
                irc_seam()->close_window(w->hwnd);
        };
        line(text);
        fake().on_event = nullptr;
        const std::string name = strstr(text, "JOIN") ? "JOIN" : "PART";
        std::vector<std::string> fired;
        // A record can have more text after a tab; the name and the phase before it are enough
        // here.
        for (const std::string &e : fake().events)
            fired.push_back(e.substr(0, e.find('\t')));
        EXPECT_EQ((std::vector<std::string>{name + " 1", name + " 0"}), fired);
        EXPECT_EQ(nullptr, chan());
    }
}

TEST_F(ChannelTest, NamesBurstReachesTheListBoxWhenAnotherLineArrives)
{
    line(":alice!~alice@127.0.0.1 JOIN :#test");
    // These replies go through the dispatcher, not numeric(). The nick count is right as soon as
    // this one is read, before the end of NAMES.
    line(":srv 353 alice = #test :zed @alice +bob");
    Window *w = chan();
    EXPECT_EQ(3, w->nickCount);
    auto rows = [w] {
        std::string out;
        for (auto &i : FakeListBox::of(w->listHwnd))
            out += (out.empty() ? "" : " ") + i.text;
        return out;
    };
    auto names = [w] {
        std::string out;
        for (TextLine *t = w->nickList; t; t = t->next)
            out += (out.empty() ? "" : " ") + std::string(t->text);
        return out;
    };
    // A join between the replies: the members so far are put in order first.
    line(":amy!a@h JOIN :#test");
    // Rows are sorted by status first and then by name, so amy, who came last, stands before zed.
    // The rows show the symbols, while the nick list checked below holds bare nicks in the same
    // order.
    EXPECT_EQ("@alice +bob amy zed", rows());
    line(":srv 353 alice = #test :@carol dan");
    line(":srv 366 alice #test :End of /NAMES list.");
    EXPECT_EQ("@alice @carol +bob amy dan zed", rows());
    EXPECT_EQ("alice carol bob amy dan zed", names());
    // Three nicks, amy and two more make six; the quit and the part then take one each.
    EXPECT_EQ("#test (TestNet, alice) [6]", fake().captions["#test"]);
    line(":dan!d@h QUIT :gone");
    EXPECT_EQ("#test (TestNet, alice) [5]", fake().captions["#test"]);
    line(":carol!c@h PART #test");
    EXPECT_EQ("#test (TestNet, alice) [4]", fake().captions["#test"]);
}

TEST_F(ChannelTest, OwnJoinNamesShownOnlyWithTheOption)
{
    line(":alice!~alice@127.0.0.1 JOIN :#test");
    fake().prints.clear();
    numeric(":srv 353 alice = #test :@alice");
    numeric(":srv 366 alice #test :End of /NAMES list.");
    EXPECT_TRUE(fake().prints.empty());
    line(":alice!~alice@h PART #test");
    option_set(OPT_SHOW_NAMES_ON_JOIN, 1);
    line(":alice!~alice@127.0.0.1 JOIN :#test");
    fake().prints.clear();
    numeric(":srv 353 alice = #test :@alice");
    EXPECT_EQ(1, count_prints("@alice"));
    // Its continuation pieces start under the names, past the channel word; so does a reply
    // for a channel the user is not on.
    for (const char *channel : {"#test", "#elsewhere"}) {
        // The options are cleared in each round, so the single row belongs to this reply. Its
        // second number is the indent: 5 + 1 = 6 for #test, 10 + 1 = 11 for #elsewhere.
        fake().print_options.clear();
        numeric((std::string(":srv 353 alice = ") + channel + " :@alice bob").c_str());
        ASSERT_EQ(1u, fake().print_options.size()) << channel;
        const std::string &row = fake().print_options[0];  // "stamp indent ..."
        EXPECT_EQ((int)strlen(channel) + 1, atoi(row.c_str() + row.find(' ') + 1)) << channel;
    }
}

TEST_F(ChannelTest, ModeReplyStoresLimitAndEmptiesAStarKey)
{
    Window *w = joined();
    // A * stands for a key the server does not tell. It must not be stored as the key, and it
    // drops out of the mode text, while the limit keeps its number.
    numeric(":srv 324 alice #test +lk 10 *");
    EXPECT_EQ(10, w->channelLimit);
    EXPECT_STREQ("", w->key);
    EXPECT_STREQ("[+lk 10]", w->modes);
}

// The mode reply and MODE lines read parameters alike: every mode the server announces with
// a parameter takes one, not only k and l.
TEST_F(ChannelTest, ModeReplyAndModeLinesShareTheirParameterRules)
{
    // The parameters shift if one letter is misread. In +jl 5:10 50 the j takes 5:10 and leaves 50
    // for the limit; skipping j would give the limit 5. The nick modes o and v take one each too,
    // without being in the announced list.
    struct Case {
        const char *modes;  // after the channel name
        int limit;
        const char *key;
    } cases[] = {
        {"+jl 5:10 50", 50, ""},
        {"+fk [5t]:10 secret", 0, "secret"},
        {"+kfl secret [5t]:10 7", 7, "secret"},
        {"+lnt 12", 12, ""},
        {"+bk *!*@h key2", 0, "key2"},
        {"+ov bob carol", 0, ""},
    };
    for (const char *source : {"324", "MODE"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(source) + " " + c.modes);
            Window *w = joined();
            // Four groups parted by commas: list modes, modes that take a parameter both ways,
            // modes that take one only when set, and modes without one.
            buf_copy(conn->chanmodes_text, "beI,kf,lj,imnpst");
            // No part ends the round, so the same window serves all cases, and limit and key must
            // not carry over.
            w->channelLimit = 0;
            w->key[0] = 0;
            if (std::string(source) == "324")
                numeric((std::string(":srv 324 alice #test ") + c.modes).c_str());
            else
                line((std::string(":bob!b@h MODE #test ") + c.modes).c_str());
            EXPECT_EQ(c.limit, w->channelLimit);
            EXPECT_STREQ(c.key, w->key);
        }
    }
}

TEST_F(ChannelTest, ClosedLinkClearsTheChannelListsButKeepsTheKey)
{
    Window *w = joined();
    // One line fills both lists and the key: b and e take the masks, k the last word.
    line(":bob!b@h MODE #test +bek *!*@spam *!*@friend key");
    ASSERT_NE(nullptr, w->banList);
    ASSERT_NE(nullptr, w->exceptList);
    // Set by hand to something other than zero, so that the reset can be seen.
    w->banListState = 1;
    conn_close("", conn);
    ASSERT_EQ(w, chan());
    EXPECT_EQ(nullptr, w->banList);
    EXPECT_EQ(nullptr, w->exceptList);
    EXPECT_EQ(0, w->banListState);
    EXPECT_STREQ("key", w->key);
    // The window outlives the link in state 2, with its key still there for a later join. The
    // lists go because they may be out of date by then.
    EXPECT_EQ(2, w->channelState);
}

TEST_F(ChannelTest, TopicAndSetterAreShownAndUrlNever)
{
    Window *w = joined();
    numeric(":srv 332 alice #test :the topic");
    numeric(":srv 333 alice #test bob 1797233951");
    // The URL reply is accepted like the topic replies, but no window may print it.
    numeric(":srv 328 alice #test :http://x.example");
    EXPECT_STREQ("the topic", w->topic);
    EXPECT_EQ(1, count_prints(in(w) + "3552 topic the topic"));
    EXPECT_EQ(1, count_prints(in(w) + "3554 set by bob"));
    EXPECT_EQ(0, count_prints("x.example"));
}

// A channel logging into a file of its own; the log's text read back.
struct ChannelLogTest : ChannelTest {
    IniTemp folder{"chanlog"};
    int stamp = 0;
    void SetUp() override
    {
        ChannelTest::SetUp();
        // Time stamps in the log would make its text differ from run to run, so they are off for
        // these tests, and the earlier setting comes back in the tear-down.
        stamp = option_get(OPT_LOG_STAMP_ON);
        option_set(OPT_LOG_STAMP_ON, 0);
    }
    void TearDown() override
    {
        option_set(OPT_LOG_STAMP_ON, stamp);
        option_set(OPT_URL_CATCHER_ON, 0);
        ChannelTest::TearDown();
    }
    Window *logging(Window *w)
    {
        w->logOn = 1;
        // The type character is skipped, so #test logs to test.log.
        buf_copy(w->logPath, folder.path(std::string(w->name + 1) + ".log").c_str());
        return w;
    }
    std::string log_text(Window *w)
    {
        // The file is closed before it is read, so that what was written is there, and the handle
        // is marked closed so that it is not closed twice. A test may read the log more than once.
        if (w->logFile != LOG_CLOSED)
            logf_close(w->logFile);
        w->logFile = LOG_CLOSED;
        return folder.read(std::string(w->name + 1) + ".log");
    }
};

TEST_F(ChannelLogTest, ChannelUrlIsCaughtAndLoggedButNeverShown)
{
    // Hands out the caught addresses and empties the list, so each call sees only what came since
    // the last one.
    auto caught = [] {
        std::vector<std::string> out;
        for (TextLine *e = url_list; e; e = e->next)
            out.push_back(e->text);
        list_free(&url_list);
        return out;
    };
    // The catcher option alone decides whether the address is caught; tracking in the window makes
    // no difference, and it is caught once in both cases. Logging depends on neither, hence three
    // log lines for three rounds.
    struct Case {
        int catcher, tracking;
        const char *caught;
    } cases[] = {{0, 0, nullptr}, {1, 0, "?:http://x.exampleURL:http://x.example"},
                 {1, 1, "?:http://x.exampleURL:http://x.example"}};
    Window *w = logging(joined());
    list_free(&url_list);
    for (const Case &c : cases) {
        option_set(OPT_URL_CATCHER_ON, c.catcher);
        w->urlTracking = c.tracking;
        numeric(":srv 328 alice #test :http://x.example");
        std::vector<std::string> want;
        if (c.caught)
            want.push_back(c.caught);
        EXPECT_EQ(want, caught()) << c.catcher << c.tracking;
    }
    EXPECT_EQ(0, count_prints("x.example"));
    EXPECT_EQ("3556 url of #test: http://x.example\r\n3556 url of #test: http://x.example\r\n"
              "3556 url of #test: http://x.example\r\n",
              log_text(w));

    // A channel not logging, or a reply without the URL word, writes and catches nothing.
    w->logOn = 0;
    w->urlTracking = 0;
    numeric(":srv 328 alice #test :http://y.example");
    numeric(":srv 328 alice #test");
    EXPECT_EQ(std::vector<std::string>{"?:http://y.exampleURL:http://y.example"}, caught());
    EXPECT_EQ(std::string::npos, log_text(w).find("y.example"));
}

TEST_F(ChannelLogTest, UrlFromAServerSendingItInWhoisIsAWhoisLine)
{
    Window *w = logging(joined());
    // With this bit set, word 3 of a 328 is read as a nick and not as a channel. The line goes to
    // the status window, and is neither caught, though the catcher is on, nor logged.
    conn->server_type_bits |= 0x100;
    option_set(OPT_URL_CATCHER_ON, 1);
    trace_notes_clear();
    list_free(&url_list);
    numeric(":srv 328 alice bob :http://bob.example");
    EXPECT_EQ(1, count_prints(status + "bob http://bob.example"));
    EXPECT_EQ(nullptr, url_list);
    EXPECT_EQ("", log_text(w));
    // While the address book waits for bob's WHOIS the line is its, not the window's.
    abook_set_pending("bob", 165, nullptr);
    fake().prints.clear();
    numeric(":srv 328 alice bob :http://bob.example");
    abook_set_pending(nullptr, 0, nullptr);
    EXPECT_EQ(0, count_prints("bob.example"));
}

TEST_F(ChannelLogTest, CreationTimeGoesToTheChannelLogToo)
{
    Window *w = logging(joined());
    // joined() has used up the hidden reply, so this one is shown and logged.
    numeric(":srv 329 alice #test 1797233951");
    EXPECT_EQ(1, count_prints(status + "3557 #test created"));
    std::string text = log_text(w);
    EXPECT_EQ(0u, text.find("3557 #test created")) << text;
    // Hidden after the own join's request, and a bad time: nothing in the log either.
    line(":alice!~alice@127.0.0.1 JOIN :#test2");
    numeric(":srv 324 alice #test2 +");
    Window *w2 = logging(chan("#test2"));
    numeric(":srv 329 alice #test2 1797233951");
    numeric(":srv 329 alice #test 0");
    // The first log is read again and compared whole, so the reply with time 0 may not have added
    // anything to it.
    EXPECT_EQ(text, log_text(w));
    EXPECT_EQ(std::string::npos, log_text(w2).find("#test2"));
}

// ---- Ban lists ------------------------------------------------------------------------------

TEST_F(ChannelTest, BanModesKeepOneNewestEntryPerMaskAndUnbanRemovesIt)
{
    Window *w = joined();
    // Taken before the ban is set, as the lower bound for the time stored in the entry.
    long long before = (long long)time(nullptr);
    line(":alice!~alice@127.0.0.1 MODE #test +b *!*@bad.example");
    // The mask differs in case only, so it counts as the same one. The newer entry replaces the
    // older, and its setter field names bob.
    line(":bob!~bob@h MODE #test +b *!*@BAD.example");
    ASSERT_EQ(1, list_count(w->banList));
    char out[BUF_LINE], scratch[BUF_LINE];
    banlist_entry_field(w->banList, out, scratch, 1);
    EXPECT_STREQ("bob!~bob@h", out);
    banlist_entry_field(w->banList, out, scratch, 3);
    EXPECT_GE(atoll(out), before);
    // Taking the ban away by hand must also drop its timer, or a later unban would be sent for a
    // ban that is gone.
    ban_timer_add("#test", "*!*@bad.example", 30, conn);
    line(":alice!~alice@127.0.0.1 MODE #test -b *!*@bad.example");
    EXPECT_EQ(nullptr, w->banList);
    EXPECT_EQ(0, ban_timer_get("#test", "*!*@bad.example", conn));
}

TEST_F(ChannelTest, BanEntryFormat)
{
    Window *w = joined();
    line(":alice!~alice@127.0.0.1 MODE #test +b *!*@bad.example");
    std::string text = w->banList->text;
    // An entry is the mask, a tab, the setter's nick with the address in brackets, a space and the
    // time. The time comes from the clock, so it is checked against a lower bound only.
    std::string head = "*!*@bad.example\talice (~alice@127.0.0.1) ";
    ASSERT_EQ(0u, text.find(head));
    EXPECT_GT(atoll(text.substr(head.size()).c_str()), 1700000000LL);
}

TEST_F(ChannelTest, TimedUnbanIsSentAfterItsTicksOnlyByVoiceOrAbove)
{
    struct Case {
        const char *names;
        const char *sent;
    } cases[] = {{"@alice", "MODE #test -b *!*@bad.example\n"}, {"%alice", "MODE #test -b *!*@bad.example\n"},
                 {"+alice", "MODE #test -b *!*@bad.example\n"}, {"alice", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.names);
        joined(c.names);
        ban_timer_add("#test", "*!*@bad.example", 30, conn);
        // The timer is set to 30: after 29 ticks nothing may have been sent, and the next tick
        // sends the unban.
        for (int i = 0; i < 29; i++)
            ban_timer_tick(conn);
        EXPECT_EQ("", fake().sent);
        ban_timer_tick(conn);
        EXPECT_EQ(c.sent, fake().sent);
        // The entry goes even when a plain nick may not send the mode, so it is not tried again at
        // every tick.
        EXPECT_EQ(nullptr, conn->timed_unbans);
        line(":alice!~alice@h PART #test");
    }
}

TEST_F(ChannelTest, BanListRepliesFillTheListOnce)
{
    Window *w = joined();
    numeric(":srv 367 alice #test *!*@a bob!~b@h 1797233951");
    numeric(":srv 367 alice #test *!*@a bob!~b@h 1797233951");
    numeric(":srv 367 alice #test *!*@b carol 1797233952");
    numeric(":srv 368 alice #test :End of Channel Ban List");
    ASSERT_EQ(2, list_count(w->banList));
    // The setter comes as bob!~b@h and is stored in the same form as one taken from a MODE line,
    // nick first and address in brackets.
    EXPECT_STREQ("*!*@a\tbob (~b@h) 1797233951", w->banList->text);
    // The state goes to 2 with the end reply; while entries are still coming in it is 1.
    EXPECT_EQ(2, w->banListState);
    EXPECT_EQ(1, count_prints("#test *!*@b set by carol"));
}

// Entries channel central asked for fill the window's list and its collection unseen; its
// quiet channel's entries are kept unseen; others are shown and collected for nobody.
TEST_F(ChannelTest, ListEntriesForChannelCentralAreCollectedAndNotShown)
{
    // The quiet channel is matched without regard to case, so #TEST hides the entries of #test,
    // and #other doesn't.
    struct Case {
        int waits;            // channel central waits for #test
        const char *quiet;    // the quiet list channel
        int shown, events;    // prints and raw events for each entry
        int collected;        // entries in central's collection
    } cases[] = {
        {0, "", 1, 1, 0},
        {1, "", 0, 0, 1},
        {0, "#TEST", 0, 0, 0},
        {0, "#other", 1, 1, 0},
    };
    const struct {
        const char *line;
        int list;
    } replies[] = {
        {":srv 367 alice #test *!*@a bob!~b@h 1797233951", 0},
        {":srv 348 alice #test *!*@e bob 1797233951", 1},
        {":srv 346 alice #test *!*@i bob 1797233951", 2},
    };
    Window *w = joined();
    for (const Case &c : cases) {
        for (const auto &r : replies) {
            SCOPED_TRACE(std::string(r.line) + " waits " + std::to_string(c.waits) + " quiet " + c.quiet);
            // One window serves all rounds, so its lists, the fetch state and the collection start
            // empty each time.
            banlist_free_all(w);
            w->listFetchState = 0;
            list_free(&conn->chancentral_list);
            conn->chancentral_window = c.waits ? w : nullptr;
            buf_copy(conn->chancentral_quiet_channel, c.quiet);
            fake().prints.clear();
            fake().events.clear();
            numeric(r.line);
            TextLine *kept = *banlist_of(w, r.list);
            ASSERT_EQ(1, list_count(kept));
            // Reads the three list states as a row starting at banListState, so this rests on
            // their order in the window record: bans, excepts, invites, the same as the list
            // numbers above.
            EXPECT_EQ(1, (&w->banListState)[r.list]);
            EXPECT_EQ(c.shown, count_prints("set by bob"));
            EXPECT_EQ((size_t)c.events, fake().events.size());
            ASSERT_EQ(c.collected, list_count(conn->chancentral_list));
            if (c.collected) {
                // Central gets the entry in the same text form as the window's own list.
                EXPECT_STREQ(kept->text, conn->chancentral_list->text);
            }
            // The same mask again is neither kept nor collected twice.
            numeric(r.line);
            EXPECT_EQ(1, list_count(*banlist_of(w, r.list)));
            EXPECT_EQ(c.collected, list_count(conn->chancentral_list));
        }
    }
    // The connection must not keep pointing at a window that the tear-down frees.
    conn->chancentral_window = nullptr;
    conn->chancentral_quiet_channel[0] = 0;
}

TEST_F(ChannelTest, BanListIdentifiersCountAndReadEntries)
{
    Window *w = joined();
    line(":alice!~alice@127.0.0.1 MODE #test +b *!*@bad.example");
    line(":alice!~alice@127.0.0.1 MODE #test +e *!*@good.example");
    std::string ctime = w->banList->text;
    // The time is the last word of the entry, so it is cut out after the last space and compared
    // with what the ctime property gives.
    ctime = ctime.substr(ctime.rfind(' ') + 1);
    // Item 0 gives the count and 1 the first mask. An item past the end, a missing item and an
    // unknown channel all give empty text, not an error. The selector picks the list: 0 bans, 1
    // excepts, 2 invites.
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int selector;
        const char *property;
        std::string want;
    } cases[] = {
        {"ibl(", {"#test", "0"}, 0, "", "1"},
        {"ibl(", {"#test", "1"}, 0, "", "*!*@bad.example"},
        {"ibl(", {"#test", "1"}, 0, "by", "alice!~alice@127.0.0.1"},
        {"ibl(", {"#test", "1"}, 0, "ctime", ctime},
        {"ibl(", {"#test", "2"}, 0, "", ""},
        {"ibl(", {"#test"}, 0, "", ""},
        {"ibl(", {"#nowhere", "0"}, 0, "", ""},
        {"iel(", {"#test", "1"}, 1, "", "*!*@good.example"},
        {"iil(", {"#test", "0"}, 2, "", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + c.property + " " + std::to_string(c.args.size()));
        IdfRun run;
        std::string name = c.name;
        if (c.property[0])
            name += std::string(".") + c.property;
        run.prepare(name.c_str(), c.args, c.selector);
        // The token carries a flag of its own for a property, so it is set here along with the
        // name that has the property after the dot.
        if (c.property[0])
            token_has_property(run.list) = 1;
        run.call.conn = conn;
        EXPECT_EQ(IDF_VALUE, idf_banlist(&run.call));
        EXPECT_EQ(c.want, run.result());
    }
}

}  // namespace
