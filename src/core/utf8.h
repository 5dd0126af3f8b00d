// Byte-level UTF-8: validity, UTF-8 <-> UTF-16 conversion, character positions and the
// combining-mark table used to keep marks with their base characters.
#pragma once

#include <cstdint>

#ifdef _WIN32
typedef wchar_t utf16_t;  // so that the results go straight to the wide Win32 calls
#else
typedef char16_t utf16_t;
#endif
static_assert(sizeof(utf16_t) == 2, "UTF-16 code units are 16 bits");

// Results of the buffer converters.
enum {
    UTF_OK = 0,
    UTF_SOURCE_EXHAUSTED = 1,  // the input ends inside a character
    UTF_TARGET_EXHAUSTED = 2,  // no room for the next character
    UTF_SOURCE_ILLEGAL = 3,
};

// 1 when the bytes (length 1-4) form one well-formed UTF-8 sequence.
int utf8_seq_is_valid(const unsigned char *bytes, int length);

// Both positions are left after the last whole character converted. Lenient mode turns
// unpaired surrogates (and, from UTF-8, values that cannot be stored) into U+FFFD or
// encodes them alone instead of failing; ill-formed UTF-8 input is never skipped.
int utf8_to_utf16_buf(const unsigned char **src, const unsigned char *src_end, utf16_t **dst,
                      utf16_t *dst_end, int lenient);
int utf16_to_utf8_buf(const utf16_t **src, const utf16_t *src_end, unsigned char **dst,
                      unsigned char *dst_end, int lenient);

// Allocating forms (lenient); the result is zero-terminated, freed with free(). Null for
// null or empty input, allocation failure or any result other than UTF_OK. A negative
// length means "up to the terminator".
utf16_t *utf8_to_utf16_dup(const char *text, int length);
char *utf16_to_utf8_dup(const utf16_t *text, int length);

// 1 when the UTF-16 code unit is a combining mark.
int unicode_is_combining(unsigned unit);

// Position of the byte at index: 1-5 lead byte of a well-formed multibyte character with
// that many continuation bytes; -1 a continuation byte with more to follow; -2 the last
// continuation byte; -3 the text is malformed at or before the index; 0 a single-byte
// character, an index at or past the end, or a null text.
int utf8_seq_at(const char *text, int index);

// 0 malformed (or null), 1 no byte above 0x7F, 2 well-formed with a multibyte character.
int utf8_classify(const char *text);

// An edit control counts its positions in UTF-16 units, the text it gives counts bytes: the
// byte offset after `units` units (at most the text's length) and the units before a byte
// offset (a character it cuts counts whole). A malformed byte counts as one unit.
int utf8_offset_of_units(const char *text, int units);
int utf8_units_before(const char *text, int offset);

// 1 when the text begins with a multibyte character that is a combining mark.
int utf8_is_combining_at(const char *text);

// Widens a byte range to whole characters, keeping combining marks with their base and
// dropping marks at its start. Returns 0 when the range became empty, else 1.
int utf8_align_range(const char *text, int *start, int *length);
