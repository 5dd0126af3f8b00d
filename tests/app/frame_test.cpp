#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/trace.h"
#include "core/textline.h"
#include "dialogs/chantools.h"
#include "dialogs/prompts.h"
#include "dialogs/services.h"
#include "display/services.h"
#include "events/services.h"
#include "extensions/irclink.h"
#include "irc/services.h"
#include "net/services.h"
#include "script/services.h"
#include "media/services.h"
#include "media/urls.h"
#include "app/cmdline.h"
#include "app/frame.h"
#include "app/services.h"
#include "app/tick.h"

#include "dcc_sessions.h"
#include "media/update.h"
#include "support/dialog_runs.h"
#include "support/env.h"
#include "app/switchbar.h"

namespace {

// What the frame did to the window system.
struct Effects {
    std::vector<std::pair<UINT, UINT>> armed;  // id, ms
    std::vector<UINT> killed;
    std::vector<std::vector<intptr_t>> posted, sent;
    int topmost = 0;
    int in_front = 0;
    std::map<HWND, int> hidden;
};
Effects fx;

void fx_set_timer(UINT id, UINT ms) { fx.armed.push_back({id, ms}); }
void fx_kill_timer(UINT id) { fx.killed.push_back(id); }
void fx_post(UINT m, WPARAM w, LPARAM l) { fx.posted.push_back({(intptr_t)m, (intptr_t)w, (intptr_t)l}); }
LRESULT fx_send(UINT m, WPARAM w, LPARAM l)
{
    fx.sent.push_back({(intptr_t)m, (intptr_t)w, (intptr_t)l});
    return 0;
}
void fx_keep_on_top() { fx.topmost++; }
int fx_in_front() { return fx.in_front; }
int fx_shown(HWND w) { return fx.hidden.count(w) ? 0 : 1; }
void fx_send_window(HWND, UINT, WPARAM, LPARAM) {}
void fx_update_title() {}
const FrameSeam fx_seam = {fx_set_timer, fx_kill_timer, fx_post,        fx_send,        fx_keep_on_top,
                           fx_in_front,  fx_shown,      fx_send_window, fx_update_title};

HWND frame_handle(uintptr_t v) { return reinterpret_cast<HWND>(v); }

int count_of(const char *name)
{
    return (int)std::count(trace_calls().begin(), trace_calls().end(), name);
}

std::vector<std::string> frame_notes_of(const char *name)
{
    std::vector<std::string> out;
    std::string prefix = std::string(name) + "\t";
    for (const std::string &n : trace_notes())
        if (n.compare(0, prefix.size(), prefix) == 0)
            out.push_back(n.substr(prefix.size()));
    return out;
}

struct FrameTest : ::testing::Test, DccSessions {
    void SetUp() override
    {
        fx = Effects();
        frame_set_seam(&fx_seam);
        app_frame_hwnd = frame_handle(0x1);
        trace_calls_clear();
        // The bar's redraws join the record of calls, as the native build's do.
        switchbar_redraw_observer = [](Window *) { trace_call("switchbar_redraw"); };
        treebar_sync_observer = [](HWND, int) { trace_call("treebar_sync"); };
        trace_notes_clear();
        options_reset_defaults();
        bar_refresh_counter = 0;
        keep_on_top_ticks = 0;
        app_active_hwnd = app_active_last_seen = app_last_active_child = nullptr;
        list_dcc_sessions();
        event_trace_set(1);
    }
    void TearDown() override
    {
        treebar_sync_observer = nullptr;
        event_trace_set(0);
        frame_set_seam(nullptr);
        app_frame_hwnd = nullptr;
        options_reset_defaults();
        unlist_dcc_sessions();
        list_free(&url_queue);
        app_exit_mode = EXIT_RUNNING;
        lock_locked_value[0] = lock_session_hash[0] = lock_options_hash[0] = 0;
        lock_request_busy = 0;
        cmdline_reset();
        identd_enabled = dcc_server_enabled = 0;
        options_opened_at_startup = 0;
        app_active_hwnd = app_active_last_seen = app_last_active_child = nullptr;
    }
};

// Lookups the frame makes before a handler, and calls the handlers make of their own.
bool is_lookup(const std::string &name)
{
    return name.find("_find_by_socket") != std::string::npos;
}

// The speech characters' message carries the start-up probe flag in lParam: the probe asks
// for the server (none here) and says it is unusable; the plain follow-up leaves that alone.
// (The name lookup, which takes the status first and the task second, and the ident
// server's events are answered through the frame by the tests of tests/net; the
// connection-help tip's kind by those of tests/dialogs; the channels folder's below.)
TEST_F(FrameTest, TheSpeechCharactersMessageCarriesTheProbeFlag)
{
    const struct {
        LPARAM lparam;
        int usable_after;
    } cases[] = {{0, 1}, {1, 0}};
    for (const auto &c : cases) {
        agent_server_usable = 1;
        LRESULT result = -1;
        EXPECT_EQ(1, frame_on_private(0x8047, 0, c.lparam, &result));
        EXPECT_EQ(c.usable_after, agent_server_usable) << c.lparam;
    }
    agent_server_usable = 0;
}

// The channels folder's post names its connection by id and its placement in lParam: a
// connection closed before the post arrives, or another made at its address, is not opened
// on; the folder then opens on the current connection.
TEST_F(FrameTest, TheChannelsFolderPostTakesItsConnectionByIdOnly)
{
    static std::vector<std::string> opened;
    static ChanFolderUi ui = {};
    ui.folder = [](ServerConnection *c, int placement) {
        opened.push_back(std::to_string((uintptr_t)c) + " " + std::to_string(placement));
    };
    chanfolder_set_ui(&ui);
    ServerConnection *a = conn_create(nullptr);
    ServerConnection *b = conn_create(nullptr);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    auto opened_with = [](WPARAM wparam, LPARAM lparam) {
        opened.clear();
        LRESULT result = -1;
        EXPECT_EQ(1, frame_on_private(0x8053, wparam, lparam, &result));
        return opened;
    };
    auto as_text = [](ServerConnection *c, int placement) {
        return std::vector<std::string>{std::to_string((uintptr_t)c) + " " + std::to_string(placement)};
    };
    EXPECT_EQ(as_text(a, 1), opened_with((WPARAM)a->id, 1));
    EXPECT_EQ(as_text(b, 5), opened_with((WPARAM)b->id, 5));
    ServerConnection *current = conn_get_current();
    ASSERT_NE(nullptr, current);
    ServerConnection *gone = current == a ? b : a;
    const int gone_id = gone->id;
    EXPECT_EQ(as_text(current, 2), opened_with((WPARAM)(uintptr_t)gone, 2));
    conn_destroy(gone);
    EXPECT_EQ(as_text(current, 3), opened_with((WPARAM)gone_id, 3));
    conn_destroy(gone == a ? b : a);
    chanfolder_set_ui(nullptr);
}

TEST_F(FrameTest, ValuesOutsideTheTableGoToTheDefaultProcedure)
{
    const UINT others[] = {0x800A, 0x8013, 0x8017, 0x801B, 0x8020, 0x8021, 0x8025, 0x8028, 0x8036, 0x803B,
                           0x8040, 0x8044, 0x8046, 0x8049, 0x804A, 0x804E, 0x8050, 0x8052, 0x8055, 0x8058,
                           0x8059, 0x805C, 0x805D, 0x8063, 0x8064, 0x806E, 0x8096};
    for (UINT m : others) {
        LRESULT result;
        EXPECT_EQ(0, frame_on_private(m, 0, 0, &result)) << std::hex << m;
    }
    EXPECT_TRUE(trace_calls().empty());
}

TEST_F(FrameTest, SocketMessagesForGoneRecordsDoNothing)
{
    dcc_gets = nullptr;
    dcc_sends = nullptr;
    dcc_chats = nullptr;
    LRESULT result;
    for (UINT m : {0x800Fu, 0x8010u, 0x8012u, 0x8014u, 0x8015u, 0x8016u, 0x801Cu, 0x801Du, 0x801Fu})
        EXPECT_EQ(1, frame_on_private(m, 99, 1, &result));
    for (const std::string &name : trace_calls())
        EXPECT_TRUE(is_lookup(name)) << name;
}

TEST_F(FrameTest, ThreeBarRefreshesGiveOneRedraw)
{
    LRESULT result;
    bar_refresh_counter = 3;
    frame_on_private(MSG_BAR_REFRESH, 0, 0, &result);
    frame_on_private(MSG_BAR_REFRESH, 0, (LPARAM)0x77, &result);
    EXPECT_EQ(0, count_of("switchbar_redraw"));
    frame_on_private(MSG_BAR_REFRESH, 0, (LPARAM)0x78, &result);
    EXPECT_EQ(1, count_of("switchbar_redraw"));
    EXPECT_EQ(2, count_of("treebar_sync"));
    EXPECT_EQ(0, bar_refresh_counter);
    // A stray post with nothing counted still redraws and leaves the counter at 0.
    frame_on_private(MSG_BAR_REFRESH, 0, 0, &result);
    EXPECT_EQ(2, count_of("switchbar_redraw"));
    EXPECT_EQ(0, bar_refresh_counter);
}

TEST_F(FrameTest, UnknownTimersGoToTheDeferredSocketReads)
{
    // The deferred reads and the connection upkeep are built: tests/irc follows those timers.
    for (UINT_PTR id : {125u, 135u, 140u, 200u, 5000u})
        frame_on_timer(id);
    // A check at its last second is given up by its timer.
    update_state.checking = 1;
    update_state.ticks = 59;
    frame_on_timer(TIMER_UPDATE_CHECK);
    EXPECT_EQ(0, update_state.checking);
    EXPECT_EQ(0, update_state.ticks);
}

TEST_F(FrameTest, KeepOnTopTimerKillsItselfAfterItsEleventhTick)
{
    option_set(OPT_MAIN_ON_TOP, 1);
    for (int i = 1; i <= 11; i++) {
        frame_on_timer(TIMER_KEEP_ON_TOP);
        EXPECT_EQ(i == 11 ? 1 : 0, (int)fx.killed.size()) << i;
    }
    EXPECT_EQ(11, fx.topmost);
    // Armed again later it runs once each time.
    frame_on_timer(TIMER_KEEP_ON_TOP);
    EXPECT_EQ(2, (int)fx.killed.size());
    option_set(OPT_MAIN_ON_TOP, 0);
    frame_on_timer(TIMER_KEEP_ON_TOP);
    EXPECT_EQ(12, fx.topmost);
}

TEST_F(FrameTest, CloseGuardAndPanelTimersEachStopOnTheirOwn)
{
    Window *w = (Window *)calloc(1, sizeof(Window));
    w->closeGuard = 150;
    Window *saved = win_list;
    win_list = w;
    // The close guard counts down on its own timer and does not keep the panel timer going.
    nicklist_panel_timer_on = 1;
    frame_on_timer(TIMER_NICKLIST_PANEL);
    EXPECT_EQ(150, w->closeGuard);
    EXPECT_EQ(std::vector<UINT>{TIMER_NICKLIST_PANEL}, fx.killed);
    EXPECT_EQ(0, nicklist_panel_timer_on);
    fx.killed.clear();
    frame_on_timer(TIMER_CLOSE_GUARD);
    EXPECT_EQ(50, w->closeGuard);
    frame_on_timer(TIMER_CLOSE_GUARD);
    EXPECT_EQ(0, w->closeGuard);
    EXPECT_TRUE(fx.killed.empty());
    frame_on_timer(TIMER_CLOSE_GUARD);
    EXPECT_EQ(std::vector<UINT>{TIMER_CLOSE_GUARD}, fx.killed);
    win_list = saved;
    free(w);
}

char *heap(const char *text) { return strdup(text); }

std::vector<std::string> frame_opened;

// The link warning of the opener: the addresses asked about are noted and none opens.
int frame_decline_link(char *url)
{
    frame_opened.push_back(url);
    return 0;
}

TEST_F(FrameTest, UrlQueueOpensInArrivalOrderAndNotWhileClosing)
{
    frame_opened.clear();
    url_open_seam.warn = frame_decline_link;
    frame_url_queue_add(heap("http://one/"));
    EXPECT_EQ(std::vector<std::string>{"http://one/"}, frame_opened);
    EXPECT_EQ(nullptr, url_queue);

    // An earlier handling is still draining: the new text waits for it.
    url_queue = list_append(nullptr, "http://first/", 0);
    frame_url_queue_add(heap("http://second/"));
    EXPECT_EQ(1u, frame_opened.size());
    EXPECT_EQ(2, list_count(url_queue));
    list_free(&url_queue);

    app_exit_mode = EXIT_END;
    frame_url_queue_add(heap("http://late/"));
    EXPECT_EQ(1u, frame_opened.size());
    EXPECT_EQ(nullptr, url_queue);
    frame_url_queue_add(nullptr);
    url_open_seam.warn = link_warn;
}

TEST_F(FrameTest, LockRequests)
{
    lock_request_busy = 1;
    EXPECT_EQ(0, frame_lock_request(1));
    lock_request_busy = 0;

    // No password yet and the dialog cancelled: not locked.
    DialogRuns runs;
    EXPECT_EQ(0, frame_lock_request(1));
    ASSERT_EQ(1u, runs.runs.size());
    EXPECT_EQ(0u, runs.runs[0].find("600\t"));
    EXPECT_EQ("", std::string(lock_locked_value));
    buf_copy(lock_session_hash, "session");
    EXPECT_EQ(1, frame_lock_request(1));
    EXPECT_EQ("session", std::string(lock_locked_value));
    buf_copy(lock_options_hash, "options");
    EXPECT_EQ(1, frame_lock_request(1));
    EXPECT_EQ("options", std::string(lock_locked_value));
    // A wrong password (the dialog answers 0) leaves it locked.
    EXPECT_EQ(0, frame_lock_request(2));
    EXPECT_EQ("options", std::string(lock_locked_value));
    EXPECT_EQ(0, lock_request_busy);
    // The dialog's OK unlocks.
    runs.answer = 1;
    EXPECT_EQ(1, frame_lock_request(2));
    EXPECT_EQ("", std::string(lock_locked_value));
}

TEST_F(FrameTest, PostStartArmsTimersStartsListenersThenConnects)
{
    identd_enabled = 1;
    option_set(OPT_FINGER_SERVER_ON, 0);
    dcc_server_enabled = 1;
    app_post_start();
    std::vector<std::pair<UINT, UINT>> armed = {{TIMER_KEEP_ON_TOP, 100}, {TIMER_MAIN_TICK, 1000}};
    EXPECT_EQ(armed, fx.armed);
    std::vector<std::vector<intptr_t>> sent = {{MSG_AGENT_VISIBILITY, 0, 1}, {MSG_IDENTD_START, 0, 0},
                                               {MSG_DCC_SERVER_START, 0, 0}};
    EXPECT_EQ(sent, fx.sent);
    EXPECT_EQ(0, app_events_held);
    EXPECT_EQ(std::vector<std::string>{"65"}, frame_notes_of("remote_fire_load_start"));
}

// Only the exact switch keeps the one-second tick off; any other value leaves it on.
TEST_F(FrameTest, TheOneSecondTickIsLeftToTheCallerOnlyWhenAskedExactly)
{
    const struct {
        const char *value;
        int ticking;
    } cases[] = {{nullptr, 1}, {"1", 0}, {"0", 1}, {"", 1}, {"10", 1}, {"yes", 1}};
    for (const auto &c : cases) {
        set_env("QUIB_MANUAL_TICK", c.value);
        fx.armed.clear();
        app_post_start();
        const bool armed = std::count(fx.armed.begin(), fx.armed.end(), std::make_pair(TIMER_MAIN_TICK, 1000u)) == 1;
        EXPECT_EQ(c.ticking, armed ? 1 : 0) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(1, std::count(fx.armed.begin(), fx.armed.end(), std::make_pair(TIMER_KEEP_ON_TOP, 100u)));
    }
    set_env("QUIB_MANUAL_TICK", nullptr);
}

TEST_F(FrameTest, PostStartTurnsTheLocalAddressIntoANumber)
{
    ServerConnection *created = conn_list ? nullptr : conn_create(nullptr);
    ServerConnection *conn = conn_list;  // the first connection
    ASSERT_NE(nullptr, conn);
    const struct {
        const char *text;
        uint32_t ip;
        const char *left;
    } cases[] = {{"192.168.1.20", 0xC0A80114u, "192.168.1.20"},
                 {"10.0.0.256", 0, ""},
                 {"host.example", 0, ""},
                 {"1.2.3", 0, ""},
                 {"1.2.3.4.5", 0, ""}};
    for (const auto &c : cases) {
        buf_copy(conn->saved_local_ip_text, c.text);
        conn->saved_local_ip = 0;
        conn->local_ip = 0;
        app_post_start();
        EXPECT_EQ(c.ip, conn->local_ip) << c.text;
        EXPECT_STREQ(c.left, conn->saved_local_ip_text) << c.text;
    }
    conn->saved_local_ip_text[0] = 0;
    if (created)
        conn_destroy(created);
}

TEST_F(FrameTest, AutomaticConnectionTakesTheFirstThatApplies)
{
    struct Case {
        const char *line;
        int connect_on_start, options_at_start, closing;
        const char *want;
    } cases[] = {
        {"-noconnect -shost", 1, 1, 0, ""},
        {"-shost", 1, 1, 1, ""},
        {"-shost irc://h/c", 1, 1, 0, "/!.server h 6667 -l -j #c"},
        {"-shost", 0, 1, 0, "conn_schedule_connect"},
        {"-j#a", 0, 1, 0, "conn_schedule_connect"},
        {"", 1, 0, 0, "conn_schedule_connect"},
        {"", 0, 1, 0, "options"},
        {"", 1, 1, 0, "conn_schedule_connect options"},
        {"", 0, 0, 0, ""},
    };
    CmdlineSeam keep = {[](int, const char *, const char *) {}, [](const char *) { return 0; }};
    cmdline_set_seam(&keep);
    // A link switches the server without asking first.
    static std::string link_ran;
    irclink_run = [](ServerConnection *, const char *command) {
        link_ran += command;
        return 1;
    };
    option_set(OPT_IRC_LINKS_HANDLE, 0);
    // A first connection with a whole identity: scheduling a connect arms its connect delay.
    ServerConnection *created = conn_list ? nullptr : conn_create(nullptr);
    ServerConnection *first = conn_list;
    buf_copy(first->saved_full_name, "Alice Real");
    buf_copy(first->saved_email, "alice@example.org");
    buf_copy(first->saved_nick, "alice");
    buf_copy(first->saved_host, "irc.example.org");
    buf_copy(first->saved_port, "6667");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        cmdline_reset();
        cmdline_parse_text(c.line);
        option_set(OPT_CONNECT_ON_START, c.connect_on_start);
        option_set(OPT_CONNECT_OPTIONS_AT_START, c.options_at_start);
        app_exit_mode = c.closing ? EXIT_END : EXIT_RUNNING;
        trace_calls_clear();
        fx.posted.clear();
        options_opened_at_startup = 0;
        first->connect_delay_ms = 0;
        link_ran.clear();
        app_autoconnect();
        std::string did = link_ran;
        if (first->connect_delay_ms)
            did += (did.empty() ? "" : " ") + std::string("conn_schedule_connect");
        if (!fx.posted.empty()) {
            EXPECT_EQ((std::vector<intptr_t>{WM_COMMAND_MESSAGE, 159, 2}), fx.posted[0]);
            EXPECT_EQ(1, options_opened_at_startup);
            did += did.empty() ? "options" : " options";
        }
        EXPECT_EQ(c.want, did);
        EXPECT_EQ(1, count_of("remote_fire_load_start"));
    }
    cmdline_set_seam(nullptr);
    irclink_run = irclink_run_command;
    option_set(OPT_IRC_LINKS_HANDLE, 1);
    first->saved_host[0] = 0;
    first->connect_delay_ms = 0;
    if (created)
        conn_destroy(created);
}

