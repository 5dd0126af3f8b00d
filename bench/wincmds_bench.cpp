// Window contents on their hot paths: /loadbuf of 50,000 lines into a sorted custom window,
// and 5,000 /aline -n into a window holding 5,000 lines. Each is printed as a ratio to plain
// C++ doing the same work in the same run (reading and sorting the lines; a set check and an
// append per line).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

#include "bench_lines.h"

#include "core/options.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "core/textline.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"
#include "app/wiring.h"
#include "win/window.h"

namespace {

ServerConnection wb_conn{};
volatile size_t wb_sink;

int wb_run(const std::string &line)
{
    return script_run_command(wb_conn.status_window, line.c_str(), nullptr, 1, nullptr, nullptr, &wb_conn);
}

Window *wb_window(const char *name, int kind)
{
    Window *w = win_alloc_record(1);
    w->hwnd = (HWND)(uintptr_t)(0x9000 + w->id);
    w->kind = kind;
    w->connection = &wb_conn;
    buf_copy(w->name, name);
    return w;
}

}  // namespace

int main()
{
    wiring_install();
    bench_pin_to_this_cpu();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "quib_wincmds_bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    buf_copy(settings_folder, (dir.string() + "/").c_str());
    conn_list = &wb_conn;
    Window *status = wb_window("Status Window", WIN_KIND_STATUS);
    wb_conn.status_window = status->hwnd;
    script_print = [](HWND, const char *t, uint32_t) { printf("  error: %s\n", t); };
    option_set(OPT_BUFFER_LINES, 1000000);

    // ---- /loadbuf of 50,000 lines into a sorted window against reading and sorting them ----
    {
        std::ofstream out(dir / "load.txt", std::ios::binary);
        for (int i = 0; i < 50000; i++)
            out << "entry " << (i * 7919) % 50000 << " with some text after it\r\n";
    }
    Window *sorted = wb_window("@sorted", WIN_KIND_CUSTOM);
    sorted->customTextFlags = WIN_CUSTOM_SORT_LINES;
    auto t0 = std::chrono::steady_clock::now();
    wb_run("loadbuf @sorted load.txt");
    double ours = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    {
        std::ifstream in(dir / "load.txt", std::ios::binary);
        std::vector<std::string> lines;
        std::string l;
        while (std::getline(in, l)) {
            if (!l.empty() && l.back() == '\r')
                l.pop_back();
            lines.push_back(l);
        }
        std::stable_sort(lines.begin(), lines.end(),
                         [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
        wb_sink = lines.size();
    }
    bench_report("/loadbuf 50,000 lines into a sorted window", ours, seconds_since(t0));
    if (sorted->lineCount != 50000)
        printf("  mismatch: %d lines\n", sorted->lineCount);

    // ---- 5,000 /aline -n into a window of 5,000 lines against a set check and an append ----
    // Beside them the same statements without -n, into a window of their own: what the executor
    // and the append cost alone. The quickest of six rounds of each, each round into new
    // windows, the two runs taking turns at going first (the first pays for the memory the
    // second finds freed), since on a shared machine the quickest round is the least disturbed.
    // Each is timed by the processor time it took: on a busy machine a run waits for the
    // processor in turns, which a wall clock counts against whichever run it fell on.
    double with_check = 1e9, base = 1e9, without = 1e9;
    for (int round = 0; round < 6; round++) {
        const std::string name = "@w" + std::to_string(round), plain = "@plain" + std::to_string(round);
        Window *w = wb_window(name.c_str(), WIN_KIND_CUSTOM);
        wb_window(plain.c_str(), WIN_KIND_CUSTOM);
        for (int i = 0; i < 5000; i++)
            linebuf_insert(w, ("line " + std::to_string(i) + " of the window").c_str(), 0, 1, 0, 0, 0);
        for (int turn = 0; turn < 2; turn++) {
            const bool checked = (turn + round) % 2 == 0;
            double cpu = thread_seconds();
            for (int i = 0; i < 5000; i++)
                wb_run(std::string(checked ? "aline -n " + name : "aline " + plain) + " line " + std::to_string(i * 2) +
                       " of the window");
            double &best = checked ? with_check : without;
            best = std::min(best, thread_seconds() - cpu);
        }
        if (w->lineCount != 7500)
            printf("  mismatch: %d lines\n", w->lineCount);
        double cpu = thread_seconds();
        {
            std::set<std::string> seen;
            std::vector<std::string> lines;
            for (int i = 0; i < 5000; i++) {
                lines.push_back("line " + std::to_string(i) + " of the window");
                seen.insert(lines.back());
            }
            for (int i = 0; i < 5000; i++) {
                std::string line = "line " + std::to_string(i * 2) + " of the window";
                if (seen.insert(line).second)
                    lines.push_back(line);
            }
            wb_sink = lines.size();
        }
        base = std::min(base, thread_seconds() - cpu);
    }
    bench_report("5,000 /aline -n into a window of 5,000 lines", with_check, base);
    printf("  of which the check for an equal line: %.4f s\n", with_check - without);
    std::filesystem::remove_all(dir);
    return 0;
}
