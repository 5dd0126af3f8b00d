// A counting while loop of a million passes, beside the same loop run by tclsh in the same
// run (the reference): typed, and as the body of a remote TEXT line fired once; the /set
// arithmetic the loop leans on; and a mix of the statements scripts are made of (an if with a
// comparison, $gettok, $+ joins, a %var set) beside the same work in Tcl. With a pass count
// as its argument it runs that one loop alone (for callgrind's instruction counts); with
// "event", "global" or "mix", the loop in the event body, the loop over a global or the
// statement mix alone; with "cpu", the
// loop, the event body and the mix beside tclsh round by round in processor time, which the
// full run also prints after its wall-clock rows.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "bench_lines.h"

#include "core/options.h"
#include "core/settings.h"
#include "core/text.h"
#include "events/scripts.h"
#include "irc/engine.h"
#include "events/services.h"
#include "irc/services.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"
#include "script/vars.h"
#include "app/app.h"
#include "app/wiring.h"

namespace {

ServerConnection loop_conn{};
ScriptFile loop_vars{};

// The processor time of the last loop_seconds or loop_event_seconds run.
double loop_last_cpu = 0;

double loop_seconds(const char *line)
{
    const double c0 = thread_seconds();
    auto t0 = std::chrono::steady_clock::now();
    script_run_command(nullptr, line, nullptr, 0, nullptr, nullptr, &loop_conn);
    const double wall = seconds_since(t0);
    loop_last_cpu = thread_seconds() - c0;
    return wall;
}

// The processor time of tclsh's children (the shell and tclsh) so far.
double loop_children_cpu()
{
    rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return (double)u.ru_utime.tv_sec + (double)u.ru_utime.tv_usec * 1e-6 + (double)u.ru_stime.tv_sec +
           (double)u.ru_stime.tv_usec * 1e-6;
}
// The processor time of the last loop_tcl_seconds run, tclsh's start included.
double loop_tcl_last_cpu = 0;

// A Tcl script's time in tclsh; -1 when tclsh cannot be run.
double loop_tcl_seconds(const char *script)
{
    std::string command = "echo 'set t [clock microseconds]; ";
    command += script;
    command += "; puts [expr {[clock microseconds] - $t}]' | tclsh 2>/dev/null";
    const double c0 = loop_children_cpu();
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    char out[64] = {};
    size_t n = fread(out, 1, sizeof out - 1, p);
    int rc = pclose(p);
    loop_tcl_last_cpu = loop_children_cpu() - c0;
    if (rc != 0 || n == 0)
        return -1;
    return atof(out) / 1e6;
}

const char TCL_LOOP[] = "set i 0; while {$i < 1000000} {incr i}";
// The token taken changes with the pass: the mix measures evaluation, not a statement whose
// value could be kept from one pass to the next.
const char TCL_MIX[] = "set i 0; while {$i < 200000} { if {$i == 7} { set x seven }; "
                       "set tok \"[lindex [split {a b c} { }] [expr {$i % 3}]]-$i\"; incr i }";
const char QUIB_MIX[] = "//var %i = 0 | while (%i < 200000) { if (%i == 7) { set -l %x seven } | "
                        "set -l %t $gettok(a b c,$calc(%i % 3 + 1),32) $+ - $+ %i | inc %i } | set %mix_token %t";

// A remote script whose one TEXT line runs the counting loop, fired by one channel message.
ServerLine loop_line;
std::filesystem::path loop_folder;

void loop_event_setup()
{
    loop_folder = std::filesystem::temp_directory_path() / ("quib_loop_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(loop_folder);
    auto program_path = [](const std::string &name) {
        std::string p = (loop_folder / name).string();
        for (char &c : p)
            if (c == '/')
                c = '\\';
        return p;
    };
    buf_copy(settings_folder, program_path("").c_str());
    buf_copy(settings_main_file, program_path("quib.ini").c_str());
    g_options[OPT_EVENTS_ON.vector][OPT_EVENTS_ON.position] = 1;
    g_options[OPT_DEFAULT_USER_LEVEL.vector][OPT_DEFAULT_USER_LEVEL.position] = 1;
    std::ofstream(loop_folder / "loop.qbs", std::ios::binary)
        << "on *:TEXT:*:#:{ var %i = 0 | while (%i < 1000000) { inc %i } | set %event_loop %i }\n";
    remote_load_file(program_path("loop.qbs").c_str(), 2, 9999, nullptr);
}

double loop_event_seconds()
{
    buf_copy(loop_line.raw, ":peer!p@127.0.0.1 PRIVMSG #t :go");
    irc_tokenize_line(&loop_line);
    loop_line.words[0][4] = 0;  // "peer"
    loop_line.user_host = loop_line.words[0] + 5;
    const double c0 = thread_seconds();
    auto t0 = std::chrono::steady_clock::now();
    event_fire(&loop_conn, nullptr, &loop_line, "TEXT", 67, 0, nullptr, nullptr);
    const double wall = seconds_since(t0);
    loop_last_cpu = thread_seconds() - c0;
    return wall;
}

// Processor-time ratios against tclsh, round by round: a wall-clock ratio under load moves
// with the waits of either side, so each round runs a loop beside its reference and compares
// processor time (tclsh's less its own start, an empty script's time in the same round).
struct LoopCpuRow {
    const char *name;
    std::vector<double> ratios;
};

void loop_cpu_report(LoopCpuRow &row)
{
    std::vector<double> &r = row.ratios;
    if (r.empty())
        return;
    const double median = bench_median(r);
    const size_t n = r.size();
    std::printf("%-44s processor time %.2fx tclsh (median of %zu rounds, %.2f-%.2f)\n", row.name, median, n, r.front(),
                r.back());
}

int loop_cpu_rounds(int rounds)
{
    LoopCpuRow rows[] = {{"while over a local, 1000000 passes:", {}},
                         {"while loop in an event body:", {}},
                         {"statement mix, 200000 passes:", {}}};
    for (int round = 0; round < rounds; round++) {
        if (loop_tcl_seconds("set i 0") < 0) {
            std::printf("tclsh not found: no reference\n");
            return 1;
        }
        const double start = loop_tcl_last_cpu;
        loop_seconds("//var %i = 0 | while (%i < 1000000) { inc %i }");
        double ours = loop_last_cpu;
        loop_tcl_seconds(TCL_LOOP);
        const double tcl = loop_tcl_last_cpu - start;
        loop_event_seconds();
        const double event = loop_last_cpu;
        loop_seconds(QUIB_MIX);
        const double mix = loop_last_cpu;
        loop_tcl_seconds(TCL_MIX);
        const double tcl_mix = loop_tcl_last_cpu - start;
        if (tcl <= 0 || tcl_mix <= 0)
            continue;
        rows[0].ratios.push_back(ours / tcl);
        rows[1].ratios.push_back(event / tcl);
        rows[2].ratios.push_back(mix / tcl_mix);
    }
    for (LoopCpuRow &row : rows)
        loop_cpu_report(row);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    wiring_install();
    bench_pin_to_this_cpu();
    strcpy(loop_conn.nick, "bench");
    strcpy(loop_conn.chantypes_text, "#");
    app_events_held = 0;
    conn_list = &loop_conn;
    loop_vars.kind = 1;
    script_hooks.variables_file = [] { return &loop_vars; };
    // The program's own check, which a statement of the event body makes before every step.
    script_hooks.scriptfile_is_valid = [](const void *f) { return f == &loop_vars || scriptfile_is_valid(f) ? 1 : 0; };
    script_hooks.break_pressed = [] { return 0; };

    // "mix": the statement mix alone, for a profiler.
    if (argc > 1 && strcmp(argv[1], "mix") == 0) {
        std::printf("%.3f s\n", loop_seconds(QUIB_MIX));
        return 0;
    }
    // "global": the loop over a global alone, for a profiler.
    if (argc > 1 && strcmp(argv[1], "global") == 0) {
        std::printf("%.3f s\n", loop_seconds("//set %g 0 | while (%g < 1000000) { inc %g }"));
        return 0;
    }
    // "cpu [N]": N rounds (default 9) of the local loop, the event body and the mix, each beside
    // tclsh, compared in processor time.
    if (argc > 1 && strcmp(argv[1], "cpu") == 0) {
        loop_event_setup();
        const int rc = loop_cpu_rounds(argc > 2 ? std::max(1, atoi(argv[2])) : 9);
        remote_free_all_files();
        std::error_code ec;
        std::filesystem::remove_all(loop_folder, ec);
        return rc;
    }
    // "event": the loop in the event body alone, for a profiler.
    if (argc > 1 && strcmp(argv[1], "event") == 0) {
        loop_event_setup();
        std::printf("%.3f s\n", loop_event_seconds());
        remote_free_all_files();
        std::error_code ec;
        std::filesystem::remove_all(loop_folder, ec);
        return 0;
    }
    // With a pass count: that one local loop alone, for instruction counts under callgrind.
    if (argc > 1) {
        char line[BUF_NAME];
        snprintf(line, sizeof line, "//var %%i = 0 | while (%%i < %d) { inc %%i }", atoi(argv[1]));
        std::printf("%.3f s\n", loop_seconds(line));
        return 0;
    }
    // The best of three rounds, each loop beside the reference: on a busy machine the fastest
    // round is the one least disturbed, for both sides alike.
    loop_event_setup();
    double tcl = -1, tcl_mix = -1, local = 1e9, global = 1e9, sets = 1e9, event = 1e9, mix = 1e9;
    for (int round = 0; round < 3; round++) {
        double t = loop_tcl_seconds(TCL_LOOP);
        if (t > 0 && (tcl < 0 || t < tcl))
            tcl = t;
        t = loop_tcl_seconds(TCL_MIX);
        if (t > 0 && (tcl_mix < 0 || t < tcl_mix))
            tcl_mix = t;
        local = std::min(local, loop_seconds("//var %i = 0 | while (%i < 1000000) { inc %i }"));
        global = std::min(global, loop_seconds("//set %g 0 | while (%g < 1000000) { inc %g }"));
        sets = std::min(sets, loop_seconds("//var %i = 0 | while (%i < 200000) { set -l %x %i * 3 | inc %i }"));
        event = std::min(event, loop_event_seconds());
        mix = std::min(mix, loop_seconds(QUIB_MIX));
    }
    char v[BUF_LINE];
    if (!var_get("%g", v, nullptr) || strcmp(v, "1000000") != 0)
        std::printf("the global loop ended at %s\n", v);
    if (!var_get("%event_loop", v, nullptr) || strcmp(v, "1000000") != 0)
        std::printf("the loop in the event body ended at %s\n", v);
    if (!var_get("%mix_token", v, nullptr) || strcmp(v, "b-199999") != 0)
        std::printf("the statement mix ended with the token %s\n", v);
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
    std::printf("while loop in an event body: %.2fx tclsh (%.3f s)\n", tcl > 0 ? event / tcl : 0.0, event);
    if (tcl_mix > 0)
        std::printf("statement mix, 200000 passes: %.2fx tclsh (%.3f s against %.3f s)\n", mix / tcl_mix, mix,
                    tcl_mix);
    // The same rows in processor time, which the machine's other work does not stretch.
    if (tcl > 0)
        loop_cpu_rounds(5);
    remote_free_all_files();
    std::error_code ec;
    std::filesystem::remove_all(loop_folder, ec);
    return 0;
}
