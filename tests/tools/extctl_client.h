// The probe's external-control client: drives a running Quib the way other programs do.
//   command <wparam> <text> [lparam] [size] [window]
//                                             WM_USER+200 through the mapping "Quib<lparam>",
//                                             to the frame or the given window
//   evaluate <text> [lparam] [size]           WM_USER+201 likewise
//   copydata <wparam> <text> [size]           WM_COPYDATA with a block of size bytes
//   send <message> <wparam> <lparam> [count]  SendMessage to the frame count times (default 1),
//                                             one after the other; prints the last answer
//   post <message> <wparam> <lparam>          PostMessage to the frame
// The mapping is made size bytes large (default 4096); a text longer than that is written
// without its NUL. Numbers may be given in hex (0x...). Exit code 2: no frame.
// With QUIB_EXTCTL_LOG set to a file, every step of an exchange (the window found, each send's
// result, error and time) is appended there as one line, so a run that dies without printing
// still tells how far it got.
#pragma once

#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/extctl_log_win.h"

namespace extctl_client {

inline std::string escape(const char *s, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)s[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c >= 0x7f) {
            char b[8];
            snprintf(b, sizeof b, "\\u%04x", c);
            out += b;
        } else {
            out += (char)c;
        }
    }
    return out;
}

inline unsigned long long number(const char *text)
{
    return strtoull(text, nullptr, 0);
}

// One step of the exchange for the log (app/extctl_log_win.h).
inline void log(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    extctl_log_line("probe", format, args);
    va_end(args);
}

// Sends with a time limit so that a hung program does not hang the tests. The limit alone
// decides: a program busy for a few seconds on a loaded machine counts as hung to
// SMTO_ABORTIFHUNG, and the message was then never delivered.
inline LRESULT send(HWND window, UINT message, WPARAM wparam, LPARAM lparam, int *ok)
{
    DWORD_PTR result = 0;
    const ULONGLONG start = GetTickCount64();
    SetLastError(0);
    *ok = SendMessageTimeoutA(window, message, wparam, lparam, SMTO_NORMAL, 60000, &result) != 0;
    log("send %p 0x%x %llu %lld: ok %d error %lu answer %lld after %llu ms", (void *)window, message,
        (unsigned long long)wparam, (long long)lparam, *ok, GetLastError(), (long long)result,
        GetTickCount64() - start);
    return (LRESULT)result;
}

inline int exchange(HWND frame, UINT message, WPARAM wparam, const char *text, LPARAM lparam, size_t size)
{
    char name[64];
    if (lparam == 0)
        snprintf(name, sizeof name, "Quib");
    else
        snprintf(name, sizeof name, "Quib%u", (unsigned)lparam);
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, (DWORD)size, name);
    if (!mapping) {
        fprintf(stderr, "extctl: cannot create the mapping %s\n", name);
        return 3;
    }
    char *view = (char *)MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size);
    if (!view) {
        CloseHandle(mapping);
        fprintf(stderr, "extctl: cannot map %s\n", name);
        return 3;
    }
    size_t n = strlen(text);
    memcpy(view, text, n < size ? n + 1 : size);
    int ok = 0;
    LRESULT answer = send(frame, message, wparam, lparam, &ok);
    size_t len = 0;
    while (len < size && view[len])
        len++;
    const std::string reply = escape(view, len);
    log("mapping %s: %lu bytes back: %.200s", name, (unsigned long)len, reply.c_str());
    printf("{\"answer\":%lld,\"delivered\":%d,\"text\":\"%s\"}\n", (long long)answer, ok, reply.c_str());
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    return ok ? 0 : 1;
}

inline int copydata(HWND frame, WPARAM wparam, const char *text, long size)
{
    std::vector<char> block(text, text + strlen(text) + 1);
    if (size < 0)
        size = (long)block.size();
    block.resize((size_t)size + 1, 0);
    COPYDATASTRUCT data = {0, (DWORD)size, size ? block.data() : nullptr};
    int ok = 0;
    LRESULT answer = send(frame, WM_COPYDATA, wparam, (LPARAM)&data, &ok);
    printf("{\"answer\":%lld,\"delivered\":%d}\n", (long long)answer, ok);
    return ok ? 0 : 1;
}

// Runs one of the client's commands; -1 when the command is not one of them.
inline int run(HWND frame, int argc, char **argv)
{
    const char *cmd = argv[1];
    auto arg = [&](int i, const char *def) { return argc > i ? argv[i] : def; };
    if (!strcmp(cmd, "command") || !strcmp(cmd, "evaluate") || !strcmp(cmd, "copydata") || !strcmp(cmd, "send") ||
        !strcmp(cmd, "post")) {
        if (!frame)
            return 2;
    } else {
        return -1;
    }
    if (!strcmp(cmd, "command"))
        return exchange(number(arg(6, "0")) ? (HWND)(uintptr_t)number(arg(6, "0")) : frame, WM_USER + 200, (WPARAM)number(arg(2, "1")), arg(3, ""), (LPARAM)number(arg(4, "0")),
                        (size_t)number(arg(5, "4096")));
    if (!strcmp(cmd, "evaluate"))
        return exchange(frame, WM_USER + 201, 0, arg(2, ""), (LPARAM)number(arg(3, "0")),
                        (size_t)number(arg(4, "4096")));
    if (!strcmp(cmd, "copydata"))
        return copydata(frame, (WPARAM)number(arg(2, "1")), arg(3, ""), argc > 4 ? atol(argv[4]) : -1);
    const UINT message = (UINT)number(arg(2, "0"));
    const WPARAM wparam = (WPARAM)number(arg(3, "0"));
    const LPARAM lparam = (LPARAM)number(arg(4, "0"));
    if (!strcmp(cmd, "post")) {
        // A window handle after the parameters posts there instead of to the frame.
        HWND target = number(arg(5, "0")) ? (HWND)(uintptr_t)number(arg(5, "0")) : frame;
        return PostMessageA(target, message, wparam, lparam) ? 0 : 1;
    }
    // Repeats in one process: a Wine process start costs more than many messages.
    const long count = (long)number(arg(5, "1"));
    HWND target = number(arg(6, "0")) ? (HWND)(uintptr_t)number(arg(6, "0")) : frame;
    int ok = 0;
    LRESULT answer = 0;
    for (long i = 0; i < count || i == 0; i++) {
        answer = send(target, message, wparam, lparam, &ok);
        if (!ok)
            break;
    }
    printf("{\"answer\":%lld,\"delivered\":%d}\n", (long long)answer, ok);
    return ok ? 0 : 1;
}

}  // namespace extctl_client
