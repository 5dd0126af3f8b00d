// Stand-ins of the services in shell/winservices.h until their own code is written: each
// notes its call and gives the neutral answer.
#include <windows.h>

#include "core/standin.h"
#include "display/paint.h"
#include "shell/window.h"
#include "shell/winservices.h"

int win_on_mouse_move(HWND window, WPARAM keys, LPARAM position)
{
    return 0;
}

int win_on_lbutton_down(HWND window, WPARAM keys, LPARAM position)
{
    standin_called("win_on_lbutton_down");
    return 0;
}

int win_on_lbutton_up(HWND window, LPARAM position)
{
    standin_called("win_on_lbutton_up");
    return 0;
}

int win_on_text_dblclick(HWND window, LPARAM position)
{
    standin_called("win_on_text_dblclick");
    return 0;
}

int win_on_listbox_dblclick(HWND window)
{
    standin_called("win_on_listbox_dblclick");
    return 0;
}

int custom_on_listbox_click(HWND window)
{
    standin_called("custom_on_listbox_click");
    return 0;
}

int win_show_popup(HWND window, LPARAM position, int source)
{
    standin_called("win_show_popup");
    return 0;
}

void tray_restore_frame()
{
    standin_called("tray_restore_frame");
}

