// The native build has no frame menu: the main-menu functions find nothing to change until a
// test installs its own menus.
#ifndef _WIN32

#include "events/mainmenu.h"

namespace {

HMENU mmh_top()
{
    return nullptr;
}

void mmh_redraw() {}

int mmh_shift_down()
{
    return 0;
}

HWND mmh_active_child()
{
    return nullptr;
}

void mmh_window_title(HWND, char *out)
{
    out[0] = 0;
}

void mmh_activate(HWND, int) {}

void mmh_bring_to_front(HWND) {}

void mmh_layout() {}

const MainMenuSeam mmh_system = {mmh_top, mmh_redraw, mmh_shift_down, mmh_active_child, mmh_window_title,
                                 mmh_activate, mmh_bring_to_front, mmh_layout};

}  // namespace

const MainMenuSeam *mainmenu_system_seam()
{
    return &mmh_system;
}

#endif
