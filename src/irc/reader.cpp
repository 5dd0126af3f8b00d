// Turning a server socket's byte stream into lines, in bounded bursts that yield to other
// messages. A burst ends after 19 receives when anything else waits in the queue, or after the
// line that took it past its time: lines that each open a window cost tens of milliseconds,
// and a few kilobytes of them would hold the program for seconds. What is left of the receive
// then waits in the connection, in front of the socket. The deferred read goes on as soon as
// the frame's queue is empty, or after 10 ms where a modal loop serves the queue.
#include <cstdio>
#include <cstring>

#include "core/ids.h"
#include "core/resstr.h"
#include "core/text.h"
#include "core/textline.h"
#include "core/timefmt.h"
#include "display/colour.h"
#include "display/print.h"
#include "irc/channel.h"
#include "irc/engine.h"
#include "net/services.h"

namespace {

// Deferred messages: text unused; num1 timer id, num2 message, num3 wparam, num4 lparam.
TextLine *deferred = nullptr;

// One burst of a connection's reader: when it began, and whether it has yielded.
struct ReaderBurst {
    intptr_t sock;
    uint64_t started;
    int yielded;
};

// 1 once the burst has run its time and a read is deferred to take over; without a timer
// reading goes on.
int burst_spent(ReaderBurst &burst)
{
    if (irc_reader_clock() - burst.started < (uint64_t)READ_BURST_MS)
        return 0;
    if (!sock_defer_message(MSG_CONN_SOCKET, (WPARAM)burst.sock, SOCK_EV_READ, 0))
        return 0;
    burst.yielded = 1;
    return 1;
}

// Hands the assembled line on; 0 when the connection went away or is no longer connected.
int dispatch_buffer(ServerConnection *conn)
{
    conn->line_buffer[conn->line_length] = 0;
    conn->line_length = 0;
    if (conn->line_buffer[0]) {
        char line[READ_LINE_MAX + 2];
        memcpy(line, conn->line_buffer, sizeof line);
        conn->line_buffer[0] = 0;
        irc_dispatch_line(line, conn);
        // A link lost while sending reads no further: its close is on its way.
        if (!conn_is_valid(conn) || !conn->connected || conn->link_lost)
            return 0;
    }
    conn->line_buffer[0] = 0;
    return 1;
}

// Takes the received bytes one by one until the burst yields: the count taken, or -1 when
// reading must stop.
int take_bytes(ServerConnection *conn, const char *data, int count, ReaderBurst &burst)
{
    for (int i = 0; i < count; i++) {
        char c = data[i];
        // A NUL would end the line's text where it stands and lose the rest: it is dropped,
        // as CR is.
        if (c == '\r' || c == 0)
            continue;
        if (c == '\n') {
            if (conn->line_overflow) {
                conn->line_overflow = 0;
                conn->line_length = 0;
                conn->line_buffer[0] = 0;
                continue;
            }
            if (!dispatch_buffer(conn))
                return -1;
            if (burst_spent(burst))
                return i + 1;
            continue;
        }
        // The tail of an over-long line is dropped up to its LF.
        if (conn->line_overflow)
            continue;
        conn->line_buffer[conn->line_length++] = c;
        if (conn->line_length > READ_LINE_MAX) {
            conn->line_overflow = 1;
            if (!dispatch_buffer(conn))
                return -1;
            if (burst_spent(burst))
                return i + 1;
        }
    }
    return count;
}

// Hands received bytes on; what a yield leaves is kept for the deferred read. 1 to read on,
// 0 when the burst is over (yielded, or the connection stopped reading).
int hand_on(ServerConnection *conn, const char *data, int count, ReaderBurst &burst)
{
    int taken = take_bytes(conn, data, count, burst);
    if (taken < 0)
        return 0;
    if (!burst.yielded)
        return 1;
    memcpy(conn->read_rest, data + taken, (size_t)(count - taken));
    conn->read_rest_length = count - taken;
    conn->read_held = 0;
    conn->reading = 0;
    return 0;
}

void report_close(int code, ServerConnection *conn)
{
    const IrcSeam *seam = irc_seam();
    if (code && conn->connected) {
        char text[BUF_LINE];
        snprintf(text, sizeof text, "* %s", sock_error_text(code));
        seam->print_line(conn->status_window, text, colour_ref(COLOUR_INFO2));
    }
    if (!conn_is_valid(conn))
        return;
    if (conn->connected)
        seam->print_line(conn->status_window, res_string(1505, nullptr), colour_ref(COLOUR_INFO));
    if (!conn_is_valid(conn))
        return;
    conn->last_error[0] = 0;
    conn_schedule_retry(conn);
    if (conn_is_valid(conn))
        conn_close("", conn);
}

}  // namespace

uint64_t (*irc_reader_clock)() = time_ticks_ms;

