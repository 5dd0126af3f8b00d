// Stand-ins for the shell services that the frame, its menus and its layout call and
// whose code is not written yet: each answers the neutral value and notes its call.
#include <cstdint>
#include <cstdio>

#include "core/standin.h"
#include "shell/services.h"

int tray_removal_pending = 0;
int tray_light_sent = 0;
int tray_light_received = 0;
int tray_animation = 0;
HWND treebar_tree_hwnd = nullptr;

void tray_on_notify(LPARAM mouse_message)
{
    char detail[32];
    snprintf(detail, sizeof detail, "%lld", (long long)mouse_message);
    standin_note("tray_on_notify", detail);
}

void flash_on_timer()
{
    standin_called("flash_on_timer");
}

void flash_stop(HWND window)
{
    standin_called("flash_stop");
}





int treebar_has_node(Window *window)
{
    return window != nullptr;
}

void tips_close_for_activation(HWND window)
{
    standin_called("tips_close_for_activation");
}

int tip_is_window(HWND window)
{
    standin_called("tip_is_window");
    return 0;
}








void treebar_sync(HWND select, int mode)
{
    standin_called("treebar_sync");
}

