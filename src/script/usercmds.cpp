// User-list commands: the ignore, auto-op, auto-voice and protect lists, the users list of
// the remote scripts, the address book lookups, the notify list and the address list.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "core/match.h"
#include "core/options.h"
#include "display/print.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "display/cnick.h"
#include "display/colour.h"
#include "display/nicklist.h"
#include "events/scripts.h"
#include "events/services.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "irc/services.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"
#include "app/frame.h"
#include "win/window.h"

namespace {

// Edits and shows lists of users: control lists, the users list of remote scripts, the notify list
// and the address list, plus address book lookups. The control list commands share one parser,
// driven by a ControlList record that supplies the list, its option, messages and edit function.
// Where a mask type is asked for, the address comes from the address list; if it is not there, a
// userhost request is queued with what is needed to finish the change. Pointers to connections are
// checked first, since they can outlive the connection. Changes to a list are usually followed by
// a save and by marking the nick lists for redrawing.
constexpr int UCMD_IGNORE_KIND = 3;
constexpr int UCMD_NETWORK_MAX = 256;
constexpr int UCMD_USERS_HEADER = 956;
constexpr int UCMD_USERS_END = 957;
constexpr int UCMD_RLEVEL_DONE = 920;
constexpr int UCMD_RLEVEL_NONE = 921;
constexpr int UCMD_FLUSH_DONE = 806;
constexpr int UCMD_FLUSH_NONE = 807;
constexpr int UCMD_DLEVEL = 739;
constexpr int UCMD_UWHO = 964;
constexpr int UCMD_UWHO_STATUS = 165;
constexpr int UCMD_ABOOK_COMMAND = 156;
constexpr int UCMD_ABOOK_OPEN = 5;
constexpr int UCMD_NOTIFY_ON = 849;
constexpr int UCMD_NOTIFY_OFF = 850;
constexpr int UCMD_NOTIFY_ABSENT = 851;
constexpr int UCMD_NOTIFY_REMOVED = 852;
constexpr int UCMD_NOTIFY_PRESENT = 853;
constexpr int UCMD_NOTIFY_ADDED = 854;
constexpr int UCMD_NOTIFY_EMPTY = 864;
constexpr int UCMD_NOTIFY_HEADER = 865;
constexpr int UCMD_NOTIFY_RESET_QUIET = 3;
constexpr int UCMD_NOTIFY_RESET_CLEAR = 5;
constexpr int UCMD_IAL_ON = 866;
constexpr int UCMD_IAL_OFF = 867;
constexpr int UCMD_IAL_MARK = 860;
constexpr int UCMD_IAL_NO_MARK = 861;

// Gives back the reporter's 0, so handlers can return it directly as their failure result.
int ucmd_error(CommandContext *cmd, int code)
{
    return script_report_command_error(nullptr, cmd->words[0], nullptr, code);
}

// Null stands for a connection that is no longer valid; several commands still work on their lists
// without one.
ServerConnection *ucmd_conn(CommandContext *cmd)
{
    return conn_is_valid(cmd->conn) ? cmd->conn : nullptr;
}

int ucmd_connected(ServerConnection *conn)
{
    return conn && conn->connected;
}

// A state message in a colour, with the fixed wrap column.
void ucmd_print(CommandContext *cmd, int colour, int id, ...)
{
    // Only messages printed through here obey the show flag. The listings call script_add_line
    // directly and appear regardless of it.
    if (!cmd->show)
        return;
    print_opts.wrap_column = 0;
    va_list ap;
    va_start(ap, id);
    script_vsay(cmd, id, colour_ref(colour), ap);
    va_end(ap);
}

// The connection's network name while it is connected (or connecting, when asked), else "".
void ucmd_network(ServerConnection *conn, int connecting_too, char *out)
{
    // out must hold BUF_NAME characters. It is emptied first, so callers can test out[0] to see
    // whether there is a network.
    out[0] = 0;
    if (conn && (conn->connected || (connecting_too && conn->connecting)))
        conn_get_network_name(out, conn);
}

// --- Control lists ---------------------------------------------------------------------------

struct ControlList {
    // Address of the global list head, not the head itself, because removing the first entry has
    // to change the global.
    TextLine **list;
    OptionKey on;
    int control_flag;  // control.ini section flag
    // Passed with a queued userhost request, so that the edit goes to this list once the address
    // is known.
    int request_kind;
    // When set, every word after the mask that is not an integer counts as a channel, without a
    // test of its first character.
    int any_word_is_channel;
    // One signature for all lists. Only the ignore list uses seconds; the wrappers of the others
    // drop it.
    void (*edit)(HWND window, int operation, const char *mask, const char *details, int seconds, int show,
                 ServerConnection *conn);
    // Ids of the message texts, in the order in which the initialisers below end.
    int empty, header, cleared, on_msg, off_msg;
};

const ControlList ucmd_ignore_list = {
    &ignore_list, OPT_IGNORE_ON, 1, UCMD_IGNORE_KIND, 0,
    [](HWND w, int op, const char *m, const char *d, int s, int show, ServerConnection *c) {
        ignore_edit(w, op, m, d, s, show, c);
    },
    822, 823, 859, 820, 821};
const ControlList ucmd_aop_list = {
    &aop_list, OPT_AUTO_OP_ON, 2, 7, 0,
    [](HWND w, int op, const char *m, const char *d, int, int show, ServerConnection *c) {
        aop_edit(w, op, m, d, show, c);
    },
    776, 777, 778, 711, 712};
const ControlList ucmd_avoice_list = {
    &avoice_list, OPT_AUTO_VOICE_ON, 4, 9, 0,
    [](HWND w, int op, const char *m, const char *d, int, int show, ServerConnection *c) {
        avoice_edit(w, op, m, d, show, c);
    },
    779, 780, 781, 766, 767};
const ControlList ucmd_protect_list = {
    &protect_list, OPT_PROTECT_ON, 8, 11, 1,
    [](HWND w, int op, const char *m, const char *d, int, int show, ServerConnection *c) {
        protect_edit(w, op, m, d, show, c);
    },
    966, 967, 968, 908, 909};

// Ignore types: switch letters and the words stored, in their stored order.
const char ucmd_type_letters[] = "pcntdikx";
// Paired by index with the letters above: 't' is at index 3, as is "ctcp". The arrays of eight
// flags in the parser and the listing use the same index, so both tables must change together.
const char *const ucmd_type_words[] = {"private", "channel", "notice", "ctcp", "dcc", "invite", "codes", "exclude"};

int ucmd_has_item(const char *list, const char *word)
{
    // Works on a copy because strtok_r writes into its input. Items are compared whole, without
    // case, after leading blanks are skipped and the rest is cut at the next blank, so "codes"
    // does not match an item "codesx".
    char copy[BUF_LINE];
    buf_copy(copy, list);
    char *save = nullptr;
    for (char *t = strtok_r(copy, ",", &save); t; t = strtok_r(nullptr, ",", &save)) {
        while (*t == ' ')
            t++;
        t[strcspn(t, " ")] = 0;
        if (!strcasecmp(t, word))
            return 1;
    }
    return 0;
}

// An entry split into its mask, its details (the comma parts after it) and its network.
void ucmd_split_entry(const char *text, char *mask, char *details, char *network)
{
    buf_copy(mask, BUF_LINE, text);
    // The network is taken off before the cut at the first comma, or it would end up among the
    // details. Without a network, "a!*@*,#x,#y" gives mask "a!*@*" and details "#x,#y". mask and
    // details must each hold BUF_LINE characters, network BUF_NAME.
    buf_copy(network, BUF_NAME, ulist_split_network(mask));
    details[0] = 0;
    if (char *comma = strchr(mask, ',')) {
        buf_copy(details, BUF_LINE, comma + 1);
        *comma = 0;
    }
}

// The minutes left of a timed ignore of the mask, 0 when it is not timed.
int ucmd_timed_minutes(const char *mask)
{
    for (TextLine *t = ignore_timed_list; t; t = t->next)
        if (t->text && !strcasecmp(t->text, mask)) {
            // Whole minutes, rounded down but never below 1, since 0 tells the caller that the
            // ignore is not timed: a tag of 150 gives 2 and a tag of 45 gives 1.
            int minutes = (int)(t->tag / 60);
            return minutes < 1 ? 1 : minutes;
        }
    return 0;
}

int ucmd_list_entries(CommandContext *cmd, const ControlList &cl)
{
    // The caller has already checked that words[1] starts with '-' and holds an 'l'. That letter
    // is not a type letter, so "-lpt" asks for just private and ctcp.
    int is_ignore = cl.list == &ignore_list;
    // Type letters after -l narrow an ignore listing.
    int asked[8] = {0}, any_asked = 0;
    if (is_ignore)
        for (const char *p = cmd->words[1] + 1; *p; p++)
            if (const char *at = strchr(ucmd_type_letters, *p)) {
                asked[at - ucmd_type_letters] = 1;
                any_asked = 1;
            }
    ServerConnection *conn = ucmd_conn(cmd);
    char own[BUF_NAME];
    ucmd_network(conn, 0, own);
    int connected = ucmd_connected(conn);
    uint32_t info = colour_ref(COLOUR_INFO);
    int listed = 0;
    // The list may not change while it is shown, but the entries are copied first anyway.
    std::vector<std::string> entries;
    for (TextLine *e = *cl.list; e; e = e->next)
        entries.push_back(e->text ? e->text : "");
    for (const std::string &entry : entries) {
        char mask[BUF_LINE], details[BUF_LINE], network[BUF_NAME], shown[BUF_LINE * 2];
        ucmd_split_entry(entry.c_str(), mask, details, network);
        // While connected, entries bound to another network are left out. Unbound entries are
        // always candidates, and without a connection those of all networks are.
        if (connected && network[0] && strcasecmp(network, own) != 0)
            continue;
        char what[BUF_LINE] = "";
        if (is_ignore) {
            // With no type asked, every entry matches; otherwise one shared type is enough. The
            // same loop collects the letters of all the entry's types, so an entry with private
            // and ctcp is shown as "pt" even if only p was asked for.
            int match = !any_asked;
            for (int i = 0; i < 8; i++)
                if (ucmd_has_item(details, ucmd_type_words[i])) {
                    size_t n = strlen(what);
                    what[n] = ucmd_type_letters[i];
                    what[n + 1] = 0;
                    // An exclude entry shows only when excludes are asked for.
                    if (asked[i])
                        match = 1;
                }
            // Overrides a match made through another type: with "-lp", an entry holding both
            // private and exclude stays hidden, while "-lpx" shows it.
            if (any_asked && ucmd_has_item(details, "exclude") && !asked[7])
                match = 0;
            if (!match)
                continue;
            if (!what[0])
                buf_copy(what, "all");
            snprintf(shown, sizeof shown, "%s (%s)", mask, what);
            if (int minutes = ucmd_timed_minutes(mask))
                snprintf(shown + strlen(shown), sizeof shown - strlen(shown), " [%d]", minutes);
        } else {
            snprintf(shown, sizeof shown, "%s (%s)", mask, details[0] ? details : "all channels");
        }
        if (network[0])
            snprintf(shown + strlen(shown), sizeof shown - strlen(shown), " - %s", network);
        // The header waits for the first entry that passes the filters, so a listing with no match
        // prints only the empty message.
        if (!listed) {
            script_add_separator(cmd->window, info);
            char header[BUF_LINE];
            res_format(header, cl.header);
            script_add_line(cmd->window, header, info);
        }
        listed++;
        print_opts.wrap_column = 0;
        script_add_line(cmd->window, shown, info);
    }
    if (listed)
        script_add_separator(cmd->window, info);
    else
        ucmd_print(cmd, COLOUR_INFO, cl.empty);
    return 1;
}

// Removes every entry (all) or those bound to the network; 1 when any went.
int ucmd_clear_entries(const ControlList &cl, int all, const char *network)
{
    int removed = 0;
    for (TextLine *e = *cl.list; e;) {
        // Read before the removal, because e must not be used once it is out of the list.
        TextLine *next = e->next;
        char mask[BUF_LINE], details[BUF_LINE], net[BUF_NAME];
        ucmd_split_entry(e->text ? e->text : "", mask, details, net);
        // An entry without a network goes only when all is set; clearing for one network leaves it
        // in place.
        if (all || (net[0] && !strcasecmp(net, network))) {
            *cl.list = list_remove(*cl.list, e);
            removed = 1;
        }
        e = next;
    }
    return removed;
}

int ucmd_is_channel_word(const char *w, int any_word, ServerConnection *conn)
{
    // An integer is the mask type that ends the channel words, so it is refused even where any
    // word would do. For such a list a network name is therefore read only after a number, as in
    // "/protect nick #a 3 Net".
    if (num_is_integer(w))
        return 0;
    if (any_word)
        return 1;
    return conn ? irc_is_channel_name(w, conn) : w[0] == '#' || w[0] == '&';
}

int ucmd_control(CommandContext *cmd, const ControlList &cl)
{
    char **w = cmd->words;
    ServerConnection *conn = ucmd_conn(cmd);
    int is_ignore = cl.list == &ignore_list;
    // An 'l' anywhere in the switch word makes this a listing, whatever other letters stand beside
    // it.
    if (w[1] && w[1][0] == '-' && strchr(w[1], 'l'))
        return ucmd_list_entries(cmd, cl);
    // With no word the state is only reported. With "on" or "off" it is stored first, and the nick
    // lists are marked because their display may depend on it.
    if (!w[1] || !strcasecmp(w[1], "on") || !strcasecmp(w[1], "off")) {
        if (w[1]) {
            option_set(cl.on, !strcasecmp(w[1], "on"));
            settings_save_options();
            nicklist_mark_all();
        }
        ucmd_print(cmd, COLOUR_INFO2, option_get(cl.on) ? cl.on_msg : cl.off_msg);
        return 1;
    }
    int at = 1, remove = 0, no_network = 0, seconds = 0;
    char types[BUF_LINE] = "";
    if (w[1][0] == '-') {
        at = 2;
        int have[8] = {0};
        for (const char *p = w[1] + 1; *p; p++) {
            if (*p == 'r')
                remove = 1;
            else if (*p == 'a')
                remove = 0;
            else if (*p == 'w')
                no_network = 1;
            else if (is_ignore && *p == 'u') {
                long n = 0;
                int digits = 0;
                while (p[1] >= '0' && p[1] <= '9') {
                    // The test before each step keeps n at or below 999999999, which fits an int,
                    // while the remaining digits are still consumed. "-u" alone gives 60 seconds,
                    // "-u0" gives 1 and "-u90" gives 90.
                    if (n < 100000000)
                        n = n * 10 + (p[1] - '0');
                    p++;
                    digits = 1;
                }
                seconds = !digits ? 60 : n < 1 ? 1 : (int)n;
            } else if (is_ignore) {
                if (const char *t = strchr(ucmd_type_letters, *p))
                    have[t - ucmd_type_letters] = 1;
            }
        }
        // Types are added in table order with a comma before each, so both "-tp" and "-pt" give
        // ",private,ctcp", and a repeated letter adds nothing.
        for (int i = 0; i < 8; i++)
            if (have[i]) {
                buf_append(types, ",");
                buf_append(types, ucmd_type_words[i]);
            }
    }
    // Removing without a mask clears the list. Everything goes with w or when no connection is
    // connected or connecting; otherwise only the entries bound to the present network go.
    // Returning here also keeps the missing-mask error below for additions.
    if (remove && !w[at]) {
        int all = no_network || !conn || (!conn->connected && !conn->connecting);
        char network[BUF_NAME];
        ucmd_network(conn, 1, network);
        ucmd_clear_entries(cl, all, network);
        if (is_ignore)
            ignore_timed_prune();
        control_ini_save(cl.control_flag);
        nicklist_mark_all();
        ucmd_print(cmd, COLOUR_INFO2, cl.cleared);
        return 1;
    }
    if (!w[at])
        return ucmd_error(cmd, 0);
    const char *who = w[at++];
    char details[BUF_LINE];
    if (is_ignore) {
        // With no type letters, an addition covers every type but exclude, which would reverse its
        // meaning, while a removal covers exclude as well.
        if (!types[0])
            buf_copy(types, remove ? ",private,channel,notice,ctcp,dcc,invite,codes,exclude"
                                   : ",private,channel,notice,ctcp,dcc,invite,codes");
        buf_copy(details, types);
    } else {
        details[0] = 0;
        // Stops at the first word that is not a channel; that word is then read as the mask type
        // or the network.
        for (; w[at] && ucmd_is_channel_word(w[at], cl.any_word_is_channel, conn); at++) {
            buf_append(details, ",");
            buf_append(details, w[at]);
        }
    }
    // -1 means no mask type, so the given word is used as the mask unchanged. The type and the
    // network may come in either order: "3 Net" and "Net 3" are read alike.
    int mask_type = -1;
    const char *network = nullptr;
    if (w[at]) {
        if (num_is_number(w[at])) {
            mask_type = atoi(w[at++]);
            if (w[at])
                network = w[at++];
        } else {
            network = w[at++];
            if (w[at] && num_is_number(w[at]))
                mask_type = atoi(w[at++]);
        }
    }
    char bound[BUF_NAME] = "";
    // An explicit network wins, even with w. Without one the entry is bound to the connection's
    // own network, unless w was given or there is no network to name.
    if (network)
        snprintf(bound, sizeof bound, "%.*s", UCMD_NETWORK_MAX, network);
    else if (!no_network)
        ucmd_network(conn, 1, bound);
    // The network goes last and in quotes, which tells it apart from types and channels: ",#x"
    // with network Net becomes ",#x,\"Net\"".
    if (bound[0]) {
        buf_append(details, ",\"");
        buf_append(details, bound);
        buf_append(details, "\"");
    }
    // The edit functions take the details without the leading comma.
    const char *shown_details = details[0] == ',' ? details + 1 : details;
    // The edit functions and the queued request use the same codes: 1 adds and 2 removes.
    int operation = remove ? 2 : 1;
    char mask[BUF_LINE];
    if (mask_type >= 0) {
        if (!ucmd_connected(conn))
            return ucmd_error(cmd, 12);
        char address[BUF_LINE];
        // A nick whose address is not in the address list cannot be turned into a mask yet. The
        // request takes the details, mask type, time, operation and list kind with it, and this
        // command ends without editing the list.
        if (!ial_get_address(who, address, conn))
            return irc_queue_userhost(who, shown_details, "", "", mask_type, seconds, cmd->window, operation,
                                      cl.request_kind, cmd->send_class, cmd->show)
                       ? 1
                       : 0;
        buf_copy(mask, address);
        // If no mask of that type can be built, the full address is used, so the edit still
        // applies to the right user.
        if (!mask_from_address(mask, mask_type, conn))
            buf_copy(mask, address);
    } else {
        buf_copy(mask, who);
    }
    cl.edit(cmd->window, operation, mask, shown_details, seconds, cmd->show, conn);
    return 1;
}

}  // namespace

