// Takes the messages of one kind posted to the frame through the frame's own window procedure,
// as the program's loop would: how many there were.
#pragma once

#include <windows.h>

#include "app/services.h"

inline int frame_take_posted(UINT message)
{
    int n = 0;
    MSG m;
    while (PeekMessageA(&m, nullptr, message, message, PM_REMOVE)) {
        frame_wndproc(m.hwnd, m.message, m.wParam, m.lParam);
        n++;
    }
    return n;
}
