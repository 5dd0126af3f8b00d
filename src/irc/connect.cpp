// The road of a connection from a connect request to the logon lines: scheduling, the
// local host and the server's address, the socket with its non-blocking connect, the TLS
// step, and PASS, NICK and USER with the LOGON event.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ids.h"
#include "core/options.h"
#include "core/process.h"
#include "core/random.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sort.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "display/print.h"
#include "events/services.h"
#include "irc/conn_settings.h"
#include "irc/engine.h"
#include "net/services.h"
#include "app/services.h"
#include "win/msgids.h"

namespace {

// Carries a connection through a chain of steps that mostly end in a timer or window message:
// schedule, server_connect_now, local lookup, server lookup, socket connect, logon. Each message
// handler finds its connection again by timer, lookup task or socket, and gives up when none
// matches. Printing, events and disconnecting can destroy the connection, so conn_is_valid is
// asked again before it is used further. Failures leave their text in last_error and, while
// connecting, a number in failure_stage, then go through the retry scheduling. A configured proxy
// takes over in place of the direct socket.
void refresh(ServerConnection *conn)
{
    toolbar_sync_connect_button();
    tray_set_icon(5);
    menu_update_connect_items();
    if (conn_is_valid(conn))
        irc_update_status_title(conn);
}

void print_info(ServerConnection *conn, const char *text)
{
    irc_seam()->print_line(conn->status_window, text, colour_ref(COLOUR_INFO));
}

void open_connect_options()
{
    sound_error_beep(0);
    options_start_page = 1;
    irc_seam()->post(WM_COMMAND_MESSAGE, 159, 2);
}

// Just the first character of each text is tested, so the arguments must not be null, and a lone
// blank counts as filled in.
int identity_complete(const char *full_name, const char *email, const char *nick, const char *host, const char *port)
{
    return full_name[0] && email[0] && nick[0] && host[0] && port[0];
}

// Dotted IPv4 text to an address in network order; 0 when it is not one.
int parse_dotted(const char *text, uint32_t *out)
{
    unsigned parts[4];
    int n = 0;
    const char *p = text;
    while (n < 4) {
        if (*p < '0' || *p > '9')
            return 0;
        unsigned v = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + (unsigned)(*p++ - '0');
            // Stopping at the fourth digit or past 255 keeps v small enough never to overflow:
            // "256" fails on its third digit, "0001" on its fourth.
            if (++digits > 3 || v > 255)
                return 0;
        }
        parts[n++] = v;
        // The dot is consumed after the first three parts only, which leaves p at whatever follows
        // the fourth.
        if (n < 4 && *p++ != '.')
            return 0;
    }
    if (*p)
        return 0;
    const unsigned char bytes[4] = {(unsigned char)parts[0], (unsigned char)parts[1], (unsigned char)parts[2],
                                    (unsigned char)parts[3]};
    // Copying the bytes in their written order gives network order whatever the byte order of the
    // machine. On failure out is left untouched.
    memcpy(out, bytes, 4);
    return 1;
}

