// POSIX file handles of logs for the native build; paths written with '\' use '/'.
#ifndef _WIN32

#include <fcntl.h>
#include <unistd.h>

#include "core/text.h"
#include "display/log.h"

// Keeps a log handle as a POSIX descriptor inside an intptr_t, with LOG_CLOSED standing for no
// file. Opening converts the path in a buffer of its own, so the caller's text stays unchanged,
// and the other calls test for LOG_CLOSED before they touch the descriptor.
static void to_posix(const char *path, char *out)
{
    buf_copy(out, BUF_PATH, path);
    for (char *p = out; *p; p++)
        if (*p == '\\')
            *p = '/';
}

intptr_t logf_open(const char *path, int mode)
{
    char p[BUF_PATH];
    to_posix(path, p);
    // O_APPEND puts every write at the file's end, wherever a seek left the position. Mode 1 fails
    // on a missing log instead of creating it.
    int fd = mode == 0 ? open(p, O_WRONLY | O_CREAT | O_APPEND, 0644) : open(p, O_RDONLY);
    return fd < 0 ? LOG_CLOSED : (intptr_t)fd;
}

int logf_write(intptr_t file, const void *data, int length)
{
    return file == LOG_CLOSED ? -1 : (int)write((int)file, data, (size_t)length);
}

int64_t logf_seek(intptr_t file, int64_t offset, int from_end)
{
    if (file == LOG_CLOSED)
        return -1;
    return (int64_t)lseek((int)file, (off_t)offset, from_end ? SEEK_END : SEEK_SET);
}

int logf_read(intptr_t file, void *data, int length)
{
    return file == LOG_CLOSED ? -1 : (int)read((int)file, data, (size_t)length);
}

void logf_close(intptr_t file)
{
    if (file != LOG_CLOSED)
        close((int)file);
}

#endif
