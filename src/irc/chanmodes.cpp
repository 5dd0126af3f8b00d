// MODE lines: status modes into nick lists, list modes into the ban lists, the other
// channel modes into the window's mode text, own user modes into the connection's.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/sysutil.h"
#include "core/options.h"
#include "core/resstr.h"
#include "display/cnick.h"
#include "display/colour.h"
#include "display/editbox.h"
#include "display/nicklist.h"
#include "irc/banlist.h"
#include "irc/channel.h"
#include "irc/helpers.h"
#include "script/services.h"
#include "win/window.h"

namespace {

// Applies a server's MODE line to the channel or to the own user modes, then reports it to
// scripts, speech and a window. irc_on_mode finds the target; for a channel, chmode_channel takes
// the changes one by one from irc_mode_walk_next, which pairs letters with parameters. Status
// changes go to the nick list, list changes to the ban lists, and other letters gather in a
// working copy from which irc_apply_channel_modes rebuilds the mode text. The line's modes_changed
// and mode_changes carry the outcome between these steps. Events may close the window or the
// connection, so both are checked again after them.
int chmode_is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// 1 when the text holds at least one mode letter.
int chmode_has_letter(const char *text)
{
    for (; *text; text++)
        if (chmode_is_letter(*text))
            return 1;
    return 0;
}

// Records a change with the letter's code as the tag, negative for a removal: "+o" gives 111 and
// "-o" gives -111. With events switched off nothing is recorded, so a line of status or list
// changes alone then raises no event.
void chmode_add_change(ServerLine *line, const char *param, char letter, int plus)
{
    if (!option_get(OPT_EVENTS_ON))
        return;
    TextLine *head = list_append(line->mode_changes, param, plus ? (intptr_t)(unsigned char)letter
                                                                  : -(intptr_t)(unsigned char)letter);
    if (head)
        line->mode_changes = head;
}

// Splits a single parameter holding the letters and their parameters into words.
void chmode_split_trailing(ServerLine *line)
{
    // Works in place by writing zeros over the blanks: "+ov ann bob" in word 3 becomes "+ov",
    // "ann" and "bob" in words 3 to 5, and last_word becomes 5.
    char **w = line->words;
    char *s = w[3];
    int index = 3;
    while (*s && *s != ' ')
        s++;
    while (*s == ' ') {
        *s++ = 0;
        while (*s == ' ')
            s++;
        // Room is kept for one more word and the closing null; text beyond that is dropped.
        if (!*s || index + 2 >= SERVERLINE_WORDS)
            break;
        w[++index] = s;
        while (*s && *s != ' ')
            s++;
    }
    w[index + 1] = nullptr;
    line->last_word = index;
}

// Edits a copy of the bracketed mode text and then rebuilds it from its letters. From "[+iw]" the
// change "-i+s" makes "[+*w]", then "[+*w]s", and the rebuild gives "[+ws]".
void chmode_user_modes(ServerLine *line, ServerConnection *conn)
{
    char copy[BUF_NAME];
    buf_copy(copy, conn->user_modes_text);
    const char *p = line->words[3];
    if (*p == ':')
        p++;
    int plus = 1;
    for (; *p; p++) {
        if (*p == '+' || *p == '-') {
            plus = *p == '+';
            continue;
        }
        if (plus) {
            char one[2] = {*p, 0};
            buf_append(copy, one);
        } else {
            for (char *q = copy; *q; q++)
                if (*q == *p)
                    *q = '*';
        }
    }
    copy[BUF_NAME_CAP] = 0;
    char out[BUF_NAME] = "[+";
    size_t n = 2;
    for (const char *q = copy; *q && n + 2 < sizeof out; q++) {
        // Brackets, signs and starred-out letters fall away here, and so does a letter already
        // written, so setting a mode twice shows it once.
        if (!chmode_is_letter(*q) || memchr(out + 2, *q, n - 2))
            continue;
        out[n++] = *q;
    }
    out[n++] = ']';
    out[n] = 0;
    buf_copy(conn->user_modes_text, out);
    irc_update_status_title(conn);
}

// The key and the limit a '+' change sets.
void chmode_store_parameter(Window *w, char c, const char *param, ServerConnection *conn)
{
    // The letter counts as the key only if the server puts it in the group whose modes take a
    // parameter both ways; elsewhere 'k' may be something else.
    if (c == 'k' && irc_chanmode_in_group('k', 1, conn)) {
        // A "*" in place of the key gives no usable key, so the stored one becomes empty. Without
        // a parameter the old key stays.
        if (param)
            buf_copy(w->key, strcmp(param, "*") == 0 ? "" : param);
    } else if (c == 'l' && irc_chanmode_in_group('l', 2, conn)) {
        w->channelLimit = param ? atoi(param) : 0;
    }
}

// The channel target of a MODE line; 1 when an event kind was set.
int chmode_channel(ServerLine *line, Window *w, ServerConnection *conn)
{
    char **words = line->words;
    const char *setter = words[0];
    const char *own = conn_nick(conn);
    char scratch[BUF_LINE];
    if (words[3] && !words[4])
        chmode_split_trailing(line);
    if (line->user_host && nicklist_update(setter, w, NICK_QUERY, 0))
        ial_update_from_prefix(setter, line->user_host, scratch, 0, conn);

    char copy[BUF_NAME];
    copy[0] = 0;
    {
        char current[BUF_NAME];
        buf_copy(current, w->modes);
        // The text is cut at the first blank, because the limit and key follow it and the key's
        // letters would otherwise be taken for modes.
        if (char *blank = strchr(current, ' '))
            *blank = 0;
        // "[+k" already holds a mode: a copy of any letters keeps it.
        if (chmode_has_letter(current))
            buf_copy(copy, current);
    }

    ModeWalk walk = {words[3] ? words[3] : "", words + 4, 0};
    ModeChange m;
    int request_sent = 0;
    int own_changed = 0;
    while (irc_mode_walk_next(&walk, &m, conn)) {
        char c = m.letter;
        int dir = m.dir;
        int bit = m.prefix_bit;
        // Letters before any sign change nothing. A plain one still marks the modes as changed, so
        // the mode text is rebuilt and reported.
        if (!dir) {
            if (!bit && !m.list)
                line->modes_changed = 1;
            continue;
        }
        if (bit) {
            const char *nick = m.param;
            // A nick that is not in the window's list is passed over, and its change is not
            // reported either.
            if (!nicklist_update(nick, w, NICK_QUERY, 0))
                continue;
            conn->nicklist_keep_selection = 1;
            nicklist_update(nick, w, NICK_ADD, dir > 0 ? bit : -bit);
            conn->nicklist_keep_selection = 0;
            nicklist_recolour_nick(nick);
            chmode_add_change(line, nick, c, dir > 0);
            int own_nick = text_equal_nocase(nick, own);
            own_changed |= own_nick;
            // On gaining op, the modes are asked for if none are known, or if a key is set but its
            // text is not known. The flag limits this to one request per line.
            if (dir > 0 && c == 'o' && own_nick && !request_sent &&
                (!w->modes[0] || (strchr(w->modes, 'k') && !w->key[0]))) {
                request_sent = 1;
                w->modeReplies++;
                char out[BUF_LINE];
                snprintf(out, sizeof out, "MODE %s\n", w->name);
                irc_send_line(out, 0, conn);
            }
            // Answers the deop of a protected nick by deopping the setter, provided the own nick
            // has the level for it. A nick deopping itself is left alone, and the test for the own
            // nick as setter keeps the answer's own echo from starting another round.
            if (dir < 0 && c == 'o' && option_get(OPT_PROTECT_ON) && !text_equal_nocase(setter, own) &&
                !text_equal_nocase(setter, nick) && irc_nick_has_level(own, w, 0) &&
                protect_find_entry_for_channel(nick, w->name, nullptr, conn)) {
                char out[BUF_LINE];
                snprintf(out, sizeof out, "MODE %s -o %s\n", w->name, setter);
                irc_send_line(out, 0, conn);
            }
            continue;
        }
        if (m.list) {
            const char *mask = m.param;
            // Other list modes get -1: they are reported as changes but kept in no list.
            int list = c == 'b' ? 0 : c == 'e' ? 1 : c == 'I' ? 2 : -1;
            if (list >= 0) {
                banlist_add(w, setter, line->user_host, mask, dir > 0, list);
                if (dir < 0) {
                    if (list == 0)
                        ban_timer_remove(w->name, mask, conn);
                }
            }
            chmode_add_change(line, mask, c, dir > 0);
            continue;
        }
        // Letters are simply appended here, even if already present; irc_apply_channel_modes drops
        // the doubles.
        if (dir > 0) {
            char one[2] = {c, 0};
            buf_append(copy, one);
            chmode_store_parameter(w, c, m.param, conn);
        } else {
            for (char *q = copy; *q; q++)
                if (*q == c)
                    *q = '*';
            // Only the key needs clearing here, since irc_apply_channel_modes resets the limit
            // once 'l' is gone from the letters.
            if (c == 'k' && irc_chanmode_in_group('k', 1, conn))
                w->key[0] = 0;
        }
        line->modes_changed = 1;
    }
    int kind = 0;
    if (line->modes_changed) {
        // Runs after the whole walk, because the text it builds includes the key and limit stored
        // on the way.
        irc_apply_channel_modes(w, copy);
        irc_update_window_title(w, line);
        kind = 1;
    }
    if (line->mode_changes)
        kind = 1;
    if (own_changed && win_is_live_record(w))
        editbox_follow_own_modes(w);
    return kind;
}

}  // namespace

