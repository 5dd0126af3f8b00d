/*
 * Copies, appends and cuts text in fixed-size buffers, and edits texts in place: control codes,
 * quotes, repeated characters and folder paths. The sized functions turn a size into an allocated
 * size and a smaller usable capacity, then share the bounded helpers, which zero everything after
 * the text. The known forms take the size as the exact array length instead. The editors mostly
 * read with one pointer and write with another that never overtakes it, so they need no second
 * buffer.
 */
#include "core/text.h"

#include <cstring>

#include "core/colour_code.h"
#include "core/dbcs.h"
#include "core/lang.h"
#include "core/options.h"
#include "core/utf8.h"

namespace {

// Standard kinds are always allocated at their larger size, whichever number is given.
int allocated_size(int size)
{
    // 256 and 306 both give 306. A caller passing 256 to a sized function must therefore own 306
    // bytes, because the tail is zeroed up to there.
    switch (size) {
    case BUF_NAME_CAP:
        return BUF_NAME;
    case BUF_PATH_CAP:
        return BUF_PATH;
    case BUF_LINE_CAP:
        return BUF_LINE;
    default:
        return size;
    }
}

int capacity_of(int size)
{
    switch (size) {
    case BUF_NAME_CAP:
    case BUF_NAME:
        return BUF_NAME_CAP;
    case BUF_PATH_CAP:
    case BUF_PATH:
        return BUF_PATH_CAP;
    case BUF_LINE_CAP:
    case BUF_LINE:
        return BUF_LINE_CAP;
    default:
        // Other sizes lose one byte to the NUL, and zero or negative sizes hold nothing.
        return size > 0 ? size - 1 : 0;
    }
}

// Copy into a buffer of a known allocated size `alloc` holding at most `cap` characters:
// the tail is zeroed, so the text is always terminated. Overlap is allowed.
void copy_bounded(char *dst, int alloc, int cap, const char *src)
{
    // strnlen stops at cap, so a source without a NUL in its first cap bytes is not read beyond
    // them.
    size_t n = src ? strnlen(src, (size_t)cap) : 0;
    if (n)
        std::memmove(dst, src, n);
    std::memset(dst + n, 0, (size_t)(alloc - (int)n));
}

void append_bounded(char *dst, int alloc, int cap, const char *src)
{
    // A text already at or over cap leaves no room: nothing is added, and the memset below cuts it
    // to cap.
    size_t len = strnlen(dst, (size_t)cap);
    size_t room = (size_t)cap - len;
    size_t n = src && room ? strnlen(src, room) : 0;
    if (n)
        std::memmove(dst + len, src, n);
    std::memset(dst + len + n, 0, (size_t)alloc - len - n);
}

void truncate_bounded(char *text, int alloc, int cap, int max)
{
    size_t len = strnlen(text, (size_t)cap);
    size_t cut = len;
    if (max < 0)
        cut = 0;
    else if ((size_t)max < cut)
        cut = (size_t)max;
    // Zeroing starts at the cut even when max is beyond the text, so anything past cap goes as
    // well. A negative max empties the text.
    std::memset(text + cut, 0, (size_t)alloc - cut);
}

bool is_code_selected(unsigned char c, int flags)
{
    switch (c) {
    case CODE_BOLD:
        return flags & 1;
    case CODE_UNDERLINE:
        return flags & 2;
    case CODE_REVERSE:
        return flags & 4;
    case CODE_COLOUR:
        return flags & 8;
    case CODE_TAB:
        return flags & 16;
    case CODE_PLAIN:
        return flags == 15 || flags == 31;
    default:
        return false;
    }
}

bool is_code_byte(unsigned char c)
{
    return c == CODE_BOLD || c == CODE_COLOUR || c == CODE_TAB || c == CODE_PLAIN ||
           c == CODE_REVERSE || c == CODE_UNDERLINE;
}

int count_selected_codes(const char *text, int flags)
{
    int count = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++)
        if (is_code_selected(*p, flags))
            count++;
    return count;
}

}  // namespace

int buf_capacity(const char *buf, int size) { return buf ? capacity_of(size) : 0; }

int buf_capacity_known(int size)
{
    // An array of exactly 256, 1024 or 4150 bytes must still keep room for its NUL.
    int cap = capacity_of(size);
    // For 256, capacity_of answers 256, which is more than 255, so 255 is returned. For 306 it
    // answers 256, which stands.
    return cap > size - 1 ? (size > 0 ? size - 1 : 0) : cap;
}

void buf_clear(char *buf, int size)
{
    if (!buf)
        return;
    if (size > BUF_UNKNOWN_SIZE)
        std::memset(buf, 0, (size_t)allocated_size(size));
    else
        buf[0] = 0;
}

void buf_clear_known(char *buf, int size)
{
    if (buf && size > 0)
        std::memset(buf, 0, (size_t)size);
}

