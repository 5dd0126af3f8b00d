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
// Plays a SOUND request and formats its line into shown (BUF_LINE); the colour, or 0 when
// nothing is shown. rest receives the trailing message (BUF_LINE). line is null for a chat's.
uint32_t ctcp_handle_sound(ServerLine *line, HWND display, const char *nick, const char *text, char *rest,
                           char *shown, ServerConnection *conn);
// DCC offers received over CTCP.
void dcc_on_ctcp_offer(ServerLine *line);

// The words of an offer: "DCC", the type and at most 90 more; the rest of the text is ignored.
constexpr int DCC_OFFER_MAX_WORDS = 92;
struct DccOfferWords {
    char copy[BUF_LINE];
    char *words[DCC_OFFER_MAX_WORDS + 1];  // null after the last
    int count;
};
// Splits the text at runs of blanks; the word count.
int dcc_offer_split(const char *text, DccOfferWords *w);
// The file name from word 2 (quoted names may span words up to word 50) into out (BUF_PATH):
// the last word it used, or -1 when it is missing, empty, unclosed or too long.
int dcc_offer_file(DccOfferWords *w, char *out);
// An unsigned decimal 32-bit address: 1, or 0 when it has no digits or exceeds 32 bits.
int dcc_offer_address(const char *word, uint32_t *ip);
// "a.b.c.d", most significant byte first, into out (BUF_NAME).
void dcc_offer_dotted(uint32_t ip, char *out);
// The low 16 bits of a decimal number of any length.
int dcc_offer_port(const char *word);
// A size or position cut to its integer part (0 when not a number): 1, or 0 when it is out
// of range (infinite, not a number, beyond 2^53).
int dcc_offer_number(const char *word, double *out);
// A decimal token; 0 when absent or out of range.
int dcc_offer_token(const char *word);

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
// Copies the message window's lines about the query's nick into the new query; a query that
// holds lines already was filled (or written to) before and is left alone, so that nothing
// is copied twice and no old line comes after a newer one.
void irc_fill_query_from_message_window(Window *query, ServerConnection *conn);
// One second of the message window's recent senders.
void irc_age_list_tick(ServerConnection *conn);
