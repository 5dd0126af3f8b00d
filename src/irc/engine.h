// The IRC engine's own interfaces: the link layer (connect, read, send, close), the line
// dispatcher with its handlers, the server features tables, the servers list and the raw
// traffic output; and the seam through which the engine reaches sockets, timers, the
// frame's message queue and the services that print, fire events and run script text.
#pragma once

#include <cstdint>

#include "irc/services.h"

struct EventExtra;

// Frame messages of the link layer.
constexpr UINT MSG_CONN_LOCAL_RESOLVED = 0x8009;
constexpr UINT MSG_CONN_RESOLVED = 0x800C;
constexpr UINT MSG_CONN_CONNECTED = 0x800D;
constexpr UINT MSG_CONN_SOCKET = 0x800E;
constexpr UINT MSG_CONN_FLUSH = 0x804C;
constexpr UINT MSG_CONN_LOGGED_ON = 0x803E;
// To the open channels-folder dialog at 001 (wparam 1: join buttons on; lparam the connection,
// only compared with the dialog's own, never used) and to the open channels-list dialog when
// the network's list file name is known.
constexpr UINT MSG_CHANFOLDER_STATE = 0x8049;
constexpr UINT MSG_CHANLIST_NETWORK = 0x8058;
// Sent to the channel-central and channels-folder dialogs: lparam points at a connection
// pointer, which the dialog fills with the connection it works on.
constexpr UINT MSG_DIALOG_CONNECTION = 0x8055;
constexpr UINT MSG_CONN_FAILURE_STAGE = 0x8056;
constexpr UINT MSG_CONN_CONNECTFAIL = 0x8057;

// Socket notifications in the low word of a select word; the error in the high word.
constexpr int SOCK_EV_READ = 1, SOCK_EV_WRITE = 2, SOCK_EV_CONNECT = 16, SOCK_EV_CLOSE = 32;
// Windows Sockets error codes the engine tells apart.
constexpr int WSA_WOULDBLOCK = 10035, WSA_NOBUFS = 10055, WSA_CONNABORTED = 10053,
              WSA_DISCON = 10101, WSA_CONNREFUSED = 10061;

// Send flags of irc_send_line.
constexpr int SEND_AUTOMATIC = 1, SEND_EXTERNAL = 2, SEND_ENCODED = 4, SEND_LAG_PING = 8;
// Not a send class: a line that does not fit is refused (IRC_SEND_TOO_LONG) instead of cut.
constexpr int SEND_WHOLE = 16;
constexpr int IRC_SEND_TOO_LONG = -1;
// Bytes of a line before its line end: with CR LF it makes the protocol's 512.
constexpr int IRC_LINE_BYTES = 510;
// Why a link is lost (ServerConnection::link_lost): a write failed, or there was no socket.
constexpr int LINK_LOST_WRITE = 1, LINK_LOST_NO_SOCKET = 2;

constexpr int LAG_COUNTDOWN_FULL = 600;
constexpr int READ_LINE_MAX = 600;          // longer lines are cut to 601 characters
constexpr int READ_CHUNK = 4150;            // bytes per receive
constexpr int READ_ROUNDS_PER_BURST = 20;   // every 20th round yields if other messages wait
constexpr int READ_BURST_MS = 100;          // a burst that has run this long yields
// The reader's millisecond clock (time_ticks_ms); tests set their own.
extern uint64_t (*irc_reader_clock)();
constexpr int OTHER_ADDRESSES_MAX = 50;

// What the engine does outside itself. The system's record is used unless a test puts its
// own in place (irc_set_seam); every slot must be filled.
struct IrcSeam {
    // Frame message queue and timers.
    void (*post)(UINT message, WPARAM wparam, LPARAM lparam);
    // Starts a frame timer under the id; connect timers call server_connect_timer, the
    // others sock_fire_deferred. 1 when started.
    int (*set_timer)(UINT_PTR id, UINT ms, int connect_timer);
    void (*kill_timer)(UINT_PTR id);
    // 1 when input, paints, timers or other messages wait in the frame's queue.
    int (*queue_waiting)();
    int (*key_down)(int virtual_key);  // 0x10 Shift, 0x11 Ctrl

