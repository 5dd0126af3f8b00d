// The Control page's lines: a control-list entry (mask, words, an optional quoted network)
// as the entry dialog builds it and as the page's list draws it.
#pragma once

#include <string>

#include "core/text.h"
#include "core/textline.h"

// The first word of a field (blanks skipped) without commas: the stored lines are
// comma-separated.
std::string abook_field_word(const char *text);

// The list types of the page.
enum { ABOOK_CONTROL_IGNORE = 0, ABOOK_CONTROL_OP = 1, ABOOK_CONTROL_VOICE = 2, ABOOK_CONTROL_PROTECT = 3 };

// The entry dialog's fields.
struct AbookControlForm {
    char mask[BUF_LINE];
    char network[BUF_NAME];
    int types[8];               // ignore: private, channel, notice, ctcp, dcc, invite, codes, exclude
    int timed;                  // ignore: removed after timed_count
    char timed_count[BUF_NAME];
    char channels[BUF_LINE];    // the other types
};
// The entry text of the dialog's fields into out, and the timed count of an ignore entry (0
// for the others or when not timed): 0 (nothing written) when the mask is empty. A plain
// nick becomes a full address mask except in the protect list.
int abook_control_entry_text(int type, const AbookControlForm *form, char *out, int size, int *timed_count);
// The line as the page shows it: the mask, the ignore types as letters (" (all)" without
// any) and the timed count, or the channels, then the network.
void abook_control_line_text(int type, const char *entry, int timed_count, char *out, int size);

// The entry dialog's fields from an entry text and its timed count (the mask, the network,
// the ignore types; the words that are channel names of the connection as the channels).
struct ServerConnection;
void abook_control_entry_read(const char *entry, int timed_count, ServerConnection *conn, AbookControlForm *form);

// The page's working copy of the four lists: each line's text is the entry, its tag the item
// value (low 16 bits the timed count of an ignore entry, high 16 bits its announce flag).
struct AbookControlCopy {
    TextLine *lines[4];
    int enabled[4];
};
// The item value of an entry made in the book: announced, not timed.
constexpr int ABOOK_CONTROL_NEW_VALUE = 65536;
// Takes the copy of the real lists and switches, with the timed counts of the ignore entries.
void abook_control_copy_take(AbookControlCopy *copy);
void abook_control_copy_free(AbookControlCopy *copy);
// Replaces the real lists and switches by the copy, writes control.ini and puts the timed
// ignore entries at the front of the timed list; the copy is emptied.
void abook_control_copy_apply(AbookControlCopy *copy);
