// The frame and window calls of the DCC and network commands.
#include <windows.h>

#include "core/process.h"
#include "script/netcmds.h"

namespace {

void netcmds_menu(int id)
{
    if (app_frame_hwnd)
        SendMessageA(app_frame_hwnd, WM_COMMAND, (WPARAM)id, 0);
}

void netcmds_set_title(HWND window, const char *title)
{
    if (window && IsWindow(window))
        SetWindowTextA(window, title);
}

}  // namespace

NetCommandOps net_command_system_ops()
{
    return {netcmds_menu, netcmds_set_title};
}
