// Perform commands per network (perform.ini) and the sequence that runs once a server has
// finished its greeting: CONNECT, invisible mode, extended NAMES, perform, notify, joins.
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "core/hooks.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/sort.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "display/print.h"
#include "display/window_services.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "win/window.h"

// Keeps the perform commands as "network,command" entries in this list, edits and stores them per
// network, and drives what happens after logon. In memory the two special network names are in the
// user's language, while the file uses fixed English ones, so loading and saving rename them.
// conn_on_logged_on tests each entry with perform_line_applies, runs those that match and then
// hands over to conn_autojoin. Nearly every step can run scripts or send data, so the connection
// is checked again before it is used further.
TextLine *perform_list = nullptr;

namespace {

constexpr int EVENT_CONNECT_NUMBER = 12;
constexpr UINT MSG_CHANFOLDER_DIALOG = 0x8053;

// The folder and the file name are joined without a separator, so settings_folder has to end in
// one. Taking the array by reference keeps sizeof equal to the full buffer.
void perform_file(char (&out)[BUF_PATH])
{
    snprintf(out, sizeof out, "%sperform.ini", settings_folder);
}

// The network part of an entry, trimmed, into out; 0 when the entry has no comma (a bare
// network kept listed without commands: the whole entry is its name).
int perform_network_of(const char *entry, char *out)
{
    // Only the first comma divides an entry, so commands may contain commas themselves: " Net
    // ,/join #a,#b" gives "Net" and returns 1.
    const char *comma = strchr(entry, ',');
    snprintf(out, BUF_LINE, "%.*s", comma ? (int)(comma - entry) : (int)strlen(entry), entry);
    text_trim_left_char(out, ' ');
    text_trim_right_char(out, ' ');
    return comma != nullptr;
}

// Channel names and keys came from the network or were evaluated already: they go in as
// arguments, never as script text.
void perform_run_join(const char *command, const char *args, ServerConnection *conn)
{
    irc_seam()->run_command(conn->status_window, command, args, conn);
}

}  // namespace

// Fetches the two special names in the user's language, with English ones when the resource is
// empty, so neither is ever blank. Both buffers must hold BUF_LINE bytes.
void perform_special_names(char *all, char *other)
{
    res_string(1918, all);
    res_string(1919, other);
    if (!all[0])
        buf_copy(all, BUF_LINE, "All Networks");
    if (!other[0])
        buf_copy(other, BUF_LINE, "Other Networks");
}

// Bare entries do not count: a network listed without a comma still reads as having no commands,
// so the "Other Networks" entries apply to it. An empty name gives 0.
int perform_has_network(TextLine *list, const char *network)
{
    if (!network || !network[0])
        return 0;
    char name[BUF_LINE];
    for (TextLine *e = list; e; e = e->next)
        if (perform_network_of(e->text, name) && !strcasecmp(name, network))
            return 1;
    return 0;
}

// Builds a new list of just the commands, without network names or surrounding blanks; the caller
// has to free it. Empty commands are left out, so the result can be null for a network that is
// listed.
TextLine *perform_lines_of_network(TextLine *list, const char *network)
{
    if (!network || !network[0])
        return nullptr;
    TextLine *out = nullptr;
    char name[BUF_LINE], command[BUF_LINE];
    for (TextLine *e = list; e; e = e->next) {
        if (!perform_network_of(e->text, name) || strcasecmp(name, network) != 0)
            continue;
        buf_copy(command, BUF_LINE, strchr(e->text, ',') + 1);
        text_trim_left_char(command, ' ');
        text_trim_right_char(command, ' ');
        if (command[0])
            if (TextLine *head = list_append(out, command, 0))
                out = head;
    }
    return out;
}

// Bare entries go too, since the comma result is ignored here. Entries with an empty name are
// removed on every call, whichever network was asked for; with a null network they are the only
// ones removed.
void perform_remove_network(TextLine **list, const char *network)
{
    if (!list)
        return;
    char name[BUF_LINE];
    for (TextLine *e = *list; e;) {
        // The successor is read first because e must not be used once it has been removed.
        TextLine *next = e->next;
        perform_network_of(e->text, name);
        if (!name[0] || (network && !strcasecmp(name, network)))
            *list = list_remove(*list, e);
        e = next;
    }
}

