// Services of script files, remote events and popups that the core, the shell and the
// display call, with the records they touch.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/wintypes.h"
#include "script/scriptfile.h"

struct TextLine;
struct Window;
struct ServerConnection;
struct ServerLine;

// The state of one remote-event firing; the shell only passes it on.
struct EventContext;

// Extra data a caller hands to an event firing.
struct EventExtra {
    uintptr_t socket;      // socket events: the ScriptSocket record
    int socket_id;         // and its id
    void *dns;             // DNS: the DnsRequest
    HWND dialog;
    Window *window;
    void *dcc;
    const char *text;
    // KEYDOWN and KEYUP: the virtual key, the character it types now, 1 when already down.
    int key;
    int key_char;
    int key_repeat;
    int hotlink_x, hotlink_y;      // HOTLINK: where the word is under the mouse
    const char *matched;  // highlight tips: the word that matched
    int seconds;          // highlight tips: how long the tip stays
    ScriptFile *first_file;        // a remote script whose lines are tried first
    ServerLine *enclosing_line;    // the server line of the event that raised this one
};

// What a caller saves and restores around a menu event.
struct MenuContext {
    char window_name[BUF_NAME];
    char kind_name[BUF_NAME];
    char text[BUF_LINE];
    HWND hwnd;
    ServerConnection *conn;
    ScriptFile *file;
};

// Raised by the script-file loaders and savers when the set of loaded files changed; the
// one-second tick then updates the folder watcher.
extern int script_files_changed;

// The three file lists; id allocation walks them.
extern ScriptFile *alias_files;
extern ScriptFile *popup_files;
// The popup state of the menu being built or run: its name, and its menu text.
const char *popup_state_name();
const char *popup_state_menu_text();
extern ScriptFile *remote_files;
// The script menu-bar popup while it exists, else 0.
extern HMENU popup_menubar;
// The modeless scripts editor while it is open, else 0.
extern HWND editor_hwnd;

// Event numbers fired by the shell and the display.
constexpr int EVENT_ACTIVE = 6;
constexpr int EVENT_APPACTIVE = 7;
constexpr int EVENT_CLOSE = 11;
constexpr int EVENT_EXIT = 24;
constexpr int EVENT_HOTLINK = 29;
constexpr int EVENT_INPUT = 30;
constexpr int EVENT_KEYDOWN = 33;
constexpr int EVENT_KEYUP = 34;
constexpr int EVENT_LOAD = 36;
constexpr int EVENT_START = 65;
constexpr int EVENT_TABCOMP = 66;

ScriptFile *alias_get_current_file();
ScriptFile *popup_get_current_file();
ScriptFile *remote_get_current_file();
ScriptFile *remote_find_file_of_type(int kind);
void editor_fill_aliases_page(HWND dialog);
void editor_fill_popups_page(HWND dialog);
void editor_fill_remote_page(HWND dialog);
void editor_apply_aliases_page(HWND dialog);
void editor_apply_popups_page(HWND dialog);
void editor_apply_remote_page(HWND dialog);
void alias_clear_index(int free_nodes);
TextLine *alias_find(const char *line, char *name, ScriptFile *preferred);
// A key's alias (F1-F12 and their shifted forms): one that is local to its file counts too,
// since a key belongs to no file.
TextLine *alias_find_key(const char *name);
ScriptFile *alias_find_file(const char *path);
ScriptFile *remote_find_file(const char *path, int kind);
int scriptfile_is_valid(const void *pointer);
// A file kept for later (by a window, a timer): itself while it is listed under the id it had,
// else null (a record made anew at a freed one's address is not it).
ScriptFile *scriptfile_held(ScriptFile *file, int id);
// Set by tests only: a firing whose event name it accepts is halted, as a script's /halt
// would halt it.
extern int (*event_test_halt)(const char *name);
// Gives the file a generation no file had before: its old lines are about to go.
void scriptfile_new_generation(ScriptFile *file);
// 1 when an alias, popup or remote file holds the object id.
int scriptfile_id_in_use(int id);
// Sort type 8 (num9 of each line points at a file): alias files, popup files (by popup
// kind), then the remote list, each by path without regard to case.
int scriptfile_compare_lines(const TextLine *a, const TextLine *b, void *context);
void alias_free_all_files();
int alias_is_file(const void *pointer);
int popup_is_file(const void *pointer);
int remote_is_file(const void *pointer);
void alias_load_all_files();
void popup_load_all_files();
void remote_load_startup_files();
// Moves the script files of a settings folder that holds none of them on disk into its
// "scripts" folder and loads them again from there: 1 when it did.
int scripts_relocate_to_folder();
int alias_save_files(int mode);
void dlg_set_icon(HWND window, int icon_id);
int editor_is_active();
void editor_open(int tab);
int editor_restore_placement(HWND dialog, int *show_state);
void editor_show_edit_menu(HWND edit, int flag);
// The scripts editor's edit control of the current file, or null.
HWND editor_edit_control(HWND editor);
// The page the open editor shows: 0 aliases, 1 popups, 2 the remote list; -1 when closed.
int editor_page_shown();
// 1 carry on with the default processing, 0 halted.
int event_fire(ServerConnection *conn, Window *window, ServerLine *line, const char *name, int number,
               int phase, int *halted, EventExtra *extra);
