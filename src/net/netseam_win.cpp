// The network seam's system record: Windows Sockets 1.1 with window-message notification
// to the frame, asynchronous host lookups, and GetTcpTable of the IP helper library.
#include <winsock2.h>
#include <windows.h>

#include "core/process.h"
#include "net/netseam.h"

namespace {

// Wraps Winsock, the message queue and GetTcpTable in functions that keep NetSeam's result
// conventions, gathered in one static record. Socket notices, lookup answers and posted messages
// all go to app_frame_hwnd, so a caller starts an operation, returns, and goes on when the frame
// gets the message. Where a call returns only -1, the reason stays in Winsock's last error and
// must be read through last_error before another socket call replaces it.
void netseam_win_post(UINT message, WPARAM wparam, LPARAM lparam)
{
    PostMessageA(app_frame_hwnd, message, wparam, lparam);
}

// Posted messages do not count: a notice posted again goes behind them anyway, and a
// transfer's own notices (its peer's acknowledgements) are always among them.
int netseam_win_queue_idle()
{
    // The high word tells what is in the queue now; the low word tells only what was added since
    // the last check, and would miss older input.
    return HIWORD(GetQueueStatus(QS_INPUT | QS_PAINT | QS_TIMER | QS_HOTKEY | QS_SENDMESSAGE)) == 0;
}

intptr_t netseam_win_socket(int udp)
{
    SOCKET s = socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, udp ? IPPROTO_UDP : IPPROTO_TCP);
    return s == INVALID_SOCKET ? -1 : (intptr_t)s;
}

sockaddr_in netseam_win_address(uint32_t ip, int port)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    // Only the port is converted: ip already comes in network order, and swapping it again would
    // reverse the address.
    a.sin_port = htons((u_short)port);
    a.sin_addr.s_addr = ip;
    return a;
}

int netseam_win_bind(intptr_t sock, uint32_t ip, int port)
{
    sockaddr_in a = netseam_win_address(ip, port);
    return bind((SOCKET)sock, (const sockaddr *)&a, sizeof a) == 0 ? 0 : WSAGetLastError();
}

int netseam_win_listen(intptr_t sock, int backlog)
{
    return listen((SOCKET)sock, backlog) == 0 ? 0 : WSAGetLastError();
}

int netseam_win_local(intptr_t sock, uint32_t *ip, int *port)
{
    sockaddr_in a = {};
    int size = sizeof a;
    if (getsockname((SOCKET)sock, (sockaddr *)&a, &size) != 0)
        return 0;
    *ip = a.sin_addr.s_addr;
    *port = ntohs(a.sin_port);
    return 1;
}

void netseam_win_close(intptr_t sock)
{
    // Ends the sending side first, so the peer sees an orderly end of the data.
    shutdown((SOCKET)sock, SD_SEND);
    closesocket((SOCKET)sock);
}

NetTcpTableFn netseam_win_table()
{
    // The library is not freed here, because the returned function pointer is valid only while it
    // stays loaded.
    HMODULE lib = LoadLibraryA("iphlpapi.dll");
    if (!lib)
        return nullptr;
    return reinterpret_cast<NetTcpTableFn>(reinterpret_cast<void (*)()>(GetProcAddress(lib, "GetTcpTable")));
}

int netseam_win_select(intptr_t sock, UINT message, long events)
{
    // Each call replaces the socket's earlier message and events, so callers must pass the full
    // set they want; 0 stops the notices, as identd_on_accept does with its listener. The call
    // also makes the socket non-blocking.
    return WSAAsyncSelect((SOCKET)sock, app_frame_hwnd, message, events) == 0 ? 0 : WSAGetLastError();
}

int netseam_win_connect(intptr_t sock, uint32_t ip, int port)
{
    sockaddr_in a = netseam_win_address(ip, port);
    if (connect((SOCKET)sock, (const sockaddr *)&a, sizeof a) == 0)
        return 0;
    int e = WSAGetLastError();
    // A connect under way counts as started; its outcome comes later with the NET_EV_CONNECT
    // notice, if that was selected.
    return e == WSAEWOULDBLOCK ? 0 : e;
}

