// Words in window text as hotlinks, and the text a selection copies: the portable rules.
#include "display/hotlink.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/colour_code.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/dbcs.h"
#include "core/utf8.h"
#include "media/services.h"

namespace {

// Finds what a word in a line of window text refers to, and builds the text that a selection
// copies. For hotlinks, hotlink_word_at cuts the word out, and the channel, URL and nick functions
// each test a word by their own rules; the first two also take the text before it, to tell a
// closing bracket of the sentence from one that belongs to the name. For selections,
// textsel_char_bounds and textsel_char_count keep to whole characters, textsel_rebuild_codes
// restores the formatting in force where the selection starts, and textsel_join puts the pieces
// together. No state is kept between calls.
bool hotlink_is_blank(char c) { return c == ' ' || c == '\t'; }

bool hotlink_is_alnum(char c) { return std::isalnum((unsigned char)c) != 0; }

// Copies as much of [text, text + len) as the buffer's capacity allows into out.
void hotlink_copy(char *out, int size, const char *text, size_t len)
{
    const int cap = buf_capacity(out, size);
    if (size <= 0 || !out)
        return;
    if (len > (size_t)cap)
        len = (size_t)cap;
    std::memcpy(out, text, len);
    out[len] = 0;
}

// Openers minus closers of one bracket kind in text; for quotes (opener == closer) 1 when
// their number is odd.
int hotlink_unmatched(const char *text, char opener, char closer)
{
    int open = 0, close = 0;
    for (const char *p = text ? text : ""; *p; ++p) {
        if (*p == opener)
            ++open;
        else if (*p == closer)
            ++close;
    }
    if (opener == closer)
        return open % 2;
    return open > close ? open - close : 0;
}

// The two strings run in step: the closer of an opener stands at the same index. Quotes stand in
// both, as their own partners. An addition must go into both at the same place.
const char hotlink_openers[] = "([{<\"'";
const char hotlink_closers[] = ")]}>\"'";

char hotlink_closer_of(char opener)
{
    const char *at = std::strchr(hotlink_openers, opener);
    // strchr also finds the terminator when asked for a zero character, so *at is tested to keep
    // that from counting as a bracket.
    return at && *at ? hotlink_closers[at - hotlink_openers] : 0;
}

char hotlink_opener_of(char closer)
{
    const char *at = std::strchr(hotlink_closers, closer);
    return at && *at ? hotlink_openers[at - hotlink_closers] : 0;
}

void hotlink_lower(char *text)
{
    for (; *text; ++text)
        *text = (char)std::tolower((unsigned char)*text);
}

}  // namespace

// at is a byte offset into the raw line, codes included, and word_start is one too, while out
// holds the word with its codes stripped. Returns 0 with out empty when at is on a blank or
// outside the line; word_start and word_number are then not written.
int hotlink_word_at(const char *line, int at, char *out, int size, int *word_start, int *word_number)
{
    if (size > 0)
        out[0] = 0;
    if (!line || at < 0)
        return 0;
    const int len = (int)std::strlen(line);
    if (at >= len || hotlink_is_blank(line[at]))
        return 0;
    int start = at, end = at;
    while (start > 0 && !hotlink_is_blank(line[start - 1]))
        --start;
    while (end < len && !hotlink_is_blank(line[end]))
        ++end;
    int number = 0;
    // Counts the word starts up to and including this word's own, so numbers begin at 1: in "a b
    // c" with at 2, the starts at 0 and 2 give 2.
    for (int i = 0; i <= start; ++i)
        if (!hotlink_is_blank(line[i]) && (i == 0 || hotlink_is_blank(line[i - 1])))
            ++number;
    std::string word(line + start, (size_t)(end - start));
    std::vector<char> buf(word.begin(), word.end());
    buf.push_back(0);
    text_strip_codes(buf.data(), 15);
    hotlink_copy(out, size, buf.data(), std::strlen(buf.data()));
    if (word_start)
        *word_start = start;
    if (word_number)
        *word_number = number;
    return 1;
}

