/*
 * Drives an identifier handler through its visits and gives it the helpers to read arguments and
 * hand back a value. idf_begin splits or counts the arguments first, then holds the handler off
 * until each argument token is evaluated. After that the handler reads them with idf_arg_text and
 * idf_property and ends through idf_done, directly or by an idf_answer call, or through idf_fail.
 * The identifier token's argument count is the shared state that tells these visits apart.
 */
#include "identifiers/handler.h"

#include <cstdio>
#include <cstring>

#include "core/text.h"
#include "irc/services.h"
#include "script/helpers.h"
#include "script/services.h"

int idf_begin(IdfCall *call, int expected)
{
    TextLine *ident = call->ident;
    if (token_arg_count(ident) == 0 && call->preset) {
        // The count a split would have found, checked as the split checks it.
        int n = call->preset - 1;
        // No split runs on this path, so the property flag is cleared here. A preset of 3 means n
        // is 2.
        token_has_property(ident) = 0;
        if (expected != 99 && n != expected) {
            script_report_identifier_error(ident, call->work1, n < expected ? IDF_ERR_TOO_FEW : IDF_ERR_TOO_MANY);
            return IDF_ERROR;
        }
        token_arg_count(ident) = n;
        return IDF_EVAL_ARGS;
    }
    if (token_arg_count(ident) == 0) {
        int r = script_split_ident_args(call->conn, *call->tokens, ident, call->work1, call->work2, expected);
        return r ? IDF_EVAL_ARGS : IDF_ERROR;
    }
    TextLine *t = ident->next;
    for (intptr_t i = 0; i < token_arg_count(ident); i++, t = t->next) {
        if (!t)
            return IDF_EVAL_ARGS;
        if (token_state(t) != TOKEN_EVALUATED)
            return IDF_EVAL_ARGS;
    }
    return 0;
}

int idf_arg_count(IdfCall *call)
{
    return (int)token_arg_count(call->ident);
}

TextLine *idf_arg(IdfCall *call, int index)
{
    if (index < 0 || index >= idf_arg_count(call))
        return nullptr;
    TextLine *t = call->ident->next;
    for (int i = 0; t && i < index; i++)
        t = t->next;
    return t;
}

const char *idf_arg_text(IdfCall *call, int index)
{
    TextLine *t = idf_arg(call, index);
    if (!t || token_is_null(t) || !t->text)
        return "";
    return t->text;
}

const char *idf_property(IdfCall *call)
{
    if (!token_has_property(call->ident) || !call->ident->text)
        return "";
    const char *dot = strrchr(call->ident->text, '.');
    return dot ? dot + 1 : "";
}

int idf_done(IdfCall *call)
{
    intptr_t n = call->preset ? 0 : token_arg_count(call->ident);
    // The node after the identifier is removed on each pass, so the next argument moves up into
    // its place.
    for (intptr_t i = 0; i < n && call->ident->next; i++)
        script_remove_token(call->tokens, call->ident->next);
    // A zero count makes the next idf_begin on this token a first visit again.
    token_arg_count(call->ident) = 0;
    return IDF_VALUE;
}

int idf_fail(IdfCall *call, int code)
{
    call->error = code;
    script_report_identifier_error(call->ident, call->work2, code);
    return IDF_ERROR;
}

int idf_answer(IdfCall *call, const char *text)
{
    buf_copy(call->value, BUF_LINE, text ? text : "");
    return idf_done(call);
}

int idf_answer_number(IdfCall *call, long long n)
{
    snprintf(call->value, 32, "%lld", n);
    return idf_done(call);
}

int idf_answer_bool(IdfCall *call, int yes) { return idf_answer(call, yes ? "$true" : "$false"); }

ServerConnection *idf_connection(IdfCall *call)
{
    return conn_is_valid(call->conn) ? call->conn : conn_get_current();
}

size_t idf_find(const char *text, size_t length, const char *s, size_t n, size_t from, int case_matters)
{
    // Testing i <= length first keeps length - i from wrapping. With length 5 and n 3 the last
    // start tried is 2.
    for (size_t i = from; i <= length && n <= length - i; i++) {
        size_t k = 0;
        while (k < n && idf_fold((unsigned char)text[i + k], case_matters) == idf_fold((unsigned char)s[k], case_matters))
            k++;
        if (k == n)
            return i;
    }
    return SIZE_MAX;
}
