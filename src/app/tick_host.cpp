// The tick's clock for the native build; it has no dialogs to cancel.
#ifndef _WIN32

#include <ctime>

#include "app/tick.h"

static int32_t system_now()
{
    return (int32_t)time(nullptr);
}

static int dialog_open(HWND dialog)
{
    return dialog != nullptr;
}

static void dialog_cancel(HWND)
{
}

const TickSeam *tick_system_seam()
{
    static const TickSeam seam = {system_now, dialog_open, dialog_cancel};
    return &seam;
}

#endif
