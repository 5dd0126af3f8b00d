// The protocol between the identifier evaluator and the built-in identifier handlers.
//
// The evaluator calls a handler with the identifier's own token. On the first visit (the
// token's argument count is 0) the handler splits its argument list into argument tokens
// that follow it and answers IDF_EVAL_ARGS; the evaluator evaluates them and calls again.
// Once every argument token is evaluated the handler computes its value into the value
// buffer, removes the argument tokens, sets the count back to 0 and answers IDF_VALUE.
// On an error it reports it (script_report_identifier_error) and answers IDF_ERROR.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/text.h"
#include "core/textline.h"
#include "core/wintypes.h"

struct ServerConnection;
struct ScriptFile;
struct EvalContext;

enum {
    IDF_ERROR = 0,      // the pending script error is set; evaluation stops
    IDF_EVAL_ARGS = 1,  // the arguments are to be evaluated first
    IDF_VALUE = 2,      // the value is in the value buffer (possibly empty)
};

// Identifier error codes.
enum {
    IDF_ERR_TOO_LONG_ARG = 3,
    IDF_ERR_TOO_FEW = 4,
    IDF_ERR_TOO_MANY = 5,
    IDF_ERR_INVALID = 6,
    IDF_ERR_MEMORY = 8,
    IDF_ERR_LINE_TOO_LONG = 9,
    IDF_ERR_LOCKED = 10,
    IDF_ERR_OPEN_FILE = 11,
    IDF_ERR_READ_FILE = 12,
};

// Evaluation tokens are text-line nodes; these are the fields the protocol uses.
enum { TOKEN_PENDING = 0, TOKEN_EVALUATED = 1, TOKEN_JOIN = 2 };
inline intptr_t &token_arg_count(TextLine *t) { return t->num1; }
inline intptr_t &token_is_null(TextLine *t) { return t->num2; }
inline intptr_t &token_has_property(TextLine *t) { return t->num3; }
inline intptr_t &token_revisit(TextLine *t) { return t->num4; }
inline intptr_t &token_last_arg(TextLine *t) { return t->num5; }
inline intptr_t &token_state(TextLine *t) { return t->tag; }
inline intptr_t &token_space_before(TextLine *t) { return t->num6; }
// Where a token's text came from, for a command that runs its parameters again (/scon,
// /scid): a value the evaluation gave is data there; a "$!name" is script the statement
// deferred; a word the statement holds as written is script too. Words are marked as
// written only for such commands, before their evaluation; any value stored clears it.
enum { TOKEN_FROM_VALUE = 0, TOKEN_FROM_DEFERRED = 1, TOKEN_FROM_TEXT = 2 };
inline intptr_t &token_origin(TextLine *t) { return t->num7; }
// A word the evaluator takes as its own value outside event bodies (no identifier, variable,
// channel or negation mark at its start, no lone brace, no space).
inline int script_word_is_its_value(const char *text)
{
    char c = text[0];
    return c != '$' && c != '%' && c != '#' && c != '!' && !((c == '{' || c == '}') && !text[1]) &&
           !strchr(text, ' ') && strlen(text) <= (size_t)BUF_LINE_CAP;
}

// One call of a handler.
struct IdfCall {
    HWND window;          // the window the evaluation runs for
    TextLine **tokens;    // the token list (in/out)
    TextLine *ident;      // the identifier's own token
    char *value;          // value buffer, 4200 bytes
    char *work1;          // work buffers lent by the evaluator, 4200 bytes each; work2 also
    char *work2;          // receives the text of identifier errors
    ServerConnection *conn;
    ScriptFile *file;     // the script the evaluation belongs to, or none
    int invocation;       // invocation id of the running script
    int selector;         // which of the identifiers that share a handler
    int error;            // the identifier error code last reported, for the caller
    EvalContext *ctx;     // the whole evaluation, for handlers that run script or read its state
    int prefix;           // '#' when the identifier was written "#$name", else 0
    // The caller read the arguments itself (their count + 1, else 0): they are linked after
    // the identifier as nodes it owns, the first visit only checks their count, and
    // idf_done leaves them in place.
    int preset;
};

typedef int (*IdfHandler)(IdfCall *call);

// The common opening of a handler: on the first visit splits the arguments (expected
// count, 99 any number of at least one) and answers IDF_EVAL_ARGS or IDF_ERROR; later
// answers IDF_EVAL_ARGS while an argument token is still pending, and 0 once all are
// evaluated (the handler then computes its value).
int idf_begin(IdfCall *call, int expected);
// Argument tokens after the identifier.
int idf_arg_count(IdfCall *call);
TextLine *idf_arg(IdfCall *call, int index);
// The argument's value; "" for a missing or empty one.
const char *idf_arg_text(IdfCall *call, int index);
// The property after "().", or "".
const char *idf_property(IdfCall *call);
// Removes the argument tokens, sets the count to 0: IDF_VALUE.
int idf_done(IdfCall *call);
// Reports an identifier error with the code: IDF_ERROR.
int idf_fail(IdfCall *call, int code);
// The value is the text (none: empty), then as idf_done.
int idf_answer(IdfCall *call, const char *text);
// The value is the number in decimal, then as idf_done.
int idf_answer_number(IdfCall *call, long long n);
// The value is "$true" or "$false", then as idf_done.
int idf_answer_bool(IdfCall *call, int yes);
// The connection a handler reads: the call's own while it is valid, else the current one.
ServerConnection *idf_connection(IdfCall *call);

// The token and text identifiers compare with A-Z folded only, and only when case does not
// matter (case_matters 0).
inline int idf_fold(int c, int case_matters)
{
    return !case_matters && c >= 'A' && c <= 'Z' ? c + 32 : c;
}
// Where the n bytes of s first start in the length bytes of text, at or after from, so
// compared; SIZE_MAX when nowhere (an empty s is found at from).
size_t idf_find(const char *text, size_t length, const char *s, size_t n, size_t from, int case_matters);
