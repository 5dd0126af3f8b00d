#include "core/encoding.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "core/dbcs.h"
#include "core/text.h"
#include "display/font.h"
#include "irc/services.h"
#include "shell/window.h"
#include "shell/winlookup.h"

namespace {

Window *default_first_window() { return win_list; }

const EncodingSeam default_seam = {
    win_find_by_hwnd, win_find_by_name, default_first_window, irc_is_channel_name, font_load_window_settings,
    win_font_codepage,
};

const EncodingSeam *seam = &default_seam;

// The code page of a window handle (when given) or of a charset; -1 when neither gives one.
int pick_codepage(HWND window, int charset)
{
    if (window) {
        Window *w = seam->find_by_hwnd(window);
        return w ? seam->window_codepage(w) : -1;
    }
    if (charset < 0)
        return -1;
    return charset_lookup(charset, 0);
}

// Before converting text in place: -1 when there is no text or no code page, 0 when the
// text is empty (nothing to do), else 1 with the code page in *codepage.
int conversion_start(HWND window, int charset, const char *text, int *codepage)
{
    if (!text)
        return -1;
    *codepage = pick_codepage(window, charset);
    if (*codepage < 0)
        return -1;
    return *text ? 1 : 0;
}

// Code page bytes to UTF-8 into out (a line buffer); 0 ok, -1 failed.
int cp_bytes_to_utf8(int codepage, const char *bytes, int length, char *out)
{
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
        if (g_dbcs_codepage == 932) {
            ok = 1;
            return;
        }
        old = text_set_codepage_for_dc(nullptr, 128);
        changed = 1;
        ok = g_dbcs_codepage == 932;
    }
    ~Cp932Guard()
    {
        if (changed)
            dbcs_set_codepage(old);
    }
};

inline bool sjis_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// JIS of the geta mark, written for pairs that have no counterpart.
const unsigned char jis_substitute[2] = {0x22, 0x2E};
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

void encoding_set_seam(const EncodingSeam *s)
{
    seam = s ? s : &default_seam;
}

int text_cp_to_utf8(HWND window, int charset, char *text)
{
    int codepage = 0;
    int start = conversion_start(window, charset, text, &codepage);
    if (start <= 0)
        return start;
    char out[BUF_LINE];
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
        if (utf16_to_cp(codepage, wide, units, out.data(), bytes) == bytes && bytes <= BUF_LINE_CAP) {
            memcpy(text, out.data(), (size_t)bytes);
            text[bytes] = 0;
            result = 0;
        }
    }
    free(wide);
    return result;
}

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
        int n = utf8_seq_at(text, i);
        if (n <= 0) {
            if (run_start < 0)
                run_start = i;
            i++;
            continue;
        }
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
    int adjust = trail < 0x9F;
    int row_offset = lead < 0xA0 ? 0x70 : 0xB0;
    int cell_offset = adjust ? (trail > 0x7F ? 0x20 : 0x1F) : 0x7E;
    int a = ((lead - row_offset) << 1) - adjust;
    int b = trail - cell_offset;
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
            if (!valid_trail || !sjis_pair_to_jis(c, trail, jis))
                memcpy(jis, jis_substitute, 2);
            out[w++] = jis[0];
            out[w++] = jis[1];
            // A byte that cannot end a pair is not swallowed: it is read again on its own.
            i += valid_trail ? 2 : 1;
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
    if (out_lf == in_lf && out_ends_lf == in_ends_lf)
        memcpy(text, out, (size_t)w + 1);
}

int text_jis_to_sjis(char *text)
{
    Cp932Guard cp;
    if (!cp.ok)
        return -1;
    int result = cp.changed ? cp.old : -1;
    if (!text)
        return result;

    const unsigned char *s = (const unsigned char *)text;
    unsigned char out[BUF_LINE];
    memset(out, 0, sizeof out);
    int w = 0;
    enum { SINGLE, DOUBLE, KATAKANA } mode = SINGLE;
    int i = 0;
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
            out[w++] = (unsigned char)(c + 0x80);
            i++;
            continue;
        }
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

// ---------------------------------------------------------------- outgoing lines