int cmd_ignore(CommandContext *cmd)
{
    return ucmd_control(cmd, ucmd_ignore_list);
}

int cmd_aop(CommandContext *cmd)
{
    return ucmd_control(cmd, ucmd_aop_list);
}

int cmd_avoice(CommandContext *cmd)
{
    return ucmd_control(cmd, ucmd_avoice_list);
}

int cmd_protect(CommandContext *cmd)
{
    return ucmd_control(cmd, ucmd_protect_list);
}

// --- The users list --------------------------------------------------------------------------

namespace {

// An ordinary users-list line split at its first ':' into levels and address.
int ucmd_split_user(const char *text, char *levels, char *address)
{
    // Only the first ':' splits, so later colons stay in the address: "5,10:nick!*@*" gives "5,10"
    // and "nick!*@*". Without a colon it returns 0 and leaves both buffers unset. Each must hold
    // BUF_LINE characters.
    const char *t = text + strspn(text, " ");
    const char *colon = strchr(t, ':');
    if (!colon)
        return 0;
    snprintf(levels, BUF_LINE, "%.*s", (int)(colon - t), t);
    buf_copy(address, BUF_LINE, colon + 1);
    return 1;
}

int ucmd_ordinary(const TextLine *l)
{
    // Leaves out lines without text and lines that are comments. Callers test this first and may
    // then read l->text without a null check.
    return l->text && line_comment_class(const_cast<TextLine *>(l)) == LINE_CODE;
}

void ucmd_users_changed(ScriptFile *users)
{
    nicklist_mark_all();
    // Set before the save, so the file already counts as changed when the saver runs.
    users->modified = 1;
    // The list reaches the disk at once; a failed write is reported by the saver.
    remote_save_file(nullptr, users);
}

}  // namespace

