// The token evaluator, the built-in identifier table and the identifiers the evaluator
// answers itself.
#pragma once

#include "identifiers/handler.h"
#include "script/records.h"

enum { IDF_FORM_EXACT = 0, IDF_FORM_ARGS = 1, IDF_FORM_PREFIX = 2 };
// Handler answer: the value is to be evaluated once more.
enum { IDF_EVAL_AGAIN = 3 };

struct IdfEntry {
    const char *name;     // "name", "name(" or a prefix
    int form;
    const char *handler;  // the handler's name, shared by the names it serves
    IdfHandler fn;        // null: answered by the evaluator (engine) or not built
    int selector;
    int engine;           // 1: answered by the evaluator itself
};

// The entry that answers a name text (after '$' and its prefixes), or null.
const IdfEntry *idf_lookup(const char *name);
int idf_table_size();
const IdfEntry *idf_table_entry(int index);

// 1 all tokens evaluated, 0 failed (an error may be pending), -1 call again.
int script_eval_tokens(EvalContext *ctx);
// Set when the body of a custom identifier ended with /halt: the evaluation that called it
// fails, and the statement being evaluated halts its run as /halt would. Whoever reads it
// clears it.
extern int script_eval_halted;
// For callers that evaluate a statement from its reading: the checks a call of
// script_eval_tokens makes before and while walking that many tokens (script file, nesting,
// live window and connection, break key); *window and *conn move on to live ones. 1 go on,
// 0 failed.
int script_eval_begin_words(HWND *window, ServerConnection **conn, ScriptFile *file, int depth, int tokens);
// Its last part alone, for a caller that knows the rest holds: the steps counted, the break
// key polled. 1 go on, 0 failed.
int script_eval_count_steps(int tokens);
// Evaluates a text once more as a sub-text of the running evaluation, in place (a line
// buffer), deeper levels further down (rounds of one identifier count as nesting, so the
// depth limit bounds them): 1 done, 0 failed (an error may be pending).
int script_eval_subtext(EvalContext *ctx, char *text, int deeper);
// Joins the evaluated, non-null tokens into out (a line buffer) with single blanks where
// a token had one before it.
void script_join_tokens(TextLine *head, char *out);

// Identifiers answered by the evaluator: IDF_VALUE, IDF_EVAL_ARGS (wait) or IDF_ERROR.
// The answer of one identifier the evaluator answers itself: 0 error, 1 arguments first,
// 2 stored; value is emptied before it is called.
using IdfEngineAnswer = int (*)(EvalContext *ctx, TextLine *token, const char *name, char *value);
struct IdfEngineRow {
    const char *name;  // the row name of the identifier table it answers
    IdfEngineAnswer answer;
};
const IdfEngineRow *idf_engine_rows(int *count);
// The answer for a table row's name (bound once per row), or null.
IdfEngineAnswer idf_engine_find(const char *row_name);
// The answer bound to an engine row of the table, or null.
IdfEngineAnswer idf_engine_of(const IdfEntry *entry);
// 1 when the running event forbids modal dialogs.
int idf_dialogs_refused(EvalContext *ctx);
// Inside such an event: "* $name" and the refusal become the pending error, and 1.
int idf_refuse_in_event(EvalContext *ctx, const char *name);
// $? with its marks (the text after '?'): IDF_VALUE, IDF_EVAL_ARGS or IDF_ERROR.
int idf_prompt_answer(EvalContext *ctx, TextLine *token, const char *marks, int channel_prefix, char *value);
// $input: hands the arguments to the ask box with the refusal flag and the prefix mark.
int idf_input_entry(IdfCall *call);

int idf_eval(IdfCall *call);
int idf_iif(IdfCall *call);
int idf_var_entry(IdfCall *call);
