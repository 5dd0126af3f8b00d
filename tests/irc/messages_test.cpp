// Messages, notices and CTCP through the engine: which window a text lands in, the query
// and message windows, the automatic WHOIS, the CTCP answers and their guard.
#include "core/process.h"
#include "support/attention_record.h"
#include "channel_fixture.h"
#include "core/settings.h"
#include "core/timefmt.h"
#include "core/ini_temp.h"
#include "dialogs/abook.h"
#include "dialogs/services.h"
#include "display/log.h"
#include "irc/ctcp.h"
#include "media/speechtext.h"
#include "net/services.h"

namespace {

struct MessageTest : ChannelTest {
    // Returns what was sent since the last call and empties the record, so each check sees the
    // lines of its own step alone. An empty string means that nothing went out.
    std::string sent_take()
    {
        std::string s = fake().sent;
        fake().sent.clear();
        return s;
    }
    // Finds an open query by nick. The kind and subtype are checked because a window of another
    // sort could bear the same name; in that case, as with no window, the result is null.
    Window *query(const char *nick)
    {
        Window *w = win_find_by_name(nick, conn);
        return w && w->kind == WIN_KIND_QUERY && w->subtype == 1 ? w : nullptr;
    }
    Window *message_window() { return win_find_by_hwnd(conn->message_window); }
    // Advances two countdowns side by side: the guard on CTCP answers and the ageing list. Tests
    // that let time pass for one of them also let it pass for the other.
    void ticks(int n)
    {
        for (int i = 0; i < n; i++) {
            ctcp_flood_tick(conn);
            irc_age_list_tick(conn);
        }
    }
};

// ---- Channel text ---------------------------------------------------------------------------

TEST_F(MessageTest, ChannelMessageIsShownWithEventsAndResetsTheSendersIdleTime)
{
    Window *w = joined();
    NickEntry *bob = nicklist_find(w, "bob", nullptr);
    // Any value but 0 will do; it makes the reset by bob's message visible.
    bob->num3 = 40;
    line(":bob!~bob@127.0.0.1 PRIVMSG #test :hello there");
    EXPECT_EQ(1, count_prints(in(w) + "<bob> hello there"));
    // An event is recorded with its phase: 1 runs before the text is shown and can halt it, 0 runs
    // afterwards.
    EXPECT_EQ((std::vector<std::string>{"TEXT 1", "TEXT 0"}), fake().events);
    EXPECT_EQ(0, nicklist_find(w, "bob", nullptr)->num3);
}

TEST_F(MessageTest, IgnoredChannelSenderGivesNoEventNoTextButIdleIsReset)
{
    Window *w = joined();
    option_set(OPT_IGNORE_ON, 1);
    // The entry is a mask, a comma and the kind of message to ignore. The mask matches by host, so
    // bob is ignored when he writes from bad.example.
    ignore_list = list_append(ignore_list, "*!*@bad.example,channel", 0);
    nicklist_find(w, "bob", nullptr)->num3 = 40;
    line(":bob!~bob@bad.example PRIVMSG #test :spam");
    EXPECT_TRUE(fake().events.empty());
    EXPECT_EQ(0, count_prints("spam"));
    EXPECT_EQ(0, nicklist_find(w, "bob", nullptr)->num3);
    // The ignore list is global and would otherwise drop messages in later tests.
    list_free(&ignore_list);
}

TEST_F(MessageTest, StatusPrefixedTargetShowsInTheChannelAsNotice)
{
    Window *w = joined();
    line(":bob!b@h PRIVMSG @#test :to ops");
    // The text lands in the window of #test, the target without its "@", but the line names the
    // target in full so that the reader sees it was meant for the ops.
    EXPECT_EQ(1, count_prints(in(w) + "*bob:@#test* to ops"));
}

TEST_F(MessageTest, ChannelWithoutWindowIsDroppedUnlessAMask)
{
    line(":bob!b@h PRIVMSG #elsewhere :hi");
    EXPECT_TRUE(fake().prints.empty());
    EXPECT_TRUE(fake().events.empty());
    // A target that begins with "$" is a mask and not a channel, so the missing window does not
    // matter and the text goes to the status window.
    line(":bob!b@h PRIVMSG $*.example :global");
    EXPECT_EQ(1, count_prints(status + "(bob\x0f) global"));
}

// ---- Private text ---------------------------------------------------------------------------

TEST_F(MessageTest, PrivateMessageOpensAQueryWithItsAddressInTheCaption)
{
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :are you there");
    Window *q = query("bob");
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(1, count_prints(in(q) + "<bob> are you there"));
    // The query is opened before the text event fires, so the OPEN pair stands in front of the
    // TEXT pair. The second message finds the window open and fires no OPEN.
    EXPECT_EQ((std::vector<std::string>{"OPEN 1", "OPEN 0", "TEXT 1", "TEXT 0"}), fake().events);
    EXPECT_EQ("bob (TestNet, alice) (~bob@127.0.0.1)", fake().captions["bob"]);
    fake().events.clear();
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :again");
    EXPECT_EQ((std::vector<std::string>{"TEXT 1", "TEXT 0"}), fake().events);
}

TEST_F(MessageTest, QueryWithoutAKnownAddressGainsItWithThePartnersNextMessage)
{
    // Made directly and not by a message, so no address has been seen yet and the caption has to
    // do without one.
    Window *q = irc_seam()->create_window("bob", WIN_KIND_QUERY, 1, conn);
    irc_update_window_title(q, nullptr);
    EXPECT_EQ(std::string::npos, fake().captions["bob"].find("127.0.0.1")) << fake().captions["bob"];
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :hi");
    EXPECT_EQ("bob (TestNet, alice) (~bob@127.0.0.1)", fake().captions["bob"]);
}

TEST_F(MessageTest, HaltedOpenLeavesNoQueryAndNoText)
{
    fake().halt.insert("OPEN");
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :are you there");
    EXPECT_EQ(nullptr, query("bob"));
    // The halt stops everything after the first phase: there is no OPEN 0 and no TEXT event at
    // all.
    EXPECT_EQ((std::vector<std::string>{"OPEN 1"}), fake().events);
}

TEST_F(MessageTest, WithTheMessageWindowOptionTextGoesThere)
{
    option_set(OPT_SINGLE_MESSAGE_WINDOW, 1);
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :are you there");
    Window *mw = message_window();
    ASSERT_NE(nullptr, mw);
    EXPECT_STREQ("Message Window", mw->name);
    EXPECT_EQ(nullptr, query("bob"));
    // The message window is shared by many senders and marks a private text as *bob*, where a
    // query writes <bob>.
    EXPECT_EQ(1, count_prints(in(mw) + "*bob* are you there"));
    EXPECT_EQ("Messages (TestNet, alice) (bob!~bob@127.0.0.1)", fake().captions["Message Window"]);
}

// A message window that cannot open ends the message: no line and no post-phase, also when
// its opening ended the connection.
TEST_F(MessageTest, AMessageWindowThatCannotOpenEndsTheMessage)
{
    option_set(OPT_SINGLE_MESSAGE_WINDOW, 1);
    fake().create_fails = 1;
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :are you there");
    EXPECT_EQ(nullptr, message_window());
    // The first phase has run before a window is needed, so TEXT 1 is there. TEXT 0 would claim
    // that the text was shown.
    EXPECT_EQ((std::vector<std::string>{"TEXT 1"}), fake().events);
    fake().create_fails = 0;
    fake().events.clear();
    // Static, so that the pointer given to irc_set_seam stays good after the test body has
    // returned.
    static IrcSeam seam = *fake_seam();
    // Ends the connection in the middle of the creation and then makes a window that belongs to
    // none. The handler must notice this and not go on with the connection it was called for.
    seam.create_window = [](const char *name, int kind, int subtype, ServerConnection *c) -> Window * {
        conn_destroy(c);
        fixture_conn() = nullptr;
        return fake_seam()->create_window(name, kind, subtype, nullptr);
    };
    irc_set_seam(&seam);
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :still there");
    // The lambda captures nothing and could clear only fixture_conn(); the test's own pointer to
    // the destroyed record is cleared here.
    conn = nullptr;
    EXPECT_EQ((std::vector<std::string>{"TEXT 1"}), fake().events);
}

TEST_F(MessageTest, MessageWindowAsksWhoisOncePerSenderUntilSilent)
{
    option_set(OPT_SINGLE_MESSAGE_WINDOW, 1);
    option_set(OPT_QUERY_AUTO_WHOIS, 1);
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :one");
    EXPECT_EQ("WHOIS bob\n", sent_take());
    // After 300 ticks bob is still remembered and no WHOIS goes out. Another 301 ticks without a
    // message make him count as new again.
    ticks(300);
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :two");
    EXPECT_EQ("", sent_take());
    ticks(301);
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :three");
    EXPECT_EQ("WHOIS bob\n", sent_take());
    // A new address is looked up at once (the guard's own countdown has run out).
    ticks(11);
    line(":bob!~bob@elsewhere PRIVMSG alice :four");
    EXPECT_EQ("WHOIS bob\n", sent_take());
}

TEST_F(MessageTest, NewQueryCopiesTheSendersMessageWindowLines)
{
    // With stamps off the copied lines carry none but the one prepared below, so the texts can be
    // compared exactly.
    option_set(OPT_TIMESTAMP_DEFAULT, 0);
    option_set(OPT_SINGLE_MESSAGE_WINDOW, 1);
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :first");
    Window *mw = message_window();
    ASSERT_NE(nullptr, mw);
    struct Prepared {
        const char *text;
        // Length of the time stamp in front of the text, its blank included: "[12:00] " is 8
        // characters. 0 means no stamp.
        int stamp;
    } prepared[] = {{"*bob* hi", 0},      {"* bob waves", 0}, {"-> *bob* yo", 0},
                    {"*carol* not bob", 0}, {"<bob> no form", 0}, {"[12:00] *bob* stamped", 8}};
    int id = 100;
    for (const Prepared &p : prepared) {
        mw->lines = list_append(mw->lines, p.text, 0);
        // The head's prev is the tail of the list, which is the line just appended.
        mw->lines->prev->num1 = id++;
        mw->lines->prev->num6 = p.stamp;
    }
    // With the option off the next message opens a query, and that opening does the copying.
    option_set(OPT_SINGLE_MESSAGE_WINDOW, 0);
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :now a query");
    Window *q = query("bob");
    ASSERT_NE(nullptr, q);
    std::vector<std::string> copied;
    std::vector<intptr_t> stamps;
    // "*bob* hi" becomes "<bob> hi", the action stays as it is, and "-> *bob* yo" becomes "<alice>
    // yo" because it was sent by the own nick. Carol's line and the one in no known form are left
    // behind.
    for (TextLine *t = q->lines; t; t = t->next) {
        copied.push_back(t->text);
        stamps.push_back(t->num6);
    }
    // A stamp part is kept as it was, with one blank after it.
    EXPECT_EQ((std::vector<std::string>{"<bob> hi", "* bob waves", "<alice> yo", "[12:00] <bob> stamped"}), copied);
    EXPECT_EQ((std::vector<intptr_t>{0, 0, 0, 8}), stamps);
    // The prints "first" and "now a query" are not counted: the fake records prints apart from a
    // window's lines.
    EXPECT_EQ(4, q->lineCount);
}

// A query made by the window's creation (a /query, a double click) takes the sender's lines
// of the message window as one opened for a message does, and one opened for a message gets
// them once.
TEST_F(MessageTest, AQueryMadeAnyWayTakesTheMessageWindowLinesOnce)
{
    option_set(OPT_TIMESTAMP_DEFAULT, 0);
    option_set(OPT_SINGLE_MESSAGE_WINDOW, 1);
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :first");
    Window *mw = message_window();
    ASSERT_NE(nullptr, mw);
    // The lines of two senders are mixed, so a query that took more than its own nick's lines
    // would show it.
    for (const char *text : {"*bob* hi", "*dave* yo", "* bob waves", "*dave* again"})
        mw->lines = list_append(mw->lines, text, 0);
    option_set(OPT_SINGLE_MESSAGE_WINDOW, 0);
    // The window's creation, as the program's does it.
    static IrcSeam seam = *fake_seam();
    // Here the copying is part of the creation itself and depends on OPT_QUERY_TO_MESSAGE_WINDOW,
    // so any way of opening a query passes through it.
    seam.create_window = [](const char *name, int kind, int subtype, ServerConnection *c) -> Window * {
        Window *w = fake_seam()->create_window(name, kind, subtype, c);
        if (w && kind == WIN_KIND_QUERY && subtype == 1 && option_get(OPT_QUERY_TO_MESSAGE_WINDOW))
            irc_echo_to_message_window(w, c);
        return w;
    };
    irc_set_seam(&seam);
    // A null window gives an empty list, so a query that failed to open shows up as a failed
    // comparison.
    auto lines_of = [](Window *w) {
        std::vector<std::string> out;
        for (TextLine *t = w ? w->lines : nullptr; t; t = t->next)
            out.push_back(t->text);
        return out;
    };

    Window *bob = irc_create_window("bob", WIN_KIND_QUERY, 1, conn);
    ASSERT_NE(nullptr, bob);
    EXPECT_EQ((std::vector<std::string>{"<bob> hi", "* bob waves"}), lines_of(bob));

    // This query is opened by a message but goes through the same creation. If the message handler
    // copied as well, dave's two lines would appear twice.
    line(":dave!~d@127.0.0.1 PRIVMSG alice :now a query");
    EXPECT_EQ((std::vector<std::string>{"<dave> yo", "<dave> again"}), lines_of(query("dave")));

    // Off, a new query starts empty.
    option_set(OPT_QUERY_TO_MESSAGE_WINDOW, 0);
    EXPECT_EQ(std::vector<std::string>{}, lines_of(irc_create_window("carol", WIN_KIND_QUERY, 1, conn)));
}

TEST_F(MessageTest, LinesCopiedWithoutAStampGetAFreshOneWhenTheQueryShowsStamps)
{
    // Mode 1 stamps whatever the option says, mode 0 never does, and mode 2 follows the option,
    // which is why it appears with both option values.
    struct Case {
        int window_mode, option, stamped;
    } cases[] = {{1, 0, 1}, {2, 1, 1}, {2, 0, 0}, {0, 1, 0}};
    // Static because the lambda becomes a plain function pointer and can capture nothing; the loop
    // sets it before each window is made.
    static int mode;
    static IrcSeam seam = *fake_seam();
    seam.create_window = [](const char *name, int kind, int subtype, ServerConnection *c) -> Window * {
        Window *w = fake_seam()->create_window(name, kind, subtype, c);
        if (w)
            w->timestampOption = mode;
        return w;
    };
    irc_set_seam(&seam);
    buf_copy(settings_timestamp_format, "[HH:nn]");
    for (const Case &c : cases) {
        // Failures are labelled with two digits: 21 means window mode 2 with the option at 1.
        SCOPED_TRACE(c.window_mode * 10 + c.option);
        mode = c.window_mode;
        option_set(OPT_TIMESTAMP_DEFAULT, c.option);
        option_set(OPT_SINGLE_MESSAGE_WINDOW, 1);
        line(":dave!~d@127.0.0.1 PRIVMSG alice :first");
        Window *mw = message_window();
        ASSERT_NE(nullptr, mw);
        mw->lines = list_append(mw->lines, "*dave* hi", 0);
        option_set(OPT_SINGLE_MESSAGE_WINDOW, 0);
        line(":dave!~d@127.0.0.1 PRIVMSG alice :now a query");
        Window *q = query("dave");
        ASSERT_NE(nullptr, q);
        ASSERT_NE(nullptr, q->lines);
        std::string text = q->lines->text;
        if (c.stamped) {
            // The stamp "[HH:nn]" has 7 characters, the blank 1 and "<dave> hi" 9, which makes 17.
            // The time itself varies, so only its brackets and colon are checked.
            ASSERT_EQ(17u, text.size()) << text;
            EXPECT_EQ('[', text[0]);
            EXPECT_EQ(':', text[3]);
            EXPECT_EQ("] <dave> hi", text.substr(6));
            EXPECT_EQ(8, q->lines->num6);  // the stamp and its blank
        } else {
            EXPECT_EQ("<dave> hi", text);
            EXPECT_EQ(0, q->lines->num6);
        }
        // Both windows go after each round so that the next one creates them anew with its own
        // mode. The handle on the connection is cleared too, since its window no longer exists.
        win_free_record(q);
        win_free_record(mw);
        conn->message_window = nullptr;
    }
}

TEST_F(MessageTest, NewQueryLogsWhoThePartnerWasWhenItsCaptionHoldsAnAddress)
{
    // The lambda cannot capture the local folder and reaches it through this static pointer, which
    // is good only while temp lives, that is within this test.
    static IniTemp *folder;
    IniTemp temp{"querylog"};
    folder = &temp;
    static IrcSeam seam = *fake_seam();
    seam.create_window = [](const char *name, int kind, int subtype, ServerConnection *c) -> Window * {
        Window *w = fake_seam()->create_window(name, kind, subtype, c);
        if (w) {
            w->logOn = 1;
            buf_copy(w->logPath, folder->path(std::string(name) + ".log").c_str());
        }
        return w;
    };
    irc_set_seam(&seam);
    // Stamps are switched on so that one in front of the header line would show up in the
    // comparison; the old setting is put back afterwards.
    int stamp = option_get(OPT_LOG_STAMP_ON);
    option_set(OPT_LOG_STAMP_ON, 1);
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :hi");
    // The prefix has a nick but no user and host, so the caption gets no address and no header
    // line may be written.
    line(":carol PRIVMSG alice :no address known");
    option_set(OPT_LOG_STAMP_ON, stamp);
    // The files are closed before they are read back. Marking each one closed keeps the handle
    // from being closed a second time when the window goes.
    for (Window *w = win_list; w; w = w->next)
        if (w->logFile != LOG_CLOSED) {
            logf_close(w->logFile);
            w->logFile = LOG_CLOSED;
        }
    ASSERT_NE(std::string::npos, fake().captions["bob"].find('@'));
    // A header line: no log stamp in front of it.
    EXPECT_EQ("3709 ident: " + fake().captions["bob"] + "\r\n", temp.read("bob.log"));
    ASSERT_EQ(std::string::npos, fake().captions["carol"].find('@'));
    EXPECT_EQ("", temp.read("carol.log"));
}

TEST_F(MessageTest, IrcxGroupTagIsCutOnlyWhenItIsWholeAndLongEnough)
{
    Window *w = joined();
    struct Case {
        int ircx;
        const char *text;
        const char *shown;
    } cases[] = {
        {1, "(#Gmygroup01) hello", "<bob> hello"},
        {1, "(#Gmygroup01)xhi", "<bob> hi"},          // the one character after ')' goes whatever it is
        {1, "(#Gshort) hello", "<bob> (#Gshort) hello"},  // ten characters before ')' is too short
        {1, "(#Gmygroup01) h", "<bob> h"},
        {1, "(#Gmygroup01)h", "<bob> (#Gmygroup01)h"},  // one character after ')' is not enough
        {1, "(#Gmygroup01 no close", "<bob> (#Gmygroup01 no close"},
        {1, "(#gmygroup01) lower", "<bob> (#gmygroup01) lower"},
        {0, "(#Gmygroup01) hello", "<bob> (#Gmygroup01) hello"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Bit 32 is what makes the connection count as IRCX here. Without it the tag is ordinary
        // text, as the last case shows.
        conn->server_type_bits = c.ircx ? 32 : 0;
        fake().prints.clear();
        line((std::string(":bob!~bob@127.0.0.1 PRIVMSG #test :") + c.text).c_str());
        EXPECT_EQ(1, count_prints(in(w) + c.shown));
    }
}

TEST_F(MessageTest, FloodcheckFromAnotherIsAnOrdinaryMessage)
{
    // The flood release waits for this word in a PONG. Sent by another user it must open a query
    // and be shown like any text.
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :FLOODCHECK");
    Window *q = query("bob");
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(1, count_prints(in(q) + "<bob> FLOODCHECK"));
}

// ---- Notices and WALLOPS --------------------------------------------------------------------

TEST_F(MessageTest, NoticeGoesToTheChannelsOfTheSenderElseTheStatusWindow)
{
    // Bob shares no channel window yet, so the notice has nowhere to go but the status window.
    // After joined() the same line goes to #test and leaves the status window untouched.
    line(":bob!~bob@127.0.0.1 NOTICE alice :a notice");
    EXPECT_EQ(1, count_prints(status + "-bob- a notice"));
    EXPECT_EQ((std::vector<std::string>{"NOTICE 1", "NOTICE 0"}), fake().events);
    Window *w = joined();
    line(":bob!~bob@127.0.0.1 NOTICE alice :a notice");
    EXPECT_EQ(1, count_prints(in(w) + "-bob- a notice"));
    EXPECT_EQ(0, count_prints(status));
}

TEST_F(MessageTest, ServerNoticesFireSnoticeAndAOneParameterNoticeIsForTheOwnNick)
{
    // The sender has no user and host part and is taken for a server, which changes the event from
    // NOTICE to SNOTICE.
    line(":irc.test NOTICE alice :server says");
    EXPECT_EQ((std::vector<std::string>{"SNOTICE 1", "SNOTICE 0"}), fake().events);
    EXPECT_EQ(1, count_prints(status + "-irc.test- server says"));
    fake().prints.clear();
    // The only parameter is the text and not a target; taking it for the target would leave
    // nothing to show.
    line(":irc.test NOTICE :lonely");
    EXPECT_EQ(1, count_prints(status + "-irc.test- lonely"));
}

TEST_F(MessageTest, WallopsAndChannelAction)
{
    Window *w = joined();
    line(":srv WALLOPS :text for all");
    EXPECT_EQ(1, count_prints(status + "!srv! text for all"));
    line(":bob!b@h PRIVMSG #test :\001ACTION waves\001");
    EXPECT_EQ(1, count_prints(in(w) + "* bob waves"));
}

// Every default text carries its print options (read beside the print as "stamp indent beep
// flash highlight message activity nick"), and the sounds the events name are asked for.
TEST_F(MessageTest, DefaultTextsPrintWithTheirOptionsAndSounds)
{
    // The part sound gets 2 where the others get 1, so a record such as "2 10" shows that the
    // event's own option was handed on. Its second number tells the sounds apart: 9 for the own
    // join, 10 for the part and 11 for the kick.
    option_set(OPT_JOIN_SOUND, 1);
    option_set(OPT_PART_SOUND, 2);
    option_set(OPT_KICK_SOUND, 1);
    // The rows run in order on one connection and build on each other: carl joins before he is
    // voiced and parts, #other is joined before it is left, and the kick from #test comes last
    // because later rows could no longer use that channel.
    struct Case {
        const char *line;
        const char *window;  // "chan", "status" or a query's nick
        const char *options;
        const char *sound;   // "" none
    } cases[] = {
        {":bob!~bob@h PRIVMSG #test :hello", "chan", "1 2 1 1 1 1 1 bob", ""},
        {":bob!~bob@h PRIVMSG #test :\001ACTION waves\001", "chan", "1 2 1 1 1 1 1 bob", ""},
        {":zed!~z@h PRIVMSG alice :psst", "zed", "1 2 1 1 1 1 1 zed", "1 0"},
        {":amy!~a@h PRIVMSG alice :\001action waves\001", "amy", "1 2 1 1 1 1 1 amy", "1 0"},
        {":bob!~bob@h NOTICE #test :to all", "chan", "1 2 1 1 0 1 1 bob", "1 1"},
        {":yan!~y@h NOTICE alice :private", "status", "1 2 1 1 0 1 1 yan", "1 1"},
        {":irc.test NOTICE alice :from the server", "status", "1 2 0 1 0 1 1 irc.test", "1 1"},
        {":carl!~c@h JOIN :#test", "chan", "1 0 0 0 0 0 1 -", ""},
        {":bob!~bob@h MODE #test +v carl", "chan", "1 0 0 0 0 0 1 -", ""},
        {":bob!~bob@h TOPIC #test :new topic", "chan", "1 0 0 0 0 0 1 -", ""},
        {":carl!~c@h PART #test", "chan", "1 0 0 0 0 0 1 -", ""},
        {":alice!~alice@127.0.0.1 JOIN :#other", "#other", "1 0 0 0 0 0 1 -", "1 9"},
        {":alice!~alice@127.0.0.1 PART #other", "", "", "2 10"},
        {":bob!~bob@h KICK #test alice :out", "status", "1 0 0 0 0 0 1 -", "1 11"},
    };
    Window *w = joined();
    // The handle is saved as a value because the kick in the last row can close the window, after
    // which w must not be read.
    HWND chan_hwnd = w->hwnd;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        fake().prints.clear();
        fake().print_options.clear();
        fake().sounds.clear();
        line(c.line);
        // Prints and options are matched by index below, which holds only if each print recorded
        // its options.
        EXPECT_EQ(fake().prints.size(), fake().print_options.size());
        EXPECT_EQ(c.sound[0] ? std::vector<std::string>{c.sound} : std::vector<std::string>{}, fake().sounds);
        // After the own PART there is no window left to look in, so that row checks its sound
        // alone.
        if (!c.window[0])
            continue;
        std::string where = std::string(c.window) == "chan"     ? std::to_string((uintptr_t)chan_hwnd) + "|"
                            : std::string(c.window) == "status" ? status
                                                                : in(win_find_by_name(c.window, conn));
        // All prints to the expected window must carry the row's options. The count guards against
        // a row that passes because nothing was printed there.
        int found = 0;
        for (size_t i = 0; i < fake().prints.size(); i++)
            if (fake().prints[i].rfind(where, 0) == 0) {
                found++;
                EXPECT_EQ(c.options, fake().print_options[i]) << fake().prints[i];
            }
        EXPECT_GE(found, 1);
    }
}

// The kinds of the tips raised since the last call, oldest first; the tips are closed.
std::vector<std::string> raised_tips()
{
    std::vector<std::string> kinds;
    for (TipRecord *t = tip_list; t; t = t->next)
        kinds.push_back(std::to_string(t->kind));
    // Closing the tips empties the list, so the next call reports only what was raised after this
    // one.
    tips_close_all();
    return kinds;
}

int message_test_strings(int source, int id, char *out, int size)
{
    // The attention texts are tried first; a result of 0 means the id is not among them and the
    // fixture's strings are asked.
    int n = attention_test_strings(source, id, out, size);
    return n ? n : fixture_strings(source, id, out, size);
}

// Each default text offers speech and a tip of its event kind, once, where its switches allow
// them; a halted event offers neither. The channel action has no tip of its own.
TEST_F(MessageTest, DefaultTextsOfferSpeechAndTipsOfTheirKind)
{
    AttentionRecord attention;
    res_set_string_loader(message_test_strings);
    // The tip switches are global. They are copied here and put back at the end, because the test
    // turns on a whole range of them.
    int saved_tips[TIPOPT_COUNT];
    std::memcpy(saved_tips, tip_options, sizeof saved_tips);
    for (int i = 0; i <= 20; i++)
        tip_options[i] = 1;
    // Keeps the window of #test after the kick, so the own join that follows is of kind 10, a
    // return to a kept window. The join of #other, which had no window, is of kind 9.
    option_set(OPT_KEEP_CHANNEL_WINDOWS, 1);
    agent_settings.enable = 1;
    // The kinds are those handed to speech, the tips those raised on the screen. They differ in
    // the channel action alone. "+mv carl" gives two kinds from one line, one for the channel mode
    // and one for the voice. The rows depend on their order, as carl's new nick shows.
    struct Case {
        const char *line;
        std::vector<std::string> kinds;
        std::vector<std::string> tips;
    } cases[] = {
        {":bob!~bob@h PRIVMSG #test :hello", {"1"}, {"1"}},
        {":bob!~bob@h PRIVMSG #test :\001ACTION waves\001", {"2"}, {}},
        {":zed!~z@h PRIVMSG alice :psst", {"3"}, {"3"}},
        {":zed!~z@h PRIVMSG alice :\001action waves\001", {"4"}, {"4"}},
        {":bob!~bob@h NOTICE #test :to all", {"5"}, {"5"}},
        {":yan!~y@h NOTICE alice :private", {"6"}, {"6"}},
        {":irc.test NOTICE alice :from the server", {"7"}, {"7"}},
        {":bob!~bob@h PRIVMSG alice :\001FOO bar\001", {"8"}, {"8"}},
        {":carl!~c@h JOIN :#test", {"11"}, {"11"}},
        {":bob!~bob@h MODE #test +v carl", {"36"}, {"36"}},
        {":bob!~bob@h MODE #test +m", {"34"}, {"34"}},
        {":bob!~bob@h MODE #test +mv carl", {"34", "36"}, {"34", "36"}},
        {":bob!~bob@h TOPIC #test :new topic", {"40"}, {"40"}},
        {":srv 332 alice #test :the topic", {"41"}, {"41"}},
        {":carl!~c@h NICK carla", {"17"}, {"17"}},
        {":carla!~c@h PART #test :later", {"13"}, {"13"}},
        {":bob!~bob@h KICK #test carol :x", {"15"}, {"15"}},
        {":bob!~bob@h QUIT :bye", {"39"}, {"39"}},
        {":dan!~d@h INVITE alice :#zz", {"18"}, {"18"}},
        {":alice!~alice@127.0.0.1 JOIN :#other", {"9"}, {"9"}},
        {":alice!~alice@127.0.0.1 PART #other", {"12"}, {"12"}},
        {":eve!~e@h KICK #test alice :out", {"14"}, {"14"}},
        {":alice!~alice@127.0.0.1 JOIN :#test", {"10"}, {"10"}},
        {":alice!~alice@h NICK alicia", {"17"}, {"17"}},
    };
    joined();
    // Events without a window of their own raise their tips over the status window.
    Window *status = fake_window_record("Status Window", WIN_KIND_STATUS, 0, conn);
    ASSERT_TRUE(status);
    // With the connection's own handle the record is found wherever the engine looks up the status
    // window.
    status->hwnd = conn->status_window;
    // Throws away the tips raised by joining, which would otherwise be counted for the first row.
    raised_tips();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        trace_notes_clear();
        line(c.line);
        EXPECT_EQ(c.kinds, notes("speech_speak_event"));
        EXPECT_EQ(c.tips, raised_tips());
    }
    // A halted event offers nothing; with the switches off nothing is offered.
    fake().halt.insert("TEXT");
    trace_notes_clear();
    line(":bob!~bob@h PRIVMSG #test :hello");
    EXPECT_TRUE(notes("speech_speak_event").empty());
    EXPECT_TRUE(raised_tips().empty());
    fake().halt.clear();
    agent_settings.enable = 0;
    // This is the main switch over all tips; the single switches stay on, so the silence is its
    // doing.
    tip_options[TIPOPT_ON] = 0;
    line(":bob!~bob@h PRIVMSG #test :hello");
    EXPECT_TRUE(notes("speech_speak_event").empty());
    EXPECT_TRUE(raised_tips().empty());
    // The event's own switch counts too.
    tip_options[TIPOPT_ON] = 1;
    // Switch 1 belongs to the channel text, which is also kind 1. That is no general rule: the
    // switches set above end at 20 while the kinds go up to 41.
    tip_options[1] = 0;
    line(":bob!~bob@h PRIVMSG #test :hello");
    EXPECT_TRUE(raised_tips().empty());
    // The close of a logged-on link offers the disconnect event.
    agent_settings.enable = 1;
    // Bit 1 marks the link as logged on, without which the close would not count as the end of a
    // session.
    conn->registration |= 1;
    conn_close("gone", conn);
    EXPECT_EQ(std::vector<std::string>{"20"}, notes("speech_speak_event"));
    EXPECT_EQ(std::vector<std::string>{"20"}, raised_tips());
    // Both globals go back to how later tests expect them: the switches to their saved values and
    // speech to off.
    std::memcpy(tip_options, saved_tips, sizeof saved_tips);
    agent_settings.enable = 0;
}

