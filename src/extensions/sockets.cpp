// Script sockets: the records, the commands that open, listen on, write to, read from,
// pause, rename, mark, list and close them, the notification handlers that turn what
// happens on the wire into socket events, and $sock. A record pointer held across script
// code is trusted only while a record of that address and id is still listed.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

#include <utility>
#include <vector>

#include "core/ids.h"
#include "core/match.h"
#include "core/resstr.h"
#include "display/colour.h"
#include "events/event.h"
#include "events/scripts.h"
#include "events/services.h"
#include "extensions/binvar.h"
#include "extensions/services.h"
#include "extensions/sockbuf.h"
#include "extensions/sockets.h"
#include "identifiers/builtins.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "net/dns.h"
#include "net/netseam.h"
#include "net/ports.h"
#include "net/services.h"
#include "script/records.h"
#include "script/services.h"
#include "script/vars.h"

// Keeps the script sockets in one linked list in creation order. A command makes the record and
// opens its socket; later notices find the record again by its socket handle, or by address and
// id. Written data joins the record's send queue, which the command starts to send and
// ssock_on_write finishes. Received data goes into the record's buffer, and /sockread, run inside
// the read event, takes it out and tells the read loop through read_request how to go on. An event
// runs script code that may free the record, so its id is saved before the event and checked after
// it.
ScriptSocket *script_sockets = nullptr;

