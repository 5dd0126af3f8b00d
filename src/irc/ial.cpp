// The internal address list: "nick!user@host" of every nick seen on a common channel, in
// 27 letter lists with a hash on "nick!" for the quick lookup.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/match.h"
#include "display/cnick.h"
#include "display/nicklist.h"
#include "identifiers/handler.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "win/window.h"

namespace {

// The first character without case picks the list: "Bob!" and "bob!" both go to list 1. Keys that
// start with a digit, a bracket or anything else outside a to z share list 26, and so does an
// empty key.
int ial_letter_of(const char *key)
{
    int c = tolower((unsigned char)key[0]);
    return c >= 'a' && c <= 'z' ? c - 'a' : 26;
}

// The second character in lower case, kept as the node's tag, so that a list scan can reject an
// entry with one integer comparison before it compares text. "Bob!" gives 'o' and a one-letter
// nick such as "x!" gives '!'.
intptr_t ial_tag_of(const char *key)
{
    return key[0] ? tolower((unsigned char)key[1]) : 0;
}

// Text starts with key, without case.
int ial_has_prefix(const char *text, const char *key)
{
    return strncasecmp(text, key, strlen(key)) == 0;
}

// The key "nick!" of a nick or of a text that already holds the '!'.
void ial_key_of(const char *nick, char *out)
{
    // The '!' stays part of the key because lookups compare by prefix: "bob!" does not match
    // "bobby!u@h", while a bare "bob" would. Text that already holds an address is cut after the
    // '!', so "bob!u@h" also gives "bob!".
    buf_copy(out, BUF_NAME, nick);
    char *bang = strchr(out, '!');
    if (bang)
        bang[1] = 0;
    else
        buf_append(out, BUF_NAME, "!");
}

// Sets *letter even when nothing is found. While the index count is nonzero the hash answer is
// final and the lists are not searched, so an entry missing from the index would count as unknown;
// ial_insert and ial_unlink therefore change list and index together.
TextLine *ial_find_in(ServerConnection *conn, const char *key, int *letter)
{
    *letter = ial_letter_of(key);
    if (conn->ial_index.count)
        return (TextLine *)hash_find(key, nullptr, &conn->ial_index);
    intptr_t tag = ial_tag_of(key);
    for (TextLine *e = conn->ial_letters[*letter]; e; e = e->next)
        if (e->tag == tag && ial_has_prefix(e->text, key))
            return e;
    return nullptr;
}

// Appends "text" under its key; the mark (owned) goes with it. Null when it cannot be stored.
TextLine *ial_insert(ServerConnection *conn, const char *key, const char *text, char *mark)
{
    int letter = ial_letter_of(key);
    TextLine *head = list_append(conn->ial_letters[letter], text, ial_tag_of(key));
    // The mark is freed here on failure, so the caller gives it up whatever the result. The stored
    // head is left as it was.
    if (!head) {
        free(mark);
        return nullptr;
    }
    conn->ial_letters[letter] = head;
    // The prev link of a list head leads to the last node, which is the one just appended.
    TextLine *entry = head->prev;
    entry->text2 = mark;
    if (conn->ial_index.count)
        hash_add(key, entry, 0, &conn->ial_index);
    return entry;
}

// The letter and key must be those the entry is stored under, or the wrong list or index slot is
// changed. The index gives up its pointer before the node leaves the list.
void ial_unlink(ServerConnection *conn, int letter, TextLine *entry, const char *key)
{
    if (conn->ial_index.count)
        hash_remove(key, &conn->ial_index);
    conn->ial_letters[letter] = list_remove(conn->ial_letters[letter], entry);
}

// Joined (not pending, not left) channel windows of the connection.
int ial_is_joined_channel(const Window *w, ServerConnection *conn)
{
    return w->connection == conn && w->kind == WIN_KIND_CHANNEL && w->channelState == 0 && !w->partPending;
}

}  // namespace

// Sets the list heads to null without freeing anything, so it is meant for a connection that holds
// no entries yet; on a filled one the old nodes would be lost. Use ial_clear to empty a list in
// use.
void ial_create(ServerConnection *conn)
{
    if (!conn)
        return;
    for (TextLine *&head : conn->ial_letters)
        head = nullptr;
    hash_init_growing(&conn->ial_index, 99);
}

