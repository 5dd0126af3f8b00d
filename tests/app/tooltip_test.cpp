#include <gtest/gtest.h>

#include <string>

#include "app/tooltip.h"

namespace {

TEST(TooltipText, LongTextsAreCutAndCodesRemoved)
{
    char out[TOOLTIP_TEXT_SIZE];
    std::string long_text(300, 'a');
    tooltip_prepare_text(long_text.c_str(), out);
    EXPECT_EQ(std::string(out), std::string(256, 'a') + "...");

    tooltip_prepare_text("\x02" "bold\x02 \x03" "4,12red\x0F \x1Funder\x16", out);
    EXPECT_STREQ(out, "bold red under");

    // Cut first, then stripped: codes inside the first 256 characters shorten the text.
    std::string coded = "\x03" "04" + std::string(300, 'b');
    tooltip_prepare_text(coded.c_str(), out);
    EXPECT_EQ(std::string(out), std::string(253, 'b') + "...");

    std::string exact(256, 'c');
    tooltip_prepare_text(exact.c_str(), out);
    EXPECT_EQ(std::string(out), exact);
    tooltip_prepare_text("", out);
    EXPECT_STREQ(out, "");
    // A huge text is read only so far.
    std::string huge(10000, 'd');
    tooltip_prepare_text(huge.c_str(), out);
    EXPECT_EQ(std::string(out), std::string(256, 'd') + "...");
}

TEST(TooltipDelay, FirstAfterAPauseIsSlowNextIsQuick)
{
    struct Case {
        int visible;
        uint64_t now, last_shown;
        int delay;
        intptr_t key_after;
    } cases[] = {
        {0, 5000, 0, 500, -1},     // the first ever
        {0, 5000, 4200, 100, -1},  // within a second of the last
        {0, 5000, 3900, 500, -1},  // after a pause
        {1, 5000, 100, 100, 7},    // shown: another item is quick, the key stays
    };
    for (const Case &c : cases) {
        uint64_t last_shown = c.last_shown;
        intptr_t key = 7;
        EXPECT_EQ(tooltip_delay(c.visible, c.now, &last_shown, &key), c.delay) << c.now - c.last_shown;
        EXPECT_EQ(key, c.key_after);
        EXPECT_EQ(last_shown, c.now);
    }
}

TEST(TooltipPlace, BySideAndInsideTheWorkAreasWidth)
{
    RECT work = {0, 0, 1024, 768};
    struct Case {
        int side, px, py, x, y;
    } cases[] = {
        {0, 100, 700, 110, 700 - 20 - 5},  // bottom bar: above the pointer
        {1, 100, 10, 110, 10 + 20 + 5},
        {2, 10, 300, 25, 305},
        {3, 1000, 300, 1000 - 80 - 10, 305},
        {1, 1000, 10, 1024 - 80, 35},      // near the right edge: moved left
        {1, 100, 760, 110, 785},           // near the bottom: y unchanged
        {3, 50, 300, 0, 305},              // past the left edge: moved right
    };
    for (const Case &c : cases) {
        int x = 0, y = 0;
        tooltip_place(c.side, 80, 20, c.px, c.py, &work, &x, &y);
        EXPECT_EQ(x, c.x) << "side " << c.side << " at " << c.px;
        EXPECT_EQ(y, c.y) << "side " << c.side << " at " << c.px;
    }
}

}  // namespace