namespace {

// Checked in ssock_queue when the queue already holds something; a single write to an empty queue
// may be longer.
constexpr int SOCK_QUEUE_MAX = 16384;
// The most one call of ssock_send_chunk hands to the network; the rest of the queue waits for a
// later write notice.
constexpr int SOCK_SEND_CHUNK = 8192;

// Whole seconds, so the .to, .ls and .lr answers of $sock, which are differences of two such
// values, are seconds too.
int64_t ssock_now()
{
    return (int64_t)time(nullptr);
}

// The parsed address is thrown away, as just the yes or no matters: /sockopen skips the lookup for
// a host that passes, and the -d switch refuses a word that does not.
int ssock_is_dotted(const char *text)
{
    uint32_t ip;
    return net_parse_ip(text, &ip);
}

// "* /command: 'name' message" or, without a name, "* /command: message".
int ssock_fail(const char *command, const char *name, int id)
{
    // The result of the report is returned so that a command can end with "return
    // ssock_fail(...)". Callers pass a null name when the message concerns no particular socket.
    char text[BUF_LINE], message[BUF_LINE];
    res_string(id, message);
    if (name)
        snprintf(text, sizeof text, "* /%s: '%s' %s", command, name, message);
    else
        snprintf(text, sizeof text, "* /%s: %s", command, message);
    return script_report_command_error(nullptr, text, nullptr, 6);
}

// Here the code picks the message. Callers in this part use 0 for a missing word, 2 when a record,
// copy or variable could not be made, and 3 for a word of the wrong form or value.
int ssock_error(const char *command, int code)
{
    return script_report_command_error(nullptr, command, nullptr, code);
}

// Replaces the address asked for with -d by the one the system reports, and fills in the port it
// chose. Without a socket, or when the query fails, both fields keep their values.
void ssock_local_name(ScriptSocket *s)
{
    uint32_t ip = 0;
    int port = 0;
    if (s->socket != SOCKET_NONE && net_seam().local_name((intptr_t)s->socket, &ip, &port)) {
        net_ip_text(ip, s->bind_ip, BUF_NAME);
        s->bind_port = port;
    }
}

// Decides which way a command goes: a plain name is looked up with ssock_find, a name with * or ?
// is matched against the whole list.
int ssock_is_wild(const char *name)
{
    return strchr(name, '*') || strchr(name, '?');
}

// 1 when the named record matches the name or wildcard; types: 0 both, 1 TCP, 2 UDP.
int ssock_matches(const ScriptSocket *s, const char *name, int types)
{
    // An accepted connection has no name until /sockaccept gives it one, so not even "*" reaches
    // it; /sockclose * inside SOCKLISTEN leaves the pending connection alone.
    if (!s->name[0])
        return 0;
    if ((types == 1 && s->udp) || (types == 2 && !s->udp))
        return 0;
    if (strcmp(name, "*") == 0)
        return 1;
    if (ssock_is_wild(name))
        return text_match_wild(name, s->name, 0);
    return strcasecmp(name, s->name) == 0;
}

// Walks the links rather than the records, so removing the head needs no case of its own. A record
// that is not listed changes nothing.
void ssock_unlink(ScriptSocket *s)
{
    for (ScriptSocket **p = &script_sockets; *p; p = &(*p)->next)
        if (*p == s) {
            *p = s->next;
            return;
        }
}

// The connection may have gone since the socket was made; the first one in the list then stands
// in. With no connection at all the result is null, which callers must test.
ServerConnection *ssock_conn(ScriptSocket *s)
{
    return conn_is_valid(s->connection) ? s->connection : conn_list;
}

// The local IP setting of the connection, for listening and UDP sockets.
const char *ssock_local_ip(ServerConnection *c)
{
    return conn_is_valid(c) ? c->local_ip_text : "";
}

// The data of /sockwrite and /sockudp from word i on: a binary variable unless -t, else the
// words joined with CRLF under -n. Length in *count; 0 when a variable is missing (reported).
int ssock_take_data(const char *command, char **w, int i, int text_only, int crlf, int zero_ok, char *out,
                    int *count, const char **data)
{
    *count = 0;
    *data = out;
    // The data pointer then leads into the variable itself, not into out, so it holds just as long
    // as the variable is unchanged. Binary data is sent as it is, without a CRLF even under -n.
    if (w[i] && w[i][0] == '&' && !text_only) {
        TextLine *var = binvar_find(w[i], nullptr);
        if (!var) {
            ssock_fail(command, w[i], 5207);
            return 0;
        }
        *data = binvar_data(var);
        *count = (int)binvar_length(var);
        return 1;
    }
    // With no words left nothing is joined, and the length below must then come out as 0.
    out[0] = 0;
    if (w[i])
        script_join_words(i, out, w);
    size_t n = strlen(out);
    // Text that already ends in LF gets no second line end: "abc" becomes 5 bytes, "abc" with its
    // LF stays at 4, and no text at all becomes a bare CRLF.
    if (crlf && (n == 0 || out[n - 1] != '\n') && (w[i] || crlf)) {
        // Two bytes and the closing NUL must fit, so the longest text that still gets its line end
        // has BUF_LINE - 3 bytes.
        if (n + 2 < (size_t)BUF_LINE) {
            out[n++] = '\r';
            out[n++] = '\n';
            out[n] = 0;
        }
    }
    (void)zero_ok;
    *count = (int)n;
    return 1;
}

// Appends to the send queue: 0 over the limit, -1 no memory, 1 done.
int ssock_queue(ScriptSocket *s, const char *data, int count)
{
    // An empty queue takes data of any size; the limit holds for adding to a queue that has not
    // drained. With 16000 bytes waiting, 384 more are accepted and 385 are refused whole.
    if (s->send_length > 0 && s->send_length + count > SOCK_QUEUE_MAX)
        return 0;
    // Nothing to add counts as done and leaves the queue as it was, possibly null; an empty
    // datagram of /sockudp -z passes this way.
    if (count <= 0)
        return 1;
    // The result goes into its own variable because a failed realloc leaves the old block
    // allocated: the record still owns its queue and nothing waiting is lost.
    char *grown = (char *)realloc(s->send_queue, (size_t)s->send_length + (size_t)count + 1);
    if (!grown)
        return -1;
    memcpy(grown + s->send_length, data, (size_t)count);
    s->send_queue = grown;
    s->send_length += count;
    return 1;
}

// Takes the sent bytes off the head of the queue. An emptied queue is freed and set to null, so
// the next ssock_queue starts with a new block.
void ssock_drop_sent(ScriptSocket *s, int sent)
{
    s->send_length -= sent;
    if (s->send_length <= 0) {
        free(s->send_queue);
        s->send_queue = nullptr;
        s->send_length = 0;
        return;
    }
    // The length is already reduced, so it counts the bytes that remain: of 10000 queued and 8192
    // sent, 1808 move to the front. The two ranges may overlap, which rules out memcpy.
    memmove(s->send_queue, s->send_queue + sent, (size_t)s->send_length);
}

// One send of at most 8192 bytes from the head of the queue: the bytes sent, or -1 with the
// error in *error.
int ssock_send_chunk(ScriptSocket *s, int *error)
{
    // Leaves the queue untouched; the caller removes what was sent with ssock_drop_sent. After an
    // error the data is therefore still there for another try.
    const NetSeam &seam = net_seam();
    // For UDP this is also the largest datagram, since one call sends one datagram: 10000 queued
    // bytes need two.
    int n = s->send_length < SOCK_SEND_CHUNK ? s->send_length : SOCK_SEND_CHUNK;
    int sent;
    if (s->udp) {
        sent = seam.send_to((intptr_t)s->socket, s->send_queue, n, s->udp_dest_ip, s->udp_dest_port);
    } else if (s->tls) {
        // A TLS send counts as whole or failed: anything below n becomes an error, and the error
        // is never NET_WOULDBLOCK, so callers treat it as final.
        sent = ssl_send(s->socket, s->send_queue, n);
        if (sent < n) {
            *error = sent == -3 ? NET_NOBUFS : NET_CONNABORTED;
            return -1;
        }
    } else {
        sent = seam.send((intptr_t)s->socket, s->send_queue, n);
    }
    // The error code is fetched straight after the failed call, before another network call can
    // replace it.
    if (sent < 0) {
        *error = seam.last_error();
        return -1;
    }
    return sent;
}

// Packs the error into the high word and the event into the low word, the form ssock_on_write
// takes apart. Posting it lets the running command finish before the failure event runs script
// code and frees the record.
void ssock_post_write_error(ScriptSocket *s, int error)
{
    s->ws_error = error;
    net_seam().post(MSG_SOCK_DATA, (WPARAM)s->socket, (LPARAM)(NET_EV_WRITE | ((LPARAM)error << 16)));
}

// Sends both the id and the address, since the record may be gone when the message arrives and
// ssock_is_valid needs the two together.
void ssock_post_queued_write(ScriptSocket *s)
{
    net_seam().post(MSG_SOCK_QUEUED_WRITE, (WPARAM)s->id, (LPARAM)(intptr_t)s);
}

// The connect-failure notice of a record: it carries the record's id and the record.
void ssock_post_connect_refused(ScriptSocket *s)
{
    // There may be no socket handle yet, for example after a failed lookup start, so the notice
    // cannot be matched by handle. ssock_on_connect recognises it by the id and record and reports
    // NET_CONNREFUSED.
    s->ws_error = NET_CONNREFUSED;
    net_seam().post(MSG_SOCK_CONNECT, (WPARAM)s->id, (LPARAM)(intptr_t)s);
}

// Requests a read notice without waiting for new data, so that ssock_on_read looks at this socket
// again.
void ssock_defer_read(ScriptSocket *s)
{
    sock_defer_message(MSG_SOCK_DATA, (WPARAM)s->socket, NET_EV_READ, 0);
}

// Fires and frees the record when it is still valid afterwards.
void ssock_fire_and_free(const char *event, ScriptSocket *s, int number, int sockerr)
{
    // Read before the event, because afterwards s may point to freed memory, or to a new record
    // made at the same address, which has another id.
    int id = s->id;
    ssock_fire_event(event, s, number, sockerr);
    if (ssock_is_valid(s, id))
        ssock_free(s);
}

void ssock_close_path(ScriptSocket *s, int sockerr)
{
    // close_fired keeps SOCKCLOSE to one per record. If messages handled during that event lead
    // back here, the inner call frees the record without an event and the outer one then finds it
    // gone.
    if (s->close_fired || !remote_events_on) {
        ssock_free(s);
        return;
    }
    s->close_fired = 1;
    ssock_fire_and_free("SOCKCLOSE", s, 59, sockerr);
}

// Creates a bound socket of the type on the port, strictly to the address when one is given.
intptr_t ssock_open_on_port(int udp, int port, const char *address, int *failure)
{
    // On success the caller owns the socket. On failure nothing stays open and *failure holds the
    // message number, which differs between a socket that could not be made and a port that could
    // not be bound.
    const NetSeam &seam = net_seam();
    intptr_t sock = seam.socket_create(udp);
    if (sock == -1) {
        *failure = 5205;
        return -1;
    }
    if (!net_bind_port(sock, port, address, address && *address)) {
        seam.close(sock);
        *failure = 5206;
        return -1;
    }
    return sock;
}

// The "-d address" switch: 1 taken (the address in out), 0 missing (error 0), -1 not an address (error 3).
int ssock_bind_switch(char **w, int *i, char *out)
{
    // On entry *i is the word after the switches. It moves on when the address is taken, and then
    // stands at the name.
    if (!w[*i])
        return 0;
    if (!ssock_is_dotted(w[*i]))
        return -1;
    buf_copy(out, BUF_NAME, w[*i]);
    (*i)++;
    return 1;
}

int ssock_port_word(const char *word)
{
    // A word without leading digits gives 0, as does 65536 after the mask; callers refuse 0 as a
    // port.
    return (int)(strtoul(word, nullptr, 10) & 0xffff);
}

int ssock_is_number(const char *word)
{
    // Lets /sockudp tell an optional local port from a destination address: "6667" is a number,
    // while a dotted address fails at its first dot. A missing word is not a number.
    if (!word || !*word)
        return 0;
    for (const char *p = word; *p; p++)
        if (!isdigit((unsigned char)*p))
            return 0;
    return 1;
}

// The socket the running socket event is for, when it is still valid.
ScriptSocket *ssock_of_event(EventContext *ctx)
{
    if (!ctx)
        return nullptr;
    // The context holds a bare address, and an earlier command of the same event may have closed
    // the socket, so every use checks it against the list with its id.
    ScriptSocket *s = reinterpret_cast<ScriptSocket *>(ctx->socket);
    return ssock_is_valid(s, ctx->socket_id) ? s : nullptr;
}

}  // namespace

// ---- Records --------------------------------------------------------------------------------

ScriptSocket *ssock_create()
{
    // Zeroed memory is the wanted start: state inactive, no buffers, no name, all flags off.
    ScriptSocket *s = (ScriptSocket *)calloc(1, sizeof(ScriptSocket));
    if (!s)
        return nullptr;
    s->id = id_alloc();
    s->created = s->last_read = s->last_write = ssock_now();
    // Zero does not mean "no socket", so this must be set by hand; otherwise ssock_free would
    // close handle 0 for a record that never got a socket.
    s->socket = SOCKET_NONE;
    // New records go to the end, so the list stays in creation order. $sock(name,N) counts in that
    // order, and /sockaccept takes the first record without a name.
    ScriptSocket **tail = &script_sockets;
    while (*tail)
        tail = &(*tail)->next;
    *tail = s;
    return s;
}