void ial_clear(int free_array, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    // The index goes first because it points to the nodes that the loop below frees.
    hash_clear(&conn->ial_index, free_array);
    for (TextLine *&head : conn->ial_letters)
        list_free(&head);
    for (Window *w = win_list; w; w = w->next)
        if (w->connection == conn)
            w->ialState = 0;
    // Every address of the connection may have gone, so all nick lists are marked and the address
    // check gets null in place of a single nick.
    nicklist_mark_all();
    notify_check_addresses(nullptr, conn);
}

// The one place where entries are found, set, renamed or removed. The key has the form "nick!";
// text is the "user@host" part for IAL_SET but the new nick for IAL_RENAME. The result is the
// entry that now stands, or null, and *changed tells the caller whether anything needs redrawing.
IalEntry *ial_op(const char *key, const char *text, int op, int *changed, ServerConnection *conn)
{
    if (changed)
        *changed = 0;
    if (!key || !key[0] || !conn_is_valid(conn))
        return nullptr;
    int letter = 0;
    TextLine *entry = ial_find_in(conn, key, &letter);
    if (!entry) {
        // An unknown nick is added by IAL_SET with an address and by no other operation; renaming
        // or removing it does nothing and leaves *changed at 0.
        if (op != IAL_SET || !text || !text[0])
            return nullptr;
        char full[BUF_LINE];
        snprintf(full, sizeof full, "%s%s", key, text);
        TextLine *added = ial_insert(conn, key, full, nullptr);
        if (added && changed)
            *changed = 1;
        return added;
    }
    switch (op) {
    case IAL_FIND:
        return entry;
    case IAL_SET: {
        if (!text || !text[0])
            return entry;
        const char *bang = strchr(entry->text, '!');
        // An address that differs just in case counts as the same, so the entry keeps its old text
        // and no redraw follows.
        if (bang && strcasecmp(bang + 1, text) == 0)
            return entry;
        char full[BUF_LINE];
        snprintf(full, sizeof full, "%s%s", key, text);
        // The copy is made before the old text is freed, so the entry stays intact when memory
        // runs out. The node itself stays in place, which keeps its mark, its tag and the index
        // pointer valid, since the key is the same.
        char *copy = strdup(full);
        if (!copy)
            return entry;
        free(entry->text);
        entry->text = copy;
        if (changed)
            *changed = 1;
        return entry;
    }
    case IAL_RENAME:
        if (text && text[0]) {
            const char *bang = strchr(entry->text, '!');
            char new_key[BUF_NAME];
            ial_key_of(text, new_key);
            if (!bang) {
                ial_unlink(conn, letter, entry, key);
                if (changed)
                    *changed = 1;
                return nullptr;
            }
            char full[BUF_LINE];
            // With "bob!u@h" renamed to "al", bang points at "!u@h" and the result is "al!u@h".
            // This has to happen before the unlink, because bang points into the entry's own text.
            snprintf(full, sizeof full, "%s%s", text, bang);
            char *mark = entry->text2;
            // Taking the mark off the node first lets it survive the removal and pass to the new
            // entry.
            entry->text2 = nullptr;
            // The old entry goes before the search for a stale one. After a change of case alone,
            // such as "bob" to "Bob", both keys are equal and the search would otherwise find the
            // entry being moved.
            ial_unlink(conn, letter, entry, key);
            // A stale entry under the new nick goes: one entry per key.
            int stale_letter = 0;
            if (TextLine *stale = ial_find_in(conn, new_key, &stale_letter))
                ial_unlink(conn, stale_letter, stale, new_key);
            TextLine *moved = ial_insert(conn, new_key, full, mark);
            if (changed)
                *changed = 1;
            return moved;
        }
        // A rename without a new nick ends as a removal, as does any operation the switch does not
        // name.
        [[fallthrough]];
    case IAL_REMOVE:
    default:
        ial_unlink(conn, letter, entry, key);
        if (changed)
            *changed = 1;
        return nullptr;
    }
}