int cmd_auser(CommandContext *cmd)
{
    char **w = cmd->words;
    int at = 1, mode = 1;
    if (w[1] && w[1][0] == '-') {
        // An 'a' in the switch word selects mode 0 and anything else mode 1; the value is handed
        // on unchanged to the list function or the queued request.
        mode = strchr(w[1], 'a') ? 0 : 1;
        at = 2;
    }
    char info[BUF_LINE] = "";
    // This selector takes no levels: the first word is the user and the rest is the info text. It
    // passes mode 2 whatever the switch said.
    if (cmd->selector == 2) {
        if (!w[at])
            return ucmd_error(cmd, 0);
        if (w[at + 1])
            script_join_words(at + 1, info, w);
        ulist_add_user(w[at], "", 2, cmd->window, w[at], info, cmd->show);
        return 1;
    }
    if (!w[at] || !w[at + 1])
        return ucmd_error(cmd, 0);
    const char *levels = w[at], *who = w[at + 1];
    // Selector 0 stores the user word just as given. The code after this block, for the remaining
    // selector, looks up the nick's address and stores a mask made from it.
    if (cmd->selector == 0) {
        if (w[at + 2])
            script_join_words(at + 2, info, w);
        ulist_add_user(who, levels, mode, cmd->window, who, info, cmd->show);
        return 1;
    }
    // The mask type is optional and defaults to 6. Only an integer third word is taken as the
    // type; otherwise the info text starts there, so "lev nick friend" keeps "friend" as info.
    int type = 6, info_at = at + 2;
    if (w[at + 2] && num_is_integer(w[at + 2])) {
        type = atoi(w[at + 2]);
        info_at = at + 3;
    }
    if (w[info_at])
        script_join_words(info_at, info, w);
    ServerConnection *conn = ucmd_conn(cmd);
    char address[BUF_LINE];
    // A known address is enough even if the connection is not up at the moment. Being connected
    // matters only below, where the server has to be asked.
    if (conn && ial_get_address(who, address, conn)) {
        char mask[BUF_LINE];
        buf_copy(mask, address);
        if (!mask_from_address(mask, type, conn))
            buf_copy(mask, address);
        ulist_add_user(who, levels, mode, cmd->window, mask, info, cmd->show);
        return 1;
    }
    if (!ucmd_connected(conn))
        return ucmd_error(cmd, 12);
    return irc_queue_userhost(who, levels, info, "", type, 0, cmd->window, mode, 0, cmd->send_class, cmd->show) ? 1
                                                                                                                 : 0;
}

