// DCC chat sessions: our offers (listening, passive, or through the firewall), the offers we
// accept, requests to a peer's DCC server, the lines both ways and the end of a session.
// Events, dialogs and sends can end a session or free its record, so every step looks its
// record up again (dcc_chat_is_valid) after each of them and stops quietly when it is gone.
// A line that leaves only in part keeps its unsent rest at the head of the send queue, so
// no byte goes out twice and none is lost.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "core/encoding.h"
#include "core/ids.h"
#include "core/ini.h"
#include "core/lock.h"
#include "core/match.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sort.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/textline.h"
#include "core/timefmt.h"
#include "display/colour.h"
#include "display/language_options.h"
#include "display/nicklist.h"
#include "display/print.h"
#include "events/services.h"
#include "irc/ctcp.h"
#include "irc/encode_outgoing.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "irc/services.h"
#include "media/services.h"
#include "net/dccchat.h"
#include "net/dccget.h"
#include "net/dccsend.h"
#include "net/fserve.h"
#include "net/netseam.h"
#include "net/netsettings.h"
#include "net/ports.h"
#include "net/proxy.h"
#include "net/services.h"
#include "script/services.h"
#include "app/attention.h"
#include "app/services.h"
#include "win/window.h"

// The session whose accept question is open. It keeps dcc_chat_process_pending from asking a
// second question at the same time, and dcc_chat_close clears it when the record is freed.
DccChatSession *dcc_chat_asking = nullptr;
// The dialog is called through this pointer, so another function with the same contract can stand
// in. dcc_chat_ask_accept reads the answer: 2 refuses and ignores the peer, any other positive
// value accepts, and zero or less refuses.
int (*dcc_chat_accept_dialog_fn)(HWND owner, DccChatSession *chat, int *minimised) = dcc_chat_accept_dialog;
int (*dcc_nick_dialog_fn)(HWND owner, char *nick) = dcc_nick_dialog;
// Newest nick first; dcc_nick_history_put_front holds the list to DCC_NICKS_MAX_INDEX + 1 entries.
TextLine *dcc_nicks = nullptr;

namespace {

constexpr uintptr_t DCC_CHAT_NO_SOCKET = (uintptr_t)-1;
constexpr int DCC_CHAT_ROUND = 4150;
// A line without a newline is handed on once it holds this many bytes. dcc_chat_on_line then
// writes the terminator at index 4151, so the session's line buffer needs room for at least 4152
// bytes.
constexpr int DCC_CHAT_LINE_MAX = 4151;

int dcc_chat_pending_depth = 0;
// Set when dcc_chat_process_pending is called while it is already running; the outer call sees it
// and makes another pass.
int dcc_chat_pending_again = 0;
int dcc_chat_nick_dialog_open = 0;

// The resource string itself is the format, so it may hold at most two %s and no other conversion.
// A string with fewer ignores the surplus arguments. The buffer at out must hold BUF_LINE bytes.
void dcc_chat_text(int id, char *out, const char *a = "", const char *b = "")
{
    char format[BUF_LINE];
    res_string(id, format);
    snprintf(out, BUF_LINE, format, a, b);
}

// One line into the session's window, when it has one.
void dcc_chat_print(DccChatSession *c, const char *text, int colour)
{
    if (!c->hwnd)
        return;
    irc_print_opts_default();
    irc_seam()->add_line(c->hwnd, text, colour_ref(colour));
}

void dcc_chat_say(DccChatSession *c, int id, int colour, const char *a = "", const char *b = "")
{
    char text[BUF_LINE];
    dcc_chat_text(id, text, a, b);
    dcc_chat_print(c, text, colour);
}

void dcc_chat_separator(DccChatSession *c)
{
    if (c->hwnd)
        win_add_separator(c->hwnd, colour_ref(COLOUR_INFO));
}

Window *dcc_chat_window(DccChatSession *c)
{
    return c->hwnd ? win_find_by_hwnd(c->hwnd) : nullptr;
}

// The speech and tip of an event kind, with the session as the event's record, each only
// when the user's switches ask for it (a tip would otherwise ask who is in front per line).
void dcc_chat_notify(DccChatSession *c, int kind)
{
    if (speech_enabled_for_window(dcc_chat_window(c)))
        speech_speak_event(nullptr, kind, c->conn, c);
    // Speech comes first and the record is tested after it, because the tip's event data points
    // into the session and its line buffer.
    if (!dcc_chat_is_valid(c) || !tip_event_allowed(kind, nullptr, dcc_chat_window(c)))
        return;
    EventExtra extra;
    memset(&extra, 0, sizeof extra);
    extra.dcc = c;
    extra.window = dcc_chat_window(c);
    extra.text = c->line;
    tip_show_event(nullptr, kind, c->conn, &extra, c->hwnd);
}

// The chat sound: the event beep, the "chat" event's sound when the device is idle, or the
// error beep for any other setting.
void dcc_chat_sound(DccChatSession *c, OptionKey key)
{
    int mode = option_get(key);
    if (mode == 1)
        sound_event_beep(0);
    else if (mode == 2)
        irc_seam()->event_sound(2, 12, c->conn);
    else
        sound_error_beep(0);
}

// A socket of the session: keep-alive, and notices to the frame.
void dcc_chat_watch(DccChatSession *c, UINT message, long events)
{
    net_seam().select((intptr_t)c->socket, message, events);
}

void dcc_chat_unlink(DccChatSession *c)
{
    for (DccChatSession **at = &dcc_chats; *at; at = &(*at)->next)
        if (*at == c) {
            *at = c->next;
            return;
        }
}

int dcc_chat_through_proxy()
{
    // Both conditions must hold: the user wants DCCs sent through the proxy, and a firewall method
    // is actually in force.
    return proxy_settings.dccs && proxy_firewall_method() != 0;
}

// The window of a new or accepted session: an old window of the same peer when one waits,
// else a new one (minimised on request). 0 when there is none.
int dcc_chat_make_window(DccChatSession *c, int reuse_mode, int minimised)
{
    if (dcc_chat_reuse_window(c, reuse_mode))
        return 1;
    char name[BUF_NAME];
    snprintf(name, sizeof name, c->fserve ? "Serve %s" : "Chat %s", c->nick);
    Window *w = irc_seam()->create_window(name, WIN_KIND_QUERY, c->fserve ? 4 : 3, c->conn);
    // Creating a window can run code that ends the session, so the record is tested before the
    // window handle is stored in it.
    if (!w || !dcc_chat_is_valid(c))
        return 0;
    c->hwnd = w->hwnd;
    if (minimised)
        irc_seam()->minimize_window(w->hwnd);
    return dcc_chat_is_valid(c) && c->hwnd;
}

// The opening lines of a session we connect out for: what it is, whom and when.
void dcc_chat_print_opening(DccChatSession *c)
{
    char text[BUF_LINE], port[16];
    dcc_chat_separator(c);
    dcc_chat_say(c, 1311, COLOUR_INFO2);
    dcc_chat_separator(c);
    // A request to a DCC server is announced by address and port, since that is what the user
    // typed; an ordinary offer is announced by nick and address.
    if (c->server_step) {
        snprintf(port, sizeof port, "%d", c->port);
        dcc_chat_say(c, 1313, COLOUR_NORMAL, c->peer_address, port);
    } else {
        dcc_chat_say(c, 1312, COLOUR_NORMAL, c->nick, c->address_text);
    }
    dcc_chat_text(1334, text, time_format_default(time(nullptr)));
    dcc_chat_print(c, text, COLOUR_NORMAL);
    dcc_chat_separator(c);
    dcc_chat_say(c, c->server_step ? 1303 : 1314, COLOUR_CTCP);
}

// The accepted peer is shown; a nick whose known host is another dotted address gets a
// warning line, and the session goes on (address translation and cloaks differ).
void dcc_chat_show_peer(DccChatSession *c)
{
    dcc_chat_say(c, 1335, COLOUR_INFO, c->peer_address);
    char known[BUF_NAME] = "";
    // The host is whatever follows the last @ of the address text. Without an @ there, the address
    // list entry for the nick is tried, provided the connection still exists.
    const char *at = strrchr(c->address_text, '@');
    if (at)
        buf_copy(known, at + 1);
    else if (conn_is_valid(c->conn)) {
        char entry[BUF_NAME];
        if (ial_get_address(c->nick, entry, c->conn) && (at = strrchr(entry, '@')))
            buf_copy(known, at + 1);
    }
    uint32_t ip;
    // A host name can't be compared with the numeric peer address, so the warning appears only
    // when the known host parses as a dotted address and its text differs.
    if (known[0] && net_parse_ip(known, &ip) && strcmp(known, c->peer_address) != 0)
        dcc_chat_say(c, 1336, COLOUR_INFO, c->nick, known);
}

// Frees the record and every other record not connected whose mask text matches.
void dcc_chat_free_matching(DccChatSession *c, const char *mask)
{
    // A null or already freed c is fine here: dcc_chat_close returns at once for a record that
    // isn't listed, and the scan below still runs. dcc_chat_ask_accept relies on this when the
    // ignore command has freed its record.
    dcc_chat_close(c, 0);
    for (DccChatSession *o = dcc_chats; o;) {
        // Read before the close below, which frees o.
        DccChatSession *next = o->next;
        char text[BUF_LINE];
        // Requests that came in through the DCC server are matched as nick!id@address, the same
        // form dcc_chat_ask_accept gives the mask for them. Other records already carry the user
        // part in address_text.
        if (o->server_step == 3)
            snprintf(text, sizeof text, "%s!id@%s", o->nick, o->address_text);
        else
            snprintf(text, sizeof text, "%s!%s", o->nick, o->address_text);
        if (o->state != 3 && text_match_wild(mask, text, 0))
            dcc_chat_close(o, 0);
        o = next;
    }
}

// The host a proxy bind expects the peer from. A passive offer's address is often a
// placeholder (1.1.1.1, say), and a proxy that holds to the named host would turn the peer
// away: the peer's dotted IRC host is named instead, else any host.
void dcc_chat_bind_host(const DccChatSession *c, char *out)
{
    const char *at = strrchr(c->address_text, '@');
    uint32_t ip;
    snprintf(out, BUF_NAME, "%s", at && net_parse_ip(at + 1, &ip) ? at + 1 : "0.0.0.0");
}

void dcc_chat_send_refusal(DccChatSession *c)
{
    // Only a peer that came in through the DCC server has a socket open at this point and can be
    // told. The 13 bytes are the 12 characters of the text and its newline.
    if (c->server_step == 3 && c->socket != DCC_CHAT_NO_SOCKET)
        net_seam().send((intptr_t)c->socket, "151 rejected\n", 13);
}

}  // namespace

