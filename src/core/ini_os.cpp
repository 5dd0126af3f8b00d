// Host side of the INI layer's file services (the Windows side is in ini_os_win.cpp).
// The program writes paths with '\'; here they are used with '/'.
#ifndef _WIN32
#include <sys/stat.h>

#include <cstdio>

#include "core/ini.h"
#include "core/text.h"

namespace {

void ini_to_posix(const char *path, char (&out)[BUF_PATH])
{
    buf_copy(out, path);
    for (char *p = out; *p; p++)
        if (*p == '\\')
            *p = '/';
}

}  // namespace

int ini_os_state(const char *path, IniFileState *out)
{
    *out = IniFileState{};
    if (!path)
        return 0;
    char p[BUF_PATH];
    ini_to_posix(path, p);
    struct stat st;
    if (stat(p, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    out->exists = 1;
    out->readonly = (st.st_mode & S_IWUSR) ? 0 : 1;
    out->size = (long long)st.st_size;
    out->mtime = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return 1;
}

int ini_os_replace(const char *source, const char *target)
{
    char a[BUF_PATH], b[BUF_PATH];
    ini_to_posix(source, a);
    ini_to_posix(target, b);
    // rename() swaps the directory entry in one step and leaves target alone on failure.
    return std::rename(a, b) == 0 ? 1 : 0;
}

FILE *ini_os_fopen(const char *path, const char *mode)
{
    char p[BUF_PATH];
    ini_to_posix(path, p);
    return std::fopen(p, mode);
}

int ini_os_remove(const char *path)
{
    char p[BUF_PATH];
    ini_to_posix(path, p);
    return std::remove(p) == 0 ? 1 : 0;
}

void file_clear_readonly(const char *path)
{
    if (!path || !*path)
        return;
    char p[BUF_PATH];
    ini_to_posix(path, p);
    struct stat st;
    if (stat(p, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (!(st.st_mode & S_IWUSR))
        chmod(p, st.st_mode | S_IWUSR);
}
#endif
