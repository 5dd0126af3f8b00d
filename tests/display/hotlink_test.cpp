#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/text.h"
#include "display/hotlink.h"

namespace {

TEST(Hotlink, TheWordUnderACharacterAndItsNumber)
{
    const struct {
        const char *line;
        int at;
        const char *word;
        int start, number;
    } cases[] = {
        {"(see #help) now", 6, "#help)", 5, 2},
        {"(see #help) now", 5, "#help)", 5, 2},
        {"  lead and trail  ", 2, "lead", 2, 1},
        {"a \x02" "bold\x02 b", 3, "bold", 2, 2},
        {"\x03" "4,2red\x0f text", 1, "red", 0, 1},
        {"one\ttwo", 4, "two", 4, 2},
        {"one two", 3, "", 0, 0},     // a blank is no word
        {"one\ttwo", 3, "", 0, 0},    // nor a tab
        {"one", 3, "", 0, 0},         // past the end
        {"", 0, "", 0, 0},
    };
    for (const auto &c : cases) {
        char out[BUF_LINE];
        int start = -1, number = -1;
        int found = hotlink_word_at(c.line, c.at, out, sizeof out, &start, &number);
        EXPECT_EQ(found, c.word[0] ? 1 : 0) << c.line << " @" << c.at;
        EXPECT_STREQ(out, c.word) << c.line << " @" << c.at;
        if (found) {
            EXPECT_EQ(start, c.start) << c.line;
            EXPECT_EQ(number, c.number) << c.line;
        }
    }
    EXPECT_EQ(hotlink_word_at(nullptr, 0, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(hotlink_word_at("x", -1, nullptr, 0, nullptr, nullptr), 0);
}

TEST(Hotlink, ChannelsLoseUnmatchedClosersAndTrailingPunctuation)
{
    const struct {
        const char *word, *before, *want;
    } cases[] = {
        {"#help)", "(see ", "#help"},
        {"#help)", "see ", "#help)"},       // nothing left open: the closer belongs to the name
        {"#help),", "(see ", "#help"},      // cut at the comma first
        {"#help,", "", "#help"},
        {"#help,#two", "", "#help"},
        {"#help.", "", "#help"},
        {"#help:", "", "#help"},
        {"#help;", "", "#help"},
        {"#help\"", "say \"", "#help"},
        {"#help\"", "say \"a\" ", "#help\""},  // quotes count in pairs
        {"#a]]", "[[", "#a"},
        {"#a]]", "[", "#a]"},
        {"#a>", "<", "#a"},
        {"#a}", "{", "#a"},
        {"#a'", "'", "#a"},
        {"@#ops", "", "#ops"},              // prefix symbols first
        {"&local", "", "&local"},
        {"#", "", ""},                      // too short
        {"#,", "", ""},
        {"help", "", ""},
        {"#$read(x)", "", "#$read(x)"},     // taken as it stands, never evaluated
        {"", "", ""},
    };
    for (const auto &c : cases) {
        char out[BUF_NAME];
        int found = hotlink_channel(c.word, c.before, "@+", "#&", out, sizeof out);
        EXPECT_EQ(found, c.want[0] ? 1 : 0) << c.word << " after " << c.before;
        EXPECT_STREQ(out, c.want) << c.word << " after " << c.before;
    }
    char out[BUF_NAME];
    EXPECT_EQ(hotlink_channel("#x", "", "", "", out, sizeof out), 0);
    // A name longer than the buffer is cut to it.
    std::string longname = "#" + std::string(600, 'n');
    EXPECT_EQ(hotlink_channel(longname.c_str(), "", "", "#", out, sizeof out), 1);
    EXPECT_EQ(std::strlen(out), (size_t)buf_capacity(out));
}

TEST(Hotlink, UrlsByPrefixKind)
{
    const struct {
        const char *word, *before;
        int shift, result;
        const char *want;
    } cases[] = {
        {"www.example", "", 0, -1, ""},                 // a host prefix needs another dot
        {"www.example.com.", "", 0, 1, "www.example.com"},
        {"www.a.b", "", 0, 0, ""},                      // under 8 characters
        {"http://x.y", "", 0, 1, "http://x.y"},
        {"HTTP://x.y", "", 0, 1, "HTTP://x.y"},
        {"http://x", "", 0, 0, ""},                     // no dot: not even tried
        {"http:/.", "", 0, 0, ""},                      // shorter than the prefix and four
        {"(http://x.y/a)", "", 0, 1, "http://x.y/a"},
        {"<http://x.y>,", "", 0, 1, "http://x.y"},
        {"<http://x.y>.", "", 0, 1, "http://x.y"},
        {"http://x.y/a)", "(see ", 0, 1, "http://x.y/a"},
        {"http://x.y/a_(b)", "", 0, 1, "http://x.y/a_(b)"},
        {"\"www.example.com\"", "", 0, 1, "www.example.com"},
        {"'ftp.host.org',", "", 0, 1, "ftp.host.org"},
        {"bob@example.com", "", 0, -1, ""},            // an address only with Shift
        {"bob@example.com", "", 1, 1, "bob@example.com"},
        {"a@b.c", "", 1, 0, ""},                       // under 6 characters
        {"example.com", "", 0, 0, ""},                 // no prefix: maybe a nick
        {"x", "", 0, 0, ""},
        {"", "", 0, 0, ""},
    };
    for (const auto &c : cases) {
        char out[BUF_LINE];
        EXPECT_EQ(hotlink_url(c.word, c.before, c.shift, out, sizeof out), c.result) << c.word;
        EXPECT_STREQ(out, c.want) << c.word;
    }
}

TEST(Hotlink, NickCandidates)
{
    const struct {
        const char *word;
        std::vector<std::string> want;
    } cases[] = {
        {"<Bob>", {"<bob>", "bob"}},
        {"<@Bob>", {"<@bob>", "@bob", "bob"}},
        {"@Bob", {"bob"}},
        {"Bob:", {"bob"}},
        {"Bob,", {"bob,", "bob"}},
        {"(Bob", {"(bob", "bob"}},
        {"*Bob*", {"*bob*", "bob"}},
        {"[Bob]", {"[bob]", "bob"}},
        {"Bob", {"bob"}},
        {"x", {"x"}},
        {":x", {}},
        {"", {}},
    };
    for (const auto &c : cases) {
        char out[HOTLINK_NICK_FORMS][306];
        int n = hotlink_nick_candidates(c.word, "@+", out);
        std::vector<std::string> got(out, out + n);
        EXPECT_EQ(got, c.want) << c.word;
    }
    // Cut at 256 characters.
    char out[HOTLINK_NICK_FORMS][306];
    std::string longword(400, 'a');
    ASSERT_EQ(hotlink_nick_candidates(longword.c_str(), "@", out), 1);
    EXPECT_EQ(std::strlen(out[0]), 256u);
}

TEST(Hotlink, CtrlCopyRebuildsTheAttributesAtTheStart)
{
    const struct {
        const char *prefix, *selected, *codes;
        int seen;
    } cases[] = {
        {"\x02\x03" "4bold ", "red words", "\x02\x03" "4", 1},
        {"\x02\x03" "4abc ", "123", "\x02\x03" "04", 1},
        {"\x03" "4a", ",2,3", "\x03" "4\x02\x02", 1},
        {"\x03" "4,2x", "y", "\x03" "4,2", 1},
        {"\x03" "4,2x", "9", "\x03" "4,02", 1},
        {"\x03" "4x\x03" "5,6", "y", "\x03" "5", 1},     // the format follows the first colour code
        {"\x03" "4,6x\x0f\x03" "5", "1", "\x03" "05", 1}, // a plain code starts anew
        {"\x1f\x16" "u", "v", "\x1f\x16", 1},
        {"\x02" "b\x02", "x", "", 1},                      // toggled off again
        {"plain ", "x", "", 0},
        {"\x03", "x", "", 1},                              // a bare code sets no colour
    };
    for (const auto &c : cases) {
        char out[64];
        int seen = -1;
        textsel_rebuild_codes(c.prefix, c.selected, 1, 0, out, sizeof out, &seen);
        EXPECT_EQ(std::string(out), c.codes) << c.prefix << "|" << c.selected;
        EXPECT_EQ(seen, c.seen) << c.prefix;
    }
}

TEST(Hotlink, CopyJoinsPiecesIntoLines)
{
    // One logical line wrapped in two pieces (indent 3), then a second line, the marker
    // between them.
    const TextselPiece pieces[] = {
        {"first part", 7, 3, 0, 0, 4, -1},
        {"   rest of it", 7, 3, 1, 0, 0, -1},
        {"----", 8, 0, 0, 1, 0, -1},
        {"second line", 9, 0, 0, 0, 0, 5},
    };
    char out[256];
    const int length = textsel_join(pieces, 4, 0, out, sizeof out);
    EXPECT_EQ(length, (int)std::strlen(out));
    EXPECT_STREQ(out, "t partrest of it\r\nsecond");
    textsel_join(pieces, 4, 1, out, sizeof out);
    EXPECT_STREQ(out, "t part\r\nrest of it\r\nsecond");
    // A selection starting inside the indent of a continuation drops the rest of it.
    const TextselPiece inside[] = {{"   rest", 7, 3, 1, 0, 1, -1}};
    textsel_join(inside, 1, 0, out, sizeof out);
    EXPECT_STREQ(out, "rest");
    // One character only.
    const TextselPiece one[] = {{"abc", 1, 0, 0, 0, 1, 1}};
    EXPECT_EQ(textsel_join(one, 1, 0, out, sizeof out), 1);
    EXPECT_STREQ(out, "b");
    // Too long for the buffer: cut, the full length reported.
    const TextselPiece big[] = {{"0123456789", 1, 0, 0, 0, 0, -1}};
    char small[5];
    EXPECT_EQ(textsel_join(big, 1, 0, small, sizeof small), 10);
    EXPECT_STREQ(small, "0123");
}

TEST(Hotlink, CopiedSelectionsKeepWholeCharacters)
{
    // "a", e with a combining acute, the euro sign, "b"; and Shift-JIS "a", one double-byte
    // character, "b".
    const char utf[] = "a" "e\xcc\x81" "\xe2\x82\xac" "b";
    const char sjis[] = "a\x82\xa0" "b";
    const struct {
        const char *text;
        int utf8, codepage, at, first, last;
    } cases[] = {
        {utf, 1, 0, 0, 0, 0},
        {utf, 1, 0, 1, 1, 3},   // the base takes its mark
        {utf, 1, 0, 2, 1, 3},   // a start inside the mark moves back to the base
        {utf, 1, 0, 3, 1, 3},
        {utf, 1, 0, 5, 4, 6},   // a continuation byte: the whole sequence
        {utf, 1, 0, 7, 7, 7},
        {utf, 1, 0, 99, 7, 7},  // past the end: the last character
        {utf, 0, 0, 5, 5, 5},   // not shown as UTF-8: bytes
        {sjis, 0, 932, 1, 1, 2},
        {sjis, 0, 932, 2, 1, 2},  // the second byte belongs to the pair
        {sjis, 0, 932, 3, 3, 3},
        {sjis, 0, 0, 2, 2, 2},
        {"\xe2\x82", 1, 0, 1, 1, 1},  // a cut sequence: byte by byte
        {"", 1, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        int first = -1, last = -1;
        textsel_char_bounds(c.text, c.at, c.utf8, c.codepage, &first, &last);
        EXPECT_EQ(first, c.first) << c.at << " " << c.utf8 << " " << c.codepage;
        EXPECT_EQ(last, c.last) << c.at << " " << c.utf8 << " " << c.codepage;
    }
    const struct {
        const char *text;
        int utf8, codepage, count;
    } counts[] = {
        {"\xe2\x82\xac", 1, 0, 1},          // one sequence is one character: not copied
        {"e\xcc\x81", 1, 0, 1},              // a mark counts as none
        {"\xcc\x81\xcc\x81", 1, 0, 0},
        {"\xe2\x82\xac" "b", 1, 0, 2},
        {"\xa9\xa9", 0, 0, 2},               // Latin-1 bytes are characters of their own
        {"\x82\xa0", 0, 932, 1},
        {"\x82\xa0", 0, 0, 2},
        {"ab", 0, 932, 2},
        {"", 0, 0, 0},
    };
    for (const auto &c : counts)
        EXPECT_EQ(textsel_char_count(c.text, c.utf8, c.codepage), c.count) << c.text;
}

}  // namespace
