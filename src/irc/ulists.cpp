// Lookups in the auto-op, auto-voice and protect lists: entries mask[,#channel...][,"network"].
#include <cstring>
#include <strings.h>

#include "core/match.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/text.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "display/cnick.h"

namespace {

// One list entry taken apart by ulist_parts, which the match functions read in place of the raw
// text. An entry such as bob!*@*,#a,#b gives the mask bob!*@*, the channels #a,#b and an empty
// network.
struct UlistParts {
    char mask[BUF_LINE];
    char channels[BUF_LINE];  // the comma parts after the mask, without the network
    char network[BUF_NAME];
};

// The network comes off first, or it would be taken for a channel. The comma cut comes before the
// space cut, so a space between channels does not lose the channels after it.
void ulist_parts(const char *text, UlistParts &p)
{
    buf_copy(p.mask, text);
    buf_copy(p.network, ulist_split_network(p.mask));
    p.channels[0] = 0;
    if (char *comma = strchr(p.mask, ',')) {
        buf_copy(p.channels, comma + 1);
        *comma = 0;
    }
    p.mask[strcspn(p.mask, " ")] = 0;
}

// The network filter shared with the ignore list: a network given (or else the
// connection's); "*" passes everything.
int ulist_network_passes(const UlistParts &p, const char *network, ServerConnection *conn)
{
    int given = network && network[0];
    char own[BUF_NAME];
    own[0] = 0;
    if (!given && conn_is_valid(conn))
        conn_get_network_name(own, conn);
    const char *net = given ? network : own;
    if (!strcmp(net, "*"))
        return 1;
    if (p.network[0] && !strcasecmp(p.network, net))
        return 1;
    // An entry without a network passes only when the caller named none: a search for a given
    // network finds just the entries bound to it.
    return !given && !p.network[0];
}

int ulist_lists_channel(const UlistParts &p, const char *channel)
{
    char list[BUF_LINE];
    // strtok_r writes into the text it splits, so it works on a copy. It also skips empty parts,
    // so #a,,#b lists two channels.
    buf_copy(list, p.channels);
    char *save = nullptr;
    for (char *c = strtok_r(list, ",", &save); c; c = strtok_r(nullptr, ",", &save)) {
        while (*c == ' ')
            c++;
        c[strcspn(c, " ")] = 0;
        if (*c && !strcasecmp(c, channel))
            return 1;
    }
    return 0;
}

typedef int (*UlistMatch)(const UlistParts &p, const char *who, ServerConnection *conn);

int ulist_address_matches(const UlistParts &p, const char *address, ServerConnection *)
{
    return p.mask[0] && text_match_wild(p.mask, address, 0);
}

// A protect entry: a plain nick, or a mask the nick's known address matches.
int ulist_protect_matches(const UlistParts &p, const char *nick, ServerConnection *conn)
{
    if (!p.mask[0])
        return 0;
    // Only an entry with both ! and @ is matched as a mask; anything else is compared as a whole
    // nick, so a * in it has no wildcard effect.
    if (strchr(p.mask, '!') && strchr(p.mask, '@')) {
        if (strpbrk(nick, "!@"))
            return text_match_wild(p.mask, nick, 0);
        char address[BUF_NAME];
        return ial_get_address(nick, address, conn) && text_match_wild(p.mask, address, 0);
    }
    return !strcasecmp(p.mask, nick);
}

// Walks the list in order and returns the entry node itself, not a copy, so that ulist_edit can
// take it out of the list. A null or empty channel skips the channel test, and an entry without
// channels holds for every channel.
TextLine *ulist_find(TextLine *list, const char *who, const char *channel, const char *network,
                     ServerConnection *conn, UlistMatch match)
{
    if (!who || !who[0])
        return nullptr;
    UlistParts p;
    for (TextLine *e = list; e; e = e->next) {
        ulist_parts(e->text, p);
        if (!ulist_network_passes(p, network, conn) || !match(p, who, conn))
            continue;
        // The first match decides: a channel list that lacks the channel hides later entries.
        if (channel && channel[0] && p.channels[0] && !ulist_lists_channel(p, channel))
            return nullptr;
        return e;
    }
    return nullptr;
}

}  // namespace

TextLine *aop_find_entry_for_channel(const char *address, const char *channel, const char *network,
                                     ServerConnection *conn)
{
    return ulist_find(aop_list, address, channel, network, conn, ulist_address_matches);
}

TextLine *avoice_find_entry_for_channel(const char *address, const char *channel, const char *network,
                                        ServerConnection *conn)
{
    return ulist_find(avoice_list, address, channel, network, conn, ulist_address_matches);
}

