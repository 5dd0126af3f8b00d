// Stand-ins for shell services that need the window system and whose code is not written
// yet: each does the least its callers need and notes its call.
#include <windows.h>

#include "core/standin.h"
#include "shell/services.h"

void monitor_get_rects(HWND window, const POINT *point, RECT *work, RECT *monitor)
{
    standin_called("monitor_get_rects");
    HMONITOR handle = point ? MonitorFromPoint(*point, MONITOR_DEFAULTTONEAREST)
                            : MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info;
    info.cbSize = sizeof info;
    if (!handle || !GetMonitorInfoA(handle, &info)) {
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &info.rcWork, 0);
        info.rcMonitor = info.rcWork;
    }
    if (work)
        *work = info.rcWork;
    if (monitor)
        *monitor = info.rcMonitor;
}
