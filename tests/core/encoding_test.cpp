#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbcs.h"
#include "core/encoding.h"
#include "core/text.h"

namespace {

// Each test starts and ends with no multibyte code page set.
class Encoding : public ::testing::Test {
protected:
    void SetUp() override { dbcs_set_codepage(0); }
    void TearDown() override { dbcs_set_codepage(0); }
};

const char sjis_text[] = "\x93\xFA\x96\x7B";  // two kanji in Shift-JIS
const char jis_text[] = "\x1B\x24\x42\x46\x7C\x4B\x5C\x1B\x28\x42";

}  // namespace

TEST_F(Encoding, JisRoundTrip)
{
    char text[BUF_LINE];
    buf_copy(text, sjis_text);
    text_sjis_to_jis(text);
    EXPECT_STREQ(text, jis_text);
    text_jis_to_sjis(text);
    EXPECT_STREQ(text, sjis_text);

    // Mixed text with half-width katakana and every kind of pair.
    std::string mixed = "abc \x82\xA0\x82\xA2 x \x88\x9F\xE9\x9E\xEA\xA2 \xB1 end";
    buf_copy(text, mixed.c_str());
    text_sjis_to_jis(text);
    EXPECT_EQ(std::string(text).find('\x82'), std::string::npos);
    text_jis_to_sjis(text);
    EXPECT_EQ(std::string(text), mixed);
}

TEST_F(Encoding, PairMappings)
{
    // Every JIS X 0208 cell maps to a Shift_JIS pair and back.
    for (int a = 0x21; a <= 0x7E; a++)
        for (int b = 0x21; b <= 0x7E; b++) {
            unsigned char sj[2], back[2];
            ASSERT_TRUE(jis_pair_to_sjis((unsigned char)a, (unsigned char)b, sj));
            ASSERT_TRUE(sjis_pair_to_jis(sj[0], sj[1], back)) << a << " " << b;
            ASSERT_EQ(back[0], a);
            ASSERT_EQ(back[1], b);
        }
    unsigned char out[2];
    EXPECT_FALSE(sjis_pair_to_jis(0xF0, 0x40, out));  // user-defined area
    EXPECT_FALSE(sjis_pair_to_jis(0x88, 0x7F, out));
    EXPECT_FALSE(jis_pair_to_sjis(0x21, 0x7F, out));
}