void buf_copy(char *dst, int size, const char *src)
{
    if (!dst)
        return;
    if (size > BUF_UNKNOWN_SIZE) {
        copy_bounded(dst, allocated_size(size), capacity_of(size), src);
    } else if (src) {
        // With an unknown size only the text and its NUL are written; the bytes after it stay as
        // they were.
        std::memmove(dst, src, std::strlen(src) + 1);
    } else {
        dst[0] = 0;
    }
}

void buf_copy_known(char *dst, int size, const char *src)
{
    if (dst && size > 0)
        copy_bounded(dst, size, buf_capacity_known(size), src);
}

void buf_copy_text_known(char *dst, int size, const char *src)
{
    if (!dst || size <= 0)
        return;
    const size_t n = src ? strnlen(src, (size_t)buf_capacity_known(size)) : 0;
    if (n)
        std::memcpy(dst, src, n);
    // n is at most size - 1, so the end mark always falls inside the array. A null source gives an
    // empty text.
    dst[n] = 0;
}

void buf_append(char *dst, int size, const char *src)
{
    if (!dst)
        return;
    if (size > BUF_UNKNOWN_SIZE) {
        append_bounded(dst, allocated_size(size), capacity_of(size), src);
    } else if (src) {
        size_t len = std::strlen(dst);
        std::memmove(dst + len, src, std::strlen(src) + 1);
    }
}

void buf_append_known(char *dst, int size, const char *src)
{
    if (dst && size > 0)
        append_bounded(dst, size, buf_capacity_known(size), src);
}

void buf_truncate(char *text, int size, int max)
{
    if (!text)
        return;
    if (size > BUF_UNKNOWN_SIZE) {
        truncate_bounded(text, allocated_size(size), capacity_of(size), max);
    } else {
        size_t len = std::strlen(text);
        if (max < 0)
            max = 0;
        if ((size_t)max < len)
            text[max] = 0;
    }
}

void buf_truncate_known(char *text, int size, int max)
{
    if (text && size > 0)
        truncate_bounded(text, size, buf_capacity_known(size), max);
}

int path_trim_trailing(char *path)
{
    if (!path || !*path)
        return 0;
    // Slashes are turned before the trim so that trailing '/' is removed and counted too. "C:/dir/
    // /" becomes "C:\dir" and returns 2; the blank between is dropped uncounted.
    for (char *p = path; *p; p++)
        if (*p == '/')
            *p = '\\';
    int removed = 0;
    size_t len = std::strlen(path);
    while (len > 0 && (path[len - 1] == '\\' || path[len - 1] == ' ')) {
        if (path[len - 1] == '\\')
            removed++;
        path[--len] = 0;
    }
    return removed;
}

int path_add_trailing_slash(char *path)
{
    if (!path || !*path)
        return 0;
    int removed = path_trim_trailing(path);
    // A path buffer that is already full keeps its text without the backslash.
    size_t len = std::strlen(path);
    // A lone "\" is trimmed to nothing with removed at 1 and gets its backslash back, so the root
    // survives. A path of blanks only has removed at 0 and stays empty. The longest text extended
    // has 1072 characters, with the backslash at 1072 and the NUL at 1073.
    if ((*path || removed > 0) && len + 1 < (size_t)BUF_PATH) {
        path[len] = '\\';
        path[len + 1] = 0;
    }
    return removed;
}

int text_strip_codes(char *text, int flags)
{
    if (!text || !*text)
        return 0;
    // In well-formed UTF-8 every byte of a multibyte character is 0x80 or above, so the
    // protection of those bytes reduces to a byte test.
    bool utf8_protect = g_lang_utf > 0 && utf8_classify(text) == 2;
    // The user's flags must be loaded before counting, since the count depends on them. With the
    // limit on and set to 3, a text with three selected codes is left alone and one with four
    // loses them all.
    if (flags < 0) {
        flags = option_get(OPT_STRIP_FLAGS);
        if (option_get(OPT_STRIP_LIMIT_ON) &&
            count_selected_codes(text, flags) <= option_get(OPT_STRIP_LIMIT))
            return 0;
    }
    if (flags <= 0)
        return 0;
    bool multibyte = g_lang_multibyte > 0;
    int removed = 0;
    char *out = text;
    const char *p = text;
    while (*p) {
        unsigned char c = (unsigned char)*p;
        bool keep = !is_code_selected(c, flags) || (utf8_protect && c >= 0x80) ||
                    (multibyte && (dbcs_is_lead_byte(g_dbcs_codepage, c) ||
                                   dbcs_is_trail_byte(g_dbcs_codepage, c)));
        if (keep) {
            *out++ = *p++;
            continue;
        }
        removed++;
        // The colour numbers go together with their code, yet the whole counts as one removal.
        if (c == CODE_COLOUR)
            p += 1 + text_parse_colour_code(p, nullptr, nullptr, 0, 0);
        else
            p++;
    }
    *out = 0;
    return removed;
}

