// The text identifiers: measuring, cutting, searching, replacing, repeating, converting
// and wrapping texts.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/options.h"
#include "core/random.h"
#include "core/text.h"
#include "display/ansi.h"
#include "identifiers/builtins.h"
#include "identifiers/services.h"
#include "media/services.h"
#include "script/services.h"
#include "win/window.h"

namespace {

// Where s starts in text at or after from, or npos.
size_t txt_find(const std::string &text, const char *s, size_t from, int cs)
{
    size_t n = strlen(s);
    // An empty search text counts as not found. The loops in txt_count and txt_replace_all step on
    // by its length, so a match of length zero would keep them at one place for ever.
    if (!n)
        return std::string::npos;
    size_t at = idf_find(text.data(), text.size(), s, n, from, cs);
    return at == SIZE_MAX ? std::string::npos : at;
}

// Occurrences of s in text, counted without overlap.
long long txt_count(const std::string &text, const char *s, int cs)
{
    long long n = 0;
    size_t len = strlen(s);
    // The next search starts behind the whole match, so "aa" is counted twice in "aaaa", not three
    // times.
    for (size_t at = txt_find(text, s, 0, cs); at != std::string::npos; at = txt_find(text, s, at + len, cs))
        n++;
    return n;
}

// Every occurrence of a replaced by b; stops growing past the line limit.
std::string txt_replace_all(const std::string &text, const char *a, const char *b, int cs)
{
    // Copies the gap before each match, then the replacement. For "abcab" with "ab" to "x", the
    // first match gives "x", the second adds "c" and "x", and the result is "xcx".
    std::string out;
    size_t len = strlen(a), from = 0;
    for (size_t at = txt_find(text, a, 0, cs); at != std::string::npos; at = txt_find(text, a, from, cs)) {
        out.append(text, from, at - from);
        out += b;
        from = at + len;
        // The rest of the text is not copied in this case. A result longer than BUF_LINE_CAP is
        // thus incomplete, and its size is what tells the caller.
        if (out.size() > (size_t)BUF_LINE_CAP)
            return out;
    }
    out.append(text, from, std::string::npos);
    return out;
}

int txt_store(IdfCall *call, const std::string &s)
{
    return idf_store_long(call, s.data(), s.size());
}

// Left or right part: N > 0 that many characters, N < 0 all but that many.
int txt_side(IdfCall *call, int right)
{
    int answer;
    if (!idf_args_ready(call, 2, 2, 2, &answer))
        return answer;
    const char *text = idf_arg_text(call, 0);
    long long len = (long long)strlen(text), n = idf_read_int(idf_arg_text(call, 1));
    // The kept length is held between 0 and the text's length. For "hello", 2 keeps two characters
    // ("he" or "lo"), -2 keeps three ("hel" or "llo"), and -9 keeps none.
    long long keep = n >= 0 ? (n < len ? n : len) : (len + n > 0 ? len + n : 0);
    return idf_store_long(call, right ? text + (len - keep) : text, (size_t)keep);
}

}  // namespace

int idf_len(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    return idf_answer_number(call, (long long)strlen(idf_arg_text(call, 0)));
}

int idf_left(IdfCall *call)
{
    return txt_side(call, 0);
}

int idf_right(IdfCall *call)
{
    return txt_side(call, 1);
}

// Positions count from 1, and a negative one counts from the end: in "hello", -2 gives offset 3
// and so "lo". Reaching back before the first character answers an empty text.
int idf_mid(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 2, 3, &answer))
        return answer;
    const char *text = idf_arg_text(call, 0);
    long long len = (long long)strlen(text), s = idf_read_int(idf_arg_text(call, 1));
    long long start;
    if (s < 0) {
        if (-s > len)
            return idf_answer(call, "");
        start = len + s;
    } else {
        // Positions 0 and 1 both mean the first character.
        start = s <= 1 ? 0 : s - 1;
    }
    if (start >= len)
        return idf_answer(call, "");
    long long part = len - start;
    // An empty third argument is treated like a missing one, and the part runs to the end of the
    // text.
    if (idf_arg_count(call) == 3 && *idf_arg_text(call, 2)) {
        long long n = idf_read_int(idf_arg_text(call, 2));
        // A length of 0 asks for the number of characters from the start position on, not for an
        // empty part.
        if (n == 0)
            return idf_answer_number(call, part);
        if (n > 9998)
            n = 9998;
        // A negative length leaves characters off the end: "hello" from 2 with -1 has four
        // characters left, keeps three and answers "ell".
        part = n > 0 ? (n < part ? n : part) : (part + n > 0 ? part + n : 0);
    }
    return idf_store_long(call, text + start, (size_t)part);
}