    // Sockets and lookups.
    int (*host_name)(char *out, int size);
    // Starts an asynchronous lookup that answers with the message; null when it cannot start.
    HANDLE (*lookup_start)(UINT message, const char *host, char *buffer, int size);
    void (*lookup_cancel)(HANDLE task);
    // The official name and the addresses (network order) of a filled host entry: their count.
    int (*lookup_result)(const char *buffer, char *official, int official_size, uint32_t *addresses, int max);
    intptr_t (*socket_open)();  // -1 on failure
    int (*set_keepalive)(intptr_t sock);
    int (*select)(intptr_t sock, UINT message, long events);
    // Starts a non-blocking connect: 0 started (or done), else the error code.
    int (*connect)(intptr_t sock, uint32_t ip_network_order, int port);
    int (*send)(intptr_t sock, const char *data, int length);  // bytes, or -1
    int (*recv)(intptr_t sock, char *buffer, int size);        // bytes, 0 closed, -1 error
    int (*last_error)();
    void (*close)(intptr_t sock);  // shuts down the send side and closes

    // Creates the status window of a connection; null when none results.
    HWND (*create_status_window)(ServerConnection *conn);

    // Services the engine calls; tests record them.
    void (*print_line)(HWND window, const char *text, uint32_t colour);
    void (*add_line)(HWND window, const char *text, uint32_t colour);
    int (*event_fire)(ServerConnection *conn, Window *window, ServerLine *line, const char *name, int number,
                      int phase, int *halted, EventExtra *extra);
    // Runs a command line as script; args (may be null) are its $1-. Text from the network
    // goes in args only, never into the command text.
    int (*run_command)(HWND window, const char *command, const char *args, ServerConnection *conn);
    // Evaluates text (a 4200-byte buffer) in place with arg1 as $1-; null on failure.
    char *(*eval_text)(HWND window, char *text, const char *arg1, ServerConnection *conn);
    void (*disconnect_sound)(int mode, ServerConnection *conn);  // 1 beep, 2 the event sound
    // A sound event's sound by its mode: 1 the event beep, 2 the event's sound file (0 query,
    // 1 notice, 9 join, 10 part, 11 kick); other modes play nothing.
    void (*event_sound)(int mode, int event, ServerConnection *conn);
    // The server line of a running event, or null.
    ServerLine *(*event_line)(EventContext *context);
    // Creates a window of a kind for the connection; its record, or null.
    Window *(*create_window)(const char *name, int kind, int subtype, ServerConnection *conn);
    // Asks a window to close (its close handling runs before this returns).
    void (*close_window)(HWND window);
    // Sets a window's caption when it differs and redraws the switchbar.
    void (*set_caption)(Window *window, const char *caption);
    // Puts a command text in an edit box in place of what it held, the caret at its end.
    void (*offer_command)(HWND edit, const char *text);
    // Posts (send 0) or sends a private message to a window other than the frame.
    void (*window_message)(HWND window, UINT message, WPARAM wparam, LPARAM lparam, int send);
    // Shows and activates a window (win_activate_child flags).
    void (*activate_window)(HWND window, int flags);
    void (*minimize_window)(HWND window);
    // 1 while the program is the active application.
    int (*program_active)();
    // Gives a window's edit box the keyboard focus.
    void (*focus_edit)(Window *window);
    // The wait cursor while a list window fills: 1 shows it, 0 restores the cursor.
    void (*wait_cursor)(int on);
    // Steps on a list window the engine filled (LIST_WIN_* bits, done in bit order).
    void (*list_window_steps)(Window *window, int steps);
    // Fills a list window's list box with the rows whose tag is at most max_tag, keeping
    // its top and caret rows.
    void (*set_list_rows)(Window *window, TextLine *rows, int max_tag);
};
// Steps of list_window_steps.
constexpr int LIST_WIN_SCROLL = 1;        // scroll position 0, scroll range recomputed
constexpr int LIST_WIN_EXTENT = 2;        // the list box's horizontal extent
constexpr int LIST_WIN_ATTENTION = 4;     // the attention mark
constexpr int LIST_WIN_REACTIVATE = 8;    // activated again when it is the active one
constexpr int LIST_WIN_LAYOUT = 16;       // its children laid out again
constexpr int LIST_WIN_UNMARK_HIDDEN = 32; // attention mark cleared when minimised or hidden
constexpr int LIST_WIN_FOCUS = 64;        // the keyboard focus to its list box
constexpr int LIST_WIN_NICK_COLUMN = 128; // the notify list's nick column measured, extent after
void irc_set_seam(const IrcSeam *seam);
// The system's record, as the start-up wiring installed it (null before).
const IrcSeam *irc_system_seam();
#ifndef _WIN32
// The build host's record of the system, without the service slots (the wiring fills them).
const IrcSeam *irc_host_seam();
#endif
const IrcSeam *irc_seam();

