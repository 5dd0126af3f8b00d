// The one-second tick: measures the seconds really passed, then runs the upkeep of every
// subsystem in one fixed order, the connections last.
#include "app/tick.h"

#include "core/ini.h"
#include "core/options.h"
#include "core/seam.h"
#include "dialogs/services.h"
#include "display/services.h"
#include "events/services.h"
#include "extensions/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "net/services.h"
#include "script/services.h"
#include "app/services.h"

int dde_client_idle_countdown = 0;
int dcc_server_timeout = 0;
int identd_countdown = 0;
HWND dcc_chat_confirm_dialog = nullptr;
int dcc_chat_confirm_timeout = 0;
HWND dcc_get_confirm_dialog = nullptr;
int dcc_get_confirm_timeout = 0;
int update_check_pending = 1;
int main_tick_running = 0;

void tick_set_seam(const TickSeam *s)
{
    seam_put(s);
}

static const TickSeam *tick_seam()
{
    return &seam_in_force(tick_system_seam);
}

int tick_elapsed(int32_t now, int32_t last)
{
    int64_t elapsed = (int64_t)now - (int64_t)last;
    if (elapsed < 1 || elapsed > 3600)
        return 1;
    return (int)elapsed;
}

// Counts a countdown down by one; 1 when it reached 0 now.
static int count_down(int &countdown)
{
    if (countdown <= 0)
        return 0;
    return --countdown == 0;
}

static void confirm_dialog_tick(HWND dialog, int &timeout)
{
    const TickSeam *s = tick_seam();
    if (!dialog || !s->dialog_open(dialog))
        return;
    if (count_down(timeout))
        s->dialog_cancel(dialog);
}

void main_tick()
{
    if (main_tick_running)
        return;
    main_tick_running = 1;

    const int32_t now = tick_seam()->now();
    const int elapsed = tick_elapsed(now, app_last_tick_time);
    app_last_tick_time = now;

    // Cheap unless the loaded files changed or the watch option was switched.
    scriptwatch_update();
    if (!switchbar_blinking)
        switchbar_blink_start();
    if (htable_timed_list)
        htable_timed_items(nullptr, 0);
    if (dll_loaded_count > 0)
        dll_idle_tick(0);
    if (option_get(OPT_DCC_IGNORE_TIMED))
        dcc_ignore_tick();
    log_day_tick();
    if (count_down(dde_client_idle_countdown))
        dde_client_disconnect();
    if (var_timed_count > 0)
        var_tick_timed(0);
    if (ignore_timed_count > 0)
        ignore_timed_tick(0);
    if (count_down(dcc_server_timeout))
        dcc_server_close(1);
    if (count_down(identd_countdown)) {
        // With no connection waiting for an ident answer the listener may close too;
        // otherwise only the client goes.
        ServerConnection *pending = conn_find_ident_pending(0);
        if (option_get(OPT_IDENT_CLOSE_IDLE) && !pending)
            identd_close(nullptr);
        else
            identd_close(pending ? pending : conn_list);
    }
    confirm_dialog_tick(dcc_chat_confirm_dialog, dcc_chat_confirm_timeout);
    confirm_dialog_tick(dcc_get_confirm_dialog, dcc_get_confirm_timeout);
    if (dcc_sends)
        dcc_send_tick();
    if (dcc_gets)
        dcc_get_tick();
    if (dcc_chats)
        dcc_chat_tick();
    if (proxy_requests)
        proxy_tick();
    if (script_timers)
        timer_run_due(nullptr);
    if (nicklist_recolour_pending)
        nicklist_recolour_marked();
    if (update_check_pending && !options_dialog_hwnd) {
        update_check_pending = 0;
        update_check_start(0);
    }
    for (Window *w = win_list; w; w = w->next)
        w->idleSeconds++;
    // Settings written since the last tick reach the disk within a second.
    ini_flush_all();
    conn_tick(elapsed);

    main_tick_running = 0;
}
