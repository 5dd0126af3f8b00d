// Channel ban, except and invite lists and timed unbans.
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/sysutil.h"
#include "core/sysutil.h"
#include "core/timefmt.h"
#include "identifiers/handler.h"
#include "irc/banlist.h"
#include "irc/engine.h"
#include "win/window.h"

namespace {

// Length of the mask part of an entry (up to its tab).
size_t banl_mask_length(const char *text)
{
    // The tab ends the mask; a text without one counts as all mask.
    const char *tab = strchr(text, '\t');
    return tab ? (size_t)(tab - text) : strlen(text);
}

int banl_same_mask(const char *entry, const char *mask)
{
    // Lengths are compared first, so a mask that is only the beginning of a longer one does not
    // match.
    size_t n = banl_mask_length(entry);
    if (n != strlen(mask))
        return 0;
    for (size_t i = 0; i < n; i++)
        if (tolower((unsigned char)entry[i]) != tolower((unsigned char)mask[i]))
            return 0;
    return 1;
}

// Splits "channel mask" of a timed unban.
int banl_timer_matches(const TextLine *node, const char *channel, const char *mask)
{
    // The first blank divides the node; everything after it is the mask.
    const char *blank = strchr(node->text, ' ');
    if (!blank)
        return 0;
    // The channel part has no terminator of its own, so its length is checked here and its letters
    // are compared one by one below.
    size_t n = (size_t)(blank - node->text);
    if (n != strlen(channel) || !text_equal_nocase(blank + 1, mask))
        return 0;
    for (size_t i = 0; i < n; i++)
        if (tolower((unsigned char)node->text[i]) != tolower((unsigned char)channel[i]))
            return 0;
    return 1;
}

}  // namespace

TextLine **banlist_of(Window *channel, int list)
{
    if (!channel)
        return nullptr;
    switch (list) {
    case 0: return &channel->banList;
    case 1: return &channel->exceptList;
    case 2: return &channel->inviteList;
    default: return nullptr;
    }
}

TextLine *banlist_find(TextLine *list, const char *mask)
{
    if (!mask || !*mask)
        return nullptr;
    for (TextLine *t = list; t; t = t->next)
        if (banl_same_mask(t->text, mask))
            return t;
    return nullptr;
}

int banlist_add(Window *channel, const char *setter, const char *address, const char *mask, int add, int list)
{
    TextLine **head = banlist_of(channel, list);
    if (!head || !mask || !*mask)
        return 0;
    // Runs before the test of add, so a call with add 0 is a plain removal. Every entry of the
    // mask goes, whatever its case, which keeps masks unique in the list.
    while (TextLine *old = banlist_find(*head, mask)) {
        *head = list_remove(*head, old);
    }
    // Zero is returned here even if the loop removed something: the result tells of an addition
    // only.
    if (!add || !setter || !*setter)
        return 0;
    char entry[BUF_LINE];
    long long now = (long long)time(nullptr);
    // Gives "mask<tab>Bob (user@host) 1700000000", or the same without the bracketed part.
    // banlist_entry_field takes this layout apart again, so the two must change together.
    if (address && *address)
        snprintf(entry, sizeof entry, "%s\t%s (%s) %lld", mask, setter, address, now);
    else
        snprintf(entry, sizeof entry, "%s\t%s %lld", mask, setter, now);
    // The newest entry stands first, so idf_banlist counts from the newest.
    TextLine *pushed = list_push_front(*head, entry, 0, 0);
    if (!pushed)
        return 0;
    *head = pushed;
    return 1;
}

void banlist_entry_field(const TextLine *entry, char *out, char *scratch, int field)
{
    // Emptied first, so every early return below leaves an empty result.
    out[0] = 0;
    if (!entry || !entry->text)
        return;
    const char *text = entry->text;
    size_t mask_len = banl_mask_length(text);
    if (field == 0) {
        snprintf(out, BUF_LINE, "%.*s", (int)mask_len, text);
        return;
    }
    const char *rest = text[mask_len] == '\t' ? text + mask_len + 1 : "";
    // The time is the last blank-separated word; the setter the first.
    const char *last_blank = strrchr(rest, ' ');
    // Without a blank there is no time word: the number reads as 0, and fields 2 and 3 stay empty.
    const char *time_text = last_blank ? last_blank + 1 : "";
    if (field == 1) {
        const char *blank = strchr(rest, ' ');
        size_t setter_len = blank ? (size_t)(blank - rest) : strlen(rest);
        snprintf(out, BUF_LINE, "%.*s", (int)setter_len, rest);
        // For "Bob (user@host) 1700000000" the blank is at 4 and the closing bracket at 15, so 15
        // - 4 - 2 = 9 characters follow the "!", giving "Bob!user@host".
        if (blank && blank[1] == '(') {
            const char *close = strchr(blank + 2, ')');
            if (close) {
                size_t n = strlen(out);
                snprintf(out + n, BUF_LINE - n, "!%.*s", (int)(close - blank - 2), blank + 2);
            }
        }
        return;
    }
    long long t = strtoll(time_text, nullptr, 10);
    if (field == 3) {
        if (last_blank)
            snprintf(out, BUF_LINE, "%lld", t);
        return;
    }
    if (field == 2 && t > 0) {
        // scratch carries the format in and the finished date out.
        snprintf(scratch, BUF_PATH, "mmm doo h:nntt");
        if (time_format((int64_t)t, scratch, 0))
            snprintf(out, BUF_LINE, "%s", scratch);
    }
}

