// The native build has no keyboard to poll: Ctrl+Break is never held.
#ifndef _WIN32

#include "core/sysutil.h"

int input_break_pressed()
{
    return 0;
}

#endif