int cmd_ruser(CommandContext *cmd)
{
    char **w = cmd->words;
    if (!w[1])
        return ucmd_error(cmd, 0);
    const char *levels = "", *who = w[1];
    int at = 2;
    // The second word decides the form: in "/ruser 5 nick 3" it is no integer, so 5 is the levels,
    // while in "/ruser nick 3" the 3 is a mask type and the levels stay empty.
    if (w[2] && !num_is_integer(w[2])) {
        levels = w[1];
        who = w[2];
        at = 3;
    }
    if (w[at]) {
        int type = atoi(w[at]);
        ServerConnection *conn = ucmd_conn(cmd);
        if (!ucmd_connected(conn))
            return ucmd_error(cmd, 12);
        char address[BUF_LINE];
        // When the server must be asked first, the removal is left to the queued request, sent
        // with kind 1 where cmd_auser sends 0.
        if (!ial_get_address(who, address, conn))
            return irc_queue_userhost(who, levels, "", "", type, 0, cmd->window, 0, 1, cmd->send_class, cmd->show)
                       ? 1
                       : 0;
        char mask[BUF_LINE];
        buf_copy(mask, address);
        if (!mask_from_address(mask, type, conn))
            buf_copy(mask, address);
        // Removes by the mask built from the address; without a type word, the line below passes
        // the user word as typed.
        ulist_remove_user(mask, levels, cmd->window, cmd->show);
        return 1;
    }
    ulist_remove_user(who, levels, cmd->window, cmd->show);
    return 1;
}

