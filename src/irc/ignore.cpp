// The ignore list: control-list entries mask[,type...][,"network"], the edits /ignore and
// the address book make, and the timed entries that remove themselves.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/match.h"
#include "core/options.h"
#include "core/sysutil.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "dialogs/services.h"
#include "display/cnick.h"
#include "display/colour.h"
#include "display/print.h"
#include "irc/engine.h"
#include "irc/helpers.h"

// Timers for entries of the ignore list, kept in a list of their own. A node holds the mask in
// text, the network or "*" in text2, the time left in tag and the report flag in num1. It does not
// point to its ignore entry but finds it again through ignore_match, so either list can change on
// its own until ignore_timed_prune drops timers without an entry.
TextLine *ignore_timed_list = nullptr;
int ignore_timed_count = 0;

// Cuts the quoted network off the end of text and returns it: from mask,all,"Net" it returns Net
// and leaves mask,all. Without a quoted last part text stays as it is and the result is empty. The
// result lies in a static buffer that the next call overwrites, so callers copy it at once.
char *ulist_split_network(char *text)
{
    static char network[BUF_NAME];
    network[0] = 0;
    if (!text)
        return network;
    char *comma = strrchr(text, ',');
    char *part = comma ? comma + 1 : text;
    while (*part == ' ')
        part++;
    if (*part != '"')
        return network;
    buf_copy(network, BUF_NAME, part + 1);
    if (char *close = strchr(network, '"'))
        *close = 0;
    // The whole text was the network, so nothing else remains.
    if (comma)
        *comma = 0;
    else
        text[0] = 0;
    return network;
}

namespace {

// Scratch flag on control-list nodes: the entry is an exclude entry in this match.
intptr_t &ignore_exclude_mark(TextLine *e) { return e->num1; }

// The entry split into its mask (before the first comma, cut at a blank), its type list
// (without the network part) and its network.
struct IgnoreParts {
    char mask[BUF_LINE];
    char types[BUF_LINE];
    char network[BUF_NAME];
    int has_types;
};

// Works on a copy, since taking off the network writes into the text. The network has to go first,
// or it would end up in the type list: mask,text,"Net" gives the types "text", while mask,"Net"
// gives none and has_types 0.
void ignore_split(const char *text, IgnoreParts &p)
{
    char copy[BUF_LINE];
    buf_copy(copy, BUF_LINE, text);
    buf_copy(p.network, BUF_NAME, ulist_split_network(copy));
    char *comma = strchr(copy, ',');
    p.types[0] = 0;
    if (comma) {
        *comma = 0;
        buf_copy(p.types, BUF_LINE, comma + 1);
    }
    p.has_types = p.types[0] != 0;
    buf_copy(p.mask, BUF_LINE, copy);
    if (char *blank = strchr(p.mask, ' '))
        *blank = 0;
}

// Word is one of the comma-separated items of list (blanks around items ignored, no case).
int ignore_has_type(const char *list, const char *word)
{
    const char *s = list;
    size_t wl = strlen(word);
    while (*s) {
        while (*s == ' ')
            s++;
        const char *end = strchr(s, ',');
        size_t len = end ? (size_t)(end - s) : strlen(s);
        // Trailing blanks are left out of the length, so in "text , notice" the first item has
        // length 4 and equals "text". Comparing lengths first keeps "text" from matching a longer
        // item.
        size_t trimmed = len;
        while (trimmed && s[trimmed - 1] == ' ')
            trimmed--;
        if (trimmed == wl && strncasecmp(s, word, wl) == 0)
            return 1;
        if (!end)
            break;
        s = end + 1;
    }
    return 0;
}

int ignore_contains(const char *haystack, const char *needle)
{
    return text_find_nocase(haystack, needle) != nullptr;
}

// The network "*" lets every entry pass. An entry bound to the asked network passes too. An
// unbound entry passes when the network was derived from the connection, but not when the caller
// named one, so that an edit for one network leaves the general entry alone.
int ignore_network_passes(const IgnoreParts &p, const char *network, int given)
{
    if (!strcmp(network, "*"))
        return 1;
    if (p.network[0] && !strcasecmp(p.network, network))
        return 1;
    return !given && !p.network[0];
}

int ignore_mask_matches(const IgnoreParts &p, const char *address, int typed)
{
    if (!p.mask[0])
        return 0;
    // Without a type, an address that holds wildcards is itself a mask being looked up, so it must
    // equal the stored mask. Otherwise a search for *!*@host would find the broader entry *!*@*
    // and the edit would change that one.
    if (!typed && strpbrk(address, "*?"))
        return strcasecmp(p.mask, address) == 0;
    return text_match_wild(p.mask, address, 0);
}

void ignore_lower(char *text)
{
    for (; *text; text++)
        *text = (char)tolower((unsigned char)*text);
}

// The status window of the connection on that network, else of the current connection.
ServerConnection *ignore_conn_of_network(const char *network)
{
    if (network && network[0] && strcmp(network, "*") != 0)
        for (ServerConnection *c = conn_list; c; c = c->next) {
            char name[BUF_NAME] = "";
            if (conn_get_network_name(name, c) && !strcasecmp(name, network))
                return c;
        }
    return conn_get_current();
}

}  // namespace

