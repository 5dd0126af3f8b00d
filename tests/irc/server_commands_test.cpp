// INVITE, TOPIC, PING, PONG, ERROR, KILL and the IRCX lines.
#include "core/hashtable.h"
#include "irc/engine_fixture.h"

#include "core/options.h"
#include "core/settings.h"
#include "display/nicklist.h"
#include "irc/helpers.h"

namespace {

// Gives the message texts fixed wording, so that the tests can compare whole printed lines. The
// places marked %s are filled in the order in which the handlers pass their values. Other ids fall
// through to the engine fixture's strings.
int srvcmd_strings(int, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 3501: text = "* %s (%s) invites you to join %s"; break;
    case 3502: text = "* %s invites you to join %s"; break;
    case 3515: text = "* You were killed by %s (%s)"; break;
    case 3516: text = "* %s was killed by %s (%s)"; break;
    case 3529: text = "* PONG from %s"; break;
    case 3534: text = "* %s changes topic to '%s'"; break;
    case 3535: text = "* %s cleared the topic"; break;
    case 3565: text = "(channel full)"; break;
    case 3573: text = "Ping? Pong!"; break;
    default: return fixture_strings(0, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// Works on a window list of its own: SetUp puts the existing list aside and TearDown frees what
// the test made before it puts the old list back. The order matters, as freeing after the restore
// would take the saved windows too.
struct ServerCommandsTest : EngineTest {
    Window *saved_windows = nullptr;
    void SetUp() override
    {
        EngineTest::SetUp();
        res_set_string_loader(srvcmd_strings);
        saved_windows = win_list;
        win_list = nullptr;
        connected();
        buf_copy(conn->server_name, "irc.test.local");
    }
    void TearDown() override
    {
        // The loop ends only because freeing a record also takes it off the list.
        while (win_list)
            win_free_record(win_list);
        win_list = saved_windows;
        EngineTest::TearDown();
    }
    // Builds a channel window from a bare record, without a real window behind it. The handle is a
    // made-up number that differs with the record's id, so prints_in can tell the channels apart.
    // The nick hash is set up before the first nick goes in.
    Window *channel(const char *name, std::vector<const char *> nicks = {})
    {
        Window *w = win_alloc_record(1);
        w->kind = WIN_KIND_CHANNEL;
        w->connection = conn;
        buf_copy(w->name, name);
        hash_init(&w->nickHash, 99);
        w->hwnd = (HWND)(uintptr_t)(0x6000 + w->id);
        for (const char *n : nicks)
            nicklist_update(n, w, NICK_ADD, 1);
        return w;
    }
    // Passes one raw line through the dispatcher, as if the server had sent it. The dispatcher
    // takes a writable buffer, so it gets a copy and the caller's text stays as it was.
    void line(const std::string &text)
    {
        std::string copy = text;
        irc_dispatch_line(copy.data(), conn);
    }
    // Returns the texts printed in one window, in order and without the window number. The bar
    // belongs to the prefix: without it, window 2081 would also match the lines of window 20817.
    std::vector<std::string> prints_in(HWND w)
    {
        std::vector<std::string> out;
        std::string prefix = std::to_string((uintptr_t)w) + "|";
        for (const std::string &p : fake().prints)
            if (p.rfind(prefix, 0) == 0)
                out.push_back(p.substr(prefix.size()));
        return out;
    }
    std::vector<std::string> status() { return prints_in(conn->status_window); }
};

TEST_F(ServerCommandsTest, PingIsAnsweredBeforeAnyScriptAndEvenWhenHalted)
{
    fake().halt.insert("PING");
    option_set(OPT_HIDE_PING_PONG, 0);
    // Each of the three must be answered, and the connection must still be up afterwards. The
    // script's halt takes away only the printed line.
    for (int i = 0; i < 3; i++)
        line("PING :irc.test.local");
    EXPECT_EQ("PONG :irc.test.local\nPONG :irc.test.local\nPONG :irc.test.local\n", fake().sent);
    EXPECT_TRUE(status().empty());
    EXPECT_EQ(1, conn_is_connected(conn));

    fake().halt.clear();
    fake().sent.clear();
    fake().events.clear();
    // Without a parameter the answer is the bare word, with no space or colon after it. The event
    // is raised twice, first with 1 and then with 0.
    line("PING");
    EXPECT_EQ("PONG\n", fake().sent);
    EXPECT_EQ((std::vector<std::string>{"PING 1", "PING 0"}), fake().events);
    EXPECT_EQ(std::vector<std::string>{"Ping? Pong!"}, status());

    fake().prints.clear();
    option_set(OPT_HIDE_PING_PONG, 1);
    line("PING :x");
    EXPECT_TRUE(status().empty());
}

TEST_F(ServerCommandsTest, PongsOfTheChecksAreTakenSilently)
{
    option_set(OPT_FLOOD_ON, 1);
    // The queued line starts with "@ ", which is no longer there when the line is sent below.
    conn->flood_queue = flood_queue_add(conn->flood_queue, "@ PRIVMSG a :b\n", 1);
    conn->flood_waiting = 1;
    line(":bob!~b@h PONG x :FLOODCHECK");  // from a user: releases nothing
    EXPECT_EQ(1, conn->flood_waiting);
    EXPECT_EQ("", fake().sent);
    // Neither check prints anything. After both the wait is over and the queued line has gone out.
    line(":irc.test.local PONG irc.test.local :TIMEOUTCHECK");
    line(":irc.test.local PONG irc.test.local :FLOODCHECK");
    EXPECT_EQ(0, conn->flood_waiting);
    EXPECT_EQ("PRIVMSG a :b\n", fake().sent);
    EXPECT_TRUE(status().empty());
    // An ordinary PONG is shown, with its text after a colon if it has one. A line without a
    // prefix is accepted as well.
    line(":irc.test.local PONG irc.test.local :hello");
    line("PONG irc.test.local");
    EXPECT_EQ((std::vector<std::string>{"* PONG from irc.test.local: hello", "* PONG from irc.test.local"}), status());
}

TEST_F(ServerCommandsTest, ErrorShowsItsTextAndMarksThrottling)
{
    fake().halt.insert("ERROR");
    // The throttled mark is set although a script halts the event; only the printed line is held
    // back.
    line("ERROR :Closing Link: x (THROTTLED: Reconnecting too fast)");
    EXPECT_EQ(1, conn->throttled);
    EXPECT_TRUE(status().empty());
    fake().halt.clear();
    // Cleared so that the next line has to set it again. That line is written "Throttled" where
    // the first had "THROTTLED", so the match must ignore case.
    conn->throttled = 0;
    line("ERROR :closing link: x (Throttled: Reconnecting too fast)");
    // Has no known opening and is shown with ERROR in front, while the "closing link" line is
    // shown as it came. It also leaves the throttled mark at 1.
    line("ERROR :Access denied: Bad password?");
    EXPECT_EQ((std::vector<std::string>{"closing link: x (Throttled: Reconnecting too fast)",
                                        "ERROR Access denied: Bad password?"}),
              status());
    EXPECT_EQ(1, conn->throttled);
}

TEST_F(ServerCommandsTest, KillOfAnotherNickAndOfTheOwn)
{
    Window *a = channel("#a", {"bob", "amy"});
    Window *b = channel("#b", {"bob"});
    // Puts bob in the address list first, so that the null address below shows the KILL removed
    // him there as well as from both nick lists.
    ial_update_from_prefix("bob", "b@h", nullptr, 0, conn);
    line(":irc.test.local KILL bob :too rude");
    EXPECT_EQ(nullptr, nicklist_find(a, "bob", nullptr));
    EXPECT_EQ(nullptr, nicklist_find(b, "bob", nullptr));
    EXPECT_NE(nullptr, nicklist_find(a, "amy", nullptr));
    EXPECT_EQ(nullptr, ial_get_address("bob", nullptr, conn));
    EXPECT_EQ(std::vector<std::string>{"* bob was killed by irc.test.local (too rude)"}, status());

    conn->retry_pending = 1;
    // A kill that comes from a server leaves the connection free to retry. The one from op!o@h, a
    // user, counts as a quit and drops the pending retry.
    line(":irc.test.local KILL alice :server kill");
    EXPECT_EQ(0, conn->quitting);
    EXPECT_EQ(1, conn->retry_pending);
    line(":op!o@h KILL alice :operator kill");
    EXPECT_EQ(1, conn->quitting);
    EXPECT_EQ(0, conn->retry_pending);
    line(":op!o@h KILL");  // too short: nothing
    // Three lines: one for bob and two for alice. The line without a nick added none.
    EXPECT_EQ(3u, status().size());
}

TEST_F(ServerCommandsTest, InviteOnlyForChannelsAndJoinsEvenWhenHalted)
{
    option_set(OPT_AUTOJOIN_ON_INVITE, 1);
    // The target is not a channel name, so the line is dropped before any event or join.
    line(":bob!~b@h INVITE alice :notachannel");
    EXPECT_TRUE(fake().events.empty());
    EXPECT_TRUE(fake().commands.empty());

    fake().halt.insert("INVITE");
    line(":bob!~b@h INVITE alice :#c");
    EXPECT_EQ((std::vector<std::string>{"INVITE 1", "INVITE 0"}), fake().events);
    EXPECT_TRUE(status().empty());
    // The join still happens although the event was halted. The channel name is handed over as the
    // parameter for $1- and is not written into the command text.
    EXPECT_EQ(std::vector<std::string>{"/join $1- <#c>"}, fake().commands);
    EXPECT_STREQ("#c", conn->last_invite_channel);

    fake().halt.clear();
    option_set(OPT_AUTOJOIN_ON_INVITE, 0);
    line(":bob!~b@h INVITE alice :#d");
    // Still the one join from #c: with the option off, the invite to #d is only shown.
    EXPECT_EQ(1u, fake().commands.size());
    ASSERT_EQ(1u, status().size());
    EXPECT_NE(std::string::npos, status()[0].find("#d"));

    // An ignored inviter is dropped without events.
    ignore_list = list_append(ignore_list, "bob!*@*,invite", 0);
    option_set(OPT_IGNORE_ON, 1);
    fake().events.clear();
    line(":bob!~b@h INVITE alice :#e");
    EXPECT_TRUE(fake().events.empty());
    // The ignore list is program-wide, so the entry is removed here and cannot affect later tests.
    list_free(&ignore_list);
}

TEST_F(ServerCommandsTest, TopicChangesClearsAndKeepsAHistoryWithoutDuplicates)
{
    Window *a = channel("#a");
    line(":bob!~b@h TOPIC #a :first");
    line(":bob!~b@h TOPIC #a :second");
    // Equal to the first topic except for case, so it replaces that entry and does not add a
    // third. The history then holds FIRST and second, with the newest in front.
    line(":bob!~b@h TOPIC #a :FIRST");
    EXPECT_STREQ("FIRST", a->topic);
    EXPECT_EQ(2, list_count(a->topicHistory));
    EXPECT_STREQ("FIRST", a->topicHistory->text);
    line(":bob!~b@h TOPIC #a :");
    EXPECT_STREQ("", a->topic);
    std::vector<std::string> shown = prints_in(a->hwnd);
    // Three changes and the clearing. The empty topic has a message of its own.
    ASSERT_EQ(4u, shown.size());
    EXPECT_EQ("* bob cleared the topic", shown[3]);
    // The TOPIC line also taught the address list who bob is.
    EXPECT_EQ("bob!~b@h", std::string(ial_get_address("bob", nullptr, conn)->text));
    // A topic for a channel without a window is ignored and must not end up in #a.
    line(":bob!~b@h TOPIC #nowindow :x");
    EXPECT_EQ(4u, prints_in(a->hwnd).size());
}

TEST_F(ServerCommandsTest, TopicRefreshesTheCaptionAndStripsOthersCodes)
{
    Window *a = channel("#a", {"bob"});
    option_set(OPT_STRIP_FLAGS, 1);  // bold
    line(":bob!~b@h TOPIC #a :\x02loud\x02 news");
    // The codes are stripped for the caption and the printed line only.
    EXPECT_NE(std::string::npos, fake().captions["#a"].find(": loud news"));
    EXPECT_STREQ("\x02loud\x02 news", a->topic);  // the stored topic keeps its codes
    EXPECT_EQ("* bob changes topic to 'loud news'", prints_in(a->hwnd).back());
    // The own topic is shown as typed.
    line(":alice!~a@h TOPIC #a :\x02mine\x02");
    EXPECT_EQ("* alice changes topic to '\x02mine\x02'", prints_in(a->hwnd).back());
    line(":bob!~b@h TOPIC #a :");
    // With the topic empty, the colon that comes before it in the caption goes too.
    EXPECT_EQ(std::string::npos, fake().captions["#a"].find(':'));
    // With stripping off, another user's codes stay in the printed line, as the own ones did with
    // it on.
    option_set(OPT_STRIP_FLAGS, 0);
    line(":bob!~b@h TOPIC #a :\x02kept\x02");
    EXPECT_EQ("* bob changes topic to '\x02kept\x02'", prints_in(a->hwnd).back());
}

TEST_F(ServerCommandsTest, KillRefreshesTheCaptionsOfChannelsThatHeldTheVictim)
{
    channel("#a", {"bob", "amy"});
    channel("#b", {"amy"});
    line(":irc.test.local KILL bob :gone");
    // The number is the count of nicks left: #a held bob and amy, and after the kill only amy.
    EXPECT_NE(std::string::npos, fake().captions["#a"].find("[1]"));
    EXPECT_EQ(0u, fake().captions.count("#b"));  // bob was not there: no refresh
}

TEST_F(ServerCommandsTest, IrcxKnockAndProp)
{
    Window *a = channel("#a");
    // 999 has no reason text, so only the nick is shown; 471 adds "(channel full)".
    line(":bob!~b@h KNOCK #a 999");
    line(":bob!~b@h KNOCK #a 471");
    EXPECT_EQ((std::vector<std::string>{"* Knock: bob", "* Knock: bob (channel full)"}), prints_in(a->hwnd));

    // MEMBERKEY reaches the MODE handler as a key change.
    struct Case {
        const char *raw, *sign, *key;
    } cases[] = {{":srv PROP #a MEMBERKEY :", "-k", ""}, {":srv PROP #a MEMBERKEY : :", "-k", ""},
                 {":srv PROP #a MEMBERKEY :secret", "+k", "secret"}};
    // The handler is called directly and not through line(), because it rewrites the parsed line
    // in place and the test reads the words afterwards. An empty key, also when written as ": :",
    // becomes "-k", and a given one becomes "+k".
    for (const Case &c : cases) {
        static ServerLine prop;
        // Clears only the fields in front of text; what lies from there on is left as it was.
        memset(&prop, 0, offsetof(ServerLine, text));
        buf_copy(prop.raw, c.raw);
        irc_tokenize_line(&prop);
        prop.conn = conn;
        // Set again in each round, so that an empty key afterwards shows the MODE handler removed
        // it.
        buf_copy(a->key, "old");
        irc_on_prop(&prop);
        EXPECT_STREQ("MODE", prop.words[1]);
        EXPECT_STREQ(c.sign, prop.words[3]) << c.raw;
        EXPECT_STREQ(c.key, a->key) << c.raw;
    }

    // The TOPIC property changes the window's topic just as a TOPIC line does.
    line(":srv PROP #a TOPIC :new topic");
    EXPECT_STREQ("new topic", a->topic);
}

}  // namespace
