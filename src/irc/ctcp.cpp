// CTCP requests inside PRIVMSG: the built-in answers, ACTION and SOUND lines, the request
// lines of everything else, and the per-connection request guard.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/files.h"
#include "core/ini.h"
#include "core/lock.h"
#include "core/options.h"
#include "core/process.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "core/timefmt.h"
#include "events/services.h"
#include "net/services.h"
#include "display/colour.h"
#include "display/nicklist.h"
#include "irc/channel.h"
#include "irc/ctcp.h"
#include "irc/helpers.h"
#include "media/services.h"
#include "win/window.h"
#include "app/winopts.h"

namespace {

// This byte marks a CTCP inside ordinary message text: ctcp_unframe strips it from requests, while
// ctcp_reply and the FINGER branch put it around their answers.
constexpr char CTCP_MARK = 1;

// A text shorter than head is safe: its terminator differs from the next letter of head, so the
// loop returns 0 before reading further.
int ctcp_starts_nocase(const char *text, const char *head)
{
    for (; *head; head++, text++)
        if (tolower((unsigned char)*text) != tolower((unsigned char)*head))
            return 0;
    return 1;
}

// The status window, or the active channel or query window of the connection when
// requests are shown there.
HWND ctcp_default_window(ServerConnection *conn)
{
    // With the option on, the active window counts only if it is a channel or query of this same
    // connection; a window of another connection falls through to the status window.
    if (option_get(OPT_CTCP_SWITCH)) {
        Window *a = win_find_by_hwnd(win_active);
        if (a && a->connection == conn && (a->kind == WIN_KIND_CHANNEL || a->kind == WIN_KIND_QUERY))
            return a->hwnd;
    }
    return conn->status_window;
}

// Answers go out as a NOTICE to word 0, the sender's nick, with body between two marks. A body of
// "PING 123" is sent as NOTICE, the nick, a colon, mark, "PING 123", mark and a newline.
void ctcp_reply(ServerLine *line, const char *body)
{
    char out[BUF_LINE];
    snprintf(out, sizeof out, "NOTICE %s :%c%s%c\n", line->words[0], CTCP_MARK, body, CTCP_MARK);
    irc_send_line(out, SEND_AUTOMATIC, line->conn);
}

// ctcp_show_request must run first, because it writes the start of line->out that rest is appended
// to. A null window means nothing is printed or spoken.
void ctcp_print_request(ServerLine *line, const char *word, const char *rest)
{
    HWND window = ctcp_show_request(line, word, ctcp_default_window(line->conn));
    if (rest && *rest) {
        buf_append(line->out, " ");
        buf_append(line->out, rest);
    }
    if (window) {
        irc_print_opts_default();
        irc_seam()->print_line(window, line->out, colour_ref(COLOUR_CTCP));
        irc_speak_and_tip(line, 8, win_find_by_hwnd(window), window, line->conn);
    }
}

// Requests without a built-in branch are shown but get no reply here. The connection is checked
// after the event because a script may have closed it.
void ctcp_other(ServerLine *line)
{
    if (!ctcp_fire_event(line) || !conn_is_valid(line->conn))
        return;
    char word[BUF_LINE];
    buf_copy(word, line->words[3]);
    const char *rest = nullptr;
    if (char *blank = strchr(word, ' ')) {
        *blank = 0;
        // The blank is cut in the copy, so the offset is carried back to the untouched request.
        // For "FOO bar baz" the blank is at 3 and rest starts at index 4, giving "bar baz".
        rest = line->words[3] + (blank - word) + 1;
    }
    ctcp_print_request(line, word, rest);
}

void ctcp_sound(ServerLine *line, Window *window)
{
    ServerConnection *conn = line->conn;
    if (!ctcp_fire_event(line) || !conn_is_valid(conn))
        return;
    const char *text = line->words[3];
    // The caller has matched "SOUND ", which is six characters, so a length of 7 means at least
    // one character follows the blank.
    if (strlen(text) < 7)
        return;
    HWND display = window ? window->hwnd : ctcp_default_window(conn);
    char rest[BUF_LINE];
    uint32_t colour = ctcp_handle_sound(line, display, line->words[0], text, rest, line->out, conn);
    // A colour of 0 says there is no line to show: the request was malformed, a script halted
    // NOSOUND, or the connection went away.
    if (!colour || !conn_is_valid(conn))
        return;
    if (rest[0]) {
        buf_append(line->out, " ");
        buf_append(line->out, rest);
    }
    // The record is looked up again because handling the sound can run events. If the window is
    // gone, shown is null and is treated like a window that is not a channel.
    Window *shown = win_find_by_hwnd(display);
    // The text after the sound's file is what speech and tips tell.
    buf_copy(line->action, rest);
    irc_speak_and_tip(line, shown && shown->kind == WIN_KIND_CHANNEL ? 45 : 46, shown, display, conn);
    irc_seam()->print_line(display, line->out, colour);
}

}  // namespace

