/*
 * Checks that script_join_words appends words from a given index up to the null entry, and that it
 * cuts the result at the line buffer's size.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/text.h"
#include "script/services.h"

namespace {

TEST(JoinWords, AppendsFromTheIndexWithSingleSpaces)
{
    const char *w[] = {"cmd", "a", "b", "c", nullptr, "never"};
    char **words = const_cast<char **>(w);
    const struct { int first; const char *start, *want; } cases[] = {
        {1, "", "a b c"},
        {2, "", "b c"},
        {0, "", "cmd a b c"},
        {4, "", ""},
        // The first appended word goes on directly; the rest get a space.
        {1, "x:", "x:a b c"},
    };
    for (const auto &c : cases) {
        char text[BUF_LINE];
        strcpy(text, c.start);
        script_join_words(c.first, text, words);
        EXPECT_STREQ(text, c.want) << c.first << " '" << c.start << "'";
    }
}

TEST(JoinWords, StaysInsideTheLineBuffer)
{
    std::string big(3000, 'w');
    const char *w[] = {"x", big.c_str(), big.c_str(), nullptr};
    // Uncut, the join would be 3000 + 1 + 3000 = 6001 characters; the 'Z' bytes past BUF_LINE show
    // whether anything was written there.
    char text[BUF_LINE + 8];
    memset(text, 'Z', sizeof text);
    text[0] = 0;
    script_join_words(1, text, const_cast<char **>(w));
    EXPECT_EQ(strlen(text), (size_t)BUF_LINE - 1);
    EXPECT_EQ(text[BUF_LINE], 'Z');
}

}  // namespace
