// The finger client and the finger server. The client asks one host at a time and shows the
// answer in the Finger window, which it finds again by kind for every line, so a window
// closed meanwhile is never written to. The server answers one client at a time from the
// sections of the finger file; while a client is served the listener is not selected for
// accepts, so the next one waits in the backlog. Lines of the file beginning with '$' are
// script text evaluated by us; nothing the peer sends is ever evaluated or echoed beyond
// naming the section asked for.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/ini.h"
#include "core/match.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/options.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "display/colour.h"
#include "display/print.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "irc/services.h"
#include "net/netseam.h"
#include "net/ports.h"
#include "net/services.h"
#include "win/window.h"

namespace {

// Shared by both halves: the client connects to this port and the server binds it.
constexpr int FINGER_PORT = 79;
// A line is shown as soon as it reaches this length, so its terminating zero lands at this index
// at the latest.
constexpr int FINGER_LINE_MAX = BUF_LINE_CAP;  // 4150
// The counters are raised before the test, so 19 reads or writes go through and the 20th pass
// tries to hand over to a deferred message.
constexpr int FINGER_ROUNDS = 20;
constexpr int FINGER_LOOKUP_BUFFER = 1024;

// ---- client state ----
int finger_running = 0;
// User and host wait here from finger_start until finger_on_connect has built the request, which
// then clears both.
char finger_user_text[BUF_NAME];
char finger_host_text[BUF_NAME];
// Set while an answer is awaited. finger_connect compares the answering task with it, so clearing
// it makes a late answer fall through.
HANDLE finger_lookup = nullptr;
char finger_lookup_buffer[FINGER_LOOKUP_BUFFER];
intptr_t finger_socket = -1;
// The line being built. It outlives a read, because one received block may end in the middle of a
// line.
char finger_line[BUF_LINE];
int finger_line_length = 0;
int finger_read_rounds = 0;

// ---- server state ----
intptr_t fingerd_listener = -1;
// -1 means nobody is being served, and it has to be -1 before finger_server_on_accept takes
// another client.
intptr_t fingerd_client = -1;
char fingerd_address[32];
// Open while a section is being sent. Its file position records how far the sending has got
// between write notifications.
FILE *fingerd_file = nullptr;
char fingerd_pending[BUF_LINE];  // the output line not sent yet
// The unsent part runs from fingerd_pending_sent up to this length. When the two meet,
// fingerd_pump reads the next line.
int fingerd_pending_length = 0;
int fingerd_pending_sent = 0;
int fingerd_write_rounds = 0;

Window *finger_window()
{
    return win_find_by_kind(WIN_KIND_FINGER, nullptr);
}

void finger_print(const char *text, int item)
{
    if (Window *w = finger_window())
        net_seam().print_line(w->hwnd, text, colour_ref(item));
}

void finger_separator(int item)
{
    if (Window *w = finger_window())
        win_add_separator(w->hwnd, colour_ref(item));
}

// Formats with up to two strings. A null one goes in as empty text, so a message that names fewer
// values can use the same call.
void finger_print_message(int id, int item, const char *a = nullptr, const char *b = nullptr)
{
    char format[BUF_LINE], text[BUF_LINE];
    res_string(id, format);
    snprintf(text, sizeof text, format, a ? a : "", b ? b : "");
    finger_print(text, item);
}

// The end of a finger: the reason, a separator and the closing message.
void finger_end(int message)
{
    // Message 0 leaves the text empty, and finger_close then prints no reason; that is how a
    // normal end of the answer is shown.
    char text[BUF_LINE] = "";
    if (message)
        res_string(message, text);
    // The close comes first because it releases the lookup and socket and marks the finger as
    // ended; the two prints after it need no more than the window.
    finger_close(text);
    finger_separator(COLOUR_INFO2);
    finger_print_message(2510, COLOUR_INFO2);
}

void finger_flush_line()
{
    finger_line[finger_line_length] = 0;
    // An empty line is printed as one blank so that it still takes up a line in the window.
    finger_print(finger_line_length ? finger_line : " ", COLOUR_NORMAL);
    finger_line_length = 0;
    finger_line[0] = 0;
}

// Cuts received bytes into lines and shows each at its LF or at the length limit. CR is dropped,
// and an unfinished line stays in finger_line for the next call.
void finger_take_bytes(const char *data, int n)
{
    for (int i = 0; i < n; i++) {
        char c = data[i];
        if (c == '\r')
            continue;
        if (c == '\n') {
            finger_flush_line();
            continue;
        }
        if (c == '\t') {
            // Fills up to the next multiple of 8 and writes at least one blank: from length 3 it
            // adds 5, from 8 it adds 8. The second condition is needed because 4150 is no multiple
            // of 8, so a tab near the limit would otherwise run past it to 4152.
            do
                finger_line[finger_line_length++] = ' ';
            while (finger_line_length % 8 && finger_line_length < FINGER_LINE_MAX);
        } else {
            finger_line[finger_line_length++] = c;
        }
        // A NUL ends nothing here: it is cut where the line is shown.
        if (finger_line_length >= FINGER_LINE_MAX)
            finger_flush_line();
    }
}

void finger_history_put_front(const char *target)
{
    char text[BUF_NAME];
    buf_copy(text, target);
    // Tested again after stripping, so a target made of nothing but control codes never enters the
    // history.
    text_strip_codes(text, 31);
    if (!text[0])
        return;
    TextLine *list = finger_history_load();
    // A null answer leaves the loaded list in use, so it is still saved and freed below.
    if (TextLine *head = list_push_front(list, text, 1, 0))
        list = head;
    finger_history_save(list);
    list_free(&list);
}

// ---- server helpers ----

void fingerd_print_status(const char *text)
{
    // The server belongs to no connection, so its notices go to the status window of the current
    // one, and are dropped when that is not valid.
    ServerConnection *conn = conn_get_current();
    if (!conn_is_valid(conn))
        return;
    print_opts.add_timestamp = 1;
    net_seam().print_line(conn->status_window, text, colour_ref(COLOUR_OTHER));
}

void fingerd_send_text(const char *text)
{
    if (fingerd_client == -1)
        return;
    char line[BUF_LINE];
    // snprintf answers the length it wanted to write, which for a cut text exceeds the buffer; the
    // real length is measured then, so that send never reads beyond the line.
    int n = snprintf(line, sizeof line, "%s\n", text);
    if (n < 0 || n >= (int)sizeof line)
        n = (int)strlen(line);
    net_seam().send(fingerd_client, line, n);
}

// One line of the file into out without its line end: 1, or 0 at the end of the file.
int fingerd_read_line(char *out)
{
    // Reads at most 4150 characters. The rest of a longer line comes back from the next call as a
    // line of its own.
    if (!fingerd_file || !fgets(out, BUF_LINE_CAP + 1, fingerd_file))
        return 0;
    out[strcspn(out, "\r\n")] = 0;
    return 1;
}

// Moves the file to just after the header: 1 found.
int fingerd_find_section(const char *header)
{
    // Searches from the current position, so a second search needs a rewind first. The header
    // carries its closing bracket, which keeps [al] from matching [alice].
    char line[BUF_LINE];
    while (fingerd_read_line(line))
        if (ini_is_section_line(line) && text_starts_nocase(line, header))
            return 1;
    return 0;
}

// The next line of the section into out, evaluated; 0 when the section ends. Skipped lines
// are passed over.
int fingerd_next_line(char *out)
{
    for (;;) {
        if (!fingerd_read_line(out) || ini_is_section_line(out))
            return 0;
        // A 0 here skips the line, not the section. With no valid connection each line is refused,
        // and the loop runs on to the section's end.
        if (finger_server_eval_line(out))
            return 1;
    }
}

// With an empty line in hand: 1 when a line with text follows in the section (the file is
// put back where it was), 0 when only empty lines are left.
int fingerd_text_follows()
{
    // Looks at the lines as they stand in the file: a '$' line counts as text even if its
    // evaluation later yields nothing to send.
    long at = ftell(fingerd_file);
    char line[BUF_LINE];
    int found = 0;
    while (fingerd_read_line(line) && !ini_is_section_line(line)) {
        if (line[0]) {
            found = 1;
            break;
        }
    }
    fseek(fingerd_file, at, SEEK_SET);
    return found;
}

// Sends the section's lines until the socket would block or the section ends.
void fingerd_pump()
{
    const NetSeam &seam = net_seam();
    for (;;) {
        if (fingerd_client == -1)
            return;
        // The count carries over between calls, so many short turns add up as well. If no message
        // can be deferred, the loop simply goes on sending.
        if (++fingerd_write_rounds >= FINGER_ROUNDS) {
            fingerd_write_rounds = 0;
            if (sock_defer_message(FINGER_SERVER_MSG_WRITE, (WPARAM)fingerd_client, NET_EV_WRITE, 0))
                return;
        }
        if (fingerd_pending_sent >= fingerd_pending_length) {
            char line[BUF_LINE];
            if (!fingerd_next_line(line)) {
                finger_server_stop(1);
                return;
            }
            // finger_server_eval_line ends an evaluated line with LF. It comes off here, since the
            // line gets its own LF below and would otherwise be followed by an empty one.
            char *end = line + strlen(line);
            while (end > line && (end[-1] == '\n' || end[-1] == '\r'))
                *--end = 0;
            // Trailing empty lines of a section are dropped; inner ones are kept.
            if (!line[0] && !fingerd_text_follows()) {
                finger_server_stop(1);
                return;
            }
            fingerd_pending_length = snprintf(fingerd_pending, sizeof fingerd_pending, "%s\n", line);
            if (fingerd_pending_length >= (int)sizeof fingerd_pending)
                fingerd_pending_length = (int)strlen(fingerd_pending);
            fingerd_pending_sent = 0;
        }
        // A send may take less than offered: of 100 bytes it may accept 60, and the next pass
        // offers the remaining 40 from offset 60.
        int n = seam.send(fingerd_client, fingerd_pending + fingerd_pending_sent,
                          fingerd_pending_length - fingerd_pending_sent);
        if (n < 0) {
            // When the socket is full the pending line stays as it is, and the next write
            // notification resumes at fingerd_pending_sent. Any other error drops the client.
            if (seam.last_error() != NET_WOULDBLOCK)
                finger_server_stop(1);
            return;
        }
        fingerd_pending_sent += n;
    }
}

}  // namespace