int cmd_rlevel(CommandContext *cmd)
{
    char **w = cmd->words;
    // There are two forms. With -r all following words are joined into a set of levels to take out
    // of each line; without it only the first word counts, and lines whose first level equals it
    // are removed whole.
    int all = w[1] && !strcasecmp(w[1], "-r");
    const char *levels = all ? w[2] : w[1];
    if (!levels)
        return ucmd_error(cmd, 0);
    char wanted[BUF_LINE] = "";
    if (all)
        script_join_words(2, wanted, w);
    else
        buf_copy(wanted, levels);
    ScriptFile *users = remote_find_file_of_type(0);
    int count = 0;
    for (TextLine *l = users ? users->lines : nullptr; l;) {
        // Taken now because l may be removed in this pass.
        TextLine *next = l->next;
        char text[BUF_LINE], lv[BUF_LINE], address[BUF_LINE];
        buf_copy(text, l->text ? l->text : "");
        for (char *p = text; *p; p++)
            *p = (char)tolower((unsigned char)*p);
        // The tests short-circuit: comment lines and lines without a colon are stepped over and
        // kept as they are.
        if (!ucmd_ordinary(l) || !ucmd_split_user(text, lv, address)) {
            l = next;
            continue;
        }
        if (!all) {
            char first[BUF_LINE];
            // A leading '=' is not part of the level, and the cut at the comma leaves the first
            // one: "=5,10" is compared as "5".
            buf_copy(first, lv[0] == '=' ? lv + 1 : lv);
            first[strcspn(first, ",")] = 0;
            if (!strcasecmp(first, wanted)) {
                users->lines = list_remove(users->lines, l);
                count++;
            }
        } else if (address[0]) {
            char rest[BUF_LINE];
            const char *own = lv[0] == '=' ? lv + 1 : lv;
            if (own[0] && ulist_levels_op(own, wanted, rest, 1)) {
                count++;
                // rest receives the levels that are left. If none are, the line has no purpose and
                // goes; otherwise it is rebuilt with the remaining levels in front of the address.
                if (!rest[0]) {
                    users->lines = list_remove(users->lines, l);
                } else {
                    char line[BUF_LINE * 2];
                    snprintf(line, sizeof line, "%s:%s", rest, address);
                    // The copy is made before the old text is freed, so a failed allocation leaves
                    // the line with valid text. The node owns its text.
                    if (char *copy = strdup(line)) {
                        free(l->text);
                        l->text = copy;
                    }
                }
            }
        }
        l = next;
    }
    // users cannot be null here, because count grows only inside the walk over its lines. An
    // unchanged list is not written.
    if (count > 0) {
        scriptfile_new_generation(users);
        ucmd_users_changed(users);
        ucmd_print(cmd, COLOUR_INFO, UCMD_RLEVEL_DONE, count);
    } else {
        ucmd_print(cmd, COLOUR_INFO, UCMD_RLEVEL_NONE);
    }
    return 1;
}

int cmd_ulist(CommandContext *cmd)
{
    char **w = cmd->words;
    if (!w[1])
        return ucmd_error(cmd, 0);
    char wanted[BUF_LINE] = "";
    script_join_words(1, wanted, w);
    int operation = 2;
    const char *levels = wanted;
    // A leading '<' or '>' picks the comparison (3 or 4) and is not part of the levels; blanks
    // after it are skipped, so ">5" and "> 5" ask the same. The sign alone is an error, found
    // before anything is printed.
    if (wanted[0] == '<' || wanted[0] == '>') {
        operation = wanted[0] == '<' ? 3 : 4;
        levels = wanted + 1 + strspn(wanted + 1, " ");
        if (!*levels)
            return ucmd_error(cmd, 3);
    }
    uint32_t info = colour_ref(COLOUR_INFO), info2 = colour_ref(COLOUR_INFO2);
    char text[BUF_LINE];
    script_add_separator(cmd->window, info);
    res_format(text, UCMD_USERS_HEADER);
    script_add_line(cmd->window, text, info);
    // Matching lines are copied out first, so printing does not depend on the list staying
    // unchanged. The header and end lines appear even when nothing matches.
    std::vector<std::string> shown;
    if (ScriptFile *users = remote_find_file_of_type(0))
        for (TextLine *l = users->lines; l; l = l->next) {
            char lv[BUF_LINE], address[BUF_LINE];
            if (!ucmd_ordinary(l) || !ucmd_split_user(l->text, lv, address))
                continue;
            if (ulist_levels_op(lv, levels, nullptr, operation))
                shown.push_back(l->text);
        }
    for (const std::string &s : shown) {
        print_opts.wrap_column = 0;
        script_add_line(cmd->window, s.c_str(), info2);
    }
    res_format(text, UCMD_USERS_END);
    script_add_line(cmd->window, text, info);
    script_add_separator(cmd->window, info);
    return 1;
}

