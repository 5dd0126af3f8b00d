// Stand-ins for the IRC engine's services: each answers the neutral value its callers
// accept and notes its call. The connection list is real enough for start-up to create the
// first connection and for holders of connection pointers to check them.
#include <cstdlib>
#include <cstring>

#include <cstdio>

#include "core/standin.h"
#include "irc/engine.h"




// Set by the channels-list dialog while it is open; that dialog is not built yet.
HWND chanlist_dialog_hwnd = nullptr;

void chanlist_save_settings()
{
    standin_called("chanlist_save_settings");
}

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








void irc_echo_to_message_window(Window *query, ServerConnection *conn)
{
    standin_called("irc_echo_to_message_window");
}
























void conn_rebind_dependants(ServerConnection *conn, ServerConnection *replacement)
{
    standin_note("conn_rebind_dependants", replacement ? "replacement" : "none");
}

void chanlist_close_file(ServerConnection *conn)
{
    standin_called("chanlist_close_file");
}



void chanlist_finish(ServerConnection *conn)
{
    standin_note("chanlist_finish", "");
}


void chanlist_send_stop(ServerConnection *conn)
{
    standin_called("chanlist_send_stop");
}

void chanlist_begin(ServerConnection *conn)
{
    standin_note("chanlist_begin", "");
}

void chanlist_on_entry(ServerLine *line)
{
    standin_note("chanlist_on_entry", line && line->words[3] ? line->words[3] : "");
}

