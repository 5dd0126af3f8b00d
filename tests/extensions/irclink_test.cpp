// Following irc: links and server lists: which command runs on which connection, when the
// link waits for the user, and that no field of a hostile link reaches a command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/options.h"
#include "core/text.h"
#include "dialogs/prompts.h"
#include "extensions/irclink.h"
#include "extensions/services.h"
#include "irc/services.h"
#include "app/frame.h"
#include "support/beep_count.h"

#include <optional>

namespace irclink_tests {
namespace {

std::vector<std::string> ran;  // "conn-id command"
std::vector<UINT> posted;

int record_run(ServerConnection *conn, const char *command)
{
    ran.push_back(std::to_string(conn->id) + " " + command);
    return 1;
}
void no_timer(UINT, UINT) {}
void no_kill(UINT) {}
void record_post(UINT m, WPARAM, LPARAM) { posted.push_back(m); }
LRESULT no_send(UINT, WPARAM, LPARAM) { return 0; }
void no_top() {}
int not_in_front() { return 0; }
int shown(HWND) { return 1; }
void no_send_window(HWND, UINT, WPARAM, LPARAM) {}
void no_title() {}
const FrameSeam recording_frame = {no_timer,     no_kill, record_post,    no_send, no_top,
                                   not_in_front, shown,   no_send_window, no_title};

struct IrcLinkTest : ::testing::Test {
    ServerConnection *conn = nullptr;
    std::optional<BeepCount> beeps;

