// The ident server: servers ask, during logon, which user owns our connection. One client
// at a time, one request, one reply. While a client is connected the listener is not
// selected for accepts, so a second asker waits in the backlog until the first is closed.
// The reply is made only of the two numbers read, the system word and our user id: nothing
// of the request goes back out.
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/options.h"
#include "core/resstr.h"
#include "core/text.h"
#include "display/colour.h"
#include "display/print.h"
#include "irc/services.h"
#include "net/netseam.h"
#include "net/netsettings.h"
#include "net/ports.h"
#include "net/services.h"
#include "app/tick.h"

namespace {

constexpr int IDENTD_REQUEST_MAX = 25;  // longer requests are not ident requests

intptr_t identd_listener = -1;
intptr_t identd_client = -1;
uint32_t identd_client_ip = 0xffffffffu;
int identd_reply_sent = 0;
// The stored user id as prepared when listening started.
char identd_prepared[BUF_NAME];

void identd_print(ServerConnection *conn, const char *text, int separator_after)
{
    if (!conn_is_valid(conn))
        return;
    uint32_t colour = colour_ref(COLOUR_OTHER);
    if (!separator_after)
        win_add_separator(conn->status_window, colour);
    net_seam().print_line(conn->status_window, text, colour);
    if (separator_after && conn_is_valid(conn))
        win_add_separator(conn->status_window, colour);
}

// A bad request, an error or a time-out: only the client goes, unless nobody needs the
// listener any more.
void identd_shut(int listener_too);

void identd_drop_client()
{
    identd_shut(option_get(OPT_IDENT_CLOSE_IDLE) && !conn_find_ident_pending(0));
}

// The connection an ident exchange belongs to: the one in the state (1 waiting, 2 asked),
// else with only-while-connecting off the current one.
ServerConnection *identd_owner(int state)
{
    if (ServerConnection *c = conn_find_ident_pending(state))
        return c;
    if (option_get(OPT_IDENT_CLOSE_IDLE))
        return nullptr;
    return conn_get_current();
}

// A decimal number as the ident request writes it: leading blanks skipped, whatever follows
// the digits ignored, held to the range of an int.
int identd_number(const char *p)
{
    while (*p == ' ' || *p == '\t')
        p++;
    int negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value <= INT_MAX)
            value = value * 10 + (*p - '0');
        p++;
    }
    if (value > INT_MAX)
        value = INT_MAX;
    return (int)(negative ? -value : value);
}

}  // namespace

uint32_t identd_peer_ip()
{
    return identd_client_ip;
}

namespace {

void identd_shut(int listener_too)
{
    const NetSeam &seam = net_seam();
    if (identd_client != -1)
        seam.close(identd_client);
    identd_client = -1;
    if (listener_too && identd_listener != -1) {
        seam.close(identd_listener);
        identd_listener = -1;
    }
    identd_countdown = 0;
    identd_client_ip = 0xffffffffu;
    identd_reply_sent = 0;
    if (identd_listener != -1)
        seam.select(identd_listener, IDENTD_MSG_ACCEPT, NET_EV_ACCEPT);
}

}  // namespace

void identd_close(ServerConnection *conn)
{
    identd_shut(!conn);
}

void identd_listen(ServerConnection *conn)
{
    if (!identd_enabled)
        return;
    if (option_get(OPT_IDENT_CLOSE_IDLE) && !conn_find_ident_pending(0))
        return;
    char id[BUF_NAME];
    buf_copy(id, identd_user_id);
    if (!identd_prepare_userid(id, conn, 1)) {
        identd_close(nullptr);
        return;
    }
    buf_copy(identd_prepared, id);
    if (identd_listener != -1)
        return;
    const NetSeam &seam = net_seam();
    intptr_t sock = seam.socket_create(0);
    if (sock == -1) {
        identd_close(nullptr);
        return;
    }
    identd_listener = sock;
    if (!net_bind_port(sock, identd_port > 0 ? identd_port : 113, nullptr, 0) || seam.listen(sock, 5) != 0 ||
        seam.select(sock, IDENTD_MSG_ACCEPT, NET_EV_ACCEPT) != 0)
        identd_close(nullptr);
}

