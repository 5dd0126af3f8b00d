// Script timers at scale: bare /timer made 1,000 and 4,000 times (each takes the lowest free
// number as its name), and one tick in which 10,000 one-second timers are due, beside the same
// 10,000 commands run directly. The clock is a seam, so the tick finds every timer due at once.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench_lines.h"

#include "events/services.h"
#include "extensions/services.h"
#include "extensions/timers.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"
#include "script/vars.h"
#include "app/app.h"
#include "app/wiring.h"

namespace {

ServerConnection tb_conn{};
ScriptFile tb_vars{};
uint64_t tb_now = 1000000;

const TimerSeam tb_seam = {
    [] { return tb_now; },
    [](int *h, int *m, int *s) { *h = *m = *s = 0; },
    [](int, int) { return 1; },
    [](int) {},
    [](int *lo, int *hi) { return *lo = *hi = 0; },
    [](int) { return 0; },
    [](int) {},
    [](int, int) -> uintptr_t { return 0; },
    [](uintptr_t) {},
};

void tb_run(const char *line)
{
    script_run_command(nullptr, line, nullptr, 1, nullptr, nullptr, &tb_conn);
}

void tb_free_all()
{
    tb_run("timers off");
}

// Seconds to make n bare timers.
double tb_create(int n)
{
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; i++)
        tb_run("timer 0 1 noop");
    double s = seconds_since(t0);
    char last[BUF_LINE];
    snprintf(last, sizeof last, "%d", n);
    if (strcmp(timer_last_name, last) != 0)
        printf("the last bare timer was named %s, not %s\n", timer_last_name, last);
    tb_free_all();
    return s;
}

// Seconds of one tick with n timers due, each counting in %ticks once.
double tb_tick(int n)
{
    tb_run("set %ticks 0");
    for (int i = 0; i < n; i++)
        tb_run("timer 1 1 inc %ticks");
    tb_now += 1000;
    auto t0 = std::chrono::steady_clock::now();
    timer_run_due(nullptr);
    double s = seconds_since(t0);
    char v[BUF_LINE] = "";
    var_get("%ticks", v, nullptr);
    if (atoi(v) != n || script_timers)
        printf("the tick ran %s of %d timers\n", v, n);
    tb_free_all();
    return s;
}

// Seconds to run the same n commands directly.
double tb_direct(int n)
{
    tb_run("set %ticks 0");
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; i++)
        tb_run("inc %ticks");
    return seconds_since(t0);
}

}  // namespace

int main()
{
    wiring_install();
    strcpy(tb_conn.nick, "bench");
    app_events_held = 0;
    conn_list = &tb_conn;
    tb_vars.kind = 1;
    script_hooks.variables_file = [] { return &tb_vars; };
    script_hooks.scriptfile_is_valid = [](const void *f) { return f == &tb_vars ? 1 : 0; };
    script_hooks.break_pressed = [] { return 0; };
    script_print = [](HWND, const char *, uint32_t) {};
    timer_set_seam(&tb_seam);

    // The quickest of three alternating rounds of each: on a busy machine the quickest round is
    // the least disturbed, for both sides alike.
    double small = 1e9, large = 1e9, tick = 1e9, direct = 1e9;
    for (int round = 0; round < 3; round++) {
        small = std::min(small, tb_create(1000));
        large = std::min(large, tb_create(4000));
        tick = std::min(tick, tb_tick(10000));
        direct = std::min(direct, tb_direct(10000));
    }
    printf("timers created: 1,000 %.4f s, 4,000 %.4f s, cost per timer grows x%.2f\n", small, large,
           (large / 4000) / (small / 1000));
    printf("tick of 10,000 due timers: %.2fx the commands run directly (%.4f s against %.4f s)\n", tick / direct,
           tick, direct);
    timer_set_seam(nullptr);
    return 0;
}