// Releases the record with its mark, both buffers and its socket. The pointer is dead afterwards,
// so callers that may have lost the record already test it with ssock_is_valid first.
void ssock_free(ScriptSocket *s)
{
    // Out of the list first: closing a TLS session dispatches messages while it waits, and a
    // notice for this socket must find no record.
    ssock_unlink(s);
    free(s->mark);
    free(s->recv_buffer);
    free(s->send_queue);
    // The TLS session is ended while the handle is still open. The record itself is freed last,
    // because its fields are still read here.
    if (s->socket != SOCKET_NONE) {
        if (s->tls)
            ssl_close_socket(s->socket);
        net_seam().close((intptr_t)s->socket);
    }
    free(s);
}

void ssock_free_all()
{
    // Starts from the head each time instead of keeping a next pointer, since freeing a TLS socket
    // runs messages that may change the list.
    while (script_sockets)
        ssock_free(script_sockets);
}

int ssock_is_valid(const void *pointer, int id)
{
    // The pointer given is compared and never followed, so a stale one may be passed. The id tells
    // the old record from a new one that got the same memory.
    if (!pointer)
        return 0;
    for (ScriptSocket *s = script_sockets; s; s = s->next)
        if (s == pointer && s->id == id)
            return 1;
    return 0;
}

// Compares the whole name without regard to case; wildcards mean nothing here. An empty name finds
// nothing, so an accepted connection not yet named cannot be reached this way.
ScriptSocket *ssock_find(const char *name)
{
    if (!name || !*name)
        return nullptr;
    for (ScriptSocket *s = script_sockets; s; s = s->next)
        if (s->name[0] && strcasecmp(s->name, name) == 0)
            return s;
    return nullptr;
}

ScriptSocket *ssock_find_by_socket(uintptr_t sock)
{
    // Records still waiting for a lookup hold SOCKET_NONE too; without this test such a value
    // would find one of them.
    if (sock == SOCKET_NONE)
        return nullptr;
    for (ScriptSocket *s = script_sockets; s; s = s->next)
        if (s->socket == sock)
            return s;
    return nullptr;
}

int ssock_id_in_use(int id)
{
    for (ScriptSocket *s = script_sockets; s; s = s->next)
        if (s->id == id) return 1;
    return 0;
}

int ssock_fire_event(const char *name, ScriptSocket *sock, int number, int sockerr)
{
    // The id is read from the record itself, so the caller must pass null or memory that is still
    // a record. After its own event a caller has to check again before the next call.
    if (!ssock_is_valid(sock, sock ? sock->id : 0))
        return 0;
    // Set before the event so that $sockerr answers with it while the script runs.
    sock->event_error = sockerr;
    // The address and id put here are what ssock_of_event later checks for /sockread, /sockaccept
    // and $sock(name,-1).
    EventExtra extra{};
    extra.socket = (uintptr_t)sock;
    extra.socket_id = sock->id;
    ServerConnection *c = ssock_conn(sock);
    if (!c)
        return 0;
    return net_seam().event_fire(c, nullptr, nullptr, name, number, 0, nullptr, &extra);
}

// Needs a dotted address in s->ip. Returns 0 when the connection is under way, 3 for a bad
// address, 1 when no local socket could be opened and 2 when the connect call failed.
int ssock_connect(ScriptSocket *s)
{
    uint32_t ip = 0;
    if (!net_parse_ip(s->ip, &ip))
        return 3;
    const NetSeam &seam = net_seam();
    intptr_t sock = net_open_port_in_range(net_range_first(), net_range_last(), nullptr, NET_KIND_CLIENT, 0, 0,
                                           s->bind_ip[0] ? s->bind_ip : nullptr, s->bind_ip[0] != 0);
    if (sock == -1)
        return 1;
    // From here the record owns the socket, so after a failed connect the caller need not close
    // it; ssock_free does.
    s->socket = (uintptr_t)sock;
    sock_set_keepalive(sock);
    // The notice is asked for before connecting, so the outcome arrives at ssock_on_connect
    // however soon it comes.
    seam.select(sock, MSG_SOCK_CONNECT, NET_EV_CONNECT);
    ssock_local_name(s);
    return seam.connect(sock, ip, s->port) == 0 ? 0 : 2;
}

void ssock_on_lookup(const char *text, const char *result)
{
    // The sockets waiting when the answer came: SOCKOPEN may close them or open new ones,
    // and a socket opened meanwhile waits for a lookup of its own.
    std::vector<std::pair<ScriptSocket *, int>> waiting;
    // While a lookup runs, s->ip holds the host name, which is the key compared here, and
    // read_request 4 marks the record as waiting.
    for (ScriptSocket *s = script_sockets; s; s = s->next)
        if (s->read_request == 4 && strcasecmp(s->ip, text) == 0)
            waiting.emplace_back(s, s->id);
    for (const auto &w : waiting) {
        ScriptSocket *s = w.first;
        // An event for an earlier socket in this list may have closed this one, so address and id
        // are checked before anything is read from it.
        if (!ssock_is_valid(s, w.second) || s->read_request != 4)
            continue;
        // Cleared before going on, so a second answer for the same host does not start this socket
        // again.
        s->read_request = 0;
        // The address replaces the host name in ip, while address keeps the name as typed. A
        // connection that starts ends the work here; an empty result and a failed start share the
        // error path below.
        if (result && *result) {
            buf_copy(s->ip, result);
            if (ssock_connect(s) == 0)
                continue;
        }
        if (remote_events_on)
            ssock_fire_and_free("SOCKOPEN", s, 61, 4);
        else
            ssock_free(s);
    }
}

// ---- Commands -------------------------------------------------------------------------------

int cmd_sockopen(CommandContext *cmd)
{
    char **w = cmd->words;
    int i = 1, tls = 0;
    char bind_ip[BUF_NAME] = "";
    // Letters may be combined: -e asks for TLS, and -d takes the local address from the next word,
    // before the name.
    if (w[i] && w[i][0] == '-') {
        const char *sw = w[i++];
        tls = strchr(sw, 'e') != nullptr;
        if (strchr(sw, 'd')) {
            int r = ssock_bind_switch(w, &i, bind_ip);
            if (r <= 0)
                return ssock_error("sockopen", r == 0 ? 0 : 3);
        }
    }
    if (!w[i] || !w[i + 1] || !w[i + 2])
        return ssock_error("sockopen", 0);
    const char *name = w[i], *host = w[i + 1];
    // Names must stay unique, as ssock_find returns the first match and the other commands rely on
    // it.
    if (ssock_find(name))
        return ssock_fail("sockopen", name, 5203);
    if (strlen(name) >= 256)
        return ssock_fail("sockopen", name, 5202);
    int port = ssock_port_word(w[i + 2]);
    if (!port)
        return ssock_error("sockopen", 3);
    ScriptSocket *s = ssock_create();
    if (!s)
        return ssock_error("sockopen", 2);
    buf_copy(s->name, name);
    buf_copy(s->address, host);
    // Holds the host as given until a lookup answers; ssock_on_lookup finds the record by this
    // text.
    buf_copy(s->ip, host);
    buf_copy(s->bind_ip, bind_ip);
    s->port = port;
    s->state = 3;
    s->tls = tls;
    s->connection = cmd->conn;
    // A host name needs a lookup first, and the connection then starts from ssock_on_lookup. A
    // dotted address connects at once below.
    if (!ssock_is_dotted(host)) {
        s->read_request = 4;
        ServerConnection *c = ssock_conn(s);
        int id = s->id;
        int started = c ? dns_lookup_start(c->status_window, name, host, 0, 4) : 0;
        // The lookup call may have led to the record being closed, so it is checked before the
        // next read of s.
        if (!ssock_is_valid(s, id))
            return 1;
        // Both tests are needed: if the answer already came during the call, ssock_on_lookup has
        // cleared read_request and dealt with the socket, and a refusal must not follow.
        if (started == 0 && s->read_request == 4) {
            s->read_request = 0;
            ssock_post_connect_refused(s);
        }
        return 1;
    }
    // A failed start is not a command error: the command still returns 1 and the script learns of
    // it through SOCKOPEN.
    if (ssock_connect(s) != 0)
        ssock_post_connect_refused(s);
    return 1;
}

