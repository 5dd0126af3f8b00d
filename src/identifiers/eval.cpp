// The token evaluator: bracket groups first, then every token until all are evaluated.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "core/resstr.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "display/colour.h"
#include "events/services.h"
#include "identifiers/eval.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "script/errors.h"
#include "script/helpers.h"
#include "script/services.h"
#include "script/vars.h"
#include "win/window.h"

// Evaluates text in place as a linked list of space-separated tokens. script_eval_text_words
// splits the text, fills an EvalContext and calls script_eval_tokens, which runs bracket_pass
// until no group is left and then repeats walk over the whole list. walk hands pending tokens to
// handle, which stores a value or leaves the token pending while its arguments are evaluated;
// after_token then leads back to the owner. Sub-texts recurse with a copied context and a greater
// depth. Handlers may remove tokens or run script, so token pointers kept across them sit in a
// TokenWatch, and window and connection are settled again afterwards.
static int break_poll_counter;

static int is_lone(const TextLine *t, const char *text)
{
    return t->text && strcmp(t->text, text) == 0;
}

// Joins evaluated tokens only; out must hold BUF_LINE_CAP characters plus the terminator. Pending
// and null tokens add neither text nor space, so "a", null, "b" gives "a b" when b has its space
// mark.
void script_join_tokens(TextLine *head, char *out)
{
    size_t len = 0;
    out[0] = 0;
    for (TextLine *t = head; t; t = t->next) {
        if (token_state(t) != TOKEN_EVALUATED || token_is_null(t) || !t->text)
            continue;
        size_t n = strlen(t->text);
        // The space depends on what is already written, so a skipped first token leaves no leading
        // blank.
        size_t space = token_space_before(t) && len ? 1 : 0;
        // The first token that does not fit ends the join, so the result is cut between tokens,
        // not inside one.
        if (len + space + n > (size_t)BUF_LINE_CAP)
            break;
        if (space)
            out[len++] = ' ';
        memcpy(out + len, t->text, n + 1);
        len += n;
    }
}

static void pending_message(int id)
{
    char text[BUF_LINE];
    res_string(id, text);
    script_report_command_error(nullptr, text, nullptr, 6);
}

// The window and connection may have gone while script ran: settle them again.
// The connection and window once the file is known to be there.
static int revalidate_targets(HWND *window, ServerConnection **conn)
{
    // A dead connection is replaced by the one of the window, then by the first in the list. With
    // none at all the evaluation cannot go on, and 0 is returned.
    if (!conn_is_valid(*conn)) {
        ServerConnection *c = conn_of_window(*window);
        if (!c)
            c = conn_list;
        if (!c)
            return 0;
        *conn = c;
    }
    // This comes after the connection is settled, since the fallback is that connection's status
    // window. A null window stays null.
    if (*window && !win_find_by_hwnd(*window) && (*conn)->status_window)
        *window = (*conn)->status_window;
    return 1;
}

static int revalidate_parts(HWND *window, ServerConnection **conn, ScriptFile *file)
{
    // A null file passes; one that is no longer valid fails before the targets are touched.
    if (file && !script_hooks.scriptfile_is_valid(file))
        return 0;
    return revalidate_targets(window, conn);
}

static int revalidate(EvalContext *ctx)
{
    // The replacements are written into ctx, so handlers called later with this context see the
    // live window and connection.
    return revalidate_parts(&ctx->window, &ctx->conn, ctx->file);
}

static TextLine *tokenize_words(const char *text)
{
    char copy[BUF_LINE];
    line_copy(copy, text);
    TextLine *list = script_tokenize(copy, ' ');
    // The head gets no space mark; each later word does, because a space was what separated it.
    for (TextLine *t = list ? list->next : nullptr; t; t = t->next)
        token_space_before(t) = 1;
    return list;
}

static int eval_subtext(EvalContext *ctx, TextLine *token, const char *text);

// Stores a value in a token that is still pending.
static void store(EvalContext *ctx, TextLine *t, const char *value)
{
    script_set_token_value(ctx->tokens, t, value, token_space_before(t));
}

static void remove_token(EvalContext *ctx, TextLine *t)
{
    // The address of the head is passed, so ctx->tokens stays right when the first token is the
    // one removed.
    script_remove_token(&ctx->tokens, t);
}

