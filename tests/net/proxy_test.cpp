// Server links through a SOCKS4, SOCKS5 or HTTP proxy: the exact bytes of every packet,
// the replies read exactly (in parts too), every refusal and malformed reply turned into
// its message, and the hand-over that leaves the server's first bytes in the socket.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/trace.h"
#include "irc/engine.h"
#include "net/dns.h"
#include "net/services.h"
#include "net/netsettings.h"
#include "net/proxy.h"
#include "net_fixture.h"

namespace {

std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s.push_back((char)b);
    return s;
}

// Sets or (null) removes SOCKS_HOST.
void proxy_test_env(const char *value)
{
#ifdef _WIN32
    _putenv_s("SOCKS_HOST", value ? value : "");
#else
    if (value)
        setenv("SOCKS_HOST", value, 1);
    else
        unsetenv("SOCKS_HOST");
#endif
}

int proxy_test_strings(int, int id, char *out, int size)
{
    if (id < 2701 || id > 2722)
        return fixture_strings(0, id, out, size);
    std::string text = "* Firewall: " + std::to_string(id);
    buf_copy(out, size, text.c_str());
    return (int)text.size();
}

struct Proxy : NetTest {
    void SetUp() override
    {
        NetTest::SetUp();
        res_set_string_loader(proxy_test_strings);
        proxy_settings = ProxySettings{1, PROXY_SOCKS4, "127.0.0.1", 1080, "", "", 0, 1, nullptr};
        proxy_test_env(nullptr);
    }
    void TearDown() override
    {
        proxy_free_all();
        list_free(&proxy_settings.masks);
        proxy_settings = ProxySettings{0, 0, "", 1080, "", "", 0, 1, nullptr};
        proxy_test_env(nullptr);
        NetTest::TearDown();
    }
    void use(int method, const char *user = "", const char *password = "")
    {
        proxy_settings.method = method;
        buf_copy(proxy_settings.user, user);
        buf_copy(proxy_settings.password, password);
    }
    // The connection starts; the proxy socket connects. Its socket, or -1 when none was made.
    intptr_t start()
    {
        server_connect_now(1, conn);
        ProxyRequest *r = proxy_requests;
        if (!r || r->socket == (uintptr_t)-1)
            return -1;
        intptr_t s = (intptr_t)r->socket;
        proxy_on_connect((uintptr_t)s, NET_EV_CONNECT);
        return s;
    }
    void reply(intptr_t s, const std::string &data, long event = NET_EV_READ)
    {
        if (!data.empty())
            net().sockets[s].incoming.push_back(data);
        proxy_on_read((uintptr_t)s, event);
    }
    std::string sent(intptr_t s) { return net().sockets[s].sent; }
    int logged_on() { return fake().sent.find("NICK alice\n") != std::string::npos; }
    int printed(int id) { return count_prints("* Firewall: " + std::to_string(id)); }
};

