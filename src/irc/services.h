// Services of the IRC connection and protocol engine that the core, the shell and the
// display call, with the records they read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/hashtable.h"
#include "core/text.h"
#include "core/wintypes.h"
#include "core/textline.h"

struct TextLine;
struct Window;
struct PlayRequest;
struct ScriptFile;

// One entry of a connection's notify list (sorted by text, doubly linked; the head's prev
// is the tail).
struct NotifyEntry {
    int id;                   // from the shared id space
    char nick[BUF_NAME];      // the nick part of text
    char last_nick[BUF_NAME]; // the nick as the server last spelled it
    char text[BUF_NAME];      // nick, optionally "!" and an address mask
    int online;
    int level;                // treebar mark: 3 just changed
    NotifyEntry *next;
    char address[BUF_NAME];   // user@host last seen, empty when unknown
    int display_state;        // 0 nothing to show, 1 listed, 2 came online, 3 left (4, 5 visited)
    int show;                 // 1 the presence text is shown (a NOTIFY body that halts clears it)
    NotifyEntry *prev;
    int seconds_online;       // WATCH: how long the user had been online, 0 unknown
    char networks[BUF_NAME];  // comma list; empty: every network
    char note[BUF_NAME];
    char online_sound[BUF_PATH];
    char offline_sound[BUF_PATH];
    int address_match;        // 0 unknown, 1 matches (or no mask), 2 does not
    int changed;              // took part in the last answered cycle
    int whois;                // WHOIS when it comes online
    int default_sounds;
};

struct ServerConnection;
struct EventContext;

// One received server line split into words (built per line by irc_dispatch_line and alive
// only while that line is dispatched; dispatch nests, so nothing here is static).
// Word 0 the prefix (nick or server), word 1 the command or numeric, word 2 onward the
// parameters; a trailing parameter is one word with its blanks.
constexpr int SERVERLINE_WORDS = 1074;
struct ServerLine {
    char *words[SERVERLINE_WORDS]; // the entry after the last word is null
    int32_t last_word;             // index of the last word
    int32_t trailing_word;         // index of the word that began with ':' (0 none)
    int32_t numeric;               // word 1 as a decimal number; > 0 for a numeric reply
    char text[BUF_LINE];           // the line without its leading ':'; words point into it
    char raw[BUF_LINE];            // the whole line as received
    char *user_host;               // "user@host" of the prefix, null when it has none
    char *dcc_file;                // owned; freed when the dispatch of the line ends
    int32_t dcc_reject;
    char target_prefix[BUF_NAME];  // status symbols taken off a message target
    TextLine *mode_changes;        // one node per change: text the nick or mask, tag the
                                   // mode letter, negative for a removal
    int32_t modes_changed;
    int32_t codes_removed;
    char prefix_buf[BUF_NAME];
    char nick_buf[BUF_NAME];
    char aux_buf[BUF_NAME];
    char out[BUF_LINE];
    char out2[BUF_LINE];
    char action[BUF_LINE];         // the text after a CTCP SOUND's file
    ServerConnection *conn;
};

// An entry of the internal address list (irc/helpers.h): text "nick!user@host", text2 its mark.
using IalEntry = TextLine;

// Longest PREFIX a server may announce (symbols and their letters share positions).
constexpr int IRC_PREFIX_MAX = BUF_NAME;
// Letter lists of the internal address list: a-z, then every other first character.
constexpr int IAL_LETTERS = 27;