void ulist_show_edit(HWND window, int id, const char *mask, int seconds)
{
    char format[BUF_LINE], text[BUF_LINE];
    res_string(id, format);
    // The format of this message takes the seconds as well as the mask; the others take the mask
    // alone.
    if (id == 3203)
        snprintf(text, sizeof text, format, mask, seconds);
    else
        snprintf(text, sizeof text, format, mask);
    uint32_t colour = colour_ref(COLOUR_INFO2);
    win_add_separator(window, colour);
    irc_seam()->add_line(window, text, colour);
    win_add_separator(window, colour);
}

void ulist_switch_on(OptionKey option)
{
    // Settings are written just when the option really changes.
    if (option_get(option))
        return;
    option_set(option, 1);
    settings_save_options();
}

// Serves two kinds of question. With a type it tells whether a message is ignored, and exclude
// entries are weighed first. Without a type it finds the entry an edit or a timer means, exclude
// entries included. The returned node belongs to ignore_list and must not be used after it is
// removed from there.
TextLine *ignore_match(const char *address, const char *type, const char *network, ServerConnection *conn)
{
    if (!address || !address[0])
        return nullptr;
    int given = network && network[0];
    char own[BUF_NAME] = "";
    if (!given && conn_is_valid(conn))
        conn_get_network_name(own, conn);
    const char *net = given ? network : own;
    int typed = type && type[0];
    IgnoreParts p;
    if (typed) {
        for (TextLine *e = ignore_list; e; e = e->next) {
            // The mark is scratch data of this one call, so it is cleared for each entry before it
            // is judged. The second loop relies on it to pass over exclude entries.
            ignore_exclude_mark(e) = 0;
            ignore_split(e->text, p);
            if (!ignore_network_passes(p, net, given) || !ignore_contains(p.types, "exclude"))
                continue;
            ignore_exclude_mark(e) = 1;
            if (!ignore_mask_matches(p, address, 1))
                continue;
            if (!strcasecmp(type, "exclude"))
                return e;
            // A matching entry with "exclude" alone, asked for the type "text", ends the search
            // with null before any ordinary entry is tried.
            if (!ignore_contains(p.types, type))
                return nullptr;
        }
    }
    for (TextLine *e = ignore_list; e; e = e->next) {
        if (typed && ignore_exclude_mark(e))
            continue;
        ignore_split(e->text, p);
        if (!ignore_network_passes(p, net, given) || !ignore_mask_matches(p, address, typed))
            continue;
        // An entry without types covers everything, and a question without a type takes the first
        // entry whose mask and network fit.
        if (!p.has_types || !typed)
            return e;
        char collapsed[BUF_LINE];
        buf_copy(collapsed, BUF_LINE, p.types);
        ignore_lower(collapsed);
        text_collapse_char(collapsed, ' ');
        if (strstr(collapsed, "all") || ignore_has_type(p.types, type))
            return e;
    }
    return nullptr;
}

void ignore_edit_types(TextLine *existing, const char *mask, const char *types, int add, char *out)
{
    control_edit_items(existing, mask, types, add, 1, out);
}

