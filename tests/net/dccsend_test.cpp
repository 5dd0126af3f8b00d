// DCC sends over fake sockets and in-memory files: the offer lines, the receiver's
// connection, the bytes that leave, acknowledgements (split, repeated, lower, the last one
// still in the socket at the close), resume, passive offers, the bandwidth share per tick
// and the ends with their events and status lines.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/lock.h"
#include "core/options.h"
#include "irc/helpers.h"
#include "net/dccsend.h"
#include "net/dccxfer.h"
#include "net/netsettings.h"
#include "net/services.h"
#include "net_fixture.h"
#include "app/frame.h"

namespace {

int dccsend_test_strings(int, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 5001: text = "n/a"; break;
    case 5002: text = "5002 cannot send %s to %s: %s"; break;
    case 5003: text = "5003 cannot open"; break;
    case 5015: text = "5015 read error"; break;
    case 5017: text = "5017 sent %s to %s"; break;
    case 5018: text = "5018 lost"; break;
    case 5019: text = "5019 failed %s to %s"; break;
    case 5025: text = "5025 failed to %s"; break;
    case 5027: text = "5027 locked"; break;
    case 4102: text = "4102 timed out %s to %s"; break;
    default: return fixture_strings(0, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// Files in memory: path -> content; an open file reads from its own position.
struct FakeFile {
    std::string path;
    size_t at = 0;
};
struct FakeFiles {
    std::map<std::string, std::string> content;
    std::map<std::string, double> sizes;  // sizes given without content (huge files)
    std::map<intptr_t, FakeFile> open;
    intptr_t next = 1;
    int read_fails = 0;
    int reads = 0;
    int closes = 0;
};
FakeFiles &files()
{
    static FakeFiles f;
    return f;
}

const DccFileSeam *fake_file_seam()
{
    static const DccFileSeam seam = {
        [](const char *path, int) -> intptr_t {
            FakeFiles &f = files();
            if (!f.content.count(path))
                return 0;
            intptr_t h = f.next++;
            f.open[h] = FakeFile{path, 0};
            return h;
        },
        [](intptr_t file, char *buffer, int size) -> int {
            FakeFiles &f = files();
            f.reads++;
            if (f.read_fails)
                return -1;
            FakeFile &o = f.open[file];
            const std::string &c = f.content[o.path];
            size_t n = o.at >= c.size() ? 0 : std::min((size_t)size, c.size() - o.at);
            memcpy(buffer, c.data() + o.at, n);
            o.at += n;
            return (int)n;
        },
        [](intptr_t, const char *, int) -> int { return -1; },
        [](intptr_t file, double position, int) -> int {
            files().open[file].at = (size_t)position;
            return 1;
        },
        [](intptr_t, double) -> int { return 0; },
        [](intptr_t) -> int { return 1; },
        [](intptr_t file) {
            files().open.erase(file);
            files().closes++;
        },
        [](const char *path, double *out) -> int {
            FakeFiles &f = files();
            if (f.sizes.count(path)) {
                *out = f.sizes[path];
                return 1;
            }
            if (!f.content.count(path))
                return 0;
            *out = (double)f.content[path].size();
            return 1;
        },
    };
    return &seam;
}

std::string ack(double value, int width = 4)
{
    unsigned char b[8];
    dcc_ack_encode(value, width, b);
    return std::string(reinterpret_cast<char *>(b), (size_t)width);
}

std::string pattern(size_t n)
{
    std::string s(n, 0);
    for (size_t i = 0; i < n; i++)
        s[i] = (char)(i * 7 + i / 251);
    return s;
}

struct DccSendTest : NetTest {
    void SetUp() override
    {
        NetTest::SetUp();
        res_set_string_loader(dccsend_test_strings);
        connected();
        conn->registration = 2;
        buf_copy(conn->nick, "alice");
        conn->local_ip = 0x7f000001;
        buf_copy(conn->local_ip_text, "127.0.0.1");
        dcc_records_free_all();
        files() = FakeFiles();
        dcc_set_file_seam(fake_file_seam());
        proxy_settings.dccs = 0;
        option_set(OPT_DCC_MAX_CPS, 0);
    }
    void TearDown() override
    {
        dcc_records_free_all();
        dcc_set_file_seam(nullptr);
        NetTest::TearDown();
    }
    // A file of the content in the fake folder.
    std::string file(const char *name, const std::string &content)
    {
        std::string path = std::string("c:\\files\\") + name;
        files().content[path] = content;
        return path;
    }
    // /dcc send to the nick; the queued start runs as timer 133 would.
    DccSend *send(const std::string &path, const char *nick = "dave", int limited = 0, int passive = 0)
    {
        DccSendRequest request{};
        buf_copy(request.nick, nick);
        buf_copy(request.file, path.c_str());
        request.conn = conn;
        request.limited = limited;
        request.passive = passive;
        if (!dcc_send_start(&request))
            return nullptr;
        DccSend *s = dcc_sends;
        while (s->next)
            s = s->next;
        frame_on_timer(TIMER_DCC_SEND_START);
        return s;
    }
    void post(UINT message, uintptr_t sock, long event)
    {
        LRESULT result;
        frame_on_private(message, (WPARAM)sock, event, &result);
    }
    // The receiver connects to the send's listening socket.
    void receiver_connects(DccSend *s)
    {
        uint32_t lo;
        net_parse_ip("127.0.0.1", &lo);
        net().pending_accepts.push_back({lo, 40000});
        post(DCC_SEND_MSG_ACCEPT, s->socket, NET_EV_ACCEPT);
    }
    // Deferred writes and posted messages run, a bounded number of rounds.
    void run(int rounds = 50)
    {
        for (int r = 0; r < rounds; r++) {
            std::vector<UINT_PTR> timers;
            timers.swap(fake().timers);
            for (UINT_PTR id : timers)
                if (sock_defer_timer_in_use(id))
                    sock_fire_deferred(id);
            std::vector<std::vector<intptr_t>> posts;
            posts.swap(fake().posts);
            if (posts.empty() && fake().timers.empty())
                return;
            for (const auto &p : posts)
                post((UINT)p[0], (uintptr_t)p[1], (long)p[2]);
        }
    }
    std::string &wire(DccSend *s)
    {
        return net().sockets[(intptr_t)s->socket].sent;
    }
    void peer_acks(DccSend *s, const std::vector<std::string> &chunks, int then_close = 0)
    {
        FakeSocket &f = net().sockets[(intptr_t)s->socket];
        for (const std::string &c : chunks)
            f.incoming.push_back(c);
        f.peer_closed = then_close;
        post(DCC_SEND_MSG_DATA, s->socket, NET_EV_READ);
    }
    std::vector<std::string> status()
    {
        std::vector<std::string> out;
        std::string prefix = std::to_string((uintptr_t)conn->status_window) + "|";
        for (const std::string &p : fake().prints)
            if (p.rfind(prefix, 0) == 0)
                out.push_back(p.substr(prefix.size()));
        return out;
    }
    std::vector<std::string> ends()
    {
        std::vector<std::string> out;
        for (const std::string &e : fake().events)
            if (e.rfind("FILESENT", 0) == 0 || e.rfind("SENDFAIL", 0) == 0)
                out.push_back(e);
        return out;
    }
    int status_has(const char *start)
    {
        for (const std::string &p : status())
            if (p.rfind(start, 0) == 0)
                return 1;
        return 0;
    }
};

TEST_F(DccSendTest, OfferLinesNamesAndTheNotice)
{
    struct Case {
        int underscores, passive;
        const char *offer;  // with <p> for our port
    } cases[] = {
        {1, 0, "PRIVMSG dave :\001DCC SEND my_file.txt 2130706433 <p> 1024\001\n"},
        {0, 0, "PRIVMSG dave :\001DCC SEND \"my file.txt\" 2130706433 <p> 1024\001\n"},
        {1, 1, "PRIVMSG dave :\001DCC SEND my_file.txt 2130706433 0 1024 <t>\001\n"},
    };
    std::string path = file("my file.txt", pattern(1024));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offer);
        dcc_records_free_all();
        fake().sent.clear();
        option_set(OPT_DCC_SEND_OFFER_SWITCH, c.underscores);
        DccSend *s = send(path, "dave", 0, c.passive);
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(1, s->state);
        std::string expected = c.offer;
        size_t at = expected.find("<p>");
        if (at != std::string::npos) {
            ASSERT_NE(0, s->port);
            expected.replace(at, 3, std::to_string(s->port));
            EXPECT_TRUE(net().sockets[(intptr_t)s->socket].listening);
        }
        at = expected.find("<t>");
        if (at != std::string::npos) {
            ASSERT_NE(0, s->token);
            expected.replace(at, 3, std::to_string(s->token));
        }
        EXPECT_EQ("NOTICE dave :DCC Send my file.txt (127.0.0.1)\n" + expected, fake().sent);
        Window *w = win_find_by_hwnd(s->hwnd);
        ASSERT_NE(nullptr, w);
        EXPECT_STREQ("Send dave my file.txt", w->name);
        EXPECT_EQ(WIN_KIND_DCC, w->kind);
        EXPECT_EQ(1, w->subtype);
    }
}

// The whole file leaves in packets; acknowledgements split across reads, or several in one
// read, count once each; the last one makes the send a success.
TEST_F(DccSendTest, AFileLeavesWholeAndSplitAcknowledgementsCountOnce)
{
    option_set(OPT_DCC_PACKET_SIZE, 4096);
    std::string content = pattern(10000);
    DccSend *s = send(file("f.bin", content));
    ASSERT_NE(nullptr, s);
    receiver_connects(s);
    run();
    ASSERT_EQ(2, s->state);
    EXPECT_STREQ("127.0.0.1", s->peer_address);
    EXPECT_EQ(content, wire(s));
    // 4096 in 1 + 3 bytes, 8192 in 2 + 2: two values, not four.
    std::string a = ack(4096), b = ack(8192);
    peer_acks(s, {a.substr(0, 1)});
    EXPECT_EQ(0.0, s->last_ack);
    peer_acks(s, {a.substr(1), b.substr(0, 2)});
    EXPECT_EQ(4096.0, s->last_ack);
    peer_acks(s, {b.substr(2)});
    EXPECT_EQ(8192.0, s->last_ack);
    EXPECT_EQ(2, s->state);
    EXPECT_TRUE(ends().empty());
    // Several in one read, the last of them in part.
    std::string c = ack(9000), d = ack(10000);
    peer_acks(s, {c + d.substr(0, 3)});
    EXPECT_EQ(9000.0, s->last_ack);
    EXPECT_EQ(2, s->state);
    // Everything sent, not all of it acknowledged: the title holds at 99% until the last one.
    EXPECT_EQ("99% Send dave f.bin", fake().captions["Send dave f.bin"]);
    peer_acks(s, {d.substr(3)});
    EXPECT_EQ(0, s->state);
    EXPECT_EQ(1, s->done);
    EXPECT_EQ("100% Send dave f.bin", fake().captions["Send dave f.bin"]);
    EXPECT_EQ(100.0, s->percent);
    EXPECT_EQ(0, s->failed);
    EXPECT_EQ((std::vector<std::string>{"FILESENT 1\tc:\\files\\f.bin", "FILESENT 0\tc:\\files\\f.bin"}), ends());
    EXPECT_TRUE(status_has("5017 sent f.bin to dave ("));
    EXPECT_EQ(0u, files().open.size());
}

TEST_F(DccSendTest, HowASendEnds)
{
    struct Case {
        const char *name;
        std::vector<std::string> acks;
        int peer_closes;
        int done;
        const char *status;
    } cases[] = {
        {"repeated", {ack(4096), ack(4096)}, 0, 0, "5019 failed f.bin to dave"},
        {"lower", {ack(8192), ack(4096)}, 0, 0, "5019 failed f.bin to dave"},
        {"closed early", {ack(4096)}, 1, 0, "5019 failed f.bin to dave"},
        // The last acknowledgement is still in the socket when the close is seen.
        {"last one at the close", {ack(4096) + ack(10000)}, 1, 1, "5017 sent f.bin to dave"},
        {"past the size", {ack(10010)}, 0, 1, "5017 sent f.bin to dave"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dcc_records_free_all();
        fake().prints.clear();
        fake().events.clear();
        DccSend *s = send(file("f.bin", pattern(10000)));
        ASSERT_NE(nullptr, s);
        receiver_connects(s);
        run();
        FakeSocket &f = net().sockets[(intptr_t)s->socket];
        for (const std::string &a : c.acks)
            f.incoming.push_back(a);
        if (c.peer_closes) {
            f.peer_closed = 1;
            post(DCC_SEND_MSG_DATA, s->socket, NET_EV_CLOSE);
        } else {
            post(DCC_SEND_MSG_DATA, s->socket, NET_EV_READ);
        }
        EXPECT_EQ(0, s->state);
        EXPECT_EQ(c.done, s->done);
        EXPECT_EQ(!c.done, s->failed);
        EXPECT_TRUE(status_has(c.status)) << (status().empty() ? "" : status().back());
        EXPECT_EQ(c.done ? "FILESENT 0\tc:\\files\\f.bin" : "SENDFAIL 0\tc:\\files\\f.bin", ends().back());
        EXPECT_EQ(0u, files().open.size());
        EXPECT_EQ((uintptr_t)-1, s->socket);
    }
}

TEST_F(DccSendTest, EightByteAcknowledgementsAboveFourGibibytes)
{
    std::string path = file("big.iso", pattern(100));
    files().sizes[path] = 5368709120.0;
    DccSend *s = send(path);
    ASSERT_NE(nullptr, s);
    EXPECT_NE(std::string::npos, fake().sent.find(" 5368709120\001")) << fake().sent;
    receiver_connects(s);
    run();
    ASSERT_EQ(2, s->state);
    // 8 bytes, split 3 + 5; a 4-byte reading would take the first half as a value.
    std::string a = ack(5000000000.0, 8);
    peer_acks(s, {a.substr(0, 3), a.substr(3)});
    EXPECT_EQ(5000000000.0, s->last_ack);
    EXPECT_EQ(2, s->state);
    peer_acks(s, {ack(5368709120.0, 8)});
    EXPECT_EQ(1, s->done);
}

TEST_F(DccSendTest, AnEmptyFileCompletesWhenTheReceiverConnects)
{
    DccSend *s = send(file("empty.txt", ""));
    ASSERT_NE(nullptr, s);
    EXPECT_NE(std::string::npos, fake().sent.find("empty.txt 2130706433 " + std::to_string(s->port) + " 0\001"));
    EXPECT_TRUE(ends().empty());
    receiver_connects(s);
    EXPECT_EQ(1, s->done);
    EXPECT_TRUE(status_has("5017 sent empty.txt to dave"));
}

// dave asks to resume; the acceptance names our file and the position; the data starts there.
TEST_F(DccSendTest, ResumeStartsAtThePositionAndAtTheSizeCompletes)
{
    option_set(OPT_DCC_SEND_OFFER_SWITCH, 1);
    std::string content = pattern(300000);
    DccSend *s = send(file("f b.bin", content));
    ASSERT_NE(nullptr, s);
    fake().sent.clear();
    char line[BUF_LINE];
    snprintf(line, sizeof line, ":dave!d@127.0.0.1 PRIVMSG alice :\001DCC RESUME \"f_b.bin\" %d 91808\001", s->port);
    irc_dispatch_line(line, conn);
    EXPECT_EQ("PRIVMSG dave :\001DCC ACCEPT \"f_b.bin\" " + std::to_string(s->port) + " 91808\001\n", fake().sent);
    receiver_connects(s);
    run();
    EXPECT_EQ(content.substr(91808), wire(s));
    peer_acks(s, {ack(300000)});
    EXPECT_EQ(1, s->done);

    // At the size: nothing to send, done at once.
    dcc_records_free_all();
    fake().prints.clear();
    s = send(file("f.bin", pattern(5000)));
    snprintf(line, sizeof line, ":dave!d@127.0.0.1 PRIVMSG alice :\001DCC RESUME f.bin %d 5000\001", s->port);
    irc_dispatch_line(line, conn);
    receiver_connects(s);
    EXPECT_EQ(1, s->done);
    EXPECT_EQ("", wire(s));
    EXPECT_TRUE(status_has("5017 sent f.bin to dave"));
}

// Our passive offer: dave's answer with its port and our token makes us connect, and the
// data goes out on that connection.
TEST_F(DccSendTest, APassiveOfferConnectsToTheAnswer)
{
    std::string content = pattern(3000);
    DccSend *s = send(file("f.bin", content), "dave", 0, 1);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(0, s->port);
    EXPECT_EQ((uintptr_t)-1, s->socket);
    char line[BUF_LINE];
    snprintf(line, sizeof line, ":Dave!d@127.0.0.1 PRIVMSG alice :\001DCC SEND f.bin 2130706433 6000 3000 %d\001",
             s->token);
    irc_dispatch_line(line, conn);
    EXPECT_EQ(nullptr, dcc_gets);
    ASSERT_NE((uintptr_t)-1, s->socket);
    EXPECT_EQ(6000, net().sockets[(intptr_t)s->socket].peer_port);
    EXPECT_STREQ("127.0.0.1", s->peer_address);
    post(DCC_SEND_MSG_CONNECT, s->socket, NET_EV_CONNECT);
    run();
    EXPECT_EQ(2, s->state);
    EXPECT_EQ(content, wire(s));
    peer_acks(s, {ack(3000)});
    EXPECT_EQ(1, s->done);
}

// The window's resend button on a cancelled passive send: a new offer in the way the option
// now says, passive under a token of its own (an answer to the old token no longer reaches
// the send), or listening. The resent file then leaves whole.
TEST_F(DccSendTest, AResendOffersAgainUnderANewTokenWhenPassive)
{
    std::string content = pattern(3000);
    for (int passive : {1, 0}) {
        SCOPED_TRACE(passive);
        dcc_records_free_all();
        DccSend *s = send(file("f.bin", content), "dave", 0, 1);
        ASSERT_NE(nullptr, s);
        const int old_token = s->token;
        ASSERT_NE(0, old_token);
        dcc_send_finish(s, 1, "");
        EXPECT_EQ(1, s->failed);
        EXPECT_EQ(0, s->state);
        option_set(OPT_DCC_PASSIVE, passive);
        fake().sent.clear();
        fake().prints.clear();
        dccsend_restart(s);
        EXPECT_EQ(1, s->state);
        EXPECT_EQ(0, s->failed);
        frame_on_timer(TIMER_DCC_SEND_START);
        ASSERT_TRUE(dcc_send_is_valid(s));
        std::string offer = "PRIVMSG dave :\001DCC SEND f.bin 2130706433 ";
        if (passive) {
            ASSERT_NE(0, s->token);
            EXPECT_NE(old_token, s->token);
            EXPECT_EQ(0, s->port);
            offer += "0 3000 " + std::to_string(s->token);
        } else {
            EXPECT_EQ(0, s->token);
            ASSERT_NE(0, s->port);
            EXPECT_TRUE(net().sockets[(intptr_t)s->socket].listening);
            offer += std::to_string(s->port) + " 3000";
        }
        EXPECT_EQ("NOTICE dave :DCC Send f.bin (127.0.0.1)\n" + offer + "\001\n", fake().sent);
        if (passive) {
            char line[BUF_LINE];
            // An answer under the old token is not our receiver's: the send does not connect.
            snprintf(line, sizeof line, ":dave!d@127.0.0.1 PRIVMSG alice :\001DCC SEND f.bin 2130706433 6000 3000 %d\001",
                     old_token);
            irc_dispatch_line(line, conn);
            EXPECT_EQ((uintptr_t)-1, s->socket);
            EXPECT_EQ(1, s->state);
            while (dcc_gets)
                dcc_get_close(dcc_gets, 0);
            fake().posts.clear();
            snprintf(line, sizeof line, ":dave!d@127.0.0.1 PRIVMSG alice :\001DCC SEND f.bin 2130706433 6001 3000 %d\001",
                     s->token);
            irc_dispatch_line(line, conn);
            ASSERT_NE((uintptr_t)-1, s->socket);
            EXPECT_EQ(6001, net().sockets[(intptr_t)s->socket].peer_port);
            post(DCC_SEND_MSG_CONNECT, s->socket, NET_EV_CONNECT);
        } else {
            receiver_connects(s);
        }
        run();
        EXPECT_EQ(content, wire(s));
        peer_acks(s, {ack(3000)});
        EXPECT_EQ(1, s->done);
        EXPECT_TRUE(status_has("5017 sent f.bin to dave"));
    }
    option_set(OPT_DCC_PASSIVE, 0);
}

// Packets that leave in part or would block: the file position goes back, no byte is lost
// or sent twice; a read error ends the send.
TEST_F(DccSendTest, PartialSendsAndErrors)
{
    option_set(OPT_DCC_FAST_SEND, 0);
    std::string content = pattern(20000);
    DccSend *s = send(file("f.bin", content));
    receiver_connects(s);
    std::string key = std::to_string((intptr_t)s->socket);
    net().send_limit[key] = 1000;
    run(3);
    net().send_limit[key] = -1;
    run(3);
    net().send_limit.erase(key);
    post(DCC_SEND_MSG_DATA, s->socket, NET_EV_WRITE);
    // Without fast send each acknowledgement lets the next packet go.
    for (int i = 0; i < 200 && wire(s).size() < content.size(); i++)
        peer_acks(s, {ack((double)wire(s).size())});
    EXPECT_EQ(content, wire(s));
    EXPECT_EQ(20000.0, s->sent);

    dcc_records_free_all();
    fake().prints.clear();
    s = send(file("g.bin", pattern(20000)));
    files().read_fails = 1;
    receiver_connects(s);
    EXPECT_EQ(1, s->failed);
    EXPECT_TRUE(status_has("5019 failed g.bin to dave"));
}

// Without fast send the next packet goes when the receiver acknowledges, at once: no timer
// paces the send, and without an acknowledgement nothing more goes.
TEST_F(DccSendTest, WithoutFastSendEachAcknowledgementSendsTheNextPacketAndNoTimerWaits)
{
    option_set(OPT_DCC_FAST_SEND, 0);
    option_set(OPT_DCC_PACKET_SIZE, 4096);
    std::string content = pattern(10000);
    DccSend *s = send(file("f.bin", content));
    receiver_connects(s);
    run();
    EXPECT_EQ(content.substr(0, 4096), wire(s));
    for (UINT_PTR id : fake().timers)
        EXPECT_FALSE(sock_defer_timer_in_use(id));
    peer_acks(s, {ack(4096)});
    EXPECT_EQ(content.substr(0, 8192), wire(s));
    // Part of a packet acknowledged lets the next one go as well.
    peer_acks(s, {ack(5000)});
    EXPECT_EQ(content, wire(s));
    for (UINT_PTR id : fake().timers)
        EXPECT_FALSE(sock_defer_timer_in_use(id));
    peer_acks(s, {ack(10000)});
    EXPECT_EQ(1, s->done);
}

// The file is read in blocks of a mebibyte and the packets cut from them; what a socket
// refuses, whole or in part, goes out of the block later, and the last block is a short one.
TEST_F(DccSendTest, PacketsAreCutFromLargeFileReadsWhateverTheSocketTakes)
{
    option_set(OPT_DCC_PACKET_SIZE, 65536);
    const struct Case {
        size_t size;
        int limit;  // bytes one send takes; -1 would block every other turn
        int reads;  // file reads
    } cases[] = {{(1u << 20) + 5000, 0, 2}, {(1u << 20) + 5000, 40000, 2}, {(2u << 20), 30000, 2},
                 {70000, -1, 1}, {100, 0, 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.size);
        SCOPED_TRACE(k.limit);
        dcc_records_free_all();
        files().reads = 0;
        std::string content = pattern(k.size);
        DccSend *s = send(file("f.bin", content));
        ASSERT_NE(nullptr, s);
        receiver_connects(s);
        std::string key = std::to_string((intptr_t)s->socket);
        for (int i = 0; i < 2000 && dcc_send_is_valid(s) && wire(s).size() < content.size(); i++) {
            if (k.limit > 0)
                net().send_limit[key] = k.limit;
            else if (k.limit < 0 && i % 2 == 0)
                net().send_limit[key] = -1;
            else
                net().send_limit.erase(key);
            post(DCC_SEND_MSG_DATA, s->socket, NET_EV_WRITE);
            run();
        }
        net().send_limit.erase(key);
        ASSERT_TRUE(dcc_send_is_valid(s));
        EXPECT_EQ(content, wire(s));
        EXPECT_EQ((double)k.size, s->sent);
        peer_acks(s, {ack((double)k.size)});
        EXPECT_EQ(1, s->done);
        EXPECT_EQ(k.reads, files().reads);
    }
}

TEST_F(DccSendTest, RefusedStarts)
{
    // No such file: 5002, no record.
    EXPECT_EQ(0, dcc_send_start([&] {
                  static DccSendRequest r{};
                  buf_copy(r.nick, "dave");
                  buf_copy(r.file, "c:\\files\\missing.txt");
                  r.conn = conn;
                  return &r;
              }()));
    EXPECT_EQ(nullptr, dcc_sends);
    EXPECT_TRUE(status_has("5002 cannot send missing.txt to dave: 5003 cannot open"));
    // Locked sends, and a channel as the nick.
    const int saved = lock_flags;
    lock_flags = 0x4;
    EXPECT_EQ(nullptr, send(file("a.txt", "x")));
    lock_flags = saved;
    EXPECT_TRUE(status_has("5027 locked"));
    EXPECT_EQ(nullptr, send(file("a.txt", "x"), "#chan"));
    EXPECT_EQ(nullptr, dcc_sends);
}

// Two limited sends under a limit of 8192 move at most 4096 bytes each per tick, and keep
// moving tick after tick.
TEST_F(DccSendTest, TheBandwidthLimitSharesEachSecond)
{
    option_set(OPT_DCC_MAX_CPS, 8192);
    option_set(OPT_DCC_PACKET_SIZE, 65536);
    DccSend *a = send(file("a.bin", pattern(40000)), "dave", 1);
    DccSend *b = send(file("b.bin", pattern(40000)), "erin", 1);
    ASSERT_TRUE(a && b);
    receiver_connects(a);
    receiver_connects(b);
    size_t last_a = 0, last_b = 0;
    for (int second = 0; second < 5; second++) {
        run(100);
        size_t na = wire(a).size(), nb = wire(b).size();
        SCOPED_TRACE(second);
        EXPECT_LE(na - last_a, 4096u);
        EXPECT_LE(nb - last_b, 4096u);
        EXPECT_GE(na - last_a, 512u);
        EXPECT_GE(nb - last_b, 512u);
        last_a = na;
        last_b = nb;
        dcc_send_tick();
    }
    EXPECT_EQ(pattern(40000).substr(0, last_a), wire(a));
}

TEST_F(DccSendTest, AnIdleSendTimesOut)
{
    option_set(OPT_DCC_TIMEOUT_SEND, 3);
    DccSend *s = send(file("f.bin", pattern(100)));
    for (int i = 0; i < 3; i++)
        dcc_send_tick();
    EXPECT_EQ(1, s->failed);
    EXPECT_TRUE(status_has("4102 timed out f.bin to dave"));
    EXPECT_EQ("SENDFAIL 0\tc:\\files\\f.bin", ends().back());
}

}  // namespace
