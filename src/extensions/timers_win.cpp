// Windows side of the timers' system services: frame window timers for millisecond timers
// and one periodic multimedia timer for the high-resolution ones.
#include <windows.h>
#include <mmsystem.h>

#include "core/process.h"
#include "core/timefmt.h"
#include "extensions/timers.h"

// Backs the timer seam with Win32 calls: the wall clock, window timers on the frame window and a
// multimedia timer. A window timer's tick comes through a callback that hands its id on directly.
// A multimedia tick comes on another thread, so it only posts a message to the frame, where the
// work is then done.
static void timers_win_local_time(int *hour, int *minute, int *second)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    *hour = st.wHour;
    *minute = st.wMinute;
    *second = st.wSecond;
}

static void CALLBACK timers_win_on_timer(HWND, UINT, UINT_PTR id, DWORD)
{
    timer_on_wm_timer((int)id);
}

// Without a frame window this answers 0, because SetTimer with a null window would ignore id and
// choose its own.
static int timers_win_set(int id, int ms)
{
    return app_frame_hwnd && SetTimer(app_frame_hwnd, (UINT_PTR)id, (UINT)ms, timers_win_on_timer) != 0;
}

static void timers_win_kill(int id)
{
    if (app_frame_hwnd)
        KillTimer(app_frame_hwnd, (UINT_PTR)id);
}

static int timers_win_caps(int *lo, int *hi)
{
    TIMECAPS caps;
    if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR)
        return 0;
    *lo = (int)caps.wPeriodMin;
    *hi = (int)caps.wPeriodMax;
    return 1;
}

// A successful begin must be paired with timers_win_end for the same resolution.
static int timers_win_begin(int resolution)
{
    return timeBeginPeriod((UINT)resolution) == TIMERR_NOERROR;
}

static void timers_win_end(int resolution)
{
    timeEndPeriod((UINT)resolution);
}

// Runs on a system thread: it only claims the one pending post and posts it.
static void CALLBACK timers_win_mm_callback(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    if (timer_mm_take_post() && !PostMessageA(app_frame_hwnd, TIMERS_MSG_MM_TICK, 0, 0))
        timer_on_mm_post_failed();
}

static uintptr_t timers_win_mm_start(int period, int resolution)
{
    // TIME_KILL_SYNCHRONOUS keeps the callback from running after timeKillEvent, so a killed timer
    // posts no late tick.
    return (uintptr_t)timeSetEvent((UINT)period, (UINT)resolution, timers_win_mm_callback, 0,
                                   TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
}

static void timers_win_mm_kill(uintptr_t handle)
{
    timeKillEvent((UINT)handle);
}

static const TimerSeam timers_win_seam = {
    time_ticks_ms,      timers_win_local_time, timers_win_set,      timers_win_kill,   timers_win_caps,
    timers_win_begin,   timers_win_end,        timers_win_mm_start, timers_win_mm_kill,
};

const TimerSeam *timer_system_seam()
{
    return &timers_win_seam;
}