intptr_t netseam_win_accept(intptr_t sock, uint32_t *ip, int *port)
{
    sockaddr_in a = {};
    int size = sizeof a;
    // The new socket starts with the listener's message and events, so the caller has to select
    // its own for it.
    SOCKET s = accept((SOCKET)sock, (sockaddr *)&a, &size);
    if (s == INVALID_SOCKET)
        return -1;
    *ip = a.sin_addr.s_addr;
    *port = ntohs(a.sin_port);
    return (intptr_t)s;
}

int netseam_win_send(intptr_t sock, const char *data, int length)
{
    int n = send((SOCKET)sock, data, length, 0);
    return n == SOCKET_ERROR ? -1 : n;
}

int netseam_win_send_to(intptr_t sock, const char *data, int length, uint32_t ip, int port)
{
    sockaddr_in a = netseam_win_address(ip, port);
    int n = sendto((SOCKET)sock, data, length, 0, (const sockaddr *)&a, sizeof a);
    return n == SOCKET_ERROR ? -1 : n;
}

int netseam_win_recv(intptr_t sock, char *buffer, int size)
{
    int n = recv((SOCKET)sock, buffer, size, 0);
    return n == SOCKET_ERROR ? -1 : n;
}

int netseam_win_recv_from(intptr_t sock, char *buffer, int size, uint32_t *ip, int *port)
{
    sockaddr_in a = {};
    int from = sizeof a;
    // A datagram longer than size also ends here, with NET_MSGSIZE as the error, and ip and port
    // stay unset.
    int n = recvfrom((SOCKET)sock, buffer, size, 0, (sockaddr *)&a, &from);
    if (n == SOCKET_ERROR)
        return -1;
    *ip = a.sin_addr.s_addr;
    *port = ntohs(a.sin_port);
    return n;
}

int netseam_win_error()
{
    return WSAGetLastError();
}

HANDLE netseam_win_lookup(UINT message, const char *host, char *buffer, int size)
{
    return WSAAsyncGetHostByName(app_frame_hwnd, message, host, buffer, size);
}

HANDLE netseam_win_lookup_address(UINT message, uint32_t ip, char *buffer, int size)
{
    return WSAAsyncGetHostByAddr(app_frame_hwnd, message, (const char *)&ip, 4, AF_INET, buffer, size);
}

void netseam_win_cancel(HANDLE task)
{
    WSACancelAsyncRequest(task);
}

int netseam_win_result(const char *buffer, char *name, int name_size, uint32_t *addresses, int max)
{
    const hostent *entry = reinterpret_cast<const hostent *>(buffer);
    name[0] = 0;
    // The name is copied before the address checks, so a return of 0 can still come with a name.
    if (entry->h_name)
        lstrcpynA(name, entry->h_name, name_size);
    int n = 0;
    if (entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list)
        return 0;
    // The list ends with a null pointer; addresses beyond max are dropped, so the count never
    // exceeds the caller's array.
    for (char **a = entry->h_addr_list; *a && n < max; a++)
        memcpy(&addresses[n++], *a, 4);
    return n;
}

}  // namespace

const NetSeam *net_system_seam()
{
    // Filled by position in the order of NetSeam's fields; the two service slots after queue_idle
    // start null and are set below.
    static NetSeam seam = {netseam_win_post,   netseam_win_socket,   netseam_win_bind,
                                 netseam_win_listen, netseam_win_local,    netseam_win_close,
                                 netseam_win_table,  netseam_win_select,   netseam_win_connect,
                                 netseam_win_accept, netseam_win_send,     netseam_win_send_to,
                                 netseam_win_recv,   netseam_win_recv_from, netseam_win_error,
                                 netseam_win_lookup, netseam_win_lookup_address, netseam_win_cancel,
                                 netseam_win_result, netseam_win_queue_idle};
    static int filled = 0;
    if (!filled) {
        net_seam_fill_services(&seam);
        filled = 1;
    }
    return &seam;
}