    void SetUp() override
    {
        options_reset_defaults();
        option_set(OPT_IRC_LINKS_HANDLE, 0);
        beeps.emplace();
        ASSERT_EQ(nullptr, conn_list);
        conn = conn_create(nullptr);
        buf_copy(conn->server_host, "irc.here.org");
        buf_copy(conn->server_port, "6667");
        buf_copy(conn->chantypes_text, "#&");
        irclink_run = record_run;
        frame_set_seam(&recording_frame);
        ran.clear();
        posted.clear();
        link_pending = PendingLink{};
    }
    void TearDown() override
    {
        while (conn_list)
            conn_destroy(conn_list);
        irclink_run = irclink_run_command;
        frame_set_seam(nullptr);
        beeps.reset();
        options_reset_defaults();
        link_pending = PendingLink{};
    }
    void set_connected(ServerConnection *c)
    {
        c->connected = 1;
        c->socket = 5;
    }
    std::string autojoin(ServerConnection *c) { return c->autojoin_list ? c->autojoin_list->text : ""; }
};

// Not connected: every link switches the current connection to its server with its
// channels, the text before "@" going in as the server password.
TEST_F(IrcLinkTest, LinksWhileNotConnectedSwitchTheServer)
{
    const struct {
        const char *link;
        int new_flag;
        const char *command;
    } cases[] = {
        {"irc://127.0.0.1:7000/chan?key", 0, "/!.server 127.0.0.1 7000 -l -j #chan key"},
        {"irc://127.0.0.1/chan", 0, "/!.server 127.0.0.1 6667 -l -j #chan"},
        {"IRC://127.0.0.1:+6697/", 0, "/!.server 127.0.0.1 +6697 -l"},
        {"irc://pw@127.0.0.1:6600/c", 0, "/!.server 127.0.0.1 6600 pw -l -j #c"},
        {"irc://127.0.0.1:0/c", 0, "/!.server 127.0.0.1 6667 -l -j #c"},
        {"127.0.0.1,#c", 0, "/!.server 127.0.0.1 6667 -l -j #c"},
        {"127.0.0.1:7001,#a,#b", 0, "/!.server 127.0.0.1 7001 -l -j #b"},
        {"#c, 7002", 0, "/!.server irc.here.org 7002 -l -j #c"},
        {"  #c", 1, "/!.server irc.here.org 6667 -l -j #c"},
        // Only the first word of the server, port and password counts.
        {"127.0.0.1:6667 -r,#c", 0, "/!.server 127.0.0.1 6667 -l -j #c"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        ran.clear();
        irclink_open(c.link, c.new_flag);
        EXPECT_EQ(std::vector<std::string>{std::to_string(conn->id) + " " + c.command}, ran);
        EXPECT_TRUE(posted.empty());
        EXPECT_EQ(0, (*beeps)());
    }
}

// Fields that could end the command early, add a switch or a second command refuse the
// whole link: nothing runs, nothing is asked, the error signal sounds.
TEST_F(IrcLinkTest, HostileLinksRunNothing)
{
    const char *links[] = {
        "irc://-m@127.0.0.1/c",
        "irc://127.0.0.1/c?-x",
        "irc://127.0.0.1/c?-x,y",
        "irc://127.0.0.1/c\x03" "4",
        "irc://127.0.0.1/a b c",
        "#c,-m.x",
        "127.0.0.1,#x | //quit",
        "127.0.0.1,#x\r\n/quit",
        "127.0.0.1,#a -x",
    };
    set_connected(conn);
    for (const char *link : links) {
        SCOPED_TRACE(link);
        ran.clear();
        beeps->reset();
        irclink_open(link, 0);
        EXPECT_TRUE(ran.empty());
        EXPECT_TRUE(posted.empty());
        EXPECT_EQ("", autojoin(conn));
    }
}

TEST_F(IrcLinkTest, HostileLinksGiveTheErrorSignal)
{
    beeps->reset();
    irclink_open("irc://127.0.0.1/c?-x", 0);
    irclink_open("127.0.0.1,#x | //quit", 0);
    EXPECT_EQ(2, (*beeps)());
    EXPECT_TRUE(ran.empty());
}

// The server the connection is on: a join, or channels to join once it is up.
TEST_F(IrcLinkTest, LinkToTheConnectedServerOnlyJoins)
{
    set_connected(conn);
    irclink_open("irc://IRC.here.org:7000/chan?key", 0);
    irclink_open("#b", 0);
    irclink_open("irc://irc.here.org", 0);
    EXPECT_EQ((std::vector<std::string>{std::to_string(conn->id) + " /join #chan key",
                                        std::to_string(conn->id) + " /join #b"}),
              ran);
    conn->connected = 0;
    conn->connecting = 1;
    ran.clear();
    irclink_open("irc://irc.here.org/c1", 0);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ("#c1", autojoin(conn));
}

// Another server while connected switches; a link naming the network of another connection
// goes to that one.
TEST_F(IrcLinkTest, LinkPicksTheConnectionOfItsNetwork)
{
    ServerConnection *other = conn_create(conn);
    buf_copy(other->server_host, "irc.there.org");
    buf_copy(other->network, "ThereNet");
    set_connected(conn);
    set_connected(other);
    irclink_open("irc://therenet/c", 0);
    irclink_open("irc://irc.else.org/c", 0);
    EXPECT_EQ((std::vector<std::string>{std::to_string(other->id) + " /join #c",
                                        std::to_string(conn->id) + " /!.server irc.else.org 6667 -l -j #c"}),
              ran);
}

// With the ask option a new-connection link waits for the user's answer.
TEST_F(IrcLinkTest, AskingLinkIsKeptAndTheFrameAsked)
{
    option_set(OPT_IRC_LINKS_HANDLE, 1);
    irclink_open("127.0.0.1:6690,#c,1", 0);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(std::vector<UINT>{0x804D}, posted);
    EXPECT_STREQ("127.0.0.1", link_pending.server);
    EXPECT_STREQ("6690", link_pending.port);
    EXPECT_STREQ("#c", link_pending.channels);
    // Without the "1" it is not a new connection: no question.
    posted.clear();
    irclink_open("127.0.0.1:6690,#c,1,0", 0);
    EXPECT_TRUE(posted.empty());
    EXPECT_STREQ("", link_pending.server);
    EXPECT_EQ(std::vector<std::string>{std::to_string(conn->id) + " /!.server 127.0.0.1 6690 -l -j #c"}, ran);
}

TEST_F(IrcLinkTest, IgnoredLinks)
{
    option_set(OPT_IRC_LINKS_REGISTER, 0);
    irclink_open("irc://127.0.0.1/c", 1);
    irclink_open("x.chat", 1);
    irclink_open("C:\\files\\room.CHA", 0);
    irclink_open("", 1);
    EXPECT_TRUE(ran.empty());
    irclink_open("127.0.0.1,#c", 0);
    EXPECT_EQ(std::vector<std::string>{std::to_string(conn->id) + " /!.server 127.0.0.1 6667 -l -j #c"}, ran);
    EXPECT_EQ(0, (*beeps)());
}

TEST_F(IrcLinkTest, NoConnectionNothingHappens)
{
    conn_destroy(conn);
    conn = nullptr;
    irclink_open("irc://127.0.0.1/c", 0);
    EXPECT_TRUE(ran.empty());
}

}  // namespace
}  // namespace irclink_tests
