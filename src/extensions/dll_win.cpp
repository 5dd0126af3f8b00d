// The system's module loader and worker threads for script DLL calls.
#include <windows.h>

#include "core/process.h"
#include "extensions/dll.h"
#include "extensions/services.h"
#include "core/ids.h"

namespace {

typedef int(WINAPI *DllProc)(HWND, HWND, char *, char *, BOOL, BOOL);
typedef void(WINAPI *DllLoadProc)(DllLoadInfo *);
typedef int(WINAPI *DllUnloadProc)(int);

void *dll_win_load(const char *path)
{
    return (void *)LoadLibraryA(path);
}

void dll_win_free(void *module)
{
    FreeLibrary((HMODULE)module);
}

void *dll_win_find(void *module, const char *name)
{
    return (void *)GetProcAddress((HMODULE)module, name);
}

int dll_win_call(void *proc, HWND main, HWND window, char *data, char *parms, int show, int nopause)
{
    return ((DllProc)proc)(main, window, data, parms, show, nopause);
}

void dll_win_call_load(void *proc, DllLoadInfo *info)
{
    ((DllLoadProc)proc)(info);
}

int dll_win_call_unload(void *proc, int reason)
{
    return ((DllUnloadProc)proc)(reason);
}

void dll_win_started(void *event)
{
    SetEvent((HANDLE)event);
}

DWORD WINAPI dll_win_thread(void *arg)
{
    DllCall *call = (DllCall *)arg;
    dll_worker_run(call, dll_win_started, call->start_event);
    return 0;
}

int dll_win_start(DllCall *call)
{
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!event)
        return 0;
    call->start_event = event;
    HANDLE thread = CreateThread(nullptr, 0, dll_win_thread, call, CREATE_SUSPENDED, nullptr);
    if (!thread) {
        CloseHandle(event);
        call->start_event = nullptr;
        return 0;
    }
    call->thread = thread;
    ResumeThread(thread);
    // Thread messages only while the worker takes its inputs.
    wait_either_pumping(event, thread, (HWND)-1);
    // The worker no longer reads the event once it has signalled it. The call itself may be
    // finished and freed by a message served during the wait: it is not touched again.
    CloseHandle(event);
    return 1;
}

void dll_win_post(DllCall *call)
{
    PostMessageA(app_frame_hwnd, DLL_MSG_THREAD_DONE, 0, (LPARAM)call);
}

void dll_win_close(void *handle)
{
    CloseHandle((HANDLE)handle);
}

int dll_win_wait_thread(void *thread, unsigned ms)
{
    return WaitForSingleObject((HANDLE)thread, ms) != WAIT_TIMEOUT;
}

}  // namespace

const DllSeam dll_system_seam = {dll_win_load,      dll_win_free,        dll_win_find,  dll_win_call,
                                 dll_win_call_load, dll_win_call_unload, dll_win_start, dll_win_post,
                                 dll_win_close,     dll_win_wait_thread};
