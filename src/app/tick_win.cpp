// The tick's clock and the confirmation dialogs it cancels, on the window system.
#include <windows.h>

#include <ctime>

#include "app/tick.h"

static int32_t system_now()
{
    return (int32_t)time(nullptr);
}

static int dialog_open(HWND dialog)
{
    return IsWindow(dialog) ? 1 : 0;
}

static void dialog_cancel(HWND dialog)
{
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

const TickSeam *tick_system_seam()
{
    static const TickSeam seam = {system_now, dialog_open, dialog_cancel};
    return &seam;
}
