// Stand-ins for the IRC engine's services: each answers the neutral value its callers
// accept and notes its call. The connection list is real enough for start-up to create the
// first connection and for holders of connection pointers to check them.
#include <cstdlib>
#include <cstring>

#include <cstdio>

#include "core/standin.h"
#include "irc/engine.h"




void chanlist_load_settings()
{
    standin_called("chanlist_load_settings");
}

void chanlist_open_dialog(int placement)
{
    standin_called("chanlist_open_dialog");
}

void chanlist_sync_filters(int to_dialog, ServerConnection *conn)
{
    standin_called("chanlist_sync_filters");
}


void conn_rebind_dialogs()
{
    standin_called("conn_rebind_dialogs");
}

void conn_rebind_timers()
{
    standin_called("conn_rebind_timers");
}





const char *irc_build_status_title(ServerConnection *conn)
{
    standin_called("irc_build_status_title");
    return "";
}

void irc_echo_to_message_window(Window *query, ServerConnection *conn)
{
    standin_called("irc_echo_to_message_window");
}


void irc_update_status_title(ServerConnection *conn)
{
    standin_called("irc_update_status_title");
}

void irc_window_network_name(Window *window, char *out, int mode)
{
    standin_called("irc_window_network_name");
    if (out) strcpy(out, "Status");
}

int links_connect_from_line(const char *line, ServerConnection *conn)
{
    standin_called("links_connect_from_line");
    return 0;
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


void irc_update_all_titles()
{
    standin_called("irc_update_all_titles");
}

void chanlist_finish(ServerConnection *conn)
{
    standin_called("chanlist_finish");
}

