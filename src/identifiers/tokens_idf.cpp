// The token identifiers: texts read as lists of tokens cut at one separator character.
// Runs of separators make no empty tokens, and every list that comes back is rebuilt with
// single separators.
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/match.h"
#include "core/numbers.h"
#include "core/sort.h"
#include "core/text.h"
#include "identifiers/builtins.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "script/services.h"

// Prepares identifier arguments, reads numbers from them, and edits, searches and sorts
// separator-cut lists. A handler stops with the prepared answer when idf_args_ready gives 0;
// otherwise it reads the separator number, cuts the text into pieces that point into the argument,
// picks positions or matches, and rebuilds the list in a std::string. The result goes through
// idf_store_long, which enforces the line limit. Positions count from 1, and comparisons follow
// case when the identifier's own name contains "tokcs(".
int idf_args_ready(IdfCall *call, int expected, int lo, int hi, int *answer)
{
    // An identifier token with no arguments of its own ends here whatever idf_begin returns: the
    // caller gets 0 and passes *answer on.
    if (token_arg_count(call->ident) == 0) {
        int r = idf_begin(call, expected);
        if (r == IDF_EVAL_ARGS) {
            int n = idf_arg_count(call);
            if (n < lo || n > hi) {
                idf_done(call);
                r = idf_fail(call, IDF_ERR_INVALID);
            }
        }
        *answer = r;
        return 0;
    }
    if (idf_begin(call, expected)) {
        *answer = IDF_EVAL_ARGS;
        return 0;
    }
    // Here 1 means the arguments can be read and the call is still open, so the handler has to
    // finish it, for instance through idf_store_long.
    return 1;
}

// Adds to idf_args_ready the rule that an empty first argument answers an empty text. After a 1,
// *arg is non-empty; after a 0, *answer is what the handler must return.
int idf_lookup_ready(IdfCall *call, int most, const char **arg, int *answer)
{
    if (!idf_args_ready(call, most == 1 ? 1 : 99, 1, most, answer))
        return 0;
    *arg = idf_arg_text(call, 0);
    if (**arg)
        return 1;
    *answer = idf_answer(call, "");
    return 0;
}

// Looks for part anywhere in the identifier's name, ignoring case, by trying a prefix match at
// each character. A null name counts as empty.
int idf_name_has(IdfCall *call, const char *part)
{
    const char *name = call->ident->text ? call->ident->text : "";
    size_t n = strlen(part);
    for (const char *p = name; *p; p++)
        if (strncasecmp(p, part, n) == 0)
            return 1;
    return 0;
}

// Reads leading blanks, one optional sign and digits, and leaves *end at the first character not
// used, which lets tok_range see the dash of a range. Text without digits, or null, gives 0.
long long idf_read_int(const char *text, const char **end)
{
    const char *p = text ? text : "";
    while (*p == ' ')
        p++;
    int negative = 0;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    long long v = 0;
    while (isdigit((unsigned char)*p)) {
        // Digits stop being added once 13 are held, so the value cannot overflow; the rest are
        // still stepped over to leave *end after the number. 12345678901234 reads as
        // 1234567890123.
        if (v < 1000000000000LL)
            v = v * 10 + (*p - '0');
        p++;
    }
    if (end)
        *end = p;
    return negative ? -v : v;
}

int idf_store_long(IdfCall *call, const char *text, size_t length)
{
    // An oversized result is an error, not cut short. The limit leaves room in call->value for the
    // closing zero.
    if (length > (size_t)BUF_LINE_CAP) {
        idf_done(call);
        return idf_fail(call, IDF_ERR_LINE_TOO_LONG);
    }
    // memcpy needs separate memory, so text must not lie inside call->value.
    memcpy(call->value, text, length);
    call->value[length] = 0;
    return idf_done(call);
}

