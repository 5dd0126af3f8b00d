// The system record of the value store's mover: dialog 837, which offers to move an older
// copy's settings out of the virtualised store, and the system side of starting and watching
// the mover. Built here since the dialog is one of the program's; the start-up wiring
// installs it.
#include <windows.h>

#include "core/files.h"
#include "core/ids.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "events/services.h"
#include "media/vstore.h"
#include "app/wiring_records.h"
#include "win/desktop.h"

// Runs the dialog that offers to move the settings, and starts and watches the mover process. OK
// leads to vstore_ok, which either skips the move or starts the mover and a timer; each tick polls
// it until vstore_finish posts VSTORE_DONE, which ends the dialog or lets the user choose again.
// vstore_moved and vstore_waiting carry the state between these messages, so only one such dialog
// can run at a time.
INT_PTR CALLBACK vstore_dlgproc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);

namespace {

// Lies in the range from WM_APP (0x8000) up, so it cannot clash with the system's own messages.
constexpr UINT VSTORE_DONE = 0x8064;  // lParam: 1 end the dialog, 0 the move failed
constexpr UINT_PTR VSTORE_TIMER = 100;
constexpr int VSTORE_PATH = 100, VSTORE_OPEN = 101, VSTORE_MOVE = 102, VSTORE_BACKUP = 103, VSTORE_IGNORE = 104;

int vstore_win_temp(char *out)
{
    char path[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof path, path);
    // 0 means failure, and a result as large as the buffer or larger is the size needed, with no
    // usable path written.
    if (!n || n >= sizeof path)
        return 0;
    buf_copy(out, BUF_PATH, path);
    path_add_trailing_slash(out);
    return 1;
}

int vstore_win_launch(const char *params, void **process)
{
    *process = nullptr;
    char exe[BUF_PATH];
    if (!settings_folder_system_seam()->exe_path(exe))
        return 0;
    HANDLE handle = nullptr;
    // A launch that yields no process handle counts as failed, since the mover could not be
    // watched.
    if (!shell_execute(exe, params, 1, &handle) || !handle)
        return 0;
    *process = handle;
    return 1;
}

int vstore_win_running(void *process)
{
    // Waiting 0 ms only asks: a timeout means still running, while a finished process, a failed
    // wait or null gives 0.
    return process && WaitForSingleObject((HANDLE)process, 0) == WAIT_TIMEOUT;
}

void vstore_win_close(void *process)
{
    // Closing the handle does not stop the process.
    if (process)
        CloseHandle((HANDLE)process);
}

// The dialog's end: 2 once the files moved.
int vstore_moved;

int vstore_win_dialog(const char *store)
{
    vstore_moved = 0;
    INT_PTR r = dlg_run_modal(nullptr, VSTORE_DIALOG, vstore_dlgproc, (LPARAM)store);
    // Any other end, a dialog that could not be opened included, is reported as 1.
    return r == 2 ? 2 : 1;
}

void vstore_win_warn(void *owner, const char *text, const char *caption)
{
    MessageBoxA((HWND)owner, text, caption, MB_OK | MB_ICONWARNING);
}

const VstoreSeam vstore_win_seam = {vstore_win_temp,  vstore_win_launch, vstore_win_running,
                                    vstore_win_close, vstore_win_dialog, vstore_win_warn};

HCURSOR vstore_old_cursor;
int vstore_waiting;  // the mover works: the wait cursor stays over the dialog

void vstore_enable(HWND dialog, BOOL on)
{
    // IDOK is among them, so a second press cannot start another mover while one works.
    for (int id : {VSTORE_OPEN, VSTORE_MOVE, VSTORE_BACKUP, VSTORE_IGNORE, IDOK})
        EnableWindow(GetDlgItem(dialog, id), on);
}

void vstore_finish(HWND dialog, int result)
{
    if (vstore_waiting) {
        SetCursor(vstore_old_cursor);
        vstore_old_cursor = nullptr;
        vstore_waiting = 0;
    }
    // Set before the message is posted, because the VSTORE_DONE handler reads it to choose between
    // 2 and 1.
    if (result == 1)
        vstore_moved = 1;
    PostMessageA(dialog, VSTORE_DONE, 0, result);
}

void vstore_ok(HWND dialog)
{
    vstore_enable(dialog, FALSE);
    if (IsDlgButtonChecked(dialog, VSTORE_IGNORE) == BST_CHECKED) {
        // Ignoring ends the dialog as a success but leaves vstore_moved at 0, so the result is 1,
        // not 2.
        PostMessageA(dialog, VSTORE_DONE, 0, 1);
        return;
    }
    vstore_old_cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    vstore_waiting = 1;
    char store[BUF_PATH], data[BUF_PATH];
    GetDlgItemTextA(dialog, VSTORE_PATH, store, BUF_PATH);
    // Without the folder, data is emptied so that the mover is not started with an uninitialised
    // buffer.
    if (!path_appdata_folder(data, 5))
        buf_clear(data);
    int save = IsDlgButtonChecked(dialog, VSTORE_BACKUP) == BST_CHECKED ? 1 : 0;
    if (vstore_start_mover(store, data, save))
        SetTimer(dialog, VSTORE_TIMER, 500, nullptr);
    else
        vstore_finish(dialog, 0);
}

}  // namespace

