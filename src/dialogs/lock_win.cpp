// The lock's password dialog (template 600).
#include <windows.h>

#include <cstring>

#include "core/lock.h"
#include "core/process.h"
#include "core/resstr.h"
#include "dialogs/lock.h"
#include "win/desktop.h"

// The start-up prompt has no window of the program to stand on: it is owned by nothing
// (a modal run owned by the desktop window would disable the whole desktop).
HWND lock_desktop()
{
    return nullptr;
}

// Clears the password field and puts the cursor back in it, for another attempt in the same
// dialog.
static void lock_win_retry(HWND dialog)
{
    SetDlgItemTextA(dialog, LOCK_PASSWORD, "");
    SetFocus(GetDlgItem(dialog, LOCK_PASSWORD));
    sound_error_beep(0);
}

// Handles OK in both modes. Success ends the dialog with 1, the value the callers test for, with
// the result left in ask->made or ask->typed.
static void lock_win_ok(HWND dialog, LockAsk *ask)
{
    char typed[BUF_NAME] = "";
    GetDlgItemTextA(dialog, LOCK_PASSWORD, typed, BUF_NAME_CAP + 1);
    if (ask->new_password) {
        char again[BUF_NAME] = "";
        GetDlgItemTextA(dialog, LOCK_CONFIRM, again, BUF_NAME_CAP + 1);
        // Evaluated left to right, so a record is made only from a non-empty password that was
        // typed the same twice, case included.
        int ok = typed[0] && !strcmp(typed, again) && lock_hash_password(typed, ask->made);
        SecureZeroMemory(again, sizeof again);
        SecureZeroMemory(typed, sizeof typed);
        // A mismatch here does not count as a try; the user may repeat it until it fits or cancel.
        if (!ok) {
            SetDlgItemTextA(dialog, LOCK_CONFIRM, "");
            lock_win_retry(dialog);
            return;
        }
        EndDialog(dialog, 1);
        return;
    }
    // The typed text is handed back because lock_load makes a record from it when only an old hash
    // was stored.
    if (lock_password_matches(typed, ask->record, ask->old_hash)) {
        buf_copy(ask->typed, typed);
        SecureZeroMemory(typed, sizeof typed);
        EndDialog(dialog, 1);
        return;
    }
    SecureZeroMemory(typed, sizeof typed);
    // The first two wrong passwords allow another attempt; the third closes the dialog with 0, the
    // same result as Cancel.
    if (++ask->tries >= 3) {
        EndDialog(dialog, 0);
        return;
    }
    lock_win_retry(dialog);
}

INT_PTR CALLBACK dlg_lock_password_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Null for messages that arrive before WM_INITDIALOG has stored the pointer, which is why
    // WM_COMMAND tests it.
    LockAsk *ask = (LockAsk *)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        ask = (LockAsk *)lparam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)ask);
        lock_window = dialog;
        ask->tries = 0;
        HINSTANCE own = app_instance_handle ? app_instance_handle : GetModuleHandleA(nullptr);
        SendMessageA(dialog, WM_SETICON, ICON_BIG, (LPARAM)LoadIconA(own, MAKEINTRESOURCEA(1)));
        SendMessageA(dialog, WM_SETICON, ICON_SMALL, (LPARAM)LoadIconA(own, MAKEINTRESOURCEA(1)));
        SetWindowTextA(dialog, res_string(4651, nullptr));
        // The confirmation controls are part of the template and are hidden when an existing
        // password is asked for.
        if (!ask->new_password) {
            ShowWindow(GetDlgItem(dialog, LOCK_CONFIRM_LABEL), SW_HIDE);
            ShowWindow(GetDlgItem(dialog, LOCK_CONFIRM), SW_HIDE);
        }
        dlg_place(dialog, 4);
        return TRUE;
    }
    case WM_SHOWWINDOW:
        if (wparam) {
            SetForegroundWindow(dialog);
            SetActiveWindow(dialog);
            // Posted rather than sent, so the focus moves after the showing has been handled. TRUE
            // says that wparam is the control's handle.
            PostMessageA(dialog, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(dialog, LOCK_PASSWORD), TRUE);
        }
        break;
    case WM_COMMAND:
        if (!ask)
            break;
        if (LOWORD(wparam) == IDOK) {
            lock_win_ok(dialog, ask);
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
        SendMessageA(dialog, WM_SETICON, ICON_BIG, 0);
        SendMessageA(dialog, WM_SETICON, ICON_SMALL, 0);
        // Cleared only while it still names this dialog, so another one's handle is not lost.
        if (lock_window == dialog)
            lock_window = nullptr;
        break;
    }
    return FALSE;
}
