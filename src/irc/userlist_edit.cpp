// Edits of the users list (lines "levels:address[ info]" of the first users file) and the
// operations on comma lists of user levels that those edits and the level commands use.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/resstr.h"
#include "core/text.h"
#include "display/cnick.h"
#include "display/colour.h"
#include "events/scripts.h"
#include "events/services.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "script/records.h"
#include "script/services.h"
#include "win/window.h"

namespace {

// At most this many items of a level list take part.
constexpr int UL_MAX_ITEMS = 41;

// Slots below count hold text; the others may hold leftovers of an earlier use, so read no further
// than count.
struct UlLevels {
    char items[UL_MAX_ITEMS][BUF_LINE];
    int count;
};

// Empty pieces are dropped, so "a,,b" gives two items, and null text gives none. Items past the
// 41st are ignored, and blanks stay part of their item.
void ul_split(const char *text, UlLevels &out)
{
    out.count = 0;
    const char *s = text ? text : "";
    while (*s && out.count < UL_MAX_ITEMS) {
        size_t n = strcspn(s, ",");
        if (n) {
            size_t keep = n < BUF_LINE_CAP ? n : BUF_LINE_CAP;
            memcpy(out.items[out.count], s, keep);
            out.items[out.count][keep] = 0;
            out.count++;
        }
        // Steps by the full length n, not by keep: the cut-off tail of an overlong item would
        // otherwise be taken for another item.
        s += n;
        if (*s == ',')
            s++;
    }
}

// Strips one leading '=', the mark ul_join_item puts on items after the first. ul_same and
// ul_number both go through here, so "=20" and "20" count as the same level.
const char *ul_bare(const char *item)
{
    return *item == '=' ? item + 1 : item;
}

int ul_same(const char *a, const char *b)
{
    return strcasecmp(ul_bare(a), ul_bare(b)) == 0;
}

int ul_index_of(const UlLevels &list, int count, const char *item)
{
    for (int i = 0; i < count; i++)
        if (ul_same(list.items[i], item))
            return i;
    return -1;
}

// The item's number, or -1 when it is not a number.
long ul_number(const char *item)
{
    // "=10" and "10x" both give 10, while "-3" gives -1 because '-' is not a digit. No real number
    // comes out negative here, so callers can test for below 0.
    const char *b = ul_bare(item);
    return isdigit((unsigned char)*b) ? strtol(b, nullptr, 10) : -1;
}

// The first item is written as it stands; later ones get a '=' unless they have one. Joining "10"
// and then "20" gives "10,=20".
void ul_join_item(char *out, const char *item, int first)
{
    if (!first) {
        buf_append(out, BUF_LINE, ",");
        if (*item != '=')
            buf_append(out, BUF_LINE, "=");
    }
    buf_append(out, BUF_LINE, item);
}

// The parts of a users-list line: levels before the colon, the address after it (blanks
// skipped) and the info after the blank that ends the address.
struct UlLine {
    char levels[BUF_LINE];
    char address[BUF_LINE];
    char info[BUF_LINE];
};

// Gives 1 only for a line with a colon and a non-empty address. Without a colon out is left
// untouched, but with an empty address it has already been filled, so a 0 does not mean that out
// kept its old contents.
int ul_parse_line(const char *text, UlLine &out)
{
    const char *colon = text ? strchr(text, ':') : nullptr;
    if (!colon)
        return 0;
    size_t n = (size_t)(colon - text);
    if (n > BUF_LINE_CAP)
        n = BUF_LINE_CAP;
    memcpy(out.levels, text, n);
    out.levels[n] = 0;
    const char *a = colon + 1;
    while (*a == ' ')
        a++;
    size_t an = strcspn(a, " ");
    if (an > BUF_LINE_CAP)
        an = BUF_LINE_CAP;
    memcpy(out.address, a, an);
    out.address[an] = 0;
    // Measured again from a rather than taken from an, which may have been cut: the rest of an
    // overlong address must not end up in the info.
    const char *info = a + strcspn(a, " ");
    if (*info == ' ')
        info++;
    buf_copy(out.info, info);
    return out.address[0] != 0;
}

// Without info no blank is written after the address. out has to be a separate buffer, since it is
// written while the other strings are still being read.
void ul_compose(char *out, const char *levels, const char *address, const char *info)
{
    snprintf(out, BUF_LINE, "%s:%s", levels, address);
    if (info && info[0]) {
        buf_append(out, BUF_LINE, " ");
        buf_append(out, BUF_LINE, info);
    }
}

// line->text is replaced only after realloc has succeeded, so on 0 the line still has its old
// text. text must not point into the line itself, because realloc may move or free that block.
int ul_set_text(TextLine *line, const char *text)
{
    char *t = static_cast<char *>(realloc(line->text, strlen(text) + 1));
    if (!t)
        return 0;
    line->text = t;
    strcpy(t, text);
    return 1;
}

int ul_is_entry(TextLine *l)
{
    return line_comment_class(l) == LINE_CODE && l->text && strchr(l->text, ':');
}

void ul_report(HWND window, int show, const char *text)
{
    if (show && window && win_find_by_hwnd(window))
        irc_seam()->print_line(window, text, colour_ref(COLOUR_INFO));
}

// The users file reaches the disk at once; a failed write leaves it marked changed.
void ul_commit(ScriptFile *users, HWND window, const char *nick, const char *command)
{
    users->modified = 1;
    if (users->path[0] && !scriptfile_save(users))
        script_report_command_error(window, command, users->path, 2);
    cnick_refresh(nick);
}

}  // namespace

