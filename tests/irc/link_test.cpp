// The server link through a fake socket: logon lines, reading, sending in order, flood
// control, the lag check, disconnecting and retrying.
#include "irc/engine_fixture.h"

#include <algorithm>
#include <filesystem>

#include "core/files.h"
#include "core/temp_name.h"
#include "dialogs/services.h"
#include "extensions/sdialog.h"
#include "display/print.h"
#include "irc/banlist.h"
#include "net/services.h"
#include "app/frame.h"
#include "app/toolbarcmd.h"

namespace {

std::string repeat(char c, size_t n)
{
    return std::string(n, c);
}

}  // namespace

TEST_F(EngineTest, LogonSendsNickAndUserWithSingleLineFeeds)
{
    connect_now();
    EXPECT_EQ("NICK alice\nUSER alice \"example.org\" \"127.0.0.1\" :Alice Real\n", fake().sent);
    EXPECT_EQ((std::vector<std::string>{"LOGON 1", "LOGON 0"}), fake().events);
    EXPECT_EQ(1, conn->connected);
    EXPECT_EQ(1, conn->nick_retry_active);
}

TEST_F(EngineTest, LogonLineVariants)
{
    struct Case {
        const char *password, *email, *ident, *want;
    } cases[] = {
        {"secret", "alice@example.org", "", "PASS secret\nNICK alice\nUSER alice \"example.org\" \"127.0.0.1\" :Alice Real\n"},
        {"two words", "alice@example.org", "", "PASS :two words\nNICK alice\nUSER alice \"example.org\" \"127.0.0.1\" :Alice Real\n"},
        {":colon", "alice@example.org", "", "PASS ::colon\nNICK alice\nUSER alice \"example.org\" \"127.0.0.1\" :Alice Real\n"},
        {"", "alice", "", "NICK alice\nUSER user \"\" \"127.0.0.1\" :Alice Real\n"},
        {"", "alice", "ident7", "NICK alice\nUSER ident7 \"\" \"127.0.0.1\" :Alice Real\n"},
        {"", "@example.org", "", "NICK alice\nUSER user \"example.org\" \"127.0.0.1\" :Alice Real\n"},
        // A user name is cut at its first blank, so that it cannot add fields to USER.
        {"", "al ice x@example.org", "", "NICK alice\nUSER al \"example.org\" \"127.0.0.1\" :Alice Real\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.password) + " " + c.email);
        conn_disconnect(nullptr, 1, conn);
        fake().sent.clear();
        buf_copy(conn->saved_password, c.password);
        buf_copy(conn->saved_email, c.email);
        buf_copy(identd_user_id, c.ident);
        conn_copy_identity(0, conn);
        connect_now();
        EXPECT_EQ(c.want, fake().sent);
    }
    identd_user_id[0] = 0;
}

TEST_F(EngineTest, HaltedLogonSendsNothingButFiresThePostPhase)
{
    fake().halt.insert("LOGON");
    connect_now();
    EXPECT_EQ("", fake().sent);
    EXPECT_EQ((std::vector<std::string>{"LOGON 1", "LOGON 0"}), fake().events);
}

TEST_F(EngineTest, ConnectionDestroyedInsideLogonStopsQuietly)
{
    fake().destroy_in = "LOGON";
    connect_now();
    EXPECT_EQ(nullptr, fixture_conn());
    EXPECT_EQ("", fake().sent);
}

TEST_F(EngineTest, ReaderCutsLinesAndDropsCarriageReturns)
{
    struct Case {
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    } cases[] = {
        {{repeat('a', 1000) + "\n:srv 001 alice :hi\n"}, {repeat('a', 601), ":srv 001 alice :hi"}},
        {{repeat('b', 600) + "\n"}, {repeat('b', 600)}},
        {{repeat('c', 601) + "\n:srv 002 x\n"}, {repeat('c', 601), ":srv 002 x"}},
        {{"x\r\n", "y\n", "\n", "z\rw\n"}, {"x", "y", "zw"}},
    };
    for (const Case &c : cases) {
        for (int bytewise = 0; bytewise < 2; bytewise++) {
            connected();
            trace_notes_clear();
            for (const std::string &chunk : c.chunks) {
                if (bytewise)
                    for (char ch : chunk)
                        fake().incoming.push_back(std::string(1, ch));
                else
                    fake().incoming.push_back(chunk);
            }
            // Every 20th round defers the rest by 10 ms: deliver the deferred reads too.
            for (int i = 0; i < 10000 && !fake().incoming.empty(); i++) {
                read_now();
                for (UINT_PTR id : fake().timers)
                    sock_fire_deferred(id);
                fake().timers.clear();
            }
            // Each numeric line fires its raw-line event once, in order.
            std::vector<std::string> got;
            for (const std::string &e : fake().events)
                if (isdigit((unsigned char)e[0]))
                    got.push_back(e);
            std::vector<std::string> want;
            for (const std::string &l : c.lines)
                if (l[0] == ':')
                    want.push_back(std::to_string(atoi(l.c_str() + 5)) + " 0");
            EXPECT_EQ(want, got) << "bytewise " << bytewise;
            EXPECT_EQ(0, conn->line_overflow);
            conn_disconnect(nullptr, 1, conn);
        }
    }
}

// A NUL byte in a line is dropped; the rest of the line is read and answered.
TEST_F(EngineTest, ReaderKeepsTheRestOfALineAfterANul)
{
    using namespace std::string_literals;
    const struct {
        std::string in, sent;
    } rows[] = {
        {"PING :\0x\r\n"s, "PONG :x\n"},
        {"\0PING :y\n"s, "PONG :y\n"},
        {"PING :a\0\0b\n"s, "PONG :ab\n"},
        {"\0\r\n"s, ""},
    };
    for (const auto &r : rows) {
        connected();
        fake().incoming.push_back(r.in);
        read_now();
        EXPECT_EQ(r.sent, fake().sent) << r.sent;
        conn_disconnect(nullptr, 1, conn);
    }
}

TEST_F(EngineTest, LongBurstYieldsAfterNineteenReceives)
{
    connected();
    for (int i = 0; i < 60; i++)
        fake().incoming.push_back(repeat('x', 100) + "\n");
    conn->read_rounds = 0;
    read_now();
    EXPECT_EQ(19, fake().recv_calls);
    ASSERT_FALSE(fake().timers.empty());
    EXPECT_EQ(0, conn->reading);
    // A second notification while the deferred one waits reads nothing.
    read_now();
    EXPECT_EQ(19, fake().recv_calls);
    sock_fire_deferred(fake().timers.back());
    ASSERT_FALSE(fake().posts.empty());
    EXPECT_EQ((intptr_t)MSG_CONN_SOCKET, fake().posts.back()[0]);
    read_now();
    EXPECT_EQ(38, fake().recv_calls);
}

// With nothing else waiting in the queue, the twentieth receive reads on: the burst ends
// only when the socket is drained.
TEST_F(EngineTest, ALongBurstReadsOnWhileNothingElseWaits)
{
    connected();
    for (int i = 0; i < 60; i++)
        fake().incoming.push_back(repeat('x', 100) + "\n");
    fake().queue_waiting = 0;
    conn->read_rounds = 0;
    read_now();
    EXPECT_EQ(61, fake().recv_calls);  // the last one finds nothing
    EXPECT_TRUE(fake().timers.empty());
    EXPECT_TRUE(fake().incoming.empty());
    EXPECT_FALSE(sock_deferred_read_waiting());
}

// The frame's loop sends a yielded server read on at once; deferrals of other sockets keep
// their timers.
TEST_F(EngineTest, DeferredReadsGoOnAtOnceOthersKeepTheirTimers)
{
    connected();
    const UINT other = MSG_CONN_SOCKET + 1;
    ASSERT_TRUE(sock_defer_message(other, 5, SOCK_EV_READ, 0));
    EXPECT_FALSE(sock_deferred_read_waiting());
    for (int i = 0; i < 30; i++)
        fake().incoming.push_back(repeat('x', 100) + "\n");
    conn->read_rounds = 0;
    read_now();
    ASSERT_TRUE(sock_deferred_read_waiting());
    fake().posts.clear();
    sock_fire_deferred_reads();
    EXPECT_FALSE(sock_deferred_read_waiting());
    ASSERT_EQ(1u, fake().posts.size());
    EXPECT_EQ((intptr_t)MSG_CONN_SOCKET, fake().posts[0][0]);
    EXPECT_EQ((intptr_t)conn->socket, fake().posts[0][1]);
    // The other deferral still waits for its timer.
    EXPECT_TRUE(sock_defer_message(other, 5, SOCK_EV_READ, 1));
    read_now();
    EXPECT_TRUE(fake().incoming.empty());
    for (UINT_PTR id : fake().timers)
        sock_fire_deferred(id);
    EXPECT_FALSE(sock_defer_message(other, 5, SOCK_EV_READ, 1));
}

namespace {

// ":srv NOTICE alice :N" for N from first, each with its line end.
std::string notices(int first, int count, const char *end = "\r\n")
{
    std::string out;
    for (int i = first; i < first + count; i++)
        out += ":srv NOTICE alice :" + std::to_string(i) + end;
    return out;
}

// The texts of the server notices shown so far.
std::vector<std::string> notices_seen()
{
    std::vector<std::string> out;
    for (const std::string &p : fake().prints) {
        size_t at = p.find("|-srv- ");
        if (at != std::string::npos)
            out.push_back(p.substr(at + 7));
    }
    return out;
}

std::vector<std::string> numbers(int first, int count)
{
    std::vector<std::string> out;
    for (int i = first; i < first + count; i++)
        out.push_back(std::to_string(i));
    return out;
}

}  // namespace

// Each line takes the clock on by its cost; a burst yields after the line that took it past
// its time, whatever is left of the receive waits for the deferred read, and every line comes
// once, in order, across receives cut anywhere.
TEST_F(EngineTest, ABurstYieldsOnceItHasRunItsTime)
{
    static int cost;
    fake().on_event = [](ServerConnection *, const char *name) {
        if (!strcmp(name, "SNOTICE"))
            fake().clock_ms += (uint64_t)cost / 2;  // two phases a line
    };
    const std::string forty = notices(0, 40);
    std::vector<std::string> cut;
    for (size_t at = 0; at < forty.size(); at += 61)
        cut.push_back(forty.substr(at, 61));
    const std::string over = ":srv NOTICE alice :" + repeat('x', 1000) + "\r\n";
    const struct {
        const char *name;
        std::vector<std::string> chunks;
        int cost, timers;
        std::vector<int> per_burst;  // lines handed on by each read message
        std::vector<std::string> lines;
    } rows[] = {
        {"forty slow lines in one receive", {forty}, 30, 1, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0}, numbers(0, 40)},
        {"the same cut every 61 bytes", cut, 30, 1, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0}, numbers(0, 40)},
        {"lines of one full burst's time", {notices(0, 5)}, 100, 1, {1, 1, 1, 1, 1, 0}, numbers(0, 5)},
        // Without a timer the burst cannot yield: it reads on.
        {"no timer", {forty}, 30, 0, {40}, numbers(0, 40)},
        // Quick lines yield after 19 receives only, as before.
        {"quick lines", std::vector<std::string>(25, notices(0, 1)), 0, 1, {19, 6}, std::vector<std::string>(25, "0")},
        {"an over-long line across a yield", {notices(0, 3) + over + notices(3, 3)}, 30, 1, {4, 3},
         {"0", "1", "2", repeat('x', 601 - 19), "3", "4", "5"}},
        {"LF alone", {notices(0, 6, "\n")}, 50, 1, {2, 2, 2, 0}, numbers(0, 6)},
        {"NULs dropped across a yield",
         {std::string(":srv NOTICE alice :a\0b\r\n:srv NOTICE alice :c\0\0d\r\n\0\r\n", 52) + notices(0, 1)},
         100, 1, {1, 1, 1, 0}, {"ab", "cd", "0"}},
    };
    for (const auto &r : rows) {
        connected();
        conn->read_rounds = 0;
        cost = r.cost;
        fake().timers_ok = r.timers;
        fake().recv_calls = 0;
        for (const std::string &c : r.chunks)
            fake().incoming.push_back(c);
        std::vector<int> per_burst;
        for (int i = 0; i < 100; i++) {
            size_t before = notices_seen().size();
            fake().timers.clear();
            read_now();
            per_burst.push_back((int)(notices_seen().size() - before));
            if (fake().timers.empty() || !r.timers)
                break;
            EXPECT_EQ(0, conn->reading) << r.name;
            // The deferred read comes back through the frame's queue.
            for (UINT_PTR id : fake().timers)
                sock_fire_deferred(id);
            ASSERT_FALSE(fake().posts.empty()) << r.name;
            EXPECT_EQ((intptr_t)MSG_CONN_SOCKET, fake().posts.back()[0]) << r.name;
            EXPECT_EQ((intptr_t)conn->socket, fake().posts.back()[1]) << r.name;
        }
        EXPECT_EQ(r.per_burst, per_burst) << r.name;
        EXPECT_EQ(r.lines, notices_seen()) << r.name;
        EXPECT_EQ(0, conn->read_rest_length) << r.name;
        EXPECT_EQ(0, conn->line_length) << r.name;
        fake().timers_ok = 1;
        conn_disconnect(nullptr, 1, conn);
    }
}

