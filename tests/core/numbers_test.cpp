#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/numbers.h"

namespace {

TEST(NumberTexts, IntegerAndNumber)
{
    const struct { const char *text; int integer, number; } cases[] = {
        {"0", 1, 1},     {"-12", 1, 1},   {"+7", 1, 1},    {"3.5", 0, 1},  {"-.5", 0, 1},
        {"5.", 0, 1},    {".", 0, 0},     {"1.2.3", 0, 0}, {"", 0, 0},     {"+", 0, 0},
        {"-", 0, 0},     {"12a", 0, 0},   {" 1", 0, 0},    {"1 ", 0, 0},   {"--1", 0, 0},
        {"1e5", 0, 0},    {"007", 1, 1},   {"+.5", 0, 1},   {"1.", 0, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(num_is_integer(c.text), c.integer) << "'" << c.text << "'";
        EXPECT_EQ(num_is_number(c.text), c.number) << "'" << c.text << "'";
    }
    EXPECT_EQ(num_is_integer(nullptr), 0);
    EXPECT_EQ(num_is_number(nullptr), 0);
}

// The quick reading of whole numbers gives what atof gives, sign of zero included; other texts
// go to atof itself.
TEST(NumberTexts, ValuesMatchAtof)
{
    const char *texts[] = {"0",  "-0", "+0",  "007", "-12", "+7", "999999999999999", "-999999999999999",
                           "1000000000000000", "9007199254740993", "3.5", "-.5", "1e3", " 5", "5x", "",
                           "-", "+", "2147483648", "123456789012345678901234567890", "-99999999999999999999"};
    for (const char *t : texts) {
        double want = atof(t), got = num_value(t);
        EXPECT_EQ(got, want) << "'" << t << "'";
        EXPECT_EQ(std::signbit(got), std::signbit(want)) << "'" << t << "'";
    }
}

// Whole numbers are printed without the floating-point printer; the text must not change,
// at the edge of that path either.
TEST(NumberTexts, FormattedNumbersKeepTheirText)
{
    const struct { double value; const char *text; } cases[] = {
        {0.0, "0.000000"},
        {-0.0, "-0.000000"},
        {7, "7.000000"},
        {-12, "-12.000000"},
        {999999999999999.0, "999999999999999.000000"},
        {-999999999999999.0, "-999999999999999.000000"},
        {1e15, "1000000000000000.000000"},
        {1e20, "100000000000000000000.000000"},
        {2.5, "2.500000"},
        {-0.5, "-0.500000"},
        {4294967296.0, "4294967296.000000"},
    };
    for (const auto &c : cases) {
        char out[64];
        int n = num_format_double(out, c.value);
        EXPECT_STREQ(out, c.text) << c.text;
        EXPECT_EQ(n, (int)strlen(c.text)) << c.text;
    }
    // Trimmed as /inc and /set store them.
    char out[64];
    num_trim_zeros(out, num_format_double(out, -0.0));
    EXPECT_STREQ(out, "0");
    num_trim_zeros(out, num_format_double(out, 1e15));
    EXPECT_STREQ(out, "1000000000000000");
}

}  // namespace