// Operations: 0 merges b into a, 1 takes b's items out of a, 2 tells whether they share an item, 3
// and 4 whether some number in a is below or above some number in b. Only 0 and 1 write a list to
// out, the others leave it empty; out may be null when just the result matters. The static lists
// make the function unfit for nested or concurrent calls.
int ulist_levels_op(const char *a_text, const char *b_text, char *out, int operation)
{
    static UlLevels a, b;  // large: kept off the stack
    ul_split(a_text, a);
    ul_split(b_text, b);
    char local[BUF_LINE];
    if (!out)
        out = local;
    // Cleared only after both texts have been split into a and b, so out may be the same buffer as
    // one of the inputs.
    out[0] = 0;
    switch (operation) {
    case 0: {
        int changed = 0;
        UlLevels kept;
        kept.count = 0;
        for (int i = 0; i < a.count; i++) {
            if (ul_index_of(kept, kept.count, a.items[i]) >= 0) {
                changed = 1;
                continue;
            }
            buf_copy(kept.items[kept.count++], a.items[i]);
        }
        int from_b = 0;
        const char *first = nullptr;
        // A first item of b that starts with a digit, without '=', takes over the leading place. a
        // "10,=20" with b "30" gives "30,=10,=20", whereas b "=30" gives "10,=20,=30". With an
        // empty a this step is skipped and the last loop adds b from its start.
        if (kept.count && b.count && isdigit((unsigned char)b.items[0][0])) {
            from_b = 1;
            // Compared with the '=' included, unlike ul_same: a leading "=10" is thus replaced by
            // a plain "10" and counts as a change.
            if (strcasecmp(kept.items[0], b.items[0]) != 0) {
                first = b.items[0];
                changed = 1;
            }
        }
        int placed = 0;
        if (first)
            ul_join_item(out, first, placed++ == 0);
        for (int i = 0; i < kept.count; i++) {
            // The new first level is not listed a second time.
            if (first && ul_same(kept.items[i], first)) {
                changed = 1;
                continue;
            }
            ul_join_item(out, kept.items[i], placed++ == 0);
        }
        for (int i = from_b; i < b.count; i++) {
            if (ul_index_of(kept, kept.count, b.items[i]) >= 0 || (first && ul_same(b.items[i], first)))
                continue;
            int dup = 0;
            for (int j = from_b; j < i && !dup; j++)
                dup = ul_same(b.items[j], b.items[i]);
            if (dup)
                continue;
            ul_join_item(out, b.items[i], placed++ == 0);
            changed = 1;
        }
        return changed;
    }
    case 1: {
        // An empty a counts as a removal, so ulist_remove_user deletes an entry that has no levels
        // whichever levels it was asked to take away.
        int removed = a.count == 0;
        for (int i = 0; i < a.count; i++) {
            if (ul_index_of(b, b.count, a.items[i]) >= 0) {
                removed = 1;
                continue;
            }
            // Joined with a bare comma, not through ul_join_item, so the remaining items stay as
            // they were: "10,=20,=30" without "10" becomes "=20,=30".
            if (out[0])
                buf_append(out, BUF_LINE, ",");
            buf_append(out, BUF_LINE, a.items[i]);
        }
        return removed;
    }
    case 2:
        for (int i = 0; i < a.count; i++)
            if (ul_index_of(b, b.count, a.items[i]) >= 0)
                return 1;
        return 0;
    case 3:
    case 4:
        // One fitting pair is enough, so both operations can be true for the same lists: with a
        // "10,=50" and b "20", 3 holds through 10 and 4 through 50. Items that are not numbers
        // take no part.
        for (int i = 0; i < a.count; i++) {
            long x = ul_number(a.items[i]);
            if (x < 0)
                continue;
            for (int j = 0; j < b.count; j++) {
                long y = ul_number(b.items[j]);
                if (y >= 0 && (operation == 3 ? x < y : x > y))
                    return 1;
            }
        }
        return 0;
    default:
        return 0;
    }
}

