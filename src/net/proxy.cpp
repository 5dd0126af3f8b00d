// Connections through a SOCKS4, SOCKS5 or HTTP proxy. Replies are read exactly, step by
// step, so that what the target sends right after them stays in the socket for the owner.
#include "net/proxy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base64.h"
#include "core/match.h"
#include "core/resstr.h"
#include "core/text.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "net/dns.h"
#include "net/netseam.h"
#include "net/netsettings.h"
#include "net/ports.h"

// Takes a connection through a proxy's handshake and gives the open socket to its owner, a server
// connection or a DCC record. proxy_connect puts a request on the list and proxy_open_socket
// connects it to the proxy; from then on socket notices drive it, with proxy_on_read judging each
// reply and sending the next packet. The states are 0 not opened, 1 connecting, 2 first packet
// sent, 3 login sent, 4 request sent, 5 a bind waiting for its peer. proxy_fail can free the
// request, so callers must not touch it afterwards. proxy_tick fails requests that run out of
// time.
ProxyRequest *proxy_requests = nullptr;

namespace {

enum { PROXY_PACKET_FIRST = 0, PROXY_PACKET_AUTH = 3, PROXY_PACKET_REQUEST = 4 };

int proxy_listed(const ProxyRequest *request)
{
    // Compares addresses without reading the request, so it may be asked about one already freed.
    for (ProxyRequest *r = proxy_requests; r; r = r->next)
        if (r == request)
            return 1;
    return 0;
}

ProxyRequest *proxy_find_by_socket(uintptr_t sock)
{
    if (sock == (uintptr_t)-1)
        return nullptr;
    for (ProxyRequest *r = proxy_requests; r; r = r->next)
        if (r->socket == sock)
            return r;
    return nullptr;
}

ServerConnection *proxy_conn_by_id(int id)
{
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (c->id == id)
            return c;
    return nullptr;
}

void proxy_put_port(char *out, int port)
{
    out[0] = (char)((port >> 8) & 0xFF);
    out[1] = (char)(port & 0xFF);
}

// Sends one packet of the handshake and listens for its answer: 1, or 0 after a failure.
int proxy_send_step(ProxyRequest *r, int packet)
{
    if (packet == PROXY_PACKET_REQUEST && r->command != 0 && r->command != 1) {
        proxy_fail(r, r->owner, 0);
        return 0;
    }
    char data[PROXY_REPLY_MAX];
    int n = proxy_build_packet(r, packet, proxy_settings.user, proxy_settings.password, data, sizeof data);
    const NetSeam &seam = net_seam();
    // A partial send counts as a failure, since nothing here would send the rest.
    if (n <= 0 || seam.send((intptr_t)r->socket, data, n) != n) {
        proxy_fail(r, r->owner, 7);
        return 0;
    }
    // The next reply starts at the front of the buffer; bytes left from the last one would be
    // counted as part of it.
    r->reply_length = 0;
    seam.select((intptr_t)r->socket, MSG_PROXY_DATA, NET_EV_READ | NET_EV_CLOSE);
    return 1;
}

// The socket is the owner's now: the request lets go of it first, as the owner may end or
// retry in its own handler.
void proxy_hand_over(ProxyRequest *r)
{
    const NetSeam &seam = net_seam();
    intptr_t sock = (intptr_t)r->socket;
    int owner = r->owner;
    int command = r->command;
    seam.select(sock, 0, 0);
    if (command == 0) {
        ServerConnection *conn = proxy_conn_by_id(owner);
        // The connection must still be waiting: one that is connected or has a socket by now must
        // not have it replaced.
        if (conn && !conn->connected && conn->socket == -1) {
            // Set to -1 first, so that proxy_free does not close the socket being handed on. Then
            // conn_on_socket_connect runs as if the connection had been made directly.
            r->socket = (uintptr_t)-1;
            proxy_free(r);
            conn->socket = sock;
            conn_on_socket_connect((uintptr_t)sock, NET_EV_CONNECT);
            return;
        }
    }
    if (proxy_dcc_owner(owner)) {
        r->socket = (uintptr_t)-1;
        proxy_free(r);
        if (!proxy_dcc_take_socket(owner, sock, command))
            seam.close(sock);
        return;
    }
    // No owner wants the socket; the request still holds it, so freeing the request closes it.
    proxy_fail(r, owner, 0);
}

int proxy_dotted(const char *text)
{
    uint32_t ip;
    return text && net_parse_ip(text, &ip);
}

} // namespace