// ---- Connection registry ------------------------------------------------------------------
ServerConnection *conn_find_by_socket(intptr_t sock);
ServerConnection *conn_find_by_lookup(HANDLE task);
// A destroyed connection whose lookup still ran is kept until the lookup's answer: 1 when the
// task was such a lookup (now freed). The kept records, newest first.
constexpr int CONN_LOOKUP_BUFFER = 1024;
HANDLE conn_lookup_start(ServerConnection *conn, UINT message, const char *host);
void conn_lookup_cancel(ServerConnection *conn);
void conn_lookup_finish(ServerConnection *conn);
int conn_lookup_release_parked(HANDLE task);
int conn_lookups_parked();
ServerConnection *conn_find_by_timer(UINT_PTR timer_id);
ServerConnection *conn_first_connected();
int conn_any_reading();
int conn_get_network_name(char *out, ServerConnection *conn);
int conn_lag_check(ServerLine *line, ServerConnection *conn);
void conn_recent_channel_add(const char *text, ServerConnection *conn);
TextLine *conn_recent_channel_find(const char *channel, ServerConnection *conn);
TextLine *conn_recent_channels_sorted(ServerConnection *conn);
void conn_recent_channels_reset(int mode, ServerConnection *conn);
void conn_copy_recent_channels(ServerConnection *conn);
int conn_autojoin_add(const char *text, int flags, ServerConnection *conn);
int conn_warn_not_connected(HWND window, ServerConnection *conn);
// The error signal and the options dialog at its connect page.
void conn_open_connect_options();

// ---- Connecting, closing and retry --------------------------------------------------------
void server_connect_timer(UINT_PTR timer_id);
void server_connect_now(int direct, ServerConnection *conn);
const char *sock_error_text(int code);
int sock_set_keepalive(intptr_t sock);
void conn_show_local_host(ServerConnection *conn);
int conn_close(const char *reason, ServerConnection *conn);
int conn_schedule_retry(ServerConnection *conn);
void irc_format_connect_error(int code, ServerConnection *conn);
void irc_send_quit(ServerConnection *conn);
void server_reset_state(int phase, ServerConnection *conn);
void irc_resolve_server(ServerConnection *conn);
void irc_resolve_local_host(ServerConnection *conn);

// ---- Sending and flood control ------------------------------------------------------------
void conn_note_outgoing(const char *line, ServerConnection *conn);
// The steps of after_send (services.h): a send queues them and posts the flush.
enum { AFTER_SEND_DEBUG = 1, AFTER_SEND_IGNORE = 2, AFTER_SEND_RECOLOUR = 3 };
void conn_defer_after_send(int step, const char *text, ServerConnection *conn);
// Runs the queued steps (only the debug copies when asked); the record may be gone after it.
void conn_run_after_send(int debug_only, ServerConnection *conn);
// 1 when win_find_by_name may give the window for its own name (kind, connection).
int win_answers_to_name(const Window *window, ServerConnection *conn);
int flood_check_send(const char *line, int flags, ServerConnection *conn);
int flood_queue_line(const char *line, int flags, ServerConnection *conn);
TextLine *flood_queue_add(TextLine *queue, const char *text, int kind);
void flood_send_ping(ServerConnection *conn);
void flood_send_next(ServerConnection *conn);
int flood_on_floodcheck_reply(ServerLine *line);
void flood_tick(ServerConnection *conn);
void flood_report_queue(ServerConnection *conn);
void flood_clear(ServerConnection *conn);
// Runs the posted close of a link marked lost: 1 when there was one.
int conn_close_if_lost(ServerConnection *conn);

