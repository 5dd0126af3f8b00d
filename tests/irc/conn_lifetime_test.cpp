// Connection lifetimes: what names a connection follows the one that replaces it when it
// goes, and a connection made where a destroyed one was is never taken for it, neither by a
// handler that ran script nor by anything that keeps a connection for later.
#include "channel_fixture.h"
#include "extensions/place.h"
#include "extensions/sdialog.h"
#include "extensions/services.h"
#include "extensions/sockets.h"
#include "net/dns.h"
#include "net/services.h"

namespace {

// Record memory as an allocator may hand it out: the first block given back goes to the next
// record that is made.
void *lifetime_spare = nullptr;

void *lifetime_alloc(size_t size)
{
    if (void *block = lifetime_spare) {
        lifetime_spare = nullptr;
        memset(block, 0, size);
        return block;
    }
    return calloc(1, size);
}

void lifetime_free(void *record)
{
    if (lifetime_spare)
        free(record);
    else
        lifetime_spare = record;
}

struct ConnLifetime : ChannelTest {
    void SetUp() override
    {
        ChannelTest::SetUp();
        conn_record_alloc = lifetime_alloc;
        conn_record_free = lifetime_free;
    }
    void TearDown() override
    {
        ChannelTest::TearDown();
        conn_release_retired();
        conn_record_alloc = nullptr;
        conn_record_free = nullptr;
        free(lifetime_spare);
        lifetime_spare = nullptr;
    }
};

// A script in the first firing of a line ends the connection and makes a new one, which
// takes the old record's memory whenever that was given back. The handler must stop: the
// new connection is another server's, and no further firing, line or window is its.
TEST_F(ConnLifetime, AHandlerWhoseConnectionWasReplacedInAFiringStops)
{
    struct Row {
        const char *what;
        int joined;    // the channel #test with alice, bob and carol first
        int waiting;   // #test waits for the own rejoin
        const char *line;
    } rows[] = {
        {"own join", 0, 0, ":alice!~alice@127.0.0.1 JOIN :#new"},
        {"own rejoin", 1, 1, ":alice!~alice@127.0.0.1 JOIN :#test"},
        {"other's join", 1, 0, ":dave!~d@10.0.0.4 JOIN :#test"},
        {"part", 1, 0, ":bob!~b@10.0.0.2 PART #test :bye"},
        {"kick", 1, 0, ":carol!~c@10.0.0.3 KICK #test bob :out"},
        {"quit", 1, 0, ":bob!~b@10.0.0.2 QUIT :gone"},
        {"nick", 1, 0, ":bob!~b@10.0.0.2 NICK robert"},
        {"channel text", 1, 0, ":bob!~b@10.0.0.2 PRIVMSG #test :hi"},
        {"new query", 0, 0, ":dave!~d@10.0.0.4 PRIVMSG alice :hi"},
        {"notice", 1, 0, ":bob!~b@10.0.0.2 NOTICE alice :hi"},
        {"mode", 1, 0, ":bob!~b@10.0.0.2 MODE #test +o carol"},
        {"topic", 1, 0, ":bob!~b@10.0.0.2 TOPIC #test :new"},
    };
    for (const Row &r : rows) {
        if (!conn) {  // a connected one again, as the fixture makes it
            ChannelTest::TearDown();
            ChannelTest::SetUp();
        }
        if (r.joined)
            joined();
        if (r.waiting)
            chan()->channelState = 3;
        static ServerConnection *fresh;
        fresh = nullptr;
        fake().events.clear();
        fake().on_event = [](ServerConnection *c, const char *) {
            if (fresh || !conn_is_valid(c))
                return;
            conn_destroy(c);
            fixture_conn() = nullptr;
            fresh = conn_create(nullptr);
        };
        line(r.line);
        conn = nullptr;
        fake().on_event = nullptr;
        ASSERT_NE(nullptr, fresh) << r.what;
        EXPECT_EQ(1u, fake().events.size()) << r.what << ": " << ::testing::PrintToString(fake().events);
        EXPECT_EQ(nullptr, win_find_by_kind(WIN_KIND_CHANNEL, fresh)) << r.what;
        EXPECT_EQ(nullptr, win_find_by_kind(WIN_KIND_QUERY, fresh)) << r.what;
        // The loop's turn ends: the memory of the destroyed record goes back.
        conn_destroy(fresh);
        conn_release_retired();
    }
}

// Until the message loop's turn ends a destroyed record's memory goes to no other record,
// whatever the allocator would do; after it, what kept a connection with its id and
// generation no longer takes a record made at the same address for it.
TEST_F(ConnLifetime, ARecordMadeWhereADestroyedOneWasIsNotItsHolders)
{
    ServerConnection *second = conn_create(conn);
    ASSERT_NE(nullptr, second);
    ConnHold held = second;
    ScriptPlace place{};
    place_keep(&place, nullptr, second);
    EXPECT_TRUE(conn_is_valid(held));
    EXPECT_NE(0u, second->generation);
    EXPECT_NE(conn->generation, second->generation);

    conn_destroy(second);
    EXPECT_FALSE(conn_is_valid(held));
    ServerConnection *during = conn_create(conn);
    EXPECT_NE((void *)second, (void *)during);
    conn_destroy(during);

    conn_release_retired();
    ServerConnection *later = conn_create(conn);
    ASSERT_EQ((void *)second, (void *)later);  // the allocator gave the old block back
    EXPECT_TRUE(conn_is_valid(later));
    EXPECT_FALSE(conn_is_valid(held));
    HWND window = (HWND)1;
    ServerConnection *found = later;
    place_find(&place, &window, &found);
    EXPECT_EQ(nullptr, found);
    EXPECT_EQ(nullptr, window);
    // A hold taken of nothing listed is never valid, even once something is listed there.
    ConnHold none = (ServerConnection *)nullptr;
    EXPECT_FALSE(conn_is_valid(none));
    EXPECT_TRUE(conn_is_valid(ConnHold(later)));
}

// Each record of another room that names a connection follows the one that stays when that
// connection's status window closes and the connection is destroyed, and names none when
// the last one goes.
TEST_F(ConnLifetime, WhatNamesAGoneConnectionFollowsItsReplacement)
{
    struct Holder {
        const char *what;
        std::function<ServerConnection **(ServerConnection *)> make;  // its connection field
    } holders[] = {
        {"script dialog",
         [](ServerConnection *c) {
             ScriptDialog *d = sdialog_new();
             d->connection = c;
             return &d->connection;
         }},
        {"dcc chat",
         [](ServerConnection *c) {
             DccChatSession *s = dcc_chat_create();
             s->conn = c;
             return &s->conn;
         }},
        {"dcc get",
         [](ServerConnection *c) {
             DccGet *g = dcc_get_create();
             g->conn = c;
             return &g->conn;
         }},
        {"dcc send",
         [](ServerConnection *c) {
             DccSend *s = dcc_send_create();
             s->conn = c;
             return &s->conn;
         }},
        {"name lookup",
         [](ServerConnection *c) {
             DnsRequest *r = dns_create();
             r->connection = c;
             return &r->connection;
         }},
        {"script socket",
         [](ServerConnection *c) {
             ScriptSocket *s = ssock_create();
             s->connection = c;
             return &s->connection;
         }},
    };
    ServerConnection *second = conn_create(conn);
    ASSERT_NE(nullptr, second);
    std::vector<ServerConnection **> on_second, on_first;
    for (const Holder &h : holders) {
        on_second.push_back(h.make(second));
        on_first.push_back(h.make(conn));
    }
    conn_destroy(second);
    for (size_t i = 0; i < on_second.size(); i++) {
        EXPECT_EQ(conn, *on_second[i]) << holders[i].what;
        EXPECT_EQ(conn, *on_first[i]) << holders[i].what;
    }
    conn_destroy(conn);
    fixture_conn() = nullptr;
    conn = nullptr;
    for (size_t i = 0; i < on_second.size(); i++)
        EXPECT_EQ(nullptr, *on_second[i]) << holders[i].what;

    while (script_dialogs)
        sdialog_free(script_dialogs);
    dcc_records_free_all();
    ssock_free_all();
}

// A /play job is the connection's own: it ends with it, and nothing of it goes on to the
// connection that stays.
TEST_F(ConnLifetime, APlayJobEndsWithItsConnection)
{
    ServerConnection *second = conn_create(conn);
    ASSERT_NE(nullptr, second);
    PlayRequest *job = (PlayRequest *)calloc(1, sizeof(PlayRequest));
    buf_copy(job->target, "#test");
    second->play_queue = job;
    conn_destroy(second);
    EXPECT_EQ(nullptr, conn->play_queue);
}

}  // namespace