// Writes one packet into out and returns its length, or 0 when it cannot be built or does not fit,
// which proxy_send_step treats as a failure.
int proxy_build_packet(const ProxyRequest *r, int packet, const char *user, const char *password, char *out,
                       int size)
{
    if (!user)
        user = "";
    if (!password)
        password = "";
    int user_length = (int)strlen(user), password_length = (int)strlen(password);
    int n = 0;
    if (packet == PROXY_PACKET_FIRST && r->method == PROXY_SOCKS4) {
        uint32_t ip;
        // SOCKS4 carries an address here, not a name. The 9 bytes are version, command, two for
        // the port, four for the address and the closing zero; user "joe" makes 12.
        if (!net_parse_ip(r->target_host, &ip) || 9 + user_length > size)
            return 0;
        out[n++] = 4;
        out[n++] = 1;
        proxy_put_port(out + n, r->target_port);
        n += 2;
        memcpy(out + n, &ip, 4);
        n += 4;
        memcpy(out + n, user, user_length);
        n += user_length;
        out[n++] = 0;
        return n;
    }
    if (packet == PROXY_PACKET_FIRST && r->method == PROXY_SOCKS5) {
        if (size < 4)
            return 0;
        out[n++] = 5;
        // Login by user and password (2) is offered when both are set; no login (0) is offered in
        // either case.
        if (user[0] && password[0]) {
            out[n++] = 2;
            out[n++] = 0;
            out[n++] = 2;
        } else {
            out[n++] = 1;
            out[n++] = 0;
        }
        return n;
    }
    if (packet == PROXY_PACKET_FIRST && r->method == PROXY_HTTP) {
        n = snprintf(out, size, "CONNECT %s:%d HTTP/1.0\r\n", r->target_host, r->target_port);
        if (user[0] && password[0]) {
            char pair[BUF_LINE], encoded[BUF_LINE];
            snprintf(pair, sizeof pair, "%s:%s", user, password);
            if (base64_encode((const unsigned char *)pair, (int)strlen(pair), encoded, sizeof encoded, -1) < 0)
                return 0;
            // snprintf returns the length it wanted, so n can pass size. Later pieces then get no
            // room, and the last test turns the result into 0 instead of a cut request.
            n += snprintf(out + n, n < size ? size - n : 0, "Authorization: Basic %s\r\nProxy-Authorization: Basic %s\r\n",
                          encoded, encoded);
        }
        n += snprintf(out + n, n < size ? size - n : 0, "\r\n");
        return n < size ? n : 0;
    }
    if (packet == PROXY_PACKET_AUTH) {
        if (user_length > 255 || password_length > 255 || 3 + user_length + password_length > size)
            return 0;
        out[n++] = 1;
        out[n++] = (char)user_length;
        memcpy(out + n, user, user_length);
        n += user_length;
        out[n++] = (char)password_length;
        memcpy(out + n, password, password_length);
        return n + password_length;
    }
    if (packet == PROXY_PACKET_REQUEST) {
        if (r->command != 0 && r->command != 1)
            return 0;
        int name_length = (int)strlen(r->target_host);
        uint32_t ip;
        int dotted = net_parse_ip(r->target_host, &ip);
        // Covers both forms: a name takes 7 + its length (four fixed bytes, the length byte, two
        // for the port), and the extra 4 leave room for an address.
        if ((!dotted && (name_length == 0 || name_length > 255)) || 7 + name_length + 4 > size)
            return 0;
        out[n++] = 5;
        out[n++] = (char)(r->command == 0 ? 1 : 2);
        out[n++] = 0;
        if (dotted) {
            out[n++] = 1;
            memcpy(out + n, &ip, 4);
            n += 4;
        } else {
            out[n++] = 3;
            out[n++] = (char)name_length;
            memcpy(out + n, r->target_host, name_length);
            n += name_length;
        }
        proxy_put_port(out + n, r->target_port);
        return n + 2;
    }
    return 0;
}

// Tells how many more bytes proxy_on_read may ask for: 0 when the reply is complete, below 0 when
// it is too long or of an unknown form. While the final length is unknown it asks for just enough
// to learn more, so it is called again after each read.
int proxy_reply_missing(const ProxyRequest *r, const char *reply, int length)
{
    const unsigned char *b = (const unsigned char *)reply;
    if (r->method == PROXY_SOCKS4)
        return 8 - length;
    if (r->method == PROXY_HTTP) {
        for (int i = 1; i < length; i++)
            if (b[i] == '\n' && (b[i - 1] == '\n' || (i >= 2 && b[i - 1] == '\r' && b[i - 2] == '\n')))
                return 0;
        // Byte by byte: the target's first bytes may follow the empty line at once.
        return length >= PROXY_REPLY_MAX ? -1 : 1;
    }
    if (r->state == 2 || r->state == 3)
        return 2 - length;
    if (length < 2)
        return 2 - length;
    if (b[1] != 0)
        return 0;  // a refusal: the rest does not matter
    if (length < 4)
        return 4 - length;
    // Four fixed bytes, the address and two for the port: 4 + 4 + 2 = 10, or 4 + 16 + 2 = 22 for
    // IPv6. A name of 9 characters makes 4 + 1 + 9 + 2 = 16, so 11 are missing once its length
    // byte is in.
    switch (b[3]) {
    case 1: return 10 - length;
    case 4: return 22 - length;
    case 3: return length < 5 ? 5 - length : 4 + 1 + b[4] + 2 - length;
    default: return -1;
    }
}

