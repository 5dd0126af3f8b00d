// The native build has no child windows to activate, minimise or list.
#ifndef _WIN32

#include "script/msgcmds.h"

static void msg_host_no_window(HWND) {}

const MsgWindowOps msg_window_ops_system = {msg_host_no_window, msg_host_no_window, msg_host_no_window};

#endif