int cmd_socklisten(CommandContext *cmd)
{
    char **w = cmd->words;
    int i = 1;
    char bind_ip[BUF_NAME] = "";
    if (w[i] && w[i][0] == '-') {
        const char *sw = w[i++];
        if (strchr(sw, 'd')) {
            int r = ssock_bind_switch(w, &i, bind_ip);
            if (r <= 0)
                return ssock_error("socklisten", r == 0 ? 0 : 3);
        }
    }
    const char *name = w[i];
    if (!name)
        return ssock_error("socklisten", 0);
    if (strlen(name) >= 256)
        return ssock_fail("socklisten", name, 5202);
    if (ssock_find(name))
        return ssock_fail("socklisten", name, 5203);
    // Without a port word, 0 stays and a port from the configured range is used; a port word that
    // comes out as 0 is an error.
    int port = 0;
    if (w[i + 1]) {
        port = ssock_port_word(w[i + 1]);
        if (!port)
            return ssock_error("socklisten", 3);
    }
    ScriptSocket *s = ssock_create();
    if (!s)
        return ssock_error("socklisten", 2);
    buf_copy(s->name, name);
    buf_copy(s->address, ssock_local_ip(cmd->conn));
    buf_copy(s->ip, bind_ip[0] ? bind_ip : ssock_local_ip(cmd->conn));
    buf_copy(s->bind_ip, bind_ip);
    s->port = port;
    s->state = 1;
    s->connection = cmd->conn;
    const NetSeam &seam = net_seam();
    intptr_t sock;
    int failure = 0;
    if (port) {
        sock = ssock_open_on_port(0, port, bind_ip, &failure);
        // The record does not own the socket yet, so a failed listen has to close it here.
        if (sock != -1 && seam.listen(sock, 5) != 0) {
            seam.close(sock);
            sock = -1;
            failure = 5210;
        }
    } else {
        int chosen = 0;
        sock = net_open_port_in_range(net_range_first(), net_range_last(), &chosen, NET_KIND_LISTEN, 0, 0,
                                      bind_ip[0] ? bind_ip : nullptr, bind_ip[0] != 0);
        // Set in advance and read just when sock is -1.
        failure = 5204;
        s->port = chosen;
    }
    if (sock == -1) {
        // The record was listed before its socket was opened, so it has to go again or the name
        // would stay taken.
        ssock_free(s);
        return ssock_fail("socklisten", nullptr, failure);
    }
    s->socket = (uintptr_t)sock;
    // Each incoming connection now arrives as a notice at ssock_on_accept.
    seam.select(sock, MSG_SOCK_ACCEPT, NET_EV_ACCEPT);
    ssock_local_name(s);
    return 1;
}

int cmd_sockudp(CommandContext *cmd)
{
    char **w = cmd->words;
    int i = 1;
    int text_only = 0, crlf = 0, count_switch = 0, keep = 0, zero = 0;
    char bind_ip[BUF_NAME] = "";
    if (w[i] && w[i][0] == '-') {
        const char *sw = w[i++];
        text_only = strchr(sw, 't') != nullptr;
        crlf = strchr(sw, 'n') != nullptr;
        count_switch = strchr(sw, 'b') != nullptr;
        keep = strchr(sw, 'k') != nullptr;
        zero = strchr(sw, 'z') != nullptr;
        if (strchr(sw, 'd')) {
            int r = ssock_bind_switch(w, &i, bind_ip);
            if (r <= 0)
                return ssock_error("sockudp", r == 0 ? 0 : 3);
        }
    }
    // The words after the switches are name, optional local port, optional destination address and
    // port, then the byte count under -b, then the data.
    const char *name = w[i++];
    if (!name)
        return ssock_error("sockudp", 0);
    if (strlen(name) >= 256)
        return ssock_fail("sockudp", name, 5202);
    int bind_port = 0;
    if (ssock_is_number(w[i])) {
        bind_port = ssock_port_word(w[i++]);
        if (!bind_port)
            return ssock_error("sockudp", 3);
    }
    uint32_t dest_ip = 0;
    int dest_port = 0;
    // Any word left at this point must be a destination address followed by its port; data cannot
    // be given without a destination.
    if (w[i]) {
        if (!net_parse_ip(w[i], &dest_ip))
            return ssock_error("sockudp", 3);
        if (!w[i + 1])
            return ssock_error("sockudp", 0);
        dest_port = ssock_port_word(w[i + 1]);
        if (!dest_port)
            return ssock_error("sockudp", 3);
        i += 2;
    }
    ScriptSocket *s = ssock_find(name);
    // An open UDP socket is used again and gets the destination of this call. A name held by a TCP
    // socket is refused, and so is a local port other than the one already open.
    if (s) {
        if (!s->udp)
            return ssock_fail("sockudp", name, 5203);
        if (bind_port && bind_port != s->port) {
            char text[BUF_LINE];
            snprintf(text, sizeof text, res_string(5201, nullptr), name, (unsigned)s->port);
            return script_report_command_error(nullptr, text, nullptr, 6);
        }
        s->udp_dest_ip = dest_ip;
        s->udp_dest_port = dest_port;
    } else {
        s = ssock_create();
        if (!s)
            return ssock_error("sockudp", 2);
        buf_copy(s->name, name);
        buf_copy(s->address, ssock_local_ip(cmd->conn));
        buf_copy(s->ip, ssock_local_ip(cmd->conn));
        buf_copy(s->bind_ip, bind_ip);
        s->port = bind_port;
        // UDP has no connect step, so the socket is active at once and may be sent on straight
        // away.
        s->state = 2;
        s->udp = 1;
        s->keep = keep;
        s->udp_dest_ip = dest_ip;
        s->udp_dest_port = dest_port;
        s->connection = cmd->conn;
        intptr_t sock;
        // The message for finding no port in the range; ssock_open_on_port replaces it when a
        // fixed port fails.
        int failure = 5204;
        if (bind_port) {
            sock = ssock_open_on_port(1, bind_port, bind_ip, &failure);
        } else {
            int chosen = 0;
            sock = net_open_port_in_range(net_range_first(), net_range_last(), &chosen, NET_KIND_UDP, 0, 0,
                                          bind_ip[0] ? bind_ip : nullptr, bind_ip[0] != 0);
            s->port = chosen;
        }
        if (sock == -1) {
            ssock_free(s);
            return ssock_fail("sockudp", nullptr, failure);
        }
        s->socket = (uintptr_t)sock;
        net_seam().select(sock, MSG_SOCK_DATA, NET_EV_READ | NET_EV_WRITE | NET_EV_CLOSE);
        ssock_local_name(s);
    }
    // From here on a failure frees a socket without keep.
    int id = s->id;
    // Ends the command for a one-shot socket by freeing it, and passes the result through. The
    // report made for the result comes first, hence the validity check.
    auto fail = [&](int result) {
        if (ssock_is_valid(s, id) && !s->keep)
            ssock_free(s);
        return result;
    };
    int limit = 0;
    if (count_switch && w[i])
        limit = atoi(w[i++]);
    char text[BUF_LINE];
    const char *data = text;
    int count = 0;
    // No data and no -n means the call just opens the socket: it stays under -k and is freed
    // otherwise. With -z the code goes on with a count of 0 and sends an empty datagram.
    if (!w[i] && !crlf) {
        if (!zero)
            return fail(1);
    } else if (!ssock_take_data("sockudp", w, i, text_only, crlf, zero, text, &count, &data)) {
        return fail(0);
    }
    // The count can shorten the data, not extend it: a limit of 10 on 4 bytes sends 4. Zero or a
    // negative number means no limit.
    if (limit > 0 && limit < count)
        count = limit;
    int queued = ssock_queue(s, data, count);
    if (queued <= 0)
        return fail(queued == 0 ? ssock_fail("sockudp", name, 5208) : ssock_error("sockudp", 2));
    int error = 0;
    int sent = ssock_send_chunk(s, &error);
    if (sent < 0) {
        // The data stays queued and the socket stays open, even without -k, until ssock_on_write
        // has sent it.
        if (error == NET_WOULDBLOCK)
            return 1;
        ssock_post_write_error(s, error);
        return 1;
    }
    s->last_write = ssock_now();
    s->bytes_sent += sent;
    ssock_drop_sent(s, sent);
    // A kept socket gets its write event by a posted message, after this command has ended. A
    // one-shot socket has done its work and is freed without one.
    if (s->send_length == 0) {
        if (remote_events_on && s->keep)
            ssock_post_queued_write(s);
        else if (!s->keep)
            ssock_free(s);
    }
    return 1;
}

