// Bringing a channel window forward for /join.
#include "app/childwin.h"

void chancmd_bring_forward_system(HWND window, int how)
{
    if (how == 1)
        win_minimize(window, 1);
    else
        win_activate_child(window, how == 2 ? 2 : 0);
}
