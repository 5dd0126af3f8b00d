// Services of the script extensions (dialogs, picture windows, sockets, files, hash
// tables, DLL and COM calls, DDE, timers) that the core, the shell and the display call.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/wintypes.h"
#include "extensions/sdialog.h"

struct TextLine;
struct Window;
struct ServerConnection;

// One script socket.
struct ScriptSocket {
    int id;                // shared id space
    char name[BUF_NAME];   // unique, any case; empty for an accepted connection not yet named
    char address[BUF_NAME];  // .addr: the host as given
    char ip[BUF_NAME];     // .ip: the remote (or listening) address
    int port;              // .port
    char bind_ip[BUF_NAME];  // .bindip
    int bind_port;         // .bindport
    char *mark;            // .mark, owned
    char *recv_buffer;     // received and not yet read, NUL-terminated, at most 4096 bytes
    int recv_length;       // .rq
    int last_read_count;   // $sockbr
    char *send_queue;      // written and not yet sent
    int send_length;       // .sq
    int state;             // 0 inactive, 1 listening, 2 active, 3 connecting
    int read_request;      // 4 resolving; in a read event: 0 nothing read, 1 read, 2 more to read
    int event_error;       // $sockerr
    int udp;
    int keep;              // the UDP socket stays after its queue is sent
    uint32_t udp_dest_ip;  // network order
    int udp_dest_port;
    uint32_t udp_sender_ip;  // network order
    int udp_sender_port;
    double bytes_sent;
    double bytes_received;
    int64_t created;       // activity time stamps, reset when the system time changes
    int64_t last_read;
    int64_t last_write;
    int ws_error;          // .wserr
    int read_rounds;
    int close_fired;
    int tls;
    int tls_step;          // 0 not begun, 1 handshake, 2 established, 3 failed
    int paused;
    uintptr_t socket;      // SOCKET_NONE while there is none
    ServerConnection *connection;
    ScriptSocket *next;
};
constexpr uintptr_t SOCKET_NONE = ~(uintptr_t)0;

// One script timer. /timer makes it and the timers' code alone frees it (timer_free and the
// clean-ups); any command run in between, a timer's own too, may free it and make another in
// the same memory. What keeps a timer across such a call keeps its serial and finds it again
// with it; timer_is_valid only says that a record is some live timer.
struct ScriptFile;
struct ScriptTimer {
    int timer_id;          // window timer id (from 200) of a millisecond timer, else 0
    int64_t time;          // last run (or creation), milliseconds of time_ticks_ms
    int repetitions;       // 0 endless, -1 finished (freed at the next clean-up)
    HWND window;           // where the command runs
    int offline;           // runs whether or not its connection is connected
    ServerConnection *connection;
    int follow_active;     // moves to another connection when its own goes
    int interval;          // seconds, or milliseconds for -m and -h timers
    int millis;            // the interval is in milliseconds
    int running;           // its command is running now
    int start_hour;        // a pending HH:MM start, -1 when none
    int start_minute;
    int catch_up;          // makes up for missed runs
    uintptr_t mm_timer;    // the shared multimedia timer of a -h timer, else 0
    int show;              // the creating command was not quiet
    int paused;
    ScriptFile *file;      // the script whose code made it, or none
    int file_id;           // that script's id: a record made again at the same address is not it
    uint64_t serial;       // its own number: a run finds the record again by it
    uint64_t name_hash;    // the name's place in the timers' name index
    // Its own heap copy, at most a line: inline, ten thousand timers spread over 42 MB and a
    // tick walking them missed the cache and the page tables at every one.
    char *command;
    ScriptTimer *next;
    // Last: a tick walks the fields above for every timer, and the name mostly not.
    char name[BUF_NAME];
};


// Records handed back by worker threads; only their owners look inside.
struct ScriptComObject;
struct ScriptDll;
struct DllCall;

extern ScriptSocket *script_sockets;
extern ScriptTimer *script_timers;
// The timed hash-table items (null when there are none) and the number of loaded script DLLs.
extern TextLine *htable_timed_list;
extern int dll_loaded_count;

// 1 when a script socket holds the object id / a script timer holds the timer id.
int ssock_id_in_use(int id);
int stimer_id_in_use(int id);
// The script timers by their time value, then by name without regard to case.
ScriptTimer *timer_list_sort(ScriptTimer *head);