namespace {

// A token as a span of the argument text. It owns nothing and has no closing zero, so the text
// must outlive it and functions that take C strings need a copy.
struct TokPiece {
    const char *at;
    size_t length;
};

// The separator argument: the low 8 bits of its number; -1 when the argument is empty.
int tok_separator(const char *text)
{
    if (!*text)
        return -1;
    // 32 is a blank and 288 is one too, since 288 & 0xff is 32. A result of 0 means no separator
    // at all: tok_next then returns the whole text as one token.
    return (int)(idf_read_int(text) & 0xff);
}

// The token at *p after any separators: 1 with it and *p past it, 0 at the end.
int tok_next(const char **p, int sep, TokPiece *piece)
{
    const char *q = *p;
    // Skipping the whole run first is what keeps empty tokens out: with a comma, ",,a,,b" gives a
    // and b.
    while (sep && (unsigned char)*q == sep)
        q++;
    *p = q;
    if (!*q)
        return 0;
    while (*q && !(sep && (unsigned char)*q == sep))
        q++;
    *piece = TokPiece{*p, (size_t)(q - *p)};
    *p = q;
    return 1;
}

// The pieces point into text, which must stay unchanged while they are used. Empty text, or text
// made only of separators, gives an empty vector.
std::vector<TokPiece> tok_split(const char *text, int sep)
{
    std::vector<TokPiece> out;
    TokPiece t;
    for (const char *p = text; tok_next(&p, sep, &t);)
        out.push_back(t);
    return out;
}

// Compares lengths first, so a token that merely begins with s is no match and the loop stays
// inside both texts.
int tok_equal(const TokPiece &t, const char *s, int cs)
{
    size_t n = strlen(s);
    if (n != t.length)
        return 0;
    for (size_t i = 0; i < n; i++)
        if (idf_fold((unsigned char)t.at[i], cs) != idf_fold((unsigned char)s[i], cs))
            return 0;
    return 1;
}

int tok_contains(const TokPiece &t, const char *s, int cs)
{
    return idf_find(t.at, t.length, s, strlen(s), 0, cs) != SIZE_MAX;
}

void tok_add(std::string &out, int sep, const char *text, size_t length)
{
    // The separator goes in front of a token when something is already there, so none trails at
    // the end. This relies on callers adding non-empty tokens: an empty first one would leave out
    // empty and lose the next separator.
    if (!out.empty() && sep)
        out += (char)sep;
    out.append(text, length);
}

void tok_add(std::string &out, int sep, const TokPiece &t)
{
    tok_add(out, sep, t.at, t.length);
}

void tok_add(std::string &out, int sep, const char *text)
{
    tok_add(out, sep, text, strlen(text));
}

// A position or range of N over count tokens: the low and high ends, converted, in
// order. *first_zero is set when the first number is 0.
void tok_range(const char *n, int count, long long *low, long long *high, int *first_zero)
{
    const char *end;
    long long a = idf_read_int(n, &end), b = a;
    *first_zero = a == 0;
    // A dash after the first number makes a range. With 5 tokens, "2-" gives 2 to 5 and "-3--1"
    // gives 3 to 5. "7-" gives 7 to 7, which selects nothing instead of turning round into 5 to 7.
    if (*end == '-' && end > n) {
        const char *rest = end + 1;
        while (*rest == ' ')
            rest++;
        if (*rest)
            b = idf_read_int(rest);
        else
            b = a > count ? a : count;
    }
    // Negative numbers count from the end: with 5 tokens -1 is 5 and -5 is 1. -7 becomes -1, below
    // the first position, so it matches no token.
    if (a < 0)
        a = count + a + 1;
    if (b < 0)
        b = count + b + 1;
    *low = a < b ? a : b;
    *high = a < b ? b : a;
}

int tok_store(IdfCall *call, const std::string &s)
{
    return idf_store_long(call, s.data(), s.size());
}

}  // namespace

int idf_gettok(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 3, 3, 3, &answer))
        return answer;
    const char *text = idf_arg_text(call, 0), *n = idf_arg_text(call, 1);
    int sep = tok_separator(idf_arg_text(call, 2));
    if (!*text || !*n || sep < 0)
        return idf_answer(call, "");
    const char *end;
    long long at = idf_read_int(n, &end);
    // Ranges, zero and negative positions need the token count and take the slower way below; a
    // plain positive number can stop at its token.
    if (at > 0 && !(*end == '-' && end > n)) {
        // One token counted from the start: found without cutting the rest.
        TokPiece t;
        for (const char *p = text; tok_next(&p, sep, &t);)
            if (--at == 0)
                return idf_store_long(call, t.at, t.length);
        return idf_store_long(call, "", 0);
    }
    std::vector<TokPiece> toks = tok_split(text, sep);
    long long low, high;
    int zero;
    tok_range(n, (int)toks.size(), &low, &high, &zero);
    // A first number of 0 asks for the count, even in a range such as "0-2".
    if (zero)
        return idf_answer_number(call, (long long)toks.size());
    std::string out;
    for (size_t i = 0; i < toks.size(); i++)
        if ((long long)i + 1 >= low && (long long)i + 1 <= high)
            tok_add(out, sep, toks[i]);
    return tok_store(call, out);
}

