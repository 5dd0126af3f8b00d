// The native build has no treebar window: its syncs and state tracking only note their calls,
// so that the order of the steps around them can be checked.
#ifndef _WIN32

#include "core/trace.h"
#include "app/services.h"
#include "app/treebar.h"

void (*treebar_sync_observer)(HWND select, int mode) = nullptr;

void treebar_sync(HWND select, int mode)
{
    if (treebar_sync_observer)
        treebar_sync_observer(select, mode);
    else
        trace_call("treebar_sync");
}

int treebar_syncs_run = 0;

void treebar_sync_flush() {}

void treebar_track_state(Window *window, int phase)
{
    trace_call("treebar_track_state");
}

#endif
