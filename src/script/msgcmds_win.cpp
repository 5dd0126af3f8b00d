// Emptying a list box for the raw LINKS line.
#include <windows.h>

void msg_clear_list_box_system(HWND list)
{
    if (list && IsWindow(list))
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
}