// One server connection with its status window. Text fields are fixed buffers of the three
// standard sizes. Groups follow the record's concerns; each group's owner keeps its meaning.
//
// Lifetime. The record lives from conn_create to conn_destroy; its per-link lists (send and
// flood queues, routes, delayed modes, join show modes, the CTCP guard, timed unbans, USERHOST
// actions) are freed by the resets at the start of each attempt and at every close
// (server_reset_state), and the close also fires DISCONNECT, whose script may reconnect or
// end the connection. Sending never frees: irc_send_line writes, queues or drops a line and
// nothing else. A write that fails (or a send without a socket) marks the link lost and
// posts its close; the close (the error line, the retry decision, then conn_close with
// DISCONNECT) runs from the message loop, and every send meanwhile is dropped. So a walker
// or handler may go on after a send with the records it holds. Sending never runs script
// either: what a send must have script do (the debug filter, the own nick's colour masks)
// waits in after_send for the posted flush. Nothing inside a walk over a list of the link or
// its windows runs script directly: such script runs before the walk, from a posted step, or
// the walker finds its records again by id afterwards. Everything that runs script text
// (event firings, run_command, eval_text, colour masks), a modal loop or closes a window may
// destroy the connection, its windows and its lists: look them up again after such a call.
// conn_is_valid is that look-up for a pointer held on the stack: conn_destroy unlists the
// record at once but keeps its memory until the message loop is back between two messages
// (conn_release_retired), so no record made in the meantime can have the address of one
// destroyed under a caller, and a caller's pointer is valid exactly while it is the same
// connection. What is kept past that turn of the loop holds more than the address: the
// records of other rooms that name a connection (script dialogs, DCC sessions and
// transfers, name lookups, script sockets, timers, windows) are moved to a replacement
// when it goes (conn_move_dependants); anything else keeps a ConnHold, the record with
// its id and generation, which no later record shares. Messages posted for a connection
// carry its record and its id; the handler takes the record only while it is listed under
// that id (conn_posted).
struct ServerConnection {
    // Identity of the record.
    HWND status_window;        // first field; cleared when the status window closes
    intptr_t socket;           // the server socket, -1 when none
    int32_t id;                // shared object-id space; $cid
    uint64_t generation;       // counts every record made; never given twice
    uint32_t walk_mark;        // used only by the walkers that may destroy records

    // Lookup and connect state.
    TextLine *group_rotation;  // the group's servers.ini entries; tag 1 the one in use
    TextLine *other_addresses; // further dotted addresses of the last lookup (at most 50)
    int32_t pending_setup;     // 1 copy identity, 2 next group server, 4 repick port, 8 select group
    HANDLE lookup_task;
    char *lookup_buffer;       // the host entry the running lookup fills; one per lookup
    int32_t connected;
    int32_t connecting;
    int32_t local_lookup_pending;
    int32_t closing;           // set at close, cleared when the after-close reset has run
    UINT_PTR connect_timer;
    int32_t connect_delay_ms;
    int32_t retry_count;
    int32_t connect_seconds;
    int32_t retry_pending;
    char last_error[BUF_LINE];
    int32_t close_reported;
    int32_t failure_stage;     // 0 none .. 5 dropped before logon
    int32_t ident_state;
    uint32_t ident_peer_ip;    // network byte order; 0xffffffff none
    uint32_t server_ip;        // network byte order; 0xffffffff none
    int32_t redirect_pending;
    int32_t throttled;
    int32_t ssl;
    int32_t ssl_state;         // 0 none, 1 handshake started, 2 done, 3 failed
    char ssl_endpoint[BUF_PATH]; // "host:port" last reached over TLS
    int32_t group_from_entry;

    // Local address.
    char local_host[BUF_NAME];
    char local_ip_text[BUF_NAME];
    uint32_t local_ip;         // host byte order; 0 unknown

    // Receiving.
    char line_buffer[BUF_LINE];
    int32_t line_length;
    int32_t line_overflow;
    int32_t reading;
    int32_t read_held;
    int32_t in_dde_call;       // a script's DDE transaction runs: reads are held back
    int32_t read_rounds;
    // Received bytes a burst left untaken when its time ran out: the deferred read takes
    // them before it receives again. Cleared by the start and close resets.
    char read_rest[BUF_LINE];
    int32_t read_rest_length;
    int32_t lag_countdown;

