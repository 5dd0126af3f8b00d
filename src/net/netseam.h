// The seam through which the port search, the name-lookup queue and the script sockets
// reach Windows Sockets, the IP helper library and the frame's message queue. The
// system's record is used unless a test puts its own in place (net_set_seam).
#pragma once

#include <cstdint>

#include "core/wintypes.h"

struct EventExtra;
struct ServerConnection;
struct ServerLine;
struct Window;

// GetTcpTable of the IP helper library: 0 done, 122 the buffer is too small.
typedef unsigned long(QUIB_CALLBACK *NetTcpTableFn)(void *table, unsigned long *size, int sorted);

struct NetSeam {
    void (*post)(UINT message, WPARAM wparam, LPARAM lparam);
    // A new socket: UDP when udp is set, else TCP; -1 on failure.
    intptr_t (*socket_create)(int udp);
    // Binds to the address (network order, 0 any) and port: 0 done, else the error.
    int (*bind)(intptr_t sock, uint32_t ip, int port);
    int (*listen)(intptr_t sock, int backlog);  // 0 done, else the error
    // The address (network order) and port the socket holds: 1, or 0 when unknown.
    int (*local_name)(intptr_t sock, uint32_t *ip, int *port);
    void (*close)(intptr_t sock);  // shuts the send side down and closes
    // GetTcpTable, or null when the library or the function is missing.
    NetTcpTableFn (*find_tcp_table)();
    // Window-message notification of the events to the frame: 0 done.
    int (*select)(intptr_t sock, UINT message, long events);
    // Starts a non-blocking connect: 0 started (or done), else the error.
    int (*connect)(intptr_t sock, uint32_t ip, int port);
    // The accepted socket with its peer, or -1 (the error in last_error).
    intptr_t (*accept)(intptr_t sock, uint32_t *ip, int *port);
    int (*send)(intptr_t sock, const char *data, int length);  // bytes, or -1
    int (*send_to)(intptr_t sock, const char *data, int length, uint32_t ip, int port);
    int (*recv)(intptr_t sock, char *buffer, int size);        // bytes, 0 closed, -1 error
    int (*recv_from)(intptr_t sock, char *buffer, int size, uint32_t *ip, int *port);
    int (*last_error)();
    // Asynchronous lookups that answer the frame with the message; null when not started.
    HANDLE (*lookup_name)(UINT message, const char *host, char *buffer, int size);
    HANDLE (*lookup_address)(UINT message, uint32_t ip, char *buffer, int size);
    void (*lookup_cancel)(HANDLE task);
    // The name and the addresses (network order) of a filled host entry: their count.
    int (*lookup_result)(const char *buffer, char *name, int name_size, uint32_t *addresses, int max);

    // 1 when nothing but posted messages waits in the frame thread's queue (no input, paint,
    // timer or sent message), so that a busy transfer may go on at once, behind the posted
    // ones, instead of after a timer; null: always 0.
    int (*queue_idle)();

    // Services of the program; tests record them.
    void (*print_line)(HWND window, const char *text, uint32_t colour);
    int (*event_fire)(ServerConnection *conn, Window *window, ServerLine *line, const char *name, int number,
                      int phase, int *halted, EventExtra *extra);
};
// Fills the service slots with the program's.
void net_seam_fill_services(NetSeam *seam);

void net_set_seam(const NetSeam *seam);  // null: the system's record again
const NetSeam *net_system_seam();
const NetSeam &net_seam();

// Socket notifications in the low word of a select word; the error in the high word.
constexpr long NET_EV_READ = 1, NET_EV_WRITE = 2, NET_EV_ACCEPT = 8, NET_EV_CONNECT = 16, NET_EV_CLOSE = 32;
// Windows Sockets errors told apart here.
constexpr int NET_WOULDBLOCK = 10035, NET_MSGSIZE = 10040, NET_CONNABORTED = 10053, NET_NOBUFS = 10055,
              NET_CONNREFUSED = 10061, NET_DISCON = 10101;

// "a.b.c.d" of an address in network order.
void net_ip_text(uint32_t ip, char *out, int size);
// A dotted IPv4 address: 1 with the address in network order, else 0.
int net_parse_ip(const char *text, uint32_t *ip);