namespace {

// 1 when the nick is in the nick list of a channel window of the connection.
int ucmd_on_a_channel(const char *nick, ServerConnection *conn)
{
    // Comparing the connection matters, as the same nick on another network may be a different
    // person.
    for (Window *w = win_list; w; w = w->next)
        if (w->kind == WIN_KIND_CHANNEL && w->connection == conn && nicklist_update(nick, w, NICK_QUERY, 0))
            return 1;
    return 0;
}

}  // namespace

int cmd_flush(CommandContext *cmd)
{
    char **w = cmd->words;
    int levels_only = 0, at = 1;
    if (w[1] && w[1][0] == '-') {
        // With l and a set of levels, lines are handed to /ruser so that only those levels are
        // taken away; in the other cases matching lines are removed whole.
        levels_only = strchr(w[1], 'l') != nullptr;
        at = 2;
    }
    char wanted[BUF_LINE] = "";
    if (w[at])
        script_join_words(at, wanted, w);
    ServerConnection *conn = ucmd_conn(cmd);
    int count = 0;
    // Lines already run through /ruser in this walk: the walk starts again after each run, and
    // a run that changes nothing must not be asked again.
    std::vector<std::string> done;
    // The id is kept rather than the pointer, because a command run during the walk may unload the
    // file; each pass looks it up again and stops if it is gone.
    int users_id = 0;
    if (ScriptFile *u = remote_find_file_of_type(0))
        users_id = u->id;
    for (;;) {
        ScriptFile *users = scriptfile_find_by_id(users_id);
        if (!users || !remote_is_file(users))
            break;
        int restart = 0;
        for (TextLine *l = users->lines; l;) {
            TextLine *next = l->next;
            char lv[BUF_LINE], address[BUF_LINE];
            if (!ucmd_ordinary(l) || !ucmd_split_user(l->text, lv, address)) {
                l = next;
                continue;
            }
            char nick[BUF_LINE];
            buf_copy(nick, address);
            nick[strcspn(nick, " ")] = 0;
            const char *own = lv[0] == '=' ? lv + 1 : lv;
            // Lines are kept when the address is empty, is a mask with '!' rather than a plain
            // nick, lacks the wanted levels, or names someone on a channel of this connection.
            // Without a valid connection the channel test is left out.
            int skip = !nick[0] || strchr(nick, '!') || (wanted[0] && !ulist_levels_op(own, wanted, nullptr, 2)) ||
                       (conn && ucmd_on_a_channel(nick, conn));
            if (skip) {
                l = next;
                continue;
            }
            if (levels_only && wanted[0]) {
                // The whole line text is the key. Each restart adds a text not yet in done, so a
                // /ruser that leaves its line as it was cannot make the walk repeat for ever.
                std::string key = l->text;
                int seen = 0;
                for (const std::string &d : done)
                    seen |= d == key;
                if (seen) {
                    l = next;
                    continue;
                }
                done.push_back(key);
                char line[BUF_LINE * 2];
                snprintf(line, sizeof line, "/!.ruser %s %s", wanted, nick);
                script_run_command(cmd->window, line, nullptr, 0, nullptr, nullptr, conn);
                // The command may have ended the connection; clearing the pointer keeps later
                // passes from using it.
                if (conn && !conn_is_valid(conn))
                    conn = nullptr;
                // The command may have freed or replaced any node, next included, so the walk
                // starts again from the head instead of going on.
                restart = 1;
                break;
            }
            users->lines = list_remove(users->lines, l);
            count++;
            l = next;
        }
        if (!restart)
            break;
    }
    // Looked up once more, since the pointers used in the loop are out of scope and the file may
    // have gone; it is saved only if lines were removed directly.
    ScriptFile *users = scriptfile_find_by_id(users_id);
    if (count > 0 && users && remote_is_file(users))
        ucmd_users_changed(users);
    if (count > 0)
        ucmd_print(cmd, COLOUR_INFO, UCMD_FLUSH_DONE, count);
    else
        ucmd_print(cmd, COLOUR_INFO, UCMD_FLUSH_NONE);
    return 1;
}

int cmd_dlevel(CommandContext *cmd)
{
    if (const char *w = cmd->words[1]) {
        long v = strtol(w, nullptr, 10);
        // Limited to 1 to 999: "0" and words that are not numbers give 1, and "5000" gives 999.
        // With no word the present level is only shown.
        option_set(OPT_DEFAULT_USER_LEVEL, v < 1 ? 1 : v > 999 ? 999 : (int)v);
        settings_save_options();
    }
    ucmd_print(cmd, COLOUR_INFO, UCMD_DLEVEL, option_get(OPT_DEFAULT_USER_LEVEL));
    return 1;
}

// --- Address book lookups ----------------------------------------------------------------------