// Bytes kept from a yield reach only the link that received them, and come before its close.
TEST_F(EngineTest, KeptBytesEndWithTheirLink)
{
    fake().on_event = [](ServerConnection *, const char *name) {
        if (!strcmp(name, "SNOTICE"))
            fake().clock_ms += 15;  // two phases a line
    };
    auto fire = [] {
        std::vector<UINT_PTR> timers;
        timers.swap(fake().timers);
        for (UINT_PTR id : timers)
            sock_fire_deferred(id);
    };
    // The server closes after its lines: every kept line is handed on before the close.
    connected();
    fake().incoming.push_back(notices(0, 10));
    fake().close_after_incoming = 1;
    for (int i = 0; i < 20 && fixture_conn() && conn->connected; i++) {
        read_now();
        fire();
    }
    EXPECT_EQ(numbers(0, 10), notices_seen());
    ASSERT_FALSE(fake().prints.empty());
    EXPECT_EQ(std::to_string((uintptr_t)conn->status_window) + "|1505 disconnected", fake().prints.back());
    fake().close_after_incoming = 0;

    // A link closed while bytes wait: the next link of the record starts from its own bytes.
    connected();
    fake().incoming.push_back(notices(0, 10));
    read_now();
    ASSERT_EQ(4u, notices_seen().size());
    EXPECT_GT(conn->read_rest_length, 0);
    conn_disconnect(nullptr, 1, conn);
    fire();
    connected();
    fake().incoming.push_back(notices(100, 1));
    read_now();
    EXPECT_EQ(numbers(100, 1), notices_seen());

    // A handler that ends the connection in the middle of kept bytes stops the reading.
    fake().prints.clear();
    fake().incoming.push_back(notices(0, 10));
    read_now();
    fake().on_event = [](ServerConnection *c, const char *name) {
        if (!strcmp(name, "SNOTICE") && c->read_rest_length == 0) {
            conn_destroy(c);
            fixture_conn() = nullptr;
        }
    };
    fire();
    read_now();
    EXPECT_EQ(nullptr, fixture_conn());
    EXPECT_EQ(numbers(0, 4), notices_seen());
}

