// The log of external-control exchanges that the test drivers ask for: a file named in
// QUIB_EXTCTL_LOG, to which the driver and the program each append their steps, one line per
// step ("time side process text"), so that one file shows both sides in order of time.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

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
    HANDLE f = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(f, line, (DWORD)n, &written, nullptr);
        CloseHandle(f);
    }
    SetLastError(error);
}

// The program's side of the log (shell/extctl_win.cpp).
void extctl_log(const char *format, ...);
