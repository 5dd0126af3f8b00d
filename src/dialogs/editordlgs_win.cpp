// The go-to-line and user-level dialogs of the scripts editor.
#include <windows.h>

#include <cstdio>

#include "core/desktop.h"
#include "dialogs/editordlgs.h"
#include "dialogs/services.h"
#include "events/editortext.h"
#include "events/scripts.h"

HWND dlg_goto_line_hwnd = nullptr;

namespace {

constexpr int EDITORDLG_NUMBER = 101;

// Both dialogs take one number; anything but a positive one counts as 1.
INT_PTR CALLBACK editordlg_number_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        dlg_place(dialog, 4);
        if (lparam > 0) {
            char text[16];
            snprintf(text, sizeof text, "%d", (int)lparam);
            SetDlgItemTextA(dialog, EDITORDLG_NUMBER, text);
        } else {
            dlg_goto_line_hwnd = dialog;
        }
        SetFocus(GetDlgItem(dialog, EDITORDLG_NUMBER));
        SendDlgItemMessageA(dialog, EDITORDLG_NUMBER, EM_SETSEL, 0, -1);
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            char text[64] = "";
            GetDlgItemTextA(dialog, EDITORDLG_NUMBER, text, sizeof text);
            EndDialog(dialog, editor_jump_number(text));
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    case WM_DESTROY:
        if (dlg_goto_line_hwnd == dialog)
            dlg_goto_line_hwnd = nullptr;
        break;
    }
    return FALSE;
}

}  // namespace

int dlg_goto_line(HWND owner)
{
    if (dlg_goto_line_hwnd) {
        SetFocus(dlg_goto_line_hwnd);
        return 0;
    }
    INT_PTR r = dlg_run_modal(owner, 510, editordlg_number_proc, 0);
    return r > 0 ? (int)r : 0;
}

int dlg_user_level(HWND owner)
{
    int level = ulist_default_level();
    INT_PTR r = dlg_run_modal(owner, 570, editordlg_number_proc, level > 0 ? level : 1);
    return r > 0 ? (int)r : 0;
}
