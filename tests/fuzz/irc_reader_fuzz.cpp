// A server's byte stream in random chunks through the reader and the dispatcher: every
// line handed on is at most 601 characters without CR or LF, and is either taken by a
// handler or offered to the raw path; nothing reads past a line. The reader's clock runs on
// by a step of the input at each reading, so bursts yield in the middle of receives: the
// deferred reads are delivered until the server's close, and no kept byte is left behind.
#include "fuzz_util.h"

#include <deque>
#include <vector>

#include "core/options.h"
#include "core/trace.h"
#include "core/timefmt.h"
#include "irc/engine.h"

namespace {

std::deque<std::string> chunks;
int raw_offers = 0;
std::vector<UINT_PTR> started_timers;
uint64_t clock_now = 0, clock_step = 0;

int fuzz_recv(intptr_t, char *buffer, int size)
{
    if (chunks.empty())
        return 0;  // the server closes after its bytes
    std::string c = chunks.front();
    chunks.pop_front();
    if ((int)c.size() > size) {
        chunks.push_front(c.substr((size_t)size));
        c.resize((size_t)size);
    }
    std::memcpy(buffer, c.data(), c.size());
    return (int)c.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    options_reset_defaults();
    static IrcSeam seam = [] {
        IrcSeam s = *irc_system_seam();
        s.recv = fuzz_recv;
        s.last_error = []() { return WSA_WOULDBLOCK; };
        s.set_timer = [](UINT_PTR id, UINT, int) {
            started_timers.push_back(id);
            return 1;
        };
        s.kill_timer = [](UINT_PTR) {};
        s.post = [](UINT, WPARAM, LPARAM) {};
        s.print_line = [](HWND, const char *text, uint32_t) {
            if (std::strlen(text) > 4150)
                abort();
        };
        s.event_fire = [](ServerConnection *, Window *, ServerLine *line, const char *, int number, int, int *,
                          EventExtra *) {
            if (number == 2)
                raw_offers++;
            return 1;
        };
        return s;
    }();
    irc_set_seam(&seam);
    irc_reader_clock = [] { return clock_now += clock_step; };
    clock_now = 0;
    clock_step = in.ConsumeIntegralInRange<uint64_t>(0, 2 * READ_BURST_MS);
    int ircx = in.ConsumeBool();
    chunks.clear();
    while (in.remaining_bytes() > 0) {
        size_t n = in.ConsumeIntegralInRange<size_t>(1, 5000);
        std::string chunk = in.ConsumeBytesAsString(n);
        if (chunk.empty())
            break;
        chunks.push_back(chunk);
    }
    ServerConnection *conn = conn_create(nullptr);
    conn->socket = 9;
    conn->connected = 1;
    conn->server_type_bits = ircx ? 32 : 0;
    conn_reset_mode_tables(conn);
    trace_notes_clear();
    // Each reading ends by yielding (a deferred read follows) or at the server's close.
    started_timers.clear();
    conn_on_socket_read(9, SOCK_EV_READ);
    for (int i = 0; i < 100000 && !started_timers.empty() && conn_is_valid(conn) && conn->connected; i++) {
        std::vector<UINT_PTR> timers;
        timers.swap(started_timers);
        for (UINT_PTR id : timers)
            sock_fire_deferred(id);
        if (conn->read_rest_length < 0 || conn->read_rest_length > READ_CHUNK)
            abort();
        conn_on_socket_read(9, SOCK_EV_READ);
    }
    if (conn_is_valid(conn) && conn->connected && !conn->link_lost && (conn->read_rest_length || !chunks.empty()))
        abort();
    for (UINT_PTR id : started_timers)
        sock_fire_deferred(id);
    for (const std::string &note : trace_notes()) {
        size_t tab = note.find('\t');
        if (note.rfind("irc_on_", 0) != 0)
            continue;
        std::string line = note.substr(tab + 1);
        if (line.size() > 601 || line.find('\r') != std::string::npos || line.find('\n') != std::string::npos)
            abort();
    }
    if (conn_is_valid(conn)) {
        conn->socket = -1;
        conn_destroy(conn);
    }
    conn_release_retired();  // as the message loop would between two messages
    irc_set_seam(nullptr);
    irc_reader_clock = time_ticks_ms;
    return 0;
}