// ---- Lookups -----------------------------------------------------------------------------------

DccChatSession *dcc_chat_find_by_socket(uintptr_t sock)
{
    // Every session without a socket carries this marker, so searching for it would return an
    // unrelated record.
    if (sock == DCC_CHAT_NO_SOCKET)
        return nullptr;
    for (DccChatSession *r = dcc_chats; r; r = r->next)
        if (r->socket == sock)
            return r;
    return nullptr;
}

DccChatSession *dcc_chat_find_by_window(HWND window)
{
    // Sessions without a window have a null hwnd; testing window in the loop keeps a null argument
    // from matching one of them.
    for (DccChatSession *r = dcc_chats; r && window; r = r->next)
        if (r->hwnd == window)
            return r;
    return nullptr;
}

DccChatSession *dcc_chat_find_by_token(int token)
{
    // Zero means that a session holds no token, so a zero argument finds nothing.
    for (DccChatSession *r = dcc_chats; r && token; r = r->next)
        if (r->own_token == token)
            return r;
    return nullptr;
}

int dcc_chat_window_is_fserve(HWND window)
{
    DccChatSession *c = dcc_chat_find_by_window(window);
    return c && c->fserve;
}

// Gives 0 when a script halted the event, else 1, and also 1 when the session or its connection is
// gone, so the result doesn't prove that the record survived. Callers fire phase 1 first with a
// halted flag set to 0, then phase 0, and test the record after each.
int dcc_chat_fire_event(DccChatSession *c, const char *name, int number, int phase, int *halted)
{
    if (!dcc_chat_is_valid(c) || !conn_is_valid(c->conn))
        return 1;
    EventExtra extra;
    memset(&extra, 0, sizeof extra);
    extra.dcc = c;
    extra.window = dcc_chat_window(c);
    // CHAT and SERV hand the line to the scripts.
    extra.text = number == DCC_CHAT_EVENT_CHAT || number == DCC_CHAT_EVENT_SERV ? c->line : nullptr;
    int local = 0;
    int *flag = halted ? halted : &local;
    net_seam().event_fire(c->conn, extra.window, nullptr, name, number, phase, flag, &extra);
    return !*flag;
}

// ---- Starting ----------------------------------------------------------------------------------

int dcc_chat_start(DccChatRequest *request)
{
    // A request without a usable connection falls back to the current one; with neither, nothing
    // starts.
    ServerConnection *conn = conn_is_valid(request->conn) ? request->conn : conn_get_current();
    if (!conn_is_valid(conn))
        return 0;
    HWND window = request->window ? request->window : conn->status_window;
    if (request->kind == 0 && (lock_flags & LOCK_NO_CHAT)) {
        char text[BUF_LINE];
        dcc_chat_text(1332, text);
        irc_print_opts_default();
        irc_seam()->add_line(window, text, colour_ref(COLOUR_INFO2));
        return 0;
    }
    char nick[BUF_NAME];
    buf_copy(nick, request->nick);
    text_trim_left_char(nick, ' ');
    text_trim_right_char(nick, ' ');
    if (!nick[0]) {
        if (request->close_window)
            return 0;
        // Messages still run while the nick dialog is open, so a second request can arrive then.
        // It gets a beep instead of a second dialog.
        if (dcc_chat_nick_dialog_open) {
            sound_error_beep(0);
            return 0;
        }
        dcc_chat_nick_dialog_open = 1;
        int answer = dcc_nick_dialog_fn(window, nick);
        dcc_chat_nick_dialog_open = 0;
        if (answer < 1 || !nick[0])
            return 0;
        // The connection can close while the dialog waits for the user, so the test made at the
        // top no longer counts.
        if (!conn_is_valid(conn)) {
            sound_error_beep(0);
            return 0;
        }
    }
    if (irc_is_channel_name(nick, conn))
        return 0;
    // Only the first of several nicks separated by commas is used: "bob,eve" becomes "bob".
    nick[strcspn(nick, ",")] = 0;
    if (!nick[0])
        return 0;
    // An IRC nick can't contain a dot, so a dot means a host or an address, and the request goes
    // to the peer's DCC server instead of through IRC.
    if (strchr(nick, '.') || request->kind == 2) {
        char text[BUF_LINE];
        snprintf(text, sizeof text, "%s", request->nick[0] ? request->nick : nick);
        return dcc_chat_to_address(text, request->kind, conn);
    }
    // A second word names an address only; a plain chat takes the nick alone.
    nick[strcspn(nick, " ")] = 0;
    // Each helper tells the user what is missing and returns nonzero to stop; a chat offer needs a
    // live connection to travel over and a local address to name.
    if (conn_warn_not_connected(window, conn) || conn_warn_no_local_address(window, conn))
        return 0;
    DccChatSession *c = dcc_chat_create();
    if (!c) {
        script_report_command_error(nullptr, "chat", nullptr, 2);
        return 0;
    }
    // The states as used in this code: 0 ended, 1 offer sent, 2 connecting, 3 connected, 4 waiting
    // for dcc_chat_process_pending to connect, 5 waiting there for the user's decision.
    c->state = 1;
    c->close_window = request->close_window;
    c->conn = conn;
    buf_copy(c->nick, nick);
    if (request->kind == 1) {
        c->fserve = 1;
        c->close_window = 1;
        // The limit is held between 1 and 20: a request for 0 gives 1, and one for 50 gives 20.
        c->max_gets = request->max_gets < 1 ? 1 : request->max_gets > 20 ? 20 : request->max_gets;
        buf_copy(c->fserve_home, request->home);
        buf_copy(c->fserve_folder, request->home);
        buf_copy(c->fserve_welcome, request->welcome);
    }
    if (!dcc_chat_make_window(c, 0, request->kind == 1)) {
        dcc_chat_close(c, 0);
        return 0;
    }
    dcc_chat_separator(c);
    dcc_chat_say(c, request->kind == 1 ? 1331 : 1330, COLOUR_INFO2, nick);
    if (!dcc_chat_is_valid(c))
        return 0;
    // A passive offer carries port 0 and a token: the peer listens and sends its port back with
    // that token. Flags 5 ask for the notice (1) and the passive offer (4).
    if (request->passive) {
        c->passive = 1;
        c->port = 0;
        c->own_token = id_alloc();
        dcc_chat_offer(c, conn->local_ip_text, conn->local_ip, 5);
        return 1;
    }
    if (!proxy_settings.dccs) {
        // Flags 3 ask for the notice (1) and the offer that names our listening port (2).
        dcc_chat_listen(c, 3);
        return 1;
    }
    // Through the firewall we offer passively: the peer's answer makes us connect through it.
    if (!proxy_settings.host[0]) {
        dcc_chat_end(c, res_string(1305, nullptr));
        return 1;
    }
    c->port = 0;
    c->passive = 1;
    c->own_token = id_alloc();
    uint32_t ip;
    // Without use_ip the offer names our own address. With it the offer names the proxy's, which
    // may first have to be looked up.
    if (!proxy_settings.use_ip) {
        dcc_chat_offer(c, conn->local_ip_text, conn->local_ip, 5);
    } else if (net_parse_ip(proxy_settings.host, &ip)) {
        const unsigned char *b = (const unsigned char *)&ip;
        // The address bytes lie in memory in network order, while the offer carries one plain
        // number with the first byte highest. Bytes 1, 2, 3, 4 give 16909060, whatever the
        // machine's byte order.
        dcc_chat_offer(c, proxy_settings.host, (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3],
                       5);
    } else {
        // The name is kept here because dcc_on_lookup, for kind 9, finds the waiting session by
        // comparing peer_address with the name that was looked up. The offer goes out from there.
        buf_copy(c->peer_address, proxy_settings.host);
        if (!dns_lookup_start(c->hwnd, "firewall", proxy_settings.host, 0, 9) && dcc_chat_is_valid(c) &&
            c->state == 1)
            dcc_chat_end(c, res_string(2008, nullptr));
    }
    return 1;
}

