// The servers list (servers.ini): reading it when it changed, applying an entry to a
// connection, picking a port, rotating through a group, and the [success] and [recent]
// records.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/stat.h>

#include "core/ini.h"
#include "core/numbers.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/sort.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "irc/conn_settings.h"
#include "irc/engine.h"

// Holds the [servers] and [networks] sections in memory and turns their entries into connection
// settings. Lookups start with servers_ini_load, which may free and reread both lists, so a
// TextLine pointer kept from an earlier lookup can go stale. A chosen entry passes through
// servers_apply_entry, which fills the saved_* fields, has server_lookup draw a port, and copies
// the result to the server_* fields unless the connection is up. Rotation uses a list on the
// connection: server_group_select builds it and tags the current server, and servers_group_next
// moves the tag. Functions that write the file note its new time afterwards.
TextLine *servers_list = nullptr;
int servers_list_changed = 0;
HWND servers_page_dialog = nullptr;
char servers_selected_entry[BUF_LINE];
int servers_server_chosen = 0;
TextLine *servers_success_list = nullptr;

namespace {

TextLine *networks_list = nullptr;
int64_t servers_file_time = -1;

// Gives 0 for an empty path or a file that stat cannot reach, so a missing file is compared in
// servers_ini_load like any other time.
int64_t file_time(const char *path)
{
    struct stat st;
    if (!path[0] || stat(path, &st) != 0)
        return 0;
    return (int64_t)st.st_mtime;
}

// Field numbers are 0 description, 1 host, 2 ports, 3 password and 4 group. The reader copies with
// a limit of BUF_NAME, so out must have that size.
void field(const char *entry, char *out, int which)
{
    servers_entry_field(entry, out, which);
}

// The port list of an entry (its third field, before the password).
void port_list(const char *entry, char *out)
{
    field(entry, out, 2);
}

void password_of(const char *entry, char *out)
{
    field(entry, out, 3);
}

// An entry without a host matches nothing, even if the host asked for is empty too.
int same_host(const char *entry, const char *host)
{
    char h[BUF_NAME];
    field(entry, h, 1);
    return h[0] && text_equal_nocase(h, host);
}

TextLine *read_section(const char *header)
{
    return ini_file_read_section(settings_servers_file, header, 0, 0);
}

// Host of a "host,count" item, trimmed.
void success_host(const char *item, char *out)
{
    buf_copy(out, BUF_NAME, item);
    if (char *comma = strchr(out, ','))
        *comma = 0;
    text_collapse_char(out, ' ');
}

int success_count(const char *item)
{
    const char *comma = strchr(item, ',');
    return comma ? atoi(comma + 1) : 0;
}

// Maps the random unit value to 0..count-1; the last line covers a product that reaches count
// itself. count must be at least 1, as 0 would give the index -1.
int random_index(int count)
{
    int i = (int)(rand_next_unit() * count);
    return i < count ? i : count - 1;
}

}  // namespace

// With no servers in memory the file is read again even when its time is unchanged. Both lists are
// replaced together, so they come from the same reading.
void servers_ini_load()
{
    int64_t t = file_time(settings_servers_file);
    // Edits the servers page has not saved yet are not thrown away for the file's.
    if (servers_list_changed || (servers_list && t == servers_file_time))
        return;
    list_free(&servers_list);
    list_free(&networks_list);
    servers_list = read_section("[servers]");
    networks_list = read_section("[networks]");
    servers_file_time = t;
}

// The time is noted after the write, so the next servers_ini_load does not take this write for an
// outside change. When the write fails the changed flag stays set, which keeps the edits in memory
// from being replaced.
int servers_ini_save(ServerConnection *conn)
{
    int written = ini_file_write_section(settings_servers_file, "[servers]", servers_list);
    servers_file_time = file_time(settings_servers_file);
    if (written)
        servers_list_changed = 0;
    if (conn_is_valid(conn))
        settings_save_user(4, conn);
    return written;
}

// Empty or null criteria are skipped and the others must all match without regard to case; with no
// criterion at all the result is null. The returned line still belongs to servers_list and must
// not be freed by the caller.
TextLine *servers_find_entry(const char *description, const char *host, const char *group)
{
    int given = (description && description[0]) || (host && host[0]) || (group && group[0]);
    if (!given)
        return nullptr;
    servers_ini_load();
    for (TextLine *n = servers_list; n; n = n->next) {
        char f[BUF_NAME];
        if (description && description[0]) {
            field(n->text, f, 0);
            if (!text_equal_nocase(f, description))
                continue;
        }
        if (host && host[0]) {
            field(n->text, f, 1);
            if (!text_equal_nocase(f, host))
                continue;
        }
        if (group && group[0]) {
            field(n->text, f, 4);
            if (!text_equal_nocase(f, group))
                continue;
        }
        return n;
    }
    return nullptr;
}

