// Stand-ins for the display services the frame and the tick call: each notes its call.
#include "core/standin.h"
#include "display/services.h"
#include "display/textsel_state.h"

#include <cstdio>

int nicklist_recolour_pending = 0;
int nicklist_panel_timer_on = 0;

#ifndef _WIN32
void background_paint(Window *window, int mode)
{
    standin_note("background_paint", mode ? "force" : "");
}
#endif

void background_blit_main()
{
    standin_called("background_blit_main");
}