// Answers the 1-based place of the Nth match, N being 1 when not given. Matches do not overlap:
// "an" in "banana" is found at offsets 1 and 3, so N = 2 answers 4. An N past the last match
// answers an empty text.
int idf_pos(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 2, 3, &answer))
        return answer;
    // Both spellings share this function; the name as written, with its bracket, decides whether
    // case matters.
    int cs = idf_name_has(call, "poscs(");
    std::string text = idf_arg_text(call, 0);
    const char *s = idf_arg_text(call, 1);
    if (text.empty() || !*s)
        return idf_answer(call, "");
    long long n = 1;
    if (idf_arg_count(call) == 3) {
        n = idf_read_int(idf_arg_text(call, 2));
        // Zero or a negative N asks for the total number of matches.
        if (n <= 0)
            return idf_answer_number(call, txt_count(text, s, cs));
    }
    size_t len = strlen(s);
    long long seen = 0;
    for (size_t at = txt_find(text, s, 0, cs); at != std::string::npos; at = txt_find(text, s, at + len, cs))
        if (++seen == n)
            return idf_answer_number(call, (long long)at + 1);
    return idf_answer(call, "");
}

int idf_count(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 2, 9999, &answer))
        return answer;
    int cs = idf_name_has(call, "countcs(");
    std::string text = idf_arg_text(call, 0);
    long long n = 0;
    // Each search text is counted on its own over the whole text, so the same characters can count
    // more than once: "a" and "ab" in "abab" give 2 + 2 = 4.
    for (int i = 1; i < idf_arg_count(call); i++)
        n += txt_count(text, idf_arg_text(call, i), cs);
    return idf_answer_number(call, n);
}

int idf_replace(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 3, 9999, &answer))
        return answer;
    int argc = idf_arg_count(call);
    // The text plus whole pairs makes an odd number of arguments; an even number means a pair
    // lacks its replacement.
    if (argc % 2 == 0) {
        idf_done(call);
        return idf_fail(call, IDF_ERR_INVALID);
    }
    int cs = idf_name_has(call, "replacecs(") || idf_name_has(call, "replacexcs(");
    std::string text = idf_arg_text(call, 0);
    // Selector 0 applies the pairs one after another, each to the result of the one before. With a
    // to b and then b to c, "ab" becomes "bb" and then "cc"; the single scan below gives "bc".
    if (call->selector == 0) {
        for (int i = 1; i + 1 < argc; i += 2) {
            const char *a = idf_arg_text(call, i);
            if (!*a)
                continue;
            text = txt_replace_all(text, a, idf_arg_text(call, i + 1), cs);
            // Past the limit txt_replace_all may have dropped the tail, so further pairs would
            // work on an incomplete text.
            if (text.size() > (size_t)BUF_LINE_CAP)
                break;
        }
        return txt_store(call, text);
    }
    // One scan: what was put in is never looked at again.
    std::string out;
    size_t at = 0;
    while (at < text.size() && out.size() <= (size_t)BUF_LINE_CAP) {
        int hit = 0;
        // Pairs are tried in argument order at each position and the first match wins, so a longer
        // search text must come before a shorter one that begins it.
        for (int i = 1; i + 1 < argc && !hit; i += 2) {
            const char *a = idf_arg_text(call, i);
            size_t n = strlen(a);
            if (!n || at + n > text.size())
                continue;
            // The searched range ends at at + n, which leaves room for a match at this one
            // position and keeps the search from running ahead.
            if (idf_find(text.data(), at + n, a, n, at, cs) == at) {
                out += idf_arg_text(call, i + 1);
                at += n;
                hit = 1;
            }
        }
        // Without a match one character is copied, so the scan moves on in either case.
        if (!hit)
            out += text[at++];
    }
    return txt_store(call, out);
}

int idf_remove(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 2, 9999, &answer))
        return answer;
    int cs = idf_name_has(call, "removecs(");
    std::string text = idf_arg_text(call, 0);
    // Later arguments see the text as shortened by earlier ones, but one argument makes a single
    // pass: removing "ab" from "aabb" leaves "ab", which is not removed again.
    for (int i = 1; i < idf_arg_count(call); i++)
        if (*idf_arg_text(call, i))
            text = txt_replace_all(text, idf_arg_text(call, i), "", cs);
    return txt_store(call, text);
}

int idf_str(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 2, 2, 2, &answer))
        return answer;
    const char *text = idf_arg_text(call, 0);
    long long n = idf_read_int(idf_arg_text(call, 1)), len = (long long)strlen(text);
    // A count of zero or less, or an empty text, answers an empty text.
    if (n <= 0 || !len)
        return idf_answer(call, "");
    if (n * len > BUF_LINE_CAP) {
        idf_done(call);
        return idf_fail(call, IDF_ERR_LINE_TOO_LONG);
    }
    std::string out;
    for (long long i = 0; i < n; i++)
        out += text;
    return txt_store(call, out);
}