// Entries without a group are passed over, so a host listed only there is not found. group_out is
// optional and is emptied first, so it reads as empty after a failed search.
TextLine *server_find_by_host(const char *host, char *group_out)
{
    if (group_out)
        group_out[0] = 0;
    if (!host || !host[0])
        return nullptr;
    servers_ini_load();
    for (TextLine *n = servers_list; n; n = n->next) {
        char group[BUF_NAME];
        if (!same_host(n->text, host))
            continue;
        field(n->text, group, 4);
        if (!group[0])
            continue;
        if (group_out)
            buf_copy(group_out, BUF_NAME, group);
        return n;
    }
    return nullptr;
}

// A leading '+' marks the whole list as TLS and must agree with the '+' of the port. With the list
// "+6697,7000-7002", "+7001" matches the range 7000 to 7002, while "7001" is refused before any
// item is compared. An empty list has no ports and gives 0.
int servers_entry_has_port(const char *entry, const char *port)
{
    char list[BUF_NAME];
    port_list(entry, list);
    int tls = list[0] == '+';
    if (tls != (port[0] == '+'))
        return 0;
    int want = atoi(port + (port[0] == '+'));
    char *save = nullptr;
    for (char *item = strtok_r(list + tls, ",", &save); item; item = strtok_r(nullptr, ",", &save)) {
        char *dash = strchr(item, '-');
        int first = atoi(item);
        if (!dash) {
            if (first == want && first > 0)
                return 1;
        } else {
            int last = atoi(dash + 1);
            if (want >= first && want <= last)
                return 1;
        }
    }
    return 0;
}

// Draws a port from the entry's list into saved_port. A null entry means the one whose description
// and host both match the connection's server_* fields; if there is none, nothing changes.
void server_lookup(ServerConnection *conn, const char *entry)
{
    if (!conn_is_valid(conn))
        return;
    if (!entry) {
        servers_ini_load();
        for (TextLine *n = servers_list; n && !entry; n = n->next) {
            char d[BUF_NAME], h[BUF_NAME];
            field(n->text, d, 0);
            field(n->text, h, 1);
            if (text_equal_nocase(d, conn->server_description) && text_equal_nocase(h, conn->server_host))
                entry = n->text;
        }
        if (!entry)
            return;
    }
    char noted[BUF_NAME];
    // The previous port must be kept before the default overwrites it, because the draw below
    // tries to end on a different one.
    buf_copy(noted, conn->saved_port);
    buf_copy(conn->saved_port, "6667");
    char list[BUF_NAME];
    port_list(entry, list);
    if (list[0]) {
        int tls = list[0] == '+';
        char items[64][BUF_NAME];
        int count = 0;
        char work[BUF_NAME];
        buf_copy(work, list + tls);
        char *save = nullptr;
        for (char *item = strtok_r(work, ",", &save); item && count < 64; item = strtok_r(nullptr, ",", &save))
            buf_copy(items[count++], item);
        // Up to ten draws are made to get away from the noted port; a list holding just that port
        // uses them all up and keeps it. The item is drawn first and the port within it second, so
        // in "6660-6669,7000" port 7000 comes up about half the time.
        for (int attempt = 0; attempt < 10 && count > 0; attempt++) {
            const char *item = items[random_index(count)];
            int port = 0;
            if (const char *dash = strchr(item, '-')) {
                int first = atoi(item), last = atoi(dash + 1);
                // Both ends of the range can be drawn: 6660-6669 gives random_index(10), 0 to 9,
                // and so 6660 to 6669.
                if (dash[1] && last > first)
                    port = first + random_index(last - first + 1);
                else
                    continue;  // keeps the port as it is
            } else {
                port = atoi(item);
            }
            if (port > 0)
                snprintf(conn->saved_port, BUF_NAME, tls ? "+%d" : "%d", port);
            else
                buf_copy(conn->saved_port, "6667");
            if (strcmp(conn->saved_port, noted) != 0)
                break;
        }
    }
    // A live connection keeps the port and TLS flag it is using; the drawn port then waits in
    // saved_port.
    if (!conn->connected) {
        buf_copy(conn->server_port, conn->saved_port);
        conn->ssl = conn->server_port[0] == '+';
    }
}

