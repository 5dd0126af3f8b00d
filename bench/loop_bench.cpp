// A counting while loop of a million passes, beside the same loop run by tclsh in the same
// run (the reference), and the /set arithmetic the loop leans on. With a pass count as its
// argument it runs that one loop alone (for callgrind's instruction counts).
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/text.h"
#include "events/services.h"
#include "irc/services.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"
#include "script/vars.h"

namespace {

ServerConnection loop_conn{};
ScriptFile loop_vars{};

double loop_seconds(const char *line)
{
    auto t0 = std::chrono::steady_clock::now();
    script_run_command(nullptr, line, nullptr, 0, nullptr, nullptr, &loop_conn);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The same loop in Tcl; -1 when tclsh cannot be run.
double loop_tcl_seconds()
{
    FILE *p = popen("echo 'set t [clock microseconds]; set i 0; while {$i < 1000000} {incr i}; "
                    "puts [expr {[clock microseconds] - $t}]' | tclsh 2>/dev/null",
                    "r");
    if (!p)
        return -1;
    char out[64] = {};
    size_t n = fread(out, 1, sizeof out - 1, p);
    int rc = pclose(p);
    if (rc != 0 || n == 0)
        return -1;
    return atof(out) / 1e6;
}

}  // namespace

int main(int argc, char **argv)
{
    // The processors of a virtual machine run at different speeds: tclsh (a child, which
    // inherits the mask) and the loops run on the one this process started on, or the ratio
    // measures where each landed.
    cpu_set_t one;
    CPU_ZERO(&one);
    int cpu = sched_getcpu();
    if (cpu >= 0) {
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    strcpy(loop_conn.nick, "bench");
    conn_list = &loop_conn;
    loop_vars.kind = 1;
    script_hooks.variables_file = [] { return &loop_vars; };
    script_hooks.scriptfile_is_valid = [](const void *) { return 1; };
    script_hooks.break_pressed = [] { return 0; };

    // With a pass count: that one local loop alone, for instruction counts under callgrind.
    if (argc > 1) {
        char line[BUF_NAME];
        snprintf(line, sizeof line, "//var %%i = 0 | while (%%i < %d) { inc %%i }", atoi(argv[1]));
        std::printf("%.3f s\n", loop_seconds(line));
        return 0;
    }
    // The best of three rounds, each loop beside the reference: on a busy machine the fastest
    // round is the one least disturbed, for both sides alike.
    double tcl = -1, local = 1e9, global = 1e9, sets = 1e9;
    for (int round = 0; round < 3; round++) {
        double t = loop_tcl_seconds();
        if (t > 0 && (tcl < 0 || t < tcl))
            tcl = t;
        local = std::min(local, loop_seconds("//var %i = 0 | while (%i < 1000000) { inc %i }"));
        global = std::min(global, loop_seconds("//set %g 0 | while (%g < 1000000) { inc %g }"));
        sets = std::min(sets, loop_seconds("//var %i = 0 | while (%i < 200000) { set -l %x %i * 3 | inc %i }"));
    }
    char v[BUF_LINE];
    if (!var_get("%g", v, nullptr) || strcmp(v, "1000000") != 0)
        std::printf("the global loop ended at %s\n", v);
    if (tcl > 0)
        std::printf("%-52s %8.3f s  (reference)\n", "tclsh: while {$i < 1000000} {incr i}", tcl);
    else
        std::printf("tclsh not found: no reference\n");
    struct {
        const char *name;
        double s;
    } rows[] = {
        {"while over a local, 1000000 passes", local},
        {"while over a global, 1000000 passes", global},
        {"while with /set arithmetic, 200000 passes", sets},
    };
    for (auto &r : rows)
        std::printf("%-52s %8.3f s  %8.2fx tclsh\n", r.name, r.s, tcl > 0 ? r.s / tcl : 0.0);
    return 0;
}