void identd_on_accept()
{
    const NetSeam &seam = net_seam();
    if (identd_listener == -1)
        return;
    // A notice queued before accepting was paused: the waiting asker is taken once the
    // current client is done.
    if (identd_client != -1)
        return;
    uint32_t ip = 0xffffffffu;
    int port = 0;
    intptr_t client = seam.accept(identd_listener, &ip, &port);
    if (client == -1) {
        if (seam.last_error() != NET_WOULDBLOCK)
            identd_drop_client();
        return;
    }
    seam.select(identd_listener, IDENTD_MSG_ACCEPT, 0);
    identd_client = client;
    identd_client_ip = ip;
    ServerConnection *conn = identd_owner(1);
    if (!conn) {
        identd_drop_client();
        return;
    }
    if (conn->ident_state == 1)
        conn->ident_state = 2;
    if (option_get(OPT_IDENT_SERVER_ON)) {
        char address[32], text[BUF_LINE];
        if (ip != 0xffffffffu && ip != 0) {
            net_ip_text(ip, address, sizeof address);
            snprintf(text, sizeof text, res_string(3101, nullptr), address);
        } else {
            buf_copy(text, res_string(3102, nullptr));
        }
        identd_print(conn, text, 0);
    }
    identd_countdown = 30;
    if (identd_client != -1)
        seam.select(identd_client, IDENTD_MSG_READ, NET_EV_READ | NET_EV_CLOSE);
}

void identd_on_read(LPARAM event)
{
    const NetSeam &seam = net_seam();
    if ((event >> 16) & 0xFFFF || (event & NET_EV_CLOSE) || identd_client == -1) {
        identd_drop_client();
        return;
    }
    char request[1025];
    int n = seam.recv(identd_client, request, 1024);
    if (n < 0 && seam.last_error() == NET_WOULDBLOCK)
        return;
    const char *comma = n > 0 ? static_cast<const char *>(memchr(request, ',', (size_t)n)) : nullptr;
    if (n < 2 || n > IDENTD_REQUEST_MAX || !comma || comma - request >= n - 1) {
        identd_drop_client();
        return;
    }
    request[n] = 0;
    // A NUL inside the request ends the second number there, as it ends any C text.
    int ours = identd_number(request);
    int theirs = identd_number(comma + 1);
    ServerConnection *conn = identd_owner(2);
    if (!conn) {
        identd_drop_client();
        return;
    }
    if (conn->ident_state == 2)
        conn->ident_state = 0;
    char id[BUF_NAME];
    buf_copy(id, identd_prepared);
    if (option_get(OPT_IDENT_SWITCH)) {
        char fresh[BUF_NAME] = "";
        if (identd_prepare_userid(fresh, conn, 0))
            buf_copy(id, fresh);
    }
    if (option_get(OPT_IDENT_SERVER_ON)) {
        char text[BUF_LINE];
        snprintf(text, sizeof text, res_string(3103, nullptr), ours, theirs, identd_system, id);
        identd_print(conn, text, 1);
    }
    if (identd_client == -1)
        return;
    char reply[BUF_LINE];
    int length = snprintf(reply, sizeof reply, "%d, %d : USERID : %s : %s\r\n", ours, theirs, identd_system, id);
    if (length < 0 || length >= (int)sizeof reply)
        length = (int)strlen(reply);
    seam.select(identd_client, IDENTD_MSG_WRITE, NET_EV_WRITE | NET_EV_CLOSE);
    if (seam.send(identd_client, reply, length) != length) {
        identd_drop_client();
        return;
    }
    identd_countdown = 3;
    identd_reply_sent = 1;
}

void identd_on_write(LPARAM event)
{
    if ((event & 0xFFFF) == NET_EV_WRITE && !((event >> 16) & 0xFFFF) && identd_client != -1 &&
        identd_listener != -1 && identd_reply_sent)
        return;
    identd_drop_client();
}