    // Sending and flood control.
    TextLine *send_queue;      // tag: send flags, -1 while being written
    int32_t link_lost;         // 0, or why the link is lost: its close is posted (LINK_LOST_*)
    int32_t link_lost_error;   // the failed write's error code
    int32_t quitting;
    int32_t flood_bytes;
    int32_t flood_average;
    int32_t flood_waiting;
    int32_t flood_wait_seconds;
    TextLine *flood_queue;
    int32_t flood_report_ticks;
    int32_t flood_reported_count;

    // Working identity and server entry; the own nick is slot nick_index.
    char full_name[BUF_NAME];
    char email[BUF_NAME];
    char nick[BUF_NAME];
    char alt_nick[BUF_NAME];
    char third_nick[BUF_NAME];
    int32_t nick_index;        // 0 nick, 1 alt_nick, 2 third_nick
    int32_t next_nick_index;   // slot of the next confirmed own nick change, -1 none
    char server_host[BUF_NAME];
    char server_description[BUF_NAME];
    char server_group[BUF_NAME];
    char server_password[BUF_NAME];
    char server_port[BUF_NAME]; // a leading '+' means TLS
    char server_name[BUF_NAME]; // the host used, later the server's own name

    // Saved (configured) copies.
    char saved_full_name[BUF_NAME];
    char saved_email[BUF_NAME];
    char saved_nick[BUF_NAME];
    char saved_alt_nick[BUF_NAME];
    char saved_third_nick[BUF_NAME];
    char saved_host[BUF_NAME];
    char saved_description[BUF_NAME];
    char saved_group[BUF_NAME];
    char saved_password[BUF_NAME];
    char saved_port[BUF_NAME];
    char saved_local_host[BUF_NAME];
    char saved_local_ip_text[BUF_NAME];
    uint32_t saved_local_ip;
    char network[BUF_NAME];     // announced by the server; empty until known

    // Logon and registration.
    int32_t registration;      // 1 = 001 received, 2 = 004 received
    int32_t logon_phase;       // 1 from connect until the end of the MOTD (2 while it runs)
    int32_t nick_retry_active;
    int32_t nick_retry_given_up;
    int32_t alt_nick_tried;
    int32_t registered_nick_ok;
    char user_modes_text[BUF_NAME]; // "[+...]"
    uint64_t online_since_ms;
    int32_t idle_seconds;      // reset by every submitted text
    char connect_time_text[BUF_NAME];

    // Post-logon switches and autojoin.
    int32_t explicit_server;
    int32_t skip_folder_dialog;
    int32_t skip_folder_join;
    int32_t skip_perform;
    int32_t skip_connect_event;
    int32_t autojoin_delay;    // > 0 counting, 0 none, -1 no autojoin after this logon
    TextLine *autojoin_list;   // tag: open minimised

    // Recent channels.
    TextLine *recent_channels; // newest first, at most 20; tag the program-wide counter
    char recent_network[BUF_NAME];
    char recent_group[BUF_NAME];
    char recent_server[BUF_NAME];

    // Raw traffic debug output.
    char debug_target[BUF_PATH]; // empty off, "@window", else a file
    int32_t debug_flags;       // 1 wrap, 2 time stamp
    uint32_t debug_colour;
    char debug_filter[BUF_PATH];

    // Script a send must not run under its caller (a filtered debug copy, an ignore of a
    // flooding requester, the own nick's colour): taken by the posted flush, in order.
    // Tag the step (AFTER_SEND_*). It outlives the link's resets; freed with the record.
    TextLine *after_send;

