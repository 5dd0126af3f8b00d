/*
 * Feeds the system tick, and until the counter has started also the high-resolution clock, into
 * the shared step function, and posts the redraw message to a dialog.
 */
#include "core/timefmt.h"

#include <windows.h>

uint64_t time_ticks_ms()
{
    static TickCounter counter;
    LARGE_INTEGER count = {}, frequency = {};
    if (!counter.started) {
        if (!QueryPerformanceFrequency(&frequency) || !QueryPerformanceCounter(&count))
            frequency.QuadPart = 0;
    }
    return time_ticks_step(&counter, GetTickCount(), (uint64_t)count.QuadPart, (uint64_t)frequency.QuadPart);
}

void time_online_post_redraw(HWND dialog)
{
    if (dialog)
        PostMessageA(dialog, 0x8052, 0, 0);
}