// A missing closing mark is accepted, but text after the closing mark or an empty body is not, and
// then the text is left unchanged. For mark, "PING 5", mark, the close is at index 7, so body is 6
// and "PING 5" remains.
int ctcp_unframe(char *text)
{
    if (!text || text[0] != CTCP_MARK)
        return 0;
    char *close = strchr(text + 1, CTCP_MARK);
    if (close && close[1])
        return 0;
    size_t body = close ? (size_t)(close - text - 1) : strlen(text + 1);
    if (body == 0)
        return 0;
    // Source and destination overlap, hence memmove. It copies just the body, so the terminator
    // has to be written separately.
    memmove(text, text + 1, body);
    text[body] = 0;
    return 1;
}

// With the option off no event runs and the result is 1, as if no script had objected. A script
// may drop the connection, so callers test conn_is_valid afterwards even when the result is 1.
int ctcp_fire_event(ServerLine *line)
{
    if (!option_get(OPT_CTCPS_ON))
        return 1;
    EventExtra extra{};
    extra.text = line->words[3];
    return irc_seam()->event_fire(line->conn, nullptr, line, "CTCP", 1, 0, nullptr, &extra);
}

// A recorded request blocks its kind for everybody during the first 5 ticks, and for the same
// user_host until the entry is removed at tick 10. A refusal adds and renews nothing. Without a
// user_host or a valid connection the request is let through unrecorded.
int ctcp_flood_check(ServerLine *line, int kind)
{
    ServerConnection *conn = line->conn;
    if (!line->user_host || !line->user_host[0] || !conn_is_valid(conn))
        return 1;
    // The whole list must be searched, since one kind can have several entries: once the first has
    // num1 at 0, a request from another host is answered and recorded beside it.
    for (TextLine *t = conn->ctcp_guard; t; t = t->next) {
        if (t->tag != kind)
            continue;
        if (t->num1 > 0 || text_equal_nocase(t->text, line->user_host))
            return 0;
    }
    // If no entry could be added, the request is still answered and the list head stays as it was.
    TextLine *head = list_push_front(conn->ctcp_guard, line->user_host, 0, kind);
    if (!head)
        return 1;
    conn->ctcp_guard = head;
    head->num1 = 5;
    head->num2 = 10;
    return 1;
}

// Counts both timers of the guard entries down by one. Entries start with num1 at 5 and num2 at
// 10, so one stops blocking other hosts after 5 calls and is removed on the tenth.
void ctcp_flood_tick(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    TextLine *t = conn->ctcp_guard;
    while (t) {
        // The successor is read first because t may be removed from the list below.
        TextLine *next = t->next;
        if (t->num1 > 0)
            t->num1--;
        if (--t->num2 <= 0)
            conn->ctcp_guard = list_remove(conn->ctcp_guard, t);
        t = next;
    }
}