// An action is an action in any letter case: the private ignore drops it, and one sent to a
// channel without a window opens nothing.
TEST_F(MessageTest, ActionInAnyCaseIsTreatedAsAnAction)
{
    option_set(OPT_IGNORE_ON, 1);
    ignore_list = list_append(ignore_list, "*!*@bad.example,private", 0);
    // Each round sends three lines: from an ignored sender, to a channel without a window, and
    // from an ordinary one. The last shows that the word is recognised at all and that the silence
    // of the first two is not an accident.
    for (const char *word : {"ACTION", "action", "Action"}) {
        SCOPED_TRACE(word);
        fake().prints.clear();
        line((std::string(":eve!e@bad.example PRIVMSG alice :\001") + word + " waves\001").c_str());
        EXPECT_EQ(nullptr, query("eve"));
        EXPECT_EQ(0, count_prints("waves"));
        line((std::string(":bob!b@h PRIVMSG #elsewhere :\001") + word + " waves\001").c_str());
        EXPECT_EQ(nullptr, query("bob"));
        EXPECT_EQ(0, count_prints("waves"));
        line((std::string(":carl!c@h PRIVMSG alice :\001") + word + " waves\001").c_str());
        ASSERT_NE(nullptr, query("carl"));
        EXPECT_EQ(1, count_prints(in(query("carl")) + "* carl waves"));
        // Without this the next round would find carl's query already open and could not tell
        // whether its own message opened it.
        irc_close_window_quietly(query("carl"));
    }
    list_free(&ignore_list);
}

