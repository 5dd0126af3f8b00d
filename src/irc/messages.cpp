// Text from others: channel and private messages, notices, server notices, CTCP replies
// and WALLOPS; the query windows and the single message window they open.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <ctime>

#include "core/lock.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/sysutil.h"
#include "core/timefmt.h"
#include "display/cnick.h"
#include "display/log.h"
#include "display/colour.h"
#include "display/nicklist.h"
#include "display/print.h"
#include "display/tabcomp.h"
#include "irc/channel.h"
#include "irc/ctcp.h"
#include "irc/helpers.h"
#include "media/services.h"
#include "script/services.h"
#include "win/window.h"

namespace {


// The scan stops at the first difference, so a text shorter than head fails at its own terminator
// and nothing past it is read. "dcc send x" matches "DCC "; "DC" does not.
int msg_starts_nocase(const char *text, const char *head)
{
    for (; *head; head++, text++)
        if (tolower((unsigned char)*text) != tolower((unsigned char)*head))
            return 0;
    return 1;
}

// Joins the words from index first onward into the caller's buffer and returns that buffer, so the
// call can stand directly in a print argument list. The callers pass arrays of BUF_LINE bytes.
char *msg_text_words(ServerLine *line, int first, char *out)
{
    out[0] = 0;
    script_join_words(first, out, line->words);
    return out;
}

// A line without user_host is never ignored, which exempts server lines. The type string
// ("private", "channel", "notice", "ctcp" or "dcc") tells irc_ignore_test which kind of traffic is
// meant.
int msg_ignored(ServerLine *line, const char *type)
{
    return option_get(OPT_IGNORE_ON) && line->user_host && irc_ignore_test(line, type);
}

// Updates the address list from the line's prefix, but only for a sender who has an address and is
// found on a channel of this connection. The scratch buffer only satisfies the call; its content
// is dropped.
void msg_refresh_address(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    if (!line->user_host || !irc_is_nick_on_channels(line->words[0], conn))
        return;
    char scratch[BUF_LINE];
    ial_update_from_prefix(line->words[0], line->user_host, scratch, 0, conn);
}

// An IRCX group message begins "(#G...)" and a blank; the tag is not part of the text.
void msg_strip_ircx_group(char *text)
{
    if (strncmp(text, "(#G", 3) != 0)
        return;
    // The tag goes only if its bracket stands at index 11 or later with at least two characters
    // behind it. In "(#G12345678) hi" the bracket is at 11 and " hi" has three, so "hi" remains; a
    // shorter tag is left in the text.
    const char *close = strchr(text, ')');
    if (!close || close - text <= 10 || strlen(close + 1) < 2)
        return;
    // Source and destination overlap, hence memmove. Starting at close + 2 skips the bracket and
    // one character after it, and the extra byte carries the terminator.
    memmove(text, close + 2, strlen(close + 2) + 1);
}

// Finds the one-partner query for nick. The message window has the same kind but subtype 2, so it
// can't be returned here even if a name matches it.
Window *msg_query_of(const char *nick, ServerConnection *conn)
{
    Window *w = win_find_by_name(nick, conn);
    return w && w->kind == WIN_KIND_QUERY && w->subtype == 1 ? w : nullptr;
}

// Sends the automatic WHOIS of a new sender when it is on and the guard allows it.
void msg_auto_whois(ServerLine *line, Window *route_to)
{
    ServerConnection *conn = line->conn;
    if (!option_get(OPT_QUERY_AUTO_WHOIS))
        return;
    // The flood check runs only while the guard option is on; with the guard off the WHOIS goes
    // out without it.
    if (option_get(OPT_AUTO_WHOIS_GUARD) && !ctcp_flood_check(line, 5))
        return;
    // The route is added before the WHOIS is sent, so that it is in place when answers arrive.
    // Sending can cost the connection, so irc_open_query tests both conn and its window again
    // after this helper.
    irc_route_add(route_to, line->words[0], nullptr, conn);
    char out[BUF_LINE];
    snprintf(out, sizeof out, "WHOIS %s\n", line->words[0]);
    irc_send_line(out, SEND_AUTOMATIC, conn);
}

// A PRIVMSG line from nick with the message print options.
void msg_print_message(HWND window, const char *nick, const char *format_nick, const char *tail, uint32_t colour,
                       int add)
{
    char out[BUF_LINE];
    snprintf(out, sizeof out, "%s%s", format_nick, tail);
    // The print options are set immediately before the print they belong to; keep other output
    // from getting between the two.
    irc_print_opts_message(nick, 1, 1);
    if (add)
        irc_seam()->add_line(window, out, colour);
    else
        irc_seam()->print_line(window, out, colour);
}

// Fires the TEXT event twice around the print: the first call can set halted, which suppresses
// only the print, and the second runs either way. Since event handlers can end the connection or
// close the window, both are tested again before use.
void msg_channel_text(ServerLine *line, Window *w)
{
    ServerConnection *conn = line->conn;
    char tail[BUF_LINE];
    int halted = 0;
    chan_fire(conn, w, line, "TEXT", 67, 1, &halted);
    if (!conn_is_valid(conn))
        return;
    if (!halted && win_is_live_record(w)) {
        irc_speak_and_tip(line, 1, w, w->hwnd, conn);
        char head[BUF_LINE];
        const char *decorated = nicklist_decorate_nick(w, 1, line->words[0], conn);
        // A non-empty target_prefix means that the text went to part of a channel. With prefix "@"
        // and channel "#a" the head is "*nick:@#a* " in the notice colour, in place of "<nick> ".
        if (line->target_prefix[0]) {
            snprintf(head, sizeof head, "*%s:%s%s* ", decorated, line->target_prefix, line->words[2]);
            msg_print_message(w->hwnd, line->words[0], head, msg_text_words(line, 3, tail), colour_ref(COLOUR_NOTICE), 1);
        } else {
            snprintf(head, sizeof head, "<%s> ", decorated);
            msg_print_message(w->hwnd, line->words[0], head, msg_text_words(line, 3, tail), colour_ref(COLOUR_NORMAL), 1);
        }
    }
    // The window may have gone since the first event, so the closing event gets null rather than a
    // stale pointer.
    chan_fire(conn, w && win_is_live_record(w) ? w : nullptr, line, "TEXT", 67, 0, &halted);
}

// Shows texts sent to a mask, either a channel-like target with a dot or one starting with "$".
// They belong to no window, so both events get null and the text goes to the status window.
void msg_server_mask_text(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    int halted = 0;
    chan_fire(conn, nullptr, line, "TEXT", 67, 1, &halted);
    if (!conn_is_valid(conn))
        return;
    if (!halted) {
        irc_speak_and_tip(line, 6, nullptr, conn->status_window, conn);
        char head[BUF_LINE], tail[BUF_LINE];
        snprintf(head, sizeof head, "(%s%c) ", line->words[0], CODE_PLAIN);
        msg_print_message(conn->status_window, line->words[0], head, msg_text_words(line, 3, tail), colour_ref(COLOUR_NOTICE), 0);
    }
    chan_fire(conn, nullptr, line, "TEXT", 67, 0, &halted);
}

// Picks one place for a private text, in this order: the open query, the single message window,
// the active channel of this connection, then a newly opened query. Every path fires its own pair
// of TEXT events, so a new path needs them too.
void msg_private_text(ServerLine *line, Window *query)
{
    ServerConnection *conn = line->conn;
    const char *nick = line->words[0];
    char head[BUF_LINE], tail[BUF_LINE];
    // An open query bypasses the ignore test, so a partner on the ignore list can still be read
    // there.
    if (!query && msg_ignored(line, "private"))
        return;
    // The request is served in both cases because !query is tested last. Without a query a served
    // request ends the message; with one the text is still shown.
    if (option_get(OPT_SOUND_REQUESTS) && sound_serve_request(query ? query->hwnd : nullptr, nick,
                                                                    line->words[3], conn) &&
        !query)
        return;
    if (!conn_is_valid(conn))
        return;
    if (lock_flags & LOCK_NO_CHAT)
        return;
    tabcomp_add_target(nick, 1, conn);
    int halted = 0;
    if (query) {
        chan_fire(conn, query, line, "TEXT", 67, 1, &halted);
        if (!conn_is_valid(conn))
            return;
        if (!halted && win_is_live_record(query)) {
            irc_speak_and_tip(line, 3, query, query->hwnd, conn);
            snprintf(head, sizeof head, "<%s> ", nicklist_decorate_nick(nullptr, 1, nick, conn));
            msg_print_message(query->hwnd, line->words[0], head, msg_text_words(line, 3, tail), colour_ref(COLOUR_NORMAL), 1);
        }
        chan_fire(conn, win_is_live_record(query) ? query : nullptr, line, "TEXT", 67, 0, &halted);
        return;
    }
    if (irc_private_to_message_window(line)) {
        chan_fire(conn, nullptr, line, "TEXT", 67, 1, &halted);
        if (!conn_is_valid(conn))
            return;
        // The window is opened only after the event has let the text through, so a halted message
        // leaves no empty window behind.
        if (!halted) {
            // A window that cannot open ends the message here (and the connection may be gone).
            if (!irc_open_message_window(line))
                return;
            irc_speak_and_tip(line, 3, win_find_by_hwnd(conn->message_window), conn->message_window, conn);
            snprintf(head, sizeof head, "*%s* ", nicklist_decorate_nick(nullptr, 1, nick, conn));
            msg_print_message(conn->message_window, line->words[0], head, msg_text_words(line, 3, tail), colour_ref(COLOUR_NORMAL),
                              1);
        }
        chan_fire(conn, nullptr, line, "TEXT", 67, 0, &halted);
        return;
    }
    // The active window qualifies only as a channel of the same connection; otherwise the text
    // would show up among another server's conversation.
    Window *active = win_find_by_hwnd(win_active);
    if (option_get(OPT_PRIVATE_ACTION_SWITCH) && active && active->kind == WIN_KIND_CHANNEL &&
        active->connection == conn) {
        chan_fire(conn, nullptr, line, "TEXT", 67, 1, &halted);
        if (!conn_is_valid(conn))
            return;
        if (!halted && win_is_live_record(active)) {
            irc_speak_and_tip(line, 3, active, active->hwnd, conn);
            snprintf(head, sizeof head, "*%s* ", nicklist_decorate_nick(nullptr, 1, nick, conn));
            msg_print_message(active->hwnd, line->words[0], head, msg_text_words(line, 3, tail), colour_ref(COLOUR_NOTICE), 1);
        }
        chan_fire(conn, nullptr, line, "TEXT", 67, 0, &halted);
        return;
    }
    // Null covers a halted OPEN event, a failed window and a lost connection alike, and in each
    // case the message ends without a TEXT event.
    query = irc_open_query(line);
    if (!query || !conn_is_valid(conn))
        return;
    halted = 0;
    chan_fire(conn, query, line, "TEXT", 67, 1, &halted);
    if (!conn_is_valid(conn))
        return;
    // The sound belongs to a newly opened query; the paths above for existing windows don't play
    // it here. Connection and window are tested again after it, before anything is printed.
    if (!halted && win_is_live_record(query)) {
        irc_seam()->event_sound(option_get(OPT_PRIVATE_SOUND), 0, conn);
        if (!conn_is_valid(conn))
            return;
    }
    if (!halted && win_is_live_record(query)) {
        irc_speak_and_tip(line, 3, query, query->hwnd, conn);
        snprintf(head, sizeof head, "<%s> ", nicklist_decorate_nick(nullptr, 1, nick, conn));
        msg_print_message(query->hwnd, line->words[0], head, msg_text_words(line, 3, tail), colour_ref(COLOUR_NORMAL), 1);
    }
    chan_fire(conn, win_is_live_record(query) ? query : nullptr, line, "TEXT", 67, 0, &halted);
}

// Prints a notice line in the active window first when asked; 1 when it went there.
HWND msg_notice_active(ServerConnection *conn, const char *nick, int beep, const char *text, uint32_t colour)
{
    if (!option_get(OPT_NOTICE_SWITCH))
        return nullptr;
    // Only a status, channel or query window of this same connection will do. The handle returned
    // lets callers leave that window out of their own targets, so that the line isn't printed
    // there twice.
    Window *a = win_find_by_hwnd(win_active);
    if (!a || a->connection != conn ||
        (a->kind != WIN_KIND_STATUS && a->kind != WIN_KIND_CHANNEL && a->kind != WIN_KIND_QUERY))
        return nullptr;
    irc_print_opts_message(nick, beep, 0);
    irc_seam()->print_line(a->hwnd, text, colour);
    return a->hwnd;
}

}  // namespace

