// Desktop services for the native build, which has no account rights to ask about
// (desktop_win.cpp answers on Windows).
#ifndef _WIN32

#include "core/desktop.h"

int os_is_admin()
{
    return 0;
}

// No windows of other programs to cover the screen.
int desktop_fullscreen_app()
{
    return 0;
}

#endif
