// Channel and connection commands typed or run by scripts, against the engine with its
// recording doubles: what reaches the socket, what is printed, and the records they change.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "channel_fixture.h"
#include "core/ini_temp.h"
#include "dialogs/chantools.h"
#include "core/settings.h"
#include "display/print.h"
#include "irc/helpers.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"

namespace {

// One captured line of output. The hooks drop the colour, so tests compare only the window and the
// text.
struct Shown {
    HWND window;
    std::string text;
};
// Both hooks append to this one vector, so its order is the order of output across the two. It is
// global and outlives a test, which is why SetUp empties it.
std::vector<Shown> shown;            // script_print and script_add_line
std::vector<std::pair<HWND, int>> brought;

// Most texts start with their own id, so a test can tell which message was printed without
// depending on real wording. Ids not listed go to channel_strings, which keeps the base fixture's
// messages working. The return value is the length of the whole text, even if buf_copy had to cut
// it to fit size.
int chancmd_strings(int lang, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 601: text = "601 not connected"; break;
    case 2201: text = "* /%s: insufficient parameters"; break;
    case 2206: text = "* /%s: invalid parameters"; break;
    case 2225: text = "* /%s: not connected to a server"; break;
    case 816: text = "816 full name %s"; break;
    case 817: text = "817 email %s"; break;
    case 824: text = "824 no invitation"; break;
    case 844: text = "844 nick %s"; break;
    case 845: text = "845 anick %s"; break;
    case 901: text = "901 closed all"; break;
    case 902: text = "902 left all"; break;
    case 907: text = "907 not op on %s"; break;
    case 3542: text = ": no such user"; break;
    default: return channel_strings(lang, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// Runs commands through the real script executor while output and window activation are captured
// in the vectors above. Tests call run(), then check fake().sent for what reached the socket,
// shown for what was printed and the fields of conn and its windows for what was recorded.
struct ChanCmds : ChannelTest {
    void SetUp() override
    {
        // The base comes first: the lines below write to conn and replace the string loader.
        ChannelTest::SetUp();
        res_set_string_loader(chancmd_strings);
        shown.clear();
        brought.clear();
        // The hooks capture nothing and write to the file-level vectors, so they need no pointer
        // to the fixture.
        script_print = [](HWND w, const char *t, uint32_t) { shown.push_back({w, t}); };
        script_add_line = [](HWND w, const char *t, uint32_t) { shown.push_back({w, t}); };
        // Separators are dropped so that shown holds text lines only. Tests that expect an exact
        // number of entries depend on this.
        script_add_separator = [](HWND, uint32_t) {};
        script_bring_forward = [](HWND w, int how) { brought.push_back({w, how}); };
        // With nick equal to saved_nick the main nick counts as the one in use. The nick tests
        // need this: /mnick then goes to the server, while /anick only changes its stored slot.
        buf_copy(conn->saved_nick, "alice");
        buf_copy(conn->nick, "alice");
        conn->nick_retry_active = 0;  // logged on
        // Errors are printed in the status window: it needs a record.
        Window *status_record = irc_seam()->create_window("Status Window", WIN_KIND_STATUS, 0, conn);
        conn->status_window = status_record->hwnd;
    }
    // Puts back hooks that print through the display code before the base is torn down, so that
    // nothing later writes to this file's vectors. The script error is cleared too, since many
    // tests here end with a failed command.
    void TearDown() override
    {
        script_print = [](HWND w, const char *t, uint32_t c) { win_print_line(w, t, c); };
        script_add_line = [](HWND w, const char *t, uint32_t c) { win_add_line(w, t, c); };
        script_add_separator = [](HWND w, uint32_t c) { win_add_separator(w, c); };
        script_bring_forward = chancmd_bring_forward_system;
        script_clear_error();
        ChannelTest::TearDown();
    }
    // Does nothing. Teardown installs it so that later activations no longer reach brought.
    static void chancmd_bring_forward_system(HWND, int) {}
    // Runs the text as if typed in the window, or in the status window if none is given, and
    // returns the executor's result: 1 when the command ran, 0 when it ended in an error. The
    // status window is no channel, so commands that fall back on the current channel find none
    // there.
    int run(const char *text, HWND window = nullptr)
    {
        return script_run_command(window ? window : conn->status_window, text, nullptr, 0, nullptr, nullptr, conn);
    }
    // Counts the entries that contain part, not its occurrences: each find adds 0 or 1, so a line
    // that holds the text twice still counts once.
    int shown_count(const std::string &part)
    {
        int n = 0;
        for (const Shown &s : shown)
            n += s.text.find(part) != std::string::npos;
        return n;
    }
    // Only clears the flag. Channel windows and their records stay, so tests can check what a
    // command does with windows that are still open without a link.
    void disconnect()
    {
        conn->connected = 0;
    }
    // Makes the window directly, with no JOIN exchange, so nothing is added to fake().sent and no
    // names arrive for it.
    Window *other_channel(const char *name)
    {
        Window *w = irc_seam()->create_window(name, WIN_KIND_CHANNEL, 0, conn);
        return w;
    }
};

// ---- /join and /hop ---------------------------------------------------------------------------

TEST_F(ChanCmds, JoinSendsOnceThenOnlyBringsTheWindowForward)
{
    run("/join #test");
    EXPECT_EQ("JOIN #test\n", fake().sent);
    // The loop below expects nothing sent from its first pass on, which relies on joined() leaving
    // fake().sent empty.
    Window *w = joined();
    // The second value passed to script_bring_forward follows the switches: 0 for none, 1 for -n,
    // 2 for -x. With -nx the result is 1, so n wins. The #TEST case also shows that the open
    // window is found regardless of letter case.
    const struct {
        const char *command;
        int how;
    } cases[] = {{"/join #test", 0}, {"/join -x #TEST", 2}, {"/join -n #test", 1}, {"/join -nx #test", 1}};
    for (const auto &c : cases) {
        brought.clear();
        EXPECT_EQ(1, run(c.command)) << c.command;
        EXPECT_EQ("", fake().sent) << c.command;
        ASSERT_EQ(1u, brought.size()) << c.command;
        EXPECT_EQ(w->hwnd, brought[0].first);
        EXPECT_EQ(c.how, brought[0].second) << c.command;
    }
}

TEST_F(ChanCmds, JoinSendsTheWholeTextAndMarksAWindowThatWaits)
{
    Window *w = joined();
    w->partPending = 1;  // left behind by a kick
    // The window is open, yet partPending means the user is no longer in the channel, so the
    // command must send a JOIN instead of bringing the window forward. channelState becomes 1, the
    // mark of a join that awaits its answer.
    run("/join #test keyA");
    EXPECT_EQ("JOIN #test keyA\n", fake().sent);
    EXPECT_EQ(1, w->channelState);
    EXPECT_TRUE(brought.empty());
    // A list of channels is looked up by its first word only, and sent as typed.
    w->channelState = 0;
    // With both fields back at 0, a plain /join #test would only bring the window forward. The
    // list still goes out because its first word, "#test,#b", is the name of no window.
    w->partPending = 0;
    fake().sent.clear();
    run("/join #test,#b keyA");
    EXPECT_EQ("JOIN #test,#b keyA\n", fake().sent);
}

TEST_F(ChanCmds, JoinByInvitationTakesTheInvitedChannelOnce)
{
    line(":bob!~bob@h INVITE alice :#x");
    EXPECT_STREQ("#x", conn->last_invite_channel);
    EXPECT_EQ(1, run("/join -i"));
    EXPECT_EQ("JOIN #x\n", fake().sent);
    // Using the invitation clears it, so the second /join -i has no channel to take. That is not
    // an error of the command: it still returns 1 and only prints a message in the status window.
    EXPECT_STREQ("", conn->last_invite_channel);
    fake().sent.clear();
    EXPECT_EQ(1, run("/join -i"));
    EXPECT_EQ("", fake().sent);
    ASSERT_EQ(1, shown_count("824 no invitation"));
    EXPECT_EQ(conn->status_window, shown.back().window);
}

// The engine's own joins run through the real executor: what the network named stays text.
struct NetworkTextJoins : ChanCmds {
    // A member and not a local of SetUp, because irc_set_seam is given its address and the engine
    // uses it throughout the test.
    IrcSeam seam{};
    void SetUp() override
    {
        ChanCmds::SetUp();
        seam = *irc_seam();
        // Only run_command is replaced; the rest of the copied seam keeps its recording doubles.
        // Command and arguments are passed separately, with 1 where run() passes 0, and the tests
        // below expect the arguments to go out unevaluated.
        seam.run_command = [](HWND window, const char *command, const char *args, ServerConnection *c) {
            return script_run_command(window, command, args, 1, nullptr, nullptr, c);
        };
        irc_set_seam(&seam);
    }
};

TEST_F(NetworkTextJoins, KickRejoinSendsTheKeyAsItWasSet)
{
    option_set(OPT_KICK_SWITCH, 1);
    // Each key holds script syntax: an identifier, a variable, the command separator, brackets and
    // a call. If the rejoin evaluated its text, $me would become alice and a|b would be split into
    // two commands.
    const char *keys[] = {"$me", "%pass", "a|b", "[x]", "$chr(65)"};
    for (const char *key : keys) {
        SCOPED_TRACE(key);
        joined();
        line((std::string(":bob!~bob@h MODE #test +k ") + key).c_str());
        // Cleared after the mode change so that only what the kick causes is compared.
        fake().sent.clear();
        line(":bob!~bob@h KICK #test alice :out");
        EXPECT_EQ(std::string("JOIN #test ") + key + "\n", fake().sent);
    }
}

TEST_F(NetworkTextJoins, JoinOnInviteTakesTheChannelWordOnly)
{
    option_set(OPT_AUTOJOIN_ON_INVITE, 1);
    // The channel ends at the first space or comma: "#zz | msg victim hi" gives #zz, and "#a,#b"
    // gives #a. Characters inside that word stay as they are, so #$me is joined under exactly that
    // name.
    struct Case {
        const char *invite, *sent;
    } cases[] = {
        {":eve!~e@h INVITE alice :#zz | msg victim hi", "JOIN #zz\n"},
        {":eve!~e@h INVITE alice :#x $me $+ zz", "JOIN #x\n"},
        {":eve!~e@h INVITE alice :#a,#b", "JOIN #a\n"},
        {":eve!~e@h INVITE alice :#$me", "JOIN #$me\n"},
        {":eve!~e@h INVITE alice :#[x]", "JOIN #[x]\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.invite);
        fake().sent.clear();
        line(c.invite);
        EXPECT_EQ(c.sent, fake().sent);
    }
}

TEST_F(ChanCmds, JoiningTheInvitedChannelByNameForgetsTheInvitation)
{
    line(":bob!~bob@h INVITE alice :#x");
    // The invitation was for #x and the command names #X, so the comparison ignores case.
    run("/join #X");
    EXPECT_STREQ("", conn->last_invite_channel);
}

TEST_F(ChanCmds, JoinWithAFolderNameTriesTheChannelsFolderFirst)
{
    IniTemp temp("chanfolder");
    char saved_main[BUF_PATH];
    buf_copy(saved_main, settings_main_file);
    buf_copy(settings_main_file, temp.path("quib.ini").c_str());
    // In these entries the first field is the channel, the third its key and the seventh its
    // folder. The folder is written Friends in one and friends in the other, and both must match;
    // #c names no folder and must not be joined.
    temp.write("quib.ini", "[chanfolder]\nn0=#a,,,,,,Friends\nn1=#b,,kb,,,,friends\nn2=#c\n");
    // Static so that the hook below, which captures nothing, can reach it. A static keeps its
    // content if the test is repeated in the same process, hence the clear.
    static std::vector<std::string> joins;
    joins.clear();
    static const ChanFolderSeam recording = {[](HWND, const char *command, ServerConnection *) {
        joins.push_back(command);
        return 1;
    }};
    chanfolder_set_seam(&recording);
    run("/join friends");
    EXPECT_EQ((std::vector<std::string>{"/join #a", "/join #b kb"}), joins);
    // The folder's joins are handed to the seam as commands, one per channel, so the word friends
    // itself never goes out as a channel name.
    EXPECT_EQ("", fake().sent);
    // A word that names no folder goes out as typed.
    run("/join strangers");
    EXPECT_EQ("JOIN strangers\n", fake().sent);
    // The seam and the path are global, and this test has to restore them itself. Its checks are
    // EXPECT, which carry on after a failure; an ASSERT above would return early and skip these
    // lines.
    chanfolder_set_seam(nullptr);
    buf_copy(settings_main_file, saved_main);
}

TEST_F(ChanCmds, HopLeavesAndJoinsWithTheKeyAndWaitsForTheJoin)
{
    Window *w = joined();
    // The rejoin takes its key from the window record, since the command names none. The topic is
    // set only to show that a hop empties it.
    buf_copy(w->key, "sekrit");
    buf_copy(w->topic, "old topic");
    EXPECT_EQ(1, run("/hop", w->hwnd));
    EXPECT_EQ("PART #test\nJOIN #test sekrit\n", fake().sent);
    EXPECT_EQ(1, w->channelState);
    EXPECT_STREQ("", w->topic);
    EXPECT_EQ(1, shown_count("3513 rejoining"));
    // While that join is under way a second hop does nothing.
    fake().sent.clear();
    // channelState is still 1 from the first hop, as no JOIN reply was played. The second hop is
    // accepted and returns 1, but must not send another PART and JOIN.
    EXPECT_EQ(1, run("/hop", w->hwnd));
    EXPECT_EQ("", fake().sent);
}

TEST_F(ChanCmds, HopTargets)
{
    // Run from #test. A first word that is no channel belongs to the part message. A channel name
    // without -c is the place to move to, so "#third bye" parts #test and joins #third. With -c
    // the named channel itself is hopped, and one without a window, #nowin, has nothing to part
    // and is only joined.
    const struct {
        const char *command;
        const char *sent;
    } cases[] = {
        {"/hop #test back soon", "PART #test :back soon\nJOIN #test\n"},
        {"/hop back soon", "PART #test :back soon\nJOIN #test\n"},
        {"/hop #third bye", "PART #test :bye\nJOIN #third\n"},
        {"/hop -c #other bye", "PART #other :bye\nJOIN #other\n"},
        {"/hop -c #nowin", "JOIN #nowin\n"},
    };
    for (const auto &c : cases) {
        Window *w = joined();
        Window *o = chan("#other") ? chan("#other") : other_channel("#other");
        // The previous case left a channel in the joining state, where a hop does nothing. Both
        // are reset so that each case starts as settled.
        w->channelState = o->channelState = 0;
        fake().sent.clear();
        EXPECT_EQ(1, run(c.command, w->hwnd)) << c.command;
        EXPECT_EQ(c.sent, fake().sent) << c.command;
    }
    // Moving to a channel the user is already in leaves this one and brings that one forward.
    Window *o = chan("#other");
    o->channelState = 0;
    chan()->channelState = 0;
    fake().sent.clear();
    brought.clear();
    run("/hop #other bye", chan()->hwnd);
    EXPECT_EQ("PART #test :bye\n", fake().sent);
    ASSERT_EQ(1u, brought.size());
    EXPECT_EQ(o->hwnd, brought[0].first);
    // From the status window a channel name hops that channel.
    o->channelState = 0;
    fake().sent.clear();
    // There is no current channel to leave here, so the name acts as it does with -c: #other is
    // both parted and joined.
    run("/hop #other");
    EXPECT_EQ("PART #other\nJOIN #other\n", fake().sent);
}

TEST_F(ChanCmds, HopAfterTheLinkDroppedSendsNoPart)
{
    Window *w = joined();
    // 2 is the state this test gives a channel whose link was lost. The server no longer has the
    // user in it, so a PART would be pointless and only the JOIN goes out.
    w->channelState = 2;
    run("/hop", w->hwnd);
    EXPECT_EQ("JOIN #test\n", fake().sent);
}

// ---- /part and /partall ---------------------------------------------------------------------

TEST_F(ChanCmds, PartForms)
{
    Window *w = joined();
    run("/part #test bye now");
    EXPECT_EQ("PART #test :bye now\n", fake().sent);
    fake().sent.clear();
    // The first /part did not close the window: its handle is used again here, this time as the
    // current channel that supplies the missing name.
    run("/part", w->hwnd);
    EXPECT_EQ("PART #test\n", fake().sent);
    fake().sent.clear();
    // From the status window there is no channel to fall back on, so the bare command fails.
    EXPECT_EQ(0, run("/part"));
    EXPECT_EQ(1, shown_count("* /part: insufficient parameters"));
    EXPECT_EQ("", fake().sent);
}

TEST_F(ChanCmds, PartAfterAKickClosesTheWindowWithoutAPart)
{
    option_set(OPT_KEEP_CHANNEL_WINDOWS, 1);  // the window stays after a kick
    joined();
    line(":bob!~bob@h KICK #test alice :out");
    ASSERT_NE(nullptr, chan());
    fake().sent.clear();
    // The server already removed the user, so there is nothing to leave: the command only closes
    // the window that the option kept open.
    run("/part #test");
    EXPECT_EQ("", fake().sent);
    EXPECT_EQ(nullptr, chan());
}

TEST_F(ChanCmds, PartWhileDisconnectedClosesTheNamedChannel)
{
    joined();
    disconnect();
    // With no link no reply to a PART could ever close the window, so the command closes it at
    // once.
    run("/part #test");
    EXPECT_EQ(nullptr, chan());
    EXPECT_EQ("", fake().sent);
}

TEST_F(ChanCmds, PartallSplitsLongListsAndEndsEachLineWithTheMessage)
{
    std::vector<std::string> names;
    // The fixed part of a name is 40 characters, so the names are 41 or 42 long. With commas the
    // list comes to 1709 characters, which cannot fit in lines of at most 400 and forces several
    // splits.
    for (int i = 0; i < 40; i++) {
        std::string name = "#channel-with-a-rather-long-name-number-" + std::to_string(i);
        other_channel(name.c_str());
        names.push_back(name);
    }
    EXPECT_EQ(1, run("/partall bye"));
    std::istringstream in(fake().sent);
    std::string l, joined_names;
    int lines = 0;
    while (std::getline(in, l)) {
        lines++;
        ASSERT_EQ(0u, l.rfind("PART ", 0)) << l;
        // Keeps the substr calls below in range: size() is unsigned, and a line shorter than the
        // message would wrap to a huge position.
        ASSERT_GE(l.size(), 6u);
        EXPECT_EQ(" :bye", l.substr(l.size() - 5)) << l;
        EXPECT_LE(l.size() - 5, 400u) << l;
        // Strips the 5 characters of "PART " and the 5 of " :bye", 10 in total, leaving the names.
        // Joined again with commas they must equal the full list, which shows that no name was
        // lost, repeated, reordered or cut at a split.
        joined_names += (joined_names.empty() ? "" : ",") + l.substr(5, l.size() - 10);
    }
    EXPECT_GT(lines, 2);
    std::string expected;
    for (const std::string &n : names)
        expected += (expected.empty() ? "" : ",") + n;
    EXPECT_EQ(expected, joined_names);
    EXPECT_EQ(1, shown_count("902 left all"));
}

TEST_F(ChanCmds, PartallClosesKickedWindowsAndWithoutALinkClosesThemAll)
{
    Window *w = joined();
    Window *kicked = other_channel("#kicked");
    kicked->partPending = 1;
    run("/partall", w->hwnd);
    // Only #test is sent, because the user is already out of #kicked, whose window is simply
    // closed. The window of #test stays open for now, and the second /partall closes it once the
    // link is gone.
    EXPECT_EQ("PART #test\n", fake().sent);
    EXPECT_EQ(nullptr, chan("#kicked"));
    // The message goes to the status window: the current channel is one of those left.
    ASSERT_EQ(1, shown_count("902 left all"));
    EXPECT_EQ(conn->status_window, shown.back().window);
    disconnect();
    fake().sent.clear();
    run("/partall");
    EXPECT_EQ(nullptr, chan());
    EXPECT_EQ(1, shown_count("901 closed all"));
    EXPECT_EQ("", fake().sent);
}

// ---- Lines stay whole --------------------------------------------------------------------------

TEST_F(ChanCmds, TextFromOutsideCannotAddALine)
{
    joined();
    // The double slash makes the executor evaluate the text, so $lf and $cr become real line
    // breaks before the command sees them. The server reads each line as a command of its own, so
    // what follows the break must not be sent.
    const char *commands[] = {
        "//part #test a $+ $lf $+ QUIT :x",
        "//quit a $+ $cr $+ PRIVMSG #test :x",
        "//join #test $+ $lf $+ QUIT",
        "//nick x $+ $lf $+ QUIT",
    };
    // In the first, second and fourth cases the text ends at the break. The third string is not
    // compared: for /join the loop only requires that QUIT does not appear.
    const char *sent[] = {"PART #test :a\n", "QUIT :a\n", "", "NICK :x\n"};
    for (size_t i = 0; i < sizeof commands / sizeof commands[0]; i++) {
        fake().sent.clear();
        Window *w = chan();
        // The window may be absent, and an earlier command may have left it waiting for a join, so
        // its state is reset only if it is there.
        if (w)
            w->channelState = 0;
        run(commands[i]);
        if (i == 2)
            EXPECT_EQ(fake().sent.find("QUIT"), std::string::npos) << commands[i];
        else
            EXPECT_EQ(sent[i], fake().sent) << commands[i];
        // /quit marks the connection as quitting. The mark is taken off so that the commands after
        // it run on an ordinary connection.
        conn->quitting = 0;
    }
}

// ---- /nick family, /quit, /disconnect, identity ------------------------------------------------

TEST_F(ChanCmds, NickConnectedGoesToTheServer)
{
    EXPECT_EQ(1, run("/nick new"));
    EXPECT_EQ("NICK :new\n", fake().sent);
    EXPECT_STREQ("alice", conn->nick);  // changes when the server confirms
}

TEST_F(ChanCmds, NickDisconnectedChangesTheMainNickAndSaysSo)
{
    disconnect();
    EXPECT_EQ(1, run("/nick new"));
    // Without a server there is no confirmation to wait for, so the nick in use and the stored
    // main nick change together.
    EXPECT_STREQ("new", conn->nick);
    EXPECT_STREQ("new", conn->saved_nick);
    EXPECT_EQ(1, shown_count("844 nick new"));
    EXPECT_EQ("", fake().sent);
}

TEST_F(ChanCmds, AnickWhileTheMainNickIsInUseChangesOnlyTheSlot)
{
    EXPECT_EQ(1, run("/anick other"));
    EXPECT_STREQ("other", conn->alt_nick);
    EXPECT_STREQ("other", conn->saved_alt_nick);
    EXPECT_EQ(1, shown_count("845 anick other"));
    EXPECT_EQ("", fake().sent);
    // The slot in use goes to the server, as does the third nick.
    run("/mnick main2");
    EXPECT_EQ("NICK :main2\n", fake().sent);
    fake().sent.clear();
    // The third nick is sent whichever slot is in use. The index counts from zero, so 2 stands for
    // the third.
    run("/tnick third");
    EXPECT_EQ("NICK :third\n", fake().sent);
    EXPECT_EQ(2, conn->next_nick_index);
}

TEST_F(ChanCmds, QuitSendsTheMessageAndMarksTheConnection)
{
    EXPECT_EQ(1, run("/quit bye"));
    EXPECT_EQ("QUIT :bye\n", fake().sent);
    EXPECT_EQ(1, conn->quitting);
}

TEST_F(ChanCmds, DisconnectWhileDisconnectedSaysSo)
{
    disconnect();
    EXPECT_EQ(1, run("/disconnect"));
    // Looked for in the fake's prints and not in shown: this message does not come through
    // script_print. The command also returns 1, unlike /quit without a connection, which is an
    // error.
    EXPECT_EQ(1, count_prints("601"));
}

TEST_F(ChanCmds, EmailKeepsOnlyTheFirstWordAndFullnameAll)
{
    EXPECT_EQ(1, run("/emailaddr me@example.org and more"));
    EXPECT_STREQ("me@example.org", conn->email);
    EXPECT_STREQ("me@example.org", conn->saved_email);
    EXPECT_EQ(1, shown_count("817 email me@example.org"));
    // The two spaces between the names come out as one, because the text is put together again
    // from its words.
    run("/fullname Alice  Second");
    EXPECT_STREQ("Alice Second", conn->full_name);
    EXPECT_STREQ("Alice Second", conn->saved_full_name);
    // Without text it only says what is set.
    shown.clear();
    run("/fullname");
    EXPECT_EQ(1, shown_count("816 full name Alice Second"));
}

// ---- /ban ---------------------------------------------------------------------------------------

TEST_F(ChanCmds, BanKnownNickWithKickUsesTheMaskTypeAndReason)
{
    joined();
    // A line from bob carries his address, so the ban can be built at once. Without it the command
    // would first have to ask the server for it.
    line(":bob!~bob@host.example.net PRIVMSG #test :hi");
    fake().sent.clear();
    EXPECT_EQ(1, run("/ban -k #test bob 2 go away"));
    EXPECT_EQ("MODE #test +b *!*@host.example.net\nKICK #test bob :go away\n", fake().sent);
    // Without a type the reason keeps every word and the mask is of type 6.
    fake().sent.clear();
    // The word after the nick is not a number, so it is no mask type and the reason starts there.
    // Only the start of the MODE line is checked, as this test is about the reason.
    run("/ban -k #test bob go away");
    std::string sent = fake().sent;
    EXPECT_NE(std::string::npos, sent.find("KICK #test bob :go away\n")) << sent;
    EXPECT_EQ(0u, sent.rfind("MODE #test +b ", 0)) << sent;
}

TEST_F(ChanCmds, BanForms)
{
    Window *w = joined();
    const struct {
        const char *command;
        const char *sent;
    } cases[] = {
        {"/ban #test *!*@evil.example", "MODE #test +b *!*@evil.example\n"},
        {"/ban -r #test *!*@evil.example", "MODE #test -b *!*@evil.example\n"},
        {"/ban #test nick!user@some.host 2", "MODE #test +b *!*@some.host\n"},
        {"/ban #test evil.example", "MODE #test +b *!*@evil.example\n"},
    };
    for (const auto &c : cases) {
        fake().sent.clear();
        EXPECT_EQ(1, run(c.command, w->hwnd)) << c.command;
        EXPECT_EQ(c.sent, fake().sent) << c.command;
    }
}

TEST_F(ChanCmds, TimedBanSchedulesItsRemovalOnce)
{
    joined();
    run("/ban -u #test *!*@a.example");
    // The same ban as in the command before. The list must end up with a single entry for it,
    // holding the 30 given here, or the ban would be lifted twice.
    run("/ban -u30 #test *!*@a.example");
    run("/ban -u0 #test *!*@b.example");
    ASSERT_NE(nullptr, conn->timed_unbans);
    EXPECT_STREQ("#test *!*@a.example", conn->timed_unbans->text);
    EXPECT_EQ(30, conn->timed_unbans->tag);
    ASSERT_NE(nullptr, conn->timed_unbans->next);
    EXPECT_STREQ("#test *!*@b.example", conn->timed_unbans->next->text);
    // A delay of 0 is raised to 1, so the entry still waits in the list instead of running out at
    // once.
    EXPECT_EQ(1, conn->timed_unbans->next->tag);
    EXPECT_EQ(nullptr, conn->timed_unbans->next->next);
}

TEST_F(ChanCmds, BanOfAnUnknownNickAsksForItsAddressFirst)
{
    joined();
    // bob is a member known only by NAMES: the ban and kick wait for his address.
    EXPECT_EQ(1, run("/ban -k #test bob 2 go away"));
    EXPECT_EQ("USERHOST bob\n", fake().sent);
    fake().sent.clear();
    // The reply that completes the waiting command. The + after the equals sign is the here/away
    // mark of a USERHOST reply and not part of the address; with type 2 only the host is used,
    // giving *!*@bad.example.org. The request is then dropped, so a later reply cannot repeat the
    // ban.
    line(":srv 302 alice :bob=+~bob@bad.example.org");
    EXPECT_EQ("MODE #test +b *!*@bad.example.org\nKICK #test bob :go away\n", fake().sent);
    EXPECT_EQ(nullptr, conn->userhost_requests);

    // An unban waits the same way; a nick the server does not know is reported, not sent.
    fake().sent.clear();
    fake().prints.clear();
    EXPECT_EQ(1, run("/ban -r #test stranger"));
    EXPECT_EQ("USERHOST stranger\n", fake().sent);
    // An empty reply means the server knows no such nick. fake().sent still holds only the
    // question, so no MODE was sent, and the request must be gone all the same.
    line(":srv 302 alice :");
    EXPECT_EQ("USERHOST stranger\n", fake().sent);
    EXPECT_EQ(1, count_prints("* /ban: no such user stranger"));
    EXPECT_EQ(nullptr, conn->userhost_requests);
}

// ---- Errors ------------------------------------------------------------------------------------

// Each error says why once, returns 0 and sends nothing, typed in the channel or the status window.
TEST_F(ChanCmds, ErrorsSayWhyAndSendNothing)
{
    // The order of the checks shows here: /nick without a word is a lack of parameters even when
    // disconnected, since /nick also works offline. /tnick has no offline form and needs the link.
    // A channel without a window makes /ban report invalid parameters, not missing ones.
    const struct {
        int connected;
        const char *command;
        const char *message;
    } cases[] = {
        {1, "/join", "* /join: insufficient parameters"},
        {0, "/join #a", "* /join: not connected to a server"},
        {0, "/hop", "* /hop: not connected to a server"},
        {1, "/ban #nowhere bob", "* /ban: invalid parameters"},
        {1, "/ban #test", "* /ban: insufficient parameters"},
        {0, "/ban #test bob", "* /ban: not connected to a server"},
        {0, "/nick", "* /nick: insufficient parameters"},
        {0, "/tnick x", "* /tnick: not connected to a server"},
        {0, "/quit", "* /quit: not connected to a server"},
        {0, "/quit bye", "* /quit: not connected to a server"},
    };
    Window *w = joined();
    for (HWND where : {w->hwnd, conn->status_window}) {
        for (const auto &c : cases) {
            shown.clear();
            // Set for each case, so a disconnected case does not affect the next. None of these
            // commands may close the channel window, because the later cases still run in it.
            conn->connected = c.connected;
            EXPECT_EQ(0, run(c.command, where)) << c.command;
            EXPECT_EQ(1, shown_count(c.message)) << c.command;
            EXPECT_EQ("", fake().sent) << c.command;
        }
    }
}

// ---- /pop, /pvoice ------------------------------------------------------------------------------

TEST_F(ChanCmds, PopQueuesWithTheDelayClampedAndSaturated)
{
    Window *w = joined();
    // 99 is above the limit and becomes 15. The twenty digits do not fit an int and must saturate,
    // not wrap to a negative or small delay, so they end at the same 15.
    const char *commands[] = {"/pop 99 bob", "/pop 99999999999999999999 carol"};
    for (const char *c : commands) {
        // Empties the queue so that its head is the entry of this command and not one left by the
        // previous pass.
        list_free(&conn->delayed_modes);
        EXPECT_EQ(1, run(c, w->hwnd)) << c;
        ASSERT_NE(nullptr, conn->delayed_modes) << c;
        // 15 seconds, give or take the queue's jitter of three (above 15 it falls back to 8).
        int left = (int)conn->delayed_modes->tag;
        EXPECT_TRUE(left == 8 || (left >= 12 && left <= 15)) << c << " " << left;
        EXPECT_EQ(0, conn->delayed_modes->num1);
    }
    EXPECT_EQ("", fake().sent);
    // A delay of 0 bypasses the queue: the MODE is sent within the command.
    run("/pvoice 0 #test carol");
    EXPECT_EQ("MODE #test +v carol\n", fake().sent);
}

// The refusal is an error of the run, reported as its errors are once it ends; the run goes
// on.
TEST_F(ChanCmds, PopWithoutOperatorStatusSaysSoAndTheRunGoesOn)
{
    // alice is listed without the @ that marks an operator, so the server would refuse her mode
    // changes.
    Window *w = joined("alice bob");
    for (const char *c : {"//pop 5 bob | echo -s after", "//pvoice 5 bob | echo -s after"}) {
        shown.clear();
        EXPECT_EQ(1, run(c, w->hwnd)) << c;
        // Two entries in a fixed order: the echo after the separator runs first, and the refusal
        // is printed once the run has ended. If the refusal stopped the run, "after" would be
        // missing.
        ASSERT_EQ(2u, shown.size()) << c;
        EXPECT_EQ("after", shown[0].text) << c;
        EXPECT_EQ(0u, shown[1].text.find("907 not op on #test")) << shown[1].text;
        EXPECT_EQ(w->hwnd, shown[1].window) << c;
    }
    EXPECT_EQ(nullptr, conn->delayed_modes);
    EXPECT_EQ("", fake().sent);
}

TEST_F(ChanCmds, PopErrors)
{
    Window *w = joined();
    // Each lacks something: both parameters, the delay, the nick, a channel that is open, or the
    // nick after a channel. /pop gives the same message for each, also for #nowhere, where /ban
    // speaks of invalid parameters.
    const char *commands[] = {"/pop", "/pop bob", "/pop 5", "/pop 5 #nowhere bob", "/pop 5 #test"};
    for (const char *c : commands) {
        shown.clear();
        EXPECT_EQ(0, run(c, w->hwnd)) << c;
        EXPECT_EQ(1, shown_count("* /pop: insufficient parameters")) << c;
    }
    EXPECT_EQ(nullptr, conn->delayed_modes);
}

// ---- /updatenl ----------------------------------------------------------------------------------

TEST_F(ChanCmds, UpdatenlRemovesDepartedNicks)
{
    Window *w = joined("@alice bob carol");
    nicklist_update("bob", w, NICK_DEPART, 1);
    // Given without a channel and from the status window, it must still reach the list of #test.
    // The other two nicks are checked to show that only the departed one goes.
    EXPECT_EQ(1, run("/updatenl"));
    EXPECT_EQ(0, value("bob"));
    EXPECT_NE(0, value("carol"));
    EXPECT_NE(0, value("alice"));
}

}  // namespace

namespace {

// ---- Channel-list and user-list conditions ------------------------------------------------------

struct ListConditions : ChanCmds {
    // The three lists are global. What they held is set aside here, so that each test starts with
    // empty lists and TearDown can give the old ones back.
    TextLine *saved_aop = nullptr, *saved_avoice = nullptr, *saved_protect = nullptr;
    void SetUp() override
    {
        ChanCmds::SetUp();
        saved_aop = aop_list;
        saved_avoice = avoice_list;
        saved_protect = protect_list;
        aop_list = avoice_list = protect_list = nullptr;
    }
    void TearDown() override
    {
        // The test's own entries are freed before the saved pointers return. The other way round
        // the saved entries would be freed and these leaked.
        list_free(&aop_list);
        list_free(&avoice_list);
        list_free(&protect_list);
        aop_list = saved_aop;
        avoice_list = saved_avoice;
        protect_list = saved_protect;
        ChanCmds::TearDown();
    }
    // list_append returns the head of the list. It is checked before being stored, so a failed
    // append does not overwrite the list with null.
    static void add(TextLine **list, const char *text)
    {
        TextLine *head = list_append(*list, text, 0);
        ASSERT_NE(nullptr, head);
        *list = head;
    }
    // Evaluates the condition through a real //if and returns T or F. Anything but exactly one
    // printed line, such as an error message or no output, gives "?", which matches no expected
    // answer.
    std::string test(const std::string &condition)
    {
        shown.clear();
        run(("//if (" + condition + ") echo -s T | else echo -s F").c_str());
        return shown.size() == 1 ? shown[0].text : "?";
    }
};

TEST_F(ListConditions, BanExceptAndInviteListsOfTheChannel)
{
    joined();
    // The parameters belong to the mode letters in order: two bans, one exception and one
    // invitation. The three conditions must each look only in their own list.
    line(":alice!~alice@h MODE #test +bbeI *!*@bad.host plain!u@h *!*@friend.host *!*@guest.host");
    const struct {
        const char *condition, *answer;
    } cases[] = {
        {"x!y@bad.host isban #test", "T"},     // a wildcard entry matches a plain text
        {"*!*@BAD.host isban #test", "T"},     // two wildcard texts must be equal
        {"*!*@*.host isban #test", "F"},
        {"*!u@h isban #test", "T"},            // a wildcard text matches a plain entry
        {"plain!u@H isban #test", "T"},
        {"other!u@h isban #test", "F"},
        {"x!y@bad.host isban #nowhere", "F"},
        {"x!y@bad.host !isban #test", "F"},
        {"x!y@friend.host isexcept #test", "T"},
        {"x!y@bad.host isexcept #test", "F"},
        {"x!y@guest.host isinvite #test", "T"},
        {"x!y@friend.host isinvite #test", "F"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.answer, test(c.condition)) << c.condition;
    // A removed ban no longer counts.
    line(":alice!~alice@h MODE #test -b *!*@bad.host");
    EXPECT_EQ("F", test("x!y@bad.host isban #test"));
}

TEST_F(ListConditions, AutoOpAutoVoiceAndProtectEntries)
{
    joined();
    // An entry is a mask, optionally followed by a comma and either channels or a network name in
    // quotes.
    add(&aop_list, "*!*@op.host,#test");
    add(&aop_list, "*!*@any.host");
    add(&aop_list, "*!*@net.host,\"OtherNet\"");
    add(&aop_list, "*!*@here.host,\"TestNet\"");
    // The order of these two matters. For #b the first one matches the address but not the
    // channel, and the search stops there, so the answer is F although the second entry has no
    // channel limit.
    add(&aop_list, "*!*@first.host,#a,#c");
    add(&aop_list, "*!*@first.host");
    add(&avoice_list, "v!*@*");
    add(&protect_list, "bob");
    add(&protect_list, "*!*@guarded.host");
    // carol is protected only by her host, and the condition gives just her nick. This line makes
    // her address known, without which the mask could not match.
    line(":carol!~c@guarded.host PRIVMSG #test :hi");
    const struct {
        const char *condition, *answer;
    } cases[] = {
        {"n!u@op.host isaop #test", "T"},
        {"n!u@op.host isaop #TEST", "T"},
        {"n!u@op.host isaop #other", "F"},
        {"n!u@op.host isaop", "T"},          // no channel: every entry counts
        {"n!u@any.host isaop #x", "T"},
        {"n!u@net.host isaop", "F"},         // bound to another network
        {"n!u@here.host isaop", "T"},        // bound to this one
        {"n!u@first.host isaop #c", "T"},
        {"n!u@first.host isaop #b", "F"},    // the first match decides
        {"n!u@nobody.host isaop", "F"},
        {"n!u@op.host isauto #test", "T"},
        {"v!a@b isavoice", "T"},
        {"w!a@b isavoice", "F"},
        {"n!u@op.host isavoice", "F"},
        {"bob isprotect #test", "T"},
        {"BOB isprotect", "T"},
        {"carol isprotect", "T"},           // her known address matches a protect mask
        {"dave isprotect", "F"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.answer, test(c.condition)) << c.condition;
}

TEST_F(ListConditions, AutoOpOnJoinTakesEntriesWithoutANetwork)
{
    joined();
    option_set(OPT_AUTO_OP_ON, 1);
    option_set(OPT_DELAY_AUTO_OP, 0);  // no delay
    add(&aop_list, "*!*@op.host");
    // The JOIN carries dave's address, which is matched against the entry. With the delay option
    // off, the MODE is sent while this line is handled and can be checked right after.
    line(":dave!~d@op.host JOIN :#test");
    EXPECT_EQ("MODE #test +o dave\n", fake().sent);
}

}  // namespace
