// Every place where the engine or the nick colours run script (an event, a command, an
// evaluation, a colour mask, the debug filter), with a script that ends the link right there:
// it disconnects, destroys the connection or connects again. The step must stop or go on
// without touching anything the script freed, and sends and walks run no script at all.
#include "irc/channel_fixture.h"

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>

#include "core/options.h"
#include "core/settings.h"
#include "display/cnick.h"
#include "irc/helpers.h"
#include "script/records.h"
#include "script/services.h"
#include "win/window.h"

namespace {

// How the script ends the link.
enum Ending { END_DISCONNECT, END_DESTROY, END_RECONNECT };

// Where the script is reached: the seam's evaluation or command, an event firing, or a
// colour rule's mask (an identifier the evaluator asks the alias hook for).
enum Reach { REACH_EVAL, REACH_COMMAND, REACH_EVENT, REACH_MASK };

// One row of the table. prepare runs before the script is armed, so the channel, options and rules
// can be set up without ending the link; run is the single engine step during which the trigger
// must be reached.
struct EndsCase {
    const char *name;
    Reach reach;
    const char *trigger;  // the text, command or event; with REACH_EVENT "NAME n": its nth firing
    void (*prepare)(ChannelTest &t);
    void (*run)(ChannelTest &t);
};

// GoogleTest uses this to print a row by its name in failure messages.
std::ostream &operator<<(std::ostream &out, const EndsCase &c)
{
    return out << c.name;
}

// The state that the hooks share with the running test. While row is null no trigger counts and
// the link stays up.
struct Armed {
    const EndsCase *row = nullptr;
    Ending ending = END_DISCONNECT;
    int firings = 0;  // triggers seen
    int named = 0;    // firings of the row's event
    int ended = 0;    // times the script ended the link
};

// The hooks are lambdas without captures, so they cannot hold the test object and reach the state
// through this function.
Armed &armed()
{
    static Armed a;
    return a;
}

// Ends the link at most once for each test. A later trigger still counts as a firing but finds
// ended already raised, and a connection that is no longer valid is left alone.
void end_link(ServerConnection *conn)
{
    Armed &a = armed();
    if (!conn_is_valid(conn) || a.ended)
        return;
    // Raised before the link is ended, because ending it can fire events and evaluations of its
    // own that come back here.
    a.ended++;
    switch (a.ending) {
    case END_DISCONNECT: conn_disconnect("", 15, conn); break;
    case END_DESTROY:
        // The fixture's pointer is cleared before the connection goes, so neither the test nor the
        // teardown picks up a dead one.
        if (fixture_conn() == conn)
            fixture_conn() = nullptr;
        conn_destroy(conn);
        break;
    case END_RECONNECT: server_connect_now(1, conn); break;
    }
}

// The trigger may stand anywhere in the text, so "$flt(" is found inside a longer expression. A
// row answers only to its own way of being reached.
int matches(Reach reach, const char *text)
{
    const EndsCase *row = armed().row;
    return row && row->reach == reach && text && strstr(text, row->trigger);
}

// Copies the fixture's fake seam and wraps three of its calls. Everything else behaves as in the
// other engine tests, and the wrapped calls still end in the fake's own.
IrcSeam ending_seam()
{
    IrcSeam s = *fake_seam();
    // The link ends before the fake answers. The engine thus gets an ordinary result back from a
    // call during which its connection went away, and must check before going on.
    s.eval_text = [](HWND window, char *text, const char *arg, ServerConnection *conn) {
        if (matches(REACH_EVAL, text)) {
            armed().firings++;
            end_link(conn);
        }
        return fake_seam()->eval_text(window, text, arg, conn);
    };
    s.run_command = [](HWND window, const char *command, const char *args, ServerConnection *conn) {
        if (matches(REACH_COMMAND, command)) {
            armed().firings++;
            end_link(conn);
        }
        return fake_seam()->run_command(window, command, args, conn);
    };
    s.event_fire = [](ServerConnection *conn, Window *w, ServerLine *l, const char *name, int n, int phase,
                      int *halted, EventExtra *extra) {
        // The fake records the event first and its result is kept, so the return value does not
        // depend on whether the link was ended.
        int r = fake_seam()->event_fire(conn, w, l, name, n, phase, halted, extra);
        const EndsCase *row = armed().row;
        if (row && row->reach == REACH_EVENT) {
            // The trigger is an event name, a blank and a number. For "JOIN 2" the blank is at 4,
            // so the first four characters must equal the whole event name, and atoi reads the 2
            // behind it.
            std::string trigger = row->trigger;
            size_t blank = trigger.find(' ');
            if (trigger.compare(0, blank, name) == 0) {
                // Each firing of the name is counted and only the chosen one acts. JOIN fires once
                // before and once after the default handling, so 1 and 2 pick the two phases.
                if (++armed().named == atoi(trigger.c_str() + blank + 1)) {
                    armed().firings++;
                    end_link(conn);
                }
            }
        }
        return r;
    };
    return s;
}

// A colour rule whose mask is the identifier $endlink.
void colour_rule(ChannelTest &)
{
    // Finding a nick's colour now means evaluating the rule's mask. $endlink is unknown to the
    // evaluator, which asks the custom_identifier hook set in SetUp, and that hook ends the link.
    option_set(OPT_CNICK_ON, 1);
    cnick_parse(cnick_new(), "$endlink,4");
}

// Gives the connection a debug window and a filter named flt. Lines shown there are first
// evaluated through a call that starts with "$flt(", the text the debug rows wait for.
void debug_filter(ChannelTest &t)
{
    irc_seam()->create_window("@debug", WIN_KIND_CUSTOM, 0, t.conn);
    buf_copy(t.conn->debug_target, "@debug");
    buf_copy(t.conn->debug_filter, "flt");
}

// The rows are grouped by the way the script is reached. Each one names the step that gets there,
// and the suite below runs it with every kind of ending.
const EndsCase ends_cases[] = {
    // Sends inside walks: the filter runs after the walk, from the posted flush.
    {"DebugFilterAfterTheAutoOpTick", REACH_EVAL, "$flt(",
     [](ChannelTest &t) {
         t.joined("@alice bob carol dave");
         debug_filter(t);
         for (const char *nick : {"bob", "carol", "dave"})
             irc_autoop_queue_add(5, "#test", nick, 0, t.conn);
         // The entries were queued with a delay of 5; setting the tag to 1 makes all three due at
         // the next tick, so a single call walks and sends them all.
         for (TextLine *e = t.conn->delayed_modes; e; e = e->next)
             e->tag = 1;
     },
     [](ChannelTest &t) { irc_autoop_queue_tick(t.conn); }},
    {"DebugFilterAfterTheTimedUnbans", REACH_EVAL, "$flt(",
     [](ChannelTest &t) {
         t.joined();
         debug_filter(t);
         // Three bans of one second each run out in the same tick, so there is more than one send
         // in the walk.
         for (const char *mask : {"*!*@a", "*!*@b", "*!*@c"})
             ban_timer_add("#test", mask, 1, t.conn);
     },
     [](ChannelTest &t) { ban_timer_tick(t.conn); }},
    {"DebugFilterOfAReceivedLine", REACH_EVAL, "$flt(", [](ChannelTest &t) { debug_filter(t); },
     [](ChannelTest &t) { t.line(":srv PING :x"); }},
    // Colour masks: evaluated before the handlers walk, never while an entry is matched.
    {"ColourMaskOnTheOwnChannelSend", REACH_MASK, "endlink",
     [](ChannelTest &t) {
         t.joined();
         colour_rule(t);
     },
     [](ChannelTest &t) { irc_send_line("PRIVMSG #test :hello\n", 0, t.conn); }},
    {"ColourMaskOnAMessageFromANewAddress", REACH_MASK, "endlink",
     [](ChannelTest &t) {
         t.joined();
         colour_rule(t);
     },
     [](ChannelTest &t) { t.line(":bob!~b@new.host PRIVMSG #test :hi"); }},
    {"ColourMaskOnNick", REACH_MASK, "endlink",
     [](ChannelTest &t) {
         t.joined();
         colour_rule(t);
     },
     [](ChannelTest &t) { t.line(":bob!~b@h NICK :bobby"); }},
    {"ColourMaskOnNames", REACH_MASK, "endlink", [](ChannelTest &t) {
         // Only the own join is done beforehand. The names arrive in the step itself, with the
         // rule already in place, so the mask is evaluated while a nick list is being filled.
         t.line(":alice!~alice@127.0.0.1 JOIN :#test");
         colour_rule(t);
     },
     [](ChannelTest &t) { t.line(":srv 353 alice = #test :@alice bob carol dave"); }},
    {"ColourMaskOnAnotherJoin", REACH_MASK, "endlink",
     [](ChannelTest &t) {
         t.joined();
         colour_rule(t);
     },
     [](ChannelTest &t) { t.line(":erin!~e@h JOIN :#test"); }},
    {"ColourMaskOnMode", REACH_MASK, "endlink",
     [](ChannelTest &t) {
         t.joined();
         colour_rule(t);
     },
     [](ChannelTest &t) { t.line(":alice!~a@h MODE #test +o-v bob carol"); }},
    {"ColourMaskOnAQuitShownInTwoChannels", REACH_MASK, "endlink",
     [](ChannelTest &t) {
         // Bob is put on a second channel before the rule exists. The quit then has two windows to
         // visit, and the second must not be touched if the script has freed it.
         t.joined();
         t.line(":alice!~alice@127.0.0.1 JOIN :#two");
         t.line(":srv 353 alice = #two :alice bob");
         colour_rule(t);
     },
     [](ChannelTest &t) { t.line(":bob!~b@h QUIT :bye"); }},
    {"ColourMaskAtTheRecolouringTick", REACH_MASK, "endlink",
     [](ChannelTest &t) {
         t.joined();
         colour_rule(t);
     },
     [](ChannelTest &) {
         // Marking alone colours nothing; the second call does the work for every marked nick,
         // without a received line to start it.
         nicklist_mark_all();
         nicklist_recolour_marked();
     }},
    // The own rejoin of a kept window: either firing of JOIN ends the link.
    {"OwnRejoinJoinPrePhase", REACH_EVENT, "JOIN 1",
     [](ChannelTest &t) { t.joined()->channelState = 3; },
     [](ChannelTest &t) { t.line(":alice!~alice@127.0.0.1 JOIN :#test"); }},
    {"OwnRejoinJoinPostPhase", REACH_EVENT, "JOIN 2",
     [](ChannelTest &t) { t.joined()->channelState = 3; },
     [](ChannelTest &t) { t.line(":alice!~alice@127.0.0.1 JOIN :#test"); }},
    {"OwnJoinOfANewChannelPostPhase", REACH_EVENT, "JOIN 2", [](ChannelTest &) {},
     [](ChannelTest &t) { t.line(":alice!~alice@127.0.0.1 JOIN :#new"); }},
    // Every other evaluation and command of the engine.
    {"FullNameAtLogon", REACH_EVAL, "Alice Real", [](ChannelTest &) {},
     [](ChannelTest &t) {
         // The connect event is delivered by hand after the connection attempt, which takes the
         // engine to its logon, where the full name is evaluated.
         server_connect_now(1, t.conn);
         conn_on_socket_connect((uintptr_t)t.conn->socket, SOCK_EV_CONNECT);
     }},
    {"FingerReply", REACH_EVAL, "Alice Real", [](ChannelTest &t) { t.joined(); },
     [](ChannelTest &t) { t.line(":bob!~b@h PRIVMSG alice :\001FINGER\001"); }},
    {"QuitMessage", REACH_EVAL, "gone fishing", [](ChannelTest &) { buf_copy(settings_quit_message, "gone fishing"); },
     [](ChannelTest &t) { irc_send_quit(t.conn); }},
    {"IgnoreOfAFloodingRequester", REACH_COMMAND, "/!ignore",
     [](ChannelTest &t) {
         // The limits are set low enough for the three automatic replies in the step to count as a
         // flood.
         option_set(OPT_FLOOD_ON, 1);
         option_set(OPT_FLOOD_VALUE_3, 1);
         option_set(OPT_FLOOD_VALUE_4, 30);
         // Static because current_event still points to it after prepare has returned. The memset
         // covers only the members in front of the text buffer.
         static ServerLine request;
         memset(&request, 0, offsetof(ServerLine, text));
         static char nick[] = "bob", address[] = "~bob@127.0.0.1";
         request.words[0] = nick;
         request.user_host = address;
         fake().event_line = &request;
         t.conn->current_event = reinterpret_cast<EventContext *>(&request);
         t.conn->flood_waiting = 1;
     },
     [](ChannelTest &t) {
         // The loop does not stop when the link ends, so sends left over are made on a connection
         // that may be gone and have to be refused.
         for (int i = 0; i < 3; i++)
             irc_send_line("NOTICE bob :an automatic reply\n", SEND_AUTOMATIC, t.conn);
         // The pointer is taken back only if the connection still exists; after a destroy there is
         // nothing to write to.
         if (conn_is_valid(t.conn))
             t.conn->current_event = nullptr;
     }},
    {"KickRejoin", REACH_COMMAND, "/join",
     [](ChannelTest &t) {
         t.joined();
         option_set(OPT_KICK_SWITCH, 1);
     },
     [](ChannelTest &t) { t.line(":bob!~b@h KICK #test alice :out"); }},
    {"JoinOnInvite", REACH_COMMAND, "/join", [](ChannelTest &) { option_set(OPT_AUTOJOIN_ON_INVITE, 1); },
     [](ChannelTest &t) { t.line(":bob!~b@h INVITE alice :#x"); }},
    {"PerformLines", REACH_COMMAND, "/first",
     [](ChannelTest &) {
         option_set(OPT_PERFORM_ON, 1);
         // The second line gives the walk something left to do when the first one ends the link.
         perform_list = list_append(perform_list, "All Networks,/first", 0);
         perform_list = list_append(perform_list, "All Networks,/second", 0);
     },
     [](ChannelTest &t) { conn_on_logged_on(t.conn); }},
    {"RejoinOnConnect", REACH_COMMAND, "/join",
     [](ChannelTest &t) {
         option_set(OPT_REJOIN_ON_CONNECT, 1);
         // Two waiting channels for the same reason: the join of one ends the link while the other
         // is still to come.
         for (const char *name : {"#a", "#b"})
             irc_seam()->create_window(name, WIN_KIND_CHANNEL, 0, t.conn)->channelState = 2;
     },
     [](ChannelTest &t) { conn_autojoin(t.conn); }},
    {"ServerFromTheLinksList", REACH_COMMAND, "server", [](ChannelTest &) {},
     [](ChannelTest &t) { links_connect_from_line("irc.example.org [1] irc.example.org", t.conn); }},
};

// Runs each row of ends_cases with each Ending. SetUp installs the wrapped seam and the identifier
// hook but leaves them unarmed; the test body arms them just before the step.
struct LinkEndsInScript : ChannelTest, ::testing::WithParamInterface<std::tuple<EndsCase, Ending>> {
    IrcSeam seam{};
    TextLine *saved_perform = nullptr;
    char saved_quit[BUF_LINE] = "";

