// Server commands outside channel membership and conversation: INVITE, TOPIC, the
// keep-alive PING and PONG, ERROR, KILL, and the IRCX lines EVENT, KNOCK and PROP.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/options.h"
#include "core/resstr.h"
#include "core/sysutil.h"
#include "core/timefmt.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "display/nicklist.h"
#include "display/print.h"
#include "events/services.h"
#include "irc/channel.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "script/services.h"
#include "win/window.h"

namespace {

// Passed to event_fire beside the event's name; both phases of an event must use the same name and
// number.
constexpr int EVENT_INVITE_NUMBER = 31;
constexpr int EVENT_TOPIC_NUMBER = 68;
constexpr int EVENT_PING_NUMBER = 48;
constexpr int EVENT_PONG_NUMBER = 50;
constexpr int EVENT_ERROR_NUMBER = 23;

// One phase (1 before, 0 after the default text) of a named event; 0 when the connection
// is gone afterwards.
int srvcmd_fire(ServerLine *line, Window *window, const char *name, int number, int phase, int *halted)
{
    ServerConnection *conn = line->conn;
    // With events off, halted keeps the caller's 0 and the default text is printed.
    if (!option_get(OPT_EVENTS_ON))
        return 1;
    // A halt comes back through halted, not through the result. Script run here may end the
    // connection, so callers must stop at a 0 and not touch conn again.
    irc_seam()->event_fire(conn, window, line, name, number, phase, halted, nullptr);
    return conn_is_valid(conn);
}

// The raw-line event of an IRCX line: 0 when halted or the connection is gone.
int srvcmd_raw_event(ServerLine *line, const char *name)
{
    ServerConnection *conn = line->conn;
    if (!option_get(OPT_REMOTE_ON))
        return 1;
    // Unlike srvcmd_fire there is one phase and no halted flag: the result of event_fire itself
    // says whether the default handling goes on.
    int go_on = irc_seam()->event_fire(conn, nullptr, line, name, EVENT_RAW, 0, nullptr, nullptr);
    return go_on && conn_is_valid(conn);
}


// A query window that answers to the name gives null too, so callers can use the result as a
// channel without a further test.
Window *srvcmd_channel(const char *name, ServerConnection *conn)
{
    Window *w = win_find_by_name(name, conn);
    return w && w->kind == WIN_KIND_CHANNEL ? w : nullptr;
}

// A string-table text with up to three text arguments.
void srvcmd_message(int id, char *out, const char *a, const char *b = "", const char *c = "")
{
    // Only the string table supplies the format; server text enters as arguments, so a percent
    // sign in it does nothing. The out buffer must hold BUF_LINE bytes.
    char format[BUF_LINE];
    res_string(id, format);
    snprintf(out, BUF_LINE, format, a, b, c);
}

}  // namespace

// Words are the inviter, the command, the invited nick and the channel. A halt in the first phase
// suppresses only sound, speech and text: the second phase, the remembered channel and the
// automatic join still follow.
void irc_on_invite(ServerLine *line)
{
    if (!line || !conn_is_valid(line->conn))
        return;
    ServerConnection *conn = line->conn;
    char **w = line->words;
    if (!w[1] || !w[2] || !w[3])
        return;
    // Done before the ignore test, so an ignored inviter still counts as seen online.
    notify_set_presence(w[0], line->user_host, 0, 1, 1, 0, conn);
    if (!conn_is_valid(conn))
        return;
    char channel[BUF_NAME];
    // A name too long for the buffer is refused, not cut, since a shortened name could be another
    // channel and would be joined below.
    if (!irc_is_channel_name(w[3], conn) || strlen(w[3]) > BUF_NAME_CAP)
        return;
    buf_copy(channel, w[3]);
    if (irc_ignore_test(line, "invite"))
        return;
    int halted = 0;
    if (!srvcmd_fire(line, nullptr, "INVITE", EVENT_INVITE_NUMBER, 1, &halted))
        return;
    if (!halted) {
        HWND target = conn->status_window;
        // The active window takes the text only if it is a channel or query of this same
        // connection; otherwise the status window keeps it.
        if (option_get(OPT_INVITE_SWITCH)) {
            Window *active = win_find_by_hwnd(win_active);
            if (active && active->connection == conn &&
                (active->kind == WIN_KIND_CHANNEL || active->kind == WIN_KIND_QUERY))
                target = active->hwnd;
        }
        irc_seam()->event_sound(option_get(OPT_INVITE_SOUND), 2, conn);
        if (!conn_is_valid(conn))
            return;
        irc_speak_and_tip(line, 18, win_find_by_hwnd(target), target, conn);
        char text[BUF_LINE];
        if (option_get(OPT_SHOW_ADDRESSES) && line->user_host && line->user_host[0])
            srvcmd_message(3501, text, w[0], line->user_host, channel);
        else
            srvcmd_message(3502, text, w[0], channel);
        irc_print_opts_default();
        irc_seam()->print_line(target, text, colour_ref(COLOUR_INVITE));
    }
    if (!srvcmd_fire(line, nullptr, "INVITE", EVENT_INVITE_NUMBER, 0, &halted))
        return;
    buf_copy(conn->last_invite_channel, channel);
    // The connection is tested again after the lock check, before its record is used for the key
    // and the join.
    if (option_get(OPT_AUTOJOIN_ON_INVITE) && lock_channel_allowed(channel, 1, conn) && conn_is_valid(conn)) {
        char key[BUF_NAME] = "";
        chanfolder_find_key(channel, key, conn);
        char args[BUF_LINE];
        irc_join_arguments(args, channel, key);
        // The channel name comes from the peer, so it travels as the $1- argument and is not
        // pasted into the command text.
        if (args[0])
            irc_seam()->run_command(conn->status_window, "/join $1-", args, conn);
    }
}

