// Stand-ins for the engine helpers, the internal address list and the ignore list while
// they are being written: each notes its call and answers the neutral value.
#include "core/standin.h"
#include "irc/helpers.h"


void irc_route_add(Window *, const char *, const char *, ServerConnection *) { standin_called("irc_route_add"); }
int irc_route_find(const char *, int, ServerConnection *, Window **window_out, HWND *hwnd_out, uint32_t *)
{
    standin_called("irc_route_find");
    if (window_out) *window_out = nullptr;
    if (hwnd_out) *hwnd_out = nullptr;
    return 0;
}
int irc_pending_list_add(const char *, const char *, ServerConnection *) { standin_called("irc_pending_list_add"); return 0; }
void irc_route_free(ServerConnection *) { standin_called("irc_route_free"); }
void irc_send_whois_batch(TextLine **, char *, ServerConnection *) { standin_called("irc_send_whois_batch"); }
void irc_autoop_queue_add(int, const char *, const char *, int, ServerConnection *) { standin_called("irc_autoop_queue_add"); }
void irc_autoop_queue_tick(ServerConnection *) { standin_called("irc_autoop_queue_tick"); }
void irc_autoop_queue_due(const char *, ServerConnection *) { standin_called("irc_autoop_queue_due"); }
void irc_autoop_queue_rename(const char *, const char *, ServerConnection *) { standin_called("irc_autoop_queue_rename"); }
void irc_join_show_add(const char *, int, ServerConnection *) { standin_called("irc_join_show_add"); }
void irc_store_away_text(char *const *, int, ServerConnection *, int) { standin_called("irc_store_away_text"); }
int irc_learn_local_address(const char *, int, int, ServerConnection *) { standin_called("irc_learn_local_address"); return 0; }
void irc_detect_server_type(ServerLine *) { standin_called("irc_detect_server_type"); }
int irc_is_oper(ServerConnection *) { standin_called("irc_is_oper"); return 0; }
void irc_print_words(ServerLine *, int, HWND, int, int, uint32_t) { standin_called("irc_print_words"); }
int ctcp_reply_dialog_update(ServerLine *, const char *) { standin_called("ctcp_reply_dialog_update"); return 0; }


