// Channel state from numeric replies (NAMES, modes, creation time, topic), window
// captions, and the small pieces the channel handlers share.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "core/hashtable.h"
#include "core/sysutil.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/timefmt.h"
#include "display/colour.h"
#include "display/editbox.h"
#include "display/log.h"
#include "display/nicklist.h"
#include "dialogs/services.h"
#include "display/print.h"
#include "irc/banlist.h"
#include "irc/channel.h"
#include "irc/helpers.h"
#include "media/services.h"
#include "script/services.h"
#include "win/window.h"
#include "app/winopts.h"

// ---- Shared pieces ---------------------------------------------------------------------------

int chan_fire(ServerConnection *conn, Window *window, ServerLine *line, const char *name, int number, int phase,
              int *halted)
{
    // With events switched off no handler runs and the answer is 1, so the caller goes on with its
    // default action.
    if (!option_get(OPT_EVENTS_ON))
        return 1;
    return irc_seam()->event_fire(conn, window, line, name, number, phase, halted, nullptr);
}

// The format is loaded from the string resources at run time, so the compiler cannot check the
// arguments: a call must pass what that string's conversions expect, in the same order. The result
// is cut to fit size.
void chan_format(char *out, int size, int id, ...)
{
    char format[BUF_LINE];
    format[0] = 0;
    res_string(id, format);
    va_list args;
    va_start(args, id);
    vsnprintf(out, (size_t)size, format, args);
    va_end(args);
}

int chan_display_target(Window *channel, int kind)
{
    int own = 0;
    if (channel) {
        // The order of this table is the numbering of kind, and win_default_events is indexed the
        // same way. Topics stand at 4, which is why the topic handlers ask for kind 4. The mask
        // keeps an index inside the eight entries.
        const int values[8] = {channel->showJoins,  channel->showParts, channel->showQuits, channel->showModes,
                               channel->showTopics, channel->showCtcps, channel->showNicks, channel->showKicks};
        own = values[kind & 7];
    }
    // A window stores its target one higher, so that 0 can mean "no setting of its own". A
    // showJoins of 2 gives 2 - 1 = 1, the status window; a showJoins of 0 leaves the choice to the
    // default entry for joins.
    int value = own ? own - 1 : win_default_events[kind & 7];
    if (value == 0 || value == 1)
        return value;
    // Both windows make sense for a quit alone. For another kind a value of 2 falls through to -1
    // and nothing is displayed.
    if (kind == 2 && value == 2)
        return 2;
    return -1;
}

int chan_raw_event(ServerLine *line)
{
    // Without raw events the answer is 1, so the handlers print as usual. When one does run, the
    // connection may be gone afterwards, so callers test conn_is_valid before they touch conn
    // again. The numeric's own text, words[1], serves as the event name.
    if (!option_get(OPT_REMOTE_ON))
        return 1;
    return irc_seam()->event_fire(line->conn, nullptr, line, line->words[1], 2, 0, nullptr, nullptr);
}

Window *irc_create_window(const char *name, int kind, int subtype, ServerConnection *conn)
{
    return irc_seam()->create_window(name, kind, subtype, conn);
}

void irc_close_window_quietly(Window *window)
{
    if (!win_is_live_record(window) || window->closeState == 2)
        return;
    // The mark is set before the close call, because the window record may not outlive it.
    window->closeState = 1;
    irc_seam()->close_window(window->hwnd);
}

// ---- Captions --------------------------------------------------------------------------------


// Channels whose caption waits for the end of the read burst, by window id.
static std::vector<int> chst_titles_held;