// ---- client ----

int finger_is_running()
{
    return finger_running;
}

void finger_history_save(TextLine *list)
{
    // The list remains the caller's; finger_history_put_front frees it after this returns.
    ini_write_numbered_list(list, "finger", "n", 20, settings_main_file);
    ini_flush(settings_main_file);
}

// Brings the client back to idle from any stage, whether looking up, connecting or reading. The
// message is printed only if a finger was running; null or empty text closes silently. The window
// stays open.
void finger_close(const char *message)
{
    if (finger_running && message && *message)
        finger_print(message, COLOUR_INFO);
    const NetSeam &seam = net_seam();
    if (finger_lookup)
        seam.lookup_cancel(finger_lookup);
    finger_lookup = nullptr;
    if (finger_socket != -1)
        seam.close(finger_socket);
    finger_socket = -1;
    finger_running = 0;
    finger_line_length = 0;
    finger_read_rounds = 0;
}

// Starts a finger from what the user named, or stops the one in progress: a call while one runs
// ends it and ignores the new target. A target with a dot is taken as a host; one without is a
// nick whose address must be found first.
int finger_user(FingerRequest *request)
{
    if (finger_running) {
        finger_close("");
        finger_print_message(755, COLOUR_INFO);
        return 1;
    }
    Window *from = win_find_by_hwnd(request->window);
    // A window without a valid connection falls back to the current connection.
    ServerConnection *conn = from && conn_is_valid(from->connection) ? from->connection : conn_get_current();
    if (!conn_is_valid(conn))
        return 0;
    const char *t = request->target;
    while (*t == ' ')
        t++;
    const int at_sign = *t == '@';
    if (at_sign)
        t++;
    char target[BUF_NAME];
    buf_copy(target, t);
    if (!target[0])
        return 1;
    if (!strchr(target, '.')) {
        char nick[BUF_NAME];
        buf_copy(nick, target);
        nick[strcspn(nick, " ")] = 0;
        char address[BUF_LINE];
        if (ial_get_address(nick, address, conn) && mask_from_address(address, 6, conn)) {
            const char *rest = strstr(address, "!*");
            buf_copy(finger_target, rest ? rest + 2 : address);
            finger_start(conn);
            return 1;
        }
        // The nick's address is not known here, so the server has to be asked. Nothing is fingered
        // in this call; the answer says whether the question was queued.
        if (conn_warn_not_connected(request->window, conn))
            return 0;
        return irc_queue_userhost(nick, "", "", "", 0, 0, conn->status_window, 0, at_sign ? 5 : 6,
                                  request->send_class, 1)
                   ? 1
                   : 0;
    }
    buf_copy(finger_target, target);
    finger_start(conn);
    return 1;
}

