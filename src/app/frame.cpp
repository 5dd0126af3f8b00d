// The frame's private messages, timers, start message, automatic connection and
// activation bookkeeping. The frame hands each private message to the handler its owning
// part registered; every handler finds its record again by itself.
#include "app/frame.h"

#include <cstdlib>
#include <cstring>

#include "core/msgroute.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/seam.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "display/services.h"
#include "events/services.h"
#include "extensions/services.h"
#include "irc/services.h"
#include "media/agent.h"
#include "media/play.h"
#include "media/vcmd.h"
#include "media/services.h"
#include "net/dccserver.h"
#include "net/services.h"
#include "script/services.h"
#include "app/cmdline.h"
#include "app/services.h"
#include "app/tick.h"

// Equals the frame while the program is in front and null otherwise; app_on_activate sets it.
// flash_start reads it to leave out flashing the frame when the user is already there.
HWND app_active_hwnd = nullptr;
// The value of app_active_hwnd at the last APPACTIVE change; comparing the two keeps repeated
// activations from firing the event again.
HWND app_active_last_seen = nullptr;
// The window ACTIVE last went to. Null means that the next activation with flag 4 counts as new,
// even for the same window.
HWND app_last_active_child = nullptr;
uint64_t frame_click_time = 0;
HWND frame_click_hwnd = nullptr;
int bar_refresh_counter = 0;
// The head is the URL being opened right now: it stays in the list until url_open returns, which
// is how a nested call notices that a drain is under way.
TextLine *url_queue = nullptr;
int keep_on_top_ticks = 0;

void frame_set_seam(const FrameSeam *s)
{
    seam_put(s);
}

const FrameSeam *frame_seam()
{
    return &seam_in_force(frame_system_seam);
}

// The handlers are registered by the parts that own the messages (core/msgroute.h).
int frame_on_private(UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result)
{
    *result = 0;
    // The return value says whether a handler exists, *result what it answered; a handled message
    // may well answer 0.
    MsgRouteHandler handler = msgroute_find(message);
    if (!handler)
        return 0;
    *result = handler(message, wparam, lparam);
    return 1;
}

// ---- Timers -------------------------------------------------------------------------------

static void nicklist_panel_tick()
{
    int moving = 0;
    // No early exit: each window needs its layout call in every tick, and the timer ends only once
    // none of them reports movement.
    for (Window *w = win_list; w; w = w->next)
        if (nicklist_panel_layout(w, 2))
            moving = 1;
    if (!moving) {
        nicklist_panel_timer_on = 0;
        frame_seam()->kill_timer(TIMER_NICKLIST_PANEL);
    }
}

static void close_guard_tick()
{
    int running = 0;
    for (Window *w = win_list; w; w = w->next)
        if (w->closeGuard > 0) {
            // Counts down in steps of 100 and stops at 0. The tick that reaches 0 still counts as
            // running, so a guard of 250 goes 150, 50, 0 and the fourth tick kills the timer.
            w->closeGuard = w->closeGuard > 100 ? w->closeGuard - 100 : 0;
            running = 1;
        }
    if (!running)
        frame_seam()->kill_timer(TIMER_CLOSE_GUARD);
}

static void tray_light_off(UINT timer, int &light)
{
    // One-shot: the timer is ended and the light cleared before the icon is set, so the icon call
    // finds the light already off.
    frame_seam()->kill_timer(timer);
    light = 0;
    if (option_get(OPT_TRAY_LIGHTS))
        tray_set_icon(5);
}