TEST_F(Proxy, Socks4RequestCarriesPortAddressAndUserId)
{
    use(PROXY_SOCKS4, "u");
    buf_copy(conn->saved_port, "6667");
    intptr_t s = start();
    ASSERT_NE(-1, s);
    EXPECT_EQ("127.0.0.1", net_text(net().sockets[s].peer_ip));
    EXPECT_EQ(1080, net().sockets[s].peer_port);
    EXPECT_EQ(bytes({4, 1, 0x1A, 0x0B, 0x7F, 0, 0, 1, 'u', 0}), sent(s));
    EXPECT_FALSE(logged_on());
    reply(s, bytes({0, 90, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(logged_on());
    EXPECT_EQ(s, conn->socket);
    EXPECT_EQ(nullptr, proxy_requests);
    EXPECT_FALSE(net().sockets[s].closed);
}

TEST_F(Proxy, Socks5WithUserAndPasswordGoesThroughThreeSteps)
{
    use(PROXY_SOCKS5, "u", "p");
    intptr_t s = start();
    ASSERT_NE(-1, s);
    EXPECT_EQ(bytes({5, 2, 0, 2}), sent(s));
    reply(s, bytes({5, 2}));
    EXPECT_EQ(bytes({5, 2, 0, 2, 1, 1, 'u', 1, 'p'}), sent(s));
    reply(s, bytes({1, 0}));
    EXPECT_EQ(bytes({5, 2, 0, 2, 1, 1, 'u', 1, 'p', 5, 1, 0, 1, 0x7F, 0, 0, 1, 0x1A, 0x0B}), sent(s));
    EXPECT_FALSE(logged_on());
    reply(s, bytes({5, 0, 0, 1, 10, 0, 0, 1, 0x30, 0x39}));
    EXPECT_TRUE(logged_on());
}

TEST_F(Proxy, PacketsForHostNamesAndHttp)
{
    ProxyRequest r = {};
    buf_copy(r.target_host, "localhost");
    r.target_port = 6667;
    char out[PROXY_REPLY_MAX];
    r.method = PROXY_SOCKS5;
    int n = proxy_build_packet(&r, 4, "", "", out, sizeof out);
    EXPECT_EQ(bytes({5, 1, 0, 3, 9, 'l', 'o', 'c', 'a', 'l', 'h', 'o', 's', 't', 0x1A, 0x0B}), std::string(out, n));
    // SOCKS4 cannot carry a name.
    r.method = PROXY_SOCKS4;
    EXPECT_EQ(0, proxy_build_packet(&r, 0, "u", "", out, sizeof out));

    buf_copy(r.target_host, "127.0.0.1");
    r.method = PROXY_HTTP;
    n = proxy_build_packet(&r, 0, "u", "p", out, sizeof out);
    EXPECT_EQ("CONNECT 127.0.0.1:6667 HTTP/1.0\r\nAuthorization: Basic dTpw\r\n"
              "Proxy-Authorization: Basic dTpw\r\n\r\n",
              std::string(out, n));
    n = proxy_build_packet(&r, 0, "u", "", out, sizeof out);
    EXPECT_EQ("CONNECT 127.0.0.1:6667 HTTP/1.0\r\n\r\n", std::string(out, n));
    // A password with per-cent signs goes as it is.
    r.method = PROXY_SOCKS5;
    n = proxy_build_packet(&r, 3, "u", "p%d%s", out, sizeof out);
    EXPECT_EQ(bytes({1, 1, 'u', 5, 'p', '%', 'd', '%', 's'}), std::string(out, n));
    // Names and credentials longer than their length byte are never cut.
    std::string long_name(256, 'a');
    EXPECT_EQ(0, proxy_build_packet(&r, 3, long_name.c_str(), "p", out, sizeof out));
    buf_copy(r.target_host, long_name.c_str());
    EXPECT_EQ(0, proxy_build_packet(&r, 4, "", "", out, sizeof out));
}

TEST_F(Proxy, RefusalsAndBrokenRepliesNameTheirCause)
{
    struct Case {
        int method;
        std::vector<std::string> replies;  // one per step
        int message;                       // 0: the connection closes with an empty reason
    };
    const Case cases[] = {
        {PROXY_SOCKS5, {bytes({5, 0xFF})}, 2722},
        {PROXY_SOCKS4, {bytes({0, 91, 0, 0, 0, 0, 0, 0})}, 2711},
        {PROXY_SOCKS4, {bytes({0, 92, 0, 0, 0, 0, 0, 0})}, 2712},
        {PROXY_SOCKS4, {bytes({0, 93, 0, 0, 0, 0, 0, 0})}, 2713},
        {PROXY_SOCKS4, {bytes({0, 17, 0, 0, 0, 0, 0, 0})}, 2714},
        {PROXY_SOCKS5, {bytes({5, 0}), bytes({5, 1})}, 2715},
        {PROXY_SOCKS5, {bytes({5, 0}), bytes({5, 3})}, 2716},
        {PROXY_SOCKS5, {bytes({5, 0}), bytes({5, 4})}, 2717},
        {PROXY_SOCKS5, {bytes({5, 0}), bytes({5, 5})}, 2718},
        {PROXY_SOCKS5, {bytes({5, 0}), bytes({5, 6})}, 2719},
        {PROXY_SOCKS5, {bytes({5, 0}), bytes({5, 7})}, 2720},
        {PROXY_SOCKS5, {bytes({5, 0}), bytes({5, 8})}, 2721},
        {PROXY_SOCKS5, {bytes({5, 0}), bytes({5, 2})}, 0},
        // An unknown address type cannot be read to its end.
        {PROXY_SOCKS5, {bytes({5, 0}), bytes({5, 0, 0, 9})}, 2707},
        {PROXY_HTTP, {"HTTP/1.0 403 Forbidden\r\n\r\n"}, 2711},
        {PROXY_HTTP, {"HTTP/1.0 407 Proxy Authentication Required\r\n\r\n"}, 2711},
        {PROXY_HTTP, {"HTTP/1.0 401 Unauthorized\r\n\r\n"}, 2711},
        {PROXY_HTTP, {"garbage\r\n\r\n"}, 2711},
        // A head that is only its empty line is whole: no waiting for the time-out.
        {PROXY_HTTP, {"\n\r\n"}, 2711},
        {PROXY_HTTP, {std::string(5000, 'x')}, 2707},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " " << c.message);
        fake().prints.clear();
        fake().sent.clear();
        use(c.method);
        intptr_t s = start();
        ASSERT_NE(-1, s);
        for (const std::string &r : c.replies)
            reply(s, r);
        EXPECT_EQ(nullptr, proxy_requests);
        EXPECT_TRUE(net().sockets[s].closed);
        EXPECT_FALSE(logged_on());
        EXPECT_EQ(-1, conn->socket);
        if (c.message)
            EXPECT_EQ(1, printed(c.message));
        else
            EXPECT_EQ(0, count_prints("* Firewall: "));
        // The link retries by its own rules.
        EXPECT_EQ(1, conn->retry_pending) << "no retry";
        conn_disconnect("", 1 | 2 | 4, conn);
    }
}

TEST_F(Proxy, RepliesInPartsAndTheServersFirstBytesStayForTheLink)
{
    use(PROXY_SOCKS4);
    intptr_t s = start();
    reply(s, bytes({0, 90, 0}));
    EXPECT_FALSE(logged_on());
    EXPECT_NE(nullptr, proxy_requests);
    reply(s, bytes({0, 0, 0, 0, 0}) + ":srv NOTICE * :hi\r\n");
    EXPECT_TRUE(logged_on());
    ASSERT_EQ(1u, net().sockets[s].incoming.size());
    EXPECT_EQ(":srv NOTICE * :hi\r\n", net().sockets[s].incoming.front());

    // HTTP: read up to the empty line and no further.
    conn_disconnect("", 1 | 2 | 4, conn);
    fake().sent.clear();
    use(PROXY_HTTP);
    s = start();
    reply(s, "HTTP/1.0 200 Connection established\r\nVia: x\r\n");
    EXPECT_FALSE(logged_on());
    reply(s, "\r\n:srv 001 alice :hi\r\n");
    EXPECT_TRUE(logged_on());
    std::string left;
    for (const std::string &c : net().sockets[s].incoming)
        left += c;
    EXPECT_EQ(":srv 001 alice :hi\r\n", left);
}

TEST_F(Proxy, AClosedOrBrokenProxySocket)
{
    use(PROXY_SOCKS4);
    intptr_t s = start();
    net().sockets[s].peer_closed = 1;
    reply(s, bytes({0, 90}));
    EXPECT_EQ(1, printed(2708));
    EXPECT_EQ(nullptr, proxy_requests);

    conn_disconnect("", 1 | 2 | 4, conn);
    fake().prints.clear();
    s = start();
    proxy_on_read((uintptr_t)s, NET_EV_READ | (10054 << 16));
    EXPECT_EQ(1, printed(2707));

    conn_disconnect("", 1 | 2 | 4, conn);
    fake().prints.clear();
    server_connect_now(1, conn);
    s = (intptr_t)proxy_requests->socket;
    proxy_on_connect((uintptr_t)s, NET_EV_CONNECT | (10061 << 16));
    EXPECT_EQ(1, printed(2703));
    EXPECT_TRUE(net().sockets[s].closed);
}

TEST_F(Proxy, ASilentProxyTimesOutAfter180Ticks)
{
    use(PROXY_SOCKS5);
    intptr_t s = start();
    ASSERT_NE(-1, s);
    for (int i = 0; i < 179; i++)
        proxy_tick();
    EXPECT_NE(nullptr, proxy_requests);
    EXPECT_EQ(0, printed(2709));
    proxy_tick();
    EXPECT_EQ(nullptr, proxy_requests);
    EXPECT_EQ(1, printed(2709));
    EXPECT_TRUE(net().sockets[s].closed);
}

TEST_F(Proxy, TheFirewallHostComesFromTheEnvironmentWhenUnset)
{
    proxy_settings.host[0] = 0;
    // Unset, or too long to hold: refused at once, nothing connects.
    EXPECT_EQ(-1, start());
    EXPECT_EQ(1, printed(2701));
    conn_disconnect("", 1 | 2 | 4, conn);
    proxy_test_env(std::string(400, 'h').c_str());
    fake().prints.clear();
    EXPECT_EQ(-1, start());
    EXPECT_EQ(1, printed(2701));
    conn_disconnect("", 1 | 2 | 4, conn);
    EXPECT_STREQ("", proxy_settings.host);
    EXPECT_EQ(nullptr, proxy_requests);
    EXPECT_EQ(0, open_sockets());

    proxy_test_env("127.0.0.1");
    intptr_t s = start();
    ASSERT_NE(-1, s);
    EXPECT_STREQ("127.0.0.1", proxy_settings.host);
    EXPECT_EQ(1080, net().sockets[s].peer_port);
}

TEST_F(Proxy, RefusedBeforeConnectingAndANamedFirewallIsLookedUp)
{
    use(PROXY_SOCKS4);
    EXPECT_EQ(0, proxy_connect("localhost", 6667, 0, conn->id, conn));
    EXPECT_STREQ("* Firewall: 2704", conn->last_error);
    EXPECT_EQ(0, open_sockets());
    EXPECT_EQ(0, proxy_connect("127.0.0.1", 6667, 1, conn->id, conn));
    EXPECT_STREQ("* Firewall: 2710", conn->last_error);

    use(PROXY_SOCKS5);
    buf_copy(proxy_settings.host, "proxy.test");
    net().hosts["proxy.test"] = {"proxy.test", {"127.0.0.2"}};
    ASSERT_EQ(1, proxy_connect("irc.test", 6667, 0, conn->id, conn));
    ASSERT_NE(nullptr, dns_queue);
    EXPECT_EQ(6, dns_queue->kind);
    EXPECT_EQ(0, open_sockets());
    EXPECT_EQ(1, proxy_open_socket("127.0.0.2", nullptr));
    ASSERT_NE(nullptr, proxy_requests);
    EXPECT_EQ("127.0.0.2", net_text(net().sockets[(intptr_t)proxy_requests->socket].peer_ip));
    // A lookup that found nothing fails the waiting request.
    proxy_free_all();
    ASSERT_EQ(1, proxy_connect("irc.test", 6667, 0, conn->id, conn));
    EXPECT_EQ(0, proxy_open_socket("", nullptr));
    EXPECT_EQ(nullptr, proxy_requests);
}

TEST_F(Proxy, MaskedHostsGoDirect)
{
    use(PROXY_SOCKS5);
    proxy_settings.masks = list_append(nullptr, "127.0.0.*", 0);
    server_connect_now(1, conn);
    EXPECT_EQ(nullptr, proxy_requests);
    EXPECT_EQ(0, open_sockets());
    EXPECT_NE(-1, conn->socket);
    EXPECT_EQ(1, proxy_host_bypassed("127.0.0.9"));
    EXPECT_EQ(0, proxy_host_bypassed("10.0.0.1"));
}

TEST_F(Proxy, AnOwnerThatEndsFreesItsRequests)
{
    use(PROXY_SOCKS5);
    intptr_t s = start();
    ASSERT_NE(nullptr, proxy_requests);
    conn_disconnect("", 1 | 2 | 4, conn);
    EXPECT_EQ(nullptr, proxy_requests);
    EXPECT_TRUE(net().sockets[s].closed);
    // A late reply for the freed request is ignored.
    reply(s, bytes({5, 0}));
    EXPECT_EQ(0, count_prints("* Firewall: "));
}

TEST_F(Proxy, DccOwnersTakeTheirSocketOrTheirReason)
{
    use(PROXY_SOCKS5);
    // A chat answering a passive offer through a bind: the proxy's address goes to the peer,
    // and the peer's connection becomes the chat's socket.
    DccChatSession *chat = dcc_chat_create();
    chat->own_token = 4242;
    chat->peer_token = 77;
    chat->state = 2;
    chat->conn = conn;
    buf_copy(chat->nick, "dave");
    ASSERT_EQ(1, proxy_connect("127.0.0.1", 5000, 1, 4242, conn));
    intptr_t s = (intptr_t)proxy_requests->socket;
    proxy_on_connect((uintptr_t)s, NET_EV_CONNECT);
    reply(s, bytes({5, 0}));
    EXPECT_EQ(bytes({5, 1, 0, 5, 2, 0, 1, 0x7F, 0, 0, 1, 0x13, 0x88}), sent(s));
    reply(s, bytes({5, 0, 0, 1, 10, 0, 0, 7, 0x04, 0xD2}));
    // The answer to the peer names the proxy's port (tests of the chats follow the line).
    EXPECT_EQ(1234, chat->port);
    reply(s, bytes({5, 0, 0, 1, 10, 0, 0, 8, 0x04, 0xD3}));
    EXPECT_EQ(nullptr, proxy_requests);
    EXPECT_FALSE(net().sockets[s].closed);
    EXPECT_EQ((uintptr_t)s, chat->socket);
    EXPECT_EQ(3, chat->state);

    // A refused connect ends its chat with the reason.
    DccChatSession *other = dcc_chat_create();
    other->own_token = 4343;
    other->state = 2;
    other->conn = conn;
    ASSERT_EQ(1, proxy_connect("127.0.0.1", 5000, 0, 4343, conn));
    s = (intptr_t)proxy_requests->socket;
    proxy_on_connect((uintptr_t)s, NET_EV_CONNECT);
    reply(s, bytes({5, 0}));
    reply(s, bytes({5, 5}));
    ASSERT_TRUE(dcc_chat_is_valid(other));
    EXPECT_EQ(0, other->state);
    EXPECT_EQ(1, other->ending);
    EXPECT_EQ(nullptr, proxy_requests);
    dcc_records_free_all();
}

// A SOCKS5 bind is read reply by reply and never a byte further: what follows the last reply
// belongs to the link (or, after a refusal, to nobody). The first two streams were found by
// fuzzing: a bind whose second reply refuses, with and without bytes after it.
TEST_F(Proxy, ABindTakesExactlyItsRepliesWhateverFollows)
{
    use(PROXY_SOCKS5);
    const std::string method = bytes({5, 0}), bound = bytes({5, 0, 0, 1, 10, 0, 0, 7, 0x04, 0xD2});
    const struct Case {
        const char *name;
        std::string stream;
        size_t handshake;  // where the replies end
        int owned;         // a DCC chat owns the bind
        int linked;        // the chat took the socket
    } cases[] = {
        {"fuzz: second reply refuses", bytes({0x25, 0, 0x2a, 0, 0xff, 1, 0x20, 0, 0, 0, 0, 1, 0, 0x0b}), 14, 1, 0},
        {"fuzz: refusal, then more", bytes({0x27, 0, 0, 0, 0, 1, 0, 0, 0x40, 0, 0, 0, 0, 0xb5, 0, 0, 0, 0, 0, 0, 0}),
         14, 1, 0},
        {"both replies, then the peer's data", method + bound + bound + "hello", 22, 1, 1},
        {"a bind nobody owns ends at its first reply", method + bound + bound, 12, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dcc_records_free_all();
        DccChatSession *chat = dcc_chat_create();
        chat->own_token = c.owned ? 4242 : 0;
        chat->state = 2;
        chat->conn = conn;
        buf_copy(chat->nick, "dave");
        ASSERT_EQ(1, proxy_connect("127.0.0.1", 5000, 1, 4343 - 101 * c.owned, conn));
        intptr_t s = (intptr_t)proxy_requests->socket;
        proxy_on_connect((uintptr_t)s, NET_EV_CONNECT);
        // All of it in one piece, then each notice the system would give while bytes wait.
        reply(s, c.stream);
        for (int i = 0; i < 8 && proxy_requests && !net().sockets[s].incoming.empty(); i++)
            reply(s, "");
        EXPECT_EQ(nullptr, proxy_requests);
        std::string left;
        for (const std::string &part : net().sockets[s].incoming)
            left += part;
        EXPECT_EQ(c.stream.substr(c.handshake), left);
        ASSERT_TRUE(dcc_chat_is_valid(chat));
        EXPECT_EQ(c.linked ? (uintptr_t)s : (uintptr_t)-1, chat->socket);
    }
    dcc_records_free_all();
}

}  // namespace
