// The user-list commands typed or run by scripts: the control lists, the users list, the
// address book lookups and the address list, against the engine and its recording doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "channel_fixture.h"
#include "core/ini_temp.h"
#include "core/settings.h"
#include "dialogs/abook.h"
#include "dialogs/services.h"
#include "events/scripts.h"
#include "irc/helpers.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"
#include "app/frame.h"

namespace {

// The record behind the redirected script hooks. The users-list edits do not arrive here: their
// 58xx messages are printed by another route and are read with status_prints().
std::vector<std::string> &ushown()
{
    static std::vector<std::string> s;
    return s;
}

// Answers with the message number and its placeholders, so a test can tell 5801 from 5802 without
// depending on the wording. Unlisted ids fall through to the channel tests' loader.
int user_strings(int lang, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 711: text = "711"; break;
    case 712: text = "712"; break;
    case 739: text = "739 %d"; break;
    case 766: text = "766"; break;
    case 776: text = "776"; break;
    case 777: text = "777"; break;
    case 778: text = "778"; break;
    case 806: text = "806 %d"; break;
    case 807: text = "807"; break;
    case 820: text = "820"; break;
    case 821: text = "821"; break;
    case 822: text = "822"; break;
    case 823: text = "823"; break;
    case 859: text = "859"; break;
    case 849: text = "849"; break;
    case 850: text = "850"; break;
    case 851: text = "851 %s"; break;
    case 852: text = "852 %s"; break;
    case 853: text = "853 %s"; break;
    case 854: text = "854 %s"; break;
    case 864: text = "864"; break;
    case 865: text = "865"; break;
    case 860: text = "860 %s %s"; break;
    case 861: text = "861 %s"; break;
    case 866: text = "866"; break;
    case 867: text = "867"; break;
    case 920: text = "920 %d"; break;
    case 921: text = "921"; break;
    case 956: text = "956"; break;
    case 957: text = "957"; break;
    case 964: text = "964 %s"; break;
    case 5801: text = "5801 %s"; break;
    case 5802: text = "5802 %s"; break;
    case 5803: text = "5803 %s %s"; break;
    case 5804: text = "5804 %s"; break;
    case 5805: text = "5805 %s"; break;
    case 5806: text = "5806 %s"; break;
    case 5807: text = "5807 %s"; break;
    case 2201: text = "* /%s: insufficient parameters"; break;
    case 2206: text = "* /%s: invalid parameters"; break;
    case 2225: text = "* /%s: not connected to a server"; break;
    default: return channel_strings(lang, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// Adds to the channel fixture a temporary settings folder, a status window and empty control
// lists. Commands go in through run(), server replies through line(), and the results are read
// from the lists, the files, the printed lines and the text sent.
struct UserCmds : ChannelTest {
    IniTemp temp{"usercmds"};
    char saved_folder[BUF_PATH], saved_main[BUF_PATH];

    void SetUp() override
    {
        ChannelTest::SetUp();
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_folder, temp.folder.c_str());
        buf_copy(settings_main_file, temp.path("quib.ini").c_str());
        res_set_string_loader(user_strings);
        ushown().clear();
        script_print = [](HWND, const char *t, uint32_t) { ushown().push_back(t); };
        script_add_line = [](HWND, const char *t, uint32_t) { ushown().push_back(t); };
        script_add_separator = [](HWND, uint32_t) { ushown().push_back("--"); };
        Window *status_record = irc_seam()->create_window("Status Window", WIN_KIND_STATUS, 0, conn);
        conn->status_window = status_record->hwnd;
        buf_copy(conn->server_name, "irc.test.local");
        // The address list must be on, since several tests depend on a nick's address being
        // remembered from an earlier line.
        conn->ial_enabled = 1;
        // These lists are globals and outlive a test, so they are emptied both here and in
        // TearDown; a leftover entry would show up in the exact comparisons below.
        list_free(&ignore_list);
        list_free(&aop_list);
        ignore_timed_tick(2);
    }
    void TearDown() override
    {
        script_print = [](HWND w, const char *t, uint32_t c) { win_print_line(w, t, c); };
        script_add_line = [](HWND w, const char *t, uint32_t c) { win_add_line(w, t, c); };
        script_add_separator = [](HWND w, uint32_t c) { win_add_separator(w, c); };
        script_clear_error();
        // A non-null handle means the address book is open and makes /uwho and /abook do nothing,
        // so it must not leak into another test, not even after a failed assertion.
        addrbook_hwnd = nullptr;
        frame_set_seam(nullptr);
        list_free(&ignore_list);
        list_free(&aop_list);
        ignore_timed_tick(2);
        remote_free_all_files();
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_main_file, saved_main);
        ChannelTest::TearDown();
    }
    int run(const std::string &text)
    {
        return script_run_command(conn->status_window, text.c_str(), nullptr, 0, nullptr, nullptr, conn);
    }
    // Copies a chain's texts into a vector so that whole lists can be compared at once. A null
    // head gives an empty vector.
    static std::vector<std::string> entries(TextLine *list)
    {
        std::vector<std::string> out;
        for (TextLine *l = list; l; l = l->next)
            out.push_back(l->text);
        return out;
    }
    // Writes a users file and loads it. "100:a\n5:c\n" becomes n0=100:a and n1=5:c under [users].
    // The last line must end in a newline too: without it find gives npos, end + 1 wraps to 0 and
    // the loop starts over without end. An empty string gives just the section header.
    ScriptFile *users(const std::string &lines)
    {
        std::string text = "[users]\n";
        int n = 0;
        size_t at = 0;
        while (at < lines.size()) {
            size_t end = lines.find('\n', at);
            text += "n" + std::to_string(n++) + "=" + lines.substr(at, end - at) + "\n";
            at = end + 1;
        }
        temp.write("users.ini", text);
        return remote_load_file(temp.path("users.ini").c_str(), 0, 0, nullptr);
    }
    // Looks the file up again on each call instead of keeping a pointer from users(). No users
    // file loaded and an empty one both give an empty vector.
    std::vector<std::string> user_lines()
    {
        ScriptFile *u = remote_find_file_of_type(0);
        return u ? entries(u->lines) : std::vector<std::string>{};
    }
    // What the list edits printed in the status window, in order.
    std::vector<std::string> status_prints()
    {
        std::vector<std::string> out;
        // The recording double stores a print as the window handle, a bar and the text. For handle
        // 18, "18|5802 bob" yields "5802 bob"; the bar in the prefix keeps "180|..." from
        // matching.
        std::string prefix = std::to_string((uintptr_t)conn->status_window) + "|";
        for (const std::string &p : fake().prints)
            if (p.rfind(prefix, 0) == 0)
                out.push_back(p.substr(prefix.size()));
        return out;
    }
    // Counts occurrences in the whole text sent, moving on one character after a hit, so a
    // repeated request shows as a number above 1.
    int sent_count(const std::string &part)
    {
        int n = 0;
        for (size_t at = fake().sent.find(part); at != std::string::npos; at = fake().sent.find(part, at + 1))
            n++;
        return n;
    }
};

// What an entry holds between mask and network when the command names no types.
const char *const all_types = ",private,channel,notice,ctcp,dcc,invite,codes";

// ---- /ignore ----------------------------------------------------------------------------------

TEST_F(UserCmds, IgnoreAddsEntriesBoundToTheNetworkUnlessTold)
{
    const struct {
        const char *line;
        std::string entry;
    } cases[] = {
        {"/ignore bob", std::string("bob!*@*") + all_types + ",\"TestNet\""},
        {"/ignore -w carol", std::string("carol!*@*") + all_types},
        {"/ignore -pu90 dave", "dave!*@*,private,\"TestNet\""},
        {"/ignore -cp eve OtherNet", "eve!*@*,private,channel,\"OtherNet\""},
        {"/ignore -xa *!*@spam.example", "*!*@spam.example,exclude,\"TestNet\""},
    };
    for (const auto &c : cases) {
        // Emptied on each pass, so the comparison sees one entry and not the earlier cases' as
        // well.
        list_free(&ignore_list);
        EXPECT_EQ(1, run(c.line)) << c.line;
        EXPECT_EQ((std::vector<std::string>{c.entry}), entries(ignore_list)) << c.line;
        // The time is not part of the ignore entry. It stands in a separate list under the same
        // mask, with the 90 seconds of -u90 as its tag.
        if (strstr(c.line, "-pu90")) {
            ASSERT_NE(nullptr, ignore_timed_list);
            EXPECT_STREQ("dave!*@*", ignore_timed_list->text);
            EXPECT_EQ(90, (int)ignore_timed_list->tag);
        }
    }
    EXPECT_EQ(1, option_get(OPT_IGNORE_ON));
    // What it ignores: bob's lines never reach a window.
    list_free(&ignore_list);
    // The list was freed first because the last case left an exclusion in it.
    run("/ignore bob");
    fake().prints.clear();
    line(":bob!b@elsewhere PRIVMSG alice :secret words");
    EXPECT_EQ(0, count_prints("secret words"));
    // The counterpart: dan's line does get through, so the zero above comes from the ignore entry
    // and not from a setup that prints nothing.
    line(":dan!d@h PRIVMSG alice :open words");
    EXPECT_EQ(1, count_prints("open words"));
    // Types without a mask give nothing to ignore, so the command is refused.
    EXPECT_EQ(0, run("/ignore -p"));
}

// The letters (pcntdik) stand for the stored types in their stored order, from private to codes.
// The bracketed number appears only on dave, the entry that has a time.
TEST_F(UserCmds, IgnoreListingShowsTypesTimesAndOnlyThisNetwork)
{
    run("/ignore bob");
    run("/ignore -w carol");
    run("/ignore -pu90 dave");
    run("/ignore -x *!*@ok.example");
    // Appended straight to the list to have an entry of another network; it stays out of the
    // listings as long as the connection to TestNet is up.
    ignore_list = list_append(ignore_list, "far!*@*,private,\"OtherNet\"", 0);
    ushown().clear();
    run("/ignore -l");
    EXPECT_EQ((std::vector<std::string>{"--", "823", "bob!*@* (pcntdik) - TestNet", "carol!*@* (pcntdik)",
                                        "dave!*@* (p) [1] - TestNet", "*!*@ok.example (x) - TestNet", "--"}),
              ushown());
    ushown().clear();
    // A type letter with -l narrows the listing. -lp drops the exclusion, -lx keeps only that, and
    // -li also drops dave, who is ignored for private messages alone.
    run("/ignore -lp");
    EXPECT_EQ((std::vector<std::string>{"--", "823", "bob!*@* (pcntdik) - TestNet", "carol!*@* (pcntdik)",
                                        "dave!*@* (p) [1] - TestNet", "--"}),
              ushown());
    ushown().clear();
    run("/ignore -lx");
    EXPECT_EQ((std::vector<std::string>{"--", "823", "*!*@ok.example (x) - TestNet", "--"}), ushown());
    ushown().clear();
    run("/ignore -li");
    EXPECT_EQ((std::vector<std::string>{"--", "823", "bob!*@* (pcntdik) - TestNet", "carol!*@* (pcntdik)", "--"}),
              ushown());
    // Disconnected, every network is listed.
    conn->connected = 0;
    ushown().clear();
    run("/ignore -lp");
    // Seven lines in all. Without the two separators five are left: the heading 823, then bob,
    // carol, dave and now far; the exclusion is still filtered out by p.
    EXPECT_EQ(5u, ushown().size() - 2);
    list_free(&ignore_list);
    ushown().clear();
    run("/ignore -l");
    // An empty list gives a single message, with no heading or separators around it.
    EXPECT_EQ((std::vector<std::string>{"822"}), ushown());
}

// While connected, -r takes bob alone: carol's entry has no network and dave's belongs to
// OtherNet. -rw clears whatever is left. Once disconnected there is no current network to compare
// with, so plain -r empties the list.
TEST_F(UserCmds, IgnoreClearTakesThisNetworkOnlyWhileConnected)
{
    run("/ignore bob");
    run("/ignore -w carol");
    run("/ignore dave OtherNet");
    ushown().clear();
    EXPECT_EQ(1, run("/ignore -r"));
    EXPECT_EQ((std::vector<std::string>{"859"}), ushown());
    EXPECT_EQ((std::vector<std::string>{std::string("carol!*@*") + all_types,
                                        std::string("dave!*@*") + all_types + ",\"OtherNet\""}),
              entries(ignore_list));
    EXPECT_EQ(1, run("/ignore -rw"));
    EXPECT_EQ(nullptr, ignore_list);
    run("/ignore bob");
    run("/ignore dave OtherNet");
    conn->connected = 0;
    run("/ignore -r");
    EXPECT_EQ(nullptr, ignore_list);
}

// A mask type needs the user's address. When it is unknown the command sends USERHOST and returns
// 1 with the list still empty, and the entry is made when the 302 reply comes in.
TEST_F(UserCmds, IgnoreWithAMaskTypeAsksTheServerForAnUnknownNick)
{
    EXPECT_EQ(1, run("/ignore carol 2"));
    EXPECT_EQ("USERHOST carol\n", fake().sent);
    EXPECT_EQ(nullptr, ignore_list);
    line(":irc.test.local 302 alice :carol=+c@127.0.0.1");
    EXPECT_EQ((std::vector<std::string>{std::string("*!*@127.0.0.1") + all_types + ",\"TestNet\""}),
              entries(ignore_list));
    // A nick of the address list needs no request.
    joined();
    // bob's message carries his address, which puts it in the address list for the lookup below.
    line(":bob!~b@10.0.0.7 PRIVMSG #test :hi");
    list_free(&ignore_list);
    run("/ignore bob 2");
    EXPECT_EQ("", fake().sent);
    EXPECT_EQ((std::vector<std::string>{std::string("*!*@10.0.0.7") + all_types + ",\"TestNet\""}),
              entries(ignore_list));
    // With no server to ask and no known address the entry could not be completed, so the command
    // is refused instead of being left waiting.
    conn->connected = 0;
    ushown().clear();
    EXPECT_EQ(0, run("/ignore carol 2"));
    EXPECT_EQ((std::vector<std::string>{"* /ignore: not connected to a server"}), ushown());
}

// "/aop" and "/auto" drive the same option. A bare command reports the present state and leaves it
// alone, so the second case relies on the first.
TEST_F(UserCmds, ControlListSwitchesReportAndPersist)
{
    const struct {
        const char *line;
        OptionKey key;
        int value;
        const char *shown;
    } cases[] = {
        {"/ignore on", OPT_IGNORE_ON, 1, "820"}, {"/ignore", OPT_IGNORE_ON, 1, "820"},
        {"/ignore off", OPT_IGNORE_ON, 0, "821"}, {"/aop on", OPT_AUTO_OP_ON, 1, "711"},
        {"/auto off", OPT_AUTO_OP_ON, 0, "712"}, {"/avoice on", OPT_AUTO_VOICE_ON, 1, "766"},
    };
    for (const auto &c : cases) {
        ushown().clear();
        EXPECT_EQ(1, run(c.line)) << c.line;
        EXPECT_EQ(c.value, option_get(c.key)) << c.line;
        EXPECT_EQ((std::vector<std::string>{c.shown}), ushown()) << c.line;
    }
    char n0[BUF_LINE];
    ini_cache_drop_all();
    ini_read("options", "n0", "", n0, BUF_LINE, settings_main_file);
    // This checks that the vector was written at all; the individual values were compared in
    // memory above.
    EXPECT_NE("", std::string(n0));
}

// ---- /aop, /avoice, /protect ------------------------------------------------------------------

TEST_F(UserCmds, AutoListCommandsEditTheirLists)
{
    const struct {
        const char *line;
        // The address of the head is kept, not the head, because a command that adds the first
        // entry changes the head itself.
        TextLine **list;
        std::vector<std::string> entries;
    } cases[] = {
        {"/aop bob friends", &aop_list, {"bob!*@*,\"friends\""}},
        {"/protect bob friends", &protect_list, {"bob,friends,\"TestNet\""}},
        {"/aop bob #a #b", &aop_list, {"bob!*@*,#a,#b,\"TestNet\""}},
        {"/aop -w bob #a", &aop_list, {"bob!*@*,#a"}},
        {"/avoice bob #a #b Net2", &avoice_list, {"bob!*@*,#a,#b,\"Net2\""}},
        {"/aop bob", &aop_list, {"bob!*@*,\"TestNet\""}},
    };
    for (const auto &c : cases) {
        // All three lists hold bob in some case, so all are emptied to start each case from
        // nothing.
        list_free(&aop_list);
        list_free(&avoice_list);
        list_free(&protect_list);
        EXPECT_EQ(1, run(c.line)) << c.line;
        EXPECT_EQ(c.entries, entries(*c.list)) << c.line;
    }
    // Removing a channel keeps the others; removing the last one removes the entry.
    list_free(&avoice_list);
    run("/avoice bob #a #b Net2");
    // The network is named again because the entry to edit belongs to Net2, not to the current
    // network.
    EXPECT_EQ(1, run("/avoice -r bob #a Net2"));
    EXPECT_EQ((std::vector<std::string>{"bob!*@*,#b,\"Net2\""}), entries(avoice_list));
    EXPECT_EQ(1, run("/avoice -r bob #b Net2"));
    EXPECT_EQ((std::vector<std::string>{}), entries(avoice_list));
    // The edit reaches control.ini at once.
    ini_cache_drop_all();
    // The auto-voice list is empty by now; the bob found in the file can still come from the last
    // "/aop bob" of the loop.
    EXPECT_NE(std::string::npos, temp.read("control.ini").find("bob")) << temp.read("control.ini");

    list_free(&aop_list);
    // The mask type follows the channels. The request has to remember #a and #b until the reply
    // comes.
    EXPECT_EQ(1, run("/aop carol #a #b 3"));
    EXPECT_EQ("USERHOST carol\n", fake().sent);
    line(":irc.test.local 302 alice :carol=+carol@127.0.0.1");
    EXPECT_EQ((std::vector<std::string>{"*!*carol@127.0.0.*,#a,#b,\"TestNet\""}), entries(aop_list));
    conn->connected = 0;
    ushown().clear();
    EXPECT_EQ(0, run("/aop dan #a 3"));
    EXPECT_EQ((std::vector<std::string>{"* /aop: not connected to a server"}), ushown());
}

// The three entries cover the current network, no network and another one. The listing shows the
// first two and "(all channels)" where an entry names no channel; -r removes the first only, and
// -rw the rest.
TEST_F(UserCmds, AutoListListingAndClearing)
{
    aop_list = list_append(aop_list, "*!*carol@127.0.0.*,#a,#b,\"TestNet\"", 0);
    aop_list = list_append(aop_list, "dan!*@*", 0);
    aop_list = list_append(aop_list, "far!*@*,#x,\"OtherNet\"", 0);
    ushown().clear();
    run("/aop -l");
    EXPECT_EQ((std::vector<std::string>{"--", "777", "*!*carol@127.0.0.* (#a,#b) - TestNet", "dan!*@* (all channels)",
                                        "--"}),
              ushown());
    ushown().clear();
    run("/aop -r");
    EXPECT_EQ((std::vector<std::string>{"778"}), ushown());
    EXPECT_EQ((std::vector<std::string>{"dan!*@*", "far!*@*,#x,\"OtherNet\""}), entries(aop_list));
    ushown().clear();
    run("/aop -rw");
    run("/aop -l");
    EXPECT_EQ((std::vector<std::string>{"778", "776"}), ushown());
}

// ---- The users list ---------------------------------------------------------------------------

TEST_F(UserCmds, AuserFamilyEditsTheUsersFile)
{
    users("5:bob!*@h\n7,=op:dan\n");
    const struct {
        const char *line;
        std::vector<std::string> lines;
    } cases[] = {
        {"/auser 10 bob", {"5:bob!*@h", "7,=op:dan", "10:bob"}},
        {"/auser -a 5 bob", {"5:bob!*@h", "7,=op:dan", "5,=10:bob"}},
        {"/iuser bob my friend", {"5:bob!*@h", "7,=op:dan", "5,=10:bob my friend"}},
        {"/ruser op dan", {"5:bob!*@h", "7:dan", "5,=10:bob my friend"}},
        {"/ruser dan", {"5:bob!*@h", "5,=10:bob my friend"}},
        {"/ruser bob!", {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(1, run(c.line)) << c.line;
        EXPECT_EQ(c.lines, user_lines()) << c.line;
    }
    ini_cache_drop_all();
    // The section header stays when the last user goes, so an emptied list is a file with an empty
    // section.
    EXPECT_EQ("[users]\r\n", temp.read("users.ini"));
    // A nick the address list does not know is asked for.
    EXPECT_EQ(1, run("/guser 20 carol 3"));
    EXPECT_EQ("USERHOST carol\n", fake().sent);
    // The level 20 waits with the request; the line is added when the reply supplies the address.
    line(":irc.test.local 302 alice :carol=+carol@127.0.0.1");
    EXPECT_EQ((std::vector<std::string>{"20:*!*carol@127.0.0.*"}), user_lines());
    // A level without a name and a command without arguments are refused before anything is
    // edited.
    EXPECT_EQ(0, run("/auser 10"));
    EXPECT_EQ(0, run("/iuser"));
    conn->connected = 0;
    // /guser is refused here even without a mask type, as there is no server to give an address;
    // /ruser is refused because its type 3 would need one.
    EXPECT_EQ(0, run("/guser 20 carol"));
    EXPECT_EQ(0, run("/ruser carol 3"));
}

// Without -a, /auser replaces the levels: 5,=10:bob becomes 7:bob. The messages tell the two
// apart, 5801 for -a and 5802 for the plain form, and /iuser has its own 5807.
TEST_F(UserCmds, UsersListCommandsWriteTheFileAndSayWhatTheyDid)
{
    // Being on a channel with bob is not enough to know his address, so the /guser below still has
    // to ask the server.
    joined();
    users("");
    const struct {
        const char *line;
        std::vector<std::string> lines;
        const char *said;
    } cases[] = {
        {"/auser 10 bob", {"10:bob"}, "5802 bob"},
        {"/auser -a 5 bob", {"5,=10:bob"}, "5801 bob"},
        {"/auser 7 bob", {"7:bob"}, "5802 bob"},
        {"/iuser bob my friend", {"7:bob my friend"}, "5807 bob"},
    };
    for (const auto &c : cases) {
        fake().prints.clear();
        EXPECT_EQ(1, run(c.line)) << c.line;
        EXPECT_EQ(c.lines, user_lines()) << c.line;
        EXPECT_EQ(std::vector<std::string>{c.said}, status_prints()) << c.line;
    }
    // The address comes from the server; the line is written when it arrives.
    fake().prints.clear();
    fake().sent.clear();
    EXPECT_EQ(1, run("/guser 20 bob 3"));
    EXPECT_EQ("USERHOST bob\n", fake().sent);
    line(":irc.test.local 302 alice :bob=+~bob@127.0.0.1");
    EXPECT_EQ((std::vector<std::string>{"7:bob my friend", "20:*!*bob@127.0.0.*"}), user_lines());
    EXPECT_EQ((std::vector<std::string>{"5803 bob *!*bob@127.0.0.*"}), status_prints());
    fake().prints.clear();
    // Only the line with the plain nick goes. The line stored under the mask is a different name,
    // although it was made for the same user.
    EXPECT_EQ(1, run("/ruser bob"));
    EXPECT_EQ((std::vector<std::string>{"5805 bob"}), status_prints());
    ini_cache_drop_all();
    // The lines are numbered afresh on writing: what was n1 is now n0, with no gap left.
    EXPECT_EQ("[users]\r\nn0=20:*!*bob@127.0.0.*\r\n", temp.read("users.ini"));

    users("10,=op,=friend:dan\n");
    fake().prints.clear();
    EXPECT_EQ(1, run("/ruser op dan"));
    // The second /ruser gives 5805, a removed user, where the first gave 5804, a removed level.
    // For an unknown name the answer is 5806.
    EXPECT_EQ(1, run("/ruser dan"));
    run("/ruser nobody");
    EXPECT_EQ((std::vector<std::string>{"5804 dan", "5805 dan", "5806 nobody"}), status_prints());
    ini_cache_drop_all();
    EXPECT_EQ("[users]\r\n", temp.read("users.ini"));
}

TEST_F(UserCmds, AutoListEditsReachControlIni)
{
    EXPECT_EQ(1, run("/aop carol #a #b 3"));
    // The reply is fed before bob is added, which makes carol n0 and bob n1 in the file.
    line(":irc.test.local 302 alice :carol=+carol@127.0.0.1");
    EXPECT_EQ(1, run("/aop bob friends"));
    EXPECT_EQ(1, run("/protect bob friends"));
    ini_cache_drop_all();
    std::string text = temp.read("control.ini");
    // Carriage returns are removed so that the expected blocks can be written with plain newlines;
    // comparing a whole block also proves the numbering and the order.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    EXPECT_NE(std::string::npos, text.find("[op]\nn0=*!*carol@127.0.0.*,#a,#b,\"TestNet\"\nn1=bob!*@*,\"friends\"\n"))
        << text;
    EXPECT_NE(std::string::npos, text.find("[protect]\nn0=bob,friends,\"TestNet\"\n")) << text;
}

// Without -r only the first level of a line counts: 100:a and 100,=7:b go, while 7,=100:c stays.
// With -r the level is taken out wherever it stands, which turns that line into 7:c. The comment
// line has a colon too, but must not be taken for a user.
TEST_F(UserCmds, RlevelRemovesByFirstLevelOrEveryLevel)
{
    users("100:a\n100,=7:b\n7,=100:c\n; a comment:line\n");
    ushown().clear();
    EXPECT_EQ(1, run("/rlevel 100"));
    EXPECT_EQ((std::vector<std::string>{"920 2"}), ushown());
    EXPECT_EQ((std::vector<std::string>{"7,=100:c", "; a comment:line"}), user_lines());
    ushown().clear();
    EXPECT_EQ(1, run("/rlevel -r 100"));
    EXPECT_EQ((std::vector<std::string>{"920 1"}), ushown());
    EXPECT_EQ((std::vector<std::string>{"7:c", "; a comment:line"}), user_lines());
    EXPECT_NE(std::string::npos, temp.read("users.ini").find("n0=7:c"));
    ushown().clear();
    // Finding nothing still returns 1 and has its own message; a missing level returns 0.
    EXPECT_EQ(1, run("/rlevel 55"));
    EXPECT_EQ((std::vector<std::string>{"921"}), ushown());
    EXPECT_EQ(0, run("/rlevel -r"));
    EXPECT_EQ(0, run("/rlevel"));
}

// A line is chosen when any of its levels fits, so 10,=60:b appears under ">50" through its 60 and
// under "<50" through its 10. A plain number must be equal to a level.
TEST_F(UserCmds, UlistSelectsByLevelComparisons)
{
    users("100:a\n10,=60:b\n5:c\n");
    const struct {
        const char *line;
        std::vector<std::string> lines;
    } cases[] = {
        {"/ulist >50", {"100:a", "10,=60:b"}},
        {"/ulist <50", {"10,=60:b", "5:c"}},
        {"/ulist 60", {"10,=60:b"}},
        {"/ulist 7", {}},
    };
    for (const auto &c : cases) {
        ushown().clear();
        EXPECT_EQ(1, run(c.line)) << c.line;
        // Heading, closing line and separators are expected even when no user fits, as for level
        // 7.
        std::vector<std::string> want = {"--", "956"};
        want.insert(want.end(), c.lines.begin(), c.lines.end());
        want.push_back("957");
        want.push_back("--");
        EXPECT_EQ(want, ushown()) << c.line;
    }
    ushown().clear();
    EXPECT_EQ(0, run("/ulist <"));
    EXPECT_EQ((std::vector<std::string>{"* /ulist: invalid parameters"}), ushown());
}

// Of the level 10 lines only "gone" is removed: bob is on a channel, and *!*@h is a mask and not a
// nick that could be looked for. "other" has level 20 and is not considered.
TEST_F(UserCmds, FlushRemovesNicksOnNoChannelAndNeverLoops)
{
    joined();
    users("10:bob\n10:gone\n10:*!*@h\n20:other\n");
    ushown().clear();
    EXPECT_EQ(1, run("/flush 10"));
    EXPECT_EQ((std::vector<std::string>{"806 1"}), ushown());
    EXPECT_EQ((std::vector<std::string>{"10:bob", "10:*!*@h", "20:other"}), user_lines());
    ushown().clear();
    run("/flush 10");
    EXPECT_EQ((std::vector<std::string>{"807"}), ushown());

    // Level removal goes through /ruser once per line, even when that changes nothing.
    users("10,=20:gone\n10:123\n");
    fake().sent.clear();
    EXPECT_EQ(1, run("/flush -l 10"));
    EXPECT_EQ((std::vector<std::string>{"=20:gone", "10:123"}), user_lines());
    // "/ruser 10 123" reads 123 as a mask type: one request at most.
    EXPECT_LE(sent_count("USERHOST"), 1);
}

// Levels are held between 1 and 999, so 0 and -3 both become 1 and 5000 becomes 999. The bare
// command reports the 42 set by the case before it.
TEST_F(UserCmds, DlevelClampsAndReports)
{
    const struct {
        const char *line;
        int level;
    } cases[] = {{"/dlevel 0", 1}, {"/dlevel 5000", 999}, {"/dlevel 42", 42}, {"/dlevel", 42}, {"/dlevel -3", 1}};
    for (const auto &c : cases) {
        ushown().clear();
        EXPECT_EQ(1, run(c.line)) << c.line;
        EXPECT_EQ(c.level, option_get(OPT_DEFAULT_USER_LEVEL)) << c.line;
        EXPECT_EQ((std::vector<std::string>{"739 " + std::to_string(c.level)}), ushown()) << c.line;
    }
}

// ---- /notify -----------------------------------------------------------------------------------

TEST_F(UserCmds, NotifyAddsForEveryConnectionAndWatchesWhereTheServerCan)
{
    // Switched off first, so that the 1 checked below shows that adding an entry turns notify on.
    option_set(OPT_NOTIFY_ON, 0);
    // The limit is what lets this connection use WATCH at once. The second connection gets the
    // same list but is marked as deferred.
    conn->watch_limit = 128;
    ServerConnection *other = conn_create(nullptr);
    auto listed = [](ServerConnection *c) {
        std::vector<std::string> out;
        for (NotifyEntry *e = c->notify_list; e; e = e->next)
            out.push_back(std::string(e->text) + "|" + e->note + "|" + e->networks);
        return out;
    };
    EXPECT_EQ(1, run("/notify bob"));
    EXPECT_EQ((std::vector<std::string>{"bob||"}), listed(conn));
    EXPECT_EQ((std::vector<std::string>{"bob||"}), listed(other));
    EXPECT_EQ((std::vector<std::string>{"854 bob"}), ushown());
    EXPECT_EQ(1, option_get(OPT_NOTIFY_ON));
    ini_cache_drop_all();
    char n0[BUF_LINE];
    ini_read("options", "n0", "", n0, BUF_LINE, settings_main_file);
    // Character 10 is value 5 of the comma-separated line, which holds as long as the values
    // before it are one digit wide.
    EXPECT_EQ('1', n0[2 * 5]);
    EXPECT_EQ("WATCH +bob\n", fake().sent);
    EXPECT_EQ(0, conn->notify_deferred);
    EXPECT_EQ(1, other->notify_deferred);

    fake().sent.clear();
    // With -n the word after the nick is the network list and the rest is the note. The "+" before
    // dan is a mark of the entry and not part of the name, so the list shows "dan"; the "+" in
    // "WATCH +dan" belongs to the WATCH command.
    run("/notify -n +dan NetA,NetB friend from work");
    EXPECT_EQ((std::vector<std::string>{"bob||", "dan|friend from work|NetA,NetB"}), listed(conn));
    EXPECT_EQ(listed(conn), listed(other));
    EXPECT_EQ("WATCH +dan\n", fake().sent);

    // The entries reach the settings as their lines ("+" asks for a WHOIS when dan comes).
    ini_cache_drop_all();
    char saved[BUF_LINE];
    ini_read("notify", "n1", "", saved, BUF_LINE, settings_main_file);
    EXPECT_STREQ("+danNOTE:friend from workNETWORK:NetA,NetB", saved);

    ushown().clear();
    fake().sent.clear();
    // A nick already listed is reported with 853 and no second WATCH is sent, but the command
    // still returns 1.
    EXPECT_EQ(1, run("/notify bob"));
    EXPECT_EQ((std::vector<std::string>{"853 bob"}), ushown());
    EXPECT_EQ("", fake().sent);
    ushown().clear();
    EXPECT_EQ(1, run("/notify -r bob"));
    EXPECT_EQ((std::vector<std::string>{"852 bob"}), ushown());
    EXPECT_EQ("WATCH -bob\n", fake().sent);
    EXPECT_EQ((std::vector<std::string>{"dan|friend from work|NetA,NetB"}), listed(conn));
    EXPECT_EQ(listed(conn), listed(other));
    ini_cache_drop_all();
    ini_read("notify", "n0", "", saved, BUF_LINE, settings_main_file);
    // dan has moved up from n1 to n0. The check of n1 that follows makes sure the old last line is
    // gone; if it stayed, dan would be read twice at the next load.
    EXPECT_STREQ("+danNOTE:friend from workNETWORK:NetA,NetB", saved);
    ini_read("notify", "n1", "", saved, BUF_LINE, settings_main_file);
    EXPECT_STREQ("", saved);

    ushown().clear();
    EXPECT_EQ(1, run("/notify -r nobody"));
    EXPECT_EQ((std::vector<std::string>{"851 nobody"}), ushown());
    EXPECT_EQ(0, run("/notify -r"));
    EXPECT_EQ(0, run("/notify -n"));
    // The second connection was made by this test, which therefore also destroys it.
    conn_destroy(other);
}

TEST_F(UserCmds, NotifySwitchAndListing)
{
    ushown().clear();
    run("/notify -l");
    EXPECT_EQ((std::vector<std::string>{"864"}), ushown());
    // calloc leaves the links, notes and networks zero, so b ends the chain without further
    // setting.
    NotifyEntry *a = static_cast<NotifyEntry *>(calloc(1, sizeof(NotifyEntry)));
    NotifyEntry *b = static_cast<NotifyEntry *>(calloc(1, sizeof(NotifyEntry)));
    buf_copy(a->text, "bob");
    buf_copy(b->text, "danNOTE:friend");
    a->next = b;
    NotifyEntry *saved = conn->notify_list;
    conn->notify_list = a;
    ushown().clear();
    run("/notify -l");
    EXPECT_EQ((std::vector<std::string>{"--", "865", "bob", "danNOTE:friend", "--"}), ushown());
    // The connection's own list goes back before the two entries are freed, so the connection is
    // not left pointing at freed memory.
    conn->notify_list = saved;
    free(a);
    free(b);

    option_set(OPT_NOTIFY_ON, 1);
    ushown().clear();
    run("/notify off");
    EXPECT_EQ((std::vector<std::string>{"850"}), ushown());
    EXPECT_EQ(0, option_get(OPT_NOTIFY_ON));
    // Unlike a bare "/ignore", a bare "/notify" does not just report: it switches notify on.
    run("/notify");
    EXPECT_EQ(1, option_get(OPT_NOTIFY_ON));
    conn->connected = 0;
    ushown().clear();
    EXPECT_EQ(0, run("/notify"));
    EXPECT_EQ((std::vector<std::string>{"* /notify: not connected to a server"}), ushown());
}

// ---- Address book and address list ------------------------------------------------------------

TEST_F(UserCmds, UwhoAsksTheServerAndAbookOpensItsPage)
{
    EXPECT_EQ(1, run("/uwho bob"));
    EXPECT_EQ("WHOIS bob\n", fake().sent);
    EXPECT_EQ((std::vector<std::string>{"964 bob"}), ushown());
    ASSERT_NE(nullptr, abook_current);
    EXPECT_STREQ("bob", abook_current->text);
    EXPECT_EQ(165, abook_pending_control);
    EXPECT_EQ(1, abook_whois_awaited("bob", conn));
    fake().sent.clear();
    // Naming the nick twice passes both words on to the WHOIS.
    run("/uwho bob bob");
    EXPECT_EQ("WHOIS bob bob\n", fake().sent);

    // Static, because the lambdas below capture nothing and can reach it only that way. For the
    // same reason it must be cleared by hand.
    static std::vector<std::vector<intptr_t>> frame_posts;
    // The lambdas fill the seam's members by position, so a change in the order of FrameSeam must
    // be repeated here. The third one records posted messages; the others are empty or return a
    // fixed value.
    static const FrameSeam seam = {
        [](UINT, UINT) {}, [](UINT) {},
        [](UINT m, WPARAM w, LPARAM l) { frame_posts.push_back({(intptr_t)m, (intptr_t)w, (intptr_t)l}); },
        [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, [] {}, [] { return 1; },
        [](HWND) { return 1; }, [](HWND, UINT, WPARAM, LPARAM) {}, [] {}};
    frame_set_seam(&seam);
    frame_posts.clear();
    // -n stores 2 in the option, and the bare "/abook" further down puts it back to 0 and leaves
    // no current nick.
    EXPECT_EQ(1, run("/abook -n bob"));
    EXPECT_EQ(2, option_get(OPT_UWHO_SWITCH));
    // bob has no entry: the book shows the nick alone, and no lookup waits.
    ASSERT_NE(nullptr, abook_current);
    EXPECT_STREQ("bob", abook_current->text);
    EXPECT_EQ(nullptr, abook_current->next);
    EXPECT_EQ(0, abook_whois_awaited("bob", conn));
    ASSERT_EQ(1u, frame_posts.size());
    EXPECT_EQ((std::vector<intptr_t>{WM_COMMAND_MESSAGE, 156, 5}), frame_posts[0]);
    run("/abook");
    EXPECT_EQ(0, option_get(OPT_UWHO_SWITCH));
    EXPECT_EQ(nullptr, abook_current);

    // While the address book is open nothing happens.
    addrbook_hwnd = (HWND)(uintptr_t)0x777;
    fake().sent.clear();
    frame_posts.clear();
    EXPECT_EQ(0, run("/uwho bob"));
    EXPECT_EQ(0, run("/abook"));
    EXPECT_EQ("", fake().sent);
    EXPECT_TRUE(frame_posts.empty());
    frame_set_seam(nullptr);
    // Cleared before the last /uwho, so that its 0 comes from being disconnected and not from the
    // open book.
    addrbook_hwnd = nullptr;
    conn->connected = 0;
    EXPECT_EQ(0, run("/uwho bob"));
    // The pending lookup is global state and is emptied for the tests that follow.
    abook_set_pending(nullptr, 0, nullptr);
}

TEST_F(UserCmds, IalSwitchesMarksAndClears)
{
    joined();
    // The message gives the address list bob's full address; the mark below is attached to that
    // entry.
    line(":bob!~b@10.0.0.7 PRIVMSG #test :hi");
    char address[BUF_LINE];
    ushown().clear();
    EXPECT_EQ(1, run("/ialmark bob 1 2"));
    EXPECT_EQ((std::vector<std::string>{"860 bob 1 2"}), ushown());
    IalEntry *e = ial_get_address("bob", address, conn);
    ASSERT_NE(nullptr, e);
    // The mark is the whole rest of the line, space included, and not just its first word.
    EXPECT_STREQ("1 2", e->text2);
    // Scripts read the mark back.
    ushown().clear();
    // The "$+ ." glues a dot to the mark. Once the mark is empty the line still prints ".", so an
    // empty value can be told from a line that was not shown.
    run("//echo -s $ial(bob).mark $+ .");
    EXPECT_EQ((std::vector<std::string>{"1 2."}), ushown());
    ushown().clear();
    run("/ialmark bob");
    EXPECT_EQ((std::vector<std::string>{"861 bob"}), ushown());
    // Read through the pointer fetched earlier: clearing a mark changes the entry in place and
    // does not replace it.
    EXPECT_EQ(nullptr, e->text2);
    ushown().clear();
    run("//echo -s $ial(bob).mark $+ .");
    EXPECT_EQ((std::vector<std::string>{"."}), ushown());
    // An unknown nick is no error for the command, while a missing one is.
    EXPECT_EQ(1, run("/ialmark nobody 1"));
    EXPECT_EQ(0, run("/ialmark"));
    run("/ialclear bob");
    EXPECT_EQ(nullptr, ial_get_address("bob", address, conn));
    // A fresh entry is needed after bob's was cleared; the assertion below makes sure dan is
    // really there before "/ial off" is expected to remove him.
    line(":dan!~d@10.0.0.8 JOIN :#test");
    ASSERT_NE(nullptr, ial_get_address("dan", address, conn));

    ushown().clear();
    // Switching off clears the connection's flag and the stored option, and also empties the list,
    // so that no outdated addresses remain when it is turned on again.
    run("/ial off");
    EXPECT_EQ((std::vector<std::string>{"867"}), ushown());
    EXPECT_EQ(0, conn->ial_enabled);
    EXPECT_EQ(0, option_get(OPT_IAL_ON));
    EXPECT_EQ(nullptr, ial_get_address("dan", address, conn));
    run("/ial on");
    EXPECT_EQ(1, conn->ial_enabled);
    EXPECT_EQ(1, option_get(OPT_IAL_ON));
}

}  // namespace