// Replaces all entries of one network. The name is taken from the first new entry only, so the
// others must belong to the same network. entries has to be a separate list, as the removal would
// otherwise take away what is about to be added.
void perform_set_network_lines(TextLine **list, TextLine *entries)
{
    if (!list || !entries)
        return;
    char name[BUF_LINE];
    perform_network_of(entries->text, name);
    perform_remove_network(list, name);
    for (TextLine *e = entries; e; e = e->next)
        if (TextLine *head = list_append(*list, e->text, 0))
            *list = head;
}

// Tells whether an entry is meant for this connection and, if so, cuts it down in place to its
// bare command: "All Networks,/ns id" becomes "/ns id". On 0 the entry is unchanged. Callers must
// therefore pass a writable copy rather than the text of perform_list.
int perform_line_applies(char *entry, ServerConnection *conn)
{
    char name[BUF_LINE];
    if (!entry || !perform_network_of(entry, name) || !name[0])
        return 0;
    char all[BUF_LINE], other[BUF_LINE];
    perform_special_names(all, other);
    int applies = !strcasecmp(name, all);
    if (!applies && conn_is_valid(conn)) {
        // "Other Networks" covers a connection only if neither its network nor its server group
        // has entries of its own. One "Net,..." entry is enough to shut these commands out for
        // Net.
        if (!strcasecmp(name, other))
            applies = !perform_has_network(perform_list, conn->network) &&
                      !perform_has_network(perform_list, conn->server_group);
        else
            applies = (conn->network[0] && !strcasecmp(name, conn->network)) ||
                      (conn->server_group[0] && !strcasecmp(name, conn->server_group));
    }
    if (!applies)
        return 0;
    char command[BUF_LINE];
    buf_copy(command, BUF_LINE, strchr(entry, ',') + 1);
    text_trim_left_char(command, ' ');
    text_trim_right_char(command, ' ');
    if (!command[0])
        return 0;
    // The command is a part of the entry, so it fits in the entry's own space.
    strcpy(entry, command);
    return 1;
}

int perform_save()
{
    char all[BUF_LINE], other[BUF_LINE], file[BUF_PATH];
    perform_special_names(all, other);
    perform_file(file);
    // The names are switched to their fixed English form for sorting and writing, so the file
    // still works after a change of language. They are switched back below even if the write
    // failed, because the rest of the program compares with the local names.
    perform_list_rename_network(&perform_list, all, "All Networks");
    perform_list_rename_network(&perform_list, other, "Other Networks");
    perform_list = list_sort_lines(perform_list, 7, nullptr);
    int ok = ini_file_write_section(file, "[perform]", perform_list);
    perform_list_rename_network(&perform_list, "All Networks", all);
    perform_list_rename_network(&perform_list, "Other Networks", other);
    if (!ok)
        core_hooks.write_failed(file);
    return ok;
}

void perform_load()
{
    char all[BUF_LINE], other[BUF_LINE], file[BUF_PATH];
    perform_special_names(all, other);
    perform_file(file);
    list_free(&perform_list);
    // An older layout kept plain commands in the main settings file: move them once.
    TextLine *old = ini_file_read_section(settings_main_file, "[perform]", 0, 0);
    if (old) {
        for (TextLine *e = old; e; e = e->next) {
            if (!e->text[0])
                continue;
            char entry[BUF_LINE];
            // An old line has no network, so it is filed under the fixed English name: "/ns id"
            // becomes "All Networks,/ns id". The renaming further down then puts it into the
            // user's language.
            snprintf(entry, sizeof entry, "All Networks,%s", e->text);
            if (TextLine *head = list_append(perform_list, entry, 0))
                perform_list = head;
        }
        list_free(&old);
        // Entries already in perform.ini are joined with the moved ones before saving, as the save
        // writes the whole section from perform_list.
        TextLine *existing = ini_file_read_section(file, "[perform]", 0, 0);
        perform_list = list_splice(existing, nullptr, perform_list);
        perform_list_rename_network(&perform_list, "All Networks", all);
        perform_list_rename_network(&perform_list, "Other Networks", other);
        // The old section goes only once the new file holds the commands.
        if (perform_save())
            ini_file_remove_section(settings_main_file, "[perform]");
        return;
    }
    perform_list = ini_file_read_section(file, "[perform]", 0, 0);
    perform_list_rename_network(&perform_list, "All Networks", all);
    perform_list_rename_network(&perform_list, "Other Networks", other);
}