int hotlink_channel(const char *word, const char *before, const char *prefix_symbols, const char *chantypes,
                    char *out, int size)
{
    if (size > 0)
        out[0] = 0;
    if (!word || !chantypes || !chantypes[0])
        return 0;
    // *word is tested first because strchr would match the end of the string and the loop would
    // run past it. With "@" among the prefixes, "@#chan" goes on as "#chan".
    while (*word && prefix_symbols && std::strchr(prefix_symbols, *word))
        ++word;
    if (!*word || !std::strchr(chantypes, *word))
        return 0;
    std::string name(word);
    size_t comma = name.find(',');
    if (comma != std::string::npos)
        name.resize(comma);
    // A closer at the end goes once for each opener of its kind left open before the word.
    for (char closer : std::string(hotlink_closers)) {
        // With "(see " before it, "#chan)" has one bracket open and loses its ")". With nothing
        // open, the ")" stays as part of the name.
        int open = hotlink_unmatched(before, hotlink_opener_of(closer), closer);
        while (open-- > 0 && !name.empty() && name.back() == closer)
            name.pop_back();
    }
    if (!name.empty() && std::strchr(",.:;", name.back()))
        name.pop_back();
    // A channel sign alone is not a channel.
    if (name.size() < 2)
        return 0;
    hotlink_copy(out, size, name.data(), name.size());
    return 1;
}

// Returns 1 with the address in out, and 0 or -1 with out empty. -1 marks a word that looked like
// an address but was refused: a kind 2 prefix with no further dot, or an "@" without shift.
int hotlink_url(const char *word, const char *before, int shift, char *out, int size)
{
    if (size > 0)
        out[0] = 0;
    if (!word)
        return 0;
    std::string w(word);
    if (w.size() < 2 || w.find('.') == std::string::npos)
        return 0;
    // Closers still owed to openers taken off the front ("'x.org'," loses both quotes).
    std::string owed;
    // Each pass takes at least one character off one end and starts again, so layers come off in
    // whatever order they were put on, and the loop must end. In "'x.org'," the front quote is
    // owed, then the comma goes, then the last quote.
    for (bool changed = true; changed && !w.empty();) {
        changed = false;
        char first = w[0];
        char closer = hotlink_closer_of(first);
        if (closer) {
            w.erase(0, 1);
            // An address in angle brackets ends at the first ">", and whatever follows it is
            // dropped as well: "<x.org>," becomes "x.org" in one step.
            if (first == '<') {
                size_t gt = w.find('>');
                if (gt != std::string::npos)
                    w.resize(gt);
            } else if (!w.empty() && w.back() == closer) {
                w.pop_back();
            } else {
                owed += closer;
            }
            changed = true;
            continue;
        }
        if (w.empty())
            break;
        char last = w.back();
        char opener = hotlink_opener_of(last);
        size_t owed_at = owed.find(last);
        if (owed_at != std::string::npos) {
            owed.erase(owed_at, 1);
            w.pop_back();
            // A closer goes here only if its opener is still open in the text before the word, so
            // "x.org/a(b)" keeps its bracket when none is.
            changed = true;
        } else if (opener && hotlink_unmatched(before, opener, last) > 0) {
            w.pop_back();
            changed = true;
        } else if (last == ',' || last == '.') {
            w.pop_back();
            changed = true;
        }
    }
    // The first rule whose prefix matches decides, since each path inside returns; the order of
    // the table matters. Kind 1 wants at least four characters after the prefix.
    for (int i = 0; i < url_prefix_rule_count; ++i) {
        const UrlPrefixRule &r = url_prefix_rules[i];
        const size_t n = std::strlen(r.prefix);
        if (r.kind == 1 && w.size() >= n && text_starts_nocase(w.c_str(), r.prefix)) {
            if (w.size() < n + 4)
                return 0;
            hotlink_copy(out, size, w.data(), w.size());
            return 1;
        }
        if (r.kind == 2 && w.size() >= n && text_starts_nocase(w.c_str(), r.prefix)) {
            // The search starts after the prefix, so a dot inside the prefix does not count.
            if (w.find('.', n) == std::string::npos)
                return -1;
            if (w.size() < 8)
                return 0;
            hotlink_copy(out, size, w.data(), w.size());
            return 1;
        }
    }
    if (w.find('@') != std::string::npos) {
        if (!shift)
            return -1;
        if (w.size() < 6)
            return 0;
        hotlink_copy(out, size, w.data(), w.size());
        return 1;
    }
    return 0;
}

