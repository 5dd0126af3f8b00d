// The native build shows no dialogs: the update dialog is never open there, and the check's
// logic is tested through its state.
#ifndef _WIN32

#include "media/update.h"

HWND update_dialog_hwnd;

void update_dialog_refresh(int) {}

INT_PTR update_dialog_proc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

#endif