    // Server features: PREFIX, CHANTYPES, CHANMODES and the 005 switches and limits.
    char prefix_symbols[IRC_PREFIX_MAX]; // highest rank first
    char prefix_modes[IRC_PREFIX_MAX];
    int32_t prefix_bits[IRC_PREFIX_MAX];
    char chantypes_text[BUF_NAME];
    char chanmodes_text[BUF_NAME];
    int32_t prefix_seen;
    int32_t chantypes_seen;
    int32_t chanmodes_seen;
    int32_t server_type_bits;  // server software; 32 = IRCX mode
    int32_t watch_limit;
    int32_t max_modes;         // 3..15
    int32_t modes_seen;
    int32_t network_from_isupport;
    int32_t topic_length;
    int32_t max_whois_targets;
    int32_t max_privmsg_targets;
    int32_t max_notice_targets;
    char elist_text[BUF_NAME];
    int32_t elist_seen;
    char casemapping_text[BUF_NAME];
    int32_t casemapping;       // 1 ascii, 2 rfc1459, 3 strict-rfc1459
    char charset_text[BUF_NAME];
    int32_t excepts;
    int32_t invex;
    int32_t safelist;
    int32_t wallchops;
    int32_t namesx;
    int32_t uhnames;

    // Reply routing, delayed modes, join show modes and away.
    TextLine *reply_routes;
    TextLine *pending_lists;
    TextLine *delayed_modes;
    TextLine *join_show;
    char away_text[BUF_PATH];
    int32_t away;
    int32_t away_since;

    // Message window and recent senders.
    HWND message_window;
    TextLine *recent_senders;

    // Internal address list.
    TextLine *ial_letters[IAL_LETTERS];
    HashTable ial_index;
    int32_t ial_enabled;

    // Reply groups and the own address.
    int32_t whois_open;
    int32_t whowas_open;
    int32_t who_open;
    int32_t userhost_expected;
    struct UserhostRequest *userhost_requests;  // pending USERHOST actions, in request order
    int32_t stats_open;
    int32_t info_open;
    int32_t services_state;
    char own_user_host[BUF_NAME]; // as the server echoed it in the own JOIN
    int32_t nicklist_keep_selection; // 1 MODE, 2 NICK while a nick is re-filed
    char names_channel[BUF_NAME];
    int32_t topic_group_open;
    char last_invite_channel[BUF_NAME]; // the channel of the last invitation

    // Channels list.
    HWND chanlist_window;
    int32_t chanlist_state;    // 0 idle, 1 request sent, 2 entries arriving
    int32_t chanlist_save;
    intptr_t chanlist_file;    // -1 none
    int32_t chanlist_stop_sent;
    int32_t chanlist_since_caption;
    int32_t chanlist_total;
    int32_t chanlist_shown;
    int32_t list_min_users;
    int32_t list_max_users;
    int32_t list_match_topics;
    int32_t list_hide_on;
    int32_t list_skip_odd_names;
    int32_t chanlist_sort;
    char list_match_text[BUF_PATH];
    char list_hide_text[BUF_PATH];
    int32_t list_created_min;
    int32_t list_created_max;
    int32_t list_topic_min;
    int32_t list_topic_max;
    char chanlist_file_name[BUF_PATH];
    uint64_t chanlist_caption_time;

    // Links list.
    int32_t links_listing;
    TextLine *links_lines;
    HWND links_window;
    int32_t links_show_mode;   // 1 minimised, 2 maximised

    // CTCP request guard, notify, timed unbans.
    TextLine *ctcp_guard;
    NotifyEntry *notify_list;
    TextLine *ison_queue;
    int32_t notify_first_cycle;
    int32_t notify_poll_seconds;
    int32_t notify_poll_interval;
    int32_t notify_deferred;
    char notify_network[BUF_NAME];
    int32_t notify_tree_expanded;
    TextLine *timed_unbans;

    // Channel central's list collection.
    Window *chancentral_window;
    int32_t chancentral_wait;
    TextLine *chancentral_list;
    int32_t chancentral_list_kind;
    char chancentral_quiet_channel[BUF_NAME]; // the channel whose list end is awaited
    int32_t chancentral_modes_per_line;
    HWND chandlg_hwnd;         // the open channel dialog, its channel and list
    char chandlg_channel[BUF_NAME];
    TextLine *chandlg_list;

