// Services of DCC and the network transports (lookups, proxies, TLS, ident, finger) that
// the core, the shell and the display call, with the records they read.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/wintypes.h"
#include "net/dccxfer.h"
#include "net/dns.h"

struct TextLine;
struct Window;
struct ServerConnection;

// The bytes moved in one second of a transfer, for the displayed speed.
struct DccRateSample {
    double bytes;
    int64_t ms;
};

// One DCC chat or file-server session.
struct DccChatSession {
    int id;                  // shared id space
    int state;               // 0 closed, 1 offered (listening), 2 connecting, 3 connected,
                             // 4 connect at once, 5 offer to ask about
    char nick[BUF_NAME];
    char line[BUF_LINE];     // the received line being collected; also passed with a chat-line tip
    int line_length;
    char address_text[BUF_NAME];  // the peer's user@host as shown in titles and ignore masks
    char peer_address[BUF_NAME];  // dotted address or host name to connect to
    int port;                // the peer's port, or our listening port; 0 a passive offer
    int ending;              // set by the first end: a session ends once
    int close_window;        // the window closes when the session ends
    int own_token;           // our passive offer's token, also the owner key of our proxy requests
    int peer_token;          // the peer's passive offer's token
    int server_step;         // DCC-server exchange: 0 none, 1 ask, 2 asked, 3 under way
    int server_code;
    int ask_fserve;
    int fserve;              // a file-server session
    char fserve_folder[BUF_PATH];  // the file server's current folder
    char fserve_home[BUF_PATH];    // the file server's home folder
    char fserve_welcome[BUF_PATH]; // its welcome file
    int max_gets;            // its gets at once, 1-20
    int fserve_step;         // the file server's output step: 0 idle, 1-10 (net/fserve.h)
    char fserve_pending[BUF_LINE];  // a path to show, the file line or reply being sent
    int fserve_sent;         // bytes of the unit being sent that went out already
    void *fserve_file;       // the text file being shown (a FILE), or null
    double fserve_file_size; // its size; 0 for the welcome file and folder notes
    int fserve_page_lines;   // lines per page (0: the default)
    int fserve_line_count;   // lines sent of the current page
    int fserve_wide;         // the listing being built is wide
    int fserve_bytes;        // listings show sizes in bytes
    int fserve_columns;      // names per line of a wide listing (0: the default)
    TextLine *fserve_queue;  // listing lines waiting to be sent
    TextLine *send_queue;    // chat lines not sent yet, oldest first
    int idle_seconds;
    int idle_warned;
    int read_rounds;
    int passive;             // we made a passive offer
    int local_port;          // the port its socket holds (the port search skips it)
    uintptr_t socket;        // (uintptr_t)-1 when none
    HWND hwnd;
    ServerConnection *conn;
    DccChatSession *next;
};

// One incoming DCC file transfer.
struct DccGet {
    int id;
    int state;               // 0 closed, 1 offered, 2 connecting, 3 resume requested, 4 receiving,
                             // 5 timed out, 9 done
    char nick[BUF_NAME];
    char address[BUF_NAME];       // the sender's user@host
    char peer_address[BUF_NAME];  // dotted address of the sender
    char file[BUF_PATH];          // the offered name made file-system safe
    char folder[BUF_PATH];        // with a trailing '\\'
    char offered_name[BUF_PATH];  // exactly as offered, named again in resume requests
    intptr_t file_handle;
    int token;               // the token word of the sender's offer (0 may be a real token)
    int passive;             // the offer was passive: port 0 with a token word
    int owner_key;           // ours, naming it to the proxy; 0 while it has made no request
    int done, failed;
    int folder_chosen;       // a script or a per-nick rule chose the folder
    int reject;              // a script rejected the transfer
    int port;                // the sender's port; 0 passive
    double received;
    double pending_ack;
    double percent;
    double size;             // -1 unknown
    double resume_position;
    double speed;
    DccRateSample rate[5];   // the last five one-second samples, newest at [4] (dcc_rate_push)
    int flush_count;
    int truncate_state;
    int replacing;           // the data goes to the partial file beside the target, which
                             // replaces the target only once it is whole
    int reply_waiting;       // a passive offer's answer waits for its turn (they are paced)
    double switchbar_percent;
    int server_role;
    int server_code;
    int finished_once;
    int close_window;
    int64_t start_time;      // seconds: when the transfer started (orders the transfer windows)
    int64_t end_time;        // seconds: the end, or the last tick while it runs
    int64_t tick;
    int seconds;
    double time_left;
    int idle_seconds;
    int read_count;
    int local_port;          // the port its socket holds (the port search skips it)
    uintptr_t socket;        // (uintptr_t)-1 when none
    HWND hwnd;
    ServerConnection *conn;
    DccGet *next;
};

