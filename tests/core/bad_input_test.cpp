// Hostile input for the core text codecs: uuencoded lines that end early, outputs with
// no room at all.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/uuencode.h"

namespace {

TEST(BadInputUudecode, ALineNeverTakesMoreThanTheText)
{
    struct Case {
        std::string text;
        int length;
        int taken;
        int written;
    } cases[] = {
        {"!86", 3, 3, 1},                // one byte, its two fill characters missing
        {"\"86)", 4, 4, 2},              // two bytes, one fill character missing
        {"!8", 2, -1, -1},               // the group itself cut short: an error
        {"%86)C86)", 8, 8, 5},           // five bytes: a whole group, then one short of its fill
        {"!86)C", 3, 3, 1},              // the length ends the line before the fill
        {std::string("!86\0ZZ", 6), 6, 3, 1},  // a NUL ends it too
    };
    for (const Case &c : cases) {
        unsigned char out[64];
        int taken = -5, written = -5;
        uu_decode_line(c.text.data(), c.length, out, sizeof out, &taken, &written);
        EXPECT_EQ(taken, c.taken) << c.text;
        EXPECT_EQ(written, c.written) << c.text;
        EXPECT_LE(taken, c.length) << c.text;
    }
}

TEST(BadInputUudecode, TextAfterANulIsNotAnotherLine)
{
    // A short line, a NUL, then what would read as a second line.
    const std::string text("!86\0X!86``", 10);
    unsigned char out[64];
    int r = uu_decode(text.data(), (int)text.size(), out, sizeof out, -1);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(uu_decode(text.data(), (int)text.size(), out, sizeof out, 0), 1);
    EXPECT_STREQ((const char *)out, "1");
}

TEST(BadInputUudecode, NoRoomWritesNothing)
{
    // Exactly `space` bytes: the decoder must not touch a byte past them.
    for (int space : {0, 1}) {
        std::unique_ptr<unsigned char[]> out(new unsigned char[space + 1]);
        out[space] = 0xEE;
        int taken = -5, written = -5;
        uu_decode_line("#86)C", 5, out.get(), space, &taken, &written);
        EXPECT_EQ(taken, -1) << space;
        EXPECT_EQ(written, -1) << space;
        EXPECT_EQ(out[space], 0xEE) << space;
    }
}

}  // namespace
