/*
 * Checks the arithmetic that fits a background picture into a client area, using plain numbers and
 * no window. The first two tests call background_place with a method, the picture's size and the
 * client's size, first for exact results and then for empty or extreme sizes. The last one covers
 * the choice of stretch mode and the reading of the method from a stored "file,method" value.
 */
#include <gtest/gtest.h>

#include "display/bgplace.h"

namespace {

TEST(BackgroundPlace, MethodsInA400By300Client)
{
    // The expected values are x, y, width, height, stretch, tiles across and tiles down. Method 3
    // keeps the proportions: 100 by 50 grows by the smaller of 400 / 100 and 300 / 50, giving 400
    // by 200 with 50 rows left above.
    const struct {
        int w, h, method;
        BgPlacement want;
    } cases[] = {
        {100, 50, 3, {0, 50, 400, 200, 1, 1, 1}},
        {240, 240, 5, {280, 0, 120, 120, 1, 1, 1}},
        {60, 40, 5, {340, 0, 60, 40, 0, 1, 1}},
        {10, 10, 0, {195, 145, 10, 10, 0, 1, 1}},
        {100, 50, 4, {0, 0, 100, 50, 0, 4, 6}},
        {100, 50, 1, {0, 0, 400, 300, 1, 1, 1}},
        {100, 50, 2, {0, 0, 100, 50, 0, 1, 1}},
        {100, 50, 9, {0, 0, 100, 50, 0, 1, 1}},        // unknown methods draw as normal
        {800, 100, 3, {0, 125, 400, 50, 1, 1, 1}},     // shrinks to fit
        {500, 500, 0, {-50, -100, 500, 500, 0, 1, 1}}, // centred even when larger
    };
    for (const auto &c : cases) {
        BgPlacement p;
        ASSERT_EQ(background_place(c.method, c.w, c.h, 400, 300, &p), 1) << c.w << "x" << c.h << " m" << c.method;
        EXPECT_EQ(p.x, c.want.x) << c.w << "x" << c.h << " m" << c.method;
        EXPECT_EQ(p.y, c.want.y) << c.w << "x" << c.h << " m" << c.method;
        EXPECT_EQ(p.width, c.want.width) << c.w << "x" << c.h << " m" << c.method;
        EXPECT_EQ(p.height, c.want.height) << c.w << "x" << c.h << " m" << c.method;
        EXPECT_EQ(p.stretch, c.want.stretch) << c.w << "x" << c.h << " m" << c.method;
        EXPECT_EQ(p.tiles_across, c.want.tiles_across) << c.method;
        EXPECT_EQ(p.tiles_down, c.want.tiles_down) << c.method;
    }
}

TEST(BackgroundPlace, EmptyClientsAndPicturesDrawNothingAndTheLoopsEnd)
{
    // Picture width and height, then client width and height.
    const int sizes[][4] = {{1, 10000, 0, 0}, {1, 10000, 1, 1}, {10000, 1, 1, 1}, {1, 1, 10000, 1},
                            {0, 0, 400, 300}, {10000, 1, 0, 5}, {3, 7, 1, 1}};
    for (const auto &s : sizes)
        for (int method = 0; method <= 5; ++method) {
            // Left unset on purpose of the checks below: they hold only if the function fills it
            // in even when it returns 0.
            BgPlacement p;
            int r = background_place(method, s[0], s[1], s[2], s[3], &p);
            // Nothing to draw is demanded just for an empty side. With sizes like 1 by 10000 in a
            // 1 by 1 client either answer passes, as long as no size is negative.
            if (s[0] <= 0 || s[1] <= 0 || s[2] <= 0 || s[3] <= 0) {
                EXPECT_EQ(r, 0) << method;
            }
            EXPECT_GE(p.width, 0) << method;
            EXPECT_GE(p.height, 0) << method;
        }
}

TEST(BackgroundPlace, StretchModeAndStoredMethods)
{
    EXPECT_EQ(background_stretch_halftone(400, 200, 100, 50), 1);
    EXPECT_EQ(background_stretch_halftone(400, 300, 2, 2), 0);
    EXPECT_EQ(background_stretch_halftone(0, 300, 2, 2), 0);
    // A method above max falls back to 0, so 5 is lost when max is 4. The last comma separates,
    // which keeps "a,b.bmp" whole, and given reports that comma even when no usable number
    // follows.
    const struct {
        const char *value;
        int max, method, given;
    } values[] = {
        {"pic.bmp,7", 5, 0, 1}, {"pic.bmp,5", 4, 0, 1}, {"pic.bmp,5", 5, 5, 1}, {"a,b.bmp,3", 5, 3, 1},
        {"pic.bmp", 5, 0, 0},   {"pic.bmp,", 5, 0, 1},  {"pic.bmp,-1", 5, 0, 1}, {"none", 5, 0, 0},
    };
    for (const auto &v : values) {
        int given = -1;
        EXPECT_EQ(background_value_method(v.value, v.max, &given), v.method) << v.value;
        EXPECT_EQ(given, v.given) << v.value;
    }
}

}  // namespace