// "$+" in a bracket group joins the raw texts of its neighbours. A bracket of another group
// is syntax, never a neighbour's text.
static int join_raw(EvalContext *ctx, TextLine *plus, TextLine **left_out)
{
    TextLine *right = plus->next;
    // Only a pending bracket is syntax. One that came from "[[" or from a value is text and can be
    // joined.
    if (right && token_state(right) == TOKEN_PENDING && (is_lone(right, "[") || is_lone(right, "]")))
        right = nullptr;
    // The head is recognised by comparing with ctx->tokens, so its prev is not read as a
    // neighbour.
    TextLine *left = plus == ctx->tokens ? nullptr : plus->prev;
    if (!left) {
        *left_out = plus->next;
        remove_token(ctx, plus);
        return 1;
    }
    char joined[BUF_LINE];
    joined[0] = 0;
    if (!token_is_null(left) && left->text)
        line_copy(joined, left->text);
    // The length is checked before the append. For example, left text "%a" and right text "b" make
    // "%ab" in the left token, which is pending again and is the next one visited, so it is
    // evaluated as a single name.
    if (right && !token_is_null(right) && right->text) {
        if (strlen(joined) + strlen(right->text) > (size_t)BUF_LINE_CAP) {
            script_report_identifier_error(plus, ctx->work2, 9);
            return 0;
        }
        strcat(joined, right->text);
    }
    // joined already holds the full text, so the block may move. On failure realloc leaves the old
    // block with left, and the list is still whole.
    char *t = (char *)realloc(left->text, strlen(joined) + 1);
    if (!t)
        return 0;
    left->text = t;
    strcpy(t, joined);
    token_is_null(left) = 0;
    token_origin(left) = TOKEN_FROM_VALUE;
    token_state(left) = TOKEN_PENDING;
    remove_token(ctx, plus);
    if (right)
        remove_token(ctx, right);
    *left_out = left;
    return 1;
}

// "$+" outside brackets: waits for both neighbours, then joins their values.
static int join_values(EvalContext *ctx, TextLine *plus, TextLine **next)
{
    // At either end of the list there is nothing to join, so the "$+" just disappears. The next
    // token is read before the removal.
    if (plus == ctx->tokens || !plus->next) {
        *next = plus->next;
        remove_token(ctx, plus);
        return 1;
    }
    TextLine *left = plus->prev;
    // Two "$+" in a row act as one: the earlier one, still waiting, is dropped, and the neighbour
    // on the left is looked up again because it has changed.
    if (token_state(left) == TOKEN_JOIN && is_lone(left, "$+")) {
        remove_token(ctx, left);
        left = plus == ctx->tokens ? nullptr : plus->prev;
        if (!left) {
            *next = plus->next;
            remove_token(ctx, plus);
            return 1;
        }
    }
    TextLine *right = plus->next;
    // A join that must wait is marked TOKEN_JOIN, which keeps the list unfinished and brings
    // another pass. In "a $+ b" the first walk reaches "$+" while b is still pending, so the join
    // to "ab" happens in the second walk.
    if (token_state(left) != TOKEN_EVALUATED || token_state(right) != TOKEN_EVALUATED || token_revisit(right)) {
        token_state(plus) = TOKEN_JOIN;
        *next = plus->next;
        return 1;
    }
    char joined[BUF_LINE];
    joined[0] = 0;
    if (!token_is_null(left))
        line_copy(joined, left->text);
    if (!token_is_null(right)) {
        if (strlen(joined) + strlen(right->text) > (size_t)BUF_LINE_CAP) {
            script_report_identifier_error(plus, ctx->work2, 9);
            return 0;
        }
        strcat(joined, right->text);
    }
    *next = right->next;
    // The token to go on with was taken from right beforehand, as both plus and right go now. left
    // carries the joined value and keeps its own space mark.
    remove_token(ctx, plus);
    remove_token(ctx, right);
    token_state(left) = TOKEN_PENDING;
    script_set_token_value(ctx->tokens, left, joined, token_space_before(left));
    return 1;
}

static void negate(TextLine *t)
{
    const char *v = token_is_null(t) ? "" : t->text;
    const char *result;
    // Numbers are tested first, so 0 gives "1" and 5 gives "0", while "$true" and "$false" swap.
    // Text that is neither, such as "abc", gives an empty result.
    if (num_is_number(v))
        result = num_value(v) == 0 ? "1" : "0";
    else if (!*v || strcmp(v, "$false") == 0)
        result = "$true";
    else if (strcmp(v, "$true") == 0)
        result = "$false";
    else
        result = "";
    // The longest result, "$false", takes 7 bytes with its terminator, so 8 are enough.
    char copy[8];
    strcpy(copy, result);
    script_set_token_value(nullptr, t, copy, token_space_before(t));
}

// Calls the handler of a built-in name. 0 error, 1 arguments first, 2 stored.
static int call_entry(EvalContext *ctx, const IdfEntry *e, TextLine *t, const char *name, char *value, int prefix)
{
    // Entries with an engine are answered through a function looked up by entry. When there is
    // none, the value stays empty and still counts as a result.
    if (e->engine) {
        IdfEngineAnswer answer = idf_engine_of(e);
        value[0] = 0;
        return answer ? answer(ctx, t, name, value) : IDF_VALUE;
    }
    // The file pickers with arguments would open a modal dialog.
    if (e->form == IDF_FORM_ARGS && (!strcmp(e->handler, "msfile") || !strcmp(e->handler, "sdir") ||
                                     !strcmp(e->handler, "sfile")) && idf_refuse_in_event(ctx, e->handler))
        return IDF_ERROR;
    if (!e->fn) {
        // Not built: an empty value, after its arguments were taken off the list.
        if (e->form == IDF_FORM_ARGS) {
            IdfCall call{ctx->window, &ctx->tokens, t, value, ctx->work1, ctx->work2, ctx->conn, ctx->file,
                         ctx->invocation, e->selector, 0, ctx};
            int r = idf_begin(&call, 99);
            if (r)
                return r;
            value[0] = 0;
            return idf_done(&call);
        }
        value[0] = 0;
        return IDF_VALUE;
    }
    // The handler gets the address of the list head, because taking its arguments off the list can
    // change which token comes first.
    IdfCall call{ctx->window, &ctx->tokens, t, value, ctx->work1, ctx->work2, ctx->conn, ctx->file,
                 ctx->invocation, e->selector, 0, ctx, prefix ? '#' : 0};
    return e->fn(&call);
}

