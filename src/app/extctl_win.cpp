// External control on the window system: the named file mapping of WM_USER+200/201.
#include <windows.h>

#include <cstdarg>

#include "irc/services.h"
#include "app/extctl.h"
#include "app/extctl_log_win.h"
#include "app/services.h"

// A step of an exchange, for the test drivers' log (app/extctl_log_win.h).
void extctl_log(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    extctl_log_line("quib", format, args);
    va_end(args);
}

namespace {

// The size of the mapping itself, not only of the pages it occupies: the section's size
// when the system tells it, never more than the mapped pages.
size_t mapped_size(HANDLE mapping, const void *view)
{
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(view, &info, sizeof info))
        return 0;
    size_t size = info.RegionSize;

    struct SectionBasicInformation {
        PVOID base;
        ULONG attributes;
        LARGE_INTEGER size;
    };
    typedef LONG(WINAPI * QuerySection)(HANDLE, int, PVOID, ULONG, PULONG);
    static QuerySection query = (QuerySection)(void *)GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySection");
    SectionBasicInformation section;
    if (query && query(mapping, 0, &section, sizeof section, nullptr) == 0 && section.size.QuadPart >= 0 &&
        (unsigned long long)section.size.QuadPart < size)
        size = (size_t)section.size.QuadPart;
    return size;
}


int external_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The frame (or no window) means the current connection's status window.
    HWND target = window && window != app_frame_window() ? window : nullptr;
    const int to_status = !target;
    ServerConnection *conn = conn_get_current_with_window(&target);
    if (!conn) {
        extctl_log("no connection");
        return 0;
    }
    // The lookup hands back the window last active; the frame's text runs in the status window.
    if (to_status && conn->status_window)
        target = conn->status_window;

    char name[BUF_NAME];
    extctl_mapping_name(lparam, name);
    HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
    if (!mapping) {
        extctl_log("cannot open the mapping %s: error %lu", name, GetLastError());
        return 0;
    }
    char *view = (char *)MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!view) {
        extctl_log("cannot map %s: error %lu", name, GetLastError());
        CloseHandle(mapping);
        return 0;
    }
    int answer = extctl_exchange(target, message, wparam, view, mapped_size(mapping, view), conn);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    return answer;
}

}  // namespace

int app_external_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message != MSG_EXT_COMMAND && message != MSG_EXT_EVALUATE)
        return 0;
    const ULONGLONG start = GetTickCount64();
    extctl_log("enter %p 0x%x %llu %lld", (void *)window, message, (unsigned long long)wparam, (long long)lparam);
    const int answer = external_message(window, message, wparam, lparam);
    extctl_log("leave %p 0x%x: answer %d after %llu ms", (void *)window, message, answer, GetTickCount64() - start);
    return answer;
}