int cmd_uwho(CommandContext *cmd)
{
    // Nothing is done while the address book window is open; the 0 tells the caller that the
    // command did not run.
    if (addrbook_hwnd)
        return 0;
    // Drops an earlier lookup, so a late reply is not taken for the one started now.
    abook_set_pending(nullptr, 0, nullptr);
    char **w = cmd->words;
    // One handler serves two commands, told apart by the command word itself.
    int abook = !strcasecmp(w[0], "abook");
    if (abook) {
        int at = 1;
        option_set(OPT_UWHO_SWITCH, 0);
        if (w[1] && w[1][0] == '-') {
            // The letter's place in "wnclh" plus 1 is stored, so 'w' gives 1 and 'h' gives 5, and
            // the last known letter wins. The option was reset to 0 above, which stays if no
            // letter matches.
            for (const char *p = w[1] + 1; *p; p++)
                if (const char *page = strchr("wnclh", *p))
                    option_set(OPT_UWHO_SWITCH, (int)(page - "wnclh") + 1);
            at = 2;
        }
        settings_save_options();
        if (w[at])
            abook_read_entry(w[at]);
    } else if (w[1]) {
        ServerConnection *conn = ucmd_conn(cmd);
        if (!ucmd_connected(conn))
            return ucmd_error(cmd, 12);
        // Recorded before the WHOIS goes out, so that the lookup is already pending when the reply
        // arrives.
        if (!abook_set_pending(w[1], UCMD_UWHO_STATUS, cmd->window))
            return ucmd_error(cmd, 2);
        char line[BUF_LINE];
        // Repeating the nick as the second word sends it twice, the usual IRC form for asking the
        // server that the user is on, which can also tell the idle time.
        if (w[2] && !strcasecmp(w[2], w[1]))
            snprintf(line, sizeof line, "WHOIS %s %s\n", w[1], w[1]);
        else
            snprintf(line, sizeof line, "WHOIS %s\n", w[1]);
        irc_send_line(line, cmd->send_class, conn);
        ucmd_print(cmd, COLOUR_INFO2, UCMD_UWHO, w[1]);
        return 1;
    }
    // Reached by abook and by uwho without a nick. The window is opened through a posted message,
    // not from inside this command.
    frame_seam()->post(WM_COMMAND_MESSAGE, UCMD_ABOOK_COMMAND, UCMD_ABOOK_OPEN);
    return 1;
}

// --- The notify list -------------------------------------------------------------------------

namespace {

void ucmd_notify_refresh()
{
    notify_refresh_window();
    nicklist_mark_all();
}

// Turns notify on or off for every connection; the switch reaches the disk at once.
void ucmd_notify_switch(int on)
{
    // The option is changed before the connections are reset, so code run by the reset already
    // sees the new state.
    option_set(OPT_NOTIFY_ON, on);
    for (ServerConnection *c = conn_list; c; c = c->next)
        notify_reset(on ? UCMD_NOTIFY_RESET_QUIET : UCMD_NOTIFY_RESET_CLEAR, c);
    ucmd_notify_refresh();
    settings_save_options();
}

int ucmd_notify_list(CommandContext *cmd, ServerConnection *conn)
{
    if (!conn || !conn->notify_list) {
        ucmd_print(cmd, COLOUR_INFO2, UCMD_NOTIFY_EMPTY);
        return 1;
    }
    uint32_t info = colour_ref(COLOUR_INFO), info2 = colour_ref(COLOUR_INFO2);
    // Rows are copied before printing, so the output does not walk the live list.
    std::vector<std::string> rows;
    for (NotifyEntry *e = conn->notify_list; e; e = e->next)
        rows.push_back(e->text);
    char text[BUF_LINE];
    script_add_separator(cmd->window, info);
    res_format(text, UCMD_NOTIFY_HEADER);
    script_add_line(cmd->window, text, info);
    for (const std::string &r : rows) {
        print_opts.wrap_column = 0;
        script_add_line(cmd->window, r.c_str(), info2);
    }
    script_add_separator(cmd->window, info);
    return 1;
}

// Sends a WATCH change to every connected connection whose server keeps a WATCH list.
void ucmd_watch(CommandContext *cmd, char sign, const char *nick)
{
    char line[BUF_LINE];
    snprintf(line, sizeof line, "WATCH %c%s\n", sign, nick);
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (c->connected && c->watch_limit)
            irc_send_line(line, cmd->send_class, c);
}

}  // namespace