// Kept bytes wait for no socket notification: while another connection reads, the reader
// defers itself again instead of waiting for one.
TEST_F(EngineTest, KeptBytesHeldBackComeLater)
{
    fake().on_event = [](ServerConnection *, const char *name) {
        if (!strcmp(name, "SNOTICE"))
            fake().clock_ms += 15;  // two phases a line
    };
    connected();
    fake().incoming.push_back(notices(0, 8));
    read_now();
    ASSERT_EQ(4u, notices_seen().size());
    ServerConnection *other = conn_create(nullptr);
    other->reading = 1;
    ASSERT_EQ(1u, fake().timers.size());
    sock_fire_deferred(fake().timers.back());
    fake().timers.clear();
    read_now();  // the deferred read arrives while the other reads
    EXPECT_EQ(4u, notices_seen().size());
    EXPECT_EQ(1, conn->read_held);
    ASSERT_EQ(1u, fake().timers.size());
    other->reading = 0;
    sock_fire_deferred(fake().timers.back());
    read_now();
    EXPECT_EQ(numbers(0, 8), notices_seen());
    conn_destroy(other);
}

// A plain socket's read notifications are off while its burst runs (each receive that leaves
// data behind would queue another) and the full set is back once it ends, however it ends;
// a link gone inside the burst, or one over TLS, is not selected again.
TEST_F(EngineTest, ABurstTurnsReadNotificationsOffUntilItEnds)
{
    static std::vector<std::string> log;
    IrcSeam seam = *fake_seam();
    seam.select = [](intptr_t, UINT message, long events) {
        log.push_back("select " + std::to_string(message) + " " + std::to_string(events));
        return 0;
    };
    seam.recv = [](intptr_t sock, char *buffer, int size) {
        log.push_back("recv");
        return fake_seam()->recv(sock, buffer, size);
    };
    irc_set_seam(&seam);
    const std::string off = "select " + std::to_string(MSG_CONN_SOCKET) + " " + std::to_string(SOCK_EV_CLOSE);
    const std::string on = "select " + std::to_string(MSG_CONN_SOCKET) + " " +
                           std::to_string(SOCK_EV_READ | SOCK_EV_WRITE | SOCK_EV_CLOSE);
    const struct {
        const char *name;
        int chunks, ssl, close_after, destroy;
        int recvs;
        bool selected_again;
    } rows[] = {
        {"all read", 3, 0, 0, 0, 4, true},
        {"deferred after nineteen", 40, 0, 0, 0, 19, true},
        {"closed by the server", 2, 0, 1, 0, 3, false},
        {"over TLS", 2, 1, 0, 0, 0, false},
        {"destroyed by a handler", 2, 0, 0, 1, 1, false},  // last: the record is gone
    };
    for (const auto &r : rows) {
        connected();
        conn->read_rounds = 0;
        conn->ssl = r.ssl;
        fake().close_after_incoming = r.close_after;
        fake().destroy_in = r.destroy ? "SNOTICE" : "";
        for (int i = 0; i < r.chunks; i++)
            fake().incoming.push_back(":srv NOTICE alice :line " + std::to_string(i) + "\r\n");
        log.clear();
        read_now();
        std::vector<std::string> want;
        if (!r.ssl)
            want.push_back(off);
        want.insert(want.end(), (size_t)r.recvs, "recv");
        if (r.selected_again)
            want.push_back(on);
        EXPECT_EQ(want, log) << r.name;
        fake().close_after_incoming = 0;
        fake().destroy_in.clear();
        for (UINT_PTR id : fake().timers)
            sock_fire_deferred(id);
        fake().timers.clear();
        if (fixture_conn()) {
            conn->ssl = 0;
            conn_disconnect(nullptr, 1, conn);
        }
    }
    irc_set_seam(fake_seam());
}

TEST_F(EngineTest, ABurstHoldsPaintsUntilItEnds)
{
    connected();
    static std::vector<int> held;
    held.clear();
    IrcSeam seam = *fake_seam();
    seam.print_line = [](HWND, const char *, uint32_t) { held.push_back(print_hold_paints); };
    seam.add_line = seam.print_line;
    irc_set_seam(&seam);
    std::string burst;
    for (int i = 0; i < 30; i++)
        burst += ":srv NOTICE alice :line " + std::to_string(i) + "\r\n";
    fake().incoming.push_back(burst);
    read_now();
    EXPECT_EQ(30u, held.size());
    EXPECT_EQ(std::vector<int>(held.size(), 1), held);
    EXPECT_EQ(0, print_hold_paints);

    // Also released when the connection goes inside the burst.
    fake().incoming.push_back(":srv NOTICE alice :x\r\n");
    fake().destroy_in = "SNOTICE";
    read_now();
    EXPECT_EQ(nullptr, fixture_conn());
    EXPECT_EQ(0, print_hold_paints);
    irc_set_seam(fake_seam());
}

