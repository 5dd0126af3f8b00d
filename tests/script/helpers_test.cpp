/*
 * Runs the number, token, parameter and identifier-argument helpers over fixed inputs and compares
 * the results. Most tests loop over a table and stream the input into the failure message, so a
 * broken case names itself. The identifier tests build a linked TextLine list from words, let the
 * helper rewrite it in place, and free it afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/trace.h"
#include "core/text.h"
#include "script/helpers.h"
#include "script/records.h"
#include "script/services.h"
#include "script/script_fixture.h"

namespace {

TEST(Numbers, TrimZeros)
{
    // Zeros go only from behind a decimal point, so "120" and "1e+20" stay whole. A point left
    // bare goes too, and "-0.000000" must end as "0", without its sign.
    const struct { const char *in, *want; } cases[] = {
        {"2.500000", "2.5"}, {"3.000000", "3"}, {"-0.000000", "0"}, {"1e+20", "1e+20"},
        {"120", "120"},      {"0.100", "0.1"},  {"-1.50", "-1.5"},
    };
    for (const auto &c : cases) {
        char t[64];
        strcpy(t, c.in);
        num_trim_zeros(t, (int)strlen(t));
        EXPECT_STREQ(t, c.want) << c.in;
    }
}

TEST(Numbers, FormatBytes)
{
    // Values scale by 1024 even though the unit changes at 1000: 1000 / 1024 = 0.977 gives
    // "0.98KB". Unit 1 forces bytes with thousands separators and unit 2 forces kilobytes, so 5
    // becomes 5 / 1024 = 0.005, shown as "0".
    const struct { double value; int suffix, cut, unit, plain, full; const char *want; } cases[] = {
        // Automatic units move on from 1000 up, so 1023 is already 1KB.
        {1023, 1, 0, 0, 0, 0, "1KB"},
        {1023, 1, 0, 1, 0, 0, "1,023B"},
        {999, 1, 0, 0, 0, 0, "999B"},
        {1000, 1, 0, 0, 0, 0, "0.98KB"},
        {-2048, 1, 0, 0, 0, 0, "-2KB"},
        {1536, 1, 0, 0, 1, 0, "1.5 KB"},
        {5, 0, 0, 2, 0, 0, "0"},
        {1234567890, 1, 0, 1, 0, 0, "1,234,567,890B"},
        {2048, 0, 1, 2, 0, 0, "2.00"},
        {1288490188.8, 1, 1, 0, 0, 0, "1.2GB"},
        {0, 1, 0, 0, 0, 0, "0B"},
    };
    for (const auto &c : cases) {
        char out[400];
        num_format_bytes(c.value, out, c.suffix, c.cut, c.unit, c.plain, c.full);
        EXPECT_STREQ(out, c.want) << c.value;
    }
}

TEST(Numbers, RoundingAndConversion)
{
    EXPECT_DOUBLE_EQ(num_round(2.345, 2), 2.35);
    // Halves go away from zero. -2.5 and the 0.125 below are exact in binary, so they are true
    // ties, giving -3 and 0.13.
    EXPECT_DOUBLE_EQ(num_round(-2.5, 0), -3);
    EXPECT_DOUBLE_EQ(num_round(0.125, 2), 0.13);
    char out[64];
    // Exactly half-way at the sixth decimal: every build rounds the same way.
    num_format_double(out, 0.0078125);
    EXPECT_STREQ(out, "0.007812");
    num_format_double(out, -0.0078125);
    EXPECT_STREQ(out, "-0.007812");
    num_format_double(out, 2.5);
    EXPECT_STREQ(out, "2.500000");
    // Out-of-range doubles are clamped to the int limits and NaN becomes 0, because a plain cast
    // of either is undefined in C++. In-range values lose their fraction toward zero.
    EXPECT_EQ(num_to_int(1e12), 2147483647);
    EXPECT_EQ(num_to_int(-1e12), -2147483647 - 1);
    EXPECT_EQ(num_to_int(0.0 / 0.0), 0);
    EXPECT_EQ(num_to_int(-3.9), -3);
}

TEST(Words, TokensAndEvaluable)
{
    EXPECT_EQ(script_count_tokens("", ' '), 0);
    // A run of separators counts once, but a leading separator opens an empty token: "a,,b" has 2
    // and ",a,b" has 3.
    EXPECT_EQ(script_count_tokens("a,,b", ','), 2);
    EXPECT_EQ(script_count_tokens(",a,b", ','), 3);
    EXPECT_EQ(script_has_token("a B c", "b", ' '), 1);
    EXPECT_EQ(script_has_token("ab c", "b", ' '), 0);
    // A leading ! is looked past, so "!$null" counts and "!abc" does not. "ab c" gives 1 without
    // $, % or #, so a 1 does not prove that a marker is there.
    const struct { const char *text; int want; } ev[] = {
        {"hello world", 0}, {"a $me", 1}, {"%x y", 1}, {"#", 1}, {"!$null", 1}, {"!abc", 0},
        {"ab c", 1},        {"", 0},
    };
    for (const auto &c : ev)
        EXPECT_EQ(script_has_evaluable(c.text, ' '), c.want) << c.text;
    EXPECT_EQ(script_paren_balance("((a)", 1), 2);
}

TEST(Words, Positional)
{
    const char *w[] = {nullptr, "one", "two", "#three", nullptr};
    char **words = const_cast<char **>(w);
    // "0" asks for the number of words, which is count less one but not below 0, as slot 0 is
    // unused. A range past the end stops at the last word, while a single position past it returns
    // 0 with empty text. Trailing characters stay attached: "1-2x" gives "one twox".
    const struct { const char *spec; int count; char prefix; int ret; const char *want; } cases[] = {
        {"0", 4, 0, 1, "3"},       {"0", 0, 0, 1, "0"},          {"4", 4, 0, 0, ""},
        {"2-", 4, 0, 1, "two #three"}, {"1,", 4, 0, 1, "one,"},  {"1-2x", 4, 0, 1, "one twox"},
        {"1's", 4, 0, 1, "one's"}, {"2-9", 4, 0, 1, "two #three"}, {"1", 4, '#', 1, "#one"},
    };
    for (const auto &c : cases) {
        char out[BUF_LINE];
        EXPECT_EQ(script_get_positional(c.spec, out, words, c.count, c.prefix, nullptr), c.ret) << c.spec;
        EXPECT_STREQ(out, c.want) << c.spec;
    }
}

TEST(Words, QuotedParameters)
{
    const char *w[] = {"cmd", "\"a", "b\"", "c", "x=\"y", "name=val", "\"open", nullptr};
    char **words = const_cast<char **>(w);
    char out[BUF_LINE];
    // The result is the index of the last word used, so a caller can go on from the next one; here
    // the quoted text spans words 1 and 2.
    EXPECT_EQ(script_get_quoted_param(words, 1, out, 100, 0), 2);
    EXPECT_STREQ(out, "a b");
    EXPECT_EQ(script_get_quoted_param(words, 3, out, 100, 0), 3);
    EXPECT_STREQ(out, "c");
    EXPECT_EQ(script_get_quoted_param(words, 5, out, 100, 1), 5);
    EXPECT_STREQ(out, "val");
    // A closing quote that never comes fails instead of taking the rest of the line.
    EXPECT_EQ(script_get_quoted_param(words, 6, out, 100, 0), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(script_get_quoted_param(words, 1, out, 3, 0), -1);
    EXPECT_EQ(script_get_quoted_param(words, 9 - 2, out, 100, 0), -1);
    // A lone quote opens no name, even with words after it.
    const char *lone[] = {"cmd", "\"", "my", "file\"", nullptr};
    EXPECT_EQ(script_get_quoted_param(const_cast<char **>(lone), 1, out, 100, 0), -1);
    EXPECT_STREQ(out, "");
}

// Builds a token list from words, all pending.
TextLine *tokens_of(const std::vector<std::string> &words)
{
    TextLine *head = nullptr;
    for (const auto &w : words)
        head = list_append(head, w.c_str(), 0);
    return head;
}

std::vector<std::string> texts_of(TextLine *head)
{
    std::vector<std::string> out;
    for (TextLine *t = head; t; t = t->next)
        out.push_back(t->text);
    return out;
}

TEST(IdentArgs, SplitsAcrossTokens)
{
    script_test::reset();
    using V = std::vector<std::string>;
    // An expected count of 99 accepts each count tried here; other values must match exactly. On
    // success the head shrinks to the name and brackets, each argument becomes its own token, and
    // empty brackets still give one empty argument. Commas inside nested brackets do not split. On
    // failure the list must stay as it was.
    const struct { V tokens; int expected; int ok; V after; int count, prop; } cases[] = {
        {V{"$x(a,", "b)", "w"}, 99, 1, V{"$x(", "a", "b", "w"}, 2, 0},
        {V{"$x()"}, 1, 1, V{"$x(", ""}, 1, 0},
        {V{"$x(a,", "(b,c)).p"}, 2, 1, V{"$x().p", "a", "(b,c)"}, 2, 1},
        {V{"$x(a", "b", "c)"}, 1, 1, V{"$x(", "a b c"}, 1, 0},
        {V{"$x(a)", "b"}, 2, 0, V{"$x(a)", "b"}, 0, 0},
        {V{"$x(a,b,c)"}, 2, 0, V{"$x(a,b,c)"}, 0, 0},
        {V{"$x(a", "b"}, 99, 0, V{"$x(a", "b"}, 0, 0},
        {V{"$x"}, 99, 0, V{"$x"}, 0, 0},
        {V{"$x(a)junk"}, 99, 1, V{"$x(", "a"}, 1, 0},
    };
    for (const auto &c : cases) {
        TextLine *list = tokens_of(c.tokens);
        char scratch[BUF_LINE], work[BUF_LINE];
        EXPECT_EQ(script_split_ident_args(nullptr, list, list, scratch, work, c.expected), c.ok) << c.tokens[0];
        EXPECT_EQ(texts_of(list), c.after) << c.tokens[0];
        EXPECT_EQ(token_arg_count(list), c.count) << c.tokens[0];
        EXPECT_EQ(token_has_property(list), c.prop) << c.tokens[0];
        if (c.ok) {
            TextLine *last = list;
            for (int i = 0; i < c.count; i++)
                last = last->next;
            EXPECT_EQ(token_last_arg(last), 1) << c.tokens[0];
        }
        // The head's prev is the tail, so a null next there shows that the inserted tokens kept
        // that link right.
        EXPECT_EQ(list->prev->next, nullptr);
        list_free(&list);
    }
}

TEST(IdentArgs, ErrorsNameTheIdentifier)
{
    script_test::reset();
    const struct { const char *token; int expected; const char *error; } cases[] = {
        {"$left(a)", 2, "* Too few parameters: $left"},
        {"$left(a,b,c)", 2, "* Too many parameters: $left"},
        {"$left(a", 2, "* Invalid format: $left"},
    };
    for (const auto &c : cases) {
        TextLine *list = tokens_of({c.token});
        char scratch[BUF_LINE], work[BUF_LINE];
        EXPECT_EQ(script_split_ident_args(nullptr, list, list, scratch, work, c.expected), 0);
        EXPECT_STREQ(script_error_text, c.error);
        list_free(&list);
    }
    // A 4,151-character argument spread over two tokens.
    TextLine *list = tokens_of({"$x(" + std::string(2100, 'a'), std::string(2050, 'a') + ")"});
    char scratch[BUF_LINE], work[BUF_LINE];
    EXPECT_EQ(script_split_ident_args(nullptr, list, list, scratch, work, 99), 0);
    EXPECT_STREQ(script_error_text, "* Error evaluating identifier: $x");
    list_free(&list);
}

TEST(IdentArgs, SetTokenValueAndCheck)
{
    TextLine *list = tokens_of({"$x(", "a", "b"});
    // The count is set by hand in place of script_split_ident_args. The check answers with the
    // 1-based position of the first argument that fails, or 0.
    token_arg_count(list) = 2;
    EXPECT_EQ(script_check_args_evaluated(list, 0), 1);
    script_set_token_value(list, list->next, "long value here", 1);
    script_set_token_value(list, list->next->next, "", 1);
    EXPECT_EQ(script_check_args_evaluated(list, 0), 0);
    // With 1, an evaluated but empty argument fails as well, here the second.
    EXPECT_EQ(script_check_args_evaluated(list, 1), 2);
    EXPECT_STREQ(list->next->text, "long value here");
    EXPECT_EQ(token_is_null(list->next->next), 1);
    EXPECT_EQ(token_space_before(list->next), 1);
    script_set_token_value(list, list, "v", 1);
    EXPECT_EQ(token_space_before(list), 0);
    token_arg_count(list) = 5;
    EXPECT_EQ(script_check_args_evaluated(list, 0), 2);
    list_free(&list);
}

}  // namespace