void frame_on_timer(UINT_PTR id)
{
    const FrameSeam *s = frame_seam();
    switch (id) {
    case TIMER_MAIN_TICK: main_tick(); break;
    case TIMER_EVENT_BEEP: sound_event_beep(2); break;
    case TIMER_ACTIVATE: app_on_activate(nullptr, 0); break;
    case TIMER_DDE_QUEUE: dde_process_queue(); break;
    case TIMER_SWITCHBAR_BLINK: switchbar_blink_tick(); break;
    case TIMER_POPUP_DESTROY:
        // Armed once on leaving a menu loop.
        s->kill_timer(TIMER_POPUP_DESTROY);
        popup_destroy_current();
        break;
    case TIMER_FLASH: flash_on_timer(); break;
    case TIMER_TRAY_RESTORE:
        if (tray_removal_pending) {
            tray_removal_pending = 0;
            s->kill_timer(TIMER_TRAY_RESTORE);
            tray_set_icon(2);
        }
        break;
    case TIMER_CUSTOM_MOUSE: custom_check_mouse_leave(); break;
    case TIMER_TRAY_SENT: tray_light_off(TIMER_TRAY_SENT, tray_light_sent); break;
    case TIMER_TRAY_RECEIVED: tray_light_off(TIMER_TRAY_RECEIVED, tray_light_received); break;
    case TIMER_TRAY_CONNECTING:
        if (option_get(OPT_TRAY_LIGHTS))
            tray_set_icon(5);
        // Advances even with the lights option off, and only after the icon was set, so a step
        // shows from the following tick on.
        tray_animation++;
        break;
    case TIMER_DCC_SEND_START: dcc_send_start_pending(); break;
    case TIMER_AGENT: agent_on_timer(0); break;
    case TIMER_AGENT_SLOW: agent_on_timer(1); break;
    case TIMER_KEEP_ON_TOP:
        if (option_get(OPT_MAIN_ON_TOP))
            s->keep_on_top();
        keep_on_top_ticks++;
        // Counted from 0, the eleventh tick ends the timer, about 1.1 seconds after app_post_start
        // armed it at 100 ms. The count is not reset here: armed again with a count above 10, the
        // timer gets a single tick.
        if (keep_on_top_ticks < 0 || keep_on_top_ticks > 10)
            s->kill_timer(TIMER_KEEP_ON_TOP);
        break;
    case TIMER_NICKLIST_PANEL: nicklist_panel_tick(); break;
    case TIMER_CLOSE_GUARD: close_guard_tick(); break;
    case TIMER_UPDATE_CHECK: update_check_tick(); break;
    default:
        // Ids from 200 up belong to whoever holds them; the allocator keeps them apart.
        if (!play_timer_proc((unsigned)id))
            sock_fire_deferred(id);
        break;
    }
}

// ---- Lock request and URL queue -------------------------------------------------------------

LRESULT frame_lock_request(LPARAM lparam)
{
    // A request arriving while a password question is still open is answered 0 instead of opening
    // a second one.
    if (lock_request_busy)
        return 0;
    lock_request_busy = 1;
    LRESULT answer = 0;
    // Bit 0 locks and bit 1 unlocks; with both set, locking wins. The answer is 1 when the program
    // ends up in the requested state.
    if (lparam & 1) {
        if (lock_options_hash[0] || lock_session_hash[0]) {
            // A password from the options goes before one given for this session; only when both
            // are empty is a new one asked for.
            buf_copy(lock_locked_value, lock_options_hash[0] ? lock_options_hash : lock_session_hash);
        } else {
            char record[sizeof lock_session_hash];
            if (lock_ask_new_password(app_frame_window(), record)) {
                buf_copy(lock_session_hash, record);
                buf_copy(lock_locked_value, record);
            }
        }
        answer = lock_locked_value[0] ? 1 : 0;
    } else if (lparam & 2) {
        if (lock_ask_password()) {
            // An empty lock_locked_value is the unlocked state, so a wrong or cancelled password
            // must leave it as it is.
            lock_locked_value[0] = 0;
            answer = 1;
        }
    }
    lock_request_busy = 0;
    return answer;
}

void frame_url_queue_add(char *heap_text)
{
    // Takes over heap_text, which must come from malloc: it is freed once the list has been given
    // the text, so the caller may not touch it afterwards.
    if (!heap_text)
        return;
    TextLine *head = list_append(url_queue, heap_text, 0);
    free(heap_text);
    if (head)
        url_queue = head;
    // An earlier handling further up the stack is still draining the queue.
    if (list_count(url_queue) > 1)
        return;
    while (url_queue) {
        char url[BUF_LINE];
        buf_copy(url, url_queue->text ? url_queue->text : "");
        // Once the program is leaving, the remaining entries are still removed but no longer
        // opened.
        if (app_exit_mode == EXIT_RUNNING)
            url_open(url, 1, 1);
        url_queue = list_pop_front(url_queue);
    }
}

// ---- Start message and automatic connection ---------------------------------------------------

// A dotted IPv4 address as a number in host order; 0 when the text is not one.
static uint32_t parse_ipv4(const char *text)
{
    uint32_t value = 0;
    const char *p = text;
    for (int part = 0; part < 4; part++) {
        if (*p < '0' || *p > '9')
            return 0;
        unsigned n = 0;
        int digits = 0;
        // Reading at most four digits keeps n small. "1234" fails the range check, and a fifth
        // digit fails as a missing dot or as trailing text.
        while (*p >= '0' && *p <= '9' && digits < 4) {
            n = n * 10 + (unsigned)(*p++ - '0');
            digits++;
        }
        if (n > 255 || (part < 3 && *p++ != '.'))
            return 0;
        value = value << 8 | n;
    }
    return *p ? 0 : value;
}

