// /server: edits the servers list, or sets a connection's identity and server and connects,
// on the current connection or on a new one with its own status window.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/ini.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sort.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "display/colour.h"
#include "display/print.h"
#include "irc/engine.h"
#include "net/services.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"

// The next status window opens minimised (servercmd_win.cpp; nothing natively).
void servercmd_next_status_minimised(int minimised);

namespace {

constexpr int SERVERCMD_MSG_UPDATED = 927;
constexpr int SERVERCMD_MSG_ADDED = 928;
constexpr int SERVERCMD_MSG_NO_SUCH = 929;
constexpr int SERVERCMD_MSG_REMOVED = 930;
constexpr int SERVERCMD_MSG_NO_ENTRY = 931;
constexpr int SERVERCMD_MSG_BAD_NUMBER = 932;
constexpr int SERVERCMD_MSG_NO_TLS = 969;
// The most words cmd_server takes over from the command; servercmd_join stops at the same bound.
constexpr int SERVERCMD_WORDS = 1074;

int servercmd_error(int code)
{
    // The result is passed straight on as the handler's own, so callers report and return in one
    // statement.
    return script_report_command_error(nullptr, "server", nullptr, code);
}

// A whole message as the pending error.
int servercmd_message_error(int id, const char *arg)
{
    char format[BUF_LINE], text[BUF_LINE];
    res_string(id, format);
    // The string serves as the format, so it may take one text argument at most; a null arg prints
    // as empty text.
    snprintf(text, sizeof text, format, arg ? arg : "");
    return script_report_command_error(nullptr, text, nullptr, 6);
}

void servercmd_say(CommandContext *cmd, int id, const char *arg)
{
    if (!cmd->show)
        return;
    char format[BUF_LINE], text[BUF_LINE];
    res_string(id, format);
    snprintf(text, sizeof text, format, arg ? arg : "");
    print_opts.wrap_column = 0;
    script_print(cmd->window, text, colour_ref(COLOUR_INFO));
}

int servercmd_has_any(const char *word, const char *letters)
{
    // Starts after the dash, so the word must not be empty. One matching letter is enough: "-sm"
    // matches on its m.
    for (const char *p = word + 1; *p; p++)
        if (strchr(letters, tolower((unsigned char)*p)))
            return 1;
    return 0;
}

int servercmd_has(const char *word, char letter)
{
    // A null word or one without a dash has no switches, so callers need not test for either
    // first.
    return word && word[0] == '-' && strchr(word + 1, letter) != nullptr;
}

void servercmd_trim(char *text)
{
    text_trim_left_char(text, ' ');
    text_trim_right_char(text, ' ');
}

// Joins words from first up to the end (a null word).
void servercmd_join(char **v, int first, char *out, int size)
{
    out[0] = 0;
    // Stops at the first null, which is also how a special word that cmd_server blanked out ends
    // the text before it.
    for (int i = first; i < SERVERCMD_WORDS && v[i]; i++) {
        if (out[0])
            buf_append(out, size, " ");
        buf_append(out, size, v[i]);
    }
}

int servercmd_positive_port(const char *port)
{
    // The leading plus that marks a TLS port is skipped before the digits are checked: "6667" and
    // "+6697" pass, while "", "+", "0" and "66a" fail.
    const char *p = port[0] == '+' ? port + 1 : port;
    if (!*p)
        return 0;
    for (const char *q = p; *q; q++)
        if (!isdigit((unsigned char)*q))
            return 0;
    return atol(p) > 0;
}

int servercmd_save(ServerConnection *conn)
{
    if (servers_ini_save(conn))
        return 1;
    return servercmd_message_error(RES_SETTINGS_WRITE_FAILED, settings_servers_file);
}

// Handles /server when its first word has none of the connection letters. One entry is looked up
// and then updated, added or removed, the list is sorted if asked, and the result is saved.
// Without an a, r or s switch nothing is touched and the result is 1.
int servercmd_edit_list(CommandContext *cmd, char **v, const char *switches)
{
    const int add = servercmd_has(switches, 'a'), remove = servercmd_has(switches, 'r'),
              sort = servercmd_has(switches, 's');
    if (!add && !remove && !sort)
        return 1;
    servers_ini_load();
    if (add || remove) {
        if (!v[2])
            return servercmd_error(0);
        const char *ports = nullptr, *group = nullptr, *password = nullptr;
        char description[BUF_LINE];
        description[0] = 0;
        int has_description = 0;
        if (add) {
            // Options come in pairs, so k moves by two and an option without a value ends the
            // loop. In "-p 7000 -g Net -d My server" k is 3, then 5, then 7, where -d takes all
            // remaining words; it therefore has to come last.
            for (int k = 3; v[k] && v[k][0] == '-' && v[k + 1]; k += 2) {
                const char *s = v[k];
                if (!strcasecmp(s, "-p")) {
                    ports = v[k + 1];
                } else if (!strcasecmp(s, "-g")) {
                    group = v[k + 1];
                } else if (!strcasecmp(s, "-w")) {
                    password = v[k + 1];
                } else if (!strcasecmp(s, "-d")) {
                    servercmd_join(v, k + 1, description, sizeof description);
                    has_description = 1;
                    break;
                } else {
                    break;
                }
            }
        }
        char key[BUF_LINE];
        buf_copy(key, has_description ? description : v[2]);
        // A port typed with the address is no part of the name looked for: "host:7000" searches
        // for "host".
        key[strcspn(key, ":")] = 0;
        if (!key[0])
            return servercmd_error(0);
        char trimmed[BUF_LINE];
        buf_copy(trimmed, key);
        servercmd_trim(trimmed);
        // Descriptions are searched first, and addresses only if none matched. Adding a known
        // address under a new -d description therefore updates that entry instead of making a
        // second one.
        TextLine *found = nullptr;
        for (TextLine *n = servers_list; n && !found; n = n->next) {
            char d[BUF_NAME];
            servers_entry_field(n->text, d, 0);
            servercmd_trim(d);
            if (d[0] && text_equal_nocase(d, trimmed))
                found = n;
        }
        for (TextLine *n = servers_list; n && !found; n = n->next) {
            char h[BUF_NAME];
            servers_entry_field(n->text, h, 1);
            if (h[0] && text_equal_nocase(h, v[2]))
                found = n;
        }
        if (add) {
            char d[BUF_NAME], p[BUF_NAME], w[BUF_NAME], g[BUF_NAME];
            d[0] = p[0] = w[0] = g[0] = 0;
            // The old fields serve as defaults, so an update that gives only -p keeps the
            // description, password and group.
            if (found) {
                servers_entry_field(found->text, d, 0);
                servers_entry_field(found->text, p, 2);
                servers_entry_field(found->text, w, 3);
                servers_entry_field(found->text, g, 4);
            }
            // A given description wins unless it is empty or "none"; then comes the old one, and
            // last the address, so the entry has a name.
            const char *desc = has_description && description[0] && strcasecmp(description, "none") ? description
                               : d[0]                                                                ? d
                                                                                                     : v[2];
            const char *port_list = ports ? ports : p[0] ? p : "6667";
            // For the password and the group, "none" clears the field, while leaving the option
            // out keeps the old value, which is empty for a new entry.
            const char *pass = password ? (strcasecmp(password, "none") ? password : "") : w;
            const char *grp = group ? (strcasecmp(group, "none") ? group : "") : g;
            char entry[BUF_LINE];
            int length = servers_entry_compose(entry, sizeof entry, desc, v[2], port_list, pass, grp);
            // A length of -1 and the other negative results map to different error codes;
            // servercmd_apply uses the same mapping.
            if (length == -1)
                return servercmd_error(10);
            if (length < 0)
                return servercmd_error(3);
            char shown[BUF_NAME];
            servers_entry_field(entry, shown, 0);
            if (found) {
                // The copy is made before the old text is freed, so running out of memory leaves
                // the entry as it was.
                char *text = strdup(entry);
                if (!text)
                    return servercmd_error(2);
                free(found->text);
                found->text = text;
                servercmd_say(cmd, SERVERCMD_MSG_UPDATED, shown);
            } else {
                // The new head is stored only once it is known not to be null; otherwise a failed
                // append would lose the whole list.
                TextLine *head = list_append(servers_list, entry, 0);
                if (!head)
                    return servercmd_error(2);
                servers_list = head;
                servercmd_say(cmd, SERVERCMD_MSG_ADDED, shown);
            }
        } else {
            if (!found) {
                servercmd_say(cmd, SERVERCMD_MSG_NO_SUCH, key);
                // Returns before the sort and the save, since the list has not changed; an s
                // switch given along with r has no effect here.
                return 1;
            }
            char shown[BUF_NAME];
            // The name is read while the node is still in the list, because the message is printed
            // after its removal.
            servers_entry_field(found->text, shown, 0);
            servers_list = list_remove(servers_list, found);
            servercmd_say(cmd, SERVERCMD_MSG_REMOVED, shown);
        }
    }
    // Sorting comes after the edit, so with "-as" a new entry is put in its place before the save.
    if (sort)
        servers_list = list_sort_lines(servers_list, SORT_SERVERS, nullptr);
    return servercmd_save(conn_is_valid(cmd->conn) ? cmd->conn : nullptr);
}

// Appends an entry to the connection's rotation and makes it the saved server.
int servercmd_apply(ServerConnection *c, const char *description, const char *host, const char *port,
                    const char *password, const char *group)
{
    char entry[BUF_LINE];
    int length = servers_entry_compose(entry, sizeof entry, description, host, port, password, group);
    // Nothing in the connection has changed yet at this point. The code returned is meant for
    // servercmd_error, and the caller must first drop a connection it created.
    if (length < 0)
        return length == -1 ? 10 : 3;
    // A failed append keeps the old rotation, and the entry is still applied to the connection.
    if (TextLine *head = list_append(c->group_rotation, entry, 0))
        c->group_rotation = head;
    servers_apply_entry(entry, c);
    return 0;
}

}  // namespace

