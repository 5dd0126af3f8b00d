/*
 * Feeds script text to the statement splitter and to the comment, prefix and brace readers and
 * compares what they return. The split helper copies the statement texts out before it frees the
 * list. Comment and brace state carries from one line to the next, so those cases give the state
 * going in and the result expected.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "events/services.h"
#include "script/records.h"
#include "script/services.h"
#include "script/script_fixture.h"

namespace {

std::vector<std::string> split(const char *line, int depth = 0)
{
    char work[BUF_LINE];
    int status = -1;
    TextLine *list = script_split_statements(line, work, &status, depth, 0);
    EXPECT_EQ(status, 1);
    std::vector<std::string> out;
    for (TextLine *t = list; t; t = t->next)
        out.push_back(t->text);
    list_free(&list);
    return out;
}

TEST(Lexer, SplitsStatements)
{
    using V = std::vector<std::string>;
    // A bar with spaces around it splits, even after a comment, but a glued one does not. A
    // closing brace becomes its own statement unless text is glued to it, as in "}x". Text after
    // an opening brace stays with it, except that a nested if or a label starts a new statement.
    const struct { const char *line; V want; } cases[] = {
        {"; note | echo x", V{"; note", "echo x"}},
        {"echo a|echo b", V{"echo a|echo b"}},
        {"if (x) { echo a } | else { echo b }", V{"if (x) { echo a", "}", "else { echo b", "}"}},
        {"if (a) { if (b) echo x }", V{"if (a) {", "if (b) echo x", "}"}},
        {"while (%i < 3) { inc %i | echo %i }", V{"while (%i < 3) { inc %i", "echo %i", "}"}},
        {"x { :lbl", V{"x {", ":lbl"}},
        {"echo }x", V{"echo }x"}},
        {"   ", V{}},
        {"{   ", V{"{"}},
        {"a {   ", V{"a {"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(split(c.line), c.want) << c.line;
}

TEST(Lexer, StatementDepthAndClass)
{
    char work[BUF_LINE];
    int status = 0;
    TextLine *list = script_split_statements("if (x) { echo a } | ; c", work, &status, 2, 0);
    ASSERT_NE(list, nullptr);
    std::vector<intptr_t> depth, cls;
    for (TextLine *t = list; t; t = t->next) {
        depth.push_back(line_brace_depth(t));
        cls.push_back(line_comment_class(t));
    }
    list_free(&list);
    // From depth 2 the opening statement reaches 3, and its lone } is already back at 2.
    EXPECT_EQ(depth, (std::vector<intptr_t>{3, 2, 2}));
    EXPECT_EQ(cls, (std::vector<intptr_t>{0, 0, 1}));
}

TEST(Lexer, CommentClasses)
{
    const struct { const char *text; int block_in, cls, block_out; } cases[] = {
        {"; x", 0, 1, 0},     {"rem", 0, 1, 0},     {"REM x", 0, 1, 0},  {"remove x", 0, 0, 0},
        {"/* note */", 0, 2, 1}, {"*/", 0, 0, 0},   {"*/ x", 1, 3, 0},   {"echo", 1, 4, 1},
        {"  ;x", 0, 1, 0},    {"echo /* x", 0, 0, 0},
    };
    for (const auto &c : cases) {
        int block = c.block_in;
        EXPECT_EQ(script_comment_class(c.text, &block), c.cls) << c.text;
        EXPECT_EQ(block, c.block_out) << c.text;
    }
    EXPECT_EQ(script_comment_class("*/", nullptr), 0);
    EXPECT_EQ(script_comment_class(";", nullptr), 1);
}

TEST(Lexer, StripPrefix)
{
    // A ! counts as a prefix only ahead of the dot: "!.echo" sets bang, while ".!x" keeps "!x" as
    // text.
    const struct { const char *text, *want; int bang, show; } cases[] = {
        {"/echo", "echo", 0, 1},   {"//echo", "echo", 0, 1},  {"  /!.echo", "echo", 1, 0},
        {"/.!x", "!x", 0, 0},      {"/ echo", "", 0, 1},      {"/;x", "", 0, 1},
        {"rem x", "", 0, 1},       {"!echo", "echo", 1, 1},   {"", "", 0, 1},
    };
    for (const auto &c : cases) {
        int bang = 0, show = 1;
        EXPECT_STREQ(script_strip_prefix(c.text, &bang, &show), c.want) << c.text;
        EXPECT_EQ(bang, c.bang) << c.text;
        EXPECT_EQ(show, c.show) << c.text;
    }
    EXPECT_EQ(script_strip_prefix(nullptr, nullptr, nullptr), nullptr);
}

TEST(Lexer, BraceDepth)
{
    // With check 0, "} x" from depth 0 stays at 0, though a lone } still goes to -1; with check 1
    // both give -1.
    const struct { const char *text; int depth, check, want; } cases[] = {
        {"}", 0, 0, -1},          {"}", 0, 1, -1},          {"x {", 0, 0, 1},
        {"x:{ y", 0, 0, 1},       {"${ {x a}", 0, 0, 0},    {"} x", 0, 1, -1},
        {"} x", 0, 0, 0},         {"} x", 2, 0, 1},         {"; {", 0, 0, 0},
        {"if (a) { b } | c {", 0, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(script_update_brace_depth(c.text, c.depth, c.check), c.want) << c.text;
}

TEST(Lexer, UnmatchedBraceNamesTheLine)
{
    const struct { std::vector<const char *> lines; int want; } cases[] = {
        {{"a {", "b", "}"}, 0},
        {{"a", "}", "b"}, 2},
        {{"a {", "b {", "c", "}"}, 1},
        {{"x", "a {", "b", "c {", "}"}, 2},
        {{"; {", "a"}, 0},
        {{}, 0},
    };
    for (const auto &c : cases) {
        ScriptFile file{};
        for (const char *l : c.lines)
            file.lines = list_append(file.lines, l, 0);
        EXPECT_EQ(script_find_unmatched_brace(&file), c.want) << c.lines.size();
        list_free(&file.lines);
    }
}

}  // namespace
