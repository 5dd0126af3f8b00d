// The highlight rules: their settings line, the matcher the printer runs on every checked
// line, and the line the rule editor hands back to the address book's Highlight page.
#pragma once

#include "dialogs/services.h"

// Field n (from 1) of a rule's value into out: a quoted field may hold commas; a quoted
// field without its closing quote, and every field after it, read empty. 1 when the field
// was there.
int highlight_get_field(const char *value, int field, char *out, int size);
// A new rule from a value, appended to the list; null (nothing added) when it has no words
// or memory runs out.
HighlightEntry *highlight_parse_entry(const char *value);
// The value of a rule into out (a line buffer); with_words puts the words and a tab in
// front, the form of the page's list lines. A rule without words gives an empty text.
void highlight_format_entry(const HighlightEntry *rule, char *out, int size, int with_words);
// Clears every word's match mark and frees its matched copy.
void highlight_clear_marks();
// Frees one rule that is not in the list.
void highlight_free_entry(HighlightEntry *rule);

// What the rule editor shows, as its controls hold it.
struct HighlightForm {
    char words[BUF_LINE];
    int match_item;            // 0 message only, 1 nick only, 2 nick and message
    int case_sensitive, regex, flash, tip;
    int colour_item;           // 0 none, n palette colour n-1; -1 nothing selected
    int sound_kind;            // 0 none, 1 beep, 2 the file in sound
    char sound[BUF_PATH];
    char message[BUF_LINE];
    char flash_count[BUF_NAME];  // the edit drop-down's text
    char tip_seconds[BUF_NAME];
};
// The page's list line (words, a tab, the value) built from the editor's fields: 0 with
// out empty when there are no words.
int highlight_form_line(const HighlightForm *form, char *out, int size);
// The editor's fields from a list line: 0 when the line has no tab or no words.
int highlight_form_read(const char *line, HighlightForm *form);
// The match-on value of a drop-list item and back.
int highlight_match_of_item(int item);
int highlight_item_of_match(int match);

// 1 when two of the page's list lines hold the same words (the text before the tab, compared
// without case): a new rule replaces the line whose words it repeats.
int highlight_same_words(const char *line_a, const char *line_b);
// The rules made anew from the page's list lines (the value after each tab; a line without a
// tab or words is left out), then saved.
void highlight_apply_lines(const char *const *lines, int count);

// A sound button (the highlight editor's, the notify dialogs'): its caption cycles no sound,
// beep, a picked wave file. The choice: 0 none, 1 beep, 2 the file into path (a path buffer).
int sound_button_choice(HWND dialog, int button, char *path);
// Shows a sound text: empty no sound, "beep" (any case) the beep caption, else the path.
void sound_button_show(HWND dialog, int button, const char *sound);
void sound_button_cycle(HWND dialog, int button);
// Stops a sound still playing, else plays the choice even with sounds off.
void sound_button_test(HWND dialog, int button);

// The rule editor on a list line (a line buffer): empty to add a rule, the line of the rule to
// edit otherwise. 1 after OK with the new list line in line; 0 (line unchanged) when it was
// cancelled or the line held no rule.
int highlight_edit_run(HWND parent, char *line);
INT_PTR QUIB_CALLBACK dlg_highlight_edit(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
