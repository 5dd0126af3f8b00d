/*
 * Converts between UTF-8 and UTF-16, finds character boundaries in UTF-8 text and recognises
 * combining marks. The buffer converters advance the caller's pointers and stop at the first
 * character they cannot handle; the allocating forms size their buffer for the worst case and
 * treat such a stop as failure. The position functions check only the bit shape of lead and
 * continuation bytes, so they accept forms that the converters reject. A bit table built at
 * compile time answers whether a unit is a mark, and the range alignment combines it with the
 * position walk.
 */
#include "core/utf8.h"

#include <cstdlib>
#include <cstring>

namespace {

// Continuation bytes that follow a lead byte, as the UTF-8 structure gives them.
int trailing_bytes(unsigned char b)
{
    // Continuation bytes (0x80 to 0xBF) also give 0 here; the converter relies on its validity
    // check to reject them.
    if (b < 0xC0)
        return 0;
    if (b < 0xE0)
        return 1;
    if (b < 0xF0)
        return 2;
    if (b < 0xF8)
        return 3;
    if (b < 0xFC)
        return 4;
    return 5;
}

// Continuation count of a byte met where a character should start: -1 when it cannot
// start one (a continuation byte, 0xFE, 0xFF).
int lead_count(unsigned char b)
{
    if (b < 0x80)
        return 0;
    if (b < 0xC0 || b >= 0xFE)
        return -1;
    return trailing_bytes(b);
}

// The decoder adds raw bytes and shifts by 6, so the marker bits of lead and continuation bytes
// pile up in the sum; each entry is that pile for its number of continuation bytes. For C3 A9:
// (0xC3 << 6) + 0xA9 = 0x3169, minus 0x3080 leaves 0xE9.
const uint32_t kOffsetsFromUtf8[6] = {0x00000000UL, 0x00003080UL, 0x000E2080UL,
                                      0x03C82080UL, 0xFA082080UL, 0x82082080UL};

const uint32_t kReplacement = 0xFFFD;

bool is_high_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Both ends are inclusive, so a single mark has first equal to last.
struct MarkRange {
    uint16_t first;
    uint16_t last;
};

constexpr MarkRange kMarkRanges[] = {
    {0x0300, 0x034F}, {0x0360, 0x036F}, {0x0483, 0x0486}, {0x0488, 0x0489}, {0x0591, 0x05A1}, {0x05A3, 0x05B9},
    {0x05BB, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2}, {0x05C4, 0x05C4}, {0x064B, 0x0655}, {0x0670, 0x0670},
    {0x06D6, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0711, 0x0711}, {0x0730, 0x074A}, {0x07A6, 0x07B0},
    {0x0901, 0x0903}, {0x093C, 0x093C}, {0x093E, 0x094D}, {0x0951, 0x0954}, {0x0962, 0x0963}, {0x0981, 0x0983},
    {0x09BC, 0x09BC}, {0x09BE, 0x09C4}, {0x09C7, 0x09C8}, {0x09CB, 0x09CD}, {0x09D7, 0x09D7}, {0x09E2, 0x09E3},
    {0x0A02, 0x0A02}, {0x0A3C, 0x0A3C}, {0x0A3E, 0x0A42}, {0x0A47, 0x0A48}, {0x0A4B, 0x0A4D}, {0x0A70, 0x0A71},
    {0x0A81, 0x0A83}, {0x0ABC, 0x0ABC}, {0x0ABE, 0x0AC5}, {0x0AC7, 0x0AC9}, {0x0ACB, 0x0ACD}, {0x0B01, 0x0B03},
    {0x0B3C, 0x0B3C}, {0x0B3E, 0x0B43}, {0x0B47, 0x0B48}, {0x0B4B, 0x0B4D}, {0x0B56, 0x0B57}, {0x0B82, 0x0B82},
    {0x0BBE, 0x0BC2}, {0x0BC6, 0x0BC8}, {0x0BCA, 0x0BCD}, {0x0BD7, 0x0BD7}, {0x0C01, 0x0C03}, {0x0C3E, 0x0C44},
    {0x0C46, 0x0C48}, {0x0C4A, 0x0C4D}, {0x0C55, 0x0C56}, {0x0C82, 0x0C83}, {0x0CBE, 0x0CC4}, {0x0CC6, 0x0CC8},
    {0x0CCA, 0x0CCD}, {0x0CD5, 0x0CD6}, {0x0D02, 0x0D03}, {0x0D3E, 0x0D43}, {0x0D46, 0x0D48}, {0x0D4A, 0x0D4D},
    {0x0D57, 0x0D57}, {0x0D82, 0x0D83}, {0x0DCA, 0x0DCA}, {0x0DCF, 0x0DD4}, {0x0DD6, 0x0DD6}, {0x0DD8, 0x0DDF},
    {0x0DF2, 0x0DF3}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x0EB1, 0x0EB1}, {0x0EB4, 0x0EB9},
    {0x0EBB, 0x0EBC}, {0x0EC8, 0x0ECD}, {0x0F18, 0x0F19}, {0x0F35, 0x0F35}, {0x0F37, 0x0F37}, {0x0F39, 0x0F39},
    {0x0F3E, 0x0F3F}, {0x0F71, 0x0F84}, {0x0F86, 0x0F87}, {0x0F90, 0x0F97}, {0x0F99, 0x0FBC}, {0x0FC6, 0x0FC6},
    {0x102C, 0x1032}, {0x1036, 0x1039}, {0x1056, 0x1059}, {0x1161, 0x1175}, {0x11A8, 0x11C2}, {0x1712, 0x1714},
    {0x1732, 0x1734}, {0x1752, 0x1753}, {0x1772, 0x1773}, {0x17B4, 0x17D3}, {0x180B, 0x180D}, {0x18A9, 0x18A9},
    {0x20D0, 0x20EA}, {0x302A, 0x302F}, {0x3099, 0x309A}, {0xFB1E, 0xFB1E}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE23},
};

