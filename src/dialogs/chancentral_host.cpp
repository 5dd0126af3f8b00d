// The native build shows no dialogs: channel central never opens there.
#ifndef _WIN32

#include "dialogs/chantools.h"

static INT_PTR chancentral_host_run(Window *, ServerConnection *)
{
    return 0;
}

static void chancentral_host_buttons(HWND, int) {}

static void chancentral_host_end(HWND, int) {}

const ChanCentralUi *chancentral_system_ui()
{
    static const ChanCentralUi none = {chancentral_host_run, chancentral_host_buttons, chancentral_host_end};
    return &none;
}

#endif