// Returns the next letter with its sign and parameter, moving both walk pointers on. For "+ol-k"
// with "ann 50 abc", 'o' takes "ann", 'l' takes 50 and 'k' takes "abc"; a "-l" would take none.
int irc_mode_walk_next(ModeWalk *walk, ModeChange *change, ServerConnection *conn)
{
    for (; *walk->letters; walk->letters++) {
        char c = *walk->letters;
        if (c == '+' || c == '-') {
            walk->dir = c == '+' ? 1 : -1;
            continue;
        }
        walk->letters++;
        change->letter = c;
        change->dir = walk->dir;
        change->prefix_bit = irc_prefix_bit_of_mode((unsigned char)c, conn);
        change->list = !change->prefix_bit && irc_chanmode_in_group((unsigned char)c, 0, conn);
        change->param = nullptr;
        int takes = 0;
        if (change->prefix_bit || change->list) {
            // A status or list letter without its parameter ends the walk, and letters after it
            // are not read.
            if (!*walk->params)
                return 0;
            takes = 1;
        } else if (walk->dir) {
            takes = irc_chanmode_in_group((unsigned char)c, 1, conn) ||
                    (walk->dir > 0 && irc_chanmode_in_group((unsigned char)c, 2, conn));
        }
        // A plain mode whose parameter is missing is still returned, with a null param that
        // callers have to expect.
        if (takes && *walk->params)
            change->param = *walk->params++;
        return 1;
    }
    return 0;
}

