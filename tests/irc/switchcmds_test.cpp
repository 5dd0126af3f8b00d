// The IRC behaviour switches typed or run by scripts: the settings they change (on disk too),
// the connection fields, what they print and what reaches the server or the debug file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel_fixture.h"
#include "core/trace.h"
#include "core/ini_temp.h"
#include "core/settings.h"
#include "irc/helpers.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"
#include "app/toolbarcmd.h"

namespace {

// The one record of what a command displays. SetUp points the print, add-line and separator hooks
// at it, so lines and separators stand in the order they were shown. Being static it outlives a
// test, so it has to be cleared before a command whose output is compared.
std::vector<std::string> &swshown()
{
    static std::vector<std::string> s;
    return s;
}

// String loader put in place of the real one. A message comes back as its own number followed by
// its placeholders, so an expected "785 600" names both the message chosen and the argument
// formatted into it, whatever the wording or language of the real text.
int switch_strings(int lang, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 701: text = "701"; break;
    case 702: text = "702"; break;
    case 727: text = "727"; break;
    case 728: text = "728"; break;
    case 735: text = "735 %s"; break;
    case 736: text = "736"; break;
    case 784: text = "784"; break;
    case 785: text = "785 %d"; break;
    case 786: text = "786"; break;
    case 801: text = "801"; break;
    case 802: text = "802"; break;
    case 803: text = "803"; break;
    case 804: text = "804 %d %d %d %d"; break;
    case 805: text = "805 %d"; break;
    case 862: text = "862"; break;
    case 863: text = "863"; break;
    case 905: text = "905"; break;
    case 906: text = "906"; break;
    // The refusals keep a readable text with the command's name in it, so a test also sees which
    // command was reported.
    case 2201: text = "* /%s: insufficient parameters"; break;
    case 2206: text = "* /%s: invalid parameters"; break;
    case 2225: text = "* /%s: not connected to a server"; break;
    // Ids not listed here go to the channel tests' loader, which keeps the messages of the base
    // fixture working.
    default: return channel_strings(lang, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// Runs the channel tests' connection against a temporary settings folder, with the output hooks
// redirected. TearDown undoes these changes and leaves the base fixture's own TearDown for last.
struct SwitchCmds : ChannelTest {
    IniTemp temp{"switches"};
    char saved_folder[BUF_PATH], saved_main[BUF_PATH];

    void SetUp() override
    {
        ChannelTest::SetUp();
        // The two paths are global buffers overwritten in place below, so their contents are
        // copied out here; TearDown copies them back before the temporary folder's object goes
        // away.
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_folder, temp.folder.c_str());
        buf_copy(settings_main_file, temp.path("quib.ini").c_str());
        res_set_string_loader(switch_strings);
        swshown().clear();
        // The window and the last argument are dropped: these tests compare what was shown and in
        // which order, not where.
        script_print = [](HWND, const char *t, uint32_t) { swshown().push_back(t); };
        script_add_line = [](HWND, const char *t, uint32_t) { swshown().push_back(t); };
        script_add_separator = [](HWND, uint32_t) { swshown().push_back("--"); };
        // run() hands this window to the interpreter as the one the command was typed in, so it
        // must exist before the first command.
        Window *status_record = irc_seam()->create_window("Status Window", WIN_KIND_STATUS, 0, conn);
        conn->status_window = status_record->hwnd;
        buf_copy(conn->server_name, "irc.test.local");
        // The toolbar's synchronisations are built: they join the record of calls.
        toolbar_sync_observer = [](const char *name) { trace_call(name); };
    }
    void TearDown() override
    {
        // The hooks get fresh forwarders to the window functions rather than saved values, so a
        // later test prints to windows again and not into swshown().
        script_print = [](HWND w, const char *t, uint32_t c) { win_print_line(w, t, c); };
        script_add_line = [](HWND w, const char *t, uint32_t c) { win_add_line(w, t, c); };
        script_add_separator = [](HWND w, uint32_t c) { win_add_separator(w, c); };
        toolbar_sync_observer = nullptr;
        script_clear_error();
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_main_file, saved_main);
        ChannelTest::TearDown();
    }
    // Runs a line as if typed in the status window and returns the command's own result: the tests
    // expect 1 for a command carried out, also when it only reports, and 0 for one refused.
    int run(const char *text)
    {
        return script_run_command(conn->status_window, text, nullptr, 0, nullptr, nullptr, conn);
    }
    // Reads a settings line back from the file. The cache is dropped first; otherwise the answer
    // could come from memory and would not show that the command wrote anything. A missing key
    // gives an empty string.
    std::string on_disk(const char *key)
    {
        ini_cache_drop_all();
        char out[BUF_LINE];
        ini_read("options", key, "", out, BUF_LINE, settings_main_file);
        return out;
    }
    // Takes the number at place p, counted from 0, in a comma-separated line. For "1,0,5" and p =
    // 2 the start moves from 0 to 2 to 4, and atoi reads 5. The line must have at least p commas:
    // after a failed find, npos + 1 is 0 and the scan is back at the front.
    static int position(const std::string &vector, int p)
    {
        size_t at = 0;
        for (int i = 0; i < p; i++)
            at = vector.find(',', at) + 1;
        return atoi(vector.c_str() + at);
    }
};

// The cases run in order on one connection, so a bare "/ajinvite" reports the 1 left by the line
// before. An unknown word such as "maybe" also reports without changing, and "ON" shows that case
// does not matter.
TEST_F(SwitchCmds, OnOffSwitchesReportTheirStateAndReachTheDisk)
{
    const struct {
        const char *line;
        OptionKey key;
        const char *vector;
        int value;
        const char *shown;
    } cases[] = {
        {"/ajinvite on", OPT_AUTOJOIN_ON_INVITE, "n3", 1, "701"},
        {"/ajinvite", OPT_AUTOJOIN_ON_INVITE, "n3", 1, "701"},
        {"/ajinvite off", OPT_AUTOJOIN_ON_INVITE, "n3", 0, "702"},
        {"/ctcps off", OPT_CTCPS_ON, "n2", 0, "728"},
        {"/ctcps maybe", OPT_CTCPS_ON, "n2", 0, "728"},
        {"/ctcps ON", OPT_CTCPS_ON, "n2", 1, "727"},
        {"/perform on", OPT_PERFORM_ON, "n0", 1, "905"},
        {"/perform off", OPT_PERFORM_ON, "n0", 0, "906"},
    };
    for (const auto &c : cases) {
        swshown().clear();
        // Emptied on each pass, so the toolbar check below speaks of this command alone.
        trace_calls_clear();
        EXPECT_EQ(1, run(c.line)) << c.line;
        EXPECT_EQ((std::vector<std::string>{c.shown}), swshown()) << c.line;
        EXPECT_EQ(c.value, option_get(c.key)) << c.line;
        // The option's position within its vector is also its place in the saved line, so one key
        // serves for memory and disk.
        EXPECT_EQ(c.value, position(on_disk(c.vector), c.key.position)) << c.line;
        // The toolbar's remote button follows the ctcp switch every time.
        EXPECT_EQ(c.key.position == OPT_CTCPS_ON.position && c.key.vector == OPT_CTCPS_ON.vector,
                  trace_was_called("toolbar_sync_remote_button"))
            << c.line;
    }
    swshown().clear();
    // A leading dot silences the command. The ".ctcps" below goes further: it has no argument and
    // prints nothing, yet it still synchronises the toolbar button.
    script_run_command(conn->status_window, ".ajinvite on", nullptr, 1, nullptr, nullptr, conn);
    EXPECT_TRUE(swshown().empty());
    trace_calls_clear();
    script_run_command(conn->status_window, ".ctcps", nullptr, 1, nullptr, nullptr, conn);
    EXPECT_TRUE(swshown().empty());
    EXPECT_TRUE(trace_was_called("toolbar_sync_remote_button"));
}

// A delay above 600 is cut to 600, so -d1000 stores 600. Without -d the delay becomes 0, with -s
// alone it becomes -1, and n wins over a delay given with it: -nd30 stores -1, not 30. Message 785
// carries a positive delay.
TEST_F(SwitchCmds, AutojoinSetsTheDelayOfThisLogon)
{
    const struct {
        const char *line;
        int delay;
        const char *shown;
    } cases[] = {
        {"/autojoin -d1000", 600, "785 600"}, {"/autojoin", 0, "786"},      {"/autojoin -sd5", 5, "785 5"},
        {"/autojoin -s", -1, "786"},          {"/autojoin -d0", 0, "786"},  {"/autojoin -nd30", -1, "784"},
    };
    for (const auto &c : cases) {
        swshown().clear();
        EXPECT_EQ(1, run(c.line)) << c.line;
        EXPECT_EQ(c.delay, conn->autojoin_delay) << c.line;
        EXPECT_EQ((std::vector<std::string>{c.shown}), swshown()) << c.line;
    }
    // A connection that has not finished registering counts as not connected, so the command is
    // refused.
    conn->registration = 0;
    swshown().clear();
    EXPECT_EQ(0, run("/autojoin -d5"));
    EXPECT_EQ((std::vector<std::string>{"* /autojoin: not connected to a server"}), swshown());
}

// Each case starts from the values the one before left, so their order matters. A bare "/flood"
// reports, "off" and "on" keep the four numbers, and "clear" changes none of them. In the second
// case the 0 and the -1 leave 30 and 0 as they were.
TEST_F(SwitchCmds, FloodSetsItsValuesAndReportsTheStatesAsked)
{
    const struct {
        const char *line;
        std::vector<std::string> shown;
        int values[5];  // on, bytes, held, per requester, ignore seconds
        int guard;
    } cases[] = {
        {"/flood 50", {"--", "803", "804 300 30 10 0", "805 0", "--"}, {1, 300, 30, 10, 0}, 1},
        {"/flood 500 0 5 -1", {"--", "803", "804 500 30 5 0", "805 0", "--"}, {1, 500, 30, 5, 0}, 1},
        {"/flood 1000 40 20 60", {"--", "803", "804 1000 40 20 60", "805 0", "--"}, {1, 1000, 40, 20, 60}, 1},
        {"/flood -c", {"--", "863", "--"}, {1, 1000, 40, 20, 60}, 0},
        {"/flood", {"--", "803", "804 1000 40 20 60", "805 0", "863", "--"}, {1, 1000, 40, 20, 60}, 0},
        {"/flood +c off", {"801"}, {0, 1000, 40, 20, 60}, 1},
        {"/flood on", {"--", "803", "804 1000 40 20 60", "805 0", "--"}, {1, 1000, 40, 20, 60}, 1},
        {"/flood clear", {"802"}, {1, 1000, 40, 20, 60}, 1},
    };
    for (const auto &c : cases) {
        swshown().clear();
        EXPECT_EQ(1, run(c.line)) << c.line;
        EXPECT_EQ(c.shown, swshown()) << c.line;
        // Same order as c.values, so one index pairs an expected number with its option and its
        // place on disk.
        OptionKey keys[] = {OPT_FLOOD_ON, OPT_FLOOD_VALUE_1, OPT_FLOOD_VALUE_2, OPT_FLOOD_VALUE_3, OPT_FLOOD_VALUE_4};
        std::string n5 = on_disk("n5");
        for (int i = 0; i < 5; i++) {
            EXPECT_EQ(c.values[i], option_get(keys[i])) << c.line << " value " << i;
            EXPECT_EQ(c.values[i], position(n5, keys[i].position)) << c.line << " on disk " << i;
        }
        EXPECT_EQ(c.guard, option_get(OPT_FLOOD_CTCP_SWITCH)) << c.line;
    }
}

// Turning the protection off must discard what is waiting, not send it: the tick afterwards would
// show any line left over as sent.
TEST_F(SwitchCmds, FloodOffDropsTheHeldLines)
{
    // The lines are queued by hand, which spares the test from provoking a real flood.
    for (const char *held : {"PRIVMSG bob :one\n", "PRIVMSG bob :two\n"})
        conn->flood_queue = list_append(conn->flood_queue, held, 0);
    run("/flood on");
    swshown().clear();
    run("/flood");
    // Entry 3 of the report, after the separator, 803 and 804, carries the number of lines held.
    EXPECT_EQ("805 2", swshown()[3]);
    run("/flood off");
    EXPECT_EQ(nullptr, conn->flood_queue);
    flood_tick(conn);
    EXPECT_EQ("", fake().sent);
}

TEST_F(SwitchCmds, DebugWritesRawLinesToAFileThroughAnOptionalFilter)
{
    EXPECT_EQ(1, run("/debug on"));
    // The message shows the bare file name while the connection keeps the full path, here inside
    // the temporary settings folder.
    EXPECT_EQ((std::vector<std::string>{"735 debug.log"}), swshown());
    EXPECT_EQ(temp.path("debug.log"), conn->debug_target);
#ifdef _WIN32  // the program's own path form names a file only there
    // One line comes without a line end and the other with one, and both are written with exactly
    // one. The second argument picks the arrow: 1 gives "<-", 0 gives "->" with the server's name.
    // The password after PASS is masked.
    debug_log_raw_line(":irc.test.local 001 alice :hi", 1, conn);
    debug_log_raw_line("PASS secret\r\n", 0, conn);
    EXPECT_EQ("<- :irc.test.local 001 alice :hi\r\n-> irc.test.local PASS ****\r\n", temp.read("debug.log"));
#endif

    // A filter identifier sees each line; an empty answer drops it.
    std::string d = temp.path("d.log");
    swshown().clear();
    // The path is quoted so that spaces in it would not split it; the word after it is the filter
    // that -i asks for.
    EXPECT_EQ(1, run(("/debug -it \"" + d + "\" rawfilter").c_str()));
    EXPECT_EQ("rawfilter", std::string(conn->debug_filter));
    EXPECT_EQ(2, conn->debug_flags);
    EXPECT_EQ((std::vector<std::string>{"735 d.log"}), swshown());

    swshown().clear();
    EXPECT_EQ(1, run("/debug off"));
    EXPECT_EQ((std::vector<std::string>{"736"}), swshown());
    // Switching off clears the filter along with the target, so a later "/debug on" does not
    // inherit it.
    EXPECT_EQ("", std::string(conn->debug_target));
    EXPECT_EQ("", std::string(conn->debug_filter));
}

// A number alone counts as no target at all, while -i without a filter name, an "@" target with no
// window behind it and an unclosed quote are invalid.
TEST_F(SwitchCmds, DebugRefusesBadTargets)
{
    const struct {
        std::string line;
        std::string shown;
    } cases[] = {
        {"/debug 4", "* /debug: insufficient parameters"},
        {"/debug", "* /debug: insufficient parameters"},
        {"/debug -i \"" + temp.path("d.log") + "\"", "* /debug: invalid parameters"},
        {"/debug @desktop", "* /debug: invalid parameters"},
        {"/debug @", "* /debug: invalid parameters"},
        {"/debug \"" + temp.path("d.log"), "* /debug: invalid parameters"},
    };
    for (const auto &c : cases) {
        swshown().clear();
        EXPECT_EQ(0, run(c.line.c_str())) << c.line;
        EXPECT_EQ((std::vector<std::string>{c.shown}), swshown()) << c.line;
        // A refusal must leave no half-set target behind, or raw lines would start going to it.
        EXPECT_EQ("", std::string(conn->debug_target)) << c.line;
    }
}

}  // namespace