// Also reached from irc_on_prop, which first rearranges the words into the nick, TOPIC, channel,
// text order expected here. A missing text counts as a cleared topic.
void irc_on_topic(ServerLine *line)
{
    if (!line || !conn_is_valid(line->conn))
        return;
    ServerConnection *conn = line->conn;
    char **w = line->words;
    if (!w[1] || !w[2])
        return;
    Window *chan = srvcmd_channel(w[2], conn);
    if (!chan)
        return;
    if (line->user_host)
        ial_update_from_prefix(w[0], line->user_host, line->aux_buf, 0, conn);
    char topic[BUF_LINE] = "";
    if (w[3]) {
        buf_copy(topic, BUF_LINE, w[3]);
        irc_convert_ansi(topic);
    }
    // Cut before its first use, so that the window's topic, the history entry and the printed line
    // all hold the same text.
    topic[BUF_PATH_CAP] = 0;
    buf_copy(chan->topic, topic);
    irc_update_window_title(chan, line);
    if (!win_is_live_record(chan))
        return;
    // A cleared topic adds nothing to the history.
    if (topic[0]) {
        if (TextLine *head = list_push_front(chan->topicHistory, topic, 1, 0))
            chan->topicHistory = head;
    }
    int halted = 0;
    if (!srvcmd_fire(line, chan, "TOPIC", EVENT_TOPIC_NUMBER, 1, &halted))
        return;
    if (!halted && win_is_live_record(chan)) {
        irc_speak_and_tip(line, 40, chan, chan->hwnd, conn);
        char text[BUF_LINE];
        if (topic[0])
            srvcmd_message(3534, text, w[0], topic);
        else
            srvcmd_message(3535, text, w[0]);
        // Others' topics lose the codes the strip setting removes; the own stays as typed.
        if (!text_equal_nocase(w[0], conn_nick(conn)))
            line->codes_removed = text_strip_codes(text, -1);
        irc_print_opts_default();
        irc_seam()->print_line(chan->hwnd, text, colour_ref(COLOUR_TOPIC));
    }
    // Script in the first phase may have closed the channel window; the event still fires, then
    // without a window.
    srvcmd_fire(line, win_is_live_record(chan) ? chan : nullptr, "TOPIC", EVENT_TOPIC_NUMBER, 0, &halted);
}

void irc_on_ping(ServerLine *line)
{
    if (!line || !conn_is_valid(line->conn))
        return;
    ServerConnection *conn = line->conn;
    // The answer goes out before any script can hold it up.
    const char *argument = line->words[1];
    char pong[BUF_LINE];
    // The colon keeps an argument with blanks in one piece: "a b" goes back as "PONG :a b".
    if (argument && argument[0])
        snprintf(pong, sizeof pong, "PONG :%s\n", argument);
    else
        buf_copy(pong, "PONG\n");
    // With flags 0, flood_queue_line accepts only PRIVMSG and NOTICE, so flood control never holds
    // this answer back. It can still wait in the send queue behind earlier lines.
    irc_send_line(pong, 0, conn);
    if (!conn_is_valid(conn))
        return;
    int halted = 0;
    if (!srvcmd_fire(line, nullptr, "PING", EVENT_PING_NUMBER, 1, &halted))
        return;
    // The option hides the text only; both event phases fire regardless.
    if (!halted && !option_get(OPT_HIDE_PING_PONG)) {
        char text[BUF_LINE];
        res_string(3573, text);
        irc_print_opts_default();
        irc_seam()->print_line(conn->status_window, text, colour_ref(COLOUR_INFO2));
    }
    srvcmd_fire(line, nullptr, "PING", EVENT_PING_NUMBER, 0, &halted);
}

