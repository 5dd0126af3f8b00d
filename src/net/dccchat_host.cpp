// The chat accept dialog on the build host: there are no dialogs, so an offer is never
// accepted by asking.
#include "net/dccchat.h"

#ifndef _WIN32

int dcc_chat_accept_dialog(HWND, DccChatSession *, int *minimised)
{
    if (minimised)
        *minimised = 0;
    return 0;
}

#endif