// Two-level bit table over UTF-16 units: level one by high byte (0 no marks, 255 all
// marks, k bit page k); level two 32-byte bit pages.
constexpr int kMarkPages = 20;

struct MarkTable {
    uint8_t level1[256];
    uint8_t pages[kMarkPages + 1][32];  // page 0 unused
};

constexpr MarkTable build_mark_table()
{
    uint8_t bits[65536 / 8] = {};
    // The counter is wider than the 16-bit bounds, so a range ending at 0xFFFF would still end the
    // loop.
    for (const MarkRange &r : kMarkRanges)
        for (uint32_t u = r.first; u <= r.last; u++)
            bits[u >> 3] = (uint8_t)(bits[u >> 3] | (1u << (u & 7)));
    MarkTable t{};
    int next_page = 1;
    for (int hi = 0; hi < 256; hi++) {
        int set = 0;
        for (int i = 0; i < 32; i++)
            for (int b = 0; b < 8; b++)
                set += (bits[hi * 32 + i] >> b) & 1;
        if (set == 0) {
            t.level1[hi] = 0;
        } else if (set == 256) {
            t.level1[hi] = 255;
        } else {
            t.level1[hi] = (uint8_t)next_page;
            for (int i = 0; i < 32; i++)
                t.pages[next_page][i] = bits[hi * 32 + i];
            // The ranges touch 20 different high bytes and so fill pages 1 to 20. Marks under a
            // new high byte need a larger kMarkPages, else the write past the array stops the
            // compile-time evaluation.
            next_page++;
        }
    }
    return t;
}

constexpr MarkTable kMarkTable = build_mark_table();

static_assert(kMarkTable.level1[0x03] != 0 && kMarkTable.level1[0xFE] != 0, "mark table built");

}  // namespace

int utf8_seq_is_valid(const unsigned char *bytes, int length)
{
    if (!bytes || length < 1 || length > 4)
        return 0;
    unsigned char a;
    // Checks run from the last byte back to the lead, each case falling into the next. The length
    // is not compared with the lead byte, so the caller must pass the lead's own continuation
    // count plus one.
    switch (length) {
    case 4:
        a = bytes[3];
        if (a < 0x80 || a > 0xBF)
            return 0;
        [[fallthrough]];
    case 3:
        a = bytes[2];
        if (a < 0x80 || a > 0xBF)
            return 0;
        [[fallthrough]];
    case 2:
        a = bytes[1];
        if (a > 0xBF)
            return 0;
        // The range of the second byte depends on the lead: after E0 or F0 a lower value would be
        // an overlong form, after ED a higher one would be a surrogate, and after F4 a higher one
        // would lie above U+10FFFF.
        switch (bytes[0]) {
        case 0xE0:
            if (a < 0xA0)
                return 0;
            break;
        case 0xED:
            if (a < 0x80 || a > 0x9F)
                return 0;
            break;
        case 0xF0:
            if (a < 0x90)
                return 0;
            break;
        case 0xF4:
            if (a < 0x80 || a > 0x8F)
                return 0;
            break;
        default:
            if (a < 0x80)
                return 0;
        }
        [[fallthrough]];
    case 1:
        // Stray continuation bytes fail here, and so do the leads C0 and C1, which could only
        // encode ASCII in overlong form.
        if (bytes[0] >= 0x80 && bytes[0] < 0xC2)
            return 0;
    }
    return bytes[0] > 0xF4 ? 0 : 1;
}