// Moves leading nick marks from the target into target_prefix: "@#chan" becomes prefix "@" and
// target "#chan". Returns 0 when there is no target or nothing but marks, and the callers then
// drop the line.
int irc_strip_target_prefix(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char *target = line->words[2];
    if (!target)
        return 0;
    // Keeps spare room at the end of target_prefix. Once the limit is reached the loop stops and
    // further marks stay in the target.
    size_t limit = sizeof line->target_prefix - 10;
    // The channel test comes first, so a character that is both a nick mark and the start of a
    // valid channel name is not stripped from that name.
    while (*target && !irc_is_channel_name(target, conn) && irc_is_nick_prefix(target, conn) &&
           strlen(line->target_prefix) < limit) {
        size_t n = strlen(line->target_prefix);
        line->target_prefix[n] = *target;
        line->target_prefix[n + 1] = 0;
        target++;
    }
    line->words[2] = target;
    return *target != 0;
}

// With only the first option on, all private texts go to the message window. With the second on as
// well, a sender whose notify entry has level 1 is the exception and gets a query.
int irc_private_to_message_window(ServerLine *line)
{
    if (!option_get(OPT_SINGLE_MESSAGE_WINDOW))
        return 0;
    if (!option_get(OPT_PRIVATE_ACTION_SWITCH_2))
        return 1;
    NotifyEntry *entry = notify_find_by_nick(line->words[0], line->user_host, line->conn);
    return !(entry && entry->level == 1);
}

