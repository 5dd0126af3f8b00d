/*
 * Handles the words of script lines in two forms: arrays of C strings and linked lists of tokens.
 * The array helpers join, match and pick words into buffers the caller provides. On the list side,
 * script_split_ident_args turns the text in an identifier's parentheses into argument tokens
 * behind it, script_check_args_evaluated tells whether those are ready, and script_set_token_value
 * stores a result. Tokens leave the list through script_remove_token, which first corrects the
 * pointers registered by TokenWatch objects on a shared stack.
 */
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/text.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"
#include "script/helpers.h"
#include "win/window.h"

// Appends to the string text already holds. Blanks go between the added words but not before the
// first: "a" with the words "b" and "c" becomes "ab c".
void script_join_words(int first, char *text, char **words)
{
    if (!text || !words || first < 0)
        return;
    int len = (int)strlen(text);
    int appended = 0;
    // Callers pass a line buffer; a word past the usable length is cut, never overrun.
    for (int i = first; i <= BUF_LINE_CAP && words[i]; i++) {
        if (appended && len > 0 && len < BUF_LINE - 1)
            text[len++] = ' ';
        int n = (int)strlen(words[i]);
        if (n > BUF_LINE - 1 - len)
            n = BUF_LINE - 1 - len;
        memcpy(text + len, words[i], n);
        len += n;
        text[len] = 0;
        appended = 1;
    }
}

void script_words_from(char **words, int first, char *out)
{
    out[0] = 0;
    if (!words || first < 0)
        return;
    for (int i = 0; i < first; i++)
        if (!words[i])
            return;
    script_join_words(first, out, words);
}

int script_count_tokens(const char *text, char separator)
{
    if (!text || !*text)
        return 0;
    int count = 0;
    const char *p = text;
    // Separators at the start count as one token, while runs between tokens and at the end add
    // nothing: ",a,,b," gives 3.
    if (*p == separator) {
        count++;
        while (*p == separator)
            p++;
    }
    while (*p) {
        count++;
        while (*p && *p != separator)
            p++;
        while (*p == separator)
            p++;
    }
    return count;
}

int script_has_token(const char *text, const char *token, char separator)
{
    if (!text || !token)
        return 0;
    size_t n = strlen(token);
    const char *p = text;
    while (*p) {
        while (*p == separator)
            p++;
        const char *end = p;
        while (*end && *end != separator)
            end++;
        if ((size_t)(end - p) == n && end > p && strncasecmp(p, token, n) == 0)
            return 1;
        p = end;
    }
    return 0;
}

// One token is enough: it starts with "#", "$", "%" or "!$", or is a single character long. "ab c"
// gives 1 and "ab cd" gives 0.
int script_has_evaluable(const char *text, char separator)
{
    if (!text)
        return 0;
    const char *p = text;
    const char *last_start = nullptr;
    size_t last_len = 0;
    while (*p) {
        while (*p == separator)
            p++;
        if (!*p)
            break;
        if (*p == '#' || *p == '$' || *p == '%' || (p[0] == '!' && p[1] == '$'))
            return 1;
        const char *end = p;
        while (*end && *end != separator)
            end++;
        last_start = p;
        last_len = end - p;
        if (last_len == 1)
            return 1;
        p = end;
    }
    return last_start && last_len == 1;
}

// Takes depth in and returns it so that text can be counted in pieces: "f(a" takes 0 to 1 and "b)"
// takes it back to 0.
int script_paren_balance(const char *text, int depth)
{
    for (const char *p = text; p && *p; p++) {
        if (*p == '(')
            depth++;
        else if (*p == ')')
            depth--;
    }
    return depth;
}

