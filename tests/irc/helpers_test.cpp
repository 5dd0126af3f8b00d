// The engine helpers: server detection, the own address, reply routes and their ageing,
// WHO bookkeeping, WHOIS batches, the delayed auto-op queue, join show modes, away text.
#include "core/hashtable.h"
#include "irc/engine_fixture.h"

#include <map>

#include "core/random.h"
#include "display/nicklist.h"
#include "irc/helpers.h"

namespace {

// Calls the engine helpers directly on a connection that has a fake socket, then checks what they
// left behind: fields of the connection, bytes sent, lines printed and name lookups queued. Server
// replies are written as raw lines, run through the real tokenizer and handed to the helper under
// test. Windows are bare records on win_list, which is put aside for each test, so a lookup by
// name or handle meets only the windows that test made. The base fixture must be set up first
// because it creates the connection, and torn down last because the windows point to that
// connection.
struct HelpersTest : EngineTest {
    Window *saved_windows = nullptr;
    HWND saved_active = nullptr;
    ServerLine line{};

    void SetUp() override
    {
        EngineTest::SetUp();
        saved_windows = win_list;
        saved_active = win_active;
        win_list = nullptr;
        conn_reset_mode_tables(conn);
    }
    void TearDown() override
    {
        // Ends only because freeing a record also takes it off win_list. The saved list may go
        // back only once this one is empty.
        while (win_list)
            win_free_record(win_list);
        win_list = saved_windows;
        win_active = saved_active;
        EngineTest::TearDown();
    }
    // Makes a window record for the connection and enters the given nicks with their mode bits.
    // The handle is 0x6000 plus the record's id, so each window has its own and can be found by
    // it.
    Window *window(int kind, const char *name, std::vector<std::pair<const char *, int>> nicks = {})
    {
        Window *w = win_alloc_record(1);
        w->kind = kind;
        w->subtype = kind == WIN_KIND_QUERY ? 1 : 0;
        w->connection = conn;
        buf_copy(w->name, name);
        hash_init(&w->nickHash, 99);
        w->hwnd = (HWND)(uintptr_t)(0x6000 + w->id);
        for (auto &n : nicks)
            nicklist_update(n.first, w, NICK_ADD, n.second);
        return w;
    }
    // A 004-like line with the server name and version as words 3 and 4.
    ServerLine *reply(const char *raw)
    {
        // Clears only the fields that lie before text, so nothing parsed from the previous line
        // survives. There is one line per fixture: a second call overwrites what the first
        // returned.
        memset(&line, 0, offsetof(ServerLine, text));
        buf_copy(line.raw, raw);
        irc_tokenize_line(&line);
        line.conn = conn;
        return &line;
    }
    // Names the window a reply would go to. In any mode but 0 a match also takes the route away,
    // so the order of these calls matters in a test.
    std::string route_of(const char *nick, int mode)
    {
        Window *w = nullptr;
        HWND h = nullptr;
        uint32_t colour = 0;
        irc_route_find(nick, mode, conn, &w, &h, &colour);
        return w ? w->name : "(none)";
    }
};

TEST_F(HelpersTest, ServerSoftwareFromTheVersion)
{
    connected();
    struct Case {
        const char *server, *version;
        int bits;
        bool ircx;
    } cases[] = {
        {"irc.x", "2.11.2p3", 64, false},
        {"irc.x", "2.8/hybrid-7.2", 128, false},
        {"irc.x", "2.8/hybrid-5.3", 0, false},
        {"irc.x", "u2.10.12", 4 | 16, false},
        {"irc.x", "u2.9.32", 4, false},
        {"irc.x", "5.0", 32, true},
        {"irc.x", "6.1", 32, true},
        {"irc.x", "5.07", 0, false},
        {"irc.x", "bahamut-1.8", 1 | 2 | 8, false},
        {"irc.x", "dal4.4.11", 1 | 2, false},
        {"irc.x", "dal4.6", 1 | 2 | 8, false},
        {"irc.x", "dal4.3", 1, false},
        {"irc.x", "ircd-ratbox-3.0", 128, false},
        {"VirginChat.x", "2.8.x", 1024, false},
        {"irc.x", "CR1.0", 256, false},
        {"a.freenode.net", "ircd-seven", 512, false},
        {"irc.x", "hyperion-1.0", 512, false},
        {"irc.test.local", "ngircd-26.1", 0, false},
    };
    for (const Case &c : cases) {
        fake().sent.clear();
        // Starts with all sixteen bits set, so a helper that merely added its bits to the old ones
        // would fail. For "u2.10.12" the result must be exactly 4 | 16 = 20.
        conn->server_type_bits = 0xffff;
        std::string raw = std::string(":srv 004 alice ") + c.server + " " + c.version + " abc def";
        irc_detect_server_type(reply(raw.c_str()));
        EXPECT_EQ(c.bits, conn->server_type_bits) << c.version;
        EXPECT_EQ(c.ircx ? "IRCX\n" : "", fake().sent) << c.version;
    }
    // Too few words: the bits are only cleared.
    irc_detect_server_type(reply(":srv 004 alice"));
    EXPECT_EQ(0, conn->server_type_bits);
}

TEST_F(HelpersTest, OwnAddressFromTheWelcomeText)
{
    struct Case {
        const char *text;
        const char *ip_text, *host, *looked_up;
    } cases[] = {
        {"Welcome to the net alice!a@127.0.0.1", "127.0.0.1", "", "127.0.0.1 1 5"},
        {"Welcome alice!a@host.example.org.", "", "host.example.org", "host.example.org 1 5"},
        {"Welcome alice!a@host.example.org!!", "", "host.example.org", "host.example.org 1 5"},
        {"Welcome alice!a@1.2.3.4 there", "1.2.3.4", "", "1.2.3.4 1 5"},
    };
    conn->status_window = window(WIN_KIND_STATUS, "Status")->hwnd;
    for (const Case &c : cases) {
        trace_notes_clear();
        // Each case has to start with nothing known, since a known host and address together stop
        // the helper from learning new ones.
        conn->local_host[0] = conn->local_ip_text[0] = 0;
        conn->local_ip = 0;
        EXPECT_EQ(1, irc_learn_local_address(c.text, 0, 1, conn)) << c.text;
        EXPECT_STREQ(c.ip_text, conn->local_ip_text) << c.text;
        EXPECT_STREQ(c.host, conn->local_host) << c.text;
        // Reading the queue also empties it, so each case sees only its own lookup.
        EXPECT_EQ(std::vector<std::string>{c.looked_up}, taken_lookups()) << c.text;
    }
    EXPECT_EQ(0x7f000001u, [&] {
        conn->local_host[0] = 0;
        irc_learn_local_address("x@127.0.0.1", 0, 0, conn);
        return conn->local_ip;
    }());

    // No '@' and nothing known: the server is asked for the own address.
    taken_lookups();
    trace_notes_clear();
    conn->local_host[0] = conn->local_ip_text[0] = 0;
    conn->local_ip = 0;
    EXPECT_EQ(1, irc_learn_local_address("Welcome to the network", 0, 1, conn));
    EXPECT_EQ(1, conn->userhost_expected);
    ASSERT_NE(nullptr, conn->userhost_requests);
    EXPECT_EQ(10, conn->userhost_requests->kind);
    EXPECT_EQ(1, conn_local_info_pending(conn));

    // A known host with a known address is left alone.
    trace_notes_clear();
    buf_copy(conn->local_host, "me.example");
    conn->local_ip = 0x0a000001;
    EXPECT_EQ(1, irc_learn_local_address("x@other.example", 0, 1, conn));
    // The call still answers 1, but other.example is neither stored nor looked up.
    EXPECT_STREQ("me.example", conn->local_host);
    EXPECT_TRUE(taken_lookups().empty());
}

TEST_F(HelpersTest, RoutesSendRepliesToTheAskingWindowAndAge)
{
    window(WIN_KIND_STATUS, "Status");
    // The fixture's own status handle belongs to no record. Lookups that find no route fall back
    // to the status window, so it must be a real one here for route_of to name it.
    conn->status_window = win_list->hwnd;
    Window *chan = window(WIN_KIND_CHANNEL, "#a");
    Window *query = window(WIN_KIND_QUERY, "bob");
    Window *pic = window(WIN_KIND_CUSTOM, "@pic");
    pic->isPicture = 1;

    irc_route_add(chan, "bob,amy", nullptr, conn);
    irc_route_add(query, "irc.srv", "cy", conn);
    irc_route_add(pic, "dan", nullptr, conn);   // picture windows take no routes
    irc_route_add(chan, "a*", nullptr, conn);   // nor wildcard requests
    irc_route_add(chan, "", nullptr, conn);
    // Five requests were made, but only the first two left a route.
    ASSERT_EQ(2, list_count(conn->reply_routes));

    // Only the first word of the reply is matched, and case does not count.
    EXPECT_EQ("#a", route_of("AMY extra words", 0));    // mode 0 keeps the route
    EXPECT_EQ("#a", route_of("bob", 1));                // other modes take it
    EXPECT_EQ("Status", route_of("bob", 1));
    EXPECT_EQ("Status", route_of("dan", 1));
    EXPECT_EQ("Status", route_of("irc.other", 1));
    EXPECT_EQ("bob", route_of("cy", 0));                // the third field's nicks
    EXPECT_EQ("bob", route_of("irc.srv", 1));           // a dotted reply: the server field
    irc_route_add(query, "srvx", "cy", conn);
    EXPECT_EQ("Status", route_of("srvx", 0));           // undotted: only in mode 2
    EXPECT_EQ("bob", route_of("SRVX", 2));
    // One match removes a whole route. "amy" was only looked up in mode 0, yet her route went when
    // "bob" was taken; "cy" went with "irc.srv" in the same way.
    EXPECT_EQ(nullptr, conn->reply_routes);

    // A closed window's route goes at the next lookup.
    irc_route_add(query, "eve", nullptr, conn);
    // From here on query points to a freed record and must not be used again.
    win_free_record(query);
    EXPECT_EQ("Status", route_of("eve", 1));
    EXPECT_EQ(nullptr, conn->reply_routes);

    // Routes and pending WHO lists live about a minute.
    conn->reply_routes = list_append(conn->reply_routes, "x", chan->id);
    irc_pending_list_add("#a", "*!*@h", conn);
    // Each call ages the entries by one step and frees only those that are too old: 60 calls leave
    // both lists alone, the 61st empties them.
    for (int i = 0; i < 60; i++)
        irc_route_free(conn);
    EXPECT_EQ(1, list_count(conn->reply_routes));
    EXPECT_EQ(1, list_count(conn->pending_lists));
    irc_route_free(conn);
    EXPECT_EQ(nullptr, conn->reply_routes);
    EXPECT_EQ(nullptr, conn->pending_lists);

    // Routing switched off frees the routes.
    irc_route_add(chan, "zed", nullptr, conn);
    // The route for "zed" is already stored when the option goes off; the next lookup ignores it
    // and clears the list.
    option_set(OPT_ROUTE_WHOIS, 0);
    EXPECT_EQ("Status", route_of("zed", 1));
    EXPECT_EQ(nullptr, conn->reply_routes);
}

TEST_F(HelpersTest, WhoRequestsCountAndRecordOnlyWildcardMasks)
{
    Window *chan = window(WIN_KIND_CHANNEL, "#a");
    struct Case {
        const char *channel, *mask;
        int result, counter, recorded;
    } cases[] = {
        {"#a", nullptr, 1, 1, 0},
        {"#a", "*!*@h", 1, 2, 1},
        {"#a", "bob", 0, 2, 1},    // no wildcard
        {"#a", "#b*", 0, 2, 1},    // a channel name
        {"bob", nullptr, 0, 2, 1}, // not a channel
    };
    // The counter and the list carry over from row to row, so the expected numbers are running
    // totals and the order of the rows matters. A refused request changes neither.
    for (const Case &c : cases) {
        EXPECT_EQ(c.result, irc_pending_list_add(c.channel, c.mask, conn)) << c.channel << " " << (c.mask ? c.mask : "");
        EXPECT_EQ(c.counter, chan->whoPending);
        EXPECT_EQ(c.recorded, list_count(conn->pending_lists));
    }
    EXPECT_STREQ("#a *!*@h", conn->pending_lists->text);
}

TEST_F(HelpersTest, WhoisBatchesSplitAtTheLimits)
{
    connected();
    window(WIN_KIND_STATUS, "Status");
    conn->status_window = win_list->hwnd;
    Window *chan = window(WIN_KIND_CHANNEL, "#a");
    // The routes for the nicks asked about go to the active window, which the route_of check below
    // relies on.
    win_active = chan->hwnd;
    char scratch[BUF_LINE];
    // Nicks differ only in their first letter, which starts again at 'a' after 26, so a list of 30
    // holds four repeats.
    auto nicks = [](int count, int length) {
        TextLine *list = nullptr;
        for (int i = 0; i < count; i++) {
            std::string n = std::string(1, (char)('a' + i % 26)) + std::string((size_t)length - 1, 'x');
            list = list_append(list, n.c_str(), 0);
        }
        return list;
    };
    // Splits the sent bytes at each newline; an unfinished last line would be left out.
    auto lines = []() {
        std::vector<std::string> out;
        std::string s = fake().sent;
        for (size_t p; (p = s.find('\n')) != std::string::npos; s.erase(0, p + 1))
            out.push_back(s.substr(0, p));
        return out;
    };

    // 400 characters: "WHOIS " and 20-character nicks joined with ','.
    TextLine *list = nicks(30, 20);
    irc_send_whois_batch(&list, scratch, conn);
    EXPECT_EQ(nullptr, list);
    std::vector<std::string> sent = lines();
    ASSERT_EQ(2u, sent.size());
    EXPECT_LE(sent[0].size(), 400u);
    // A line of n nicks has 6 + 20n + (n - 1) characters. 18 nicks make 383; one more, with its
    // comma, would make 404, so the remaining 12 go on the second line.
    EXPECT_GT(sent[0].size() + 21, 400u);
    EXPECT_EQ(30, list_count(conn->reply_routes));
    EXPECT_EQ("#a", route_of("bxxxxxxxxxxxxxxxxxxx", 1));

    fake().sent.clear();
    conn->max_whois_targets = 2;
    list = nicks(5, 3);
    irc_send_whois_batch(&list, scratch, conn);
    EXPECT_EQ((std::vector<std::string>{"WHOIS axx,bxx", "WHOIS cxx,dxx", "WHOIS exx"}), lines());

    fake().sent.clear();
    // With the target count at 0, type bit 128 alone brings it down to one nick a line. It is the
    // bit the hybrid 7 and ratbox versions set above.
    conn->max_whois_targets = 0;
    conn->server_type_bits = 128;
    list = nicks(3, 3);
    irc_send_whois_batch(&list, scratch, conn);
    EXPECT_EQ((std::vector<std::string>{"WHOIS axx", "WHOIS bxx", "WHOIS cxx"}), lines());
}

TEST_F(HelpersTest, DelayedModesWaitFourToTenSecondsAndCheckBeforeSending)
{
    connected();
    buf_copy(conn->prefix_symbols, "@+");
    buf_copy(conn->prefix_modes, "ov");
    // The three tables run in parallel: '@', 'o' and 8 belong together, as do '+', 'v' and 2.
    conn->prefix_bits[0] = 8;
    conn->prefix_bits[1] = 2;
    // A fixed seed makes the draws the same on every run.
    rand_seed(1802, 9373);
    std::map<int, int> seen;
    for (int i = 0; i < 1000; i++) {
        irc_autoop_queue_add(7, "#a", "bob", 0, conn);
        // The tag holds the ticks left to wait. Popping the entry leaves the queue empty, so the
        // head is always the one just added.
        seen[(int)conn->delayed_modes->tag]++;
        conn->delayed_modes = list_pop_front(conn->delayed_modes);
    }
    EXPECT_EQ(4, seen.begin()->first);
    EXPECT_EQ(10, seen.rbegin()->first);
    // Seven different values between 4 and 10 means that each one came up.
    EXPECT_EQ(7u, seen.size());

    // Delay 0 sends at once.
    irc_autoop_queue_add(0, "#a", "bob", 1, conn);
    // No window for #a exists yet, so a mode without delay goes out with no check of the channel.
    EXPECT_EQ("MODE #a +v bob\n", fake().sent);
    fake().sent.clear();

    Window *chan = window(WIN_KIND_CHANNEL, "#a", {{"alice", 8 | 1}, {"bob", 1}, {"cy", 1}, {"op", 8 | 1}});
    (void)chan;
    irc_autoop_queue_add(7, "#a", "bob", 0, conn);
    irc_autoop_queue_add(7, "#a", "cy", 1, conn);
    irc_autoop_queue_add(7, "#a", "op", 0, conn);     // already an operator
    irc_autoop_queue_add(7, "#a", "gone", 0, conn);   // not on the channel
    irc_autoop_queue_add(7, "#b", "bob", 0, conn);    // no such window
    // Without the rename the entry would still name "bob", who is no longer on the channel when it
    // falls due, and no +o would be sent.
    irc_autoop_queue_rename("BOB", "bobby", conn);
    nicklist_update("bob", chan, NICK_REMOVE, 0);
    nicklist_update("bobby", chan, NICK_ADD, 1);
    // Its 30 ticks outlast the 12 run here, so the empty queue at the end shows it was dropped for
    // its form and not for its age.
    conn->delayed_modes = list_append(conn->delayed_modes, "malformed", 30);
    irc_autoop_queue_due("cy", conn);
    irc_autoop_queue_tick(conn);
    EXPECT_EQ("MODE #a +v cy\n", fake().sent);  // due at once; the malformed entry dropped
    // With the tick above this makes 12, enough for the longest delay of 10.
    for (int i = 0; i < 11; i++)
        irc_autoop_queue_tick(conn);
    EXPECT_EQ("MODE #a +v cy\nMODE #a +o bobby\n", fake().sent);
    EXPECT_EQ(nullptr, conn->delayed_modes);
}

TEST_F(HelpersTest, JoinShowModesAndAwayText)
{
    irc_join_show_add("#a, #b x,,#A", 1, conn);
    irc_join_show_add("#b", 2, conn);
    // "x" and the empty item add nothing, "#A" is the same channel as "#a", and the second "#b"
    // replaces the mode of the first, which is why 2 comes back below.
    EXPECT_EQ(2, list_count(conn->join_show));
    EXPECT_EQ(2, irc_join_show_take("#B", conn));
    EXPECT_EQ(1, irc_join_show_take("#a", conn));
    // Taking a mode removes it, so it applies to one join only.
    EXPECT_EQ(0, irc_join_show_take("#a", conn));

    ServerLine *l = reply(":me AWAY :gone for lunch");
    irc_store_away_text(l->words, 2, conn, 1);
    EXPECT_STREQ("gone for lunch", conn->away_text);
    char a[] = "AWAY", b[] = ":x", c[] = "y";
    // The joining of words stops at the null pointer, so the array must end with one.
    char *words[] = {a, b, c, nullptr};
    irc_store_away_text(words, 1, conn, 0);
    // With a last argument of 0 the leading colon stays; with 1 it is dropped.
    EXPECT_STREQ(":x y", conn->away_text);
    irc_store_away_text(words, 1, conn, 1);
    EXPECT_STREQ("x y", conn->away_text);
}

TEST_F(HelpersTest, OperatorByUserModes)
{
    buf_copy(conn->user_modes_text, "[+io]");
    EXPECT_EQ(1, irc_is_oper(conn));
    buf_copy(conn->user_modes_text, "[+ia]");
    EXPECT_EQ(0, irc_is_oper(conn));
    // Mode 'a' counts as operator only with type bit 8, the one bahamut and dal4.6 set; 'o' counts
    // without it.
    conn->server_type_bits = 8;
    EXPECT_EQ(1, irc_is_oper(conn));
}

TEST_F(HelpersTest, PrintWordsSkipsEmptyText)
{
    ServerLine *l = reply(":srv 042 alice XYZ :unique id");
    irc_print_words(l, 3, conn->status_window, 1, 1, 0);
    irc_print_words(l, 9, conn->status_window, 1, 1, 0);
    // 20817 is the fixture's status handle 0x5151 in decimal. Starting at word 9, past the end of
    // the line, printed nothing, not even an empty line.
    EXPECT_EQ(std::vector<std::string>{"20817|XYZ unique id"}, fake().prints);
}

}  // namespace