// Opens or reuses the query for the sender. A non-null result means that both the connection and
// the window were still valid at the return; the caller still has to print the message itself.
Window *irc_open_query(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    const char *nick = line->words[0];
    int halted = 0;
    chan_fire(conn, nullptr, line, "OPEN", 45, 1, &halted);
    if (!conn_is_valid(conn) || halted)
        return nullptr;
    // Looked up after the OPEN event, so a query that exists by then is reused instead of being
    // created twice.
    Window *query = msg_query_of(nick, conn);
    if (!query)
        query = irc_create_window(nick, WIN_KIND_QUERY, 1, conn);
    if (!conn_is_valid(conn) || !query || !win_is_live_record(query))
        return nullptr;
    // The title update also fills caption. The log entry below is written only if caption holds an
    // "@", so a partner with no known address leaves no such entry.
    char caption[BUF_LINE];
    irc_update_window_title(query, line, caption);
    // The log keeps who the partner was when the query opened.
    if (query->subtype == 1 && strchr(caption, '@') && query->logOn) {
        char ident[BUF_LINE];
        snprintf(ident, sizeof ident, "%s %s", res_string(3709, nullptr), caption);
        log_write_line(query, ident, 1, colour_ref(COLOUR_NORMAL));
    }
    msg_auto_whois(line, query);
    if (!conn_is_valid(conn) || !win_is_live_record(query))
        return nullptr;
    // Earlier lines are copied in before the caller prints the new message, which keeps them in
    // order. The copy needs an empty query, so it can't come after that print.
    if (option_get(OPT_QUERY_TO_MESSAGE_WINDOW))
        irc_fill_query_from_message_window(query, conn);
    chan_fire(conn, query, line, "OPEN", 45, 0, &halted);
    if (!conn_is_valid(conn) || !win_is_live_record(query))
        return nullptr;
    return query;
}

