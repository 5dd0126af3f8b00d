/*
 * Converts line buffers in place between Windows code pages and UTF-8, and between Shift-JIS and
 * ISO-2022-JP. The code-page functions first settle a code page, from a window through the
 * installed seam or from a charset through the table, then go by way of UTF-16 and write the text
 * back only when the whole result fits. The mixed conversion applies this to just the stretches
 * that are not UTF-8. The Japanese functions use arithmetic on byte pairs instead and hold the
 * shared multibyte code page at 932 while they run.
 */
#include "core/encoding.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "core/dbcs.h"
#include "core/text.h"

namespace {

struct CharsetRow {
    int charset, bytes, codepage;
};

const CharsetRow charset_table[] = {
    {1, 2, 0},      {77, 1, 2},     {255, 1, 1},    {2, 1, 42},     {222, 1, 874},  {128, 2, 932},  {134, 2, 936},
    {129, 2, 949},  {136, 2, 950},  {238, 1, 1250}, {204, 1, 1251}, {0, 1, 1252},   {161, 1, 1253}, {162, 1, 1254},
    {177, 1, 1255}, {178, 1, 1256}, {186, 1, 1257}, {163, 2, 1258}, {130, 2, 1361},
};

// Until the program installs its own, no window is known and no name is a channel.
Window *no_window_by_hwnd(HWND) { return nullptr; }
Window *no_window_by_name(const char *, ServerConnection *) { return nullptr; }
Window *no_first_window() { return nullptr; }
int no_channel(const char *, ServerConnection *) { return 0; }
int no_window_font(Window *) { return 0; }
int no_codepage(Window *) { return -1; }

// program_seam is what a null argument to encoding_set_seam returns to; seam is the one in use.
// Both start at the neutral table, so lookups made before installation still have functions to
// call.
const EncodingSeam *program_seam = &encoding_neutral_seam;
const EncodingSeam *seam = &encoding_neutral_seam;

// The code page of a window handle (when given) or of a charset; -1 when neither gives one.
int pick_codepage(HWND window, int charset)
{
    // A handle takes precedence over the charset: one that names no window gives -1 and does not
    // fall back to the charset.
    if (window) {
        Window *w = seam->find_by_hwnd(window);
        return w ? seam->window_codepage(w) : -1;
    }
    if (charset < 0)
        return -1;
    // A charset missing from the table yields 0, which the platform conversions take as the ANSI
    // code page, so only a negative charset fails.
    return charset_lookup(charset, 0);
}

// Before converting text in place: -1 when there is no text or no code page, 0 when the
// text is empty (nothing to do), else 1 with the code page in *codepage.
int conversion_start(HWND window, int charset, const char *text, int *codepage)
{
    if (!text)
        return -1;
    *codepage = pick_codepage(window, charset);
    // Tested before the empty text, so an empty line without a code page still gives -1.
    if (*codepage < 0)
        return -1;
    return *text ? 1 : 0;
}

// Code page bytes to UTF-8 into out (a line buffer); 0 ok, -1 failed.
int cp_bytes_to_utf8(int codepage, const char *bytes, int length, char *out)
{
    // The first call only measures; the second must produce exactly that many units or the
    // conversion counts as failed.
    int units = cp_to_utf16(codepage, bytes, length, nullptr, 0);
    if (units <= 0)
        return -1;
    std::vector<utf16_t> wide((size_t)units + 1);
    if (cp_to_utf16(codepage, bytes, length, wide.data(), units) != units)
        return -1;
    wide[(size_t)units] = 0;
    char *utf8 = utf16_to_utf8_dup(wide.data(), units);
    if (!utf8)
        return -1;
    // Too long a result fails instead of being cut, because a cut here could split a character.
    int ok = (int)strlen(utf8) <= BUF_LINE_CAP;
    if (ok)
        memcpy(out, utf8, strlen(utf8) + 1);
    free(utf8);
    return ok ? 0 : -1;
}

// Keeps the multibyte code page at 932 for the life of the guard and restores the old one
// on every way out.
struct Cp932Guard {
    int old = 0;
    int changed = 0;
    int ok = 0;
    Cp932Guard()
    {
        // With 932 already in force nothing is changed, so the destructor has nothing to restore
        // and text_jis_to_sjis reports -1.
        if (g_dbcs_codepage == 932) {
            ok = 1;
            return;
        }
        old = dbcs_set_codepage(charset_lookup(128, 0));
        changed = 1;
        // Read back from the global because the switch may not take effect; callers must test ok
        // before converting.
        ok = g_dbcs_codepage == 932;
    }
    ~Cp932Guard()
    {
        if (changed)
            dbcs_set_codepage(old);
    }
};

// Bytes 0xA0 to 0xDF lie between the two lead ranges because Shift-JIS uses 0xA1 to 0xDF for
// single-byte katakana.
inline bool sjis_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// JIS of the geta mark, written for pairs that have no counterpart.
const unsigned char jis_substitute[2] = {0x22, 0x2E};
// The same mark in Shift-JIS, as jis_pair_to_sjis would compute it: (0x22 + 1) >> 1 is 0x11, plus
// 0x70 gives 0x81, and 0x2E + 0x7E gives 0xAC.
const unsigned char sjis_substitute[2] = {0x81, 0xAC};

int count_lf(const char *s, int *ends_with_lf)
{
    int n = 0;
    size_t len = strlen(s);
    for (size_t i = 0; i < len; i++)
        n += s[i] == '\n';
    *ends_with_lf = len > 0 && s[len - 1] == '\n';
    return n;
}

}  // namespace

