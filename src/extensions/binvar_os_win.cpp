// Windows side of the binary-variable file services.
#include <io.h>
#include <share.h>
#include <windows.h>

#include <cstdio>

#include "core/text.h"
#include "extensions/binvar.h"

FILE *binvar_os_open(const char *path, const char *mode)
{
    // _SH_DENYNO lets other programs keep reading and writing the file while it is open here.
    return _fsopen(path, mode, _SH_DENYNO);
}

int binvar_os_seek(FILE *f, int64_t offset, int origin)
{
    return _fseeki64(f, offset, origin) == 0;
}

int binvar_os_tell(FILE *f, int64_t *at)
{
    int64_t n = _ftelli64(f);
    *at = n < 0 ? 0 : n;
    return n >= 0;
}

int binvar_os_set_length(FILE *f, int64_t length)
{
    fflush(f);
    if (_chsize_s(_fileno(f), length) == 0)
        return 1;
    // The older call takes a 32-bit long, so it is tried only for lengths up to 0x7FFFFFFF.
    return length >= 0 && length <= 0x7FFFFFFF && _chsize(_fileno(f), (long)length) == 0;
}

void binvar_os_system_drive(char *out, int size)
{
    char folder[MAX_PATH];
    UINT n = GetWindowsDirectoryA(folder, MAX_PATH);
    // A folder too long for the buffer makes n the size needed, hence the upper bound.
    // "C:\Windows" is cut to "C:"; a network folder has no colon there and gives an empty drive.
    if (n >= 2 && n < MAX_PATH && folder[1] == ':') {
        folder[2] = 0;
        buf_copy(out, size, folder);
    } else {
        buf_copy(out, size, "");
    }
}