// Runs the steps after logon in a fixed order. The stale windows are noted before any script can
// change the window list, and as ids, since a window may be gone by the time they are closed.
void conn_on_logged_on(ServerConnection *conn)
{
    // Posted at the end of the greeting: the link may have gone (or been lost) meanwhile.
    if (!conn_can_send(conn))
        return;
    // Channel windows left from another network close once the sequence is over.
    std::vector<int> stale;
    const char *here = conn->network[0] ? conn->network : conn->server_group;
    if (here[0])
        for (Window *w = win_list; w; w = w->next)
            if (w->connection == conn && w->kind == WIN_KIND_CHANNEL && w->joinNetwork[0] &&
                strcasecmp(w->joinNetwork, here) != 0)
                stale.push_back(w->id);
    conn_recent_channels_reset(1, conn);
    log_update_files(nullptr, conn, 3);
    if (!conn_is_valid(conn))
        return;
    if (!conn->skip_connect_event && option_get(OPT_EVENTS_ON)) {
        irc_seam()->event_fire(conn, nullptr, nullptr, "CONNECT", EVENT_CONNECT_NUMBER, 0, nullptr, nullptr);
        if (!conn_is_valid(conn) || !conn->status_window)
            return;
    }
    char line[BUF_LINE];
    if (option_get(OPT_AFTER_LOGON_SWITCH)) {
        snprintf(line, sizeof line, "MODE %s +i\n", conn_nick(conn));
        irc_send_line(line, 0, conn);
    }
    // These two ask the server for longer NAMES replies, with all of a member's prefixes and with
    // full addresses. They go out ahead of the joins, because each join brings a NAMES reply.
    if (conn_is_valid(conn) && conn->namesx)
        irc_send_line("PROTOCTL NAMESX\n", 0, conn);
    if (conn_is_valid(conn) && conn->uhnames)
        irc_send_line("PROTOCTL UHNAMES\n", 0, conn);
    if (!conn_is_valid(conn))
        return;
    if (option_get(OPT_PERFORM_ON) && !conn->skip_perform) {
        // Commands may edit the list: walk a copy.
        TextLine *snapshot = list_clone(perform_list);
        for (TextLine *e = snapshot; e; e = e->next) {
            char entry[BUF_LINE];
            // perform_line_applies overwrites its argument, so it works on a copy and the snapshot
            // entry stays whole.
            buf_copy(entry, BUF_LINE, e->text);
            if (!perform_line_applies(entry, conn))
                continue;
            irc_seam()->run_command(conn->status_window, entry, nullptr, conn);
            // A command may have closed the connection or its status window. The snapshot has to
            // be freed on this way out too.
            if (!conn_is_valid(conn) || !conn->status_window) {
                list_free(&snapshot);
                return;
            }
        }
        list_free(&snapshot);
    }
    notify_reset(2, conn);
    if (!conn_is_valid(conn))
        return;
    // A delay of -1 skips the joins this once and resets itself to 0. A delay of 0 joins now. With
    // any other value nothing is joined here.
    if (conn->autojoin_delay == -1)
        conn->autojoin_delay = 0;
    else if (conn->autojoin_delay == 0)
        conn_autojoin(conn);
    // The connection may have ended during the joins, so this loop relies on ids alone. closeState
    // is set before the message goes out, and a window that already has it set is not asked again.
    for (int id : stale) {
        Window *w = win_find_by_id(id);
        if (w && !w->closeState) {
            w->closeState = 1;
            window_system_seam()->send_close(w->hwnd);
        }
    }
}

