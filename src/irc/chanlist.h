// The channels list: the LIST request in the form the server allows, the replies shown
// through the filters into the "Channels List" window and written to a cache file, the
// refill from that file, the list settings, and the list dialog with its lock.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/text.h"
#include "core/textline.h"
#include "core/wintypes.h"

struct ServerConnection;
struct ServerLine;
struct TextLine;
struct Window;

// The filters the dialog edits and the settings keep; each connection holds its own copy.
struct ChanlistFilters {
    int32_t min_users, max_users;
    int32_t created_min, created_max, topic_min, topic_max;  // minutes, -9 not set
    int32_t match_topics, hide_on, skip_odd_names;
    int32_t sort;
    char match_text[BUF_PATH];
    char hide_text[BUF_PATH];
    char file_name[BUF_PATH];
};
extern ChanlistFilters chanlist_filters;
// The list lock as a salted password hash record; empty: no lock.
extern char chanlist_lock_record[BUF_LINE];

// Window and caption message ids the dialog shares.
constexpr int CHANLIST_MSG_LOCK = 1405;
constexpr int CHANLIST_MSG_UNLOCK = 1406;
constexpr const char *CHANLIST_WINDOW_NAME = "Channels List";

// Clamps the connection's filters (null: the program-wide copy).
void chanlist_clamp_filters(ServerConnection *conn);
// 1 when any blank-separated pattern matches the text ("*x*" wildcard, "!*x*" negated,
// anything else a substring, all without case).
int chanlist_text_matches(const char *patterns, const char *text);
// The LIST line for the connection's filters (match: the caller's own text, or null) into
// out (a line buffer); returns 1 when the entries are to be cached.
int chanlist_request_line(const char *match, const ServerConnection *conn, char *out);
// 1 sent; 0 while a listing runs or without a valid connection.
int chanlist_send_request(const char *match, ServerConnection *conn);
void chanlist_fill_window(int reload, ServerConnection *conn);
int chanlist_load_cache(ServerConnection *conn);
// A cache line parsed into the window's line form " chan\tusers[\ttopic]": 1, or 0 when it
// is to be skipped; the user count into users when not null.
int chanlist_parse_cache_line(const char *line, char *out, long *users);
// The next line of a cache file (raw, or parsed with skipped lines passed over): 1 with a
// line, 0 at the end.
int chanlist_read_cache_line(FILE *file, char *out, int raw);
// Writes the lines a channels-list window shows to a file in the cache form: 1 written, 0
// (with the error signal) when the file could not be made or written.
int chanlist_save_window(HWND window, const char *path);
// The list window's save command: asks for a file in the settings folder ("newlist.txt"
// offered) and writes the window's shown lines to it.
void chanlist_save_list(ServerConnection *conn);
// The full path of a cache file name in the channels folder into out (a path buffer).
void chanlist_cache_path(const char *name, char *out);
// Replaces the lock with a hash of the password (empty: no lock) and saves it: 1 saved.
int chanlist_set_lock(const char *password);
// 1 when the password opens the lock.
int chanlist_lock_matches(const char *password);
void chanlist_save_lock();
void chanlist_load_lock();
void chanlist_save_hide_text();
void chanlist_load_hide_text();
// The [channelslist] match history (n0.., else the older c0..), oldest last.
TextLine *chanlist_load_history();
// Puts the match text in front of the history (equal ones without case removed) and writes
// at most 21 entries.
void chanlist_save_history(TextLine **history, const char *match);
// Writes the program-wide user range and flags into the option vectors.
void chanlist_filters_to_options();

// The lines of a channels-list window, as scripts read them: newest first after a listing, in
// the file's order after a refill. The count, the text of a line (from 0) or null past the end,
// and the colour tag it carries (a refilled line its user count, else 0).
int chanlist_line_count(const Window *w);
const char *chanlist_line_text(const Window *w, int index);
intptr_t chanlist_line_tag(const Window *w, int index);

// Drops what a closed list window's box showed.
void chanlist_forget_window(int window_id);
// List windows whose rows the channels list keeps (at most those open).
int chanlist_views_kept();
// The clock of the caption refresh (tests replace it).
extern uint64_t (*chanlist_clock)();
