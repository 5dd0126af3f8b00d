// High-resolution script timers under the real system timer: /timer -h at 20, 30 and 50 ms for
// 10 s, sharing one multimedia timer, against three plain periodic system timers of the same
// periods posting to the same message loop for 10 s. Reported only: the spread of the intervals
// says how steady the timers run here; no figure is a pass or a fail.
#include <windows.h>
#include <mmsystem.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "extensions/services.h"
#include "extensions/timers.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"
#include "app/app.h"
#include "app/wiring.h"

namespace {

// The index k into this table is also used for tmb_times, tmb_seen, the raw timers and the
// message's wParam, and the period is part of each script timer's name.
const int tmb_periods[3] = {20, 30, 50};
const DWORD tmb_run_ms = 10000;
const UINT tmb_msg_raw = WM_APP + 1;

ServerConnection tmb_conn{};
LARGE_INTEGER tmb_freq;
std::vector<double> tmb_times[3];
int tmb_seen[3];
HWND tmb_window;

// The counter is multiplied as a double before dividing, so fractions of a millisecond survive.
// tmb_freq must be filled first.
double tmb_now_ms()
{
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return (double)c.QuadPart * 1000.0 / (double)tmb_freq.QuadPart;
}

// Searched by name on each call, so no pointer outlives its timer; a timer that has ended gives
// null.
ScriptTimer *tmb_timer(int k)
{
    std::string name = "tmb" + std::to_string(tmb_periods[k]);
    for (ScriptTimer *t = script_timers; t; t = t->next)
        if (name == t->name)
            return t;
    return nullptr;
}

LRESULT CALLBACK tmb_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == 0x804B) {
        // A run counts down the timer's repetitions: each step is one run, noted as it happens.
        timer_on_mm_tick();
        double at = tmb_now_ms();
        // The count is compared after the tick, so timers run by the same tick share one time
        // stamp. A drop from 1000000 to 999999 adds one sample.
        for (int k = 0; k < 3; k++)
            if (ScriptTimer *t = tmb_timer(k); t && t->repetitions != tmb_seen[k]) {
                tmb_seen[k] = t->repetitions;
                tmb_times[k].push_back(at);
            }
        return 0;
    }
    if (msg == tmb_msg_raw) {
        tmb_times[wp].push_back(tmb_now_ms());
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// The system calls this on its own thread, so it only posts; tmb_times is touched by the message
// loop's thread alone.
void CALLBACK tmb_raw_tick(UINT, UINT, DWORD_PTR k, DWORD_PTR, DWORD_PTR)
{
    PostMessageA(tmb_window, tmb_msg_raw, (WPARAM)k, 0);
}

void tmb_pump(DWORD ms)
{
    DWORD end = GetTickCount() + ms;
    MSG m;
    // The signed difference survives the wrap of GetTickCount: end 0x10 at tick 0xFFFFFFF0 still
    // leaves 32 ms.
    while ((int)(end - GetTickCount()) > 0) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, end - GetTickCount(), QS_ALLINPUT);
        // The queue is drained completely, since the wait wakes for new input, not for messages
        // already seen and left behind.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
}

struct TmbStats {
    size_t runs;
    double mean, spread, worst;  // ms: the mean interval, its standard deviation, the largest miss
};

// Times 0, 21, 40 and 60 with period 20 give intervals 21, 19 and 20: mean 20, spread 0.82, worst
// 1.
TmbStats tmb_stats(const std::vector<double> &times, int period)
{
    TmbStats s{times.size(), 0, 0, 0};
    // One time stamp has no interval; returning here also keeps size() - 1 from wrapping on an
    // empty vector.
    if (times.size() < 2)
        return s;
    size_t n = times.size() - 1;
    for (size_t i = 0; i < n; i++)
        s.mean += times[i + 1] - times[i];
    s.mean /= (double)n;
    // A second pass, as the spread needs the finished mean; the worst miss is taken against the
    // nominal period instead.
    for (size_t i = 0; i < n; i++) {
        double d = times[i + 1] - times[i];
        s.spread += (d - s.mean) * (d - s.mean);
        s.worst = std::fmax(s.worst, std::fabs(d - period));
    }
    s.spread = std::sqrt(s.spread / (double)n);
    return s;
}

// Words come by value because the command gets writable pointers into them; they stay alive until
// it returns.
int tmb_command(std::vector<std::string> words)
{
    std::vector<char *> w;
    for (std::string &s : words)
        w.push_back(&s[0]);
    w.push_back(nullptr);
    static char buf1[BUF_LINE], buf2[BUF_LINE];
    CommandContext cmd{};
    cmd.words = w.data();
    cmd.buf1 = buf1;
    cmd.buf2 = buf2;
    cmd.invocation = 1;
    cmd.conn = &tmb_conn;
    return cmd_timer(&cmd);
}

}  // namespace

int main()
{
    wiring_install();
    QueryPerformanceFrequency(&tmb_freq);
    WNDCLASSA wc{};
    wc.lpfnWndProc = tmb_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuibTimersBench";
    RegisterClassA(&wc);
    tmb_window = CreateWindowA("QuibTimersBench", "", 0, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    app_frame_hwnd = tmb_window;
    strcpy(tmb_conn.nick, "bench");
    conn_list = &tmb_conn;
    script_print = [](HWND, const char *, uint32_t) {};

    for (int k = 0; k < 3; k++) {
        std::string p = std::to_string(tmb_periods[k]);
        // A million repetitions cannot run out: even 20 ms apart they last 20,000 s.
        tmb_command({"timertmb" + p, "-ho", "1000000", p, "noop"});
        ScriptTimer *t = tmb_timer(k);
        if (!t || !t->mm_timer) {
            printf("no high-resolution timer here: nothing measured\n");
            return 0;
        }
        // Starting from the current count keeps the setup from being taken for a run.
        tmb_seen[k] = t->repetitions;
    }
    tmb_pump(tmb_run_ms);
    while (script_timers)
        timer_free(script_timers);
    timer_mm_update();
    std::vector<double> ours[3];
    // Swapping also leaves tmb_times empty for the plain timers, which record into the same
    // vectors.
    for (int k = 0; k < 3; k++)
        ours[k].swap(tmb_times[k]);

    // The same periods straight from the system, each posting its own message.
    timeBeginPeriod(1);
    UINT raw[3];
    for (int k = 0; k < 3; k++)
        raw[k] = timeSetEvent((UINT)tmb_periods[k], 1, tmb_raw_tick, (DWORD_PTR)k,
                              TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
    tmb_pump(tmb_run_ms);
    // With TIME_KILL_SYNCHRONOUS no callback comes after this returns, and messages still queued
    // are not pumped, so the samples are final.
    for (int k = 0; k < 3; k++)
        timeKillEvent(raw[k]);
    timeEndPeriod(1);

    printf("%-28s %6s %10s %10s %10s   (plain system timers: runs, spread)\n", "10 s of", "runs", "mean ms",
           "spread ms", "worst ms");
    for (int k = 0; k < 3; k++) {
        TmbStats s = tmb_stats(ours[k], tmb_periods[k]), b = tmb_stats(tmb_times[k], tmb_periods[k]);
        std::string what = "/timer -h " + std::to_string(tmb_periods[k]) + " ms";
        printf("%-28s %6zu %10.2f %10.2f %10.2f   (%zu, %.2f ms; spread ratio %.2f)\n", what.c_str(), s.runs, s.mean,
               s.spread, s.worst, b.runs, b.spread, b.spread > 0 ? s.spread / b.spread : 0.0);
    }
    DestroyWindow(tmb_window);
    return 0;
}
