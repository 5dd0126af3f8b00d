// The one path of every line to a server: bookkeeping of outgoing lines, the outgoing
// encoding, the send queue that keeps lines in order when the socket cannot take them, and
// flood control with its FLOODCHECK round trips and per-requester limit.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <cctype>
#include <strings.h>

#include "core/encoding.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "display/colour.h"
#include "display/language_options.h"
#include "display/print.h"
#include "display/cnick.h"
#include "display/nicklist.h"
#include "display/services.h"
#include "display/tabcomp.h"
#include "events/services.h"
#include "irc/encode_outgoing.h"
#include "irc/engine.h"
#include "net/services.h"
#include "app/frame.h"
#include "win/window.h"

namespace {

intptr_t flood_entry_counter = 0;

int starts_nocase(const char *text, const char *word)
{
    size_t n = strlen(word);
    return strncasecmp(text, word, n) == 0;
}

const char *skip_blanks(const char *p)
{
    while (*p == ' ')
        p++;
    return p;
}

int is_message_line(const char *line)
{
    line = skip_blanks(line);
    return starts_nocase(line, "PRIVMSG ") || starts_nocase(line, "NOTICE ");
}

int threshold()
{
    return option_get(OPT_FLOOD_VALUE_1);
}

// Automatic PRIVMSG/NOTICE entries: kind other than 0 with the message flag.
int is_counted_entry(const TextLine *n)
{
    return n->tag != 0 && n->num1;
}

// The text of an entry without its requester key (automatic entries), or the whole text.
const char *entry_line(const TextLine *n)
{
    if (n->tag == 0)
        return n->text;
    const char *blank = strchr(n->text, ' ');
    return blank ? blank + 1 : "";
}

void drop_excess(ServerConnection *conn)
{
    int most = option_get(OPT_FLOOD_VALUE_2);
    int count = 0;
    for (TextLine *n = conn->flood_queue; n; n = n->next)
        count += is_counted_entry(n);
    // From the tail back towards the head; the head itself stays.
    TextLine *n = conn->flood_queue ? conn->flood_queue->prev : nullptr;
    while (count > most && n && n != conn->flood_queue) {
        TextLine *before = n->prev;
        if (is_counted_entry(n)) {
            conn->flood_queue = list_remove(conn->flood_queue, n);
            count--;
        }
        n = before;
    }
}

// Marks the link lost once and posts its close, which conn_flush_queues runs from the
// message loop: a send never closes, frees or runs script text under its caller.
void mark_lost(int why, int code, ServerConnection *conn)
{
    if (conn->link_lost)
        return;
    conn->link_lost = why;
    conn->link_lost_error = code;
    irc_seam()->post(MSG_CONN_FLUSH, (WPARAM)conn->id, (LPARAM)(uintptr_t)conn);
}

// The end of the last whole UTF-8 character at or before byte n of a text at least n long
// (a run of stray continuation bytes is cut where it stands).
size_t sender_char_end(const char *text, size_t n)
{
    size_t m = n;
    for (int k = 0; k < 3 && m > 0 && ((unsigned char)text[m] & 0xC0) == 0x80; k++)
        m--;
    return ((unsigned char)text[m] & 0xC0) == 0x80 ? n : m;
}

// The outgoing encoding of a line without its line end.
void sender_encode(char *line, ServerConnection *conn)
{
    irc_encode_outgoing(nullptr, conn, line, ENC_UTF8 | ENC_PARSE);
    if (g_lang_sjis > 0)
        irc_encode_outgoing(nullptr, conn, line, ENC_JAPANESE | ENC_PARSE | ENC_SJIS_TO_JIS);
}

// ASCII case-blind hash, matching text_equal_nocase.
uint32_t note_name_hash(const char *s)
{
    uint32_t h = 2166136261u;
    for (; *s; s++) {
        unsigned char c = (unsigned char)*s;
        if (c >= 'A' && c <= 'Z')
            c = (unsigned char)(c + 32);
        h = (h ^ c) * 16777619u;
    }
    return h;
}

}  // namespace

