// Stand-ins for shell services that need the window system and whose code is not written
// yet. Each notes its call and does the least that keeps the frame working: the treebar exists
// as a bare window of its class.
#include <windows.h>

#include <cstring>

#include "core/standin.h"
#include "shell/services.h"

// ---- Bars: a bare window of its class ----------------------------------------------

static HWND bar_create(const char *class_name, int control_id, int background)
{
    WNDCLASSEXA wc;
    if (!GetClassInfoExA(app_instance_handle, class_name, &wc)) {
        memset(&wc, 0, sizeof(wc));
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = app_instance_handle;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = background ? (HBRUSH)(COLOR_BTNFACE + 1) : nullptr;
        wc.lpszClassName = class_name;
        if (!RegisterClassExA(&wc)) return nullptr;
    }
    return CreateWindowExA(0, class_name, "", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                           app_frame_hwnd, (HMENU)(INT_PTR)control_id, app_instance_handle, nullptr);
}


