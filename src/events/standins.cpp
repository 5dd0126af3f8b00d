// Stand-ins for the services of script files, remote events and popups: each answers the
// neutral value its callers accept and notes its call.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/standin.h"
#include "core/textline.h"
#include "events/services.h"

HWND editor_hwnd = nullptr;

void editor_fill_aliases_page(HWND dialog)
{
    standin_called("editor_fill_aliases_page");
}

void editor_fill_popups_page(HWND dialog)
{
    standin_called("editor_fill_popups_page");
}

void editor_fill_remote_page(HWND dialog)
{
    standin_called("editor_fill_remote_page");
}

void editor_apply_aliases_page(HWND dialog)
{
    standin_called("editor_apply_aliases_page");
}

void editor_apply_popups_page(HWND dialog)
{
    standin_called("editor_apply_popups_page");
}

void editor_apply_remote_page(HWND dialog)
{
    standin_called("editor_apply_remote_page");
}

HWND editor_edit_control(HWND editor)
{
    standin_called("editor_edit_control");
    return nullptr;
}

void dlg_set_icon(HWND window, int icon_id)
{
    standin_called("dlg_set_icon");
}

int editor_is_active()
{
    standin_called("editor_is_active");
    return 0;
}

void editor_open(int tab)
{
    standin_called("editor_open");
}

int editor_restore_placement(HWND dialog, int *show_state)
{
    standin_called("editor_restore_placement");
    return 1;
}

void editor_show_edit_menu(HWND edit, int flag)
{
    standin_called("editor_show_edit_menu");
}

int menu_on_child_syscommand(HWND window, int command)
{
    standin_called("menu_on_child_syscommand");
    return 0;
}

int menu_on_help_command(int command)
{
    standin_called("menu_on_help_command");
    return 0;
}

int menu_on_recent_command(int command)
{
    standin_called("menu_on_recent_command");
    return 0;
}

int menu_on_server_command(int command)
{
    standin_called("menu_on_server_command");
    return 0;
}

int menu_on_window_command(int command)
{
    standin_called("menu_on_window_command");
    return 0;
}

void menu_rebuild_help()
{
    standin_called("menu_rebuild_help");
}

void menu_rebuild_recent_channels()
{
    standin_called("menu_rebuild_recent_channels");
}

void menu_rebuild_recent_servers()
{
    standin_called("menu_rebuild_recent_servers");
}

void menu_rebuild_window_list()
{
    standin_called("menu_rebuild_window_list");
}

void menu_update_connect_items()
{
    standin_called("menu_update_connect_items");
}

int popup_make_bar_options(LPARAM point, int bar_kind)
{
    standin_called("popup_make_bar_options");
    return 0;
}

int popup_make_recent_servers(int flag)
{
    standin_called("popup_make_recent_servers");
    return 0;
}

int popup_make_script_files()
{
    standin_called("popup_make_script_files");
    return 0;
}

int popup_make_from_list()
{
    standin_called("popup_make_from_list");
    return 0;
}

int popup_make_dcc_nicks()
{
    standin_called("popup_make_dcc_nicks");
    return 0;
}

int popup_make_dcc_options()
{
    standin_called("popup_make_dcc_options");
    return 0;
}

int popup_make_recent_folders()
{
    standin_called("popup_make_recent_folders");
    return 0;
}

void recent_open_folder(ServerConnection *conn, const char *folder)
{
    standin_called("recent_open_folder");
}

int editor_shows_variables()
{
    standin_called("editor_shows_variables");
    return 0;
}

int help_open_file(const char *name, const char *topic)
{
    standin_note("help_open_file", name);
    return 0;
}

#ifndef _WIN32
// Menus of the window system: none without one.
HMENU popup_menubar = nullptr;

int menu_get_item_state(HMENU menu, int item, int flags)
{
    standin_called("menu_get_item_state");
    return 0;
}

void menu_merge_script_menubar(int build, int redraw)
{
    standin_called("menu_merge_script_menubar");
}

void popup_destroy_menubar()
{
    standin_called("popup_destroy_menubar");
}

int popup_show(HWND owner, int kind, LPARAM flags)
{
    standin_called("popup_show");
    return 0;
}
#endif