// The caption is built by window kind. A channel gets name, identity, member count, modes and
// topic; a query gets its name, or "Messages" for subtype 2, with identity and address. A status
// window is handed to irc_update_status_title, and other kinds are left alone.
void irc_update_window_title(Window *w, ServerLine *line, char *shown)
{
    // Emptied first, so that the early returns below, for a dead window, a held channel or a
    // status window, leave the caller with an empty text.
    if (shown)
        shown[0] = 0;
    if (!win_is_live_record(w) || !conn_is_valid(w->connection))
        return;
    // Inside a burst of server lines a channel's caption is set once, when the burst is over:
    // each change repaints the title bar, and a netsplit changes the count thousands of times.
    if (w->kind == WIN_KIND_CHANNEL && print_hold_paints > 0) {
        // The id is kept and not the pointer, since the window may be closed before the burst
        // ends. Each id is entered once, so a thousand changes in a burst still cost one caption
        // per channel.
        if (std::find(chst_titles_held.begin(), chst_titles_held.end(), w->id) == chst_titles_held.end())
            chst_titles_held.push_back(w->id);
        return;
    }
    ServerConnection *conn = w->connection;
    char caption[BUF_LINE];
    caption[0] = 0;
    if (w->kind == WIN_KIND_STATUS) {
        irc_update_status_title(conn);
        return;
    }
    if (w->kind == WIN_KIND_CHANNEL) {
        buf_copy(caption, w->name);
        irc_title_append_identity(caption, sizeof caption, conn);
        char part[BUF_LINE];
        snprintf(part, sizeof part, " [%d]", w->nickCount);
        buf_append(caption, part);
        // Mode texts of up to three characters are left out: "[+]" has three and adds nothing,
        // while "[+n]" has four and is shown.
        if (strlen(w->modes) > 3) {
            buf_append(caption, " ");
            buf_append(caption, w->modes);
        }
        if (w->topic[0]) {
            // The codes are stripped from a copy, so that w->topic keeps its colours for other
            // uses.
            char topic[BUF_PATH];
            buf_copy(topic, w->topic);
            text_strip_codes(topic, 15);
            buf_append(caption, ": ");
            buf_append(caption, topic);
        }
    } else if (w->kind == WIN_KIND_QUERY && w->subtype == 2) {
        buf_copy(caption, "Messages");
        irc_title_append_identity(caption, sizeof caption, conn);
        char part[BUF_LINE];
        part[0] = 0;
        // The line's sender becomes the address shown: nick "ann" with host "a@h" gives "
        // (ann!a@h)" and is remembered in w->address. A sender without a host is shown by name and
        // leaves the remembered address alone. With no usable line, the remembered address is
        // shown again.
        if (line && line->words[0] && line->words[0][0] && line->user_host) {
            if (line->user_host[0]) {
                snprintf(w->address, sizeof w->address, "%s!%s", line->words[0], line->user_host);
                snprintf(part, sizeof part, " (%s)", w->address);
            } else {
                snprintf(part, sizeof part, " (%s)", line->words[0]);
            }
        } else if (w->address[0]) {
            snprintf(part, sizeof part, " (%s)", w->address);
        }
        buf_append(caption, part);
    } else if (w->kind == WIN_KIND_QUERY) {
        char address[BUF_NAME];
        address[0] = 0;
        // The line's host is taken only when its sender is the nick this window is for, as the
        // update may be caused by somebody else's line. Otherwise the internal address list is
        // asked.
        if (line && line->user_host && line->user_host[0] && line->words[0] &&
            text_equal_nocase(line->words[0], w->name)) {
            buf_copy(address, line->user_host);
        } else {
            char found[BUF_LINE];
            found[0] = 0;
            if (ial_get_address(w->name, found, conn)) {
                // The window keeps the part behind the nick: "ann!a@h" becomes "a@h". A text
                // without '!' is taken whole.
                const char *bang = strchr(found, '!');
                buf_copy(address, bang ? bang + 1 : found);
            }
        }
        // When neither source knows an address, the one found earlier stays and still appears in
        // the caption.
        if (address[0])
            buf_copy(w->address, address);
        buf_copy(caption, w->name);
        irc_title_append_identity(caption, sizeof caption, conn);
        if (w->address[0]) {
            char part[BUF_LINE];
            snprintf(part, sizeof part, " (%s)", w->address);
            buf_append(caption, part);
        }
    } else {
        return;
    }
    if (!caption[0])
        return;
    // shown is a plain pointer, so the size must be given here; the caller's buffer has to hold
    // BUF_LINE characters.
    if (shown)
        buf_copy(shown, BUF_LINE, caption);
    irc_seam()->set_caption(w, caption);
}