// handle compares an entry's function with this one to know that a value is the user's answer and
// must be kept for $!, so the entry has to go on pointing here.
int idf_input_entry(IdfCall *call)
{
    return script_hooks.input(call, idf_dialogs_refused(call->ctx), (char)call->prefix);
}

// A non-empty answer of $? or $input becomes the new $! text.
static void keep_answer(EvalContext *ctx, const char *value)
{
    // An empty answer leaves the earlier $! text in place.
    if (!value[0] || !ctx->bang_text)
        return;
    // The copy is made before the old text is freed, so running out of memory keeps the old text.
    // The slot owns a heap string.
    char *copy = strdup(value);
    if (!copy)
        return;
    free(*ctx->bang_text);
    *ctx->bang_text = copy;
}

// Marks "the token after this one, once the handler is done" (handlers remove tokens).
static TextLine fresh_next;

// Handles one pending token. Sets *next to the token to visit after it. 0 fails the call.
static int handle(EvalContext *ctx, TextLine *t, int in_brackets, TextLine **next, int *stop_quietly)
{
    *next = &fresh_next;
    const char *text = t->text ? t->text : "";
    {
        // A plain word is its own value: it is only marked evaluated, as storing it would.
        if (t->text && !ctx->event_flag && script_word_is_its_value(text)) {
            // A token that is already evaluated keeps its value and its null mark untouched.
            if (token_state(t) != TOKEN_EVALUATED) {
                token_is_null(t) = text[0] ? 0 : 1;
                token_state(t) = TOKEN_EVALUATED;
                // A token can become the head after others were removed, and the head carries no
                // leading space.
                if (t == ctx->tokens)
                    token_space_before(t) = 0;
            }
            return 1;
        }
    }
    if (strchr(text, ' ')) {
        // A token can hold several words, for instance after a join or from a value. If something
        // in it needs evaluating, it is split and evaluated as a list of its own; otherwise it
        // goes on as one text.
        if (script_has_evaluable(text, ' '))
            return eval_subtext(ctx, t, text);
    }
    char *value = ctx->value;
    // Words and variables write a terminated value; handlers get a cleared buffer below.
    value[0] = 0;
    int channel_prefix = 0, stop_if_empty = 0, no_custom = 0, negated = 0, deferred = 0;
    // The origin is read now, because the end of this function overwrites it. It decides whether a
    // word that nobody changed may still count as written text.
    const int written = token_origin(t) == TOKEN_FROM_TEXT;
    int kept_as_written = 0;
    const char *p = text;
    if (strcmp(p, "$+") == 0)
        return in_brackets ? join_raw(ctx, t, next) : join_values(ctx, t, next);
    if (strncmp(p, "$+ ", 3) == 0) {
        char rest[BUF_LINE];
        // p points into the token's own text, which the next call replaces, so the rest is copied
        // out first. The token then goes round again without its "$+ ".
        line_copy(rest, p + 3);
        script_set_token_value(nullptr, t, rest, token_space_before(t));
        token_state(t) = TOKEN_PENDING;
        *next = t;
        return 1;
    }
    if (*p == '#') {
        if (!p[1]) {
            memset(value, 0, BUF_LINE);
            // A token on the stack, outside the list, asks the event for its channel without
            // touching t. If the event has none, the window's channel is used.
            TextLine probe{};
            char chan[] = "$chan";
            probe.text = chan;
            event_get_identifier(ctx, &probe, value);
            if (!value[0])
                script_get_window_channel(ctx->window, value);
            store(ctx, t, value);
            return 1;
        }
        // A "#" before anything but "$" is an ordinary channel name and its own value. For
        // "#$name" the "#" is remembered and the identifier behind it is evaluated.
        if (p[1] != '$') {
            store(ctx, t, p);
            return 1;
        }
        channel_prefix = 1;
        p++;
    }
    if (ctx->condition && p[0] == '!' && (p[1] == '$' || p[1] == '%')) {
        negated = 1;
        // The word is read without its '!'; it is put back while the value is pending.
        size_t off = p - t->text;
        // The move includes the terminator. "!$x" becomes "$x" with p now on the "$", and walk
        // puts the "!" back if the token is still pending afterwards; otherwise the negation would
        // be lost on the next visit.
        memmove(t->text + off, t->text + off + 1, strlen(t->text + off + 1) + 1);
        text = t->text;
        p = text + off;
    }
    if (*p != '$') {
        if (*p == '%') {
            int r = var_eval_token(ctx->statement ? ctx->tokens : nullptr, t, ctx->condition, value, ctx->locals,
                                   in_brackets);
            if (r == 1) {
                store(ctx, t, value);
                return 1;
            }
        } else if (strcmp(p, "{") == 0 || strcmp(p, "}") == 0) {
            *next = t->next;
            remove_token(ctx, t);
            return 1;
        } else if (ctx->event_flag) {
            memset(value, 0, BUF_LINE);
            // An answer of 2 means the event does not know the word, which then stands for itself
            // and keeps its origin as written text if it had it.
            if (event_get_identifier(ctx, t, value) == 2) {
                line_copy(value, p);
                kept_as_written = written;
            }
        } else {
            line_copy(value, p);
        }
    } else {
        memset(value, 0, BUF_LINE);
        p++;
        if (!*p) {
            // A "$" with no name behind it is plain text, except after "#", where it gives
            // nothing.
            strcpy(value, channel_prefix ? "" : "$");
        } else {
            if (*p == '$') {
                // "$$" asks for the whole call to stop quietly when the identifier turns out
                // empty. It is read before "~", so "$$~name" sets both marks.
                stop_if_empty = 1;
                p++;
                if (!*p)
                    strcpy(value, channel_prefix ? "#$$" : "$$");
            }
            if (*p == '~') {
                // "$~" limits the lookup to built-in and event identifiers and leaves custom ones
                // out.
                no_custom = 1;
                p++;
                if (!*p) {
                    strcpy(value, channel_prefix ? "#" : "");
                    strcat(value, stop_if_empty ? "$$~" : "$~");
                }
            }
            if (*p) {
                if (isdigit((unsigned char)*p)) {
                    script_get_positional(p, value, ctx->words, ctx->word_count, channel_prefix ? '#' : 0, ctx->conn);
                } else if (*p == '!') {
                    // "$!" alone is the last answer given to a prompt. With a name it loses the
                    // "!" and is not evaluated now: "$!me" becomes "$me" and "$$!me" becomes
                    // "$$me", marked below as deferred.
                    if (!p[1]) {
                        if (ctx->bang_text && *ctx->bang_text)
                            line_copy(value, *ctx->bang_text);
                    } else {
                        strcpy(value, stop_if_empty ? "$$" : "$");
                        line_append(value, p + 1);
                        deferred = 1;
                    }
                } else if (*p == '*' && !p[1]) {
                    // The marker stands in the text until the end, and the star flag tells the
                    // outer levels to look for it.
                    strcpy(value, STAR_MARKER);
                    ctx->star = 1;
                } else if (*p == '?') {
                    int r = idf_prompt_answer(ctx, t, p + 1, channel_prefix, value);
                    // The ask box runs a modal loop: the connection or window may be gone.
                    if (r == IDF_ERROR || !revalidate(ctx))
                        return 0;
                    // The token stays pending here, to be visited again after its arguments.
                    if (r == IDF_EVAL_ARGS)
                        return 1;
                    keep_answer(ctx, value);
                } else {
                    const char *name = *p == '(' ? "eval(" : p;
                    const IdfEntry *e = nullptr;
                    // With an event, three bare names belong to the event first.
                    if (!(ctx->event_flag && (strcasecmp(p, "nick") == 0 || strcasecmp(p, "chan") == 0 ||
                                              strcasecmp(p, "address") == 0)))
                        e = idf_lookup(name);
                    int r;
                    if (e) {
                        if (*p == '(') {
                            // "$(...)" is $eval: give the token its name.
                            char renamed[BUF_LINE];
                            strcpy(renamed, "$eval");
                            line_append(renamed, p);
                            script_set_token_value(nullptr, t, renamed, token_space_before(t));
                            token_state(t) = TOKEN_PENDING;
                            token_is_null(t) = 0;
                        }
                        r = call_entry(ctx, e, t, p, value, channel_prefix);
                    } else {
                        // A name without a built-in entry goes to the event and, if that answers
                        // 2, to the custom identifiers. After "$~" the last step is skipped and
                        // the value buffer is taken as it stands.
                        r = script_hooks.event_identifier(ctx, t, value);
                        if (r == 2 && !no_custom) {
                            r = script_hooks.custom_identifier(ctx, t);
                        } else {
                            r = IDF_VALUE;
                        }
                    }
                    if (r == IDF_ERROR)
                        return 0;
                    // Handlers and aliases may run script or a modal loop that closes the
                    // connection or the window; the tokens after this one need live ones.
                    if ((!e || e->fn) && !revalidate(ctx))
                        return 0;
                    if (e && e->fn == idf_input_entry && r == IDF_VALUE)
                        keep_answer(ctx, value);
                    // The arguments are now tokens behind t. t is left pending, and after_token
                    // returns to it once its last argument is evaluated.
                    if (r == IDF_EVAL_ARGS) {
                        if (negated && token_state(t) != TOKEN_EVALUATED) {
                            // put the '!' back until the identifier answers
                        }
                        return 1;
                    }
                    // The answer is itself text to evaluate. It is copied because the nested
                    // evaluation shares ctx->value and overwrites it. eval_subtext stores the
                    // result in t, so the store below is skipped.
                    if (r == IDF_EVAL_AGAIN) {
                        char again[BUF_LINE];
                        line_copy(again, value);
                        if (!eval_subtext(ctx, t, again))
                            return 0;
                        goto stored;
                    }
                    if (e && e->fn == idf_iif) {
                        // The chosen branch is evaluated once, as a sub-text.
                        char branch[BUF_LINE];
                        line_copy(branch, value);
                        if (!eval_subtext(ctx, t, branch))
                            return 0;
                        goto stored;
                    }
                }
            }
        }
    }
    // Returning 0 with the quiet mark ends the call without reporting an error.
    if (stop_if_empty && !value[0]) {
        *stop_quietly = 1;
        return 0;
    }
    // A custom identifier or handler may have put its value into the token itself; then the value
    // buffer must not replace it.
    if (token_state(t) != TOKEN_EVALUATED)
        store(ctx, t, value);
    token_origin(t) = deferred && !channel_prefix ? TOKEN_FROM_DEFERRED
                      : kept_as_written                ? TOKEN_FROM_TEXT
                                                       : TOKEN_FROM_VALUE;
stored:
    // The test is repeated because a sub-text that was not empty may still evaluate to nothing,
    // and those paths jump past the first test.
    if (stop_if_empty && token_is_null(t)) {
        *stop_quietly = 1;
        return 0;
    }
    // Negation comes last, once the final value is in the token.
    if (negated)
        negate(t);
    return 1;
}