// ---- CTCP -----------------------------------------------------------------------------------

TEST_F(MessageTest, UnframeTable)
{
    // The closing \001 may be missing, as in "\001PING 1", but one in the middle spoils the frame.
    // A frame with nothing in it does not count either.
    struct Case {
        const char *in;
        int is_ctcp;
        const char *out;
    } cases[] = {
        {"\001VERSION\001", 1, "VERSION"}, {"\001a\001b", 0, "\001a\001b"}, {"\001PING 1", 1, "PING 1"},
        {"\001\001", 0, "\001\001"},       {"\001", 0, "\001"},             {"plain", 0, "plain"},
    };
    for (const Case &c : cases) {
        // The function works in place, so each case is copied into a writable buffer. When it
        // returns 0 the text must be just as it was.
        char text[64];
        strcpy(text, c.in);
        EXPECT_EQ(c.is_ctcp, ctcp_unframe(text)) << c.out;
        EXPECT_STREQ(c.out, text);
    }
}

TEST_F(MessageTest, VersionIsAnsweredEvenWhenHaltedAndGuardedForFiveTicks)
{
    buf_copy(app_version_text, "1.0");
    // A halt keeps the request from being shown but does not hold back the answer.
    fake().halt.insert("CTCP");
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :\001VERSION\001");
    EXPECT_EQ("NOTICE bob :\001VERSION Quib 1.0\001\n", sent_take());
    // Carol asks after bob was answered and gets nothing: the guard counts for the connection and
    // not per sender. After four ticks it still holds, with the fifth it is over.
    ticks(4);
    line(":carol!~c@other PRIVMSG alice :\001VERSION\001");
    EXPECT_EQ("", sent_take());
    ticks(1);
    line(":carol!~c@other PRIVMSG alice :\001VERSION\001");
    EXPECT_EQ("NOTICE carol :\001VERSION Quib 1.0\001\n", sent_take());
    app_version_text[0] = 0;
}