// line->out is filled on every path, even if the caller then gets a null window. The longer form
// with the target needs an open channel window; a channel name without one gets the short form and
// default_window.
HWND ctcp_show_request(ServerLine *line, const char *word, HWND default_window)
{
    ServerConnection *conn = line->conn;
    const char *nick = line->words[0];
    const char *target = line->words[2];
    Window *chan = irc_is_channel_name(target, conn) ? win_find_by_name(target, conn) : nullptr;
    if (chan && chan->kind == WIN_KIND_CHANNEL) {
        char decorated[BUF_NAME + 8];
        buf_copy(decorated, nicklist_decorate_nick(chan, 1, nick, conn));
        snprintf(line->out, sizeof line->out, "[%s:%s %s]", decorated, target, word);
        // The channel's own setting is numbered one higher than the shared default: 1 and 2 here
        // match 0 and 1 in win_default_events, and 0 means follow that default. With showCtcps 0
        // and a default of 1, the status window is returned.
        int value = chan->showCtcps;
        if (value == 1)
            return chan->hwnd;
        if (value == 2)
            return conn->status_window;
        if (value != 0)
            return default_window;
        int d = win_default_events[5];
        return d == 0 ? chan->hwnd : d == 1 ? conn->status_window : default_window;
    }
    snprintf(line->out, sizeof line->out, "[%s %s]", nicklist_decorate_nick(nullptr, 1, nick, conn), word);
    return default_window;
}

// Parses the file name, tries to play it, then formats the line. Both outputs are emptied first,
// so a caller finds empty strings after the early returns. The trailing message is not added to
// shown; callers append rest themselves.
uint32_t ctcp_handle_sound(ServerLine *line, HWND display, const char *nick, const char *text, char *rest,
                           char *shown, ServerConnection *conn)
{
    rest[0] = 0;
    shown[0] = 0;
    if (!conn_is_valid(conn) || !text || !*text)
        return 0;
    const char *p = strchr(text, ' ');
    if (!p)
        return 0;
    while (*p == ' ')
        p++;
    char file[BUF_LINE];
    const char *after;
    // A quoted name may hold blanks. From SOUND "my song.wav" hi, n is 11, file is my song.wav and
    // after points at the blank before hi. Without a closing quote the remaining text is the name
    // and the message is empty.
    if (*p == '"') {
        const char *close = strchr(p + 1, '"');
        if (!p[1])
            return 0;
        size_t n = close ? (size_t)(close - p - 1) : strlen(p + 1);
        snprintf(file, sizeof file, "%.*s", (int)n, p + 1);
        after = close ? close + 1 : p + 1 + n;
    } else {
        size_t n = strcspn(p, " ");
        snprintf(file, sizeof file, "%.*s", (int)n, p);
        after = p + n;
    }
    // Just one separating blank is dropped, so further leading blanks remain part of the message.
    if (*after == ' ')
        after++;
    if (!file[0])
        return 0;
    // A peer names a sound, never a place: only the base name is looked for, and only in
    // the sound folders.
    const char *base = file;
    // base ends up behind the last backslash, slash or colon, so "C:\x\a.wav" becomes "a.wav". A
    // name ending in a separator leaves base empty and is refused next, as are the two directory
    // names.
    for (const char *q = file; *q; q++)
        if (*q == '\\' || *q == '/' || *q == ':')
            base = q + 1;
    if (!*base || strcmp(base, "..") == 0 || strcmp(base, ".") == 0)
        return 0;
    Window *dw = win_find_by_hwnd(display);
    DccChatSession *chat = display ? dcc_chat_find_by_window(display) : nullptr;
    // Failing one of these tests skips only the playing, the NOSOUND event and the error lines;
    // the request's own line is still formatted below.
    if (option_get(OPT_CTCP_SOUND_ACCEPT) && !file_is_device(base) && !(chat && chat->fserve)) {
        char path[BUF_PATH];
        path[0] = 0;
        if (sound_find_file(base, path, 0, nullptr, nullptr, conn)) {
            int mode = option_get(OPT_CTCP_SOUND_SWITCH_1) == 1 ? 1 : 0;
            // sound_play stands first in the condition so that it runs in both modes; a failure is
            // reported only in mode 0 and with a window to print in.
            if (!sound_play(path, mode, conn) && mode == 0 && display) {
                char msg[BUF_LINE];
                chan_format(msg, sizeof msg, 1601, base);
                irc_seam()->print_line(display, msg, colour_ref(COLOUR_INFO));
            }
        } else {
            if (option_get(OPT_REMOTE_ON)) {
                EventExtra extra{};
                extra.text = base;
                extra.dcc = chat;
                // A halted NOSOUND returns with shown still empty, which suppresses the request
                // line as well as the not-found message.
                if (!irc_seam()->event_fire(conn, dw, line, "NOSOUND", 41, 0, nullptr, &extra))
                    return 0;
                if (!conn_is_valid(conn))
                    return 0;
            }
            if (option_get(OPT_CTCP_SOUND_SWITCH_2) && display) {
                char msg[BUF_LINE];
                chan_format(msg, sizeof msg, 1602, base);
                irc_seam()->print_line(display, msg, colour_ref(COLOUR_INFO));
            }
        }
    }
    buf_copy(rest, BUF_LINE, after);
    // The window is looked up anew because the NOSOUND event may have closed it since dw was
    // fetched.
    Window *w = win_find_by_hwnd(display);
    // Outside the status window a sound with a message reads like an action: "* nick", then the
    // appended text. Without a message, or in the status window, it becomes "[nick SOUND]".
    if (display != conn->status_window && rest[0]) {
        snprintf(shown, BUF_LINE, "* %s", nicklist_decorate_nick(w, 1, nick, conn));
        return colour_ref(COLOUR_ACTION);
    }
    snprintf(shown, BUF_LINE, "[%s SOUND]", nicklist_decorate_nick(w, 1, nick, conn));
    return colour_ref(COLOUR_CTCP);
}

