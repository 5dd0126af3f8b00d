// The network seam's system record on the build host: no network; every socket call fails
// as it would without Windows Sockets.
#include "net/netseam.h"

#ifndef _WIN32

namespace {

// Answers each socket call with the failure value of its NetSeam slot, so callers take their error
// paths without a network. The error is 10050 and not NET_WOULDBLOCK, so a caller that tests for
// the latter does not wait for a notice that would never come.
void netseam_host_post(UINT, WPARAM, LPARAM) {}
intptr_t netseam_host_socket(int) { return -1; }
int netseam_host_fail2(intptr_t, int) { return 10050; }
int netseam_host_bind(intptr_t, uint32_t, int) { return 10050; }
int netseam_host_local(intptr_t, uint32_t *, int *) { return 0; }
void netseam_host_close(intptr_t) {}
NetTcpTableFn netseam_host_table() { return nullptr; }
int netseam_host_select(intptr_t, UINT, long) { return 10050; }
intptr_t netseam_host_accept(intptr_t, uint32_t *, int *) { return -1; }
int netseam_host_send(intptr_t, const char *, int) { return -1; }
int netseam_host_send_to(intptr_t, const char *, int, uint32_t, int) { return -1; }
int netseam_host_recv(intptr_t, char *, int) { return -1; }
int netseam_host_recv_from(intptr_t, char *, int, uint32_t *, int *) { return -1; }
int netseam_host_error() { return 10050; }
HANDLE netseam_host_lookup(UINT, const char *, char *, int) { return nullptr; }
HANDLE netseam_host_lookup_address(UINT, uint32_t, char *, int) { return nullptr; }
void netseam_host_cancel(HANDLE) {}
int netseam_host_result(const char *, char *name, int, uint32_t *, int)
{
    // Callers may read the name whatever the count, so it is made an empty string.
    name[0] = 0;
    return 0;
}

}  // namespace

const NetSeam *net_system_seam()
{
    // The slots are filled by position, so the order must follow NetSeam's fields. The bind stub
    // also serves as connect, which has the same signature; queue_idle is left null, which callers
    // must read as 0.
    static NetSeam seam = {netseam_host_post,   netseam_host_socket,  netseam_host_bind,
                                 netseam_host_fail2,  netseam_host_local,   netseam_host_close,
                                 netseam_host_table,  netseam_host_select,  netseam_host_bind,
                                 netseam_host_accept, netseam_host_send,    netseam_host_send_to,
                                 netseam_host_recv,   netseam_host_recv_from, netseam_host_error,
                                 netseam_host_lookup, netseam_host_lookup_address, netseam_host_cancel,
                                 netseam_host_result};
    static int filled = 0;
    // The service slots are filled on the first call, and later calls return the same record.
    if (!filled) {
        net_seam_fill_services(&seam);
        filled = 1;
    }
    return &seam;
}

#endif
