// The speech settings' system values and a window's speech submenu.
#include <windows.h>

#include "media/services.h"
#include "media/speechtext.h"
#include "shell/window.h"

int agent_system_lang() { return GetSystemDefaultLangID(); }

void agent_set_window_speak(HWND window, int value)
{
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return;
    int state = agent_store_window_speak(w, value);
    HMENU menu = GetSystemMenu(window, FALSE);
    if (!menu)
        return;
    const int checked = state == 0 ? 288 : state == 1 ? 287 : 286;
    for (int id = 286; id <= 288; id++)
        CheckMenuItem(menu, (UINT)id, MF_BYCOMMAND | (id == checked ? MF_CHECKED : MF_UNCHECKED));
}