// Tries the destinations in order: status window for "$" targets, the given window, the single
// message window, the active channel, and last a query. The first that applies takes the line.
// ACTION without a blank gives an empty action text.
void ctcp_on_action(ServerLine *line, Window *window)
{
    ServerConnection *conn = line->conn;
    const char *nick = line->words[0];
    const char *target = line->words[2];
    const char *text = line->words[3];
    const char *blank = strchr(text, ' ');
    const char *action = blank ? blank + 1 : "";
    // Read once, so phases 1 and 0 of an action agree even if a script changes the option in
    // between.
    int events = option_get(OPT_REMOTE_ON);
    int halted = 0;
    char out[BUF_LINE];
    // Phase 1 runs before the line is shown and can set halted; phase 0 runs after it, also when
    // the line was halted. The window is tested again at each call, as an earlier phase may have
    // closed it.
    auto fire = [&](int phase) {
        if (events && conn_is_valid(conn))
            irc_seam()->event_fire(conn, window && win_is_live_record(window) ? window : nullptr, line, "ACTION", 5,
                                   phase, &halted, nullptr);
    };
    if (target[0] == '$') {
        fire(1);
        if (!conn_is_valid(conn))
            return;
        if (!halted) {
            irc_speak_and_tip(line, 6, nullptr, conn->status_window, conn);
            snprintf(out, sizeof out, "* (%s%c) %s", nick, 15, action);
            irc_print_opts_message(nick, 1, 1);
            irc_seam()->print_line(conn->status_window, out, colour_ref(COLOUR_NOTICE));
        }
        fire(0);
        return;
    }
    // Under the lock, actions for a query or for no window are dropped before any event is fired.
    // Targets starting with "$" were already handled above.
    if ((lock_flags & LOCK_NO_CHAT) && (!window || window->kind == WIN_KIND_QUERY))
        return;
    if (window) {
        fire(1);
        if (!conn_is_valid(conn))
            return;
        // The phase 1 script may have closed the window, so the record is checked before its
        // fields are read.
        if (!halted && win_is_live_record(window)) {
            irc_speak_and_tip(line, window->kind == WIN_KIND_CHANNEL ? 2 : 4, window, window->hwnd, conn);
            const char *decorated = nicklist_decorate_nick(window, 1, nick, conn);
            // Actions sent to part of a channel name their target: prefix "@" and target "#a" give
            // "* nick:@#a waves", in the notice colour rather than the action colour.
            if (line->target_prefix[0]) {
                snprintf(out, sizeof out, "* %s:%s%s %s", decorated, line->target_prefix, target, action);
                irc_print_opts_message(nick, 1, 1);
                irc_seam()->add_line(window->hwnd, out, colour_ref(COLOUR_NOTICE));
            } else {
                snprintf(out, sizeof out, "* %s %s", decorated, action);
                irc_print_opts_message(nick, 1, 1);
                irc_seam()->add_line(window->hwnd, out, colour_ref(COLOUR_ACTION));
            }
        }
        fire(0);
        return;
    }
    if (irc_private_to_message_window(line)) {
        fire(1);
        if (!conn_is_valid(conn))
            return;
        // The message window is opened only after phase 1, so a halted action does not bring it
        // up.
        if (!halted && irc_open_message_window(line)) {
            irc_speak_and_tip(line, 4, win_find_by_hwnd(conn->message_window), conn->message_window, conn);
            snprintf(out, sizeof out, "* %s %s", nicklist_decorate_nick(nullptr, 1, nick, conn), action);
            irc_print_opts_message(nick, 1, 1);
            irc_seam()->add_line(conn->message_window, out, colour_ref(COLOUR_ACTION));
        }
        fire(0);
        return;
    }
    // A private action shown in a channel is written "*nick* waves", which sets it apart from the
    // channel's own "* nick waves". The channel must belong to the connection that received it.
    Window *active = win_find_by_hwnd(win_active);
    if (option_get(OPT_PRIVATE_ACTION_SWITCH) && active && active->kind == WIN_KIND_CHANNEL &&
        active->connection == conn) {
        fire(1);
        if (!conn_is_valid(conn))
            return;
        if (!halted && win_is_live_record(active)) {
            irc_speak_and_tip(line, 4, active, active->hwnd, conn);
            snprintf(out, sizeof out, "*%s* %s", nicklist_decorate_nick(nullptr, 1, nick, conn), action);
            irc_print_opts_message(nick, 1, 1);
            irc_seam()->add_line(active->hwnd, out, colour_ref(COLOUR_NOTICE));
        }
        fire(0);
        return;
    }
    // Unlike the message window, the query is opened before phase 1, so halting that event stops
    // the line but leaves the query open.
    Window *query = irc_open_query(line);
    if (!query || !conn_is_valid(conn))
        return;
    halted = 0;
    fire(1);
    if (!conn_is_valid(conn))
        return;
    if (!halted && win_is_live_record(query)) {
        irc_seam()->event_sound(option_get(OPT_PRIVATE_SOUND), 0, conn);
        // Playing the event sound is followed by new checks of both connection and query; if
        // either is gone, phase 0 is skipped too.
        if (!conn_is_valid(conn) || !win_is_live_record(query))
            return;
        irc_speak_and_tip(line, 4, query, query->hwnd, conn);
        snprintf(out, sizeof out, "* %s %s", nicklist_decorate_nick(nullptr, 1, nick, conn), action);
        irc_print_opts_message(nick, 1, 1);
        irc_seam()->add_line(query->hwnd, out, colour_ref(COLOUR_ACTION));
    }
    fire(0);
}