// A null or empty entry clears the saved server and sets port 6667. The saved fields are emptied
// before the entry is parsed, so entry must not point into them.
void servers_apply_entry(const char *entry, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    char old_host[BUF_NAME], old_group[BUF_NAME], old_port[BUF_NAME];
    buf_copy(old_host, conn->saved_host);
    buf_copy(old_group, conn->saved_group);
    buf_copy(old_port, conn->saved_port);
    conn->saved_host[0] = conn->saved_description[0] = conn->saved_group[0] = conn->saved_password[0] = 0;
    buf_copy(conn->saved_port, "6667");
    if (entry && entry[0]) {
        field(entry, conn->saved_description, 0);
        field(entry, conn->saved_group, 4);
        field(entry, conn->saved_host, 1);
        password_of(entry, conn->saved_password);
        if (!conn->saved_description[0])
            buf_copy(conn->saved_description, conn->saved_host);
        // For the same host or group the old port is put back just so that server_lookup sees it
        // as the one to avoid, which makes a retry move on through the port list.
        if (text_equal_nocase(conn->saved_host, old_host) || text_equal_nocase(conn->saved_group, old_group))
            buf_copy(conn->saved_port, old_port);
        server_lookup(conn, entry);
    }
    // Copying again after server_lookup also covers the empty entry, for which no lookup ran.
    if (!conn->connected) {
        buf_copy(conn->server_host, conn->saved_host);
        buf_copy(conn->server_description, conn->saved_description);
        buf_copy(conn->server_group, conn->saved_group);
        buf_copy(conn->server_password, conn->saved_password);
        buf_copy(conn->server_port, conn->saved_port);
        conn->ssl = conn->server_port[0] == '+';
        buf_copy(conn->server_name, conn->saved_host);
    }
}

// Goes through server_find_by_host, so a host that appears only in entries without a group gives 0
// and leaves the connection untouched.
int servers_apply_by_host(const char *host, ServerConnection *conn)
{
    TextLine *n = server_find_by_host(host, nullptr);
    if (!n)
        return 0;
    servers_apply_entry(n->text, conn);
    return 1;
}

// ---- Order of entries (sort types 1 and 13) ----

int servers_compare_entries(const TextLine *x, const TextLine *y, void *)
{
    // Entries with a group come before those without one. Grouped entries go by group name, then
    // rank, then whole text; the others go by whole text alone.
    const char *a = x->text, *b = y->text;
    char group_a[BUF_NAME], group_b[BUF_NAME];
    int has_a = servers_entry_field(a, group_a, 4), has_b = servers_entry_field(b, group_b, 4);
    if (has_a != has_b)
        return has_a ? -1 : 1;
    if (has_a) {
        if (int r = sort_nocase(group_a, group_b))
            return r;
        char desc_a[BUF_NAME], desc_b[BUF_NAME];
        servers_entry_field(a, desc_a, 0);
        servers_entry_field(b, desc_b, 0);
        // The operands are swapped so that a higher rank sorts first: ranks 5 for x and 2 for y
        // give 2 - 5, and x leads.
        if (int r = server_rank(desc_b) - server_rank(desc_a))
            return sort_sign(r);
    }
    return sort_nocase(a, b);
}

namespace {

// Place of a host in the success list ("host,count"), or -1.
int success_position(const char *host)
{
    // Positions count from 0. The blanks around the host are skipped by moving pointers, so the
    // shared list is not altered.
    int index = 0;
    for (const TextLine *item = servers_success_list; item; item = item->next, index++) {
        const char *text = item->text ? item->text : "";
        while (*text == ' ')
            text++;
        const char *end = strchr(text, ',');
        if (!end)
            end = text + strlen(text);
        while (end > text && end[-1] == ' ')
            end--;
        if (!sort_nocase_n(text, (size_t)(end - text), host, strlen(host)))
            return index;
    }
    return -1;
}

}  // namespace

// Hosts found in servers_success_list come first, in that list's order; positions 0 and 3 give -1,
// so x leads. Two unlisted hosts compare equal. The list is read from the global, so it has to be
// loaded and sorted before this comparison is used.
int servers_compare_rotation(const TextLine *x, const TextLine *y, void *)
{
    const char *a = x->text, *b = y->text;
    if (!servers_success_list)
        return 0;
    char host_a[BUF_NAME], host_b[BUF_NAME];
    servers_entry_field(a, host_a, 1);
    servers_entry_field(b, host_b, 1);
    int pa = host_a[0] ? success_position(host_a) : -1, pb = host_b[0] ? success_position(host_b) : -1;
    if (pa < 0 && pb < 0)
        return 0;
    if (pa < 0)
        return 1;
    if (pb < 0)
        return -1;
    return sort_sign(pa - pb);
}

