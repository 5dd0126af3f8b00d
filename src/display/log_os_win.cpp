// Win32 file handles of logs: writers share reading and writing, the backward reader
// shares reading only, so it never reads a log a window holds open.
#include <windows.h>

#include "display/log.h"

intptr_t logf_open(const char *path, int mode)
{
    HANDLE h;
    if (mode == 0) {
        h = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    }
    return h == INVALID_HANDLE_VALUE ? LOG_CLOSED : (intptr_t)h;
}

int logf_write(intptr_t file, const void *data, int length)
{
    DWORD done = 0;
    if (file == LOG_CLOSED || !WriteFile((HANDLE)file, data, (DWORD)length, &done, nullptr))
        return -1;
    return (int)done;
}

int64_t logf_seek(intptr_t file, int64_t offset, int from_end)
{
    LARGE_INTEGER to, now;
    to.QuadPart = offset;
    if (file == LOG_CLOSED || !SetFilePointerEx((HANDLE)file, to, &now, from_end ? FILE_END : FILE_BEGIN))
        return -1;
    return now.QuadPart;
}

int logf_read(intptr_t file, void *data, int length)
{
    DWORD done = 0;
    if (file == LOG_CLOSED || !ReadFile((HANDLE)file, data, (DWORD)length, &done, nullptr))
        return -1;
    return (int)done;
}

void logf_close(intptr_t file)
{
    if (file != LOG_CLOSED)
        CloseHandle((HANDLE)file);
}
