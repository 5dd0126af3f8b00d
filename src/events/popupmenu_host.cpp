// The native build has no menus: no popup is shown and no script menu bar is built; the calls
// that would show, merge or free them only note themselves in the test trace.
#ifndef _WIN32

#include "core/trace.h"
#include "events/services.h"

HMENU popup_menubar = nullptr;

int menu_get_item_state(HMENU menu, int item, int flags)
{
    return 0;
}

void menu_merge_script_menubar(int build, int redraw)
{
    trace_call("menu_merge_script_menubar");
}

void popup_destroy_menubar()
{
    trace_call("popup_destroy_menubar");
}

int popup_show(HWND owner, int kind, LPARAM flags)
{
    trace_call("popup_show");
    return 0;
}

#endif
