#include <windows.h>

#include <vector>

#include "core/files.h"
#include "core/hooks.h"
#include "core/ids.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "core/text.h"

int wait_handle_pumping_messages(HANDLE handle, DWORD timeout_ms)
{
    if (!handle) return -1;
    // One time-out for the whole wait, however often new input wakes it.
    DWORD start = GetTickCount();
    for (;;) {
        // Thread messages only: window messages stay queued until the wait is over.
        MSG msg;
        while (PeekMessageA(&msg, (HWND)-1, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // Keep the quit request for the main loop.
                PostQuitMessage((int)msg.wParam);
                return -1;
            }
            core_hooks.pretranslate(&msg);
            if (WaitForSingleObject(handle, 0) == WAIT_OBJECT_0) return 0;
        }
        DWORD wait = timeout_ms;
        if (timeout_ms != INFINITE) {
            DWORD spent = GetTickCount() - start;
            wait = spent >= timeout_ms ? 0 : timeout_ms - spent;
        }
        DWORD r = MsgWaitForMultipleObjects(1, &handle, FALSE, wait, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) return 0;
        if (r == WAIT_ABANDONED_0) return 128;
        if (r == WAIT_OBJECT_0 + 1) {
            if (wait == 0) return WAIT_TIMEOUT;
            continue;
        }
        return (int)r;
    }
}

void wait_either_pumping(HANDLE first, HANDLE second, HWND messages_of, UINT held)
{
    HANDLE both[2] = {first, second};
    // A quit request is held until the wait ends: the worker may need served messages to get
    // that far (an automation call reaches this thread's objects through them), and posting it
    // again at once would have every later look find it first.
    int quit = 0, quit_code = 0;
    // So is the held message, taken out of the queue and posted again after: a message a peek
    // looks at and leaves queued is no longer new input, and the wait below sleeps until new
    // input comes, so one posted while a peek of another range ran was left unserved.
    std::vector<MSG> kept;
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, messages_of, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = 1;
                quit_code = (int)msg.wParam;
                continue;
            }
            if (held && msg.message == held) {
                kept.push_back(msg);
                continue;
            }
            core_hooks.pretranslate(&msg);
        }
        if (WaitForMultipleObjects(2, both, FALSE, 0) != WAIT_TIMEOUT)
            break;
        DWORD r = MsgWaitForMultipleObjects(2, both, FALSE, INFINITE, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0 || r == WAIT_OBJECT_0 + 1 || r == WAIT_FAILED)
            break;
    }
    for (const MSG &m : kept)
        PostMessageA(m.hwnd, m.message, m.wParam, m.lParam);
    if (quit)
        PostQuitMessage(quit_code);
}

int shell_execute(const char *file, const char *parameters, int elevate, HANDLE *process)
{
    if (process) *process = nullptr;
    if (!file || !*file) return 0;
    const ShellSeam *shell = shell_seam();
    if (!shell) return 0;
    static char path[BUF_LINE];
    static char params[BUF_LINE];
    buf_copy(path, file);
    path_get_short(path);
    buf_copy(params, parameters ? parameters : "");
    int is_9x = os_9x_level != 0;
    // The administrator test only matters before Vista.
    int admin = (elevate == 1 && !is_9x && !os_vista) ? os_is_admin() : 0;
    const char *verb = shell_execute_verb(elevate, is_9x, os_vista, admin);
    const char *args = params[0] ? params : nullptr;
    if (!process) return shell->execute && shell->execute(verb, path, args, settings_folder) > 32 ? 1 : 0;
    return shell->execute_ex && shell->execute_ex(verb, path, args, settings_folder, process) ? 1 : 0;
}
