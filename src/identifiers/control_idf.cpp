// $eval, $evalnext and $iif: how often, or whether at all, a text is evaluated.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/text.h"
#include "identifiers/eval.h"
#include "script/helpers.h"
#include "script/services.h"
#include "script/vars.h"

// Answers the identifiers that decide for themselves when their argument text is evaluated, and
// passes $var on to the variable code with the caller's locals. idf_eval and idf_iif are entered
// more than once for one token: the first call cuts out the arguments, marks those that must stay
// literal and asks for the rest to be evaluated, and a later call works on the results. idf_iif
// runs its condition as a one-line script, so it hands on the caller's window, connection, event
// and locals.
int idf_var_entry(IdfCall *call)
{
    return var_eval_var_identifier(call, call->ctx ? call->ctx->locals : nullptr);
}

int idf_eval(IdfCall *call)
{
    TextLine *ident = call->ident;
    int next_form = call->selector == 1;
    if (token_arg_count(ident) == 0) {
        if (!script_split_ident_args(call->conn, *call->tokens, ident, call->work1, call->work2, 99))
            return IDF_ERROR;
        // With three arguments the first two are marked and the third, a possible count, is still
        // evaluated; a lone argument is all text. $evalnext marks none, so its text has been
        // evaluated before the loop below starts.
        if (!next_form) {
            // The text stays literal; only a count after it is evaluated.
            intptr_t n = token_arg_count(ident);
            TextLine *a = ident->next;
            for (intptr_t i = 0; i < n && a; i++, a = a->next)
                if (n == 1 || i < n - 1)
                    token_state(a) = TOKEN_EVALUATED;
        }
        return IDF_EVAL_ARGS;
    }
    if (script_check_args_evaluated(ident, 0))
        return IDF_EVAL_ARGS;
    int n = idf_arg_count(call);
    char text[BUF_LINE];
    text[0] = 0;
    int joined = 0;
    for (int i = 0; i < n; i++) {
        const char *a = idf_arg_text(call, i);
        // An empty argument ends the text, along with all that follows it: "a", "" and "2" give
        // "a" with a count of 1.
        if (!*a)
            break;
        // strcat checks no bounds, so the test comes first; the 1 is for the joining space.
        if (strlen(text) + strlen(a) + 1 > (size_t)BUF_LINE_CAP) {
            idf_done(call);
            return idf_fail(call, 9);
        }
        if (joined)
            strcat(text, " ");
        strcat(text, a);
        joined++;
    }
    long count = 1;
    if (joined > 1) {
        // "%x" and "2" were joined to "%x 2": the last space splits off the count 2 and leaves
        // "%x". A negative count becomes 0, which returns the text unevaluated.
        char *last = strrchr(text, ' ');
        if (last && num_is_number(last + 1)) {
            count = num_to_int(atof(last + 1));
            if (count < 0)
                count = 0;
            *last = 0;
        }
    }
    idf_done(call);
    // The count stays out of the text: a value holding ")" or "," is never read as syntax.
    for (long i = 0; i < count && call->ctx && script_has_evaluable(text, ' '); i++)
        if (!script_eval_subtext(call->ctx, text, (int)i))
            return IDF_ERROR;
    line_copy(call->value, text);
    return IDF_VALUE;
}

// Gives every empty token the text "$null" while the condition is cut out, and back.
static void mark_empty(TextLine *head, int on)
{
    // The restoring pass finds its tokens through token_is_null, not by looking for "$null" in the
    // text.
    for (TextLine *t = head; t; t = t->next) {
        if (!token_is_null(t))
            continue;
        if (on) {
            // Five characters and the terminator. If realloc fails, the token keeps its old text.
            char *s = (char *)realloc(t->text, 6);
            if (s) {
                strcpy(s, "$null");
                t->text = s;
            }
        } else if (t->text) {
            t->text[0] = 0;
        }
    }
}

int idf_iif(IdfCall *call)
{
    TextLine *ident = call->ident;
    if (token_arg_count(ident) == 0) {
        mark_empty(*call->tokens, 1);
        int ok = script_split_ident_args(call->conn, *call->tokens, ident, call->work1, call->work2, 99);
        // Restored before ok is tested, so a failed split leaves no "$null" behind.
        mark_empty(*call->tokens, 0);
        if (!ok)
            return IDF_ERROR;
        intptr_t n = token_arg_count(ident);
        if (n != 2 && n != 3) {
            idf_done(call);
            return idf_fail(call, IDF_ERR_INVALID);
        }
        TextLine *a = ident->next;
        // The condition stays literal because the script below evaluates it, and neither branch is
        // evaluated before the choice.
        for (intptr_t i = 0; i < n && a; i++, a = a->next)
            token_state(a) = TOKEN_EVALUATED;
        return IDF_EVAL_ARGS;
    }
    if (script_check_args_evaluated(ident, 0))
        return IDF_EVAL_ARGS;
    char condition[BUF_LINE], yes[BUF_LINE], no[BUF_LINE];
    buf_copy(condition, BUF_LINE, idf_arg_text(call, 0));
    buf_copy(yes, BUF_LINE, idf_arg_text(call, 1));
    buf_copy(no, BUF_LINE, idf_arg_count(call) > 2 ? idf_arg_text(call, 2) : "");
    idf_done(call);
    int truth = 0;
    if (condition[0]) {
        EvalContext *ctx = call->ctx;
        char script[BUF_LINE];
        // A condition "%x > 3" turns into "/!if (%x > 3) { /!return 1 } | /!else { /!return 0 }".
        snprintf(script, sizeof script, "/!if (%s) { /!return 1 } | /!else { /!return 0 }", condition);
        TextLine *line = list_append(nullptr, (const char *)script, 0);
        if (!line) {
            script_report_command_error(nullptr, nullptr, "evaluation", 2);
            return IDF_ERROR;
        }
        char params[BUF_LINE];
        params[0] = 0;
        if (ctx && ctx->words)
            script_join_words(1, params, ctx->words);
        char *statement = (char *)calloc(1, BUF_LINE);
        ExecArgs args{};
        args.window = call->window;
        args.lines = line;
        args.params = params[0] ? params : nullptr;
        args.mode = 1;
        args.depth = ctx ? ctx->depth + 1 : 1;
        args.statement = statement;
        args.show = 1;
        args.event = ctx ? ctx->event : nullptr;
        args.locals = ctx ? ctx->locals : nullptr;
        args.file = call->file;
        args.invocation = call->invocation;
        args.conn = call->conn;
        int r = statement ? script_exec_lines(&args) : 0;
        // Result 3 means a return delivered its text in statement. "1" and "abc" count as true;
        // "0", "$false" and an empty text as false.
        if (r == 3) {
            const char *v = statement;
            truth = num_is_number(v) ? atof(v) != 0 : (v[0] && strcmp(v, "$false") != 0);
        }
        free(statement);
        list_free(&line);
        // Tested after both releases, so a failed run frees its memory too.
        if (r != 3)
            return IDF_ERROR;
    }
    buf_copy(call->value, BUF_LINE, truth ? yes : no);
    return IDF_VALUE;
}
