// The native build has no windows: nothing is in front.
#ifndef _WIN32

#include "win/window.h"

void win_front_hold(int)
{
}

HWND win_front_window()
{
    return nullptr;
}

#endif
