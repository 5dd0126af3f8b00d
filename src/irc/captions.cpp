// Captions of status windows and the connection names of buttons and lists: the own nick,
// modes, away state, network, server and online time as they change.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/numbers.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/sysutil.h"
#include "irc/channel.h"
#include "app/services.h"
#include "win/window.h"

namespace {

// Network name, else the group unless it is a number; empty when neither is known.
const char *capt_network_or_group(ServerConnection *conn)
{
    // The result is an empty string rather than null when nothing is known, so callers test its
    // first character.
    if (conn->network[0])
        return conn->network;
    if (conn->server_group[0] && !num_is_integer(conn->server_group))
        return conn->server_group;
    return "";
}

void capt_append_message(char *out, int size, int id, ...)
{
    char format[BUF_LINE];
    format[0] = 0;
    // Starts empty in case no text is filled in. The arguments passed must fit the placeholders of
    // the resource string, as nothing checks them here.
    res_string(id, format);
    char text[BUF_LINE];
    va_list args;
    va_start(args, id);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    buf_append(out, size, text);
}

void capt_append_nick(char *out, int size, ServerConnection *conn)
{
    const char *nick = conn_nick(conn);
    // Once nick retries are given up, message 604 replaces the nick even if one is still set.
    if (!nick[0] || conn->nick_retry_given_up)
        capt_append_message(out, size, 604);
    else
        buf_append(out, size, nick);
}

}  // namespace

void irc_title_append_identity(char *caption, int size, ServerConnection *conn)
{
    char network[BUF_NAME];
    network[0] = 0;
    // Without a network name nothing is appended, not even the nick.
    conn_get_network_name(network, conn);
    if (!network[0])
        return;
    const char *nick = conn_nick(conn);
    int with_network = option_get(OPT_CAPTION_NETWORK), with_nick = option_get(OPT_CAPTION_NICK);
    char part[BUF_LINE];
    part[0] = 0;
    // With both options on this gives " (Net, Bob)"; if the nick is empty it falls through to "
    // (Net)".
    if (with_network && with_nick && nick[0])
        snprintf(part, sizeof part, " (%s, %s)", network, nick);
    else if (with_network)
        snprintf(part, sizeof part, " (%s)", network);
    else if (with_nick && nick[0])
        snprintf(part, sizeof part, " (%s)", nick);
    buf_append(caption, size, part);
}

