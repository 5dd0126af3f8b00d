// Stand-ins for core services that are not written yet: each answers the neutral value
// its callers accept and notes its call.
#include "core/standin.h"
#include "core/sysutil.h"

#ifndef _WIN32
// The native build has no account rights to ask about (desktop_win.cpp answers on Windows).
int os_is_admin()
{
    standin_called("os_is_admin");
    return 0;
}
#endif