void irc_on_pong(ServerLine *line)
{
    if (!line || !conn_is_valid(line->conn))
        return;
    ServerConnection *conn = line->conn;
    // Only the server's own reply may settle the lag and flood checks.
    if (line->user_host)
        return;
    // A reply claimed by either check ends here, with no event and no text. For the flood check
    // the fourth word must be FLOODCHECK, and it is claimed even when no check is pending.
    if (conn_lag_check(line, conn) || flood_on_floodcheck_reply(line))
        return;
    if (!conn_is_valid(conn))
        return;
    int halted = 0;
    if (!srvcmd_fire(line, nullptr, "PONG", EVENT_PONG_NUMBER, 1, &halted))
        return;
    if (!halted) {
        char text[BUF_LINE];
        srvcmd_message(3529, text, line->words[0]);
        // The word list ends at its first null, so each earlier word is tested before the next one
        // is read.
        if (line->words[1] && line->words[2] && line->words[3] && line->words[3][0]) {
            buf_append(text, BUF_LINE, ": ");
            buf_append(text, BUF_LINE, line->words[3]);
        }
        irc_print_opts_default();
        irc_seam()->print_line(conn->status_window, text, colour_ref(COLOUR_INFO));
    }
    srvcmd_fire(line, nullptr, "PONG", EVENT_PONG_NUMBER, 0, &halted);
}

void irc_on_error(ServerLine *line)
{
    if (!line || !conn_is_valid(line->conn))
        return;
    ServerConnection *conn = line->conn;
    int halted = 0;
    if (!srvcmd_fire(line, nullptr, "ERROR", EVENT_ERROR_NUMBER, 1, &halted))
        return;
    char text[BUF_LINE];
    if (line->words[1]) {
        // A lower-case copy makes the search case-blind. The flag is set even when script halted
        // the text, and the buffer is filled afresh below with the original case.
        script_words_from(line->words, 1, text);
        for (char *p = text; *p; p++)
            *p = (char)tolower((unsigned char)*p);
        if (strstr(text, "throttled"))
            conn->throttled = 1;
    }
    if (!halted) {
        // "ERROR :Closing link: ..." is printed from word 1, without the command; any other error
        // is printed from word 0, with it.
        int from = line->words[1] && !strncasecmp(line->words[1], "Closing link:", 13) ? 1 : 0;
        script_words_from(line->words, from, text);
        irc_print_opts_default();
        irc_seam()->print_line(conn->status_window, text, colour_ref(COLOUR_INFO2));
    }
    srvcmd_fire(line, nullptr, "ERROR", EVENT_ERROR_NUMBER, 0, &halted);
}

// Another user's kill removes the nick from this connection's channels; a kill of the own nick
// leaves the channel lists alone and may stop reconnecting.
void irc_on_kill(ServerLine *line)
{
    if (!line || !conn_is_valid(line->conn))
        return;
    ServerConnection *conn = line->conn;
    char **w = line->words;
    if (!w[1] || !w[2])
        return;
    char victim[BUF_NAME];
    buf_copy(victim, w[2]);
    const char *reason = w[3] ? w[3] : "";
    notify_set_presence(victim, nullptr, 0, 0, 0, 0, conn);
    if (!conn_is_valid(conn))
        return;
    irc_autoop_queue_due(victim, conn);
    char text[BUF_LINE];
    if (strcasecmp(victim, conn_nick(conn)) != 0) {
        // Only channels that list the victim are changed and retitled; windows of other
        // connections may hold the same nick for a different person.
        for (Window *win = win_list; win; win = win->next)
            if (win->connection == conn && win->kind == WIN_KIND_CHANNEL && nicklist_find(win, victim, nullptr)) {
                nicklist_update(victim, win, NICK_REMOVE, 0);
                irc_update_window_title(win, line);
            }
        srvcmd_message(3516, text, victim, w[0], reason);
    } else {
        srvcmd_message(3515, text, w[0], reason);
        // An address means that a user, not a server, sent the kill: the retry state is cleared
        // and the connection marked as quitting. A server's kill leaves both as they were.
        if (line->user_host) {
            conn->retry_count = conn->connect_seconds = conn->retry_pending = 0;
            conn->quitting = 1;
        }
    }
    irc_print_opts_default();
    irc_seam()->print_line(conn->status_window, text, colour_ref(COLOUR_INFO));
    if (conn_is_valid(conn))
        ial_remove_nick(nullptr, victim, line->aux_buf, 0, conn);
}