int cmd_notify(CommandContext *cmd)
{
    char **w = cmd->words;
    ServerConnection *conn = ucmd_conn(cmd);
    if (!w[1]) {
        // The bare command has two uses: it turns notify on if it was off, and otherwise starts a
        // fresh check on this connection, which needs the connection to be up.
        if (!option_get(OPT_NOTIFY_ON)) {
            ucmd_notify_switch(1);
            ucmd_print(cmd, COLOUR_INFO2, UCMD_NOTIFY_ON);
            return 1;
        }
        if (!ucmd_connected(conn))
            return ucmd_error(cmd, 12);
        notify_reset(UCMD_NOTIFY_RESET_QUIET, conn);
        ucmd_notify_refresh();
        return 1;
    }
    if (!strcasecmp(w[1], "on") || !strcasecmp(w[1], "off")) {
        int on = !strcasecmp(w[1], "on");
        // A repeated "on" or "off" skips the switch, so the notify state of the connections is not
        // reset for nothing; the message is shown either way.
        if (option_get(OPT_NOTIFY_ON) != on)
            ucmd_notify_switch(on);
        ucmd_print(cmd, COLOUR_INFO2, on ? UCMD_NOTIFY_ON : UCMD_NOTIFY_OFF);
        return 1;
    }
    if (!strcasecmp(w[1], "-l"))
        return ucmd_notify_list(cmd, conn);
    if (!strcasecmp(w[1], "-h")) {
        for (Window *win = win_list; win; win = win->next)
            if (win->kind == WIN_KIND_NOTIFY) {
                irc_seam()->close_window(win->hwnd);
                break;
            }
        return 1;
    }
    if (!strcasecmp(w[1], "-s")) {
        notify_open_window(1);
        return 1;
    }
    if (!strcasecmp(w[1], "-r")) {
        if (!w[2])
            return ucmd_error(cmd, 0);
        // The nick is looked up on this connection alone, but the removal and the WATCH change
        // below go to all connections.
        if (!conn || !notify_find_entry(w[2], 1, conn)) {
            ucmd_print(cmd, COLOUR_INFO2, UCMD_NOTIFY_ABSENT, w[2]);
            return 1;
        }
        for (ServerConnection *c = conn_list; c; c = c->next)
            notify_remove_entry(w[2], c);
        notify_save(conn);
        ucmd_print(cmd, COLOUR_INFO2, UCMD_NOTIFY_REMOVED, w[2]);
        ucmd_watch(cmd, '-', w[2]);
        ucmd_notify_refresh();
        return 1;
    }
    int at = 1, with_networks = 0;
    // The exact words -l, -h, -s and -r were handled above, so any other switch word means an
    // addition, and only its 'n' has an effect.
    if (w[1][0] == '-') {
        with_networks = strchr(w[1], 'n') != nullptr;
        at = 2;
    }
    const char *nick = w[at];
    if (!nick)
        return ucmd_error(cmd, 0);
    const char *networks = "";
    int note_at = at + 1;
    // With n, the word after the nick names the networks and the note starts one word later:
    // "/notify -n Bob Net a friend" gives networks "Net" and note "a friend".
    if (with_networks && w[at + 1]) {
        networks = w[at + 1];
        note_at = at + 2;
    }
    char note[BUF_LINE] = "";
    if (w[note_at])
        script_join_words(note_at, note, w);
    // A nick already present is reported and left alone, so its note and networks are not changed
    // by adding it again.
    if (conn && notify_find_entry(nick, 0, conn)) {
        ucmd_print(cmd, COLOUR_INFO2, UCMD_NOTIFY_PRESENT, nick);
        return 1;
    }
    for (ServerConnection *c = conn_list; c; c = c->next)
        notify_add_entry(nick, note, "", "", 0, networks, c);
    notify_save(conn);
    // Adding a nick turns notify on. The option is set directly here and not through
    // ucmd_notify_switch, so the connections are not reset.
    if (!option_get(OPT_NOTIFY_ON)) {
        option_set(OPT_NOTIFY_ON, 1);
        settings_save_options();
    }
    ucmd_print(cmd, COLOUR_INFO2, UCMD_NOTIFY_ADDED, nick);
    // The bare nick, without a leading '+' that asks for a WHOIS.
    const char *bare = nick[0] == '+' ? nick + 1 : nick;
    for (ServerConnection *c = conn_list; c; c = c->next) {
        // A connection with a WATCH list learns of the nick from the line sent below; the others
        // have no such line, so they are marked instead.
        if (c->watch_limit)
            c->notify_deferred = 0;
        else
            c->notify_deferred = 1;
    }
    // A lone '+' leaves no nick, and no WATCH line is sent for it.
    if (*bare)
        ucmd_watch(cmd, '+', bare);
    ucmd_notify_refresh();
    return 1;
}

// --- The address list ----------------------------------------------------------------------------

int cmd_ial(CommandContext *cmd)
{
    char **w = cmd->words;
    ServerConnection *conn = ucmd_conn(cmd);
    // The selector picks the command: 0 switches the list on or off, 1 sets or clears the mark of
    // a nick, and any other value removes entries.
    if (cmd->selector == 0) {
        if (w[1] && conn) {
            if (!strcasecmp(w[1], "on")) {
                // Only a change from off to on clears the list, so a repeated "on" keeps the
                // addresses gathered so far.
                if (!conn->ial_enabled)
                    ial_clear(0, conn);
                conn->ial_enabled = 1;
                option_set(OPT_IAL_ON, 1);
                settings_save_options();
            } else if (!strcasecmp(w[1], "off")) {
                // Turning it off drops the entries at once, so no outdated address stays behind.
                // The flag belongs to this connection, while the option is shared and saved.
                ial_clear(0, conn);
                conn->ial_enabled = 0;
                option_set(OPT_IAL_ON, 0);
                settings_save_options();
            }
        }
        ucmd_print(cmd, COLOUR_INFO2, conn && conn->ial_enabled ? UCMD_IAL_ON : UCMD_IAL_OFF);
        return 1;
    }
    if (cmd->selector == 1) {
        if (!w[1])
            return ucmd_error(cmd, 0);
        char address[BUF_LINE];
        // A nick that is not in the list, or a missing connection, ends the command with success
        // and no message.
        IalEntry *entry = conn ? ial_get_address(w[1], address, conn) : nullptr;
        if (!entry)
            return 1;
        // The entry owns its mark. It is freed and set to null before the new copy is made, so a
        // failed strdup leaves no mark and no pointer to freed memory; without further words the
        // mark is simply gone.
        free(entry->text2);
        entry->text2 = nullptr;
        if (w[2]) {
            char mark[BUF_LINE] = "";
            script_join_words(2, mark, w);
            entry->text2 = strdup(mark);
            if (!entry->text2)
                return ucmd_error(cmd, 2);
            ucmd_print(cmd, COLOUR_INFO, UCMD_IAL_MARK, w[1], mark);
        } else {
            ucmd_print(cmd, COLOUR_INFO, UCMD_IAL_NO_MARK, w[1]);
        }
        return 1;
    }
    if (!conn)
        return 1;
    // With a word only that nick's entry is removed; without one the whole list of this connection
    // is cleared, while the switch stays as it is.
    if (w[1]) {
        char scratch[BUF_LINE];
        ial_remove_nick(nullptr, w[1], scratch, 1, conn);
    } else {
        ial_clear(0, conn);
    }
    return 1;
}