const VstoreSeam *wiring_vstore_record() { return &vstore_win_seam; }

INT_PTR CALLBACK vstore_dlgproc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam)
{
    switch (msg) {
    case WM_INITDIALOG:
        dlg_set_icon(dialog, 1);
        MessageBeep(MB_ICONINFORMATION);
        SetDlgItemTextA(dialog, VSTORE_PATH, lparam ? (const char *)lparam : "");
        CheckDlgButton(dialog, VSTORE_MOVE, BST_CHECKED);
        CheckDlgButton(dialog, VSTORE_BACKUP, BST_UNCHECKED);
        CheckDlgButton(dialog, VSTORE_IGNORE, BST_UNCHECKED);
        dlg_place(dialog, 4);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wparam) == VSTORE_OPEN) {
            char path[BUF_PATH];
            GetDlgItemTextA(dialog, VSTORE_PATH, path, BUF_PATH);
            shell_open_path(path, SHELL_OPEN_EXPLORE);
        } else if (LOWORD(wparam) == IDOK) {
            vstore_ok(dialog);
        }
        // Esc arrives as IDCANCEL and is swallowed here, so it does not close the dialog either.
        return TRUE;
    case WM_TIMER:
        if (wparam == VSTORE_TIMER) {
            // Each wait is a single shot: the timer stops before the poll and is set again only
            // while the answer is 2, for still working.
            KillTimer(dialog, VSTORE_TIMER);
            int r = vstore_poll();
            if (r == 2)
                SetTimer(dialog, VSTORE_TIMER, 500, nullptr);
            else
                vstore_finish(dialog, r);
        }
        return TRUE;
    case VSTORE_DONE:
        if (lparam == 1) {
            // 2 tells the caller that files were moved, 1 that the user chose to ignore them.
            EndDialog(dialog, vstore_moved ? 2 : 1);
        } else {
            // The controls stay disabled until the warning is dismissed.
            vstore_seam_in_use()->warn(dialog, vstore_failed_text, vstore_failed_caption);
            // The user may choose anew.
            vstore_enable(dialog, TRUE);
        }
        return TRUE;
    case WM_SYSCOMMAND:
        // No way out but a choice: the close box does nothing.
        if ((wparam & 0xFFF0) == SC_CLOSE) {
            // A dialog procedure returns its message result through this slot. The mask above
            // drops the low four bits, which the system uses itself: 0xF063 still counts as
            // SC_CLOSE, 0xF060.
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        return TRUE;
    case WM_SETCURSOR:
        if (!vstore_waiting)
            return FALSE;
        // Mouse movement would otherwise bring the normal cursor back; the TRUE result stops
        // further handling.
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_DESTROY:
        // Stops a timer that may still be running when the dialog goes.
        KillTimer(dialog, VSTORE_TIMER);
        dlg_set_icon(dialog, 0);
        return FALSE;
    }
    return FALSE;
}
