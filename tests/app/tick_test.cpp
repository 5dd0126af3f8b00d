#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/trace.h"
#include "dialogs/services.h"
#include "display/cnick.h"
#include "display/log.h"
#include "display/services.h"
#include "events/scriptwatch.h"
#include "events/services.h"
#include "extensions/htable.h"
#include "extensions/services.h"
#include "extensions/timers.h"
#include "irc/services.h"
#include "irc/helpers.h"
#include "media/update.h"
#include "net/proxy.h"
#include "net/services.h"
#include "script/services.h"
#include "app/services.h"
#include "app/tick.h"
#include "app/switchbar.h"
#include "support/dde_fake.h"
#include "support/dll_fake.h"

namespace {

TEST(TickElapsed, ClockChangesCountAsOneSecond)
{
    const int32_t last = 1000000;
    const struct {
        int32_t delta;
        int elapsed;
    } cases[] = {{1, 1}, {0, 1}, {-3600, 1}, {7200, 1}, {600, 600}, {3600, 3600}, {3601, 1}, {-1, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(c.elapsed, tick_elapsed(last + c.delta, last)) << c.delta;
    EXPECT_EQ(1, tick_elapsed(INT32_MIN, INT32_MAX));
    EXPECT_EQ(1, tick_elapsed(INT32_MAX, INT32_MIN));
}

struct Clock {
    int32_t now = 5000;
    std::vector<HWND> cancelled;
    std::set<HWND> open;
};
Clock clock_state;

int32_t fake_now() { return clock_state.now; }
int fake_open(HWND d) { return clock_state.open.count(d) ? 1 : 0; }
void fake_cancel(HWND d) { clock_state.cancelled.push_back(d); }
const TickSeam tick_fake_seam = {fake_now, fake_open, fake_cancel};

HWND tick_handle(uintptr_t v) { return reinterpret_cast<HWND>(v); }

// The day tick and the recolouring pass each read their clock once per call: the clocks
// note the call, so that the order check sees them among the stand-ins.
int64_t noting_log_clock()
{
    trace_call("log_day_tick");
    return 1000000;
}
uint64_t noting_ticks()
{
    trace_call("nicklist_recolour_marked");
    return 0;
}
const CnickSeam noting_cnick_seam = {ulist_list_levels, noting_ticks};
// The watcher starts on the folders of the loaded files; no thread is made.
const ScriptWatchSeam noting_watch_seam = {[](TextLine *) {
                                               trace_call("scriptwatch_start");
                                               return 1;
                                           },
                                           [] { trace_call("scriptwatch_stop"); },
                                           [](ScriptFile *) { return 0; }};

// Stand-ins that the tick itself calls (others they call in turn are left out).
const char *const upkeep[] = {"scriptwatch_start", "switchbar_blink_start",
                              "log_day_tick",       "dde conversation closed",
                              "nicklist_recolour_marked", "update_check_start",
                              // the connection upkeep: a retry that counts down refreshes the status
                              // caption, and with no status window only the switchbar is redrawn
                              "switchbar_redraw"};

std::vector<std::string> upkeep_calls()
{
    std::vector<std::string> out;
    for (const std::string &c : trace_calls())
        for (const char *u : upkeep)
            if (c == u)
                out.push_back(c);
    return out;
}

// The check reads the clock first thing once it runs: that read joins the record of calls.
int64_t noting_update_clock()
{
    trace_call("update_check_start");
    return 0;
}
int no_download(DownloadJob *) { return 0; }
const UpdateSeam noting_update_seam = {no_download, nullptr, noting_update_clock, nullptr};

struct TickTest : ::testing::Test {
    Window *saved_windows = nullptr;
    ServerConnection *saved_conns = nullptr;
    ServerConnection conn;
    std::vector<Window *> windows;
    DccSend send{};
    DccGet get{};
    DccChatSession chat{};
    ProxyRequest *proxy = nullptr;
    ScriptTimer *timer = nullptr;
    DdeFake dde;
    DllFake dll;
    int64_t (*saved_log_clock)() = nullptr;
    ScriptFile alias_file{};
    ScriptFile *saved_alias_files = nullptr;

    void SetUp() override
    {
        clock_state = Clock();
        tick_set_seam(&tick_fake_seam);
        update_set_seam(&noting_update_seam);
        update_state.checking = 0;
        saved_log_clock = log_clock;
        log_clock = noting_log_clock;
        cnick_set_seam(&noting_cnick_seam);
        scriptwatch_set_seam(&noting_watch_seam);
        saved_alias_files = alias_files;
        app_last_tick_time = clock_state.now - 1;
        options_reset_defaults();
        trace_calls_clear();
        // The bar's redraws join the record of calls, as the native build's do.
        switchbar_redraw_observer = [](Window *) { trace_call("switchbar_redraw"); };
        switchbar_blink_start_observer = [] { trace_call("switchbar_blink_start"); };
        trace_notes_clear();
        main_tick_running = 0;
        update_check_pending = 0;
        saved_windows = win_list;
        win_list = nullptr;
        saved_conns = conn_list;
        conn = ServerConnection();
        conn.socket = -1;
        conn.retry_pending = 1;
        conn.connect_delay_ms = 1000000;
        conn.lag_countdown = 600;
        conn_list = &conn;
    }
    void TearDown() override
    {
        switchbar_blink_start_observer = nullptr;
        tick_set_seam(nullptr);
        update_set_seam(nullptr);
        log_clock = saved_log_clock;
        cnick_set_seam(nullptr);
        scriptwatch_stop();
        scriptwatch_set_seam(nullptr);
        alias_files = saved_alias_files;
        options_reset_defaults();
        script_files_changed = 0;
        switchbar_blinking = 0;
        htable_free_all();
        dll_loaded_count = var_timed_count = ignore_timed_count = 0;
        dde_client_idle_countdown = dcc_server_timeout = identd_countdown = 0;
        dcc_chat_confirm_dialog = dcc_get_confirm_dialog = nullptr;
        dcc_chat_confirm_timeout = dcc_get_confirm_timeout = 0;
        dcc_sends = nullptr;
        dcc_gets = nullptr;
        dcc_chats = nullptr;
        proxy_free_all();
        // The hand-made timer is in no index of the timers, so timer_free would pass it by.
        while (script_timers) {
            ScriptTimer *t = script_timers;
            if (timer_is_valid(t)) {
                timer_free(t);
            } else {
                script_timers = t->next;
                free(t->command);
                free(t);
            }
        }
        nicklist_recolour_pending = 0;
        update_check_pending = 0;
        options_dialog_hwnd = nullptr;
        win_list = saved_windows;
        conn_list = saved_conns;
        for (Window *w : windows)
            free(w);
    }
    void add_window()
    {
        Window *w = (Window *)calloc(1, sizeof(Window));
        w->next = win_list;
        win_list = w;
        windows.push_back(w);
    }
    void everything_due()
    {
        // A file loaded from a folder the watcher does not watch yet.
        strcpy(alias_file.path, "C:\\scripts\\a.ini");
        alias_files = &alias_file;
        script_files_changed = 1;
        // A counting hash item: the tick writes its next value.
        ScriptHashTable *t = htable_make("ticked", 1);
        htable_set(t, "n", "1", -1);
        htable_timed_list = list_append(nullptr, "ticked n", 0);
        htable_timed_list->num1 = 1;
        htable_timed_list->num2 = 1;
        // A kept DLL on its last idle second is offered unloading.
        dll.add("tick.dll");
        ScriptDll *kept = (ScriptDll *)calloc(1, sizeof(ScriptDll));
        strcpy(kept->path, "C:\\tick.dll");
        kept->module = DllFake::load(kept->path);
        kept->keep = 1;
        kept->idle = 599;
        dll_list = kept;
        dll_loaded_count = 1;
        option_set(OPT_DCC_IGNORE_TIMED, 1);
        // A DDE conversation on its last idle second.
        dde.servers = {"Peer"};
        dde.on_disconnect = [] { trace_call("dde conversation closed"); };
        dde_client_transaction("Peer", "T", "i", nullptr, 2, 0);
        dde_client_idle_countdown = 1;
        var_timed_count = 1;
        ignore_timed_count = 1;
        dcc_server_timeout = 1;
        identd_countdown = 1;
        dcc_sends = &send;
        send.state = 2;
        dcc_gets = &get;
        get.state = 2;
        dcc_chats = &chat;
        chat.state = 3;
        // A proxy request counts its seconds down.
        proxy = proxy_create();
        proxy->seconds_left = 5;
        // A second timer long due: the tick runs its command and counts its repetition.
        timer = (ScriptTimer *)calloc(1, sizeof(ScriptTimer));
        strcpy(timer->name, "due");
        timer->interval = 1;
        timer->repetitions = 5;
        timer->offline = 1;
        timer->connection = &conn;
        timer->start_hour = timer->start_minute = -1;
        timer->command = strdup("bunset &none");
        script_timers = timer;
        nicklist_recolour_pending = 1;
        update_check_pending = 1;
        // The file-type filter is off and waits to come back.
        option_set(OPT_DCC_IGNORE_OPTION, 0);
        option_set(OPT_DCC_IGNORE_MODE, 2);
        option_set(OPT_DCC_IGNORE_COUNTDOWN, 5);
    }
    // Seconds the connection was online, from its counters.
    int online_seconds() const
    {
        return (conn.online_hours * 60 + conn.online_minutes) * 60 + conn.online_seconds;
    }
};

TEST_F(TickTest, UpkeepRunsInItsFixedOrderConnectionsLast)
{
    everything_due();
    main_tick();
    std::vector<std::string> want(std::begin(upkeep), std::end(upkeep));
    EXPECT_EQ(want, upkeep_calls());
    EXPECT_EQ((std::vector<std::string>{"load tick.dll", "UnloadDll tick.dll 1", "free tick.dll"}), dll.take());
    // A chat counts its idle seconds (tests/net follows the rest).
    EXPECT_EQ(1, chat.idle_seconds);
    // So do a get that is connecting and a send that is sending.
    EXPECT_EQ(1, get.idle_seconds);
    EXPECT_EQ(1, send.idle_seconds);
    // The ident server's client is closed by tests/net.
    EXPECT_EQ(0, identd_countdown);
    EXPECT_EQ(4, proxy->seconds_left);
    EXPECT_STREQ((const char *)hash_find("n", nullptr, &htable_find("ticked")->table), "2");
    ASSERT_EQ(timer, script_timers);
    EXPECT_EQ(4, timer->repetitions);
    EXPECT_EQ(4, option_get(OPT_DCC_IGNORE_COUNTDOWN));
}

TEST_F(TickTest, TimedIgnoresCountDownWhileAnyIsListed)
{
    ignore_timed_list = list_push_front(nullptr, "*!*@h", 0, 3);
    ignore_timed_list->text2 = strdup("*");
    ignore_timed_count = 1;
    main_tick();
    ASSERT_NE(nullptr, ignore_timed_list);
    EXPECT_EQ(2, ignore_timed_list->tag);
    ignore_timed_count = 0;
    main_tick();
    EXPECT_EQ(2, ignore_timed_list->tag);
    list_free(&ignore_timed_list);
}

TEST_F(TickTest, NothingDueRunsOnlyTheUnconditionalSteps)
{
    switchbar_blinking = 1;
    option_set(OPT_DCC_IGNORE_TIMED, 0);
    main_tick();
    std::vector<std::string> want = {"log_day_tick", "switchbar_redraw"};
    EXPECT_EQ(want, upkeep_calls());
}

TEST_F(TickTest, ConnectionsGetTheMeasuredSeconds)
{
    // A connected link counts its online time by the seconds it is given.
    conn.retry_pending = 0;
    conn.connected = 1;
    conn.socket = 5;
    app_last_tick_time = clock_state.now;
    const int32_t steps[] = {1, -3600, 7200, 600};
    for (int32_t step : steps) {
        clock_state.now += step;
        main_tick();
        EXPECT_EQ(clock_state.now, app_last_tick_time);
    }
    EXPECT_EQ(1 + 1 + 1 + 600, online_seconds());
}

TEST_F(TickTest, EveryWindowIdlesOneSecondPerTick)
{
    add_window();
    add_window();
    win_list->idleSeconds = 40;
    for (int i = 0; i < 3; i++)
        main_tick();
    EXPECT_EQ(43, windows[1]->idleSeconds);
    EXPECT_EQ(3, windows[0]->idleSeconds);
}

TEST_F(TickTest, TickInsideATickIsDropped)
{
    add_window();
    main_tick_running = 1;
    const int32_t before = app_last_tick_time;
    main_tick();
    EXPECT_TRUE(trace_calls().empty());
    EXPECT_EQ(before, app_last_tick_time);
    EXPECT_EQ(0, windows[0]->idleSeconds);
    EXPECT_EQ(1, main_tick_running);
}

TEST_F(TickTest, CountdownsEndOnTheirOwnTick)
{
    dcc_get_confirm_dialog = tick_handle(0x10);
    dcc_get_confirm_timeout = 3;
    dcc_chat_confirm_dialog = tick_handle(0x20);  // closed already: left alone
    dcc_chat_confirm_timeout = 1;
    clock_state.open.insert(tick_handle(0x10));
    dcc_server_timeout = 2;
    for (int tick = 1; tick <= 4; tick++) {
        main_tick();
        if (tick < 3) {
            EXPECT_TRUE(clock_state.cancelled.empty()) << tick;
        }
    }
    EXPECT_EQ(std::vector<HWND>{tick_handle(0x10)}, clock_state.cancelled);
    EXPECT_EQ(1, dcc_chat_confirm_timeout);
    EXPECT_EQ(0, dcc_server_timeout);
}

TEST_F(TickTest, UpdateCheckWaitsForTheOptionsDialogAndRunsOnce)
{
    update_check_pending = 1;
    options_dialog_hwnd = tick_handle(0x30);
    main_tick();
    EXPECT_FALSE(trace_was_called("update_check_start"));
    options_dialog_hwnd = nullptr;
    main_tick();
    main_tick();
    EXPECT_EQ(1, (int)std::count(trace_calls().begin(), trace_calls().end(), "update_check_start"));
    EXPECT_EQ(0, update_check_pending);
}

}  // namespace
