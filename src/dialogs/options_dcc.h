// The DCC pages of the options dialog apart from their window code: the bounds typed numbers
// are stored with, the forms trusted entries, file types and receive rules take, and the
// working copies of the two offer filters the pages edit while the dialog is open.
#pragma once

#include "core/text.h"
#include "core/textline.h"

// The value stored for a number typed into a DCC page's edit (by control id); the typed value
// itself for an id without bounds.
int options_dcc_bounded(int id, int typed);
// The re-enable minutes stored: 1-360, anything else 3.
int options_dcc_minutes(int typed);

// A typed trusted sender as listed: its first word, completed to nick!user@host when it holds
// '!' or '@' (a level list stays as typed). out is a path buffer; empty for an empty text.
void options_dcc_trusted_entry(const char *typed, char *out);
// A typed file type as listed: its first word. out is a line buffer.
void options_dcc_type_word(const char *typed, char *out);

// A rule text from dialog 20's fields. masks is cut at its first blank; for the default rule
// it is ignored and "default" used. folder gets exactly one trailing '\'. Answers 0 with out
// set, 1 when the masks are empty or the default rule's word, 2 when there is no folder, 3
// when the text would not fit a rule.
int options_dcc_rule_text(const char *masks, int is_default, const char *folder, const char *program,
                          const char *command, int per_nick, char *out);

// ---- Working copies ------------------------------------------------------------------------

struct DccOptionsWorking {
    TextLine *trusted;     // the trusted senders
    int trusted_only;      // accept automatically only from trusted senders
    int ask_untrusted;     // the accept dialog for offers from senders that are not trusted
    TextLine *accept;      // types of the filter's accept mode
    TextLine *ignore;      // types of its ignore mode
    int mode;              // the mode shown: 0 off, 1 accept listed, 2 ignore listed
};
extern DccOptionsWorking dcc_options_working;

// Copies of the live filters (an unknown filter mode reads 1).
void dcc_options_working_load();
void dcc_options_working_free();
// The working list of a mode: null for mode 0.
TextLine **dcc_options_type_list(int mode);
// 1 when the word is in the list (without case).
int dcc_options_listed(const TextLine *list, const char *word);
// Adds a typed type to the mode's list: 1 added, 0 nothing to add (empty, listed, mode 0).
int dcc_options_type_add(int mode, const char *typed);
// Removes a typed type from the mode's list: 1 removed, 0 not listed.
int dcc_options_type_remove(int mode, const char *typed);

// Apply steps 1 and 2: the trusted switches and list stored and the list saved; the filter's
// mode and lists and its re-enable switch and minutes stored, the countdown restarted when
// the switch, the minutes or the mode changed. The working copies stay the dialog's.
void dcc_options_commit_filters(int timed, int minutes);
