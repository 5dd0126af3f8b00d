// The window operations of the message commands.
#include <windows.h>

#include "script/msgcmds.h"
#include "shell/childwin.h"

static void msg_win_activate(HWND window)
{
    win_activate_child(window, 0);
}

static void msg_win_minimize(HWND window)
{
    win_minimize(window, 1);
}

static void msg_win_clear_list(HWND window)
{
    if (window && IsWindow(window))
        SendMessageA(window, LB_RESETCONTENT, 0, 0);
}

const MsgWindowOps msg_window_ops_system = {msg_win_activate, msg_win_minimize, msg_win_clear_list};
