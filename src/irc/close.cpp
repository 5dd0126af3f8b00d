// Every end of a connection attempt or a live link: QUIT on request, closing the socket,
// reporting the close once, DISCONNECT and CONNECTFAIL, the retry decision, and the field
// resets of each step of a connection's life.
#include <cstdio>
#include <cstddef>
#include <cstring>

#include "core/ids.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "dialogs/services.h"
#include "irc/banlist.h"
#include "irc/helpers.h"
#include "display/colour.h"
#include "display/log.h"
#include "display/print.h"
#include "display/cnick.h"
#include "display/nicklist.h"
#include "display/services.h"
#include "display/window_services.h"
#include "core/seam.h"
#include "events/services.h"
#include "extensions/services.h"
#include "irc/engine.h"
#include "win/msgids.h"
#include "media/services.h"
#include "net/services.h"
#include "script/services.h"
#include "app/services.h"
#include "win/window.h"

namespace {

// The Windows IDCANCEL value; sent as a command, it closes channel central as its Cancel button
// would.
constexpr WPARAM CLOSE_ID_CANCEL = 2;

void refresh_buttons(ServerConnection *conn)
{
    toolbar_sync_connect_button();
    tray_set_icon(5);
    menu_update_connect_items();
    // The toolbar, tray and menu are refreshed in any case; the status title needs a connection
    // that still exists.
    if (conn_is_valid(conn))
        irc_update_status_title(conn);
}

// "* " off the front, blanks trimmed and collapsed.
void clean_error_text(const char *from, char *out)
{
    buf_copy(out, BUF_LINE, from);
    // For example "* Link  lost" ends up as "Link lost". The text moves within one buffer, so
    // memmove is needed, and the + 1 takes the terminator along. out must hold BUF_LINE
    // characters.
    if (out[0] == '*' && out[1] == ' ')
        memmove(out, out + 2, strlen(out + 2) + 1);
    text_collapse_char(out, ' ');
}

void schedule(ServerConnection *conn, int delay_ms)
{
    const IrcSeam *seam = irc_seam();
    // A throttled connection waits a full minute whatever delay was asked for, and the user is
    // told so. The flag is used up here, so the attempt after that gets its normal delay again.
    if (conn->throttled) {
        conn->throttled = 0;
        delay_ms = 60000;
        char text[BUF_LINE];
        snprintf(text, sizeof text, res_string(6006, nullptr), 60);
        seam->print_line(conn->status_window, text, colour_ref(COLOUR_INFO));
    }
    // This flag protects the retry during the close that follows: conn_close leaves the timer
    // running, and the resets keep the remaining addresses and the group rotation.
    conn->retry_pending = 1;
    if (conn->connect_timer)
        seam->kill_timer(conn->connect_timer);
    // The old timer is already killed, so there is at most one per connection. If the new one
    // cannot be set, connect_timer becomes 0, which stands for "no timer".
    UINT_PTR id = (UINT_PTR)id_alloc_from_200();
    conn->connect_timer = seam->set_timer(id, (UINT)delay_ms, 1) ? id : 0;
    conn->connect_delay_ms = delay_ms;
    refresh_buttons(conn);
}

// 1 when the open dialog works on the connection.
int close_dialog_works_on(HWND dialog, ServerConnection *conn)
{
    // The dialog writes its connection through the pointer. owner starts as null, so a dialog that
    // does not answer the message matches no live connection.
    ServerConnection *owner = nullptr;
    if (dialog)
        irc_seam()->window_message(dialog, MSG_DIALOG_CONNECTION, 0, (LPARAM)&owner, 1);
    return dialog && owner == conn;
}

void post_connectfail(ServerConnection *conn)
{
    // Posted rather than fired at once, so the event runs after the current close work. By then
    // the connection may be gone, which is why its id travels along with the pointer.
    irc_seam()->post(MSG_CONN_CONNECTFAIL, (WPARAM)conn->id, (LPARAM)(uintptr_t)conn);
}

// The receive, send, logon and list state shared by the start and close resets.
void reset_link_state(ServerConnection *conn)
{
    // This wipes quitting, throttled and registration, which conn_schedule_retry and conn_close
    // read to decide what to do. Those decisions must therefore be made before the reset runs. The
    // lists freed here belong to the connection.
    conn_lookup_cancel(conn);
    conn->line_buffer[0] = 0;
    conn->line_length = 0;
    conn->line_overflow = 0;
    list_free(&conn->send_queue);
    conn->link_lost = 0;
    conn->link_lost_error = 0;
    conn->in_dde_call = 0;
    conn->reading = 0;
    conn->read_held = 0;
    conn->read_rounds = 0;
    conn->read_rest_length = 0;
    conn->quitting = 0;
    conn->throttled = 0;
    conn->lag_countdown = LAG_COUNTDOWN_FULL;
    conn->nick_index = 0;
    conn->next_nick_index = -1;
    conn->nick_retry_active = 0;
    conn->nick_retry_given_up = 0;
    conn->alt_nick_tried = 0;
    conn->registered_nick_ok = 1;
    buf_copy(conn->user_modes_text, "[+]");
    conn->registration = 0;
    irc_free_userhost_queue(conn);
    conn->away = 0;
    conn->away_since = 0;
    conn->away_text[0] = 0;
    list_free(&conn->reply_routes);
    list_free(&conn->pending_lists);
    list_free(&conn->delayed_modes);
    list_free(&conn->join_show);
    list_free(&conn->ctcp_guard);
    list_free(&conn->timed_unbans);
    flood_clear(conn);
    conn->whois_open = conn->whowas_open = conn->who_open = 0;
    conn->stats_open = conn->info_open = conn->services_state = 0;
    conn->names_channel[0] = 0;
    conn->topic_group_open = 0;
    conn->links_listing = 0;
    conn->chanlist_state = 0;
    conn->chanlist_stop_sent = 0;
}

void reset_features(ServerConnection *conn)
{
    conn->prefix_seen = conn->chantypes_seen = conn->chanmodes_seen = 0;
    conn->prefix_symbols[0] = conn->prefix_modes[0] = 0;
    conn->chantypes_text[0] = conn->chanmodes_text[0] = 0;
    conn->server_type_bits = 0;
    conn->watch_limit = 0;
    // Until the server announces its own limit, three mode changes go into one line. Starting from
    // 0 like the other fields would be no usable limit.
    conn->max_modes = 3;
    conn->modes_seen = 0;
    conn->network_from_isupport = 0;
    conn->topic_length = 0;
    conn->max_whois_targets = conn->max_privmsg_targets = conn->max_notice_targets = 0;
    conn->elist_text[0] = 0;
    conn->elist_seen = 0;
    conn->casemapping_text[0] = 0;
    conn->casemapping = 1;
    conn->charset_text[0] = 0;
    conn->excepts = conn->invex = conn->safelist = conn->wallchops = conn->namesx = conn->uhnames = 0;
    conn_reset_mode_tables(conn);
}

void online_counters_clear(ServerConnection *conn)
{
    conn->online_hours = conn->online_minutes = conn->online_seconds = 0;
    buf_copy(conn->connect_time_text, time_format_default(0));
}

}  // namespace