// Rebuilds the text as sorted letters, then 'l' and 'k' last, so that their parameters follow in
// the same order. Letters "[+tnlk" with limit 10 and key "abc" give "[+ntlk 10 abc]".
void irc_apply_channel_modes(Window *channel, const char *letters)
{
    if (!channel || !letters)
        return;
    char work[BUF_NAME];
    buf_copy(work, letters);
    if (char *blank = strchr(work, ' '))
        *blank = 0;
    int had_l = 0, had_k = 0;
    for (char *p = work; *p; p++) {
        if (*p == 'l') {
            had_l = 1;
            *p = '*';
        } else if (*p == 'k') {
            had_k = 1;
            *p = '*';
        }
    }
    char out[BUF_NAME] = "[+";
    size_t n = 2;
    const size_t cap = sizeof out - 2;
    // Picks the lowest remaining letter without regard to case and stars it out, until none is
    // left or the buffer is full.
    for (;;) {
        char *best = nullptr;
        for (char *p = work; *p; p++) {
            if (!chmode_is_letter(*p))
                continue;
            if (!best || tolower((unsigned char)*p) < tolower((unsigned char)*best))
                best = p;
        }
        if (!best || n >= cap)
            break;
        char c = *best;
        if (!memchr(out + 2, c, n - 2))
            out[n++] = c;
        *best = '*';
    }
    out[n] = 0;
    // 'l' is shown only with a limit other than 0; in the other cases the stored limit is reset as
    // well.
    if (had_l && channel->channelLimit != 0 && n < cap)
        out[n++] = 'l';
    else
        channel->channelLimit = 0;
    // 'k' stays visible even when the key is not known. The key is cleared only if the letter is
    // gone, not when it merely did not fit.
    if (had_k && n < cap)
        out[n++] = 'k';
    else if (!had_k)
        channel->key[0] = 0;
    out[n] = 0;
    int has_l = strchr(out + 2, 'l') != nullptr;
    int has_k = strchr(out + 2, 'k') != nullptr;
    if (has_l) {
        char num[32];
        snprintf(num, sizeof num, " %d", channel->channelLimit);
        buf_append(out, num);
    }
    if (has_k && channel->key[0] && !option_get(OPT_HIDE_CHANNEL_KEY)) {
        buf_append(out, " ");
        buf_append(out, channel->key);
    }
    // Cuts a long text one character short so that the closing bracket still fits.
    out[sizeof out - 2] = 0;
    buf_append(out, "]");
    buf_copy(channel->modes, out);
}