// Makes sure that the message window exists and carries the sender in its title. A result of 0
// means no usable window and possibly a lost connection, so the caller must not touch conn without
// a test.
int irc_open_message_window(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    Window *mw = conn->message_window ? win_find_by_hwnd(conn->message_window) : nullptr;
    if (!mw) {
        // A new window starts with no remembered senders, so each sender counts as new and can get
        // an automatic WHOIS again.
        list_free(&conn->recent_senders);
        mw = irc_create_window("Message Window", WIN_KIND_QUERY, 2, conn);
        if (!conn_is_valid(conn) || !mw)
            return 0;
        conn->message_window = mw->hwnd;
        irc_seam()->event_sound(option_get(OPT_PRIVATE_SOUND), 0, conn);
        if (!conn_is_valid(conn) || !win_is_live_record(mw))
            return 0;
    }
    // With the guard on, the flood check is asked for each message here, before the list of recent
    // senders is searched.
    if (option_get(OPT_QUERY_AUTO_WHOIS) && line->user_host && line->user_host[0] &&
        (!option_get(OPT_AUTO_WHOIS_GUARD) || ctcp_flood_check(line, 5))) {
        char entry[BUF_LINE];
        // Entries have the form nick!address. With "ann!u@h1" stored, a text from Ann at u@h1 just
        // refreshes the entry; one from u@h2 removes it, adds "Ann!u@h2" and sends a new WHOIS.
        snprintf(entry, sizeof entry, "%s!%s", line->words[0], line->user_host);
        size_t nick_len = strlen(line->words[0]);
        int matched = 0;
        TextLine *t = conn->recent_senders;
        while (t) {
            // The successor is read first because the entry itself may be removed below.
            TextLine *next = t->next;
            const char *bang = strchr(t->text, '!');
            if (!bang) {
                conn->recent_senders = list_remove(conn->recent_senders, t);
            } else if ((size_t)(bang - t->text) == nick_len && strncasecmp(t->text, line->words[0], nick_len) == 0) {
                if (text_equal_nocase(bang + 1, line->user_host)) {
                    // The tag is the entry's age in ticks. Resetting it keeps an active sender in
                    // the list, where irc_age_list_tick would otherwise drop it.
                    t->tag = 0;
                    matched = 1;
                } else {
                    conn->recent_senders = list_remove(conn->recent_senders, t);
                }
            }
            t = next;
        }
        if (!matched) {
            // The append returns the list head, which must be stored for an empty list to start.
            // On null the old head stays, and the WHOIS is still sent.
            if (TextLine *head = list_append(conn->recent_senders, entry, 0))
                conn->recent_senders = head;
            irc_route_add(mw, line->words[0], nullptr, conn);
            char out[BUF_LINE];
            snprintf(out, sizeof out, "WHOIS %s\n", line->words[0]);
            irc_send_line(out, SEND_AUTOMATIC, conn);
            if (!conn_is_valid(conn))
                return 0;
        }
    }
    // The window is looked up by handle again because it may have closed while the WHOIS was being
    // sent.
    mw = win_find_by_hwnd(conn->message_window);
    if (!mw)
        return 0;
    irc_update_window_title(mw, line);
    return 1;
}

// Ages the remembered senders by one tick per call. An entry last reset to 0 survives 300 calls
// and goes on the 301st; the next message from that sender then counts as new.
void irc_age_list_tick(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    TextLine *t = conn->recent_senders;
    while (t) {
        TextLine *next = t->next;
        if (++t->tag > 300)
            conn->recent_senders = list_remove(conn->recent_senders, t);
        t = next;
    }
}

// The limits of the fill apply here too: a query that already has lines is left as it is.
void irc_echo_to_message_window(Window *query, ServerConnection *conn)
{
    irc_fill_query_from_message_window(query, conn);
}