int cmd_sockaccept(CommandContext *cmd)
{
    const char *name = cmd->words[1];
    if (!name)
        return ssock_error("sockaccept", 0);
    // ssock_on_accept lists the new connection without a name before it fires SOCKLISTEN, so the
    // first unnamed record is the one to accept.
    ScriptSocket *pending = nullptr;
    for (ScriptSocket *s = script_sockets; s; s = s->next)
        if (!s->name[0]) {
            pending = s;
            break;
        }
    if (!ssock_of_event(cmd->event) || !pending)
        return ssock_fail("sockaccept", nullptr, 5211);
    if (strlen(name) >= 256)
        return ssock_fail("sockaccept", name, 5202);
    if (ssock_find(name))
        return ssock_fail("sockaccept", name, 5203);
    // Giving the name is the whole act of accepting: after the event ssock_on_accept keeps a named
    // record and frees one still without a name.
    buf_copy(pending->name, name);
    return 1;
}

int cmd_sockrename(CommandContext *cmd)
{
    char **w = cmd->words;
    if (!w[1] || !w[2])
        return ssock_error("sockrename", 0);
    ScriptSocket *s = ssock_find(w[1]);
    if (!s)
        return ssock_fail("sockrename", w[1], 5211);
    // Finding the same record is allowed, so a name can be changed in letter case alone, such as
    // "Web" to "web".
    if (ssock_find(w[2]) && ssock_find(w[2]) != s)
        return ssock_fail("sockrename", w[2], 5203);
    if (strlen(w[2]) >= 256)
        return ssock_fail("sockrename", w[2], 5202);
    buf_copy(s->name, w[2]);
    return 1;
}

int cmd_sockclose(CommandContext *cmd)
{
    const char *name = cmd->words[1];
    if (!name)
        return ssock_error("sockclose", 0);
    // Closing a plain name that does not exist is no error, and no SOCKCLOSE event is fired for a
    // socket the script closes itself.
    if (!ssock_is_wild(name)) {
        if (ScriptSocket *s = ssock_find(name))
            ssock_free(s);
        return 1;
    }
    // From the head each time: closing a TLS socket dispatches messages, and the script a
    // notice runs may close or open others.
    for (;;) {
        ScriptSocket *s = script_sockets;
        while (s && !ssock_matches(s, name, 0))
            s = s->next;
        if (!s)
            return 1;
        ssock_free(s);
    }
}

int cmd_sockmark(CommandContext *cmd)
{
    char **w = cmd->words;
    if (!w[1])
        return ssock_error("sockmark", 0);
    char text[BUF_LINE];
    text[0] = 0;
    script_join_words(2, text, w);
    for (ScriptSocket *s = script_sockets; s; s = s->next) {
        if (!ssock_matches(s, w[1], 0))
            continue;
        // Every matching record needs its own copy, because each frees its mark separately. The
        // copy is made before the old mark is freed, so a record keeps its mark if memory runs
        // out. Empty text leaves null, which clears the mark.
        char *copy = nullptr;
        if (text[0] && !(copy = strdup(text)))
            return ssock_error("sockmark", 2);
        free(s->mark);
        s->mark = copy;
    }
    return 1;
}

int cmd_sockwrite(CommandContext *cmd)
{
    char **w = cmd->words;
    int i = 1, text_only = 0, crlf = 0, count_switch = 0;
    if (w[i] && w[i][0] == '-') {
        const char *sw = w[i++];
        text_only = strchr(sw, 't') != nullptr;
        crlf = strchr(sw, 'n') != nullptr;
        count_switch = strchr(sw, 'b') != nullptr;
    }
    const char *name = w[i++];
    if (!name)
        return ssock_error("sockwrite", 0);
    // The target is checked before any data is taken. A wildcard needs at least one TCP match in
    // any state; a plain name must be an active TCP socket.
    int wild = ssock_is_wild(name);
    if (wild) {
        int any = 0;
        for (ScriptSocket *s = script_sockets; s; s = s->next)
            any |= ssock_matches(s, name, 1);
        if (!any)
            return ssock_fail("sockwrite", name, 5212);
    } else {
        ScriptSocket *s = ssock_find(name);
        if (!s)
            return ssock_fail("sockwrite", name, 5213);
        if (s->udp)
            return ssock_fail("sockwrite", nullptr, 5215);
        if (s->state != 2)
            return ssock_fail("sockwrite", name, 5214);
    }
    int limit = 0;
    if (count_switch && w[i])
        limit = atoi(w[i++]);
    if (!w[i] && !crlf)
        return ssock_error("sockwrite", 0);
    char text[BUF_LINE];
    const char *data = text;
    int count = 0;
    if (!ssock_take_data("sockwrite", w, i, text_only, crlf, 0, text, &count, &data))
        return 0;
    if (limit > 0 && limit < count)
        count = limit;
    // Set once a send fails. Later sockets of a wildcard write then just get the data queued and a
    // write notice requested, instead of another send attempt in this command.
    int blocked = 0;
    for (ScriptSocket *s = script_sockets; s; s = s->next) {
        if (wild ? !ssock_matches(s, name, 1) : s != ssock_find(name))
            continue;
        // A wildcard may match listening or connecting sockets; they are passed over without an
        // error.
        if (s->state != 2)
            continue;
        int queued = ssock_queue(s, data, count);
        // Stops the whole command at the first full queue; sockets earlier in the list already
        // have the data.
        if (queued == 0)
            return ssock_fail("sockwrite", s->name, 5208);
        if (queued < 0)
            return ssock_error("sockwrite", 2);
        if (blocked) {
            sock_defer_message(MSG_SOCK_DATA, (WPARAM)s->socket, NET_EV_WRITE, 0);
            continue;
        }
        int error = 0;
        int sent = ssock_send_chunk(s, &error);
        // The data stays queued in either case. When the send would block, the next write notice
        // sends it; another error is posted and ends the socket in ssock_on_write.
        if (sent < 0) {
            blocked = 1;
            if (error != NET_WOULDBLOCK)
                ssock_post_write_error(s, error);
            continue;
        }
        s->last_write = ssock_now();
        s->bytes_sent += sent;
        ssock_drop_sent(s, sent);
        // Either the rest goes out through ssock_on_write, which fires SOCKWRITE when the queue is
        // empty, or everything is gone already and that event is requested by message.
        if (s->send_length > 0)
            sock_defer_message(MSG_SOCK_DATA, (WPARAM)s->socket, NET_EV_WRITE, 0);
        else if (remote_events_on)
            ssock_post_queued_write(s);
    }
    return 1;
}