// count includes words[0], which is never copied out. With a count of 4, "0" gives "3", "2" gives
// words[2], and "2-" joins words[2] and words[3]. A start at or past count returns 0 with out
// empty.
int script_get_positional(const char *spec, char *out, char **words, int count, char channel_prefix,
                          ServerConnection *conn)
{
    out[0] = 0;
    if (!spec)
        return 0;
    char text[BUF_LINE];
    line_copy(text, spec);
    char *dash = strchr(text, '-');
    long end = -1;
    const char *tail = text;
    if (dash) {
        *dash = 0;
        tail = dash + 1;
        end = isdigit((unsigned char)dash[1]) ? strtol(dash + 1, nullptr, 10) : 999;
    }
    long n = strtol(text, nullptr, 10);
    if (text[0] == '-' || n < 0)
        return 0;
    if (n == 0) {
        snprintf(out, 32, "%d", count > 0 ? count - 1 : 0);
        return 1;
    }
    if (n >= count || !words)
        return 0;
    if (end < 0)
        end = n;
    for (long i = n; i <= end && i < count && words[i]; i++) {
        if (i > n)
            line_append(out, " ");
        if (i == n && channel_prefix && !irc_is_channel_name(words[i], conn)) {
            char c[2] = {channel_prefix, 0};
            line_append(out, c);
        }
        line_append(out, words[i]);
    }
    if (!out[0])
        return 0;
    const char *after = tail;
    const char *last_digit = nullptr;
    for (const char *p = after; *p; p++)
        if (isdigit((unsigned char)*p))
            last_digit = p;
    // "$1," keeps the comma; "$2-3x" the x; "$2-" nothing.
    if (!dash) {
        const char *p = text;
        while (isdigit((unsigned char)*p))
            p++;
        line_append(out, p);
    } else if (last_digit) {
        line_append(out, last_digit + 1);
    } else {
        line_append(out, tail);
    }
    return 1;
}

// Returns the index of the last word used, or -1 with out empty. The words "my and file" at
// indexes 1 and 2 give my file and the result 2. Empty quotes succeed with an empty out, so go by
// the result, not the text.
int script_get_quoted_param(char **words, int index, char *out, int max_length, int name_value)
{
    out[0] = 0;
    if (!words || index < 0 || !words[index])
        return -1;
    const char *word = words[index];
    const char *quote = strchr(word, '"');
    if (quote) {
        const char *rest = quote + 1;
        if (!*rest)
            return -1;  // a lone quote opens no name
        int i = index;
        const char *piece = rest;
        for (;;) {
            if (*piece) {
                if (out[0] && *piece != ' ')
                    strcat(out, " ");
                if ((int)(strlen(out) + strlen(piece)) >= max_length) {
                    out[0] = 0;
                    return -1;
                }
                strcat(out, piece);
            }
            if (char *close = strchr(out, '"')) {
                *close = 0;
                return i;
            }
            i++;
            if (i > 50 || !words[i]) {
                out[0] = 0;
                return -1;
            }
            piece = words[i];
        }
    }
    if (name_value) {
        const char *eq = strchr(word, '=');
        if (!eq || !eq[1] || (int)strlen(eq + 1) >= max_length)
            return -1;
        strcpy(out, eq + 1);
        return index;
    }
    if ((int)strlen(word) >= max_length)
        return -1;
    strcpy(out, word);
    return index;
}

TextLine *script_skip_quoted_param(TextLine *token)
{
    if (!token)
        return nullptr;
    const char *quote = token->text ? strchr(token->text, '"') : nullptr;
    if (!quote)
        return token->next;
    if (strchr(quote + 1, '"'))
        return token->next;
    for (TextLine *t = token->next; t; t = t->next) {
        if (!t->text || !t->text[0])
            return t;
        if (strchr(t->text, '"'))
            return t->next;
    }
    return nullptr;
}

// Returns 1 when the parameter was taken, 0 when there is none or its quote never closes, and 2
// when a token it needs is not evaluated yet. The list is changed only on 1, so the call can be
// repeated after 2.
int script_take_quoted_param(TextLine **head, TextLine *token, char *out, int name_value)
{
    out[0] = 0;
    if (!token || !token->text)
        return 0;
    char *quote = strchr(token->text, '"');
    if (!quote) {
        if (name_value) {
            // The value moves to out and the token keeps the name: size=10 leaves size. Without
            // "=" the result is still 1, with out empty.
            char *eq = strchr(token->text, '=');
            if (eq) {
                line_copy(out, eq + 1);
                *eq = 0;
            }
        } else {
            line_copy(out, token->text);
        }
        return 1;
    }
    line_copy(out, quote + 1);
    TextLine *last = token;
    while (!strchr(out, '"')) {
        last = last->next;
        if (!last) {
            out[0] = 0;
            return 0;
        }
        if (token_state(last) != TOKEN_EVALUATED) {
            out[0] = 0;
            return 2;
        }
        if (out[0])
            line_append(out, " ");
        line_append(out, last->text ? last->text : "");
    }
    *strchr(out, '"') = 0;
    *quote = 0;
    while (token->next && last != token) {
        TextLine *t = token->next;
        // Compared before the removal, after which t must not be used.
        int done = t == last;
        script_remove_token(head, t);
        if (done)
            break;
    }
    return 1;
}