// Sort type 3, the lines of /filter: by the column at num1 (up to the character in num6),
// with the flags in num2; the connection is the context. The whole-list sort refuses while
// the comparator alias runs.
int filter_compare_lines(const TextLine *a, const TextLine *b, void *context);
TextLine *filter_sort_lines(TextLine *head, void *context);
// The comparator alias of /filter: while installed, lines with the alias flag compare by
// "$<name>($1,$2)" evaluated in the connection's status window. Installing fails (0)
// while a sort alias is running, so a /filter run from inside the comparator cannot
// disturb the sort around it.
int sort_alias_install(const char *alias_name, ScriptFile *file);
void sort_alias_clear();
// 1 while the comparator alias is being evaluated.
int sort_alias_running();

TextLine *binvar_find(const char *name, char *work);
// Drops the binary variables bound to a script run.
void binvar_end_invocation(int id);
void com_free_all();
// The frame message of a finished COM call (lParam the object).
constexpr UINT COM_MSG_CALL_DONE = 0x805E;
void com_on_call_done(ScriptComObject *object);
void dde_client_disconnect();
int dde_init();
void dde_process_queue();
void dde_shutdown();
void dde_write_settings();
// The service name the DDE server registers.
const char *dde_service_name();
void dll_free_parked();
void dll_idle_tick(int mode);
// The frame message of a finished threaded DLL call (lParam the call).
constexpr UINT DLL_MSG_THREAD_DONE = 0x805F;
void dll_on_thread_done(DllCall *call);
void fopen_close_all();
// The hash table itself: core/hashtable.h.
void htable_free_all();
TextLine *htable_timed_items(const char *text, int op);
int irclink_open(const char *link, int new_window);
// The frame message of an irc: link waiting for the connect question.
constexpr UINT MSG_LINK_REQUEST = 0x804D;
void picwin_blit(Window *window);
void picwin_clear(Window *window, int show);
void picwin_free_cache();
void picwin_resize_buffer(Window *window);
// Draws the 16 x 16 check (kind 2: radio) state image at the item's left edge, centred
// vertically over the window colour; returns the left edge plus 16.
int gfx_draw_check_state(HDC dc, const RECT *item, int checked, int kind);
// A host-name lookup of a connecting socket ended: result is the address, empty on failure.
void ssock_on_lookup(const char *text, const char *result);
int ssock_fire_event(const char *name, ScriptSocket *sock, int number, int sockerr);
void ssock_free_all();
int ssock_is_valid(const void *pointer, int id);
void ssock_on_accept(uintptr_t sock, LPARAM event);
void ssock_on_connect(uintptr_t sock, LPARAM event);
void ssock_on_read(uintptr_t sock, LPARAM event);
void ssock_on_write(uintptr_t sock, LPARAM event);
void timer_free_by_mode(int mode, ServerConnection *conn, ServerConnection *new_conn);
// The frame message of a high-resolution tick.
constexpr UINT TIMERS_MSG_MM_TICK = 0x804B;
void timer_on_mm_tick();
// Registers the handlers of the frame messages this part owns (core/msgroute.h).
void extensions_register_messages();
void timer_run_due(ScriptTimer *timer);
// Queues a DDE transaction (kind 0 poke, 1 execute, 2 request): 1 when queued.
int dde_queue_request(const char *service, const char *topic, const char *item, const char *data, int kind);
// One client transaction (kind 0 poke, 1 execute, 2 request, 3 request into data, a 4,200
// byte buffer), waiting at most timeout_ms while messages and scripts run: 1 sent or
// answered, 0 otherwise.
int dde_client_transaction(const char *service, const char *topic, const char *item, char *data, int kind,
                           int timeout_ms);
// A request to the web browser's DDE service: 1 when it answered.
int dde_browser_request(const char *topic, const char *item, char *data, int kind, int timeout_ms);
// 1 when a DDE server answers a test connection on the service and topic.
int dde_service_answers(const char *service, const char *topic);
// Registers (on) or unregisters the program's DDE service: 0 on failure.
int dde_server_set(HWND window, const char *name, int on);
// 1 while the program's DDE service is registered.
int dde_server_running();
