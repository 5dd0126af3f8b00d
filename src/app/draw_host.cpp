// The native build has no windows: no caption is ever painted by the program.
#ifndef _WIN32

#include "app/services.h"

int win_paint_caption(HWND window, UINT message, WPARAM wparam, LPARAM lparam, int active, int default_kind)
{
    return 0;
}

#endif