TEST_F(MessageTest, PingEchoesOnlySafeArguments)
{
    // A plain number is echoed. Letters, a number followed by signs and one of 25 digits are not,
    // since the reply would send a stranger's text back under the own nick.
    struct Case {
        const char *arg, *reply;
    } cases[] = {
        {"123456", "NOTICE bob :\001PING 123456\001\n"},
        {"abc", ""},
        {"1+++", ""},
        {"1234567890123456789012345", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arg);
        // Lets the guard of the previous case run out, so that a missing reply can only be due to
        // the argument.
        ticks(10);
        fake().prints.clear();
        line((std::string(":bob!~bob@127.0.0.1 PRIVMSG alice :\001PING ") + c.arg + "\001").c_str());
        EXPECT_EQ(c.reply, sent_take());
        // The request is shown in all four cases, also where no answer goes out.
        EXPECT_EQ(1, count_prints("[bob PING]"));
    }
}

TEST_F(MessageTest, TimeAndFingerReplies)
{
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :\001TIME\001");
    std::string time_reply = sent_take();
    // The time in the reply changes from run to run, so the test checks only what stands around
    // it.
    EXPECT_EQ(0u, time_reply.find("NOTICE bob :\001TIME "));
    EXPECT_EQ("\001\n", time_reply.substr(time_reply.size() - 2));
    conn->idle_seconds = 42;
    // No ticks pass after the TIME answer, so that answer must not hold back this one.
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :\001FINGER\001");
    EXPECT_EQ("NOTICE bob :\001FINGER Alice Real (alice@example.org) Idle 42 seconds\001\n", sent_take());
}