// Identifier-argument protocol.

static TokenWatch *token_watches;

TokenWatch::TokenWatch(TextLine **watched, int moves) : slot(watched), how(moves), outer(token_watches)
{
    token_watches = this;
}

TokenWatch::~TokenWatch()
{
    token_watches = outer;  // scoped: released in the reverse order of registration
}

void script_remove_token(TextLine **head, TextLine *token)
{
    if (!head || !*head || !token)
        return;
    // Runs before the unlinking, while the neighbours can still be read. A slot in clear mode
    // becomes null; the others move to the next token. At the end of the list TOKEN_WATCH_NEXT
    // gives null, while the remaining mode steps back, or gives null when the token was alone.
    for (TokenWatch *w = token_watches; w; w = w->outer) {
        if (*w->slot != token)
            continue;
        if (w->how == TOKEN_WATCH_CLEAR)
            *w->slot = nullptr;
        else if (token->next || w->how == TOKEN_WATCH_NEXT)
            *w->slot = token->next;
        else
            *w->slot = token == *head ? nullptr : token->prev;
    }
    *head = list_remove(*head, token);
}

void script_set_token_value(TextLine *ident, TextLine *target, const char *value, int space)
{
    if (!target)
        return;
    if (!value)
        value = "";
    token_is_null(target) = *value ? 0 : 1;
    token_origin(target) = TOKEN_FROM_VALUE;
    size_t n = strlen(value);
    if (n > BUF_LINE_CAP)
        n = BUF_LINE_CAP;
    // value may lie inside target->text. It is then no longer than that text, so no reallocation
    // moves it, and memmove copes with the overlap.
    if (!target->text || strlen(target->text) < n) {
        char *t = (char *)realloc(target->text, n + 10);
        if (!t) {
            if (target->text)
                target->text[0] = 0;
            token_is_null(target) = 1;
            token_state(target) = TOKEN_EVALUATED;
            return;
        }
        target->text = t;
    }
    memmove(target->text, value, n);
    target->text[n] = 0;
    token_state(target) = TOKEN_EVALUATED;
    token_space_before(target) = target == ident ? 0 : space;
}

// Goes through the arguments in order, and the first that is not ready decides: 1 for one still to
// be evaluated, 2 for a missing one or, with stop_on_empty, an empty one. Emptiness is tested
// before the state.
int script_check_args_evaluated(TextLine *ident, int stop_on_empty)
{
    intptr_t n = token_arg_count(ident);
    TextLine *t = ident->next;
    for (intptr_t i = 0; i < n; i++, t = t->next) {
        if (!t)
            return 2;
        if (stop_on_empty && (!t->text || !t->text[0]))
            return 2;
        if (token_state(t) != TOKEN_EVALUATED)
            return 1;
    }
    return 0;
}

static int split_fail(TextLine **args, TextLine *ident, char *work, int code)
{
    list_free(args);
    script_report_identifier_error(ident, work, code);
    return 0;
}

// Ends one argument: work, trimmed, becomes a new token.
static int add_argument(TextLine **args, char *work)
{
    // Blanks at both ends go, but an argument left empty still becomes a token, so a,,b gives
    // three.
    char *s = work;
    while (*s == ' ')
        s++;
    size_t len = strlen(s);
    while (len && s[len - 1] == ' ')
        len--;
    s[len] = 0;
    TextLine *h = list_append(*args, (const char *)s, 0);
    work[0] = 0;
    if (!h)
        return 0;
    *args = h;
    return 1;
}