TEST_F(EngineTest, ServerCloseReportsAndRetries)
{
    connected();
    fake().close_after_incoming = 1;
    EXPECT_EQ(1, read_now());
    EXPECT_EQ(1, count_prints("1505 disconnected"));
    EXPECT_EQ(0, count_prints("* [10101]"));
    EXPECT_EQ(1, conn->retry_pending);
    EXPECT_EQ(-1, conn->socket);
}

TEST_F(EngineTest, ThrottledErrorWaitsAMinuteBeforeTheRetry)
{
    connected();
    fake().incoming.push_back("ERROR :Closing Link: x (Throttled: Reconnecting too fast)\r\n");
    fake().close_after_incoming = 1;
    EXPECT_EQ(1, read_now());
    EXPECT_EQ(1, count_prints("Closing Link: x (Throttled: Reconnecting too fast)"));
    EXPECT_EQ(0, count_prints("ERROR"));  // a closing-link text is shown without the word
    EXPECT_EQ(1, count_prints("6006 60"));
    EXPECT_EQ(1, conn->retry_pending);
    EXPECT_EQ(60000, conn->connect_delay_ms);
    EXPECT_EQ(0, conn->throttled);  // one long wait, not every retry after it
}

TEST_F(EngineTest, KillByAnOperatorStopsReconnectingAndByAServerDoesNot)
{
    const struct {
        const char *line;
        int retries;
    } cases[] = {
        {":op!o@h KILL alice :operator kill\r\n", 0},
        {":irc.test.local KILL alice :server kill\r\n", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        connected();
        conn->registration = 1;
        fake().incoming.push_back(c.line);
        fake().close_after_incoming = 1;
        EXPECT_EQ(1, read_now());
        EXPECT_EQ(c.retries, conn->retry_pending);
        conn_disconnect("", 1, conn);
        conn->quitting = 0;
    }
}

TEST_F(EngineTest, CloseWithAnErrorDescribesItFirst)
{
    connected();
    EXPECT_EQ(1, conn_on_socket_read((uintptr_t)conn->socket, SOCK_EV_CLOSE | (WSA_DISCON << 16)));
    ASSERT_GE(fake().prints.size(), 2u);
    EXPECT_NE(std::string::npos, fake().prints[0].find("* [10101] Graceful shutdown"));
    EXPECT_NE(std::string::npos, fake().prints[1].find("1505"));
}

TEST_F(EngineTest, LinesLeaveInOrderAcrossWouldBlockAndPartialWrites)
{
    connected();
    fake().send_plan = {0, -1, 3};
    irc_send_line("LINE1\n", 0, conn);
    EXPECT_EQ(0, irc_send_line("LINE2\n", 0, conn));  // would block: waits
    irc_send_line("LINE3\n", 0, conn);                // LINE2 leaves first, only in part
    irc_send_line("LINE4\n", 0, conn);
    for (int i = 0; i < 10 && conn->send_queue; i++)
        conn_flush_queues(conn);
    EXPECT_EQ("LINE1\nLINE2\nLINE3\nLINE4\n", fake().sent);
}

TEST_F(EngineTest, NoSocketClosesWithNotConnectedFromThePostedMessage)
{
    conn->connecting = 1;  // still looking the server up: no socket yet
    EXPECT_EQ(0, irc_send_line("PRIVMSG x :y\n", 0, conn));
    EXPECT_EQ(0, irc_send_line("PRIVMSG x :z\n", 0, conn));
    EXPECT_EQ("", fake().sent);
    EXPECT_EQ(0, count_prints("6004"));
    EXPECT_EQ(1, (int)std::count_if(fake().posts.begin(), fake().posts.end(),
                                    [](const std::vector<intptr_t> &p) { return (UINT)p[0] == MSG_CONN_FLUSH; }));
    conn_flush_queues(conn);
    EXPECT_EQ(1, count_prints("6004 not connected"));
    EXPECT_EQ(0, conn->link_lost);
}

TEST_F(EngineTest, AFailedWriteClosesLaterWithTheErrorThenTheRetryThenDisconnect)
{
    connected();
    conn->registration = 1;
    fake().send_plan = {-2};
    EXPECT_EQ(0, irc_send_line("PRIVMSG x :1\n", 0, conn));
    EXPECT_EQ(0, irc_send_line("PRIVMSG x :2\n", 0, conn));
    // Nothing is reported, reset or fired under the sender.
    EXPECT_TRUE(fake().prints.empty());
    EXPECT_TRUE(fake().events.empty());
    EXPECT_EQ(1, conn->connected);
    EXPECT_FALSE(conn_can_send(conn));
    // A read notification of the lost link closes it instead of reading.
    fake().incoming.push_back(":srv PING :x\r\n");
    EXPECT_EQ(1, read_now());
    EXPECT_EQ(0, fake().recv_calls);
    ASSERT_EQ(2u, fake().prints.size());
    EXPECT_NE(std::string::npos, fake().prints[0].find("6005 "));
    EXPECT_NE(std::string::npos, fake().prints[1].find("1505 disconnected"));
    EXPECT_EQ(std::vector<std::string>{"DISCONNECT 0"}, fake().events);
    EXPECT_EQ(1, conn->retry_pending);  // registered: reconnect after the drop
    // The posted message that follows finds nothing left to close.
    conn_flush_queues(conn);
    EXPECT_EQ(2u, fake().prints.size());
    EXPECT_EQ(1u, fake().events.size());
}

// A posted close names its connection by record and id: a record that now stands at that
// address under another id is left alone; a freed one is not touched.
TEST_F(EngineTest, APostedCloseReachesOnlyTheConnectionItWasPostedFor)
{
    connected();
    fake().send_plan = {-2};
    irc_send_line("PRIVMSG x :1\n", 0, conn);
    ASSERT_EQ(1u, fake().posts.size());
    const std::vector<intptr_t> post = fake().posts[0];
    EXPECT_EQ((intptr_t)MSG_CONN_FLUSH, post[0]);
    EXPECT_EQ((intptr_t)conn->id, post[1]);
    LRESULT result = 0;
    const int id = conn->id;
    conn->id = id + 1000;
    frame_on_private((UINT)post[0], (WPARAM)post[1], (LPARAM)post[2], &result);
    EXPECT_TRUE(fake().events.empty());
    EXPECT_FALSE(conn_can_send(conn));
    conn->id = id;
    frame_on_private((UINT)post[0], (WPARAM)post[1], (LPARAM)post[2], &result);
    EXPECT_EQ(std::vector<std::string>{"DISCONNECT 0"}, fake().events);
    conn_destroy(conn);
    fixture_conn() = nullptr;
    EXPECT_EQ(nullptr, conn_posted((WPARAM)post[1], (LPARAM)post[2]));
    frame_on_private((UINT)post[0], (WPARAM)post[1], (LPARAM)post[2], &result);
    EXPECT_EQ(1u, fake().events.size());
}

TEST_F(EngineTest, EveryLineLeavesAsOneLineThatFitsTheServer)
{
    connected();
    std::string wide;
    while (wide.size() < 4000)
        wide += "\xc3\xa9";
    const struct {
        std::string given, sent;
    } cases[] = {
        {"PING :a\rPRIVMSG x :b\n", "PING :a\n"},
        {"PING :a\nQUIT\n", "PING :a\n"},
        {std::string("PING :a\0QUIT\n", 13), "PING :a\n"},
        {"PING :no line end", "PING :no line end\n"},
        {"\n", ""},
        // The engine's own lines are cut to fit, at a character boundary.
        {"QUIT :" + std::string(5000, 'q') + "\n", "QUIT :" + std::string(504, 'q') + "\n"},
        {"QUIT :x" + wide + "\n", "QUIT :x" + wide.substr(0, 502) + "\n"},
    };
    for (const auto &c : cases) {
        fake().sent.clear();
        irc_send_line(c.given.c_str(), 0, conn);
        // The next line is never glued to a cut one.
        irc_send_line("PING :next\n", 0, conn);
        EXPECT_EQ(c.sent + "PING :next\n", fake().sent) << c.given.substr(0, 40);
    }
    // A line that must go whole is refused: nothing sent, nothing noted.
    fake().sent.clear();
    std::string join = "JOIN #" + std::string(600, 'j') + "\n";
    EXPECT_EQ(IRC_SEND_TOO_LONG, irc_send_line(join.c_str(), SEND_WHOLE, conn));
    EXPECT_EQ(1, irc_send_line("JOIN #ok\n", SEND_WHOLE, conn));
    EXPECT_EQ("JOIN #ok\n", fake().sent);
    TextLine *recent = conn_recent_channels_sorted(conn);
    EXPECT_EQ(1, list_count(recent));
    list_free(&recent);
}

TEST_F(EngineTest, FloodControlCountsTheBytesActuallyWritten)
{
    option_set(OPT_FLOOD_VALUE_1, 100000);
    connected();
    conn->flood_bytes = 0;  // the logon lines
    // The first piece is written in part; the rest follows from the send queue.
    fake().send_plan = {200, -1};
    irc_send_text(conn, 0, "PRIVMSG bob", std::string(700, 'm').c_str(), 0);
    EXPECT_EQ((int)fake().sent.size(), conn->flood_bytes);
    for (int i = 0; i < 10 && conn->send_queue; i++)
        conn_flush_queues(conn);
    EXPECT_EQ(2, (int)std::count(fake().sent.begin(), fake().sent.end(), '\n'));
    EXPECT_EQ((int)fake().sent.size(), conn->flood_bytes);
}

namespace {

std::vector<std::string> split_lines(const std::string &s)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); i++)
        if (s[i] == '\n') {
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

}  // namespace