// Evaluates text as a sub-text into joined (a line buffer): 1 done, 0 failed (joined
// empty), -1 no memory to split it (the error is pending, joined untouched).
static int eval_subtext_into(EvalContext *ctx, const char *text, char *joined, int deeper)
{
    TextLine *sub = tokenize_words(text);
    if (!sub) {
        script_report_command_error(nullptr, nullptr, "evaluation", 2);
        return -1;
    }
    // The copy shares the value and work buffers, the words and the $! slot with the outer call,
    // but gets its own token list. Clearing condition and statement makes the sub-text plain text,
    // so a leading "!" in it does not negate.
    EvalContext inner = *ctx;
    // Each level of sub-text raises the depth, and this is what makes endless recursion end at the
    // nesting limit in script_eval_tokens.
    inner.depth = ctx->depth + 1 + deeper;
    inner.condition = nullptr;
    inner.statement = 0;
    int r;
    for (;;) {
        // Opening braces at the front are dropped. If nothing else was there, the result is a
        // successful empty text.
        while (sub && is_lone(sub, "{"))
            script_remove_token(&sub, sub);
        inner.tokens = sub;
        if (!sub) {
            r = 1;
            break;
        }
        r = script_eval_tokens(&inner);
        // The evaluation may have removed the head, so the list is taken back from the context
        // before it is joined or freed.
        sub = inner.tokens;
        // Script run inside may have closed the outer window or connection, and the copied context
        // does not pass its own replacements back.
        if (!revalidate(ctx)) {
            r = 0;
            break;
        }
        if (r != -1)
            break;
    }
    // The copy would lose what the inner evaluation found, so the star mark and the read cells are
    // carried out by hand.
    ctx->star |= inner.star;
    ctx->read_cell1 = inner.read_cell1;
    ctx->read_cell2 = inner.read_cell2;
    joined[0] = 0;
    if (r)
        script_join_tokens(sub, joined);
    // The sub-list belongs to this function and is freed on success and failure alike.
    list_free(&sub);
    return r ? 1 : 0;
}

