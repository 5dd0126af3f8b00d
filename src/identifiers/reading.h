// Statements read once into words the evaluator can run without token lists: literals,
// %variables, positional words, "$+" joins and calls of the built-in identifiers whose
// handlers read nothing but their evaluated arguments, with the arguments already cut.
// Values go into per-run slots; statements with anything else stay with the token evaluator.
#pragma once

#include "script/records.h"

struct IdfReading;
struct VarSlot;

// Reads a statement whose command word (its first word, prefixes already taken off) is a
// plain word: null when a word needs the token evaluator. With spare, *spare (when not null)
// is emptied and filled instead of a new reading, keeping the room of its lists; a failed
// reading is left in *spare.
IdfReading *idf_reading_make(const char *text, IdfReading **spare = nullptr);
void idf_reading_free(IdfReading *reading);
// Whether a word of the statement is one an event body reads as an identifier ("=$nick").
int idf_reading_event_words(const IdfReading *reading);
// The steps the token evaluator's first walk would take over the statement.
int idf_reading_steps(const IdfReading *reading);
// Whether a word calls an identifier: without, the words read only the variables and the
// parameters of the context (locals, words, word_count, conn and, for an error, work2).
int idf_reading_calls(const IdfReading *reading);
// Whether the statement's evaluated value always begins with its first word as written (no
// join reaches it): its command's name is the same at every run.
int idf_reading_name_fixed(const IdfReading *reading);
// A statement "set -l %name" and its value words, with no join or bracket reaching the first
// three words: 1 with the name as written; else 0.
int idf_reading_set_local(const IdfReading *reading, const char **name);
// A statement whose words are all their own values: its value into out as idf_reading_eval
// would give it, and 1; else 0.
int idf_reading_constant(const IdfReading *reading, char *out, size_t *first_len, size_t *total);
// The same test without the copy: 1 with the joined length the evaluator measures.
int idf_reading_is_constant(const IdfReading *reading, size_t *total);
// Evaluates the statement into out (a line buffer) as the token evaluator evaluates and joins
// its tokens, after the caller made the checks that precede a walk. *first_len is the length
// of the first word's value at the head of out, *total the joined length the evaluator
// measures. 1 done, 0 failed (an error may be pending), -2 the token evaluator must run it.
int idf_reading_eval(const IdfReading *reading, EvalContext *ctx, char *out, size_t *first_len, size_t *total);

// Reads the comparison of a condition, the words inside its parentheses: an operand, or two
// about the operator (the first word after the first that is one, outside any identifier's
// parentheses). Null when a word needs the token evaluator. spare as for idf_reading_make.
IdfReading *idf_reading_condition(const char *text, IdfReading **spare = nullptr);
// The operator as cond_operator_index gives it (-1 none) and its "!".
int idf_reading_operator(const IdfReading *reading, int *negated);
// Evaluates the operands as the token evaluator evaluates a condition's tokens and the
// comparison joins them: *lv and *rv are their values, in left and right (line buffers) or
// in the reading; *has_right whether there is an operator. 1 done, 0 failed (an error may be
// pending), -2 the token evaluator must run it, -3 an operand too long.
// The right operand when it is a word that is its own value, kept in the reading (idf_reading_operands
// then gives this very text as its value); else null.
const char *idf_reading_right_literal(const IdfReading *reading);
// A comparison of a %variable with a word that is its own value, one word on each side and no
// brackets: 1 with the variable's name and the slot the reading keeps for it; else 0.
int idf_reading_left_var(const IdfReading *reading, const char **name, VarSlot **slot);
int idf_reading_operands(const IdfReading *reading, EvalContext *ctx, char *left, char *right, const char **lv,
                         const char **rv, int *has_right);