// One outgoing DCC file transfer.
struct DccSend {
    int id;
    int state;               // 0 closed, 1 waiting, 2 sending, 5 timed out, 9 done
    char nick[BUF_NAME];
    char address[BUF_NAME];       // a DCC-server peer's address
    char peer_address[BUF_NAME];  // dotted address of the receiver
    char folder[BUF_PATH];
    char file[BUF_PATH];          // without its folder
    intptr_t file_handle;
    int token;               // a passive offer's token, also the owner key of its proxy requests
    int done, failed;
    int packet_size;
    double last_ack;
    int port;                // ours, the peer's, or 0 (passive)
    double sent;
    double ack_percent;
    double percent;          // 0..100
    double size;             // -1 unknown
    double resume_position;
    double speed;
    DccRateSample rate[5];   // the last five one-second samples, newest at [4] (dcc_rate_push)
    double redraw_mark;      // switchbar: percent + 1 at each draw; 0 at start, -1 at end
    int quiet;
    int server_step;
    int reply_code;
    int64_t start_time;      // seconds: when the transfer started (orders the transfer windows)
    int64_t end_time;        // seconds: the end, or the last tick while it runs
    int64_t tick;
    int seconds;
    double time_left;
    int idle_seconds;
    int waiting;
    int finished_once;
    int close_window;
    int limited;
    double second_bytes;
    int write_count;
    int passive;
    DccAckBuffer ack_part;   // an acknowledgement that arrived only in part
    int local_port;          // the port its socket holds (the port search skips it)
    uintptr_t socket;        // (uintptr_t)-1 when none
    char *ahead;             // the file read ahead of the packets (heap), null until the first read
    int ahead_length, ahead_used;
    HWND hwnd;
    ServerConnection *conn;
    DccSend *next;
};

// One connection being made through a proxy.
struct ProxyRequest {
    char target_host[BUF_NAME];  // the host or dotted address the owner wants to reach
    int target_port;
    int command;             // 0 connect, 1 bind (one incoming connection at the proxy)
    int state;               // 0 waiting for the proxy's address, 1 connecting to it, 2 first packet
                             // sent, 3 SOCKS5 authentication sent, 4 SOCKS5 request sent, 5 SOCKS5
                             // bind waiting for the peer
    int owner;               // the server connection's id or a DCC record's own token
    int seconds_left;
    int method;              // 0 SOCKS4, 1 SOCKS5, 2 HTTP
    uintptr_t socket;        // the connection to the proxy; -1 none
    char reply[4152];        // the reply of the current step, as far as it came
    int reply_length;
    ProxyRequest *next;
};

// The TLS state bound to one socket and one queued name lookup; only this subsystem
// looks inside.
struct SslConnection;

// A DCC chat or file server to start.
struct DccChatRequest {
    HWND window;
    char nick[BUF_NAME];
    int kind;                // 0 chat, 1 file server, 2 file server at a DCC server
    int close_window;        // the window closes when the session ends
    char home[BUF_PATH];
    char welcome[BUF_PATH];
    int max_gets;
    int passive;
    ServerConnection *conn;
};

// A DCC send to start; a missing nick or file is asked for.
struct DccSendRequest {
    HWND window;
    char nick[BUF_NAME];
    char file[BUF_PATH];
    int quiet;               // the send class of the command that asked
    int limited;             // held to its share of the total maximum rate
    int close_when_done;
    int minimised;
    int passive;
    ServerConnection *conn;
};

extern DccChatSession *dcc_chats;
extern DccGet *dcc_gets;
extern DccSend *dcc_sends;
extern ProxyRequest *proxy_requests;
// The ident server and the DCC server are switched on.
extern int identd_enabled;
extern int dcc_server_enabled;
// The port of the DCC server setting.
int dcc_server_port_setting();

// 1 when a DCC chat, get or send holds the object id.
int dcc_id_in_use(int id);

