// The native build has no running instances to hand a link to.
#ifndef _WIN32

#include "app/cmdline.h"

int cmdline_hand_off_link(const char *link)
{
    return 0;
}

#endif