// Takes the bytes as they lie in memory, so ip must be in network order; out must hold BUF_NAME
// characters.
void dotted_text(uint32_t ip, char *out)
{
    unsigned char b[4];
    memcpy(b, &ip, 4);
    snprintf(out, BUF_NAME, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

// The leading '+' marks a TLS port and is no part of the number: "+6697" gives 6697.
int port_number(const char *port)
{
    if (*port == '+')
        port++;
    return atoi(port);
}

// Signs and blanks are refused along with letters, so a caller has to step over a '+' first. "0"
// fails as well.
int positive_number(const char *text)
{
    if (!*text)
        return 0;
    for (const char *p = text; *p; p++)
        if (*p < '0' || *p > '9')
            return 0;
    return atoi(text) > 0;
}

// The retry is scheduled before the close, and the connection is checked in between because it may
// not survive the first call.
void fail_and_close(ServerConnection *conn)
{
    conn_schedule_retry(conn);
    if (conn_is_valid(conn))
        conn_close(conn->last_error, conn);
}

// Unlike fail_and_close, this looks at whether a retry was scheduled: with one coming the
// connection is merely closed, without one it is disconnected for good with its error text.
void local_failed(ServerConnection *conn)
{
    if (conn_schedule_retry(conn)) {
        if (conn_is_valid(conn))
            conn_close(conn->last_error, conn);
    } else if (conn_is_valid(conn)) {
        conn_disconnect(conn->last_error, 1 | 2 | 4, conn);
    }
}

// Opens the socket and starts the connect to the address (network order).
void connect_to_address(uint32_t ip, ServerConnection *conn)
{
    const IrcSeam *seam = irc_seam();
    conn->server_ip = ip;
    conn->ident_peer_ip = ip;
    intptr_t sock = seam->socket_open();
    if (sock == -1) {
        if (conn->connecting)
            conn->failure_stage = 3;
        res_string(6010, conn->last_error);
        fail_and_close(conn);
        return;
    }
    // Must be stored before the result arrives, since conn_on_socket_connect finds the connection
    // by its socket.
    conn->socket = sock;
    seam->set_keepalive(sock);
    // The connect event is asked for ahead of the connect itself, so that the outcome is reported
    // as MSG_CONN_CONNECTED.
    seam->select(sock, MSG_CONN_CONNECTED, SOCK_EV_CONNECT);
    int error = seam->connect(sock, ip, port_number(conn->server_port));
    // Zero means the attempt is under way and conn_on_socket_connect will hear the outcome; an
    // error here is final for this address.
    if (error && !conn->connected) {
        if (conn->connecting)
            conn->failure_stage = 4;
        conn->last_error[0] = 0;
        irc_format_connect_error(error, conn);
        fail_and_close(conn);
    }
}

// With these methods the proxy is given the server's name unresolved. Method 1 still uses the
// proxy, but conn_connect_resolved hands it a dotted address after the lookup.
int firewall_takes_names()
{
    int method = proxy_firewall_method();
    return method != 0 && method != 1;
}

}  // namespace

// The result lives in one static buffer, so the next call overwrites it; copy it to keep it. A
// code without a string of its own is put as a number into string 6001.
const char *sock_error_text(int code)
{
    static char text[BUF_LINE];
    res_string(code, text);
    if (!text[0])
        snprintf(text, sizeof text, res_string(6001, nullptr), code);
    return text;
}

int sock_set_keepalive(intptr_t sock)
{
    return irc_seam()->set_keepalive(sock);
}

// Direction 0 copies the saved fields to the ones in use, and other values copy the opposite way.
void conn_copy_identity(int direction, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    if (direction == 0) {
        // A live link keeps the identity and server it logged on with; just the local address
        // below is still restored.
        if (!conn->connected) {
            buf_copy(conn->full_name, conn->saved_full_name);
            buf_copy(conn->email, conn->saved_email);
            buf_copy(conn->nick, conn->saved_nick);
            buf_copy(conn->alt_nick, conn->saved_alt_nick);
            buf_copy(conn->third_nick, conn->saved_third_nick);
            buf_copy(conn->server_host, conn->saved_host);
            buf_copy(conn->server_description, conn->saved_description);
            buf_copy(conn->server_group, conn->saved_group);
            buf_copy(conn->server_password, conn->saved_password);
            buf_copy(conn->server_port, conn->saved_port);
            // These two have no saved counterpart and are derived again from the group and from
            // the '+' of the port, so they must follow the copies above.
            conn->group_from_entry = conn->server_group[0] != 0;
            conn->ssl = conn->server_port[0] == '+';
            buf_copy(conn->server_name, conn->saved_host);
        }
        buf_copy(conn->local_host, conn->saved_local_host);
        buf_copy(conn->local_ip_text, conn->saved_local_ip_text);
        conn->local_ip = conn->saved_local_ip;
    } else {
        buf_copy(conn->saved_full_name, conn->full_name);
        buf_copy(conn->saved_email, conn->email);
        buf_copy(conn->saved_nick, conn->nick);
        buf_copy(conn->saved_alt_nick, conn->alt_nick);
        buf_copy(conn->saved_third_nick, conn->third_nick);
        buf_copy(conn->saved_host, conn->server_host);
        buf_copy(conn->saved_description, conn->server_description);
        buf_copy(conn->saved_group, conn->server_group);
        buf_copy(conn->saved_password, conn->server_password);
        buf_copy(conn->saved_port, conn->server_port);
        buf_copy(conn->saved_local_host, conn->local_host);
        buf_copy(conn->saved_local_ip_text, conn->local_ip_text);
        conn->saved_local_ip = conn->local_ip;
    }
}

// An empty host or address is shown as string 6002, the same text that irc_resolve_local_host
// stores for an unknown host.
void conn_show_local_host(ServerConnection *conn)
{
    char text[BUF_LINE];
    res_string(6013, text);
    buf_append(text, conn->local_host[0] ? conn->local_host : res_string(6002, nullptr));
    buf_append(text, " (");
    buf_append(text, conn->local_ip_text[0] ? conn->local_ip_text : res_string(6002, nullptr));
    buf_append(text, ")");
    irc_seam()->print_line(conn->status_window, text, colour_ref(COLOUR_INFO2));
}

int conn_schedule_connect(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        conn = conn_get_current();
    // Milliseconds before the attempt: 100 from idle, 1000 when an existing link or attempt has to
    // be dropped first.
    int delay = 100;
    if (conn) {
        if (conn_is_connected(conn) || conn_is_connecting(conn))
            delay = 1000;
        // The disconnect may remove the connection altogether, and then there is nothing left to
        // schedule.
        conn_disconnect("", 1 | 4, conn);
        if (!conn_is_valid(conn))
            return 0;
    } else {
        conn = conn_create_with_status(nullptr);
        if (!conn) {
            sound_error_beep(0);
            return 0;
        }
    }

    if (cmdline_server[0]) {
        char server[BUF_NAME], port[BUF_NAME];
        buf_copy(server, cmdline_server);
        buf_copy(port, cmdline_port[0] ? cmdline_port : "6667");
        // A port after the colon wins over cmdline_port: "localhost:+6697" gives localhost and
        // +6697, while "localhost:abc" falls back to 6667.
        if (char *colon = strchr(server, ':')) {
            *colon = 0;
            if (colon[1])
                buf_copy(port, colon + 1);
            if (!positive_number(port[0] == '+' ? port + 1 : port))
                buf_copy(port, "6667");
        }
        // A name with a dot is taken as a host at once; one without is tried as a server group
        // first, where servers_group_next picks the entry.
        if (!server[0]) {
            // the saved host stays
        } else if (strchr(server, '.')) {
            buf_copy(conn->saved_host, server);
            buf_copy(conn->saved_port, port);
        } else if (servers_group_list_build(server, conn)) {
            servers_group_next(conn);
        } else {
            // A name that is no group is a host without a domain, such as localhost.
            buf_copy(conn->saved_host, server);
            buf_copy(conn->saved_port, port);
        }
        // The command line counts for one connect. Left in place, it would override the user's
        // choice of server on the next one.
        cmdline_server[0] = 0;
        cmdline_port[0] = 0;
    }

    if (identity_complete(conn->saved_full_name, conn->saved_email, conn->saved_nick, conn->saved_host,
                          conn->saved_port)) {
        // The check above was made on the saved fields, so they have to become the ones in use
        // before the timer fires.
        conn_copy_identity(0, conn);
        if (cmdline_channels[0])
            conn_autojoin_add(cmdline_channels, 1 | 2 | 4, conn);
        const IrcSeam *seam = irc_seam();
        // A timer from an earlier request is dropped, or two attempts would run for the same
        // connection.
        if (conn->connect_timer)
            seam->kill_timer(conn->connect_timer);
        UINT_PTR id = (UINT_PTR)id_alloc_from_200();
        // The timer's id is the link back to the connection: server_connect_timer looks it up by
        // this field. Zero means no timer.
        conn->connect_timer = seam->set_timer(id, (UINT)delay, 1) ? id : 0;
        conn->connect_delay_ms = delay;
        refresh(conn);
        return 1;
    }
    conn_disconnect("", 1, conn);
    open_connect_options();
    return 0;
}

// Works as a switch: a connected or connecting link is dropped, an idle one starts without the
// scheduling delay.
void conn_toggle(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        conn = conn_get_current();
    if (!conn) {
        sound_error_beep(0);
        return;
    }
    if (conn_is_connected(conn) || conn_is_connecting(conn)) {
        conn_disconnect("", 15, conn);
        return;
    }
    server_connect_now(0, conn);
    // The attempt starts here, not through a schedule: the connect button, menu and tray
    // would otherwise keep showing an idle connection.
    if (conn_is_valid(conn))
        refresh(conn);
}

void server_connect_timer(UINT_PTR timer_id)
{
    const IrcSeam *seam = irc_seam();
    // Killed before anything else, because a window timer repeats until it is stopped and one
    // attempt is wanted.
    seam->kill_timer(timer_id);
    ServerConnection *conn = conn_find_by_timer(timer_id);
    if (!conn)
        return;
    // Cleared after the search by id, which needs the field, and before the attempt, which may
    // schedule a new timer.
    conn->connect_timer = 0;
    conn->connect_delay_ms = 0;
    // Passing 1 skips the group selection, the held keys and the server lookup that a manual
    // connect goes through.
    server_connect_now(1, conn);
}

void server_connect_now(int direct, ServerConnection *conn)
{
    if (!conn_is_valid(conn) || !conn->status_window)
        return;
    const IrcSeam *seam = irc_seam();
    const int retry = conn->retry_pending;
    const int group_options = option_get(OPT_RETRY_ON) && option_get(OPT_ROTATE_GROUP_SERVERS);
    // The bits say what to prepare before this attempt: 1 restores the saved identity, 2 moves to
    // the next group server, 4 looks the server up, 8 selects the group if both options are on.
    // Clearing the field makes them count once.
    int setup = conn->pending_setup;
    conn->pending_setup = 0;
    if (setup & 1) {
        // The addresses left from a redirected host are not the configured host's.
        if (!text_equal_nocase(conn->server_host, conn->saved_host))
            list_free(&conn->other_addresses);
        conn_copy_identity(0, conn);
    }
    if (setup & 2)
        servers_group_next(conn);
    if (setup & 4)
        server_lookup(conn, nullptr);
    if ((setup & 8) && group_options)
        server_group_select(conn);
    if (!direct) {
        if (!conn->group_rotation)
            server_group_select(conn);
        // Held keys alter a manual connect: 0x11 moves on to the next group server, and 0x10
        // leaves out the server lookup.
        if (seam->key_down(0x11))
            servers_group_next(conn);
        if (!seam->key_down(0x10))
            server_lookup(conn, nullptr);
    }
    server_reset_state(0, conn);
    // Tested on the fields in use and after the steps above, since those may have changed the
    // server.
    if (!identity_complete(conn->full_name, conn->email, conn->nick, conn->server_host, conn->server_port)) {
        conn_disconnect("", 1, conn);
        open_connect_options();
        return;
    }
    // The current nick is put in the third slot, in use and saved alike, with nick_index set to 2
    // to go with it.
    if (option_get(OPT_NICK_SWITCH)) {
        conn->nick_index = 2;
        buf_copy(conn->third_nick, conn->nick);
        buf_copy(conn->saved_third_nick, conn->nick);
    }

    char announce[BUF_LINE];
    if (retry) {
        // A retry counts from 2 and the message shows one less, so the first one is announced as
        // number 1.
        if (conn->retry_count < 2)
            conn->retry_count = 2;
        conn->connect_seconds = 1;
        snprintf(announce, sizeof announce, res_string(1504, nullptr), conn->retry_count - 1, conn->server_host,
                 conn->server_port);
        // Addresses left from the last lookup will be tried without a new one, and string 1507 is
        // added to the message for that.
        if (conn->other_addresses) {
            char more[BUF_LINE];
            snprintf(more, sizeof more, " (%s)", res_string(1507, nullptr));
            buf_append(announce, more);
        }
    } else {
        conn->retry_count = 1;
        conn->connect_seconds = 1;
        snprintf(announce, sizeof announce, res_string(1503, nullptr), conn->server_host, conn->server_port);
        // An explicitly named host with a dot keeps its place; otherwise the group is selected
        // here if retry and rotation are both on.
        if (!(conn->explicit_server && strchr(conn->server_host, '.')) && group_options)
            server_group_select(conn);
    }
    // From here on the resolving steps, the proxy and USER work with server_name.
    buf_copy(conn->server_name, conn->server_host);
    print_opts.add_timestamp = 1;
    print_info(conn, announce);
    if (!conn_is_valid(conn))
        return;

    char endpoint[BUF_PATH];
    snprintf(endpoint, sizeof endpoint, "%s:%d", conn->server_host, port_number(conn->server_port));
    // An endpoint remembered from a TLS attempt gets its '+' back when the port comes without one:
    // 6697 becomes +6697. Without this a later attempt to the same host and port would go out in
    // plain text.
    if (conn->ssl_endpoint[0] && text_equal_nocase(conn->ssl_endpoint, endpoint) && conn->server_port[0] != '+') {
        char port[BUF_NAME];
        snprintf(port, sizeof port, "+%s", conn->server_port);
        buf_copy(conn->server_port, port);
    }
    if (conn->server_port[0] == '+') {
        conn->ssl = 1;
        // The endpoint is stored with the bare port number, so that the comparison above matches
        // with or without the '+'.
        buf_copy(conn->ssl_endpoint, endpoint);
        if (!ssl_library_loaded()) {
            print_info(conn, res_string(5157, nullptr));
            if (!conn_is_valid(conn))
                return;
            res_string(1506, conn->last_error);
            conn_disconnect(conn->last_error, 1, conn);
            return;
        }
    } else {
        conn->ssl = 0;
        // A plain port gets here only if its endpoint differs from the remembered one, which is
        // therefore forgotten.
        conn->ssl_endpoint[0] = 0;
    }

    irc_update_status_title(conn);
    // Started before the connect, because a server may send its ident query as soon as the link
    // opens.
    identd_listen(conn);
    conn_update_timers(1);
    if (!conn_is_valid(conn))
        return;
    if (option_get(OPT_SERVER_TO_TOP))
        servers_add_current(conn);
    // The local lookup is skipped if the address is already known or the method is 1; otherwise
    // the server is resolved after it.
    if (conn->local_ip || option_get(OPT_LOCAL_INFO_METHOD) == 1)
        irc_resolve_server(conn);
    else
        irc_resolve_local_host(conn);
}

void irc_resolve_local_host(ServerConnection *conn)
{
    const IrcSeam *seam = irc_seam();
    conn->local_lookup_pending = 1;
    const char *unknown = res_string(6002, nullptr);
    // The machine's name is fetched anew if the option asks for it, or if the stored one is empty
    // or the unknown text.
    if (option_get(OPT_LOCAL_HOST_LOOKUP) || !conn->local_host[0] || strcmp(conn->local_host, unknown) == 0) {
        if (!seam->host_name(conn->local_host, BUF_NAME_CAP) || !conn->local_host[0])
            buf_copy(conn->local_host, unknown);
    }
    if (strcmp(conn->local_host, unknown) != 0) {
        // A started lookup ends this step; conn_on_local_host_resolved picks it up when the
        // message comes.
        if (conn_lookup_start(conn, MSG_CONN_LOCAL_RESOLVED, conn->local_host))
            return;
        conn->local_lookup_pending = 0;
        if (!conn->connected)
            conn->local_ip = 0;
        if (conn->connecting) {
            conn->failure_stage = 2;
            res_string(6008, conn->last_error);
        }
    } else {
        buf_copy(conn->local_ip_text, unknown);
        conn->local_ip = 0;
        if (conn->connecting) {
            // Stage 1 is a machine without a usable name, stage 2 a name that could not be
            // resolved.
            conn->failure_stage = 1;
            res_string(6007, conn->last_error);
        }
    }
    local_failed(conn);
}

void conn_on_local_host_resolved(HANDLE task, LPARAM status)
{
    if (conn_lookup_release_parked(task))
        return;
    ServerConnection *conn = conn_find_by_lookup(task);
    if (!conn)
        return;
    conn->local_lookup_pending = 0;
    // The high word of the message carries the error: 0x2AF90000 gives 0x2AF9, which is 11001.
    int error = (int)((status >> 16) & 0xffff);
    uint32_t addresses[1] = {0};
    char official[BUF_NAME];
    // The answer is read out of lookup_buffer before conn_lookup_finish ends the lookup.
    int count = error ? 0 : irc_seam()->lookup_result(conn->lookup_buffer, official, BUF_NAME, addresses, 1);
    conn_lookup_finish(conn);
    if (count > 0 && addresses[0] && conn->connecting) {
        if (official[0])
            buf_copy(conn->local_host, official);
        dotted_text(addresses[0], conn->local_ip_text);
        const unsigned char *b = reinterpret_cast<const unsigned char *>(&addresses[0]);
        conn->local_ip = ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | b[3];
        irc_resolve_server(conn);
        return;
    }
    // A late failure must not wipe the local address of a link that is already up.
    if (conn->connected)
        return;
    conn->local_ip = 0;
    if (conn->connecting) {
        conn->failure_stage = 2;
        res_string(6008, conn->last_error);
        local_failed(conn);
    }
}

// Tries the cheapest source first: addresses left over, then a name that is itself an address,
// then a proxy that takes names, and last a lookup.
void irc_resolve_server(ServerConnection *conn)
{
    settings_save_user(4, conn);
    if (conn->local_ip) {
        conn_show_local_host(conn);
        settings_save_local(conn);
    }
    if (!conn_is_valid(conn))
        return;
    while (conn->other_addresses) {
        uint32_t ip;
        int ok = parse_dotted(conn->other_addresses->text, &ip);
        // The entry is removed before its address is tried, so a failed attempt moves on to the
        // next one. Entries that do not parse are passed over.
        conn->other_addresses = list_pop_front(conn->other_addresses);
        if (ok) {
            conn_connect_resolved(nullptr, 0, (int64_t)ip, conn);
            return;
        }
    }
    uint32_t ip;
    if (parse_dotted(conn->server_name, &ip)) {
        conn_connect_resolved(nullptr, 0, (int64_t)ip, conn);
        return;
    }
    if (firewall_takes_names()) {
        // An earlier proxy request under this id is cancelled before a new one can start.
        proxy_cancel_owner(conn->id);
        if (!proxy_host_bypassed(conn->server_name)) {
            proxy_connect(conn->server_name, port_number(conn->server_port), 0, conn->id, conn);
            return;
        }
    }
    // A lookup that started is continued by conn_connect_resolved through its message.
    if (conn_lookup_start(conn, MSG_CONN_RESOLVED, conn->server_name) || conn->connected)
        return;
    if (conn->connecting)
        conn->failure_stage = 3;
    res_string(6009, conn->last_error);
    fail_and_close(conn);
}

void conn_connect_resolved(HANDLE task, LPARAM status, int64_t ipv4, ServerConnection *conn)
{
    // The lookup message need not bring a connection, which is then found by its task.
    if (!conn_is_valid(conn)) {
        if (conn_lookup_release_parked(task))
            return;
        conn = conn_find_by_lookup(task);
    }
    if (!conn)
        return;
    const IrcSeam *seam = irc_seam();
    if (ipv4 == -1 && ((status >> 16) & 0xffff)) {
        conn_lookup_finish(conn);
        if (conn->connected)
            return;
        if (conn->connecting)
            conn->failure_stage = 3;
        res_string(6009, conn->last_error);
        fail_and_close(conn);
        return;
    }
    uint32_t ip;
    if (ipv4 == -1) {
        uint32_t addresses[OTHER_ADDRESSES_MAX + 1];
        char official[BUF_NAME];
        int count = seam->lookup_result(conn->lookup_buffer, official, BUF_NAME, addresses, OTHER_ADDRESSES_MAX + 1);
        conn_lookup_finish(conn);
        if (count <= 0) {
            if (conn->connected)
                return;
            if (conn->connecting)
                conn->failure_stage = 3;
            res_string(6009, conn->last_error);
            fail_and_close(conn);
            return;
        }
        // Every address once, the first included, in random order: a resolver that keeps
        // a stable order would otherwise pin the same dead address on every retry.
        ip = addresses[0];
        TextLine *others = nullptr;
        for (int i = 0; i < count; i++) {
            int seen = 0;
            // Compares with the earlier entries alone, so the first copy stays: A, B, A yields A
            // and B.
            for (int j = 0; j < i && !seen; j++)
                seen = addresses[j] == addresses[i];
            if (seen)
                continue;
            char text[BUF_NAME];
            dotted_text(addresses[i], text);
            TextLine *head = list_append(others, text, (intptr_t)(rand_next_unit() * 1000000.0));
            // If the append returns null, the list built so far is kept.
            if (head)
                others = head;
        }
        if (others) {
            others = list_sort_lines(others, 50, conn);
            // The head of the shuffled list replaces addresses[0], which remains the choice when
            // no list could be built.
            parse_dotted(others->text, &ip);
            others = list_pop_front(others);
            // The connection takes over the remaining addresses unless it already has a list; in
            // that case the new one is freed here.
            if (!conn->other_addresses)
                conn->other_addresses = others;
            else
                list_free(&others);
        }
    } else {
        // With the address already at hand, a lookup still running would later start a second
        // connect.
        conn_lookup_cancel(conn);
        ip = (uint32_t)ipv4;
    }
    if (proxy_firewall_method()) {
        proxy_cancel_owner(conn->id);
        char dotted[BUF_NAME];
        dotted_text(ip, dotted);
        // A bypass matches by address or by name, and either one leads to the direct connect
        // below.
        if (!proxy_host_bypassed(dotted) && !proxy_host_bypassed(conn->server_name)) {
            proxy_connect(dotted, port_number(conn->server_port), 0, conn->id, conn);
            return;
        }
    }
    connect_to_address(ip, conn);
}

void conn_on_socket_connect(uintptr_t sock_value, LPARAM word)
{
    ServerConnection *conn = conn_find_by_socket((intptr_t)sock_value);
    if (!conn)
        return;
    const IrcSeam *seam = irc_seam();
    int error = (int)((word >> 16) & 0xffff);
    if (conn->connected || error || !conn->connecting) {
        if ((conn->connected || error) && conn->connecting)
            conn->failure_stage = 4;
        conn->last_error[0] = 0;
        irc_format_connect_error(error, conn);
        fail_and_close(conn);
        return;
    }
    if (conn->ssl) {
        // The states run 0 for not begun, 1 for begun, 2 for passed and 3 for failed; 1 is the one
        // value that leads on to the logon.
        if (conn->ssl_state == 0) {
            conn->ssl_state = 1;
            // The id is kept aside because conn may be gone after ssl_start; id and pointer are
            // then checked together.
            int id = conn->id;
            int started = ssl_start(sock_value, 0);
            // Asking for the key's passphrase runs the message loop, which may end the link.
            if (started || !conn_posted((WPARAM)id, (LPARAM)conn))
                return;
        }
        if (conn->ssl_state != 1) {
            conn->ssl_state = 3;
            res_string(1506, conn->last_error);
            fail_and_close(conn);
            return;
        }
        conn->ssl_state = 2;
    }
    // Replaces the connect event with the ones for traffic, before the first line is sent.
    seam->select(conn->socket, MSG_CONN_SOCKET, SOCK_EV_READ | SOCK_EV_WRITE | SOCK_EV_CLOSE);
    server_reset_state(1, conn);
    irc_update_status_title(conn);

    int halted = 0;
    int events = option_get(OPT_EVENTS_ON);
    if (events) {
        // LOGON fires twice, with 1 before the lines and 0 after them. A halt in the first skips
        // PASS, NICK and USER, but the second still comes.
        seam->event_fire(conn, nullptr, nullptr, "LOGON", EVENT_LOGON, 1, &halted, nullptr);
        if (!conn_is_valid(conn))
            return;
    }
    if (!halted) {
        char line[BUF_LINE];
        if (conn->server_password[0]) {
            // A password with a blank, or one that starts with ':', goes as the trailing
            // parameter, or the server would take its first word only.
            const char *pw = conn->server_password;
            snprintf(line, sizeof line, strchr(pw, ' ') || pw[0] == ':' ? "PASS :%s\n" : "PASS %s\n", pw);
            // PASS has to reach the server ahead of NICK and USER, which complete the
            // registration.
            irc_send_line(line, 0, conn);
            if (!conn_is_valid(conn))
                return;
        }
        conn->nick_retry_active = 1;
        conn->nick_retry_given_up = 0;
        conn->registered_nick_ok = 0;
        snprintf(line, sizeof line, "NICK %s\n", conn_nick(conn));
        irc_send_line(line, 0, conn);
        if (!conn_is_valid(conn))
            return;

        char full[BUF_LINE];
        buf_copy(full, conn->full_name);
        const char *value = seam->eval_text(conn->status_window, full, "", conn);
        if (!conn_is_valid(conn))
            return;
        char full_name[BUF_LINE];
        // The evaluated name is preferred, then the name as typed, then the nick, so USER does not
        // go out with an empty last field for want of a full name.
        buf_copy(full_name, value && value[0] ? value : conn->full_name[0] ? conn->full_name : conn_nick(conn));
        full_name[BUF_NAME_CAP] = 0;

        char user[BUF_NAME];
        const char *at = strchr(conn->email, '@');
        if (at) {
            size_t n = (size_t)(at - conn->email);
            // Cuts a long name to leave room for the terminator, which memcpy does not add.
            if (n >= sizeof user)
                n = sizeof user - 1;
            memcpy(user, conn->email, n);
            user[n] = 0;
        } else {
            buf_copy(user, identd_user_id);
        }
        // A user name ends at its first blank: the rest would make USER take other fields.
        user[strcspn(user, " ")] = 0;
        // Reached by an email such as "@home", which has nothing before the '@'.
        if (!user[0])
            buf_copy(user, "user");
        char local[BUF_NAME];
        // Without a local host the part of the email after '@' stands in: ann@home gives user ann
        // and host home.
        buf_copy(local, conn->local_host[0] ? conn->local_host : at ? at + 1 : "");
        local[strcspn(local, " ")] = 0;
        snprintf(line, sizeof line, "USER %s \"%s\" \"%s\" :%s\n", user, local, conn->server_name, full_name);
        irc_send_line(line, 0, conn);
        if (!conn_is_valid(conn))
            return;
    }
    if (events) {
        seam->event_fire(conn, nullptr, nullptr, "LOGON", EVENT_LOGON, 0, &halted, nullptr);
        if (!conn_is_valid(conn))
            return;
    }
    irc_update_status_title(conn);
}

void conn_open_connect_options()
{
    open_connect_options();
}
