// Where received files go and what runs on them (the receive rules of [extensions]), and
// who and what may send files at all (the trusted senders and the file-type filter). The
// older entry points (dcc_rule_for_file, dcc_rule_get_field, dcc_is_trusted, dcc_ignore_test,
// dcc_ignore_tick, dcc_rules_load, dcc_rules_save) are declared in net/services.h.
#pragma once

#include "core/text.h"
#include "core/textline.h"
#include "core/wintypes.h"

struct ServerConnection;

// One rule text each: masks + "EXTDIR:" folder [+ "EXTAPP:" program] [+ "EXTCOM:" command]
// [+ "EXTOPT:" options], folder and program absolute. The default rule is always the head,
// and there is exactly one once dcc_rules_load has run.
extern TextLine *dcc_rules;

// Fields of a rule text.
constexpr int DCC_RULE_MASKS = 0;
constexpr int DCC_RULE_FOLDER = 1;
constexpr int DCC_RULE_PROGRAM = 2;
constexpr int DCC_RULE_COMMAND = 3;
constexpr int DCC_RULE_OPTIONS = 4;

// A field of a rule text, in a static line buffer: empty when absent or when the text has
// no "EXTDIR:" (it is then no rule). The masks are their first word only.
const char *dcc_rule_field(const char *rule, int field);
// The same into out (size bytes).
void dcc_rule_field_into(const char *rule, int field, char *out, int size);
// A rule text from its parts (out a line buffer; program, command and options may be empty):
// 0 when it does not fit a rule.
int dcc_rule_build(char *out, const char *masks, const char *folder, const char *program, const char *command,
                   const char *options);
// 1 when the masks text is "default" or the localised word for it, ignoring case.
int dcc_rule_is_default(const char *masks);

// What the rules give for a file name (out a line buffer): what 0 its folder, 1 its program
// or "/" and its command (empty: nothing to run), 2 the default folder. Folders end in '\'.
// options, when given, receives the deciding rule's options number (0 when absent).
void dcc_rule_lookup(const char *name, char *out, int what, int *options);
// The rules' default folder into a path buffer.
void dcc_rule_default_folder(char *out);

// The folder a file from nick goes into (out a path buffer, ending in '\'). With the
// deciding rule's per-nick option set, the sender's cleaned nick is a subfolder of it,
// created here: 1 then (the folder is fixed for the get), else 0.
int dcc_rule_target_folder(const char *file, const char *nick, char *out);

// After a successful get of path (folder + file): runs the rule's program or command for
// the file. A command gets the path only as its parameters ($1-), never as text of its
// own to evaluate; a program gets the path as one quoted argument and starts in the
// settings folder. 0 nothing to run, 1 run, -1 the program did not start (its path into
// failed, a path buffer, when given: the caller says so with the program's name).
int dcc_rule_run_after_get(HWND window, ServerConnection *conn, const char *path, char *failed);

// Loader steps: the default rule's folder made an existing folder other than the settings
// folder (and written as n0); rules for the sound folders on a new list.
void dcc_rules_fix_default_folder();
void dcc_rules_add_sound_defaults();

// The masks of the file-type filter's current mode (mode 2 the ignore list, else the
// accept list; while off, the list of the mode it will return to).
TextLine *dcc_ignore_active_list();