// Copies this partner's lines from the message window into an empty query, rewritten from the
// "*nick*" form to the query form. The test on query->lines prevents the same lines from being
// copied in twice.
void irc_fill_query_from_message_window(Window *query, ServerConnection *conn)
{
    if (!conn_is_valid(conn) || !conn->message_window || !win_is_live_record(query) ||
        query->kind != WIN_KIND_QUERY || query->subtype != 1 || query->lines)
        return;
    Window *mw = win_find_by_hwnd(conn->message_window);
    if (!mw)
        return;
    const char *nick = query->name;
    int copied = 0;
    for (TextLine *t = mw->lines; t;) {
        // One logical line: its pieces share the line id.
        char text[BUF_LINE];
        buf_copy(text, t->text ? t->text : "");
        TextLine *first = t;
        t = t->next;
        // Wrapped pieces are joined while they share num1; an id of 0 groups nothing, so such
        // lines stand alone. The blanks that lead a piece are dropped: "one " and "  two" give
        // "one two".
        while (t && t->num1 == first->num1 && first->num1 != 0) {
            const char *piece = t->text ? t->text : "";
            while (*piece == ' ')
                piece++;
            buf_append(text, piece);
            t = t->next;
        }
        // num6 is the length of the time stamp, taken as 0 when it doesn't fit the text. For
        // "[12:30] *Ann* hi" with num6 7, body starts at "*Ann* hi" once the blank is skipped.
        size_t stamp = first->num6 > 0 && (size_t)first->num6 <= strlen(text) ? (size_t)first->num6 : 0;
        const char *body = text + stamp;
        while (stamp && *body == ' ')
            body++;
        char rewritten[BUF_LINE];
        rewritten[0] = 0;
        // The first pass looks for the bare nick, the second for the decorated one, since the
        // printed heads carry the decorated form. The second pass is skipped once a line has been
        // rewritten.
        for (int pass = 0; pass < 2 && !rewritten[0]; pass++) {
            char shown[BUF_NAME + 8];
            buf_copy(shown, pass == 0 ? nick : nicklist_decorate_nick(nullptr, 1, nick, conn));
            char own[BUF_LINE], from[BUF_LINE], action[BUF_LINE];
            snprintf(own, sizeof own, "-> *%s* ", shown);
            snprintf(from, sizeof from, "*%s* ", shown);
            snprintf(action, sizeof action, "* %s ", shown);
            const char *decorated = nicklist_decorate_nick(nullptr, 1, nick, conn);
            // For the nick Ann, "-> *Ann* hi" is our own text and becomes "<ournick> hi" or ">
            // hi", depending on OPT_MSG_ECHO. "*Ann* hi" becomes "<Ann> hi", and "* Ann waves"
            // remains an action.
            if (strncmp(body, own, strlen(own)) == 0) {
                if (option_get(OPT_MSG_ECHO))
                    snprintf(rewritten, sizeof rewritten, "<%s> %s",
                             nicklist_decorate_nick(nullptr, 1, conn_nick(conn), conn), body + strlen(own));
                else
                    snprintf(rewritten, sizeof rewritten, "> %s", body + strlen(own));
            } else if (strncmp(body, from, strlen(from)) == 0) {
                snprintf(rewritten, sizeof rewritten, "<%s> %s", decorated, body + strlen(from));
            } else if (strncmp(body, action, strlen(action)) == 0) {
                snprintf(rewritten, sizeof rewritten, "* %s %s", decorated, body + strlen(action));
            }
        }
        // A line that matches no form belongs to another sender or is other output, and is left
        // out of the query.
        if (!rewritten[0])
            continue;
        // The stamp part keeps its own length; a line copied without one gets a fresh stamp
        // when the query shows stamps.
        char line[BUF_LINE];
        char fresh[BUF_PATH];
        fresh[0] = 0;
        if (!stamp && (query->timestampOption == 1 ||
                       (query->timestampOption == 2 && option_get(OPT_TIMESTAMP_DEFAULT))))
            timestamp_format(fresh, 1);
        const char *stamp_text = stamp ? text : fresh;
        size_t stamp_len = stamp ? stamp : strlen(fresh);
        // Adds a blank only where the stamp doesn't end in one, so "[12:30]" and "<Ann> hi" give
        // "[12:30] <Ann> hi".
        const char *joint = stamp_len && stamp_text[stamp_len - 1] != ' ' ? " " : "";
        snprintf(line, sizeof line, "%.*s%s%s", (int)stamp_len, stamp_text, joint, rewritten);
        // Appended like a printed piece, so that the buffer's line cap and counters hold.
        int saved_id = last_line_id;
        // The append takes its line id, wrap column and indent from globals, so they are set to
        // the source line's values for this one call. They are restored before added is tested, so
        // a failed append can't leave them changed.
        PrintLineOptions saved = print_opts;
        last_line_id = (int)first->num1;
        print_opts.wrap_column = (int32_t)first->num2;
        print_opts.indent = (int32_t)first->num3;
        // The last argument counts the stamp and the added blank, 7 + 1 = 8 for "[12:30]", or 0
        // without a stamp.
        int added = win_buffer_append(query, line, 0, (uint32_t)first->tag, stamp_len ? (int)(stamp_len + strlen(joint)) : 0);
        last_line_id = saved_id;
        print_opts = saved;
        if (!added)
            break;
        // The head's prev pointer leads to the last piece of the list, the one just appended.
        if (TextLine *piece = query->lines ? query->lines->prev : nullptr)
            piece->num7 = first->num7;
        copied = 1;
        if (query->logOn)
            log_write_line(query, line, 1, (uint32_t)first->tag);
    }
    // Layout and repaint wait until the loop is done, so they run once for the whole copy and not
    // at all if nothing matched.
    if (copied) {
        win_relayout_lines(query);
        win_repaint(query, 0);
    }
}

