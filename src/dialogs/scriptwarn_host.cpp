// The native build shows no dialogs: nothing is run without the user's yes.
#ifndef _WIN32

#include "dialogs/services.h"

int dlg_script_warning(HWND)
{
    return 0;
}

#endif
