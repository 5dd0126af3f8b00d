/*
 * Exercises UTF-8 validation, positions within characters, conversion to and from UTF-16, and the
 * handling of combining marks. Tables pair inputs with expected results. The helpers to_utf16 and
 * to_utf8 wrap the buffer converters, which advance the caller's pointers, and turn those pointers
 * into counts, so a test can see exactly where a conversion stopped. Strict and structural checks
 * differ on overlong forms, so one function's verdict does not carry over to another.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/utf8.h"

namespace {

const unsigned char *bytes(const char *s) { return (const unsigned char *)s; }

TEST(Utf8, SequenceValidity)
{
    struct Case {
        const char *seq;
        // The claimed length, which need not match the string: C2 with length 1 passes because
        // only that byte is examined, while 0 and 5 are refused.
        int length;
        // Valid means the shortest form of a code point up to U+10FFFF that is no surrogate. E0 9F
        // BF would be U+07FF, which fits two bytes; ED A0 80 would be U+D800; F4 90 80 80 would be
        // U+110000.
        int valid;
    } cases[] = {
        {"a", 1, 1},          {"\x80", 1, 0},           {"\xc1", 1, 0},
        {"\xc2", 1, 1},       {"\xf5", 1, 0},           {"\xc3\xa9", 2, 1},
        {"\xc0\x80", 2, 0},   {"\xc3\x41", 2, 0},       {"\xe0\xa0\x80", 3, 1},
        {"\xe0\x9f\xbf", 3, 0}, {"\xed\x9f\xbf", 3, 1}, {"\xed\xa0\x80", 3, 0},
        {"\xf0\x90\x80\x80", 4, 1}, {"\xf0\x8f\xbf\xbf", 4, 0}, {"\xf4\x8f\xbf\xbf", 4, 1},
        {"\xf4\x90\x80\x80", 4, 0}, {"\xe4\xb8\xad", 5, 0}, {"a", 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(utf8_seq_is_valid(bytes(c.seq), c.length), c.valid)
            << "length " << c.length << " first byte " << (int)(unsigned char)c.seq[0];
}

TEST(Utf8, Classify)
{
    struct Case {
        const char *text;
        // 1 is plain ASCII, the empty text included, 2 is text with well-formed multi-byte
        // sequences, and 0 is malformed or null. Only the structure counts, so the overlong C0 80
        // and a five-byte form still give 2.
        int expected;
    } cases[] = {
        {"", 1},           {"plain ascii", 1}, {"caf\xc3\xa9", 2}, {"caf\xc3", 0},
        {"\xe4\xb8", 0},   {"\xc0\x80", 2},    {"\x80", 0},        {"\xfe", 0},
        {"\xf8\x88\x80\x80\x80", 2},            {"a\xe9x", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(utf8_classify(c.text), c.expected) << c.text;
    EXPECT_EQ(utf8_classify(nullptr), 0);
}

TEST(Utf8, PositionOfAByte)
{
    // a is at index 0, U+00E9 at 1 and 2, U+4E2D at 3 to 5, z at 6 and the terminator at 7.
    const char *mixed = "a\xc3\xa9\xe4\xb8\xad" "z";  // a, U+00E9, U+4E2D, z
    struct Case {
        const char *text;
        int index;
        // For a multi-byte lead this is the number of bytes that follow it. -1 is a middle byte,
        // -2 the last byte of a character, and -3 marks malformed text at or before the index. 0
        // covers single bytes and indexes outside the text.
        int expected;
    } cases[] = {
        {mixed, 0, 0},  {mixed, 1, 1},  {mixed, 2, -2}, {mixed, 3, 2},
        {mixed, 4, -1}, {mixed, 5, -2}, {mixed, 6, 0},  {mixed, 7, 0},
        {mixed, 99, 0}, {mixed, -1, 0},
        {"\xe9x\xc3\xa9", 2, -3},  // the first byte is a malformed lead
        {"\xe9x\xc3\xa9", 0, -3},
        {"ab\x80", 1, 0},          // before the malformed spot
        {"ab\x80", 2, -3},
        {"\xc0\x80", 0, 1},        // structure only: overlong forms pass
    };
    for (const Case &c : cases)
        EXPECT_EQ(utf8_seq_at(c.text, c.index), c.expected) << "index " << c.index;
    EXPECT_EQ(utf8_seq_at(nullptr, 0), 0);
}

// Runs the UTF-8 to UTF-16 buffer converter; returns the result and how far it got.
struct ToUtf16 {
    int result;
    long consumed;
    long produced;
    utf16_t out[16];
};

ToUtf16 to_utf16(const char *s, size_t len, int room, int lenient)
{
    ToUtf16 r{};
    const unsigned char *src = bytes(s);
    utf16_t *dst = r.out;
    // room sets the end of the target and must not exceed the 16 units of out.
    r.result = utf8_to_utf16_buf(&src, src + len, &dst, r.out + room, lenient);
    r.consumed = (long)(src - bytes(s));
    r.produced = (long)(dst - r.out);
    return r;
}

TEST(Utf8, ToUtf16StopsBeforeTheFaultyCharacter)
{
    struct Case {
        const char *text;
        size_t len;
        int room;
        int result;
        long consumed;
        long produced;
    } cases[] = {
        {"a\xed\xa0\x80", 4, 8, UTF_SOURCE_ILLEGAL, 1, 1},  // encoded surrogate
        {"a\xc0\x80", 3, 8, UTF_SOURCE_ILLEGAL, 1, 1},      // overlong
        {"ab\xe4\xb8", 4, 8, UTF_SOURCE_EXHAUSTED, 2, 2},
        {"ab\xe4\xb8\xad", 5, 2, UTF_TARGET_EXHAUSTED, 2, 2},
        {"\xf0\x9f\x98\x80", 4, 1, UTF_TARGET_EXHAUSTED, 0, 0},  // a pair needs two units
        {"\xf8\x88\x80\x80\x80", 5, 8, UTF_SOURCE_ILLEGAL, 0, 0},
        {"x\xe4\xb8\xad\xf0\x9f\x98\x80", 8, 8, UTF_OK, 8, 4},
    };
    // The flag changes none of these results: encoded surrogates and overlong forms are refused
    // either way. Both counts stop before the faulty or unfitting character, so no half pair is
    // written.
    for (int lenient = 0; lenient <= 1; lenient++) {
        for (const Case &c : cases) {
            ToUtf16 r = to_utf16(c.text, c.len, c.room, lenient);
            EXPECT_EQ(r.result, c.result) << "case with length " << c.len << " lenient " << lenient;
            EXPECT_EQ(r.consumed, c.consumed) << "case with length " << c.len;
            EXPECT_EQ(r.produced, c.produced) << "case with length " << c.len;
        }
    }
    ToUtf16 r = to_utf16("x\xe4\xb8\xad\xf0\x9f\x98\x80", 8, 8, 0);
    EXPECT_EQ(r.out[0], 'x');
    EXPECT_EQ(r.out[1], 0x4E2D);
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, added to 0xD800 give the high
    // unit, and its lower ten bits, 0x200, added to 0xDC00 the low one.
    EXPECT_EQ(r.out[2], 0xD83D);
    EXPECT_EQ(r.out[3], 0xDE00);
}

struct ToUtf8 {
    int result;
    long consumed;
    std::string out;
};

ToUtf8 to_utf8(std::u16string in, int room, int lenient)
{
    ToUtf8 r{};
    const utf16_t *src = (const utf16_t *)in.data();
    const utf16_t *start = src;
    unsigned char buf[32] = {};
    unsigned char *dst = buf;
    r.result = utf16_to_utf8_buf(&src, src + in.size(), &dst, buf + room, lenient);
    r.consumed = (long)(src - start);
    r.out.assign((const char *)buf, (size_t)(dst - buf));
    return r;
}

TEST(Utf8, FromUtf16)
{
    struct Case {
        std::u16string in;
        int room;
        // With 1 a lone surrogate is written as three bytes, DC00 as ED B0 80. A high one at the
        // very end still gives UTF_SOURCE_EXHAUSTED, because its low half could follow in more
        // input.
        int lenient;
        int result;
        long consumed;
        std::string out;
    } cases[] = {
        {u"a\u00e9\u4e2d", 16, 0, UTF_OK, 3, "a\xc3\xa9\xe4\xb8\xad"},
        {u"\U0001F600", 16, 0, UTF_OK, 2, "\xf0\x9f\x98\x80"},
        {std::u16string(1, (char16_t)0xDC00), 16, 0, UTF_SOURCE_ILLEGAL, 0, ""},
        {std::u16string(1, (char16_t)0xDC00), 16, 1, UTF_OK, 1, "\xed\xb0\x80"},
        {std::u16string{u'a', (char16_t)0xD800, u'b'}, 16, 0, UTF_SOURCE_ILLEGAL, 1, "a"},
        {std::u16string{u'a', (char16_t)0xD800, u'b'}, 16, 1, UTF_OK, 3, "a\xed\xa0\x80" "b"},
        {std::u16string{u'a', (char16_t)0xD800}, 16, 1, UTF_SOURCE_EXHAUSTED, 1, "a"},
        {u"a\u4e2d", 3, 0, UTF_TARGET_EXHAUSTED, 1, "a"},
    };
    for (const Case &c : cases) {
        ToUtf8 r = to_utf8(c.in, c.room, c.lenient);
        EXPECT_EQ(r.result, c.result) << c.out;
        EXPECT_EQ(r.consumed, c.consumed) << c.out;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(Utf8, AllocatingConvertersRoundTrip)
{
    const char *text = "h\xc3\xa9llo \xe4\xb8\xad \xf0\x9f\x98\x80";
    utf16_t *wide = utf8_to_utf16_dup(text, -1);
    ASSERT_NE(wide, nullptr);
    char *back = utf16_to_utf8_dup(wide, -1);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back, text);
    std::free(back);

    // A length shorter than the text converts only that much.
    back = utf16_to_utf8_dup(wide, 2);
    EXPECT_STREQ(back, "h\xc3\xa9");
    std::free(back);
    std::free(wide);

    // Empty input gives null just as bad input does, so null alone does not tell a caller which it
    // was.
    EXPECT_EQ(utf8_to_utf16_dup(nullptr, -1), nullptr);
    EXPECT_EQ(utf8_to_utf16_dup("", -1), nullptr);
    EXPECT_EQ(utf8_to_utf16_dup("bad \xc0\x80", -1), nullptr);
    EXPECT_EQ(utf8_to_utf16_dup("cut \xe4\xb8", -1), nullptr);
    EXPECT_EQ(utf16_to_utf8_dup(nullptr, 3), nullptr);
    const utf16_t lone_high[] = {(utf16_t)'a', (utf16_t)0xD800, 0};
    EXPECT_EQ(utf16_to_utf8_dup(lone_high, -1), nullptr);
}

TEST(Utf8, CombiningTableHoldsExactlyTheMarkRanges)
{
    int units = 0, ranges = 0;
    bool in_range = false;
    for (unsigned u = 0; u <= 0xFFFF; u++) {
        bool mark = unicode_is_combining(u) != 0;
        units += mark;
        // A range starts where a mark follows a non-mark, so the totals catch a wrong entry that
        // changes the number of marks or of runs.
        if (mark && !in_range)
            ranges++;
        in_range = mark;
    }
    EXPECT_EQ(units, 672);
    EXPECT_EQ(ranges, 108);
    for (unsigned u = 0x350; u <= 0x35F; u++)
        EXPECT_EQ(unicode_is_combining(u), 0) << std::hex << u;
    for (unsigned u : {0x300u, 0x34Fu, 0x360u, 0x36Fu, 0x5BFu, 0x302Fu, 0xFB1Eu, 0xFE0Fu, 0xFE23u})
        EXPECT_EQ(unicode_is_combining(u), 1) << std::hex << u;
    for (unsigned u : {0x0u, 0x2FFu, 0x5BEu, 0x5C0u, 0xFE24u, 0xFFFFu, 0x10000u})
        EXPECT_EQ(unicode_is_combining(u), 0) << std::hex << u;
}

TEST(Utf8, CombiningMarkAtTheStartOfAText)
{
    // The literal is split because a hex escape takes every hex digit after it, and a is one.
    EXPECT_EQ(utf8_is_combining_at("\xcc\x81" "a"), 1);   // U+0301
    EXPECT_EQ(utf8_is_combining_at("\xef\xb8\x8f"), 1);   // U+FE0F
    EXPECT_EQ(utf8_is_combining_at("\xc3\xa9"), 0);
    EXPECT_EQ(utf8_is_combining_at("a\xcc\x81"), 0);
    EXPECT_EQ(utf8_is_combining_at("\xcc"), 0);
    EXPECT_EQ(utf8_is_combining_at(""), 0);
    EXPECT_EQ(utf8_is_combining_at(nullptr), 0);
}

TEST(Utf8, AlignRangeCoversWholeCharactersAndTheirMarks)
{
    // a, U+00E9, U+0301, U+4E2D, b
    const char *text = "a\xc3\xa9\xcc\x81\xe4\xb8\xad" "b";
    // The text has a at 0, U+00E9 at 1 and 2, its mark at 3 and 4, U+4E2D at 5 to 7 and b at 8.
    struct Case {
        int start, length;
        int result;
        int out_start, out_length;
    } cases[] = {
        {1, 1, 1, 1, 4},   // the lead of U+00E9: the whole character and its mark
        {0, 1, 1, 0, 1},   // plain a
        {3, 2, 0, 5, 0},   // a range of only the mark becomes empty
        {3, 3, 1, 5, 3},   // starting on the mark: moved past it
        {6, 1, 1, 5, 3},   // inside U+4E2D: back to its lead, over the whole character
        {5, 1, 1, 5, 3},
        {1, 8, 1, 1, 8},   // already whole
        {9, 5, 1, 9, 5},   // past the end: nothing to widen
    };
    for (const Case &c : cases) {
        int start = c.start, length = c.length;
        // Both arguments are read and rewritten, so copies keep the table's values for the
        // messages.
        int r = utf8_align_range(text, &start, &length);
        EXPECT_EQ(r, c.result) << "start " << c.start << " length " << c.length;
        EXPECT_EQ(start, c.out_start) << "start " << c.start << " length " << c.length;
        EXPECT_EQ(length, c.out_length) << "start " << c.start << " length " << c.length;
    }
    // A single-byte base does not take the mark that follows it; a mark inside the range
    // after its base is kept.
    int start = 0, length = 1;
    EXPECT_EQ(utf8_align_range("e\xcc\x81", &start, &length), 1);
    EXPECT_EQ(length, 1);
    // Set again because the call above may change both.
    start = 0, length = 3;
    EXPECT_EQ(utf8_align_range("e\xcc\x81", &start, &length), 1);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(utf8_align_range(nullptr, &start, &length), 0);
}

}  // namespace