void conn_note_outgoing(const char *line, ServerConnection *conn)
{
    const char *p = skip_blanks(line);
    if (starts_nocase(p, "JOIN ")) {
        conn_recent_channel_add(skip_blanks(p + 5), conn);
        return;
    }
    int skip = starts_nocase(p, "PRIVMSG ") ? 8 : starts_nocase(p, "NOTICE ") ? 7 : 0;
    if (!skip)
        return;
    char targets[BUF_LINE];
    buf_copy(targets, skip_blanks(p + skip));
    targets[strcspn(targets, " \r\n")] = 0;
    std::vector<const char *> names;
    char *save = nullptr;
    for (char *t = strtok_r(targets, ",", &save); t; t = strtok_r(nullptr, ",", &save))
        names.push_back(t);
    if (names.empty())
        return;
    // The other party of a private message or notice the user sends is a recent target;
    // CTCP frames other than ACTION (automatic replies among them) do not make one.
    const char *text = strstr(p, " :");
    if (!text || text[2] != 1 || starts_nocase(text + 3, "ACTION"))
        for (const char *name : names)
            if (name[0] != '$' && !irc_is_channel_name(name, conn))
                tabcomp_add_target(name, 1, conn);
    const char *nick = conn_nick(conn);
    // The own nick's colour may come from masks that run script: it is recoloured after the
    // send, from the posted flush.
    if (names.size() == 1) {
        Window *w = win_find_by_name(names[0], conn);
        if (w && w->connection == conn && nicklist_reset_idle(w, nick))
            conn_defer_after_send(AFTER_SEND_RECOLOUR, nullptr, conn);
        return;
    }
    // Many targets (/amsg): one walk of the window list answers them all, each name by the
    // first window a look-up by name would give, and the own nick is recoloured once.
    size_t buckets = 1;
    while (buckets < names.size() * 2)
        buckets <<= 1;
    std::vector<int> head(buckets, -1), next(names.size(), -1);
    for (size_t i = names.size(); i-- > 0;) {
        size_t b = note_name_hash(names[i]) & (buckets - 1);
        next[i] = head[b];
        head[b] = (int)i;
    }
    size_t left = names.size();
    int touched = 0;
    for (Window *w = win_list; w && left; w = w->next) {
        if (!win_answers_to_name(w, conn))
            continue;
        size_t b = note_name_hash(w->name) & (buckets - 1);
        for (int i = head[b], before = -1; i >= 0;) {
            int after = next[i];
            if (text_equal_nocase(names[i], w->name)) {
                // Answered: out of the chain, so a later window of the same name is not taken.
                if (before < 0)
                    head[b] = after;
                else
                    next[before] = after;
                left--;
                if (w->connection == conn)
                    touched |= nicklist_reset_idle(w, nick);
            } else {
                before = i;
            }
            i = after;
        }
    }
    if (touched)
        conn_defer_after_send(AFTER_SEND_RECOLOUR, nullptr, conn);
}

void conn_defer_after_send(int step, const char *text, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    // One recolouring of the own nick stands for any number of sends.
    if (step == AFTER_SEND_RECOLOUR)
        for (TextLine *e = conn->after_send; e; e = e->next)
            if (e->tag == AFTER_SEND_RECOLOUR)
                return;
    const int was_empty = !conn->after_send;
    if (TextLine *head = list_append(conn->after_send, text ? text : "", step))
        conn->after_send = head;
    if (was_empty && conn->after_send)
        irc_seam()->post(MSG_CONN_FLUSH, (WPARAM)conn->id, (LPARAM)(uintptr_t)conn);
}

void conn_run_after_send(int debug_only, ServerConnection *conn)
{
    if (!conn_is_valid(conn) || !conn->after_send)
        return;
    // Taken off the record first: the steps' script may send (queueing new steps behind
    // these) or end the connection.
    std::vector<std::pair<int, std::string>> steps;
    for (TextLine *e = conn->after_send; e;) {
        TextLine *next = e->next;
        if (!debug_only || e->tag == AFTER_SEND_DEBUG) {
            steps.emplace_back((int)e->tag, e->text ? e->text : "");
            conn->after_send = list_remove(conn->after_send, e);
        }
        e = next;
    }
    const int id = conn->id;
    for (const auto &[step, text] : steps) {
        if (!conn_is_valid(conn) || conn->id != id)
            return;
        if (step == AFTER_SEND_DEBUG) {
            debug_write_deferred(text.c_str(), conn);
        } else if (step == AFTER_SEND_IGNORE) {
            // The address is the peer's: an argument, never script text.
            irc_seam()->run_command(conn->status_window, "/!ignore $1-", text.c_str(), conn);
        } else if (step == AFTER_SEND_RECOLOUR) {
            cnick_evaluate_masks(conn);
            if (!conn_is_valid(conn) || conn->id != id)
                return;
            char nick[BUF_NAME];
            buf_copy(nick, conn_nick(conn));
            nicklist_recolour_nick(nick);
        }
    }
}