// Sorts an incoming PRIVMSG into CTCP, channel text, mask text or private text. Framing, group tag
// and target marks are removed first, because the tests that follow look at the bare words.
void irc_on_privmsg(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **words = line->words;
    if (!conn_is_valid(conn) || !words[1] || !words[2] || !words[3])
        return;
    // Only our own flood check comes back from our own nick.
    if (text_equal_nocase(words[0], conn_nick(conn)) && flood_on_floodcheck_reply(line))
        return;
    int is_ctcp = ctcp_unframe(words[3]);
    if (conn->server_type_bits & 32) {
        msg_strip_ircx_group(words[3]);
        // When a channel stands as the sender and we are the target, the channel name becomes the
        // target, so the line is handled as channel text. The name is kept in nick_buf, which
        // lives as long as the line.
        if (irc_is_channel_name(words[0], conn) && text_equal_nocase(words[2], conn_nick(conn))) {
            buf_copy(line->nick_buf, words[0]);
            words[2] = line->nick_buf;
        }
    }
    if (!irc_strip_target_prefix(line))
        return;
    irc_convert_word(line, 3);
    // Both pointers are taken only now, because the steps above can change words[2].
    const char *nick = words[0];
    const char *target = words[2];
    Window *window = nullptr;
    int channel = irc_is_channel_name(target, conn) != 0;
    if (channel) {
        window = win_find_by_name(target, conn);
        if (window && window->kind != WIN_KIND_CHANNEL)
            window = nullptr;
        if (window) {
            // The address is refreshed only when the sender is found in this channel's nick list.
            if (line->user_host && nicklist_update(nick, window, NICK_QUERY, 0)) {
                char scratch[BUF_LINE];
                ial_update_from_prefix(nick, line->user_host, scratch, 0, conn);
            }
            nicklist_touch_nick(window, nick);
            if (msg_ignored(line, "channel"))
                return;
            // The result is not used, so a channel text that asks for a sound is shown as well.
            // Connection and window are tested again right after.
            if (option_get(OPT_SOUND_REQUESTS))
                sound_serve_request(window->hwnd, nick, words[3], conn);
            if (!conn_is_valid(conn) || !win_is_live_record(window))
                return;
        }
    } else {
        msg_refresh_address(line);
        window = msg_query_of(nick, conn);
    }
    if (window) {
        window->idleSeconds = 0;
        irc_update_window_title(window, line);
    }
    // From here on, window is the open channel or query, or null. An ACTION for an unopened
    // channel is dropped, and a private one without a query must pass the "private" ignore. Other
    // requests are tested as "dcc" or "ctcp"; an ACTION into an open query is not tested at all.
    if (is_ctcp) {
        int action = ctcp_is_action(words[3]);
        if (action && !window) {
            if (channel)
                return;
            if (msg_ignored(line, "private"))
                return;
        } else if (!action) {
            if (msg_ignored(line, msg_starts_nocase(words[3], "DCC ") ? "dcc" : "ctcp"))
                return;
        }
        // Channel text is a list 2 target, a private text or ACTION a list 1 one.
        if (channel ? window != nullptr : action)
            tabcomp_add_target(nick, channel ? 2 : 1, conn);
        ctcp_on_request(line, window);
        return;
    }
    if (channel && window) {
        tabcomp_add_target(nick, 2, conn);
        msg_channel_text(line, window);
        return;
    }
    // No window is open for this channel-like target. Only one with a dot is shown, as a server
    // mask such as "#*.net"; plain "#chan" is dropped.
    if (channel) {
        if (!strchr(target, '.'))
            return;
        msg_server_mask_text(line);
        return;
    }
    if (target[0] == '$') {
        tabcomp_add_target(nick, 1, conn);
        msg_server_mask_text(line);
        return;
    }
    msg_private_text(line, window);
}

