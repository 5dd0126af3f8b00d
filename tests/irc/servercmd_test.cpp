// /server: editing servers.ini, and setting a connection's server and identity before it
// connects, on the current connection or on a new one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/process.h"
#include "core/settings.h"
#include "display/print.h"
#include "engine_fixture.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"
#include "core/temp_name.h"

namespace {

// Collects the text of each script_print call in order. The fixture empties it in SetUp, and tests
// clear it again before a command whose output they compare as a whole.
std::vector<std::string> said;

// Fixed texts for the string ids /server reports with, so that a test can compare exact output.
// Other ids fall through to fixture_strings. The return value is the length of the full text, not
// of what fitted into out.
int servercmd_strings(int lang, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 2201: text = "* /%s: insufficient parameters"; break;
    case 2206: text = "* /%s: invalid parameters"; break;
    case 2212: text = "* /%s: line too long"; break;
    case 927: text = "927 updated %s"; break;
    case 928: text = "928 added %s"; break;
    case 929: text = "929 no such %s"; break;
    case 930: text = "930 removed %s"; break;
    case 931: text = "931 no entry"; break;
    case 932: text = "932 bad number"; break;
    case 969: text = "969 no TLS"; break;
    default: return fixture_strings(lang, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// Gives each test one connection with a status window, its own servers.ini in a temporary folder
// and captured output. The settings, the servers list and script_print are globals, so whatever
// SetUp replaces here TearDown has to put back.
struct ServerCmd : EngineTest {
    std::filesystem::path folder;
    char saved_servers[BUF_PATH], saved_main[BUF_PATH], saved_port[BUF_NAME];
    TextLine *saved_list = nullptr;

    void SetUp() override
    {
        EngineTest::SetUp();
        // Has to come after EngineTest::SetUp, so that this loader is the one in force while the
        // test runs.
        res_set_string_loader(servercmd_strings);
        said.clear();
        script_print = [](HWND, const char *t, uint32_t) { said.push_back(t); };
        buf_copy(saved_servers, settings_servers_file);
        buf_copy(saved_main, settings_main_file);
        buf_copy(saved_port, settings_default_port);
        // The port expected wherever a command names none, for example in "/server host.example".
        buf_copy(settings_default_port, "6667");
        folder = std::filesystem::temp_directory_path() / temp_unique_name("servercmd");
        std::filesystem::create_directories(folder);
        buf_copy(settings_servers_file, (folder / "servers.ini").string().c_str());
        buf_copy(settings_main_file, (folder / "quib.ini").string().c_str());
        // The list is set aside by pointer, not copied. The test then starts with no entries in
        // memory, and nothing it frees can touch the saved list.
        saved_list = servers_list;
        servers_list = nullptr;
        // run() passes this window's handle with each command, so it must exist before the first
        // one.
        Window *status = irc_seam()->create_window("Status Window", WIN_KIND_STATUS, 0, conn);
        conn->status_window = status->hwnd;
    }
    void TearDown() override
    {
        // Takes the head each time, so the loop ends because win_free_record unlinks the record it
        // frees.
        while (win_list)
            win_free_record(win_list);
        // The test's own list is freed before the saved pointer returns. In the other order the
        // saved list would be freed and the test's list leaked.
        list_free(&servers_list);
        servers_list = saved_list;
        buf_copy(settings_servers_file, saved_servers);
        buf_copy(settings_main_file, saved_main);
        buf_copy(settings_default_port, saved_port);
        std::error_code ec;
        // The error_code overload keeps a folder that cannot be removed from throwing out of
        // TearDown.
        std::filesystem::remove_all(folder, ec);
        script_print = [](HWND w, const char *t, uint32_t c) { win_print_line(w, t, c); };
        script_clear_error();
        EngineTest::TearDown();
    }
    // Runs one command line on the fixture's connection and returns the command's result. A
    // refused command gives 0. A result of 1 does not mean that something changed: "-r nosuch"
    // gives 1 as well.
    int run(const std::string &text)
    {
        return script_run_command(conn->status_window, text.c_str(), nullptr, 0, nullptr, nullptr, conn);
    }
    // Reads in binary so that the \r\n line ends can be compared. A file that does not exist gives
    // "", which is how tests see that a refused command wrote nothing.
    std::string file()
    {
        std::ifstream in(folder / "servers.ini", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write_file(const std::string &text)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the command under test reads the file.
        std::ofstream(folder / "servers.ini", std::ios::binary) << text;
        // A fresh read even within the same second of the last write.
        list_free(&servers_list);
    }
    int connections()
    {
        int n = 0;
        for (ServerConnection *c = conn_list; c; c = c->next)
            n++;
        return n;
    }
    // Returns the tail of conn_list, where the tests expect a newly made connection, or null when
    // the list is empty.
    ServerConnection *last_conn()
    {
        ServerConnection *c = conn_list;
        while (c && c->next)
            c = c->next;
        return c;
    }
    int said_count(const std::string &part)
    {
        int n = 0;
        for (const std::string &s : said)
            n += s.find(part) != std::string::npos;
        return n;
    }
};

// ---- The servers list ---------------------------------------------------------------------------

TEST_F(ServerCmd, AddThenReplaceAnEntry)
{
    // The description comes last because -d takes the rest of the line, "Test Server" with its
    // space. In the file it runs straight into the "SERVER:" marker without a separator.
    const std::string add = "/server -a irc.test.net -p 6667,6668 -g TestNet -d Test Server";
    EXPECT_EQ(1, run(add));
    EXPECT_EQ("[servers]\r\nn0=Test ServerSERVER:irc.test.net:6667,6668GROUP:TestNet\r\n", file());
    EXPECT_EQ(std::vector<std::string>{"928 added Test Server"}, said);
    // The same command again finds the entry it made: the message changes from 928 to 927, and the
    // file still has a single n0 rather than a second n1.
    EXPECT_EQ(1, run(add));
    EXPECT_EQ("[servers]\r\nn0=Test ServerSERVER:irc.test.net:6667,6668GROUP:TestNet\r\n", file());
    EXPECT_EQ("927 updated Test Server", said.back());
}

// Leaving a switch out and giving it "none" are different things. With "-g none" the group goes
// while 7000 and "secret" stay; with "-w none -g New" the password goes, 7000 stays and the group
// is set again.
TEST_F(ServerCmd, ReplacingKeepsWhatIsNotGivenAndNoneDropsIt)
{
    write_file("[servers]\r\nn0=old.netSERVER:old.net:7000:secretGROUP:Old\r\n");
    EXPECT_EQ(1, run("/server -a old.net -g none"));
    EXPECT_EQ("[servers]\r\nn0=old.netSERVER:old.net:7000:secret\r\n", file());
    EXPECT_EQ(1, run("/server -a old.net -w none -g New"));
    EXPECT_EQ("[servers]\r\nn0=old.netSERVER:old.net:7000GROUP:New\r\n", file());
}

TEST_F(ServerCmd, PasswordsAreStoredButNeverShown)
{
    // The file has to hold the password, as the third part after "SERVER:", while the printed line
    // must not contain it.
    EXPECT_EQ(1, run("/server -a pw.net -w s3cret -p 7000"));
    EXPECT_EQ("[servers]\r\nn0=pw.netSERVER:pw.net:7000:s3cret\r\n", file());
    ASSERT_EQ(1u, said.size());
    EXPECT_EQ(std::string::npos, said[0].find("s3cret"));
    // A password that would move the group field is refused and changes nothing.
    said.clear();
    EXPECT_EQ(0, run("/server -a pw.net -w xGROUP:evil"));
    EXPECT_EQ("[servers]\r\nn0=pw.netSERVER:pw.net:7000:s3cret\r\n", file());
    ASSERT_EQ(1u, said.size());
    EXPECT_EQ("* /server: invalid parameters", said[0]);
}

TEST_F(ServerCmd, FieldsThatWouldBreakTheEntryAreRefused)
{
    // Each value contains a mark that entries are split by: a colon in the ports, "SERVER:" in the
    // description, "GROUP:" in the ports. Stored as given, they would be read back as different
    // fields.
    const char *commands[] = {"/server -a bad.net -p 6667:x", "/server -a bad.net -d aSERVER:b",
                              "/server -a bad.net -p 1GROUP:x"};
    for (const char *c : commands) {
        said.clear();
        EXPECT_EQ(0, run(c)) << c;
        EXPECT_EQ(std::vector<std::string>{"* /server: invalid parameters"}, said) << c;
    }
    EXPECT_EQ("", file());
    // Nothing in this text is malformed, so its length alone causes the refusal, and the message
    // is 2212 rather than 2206.
    std::string long_description(1100, 'd');
    said.clear();
    EXPECT_EQ(0, run("/server -a long.net -d " + long_description));
    EXPECT_EQ(std::vector<std::string>{"* /server: line too long"}, said);
    EXPECT_EQ("", file());
}

TEST_F(ServerCmd, RemoveSortAndTheSwitchesThatDoNothing)
{
    // The entries start out of order, zed before able, so that -s has something to move.
    const std::string start = "[servers]\r\nn0=zedSERVER:z.net:6667GROUP:Zed\r\nn1=ableSERVER:a.net:6667GROUP:Able\r\n";
    write_file(start);
    // An unknown name is reported but is not an error: the result is 1 and the file keeps its
    // exact text.
    EXPECT_EQ(1, run("/server -r nosuch"));
    EXPECT_EQ(std::vector<std::string>{"929 no such nosuch"}, said);
    EXPECT_EQ(start, file());
    EXPECT_EQ(1, run("/server -x"));
    EXPECT_EQ(start, file());
    // Sorting also renumbers: able moves from n1 to n0 and zed from n0 to n1.
    EXPECT_EQ(1, run("/server -s"));
    EXPECT_EQ("[servers]\r\nn0=ableSERVER:a.net:6667GROUP:Able\r\nn1=zedSERVER:z.net:6667GROUP:Zed\r\n", file());
    // The entry is found by its address z.net, but the message names it by its description, zed.
    EXPECT_EQ(1, run("/server -r z.net"));
    EXPECT_EQ("930 removed zed", said.back());
    EXPECT_EQ("[servers]\r\nn0=ableSERVER:a.net:6667GROUP:Able\r\n", file());
    said.clear();
    EXPECT_EQ(0, run("/server -a"));
    EXPECT_EQ(std::vector<std::string>{"* /server: insufficient parameters"}, said);
}

// ---- Connecting ---------------------------------------------------------------------------------

TEST_F(ServerCmd, ServerNumbers)
{
    // Numbers on the command line count from 1 while the file counts from n0. With this one entry,
    // 1 means n0, 0 is a bad number and 2 is past the end.
    write_file("[servers]\r\nn0=OneSERVER:one.net:7001GROUP:G\r\n");
    EXPECT_EQ(0, run("/server 0"));
    EXPECT_EQ(std::vector<std::string>{"932 bad number"}, said);
    EXPECT_EQ(0, run("/server 2"));
    EXPECT_EQ("931 no entry", said.back());
    // A connection attempt shows up as a timer in the fake engine, so an empty list means that
    // neither refused number started one.
    EXPECT_TRUE(fake().timers.empty());
    EXPECT_EQ(1, run("/server 1"));
    EXPECT_STREQ("one.net", conn->saved_host);
    EXPECT_STREQ("7001", conn->saved_port);
    EXPECT_FALSE(fake().timers.empty());
}

TEST_F(ServerCmd, HostPortAndPasswordForms)
{
    const struct {
        // Expected values for each command. The port "x" is a marker for the loop below, not a
        // port that should be stored.
        const char *command, *host, *port, *password;
    } cases[] = {
        {"/server host.example:7000 pw", "host.example", "7000", "pw"},
        {"/server host.example 7001 pw2", "host.example", "7001", "pw2"},
        {"/server host.example", "host.example", "6667", ""},
        {"/server host.example: x", "host.example", "x", ""},
        {"/server host.example abc", "host.example", "6667", ""},
        {"/server -z host.example 6668", "host.example", "6668", ""},
    };
    for (const auto &c : cases) {
        // An old password is planted before each command, so a row expecting "" passes only if the
        // command cleared it. In "/server host.example abc" the word abc becomes neither port nor
        // password.
        buf_copy(conn->saved_password, "old");
        EXPECT_EQ(1, run(c.command)) << c.command;
        EXPECT_STREQ(c.host, conn->saved_host) << c.command;
        if (std::string(c.port) == "x") {
            // "host:" has no port: the next word is the port, not a password.
            EXPECT_STREQ("6667", conn->saved_port) << c.command;
        } else {
            EXPECT_STREQ(c.port, conn->saved_port) << c.command;
            EXPECT_STREQ(c.password, conn->saved_password) << c.command;
        }
    }
    // All the commands above reused the current connection, since none of them had -m or -n.
    EXPECT_EQ(1, connections());
}

TEST_F(ServerCmd, TlsPortWithoutTheLibraryDoesNotConnect)
{
    // TLS is asked for in two ways, by the "+" before the port and below by the e in "-me". Both
    // are refused while no TLS library is loaded.
    EXPECT_EQ(0, run("/server 127.0.0.1:+6697"));
    EXPECT_EQ(std::vector<std::string>{"969 no TLS"}, said);
    EXPECT_TRUE(fake().timers.empty());
    said.clear();
    EXPECT_EQ(0, run("/server -me 127.0.0.1 6697"));
    EXPECT_EQ(std::vector<std::string>{"969 no TLS"}, said);
    // The refusal comes without leaving a second connection behind, although -m asks for one.
    EXPECT_EQ(1, connections());
    EXPECT_TRUE(fake().timers.empty());
}

TEST_F(ServerCmd, NewConnectionsConnectOrWait)
{
    // With -m the new connection starts connecting at once, seen as one timer that belongs to it.
    // With -n it gets its server but no timer, and waits.
    EXPECT_EQ(1, run("/server -m 127.0.0.1 6667"));
    ASSERT_EQ(2, connections());
    ServerConnection *second = last_conn();
    EXPECT_NE(nullptr, second->status_window);
    EXPECT_STREQ("127.0.0.1", second->saved_host);
    EXPECT_STREQ("alice", second->saved_nick);  // the identity comes from the current one
    EXPECT_EQ(1u, fake().timers.size());
    EXPECT_EQ((UINT_PTR)second->connect_timer, fake().timers[0]);
    // Drops the timer of the -m connection, so that the check after -n sees just what -n did.
    fake().timers.clear();
    EXPECT_EQ(1, run("/server -n 127.0.0.2 6668"));
    ASSERT_EQ(3, connections());
    ServerConnection *third = last_conn();
    EXPECT_STREQ("127.0.0.2", third->server_host);
    EXPECT_STREQ("6668", third->server_port);
    EXPECT_TRUE(fake().timers.empty());
    EXPECT_EQ(0, third->connect_timer);
}

TEST_F(ServerCmd, IdentityWordsAreNeverPortOrPassword)
{
    // After -i the words are nick, alternative nick and email, and the rest of the line is the
    // full name, which keeps the space in "Test User".
    EXPECT_EQ(1, run("/server 127.0.0.1 6667 -i tester tester2 t@example.com Test User"));
    EXPECT_STREQ("tester", conn->saved_nick);
    EXPECT_STREQ("tester2", conn->saved_alt_nick);
    EXPECT_STREQ("t@example.com", conn->saved_email);
    EXPECT_STREQ("Test User", conn->saved_full_name);
    EXPECT_STREQ("6667", conn->saved_port);
    EXPECT_STREQ("", conn->saved_password);
    // With a single word after -i the nick changes and the alternative nick keeps its earlier
    // value. The word is not taken for a port either.
    EXPECT_EQ(1, run("/server 127.0.0.1 -i only"));
    EXPECT_STREQ("only", conn->saved_nick);
    EXPECT_STREQ("tester2", conn->saved_alt_nick);
    EXPECT_STREQ("6667", conn->saved_port);
}

TEST_F(ServerCmd, ChannelsAfterLogonAndTheLogonSwitches)
{
    EXPECT_EQ(1, run("/server -pc 127.0.0.1 -l -jn #a #b"));
    EXPECT_EQ(1, conn->explicit_server);
    EXPECT_EQ(1, conn->skip_perform);
    EXPECT_EQ(1, conn->skip_connect_event);
    // Each list line is written as text, slash and tag, so finding "/1" but no "/0" shows that no
    // line was left with tag 0.
    std::string joined;
    for (TextLine *t = conn->autojoin_list; t; t = t->next)
        joined += std::string(t->text) + "/" + std::to_string(t->tag) + " ";
    EXPECT_NE(std::string::npos, joined.find("#a")) << joined;
    EXPECT_NE(std::string::npos, joined.find("#b")) << joined;
    EXPECT_NE(std::string::npos, joined.find("/1")) << joined;  // -jn: their windows open minimised
    EXPECT_EQ(std::string::npos, joined.find("/0")) << joined;
}

TEST_F(ServerCmd, IncompleteIdentityOpensTheConnectOptions)
{
    // One empty field makes the identity incomplete. The command then fails before a second
    // connection is made, and prints nothing.
    conn->saved_email[0] = 0;
    EXPECT_EQ(0, run("/server -m 127.0.0.1"));
    EXPECT_EQ(1, connections());
    EXPECT_TRUE(said.empty());
    bool posted = false;
    // Looks through all the posts, because others may have been recorded before the one carrying
    // command 159.
    for (const auto &p : fake().posts)
        posted = posted || (p.size() == 3 && p[1] == 159);
    EXPECT_TRUE(posted);
    EXPECT_TRUE(fake().timers.empty());
}

TEST_F(ServerCmd, WithoutAServerWordTheSavedServerIsUsed)
{
    // The port differs from the default 6667, so the test would notice if the default replaced the
    // saved port.
    buf_copy(conn->saved_host, "saved.example");
    buf_copy(conn->saved_port, "7005");
    EXPECT_EQ(1, run("/server"));
    EXPECT_STREQ("saved.example", conn->saved_host);
    EXPECT_STREQ("7005", conn->saved_port);
    EXPECT_FALSE(fake().timers.empty());
}

// -s on the command line: a dotted text is a host, another one a group, and a name that
// names no group is a host after all (localhost must log on).
TEST_F(ServerCmd, CommandLineServerIsAHostOrAGroup)
{
    // The group name has no dot, like localhost, so the two can be told apart just by looking in
    // the list. "loc" must find "Loc" too, as case does not count.
    write_file("[servers]\r\nn0=LocSERVER:one.net:7001GROUP:Loc\r\n");
    const struct {
        // server and port are the command-line inputs, host and want_port what the connection must
        // end with. grouped is 1 when the name was taken as a group. In "localhost:x" the bad port
        // is dropped and 6667 used.
        const char *server, *port, *host, *want_port;
        int grouped;
    } cases[] = {
        {"localhost", "", "localhost", "6667", 0},
        {"localhost:7000", "", "localhost", "7000", 0},
        {"localhost", "7002", "localhost", "7002", 0},
        {"localhost:x", "", "localhost", "6667", 0},
        {"host.example:7003", "", "host.example", "7003", 0},
        {"Loc", "", "one.net", "7001", 1},
        {"loc", "", "one.net", "7001", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server);
        // Stale values that match no row, so a row passes only if this call replaced both.
        buf_copy(conn->saved_host, "old.example");
        buf_copy(conn->saved_port, "1234");
        // A rotation left by an earlier row would make a plain host look like a group.
        list_free(&conn->group_rotation);
        fake().timers.clear();
        buf_copy(cmdline_server, c.server);
        buf_copy(cmdline_port, c.port);
        // Called directly and not through /server, since this is where the command-line server is
        // taken up and then emptied.
        EXPECT_EQ(1, conn_schedule_connect(conn));
        EXPECT_STREQ(c.host, conn->saved_host);
        EXPECT_STREQ(c.want_port, conn->saved_port);
        EXPECT_EQ(c.grouped, conn->group_rotation != nullptr);
        EXPECT_EQ("", std::string(cmdline_server));  // used once
        EXPECT_FALSE(fake().timers.empty());
    }
}

}  // namespace
