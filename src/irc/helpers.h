// Per-connection services shared by the line handlers, the numeric handlers and some
// commands: reply routes, the delayed auto-op queue, join show modes, server detection,
// the own address, a few state tests; the internal address list; the ignore list.
#pragma once

#include <cstdint>

#include "core/options.h"
#include "irc/services.h"

struct IdfCall;

// ---- Reply routes, delayed modes, server detection -----------------------------------------

// Remembers that the window asked a WHOIS/WHOWAS for the nicks (comma list); second, when
// given, is a third field (the nicks after a server name).
void irc_route_add(Window *window, const char *nicks, const char *second, ServerConnection *conn);
// Finds the window a WHOIS reply about reply_nick goes to: the status window and "Whois
// text" unless a route matches. Mode 0 keeps the route, other modes remove it; mode 2 (or a
// dotted reply nick) matches a three-field route on its server field. 1 when a route matched.
int irc_route_find(const char *reply_nick, int mode, ServerConnection *conn, Window **window_out,
                   HWND *hwnd_out, uint32_t *colour_out);
// A WHO the client sent for a channel, with an optional wildcard mask. 1 when counted.
int irc_pending_list_add(const char *channel, const char *mask, ServerConnection *conn);
// One second of ageing for the reply routes and pending WHO lists (60 seconds of life).
void irc_route_free(ServerConnection *conn);
// Sends WHOIS for every nick of the list (consumed), routed to the active window when it
// belongs to the connection. line is a scratch buffer of BUF_LINE.
void irc_send_whois_batch(TextLine **nicks, char *line, ServerConnection *conn);

// Delayed auto-op/auto-voice queue: entries "channel nick", tag seconds left, num1 1 voice.
void irc_autoop_queue_add(int delay, const char *channel, const char *nick, int voice, ServerConnection *conn);
void irc_autoop_queue_tick(ServerConnection *conn);
void irc_autoop_queue_due(const char *nick, ServerConnection *conn);
void irc_autoop_queue_rename(const char *old_nick, const char *new_nick, ServerConnection *conn);

// Show modes (1 minimised, 2 maximised) of channels being joined; irc_join_show_take is
// with the services.
void irc_join_show_add(const char *channels, int show, ServerConnection *conn);
// Speech and a tip of an event kind, each when its switch is on for the window (null: the
// events of no window); the tip shows over the handle where (null: none).
void irc_speak_and_tip(ServerLine *line, int kind, Window *window, HWND where, ServerConnection *conn);

// Joins words[first..] (null-terminated array) into away_text; strip_colon drops a leading ':'.
void irc_store_away_text(char *const *words, int first, ServerConnection *conn, int strip_colon);

// Learns the own address from a text holding "@host"; 1 when done or asked for.
int irc_learn_local_address(const char *text, int forced, int print, ServerConnection *conn);
// Server software from the 004 reply (word 3 server name, word 4 version).
void irc_detect_server_type(ServerLine *line);