int proxy_reply_code(const ProxyRequest *r, const char *reply, int length)
{
    const unsigned char *b = (const unsigned char *)reply;
    if (r->method == PROXY_HTTP) {
        char head[64];
        // The status stands near the start, so 63 bytes are enough, and the copy gets the ending
        // zero that the reply lacks. "HTTP/1.0 200 OK" gives 200; a head without a blank gives 0
        // and so 91.
        int n = length < (int)sizeof head - 1 ? length : (int)sizeof head - 1;
        memcpy(head, reply, n);
        head[n] = 0;
        const char *p = head;
        while (*p == ' ' || *p == '\t')
            p++;
        const char *blank = strchr(p, ' ');
        int status = blank ? atoi(blank + 1) : 0;
        // 401 and 407 are refusals too: waiting for the time-out would misname the cause.
        return status == 200 ? 0 : 91;
    }
    if (length < 2)
        return 7;
    if (r->method == PROXY_SOCKS4) {
        int code = b[1] < 90 || b[1] > 93 ? 94 : b[1];
        return code == 90 ? 0 : code;
    }
    // Capped at 9 so that the result stays within 100 to 109: a byte of 255 in state 2 gives 109.
    int code = b[1] > 9 ? 9 : b[1];
    switch (r->state) {
    // Here the byte is the login method the proxy picked, so 2 is as good as 0.
    case 2: return code == 0 || code == 2 ? 0 : 100 + code;
    case 3: return code == 0 ? 0 : 100 + code;
    case 4:
        if (code == 0 && r->command == 0)
            return 0;
        // A bind needs an IPv4 reply and a DCC owner, because proxy_on_read takes the address from
        // bytes 4 to 7 and the port from 8 and 9. A success that fails this test gives 100.
        if (code == 0 && r->command == 1 && length >= 10 && b[3] == 1 && proxy_owner_is_dcc(r))
            return 0;
        return 100 + code;
    case 5:
        if (code == 0 && r->command == 1 && length >= 10 && b[3] == 1 && proxy_owner_is_dcc(r))
            return 0;
        return 100 + code;
    default: return 100 + code;
    }
}

void proxy_fail_text(int code, char *out)
{
    out[0] = 0;
    int id = 0;
    // 93 gives 2713 and 104 gives 2717. Codes outside these ranges, such as 0 and 100, leave the
    // text empty.
    if (code >= 1 && code <= 10)
        id = 2700 + code;
    else if (code >= 91 && code <= 94)
        id = 2711 + code - 91;
    else if (code == 101)
        id = 2715;
    else if (code >= 103 && code <= 109)
        id = 2716 + code - 103;
    if (id)
        res_string(id, out);
}

ProxyRequest *proxy_create()
{
    ProxyRequest *r = (ProxyRequest *)calloc(1, sizeof(ProxyRequest));
    if (!r)
        return nullptr;
    // The 0 from calloc could be a real socket number, so -1 is set. New requests go to the end,
    // which lets proxy_open_socket take the oldest one waiting.
    r->socket = (uintptr_t)-1;
    ProxyRequest **tail = &proxy_requests;
    while (*tail)
        tail = &(*tail)->next;
    *tail = r;
    return r;
}

void proxy_free(ProxyRequest *request)
{
    for (ProxyRequest **p = &proxy_requests; *p; p = &(*p)->next) {
        if (*p == request) {
            *p = request->next;
            if (request->socket != (uintptr_t)-1)
                net_seam().close((intptr_t)request->socket);
            free(request);
            return;
        }
    }
}

void proxy_free_all()
{
    while (proxy_requests)
        proxy_free(proxy_requests);
}

int proxy_owner_is_dcc(const ProxyRequest *request)
{
    return request && proxy_dcc_owner(request->owner);
}