int ctcp_is_action(const char *text)
{
    // Index 6 is safe to read because all six letters matched first. The test on it keeps words
    // such as "ACTIONS" out.
    return ctcp_starts_nocase(text, "ACTION") && (text[6] == ' ' || text[6] == 0);
}

// Dispatches by the start of the request, or by the whole text for VERSION, FINGER and TIME;
// "VERSION x" therefore ends in ctcp_other and gets no answer. For PING, FINGER and TIME the guard
// runs before the event, so a refused request reaches no script.
void ctcp_on_request(ServerLine *line, Window *window)
{
    ServerConnection *conn = line->conn;
    char *text = line->words[3];
    char body[BUF_LINE];
    if (ctcp_is_action(text)) {
        ctcp_on_action(line, window);
        return;
    }
    if (text_equal_nocase(text, "VERSION")) {
        // The result is ignored, so a script sees VERSION but cannot stop the answer. The guard
        // comes after the event here and applies whatever OPT_FLOOD_CTCP_SWITCH says.
        ctcp_fire_event(line);
        if (!conn_is_valid(conn) || !ctcp_flood_check(line, 1))
            return;
        snprintf(body, sizeof body, "VERSION Quib %s", app_version_text);
        ctcp_reply(line, body);
        ctcp_print_request(line, "VERSION", nullptr);
        return;
    }
    if (ctcp_starts_nocase(text, "SOUND ")) {
        ctcp_sound(line, window);
        return;
    }
    if (ctcp_starts_nocase(text, "PING ")) {
        if (option_get(OPT_FLOOD_CTCP_SWITCH) && !ctcp_flood_check(line, 2))
            return;
        if (!ctcp_fire_event(line) || !conn_is_valid(conn))
            return;
        // "PING " has matched, so strchr finds a blank and adding 1 is valid.
        const char *arg = strchr(text, ' ') + 1;
        while (*arg == ' ')
            arg++;
        // The argument is echoed only if it starts with a digit, is at most 24 characters long and
        // has no "+++". Otherwise no reply is sent, yet the request line is still printed.
        if (isdigit((unsigned char)*arg) && strlen(arg) < 25 && !strstr(arg, "+++")) {
            snprintf(body, sizeof body, "PING %s", arg);
            ctcp_reply(line, body);
        }
        ctcp_print_request(line, "PING", nullptr);
        return;
    }
    if (text_equal_nocase(text, "FINGER")) {
        if (option_get(OPT_FLOOD_CTCP_SWITCH) && !ctcp_flood_check(line, 3))
            return;
        if (!ctcp_fire_event(line) || !conn_is_valid(conn))
            return;
        char name[BUF_LINE];
        buf_copy(name, conn->full_name);
        // The full name is evaluated as script text from a copy, which may close the connection,
        // so conn is checked before it is used again. An empty or null result falls back to the
        // name as stored.
        char *evaluated = irc_seam()->eval_text(conn->status_window, name, "", conn);
        if (!conn_is_valid(conn))
            return;
        char full[BUF_LINE];
        buf_copy(full, evaluated && *evaluated ? evaluated : conn->full_name);
        full[BUF_NAME_CAP] = 0;
        char finger[BUF_LINE];
        finger[0] = 0;
        ini_read("text", "finger", "", finger, sizeof finger, settings_main_file);
        char out[BUF_LINE];
        // The answer is built in two steps because the configured finger text is optional: the
        // second snprintf continues at n and adds the text if there is one, then the closing mark
        // and newline. A negative idle time is sent as 0.
        snprintf(out, sizeof out, "NOTICE %s :%cFINGER %s (%s) Idle %lu seconds", line->words[0], CTCP_MARK, full,
                 conn->email, (unsigned long)(conn->idle_seconds < 0 ? 0 : conn->idle_seconds));
        size_t n = strlen(out);
        if (finger[0])
            snprintf(out + n, sizeof out - n, " (%s)%c\n", finger, CTCP_MARK);
        else
            snprintf(out + n, sizeof out - n, "%c\n", CTCP_MARK);
        irc_send_line(out, SEND_AUTOMATIC, conn);
        ctcp_print_request(line, "FINGER", nullptr);
        return;
    }
    if (text_equal_nocase(text, "TIME")) {
        if (option_get(OPT_FLOOD_CTCP_SWITCH) && !ctcp_flood_check(line, 4))
            return;
        if (!ctcp_fire_event(line) || !conn_is_valid(conn))
            return;
        snprintf(body, sizeof body, "TIME %s", time_format_default((int64_t)time(nullptr)));
        ctcp_reply(line, body);
        ctcp_print_request(line, "TIME", nullptr);
        return;
    }
    // The blank ending each entry means a bare "DCC CHAT" does not match and is shown by
    // ctcp_other. Matching offers are passed on without firing the CTCP event or consulting the
    // guard here.
    static const char *const dcc[] = {"DCC CHAT ", "DCC SEND ", "DCC TSEND ", "DCC RESUME ", "DCC ACCEPT "};
    for (const char *d : dcc)
        if (ctcp_starts_nocase(text, d)) {
            dcc_on_ctcp_offer(line);
            return;
        }
    ctcp_other(line);
}