namespace {

struct ParsedCommand {
    int has_target;
    char target[BUF_LINE];
    char prefix[BUF_LINE];  // up to and including the ':' that starts the text
    char text[BUF_LINE];
};

// Splits a server command of the kinds that carry text: 1 ok, 0 not one of them.
int parse_command(const char *line, ParsedCommand *out)
{
    static const struct { const char *word; int target; } commands[] = {
        {"PRIVMSG ", 1}, {"NOTICE ", 1}, {"PART ", 1}, {"TOPIC ", 1}, {"KICK ", 1}, {"AWAY ", 0}, {"PING ", 0},
    };
    const char *p = line;
    while (*p == ' ')
        p++;
    if (!*p)
        return 0;
    int found = -1;
    for (int i = 0; i < (int)(sizeof commands / sizeof commands[0]); i++)
        if (strncasecmp(p, commands[i].word, strlen(commands[i].word)) == 0) {
            found = i;
            break;
        }
    if (found < 0)
        return 0;
    const char *q = p + strlen(commands[found].word);
    while (*q == ' ')
        q++;
    if (!*q)
        return 0;
    out->has_target = commands[found].target;
    out->target[0] = 0;
    if (out->has_target) {
        const char *end = strchr(q, ' ');
        if (!end)
            return 0;
        size_t n = (size_t)(end - q);
        const char *comma = (const char *)memchr(q, ',', n);
        if (comma)
            n = (size_t)(comma - q);
        memcpy(out->target, q, n);
        out->target[n] = 0;
        q = end;
        while (*q == ' ')
            q++;
        if (!*q)
            return 0;
    }
    const char *colon = strchr(q, ':');
    if (!colon)
        return 0;
    size_t prefix_len = (size_t)(colon + 1 - line);
    memcpy(out->prefix, line, prefix_len);
    out->prefix[prefix_len] = 0;
    buf_copy(out->text, colon + 1);
    return 1;
}

// Converts only the text of a parsed line and rebuilds it; a line that would reach 4150
// characters is left as it was.
void convert_text_part(char *line, const ParsedCommand &cmd, HWND window, int charset, int utf8)
{
    char text[BUF_LINE];
    buf_copy(text, cmd.text);
    if (utf8)
        text_mixed_to_utf8(window, charset, text);
    else
        text_sjis_to_jis(text);
    if (strlen(cmd.prefix) + strlen(text) < (size_t)BUF_LINE_CAP) {
        char rebuilt[BUF_LINE];
        buf_copy(rebuilt, cmd.prefix);
        buf_append(rebuilt, text);
        memcpy(line, rebuilt, strlen(rebuilt) + 1);
    }
}

}  // namespace

int irc_encode_outgoing(HWND window, ServerConnection *conn, char *line, int flags)
{
    if (!line || !*line)
        return -1;

    if (flags & ENC_SJIS_TO_JIS) {
        if (!(flags & ENC_JAPANESE))
            return 0;
        if (window) {
            Window *w = seam->find_by_hwnd(window);
            if (!w || w->fontCharset != 128)
                return -1;
        } else {
            Window *w = seam->first_window();
            while (w && w->fontCharset != 128)
                w = w->next;
            if (!w)
                return -1;
        }
        text_sjis_to_jis(line);
        return 0;
    }

    ParsedCommand cmd;
    Window *target_window = nullptr;
    if (flags & ENC_PARSE) {
        if (!parse_command(line, &cmd))
            return -1;
        if (cmd.has_target)
            target_window = seam->find_by_name(cmd.target, conn);
        if (target_window)
            window = target_window->hwnd;
    }

    Window *record = window ? seam->find_by_hwnd(window) : nullptr;
    if (!record)
        window = nullptr;
    Window blank;  // the settings a window of the target's name would get
    int use_utf8 = 0;
    if (!record && (flags & ENC_PARSE) && cmd.has_target) {
        memset(&blank, 0, sizeof blank);
        buf_copy(blank.name, cmd.target);
        if (seam->is_channel_name(cmd.target, conn)) {
            blank.kind = 1;
        } else {
            blank.kind = 2;
            blank.subtype = 1;
        }
        blank.connection = conn;
        if (!seam->load_window_font(&blank))
            return -1;
        if ((flags & ENC_UTF8) && blank.encoding == 2)
            use_utf8 = 1;
        else if (!((flags & ENC_JAPANESE) && blank.fontCharset == 128))
            return -1;
        record = &blank;
        window = nullptr;
    } else {
        if (!record) {
            if (!conn)
                return -1;
            window = conn->status_window;
            record = window ? seam->find_by_hwnd(window) : nullptr;
            if (!record)
                return -1;
        }
        if ((flags & ENC_UTF8) && record->encoding == 2)
            use_utf8 = 1;
        else if (!(flags & ENC_JAPANESE) || record->fontCharset != 128)
            return -1;
    }

    int charset = record->fontCharset;
    if (!(flags & ENC_PARSE)) {
        if (use_utf8 && (flags & ENC_UTF8))
            text_mixed_to_utf8(window, charset, line);
        else if (flags & ENC_JAPANESE)
            text_sjis_to_jis(line);
        return 0;
    }
    const char *server_charset = conn ? conn->charset_text : "";
    if (flags & ENC_UTF8) {
        if (strstr(server_charset, "utf-8"))
            text_mixed_to_utf8(window, charset, line);
        else
            convert_text_part(line, cmd, window, charset, 1);
        return 0;
    }
    if (!(flags & ENC_JAPANESE))
        return 0;
    if (strstr(server_charset, "jis"))
        text_sjis_to_jis(line);
    else
        convert_text_part(line, cmd, window, charset, 0);
    return 0;
}