int utf8_to_utf16_buf(const unsigned char **src, const unsigned char *src_end, utf16_t **dst,
                      utf16_t *dst_end, int lenient)
{
    int result = UTF_OK;
    const unsigned char *s = *src;
    utf16_t *t = *dst;
    while (s < src_end) {
        int extra = trailing_bytes(*s);
        // Tested before any following byte is read. With E2 82 left, extra is 2 and equals the
        // remaining count, so the loop stops with s still at the lead and the caller can go on
        // once more input is there.
        if (extra >= src_end - s) {
            result = UTF_SOURCE_EXHAUSTED;
            break;
        }
        // Lengths 5 and 6 fail this as well, so the decoding below sees at most four bytes.
        if (!utf8_seq_is_valid(s, extra + 1)) {
            result = UTF_SOURCE_ILLEGAL;
            break;
        }
        // Decoding moves s before the room in the target is known; start is what a later stop puts
        // back.
        const unsigned char *start = s;
        uint32_t ch = 0;
        for (int i = 0; i < extra; i++) {
            ch += *s++;
            ch <<= 6;
        }
        ch += *s++;
        ch -= kOffsetsFromUtf8[extra];

        if (t >= dst_end) {
            s = start;
            result = UTF_TARGET_EXHAUSTED;
            break;
        }
        if (ch <= 0xFFFF) {
            if (ch >= 0xD800 && ch <= 0xDFFF) {
                if (!lenient) {
                    s = start;
                    result = UTF_SOURCE_ILLEGAL;
                    break;
                }
                *t++ = (utf16_t)kReplacement;
            } else {
                *t++ = (utf16_t)ch;
            }
        } else if (ch > 0x10FFFF) {
            if (!lenient) {
                s = start;
                result = UTF_SOURCE_ILLEGAL;
                break;
            }
            *t++ = (utf16_t)kReplacement;
        } else {
            // A character above U+FFFF needs two units. With only one free nothing is written, so
            // the target never ends in half a pair.
            if (t + 1 >= dst_end) {
                s = start;
                result = UTF_TARGET_EXHAUSTED;
                break;
            }
            // Example: U+1F600 leaves 0xF600; its upper ten bits 0x3D give D83D and its lower ten
            // bits 0x200 give DE00.
            ch -= 0x10000;
            *t++ = (utf16_t)(0xD800 + (ch >> 10));
            *t++ = (utf16_t)(0xDC00 + (ch & 0x3FF));
        }
    }
    *src = s;
    *dst = t;
    return result;
}

int utf16_to_utf8_buf(const utf16_t **src, const utf16_t *src_end, unsigned char **dst,
                      unsigned char *dst_end, int lenient)
{
    int result = UTF_OK;
    const utf16_t *s = *src;
    unsigned char *t = *dst;
    while (s < src_end) {
        const utf16_t *start = s;
        uint32_t ch = (uint16_t)*s++;
        if (is_high_surrogate(ch)) {
            // A high surrogate as the last unit stops the conversion even in lenient mode, since
            // its partner may come with the next buffer. utf16_to_utf8_dup therefore returns null
            // for a text ending in one.
            if (s >= src_end) {
                s = start;
                result = UTF_SOURCE_EXHAUSTED;
                break;
            }
            uint32_t low = (uint16_t)*s;
            if (is_low_surrogate(low)) {
                ch = ((ch - 0xD800) << 10) + (low - 0xDC00) + 0x10000;
                // Only a real pair uses up the second unit. After a lone high surrogate in lenient
                // mode, the unit that follows is read again as a character of its own.
                s++;
            } else if (!lenient) {
                s = start;
                result = UTF_SOURCE_ILLEGAL;
                break;
            }
        } else if (is_low_surrogate(ch) && !lenient) {
            s = start;
            result = UTF_SOURCE_ILLEGAL;
            break;
        }
        // A lone surrogate let through in lenient mode falls into the three-byte class. Example:
        // U+20AC also takes three bytes and becomes E2 82 AC.
        int bytes = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
        // Room is checked for the whole sequence before its first byte is stored, so the target
        // never holds part of a character.
        if (bytes > dst_end - t) {
            s = start;
            result = UTF_TARGET_EXHAUSTED;
            break;
        }
        switch (bytes) {
        case 1:
            t[0] = (unsigned char)ch;
            break;
        case 2:
            t[0] = (unsigned char)(0xC0 | (ch >> 6));
            t[1] = (unsigned char)(0x80 | (ch & 0x3F));
            break;
        case 3:
            t[0] = (unsigned char)(0xE0 | (ch >> 12));
            t[1] = (unsigned char)(0x80 | ((ch >> 6) & 0x3F));
            t[2] = (unsigned char)(0x80 | (ch & 0x3F));
            break;
        default:
            t[0] = (unsigned char)(0xF0 | (ch >> 18));
            t[1] = (unsigned char)(0x80 | ((ch >> 12) & 0x3F));
            t[2] = (unsigned char)(0x80 | ((ch >> 6) & 0x3F));
            t[3] = (unsigned char)(0x80 | (ch & 0x3F));
        }
        t += bytes;
    }
    *src = s;
    *dst = t;
    return result;
}