// The phases follow a connection's life: 0 when an attempt starts, 1 when the link is up, 2 when
// it closes and 3 after the DISCONNECT event. The close is split in two so that the event's
// scripts still find the channels, nick lists, network and server features, which phase 3 then
// clears.
void server_reset_state(int phase, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    switch (phase) {
    case 0: {
        // When this attempt is itself a retry, the addresses and group servers not yet tried must
        // survive. The test has to come before retry_pending is cleared a few lines down.
        if (!conn->retry_pending) {
            list_free(&conn->group_rotation);
            list_free(&conn->other_addresses);
        }
        conn->connected = 0;
        conn->connecting = 1;
        conn->local_lookup_pending = 0;
        conn->closing = 0;
        conn->connect_timer = 0;
        conn->connect_delay_ms = 0;
        conn->retry_pending = 0;
        conn->close_reported = 0;
        conn->failure_stage = 0;
        conn->ident_state = 1;
        conn->ident_peer_ip = 0xffffffffu;
        // The first option forgets the host name together with the address, so both are looked up
        // again; the second forgets the address alone and keeps the name.
        if (option_get(OPT_LOCAL_HOST_LOOKUP)) {
            conn->local_host[0] = 0;
            conn->local_ip_text[0] = 0;
            conn->local_ip = 0;
        } else if (option_get(OPT_LOCAL_HOST_LOOKUP_2)) {
            conn->local_ip_text[0] = 0;
            conn->local_ip = 0;
        }
        reset_link_state(conn);
        conn->logon_phase = 1;
        conn->online_since_ms = 0;
        conn->idle_seconds = 0;
        reset_features(conn);
        ial_clear(0, conn);
        conn->ial_enabled = option_get(OPT_IAL_ON) != 0;
        notify_reset(1, conn);
        conn->redirect_pending = 0;
        conn->server_ip = 0xffffffffu;
        online_counters_clear(conn);
        conn->ssl_state = 0;
        // Channel windows stay (emptied) only when they are to be rejoined or kept.
        if (option_get(OPT_REJOIN_ON_CONNECT) || option_get(OPT_KEEP_CHANNEL_WINDOWS)) {
            for (Window *w = win_list; w; w = w->next)
                if (w->connection == conn && w->kind == WIN_KIND_CHANNEL)
                    nicklist_free_all(w);
            break;
        }
        for (int guard = 0; guard < 100000; guard++) {
            // Closing a window can take it out of win_list, so each round searches again from the
            // head instead of following a pointer that may be stale.
            Window *w = win_list;
            while (w && !(w->connection == conn && w->kind == WIN_KIND_CHANNEL && w->hwnd))
                w = w->next;
            if (!w)
                break;
            seam_in_force(window_system_seam).send_close(w->hwnd);
            if (!conn_is_valid(conn))
                return;
            // A window that stays open is left alone so that the walk ends.
            if (win_is_live_record(w) && w->connection == conn)
                break;
        }
        break;
    }
    case 1:
        conn->connected = 1;
        conn->connecting = 0;
        conn->local_lookup_pending = 0;
        conn->closing = 0;
        conn->connect_seconds = 0;
        // The loopback address says nothing about how others can reach this machine, so it is
        // forgotten along with the host name.
        if (conn->local_ip == 0x7f000001u) {
            conn->local_ip = 0;
            conn->local_ip_text[0] = 0;
            conn->local_host[0] = 0;
        }
        conn->lag_countdown = LAG_COUNTDOWN_FULL;
        conn->online_since_ms = time_ticks_ms();
        notify_refresh_window();
        online_counters_clear(conn);
        break;
    case 2:
        // A retry scheduled before the close keeps its remaining addresses and rotation; without
        // one they are dropped here.
        if (!conn->retry_pending) {
            list_free(&conn->group_rotation);
            list_free(&conn->other_addresses);
        }
        reset_link_state(conn);
        conn->connected = 0;
        conn->connecting = 0;
        conn->local_lookup_pending = 0;
        conn->closing = 1;
        conn->ident_state = 0;
        conn->ident_peer_ip = 0xffffffffu;
        conn->logon_phase = 0;
        // Finishing the list may cost the connection, hence the test after it. The same goes for
        // the dialog messages further down.
        chanlist_finish(conn);
        if (!conn_is_valid(conn))
            return;
        notify_reset(4, conn);
        conn->redirect_pending = 0;
        conn->ssl_state = 0;
        play_stop(5, conn);
        timer_free_by_mode(3, conn, nullptr);
        // Channel central closes with its link; the channels folder only loses its join buttons.
        if (close_dialog_works_on(chancentral_dialog, conn))
            irc_seam()->window_message(chancentral_dialog, WM_COMMAND_MESSAGE, CLOSE_ID_CANCEL, 0, 1);
        if (!conn_is_valid(conn))
            return;
        if (close_dialog_works_on(chanfolder_dialog_hwnd, conn))
            irc_seam()->window_message(chanfolder_dialog_hwnd, MSG_CHANFOLDER_STATE, 0, (LPARAM)conn, 1);
        if (!conn_is_valid(conn))
            return;
        log_update_files(nullptr, conn, LOG_CONN_RESET);  // the network is left
        refresh_buttons(conn);
        irc_update_all_titles();
        // This connection's ident_state is already 0 at this point, so it does not hold the ident
        // server open; the server is closed only if no other ident request is pending.
        if (option_get(OPT_IDENT_CLOSE_IDLE) && !conn_find_ident_pending(0))
            identd_close(nullptr);
        // The stage is posted now because phase 3 sets it back to 0.
        if (conn->failure_stage)
            irc_seam()->post(MSG_CONN_FAILURE_STAGE, (WPARAM)conn->failure_stage, 0);
        break;
    case 3: {
        for (Window *w = win_list; w; w = w->next) {
            if (w->connection != conn)
                continue;
            if (w->kind == WIN_KIND_CHANNEL) {
                // With this state chst_names takes no names into the window until the state is
                // changed again.
                w->channelState = 2;
                w->partPending = 0;
                w->modes[0] = 0;
                w->topic[0] = 0;
                // The key stays for the rejoin; the lists are the closed link's.
                banlist_free_all(w);
                // The update works on the nick list as it stood, so it must come before
                // nicklist_free_all empties it. The notice is printed only in windows where the
                // update reports success.
                if (w->hwnd && nicklist_update(conn_nick(conn), w, 2, 0))
                    irc_seam()->add_line(w->hwnd, res_string(1505, nullptr), colour_ref(COLOUR_INFO));
                nicklist_free_all(w);
            } else if (w->kind == WIN_KIND_QUERY && (w->subtype == 1 || w->subtype == 2)) {
                // An address learned on this link may be wrong on the next one. The captions are
                // rebuilt at the end of this phase and then no longer show it.
                w->address[0] = 0;
            }
        }
        conn->closing = 0;
        // Whatever name was held for the server gives way to the host that was connected to.
        buf_copy(conn->server_name, conn->server_host);
        conn->failure_stage = 0;
        conn->nick_index = 0;
        conn->next_nick_index = -1;
        buf_copy(conn->user_modes_text, "[+]");
        conn->away = 0;
        conn->away_since = 0;
        conn->away_text[0] = 0;
        conn->online_since_ms = 0;
        conn->idle_seconds = 0;
        conn->network[0] = 0;
        reset_features(conn);
        ial_clear(0, conn);
        conn->server_ip = 0xffffffffu;
        conn->ssl_state = 0;
        refresh_buttons(conn);
        irc_update_all_titles();
        break;
    }
    default:
        break;
    }
}

