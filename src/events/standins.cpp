// Stand-ins for the services of script files, remote events and popups: each answers the
// neutral value its callers accept and notes its call.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/trace.h"
#include "core/textline.h"
#include "events/services.h"

#ifndef _WIN32
void dlg_set_icon(HWND window, int icon_id)
{
    trace_call("dlg_set_icon");
}

void editor_show_edit_menu(HWND edit, int flag)
{
    trace_call("editor_show_edit_menu");
}

// The scripts editor: no dialogs without a window system.
HWND editor_hwnd = nullptr;

void editor_fill_aliases_page(HWND dialog)
{
    trace_call("editor_fill_aliases_page");
}

void editor_fill_popups_page(HWND dialog)
{
    trace_call("editor_fill_popups_page");
}

void editor_fill_remote_page(HWND dialog)
{
    trace_call("editor_fill_remote_page");
}

void editor_apply_aliases_page(HWND dialog)
{
    trace_call("editor_apply_aliases_page");
}

void editor_apply_popups_page(HWND dialog)
{
    trace_call("editor_apply_popups_page");
}

void editor_apply_remote_page(HWND dialog)
{
    trace_call("editor_apply_remote_page");
}

HWND editor_edit_control(HWND editor)
{
    trace_call("editor_edit_control");
    return nullptr;
}

int editor_page_shown()
{
    trace_call("editor_page_shown");
    return -1;
}

int editor_is_active()
{
    trace_call("editor_is_active");
    return 0;
}

void editor_open(int tab)
{
    trace_call("editor_open");
}

int editor_restore_placement(HWND dialog, int *show_state)
{
    trace_call("editor_restore_placement");
    return 1;
}

int editor_shows_variables()
{
    trace_call("editor_shows_variables");
    return 0;
}
#endif

#ifndef _WIN32
// Menus of the window system: none without one.
HMENU popup_menubar = nullptr;

int menu_get_item_state(HMENU menu, int item, int flags)
{
    trace_call("menu_get_item_state");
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
