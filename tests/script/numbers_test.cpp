/*
 * Checks the integer and number tests on one table: signs, leading zeros and a dot at either end
 * pass ("5." is a number but no integer), while empty text, blanks, exponents, a lone sign and
 * null give 0.
 */
#include <gtest/gtest.h>

#include "script/services.h"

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

}  // namespace