// Builds the new text of an entry in out and leaves the list itself to the caller. An empty out
// after a removal means that nothing of the entry is left. The edits of types keep the mask as the
// caller spells it.
void control_edit_items(TextLine *existing, const char *mask, const char *types, int add, int edit_network,
                        char *out)
{
    out[0] = 0;
    char given[BUF_LINE] = "";
    buf_copy(given, BUF_LINE, types ? types : "");
    char network[BUF_NAME];
    buf_copy(network, BUF_NAME, ulist_split_network(given));
    // Zeroed, so that without an existing entry it reads as one with no types and no network.
    IgnoreParts old{};
    if (existing)
        ignore_split(existing->text, old);
    // A network-bound entry stays bound to its network unless the edit may name another.
    const char *keep_network = (edit_network && network[0]) || !existing ? network : old.network;
    if (!add) {
        // Without types to take away, or with an entry that has none, out stays empty and the
        // entry goes as a whole.
        if (!existing || !old.has_types || !types)
            return;
        buf_copy(out, BUF_LINE, mask);
        int kept = 0;
        char list[BUF_LINE];
        buf_copy(list, BUF_LINE, old.types);
        for (char *tok = strtok(list, ","); tok; tok = strtok(nullptr, ",")) {
            while (*tok == ' ')
                tok++;
            // Keeps each old type that is not in the given list: taking "text" from
            // mask,text,notice leaves mask,notice.
            if (!*tok || ignore_has_type(given, tok))
                continue;
            buf_append(out, BUF_LINE, ",");
            buf_append(out, BUF_LINE, tok);
            kept++;
        }
        if (!kept) {
            out[0] = 0;
            return;
        }
    } else if (existing && old.has_types) {
        // Old types stay and new ones are added once: mask,text with "text,Notice" becomes
        // mask,text,notice. Lowering starts after the mask, so the case of the mask is kept.
        snprintf(out, BUF_LINE, "%s,%s", mask, old.types);
        ignore_lower(out + strlen(mask));
        char list[BUF_LINE];
        buf_copy(list, BUF_LINE, given);
        for (char *tok = strtok(list, ","); tok; tok = strtok(nullptr, ",")) {
            while (*tok == ' ')
                tok++;
            if (!*tok || ignore_has_type(old.types, tok))
                continue;
            char word[BUF_LINE];
            buf_copy(word, BUF_LINE, tok);
            ignore_lower(word);
            buf_append(out, BUF_LINE, ",");
            buf_append(out, BUF_LINE, word);
        }
    } else {
        // Covers a new entry and an existing one without types. The latter covered every type and
        // is now narrowed to the given ones.
        buf_copy(out, BUF_LINE, mask);
        if (given[0]) {
            if (given[0] != ',')
                buf_append(out, BUF_LINE, ",");
            buf_append(out, BUF_LINE, given);
        }
    }
    if (keep_network[0]) {
        // The four extra characters hold the comma, the two quotes and the end of the string. The
        // network has to be appended last, because ulist_split_network looks for it behind the
        // last comma.
        char tail[BUF_NAME + 4];
        snprintf(tail, sizeof tail, ",\"%s\"", keep_network);
        buf_append(out, BUF_LINE, tail);
    }
}

// Operation 1 adds, 0 adds when no entry is found and removes otherwise, and any other value
// removes. An edited entry is taken out and appended again, so it moves to the end of the list.
void ignore_edit(HWND window, int operation, const char *mask_in, const char *types, int seconds, int show,
                 ServerConnection *conn)
{
    if (!mask_in)
        return;
    char mask[BUF_PATH];
    buf_copy(mask, BUF_PATH, mask_in);
    // A comma separates the fields of an entry, so one inside the mask would make the rest read as
    // a type.
    text_remove_char(mask, ',');
    if (char *blank = strchr(mask, ' '))
        *blank = 0;
    mask_complete_address(mask);
    if (!mask[0])
        return;
    const char *network = nullptr;
    char split[BUF_LINE];
    char bound_network[BUF_NAME] = "";
    if (types) {
        buf_copy(split, BUF_LINE, types);
        buf_copy(bound_network, BUF_NAME, ulist_split_network(split));
        // With types but no network among them the search covers entries of all networks. Without
        // types network stays null, and ignore_match goes by the connection's own network plus the
        // unbound entries.
        network = bound_network[0] ? bound_network : "*";
    }
    TextLine *existing = ignore_match(mask, nullptr, network, conn);
    char out[BUF_LINE];
    int message = 0;
    if (operation == 1 || (operation == 0 && !existing)) {
        // Has to come before list_remove, as it reads the text of the existing entry.
        ignore_edit_types(existing, mask, types, 1, out);
        if (existing)
            ignore_list = list_remove(ignore_list, existing);
        if (out[0]) {
            if (TextLine *head = list_append(ignore_list, out, 0))
                ignore_list = head;
        }
        message = existing ? 3201 : seconds > 0 ? 3203 : 3202;
        if (seconds > 0)
            ignore_timed_add(mask, seconds, show, bound_network[0] != 0, conn);
        ulist_switch_on(OPT_IGNORE_ON);
    } else {
        ignore_edit_types(existing, mask, types, 0, out);
        if (!existing) {
            message = 3205;
        } else {
            ignore_list = list_remove(ignore_list, existing);
            message = 3204;
            // Some types are left, so the shortened entry goes back into the list and the message
            // tells of a change instead of a removal.
            if (out[0] && strcasecmp(out, mask) != 0) {
                if (TextLine *head = list_append(ignore_list, out, 0))
                    ignore_list = head;
                message = 3201;
            }
        }
    }
    // Message 3205 means that no entry was found to remove, so there is nothing to save.
    if (message != 3205)
        control_ini_save(1);
    if (show && window)
        ulist_show_edit(window, message, mask, seconds);
    // Runs after the list has its final form: a timer just added finds its entry and stays, while
    // the timer of a removed entry goes.
    ignore_timed_prune();
    nicklist_mark_all();
}

