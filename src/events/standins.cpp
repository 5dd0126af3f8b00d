// Stand-ins for the services of script files, remote events and popups: each answers the
// neutral value its callers accept and notes its call.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/standin.h"
#include "core/textline.h"
#include "events/services.h"

ScriptFile *alias_files = nullptr;
int script_files_changed = 0;
HMENU popup_menubar = nullptr;
ScriptFile *popup_files = nullptr;
ScriptFile *remote_files = nullptr;
HWND editor_hwnd = nullptr;

ScriptFile *alias_get_current_file()
{
    standin_called("alias_get_current_file");
    return nullptr;
}

ScriptFile *popup_get_current_file()
{
    standin_called("popup_get_current_file");
    return nullptr;
}

ScriptFile *remote_get_current_file()
{
    standin_called("remote_get_current_file");
    return nullptr;
}

ScriptFile *remote_find_file_of_type(int kind)
{
    standin_called("remote_find_file_of_type");
    return nullptr;
}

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

void alias_clear_index(int free_nodes)
{
    standin_called("alias_clear_index");
}

// Answer "alias NAME" (the first word of line): its text becomes the alias found.
HWND editor_edit_control(HWND editor)
{
    standin_called("editor_edit_control");
    return nullptr;
}

TextLine *alias_find(const char *line, char *name, ScriptFile *preferred)
{
    standin_note("alias_find", line ? line : "");
    std::string key = line ? line : "";
    key = "alias " + key.substr(0, key.find(' '));
    const char *text = standin_answer_text(key.c_str());
    if (!*text)
        return nullptr;
    static TextLine node;
    static std::string kept;
    kept = text;
    node.text = &kept[0];
    node.next = nullptr;
    node.prev = &node;
    return &node;
}

ScriptFile *alias_find_file(const char *path)
{
    standin_called("alias_find_file");
    return nullptr;
}

ScriptFile *remote_find_file(const char *path, int kind)
{
    standin_called("remote_find_file");
    return nullptr;
}

int scriptfile_is_valid(const void *pointer)
{
    standin_called("scriptfile_is_valid");
    return 0;
}

void alias_free_all_files()
{
    standin_called("alias_free_all_files");
}

int alias_is_file(const void *pointer)
{
    standin_called("alias_is_file");
    return 0;
}

int popup_is_file(const void *pointer)
{
    standin_called("popup_is_file");
    return 0;
}

int remote_is_file(const void *pointer)
{
    standin_called("remote_is_file");
    return 0;
}

void alias_load_all_files()
{
    standin_called("alias_load_all_files");
}

void popup_load_all_files()
{
    standin_called("popup_load_all_files");
}

void remote_load_startup_files()
{
    standin_called("remote_load_startup_files");
}