// Hands the target to finger_start, which copies and clears it, so one setting starts one finger.
char finger_target[BUF_NAME] = "";

void finger_start(ServerConnection *conn)
{
    if (finger_running)
        finger_close("");
    char target[BUF_NAME];
    buf_copy(target, finger_target);
    finger_target[0] = 0;
    target[strcspn(target, " ")] = 0;
    if (!target[0])
        return;
    if (char *at = strchr(target, '@')) {
        snprintf(finger_user_text, sizeof finger_user_text, "%.*s", (int)(at - target), target);
        buf_copy(finger_host_text, at + 1);
    } else {
        finger_user_text[0] = 0;
        buf_copy(finger_host_text, target);
    }
    // Stored before the window is opened, so the target is remembered even when that fails.
    finger_history_put_front(target);
    if (finger_window()) {
        finger_separator(COLOUR_INFO);
    } else if (!conn_is_valid(conn) || !irc_seam()->create_window("Finger Window", WIN_KIND_FINGER, 0, conn)) {
        sound_error_beep(0);
        return;
    }
    // Set only once a window exists; finger_connect and finger_on_connect do nothing while it is
    // 0.
    finger_running = 1;
    finger_line_length = 0;
    finger_read_rounds = 0;
    finger_print_message(2501, COLOUR_INFO2, finger_host_text);
    uint32_t ip = 0;
    if (net_parse_ip(finger_host_text, &ip)) {
        finger_connect(nullptr, 0, (int64_t)ip);
        return;
    }
    finger_lookup = net_seam().lookup_name(FINGER_MSG_LOOKUP, finger_host_text, finger_lookup_buffer,
                                           sizeof finger_lookup_buffer);
    if (!finger_lookup)
        finger_end(2503);
}

