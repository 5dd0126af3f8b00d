// The name-lookup queue: a hundred /dns-style lookups (kind 1, reported) queued at once and
// answered in order, each answer starting the next, beside the same hundred lookups made one
// at a time so that the queue never holds more than one. The system's lookup is replaced by
// one that answers at once, so the figures are the queue's own cost: its walks, its progress
// and result lines (formatted and handed to the status window record, which has no pane to
// draw into on the build host) and the DNS event.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/text.h"
#include "irc/services.h"
#include "net/dns.h"
#include "net/netseam.h"
#include "app/wiring.h"
#include "win/window.h"
#include "bench_lines.h"

namespace {

std::vector<HANDLE> dns_bench_started;
uintptr_t dns_bench_next_task = 0x1000;

HANDLE dns_bench_lookup(UINT, const char *, char *, int)
{
    HANDLE task = (HANDLE)dns_bench_next_task++;
    dns_bench_started.push_back(task);
    return task;
}

int dns_bench_result(const char *, char *name, int, uint32_t *addresses, int max)
{
    name[0] = 0;
    if (max < 1)
        return 0;
    addresses[0] = 0x0100007f;  // 127.0.0.1 in network order
    return 1;
}

void dns_bench_post(UINT, WPARAM, LPARAM) {}

// Answers every started lookup, oldest first, until none is left.
void dns_bench_answer_all()
{
    for (size_t i = 0; i < dns_bench_started.size(); i++)
        dns_on_result(0, dns_bench_started[i]);
    dns_bench_started.clear();
}

double dns_bench_seconds(int count, int queued, HWND owner)
{
    char host[BUF_NAME];
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; i++) {
        snprintf(host, sizeof host, "host%d.example", i);
        dns_lookup_start(owner, "bench", host, 1, 1);
        if (!queued)
            dns_bench_answer_all();
    }
    dns_bench_answer_all();
    double s = seconds_since(t0);
    if (dns_queue)
        fprintf(stderr, "dns_bench: the queue did not empty\n");
    return s;
}

}  // namespace

int main()
{
    wiring_install();
    NetSeam seam = *net_system_seam();
    seam.lookup_name = dns_bench_lookup;
    seam.lookup_result = dns_bench_result;
    seam.post = dns_bench_post;
    net_set_seam(&seam);

    ServerConnection *conn = conn_create(nullptr);
    conn->status_window = (HWND)(uintptr_t)0x5151;
    Window *status = win_alloc_record(1);
    buf_copy(status->name, "Status Window");
    status->kind = WIN_KIND_STATUS;
    status->connection = conn;
    status->hwnd = conn->status_window;

    const int count = 100, rounds = 200;
    double one = 0, queued = 0;
    dns_bench_seconds(count, 1, conn->status_window);  // warm-up
    for (int r = 0; r < rounds; r++) {
        one += dns_bench_seconds(count, 0, conn->status_window);
        queued += dns_bench_seconds(count, 1, conn->status_window);
    }
    printf("%d lookups, one at a time: %8.2f us per lookup\n", count, one / rounds / count * 1e6);
    printf("%d lookups, all queued:    %8.2f us per lookup  (%.2fx one at a time)\n", count,
           queued / rounds / count * 1e6, queued / one);
    win_free_record(status);
    conn_destroy(conn);
    net_set_seam(nullptr);
    return 0;
}