// The old rotation is freed even when the group is empty, so a 0 result for a valid connection
// leaves no rotation behind.
int servers_group_list_build(const char *group, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return 0;
    list_free(&conn->group_rotation);
    if (!group || !group[0])
        return 0;
    servers_ini_load();
    for (TextLine *n = servers_list; n; n = n->next) {
        char g[BUF_NAME];
        field(n->text, g, 4);
        if (g[0] && text_equal_nocase(g, group)) {
            // A null result means nothing was added; assigning it directly would lose the lines
            // gathered so far.
            TextLine *head = list_append(conn->group_rotation, n->text, 0);
            if (head)
                conn->group_rotation = head;
        }
    }
    list_free(&servers_success_list);
    servers_success_list = read_section("[success]");
    if (servers_success_list) {
        // The success list is sorted first because the rotation order is taken from positions in
        // it. Without a [success] section the rotation stays in the order of servers_list.
        servers_success_list = list_sort_lines(servers_success_list, SORT_SUCCESS, conn);
        conn->group_rotation = list_sort_lines(conn->group_rotation, SORT_ROTATION, conn);
    }
    return conn->group_rotation != nullptr;
}

// When the connection has no group of its own, it is taken from the first grouped entry with the
// same host. If that fails too, the rotation is left empty.
void server_group_select(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    char group[BUF_NAME];
    buf_copy(group, conn->server_group);
    if (!group[0]) {
        list_free(&conn->group_rotation);
        if (!server_find_by_host(conn->server_host, group))
            return;
    }
    servers_group_list_build(group, conn);
    for (TextLine *n = conn->group_rotation; n; n = n->next)
        if (same_host(n->text, conn->server_host)) {
            // One tag at most marks the current server. If no entry has this host, nothing is
            // tagged and servers_group_next starts from the head.
            n->tag = 1;
            break;
        }
}

// Takes the line after the tagged one and wraps at the end: with A, B, C and B tagged, the next
// calls apply C, then A.
void servers_group_next(ServerConnection *conn)
{
    if (!conn_is_valid(conn) || !conn->group_rotation)
        return;
    TextLine *tagged = nullptr;
    for (TextLine *n = conn->group_rotation; n && !tagged; n = n->next)
        if (n->tag == 1)
            tagged = n;
    TextLine *next = tagged && tagged->next ? tagged->next : conn->group_rotation;
    // The old tag is cleared before the new one is set, since in a rotation of one entry both are
    // the same line.
    if (tagged)
        tagged->tag = 0;
    next->tag = 1;
    char entry[BUF_LINE];
    buf_copy(entry, next->text);
    servers_apply_entry(entry, conn);
}

// Adds increment to the best count noted for the host. Lines "h,2" and "h,5" with increment 1
// become the single line "h,6".
void servers_record_success(const char *host, int increment)
{
    if (!host)
        return;
    TextLine *list = read_section("[success]");
    int best = 0;
    for (TextLine *n = list; n;) {
        TextLine *next = n->next;
        char h[BUF_NAME];
        success_host(n->text, h);
        // Lines without a host are dropped along the way. next was fetched earlier because the
        // removed line can no longer be followed.
        if (!h[0] || text_equal_nocase(h, host)) {
            if (h[0] && success_count(n->text) > best)
                best = success_count(n->text);
            list = list_remove(list, n);
        }
        n = next;
    }
    // A negative increment can bring the sum to 0 or less, and the host then leaves the list.
    if (increment + best > 0) {
        char item[BUF_LINE];
        snprintf(item, sizeof item, "%s,%d", host, increment + best);
        TextLine *head = list_push_front(list, item, 0, 0);
        if (head)
            list = head;
    }
    // Trimming comes before sorting, so the item just put in front survives whatever its count is.
    while (list_count(list) > 30)
        list = list_pop_back(list);
    list = list_sort_lines(list, SORT_SUCCESS, nullptr);
    ini_file_write_section(settings_servers_file, "[success]", list);
    list_free(&list);
    servers_file_time = file_time(settings_servers_file);
}

