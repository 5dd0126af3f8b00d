// Stand-ins for the services of DCC and the network transports: each answers the neutral
// value its callers accept and notes its call.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/standin.h"
#include "core/text.h"
#include "net/dccchat.h"
#include "net/proxy.h"
#include "net/services.h"

// The connect notes the peer as "nick address port".
void dcc_send_connect(DccSend *send)
{
    char detail[BUF_LINE];
    snprintf(detail, sizeof detail, "%s %s %d", send->nick, send->peer_address, send->port);
    standin_note("dcc_send_connect", detail);
}

void dcc_send_close(DccSend *send, int keep)
{
    standin_called("dcc_send_close");
}

DccSend *dcc_send_find_by_socket(uintptr_t sock)
{
    standin_called("dcc_send_find_by_socket");
    for (DccSend *r = dcc_sends; r; r = r->next)
        if (r->socket == sock)
            return r;
    return nullptr;
}

DccSend *dcc_send_find_by_window(HWND window)
{
    standin_called("dcc_send_find_by_window");
    for (DccSend *r = dcc_sends; r && window; r = r->next)
        if (r->hwnd == window)
            return r;
    return nullptr;
}

void dcc_send_finish(DccSend *send, int cancelled, const char *message)
{
    standin_called("dcc_send_finish");
}

void dcc_send_on_accept(DccSend *send)
{
    standin_called("dcc_send_on_accept");
}

void dcc_send_on_ack(DccSend *send)
{
    standin_called("dcc_send_on_ack");
}

void dcc_send_on_connect(DccSend *send)
{
    standin_called("dcc_send_on_connect");
}

const char *dcc_send_percent_text(DccSend *send)
{
    standin_called("dcc_send_percent_text");
    return "";
}


void dcc_send_pump(DccSend *send)
{
    standin_called("dcc_send_pump");
}

// Notes "quiet limited close minimised passive|nick|file"; answers "dcc_send_start".
int dcc_send_start(DccSendRequest *request)
{
    char detail[BUF_LINE];
    snprintf(detail, sizeof detail, "%d %d %d %d %d|%s|%s", request->quiet, request->limited,
             request->close_when_done, request->minimised, request->passive, request->nick, request->file);
    standin_note("dcc_send_start", detail);
    return standin_answer("dcc_send_start");
}

// Answer "dcc_send_fserve_limit_reached".
int dcc_send_fserve_limit_reached()
{
    standin_called("dcc_send_fserve_limit_reached");
    return standin_answer("dcc_send_fserve_limit_reached");
}

void dcc_send_update_title(DccSend *send)
{
    standin_note("dcc_send_update_title", send->nick);
}


// The resend button: notes the nick.
void dccsend_restart(DccSend *send)
{
    standin_note("dccsend_restart", send->nick);
}

void dcc_send_start_pending()
{
    standin_called("dcc_send_start_pending");
}

void dcc_send_tick()
{
    standin_called("dcc_send_tick");
}

void dcc_server_close(int keep_listener)
{
    standin_called("dcc_server_close");
}

void dcc_server_listen()
{
    standin_note("dcc_server_listen", "");
}

void dcc_server_on_accept()
{
    standin_called("dcc_server_on_accept");
}

void dcc_server_on_read(LPARAM event)
{
    standin_called("dcc_server_on_read");
}