int idf_strip(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 2, &answer))
        return answer;
    char *v = call->value;
    buf_copy(v, BUF_LINE, idf_arg_text(call, 0));
    // Without a second argument the codes for b, u, r and c are stripped; the t bit has to be
    // asked for.
    int flags = 1 | 2 | 4 | 8;
    if (idf_arg_count(call) == 2) {
        const char *o = idf_arg_text(call, 1);
        // Letters are accepted in either case, since c - 32 is the capital of a lowercase ASCII
        // letter.
        auto has = [&](char c) { return strchr(o, c) || strchr(o, c - 32); };
        flags = (has('b') ? 1 : 0) | (has('u') ? 2 : 0) | (has('r') ? 4 : 0) | (has('c') ? 8 : 0) |
                (has('t') ? 16 : 0);
        // An m replaces the flags gathered from the other letters with the stored option. An o is
        // tested last and overrides both, -1 having all bits set.
        if (has('m'))
            flags = option_get(OPT_STRIP_FLAGS);
        if (has('o'))
            flags = -1;
    }
    text_strip_codes(v, flags);
    // Blanks are trimmed after the codes are gone, because a code in front could have hidden them.
    // The ranges overlap, hence memmove, and the extra byte moves the terminator along.
    size_t lead = strspn(v, " ");
    memmove(v, v + lead, strlen(v + lead) + 1);
    return idf_done(call);
}

int idf_upper(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    buf_copy(call->value, BUF_LINE, idf_arg_text(call, 0));
    text_case_ansi(call->value, 1);
    return idf_done(call);
}

int idf_lower(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    buf_copy(call->value, BUF_LINE, idf_arg_text(call, 0));
    text_case_ansi(call->value, 0);
    return idf_done(call);
}

int idf_islower(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    const char *text = idf_arg_text(call, 0);
    if (!*text)
        return idf_answer(call, "");
    // Selector 1 fails on a capital, other selectors on a small letter. Just A to Z and a to z are
    // looked at, so a text without letters, such as "123", passes both tests.
    int lower = call->selector == 1, ok = 1;
    for (const char *p = text; *p && ok; p++)
        if (lower ? (*p >= 'A' && *p <= 'Z') : (*p >= 'a' && *p <= 'z'))
            ok = 0;
    buf_copy(call->value, BUF_LINE, ok ? "$true" : "$false");
    return idf_done(call);
}

int idf_asc(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    const char *text = idf_arg_text(call, 0);
    if (!*text)
        return idf_answer(call, "");
    // The cast keeps bytes above 127 positive: 0xE9 answers 233.
    return idf_answer_number(call, (unsigned char)text[0]);
}

int idf_chr(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    // The low eight bits are kept, so 321 gives the same character as 65. When they are 0 the
    // character is itself the terminator and the answer is empty.
    int c = (int)(idf_read_int(idf_arg_text(call, 0)) & 0xff);
    call->value[0] = (char)c;
    call->value[1] = 0;
    return idf_done(call);
}

int idf_qt(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    char *v = call->value;
    buf_copy(v, BUF_LINE, idf_arg_text(call, 0));
    // Selector 1 takes quotes off; otherwise they are put on, which can fail because the text
    // grows inside a fixed buffer.
    if (call->selector == 1)
        text_unquote(v);
    else if (!text_quote(v, BUF_LINE)) {
        idf_done(call);
        return idf_fail(call, IDF_ERR_LINE_TOO_LONG);
    }
    return idf_done(call);
}

int idf_plus(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 9999, &answer))
        return answer;
    std::string out;
    // Joining stops once the result has passed the line limit, so many arguments cannot make it
    // grow much further.
    for (int i = 0; i < idf_arg_count(call) && out.size() <= (size_t)BUF_LINE_CAP; i++)
        out += idf_arg_text(call, i);
    return txt_store(call, out);
}

int idf_notags(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    buf_copy(call->value, BUF_LINE, idf_arg_text(call, 0));
    speech_strip_tags(call->value);
    return idf_done(call);
}

int idf_ansi2quib(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    buf_copy(call->value, BUF_LINE, idf_arg_text(call, 0));
    text_ansi_to_irc(call->value, BUF_LINE);
    return idf_done(call);
}