void irc_send_quit(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    char text[BUF_LINE];
    buf_copy(text, settings_quit_message);
    // Evaluating the message may run script code, so the connection is tested again afterwards. If
    // there is no message or no result, a bare "QUIT :" is sent.
    const char *value = text[0] ? irc_seam()->eval_text(conn->status_window, text, "", conn) : nullptr;
    if (!conn_is_valid(conn))
        return;
    char line[BUF_LINE];
    snprintf(line, sizeof line, "QUIT :%s\n", value ? value : "");
    irc_send_line(line, 0, conn);
    // This marks the coming close as wanted: conn_close then plays no disconnect sound, and
    // conn_schedule_retry schedules nothing.
    if (conn_is_valid(conn))
        conn->quitting = 1;
}

void conn_disconnect(const char *text, int flags, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    // Bit 1 gives up the retry series. With retry_pending at 0, conn_close kills the waiting timer
    // and the reset frees the untried addresses.
    if (flags & 1) {
        conn->retry_count = 0;
        conn->connect_seconds = 0;
        conn->retry_pending = 0;
        conn->pending_setup = 0;
    }
    // Bit 2 forgets the special wishes for this connect, such as skipped steps and the channels to
    // join. Bit 4, tested below, asks for a line that tells the user what ended.
    if (flags & 2) {
        conn->explicit_server = 0;
        conn->skip_folder_dialog = conn->skip_folder_join = 0;
        conn->skip_perform = conn->skip_connect_event = 0;
        conn->autojoin_delay = 0;
        list_free(&conn->autojoin_list);
    }
    if (text && text[0]) {
        irc_seam()->print_line(conn->status_window, text, colour_ref(COLOUR_INFO));
        if (!conn_is_valid(conn))
            return;
    }
    const char *reason = nullptr;
    if (conn_is_connected(conn)) {
        irc_send_quit(conn);
        if (!conn_is_valid(conn))
            return;
        if (flags & 4)
            reason = res_string(1505, nullptr);
    } else if (conn_is_connecting(conn)) {
        if (flags & 4)
            reason = res_string(1506, nullptr);
    }
    // Cleared so that conn_close goes through its full report and resets, even for a connection
    // that was neither up nor connecting, for example one waiting for its next retry.
    conn->close_reported = 0;
    conn_close(reason, conn);
}