int irc_send_line(const char *line_in, int flags, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return 0;
    int whole = flags & SEND_WHOLE;
    flags &= ~SEND_WHOLE;
    if (conn->link_lost)
        return 0;
    const IrcSeam *seam = irc_seam();
    if (conn->socket == -1) {
        mark_lost(LINK_LOST_NO_SOCKET, 0, conn);
        return 0;
    }
    char line[BUF_LINE];
    line[0] = 0;
    if (line_in) {
        // One line: the text ends at its first CR or LF, and its LF always fits.
        size_t n = strcspn(line_in, "\r\n");
        if (n > (size_t)BUF_LINE_CAP - 1)
            n = sender_char_end(line_in, (size_t)BUF_LINE_CAP - 1);
        char plain[BUF_LINE];
        memcpy(plain, line_in, n);
        plain[n] = 0;
        memcpy(line, plain, n + 1);
        if (flags != SEND_ENCODED)
            sender_encode(line, conn);
        size_t length = strlen(line);
        if (length > (size_t)IRC_LINE_BYTES) {
            if (whole)
                return IRC_SEND_TOO_LONG;
            length = sender_char_end(line, (size_t)IRC_LINE_BYTES);
        }
        if (length) {
            line[length] = '\n';
            line[length + 1] = 0;
        }
        conn_note_outgoing(plain, conn);
        if (!conn_is_valid(conn) || conn->socket == -1 || conn->link_lost)
            return 0;
    }

    // Lines leave in the order they were given: while anything waits, the new line queues.
    for (TextLine *n = conn->send_queue; n;) {
        TextLine *next = n->next;
        if (n->tag == -1)
            conn->send_queue = list_remove(conn->send_queue, n);
        n = next;
    }
    int from_queue = 0;
    if (conn->send_queue) {
        if (line[0]) {
            TextLine *head = list_append(conn->send_queue, line, flags);
            if (head)
                conn->send_queue = head;
        }
        TextLine *first = conn->send_queue;
        flags = (int)first->tag;
        first->tag = -1;
        if (!first->text || !first->text[0])
            goto finish;
        buf_copy(line, first->text);
        from_queue = 1;
    }
    if (!line[0])
        goto finish;
    if (option_get(OPT_FLOOD_ON) && flood_check_send(line, flags, conn))
        return 1;

    {
        conn_update_timers(1);
        int length = (int)strlen(line);
        int sent;
        int error = 0;
        if (conn->ssl) {
            int r = ssl_send((uintptr_t)conn->socket, line, length);
            if (r != length) {
                sent = -1;
                error = r == -3 ? WSA_NOBUFS : WSA_CONNABORTED;
            } else {
                sent = r;
            }
        } else {
            sent = seam->send(conn->socket, line, length);
            if (sent < 0)
                error = seam->last_error();
        }
        if (sent < 0) {
            if (error == WSA_WOULDBLOCK) {
                if (from_queue && conn->send_queue) {
                    conn->send_queue->tag = flags;
                } else {
                    TextLine *head = list_append(conn->send_queue, line, 0);
                    if (head)
                        conn->send_queue = head;
                }
                return 0;
            }
            mark_lost(LINK_LOST_WRITE, error, conn);
            return 0;
        }
        if (sent < length) {
            TextLine *head = list_push_front(conn->send_queue, line + sent, 0, 0);
            if (head)
                conn->send_queue = head;
        }
        conn->flood_average = conn->flood_average <= 0 ? sent : (conn->flood_average + sent) / 2;
        conn->flood_bytes += sent;
        if (conn->flood_bytes > threshold())
            conn->flood_bytes = threshold();
        if (conn->debug_target[0] && sent > 0) {
            char written[BUF_LINE];
            buf_copy(written, line);
            written[sent] = 0;
            debug_log_raw_line(written, 0, conn);
            if (!conn_is_valid(conn))
                return 1;
        }
    }

finish:
    if (conn->send_queue)
        seam->post(MSG_CONN_FLUSH, (WPARAM)conn->id, (LPARAM)(uintptr_t)conn);
    return 1;
}