// An entry already present, in any letter case, is removed and put in front again, so the list
// runs from newest to oldest and keeps at most 10.
void servers_recent_add(const char *entry)
{
    if (!entry || !entry[0])
        return;
    TextLine *list = read_section("[recent]");
    for (TextLine *n = list; n;) {
        TextLine *next = n->next;
        if (text_equal_nocase(n->text, entry))
            list = list_remove(list, n);
        n = next;
    }
    TextLine *head = list_push_front(list, entry, 0, 0);
    if (head)
        list = head;
    while (list_count(list) > 10)
        list = list_pop_back(list);
    ini_file_write_section(settings_servers_file, "[recent]", list);
    list_free(&list);
    servers_file_time = file_time(settings_servers_file);
}

// Does nothing while the servers page is open. Otherwise it looks for the entry by description,
// host and group, then by server_name.
void servers_add_current(ServerConnection *conn)
{
    if (servers_page_dialog || !conn_is_valid(conn))
        return;
    servers_ini_load();
    TextLine *entry = nullptr;
    if (conn->server_description[0])
        entry = servers_find_entry(conn->server_description, conn->server_host, conn->server_group);
    if (!entry)
        entry = server_find_by_host(conn->server_name, nullptr);
    // An entry counts as the current server only if its list includes the port in use; otherwise
    // the connection's own values are recorded below.
    if (entry && servers_entry_has_port(entry->text, conn->server_port)) {
        // An entry already in front needs no move, so the servers section is not written again for
        // it.
        if (entry != servers_list) {
            servers_list = list_move_to_front(servers_list, entry);
            servers_list_changed = 1;
            servers_ini_save(conn);
        }
        char description[BUF_NAME], host[BUF_NAME], ports[BUF_NAME], group[BUF_NAME];
        field(servers_list->text, description, 0);
        field(servers_list->text, host, 1);
        port_list(servers_list->text, ports);
        field(servers_list->text, group, 4);
        char recent[BUF_LINE];
        // The entry's full port list goes in here, while the fallback below records just the port
        // in use.
        snprintf(recent, sizeof recent, "%sSERVER:%s:%s:GROUP:%s", description, host, ports, group);
        servers_recent_add(recent);
        return;
    }
    // [recent] carries no password.
    char recent[BUF_LINE];
    snprintf(recent, sizeof recent, "%sSERVER:%s:%s:GROUP:%s", conn->server_description, conn->server_host,
             conn->server_port, conn->server_group);
    servers_recent_add(recent);
}

// Acts only on the first connection, and only while it has no saved host, so a server already
// chosen is not replaced.
void servers_pick_random()
{
    ServerConnection *first = conn_list;
    if (!first || first->saved_host[0])
        return;
    servers_ini_load();
    TextLine *networks = list_clone(networks_list);
    if (!networks) {
        for (const char *name : {"DALnet", "EFnet", "IRCnet", "Quakenet", "Undernet"}) {
            TextLine *head = list_append(networks, name, 0);
            if (head)
                networks = head;
        }
    }
    TextLine *chosen = nullptr;
    // Each pass either chooses an entry or removes the network it drew, so the loop ends even when
    // no network has a server.
    while (networks && !chosen) {
        int count = list_count(networks);
        TextLine *net = networks;
        for (int i = random_index(count); i > 0; i--)
            net = net->next;
        for (TextLine *n = servers_list; n && !chosen; n = n->next) {
            char g[BUF_NAME], d[BUF_NAME];
            field(n->text, g, 4);
            field(n->text, d, 0);
            // Preferred are entries with a numeric group and a description naming both "Random"
            // and the network, such as group "1" with "EFnet Random server". The next loop falls
            // back to the first entry whose group is the network's name.
            if (g[0] && num_is_integer(g) && text_find_nocase(d, "Random") && text_find_nocase(d, net->text))
                chosen = n;
        }
        for (TextLine *n = servers_list; n && !chosen; n = n->next) {
            char g[BUF_NAME];
            field(n->text, g, 4);
            if (text_equal_nocase(g, net->text))
                chosen = n;
        }
        if (!chosen)
            networks = list_remove(networks, net);
    }
    list_free(&networks);
    // With no match for any network, the first entry of the list is used; an empty list leaves the
    // connection as it was.
    if (!chosen)
        chosen = servers_list;
    if (!chosen)
        return;
    char entry[BUF_LINE];
    buf_copy(entry, chosen->text);
    servers_apply_entry(entry, first);
    conn_copy_identity(0, first);
}