int conn_on_socket_read(uintptr_t sock_value, LPARAM word)
{
    intptr_t sock = (intptr_t)sock_value;
    ServerConnection *conn = conn_find_by_socket(sock);
    if (!conn || !conn->connected)
        return 0;
    if (conn_close_if_lost(conn))
        return 1;
    const IrcSeam *seam = irc_seam();
    int event = (int)(word & 0xffff);
    int code = (int)((word >> 16) & 0xffff);
    if (event == SOCK_EV_WRITE) {
        if (conn->send_queue)
            irc_send_line(nullptr, 0, conn);
        return 0;
    }
    conn_update_timers(2);
    if (!conn_is_valid(conn))
        return 0;
    if (!code) {
        if (conn_any_reading()) {
            conn->read_held = 1;
            // Kept bytes are not the socket's: no notification would bring them back.
            if (conn->read_rest_length)
                sock_defer_message(MSG_CONN_SOCKET, (WPARAM)sock, SOCK_EV_READ, 0);
            return 0;
        }
        conn->read_held = 0;
        if (sock_defer_message(MSG_CONN_SOCKET, (WPARAM)sock, SOCK_EV_READ, 1))
            return 0;

        conn->reading = 1;
        // Windows paint once when the burst is over (on every way out of this block).
        struct ReaderPaintHold {
            ReaderPaintHold() { print_hold_paints++; }
            ~ReaderPaintHold()
            {
                if (--print_hold_paints == 0) {
                    irc_release_held_titles();
                    print_release_held_paints();
                }
            }
        } reader_paint_hold;
        // Each receive that leaves data behind makes the socket layer post another notification,
        // so a burst of 19 receives left 19 queued, each a trip through the message loop only
        // to find the deferred read waiting. A plain socket hears only of a close while its
        // burst runs; when it ends, the full set is selected again, which notifies once for
        // data still waiting and for room to send.
        struct ReaderNotesOff {
            ServerConnection *conn;
            intptr_t sock;
            bool off;
            ReaderNotesOff(ServerConnection *c, intptr_t s) : conn(c), sock(s), off(!c->ssl)
            {
                if (off)
                    irc_seam()->select(sock, MSG_CONN_SOCKET, SOCK_EV_CLOSE);
            }
            ~ReaderNotesOff()
            {
                if (off && conn_is_valid(conn) && conn->socket == sock && conn->connected && !conn->link_lost)
                    irc_seam()->select(sock, MSG_CONN_SOCKET, SOCK_EV_READ | SOCK_EV_WRITE | SOCK_EV_CLOSE);
            }
        } reader_notes_off(conn, sock);
        char data[READ_CHUNK];
        int closed_by_server = 0;
        ReaderBurst burst = {sock, irc_reader_clock(), 0};
        // What the last burst left of its receive goes before the socket's next bytes.
        if (int kept = conn->read_rest_length) {
            memcpy(data, conn->read_rest, (size_t)kept);
            conn->read_rest_length = 0;
            if (!hand_on(conn, data, kept, burst))
                return 0;
        }
        for (;;) {
            if (++conn->read_rounds >= READ_ROUNDS_PER_BURST) {
                conn->read_rounds = 0;
                if (seam->queue_waiting() && sock_defer_message(MSG_CONN_SOCKET, (WPARAM)sock, SOCK_EV_READ, 0)) {
                    conn->read_held = 0;
                    conn->reading = 0;
                    return 0;
                }
            }
            int n;
            if (conn->ssl) {
                n = ssl_recv((uintptr_t)sock, data, READ_CHUNK);
                if (n <= 0) {
                    code = n == 0 ? WSA_WOULDBLOCK : n == -3 ? WSA_NOBUFS : WSA_CONNABORTED;
                    break;
                }
            } else {
                n = seam->recv(sock, data, READ_CHUNK);
                if (n < 0) {
                    code = seam->last_error();
                    break;
                }
                if (n == 0) {
                    closed_by_server = 1;
                    break;
                }
            }
            if (!hand_on(conn, data, n, burst))
                return 0;
        }
        conn->reading = 0;
        if (closed_by_server) {
            code = 0;
        } else {
            if (conn->redirect_pending)
                code = 0;
            else if (code == WSA_WOULDBLOCK)
                return 0;
        }
        // The link closes below: nothing more is to be heard from it.
        reader_notes_off.off = false;
    }
    report_close(code, conn);
    return 1;
}

int sock_defer_message(UINT message, WPARAM wparam, LPARAM lparam, int check_only)
{
    for (TextLine *n = deferred; n; n = n->next)
        if ((UINT)n->num2 == message && (WPARAM)n->num3 == wparam && (LPARAM)n->num4 == lparam)
            return 1;
    if (check_only)
        return 0;
    UINT_PTR id = (UINT_PTR)id_alloc_from_200();
    TextLine *head = list_append(deferred, "", 0);
    if (!head)
        return 0;
    deferred = head;
    TextLine *node = head->prev;
    node->num1 = (intptr_t)id;
    node->num2 = (intptr_t)message;
    node->num3 = (intptr_t)wparam;
    node->num4 = (intptr_t)lparam;
    if (irc_seam()->set_timer(id, 10, 0))
        return 1;
    deferred = list_remove(deferred, node);
    return 0;
}

int sock_defer_timer_in_use(UINT_PTR timer_id)
{
    for (TextLine *n = deferred; n; n = n->next)
        if ((UINT_PTR)n->num1 == timer_id)
            return 1;
    return 0;
}

int sock_deferred_read_waiting()
{
    for (TextLine *n = deferred; n; n = n->next)
        if ((UINT)n->num2 == MSG_CONN_SOCKET)
            return 1;
    return 0;
}

void sock_fire_deferred_reads()
{
    for (TextLine *n = deferred, *next; n; n = next) {
        next = n->next;
        if ((UINT)n->num2 == MSG_CONN_SOCKET)
            sock_fire_deferred((UINT_PTR)n->num1);
    }
}

void sock_fire_deferred(UINT_PTR timer_id)
{
    for (TextLine *n = deferred; n; n = n->next) {
        if ((UINT_PTR)n->num1 != timer_id)
            continue;
        const IrcSeam *seam = irc_seam();
        UINT message = (UINT)n->num2;
        WPARAM wparam = (WPARAM)n->num3;
        LPARAM lparam = (LPARAM)n->num4;
        seam->kill_timer(timer_id);
        deferred = list_remove(deferred, n);
        seam->post(message, wparam, lparam);
        return;
    }
}
