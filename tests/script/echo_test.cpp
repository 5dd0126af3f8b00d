// /echo, /linesep, /ebeeps, /dqwindow and /beep.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/resstr.h"
#include "core/text.h"
#include "display/colour.h"
#include "display/print.h"
#include "events/event.h"
#include "events/services.h"
#include "irc/services.h"
#include "net/services.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/script_fixture.h"
#include "script/services.h"
#include "script/vars.h"
#include "win/window.h"

namespace {

// Runs /echo and related commands against hand-built windows and checks where each line lands,
// with which text, colour and print options. SetUp swaps three script hooks for recorders: command
// messages go to script_test::printed(), echoed lines to echo_lines, and separators are only
// counted. Keeping messages and echoed lines apart lets a test show that an error printed no text
// and the reverse. run clears none of these records, so a test with several commands clears them
// in between. TearDown unlinks and frees the windows and puts the hooks back.
struct EchoLine {
    HWND window;
    std::string text;
    uint32_t colour;
    PrintLineOptions opts;
};
std::vector<EchoLine> echo_lines;
int echo_separators;

struct Echo : ::testing::Test {
    ServerConnection conn{};
    // msgwin stays null unless a test adds that window, and TearDown skips it then.
    Window *status = nullptr, *chan = nullptr, *links = nullptr, *msgwin = nullptr;
    HWND saved_active = nullptr;