    void SetUp() override
    {
        ChannelTest::SetUp();
        saved_perform = perform_list;
        perform_list = nullptr;
        buf_copy(saved_quit, settings_quit_message);
        seam = ending_seam();
        // The seam is set by address, so it is a member and lives as long as the test.
        irc_set_seam(&seam);
        script_hooks.custom_identifier = [](EvalContext *ctx, TextLine *) {
            if (armed().row && armed().row->reach == REACH_MASK) {
                armed().firings++;
                end_link(ctx->conn);
            }
            // The mask evaluates to "*", which fits every address, so the rule applies as usual
            // even when the link has just been ended or no row is armed.
            strcpy(ctx->value, "*");
            return (int)IDF_VALUE;
        };
        armed() = Armed();
    }
    void TearDown() override
    {
        // Disarmed first, since the rest of the teardown can still reach the hooks.
        armed() = Armed();
        script_hooks_reset();
        cnick_free_all();
        list_free(&perform_list);
        perform_list = saved_perform;
        buf_copy(settings_quit_message, saved_quit);
        // The test's own pointer may be out of date after a destroy; the base teardown gets
        // whatever the fixture holds now, which can be null.
        conn = fixture_conn();
        ChannelTest::TearDown();
    }
};

TEST_P(LinkEndsInScript, TheStepTouchesNothingTheScriptFreed)
{
    const EndsCase &row = std::get<0>(GetParam());
    row.prepare(*this);
    // Messages posted during the preparation are dropped, so only those of the step itself are
    // delivered below.
    fake().posts.clear();
    armed().row = &row;
    armed().ending = std::get<1>(GetParam());

    row.run(*this);
    // Some rows reach their script only here: the debug filter waits for the posted flush and does
    // not run inside the send.
    deliver_posts();
    // The script ran, and ended the link once; what is left still works.
    EXPECT_GE(armed().firings, 1) << "the script was never reached";
    EXPECT_EQ(1, armed().ended);
    // Disarmed before the checks that follow, so the tick and the nick list update run without
    // another ending.
    armed().row = nullptr;
    conn = fixture_conn();
    if (armed().ending == END_DESTROY) {
        EXPECT_EQ(nullptr, conn);
        return;
    }
    ASSERT_TRUE(conn_is_valid(conn));
    // A tick, its posts and a nick added to the channel, if its window is still there, use the
    // connection's lists once more and would run into anything left dangling.
    conn_tick(1);
    deliver_posts();
    if (Window *w = chan())
        nicklist_update("zed", w, NICK_ADD, 1);
}

// Builds names such as "KickRejoinDestroys". The endings are indexed by the enum's value, so their
// order must follow Ending, and row names must be unique and made of letters and digits, as
// GoogleTest requires.
std::string ends_case_name(const ::testing::TestParamInfo<std::tuple<EndsCase, Ending>> &info)
{
    static const char *endings[] = {"Disconnects", "Destroys", "Reconnects"};
    return std::string(std::get<0>(info.param).name) + endings[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryScriptOfTheEngine, LinkEndsInScript,
                         ::testing::Combine(::testing::ValuesIn(ends_cases),
                                            ::testing::Values(END_DISCONNECT, END_DESTROY, END_RECONNECT)),
                         ends_case_name);

// A send runs no script: the debug filter and the own nick's colour wait for the posted
// flush, and the filtered copies keep their order before a received line.
TEST_F(ChannelTest, ASendRunsNoScriptAndItsDebugCopiesKeepTheirOrder)
{
    // Both this and the seam are static because the lambda has no captures; the vector is cleared
    // since it would outlive a repeated run.
    static std::vector<std::string> evaluated;
    evaluated.clear();
    static IrcSeam seam = *fake_seam();
    irc_set_seam(&seam);
    joined();
    debug_filter(*this);
    seam.eval_text = [](HWND, char *text, const char *arg, ServerConnection *) {
        evaluated.push_back(arg ? arg : "");
        // Echoes the argument, so the filter lets each line through unchanged and the order can be
        // read from the prints.
        buf_copy(text, BUF_LINE, arg ? arg : "");
        return text;
    };
    fake().posts.clear();
    irc_send_line("PRIVMSG #test :one\n", 0, conn);
    irc_send_line("PRIVMSG #test :two\n", 0, conn);
    EXPECT_TRUE(evaluated.empty());
    // Two sends share one posted flush: the second finds it already on its way.
    ASSERT_EQ(1u, fake().posts.size());
    EXPECT_EQ((intptr_t)MSG_CONN_FLUSH, fake().posts[0][0]);
    // The message carries the connection's id and not its address, so one delivered late does not
    // depend on a pointer that may be gone.
    EXPECT_EQ((intptr_t)conn->id, fake().posts[0][1]);
    // A received line lets the held copies out first.
    fake().prints.clear();
    line(":srv PING :x");
    std::vector<std::string> shown;
    // Keeps the sent and received copies only, and cuts off what each print has in front of its
    // "|".
    for (const std::string &p : fake().prints)
        if (p.find("-> ") != std::string::npos || p.find("<- ") != std::string::npos)
            shown.push_back(p.substr(p.find('|') + 1));
    // The min keeps the range inside the vector: with fewer than three lines the comparison fails
    // instead of reading past the end.
    EXPECT_EQ((std::vector<std::string>{"-> " + std::string(conn->server_name) + " PRIVMSG #test :one",
                                        "-> " + std::string(conn->server_name) + " PRIVMSG #test :two",
                                        "<- :srv PING :x"}),
              std::vector<std::string>(shown.begin(), shown.begin() + std::min<size_t>(shown.size(), 3)));
    // Puts the fixture's seam back, as this test changed it in its body and not in a SetUp with a
    // matching TearDown.
    irc_set_seam(fake_seam());
}

}  // namespace
