// Sending through the script commands: /amsg over 500 joined channels and 10,000 raw /mode
// lines, each run through the executor as typed, beside the same protocol lines handed
// straight to the send path in the same run. Windows are records only, echoes are dropped
// and the socket takes every byte, so the figures are the commands' own.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_lines.h"

#include "core/options.h"
#include "display/nicklist.h"
#include "irc/engine.h"
#include "script/records.h"
#include "script/services.h"
#include "app/wiring.h"
#include "win/window.h"

#include "../tests/support/fake_window.h"

namespace {

size_t bytes_sent = 0;

Window *msgb_create(const char *name, int kind, int subtype, ServerConnection *conn)
{
    return fake_window_record(name, kind, subtype, conn);
}

ServerConnection *conn;

double run_typed(const char *line, int times)
{
    HWND status = conn->status_window;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; i++)
        script_run_command(status, line, nullptr, 0, nullptr, nullptr, conn);
    return seconds_since(start);
}

double send_direct(const std::vector<std::string> &lines, int times)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; i++)
        for (const std::string &l : lines)
            irc_send_line(l.c_str(), 0, conn);
    return seconds_since(start);
}

// The same lines under a verb the send path keeps no books for: its encoding, queue and
// socket only, the part of the work that is not the commands' own.
std::vector<std::string> without_bookkeeping(const std::vector<std::string> &lines)
{
    std::vector<std::string> out;
    for (const std::string &l : lines)
        out.push_back("X" + l);
    return out;
}

void report(const char *what, int count, double ours, double base, double plain, size_t bytes)
{
    printf("%-44s ours %.4f s (%.0f /s)  send path only %.4f s  ratio %.2f  without bookkeeping %.4f s  ratio %.2f"
           "  (%zu bytes)\n",
           what, ours, count / ours, base, base > 0 ? ours / base : 0.0, plain, plain > 0 ? ours / plain : 0.0, bytes);
}

}  // namespace

int main()
{
    wiring_install();
    options_reset_defaults();
    option_set(OPT_FLOOD_ON, 0);
    IrcSeam seam = *irc_system_seam();
    seam.print_line = [](HWND, const char *, uint32_t) {};
    seam.add_line = [](HWND, const char *, uint32_t) {};
    seam.set_timer = [](UINT_PTR, UINT, int) { return 0; };
    seam.send = [](intptr_t, const char *, int n) {
        bytes_sent += (size_t)n;
        return n;
    };
    seam.event_fire = [](ServerConnection *, Window *, ServerLine *, const char *, int, int, int *, EventExtra *) {
        return 1;
    };
    seam.create_window = msgb_create;
    irc_set_seam(&seam);
    script_print = [](HWND, const char *, uint32_t) {};
    script_add_line = [](HWND, const char *, uint32_t) {};
    conn = conn_create(nullptr);
    conn->socket = 5;
    conn->connected = 1;
    buf_copy(conn->nick, "alice");
    Window *status = msgb_create("Status Window", WIN_KIND_STATUS, 0, conn);
    conn->status_window = status->hwnd;

    // 1. /amsg over 500 joined channels, 200 times.
    std::vector<std::string> names;
    for (int i = 0; i < 500; i++) {
        names.push_back("#channel" + std::to_string(i));
        Window *w = msgb_create(names.back().c_str(), WIN_KIND_CHANNEL, 0, conn);
        // The own nick is in every joined channel: each message touches it there.
        hash_init_growing(&w->nickHash, 99);
        nicklist_update("alice", w, NICK_ADD, 1);
        nicklist_update(("n" + std::to_string(i)).c_str(), w, NICK_ADD, 1);
    }
    const int rounds = 200;
    bytes_sent = 0;
    double ours = run_typed("/amsg hello to every channel", rounds);
    size_t ours_bytes = bytes_sent;
    // The same lines as /amsg gathers them, built once and only sent.
    std::vector<std::string> lines;
    std::string line = "PRIVMSG ";
    const std::string text = "hello to every channel";
    int count = 0;
    for (const std::string &n : names) {
        if (count && line.size() + n.size() + text.size() > 400) {
            lines.push_back(line + " :" + text + "\n");
            line = "PRIVMSG ";
            count = 0;
        }
        line += (count ? "," : "") + n;
        count++;
    }
    lines.push_back(line + " :" + text + "\n");
    bytes_sent = 0;
    double base = send_direct(lines, rounds);
    if (bytes_sent != ours_bytes)
        printf("(the direct lines differ from /amsg's: %zu against %zu bytes)\n", bytes_sent, ours_bytes);
    double plain = send_direct(without_bookkeeping(lines), rounds);
    report("/amsg over 500 channels, 200 times", rounds, ours, base, plain, ours_bytes);

    // 2. 10,000 raw /mode lines.
    bytes_sent = 0;
    ours = run_typed("/mode #channel1 +o nick", 10000);
    ours_bytes = bytes_sent;
    bytes_sent = 0;
    base = send_direct({"MODE #channel1 +o nick\n"}, 10000);
    plain = send_direct({"XMODE #channel1 +o nick\n"}, 10000);
    report("10,000 raw /mode lines", 10000, ours, base, plain, ours_bytes);

    for (Window *w = win_list; w; w = w->next)
        nicklist_free_all(w);
    while (win_list)
        win_free_record(win_list);
    conn->socket = -1;
    conn_destroy(conn);
    irc_set_seam(nullptr);
    return 0;
}
