// The DCC server over fake sockets (first lines good, hostile and refused; the hand-over to
// chats, gets and file-server sends) and file-server sessions on a real folder tree:
// listings, folders, paging, gets, names that try to leave home, output that leaves in part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/files.h"
#include "core/lock.h"
#include "core/options.h"
#include "core/process.h"
#include "core/settings.h"
#include "core/textline.h"
#include "net/dccchat.h"
#include "net/dccget.h"
#include "net/dccsend.h"
#include "net/fserve.h"
#include "net/netsettings.h"
#include "net/proxy.h"
#include "net/services.h"
#include "net_fixture.h"
#include "app/frame.h"
#include "app/tick.h"

namespace {

unsigned getpid_portable()
{
    return fsys_process_id();
}

// Each text starts with its own id, so an answer such as "2604 file" shows exactly which string
// the session chose. 2611 and 2612 are formats: 2612 given 40 goes out as "2612 40%". Ids not
// listed here fall through to the fixture's own loader.
int dccserver_test_strings(int, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 2601: text = "2601 end\n"; break;
    case 2602: text = "2602 format\n"; break;
    case 2603: text = "2603 folder\n"; break;
    case 2604: text = "2604 file\n"; break;
    case 2605: text = "2605 yours\n"; break;
    case 2606: text = "2606 all\n"; break;
    case 2607: text = "2607 no name\n"; break;
    case 2608: text = "2608 access\n"; break;
    case 2609: text = "2609 help\n"; break;
    case 2610: text = "2610 command\n"; break;
    case 2611: text = "2611 %s"; break;
    case 2612: text = "2612 %d%%\n"; break;
    case 2613: text = "2613 more\n"; break;
    case 4106: text = "4106 soon"; break;
    case 4107: text = "4107 %s timed out"; break;
    case 5001: text = "n/a"; break;
    default: return fixture_strings(0, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// Sends take at most this many bytes each, in all, until the test gives more; -1 no limit.
long &send_budget()
{
    // The count is shared by every socket and lasts from test to test, which is why both SetUp and
    // TearDown put it back to -1.
    static long b = -1;
    return b;
}

const NetSeam *budget_seam()
{
    // A copy of the fake seam with only send replaced. It is static because the caller keeps a
    // pointer to it, and the lambda must stay without captures to convert to a plain function
    // pointer, hence the budget behind a function.
    static NetSeam s = [] {
        NetSeam t = *fake_net_seam();
        t.send = [](intptr_t sock, const char *data, int length) {
            long &b = send_budget();
            // Zero is a full peer, not an error: the caller sees would-block and has to wait for a
            // write notice. With a budget of 13, a send of 20 takes 13 bytes, leaves 0, and the
            // next send lands here.
            if (b == 0) {
                net().last_error = NET_WOULDBLOCK;
                return -1;
            }
            int take = b < 0 || b >= length ? length : (int)b;
            // A budget of -1 must not be counted down; only a positive one shrinks.
            if (b > 0)
                b -= take;
            net().sockets[sock].sent.append(data, (size_t)take);
            return take;
        };
        return t;
    }();
    return &s;
}

// Drives the server without real sockets or a message loop: tests queue clients and bytes in the
// fake net, post the notice by hand and read what was sent. The file tree is real, and each test
// gets a fresh one.
struct DccServer : NetTest {
    uint32_t lo = 0;
    std::string root;   // the fixture tree: home and a secret file beside it
    std::string home;   // home in the program's form ('\')

    void SetUp() override
    {
        NetTest::SetUp();
        // Set after the base set-up and before anything listens, so that every socket of the test
        // goes through the budgeted send.
        net_set_seam(budget_seam());
        send_budget() = -1;
        res_set_string_loader(dccserver_test_strings);
        connected();
        conn->registration = 2;
        buf_copy(conn->nick, "alice");
        conn->local_ip = 0x7f000001;
        buf_copy(conn->local_ip_text, "127.0.0.1");
        net_parse_ip("127.0.0.1", &lo);
        dcc_records_free_all();
        proxy_settings.dccs = 0;
        buf_copy(app_version_text, "9.9");
        settings_warn_fserve = 0;
        dcc_server_enabled = 1;
        dcc_server_settings = {5959, 1, 1, 1, 1};
        dcc_server_settings.resolve = 0;
        option_set(OPT_DCC_CHAT_REQUESTS, 1);
        option_set(OPT_REMOTE_ON, 1);
        option_set(OPT_DCC_IGNORE_OPTION, 0);
        // The tree must exist before the next line, since make_tree is what fills in home. This
        // home ends in '\' while offered_session passes one without it, so both spellings are
        // exercised.
        make_tree();
        buf_copy(settings_fserve_home, (home + "\\").c_str());
        settings_fserve_welcome[0] = 0;
        dcc_server_listen();
    }
    void TearDown() override
    {
        dcc_server_close(0);
        // Records go before the folder does: Windows does not normally delete a file that
        // something still holds open.
        dcc_records_free_all();
        list_free(&ignore_list);
        settings_fserve_home[0] = 0;
        lock_flags = 0;
        send_budget() = -1;
        std::error_code error;
        // The form with an error code does not throw, so a file that cannot be removed does not
        // keep the base tear-down from running.
        std::filesystem::remove_all(root, error);
        NetTest::TearDown();
    }
    static std::string win(std::string path)
    {
        for (char &c : path)
            if (c == '/')
                c = '\\';
        return path;
    }
    // Binary mode keeps "\r\n" and the byte counts exact under every platform, which the listing
    // sizes and read percentages depend on. The stream is a temporary, so the file is closed and
    // complete when the statement ends. Folders in rel must already exist.
    void write(const std::string &rel, const std::string &data)
    {
        std::ofstream(root + "/" + rel, std::ios::binary) << data;
    }
    void make_tree()
    {
        namespace fs = std::filesystem;
        static int serial = 0;
        // Process id and serial together keep parallel runs and successive tests apart. The
        // remove_all below clears what an earlier run with the same id may have left.
        fs::path base = fs::temp_directory_path() /
                        ("quib-fserve-" + std::to_string((long)getpid_portable()) + "-" + std::to_string(serial++));
        fs::remove_all(base);
        fs::create_directories(base / "home" / "sub" / "deep");
        root = base.string();
        std::string twelve;
        for (int i = 1; i <= 12; i++)
            twelve += "line " + std::to_string(i) + "\r\n";
        write("home/a.txt", twelve);
        write("home/b.txt", "bee\n");
        write("home/e.txt", "");
        write("home/c.log", "log\n");
        write("home/sub/d.txt", "dee\n");
        write("home/sub/dirinfo.srv", "the sub folder\n");
        // Lies beside home, not in it. Because it really exists, a refusal of ..\secret.txt shows
        // that the name was kept inside home and not merely that no such file was found.
        write("secret.txt", "SECRET\n");
        write("home/big.bin", "");
        // Sparse: the size is what counts. Not through the C library's resize, which under
        // Windows first wants that much free disk.
        ASSERT_EQ(1, fsys_truncate((base / "home" / "big.bin").string().c_str(), 5000000000ULL));
        // Reached only if the big file could be made: a failed ASSERT leaves make_tree but not
        // SetUp, and home then stays empty.
        home = win(root + "/home");
    }
    // Skips closed sockets, so after a change of port it finds the new listener and not the old
    // one. Gives -1 when nothing listens.
    intptr_t listener()
    {
        for (auto &kv : net().sockets)
            if (kv.second.listening && !kv.second.closed)
                return kv.first;
        return -1;
    }
    // Calls the frame's handler directly, so the notice has been fully handled when this returns
    // and tests can check the outcome on the next line.
    void post(UINT message, uintptr_t sock, long event)
    {
        LRESULT result;
        frame_on_private(message, (WPARAM)sock, event, &result);
    }
    // A client connects; its socket.
    intptr_t arrive()
    {
        net().pending_accepts.push_back({lo, 40000});
        post(0x8034, (uintptr_t)listener(), NET_EV_ACCEPT);
        intptr_t newest = -1;
        // Earlier clients may still be open with the same port 40000, so the last match is kept,
        // not the first. Peers of offered sessions use 41000 and are never mistaken for a client
        // of the server.
        for (auto &kv : net().sockets)
            if (kv.second.peer_port == 40000 && !kv.second.closed)
                newest = kv.first;
        return newest;
    }
    // A client connects and says its first line; its socket.
    intptr_t request(const std::string &line)
    {
        intptr_t c = arrive();
        // The bytes must be waiting before the read notice is posted, as the notice is handled at
        // once.
        net().sockets[c].incoming.push_back(line);
        post(0x8035, (uintptr_t)c, NET_EV_READ);
        return c;
    }
    int chats()
    {
        int n = 0;
        for (DccChatSession *c = dcc_chats; c; c = c->next)
            n++;
        return n;
    }
    // A file-server session opened through the DCC server and accepted: its socket.
    DccChatSession *fserve_session(const std::string &nick = "bob")
    {
        intptr_t sock = request("110 " + nick + "\n");
        // The request only creates the chat record; the 111 answer and the greeting are sent when
        // pending chats are processed. The chat is then found by its socket, and null means that
        // the server refused the request.
        dcc_chat_process_pending();
        for (DccChatSession *c = dcc_chats; c; c = c->next)
            if ((intptr_t)c->socket == sock)
                return c;
        return nullptr;
    }
    // A session made by /fserve, connected to the peer.
    DccChatSession *offered_session(int max_gets = 2)
    {
        DccChatRequest request{};
        buf_copy(request.nick, "bob");
        request.conn = conn;
        request.kind = 1;
        request.max_gets = max_gets;
        buf_copy(request.home, home.c_str());
        EXPECT_EQ(1, dcc_chat_start(&request));
        DccChatSession *c = nullptr;
        // Takes the last record in the list as the one just made, so it also works while older
        // chats are still listed.
        for (DccChatSession *r = dcc_chats; r; r = r->next)
            c = r;
        // Until the peer arrives, the session's socket is its own listener. The accept notice has
        // to name that one; afterwards c->socket is the connection that wire() and says() use.
        intptr_t l = (intptr_t)c->socket;
        net().pending_accepts.push_back({lo, 41000});
        post(DCC_CHAT_MSG_ACCEPT, (uintptr_t)l, NET_EV_ACCEPT);
        EXPECT_EQ(3, c->state);
        return c;
    }
    // Looks the socket up afresh on each call because c->socket changes when the peer connects.
    // The session must still be valid.
    std::string &wire(DccChatSession *c)
    {
        return net().sockets[(intptr_t)c->socket].sent;
    }
    // The peer types a line; what the session sends back.
    std::string says(DccChatSession *c, const std::string &line)
    {
        size_t before = wire(c).size();
        // Each line comes in its own notice: no read turn is ever deferred to a timer here.
        c->read_rounds = 0;
        net().sockets[(intptr_t)c->socket].incoming.push_back(line + "\n");
        post(DCC_CHAT_MSG_DATA, c->socket, NET_EV_READ);
        // A line such as "bye" can free the session, so c may not be touched again before this
        // check.
        if (!dcc_chat_is_valid(c))
            return "<gone>";
        return wire(c).substr(before);
    }
};

// Three outcomes are told apart: a line that is malformed or has an unknown code is closed without
// a word, a well-formed request that is refused gets 150 and is closed, and an accepted chat gets
// 101 with the user's nick and stays open. The code is read as a number, so 0100 counts as 100,
// and '|' in a nick becomes '_'.
TEST_F(DccServer, FirstLinesAndTheirAnswers)
{
    // The size 9000000000000000000 would still fit in a signed 64-bit number, whose limit is about
    // 9.22e18, yet it is refused; fitting the type is not enough.
    const struct Case {
        const char *line;
        const char *reply;
        int closed;
        const char *chat_nick;  // a chat for this nick was made, or null
    } cases[] = {
        {"100 bob\n", "101 alice\n", 0, "bob"},
        {"100 b|ob more words\r\n", "101 alice\n", 0, "b_ob"},
        {"1", "", 1, nullptr},
        {"200 x\n", "", 1, nullptr},
        {"hello\n", "", 1, nullptr},
        {"100\n", "", 1, nullptr},
        {"100 \n", "", 1, nullptr},
        {"\n\n", "", 1, nullptr},
        {"0100 bob\n", "101 alice\n", 0, "bob"},
        {"120 bob -5 f.txt\n", "150 unavailable\n", 1, nullptr},
        {"120 bob 10\n", "", 1, nullptr},
        {"120 bob 10 con\n", "150 unavailable\n", 1, nullptr},
        // Sizes no file has are refused before any conversion.
        {"120 bob 1e300 f.txt\n", "150 unavailable\n", 1, nullptr},
        {"120 bob -1e300 f.txt\n", "150 unavailable\n", 1, nullptr},
        {"120 bob inf f.txt\n", "150 unavailable\n", 1, nullptr},
        {"120 bob nan f.txt\n", "150 unavailable\n", 1, nullptr},
        {"120 bob x f.txt\n", "150 unavailable\n", 1, nullptr},
        {"120 bob 9000000000000000000 f.txt\n", "150 unavailable\n", 1, nullptr},
        {"130 bob a.txt\n", "150 unavailable\n", 1, nullptr},
        {"130 bob\n", "", 1, nullptr},
    };
    for (const Case &k : cases) {
        intptr_t c = request(k.line);
        // An accepted chat answers only here. Refusals are already on the wire by then, so the
        // call changes nothing for them.
        dcc_chat_process_pending();
        EXPECT_EQ(k.reply, net().sockets[c].sent) << k.line;
        EXPECT_EQ(k.closed, net().sockets[c].closed) << k.line;
        if (k.chat_nick) {
            ASSERT_EQ(1, chats()) << k.line;
            EXPECT_EQ(std::string(k.chat_nick), dcc_chats->nick);
            EXPECT_EQ(3, dcc_chats->state);
            EXPECT_EQ("127.0.0.1", std::string(dcc_chats->peer_address));
        } else {
            EXPECT_EQ(0, chats()) << k.line;
        }
        // No client may be left in the waiting slot, whichever way its line was handled.
        EXPECT_EQ(0, dcc_server_timeout);
        // Without this the chats of earlier cases would add up and break the count of one, and
        // later run into the limit per address.
        dcc_records_free_all();
        // The listener goes on after every outcome.
        EXPECT_NE(-1, listener());
    }
    // Nothing is printed for any of it.
    EXPECT_EQ(0, count_prints("unavailable"));
}

TEST_F(DccServer, RefusalsBySettingsLimitsIgnoreAndScripts)
{
    // A fifth chat from one address while four are open or waiting.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ("", net().sockets[request("100 bob" + std::to_string(i) + "\n")].sent);
    EXPECT_EQ("150 unavailable\n", net().sockets[request("100 eve\n")].sent);
    EXPECT_EQ(4, chats());
    dcc_records_free_all();
    // A second file-server session from the same address.
    ASSERT_NE(nullptr, fserve_session());
    // Refused although the nick is new and the limit of four chats is far off: file-server
    // sessions have a tighter limit of their own.
    EXPECT_EQ("150 unavailable\n", net().sockets[request("110 bob2\n")].sent);
    dcc_records_free_all();

    dcc_server_settings.accept_chats = 0;
    EXPECT_EQ("150 unavailable\n", net().sockets[request("100 bob\n")].sent);
    dcc_server_settings.accept_chats = 1;
    option_set(OPT_DCC_CHAT_REQUESTS, 2);
    EXPECT_EQ("150 unavailable\n", net().sockets[request("100 bob\n")].sent);
    option_set(OPT_DCC_CHAT_REQUESTS, 1);
    lock_flags = 0x10;
    EXPECT_EQ("150 unavailable\n", net().sockets[request("110 bob\n")].sent);
    lock_flags = 0;
    settings_fserve_home[0] = 0;
    EXPECT_EQ("150 unavailable\n", net().sockets[request("110 bob\n")].sent);
    // A home that is set but does not exist is refused just like an empty one.
    buf_copy(settings_fserve_home, (home + "\\nosuch\\").c_str());
    EXPECT_EQ("150 unavailable\n", net().sockets[request("110 bob\n")].sent);
    dcc_server_settings.accept_files = 0;
    EXPECT_EQ("150 unavailable\n", net().sockets[request("120 bob 10 f.txt\n")].sent);
    dcc_server_settings.accept_files = 1;
    // None of the refusals above may leave a chat or a get behind.
    EXPECT_EQ(0, chats());
    EXPECT_EQ(nullptr, dcc_gets);

    option_set(OPT_IGNORE_ON, 1);
    ignore_list = list_append(ignore_list, "*!*@127.0.0.1,dcc", 0);
    // An ignored sender gets 151, while refusals by settings and limits get 150.
    EXPECT_EQ("151 rejected\n", net().sockets[request("120 bob 10 f.txt\n")].sent);
    EXPECT_EQ("151 rejected\n", net().sockets[request("100 bob\n")].sent);
    // A trusted sender passes the ignore list for files.
    option_set(OPT_DCC_TRUSTED_ONLY, 1);
    dcc_trusted_list = list_append(dcc_trusted_list, "bob!*@*", 0);
    EXPECT_EQ("", net().sockets[request("120 bob 10 f.txt\n")].sent);
    EXPECT_NE(nullptr, dcc_gets);
    list_free(&dcc_trusted_list);
    option_set(OPT_DCC_TRUSTED_ONLY, 0);
    list_free(&ignore_list);
    // Drops the get that was just accepted, so that the null checks below look only at what the
    // halted event leaves.
    dcc_records_free_all();

    fake().halt.insert("DCCSERVER");
    EXPECT_EQ("150 unavailable\n", net().sockets[request("120 bob 10 f.txt\n")].sent);
    EXPECT_EQ("150 unavailable\n", net().sockets[request("100 bob\n")].sent);
    EXPECT_EQ(nullptr, dcc_gets);
    EXPECT_EQ(0, chats());
    fake().halt.clear();
    // /dcc reject during the event.
    fake().on_event = [](ServerConnection *, const char *name) {
        if (!strcmp(name, "DCCSERVER") && dcc_gets)
            dcc_gets->reject = 1;
    };
    EXPECT_EQ("151 rejected\n", net().sockets[request("120 bob 10 f.txt\n")].sent);
    EXPECT_EQ(nullptr, dcc_gets);
    fake().on_event = nullptr;
}

TEST_F(DccServer, AnOfferedFileBecomesAGetInTheRulesFolder)
{
    // The sender's folders are cut off and only f.txt is kept, so an offered name cannot pick
    // where the file is saved.
    intptr_t c = request("120 bob 10 ..\\..\\f.txt\n");
    ASSERT_NE(nullptr, dcc_gets);
    DccGet *g = dcc_gets;
    EXPECT_EQ("f.txt", std::string(g->file));
    EXPECT_EQ(10, g->size);
    EXPECT_EQ(1, g->server_role);
    // The get takes over the client's own connection instead of opening a new one, so the server
    // must let go of the socket without closing it.
    EXPECT_EQ((uintptr_t)c, g->socket);
    EXPECT_FALSE(net().sockets[c].closed);
    // The first value of a post is its message. Exactly one pending notice may be queued, or the
    // same get would be handled twice.
    EXPECT_EQ(1u, std::count_if(net().posts.begin(), net().posts.end(),
                                [](const std::vector<intptr_t> &p) { return p[0] == DCC_GET_MSG_PENDING; }));
    int seen = 0;
    for (const std::string &e : fake().events)
        seen += e.rfind("DCCSERVER 0\t", 0) == 0 && e.find("f.txt") != std::string::npos;
    EXPECT_EQ(1, seen);
}

TEST_F(DccServer, ANewClientDropsTheOneThatHasNotSpokenAndSilenceEndsIt)
{
    intptr_t first = arrive();
    EXPECT_EQ(15, dcc_server_timeout);
    // An accept notice with nobody waiting leaves the waiting client and its countdown.
    dcc_server_timeout = 9;
    post(0x8034, (uintptr_t)listener(), NET_EV_ACCEPT);
    EXPECT_FALSE(net().sockets[first].closed);
    EXPECT_EQ(9, dcc_server_timeout);
    intptr_t second = arrive();
    EXPECT_TRUE(net().sockets[first].closed);
    EXPECT_FALSE(net().sockets[second].closed);
    // The dropped client's close notice, still queued, leaves the newer one alone.
    post(0x8035, (uintptr_t)first, NET_EV_CLOSE);
    EXPECT_FALSE(net().sockets[second].closed);
    net().sockets[second].incoming.push_back("100 bob\n");
    post(0x8035, (uintptr_t)second, NET_EV_READ);
    EXPECT_EQ(1, chats());
    // Fifteen seconds of silence close a client; the listener stays.
    intptr_t third = arrive();
    // Called directly instead of counting down 15 ticks. The argument 1 ends the waiting client
    // and keeps the listener, as the checks below show.
    dcc_server_close(1);
    EXPECT_TRUE(net().sockets[third].closed);
    EXPECT_EQ("", net().sockets[third].sent);
    EXPECT_NE(-1, listener());
    // A new port: the old listener is closed before the new one opens.
    intptr_t old = listener();
    dcc_server_settings.port = 6060;
    dcc_server_listen();
    EXPECT_TRUE(net().sockets[old].closed);
    EXPECT_EQ(6060, net().sockets[listener()].port);
}

TEST_F(DccServer, AFileOfTheSessionIsServedThroughTheServerButNothingAboveHome)
{
    DccChatSession *s = fserve_session();
    ASSERT_NE(nullptr, s);
    // The greeting in order: the server's 111 line with the user's nick, the banner with the
    // version, the help text and the prompt for the root of home.
    EXPECT_EQ(0, wire(s).find("111 alice\nQuib 9.9 File Server\n2609 help\n[\\]\n"));
    // While the session runs its main nick answers, whatever nick is in use.
    conn->nick_index = 1;
    buf_copy(conn->alt_nick, "alice2");
    intptr_t c = request("130 bob ..\\a.txt\n");
    EXPECT_EQ("131 alice " + std::to_string(99) + "\n", net().sockets[c].sent);
    ASSERT_NE(nullptr, dcc_sends);
    EXPECT_EQ("a.txt", std::string(dcc_sends->file));
    EXPECT_EQ(home + "\\", std::string(dcc_sends->folder));
    EXPECT_EQ(1, dcc_sends->quiet);
    for (const char *line : {"130 bob ..\\secret.txt\n", "130 bob ../secret.txt\n", "130 bob sub\\..\\..\\secret.txt\n",
                             "130 bob nosuch.txt\n", "130 bob con\n"}) {
        intptr_t r = request(line);
        EXPECT_EQ("150 unavailable\n", net().sockets[r].sent) << line;
    }
    dcc_records_free_all();
    // The same user and a file that does exist, but the session is gone, so there is nothing left
    // that allows the request.
    EXPECT_EQ("150 unavailable\n", net().sockets[request("130 bob a.txt\n")].sent);
}

TEST_F(DccServer, ListingsFoldersAndHelp)
{
    DccChatSession *s = fserve_session();
    ASSERT_NE(nullptr, s);
    // Name and size reach 23 characters after the two blanks between them.
    EXPECT_EQ("[\\*.*]\nSUB\n"
              "a.txt                99 B\n"
              "b.txt                 4 B\n"
              "big.bin           4.66 GB\n"
              "c.log                 4 B\n"
              "e.txt                 0 B\n"
              "2601 end\n",
              says(s, "dir"));
    // The exact size needs more than 32 bits; cut to 32 it would show as 705032704.
    std::string bytes = says(s, "dir -b");
    EXPECT_NE(std::string::npos, bytes.find("big.bin      5000000000 b\n")) << bytes;
    // Switches may start with '/' or '-', and the mask ignores case. With -3 there are three
    // columns of 15 characters: a.txt and ten blanks.
    EXPECT_EQ("[\\*.txt]\na.txt          b.txt          e.txt          \n2601 end\n", says(s, "dir /w -3 *.TXT"));
    std::string wide = says(s, "ls");
    // The column count stays from the listing before.
    EXPECT_EQ("[\\*.*]\nSUB            a.txt          b.txt          \n"
              "big.bin        c.log          e.txt          \n2601 end\n",
              wide);
    // Folders in the mask are dropped: a listing never looks above.
    EXPECT_EQ(says(s, "dir *.*"), says(s, "dir ..\\*.*"));
    // The text of dirinfo.srv is shown on entering its folder, before the prompt. The file itself
    // stays out of the listing, as checked below.
    EXPECT_EQ("the sub folder\n[\\sub]\n", says(s, "cd sub"));
    std::string below = says(s, "dir");
    EXPECT_EQ(0, below.find("[\\sub\\*.*]\n..\nDEEP\nd.txt")) << below;
    EXPECT_EQ(std::string::npos, below.find("dirinfo"));
    // The first goes from \sub to the root; at the root, going up stays where it is and is no
    // error.
    EXPECT_EQ("[\\]\n", says(s, "cd .."));
    EXPECT_EQ("[\\]\n", says(s, "cd .."));
    EXPECT_EQ("[\\]\n", says(s, "cd..\\.."));
    says(s, "cd sub");
    EXPECT_EQ("[\\sub\\deep]\n", says(s, "cd deep"));
    // From \sub\deep a ..\.. climbs a single level, so the answer is \sub and its text, not the
    // root.
    EXPECT_EQ("the sub folder\n[\\sub]\n", says(s, "cd ..\\.."));
    says(s, "cd ..");
    EXPECT_EQ("[\\]\n", says(s, "cd ."));
    EXPECT_EQ("[\\]\n", says(s, "cd"));
    // All of these run from the root and none changes the folder, so their order does not matter.
    // 2602 is for a name of the wrong shape, with a slash, colon or trailing dot; 2603 is for a
    // well-formed name that is no folder here. An empty file such as e.txt gets the same 2608 as a
    // missing one.
    const struct {
        const char *line, *answer;
    } replies[] = {
        {"cd a/b", "2602 format\n"},        {"cd sub\\deep", "2602 format\n"}, {"cd sub.", "2602 format\n"},
        {"cd c:", "2602 format\n"},         {"cd nosuch", "2603 folder\n"},    {"cd con", "2603 folder\n"},
        {"cd a.txt", "2603 folder\n"},      {"help", "2609 help\n"},          {"?", "2609 help\n"},
        {"foo", "2610 command\n"},          {"read", "2607 no name\n"},       {"read e.txt", "2608 access\n"},
        {"read nosuch", "2608 access\n"},   {"read ..\\secret.txt", "2608 access\n"},
        {"read sub\\..\\..\\secret.txt", "2608 access\n"}, {"read ../secret.txt", "2608 access\n"},
        {"read con", "2608 access\n"},
    };
    for (const auto &r : replies)
        EXPECT_EQ(r.answer, says(s, r.line)) << r.line;
    EXPECT_EQ("", says(s, "get b.txt"));  // a DCC-server peer asks with its own request
    EXPECT_EQ(nullptr, dcc_sends);
    EXPECT_EQ("<gone>", says(s, "bye"));
}

TEST_F(DccServer, ReadingPagesAFile)
{
    DccChatSession *s = fserve_session();
    ASSERT_NE(nullptr, s);
    // Two lines were asked for but a page has at least five. The percentage counts bytes sent: 5
    // lines of 8 bytes are 40 of 99, so 40%. After ten lines it is 72 + 9 = 81 of 99, or 81.8, cut
    // to 81%.
    EXPECT_EQ("line 1\nline 2\nline 3\nline 4\nline 5\n2612 40%\n", says(s, "read -2 a.txt"));
    EXPECT_EQ("line 6\nline 7\nline 8\nline 9\nline 10\n2612 81%\n", says(s, "c"));
    EXPECT_EQ("[\\]\n", says(s, "s"));
    // At most 50 lines a page: the file ends first, and the prompt follows it.
    std::string all = says(s, "read -99 A.TXT");
    EXPECT_EQ(0, all.find("line 1\nline 2\n"));
    EXPECT_EQ(all.size() - 12, all.find("line 12\n[\\]\n")) << all;
    // The file has ended, so the session is back to taking commands; x is unknown and not an
    // answer to a page prompt.
    EXPECT_EQ("2610 command\n", says(s, "x"));
}

TEST_F(DccServer, GetsOfAnOfferedSessionAndNamesThatTryToLeaveHome)
{
    DccChatSession *s = offered_session(2);
    EXPECT_EQ(0, wire(s).find("Quib 9.9 File Server\n2609 help\n[\\]\n"));
    // sub\d.txt does exist, but a get takes names from the current folder only. "b.txt." is listed
    // because Windows drops a trailing dot, a.txt:x because a colon names a stream there, and con
    // and aux.txt because they are devices.
    const char *hostile[] = {"get ..\\secret.txt", "get ../secret.txt", "get sub\\..\\..\\secret.txt",
                             "get c:\\windows\\win.ini", "get a.txt:x", "get sub\\d.txt", "get ..",
                             "get nosuch", "get b.txt.", "get con", "get aux.txt"};
    for (const char *line : hostile)
        EXPECT_EQ("2604 file\n", says(s, line)) << line;
    EXPECT_EQ(nullptr, dcc_sends);
    EXPECT_EQ("2607 no name\n", says(s, "get"));
    fake().sent.clear();
    // The empty answer is success: the session says nothing and the offer goes out over IRC once
    // pending sends are started.
    EXPECT_EQ("", says(s, "get b.txt"));
    ASSERT_NE(nullptr, dcc_sends);
    EXPECT_EQ(1, dcc_sends->quiet);
    dcc_send_start_pending();
    EXPECT_NE(std::string::npos, fake().sent.find("PRIVMSG bob :\001DCC SEND b.txt ")) << fake().sent;
    EXPECT_EQ("", says(s, "get a.txt"));
    // b.txt and a.txt already use up this session's two gets, so the third meets its own limit.
    EXPECT_EQ("2605 yours\n", says(s, "get c.log"));
    option_set(OPT_FSERVE_LIMIT, 2);
    DccChatSession *other = s;
    // With its own limit raised to 5, the two open sends now meet the limit of 2 for all sessions,
    // which has a different answer.
    other->max_gets = 5;
    EXPECT_EQ("2606 all\n", says(s, "get c.log"));
    // None of the refused names reached a send.
    for (DccSend *x = dcc_sends; x; x = x->next)
        EXPECT_EQ(std::string::npos, std::string(x->file).find("secret"));
}

TEST_F(DccServer, HostileLinesGetTheirAnswersAndNothingBreaks)
{
    DccChatSession *s = offered_session();
    std::string many = "dir";
    // Gives the values 1 to 9 over and over, 45 switches in all, far more than a listing has use
    // for; it must still list with the default mask.
    for (int i = 0; i < 45; i++)
        many += " -" + std::to_string(i % 9 + 1);
    EXPECT_EQ(0, says(s, many).find("[\\*.*]\n"));
    std::string huge(5000, 'x');
    // The chat cuts a line of 5,000 characters into two.
    EXPECT_EQ("2610 command\n2610 command\n", says(s, huge));
    EXPECT_EQ("2604 file\n", says(s, "get " + std::string(300, 'a') + ".txt"));
    EXPECT_EQ("2603 folder\n", says(s, "cd " + std::string(300, 'a')));
    EXPECT_EQ("2608 access\n", says(s, "read -x " + std::string(200, 'b')));
    EXPECT_EQ("2604 file\n", says(s, "get nul.txt"));
    EXPECT_EQ("2603 folder\n", says(s, "cd lpt1"));
    // The explicit length passes the three raw bytes as they are.
    EXPECT_EQ("2610 command\n", says(s, std::string("\x01\x02\xff", 3)));
    // A line of blanks is no command, so it gets neither an answer nor a prompt.
    EXPECT_EQ("", says(s, "         "));
}

TEST_F(DccServer, OutputThatLeavesInPartGoesOnWithoutRepeatingAByte)
{
    // A tree of 300 files and a long text file, read by a peer that takes 13 bytes a notice.
    std::string big;
    for (int i = 0; i < 3000; i++)
        big += "row " + std::to_string(i) + " of the long file\n";
    write("home/long.txt", big);
    // Numbers from 1000 to 1299 all have four digits, so order by name and order by number agree.
    for (int i = 0; i < 300; i++)
        write("home/f" + std::to_string(1000 + i) + ".txt", "x");
    // The same commands are first run without a limit to record the expected bytes; the session is
    // then dropped so that the slow one starts from the same state.
    DccChatSession *whole = offered_session(2);
    std::string listing = says(whole, "dir");
    std::string page = says(whole, "read -50 long.txt");
    dcc_records_free_all();

    DccChatSession *s = offered_session(2);
    auto slowly = [&](const std::string &line) {
        size_t before = wire(s).size();
        // With nothing allowed out, the command can only queue its output. What says() returns is
        // of no use here, hence the offset taken before it.
        send_budget() = 0;
        says(s, line);
        // One write notice per turn, each letting 13 more bytes out, until the session is idle or
        // waits at a page end. A first row has 23 bytes, so cuts fall in the middle of lines. The
        // bound on i ends the test if output stops moving.
        for (int i = 0; i < 100000 && dcc_chat_is_valid(s) && (s->fserve_step != FSERVE_IDLE &&
                                                                s->fserve_step != FSERVE_WAIT_MORE);
             i++) {
            send_budget() = 13;
            post(DCC_CHAT_MSG_DATA, s->socket, NET_EV_WRITE);
        }
        send_budget() = -1;
        return wire(s).substr(before);
    };
    EXPECT_EQ(listing, slowly("dir"));
    EXPECT_EQ(page, slowly("read -50 long.txt"));
    std::string rest;
    // 3,000 rows at 50 a page make 60 pages, one of which is already read, so 100 turns are enough
    // and a session that never finishes still stops.
    for (int i = 0; i < 100 && s->fserve_step == FSERVE_WAIT_MORE; i++)
        rest += slowly("c");
    // Every line of the file went out once and in order.
    std::string lines = page + rest;
    std::string only;
    size_t at = 0;
    while (at < lines.size()) {
        size_t end = lines.find('\n', at);
        std::string l = lines.substr(at, end - at + 1);
        // Drops the percentages and prompts between pages, leaving just the rows to compare with
        // the file.
        if (l.rfind("row ", 0) == 0)
            only += l;
        at = end + 1;
    }
    EXPECT_EQ(big, only);
}

TEST_F(DccServer, IdlePeersAreWarnedThenEnded)
{
    option_set(OPT_DCC_TIMEOUT_CHAT, 120);
    DccChatSession *s = offered_session();
    size_t before = wire(s).size();
    // The warning comes 30 ticks before the end: with a limit of 120, ticks 1 to 89 are silent,
    // the 90th warns, the 119th still finds the session open and the 120th ends it.
    for (int i = 0; i < 89; i++)
        dcc_chat_tick();
    EXPECT_EQ(before, wire(s).size());
    dcc_chat_tick();
    EXPECT_EQ("4106 soon\n", wire(s).substr(before));
    for (int i = 0; i < 29; i++)
        dcc_chat_tick();
    EXPECT_TRUE(dcc_chat_is_valid(s));
    dcc_chat_tick();
    // Ended may mean freed or merely no longer in state 3. Validity is tested first because the
    // state of a freed session must not be read.
    EXPECT_FALSE(dcc_chat_is_valid(s) && s->state == 3);

    option_set(OPT_DCC_TIMEOUT_CHAT, 20);
    s = offered_session();
    before = wire(s).size();
    // This limit is shorter than the 30 ticks of notice, and the session must still end on time.
    for (int i = 0; i < 20; i++)
        dcc_chat_tick();
    EXPECT_FALSE(dcc_chat_is_valid(s) && s->state == 3);
}

// Being inside is more than a shared prefix: C:\shared starts with C:\share but is another folder,
// so the match must stop at a separator. Dots are worked out first, so sub\..\a.txt is inside
// while sub\..\..\x is not. Case does not matter, and '/' counts as a separator.
TEST(FservePath, InsideHomeOnly)
{
    const struct {
        const char *home, *path;
        int inside;
    } cases[] = {
        {"C:\\share", "C:\\share", 1},          {"C:\\share\\", "C:\\share\\a.txt", 1},
        {"C:\\share", "c:\\SHARE\\sub\\x", 1},   {"C:\\share", "C:\\share\\..\\secret.txt", 0},
        {"C:\\share", "C:\\shared\\a.txt", 0},  {"C:\\share", "C:\\share\\sub\\..\\..\\x", 0},
        {"C:\\share", "C:\\share\\a.txt:x", 0}, {"C:\\share", "C:\\share/../x", 0},
        {"C:\\share", "D:\\share\\a", 0},       {"C:\\share", "C:\\share\\sub\\..\\a.txt", 1},
    };
    for (const auto &k : cases)
        EXPECT_EQ(k.inside, fserve_path_inside(k.home, k.path)) << k.home << " " << k.path;
}

}  // namespace
