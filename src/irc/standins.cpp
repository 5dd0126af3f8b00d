// Stand-ins for the IRC engine's services: each answers the neutral value its callers
// accept and notes its call. The connection list is real enough for start-up to create the
// first connection and for holders of connection pointers to check them.
#include <cstdlib>
#include <cstring>

#include <cstdio>

#include "core/standin.h"
#include "irc/services.h"

ServerConnection *conn_list = nullptr;
TextLine *perform_list = nullptr;
int ignore_timed_count = 0;
TextLine *servers_success_list = nullptr;

TextLine *aop_find_entry_for_channel(const char *address, const char *channel, const char *network, ServerConnection *conn)
{
    standin_called("aop_find_entry_for_channel");
    return nullptr;
}

TextLine *avoice_find_entry_for_channel(const char *address, const char *channel, const char *network, ServerConnection *conn)
{
    standin_called("avoice_find_entry_for_channel");
    return nullptr;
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

void conn_connect_resolved(HANDLE task, LPARAM status, int64_t ipv4, ServerConnection *conn)
{
    standin_called("conn_connect_resolved");
}

void conn_copy_identity(int direction, ServerConnection *conn)
{
    standin_called("conn_copy_identity");
}

ServerConnection *conn_create(ServerConnection *templ)
{
    standin_called("conn_create");
    ServerConnection *conn = static_cast<ServerConnection *>(calloc(1, sizeof(ServerConnection)));
    if (!conn) return nullptr;
    if (!conn_list) {
        conn_list = conn;
    } else {
        ServerConnection *tail = conn_list;
        while (tail->next) tail = tail->next;
        tail->next = conn;
    }
    return conn;
}

ServerConnection *conn_create_with_status(ServerConnection *templ)
{
    standin_called("conn_create_with_status");
    return nullptr;
}

int conn_current_state()
{
    standin_called("conn_current_state");
    return 0;
}

void conn_destroy(ServerConnection *conn)
{
    standin_called("conn_destroy");
    ServerConnection **link = &conn_list;
    while (*link && *link != conn) link = &(*link)->next;
    if (!*link) return;
    *link = conn->next;
    free(conn);
}

void conn_disconnect(const char *text, int flags, ServerConnection *conn)
{
    standin_called("conn_disconnect");
}

ServerConnection *conn_find_ident_pending(int kind)
{
    standin_called("conn_find_ident_pending");
    return nullptr;
}

void conn_fire_connectfail(ServerConnection *conn)
{
    standin_called("conn_fire_connectfail");
}

void conn_flush_queues(ServerConnection *conn)
{
    standin_called("conn_flush_queues");
}

ServerConnection *conn_get_current()
{
    standin_called("conn_get_current");
    return conn_list;
}

ServerConnection *conn_get_current_with_window(HWND *window)
{
    standin_called("conn_get_current_with_window");
    // The neutral answer: the given window with the first connection, or else that
    // connection's status window.
    ServerConnection *conn = conn_list;
    if (conn && window && !*window)
        *window = conn->status_window;
    return conn;
}

int conn_is_connected(ServerConnection *conn)
{
    standin_called("conn_is_connected");
    return conn && conn->connected ? 1 : 0;
}

int conn_is_connecting(ServerConnection *conn)
{
    standin_called("conn_is_connecting");
    return 0;
}

int conn_is_valid(const void *pointer)
{
    standin_called("conn_is_valid");
    if (!pointer) return 0;
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (c == pointer) return 1;
    return 0;
}

ServerConnection *conn_of_notify_entry(NotifyEntry *entry, ServerConnection *conn)
{
    standin_called("conn_of_notify_entry");
    return nullptr;
}

ServerConnection *conn_of_window(HWND window)
{
    standin_called("conn_of_window");
    return nullptr;
}

void conn_on_local_host_resolved(HANDLE task, LPARAM status)
{
    standin_called("conn_on_local_host_resolved");
}

void conn_on_logged_on(ServerConnection *conn)
{
    standin_called("conn_on_logged_on");
}

void conn_on_socket_connect(uintptr_t sock, LPARAM event)
{
    standin_called("conn_on_socket_connect");
}

void conn_on_socket_read(uintptr_t sock, LPARAM event)
{
    standin_called("conn_on_socket_read");
}

void conn_quit_all()
{
    standin_called("conn_quit_all");
}

void conn_rebind_dialogs()
{
    standin_called("conn_rebind_dialogs");
}

void conn_rebind_timers()
{
    standin_called("conn_rebind_timers");
}

void conn_refresh_all()
{
    standin_called("conn_refresh_all");
}

void conn_replace_window_handle(HWND old_window, HWND new_window)
{
    standin_called("conn_replace_window_handle");
}

int conn_schedule_connect(ServerConnection *conn)
{
    standin_called("conn_schedule_connect");
    return 0;
}

HWND conn_status_window(HWND window)
{
    standin_called("conn_status_window");
    return nullptr;
}

void conn_tick(int elapsed)
{
    char detail[16];
    snprintf(detail, sizeof detail, "%d", elapsed);
    standin_note("conn_tick", detail);
}

void conn_toggle(ServerConnection *conn)
{
    standin_called("conn_toggle");
}

void conn_update_timers(int kind)
{
    standin_called("conn_update_timers");
}

int conn_validate_or_current(ServerConnection **conn)
{
    standin_called("conn_validate_or_current");
    if (!conn) return 0;
    if (!conn_is_valid(*conn)) *conn = conn_list;
    return *conn ? 1 : 0;
}

IalEntry *ial_get_address(const char *nick, char *out, ServerConnection *conn)
{
    standin_called("ial_get_address");
    return nullptr;
}

void ial_prune_window_nicks(Window *channel, char *scratch)
{
    standin_called("ial_prune_window_nicks");
}

TextLine *ignore_match(const char *address, const char *type, const char *network, ServerConnection *conn)
{
    standin_called("ignore_match");
    return nullptr;
}

void ignore_timed_tick(int mode)
{
    standin_called("ignore_timed_tick");
}

const char *irc_build_status_title(ServerConnection *conn)
{
    standin_called("irc_build_status_title");
    return "";
}

void irc_dispatch_line(char *line, ServerConnection *conn)
{
    standin_called("irc_dispatch_line");
}

void irc_echo_to_message_window(Window *query, ServerConnection *conn)
{
    standin_called("irc_echo_to_message_window");
}

int irc_is_channel_name(const char *name, ServerConnection *conn)
{
    standin_called("irc_is_channel_name");
    return 0;
}

int irc_is_nick_prefix(const char *text, ServerConnection *conn)
{
    standin_called("irc_is_nick_prefix");
    return 0;
}

int irc_join_show_take(const char *channel, ServerConnection *conn)
{
    standin_called("irc_join_show_take");
    return 0;
}

// Answer "irc_nick_has_any_prefix": 1 when the own modes hold one of the symbols.
int irc_nick_has_any_prefix(const char *nick, Window *channel, const char *symbols)
{
    standin_called("irc_nick_has_any_prefix");
    return standin_answer("irc_nick_has_any_prefix");
}

int irc_prefix_bit_of_symbol(const char *symbol, ServerConnection *conn)
{
    standin_called("irc_prefix_bit_of_symbol");
    return 0;
}

int irc_prefix_index(const char *symbol, ServerConnection *conn)
{
    standin_called("irc_prefix_index");
    return -1;
}

int irc_prefix_top_symbol(int bits, ServerConnection *conn)
{
    standin_called("irc_prefix_top_symbol");
    return 0;
}

int irc_send_line(const char *line, int flags, ServerConnection *conn)
{
    standin_called("irc_send_line");
    return 0;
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

void perform_load()
{
    standin_called("perform_load");
}

TextLine *protect_find_entry_for_channel(const char *nick_or_address, const char *channel, const char *network, ServerConnection *conn)
{
    standin_called("protect_find_entry_for_channel");
    return nullptr;
}

void servers_apply_entry(const char *entry, ServerConnection *conn)
{
    standin_called("servers_apply_entry");
}

void servers_group_list_build(const char *group, ServerConnection *conn)
{
    standin_called("servers_group_list_build");
}

void servers_pick_random()
{
    standin_called("servers_pick_random");
}

int sock_defer_timer_in_use(UINT_PTR timer_id)
{
    standin_called("sock_defer_timer_in_use");
    return 0;
}

int sock_defer_message(UINT message, WPARAM wparam, LPARAM lparam, int check_only)
{
    standin_called("sock_defer_message");
    return 0;
}

void sock_fire_deferred(UINT_PTR timer_id)
{
    standin_called("sock_fire_deferred");
}

int sock_startup()
{
    standin_called("sock_startup");
    return 1;
}

Window *win_find_by_name(const char *name, ServerConnection *conn)
{
    standin_called("win_find_by_name");
    return nullptr;
}
