// The log of external-control exchanges that the test drivers ask for: a file named in
// QUIB_EXTCTL_LOG, to which the driver and the program each append their steps, one line per
// step ("time side process text"), so that one file shows both sides in order of time.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Appends one line as "who" to the log, if one is named; the caller's last error stays as it
// was. One append per line: lines of processes writing at the same time never mix.
inline void extctl_log_line(const char *who, const char *format, va_list args)
{
    const char *path = std::getenv("QUIB_EXTCTL_LOG");
    if (!path || !*path)
        return;
    const DWORD error = GetLastError();
    SYSTEMTIME t;
    GetLocalTime(&t);
    char line[1024];
    int n = std::snprintf(line, sizeof line, "%02u:%02u:%02u.%03u %s %lu ", t.wHour, t.wMinute, t.wSecond,
                          t.wMilliseconds, who, (unsigned long)GetCurrentProcessId());
    if (n > 0 && n < (int)sizeof line - 2)
        n += std::vsnprintf(line + n, sizeof line - 2 - n, format, args);
    if (n < 0)
        n = 0;
    if (n > (int)sizeof line - 2)
        n = (int)sizeof line - 2;
    line[n++] = '\n';
    // The file stays open between lines: an open under Wine walks every folder of the path
    // in the Wine server, and a test logs several lines per request. The probe is told a
    // new path per instance, so a change of path opens the new file.
    static SRWLOCK lock = SRWLOCK_INIT;
    static HANDLE file = INVALID_HANDLE_VALUE;
    static char open_path[MAX_PATH];
    AcquireSRWLockExclusive(&lock);
    if (file == INVALID_HANDLE_VALUE || std::strncmp(open_path, path, sizeof open_path) != 0) {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        std::snprintf(open_path, sizeof open_path, "%s", file != INVALID_HANDLE_VALUE ? path : "");
    }
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, line, (DWORD)n, &written, nullptr);
    }
    ReleaseSRWLockExclusive(&lock);
    SetLastError(error);
}

// The program's side of the log (app/extctl_win.cpp).
void extctl_log(const char *format, ...);
