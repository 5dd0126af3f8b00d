// The DCC server: peers connect to a fixed port and say in their first line what they want
// (a chat, a file-server session, to send us a file, or a file of their file-server
// session). One client waits at a time; its first line is checked against the settings, the
// ignore list and the scripts, then refused with a line or handed over to a chat, get or
// send record. Nothing is printed: a refusal closes the client and listening goes on.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/lock.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "events/services.h"
#include "irc/helpers.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "net/dccchat.h"
#include "net/dccget.h"
#include "net/dccserver.h"
#include "net/dccsend.h"
#include "net/dccxfer.h"
#include "net/fserve.h"
#include "net/netseam.h"
#include "net/netsettings.h"
#include "net/ports.h"
#include "net/services.h"
#include "app/tick.h"

namespace {

constexpr int DCCSRV_EVENT = 15;
constexpr int DCCSRV_LOCK_FSERVE = 0x10;
constexpr int DCCSRV_CHATS_PER_PEER = 4;

intptr_t dccsrv_listener = -1;
intptr_t dccsrv_client = -1;
char dccsrv_client_ip[BUF_NAME];

// The refusal line, then the client goes.
void dccsrv_refuse(const char *line)
{
    if (dccsrv_client != -1)
        net_seam().send(dccsrv_client, line, (int)strlen(line));
    dcc_server_close(1);
}

void dccsrv_unavailable()
{
    dccsrv_refuse("150 unavailable\n");
}

void dccsrv_rejected()
{
    dccsrv_refuse("151 rejected\n");
}

// "nick!id@ip" in lower case, as the ignore list and the trusted list see a DCC-server peer.
void dccsrv_identity(const char *nick, char *out)
{
    snprintf(out, BUF_LINE, "%s!id@%s", nick, dccsrv_client_ip);
    for (char *p = out; *p; p++)
        *p = (char)text_lower_ascii(*p);
}

int dccsrv_ignored(const char *nick, ServerConnection *conn)
{
    if (!option_get(OPT_IGNORE_ON))
        return 0;
    char who[BUF_LINE];
    dccsrv_identity(nick, who);
    return ignore_match(who, "dcc", nullptr, conn) != nullptr;
}

// The client's socket passes to a record: the slot empties and accepting goes on.
intptr_t dccsrv_take_client()
{
    intptr_t sock = dccsrv_client;
    dccsrv_client = -1;
    irc_seam()->set_keepalive(sock);
    return sock;
}

// The DCCSERVER event about a new record: 0 when the scripts halted it.
int dccsrv_fire(void *record, const char *file, ServerConnection *conn)
{
    if (!option_get(OPT_REMOTE_ON) || !conn_is_valid(conn))
        return 1;
    EventExtra extra;
    memset(&extra, 0, sizeof extra);
    extra.dcc = record;
    extra.text = file;
    int halted = 0;
    net_seam().event_fire(conn, nullptr, nullptr, "DCCSERVER", DCCSRV_EVENT, 0, &halted, &extra);
    return !halted;
}

void dccsrv_chat(int code, const char *nick, ServerConnection *conn)
{
    int fserve = code == 110;
    if (option_get(OPT_DCC_CHAT_REQUESTS) == 2 ||
        !(fserve ? dcc_server_settings.accept_fserve : dcc_server_settings.accept_chats) ||
        (lock_flags & (fserve ? DCCSRV_LOCK_FSERVE : LOCK_NO_CHAT))) {
        dccsrv_unavailable();
        return;
    }
    int from_peer = 0;
    for (DccChatSession *c = dcc_chats; c; c = c->next) {
        if (c->state == 0 || strcmp(c->peer_address, dccsrv_client_ip) != 0)
            continue;
        int is_fserve = c->fserve || c->server_code == 110;
        from_peer += fserve ? is_fserve : !is_fserve;
    }
    if (from_peer >= (fserve ? 1 : DCCSRV_CHATS_PER_PEER)) {
        dccsrv_unavailable();
        return;
    }
    if (dccsrv_ignored(nick, conn)) {
        dccsrv_rejected();
        return;
    }
    char home[BUF_PATH];
    buf_copy(home, settings_fserve_home);
    path_trim_trailing(home);
    if (fserve && (!home[0] || fsys_kind(home) != 2)) {
        dccsrv_unavailable();
        return;
    }
    DccChatSession *c = dcc_chat_create();
    if (!c) {
        dccsrv_unavailable();
        return;
    }
    buf_copy(c->nick, nick);
    buf_copy(c->peer_address, dccsrv_client_ip);
    buf_copy(c->address_text, dccsrv_client_ip);
    c->conn = conn;
    c->port = dcc_server_port_setting();
    c->state = 5;
    c->server_step = 3;
    c->server_code = code;
    int gets = option_get(OPT_FSERVE_MAX_GETS);
    c->max_gets = gets < 1 ? 1 : gets > 20 ? 20 : gets;
    buf_copy(c->fserve_home, home);
    buf_copy(c->fserve_folder, home);
    buf_copy(c->fserve_welcome, settings_fserve_welcome);
    if (fserve) {
        c->fserve = 1;
        c->close_window = 1;
    }
    if (!dccsrv_fire(c, nullptr, conn)) {
        dcc_chat_close(c, 0);
        dccsrv_unavailable();
        return;
    }
    if (!dcc_chat_is_valid(c)) {
        dccsrv_unavailable();
        return;
    }
    c->socket = (uintptr_t)dccsrv_take_client();
    net_seam().post(DCC_CHAT_MSG_PENDING, 0, 0);
    dcc_server_close(1);
}

// The first word of text into out (a name or path buffer of size); text moves past it and
// the blanks after it.
int dccsrv_word(const char **text, char *out, int size)
{
    const char *p = *text + strspn(*text, " ");
    size_t n = strcspn(p, " ");
    if (!n)
        return 0;
    if (n >= (size_t)size)
        n = (size_t)size - 1;
    memcpy(out, p, n);
    out[n] = 0;
    p += strcspn(p, " ");
    *text = p + strspn(p, " ");
    return 1;
}

void dccsrv_file_offer(const char *nick, const char *args, ServerConnection *conn)
{
    char size_word[BUF_NAME], name[BUF_PATH];
    const char *p = args;
    if (!dccsrv_word(&p, size_word, sizeof size_word) || !*p) {
        dcc_server_close(1);
        return;
    }
    buf_copy(name, p);
    if (!dcc_server_clean_file(name, conn)) {
        dcc_server_close(1);
        return;
    }
    if (!dcc_server_settings.accept_files || option_get(OPT_DCC_SEND_REQUESTS) == 2 || (lock_flags & LOCK_NO_GET)) {
        dccsrv_unavailable();
        return;
    }
    char who[BUF_LINE];
    snprintf(who, sizeof who, "%s!id@%s", nick, dccsrv_client_ip);
    int trusted = option_get(OPT_DCC_TRUSTED_ONLY) && dcc_is_trusted(who);
    if (!trusted) {
        if (option_get(OPT_DCC_IGNORE_OPTION) && dcc_ignore_test(name)) {
            dccsrv_unavailable();
            return;
        }
        if (dccsrv_ignored(nick, conn)) {
            dccsrv_rejected();
            return;
        }
    }
    DccGet *g = dcc_get_create();
    if (!g) {
        dccsrv_unavailable();
        return;
    }
    buf_copy(g->nick, nick);
    buf_copy(g->peer_address, dccsrv_client_ip);
    buf_copy(g->address, dccsrv_client_ip);
    g->port = dcc_server_port_setting();
    g->state = 1;
    g->server_role = 1;
    g->server_code = 120;
    g->conn = conn;
    // A size out of range (1e300, inf, nan) is refused before it is ever converted.
    double size = 0;
    int number = dcc_xfer_whole_number(size_word, &size);
    g->size = size;
    if (number <= 0 || g->size < 0 || file_is_device(name)) {
        dcc_get_close(g, 0);
        dccsrv_unavailable();
        return;
    }
    buf_copy(g->file, name);
    buf_copy(g->offered_name, name);
    dcc_rule_for_file(name, g->folder);
    char path[BUF_PATH];
    snprintf(path, sizeof path, "%s%s", g->folder, g->file);
    if (!dccsrv_fire(g, path, conn)) {
        dcc_get_close(g, 0);
        dccsrv_unavailable();
        return;
    }
    if (!dcc_get_is_valid(g)) {
        dccsrv_unavailable();
        return;
    }
    if (g->reject) {
        dcc_get_close(g, 0);
        dccsrv_rejected();
        return;
    }
    g->socket = (uintptr_t)dccsrv_take_client();
    net_seam().post(DCC_GET_MSG_PENDING, 0, 0);
    dcc_server_close(1);
}

void dccsrv_file_request(const char *nick, const char *args, ServerConnection *conn)
{
    char name[BUF_PATH];
    buf_copy(name, args);
    if (!name[0] || !dcc_server_clean_file(name, conn)) {
        dcc_server_close(1);
        return;
    }
    if (dccsrv_ignored(nick, conn)) {
        dccsrv_rejected();
        return;
    }
    if (file_is_device(name)) {
        dccsrv_unavailable();
        return;
    }
    DccChatSession *session = nullptr;
    for (DccChatSession *c = dcc_chats; c && !session; c = c->next)
        if (c->fserve && c->state == 3 && !strcmp(c->peer_address, dccsrv_client_ip))
            session = c;
    char path[BUF_PATH];
    if (session)
        snprintf(path, sizeof path, "%s\\%s", session->fserve_folder, name);
    // Only a file inside the session's home leaves.
    if (!session || !conn_is_valid(session->conn) || fsys_kind(path) != 1 ||
        !fserve_path_inside(session->fserve_home, path)) {
        dccsrv_unavailable();
        return;
    }
    int running = 0;
    for (DccSend *s = dcc_sends; s; s = s->next)
        running += (s->state == 1 || s->state == 2) && !strcmp(s->peer_address, dccsrv_client_ip);
    if (running >= session->max_gets || dcc_send_fserve_limit_reached()) {
        dccsrv_unavailable();
        return;
    }
    DccSend *s = dcc_send_create();
    if (!s) {
        dccsrv_unavailable();
        return;
    }
    buf_copy(s->nick, nick);
    buf_copy(s->peer_address, dccsrv_client_ip);
    buf_copy(s->address, dccsrv_client_ip);
    snprintf(s->folder, sizeof s->folder, "%s\\", session->fserve_folder);
    buf_copy(s->file, name);
    s->quiet = 1;
    s->state = 1;
    s->port = dcc_server_port_setting();
    s->server_step = 3;
    s->reply_code = 130;
    s->conn = session->conn;
    s->packet_size = dcc_packet_size_round(option_get(OPT_DCC_PACKET_SIZE));
    uint64_t size = 0;
    if (!fsys_size64(path, &size) || (double)size < 0 || (uint64_t)(double)size != size) {
        dcc_send_close(s, 0);
        dccsrv_unavailable();
        return;
    }
    s->size = (double)size;
    intptr_t sock = dccsrv_take_client();
    s->socket = (uintptr_t)sock;
    char line[BUF_LINE];
    snprintf(line, sizeof line, "131 %s %0.0f\n", conn->nick[0] ? conn->nick : conn_nick(conn), s->size);
    net_seam().send(sock, line, (int)strlen(line));
    net_seam().select(sock, DCC_SEND_MSG_CONNECT, NET_EV_READ | NET_EV_CLOSE);
    dcc_server_close(1);
}

}  // namespace