// Entered in two ways: with ipv4 -1 for the answer of a lookup, where task and status count, or
// with an address at hand, where they are ignored. Both then open a socket and begin to connect.
void finger_connect(HANDLE task, LPARAM status, int64_t ipv4)
{
    const NetSeam &seam = net_seam();
    uint32_t ip = 0;
    if (ipv4 == -1) {
        // Answers of cancelled lookups are not ours to act on.
        if (!finger_running || !task || task != finger_lookup)
            return;
        // Cleared before any failure below, so that finger_close does not cancel a lookup that has
        // already answered.
        finger_lookup = nullptr;
        char name[BUF_NAME];
        // The high word of the status is the error. One address is asked for, so a host with
        // several is tried at just one of them.
        if ((status >> 16) & 0xFFFF || seam.lookup_result(finger_lookup_buffer, name, sizeof name, &ip, 1) < 1) {
            finger_end(2503);
            return;
        }
    } else {
        if (!finger_running)
            return;
        ip = (uint32_t)ipv4;
    }
    intptr_t sock = net_open_port_in_range(net_range_first(), net_range_last(), nullptr, NET_KIND_CLIENT, 0, 0);
    if (sock == -1) {
        finger_end(2504);
        return;
    }
    // Stored before the first step that can fail, because finger_end closes the socket through
    // this variable.
    finger_socket = sock;
    if (seam.select(sock, FINGER_MSG_CONNECT, NET_EV_CONNECT) != 0) {
        finger_end(2505);
        return;
    }
    int error = seam.connect(sock, ip, FINGER_PORT);
    // NET_WOULDBLOCK means the connection is under way; its outcome arrives in finger_on_connect.
    if (error && error != NET_WOULDBLOCK)
        finger_end(2505);
}

void finger_on_connect(LPARAM event)
{
    if (!finger_running || finger_socket == -1)
        return;
    if ((event >> 16) & 0xFFFF) {
        finger_end(2505);
        return;
    }
    char request[BUF_LINE];
    if (finger_user_text[0]) {
        finger_print_message(2506, COLOUR_INFO2, finger_user_text, finger_host_text);
        snprintf(request, sizeof request, "%s\n", finger_user_text);
    } else {
        finger_print_message(2507, COLOUR_INFO2, finger_host_text);
        // Without a user the host itself is named, led by '@'.
        snprintf(request, sizeof request, "@%s\n", finger_host_text);
    }
    finger_separator(COLOUR_INFO2);
    finger_user_text[0] = finger_host_text[0] = 0;
    finger_line_length = 0;
    const NetSeam &seam = net_seam();
    seam.select(finger_socket, FINGER_MSG_DATA, NET_EV_READ | NET_EV_CLOSE);
    int length = (int)strlen(request);
    // The request is sent in one piece; a partial send counts as a failure, and no remainder is
    // kept.
    if (seam.send(finger_socket, request, length) != length)
        finger_end(2508);
}

