// The native build shows no dialogs: the URL dialogs' procedures handle nothing there, and a
// test's modal runner answers for the user.
#ifndef _WIN32

#include "media/services.h"

INT_PTR url_dlg_edit(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

INT_PTR url_dlg_find(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

#endif