void irc_on_event(ServerLine *line)
{
    if (!line || !conn_is_valid(line->conn))
        return;
    char **w = line->words;
    if (!w[1] || !w[2] || !w[3])
        return;
    if (!srvcmd_raw_event(line, "EVENT"))
        return;
    char words[BUF_LINE], text[BUF_LINE];
    script_words_from(line->words, 3, words);
    // Word 2 is the time and the text starts at word 3, so the time is moved to the end in
    // brackets.
    snprintf(text, sizeof text, "-%s- %s (%s)", w[0], words, time_text(w[2], 0));
    irc_print_opts_default();
    // Set after the defaults, which would otherwise replace it.
    print_opts.indent = 0;
    irc_seam()->print_line(line->conn->status_window, text, colour_ref(COLOUR_NOTICE));
}

void irc_on_knock(ServerLine *line)
{
    if (!line || !conn_is_valid(line->conn))
        return;
    char **w = line->words;
    if (!w[1] || !w[2])
        return;
    Window *chan = srvcmd_channel(w[2], line->conn);
    if (!chan)
        return;
    // Script may close the window and still let the line go on, so the window is tested as well.
    if (!srvcmd_raw_event(line, "KNOCK") || !win_is_live_record(chan))
        return;
    char text[BUF_LINE];
    snprintf(text, sizeof text, "* Knock: %s", w[0]);
    // Pairs of a reason number from the line and its string id: 473 appends string 3566. A missing
    // or unlisted reason leaves the plain knock line.
    static const int reasons[][2] = {{471, 3565}, {473, 3566}, {474, 3567}, {475, 3568}, {556, 3571}};
    int reason = w[3] ? atoi(w[3]) : 0;
    for (const auto &r : reasons)
        if (r[0] == reason) {
            char more[BUF_LINE];
            res_string(r[1], more);
            buf_append(text, BUF_LINE, " ");
            buf_append(text, BUF_LINE, more);
        }
    irc_print_opts_default();
    print_opts.indent = 0;
    irc_seam()->add_line(chan->hwnd, text, colour_ref(COLOUR_JOIN));
}

// MEMBERKEY and TOPIC changes are rewritten in place as MODE and TOPIC lines and given to those
// handlers; other properties are shown as raw text.
void irc_on_prop(ServerLine *line)
{
    if (!line || !conn_is_valid(line->conn))
        return;
    char **w = line->words;
    if (!w[1] || !w[2])
        return;
    if (w[3] && !strcasecmp(w[3], "MEMBERKEY")) {
        // Looks past blanks and one colon just to learn whether a key remains: a lone ":" counts
        // as removal and gives -k.
        const char *key = w[4] ? w[4] : "";
        while (*key == ' ')
            key++;
        if (*key == ':')
            key++;
        while (*key == ' ')
            key++;
        // The words now point at string literals, so the handler that receives them must not write
        // into them.
        w[1] = const_cast<char *>("MODE");
        w[3] = const_cast<char *>(*key ? "+k" : "-k");
        if (w[4]) {
            // Ends the list after the key, so the mode change carries a single argument.
            w[5] = nullptr;
        } else {
            w[4] = nullptr;
        }
        irc_on_mode(line);
        return;
    }
    if (w[3] && !strcasecmp(w[3], "TOPIC")) {
        w[1] = const_cast<char *>("TOPIC");
        // Closes the gap left by the property name, final null included: "TOPIC", "Hello", null
        // from index 3 becomes "Hello", null. Without a text, index 3 becomes null and the topic
        // is cleared.
        for (int i = 3; w[i]; i++)
            w[i] = w[i + 1];
        irc_on_topic(line);
        return;
    }
    // Needed although srvcmd_raw_event tests the same option: that returns 1 when it is off, and
    // the line would be printed.
    if (!option_get(OPT_REMOTE_ON))
        return;
    if (!srvcmd_raw_event(line, w[1]))
        return;
    char text[BUF_LINE];
    script_words_from(line->words, 0, text);
    irc_print_opts_default();
    irc_seam()->print_line(line->conn->status_window, text, colour_ref(COLOUR_NORMAL));
}
