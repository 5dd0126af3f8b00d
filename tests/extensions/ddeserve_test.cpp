// The DDE server's answers and actions without the DDE library: what each request topic
// gives for the current connection, and which execute data runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/options.h"
#include "core/process.h"
#include "core/settings_folder.h"
#include "display/nicklist.h"
#include "extensions/ddeserve.h"
#include "extensions/irclink.h"
#include "irc/services.h"
#include "support/fake_window.h"
#include "win/window.h"

namespace ddeserve_tests {
namespace {

// A global, because irclink_run is a plain function pointer and record_link has no fixture object
// to reach. SetUp empties it, so each test sees only its own commands.
std::vector<std::string> links;
// Takes the place of irclink_run_command: the command is noted instead of run, so a test can
// compare the exact /join lines.
int record_link(ServerConnection *, const char *command)
{
    links.push_back(command);
    return 1;
}

struct DdeServeTest : ::testing::Test {
    ServerConnection *conn = nullptr;
    Window *a = nullptr, *b = nullptr, *status = nullptr;

    void SetUp() override
    {
        options_reset_defaults();
        // Set after the reset, which would otherwise overwrite it.
        option_set(OPT_IRC_LINKS_HANDLE, 0);
        // TearDown destroys everything in conn_list, so the fixture must start from an empty list.
        ASSERT_EQ(nullptr, conn_list);
        conn = conn_create(nullptr);
        buf_copy(conn->nick, "alice");
        buf_copy(conn->server_host, "127.0.0.1");
        buf_copy(conn->server_port, "6690");
        buf_copy(conn->chantypes_text, "#&");
        status = fake_window_record("Status Window", WIN_KIND_STATUS, 0, conn);
        conn->status_window = status->hwnd;
        a = fake_window_record("#a", WIN_KIND_CHANNEL, 0, conn);
        b = fake_window_record("#b", WIN_KIND_CHANNEL, 0, conn);
        // The CHANNELS answer "*#a #b" carries its star on this window's channel.
        win_active = a->hwnd;
        irclink_run = record_link;
        links.clear();
    }
    void TearDown() override
    {
        // Cleared first, so the global never holds the handle of a freed window.
        win_active = nullptr;
        nicklist_free_all(a);
        win_free_record(a);
        win_free_record(b);
        win_free_record(status);
        while (conn_list)
            conn_destroy(conn_list);
        // The runner is a global that outlives the fixture, so the real one goes back.
        irclink_run = irclink_run_command;
        options_reset_defaults();
    }
    // Turns a zero return into "<no data>", which keeps a refused request apart from one answered
    // with empty text.
    static std::string ask(const char *topic, const char *item = nullptr)
    {
        char out[BUF_LINE];
        if (!dde_server_request(topic, item, out))
            return "<no data>";
        return out;
    }
};

TEST_F(DdeServeTest, RequestTopicsAnswerForTheCurrentConnection)
{
    conn->connected = 1;
    conn->socket = 5;
    // The bit of the first prefix gives alice her "@" in the USERS answer; bob's plain 1 gives him
    // none.
    const int op = nicklist_prefix_bit(conn, 0);
    nicklist_update("alice", a, NICK_ADD, op);
    nicklist_update("bob", a, NICK_ADD, 1);
    nicklist_settle(a);
    const struct {
        const char *topic, *item, *answer;
    } cases[] = {
        {"VERSION", nullptr, nullptr},  // below
        {"channels", nullptr, "*#a #b"},
        {"NICKNAME", nullptr, "alice"},
        {"SERVERPORT", nullptr, "127.0.0.1:6690"},
        {"SERVER", nullptr, "127.0.0.1"},
        {"PORT", nullptr, "6690"},
        {"CONNECTED", nullptr, "connected"},
        {"USERS", "#a", "#a @alice bob"},
        {"USERS", "#zz", "<no data>"},
        {"USERS", "nochan", "<no data>"},
        {"USERS", nullptr, "<no data>"},
        {"EVALUATE", nullptr, "<no data>"},
        {"EVALUATE", "", "<no data>"},
        {"NOPE", "x", "<no data>"},
        {nullptr, nullptr, "<no data>"},
    };
    for (const auto &c : cases) {
        // VERSION depends on app_version_text, so its row holds no answer and it is compared after
        // the loop.
        if (!c.answer)
            continue;
        // A std::string cannot be built from a null pointer, so null topics and items get a
        // printable name.
        SCOPED_TRACE(std::string(c.topic ? c.topic : "(null)") + " " + (c.item ? c.item : "(null)"));
        EXPECT_EQ(c.answer, ask(c.topic, c.item));
    }
    EXPECT_EQ(std::string("Quib ") + app_version_text, ask("VERSION"));
    EXPECT_EQ(settings_main_file, ask("INIFILE"));
    // One character more than the 4150 that CONNECT still accepts as data.
    EXPECT_EQ("<no data>", ask("EVALUATE", std::string(4151, 'x').c_str()));
    EXPECT_EQ("alice", ask("EVALUATE", "$me"));
}

TEST_F(DdeServeTest, ConnectionStateAndNoConnection)
{
    EXPECT_EQ("not connected", ask("CONNECTED"));
    conn->connecting = 1;
    EXPECT_EQ("connecting", ask("CONNECTED"));
    win_free_record(a);
    win_free_record(b);
    // TearDown frees these members again, so they must not keep pointing at freed records.
    a = b = nullptr;
    // With no channel windows the request still succeeds, with empty text rather than "<no data>".
    EXPECT_EQ("", ask("CHANNELS"));
    win_free_record(status);
    status = nullptr;
    while (conn_list)
        conn_destroy(conn_list);
    // Without a connection these topics still answer, with empty text, while USERS and EVALUATE
    // below give no data at all.
    for (const char *topic : {"CONNECTED", "NICKNAME", "SERVERPORT", "SERVER", "PORT"})
        EXPECT_EQ("", ask(topic)) << topic;
    EXPECT_EQ("<no data>", ask("USERS", "#a"));
    EXPECT_EQ("<no data>", ask("EVALUATE", "$me"));
}

// CONNECT data is a link like any other: checked before it runs, never a second command.
TEST_F(DdeServeTest, ConnectDataGoesThroughTheLinkChecks)
{
    conn->connected = 1;
    conn->socket = 5;
    EXPECT_EQ(1, dde_server_execute("CONNECT", "#d", 2));
    // The 1 only acknowledges the data: this second channel never shows up in links, so neither
    // its join nor the quit ran.
    EXPECT_EQ(1, dde_server_execute("connect", "#x | //quit", 11));
    EXPECT_EQ(std::vector<std::string>{"/join #d"}, links);
    EXPECT_EQ(0, dde_server_execute("NOPE", "#d", 2));
    EXPECT_EQ(0, dde_server_execute(nullptr, "#d", 2));
}

TEST_F(DdeServeTest, OverlongOrEmptyDataIsAcknowledgedAndIgnored)
{
    conn->connected = 1;
    conn->socket = 5;
    // "#" and 4149 letters make 4150 characters, the longest data that still joins; one more
    // letter is acknowledged but dropped.
    std::string at_limit = "#" + std::string(4149, 'c');
    std::string over = at_limit + "c";
    EXPECT_EQ(1, dde_server_execute("CONNECT", over.data(), over.size()));
    EXPECT_EQ(1, dde_server_execute("CONNECT", "", 0));
    // The length is 3, but the text ends at its leading NUL, so it counts as empty.
    EXPECT_EQ(1, dde_server_execute("CONNECT", "\0#d", 3));
    EXPECT_TRUE(links.empty());
    // Data without its NUL is taken by its length only.
    EXPECT_EQ(1, dde_server_execute("CONNECT", "#dXYZ", 2));
    EXPECT_EQ(1, dde_server_execute("CONNECT", at_limit.data(), at_limit.size()));
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((std::vector<std::string>{"/join #d", "/join " + at_limit}), links);
}

TEST_F(DdeServeTest, SettingsServerIsOnOnlyForOn)
{
    IniTemp temp{"ddeserve"};
    // settings_main_file is global; the real path is kept here and put back at the end.
    char saved[BUF_PATH];
    buf_copy(saved, settings_main_file);
    buf_copy(settings_main_file, temp.path("quib.ini").c_str());
    const struct {
        const char *status;
        int on;
    } cases[] = {{"on", 1}, {"ON", 1}, {"yes", 0}, {"", 0}, {"off", 0}};
    for (const auto &c : cases) {
        // The file is rewritten directly on each round, so cached values of the previous row must
        // go before the next read.
        ini_cache_drop_all();
        temp.write("quib.ini", std::string("[dde]\r\nServerStatus=") + c.status + "\r\n");
        DdeSettings s{};
        dde_settings_read(&s);
        EXPECT_EQ(c.on, s.on) << c.status;
    }
    // A null key removes the whole section. What is read next are the defaults, and a missing
    // ServerStatus means on, although an empty one means off.
    ini_write("dde", nullptr, nullptr, settings_main_file);
    DdeSettings s{};
    dde_settings_read(&s);
    EXPECT_EQ(1, s.on);
    EXPECT_STREQ("Quib", s.name);
    EXPECT_EQ(0, s.check_name);
    // All three values differ from the defaults, so reading them back proves that they were
    // stored.
    s = DdeSettings{0, "Other", 1};
    dde_settings_write(&s);
    DdeSettings back{};
    dde_settings_read(&back);
    EXPECT_EQ(0, back.on);
    EXPECT_STREQ("Other", back.name);
    EXPECT_EQ(1, back.check_name);
    ini_cache_drop_all();
    buf_copy(settings_main_file, saved);
}

}  // namespace
}  // namespace ddeserve_tests
