// The native build has no child windows to create, activate or minimise.
#ifndef _WIN32

#include "core/wintypes.h"

struct ServerConnection;

HWND echo_create_message_window(ServerConnection *)
{
    return nullptr;
}

void echo_activate(HWND) {}

void echo_minimize(HWND) {}

#endif