utf16_t *utf8_to_utf16_dup(const char *text, int length)
{
    if (!text)
        return nullptr;
    // An explicit length is taken as it stands, so zero bytes inside it are converted like other
    // characters.
    size_t len = length < 0 ? std::strlen(text) : (size_t)length;
    if (len == 0)
        return nullptr;
    // Every byte gives at most one unit; the spare units keep the terminator.
    size_t units = len + 10;
    utf16_t *out = (utf16_t *)std::calloc(units, sizeof(utf16_t));
    if (!out)
        return nullptr;
    const unsigned char *s = (const unsigned char *)text;
    utf16_t *t = out;
    if (utf8_to_utf16_buf(&s, s + len, &t, out + units - 1, 1) != UTF_OK) {
        std::free(out);
        return nullptr;
    }
    return out;
}

char *utf16_to_utf8_dup(const utf16_t *text, int length)
{
    if (!text)
        return nullptr;
    size_t len = 0;
    if (length < 0) {
        while (text[len])
            len++;
    } else {
        len = (size_t)length;
    }
    if (len == 0)
        return nullptr;
    // One unit needs at most three bytes and a surrogate pair four for two units, so the target
    // cannot run out. The zeroed spare bytes hold the terminator.
    size_t bytes = 4 * len + 10;
    unsigned char *out = (unsigned char *)std::calloc(bytes, 1);
    if (!out)
        return nullptr;
    const utf16_t *s = text;
    unsigned char *t = out;
    if (utf16_to_utf8_buf(&s, s + len, &t, out + bytes - 1, 1) != UTF_OK) {
        std::free(out);
        return nullptr;
    }
    return (char *)out;
}

int unicode_is_combining(unsigned unit)
{
    // No range starts below U+0300, and a value above 0xFFFF would index past level1.
    if (unit < 0x300 || unit > 0xFFFF)
        return 0;
    uint8_t k = kMarkTable.level1[unit >> 8];
    if (k == 0)
        return 0;
    if (k == 255)
        return 1;
    // Eight units share a byte, lowest bit first. For U+0301 the low byte is 0x01, which selects
    // byte 0, bit 1 of the page for high byte 0x03.
    return (kMarkTable.pages[k][(unit & 0xFF) >> 3] >> (unit & 7)) & 1;
}

int utf8_seq_at(const char *text, int index)
{
    if (!text || index < 0)
        return 0;
    const unsigned char *s = (const unsigned char *)text;
    int i = 0;
    // The walk starts at the beginning of the text on each call, because the place of a
    // continuation byte is known only from its lead. The cost therefore grows with the index. For
    // E2 82 AC the indexes 0, 1 and 2 give 2, -1 and -2.
    while (s[i]) {
        int c = lead_count(s[i]);
        if (c == 0) {
            if (i == index)
                return 0;
            i++;
            continue;
        }
        if (c < 0)
            return -3;
        // A terminator fails this test too, so the walk never passes the end.
        for (int k = 1; k <= c; k++)
            if ((s[i + k] & 0xC0) != 0x80)
                return -3;
        if (index == i)
            return c;
        if (index <= i + c)
            return index == i + c ? -2 : -1;
        i += c + 1;
    }
    return 0;
}

int utf8_classify(const char *text)
{
    if (!text)
        return 0;
    const unsigned char *s = (const unsigned char *)text;
    int multibyte = 0;
    int i = 0;
    while (s[i]) {
        // Shape alone decides: an overlong form or an encoded surrogate counts as well-formed
        // here, although utf8_to_utf16_buf rejects it.
        int c = lead_count(s[i]);
        if (c < 0)
            return 0;
        for (int k = 1; k <= c; k++)
            if ((s[i + k] & 0xC0) != 0x80)
                return 0;
        if (c > 0)
            multibyte = 1;
        i += c + 1;
    }
    return multibyte ? 2 : 1;
}

