// Word, token, positional-parameter and quoted-parameter helpers of the script language.
#pragma once

#include <cstring>

#include "core/text.h"
#include "core/textline.h"
#include "core/wintypes.h"

struct ServerConnection;

int script_count_tokens(const char *text, char separator);
int script_has_token(const char *text, const char *token, char separator);
int script_has_evaluable(const char *text, char separator);
int script_paren_balance(const char *text, int depth);
int script_get_positional(const char *spec, char *out, char **words, int count, char channel_prefix,
                          ServerConnection *conn);
TextLine *script_skip_quoted_param(TextLine *token);
int script_take_quoted_param(TextLine **head, TextLine *token, char *out, int name_value);
void script_set_token_value(TextLine *ident, TextLine *target, const char *value, int space);

// A place that holds a token of a list being evaluated (the token a walk stands on, the ends
// of a bracket group, the head of a condition). While registered, removing that token moves
// the place on instead of leaving it on freed memory.
enum { TOKEN_WATCH_NEXT, TOKEN_WATCH_NEAR, TOKEN_WATCH_CLEAR };
struct TokenWatch {
    TextLine **slot;
    int how;             // NEXT: the token after; NEAR: after, else before; CLEAR: none
    TokenWatch *outer;
    TokenWatch(TextLine **watched, int moves);
    ~TokenWatch();
    TokenWatch(const TokenWatch &) = delete;
    TokenWatch &operator=(const TokenWatch &) = delete;
};
// The one way a token leaves a list being evaluated: the watched places move, then it is freed.
void script_remove_token(TextLine **head, TextLine *token);
int script_check_args_evaluated(TextLine *ident, int stop_on_empty);
int script_get_window_channel(HWND window, char *text);

// Line-buffer copy and append for the interpreter's hot paths: cut at the usable length of a
// line buffer like buf_copy and buf_append, but only the terminator is written, not the whole
// tail. Both return the new length.
inline size_t line_copy(char *dst, const char *src)
{
    size_t n = src ? strnlen(src, (size_t)BUF_LINE_CAP) : 0;
    memmove(dst, src ? src : "", n);
    dst[n] = 0;
    return n;
}

inline size_t line_append(char *dst, const char *src)
{
    size_t len = strnlen(dst, (size_t)BUF_LINE_CAP);
    size_t n = src ? strnlen(src, (size_t)BUF_LINE_CAP - len) : 0;
    memmove(dst + len, src ? src : "", n);
    dst[len + n] = 0;
    return len + n;
}

// Two names are the same without regard to case, as the C locale compares them (ASCII letters
// only), over at most n bytes or up to their common end. The interpreter's name look-ups use it
// on every statement, where strcasecmp's locale handling cost more than the compare.
inline int script_same_name(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 'A' && x <= 'Z')
            x = (unsigned char)(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = (unsigned char)(y + 32);
        if (x != y)
            return 0;
        if (!x)
            return 1;
    }
    return 1;
}
