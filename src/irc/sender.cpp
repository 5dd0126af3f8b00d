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
#include "events/services.h"
#include "irc/engine.h"
#include "net/services.h"
#include "shell/frame.h"
#include "shell/window.h"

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

void close_after_send_error(int code, ServerConnection *conn)
{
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
    const char *nick = conn_nick(conn);
    if (names.size() == 1) {
        Window *w = win_find_by_name(names[0], conn);
        if (w && w->connection == conn)
            nicklist_touch_nick(w, nick);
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
        nicklist_recolour_nick(nick);
}

int irc_send_line(const char *line_in, int flags, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return 0;
    const IrcSeam *seam = irc_seam();
    if (conn->socket == -1) {
        conn_close(res_string(6004, nullptr), conn);
        return 0;
    }
    char line[BUF_LINE];
    line[0] = 0;
    if (line_in) {
        buf_copy(line, line_in);
        conn_note_outgoing(line, conn);
        if (!conn_is_valid(conn) || conn->socket == -1)
            return 0;
        if (flags != SEND_ENCODED) {
            irc_encode_outgoing(nullptr, conn, line, ENC_UTF8 | ENC_PARSE);
            if (g_lang_sjis > 0)
                irc_encode_outgoing(nullptr, conn, line, ENC_JAPANESE | ENC_PARSE | ENC_SJIS_TO_JIS);
        }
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
            close_after_send_error(error, conn);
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
        seam->post(MSG_CONN_FLUSH, 0, (LPARAM)(uintptr_t)conn);
    return 1;
}

void conn_flush_queues(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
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
                    // The address is the peer's: an argument, never script text.
                    char args[BUF_LINE];
                    snprintf(args, sizeof args, "-u%d *!*%s", seconds, at);
                    irc_seam()->run_command(conn->status_window, "/!ignore $1-", args, conn);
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
        irc_seam()->post(MSG_CONN_FLUSH, 0, (LPARAM)(uintptr_t)conn);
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

// Sends one protocol line built from the format, cut at its first CR or LF: text from outside
// (an event's parameters, a socket, a file, a server reply) never adds a line of its own.
int irc_send_cut_line(ServerConnection *conn, int send_class, const char *format, ...)
{
    char line[BUF_LINE];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    line[strcspn(line, "\r\n")] = 0;
    size_t n = strlen(line);
    // The send path keeps 4150 characters of a line: the LF must fall within them.
    if (n > (size_t)BUF_LINE_CAP - 1)
        n = BUF_LINE_CAP - 1;
    line[n] = '\n';
    line[n + 1] = 0;
    return irc_send_line(line, send_class, conn);
}