int idf_ord(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    std::string text = idf_arg_text(call, 0);
    size_t n = text.size();
    if (n && isdigit((unsigned char)text[n - 1])) {
        char last = text[n - 1];
        // A 1 before the last digit forces "th": 11, 12 and 112 get "th", while 21 gets "st" and
        // 102 gets "nd". A text that does not end in a digit is stored unchanged.
        int teen = n > 1 && text[n - 2] == '1';
        text += teen ? "th" : last == '1' ? "st" : last == '2' ? "nd" : last == '3' ? "rd" : "th";
    }
    return txt_store(call, text);
}

int idf_rand(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 2, 2, 2, &answer))
        return answer;
    const char *a = idf_arg_text(call, 0), *b = idf_arg_text(call, 1);
    int a_digit = isdigit((unsigned char)a[0]), b_digit = isdigit((unsigned char)b[0]);
    // Both ends must be of one sort, two numbers or two characters, judged by their first
    // character; a mix answers an empty text.
    if (!*a || !*b || a_digit != b_digit)
        return idf_answer(call, "");
    double low, high;
    if (a_digit) {
        low = std::round(atof(a));
        high = std::round(atof(b));
        // A very long row of digits can overflow to infinity, which would leave no usable range.
        if (!std::isfinite(low) || !std::isfinite(high))
            return idf_answer(call, "");
    } else {
        low = (unsigned char)a[0];
        high = (unsigned char)b[0];
    }
    // The ends may come in either order; the range below needs low first.
    if (low > high) {
        double t = low;
        low = high;
        high = t;
    }
    double v = low;
    if (high - low > 0)
        v = low + std::fmod(rand_next(), high - low + 1);
    if (!a_digit) {
        call->value[0] = (char)(int)v;
        call->value[1] = 0;
        return idf_done(call);
    }
    snprintf(call->value, BUF_LINE, "%.0f", v);
    return idf_done(call);
}

// The lines of the last $wrap: a script walking lines 1, 2, 3 ... wraps the text once.
static TextWrapRecord wrap_cache;
// The size asked for is kept beside the record, which holds the font height worked out from it.
static int wrap_cache_valid, wrap_cache_size;

int idf_wrap(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 5, 6, &answer))
        return answer;
    int argc = idf_arg_count(call);
    const char *text = idf_arg_text(call, 0), *face = idf_arg_text(call, 1);
    const char *size_text = idf_arg_text(call, 2), *width_text = idf_arg_text(call, 3);
    // With six arguments the fifth switches word wrapping; with five it is on. The line number is
    // last in both forms.
    int word = argc == 6 ? idf_read_int(idf_arg_text(call, 4)) != 0 : 1;
    long long n = idf_read_int(idf_arg_text(call, argc - 1));
    if (n > 9998)
        n = 9998;
    if (!*text || !*face || !*size_text || !*width_text)
        return idf_answer(call, "");
    Window *w = win_find_by_hwnd(call->window);
    int size = (int)idf_read_int(size_text);
    long long width = idf_read_int(width_text);
    int height = text_wrap_font_height(w, face, size);
    int encoding = w ? w->encoding == 2 : 0;
    TextWrapRecord &r = wrap_cache;
    // The limit as stored, clamped: a wide width then finds its own wrapping again.
    int limit = (int)(width - 1 > 0x7fff ? 0x7fff : width - 1 < -0x8000 ? -0x8000 : width - 1);
    // Everything that shapes the lines must match the stored record, or stale lines would be
    // answered; a new input to the wrapping has to be added here as well. The text is compared
    // exactly, the font name ignoring case.
    int same = wrap_cache_valid && strcmp(r.text, text) == 0 && strcasecmp(r.font_face, face) == 0 &&
               r.window == w && r.encoding == encoding && r.font_height == height &&
               r.width_limit == limit && r.word_wrap == word && wrap_cache_size == size;
    if (!same) {
        buf_copy(r.text, BUF_LINE, text);
        buf_copy(r.font_face, BUF_NAME, face);
        r.window = w;
        r.encoding = encoding;
        r.font_height = height;
        r.weight = 400;
        r.width_limit = limit;
        r.word_wrap = word;
        // Zero means no limit on the number of lines; text_wrap_lines counts this field down when
        // it is set.
        r.line_limit = 0;
        wrap_cache_size = size;
        wrap_cache_valid = 1;
        // This frees the previous lines before making new ones, so pointers into the old list must
        // not be kept between calls.
        text_wrap_lines(&r);
        // Wrapping leaves the weight reached at the end of the text in the record, so the starting
        // value is put back.
        r.weight = 400;
    }
    if (n <= 0)
        return idf_answer_number(call, list_count(r.lines));
    TextLine *l = r.lines;
    for (long long i = 1; l && i < n; i++)
        l = l->next;
    return txt_store(call, l && l->text ? l->text : "");
}