TEST_F(MessageTest, OtherRequestsAreShownWithTheirWordAndRest)
{
    // A word after VERSION makes it a different request: it is not answered but shown, with the
    // rest after the bracket.
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :\001VERSION please\001");
    EXPECT_EQ("", fake().sent);
    EXPECT_EQ(1, count_prints(status + "[bob VERSION] please"));
    // A DCC request goes to the offer parser, which makes the transfer record.
    option_set(OPT_DCC_IGNORE_OPTION, 0);
    // The numbers are the address, port and size. DCC writes an IPv4 address as one 32-bit number,
    // so 1 reads as 0.0.0.1.
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :\001DCC SEND f 1 2 3\001");
    ASSERT_NE(nullptr, dcc_gets);
    EXPECT_STREQ("f", dcc_gets->file);
    EXPECT_STREQ("0.0.0.1", dcc_gets->peer_address);
    // The record is in a global list and has to go before the next test.
    dcc_get_close(dcc_gets, 0);
}

TEST_F(MessageTest, PingReplyShowsTheLagAsADuration)
{
    long long then = (long long)time(nullptr) - 1000;
    line((":bob!~bob@127.0.0.1 NOTICE alice :\001PING " + std::to_string(then) + "\001").c_str());
    ASSERT_EQ(1u, fake().prints.size());
    EXPECT_NE(std::string::npos, fake().prints[0].find("3521 [bob PING reply]: "));
    EXPECT_EQ((std::vector<std::string>{"CTCPREPLY 0"}), fake().events);
    std::string shown = fake().prints[0];
    // The lag is worked out from the time carried in the reply. Adding 3 skips "]: " so that the
    // duration alone is compared with the formatter's own text.
    EXPECT_EQ(std::string(duration_format_short(nullptr, 1000, 0)), shown.substr(shown.find("]: ") + 3));
}