// Sends what flags ask for. Bit 1 adds a readable notice; then the first bit set of 2, 4 and 8
// picks the request: our port, port 0 with our own token, or our port with the peer's token as the
// answer to its passive offer. With none of these three, no request goes out.
void dcc_chat_offer(DccChatSession *c, const char *address_text, uint32_t address, int flags)
{
    ServerConnection *conn = c->conn;
    if (!conn_is_valid(conn))
        return;
    char line[BUF_LINE];
    if (flags & 1) {
        snprintf(line, sizeof line, c->fserve ? "NOTICE %s :DCC Fserve (%s)\n" : "NOTICE %s :DCC Chat (%s)\n", c->nick,
                 address_text);
        irc_send_line(line, 0, conn);
    }
    // Sending the notice runs code outside this function, so both the connection and the session
    // are tested again before the request is built from them.
    if (!conn_is_valid(conn) || !dcc_chat_is_valid(c))
        return;
    if (flags & 2)
        snprintf(line, sizeof line, "PRIVMSG %s :\001DCC CHAT chat %lu %u\001\n", c->nick, (unsigned long)address,
                 (unsigned)c->port);
    else if (flags & 4)
        snprintf(line, sizeof line, "PRIVMSG %s :\001DCC CHAT chat %lu %u %d\001\n", c->nick, (unsigned long)address,
                 0u, c->own_token);
    else if (flags & 8)
        snprintf(line, sizeof line, "PRIVMSG %s :\001DCC CHAT chat %lu %u %d\001\n", c->nick, (unsigned long)address,
                 (unsigned)c->port, c->peer_token);
    else
        return;
    irc_send_line(line, 0, conn);
    if (dcc_chat_is_valid(c))
        dcc_chat_say(c, 1303, COLOUR_CTCP);
}

// Opens a port in the configured range, watches it and sends the offer. The result is 1 on every
// path: a failure is handled by dcc_chat_end, so callers must test the record, not the result.
int dcc_chat_listen(DccChatSession *c, int flags)
{
    if (!conn_is_valid(c->conn)) {
        dcc_chat_end(c, "");
        return 1;
    }
    int port = 0;
    intptr_t sock = net_open_port_in_range(net_range_first(), net_range_last(), &port, NET_KIND_LISTEN, 1, 1);
    if (sock == -1) {
        dcc_chat_end(c, res_string(1304, nullptr));
        return 1;
    }
    c->socket = (uintptr_t)sock;
    c->port = port;
    c->local_port = port;
    // Watching starts before the offer goes out, so a peer that connects at once is not missed.
    dcc_chat_watch(c, DCC_CHAT_MSG_ACCEPT, NET_EV_ACCEPT);
    dcc_chat_offer(c, c->conn->local_ip_text, c->conn->local_ip, flags);
    return 1;
}

// ---- Connecting --------------------------------------------------------------------------------

void dcc_chat_connect(DccChatSession *c)
{
    if (!dcc_chat_is_valid(c))
        return;
    ServerConnection *conn = c->conn;
    if (!conn_is_valid(conn)) {
        dcc_chat_end(c, "");
        return;
    }
    c->state = 2;
    c->idle_seconds = 0;
    // We answer the peer's passive offer: we listen and tell the peer where.
    if ((c->peer_token || c->passive) && c->port == 0) {
        if (dcc_chat_through_proxy()) {
            dcc_chat_say(c, 1315, COLOUR_INFO);
            if (!dcc_chat_is_valid(c))
                return;
            // The token is the key of the proxy request. proxy_dcc_bound, proxy_dcc_take_socket
            // and proxy_dcc_fail find the session by it, and dcc_chat_close uses it to cancel.
            c->own_token = id_alloc();
            char host[BUF_NAME];
            dcc_chat_bind_host(c, host);
            // The third argument, 1, asks the proxy to listen for the peer. proxy_connect may have
            // ended the session itself on failure, so the record and its state are tested to avoid
            // ending it twice.
            if (!proxy_connect(host, 0, 1, c->own_token, conn) && dcc_chat_is_valid(c) && c->state == 2)
                dcc_chat_end(c, "");
            return;
        }
        if (!conn_has_local_address(conn)) {
            dcc_chat_end(c, "");
            return;
        }
        // Flag 8 alone: the peer made the offer, so it gets our port and its own token back,
        // without a notice.
        dcc_chat_listen(c, 8);
        return;
    }
    uint32_t ip = 0;
    int dotted = net_parse_ip(c->peer_address, &ip);
    // A SOCKS4 request carries a numeric address, so a host name can be left to the proxy only
    // with another method.
    int names_ok = dcc_chat_through_proxy() && proxy_settings.method != PROXY_SOCKS4;
    if (!dotted && !names_ok) {
        // The name of a DCC server is looked up first. dcc_on_lookup, for kind 7, stores the
        // numeric result in peer_address and calls dcc_chat_connect again, which then gets past
        // this test.
        if (c->server_step == 1) {
            if (!dns_lookup_start(c->hwnd, c->nick, c->peer_address, 0, 7) && dcc_chat_is_valid(c) && c->state == 2)
                dcc_chat_end(c, res_string(2007, nullptr));
            return;
        }
        dcc_chat_end(c, res_string(1316, nullptr));
        return;
    }
    if (dcc_chat_through_proxy()) {
        dcc_chat_say(c, 1315, COLOUR_INFO);
        if (!dcc_chat_is_valid(c))
            return;
        c->own_token = id_alloc();
        if (!proxy_connect(c->peer_address, c->port, 0, c->own_token, conn) && dcc_chat_is_valid(c) && c->state == 2)
            dcc_chat_end(c, "");
        return;
    }
    intptr_t sock = net_open_port_in_range(net_range_first(), net_range_last(), nullptr, NET_KIND_CLIENT, 0, 1);
    if (sock == -1) {
        dcc_chat_end(c, res_string(1304, nullptr));
        return;
    }
    c->socket = (uintptr_t)sock;
    irc_seam()->set_keepalive(sock);
    // The connect notice is requested before the connect starts, so its result can't arrive
    // unwatched.
    dcc_chat_watch(c, DCC_CHAT_MSG_CONNECT, NET_EV_CONNECT);
    if (net_seam().connect(sock, ip, c->port) != 0)
        dcc_chat_end(c, "");
}

