// The question asked before newly loaded scripts run their LOAD and START commands.
#include <windows.h>

#include "dialogs/services.h"
#include "app/app.h"
#include "win/desktop.h"

INT_PTR CALLBACK dlg_script_warning_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        dlg_place(dialog, 4);
        // No has the focus: a stray Enter must not run a stranger's script.
        SetFocus(GetDlgItem(dialog, 2));
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wparam) == 1 || LOWORD(wparam) == 2) {
            EndDialog(dialog, LOWORD(wparam) == 1 ? 1 : 0);
            return TRUE;
        }
        break;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

int dlg_script_warning(HWND owner)
{
    INT_PTR r = dlg_run_modal(owner, 830, dlg_script_warning_proc, 0);
    return r == 1 ? 1 : 0;
}
