// The native build has no frame: the desktop commands change settings and lists only.
#ifndef _WIN32

#include "script/deskcmds.h"

namespace {

void deskcmds_host_show(char) {}
void deskcmds_host_on_top(int) {}
int deskcmds_host_lock()
{
    return 1;
}
void deskcmds_host_menu(int) {}
void deskcmds_host_tray_page(const char *, int) {}
void deskcmds_host_chancentral(ServerConnection *) {}
void deskcmds_host_window(HWND) {}
int deskcmds_host_clipboard(Window *, const char *, int)
{
    return 0;
}

}  // namespace

DesktopCommandOps desktop_command_system_ops()
{
    return {deskcmds_host_show,      deskcmds_host_on_top,       deskcmds_host_lock,
            deskcmds_host_menu,      deskcmds_host_tray_page,    deskcmds_host_chancentral,
            deskcmds_host_window,    deskcmds_host_window,       deskcmds_host_clipboard};
}

#endif