// Handles channel notices first, then CTCP replies, DCC announcements and finally ordinary user or
// server notices. Only the last group is spread over several windows.
void irc_on_notice(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **words = line->words;
    if (!conn_is_valid(conn) || !words[1] || !words[2])
        return;
    msg_refresh_address(line);
    // A notice that came without a target has its text in words[2]. The text moves up one place,
    // our own nick becomes the target, and the null in words[4] ends the list there for the later
    // join.
    if (!words[3]) {
        words[3] = words[2];
        buf_copy(line->aux_buf, conn_nick(conn));
        words[2] = line->aux_buf;
        words[4] = nullptr;
    }
    if (!irc_strip_target_prefix(line))
        return;
    irc_convert_word(line, 3);
    const char *sender = words[0];
    const char *target = words[2];
    // A line without user_host is taken as coming from a server, which selects the SNOTICE event
    // and the status window below.
    int from_server = !line->user_host;
    char tail[BUF_LINE], out[BUF_LINE];
    int halted = 0;
    if (irc_is_channel_name(target, conn)) {
        Window *w = win_find_by_name(target, conn);
        HWND shown_in = nullptr;
        // An open channel shows its own notice. A target with a dot goes to the status window and
        // clears w, so the events get no window; any other channel is dropped.
        if (w && w->kind == WIN_KIND_CHANNEL)
            shown_in = w->hwnd;
        else if (strchr(target, '.'))
            shown_in = conn->status_window, w = nullptr;
        else
            return;
        if (w)
            nicklist_touch_nick(w, sender);
        if (msg_ignored(line, "notice"))
            return;
        if (ctcp_unframe(words[3])) {
            irc_on_ctcp_reply(line);
            return;
        }
        chan_fire(conn, w, line, "NOTICE", 42, 1, &halted);
        if (!conn_is_valid(conn))
            return;
        if (!halted) {
            snprintf(out, sizeof out, "-%s:%s%s- %s", sender, line->target_prefix, target, msg_text_words(line, 3, tail));
            HWND active = msg_notice_active(conn, sender, 1, out, colour_ref(COLOUR_NOTICE));
            // The channel gets its copy only if the active window hasn't already shown the line
            // there. The last option is 0 for such a second copy, so it marks no activity.
            if (active != shown_in && (!w || win_is_live_record(w))) {
                irc_print_opts_message(sender, 1, 0, active ? 0 : 1);
                irc_seam()->add_line(shown_in, out, colour_ref(COLOUR_NOTICE));
            }
            irc_seam()->event_sound(option_get(OPT_NOTICE_SOUND), 1, conn);
            if (!conn_is_valid(conn))
                return;
            if (!w || win_is_live_record(w))
                irc_speak_and_tip(line, 5, w, shown_in, conn);
        }
        chan_fire(conn, w && win_is_live_record(w) ? w : nullptr, line, "NOTICE", 42, 0, &halted);
        return;
    }
    if (msg_ignored(line, "notice"))
        return;
    if (ctcp_unframe(words[3])) {
        irc_on_ctcp_reply(line);
        return;
    }
    const char *event = from_server ? "SNOTICE" : "NOTICE";
    int number = from_server ? 58 : 42;
    // These DCC announcements go to the status window only, without sound, speech or nick
    // completion, and still fire both NOTICE events.
    if (!from_server && (msg_starts_nocase(words[3], "DCC Send ") || msg_starts_nocase(words[3], "DCC Chat "))) {
        chan_fire(conn, nullptr, line, event, number, 1, &halted);
        if (!conn_is_valid(conn))
            return;
        if (!halted) {
            snprintf(out, sizeof out, "-%s- %s", sender, msg_text_words(line, 3, tail));
            irc_print_opts_message(sender, 1, 0);
            irc_seam()->print_line(conn->status_window, out, colour_ref(COLOUR_NOTICE));
        }
        chan_fire(conn, nullptr, line, event, number, 0, &halted);
        return;
    }
    if (!from_server)
        tabcomp_add_target(sender, 1, conn);
    chan_fire(conn, nullptr, line, event, number, 1, &halted);
    if (!conn_is_valid(conn))
        return;
    if (!halted) {
        snprintf(out, sizeof out, "-%s- %s", sender, msg_text_words(line, 3, tail));
        uint32_t colour = colour_ref(COLOUR_NOTICE);
        // A user's notice may beep; a second copy of a line shown in the active window
        // marks no activity.
        int beep = !from_server;
        int activity = 1;
        HWND active = msg_notice_active(conn, sender, beep, out, colour);
        if (active)
            activity = 0;
        // A user's notice goes to the active channel if the sender is on it, otherwise to every
        // channel of this connection shared with the sender, and to the status window if there is
        // none.
        if (!from_server) {
            Window *a = win_find_by_hwnd(win_active);
            int any = 0;
            if (a && a->kind == WIN_KIND_CHANNEL && a->connection == conn && nicklist_update(sender, a, NICK_QUERY, 0)) {
                any = 1;
                if (a->hwnd != active) {
                    irc_print_opts_message(sender, beep, 0, activity);
                    irc_seam()->add_line(a->hwnd, out, colour);
                }
            } else {
                for (Window *w = win_list; w; w = w->next) {
                    if (w->kind != WIN_KIND_CHANNEL || w->connection != conn || !nicklist_update(sender, w, NICK_QUERY, 0))
                        continue;
                    // Set even when the line is already in that window, since the sender was
                    // found; otherwise a needless copy would go to the status window.
                    any = 1;
                    if (w->hwnd != active) {
                        irc_print_opts_message(sender, beep, 0, activity);
                        irc_seam()->add_line(w->hwnd, out, colour);
                    }
                }
            }
            if (!any && active != conn->status_window) {
                irc_print_opts_message(sender, beep, 0, activity);
                irc_seam()->print_line(conn->status_window, out, colour);
            }
        } else if (active != conn->status_window) {
            irc_print_opts_message(sender, beep, 0, activity);
            irc_seam()->print_line(conn->status_window, out, colour);
        }
        irc_seam()->event_sound(option_get(OPT_NOTICE_SOUND), 1, conn);
        if (!conn_is_valid(conn))
            return;
        irc_speak_and_tip(line, from_server ? 7 : 6, nullptr, conn->status_window, conn);
    }
    chan_fire(conn, nullptr, line, event, number, 0, &halted);
}

