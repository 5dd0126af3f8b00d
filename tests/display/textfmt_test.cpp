#include <gtest/gtest.h>

#include <cstring>

#include "display/display_fixture.h"
#include "display/textfmt.h"

namespace {

// Every character 10 pixels, 11 when bold.
struct Fixed {
    int bold = 0;
    int selects = 0;
    static int extent(void *ctx, const char *text, int length, int utf8)
    {
        int chars = 0;
        for (int i = 0; i < length; i++)
            if (!utf8 || ((unsigned char)text[i] & 0xC0) != 0x80)
                chars++;
        return chars * (10 + ((Fixed *)ctx)->bold);
    }
    static int select(void *ctx, int bold, int)
    {
        ((Fixed *)ctx)->bold = bold;
        ((Fixed *)ctx)->selects++;
        return 0;
    }
    TextMeasurer device() { return TextMeasurer{this, extent, select, 16}; }
};

int measure(const char *text, int width, int flags, int *fit = nullptr, const Window *w = nullptr, int utf8 = 0)
{
    Fixed f;
    TextMeasureInput in{text, (int)std::strlen(text), utf8, 0, width, w, flags};
    return text_measure_line(in, nullptr, f.device(), fit, nullptr);
}

TEST(Measuring, FitCountsAndWidths)
{
    struct Case {
        const char *text;
        int width;
        int fit;
        int result_width;  // flag 1
    } cases[] = {
        {"abc", 24, 2, 20},             // room for exactly two letters between the margins
        {"abc", 34, 3, 30},
        {"abc", 3, 0, 0},               // not even one fits
        {"\x02" "ab", 9999, 3, 22},     // bold: one pixel more per letter
        {"\x02" "a\x02" "bc", 27, 4, 21},
        {"\x03" "4,12ab", 9999, 7, 20},  // colour digits take no room
        {"\x03" "4,ab", 9999, 5, 30},    // a comma no digit follows is text
        {"a\x0f" "b", 9999, 3, 20},
        {"", 100, 0, 0},
    };
    for (const Case &c : cases) {
        int fit = -1;
        EXPECT_EQ(measure(c.text, c.width, TEXT_FLAG_WIDTH, &fit), c.result_width) << c.text;
        EXPECT_EQ(fit, c.fit) << c.text;
    }
}

TEST(Measuring, RawCodesFlagMeasuresCodesAsCharacters)
{
    int plain = measure("ab", 9999, TEXT_FLAG_WIDTH);
    int raw = measure("\x02" "ab", 9999, TEXT_FLAG_WIDTH | TEXT_FLAG_RAW_CODES);
    EXPECT_GT(raw, plain);
    EXPECT_EQ(raw, 30);
}

TEST(Measuring, ResultFlagsAndRowBreaks)
{
    EXPECT_EQ(measure("abcd", 9999, TEXT_FLAG_HEIGHT), 16);
    EXPECT_EQ(measure("abcd", 9999, TEXT_FLAG_WIDTH | TEXT_FLAG_HEIGHT), (16 << 16) | 40);
    EXPECT_EQ(measure("abcd", 9999, 0), 0);
    // CR LF starts a row only with flag 0x40; the widest row counts.
    EXPECT_EQ(measure("ab\r\nabcd\r\nc", 9999, TEXT_FLAG_WIDTH | TEXT_FLAG_HEIGHT | TEXT_FLAG_LINE_BREAKS),
              (48 << 16) | 40);
    // An overflow with flag 8 reports the whole width.
    EXPECT_EQ(measure("abcdef", 42, TEXT_FLAG_WIDTH | TEXT_FLAG_FULL_WIDTH), 40);
    EXPECT_EQ(measure("abcdef", 42, TEXT_FLAG_WIDTH), 30);
}

TEST(Measuring, TabsMoveToStopsInCustomWindowsOnly)
{
    TestWindows tw;
    Window *custom = tw.make(WIN_KIND_CUSTOM);
    Window *channel = tw.make(WIN_KIND_CHANNEL);
    custom->fontExtra = 10;
    // Stops at 8, 16, ... mean widths from x 2.
    EXPECT_EQ(measure("a\tb", 9999, TEXT_FLAG_WIDTH, nullptr, custom), 80 + 2 + 10 - 2);
    EXPECT_EQ(measure("a\t\tb", 9999, TEXT_FLAG_WIDTH, nullptr, custom), 160 + 10);
    EXPECT_EQ(measure("a\tb", 9999, TEXT_FLAG_WIDTH, nullptr, channel), 30);
    // A run wider than the room to its stop: the stop is passed (no set stops) or cuts it.
    custom->tabStops[0] = 1;
    EXPECT_EQ(measure("abcd\tb", 9999, TEXT_FLAG_WIDTH, nullptr, custom), 40 + 10);
    custom->tabsGiven = 1;
    EXPECT_EQ(measure("abcd\tb", 9999, TEXT_FLAG_WIDTH, nullptr, custom), 10 + 10);
    // Unset stops: 8 mean widths after the start of the run before the tab.
    custom->tabStops[0] = 0;
    custom->tabsGiven = 0;
    EXPECT_EQ(measure("ab\tc", 9999, TEXT_FLAG_WIDTH, nullptr, custom), 80 + 10);
}

TEST(Measuring, MultibyteCharactersAreNeverCut)
{
    // "aé" + combining acute + "b": the mark stays with its base.
    const char *text = "a\xc3\xa9\xcc\x81" "b";
    for (int width = 4; width < 60; width++) {
        int fit = -1;
        measure(text, width, 0, &fit, nullptr, 1);
        EXPECT_TRUE(fit == 0 || fit == 1 || fit == 5 || fit == 6) << width << " fit " << fit;
    }
    // Double-byte pairs stay whole.
    Fixed f;
    const char *sjis = "a\x82\xa0\x82\xa2";
    for (int width = 4; width < 60; width++) {
        int fit = -1;
        TextMeasureInput in{sjis, 5, 0, 932, width, nullptr, 0};
        text_measure_line(in, nullptr, f.device(), &fit, nullptr);
        EXPECT_TRUE(fit == 0 || fit == 1 || fit == 3 || fit == 5) << width << " fit " << fit;
    }
}

TEST(Measuring, StateCarriesAndFontsChangeOnlyWhenNeeded)
{
    Fixed f;
    TextMeasureState st;
    text_measure_state_reset(&st);
    const char *a = "x\x02y";
    TextMeasureInput in{a, 3, 0, 0, 9999, nullptr, TEXT_FLAG_WIDTH};
    text_measure_line(in, &st, f.device(), nullptr, nullptr);
    EXPECT_EQ(st.bold, 1);
    // The next piece starts bold.
    TextMeasureInput next{"zz", 2, 0, 0, 9999, nullptr, TEXT_FLAG_WIDTH};
    EXPECT_EQ(text_measure_line(next, &st, f.device(), nullptr, nullptr), 22);
    int selects = f.selects;
    // Codes that leave bold and underline alone make no font.
    TextMeasureInput plain{"\x16" "a\x16\x03" "4b", 6, 0, 0, 9999, nullptr, TEXT_FLAG_WIDTH};
    text_measure_line(plain, &st, f.device(), nullptr, nullptr);
    EXPECT_EQ(f.selects, selects);

    TextMeasureState walk;
    text_measure_state_reset(&walk);
    text_attrs_walk("\x02\x1f\x16" "a\x0f\x02\x03" "2,3", 10, &walk);
    EXPECT_EQ(walk.bold, 1);
    EXPECT_EQ(walk.underline, 0);
    EXPECT_EQ(walk.reverse, 0);
}

}  // namespace