namespace {

// The common end of a connect and an accept: the DCC-server request goes out first, or the
// session is connected and its OPEN event fires.
void dcc_chat_connected(DccChatSession *c)
{
    if (!conn_is_valid(c->conn)) {
        dcc_chat_end(c, "");
        return;
    }
    // We connected to a peer's DCC server, so the session isn't open yet. Our request goes out and
    // step 2 makes dcc_chat_on_line treat the next line as the reply. dcc_chat_parse_server_reply
    // sets step 3 and calls this function again, which then goes on to open the session.
    if (c->server_step == 1) {
        c->server_step = 2;
        dcc_chat_watch(c, DCC_CHAT_MSG_DATA, NET_EV_READ | NET_EV_WRITE | NET_EV_CLOSE);
        char line[BUF_LINE];
        snprintf(line, sizeof line, c->ask_fserve ? "110 %s\n" : "100 %s\n", conn_nick(c->conn));
        dcc_chat_send_line(c, line);
        return;
    }
    c->state = 3;
    c->idle_seconds = 0;
    dcc_chat_say(c, c->fserve ? 1308 : 1307, COLOUR_CTCP);
    dcc_chat_separator(c);
    if (!dcc_chat_is_valid(c))
        return;
    irc_seam()->set_keepalive((intptr_t)c->socket);
    // Write notices are included because a line that couldn't leave whole waits in the send queue
    // until the socket has room.
    dcc_chat_watch(c, DCC_CHAT_MSG_DATA, NET_EV_READ | NET_EV_WRITE | NET_EV_CLOSE);
    int halted = 0;
    dcc_chat_fire_event(c, "OPEN", DCC_CHAT_EVENT_OPEN, 1, &halted);
    if (!dcc_chat_is_valid(c))
        return;
    // A halted OPEN suppresses the sound, speech and tip; the phase 0 event below fires either
    // way.
    if (!halted && !c->fserve) {
        dcc_chat_sound(c, OPT_DCC_CHAT_REQUEST_SOUND);
        dcc_chat_notify(c, 24);
        if (!dcc_chat_is_valid(c))
            return;
    }
    dcc_chat_fire_event(c, "OPEN", DCC_CHAT_EVENT_OPEN, 0, nullptr);
    // The event may have freed the record or ended the session while keeping it, so both the
    // record and state 3 are tested before the file server starts its output.
    if (dcc_chat_is_valid(c) && c->fserve && c->state == 3) {
        c->fserve_step = 1;
        fserve_send_output(c);
    }
}

}  // namespace

void dcc_chat_on_connect(DccChatSession *c)
{
    if (!dcc_chat_is_valid(c))
        return;
    dcc_chat_connected(c);
}

int dcc_chat_on_accept(DccChatSession *c)
{
    if (!dcc_chat_is_valid(c))
        return 0;
    c->state = 3;
    c->idle_seconds = 0;
    // A session with its own token got its socket from proxy_dcc_take_socket, already joined to
    // the peer, so there is nothing to accept and peer_address stays as it was.
    if (!c->own_token) {
        const NetSeam &seam = net_seam();
        uint32_t ip = 0;
        int port = 0;
        intptr_t peer = seam.accept((intptr_t)c->socket, &ip, &port);
        if (peer == -1) {
            dcc_chat_end(c, res_string(1304, nullptr));
            return 0;
        }
        // A session has one peer: the listening socket closes as soon as the accepted one exists,
        // and the accepted one takes its place in the record.
        seam.close((intptr_t)c->socket);
        c->socket = (uintptr_t)peer;
        c->local_port = 0;
        net_ip_text(ip, c->peer_address, sizeof c->peer_address);
        dcc_chat_show_peer(c);
        if (!dcc_chat_is_valid(c))
            return 0;
    }
    dcc_chat_connected(c);
    return 1;
}

// ---- Asking a peer's DCC server ---------------------------------------------------------------

int dcc_chat_to_address(const char *text, int kind, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return 0;
    char copy[BUF_LINE], name[BUF_NAME], address[BUF_NAME];
    buf_copy(copy, text ? text : "");
    text_trim_left_char(copy, ' ');
    text_trim_right_char(copy, ' ');
    // Splits "bob host.example:5000" in two: copy ends up as "bob" and rest points to
    // "host.example:5000". With a single word, rest is empty.
    char *rest = copy + strcspn(copy, " ");
    if (*rest)
        *rest++ = 0;
    while (*rest == ' ')
        rest++;
    buf_copy(name, copy);
    // A first word with a dot serves as both name and address; otherwise the address is the second
    // word, cut at its next space.
    if (strchr(name, '.')) {
        buf_copy(address, name);
    } else {
        rest[strcspn(rest, " ")] = 0;
        buf_copy(address, rest);
    }
    if (!name[0] || !strchr(address, '.')) {
        char line[BUF_LINE];
        dcc_chat_text(1309, line);
        irc_print_opts_default();
        irc_seam()->add_line(conn->status_window, line, colour_ref(COLOUR_INFO));
        return 0;
    }
    int port = dcc_server_port_setting();
    if (char *colon = strchr(address, ':')) {
        *colon = 0;
        // A port outside 1 to 65535, or text that isn't a number, leaves the DCC server port from
        // the settings: ":5000" gives 5000, while ":0" and ":70000" change nothing.
        int p = atoi(colon + 1);
        if (p > 0 && p < 65536)
            port = p;
    }
    if (char *colon = strchr(name, ':'))
        *colon = 0;
    DccChatSession *c = dcc_chat_create();
    if (!c) {
        script_report_command_error(nullptr, "chat", nullptr, 2);
        return 0;
    }
    buf_copy(c->nick, name);
    buf_copy(c->peer_address, address);
    buf_copy(c->address_text, address);
    c->port = port;
    c->conn = conn;
    c->state = 4;
    // Step 1 makes dcc_chat_connect look up a host name if needed, and makes dcc_chat_connected
    // send the request before the session opens.
    c->server_step = 1;
    c->ask_fserve = kind == 2;
    if (!dcc_chat_make_window(c, 1, 0)) {
        dcc_chat_close(c, 0);
        return 0;
    }
    dcc_chat_print_opening(c);
    if (dcc_chat_is_valid(c))
        dcc_chat_connect(c);
    return 1;
}

// Also opens an ordinary offer once it is accepted, whatever the name says: dcc_chat_connect
// chooses between listening, the proxy and a direct connect from the tokens, the port and
// server_step. If no window can be had, the record is freed and 0 returned.
int dcc_chat_start_via_server(DccChatSession *c, int minimised)
{
    if (!dcc_chat_is_valid(c))
        return 0;
    if (!conn_is_valid(c->conn)) {
        dcc_chat_close(c, 0);
        return 0;
    }
    if (!dcc_chat_make_window(c, 1, minimised)) {
        dcc_chat_close(c, 0);
        return 0;
    }
    dcc_chat_print_opening(c);
    if (dcc_chat_is_valid(c))
        dcc_chat_connect(c);
    return 1;
}

