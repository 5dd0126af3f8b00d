#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/text.h"
#include "display/ansi.h"

namespace {

std::string convert(const std::string &in)
{
    char buf[BUF_LINE];
    buf_copy(buf, in.c_str());
    text_ansi_to_irc(buf);
    return buf;
}

TEST(AnsiToCodes, SequencesBecomeCodes)
{
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"\x1b[31mhi", "\x03" "04hi"},
        {"\x1b[1;34m", "\x03" "12"},            // bold writes 00, blue then takes its bright form
        {"\x1b[44;31m", "\x03" "04,02"},        // the background's 99 is filled in
        {"\x1b[31;44m", "\x03" "04\x03" "99,02"},
        {"\x1b[m", "\x0f"},
        {"\x1b[0m", "\x0f"},
        {"a\x1b[2Jb", "ab"},
        {"a\x1b[5mb", "ab"},
        {"\x1bxy", "xy"},
        {"\x1b[4mu\x1b[7mr", "\x1fu\x16r"},
        {"\x1b[32;1m", "\x03" "09"},            // green made bright after the fact
        {"\x1b[1;32;2m", "\x03" "03"},          // and back again
        {"\x1b[2m", "\x03" "15"},
        {"\x1b[1m\x1b[36m", "\x03" "00\x03" "10"},  // brightness holds within one sequence only
        {"\x1b[;;33m", "\x03" "08"},            // runs of separators count as one
        {"\x1b[12;3H", ""},                     // cursor movement is dropped
        {"\x1b[99m", ""},
        {"\x1b[47;41m", "\x03" "99,04"},        // a second background replaces the first
        {"plain", "plain"},
        {"end\x1b", "end"},
        {"end\x1b[31", "end"},                  // an unfinished sequence is dropped
    };
    for (const Case &c : cases)
        EXPECT_EQ(convert(c.in), c.out) << c.in + 1;
}

TEST(AnsiToCodes, LongParametersAndOutputStayBounded)
{
    // Parameters beyond 64 characters are dropped, the sequence still ends.
    std::string in = "\x1b[" + std::string(200, '3') + "1mx";
    EXPECT_EQ(convert(in), "x");

    // Each "ESC[40m" becomes six characters: the output stops at 4150 without half a code.
    std::string many;
    for (int i = 0; i < 800; i++)
        many += "\x1b[40mx";
    char buf[8000];
    buf_copy(buf, many.c_str());
    int len = text_ansi_to_irc(buf, sizeof buf);
    EXPECT_LE(len, BUF_LINE_CAP);
    std::string out = buf;
    for (size_t p = out.find('\x03'); p != std::string::npos; p = out.find('\x03', p + 1))
        ASSERT_LE(p + 6, out.size()) << "a colour code was cut";
    EXPECT_GT(len, BUF_LINE_CAP - 7);

    // A small buffer never receives more than it holds.
    char small[16] = "\x1b[41m\x1b[42mab";
    text_ansi_to_irc(small, sizeof small);
    EXPECT_LT(std::strlen(small), sizeof small);
}

}  // namespace
