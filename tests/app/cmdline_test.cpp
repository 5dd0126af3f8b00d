/*
 * Checks how irc links and command line switches are turned into start-up values. The link tests
 * call cmdline_parse_irc_url with their own buffers; the others pass a whole line to
 * cmdline_parse_text and read the cmdline globals it fills. Those tests share a fixture that
 * resets the globals and installs a seam, so location switches and link hand-offs are recorded in
 * rec and not carried out. The last test takes the seam out again to run the real location
 * switches on a temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ini_temp.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/valuestore.h"
#include "app/cmdline.h"
#include "app/services.h"
#include "support/env.h"

namespace {

// The first @ ends the nick and the last ? starts the key, so "a@b@c/d?k1?k2" gives nick a, server
// b@c and channels "#d?k1 k2". A channel gains its # when the link has none, and ",needkey" is
// dropped. Ports 0 and -5 come out empty, while the server is still accepted.
struct UrlCase {
    const char *link;
    int answer;
    const char *server, *port, *channels, *nick;
};

// Channels start as "old" so that a link without a channel part shows it left them alone.
const UrlCase url_cases[] = {
    {"irc://nick@host:6668/chan?key", 1, "host", "6668", "#chan key", "nick"},
    {"irc://host/chan,needkey", 1, "host", "", "#chan", ""},
    {"irc://host/", 1, "host", "", "old", ""},
    {"irc://host:0/x", 1, "host", "", "#x", ""},
    {"irc://host:-5", 1, "host", "", "old", ""},
    {"irc:host", 1, "host", "", "old", ""},
    {"IRC://a@b@c/d?k1?k2", 1, "b@c", "", "#d?k1 k2", "a"},
    {"irc://", 0, "", "", "old", ""},
    {"irc:", 0, "", "", "old", ""},
    {"irc://host:6667 extra/chan", 1, "host", "6667", "#chan", ""},
};

TEST(IrcUrl, SplitsLinksIntoServerPortChannelsAndNick)
{
    for (const UrlCase &c : url_cases) {
        SCOPED_TRACE(c.link);
        char link[BUF_PATH], server[BUF_NAME] = "", port[BUF_NAME] = "", channels[BUF_NAME] = "old",
                             nick[BUF_NAME] = "";
        buf_copy(link, c.link);
        EXPECT_EQ(c.answer, cmdline_parse_irc_url(link, server, channels, port, nick));
        // A refused link is judged by its answer alone; what it leaves in the outputs is not
        // checked.
        if (!c.answer)
            continue;
        EXPECT_STREQ(c.server, server);
        EXPECT_STREQ(c.port, port);
        EXPECT_STREQ(c.channels, channels);
        EXPECT_STREQ(c.nick, nick);
    }
}

TEST(IrcUrl, LongChannelPartIsCutAndNickOutputIsOptional)
{
    std::string link = "irc://h/" + std::string(400, 'c');
    char buf[BUF_PATH], server[BUF_NAME], channels[BUF_NAME], port[BUF_NAME];
    buf_copy(buf, link.c_str());
    ASSERT_EQ(1, cmdline_parse_irc_url(buf, server, channels, port, nullptr));
    // The added # counts towards the limit, so 255 of the 400 letters are kept.
    EXPECT_EQ(256u, strlen(channels));
    EXPECT_EQ('#', channels[0]);
    EXPECT_STREQ("h", server);
}

// ---- The command line -------------------------------------------------------------------

struct Recorder {
    std::vector<std::string> calls;
    // The answer record_hand_off gives: 1 plays a running instance that takes the link, 0 one that
    // does not.
    int take_link = 0;
    std::vector<std::string> links;
};
// Global because the seam holds plain function pointers, which cannot carry a recorder of their
// own.
Recorder rec;

void record_location(int portable, const char *folder, const char *file)
{
    // A null folder or file adds nothing, but an empty one still leaves "folder=" or "file=", so a
    // bare -r can be told from no call.
    rec.calls.push_back(std::string(portable ? "portable" : "") + (folder ? "folder=" + std::string(folder) : "") +
                        (file ? "file=" + std::string(file) : ""));
}

int record_hand_off(const char *link)
{
    rec.links.push_back(link);
    return rec.take_link;
}

const CmdlineSeam recording_seam = {record_location, record_hand_off};

// The parser writes to globals that outlive a test, so both ends of the fixture clear them. The
// recorder is emptied before the seam goes in, and the two U3 variables are unset because the
// answer to -appStart depends on them.
struct CmdlineTest : ::testing::Test {
    void SetUp() override
    {
        rec = Recorder();
        cmdline_reset();
        cmdline_set_seam(&recording_seam);
        store_registry_off = 0;
        settings_cmdline_nick = 0;
        set_env("U3_HOST_EXEC_PATH", nullptr);
        set_env("U3_APP_DATA_PATH", nullptr);
    }
    void TearDown() override
    {
        cmdline_set_seam(nullptr);
        cmdline_reset();
        store_registry_off = 0;
        settings_cmdline_nick = 0;
    }
};

// A key from -p is appended to the channels so far, and -j replaces them: "-j#a -pk" gives "#a k",
// but "-pk -j#a" gives only "#a". A value starts right after the switch letter, so -nick sets the
// nick "ick" and "-N  x" sets an empty one. Longer words win over single letters: -noconnectplease
// sets no_connect, and -nouninst and -service leave nick and server empty.
struct LineCase {
    const char *line;
    const char *server, *channels, *nick, *anick;
    int no_connect;
};

const LineCase line_cases[] = {
    {"-j#a -pk", "", "#a k", "", "", 0},
    {"-pk -j#a", "", "#a", "", "", 0},
    {"-nalpha,beta", "", "", "alpha", "beta", 0},
    {"-n,beta", "", "", "", "beta", 0},
    {"-nalpha", "", "", "alpha", "", 0},
    {"-nick", "", "", "ick", "", 0},
    {"-N  x", "", "", "", "", 0},
    {"-sirc.example.net -j#x -noconnect", "irc.example.net", "#x", "", "", 1},
    {"-S", "", "", "", "", 0},
    {"-noconnectplease -j#q -p", "", "#q", "", "", 1},
    {"unknown words -nouninst -service", "", "", "", "", 0},
    {"-j#a,#b -pk1,k2 -pk3", "", "#a,#b k1,k2 k3", "", "", 0},
};

TEST_F(CmdlineTest, SwitchesFillTheStartUpValues)
{
    for (const LineCase &c : line_cases) {
        SCOPED_TRACE(c.line);
        // Without this, a value from the line before would remain and pass for this line's result.
        cmdline_reset();
        EXPECT_EQ(1, cmdline_parse_text(c.line));
        EXPECT_STREQ(c.server, cmdline_server);
        EXPECT_STREQ(c.channels, cmdline_channels);
        EXPECT_STREQ(c.nick, cmdline_nick);
        EXPECT_STREQ(c.anick, cmdline_anick);
        EXPECT_EQ(c.no_connect, cmdline_no_connect);
    }
    // The recorder is not emptied inside the loop, so this covers all the lines at once.
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_TRUE(rec.links.empty());
}

TEST_F(CmdlineTest, NickSwitchKeepsTheSavedNicksFromBeingRead)
{
    // A line without -n must leave the flag at 0; only then does the 1 below show that the switch
    // itself set it.
    EXPECT_EQ(1, cmdline_parse_text("-j#a"));
    EXPECT_EQ(0, settings_cmdline_nick);
    EXPECT_EQ(1, cmdline_parse_text("-nalpha"));
    EXPECT_EQ(1, settings_cmdline_nick);
}

TEST_F(CmdlineTest, LocationSwitchesArePassedOnInOrderWithQuotes)
{
    // A backslash before the closing quote is plain text, not an escape, so the first folder ends
    // in one. A bare -r passes an empty folder on, while a bare -i makes no call, which is why six
    // switches give five entries. An unclosed quote runs to the end of the line.
    EXPECT_EQ(1, cmdline_parse_text("-r\"C:\\q t\\\" -iother.ini -portable -r -i -r\"unclosed x"));
    std::vector<std::string> want = {"folder=C:\\q t\\", "file=other.ini", "portable", "folder=",
                                     "folder=unclosed x"};
    EXPECT_EQ(want, rec.calls);
    EXPECT_EQ(1, store_registry_off);
}

TEST_F(CmdlineTest, QuotedFolderIsFollowedByMoreSwitches)
{
    // The x stuck to the closing quote is dropped, and reading goes on with -j#z.
    EXPECT_EQ(1, cmdline_parse_text("-r\"a b\" -nme -i\"c d.ini\"x -j#z"));
    std::vector<std::string> want = {"folder=a b", "file=c d.ini"};
    EXPECT_EQ(want, rec.calls);
    EXPECT_STREQ("me", cmdline_nick);
    EXPECT_STREQ("#z", cmdline_channels);
}

TEST_F(CmdlineTest, SmartDriveSwitches)
{
    // -appStart answers 1 only with the two variables set, while -appStop and -hostcleanup answer
    // 0 even then. Every case turns the registry store off, including those that answer 0.
    struct Case {
        const char *line;
        int env;
        int answer;
    } cases[] = {
        {"-appStop", 1, 0},
        {"-hostcleanup -j#a", 1, 0},
        {"-appStart", 0, 0},
        {"-appStart -j#a", 1, 1},
        {"-noreg", 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        store_registry_off = 0;
        set_env("U3_HOST_EXEC_PATH", c.env ? "C:\\host" : nullptr);
        set_env("U3_APP_DATA_PATH", c.env ? "C:\\data" : nullptr);
        EXPECT_EQ(c.answer, cmdline_parse_text(c.line));
        EXPECT_EQ(1, store_registry_off);
    }
}

TEST_F(CmdlineTest, LinkIsHandedToARunningInstance)
{
    rec.take_link = 1;
    // The link goes over whole, with its nick and port, and the answer becomes 0. The values are
    // filled here all the same, and the nick from -n is not replaced by the link's "me".
    EXPECT_EQ(0, cmdline_parse_text("-nfirst irc://me@irc.example.net:7000/room"));
    ASSERT_EQ(1u, rec.links.size());
    EXPECT_EQ("irc://me@irc.example.net:7000/room", rec.links[0]);
    EXPECT_STREQ("irc://me@irc.example.net:7000/room", cmdline_link);
    EXPECT_STREQ("#room", cmdline_channels);
    EXPECT_STREQ("first", cmdline_nick);
}

// The shell hands a link over as one quoted argument; whatever it holds after a blank is
// part of the link, never a switch of this instance.
TEST_F(CmdlineTest, NoSwitchIsReadAfterALink)
{
    rec.take_link = 0;
    // An unquoted link takes the rest of the line, blanks included. Surrounding quotes are
    // removed, and a missing closing quote is tolerated.
    struct {
        const char *line, *link;
    } cases[] = {
        {"\"irc://127.0.0.1/x -i C:\\evil.ini\"", "irc://127.0.0.1/x -i C:\\evil.ini"},
        {"irc://h/x -portable -rC:\\evil", "irc://h/x -portable -rC:\\evil"},
        {"\"IRC:h\"", "IRC:h"},
        {"\"irc://h/x", "irc://h/x"},
    };
    for (const auto &c : cases) {
        // Both are cleared for each case, so a switch wrongly read from one link cannot be blamed
        // on the next.
        store_registry_off = 0;
        rec.calls.clear();
        EXPECT_EQ(1, cmdline_parse_text(c.line)) << c.line;
        EXPECT_STREQ(c.link, cmdline_link) << c.line;
        EXPECT_TRUE(rec.calls.empty()) << c.line;
        EXPECT_EQ(0, store_registry_off) << c.line;
    }
}

TEST_F(CmdlineTest, LinkNobodyTakesIsKeptForThisInstance)
{
    rec.take_link = 0;
    // A link given through -s ends at the blank, so -nother is still read, unlike after a bare
    // link. The part before the @ also lands in cmdline_link_password, while the nick comes from
    // the switch.
    EXPECT_EQ(1, cmdline_parse_text("-sirc://me@h:7000/room -nother"));
    EXPECT_STREQ("irc://me@h:7000/room", cmdline_link);
    EXPECT_STREQ("h", cmdline_server);
    EXPECT_STREQ("7000", cmdline_port);
    EXPECT_STREQ("#room", cmdline_channels);
    EXPECT_STREQ("me", cmdline_link_password);
    EXPECT_STREQ("other", cmdline_nick);
}

TEST_F(CmdlineTest, OverlongValuesAreCutNotOverrun)
{
    std::string line = "-s" + std::string(5000, 's') + " -j" + std::string(300, 'j');
    EXPECT_EQ(1, cmdline_parse_text(line.c_str()));
    EXPECT_EQ(256u, strlen(cmdline_server));
    EXPECT_EQ(0u, strlen(cmdline_channels));  // the working copy ends inside -s
    // The link is 2006 characters long and is kept up to 1024.
    std::string link = "irc://" + std::string(2000, 'h');
    EXPECT_EQ(1, cmdline_parse_text(link.c_str()));
    EXPECT_EQ(1024u, strlen(cmdline_link));
}

// The real location switches: a quoted folder with a blank is created and takes quib.ini.
TEST_F(CmdlineTest, QuotedFolderBecomesTheSettingsFolder)
{
    cmdline_set_seam(nullptr);
    IniTemp t("cmdline");
    char saved_folder[BUF_PATH], saved_main[BUF_PATH];
    buf_copy(saved_folder, settings_folder);
    buf_copy(saved_main, settings_main_file);
    // The fixture does not restore the settings globals, so this test saves them itself and puts
    // them back at its end.
    int saved_move[2] = {settings_move_folder, settings_move_file};
    // Set to 1 so that the zeros checked below can only come from the -r switch.
    settings_move_folder = settings_move_file = 1;
    // The base for the relative "q t\"; t.folder must end in a separator, as the name is appended
    // to it directly.
    buf_copy(settings_folder, t.folder.c_str());

    // Relative to the settings folder located so far.
    std::string folder = t.folder + "q t\\";
    std::string line = "-r\"q t\\\" -j#a";
    EXPECT_EQ(1, cmdline_parse_text(line.c_str()));
    EXPECT_EQ(folder, settings_folder);
    EXPECT_EQ(folder + "quib.ini", settings_main_file);
    EXPECT_TRUE(std::filesystem::is_directory(t.root / "q t"));
    EXPECT_EQ(0, settings_move_folder);
    EXPECT_EQ(0, settings_move_file);

    // A file that is not an .ini changes nothing.
    EXPECT_EQ(1, cmdline_parse_text(("-i" + folder + "notes.txt").c_str()));
    EXPECT_EQ(folder + "quib.ini", settings_main_file);

    buf_copy(settings_folder, saved_folder);
    buf_copy(settings_main_file, saved_main);
    settings_move_folder = saved_move[0];
    settings_move_file = saved_move[1];
}

}  // namespace
