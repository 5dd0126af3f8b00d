#include <windows.h>

#include "core/ids.h"
#include "shell/services.h"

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
            msg_pretranslate_dispatch(&msg);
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
