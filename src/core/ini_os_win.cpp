// Windows side of the INI layer's file services.
#include <windows.h>

#include "core/ini.h"

// Serves the settings layer's file state, atomic swap, attribute, open and delete requests with
// ANSI Win32 calls and the C runtime. No state is kept between calls, so they may come in any
// order.
int ini_os_state(const char *path, IniFileState *out)
{
    *out = IniFileState{};
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path || !GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return 0;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return 0;
    out->exists = 1;
    out->readonly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 1 : 0;
    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32: high 1
    // and low 5 give 4294967301.
    out->size = ((long long)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    out->mtime = ((long long)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime;
    return 1;
}

int ini_os_replace(const char *source, const char *target)
{
    // One rename that replaces the target; on failure the target keeps its old contents.
    return MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 1 : 0;
}

void file_clear_readonly(const char *path)
{
    if (!path || !*path)
        return;
    DWORD attr = GetFileAttributesA(path);
    if (attr == INVALID_FILE_ATTRIBUTES)
        return;
    if (attr & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE))
        return;
    const DWORD clear = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    // The call replaces the whole attribute set, so the bits to keep are passed back with it.
    if (attr & clear)
        SetFileAttributesA(path, attr & ~clear);
}

FILE *ini_os_fopen(const char *path, const char *mode) { return fopen(path, mode); }

int ini_os_remove(const char *path) { return DeleteFileA(path) ? 1 : 0; }