const char *irc_build_status_title(ServerConnection *conn)
{
    // The title lives in one shared buffer: the next call overwrites it, so callers must use or
    // copy it first.
    static char title[4200];
    const int size = (int)sizeof title;
    if (!conn_is_valid(conn)) {
        buf_copy(title, size, "Status");
        return title;
    }
    buf_copy(title, size, "Status: ");
    char text[BUF_LINE];
    text[0] = 0;
    const char *name = capt_network_or_group(conn);
    // Three cases follow: registered, idle, and on the way to being connected. The first two
    // return early.
    if (conn->connected && conn->registration) {
        capt_append_nick(title, size, conn);
        if (conn->user_modes_text[0]) {
            buf_append(title, size, " ");
            buf_append(title, size, conn->user_modes_text);
        }
        if (conn->away && conn->away_text[0])
            capt_append_message(title, size, 606);
        if (name[0])
            snprintf(text, sizeof text, "%s (%s:%s)", name, conn->server_name, conn->server_port);
        else
            snprintf(text, sizeof text, "%s:%s", conn->server_name, conn->server_port);
        capt_append_message(title, size, 605, text);
        if (option_get(OPT_ONLINE_TIME_SWITCH)) {
            // The switch chooses between the online time kept in the options and that of this
            // connection; 1 hour 5 minutes shows as " (01:05)".
            int whole = option_get(OPT_STATUS_CAPTION_SWITCH);
            int hours = whole ? option_get(OPT_ONLINE_HOURS) : conn->online_hours;
            int minutes = whole ? option_get(OPT_ONLINE_MINUTES) : conn->online_minutes;
            char part[64];
            snprintf(part, sizeof part, " (%02d:%02d)", hours, minutes);
            buf_append(title, size, part);
        }
        return title;
    }
    const char *nick = conn_nick(conn);
    // Idle: the caption names the server host set for the connection, if there is one.
    if (!conn->connected && !conn->connecting) {
        capt_append_message(title, size, 610);
        if (conn->server_host[0]) {
            char group[BUF_NAME];
            group[0] = 0;
            // The group is looked up from the host here, not taken from the connection. A purely
            // numeric group is left out, as in capt_network_or_group.
            server_find_by_host(conn->server_host, group);
            buf_append(title, size, " (");
            if (nick[0]) {
                buf_append(title, size, nick);
                buf_append(title, size, ", ");
            }
            if (group[0] && !num_is_integer(group)) {
                buf_append(title, size, group);
                buf_append(title, size, ", ");
            }
            buf_append(title, size, conn->server_host);
            buf_append(title, size, ")");
        } else if (nick[0]) {
            snprintf(text, sizeof text, " (%s)", nick);
            buf_append(title, size, text);
        }
        return title;
    }
    // Reached while connecting, or when connected but not yet registered.
    capt_append_nick(title, size, conn);
    if (name[0]) {
        // While a retry is pending the configured host is shown without a port; otherwise the
        // server name and port are.
        if (conn->retry_pending)
            snprintf(text, sizeof text, "%s (%s)", name, conn->server_host);
        else
            snprintf(text, sizeof text, "%s (%s:%s)", name, conn->server_name, conn->server_port);
    } else if (conn->retry_pending) {
        buf_copy(text, conn->server_host);
    } else if (conn->server_name[0]) {
        snprintf(text, sizeof text, "%s:%s", conn->server_name, conn->server_port);
    } else {
        // With neither a name, a pending retry nor a server name, string 1925 stands in.
        res_string(1925, text);
    }
    if (!text[0])
        return title;
    if (conn->retry_pending) {
        int seconds = conn->connect_seconds;
        // A delay in milliseconds takes precedence over the seconds: 2500 shows as 2, and 400
        // would give 0 but is raised to 1.
        if (conn->connect_delay_ms > 0) {
            seconds = conn->connect_delay_ms / 1000;
            if (seconds < 1)
                seconds = 1;
        }
        // Message 607 takes a number and a text, while 608 and 609 take the text alone, so the ids
        // cannot be swapped freely.
        capt_append_message(title, size, 607, seconds, text);
    } else {
        capt_append_message(title, size, conn->nick_retry_active ? 608 : 609, text);
    }
    return title;
}

void irc_update_status_title(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    Window *w = win_find_by_hwnd(conn->status_window);
    if (!w || !win_is_live_record(w)) {
        // With no live status window there is no caption to set; only the switchbar is redrawn.
        switchbar_redraw(nullptr);
        return;
    }
    const char *caption = irc_build_status_title(conn);
    if (caption[0])
        irc_seam()->set_caption(w, caption);
}

void irc_update_all_titles(ServerConnection *conn)
{
    // Captions run no scripts, but walk a snapshot of ids all the same: set_caption reaches
    // the window system.
    int ids[1024];
    int n = 0;
    // The walk stops at 1024 ids, the size of the array.
    for (Window *w = win_list; w && n < 1024; w = w->next) {
        // A null connection selects the windows of all connections.
        if (conn && w->connection != conn)
            continue;
        if (w->kind == WIN_KIND_STATUS || w->kind == WIN_KIND_CHANNEL || w->kind == WIN_KIND_QUERY)
            ids[n++] = w->id;
    }
    for (int i = 0; i < n; i++)
        if (Window *w = win_find_by_id(ids[i]))
            irc_update_window_title(w, nullptr);
}

void irc_window_network_name(Window *window, char *out, int mode)
{
    if (!out)
        return;
    // This default stays when the mode is outside 1 to 4 or the window or its connection is not
    // live.
    buf_copy(out, BUF_NAME, "Status");
    if (mode < 1 || mode > 4 || !window || !win_is_live_record(window) || !conn_is_valid(window->connection))
        return;
    ServerConnection *conn = window->connection;
    const char *name = capt_network_or_group(conn);
    if (!name[0])
        name = conn->server_name;
    // Only mode 1 obeys the two title options. With the network option off the name is blanked but
    // "Status" remains, so the result can be "Status Bob".
    if (mode == 1 && !option_get(OPT_NETWORK_IN_TITLES_1))
        name = "";
    if (name[0])
        buf_copy(out, BUF_NAME, name);
    const char *nick = conn_nick(conn);
    if (nick[0] && (mode != 1 || option_get(OPT_NETWORK_IN_TITLES_2))) {
        buf_append(out, BUF_NAME, " ");
        buf_append(out, BUF_NAME, nick);
    }
}
