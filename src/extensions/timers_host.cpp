// Host side of the timers' system services: the clocks are real; window and multimedia
// timers do not exist here (tests put their own seam in place).
#ifndef _WIN32
#include <ctime>

#include "core/timefmt.h"
#include "extensions/timers.h"

static void timers_host_local_time(int *hour, int *minute, int *second)
{
    time_t now = time(nullptr);
    struct tm parts;
    localtime_r(&now, &parts);
    *hour = parts.tm_hour;
    *minute = parts.tm_min;
    *second = parts.tm_sec;
}

static const TimerSeam timers_host_seam = {
    time_ticks_ms,
    timers_host_local_time,
    [](int, int) { return 0; },
    [](int) {},
    [](int *, int *) { return 0; },
    [](int) { return 0; },
    [](int) {},
    [](int, int) -> uintptr_t { return 0; },
    [](uintptr_t) {},
};

const TimerSeam *timer_system_seam()
{
    return &timers_host_seam;
}
#endif