static int eval_subtext(EvalContext *ctx, TextLine *token, const char *text)
{
    if (!*text) {
        script_set_token_value(ctx->tokens, token, "", token_space_before(token));
        return 1;
    }
    char joined[BUF_LINE];
    int r = eval_subtext_into(ctx, text, joined, 0);
    if (r < 0)
        return 1;  // the caller finds the pending error
    script_set_token_value(ctx->tokens, token, joined, token_space_before(token));
    return r;
}

// Replaces text with its value, so text must be a full line buffer. A failed evaluation leaves it
// empty, while a failed split returns 0 with the text unchanged.
int script_eval_subtext(EvalContext *ctx, char *text, int deeper)
{
    if (!*text)
        return 1;
    char joined[BUF_LINE];
    int r = eval_subtext_into(ctx, text, joined, deeper);
    if (r < 0)
        return 0;
    line_copy(text, joined);
    return r;
}

// The limits and findings of one script_eval_tokens call, passed down to the walks it makes.
struct Limits {
    // Tokens visited so far. Bracket groups add up in it, while the main loop resets it before
    // each walk.
    long steps;
    // Set when the last argument of an identifier was visited but is not evaluated yet, so another
    // walk is needed before the identifier can run.
    int pending_arg;
    int quiet;
};

// Polls the break key once the step counter passed its mark; 0 when it is held.
static int break_poll()
{
    // The reset comes first, so the next poll is a full 26 steps away whatever this one finds.
    break_poll_counter = 0;
    // The same seam the executor polls: one break key for both.
    if (script_hooks.break_pressed && script_hooks.break_pressed()) {
        sound_error_beep(0);
        pending_message(STR_ERR_HALTED_BREAK);
        return 0;
    }
    return 1;
}

