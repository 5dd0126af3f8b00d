// What the benchmarks share: a stopwatch, the report line, evaluating a text as a typed line
// does, and the coloured chat lines the display ones print.
#pragma once

#ifdef __linux__
#include <sched.h>
#include <time.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/text.h"
#include "identifiers/services.h"

inline double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double ms_since(std::chrono::steady_clock::time_point start)
{
    return seconds_since(start) * 1000.0;
}

// Processor time of the calling thread (its own and the system's work for it), which a busy
// machine does not stretch: a run longer than a time slice waits for the processor in turns,
// one shorter may not, and a wall clock then compares the waits.
inline double thread_seconds()
{
#ifdef __linux__
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
#else
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
}

// The processors of a virtual machine run at different speeds: a benchmark and its reference
// (tclsh, a child, inherits the mask) run on the one this process started on, or the ratio
// measures where each landed.
inline void bench_pin_to_this_cpu()
{
#ifdef __linux__
    cpu_set_t one;
    CPU_ZERO(&one);
    int cpu = sched_getcpu();
    if (cpu >= 0) {
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
#endif
}

// What tclsh prints running the script, or "" when it cannot be run. The script is fed on
// standard input, so it must not hold a single quote.
inline std::string bench_tcl_output(const std::string &script)
{
    std::string command = "echo '" + script + "' | tclsh 2>/dev/null";
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return "";
    std::string out;
    char chunk[256];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, p)) > 0;)
        out.append(chunk, n);
    return pclose(p) == 0 ? out : "";
}

// The wall clock, for work that other threads or processes do for the caller.
inline double wall_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The shortest time of three runs of f, by the clock given (processor time by default).
template <typename F>
double bench_best_of_three(F f, double (*clock)() = thread_seconds)
{
    double best = 1e9;
    for (int r = 0; r < 3; r++) {
        const double t0 = clock();
        f();
        const double s = clock() - t0;
        if (s < best)
            best = s;
    }
    return best;
}

// The median of the values (sorted in place); 0 for none.
inline double bench_median(std::vector<double> &values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One figure beside its baseline of the same run.
inline void bench_report(const char *what, double ours, double base)
{
    printf("%-52s ours %.4f s  baseline %.4f s  ratio %.2f\n", what, ours, base, base > 0 ? ours / base : 0.0);
}

// The text evaluated with no window, as against conn.
inline std::string bench_eval(const std::string &text, ServerConnection *conn)
{
    char buf[BUF_LINE];
    buf_copy(buf, BUF_LINE, text.c_str());
    script_eval_text(nullptr, buf, nullptr, nullptr, 0, 0, 0, nullptr, conn);
    return buf;
}

// A coloured line of 200 characters; with reverse set, every 13th word starts a reverse run too.
inline std::string coloured_line(int i, int reverse)
{
    std::string s = "<nick" + std::to_string(i % 50) + "> ";
    for (int w = 0; s.size() < 200; w++) {
        if (w % 5 == 0)
            s += "\x03" + std::to_string(w % 16) + "," + std::to_string((w + 3) % 16);
        if (w % 9 == 0)
            s += "\x02";
        if (reverse && w % 13 == 0)
            s += "\x16";
        s += "word" + std::to_string(w) + " ";
    }
    s.resize(200);
    return s;
}