int cmd_sockpause(CommandContext *cmd)
{
    char **w = cmd->words;
    int i = 1, resume = 0;
    // Any switch word without r pauses, just as no switch does.
    if (w[i] && w[i][0] == '-')
        resume = strchr(w[i++], 'r') != nullptr;
    const char *name = w[i];
    if (!name)
        return ssock_error("sockpause", 0);
    if (ssock_is_wild(name)) {
        int any = 0;
        for (ScriptSocket *s = script_sockets; s; s = s->next)
            any |= ssock_matches(s, name, 1);
        if (!any)
            return ssock_fail("sockpause", name, 5212);
    } else {
        ScriptSocket *s = ssock_find(name);
        if (!s)
            return ssock_fail("sockpause", name, 5213);
        if (s->state != 2)
            return ssock_fail("sockpause", name, 5214);
        if (s->udp)
            return ssock_fail("sockpause", nullptr, 5215);
    }
    for (ScriptSocket *s = script_sockets; s; s = s->next) {
        if (!ssock_matches(s, name, 1))
            continue;
        s->last_write = ssock_now();
        s->paused = !resume;
        // Needed on resume: data that arrived during the pause may bring no further notice by
        // itself. After a pause the extra notice does no harm, as ssock_on_read returns at the
        // paused flag.
        ssock_defer_read(s);
    }
    return 1;
}

int cmd_socklist(CommandContext *cmd)
{
    char **w = cmd->words;
    int i = 1, tcp = 0, udp = 0, listening = 0;
    if (w[i] && w[i][0] == '-') {
        const char *sw = w[i++];
        tcp = strchr(sw, 't') != nullptr;
        udp = strchr(sw, 'u') != nullptr;
        listening = strchr(sw, 'l') != nullptr;
    }
    // Neither -t nor -u means both kinds, so -l alone lists every listening socket.
    if (!tcp && !udp)
        tcp = udp = 1;
    const char *name = w[i];
    static const char *const states[] = {"inactive", "listening", "active", "connecting"};
    int listed = 0;
    for (ScriptSocket *s = script_sockets; s; s = s->next) {
        if ((s->udp && !udp) || (!s->udp && !tcp) || (listening && s->state != 1))
            continue;
        if (name && !ssock_matches(s, name, 0))
            continue;
        // With a name given, ssock_matches already leaves out unnamed records; this does the same
        // for a plain /socklist.
        if (!name && !s->name[0])
            continue;
        char line[BUF_LINE];
        int n = snprintf(line, sizeof line, "%s", s->name);
        // The address in brackets appears when it differs from the host as given, which is the
        // case after a lookup.
        if (s->address[0] && s->ip[0] && strcasecmp(s->address, s->ip) != 0)
            n += snprintf(line + n, sizeof line - (size_t)n, " %s:%u (%s)", s->address, (unsigned)s->port, s->ip);
        else if (s->address[0] || s->ip[0])
            n += snprintf(line + n, sizeof line - (size_t)n, " %s:%u", s->address[0] ? s->address : s->ip,
                          (unsigned)s->port);
        else
            n += snprintf(line + n, sizeof line - (size_t)n, " %u", (unsigned)s->port);
        // A state outside 0 to 3 would read past the table, so it is shown as inactive.
        n += snprintf(line + n, sizeof line - (size_t)n, " %s %s", s->udp ? "udp" : "tcp",
                      states[s->state >= 0 && s->state <= 3 ? s->state : 0]);
        if (s->state != 1 && s->bind_ip[0])
            snprintf(line + n, sizeof line - (size_t)n, " (on: %s %u)", s->bind_ip, (unsigned)s->bind_port);
        // The header waits for the first match, so that an empty result prints the "none" text
        // alone.
        if (!listed) {
            char header[BUF_LINE];
            res_string(5216, header);
            script_print(cmd->window, header, colour_ref(COLOUR_INFO));
        }
        script_add_line(cmd->window, line, colour_ref(COLOUR_INFO2));
        listed++;
    }
    if (listed) {
        script_add_separator(cmd->window, colour_ref(COLOUR_INFO2));
    } else {
        char text[BUF_LINE];
        res_string(5217, text);
        script_print(cmd->window, text, colour_ref(COLOUR_INFO));
    }
    return 1;
}

int cmd_sockread(CommandContext *cmd)
{
    ScriptSocket *s = ssock_of_event(cmd->event);
    // Works just inside an event of an active socket, since the socket is taken from the event and
    // not from a name.
    if (!s || s->state != 2)
        return ssock_fail("sockread", nullptr, 5211);
    // Reset first, so $sockbr is 0 after a read that takes nothing.
    s->last_read_count = 0;
    char **w = cmd->words;
    int i = 1, force = 0, line_mode = 0;
    if (w[i] && w[i][0] == '-') {
        const char *sw = w[i++];
        force = strchr(sw, 'f') != nullptr;
        line_mode = strchr(sw, 'n') != nullptr;
    }
    int n = SOCK_RECV_MAX;
    if (w[i] && isdigit((unsigned char)w[i][0])) {
        long v = atol(w[i++]);
        // 0 and 5000 both become 4096, while 100 stays. The count matters for a binary variable
        // without -n; a %variable takes a line whatever it says.
        n = v < 1 || v > SOCK_RECV_MAX ? SOCK_RECV_MAX : (int)v;
    }
    const char *target = w[i];
    // Without a variable the command throws away everything buffered.
    if (!target) {
        s->recv_length = 0;
        if (s->recv_buffer)
            s->recv_buffer[0] = 0;
        return 1;
    }
    // Stands in for a buffer not yet allocated; recv_length is 0 then, so both take functions
    // return 0.
    char empty[1] = {0};
    char *buffer = s->recv_buffer ? s->recv_buffer : empty;
    int taken = 0;
    if (target[0] == '&') {
        static char bytes[SOCK_RECV_MAX + 1];
        taken = sockbuf_take_bytes(buffer, &s->recv_length, n, line_mode, force, bytes);
        if (!taken) {
            // Tells ssock_on_read that the script did read, so the bytes stay for when more
            // arrive; left at 0, the loop would discard them.
            s->read_request = 1;
            return 1;
        }
        TextLine *var = binvar_create(target, taken, cmd->invocation);
        if (!var)
            return ssock_error("sockread", 2);
        memcpy(binvar_data(var), bytes, (size_t)taken);
        binvar_length(var) = taken;
        // Any bytes left over ask for another read event at once, complete line or not.
        s->read_request = s->recv_length > 0 ? 2 : 1;
    } else if (target[0] == '%') {
        static char text[SOCK_TEXT_MAX + 1];
        // Set before the variable is, because the record may be gone after that call and must not
        // be written to then.
        s->read_request = 1;
        taken = sockbuf_take_text(buffer, &s->recv_length, force, text);
        char work[BUF_LINE];
        var_set_global(cmd->window, target, taken ? text : nullptr, work, 0, 1, 0, 0, cmd->locals, 0);
        if (!taken)
            return 1;
        if (!ssock_is_valid(s, cmd->event->socket_id))
            return 1;
        // Another event at once needs a whole line. With "a", "b" and an unfinished "c" buffered,
        // reading "a" gives 2; reading "b" gives 1, and "c" waits for its LF.
        s->read_request = sockbuf_has_line(buffer, s->recv_length) ? 2 : 1;
    } else {
        return ssock_error("sockread", 3);
    }
    s->last_read_count = taken;
    // .rcvd therefore counts what scripts have read, not what arrived; discarded bytes are not in
    // it.
    s->bytes_received += taken;
    return 1;
}

// ---- Notices --------------------------------------------------------------------------------

