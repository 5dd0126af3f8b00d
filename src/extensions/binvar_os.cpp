// Host side of the binary-variable file services (the Windows side is binvar_os_win.cpp).
#ifndef _WIN32
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>

#include "core/ini.h"
#include "core/text.h"
#include "extensions/binvar.h"

// The mode reaches ini_os_fopen unchanged; null comes back as the failure the commands test for.
FILE *binvar_os_open(const char *path, const char *mode)
{
    return ini_os_fopen(path, mode);
}

int binvar_os_seek(FILE *f, int64_t offset, int origin)
{
    return fseeko(f, (off_t)offset, origin) == 0;
}

int binvar_os_tell(FILE *f, int64_t *at)
{
    // ftello gives -1 on failure; *at then becomes 0, so no caller is handed a negative position.
    off_t n = ftello(f);
    *at = n < 0 ? 0 : (int64_t)n;
    return n >= 0;
}

int binvar_os_set_length(FILE *f, int64_t length)
{
    // Bytes still buffered must reach the file before its length changes; written afterwards they
    // could lengthen it again.
    fflush(f);
    return ftruncate(fileno(f), (off_t)length) == 0;
}

void binvar_os_system_drive(char *out, int size)
{
    buf_copy(out, size, "");
}
#endif