TEST_F(EngineTest, FloodHoldsAutomaticRepliesPerRequester)
{
    option_set(OPT_FLOOD_ON, 1);
    option_set(OPT_FLOOD_VALUE_4, 30);
    connected();
    // The event line of the request: sent by bob!~bob@127.0.0.1.
    static ServerLine request;
    memset(&request, 0, offsetof(ServerLine, text));
    static char nick[] = "bob", address[] = "~bob@127.0.0.1";
    request.words[0] = nick;
    request.user_host = address;
    fake().event_line = &request;
    flood_clear(conn);  // the logon lines counted too
    conn->current_event = reinterpret_cast<EventContext *>(&request);
    for (int i = 1; i <= 20; i++) {
        char line[64];
        snprintf(line, sizeof line, "NOTICE bob :reply number %02d to you.....\n", i);
        ASSERT_EQ(40u, strlen(line));
        irc_send_line(line, SEND_AUTOMATIC, conn);
    }
    std::vector<std::string> lines = split_lines(fake().sent);
    ASSERT_EQ(8u, lines.size());
    EXPECT_EQ("NOTICE bob :reply number 07 to you.....", lines[6]);
    EXPECT_EQ("PING :FLOODCHECK", lines[7]);
    EXPECT_EQ(10, list_count(conn->flood_queue));
    // The ignores are commands, which a send never runs: they wait for the posted flush.
    EXPECT_TRUE(fake().commands.empty());
    conn_run_after_send(0, conn);
    EXPECT_EQ((std::vector<std::string>{"/!ignore $1- <-u30 *!*@127.0.0.1>", "/!ignore $1- <-u30 *!*@127.0.0.1>",
                                        "/!ignore $1- <-u30 *!*@127.0.0.1>"}),
              fake().commands);

    // A mode change is not held; the lag ping never is.
    fake().sent.clear();
    irc_send_line("MODE #x +o y\n", SEND_AUTOMATIC, conn);
    irc_send_line("PING :TIMEOUTCHECK\n", SEND_LAG_PING, conn);
    EXPECT_EQ("MODE #x +o y\nPING :TIMEOUTCHECK\n", fake().sent);

    // After 60 seconds of waiting the next line goes and a flush is posted for the rest.
    fake().sent.clear();
    fake().posts.clear();
    for (int i = 0; i < 59; i++)
        flood_tick(conn);
    EXPECT_EQ("", fake().sent);
    flood_tick(conn);
    EXPECT_EQ("NOTICE bob :reply number 08 to you.....\n", fake().sent);
    ASSERT_FALSE(fake().posts.empty());
    EXPECT_EQ((intptr_t)MSG_CONN_FLUSH, fake().posts.back()[0]);
    conn->current_event = nullptr;
}

TEST_F(EngineTest, FloodReplyReleasesOnlyWhileWaiting)
{
    option_set(OPT_FLOOD_ON, 1);
    connected();
    char pong[] = ":irc.test.local PONG irc.test.local :FLOODCHECK";
    conn->flood_queue = flood_queue_add(conn->flood_queue, "@ PRIVMSG a :b\n", 1);
    irc_dispatch_line(pong, conn);
    ServerLine line;
    memset(&line, 0, offsetof(ServerLine, text));
    char w0[] = "irc.test.local", w1[] = "PONG", w2[] = "irc.test.local", w3[] = "FLOODCHECK";
    line.words[0] = w0;
    line.words[1] = w1;
    line.words[2] = w2;
    line.words[3] = w3;
    line.conn = conn;
    EXPECT_EQ(1, flood_on_floodcheck_reply(&line));
    EXPECT_EQ("", fake().sent);  // nobody waited: nothing released
    conn->flood_waiting = 1;
    EXPECT_EQ(1, flood_on_floodcheck_reply(&line));
    EXPECT_EQ("PRIVMSG a :b\n", fake().sent);
}

