// The native build has no text panes: nothing can be selected, copied or pointed at, and
// ending a selection only forgets the window.
#ifndef _WIN32

#include "display/services.h"
#include "win/textsel_state.h"

void textsel_track(Window *window) {}

void textsel_copy(Window *window) {}

void textsel_end()
{
    if (textsel_end_observer)
        textsel_end_observer();
    textsel_drag_window = nullptr;
}

void textsel_start(Window *window, int x, int y) {}

void textsel_track_to(Window *window, int x, int y) {}

int textsel_autoscroll(HWND window) { return 0; }

int hotlink_handle_mouse(HWND window, LPARAM position, int event) { return 0; }

#endif
