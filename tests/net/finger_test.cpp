// The finger client and server over fake sockets: what each target asks, how an answer is
// shown (tabs, empty and overlong lines), cancelling, lookups and their failures, nicks
// resolved through the address list or USERHOST; the server's sections, its evaluated and
// empty lines, its refusals, and one client at a time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ini_temp.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "irc/services.h"
#include "net/services.h"
#include "net_fixture.h"
#include "app/frame.h"

namespace {

// Drives the finger client and the finger server by calling their notice handlers by hand on fake
// sockets. For the client, a test starts a target, lets the connect notice send the request,
// queues incoming data and calls the read handler, then compares the lines printed in the finger
// window. For the server, it queues a pending client, calls the accept and read handlers, and
// repeats timers and write notices until the client is closed. Message texts are replaced by their
// numbers, with unlisted ids left to fixture_strings. Client, server and settings paths are global
// state, so the fixture stops and restores them after each test.
int finger_test_strings(int, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 755: text = "755 cancelled"; break;
    case 2501: text = "2501 %s"; break;
    case 2503: text = "2503 unresolved"; break;
    case 2504: text = "2504 no socket"; break;
    case 2505: text = "2505 no connection"; break;
    case 2506: text = "2506 %s %s"; break;
    case 2507: text = "2507 %s"; break;
    case 2508: text = "2508 not sent"; break;
    case 2509: text = "2509 read error"; break;
    case 2510: text = "2510 end"; break;
    case 2326: text = "2326 %s"; break;
    case 2327: text = "2327 %s"; break;
    case 2328: text = "2328 %s"; break;
    // The leading blank separates this text from the request notice it is appended to.
    case 2329: text = " 2329"; break;
    case 2330: text = "2330 no file"; break;
    case 2331: text = "2331 no such user"; break;
    default: return fixture_strings(0, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// Points the settings at a temporary folder and offers helpers to start a finger and read back its
// output. A test starts with no finger file set and no finger running.
struct Finger : NetTest {
    IniTemp temp{"finger"};
    char saved_main[BUF_PATH];
    char saved_file[BUF_PATH];
    uint32_t loopback = 0;

    void SetUp() override
    {
        NetTest::SetUp();
        res_set_string_loader(finger_test_strings);
        buf_copy(saved_main, settings_main_file);
        buf_copy(saved_file, settings_finger_file);
        // The main settings file is redirected, so what the finger code stores there lands in the
        // temporary folder.
        buf_copy(settings_main_file, temp.path("quib.ini").c_str());
        settings_finger_file[0] = 0;
        net_parse_ip("127.0.0.1", &loopback);
    }
    void TearDown() override
    {
        // Client and server are stopped first, while the fake sockets and the temporary paths are
        // still in place; the paths and the base fixture follow.
        finger_close("");
        finger_server_stop(0);
        buf_copy(settings_main_file, saved_main);
        buf_copy(settings_finger_file, saved_file);
        NetTest::TearDown();
    }
    // Returns what finger_user returns: 1 also when the call only cancelled a running finger or
    // sent USERHOST, 0 when a nick cannot be resolved. A 1 is therefore no proof that a socket was
    // opened.
    int finger(const char *target)
    {
        FingerRequest request{};
        request.window = conn->status_window;
        buf_copy(request.target, target);
        return finger_user(&request);
    }
    // The client's socket: the one that connected to port 79, or -1.
    intptr_t client_socket()
    {
        intptr_t found = -1;
        // Closed sockets match too, and the last match wins. Tests that expect no socket, or a
        // fresh one, clear net().sockets first.
        for (auto &kv : net().sockets)
            if (kv.second.peer_port == 79 && !kv.second.listening)
                found = kv.first;
        return found;
    }
    std::vector<std::string> window_prints()
    {
        std::vector<std::string> out;
        Window *w = win_find_by_kind(WIN_KIND_FINGER, nullptr);
        if (!w)
            return out;
        // A print is recorded as window handle, bar, text. Matching the prefix at position 0 picks
        // this window's lines, and cutting it off leaves the bare text.
        std::string prefix = std::to_string((uintptr_t)w->hwnd) + "|";
        for (const std::string &p : fake().prints)
            if (p.rfind(prefix, 0) == 0)
                out.push_back(p.substr(prefix.size()));
        return out;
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
    // Fingers the target and lets the connect complete: the request sent.
    std::string asked(const char *target)
    {
        finger(target);
        intptr_t s = client_socket();
        if (s == -1)
            return "<no socket>";
        // The request is sent on the connect notice, not when the socket is created, so sent is
        // read after this call.
        finger_on_connect(NET_EV_CONNECT);
        return net().sockets[s].sent;
    }
};

TEST_F(Finger, EachTargetAsksItsRequestOnPort79)
{
    const struct {
        const char *target, *request;
    } cases[] = {
        {"bob@127.0.0.1", "bob\n"},
        {"127.0.0.1", "@127.0.0.1\n"},
        {"@127.0.0.1", "@127.0.0.1\n"},
        {"  bob@127.0.0.1 more words", "bob\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        // Without this, client_socket could pick up the closed socket of an earlier case.
        net().sockets.clear();
        EXPECT_EQ(c.request, asked(c.target));
        intptr_t s = client_socket();
        EXPECT_EQ(loopback, net().sockets[s].peer_ip);
        // The finger must be ended before the next case, because starting one while another runs
        // cancels the old one and opens nothing.
        finger_close("");
        EXPECT_TRUE(net().sockets[s].closed);
    }
    // The recent targets, newest first, each once.
    TextLine *recent = finger_history_load();
    std::vector<std::string> got;
    for (TextLine *t = recent; t; t = t->next)
        got.push_back(t->text);
    list_free(&recent);
    EXPECT_EQ((std::vector<std::string>{"bob@127.0.0.1", "127.0.0.1"}), got);
}

TEST_F(Finger, TheSocketFollowsTheOtherSocketsSwitchNotTheDccOne)
{
    // With just the DCC switch on, the finger socket is not bound to a port. With just the other
    // one on, it is bound once, to the first port of the range.
    net_ports_dcc = 1;
    net_ports_other = 0;
    asked("127.0.0.1");
    EXPECT_TRUE(net().binds.empty());
    finger_close("");
    net_ports_dcc = 0;
    net_ports_other = 1;
    asked("127.0.0.1");
    ASSERT_EQ(1u, net().binds.size());
    EXPECT_EQ(net_range_first(), net().binds[0].second);
}

TEST_F(Finger, TheAnswerIsShownLineByLine)
{
    std::string request = asked("bob@127.0.0.1");
    ASSERT_EQ("bob\n", request);
    FakeSocket &s = net().sockets[client_socket()];
    s.incoming = {"a\tb\r\n", "\n", "tab\tat\t8\n", std::string(5000, 'x') + "\n", "last without end"};
    // The close is seen once the queued data has been read, which is what brings out the last line
    // without a line end and then the end message.
    s.peer_closed = 1;
    finger_on_read();
    // Tabs fill up to the next multiple of 8 columns: "a" gets 7 blanks, "tab" gets 5 and "at"
    // gets 6. An empty line is shown as one blank. A line is broken at 4150 characters, so 5000
    // become 4150 and 850.
    std::vector<std::string> want = {"2501 127.0.0.1",   "2506 bob 127.0.0.1",  "a       b",
                                     " ",                "tab     at      8",    std::string(4150, 'x'),
                                     std::string(850, 'x'), "last without end", "2510 end"};
    EXPECT_EQ(want, window_prints());
    EXPECT_FALSE(finger_is_running());
    EXPECT_TRUE(s.closed);
}

TEST_F(Finger, ALongAnswerYieldsEveryTwentyReads)
{
    asked("127.0.0.1");
    FakeSocket &s = net().sockets[client_socket()];
    // Thirty pieces are more than one run of reads takes: nineteen go and 30 - 19 = 11 are left.
    for (int i = 0; i < 30; i++)
        s.incoming.push_back("line\n");
    finger_on_read();
    // Nineteen reads, then the read goes on after a 10 ms timer.
    EXPECT_EQ(11u, s.incoming.size());
    ASSERT_EQ(1u, fake().timers.size());
    EXPECT_TRUE(finger_is_running());
    // A notice while the timer waits reads nothing.
    finger_on_read();
    EXPECT_EQ(11u, s.incoming.size());
    // Firing the timer ends the pause. The 11 pieces left fit into one run, so no second pause is
    // needed.
    sock_fire_deferred(fake().timers[0]);
    finger_on_read();
    EXPECT_TRUE(s.incoming.empty());
}

TEST_F(Finger, ASecondFingerCancelsTheFirst)
{
    asked("bob@127.0.0.1");
    intptr_t first = client_socket();
    // The call returns 1 for having cancelled bob's finger; carol's is not started and would have
    // to be asked for again.
    EXPECT_EQ(1, finger("carol@127.0.0.1"));
    EXPECT_FALSE(finger_is_running());
    EXPECT_TRUE(net().sockets[first].closed);
    // client_socket also finds closed sockets, so getting the first one back shows that no newer
    // socket went to port 79.
    EXPECT_EQ("755 cancelled", window_prints().back());
    // Nothing else was started.
    EXPECT_EQ(first, client_socket());
}

TEST_F(Finger, HostNamesAreLookedUpAndOnlyTheirOwnAnswerCounts)
{
    net().hosts["finger.example"] = {"finger.example", {"127.0.0.1"}};
    finger("bob@finger.example");
    ASSERT_EQ(1u, net().lookups.size());
    HANDLE task = (HANDLE)net().lookups.begin()->first;
    EXPECT_EQ("finger.example", net().lookups.begin()->second.host);
    // Another lookup's answer is not ours.
    finger_connect((HANDLE)(uintptr_t)0x9999, 0, -1);
    EXPECT_EQ(-1, client_socket());
    LRESULT result;
    // The three stages go through the frame as they would in the program: 0x8022 with the lookup
    // task, 0x8023 with the socket and its connect notice, 0x8024 with the socket and its read
    // notice.
    frame_on_private(0x8022, (WPARAM)task, 0, &result);
    intptr_t s = client_socket();
    ASSERT_NE(-1, s);
    frame_on_private(0x8023, (WPARAM)s, NET_EV_CONNECT, &result);
    EXPECT_EQ("bob\n", net().sockets[s].sent);
    net().sockets[s].incoming.push_back("hello\n");
    net().sockets[s].peer_closed = 1;
    frame_on_private(0x8024, (WPARAM)s, NET_EV_READ, &result);
    // Entries 0 and 1 are the two opening messages, so the answer starts at index 2.
    EXPECT_EQ("hello", window_prints()[2]);
}

TEST_F(Finger, FailuresEndTheFingerWithTheirMessage)
{
    // before sets the fake network up to fail and runs ahead of the finger; after delivers the
    // notice that arrives later. Cases that fail at once leave after empty.
    struct Case {
        const char *name, *target;
        std::function<void()> before, after;
        const char *message;
    };
    auto nothing = [] {};
    // Errors in notices sit in the high word, hence the shifts by 16. The send limit is set under
    // the number the next socket will get, since that socket does not exist yet; a limit of 2 cuts
    // the four bytes of "bob\n" short.
    const Case cases[] = {
        {"lookup refused", "bob@host.example", [] { net().lookup_refuses = 1; }, nothing, "2503 unresolved"},
        {"lookup error", "bob@host.example", nothing,
         [] { finger_connect((HANDLE)net().lookups.rbegin()->first, (LPARAM)(11001 << 16), -1); }, "2503 unresolved"},
        {"no socket", "127.0.0.1", [] { net().create_fails = 1; }, nothing, "2504 no socket"},
        {"connect refused at once", "127.0.0.1", [] { net().connect_error = 10061; }, nothing, "2505 no connection"},
        {"connect refused later", "127.0.0.1", nothing, [] { finger_on_connect(NET_EV_CONNECT | (10061 << 16)); },
         "2505 no connection"},
        {"request cut short", "bob@127.0.0.1", [] { net().send_limit[std::to_string(net().next_socket)] = 2; },
         [] { finger_on_connect(NET_EV_CONNECT); }, "2508 not sent"},
        {"read error", "127.0.0.1", nothing,
         [this] {
             finger_on_connect(NET_EV_CONNECT);
             // Sockets of earlier cases are still listed but closed; client_socket returns the
             // last match, which is the one in use here.
             net().sockets[client_socket()].recv_error = 10054;
             finger_on_read();
         },
         "2509 read error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake().prints.clear();
        // The failure switches stay set until reset, so one case would otherwise spoil the next.
        net().lookup_refuses = net().create_fails = net().connect_error = 0;
        net().send_limit.clear();
        c.before();
        finger(c.target);
        c.after();
        std::vector<std::string> prints = window_prints();
        ASSERT_GE(prints.size(), 2u);
        // The reason comes just before the closing line, whichever step failed.
        EXPECT_EQ(c.message, prints[prints.size() - 2]);
        EXPECT_EQ("2510 end", prints.back());
        EXPECT_FALSE(finger_is_running());
        for (auto &kv : net().sockets)
            EXPECT_TRUE(kv.second.closed) << kv.first;
    }
}

TEST_F(Finger, NicksAreFingeredThroughTheAddressListOrUserhost)
{
    connect_now();
    // The welcome line completes the login, so the connection can be used for USERHOST further
    // down.
    fake().incoming.push_back(":irc.test 001 alice :Welcome\r\n");
    read_now();
    conn->ial_enabled = 1;
    // Known: the user (without its leading mark) at the host.
    ial_update_from_prefix("carol", "~cu@127.0.0.1", nullptr, 0, conn);
    // The address is known from the list, so the socket opens without a question to the server,
    // and the leading ~ is dropped from the user name.
    EXPECT_EQ("cu\n", asked("carol"));
    finger_close("");
    // Unknown: USERHOST first, then the host alone.
    fake().sent.clear();
    // carol's closed socket would still be found by client_socket and hide that bob has none yet.
    net().sockets.clear();
    EXPECT_EQ(1, finger("bob"));
    EXPECT_EQ("USERHOST bob\n", fake().sent);
    EXPECT_EQ(-1, client_socket());
    fake().incoming.push_back(":irc.test 302 alice :bob=+~b@127.0.0.1\r\n");
    read_now();
    intptr_t s = client_socket();
    ASSERT_NE(-1, s);
    finger_on_connect(NET_EV_CONNECT);
    // The reply names the user ~b, but for a nick resolved this way only the host is asked.
    EXPECT_EQ("@127.0.0.1\n", net().sockets[s].sent);
}

TEST_F(Finger, ANickNeedsTheServerWhenItsAddressIsUnknown)
{
    // No connection was made in this test, so USERHOST cannot be sent and the call gives up with 0
    // instead of waiting for a reply.
    EXPECT_EQ(0, finger("bob"));
    EXPECT_EQ(-1, client_socket());
    EXPECT_FALSE(finger_is_running());
}

// ---- server ----

struct FingerServer : Finger {
    void SetUp() override
    {
        Finger::SetUp();
        // This switch controls the notice in the status window, not whether the server runs; it is
        // on here so that tests can check the notices.
        option_set(OPT_FINGER_SERVER_SWITCH, 1);
    }
    intptr_t listener()
    {
        for (auto &kv : net().sockets)
            if (kv.second.listening && !kv.second.closed && kv.second.port == 79)
                return kv.first;
        return -1;
    }
    // May be called while the server runs: the tests swap the file between two requests and expect
    // the new content in the next answer.
    void file(const std::string &text)
    {
        temp.write("finger.txt", text);
        buf_copy(settings_finger_file, temp.path("finger.txt").c_str());
    }
    // A client connects and asks: what it was sent by the time the server is done.
    std::string ask(const std::string &request, intptr_t *client_out = nullptr)
    {
        // The next socket number is noted before the accept. If it has not moved, nobody was
        // accepted; if it has, the noted number is the new client's socket.
        intptr_t before = net().next_socket;
        net().pending_accepts.push_back({loopback, 40079});
        finger_server_on_accept();
        if (net().next_socket == before)
            return "<not accepted>";
        intptr_t client = before;
        if (client_out)
            *client_out = client;
        net().sockets[client].incoming.push_back(request);
        finger_server_on_read(NET_EV_READ);
        // A long or partly sent answer goes on through timers and write notices, so both are
        // played until the server closes the client. The limit of 50 rounds keeps a server that
        // never closes from hanging the test.
        for (int i = 0; i < 50 && !net().sockets[client].closed; i++) {
            for (UINT_PTR id : fake().timers)
                sock_fire_deferred(id);
            fake().timers.clear();
            finger_server_on_write(NET_EV_WRITE);
        }
        return net().sockets[client].sent;
    }
};

TEST_F(FingerServer, AnswersTheAskedSectionOrTheDefaultOne)
{
    // Blank lines inside a section are kept and those at its end dropped, and CR LF becomes LF.
    // [ALICEX] begins with an asked name, but its x must not turn up in alice's answer.
    file("[default]\r\nnobody special\r\n\r\n[alice]\r\nAlice here\r\n\r\nplan: none\r\n\r\n\r\n[ALICEX]\r\nx\r\n");
    finger_server_start();
    ASSERT_NE(-1, listener());
    const struct {
        const char *request, *answer;
    } cases[] = {
        {"\r\n", "nobody special\n"},
        {"alice\r\n", "Alice here\n\nplan: none\n"},
        {"ALICE\r\n", "Alice here\n\nplan: none\n"},
        {"zed\r\n", "nobody special\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request);
        intptr_t client = -1;
        EXPECT_EQ(c.answer, ask(c.request, &client));
        EXPECT_TRUE(net().sockets[client].closed);
        EXPECT_NE(-1, listener());
    }
    // The notice shows the name as it was asked, in its own case: zed is listed as [zed] although
    // it got the default section. An empty request is listed as [default].
    std::vector<std::string> want = {"2327 [default]\x0f 2328 127.0.0.1", "2327 [alice]\x0f 2328 127.0.0.1",
                                     "2327 [ALICE]\x0f 2328 127.0.0.1", "2327 [zed]\x0f 2328 127.0.0.1"};
    EXPECT_EQ(want, status_prints());
}

TEST_F(FingerServer, DollarLinesAreEvaluatedLedByABlank)
{
    file("[default]\n$me\nplain $me\n");
    finger_server_start();
    std::vector<std::string> evaluated;
    // A copy of the fixture's seam with just eval_text replaced, so the other calls behave as
    // before.
    IrcSeam seam = *fake_seam();
    // The replacement must convert to a plain function pointer, so the lambda may capture nothing.
    // It reaches the vector through this static pointer instead.
    static std::vector<std::string> *seen;
    seen = &evaluated;
    seam.eval_text = [](HWND, char *text, const char *, ServerConnection *) -> char * {
        seen->push_back(text);
        if (std::string(text) == "$fail")
            return nullptr;
        std::string t = text;
        size_t at = t.find("$me");
        if (at != std::string::npos)
            t.replace(at, 3, "alice");
        buf_copy(text, BUF_LINE, t.c_str());
        return text;
    };
    irc_set_seam(&seam);
    // The evaluated line arrives with a blank in front. "plain $me" does not begin with a dollar
    // sign, so it is sent as written and never reaches the evaluator.
    EXPECT_EQ(" alice\nplain $me\n", ask("\r\n"));
    EXPECT_EQ((std::vector<std::string>{"$me"}), evaluated);
    // A line whose evaluation fails is left out.
    file("[default]\n$fail\nafter\n");
    EXPECT_EQ("after\n", ask("\r\n"));
    // seam is local to this test, so the fixture's own is put back before it goes out of scope.
    irc_set_seam(fake_seam());
}

TEST_F(FingerServer, RefusalsAndNoFile)
{
    finger_server_start();
    // No file: the client is told, the status window says why.
    EXPECT_EQ("2330 no file\n", ask("alice\r\n"));
    // The trailing 2329 marks the request as one that could not be served for lack of a file.
    EXPECT_EQ((std::vector<std::string>{"2327 [alice]\x0f 2328 127.0.0.1 2329"}), status_prints());
    // A name without a section and no default section.
    file("[bob]\nbob\n");
    EXPECT_EQ("2331 no such user\n", ask("alice\r\n"));
    // A request of one byte or less, and a client that goes: closed without a word.
    intptr_t client = -1;
    EXPECT_EQ("", ask("x", &client));
    EXPECT_TRUE(net().sockets[client].closed);
    fake().prints.clear();
    net().pending_accepts.push_back({loopback, 40080});
    client = net().next_socket;
    finger_server_on_accept();
    finger_server_on_read(NET_EV_CLOSE);
    EXPECT_TRUE(net().sockets[client].closed);
    // A client that leaves without asking gets notice 2326 with its address; the requests answered
    // in the section test produced none.
    EXPECT_EQ((std::vector<std::string>{"2326 127.0.0.1"}), status_prints());
    EXPECT_NE(-1, listener());
}

TEST_F(FingerServer, TheShowSwitchHidesTheRequestNotice)
{
    file("[default]\nhi\n");
    // The server still starts and answers with the switch off; only the notice is missing.
    option_set(OPT_FINGER_SERVER_SWITCH, 0);
    finger_server_start();
    EXPECT_EQ("hi\n", ask("\r\n"));
    EXPECT_TRUE(status_prints().empty());
}

TEST_F(FingerServer, SendsThatWouldBlockOrTakePartGoOnAtTheNextNotice)
{
    std::string text = "[default]\n";
    for (int i = 0; i < 30; i++)
        text += "line " + std::to_string(i) + "\n";
    file(text);
    finger_server_start();
    intptr_t client = net().next_socket;
    // The limit is keyed by the socket number the client is about to get, so it already applies to
    // the first send.
    net().send_limit[std::to_string(client)] = 3;
    std::string sent = ask("\r\n", &client);
    std::string want;
    for (int i = 0; i < 30; i++)
        want += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(want, sent);
    // Would block: nothing lost, the rest follows the next write notice.
    file("[default]\none\ntwo\n");
    client = net().next_socket;
    // A limit of -1 makes the send report that it would block. The server must keep both text and
    // client, which the empty sent and the open socket confirm before the limit is lifted.
    net().send_limit[std::to_string(client)] = -1;
    net().pending_accepts.push_back({loopback, 40081});
    finger_server_on_accept();
    net().sockets[client].incoming.push_back("\r\n");
    finger_server_on_read(NET_EV_READ);
    EXPECT_EQ("", net().sockets[client].sent);
    EXPECT_FALSE(net().sockets[client].closed);
    net().send_limit.erase(std::to_string(client));
    finger_server_on_write(NET_EV_WRITE);
    EXPECT_EQ("one\ntwo\n", net().sockets[client].sent);
    EXPECT_TRUE(net().sockets[client].closed);
}

TEST_F(FingerServer, ASecondClientWaitsForTheFirst)
{
    file("[default]\nhi\n");
    finger_server_start();
    intptr_t first = net().next_socket;
    net().pending_accepts.push_back({loopback, 40082});
    finger_server_on_accept();
    net().pending_accepts.push_back({loopback, 40083});
    finger_server_on_accept();
    // The second accept notice must leave its client pending, because the server holds one client
    // at a time and the first has not been answered yet.
    EXPECT_EQ(1u, net().pending_accepts.size());
    net().sockets[first].incoming.push_back("\r\n");
    finger_server_on_read(NET_EV_READ);
    EXPECT_TRUE(net().sockets[first].closed);
    // The listener is selected again: the waiting one is taken.
    intptr_t second = net().next_socket;
    finger_server_on_accept();
    EXPECT_TRUE(net().pending_accepts.empty());
    // The port tells the two clients apart: 40083 is the one that had to wait.
    ASSERT_EQ(40083, net().sockets[second].peer_port);
    net().sockets[second].incoming.push_back("\r\n");
    finger_server_on_read(NET_EV_READ);
    EXPECT_EQ("hi\n", net().sockets[second].sent);
}

TEST_F(FingerServer, AFailedBindStopsTheServer)
{
    net().busy_ports.insert(79);
    finger_server_start();
    EXPECT_EQ(-1, listener());
    // The socket created for listening must be closed after the failed bind, not just left unused.
    EXPECT_EQ(0, open_sockets());
}

}  // namespace