    // Script state.
    EventContext *current_event; // set by the executor while it runs for the connection
    int32_t event_hold;        // a firing with a server line is refused while set

    // Fields of other subsystems.
    PlayRequest *play_queue;
    int32_t play_paused;
    int32_t online_hours;
    int32_t online_minutes;
    int32_t online_seconds;
    int32_t cnick_idle_seconds; // counter of the coloured-nick idle pass
    int32_t status_closing;    // set when the status window closes ($status "closing")
    int timer_id;              // the connection's own timer id (from 200)
    char minimised_join[BUF_NAME]; // channel remembered for a minimised join
    TextLine *recent_targets[2]; // tab completion: at most 20 nicks each
    char tab_pattern[BUF_NAME];
    int tab_channel_index;
    int tab_nick_index;
    int tab_notify_index;
    int tab_cycled_msg;

    ServerConnection *next;
};

// The own nick: slot nick_index.
char *conn_nick(ServerConnection *conn);

// Head of the program-wide connection list; the first connection is the one start-up
// creates.
extern ServerConnection *conn_list;
// The open channels-list dialog, else null.
extern HWND chanlist_dialog_hwnd;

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
// Writes the channels-list settings.
void chanlist_save_settings();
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
// The connection of a server host, else of a network or server group (also the group of
// the name as a servers-list host).
ServerConnection *conn_find_by_network(const char *name);
void conn_fire_connectfail(ServerConnection *conn);
void conn_flush_queues(ServerConnection *conn);
// The connection a posted message names by its record and id: null unless that record is
// still listed under that id (a record made anew at a freed one's address is not it).
ServerConnection *conn_posted(WPARAM id, LPARAM record);
// The listed connection with that id, or null.
ServerConnection *conn_find_by_id(int id);
ServerConnection *conn_get_current();
ServerConnection *conn_get_current_with_window(HWND *window);
int conn_is_connected(ServerConnection *conn);
// Connected, and no send has lost the link (its close is posted): further lines would be dropped.
int conn_can_send(ServerConnection *conn);
int conn_is_connecting(ServerConnection *conn);
// 1 when the pointer is a listed record. For a pointer held on the stack across a call that
// may destroy connections this is also "still the same connection" (see the record's
// lifetime above); what is kept longer is a ConnHold.
int conn_is_valid(const void *pointer);
// Counts the connection records destroyed: a record found valid stays valid while it is
// unchanged.
extern unsigned conn_records_freed;
// A connection kept past the current turn of the message loop (by a modeless dialog, a
// deferred call): the record with the id and generation it had when taken, so that a record
// made later at the address of a destroyed one is not taken for it. It reads like the
// pointer it holds; conn_is_valid on it checks all three.
struct ConnHold {
    ServerConnection *conn = nullptr;
    int32_t id = 0;
    uint64_t generation = 0;
    ConnHold() = default;
    // Takes a listed record; anything else holds a pointer that is never valid.
    ConnHold(ServerConnection *record);
    operator ServerConnection *() const { return conn; }
    ServerConnection *operator->() const { return conn; }
};
int conn_is_valid(const ConnHold &held);
// Gives back the memory of the records destroyed since the last call. Only the message loop
// calls it, between two messages, where no call can still hold one.
void conn_release_retired();
// Test seam: where record memory comes from (zero-filled) and goes; calloc and free when
// null, so a test can hand a destroyed record's memory to the next record.
extern void *(*conn_record_alloc)(size_t size);
extern void (*conn_record_free)(void *record);
// 1 while a local-information request (USERHOST action or name lookup) is under way.
int conn_local_info_pending(ServerConnection *conn);
// 1 when the connection's own address (local_ip) is known.
int conn_has_local_address(ServerConnection *conn);
// 0 when the local address is known; else prints why not (602 resolving, 603 failed) and 1.
int conn_warn_no_local_address(HWND window, ServerConnection *conn);
// Drops request-guard entries of the kinds whose guard option is off.
void ctcp_guard_prune();
// 1 when a connection or one of its notify entries holds the object id.
int conn_id_in_use(int id);
// 1 when a connection holds the timer id.
int conn_timer_id_in_use(int id);
ServerConnection *conn_of_notify_entry(NotifyEntry *entry, ServerConnection *conn);
ServerConnection *conn_of_window(HWND window);
void conn_on_local_host_resolved(HANDLE task, LPARAM status);
void conn_on_logged_on(ServerConnection *conn);
void conn_on_socket_connect(uintptr_t sock, LPARAM event);
// 1 when the connection was closed.
int conn_on_socket_read(uintptr_t sock, LPARAM event);
void conn_quit_all();
ServerConnection *conn_rebind_dialogs();
void conn_rebind_timers();
void conn_refresh_all();
void conn_replace_window_handle(HWND old_window, HWND new_window);
int conn_schedule_connect(ServerConnection *conn);
HWND conn_status_window(HWND window);
void conn_tick(int elapsed);
// Adds elapsed seconds to the connection's online time (or, without one, to the total
// kept across runs) while the online-timer option is on.
void time_online_add(int seconds, ServerConnection *conn);
void conn_toggle(ServerConnection *conn);
// Registers the handlers of the frame messages this part owns (core/msgroute.h).
void irc_register_messages();
void conn_update_timers(int kind);
int conn_validate_or_current(ServerConnection **conn);
IalEntry *ial_get_address(const char *nick, char *out, ServerConnection *conn);
void ial_prune_window_nicks(Window *channel, char *scratch);
TextLine *ignore_match(const char *address, const char *type, const char *network, ServerConnection *conn);
void ignore_timed_tick(int mode);
const char *irc_build_status_title(ServerConnection *conn);
void irc_dispatch_line(char *line, ServerConnection *conn);
// A query window just made (the window's creation calls it while the option to copy is on)
// takes the message window's earlier lines with its nick, as one the engine opens for a
// message does; a query that holds lines already is left alone.
void irc_echo_to_message_window(Window *query, ServerConnection *conn);
int irc_is_channel_name(const char *name, ServerConnection *conn);
// 1 when the connection's server runs in IRCX mode.
int conn_server_is_ircx(ServerConnection *conn);
int irc_is_nick_prefix(const char *text, ServerConnection *conn);
int irc_join_show_take(const char *channel, ServerConnection *conn);
int irc_nick_has_any_prefix(const char *nick, Window *channel, const char *symbols);
int irc_prefix_bit_of_symbol(const char *symbol, ServerConnection *conn);
int irc_prefix_index(const char *symbol, ServerConnection *conn);
int irc_prefix_top_symbol(int bits, ServerConnection *conn);
// The one path of every line to a server. The line ends at its first CR, LF or NUL and
// leaves as exactly one line ended by one LF, at most IRC_LINE_BYTES before it (after the
// outgoing encoding); a longer one is cut at a character boundary, or refused with
// IRC_SEND_TOO_LONG and nothing sent when the flags hold SEND_WHOLE. 1 written or taken
// into the flood queue, 0 queued behind a pending write, dropped, or the link is lost.
// Never closes the link, runs script text or frees anything (see the record's lifetime).
int irc_send_line(const char *line, int flags, ServerConnection *conn);
// A line from a format through irc_send_line (its result).
int irc_send_cut_line(ServerConnection *conn, int send_class, const char *format, ...);
// A message text (PRIVMSG or NOTICE: head is "PRIVMSG #a,#b") as several lines when it does
// not fit one, each a CTCP ACTION when action is set: split at a character boundary, before
// a blank when one lies in the last 60 bytes, leaving room for the prefix the server puts
// in front when it passes the line on. 1 when every piece went out or was queued.
int irc_send_text(ServerConnection *conn, int send_class, const char *head, const char *text, int action);
void irc_update_status_title(ServerConnection *conn);
// Writes at most 256 characters into out (a name buffer).
void irc_window_network_name(Window *window, char *out, int mode);
int links_connect_from_line(const char *line, ServerConnection *conn);
int notify_entry_is_valid(const NotifyEntry *entry);
// Adds an entry ("+" first: WHOIS when it comes online), replacing one of the same nick.
int notify_add_entry(const char *text, const char *note, const char *online_sound, const char *offline_sound,
                     int default_sounds, const char *networks, ServerConnection *conn);
