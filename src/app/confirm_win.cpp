// What the confirmations look at on the window system.
#include <windows.h>

#include <mmsystem.h>

#include "core/resstr.h"
#include "core/timefmt.h"
#include "app/confirm.h"

// Answers the confirmations from live system state, handing them one static table of function
// pointers.
static int song_playing()
{
    char mode[64] = "";
    // A zero result counts as an open song device whatever the mode text says, so a paused song
    // counts too.
    return sound_mci_send("status quibsong mode", mode, sizeof mode, 0) == 0 ? 1 : 0;
}

static int window_shown(HWND window)
{
    return IsWindowVisible(window) && !IsIconic(window) ? 1 : 0;
}

static int is_mdi_child(HWND window)
{
    return (GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_MDICHILD) ? 1 : 0;
}

const ConfirmSeam *confirm_system_seam()
{
    static const ConfirmSeam seam = {song_playing, window_shown, is_mdi_child, time_ticks_ms};
    return &seam;
}
