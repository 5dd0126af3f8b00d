#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/sysutil.h"
#include "core/text.h"

namespace {

TEST(TextFindNocase, FindsFirstOccurrenceWithoutRegardToCase)
{
    struct Case {
        const char *text;
        const char *needle;
        int offset;  // -1: not found
    } cases[] = {
        {"Hello World", "world", 6},
        {"Hello World", "WORLD", 6},
        {"aaAB", "ab", 2},            // a false start on the first 'a' must not end the search
        {"abc", "abcd", -1},          // needle longer than the rest of the text
        {"abc", "", -1},              // empty needle finds nothing
        {"", "a", -1},
        {"x[Y]z", "[y]", 1},          // only letters are folded
    };
    for (const Case &c : cases) {
        const char *hit = text_find_nocase(c.text, c.needle);
        if (c.offset < 0)
            EXPECT_EQ(hit, nullptr) << c.text << " / " << c.needle;
        else
            EXPECT_EQ(hit, c.text + c.offset) << c.text << " / " << c.needle;
    }
    EXPECT_EQ(text_find_nocase(static_cast<const char *>(nullptr), "a"), nullptr);
}

TEST(TextFindNocase, SuffixIsAnEndsWithTest)
{
    struct Case {
        const char *text;
        const char *needle;
        int offset;
    } cases[] = {
        {"file.CHM", ".chm", 4},
        {"a.chm.txt", ".chm", -1},
        {"x.chm.chm", ".CHM", 5},  // the occurrence that ends the text, not the first
        {".chm", ".chm", 0},
        {"chm", ".chm", -1},
        {"file.chm", "", -1},
    };
    for (const Case &c : cases) {
        const char *hit = text_find_nocase_suffix(c.text, c.needle);
        if (c.offset < 0)
            EXPECT_EQ(hit, nullptr) << c.text << " / " << c.needle;
        else
            EXPECT_EQ(hit, c.text + c.offset) << c.text << " / " << c.needle;
    }
}

TEST(TextEqualNocase, FoldsAsciiLettersOnly)
{
    struct Case {
        const char *a;
        const char *b;
        int equal;
    } cases[] = {
        {"Desktop", "desktop", 1},
        {"MDI", "mdi", 1},
        {"", "", 1},
        {"on", "off", 0},
        {"on", "o", 0},              // a prefix is not equal
        {"", "a", 0},
        {"[a]", "{A}", 0},           // '[' and '{' differ by the same bit as case, yet are not letters
        {"\xC4x", "\xE4X", 0},     // bytes above ASCII must match exactly
        {"\xC4x", "\xC4X", 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(text_equal_nocase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(text_equal_nocase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

// The order, prefix and length forms fold the same way: ASCII letters only, bytes above
// ASCII compared unsigned and exactly.
TEST(TextNocase, OrderPrefixAndLengthFormsFoldAsciiLettersOnly)
{
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    struct Case {
        const char *a;
        const char *b;
        int order;   // sign of text_compare_nocase(a, b)
        int starts;  // text_starts_nocase(a, b)
    } cases[] = {
        {"Alice", "alice", 0, 1},
        {"alice", "ALI", 1, 1},
        {"al", "alice", -1, 0},
        {"", "", 0, 1},
        {"x", "", 1, 1},
        {"[a]", "{a}", -1, 0},         // '[' sorts before '{': not letters, not folded
        {"\xE4" "b", "ab", 1, 0},       // a high byte sorts after ASCII, not before
        {"\xC4x", "\xC4X", 0, 1},
        {"\xC4x", "\xE4x", -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        EXPECT_EQ(sign(text_compare_nocase(c.a, c.b)), c.order);
        EXPECT_EQ(sign(text_compare_nocase(c.b, c.a)), -c.order);
        EXPECT_EQ(text_starts_nocase(c.a, c.b), c.starts);
        EXPECT_EQ(text_equal_nocase_n(c.a, c.b, strlen(c.b)), c.starts);
    }
    EXPECT_EQ(text_lower_ascii('\xC4'), 0xC4);
    EXPECT_EQ(text_lower_ascii('Z'), 'z');
    EXPECT_EQ(text_lower_ascii('@'), '@');
}

TEST(OsVersion, ShortNamesAndLevels)
{
    struct Case {
        int ok, nt;
        unsigned major, minor;
        const char *name;
        int level_9x, nt4, nt5, vista;
    } cases[] = {
        {1, 0, 4, 0, "95", 1, 0, 0, 0},    {1, 0, 4, 10, "98", 2, 0, 0, 0},  {1, 0, 4, 89, "98", 2, 0, 0, 0},
        {1, 0, 4, 90, "ME", 3, 0, 0, 0},   {1, 1, 4, 0, "NT", 0, 1, 0, 0},   {1, 1, 5, 0, "2K", 0, 0, 1, 0},
        {1, 1, 5, 1, "XP", 0, 0, 2, 0},    {1, 1, 5, 2, "2003", 0, 0, 3, 0}, {1, 1, 6, 0, "Vista", 0, 0, 4, 1},
        {1, 1, 10, 0, "Vista", 0, 0, 4, 1}, {0, 1, 10, 0, "95", 1, 0, 0, 0},  // a failed query counts as 95
    };
    for (const Case &c : cases) {
        char name[BUF_NAME] = "junk";
        EXPECT_EQ(os_apply_version(c.ok, c.nt, c.major, c.minor, name), name);
        EXPECT_STREQ(name, c.name) << c.major << "." << c.minor;
        EXPECT_EQ(os_9x_level, c.level_9x) << c.name;
        EXPECT_EQ(os_nt4, c.nt4) << c.name;
        EXPECT_EQ(os_nt5_level, c.nt5) << c.name;
        EXPECT_EQ(os_vista, c.vista) << c.name;
    }
    // A second detection replaces the first: no level is left over.
    os_apply_version(1, 1, 4, 0, nullptr);
    EXPECT_EQ(os_nt5_level, 0);
    EXPECT_EQ(os_vista, 0);
}

TEST(InputBreak, IgnoresTheKeyShortlyAfterAReportedBreak)
{
    script_break_tick = 0;
    EXPECT_EQ(input_break_decide(0, 5000), 0);
    EXPECT_EQ(input_break_decide(1, 5000), 1);

    script_break_tick = 10000;
    EXPECT_EQ(input_break_decide(1, 10000), 0);
    EXPECT_EQ(input_break_decide(1, 10249), 0);
    EXPECT_EQ(script_break_tick, 10000u);   // still recorded
    EXPECT_EQ(input_break_decide(0, 10300), 0);
    EXPECT_EQ(script_break_tick, 10000u);   // a key that is up changes nothing
    EXPECT_EQ(input_break_decide(1, 10250), 1);
    EXPECT_EQ(script_break_tick, 0u);       // the record is cleared once it has passed
    script_break_tick = 0;
}

}  // namespace
