// Incoming DCC file transfers over fake sockets into a real temporary folder: offers taken
// automatically or asked about, the data written and acknowledged (never past the offered
// size), resume requests and the cut of the existing file, passive offers, the refused
// targets (loaded scripts, the settings file, remote.ini), the end and its messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/ini_temp.h"
#include "core/files.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/trace.h"
#include "events/services.h"
#include "irc/helpers.h"
#include "net/dccget.h"
#include "net/dccrules.h"
#include "net/netsettings.h"
#include "core/textline.h"
#include "net/services.h"
#include "net_fixture.h"
#include "app/frame.h"

namespace {

int dccget_test_strings(int, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 1335: text = "1335 from %s"; break;
    case 1336: text = "1336 %s known at %s"; break;
    case 2901: text = "2901 %s"; break;
    case 2903: text = "2903 %s"; break;
    case 2920: text = "2920 %s %s"; break;
    case 2921: text = "2921 %s %s"; break;
    case 2923: text = "2923 %s %s"; break;
    case 4104: text = "4104 %s %s"; break;
    case 1609: text = "1609 %s"; break;
    case 1613: text = "1613 %s"; break;
    case 2914: text = "2914 cannot open"; break;
    case 2918: text = "2918 shrank"; break;
    default: return fixture_strings(0, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

struct Dialogs {
    std::vector<int> accept;   // answers of dialog 250 in turn (none left: 0)
    std::vector<int> exists;   // answers of dialog 320 in turn
    std::vector<int> resume;   // 1: dialog 320 keeps the proposed position, 0 clears it
    std::vector<std::string> asked;  // "250 nick file", "320 target proposal", "notice id name"
    int warnings = 0;
};
Dialogs &dialogs()
{
    static Dialogs d;
    return d;
}

int dccget_test_accept(HWND, DccGet *get, int *minimised)
{
    Dialogs &d = dialogs();
    d.asked.push_back(std::string("250 ") + get->nick + " " + get->file);
    *minimised = 0;
    if (d.accept.empty())
        return 0;
    int a = d.accept.front();
    d.accept.erase(d.accept.begin());
    return a;
}

int dccget_test_exists(HWND, DccGet *, char *target, double *resume)
{
    Dialogs &d = dialogs();
    char proposal[64];
    snprintf(proposal, sizeof proposal, "%.0f", *resume);
    d.asked.push_back(std::string("320 ") + target + " " + proposal);
    int keep = 1;
    if (!d.resume.empty()) {
        keep = d.resume.front();
        d.resume.erase(d.resume.begin());
    }
    if (!keep)
        *resume = 0;
    if (d.exists.empty())
        return 0;
    int a = d.exists.front();
    d.exists.erase(d.exists.begin());
    if (a == 0)
        target[0] = 0;
    return a;
}

int dccget_test_warning(HWND)
{
    dialogs().warnings++;
    return 1;
}

int dccget_test_notice(HWND, int message, int, const char *name)
{
    dialogs().asked.push_back("notice " + std::to_string(message) + " " + name);
    return 1;
}

struct DccGetTest : NetTest {
    uint32_t lo = 0;
    IniTemp temp{"dccget"};
    char saved_main[BUF_PATH];

    void SetUp() override
    {
        NetTest::SetUp();
        res_set_string_loader(dccget_test_strings);
        connected();
        conn->registration = 2;
        buf_copy(conn->nick, "alice");
        conn->local_ip = 0x7f000001;
        buf_copy(conn->local_ip_text, "127.0.0.1");
        net_parse_ip("127.0.0.1", &lo);
        dcc_records_free_all();
        dialogs() = Dialogs();
        dcc_get_accept_dialog_fn = dccget_test_accept;
        dcc_get_exists_dialog_fn = dccget_test_exists;
        dcc_get_warning_dialog_fn = dccget_test_warning;
        dcc_get_notice_fn = dccget_test_notice;
        settings_warn_dcc = 0;
        proxy_settings.dccs = 0;
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_main_file, temp.path("quib.ini").c_str());
        std::filesystem::create_directories(temp.native("in"));
        rules({"defaultEXTDIR:" + temp.path("in\\")});
        option_set(OPT_DCC_SEND_REQUESTS, 1);
        // Files left by an earlier case are overwritten unless a test says otherwise.
        option_set(OPT_DCC_GET_TARGET_SWITCH, 2);
        option_set(OPT_EVENTS_ON, 1);
        // The file-type filter has tests of its own.
        option_set(OPT_DCC_IGNORE_OPTION, 0);
    }
    void TearDown() override
    {
        dcc_records_free_all();
        dcc_get_accept_dialog_fn = dcc_get_accept_dialog;
        dcc_get_exists_dialog_fn = dcc_get_exists_dialog;
        dcc_get_warning_dialog_fn = dcc_get_warning_dialog;
        list_free(&dcc_rules);
        buf_copy(settings_main_file, saved_main);
        NetTest::TearDown();
    }
    // The receive rules, the default one first.
    void rules(const std::vector<std::string> &texts)
    {
        list_free(&dcc_rules);
        for (auto it = texts.rbegin(); it != texts.rend(); ++it)
            dcc_rules = list_push_front(dcc_rules, it->c_str(), 0, 0);
    }
    void post(UINT message, uintptr_t sock, long event)
    {
        LRESULT result;
        frame_on_private(message, (WPARAM)sock, event, &result);
    }
    void server_line(const std::string &text)
    {
        char buffer[BUF_LINE];
        buf_copy(buffer, text.c_str());
        irc_dispatch_line(buffer, conn);
    }
    // dave offers; the pending pass runs as the frame would run it.
    void offer(const std::string &words, const char *from = "dave")
    {
        server_line(std::string(":") + from + "!~" + from + "@127.0.0.1 PRIVMSG alice :\001DCC SEND " + words +
                    "\001");
        dcc_get_process_pending();
    }
    DccGet *last_get()
    {
        DccGet *g = dcc_gets;
        while (g && g->next)
            g = g->next;
        return g;
    }
    int gets()
    {
        int n = 0;
        for (DccGet *g = dcc_gets; g; g = g->next)
            n++;
        return n;
    }
    // The get's outgoing socket connects.
    void connects(DccGet *g)
    {
        ASSERT_NE((uintptr_t)-1, g->socket);
        post(DCC_GET_MSG_CONNECT, g->socket, NET_EV_CONNECT);
        ASSERT_TRUE(dcc_get_is_valid(g));
        ASSERT_EQ(4, g->state);
    }
    // The sender's bytes arrive on the get's socket, then the read notice.
    void sends(DccGet *g, const std::string &data, int close = 0)
    {
        uintptr_t sock = g->socket;
        FakeSocket &s = net().sockets[(intptr_t)sock];
        for (size_t at = 0; at < data.size(); at += 65535)
            s.incoming.push_back(data.substr(at, 65535));
        s.peer_closed = close;
        // The fixture runs the deferred reads at once: read until the data is gone.
        for (int i = 0; i < 100 && dcc_get_is_valid(g) && g->state == 4; i++) {
            post(DCC_GET_MSG_DATA, sock, NET_EV_READ);
            if (net().sockets[(intptr_t)sock].incoming.empty() && !close)
                break;
        }
    }
    std::string acks(uintptr_t sock) { return net().sockets[(intptr_t)sock].sent; }
    // The pending pass as the frame runs it: once more for each turn it posts itself.
    int drain()
    {
        int turns = 0;
        for (int i = 0; i < 1000; i++) {
            auto &posts = net().posts;
            auto it = std::find_if(posts.begin(), posts.end(),
                                   [](const std::vector<intptr_t> &p) { return p[0] == (intptr_t)DCC_GET_MSG_PENDING; });
            if (it == posts.end())
                break;
            posts.erase(it);
            dcc_get_process_pending();
            turns++;
        }
        return turns;
    }
    DccGet *get_of(const char *nick)
    {
        for (DccGet *g = dcc_gets; g; g = g->next)
            if (!strcmp(g->nick, nick))
                return g;
        return nullptr;
    }
    int count_printed(const std::string &part)
    {
        int n = 0;
        for (const std::string &p : fake().prints)
            n += p.find(part) != std::string::npos;
        return n;
    }
    std::vector<std::string> events_named(const char *name)
    {
        std::vector<std::string> out;
        for (const std::string &e : fake().events)
            if (e.rfind(name, 0) == 0)
                out.push_back(e);
        return out;
    }
    int printed(const std::string &part)
    {
        for (const std::string &p : fake().prints)
            if (p.find(part) != std::string::npos)
                return 1;
        return 0;
    }
    static std::string bytes(size_t n, int seed)
    {
        std::string s(n, 0);
        for (size_t i = 0; i < n; i++)
            s[i] = (char)((i * 131 + (size_t)seed * 7 + i / 251) & 255);
        return s;
    }
};

std::string be(uint64_t v, int width)
{
    std::string s;
    for (int i = width - 1; i >= 0; i--)
        s += (char)((v >> (8 * i)) & 255);
    return s;
}

TEST_F(DccGetTest, AnAcceptedOfferIsWrittenAcknowledgedAndEndsAtItsSizeWhateverTheSenderPushes)
{
    offer("f.bin 2130706433 5000 10");
    ASSERT_EQ(1, gets());
    DccGet *g = last_get();
    EXPECT_EQ(2, g->state);
    EXPECT_EQ(5000, net().sockets[(intptr_t)g->socket].peer_port);
    Window *w = win_find_by_hwnd(g->hwnd);
    ASSERT_NE(nullptr, w);
    EXPECT_STREQ("Get dave f.bin", w->name);
    EXPECT_EQ(2, w->subtype);
    connects(g);
    uintptr_t sock = g->socket;
    // Ten bytes of the file and ten more that are not part of it, in one block.
    sends(g, "0123456789ABCDEFGHIJ");
    EXPECT_EQ("0123456789", temp.read("in/f.bin"));
    EXPECT_EQ(be(10, 4), acks(sock));
    // Done, and kept closed with its window.
    EXPECT_EQ(0, g->state);
    EXPECT_TRUE(g->done);
    EXPECT_EQ((std::vector<std::string>{"FILERCVD 1\t" + temp.path("in\\f.bin"),
                                        "FILERCVD 0\t" + temp.path("in\\f.bin")}),
              events_named("FILERCVD"));
    EXPECT_TRUE(printed("2923 f.bin dave ("));
    EXPECT_TRUE(net().sockets[(intptr_t)sock].closed);
}

TEST_F(DccGetTest, AcknowledgementsAreEightBytesOnlyAboveFourGibibytes)
{
    const struct Case {
        const char *size;
        int width;
    } cases[] = {{"5368709120", 8}, {"4294967296", 8}, {"4294967295", 4}, {"1024", 4}};
    for (const Case &k : cases) {
        offer(std::string("f.bin 2130706433 5000 ") + k.size);
        DccGet *g = last_get();
        ASSERT_NE(nullptr, g) << k.size;
        connects(g);
        uintptr_t sock = g->socket;
        sends(g, "abc");
        sends(g, "de");
        EXPECT_EQ(be(3, k.width) + be(5, k.width), acks(sock)) << k.size;
        dcc_records_free_all();
    }
}

TEST_F(DccGetTest, AnAcknowledgementThatWouldBlockIsSentOnTheWriteNotice)
{
    offer("f.bin 2130706433 5000 10");
    DccGet *g = last_get();
    connects(g);
    uintptr_t sock = g->socket;
    net().send_limit[std::to_string(sock)] = -1;
    sends(g, "abc");
    EXPECT_EQ("", acks(sock));
    EXPECT_EQ(4, g->state);
    net().send_limit.erase(std::to_string(sock));
    post(DCC_GET_MSG_DATA, sock, NET_EV_WRITE);
    EXPECT_EQ(be(3, 4), acks(sock));
}

// What waits on the socket when the notice comes is read in one block of up to a mebibyte,
// written once and answered by one acknowledgement, the running total of every packet in it.
TEST_F(DccGetTest, PacketsReadTogetherAreAnsweredByOneRunningTotal)
{
    const size_t mib = 1u << 20;
    const struct Case {
        std::vector<size_t> packets;  // waiting together
        std::vector<size_t> acks;     // totals answered
    } cases[] = {
        {{1000, 65535, 100}, {66635}},
        {{1}, {1}},
        {{mib - 10, 10}, {mib}},
        {{mib - 10, 20, 30}, {mib, mib + 40}},  // the block fills in the middle of a packet
        {{65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535,
          65535, 65535},
         {mib, 17 * 65535}},
    };
    int index = 0;
    for (const Case &k : cases) {
        size_t total = 0;
        for (size_t n : k.packets)
            total += n;
        SCOPED_TRACE(total);
        dcc_records_free_all();
        std::string name = "p" + std::to_string(index++) + ".bin";
        offer(name + " 2130706433 5000 " + std::to_string(total + 5));
        DccGet *g = last_get();
        ASSERT_NE(nullptr, g);
        connects(g);
        uintptr_t sock = g->socket;
        std::string data = bytes(total, 7);
        FakeSocket &s = net().sockets[(intptr_t)sock];
        size_t at = 0;
        for (size_t n : k.packets) {
            s.incoming.push_back(data.substr(at, n));
            at += n;
        }
        post(DCC_GET_MSG_DATA, sock, NET_EV_READ);
        std::string want;
        for (size_t a : k.acks)
            want += be(a, 4);
        EXPECT_EQ(want, acks(sock));
        EXPECT_EQ(4, g->state);
        // The rest completes the file in order.
        sends(g, "12345");
        EXPECT_EQ(data + "12345", temp.read("in/" + name));
        EXPECT_TRUE(g->done);
    }
}

TEST_F(DccGetTest, TheEndOfTheSenderDecidesBySize)
{
    const struct Case {
        const char *words;
        const char *data;
        const char *event;
        const char *message;
    } cases[] = {
        {"f.bin 2130706433 5000 10", "01234", "GETFAIL 1", "2920 f.bin dave ("},
        {"f.bin 2130706433 5000", "01234", "FILERCVD 1", "2923 f.bin dave ("},
        {"f.bin 2130706433 5000 0", "", "FILERCVD 1", "2923 f.bin dave ("},
    };
    for (const Case &k : cases) {
        fake().events.clear();
        fake().prints.clear();
        offer(k.words);
        DccGet *g = last_get();
        ASSERT_NE(nullptr, g);
        connects(g);
        sends(g, k.data, 1);
        EXPECT_EQ(1u, events_named(k.event).size()) << k.words;
        EXPECT_TRUE(printed(k.message)) << k.words;
        EXPECT_EQ(0, g->state) << k.words;
        EXPECT_EQ(k.data, temp.read("in/f.bin"));
        dcc_records_free_all();
    }
}

// Closes, errors and notices a socket does not expect end the get as failed.
TEST_F(DccGetTest, AnyOtherSocketNoticeEndsTheGet)
{
    const struct Case {
        UINT message;
        long event;
        int receiving;
    } cases[] = {
        {DCC_GET_MSG_CONNECT, NET_EV_CONNECT | (10061L << 16), 0},
        {DCC_GET_MSG_CONNECT, NET_EV_CLOSE, 0},
        {DCC_GET_MSG_DATA, NET_EV_READ | (10054L << 16), 1},
        {DCC_GET_MSG_DATA, NET_EV_CLOSE, 1},
        {DCC_GET_MSG_DATA, NET_EV_WRITE | (10054L << 16), 1},
    };
    for (const Case &k : cases) {
        fake().events.clear();
        offer("f.bin 2130706433 5000 10");
        DccGet *g = last_get();
        ASSERT_NE(nullptr, g);
        if (k.receiving)
            connects(g);
        post(k.message, g->socket, k.event);
        EXPECT_TRUE(g->failed) << std::hex << k.message << " " << k.event;
        EXPECT_EQ(1u, events_named("GETFAIL 1").size());
        dcc_records_free_all();
    }
}

TEST_F(DccGetTest, AFailedFileOfferedAgainOpensInItsOldWindow)
{
    offer("f.bin 2130706433 5000 10");
    DccGet *g = last_get();
    connects(g);
    sends(g, "01", 1);
    ASSERT_TRUE(g->failed);
    HWND old = g->hwnd;
    offer("f.bin 2130706433 5001 10");
    ASSERT_EQ(1, gets());
    EXPECT_EQ(old, last_get()->hwnd);
    // Another file gets a window of its own.
    offer("g.bin 2130706433 5002 10");
    EXPECT_EQ(2, gets());
    EXPECT_NE(old, last_get()->hwnd);
}

TEST_F(DccGetTest, AnIdleGetTimesOut)
{
    option_set(OPT_DCC_TIMEOUT_SEND, 3);
    offer("f.bin 2130706433 5000 10");
    DccGet *g = last_get();
    connects(g);
    dcc_get_tick();
    dcc_get_tick();
    EXPECT_EQ(4, g->state);
    dcc_get_tick();
    EXPECT_EQ(0, g->state);
    EXPECT_TRUE(g->failed);
    EXPECT_TRUE(printed("4104 f.bin dave"));
}

TEST_F(DccGetTest, ResumeAsksForTheExistingLengthLessEightKilobytesAndCutsTheFileThere)
{
    option_set(OPT_DCC_GET_TARGET_SWITCH, 1);
    std::string whole = bytes(300000, 1);
    temp.write("in/f.bin", whole.substr(0, 100000));
    fake().sent.clear();
    offer("\"f.bin\" 2130706433 5000 300000");
    DccGet *g = last_get();
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(3, g->state);
    EXPECT_NE(std::string::npos, fake().sent.find("PRIVMSG dave :\001DCC RESUME \"f.bin\" 5000 91808\001"))
        << fake().sent;
    // Nothing is cut before the sender answers.
    EXPECT_EQ(100000u, temp.read("in/f.bin").size());
    // An acceptance one byte off is not ours.
    server_line(":dave!~dave@127.0.0.1 PRIVMSG alice :\001DCC ACCEPT \"f.bin\" 5000 91809\001");
    EXPECT_EQ(3, g->state);
    server_line(":dave!~dave@127.0.0.1 PRIVMSG alice :\001DCC ACCEPT \"f.bin\" 5000 91808\001");
    ASSERT_EQ(2, g->state);
    connects(g);
    uintptr_t sock = g->socket;
    sends(g, whole.substr(91808, 1000));
    EXPECT_EQ(be(92808, 4), acks(sock).substr(0, 4));
    sends(g, whole.substr(92808));
    EXPECT_TRUE(g->done);
    EXPECT_TRUE(temp.read("in/f.bin") == whole);
}

TEST_F(DccGetTest, TheExistingFileDecidesWhetherAndWhereAResumeStarts)
{
    const struct Case {
        size_t existing;
        int action;
        const char *expect;  // the RESUME line's position, "-" none sent, "drop" no get left
    } cases[] = {
        {5000, 1, "0"},        // too short to go back 8 KiB: from the start
        {8192, 1, "0"},
        {8193, 1, "1"},
        {400000, 1, "drop"},   // larger than offered: nothing to resume
        {300000, 1, "drop"},   // as large as offered
        {100000, 2, "-"},      // overwrite
        {100000, 3, "drop"},   // refuse
    };
    for (const Case &k : cases) {
        option_set(OPT_DCC_GET_TARGET_SWITCH, k.action);
        temp.write("in/f.bin", std::string(k.existing, 'x'));
        fake().sent.clear();
        offer("f.bin 2130706433 5000 300000");
        std::string what = k.existing == 0 ? "" : std::to_string(k.existing);
        if (!strcmp(k.expect, "drop")) {
            EXPECT_EQ(0, gets()) << what;
            EXPECT_EQ(k.existing, temp.read("in/f.bin").size()) << what;
        } else if (!strcmp(k.expect, "-")) {
            ASSERT_EQ(1, gets());
            EXPECT_EQ(2, last_get()->state);
            EXPECT_EQ(std::string::npos, fake().sent.find("RESUME")) << what;
            connects(last_get());
            // The new file grows beside the old one, which stays until the new one is whole.
            EXPECT_EQ(k.existing, temp.read("in/f.bin").size()) << what;
            EXPECT_EQ("", temp.read("in/f.bin.part")) << what;
            EXPECT_TRUE(std::filesystem::exists(temp.native("in/f.bin.part"))) << what;
        } else {
            ASSERT_EQ(1, gets());
            EXPECT_NE(std::string::npos, fake().sent.find(std::string("DCC RESUME \"f.bin\" 5000 ") + k.expect + "\001"))
                << what << " " << fake().sent;
        }
        dcc_records_free_all();
    }
}

TEST_F(DccGetTest, AResumeFromTheStartRewritesTheFile)
{
    option_set(OPT_DCC_GET_TARGET_SWITCH, 1);
    temp.write("in/f.bin", std::string(5000, 'x'));
    offer("f.bin 2130706433 5000 6");
    // Larger than the offer: dropped; a fresh offer of a larger size resumes at 0.
    EXPECT_EQ(0, gets());
    offer("f.bin 2130706433 5000 6000");
    DccGet *g = last_get();
    ASSERT_NE(nullptr, g);
    server_line(":dave!~dave@127.0.0.1 PRIVMSG alice :\001DCC ACCEPT f.bin 5000 0\001");
    connects(g);
    // The old file stays until the new one is whole.
    sends(g, "abcdef");
    EXPECT_EQ(std::string(5000, 'x'), temp.read("in/f.bin"));
    sends(g, std::string(5994, 'y'));
    ASSERT_TRUE(g->done);
    EXPECT_EQ("abcdef" + std::string(5994, 'y'), temp.read("in/f.bin"));
    EXPECT_FALSE(std::filesystem::exists(temp.native("in/f.bin.part")));
}

// Port 0 with a token word is passive whatever the token: some senders number their offers
// from 0, and such an offer must be answered with our port, not connected to port 0.
TEST_F(DccGetTest, APassiveOfferIsAnsweredWithOurPortAndTheSendersToken)
{
    for (const char *token : {"77", "0"}) {
        fake().sent.clear();
        offer(std::string("f.bin 2130706433 0 10 ") + token);
        DccGet *g = last_get();
        ASSERT_NE(nullptr, g) << token;
        intptr_t l = (intptr_t)g->socket;
        ASSERT_TRUE(net().sockets[l].listening) << token;
        int port = net().sockets[l].port;
        EXPECT_NE(std::string::npos, fake().sent.find("PRIVMSG dave :\001DCC SEND f.bin 2130706433 " +
                                                      std::to_string(port) + " 10 " + token + "\001"))
            << fake().sent;
        net().pending_accepts.push_back({lo, 40000});
        post(DCC_GET_MSG_ACCEPT, (uintptr_t)l, NET_EV_ACCEPT);
        EXPECT_TRUE(net().sockets[l].closed) << token;
        ASSERT_EQ(4, g->state) << token;
        EXPECT_STREQ("127.0.0.1", g->peer_address);
        sends(g, "0123456789");
        EXPECT_TRUE(g->done) << token;
        EXPECT_EQ("0123456789", temp.read("in/f.bin")) << token;
        dcc_records_free_all();
        std::filesystem::remove(temp.native("in/f.bin"));
    }
}

TEST_F(DccGetTest, APassiveResumeNamesTheTokenAndTheAcceptanceWithItConnects)
{
    option_set(OPT_DCC_GET_TARGET_SWITCH, 1);
    temp.write("in/f.bin", std::string(100000, 'x'));
    fake().sent.clear();
    offer("f.bin 2130706433 0 300000 77");
    DccGet *g = last_get();
    ASSERT_NE(nullptr, g);
    EXPECT_NE(std::string::npos, fake().sent.find("PRIVMSG dave :\001DCC RESUME \"f.bin\" 0 91808 77\001"))
        << fake().sent;
    server_line(":dave!~dave@127.0.0.1 PRIVMSG alice :\001DCC ACCEPT \"f.bin\" 0 91808 77\001");
    EXPECT_TRUE(net().sockets[(intptr_t)g->socket].listening);
}

// Whatever chooses the target, the program's own files are never replaced.
TEST_F(DccGetTest, AutomaticOverwriteOrResumeNeverReplacesTheSettingsFileOrALoadedScript)
{
    rules({"defaultEXTDIR:" + temp.folder});
    temp.write("quib.ini", "[options]\n");
    temp.write("script.qbs", "alias x echo x\n");
    ScriptFile *script = (ScriptFile *)calloc(1, sizeof(ScriptFile));
    buf_copy(script->path, temp.path("SCRIPT.qbs").c_str());
    script->next = alias_files;
    alias_files = script;
    for (int action : {1, 2}) {
        option_set(OPT_DCC_GET_TARGET_SWITCH, action);
        for (const char *name : {"quib.ini", "script.qbs"}) {
            fake().prints.clear();
            fake().sent.clear();
            offer(std::string(name) + " 2130706433 5000 900000");
            EXPECT_EQ(0, gets()) << name << " " << action;
            EXPECT_TRUE(printed(std::string("2903 ") + name)) << name << " " << action;
            EXPECT_EQ(std::string::npos, fake().sent.find("RESUME")) << name;
        }
    }
    alias_files = script->next;
    free(script);
    EXPECT_EQ("[options]\n", temp.read("quib.ini"));
    EXPECT_EQ("alias x echo x\n", temp.read("script.qbs"));
}

TEST_F(DccGetTest, TheExistingFileDialogsOverwriteOfTheSettingsFileIsRefusedAndAskedAgain)
{
    option_set(OPT_DCC_SEND_REQUESTS, 0);
    rules({"defaultEXTDIR:" + temp.folder});
    temp.write("quib.ini", "[options]\n");
    // Accept, overwrite; refused, accept again, overwrite again; refused, then cancel.
    dialogs().accept = {1, 1, 0};
    dialogs().exists = {1, 1};
    dialogs().resume = {0, 0};
    offer("quib.ini 2130706433 5000 10");
    EXPECT_EQ(0, gets());
    EXPECT_EQ((std::vector<std::string>{"250 dave quib.ini", "320 " + temp.path("quib.ini") + " 0",
                                        "notice 2903 quib.ini", "250 dave quib.ini",
                                        "320 " + temp.path("quib.ini") + " 0", "notice 2903 quib.ini",
                                        "250 dave quib.ini"}),
              dialogs().asked);
    EXPECT_EQ("[options]\n", temp.read("quib.ini"));
}

TEST_F(DccGetTest, RemoteIniIsNeverReceived)
{
    offer("REMOTE.INI 2130706433 5000 10");
    EXPECT_EQ(0, gets());
    EXPECT_TRUE(printed("2901 REMOTE.INI"));
    option_set(OPT_DCC_SEND_REQUESTS, 0);
    dialogs().accept = {1, 0};
    offer("remote.ini 2130706433 5000 10");
    EXPECT_EQ(0, gets());
    EXPECT_EQ((std::vector<std::string>{"250 dave remote.ini", "notice 2901 remote.ini", "250 dave remote.ini"}),
              dialogs().asked);
    EXPECT_FALSE(temp.exists("in/remote.ini"));
    EXPECT_FALSE(temp.exists("in/REMOTE.INI"));
}

TEST_F(DccGetTest, OfferedNamesLoseTheirFoldersAndDeviceNamesAreRefused)
{
    offer("..\\..\\x.txt 2130706433 5000 3");
    DccGet *g = last_get();
    ASSERT_NE(nullptr, g);
    EXPECT_STREQ("x.txt", g->file);
    EXPECT_EQ(temp.path("in\\"), g->folder);
    connects(g);
    sends(g, "abc");
    EXPECT_EQ("abc", temp.read("in/x.txt"));
    dcc_records_free_all();
    fake().prints.clear();
    offer("con.txt 2130706433 5000 3");
    EXPECT_EQ(0, gets());
    EXPECT_TRUE(printed("1609 dave"));
}

TEST_F(DccGetTest, TheAcceptDialogsAnswers)
{
    option_set(OPT_DCC_SEND_REQUESTS, 0);
    // Cancel: the offer goes.
    offer("a.bin 2130706433 5000 3");
    EXPECT_EQ(0, gets());
    EXPECT_EQ((std::vector<std::string>{"250 dave a.bin"}), dialogs().asked);
    // Accept.
    dialogs().accept = {1};
    offer("a.bin 2130706433 5000 3");
    ASSERT_EQ(1, gets());
    EXPECT_EQ(2, last_get()->state);
    dcc_records_free_all();
    // Reject and ignore: dave's other waiting offers go too, bob's stays.
    option_set(OPT_DCC_SEND_REQUESTS, 2);
    server_line(":dave!~dave@127.0.0.1 PRIVMSG alice :\001DCC SEND b.bin 2130706433 5001 3\001");
    server_line(":dave!~dave@127.0.0.1 PRIVMSG alice :\001DCC SEND c.bin 2130706433 5002 3\001");
    server_line(":bob!~bob@127.0.0.1 PRIVMSG alice :\001DCC SEND d.bin 2130706433 5003 3\001");
    EXPECT_EQ(0, gets());  // mode 2 ignores offers before any get is made
    option_set(OPT_DCC_SEND_REQUESTS, 0);
    server_line(":dave!~dave@127.0.0.1 PRIVMSG alice :\001DCC SEND b.bin 2130706433 5001 3\001");
    server_line(":dave!~dave@127.0.0.1 PRIVMSG alice :\001DCC SEND c.bin 2130706433 5002 3\001");
    server_line(":bob!~bob@10.0.0.9 PRIVMSG alice :\001DCC SEND d.bin 2130706433 5003 3\001");
    ASSERT_EQ(3, gets());
    dialogs().asked.clear();
    dialogs().accept = {2, 1};
    fake().commands.clear();
    dcc_get_process_pending();
    drain();
    EXPECT_EQ((std::vector<std::string>{"250 dave b.bin", "250 bob d.bin"}), dialogs().asked);
    ASSERT_EQ(1u, fake().commands.size());
    EXPECT_EQ("/!ignore -du $1- <*!*@127.0.0.1>", fake().commands[0]);
    ASSERT_EQ(1, gets());
    EXPECT_STREQ("bob", dcc_gets->nick);
}

TEST_F(DccGetTest, TrustedOnlyDropsOrAsksAboutStrangers)
{
    option_set(OPT_DCC_TRUSTED_ONLY, 1);
    offer("a.bin 2130706433 5000 3");
    EXPECT_EQ(0, gets());
    EXPECT_TRUE(dialogs().asked.empty());
    option_set(OPT_DCC_OFFER_SWITCH, 1);
    offer("a.bin 2130706433 5000 3");
    EXPECT_EQ((std::vector<std::string>{"250 dave a.bin"}), dialogs().asked);
    dialogs().asked.clear();
    dcc_trusted_list = list_push_front(dcc_trusted_list, "dave!*@127.0.0.1", 0, 0);
    offer("a.bin 2130706433 5000 3");
    list_free(&dcc_trusted_list);
    EXPECT_TRUE(dialogs().asked.empty());
    ASSERT_EQ(1, gets());
    EXPECT_EQ(2, last_get()->state);
    option_set(OPT_DCC_TRUSTED_ONLY, 0);
    option_set(OPT_DCC_OFFER_SWITCH, 0);
}

TEST_F(DccGetTest, TheWarningDialogComesBeforeTheAnswerWhenSwitchedOn)
{
    settings_warn_dcc = 1;
    offer("a.bin 2130706433 5000 3");
    EXPECT_EQ(1, dialogs().warnings);
    EXPECT_EQ(1, gets());
    settings_warn_dcc = 0;
}

TEST_F(DccGetTest, ARefusedTargetFolderOrAnUnopenableFileEndsTheGet)
{
    std::filesystem::create_directories(temp.native("in/f.bin"));
    option_set(OPT_DCC_GET_TARGET_SWITCH, 2);
    offer("f.bin 2130706433 5000 3");
    DccGet *g = last_get();
    ASSERT_NE(nullptr, g);
    post(DCC_GET_MSG_CONNECT, g->socket, NET_EV_CONNECT);
    EXPECT_TRUE(g->failed);
    EXPECT_EQ(1u, events_named("GETFAIL 1").size());
}

TEST_F(DccGetTest, TheOffersPeerAddressIsCheckedAgainstTheNicksKnownHost)
{
    server_line(":dave!~dave@10.1.2.3 PRIVMSG alice :\001DCC SEND f.bin 2130706433 5000 3\001");
    dcc_get_process_pending();
    DccGet *g = last_get();
    ASSERT_NE(nullptr, g);
    // The transfer goes on, with a warning.
    connects(g);
    EXPECT_TRUE(printed("1336 dave known at 10.1.2.3"));
    sends(g, "abc");
    EXPECT_TRUE(g->done);
}

std::vector<std::string> &shell_runs()
{
    static std::vector<std::string> runs;
    return runs;
}

const ShellSeam dccget_test_app = {
    [](const char *verb, const char *file, const char *params, const char *folder) -> intptr_t {
        shell_runs().push_back(std::string(verb ? verb : "-") + "|" + file + "|" + params + "|" + folder);
        return 42;
    },
    nullptr, nullptr};

// A rule's program gets the received file as one quoted argument; a rule with the per-nick
// option keeps each sender's files in a folder of their own.
TEST_F(DccGetTest, TheRulesDecideTheFolderAndWhatRunsOnTheFile)
{
    std::filesystem::create_directories(temp.native("my pics"));
    rules({"defaultEXTDIR:" + temp.path("in\\"),
           "*.jpg,*.gifEXTDIR:" + temp.path("my pics\\") + "EXTAPP:C:\\tools\\view.exeEXTOPT:1"});
    shell_set_seam(&dccget_test_app);
    shell_runs().clear();
    offer("\"A B.JPG\" 2130706433 5000 3");
    DccGet *g = last_get();
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(temp.path("my pics\\dave\\"), g->folder);
    connects(g);
    sends(g, "abc");
    shell_set_seam(nullptr);
    EXPECT_EQ("abc", temp.read("my pics/dave/A B.JPG"));
    EXPECT_EQ((std::vector<std::string>{"open|C:\\tools\\view.exe|\"" + temp.path("my pics\\dave\\A B.JPG") + "\"|" +
                                        settings_folder}),
              shell_runs());
    // Files of no rule go to the default folder and run nothing.
    shell_set_seam(&dccget_test_app);
    shell_runs().clear();
    offer("b.txt 2130706433 5000 3");
    g = last_get();
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(temp.path("in\\"), g->folder);
    connects(g);
    sends(g, "abc");
    shell_set_seam(nullptr);
    EXPECT_TRUE(shell_runs().empty());
}

TEST_F(DccGetTest, PureRules)
{
    EXPECT_EQ(0, dccget_can_resume(0, 0, 100));
    EXPECT_EQ(1, dccget_can_resume(1, 50, 100));
    EXPECT_EQ(0, dccget_can_resume(1, 100, 100));
    EXPECT_EQ(1, dccget_can_resume(1, 100, -1));
    EXPECT_EQ(1, dccget_is_remote_ini("Remote.Ini"));
    EXPECT_EQ(0, dccget_is_remote_ini("remote.ini.txt"));
}

}  // namespace

namespace {

// Two senders offer one name, the second while the first receives or both in one burst:
// each file stays whole and apart, and no path is reported received twice.
TEST_F(DccGetTest, TwoGetsNeverWriteOneFile)
{
    const struct Case {
        int action;         // the existing-file action of automatic gets
        int at_once;        // both offers before either connects
        const char *second; // erin's file, or null when her get is refused
    } cases[] = {
        {2, 0, "same(1).bin"}, {2, 1, "same(1).bin"}, {3, 0, nullptr}, {3, 1, nullptr}, {1, 0, nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE("action " + std::to_string(k.action) + (k.at_once ? " at once" : " while receiving"));
        dcc_records_free_all();
        std::filesystem::remove(temp.native("in/same.bin"));
        std::filesystem::remove(temp.native("in/same(1).bin"));
        fake().events.clear();
        option_set(OPT_DCC_GET_TARGET_SWITCH, k.action);
        std::string a = bytes(100000, 1), b = bytes(100000, 2);
        server_line(":dave!~dave@127.0.0.1 PRIVMSG alice :\001DCC SEND same.bin 2130706433 5000 100000\001");
        if (k.at_once)
            server_line(":erin!~erin@127.0.0.1 PRIVMSG alice :\001DCC SEND same.bin 2130706433 5001 100000\001");
        dcc_get_process_pending();
        drain();
        DccGet *d = get_of("dave");
        ASSERT_NE(nullptr, d);
        connects(d);
        sends(d, a.substr(0, 50000));
        if (!k.at_once) {
            server_line(":erin!~erin@127.0.0.1 PRIVMSG alice :\001DCC SEND same.bin 2130706433 5001 100000\001");
            dcc_get_process_pending();
            drain();
        }
        DccGet *e = get_of("erin");
        if (k.second) {
            ASSERT_NE(nullptr, e);
            EXPECT_STREQ(k.second, e->file);
            connects(e);
            sends(e, b);
            EXPECT_TRUE(e->done);
        } else {
            EXPECT_EQ(nullptr, e);
        }
        // dave's half was not touched by erin's get.
        EXPECT_TRUE(temp.read("in/same.bin") == a.substr(0, 50000));
        sends(d, a.substr(50000));
        EXPECT_TRUE(d->done);
        EXPECT_TRUE(temp.read("in/same.bin") == a);
        std::vector<std::string> received = events_named("FILERCVD 0");
        std::sort(received.begin(), received.end());
        EXPECT_EQ(received.end(), std::adjacent_find(received.begin(), received.end()));
        EXPECT_EQ(k.second ? 2u : 1u, received.size());
        if (k.second) {
            EXPECT_TRUE(temp.read(std::string("in/") + k.second) == b);
        }
    }
}

// Asked about a name another get holds, no answer of the existing-file dialog replaces it:
// it says the file is in use and the accept dialog asks again.
TEST_F(DccGetTest, TheExistingFileDialogCannotReplaceANameAnotherGetHolds)
{
    option_set(OPT_DCC_GET_TARGET_SWITCH, 0);
    offer("same.bin 2130706433 5000 10");
    DccGet *d = get_of("dave");
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(2, d->state);
    dialogs().exists = {1};
    offer("same.bin 2130706433 5001 10", "erin");
    EXPECT_EQ((std::vector<std::string>{"320 " + temp.path("in\\same.bin") + " 0", "notice 2903 same.bin",
                                        "250 erin same.bin"}),
              dialogs().asked);
    EXPECT_EQ(nullptr, get_of("erin"));
    EXPECT_EQ(2, d->state);
}

// A new target is made by its get alone: a file that appeared meanwhile is someone else's.
TEST_F(DccGetTest, ANewTargetIsCreatedOnlyByItsGet)
{
    offer("f.bin 2130706433 5000 10");
    DccGet *g = last_get();
    ASSERT_NE(nullptr, g);
    temp.write("in/f.bin", "theirs");
    post(DCC_GET_MSG_CONNECT, g->socket, NET_EV_CONNECT);
    EXPECT_TRUE(g->failed);
    EXPECT_EQ("theirs", temp.read("in/f.bin"));
}

// An overwrite costs the old file only once the new one is whole; a cut one stays beside it
// and a later offer resumes it.
TEST_F(DccGetTest, AnOverwriteReplacesTheOldFileOnlyWhenTheNewOneIsWhole)
{
    std::string whole = bytes(300000, 3);
    temp.write("in/f.bin", "old contents");
    option_set(OPT_DCC_GET_TARGET_SWITCH, 2);
    // A sender that connects and hangs up at once.
    offer("f.bin 2130706433 5000 300000");
    DccGet *g = last_get();
    ASSERT_NE(nullptr, g);
    connects(g);
    sends(g, "", 1);
    EXPECT_TRUE(g->failed);
    EXPECT_EQ("old contents", temp.read("in/f.bin"));
    EXPECT_FALSE(std::filesystem::exists(temp.native("in/f.bin.part")));
    // One cut after a third.
    offer("f.bin 2130706433 5000 300000");
    g = last_get();
    connects(g);
    sends(g, whole.substr(0, 100000), 1);
    EXPECT_TRUE(g->failed);
    EXPECT_EQ("old contents", temp.read("in/f.bin"));
    EXPECT_EQ(100000u, temp.read("in/f.bin.part").size());
    // Resumed: from the partial file, 8 KiB back; whole, it takes the old file's place.
    option_set(OPT_DCC_GET_TARGET_SWITCH, 1);
    fake().sent.clear();
    fake().events.clear();
    offer("f.bin 2130706433 5000 300000");
    g = last_get();
    EXPECT_NE(std::string::npos, fake().sent.find("DCC RESUME \"f.bin\" 5000 91808\001")) << fake().sent;
    server_line(":dave!~dave@127.0.0.1 PRIVMSG alice :\001DCC ACCEPT \"f.bin\" 5000 91808\001");
    connects(g);
    sends(g, whole.substr(91808));
    ASSERT_TRUE(g->done);
    EXPECT_TRUE(temp.read("in/f.bin") == whole);
    EXPECT_FALSE(std::filesystem::exists(temp.native("in/f.bin.part")));
    EXPECT_EQ(std::vector<std::string>{"FILERCVD 0\t" + temp.path("in\\f.bin")}, events_named("FILERCVD 0"));
}

// A file that shrank between the resume request and the data fails the resume; it is never
// filled up with zeros.
TEST_F(DccGetTest, AResumeOfAFileThatShrankMeanwhileFails)
{
    option_set(OPT_DCC_GET_TARGET_SWITCH, 1);
    std::string whole = bytes(300000, 4);
    temp.write("in/f.bin", whole.substr(0, 100000));
    offer("f.bin 2130706433 5000 300000");
    DccGet *g = last_get();
    ASSERT_NE(nullptr, g);
    server_line(":dave!~dave@127.0.0.1 PRIVMSG alice :\001DCC ACCEPT \"f.bin\" 5000 91808\001");
    connects(g);
    std::filesystem::resize_file(temp.native("in/f.bin"), 50000);
    sends(g, whole.substr(91808, 1000));
    EXPECT_TRUE(g->failed);
    EXPECT_TRUE(temp.read("in/f.bin") == whole.substr(0, 50000));
    EXPECT_EQ(1u, events_named("GETFAIL 0").size());
}

// A burst of offers: at most four gets per nick and sixteen per connection, the rest refused
// with a message; the pass takes one offer a turn and hands the loop back between turns.
TEST_F(DccGetTest, ABurstOfOffersStaysWithinTheCapsAndTakesTurns)
{
    fake().prints.clear();
    for (int i = 0; i < 10; i++)
        server_line(":dave!~dave@127.0.0.1 PRIVMSG alice :\001DCC SEND f" + std::to_string(i) +
                    ".bin 2130706433 5000 10\001");
    EXPECT_EQ(DCC_GET_MAX_PER_NICK, gets());
    EXPECT_EQ(10 - DCC_GET_MAX_PER_NICK, count_printed("1613 dave"));
    // Gets that ended no longer count.
    dcc_records_free_all();
    fake().prints.clear();
    for (int i = 0; i < 300; i++) {
        std::string nick = "n" + std::to_string(i);
        server_line(":" + nick + "!~" + nick + "@127.0.0.1 PRIVMSG alice :\001DCC SEND f" + std::to_string(i) +
                    ".bin 2130706433 5000 10\001");
    }
    EXPECT_EQ(DCC_GET_MAX_PER_CONNECTION, gets());
    EXPECT_EQ(300 - DCC_GET_MAX_PER_CONNECTION, count_printed("1613 n"));
    net().posts.clear();
    dcc_get_process_pending();
    int accepted = 0;
    for (DccGet *g = dcc_gets; g; g = g->next)
        accepted += g->state == 2;
    EXPECT_EQ(1, accepted);
    EXPECT_EQ(DCC_GET_MAX_PER_CONNECTION - 1, drain());
    int windows = 0;
    for (DccGet *g = dcc_gets; g; g = g->next)
        windows += g->state == 2 && g->hwnd;
    EXPECT_EQ(DCC_GET_MAX_PER_CONNECTION, windows);
}

// Passive offers are answered a few at once, then one a second.
TEST_F(DccGetTest, AnswersToPassiveOffersArePaced)
{
    auto answers = [] {
        int n = 0;
        for (size_t at = fake().sent.find("DCC SEND"); at != std::string::npos; at = fake().sent.find("DCC SEND", at + 1))
            n++;
        return n;
    };
    auto listeners = [] {
        int n = 0;
        for (const auto &kv : net().sockets)
            n += kv.second.listening && !kv.second.closed;
        return n;
    };
    fake().sent.clear();
    for (int i = 0; i < 10; i++) {
        std::string nick = "p" + std::to_string(i);
        server_line(":" + nick + "!~" + nick + "@127.0.0.1 PRIVMSG alice :\001DCC SEND f" + std::to_string(i) +
                    ".bin 2130706433 0 10 " + std::to_string(100 + i) + "\001");
    }
    dcc_get_process_pending();
    drain();
    EXPECT_EQ(4, answers());
    EXPECT_EQ(4, listeners());
    dcc_get_tick();
    EXPECT_EQ(5, answers());
    for (int i = 0; i < 10; i++)
        dcc_get_tick();
    EXPECT_EQ(10, answers());
    EXPECT_EQ(10, listeners());
}

// Each port tried used to read the system's TCP table twice; a turn reads it once.
TEST_F(DccGetTest, ATurnReadsTheSystemsTcpTableOnce)
{
    for (int p = 1024; p < 1040; p++)
        net().table_ports.push_back(p);
    net().table_reads = 0;
    offer("f.bin 2130706433 5000 10");
    ASSERT_EQ(2, last_get()->state);
    EXPECT_EQ(1, net().table_reads);
    EXPECT_EQ(1040, net().sockets[(intptr_t)last_get()->socket].port);
    net().table_ports.clear();
}

}  // namespace