int idf_numtok(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 2, 2, 2, &answer))
        return answer;
    const char *text = idf_arg_text(call, 0);
    int sep = tok_separator(idf_arg_text(call, 1));
    if (sep < 0)
        return idf_answer(call, "");
    // Text without tokens answers 0, while a missing separator above answers an empty text.
    return idf_answer_number(call, (long long)tok_split(text, sep).size());
}

int idf_deltok(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 3, 3, 3, &answer))
        return answer;
    const char *text = idf_arg_text(call, 0), *n = idf_arg_text(call, 1);
    int sep = tok_separator(idf_arg_text(call, 2));
    if (!*text || sep < 0)
        return idf_answer(call, "");
    std::vector<TokPiece> toks = tok_split(text, sep);
    long long low = 0, high = 0;
    int zero = 1;
    // With an empty position both ends stay 0, so nothing is deleted and the list comes back
    // rebuilt.
    if (*n)
        tok_range(n, (int)toks.size(), &low, &high, &zero);
    // Only a lone 0 leaves the text whole; a range from 0 still selects what it covers.
    int whole = low == 0 && high == 0;
    std::string out;
    for (size_t i = 0; i < toks.size(); i++)
        if (whole || (long long)i + 1 < low || (long long)i + 1 > high)
            tok_add(out, sep, toks[i]);
    return tok_store(call, out);
}

int idf_puttok(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 4, 4, 4, &answer))
        return answer;
    const char *text = idf_arg_text(call, 0), *put = idf_arg_text(call, 1), *n = idf_arg_text(call, 2);
    int sep = tok_separator(idf_arg_text(call, 3));
    if (!*text || !*put || !*n || sep < 0)
        return idf_answer(call, "");
    std::vector<TokPiece> toks = tok_split(text, sep);
    long long low, high;
    int zero;
    tok_range(n, (int)toks.size(), &low, &high, &zero);
    std::string out;
    for (size_t i = 0; i < toks.size(); i++) {
        // Each position in the range gets its own copy of the new text: putting X at 2-3 in "a b c
        // d" gives "a X X d".
        if ((long long)i + 1 >= low && (long long)i + 1 <= high)
            tok_add(out, sep, put);
        else
            tok_add(out, sep, toks[i]);
        // Further tokens could only lengthen a result that is already over the limit; tok_store
        // then answers with the line-too-long error.
        if (out.size() > (size_t)BUF_LINE_CAP)
            break;
    }
    return tok_store(call, out);
}

int idf_addtok(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 3, 3, 3, &answer))
        return answer;
    const char *text = idf_arg_text(call, 0), *add = idf_arg_text(call, 1);
    int sep = tok_separator(idf_arg_text(call, 2));
    int cs = idf_name_has(call, "tokcs(");
    // An empty list becomes the new token alone, and this comes before the separator test, so the
    // separator may be empty here.
    if (!*text)
        return tok_store(call, add);
    if (sep < 0)
        return idf_answer(call, "");
    std::vector<TokPiece> toks = tok_split(text, sep);
    std::string out;
    int found = 0;
    for (const TokPiece &t : toks) {
        // An empty new token neither counts as found nor gets added below; the list is just
        // rebuilt.
        found |= *add && tok_equal(t, add, cs);
        tok_add(out, sep, t);
    }
    if (*add && !found)
        tok_add(out, sep, add);
    return tok_store(call, out);
}

int idf_instok(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 4, 4, 4, &answer))
        return answer;
    const char *text = idf_arg_text(call, 0), *ins = idf_arg_text(call, 1), *n_text = idf_arg_text(call, 2);
    int sep = tok_separator(idf_arg_text(call, 3));
    if (!*text)
        return tok_store(call, ins);
    if (!*ins || !*n_text || sep < 0)
        return idf_answer(call, "");
    std::vector<TokPiece> toks = tok_split(text, sep);
    long long count = (long long)toks.size(), n = idf_read_int(n_text);
    // Position 0 means the end: 5000 lies beyond a shorter list, so the append after the loop
    // takes it.
    if (n == 0)
        n = 5000;
    else if (n < 0)
        n = count + n < 0 ? 1 : count + n + 1;
    std::string out;
    for (long long i = 0; i < count; i++) {
        if (i + 1 == n)
            tok_add(out, sep, ins);
        tok_add(out, sep, toks[(size_t)i]);
    }
    // Positions past the end append, and so does a text made only of separators, where count is 0.
    if (n > count)
        tok_add(out, sep, ins);
    return tok_store(call, out);
}

