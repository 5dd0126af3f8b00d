// The frame messages of the server link: the host lookups, the socket's notices and the
// posts the engine makes to itself. A posted connection is taken only while it is listed
// under its id (conn_posted); the start-up wiring registers the handlers.
#include <cstdint>

#include "core/msgroute.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "win/msgids.h"

namespace {

HANDLE task_of(WPARAM wparam)
{
    return (HANDLE)(uintptr_t)wparam;
}

LRESULT on_local_resolved(UINT, WPARAM wparam, LPARAM lparam)
{
    conn_on_local_host_resolved(task_of(wparam), lparam);
    return 0;
}

LRESULT on_resolved(UINT, WPARAM wparam, LPARAM lparam)
{
    conn_connect_resolved(task_of(wparam), lparam, -1, nullptr);
    return 0;
}

LRESULT on_connected(UINT, WPARAM wparam, LPARAM lparam)
{
    conn_on_socket_connect((uintptr_t)wparam, lparam);
    return 0;
}

LRESULT on_socket(UINT, WPARAM wparam, LPARAM lparam)
{
    conn_on_socket_read((uintptr_t)wparam, lparam);
    return 0;
}

LRESULT on_logged_on(UINT, WPARAM wparam, LPARAM lparam)
{
    conn_on_logged_on(conn_posted(wparam, lparam));
    return 0;
}

LRESULT on_flush(UINT, WPARAM wparam, LPARAM lparam)
{
    conn_flush_queues(conn_posted(wparam, lparam));
    return 0;
}

LRESULT on_connectfail(UINT, WPARAM wparam, LPARAM lparam)
{
    conn_fire_connectfail(conn_posted(wparam, lparam));
    return 0;
}

LRESULT on_toggle(UINT, WPARAM, LPARAM lparam)
{
    conn_toggle((ServerConnection *)(uintptr_t)lparam);
    return 0;
}

}  // namespace

void irc_register_messages()
{
    msgroute_register(MSG_CONN_LOCAL_RESOLVED, on_local_resolved);
    msgroute_register(MSG_CONN_RESOLVED, on_resolved);
    msgroute_register(MSG_CONN_CONNECTED, on_connected);
    msgroute_register(MSG_CONN_SOCKET, on_socket);
    msgroute_register(MSG_CONN_LOGGED_ON, on_logged_on);
    msgroute_register(MSG_CONN_FLUSH, on_flush);
    msgroute_register(MSG_CONN_CONNECTFAIL, on_connectfail);
    msgroute_register(MSG_CONN_TOGGLE, on_toggle);
}
