// Hostile input for measuring and printing: texts whose codes or characters reach past
// the measured length, and print options out of their range.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/options.h"
#include "display/ansi.h"
#include "display/display_fixture.h"
#include "display/textfmt.h"

namespace {

// Every character 10 pixels, one more when bold.
int fixed_extent(void *, const char *text, int length, int utf8)
{
    int chars = 0;
    for (int i = 0; i < length; i++)
        if (!utf8 || ((unsigned char)text[i] & 0xC0) != 0x80)
            chars++;
    return chars * 10;
}
int fixed_font(void *, int, int) { return 0; }

// Measures the first `length` bytes of bytes, which go on after the length.
int measure_prefix(const std::string &bytes, int length, int width, int *fit)
{
    std::vector<char> heap(bytes.begin(), bytes.end());  // no terminator after the last byte
    TextMeasurer device{nullptr, fixed_extent, fixed_font, 16};
    TextMeasureInput in{heap.data(), length, 1, 0, width, nullptr, TEXT_FLAG_WIDTH};
    return text_measure_line(in, nullptr, device, fit, nullptr);
}

TEST(BadInputMeasuring, NothingPastTheLengthCounts)
{
    struct Case {
        std::string bytes;  // the text, then what lies after the measured length
        int length;
        int width;
    } cases[] = {
        {"abc\xcc\x81", 4, 34},          // a combining mark split by the length
        {"ab\xe2\x82\xac", 3, 9999},     // a lead byte at the end, its continuation bytes after
        {"ab\xe2", 3, 9999},             // the buffer ends inside a character
        {"a\x03" "12,13b", 2, 9999},     // a colour code whose digits lie after the length
        {"a\x03", 2, 9999},              // a colour code as the very last byte of the buffer
        {"\xf0\x9f\x98", 3, 15},         // an unfinished four-byte character that does not fit
        {"\xcc\x81\xcc\x81", 3, 20},     // marks only, cut inside the second
    };
    for (const Case &c : cases) {
        int fit = -1;
        int width = measure_prefix(c.bytes, c.length, c.width, &fit);
        // The same bytes, terminated at the length: the answers must agree.
        std::string alone = c.bytes.substr(0, c.length);
        int fit_alone = -1;
        int width_alone = measure_prefix(alone, c.length, c.width, &fit_alone);
        EXPECT_EQ(width, width_alone) << c.length << " " << c.bytes;
        EXPECT_EQ(fit, fit_alone) << c.length << " " << c.bytes;
        EXPECT_GE(fit, 0);
        EXPECT_LE(fit, c.length);
    }
}

TEST(BadInputMeasuring, AMarkAfterTheLengthDoesNotHoldTheCharacterBeforeIt)
{
    // Three letters fit; the byte after them starts a mark that only the bytes after the
    // length would finish, so it is not a mark of this text and a cut may fall before it.
    int fit = -1;
    measure_prefix("abc\xcc\x81", 4, 34, &fit);
    EXPECT_EQ(fit, 3);
}

TEST(BadInputMeasuring, AttributeWalkStopsAtTheLength)
{
    const char bytes[] = {'\x02', '\x03', '1', '\x02'};  // the last bold lies past the length
    std::vector<char> heap(bytes, bytes + 2);
    TextMeasureState st;
    text_measure_state_reset(&st);
    text_attrs_walk(heap.data(), (int)heap.size(), &st);
    EXPECT_EQ(st.bold, 1);
}

TEST(BadInputAnsi, HostileSequences)
{
    struct Case {
        std::string text;
        std::string result;
    } cases[] = {
        // A number too long for an int is no colour, not one it wraps onto.
        {"\x1b[4294967326mX", "X"},
        {"\x1b[99999999999999999999;31mX", "\x03" "04X"},
        {"\x1b[-30mX", "X"},
        {"abc\x1b", "abc"},                 // a lone ESC at the end
        {"abc\x1b[", "abc"},                // a sequence cut short
        {"\x1b[" + std::string(200, '3') + "1mX", "X"},  // parameters past their room
    };
    for (const Case &c : cases) {
        char buf[BUF_LINE];
        buf_copy(buf, c.text.c_str());
        int n = text_ansi_to_irc(buf);
        EXPECT_EQ(std::string(buf), c.result) << c.text;
        EXPECT_EQ(n, (int)c.result.size()) << c.text;
    }
}

TEST(BadInputAnsi, GrowthStaysInsideTheBuffer)
{
    // Every "ESC[41m" (5 characters) becomes a 6-character colour code.
    std::string text;
    while (text.size() < BUF_LINE_CAP - 5)
        text += "\x1b[41m";
    char buf[BUF_LINE];
    buf_copy(buf, text.c_str());
    int n = text_ansi_to_irc(buf);
    EXPECT_LE(n, BUF_LINE_CAP);
    EXPECT_EQ(n, (int)std::strlen(buf));
    EXPECT_EQ(n % 6, 0);  // whole codes only

    // A small buffer holds whole codes only.
    char small[16];
    buf_copy(small, text.c_str());
    n = text_ansi_to_irc(small);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(std::string(small), "\x03" "99,04\x03" "99,04");
}

TEST(BadInputAnsi, TinyArrayIsNeverTakenForALineBuffer)
{
    struct {
        char tiny[8];
        char guard[8];
    } b;
    std::memcpy(b.tiny, "\x1b[41mab", 8);
    std::memset(b.guard, 'G', sizeof b.guard);
    int n = text_ansi_to_irc(b.tiny);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(std::string(b.tiny), "\x03" "99,04a");
    EXPECT_EQ(std::string(b.guard, sizeof b.guard), std::string(8, 'G'));
}

struct BadInputPrint : ::testing::Test {
    FakeDisplay display;
    TestWindows tw;
    char saved_sep[BUF_NAME];

    BadInputPrint()
    {
        buf_copy(saved_sep, settings_line_separator);
        buf_copy(settings_line_separator, "-");
        print_opts_reset();
        fast_text = 0;
        display.in_background = 0;
    }
    ~BadInputPrint() override
    {
        buf_copy(settings_line_separator, saved_sep);
        print_opts_reset();
    }
};

TEST_F(BadInputPrint, NegativeIndentPrintsWithoutOne)
{
    const int indents[] = {-1, -2, -1000, INT_MIN};
    const std::string text = "one two three four five six seven eight nine ten eleven twelve";
    for (int indent : indents) {
        Window *w = tw.make(WIN_KIND_CHANNEL, 0, 104);  // 10 characters
        print_opts.indent = indent;
        char buf[BUF_LINE];
        buf_copy(buf, text.c_str());
        win_add_line(w->hwnd, buf, 1);
        std::string joined;
        int pieces = 0;
        for (const TextLine *n = w->lines; n; n = n->next, pieces++) {
            EXPECT_EQ(n->num3, 0) << indent;
            joined += n->text;
        }
        EXPECT_GT(pieces, 1) << indent;
        EXPECT_EQ(joined, text) << indent;

        // A stored piece with a negative indent re-wraps as one without.
        w->lines->num3 = indent;
        w->textRect.right = 204;
        win_relayout_lines(w);
        joined.clear();
        for (const TextLine *n = w->lines; n; n = n->next) {
            EXPECT_EQ(n->num3, 0) << indent;
            joined += n->text;
        }
        EXPECT_EQ(joined, text) << indent;
    }
}

}  // namespace