// The address book's CTCP buttons wait for the nick's reply: that reply, and no other, goes
// into the Whois page's reply field instead of a window, once, also when a script halts it.
TEST_F(MessageTest, TheAddressBookTakesTheCtcpReplyItWaitsFor)
{
    // Static so that the hook, a lambda without captures, can reach it. It is emptied at the start
    // because a static would keep the entries of an earlier run.
    static std::vector<std::string> shown;
    shown.clear();
    // Any handle but null makes the address book count as open; near the end it is set to null to
    // play the closed book.
    addrbook_hwnd = (HWND)(uintptr_t)0x3030;
    abook_dialog_conn = conn;
    abook_page_hooks = {[](int control, const char *text) { shown.push_back(std::to_string(control) + " " + text); },
                        nullptr};
    ServerConnection *other = conn_create(conn);
    ASSERT_NE(nullptr, other);
    // Sends one reply and returns how many lines were printed: 1 when it was shown as usual, 0
    // when the page took it or a script halted it. The text is copied because the dispatcher takes
    // a writable buffer.
    auto reply = [&](const std::string &text, ServerConnection *on = nullptr) {
        fake().prints.clear();
        char buffer[BUF_LINE];
        buf_copy(buffer, text.c_str());
        irc_dispatch_line(buffer, on ? on : conn);
        return fake().prints.size();
    };
    const long long then = (long long)time(nullptr) - 1000;
    const std::string ping = ":bob!~bob@127.0.0.1 NOTICE alice :\001PING " + std::to_string(then) + "\001";
    // Written with a capital on purpose, while the queries below are started for "bob".
    const std::string version = ":Bob!~bob@127.0.0.1 NOTICE alice :\001VERSION QuibTest 1.0\001";

    // Nothing asked: the reply is printed.
    EXPECT_EQ(1u, reply(version));
    ASSERT_EQ(ABOOK_ID_CTCP_REPLY, abook_start_query(ABOOK_ID_VERSION, "bob", conn, 0));
    EXPECT_EQ("PRIVMSG bob :\001VERSION\001\n", sent_take());
    // Drops whatever starting the query put on the page, so that only replies are compared from
    // here on.
    shown.clear();
    // Another nick's reply, and the nick's reply on another connection, are not the answer.
    EXPECT_EQ(1u, reply(":carol!~c@127.0.0.1 NOTICE alice :\001VERSION Other 2\001"));
    EXPECT_EQ(1u, reply(version, other));
    EXPECT_TRUE(shown.empty());
    // The answer, whatever the case of the nick.
    EXPECT_EQ(0u, reply(version));
    EXPECT_EQ((std::vector<std::string>{"172 QuibTest 1.0"}), shown);
    // Answered: the next reply is printed.
    EXPECT_EQ(1u, reply(version));

    // A script that halts CTCPREPLY does not keep the answer from the page.
    option_set(OPT_EVENTS_ON, 1);
    fake().halt.insert("CTCPREPLY");
    ASSERT_EQ(ABOOK_ID_CTCP_REPLY, abook_start_query(ABOOK_ID_PING, "bob", conn, 0));
    shown.clear();
    EXPECT_EQ(0u, reply(ping));
    EXPECT_EQ((std::vector<std::string>{"172 " + std::string(duration_format_short(nullptr, 1000, 0))}), shown);
    // The page has had its answer, so this one takes the usual path, where the halt suppresses it.
    // The 0 has a different cause from the one above.
    EXPECT_EQ(0u, reply(ping));  // halted and not awaited
    fake().halt.clear();

    // With the book closed nothing waits.
    ASSERT_EQ(ABOOK_ID_CTCP_REPLY, abook_start_query(ABOOK_ID_TIME, "bob", conn, 0));
    // The query is still pending when the book closes, so this shows that a closed book is enough
    // to send the reply to a window again.
    addrbook_hwnd = nullptr;
    shown.clear();
    EXPECT_EQ(1u, reply(":bob!~bob@127.0.0.1 NOTICE alice :\001TIME noon\001"));
    EXPECT_TRUE(shown.empty());

    // Clears the pending query, the hooks and the connection, all of them global, so that no later
    // test has its replies taken away.
    abook_set_pending(nullptr, 0, nullptr);
    abook_page_hooks = {nullptr, nullptr};
    abook_dialog_conn = nullptr;
}