int idf_findtok(IdfCall *call)
{
    int find = call->selector == 1, answer;
    if (!idf_args_ready(call, 99, 3, find ? 4 : 3, &answer))
        return answer;
    int argc = idf_arg_count(call);
    const char *text = idf_arg_text(call, 0), *want = idf_arg_text(call, 1);
    const char *n_text = argc == 4 ? idf_arg_text(call, 2) : "1";
    // The separator is the last argument, so its index moves when the optional N is given.
    int sep = tok_separator(idf_arg_text(call, argc - 1));
    int cs = idf_name_has(call, "tokcs(");
    if (!find) {
        int found = 0;
        // In this mode empty or missing pieces answer $false, not an empty text as in the search
        // below.
        if (*text && *want && sep >= 0)
            for (const TokPiece &t : tok_split(text, sep))
                if (tok_equal(t, want, cs)) {
                    found = 1;
                    break;
                }
        return tok_store(call, found ? "$true" : "$false");
    }
    long long n = idf_read_int(n_text);
    if (!*text || !*want || !*n_text || sep < 0 || n < 0)
        return idf_answer(call, "");
    std::vector<TokPiece> toks = tok_split(text, sep);
    long long matches = 0;
    // The answer is the token's position in the list, not the number of the match: the second a in
    // "a b a" gives 3. With n 0 the test cannot succeed, since matches is at least 1 there, so the
    // loop counts them all.
    for (size_t i = 0; i < toks.size(); i++)
        if (tok_equal(toks[i], want, cs) && ++matches == n)
            return idf_answer_number(call, (long long)i + 1);
    return n == 0 ? idf_answer_number(call, matches) : idf_answer(call, "");
}

int idf_matchtok(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 4, 4, 4, &answer))
        return answer;
    int wild = call->selector == 1;
    const char *text = idf_arg_text(call, 0), *want = idf_arg_text(call, 1), *n_text = idf_arg_text(call, 2);
    int sep = tok_separator(idf_arg_text(call, 3));
    int cs = idf_name_has(call, "tokcs(");
    long long n = idf_read_int(n_text);
    if (!*text || !*want || !*n_text || sep < 0 || n < 0)
        return idf_answer(call, "");
    long long matches = 0;
    std::string one;
    for (const TokPiece &t : tok_split(text, sep)) {
        int hit;
        if (wild) {
            // text_match_wild takes a zero-terminated text, so the span is copied; reusing one
            // string saves an allocation for most tokens.
            one.assign(t.at, t.length);
            hit = text_match_wild(want, one.c_str(), cs);
        } else {
            hit = tok_contains(t, want, cs);
        }
        // The matching token itself is returned, in contrast to idf_findtok, which gives its
        // position. With n 0 the loop runs through and the number of matches is answered.
        if (hit && ++matches == n)
            return idf_store_long(call, t.at, t.length);
    }
    return n == 0 ? idf_answer_number(call, matches) : idf_answer(call, "");
}

int idf_remtok(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 3, 4, &answer))
        return answer;
    int argc = idf_arg_count(call);
    const char *text = idf_arg_text(call, 0), *want = idf_arg_text(call, 1);
    const char *n_text = argc == 4 ? idf_arg_text(call, 2) : "1";
    int sep = tok_separator(idf_arg_text(call, argc - 1));
    int cs = idf_name_has(call, "tokcs(");
    if (!*text || !*want || sep < 0)
        return idf_answer(call, "");
    long long n = idf_read_int(n_text), matches = 0;
    std::string out;
    for (const TokPiece &t : tok_split(text, sep)) {
        if (tok_equal(t, want, cs)) {
            matches++;
            // N of 0 or less, or an empty N, drops all matches, otherwise just the Nth: removing a
            // from "a b a c" with N 2 gives "a b c".
            if (n <= 0 || matches == n)
                continue;
        }
        tok_add(out, sep, t);
    }
    return tok_store(call, out);
}

int idf_reptok(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 4, 5, &answer))
        return answer;
    int argc = idf_arg_count(call);
    const char *text = idf_arg_text(call, 0), *want = idf_arg_text(call, 1), *with = idf_arg_text(call, 2);
    const char *n_text = argc == 5 ? idf_arg_text(call, 3) : "1";
    int sep = tok_separator(idf_arg_text(call, argc - 1));
    int cs = idf_name_has(call, "tokcs(");
    if (!*text || !*want || !*with || sep < 0)
        return idf_answer(call, "");
    long long n = idf_read_int(n_text), matches = 0;
    std::string out;
    for (const TokPiece &t : tok_split(text, sep)) {
        if (tok_equal(t, want, cs)) {
            matches++;
            // Same choice of matches as in idf_remtok, but the replacement takes the token's
            // place, so order and count stay the same.
            if (n <= 0 || matches == n) {
                tok_add(out, sep, with);
                continue;
            }
        }
        tok_add(out, sep, t);
        if (out.size() > (size_t)BUF_LINE_CAP)
            break;
    }
    return tok_store(call, out);
}

