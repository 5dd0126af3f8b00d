// List sorting: stable top-down merge sorts over the singly linked lists of the program
// (text lines, windows, notify entries, script timers), with the numbered comparators of
// the text-line lists. Equal items always keep their order.
#pragma once

#include "core/wintypes.h"

struct TextLine;
struct Window;
struct NotifyEntry;
struct ScriptTimer;
struct ScriptFile;
struct ServerConnection;

// Comparator types of sort_compare_lines.
enum {
    SORT_TEXT = 0,            // whole texts, case-insensitive (also every unknown type)
    SORT_SERVERS = 1,         // servers-file entries: grouped first, by group, "Random Server" first
    SORT_TAG = 2,             // tag ascending, then text (6 is the same)
    SORT_FILTER = 3,          // /filter lines by column (num1 offset, num6 end character, num2 flags)
    SORT_TOKENS = 4,          // $sorttok: mode bits in tag
    SORT_LOG_NAMES = 5,       // log viewer file names, by the viewer's sort option
    SORT_TAG_2 = 6,
    SORT_BEFORE_COMMA = 7,    // perform items: the text before the first ','
    SORT_SCRIPT_FILES = 8,    // num9 points at the ScriptFile
    SORT_TAG_DESC = 9,        // tag descending (50 is the same)
    SORT_CHANFOLDER = 10,     // channels-folder entries
    SORT_URLS = 11,           // URL list
    SORT_SUCCESS = 12,        // "host,count": count descending
    SORT_ROTATION = 13,       // servers-file entries by their host's place in the success list
    SORT_TAG_REVERSE = 21,    // tag descending, then text in reverse
    SORT_NUM4 = 22,           // num4 ascending, then the text from offset num7
    SORT_NUM4_REVERSE = 23,
    SORT_TOKENS_CS = 44,      // $sorttokcs
    SORT_TAG_DESC_2 = 50,
};

// Flags of /filter lines (num2) for SORT_FILTER.
constexpr int SORT_FILTER_REVERSE = 1;
constexpr int SORT_FILTER_NUMERIC = 2;
constexpr int SORT_FILTER_ALIAS = 4;

// Mode bits of $sorttok tokens (tag) for SORT_TOKENS and SORT_TOKENS_CS.
constexpr int SORT_TOK_ALPHA = 1;
constexpr int SORT_TOK_NUMERIC = 2;
constexpr int SORT_TOK_PREFIX = 4;
constexpr int SORT_TOK_REVERSE = 8;
constexpr int SORT_TOK_ALPHANUMERIC = 16;

// Sorts a text-line list and rebuilds its prev links (the head's prev is the tail).
// context: the connection that types 3, 4 and 44 need, else null. A /filter sort (type 3)
// asked for while a sort alias runs is refused: the list comes back as it was.
TextLine *list_sort_lines(TextLine *head, int type, void *context);

// Negative when a goes first, positive when b goes first, 0 when equal. A node without
// text is equal to anything.
int sort_compare_lines(const TextLine *a, const TextLine *b, int type, void *context);
// How a server description ranks among servers: 3 holds "Random Server", 2 both "Random"
// and "server" (apart), else 0; case is ignored.
int server_rank(const char *description);

// The window list in switchbar order.
Window *window_list_sort(Window *head);
int sort_compare_windows(const Window *a, const Window *b);

// A connection's notify list by nick, without regard to case.
NotifyEntry *notify_list_sort(NotifyEntry *head);

// The script timers by their time value, then by name without regard to case.
ScriptTimer *timer_list_sort(ScriptTimer *head);

// The comparator alias of /filter: while installed, lines with the alias flag compare by
// "$<name>($1,$2)" evaluated in the connection's status window. Installing fails (0)
// while a sort alias is running, so a /filter run from inside the comparator cannot
// disturb the sort around it.
int sort_alias_install(const char *alias_name, ScriptFile *file);
void sort_alias_clear();
// 1 while the comparator alias is being evaluated.
int sort_alias_running();