// Counts a step; 0 when a limit stops the call.
static int step(Limits *lim)
{
    // 100000 steps pass and the next one fails, which ends walks that keep going back and forth
    // between tokens.
    if (++lim->steps > 100000) {
        sound_error_beep(0);
        pending_message(STR_ERR_EVAL_INTERRUPTED);
        return 0;
    }
    // The counter is shared with nested calls, so many short evaluations still reach a poll on
    // every 26th step.
    if (++break_poll_counter > 25 && !break_poll())
        return 0;
    return 1;
}

// After a token: back to the identifier that owns it when it was its last argument.
static TextLine *after_token(TextLine *t, TextLine *next, Limits *lim)
{
    if (!token_last_arg(t))
        return next;
    TextLine *owner = t->prev;
    // Searches back for the nearest token with an argument count. A real owner stands before t and
    // so has a next; a token without one ends the search with no owner found.
    while (owner && owner->next && token_arg_count(owner) == 0)
        owner = owner->prev;
    if (!owner || !owner->next || token_arg_count(owner) == 0)
        return next;
    // The owner already has its value. Both marks are cleared so that later walks do not come back
    // to it.
    if (token_state(owner) == TOKEN_EVALUATED) {
        token_last_arg(t) = 0;
        token_arg_count(owner) = 0;
        return next;
    }
    // Returning the owner sends the walk back to it, now that its last argument has a value.
    if (token_state(t) == TOKEN_EVALUATED)
        return owner;
    lim->pending_arg = 1;
    return next;
}

// Walks from first up to (not including) *stop, which follows removals.
static int walk(EvalContext *ctx, TextLine *first, TextLine *const *stop, int in_brackets, Limits *lim)
{
    // stop is read through its pointer on each turn, because the token that ends the range can be
    // removed meanwhile.
    for (TextLine *t = first; t && t != *stop;) {
        if (!step(lim))
            return 0;
        if (token_state(t) == TOKEN_EVALUATED) {
            t = after_token(t, t->next, lim);
            continue;
        }
        // A waiting "$+" gets one new try in each walk.
        if (token_state(t) == TOKEN_JOIN)
            token_state(t) = TOKEN_PENDING;
        TextLine *next = nullptr;
        int quiet = 0;
        // Noted before the call, since handle takes the "!" out of the text.
        int had_bang = ctx->condition && t->text && t->text[0] == '!';
        TextLine *here = t;
        int ok, listed;
        {
            // The watch clears here when t is removed, which is the only sign that t may not be
            // read any more. The block ends the watch before the walk moves on.
            TokenWatch here_watch(&here, TOKEN_WATCH_CLEAR);
            ok = handle(ctx, t, in_brackets, &next, &quiet);
            // The token may have been removed: only look at it when still listed.
            listed = here != nullptr;
        }
        if (!ok) {
            lim->quiet = quiet;
            return 0;
        }
        // The next token is read only now, after the handler has changed the list. If t itself is
        // gone, the walk starts again from the head; evaluated tokens are passed over.
        if (next == &fresh_next)
            next = listed ? t->next : ctx->tokens;
        if (listed) {
            if (had_bang && token_state(t) != TOKEN_EVALUATED && t->text && t->text[0] != '!') {
                // The text needs one more byte for the "!" and one for the terminator, hence n +
                // 2.
                size_t n = strlen(t->text);
                char *grown = (char *)realloc(t->text, n + 2);
                if (grown) {
                    memmove(grown + 1, grown, n + 1);
                    grown[0] = '!';
                    t->text = grown;
                }
            }
            next = after_token(t, next, lim);
        }
        t = next;
    }
    return 1;
}

static int print_interrupted(EvalContext *ctx)
{
    char text[BUF_LINE];
    res_string(STR_ERR_EVAL_INTERRUPTED, text);
    script_print(ctx->window, text, COLOUR_ITEM_REF + COLOUR_CTCP);
    return 0;
}