int dcc_server_clean_file(char *name, ServerConnection *conn)
{
    const char *base = name;
    for (const char *p = name; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            base = p + 1;
    memmove(name, base, strlen(base) + 1);
    if (!name[0] || !strcmp(name, ".") || !strcmp(name, ".."))
        return 0;
    path_sanitize_filename(name, conn);
    return name[0] != 0;
}

void dcc_server_close(int keep_listener)
{
    const NetSeam &seam = net_seam();
    if (!keep_listener && dccsrv_listener != -1) {
        seam.close(dccsrv_listener);
        dccsrv_listener = -1;
    }
    if (dccsrv_client != -1) {
        seam.close(dccsrv_client);
        dccsrv_client = -1;
    }
    dcc_server_timeout = 0;
    if (dccsrv_listener != -1)
        seam.select(dccsrv_listener, DCCSRV_MSG_ACCEPT, NET_EV_ACCEPT);
}

void dcc_server_listen()
{
    // A listener left from before goes first, so a new port never leaves the old one open.
    dcc_server_close(0);
    const NetSeam &seam = net_seam();
    intptr_t sock = seam.socket_create(0);
    if (sock == -1)
        return;
    dccsrv_listener = sock;
    if (!net_bind_port(sock, dcc_server_port_setting(), nullptr, 0) || seam.listen(sock, 5) != 0 ||
        seam.select(sock, DCCSRV_MSG_ACCEPT, NET_EV_ACCEPT) != 0)
        dcc_server_close(0);
}

void dcc_server_on_accept()
{
    const NetSeam &seam = net_seam();
    if (dccsrv_listener == -1)
        return;
    uint32_t ip = 0;
    int port = 0;
    // An accept notice with nobody waiting (a stale or repeated one) must not cost the
    // waiting client its turn: it would be closed before its line was read or answered.
    intptr_t sock = seam.accept(dccsrv_listener, &ip, &port);
    if (sock == -1)
        return;
    // A client that has not spoken yet gives way to the newer one.
    if (dccsrv_client != -1)
        dcc_server_close(1);
    if (!conn_is_valid(conn_get_current())) {
        seam.close(sock);
        return;
    }
    dccsrv_client = sock;
    net_ip_text(ip, dccsrv_client_ip, sizeof dccsrv_client_ip);
    dcc_server_timeout = 15;
    seam.select(sock, DCCSRV_MSG_READ, NET_EV_READ | NET_EV_CLOSE);
}

void dcc_server_on_notice(uintptr_t sock, LPARAM event)
{
    // A client dropped for a newer one may still have notices queued: they are not the
    // newer client's.
    if (dccsrv_client != -1 && (intptr_t)sock == dccsrv_client)
        dcc_server_on_read(event);
}

void dcc_server_on_read(LPARAM event)
{
    const NetSeam &seam = net_seam();
    if (dccsrv_client == -1)
        return;
    if (((event >> 16) & 0xFFFF) || (event & NET_EV_CLOSE)) {
        dcc_server_close(1);
        return;
    }
    ServerConnection *conn = conn_get_current();
    if (!conn_is_valid(conn)) {
        dcc_server_close(1);
        return;
    }
    char text[1025];
    int n = seam.recv(dccsrv_client, text, 1024);
    if (n < 0 && seam.last_error() == NET_WOULDBLOCK)
        return;
    if (n < 2) {
        dcc_server_close(1);
        return;
    }
    seam.select(dccsrv_client, 0, 0);
    dcc_server_timeout = 0;
    text[n] = 0;
    text[strcspn(text, "\r")] = 0;
    text[strcspn(text, "\n")] = 0;
    const char *p = text;
    char code_word[16], nick[BUF_LINE];
    if (!dccsrv_word(&p, code_word, sizeof code_word) || !dccsrv_word(&p, nick, sizeof nick) ||
        strlen(nick) >= BUF_NAME || !dcc_server_clean_nick(nick)) {
        dcc_server_close(1);
        return;
    }
    int code = 0;
    for (const char *c = code_word; *c; c++)
        code = *c >= '0' && *c <= '9' && code < 1000 ? code * 10 + (*c - '0') : 1000;
    if (code == 100 || code == 110)
        dccsrv_chat(code, nick, conn);
    else if (code == 120)
        dccsrv_file_offer(nick, p, conn);
    else if (code == 130)
        dccsrv_file_request(nick, p, conn);
    else
        dcc_server_close(1);
}