TextLine *protect_find_entry_for_channel(const char *nick_or_address, const char *channel, const char *network,
                                         ServerConnection *conn)
{
    return ulist_find(protect_list, nick_or_address, channel, network, conn, ulist_protect_matches);
}

void ulist_edit_channels(TextLine *existing, const char *mask, const char *channels, int add, char *out)
{
    control_edit_items(existing, mask, channels, add, 0, out);
}

namespace {

// What sets one of the three control lists apart from the others.
struct UlistKind {
    // The address of the list head, since adding or removing an entry can change the head.
    TextLine **list;
    OptionKey option;
    int control_flag;  // its section in control.ini
    int full_mask;  // the mask is always completed to nick!user@host
    // Numbers that ulist_edit hands to ulist_show_edit. not_found also marks an edit that changed
    // nothing, so within a kind it must differ from the other four.
    int updated_channels, updated, added, removed, not_found;
    TextLine *(*find)(const char *, const char *, const char *, ServerConnection *);
};

const UlistKind ulist_aop = {&aop_list, OPT_AUTO_OP_ON, 2, 1, 401, 402, 403, 404, 405, aop_find_entry_for_channel};
const UlistKind ulist_avoice = {&avoice_list, OPT_AUTO_VOICE_ON, 4, 1, 5951, 5952, 5953, 5954, 5955,
                                avoice_find_entry_for_channel};
// full_mask is 0 so that a plain nick stays a nick and is compared as one. 4501 stands twice: an
// update gives the same message with or without channels.
const UlistKind ulist_protect = {&protect_list, OPT_PROTECT_ON, 8, 0, 4501, 4501, 4502, 4503, 4504,
                                 protect_find_entry_for_channel};

// Operation 1 adds, 0 adds when no entry is found and removes otherwise, and other values remove.
// A null mask, or one with nothing left before the first space, changes nothing.
void ulist_edit(const UlistKind &k, HWND window, int operation, const char *mask_in, const char *channels, int show,
                ServerConnection *conn)
{
    if (!mask_in)
        return;
    char mask[BUF_LINE];
    buf_copy(mask, mask_in);
    // Commas separate the parts of an entry, so the mask must not hold one.
    text_remove_char(mask, ',');
    mask[strcspn(mask, " ")] = 0;
    if (!mask[0])
        return;
    if (k.full_mask || strpbrk(mask, "!@"))
        mask_complete_address(mask);
    const char *network = nullptr;
    char bound[BUF_NAME] = "";
    // Channels given without a network search with *, which finds the entry whatever its network;
    // with no channels at all the filter falls back to the connection's network.
    if (channels) {
        char split[BUF_LINE];
        buf_copy(split, channels);
        buf_copy(bound, ulist_split_network(split));
        network = bound[0] ? bound : "*";
    }
    TextLine *existing = k.find(mask, nullptr, network, conn);
    char out[BUF_LINE];
    int message;
    if (operation == 1 || (operation == 0 && !existing)) {
        // The new text is built while existing is still in the list, because it is made from that
        // entry.
        ulist_edit_channels(existing, mask, channels, 1, out);
        if (existing)
            *k.list = list_remove(*k.list, existing);
        if (out[0])
            if (TextLine *head = list_append(*k.list, out, 0))
                *k.list = head;
        message = !existing ? k.added : channels ? k.updated_channels : k.updated;
        ulist_switch_on(k.option);
    } else {
        ulist_edit_channels(existing, mask, channels, 0, out);
        if (!existing) {
            message = k.not_found;
        } else {
            *k.list = list_remove(*k.list, existing);
            message = k.removed;
            // For the mask a!*@*, an out of a!*@*,#y is put back and reported as an update; an out
            // of just a!*@* means the whole entry goes.
            if (out[0] && strcasecmp(out, mask) != 0) {
                if (TextLine *head = list_append(*k.list, out, 0))
                    *k.list = head;
                message = channels ? k.updated_channels : k.updated;
            }
        }
    }
    if (message != k.not_found)
        control_ini_save(k.control_flag);
    if (show && window)
        ulist_show_edit(window, message, mask, 0);
    nicklist_mark_all();
}

}  // namespace

void aop_edit(HWND window, int operation, const char *mask, const char *channels, int show, ServerConnection *conn)
{
    ulist_edit(ulist_aop, window, operation, mask, channels, show, conn);
}

void avoice_edit(HWND window, int operation, const char *mask, const char *channels, int show, ServerConnection *conn)
{
    ulist_edit(ulist_avoice, window, operation, mask, channels, show, conn);
}

void protect_edit(HWND window, int operation, const char *mask, const char *channels, int show,
                  ServerConnection *conn)
{
    ulist_edit(ulist_protect, window, operation, mask, channels, show, conn);
}
