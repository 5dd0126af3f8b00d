// The ident server over fake sockets: the reply made only of the two numbers, the system
// word and the user id; malformed requests closed without a word; one client at a time; the
// listener only while a connection logs on; the countdowns the tick runs.
#include <gtest/gtest.h>

#include <string>

#include "core/options.h"
#include "irc/engine.h"
#include "net/netsettings.h"
#include "net/services.h"
#include "net_fixture.h"
#include "app/frame.h"
#include "app/tick.h"

namespace {

int identd_test_strings(int, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 3101: text = "3101 %s"; break;
    case 3102: text = "3102 unknown"; break;
    case 3103: text = "3103 %d %d %s %s"; break;
    default: return fixture_strings(0, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

struct Identd : NetTest {
    uint32_t server_ip = 0;

    void SetUp() override
    {
        NetTest::SetUp();
        res_set_string_loader(identd_test_strings);
        identd_enabled = 1;
        buf_copy(identd_user_id, "alice");
        buf_copy(identd_system, "UNIX");
        identd_port = 113;
        net_parse_ip("127.0.0.1", &server_ip);
    }
    void TearDown() override
    {
        identd_close(nullptr);
        identd_enabled = 0;
        identd_user_id[0] = 0;
        identd_port = 113;
        NetTest::TearDown();
    }
    // The listening socket on the ident port, or -1.
    intptr_t listener()
    {
        for (auto &kv : net().sockets)
            if (kv.second.listening && !kv.second.closed && kv.second.port == 113)
                return kv.first;
        return -1;
    }
    // A server asks: its connection is accepted; the client socket, or -1 when none came.
    intptr_t ask()
    {
        intptr_t before = net().next_socket;
        net().pending_accepts.push_back({server_ip, 40113});
        identd_on_accept();
        return net().next_socket > before ? before : -1;
    }
    std::string request(intptr_t client, const std::string &text)
    {
        net().sockets[client].incoming.push_back(text);
        identd_on_read(NET_EV_READ);
        return net().sockets[client].sent;
    }
    void welcome()
    {
        fake().incoming.push_back(":irc.test 001 alice :Welcome\r\n");
        read_now();
    }
    std::vector<std::string> status_prints()
    {
        std::vector<std::string> out;
        std::string prefix = std::to_string((uintptr_t)conn->status_window) + "|";
        for (const std::string &p : fake().prints)
            if (p.rfind(prefix, 0) == 0)
                out.push_back(p.substr(prefix.size()));
        return out;
    }
};

TEST_F(Identd, AnswersTheTwoNumbersWithSystemAndUserThenClosesThreeSecondsLater)
{
    connect_now();
    fake().prints.clear();
    ASSERT_NE(-1, listener());
    intptr_t client = ask();
    ASSERT_NE(-1, client);
    EXPECT_EQ(2, conn->ident_state);
    EXPECT_EQ(30, identd_countdown);
    EXPECT_EQ("6191, 23 : USERID : UNIX : alice\r\n", request(client, "6191, 23\r\n"));
    EXPECT_EQ(0, conn->ident_state);
    EXPECT_EQ(3, identd_countdown);
    EXPECT_FALSE(net().sockets[client].closed);
    // The write notice after the reply changes nothing: the countdown ends the client.
    identd_on_write(NET_EV_WRITE);
    EXPECT_FALSE(net().sockets[client].closed);
    std::vector<std::string> want = {"3101 127.0.0.1", "3103 6191 23 UNIX alice"};
    EXPECT_EQ(want, status_prints());
}

// The frame's messages reach the handlers with the event word in lParam.
TEST_F(Identd, TheFramesMessagesDriveTheExchange)
{
    connect_now();
    LRESULT result;
    net().pending_accepts.push_back({server_ip, 40113});
    intptr_t client = net().next_socket;
    frame_on_private(0x802A, (WPARAM)listener(), NET_EV_ACCEPT, &result);
    net().sockets[client].incoming.push_back("113, 6667\r\n");
    frame_on_private(0x802B, (WPARAM)client, NET_EV_READ, &result);
    EXPECT_EQ("113, 6667 : USERID : UNIX : alice\r\n", net().sockets[client].sent);
    frame_on_private(0x802C, (WPARAM)client, NET_EV_WRITE, &result);
    EXPECT_FALSE(net().sockets[client].closed);
    frame_on_private(0x802C, (WPARAM)client, NET_EV_CLOSE, &result);
    EXPECT_TRUE(net().sockets[client].closed);
}

// Whatever the request holds besides the numbers never reaches the reply.
TEST_F(Identd, RequestsAnsweredOrClosedWithoutReply)
{
    const struct {
        const char *request;
        const char *reply;  // null: closed without a reply
    } cases[] = {
        {"1,2", "1, 2 : USERID : UNIX : alice\r\n"},
        {"  6191 ,  23 : x\r\n", "6191, 23 : USERID : UNIX : alice\r\n"},
        {"1,2\r\nPRIVMSG #chan :hello", "1, 2 : USERID : UNIX : alice\r\n"},  // 25 bytes
        {"a,b", "0, 0 : USERID : UNIX : alice\r\n"},
        {"99999999999999,5", "2147483647, 5 : USERID : UNIX : alice\r\n"},
        {"1,2\r\nPRIVMSG #chan :hello!", nullptr},  // 26 bytes
        {"6191 23\r\n", nullptr},
        {"5,", nullptr},
        {"5", nullptr},
        {",", nullptr},
    };
    connect_now();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request);
        conn->ident_state = 1;
        intptr_t client = ask();
        ASSERT_NE(-1, client);
        std::string sent = request(client, c.request);
        if (c.reply) {
            EXPECT_EQ(c.reply, sent);
            EXPECT_FALSE(net().sockets[client].closed);
        } else {
            EXPECT_EQ("", sent);
            EXPECT_TRUE(net().sockets[client].closed);
            // Still logging on: the listener stays and takes the next asker.
            EXPECT_NE(-1, listener());
            EXPECT_EQ(0, identd_countdown);
        }
        identd_close(conn);
    }
}

TEST_F(Identd, ErrorsAndTheClientsCloseEndTheClientSilently)
{
    connect_now();
    const LPARAM events[] = {NET_EV_CLOSE, NET_EV_READ | (10054 << 16)};
    for (LPARAM e : events) {
        conn->ident_state = 1;
        intptr_t client = ask();
        fake().prints.clear();
        identd_on_read(e);
        EXPECT_TRUE(net().sockets[client].closed);
        EXPECT_EQ("", net().sockets[client].sent);
        EXPECT_TRUE(status_prints().empty());
        EXPECT_NE(-1, listener());
    }
    // A request that has not come yet waits.
    conn->ident_state = 1;
    intptr_t client = ask();
    identd_on_read(NET_EV_READ);
    EXPECT_FALSE(net().sockets[client].closed);
    EXPECT_EQ("1, 2 : USERID : UNIX : alice\r\n", request(client, "1,2"));
    // A peer that goes before the answer is written is dropped at the close notice.
    identd_on_write(NET_EV_CLOSE);
    EXPECT_TRUE(net().sockets[client].closed);
}

TEST_F(Identd, ASecondAskerWaitsUntilTheFirstIsDone)
{
    connect_now();
    intptr_t first = ask();
    ASSERT_NE(-1, first);
    // A notice queued before accepting paused neither takes the second nor drops the first.
    net().pending_accepts.push_back({server_ip, 40114});
    identd_on_accept();
    EXPECT_EQ(1u, net().pending_accepts.size());
    EXPECT_FALSE(net().sockets[first].closed);
    request(first, "1,2");
    identd_close(conn);
    EXPECT_TRUE(net().sockets[first].closed);
    EXPECT_NE(-1, listener());
    conn->ident_state = 1;
    identd_on_accept();
    EXPECT_TRUE(net().pending_accepts.empty());
    EXPECT_EQ(30, identd_countdown);
}

TEST_F(Identd, ListensOnlyWhileAConnectionLogsOn)
{
    identd_listen(conn);
    EXPECT_EQ(-1, listener());
    connect_now();
    EXPECT_NE(-1, listener());
    welcome();
    EXPECT_EQ(-1, listener());
    // Listening all the time: it stays after logon.
    option_set(OPT_IDENT_CLOSE_IDLE, 0);
    identd_listen(conn);
    EXPECT_NE(-1, listener());
    intptr_t client = ask();
    ASSERT_NE(-1, client);
    // The current connection answers for itself.
    EXPECT_EQ("7, 8 : USERID : UNIX : alice\r\n", request(client, "7,8"));
}

TEST_F(Identd, AfterLogonAnAskerIsTurnedAwayWhenOnlyListeningWhileConnecting)
{
    connect_now();
    conn->ident_state = 0;
    conn->logon_phase = 0;
    conn->connecting = 0;
    intptr_t client = ask();
    ASSERT_NE(-1, client);
    EXPECT_TRUE(net().sockets[client].closed);
    EXPECT_EQ(-1, listener());
}

TEST_F(Identd, NoUsableUserIdTurnsIdentOff)
{
    option_set(OPT_IDENT_CLOSE_IDLE, 0);
    identd_user_id[0] = 0;
    conn->email[0] = conn->saved_nick[0] = conn->saved_full_name[0] = 0;
    buf_copy(conn->saved_email, "");
    identd_listen(conn);
    EXPECT_EQ(0, identd_enabled);
    EXPECT_EQ(-1, listener());
}

TEST_F(Identd, AFailedBindOrListenClosesEverything)
{
    net().busy_ports.insert(113);
    connect_now();
    EXPECT_EQ(-1, listener());
    // Only the server link's socket lives in the fake; nothing of the ident server is open.
    EXPECT_EQ(0, open_sockets());
}

TEST_F(Identd, TheEmailOptionAnswersWithTheConnectionsMailbox)
{
    option_set(OPT_IDENT_SWITCH, 1);
    connect_now();
    intptr_t client = ask();
    buf_copy(conn->email, "postbox@example.org");
    EXPECT_EQ("1, 2 : USERID : UNIX : postbox\r\n", request(client, "1,2"));
}

TEST_F(Identd, TheTickEndsASilentClientAfterThirtySeconds)
{
    connect_now();
    intptr_t client = ask();
    for (int i = 0; i < 29; i++)
        main_tick();
    EXPECT_FALSE(net().sockets[client].closed);
    main_tick();
    EXPECT_TRUE(net().sockets[client].closed);
    // Still logging on: the listener stays.
    EXPECT_NE(-1, listener());
}

// When the countdown ends the listener closes too only with only-while-connecting on and no
// connection waiting for an ident answer; otherwise only the client goes.
TEST_F(Identd, TheCountdownClosesTheListenerOnlyWhenNobodyWaits)
{
    const struct {
        int option;
        int waiting;
        int listener_stays;
    } cases[] = {{1, 0, 0}, {1, 1, 1}, {0, 0, 1}, {0, 1, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.option << " waiting " << c.waiting);
        option_set(OPT_IDENT_CLOSE_IDLE, 0);
        conn->ident_state = 1;
        conn->logon_phase = 1;
        identd_listen(conn);
        intptr_t client = ask();
        ASSERT_NE(-1, client);
        if (!c.waiting)
            conn->ident_state = conn->logon_phase = 0;
        option_set(OPT_IDENT_CLOSE_IDLE, c.option);
        identd_countdown = 1;
        main_tick();
        EXPECT_TRUE(net().sockets[client].closed);
        EXPECT_EQ(c.listener_stays, listener() != -1);
        identd_close(nullptr);
    }
}

}  // namespace