void app_post_start()
{
    const FrameSeam *s = frame_seam();
    s->set_timer(TIMER_KEEP_ON_TOP, 100);
    // A test that counts seconds sends every tick itself, so none slips in between its checks.
    const char *manual = getenv("QUIB_MANUAL_TICK");
    if (!manual || strcmp(manual, "1") != 0)
        s->set_timer(TIMER_MAIN_TICK, 1000);

    ServerConnection *first = conn_list;
    // Only a saved text still lacking its number is worked on; a text that does not parse is
    // cleared below, so text and number agree.
    if (first && conn_is_valid(first) && first->saved_local_ip_text[0] && !first->saved_local_ip) {
        uint32_t ip = parse_ipv4(first->saved_local_ip_text);
        if (ip)
            first->saved_local_ip = ip;
        else
            first->saved_local_ip_text[0] = 0;
        // A connection in use or being set up keeps its present local address.
        if (!first->connected && !first->connecting) {
            first->local_ip = first->saved_local_ip;
            buf_copy(first->local_ip_text, first->saved_local_ip_text);
        }
    }
    s->update_title();
    dde_init();
    shell_register_irc_url_at_startup();
    s->send(MSG_AGENT_VISIBILITY, 0, 1);
    if (identd_enabled)
        s->send(MSG_IDENTD_START, 0, 0);
    if (option_get(OPT_FINGER_SERVER_ON))
        s->send(MSG_FINGER_SERVER_START, 0, 0);
    if (dcc_server_enabled)
        s->send(MSG_DCC_SERVER_START, 0, 0);
    // Comes last, so the START event fires after the timers, DDE and server start messages have
    // been dealt with here.
    app_autoconnect();
}

void app_autoconnect()
{
    app_events_held = 0;
    remote_fire_load_start(EVENT_START, nullptr, nullptr);
    // Tested after the START event, since its handlers may have begun to end the program.
    if (app_exit_mode != EXIT_RUNNING || cmdline_no_connect)
        return;
    // A link on the command line outranks a server or channels given there, and both outrank the
    // options: each returns before the next is looked at.
    if (cmdline_link[0]) {
        irclink_open(cmdline_link, 1);
        return;
    }
    ServerConnection *first = conn_list;
    if (cmdline_server[0] || cmdline_channels[0]) {
        conn_schedule_connect(first);
        return;
    }
    if (option_get(OPT_CONNECT_ON_START))
        conn_schedule_connect(first);
    if (option_get(OPT_CONNECT_OPTIONS_AT_START)) {
        options_opened_at_startup = 1;
        frame_seam()->post(WM_COMMAND_MESSAGE, 159, 2);
    }
}

// ---- Activation ---------------------------------------------------------------------------------

void app_on_activate(HWND window, int flags)
{
    const FrameSeam *s = frame_seam();
    HWND frame = app_frame_window();
    if (flags & 1)
        mdi_refresh_maximized();
    // Killed first and armed again only for flag 2, so at most one recheck is waiting. The timer
    // itself calls with flags 0, which ends the chain after one recheck.
    s->kill_timer(TIMER_ACTIVATE);
    if (flags & 2)
        s->set_timer(TIMER_ACTIVATE, 50);

    // The state is asked for afresh rather than taken from the arguments, which is why the timer's
    // call with no window works too.
    if (s->program_in_front()) {
        app_active_hwnd = frame;
        flash_stop(frame);
        keys_reset_state();
        tips_close_for_activation(window);
    } else {
        app_active_hwnd = nullptr;
        textsel_end();
        win_update_link_cursor(1);
        keys_reset_state();
    }

    for (Window *w = win_list; w; w = w->next)
        win_paint_caption(w->hwnd, 0, 0, 0, 2, 0);
    win_paint_caption(frame, 0, 0, 0, 2, 0);

    if (option_get(OPT_SWITCHBAR_SHOWN) || option_get(OPT_TREEBAR_SHOWN)) {
        bar_refresh_counter++;
        s->post(MSG_BAR_REFRESH, 0, 0);
    }

    // Must run before the flag 4 part below: clearing app_last_active_child here lets ACTIVE fire
    // again for the same window when the program changes between front and background.
    if (app_active_hwnd != app_active_last_seen) {
        app_active_last_seen = app_active_hwnd;
        app_last_active_child = nullptr;
        tray_set_icon(5);
        if (remote_events_on)
            event_fire(conn_get_current(), nullptr, nullptr, "APPACTIVE", EVENT_APPACTIVE, 0, nullptr, nullptr);
    }

    if (flags & 4) {
        if (window != app_last_active_child) {
            // Recorded before the event fires, and also with events off, so a further activation
            // of the same window from within a handler does not fire it twice.
            app_last_active_child = window;
            if (remote_events_on)
                event_fire(conn_of_window(window), win_find_by_hwnd(window), nullptr, "ACTIVE", EVENT_ACTIVE, 0,
                           nullptr, nullptr);
        }
        // Forgotten while out of sight, so that ACTIVE fires again when it comes back.
        if (!s->window_shown(window))
            app_last_active_child = nullptr;
    }
}