TEST_F(Encoding, SjisToJisLineBreaks)
{
    struct Case { const char *in, *out; } cases[] = {
        {"\x93\xFA\r\n", "\x1B\x24\x42\x46\x7C\x1B\x28\x42\n"},
        {"a\r\nb\r\n", "a\nb\n"},
        {"\x93\xFA\rb", "\x93\xFA\rb"},  // a lone CR adds a line feed: left alone
        {"plain", "plain"},
        {"\x80\x93\xFA", "\x80\x93\xFA"},  // not Shift-JIS
    };
    for (const Case &c : cases) {
        char text[BUF_LINE];
        buf_copy(text, c.in);
        text_sjis_to_jis(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
}

// Lines that end in the middle of a pair or an escape: the lone byte is copied and the
// walk ends there, without reading past the terminator.
TEST_F(Encoding, LinesEndingMidPair)
{
    struct Case { const char *in, *out; } sjis_cases[] = {
        {"ab\x93", "ab\x93"},
        {"\x93\xFA\x96", "\x1B\x24\x42\x46\x7C\x1B\x28\x42\x96"},
    };
    for (const Case &c : sjis_cases) {
        char text[BUF_LINE];
        memset(text, 0x46, sizeof text);  // what a read past the end would pick up
        memcpy(text, c.in, strlen(c.in) + 1);
        text_sjis_to_jis(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }

    struct Case2 { const char *in, *out; } jis_cases[] = {
        {"\x1B\x24\x42\x46", "\x46"},
        {"\x1B\x24\x42\x46\x7C\x4B", "\x93\xFA\x4B"},
        {"ab\x1B\x24", "ab\x1B\x24"},
        {"ab\x1B", "ab\x1B"},
        {"\x1B\x28", "\x1B\x28"},
    };
    for (const Case2 &c : jis_cases) {
        // Exact-size heap copy: the sanitizer sees any read past the terminator.
        size_t n = strlen(c.in) + 1;
        char *text = (char *)malloc(n);
        memcpy(text, c.in, n);
        text_jis_to_sjis(text);
        EXPECT_STREQ(text, c.out) << c.in;
        free(text);
    }
}

TEST_F(Encoding, JisToSjisEscapesAndLineFeeds)
{
    struct Case { const char *in, *out; } cases[] = {
        {"\x1B\x24\x40\x46\x7C\x1B\x28\x4A ok", "\x93\xFA ok"},
        {"\x1B\x24\x44\x46\x7C", "\x93\xFA"},
        {"\x1B\x28\x49\x31\x32\x1B\x28\x42\x31", "\xB1\xB2\x31"},  // half-width katakana
        {"a\nb", "a\r\nb"},
        {"\n", "\r\n"},
        {"a\r\nb", "a\r\nb"},
        {"\x1B\x24\x42\x46\x7C\n", "\x93\xFA\r\n"},
    };
    for (const Case &c : cases) {
        char text[BUF_LINE];
        buf_copy(text, c.in);
        text_jis_to_sjis(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
}

TEST_F(Encoding, MultibyteCodePageIsRestored)
{
    char text[BUF_LINE];
    for (int before : {0, 936, 932}) {
        dbcs_set_codepage(before);
        buf_copy(text, sjis_text);
        text_sjis_to_jis(text);
        EXPECT_EQ(g_dbcs_codepage, before);
        int r = text_jis_to_sjis(text);
        EXPECT_EQ(g_dbcs_codepage, before);
        EXPECT_EQ(r, before == 932 ? -1 : before);
        buf_copy(text, "ab\x93");  // returns early in the middle of the walk
        text_sjis_to_jis(text);
        EXPECT_EQ(g_dbcs_codepage, before);
    }
}

TEST_F(Encoding, DetectShiftJis)
{
    struct Case { const char *bytes; int length; int result; } cases[] = {
        {"plain", 5, -1},
        {"\x93\xFA", 2, 1},
        {"\x93", 1, -1},
        {"\x93\x20", 2, 0},
        {"\x80", 1, 0},
        {"\xF0\x40", 2, 0},
        {"\xB1\xB2", 2, -1},      // half-width katakana alone decides nothing
        {"\x8E\xB1\x93\xFA", 4, 1},
        {"\x8E\xB1", 2, -1},
        {"\xE0\x40", 2, -1},
        {"\xE0\x40\x80", 3, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(text_detect_sjis((const unsigned char *)c.bytes, c.length), c.result) << c.bytes;
}

TEST_F(Encoding, CodePageConversions)
{
    char text[BUF_LINE];
    buf_copy(text, "caf\xE9");
    EXPECT_EQ(text_cp_to_utf8(nullptr, 0, text), 0);
    EXPECT_STREQ(text, "caf\xC3\xA9");
    EXPECT_EQ(text_utf8_to_cp(nullptr, 0, text), 0);
    EXPECT_STREQ(text, "caf\xE9");

    // Shift-JIS through the charset, and back.
    buf_copy(text, sjis_text);
    EXPECT_EQ(text_cp_to_utf8(nullptr, 128, text), 0);
    EXPECT_STREQ(text, "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(text_utf8_to_cp(nullptr, 128, text), 0);
    EXPECT_STREQ(text, sjis_text);

    // Failures leave the text alone.
    buf_copy(text, "caf\xE9");
    EXPECT_EQ(text_cp_to_utf8(nullptr, -1, text), -1);
    EXPECT_EQ(text_cp_to_utf8((HWND)0x9999, 0, text), -1);
    EXPECT_EQ(text_utf8_to_cp(nullptr, 0, text), -1);  // not UTF-8
    EXPECT_STREQ(text, "caf\xE9");
    EXPECT_EQ(text_cp_to_utf8(nullptr, 0, nullptr), -1);
    text[0] = 0;
    EXPECT_EQ(text_cp_to_utf8(nullptr, 0, text), 0);

    // A result over 4150 characters fails.
    std::string big(3000, '\xE9');
    buf_copy(text, big.c_str());
    EXPECT_EQ(text_cp_to_utf8(nullptr, 0, text), -1);
    EXPECT_EQ(std::string(text), big);
}

TEST_F(Encoding, MixedText)
{
    struct Case { const char *in, *out; } cases[] = {
        {"plain ascii", "plain ascii"},
        {"\xC3\xA9t\xE9 caf\xE9", "\xC3\xA9t\xC3\xA9 caf\xC3\xA9"},
        // After a malformed spot everything is one run from the code page.
        {"\xE9x\xC3\xA9", "\xC3\xA9x\xC3\x83\xC2\xA9"},
        {"", ""},
    };
    for (const Case &c : cases) {
        char text[BUF_LINE];
        buf_copy(text, c.in);
        EXPECT_EQ(text_mixed_to_utf8(nullptr, 0, text), 0);
        EXPECT_STREQ(text, c.out) << c.in;
    }
    // The result is cut at 4150 characters, on a character boundary.
    char text[BUF_LINE];
    std::string big;
    for (int i = 0; i < 1500; i++)
        big += "\xC3\xA9";
    big += "x" + std::string(1000, '\xE9');
    buf_copy(text, big.c_str());
    text_mixed_to_utf8(nullptr, 0, text);
    EXPECT_EQ(strlen(text), (size_t)BUF_LINE_CAP - 1);
    EXPECT_EQ(utf8_classify(text), 2);

    // A longer text (a caller's bigger buffer) is cut at 4150 as well, and a character
    // that crosses the cap is left out whole, never cut in half.
    const struct {
        int ascii;
        const char *character;
        size_t want;
    } edges[] = {
        {BUF_LINE_CAP - 2, "\xE2\x82\xAC", (size_t)BUF_LINE_CAP - 2},
        {BUF_LINE_CAP - 3, "\xF0\x9F\x98\x80", (size_t)BUF_LINE_CAP - 3},
        {BUF_LINE_CAP - 1, "\xC3\xA9", (size_t)BUF_LINE_CAP - 1},
        {BUF_LINE_CAP - 2, "\xC3\xA9", (size_t)BUF_LINE_CAP},
    };
    for (const auto &e : edges) {
        std::string line = std::string((size_t)e.ascii, 'a') + e.character + "tail";
        std::vector<char> buf(line.begin(), line.end());
        buf.push_back(0);
        text_mixed_to_utf8(nullptr, 0, buf.data());
        EXPECT_EQ(strlen(buf.data()), e.want) << e.ascii;
        EXPECT_NE(utf8_classify(buf.data()), 0) << e.ascii;  // well-formed
    }
}