    // Links a zeroed window in at the head of win_list. The handle is only a number, and TearDown
    // or the test itself has to unlink and free the window.
    Window *add(HWND hwnd, int kind, int subtype, const char *name)
    {
        Window *w = (Window *)calloc(1, sizeof(Window));
        w->hwnd = hwnd;
        w->kind = kind;
        w->subtype = subtype;
        w->connection = &conn;
        strcpy(w->name, name);
        w->next = win_list;
        win_list = w;
        return w;
    }
    void SetUp() override
    {
        script_test::reset();
        echo_lines.clear();
        echo_separators = 0;
        script_print = [](HWND w, const char *t, uint32_t c) { script_test::printed().push_back({w, t, c}); };
        // print_opts is a global that holds the options of the line being added, so it is copied
        // during the call; after the command it is back to its defaults.
        script_add_line = [](HWND w, const char *t, uint32_t c) { echo_lines.push_back({w, t, c, print_opts}); };
        script_add_separator = [](HWND, uint32_t) { echo_separators++; };
        status = add((HWND)(uintptr_t)0x901, WIN_KIND_STATUS, 0, "Status Window");
        chan = add((HWND)(uintptr_t)0x902, WIN_KIND_CHANNEL, 0, "#chan");
        links = add((HWND)(uintptr_t)0x903, WIN_KIND_LINKS, 0, "Links");
        conn.status_window = status->hwnd;
        strcpy(conn.nick, "quibber");
        conn.next = conn_list;
        conn_list = &conn;
        // Tests move win_active to choose the active window, so the old value is kept for
        // TearDown.
        saved_active = win_active;
    }
    void TearDown() override
    {
        win_active = saved_active;
        conn_list = conn.next;
        for (Window *w : {msgwin, links, chan, status}) {
            if (!w)
                continue;
            // Walks the links, so a window at the head and one further down are removed the same
            // way, before the memory is freed.
            for (Window **p = &win_list; *p; p = &(*p)->next)
                if (*p == w) {
                    *p = w->next;
                    break;
                }
            free(w);
        }
        script_add_line = [](HWND w, const char *t, uint32_t c) { win_add_line(w, t, c); };
        script_add_separator = [](HWND w, uint32_t c) { win_add_separator(w, c); };
        script_hooks_reset();
    }
    int run(HWND window, const char *text, int mode = 0)
    {
        return script_run_command(window, text, nullptr, mode, nullptr, nullptr, &conn);
    }
    // Reduces the recorded messages to their texts, for tests that do not care about window or
    // colour.
    std::vector<std::string> printed_texts()
    {
        std::vector<std::string> out;
        for (auto &p : script_test::printed())
            out.push_back(p.text);
        return out;
    }
};

TEST_F(Echo, TargetsColoursAndText)
{
    const uint32_t normal = colour_ref(COLOUR_NORMAL);
    // A number outside 0 to 15 is still taken as the colour but becomes 0. 65540 is 65536 + 4, so
    // a value cut to 16 bits would wrongly pass as 4. An unknown item after "-c" gives the normal
    // colour, even with a 4 before it. Words that are no valid switch or window, like "-xyz" or
    // "#nosuchwindow", stay in the text. Window names match in any case, and double spaces shrink
    // to one.
    const struct {
        const char *line;
        HWND window;
        const char *text;
        uint32_t colour;
    } cases[] = {
        {"/echo -5 hello", chan->hwnd, "hello", 0},
        {"/echo 4 hello", chan->hwnd, "hello", 4},
        {"/echo 15 hello", chan->hwnd, "hello", 15},
        {"/echo 16 hello", chan->hwnd, "hello", 0},
        {"/echo 65540 hello", chan->hwnd, "hello", 0},
        {"/echo 99999999999999999999999 hello", chan->hwnd, "hello", 0},
        {"/echo -xyz hello", chan->hwnd, "-xyz hello", normal},
        {"/echo - hello", chan->hwnd, "- hello", normal},
        {"/echo -c \"Info text\" #chan hi", chan->hwnd, "hi", colour_ref(COLOUR_INFO)},
        {"/echo -c info #chan hi", chan->hwnd, "hi", colour_ref(COLOUR_INFO)},
        {"/echo 4 -c nosuchitem hi", chan->hwnd, "hi", normal},
        {"/echo #nosuchwindow hi", chan->hwnd, "#nosuchwindow hi", normal},
        {"/echo -s hi  there", status->hwnd, "hi there", normal},
        {"/echo #CHAN hi", chan->hwnd, "hi", normal},
        {"/echo Links hi", status->hwnd, "hi", normal},
    };
    for (const auto &c : cases) {
        echo_lines.clear();
        EXPECT_EQ(run(chan->hwnd, c.line), 1) << c.line;
        // Stops here when nothing was recorded, since the lines below read element 0.
        ASSERT_EQ(echo_lines.size(), 1u) << c.line;
        EXPECT_EQ(echo_lines[0].window, c.window) << c.line;
        EXPECT_EQ(echo_lines[0].text, c.text) << c.line;
        EXPECT_EQ(echo_lines[0].colour, c.colour) << c.line;
    }
    // Into a links window the line lands in the status window.
    echo_lines.clear();
    run(links->hwnd, "/echo hi");
    ASSERT_EQ(echo_lines.size(), 1u);
    EXPECT_EQ(echo_lines[0].window, status->hwnd);
    EXPECT_TRUE(printed_texts().empty());
}

TEST_F(Echo, ErrorsAndNothing)
{
    // Nothing at all after the command is accepted in silence, while a colour, window or switch
    // without text, as in the rows below, is an error.
    EXPECT_EQ(run(chan->hwnd, "/echo"), 1);
    EXPECT_TRUE(printed_texts().empty());
    const struct {
        const char *line;
        const char *message;
    } cases[] = {
        {"/echo 4", "* /echo: insufficient parameters"},
        {"/echo #chan", "* /echo: insufficient parameters"},
        {"/echo -s", "* /echo: insufficient parameters"},
        {"/echo -c \"Info text hi", "* /echo: invalid parameters"},
    };
    for (const auto &c : cases) {
        script_test::printed().clear();
        EXPECT_EQ(run(chan->hwnd, c.line), 0) << c.line;
        EXPECT_EQ(printed_texts(), (std::vector<std::string>{c.message})) << c.line;
    }
    EXPECT_TRUE(echo_lines.empty());
}

TEST_F(Echo, StatusActiveAndMessageWindows)
{
    // With status as the active window, "-s" and "-a" mean the same window and the line is added
    // once, not twice. With the channel active there are two lines, status first.
    win_active = status->hwnd;
    run(status->hwnd, "/echo -sa hi");
    EXPECT_EQ(echo_lines.size(), 1u);
    echo_lines.clear();
    win_active = chan->hwnd;
    run(chan->hwnd, "/echo -sa hi");
    ASSERT_EQ(echo_lines.size(), 2u);
    EXPECT_EQ(echo_lines[0].window, status->hwnd);
    EXPECT_EQ(echo_lines[1].window, chan->hwnd);
    // s, a and d together: status and the message window, not the active one.
    msgwin = add((HWND)(uintptr_t)0x904, WIN_KIND_QUERY, 2, "Message Window");
    // The "-d" target is found through this handle, so it has to be set before the command runs.
    conn.message_window = msgwin->hwnd;
    echo_lines.clear();
    run(chan->hwnd, "/echo -sad hi");
    ASSERT_EQ(echo_lines.size(), 2u);
    EXPECT_EQ(echo_lines[0].window, status->hwnd);
    EXPECT_EQ(echo_lines[1].window, msgwin->hwnd);
}

TEST_F(Echo, QuietAndPrintOptions)
{
    // "-q" holds the line back only together with the dot before the name; the next command has
    // "-q" alone and does print.
    run(chan->hwnd, "//.echo -q hi");
    EXPECT_TRUE(echo_lines.empty());
    run(chan->hwnd, "/echo -q hi");
    ASSERT_EQ(echo_lines.size(), 1u);
    EXPECT_EQ(echo_lines[0].text, "hi");
    echo_lines.clear();
    // One word packs six switches, with the 5 belonging to i; the letters after the digit are
    // still read as switches. The e shows up as two separators around a single line.
    run(chan->hwnd, "/echo -hi5tgne hi");
    ASSERT_EQ(echo_lines.size(), 1u);
    const PrintLineOptions &o = echo_lines[0].opts;
    EXPECT_EQ(o.wrap_column, -1);
    EXPECT_EQ(o.indent, 5);
    EXPECT_EQ(o.add_timestamp, 1);
    EXPECT_EQ(o.no_log, 1);
    EXPECT_EQ(o.count_activity, 0);
    EXPECT_EQ(echo_separators, 2);
    // Zero or a negative number gives no indent, while "-i" without a number, further down, means
    // 2.
    for (const char *sw : {"-i-3", "-i0"}) {
        echo_lines.clear();
        std::string line = std::string("/echo ") + sw + " hi";
        run(chan->hwnd, line.c_str());
        ASSERT_EQ(echo_lines.size(), 1u);
        EXPECT_EQ(echo_lines[0].opts.indent, 0) << sw;
    }
    echo_lines.clear();
    run(chan->hwnd, "/echo -i hi");
    ASSERT_EQ(echo_lines.size(), 1u);
    EXPECT_EQ(echo_lines[0].opts.indent, 2);
    // The options of the line never outlive it.
    EXPECT_EQ(print_opts.indent, 0);
    EXPECT_EQ(print_opts.wrap_column, 0);
}

TEST_F(Echo, BeepsAndMessageWindowSwitches)
{
    // This fixture does not save the option table, so the two options changed here are kept and
    // restored by the test.
    int saved_beep = option_get(OPT_BEEP_ON), saved_dq = option_get(OPT_SINGLE_MESSAGE_WINDOW);
    run(chan->hwnd, "/ebeeps off");
    EXPECT_EQ(option_get(OPT_BEEP_ON), 0);
    run(chan->hwnd, "/.ebeeps on");
    EXPECT_EQ(option_get(OPT_BEEP_ON), 1);
    // Two commands but one message: the second was run with the dot, which switches the beeps on
    // silently.
    EXPECT_EQ(printed_texts(), (std::vector<std::string>{"* Event beeps are off"}));
    script_test::printed().clear();
    // /dqwindow alone reports and changes nothing.
    option_set(OPT_SINGLE_MESSAGE_WINDOW, 1);
    run(chan->hwnd, "/dqwindow");
    EXPECT_EQ(option_get(OPT_SINGLE_MESSAGE_WINDOW), 1);
    run(chan->hwnd, "/dqwindow off");
    EXPECT_EQ(option_get(OPT_SINGLE_MESSAGE_WINDOW), 0);
    EXPECT_EQ(printed_texts(), (std::vector<std::string>{"* Message window is on", "* Message window is off"}));
    script_test::printed().clear();
    // A count of zero fails with result 0 and prints no message.
    EXPECT_EQ(run(chan->hwnd, "/beep 0"), 0);
    EXPECT_TRUE(printed_texts().empty());
    option_set(OPT_BEEP_ON, saved_beep);
    option_set(OPT_SINGLE_MESSAGE_WINDOW, saved_dq);
}

TEST_F(Echo, LineSeparators)
{
    // Three forms, for the window itself, the status window and a window by name, add one
    // separator each. The recorder ignores the window, so only the count is checked.
    run(chan->hwnd, "/linesep");
    run(chan->hwnd, "/linesep -s");
    run(chan->hwnd, "/linesep Links");
    EXPECT_EQ(echo_separators, 3);
    EXPECT_TRUE(printed_texts().empty());
}

// "=nick" names the running event's chat when it has that nick, else the first such chat.
TEST_F(Echo, AChatByNameIsTheRunningEventsWhenItHasTheNick)
{
    // Two chats whose nicks differ only in case, so both match "=bob". They live on the stack and
    // are linked with first in front, which makes first the answer when no event decides.
    DccChatSession first{}, second{};
    strcpy(first.nick, "bob");
    strcpy(second.nick, "BOB");
    first.state = second.state = 3;
    first.hwnd = (HWND)(uintptr_t)0x911;
    second.hwnd = (HWND)(uintptr_t)0x912;
    first.next = &second;
    // The windows carry the same handles as the chats, so that the handle found through a chat
    // leads to a window in win_list.
    Window *first_window = add(first.hwnd, WIN_KIND_QUERY, 3, "=bob");
    Window *second_window = add(second.hwnd, WIN_KIND_QUERY, 3, "=BOB");
    DccChatSession *saved = dcc_chats;
    dcc_chats = &first;
    EventContext event{};
    event.dcc_chat = &second;
    // The first pass runs inside the event and expects its chat, second; the next has no event and
    // expects first. The cast gives both list elements one type, which the loop needs.
    for (EventContext *in : {&event, (EventContext *)nullptr}) {
        echo_lines.clear();
        // Called directly because run passes no event context.
        script_run_command(status->hwnd, "/echo =bob hello", nullptr, 1, in, nullptr, &conn);
        ASSERT_EQ(1u, echo_lines.size());
        EXPECT_EQ(in ? second.hwnd : first.hwnd, echo_lines[0].window);
    }
    // Put back before first and second go out of scope, as the global list would otherwise lead
    // into dead stack memory.
    dcc_chats = saved;
    // TearDown knows only the fixture's own four windows, so these two are unlinked and freed
    // here.
    for (Window *w : {first_window, second_window}) {
        for (Window **p = &win_list; *p; p = &(*p)->next)
            if (*p == w) {
                *p = w->next;
                break;
            }
        free(w);
    }
}

}  // namespace
