// DCC chats over fake sockets: our offer and the peer's connection, lines both ways (with
// hostile ones), partial sends, passive and crossing offers, the accept dialog's answers,
// DCC-server requests and the end of a session.
#include <gtest/gtest.h>

#include <string>

#include "core/ini.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "dialogs/services.h"
#include "irc/helpers.h"
#include "net/dccchat.h"
#include "net/netsettings.h"
#include "net/proxy.h"
#include "net/services.h"
#include "net_fixture.h"
#include "script/records.h"
#include "media/speechtext.h"
#include "script/services.h"
#include "app/frame.h"

namespace {

// Each text starts with its own string id, so a check on what was shown also tells which message
// was chosen. Ids without a case fall through to the fixture's own loader.
int dccchat_test_strings(int, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 1303: text = "1303 waiting"; break;
    case 1304: text = "1304 no socket"; break;
    case 1307: text = "1307 connected"; break;
    case 1309: text = "1309 bad format"; break;
    case 1311: text = "1311 chat session"; break;
    case 1312: text = "1312 %s (%s)"; break;
    case 1313: text = "1313 client %s %s"; break;
    case 1314: text = "1314 accepting"; break;
    case 1315: text = "1315 through the firewall"; break;
    case 1316: text = "1316 needs a number"; break;
    case 1319: text = "1319 read error"; break;
    case 1320: text = "1320 send error"; break;
    case 1322: text = "1322 closed %s"; break;
    case 1323: text = "1323 unavailable"; break;
    case 1324: text = " 1324 unavailable"; break;
    case 1325: text = "1325 refused"; break;
    case 1326: text = " 1326 refused"; break;
    case 1327: text = "1327 cannot connect"; break;
    case 1328: text = " 1328 cannot connect"; break;
    case 1329: text = "1329 session closed"; break;
    case 1330: text = "1330 chat with %s"; break;
    case 1334: text = "1334 %s"; break;
    case 1335: text = "1335 from %s"; break;
    case 1336: text = "1336 %s known at %s"; break;
    case 842: text = "842 no chat %s"; break;
    case 843: text = "843 not connected %s"; break;
    case 737: text = "737 no chat %s"; break;
    case 738: text = "738 not connected %s"; break;
    default: return fixture_strings(0, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// The dialog's answers, in turn; the sessions it was shown for.
std::vector<int> &dialog_answers()
{
    static std::vector<int> a;
    return a;
}
std::vector<std::string> &dialog_asked()
{
    static std::vector<std::string> a;
    return a;
}

// Takes the place of the modal accept dialog. It notes nick and address, then takes the next
// prepared answer: 1 accepts, 2 rejects and ignores, 0 drops the offer. With no answer prepared it
// returns 0, so an offer that a test did not expect to be asked about is dropped and still shows
// in dialog_asked.
int dccchat_test_dialog(HWND, DccChatSession *chat, int *minimised)
{
    dialog_asked().push_back(std::string(chat->nick) + " " + chat->address_text);
    *minimised = 0;
    if (dialog_answers().empty())
        return 0;
    int a = dialog_answers().front();
    dialog_answers().erase(dialog_answers().begin());
    return a;
}

struct DccChat : NetTest {
    uint32_t lo = 0;

    void SetUp() override
    {
        NetTest::SetUp();
        res_set_string_loader(dccchat_test_strings);
        connected();
        conn->registration = 2;
        buf_copy(conn->nick, "alice");
        // 0x7f000001 is 2130706433 in decimal, the number that most offers here carry for
        // 127.0.0.1.
        conn->local_ip = 0x7f000001;
        buf_copy(conn->local_ip_text, "127.0.0.1");
        net_parse_ip("127.0.0.1", &lo);
        dcc_records_free_all();
        dialog_answers().clear();
        dialog_asked().clear();
        dcc_chat_accept_dialog_fn = dccchat_test_dialog;
        proxy_settings.dccs = 0;
        // Echoes and command errors go where the peer's lines go.
        script_print = script_add_line = [](HWND w, const char *t, uint32_t) {
            // Stored as window|text, for example 1234|1307 connected, which lets shown() pick out
            // one window's lines.
            fake().prints.push_back(std::to_string((uintptr_t)w) + "|" + t);
            print_opts_reset();
        };
    }
    void TearDown() override
    {
        script_print = [](HWND w, const char *t, uint32_t c) { win_print_line(w, t, c); };
        script_add_line = [](HWND w, const char *t, uint32_t c) { win_add_line(w, t, c); };
        dcc_records_free_all();
        dcc_chat_accept_dialog_fn = dcc_chat_accept_dialog;
        NetTest::TearDown();
    }
    // Delivers a socket notice the way the frame window gets it: the socket in wParam, and in
    // lParam the event in the low word with an error code in the high word. The handler runs
    // before this returns, so a test can check the result on the next line.
    void post(UINT message, uintptr_t sock, long event)
    {
        LRESULT result;
        frame_on_private(message, (WPARAM)sock, event, &result);
    }
    // Finds the first socket that still listens, or gives -1. The tests keep one open listener at
    // a time, so it needs no session argument.
    intptr_t listener()
    {
        for (auto &kv : net().sockets)
            if (kv.second.listening && !kv.second.closed)
                return kv.first;
        return -1;
    }
    // Our offer to the nick, taken by the peer: the session, connected.
    DccChatSession *offered_and_accepted(const char *nick = "dave")
    {
        DccChatRequest request{};
        buf_copy(request.nick, nick);
        request.conn = conn;
        EXPECT_EQ(1, dcc_chat_start(&request));
        // New sessions join the end of the list, so its head is this one only if the list was
        // empty. Tests that call this in a loop free the records after each round.
        DccChatSession *c = dcc_chats;
        intptr_t l = listener();
        EXPECT_NE(-1, l);
        // The peer must be queued before the notice, since the handler accepts the connection
        // while post runs.
        net().pending_accepts.push_back({lo, 40000});
        post(DCC_CHAT_MSG_ACCEPT, (uintptr_t)l, NET_EV_ACCEPT);
        EXPECT_EQ(3, c->state);
        return c;
    }
    // The peer sends; the read notice follows.
    void peer_says(DccChatSession *c, const std::string &data)
    {
        net().sockets[(intptr_t)c->socket].incoming.push_back(data);
        post(DCC_CHAT_MSG_DATA, c->socket, NET_EV_READ);
    }
    std::vector<std::string> shown(DccChatSession *c)
    {
        std::vector<std::string> out;
        std::string prefix = std::to_string((uintptr_t)c->hwnd) + "|";
        for (const std::string &p : fake().prints)
            if (p.rfind(prefix, 0) == 0)
                out.push_back(p.substr(prefix.size()));
        return out;
    }
    std::vector<std::string> events(const char *name)
    {
        std::vector<std::string> out;
        for (const std::string &e : fake().events)
            if (e.rfind(name, 0) == 0)
                out.push_back(e);
        return out;
    }
    int chats()
    {
        int n = 0;
        for (DccChatSession *c = dcc_chats; c; c = c->next)
            n++;
        return n;
    }
    void server_line(const std::string &text)
    {
        char buffer[BUF_LINE];
        buf_copy(buffer, text.c_str());
        irc_dispatch_line(buffer, conn);
    }
    int contains(const std::vector<std::string> &v, const std::string &s)
    {
        for (const std::string &x : v)
            if (x == s)
                return 1;
        return 0;
    }
};

TEST_F(DccChat, OurOfferListensAndTheLinesGoBothWays)
{
    DccChatRequest request{};
    buf_copy(request.nick, "dave");
    request.conn = conn;
    ASSERT_EQ(1, dcc_chat_start(&request));
    ASSERT_EQ(1, chats());
    DccChatSession *c = dcc_chats;
    // State values as these tests see them: 1 our offer waits for the peer, 2 a connection is
    // being set up in answer to an offer or request, 3 connected, 4 a crossing offer waits for
    // dcc_chat_process_pending, 0 ended.
    EXPECT_EQ(1, c->state);
    intptr_t l = listener();
    ASSERT_NE(-1, l);
    int port = net().sockets[l].port;
    EXPECT_GE(port, 1024);
    EXPECT_LE(port, 5000);
    std::string offer = "PRIVMSG dave :\001DCC CHAT chat 2130706433 " + std::to_string(port) + "\001";
    EXPECT_NE(std::string::npos, fake().sent.find("NOTICE dave :DCC Chat (127.0.0.1)")) << fake().sent;
    EXPECT_NE(std::string::npos, fake().sent.find(offer)) << fake().sent;
    Window *w = win_find_by_hwnd(c->hwnd);
    ASSERT_NE(nullptr, w);
    EXPECT_STREQ("Chat dave", w->name);
    EXPECT_EQ(3, w->subtype);
    EXPECT_TRUE(contains(shown(c), "1303 waiting"));

    net().pending_accepts.push_back({lo, 40000});
    post(DCC_CHAT_MSG_ACCEPT, (uintptr_t)l, NET_EV_ACCEPT);
    EXPECT_EQ(3, c->state);
    EXPECT_TRUE(net().sockets[l].closed);
    EXPECT_STREQ("127.0.0.1", c->peer_address);
    EXPECT_TRUE(contains(shown(c), "1335 from 127.0.0.1"));
    EXPECT_TRUE(contains(shown(c), "1307 connected"));
    EXPECT_EQ((std::vector<std::string>{"OPEN 1", "OPEN 0"}), events("OPEN"));

    fake().prints.clear();
    peer_says(c, "hi\n");
    EXPECT_EQ((std::vector<std::string>{"<dave> hi"}), shown(c));
    EXPECT_EQ(1, win_say(c->hwnd, "yo", 0, conn));
    EXPECT_EQ("yo\n", net().sockets[(intptr_t)c->socket].sent);
    EXPECT_EQ((std::vector<std::string>{"<dave> hi", "<alice> yo"}), shown(c));
}

TEST_F(DccChat, LinesFromThePeerAsShownAndAsTheEventSeesThem)
{
    // 5000 characters overrun the 4151 that one line can hold. The first piece is 4151 long, of
    // which the window shows 4150, and the rest is 5000 - 4151 = 849. So one character reaches the
    // event but not the window.
    std::string long_line(5000, 'x');
    const struct Case {
        // A row that holds a zero byte gives its length explicitly, so the zero and what follows
        // really reach the session; the check then shows that the line ends at the zero.
        std::string data;
        std::vector<std::string> shown;
        std::string chat_after;  // the CHAT after-phase row of the first line
    } cases[] = {
        {"\001ACTION waves\001\n", {"* dave waves"}, "CHAT 0\twaves"},
        {"\001PING 1\001\n", {"<dave> PING 1"}, "CHAT 0\t\001PING 1\001"},
        {"a\tb\r\nc\n", {"<dave> ab", "<dave> c"}, "CHAT 0\tab"},
        // The window's lines hold 4150 characters; the event sees the whole 4151.
        {long_line + "\n", {"<dave> " + std::string(4150, 'x'), "<dave> " + std::string(849, 'x')},
         "CHAT 0\t" + std::string(4151, 'x')},
        {std::string("a\0b\n", 4), {"<dave> a"}, "CHAT 0\ta"},
        // A sound: its trailing text shows after the nick and is all the event sees.
        {"\001SOUND ding.wav hello there\001\n", {"* dave hello there"}, "CHAT 0\thello there"},
        {"\001SOUND \"a b.wav\"\001\n", {"[dave SOUND]"}, "CHAT 0\t"},
        // No file named: nothing shown, and the line goes no further.
        {"\001SOUND  \001\n", {}, ""},
    };
    for (const Case &k : cases) {
        DccChatSession *c = offered_and_accepted();
        fake().prints.clear();
        fake().events.clear();
        peer_says(c, k.data);
        EXPECT_EQ(k.shown, shown(c)) << k.data.substr(0, 20);
        std::vector<std::string> after;
        for (const std::string &e : events("CHAT 0"))
            after.push_back(e);
        // An empty chat_after means the event must not have fired. after[0] in the message is
        // evaluated only when the check fails, so it never touches an empty list.
        if (k.chat_after.empty()) {
            EXPECT_TRUE(after.empty()) << after[0];
        } else {
            ASSERT_FALSE(after.empty());
            EXPECT_EQ(k.chat_after, after[0]);
        }
        dcc_records_free_all();
    }
}

TEST_F(DccChat, AChatsSoundIsLookedForAndItsNosoundMayEndTheSession)
{
    option_set(OPT_REMOTE_ON, 1);
    option_set(OPT_CTCP_SOUND_ACCEPT, 1);
    DccChatSession *c = offered_and_accepted();
    fake().prints.clear();
    fake().events.clear();
    peer_says(c, "\001SOUND ../ding.wav hi\001\n");
    // Only the base name is looked for; a chat is no file server, so the request counts.
    EXPECT_EQ(1u, events("NOSOUND 0\tding.wav").size());
    EXPECT_EQ(std::vector<std::string>{"* dave hi"}, shown(c));

    // A script that ends the chat from NOSOUND: nothing more is shown or fired.
    fake().prints.clear();
    fake().events.clear();
    // Frees the session from inside its own event, with a second line of the same read still to
    // come. The code that fired the event has to notice this before it touches the session again.
    fake().on_event = [](ServerConnection *, const char *name) {
        if (!strcmp(name, "NOSOUND"))
            dcc_records_free_all();
    };
    // Kept because c is freed during peer_says; after that call c must not be read.
    HWND window = c->hwnd;
    peer_says(c, "\001SOUND ding.wav bye\001\nmore\n");
    fake().on_event = nullptr;
    EXPECT_EQ(nullptr, dcc_chats);
    EXPECT_TRUE(events("CHAT 0").empty());
    for (const std::string &p : fake().prints)
        EXPECT_NE(0u, p.rfind(std::to_string((uintptr_t)window) + "|", 0)) << p;
}

TEST_F(DccChat, AHaltedChatShowsNothingAndAMegabyteWithoutLineEndsIsShownInPieces)
{
    DccChatSession *c = offered_and_accepted();
    fake().halt.insert("CHAT");
    fake().prints.clear();
    peer_says(c, "secret\n");
    EXPECT_TRUE(shown(c).empty());
    fake().halt.clear();
    // Reads yield every 20 rounds: the deferred read goes on from its timer.
    std::string megabyte(1 << 20, 'y');
    peer_says(c, megabyte);
    // Each round fires the timers and then delivers the notices that were posted. Swapping into a
    // local list first matters, because a handler may add new entries, and those belong to a later
    // pass. The bound of 100 ends the loop if reading never finishes.
    for (int round = 0; round < 100 && !fake().timers.empty(); round++) {
        std::vector<UINT_PTR> timers;
        timers.swap(fake().timers);
        for (UINT_PTR id : timers)
            sock_fire_deferred(id);
        std::vector<std::vector<intptr_t>> posts;
        posts.swap(fake().posts);
        for (const auto &p : posts)
            post((UINT)p[0], (uintptr_t)p[1], (long)p[2]);
    }
    ASSERT_TRUE(dcc_chat_is_valid(c));
    EXPECT_EQ(3, c->state);
    // 1048576 / 4151 gives 252 full lines, and 1048576 - 252 * 4151 = 2524 characters stay in the
    // line buffer, waiting for a line end that has not come.
    EXPECT_EQ((size_t)((1 << 20) / 4151), shown(c).size());
    EXPECT_EQ((1 << 20) % 4151, c->line_length);
}

TEST_F(DccChat, ThePeersCloseEndsOnceEvenWithASendErrorAtThatMoment)
{
    DccChatSession *c = offered_and_accepted();
    intptr_t sock = (intptr_t)c->socket;
    fake().events.clear();
    // In the fake, -2 makes a send fail, -1 makes it block, and a positive number caps the bytes
    // taken per send.
    net().send_limit[std::to_string(sock)] = -2;
    EXPECT_EQ(0, dcc_chat_send_line(c, "lost\n"));
    net().sockets[sock].peer_closed = 1;
    // Three signs of the end arrive one after another: the failed send, a read on a closed
    // connection, and the close notice. CLOSE must fire as one pair all the same.
    post(DCC_CHAT_MSG_DATA, (uintptr_t)sock, NET_EV_READ);
    post(DCC_CHAT_MSG_DATA, (uintptr_t)sock, NET_EV_CLOSE);
    EXPECT_EQ((std::vector<std::string>{"CLOSE 1", "CLOSE 0"}), events("CLOSE"));
    ASSERT_TRUE(dcc_chat_is_valid(c));
    EXPECT_EQ(0, c->state);
    EXPECT_TRUE(net().sockets[sock].closed);
    std::vector<std::string> s = shown(c);
    EXPECT_TRUE(contains(s, "1320 send error"));
    EXPECT_TRUE(contains(s, "1329 session closed"));
    // A typed line now only beeps: nothing is sent.
    EXPECT_EQ(0, win_say(c->hwnd, "anyone?", 0, conn));
}

// Any error word, and any notice a socket does not expect, ends its session.
TEST_F(DccChat, ErrorWordsAndStrayNoticesEndTheSession)
{
    // Each row pairs a message with a notice; connected tells whether the session is first brought
    // to state 3. The error code sits in the upper 16 bits, so NET_EV_READ | (10054 << 16) is a
    // read notice that reports an error.
    const struct {
        UINT message;
        long event;
        int connected;
    } cases[] = {
        {DCC_CHAT_MSG_CONNECT, NET_EV_CONNECT | (10061 << 16), 0},
        {DCC_CHAT_MSG_CONNECT, NET_EV_READ, 0},
        {DCC_CHAT_MSG_ACCEPT, NET_EV_CLOSE, 0},
        {DCC_CHAT_MSG_DATA, NET_EV_READ | (10054 << 16), 1},
        {DCC_CHAT_MSG_DATA, NET_EV_CLOSE, 1},
    };
    for (const auto &k : cases) {
        DccChatSession *c = nullptr;
        if (k.connected) {
            c = offered_and_accepted();
        } else if (k.message == DCC_CHAT_MSG_CONNECT) {
            ASSERT_EQ(1, dcc_chat_to_address("127.0.0.1:5959", 0, conn));
            c = dcc_chats;
        } else {
            DccChatRequest request{};
            buf_copy(request.nick, "dave");
            request.conn = conn;
            ASSERT_EQ(1, dcc_chat_start(&request));
            c = dcc_chats;
        }
        fake().events.clear();
        post(k.message, c->socket, k.event);
        // The record outlives the connection: after an error the session stays in the list with
        // state 0 until it is freed below.
        ASSERT_TRUE(dcc_chat_is_valid(c)) << std::hex << k.message;
        EXPECT_EQ(0, c->state) << std::hex << k.message;
        EXPECT_EQ((std::vector<std::string>{"CLOSE 1", "CLOSE 0"}), events("CLOSE")) << std::hex << k.message;
        dcc_records_free_all();
    }
}

TEST_F(DccChat, PartialSendsDeliverEveryByteOnceAndInOrder)
{
    DccChatSession *c = offered_and_accepted();
    intptr_t sock = (intptr_t)c->socket;
    FakeSocket &f = net().sockets[sock];
    // At 3 bytes a send, the 12 bytes of hello world and its line feed need at least four sends.
    net().send_limit[std::to_string(sock)] = 3;
    EXPECT_EQ(1, win_say(c->hwnd, "hello world", 0, conn));
    EXPECT_EQ("hello world\n", f.sent);
    // The socket blocks: lines wait, and the write notice sends them in order.
    f.sent.clear();
    net().send_limit[std::to_string(sock)] = -1;
    EXPECT_EQ(1, win_say(c->hwnd, "one", 0, conn));
    EXPECT_EQ(1, win_say(c->hwnd, "two", 0, conn));
    EXPECT_EQ("", f.sent);
    net().send_limit[std::to_string(sock)] = 3;
    // The write notice is what starts the queue again; sending must carry on through short sends
    // and leave the queue empty.
    post(DCC_CHAT_MSG_DATA, (uintptr_t)sock, NET_EV_WRITE);
    EXPECT_EQ("one\ntwo\n", f.sent);
    EXPECT_EQ(nullptr, c->send_queue);
}

TEST_F(DccChat, APeerAtAnotherAddressThanItsKnownHostIsShownWithAWarning)
{
    DccChatRequest request{};
    buf_copy(request.nick, "dave");
    request.conn = conn;
    ASSERT_EQ(1, dcc_chat_start(&request));
    DccChatSession *c = dcc_chats;
    // Overwrites what is known of the nick, as if the server had shown dave at 10.1.2.3. The part
    // after the @ is compared with the address that connects, and a mismatch gives a warning but
    // does not refuse the chat.
    buf_copy(c->address_text, "~dave@10.1.2.3");
    uint32_t other;
    net_parse_ip("192.168.7.7", &other);
    net().pending_accepts.push_back({other, 40000});
    post(DCC_CHAT_MSG_ACCEPT, (uintptr_t)listener(), NET_EV_ACCEPT);
    EXPECT_EQ(3, c->state);
    EXPECT_TRUE(contains(shown(c), "1335 from 192.168.7.7"));
    EXPECT_TRUE(contains(shown(c), "1336 dave known at 10.1.2.3"));
}

TEST_F(DccChat, PassiveOffersAnsweredBothWays)
{
    // Ours: port 0 and a token; the peer's answer with that token makes us connect.
    DccChatRequest request{};
    buf_copy(request.nick, "bob");
    request.conn = conn;
    // A passive offer opens no listener of its own. It sends port 0 with a token, and the peer's
    // answer is matched to this session by that token, here together with a real port, 5555.
    request.passive = 1;
    ASSERT_EQ(1, dcc_chat_start(&request));
    DccChatSession *c = dcc_chats;
    int token = c->own_token;
    ASSERT_NE(0, token);
    std::string ours = "PRIVMSG bob :\001DCC CHAT chat 2130706433 0 " + std::to_string(token) + "\001";
    EXPECT_NE(std::string::npos, fake().sent.find(ours)) << fake().sent;
    EXPECT_EQ(-1, listener());
    server_line(":bob!~bob@127.0.0.1 PRIVMSG alice :\001DCC CHAT chat 2130706433 5555 " + std::to_string(token) +
                "\001");
    ASSERT_EQ(2, c->state);
    FakeSocket &out = net().sockets[(intptr_t)c->socket];
    EXPECT_EQ(lo, out.peer_ip);
    EXPECT_EQ(5555, out.peer_port);
    post(DCC_CHAT_MSG_CONNECT, c->socket, NET_EV_CONNECT);
    EXPECT_EQ(3, c->state);

    // Theirs, accepted automatically: we listen and answer with our port and their token.
    option_set(OPT_DCC_CHAT_REQUESTS, 1);
    fake().sent.clear();
    server_line(":dave!~dave@127.0.0.1 PRIVMSG alice :\001DCC CHAT chat 2130706433 0 77\001");
    // A new offer is recorded while the line is dispatched and acted on in this call, so it must
    // follow server_line.
    dcc_chat_process_pending();
    DccChatSession *d = dcc_chats->next;
    ASSERT_NE(nullptr, d);
    // We listen, yet the state is 2 and not 1, since this is an answer to the peer's offer; the
    // accepted connection then takes it to 3.
    EXPECT_EQ(2, d->state);
    intptr_t l = listener();
    ASSERT_NE(-1, l);
    std::string answer =
        "PRIVMSG dave :\001DCC CHAT chat 2130706433 " + std::to_string(net().sockets[l].port) + " 77\001";
    EXPECT_NE(std::string::npos, fake().sent.find(answer)) << fake().sent;
    net().pending_accepts.push_back({lo, 40001});
    post(DCC_CHAT_MSG_ACCEPT, (uintptr_t)l, NET_EV_ACCEPT);
    EXPECT_EQ(3, d->state);
    EXPECT_TRUE(dialog_asked().empty());
}

TEST_F(DccChat, APassiveOfferWithTokenZeroIsAnsweredWithOurPort)
{
    // Some peers number their passive offers from 0: still a passive offer, answered in kind.
    option_set(OPT_DCC_CHAT_REQUESTS, 1);
    // Port 0 followed by a token marks the offer as passive, so the token's presence decides and
    // not its value. The answer has to repeat the 0.
    server_line(":dave!~dave@127.0.0.1 PRIVMSG alice :\001DCC CHAT chat 2130706433 0 0\001");
    dcc_chat_process_pending();
    DccChatSession *d = dcc_chats;
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(2, d->state);
    intptr_t l = listener();
    ASSERT_NE(-1, l);
    std::string answer =
        "PRIVMSG dave :\001DCC CHAT chat 2130706433 " + std::to_string(net().sockets[l].port) + " 0\001";
    EXPECT_NE(std::string::npos, fake().sent.find(answer)) << fake().sent;
}

TEST_F(DccChat, APassiveOfferThroughTheProxyBindsForThePeersIrcHost)
{
    // The offer's address is a placeholder; the bind names where the peer really is, or any
    // host when its IRC host is no dotted address.
    struct Case {
        const char *prefix;
        std::string address;
    } cases[] = {
        {"dave!~dave@127.0.0.1", std::string("\x7f\x00\x00\x01", 4)},
        {"dave!~dave@10.1.2.3", std::string("\x0a\x01\x02\x03", 4)},
        {"dave!~dave@cloaked.example", std::string(4, '\0')},
    };
    proxy_settings = ProxySettings{1, PROXY_SOCKS5, "127.0.0.1", 1080, "", "", 1, 1, nullptr};
    option_set(OPT_DCC_CHAT_REQUESTS, 1);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.prefix);
        dcc_records_free_all();
        fake().prints.clear();
        server_line(std::string(":") + k.prefix + " PRIVMSG alice :\001DCC CHAT CHAT 16843009 0 60\001");
        dcc_chat_process_pending();
        DccChatSession *c = dcc_chats;
        ASSERT_NE(nullptr, c);
        ASSERT_NE(nullptr, proxy_requests);
        EXPECT_TRUE(contains(shown(c), "1315 through the firewall"));
        intptr_t s = (intptr_t)proxy_requests->socket;
        // The order is that of SOCKS5: on connecting we send the greeting 05 01 00, the proxy
        // picks no authentication with 05 00, and then our request goes out.
        proxy_on_connect((uintptr_t)s, NET_EV_CONNECT);
        net().sockets[s].incoming.push_back(std::string("\x05\x00", 2));
        proxy_on_read((uintptr_t)s, NET_EV_READ);
        // Version 5, command 2 for bind, a reserved zero and type 1 for an IPv4 address, then the
        // address and port 0. Lengths are given because the zero bytes would end a plain string
        // literal.
        std::string request = std::string("\x05\x02\x00\x01", 4) + k.address + std::string("\x00\x00", 2);
        EXPECT_EQ(std::string("\x05\x01\x00", 3) + request, net().sockets[s].sent);
        proxy_free_all();
    }
    proxy_settings = ProxySettings{0, 0, "", 1080, "", "", 0, 1, nullptr};
}

TEST_F(DccChat, CrossingOffersReuseOurRecordAndConnectWithoutAsking)
{
    DccChatRequest request{};
    buf_copy(request.nick, "bob");
    request.conn = conn;
    ASSERT_EQ(1, dcc_chat_start(&request));
    DccChatSession *c = dcc_chats;
    intptr_t l = listener();
    // Bob's offer meets ours while it still waits. The record is reused, so there is still one
    // session, our listener closes, and bob's port 6000 takes over. No dialog is needed, as we
    // asked for this chat ourselves.
    server_line(":bob!~bob@127.0.0.1 PRIVMSG alice :\001DCC CHAT chat 2130706433 6000\001");
    EXPECT_EQ(1, chats());
    EXPECT_TRUE(net().sockets[l].closed);
    EXPECT_EQ(4, c->state);
    dcc_chat_process_pending();
    EXPECT_EQ(2, c->state);
    EXPECT_EQ(6000, net().sockets[(intptr_t)c->socket].peer_port);
    EXPECT_TRUE(dialog_asked().empty());
}

TEST_F(DccChat, TheAcceptDialogsAnswers)
{
    // Accept connects to the offered port.
    dialog_answers() = {1};
    server_line(":dave!~dave@127.0.0.1 PRIVMSG alice :\001DCC CHAT chat 2130706433 6001\001");
    dcc_chat_process_pending();
    ASSERT_EQ(1, chats());
    EXPECT_EQ((std::vector<std::string>{"dave ~dave@127.0.0.1"}), dialog_asked());
    EXPECT_EQ(2, dcc_chats->state);
    EXPECT_TRUE(contains(shown(dcc_chats), "1314 accepting"));
    post(DCC_CHAT_MSG_CONNECT, dcc_chats->socket, NET_EV_CONNECT);
    ASSERT_EQ(3, dcc_chats->state);
    DccChatSession *connected_one = dcc_chats;

    // Reject and ignore: the mask goes to /ignore, the other waiting offer of that host goes
    // too, the connected session stays.
    option_set(OPT_DCC_CHAT_REQUESTS, 0);
    server_line(":dave!~dave@127.0.0.1 PRIVMSG alice :\001DCC CHAT chat 2130706433 6002\001");
    server_line(":dave2!~dave@127.0.0.1 PRIVMSG alice :\001DCC CHAT chat 2130706433 6003\001");
    ASSERT_EQ(3, chats());
    dialog_answers() = {2};
    fake().commands.clear();
    dcc_chat_process_pending();
    // The mask keeps the host and drops nick and user, which is why the waiting offer from dave2
    // is covered too.
    EXPECT_EQ((std::vector<std::string>{"/!ignore -du $1- <*!*@127.0.0.1>"}), fake().commands);
    EXPECT_EQ(1, chats());
    EXPECT_EQ(connected_one, dcc_chats);

    // No answer (time-out or cancel) drops the offer; mode ignore drops it unasked.
    dialog_asked().clear();
    dialog_answers() = {0};
    server_line(":carol!~carol@10.0.0.9 PRIVMSG alice :\001DCC CHAT chat 2130706433 6004\001");
    dcc_chat_process_pending();
    EXPECT_EQ(1u, dialog_asked().size());
    EXPECT_EQ(1, chats());
    // Option 0 asks through the dialog, 1 accepts without asking, 2 ignores the offer.
    option_set(OPT_DCC_CHAT_REQUESTS, 2);
    server_line(":carol!~carol@10.0.0.9 PRIVMSG alice :\001DCC CHAT chat 2130706433 6005\001");
    dcc_chat_process_pending();
    EXPECT_EQ(1, chats());
}

TEST_F(DccChat, AHaltedOpenKeepsOnlyTheSoundSpeechAndTip)
{
    agent_settings.enable = 1;
    // The halt does not stop the connection: the helper still reaches state 3 and both phases of
    // OPEN fire. Nothing is spoken for the halted opening, while a later line is.
    fake().halt.insert("OPEN");
    DccChatSession *c = offered_and_accepted();
    EXPECT_EQ((std::vector<std::string>{"OPEN 1", "OPEN 0"}), events("OPEN"));
    EXPECT_TRUE(notes("speech_speak_event").empty());
    fake().halt.clear();
    fake().prints.clear();
    peer_says(c, "still here\n");
    EXPECT_EQ((std::vector<std::string>{"<dave> still here"}), shown(c));
    // A line is spoken only while speech is on for the window.
    EXPECT_EQ((std::vector<std::string>{"37"}), notes("speech_speak_event"));
    agent_settings.enable = 0;
    peer_says(c, "quiet\n");
    EXPECT_EQ(1u, notes("speech_speak_event").size());
}

TEST_F(DccChat, RequestsToAPeersDccServer)
{
    const struct Case {
        // Kind 0 asks for a chat with request 100 and expects 101; kind 2 asks with 110 and
        // expects 111. A reply of the other kind counts as a failure, as the row with 111 for a
        // chat shows.
        int kind;
        const char *reply;
        // With the switch on, the closing text and the reason join into one line and the window
        // closes; with it off they are shown as two lines.
        int close_switch;
        const char *request;
        std::vector<std::string> last_shown;
    } cases[] = {
        {0, "101 bob\n", 0, "100 alice\n", {"1307 connected"}},
        {2, "111 bob\n", 0, "110 alice\n", {}},
        {0, "150 unavailable\n", 0, "100 alice\n", {"1323 unavailable", "1329 session closed"}},
        {0, "150 unavailable\n", 1, "100 alice\n", {"1322 closed 127.0.0.1 1324 unavailable"}},
        {0, "151 rejected\n", 0, "100 alice\n", {"1325 refused", "1329 session closed"}},
        {0, "111 bob\n", 0, "100 alice\n", {"1327 cannot connect", "1329 session closed"}},
        {0, "101 b|b extra\n", 0, "100 alice\n", {"1307 connected"}},
    };
    for (const Case &k : cases) {
        option_set(OPT_DCC_CHAT_END_PAGE, k.close_switch);
        fake().prints.clear();
        fake().closed.clear();
        ASSERT_EQ(1, dcc_chat_to_address("127.0.0.1:5959", k.kind, conn));
        DccChatSession *c = dcc_chats;
        // Taken now, since with the close switch the session is gone once the reply has been read.
        HWND window = c->hwnd;
        FakeSocket &f = net().sockets[(intptr_t)c->socket];
        EXPECT_EQ(5959, f.peer_port);
        post(DCC_CHAT_MSG_CONNECT, c->socket, NET_EV_CONNECT);
        EXPECT_EQ(k.request, f.sent);
        peer_says(c, k.reply);
        std::vector<std::string> all;
        std::string prefix = std::to_string((uintptr_t)window) + "|";
        for (const std::string &p : fake().prints)
            if (p.rfind(prefix, 0) == 0)
                all.push_back(p.substr(prefix.size()));
        // Keeps just the last lines, as many as the row names; min guards against fewer lines than
        // expected. A row with an empty list leaves the text unchecked.
        std::vector<std::string> tail(all.end() - std::min(all.size(), k.last_shown.size()), all.end());
        EXPECT_EQ(k.last_shown, tail) << k.reply;
        if (std::string(k.reply).rfind("101", 0) == 0) {
            ASSERT_TRUE(dcc_chat_is_valid(c));
            EXPECT_EQ(3, c->state);
            Window *w = win_find_by_hwnd(window);
            ASSERT_NE(nullptr, w);
            // The name comes from the reply, up to the first space, and | becomes _ in it: 101 b|b
            // extra gives Chat b_b.
            std::string nick = std::string(k.reply).find('|') != std::string::npos ? "b_b" : "bob";
            EXPECT_EQ("Chat " + nick, std::string(w->name));
            EXPECT_EQ("Chat " + nick + " (127.0.0.1)", fake().captions[w->name]);
        }
        if (k.close_switch) {
            EXPECT_EQ(1u, fake().closed.size());
            EXPECT_EQ(0, chats());
        }
        dcc_records_free_all();
        while (win_list && win_list->kind != WIN_KIND_STATUS)
            win_free_record(win_list);
    }
}

TEST_F(DccChat, AnAddressRequestNeedsADottedAddress)
{
    fake().prints.clear();
    EXPECT_EQ(0, dcc_chat_to_address("bob", 2, conn));
    EXPECT_EQ(0, chats());
    EXPECT_EQ((std::vector<std::string>{std::to_string((uintptr_t)conn->status_window) + "|1309 bad format"}),
              fake().prints);
    // A name with an address connects to the DCC server's port.
    ASSERT_EQ(1, dcc_chat_to_address("bob 127.0.0.1", 0, conn));
    EXPECT_STREQ("bob", dcc_chats->nick);
    EXPECT_EQ(dcc_server_port_setting(), net().sockets[(intptr_t)dcc_chats->socket].peer_port);
    dcc_records_free_all();

    // Through a start: the file server of bob's DCC server at that address and port; a
    // second word without an address leaves a plain chat with the nick.
    DccChatRequest request{};
    buf_copy(request.nick, "bob 127.0.0.1:5959");
    request.kind = 2;
    request.conn = conn;
    ASSERT_EQ(1, dcc_chat_start(&request));
    DccChatSession *c = dcc_chats;
    EXPECT_STREQ("bob", c->nick);
    EXPECT_EQ(5959, net().sockets[(intptr_t)c->socket].peer_port);
    post(DCC_CHAT_MSG_CONNECT, c->socket, NET_EV_CONNECT);
    EXPECT_EQ("110 alice\n", net().sockets[(intptr_t)c->socket].sent);
    dcc_records_free_all();
    // The word later is no address, so the request is an ordinary offer to bob; the notice must be
    // the first thing sent, hence position 0 in the check.
    buf_copy(request.nick, "bob later");
    request.kind = 0;
    fake().sent.clear();
    ASSERT_EQ(1, dcc_chat_start(&request));
    EXPECT_STREQ("bob", dcc_chats->nick);
    EXPECT_EQ(0u, fake().sent.find("NOTICE bob :DCC Chat (127.0.0.1)\n")) << fake().sent;
}

TEST_F(DccChat, ChatCommandsSendThroughTheSession)
{
    DccChatSession *c = offered_and_accepted();
    FakeSocket &f = net().sockets[(intptr_t)c->socket];
    HWND status = conn->status_window;
    // The = in front of the nick sends the text to the chat session instead of the server.
    EXPECT_EQ(1, script_run_command(status, "/msg =dave hello there", nullptr, 0, nullptr, nullptr, conn));
    EXPECT_EQ(1, script_run_command(status, "/describe =dave waves", nullptr, 0, nullptr, nullptr, conn));
    EXPECT_EQ(1, script_run_command(c->hwnd, "/me smiles", nullptr, 0, nullptr, nullptr, conn));
    EXPECT_EQ("hello there\n\001ACTION waves\001\n\001ACTION smiles\001\n", f.sent);
    fake().prints.clear();
    EXPECT_EQ(0, script_run_command(status, "/msg =nobody hi", nullptr, 0, nullptr, nullptr, conn));
    EXPECT_EQ(0, script_run_command(status, "/describe =nobody hi", nullptr, 0, nullptr, nullptr, conn));
    // Set by hand: the session exists but no longer counts as connected, which selects a different
    // message than a missing session. /msg uses 842 and 843, /describe 737 and 738.
    c->state = 1;
    EXPECT_EQ(0, script_run_command(status, "/msg =dave hi", nullptr, 0, nullptr, nullptr, conn));
    EXPECT_EQ(0, script_run_command(status, "/describe =dave hi", nullptr, 0, nullptr, nullptr, conn));
    std::string all;
    for (const std::string &p : fake().prints)
        all += p + "\n";
    for (const char *m : {"842 no chat nobody", "737 no chat nobody", "843 not connected dave",
                          "738 not connected dave"})
        EXPECT_NE(std::string::npos, all.find(m)) << m << "\n" << all;
    EXPECT_EQ("hello there\n\001ACTION waves\001\n\001ACTION smiles\001\n", f.sent);
}

TEST_F(DccChat, RecentNicksKeepTwentyOneWithTheLatestFirst)
{
    list_free(&dcc_nicks);
    for (int i = 0; i < 25; i++)
        dcc_nick_history_put_front(("nick" + std::to_string(i)).c_str());
    // 25 nicks go in, and the oldest four, nick0 to nick3, fall off the end.
    EXPECT_EQ(21, list_count(dcc_nicks));
    EXPECT_STREQ("nick24", dcc_nicks->text);
    // nick10 is still among the 21, so it is moved rather than added: case does not count in the
    // search, the new spelling replaces the old, and the count stays at 21.
    dcc_nick_history_put_front("NICK10");
    EXPECT_STREQ("NICK10", dcc_nicks->text);
    int tens = 0;
    for (TextLine *l = dcc_nicks; l; l = l->next)
        tens += text_equal_nocase(l->text, "nick10");
    EXPECT_EQ(1, tens);
    EXPECT_EQ(21, list_count(dcc_nicks));
    list_free(&dcc_nicks);
}

}  // namespace