// ---- Raw traffic output -------------------------------------------------------------------
void debug_log_raw_line(const char *line, int incoming, ServerConnection *conn);
// An outgoing copy a filter held back until after the send: filtered and written now.
void debug_write_deferred(const char *text, ServerConnection *conn);

// ---- Parsing and dispatch -----------------------------------------------------------------
void irc_tokenize_line(ServerLine *line);
void irc_on_error(ServerLine *line);
void irc_on_ping(ServerLine *line);
void irc_on_pong(ServerLine *line);
void irc_on_notice(ServerLine *line);
void irc_on_privmsg(ServerLine *line);
void irc_on_join(ServerLine *line);
void irc_on_part(ServerLine *line);
void irc_on_kick(ServerLine *line);
void irc_on_quit(ServerLine *line);
void irc_on_nick(ServerLine *line);
void irc_on_mode(ServerLine *line);
void irc_on_topic(ServerLine *line);
void irc_on_invite(ServerLine *line);
void irc_on_kill(ServerLine *line);
void irc_on_event(ServerLine *line);
void irc_on_knock(ServerLine *line);
void irc_on_prop(ServerLine *line);
void irc_on_wallops(ServerLine *line);
void irc_on_whisper(ServerLine *line);
void irc_on_numeric(ServerLine *line);

// ---- Server features ----------------------------------------------------------------------
void conn_reset_mode_tables(ServerConnection *conn);
int irc_chanmode_in_group(int letter, int group, ServerConnection *conn);
int irc_prefix_bit_of_mode(int letter, ServerConnection *conn);
int irc_prefix_bits_of_modes(const char *letters, ServerConnection *conn);
int irc_prefix_bits_of_symbols(const char *symbols, ServerConnection *conn);
char *irc_prefix_symbols_of_bits(char *out, int bits, ServerConnection *conn);
int irc_nick_has_level(const char *nick, Window *channel, int level);

// ---- Servers list -------------------------------------------------------------------------
extern TextLine *servers_list;
extern int servers_list_changed;
void servers_ini_load();
// 1 when servers.ini was written.
int servers_ini_save(ServerConnection *conn);
// The longest entry text of the servers list.
constexpr int SERVERS_ENTRY_MAX = 1023;
// Composes an entry (description, host, ports, password, group; empty parts left out):
// its length, -1 when it would pass SERVERS_ENTRY_MAX or the buffer, -2 when a field holds
// a separator of the entry or a line break.
int servers_entry_compose(char *out, int size, const char *description, const char *host, const char *ports,
                          const char *password, const char *group);
TextLine *servers_find_entry(const char *description, const char *host, const char *group);
TextLine *server_find_by_host(const char *host, char *group_out);
int servers_entry_has_port(const char *entry, const char *port);
int servers_apply_by_host(const char *host, ServerConnection *conn);
void server_lookup(ServerConnection *conn, const char *entry);
void server_group_select(ServerConnection *conn);
void servers_group_next(ServerConnection *conn);
void servers_record_success(const char *host, int increment);
void servers_add_current(ServerConnection *conn);
void servers_recent_add(const char *entry);
// The servers page's dialog is open (moving to the top waits meanwhile).
extern HWND servers_page_dialog;

