// The frame messages of the script extensions: script sockets' notices and queued writes, the
// high-resolution timer's tick, and finished COM and DLL calls handed back from their workers.
// The start-up wiring registers the handlers.
#include <cstdint>

#include "core/msgroute.h"
#include "extensions/services.h"
#include "extensions/sockets.h"
#include "net/netseam.h"
#include "script/services.h"

namespace {

uintptr_t socket_of(WPARAM wparam)
{
    return (uintptr_t)wparam;
}

LRESULT on_sock_accept(UINT, WPARAM wparam, LPARAM lparam)
{
    ssock_on_accept(socket_of(wparam), lparam);
    return 0;
}

LRESULT on_sock_data(UINT, WPARAM wparam, LPARAM lparam)
{
    const LPARAM word = lparam & 0xFFFF;
    if (word == NET_EV_READ || word == NET_EV_CLOSE)
        ssock_on_read(socket_of(wparam), lparam);
    else if (word == NET_EV_WRITE)
        ssock_on_write(socket_of(wparam), lparam);
    return 0;
}

LRESULT on_sock_connect(UINT, WPARAM wparam, LPARAM lparam)
{
    ssock_on_connect(socket_of(wparam), lparam);
    return 0;
}

// wParam the socket's id, lParam its record: the record is used only while listed under the id.
LRESULT on_sock_queued_write(UINT, WPARAM wparam, LPARAM lparam)
{
    ScriptSocket *sock = (ScriptSocket *)(uintptr_t)lparam;
    if (remote_events_on && ssock_is_valid(sock, (int)wparam))
        ssock_fire_event("SOCKWRITE", sock, 63, 0);
    return 0;
}

LRESULT on_mm_tick(UINT, WPARAM, LPARAM)
{
    timer_on_mm_tick();
    return 0;
}

LRESULT on_com_done(UINT, WPARAM, LPARAM lparam)
{
    com_on_call_done((ScriptComObject *)(uintptr_t)lparam);
    return 0;
}

LRESULT on_dll_done(UINT, WPARAM, LPARAM lparam)
{
    dll_on_thread_done((DllCall *)(uintptr_t)lparam);
    return 0;
}

}  // namespace

void extensions_register_messages()
{
    msgroute_register(MSG_SOCK_ACCEPT, on_sock_accept);
    msgroute_register(MSG_SOCK_DATA, on_sock_data);
    msgroute_register(MSG_SOCK_CONNECT, on_sock_connect);
    msgroute_register(MSG_SOCK_QUEUED_WRITE, on_sock_queued_write);
    msgroute_register(TIMERS_MSG_MM_TICK, on_mm_tick);
    msgroute_register(COM_MSG_CALL_DONE, on_com_done);
    msgroute_register(DLL_MSG_THREAD_DONE, on_dll_done);
}