int alias_save_files(int mode)
{
    standin_called("alias_save_files");
    return 0;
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

// Events named in QUIB_STANDIN_HALT (a comma list) are halted, as a script's /halt would.
static int standin_event_halted(const char *name)
{
    static std::string primed_names = [] {
        const char *env = std::getenv("QUIB_STANDIN_HALT");
        return std::string(",") + (env ? env : "") + ",";
    }();
    std::string key = std::string(",") + (name ? name : "") + ",";
    for (char &c : key)
        c = (char)std::toupper((unsigned char)c);
    std::string all = primed_names;
    for (char &c : all)
        c = (char)std::toupper((unsigned char)c);
    return all.find(key) != std::string::npos;
}

// Notes the event by name and, when it carries text, as "event_fire_text" "NAME\ttext".
// Answer "event_fire halt NAME" halts it too.
int event_fire(ServerConnection *conn, Window *window, ServerLine *line, const char *name, int number, int phase, int *halted, EventExtra *extra)
{
    standin_note("event_fire", name ? name : "");
    if (phase == 1)
        standin_note("event_fire_pre", name ? name : "");
    if (extra && extra->text) {
        std::string detail = name ? name : "";
        detail += '\t';
        detail += extra->text;
        standin_note("event_fire_text", detail.c_str());
    }
    if (standin_event_halted(name) || standin_answer(("event_fire halt " + std::string(name ? name : "")).c_str())) {
        if (halted)
            *halted = 1;
        return 0;
    }
    return halted && *halted ? 0 : 1;
}

void event_index_clear(int free_nodes)
{
    standin_called("event_index_clear");
}

int menu_get_item_state(HMENU menu, int item, int flags)
{
    standin_called("menu_get_item_state");
    return -1;
}

void menu_merge_script_menubar(int build, int redraw)
{
    standin_called("menu_merge_script_menubar");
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

int popup_add_script_menus(HMENU menu, const char *name, int mode, ScriptFile *preferred, int *counter, HWND window)
{
    standin_called("popup_add_script_menus");
    return 0;
}

int popup_destroy_current()
{
    standin_called("popup_destroy_current");
    return 0;
}

void popup_destroy_menubar()
{
    standin_called("popup_destroy_menubar");
}

void popup_free_all_files()
{
    standin_called("popup_free_all_files");
}

int popup_make_bar_options(LPARAM point, int bar_kind)
{
    standin_called("popup_make_bar_options");
    return 0;
}

int popup_make_channel(HWND window, int mode, const char *name, MenuContext *state)
{
    standin_called("popup_make_channel");
    return 0;
}

int popup_make_nicklist(HWND window, const char *name, MenuContext *state)
{
    standin_called("popup_make_nicklist");
    return 0;
}

int popup_make_query(HWND window, const char *name, MenuContext *state)
{
    standin_called("popup_make_query");
    return 0;
}

int popup_make_url(int kind, MenuContext *state)
{
    standin_called("popup_make_url");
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

int popup_make_notify(HWND window, int mode, const char *name)
{
    standin_called("popup_make_notify");
    return 0;
}

int popup_make_custom(HWND window, const char *name)
{
    standin_called("popup_make_custom");
    return 0;
}

int popup_make_status(HWND window, const char *name)
{
    standin_called("popup_make_status");
    return 0;
}

int popup_make_chanlist(HWND window, const char *name)
{
    standin_called("popup_make_chanlist");
    return 0;
}

int popup_make_links(HWND window, const char *name)
{
    standin_called("popup_make_links");
    return 0;
}

int popup_make_finger(HWND window, const char *name)
{
    standin_called("popup_make_finger");
    return 0;
}

int popup_on_command(int command)
{
    standin_called("popup_on_command");
    return 0;
}

int popup_save_files(int mode)
{
    standin_called("popup_save_files");
    return 0;
}

int popup_show(HWND owner, int kind, LPARAM flags)
{
    standin_called("popup_show");
    return 0;
}

void recent_open_folder(ServerConnection *conn, const char *folder)
{
    standin_called("recent_open_folder");
}

void remote_fire_load_start(int which, ServerConnection *conn, const char *text)
{
    char detail[16];
    snprintf(detail, sizeof detail, "%d", which);
    standin_note("remote_fire_load_start", detail);
}

void remote_free_all_files()
{
    standin_called("remote_free_all_files");
}

int remote_save_file_list(int mode)
{
    standin_called("remote_save_file_list");
    return 0;
}

void scriptwatch_on_change()
{
    standin_called("scriptwatch_on_change");
}

void scriptwatch_stop()
{
    standin_called("scriptwatch_stop");
}

void scriptwatch_update()
{
    standin_called("scriptwatch_update");
}

void signal_drain_queue()
{
    standin_called("signal_drain_queue");
}

TextLine *ulist_list_levels(const char *nick, const char *address)
{
    standin_called("ulist_list_levels");
    return nullptr;
}

ServerLine *event_context_line(EventContext *context)
{
    standin_called("event_context_line");
    return nullptr;
}

int event_get_identifier(EvalContext *ctx, TextLine *token, char *out)
{
    standin_called("event_get_identifier");
    out[0] = 0;
    return 2;
}

int editor_shows_variables()
{
    standin_called("editor_shows_variables");
    return 0;
}
