// The Notify page's rows: each row carries a whole notify entry as one text, the switches and
// fields joined behind literal markers ("NOTE:", "WAVE:", "WAVE2:", "DEFSNDS:", "NETWORK:")
// after an optional "+" (WHOIS on coming online) and the nick. The page edits rows only; the
// connections' lists are rebuilt from them at the book's OK.
#pragma once

#include "core/text.h"

struct NotifyEntry;

// One entry as dialog 661 shows it, and as a row text splits into.
struct AbookNotifyRow {
    int whois;
    char nick[BUF_NAME];
    char note[BUF_NAME];
    int has_note;               // the row carried "NOTE:"
    char online[BUF_PATH];      // empty, "beep" or a full path
    char offline[BUF_PATH];
    int default_sounds;
    char networks[BUF_NAME];
};

// Networks as typed: leading blanks and commas dropped, every blank made a comma, runs of
// commas made one (a trailing comma stays as typed).
void abook_notify_networks(const char *typed, char *out, int size);
// The row text of dialog 661's fields (the nick's first word; "NOTE:" always): 0 with out
// empty when there is no nick.
int abook_notify_row_text(const AbookNotifyRow *row, char *out, int size);
// The row text of a notify entry of a connection ("NOTE:" only with a note).
void abook_notify_entry_text(const NotifyEntry *entry, char *out, int size);
// A row text split from the back into its parts; sound paths made absolute.
void abook_notify_split(const char *text, AbookNotifyRow *row);

// The book's OK: with the page modified, every connection's list is rebuilt from the rows
// (empty ones skipped) and resent quietly, then saved; otherwise, when the enable switch
// changed, the lists are only resent. The default sounds are saved either way.
void abook_notify_apply_rows(const char *const *rows, int count, int modified, int enable_changed);