int irc_is_nick_on_channels(const char *nick, ServerConnection *conn);
// Message-text conversion of a word of the line, in place: ANSI sequences to codes when that
// option is on, then the ignore list's "codes" type or the strip option for text from others.
void irc_convert_word(ServerLine *line, int index);
// ANSI colour sequences in text (size bytes) become IRC codes when that option is on.
void irc_convert_ansi(char *text, int size);
template <size_t N> inline void irc_convert_ansi(char (&text)[N]) { irc_convert_ansi(text, (int)N); }
// The print options of the next default text: no fixed wrap column, time stamp on.
void irc_print_opts_default();
// The print options of the next message line from nick: those of a default text with a
// continuation indent of 2, flash allowed, the message-line mark and the nick; beep and the
// highlight check as asked; activity 0 for a second copy of a line already shown.
void irc_print_opts_message(const char *nick, int beep, int highlight, int activity = 1);
// The $1- of a "/join $1-" for a channel the network named (a JOIN target, an invitation):
// the channel's first word (a blank or a comma ends it), then the key's first word if any.
void irc_join_arguments(char (&out)[BUF_LINE], const char *channel, const char *key);
// 1 when the line's sender matches an ignore entry of the type word.
int irc_ignore_test(ServerLine *line, const char *type);
int irc_is_oper(ServerConnection *conn);
// Prints the words from first on, joined with blanks; in the status window with separators.
void irc_print_words(ServerLine *line, int first, HWND window, int sep_before, int sep_after, uint32_t colour);
// One action waiting for a user's address. kind: 0 /guser, 1 /ruser, 2 ban (and kick), 3
// ignore, 4 host lookup, 5 finger user@host, 6 finger @host, 7 auto-op edit, 8 unban, 9
// auto-voice edit, 10 own address, 11 protect edit.
struct UserhostRequest {
    char nick[BUF_NAME];
    int32_t mask_type;
    char text[BUF_PATH];     // levels, types, channels or kick reason, by kind
    char info[BUF_NAME];     // users-list info
    char channel[BUF_NAME];  // the ban kinds
    HWND window;
    int32_t show;
    int32_t seconds;         // timed ban or ignore
    int32_t operation;       // or the kick flag
    int32_t kind;
    UserhostRequest *next;
};
// Queues a USERHOST request for the nick on the window's connection and sends it; 1 queued.
int irc_queue_userhost(const char *nick, const char *text, const char *info, const char *channel, int mask_type,
                       int seconds, HWND window, int operation, int kind, int send_flags, int show);
// One 302 item ("nick!user@host" in line->out2) finishes the first request for its nick; 1 matched.
int irc_userhost_apply(ServerLine *line);
// Reports every request still pending as unknown (the server answered all it could); 1 when any.
int irc_userhost_fail(ServerLine *line);
void irc_free_userhost_queue(ServerConnection *conn);
// The USERHOST reply (302).
void irc_on_userhost_reply(ServerLine *line);
// Users list edits and the auto-op, auto-voice and protect list edits.
int ulist_add_user(const char *nick, const char *levels, int mode, HWND window, const char *address,
                   const char *info, int show);
int ulist_remove_user(const char *address, const char *levels, HWND window, int show);
void aop_edit(HWND window, int operation, const char *mask, const char *channels, int show, ServerConnection *conn);
void avoice_edit(HWND window, int operation, const char *mask, const char *channels, int show, ServerConnection *conn);
void protect_edit(HWND window, int operation, const char *mask, const char *channels, int show, ServerConnection *conn);
// The domain whose servers get server type bit 512.
extern char server_detect_domain[BUF_NAME];
// 1 when the open address book's Whois page waits for a CTCP reply from the line's sender on
// its connection; with a reply text (the part after "]:") the page shows it and stops waiting.
int ctcp_reply_dialog_update(ServerLine *line, const char *reply);

// ---- Numeric replies -------------------------------------------------------------------------

// WHOIS, WHOWAS, WHO and own-away replies: 1 when the numeric is one of them.
int irc_on_user_numeric(ServerLine *line);

// Network name from the welcome text (or none) and the channels-list cache file name.
void irc_detect_network(const char *welcome, ServerLine *line);
// Cleans a network name in place: 1 when a usable name remains.
int irc_network_name_clean(char *text);

// ---- Perform ---------------------------------------------------------------------------------

// The names the list holds the two special networks under while the program runs (line
// buffers): all networks and other networks.
void perform_special_names(char *all, char *other);
int perform_has_network(TextLine *list, const char *network);
TextLine *perform_lines_of_network(TextLine *list, const char *network);
void perform_remove_network(TextLine **list, const char *network);
void perform_set_network_lines(TextLine **list, TextLine *entries);
// 1 when the entry applies to the connection; the entry is then cut to its command.
int perform_line_applies(char *entry, ServerConnection *conn);
// Writes perform.ini: 1 when it reached the disk.
int perform_save();