// Removes every entry of the nick (the part before "!" counts).
void notify_remove_entry(const char *nick, ServerConnection *conn);
// Resend 1: the whole list (WATCH) or a new ISON cycle.
void notify_poll(int resend, ServerConnection *conn);
void notify_save_sounds();
// The entry's settings line ("+nickNOTE:...WAVE:...").
void notify_format_setting(const NotifyEntry *entry, char *out);
void notify_update_caption();
// Default online and offline sounds ([notifyopts] n1, n2).
extern char notify_default_online_sound[BUF_PATH];
extern char notify_default_offline_sound[BUF_PATH];
// Rows of the "Notify List" window: tag 0 connection header, 1 online, 2 offline header, 3
// offline; num1 the entry, num2 the connection.
extern TextLine *notify_rows;
NotifyEntry *notify_entry_of_row(int row, ServerConnection **conn);
NotifyEntry *notify_find_by_id(int id, ServerConnection **conn);
NotifyEntry *notify_find_by_nick(const char *nick, const char *address, ServerConnection *conn);
NotifyEntry *notify_find_entry(const char *nick, int mode, ServerConnection *conn);
// A connection's notify list by nick, without regard to case.
NotifyEntry *notify_list_sort(NotifyEntry *head);
void notify_format_row(NotifyEntry *entry, char *out, int mode);
void notify_load(ServerConnection *conn);
void notify_load_sounds();
void notify_measure_window();
int notify_network_matches(const char *networks, ServerConnection *conn);
void notify_open_window(int flags);
void notify_save(ServerConnection *conn);
// A sighting of a nick for the notify list: online or gone.
int notify_set_presence(const char *nick, const char *address, int seconds, int online, int whois_allowed, int quiet,
                        ServerConnection *conn);