TEST_F(MessageTest, SoundRequestsHandOnlyABaseNameToTheLookup)
{
    option_set(OPT_CTCP_SOUND_ACCEPT, 1);
    option_set(OPT_REMOTE_ON, 1);
    // No sound folder holds the file: the missing sound is reported with the name looked for.
    const char *requests[] = {"..\\..\\x.wav", "c:\\w\\x.wav", "\\\\h\\s\\x.wav", "../../x.wav"};
    for (const char *r : requests) {
        SCOPED_TRACE(r);
        fake().events.clear();
        line((std::string(":bob!~bob@127.0.0.1 PRIVMSG alice :\001SOUND ") + r + "\001").c_str());
        ASSERT_FALSE(fake().events.empty());
        // The event carries the name looked for after a tab, which shows what the lookup was
        // given.
        EXPECT_EQ("NOSOUND 0\tx.wav", fake().events.back());
    }
    fake().events.clear();
    // The quotes keep the blank in the name; without them "tune.wav" would count as the message
    // after the file.
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :\001SOUND \"my tune.wav\"\001");
    ASSERT_FALSE(fake().events.empty());
    EXPECT_EQ("NOSOUND 0\tmy tune.wav", fake().events.back());
}

TEST_F(MessageTest, SoundWithMessageShowsAsActionInAQueryAndBracketedInStatus)
{
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :hi");
    Window *q = query("bob");
    ASSERT_NE(nullptr, q);
    fake().prints.clear();
    line(":bob!~bob@127.0.0.1 PRIVMSG alice :\001SOUND x.wav listen\001");
    EXPECT_EQ(1, count_prints(in(q) + "* bob listen"));
    fake().prints.clear();
    // Carol has no query and a sound request does not open one, so the text goes to the status
    // window in the bracketed form.
    line(":carol!~c@h PRIVMSG alice :\001SOUND x.wav listen\001");
    EXPECT_EQ(1, count_prints(status + "[carol SOUND] listen"));
}

}  // namespace