// Picks out the special words first, then either hands over to servercmd_edit_list or prepares a
// connection: identity, server, port and the options for this connect, in that order. With m or n
// the work is done on a new connection, which each later failure has to destroy. The connect is
// scheduled last, once the required fields and TLS support have been checked.
int cmd_server(CommandContext *cmd)
{
    ServerConnection *conn = conn_is_valid(cmd->conn) ? cmd->conn : conn_get_current();
    // The words this command reads; the special words below end the part before them.
    char *v[SERVERCMD_WORDS + 2] = {};
    int count = 0;
    for (; count < SERVERCMD_WORDS && cmd->words[count]; count++)
        v[count] = cmd->words[count];
    int identity = 0, explicit_server = 0, channels = 0, channels_minimised = 0;
    // In "/server host -i me alt mail Full Name -j #a" the words -i (2) and -j (8) become null,
    // identity is 3 and channels is 9. The null at 8 is what ends the full name.
    for (int k = 1; k < count; k++) {
        if (!v[k])
            continue;
        if (!strcasecmp(v[k], "-i") && v[k + 1]) {
            identity = k + 1;
            v[k] = nullptr;
        } else if (!strcasecmp(v[k], "-l")) {
            explicit_server = 1;
            v[k] = nullptr;
        } else if (!strcasecmp(v[k], "-j") || !strcasecmp(v[k], "-jn")) {
            channels = v[k + 1] ? k + 1 : 0;
            channels_minimised = strcasecmp(v[k], "-jn") == 0;
            v[k] = nullptr;
            // Everything after -j is channel text, so a later "-i" or "-l" must not be taken as a
            // switch.
            break;
        }
    }
    const char *first = v[1];
    const char *connection_letters = "mnfopcez";
    // The letters decide the route: "-a", "-r" and "-s" share none with this set and go to the
    // list. A new list switch must not use one of these letters, or it would be handled as a
    // connection switch.
    if (first && first[0] == '-' && !servercmd_has_any(first, connection_letters))
        return servercmd_edit_list(cmd, v, first);
    const char *sw = first && first[0] == '-' ? first : "";
    const int m = servercmd_has(sw, 'm'), n = servercmd_has(sw, 'n'), z = servercmd_has(sw, 'z'),
              e = servercmd_has(sw, 'e');
    ServerConnection *c = conn;
    ServerConnection *made = nullptr;
    if (m || n) {
        // Remembered in made as well as c, so the error paths can tell a new connection from the
        // user's own.
        made = conn_create(conn);
        if (!made)
            return servercmd_error(2);
        c = made;
    }
    if (!conn_is_valid(c))
        return servercmd_error(12);
    // Destroys only a connection made by this call; an existing one stays, with whatever was
    // already changed in it. Once it has run, c may point to freed memory, so callers must return
    // without using c.
    auto drop_made = [&]() {
        if (made && conn_is_valid(made))
            conn_destroy(made);
        made = nullptr;
    };
    if (identity) {
        char *slots[3] = {c->saved_nick, c->saved_alt_nick, c->saved_email};
        int k = identity;
        // Fills nick, alternate nick and e-mail in that order and stops at the first missing word:
        // "-i me" changes the nick alone.
        for (int s = 0; s < 3 && v[k]; s++, k++)
            buf_copy(slots[s], BUF_NAME, v[k]);
        // The remaining words form the full name, but only when all three slots before it were
        // filled.
        if (k == identity + 3 && v[k]) {
            char name[BUF_LINE];
            servercmd_join(v, k, name, sizeof name);
            buf_copy(c->saved_full_name, name);
        }
    }
    // Emptied even when no server is named, so the rotation ends up holding only what is added
    // below.
    list_free(&c->group_rotation);
    // Word 1 is the switches when there are any, which moves the server to word 2. If word 1 was a
    // blanked special word, as in "/server -i me", server is null and the saved server is used.
    const int server_index = sw[0] ? 2 : 1;
    const char *server = server_index <= count ? v[server_index] : nullptr;
    if (server) {
        // Cleared so that the previous server's password or group is not carried over to the new
        // one.
        c->saved_host[0] = c->saved_description[0] = c->saved_group[0] = c->saved_password[0] = 0;
        buf_copy(c->saved_port, settings_default_port[0] ? settings_default_port : "6667");
        // A whole number without a dot picks an entry of the servers file. Users count from 1 and
        // the keys from 0, so "3" reads "n2".
        if (!strchr(server, '.') && num_is_integer(server)) {
            long number = atol(server);
            if (number < 1 || server[0] == '-') {
                drop_made();
                return servercmd_message_error(SERVERCMD_MSG_BAD_NUMBER, server);
            }
            char key[BUF_NAME], entry[BUF_LINE];
            snprintf(key, sizeof key, "n%ld", number - 1);
            if (!ini_read("servers", key, "", entry, BUF_PATH_CAP + 1, settings_servers_file) || !entry[0]) {
                drop_made();
                return servercmd_message_error(SERVERCMD_MSG_NO_ENTRY, server);
            }
            if (TextLine *head = list_append(c->group_rotation, entry, 0))
                c->group_rotation = head;
            servers_apply_entry(entry, c);
        } else if (!strchr(server, '.') && servers_group_list_build(server, c)) {
            servers_group_next(c);
        } else {
            char host[BUF_LINE], port[BUF_NAME], password[BUF_NAME];
            buf_copy(host, server);
            port[0] = password[0] = 0;
            int has_port = 0;
            if (char *colon = strchr(host, ':')) {
                *colon = 0;
                // "host:" with nothing behind the colon counts as having no port, so the next word
                // is still read as the port.
                if (colon[1]) {
                    buf_copy(port, colon + 1);
                    has_port = 1;
                }
            }
            buf_truncate(host, BUF_NAME_CAP);
            buf_copy(c->saved_host, host);
            buf_copy(c->saved_description, host);
            // Runs before the typed port and password are stored, so that those win over any the
            // look-up sets.
            servers_apply_by_host(host, c);
            const char *next = v[server_index + 1];
            // A port after the colon shifts the words: "host:7000 pw" has the password next, "host
            // 7000 pw" has the port first and the password after it.
            if (has_port) {
                if (next)
                    buf_copy(password, next);
            } else if (next) {
                buf_copy(port, next);
                if (v[server_index + 2])
                    buf_copy(password, v[server_index + 2]);
            }
            // An invalid port falls back to the default from the settings, and the check below
            // replaces that with 6667 if it is unusable too.
            if (port[0])
                buf_copy(c->saved_port, servercmd_positive_port(port) ? port : settings_default_port);
            if (!servercmd_positive_port(c->saved_port))
                buf_copy(c->saved_port, "6667");
            if (password[0])
                buf_copy(c->saved_password, password);
            char saved_port[BUF_NAME], saved_password[BUF_NAME], group[BUF_NAME], description[BUF_NAME];
            buf_copy(saved_port, c->saved_port);
            buf_copy(saved_password, c->saved_password);
            buf_copy(group, c->saved_group);
            buf_copy(description, c->saved_description);
            if (int code = servercmd_apply(c, description, host, saved_port, saved_password, group)) {
                drop_made();
                return servercmd_error(code);
            }
            // The entry picks a port from its list: the one asked for stays.
            buf_copy(c->saved_port, saved_port);
            // A live connection keeps the port and TLS flag it is running with; only an idle one
            // takes the new values now.
            if (!c->connected) {
                buf_copy(c->server_port, saved_port);
                c->ssl = saved_port[0] == '+';
            }
        }
    } else if (c->saved_host[0]) {
        if (!c->saved_description[0])
            buf_copy(c->saved_description, c->saved_host);
        char host[BUF_NAME];
        // Copied before the look-up, so the name is still at hand below if saved_host comes back
        // empty.
        buf_copy(host, c->saved_host);
        servers_apply_by_host(host, c);
        char description[BUF_NAME], port[BUF_NAME], password[BUF_NAME], group[BUF_NAME];
        buf_copy(description, c->saved_description[0] ? c->saved_description : host);
        buf_copy(port, c->saved_port);
        buf_copy(password, c->saved_password);
        buf_copy(group, c->saved_group);
        if (int code = servercmd_apply(c, description, c->saved_host[0] ? c->saved_host : host, port, password, group)) {
            drop_made();
            return servercmd_error(code);
        }
    }
    // All five fields are needed to connect; the alternate nick is not among them. If one is
    // missing the connect options open, and the result is 0 without an error message.
    if (!(c->saved_full_name[0] && c->saved_email[0] && c->saved_nick[0] && c->saved_host[0] && c->saved_port[0])) {
        drop_made();
        conn_open_connect_options();
        return 0;
    }
    // Turns "6697" into "+6697" and leaves a port that has its plus alone. Done before the TLS
    // library check so that the check covers this case too.
    if (e && c->saved_port[0] != '+') {
        char port[BUF_NAME];
        snprintf(port, sizeof port, "+%s", c->saved_port);
        buf_copy(c->saved_port, port);
    }
    if (c->saved_port[0] == '+' && !ssl_library_loaded()) {
        drop_made();
        return servercmd_message_error(SERVERCMD_MSG_NO_TLS, nullptr);
    }
    // These are assigned whether or not the switch was given, so a switch from an earlier /server
    // does not linger on the same connection.
    c->explicit_server = explicit_server;
    c->skip_folder_dialog = servercmd_has(sw, 'f');
    c->skip_folder_join = servercmd_has(sw, 'o');
    c->skip_perform = servercmd_has(sw, 'p');
    c->skip_connect_event = servercmd_has(sw, 'c');
    c->autojoin_delay = 0;
    // The channels of an earlier -j are dropped before the new ones are added.
    list_free(&c->autojoin_list);
    c->ssl_endpoint[0] = 0;
    if (channels) {
        char list[BUF_LINE];
        servercmd_join(v, channels, list, sizeof list);
        // The flags are 7 for -j and 7 | 8 = 15 for -jn.
        conn_autojoin_add(list, 7 | (channels_minimised ? 8 : 0), c);
    }
    if (n)
        conn_copy_identity(0, c);
    if (!m && !n)
        return conn_schedule_connect(c) ? 1 : 0;
    // Set just before the window is created and cleared right after, so later status windows are
    // not affected.
    servercmd_next_status_minimised(z);
    HWND window = irc_seam()->create_status_window(c);
    servercmd_next_status_minimised(0);
    // Creating the window may have cost the connection its life, so c is checked before it is
    // written to or destroyed.
    if (!conn_is_valid(c))
        return 0;
    if (!window) {
        // Only reached with m or n, so c is the connection made above and not one the user already
        // had.
        conn_destroy(c);
        return 0;
    }
    c->status_window = window;
    irc_update_status_title(c);
    // With n the window is opened without connecting, and this holds for m and n together as well.
    if (n)
        return 1;
    return conn_schedule_connect(c) ? 1 : 0;
}