void finger_on_read()
{
    const NetSeam &seam = net_seam();
    // A notification may still arrive after the finger has ended; a socket left over is then
    // closed.
    if (!finger_running) {
        if (finger_socket != -1)
            seam.close(finger_socket);
        finger_socket = -1;
        return;
    }
    if (finger_socket == -1)
        return;
    if (sock_defer_message(FINGER_MSG_DATA, (WPARAM)finger_socket, NET_EV_READ, 1))
        return;
    char data[1024];
    for (;;) {
        if (++finger_read_rounds >= FINGER_ROUNDS) {
            finger_read_rounds = 0;
            if (sock_defer_message(FINGER_MSG_DATA, (WPARAM)finger_socket, NET_EV_READ, 0))
                return;
        }
        int n = seam.recv(finger_socket, data, sizeof data);
        if (n < 0) {
            if (seam.last_error() == NET_WOULDBLOCK)
                return;
            // What had arrived of an unfinished line is shown before the error message.
            if (finger_line_length)
                finger_flush_line();
            finger_end(2509);
            return;
        }
        if (n == 0) {
            // A last line without its line end is shown too.
            if (finger_line_length)
                finger_flush_line();
            finger_end(0);
            return;
        }
        finger_take_bytes(data, n);
        // If the finger was ended while its lines were being shown, the socket is closed already
        // and must not be read again.
        if (!finger_running)
            return;
    }
}

// ---- server ----

void finger_server_start()
{
    // A second start while listening changes nothing.
    if (fingerd_listener != -1)
        return;
    const NetSeam &seam = net_seam();
    intptr_t sock = seam.socket_create(0);
    if (sock == -1)
        return;
    // Stored before binding, so that finger_server_stop(0) can close it if a later step fails.
    fingerd_listener = sock;
    if (!net_bind_port(sock, FINGER_PORT, nullptr, 0) || seam.listen(sock, 5) != 0 ||
        seam.select(sock, FINGER_SERVER_MSG_ACCEPT, NET_EV_ACCEPT) != 0)
        finger_server_stop(0);
}

// Ends service to the current client and clears all that belongs to it. With keep_listener 1 the
// server goes on to the next client, with 0 it shuts down.
void finger_server_stop(int keep_listener)
{
    const NetSeam &seam = net_seam();
    if (!keep_listener && fingerd_listener != -1) {
        seam.close(fingerd_listener);
        fingerd_listener = -1;
    }
    if (fingerd_client != -1)
        seam.close(fingerd_client);
    fingerd_client = -1;
    if (fingerd_file)
        fclose(fingerd_file);
    fingerd_file = nullptr;
    fingerd_address[0] = 0;
    fingerd_pending_length = fingerd_pending_sent = 0;
    fingerd_write_rounds = 0;
    // Undoes the deselection made in finger_server_on_accept; without this no further client would
    // be noticed.
    if (fingerd_listener != -1)
        seam.select(fingerd_listener, FINGER_SERVER_MSG_ACCEPT, NET_EV_ACCEPT);
}

void finger_server_on_accept()
{
    if (fingerd_listener == -1 || fingerd_client != -1)
        return;
    const NetSeam &seam = net_seam();
    uint32_t ip = 0;
    int port = 0;
    intptr_t client = seam.accept(fingerd_listener, &ip, &port);
    if (client == -1) {
        if (seam.last_error() != NET_WOULDBLOCK)
            finger_server_stop(1);
        return;
    }
    seam.select(fingerd_listener, FINGER_SERVER_MSG_ACCEPT, 0);
    // Recorded before the address is checked, so that the stop below closes this client too.
    fingerd_client = client;
    if (ip == 0 || ip == 0xffffffffu) {
        finger_server_stop(1);
        return;
    }
    net_ip_text(ip, fingerd_address, sizeof fingerd_address);
    seam.select(client, FINGER_SERVER_MSG_READ, NET_EV_READ | NET_EV_CLOSE);
}

