#include "core/match.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/hooks.h"
#include "core/text.h"

namespace {

inline unsigned char fold(unsigned char c, int case_sensitive)
{
    return (!case_sensitive && c >= 'A' && c <= 'Z') ? (unsigned char)(c + 32) : c;
}

// The deepest '*' level reached in this top-level match. Once a later '*' has been tried
// at every position, an earlier one gains nothing by moving on: for '*', '?' and plain
// characters this keeps the result of full backtracking in time of text x mask.
struct WildState {
    int deepest;
};

int wild_from(const char *mask, const char *text, int cs, int depth, WildState *st);

int wild_star(const char *mask, const char *text, int cs, int depth, WildState *st)
{
    while (*mask == '*')
        mask++;
    if (!*mask)
        return 1;
    // A plain character after the '*' can only match itself: positions holding another
    // character are passed over without a call (they would fail on it at once).
    int literal = *mask != '?' && !(*mask == '&' && (mask[1] == ' ' || !mask[1]));
    unsigned char want = fold((unsigned char)*mask, cs);
    for (const char *p = text; *p; p++) {
        if (literal && fold((unsigned char)*p, cs) != want) {
            if (st->deepest < depth + 1)
                st->deepest = depth + 1;
            if (st->deepest > depth + 1)
                break;
            continue;
        }
        if (wild_from(mask, p, cs, depth + 1, st))
            return 1;
        if (st->deepest > depth + 1)
            break;  // a later '*' was reached and failed everywhere
    }
    return 0;
}

int wild_from(const char *mask, const char *text, int cs, int depth, WildState *st)
{
    if (depth > st->deepest)
        st->deepest = depth;
    else if (depth < st->deepest)
        return 0;
    while (*mask && *text) {
        char m = *mask;
        if (m == '*')
            return wild_star(mask, text, cs, depth, st);
        if (m == '?') {
            mask++;
            text++;
            continue;
        }
        if (m == '&' && (mask[1] == ' ' || !mask[1])) {
            if (*text == ' ')
                return 0;
            while (*text && *text != ' ')
                text++;
            mask++;
            // A text that ends with the word still matches "& *": the blank and the '*'
            // stand for nothing.
            if (!*text && mask[0] == ' ' && mask[1] == '*')
                return wild_star(mask + 1, text, cs, depth, st);
            continue;
        }
        if (fold((unsigned char)m, cs) != fold((unsigned char)*text, cs))
            return 0;
        mask++;
        text++;
    }
    if (*text)
        return 0;
    while (*mask == '*')
        mask++;
    return !*mask;
}

int pair_compatible(char a, char b, int cs)
{
    return a == '?' || b == '?' || fold((unsigned char)a, cs) == fold((unsigned char)b, cs);
}

}  // namespace

int text_match_wild(const char *mask, const char *text, int case_sensitive, int top_level)
{
    if (!mask || !text)
        return 0;
    // Every outside call starts a fresh match; the depth record lives on this call's
    // stack, so a match started from inside another one cannot disturb it.
    (void)top_level;
    WildState st{0};
    return wild_from(mask, text, case_sensitive, 0, &st);
}

int text_match_wild_pair(const char *a, const char *b, int case_sensitive)
{
    if (!a || !b)
        return 0;
    // ov(i, j): the rests a[i..] and b[j..] can match one common text. Filled from the
    // ends backwards, one row per position of a, so the cost stays len(a) x len(b) even
    // for masks full of '*' (plain recursion is exponential there).
    size_t la = strlen(a), lb = strlen(b);
    std::vector<unsigned char> next_row(lb + 1), row(lb + 1);
    for (size_t ii = la + 1; ii-- > 0;) {
        for (size_t jj = lb + 1; jj-- > 0;) {
            unsigned char v;
            if (ii < la && a[ii] == '*')
                v = next_row[jj] || (jj < lb && row[jj + 1]);
            else if (jj < lb && b[jj] == '*')
                v = row[jj + 1] || (ii < la && next_row[jj]);
            else if (ii == la || jj == lb)
                v = ii == la && jj == lb;
            else
                v = pair_compatible(a[ii], b[jj], case_sensitive) && next_row[jj + 1];
            row[jj] = v;
        }
        row.swap(next_row);
    }
    return next_row[0];
}

void mask_complete_address(char *address)
{
    if (!address || !address[0])
        return;
    char nick[BUF_PATH] = "", user[BUF_PATH] = "", host[BUF_PATH] = "";
    char *bang = strchr(address, '!');
    char *at = strchr(bang ? bang + 1 : address, '@');
    if (bang) {
        *bang = 0;
        buf_copy(nick, address);
        *bang = '!';
        if (at) {
            *at = 0;
            buf_copy(user, bang + 1);
            *at = '@';
            buf_copy(host, at + 1);
        } else {
            buf_copy(user, bang + 1);
        }
    } else if (at) {
        *at = 0;
        buf_copy(user, address);
        *at = '@';
        buf_copy(host, at + 1);
    } else if (strchr(address, '.')) {
        buf_copy(host, address);
    } else {
        buf_copy(nick, address);
    }
    char result[BUF_PATH * 3 + 8];
    snprintf(result, sizeof result, "%s!%s@%s", nick[0] ? nick : "*", user[0] ? user : "*",
             host[0] ? host : "*");
    buf_copy(address, BUF_PATH, result);
}