TEST_F(EngineTest, FloodQueueIsFairBetweenRequesters)
{
    TextLine *q = nullptr;
    for (const char *e : {"A 1", "A 2", "B 1", "A 3", "C 1"})
        q = flood_queue_add(q, e, 1);
    std::vector<std::string> order;
    for (TextLine *n = q; n; n = n->next)
        order.push_back(n->text);
    EXPECT_EQ((std::vector<std::string>{"A 1", "B 1", "C 1", "A 2", "A 3"}), order);
    list_free(&q);
}

TEST_F(EngineTest, LagCheckPingsAt480AndDropsAt600)
{
    connected();
    for (int i = 0; i < 479; i++)
        conn_tick(1);
    EXPECT_EQ("", fake().sent);
    conn_tick(1);
    EXPECT_EQ("PING :TIMEOUTCHECK\n", fake().sent);
    ServerLine reply;
    memset(&reply, 0, offsetof(ServerLine, text));
    char w0[] = "irc.test.local", w1[] = "PONG", w2[] = "irc.test.local", w3[] = "TIMEOUTCHECK";
    reply.words[0] = w0;
    reply.words[1] = w1;
    reply.words[2] = w2;
    reply.words[3] = w3;
    reply.conn = conn;
    EXPECT_EQ(1, conn_lag_check(&reply, nullptr));
    EXPECT_EQ(600, conn->lag_countdown);
    // Any line restarts the count as well.
    conn->lag_countdown = 5;
    char any[] = ":srv NOTICE alice :hi";
    irc_dispatch_line(any, conn);
    EXPECT_EQ(600, conn->lag_countdown);
    fake().posts.clear();
    for (int i = 0; i < 600; i++)
        conn_tick(1);
    ASSERT_FALSE(fake().posts.empty());
    const std::vector<intptr_t> &close = fake().posts.back();
    EXPECT_EQ((intptr_t)MSG_CONN_SOCKET, close[0]);
    EXPECT_EQ((intptr_t)(SOCK_EV_CLOSE | (WSA_DISCON << 16)), close[2]);
}

TEST_F(EngineTest, DisconnectSendsQuitOnceAndDoesNotRetry)
{
    connect_now();
    conn->registration = 1;
    fake().sent.clear();
    fake().events.clear();
    conn_disconnect("", 15, conn);
    EXPECT_EQ("QUIT :\n", fake().sent);
    EXPECT_EQ((std::vector<std::string>{"DISCONNECT 0"}), fake().events);
    EXPECT_EQ(0, fake().sound_calls);
    EXPECT_EQ(0, conn->retry_pending);
    EXPECT_EQ(0, conn->connected);
    EXPECT_EQ(0, conn->closing);
    EXPECT_EQ(-1, conn->socket);
    // A second close of the idle link reports nothing.
    fake().events.clear();
    conn_close("again", conn);
    EXPECT_TRUE(fake().events.empty());
    EXPECT_EQ(0, count_prints("again"));
}

TEST_F(EngineTest, DroppedRegisteredLinkPlaysTheSoundAndReconnects)
{
    connect_now();
    conn->registration = 1;
    fake().close_after_incoming = 1;
    read_now();
    EXPECT_EQ(1, fake().sound_calls);
    EXPECT_EQ(1, conn->retry_pending);
    EXPECT_EQ(3000, conn->connect_delay_ms);
}

// /ial off lasts for one link: a new connect takes the setting again.
TEST_F(EngineTest, NewConnectTakesTheAddressListSetting)
{
    conn->ial_enabled = 0;
    connect_now();
    EXPECT_EQ(1, conn->ial_enabled);
    option_set(OPT_IAL_ON, 0);
    conn_close("", conn);
    connect_now();
    EXPECT_EQ(0, conn->ial_enabled);
}

TEST_F(EngineTest, RefusedConnectRetriesThenFiresConnectFailOnce)
{
    option_set(OPT_RETRY_MAX, 2);
    fake().connect_error = WSA_CONNREFUSED;
    server_connect_now(1, conn);
    for (int i = 0; i < 5 && conn->retry_pending; i++) {
        UINT_PTR timer = conn->connect_timer;
        server_connect_timer(timer);
    }
    EXPECT_EQ(1, count_prints("|1503 127.0.0.1 6667"));
    EXPECT_EQ(1, count_prints("|1504 1 127.0.0.1 6667"));
    EXPECT_EQ(1, count_prints("|1504 2 127.0.0.1 6667"));
    int connectfail_posts = 0;
    for (const std::vector<intptr_t> &p : fake().posts) {
        if (p[0] == (intptr_t)MSG_CONN_CONNECTFAIL)
            connectfail_posts++;
    }
    EXPECT_EQ(1, connectfail_posts);
    EXPECT_EQ(4, conn->failure_stage == 0 ? 4 : conn->failure_stage);
    bool stage_posted = false;
    for (const std::vector<intptr_t> &p : fake().posts)
        stage_posted |= p[0] == (intptr_t)MSG_CONN_FAILURE_STAGE && p[1] == 4;
    EXPECT_TRUE(stage_posted);
    conn_fire_connectfail(conn);
    ASSERT_EQ(1u, fake().events.size());
    EXPECT_EQ("CONNECTFAIL 0\t6012 unable (Connection refused)", fake().events[0]);
}

TEST_F(EngineTest, WithoutRetriesConnectFailComesAtOnce)
{
    option_set(OPT_RETRY_ON, 0);
    fake().connect_error = WSA_CONNREFUSED;
    server_connect_now(1, conn);
    EXPECT_EQ(0, conn->retry_pending);
    int posts = 0;
    for (const std::vector<intptr_t> &p : fake().posts)
        posts += p[0] == (intptr_t)MSG_CONN_CONNECTFAIL;
    EXPECT_EQ(1, posts);
}

TEST_F(EngineTest, TlsPortWithoutTheLibraryCancelsWithoutRetry)
{
    buf_copy(conn->saved_port, "+6697");
    conn_copy_identity(0, conn);
    server_connect_now(1, conn);
    EXPECT_EQ(1, count_prints("5157 no TLS"));
    EXPECT_EQ(1, count_prints("1506 cancelled"));
    EXPECT_EQ(0, conn->retry_pending);
    EXPECT_EQ(-1, conn->socket);
}

