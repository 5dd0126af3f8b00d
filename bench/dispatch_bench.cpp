// Every server line passes the reader and the dispatcher: 200,000 typical lines are read
// from one buffer as the socket would hand them over, split into words and routed to the
// handlers (the recording stand-ins). Timed beside a plain split of the same buffer into
// lines, measured in the same run.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench_lines.h"

#include "core/options.h"
#include "core/trace.h"
#include "irc/engine.h"
#include "app/wiring.h"

namespace {

std::string stream;
size_t stream_pos = 0;

int bench_recv(intptr_t, char *buffer, int size)
{
    if (stream_pos >= stream.size())
        return -1;
    size_t n = std::min((size_t)size, stream.size() - stream_pos);
    memcpy(buffer, stream.data() + stream_pos, n);
    stream_pos += n;
    return (int)n;
}

std::string typical_line(int i)
{
    switch (i % 5) {
    case 0: return ":nick" + std::to_string(i % 97) + "!~user@host" + std::to_string(i % 13) +
                   ".example.org PRIVMSG #channel :" + coloured_line(i, 0).substr(0, 80);
    case 1: return ":irc.test.local 353 alice = #channel :@op +voice nick1 nick2 nick3 nick4 nick5";
    case 2: return ":nick" + std::to_string(i % 97) + "!~u@h JOIN :#channel";
    case 3: return ":nick" + std::to_string(i % 97) + "!~u@h MODE #channel +o nick7";
    default: return ":irc.test.local NOTICE alice :*** server notice number " + std::to_string(i);
    }
}

}  // namespace

int main()
{
    wiring_install();
    const int count = 200000;
    for (int i = 0; i < count; i++)
        stream += typical_line(i) + "\r\n";

    options_reset_defaults();
    IrcSeam seam = *irc_system_seam();
    seam.recv = bench_recv;
    seam.last_error = []() { return WSA_WOULDBLOCK; };
    seam.set_timer = [](UINT_PTR, UINT, int) { return 0; };  // no deferral: one long burst
    seam.print_line = [](HWND, const char *, uint32_t) {};
    seam.event_fire = [](ServerConnection *, Window *, ServerLine *, const char *, int, int, int *, EventExtra *) {
        return 1;
    };
    irc_set_seam(&seam);
    ServerConnection *conn = conn_create(nullptr);
    conn->socket = 5;
    conn->connected = 1;
    buf_copy(conn->server_name, "irc.test.local");

    auto start = std::chrono::steady_clock::now();
    conn_on_socket_read(5, SOCK_EV_READ);
    double ours = seconds_since(start);

    size_t recorded = trace_notes().size();
    start = std::chrono::steady_clock::now();
    size_t lines = 0, sum = 0, from = 0;
    for (size_t i = 0; i < stream.size(); i++)
        if (stream[i] == '\n') {
            std::string line = stream.substr(from, i - from);
            sum += line.size();
            lines++;
            from = i + 1;
        }
    double base = seconds_since(start);

    printf("dispatch %d lines: ours %.4f s (%.0f lines/s)  plain split %.4f s  ratio %.2f  (%zu lines, %zu bytes, "
           "%zu recorded)\n",
           count, ours, count / ours, base, base > 0 ? ours / base : 0.0, lines, sum, recorded);
    conn->socket = -1;
    conn_destroy(conn);
    irc_set_seam(nullptr);
    return 0;
}