// Reads the one line a DCC server sends back. "101 bob" gives code 101 and nick "bob", and a file
// server request expects 111 instead. A wrong code or an unusable nick ends the session and
// returns 0; otherwise the session is renamed to the nick and opened.
int dcc_chat_parse_server_reply(DccChatSession *c)
{
    c->server_step = 3;
    char text[BUF_LINE];
    buf_copy(text, c->line);
    text[strcspn(text, "\r\n")] = 0;
    char *p = text + strspn(text, " ");
    char *code_word = p;
    p += strcspn(p, " ");
    if (*p)
        *p++ = 0;
    p += strspn(p, " ");
    char nick[BUF_NAME];
    buf_copy(nick, p);
    int code = atoi(code_word);
    // Kept for dcc_chat_end, which picks its closing text by the codes 150 and 151.
    c->server_code = code;
    int wanted = c->ask_fserve ? 111 : 101;
    if (code != wanted || !dcc_server_clean_nick(nick)) {
        c->state = 4;
        dcc_chat_end(c, "");
        return 0;
    }
    buf_copy(c->nick, nick);
    if (Window *w = dcc_chat_window(c)) {
        snprintf(w->name, sizeof w->name, "Chat %s", nick);
        char caption[BUF_LINE];
        snprintf(caption, sizeof caption, "Chat %s (%s)", nick, c->address_text);
        irc_seam()->set_caption(w, caption);
        // The window's name has just changed, so the sorted window list is put in order again.
        win_list = window_list_sort(win_list);
    }
    if (dcc_chat_is_valid(c))
        dcc_chat_connected(c);
    return 1;
}