namespace {

// Replaces the dot-separated label of host that contains `at` by a single '*'.
void replace_label(char *host, char *at)
{
    char *start = at;
    while (start > host && start[-1] != '.')
        start--;
    char *end = strchr(at, '.');
    char rest[BUF_LINE];
    buf_copy(rest, end ? end : "");
    *start = '*';
    start[1] = 0;
    buf_append(host, BUF_LINE, rest);
}

// Only digits, '.', '*' and '?': an address written as numbers.
int host_is_numeric(const char *host)
{
    for (const char *p = host; *p; p++)
        if (!((*p >= '0' && *p <= '9') || *p == '.' || *p == '*' || *p == '?'))
            return 0;
    return 1;
}

// Every digit becomes '?', except in the last two labels.
void host_hide_digits(char *host)
{
    char *last = strrchr(host, '.');
    if (!last)
        return;
    char *second = last;
    while (second > host && second[-1] != '.')
        second--;
    if (second == host)
        return;  // only two labels
    second--;    // the dot before the last two labels
    for (char *p = host; p < second; p++)
        if (*p >= '0' && *p <= '9')
            *p = '?';
}

// Cuts a part at its first blank.
void cut_at_blank(char *s)
{
    if (char *b = strchr(s, ' '))
        *b = 0;
}

void keep_last(char *s, size_t n)
{
    size_t len = strlen(s);
    if (len > n)
        memmove(s, s + len - n, n + 1);
}

}  // namespace

int mask_from_address(char *address, int type, ServerConnection *conn)
{
    if (!address || type < 0 || type > 19)
        return 0;
    const char *bang = strchr(address, '!');
    if (!bang)
        return 0;
    const char *at = strchr(bang + 1, '@');
    if (!at)
        return 0;
    char nick[BUF_LINE], user[BUF_LINE], host[BUF_LINE];
    size_t nick_len = (size_t)(bang - address), user_len = (size_t)(at - bang - 1);
    if (nick_len >= sizeof nick || user_len >= sizeof user || strlen(at + 1) >= sizeof host)
        return 0;
    memcpy(nick, address, nick_len);
    nick[nick_len] = 0;
    memcpy(user, bang + 1, user_len);
    user[user_len] = 0;
    strcpy(host, at + 1);
    cut_at_blank(nick);
    cut_at_blank(user);
    cut_at_blank(host);
    if (!user[0] || !host[0])
        return 0;

    int t = type % 10;
    int hide_digits = type >= 10;

    if ((t == 1 || t == 3 || t == 6 || t == 8) && strlen(user) > 1 && strchr("*+-=^~", user[0]))
        memmove(user, user + 1, strlen(user));
    keep_last(user, 10);

    if (t == 3 || t == 4 || t == 8 || t == 9) {
        if (char *eq = strchr(host, '='))
            replace_label(host, eq);
        else if (conn && core_hooks.server_is_ircx(conn))
            if (char *x = strstr(host, "XXX"))
                replace_label(host, x);
    }

    char general[BUF_LINE];
    if (host_is_numeric(host)) {
        buf_copy(general, host);
        if (char *dot = strrchr(general, '.')) {
            dot[1] = 0;
            buf_append(general, "*");
        }
    } else if (hide_digits) {
        host_hide_digits(host);
        buf_copy(general, host);
    } else {
        const char *first = strchr(host, '.');
        if (first && strchr(first + 1, '.')) {
            buf_copy(general, "*.");
            buf_append(general, first + 1);
        } else {
            buf_copy(general, host);
        }
    }

    char short_user[BUF_LINE];
    buf_copy(short_user, user);
    keep_last(short_user, 9);
    if (!strcmp(short_user, "*"))
        short_user[0] = 0;

    char result[BUF_LINE * 3];
    switch (t) {
    case 0: snprintf(result, sizeof result, "*!%s@%s", user, host); break;
    case 1: snprintf(result, sizeof result, "*!*%s@%s", short_user, host); break;
    case 2: snprintf(result, sizeof result, "*!*@%s", host); break;
    case 3: snprintf(result, sizeof result, "*!*%s@%s", short_user, general); break;
    case 4: snprintf(result, sizeof result, "*!*@%s", general); break;
    case 5: snprintf(result, sizeof result, "%s!%s@%s", nick, user, host); break;
    case 6: snprintf(result, sizeof result, "%s!*%s@%s", nick, short_user, host); break;
    case 7: snprintf(result, sizeof result, "%s!*@%s", nick, host); break;
    case 8: snprintf(result, sizeof result, "%s!*%s@%s", nick, short_user, general); break;
    default: snprintf(result, sizeof result, "%s!*@%s", nick, general); break;
    }
    buf_copy(address, BUF_NAME, result);
    return 1;
}