void perform_load();
TextLine *protect_find_entry_for_channel(const char *nick_or_address, const char *channel, const char *network,
                                         ServerConnection *conn);
void servers_apply_entry(const char *entry, ServerConnection *conn);
int servers_entry_field(const char *entry, char *out, int field);
// The comparators of sort types 1 (the servers list: grouped entries first, by group, the
// random servers of a group first) and 13 (a group's entries by their host's place in
// the success list).
int servers_compare_entries(const TextLine *a, const TextLine *b, void *context);
int servers_compare_rotation(const TextLine *a, const TextLine *b, void *context);
int servers_group_list_build(const char *group, ServerConnection *conn);
void servers_pick_random();
int sock_defer_message(UINT message, WPARAM wparam, LPARAM lparam, int check_only);
// 1 when a deferred socket message holds the timer id (the timer-id allocator avoids it).
int sock_defer_timer_in_use(UINT_PTR timer_id);
void sock_fire_deferred(UINT_PTR timer_id);
// A server connection's read that yielded waits on its deferral's timer only while other
// messages wait: the frame's loop sends it on at once when its queue is empty.
int sock_deferred_read_waiting();
void sock_fire_deferred_reads();
int sock_startup();
Window *win_find_by_name(const char *name, ServerConnection *conn);
// Stops a running channels listing ("LIST stop" typed as a raw line).
void chanlist_send_stop(ServerConnection *conn);