// ---- Internal address list ------------------------------------------------------------------
// Entries are text lines: text "nick!user@host", text2 the mark, tag the lower-cased second
// character of the nick.

// Operations of ial_op.
enum { IAL_FIND = 0, IAL_SET = 1, IAL_REMOVE = 2, IAL_RENAME = 3 };

void ial_create(ServerConnection *conn);
// key "nick!"; text the "user@host" (IAL_SET) or the new nick (IAL_RENAME).
IalEntry *ial_op(const char *key, const char *text, int op, int *changed, ServerConnection *conn);
void ial_update_from_prefix(const char *nick, const char *text, char *scratch, int rename, ServerConnection *conn);
void ial_remove_nick(Window *window, const char *nick, char *scratch, int force, ServerConnection *conn);
// $ial(mask[,N]) (channel null) and $ialchan(mask,channel,N) into out (a BUF_LINE buffer or
// larger); the property is the part after "()." or "". 1 when a value was produced.
int ial_query(const char *mask, const char *channel, int n, const char *property, char *out, ServerConnection *conn);
int idf_ial(IdfCall *call);
int idf_ialchan(IdfCall *call);
// $link(N): the count of lines of the links window, or a part of its N-th line.
int idf_link(IdfCall *call);
// One part of a links-window line into out (BUF_LINE): 0 the server, 1 the bracketed address,
// 2 the hop count, 3 the text after the first ']' (else ')'). 1 when not empty.
int links_parse_line(const char *source, char *out, int part);
struct Window;
int links_add_tree_line(TextLine *node, int depth, Window *window, ServerLine *line);
// $scon(N) (selector 0) and $scid(N) (1): the count, a connection's id, or a property
// evaluated in that connection.
int idf_scon_scid(IdfCall *call);

// ---- Ignore list ----------------------------------------------------------------------------
// The entries are the control list ignore_list (core/settings.h): text
// mask[,type...][,"network"].

// Cuts a trailing ,"network" part off text (in place) and returns the network, or "".
char *ulist_split_network(char *text);
TextLine *ignore_match(const char *address, const char *type, const char *network, ServerConnection *conn);
// Operation 0 toggle, 1 add, 2 remove.
void ignore_edit(HWND window, int operation, const char *mask, const char *types, int seconds, int show,
                 ServerConnection *conn);
// Builds the new entry text into out (BUF_LINE); an empty text means no entry.
void ignore_edit_types(TextLine *existing, const char *mask, const char *types, int add, char *out);
// The text builder shared by the control lists: the existing entry's items (lower-cased)
// with those given added, or without them; edit_network lets the items' network part
// replace the entry's own (else the entry keeps its network).
void control_edit_items(TextLine *existing, const char *mask, const char *items, int add, int edit_network,
                        char *out);
// The edit message (seconds for a timed entry) between two separators in the Info2 colour.
void ulist_show_edit(HWND window, int id, const char *mask, int seconds);
// Turns a list's switch on and saves the options.
void ulist_switch_on(OptionKey option);
// The auto-op, auto-voice and protect edits' text builder: channels in place of types, and
// the existing entry keeps its own network part.
void ulist_edit_channels(TextLine *existing, const char *mask, const char *channels, int add, char *out);
// Operations on comma lists of levels: 0 merge B into A (out), 1 remove B from A (out), 2
// any item in common, 3 some number of A lower than one of B, 4 higher.
int ulist_levels_op(const char *a, const char *b, char *out, int operation);
void ignore_timed_add(const char *mask, int seconds, int report, int use_network, ServerConnection *conn);
// Mode 0 one second; 2 (and 1) ends every timed entry.
void ignore_timed_tick(int mode);
void ignore_timed_prune();
// The timed entries: text the mask, text2 the network ("*" any), tag seconds left, num1 report.
extern TextLine *ignore_timed_list;
