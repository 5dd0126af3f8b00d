// The frame messages of the network parts: DCC sessions, name lookups, the finger client and
// server, the ident and DCC servers, the proxy's handshake and TLS records. Each handler finds
// its record again by the socket or task the message names; the start-up wiring registers them.
#include <cstdint>

#include "core/msgroute.h"
#include "net/dccchat.h"
#include "net/dccget.h"
#include "net/dccsend.h"
#include "net/dccserver.h"
#include "net/dns.h"
#include "net/netseam.h"
#include "net/proxy.h"
#include "net/services.h"
#include "net/tls.h"
#include "win/msgids.h"

namespace {

// Translates window messages into calls on the network modules. net_register_messages ties each
// message id to a handler; a handler unpacks wparam and lparam, calls into its module and answers
// 0. The three DCC session handlers also look up their record and choose the call by message and
// event together, while the others pass the values on for the module to judge. No state is kept
// here, so registration has to come before the first message that needs a route.
HANDLE task_of(WPARAM wparam)
{
    return (HANDLE)(uintptr_t)wparam;
}

// Undoes the packing of a socket into wparam; the uintptr_t type matches what the find functions
// and the proxy calls are given.
uintptr_t socket_of(WPARAM wparam)
{
    return (uintptr_t)wparam;
}

// Serves three message ids, so both the id and the event decide the step. The whole lparam is
// compared: a close event, or a value with more packed in beside the event code, matches no branch
// and finishes the transfer.
LRESULT on_dcc_get(UINT message, WPARAM wparam, LPARAM event)
{
    DccGet *get = dcc_get_find_by_socket(socket_of(wparam));
    // A message can still be in the queue after its transfer has gone; with no record for the
    // socket it is dropped.
    if (!get)
        return 0;
    // A read event under the connect message also counts as connected.
    if (message == DCC_GET_MSG_CONNECT && (event == NET_EV_CONNECT || event == NET_EV_READ))
        dcc_get_on_connect(get);
    else if (message == DCC_GET_MSG_ACCEPT && event == NET_EV_ACCEPT)
        dcc_get_on_accept(get);
    else if (message == DCC_GET_MSG_DATA && event == NET_EV_READ)
        dcc_get_on_read(get);
    else if (message == DCC_GET_MSG_DATA && event == NET_EV_WRITE)
        dcc_get_send_ack(get);
    else
        dcc_get_finish(get, 0, "");
    return 0;
}

// Works as on_dcc_get does, with the data events turned round: a read event brings the peer's
// acknowledgement, and a write event means there is room to send more of the file.
LRESULT on_dcc_send(UINT message, WPARAM wparam, LPARAM event)
{
    DccSend *send = dcc_send_find_by_socket(socket_of(wparam));
    if (!send)
        return 0;
    if (message == DCC_SEND_MSG_CONNECT && (event == NET_EV_CONNECT || event == NET_EV_READ))
        dcc_send_on_connect(send);
    else if (message == DCC_SEND_MSG_ACCEPT && event == NET_EV_ACCEPT)
        dcc_send_on_accept(send);
    else if (message == DCC_SEND_MSG_DATA && event == NET_EV_READ)
        dcc_send_on_ack(send);
    else if (message == DCC_SEND_MSG_DATA && event == NET_EV_WRITE)
        dcc_send_pump(send);
    else
        dcc_send_finish(send, 0, "");
    return 0;
}

// The connect message takes the connect event alone here, where the file transfers also take a
// read. A write event resumes file server output that an earlier send left unfinished; any event
// not matched ends the chat.
LRESULT on_dcc_chat(UINT message, WPARAM wparam, LPARAM event)
{
    DccChatSession *chat = dcc_chat_find_by_socket(socket_of(wparam));
    if (!chat)
        return 0;
    if (message == DCC_CHAT_MSG_CONNECT && event == NET_EV_CONNECT)
        dcc_chat_on_connect(chat);
    else if (message == DCC_CHAT_MSG_ACCEPT && event == NET_EV_ACCEPT)
        dcc_chat_on_accept(chat);
    else if (message == DCC_CHAT_MSG_DATA && event == NET_EV_READ)
        dcc_chat_on_read(chat);
    else if (message == DCC_CHAT_MSG_DATA && event == NET_EV_WRITE)
        fserve_send_output(chat);
    else
        dcc_chat_end(chat, "");
    return 0;
}

// Has no socket to look up, so it needs a handler apart from on_dcc_get, which would find no
// record and return.
LRESULT on_dcc_get_pending(UINT, WPARAM, LPARAM)
{
    dcc_get_process_pending();
    return 0;
}

LRESULT on_dcc_chat_pending(UINT, WPARAM, LPARAM)
{
    dcc_chat_process_pending();
    return 0;
}

// wparam is the lookup's task handle; dns_on_result takes it second, whereas finger_connect takes
// it first.
LRESULT on_dns_answer(UINT, WPARAM wparam, LPARAM lparam)
{
    dns_on_result(lparam, task_of(wparam));
    return 0;
}

LRESULT on_finger_lookup(UINT, WPARAM wparam, LPARAM lparam)
{
    finger_connect(task_of(wparam), lparam, -1);
    return 0;
}

LRESULT on_finger_connect(UINT, WPARAM, LPARAM lparam)
{
    finger_on_connect(lparam);
    return 0;
}

// Neither parameter is passed on, so the finger client has to know its own socket and cannot tell
// two lookups apart by this call.
LRESULT on_finger_data(UINT, WPARAM, LPARAM)
{
    finger_on_read();
    return 0;
}

LRESULT on_finger_server_accept(UINT, WPARAM, LPARAM)
{
    finger_server_on_accept();
    return 0;
}

// lparam goes through untouched, so telling a read from a close or an error is left to
// finger_server_on_read.
LRESULT on_finger_server_read(UINT, WPARAM, LPARAM lparam)
{
    finger_server_on_read(lparam);
    return 0;
}

LRESULT on_finger_server_write(UINT, WPARAM, LPARAM lparam)
{
    finger_server_on_write(lparam);
    return 0;
}

LRESULT on_identd_accept(UINT, WPARAM, LPARAM)
{
    identd_on_accept();
    return 0;
}

LRESULT on_identd_read(UINT, WPARAM, LPARAM lparam)
{
    identd_on_read(lparam);
    return 0;
}

LRESULT on_identd_write(UINT, WPARAM, LPARAM lparam)
{
    identd_on_write(lparam);
    return 0;
}

// Passes the socket as well as the event, since the proxy has to find out which connection the
// handshake belongs to.
LRESULT on_proxy_connect(UINT, WPARAM wparam, LPARAM lparam)
{
    proxy_on_connect(socket_of(wparam), lparam);
    return 0;
}

LRESULT on_proxy_data(UINT, WPARAM wparam, LPARAM lparam)
{
    proxy_on_read(socket_of(wparam), lparam);
    return 0;
}

LRESULT on_dcc_server_accept(UINT, WPARAM, LPARAM)
{
    dcc_server_on_accept();
    return 0;
}

LRESULT on_dcc_server_notice(UINT, WPARAM wparam, LPARAM lparam)
{
    dcc_server_on_notice(socket_of(wparam), lparam);
    return 0;
}

// Servers started from the options or a script.
LRESULT on_finger_server_start(UINT, WPARAM, LPARAM)
{
    finger_server_start();
    return 0;
}

LRESULT on_dcc_server_start(UINT, WPARAM, LPARAM)
{
    dcc_server_listen();
    return 0;
}

// lparam is the record's address itself and no lookup confirms it, so the record must stay alive
// until this message is handled.
LRESULT on_tls_free(UINT, WPARAM, LPARAM lparam)
{
    ssl_close_record((SslConnection *)(uintptr_t)lparam);
    return 0;
}

LRESULT on_tls_verdict(UINT, WPARAM wparam, LPARAM lparam)
{
    ssl_on_verdict(socket_of(wparam), lparam);
    return 0;
}

}  // namespace