int conn_close_if_lost(ServerConnection *conn)
{
    if (!conn_is_valid(conn) || !conn->link_lost)
        return 0;
    int why = conn->link_lost;
    int code = conn->link_lost_error;
    conn->link_lost = 0;
    conn->link_lost_error = 0;
    if (why == LINK_LOST_NO_SOCKET) {
        conn_close(res_string(6004, nullptr), conn);
        return 1;
    }
    // As the write error would have closed it: the error line, the retry decision, the close.
    conn->last_error[0] = 0;
    if (code) {
        char text[BUF_LINE];
        snprintf(text, sizeof text, res_string(6005, nullptr), sock_error_text(code));
        buf_copy(conn->last_error, text);
        irc_seam()->print_line(conn->status_window, conn->last_error, colour_ref(COLOUR_INFO2));
    }
    conn_schedule_retry(conn);
    if (conn_is_valid(conn))
        conn_close(res_string(1505, nullptr), conn);
    return 1;
}

void conn_flush_queues(ServerConnection *conn)
{
    conn_run_after_send(0, conn);
    if (!conn_is_valid(conn) || conn_close_if_lost(conn))
        return;
    if (conn->send_queue)
        irc_send_line(nullptr, 0, conn);
    if (conn_is_valid(conn) && conn->flood_queue)
        flood_send_next(conn);
}

// ---- Flood control ------------------------------------------------------------------------

int flood_check_send(const char *line, int flags, ServerConnection *conn)
{
    int t = threshold();
    int length = (int)strlen(line);
    if (flags == 0 && !option_get(OPT_FLOOD_CHECK_SWITCH))
        return 0;
    if (conn->flood_waiting)
        return flood_queue_line(line, flags, conn);
    if (conn->flood_bytes != 0 && conn->flood_bytes + length >= t) {
        if (!flood_queue_line(line, flags, conn))
            return 0;
        flood_send_ping(conn);
        return 1;
    }
    if (conn->flood_average != 0 && (length + conn->flood_average) / 2 >= t) {
        if (!flood_queue_line(line, flags, conn))
            return 0;
        conn->flood_average -= t / 2;
        if (conn->flood_average < 0)
            conn->flood_average = 0;
        flood_send_ping(conn);
        return 1;
    }
    return 0;
}

int flood_queue_line(const char *line, int flags, ServerConnection *conn)
{
    const char *p = skip_blanks(line);
    if (!option_get(OPT_FLOOD_QUEUE_SWITCH) && (starts_nocase(p, "MODE ") || starts_nocase(p, "KICK ")))
        return 0;
    if (flags & (SEND_ENCODED | SEND_LAG_PING))
        return 0;
    char entry[BUF_LINE];
    int kind = 0;
    if (flags == 0) {
        if (!is_message_line(p))
            return 0;
        buf_copy(entry, line);
    } else if (flags == SEND_EXTERNAL) {
        buf_copy(entry, line);
    } else {
        kind = flags;
        const ServerLine *event_line = conn->current_event ? irc_seam()->event_line(conn->current_event) : nullptr;
        const char *nick = event_line && event_line->words[0] ? event_line->words[0] : "";
        const char *address = event_line ? event_line->user_host : nullptr;
        const char *at = address ? strchr(address, '@') : nullptr;
        if (at && !text_equal_nocase(nick, conn_nick(conn))) {
            snprintf(entry, sizeof entry, "%s%s %s", nick, at, line);
            int waiting = 0;
            size_t at_length = strlen(at);
            for (TextLine *n = conn->flood_queue; n; n = n->next) {
                if (!is_counted_entry(n))
                    continue;
                const char *their_at = strchr(n->text, '@');
                if (their_at && strncasecmp(their_at, at, at_length) == 0 && their_at[at_length] == ' ')
                    waiting++;
            }
            if (waiting >= option_get(OPT_FLOOD_VALUE_3)) {
                int seconds = option_get(OPT_FLOOD_VALUE_4);
                if (seconds > 0 && !strchr(nick, '.')) {
                    char args[BUF_LINE];
                    snprintf(args, sizeof args, "-u%d *!*%s", seconds, at);
                    conn_defer_after_send(AFTER_SEND_IGNORE, args, conn);
                }
                return 1;
            }
        } else {
            snprintf(entry, sizeof entry, "@ %s", line);
        }
    }
    TextLine *head = flood_queue_add(conn->flood_queue, entry, kind);
    if (head)
        conn->flood_queue = head;
    drop_excess(conn);
    return 1;
}