void ssock_on_accept(uintptr_t sock, LPARAM event)
{
    ScriptSocket *l = ssock_find_by_socket(sock);
    if (!l)
        return;
    int id = l->id;
    int error = (int)(((uint32_t)event >> 16) & 0xffff);
    if (error) {
        l->ws_error = error;
        ssock_fire_event("SOCKLISTEN", l, 60, 1);
        // $sock().wserr shows the error during the event alone; the listener goes on and starts
        // clean for the next connection.
        if (ssock_is_valid(l, id))
            l->ws_error = 0;
        return;
    }
    l->last_read = ssock_now();
    // The record exists before the connection is taken, so running out of memory is found first
    // and reported as $sockerr 4.
    ScriptSocket *n = ssock_create();
    if (!n) {
        ssock_fire_event("SOCKLISTEN", l, 60, 4);
        return;
    }
    int new_id = n->id;
    n->state = 2;
    n->connection = l->connection;
    uint32_t ip = 0;
    int port = 0;
    const NetSeam &seam = net_seam();
    intptr_t accepted = seam.accept((intptr_t)sock, &ip, &port);
    if (accepted == -1) {
        l->ws_error = seam.last_error();
        ssock_fire_event("SOCKLISTEN", l, 60, 2);
        if (ssock_is_valid(l, id))
            l->ws_error = 0;
        // The script may have run /sockaccept on the unnamed record and closed it during the
        // event, so it is freed just if it is still listed.
        if (ssock_is_valid(n, new_id))
            ssock_free(n);
        return;
    }
    n->socket = (uintptr_t)accepted;
    ssock_local_name(l);
    net_ip_text(ip, n->ip, BUF_NAME);
    n->port = port;
    if (remote_events_on)
        ssock_fire_event("SOCKLISTEN", l, 60, 0);
    // The script may have named the connection and closed it within the same event.
    if (!ssock_is_valid(n, new_id))
        return;
    // Not accepted, or no event ran because remote events are off: freeing the record closes the
    // connection.
    if (!n->name[0]) {
        ssock_free(n);
        return;
    }
    sock_set_keepalive(accepted);
    // Data notices are asked for after acceptance, when the record has a name and a read event can
    // be handled by it.
    seam.select(accepted, MSG_SOCK_DATA, NET_EV_READ | NET_EV_WRITE | NET_EV_CLOSE);
    ssock_local_name(n);
}

void ssock_on_connect(uintptr_t sock, LPARAM event)
{
    // The connect-failure notice of /sockopen carries the id and the record.
    ScriptSocket *by_record = reinterpret_cast<ScriptSocket *>(event);
    ScriptSocket *s;
    int error;
    // For an ordinary notice the second value is an event code, not an address, so it matches no
    // record and the search by handle follows. The state test drops a refusal for a socket that is
    // no longer connecting.
    if (ssock_is_valid(by_record, (int)sock) && by_record->state == 3) {
        s = by_record;
        error = NET_CONNREFUSED;
    } else {
        s = ssock_find_by_socket(sock);
        if (!s)
            return;
        error = (int)(((uint32_t)event >> 16) & 0xffff);
    }
    if (error) {
        s->ws_error = error;
        if (remote_events_on)
            ssock_fire_and_free("SOCKOPEN", s, 61, 3);
        else
            ssock_free(s);
        return;
    }
    s->state = 2;
    s->last_write = s->last_read = ssock_now();
    // A TLS socket passes here twice. The TCP connection comes first with tls_step 0 and starts
    // the handshake below; the next notice finds step 1 and takes it as established. SOCKOPEN thus
    // fires once, when data can flow.
    if (!s->tls || s->tls_step == 1) {
        if (s->tls)
            s->tls_step = 2;
        net_seam().select((intptr_t)s->socket, MSG_SOCK_DATA, NET_EV_READ | NET_EV_WRITE | NET_EV_CLOSE);
        ssock_local_name(s);
        if (remote_events_on)
            ssock_fire_event("SOCKOPEN", s, 61, 0);
        return;
    }
    if (s->tls_step == 0) {
        s->tls_step = 1;
        int id = s->id;
        // Asking for the key's passphrase runs the message loop, and the start binds no
        // session to a socket whose record went meanwhile.
        if (ssl_start(s->socket, 1) || !ssock_is_valid(s, id))
            return;
    }
    // The handshake could not be started. The state is already active, so the script hears of it
    // through SOCKCLOSE with $sockerr 5, not through SOCKOPEN.
    s->tls_step = 3;
    if (remote_events_on)
        ssock_fire_and_free("SOCKCLOSE", s, 59, 5);
    else
        ssock_free(s);
}

void ssock_on_read(uintptr_t sock, LPARAM event)
{
    ScriptSocket *s = ssock_find_by_socket(sock);
    if (!s || s->state != 2)
        return;
    int id = s->id;
    int error = (int)(((uint32_t)event >> 16) & 0xffff);
    if (error) {
        s->ws_error = error;
        if (s->tls)
            ssock_fire_and_free("SOCKCLOSE", s, 59, 3);
        else if (s->udp)
            ssock_fire_and_free("UDPREAD", s, 69, 3);
        else
            ssock_fire_and_free("SOCKREAD", s, 62, 3);
        return;
    }
    s->last_read = ssock_now();
    // When the notice was put off, nothing is read now and the deferred message brings the socket
    // back here.
    if (sock_defer_message(MSG_SOCK_DATA, (WPARAM)sock, NET_EV_READ, 1))
        return;
    const NetSeam &seam = net_seam();
    for (;;) {
        // Tested in every round, so a /sockpause in the read event stops the loop before the next
        // receive. Unread bytes stay where they are.
        if (s->paused)
            return;
        // Every 20th round the loop tries to give way to other messages, so a fast sender cannot
        // hold the program. The counter lives in the record and carries over between notices.
        if (++s->read_rounds >= 20) {
            s->read_rounds = 0;
            if (sock_defer_message(MSG_SOCK_DATA, (WPARAM)sock, NET_EV_READ, 0))
                return;
        }
        if (!s->recv_buffer && !(s->recv_buffer = (char *)calloc(1, SOCK_RECV_MAX + 1)))
            return;
        int received = 0;
        // A full buffer receives nothing more; the event still fires, so the script can make room.
        // Asking for no more than the room left means that sockbuf_append never has to cut a
        // chunk.
        if (s->recv_length < SOCK_RECV_MAX) {
            static char chunk[SOCK_RECV_MAX];
            int room = SOCK_RECV_MAX - s->recv_length;
            int n;
            if (s->udp) {
                uint32_t ip = 0;
                int port = 0;
                n = seam.recv_from((intptr_t)sock, chunk, room, &ip, &port);
                if (n >= 0) {
                    s->udp_sender_ip = ip;
                    s->udp_sender_port = port;
                }
                if (n < 0)
                    error = seam.last_error();
            } else if (s->tls) {
                n = ssl_recv(sock, chunk, room);
                if (n <= 0) {
                    // ssl_recv gives 0 when there is no data yet, unlike a plain receive, where 0
                    // means the other side closed. Mapping it to NET_WOULDBLOCK keeps it out of
                    // the close test below.
                    error = n == 0 ? NET_WOULDBLOCK : n == -3 ? NET_NOBUFS : NET_CONNABORTED;
                    n = -1;
                }
            } else {
                n = seam.recv((intptr_t)sock, chunk, room);
                if (n < 0)
                    error = seam.last_error();
            }
            if (n < 0)
                break;
            // For UDP a length of 0 is an empty datagram and still fires UDPREAD.
            if (n == 0 && !s->udp) {
                ssock_close_path(s, 0);
                return;
            }
            // With events off no script can read, so the data is received and dropped until the
            // socket has no more.
            if (!remote_events_on) {
                s->recv_length = 0;
                s->recv_buffer[0] = 0;
                continue;
            }
            received = sockbuf_append(s->recv_buffer, &s->recv_length, chunk, n);
            (void)received;
        }
        // Event rounds while the script asks to read on at once.
        do {
            // The script's answer comes back in this field: 0 when nothing was read, and the
            // buffer is then discarded; 1 to keep the rest for later; 2 to fire again at once
            // without receiving.
            s->read_request = 0;
            s->event_error = 0;
            ssock_fire_event(s->udp ? "UDPREAD" : "SOCKREAD", s, s->udp ? 69 : 62, 0);
            if (!ssock_is_valid(s, id))
                return;
            if (s->read_request == 0) {
                s->recv_length = 0;
                s->recv_buffer[0] = 0;
            }
        } while (s->read_request == 2);
    }
    // The usual way out: everything available has been read and the next notice continues. Any
    // other error closes the socket with $sockerr 3.
    if (error == NET_WOULDBLOCK)
        return;
    s->ws_error = error;
    ssock_close_path(s, 3);
}

