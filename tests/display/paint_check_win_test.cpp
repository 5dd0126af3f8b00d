// Bold, colour and reverse runs drawn into a window in colours chosen to stand apart from
// one another, probed pixel by pixel: each run shows exactly the colour it was drawn in.
#include <gtest/gtest.h>

#include <windows.h>

#include "display/colour.h"
#include "display/display_fixture.h"
#include "display/font.h"
#include "display/paint.h"
#include "display/paint_window.h"
#include "display/print.h"

namespace {

// Item colours that differ from each other and from palette 4.
struct DistinctColours {
    int saved_background = colour_items[COLOUR_BACKGROUND].current;
    int saved_normal = colour_items[COLOUR_NORMAL].current;
    DistinctColours()
    {
        colour_init();
        for (int i = 0; i < COLOUR_PALETTE_SIZE; i++)
            colour_palette[i] = colour_default_palette[i];
        colour_items[COLOUR_BACKGROUND].current = 8;  // yellow
        colour_items[COLOUR_NORMAL].current = 2;      // navy
    }
    ~DistinctColours()
    {
        colour_items[COLOUR_BACKGROUND].current = saved_background;
        colour_items[COLOUR_NORMAL].current = saved_normal;
    }
};

}  // namespace

TEST(PaintingCheck, EachRunInExactlyItsColour)
{
    DistinctColours colours;
    print_set_seam(nullptr);
    const int width = 300, height = 40;
    PaintWindow pw(WIN_KIND_CHANNEL, width, height, 20);
    char text[] = "\x02" "B\x02 \x03" "4R\x03 \x16V\x16";
    win_add_line(pw.w->hwnd, text, colour_ref(COLOUR_NORMAL));
    ASSERT_EQ(pw.w->lineCount, 1);
    Snapshot p(pw.w, width, height);

    const COLORREF red = colour_palette[4];
    const COLORREF background = colour_rgb(colour_ref(COLOUR_BACKGROUND));
    const COLORREF normal = colour_rgb(colour_ref(COLOUR_NORMAL));
    ASSERT_EQ(background, colour_palette[8]);
    ASSERT_EQ(normal, colour_palette[2]);
    ASSERT_NE(red, background);
    ASSERT_NE(red, normal);

    // Columns holding each colour, left to right.
    int red_left = width, red_right = -1, normal_right = -1, reds = 0;
    for (int x = 0; x < width; x++)
        for (int y = 0; y < height; y++) {
            COLORREF c = p.at(x, y);
            if (c == red) {
                reds++;
                red_left = x < red_left ? x : red_left;
                red_right = x;
            }
            if (c == normal)
                normal_right = x;
        }
    ASSERT_GT(reds, 5) << "no pixel in palette 4";
    ASSERT_GT(normal_right, red_right) << "nothing in the Normal colour after the R";

    // B is drawn in the Normal colour, left of the R.
    int normal_before = 0;
    for (int x = 0; x < red_left; x++)
        for (int y = 0; y < height; y++)
            normal_before += p.at(x, y) == normal;
    EXPECT_GT(normal_before, 5) << "the B is not in the Normal colour";

    // The reverse run: its cell is filled with the Normal colour, and the V inside it is in
    // the Background colour.
    int cell_left = -1;
    for (int x = red_right + 1; x < width && cell_left < 0; x++) {
        int column = 0;
        for (int y = 0; y < height; y++)
            column += p.at(x, y) == normal;
        if (column >= pw.w->lineHeight - 2)
            cell_left = x;
    }
    ASSERT_GE(cell_left, 0) << "no reverse cell";
    int filled = 0, glyph = 0;
    for (int x = cell_left; x <= normal_right; x++)
        for (int y = 0; y < height; y++) {
            COLORREF c = p.at(x, y);
            filled += c == normal;
            glyph += c == background;
        }
    EXPECT_GT(filled, pw.w->lineHeight * pw.w->charWidth / 2);
    EXPECT_GT(glyph, 3) << "the V is not drawn in the Background colour";
    // No red anywhere near the reverse run.
    EXPECT_LT(red_right, cell_left);
}