TextLine *flood_queue_add(TextLine *queue, const char *text, int kind)
{
    // Key of an entry: its text up to the first blank.
    auto key_of = [](const char *t, char *out) {
        size_t n = strcspn(t, " ");
        if (n >= BUF_NAME)
            n = BUF_NAME - 1;
        memcpy(out, t, n);
        out[n] = 0;
    };
    const char *after_key = kind ? strchr(text, ' ') : text;
    int message = is_message_line(after_key ? after_key + (kind ? 1 : 0) : "");
    flood_entry_counter++;
    if (kind == 0 || !queue) {
        TextLine *head = list_append(queue, text, kind);
        if (head) {
            head->prev->num1 = message;
            head->prev->num2 = flood_entry_counter;
        }
        return head;
    }
    char key[BUF_NAME];
    key_of(text, key);
    // Start after the last queued entry with this key, or at the head.
    TextLine *start = nullptr;
    for (TextLine *n = queue; n; n = n->next) {
        char k[BUF_NAME];
        key_of(n->text, k);
        if (text_equal_nocase(k, key))
            start = n;
    }
    start = start ? start->next : queue;
    // The round that starts there ends before the first key seen twice in it.
    TextLine *before = nullptr;
    std::vector<std::string> seen;
    for (TextLine *n = start; n && !before; n = n->next) {
        char k[BUF_NAME];
        key_of(n->text, k);
        for (char *c = k; *c; c++)
            *c = (char)tolower((unsigned char)*c);
        for (const std::string &one : seen)
            if (one == k) {
                before = n;
                break;
            }
        seen.emplace_back(k);
    }
    TextLine *single = list_append(nullptr, text, kind);
    if (!single)
        return nullptr;
    single->num1 = message;
    single->num2 = flood_entry_counter;
    return list_splice(queue, before, single);
}

void flood_send_ping(ServerConnection *conn)
{
    conn->flood_waiting = 1;
    conn->flood_wait_seconds = 0;
    irc_send_line("PING :FLOODCHECK\n", SEND_ENCODED, conn);
}

void flood_send_next(ServerConnection *conn)
{
    if (!conn_is_valid(conn) || conn->flood_waiting)
        return;
    while (conn->flood_queue) {
        TextLine *first = conn->flood_queue;
        char line[BUF_LINE];
        buf_copy(line, entry_line(first));
        conn->flood_queue = list_remove(conn->flood_queue, first);
        if (!line[0])
            continue;
        irc_send_line(line, SEND_ENCODED, conn);
        break;
    }
    if (!conn_is_valid(conn) || !conn->flood_queue)
        return;
    int t = threshold();
    if ((conn->flood_bytes == 0 || conn->flood_bytes < t) && (conn->flood_average == 0 || conn->flood_average < t)) {
        irc_seam()->post(MSG_CONN_FLUSH, (WPARAM)conn->id, (LPARAM)(uintptr_t)conn);
    } else if (conn->flood_bytes >= t) {
        flood_send_ping(conn);
    } else {
        conn->flood_average -= t / 2;
        if (conn->flood_average < 0)
            conn->flood_average = 0;
        flood_send_ping(conn);
    }
}

int flood_on_floodcheck_reply(ServerLine *line)
{
    if (!line || !line->words[1] || !line->words[2] || !line->words[3] || strcmp(line->words[3], "FLOODCHECK") != 0)
        return 0;
    ServerConnection *conn = line->conn;
    // A reply that nobody waits for releases nothing (anyone can send the word).
    if (!conn_is_valid(conn) || !conn->flood_waiting)
        return 1;
    conn->flood_waiting = 0;
    conn->flood_wait_seconds = 0;
    conn->flood_bytes = 0;
    flood_send_next(conn);
    return 1;
}

void flood_tick(ServerConnection *conn)
{
    if (conn->flood_waiting) {
        if (++conn->flood_wait_seconds >= 60) {
            conn->flood_waiting = 0;
            conn->flood_wait_seconds = 0;
            conn->flood_bytes = 0;
            flood_send_next(conn);
        }
    } else if (conn->flood_bytes >= 100) {
        conn->flood_bytes -= 100;
    }
}

void flood_report_queue(ServerConnection *conn)
{
    if (!option_get(OPT_FLOOD_REPORT_SWITCH))
        return;
    int count = list_count(conn->flood_queue);
    conn->flood_report_ticks++;
    int report = 0;
    if (conn->flood_report_ticks < 10)
        report = conn->flood_reported_count == 0 && count != conn->flood_reported_count;
    else
        report = count != conn->flood_reported_count;
    if (conn->flood_report_ticks >= 10)
        conn->flood_report_ticks = 0;
    if (!report)
        return;
    conn->flood_report_ticks = 0;
    conn->flood_reported_count = count;
    char text[BUF_LINE];
    snprintf(text, sizeof text, res_string(2451, nullptr), count);
    HWND target = conn->status_window;
    Window *active = app_last_active_child ? win_find_by_hwnd(app_last_active_child) : nullptr;
    if (active && active->connection == conn &&
        (active->kind == WIN_KIND_CHANNEL || (active->kind == WIN_KIND_QUERY && active->subtype <= 2)))
        target = active->hwnd;
    irc_seam()->print_line(target, text, colour_ref(COLOUR_INFO));
}

