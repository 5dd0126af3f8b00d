// The native build shows no dialogs: no template has a procedure there.
#ifndef _WIN32

#include "dialogs/services.h"

DLGPROC dlg_proc_for_template(int)
{
    return nullptr;
}

#endif
