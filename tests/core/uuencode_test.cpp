#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/text.h"
#include "core/uuencode.h"

namespace {

std::string uu(const std::string &data, int chunk = -1, int *result = nullptr)
{
    char out[BUF_LINE];
    int r = uu_encode((const unsigned char *)data.data(), (int)data.size(), out, sizeof out, chunk);
    if (result)
        *result = r;
    return out;
}

std::string unuu(const std::string &text, int chunk = -1, int *result = nullptr)
{
    unsigned char out[BUF_LINE];
    int r = uu_decode(text.c_str(), (int)text.size(), out, sizeof out, chunk);
    if (result)
        *result = r;
    return chunk == 0 ? std::string((char *)out) : std::string((char *)out, r > 0 ? (size_t)r : 0);
}

}  // namespace

TEST(Uuencode, KnownAnswers)
{
    EXPECT_EQ(uu("abc"), "#86)C");
    EXPECT_EQ(uu("ab"), "\"86(`");  // the last 6-bit value 0 is written as '`'
    EXPECT_EQ(uu(""), "");
    EXPECT_EQ(uu(std::string("\0\0\0", 3)), "#````");
    EXPECT_EQ(unuu("#86)C"), "abc");
    EXPECT_EQ(unuu("\"86(`"), "ab");
}

TEST(Uuencode, LinesAndChunks)
{
    std::string data;
    for (int i = 0; i < 100; i++)
        data += (char)(i * 13 + 1);
    std::string whole = uu(data);
    ASSERT_EQ(whole.size(), 61u + 61u + 17u);
    EXPECT_EQ(whole[0], 'M');
    EXPECT_EQ(whole[61], 'M');
    EXPECT_EQ(whole[122], (char)(32 + 10));

    int r;
    EXPECT_EQ(uu(data, 0, &r), "3");
    EXPECT_EQ(r, 3);
    EXPECT_EQ(uu(data, 3, &r), whole.substr(122));
    EXPECT_EQ(r, 17);
    EXPECT_EQ(uu(data, 4, &r), "");
    EXPECT_EQ(r, 0);

    EXPECT_EQ(unuu(whole), data);
    EXPECT_EQ(unuu(whole, 0), "3");
    EXPECT_EQ(unuu(whole, 2), data.substr(45, 45));
    EXPECT_EQ(unuu(whole, 4, &r), "");
    EXPECT_EQ(r, 0);
}

TEST(Uuencode, BadGroupEndsDecoding)
{
    std::string data(60, 'z');
    std::string text = uu(data);
    text[62] = '~';  // above '`', in the first group of the second line
    unsigned char out[BUF_LINE];
    int r = uu_decode(text.c_str(), (int)text.size(), out, sizeof out, -1);
    EXPECT_EQ(r, 45);  // the whole first line counts
    EXPECT_EQ(std::string((char *)out, 45), data.substr(0, 45));

    // Bytes of the good groups of the bad line stay in the output after the count.
    text = uu("abcdef");
    text[5] = '~';  // the second group
    r = uu_decode(text.c_str(), (int)text.size(), out, sizeof out, -1);
    EXPECT_EQ(r, 0);
    EXPECT_STREQ((char *)out, "abc");
}

TEST(Uuencode, OutputBounds)
{
    std::string data(100, 'k');
    char small[70];
    EXPECT_EQ(uu_encode((const unsigned char *)data.data(), 100, small, sizeof small, -1), 61);
    EXPECT_EQ(strlen(small), 61u);
    unsigned char bytes[4];
    int taken, written;
    uu_decode_line("#86)C", 5, bytes, 3, &taken, &written);  // no byte left free
    EXPECT_EQ(taken, -1);
    uu_decode_line("#86)C", 5, bytes, 4, &taken, &written);
    EXPECT_EQ(taken, 5);
    EXPECT_EQ(written, 3);
    // A line cut before its groups end decodes what is there.
    uu_decode_line("&86)C", 5, bytes, 4, &taken, &written);
    EXPECT_EQ(written, 3);
}

TEST(Uuencode, AllByteValuesRoundTrip)
{
    std::string data;
    for (int i = 0; i < 256; i++)
        data += (char)i;
    std::string text = uu(data);
    EXPECT_EQ(text.find(' '), std::string::npos);  // zero values are never blanks
    EXPECT_EQ(unuu(text), data);
}