int text_has_codes(const char *text, int utf8_aware)
{
    if (!text)
        return 0;
    bool multibyte = g_lang_multibyte > 0;
    const unsigned char *p = (const unsigned char *)text;
    while (*p) {
        if (utf8_aware && *p >= 0xC0) {
            // Pass over the continuation bytes of the character.
            p++;
            // A NUL is not a continuation byte, so a character cut off at the end of the text
            // cannot carry the loop past it.
            while ((*p & 0xC0) == 0x80)
                p++;
            continue;
        }
        if (multibyte && dbcs_is_lead_byte(g_dbcs_codepage, p[0]) &&
            dbcs_is_trail_byte(g_dbcs_codepage, p[1])) {
            p += 2;
            continue;
        }
        if (is_code_byte(*p))
            return 1;
        p++;
    }
    return 0;
}

void text_remove_char(char *text, char c)
{
    if (!text || !c)
        return;
    char *out = text;
    for (const char *p = text; *p; p++)
        if (*p != c)
            *out++ = *p;
    *out = 0;
}

void text_remove_chars(char *text, const char *set)
{
    if (!text || !set)
        return;
    for (; *set && *text; set++)
        text_remove_char(text, *set);
}

void text_quote(char *text)
{
    if (!text)
        return;
    size_t len = std::strlen(text);
    if (len == 0) {
        std::strcpy(text, "\"\"");
        return;
    }
    // A lone quote counts as both the opening and the closing one and stays as it is.
    if (len == 1 && text[0] == '"')
        return;
    if (text[0] != '"') {
        // len + 1 moves the NUL along. Only missing quotes are added, so a text that already ends
        // in one gains just the front one.
        std::memmove(text + 1, text, len + 1);
        text[0] = '"';
        len++;
    }
    if (text[len - 1] != '"') {
        text[len] = '"';
        text[len + 1] = 0;
    }
}

int text_quote(char *text, int size)
{
    if (!text)
        return 0;
    if (size > BUF_UNKNOWN_SIZE) {
        size_t len = std::strlen(text);
        // Counts the quotes that text_quote would add. In a name buffer, 255 plain characters
        // would need 257 and are refused; with an opening quote already there they need 256 and
        // fit.
        size_t added = len == 0 ? 2 : (size_t)(text[0] != '"') + (size_t)(text[len - 1] != '"');
        if (len + added > (size_t)capacity_of(size))
            return 0;
    }
    text_quote(text);
    return 1;
}

void text_unquote(char *text)
{
    if (!text)
        return;
    // Each end is handled on its own, so an unpaired quote goes too. Blanks after the opening
    // quote are dropped but those before the closing one stay.
    if (text[0] == '"') {
        size_t skip = 1;
        while (text[skip] == ' ')
            skip++;
        std::memmove(text, text + skip, std::strlen(text + skip) + 1);
    }
    size_t len = std::strlen(text);
    if (len > 0 && text[len - 1] == '"')
        text[len - 1] = 0;
}

void text_collapse_char(char *text, char c)
{
    if (!text || !c)
        return;
    char *out = text;
    const char *p = text;
    while (*p == c)
        p++;
    while (*p) {
        if (*p == c) {
            while (*p == c)
                p++;
            // The separator is written only when something follows, which drops a trailing run.
            // With ',' the text ",,a,,b," becomes "a,b".
            if (*p)
                *out++ = c;
        } else {
            *out++ = *p++;
        }
    }
    *out = 0;
}

void text_trim_left_char(char *text, char c)
{
    if (!text || !c)
        return;
    size_t skip = 0;
    while (text[skip] == c)
        skip++;
    if (skip)
        std::memmove(text, text + skip, std::strlen(text + skip) + 1);
}

int text_trim_right_char(char *text, char c)
{
    if (!text || !*text)
        return 0;
    int i = (int)std::strlen(text) - 1;
    while (i >= 0 && text[i] == c)
        text[i--] = 0;
    // The result is the index of the last character kept: 1 for "ab" followed by blanks when
    // blanks are trimmed, and -1 when nothing is left.
    return i;
}

int text_is_whole(const char *text)
{
    // The text must not be null. A sign alone is refused by the test that follows.
    if (*text == '+' || *text == '-')
        text++;
    if (!*text)
        return 0;
    for (; *text; text++)
        if (*text < '0' || *text > '9')
            return 0;
    return 1;
}

void text_first_word(char *text)
{
    if (!text)
        return;
    // Leading blanks must go first, or the cut at the first blank would leave an empty text.
    text_trim_left_char(text, ' ');
    char *blank = std::strchr(text, ' ');
    if (blank)
        *blank = 0;
}

void text_remove_double_ctrl_o(char *text)
{
    if (!text)
        return;
    char *out = text;
    // The comparison is with the last byte written, not the last one read, so a run of any length
    // shrinks to one.
    for (const char *p = text; *p; p++)
        if (!(*p == CODE_PLAIN && out > text && out[-1] == CODE_PLAIN))
            *out++ = *p;
    *out = 0;
}