void proxy_cancel_owner(int owner)
{
    for (ProxyRequest *r = proxy_requests; r;) {
        ProxyRequest *next = r->next;
        if (r->owner == owner)
            proxy_free(r);
        r = next;
    }
}

int proxy_firewall_method()
{
    return proxy_settings.enabled ? proxy_settings.method + 1 : 0;
}

int proxy_host_bypassed(const char *host)
{
    if (!host || !*host)
        return 0;
    for (TextLine *m = proxy_settings.masks; m; m = m->next)
        if (m->text && m->text[0] && text_match_wild(m->text, host, 0))
            return 1;
    return 0;
}

void proxy_fail(ProxyRequest *request, int owner, int code)
{
    if (request && !proxy_listed(request))
        return;
    char text[BUF_LINE];
    proxy_fail_text(code, text);
    ServerConnection *conn = proxy_conn_by_id(owner);
    if (conn && !conn->connected) {
        buf_copy(conn->last_error, text);
        conn_schedule_retry(conn);
        // Looked up again by id, in case scheduling the retry has ended the connection.
        conn = proxy_conn_by_id(owner);
        if (conn)
            conn_close(text, conn);
    }
    // The DCC records show the reason without the leading "* ".
    char *reason = text;
    if (reason[0] == '*' && reason[1] == ' ')
        reason += 2;
    text_collapse_char(reason, ' ');
    if (proxy_dcc_owner(owner))
        proxy_dcc_fail(owner, reason);
    // The owner's close may have freed it already.
    if (request) {
        if (proxy_listed(request))
            proxy_free(request);
    } else {
        proxy_cancel_owner(owner);
    }
}

int proxy_connect(const char *host, int port, int command, int owner, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return 0;
    ProxySettings &p = proxy_settings;
    // An empty host is filled from SOCKS_HOST and stays in the settings, so later connections use
    // it too.
    if (!p.host[0]) {
        // A host the text cannot hold is refused whole: a cut name would reach another host.
        const char *env = getenv("SOCKS_HOST");
        if (env && env[0] && strlen(env) < sizeof p.host) {
            buf_copy(p.host, env);
        } else {
            proxy_fail(nullptr, owner, 1);
            proxy_cancel_owner(owner);
            return 0;
        }
    }
    // Asks just whether a proxy host is known; no request is made.
    if (command == -1)
        return 1;
    int code = 0;
    // The SOCKS4 packet has room for an address only, so a name is refused here. Binds need
    // SOCKS5.
    if (p.method == PROXY_SOCKS4 && !proxy_dotted(host))
        code = 4;
    else if (p.method != PROXY_SOCKS5 && command == 1)
        code = 10;
    ProxyRequest *r = code ? nullptr : proxy_create();
    if (!code && !r)
        code = 5;
    if (code) {
        proxy_fail(nullptr, owner, code);
        proxy_cancel_owner(owner);
        return 0;
    }
    buf_copy(r->target_host, host ? host : "");
    r->target_port = port & 0xFFFF;
    r->command = command;
    r->owner = owner;
    r->seconds_left = PROXY_SECONDS;
    r->method = p.method;
    if (proxy_dotted(p.host))
        return proxy_open_socket(p.host, r);
    // The request waits in state 0 while the name is looked up; the 1 below means under way, not
    // connected.
    if (!dns_lookup_start(conn->status_window, "firewall", p.host, 0, 6)) {
        proxy_fail(r, owner, 6);
        proxy_cancel_owner(owner);
        return 0;
    }
    return 1;
}

int proxy_open_socket(const char *address, ProxyRequest *request)
{
    if (!request) {
        for (ProxyRequest *r = proxy_requests; r && !request; r = r->next)
            if (r->state == 0)
                request = r;
        if (!request)
            return 0;
    }
    uint32_t ip;
    if (!address || !net_parse_ip(address, &ip)) {
        proxy_fail(request, request->owner, 1);
        return 0;
    }
    request->state = 1;
    request->seconds_left = PROXY_SECONDS;
    intptr_t sock = net_open_port_in_range(net_range_first(), net_range_last(), nullptr, NET_KIND_CLIENT, 0,
                                           proxy_owner_is_dcc(request));
    if (sock == -1) {
        proxy_fail(request, request->owner, 2);
        return 0;
    }
    // Stored before the connect, so that a notice can find the request and a failure closes the
    // socket.
    request->socket = (uintptr_t)sock;
    sock_set_keepalive(sock);
    const NetSeam &seam = net_seam();
    seam.select(sock, MSG_PROXY_CONNECT, NET_EV_CONNECT);
    if (seam.connect(sock, ip, proxy_settings.port > 0 ? proxy_settings.port : 1080) != 0) {
        proxy_fail(request, request->owner, 3);
        return 0;
    }
    return 1;
}