// ---- The order of $sorttok (sort types 4 and 44) ----

static int sorttok_compare_mode(const TextLine *a, const TextLine *b, int case_sensitive, ServerConnection *conn)
{
    // The comparison receives just two lines and the connection, so the sort mode travels in each
    // line's tag; idf_sorttok gives all lines the same one.
    int mode = (int)a->tag;
    auto alpha = [&](const char *x, const char *y) { return case_sensitive ? sort_bytes(x, y) : sort_nocase(x, y); };
    int r = 0;
    if (mode & SORT_TOK_NUMERIC) {
        r = sort_sign_of(sort_number(a->text) - sort_number(b->text));
    } else if (mode & SORT_TOK_ALPHANUMERIC) {
        int num_a = num_is_number(a->text), num_b = num_is_number(b->text);
        if (num_a && num_b)
            r = sort_sign_of(sort_number(a->text) - sort_number(b->text));
        else if (num_a != num_b)
            r = num_a ? 1 : -1;  // numbers after words
        else
            r = alpha(a->text, b->text);
    } else if (mode & SORT_TOK_PREFIX) {
        char first_a = a->text[0], first_b = b->text[0];
        // 2 stands for undecided, a value this branch does not otherwise give, so that the text
        // order below can take over.
        r = 2;
        if (first_a != first_b && conn) {
            // The first of the two symbols met in prefix_symbols sorts first: if @ stands before +
            // there, "@zed" comes before "+amy". Equal first characters, unlisted ones or no
            // connection fall back to the text order.
            for (const char *p = conn->prefix_symbols; *p && r == 2; p++) {
                if (*p == first_a)
                    r = -1;
                else if (*p == first_b)
                    r = 1;
            }
        }
        if (r == 2)
            r = alpha(a->text, b->text);
    } else if (mode & SORT_TOK_ALPHA) {
        r = alpha(a->text, b->text);
    }
    // Reversing negates the whole result, so in the alphanumeric order numbers then come before
    // words.
    return (mode & SORT_TOK_REVERSE) ? -r : r;
}

int sorttok_compare(const TextLine *a, const TextLine *b, void *context)
{
    return sorttok_compare_mode(a, b, 0, static_cast<ServerConnection *>(context));
}

int sorttok_compare_cs(const TextLine *a, const TextLine *b, void *context)
{
    return sorttok_compare_mode(a, b, 1, static_cast<ServerConnection *>(context));
}

int idf_sorttok(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 2, 3, &answer))
        return answer;
    int argc = idf_arg_count(call);
    const char *text = idf_arg_text(call, 0);
    int sep = tok_separator(idf_arg_text(call, 1));
    const char *o = argc == 3 ? idf_arg_text(call, 2) : "";
    if (!*text || sep < 0)
        return idf_answer(call, "");
    // Subtracting 32 turns the lower-case option letter into its capital, so both are accepted.
    auto has = [&](char c) { return strchr(o, c) || strchr(o, c - 32); };
    // One order is chosen, with n before a before c, and r combines with any of them: "cnr" sorts
    // by number, reversed.
    int mode = has('n') ? SORT_TOK_NUMERIC
               : has('a') ? SORT_TOK_ALPHANUMERIC
               : has('c') ? SORT_TOK_PREFIX
                          : SORT_TOK_ALPHA;
    if (has('r'))
        mode |= SORT_TOK_REVERSE;
    TextLine *list = nullptr;
    std::string one;
    for (const TokPiece &t : tok_split(text, sep)) {
        one.assign(t.at, t.length);
        TextLine *head = list_append(list, one.c_str(), mode);
        // A null result leaves the earlier lines still held by list, so they are freed here before
        // the error.
        if (!head) {
            list_free(&list);
            idf_done(call);
            return idf_fail(call, IDF_ERR_MEMORY);
        }
        list = head;
    }
    // Sorting may change the head, so the returned one is kept. The connection goes along as the
    // context that the prefix order reads.
    list = list_sort_lines(list, idf_name_has(call, "tokcs(") ? SORT_TOKENS_CS : SORT_TOKENS, call->conn);
    std::string out;
    for (TextLine *l = list; l; l = l->next)
        tok_add(out, sep, l->text);
    // out holds copies of the texts, so the list can go before the result is stored.
    list_free(&list);
    return tok_store(call, out);
}
