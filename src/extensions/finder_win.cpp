// Windows side of the file finder: lines added to a window's list box.
#include <windows.h>

#include "extensions/finder.h"
#include "shell/window.h"

int finder_os_list_add(Window *window, const char *text, uint32_t colour)
{
    if (!window || !window->listHwnd)
        return 0;
    LRESULT at = SendMessageA(window->listHwnd, LB_ADDSTRING, 0, (LPARAM)text);
    if (at == LB_ERR || at == LB_ERRSPACE)
        return 0;
    SendMessageA(window->listHwnd, LB_SETITEMDATA, (WPARAM)at, (LPARAM)colour);
    return 1;
}