// Joins in three stages: the queued list, then channels whose windows are still open, then the
// channel folder. It returns as soon as the connection is found to be gone.
void conn_autojoin(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    char text[BUF_LINE];
    while (conn->autojoin_list) {
        TextLine *e = conn->autojoin_list;
        if (lock_channel_allowed(e->text, 1, conn)) {
            // The text is copied because the join may change the list this entry belongs to.
            buf_copy(text, BUF_LINE, e->text);
            perform_run_join(e->tag ? "/join -n $1-" : "/join $1-", text, conn);
            if (!conn_is_valid(conn))
                return;
        }
        // The entry is dropped only if it is still the head, since the join may already have
        // altered the list. A channel that the lock forbids is dropped as well, without being
        // joined, which keeps the loop moving.
        if (conn->autojoin_list == e)
            conn->autojoin_list = list_pop_front(conn->autojoin_list);
    }
    if (option_get(OPT_REJOIN_ON_CONNECT)) {
        // Ids first: running a join may change the window list.
        std::vector<int> ids;
        // Picks channel windows of this connection that were joined or had a part pending. The
        // network noted in the window must match the connection's network or server group, unless
        // either side has no name to compare.
        for (Window *w = win_list; w; w = w->next)
            if (w->connection == conn && w->kind == WIN_KIND_CHANNEL && (w->channelState || w->partPending) &&
                (!w->joinNetwork[0] || (!conn->network[0] && !conn->server_group[0]) ||
                 !strcasecmp(w->joinNetwork, conn->network) || !strcasecmp(w->joinNetwork, conn->server_group)))
                ids.push_back(w->id);
        text[0] = 0;
        int channels = 0;
        for (int id : ids) {
            Window *w = win_find_by_id(id);
            // An earlier join in this loop may have closed the window or ended the connection.
            if (!w || !conn_is_valid(conn))
                continue;
            w->channelState = 3;
            w->partPending = 0;
            w->modes[0] = 0;
            w->topic[0] = 0;
            char message[BUF_LINE];
            res_string(3513, message);
            print_opts.add_timestamp = 1;
            irc_seam()->add_line(w->hwnd, message, colour_ref(COLOUR_INFO));
            char name[BUF_NAME], key[BUF_NAME];
            // Name and key are copied because the joins below may destroy the window; w is not
            // used after them.
            buf_copy(name, w->name);
            buf_copy(key, w->key);
            if (key[0]) {
                // A channel with a key is joined on its own, and the channels gathered so far are
                // sent first to keep the window order. With #a, #b and a keyed #c, "#a,#b" goes
                // out, then #c with its key.
                if (channels) {
                    perform_run_join("/join $1-", text, conn);
                    // The join may have ended the connection.
                    if (!conn_is_valid(conn))
                        return;
                }
                char keyed[BUF_LINE];
                irc_join_arguments(keyed, name, key);
                perform_run_join("/join $1-", keyed, conn);
                text[0] = 0;
                channels = 0;
                continue;
            }
            // Channels without a key share one command of at most 400 characters of names. With
            // 395 gathered, a five-letter name would make 395 + 1 + 5 = 401, so the batch is sent
            // and a new one starts with that name.
            if (channels && strlen(text) + 1 + strlen(name) > 400) {
                perform_run_join("/join $1-", text, conn);
                text[0] = 0;
                channels = 0;
            }
            if (channels)
                buf_append(text, BUF_LINE, ",");
            buf_append(text, BUF_LINE, name);
            channels++;
        }
        // Sends the last batch, which neither a keyed channel nor the length limit has flushed.
        if (channels && conn_is_valid(conn))
            perform_run_join("/join $1-", text, conn);
    }
    if (!conn_is_valid(conn))
        return;
    if (!conn->skip_folder_join && option_get(OPT_JOIN_FOLDER_ON_CONNECT)) {
        chanfolder_autojoin(conn);
        if (!conn_is_valid(conn))
            return;
    }
    // The message carries the connection's id rather than its pointer, because it is handled
    // later, when the connection may no longer exist.
    if (!conn->skip_folder_dialog && option_get(OPT_AUTOJOIN_FOLDER_SWITCH))
        irc_seam()->post(MSG_CHANFOLDER_DIALOG, (WPARAM)conn->id, 1);
}
