// The native build has no list boxes: a list target refuses every line.
#ifndef _WIN32

#include "extensions/finder.h"

int finder_os_list_add(Window *, const char *, uint32_t)
{
    return 0;
}

#endif