int conn_close(const char *reason, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return 0;
    const IrcSeam *seam = irc_seam();
    // A link marked lost still counts: its close is the one being reported.
    int was_connected = conn->connected && conn->socket != -1;
    // Both states are noted before anything is torn down, because the resets clear the fields they
    // come from. They also form the result: 1 for a live link, 2 for an attempt and 0 for neither.
    int was_connecting = conn_is_connecting(conn);
    if (was_connected || was_connecting)
        conn->close_reported = 0;
    // A pending retry owns the timer, so it must keep running. That is why a retry has to be
    // scheduled before this call and not after it.
    if (!conn->retry_pending) {
        if (conn->connect_timer)
            seam->kill_timer(conn->connect_timer);
        conn->connect_timer = 0;
        conn->connect_delay_ms = 0;
    }
    conn_lookup_cancel(conn);
    // The encrypted layer is ended first, while its socket still exists. The -1 keeps a second
    // call from closing the same handle again.
    if (conn->socket != -1) {
        ssl_close_socket((uintptr_t)conn->socket);
        seam->close(conn->socket);
        conn->socket = -1;
    }
    proxy_cancel_owner(conn->id);
    // A repeated call still cleans up lookup, socket and proxy, but does not report the same close
    // a second time.
    if (conn->close_reported)
        return (was_connected ? 1 : 0) | (was_connecting ? 2 : 0);
    conn->close_reported = 1;
    if ((was_connected || was_connecting) && reason && reason[0]) {
        seam->print_line(conn->status_window, reason, colour_ref(COLOUR_INFO));
        if (!conn_is_valid(conn))
            return 0;
    }
    conn_update_timers(2);
    // The sound and speech are for a link that had logged on and then dropped. A close the user
    // asked for has quitting set and stays silent.
    if (was_connected && (conn->registration & 1) && !conn->quitting) {
        int mode = option_get(OPT_CLOSE_CONNECTION_SWITCH);
        if (mode == 1 || mode == 2)
            seam->disconnect_sound(mode, conn);
        if (!conn_is_valid(conn))
            return 0;
        irc_speak_and_tip(nullptr, 20, nullptr, conn->status_window, conn);
    }
    // The close resets run at every reported close, whether or not the link had logged on.
    server_reset_state(2, conn);
    if (!conn_is_valid(conn))
        return 0;
    // The saved state is tested, as phase 2 has already set conn->connected to 0. An attempt that
    // never got a link fires no DISCONNECT.
    if (was_connected && option_get(OPT_EVENTS_ON)) {
        seam->event_fire(conn, nullptr, nullptr, "DISCONNECT", EVENT_DISCONNECT, 0, nullptr, nullptr);
        if (!conn_is_valid(conn))
            return (was_connected ? 1 : 0) | (was_connecting ? 2 : 0);
    }
    server_reset_state(3, conn);
    return (was_connected ? 1 : 0) | (was_connecting ? 2 : 0);
}