void irc_on_mode(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **words = line->words;
    if (!conn_is_valid(conn) || !words[1] || !words[2])
        return;
    // Results left on the line from before must not be counted as changes of this one.
    list_free(&line->mode_changes);
    line->modes_changed = 0;
    const IrcSeam *seam = irc_seam();
    Window *w = nullptr;
    const char *event = nullptr;
    int number = 0;
    if (irc_is_channel_name(words[2], conn)) {
        w = win_find_by_name(words[2], conn);
        if (!w || w->kind != WIN_KIND_CHANNEL)
            return;
        // The setter is on IRC; its notify event may close the window or the link.
        if (line->user_host) {
            notify_set_presence(words[0], line->user_host, 0, 1, 1, 0, conn);
            if (!conn_is_valid(conn))
                return;
            // The window is looked up by name again, as the earlier pointer may no longer be good.
            w = win_find_by_name(words[2], conn);
            if (!w || w->kind != WIN_KIND_CHANNEL)
                return;
        }
        if (chmode_channel(line, w, conn)) {
            // A setter without a user and host is taken to be a server.
            event = line->user_host ? "MODE" : "SERVERMODE";
            number = line->user_host ? 39 : 55;
        }
    } else if (text_equal_nocase(words[2], conn_nick(conn)) && words[3]) {
        chmode_user_modes(line, conn);
        event = "USERMODE";
        number = 74;
    }

    int halted = 0;
    if (event) {
        // This first call comes before the display and can halt it; the second, with 0, follows
        // the display and runs even when halted.
        chan_fire(conn, nullptr, line, event, number, 1, &halted);
        if (!conn_is_valid(conn))
            return;
        // If a script closed the window, the line is still shown, in the status window.
        if (w && !win_is_live_record(w))
            w = nullptr;
    }
    if (!halted) {
        char tail[BUF_LINE];
        tail[0] = 0;
        script_join_words(3, tail, words);
        char text[BUF_LINE];
        int target = w ? chan_display_target(w, 3) : 1;
        HWND where = w && target == 0 ? w->hwnd : conn->status_window;
        if (line->modes_changed)
            irc_speak_and_tip(line, 34, w, where, conn);
        if (line->mode_changes)
            irc_speak_and_tip(line, 36, w, where, conn);
        // Target 0 is the channel's own window and 1 the status window, where the text also names
        // the channel. With any other target nothing is printed.
        if (w && target == 0) {
            chan_format(text, sizeof text, 3517, words[0]);
            buf_append(text, " ");
            buf_append(text, tail);
            irc_print_opts_default();
            seam->add_line(w->hwnd, text, colour_ref(COLOUR_MODE));
        } else if (target == 1 || !w) {
            if (w)
                chan_format(text, sizeof text, 3518, words[0], w->name);
            else
                chan_format(text, sizeof text, 3517, words[0]);
            buf_append(text, " ");
            buf_append(text, tail);
            irc_print_opts_default();
            seam->print_line(conn->status_window, text, colour_ref(COLOUR_MODE));
        }
    }
    if (event && conn_is_valid(conn))
        chan_fire(conn, nullptr, line, event, number, 0, &halted);
    // Freed after the second event, because both events are given the line that holds this list.
    list_free(&line->mode_changes);
    line->modes_changed = 0;
}
