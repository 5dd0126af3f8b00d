// A link lost while a walker or handler sends: the step goes on with the records it holds,
// sends nothing more, and the close (with DISCONNECT) comes once, from the posted message,
// whatever the DISCONNECT script then does to the connection.
#include "irc/channel_fixture.h"

#include <cctype>
#include <ostream>
#include <string>

#include "core/options.h"
#include "irc/helpers.h"
#include "win/window.h"

namespace {

// What the DISCONNECT script does.
enum LostScript { SCRIPT_NONE, SCRIPT_ENDS_CONNECTION, SCRIPT_RECONNECTS };

// A way to make the engine send. The test clears the fake's records between prepare and run, so
// what the preparation sent or printed does not count. Both are plain function pointers, so the
// lambdas capture nothing and reach the fixture through t.
struct LostStep {
    const char *name;
    void (*prepare)(ChannelTest &t);
    void (*run)(ChannelTest &t);
};

// GoogleTest uses this to print the parameter of a case; without it a failure would show the raw
// bytes of the struct.
std::ostream &operator<<(std::ostream &out, const LostStep &s)
{
    return out << s.name;
}

// "/join $1-" with "#a key" goes to the server as "JOIN #a key", as the executor sends it.
int lost_run_command(HWND, const char *command, const char *args, ServerConnection *conn)
{
    fake().commands.push_back(command);
    std::string line = command[0] == '/' ? command + 1 : command;
    size_t dollar = line.find("$1-");
    if (dollar != std::string::npos)
        line.replace(dollar, 3, args ? args : "");
    // Raises the command word alone and stops at the first blank, so a channel name or key keeps
    // its letter case. The cast is needed because toupper is undefined for negative char values.
    for (size_t i = 0; i < line.size() && line[i] != ' '; i++)
        line[i] = (char)toupper((unsigned char)line[i]);
    irc_send_line((line + "\n").c_str(), 0, conn);
    return 1;
}

// Sets the tag of all queued modes to 1, so that a single tick makes the queue send instead of
// waiting out the delay of 5 they were added with.
void lost_due_modes(ServerConnection *conn)
{
    for (TextLine *e = conn->delayed_modes; e; e = e->next)
        e->tag = 1;
}

// Each run must try to send at least once, which the test checks. Where several records are due,
// as with the three bans, the walk has to pass the remaining ones after the first failed send.
const LostStep lost_steps[] = {
    {"TimedUnbans",
     [](ChannelTest &t) {
         t.joined();
         for (const char *mask : {"*!*@a", "*!*@b", "*!*@c"})
             ban_timer_add("#test", mask, 1, t.conn);
     },
     [](ChannelTest &t) { ban_timer_tick(t.conn); }},
    {"DelayedAutoOps",
     [](ChannelTest &t) {
         t.joined("@alice bob carol dave");
         for (const char *nick : {"bob", "carol", "dave"})
             irc_autoop_queue_add(5, "#test", nick, 0, t.conn);
         lost_due_modes(t.conn);
     },
     [](ChannelTest &t) { irc_autoop_queue_tick(t.conn); }},
    {"ModeWithOwnOpAndProtect",
     [](ChannelTest &t) {
         // The MODE line below gives alice op and takes it from bob, who is put on the protect
         // list, so one line touches both cases.
         Window *w = t.joined("alice @bob @carol");
         w->modes[0] = 0;
         option_set(OPT_PROTECT_ON, 1);
         protect_list = list_append(nullptr, "bob", 0);
     },
     [](ChannelTest &t) { t.line(":carol!~c@h MODE #test +o-o alice bob"); }},
    {"OwnJoinModeRequest", [](ChannelTest &) {},
     [](ChannelTest &t) { t.line(":alice!~alice@127.0.0.1 JOIN :#new"); }},
    {"CtcpReply", [](ChannelTest &t) { t.joined(); },
     [](ChannelTest &t) { t.line(":bob!~b@h PRIVMSG alice :\001VERSION\001"); }},
    {"RejoinAfterKick",
     [](ChannelTest &t) {
         Window *w = t.joined();
         buf_copy(w->key, "sesame");
         option_set(OPT_KICK_SWITCH, 1);
     },
     [](ChannelTest &t) { t.line(":bob!~b@h KICK #test alice :out"); }},
    {"PerformAndRejoin",
     [](ChannelTest &t) {
         option_set(OPT_AFTER_LOGON_SWITCH, 1);
         option_set(OPT_REJOIN_ON_CONNECT, 1);
         for (const char *name : {"#a", "#k", "#b"}) {
             Window *w = irc_seam()->create_window(name, WIN_KIND_CHANNEL, 0, t.conn);
             w->channelState = 2;
             if (name[1] == 'k')
                 buf_copy(w->key, "key");
         }
     },
     [](ChannelTest &t) { conn_on_logged_on(t.conn); }},
    {"WhoisBatch",
     [](ChannelTest &t) { t.conn->max_whois_targets = 1; },
     [](ChannelTest &t) {
         // With one target per WHOIS the three nicks need three lines. The list must still be used
         // up after the first send fails, or the nicks left on it would have no owner.
         TextLine *nicks = nullptr;
         for (const char *nick : {"bob", "carol", "dave"})
             nicks = list_append(nicks, nick, 0);
         char line[BUF_LINE];
         irc_send_whois_batch(&nicks, line, t.conn);
         EXPECT_EQ(nullptr, nicks);
     }},
    {"FloodRelease",
     [](ChannelTest &t) {
         // Three lines wait in the queue as if a check were under way; the PONG in the run step is
         // what releases them.
         option_set(OPT_FLOOD_ON, 1);
         for (const char *line : {"PRIVMSG bob :1\n", "PRIVMSG bob :2\n", "PRIVMSG bob :3\n"})
             t.conn->flood_queue = flood_queue_add(t.conn->flood_queue, line, 0);
         t.conn->flood_waiting = 1;
     },
     [](ChannelTest &t) { t.line(":srv PONG srv :FLOODCHECK"); }},
};

// Runs a step with a link that fails at its first send. The seam is a copy of the fake's with
// run_command replaced, and it is a member so that the pointer given to irc_set_seam stays good
// for the whole test.
struct LostLink : ChannelTest, ::testing::WithParamInterface<std::tuple<LostStep, LostScript>> {
    IrcSeam seam{};
    TextLine *saved_protect = nullptr;

