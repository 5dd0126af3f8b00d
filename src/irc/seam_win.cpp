// Windows Sockets start here (the engine's system record is the program's).
#include <winsock2.h>
#include <windows.h>

#include <cstdio>

#include "core/resstr.h"
#include "irc/engine.h"

int sock_startup()
{
    WSADATA data;
    int error = WSAStartup(MAKEWORD(1, 1), &data);
    if (!error)
        return 1;
    char text[BUF_LINE];
    snprintf(text, sizeof text, res_string(6014, nullptr), sock_error_text(error));
    MessageBoxA(nullptr, text, "Quib", MB_OK | MB_ICONERROR);
    return 0;
}
