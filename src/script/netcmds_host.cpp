// The native build has no frame: menu commands and window titles go nowhere.
#ifndef _WIN32

#include "script/netcmds.h"

namespace {

void netcmds_host_menu(int) {}
void netcmds_host_title(HWND, const char *) {}

}  // namespace

NetCommandOps net_command_system_ops()
{
    return {netcmds_host_menu, netcmds_host_title};
}

#endif
