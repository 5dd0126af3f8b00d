// Stand-ins for the IRC engine's services: each answers the neutral value its callers
// accept and notes its call. The connection list is real enough for start-up to create the
// first connection and for holders of connection pointers to check them.
#include <cstdlib>
#include <cstring>

#include <cstdio>

#include "core/standin.h"
#include "irc/engine.h"











void irc_echo_to_message_window(Window *query, ServerConnection *conn)
{
    standin_called("irc_echo_to_message_window");
}




int notify_entry_is_valid(const NotifyEntry *entry)
{
    standin_called("notify_entry_is_valid");
    return 0;
}

NotifyEntry *notify_entry_of_row(int row, ServerConnection **conn)
{
    standin_called("notify_entry_of_row");
    return nullptr;
}

NotifyEntry *notify_find_by_id(int id, ServerConnection **conn)
{
    standin_called("notify_find_by_id");
    return nullptr;
}

NotifyEntry *notify_find_by_nick(const char *nick, const char *address, ServerConnection *conn)
{
    standin_called("notify_find_by_nick");
    return nullptr;
}

NotifyEntry *notify_find_entry(const char *nick, int mode, ServerConnection *conn)
{
    standin_called("notify_find_entry");
    return nullptr;
}

void notify_format_row(NotifyEntry *entry, char *out, int mode)
{
    standin_called("notify_format_row");
}

void notify_load(ServerConnection *conn)
{
    standin_called("notify_load");
}

void notify_load_sounds()
{
    standin_called("notify_load_sounds");
}

void notify_measure_window()
{
    standin_called("notify_measure_window");
}

int notify_network_matches(const char *networks, ServerConnection *conn)
{
    standin_called("notify_network_matches");
    return (!networks || !*networks) ? 1 : 0;
}

void notify_open_window(int flags)
{
    standin_called("notify_open_window");
}

int notify_set_presence(const char *nick, const char *address, int seconds, int online, int whois_allowed, int quiet,
                        ServerConnection *conn)
{
    char note[BUF_LINE];
    snprintf(note, sizeof note, "%s %s %d", nick ? nick : "", address ? address : "-", online);
    standin_note("notify_set_presence", note);
    return 0;
}

int notify_add_entry(const char *text, const char *note, const char *, const char *, int, const char *networks,
                     ServerConnection *)
{
    char detail[BUF_LINE];
    snprintf(detail, sizeof detail, "%s|%s|%s", text ? text : "", note ? note : "", networks ? networks : "");
    standin_note("notify_add_entry", detail);
    return 1;
}

void notify_remove_entry(const char *nick, ServerConnection *)
{
    standin_note("notify_remove_entry", nick ? nick : "");
}

void notify_save(ServerConnection *conn)
{
    standin_called("notify_save");
}



void notify_free_all(ServerConnection *conn)
{
    standin_called("notify_free_all");
}

void notify_refresh_window()
{
    standin_called("notify_refresh_window");
}

void notify_reset(int mode, ServerConnection *conn)
{
    standin_called("notify_reset");
}

void notify_check_addresses(const char *nick, ServerConnection *conn)
{
    standin_note("notify_check_addresses", nick ? nick : "");
}

void notify_tick(ServerConnection *conn)
{
    standin_called("notify_tick");
}

void conn_rebind_dependants(ServerConnection *conn, ServerConnection *replacement)
{
    standin_note("conn_rebind_dependants", replacement ? "replacement" : "none");
}