TEST_F(FrameTest, AppActiveFiresOnChangeOnlyAndActiveOnNewChildren)
{
    fx.in_front = 1;
    app_on_activate(frame_handle(0x10), 3);
    fx.in_front = 1;
    app_on_activate(frame_handle(0x10), 3);
    EXPECT_EQ(std::vector<std::string>{"APPACTIVE"}, frame_notes_of("event_fire"));
    EXPECT_EQ(std::vector<UINT>({TIMER_ACTIVATE, TIMER_ACTIVATE}), fx.killed);
    EXPECT_EQ(2, (int)fx.armed.size());

    // Switching between two windows of the program fires only ACTIVE.
    app_on_activate(frame_handle(0x20), 4);
    app_on_activate(frame_handle(0x21), 4);
    app_on_activate(frame_handle(0x21), 4);
    EXPECT_EQ((std::vector<std::string>{"APPACTIVE", "ACTIVE", "ACTIVE"}), frame_notes_of("event_fire"));

    // Leaving the program fires APPACTIVE again, and ACTIVE for the child coming back.
    fx.in_front = 0;
    app_on_activate(nullptr, 0);
    EXPECT_EQ(nullptr, app_active_hwnd);
    fx.in_front = 1;
    app_on_activate(frame_handle(0x21), 4);
    EXPECT_EQ((std::vector<std::string>{"APPACTIVE", "ACTIVE", "ACTIVE", "APPACTIVE", "APPACTIVE", "ACTIVE"}),
              frame_notes_of("event_fire"));

    // A minimised child is forgotten, so that it fires again.
    fx.hidden[frame_handle(0x21)] = 1;
    app_on_activate(frame_handle(0x21), 4);
    EXPECT_EQ(nullptr, app_last_active_child);
}

}  // namespace
