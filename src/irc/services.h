// Services of the IRC connection and protocol engine that the core, the shell and the
// display call, with the records they read. Until the engine is written, the ones without
// code answer through stand-ins (irc/standins.cpp).
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/wintypes.h"

struct TextLine;
struct Window;
struct PlayRequest;
struct ScriptFile;

// One entry of a connection's notify list.
struct NotifyEntry {
    int id;                   // from the shared id space
    char nick[BUF_NAME];
    char last_nick[BUF_NAME]; // the nick last seen on line
    char text[BUF_LINE];      // the entry as stored
    int online;
    int level;
    NotifyEntry *next;
};

// One change of a MODE line: the nick or mask affected and the mode letter, negative for
// a removal.
struct ModeChange {
    char target[BUF_NAME];
    int mode;
    ModeChange *next;
};

struct ServerConnection;

// One received server line split into words: word 1 the sender's nick or the server,
// word 2 the command, word 3 onward the parameters and the words of the trailing text.
struct ServerLine {
    char **words;             // null-terminated; words[0] is word 1
    int word_count;
    char action[BUF_LINE];    // the text of a CTCP ACTION
    ModeChange *modes;
    ServerConnection *conn;
};

// An entry of the internal address list; only the engine looks inside.
struct IalEntry;

// Maximum PREFIX symbols a server may announce.
constexpr int IRC_PREFIX_MAX = 32;

// One server connection with its status window. The fields are those the core, the shell
// and the display read or change; the engine keeps the rest of its state behind them.
struct ServerConnection {
    HWND status_hwnd;          // first field; cleared when the status window closes
    int id;                    // shared id space; also a sort key
    int closing;               // set when the status window closes
    int connected;
    int logged_on;
    int registration;          // non-zero once the server accepted the logon

    // Saved identity.
    char user[BUF_NAME];
    char email[BUF_NAME];
    char nick[BUF_NAME];
    char anick[BUF_NAME];
    int nick_in_use;           // 0 nick, 1 alternative nick, 2 third nick
    char own_nick[BUF_NAME];
    char own_address[BUF_NAME]; // own user@host

    // Saved server entry (written back by settings_save_user).
    char server_desc[BUF_NAME];
    char server_host[BUF_NAME];
    char server_ports[BUF_NAME];
    char server_password[BUF_NAME];
    char server_group[BUF_NAME];
    char server_address[BUF_NAME]; // the address connected to

    char local_host[BUF_NAME];
    char local_address[BUF_NAME];
    uint32_t local_ip;          // host byte order; 0 = unknown

    char network[BUF_NAME];     // announced by the server; empty until known
    char charset[BUF_NAME];     // CHARSET of the 005 reply
    char prefix_symbols[IRC_PREFIX_MAX + 1]; // PREFIX symbols in server order
    int prefix_bits[IRC_PREFIX_MAX];
    char channel_types[BUF_NAME];
    int has_channel_types;      // the server announced CHANTYPES
    int server_type;            // bits; one marks an IRCX server

    int away;
    char away_message[BUF_LINE];
    int32_t online_hours;
    int32_t online_minutes;
    int32_t online_seconds;
    int idle_seconds;           // reset by every submitted text
    int timer_id;               // timer-id space from 200

    NotifyEntry *notify;
    PlayRequest *play_queue;

    HWND chanlist_hwnd;
    int chanlist_receiving;     // closing the list window is refused meanwhile
    int chanlist_sort;          // 0 name, 1 users, 2 topic, 3 unsorted
    HWND links_hwnd;
    int links_show;             // 1 minimised, 2 maximised
    HWND message_hwnd;
    HWND chandlg_hwnd;
    char chandlg_channel[BUF_NAME];
    TextLine *chandlg_list;

    char debug_window[BUF_NAME];
    int debug_on;
    int debug_colour;

    char minimised_join[BUF_NAME]; // channel remembered for a minimised join
    int join_show_pending;

    TextLine *recent_targets[2];   // at most 20 nicks each
    char tab_pattern[BUF_NAME];
    int tab_channel_index;
    int tab_nick_index;
    int tab_notify_index;
    int tab_cycled_msg;

    int nicklist_carry;         // 1 MODE, 2 NICK while a nick is removed and re-added
    int cnick_idle_minutes;
    int treebar_notify_expanded;

    ServerConnection *next;
};

// Head of the program-wide connection list; the first connection is the one start-up
// creates.
extern ServerConnection *conn_list;

// The control.ini lists (ignore, auto-op, auto-voice, protect) are declared with the
// settings that load them (core/settings.h).
// The perform list: items "network,command".
extern TextLine *perform_list;
// The number of timed ignores.
extern int ignore_timed_count;
// The [success] hosts as "host,count", most successful first, prepared by
// servers_group_list_build before it sorts a group's rotation (sort type 13).
extern TextLine *servers_success_list;

TextLine *aop_find_entry_for_channel(const char *address, const char *channel, const char *network,
                                     ServerConnection *conn);