// New zeroed records appended to their lists (socket -1; a send's size -1); null without memory.
DccChatSession *dcc_chat_create();
DccGet *dcc_get_create();
DccSend *dcc_send_create();
// Frees every DCC record (their sockets closed).
void dcc_records_free_all();
// Connect a session or transfer whose peer address and port are set.
void dcc_chat_connect(DccChatSession *chat);
void dcc_get_connect(DccGet *get);
void dcc_send_connect(DccSend *send);
// Gets offered or running at once, from one nick and on one connection: an offer past
// either is refused, so a burst of offers can neither freeze the program nor open a window,
// a socket and an answer for each.
constexpr int DCC_GET_MAX_PER_NICK = 4, DCC_GET_MAX_PER_CONNECTION = 16;
// 1 when a new offer from the nick on the connection stays within both.
int dcc_get_offer_room(ServerConnection *conn, const char *nick);
// Shuts and closes a session's socket (a taken-over offer of our own).
void dcc_chat_close_socket(DccChatSession *chat);
// 1 when the receive rules refuse a file of that name.
int dcc_ignore_test(const char *name);
// 1 when the full sender mask is on the trusted list.
int dcc_is_trusted(const char *mask);
int dcc_chat_close(DccChatSession *chat, int keep);
void dcc_chat_end(DccChatSession *chat, const char *message);
DccChatSession *dcc_chat_find_by_socket(uintptr_t sock);
DccChatSession *dcc_chat_find_by_window(HWND window);
int dcc_chat_is_valid(const void *record);
int dcc_get_is_valid(const void *record);
int dcc_send_is_valid(const void *record);
int dcc_chat_on_accept(DccChatSession *chat);
void dcc_chat_on_connect(DccChatSession *chat);
void dcc_chat_on_read(DccChatSession *chat);
void dcc_chat_process_pending();
int dcc_chat_start(DccChatRequest *request);
void dcc_chat_tick();
int dcc_chat_window_is_fserve(HWND window);
void dcc_get_close(DccGet *get, int keep);
DccGet *dcc_get_find_by_socket(uintptr_t sock);
DccGet *dcc_get_find_by_window(HWND window);
void dcc_get_finish(DccGet *get, int cancelled, const char *message);
void dcc_get_on_accept(DccGet *get);
void dcc_get_on_connect(DccGet *get);
void dcc_get_on_read(DccGet *get);
void dcc_get_process_pending();
int dcc_get_send_ack(DccGet *get);
void dcc_get_tick();
void dcc_get_window_refresh(DccGet *get, int what, int flag1, int flag2, int flag3, const char *log);
void dcc_ignore_tick();
void dcc_send_close(DccSend *send, int keep);
DccSend *dcc_send_find_by_socket(uintptr_t sock);
DccSend *dcc_send_find_by_window(HWND window);
void dcc_send_finish(DccSend *send, int cancelled, const char *message);
void dcc_send_on_accept(DccSend *send);
void dcc_send_on_ack(DccSend *send);
void dcc_send_on_connect(DccSend *send);
const char *dcc_send_percent_text(DccSend *send);
const char *dcc_get_percent_text(DccGet *get);
void dcc_send_pump(DccSend *send);
int dcc_send_start(DccSendRequest *request);
// 1 when the quiet sends (file-server gets) have reached the file server's send maximum.
int dcc_send_fserve_limit_reached();
void dcc_send_update_title(DccSend *send);
void dcc_get_update_title(DccGet *get);
// The file-server warning dialog: below 1 when the user cancelled.
int dcc_fserve_warning(HWND window, const char *nick, const char *folder);
extern int (*dcc_fserve_warning_fn)(HWND window, const char *nick, const char *folder);
// A finger request: a nick is resolved first.
struct FingerRequest {
    HWND window;
    char target[BUF_NAME];
    int send_class;
};
int finger_user(FingerRequest *request);
// Shows the finger window again when it exists but is minimised or hidden.
void finger_window_restore();
void dcc_send_start_pending();
void dcc_send_tick();
// Refresh a transfer window's fields: log mode 2 empties the log first and any non-zero mode
// refreshes every field; the flags ask for the bytes done, the progress bar, and the speed
// and time left; a log text is appended unless the log has it. The shown speed and the
// cached time left live in the record and move here.
void dcc_send_window_refresh(DccSend *send, int what, int flag1, int flag2, int flag3, const char *log);
void dcc_server_close(int keep_listener);
void dcc_server_listen();
void dcc_server_on_accept();
void dcc_server_on_read(LPARAM event);
// The transfer window's own controls (created hidden but for the labels, fields and the
// cancel button), their layout (size flag: the window is sized to them too), the button row's
// width (dc none: the window's), the buttons' states, and the buttons' actions.
int dcc_window_create_controls(Window *window);
void dcc_window_layout(Window *window, int flag);
int dcc_window_button_width(Window *window, HDC dc);
void dcc_window_on_command(HWND window, int control);
void dcc_window_scroll_log(HWND window);
void dcc_window_send_buttons(DccSend *send);
void dcc_window_get_buttons(DccGet *get);
// Appends a status line to a transfer window's log unless the log holds it already.
void dcc_window_log(HWND window, const char *text);
// Dialog 815: asks before a received file of a dangerous type is opened.
INT_PTR QUIB_CALLBACK dcc_open_warning_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// The resend button of a failed send's window: the send starts again in the same window.
void dccsend_restart(DccSend *send);
// Delivers a lookup answer of a DCC kind (2, 3, 7-10) to the record of the owner window.
void dcc_on_lookup(int kind, HWND owner, const char *text, const char *result);
// Connects to the firewall at the dotted address for the request, or with none for the first
// request that waits for the firewall's address: 1 started.
int proxy_open_socket(const char *address, ProxyRequest *request);
void draw_progress_bar(HDC dc, const RECT *rect, double start, double end, int style);
void finger_close(const char *message);
// 1 while a finger request is looked up, connecting or reading.
int finger_is_running();
// The recent finger targets (numbered list [finger]) as a new list.
TextLine *finger_history_load();
// Writes the list as the recent finger targets (at most 21).
void finger_history_save(TextLine *list);
// The finger client's and server's frame messages.
constexpr UINT FINGER_MSG_LOOKUP = 0x8022, FINGER_MSG_CONNECT = 0x8023, FINGER_MSG_DATA = 0x8024;
constexpr UINT FINGER_SERVER_MSG_ACCEPT = 0x802E, FINGER_SERVER_MSG_READ = 0x802F, FINGER_SERVER_MSG_WRITE = 0x8030;
void finger_connect(HANDLE task, LPARAM status, int64_t ipv4);
void finger_dialog_open(int placement);
void finger_on_connect(LPARAM event);
// The user@host or @host the next finger_start asks; set by the USERHOST actions.
extern char finger_target[BUF_NAME];
void finger_start(ServerConnection *conn);
void finger_on_read();
void finger_server_on_accept();
void finger_server_on_read(LPARAM event);
void finger_server_on_write(LPARAM event);
void finger_server_start();
void finger_server_stop(int keep_listener);
// A line of the finger file made ready to send (a line buffer): 1 usable, 0 skipped.
int finger_server_eval_line(char *line);
// Advances a session's output: a file server's steps, a chat's queued lines.
int fserve_send_output(DccChatSession *chat);
// The ident server's frame messages.
constexpr UINT IDENTD_MSG_ACCEPT = 0x802A, IDENTD_MSG_READ = 0x802B, IDENTD_MSG_WRITE = 0x802C;
void identd_close(ServerConnection *conn);
void identd_listen(ServerConnection *conn);
// Registers the handlers of the frame messages this part owns (core/msgroute.h).
void net_register_messages();
void identd_on_accept();
void identd_on_read(LPARAM event);
void identd_on_write(LPARAM event);
void identd_settings_load();
void dcc_nick_history_load();
void proxy_settings_load();
void dcc_rules_load();
// The folder (with a trailing '\\') a received file of that name is stored in: the first
// get-folder rule whose masks match it, else the default get folder. out is a path buffer.
void dcc_rule_for_file(const char *name, char *out);
// A field of the index-th DCC get rule (1 its folder) into out (a path buffer): 0 past the last.
int dcc_rule_get_field(int index, int field, char *out);
void dcc_server_settings_load();
void dcc_trusted_load();
void proxy_free(ProxyRequest *request);
void proxy_on_connect(uintptr_t sock, LPARAM event);
void proxy_on_read(uintptr_t sock, LPARAM event);
void proxy_tick();
void ssl_close_record(SslConnection *ssl);
// Handler of a session thread's word about the certificate (frame message 0x8061).
void ssl_on_verdict(uintptr_t sock, LPARAM verdict);
int ssl_load_library();
// Checks an Ed25519 signature (64 bytes) of the data against a 32-byte public key through the
// loaded crypto library: 1 valid, 0 not, -1 when the library or its entry points are missing.
int tls_ed25519_verify(const unsigned char *key, const unsigned char *signature, size_t signature_length,
                       const unsigned char *data, size_t length);
