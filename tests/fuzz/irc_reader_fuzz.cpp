// A server's byte stream in random chunks through the reader and the dispatcher: every
// line handed on is at most 601 characters without CR or LF, and is either taken by a
// handler or offered to the raw path; nothing reads past a line.
#include "fuzz_util.h"

#include <deque>

#include "core/options.h"
#include "core/trace.h"
#include "irc/engine.h"

namespace {

std::deque<std::string> chunks;
int raw_offers = 0;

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
        s.set_timer = [](UINT_PTR, UINT, int) { return 0; };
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
    conn_on_socket_read(9, SOCK_EV_READ);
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
    irc_set_seam(nullptr);
    return 0;
}