// Handlers shared by several ids, such as on_dcc_get, must be registered under each id they test
// for; an id left out here leaves its branch without messages.
void net_register_messages()
{
    msgroute_register(MSG_DNS_ANSWER, on_dns_answer);
    msgroute_register(DCC_GET_MSG_CONNECT, on_dcc_get);
    msgroute_register(DCC_GET_MSG_ACCEPT, on_dcc_get);
    msgroute_register(DCC_GET_MSG_PENDING, on_dcc_get_pending);
    msgroute_register(DCC_GET_MSG_DATA, on_dcc_get);
    msgroute_register(DCC_SEND_MSG_CONNECT, on_dcc_send);
    msgroute_register(DCC_SEND_MSG_ACCEPT, on_dcc_send);
    msgroute_register(DCC_SEND_MSG_DATA, on_dcc_send);
    msgroute_register(DCC_CHAT_MSG_CONNECT, on_dcc_chat);
    msgroute_register(DCC_CHAT_MSG_ACCEPT, on_dcc_chat);
    msgroute_register(DCC_CHAT_MSG_PENDING, on_dcc_chat_pending);
    msgroute_register(DCC_CHAT_MSG_DATA, on_dcc_chat);
    msgroute_register(FINGER_MSG_LOOKUP, on_finger_lookup);
    msgroute_register(FINGER_MSG_CONNECT, on_finger_connect);
    msgroute_register(FINGER_MSG_DATA, on_finger_data);
    msgroute_register(IDENTD_MSG_ACCEPT, on_identd_accept);
    msgroute_register(IDENTD_MSG_READ, on_identd_read);
    msgroute_register(IDENTD_MSG_WRITE, on_identd_write);
    msgroute_register(MSG_FINGER_SERVER_START, on_finger_server_start);
    msgroute_register(FINGER_SERVER_MSG_ACCEPT, on_finger_server_accept);
    msgroute_register(FINGER_SERVER_MSG_READ, on_finger_server_read);
    msgroute_register(FINGER_SERVER_MSG_WRITE, on_finger_server_write);
    msgroute_register(MSG_PROXY_CONNECT, on_proxy_connect);
    msgroute_register(MSG_PROXY_DATA, on_proxy_data);
    msgroute_register(MSG_DCC_SERVER_START, on_dcc_server_start);
    msgroute_register(DCCSRV_MSG_ACCEPT, on_dcc_server_accept);
    msgroute_register(DCCSRV_MSG_READ, on_dcc_server_notice);
    msgroute_register(TLS_MSG_FREE, on_tls_free);
    msgroute_register(TLS_MSG_VERDICT, on_tls_verdict);
}