// The role of text follows rename: the new nick when it is set, else the address to store. Nothing
// is recorded while ial_enabled is off.
void ial_update_from_prefix(const char *nick, const char *text, char *, int rename, ServerConnection *conn)
{
    if (!conn_is_valid(conn) || !conn->ial_enabled || !nick || !nick[0] || !text || !text[0])
        return;
    char key[BUF_NAME];
    ial_key_of(nick, key);
    int changed = 0;
    ial_op(key, text, rename ? IAL_RENAME : IAL_SET, &changed, conn);
    if (changed) {
        // After a rename the entry stands under the new nick, so that is the one to recolour and
        // check.
        nicklist_recolour_nick(rename ? text : nick);
        notify_check_addresses(rename ? text : nick, conn);
    }
}

int irc_is_nick_on_channels(const char *nick, ServerConnection *conn)
{
    if (!nick || !nick[0] || !conn_is_valid(conn))
        return 0;
    for (Window *w = win_list; w; w = w->next)
        if (ial_is_joined_channel(w, conn) && nicklist_find(w, nick, nullptr))
            return 1;
    return 0;
}

// Removes the addresses of nicks that share no other joined channel with us. It reads the
// channel's nickList, so it has to run while that list is still filled.
void ial_prune_window_nicks(Window *channel, char *)
{
    if (!channel || !win_is_live_record(channel) || !conn_is_valid(channel->connection))
        return;
    ServerConnection *conn = channel->connection;
    int removed = 0;
    for (TextLine *n = channel->nickList; n; n = n->next) {
        int elsewhere = 0;
        // The channel itself is left out, as each of its own nicks would be found there and
        // nothing would be removed.
        for (Window *w = win_list; w && !elsewhere; w = w->next)
            if (w != channel && ial_is_joined_channel(w, conn) && nicklist_find(w, n->text, nullptr))
                elsewhere = 1;
        if (elsewhere)
            continue;
        char key[BUF_NAME];
        ial_key_of(n->text, key);
        int changed = 0;
        ial_op(key, nullptr, IAL_REMOVE, &changed, conn);
        removed |= changed;
    }
    channel->ialState = 0;
    // Redraw and address check run once after the loop instead of once per nick.
    if (removed) {
        nicklist_mark_all();
        notify_check_addresses(nullptr, conn);
    }
}

void ial_remove_nick(Window *window, const char *nick, char *scratch, int force, ServerConnection *conn)
{
    if (window)
        ial_prune_window_nicks(window, scratch);
    if (!nick || !nick[0] || !conn_is_valid(conn))
        return;
    // Without force the entry stays as long as any joined channel still lists the nick. A nick
    // that has left must therefore be out of that channel's nick list before this call.
    if (!force && irc_is_nick_on_channels(nick, conn))
        return;
    char key[BUF_NAME];
    ial_key_of(nick, key);
    int changed = 0;
    ial_op(key, nullptr, IAL_REMOVE, &changed, conn);
    if (changed) {
        nicklist_recolour_nick(nick);
        notify_check_addresses(nick, conn);
    }
}

// For an unknown nick out receives the bare key, such as "bob!", and the result is null; the
// caller must test the result to tell the two apart. The buffer needs room for BUF_NAME
// characters.
IalEntry *ial_get_address(const char *nick, char *out, ServerConnection *conn)
{
    if (out)
        out[0] = 0;
    if (!nick || !nick[0] || !conn_is_valid(conn))
        return nullptr;
    char key[BUF_NAME];
    ial_key_of(nick, key);
    TextLine *entry = ial_op(key, nullptr, IAL_FIND, nullptr, conn);
    if (out)
        buf_copy(out, BUF_NAME, entry ? entry->text : key);
    return entry;
}