void ssock_on_write(uintptr_t sock, LPARAM event)
{
    ScriptSocket *s = ssock_find_by_socket(sock);
    if (!s || s->state != 2)
        return;
    int error = (int)(((uint32_t)event >> 16) & 0xffff);
    if (error) {
        s->ws_error = error;
        ssock_fire_and_free(s->udp ? "UDPWRITE" : "SOCKWRITE", s, s->udp ? 70 : 63, 3);
        return;
    }
    // A write notice can come with nothing queued, for instance when the socket first becomes
    // writable; it fires no event.
    if (s->send_length <= 0)
        return;
    int sent = ssock_send_chunk(s, &error);
    if (sent < 0) {
        if (error == NET_WOULDBLOCK)
            return;
        s->ws_error = error;
        ssock_fire_and_free(s->udp ? "UDPWRITE" : "SOCKWRITE", s, s->udp ? 70 : 63, 3);
        return;
    }
    s->last_write = ssock_now();
    s->bytes_sent += sent;
    ssock_drop_sent(s, sent);
    // One chunk per notice, so other messages get their turn: 20000 queued bytes go out as 8192,
    // 8192 and 3616 when every send is taken whole.
    if (s->send_length > 0) {
        sock_defer_message(MSG_SOCK_DATA, (WPARAM)sock, NET_EV_WRITE, 0);
        return;
    }
    // This finishes a one-shot /sockudp whose first send would have blocked.
    if (s->udp && !s->keep) {
        ssock_free(s);
        return;
    }
    if (remote_events_on)
        ssock_fire_event(s->udp ? "UDPWRITE" : "SOCKWRITE", s, s->udp ? 70 : 63, 0);
}

// ---- $sock ----------------------------------------------------------------------------------

int idf_sock(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 2, &answer))
        return answer;
    const char *name = idf_arg_text(call, 0);
    long long n = idf_arg_count(call) > 1 ? idf_read_int(idf_arg_text(call, 1)) : 1;
    const char *prop = idf_property(call);
    char *out = call->value;
    out[0] = 0;
    ScriptSocket *found = nullptr;
    // -1 means the socket of the running event, and the name is then ignored. Zero and other
    // negative numbers give the count of matches, 1 and up the match at that place in the list.
    if (n == -1) {
        found = call->ctx ? ssock_of_event(call->ctx->event) : nullptr;
    } else if (n <= 0) {
        int count = 0;
        for (ScriptSocket *s = script_sockets; s; s = s->next)
            count += ssock_matches(s, name, 0);
        snprintf(out, BUF_LINE, "%d", count);
        return idf_done(call);
    } else {
        long long k = 0;
        for (ScriptSocket *s = script_sockets; s && !found; s = s->next)
            if (ssock_matches(s, name, 0) && ++k == n)
                found = s;
    }
    // No match leaves the answer empty; an unknown property does the same further down, as out was
    // cleared first.
    if (!found)
        return idf_done(call);
    ScriptSocket *s = found;
    auto is = [&](const char *p) { return strcasecmp(prop, p) == 0; };
    static const char *const states[] = {"inactive", "listening", "active", "connecting"};
    int64_t now = ssock_now();
    if (!*prop || is("name"))
        buf_copy(out, BUF_LINE, s->name);
    else if (is("ip"))
        buf_copy(out, BUF_LINE, s->ip);
    else if (is("addr"))
        buf_copy(out, BUF_LINE, s->address);
    else if (is("port"))
        snprintf(out, BUF_LINE, "%u", (unsigned)s->port);
    else if (is("bindip"))
        buf_copy(out, BUF_LINE, s->bind_ip);
    else if (is("bindport"))
        snprintf(out, BUF_LINE, "%u", (unsigned)s->bind_port);
    else if (is("type"))
        buf_copy(out, BUF_LINE, s->udp ? "udp" : "tcp");
    else if (is("saddr")) {
        // Empty until a datagram has arrived; both sender fields describe the latest one.
        if (s->udp && s->udp_sender_ip)
            net_ip_text(s->udp_sender_ip, out, BUF_LINE);
    } else if (is("sport")) {
        if (s->udp && s->udp_sender_port)
            snprintf(out, BUF_LINE, "%u", (unsigned)s->udp_sender_port);
    } else if (is("status"))
        buf_copy(out, BUF_LINE, states[s->state >= 0 && s->state <= 3 ? s->state : 0]);
    else if (is("sent"))
        snprintf(out, BUF_LINE, "%.0f", s->bytes_sent);
    else if (is("rcvd"))
        snprintf(out, BUF_LINE, "%.0f", s->bytes_received);
    else if (is("sq"))
        snprintf(out, BUF_LINE, "%d", s->send_length);
    else if (is("rq"))
        snprintf(out, BUF_LINE, "%d", s->recv_length);
    else if (is("to"))
        snprintf(out, BUF_LINE, "%lld", (long long)(now - s->created));
    else if (is("ls"))
        snprintf(out, BUF_LINE, "%lld", (long long)(now - s->last_write));
    else if (is("lr"))
        snprintf(out, BUF_LINE, "%lld", (long long)(now - s->last_read));
    else if (is("mark"))
        buf_copy(out, BUF_LINE, s->mark ? s->mark : "");
    else if (is("pause"))
        buf_copy(out, BUF_LINE, s->paused ? "$true" : "$false");
    else if (is("wserr"))
        snprintf(out, BUF_LINE, "%d", s->ws_error);
    else if (is("wsmsg"))
        buf_copy(out, BUF_LINE, s->ws_error ? sock_error_text(s->ws_error) : "");
    else if (is("ssl"))
        buf_copy(out, BUF_LINE, s->tls ? "$true" : "$false");
    return idf_done(call);
}

// $sockname, $sockerr and $sockbr of the running socket event: 1 answered, 0 not one of them.
int ssock_event_identifier(const char *name, EventContext *ctx, char *out)
{
    int which = strcasecmp(name, "sockname") == 0 ? 1 : strcasecmp(name, "sockerr") == 0 ? 2
              : strcasecmp(name, "sockbr") == 0   ? 3
                                                  : 0;
    // 0 lets the caller go on looking for another identifier of that name.
    if (!which)
        return 0;
    out[0] = 0;
    ScriptSocket *s = ssock_of_event(ctx);
    // Outside a socket event, or after the socket was closed, the identifier still counts as
    // answered, with empty text.
    if (!s)
        return 1;
    if (which == 1)
        buf_copy(out, BUF_LINE, s->name);
    else
        snprintf(out, BUF_LINE, "%d", which == 2 ? s->event_error : s->last_read_count);
    return 1;
}
