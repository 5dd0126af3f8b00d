// CTCP requests and replies, and the private-message paths they share with PRIVMSG.
#pragma once

#include "irc/engine.h"

// Strips the framing of a CTCP in place; 1 when the text was one.
int ctcp_unframe(char *text);
// Dispatches one unframed request (word 3); window the channel or query it concerns.
void ctcp_on_request(ServerLine *line, Window *window);
// The ctcp event lines with the request as match text; 0 when a script halted.
int ctcp_fire_event(ServerLine *line);
// The request guard: kind 1 VERSION, 2 PING, 3 FINGER, 4 TIME, 5 automatic WHOIS.
// 1 answer (recorded), 0 refuse.
int ctcp_flood_check(ServerLine *line, int kind);
void ctcp_flood_tick(ServerConnection *conn);
// Writes the request line into line->out; the window to print it in.
HWND ctcp_show_request(ServerLine *line, const char *word, HWND default_window);
void ctcp_on_action(ServerLine *line, Window *window);
// 1 when an unframed request is an ACTION (any letter case, with or without text).
int ctcp_is_action(const char *text);
// Plays a SOUND request and formats its line (into line->out when a line is given); the
// colour, or 0 when nothing is shown. rest receives the trailing message (BUF_LINE).
uint32_t ctcp_handle_sound(ServerLine *line, HWND display, const char *nick, const char *text, char *rest,
                           ServerConnection *conn);
// DCC offers received over CTCP.
void dcc_on_ctcp_offer(ServerLine *line);

// Messages and notices.
void irc_on_ctcp_reply(ServerLine *line);
// Moves status symbols off a message target into target_prefix; 1 when a target remains.
int irc_strip_target_prefix(ServerLine *line);
// 1 when a private message from the line's sender goes to the single message window.
int irc_private_to_message_window(ServerLine *line);
// Finds or opens the query of the line's sender (OPEN event, automatic WHOIS, copy from the
// message window); null when halted or not created.
Window *irc_open_query(ServerLine *line);
// Opens or finds the message window, with the automatic WHOIS of a new sender; 1 ready.
int irc_open_message_window(ServerLine *line);
// Copies the message window's lines about the query's nick into the new query.
void irc_fill_query_from_message_window(Window *query, ServerConnection *conn);
// One second of the message window's recent senders.
void irc_age_list_tick(ServerConnection *conn);