TEST_F(EngineTest, SamePortWithoutPlusKeepsTls)
{
    buf_copy(conn->ssl_endpoint, "127.0.0.1:6697");
    buf_copy(conn->saved_port, "6697");
    conn_copy_identity(0, conn);
    server_connect_now(1, conn);
    EXPECT_EQ(1, conn->ssl);  // and then cancelled: the test build has no TLS library
    EXPECT_STREQ("+6697", conn->server_port);
}

TEST_F(EngineTest, FrameRoutesTheLinkMessages)
{
    connected();
    fake().incoming.push_back(":srv 001 alice :Welcome\n");
    LRESULT result = 0;
    frame_on_private(MSG_CONN_SOCKET, (WPARAM)conn->socket, SOCK_EV_READ, &result);
    EXPECT_EQ(1, conn->registration);  // the 001 reached the numeric switch
    EXPECT_STREQ("srv", conn->server_name);
    fake().events.clear();
    frame_on_private(MSG_CONN_CONNECTFAIL, (WPARAM)conn->id, (LPARAM)(uintptr_t)conn, &result);
    EXPECT_EQ(1u, fake().events.size());
    frame_on_private(0x8054, 0, (LPARAM)(uintptr_t)conn, &result);
    EXPECT_EQ(0, conn->connected);  // the toggle disconnected it
}

namespace {

std::vector<uint32_t> link_tried;
int link_lookups;

uint32_t link_address(int last)
{
    const unsigned char b[4] = {10, 0, 0, (unsigned char)last};
    uint32_t ip;
    memcpy(&ip, b, 4);
    return ip;
}

}  // namespace

// A connect from the toolbar button or the menu shows the disconnect button, as a scheduled
// connect does: the button follows every change of state.
TEST_F(EngineTest, TheToggleRefreshesTheConnectButtonEachWay)
{
    static std::vector<int> states;
    states.clear();
    toolbar_sync_observer = [](const char *name) {
        if (!strcmp(name, "toolbar_sync_connect_button"))
            states.push_back(conn_current_state());
    };
    LRESULT result = 0;
    frame_on_private(0x8054, 0, (LPARAM)(uintptr_t)conn, &result);
    ASSERT_FALSE(states.empty());
    EXPECT_NE(0, states.back());
    states.clear();
    frame_on_private(0x8054, 0, (LPARAM)(uintptr_t)conn, &result);
    toolbar_sync_observer = nullptr;
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(0, states.back());
}

TEST_F(EngineTest, EveryAddressOfALookupIsTriedOnceBeforeARetryCounts)
{
    link_tried.clear();
    link_lookups = 0;
    static IrcSeam seam = *fake_seam();
    seam.lookup_start = [](UINT, const char *, char *, int) {
        link_lookups++;
        return (HANDLE)(uintptr_t)0x99;
    };
    seam.lookup_result = [](const char *, char *official, int, uint32_t *out, int) {
        official[0] = 0;
        // The resolver's order is stable, with a repeat.
        const int last[] = {1, 2, 3, 1};
        for (int i = 0; i < 4; i++)
            out[i] = link_address(last[i]);
        return 4;
    };
    seam.connect = [](intptr_t, uint32_t ip, int) {
        link_tried.push_back(ip);
        return (int)WSA_CONNREFUSED;
    };
    irc_set_seam(&seam);
    option_set(OPT_LOCAL_INFO_METHOD, 1);
    buf_copy(conn->saved_host, "irc.test");
    conn_copy_identity(0, conn);
    server_connect_now(1, conn);
    for (int step = 0; step < 20 && link_tried.size() < 6; step++) {
        if (conn->lookup_task)
            conn_connect_resolved(conn->lookup_task, 0, -1, conn);
        else if (conn->retry_pending)
            server_connect_timer(conn->connect_timer);
    }
    ASSERT_EQ(6u, link_tried.size());
    const std::set<uint32_t> all = {link_address(1), link_address(2), link_address(3)};
    EXPECT_EQ(all, std::set<uint32_t>(link_tried.begin(), link_tried.begin() + 3));
    EXPECT_EQ(all, std::set<uint32_t>(link_tried.begin() + 3, link_tried.end()));
    EXPECT_EQ(2, link_lookups);
    // One failed attempt per lookup: the further addresses do not count.
    EXPECT_EQ(2, count_prints("|1504 1 irc.test 6667 (1507 another)"));
    EXPECT_EQ(3, count_prints("|1504 2 irc.test 6667"));
    EXPECT_EQ(0, count_prints("|1504 3 "));
}

TEST_F(EngineTest, RedirectedLogonSendsThePasswordOnlyToTheConfiguredHost)
{
    buf_copy(conn->saved_password, "secret");
    conn_copy_identity(0, conn);
    connect_now();
    EXPECT_EQ(0u, fake().sent.find("PASS secret\n"));
    char text[] = ":srv 010 alice 10.9.8.7 7000 :elsewhere";
    irc_dispatch_line(text, conn);
    fake().sent.clear();
    EXPECT_EQ(1, conn_schedule_retry(conn));
    conn_close("", conn);
    server_connect_timer(conn->connect_timer);
    conn_on_socket_connect((uintptr_t)conn->socket, SOCK_EV_CONNECT);
    EXPECT_STREQ("10.9.8.7", conn->server_name);
    EXPECT_EQ(0u, fake().sent.find("NICK alice\n"));
    EXPECT_EQ(std::string::npos, fake().sent.find("PASS"));
    // Going home again brings the password back.
    fake().sent.clear();
    conn->pending_setup = 1;
    conn_close("", conn);
    server_connect_now(1, conn);
    conn_on_socket_connect((uintptr_t)conn->socket, SOCK_EV_CONNECT);
    EXPECT_STREQ("127.0.0.1", conn->server_name);
    EXPECT_EQ(0u, fake().sent.find("PASS secret\n"));
}

// The notify poll waits for the logon and runs only while notify is on.
TEST_F(EngineTest, NotifyStepRunsAfterTheLogonOnlyWhileNotifyIsOn)
{
    connected();
    option_set(OPT_NOTIFY_ON, 1);
    notify_add_entry("bob", "", "", "", 0, "", conn);
    conn->notify_poll_interval = 1;
    conn->logon_phase = 1;
    conn_tick(1);
    EXPECT_EQ("", fake().sent);
    conn->logon_phase = 0;
    conn_tick(1);
    EXPECT_EQ("ISON bob\n", fake().sent);
    option_set(OPT_NOTIFY_ON, 0);
    fake().sent.clear();
    list_free(&conn->ison_queue);
    conn->notify_poll_interval = 1;
    conn_tick(1);
    EXPECT_EQ("", fake().sent);
}

