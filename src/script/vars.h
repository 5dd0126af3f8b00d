// The %variable store.
#pragma once

#include "core/textline.h"
#include "core/wintypes.h"

struct ScriptFile;
struct IdfCall;
struct EvalContext;

constexpr int VAR_BUCKETS = 27;

// Timed variables, newest first: text the name, tag the seconds left or an invocation id,
// num1 the step flags, num2 the show flag.
extern TextLine *var_timed_list;

int var_key_letter(const char *name);
int var_bucket(int key);
TextLine *var_get(const char *name, char *out, TextLine *locals);
TextLine *var_local_find(const char *name, char *out, int wildcard, TextLine *locals);
// Where a %local was found by its name: a statement read once keeps one per variable word, so
// that running it again finds the local without a search. It is trusted while the table is
// the same and no local was added to or taken from any table since, and no table freed.
struct VarSlot {
    const TextLine *locals = nullptr;
    uint64_t changes = 0;
    TextLine *node = nullptr;  // null: the table holds no local of that name
};
// var_local_find of an exact name and var_get, through the slot (null: a search).
TextLine *var_local_slot(const char *name, char *out, TextLine *locals, VarSlot *slot);
TextLine *var_get_slot(const char *name, char *out, TextLine *locals, VarSlot *slot);
// A table of locals is about to be freed: no slot may trust a node of it.
void var_locals_freed();
// A new, empty table of locals (its head node), or null when memory runs out.
TextLine *var_locals_new();
// Locals of a nested run that come ahead of its caller's: the locals set in `own` so far hide
// the caller's of the same names for the run, which otherwise reads, sets and unsets the
// caller's (moved into `own` until var_locals_unshadow). The caller may be null.
void var_locals_shadow(TextLine *own, TextLine *caller);
// Drops the hiding locals (whatever the run did to them), gives the caller its locals back,
// and frees `own`.
void var_locals_unshadow(TextLine *own, TextLine *caller);
// A local's value when it is a whole number (a sign and up to 15 digits, nothing more): 1 with
// the number and the value's text. The number is kept beside the node until the value is
// written again, so a loop's counter is read from its text once.
int var_local_number(TextLine *node, long long *value, const char **text);
// The same for a global variable's value, read from its text each time.
int var_global_number(const char *name, long long *value, const char **text);
// 1 done, 0 nothing stored (no variables file, no memory).
int var_set_global(HWND window, const char *name, const char *value, char *work, int show, int flags, int wildcard,
                   int seconds, TextLine *locals, int keep_timer);
// slot: where the local was last found, for a value given (null: a search).
int var_local_set(HWND window, const char *name, const char *value, char *work, int show, int flags, int wildcard,
                  TextLine *locals, int create, VarSlot *slot = nullptr);
// /inc and /dec without switches of a variable holding a whole number of up to 15 digits:
// writes the text the general path writes. 1 done, 0 any other case (nothing changed).
int var_step_whole(const char *name, long long delta, TextLine *locals, VarSlot *slot = nullptr);
// A local as /inc and /dec of the name leave it (the name exactly as given, one space, the
// digits of a whole number of up to 15): 1 with the number and the range of values whose
// digits fit where these stand, within what those commands step to.
int var_local_stepped(TextLine *node, const char *name, long long *value, long long *low, long long *high);
// Writes such a local's value v, in that range, where its digits stand.
void var_local_put_stepped(TextLine *node, const char *name, long long v);
void var_index_add(TextLine *line, const char *name);
void var_rebuild_index();
void var_prepare_file_lines(ScriptFile *file);
TextLine *var_timed_find(const char *name);
void var_timed_remove(const char *name);
void var_end_invocation(HWND window, int id);
// Top-level runs register their id while they run, so that no new run is given it.
void var_invocation_begin(int id);
void var_invocation_end(int id);
// Restarts the id cycle (tests).
void var_reset_invocation_ids(int value);
// The value of one %word (or the word itself when it stays literal) into out; 1 when the
// statement was turned into a /set. first: the statement's first token, or none when the
// words are no statement's own (a condition, an identifier's argument).
int var_eval_token(TextLine *first, TextLine *token, TextLine *condition, char *out, TextLine *locals,
                   int in_brackets);
int var_eval_var_identifier(IdfCall *call, TextLine *locals);
