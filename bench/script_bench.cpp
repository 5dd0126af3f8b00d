// The interpreter's hot paths: statements, alias calls, variables and evaluation. Each
// figure is printed as a ratio to a plain line copy measured in the same run.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/text.h"
#include "events/services.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"
#include "script/vars.h"
#include "app/wiring.h"
#include "bench_lines.h"

namespace {

// Times six interpreter workloads and prints each as a multiple of one baseline, a plain copy
// loop. Every workload is a function of a repeat count, so main can run them all from one table
// through this helper. They share the connection, the variables file and the alias table, and main
// must fill these and set the hooks before the first run. State carries over: the variables that
// globals sets are not unset, so later workloads start with them in place.
double seconds_of(void (*fn)(int), int n)
{
    auto t0 = std::chrono::steady_clock::now();
    fn(n);
    return seconds_since(t0);
}

ServerConnection conn{};
ScriptFile vars{}, aliases{};
// Entry i is the line of alias a<i>, so the lookup hook costs one index and no search. It sits
// outside main because hooks without captures can't reach main's locals.
std::vector<TextLine *> alias_lines;
volatile size_t sink;

void baseline(int n)
{
    char a[BUF_LINE], b[BUF_LINE];
    strcpy(a, "[ $ $+ me ] $eval($me,1) x $+ y");
    for (int i = 0; i < n; i++) {
        buf_copy(b, BUF_LINE, a);
        sink += strlen(b);
    }
}

void noop(int n)
{
    for (int i = 0; i < n; i++)
        script_run_command(nullptr, "noop", nullptr, 1, nullptr, nullptr, &conn);
}

// Each call finds a500, whose body is one noop statement, so this measures the cost of an alias
// call on top of what noop measures.
void alias_calls(int n)
{
    for (int i = 0; i < n; i++)
        script_run_command(nullptr, "a500 x", nullptr, 1, nullptr, nullptr, &conn);
}

// All n variables are set before the first is read, so every read happens with the full number
// stored.
void globals(int n)
{
    char name[32], out[BUF_LINE];
    for (int i = 0; i < n; i++) {
        snprintf(name, sizeof name, "%%v%d", i);
        var_set_global(nullptr, name, "1", nullptr, 0, 1, 0, 0, nullptr, 0);
    }
    for (int i = 0; i < n; i++) {
        snprintf(name, sizeof name, "%%v%d", i);
        var_get(name, out, nullptr);
    }
}

void unset_all(int n)
{
    char name[32];
    for (int i = 0; i < n; i++) {
        snprintf(name, sizeof name, "%%a%d", i);
        var_set_global(nullptr, name, "1", nullptr, 0, 1, 0, 0, nullptr, 0);
    }
    // A null value with the seventh argument set to 1 makes this an unset by pattern. The time
    // covers the n sets above as well as this one call.
    var_set_global(nullptr, "%a*", nullptr, nullptr, 0, 1, 1, 0, nullptr, 0);
}

void evaluate(int n)
{
    char buf[BUF_LINE];
    for (int i = 0; i < n; i++) {
        // The evaluator is handed buf itself, so the text is put back each time; otherwise a pass
        // would start from what the last one left there.
        strcpy(buf, "[ $ $+ me ] $eval($me,1) x $+ y");
        script_eval_text(nullptr, buf, nullptr, nullptr, 0, 0, 0, nullptr, &conn);
        sink += strlen(buf);
    }
}

// n flood counters set for 100 seconds, ticked ten times, then half of them bound to a run
// that ends.
void timed(int n)
{
    char name[32];
    for (int i = 0; i < n; i++) {
        snprintf(name, sizeof name, "%%flood.%d", i);
        // Odd numbers get 100 seconds, even ones the run number -77. With n = 20,000 that is
        // 10,000 of each, and all are present during the ticks, as the run ends only afterwards.
        var_set_global(nullptr, name, "1", nullptr, 0, 1, 0, i % 2 ? 100 : -77, nullptr, 0);
    }
    for (int t = 0; t < 10; t++)
        var_tick_timed(0);
    var_end_invocation(nullptr, -77);
    var_tick_timed(1);
}

}  // namespace

int main()
{
    wiring_install();
    strcpy(conn.nick, "bench");
    conn_list = &conn;
    vars.kind = 1;
    script_hooks.variables_file = [] { return &vars; };
    script_hooks.scriptfile_is_valid = [](const void *) { return 1; };
    script_hooks.run_handler = [](const struct CommandEntry *, CommandContext *) { return 1; };
    char def[64];
    for (int i = 0; i < 1000; i++) {
        snprintf(def, sizeof def, "a%d noop", i);
        aliases.lines = list_append(aliases.lines, def, 0);
        // The list's head keeps its last line in prev, so this is the line just appended.
        alias_lines.push_back(aliases.lines->prev);
    }
    // For a500 atoi gives 500 and alias_lines[500] is returned; noop is no alias, as it does not
    // start with a. Other commands used in a workload must also start with another letter, since
    // atoi turns a name like abc into 0 and so finds a0.
    script_hooks.alias_find = [](const char *name, char *, ScriptFile *) -> TextLine * {
        if (name[0] != 'a')
            return nullptr;
        int i = atoi(name + 1);
        return i >= 0 && i < 1000 ? alias_lines[i] : nullptr;
    };
    double base = seconds_of(baseline, 100000);
    struct { const char *name; void (*fn)(int); int n; } runs[] = {
        {"100000 noop statements", noop, 100000},
        {"100000 calls of one alias among 1000", alias_calls, 100000},
        {"10000 globals set and read", globals, 10000},
        {"unset %a* over 10000", unset_all, 10000},
        {"100000 evaluations of brackets, $+ and $eval", evaluate, 100000},
        {"20000 timed variables: set, 10 ticks, a run's end", timed, 20000},
    };
    for (auto &r : runs) {
        double s = seconds_of(r.fn, r.n);
        // The baseline is always 100,000 copies, whatever the row's own count. A row of 10,000 at
        // 2.0x therefore costs twenty copies per item, not two.
        std::printf("%-48s %8.3f s  %8.1fx baseline\n", r.name, s, base > 0 ? s / base : 0.0);
    }
    return 0;
}