// The firing trace (event_fire, event_fire_pre and event_fire_text notes) that tests read.
// Off unless QUIB_EVENT_TRACE is set (read once) or a test turns it on; 0 turns it off.
void event_trace_set(int on);
void event_index_clear(int free_nodes);
// 1 when the index holds an enabled line for the event number (LOAD and START: one of a
// file that has not had the event yet).
int event_has_pending_handlers(int number);
int menu_get_item_state(HMENU menu, int item, int flags);
void menu_merge_script_menubar(int build, int redraw);
int menu_on_child_syscommand(HWND window, int command);
int menu_on_help_command(int command);
int menu_on_recent_command(int command);
int menu_on_server_command(int command);
int menu_on_window_command(int command);
void menu_rebuild_help();
void menu_rebuild_recent_channels();
void menu_rebuild_recent_servers();
void menu_rebuild_window_list();
void menu_update_connect_items();
int popup_add_script_menus(HMENU menu, const char *name, int mode, ScriptFile *preferred, int *counter,
                           HWND window);
int popup_destroy_current();
// Destroys the script menu-bar menu (shutdown).
void popup_destroy_menubar();
void popup_free_all_files();
int popup_make_bar_options(LPARAM point, int bar_kind);
int popup_make_channel(HWND window, int mode, const char *name, MenuContext *state);
int popup_make_nicklist(HWND window, const char *name, MenuContext *state);
int popup_make_query(HWND window, const char *name, MenuContext *state);
int popup_make_url(int kind, MenuContext *state);
int popup_make_recent_servers(int flag);
int popup_make_script_files();
int popup_make_from_list();
int popup_make_dcc_nicks();
int popup_make_dcc_options();
int popup_make_recent_folders();
int popup_make_notify(HWND window, int mode, const char *name);
int popup_make_custom(HWND window, const char *name);
int popup_make_status(HWND window, const char *name);
int popup_make_chanlist(HWND window, const char *name);
int popup_make_links(HWND window, const char *name);
int popup_make_finger(HWND window, const char *name);
int popup_on_command(int command);
int popup_save_files(int mode);
// Loads a popup file of a kind (0 status, 1 channel, 2 query, 3 nick list, 4 menu bar, 5 a
// custom window's own), replacing the file of that kind: the new record or null. Writes a
// kind's file (to a new path when one is given): 1 done.
ScriptFile *popup_load_file(const char *path, int kind);
int popup_save_kind_file(const char *path, int kind);
int popup_show(HWND owner, int kind, LPARAM flags);
void recent_open_folder(ServerConnection *conn, const char *folder);
void remote_fire_load_start(int which, ServerConnection *conn, const char *text);
void remote_free_all_files();
int remote_save_file_list(int mode);
// The watcher's frame message: wParam 1 armed, 0 a change.
constexpr UINT SCRIPTWATCH_MSG_NOTICE = 0x804F;
void scriptwatch_on_change();
// The worker waits on every folder now (its notice 0x804F with wParam 1): noted in the call
// record, so that a test changes a file only once a change can be seen.
void scriptwatch_on_armed();
void scriptwatch_stop();
void scriptwatch_update();
// The frame message that drains the queue of signals.
constexpr UINT MSG_SIGNALS_WAITING = 0x8051;
void signal_drain_queue();
// Registers the handlers of the frame messages this part owns (core/msgroute.h).
void events_register_messages();
// Fires SIGNAL with the signal text (name and parameters), the sender's file first.
int signal_fire(ServerConnection *conn, const char *text, ScriptFile *sender, ServerLine *enclosing);
struct CommandContext;
int cmd_signal(CommandContext *cmd);
TextLine *ulist_list_levels(const char *nick, const char *address);

// The server line of an event firing, or null when it has none.
ServerLine *event_context_line(EventContext *context);
// 1 when the firing carries a server line, a script socket or an enclosing server line:
// identifiers that would open a modal dialog refuse inside it.
int event_refuses_dialogs(EventContext *context);
// Event numbers fired by the IRC link layer.
constexpr int EVENT_RAW = 2;
constexpr int EVENT_CONNECTFAIL = 13;
constexpr int EVENT_DISCONNECT = 21;
constexpr int EVENT_LOGON = 37;

struct EvalContext;
// The identifiers of a remote event: 2 when the name is not one of them.
int event_get_identifier(EvalContext *ctx, TextLine *token, char *out);
// 1 while the scripts editor shows its variables page.
int editor_shows_variables();
// Opens a help file named by a statement (the name alone, or with ".chm" or ".hlp") at the
// topic: 1 when the name was a help file.
int help_open_file(const char *name, const char *topic);