void irc_release_held_titles()
{
    // The waiting list is swapped out before the walk, because an update may add to it: while
    // print_hold_paints is still above 0, a channel is put back on the list instead of getting its
    // caption. The hold therefore has to be over before this is called. Ids whose window has
    // closed meanwhile are skipped.
    std::vector<int> ids;
    ids.swap(chst_titles_held);
    for (int id : ids)
        if (Window *w = win_find_by_id(id))
            irc_update_window_title(w, nullptr);
    chanlist_release_held();
}

// ---- Numeric replies -------------------------------------------------------------------------

namespace {

Window *chst_channel(const char *name, ServerConnection *conn)
{
    // The name lookup can find windows of other kinds, so the kind is checked before a handler
    // writes a topic or nick list into the record.
    Window *w = win_find_by_name(name, conn);
    return w && w->kind == WIN_KIND_CHANNEL ? w : nullptr;
}

// Prints the words from first on in the status window, with separators as asked.
void chst_show_words(ServerLine *line, int first, int before = 0, int after = 0)
{
    irc_print_words(line, first, line->conn->status_window, before, after, colour_ref(COLOUR_NORMAL));
}

int chst_allowed(const char *channel, ServerConnection *conn)
{
    return lock_channel_allowed(channel, 0, conn);
}

// One NAMES reply may span several lines. The first line for a channel opens its nick list, later
// ones add to it, and chst_names_end closes it. conn->names_channel carries the open channel's
// name from line to line.
void chst_names(ServerLine *line, ServerConnection *conn)
{
    char **w = line->words;
    // The channel is the word just before the trailing names, wherever that is. In "server 353 me
    // = #chan :@ann bob" the names are word 5, so the channel is word 4.
    if (line->last_word < 4 || line->trailing_word <= 0 || line->trailing_word < 2)
        return;
    const char *channel = w[line->trailing_word - 1];
    if (strlen(channel) > BUF_NAME_CAP || !chst_allowed(channel, conn))
        return;
    conn->topic_group_open = 0;
    Window *win = chst_channel(channel, conn);
    int names_pending = 0;
    if (win) {
        // A different or empty names_channel means that a new list starts. Calling
        // nicklist_names_begin on each line would start the list over and lose the names of the
        // lines before.
        if (!conn->names_channel[0] || !text_equal_nocase(conn->names_channel, channel)) {
            buf_copy(conn->names_channel, channel);
            nicklist_names_begin(win);
        }
        // Names are not taken in while a part is pending or channelState is set, as it is after a
        // closed link, where server_reset_state puts it at 2.
        if (!win->channelState && !win->partPending) {
            char scratch[BUF_LINE];
            const char *p = w[line->trailing_word];
            while (*p) {
                while (*p == ' ')
                    p++;
                if (!*p)
                    break;
                char name[BUF_LINE];
                size_t n = 0;
                while (p[n] && p[n] != ' ')
                    n++;
                snprintf(name, sizeof name, "%.*s", (int)n, p);
                p += n;
                char *s = name;
                // Bit 1 is set for every member, and each leading rank symbol adds its own bit.
                // The symbols are tried in the order of prefix_symbols, one pass: with "@+" there,
                // "@+ann" yields both rank bits and leaves "ann".
                int bits = 1;
                for (int i = 0; conn->prefix_symbols[i]; i++) {
                    if (*s && *s == conn->prefix_symbols[i]) {
                        bits |= conn->prefix_bits[i];
                        s++;
                    }
                }
                // A name may come with its address, as in "ann!a@h". The nick is cut off at '!'
                // for the nick list, and the rest goes to the internal address list if it contains
                // '@'.
                char *bang = strchr(s, '!');
                if (bang)
                    *bang = 0;
                if (!*s)
                    continue;
                nicklist_names_add(s, win, bits);
                if (bang && bang[1] && strchr(bang + 1, '@'))
                    ial_update_from_prefix(s, bang + 1, scratch, 0, conn);
            }
        }
        irc_update_window_title(win, line);
        names_pending = win->namesExpected;
    }
    // A reply the window was expecting stays unseen when the option is off. The raw event still
    // runs, but its answer does not matter because nothing would be printed. A reply that was not
    // expected goes on to the status window.
    if (!option_get(OPT_SHOW_NAMES_ON_JOIN) && names_pending) {
        chan_raw_event(line);
        return;
    }
    if (!chan_raw_event(line) || !conn_is_valid(conn))
        return;
    // Continuation pieces line up under the names, past the channel word.
    print_opts.indent = (int)strlen(w[line->trailing_word - 1]) + 1;
    print_opts.wrap_column = 0;
    chst_show_words(line, 4, 1, 0);
}

void chst_names_end(ServerLine *line, ServerConnection *conn)
{
    char **w = line->words;
    if (line->last_word < 3 || !chst_allowed(w[3], conn))
        return;
    int names_pending = 0;
    Window *win = nullptr;
    // The list is closed only when this end belongs to the channel whose names were being
    // collected. Otherwise no list is touched, and the line is merely reported.
    if (text_equal_nocase(w[3], conn->names_channel) && (win = chst_channel(w[3], conn))) {
        nicklist_names_end(win);
        editbox_follow_own_modes(win);
        irc_update_window_title(win, line);
        // The value is saved before it is cleared, because it still decides below whether the end
        // line is shown. From then on a further NAMES reply counts as unexpected.
        names_pending = win->namesExpected;
        win->namesExpected = 0;
    }
    conn->names_channel[0] = 0;
    // The flag is still 1 if chst_topic set it and neither a setter reply nor a NAMES line has
    // cleared it since. In that case a separator is printed before this line, to close off the
    // topic.
    int before = conn->topic_group_open;
    conn->topic_group_open = 0;
    if (!option_get(OPT_SHOW_NAMES_ON_JOIN) && names_pending) {
        chan_raw_event(line);
        return;
    }
    if (!chan_raw_event(line) || !conn_is_valid(conn))
        return;
    chst_show_words(line, 3, before, 1);
}

void chst_modes(ServerLine *line, ServerConnection *conn)
{
    char **w = line->words;
    if (line->last_word < 4)
        return;
    Window *win = win_find_by_name(w[3], conn);
    if (win) {
        // The reply lists set modes: a letter before any sign is set too.
        ModeWalk walk = {w[4], w + 5, 1};
        ModeChange m;
        while (irc_mode_walk_next(&walk, &m, conn)) {
            if (m.dir <= 0 || !m.param)
                continue;
            // The letter alone does not prove its meaning, so its CHANMODES group is checked too.
            // Groups count from 0: in "b,k,l,imnt" k stands in group 1 and l in group 2. A key
            // parameter of "*" is not stored as the key.
            if (m.letter == 'l' && irc_chanmode_in_group('l', 2, conn))
                win->channelLimit = atoi(m.param);
            else if (m.letter == 'k' && irc_chanmode_in_group('k', 1, conn))
                buf_copy(win->key, strcmp(m.param, "*") == 0 ? "" : m.param);
        }
        // This must follow the walk above, since the mode text takes its parameters from the key
        // and limit just stored.
        irc_apply_channel_modes(win, w[4]);
        irc_update_window_title(win, line);
        // An awaited mode reply is not printed, and it passes the silence on to the creation time
        // that follows it. With modeReplies at 1, this 324 makes it 0 and creationPending 1; the
        // next 329 brings that back to 0 in chst_created, also unprinted. Replies beyond the count
        // are shown.
        if (win->modeReplies > 0) {
            win->modeReplies--;
            win->creationPending++;
            chan_raw_event(line);
            return;
        }
    }
    if (!chan_raw_event(line) || !conn_is_valid(conn))
        return;
    chst_show_words(line, 3, 1, 1);
}

void chst_created(ServerLine *line, ServerConnection *conn)
{
    char **w = line->words;
    // The event runs first, so that scripts see the numeric even when the reply turns out to be
    // one that is swallowed below.
    int go_on = chan_raw_event(line);
    if (!conn_is_valid(conn) || line->last_word < 3)
        return;
    Window *win = win_find_by_name(w[3], conn);
    if (win && win->creationPending > 0) {
        win->creationPending--;
        return;
    }
    // The time must be a positive number. atoll gives 0 for a word that does not start with
    // digits, and such a reply is dropped.
    if (!go_on || !w[4] || atoll(w[4]) <= 0)
        return;
    char text[BUF_LINE];
    chan_format(text, sizeof text, 3557, w[3], time_text(w[4], 1));
    // The line is shown in the status window but belongs in the channel's log. The log gets a
    // copy, so the text printed below stays as it was formatted.
    if (win && win->logOn) {
        char logged[BUF_LINE];
        buf_copy(logged, text);
        log_write_line(win, logged, 0, colour_ref(COLOUR_NORMAL));
    }
    irc_print_opts_default();
    irc_seam()->print_line(conn->status_window, text, colour_ref(COLOUR_NORMAL));
}

// The channel URL is only caught and logged, never shown; from a server that sends it as a
// WHOIS line it is one.
void chst_url(ServerLine *line, ServerConnection *conn)
{
    char **w = line->words;
    if (conn->server_type_bits & 0x100) {
        Window *target = nullptr;
        HWND hwnd = nullptr;
        uint32_t colour = 0;
        // The route tells which window awaits the WHOIS answer, with the status window as
        // fallback. If the address book is waiting for this nick, the line is neither reported to
        // scripts nor printed.
        irc_route_find(w[3], 0, conn, &target, &hwnd, &colour);
        if (w[3] && abook_whois_awaited(w[3], conn))
            return;
        if (!chan_raw_event(line) || !conn_is_valid(conn))
            return;
        irc_print_words(line, 3, hwnd ? hwnd : conn->status_window, 0, 0, colour);
        return;
    }
    if (!chan_raw_event(line) || !conn_is_valid(conn) || line->last_word < 4)
        return;
    Window *win = chst_channel(w[3], conn);
    if (option_get(OPT_URL_CATCHER_ON)) {
        char url[BUF_LINE];
        buf_copy(url, w[4]);
        url_catch_line(url, win && win->urlTracking ? 5 : 1);
        // The window is looked up again, as the record found earlier may be gone after the catcher
        // has run.
        win = chst_channel(w[3], conn);
    }
    if (win && win->logOn) {
        char text[BUF_LINE];
        chan_format(text, sizeof text, 3556, w[3], w[4]);
        log_write_line(win, text, 0, colour_ref(COLOUR_NORMAL));
    }
}

void chst_topic(ServerLine *line, ServerConnection *conn)
{
    char **w = line->words;
    if (line->last_word < 3)
        return;
    Window *win = chst_channel(w[3], conn);
    // For 331 the stored topic is cleared and the handler then goes on to the end, where the reply
    // itself is printed in the status window.
    if (line->numeric == 331 && win) {
        win->topic[0] = 0;
        irc_update_window_title(win, line);
    }
    if (line->numeric == 332 && win && w[4]) {
        // The conversion works inside the line's own buffer, so its limit is the room left from
        // the topic onwards: a topic that starts 40 bytes in has the buffer size less 40.
        irc_convert_ansi(w[4], (int)(sizeof line->text - (size_t)(w[4] - line->text)));
        buf_copy(win->topic, w[4]);
        win->topic[BUF_PATH_CAP] = 0;
        irc_update_window_title(win, line);
        // The newest topic goes to the front of the history. If the push gives null, the old head
        // stays and the list is not lost.
        if (TextLine *head = list_push_front(win->topicHistory, win->topic, 1, 0))
            win->topicHistory = head;
        // Topic, caption and history are already up to date here, so a script that halts the event
        // suppresses the display and nothing else.
        if (!chan_raw_event(line) || !conn_is_valid(conn) || !win_is_live_record(win))
            return;
        int target = chan_display_target(win, 4);
        if (target < 0)
            return;
        irc_speak_and_tip(line, 41, win, target == 0 ? win->hwnd : conn->status_window, conn);
        char text[BUF_LINE];
        if (win->topic[0]) {
            char topic[BUF_PATH];
            buf_copy(topic, win->topic);
            text_strip_codes(topic, -1);
            chan_format(text, sizeof text, 3552, topic);
        } else {
            chan_format(text, sizeof text, 3553);
        }
        irc_print_opts_default();
        irc_seam()->print_line(target == 0 ? win->hwnd : conn->status_window, text, colour_ref(COLOUR_TOPIC));
        return;
    }
    // Reached for a channel without a window, a 331, or a 332 without text. The flag tells
    // chst_topic_setter that the separator before the group is already there.
    conn->topic_group_open = 1;
    if (!chan_raw_event(line) || !conn_is_valid(conn))
        return;
    chst_show_words(line, 3, 1, 0);
}

void chst_topic_setter(ServerLine *line, ServerConnection *conn)
{
    char **w = line->words;
    int go_on = chan_raw_event(line);
    if (!conn_is_valid(conn))
        return;
    // The flag is taken and cleared even if a script halted the reply; left set, it would make a
    // later, unrelated reply look like part of this topic.
    int group_open = conn->topic_group_open;
    conn->topic_group_open = 0;
    if (!go_on || line->last_word < 5 || !w[5] || w[5][0] < '0' || w[5][0] > '9')
        return;
    Window *win = chst_channel(w[3], conn);
    char text[BUF_LINE];
    if (win) {
        int target = chan_display_target(win, 4);
        if (target < 0)
            return;
        chan_format(text, sizeof text, 3554, w[4], time_text(w[5], 1));
        irc_print_opts_default();
        irc_seam()->print_line(target == 0 ? win->hwnd : conn->status_window, text, colour_ref(COLOUR_TOPIC));
    } else {
        chan_format(text, sizeof text, 3555, w[3], w[4], time_text(w[5], 1));
        // With the topic printed just before, the status window shows separator, topic, setter,
        // separator. A setter reply that comes alone needs its own leading separator.
        if (!group_open)
            win_add_separator(conn->status_window, colour_ref(COLOUR_NORMAL));
        irc_print_opts_default();
        irc_seam()->add_line(conn->status_window, text, colour_ref(COLOUR_NORMAL));
        win_add_separator(conn->status_window, colour_ref(COLOUR_NORMAL));
    }
}

void chst_list_entry(ServerLine *line, ServerConnection *conn, int list)
{
    char **w = line->words;
    if (line->last_word < 3 || !w[3])
        return;
    Window *win = win_find_by_name(w[3], conn);
    if (win && w[4]) {
        char entry[BUF_LINE];
        // An entry is the mask, a tab, the setter, the setter's address in brackets and an age.
        // Mask "*!*@x" set by "ann!a@h" 1000 seconds ago becomes "*!*@x", tab, "ann (a@h) 1000".
        // Parts the server did not send are left out.
        buf_copy(entry, w[4]);
        if (w[5]) {
            char setter[BUF_LINE];
            buf_copy(setter, w[5]);
            char *bang = strchr(setter, '!');
            if (bang)
                *bang++ = 0;
            buf_append(entry, "\t");
            buf_append(entry, setter);
            if (bang && *bang) {
                buf_append(entry, " (");
                buf_append(entry, bang);
                buf_append(entry, ")");
            }
            if (w[6]) {
                char num[40];
                snprintf(num, sizeof num, " %lld", (long long)time_seconds_since(w[6], 1));
                buf_append(entry, num);
            }
        }
        TextLine **head = banlist_of(win, list);
        // States 0 and 2 mean that no list is arriving, so the first entry throws the old list
        // away and sets 1; the following entries then add to it. banListState is used as the first
        // of a row of fields indexed by list, so their order in the window record must match the
        // list numbers.
        if (win->listFetchState == 0 || win->listFetchState == 2) {
            list_free(head);
            win->listFetchState = 1;
            (&win->banListState)[list] = 1;
        }
        // Channel central collects the entries of the list it asked for.
        if (entry[0] && !banlist_find(*head, w[4])) {
            // A mask already in the list is not added twice. Both heads change only when the
            // append succeeds, so a failure keeps the list as it was.
            if (TextLine *h = list_append(*head, entry, 0)) {
                *head = h;
                if (win == conn->chancentral_window)
                    if (TextLine *c = list_append(conn->chancentral_list, entry, 0))
                        conn->chancentral_list = c;
            }
        }
    }
    // The replies to channel central's request, and those of its quiet channel, are not shown.
    if (win && win == conn->chancentral_window)
        return;
    if (conn->chancentral_quiet_channel[0] && text_equal_nocase(w[3], conn->chancentral_quiet_channel))
        return;
    if (!w[4] || !w[5]) {
        chst_show_words(line, 3);
        return;
    }
    if (!chan_raw_event(line) || !conn_is_valid(conn))
        return;
    char text[BUF_LINE];
    snprintf(text, sizeof text, "%s %s set by %s", w[3], w[4], w[5]);
    if (w[6]) {
        buf_append(text, " (");
        buf_append(text, time_text(w[6], 1));
        buf_append(text, ")");
    }
    irc_print_opts_default();
    irc_seam()->add_line(conn->status_window, text, colour_ref(COLOUR_NORMAL));
}

void chst_list_end(ServerLine *line, ServerConnection *conn, int list)
{
    char **w = line->words;
    if (line->last_word < 3 || !w[3])
        return;
    Window *win = win_find_by_name(w[3], conn);
    if (win) {
        // A state other than 1 means that no entry came before this end: the server's list is
        // empty, and the stored one must be emptied too.
        if (win->listFetchState != 1)
            list_free(banlist_of(win, list));
        // Both values make the next entry start a fresh list in chst_list_entry. Which one is
        // stored depends on the server type.
        int state = (conn->server_type_bits & (0x20 | 0x400)) ? 0 : 2;
        win->listFetchState = state;
        (&win->banListState)[list] = state;
    }
    // A list channel central asked for is its own; the user never sees its end.
    if (chancentral_list_end(win, w[3], conn) || !conn_is_valid(conn))
        return;
    if (!chan_raw_event(line) || !conn_is_valid(conn))
        return;
    chst_show_words(line, 3, 0, 1);
}

// A numbered message between separators in the status window.
void chst_status_message(ServerConnection *conn, int id, const char *a = nullptr, const char *b = nullptr)
{
    char text[BUF_LINE];
    // Messages that take no parameters leave a and b null; vsnprintf ignores arguments its format
    // does not use.
    chan_format(text, sizeof text, id, a, b);
    HWND status = conn->status_window;
    win_add_separator(status, colour_ref(COLOUR_NORMAL));
    irc_print_opts_default();
    irc_seam()->add_line(status, text, colour_ref(COLOUR_NORMAL));
    win_add_separator(status, colour_ref(COLOUR_NORMAL));
}

void chst_chanlist(ServerLine *line, ServerConnection *conn)
{
    // A listing opens with 321 or 811, collects entries, and ends in the default case. Entries
    // fire no raw event here. Starting or finishing a listing may cost the connection, so it is
    // tested before the raw event as well as after.
    switch (line->numeric) {
    case 321:
    case 811:
        chanlist_begin(conn);
        if (!conn_is_valid(conn) || !chan_raw_event(line) || !conn_is_valid(conn))
            return;
        chst_status_message(conn, 3537);
        return;
    case 322:
        if (line->last_word >= 4)
            chanlist_on_entry(line);
        return;
    case 812:
        if (line->last_word >= 6)
            chanlist_on_entry(line);
        return;
    case 263:
        // The server has put the command off, so a listing still in progress is finished here
        // instead of waiting for an end that will not come.
        if (conn->chanlist_state != 0)
            chanlist_finish(conn);
        if (!conn_is_valid(conn) || !chan_raw_event(line) || !conn_is_valid(conn))
            return;
        chst_show_words(line, line->trailing_word > 0 ? line->trailing_word : 3, 1, 1);
        return;
    case 334:
        if (conn->chanlist_state != 0)
            conn->chanlist_state = 0;
        if (!chan_raw_event(line) || !conn_is_valid(conn))
            return;
        chst_show_words(line, 3);
        return;
    default:  // 323, 816, 817
        chanlist_finish(conn);
        if (!conn_is_valid(conn) || !chan_raw_event(line) || !conn_is_valid(conn))
            return;
        chst_status_message(conn, 3559);
        return;
    }
}

void chst_link(ServerLine *line, ServerConnection *conn)
{
    char **w = line->words;
    // The first link line opens the listing: it drops the lines of the previous one and prints the
    // heading. Later lines are collected without being printed, until chst_links_end hands them
    // over.
    if (!conn->links_listing) {
        conn->links_listing = 1;
        list_free(&conn->links_lines);
        if (!chan_raw_event(line) || !conn_is_valid(conn))
            return;
        win_add_separator(conn->status_window, colour_ref(COLOUR_NORMAL));
        char text[BUF_LINE];
        chan_format(text, sizeof text, 3560);
        irc_print_opts_default();
        irc_seam()->add_line(conn->status_window, text, colour_ref(COLOUR_NORMAL));
    } else if (!chan_raw_event(line) || !conn_is_valid(conn)) {
        return;
    }
    // The three fields are joined by commas, as in "a.net,b.net,0 Some text". A word is looked at
    // only if the one before it exists, and missing ones leave their field empty.
    char entry[BUF_LINE];
    snprintf(entry, sizeof entry, "%s,%s,%s", w[3] ? w[3] : "", w[3] && w[4] ? w[4] : "",
             w[3] && w[4] && w[5] ? w[5] : "");
    if (TextLine *head = list_push_front(conn->links_lines, entry, 0, 0))
        conn->links_lines = head;
}

void chst_links_end(ServerLine *line, ServerConnection *conn)
{
    if (!chan_raw_event(line) || !conn_is_valid(conn))
        return;
    if (conn->links_listing) {
        // Cleared before the window is filled, so that the next link line begins a new listing.
        conn->links_listing = 0;
        links_fill_window(line);
        if (!conn_is_valid(conn))
            return;
    }
    chst_show_words(line, line->trailing_word > 0 ? line->trailing_word : 3, 0, 1);
}

void chst_invited(ServerLine *line, ServerConnection *conn)
{
    char **w = line->words;
    if (line->numeric == 341) {
        if (!chan_raw_event(line) || !conn_is_valid(conn))
            return;
        if (!w[3] || !w[4]) {
            chst_show_words(line, 3);
            return;
        }
        char text[BUF_LINE];
        chan_format(text, sizeof text, 3561, w[3], w[4]);
        irc_print_opts_default();
        irc_seam()->print_line(conn->status_window, text, colour_ref(COLOUR_NORMAL));
        return;
    }
    // 345: "<own nick> <channel> <invited> <inviter> :<text>"; the text goes to the channel.
    Window *win = w[3] && w[5] ? chst_channel(w[3], conn) : nullptr;
    if (!chan_raw_event(line) || !conn_is_valid(conn))
        return;
    // The window was found before the raw event ran, so it has to be checked again. Without it the
    // reply goes to the status window.
    if (!win || !win_is_live_record(win)) {
        chst_show_words(line, 3);
        return;
    }
    char text[BUF_LINE], tail[BUF_LINE];
    tail[0] = 0;
    // The text starts at the trailing part if that lies beyond word 5, which skips the inviter;
    // otherwise word 5 itself begins the text.
    script_join_words(line->trailing_word > 5 ? line->trailing_word : 5, tail, w);
    snprintf(text, sizeof text, "* %s", tail);
    irc_print_opts_default();
    irc_seam()->add_line(win->hwnd, text, colour_ref(COLOUR_INFO));
}

}  // namespace

