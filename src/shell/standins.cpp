// Stand-ins for shell services whose code is not written yet and that need no system
// calls: each answers the neutral value its callers accept and notes its call. The
// window-system ones are in standins_win.cpp.
#include <cstdio>
#include <string>

#include "core/standin.h"
#include "core/text.h"
#include "events/services.h"
#include "shell/services.h"

HWND treebar_hwnd = nullptr;

void treebar_track_state(Window *window, int phase)
{
    standin_called("treebar_track_state");
}


// ---- Visual styles ------------------------------------------------------------------




// ---- Window records --------------------------------------------------------------------




// ---- Window positions and transparency -----------------------------------------------



// ---- Window lookups, text area, scrolling and attention ---------------------------------














void switchbar_blink_start()
{
    standin_note("switchbar_blink_start", "");
}
