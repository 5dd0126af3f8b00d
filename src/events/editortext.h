// The scripts editor's text handling that needs no window: the lines streamed out of the
// edit control, the status line, the line jump, the find word, the editor font value, the
// Home and Enter keys and the alias-name groups of the fourth menu.
#pragma once

#include "core/textline.h"

// Longest line the editor stores; longer ones are cut and reported.
constexpr int EDITOR_LINE_MAX = TEXTLINE_MAX;

// Store accumulator: the part of a line not yet ended while the control streams its text
// out, and the lines built so far.
extern char editor_store_buf[4200];
extern int editor_store_len;
extern TextLine *editor_store_list;
// Lines of the control seen so far (blank lines a mode drops count too).
extern int editor_store_seen;
// The first line (counted from 1) that was cut to EDITOR_LINE_MAX characters, 0 none.
extern int editor_store_cut_line;

// Appends a stored line to the list being built: list_append (tests make it fail).
extern TextLine *(*editor_store_append)(TextLine *head, const char *text, intptr_t tag);

// Starts a new list (the old one must have been taken by editor_store_end).
void editor_store_begin();
// Takes one chunk of the rich control's plain-text stream: 0 go on, 1 stop (out of memory;
// editor_store_end then frees what was built). All of the chunk is consumed.
int editor_stream_out_callback(int mode, const char *chunk, int length, int *consumed);
// Takes one line read from the plain control: 0 out of memory.
int editor_store_plain_line(int mode, const char *text);
// Ends the store: text left over becomes the last line and empty lines at the end go.
// 1 with the list in out (owned by the caller), 0 out of memory (nothing in out).
int editor_store_end(int mode, TextLine **out);

// Status line snapshot: last length, column and line shown, and the tick counter
// (0 slow mode, 1-20 fast mode).
struct EditorStatus {
    int length;
    int column;
    int line;
    int ticks;
};
constexpr int EDITOR_STATUS_FAST_MS = 50;
constexpr int EDITOR_STATUS_SLOW_MS = 500;
// Makes the next step repaint.
void editor_status_reset(EditorStatus *s);
// One tick with the control's text length, the caret's line and column (from 0), the line
// count and the length of the caret's line. Returns the timer period to set: FAST_MS with
// the new text in out, SLOW_MS after 20 quiet fast ticks, 0 to leave all as it is.
int editor_status_step(EditorStatus *s, int length, int line, int column, int line_count,
                       int line_length, char *out, int size);

// The number the line-jump dialog answers for its text: 1 for 0, less or no number.
int editor_jump_number(const char *text);
// The line (from 0) a jump to number goes to in a control of line_count lines.
int editor_jump_target(int number, int line_count);

// The find dialog's first text, taken from the caret's line.
extern char editor_find_word[306];
// Fills editor_find_word from the caret's line (or empties it): start is the selection's
// column, end its end column in the same line (start: no selection; -1: it ends on another
// line). Nothing unless the search-selected option is on. 1 when a word was taken.
int editor_take_find_word(const char *line, int start, int end);

// The editor font as [fonts] fscripts holds it: "face,size,charset", where the size field
// carries the weight in its hundreds.
struct EditorFont {
    char face[32];
    int height;
    int weight;
    int charset;
};
extern const char EDITOR_FONT_DEFAULT[];
void editor_font_parse(const char *value, EditorFont *font);
void editor_font_format(const EditorFont *font, char *out, int size);

// Home: the column the caret goes to, or -1 to let the control handle the key (a line
// with no non-blank character).
int editor_home_column(const char *line, int column);
// Enter: the blanks to insert after the line break, or -1 to let the control handle it.
int editor_enter_blanks(const char *line, int column);

// Alias names of the fourth menu. editor_alias_names collects, sorted, the names of the
// definition lines that begin with a letter (lower-cased; num1 the command id, 7000 + the
// position in file order; num2 the line's index) and sets counted to the number of
// definition lines. editor_alias_name_groups splits them into submenus: each node's text is
// the label ("a", "a-c"), num1 the number of names it takes in order. Null for none (or no
// memory: the menu then shows fewer names).
TextLine *editor_alias_names(const TextLine *lines, int *counted);
TextLine *editor_alias_name_groups(const TextLine *names, int counted);

// The popup preview's items, taken from the file's lines right after the build (another build
// clears the ids): a node for each line that became an item, num1 its id, num2 the line's
// index. editor_preview_line is the line to show for a chosen command: the item's own line,
// else the line before the first item with a greater id (an item the file's lines did not
// make); -1 when there is none.
TextLine *editor_preview_items(const TextLine *lines);
int editor_preview_line(const TextLine *items, int command);