// Gathers text from the identifier's "(" to its matching ")", over as many tokens as that takes,
// and cuts it at the commas. The tokens $f(a and b,c) become $f( followed by the arguments a b and
// c, with a count of 2. An error is reported and returns 0.
int script_split_ident_args(ServerConnection *conn, TextLine *tokens, TextLine *ident, char *scratch, char *work,
                            int expected)
{
    (void)conn;
    work[0] = 0;
    token_has_property(ident) = 0;
    TextLine *args = nullptr;
    char *open = ident->text ? strchr(ident->text, '(') : nullptr;
    if (!open)
        return split_fail(&args, ident, scratch, 0);
    // The opening parenthesis is already counted, so commas inside inner ones do not split:
    // $f($g(1,2),3) has two arguments, $g(1,2) and 3.
    int depth = 1, count = 0;
    size_t len = 0;
    TextLine *tok = ident;
    char *p = open + 1;
    char *close_at = nullptr;
    for (;;) {
        for (; *p; p++) {
            char c = *p;
            if (c == '(') {
                depth++;
            } else if (c == ')') {
                if (--depth <= 0) {
                    close_at = p;
                    break;
                }
            } else if (c == ',' && depth == 1) {
                if (!add_argument(&args, work))
                    return split_fail(&args, ident, scratch, 3);
                len = 0;
                count++;
                continue;
            }
            if (len + 1 > (size_t)BUF_LINE_CAP)
                return split_fail(&args, ident, scratch, 3);
            work[len++] = c;
            work[len] = 0;
        }
        if (close_at)
            break;
        TextLine *next = tok->next;
        if (!next)
            return split_fail(&args, ident, scratch, 0);
        // A token read to its end is dropped, but never the identifier. The one holding the ")"
        // stays until the name is built, because close_at points into its text.
        if (tok != ident)
            script_remove_token(&tokens, tok);
        tok = next;
        p = tok->text ? tok->text : (char *)"";
        if (len) {
            if (len + 1 > (size_t)BUF_LINE_CAP)
                return split_fail(&args, ident, scratch, 3);
            work[len++] = ' ';
            work[len] = 0;
        }
    }
    if (!add_argument(&args, work))
        return split_fail(&args, ident, scratch, 3);
    count++;
    // 99 accepts any number. Empty parentheses count as one empty argument.
    if (expected != 99 && count != expected)
        return split_fail(&args, ident, scratch, count < expected ? 4 : 5);
    char name[BUF_LINE];
    size_t keep = open - ident->text + 1;
    memcpy(name, ident->text, keep);
    name[keep] = 0;
    // A property is kept on the name: $f(a).b becomes $f().b.
    if (close_at[1] == '.') {
        line_append(name, ")");
        line_append(name, close_at + 1);
        token_has_property(ident) = 1;
    }
    if (tok != ident)
        script_remove_token(&tokens, tok);
    char *t = (char *)realloc(ident->text, strlen(name) + 1);
    if (!t)
        return split_fail(&args, ident, scratch, 3);
    ident->text = t;
    strcpy(ident->text, name);
    // The head's prev is the list's tail, so this marks the last argument; it must happen before
    // the linking below overwrites that pointer.
    token_last_arg(args->prev) = 1;
    // Link the argument tokens right after the identifier.
    TextLine *after = ident->next;
    TextLine *prev = ident;
    for (TextLine *a = args; a;) {
        TextLine *n = a->next;
        a->prev = prev;
        prev->next = a;
        prev = a;
        a = n;
    }
    prev->next = after;
    // With nothing after the identifier, the last argument is the new tail, which the head's prev
    // must name.
    if (after)
        after->prev = prev;
    else
        tokens->prev = prev;
    token_arg_count(ident) = count;
    return 1;
}

// Appends to text, which must already hold a string; on 0 it is left unchanged.
int script_get_window_channel(HWND window, char *text)
{
    Window *w = win_find_by_hwnd(window);
    if (!w || w->kind != WIN_KIND_CHANNEL)
        return 0;
    line_append(text, w->name);
    return 1;
}