// Cleans the nick in place and returns 0 when nothing usable is there: 256 bytes or more, or an
// empty first word. The text is cut at its first space, and bytes outside the accepted set become
// underscores, so "bob.x y" becomes "bob_x". Bytes from 129 up are kept.
int dcc_server_clean_nick(char *text)
{
    if (strlen(text) >= 256)
        return 0;
    text[strcspn(text, " ")] = 0;
    if (!text[0])
        return 0;
    for (unsigned char *p = (unsigned char *)text; *p; p++) {
        int keep = (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') ||
                   strchr("[]^_`{}()-", *p) || *p >= 129;
        if (!keep)
            *p = '_';
    }
    return 1;
}

// ---- Reading -----------------------------------------------------------------------------------

void dcc_chat_on_read(DccChatSession *c)
{
    // Data is taken from an open session, or in step 2, when the server's reply must be read
    // although the state isn't 3 yet.
    if (!dcc_chat_is_valid(c) || (c->state != 3 && c->server_step != 2))
        return;
    c->idle_seconds = 0;
    c->idle_warned = 0;
    uintptr_t sock = c->socket;
    if (sock_defer_message(DCC_CHAT_MSG_DATA, (WPARAM)sock, NET_EV_READ, 1))
        return;
    const NetSeam &seam = net_seam();
    static char chunk[DCC_CHAT_ROUND];
    for (;;) {
        // The loop would go on as long as a fast peer keeps sending. Every 20 rounds it offers the
        // rest to a deferred message, so that other work gets its turn.
        if (++c->read_rounds >= 20) {
            c->read_rounds = 0;
            if (sock_defer_message(DCC_CHAT_MSG_DATA, (WPARAM)sock, NET_EV_READ, 0))
                return;
        }
        int n = seam.recv((intptr_t)sock, chunk, DCC_CHAT_ROUND);
        if (n < 0) {
            // A would-block error just means that the data received so far is used up. Any other
            // error ends the session.
            if (seam.last_error() != NET_WOULDBLOCK)
                dcc_chat_end(c, res_string(1319, nullptr));
            return;
        }
        if (n == 0) {
            dcc_chat_end(c, "");
            return;
        }
        for (int i = 0; i < n; i++) {
            char ch = chunk[i];
            // Dropping the carriage return lets lines ending in CR LF and in a bare LF come out
            // the same. Tabs are removed from the text too.
            if (ch == '\t' || ch == '\r')
                continue;
            if (ch == '\n') {
                dcc_chat_on_line(c);
            } else {
                c->line[c->line_length++] = ch;
                // An overlong line is passed on in pieces, which keeps the next byte from being
                // written past the limit.
                if (c->line_length >= DCC_CHAT_LINE_MAX)
                    dcc_chat_on_line(c);
            }
            // A line can end the session or free its record, through a script for example. The
            // rest of the chunk is then dropped, since c may no longer be read.
            if (!dcc_chat_is_valid(c) || c->state == 0)
                return;
        }
    }
}

// Handles one complete line: the server's reply in step 2, else chat text or a file server
// command. The order is conversion, the phase 1 event, display, speech and tip, the phase 0 event,
// then the command or sound request. A halted phase 1 event stops everything after it.
void dcc_chat_on_line(DccChatSession *c)
{
    c->line[c->line_length] = 0;
    int had_text = c->line_length > 0;
    // Reset before any event runs, so the next byte received starts a new line; had_text keeps
    // what the check after conversion needs.
    c->line_length = 0;
    if (c->server_step == 2) {
        dcc_chat_parse_server_reply(c);
        return;
    }
    if (g_lang_sjis > 0)
        text_jis_to_sjis(c->line);
    irc_convert_ansi(c->line, (int)sizeof c->line);
    // A line that the conversions emptied is dropped, while one that arrived empty goes on and is
    // shown.
    if (had_text && !c->line[0])
        return;
    int fserve = c->fserve;
    const char *name = fserve ? "SERV" : "CHAT";
    int number = fserve ? DCC_CHAT_EVENT_SERV : DCC_CHAT_EVENT_CHAT;
    int halted = 0;
    dcc_chat_fire_event(c, name, number, 1, &halted);
    if (!dcc_chat_is_valid(c) || halted)
        return;
    // CTCP framing comes off; an action shows as one and leaves only its text in the buffer.
    char text[BUF_LINE];
    buf_copy(text, c->line);
    char *body = text;
    if (body[0] == 1) {
        body++;
        size_t n = strlen(body);
        // The closing byte 1 is optional; when it is there it is cut off so that it doesn't show.
        if (n && body[n - 1] == 1)
            body[n - 1] = 0;
    }
    char shown[BUF_LINE];
    uint32_t colour = colour_ref(COLOUR_NORMAL);
    int tip = 37;
    // An action from bob, framed as ACTION waves, leaves body as "ACTION waves" and is shown as "*
    // bob waves". Skipping 7 characters removes the word and its space.
    if (!strncmp(body, "ACTION ", 7)) {
        snprintf(shown, sizeof shown, "* %s %s", c->nick, body + 7);
        colour = colour_ref(COLOUR_ACTION);
        tip = 38;
        memmove(c->line, body + 7, strlen(body + 7) + 1);
    } else if (!strncmp(body, "SOUND ", 6)) {
        // The sound handler plays or refuses it and words the line; its NOSOUND event may
        // end the session.
        char rest[BUF_LINE], nick[BUF_NAME];
        // The handler gets a copy of the nick because its event may free the record while it is
        // still working.
        buf_copy(nick, c->nick);
        colour = ctcp_handle_sound(nullptr, c->hwnd, nick, body, rest, shown, c->conn);
        // A colour of 0 from the handler means that nothing is to be shown, and the phase 0 event
        // is then skipped as well.
        if (!dcc_chat_is_valid(c) || !colour)
            return;
        if (rest[0]) {
            buf_append(shown, " ");
            buf_append(shown, rest);
        }
        tip = 38;
        if (!fserve)
            buf_copy(c->line, rest);
    } else {
        Window *w = dcc_chat_window(c);
        snprintf(shown, sizeof shown, "<%s> %s", nicklist_decorate_nick(w, 1, c->nick, c->conn), body);
    }
    text_strip_codes(shown, -1);
    if (c->hwnd) {
        irc_print_opts_message(c->nick, !fserve, 1);
        irc_seam()->add_line(c->hwnd, shown, colour);
    }
    if (!dcc_chat_is_valid(c))
        return;
    if (!fserve) {
        dcc_chat_notify(c, tip);
        if (!dcc_chat_is_valid(c))
            return;
    }
    int after_halted = 0;
    dcc_chat_fire_event(c, name, number, 0, &after_halted);
    if (!dcc_chat_is_valid(c) || after_halted)
        return;
    if (fserve) {
        fserve_handle_command(c);
        return;
    }
    if (option_get(OPT_SOUND_REQUESTS) && conn_is_valid(c->conn))
        sound_serve_request(c->hwnd, c->nick, c->line, c->conn);
}

// ---- Sending -----------------------------------------------------------------------------------

namespace {

// Sends the queue in order until the socket would block. A line that goes out in part keeps
// its rest at the head. 0 when the session ended.
int dcc_chat_flush(DccChatSession *c)
{
    // Called with a full or an empty queue; an empty one returns 1 straight away.
    const NetSeam &seam = net_seam();
    while (c->send_queue) {
        TextLine *head = c->send_queue;
        int length = (int)strlen(head->text);
        int n = seam.send((intptr_t)c->socket, head->text, length);
        if (n == length) {
            c->send_queue = list_remove(c->send_queue, head);
            continue;
        }
        if (n > 0) {
            // The rest is copied out before the head is removed, because it lies inside the head's
            // own text. If 4 bytes of "hello\n" went out, "o\n" goes back to the front, ahead of
            // the later lines.
            char rest[BUF_LINE];
            buf_copy(rest, head->text + n);
            c->send_queue = list_remove(c->send_queue, head);
            c->send_queue = list_push_front(c->send_queue, rest, 0, 0);
            continue;
        }
        // Nothing is lost here: the queue stays as it is, and fserve_send_output calls this
        // function again to carry on.
        if (seam.last_error() == NET_WOULDBLOCK)
            return 1;
        dcc_chat_end(c, res_string(1320, nullptr));
        return 0;
    }
    return 1;
}

}  // namespace

// Sends one line, to which the caller has already added the newline. The result is 1 when it was
// sent or queued, and also for empty text; 0 means the session is gone, has no socket, or the line
// couldn't be handled. The session may have been freed by then, so callers test the record before
// using it.
int dcc_chat_send_line(DccChatSession *c, const char *text)
{
    if (!text || !*text)
        return 1;
    if (!dcc_chat_is_valid(c))
        return 0;
    // Encoding rewrites the text in place, so it works on a copy and the caller's string stays as
    // it was.
    char line[BUF_LINE];
    buf_copy(line, text);
    irc_encode_outgoing(c->hwnd, c->conn, line, ENC_UTF8);
    if (g_lang_sjis > 0)
        irc_encode_outgoing(c->hwnd, c->conn, line, ENC_JAPANESE | ENC_SJIS_TO_JIS);
    c->idle_seconds = 0;
    c->idle_warned = 0;
    if (c->socket == DCC_CHAT_NO_SOCKET)
        return 0;
    // Lines already waiting go first: a new one joins the queue.
    if (c->send_queue) {
        c->send_queue = list_append(c->send_queue, line, 0);
        return dcc_chat_flush(c);
    }
    const NetSeam &seam = net_seam();
    int length = (int)strlen(line);
    int n = seam.send((intptr_t)c->socket, line, length);
    if (n == length)
        return 1;
    // Lines of a file server session don't enter the send queue; 0 tells the caller that this one
    // didn't go out whole.
    if (c->fserve)
        return 0;
    if (n < 0 && seam.last_error() != NET_WOULDBLOCK) {
        dcc_chat_end(c, res_string(1320, nullptr));
        return 0;
    }
    // Only the unsent part is queued: from byte n after a partial send, or the whole line when the
    // socket took nothing.
    c->send_queue = list_append(c->send_queue, line + (n > 0 ? n : 0), 0);
    dcc_chat_watch(c, DCC_CHAT_MSG_DATA, NET_EV_READ | NET_EV_WRITE | NET_EV_CLOSE);
    if (n > 0)
        return dcc_chat_flush(c);
    return 1;
}

// Resumes output that was waiting, for both sorts of session: a file server continues through
// fserve_advance, a plain chat through its send queue.
int fserve_send_output(DccChatSession *c)
{
    if (!dcc_chat_is_valid(c) || c->socket == DCC_CHAT_NO_SOCKET)
        return 0;
    if (c->fserve)
        return fserve_advance(c);
    return dcc_chat_flush(c);
}

// ---- Ending ------------------------------------------------------------------------------------

void dcc_chat_end(DccChatSession *c, const char *message)
{
    // The events, sounds and window handling below can lead back here for the same session; the
    // flag makes such a nested call return at once, so CLOSE isn't fired twice.
    if (!dcc_chat_is_valid(c) || c->ending)
        return;
    c->ending = 1;
    if (message && *message) {
        dcc_chat_separator(c);
        dcc_chat_print(c, message, COLOUR_INFO);
    }
    // Remembered now because the state is cleared before the events run, while the later steps
    // still choose their texts by it.
    int connected = c->state == 3;
    c->state = 0;
    int halted = 0;
    dcc_chat_fire_event(c, "CLOSE", EVENT_CLOSE, 1, &halted);
    if (!dcc_chat_is_valid(c))
        return;
    if (!halted && !c->fserve) {
        if (option_get(OPT_DCC_CHAT_END_SWITCH))
            sound_event_beep(0);
        dcc_chat_notify(c, connected ? 26 : 25);
        if (!dcc_chat_is_valid(c))
            return;
    }
    dcc_chat_fire_event(c, "CLOSE", EVENT_CLOSE, 0, nullptr);
    if (!dcc_chat_is_valid(c))
        return;
    // The cause is an offset into paired texts, used when the session never opened. Code 151 gives
    // 2, so the closing window gets text 1326 and a window that stays open gets 1325.
    int cause = c->server_code == 150 ? 0 : c->server_code == 151 ? 2 : 4;
    if (option_get(OPT_DCC_CHAT_END_PAGE) || c->close_window) {
        char text[BUF_LINE];
        dcc_chat_text(c->fserve ? 1321 : 1322, text, c->nick);
        if (!connected)
            buf_append(text, res_string(1324 + cause, nullptr));
        dcc_chat_separator(c);
        dcc_chat_print(c, text, COLOUR_CTCP);
        dcc_chat_separator(c);
        if (c->hwnd) {
            // The window's close handling frees the record.
            irc_seam()->close_window(c->hwnd);
            // The record is usually gone with its window; if it survived, the close below frees
            // it.
            if (!dcc_chat_is_valid(c))
                return;
        }
        dcc_chat_close(c, 0);
        return;
    }
    dcc_chat_separator(c);
    if (!connected) {
        dcc_chat_say(c, 1323 + cause, COLOUR_INFO);
        dcc_chat_separator(c);
    }
    dcc_chat_say(c, 1329, COLOUR_CTCP);
    // The record is kept with its window in state 0, which is what dcc_chat_reuse_window looks for
    // when the same peer chats again.
    if (dcc_chat_is_valid(c))
        dcc_chat_close(c, 1);
}

// Releases the proxy request, the socket and the file server's part. With keep the record stays
// listed along with its window; without it the record is unlinked and freed, and c must not be
// used afterwards. A record that isn't listed gives 0 and nothing happens.
int dcc_chat_close(DccChatSession *c, int keep)
{
    if (!dcc_chat_is_valid(c))
        return 0;
    if (c->own_token)
        proxy_cancel_owner(c->own_token);
    // Cancelling the proxy request can free the record, so it is looked up once more.
    if (!dcc_chat_is_valid(c))
        return 0;
    dcc_chat_close_socket(c);
    c->own_token = 0;
    c->state = 0;
    c->idle_seconds = 0;
    c->idle_warned = 0;
    fserve_release(c);
    if (keep)
        return 1;
    list_free(&c->send_queue);
    if (dcc_chat_asking == c)
        dcc_chat_asking = nullptr;
    dcc_chat_unlink(c);
    free(c);
    return 1;
}

// ---- Windows, ticks and the pending pass ------------------------------------------------------

int dcc_chat_reuse_window(DccChatSession *c, int mode)
{
    // Looks for an ended session (state 0) of the same sort that still has its window. The old
    // record's nick or peer address must equal the new nick, since a request by address uses the
    // address as its nick. Mode 1 also requires the same peer address.
    for (DccChatSession *o = dcc_chats; o; o = o->next) {
        if (o == c || !o->hwnd || o->state != 0 || o->fserve != c->fserve)
            continue;
        if (!text_equal_nocase(o->nick, c->nick) && !text_equal_nocase(o->peer_address, c->nick))
            continue;
        if (mode == 1 && !text_equal_nocase(o->peer_address, c->peer_address))
            continue;
        HWND window = o->hwnd;
        // The window is detached first, so the old record is freed without it and no two records
        // share one window. The loop returns afterwards and doesn't read o again.
        o->hwnd = nullptr;
        dcc_chat_close(o, 0);
        c->hwnd = window;
        // The window stays in the background only for a peer's request that is accepted
        // automatically with the minimise option on; our own server requests bring it forward.
        int quiet = mode != 0 && c->server_step != 1 && option_get(OPT_DCC_CHAT_REQUESTS) == 1 &&
                    option_get(OPT_DCC_CHAT_REQUESTS_MIN);
        if (!quiet)
            irc_seam()->activate_window(window, 0);
        return 1;
    }
    return 0;
}

// Counts idle time by one on each call, so it expects to be called once a second. The timeout ends
// only file server sessions; plain chats are merely counted.
void dcc_chat_tick()
{
    int limit = option_get(OPT_DCC_TIMEOUT_CHAT);
    for (DccChatSession *c = dcc_chats; c;) {
        // Read before c can be freed. If next has been freed as well, this pass stops and the
        // remaining sessions wait for the next call.
        DccChatSession *next = c->next;
        if (c->state > 0) {
            c->idle_seconds++;
            // The warning comes once, 30 seconds before the end: a limit of 180 warns at 150. A
            // limit below 30 leaves no room for it, and new input clears idle_warned.
            if (c->fserve && limit >= 30 && c->idle_seconds >= limit - 30 && c->state == 3 && !c->idle_warned) {
                c->idle_warned = 1;
                fserve_idle_warning(c);
            }
            if (dcc_chat_is_valid(c) && c->fserve && c->idle_seconds >= limit) {
                char text[BUF_LINE];
                dcc_chat_text(4107, text, c->nick);
                dcc_chat_end(c, text);
            }
        }
        // An end may free other records: start over from a record that is still listed.
        c = dcc_chat_is_valid(next) ? next : nullptr;
    }
}

void dcc_chat_ask_accept(DccChatSession *c)
{
    dcc_chat_asking = c;
    int minimised = 0, answer;
    HWND owner = conn_is_valid(c->conn) ? c->conn->status_window : nullptr;
    if (c->server_code == 110 || c->fserve)
        answer = settings_warn_fserve ? dcc_fserve_warning_fn(owner, c->nick, c->fserve_folder) : 1;
    else
        answer = dcc_chat_accept_dialog_fn(owner, c, &minimised);
    if (dcc_chat_asking == c)
        dcc_chat_asking = nullptr;
    // The user may take any time to answer, and the peer or a script can end the session
    // meanwhile, so the record and then the connection are tested again.
    if (!dcc_chat_is_valid(c))
        return;
    ServerConnection *conn = c->conn;
    if (!conn_is_valid(conn)) {
        dcc_chat_close(c, 0);
        return;
    }
    if (answer > 0 && answer != 2) {
        if (c->server_step == 3)
            dcc_chat_accept_server_request(c, minimised);
        else
            dcc_chat_start_via_server(c, minimised);
        return;
    }
    // Sent while the socket is still open, because closing the record below closes it.
    dcc_chat_send_refusal(c);
    if (answer != 2) {
        dcc_chat_close(c, 0);
        return;
    }
    int server = c->server_step == 3;
    char mask[BUF_LINE];
    snprintf(mask, sizeof mask, server ? "%s!id@%s" : "%s!%s", c->nick, c->address_text);
    mask_from_address(mask, 2, conn);
    // The ignore command may free records: the mask is ours, the records are looked up again.
    irc_seam()->run_command(conn->status_window, server ? "/!ignore -wdu $1-" : "/!ignore -du $1-", mask, conn);
    if (dcc_chat_is_valid(c))
        dcc_chat_free_matching(c, mask);
    else if (dcc_chat_is_valid(dcc_chats))
        dcc_chat_free_matching(nullptr, mask);
}

// Accepts a request that came in through our own DCC server, where the socket is already
// connected. The window and opening lines come first, then the reply with our nick, and last
// dcc_chat_connected, which opens the session directly because server_step is 3.
int dcc_chat_accept_server_request(DccChatSession *c, int minimised)
{
    if (!conn_is_valid(c->conn)) {
        dcc_chat_close(c, 0);
        return 0;
    }
    int fserve = c->server_code == 110;
    if (!dcc_chat_make_window(c, 1, minimised || fserve)) {
        dcc_chat_close(c, 0);
        return 0;
    }
    char text[BUF_LINE];
    dcc_chat_separator(c);
    snprintf(text, sizeof text, fserve ? "Serve %s (%s)" : "Chat %s (%s)", c->nick, c->peer_address);
    dcc_chat_print(c, text, COLOUR_INFO2);
    dcc_chat_say(c, fserve ? 1310 : 1311, COLOUR_INFO2);
    dcc_chat_separator(c);
    dcc_chat_say(c, 1312, COLOUR_NORMAL, c->nick, c->peer_address);
    dcc_chat_text(1334, text, time_format_default(time(nullptr)));
    dcc_chat_print(c, text, COLOUR_NORMAL);
    dcc_chat_separator(c);
    dcc_chat_say(c, 1314, COLOUR_CTCP);
    if (!dcc_chat_is_valid(c) || !conn_is_valid(c->conn))
        return 0;
    // The peer must read this reply before any chat text, so it goes out ahead of the OPEN event,
    // in which a script may already send.
    snprintf(text, sizeof text, fserve ? "111 %s\n" : "101 %s\n", conn_nick(c->conn));
    dcc_chat_send_line(c, text);
    if (!dcc_chat_is_valid(c))
        return 0;
    dcc_chat_connected(c);
    // The name arrives later through dcc_on_lookup, kind 2, which puts it in the window's caption.
    if (dcc_chat_is_valid(c) && dcc_server_settings.resolve)
        dns_lookup_start(c->hwnd, c->nick, c->peer_address, 0, 2);
    return 1;
}

// Works through the sessions in states 4 and 5. Dialogs and events inside can call it again; such
// a nested call just leaves a mark and returns, and the outer call repeats its scan. While a
// question is open, requests in state 5 wait.
void dcc_chat_process_pending()
{
    if (dcc_chat_pending_depth) {
        dcc_chat_pending_again = 1;
        return;
    }
    dcc_chat_pending_depth = 1;
    do {
        dcc_chat_pending_again = 0;
        // Each handled record may free others: the scan starts again from the head.
        for (int guard = 0; guard < 100000; guard++) {
            DccChatSession *c = dcc_chats;
            while (c && c->state != 4 && c->state != 5)
                c = c->next;
            if (!c)
                break;
            if (c->state == 4) {
                dcc_chat_connect(c);
                // A record still in state 4 would be found by each new scan, so it is taken out of
                // that state to let the loop move on.
                if (dcc_chat_is_valid(c) && c->state == 4)
                    c->state = 0;
                continue;
            }
            int mode = option_get(OPT_DCC_CHAT_REQUESTS);
            // Mode 2 turns requests away without a question or sound. Mode 0 asks the user, and
            // the remaining setting accepts at once.
            if (mode == 2) {
                dcc_chat_close(c, 0);
                continue;
            }
            if (dcc_chat_asking)
                break;
            if (!c->fserve && c->server_code != 110) {
                dcc_chat_sound(c, OPT_DCC_CHAT_REQUEST_SOUND);
                dcc_chat_notify(c, 23);
                if (!dcc_chat_is_valid(c))
                    continue;
            }
            if (mode == 0)
                dcc_chat_ask_accept(c);
            else if (c->server_step == 3)
                dcc_chat_accept_server_request(c, option_get(OPT_DCC_CHAT_REQUESTS_MIN));
            else
                dcc_chat_start_via_server(c, option_get(OPT_DCC_CHAT_REQUESTS_MIN));
            // A request that was handled but is still in state 5 would come up again on the next
            // scan, so it is closed.
            if (dcc_chat_is_valid(c) && c->state == 5)
                dcc_chat_close(c, 0);
        }
    } while (dcc_chat_pending_again && !dcc_chat_asking);
    dcc_chat_pending_depth = 0;
}

// ---- The proxy's DCC owners --------------------------------------------------------------------

int proxy_dcc_owner(int key)
{
    if (!key)
        return 0;
    if (dcc_chat_find_by_token(key))
        return 1;
    for (DccSend *s = dcc_sends; s; s = s->next)
        if (s->token == key)
            return 1;
    for (DccGet *g = dcc_gets; g; g = g->next)
        if (g->owner_key == key)
            return 1;
    return 0;
}

// Hands a socket made by the proxy to the chat, send or get that owns the key, and returns 1 when
// one took it. Command 1 means that the proxy listened and the peer came in, so the accept path
// runs; any other value runs the connect path. With 0 the socket still belongs to the caller.
int proxy_dcc_take_socket(int key, intptr_t sock, int command)
{
    if (DccChatSession *c = dcc_chat_find_by_token(key)) {
        if (c->socket != DCC_CHAT_NO_SOCKET)
            dcc_chat_close_socket(c);
        c->socket = (uintptr_t)sock;
        if (command == 1)
            dcc_chat_on_accept(c);
        else
            dcc_chat_on_connect(c);
        return 1;
    }
    for (DccSend *s = dcc_sends; s; s = s->next)
        if (s->token == key) {
            s->socket = (uintptr_t)sock;
            if (command == 1)
                dcc_send_on_accept(s);
            else
                dcc_send_on_connect(s);
            return 1;
        }
    for (DccGet *g = dcc_gets; g; g = g->next)
        if (g->owner_key == key) {
            g->socket = (uintptr_t)sock;
            if (command == 1)
                dcc_get_on_accept(g);
            else
                dcc_get_on_connect(g);
            return 1;
        }
    return 0;
}

// The proxy has opened its port. A chat answers the peer's passive offer with that address and
// port, using flag 8 for the peer's token; an incoming transfer in state 2 is passed to its own
// handler.
void proxy_dcc_bound(int key, uint32_t ip, int port)
{
    DccChatSession *c = dcc_chat_find_by_token(key);
    if (!c) {
        for (DccGet *g = dcc_gets; g; g = g->next)
            if (g->owner_key == key && g->state == 2) {
                dcc_get_proxy_bound(g, ip, port);
                return;
            }
        return;
    }
    // The proxy listens for the peer: our answer names its address and port.
    uint32_t proxy_ip;
    // A reply without an address stands for the proxy's own host, provided the setting is a dotted
    // address.
    if (!ip && net_parse_ip(proxy_settings.host, &proxy_ip))
        ip = proxy_ip;
    char text[32];
    net_ip_text(ip, text, sizeof text);
    const unsigned char *b = (const unsigned char *)&ip;
    c->port = port;
    dcc_chat_offer(c, text, (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3], 8);
}

void proxy_dcc_fail(int key, const char *text)
{
    if (DccChatSession *c = dcc_chat_find_by_token(key)) {
        // The request has already failed, so the token is cleared first and dcc_chat_close has
        // nothing left to cancel.
        c->own_token = 0;
        dcc_chat_end(c, text);
        return;
    }
    for (DccSend *s = dcc_sends; s; s = s->next)
        if (s->token == key) {
            dcc_send_finish(s, 0, text);
            return;
        }
    for (DccGet *g = dcc_gets; g; g = g->next)
        if (g->owner_key == key) {
            dcc_get_finish(g, 0, text);
            return;
        }
}

// ---- Name lookups of DCC records ---------------------------------------------------------------

namespace {

// The host shown for a chat's peer takes the resolved name.
void dcc_chat_show_host(DccChatSession *c, const char *host)
{
    buf_copy(c->address_text, host);
    if (Window *w = dcc_chat_window(c)) {
        char caption[BUF_LINE];
        snprintf(caption, sizeof caption, "Chat %s (%s)", c->nick, host);
        irc_seam()->set_caption(w, caption);
    }
}

}  // namespace

// Takes the result of a name lookup; a null result counts as a failure. Kind 2 shows a peer's
// name, 7 continues a connect to a DCC server, and 8 belongs to the sends. Kind 9 is the
// firewall's address, wanted by a waiting chat or, when no chat matches, by a send.
void dcc_on_lookup(int kind, HWND owner, const char *text, const char *result)
{
    if (!result)
        result = "";
    if (kind == 2) {
        // While address_text still equals peer_address no name has been shown yet; a session that
        // already has one keeps it.
        for (DccChatSession *c = dcc_chats; c && result[0]; c = c->next)
            if (c->state != 0 && !strcmp(c->peer_address, text) && !strcmp(c->address_text, c->peer_address))
                dcc_chat_show_host(c, result);
        return;
    }
    if (kind == 7) {
        DccChatSession *c = dcc_chat_find_by_window(owner);
        if (!c)
            return;
        uint32_t ip;
        if (result[0])
            buf_copy(c->peer_address, result);
        if (result[0] && net_parse_ip(result, &ip))
            dcc_chat_connect(c);
        else
            dcc_chat_end(c, res_string(2007, nullptr));
        return;
    }
    if (kind == 8) {
        dcc_send_on_lookup(kind, owner, text, result);
        return;
    }
    if (kind == 9) {
        for (DccChatSession *c = dcc_chats; c; c = c->next) {
            // A session waiting for the firewall's address has a token, port 0 and the looked-up
            // name in peer_address. The first match takes the result, which may end and free it,
            // so the loop returns instead of moving on.
            if (!c->own_token || c->port != 0 || strcmp(c->peer_address, text) != 0)
                continue;
            uint32_t ip;
            if (result[0] && net_parse_ip(result, &ip)) {
                buf_copy(c->peer_address, result);
                const unsigned char *b = (const unsigned char *)&ip;
                dcc_chat_offer(c, result, (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3], 5);
            } else {
                dcc_chat_end(c, res_string(2008, nullptr));
            }
            return;
        }
        dcc_send_on_lookup(kind, owner, text, result);
    }
}

// Reuses a name already found: if a connected session with this address shows a resolved host, the
// other live sessions with the address get it too. The result is 1 when such a name existed, else
// 0.
int dns_retitle_from_resolved(const char *text, int kind)
{
    if (kind != 2 || !text)
        return 0;
    DccChatSession *shown = nullptr;
    for (DccChatSession *c = dcc_chats; c && !shown; c = c->next)
        if (c->state == 3 && !strcmp(c->peer_address, text) && strcmp(c->address_text, c->peer_address) != 0)
            shown = c;
    if (!shown)
        return 0;
    char host[BUF_NAME];
    buf_copy(host, shown->address_text);
    for (DccChatSession *c = dcc_chats; c; c = c->next)
        if (c->state != 0 && !strcmp(c->peer_address, text) && !strcmp(c->address_text, c->peer_address))
            dcc_chat_show_host(c, host);
    return 1;
}

// ---- Recent DCC nicks --------------------------------------------------------------------------

void dcc_nick_history_load()
{
    dcc_nicks = ini_read_numbered_list("dccnicks", "n", &dcc_nicks, settings_main_file, 0);
}

void dcc_nick_history_save()
{
    ini_write_numbered_list(dcc_nicks, "dccnicks", "n", DCC_NICKS_MAX_INDEX, settings_main_file);
}

void dcc_nick_history_put_front(const char *nick)
{
    if (!nick || !*nick)
        return;
    // The caller's nick may point into the list, where an equal entry is about to be removed, so a
    // copy is used.
    char copy[BUF_NAME];
    buf_copy(copy, nick);
    // An equal nick further down, in any case, goes.
    if (TextLine *h = list_push_front(dcc_nicks, copy, 1, 0))
        dcc_nicks = h;
    // n0 to n20 are kept.
    int n = 0;
    for (TextLine *l = dcc_nicks; l;) {
        TextLine *next = l->next;
        // The count includes the current entry, so the 22nd and later ones go when the highest
        // index is 20. The next link was read beforehand because list_remove drops l.
        if (++n > DCC_NICKS_MAX_INDEX + 1)
            dcc_nicks = list_remove(dcc_nicks, l);
        l = next;
    }
}