// Finds the innermost bracket group and evaluates it. 1 none left, 2 one done, 0 failed.
static int bracket_pass(EvalContext *ctx, int *pass, Limits *lim)
{
    TextLine *open = nullptr;
    for (TextLine *t = ctx->tokens; t;) {
        TextLine *next = t->next;
        // Only pending brackets count as syntax; brackets inside evaluated values are left alone.
        if (token_state(t) == TOKEN_PENDING && t->text && (t->text[0] == '[' || t->text[0] == ']')) {
            if (strcmp(t->text, "[[") == 0) {
                // A doubled bracket is the way to write a literal one: it is stored as a value and
                // so no longer opens a group.
                script_set_token_value(ctx->tokens, t, "[", token_space_before(t));
            } else if (strcmp(t->text, "]]") == 0) {
                script_set_token_value(ctx->tokens, t, "]", token_space_before(t));
            } else if (strcmp(t->text, "[") == 0) {
                // Each further "[" replaces the last, so the first "]" met closes the innermost
                // group. In "[ a [ b ] c ]" the group with b is evaluated first.
                open = t;
            } else if (strcmp(t->text, "]") == 0 && open) {
                TextLine *first = open->next;
                TextLine *after = t->next;
                intptr_t space = token_space_before(open);
                // An empty group vanishes together with its brackets.
                if (first == t) {
                    remove_token(ctx, open);
                    remove_token(ctx, t);
                    return 2;
                }
                remove_token(ctx, open);
                remove_token(ctx, t);
                // A group of one token is evaluated even if the token has a value. In "[ [ %a ] ]"
                // with %a holding "%b", the inner group gives "%b" and the outer one evaluates
                // that in turn.
                if (first->next == after) {
                    token_state(first) = TOKEN_PENDING;
                    token_revisit(first) = 0;
                }
                // The group takes over the space that stood before its "[", unless it now begins
                // the list.
                token_space_before(first) = first == ctx->tokens ? 0 : space;
                // Handlers and joins remove tokens of the group and the one after it: both
                // ends follow, so an emptied group simply ends.
                TokenWatch first_watch(&first, TOKEN_WATCH_NEXT);
                TokenWatch after_watch(&after, TOKEN_WATCH_NEXT);
                for (;;) {
                    lim->pending_arg = 0;
                    if (!first || first == after)
                        break;
                    if (!walk(ctx, first, &after, 1, lim))
                        return 0;
                    // The count belongs to the whole script_eval_tokens call, so all groups and
                    // the main loop draw on the same 200 passes.
                    if (++*pass > 200)
                        return print_interrupted(ctx);
                    int again = lim->pending_arg;
                    // A token marked for a revisit becomes pending again, and any unfinished token
                    // asks for another walk over the group.
                    for (TextLine *x = first; x && x != after; x = x->next) {
                        if (token_revisit(x)) {
                            token_revisit(x) = 0;
                            token_state(x) = TOKEN_PENDING;
                            again = 1;
                        } else if (token_state(x) != TOKEN_EVALUATED) {
                            again = 1;
                        }
                    }
                    if (!again)
                        break;
                }
                // One group per call: the list has changed, so the caller checks its targets and
                // the search starts afresh from the head.
                return 2;
            }
        }
        t = next;
    }
    return 1;
}

// Makes the same checks, in the same order, as script_eval_tokens does on entry, then counts the
// steps a walk over that many tokens would take.
int script_eval_begin_words(HWND *window, ServerConnection **conn, ScriptFile *file, int depth, int tokens)
{
    if (file && !script_hooks.scriptfile_is_valid(file))
        return 0;
    if (depth > 256) {
        pending_message(STR_ERR_NESTING);
        return 0;
    }
    if (!revalidate_targets(window, conn))
        return 0;
    return script_eval_count_steps(tokens);
}

int script_eval_count_steps(int tokens)
{
    // One step per token, as a walk over them takes: the break key is polled as often.
    if (tokens >= 0 && break_poll_counter + tokens <= 25) {
        break_poll_counter += tokens;  // too few steps to reach a limit or the next poll
        return 1;
    }
    // Beyond the limit the steps are counted singly, so the failure and the polls before it come
    // at the same step as in a real walk.
    if (tokens > 100000) {
        Limits lim{};
        for (int i = 0; i < tokens; i++)
            if (!step(&lim))
                return 0;
        return 1;
    }
    // Too few steps to reach the limit: the steps up to each poll are counted at once.
    while (tokens > 0) {
        // Steps left until the next poll. With the counter at 20 and 10 tokens, room is 6: the
        // poll is made, 4 tokens remain and the counter ends at 4.
        int room = 26 - break_poll_counter;
        if (tokens < room) {
            break_poll_counter += tokens;
            return 1;
        }
        tokens -= room;
        if (!break_poll())
            return 0;
    }
    return 1;
}

int script_eval_halted;

int script_eval_tokens(EvalContext *ctx)
{
    if (ctx->file && !script_hooks.scriptfile_is_valid(ctx->file))
        return 0;
    // Sub-texts arrive here with a growing depth, so this is the stop for text that keeps
    // evaluating itself.
    if (ctx->depth > 256) {
        pending_message(STR_ERR_NESTING);
        return 0;
    }
    // The condition marker names the head of the condition: it follows removals.
    TokenWatch condition_watch(&ctx->condition, TOKEN_WATCH_NEAR);
    int pass = 1;
    Limits lim{};
    for (;;) {
        // Checked before each group, because evaluating the last one may have closed the window or
        // connection.
        if (!revalidate(ctx))
            return 0;
        int r = bracket_pass(ctx, &pass, &lim);
        if (r == 0)
            return 0;
        if (r == 1)
            break;
    }
    // A pass that left an argument pending starts the next one at once; one that changed
    // nothing (an argument that can never be evaluated, such as a lone $+) would do so
    // forever, so such passes count against the pass limit.
    int stuck = 0;
    size_t last_tokens = 0, last_pending = 0;
    for (;;) {
        if (!revalidate(ctx))
            return 0;
        lim.pending_arg = 0;
        // The step limit holds for one walk, not for the sum of all passes.
        lim.steps = 0;
        TextLine *const end = nullptr;
        if (!walk(ctx, ctx->tokens, &end, 0, &lim))
            return 0;
        pass++;
        int done = 1;
        size_t tokens = 0, pending = 0;
        for (TextLine *t = ctx->tokens; t; t = t->next) {
            // Reopened tokens keep the list unfinished, and a "$+" before such a token waits until
            // it has its new value.
            if (token_revisit(t)) {
                token_revisit(t) = 0;
                token_state(t) = TOKEN_PENDING;
            }
            tokens++;
            if (token_state(t) != TOKEN_EVALUATED) {
                done = 0;
                pending++;
            }
        }
        if (done)
            return 1;
        if (lim.pending_arg) {
            // A pass counts as stuck only when both totals match the previous one; any change sets
            // the count back to 0.
            stuck = tokens == last_tokens && pending == last_pending ? stuck + 1 : 0;
            last_tokens = tokens;
            last_pending = pending;
            if (stuck <= 200)
                continue;
        }
        if (pass > 200 || stuck > 200)
            return print_interrupted(ctx);
    }
}

