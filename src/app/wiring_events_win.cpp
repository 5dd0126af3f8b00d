// The system record of the script folders' watcher: the worker that waits on the folders and
// posts its notices to the frame, and the reload prompt (dialog 638). Built here since the
// prompt is a dialog of the program; the start-up wiring installs it.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/ids.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "events/scripts.h"
#include "events/scriptwatch.h"
#include "app/wiring_records.h"
#include "win/desktop.h"

namespace {

HANDLE swt_thread = nullptr;
HANDLE swt_stop_event = nullptr;
HWND swt_target = nullptr;

DWORD WINAPI scriptwatch_thread(LPVOID)
{
    HANDLE handles[1 + SCRIPTWATCH_MAX_FOLDERS];
    int count = 0;
    handles[count++] = swt_stop_event;
    // The list is only replaced after this thread has ended.
    int folders = 0;
    for (TextLine *l = scriptwatch_folders; l && folders < SCRIPTWATCH_MAX_FOLDERS; l = l->next, folders++) {
        // Saving by renaming a new copy over the old file changes names, not times.
        HANDLE h = FindFirstChangeNotificationA(l->text, FALSE,
                                                FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE |
                                                    FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_FILE_NAME);
        if (h != INVALID_HANDLE_VALUE)
            handles[count++] = h;
    }
    // From here on a change is kept for the wait below.
    PostMessageA(swt_target, SCRIPTWATCH_MSG_NOTICE, 1, 0);
    for (;;) {
        DWORD r = WaitForMultipleObjects((DWORD)count, handles, FALSE, INFINITE);
        if (r == WAIT_OBJECT_0 || r == WAIT_FAILED || r >= WAIT_ABANDONED_0)
            break;
        DWORD index = r - WAIT_OBJECT_0;
        if (index >= (DWORD)count)
            break;
        Sleep(0);
        PostMessageA(swt_target, SCRIPTWATCH_MSG_NOTICE, 0, 0);
        if (!FindNextChangeNotification(handles[index]))
            break;
    }
    for (int i = 1; i < count; i++)
        FindCloseChangeNotification(handles[i]);
    return 0;
}

int swt_start(TextLine *)
{
    swt_target = app_frame_hwnd;
    swt_stop_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!swt_stop_event)
        return 0;
    swt_thread = CreateThread(nullptr, 0, scriptwatch_thread, nullptr, 0, nullptr);
    if (!swt_thread) {
        CloseHandle(swt_stop_event);
        swt_stop_event = nullptr;
        return 0;
    }
    return 1;
}

void swt_stop()
{
    if (swt_stop_event)
        SetEvent(swt_stop_event);
    if (swt_thread) {
        wait_handle_pumping_messages(swt_thread, INFINITE);
        CloseHandle(swt_thread);
    }
    if (swt_stop_event)
        CloseHandle(swt_stop_event);
    swt_thread = swt_stop_event = nullptr;
}

INT_PTR CALLBACK swt_prompt_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextA(dialog, 101, (const char *)lparam);
        CheckDlgButton(dialog, 102, scriptwatch_reload_init ? BST_CHECKED : BST_UNCHECKED);
        dlg_place(dialog, 0);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            scriptwatch_reload_init = IsDlgButtonChecked(dialog, 102) == BST_CHECKED ? 1 : 0;
            EndDialog(dialog, 1);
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
    }
    return FALSE;
}

int swt_ask(ScriptFile *file)
{
    char name[BUF_PATH], ext[BUF_PATH], text[BUF_LINE];
    buf_copy(name, scriptfile_base_name(file->path));
    char *dot = strrchr(name, '.');
    buf_copy(ext, dot ? dot : "");
    if (dot)
        *dot = 0;
    res_format(text, 3951, name, ext);
    HWND owner = editor_hwnd;
    if (!owner && app_frame_hwnd && IsWindowVisible(app_frame_hwnd) && !IsIconic(app_frame_hwnd))
        owner = app_frame_hwnd;
    return dlg_run_modal(owner, 638, swt_prompt_proc, (LPARAM)text) == 1 ? 1 : 0;
}

const ScriptWatchSeam swt_system = {swt_start, swt_stop, swt_ask};

}  // namespace

const ScriptWatchSeam *wiring_scriptwatch_record()
{
    return &swt_system;
}