void flood_clear(ServerConnection *conn)
{
    conn->flood_bytes = 0;
    conn->flood_average = 0;
    conn->flood_waiting = 0;
    conn->flood_wait_seconds = 0;
    list_free(&conn->flood_queue);
    conn->flood_report_ticks = 0;
    conn->flood_reported_count = 0;
}

int irc_send_cut_line(ServerConnection *conn, int send_class, const char *format, ...)
{
    char line[BUF_LINE];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return irc_send_line(line, send_class, conn);
}

namespace {

// What the server puts before a line it passes on, ":nick!user@host ", with room for a
// user and host name of the usual greatest lengths while the own address is unknown.
size_t sender_relay_prefix(ServerConnection *conn)
{
    size_t address = strlen(conn->own_user_host);
    if (address < 10 + 1 + 63)
        address = 10 + 1 + 63;
    return 1 + strlen(conn_nick(conn)) + 1 + address + 1;
}

// How many bytes of the text make the next piece, at most budget: up to the last blank of
// its last 60 bytes when there is one (the blank starts the next piece: servers trim the
// ends of lines), else up to a character boundary.
size_t sender_piece(const char *text, size_t left, size_t budget)
{
    if (left <= budget)
        return left;
    size_t take = sender_char_end(text, budget);
    size_t floor = take > 60 ? take - 60 : 1;
    for (size_t i = take; i > floor; i--)
        if (text[i - 1] == ' ')
            return i - 1;
    return take ? take : budget;
}

int sender_high_bytes(const char *text, size_t n)
{
    int count = 0;
    for (size_t i = 0; i < n; i++)
        count += (unsigned char)text[i] >= 0x80;
    return count;
}

}  // namespace

int irc_send_text(ServerConnection *conn, int send_class, const char *head, const char *text, int action)
{
    if (!conn_is_valid(conn) || !head || !text)
        return 0;
    const char *open = action ? "\001ACTION " : "";
    const char *close = action ? "\001" : "";
    // Text from outside never adds a line of its own.
    size_t left = strcspn(text, "\r\n");
    size_t frame = strlen(head) + 2 + strlen(open) + strlen(close);
    // Each line must fit as the server passes it on; beside a long head, as the line itself.
    size_t limit = (size_t)IRC_LINE_BYTES - sender_relay_prefix(conn);
    if (limit < frame + 64)
        limit = IRC_LINE_BYTES;
    if (limit < frame + 64) {
        // No room for text beside such a head: one line, cut to fit.
        char line[BUF_LINE];
        snprintf(line, sizeof line, "%s :%s%.*s%s", head, open, (int)left, text, close);
        irc_send_line(line, send_class, conn);
        return conn_can_send(conn);
    }
    size_t room = limit - frame;
    const char *p = text;
    do {
        size_t budget = room;
        size_t take = sender_piece(p, left, budget);
        char line[BUF_LINE];
        snprintf(line, sizeof line, "%s :%s%.*s%s", head, open, (int)take, p, close);
        // The encoding may widen the text (a byte above 127 by 3 at most, shifts included):
        // measure and take less until it fits.
        if (send_class != SEND_ENCODED && strlen(line) + 3 * (size_t)sender_high_bytes(p, take) > limit) {
            for (int tries = 0; tries < 8; tries++) {
                char wire[BUF_LINE];
                buf_copy(wire, line);
                sender_encode(wire, conn);
                size_t length = strlen(wire);
                if (length <= limit || take <= 1)
                    break;
                // The text's share of the line shrinks in the proportion the encoding widened it.
                size_t body = length > frame ? length - frame : 1;
                budget = take * (limit - frame) / body;
                if (budget >= take)
                    budget = take - 1;
                if (budget < 1)
                    budget = 1;
                take = sender_piece(p, left, budget);
                snprintf(line, sizeof line, "%s :%s%.*s%s", head, open, (int)take, p, close);
            }
        }
        irc_send_line(line, send_class, conn);
        if (!conn_can_send(conn))
            return 0;
        p += take;
        left -= take;
    } while (left > 0);
    return 1;
}