// With n above 0 it writes the n-th match to out and returns 1, or 0 when there are fewer. With n
// of 0 or less it writes the number of matches. Matches are counted through the lists a to z, then
// the list for other characters, each in the order of insertion.
int ial_query(const char *mask, const char *channel, int n, const char *property, char *out, ServerConnection *conn)
{
    out[0] = 0;
    if (!mask || !conn_is_valid(conn))
        return 0;
    Window *chan = nullptr;
    if (channel && strcmp(channel, "*") != 0) {
        chan = win_find_by_name(channel, conn);
        if (!chan || chan->kind != WIN_KIND_CHANNEL)
            return 0;
    }
    char full_mask[BUF_LINE];
    buf_copy(full_mask, BUF_LINE, mask);
    // A plain nick pattern is completed to a full address, so "bob*" becomes "bob*!*@*". A mask
    // that holds '!', '@' or '.' is used as given.
    if (strcmp(mask, "*") != 0 && !strpbrk(mask, "!@."))
        buf_append(full_mask, BUF_LINE, "!*@*");
    int count = 0;
    for (TextLine *head : conn->ial_letters) {
        for (TextLine *e = head; e; e = e->next) {
            if (!text_match_wild(full_mask, e->text, 0))
                continue;
            char nick[BUF_NAME];
            buf_copy(nick, BUF_NAME, e->text);
            if (char *bang = strchr(nick, '!'))
                *bang = 0;
            NickEntry *member = chan ? nicklist_find(chan, nick, nullptr) : nullptr;
            if (chan && !member)
                continue;
            // The counter goes up for every match. For n of 0 or less the loop runs to the end, so
            // that count is the total.
            if (++count != n || n <= 0)
                continue;
            const char *bang = strchr(e->text, '!');
            const char *at = bang ? strchr(bang, '@') : nullptr;
            if (!property || !property[0])
                buf_copy(out, BUF_LINE, e->text);
            else if (!strcasecmp(property, "nick"))
                buf_copy(out, BUF_LINE, nick);
            else if (!strcasecmp(property, "addr"))
                buf_copy(out, BUF_LINE, bang ? bang + 1 : "");
            else if (!strcasecmp(property, "user")) {
                // Takes "user@host" first and then cuts it at the '@'.
                buf_copy(out, BUF_LINE, bang ? bang + 1 : "");
                if (char *a = strchr(out, '@'))
                    *a = 0;
            } else if (!strcasecmp(property, "host"))
                buf_copy(out, BUF_LINE, at ? at + 1 : "");
            else if (!strcasecmp(property, "mark"))
                buf_copy(out, BUF_LINE, e->text2 ? e->text2 : "");
            else if (!strcasecmp(property, "pnick") && member) {
                // The member's tag holds its prefix bits in this channel, so the property needs a
                // channel; without one out stays empty although the result is 1.
                char symbols[BUF_NAME] = "";
                irc_prefix_symbols_of_bits(symbols, (int)member->tag, conn);
                snprintf(out, BUF_LINE, "%s%s", symbols, member->text);
            }
            return 1;
        }
    }
    if (n <= 0) {
        snprintf(out, BUF_LINE, "%d", count);
        return 1;
    }
    return 0;
}

namespace {

int ial_idf_common(IdfCall *call, int min_args, int max_args)
{
    // With a range of counts 99 is passed instead of an exact number, and the range is checked
    // below.
    int expected = max_args == min_args ? max_args : 99;
    int r = idf_begin(call, expected);
    if (r != 0)
        return r;
    int count = idf_arg_count(call);
    if (count < min_args || count > max_args)
        return idf_fail(call, IDF_ERR_INVALID);
    const char *mask = idf_arg_text(call, 0);
    const char *channel = max_args == 3 ? idf_arg_text(call, 1) : nullptr;
    // A mask alone asks for the first match. Text that is not a number gives 0 through atoi, which
    // asks for the count.
    int n = 1;
    if (max_args == 3)
        n = atoi(idf_arg_text(call, 2));
    else if (count == 2)
        n = atoi(idf_arg_text(call, 1));
    ServerConnection *conn = call->conn;
    if (!conn_is_valid(conn))
        conn = conn_get_current();
    // The return value is not needed: ial_query empties the value first, so a failed search yields
    // an empty result.
    ial_query(mask, channel, n, idf_property(call), call->value, conn);
    return idf_done(call);
}

}  // namespace

int idf_ial(IdfCall *call)
{
    return ial_idf_common(call, 1, 2);
}

int idf_ialchan(IdfCall *call)
{
    return ial_idf_common(call, 3, 3);
}
