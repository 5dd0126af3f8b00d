/*
 * Checks the routines that copy, append, cut and clear text in fixed buffers, and those that edit
 * a text in place: folder paths, formatting codes, quotes and single characters. Most tests run a
 * table of inputs and compare both the resulting text and the returned count. Options, language
 * flags and the code page are shared by the whole process and steer the code stripping, so the
 * fixture resets them around each test. The size passed with a buffer matters throughout, because
 * standard sizes, other sizes and very small ones are each treated differently.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/dbcs.h"
#include "core/lang.h"
#include "core/options.h"
#include "core/text.h"

namespace {

// Every test starts from the default settings and leaves them that way.
class TextTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        options_reset_defaults();
        g_lang_utf = 1;
        // The double-byte test sets this to 1 together with a code page. Left that way, later
        // tests could read high bytes as halves of a pair.
        g_lang_multibyte = -1;
        dbcs_set_codepage(0);
    }
};

// Looks beyond the first NUL, where strlen stops, so it can show that the rest of a buffer was
// cleared.
bool all_zero(const char *p, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (p[i])
            return false;
    return true;
}

TEST_F(TextTest, CapacityOfEachSize)
{
    // Each standard kind has two numbers, and both give the smaller one as capacity: 306 and 256
    // both mean 256 characters. Other sizes lose one byte to the NUL, so 100 gives 99 and 1 gives
    // 0. Zero and negative sizes give 0.
    struct Case {
        int size;
        int capacity;
    } cases[] = {{256, 256}, {306, 256}, {1024, 1024}, {1074, 1024}, {4150, 4150}, {4200, 4150},
                 {100, 99},  {11, 10},   {1, 0},       {0, 0},       {-5, 0}};
    // Far smaller than most sizes in the table, so the capacity has to come from the number alone,
    // without touching the memory.
    char buf[8];
    for (const Case &c : cases)
        EXPECT_EQ(buf_capacity(buf, c.size), c.capacity) << "size " << c.size;
    EXPECT_EQ(buf_capacity(nullptr, 4200), 0);
}

TEST_F(TextTest, CopyCutsAtCapacityAndZeroesTheTail)
{
    std::string src(5000, 'x');
    static char line[BUF_LINE];
    // The array is static and starts out zeroed. Without this fill the check of the tail would
    // pass even if the copy never cleared it.
    std::memset(line, '#', sizeof line);
    buf_copy(line, BUF_LINE, src.c_str());
    EXPECT_EQ(std::strlen(line), 4150u);
    EXPECT_TRUE(all_zero(line + 4150, BUF_LINE - 4150));

    // Either number of a standard kind bounds the same way.
    std::memset(line, '#', sizeof line);
    buf_copy(line, BUF_LINE_CAP, src.c_str());
    EXPECT_EQ(std::strlen(line), 4150u);

    char name[BUF_NAME];
    buf_copy(name, BUF_NAME, src.c_str());
    EXPECT_EQ(std::strlen(name), 256u);

    buf_copy(name, BUF_NAME, nullptr);
    EXPECT_STREQ(name, "");
}

TEST_F(TextTest, SmallSizeMeansUnknownAndCopiesWithoutBound)
{
    char big[64];
    // All 20 characters arrive despite the size of 8, so with such a size the caller must provide
    // the room, here 64 bytes.
    buf_copy(big, 8, "twenty characters ok");
    EXPECT_STREQ(big, "twenty characters ok");

    std::strcpy(big, "abcdef");
    // With the size unknown only the first byte may be written, so the b behind it survives.
    buf_clear(big, 8);
    EXPECT_EQ(big[0], 0);
    EXPECT_EQ(big[1], 'b');

    std::strcpy(big, "abc");
    buf_append(big, 0, "defghijklmnop");
    EXPECT_STREQ(big, "abcdefghijklmnop");

    buf_copy(big, 5, nullptr);
    EXPECT_STREQ(big, "");
}

TEST_F(TextTest, CopyTextCutsAndLeavesTheTailAlone)
{
    static char line[BUF_LINE];
    char name[BUF_NAME], tiny[4];
    struct {
        char *buf;
        int size;
        const char *src;
        size_t want;
    } cases[] = {
        {line, BUF_LINE, "PRIVMSG #a :hi", 14},
        {line, BUF_LINE, nullptr, 0},
        {name, BUF_NAME, "", 0},
        {tiny, 4, "abcdef", 3},
    };
    for (const auto &c : cases) {
        std::memset(c.buf, 'z', (size_t)c.size);
        buf_copy_text_known(c.buf, c.size, c.src);
        EXPECT_EQ(std::strlen(c.buf), c.want) << (c.src ? c.src : "(null)");
        // Normally looks at the byte after the NUL, which must still hold the fill. When the text
        // fills the buffer there is no such byte, so the NUL itself is checked: abcdef in tiny is
        // cut to 3, and 3 + 1 is not below 4.
        EXPECT_EQ(c.buf[c.want + 1 < (size_t)c.size ? c.want + 1 : c.want], c.want + 1 < (size_t)c.size ? 'z' : 0);
    }
    // A text longer than a line is cut at the line's usable length, as buf_copy cuts it.
    const std::string long_text(5000, 'q');
    std::memset(line, 'z', sizeof line);
    buf_copy_text(line, long_text.c_str());
    EXPECT_EQ(std::strlen(line), 4150u);
    // The NUL is at 4150, so this is the first byte the copy must leave alone.
    EXPECT_EQ(line[4151], 'z');
    std::memset(name, 'z', sizeof name);
    buf_copy_text(name, long_text.c_str());
    EXPECT_EQ(std::strlen(name), 256u);
}

TEST_F(TextTest, CopyHandlesOverlap)
{
    char buf[BUF_NAME];
    buf_copy(buf, BUF_NAME, "--hello");
    // The source lies inside the destination, so the text has to be moved before the tail is
    // cleared, or the clearing could wipe characters not yet copied.
    buf_copy(buf, BUF_NAME, buf + 2);
    EXPECT_STREQ(buf, "hello");
    // Size 8 takes the unbounded way, which has to cope with overlap as well.
    buf_copy(buf, 8, "--world");
    buf_copy(buf, 8, buf + 2);
    EXPECT_STREQ(buf, "world");
}

TEST_F(TextTest, ClearWithKnownSizeClearsEverything)
{
    char buf[BUF_NAME];
    std::memset(buf, 'z', sizeof buf);
    buf_clear(buf, BUF_NAME);
    EXPECT_TRUE(all_zero(buf, sizeof buf));
}

TEST_F(TextTest, AppendStopsAtCapacity)
{
    static char line[BUF_LINE];
    buf_copy(line, BUF_LINE, std::string(4150, 'a').c_str());
    buf_append(line, BUF_LINE, "xyz");
    EXPECT_EQ(std::strlen(line), 4150u);
    EXPECT_EQ(line[4149], 'a');

    // Leaves room for exactly one character, so only the x of xyz is added.
    buf_truncate(line, BUF_LINE, 4149);
    buf_append(line, BUF_LINE, "xyz");
    EXPECT_EQ(std::strlen(line), 4150u);
    EXPECT_EQ(line[4149], 'x');

    // An over-long text is cut to the capacity before anything is appended.
    std::memset(line, 'b', BUF_LINE - 1);
    // Ends the over-long text inside the array, so that measuring its length stays within bounds.
    line[BUF_LINE - 1] = 0;
    buf_append(line, BUF_LINE, "c");
    EXPECT_EQ(std::strlen(line), 4150u);
    EXPECT_TRUE(all_zero(line + 4150, BUF_LINE - 4150));

    char name[BUF_NAME] = "abc";
    buf_append(name, BUF_NAME, nullptr);
    EXPECT_STREQ(name, "abc");
}

TEST_F(TextTest, TruncateTakesTheSmallestLimit)
{
    // The text is cut to the smaller of max and the capacity, and a negative max empties it. Size
    // 5 counts as unknown, so only max applies there: with max 9 all six characters stay, although
    // five bytes could not hold them.
    struct Case {
        const char *text;
        int size;
        int max;
        const char *expected;
    } cases[] = {
        {"abcdef", BUF_NAME, 3, "abc"},  {"abcdef", BUF_NAME, 10, "abcdef"},
        {"abcdef", BUF_NAME, -1, ""},    {"abcdef", 20, 30, "abcdef"},
        {"abcdef", 5, 2, "ab"},          {"abcdef", 5, 9, "abcdef"},
    };
    for (const Case &c : cases) {
        char buf[BUF_NAME];
        std::strcpy(buf, c.text);
        buf_truncate(buf, c.size, c.max);
        EXPECT_STREQ(buf, c.expected) << c.text << " size " << c.size << " max " << c.max;
    }
    char tiny[16];
    std::strcpy(tiny, "0123456789abcde");
    buf_truncate(tiny, 16, 99);  // capacity 15
    EXPECT_STREQ(tiny, "0123456789abcde");
    buf_truncate(tiny, 12, 99);  // capacity 11
    EXPECT_STREQ(tiny, "0123456789a");
}

TEST_F(TextTest, TypedOverloadsAreAlwaysBounded)
{
    std::string src(5000, 'q');
    char tiny[8];
    // Here the size comes from the array type, so 8 is a real bound and leaves 7 characters,
    // unlike the number 8 passed by hand above.
    buf_copy(tiny, src.c_str());
    EXPECT_STREQ(tiny, "qqqqqqq");
    buf_append(tiny, "more");
    EXPECT_STREQ(tiny, "qqqqqqq");
    EXPECT_EQ(buf_capacity(tiny), 7);

    // An array of exactly 256 bytes keeps room for its NUL.
    char exact[256];
    // The bare number 256 stands for 256 usable characters, which would put the NUL one byte past
    // this array. The array form therefore gives 255.
    buf_copy(exact, src.c_str());
    EXPECT_EQ(std::strlen(exact), 255u);

    char name[BUF_NAME];
    buf_copy(name, src.c_str());
    EXPECT_EQ(std::strlen(name), 256u);
    EXPECT_EQ(buf_capacity(name), 256);
    buf_truncate(name, 3);
    EXPECT_STREQ(name, "qqq");
    buf_clear(name);
    EXPECT_TRUE(all_zero(name, sizeof name));
}

TEST_F(TextTest, FolderPathsGetOneTrailingBackslash)
{
    // The result counts the slashes taken off the end, not the spaces among them, and the one put
    // back is not subtracted: "C:/dir// " gives 2 and a lone backslash gives 1. A path that is
    // empty or all spaces stays empty, so it does not turn into the root folder.
    struct Case {
        const char *path;
        const char *expected;
        int removed;
    } cases[] = {
        {"C:/dir// ", "C:\\dir\\", 2}, {"\\", "\\", 1},         {" \\ ", "\\", 1},
        {"", "", 0},                   {"   ", "", 0},          {"C:\\dir", "C:\\dir\\", 0},
        {"a/b/c", "a\\b\\c\\", 0},     {"x \\ \\", "x\\", 2},
    };
    for (const Case &c : cases) {
        char buf[BUF_PATH];
        std::strcpy(buf, c.path);
        EXPECT_EQ(path_add_trailing_slash(buf), c.removed) << "'" << c.path << "'";
        EXPECT_STREQ(buf, c.expected) << "'" << c.path << "'";
    }
    char buf[BUF_PATH] = "a/b// /";
    // Three slashes go from the end and none is put back. The space between them goes too but is
    // not counted.
    EXPECT_EQ(path_trim_trailing(buf), 3);
    EXPECT_STREQ(buf, "a\\b");
    EXPECT_EQ(path_trim_trailing(nullptr), 0);
    EXPECT_EQ(path_add_trailing_slash(nullptr), 0);
}

TEST_F(TextTest, StripCodesByFlags)
{
    // Flags 1, 2, 4 and 8 select the codes 02, 1f, 16 and 03, and 16 selects 09. The code 0f stays
    // at 7 and 16 but goes at 15 and 31. A colour code takes up to two digits, then a comma only
    // if a digit follows it, so 123 leaves 3. Codes are counted, not bytes: the first case loses
    // six bytes and returns 2. The literals are split because a hex escape would swallow the hex
    // digits after it.
    struct Case {
        const char *text;
        int flags;
        const char *expected;
        int removed;
    } cases[] = {
        {"\x03" "4,12red\x03", 8, "red", 2},
        {"\x0f" "a", 7, "\x0f" "a", 0},
        {"\x0f" "a", 15, "a", 1},
        {"\x0f" "a\x09", 31, "a", 2},
        {"\x0f" "a\x09", 16, "\x0f" "a", 1},
        {"\x02" "b\x1f" "u\x16" "r", 1, "b\x1f" "u\x16" "r", 1},
        {"\x02" "b\x1f" "u\x16" "r", 2, "\x02" "b" "u\x16" "r", 1},
        {"\x02" "b\x1f" "u\x16" "r", 4, "\x02" "b\x1f" "u" "r", 1},
        {"\x03" ",4x", 8, ",4x", 1},
        {"\x03" "4,x", 8, ",x", 1},
        {"\x03" "123", 8, "3", 1},
        {"a\x02" "b", 0, "a\x02" "b", 0},
        {"", 15, "", 0},
    };
    for (const Case &c : cases) {
        char buf[BUF_LINE];
        buf_copy(buf, c.text);
        EXPECT_EQ(text_strip_codes(buf, c.flags), c.removed) << "flags " << c.flags;
        EXPECT_STREQ(buf, c.expected) << "flags " << c.flags;
    }
    EXPECT_EQ(text_strip_codes(nullptr, 15), 0);
}

TEST_F(TextTest, StripWithUserSettingAndLimit)
{
    char buf[BUF_LINE];
    buf_copy(buf, "\x02" "bold\x02");
    // Flags of -1 mean that the user's options decide.
    EXPECT_EQ(text_strip_codes(buf, -1), 0);  // strip setting 0
    EXPECT_STREQ(buf, "\x02" "bold\x02");

    option_set(OPT_STRIP_FLAGS, 1);
    option_set(OPT_STRIP_LIMIT_ON, 1);
    // The limit must be exceeded: a line with 50 codes is left whole, and the 51st code makes all
    // 51 go.
    option_set(OPT_STRIP_LIMIT, 50);
    std::string fifty;
    for (int i = 0; i < 50; i++)
        fifty += "\x02" "x";
    buf_copy(buf, fifty.c_str());
    EXPECT_EQ(text_strip_codes(buf, -1), 0);
    EXPECT_EQ(std::string(buf), fifty);

    buf_append(buf, "\x02");
    EXPECT_EQ(text_strip_codes(buf, -1), 51);
    EXPECT_EQ(std::string(buf), std::string(50, 'x'));

    // Without the limit switch the setting applies to any line; colour is not selected.
    option_set(OPT_STRIP_LIMIT_ON, 0);
    buf_copy(buf, "\x02" "a\x03" "4b");
    EXPECT_EQ(text_strip_codes(buf, -1), 1);
    EXPECT_STREQ(buf, "a\x03" "4b");
}

TEST_F(TextTest, StripKeepsMultibyteCharacters)
{
    // U+00E9 and U+4E2D around codes: only the codes go.
    const char *text = "\xc3\xa9\x02\xe4\xb8\xad\x03" "4,5x\x0f";
    char buf[BUF_LINE];
    buf_copy(buf, text);
    EXPECT_EQ(text_strip_codes(buf, 15), 3);
    EXPECT_STREQ(buf, "\xc3\xa9\xe4\xb8\xad" "x");

    // Double-byte text: a Shift-JIS pair stays whole.
    g_lang_multibyte = 1;
    dbcs_set_codepage(932);
    // The last byte, 41, is the second half of a pair although it is also the letter A, while the
    // a after the code is a character of its own.
    buf_copy(buf, "\x82\xa0\x02" "a\x83\x41");
    EXPECT_EQ(text_strip_codes(buf, 1), 1);
    EXPECT_STREQ(buf, "\x82\xa0" "a\x83\x41");
}

TEST_F(TextTest, HasCodes)
{
    // Tab counts as a code here, while other control bytes such as 01, 04 and 1e do not. The bytes
    // of a UTF-8 character must not be taken for codes either.
    struct Case {
        const char *text;
        int utf8_aware;
        int expected;
    } cases[] = {
        {"plain", 0, 0},       {"a\x02", 0, 1},          {"\x09", 1, 1},
        {"\x1f", 0, 1},        {"\x16", 0, 1},           {"\x0f", 0, 1},
        {"\x03", 0, 1},        {"\xc3\xa9", 1, 0},       {"\xc3\xa9\x03", 1, 1},
        {"", 0, 0},            {"\x01\x04\x1e", 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(text_has_codes(c.text, c.utf8_aware), c.expected) << c.text;
    EXPECT_EQ(text_has_codes(nullptr, 1), 0);
}

TEST_F(TextTest, Quote)
{
    // Only a missing quote is added, so a text quoted on one side gets just the other. A lone
    // quote serves as both ends and stays as it is.
    struct Case {
        const char *text;
        const char *expected;
    } cases[] = {
        {"", "\"\""}, {"a", "\"a\""}, {"\"a", "\"a\""}, {"a\"", "\"a\""},
        {"\"", "\""}, {"\"a\"", "\"a\""}, {"a b", "\"a b\""},
    };
    for (const Case &c : cases) {
        char buf[BUF_NAME];
        std::strcpy(buf, c.text);
        text_quote(buf);
        EXPECT_STREQ(buf, c.expected) << c.text;
        // The first call has changed the buffer, so the sized form needs a fresh copy.
        std::strcpy(buf, c.text);
        EXPECT_EQ(text_quote(buf, BUF_NAME), 1);
        EXPECT_STREQ(buf, c.expected) << c.text;
    }
}

TEST_F(TextTest, SizedQuoteRefusesWhatDoesNotFitAndKeepsTheText)
{
    char buf[16];
    std::strcpy(buf, "0123456789abcd");  // 14 of 15 usable
    EXPECT_EQ(text_quote(buf, 16), 0);
    EXPECT_STREQ(buf, "0123456789abcd");
    // Thirteen characters and two quotes fill the 15 usable places exactly.
    std::strcpy(buf, "0123456789abc");
    EXPECT_EQ(text_quote(buf, 16), 1);
    EXPECT_STREQ(buf, "\"0123456789abc\"");
}

TEST_F(TextTest, Unquote)
{
    // A quote at either end goes even without its partner, and so do the spaces after the opening
    // one.
    struct Case {
        const char *text;
        const char *expected;
    } cases[] = {
        {"\"  a b\"", "a b"}, {"abc", "abc"}, {"\"abc", "abc"}, {"\"", ""}, {"\"\"", ""},
    };
    for (const Case &c : cases) {
        char buf[BUF_NAME];
        std::strcpy(buf, c.text);
        text_unquote(buf);
        EXPECT_STREQ(buf, c.expected) << c.text;
    }
}

TEST_F(TextTest, CharacterEditors)
{
    char buf[BUF_NAME];

    // Runs shrink to one character, and those at either end vanish altogether, so a text of
    // nothing but commas becomes empty.
    struct Collapse {
        const char *text;
        char c;
        const char *expected;
    } collapse[] = {{",,a,,b,,", ',', "a,b"}, {"..a...b..", '.', "a.b"}, {",,,", ',', ""},
                    {"abc", ',', "abc"}};
    for (const Collapse &c : collapse) {
        std::strcpy(buf, c.text);
        text_collapse_char(buf, c.c);
        EXPECT_STREQ(buf, c.expected) << c.text;
    }

    std::strcpy(buf, "xxabcxx");
    text_trim_left_char(buf, 'x');
    EXPECT_STREQ(buf, "abcxx");
    EXPECT_EQ(text_trim_right_char(buf, 'x'), 2);
    EXPECT_STREQ(buf, "abc");
    std::strcpy(buf, "xxx");
    // Returns how many characters were cut, but -1 when the cut leaves nothing. A text that was
    // empty beforehand gives 0, so the two cases can be told apart.
    EXPECT_EQ(text_trim_right_char(buf, 'x'), -1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(text_trim_right_char(buf, 'x'), 0);
    EXPECT_EQ(text_trim_right_char(nullptr, 'x'), 0);

    struct FirstWord {
        const char *text;
        const char *expected;
    } words[] = {{"   hello world", "hello"}, {"   ", ""}, {"one", "one"}, {"two  ", "two"}};
    for (const FirstWord &w : words) {
        std::strcpy(buf, w.text);
        text_first_word(buf);
        EXPECT_STREQ(buf, w.expected) << w.text;
    }

    std::strcpy(buf, "a-b-c");
    text_remove_char(buf, '-');
    EXPECT_STREQ(buf, "abc");
    // A NUL to remove must change nothing, since it would otherwise match the terminator.
    text_remove_char(buf, 0);
    EXPECT_STREQ(buf, "abc");
    std::strcpy(buf, "a-b_c d");
    text_remove_chars(buf, "-_ ");
    EXPECT_STREQ(buf, "abcd");
    // The set may name characters the text lacks, here x, and the text may end up empty.
    text_remove_chars(buf, "abcdx");
    EXPECT_STREQ(buf, "");

    // Each run of 0f shrinks to one, also at the ends, and the single one between a and b stays.
    std::strcpy(buf, "\x0f\x0f\x0f" "a\x0f" "b\x0f\x0f");
    text_remove_double_ctrl_o(buf);
    EXPECT_STREQ(buf, "\x0f" "a\x0f" "b\x0f");
}

}  // namespace
