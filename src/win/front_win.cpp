// The window in front, asked of the system once while a hold lasts.
#include <windows.h>

#include "win/window.h"

namespace {

int front_holds = 0;
int front_known = 0;
HWND front_held = nullptr;

}  // namespace

void win_front_hold(int on)
{
    if (on) {
        front_holds++;
    } else if (front_holds > 0 && --front_holds == 0) {
        front_known = 0;
    }
}

HWND win_front_window()
{
    if (!front_holds)
        return GetForegroundWindow();
    if (!front_known) {
        front_held = GetForegroundWindow();
        front_known = 1;
    }
    return front_held;
}