TextLine *avoice_find_entry_for_channel(const char *address, const char *channel, const char *network,
                                        ServerConnection *conn);
void chanlist_load_settings();
void chanlist_open_dialog(int placement);
void chanlist_sync_filters(int to_dialog, ServerConnection *conn);
void conn_connect_resolved(HANDLE task, LPARAM status, int64_t ipv4, ServerConnection *conn);
void conn_copy_identity(int direction, ServerConnection *conn);
ServerConnection *conn_create(ServerConnection *templ);
ServerConnection *conn_create_with_status(ServerConnection *templ);
int conn_current_state();
void conn_destroy(ServerConnection *conn);
void conn_disconnect(const char *text, int flags, ServerConnection *conn);
ServerConnection *conn_find_ident_pending(int kind);
void conn_fire_connectfail(ServerConnection *conn);
void conn_flush_queues(ServerConnection *conn);
ServerConnection *conn_get_current();
ServerConnection *conn_get_current_with_window(HWND *window);
int conn_is_connected(ServerConnection *conn);
int conn_is_connecting(ServerConnection *conn);
int conn_is_valid(const void *pointer);
// 1 when a connection or one of its notify entries holds the object id.
int conn_id_in_use(int id);
// 1 when a connection holds the timer id.
int conn_timer_id_in_use(int id);
ServerConnection *conn_of_notify_entry(NotifyEntry *entry, ServerConnection *conn);
ServerConnection *conn_of_window(HWND window);
void conn_on_local_host_resolved(HANDLE task, LPARAM status);
void conn_on_logged_on(ServerConnection *conn);
void conn_on_socket_connect(uintptr_t sock, LPARAM event);
void conn_on_socket_read(uintptr_t sock, LPARAM event);
void conn_quit_all();
void conn_rebind_dialogs();
void conn_rebind_timers();
void conn_refresh_all();
void conn_replace_window_handle(HWND old_window, HWND new_window);
int conn_schedule_connect(ServerConnection *conn);
HWND conn_status_window(HWND window);
void conn_tick(int elapsed);
void conn_toggle(ServerConnection *conn);
void conn_update_timers(int kind);
int conn_validate_or_current(ServerConnection **conn);
IalEntry *ial_get_address(const char *nick, char *out, ServerConnection *conn);
void ial_prune_window_nicks(Window *channel, char *scratch);
TextLine *ignore_match(const char *address, const char *type, const char *network, ServerConnection *conn);
void ignore_timed_tick(int mode);
const char *irc_build_status_title(ServerConnection *conn);
void irc_dispatch_line(char *line, ServerConnection *conn);
void irc_echo_to_message_window(Window *query, ServerConnection *conn);
int irc_is_channel_name(const char *name, ServerConnection *conn);
int irc_is_nick_prefix(const char *text, ServerConnection *conn);
int irc_join_show_take(const char *channel, ServerConnection *conn);
int irc_nick_has_any_prefix(const char *nick, Window *channel, const char *symbols);
int irc_prefix_bit_of_symbol(const char *symbol, ServerConnection *conn);
int irc_prefix_index(const char *symbol, ServerConnection *conn);
int irc_prefix_top_symbol(int bits, ServerConnection *conn);
int irc_send_line(const char *line, int flags, ServerConnection *conn);
void irc_update_status_title(ServerConnection *conn);
// Writes at most 256 characters into out (a name buffer).
void irc_window_network_name(Window *window, char *out, int mode);
int links_connect_from_line(const char *line, ServerConnection *conn);
int notify_entry_is_valid(const NotifyEntry *entry);
NotifyEntry *notify_entry_of_row(int row, ServerConnection **conn);
NotifyEntry *notify_find_by_id(int id, ServerConnection **conn);
NotifyEntry *notify_find_by_nick(const char *nick, const char *address, ServerConnection *conn);
NotifyEntry *notify_find_entry(const char *nick, int mode, ServerConnection *conn);
void notify_format_row(NotifyEntry *entry, char *out, int mode);
void notify_load(ServerConnection *conn);
void notify_load_sounds();
void notify_measure_window();
int notify_network_matches(const char *networks, ServerConnection *conn);
void notify_open_window(int flags);
void notify_save(ServerConnection *conn);
void perform_load();
TextLine *protect_find_entry_for_channel(const char *nick_or_address, const char *channel, const char *network,
                                         ServerConnection *conn);
void servers_apply_entry(const char *entry, ServerConnection *conn);
int servers_entry_field(const char *entry, char *out, int field);
void servers_group_list_build(const char *group, ServerConnection *conn);
void servers_pick_random();
int sock_defer_message(UINT message, WPARAM wparam, LPARAM lparam, int check_only);
// 1 when a deferred socket message holds the timer id (the timer-id allocator avoids it).
int sock_defer_timer_in_use(UINT_PTR timer_id);
void sock_fire_deferred(UINT_PTR timer_id);
int sock_startup();
Window *win_find_by_name(const char *name, ServerConnection *conn);