int irc_on_channel_numeric(ServerLine *line)
{
    ServerConnection *conn = line ? line->conn : nullptr;
    // A null line or a dead connection answers 0, meaning that nothing was handled here.
    if (!conn_is_valid(conn))
        return 0;
    // A listed numeric answers 1 even if its handler gave up early, for example on a line with too
    // few words. The last argument of the list handlers picks the list: 0 bans, 1 exceptions, 2
    // invitations, for entries and ends alike.
    switch (line->numeric) {
    case 353: chst_names(line, conn); return 1;
    case 366: chst_names_end(line, conn); return 1;
    case 324: chst_modes(line, conn); return 1;
    case 329: chst_created(line, conn); return 1;
    case 328: chst_url(line, conn); return 1;
    case 331:
    case 332: chst_topic(line, conn); return 1;
    case 333: chst_topic_setter(line, conn); return 1;
    case 367: chst_list_entry(line, conn, 0); return 1;
    case 348: chst_list_entry(line, conn, 1); return 1;
    case 346: chst_list_entry(line, conn, 2); return 1;
    case 368: chst_list_end(line, conn, 0); return 1;
    case 349:
    case 380: chst_list_end(line, conn, 1); return 1;
    case 347: chst_list_end(line, conn, 2); return 1;
    case 321:
    case 322:
    case 323:
    case 811:
    case 812:
    case 816:
    case 817:
    case 263:
    case 334: chst_chanlist(line, conn); return 1;
    case 364: chst_link(line, conn); return 1;
    case 365: chst_links_end(line, conn); return 1;
    case 341:
    case 345: chst_invited(line, conn); return 1;
    default: return 0;
    }
}