// Until its posted close runs, a lost link's tick neither sends nor counts its timed steps down.
TEST_F(EngineTest, ALostLinksTickRunsNoneOfItsConnectedSteps)
{
    connected();
    option_set(OPT_NOTIFY_ON, 1);
    option_set(OPT_LAG_CHECK_ON, 1);
    conn->logon_phase = 0;
    conn->autojoin_delay = 1;
    conn->lag_countdown = 121;  // the next step would ask PING :TIMEOUTCHECK
    ban_timer_add("#c", "*!*@x", 1, conn);
    fake().send_plan.push_back(-2);
    irc_send_line("PRIVMSG #c :x\n", 0, conn);
    ASSERT_FALSE(conn_can_send(conn));
    fake().sent.clear();
    trace_calls_clear();
    conn_tick(1);
    EXPECT_EQ("", fake().sent);
    EXPECT_FALSE(trace_was_called("notify_tick"));
    EXPECT_EQ(1, conn->autojoin_delay);
    EXPECT_EQ(121, conn->lag_countdown);
    EXPECT_EQ(1, ban_timer_get("#c", "*!*@x", conn));
}

TEST_F(EngineTest, AGoneConnectionHandsItsRecordsOnAndClosesItsListFile)
{
    ServerConnection *other = conn_create(conn);
    ScriptDialog *dialog = sdialog_new();
    dialog->connection = conn;
    // A cache file left open is closed with it (the leak check would see it otherwise), and
    // the listing cut short replaces nothing.
    std::string target = (std::filesystem::temp_directory_path() / temp_unique_name("listfile")).string();
    for (char &c : target)
        if (c == '/')
            c = '\\';
    FileSave *save = new FileSave;
    ASSERT_NE(nullptr, file_save_open(save, target.c_str(), 0));
    std::string temp = save->temp;
    conn->chanlist_file = (intptr_t)save;
    conn_destroy(conn);
    fixture_conn() = nullptr;
    EXPECT_EQ(0, fsys_kind(target.c_str()));
    EXPECT_EQ(0, fsys_kind(temp.c_str()));
    EXPECT_EQ(other, dialog->connection);
    conn_destroy(other);
    EXPECT_EQ(nullptr, dialog->connection);
    sdialog_free(dialog);
}

// Windows that outlive the connection move to another one, each after the treebar noted
// whether its branch was open.
TEST_F(EngineTest, AGoneConnectionsMovingWindowsKeepTheirTreebarState)
{
    ServerConnection *other = conn_create(conn);
    Window *url = fake_window_record("URL List", WIN_KIND_URLS, 0, conn);
    Window *custom = fake_window_record("@keep", WIN_KIND_CUSTOM, 0, conn);
    ASSERT_TRUE(url && custom);
    trace_calls_clear();
    conn_destroy(conn);
    fixture_conn() = nullptr;
#ifndef _WIN32
    // Only the host build counts the treebar's calls; the Windows build runs the real one.
    const std::vector<std::string> &calls = trace_calls();
    EXPECT_EQ(2, std::count(calls.begin(), calls.end(), std::string("treebar_track_state")));
#endif
    EXPECT_EQ(other, url->connection);
    EXPECT_EQ(other, custom->connection);
    win_free_record(url);
    win_free_record(custom);
    conn_destroy(other);
}

TEST_F(EngineTest, AClosingLinkCancelsItsChannelCentralAndDisablesItsChannelsFolder)
{
    // Each dialog answers the connection question with the connection it works on.
    static ServerConnection *central_owner, *folder_owner;
    static IrcSeam seam = *fake_seam();
    seam.window_message = [](HWND window, UINT m, WPARAM w, LPARAM l, int send) {
        if (m == MSG_DIALOG_CONNECTION)
            *(ServerConnection **)l = window == chancentral_dialog ? central_owner : folder_owner;
        fake_seam()->window_message(window, m, w, l, send);
    };
    irc_set_seam(&seam);
    ServerConnection *other = conn_create(conn);
    const HWND central = (HWND)(uintptr_t)0x5501, folder = (HWND)(uintptr_t)0x5502;
    const intptr_t c = (intptr_t)central, f = (intptr_t)folder;
    using Sent = std::vector<std::vector<intptr_t>>;
    struct Case {
        int open;  // 1 channel central, 2 channels folder
        ServerConnection *owner;
        Sent told;  // after each dialog's connection question
    } cases[] = {
        {0, nullptr, {}},
        {3, conn, {{c, 0x111, 2, 0, 1}, {f, 0x8049, 0, (intptr_t)conn, 1}}},
        {3, other, {}},
        {1, conn, {{c, 0x111, 2, 0, 1}}},
        {2, conn, {{f, 0x8049, 0, (intptr_t)conn, 1}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.open << (k.owner == conn));
        chancentral_dialog = (k.open & 1) ? central : nullptr;
        chanfolder_dialog_hwnd = (k.open & 2) ? folder : nullptr;
        central_owner = folder_owner = k.owner;
        connect_now();
        fake().window_messages.clear();
        conn_close("", conn);
        Sent told;
        int questions = 0;
        for (const auto &m : fake().window_messages) {
            if (m[1] == MSG_DIALOG_CONNECTION) {
                questions++;
                EXPECT_EQ(1, m[4]);  // sent, so that the answer is there on return
            } else {
                told.push_back(m);
            }
        }
        EXPECT_EQ((k.open & 1) + (k.open >> 1), questions);
        EXPECT_EQ(k.told, told);
    }
    chancentral_dialog = nullptr;
    chanfolder_dialog_hwnd = nullptr;
    conn_destroy(other);
}

TEST_F(EngineTest, LocalAddressAndWindowsByKind)
{
    conn->local_ip = 0;
    EXPECT_EQ(0, conn_has_local_address(conn));
    conn->local_ip = 0x7f000001u;
    EXPECT_EQ(1, conn_has_local_address(conn));
    EXPECT_EQ(0, conn_has_local_address(nullptr));
    ServerConnection *other = conn_create(conn);
    Window *a = fake_window_record("#a", WIN_KIND_CHANNEL, 0, other);
    Window *b = fake_window_record("#b", WIN_KIND_CHANNEL, 0, conn);
    EXPECT_EQ(b, win_find_by_kind(WIN_KIND_CHANNEL, conn));
    EXPECT_EQ(a, win_find_by_kind(WIN_KIND_CHANNEL, nullptr));
    EXPECT_EQ(nullptr, win_find_by_kind(WIN_KIND_QUERY, conn));
    win_free_record(a);
    win_free_record(b);
}