// Writes the distinct lower-case spellings under which the word may be a nick, the least altered
// first, and returns their number. out needs room for HOTLINK_NICK_FORMS rows. Text from the first
// colon on is dropped, so "Bob:" gives "bob" and ":x" gives nothing.
int hotlink_nick_candidates(const char *word, const char *prefix_symbols, char (*out)[306])
{
    if (!word)
        return 0;
    std::string w(word);
    size_t colon = w.find(':');
    if (colon != std::string::npos)
        w.resize(colon);
    if (w.size() > 256)
        w.resize(256);
    if (w.empty())
        return 0;
    auto is_prefix = [&](char c) { return prefix_symbols && c && std::strchr(prefix_symbols, c); };
    auto skip_prefixes = [&](const std::string &s) {
        size_t i = 0;
        while (i < s.size() && is_prefix(s[i]))
            ++i;
        return s.substr(i);
    };
    std::string forms[HOTLINK_NICK_FORMS];
    forms[0] = skip_prefixes(w);
    if (forms[0].size() >= 2) {
        const char a = w.front(), b = w.back();
        // A pair is the same symbol at both ends or a matching bracket pair. With "@" as a prefix,
        // "<@Bob>" gives "<@bob>", "@bob" and "bob".
        const bool pair = w.size() >= 2 && !hotlink_is_alnum(a) && !hotlink_is_alnum(b) &&
                          (a == b || hotlink_closer_of(a) == b);
        if (pair) {
            forms[1] = w.substr(1, w.size() - 2);
            if (!forms[1].empty() && is_prefix(forms[1][0]))
                forms[2] = skip_prefixes(forms[1]);
        } else {
            // Without a pair, the symbols are dropped from one end at a time: "(Bob)," gives
            // "(bob),", "bob),", "(bob)" and "bob)". A symbol may be part of a nick, so the fuller
            // forms stay in the list.
            forms[2] = skip_prefixes(w);
            if (!forms[2].empty() && !hotlink_is_alnum(forms[2][0])) {
                forms[1] = skip_prefixes(forms[2].substr(1));
                forms[3] = forms[1];
            }
            for (int i : {2, 3})
                if (!forms[i].empty() && !hotlink_is_alnum(forms[i].back()))
                    forms[i].pop_back();
        }
    }
    int count = 0;
    for (std::string &f : forms) {
        if (f.empty())
            continue;
        char lower[306];
        hotlink_copy(lower, sizeof lower, f.data(), f.size());
        hotlink_lower(lower);
        bool again = false;
        // Different routes can end in the same spelling, as "(Bob" does in forms 1, 2 and 3; only
        // the first is kept.
        for (int k = 0; k < count; ++k)
            again = again || !std::strcmp(out[k], lower);
        if (!again)
            std::memcpy(out[count++], lower, sizeof lower);
    }
    return count;
}

// Replays the codes in prefix, the text before the selection, and writes the shortest set that
// gives the same state. seen tells whether prefix held any code at all, so two bolds that cancel
// give an empty out but seen 1.
void textsel_rebuild_codes(const char *prefix, const char *selected, int line_colour, int background, char *out,
                           int size, int *seen)
{
    int bold = 0, underline = 0, reverse = 0, any = 0;
    int fg = line_colour, bg = background;
    int first_colour = 0;  // 0 none since the start or last plain, 1 foreground only, 2 with background
    for (const char *p = prefix ? prefix : ""; *p; ++p) {
        switch (*p) {
        case CODE_BOLD: bold = !bold; any = 1; break;
        case CODE_UNDERLINE: underline = !underline; any = 1; break;
        case CODE_REVERSE: reverse = !reverse; any = 1; break;
        case CODE_PLAIN:
            bold = underline = reverse = 0;
            fg = line_colour;
            bg = background;
            first_colour = 0;
            any = 1;
            break;
        case CODE_COLOUR: {
            any = 1;
            int used = text_parse_colour_code(p, &fg, &bg, line_colour, background);
            if (used > 0 && !first_colour)
                first_colour = std::memchr(p + 1, ',', (size_t)used) ? 2 : 1;
            // used counts the characters after the code itself; the loop's own step passes the
            // code.
            p += used;
            break;
        }
        default: break;
        }
    }
    std::string codes;
    if (bold)
        codes += CODE_BOLD;
    if (underline)
        codes += CODE_UNDERLINE;
    if (reverse)
        codes += CODE_REVERSE;
    const char *sel = selected ? selected : "";
    // A colour number takes up to two digits, so before a digit it is padded: colour 4 and "5
    // apples" must give "045 apples", as "45 apples" would read as colour 45.
    const bool digit = std::isdigit((unsigned char)sel[0]) != 0;
    char colour[32] = "";
    if (first_colour == 2)
        std::snprintf(colour, sizeof colour, digit ? "%c%d,%02d" : "%c%d,%d", CODE_COLOUR, fg, bg);
    else if (first_colour == 1)
        std::snprintf(colour, sizeof colour, digit ? "%c%02d" : "%c%d", CODE_COLOUR, fg);
    codes += colour;
    // A comma and a digit after a foreground alone would be read as its background.
    if (first_colour == 1 && sel[0] == ',' && std::isdigit((unsigned char)sel[1])) {
        // Bold is a toggle, so the two cancel out and only keep the comma away from the colour
        // number.
        codes += CODE_BOLD;
        codes += CODE_BOLD;
    }
    hotlink_copy(out, size, codes.data(), codes.size());
    if (seen)
        *seen = any;
}

