/*
 * Checks the parser of colour codes, which start with the character 3. A table gives the default
 * colours, the count of characters used after that character and the colours expected in the
 * output slots; a second test passes null for the slots or the text.
 */
#include <gtest/gtest.h>

#include "core/colour_code.h"

namespace {

// The sentinel shows whether an output slot was written at all.
constexpr int kUntouched = -7;

struct Case {
    const char *text;  // starts at the code 3
    int def_fg, def_bg;
    int used;
    int fg, bg;
};

TEST(ColourCode, ParsesForegroundAndBackground)
{
    // A comma counts only with a digit after it: "4,a" uses 1 character and leaves bg unwritten,
    // while "4,5" uses 3.
    const Case cases[] = {
        {"\x03" "4,12a", 1, 0, 4, 4, 12},
        {"\x03" "4,a", 1, 0, 1, 4, kUntouched},
        {"\x03" ",4", 1, 0, 0, 1, 0},
        {"\x03" "99", 1, 0, 2, 1, kUntouched},
        {"\x03" "123", 1, 0, 2, 12, kUntouched},
        {"\x03" "456", 1, 0, 2, 1, kUntouched},
        {"\x03" "4,5", 1, 0, 3, 4, 5},
        {"\x03" "04,05x", 1, 0, 5, 4, 5},
        {"\x03" "15,99", 1, 0, 5, 15, 0},
        {"\x03" "1,234", 1, 0, 4, 1, 0},   // 23 out of range, the 4 is text
        {"\x03", 1, 0, 0, 1, 0},
        {"\x03" "x", 20, 30, 0, 0, 0},      // defaults outside the palette give 0
        {"\x03" "50,60", 20, 7, 5, 0, 7},
    };
    for (const Case &c : cases) {
        // Refilled for every row, so an earlier row's result cannot pass for this one's.
        int fg = kUntouched, bg = kUntouched;
        EXPECT_EQ(text_parse_colour_code(c.text, &fg, &bg, c.def_fg, c.def_bg), c.used) << c.text + 1;
        EXPECT_EQ(fg, c.fg) << c.text + 1;
        EXPECT_EQ(bg, c.bg) << c.text + 1;
    }
}

TEST(ColourCode, LengthOnlyWithoutOutputs)
{
    EXPECT_EQ(text_parse_colour_code("\x03" "4,12a", nullptr, nullptr, 1, 0), 4);
    EXPECT_EQ(text_parse_colour_code("\x03" "a", nullptr, nullptr, 1, 0), 0);
    EXPECT_EQ(text_parse_colour_code(nullptr, nullptr, nullptr, 1, 0), 0);
}

}  // namespace
