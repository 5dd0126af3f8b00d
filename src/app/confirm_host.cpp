// The native build has no sound devices or windows to look at.
#ifndef _WIN32

#include "core/timefmt.h"
#include "app/confirm.h"

static int song_playing()
{
    return 0;
}

static int window_shown(HWND window)
{
    return window != nullptr;
}

static int is_mdi_child(HWND)
{
    return 1;
}

const ConfirmSeam *confirm_system_seam()
{
    static const ConfirmSeam seam = {song_playing, window_shown, is_mdi_child, time_ticks_ms};
    return &seam;
}

#endif
