// Desktop services for the native build, which has no windows and no other programs
// (desktop_win.cpp answers on Windows).
#ifndef _WIN32

#include <cstring>
#include <string>

#include "win/desktop.h"

// No windows: nothing is shown.
int desktop_window_state(HWND window)
{
    return 0;
}

// The units of the system font a Windows dialog uses by default.
long desktop_dialog_base_units()
{
    return (16L << 16) | 8;
}

// No windows of other programs to cover the screen.
int desktop_fullscreen_app()
{
    return 0;
}

// A clipboard of the process's own, so that copying can be checked.
static std::string desktop_host_clipboard;

int clipboard_set_text(Window *, const char *text, int append)
{
    desktop_host_clipboard = (append ? desktop_host_clipboard : std::string()) + (text ? text : "");
    return 1;
}

char *clipboard_get_text(int)
{
    return desktop_host_clipboard.empty() ? nullptr : strdup(desktop_host_clipboard.c_str());
}

// The process's own clipboard keeps one text for every kind.
int clipboard_shown_kind(int kind)
{
    return kind;
}

#endif