void ssl_unload_library();

// The ident server's user id ([ident] userid); empty when none.
extern char identd_user_id[BUF_NAME];
// 1 while the TLS libraries are loaded.
int ssl_library_loaded();
// Starts the client handshake on new TLS state for the socket (kind 0): 1 started.
int ssl_start(uintptr_t sock, int kind);
// Bytes taken from the decrypted input (0 none), -2 no lock or no TLS state, -3 no buffer.
int ssl_recv(uintptr_t sock, char *buffer, int size);
// The length when queued for the TLS thread, -2 no lock or no TLS state, -3 no memory.
int ssl_send(uintptr_t sock, const char *data, int length);
void ssl_close_socket(uintptr_t sock);
// The firewall's method when it is on (1 SOCKS4, 2 SOCKS5, 3 HTTP), else 0.
int proxy_firewall_method();
int proxy_host_bypassed(const char *host);
void proxy_cancel_owner(int owner);
int proxy_connect(const char *host, int port, int command, int owner, ServerConnection *conn);
// The peer address (network order) of the current ident client; 0xffffffff none.
uint32_t identd_peer_ip();
// Savers of the DCC and network settings; the built ones answer 1 when the file reached
// the disk.
void dcc_nick_history_save();
void dcc_rules_save();
int dcc_server_settings_save();
int dcc_trusted_save();
int proxy_settings_save();
int identd_settings_save();
