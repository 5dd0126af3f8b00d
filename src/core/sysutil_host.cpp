// The native build has no keyboard to poll (Ctrl+Break is never held) and no Windows
// version to detect.
#ifndef _WIN32

#include "core/sysutil.h"

int input_break_pressed()
{
    return 0;
}

// No system version record to read: the state of a failed query.
char *os_detect_version(char *out)
{
    return os_apply_version(0, 0, 0, 0, out);
}

#endif