int charset_lookup(int charset, int mode)
{
    for (const CharsetRow &row : charset_table)
        if (row.charset == charset)
            return mode == 1 ? row.bytes : row.codepage;
    return 0;
}

const EncodingSeam encoding_neutral_seam = {
    no_window_by_hwnd, no_window_by_name, no_first_window, no_channel, no_window_font, no_codepage,
};

void encoding_install_seam(const EncodingSeam *s)
{
    // Sets both pointers, so installing also ends a replacement made with encoding_set_seam. Only
    // the pointer is kept: the table must outlive its use.
    program_seam = s ? s : &encoding_neutral_seam;
    seam = program_seam;
}

void encoding_set_seam(const EncodingSeam *s)
{
    seam = s ? s : program_seam;
}

const EncodingSeam *encoding_seam()
{
    return seam;
}

int text_cp_to_utf8(HWND window, int charset, char *text)
{
    int codepage = 0;
    int start = conversion_start(window, charset, text, &codepage);
    if (start <= 0)
        return start;
    char out[BUF_LINE];
    // Converted into a separate buffer, so a failure leaves the caller's text as it was.
    if (cp_bytes_to_utf8(codepage, text, (int)strlen(text), out) != 0)
        return -1;
    memcpy(text, out, strlen(out) + 1);
    return 0;
}

int text_utf8_to_cp(HWND window, int charset, char *text)
{
    int codepage = 0;
    int start = conversion_start(window, charset, text, &codepage);
    if (start <= 0)
        return start;
    utf16_t *wide = utf8_to_utf16_dup(text, -1);
    if (!wide)
        return -1;
    int units = 0;
    while (wide[units])
        units++;
    int bytes = utf16_to_cp(codepage, wide, units, nullptr, 0);
    int result = -1;
    if (bytes > 0) {
        std::vector<char> out((size_t)bytes + 1);
        // The text is overwritten only after the full conversion has succeeded and is known to
        // fit.
        if (utf16_to_cp(codepage, wide, units, out.data(), bytes) == bytes && bytes <= BUF_LINE_CAP) {
            memcpy(text, out.data(), (size_t)bytes);
            text[bytes] = 0;
            result = 0;
        }
    }
    free(wide);
    return result;
}

// Walks the text once, copying UTF-8 sequences as they stand and gathering the other bytes into a
// run, which flush converts as a whole. Whole runs matter because a double-byte character must
// reach the converter with both its bytes.
int text_mixed_to_utf8(HWND window, int charset, char *text)
{
    if (!text)
        return 0;
    char out[BUF_LINE] = "";
    int out_len = 0;
    int run_start = -1;
    int length = (int)strlen(text);

    auto append = [&](const char *bytes, int n) {
        int room = BUF_LINE_CAP - out_len;
        if (n > room)
            n = room;
        if (n > 0) {
            memcpy(out + out_len, bytes, (size_t)n);
            out_len += n;
            out[out_len] = 0;
        }
    };
    auto flush = [&](int end) {
        if (run_start < 0)
            return;
        char run[BUF_LINE];
        int n = end - run_start;
        if (n > BUF_LINE_CAP)
            n = BUF_LINE_CAP;
        memcpy(run, text + run_start, (size_t)n);
        run[n] = 0;
        // The conversion overwrites run, so the original bytes are kept for the case where the
        // result is not accepted as UTF-8.
        char raw[BUF_LINE];
        memcpy(raw, run, (size_t)n + 1);
        if (text_cp_to_utf8(window, charset, run) == 0 && utf8_classify(run) > 0) {
            // Bounded on a character boundary, so the cut never leaves half a character.
            int len = (int)strlen(run);
            int room = BUF_LINE_CAP - out_len;
            if (len > room) {
                len = room;
                while (len > 0 && ((unsigned char)run[len] & 0xC0) == 0x80)
                    len--;
            }
            append(run, len);
        } else
            append(raw, n);
        run_start = -1;
    };

    int i = 0;
    while (i < length) {
        if (out_len > BUF_LINE_CAP) {
            run_start = -1;
            break;
        }
        // n counts the bytes after the first: a three-byte character gives 2, and n + 1 bytes are
        // copied.
        int n = utf8_seq_at(text, i);
        if (n <= 0) {
            if (run_start < 0)
                run_start = i;
            i++;
            continue;
        }
        // The pending run comes before this character, so it must be written first to keep the
        // order.
        flush(i);
        if (n + 1 > BUF_LINE_CAP - out_len)
            break;  // a character that does not fit whole ends the line
        append(text + i, n + 1);
        i += n + 1;
    }
    flush(i);
    memcpy(text, out, (size_t)out_len + 1);
    return 0;
}

