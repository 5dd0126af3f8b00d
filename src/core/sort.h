// List sorting: a stable top-down merge sort over the singly linked lists of the program,
// with the numbered comparators of the text-line lists. Equal items always keep their
// order. The comparators that read another part's records (servers, /filter, $sorttok,
// script files, channels folder) live with those records and are registered at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/wintypes.h"

struct TextLine;

// Comparator types of sort_compare_lines. Those marked "registered" are filled by their
// owners; until then (and for every unknown type) the texts compare as SORT_TEXT.
enum {
    SORT_TEXT = 0,            // whole texts, case-insensitive
    SORT_SERVERS = 1,         // registered: servers-file entries: grouped first, by group, "Random Server" first
    SORT_TAG = 2,             // tag ascending, then text (6 is the same)
    SORT_FILTER = 3,          // registered: /filter lines by column (num1 offset, num6 end character, num2 flags)
    SORT_TOKENS = 4,          // registered: $sorttok: mode bits in tag
    SORT_LOG_NAMES = 5,       // log viewer file names, by the viewer's sort option
    SORT_TAG_2 = 6,
    SORT_BEFORE_COMMA = 7,    // perform items: the text before the first ','
    SORT_SCRIPT_FILES = 8,    // registered: num9 points at the ScriptFile
    SORT_TAG_DESC = 9,        // tag descending (50 is the same)
    SORT_CHANFOLDER = 10,     // registered: channels-folder entries
    SORT_URLS = 11,           // URL list
    SORT_SUCCESS = 12,        // "host,count": count descending
    SORT_ROTATION = 13,       // registered: servers-file entries by their host's place in the success list
    SORT_TAG_REVERSE = 21,    // tag descending, then text in reverse
    SORT_NUM4 = 22,           // num4 ascending, then the text from offset num7
    SORT_NUM4_REVERSE = 23,
    SORT_TOKENS_CS = 44,      // registered: $sorttokcs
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
// context: what the type's comparator needs (the connection of types 3, 4 and 44), else
// null. A type whose owner refuses the sort (a /filter sort while a sort alias runs)
// leaves the list as it was.
TextLine *list_sort_lines(TextLine *head, int type, void *context);

// Negative when a goes first, positive when b goes first, 0 when equal. A node without
// text is equal to anything.
int sort_compare_lines(const TextLine *a, const TextLine *b, int type, void *context);
// How a server description ranks among servers: 3 holds "Random Server", 2 both "Random"
// and "server" (apart), else 0; case is ignored.
int server_rank(const char *description);

// ---- The registered comparators ----

// Compares two nodes that both have text, as sort_compare_lines does.
typedef int (*SortLinesCompare)(const TextLine *a, const TextLine *b, void *context);
// Sorts a whole list (next links only) in the comparator's order where that is cheaper
// than comparing pairs; null refuses the sort, leaving the list as it was.
typedef TextLine *(*SortLinesWhole)(TextLine *head, void *context);
// Fills a registered type's comparator (whole may be null). 1 when done (also when the
// same one is there already), 0 for a type that is not registered, a null comparator or
// a type that has another one.
int sort_register_compare(int type, SortLinesCompare compare, SortLinesWhole whole);
// Empties a type's slot; 1 when it held a comparator.
int sort_unregister_compare(int type);
// What a type's slot holds: null when empty or not a registered type.
SortLinesCompare sort_compare_of(int type);
SortLinesWhole sort_whole_of(int type);
// The first registered type whose slot is empty, -1 when every one is filled.
int sort_first_unfilled();

// ---- For the comparators ----

// Byte order after lowering A-Z (-1, 0, 1); a null text counts as empty.
int sort_nocase(const char *a, const char *b);
// The same over at most na bytes of a and nb of b.
int sort_nocase_n(const char *a, size_t na, const char *b, size_t nb);
// Byte order (-1, 0, 1); a null text counts as empty.
int sort_bytes(const char *a, const char *b);
// -1, 0 or 1 as the value.
int sort_sign(long long v);
int sort_sign_of(double v);
// The number a text starts with; a value that is not a number counts as 0.
double sort_number(const char *text);
// The text from a byte offset on; an offset outside the text gives its end.
const char *sort_from_offset(const char *text, intptr_t offset);

// Top-down merge sort over `next` links; compare(x, y) < 0 when x goes first. The first
// half takes the middle node of an odd list; a node of the second half is taken only when
// it is strictly less, so equal nodes keep their order. Allocates nothing; the depth is the
// logarithm of the length. prev links are left to the caller.
template <class Node, class Less>
Node *sort_merge(Node *head, const Less &compare)
{
    if (!head || !head->next)
        return head;
    Node *slow = head, *fast = head->next;
    while (fast && fast->next) {
        slow = slow->next;
        fast = fast->next->next;
    }
    Node *second = slow->next;
    slow->next = nullptr;
    Node *a = sort_merge(head, compare);
    Node *b = sort_merge(second, compare);
    Node *result = nullptr, **tail = &result;
    while (a && b) {
        if (compare(b, a) < 0) {
            *tail = b;
            b = b->next;
        } else {
            *tail = a;
            a = a->next;
        }
        tail = &(*tail)->next;
    }
    *tail = a ? a : b;
    return result;
}
