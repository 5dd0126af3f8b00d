// Text-line lists: the one node type behind window text buffers, settings lists, queues,
// script lines and argument lists. A list is known by its head alone; the head's `prev`
// is the tail (a one-node list points at itself), the tail's `next` is null.
#pragma once

#include <cstddef>
#include <cstdint>

struct TextLine {
    char *text;   // owned heap copy, at most 4150 characters
    char *text2;  // owned second text or null, set by the list's owner
    // Free integers; pointer-sized because some owners keep pointers in them.
    // Window lines: num1 line id, num2 wrap column, num3 continuation indent,
    // num4 layout width, num5 character width, tag colour, num6 stamp length.
    intptr_t num1;
    intptr_t num2;
    intptr_t num3;
    intptr_t num4;
    intptr_t num5;
    intptr_t tag;
    intptr_t num6;
    intptr_t num7;
    intptr_t num8;
    intptr_t num9;
    intptr_t num10;
    intptr_t num11;
    intptr_t num12;
    intptr_t num13;
    TextLine *next;
    TextLine *prev;
};

constexpr int TEXTLINE_MAX = 4150;

// The stamp length that marks the line-marker node of a window buffer.
constexpr int TEXTLINE_MARKER_STAMP = 2;

// Append: returns the head (the new node for an empty list), or null when text is null
// or memory runs out; the list is then unchanged. A writable text longer than 4150
// characters is cut in place too; a const text is only copied.
TextLine *list_append(TextLine *head, char *text, intptr_t tag);
TextLine *list_append(TextLine *head, const char *text, intptr_t tag);
inline TextLine *list_append(TextLine *, std::nullptr_t, intptr_t) { return nullptr; }

// Push in front: returns the new head, or null on failure. With unique set, later nodes
// whose text equals the new one without regard to case are removed.
TextLine *list_push_front(TextLine *head, char *text, int unique, intptr_t tag);
TextLine *list_push_front(TextLine *head, const char *text, int unique, intptr_t tag);
inline TextLine *list_push_front(TextLine *, std::nullptr_t, int, intptr_t) { return nullptr; }

TextLine *list_pop_front(TextLine *head);
TextLine *list_pop_back(TextLine *head);
TextLine *list_remove(TextLine *head, TextLine *node);
// Links all of `other` in front of `before` (null: at the end).
TextLine *list_splice(TextLine *head, TextLine *before, TextLine *other);
TextLine *list_move_to_front(TextLine *head, TextLine *node);
int list_count(const TextLine *head);
void list_free(TextLine **head);
// The pieces of text between runs of separator, in order, as a new list: null for an empty
// text or when memory runs out. The text is not changed.
TextLine *script_tokenize(char *text, char separator);
TextLine *list_clone(const TextLine *head);

// Program-wide line-id counter of window lines: the id of the most recent logical line.
// Runs 1..9000 and wraps to 1; starts at 0.
extern int last_line_id;
constexpr int LINE_ID_MAX = 9000;
// Advances the counter and returns the new id.
int line_id_next();

// Logical lines of a window buffer's pieces (num1 the line id, num3 the continuation indent);
// what changes a window's buffer is in win/linebuf.h.
// Joins the logical line that starts at node into out (a 4200-byte buffer, or null) and
// returns its last piece, or the piece at which joining stopped because the joined text
// would pass 4150 characters.
TextLine *linebuf_join_logical(TextLine *node, char *out);
// The first node from which the joined logical line equals text exactly, or null. work is
// a 4200-byte buffer receiving the joined texts.
TextLine *linebuf_find_logical(TextLine *first, const char *text, char *work);