// The decision reads connected, connecting, registration and redirect_pending as they were when
// the link failed. It must run before conn_close, whose resets clear them all; called later, it
// would find no attempt and return 0.
int conn_schedule_retry(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return 0;
    int delay = option_get(OPT_RETRY_DELAY) * 1000;
    conn->pending_setup = 0;
    conn->connect_seconds = 0;
    conn->retry_pending = 0;
    // No retry follows a close the user asked for, nor one that left an SSL connection in state 3.
    if (conn->quitting || (conn->ssl && conn->ssl_state == 3))
        return 0;
    // A redirect changed the working entry only: the retry keeps it (copying the saved entry
    // back would undo the redirect and hand the configured password to another host).
    if (conn->redirect_pending) {
        conn->redirect_pending = 0;
        schedule(conn, delay);
        return 1;
    }
    int series = 0;
    // An attempt that failed before the link was up. With retries off, the remaining addresses of
    // the lookup are still tried, and CONNECTFAIL is posted only when none is left.
    if (!conn->connected) {
        if (!conn->connecting)
            return 0;
        if (option_get(OPT_RETRY_ON)) {
            series = 1;
        } else if (conn->other_addresses) {
            conn->pending_setup = 5;
            schedule(conn, delay);
            return 1;
        } else {
            post_connectfail(conn);
            return 0;
        }
    } else if (conn->registration & 1) {
        // The link had logged on, so this is a drop and not a failed attempt: the reconnect option
        // alone decides, and retry_count is not involved.
        if (option_get(OPT_RECONNECT_AFTER_DROP)) {
            schedule(conn, delay);
            return 1;
        }
        conn->failure_stage = 0;
        return 0;
    } else if (option_get(OPT_RETRY_ON)) {
        series = 1;
    } else if (option_get(OPT_RECONNECT_AFTER_DROP)) {
        // The link was up but logon never finished, and only reconnecting is switched on: a fixed
        // three seconds replace the configured delay.
        schedule(conn, 3000);
        return 1;
    } else if (conn->other_addresses) {
        conn->pending_setup = 5;
        schedule(conn, delay);
        return 1;
    } else {
        post_connectfail(conn);
        // Set before the close, so that phase 2 of the reset finds the stage and posts it.
        conn->failure_stage = 5;
        return 0;
    }
    if (series) {
        // The further addresses of one lookup are one attempt: they are tried before a
        // failure counts.
        if (conn->other_addresses) {
            conn->pending_setup = 1;
            schedule(conn, delay);
            return 1;
        }
        // The count is tested before it is raised. With OPT_RETRY_MAX at 2, counts of 0, 1 and 2
        // pass and are raised to 1, 2 and 3; the next failure finds 3 and ends the series with
        // CONNECTFAIL.
        if (conn->retry_count > option_get(OPT_RETRY_MAX)) {
            post_connectfail(conn);
            return 0;
        }
        conn->retry_count++;
        if (option_get(OPT_ROTATE_GROUP_SERVERS))
            servers_group_next(conn);
        conn->pending_setup = 5;
    }
    schedule(conn, delay);
    return 1;
}

