// The native build has no switchbar window: its redraws, layouts and blinking only note
// their calls, so that the order of the steps around them can be checked.
#ifndef _WIN32

#include "core/trace.h"
#include "app/services.h"
#include "app/switchbar.h"

void switchbar_redraw(Window *window)
{
    if (switchbar_redraw_observer)
        switchbar_redraw_observer(window);
    else
        trace_call("switchbar_redraw");
}

int switchbar_layout()
{
    trace_call("switchbar_layout");
    return 0;
}

void switchbar_toggle_window(HWND status)
{
    trace_call("switchbar_toggle_window");
}

void switchbar_blink_start()
{
    if (switchbar_blink_start_observer)
        switchbar_blink_start_observer();
    else
        trace_call("switchbar_blink_start");
}

void switchbar_blink_tick()
{
    trace_call("switchbar_blink_tick");
}

int switchbar_activate_menu_item(int id)
{
    return 0;
}

int switchbar_blink_phase()
{
    return 0;
}

#endif
