// Stand-ins for the display services the frame and the tick call: each notes its call.
#include "core/standin.h"
#include "display/services.h"

int nicklist_recolour_pending = 0;
int nicklist_panel_timer_on = 0;

void textsel_track(Window *window)
{
    standin_called("textsel_track");
}

void textsel_copy(Window *window)
{
    standin_called("textsel_copy");
}

void textsel_end()
{
    standin_called("textsel_end");
}

void background_paint(Window *window, int mode)
{
    standin_note("background_paint", mode ? "force" : "");
}

void background_blit_main()
{
    standin_called("background_blit_main");
}