void finger_server_on_read(LPARAM event)
{
    if (fingerd_client == -1)
        return;
    const NetSeam &seam = net_seam();
    // The option governs the notices of a request served and of a client leaving; the notice that
    // the finger file cannot be opened is printed regardless.
    const int show = option_get(OPT_FINGER_SERVER_SWITCH);
    if (!conn_is_valid(conn_get_current())) {
        finger_server_stop(1);
        return;
    }
    char text[BUF_LINE];
    if ((event >> 16) & 0xFFFF || (event & NET_EV_CLOSE)) {
        if (show && fingerd_address[0]) {
            snprintf(text, sizeof text, res_string(2326, nullptr), fingerd_address);
            fingerd_print_status(text);
        }
        finger_server_stop(1);
        return;
    }
    // One byte more than is read, for the terminating zero.
    char request[1025];
    int n = seam.recv(fingerd_client, request, 1024);
    if (n < 0 && seam.last_error() == NET_WOULDBLOCK)
        return;
    // Covers a closed connection, an error and a single byte. A bare CR LF is two bytes, passes,
    // and becomes the empty request that selects [default].
    if (n <= 1) {
        finger_server_stop(1);
        return;
    }
    request[n] = 0;
    request[strcspn(request, "\r\n")] = 0;
    char section[BUF_LINE];
    if (request[0])
        snprintf(section, sizeof section, "[%s]", request);
    else
        buf_copy(section, "[default]");
    // One request per connection: from here on the client is only written to.
    seam.select(fingerd_client, FINGER_SERVER_MSG_READ, 0);

    char notice[BUF_LINE];
    snprintf(notice, sizeof notice, res_string(2327, nullptr), section);
    if (fingerd_address[0]) {
        snprintf(text, sizeof text, res_string(2328, nullptr), fingerd_address);
        // The control code resets text formatting, so codes in the section name the peer sent do
        // not run on into the address.
        buf_append(notice, "\x0f ");
        buf_append(notice, text);
    }
    const char *path = settings_finger_file;
    // An empty path or a device name is never opened, and is then handled like a file that cannot
    // be opened.
    if (path[0] && !file_is_device(path))
        fingerd_file = ini_os_fopen(path, "rb");
    if (!fingerd_file) {
        buf_append(notice, res_string(2329, nullptr));
        fingerd_print_status(notice);
        fingerd_send_text(res_string(2330, nullptr));
        finger_server_stop(1);
        return;
    }
    if (show)
        fingerd_print_status(notice);
    if (!fingerd_find_section(section)) {
        // The failed search has read to the end of the file, so the one for [default] must start
        // over.
        rewind(fingerd_file);
        if (!fingerd_find_section("[default]")) {
            fingerd_send_text(res_string(2331, nullptr));
            finger_server_stop(1);
            return;
        }
    }
    if (fingerd_client == -1)
        return;
    // Closing is reported through the write message from now on, which is why
    // finger_server_on_write tests for it.
    seam.select(fingerd_client, FINGER_SERVER_MSG_WRITE, NET_EV_WRITE | NET_EV_CLOSE);
    fingerd_write_rounds = 0;
    fingerd_pump();
}

void finger_server_on_write(LPARAM event)
{
    if ((event >> 16) & 0xFFFF || (event & NET_EV_CLOSE) || fingerd_client == -1 || fingerd_listener == -1 ||
        !fingerd_file) {
        finger_server_stop(1);
        return;
    }
    if (sock_defer_message(FINGER_SERVER_MSG_WRITE, (WPARAM)fingerd_client, NET_EV_WRITE, 1))
        return;
    fingerd_pump();
}

// Answers 1 when the line is to be sent and 0 when it is to be skipped. A line without a leading
// '$' passes unchanged, but needs a valid connection too.
int finger_server_eval_line(char *line)
{
    ServerConnection *conn = conn_get_current();
    if (!conn_is_valid(conn))
        return 0;
    if (line[0] != '$')
        return 1;
    line[strcspn(line, "\r\n")] = 0;
    // The value goes out led by a blank ("$me" as " alice"); evaluation would trim a blank
    // put in front beforehand.
    char text[BUF_LINE];
    buf_copy(text, line);
    if (!irc_seam()->eval_text(conn->status_window, text, nullptr, conn))
        return 0;
    // The precision makes room for the rest: one blank, 4148 characters and the LF come to 4150,
    // the line limit.
    snprintf(line, BUF_LINE, " %.4148s\n", text);
    return 1;
}