char *script_eval_text(HWND window, char *text, const char *arg1, const char *arg2, int flags, int depth,
                       int invocation, ScriptFile *file, ServerConnection *conn)
{
    // Slot 0 stays empty so that arg1 is word 1 and arg2 is word 2; the count includes that slot,
    // giving 3 with both. Without arg1, arg2 is ignored.
    char *words[4] = {nullptr, (char *)arg1, (char *)arg2, nullptr};
    int count = arg1 ? (arg2 ? 3 : 2) : 0;
    if (!arg1)
        words[1] = nullptr;
    return script_eval_text_words(window, text, arg1 ? words : nullptr, count, flags, depth, invocation, file, conn);
}

// Evaluates text in place, so it must be a full line buffer. Returns text, or null on failure with
// the buffer emptied.
char *script_eval_text_words(HWND window, char *text, char **words, int word_count, int flags, int depth,
                             int invocation, ScriptFile *file, ServerConnection *conn)
{
    if (!text)
        return nullptr;
    if (!conn_is_valid(conn)) {
        text[0] = 0;  // a failure leaves no unevaluated text behind
        return nullptr;
    }
    if (!win_find_by_hwnd(window) && conn->status_window)
        window = conn->status_window;
    // A depth of -1 runs as the outermost level but neither clears nor reports a pending error,
    // which stays for the caller.
    int keep_error = depth == -1;
    if (depth <= 0) {
        if (!keep_error)
            script_clear_error();
        depth = 0;
    }
    if (invocation >= 0)
        invocation = script_new_invocation_id();
    // Emptied, not wiped: identifier handlers get a cleared value buffer when they run.
    char *value = (char *)malloc(BUF_LINE);
    char *work1 = (char *)malloc(BUF_LINE);
    char *work2 = (char *)malloc(BUF_LINE);
    for (char *b : {value, work1, work2})
        if (b)
            b[0] = 0;
    // These slots are filled during evaluation through the pointers in ctx; what they hold at the
    // end is freed here.
    char *bang = nullptr, *compare = nullptr, *result = nullptr;
    int ok = 1;
    if (!value || !work1 || !work2) {
        script_report_command_error(nullptr, nullptr, "evaluation", 2);
        ok = 0;
    }
    // Text made only of spaces gives no list and is returned as it was.
    const char *start = text + strspn(text, " ");
    TextLine *list = nullptr;
    if (ok && *start) {
        list = tokenize_words(start);
        if (!list) {
            script_report_command_error(nullptr, nullptr, "evaluation", 2);
            ok = 0;
        }
    }
    int star = 0;
    if (ok && list) {
        EvalContext ctx{};
        ctx.window = window;
        ctx.value = value;
        ctx.work1 = work1;
        ctx.work2 = work2;
        ctx.words = words;
        ctx.word_count = words ? word_count : 0;
        ctx.bang_text = &bang;
        ctx.compare = &compare;
        ctx.result = &result;
        ctx.event_flag = flags;
        ctx.show = 1;
        ctx.depth = depth;
        ctx.file = file;
        ctx.invocation = invocation;
        ctx.conn = conn;
        int r;
        for (;;) {
            while (list && is_lone(list, "{"))
                script_remove_token(&list, list);
            if (!list) {
                r = 2;  // nothing but braces: the text stays
                break;
            }
            ctx.tokens = list;
            r = script_eval_tokens(&ctx);
            // Tokens may have been removed from the front, so the current head must be the one
            // joined and freed.
            list = ctx.tokens;
            if (r != -1)
                break;
        }
        star = ctx.star;
        if (r == 1) {
            script_join_tokens(list, value);
            // A result that starts with the star marker counts as empty.
            if (star && strncmp(value, STAR_MARKER, 4) == 0)
                value[0] = 0;
            line_copy(text, value);
        } else if (r == 0) {
            text[0] = 0;
            ok = 0;
        }
    }
    list_free(&list);
    free(bang);
    free(compare);
    free(result);
    free(value);
    free(work1);
    free(work2);
    if (script_error_text[0] && !keep_error) {
        // An error from this depth or deeper, or one not yet located, fails the call even if the
        // tokens were evaluated.
        if (script_error_depth >= depth || !script_error_located)
            ok = 0;
        ExecLocation none{};
        script_report_error_location(window, &none, 1, depth);
    }
    // Only the outermost level ends the invocation, after the nested evaluations that may still
    // use its variables.
    if (depth == 0)
        var_end_invocation(window, invocation);
    if (!ok)
        text[0] = 0;
    return ok ? text : nullptr;
}
