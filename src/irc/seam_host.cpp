// The engine's record of the system on the build host: no network; connect attempts fail as
// they would without Windows Sockets. The start-up wiring adds the services and installs it.
#include "irc/engine.h"

#ifndef _WIN32

namespace {

// The calls below do no work and answer with their failure or "nothing there" value, so engine
// code runs its ordinary error paths instead of testing for the host.
int set_timer(UINT_PTR, UINT, int) { return 0; }
void kill_timer(UINT_PTR) {}
int queue_waiting() { return 0; }
int key_down(int) { return 0; }
// Leaves out untouched, so a caller may read the buffer only after a result other than 0.
int host_name(char *out, int size) { return 0; }
HANDLE lookup_start(UINT, const char *, char *, int) { return nullptr; }
void lookup_cancel(HANDLE) {}
int lookup_result(const char *, char *, int, uint32_t *, int) { return 0; }
// The same -1 that irc_send_line takes for a connection without a socket.
intptr_t socket_open() { return -1; }
int set_keepalive(intptr_t) { return 0; }
int select_events(intptr_t, UINT, long) { return -1; }
// Gives the error code itself rather than -1, and last_error repeats the same number, so both ways
// of asking agree.
int connect_to(intptr_t, uint32_t, int) { return 10050; }
int send_bytes(intptr_t, const char *, int) { return -1; }
// Fails with -1 because 0 from a socket read would mean that the peer closed in good order.
int recv_bytes(intptr_t, char *, int) { return -1; }
int last_error() { return 10050; }
void close_socket(intptr_t) {}
HWND create_status_window(ServerConnection *) { return nullptr; }
Window *create_window(const char *, int, int, ServerConnection *) { return nullptr; }
void set_caption(Window *, const char *) {}
void offer_command(HWND, const char *) {}
void window_message(HWND, UINT, WPARAM, LPARAM, int) {}
void activate_window(HWND, int) {}
void minimize_window(HWND) {}
int program_active() { return 0; }
void focus_edit(Window *) {}
void wait_cursor(int) {}
void list_window_steps(Window *, int) {}

}  // namespace

// Every call returns the same static record, filled on the first one. Entries not assigned here,
// such as post and print_line, are no part of this function's work and must be set before the
// engine calls them.
const IrcSeam *irc_host_seam()
{
    static IrcSeam seam;
    static int filled = 0;
    if (!filled) {
        seam.set_timer = set_timer;
        seam.kill_timer = kill_timer;
        seam.queue_waiting = queue_waiting;
        seam.key_down = key_down;
        seam.host_name = host_name;
        seam.lookup_start = lookup_start;
        seam.lookup_cancel = lookup_cancel;
        seam.lookup_result = lookup_result;
        seam.socket_open = socket_open;
        seam.set_keepalive = set_keepalive;
        seam.select = select_events;
        seam.connect = connect_to;
        seam.send = send_bytes;
        seam.recv = recv_bytes;
        seam.last_error = last_error;
        seam.close = close_socket;
        seam.create_status_window = create_status_window;
        seam.create_window = create_window;
        seam.set_caption = set_caption;
        seam.offer_command = offer_command;
        seam.window_message = window_message;
        seam.activate_window = activate_window;
        seam.minimize_window = minimize_window;
        seam.program_active = program_active;
        seam.focus_edit = focus_edit;
        seam.wait_cursor = wait_cursor;
        seam.list_window_steps = list_window_steps;
        filled = 1;
    }
    return &seam;
}

// 1 means started, as in the Windows version; the missing network shows only when a connection is
// tried.
int sock_startup()
{
    return 1;
}

#endif