void ignore_timed_add(const char *mask, int seconds, int report, int use_network, ServerConnection *conn)
{
    if (!mask || !mask[0])
        return;
    char network[BUF_NAME] = "";
    if (use_network && conn_is_valid(conn))
        conn_get_network_name(network, conn);
    if (!network[0])
        buf_copy(network, "*");
    // A timer for the same mask and network is replaced, so the new time counts and not the older,
    // perhaps shorter one. The next pointer is read before the node may be removed.
    for (TextLine *e = ignore_timed_list; e;) {
        TextLine *next = e->next;
        if (!strcasecmp(e->text, mask) && e->text2 && !strcasecmp(e->text2, network))
            ignore_timed_list = list_remove(ignore_timed_list, e);
        e = next;
    }
    TextLine *head = list_push_front(ignore_timed_list, mask, 0, seconds);
    if (!head)
        return;
    ignore_timed_list = head;
    head->text2 = strdup(network);
    head->num1 = report;
    ignore_timed_count = list_count(ignore_timed_list);
}

// Mode 0 takes one off each timer and ends those that reach 0. Modes 1 and 2 end all timers at
// once, whatever time they have left.
void ignore_timed_tick(int mode)
{
    if (mode == 1)
        mode = 2;
    int ended = 0;
    for (TextLine *e = ignore_timed_list; e;) {
        TextLine *next = e->next;
        if (mode == 0) {
            e->tag--;
            // While addrbook_hwnd is set a timer that runs out is held at 1. The first mode 0 call
            // after it is cleared brings it to 0 and ends it.
            if (e->tag <= 0 && addrbook_hwnd)
                e->tag = 1;
        }
        if (mode == 2 || e->tag <= 0) {
            const char *network = e->text2 ? e->text2 : "*";
            // The entry may have been removed by hand already; then nothing is reported and just
            // the timer goes.
            if (TextLine *entry = ignore_match(e->text, nullptr, network, nullptr)) {
                ignore_list = list_remove(ignore_list, entry);
                if (e->num1) {
                    ServerConnection *c = ignore_conn_of_network(network);
                    if (c && c->status_window) {
                        char format[BUF_LINE], text[BUF_LINE];
                        res_string(3204, format);
                        snprintf(text, sizeof text, format, e->text);
                        irc_seam()->print_line(c->status_window, text, colour_ref(COLOUR_INFO2));
                    }
                }
            }
            // The timer goes last, because the network and the reported mask are read from its
            // node.
            ignore_timed_list = list_remove(ignore_timed_list, e);
            ended = 1;
        }
        e = next;
    }
    ignore_timed_count = list_count(ignore_timed_list);
    // One save and one redraw cover all timers that ended in this pass.
    if (ended) {
        control_ini_save(1);
        nicklist_mark_all();
    }
}

void ignore_timed_prune()
{
    for (TextLine *e = ignore_timed_list; e;) {
        TextLine *next = e->next;
        // The lookup takes the same mask and the same "*" fallback as ignore_timed_tick, so a
        // timer is kept exactly when that function could still find an entry for it.
        if (!ignore_match(e->text, nullptr, e->text2 ? e->text2 : "*", nullptr))
            ignore_timed_list = list_remove(ignore_timed_list, e);
        e = next;
    }
    ignore_timed_count = list_count(ignore_timed_list);
}

// Returns 1 when the sender of the line is ignored for this type. The address is put together as
// nick!user@host from the first word and user_host. No network is named, so entries bound to the
// connection's own network and unbound entries both apply.
int irc_ignore_test(ServerLine *line, const char *type)
{
    if (!line || !line->user_host || !line->user_host[0] || !line->words[0] || !option_get(OPT_IGNORE_ON))
        return 0;
    char address[BUF_LINE];
    snprintf(address, sizeof address, "%s!%s", line->words[0], line->user_host);
    ignore_lower(address);
    return ignore_match(address, type, nullptr, line->conn) != nullptr;
}