// Mode 2 changes only the info of an existing entry, mode 0 merges the levels into an existing
// entry, and every other case writes a fresh entry that takes the place of an old one with the
// same address. Gives 0 when there is no users file or address, no level to store, no entry for
// mode 2, or no memory.
int ulist_add_user(const char *nick, const char *levels, int mode, HWND window, const char *address,
                   const char *info, int show)
{
    ScriptFile *users = remote_find_file_of_type(0);
    if (!users || !address || !address[0])
        return 0;
    nick = nick ? nick : "";
    info = info ? info : "";
    TextLine *found = nullptr;
    UlLine old{};
    // old is overwritten by each entry parsed on the way, so after a search without a match it
    // describes some other user. Use it only when found is set.
    for (TextLine *l = users->lines; l; l = l->next)
        if (ul_is_entry(l) && ul_parse_line(l->text, old) && !strcasecmp(old.address, address)) {
            found = l;
            break;
        }
    const char *command = mode == 2 ? "iuser" : "auser";
    char text[BUF_LINE], format[BUF_LINE], message[BUF_LINE];
    if (mode == 2) {
        if (!found)
            return 0;
        // The given info is stored even when empty, which clears the old one; the other two
        // branches keep the old info in that case.
        ul_compose(text, old.levels, old.address, info);
        if (!ul_set_text(found, text)) {
            script_report_command_error(window, command, nullptr, 2);
            return 0;
        }
        res_string(5807, format);
        snprintf(message, sizeof message, format, address);
    } else if (mode == 0 && found) {
        char merged[BUF_LINE];
        // The result is not looked at: a merge that adds nothing still rewrites the line, saves
        // and reports.
        ulist_levels_op(old.levels, levels, merged, 0);
        if (!merged[0])
            return 0;
        ul_compose(text, merged, address, info[0] ? info : old.info);
        if (!ul_set_text(found, text)) {
            script_report_command_error(window, command, nullptr, 2);
            return 0;
        }
        res_string(5801, format);
        snprintf(message, sizeof message, format, nick);
        if (strcasecmp(nick, address) != 0) {
            char tail[BUF_LINE];
            snprintf(tail, sizeof tail, " (%s)", address);
            buf_append(message, BUF_LINE, tail);
        }
    } else {
        char normal[BUF_LINE];
        // Merging into an empty list serves to normalise the levels: "5,5,6" becomes "5,=6".
        ulist_levels_op("", levels, normal, 0);
        if (!normal[0])
            return 0;
        ul_compose(text, normal, address, info[0] ? info : found ? old.info : "");
        TextLine *head = list_append(users->lines, text, 0);
        if (!head) {
            script_report_command_error(window, command, nullptr, 2);
            return 0;
        }
        users->lines = head;
        line_set_owner(head->prev, users);
        // The old entry goes only after the new one is in the list, so running out of memory above
        // loses nothing. The replaced user moves to the end of the file.
        if (found)
            users->lines = list_remove(users->lines, found);
        if (strcasecmp(nick, address) != 0) {
            res_string(5803, format);
            snprintf(message, sizeof message, format, nick, address);
        } else {
            res_string(5802, format);
            snprintf(message, sizeof message, format, nick);
        }
    }
    ul_commit(users, window, nick, command);
    ul_report(window, show, message);
    return 1;
}

// Without levels every matching entry is deleted; with levels only those are taken out, and an
// entry left with none is deleted too. The whole list is searched, and the file is saved once
// after the loop.
int ulist_remove_user(const char *address, const char *levels, HWND window, int show)
{
    ScriptFile *users = remote_find_file_of_type(0);
    if (!users || !address || !address[0])
        return 0;
    // "nick!" stands for every address of that nick.
    size_t alen = strlen(address);
    int by_nick = address[alen - 1] == '!';
    size_t nick_len = by_nick ? alen - 1 : alen;
    int given = levels && levels[0];
    int matched = 0, removed = 0, lowered = 0;
    UlLine parts{};
    for (TextLine *l = users->lines; l;) {
        // Taken before the line can be removed, as l may be gone by the end of the pass.
        TextLine *next = l->next;
        if (!ul_is_entry(l) || !ul_parse_line(l->text, parts)) {
            l = next;
            continue;
        }
        // "Bob!" has nick_len 3 and matches "bob" and "bob!*@host", but not "bobby!*@host", whose
        // fourth character is neither the end nor '!'. The prefix test comes first, so index
        // nick_len is within the address.
        int hit = by_nick ? !strncasecmp(parts.address, address, nick_len) &&
                                (parts.address[nick_len] == 0 || parts.address[nick_len] == '!')
                          : !strcasecmp(parts.address, address);
        if (!hit) {
            l = next;
            continue;
        }
        matched = 1;
        char remaining[BUF_LINE];
        if (given && !ulist_levels_op(parts.levels, levels, remaining, 1)) {
            l = next;
            continue;
        }
        // remaining has been filled only when given is set, so given must be tested first.
        if (given && remaining[0]) {
            char text[BUF_LINE];
            ul_compose(text, remaining, parts.address, parts.info);
            if (ul_set_text(l, text))
                lowered = 1;
        } else {
            users->lines = list_remove(users->lines, l);
            removed = 1;
        }
        l = next;
    }
    char format[BUF_LINE], message[BUF_LINE];
    if (!matched) {
        res_string(5806, format);
        snprintf(message, sizeof message, format, address);
        ul_report(window, show, message);
        return 0;
    }
    // Entries matched but none held the given levels: nothing is saved and no message appears.
    if (!removed && !lowered)
        return 0;
    ul_commit(users, window, address, "ruser");
    // When some entries were deleted and others only lost levels, the message for deletion is
    // used.
    res_string(removed ? 5805 : 5804, format);
    snprintf(message, sizeof message, format, address);
    ul_report(window, show, message);
    return 1;
}