void irc_format_connect_error(int code, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    char previous[BUF_LINE];
    // The old error must be copied out first, because last_error is overwritten below. If it holds
    // text, that text is preferred to the one for the code.
    clean_error_text(conn->last_error, previous);
    char detail[BUF_LINE];
    detail[0] = 0;
    if (previous[0]) {
        buf_copy(detail, previous);
    } else if (code) {
        const char *text = sock_error_text(code);
        // The first word of the system's text is dropped: "10061 Connection refused" gives
        // "Connection refused". A text without a blank gives no detail.
        const char *blank = strchr(text, ' ');
        if (blank) {
            buf_copy(detail, blank + 1);
            text_collapse_char(detail, ' ');
        }
    }
    buf_copy(conn->last_error, res_string(6012, nullptr));
    // The result reads "message (detail)", or the message alone when neither source had anything
    // to add.
    if (detail[0]) {
        buf_append(conn->last_error, " (");
        buf_append(conn->last_error, detail);
        buf_append(conn->last_error, ")");
    }
}

void conn_fire_connectfail(ServerConnection *conn)
{
    if (!conn_is_valid(conn) || !option_get(OPT_EVENTS_ON))
        return;
    char text[BUF_LINE];
    clean_error_text(conn->last_error, text);
    EventExtra extra = {};
    // extra points into a local buffer, so the text is valid only while the event runs; anything
    // that needs it longer must copy it.
    extra.text = text;
    irc_seam()->event_fire(conn, nullptr, nullptr, "CONNECTFAIL", EVENT_CONNECTFAIL, 0, nullptr, &extra);
}