// The fields of the server entry dialog, in the order of its controls.
enum {
    SERVERS_EDIT_DESCRIPTION,
    SERVERS_EDIT_HOST,
    SERVERS_EDIT_PORTS,
    SERVERS_EDIT_GROUP,
    SERVERS_EDIT_PASSWORD,
    SERVERS_EDIT_FIELDS
};
// An entry's fields as the entry dialog shows them: 0 (all empty) when the entry has no
// host after "SERVER:".
int servers_entry_split(const char *entry, char fields[SERVERS_EDIT_FIELDS][BUF_NAME]);
// The entry the dialog's fields make (host and group cut at their first blank, the password
// part only when one is given): -1 when built, else the field at fault (a required one
// empty, or one that holds a separator of the entry or a line break).
int servers_entry_build(char *out, int size, const char fields[SERVERS_EDIT_FIELDS][BUF_NAME]);
// The information line of an entry: "group: description", the description alone when it
// begins with the group's name, the host for a description. 0 when there is nothing.
int servers_info_text(const char *entry, char *out, int size);
// The entry the servers page shows as chosen (never displayed whole: it may hold a password).
extern char servers_selected_entry[BUF_LINE];
// Set by the servers page when a server was chosen (Select or a double click).
extern int servers_server_chosen;
// The servers page, for the dialog that carries its controls: its start (the tree filled,
// the connection's server selected), its messages (1 when taken, with the result in
// *result), and its end (OK writes a changed list, Cancel drops it to be read again).
void servers_page_init(HWND dialog, ServerConnection *conn);
int servers_page_message(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result);
void servers_page_end(HWND dialog, int ok);
void servers_tree_fill(HWND dialog, int keep_selection);
void servers_tree_update_buttons(HWND dialog);
void servers_tree_select(HWND dialog, const char *description, const char *host, const char *group);
void servers_show_info(HWND dialog, int flag);
void servers_add_dialog(HWND dialog);
void servers_edit_dialog(HWND dialog);
void servers_delete_selected(HWND dialog);
void servers_sort(HWND dialog);
int servers_entry_store(HWND dialog, const char *text, int tag);
int servers_tree_selected_tag(HWND dialog, int mode);
TextLine *servers_entry_by_tag(HWND dialog, intptr_t *item, int tag);
void servers_fill_groups(HWND dialog);

// ---- Services of the engine's other parts that the link layer calls ------------------------
void ial_clear(int free_array, ServerConnection *conn);
void notify_free_all(ServerConnection *conn);
// The notify replies 303, 512, 600-608 and 901.
void irc_on_notify_reply(ServerLine *line);
void notify_refresh_window();
void notify_reset(int mode, ServerConnection *conn);
// Adds an entry for the nick of the text (a leading '+': WHOIS when it comes online) with its
// note, sounds and networks: 1 done. Removes every entry of the nick.
int notify_add_entry(const char *text, const char *note, const char *online_sound, const char *offline_sound,
                     int default_sounds, const char *networks, ServerConnection *conn);
void notify_remove_entry(const char *nick, ServerConnection *conn);
// Refreshes the notify entries' addresses from the address list (nick null: every entry).
void notify_check_addresses(const char *nick, ServerConnection *conn);
// The notify polling step of the one-second upkeep.
void notify_tick(ServerConnection *conn);
// Points the records of other rooms that name a connection that goes (script dialogs, DCC
// chats, gets and sends, name lookups waiting, running or cancelled, script sockets) at its
// replacement (null: none is left). Its /play jobs are its own queue and end with it.
void conn_rebind_dependants(ServerConnection *conn, ServerConnection *replacement);
// Closes the connection's channels-list cache file; keep 0 drops a listing cut short, leaving
// the previous file.
void chanlist_close_file(ServerConnection *conn, int keep);
void conn_autojoin(ServerConnection *conn);
void irc_update_all_titles(ServerConnection *conn = nullptr);
void chanlist_finish(ServerConnection *conn);
// At the end of a burst of server lines: the listings' list boxes draw again and their last
// progress captions are set. A box drawn again less than a quarter of a second before stays
// off while its listing runs, unless every is set (the one-second tick).
void chanlist_release_held(int every = 0);
// The channels list's start and entry steps (322 and 812 replies) and the links window's fill.
void chanlist_begin(ServerConnection *conn);
void chanlist_on_entry(ServerLine *line);
void links_fill_window(ServerLine *line);
void irc_route_free_all(ServerConnection *conn);
