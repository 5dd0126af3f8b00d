// The native build loads no DLLs: every file fails to open; tests put their own loader.
#ifndef _WIN32

#include "extensions/dll.h"

namespace {
// Fills dll_system_seam with stubs that touch nothing. Loading and finding give null and starting
// a call gives 0, so no call gets under way, while unloading and thread waits answer 1.
void *dll_host_load(const char *)
{
    return nullptr;
}
void dll_host_free(void *) {}
void *dll_host_find(void *, const char *)
{
    return nullptr;
}
int dll_host_call(void *, HWND, HWND, char *, char *, int, int)
{
    return 0;
}
void dll_host_call_load(void *, DllLoadInfo *) {}
int dll_host_call_unload(void *, int)
{
    return 1;
}
int dll_host_start(DllCall *)
{
    return 0;
}
void dll_host_post(DllCall *) {}
void dll_host_close(void *) {}
int dll_host_wait_thread(void *, unsigned)
{
    return 1;
}
}  // namespace

// Filled by position, so the order must match DllSeam's fields and the Windows table.
const DllSeam dll_system_seam = {dll_host_load,        dll_host_free,  dll_host_find, dll_host_call,
                                 dll_host_call_load,   dll_host_call_unload, dll_host_start, dll_host_post,
                                 dll_host_close,       dll_host_wait_thread};

#endif