    void SetUp() override
    {
        ChannelTest::SetUp();
        saved_protect = protect_list;
        protect_list = nullptr;
        seam = *fake_seam();
        seam.run_command = lost_run_command;
        irc_set_seam(&seam);
    }
    void TearDown() override
    {
        // The list made by the step is freed before the saved pointer goes back; in the other
        // order the saved list would be freed.
        list_free(&protect_list);
        protect_list = saved_protect;
        ChannelTest::TearDown();
    }
    // Events are recorded as a name, a blank and a number. Searching with the blank keeps a longer
    // name with the same beginning from being counted.
    int count_events(const char *name)
    {
        int n = 0;
        for (const std::string &e : fake().events)
            n += e.rfind(std::string(name) + " ", 0) == 0;
        return n;
    }
};

TEST_P(LostLink, TheStepGoesOnSendingNothingAndTheLinkClosesOnceAfterwards)
{
    const LostStep &step = std::get<0>(GetParam());
    const LostScript script = std::get<1>(GetParam());
    step.prepare(*this);
    fake().sent.clear();
    fake().prints.clear();
    fake().events.clear();
    fake().posts.clear();
    if (script == SCRIPT_ENDS_CONNECTION)
        fake().destroy_in = "DISCONNECT";
    if (script == SCRIPT_RECONNECTS) {
        // Without rejoin the new attempt closes the channel windows the step held.
        option_set(OPT_REJOIN_ON_CONNECT, 0);
        fake().on_event = [](ServerConnection *c, const char *name) {
            if (std::string(name) == "DISCONNECT")
                server_connect_now(1, c);
        };
    }
    // One planned result, used up by the first send. A later send would no longer fail and would
    // show up in fake().sent, which is why that must stay empty.
    fake().send_plan = {-2};

    step.run(*this);
    // The first send failed: nothing else went out, nothing closed yet.
    EXPECT_EQ("", fake().sent);
    EXPECT_TRUE(fake().send_plan.empty()) << "the step never sent";
    ASSERT_TRUE(conn_is_valid(conn));
    EXPECT_EQ(LINK_LOST_WRITE, conn->link_lost);
    EXPECT_FALSE(conn_can_send(conn));
    EXPECT_EQ(0, count_events("DISCONNECT"));
    EXPECT_EQ(0, count_prints(status + "1505 disconnected"));

    // Kept for the conn_is_valid question below, because conn itself is cleared when the script
    // ends the connection. The old pointer is never followed.
    ServerConnection *was = conn;
    deliver_posts();
    EXPECT_EQ(1, count_events("DISCONNECT"));
    EXPECT_EQ(1, count_prints(status + "6005 "));
    EXPECT_EQ(1, count_prints(status + "1505 disconnected"));
    EXPECT_EQ(script == SCRIPT_ENDS_CONNECTION, !conn_is_valid(was));
    // Both pointers to the destroyed record are cleared, so nothing after this can use it.
    if (script == SCRIPT_ENDS_CONNECTION)
        conn = fixture_conn() = nullptr;
    // The upkeep and another delivery find nothing stale and close nothing again.
    conn_tick(1);
    deliver_posts();
    EXPECT_EQ(1, count_events("DISCONNECT"));
    EXPECT_EQ(1, count_prints(status + "1505 disconnected"));
}

using LostParam = std::tuple<LostStep, LostScript>;

// Joins the step's name and the script's ending, such as "TimedUnbansThenEnded". The array is
// indexed by the LostScript value and must keep that enum's order. GoogleTest needs these names
// unique and made of letters, digits and underscores.
std::string lost_case_name(const ::testing::TestParamInfo<LostParam> &info)
{
    static const char *scripts[] = {"", "ThenEnded", "ThenReconnected"};
    return std::string(std::get<0>(info.param).name) + scripts[std::get<1>(info.param)];
}

// Nine steps with three scripts each give 27 cases; a step added to lost_steps gets its three
// without a change here.
INSTANTIATE_TEST_SUITE_P(EveryWalkerAndHandlerThatSends, LostLink,
                         ::testing::Combine(::testing::ValuesIn(lost_steps),
                                            ::testing::Values(SCRIPT_NONE, SCRIPT_ENDS_CONNECTION, SCRIPT_RECONNECTS)),
                         lost_case_name);

}  // namespace
