// Stand-ins for the display services the frame and the tick call: each notes its call.
#include "core/standin.h"
#include "display/services.h"
#include "display/textsel_state.h"

#include <cstdio>

int nicklist_recolour_pending = 0;
int nicklist_panel_timer_on = 0;

#ifndef _WIN32
// The host build has no text panes to select in.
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
    textsel_drag_window = nullptr;
}

void textsel_start(Window *window, int x, int y)
{
    char detail[40];
    snprintf(detail, sizeof detail, "%d,%d", x, y);
    standin_note("textsel_start", detail);
    textsel_drag_window = window;
}

void textsel_track_to(Window *window, int x, int y)
{
    char detail[40];
    snprintf(detail, sizeof detail, "%d,%d", x, y);
    standin_note("textsel_track_to", detail);
}

// The answer says whether the word under the mouse is a hotlink.
int hotlink_handle_mouse(HWND window, LPARAM position, int event)
{
    char detail[40];
    snprintf(detail, sizeof detail, "%d", event);
    standin_note("hotlink_handle_mouse", detail);
    return standin_answer("hotlink_handle_mouse");
}
#endif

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