void proxy_on_connect(uintptr_t sock, LPARAM event)
{
    ProxyRequest *r = proxy_find_by_socket(sock);
    if (!r || r->state != 1)
        return;
    r->state = 2;
    r->seconds_left = PROXY_SECONDS;
    // The high 16 bits of the event hold the error, the low 16 the kind of notice.
    if ((event >> 16) & 0xFFFF) {
        proxy_fail(r, r->owner, 3);
        return;
    }
    proxy_send_step(r, PROXY_PACKET_FIRST);
}

void proxy_on_read(uintptr_t sock, LPARAM event)
{
    ProxyRequest *r = proxy_find_by_socket(sock);
    if (!r)
        return;
    if ((event >> 16) & 0xFFFF) {
        proxy_fail(r, r->owner, 7);
        return;
    }
    r->seconds_left = PROXY_SECONDS;
    const NetSeam &seam = net_seam();
    // A close does not fail the request at once: what is still in the socket is read first, and a
    // complete reply counts.
    int closed = (event & 0xFFFF) == NET_EV_CLOSE;
    for (;;) {
        // For a SOCKS5 connect with an IPv4 answer this asks for 2 bytes, then 2, then 6, and
        // stops at 10.
        int missing = proxy_reply_missing(r, r->reply, r->reply_length);
        if (missing < 0) {
            proxy_fail(r, r->owner, 7);
            return;
        }
        if (missing == 0)
            break;
        int n = seam.recv((intptr_t)r->socket, r->reply + r->reply_length, missing);
        if (n > 0) {
            r->reply_length += n;
            continue;
        }
        if (n == 0 || closed || seam.last_error() != NET_WOULDBLOCK)
            proxy_fail(r, r->owner, n == 0 || closed ? 8 : 7);
        // Otherwise the rest of the reply comes with a later notice.
        return;
    }
    int code = proxy_reply_code(r, r->reply, r->reply_length);
    if (code) {
        proxy_fail(r, r->owner, code);
        return;
    }
    const unsigned char *b = (const unsigned char *)r->reply;
    if (r->method != PROXY_SOCKS5 || (r->state == 4 && r->command == 0)) {
        proxy_hand_over(r);
        return;
    }
    switch (r->state) {
    case 2:
        // The state is set before the send, since a failed send can free the request. Without a
        // login, state 3 is skipped.
        r->state = b[1] == 2 ? 3 : 4;
        r->seconds_left = PROXY_SECONDS;
        proxy_send_step(r, b[1] == 2 ? PROXY_PACKET_AUTH : PROXY_PACKET_REQUEST);
        return;
    case 3:
        r->state = 4;
        proxy_send_step(r, PROXY_PACKET_REQUEST);
        return;
    case 4: {
        // A bind: the proxy listens for the peer, whom the owner tells where.
        uint32_t ip;
        memcpy(&ip, b + 4, 4);
        // High byte first: 0x1A and 0x0B make 26 * 256 + 11 = 6667.
        int port = b[8] << 8 | b[9];
        int owner = r->owner;
        // All is made ready for the second reply before proxy_dcc_bound is called, as the owner
        // may end the request there.
        r->state = 5;
        r->reply_length = 0;
        seam.select((intptr_t)r->socket, MSG_PROXY_DATA, NET_EV_READ | NET_EV_CLOSE);
        proxy_dcc_bound(owner, ip, port);
        return;
    }
    case 5: {
        // The second reply means the peer has come in; the socket now goes to the owner, or is
        // closed if the owner does not take it.
        intptr_t taken = (intptr_t)r->socket;
        int owner = r->owner;
        seam.select(taken, 0, 0);
        r->socket = (uintptr_t)-1;
        proxy_free(r);
        if (!proxy_dcc_take_socket(owner, taken, 1))
            seam.close(taken);
        return;
    }
    default:
        proxy_fail(r, r->owner, 0);
    }
}

void proxy_tick()
{
    // Failing a request may end owners and other requests: walk again after each.
    for (;;) {
        ProxyRequest *due = nullptr;
        // A request with 1 second left is failed now rather than at 0. The value -100 marks one
        // already failed, so that the loop ends even if it is still listed.
        for (ProxyRequest *r = proxy_requests; r && !due; r = r->next)
            if (r->seconds_left <= 1 && r->seconds_left != -100)
                due = r;
        if (!due)
            break;
        due->seconds_left = -100;
        proxy_fail(due, due->owner, 9);
    }
    for (ProxyRequest *r = proxy_requests; r; r = r->next)
        r->seconds_left--;
}