// ---------------------------------------------------------------- Japanese

int sjis_pair_to_jis(unsigned char lead, unsigned char trail, unsigned char out[2])
{
    if (!sjis_lead(lead) || trail < 0x40 || trail > 0xFC || trail == 0x7F)
        return 0;
    // Each lead byte covers two JIS rows. Trails below 0x9F belong to the first, odd row, hence
    // the 1 taken off.
    int adjust = trail < 0x9F;
    int row_offset = lead < 0xA0 ? 0x70 : 0xB0;
    // Trail 0x7F is unused, so trails above it shift by one more: 0x7E gives 0x5F and 0x80 gives
    // 0x60. For the pair 0x82 0xA0, a is 0x12 << 1 = 0x24 and b is 0xA0 - 0x7E = 0x22.
    int cell_offset = adjust ? (trail > 0x7F ? 0x20 : 0x1F) : 0x7E;
    int a = ((lead - row_offset) << 1) - adjust;
    int b = trail - cell_offset;
    // Leads from 0xF0 up fail here: 0xF0 gives at least 0x7F, beyond the last JIS row.
    if (a < 0x21 || a > 0x7E || b < 0x21 || b > 0x7E)
        return 0;
    out[0] = (unsigned char)a;
    out[1] = (unsigned char)b;
    return 1;
}

int jis_pair_to_sjis(unsigned char first, unsigned char second, unsigned char out[2])
{
    if (first < 0x21 || first > 0x7E || second < 0x21 || second > 0x7E)
        return 0;
    // The offset jumps at 0x5F to step over the single-byte range: 0x5E gives lead 0x9F and 0x5F
    // gives 0xE0.
    int row_offset = first < 0x5F ? 0x70 : 0xB0;
    int cell_offset = (first & 1) ? (second > 0x5F ? 0x20 : 0x1F) : 0x7E;
    out[0] = (unsigned char)(((first + 1) >> 1) + row_offset);
    out[1] = (unsigned char)(second + cell_offset);
    return 1;
}

int text_detect_sjis(const unsigned char *bytes, int length)
{
    if (!bytes)
        return -1;
    int i = 0;
    while (i < length) {
        unsigned char c = bytes[i];
        // ASCII and single-byte katakana prove nothing either way, so the scan moves on.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xDF)) {
            i++;
            continue;
        }
        if (c == 0x80 || c >= 0xF0)
            return 0;
        // 0x81-0x9F or 0xE0-0xEF: a two-byte character.
        if (i + 1 >= length)
            return -1;
        unsigned char d = bytes[i + 1];
        if (d < 0x40 || d > 0xFC)
            return 0;
        if (c <= 0x9F) {
            // EUC-JP also uses 0x8E and 0x8F before bytes over 0xA0, so such a pair decides
            // nothing. Any other accepted pair led by 0x81 to 0x9F settles for Shift-JIS at once.
            if ((c == 0x8E || c == 0x8F) && d > 0xA0) {
                i += 2;
                continue;
            }
            return 1;
        }
        i += 2;
    }
    return -1;
}