void banlist_free_all(Window *channel)
{
    if (!channel)
        return;
    list_free(&channel->banList);
    list_free(&channel->exceptList);
    list_free(&channel->inviteList);
    channel->banListState = channel->exceptListState = channel->inviteListState = 0;
    channel->listFetchState = 0;
}

void ban_timer_add(const char *channel, const char *mask, int seconds, ServerConnection *conn)
{
    // A time of zero or less returns before the removal below, so a running timer of the same mask
    // keeps counting.
    if (!conn_is_valid(conn) || !channel || !mask || !*mask || seconds <= 0)
        return;
    // Adding again restarts the countdown instead of leaving two timers for one mask.
    ban_timer_remove(channel, mask, conn);
    char text[BUF_LINE];
    snprintf(text, sizeof text, "%s %s", channel, mask);
    if (TextLine *head = list_append(conn->timed_unbans, text, seconds))
        conn->timed_unbans = head;
}

void ban_timer_remove(const char *channel, const char *mask, ServerConnection *conn)
{
    if (!conn_is_valid(conn) || !channel || !mask)
        return;
    TextLine *t = conn->timed_unbans;
    while (t) {
        // The successor is read first because the node may be removed.
        TextLine *next = t->next;
        if (banl_timer_matches(t, channel, mask))
            conn->timed_unbans = list_remove(conn->timed_unbans, t);
        t = next;
    }
}

int ban_timer_get(const char *channel, const char *mask, ServerConnection *conn)
{
    if (!conn_is_valid(conn) || !channel || !mask)
        return 0;
    // The tick removes a node once its tag reaches 0, so a result of 0 stands for no timer.
    for (TextLine *t = conn->timed_unbans; t; t = t->next)
        if (banl_timer_matches(t, channel, mask))
            return (int)t->tag;
    return 0;
}

void ban_timer_tick(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    TextLine *t = conn->timed_unbans;
    while (t) {
        TextLine *next = t->next;
        // One call takes one from each tag, so tags count seconds only if this is called once a
        // second. A tag of 3 runs out on the third call.
        if (--t->tag <= 0) {
            char channel[BUF_LINE];
            // The blank is overwritten in a copy, leaving the node's own text whole; mask points
            // into that copy.
            buf_copy(channel, t->text);
            char *blank = strchr(channel, ' ');
            if (blank && blank[1]) {
                *blank = 0;
                const char *mask = blank + 1;
                // Without an open channel window or the needed level nothing is sent, yet the
                // timer is still dropped below.
                Window *w = win_find_by_name(channel, conn);
                // Voice or above; a server that wants more answers with an error line.
                if (w && w->kind == WIN_KIND_CHANNEL && irc_nick_has_level(conn_nick(conn), w, 2)) {
                    char out[BUF_LINE];
                    snprintf(out, sizeof out, "MODE %s -b %s\n", channel, mask);
                    irc_send_line(out, 0, conn);
                }
            }
            // The connection is checked again after sending, before its list is touched.
            if (!conn_is_valid(conn))
                return;
            conn->timed_unbans = list_remove(conn->timed_unbans, t);
        }
        t = next;
    }
}

int idf_banlist(IdfCall *call)
{
    int r = idf_begin(call, 99);
    if (r != 0)
        return r;
    call->value[0] = 0;
    if (idf_arg_count(call) < 2)
        return idf_done(call);
    ServerConnection *conn = call->conn;
    if (!conn_is_valid(conn))
        conn = conn_get_current();
    Window *w = conn_is_valid(conn) ? win_find_by_name(idf_arg_text(call, 0), conn) : nullptr;
    // The selector picks the list, 0 to 2; windows other than channels yield an empty value.
    TextLine **list = w && w->kind == WIN_KIND_CHANNEL ? banlist_of(w, call->selector) : nullptr;
    if (!list)
        return idf_done(call);
    long n = atol(idf_arg_text(call, 1));
    // atol also gives 0 for text that is no number, so "abc" returns the count just as "0" does.
    if (n == 0) {
        snprintf(call->value, BUF_LINE, "%d", list_count(*list));
        return idf_done(call);
    }
    TextLine *entry = *list;
    for (long i = 1; entry && i < n; i++)
        entry = entry->next;
    // A negative number leaves the walk at the head, so it has to be refused separately from a
    // number past the end.
    if (n < 0 || !entry)
        return idf_done(call);
    const char *property = idf_property(call);
    // A missing or unknown property falls to field 0, the mask.
    int field = text_equal_nocase(property, "by") ? 1 : text_equal_nocase(property, "date") ? 2
              : text_equal_nocase(property, "ctime") ? 3 : 0;
    banlist_entry_field(entry, call->value, call->work1, field);
    return idf_done(call);
}
