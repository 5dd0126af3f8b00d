// Fixed-size text buffers and small in-place text editors.
//
// Every text lives in a char array of one of three kinds, always allocated at the larger
// size. The bounded helpers take that allocated size; either number of a kind gives the
// same capacity. A size of 10 or less means "size unknown": the helper then copies
// without a bound and the caller guarantees room. Callers that hold the array itself
// use the overloads taking `char (&)[N]`, which are always bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// A well-mixed hash of a text of len bytes, read eight bytes at a time, for the tables that
// answer "is this text there" on hot paths; seed tells apart texts a table keeps apart.
inline uint64_t text_hash(const char *text, size_t len, uint64_t seed)
{
    uint64_t h = seed * 0x9e3779b97f4a7c15ull;
    size_t i = 0;
    for (; i + 8 <= len; i += 8) {
        uint64_t w;
        memcpy(&w, text + i, 8);
        h = (h ^ w) * 0x9e3779b97f4a7c15ull;
        h ^= h >> 29;
    }
    uint64_t tail = 0;
    for (; i < len; i++)
        tail = tail << 8 | (unsigned char)text[i];
    h = (h ^ tail) * 0x9e3779b97f4a7c15ull;
    return h ^ (h >> 32);
}

constexpr int BUF_NAME = 306;   // nick, channel, short word: 256 usable
constexpr int BUF_PATH = 1074;  // file or folder: 1024 usable
constexpr int BUF_LINE = 4200;  // one IRC or script line: 4150 usable

constexpr int BUF_NAME_CAP = 256;
constexpr int BUF_PATH_CAP = 1024;
constexpr int BUF_LINE_CAP = 4150;

// Sizes at or below this one mean that the buffer size is not known.
constexpr int BUF_UNKNOWN_SIZE = 10;

// Control code bytes of formatted text.
constexpr char CODE_BOLD = 2;
constexpr char CODE_COLOUR = 3;
constexpr char CODE_TAB = 9;
constexpr char CODE_PLAIN = 15;
constexpr char CODE_REVERSE = 22;
constexpr char CODE_UNDERLINE = 31;

// Usable characters of a buffer allocated at `size` bytes (0 for a null buffer).
int buf_capacity(const char *buf, int size);
void buf_clear(char *buf, int size);
void buf_copy(char *dst, int size, const char *src);
void buf_append(char *dst, int size, const char *src);
void buf_truncate(char *text, int size, int max);

// Always-bounded forms behind the typed overloads: any size counts as known, so even a
// tiny array never receives more than size - 1 characters.
int buf_capacity_known(int size);
void buf_clear_known(char *buf, int size);
void buf_copy_known(char *dst, int size, const char *src);
void buf_append_known(char *dst, int size, const char *src);
void buf_truncate_known(char *text, int size, int max);

template <size_t N> inline int buf_capacity(const char (&)[N]) { return buf_capacity_known((int)N); }
template <size_t N> inline void buf_clear(char (&buf)[N]) { buf_clear_known(buf, (int)N); }
template <size_t N> inline void buf_copy(char (&dst)[N], const char *src) { buf_copy_known(dst, (int)N, src); }
template <size_t N> inline void buf_append(char (&dst)[N], const char *src) { buf_append_known(dst, (int)N, src); }
// Copies at most the usable characters and the end mark, leaving the bytes after it as they
// were: for line buffers filled once per server line, where zeroing the tail cost more than
// the line itself. Overlap is not allowed.
void buf_copy_text_known(char *dst, int size, const char *src);
template <size_t N> inline void buf_copy_text(char (&dst)[N], const char *src) { buf_copy_text_known(dst, (int)N, src); }
template <size_t N> inline void buf_truncate(char (&text)[N], int max) { buf_truncate_known(text, (int)N, max); }

// Folder paths: '/' becomes '\', trailing '\' and blanks go. Both return the number of
// backslashes removed.
int path_trim_trailing(char *path);
// path is a path buffer: one already full gets no backslash.
int path_add_trailing_slash(char *path);

// Removes the control codes that `flags` selects (1 bold, 2 underline, 4 reverse,
// 8 colour with its numbers, 16 tab; exactly 15 or 31 also plain). Negative flags apply
// the user's strip setting and its limit. Returns the number of codes removed.
int text_strip_codes(char *text, int flags);
// 1 when the text holds a control code byte outside multibyte characters.
int text_has_codes(const char *text, int utf8_aware);

void text_remove_char(char *text, char c);
void text_remove_chars(char *text, const char *set);
// Unbounded: the caller leaves room for two more characters.
void text_quote(char *text);
// Sized form (size <= 10: unbounded as above). When the quotes would not fit the text is
// left as it is and 0 is returned; otherwise 1.
int text_quote(char *text, int size);
void text_unquote(char *text);
void text_collapse_char(char *text, char c);
void text_trim_left_char(char *text, char c);
int text_trim_right_char(char *text, char c);
// 1 when the text is an optional sign followed by one or more digits and nothing else.
int text_is_whole(const char *text);
void text_first_word(char *text);
void text_remove_double_ctrl_o(char *text);