void text_sjis_to_jis(char *text)
{
    if (!text || !*text)
        return;
    int length = (int)strlen(text);
    // Only a definite no stops the conversion; undecided text goes on.
    if (text_detect_sjis((const unsigned char *)text, length) == 0)
        return;
    Cp932Guard cp;
    if (!cp.ok)
        return;

    int in_ends_lf;
    int in_lf = count_lf(text, &in_ends_lf);

    static const unsigned char esc_on[3] = {0x1B, 0x24, 0x42};
    static const unsigned char esc_off[3] = {0x1B, 0x28, 0x42};
    unsigned char out[BUF_LINE];
    memset(out, 0, sizeof out);
    int w = 0;
    int two_byte = 0;
    const unsigned char *s = (const unsigned char *)text;
    int i = 0;
    // Worst step: escape in, a pair, escape out.
    const int worst = 3 + 2 + 3;
    // Reserving the worst step also leaves room for the closing escape if the loop stops between
    // two pairs.
    while (i < length && w + worst <= BUF_LINE_CAP) {
        unsigned char c = s[i];
        if (sjis_lead(c)) {
            if (i + 1 >= length) {
                // A lead byte at the very end: copied alone, and the walk ends.
                if (two_byte) {
                    memcpy(out + w, esc_off, 3);
                    w += 3;
                    two_byte = 0;
                }
                out[w++] = c;
                i++;
                break;
            }
            if (!two_byte) {
                memcpy(out + w, esc_on, 3);
                w += 3;
                two_byte = 1;
            }
            unsigned char jis[2];
            unsigned char trail = s[i + 1];
            int valid_trail = trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
            // The detector may have answered at an earlier pair, so leads without a JIS row can
            // still turn up here and get the substitute.
            if (!valid_trail || !sjis_pair_to_jis(c, trail, jis))
                memcpy(jis, jis_substitute, 2);
            out[w++] = jis[0];
            out[w++] = jis[1];
            // A byte that cannot end a pair is not swallowed: it is read again on its own.
            i += valid_trail ? 2 : 1;
            // Neighbouring pairs share one escape: 0x82 0xA0 alone becomes 1B 24 42 24 22 1B 28
            // 42, and a second pair would add only two bytes.
            if (i >= length || !sjis_lead(s[i])) {
                memcpy(out + w, esc_off, 3);
                w += 3;
                two_byte = 0;
            }
            continue;
        }
        if (c == '\r') {
            out[w++] = '\n';
            i += (i + 1 < length && s[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        out[w++] = c;
        i++;
    }
    if (two_byte) {
        memcpy(out + w, esc_off, 3);
        w += 3;
    }
    out[w] = 0;

    int out_ends_lf;
    int out_lf = count_lf((const char *)out, &out_ends_lf);
    // The result is dropped if the line feeds no longer match. "a\r\n" becomes "a\n" and passes
    // with one in each; "a\rb" gains one and stays unconverted.
    if (out_lf == in_lf && out_ends_lf == in_ends_lf)
        memcpy(text, out, (size_t)w + 1);
}

int text_jis_to_sjis(char *text)
{
    Cp932Guard cp;
    if (!cp.ok)
        return -1;
    // Taken before the null test, so a null text still reports the code page.
    int result = cp.changed ? cp.old : -1;
    if (!text)
        return result;

    const unsigned char *s = (const unsigned char *)text;
    unsigned char out[BUF_LINE];
    memset(out, 0, sizeof out);
    int w = 0;
    enum { SINGLE, DOUBLE, KATAKANA } mode = SINGLE;
    int i = 0;
    // No step writes more than two bytes, so this bound keeps the terminator inside the buffer.
    while (s[i] && w + 2 <= BUF_LINE_CAP) {
        unsigned char c = s[i];
        // An escape counts only when both of its bytes are there.
        if (c == 0x1B && s[i + 1] && s[i + 2]) {
            unsigned char a = s[i + 1], b = s[i + 2];
            if (a == 0x28 && (b == 0x42 || b == 0x4A)) {
                mode = SINGLE;
                i += 3;
                continue;
            }
            if (a == 0x28 && b == 0x49) {
                mode = KATAKANA;
                i += 3;
                continue;
            }
            if (a == 0x24 && (b == 0x40 || b == 0x42 || b == 0x44)) {
                mode = DOUBLE;
                i += 3;
                continue;
            }
        }
        // Control bytes and bytes above 0x7E are not pair bytes even in this mode; they fall
        // through and are copied singly.
        if (mode == DOUBLE && c >= 0x21 && c <= 0x7E) {
            if (!s[i + 1]) {
                // The first byte of a pair at the very end: copied alone, and the walk ends.
                out[w++] = c;
                break;
            }
            unsigned char sj[2];
            if (!jis_pair_to_sjis(c, s[i + 1], sj))
                memcpy(sj, sjis_substitute, 2);
            out[w++] = sj[0];
            out[w++] = sj[1];
            i += 2;
            continue;
        }
        if (mode == KATAKANA && c >= 0x21 && c <= 0x5F) {
            // Seven-bit katakana moves to its Shift-JIS byte, for example 0x31 to 0xB1.
            out[w++] = (unsigned char)(c + 0x80);
            i++;
            continue;
        }
        // A bare line feed gains a carriage return; one that already follows a carriage return is
        // copied as it is.
        if (c == '\n' && (i == 0 || s[i - 1] != '\r')) {
            out[w++] = '\r';
            out[w++] = '\n';
            i++;
            continue;
        }
        out[w++] = c;
        i++;
    }
    out[w] = 0;
    memcpy(text, out, (size_t)w + 1);
    return result;
}
