// Handing an irc: link to an instance that is already running.
#include <windows.h>

#include <cstring>

#include "app/cmdline.h"
#include "app/extctl.h"

namespace {

struct HandOff {
    const char *link;
    int taken;
};

BOOL CALLBACK offer_link(HWND window, LPARAM param)
{
    HandOff *handoff = (HandOff *)param;
    char name[16];
    if (!GetClassNameA(window, name, sizeof name) || strcmp(name, "Quib") != 0)
        return TRUE;
    // The probe: an empty block that a running frame answers with 1.
    COPYDATASTRUCT probe = {0, 0, nullptr};
    if (SendMessageA(window, WM_COPYDATA, 0, (LPARAM)&probe) != 1)
        return TRUE;
    SetForegroundWindow(window);
    char block[EXTCTL_TEXT_MAX];
    memset(block, 0, sizeof block);
    strncpy(block, handoff->link, sizeof block);
    COPYDATASTRUCT data = {0, (DWORD)sizeof block, block};
    SendMessageA(window, WM_COPYDATA, 1, (LPARAM)&data);
    handoff->taken = 1;
    return FALSE;
}

}  // namespace

int cmdline_hand_off_link(const char *link)
{
    HandOff handoff = {link, 0};
    EnumWindows(offer_link, (LPARAM)&handoff);
    return handoff.taken;
}
