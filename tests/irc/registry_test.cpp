// The connection registry's program-wide services: moving script timers and dialogs to a
// live connection, pruning the request guard, and the local-address warnings.
#include "irc/engine_fixture.h"

#include <cstring>

#include "extensions/services.h"
#include "irc/helpers.h"

namespace {

struct RegistryTest : EngineTest {
    ServerConnection *other = nullptr;
    ScriptTimer timers[4]{};
    ScriptDialog dialogs[2]{};
    ScriptTimer *saved_timers = nullptr;
    ScriptDialog *saved_dialogs = nullptr;

    void SetUp() override
    {
        EngineTest::SetUp();
        conn_get_current();  // conn, the first, becomes the current connection
        other = conn_create(conn);
        other->status_window = (HWND)(uintptr_t)0x5252;
        saved_timers = script_timers;
        saved_dialogs = script_dialogs;
        for (int i = 0; i < 4; i++) {
            timers[i].next = i < 3 ? &timers[i + 1] : nullptr;
            timers[i].follow_active = 1;
        }
        script_timers = &timers[0];
        dialogs[0].next = &dialogs[1];
        script_dialogs = &dialogs[0];
    }
    void TearDown() override
    {
        script_timers = saved_timers;
        script_dialogs = saved_dialogs;
        EngineTest::TearDown();
    }
    static void make_connected(ServerConnection *c)
    {
        c->connected = 1;
        c->socket = 90 + c->id;
    }
};



TEST_F(RegistryTest, TimersFollowToALiveConnectionOrFinish)
{
    // conn is the current connection (no active window): not connected, other is.
    make_connected(other);
    timers[0].offline = 1;       // runs offline: stays with the current one
    timers[1].offline = 0;       // needs a link: goes to the connected one
    timers[2].follow_active = 0; // bound to its own connection: untouched
    timers[2].connection = conn;
    timers[2].window = (HWND)(uintptr_t)0x1234;
    conn_rebind_timers();
    EXPECT_EQ(conn, timers[0].connection);
    EXPECT_EQ(conn->status_window, timers[0].window);
    EXPECT_EQ(other, timers[1].connection);
    EXPECT_EQ(other->status_window, timers[1].window);
    EXPECT_EQ(0, timers[1].repetitions);
    EXPECT_EQ((HWND)(uintptr_t)0x1234, timers[2].window);

    // With nothing connected an online timer has nowhere to run.
    other->connected = 0;
    timers[3].connection = other;
    conn_rebind_timers();
    EXPECT_EQ(-1, timers[3].repetitions);
    EXPECT_EQ(other, timers[3].connection);
    EXPECT_EQ(conn, timers[0].connection);

    // The current connection connected: every follower goes there.
    make_connected(conn);
    timers[1].repetitions = 3;
    conn_rebind_timers();
    EXPECT_EQ(conn, timers[1].connection);
    EXPECT_EQ(3, timers[1].repetitions);
}

TEST_F(RegistryTest, TimersStayWhenThereIsNoConnection)
{
    timers[0].connection = other;
    // Destroying a connection frees its timers: these records are the test's own.
    script_timers = nullptr;
    while (conn_list)
        conn_destroy(conn_list);
    conn = nullptr;
    script_timers = &timers[0];
    conn_rebind_timers();
    EXPECT_EQ(0, timers[0].repetitions);
    EXPECT_EQ(nullptr, conn_rebind_dialogs());
}

TEST_F(RegistryTest, DialogsThatFollowGetTheCurrentConnection)
{
    dialogs[0].follow_active = 1;
    dialogs[0].connection = other;
    dialogs[1].connection = other;
    EXPECT_EQ(conn, conn_rebind_dialogs());
    EXPECT_EQ(conn, dialogs[0].connection);
    EXPECT_EQ(other, dialogs[1].connection);
}

TEST_F(RegistryTest, GuardPruneDropsOnlyKindsWhoseOptionIsOff)
{
    struct Case {
        int replies_on, whois_on;
        const char *kept;  // kinds left, newest first
    } cases[] = {
        {1, 1, "54321"},
        {0, 1, "5"},
        {1, 0, "4321"},
        {0, 0, ""},
    };
    for (const Case &c : cases) {
        for (ServerConnection *x : {conn, other}) {
            list_free(&x->ctcp_guard);
            for (int kind = 1; kind <= 5; kind++)
                x->ctcp_guard = list_push_front(x->ctcp_guard, "n!u@h", 0, kind);
        }
        option_set(OPT_FLOOD_CTCP_SWITCH, c.replies_on);
        option_set(OPT_AUTO_WHOIS_GUARD, c.whois_on);
        ctcp_guard_prune();
        for (ServerConnection *x : {conn, other}) {
            std::string kept;
            for (TextLine *t = x->ctcp_guard; t; t = t->next)
                kept += std::to_string(t->tag);
            EXPECT_EQ(c.kept, kept) << c.replies_on << c.whois_on;
        }
    }
}

TEST_F(RegistryTest, LocalAddressWarningsSayWhyAndWhere)
{
    conn->local_ip = 0x7f000001;
    EXPECT_EQ(0, conn_warn_no_local_address(nullptr, conn));
    EXPECT_TRUE(fake().prints.empty());

    conn->local_ip = 0;
    conn->local_lookup_pending = 1;
    EXPECT_EQ(1, conn_warn_no_local_address((HWND)(uintptr_t)0x9999, conn));  // not a window: status
    conn->local_lookup_pending = 0;
    EXPECT_EQ(1, conn_warn_no_local_address(nullptr, conn));
    EXPECT_EQ((std::vector<std::string>{"20817|602 resolving", "20817|603 unresolved"}), fake().prints);

    EXPECT_EQ(1, conn_warn_not_connected(nullptr, conn));
    EXPECT_EQ(0, conn_local_info_pending(conn));
    // Pending USERHOST actions: only one for the own address counts.
    auto pending = [&](int kind) {
        auto *r = static_cast<UserhostRequest *>(calloc(1, sizeof(UserhostRequest)));
        r->kind = kind;
        r->next = conn->userhost_requests;
        conn->userhost_requests = r;
    };
    pending(3);
    EXPECT_EQ(0, conn_local_info_pending(conn));
    pending(10);
    EXPECT_EQ(1, conn_local_info_pending(conn));
    EXPECT_EQ(0, conn_local_info_pending(other));
}

// ---- A connection destroyed while its name lookup runs --------------------------------------

char *lookup_buffer_given = nullptr;
uintptr_t lookup_next_task = 0x4242;

HANDLE lookup_running(UINT, const char *, char *buffer, int)
{
    lookup_buffer_given = buffer;
    return (HANDLE)lookup_next_task++;
}

struct RunningLookups {
    IrcSeam seam = *fake_seam();
    RunningLookups()
    {
        lookup_next_task = 0x4242;
        seam.lookup_start = lookup_running;
        irc_set_seam(&seam);
    }
    ~RunningLookups() { irc_set_seam(fake_seam()); }
};

TEST_F(EngineTest, AConnectionDestroyedDuringItsLookupKeepsTheBufferUntilTheAnswer)
{
    RunningLookups lookups;
    int parked_before = conn_lookups_parked();
    ServerConnection *other = conn_create(conn);
    buf_copy(other->server_name, "irc.example.org");
    irc_resolve_server(other);
    ASSERT_EQ((HANDLE)(uintptr_t)0x4242, other->lookup_task);
    ASSERT_NE(nullptr, lookup_buffer_given);
    conn_destroy(other);
    EXPECT_FALSE(conn_is_valid(other));
    EXPECT_EQ(parked_before + 1, conn_lookups_parked());
    // The system writes its answer after the cancel (into freed memory, the sanitizer says, when
    // the buffer went at once); its message then frees the buffer and touches no record.
    memset(lookup_buffer_given, 0x5a, CONN_LOOKUP_BUFFER);
    conn_connect_resolved((HANDLE)(uintptr_t)0x4242, 0, -1, nullptr);
    EXPECT_EQ(parked_before, conn_lookups_parked());
    // Without a running lookup nothing is parked.
    ServerConnection *third = conn_create(conn);
    conn_destroy(third);
    EXPECT_EQ(parked_before, conn_lookups_parked());
}

TEST_F(EngineTest, ARetryAfterAResetNeverSharesTheCancelledLookupsBuffer)
{
    RunningLookups lookups;
    int parked_before = conn_lookups_parked();
    buf_copy(conn->server_name, "irc.example.org");
    conn->connecting = 1;
    irc_resolve_server(conn);
    char *first = lookup_buffer_given;
    ASSERT_EQ((HANDLE)(uintptr_t)0x4242, conn->lookup_task);
    server_reset_state(0, conn);  // a new attempt: the running lookup is cancelled
    EXPECT_EQ(nullptr, conn->lookup_task);
    EXPECT_EQ(parked_before + 1, conn_lookups_parked());
    irc_resolve_server(conn);
    ASSERT_EQ((HANDLE)(uintptr_t)0x4243, conn->lookup_task);
    char *second = conn->lookup_buffer;
    ASSERT_NE(first, second);
    second[0] = 'k';
    // The old lookup answers late: into its own buffer, and its message changes nothing.
    memset(first, 0x5a, CONN_LOOKUP_BUFFER);
    conn_connect_resolved((HANDLE)(uintptr_t)0x4242, 0, -1, nullptr);
    EXPECT_EQ(parked_before, conn_lookups_parked());
    EXPECT_TRUE(conn_is_valid(conn));
    EXPECT_EQ((HANDLE)(uintptr_t)0x4243, conn->lookup_task);
    EXPECT_EQ('k', conn->lookup_buffer[0]);
    conn_lookup_cancel(conn);
    conn_connect_resolved((HANDLE)(uintptr_t)0x4243, 0, -1, nullptr);
    EXPECT_EQ(parked_before, conn_lookups_parked());
}

}  // namespace