// Returns the length of the whole joined text, even when out had room for less, so a result larger
// than the buffer shows that the copy was cut.
int textsel_join(const TextselPiece *pieces, int count, int each_line, char *out, int size)
{
    std::string text;
    int last_id = -1;
    bool first = true;
    for (int i = 0; i < count; ++i) {
        const TextselPiece &p = pieces[i];
        const bool new_line = p.line_id != last_id;
        last_id = p.line_id;
        if (p.marker || !p.text)
            continue;
        const int len = (int)std::strlen(p.text);
        int from = p.from < 0 ? 0 : p.from;
        // to is inclusive, and a negative or too large value means the last character. Empty text
        // gives to = -1, so nothing is added, but the piece still gets its line break.
        int to = p.to < 0 || p.to >= len ? len - 1 : p.to;
        if (p.continuation) {
            // A continuation's indent is layout, not text.
            while (from < p.indent && from < len && p.text[from] == ' ')
                ++from;
        }
        // Pieces of one line_id are wrapped parts of one line and join without a break, unless
        // each_line asks for one per piece.
        if (!first && (new_line || each_line))
            text += "\r\n";
        first = false;
        if (from <= to)
            text.append(p.text + from, (size_t)(to - from + 1));
    }
    hotlink_copy(out, size, text.data(), text.size());
    return (int)text.size();
}

namespace {

// The length of the character starting at byte i of text (len bytes), combining marks
// after a UTF-8 one included.
int textsel_char_step(const char *text, int len, int i, int utf8, int codepage)
{
    const unsigned char b = (unsigned char)text[i];
    int step = 1;
    // A byte that begins no valid sequence counts as one character, so malformed text still moves
    // forward.
    if (utf8 && b >= 0xC0) {
        const int extra = utf8_seq_at(text + i, 0);
        step = extra > 0 ? extra + 1 : 1;
    } else if (!utf8 && codepage && i + 1 < len && dbcs_is_lead_byte(codepage, b) &&
               dbcs_is_trail_byte(codepage, (unsigned char)text[i + 1])) {
        step = 2;
    }
    // A sequence cut off by the end of the text is shortened to the bytes that are there.
    if (i + step > len)
        step = len - i;
    int end = i + step;
    // Marks are taken in for as long as they follow: "e" with U+0301 after it is 1 + 2 bytes, a
    // step of 3.
    while (utf8 && end < len && utf8_is_combining_at(text + end)) {
        const int extra = utf8_seq_at(text + end, 0);
        end += extra > 0 ? extra + 1 : 1;
    }
    return (end > len ? len : end) - i;
}

}  // namespace

// Gives the first and last byte, both inclusive, of the character that covers at. An offset
// outside the text is moved to the nearest end; for null or empty text both results are at itself,
// or 0 if it is negative.
void textsel_char_bounds(const char *text, int at, int utf8, int codepage, int *first, int *last)
{
    const int len = text ? (int)std::strlen(text) : 0;
    *first = *last = at < 0 ? 0 : at;
    if (!len)
        return;
    if (at >= len)
        at = len - 1;
    if (at < 0)
        at = 0;
    // The walk starts at the beginning because a double-byte trail can have the value of a lead or
    // of a plain letter, so a byte in the middle cannot be judged alone. In "aé" as UTF-8, at 2
    // gives 1 and 2.
    for (int i = 0; i < len;) {
        const int step = textsel_char_step(text, len, i, utf8, codepage);
        if (at < i + step) {
            *first = i;
            *last = i + step - 1;
            return;
        }
        i += step;
    }
}

int textsel_char_count(const char *text, int utf8, int codepage)
{
    const int len = text ? (int)std::strlen(text) : 0;
    int count = 0;
    for (int i = 0; i < len; ++count) {
        // A mark with no character before it is still no character.
        if (utf8 && utf8_is_combining_at(text + i)) {
            // Cancels the loop's own ++count, which continue still runs. This happens only at the
            // start of the text, since textsel_char_step takes later marks along with their
            // character.
            --count;
            const int extra = utf8_seq_at(text + i, 0);
            i += extra > 0 ? extra + 1 : 1;
            continue;
        }
        i += textsel_char_step(text, len, i, utf8, codepage);
    }
    return count;
}