// Turns a CTCP reply into one line of text and hands it to the reply dialog if that takes it,
// otherwise to a window. Called from irc_on_notice, after the frame is off words[3].
void irc_on_ctcp_reply(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **words = line->words;
    if (option_get(OPT_EVENTS_ON)) {
        int go_on = irc_seam()->event_fire(conn, nullptr, line, "CTCPREPLY", 14, 0, nullptr, nullptr);
        if (!conn_is_valid(conn))
            return;
        // A null text only asks whether the dialog wants this reply. A halted event therefore
        // hides the reply from the windows, but not from a dialog waiting for it.
        if (!go_on && !ctcp_reply_dialog_update(line, nullptr))
            return;
    }
    const char *reply = words[3];
    char out[BUF_LINE];
    if (msg_starts_nocase(reply, "PING ")) {
        const char *arg = reply + 5;
        long long sent = atoll(arg);
        chan_format(out, sizeof out, 3521, words[0]);
        // A number of 1 or more is taken as the send time in seconds: sent at 1000 and read at
        // 1003 gives 3. A clock that seems to run backwards gives 0, and an argument that isn't
        // such a number is printed as it came.
        if (sent >= 1) {
            long long lag = (long long)time(nullptr) - sent;
            buf_append(out, ": ");
            buf_append(out, duration_format_short(nullptr, (double)(lag > 0 ? lag : 0), 0));
        } else if (*arg) {
            buf_append(out, ": ");
            buf_append(out, arg);
        }
    } else {
        const char *p = reply;
        while (*p == ' ')
            p++;
        // A reply that is empty or all blanks has no kind to name, so it is shown raw in brackets.
        if (!*p) {
            snprintf(out, sizeof out, "[%s %s]", words[0], reply);
        } else {
            char kind[BUF_LINE];
            // The first word is the kind and the rest its value: "VERSION  abc 1" splits into
            // "VERSION" and "abc 1". A kind without a value gets no colon.
            size_t n = strcspn(p, " ");
            snprintf(kind, sizeof kind, "%.*s", (int)n, p);
            chan_format(out, sizeof out, 3522, words[0], kind);
            const char *rest = p + n;
            while (*rest == ' ')
                rest++;
            if (*rest) {
                buf_append(out, ": ");
                buf_append(out, rest);
            }
        }
    }
    if (ctcp_reply_dialog_update(line, nullptr)) {
        // The dialog gets only what follows "]:", or the whole line where that mark is missing.
        const char *after = strstr(out, "]:");
        ctcp_reply_dialog_update(line, after ? after + 2 : out);
        return;
    }
    HWND where = conn->status_window;
    // With the option on, the reply moves to the active window, provided that it is a channel or
    // query of this connection; otherwise it stays in the status window.
    if (option_get(OPT_CTCP_SWITCH)) {
        Window *a = win_find_by_hwnd(win_active);
        if (a && a->connection == conn && (a->kind == WIN_KIND_CHANNEL || a->kind == WIN_KIND_QUERY))
            where = a->hwnd;
    }
    irc_seam()->print_line(where, out, colour_ref(COLOUR_CTCP));
}

// A WALLOPS line has no target, so its text starts at words[2] and that is the word converted and
// joined. Both events run with no window.
void irc_on_wallops(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **words = line->words;
    if (!conn_is_valid(conn) || !words[1] || !words[2])
        return;
    irc_convert_word(line, 2);
    int halted = 0;
    chan_fire(conn, nullptr, line, "WALLOPS", 77, 1, &halted);
    if (!conn_is_valid(conn))
        return;
    if (!halted) {
        char out[BUF_LINE], tail[BUF_LINE];
        snprintf(out, sizeof out, "!%s! %s", words[0], msg_text_words(line, 2, tail));
        irc_seam()->print_line(conn->status_window, out, colour_ref(COLOUR_WALLOPS));
    }
    chan_fire(conn, nullptr, line, "WALLOPS", 77, 0, &halted);
}

// Shows a whisper in its channel, named by words[2]. The text starts at words[4], so a line with
// fewer words is dropped.
void irc_on_whisper(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **words = line->words;
    if (!conn_is_valid(conn) || !words[1] || !words[2] || !words[3] || !words[4])
        return;
    // A zero from the raw event ends the line here, and the connection is tested again because the
    // handler may have closed it.
    if (!chan_raw_event(line) || !conn_is_valid(conn))
        return;
    Window *w = win_find_by_name(words[2], conn);
    if (!w || w->kind != WIN_KIND_CHANNEL)
        return;
    char head[BUF_LINE], tail[BUF_LINE];
    snprintf(head, sizeof head, "*%s* whispers: ", nicklist_decorate_nick(w, 1, words[0], conn));
    msg_print_message(w->hwnd, line->words[0], head, msg_text_words(line, 4, tail), colour_ref(COLOUR_ACTION), 1);
}
