// Per-connection services of the line handlers: where WHOIS replies go, the delayed
// auto-op queue, join show modes, the away text, the own address, server detection.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "core/options.h"
#include "core/sysutil.h"
#include "core/random.h"
#include "core/settings.h"
#include "dialogs/services.h"
#include "display/ansi.h"
#include "display/colour.h"
#include "display/nicklist.h"
#include "display/print.h"
#include "irc/conn_settings.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "media/services.h"
#include "net/services.h"
#include "script/services.h"
#include "app/attention.h"
#include "app/services.h"
#include "win/window.h"

// Server names holding this domain are on the network whose servers get bit 512.
char server_detect_domain[BUF_NAME] = "freenode.net";

namespace {

// Field `index` (0-based) of a text split at '\r', into out; 0 when it has no such field.
int helpers_field(const char *text, int index, char *out, int size)
{
    // Emptied before the search, so a caller that ignores the result still reads "" for a field
    // that is missing.
    out[0] = 0;
    const char *s = text;
    for (int i = 0; i < index; i++) {
        s = strchr(s, '\r');
        if (!s)
            return 0;
        s++;
    }
    const char *end = strchr(s, '\r');
    int len = end ? (int)(end - s) : (int)strlen(s);
    // A field too long for out is cut to size - 1 characters and still counts as found.
    if (len >= size)
        len = size - 1;
    memcpy(out, s, (size_t)len);
    out[len] = 0;
    return 1;
}

// Counts the separators plus one, so an empty text has one field and "a\rb\r" has three, the last
// of them empty. The route search uses this to tell a two-field route from one whose third field
// is blank.
int helpers_field_count(const char *text)
{
    int n = 1;
    for (const char *s = text; *s; s++)
        n += *s == '\r';
    return n;
}

// Word is one of the comma-separated items of list, without case.
int helpers_in_comma_list(const char *list, const char *word)
{
    size_t wl = strlen(word);
    for (const char *s = list; *s;) {
        const char *end = strchr(s, ',');
        size_t len = end ? (size_t)(end - s) : strlen(s);
        // Lengths are compared first, so "bob" does not match the item "bobby". An empty word
        // matches nothing, and blanks around an item are not skipped.
        if (len == wl && wl && strncasecmp(s, word, wl) == 0)
            return 1;
        if (!end)
            break;
        s = end + 1;
    }
    return 0;
}

// Scales a random fraction to 0..count - 1: with count 4, a draw of 0.6 gives 2. The clamp holds
// the result in range should the product reach count. count must be at least 1.
int helpers_random_below(int count)
{
    int i = (int)(rand_next_unit() * count);
    return i < count ? i : count - 1;
}

int helpers_is_ipv4(const char *text, uint32_t *host_order)
{
    unsigned parts[4];
    char tail = 0;
    if (sscanf(text, "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4)
        return 0;
    for (unsigned p : parts)
        if (p > 255)
            return 0;
    // %u also accepts leading blanks and a sign, so every character is checked again for being a
    // digit or a dot.
    for (const char *s = text; *s; s++)
        if (!isdigit((unsigned char)*s) && *s != '.')
            return 0;
    *host_order = (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
    return 1;
}

// Reads "a.b.c" numbers after a prefix; missing ones are 0.
void helpers_version_numbers(const char *s, int *major, int *minor, int *third)
{
    *major = *minor = *third = 0;
    *major = atoi(s);
    // The parts are whole numbers, not decimals: "2.10.12" gives 2, 10 and 12, so minor 10 ranks
    // above minor 9. atoi stops at the first non-digit, which lets suffixes pass.
    const char *dot = strchr(s, '.');
    if (!dot)
        return;
    *minor = atoi(dot + 1);
    dot = strchr(dot + 1, '.');
    if (dot)
        *third = atoi(dot + 1);
}

// Decides whether a window may receive routed replies. It runs when a route is stored and again
// when it is looked up, because the window may have closed or changed connection in between. The
// live-record test has to come before the window's fields are read.
int helpers_window_takes_routes(Window *w, ServerConnection *conn)
{
    if (!w || !win_is_live_record(w) || w->connection != conn)
        return 0;
    if (w->kind == WIN_KIND_STATUS || w->kind == WIN_KIND_CHANNEL || w->kind == WIN_KIND_QUERY)
        return 1;
    return w->kind == WIN_KIND_CUSTOM && !w->isPicture && w->subtype != 1;
}

void helpers_send_mode(const char *channel, const char *sign, const char *nick, ServerConnection *conn)
{
    char line[BUF_LINE];
    snprintf(line, sizeof line, "MODE %s %s %s\n", channel, sign, nick);
    irc_send_line(line, 0, conn);
}

}  // namespace

// ---- Reply routes ---------------------------------------------------------------------------

void irc_route_free_all(ServerConnection *conn)
{
    // Only null is refused here. Unlike the other route functions, this one does not ask
    // conn_is_valid.
    if (!conn)
        return;
    list_free(&conn->reply_routes);
    list_free(&conn->pending_lists);
}

// Stores a route as "window name\rnicks" or "window name\rnicks\rsecond", with the window's id as
// the tag. irc_route_find goes by the id; of the name it only requires that it is not empty.
void irc_route_add(Window *window, const char *nicks, const char *second, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    // Switching the option off also discards the routes stored earlier, here and in
    // irc_route_find.
    if (!option_get(OPT_ROUTE_WHOIS)) {
        list_free(&conn->reply_routes);
        return;
    }
    // Nicks holding '*' get no route, since the search compares whole nicks and never expands a
    // wildcard.
    if (!nicks || !nicks[0] || strchr(nicks, '*') || !helpers_window_takes_routes(window, conn))
        return;
    char text[BUF_LINE];
    if (second && second[0])
        snprintf(text, sizeof text, "%s\r%s\r%s", window->name, nicks, second);
    else
        snprintf(text, sizeof text, "%s\r%s", window->name, nicks);
    text_collapse_char(text, ' ');
    text_trim_left_char(text, ' ');
    text_trim_right_char(text, ' ');
    // A null result means nothing was appended, so the old head has to stay or the whole list
    // would be lost.
    if (TextLine *head = list_append(conn->reply_routes, text, window->id))
        conn->reply_routes = head;
}

// The outputs get their defaults before anything can fail, so a caller may use them even when 0 is
// returned. On an invalid connection the window and the handle stay null. On a valid one they name
// the status window until a route matches.
int irc_route_find(const char *reply_nick, int mode, ServerConnection *conn, Window **window_out, HWND *hwnd_out,
                   uint32_t *colour_out)
{
    if (window_out)
        *window_out = nullptr;
    if (hwnd_out)
        *hwnd_out = nullptr;
    if (colour_out)
        *colour_out = colour_ref(COLOUR_WHOIS);
    if (!conn_is_valid(conn))
        return 0;
    if (hwnd_out)
        *hwnd_out = conn->status_window;
    if (window_out)
        *window_out = win_find_by_hwnd(conn->status_window);
    if (!option_get(OPT_ROUTE_WHOIS)) {
        list_free(&conn->reply_routes);
        return 0;
    }
    if (!reply_nick)
        return 0;
    char nick[BUF_NAME];
    buf_copy(nick, BUF_NAME, reply_nick);
    text_first_word(nick);
    int dotted = strchr(nick, '.') != nullptr;
    for (TextLine *e = conn->reply_routes; e;) {
        // Taken before the entry can be removed below, as e must not be read after that.
        TextLine *next = e->next;
        Window *w = win_find_by_id((int)e->tag);
        char f1[BUF_LINE], f2[BUF_LINE], f3[BUF_LINE];
        int fields = helpers_field_count(e->text);
        helpers_field(e->text, 0, f1, sizeof f1);
        helpers_field(e->text, 1, f2, sizeof f2);
        helpers_field(e->text, 2, f3, sizeof f3);
        // The search also cleans up: a route whose window is gone, no longer takes routes or has
        // moved to another connection is dropped in passing, as is one with an empty field.
        if (!w || !helpers_window_takes_routes(w, conn) || !f1[0] || !f2[0] || (fields >= 3 && !f3[0])) {
            conn->reply_routes = list_remove(conn->reply_routes, e);
            e = next;
            continue;
        }
        int match;
        // With the route "w\rirc.example.net\rbob,al", a reply about "al" matches the third field
        // in mode 0, while "irc.example.net" holds a dot and is compared with the second. In mode
        // 2 even "al" is compared with the second field, and fails.
        if (fields >= 3)
            match = (mode == 2 || dotted) ? strcasecmp(f2, nick) == 0 : helpers_in_comma_list(f3, nick);
        else
            match = helpers_in_comma_list(f2, nick);
        if (match) {
            if (window_out)
                *window_out = w;
            if (hwnd_out)
                *hwnd_out = w->hwnd;
            if (mode)
                conn->reply_routes = list_remove(conn->reply_routes, e);
            else
                e->num3 = 0;
            return 1;
        }
        e = next;
    }
    return 0;
}

// Counts the WHO on the channel's window, if one is open, and lists "channel mask" when a mask was
// given. The result is 1 even without a window; 0 means the arguments were not a channel with an
// optional wildcard mask.
int irc_pending_list_add(const char *channel, const char *mask, ServerConnection *conn)
{
    if (!conn_is_valid(conn) || !channel || !irc_is_channel_name(channel, conn))
        return 0;
    int masked = mask && mask[0];
    // A second word without '*' or '?', or one that is itself a channel name, is not a mask, and
    // then nothing is counted.
    if (masked && (irc_is_channel_name(mask, conn) || !strpbrk(mask, "*?")))
        return 0;
    Window *w = win_find_by_name(channel, conn);
    if (w && w->kind == WIN_KIND_CHANNEL)
        w->whoPending++;
    if (masked) {
        char text[BUF_LINE];
        snprintf(text, sizeof text, "%s %s", channel, mask);
        if (TextLine *head = list_append(conn->pending_lists, text, 0))
            conn->pending_lists = head;
    }
    return 1;
}

// Ages entries and drops only the expired ones; irc_route_free_all empties the lists.
void irc_route_free(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    for (TextLine **list : {&conn->reply_routes, &conn->pending_lists})
        for (TextLine *e = *list; e;) {
            TextLine *next = e->next;
            // The count is raised before the test, so an entry starting at 0 survives 60 calls and
            // is removed by the 61st.
            if (++e->num1 > 60)
                *list = list_remove(*list, e);
            e = next;
        }
}

// Takes nicks off the front of the list and gathers them into comma-separated WHOIS lines. The
// list is emptied on every path, including the early returns, so the caller must not use its
// entries afterwards.
void irc_send_whois_batch(TextLine **nicks, char *line, ServerConnection *conn)
{
    if (!nicks)
        return;
    if (!conn_is_valid(conn) || !line) {
        list_free(nicks);
        return;
    }
    // Replies go to the active window only if it belongs to this connection; otherwise the status
    // window takes the routes.
    Window *target = win_find_by_hwnd(win_active);
    if (!target || target->connection != conn)
        target = win_find_by_hwnd(conn->status_window);
    int count = 0;
    line[0] = 0;
    // Sends the gathered line and starts afresh. With no nick gathered it does nothing, so the
    // last call after the loop never sends an empty WHOIS.
    auto flush = [&]() {
        if (!count)
            return;
        buf_append(line, BUF_LINE, "\n");
        irc_send_line(line, 0, conn);
        line[0] = 0;
        count = 0;
    };
    while (*nicks) {
        char nick[BUF_NAME];
        buf_copy(nick, BUF_NAME, (*nicks)->text);
        *nicks = list_pop_front(*nicks);
        if (!nick[0])
            continue;
        // Tested before the nick is added: a line of 395 characters plus a comma and a nick of 5
        // makes 401, so the line goes out first and the nick opens the next one.
        if (count && (int)(strlen(line) + 1 + strlen(nick)) > 400)
            flush();
        // Each nick gets its own two-field route, so a reply about one of them can use up its
        // route without touching the others.
        if (target)
            irc_route_add(target, nick, nullptr, conn);
        if (!count) {
            snprintf(line, BUF_LINE, "WHOIS %s", nick);
        } else {
            buf_append(line, BUF_LINE, ",");
            buf_append(line, BUF_LINE, nick);
        }
        count++;
        // A max_whois_targets of 0 sets no limit by count. Bit 128, which irc_detect_server_type
        // sets for ratbox and for hybrid from 6 on, forces one nick per line.
        if ((conn->max_whois_targets > 0 && count >= conn->max_whois_targets) || (conn->server_type_bits & 128))
            flush();
        // The next round reads conn again, so the loop ends here once the connection is no longer
        // valid, and the nicks left are freed.
        if (!conn_is_valid(conn)) {
            list_free(nicks);
            return;
        }
    }
    flush();
}

// The address book's Whois page waits for the reply to a CTCP request it sent; only the reply
// from that nick on the book's connection is its answer.
int ctcp_reply_dialog_update(ServerLine *line, const char *reply)
{
    // A null reply only asks whether the page is waiting: the result is 1 and nothing is
    // delivered.
    if (!line || !line->words[0] || !abook_ctcp_awaited(line->words[0], line->conn))
        return 0;
    if (reply)
        abook_ctcp_deliver(reply);
    return 1;
}

// ---- Delayed modes --------------------------------------------------------------------------

void irc_autoop_queue_add(int delay, const char *channel, const char *nick, int voice, ServerConnection *conn)
{
    if (!channel || !channel[0] || !nick || !nick[0] || !conn_is_valid(conn))
        return;
    // A delay of 0 or less skips the queue and sends the mode at once, without the checks
    // irc_autoop_queue_tick makes.
    if (delay > 0) {
        int j = helpers_random_below(4);
        // Spreads the delay by up to 3 either way, so 5 becomes 2 to 8. Results of 1 or less are
        // raised to 2 and those above 15 become 8: a delay of 20 gives 17 to 23, hence always 8.
        delay += rand_next_unit() < 0.5 ? j : -j;
        if (delay <= 1)
            delay = 2;
        else if (delay > 15)
            delay = 8;
        char text[BUF_LINE];
        snprintf(text, sizeof text, "%s %s", channel, nick);
        // If the entry cannot be queued, control falls through to the immediate send, so the mode
        // is late or early but not lost.
        if (TextLine *head = list_push_front(conn->delayed_modes, text, 0, delay)) {
            conn->delayed_modes = head;
            head->num1 = voice;
            return;
        }
    }
    helpers_send_mode(channel, voice ? "+v" : "+o", nick, conn);
}

void irc_autoop_queue_tick(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    for (TextLine *e = conn->delayed_modes; e;) {
        TextLine *next = e->next;
        // Tests the old value and then lowers it: an entry with tag 2 waits through this call and
        // is handled in the next. A tag of 0, set by irc_autoop_queue_due, is handled at once.
        if (e->tag-- >= 2) {
            e = next;
            continue;
        }
        char channel[BUF_LINE];
        // Text and voice flag are copied out because the entry is removed before the mode is sent.
        buf_copy(channel, BUF_LINE, e->text);
        int voice = (int)e->num1;
        conn->delayed_modes = list_remove(conn->delayed_modes, e);
        char *nick = strchr(channel, ' ');
        if (nick) {
            *nick++ = 0;
            Window *w = win_find_by_name(channel, conn);
            const char *own = conn_nick(conn);
            // The channel window and the nick are looked up now, not when the entry was queued, as
            // either may have changed during the delay. An entry that fails a check is dropped
            // without a retry.
            if (nick[0] && w && w->kind == WIN_KIND_CHANNEL) {
                int value = nicklist_update(nick, w, NICK_QUERY, 0);
                if (voice) {
                    // A voice needs the level 2 test for the own nick and a nick list value of
                    // exactly 1. An op needs the level 0 test for the own nick, a value other than
                    // 0, and a target that does not pass that level test already.
                    if (irc_nick_has_level(own, w, 2) && value == 1)
                        helpers_send_mode(channel, "+v", nick, conn);
                } else if (irc_nick_has_level(own, w, 0) && value && !irc_nick_has_level(nick, w, 0)) {
                    helpers_send_mode(channel, "+o", nick, conn);
                }
            }
        }
        // Sending frees nothing: the entry after the one sent is still in the list.
        e = next;
    }
}

// Sends nothing itself: it marks the nick's entries on all channels so that the next
// irc_autoop_queue_tick handles them, with its usual checks.
void irc_autoop_queue_due(const char *nick, ServerConnection *conn)
{
    if (!nick || !conn_is_valid(conn))
        return;
    for (TextLine *e = conn->delayed_modes; e; e = e->next) {
        const char *blank = strchr(e->text, ' ');
        // An entry without a blank holds no nick; it is marked too, so that the tick removes it.
        if (!blank || !strcasecmp(blank + 1, nick))
            e->tag = 0;
    }
}

// Keeps a waiting mode with its user across a nick change: "#c old" becomes "#c new", while the
// remaining delay and the voice flag stay.
void irc_autoop_queue_rename(const char *old_nick, const char *new_nick, ServerConnection *conn)
{
    if (!old_nick || !new_nick || !new_nick[0] || !conn_is_valid(conn))
        return;
    for (TextLine *e = conn->delayed_modes; e; e = e->next) {
        char *blank = strchr(e->text, ' ');
        if (!blank || strcasecmp(blank + 1, old_nick) != 0)
            continue;
        char text[BUF_LINE];
        snprintf(text, sizeof text, "%.*s %s", (int)(blank - e->text), e->text, new_nick);
        // The old text is freed only once the copy exists, so a failed allocation leaves the entry
        // as it was. The list owns the text.
        if (char *copy = strdup(text)) {
            free(e->text);
            e->text = copy;
        }
    }
}

// ---- Join show modes, away text --------------------------------------------------------------

void irc_speak_and_tip(ServerLine *line, int kind, Window *window, HWND where, ServerConnection *conn)
{
    if (speech_enabled_for_window(window))
        speech_speak_event(line, kind, conn, nullptr);
    if (tip_event_allowed(kind, line, window))
        tip_show_event(line, kind, conn, nullptr, where);
}

void irc_join_show_add(const char *channels, int show, ServerConnection *conn)
{
    if (!channels || !conn_is_valid(conn))
        return;
    char list[BUF_LINE];
    // strtok writes into its input, so it works on a copy of the caller's text.
    buf_copy(list, BUF_LINE, channels);
    for (char *item = strtok(list, ","); item; item = strtok(nullptr, ",")) {
        char name[BUF_NAME];
        buf_copy(name, BUF_NAME, item);
        // In "#a, #b" the second item starts with a blank. It is trimmed first, or cutting to the
        // first word could leave an empty name.
        text_trim_left_char(name, ' ');
        text_first_word(name);
        if (!name[0])
            continue;
        // Removes an earlier entry for the channel, so the newest show mode replaces it instead of
        // standing beside it.
        irc_join_show_take(name, conn);
        if (TextLine *head = list_push_front(conn->join_show, name, 0, show))
            conn->join_show = head;
    }
}

// Reads and removes in one step: a second call for the same channel gives 0. That is also the
// result for a channel not listed, so a stored 0 cannot be told from none.
int irc_join_show_take(const char *channel, ServerConnection *conn)
{
    if (!channel || !conn_is_valid(conn))
        return 0;
    int show = 0;
    int found = 0;
    for (TextLine *e = conn->join_show; e;) {
        TextLine *next = e->next;
        // The search goes on after a hit to remove duplicates as well; the value comes from the
        // first one, which is the newest because entries are pushed to the front.
        if (!strcasecmp(e->text, channel)) {
            if (!found)
                show = (int)e->tag;
            found = 1;
            conn->join_show = list_remove(conn->join_show, e);
        }
        e = next;
    }
    return show;
}

void irc_store_away_text(char *const *words, int first, ServerConnection *conn, int strip_colon)
{
    if (!words || !conn_is_valid(conn) || first < 0)
        return;
    // Cleared before the words are checked, so a line with too few words leaves an empty away text
    // and not the previous one.
    conn->away_text[0] = 0;
    // The array ends at its first null. If that comes before first, words[first] lies past the end
    // and must not be read.
    for (int i = 0; i < first; i++)
        if (!words[i])
            return;
    for (int i = first; words[i]; i++) {
        if (i > first)
            buf_append(conn->away_text, " ");
        const char *w = words[i];
        // Only the first word loses a colon, and only one: ":gone" and ":)" give "gone :)".
        if (i == first && strip_colon && w[0] == ':')
            w++;
        buf_append(conn->away_text, w);
    }
}

// ---- Own address, server software, state tests ----------------------------------------------

int irc_learn_local_address(const char *text, int forced, int print, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return 0;
    // A known host name is replaced only when forced; otherwise the text is ignored and the steps
    // at the end complete what is missing.
    if (forced || !conn->local_host[0]) {
        if (!text || !text[0]) {
            if (forced) {
                if (print)
                    conn_show_local_host(conn);
                settings_save_local(conn);
            } else {
                // Without a text the server is asked instead, by a USERHOST for the own nick of
                // kind 10. The 1 returned then means asked for, not yet known.
                irc_queue_userhost(conn_nick(conn), "", "", "", 0, 0, conn->status_window, 0, 10, 0, print);
            }
            return 1;
        }
        const char *at = strchr(text, '@');
        char found[BUF_NAME] = "";
        if (at && at[1]) {
            buf_copy(found, BUF_NAME, at + 1);
            text_first_word(found);
            // Cuts what follows the last label: "host.example.org)" loses the bracket because the
            // scan stops at the first character that is neither letter nor digit.
            if (char *dot = strrchr(found, '.')) {
                char *s = dot + 1;
                while (*s && isalnum((unsigned char)*s))
                    s++;
                *s = 0;
            }
            // A host name's trailing full stop is punctuation of the welcome text.
            size_t n = strlen(found);
            if (n && found[n - 1] == '.')
                found[n - 1] = 0;
        }
        if (found[0]) {
            uint32_t ip = 0;
            // Only one of the two forms is kept. A numeric address clears the host name and a host
            // name clears the address, so a stale half never stands beside a new one. The lookup
            // below starts from whichever was found.
            if (helpers_is_ipv4(found, &ip)) {
                buf_copy(conn->local_ip_text, found);
                conn->local_ip = ip;
                conn->local_host[0] = 0;
            } else {
                buf_copy(conn->local_host, found);
                conn->local_ip = 0;
                conn->local_ip_text[0] = 0;
            }
            dns_lookup_start(conn->status_window, nullptr, found, print, 5);
            return 1;
        }
        // A forced call that finds no usable "@host" shows and saves what is already stored, and
        // reports 0.
        if (forced) {
            if (print)
                conn_show_local_host(conn);
            settings_save_local(conn);
            return 0;
        }
    }
    // Reached unforced, with the host already known or with a text that held none. A known address
    // ends it; otherwise the host is looked up, or the server is asked when there is no host
    // either.
    if (conn->local_ip)
        return 1;
    if (!conn->local_host[0])
        irc_queue_userhost(conn_nick(conn), "", "", "", 0, 0, conn->status_window, 0, 10, 0, print);
    else
        dns_lookup_start(conn->status_window, nullptr, conn->local_host, print, 5);
    return 1;
}

void irc_detect_server_type(ServerLine *line)
{
    if (!line || !conn_is_valid(line->conn))
        return;
    ServerConnection *conn = line->conn;
    // Reset first, so a short line or an unknown version leaves no bits from an earlier detection.
    conn->server_type_bits = 0;
    if (line->last_word < 4 || !line->words[3] || !line->words[4])
        return;
    const char *server = line->words[3];
    const char *version = line->words[4];
    int major, minor, third;
    if (!strncasecmp(version, "bahamut", 7)) {
        conn->server_type_bits = 1 | 2 | 8;
        return;
    }
    if (!strncasecmp(version, "dal", 3)) {
        helpers_version_numbers(version + 3, &major, &minor, &third);
        int bits = 1;
        // "dal4.4.11" just reaches bit 2 and gets 1 + 2 = 3; "dal4.6.0" also passes the next test
        // and gets 1 + 2 + 8 = 11.
        if (major > 4 || (major == 4 && minor >= 5) || (major == 4 && minor == 4 && third >= 11))
            bits |= 2;
        if (major > 4 || (major == 4 && minor >= 6))
            bits |= 8;
        conn->server_type_bits = bits;
        return;
    }
    // Any version starting with u or U lands here. "u2.10.11" gives 4 + 16 = 20, "u2.9" only 4.
    if (!strncasecmp(version, "u", 1)) {
        helpers_version_numbers(version + 1, &major, &minor, &third);
        conn->server_type_bits = 4 | ((major > 2 || (major == 2 && minor >= 10)) ? 16 : 0);
        return;
    }
    // Must stand before the "5." test, which would match it too: 5.07 keeps no bits and is not
    // sent IRCX.
    if (!strncmp(version, "5.07", 4))
        return;
    if (!strncmp(version, "5.", 2) || !strncmp(version, "6.", 2)) {
        conn->server_type_bits = 32;
        irc_send_line("IRCX\n", 0, conn);
        return;
    }
    // No return here, so a ratbox server still reaches the domain test at the end and can hold 128
    // and 512 together.
    if (!strncasecmp(version, "ircd-ratbox-", 12))
        conn->server_type_bits |= 128;
    if (!strncmp(version, "2.", 2)) {
        // "2.11.2" reads as 11 and gets bit 64. "2.8/hybrid-6.3" reads as 8, so the hybrid number
        // decides, and 6 gives bit 128.
        int number = atoi(version + 2);
        if (number >= 10) {
            conn->server_type_bits |= 64;
        } else if (const char *hybrid = text_find_nocase(version, "hybrid-")) {
            if (atoi(hybrid + 7) >= 6)
                conn->server_type_bits |= 128;
        }
        if (!strncasecmp(server, "VirginChat", 10))
            conn->server_type_bits |= 1024;
        return;
    }
    if (!strncasecmp(version, "CR", 2) || !strcasecmp(version, "ConferenceRoom")) {
        conn->server_type_bits |= 256;
        return;
    }
    // With server_detect_domain cleared, the server name is not tested and only the version text
    // can set the bit.
    if ((server_detect_domain[0] && text_find_nocase(server, server_detect_domain)) || text_find_nocase(version, "hyperion"))
        conn->server_type_bits |= 512;
}

int irc_is_oper(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return 0;
    if (strchr(conn->user_modes_text, 'o'))
        return 1;
    // On servers with bit 8, which are bahamut and dal from 4.6 on, the modes a and A count as
    // operator as well.
    return (conn->server_type_bits & 8) && strpbrk(conn->user_modes_text, "aA");
}

void irc_print_words(ServerLine *line, int first, HWND window, int sep_before, int sep_after, uint32_t colour)
{
    if (!line || !conn_is_valid(line->conn) || first < 0)
        return;
    char text[BUF_LINE];
    script_words_from(line->words, first, text);
    if (!text[0])
        return;
    ServerConnection *conn = line->conn;
    // Separators are drawn only in the connection's status window; for other windows both flags
    // are ignored.
    if (window && window == conn->status_window) {
        // A NOTICE line is closed with a separator even if the caller did not ask for one.
        int after = sep_after || (line->words[1] && !strcmp(line->words[1], "NOTICE"));
        if (sep_before)
            win_add_separator(window, colour);
        irc_seam()->add_line(window, text, colour);
        if (after)
            win_add_separator(window, colour);
        return;
    }
    irc_seam()->add_line(window, text, colour);
}

void irc_join_arguments(char (&out)[BUF_LINE], const char *channel, const char *key)
{
    // "#a,#b" is cut to "#a", so a name from the network cannot add a second channel to the join.
    // With the key "k1 x" the result is "#a k1".
    int n = (int)strcspn(channel ? channel : "", " ,");
    int k = (int)strcspn(key ? key : "", " ");
    if (k > 0)
        snprintf(out, sizeof out, "%.*s %.*s", n, channel, k, key);
    else
        snprintf(out, sizeof out, "%.*s", n, channel ? channel : "");
}

void irc_print_opts_default()
{
    print_opts.wrap_column = 0;
    print_opts.add_timestamp = 1;
}

void irc_print_opts_message(const char *nick, int beep, int highlight, int activity)
{
    // Called first because the wrap column and the time stamp are set only there; print_opts is
    // shared, so values left from an earlier line would otherwise apply.
    irc_print_opts_default();
    print_opts.indent = 2;
    print_opts.flash = 1;
    print_opts.message_line = 1;
    print_opts.message_nick = nick;
    print_opts.beep_mode = beep ? 1 : 0;
    print_opts.highlight_check = highlight ? 1 : 0;
    print_opts.count_activity = activity;
}

void irc_convert_ansi(char *text, int size)
{
    if (option_get(OPT_ANSI_TO_CODES))
        text_ansi_to_irc(text, size);
}

void irc_convert_word(ServerLine *line, int index)
{
    char *word = line->words[index];
    if (!word)
        return;
    // The words point into line->text; the room left after this word is what it may use.
    irc_convert_ansi(word, (int)(sizeof line->text - (size_t)(word - line->text)));
    // Runs after the ANSI conversion, so codes that came from ANSI sequences are stripped too. A
    // matching "codes" entry takes precedence and applies whoever the sender is; failing that,
    // words from the own nick are left as they are.
    if (option_get(OPT_IGNORE_ON) && irc_ignore_test(line, "codes"))
        line->codes_removed = text_strip_codes(word, 15);
    else if (!text_equal_nocase(line->words[0], conn_nick(line->conn)))
        line->codes_removed = text_strip_codes(word, -1);
}
