// The window operations of /echo -d and /dqwindow.
#include "irc/services.h"
#include "app/childwin.h"
#include "win/window.h"

HWND echo_create_message_window(ServerConnection *conn)
{
    return win_create("Message Window", WIN_KIND_QUERY, 2, 0, conn, &conn->message_window);
}

void echo_activate(HWND window)
{
    win_activate_child(window, 0);
}

void echo_minimize(HWND window)
{
    win_minimize(window, 1);
}