// Bytes and UTF-16 units of the character at s: a malformed byte is one of each.
static void utf8_char_size(const unsigned char *s, int *bytes, int *units)
{
    // The sizes set first serve both ASCII and malformed bytes, so an early return leaves valid
    // results and the callers' loops always move on. Only a four-byte character counts as two
    // units, its surrogate pair.
    int c = lead_count(s[0]);
    *bytes = 1;
    *units = 1;
    if (c <= 0)
        return;
    for (int k = 1; k <= c; k++)
        if ((s[k] & 0xC0) != 0x80)
            return;
    *bytes = c + 1;
    *units = c == 3 ? 2 : 1;
}

int utf8_offset_of_units(const char *text, int units)
{
    if (!text)
        return 0;
    const unsigned char *s = (const unsigned char *)text;
    int i = 0;
    // A four-byte character adds two units at once, so a count that falls between its halves ends
    // behind it: before such a character, units 1 and 2 both give offset 4.
    for (int seen = 0; s[i] && seen < units;) {
        int bytes, n;
        utf8_char_size(s + i, &bytes, &n);
        i += bytes;
        seen += n;
    }
    return i;
}

int utf8_units_before(const char *text, int offset)
{
    if (!text)
        return 0;
    const unsigned char *s = (const unsigned char *)text;
    int i = 0, units = 0;
    // An offset inside a character still counts all its units: offset 1 in a four-byte character
    // gives 2.
    while (s[i] && i < offset) {
        int bytes, n;
        utf8_char_size(s + i, &bytes, &n);
        i += bytes;
        units += n;
    }
    return units;
}

int utf8_is_combining_at(const char *text)
{
    int extra = utf8_seq_at(text, 0);
    // Single-byte characters cannot be marks, as the table starts at U+0300; malformed text ends
    // here too.
    if (extra <= 0)
        return 0;
    utf16_t units[4];
    const unsigned char *s = (const unsigned char *)text;
    utf16_t *t = units;
    if (utf8_to_utf16_buf(&s, s + extra + 1, &t, units + 4, 1) != UTF_OK || t == units)
        return 0;
    // Only the first unit is looked up. The table has no surrogates, so a character above U+FFFF
    // is never reported as a mark.
    return unicode_is_combining((uint16_t)units[0]);
}

int utf8_align_range(const char *text, int *start, int *length)
{
    if (!text || !start || !length)
        return 0;
    // Moves the start back to its lead byte and lengthens the range equally, so the end stays put.
    // In "a", C3, A9, "b", start 2 with length 1 becomes start 1 with length 2.
    while (*start > 0) {
        int at = utf8_seq_at(text, *start);
        if (at != -1 && at != -2)
            break;
        (*start)--;
        (*length)++;
    }
    int i = *start;
    // The end is computed afresh each round, because the body changes both start and length.
    while (i < *start + *length && text[i]) {
        int at = utf8_seq_at(text, i);
        if (at == -1 || at == -2) {
            // A continuation byte at the start (only possible at byte 0).
            (*start)++;
            (*length)--;
            i++;
        } else if (at <= 0) {
            // Single-byte characters and malformed bytes are passed one byte at a time and stay in
            // the range.
            i++;
        } else {
            int size = at + 1;
            // The range ended inside this character, so it grows to take in the rest.
            if (i + size > *start + *length)
                *length = i + size - *start;
            if (!utf8_is_combining_at(text + i)) {
                // A multibyte base takes along the multibyte marks that directly follow it, even
                // those beyond the end of the range.
                int j = i + size;
                while (text[j] && utf8_is_combining_at(text + j))
                    j += utf8_seq_at(text, j) + 1;
                if (j > *start + *length)
                    *length = j - *start;
                i = j;
            } else if (i > *start) {
                // A mark behind other text of the range stays where it is.
                i += size;
            } else {
                *start += size;
                *length -= size;
                // The mark at the start was cut off from its base, so start moves past it while
                // the end stays. Looking again from the new start drops a whole run of marks.
                i = *start;
            }
        }
        // Dropped marks can use up the range; start and length keep their changed values even when
        // the result is 0.
        if (*length <= 0)
            return 0;
    }
    return *length > 0 ? 1 : 0;
}
