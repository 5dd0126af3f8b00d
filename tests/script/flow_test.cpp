// Conditions, loops, labels and the ":error" label as scripts meet them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/text.h"
#include "events/services.h"
#include "identifiers/handler.h"
#include "irc/services.h"
#include "script/commands.h"
#include "script/conditions.h"
#include "script/records.h"
#include "script/script_fixture.h"
#include "script/services.h"
#include "script/vars.h"
#include "win/window.h"

namespace {

std::vector<std::string> flow_echoes;
std::vector<std::string> flow_probes;
std::map<std::string, TextLine *> flow_aliases;
ScriptFile flow_alias_file, flow_vars_file;
int flow_break_held;

// Records /echo (its text after any switch word) and runs every other command through its
// own handler.
int flow_handler(const CommandEntry *e, CommandContext *c)
{
    if (strcmp(c->words[0], "echo") == 0) {
        int i = 1;
        if (c->words[1] && c->words[1][0] == '-')
            i++;
        char text[BUF_LINE];
        text[0] = 0;
        script_join_words(i, text, c->words);
        flow_echoes.push_back(text);
        return 1;
    }
    return e->fn ? e->fn(c) : 1;
}

struct Flow : ::testing::Test {
    ServerConnection conn{};
    Window *status = nullptr;

    void SetUp() override
    {
        script_test::reset();
        flow_echoes.clear();
        flow_probes.clear();
        flow_break_held = 0;
        script_print = [](HWND w, const char *t, uint32_t c) { script_test::printed().push_back({w, t, c}); };
        script_hooks.run_handler = flow_handler;
        script_hooks.send_raw = [](HWND, char **, char *, int, int, ServerConnection *) { return 1; };
        script_hooks.break_pressed = [] { return flow_break_held; };
        script_hooks.custom_identifier = [](EvalContext *ctx, TextLine *token) {
            flow_probes.push_back(token->text);
            ctx->value[0] = 0;
            return (int)IDF_VALUE;
        };
        script_hooks.alias_find = [](const char *name, char *, ScriptFile *) -> TextLine * {
            auto it = flow_aliases.find(name);
            return it == flow_aliases.end() ? nullptr : it->second;
        };
        script_hooks.scriptfile_is_valid = [](const void *f) {
            return f == &flow_alias_file || f == &flow_vars_file ? 1 : 0;
        };
        flow_vars_file = ScriptFile{};
        flow_vars_file.kind = 1;
        script_hooks.variables_file = [] { return &flow_vars_file; };
        flow_alias_file = ScriptFile{};
        strcpy(flow_alias_file.path, "C:\\q\\aliases.qbs");
        flow_aliases.clear();
        status = (Window *)calloc(1, sizeof(Window));
        status->hwnd = (HWND)(uintptr_t)0x778;
        status->kind = WIN_KIND_STATUS;
        status->next = win_list;
        win_list = status;
        conn.status_window = status->hwnd;
        strcpy(conn.nick, "quibber");
        conn.next = conn_list;
        conn_list = &conn;
    }
    void TearDown() override
    {
        conn_list = conn.next;
        win_list = status->next;
        free(status);
        list_free(&flow_alias_file.lines);
        list_free(&flow_vars_file.lines);
        var_clear_index(1);
        script_hooks_reset();
    }
    // An alias whose body may span several lines ("name { ...", lines, "}").
    void alias(std::initializer_list<const char *> lines)
    {
        TextLine *first = nullptr;
        for (const char *text : lines) {
            flow_alias_file.lines = list_append(flow_alias_file.lines, text, 0);
            TextLine *l = flow_alias_file.lines->prev;
            line_set_owner(l, &flow_alias_file);
            if (!first) {
                first = l;
                l->tag = 1;  // a definition starts here
            }
        }
        std::string text = first->text;
        flow_aliases[text.substr(0, text.find(' '))] = first;
    }
    int run(const char *text, int mode = 0)
    {
        return script_run_command(status->hwnd, text, nullptr, mode, nullptr, nullptr, &conn);
    }
    std::vector<std::string> printed_texts()
    {
        std::vector<std::string> out;
        for (auto &p : script_test::printed())
            out.push_back(p.text);
        return out;
    }
};

using W = std::vector<std::string>;

TEST_F(Flow, ConditionsTable)
{
    const struct {
        const char *condition;
        const char *expect;
    } cases[] = {
        {"3 // 9", "T"},          {"2 // 9", "F"},           {"0 // 9", "F"},           {"a \\\\ b", "T"},
        {"abc isin xABCx", "T"},  {"abc isincs xABCx", "F"}, {"5 isnum 1-10", "T"},     {"5 isnum 5", "T"},
        {"5 isnum 3-", "T"},      {"5 isnum 6-", "F"},       {"-5 isnum -10--1", "T"},  {"x isnum", "F"},
        {"$false", "F"},          {"0", "F"},                {"00x", "T"},              {"0.0", "F"},
        {"a b == a b", "T"},      {"%unset == $null", "T"},  {"$null < 5", "F"},        {"$null > 5", "F"},
        {"!$null", "T"},          {"ABC1 isupper", "T"},     {"abC isupper", "F"},      {"123 islower", "T"},
        {"2 < 10", "T"},          {"b < a", "F"},            {"B > a", "T"},            {"1.0 == 1", "T"},
        {"A === a", "F"},         {"A == a", "T"},           {"a != b", "T"},           {"a !isin abc", "F"},
        {"6 & 3", "T"},           {"4 & 3", "F"},            {"1 & 99999999999", "T"},  {"x & 1", "F"},
        {"a*c iswm ABC", "T"},    {"a*c iswmcs ABC", "F"},   {"abc isalpha", "T"},      {"ab1 isalpha", "F"},
        {"ab1 isalnum", "T"},     {"a- isalnum", "F"},       {"b isletter abc", "T"},   {"1x isletter", "F"},
        {"$null isin abc", "F"},  {"3 <= 3", "T"},           {"4 >= 5", "F"},           {"nobody ison #t", "F"},
        {"#t ischan", "F"},
    };
    for (const auto &c : cases) {
        flow_echoes.clear();
        std::string line = std::string("//if (") + c.condition + ") echo -s T | else echo -s F";
        EXPECT_EQ(run(line.c_str()), 1) << c.condition;
        EXPECT_EQ(flow_echoes, (W{c.expect})) << c.condition;
    }
    EXPECT_TRUE(printed_texts().empty());
}

TEST_F(Flow, ComparisonOfValues)
{
    EXPECT_EQ(cond_compare_values("", "", 0, 1, 1), 1);
    EXPECT_EQ(cond_compare_values("", "5", 0, 1, 0), -1);
    EXPECT_EQ(cond_compare_values("", "a", 0, 1, 0), 0);
    EXPECT_EQ(cond_compare_values("10", "9", 0, 0, 0), 2);
    EXPECT_EQ(cond_compare_values("10", "9x", 0, 0, 0), 0);
    EXPECT_EQ(cond_compare_values("3", "9", 2, 0, 0), 1);
    EXPECT_EQ(cond_compare_values("0", "9", 2, 0, 0), 0);
    // Numbers in every form the number reader takes, and texts that only look like numbers.
    const struct {
        const char *left, *right;
        int want;
    } values[] = {
        {"-0", "0", 1},          {"+5", "5", 1},           {"007", "7", 1},          {"5.", "5", 1},
        {".5", "0.5", 1},        {"0.1", "0.15", 0},       {"-1.5", "-1", 0},        {"1e3", "1000", 2},
        {"1.2.3", "1.2", 2},     {"-", "0", 0},            {"9999999999999999", "10000000000000000", 1},
        {"123456789012345678901234567890", "123456789012345678901234567891", 1},
        {"999999999999999", "1000000000000000", 0},      {"5", "5 ", 0},           {"", "0", -1},
    };
    for (const auto &v : values)
        EXPECT_EQ(cond_compare_values(v.left, v.right, 0, !v.left[0], !v.right[0]), v.want) << v.left << " " << v.right;
    EXPECT_EQ(cond_compare_values("2.5", "7.5", 2, 0, 0), 1);
    EXPECT_EQ(cond_compare_values("-3", "9", 2, 0, 0), 1);
    for (const char *op : {"==", "=", "===", "!=", "<", ">=", "//", "\\\\", "&", "isin", "!isin", "ISWM", "isreg"})
        EXPECT_TRUE(cond_is_operator(op)) << op;
    for (const char *op : {"!", "is", "=>", "isinx", ""})
        EXPECT_FALSE(cond_is_operator(op)) << op;
}

TEST_F(Flow, ChainsRunExactlyOneBranch)
{
    for (int n : {1, 2, 3}) {
        flow_echoes.clear();
        std::string line = "//var %a = " + std::to_string(n) +
                           " | if (%a == 1) echo -s one | elseif (%a == 2) echo -s two | else echo -s other";
        run(line.c_str());
        EXPECT_EQ(flow_echoes, (W{n == 1 ? "one" : n == 2 ? "two" : "other"})) << n;
    }
    flow_echoes.clear();
    run("//if (1) echo -s a | else echo -s x");
    EXPECT_EQ(flow_echoes, (W{"a"}));
    // Blocks, on one line and over several lines.
    flow_echoes.clear();
    run("//if (0) { echo -s a | echo -s b } | else { echo -s c | echo -s d } | echo -s e");
    EXPECT_EQ(flow_echoes, (W{"c", "d", "e"}));
    alias({"blk {", "if ($1 == x) {", "echo -s in", "if (1) { echo -s deep }", "}", "elseif ($1 == y) {",
           "echo -s why", "}", "else echo -s other", "echo -s end", "}"});
    for (const char *arg : {"x", "y", "z"}) {
        flow_echoes.clear();
        std::string line = std::string("/blk ") + arg;
        EXPECT_EQ(run(line.c_str()), 1) << arg;
        W want = arg[0] == 'x' ? W{"in", "deep", "end"} : arg[0] == 'y' ? W{"why", "end"} : W{"other", "end"};
        EXPECT_EQ(flow_echoes, want) << arg;
    }
    // $v1 and $v2 hold the operands of the last comparison.
    flow_echoes.clear();
    run("//if (abc isin xabcx) echo -s $v1 $v2");
    EXPECT_EQ(flow_echoes, (W{"abc xabcx"}));
}

TEST_F(Flow, ShortCutsNeverEvaluateTheSkippedPart)
{
    run("//if (($true) || ($probe)) echo -s T");
    EXPECT_EQ(flow_echoes, (W{"T"}));
    EXPECT_TRUE(flow_probes.empty());
    run("//if (($false) && ($probe)) echo -s T | else echo -s F");
    EXPECT_EQ(flow_echoes, (W{"T", "F"}));
    EXPECT_TRUE(flow_probes.empty());
    // Parts are read from left to right: ((0) || (1)) && (1).
    flow_echoes.clear();
    run("//if ((0) || (1) && (1)) echo -s T");
    run("//if ((1) || ($probe) && (0)) echo -s T | else echo -s F");
    EXPECT_EQ(flow_echoes, (W{"T", "F"}));
    EXPECT_TRUE(flow_probes.empty());
    // A part without parentheses of its own takes the rest of the statement.
    flow_echoes.clear();
    EXPECT_EQ(run("//if ($true || $probe) echo -s T"), 0);
    EXPECT_TRUE(flow_echoes.empty());
    EXPECT_TRUE(flow_probes.empty());
    EXPECT_EQ(printed_texts(), (W{"* /if: ambiguous format"}));
}

TEST_F(Flow, ConditionErrors)
{
    const struct {
        const char *line;
        const char *message;
    } cases[] = {
        {"//if (1)", "* /if: insufficient parameters"},
        {"//if", "* /if: insufficient parameters"},
        {"//if (1 ==) noop", "* /if: invalid format"},
        {"//if () noop", "* /if: invalid format"},
        {"//if (x isop) noop", "* /if: invalid format"},
        {"//if (0) {", "* /if: closing brace not found"},
        {"//while (1) {", "* /while: closing brace not found"},
        {"//while (0) {", "* /while: closing brace not found"},
        {"//while (1 <) noop", "* /while: invalid format"},
        {"//if (0) noop | elseif (1 ==) noop", "* /elseif: invalid format"},
        {"//if (0) noop | else", "* /elseif: insufficient parameters"},
    };
    for (const auto &c : cases) {
        script_test::printed().clear();
        flow_echoes.clear();
        EXPECT_EQ(run(c.line), 0) << c.line;
        EXPECT_EQ(printed_texts(), (W{c.message})) << c.line;
    }
    // A brace left open in an alias ends at the next definition.
    alias({"open {", "if (0) {", "echo -s no"});
    alias({"next echo -s next"});
    script_test::printed().clear();
    EXPECT_EQ(run("/open"), 0);
    EXPECT_EQ(printed_texts(), (W{"* /if: closing brace not found"}));
    EXPECT_TRUE(flow_echoes.empty());
}

TEST_F(Flow, WhileLoops)
{
    run("//var %i = 0 | while (%i < 3) inc %i | echo -s %i");
    EXPECT_EQ(flow_echoes, (W{"3"}));
    flow_echoes.clear();
    run("//var %i = 0 | while (%i < 3) { inc %i | echo -s %i } | echo -s done");
    EXPECT_EQ(flow_echoes, (W{"1", "2", "3", "done"}));
    // Over several lines, nested, with break and continue.
    alias({"loops {", "var %i = 0", "while (%i < 6) {", "inc %i", "if (%i == 2) continue",
           "if (%i == 5) break", "var %j = 0", "while (%j < 2) { inc %j | echo -s %i $+ . $+ %j }", "}",
           "echo -s out %i", "}"});
    flow_echoes.clear();
    EXPECT_EQ(run("/loops"), 1);
    EXPECT_EQ(flow_echoes, (W{"1.1", "1.2", "3.1", "3.2", "4.1", "4.2", "out 5"}));
    // break outside any loop does nothing.
    flow_echoes.clear();
    EXPECT_EQ(run("//break | echo -s after"), 1);
    EXPECT_EQ(flow_echoes, (W{"after"}));
    // A false loop skips its block.
    flow_echoes.clear();
    run("//while (0) { echo -s no } | echo -s yes");
    EXPECT_EQ(flow_echoes, (W{"yes"}));
}

// A false branch or loop skips its block alike whether its closing brace lies on its own line
// (found once with the line) or on a later one (counted as the lines are walked).
TEST_F(Flow, SkippedBlocksEndAtTheirBraceOnOneLineOrMany)
{
    const struct {
        const char *one_line;
        std::initializer_list<const char *> lines;
        W echoes;
    } cases[] = {
        {"if (0) { echo -s no } | echo -s yes", {"skip {", "if (0) {", "echo -s no", "}", "echo -s yes", "}"}, {"yes"}},
        {"if (0) { if (1) { echo -s no } | echo -s no2 } | echo -s yes",
         {"skip {", "if (0) {", "if (1) { echo -s no }", "echo -s no2", "}", "echo -s yes", "}"},
         {"yes"}},
        {"var %i = 0 | while (%i < 2) { inc %i | if (%i == 1) { echo -s no } | else { echo -s %i } } | echo -s yes",
         {"skip {", "var %i = 0", "while (%i < 2) {", "inc %i", "if (%i == 1) {", "echo -s no", "}", "else {",
          "echo -s %i", "}", "}", "echo -s yes", "}"},
         {"no", "2", "yes"}},
        {"if (1) { echo -s a } | elseif (1) { echo -s no } | else { echo -s no } | echo -s yes",
         {"skip {", "if (1) { echo -s a }", "elseif (1) {", "echo -s no", "}", "else {", "echo -s no", "}",
          "echo -s yes", "}"},
         {"a", "yes"}},
        {"while (0) { while (1) { echo -s no } } | echo -s yes",
         {"skip {", "while (0) {", "while (1) { echo -s no }", "}", "echo -s yes", "}"},
         {"yes"}},
        {"if (0) {{ echo -s a }} | echo -s b }", {"skip {", "if (0) {{ echo -s a }}", "echo -s b", "}", "}"}, {"b"}},
    };
    for (const auto &c : cases) {
        flow_echoes.clear();
        run((std::string("//") + c.one_line).c_str());
        EXPECT_EQ(flow_echoes, c.echoes) << c.one_line;
        flow_aliases.clear();
        list_free(&flow_alias_file.lines);
        alias(c.lines);
        flow_echoes.clear();
        run("/skip");
        EXPECT_EQ(flow_echoes, c.echoes) << "on several lines: " << c.one_line;
    }
}

// The statements of a loop's line serve pass after pass only while they are what splitting the
// line again would give: what a pass inserted, or a condition or line that changed, must show.
TEST_F(Flow, LoopPassesSeeWhatChanged)
{
    const struct {
        const char *line;
        W echoes;
    } cases[] = {
        // A /var in the body is rewritten into /set once per pass, never twice.
        {"//var %i = 0 | while (%i < 3) { var %i = %i + 1 | echo -s %i }", W{"1", "2", "3"}},
        // An inline body gets one closing brace per pass.
        {"//var %i = 0 | while (%i < 3) inc %i | echo -s %i", W{"3"}},
        {"//var %i = 0 | while (%i < 3) var %i = %i + 1 | echo -s %i", W{"3"}},
        // Both sides of the condition are read again on every pass.
        {"//var %i = 0 | var %lim = 5 | while (%i < %lim) { inc %i | dec %lim } | echo -s %i %lim", W{"3 2"}},
        {"//set %g 0 | while ($null < 1) { inc %g } | echo -s %g", W{"0"}},
        {"//var %s = x | while (%s != xaaa) { var %s = %s $+ a } | echo -s %s", W{"xaaa"}},
        // Two loops on one line, the second entered again after the first.
        {"//var %i = 0 | while (%i < 2) { inc %i } | var %j = 0 | while (%j < 2) { inc %j | echo -s %i %j }",
         W{"2 1", "2 2"}},
        // The same while statement twice: the second loop reads its own condition and body.
        {"//var %i = 0 | while (%i < 2) { inc %i | echo -s a %i } | var %i = 1 | while (%i < 2) { inc %i | echo -s b %i }",
         W{"a 1", "a 2", "b 2"}},
    };
    for (const auto &c : cases) {
        flow_echoes.clear();
        EXPECT_EQ(run(c.line), 1) << c.line;
        EXPECT_EQ(flow_echoes, c.echoes) << c.line;
    }
}

TEST_F(Flow, LoopLineRewrittenBetweenPassesRunsItsNewText)
{
    // "zz" goes to the server path, which here rewrites the loop's own line in the second pass.
    alias({"grow {", "var %i = 0", "while (%i < 4) { inc %i | zz }", "}"});
    static TextLine *loop_line;
    static int rewrites;
    loop_line = flow_aliases["grow"]->next->next;
    rewrites = 0;
    script_hooks.send_raw = [](HWND, char **words, char *, int, int, ServerConnection *) {
        if (strcmp(words[0], "zz") == 0 && ++rewrites == 2) {
            free(loop_line->text);
            loop_line->text = strdup("while (%i < 4) { inc %i | echo -s %i }");
        }
        return 1;
    };
    EXPECT_EQ(run("/grow"), 1);
    EXPECT_EQ(flow_echoes, (W{"3", "4"}));
    EXPECT_EQ(rewrites, 2);
}

TEST_F(Flow, CtrlBreakStopsAnEndlessLoop)
{
    // Count passes with an alias; Ctrl+Break is "held" from the fortieth on.
    alias({"tick inc %passes | if (%passes == 40) set %held 1"});
    script_hooks.break_pressed = [] {
        char v[BUF_LINE];
        return var_get("%held", v, nullptr) && strcmp(v, "1") == 0 ? 1 : 0;
    };
    EXPECT_EQ(run("//while (1) tick"), 0);
    auto &p = script_test::printed();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].text, "* Break: script halted");
    EXPECT_EQ(p[0].colour, 0x10002u);
    char v[BUF_LINE];
    ASSERT_TRUE(var_get("%passes", v, nullptr));
    EXPECT_STREQ(v, "40");
}

TEST_F(Flow, LabelsAndGoto)
{
    run("//goto x | echo -s no | :x | echo -s yes");
    EXPECT_EQ(flow_echoes, (W{"yes"}));
    flow_echoes.clear();
    run("//var %i = 0 | :loop | inc %i | if (%i < 3) goto loop | echo -s %i");
    EXPECT_EQ(flow_echoes, (W{"3"}));
    flow_echoes.clear();
    run("//goto START | echo -s no | :Start | echo -s yes");
    EXPECT_EQ(flow_echoes, (W{"yes"}));
    flow_echoes.clear();
    run("//set %where here | goto here | echo -s no | :%where | echo -s yes");
    EXPECT_EQ(flow_echoes, (W{"yes"}));
    // Backwards to a %label whose variable now names it.
    flow_echoes.clear();
    run("//var %n = 0 | set %w back | :%w | inc %n | if (%n < 2) goto back | echo -s %n");
    EXPECT_EQ(flow_echoes, (W{"2"}));
    // The skipped statements are not evaluated.
    run("//goto over | echo $probe | :over");
    EXPECT_TRUE(flow_probes.empty());

    script_test::printed().clear();
    EXPECT_EQ(run("/goto nowhere"), 0);
    EXPECT_EQ(printed_texts(), (W{"* /goto: label 'nowhere' not found"}));
    script_test::printed().clear();
    EXPECT_EQ(run("//goto"), 0);
    EXPECT_EQ(printed_texts(), (W{"* /goto: insufficient parameters"}));

    alias({"dup {", ":loop | inc %d", "if (%d < 2) goto loop", ":loop", "echo -s never", "}"});
    script_test::printed().clear();
    flow_echoes.clear();
    EXPECT_EQ(run("/dup"), 0);
    EXPECT_EQ(printed_texts(), (W{"* /goto: duplicate label 'loop'"}));
    EXPECT_TRUE(flow_echoes.empty());
}

TEST_F(Flow, GotoStopsOnCtrlBreak)
{
    script_hooks.break_pressed = [] {
        char v[BUF_LINE];
        return var_get("%g", v, nullptr) && atoi(v) >= 30 ? 1 : 0;
    };
    EXPECT_EQ(run("//set %g 0 | :top | inc %g | goto top"), 0);
    // The evaluator polls the same key every few steps, counted across runs: either it or
    // /goto sees the key first, and the loop ends at once.
    auto texts = printed_texts();
    EXPECT_TRUE(texts == W{"* Break: script halted"} || texts == W{"* Interrupted: command halted"})
        << (texts.empty() ? "" : texts[0]);
    char v[BUF_LINE];
    ASSERT_TRUE(var_get("%g", v, nullptr));
    EXPECT_EQ(atoi(v), 30);
}

TEST_F(Flow, ErrorLabel)
{
    alias({"caught set x 1 | echo -s after | :error | echo -s caught $error | reseterror"});
    EXPECT_EQ(run("/caught"), 1);
    EXPECT_EQ(flow_echoes, (W{"caught * /set: invalid parameters"}));
    EXPECT_TRUE(printed_texts().empty());

    // Without /reseterror the error is printed once at the top.
    alias({"kept set x 1 | :error | echo -s seen"});
    flow_echoes.clear();
    EXPECT_EQ(run("/kept"), 0);
    EXPECT_EQ(flow_echoes, (W{"seen"}));
    EXPECT_EQ(printed_texts(), (W{"* /set: invalid parameters"}));

    // A condition error also reaches ":error".
    alias({"cond if (1 ==) noop | echo -s no | :error | echo -s handled | reseterror"});
    flow_echoes.clear();
    script_test::printed().clear();
    EXPECT_EQ(run("/cond"), 1);
    EXPECT_EQ(flow_echoes, (W{"handled"}));
}

TEST_F(Flow, ErrorModeRecursionEndsOnce)
{
    // An alias never runs itself again directly: g and h call each other.
    alias({"g if (1 ==) noop | :error | h"});
    alias({"h g"});
    static int result;
    static Flow *self;
    self = this;
    script_test::run_with_big_stack([](void *) { result = self->run("/g"); }, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed_texts(), (W{"* Error allocating memory: nesting too deep"}));
    EXPECT_STREQ(script_error_text, "");
}

// Statements and comparisons of plain words and %variables (most of a loop) must read as the
// evaluator reads them: values with spaces, empty values left out, names kept where a command
// takes one, $v1/$v2, command parts that still need the evaluator.
TEST_F(Flow, PlainWordsAndVariablesReadAsTheEvaluatorReadsThem)
{
    std::string many = "//echo -s";
    W many_echo{""};
    for (int i = 0; i < 40; i++) {
        many += " w" + std::to_string(i);
        many_echo[0] += (i ? " w" : "w") + std::to_string(i);
    }
    const struct {
        std::string line;
        W echoes;
    } cases[] = {
        {"//var %a = x y | echo -s %a end", W{"x y end"}},
        {"//set -l %x a %nothing b | if (%x == a b) echo -s one-space", W{"one-space"}},
        {"//var %i = 5 | inc %i | dec %i 2 | echo -s %i", W{"4"}},
        {"//set %g 1 | unset %g | echo -s x %g", W{"x"}},
        {"//var %a = 3 | if (%a < 10) echo -s $v1 $v2", W{"3 10"}},
        {"//var %s = abc | if (%s == ABC) echo -s ci | if (%s === ABC) echo -s cs", W{"ci"}},
        {"//if (%none == %none2) echo -s both-empty", W{"both-empty"}},
        {"//if (%none < 5) echo -s yes | else echo -s no", W{"no"}},
        {"//var %a = 2 | if (%a != 2) echo -s ne | elseif (%a isnum 1-3) echo -s num", W{"num"}},
        {"//var %a = 1 | if (%a > 0) { echo -s in } | echo -s out", W{"in", "out"}},
        {"//var %a = 0 | if (%a > 0) { echo -s in } | echo -s out", W{"out"}},
        {"//var %a = 0 | if (%a > 0) echo -s in | else echo -s other", W{"other"}},
        {"//var %a = 1 | if (%a == 1) echo -s $probe done", W{"done"}},
        {"//var %a = 1 | if (%a == 1) if (%a < 2) echo -s twice", W{"twice"}},
        {many, many_echo},
        // Loops whose every statement is plain: nested, with continue, break and goto.
        {"//var %i = 0 | while (%i < 3) { inc %i | if (%i == 2) continue | echo -s %i }", W{"1", "3"}},
        {"//var %i = 0 | while (%i < 9) { inc %i | if (%i == 3) break } | echo -s %i", W{"3"}},
        {"//var %i = 0 | while (%i < 2) { inc %i | var %j = 0 | while (%j < 2) { inc %j | echo -s %i %j } }",
         W{"1 1", "1 2", "2 1", "2 2"}},
        {"//var %i = 0 | :again | while (%i < 2) { inc %i | goto again } | echo -s %i", W{"2"}},
        // Keywords and command names in any case.
        {"//VAR %i = 0 | WHILE (%i < 2) { INC %i | Echo -s %i }", W{"1", "2"}},
        {"//Var %i = 1 | iF (%i == 2) echo -s a | ElseIf (%i == 1) echo -s b | ELSE echo -s c", W{"b"}},
    };
    for (const auto &c : cases) {
        flow_echoes.clear();
        EXPECT_EQ(run(c.line.c_str()), 1) << c.line;
        EXPECT_EQ(flow_echoes, c.echoes) << c.line;
    }
    EXPECT_EQ(flow_probes, (W{"$probe"}));
    EXPECT_TRUE(printed_texts().empty());
}

TEST_F(Flow, ErrorsInsideAPlainLoopStopItWhereTheyHappen)
{
    // A command error in the third pass: two passes ran, the error is printed once.
    EXPECT_EQ(run("//var %i = 0 | while (%i < 5) { inc %i | if (%i == 3) set x 1 | echo -s %i }"), 0);
    EXPECT_EQ(flow_echoes, (W{"1", "2"}));
    EXPECT_EQ(printed_texts(), (W{"* /set: invalid parameters"}));
    // A statement too long to hold once its variables are read names its command.
    script_test::printed().clear();
    flow_echoes.clear();
    std::string line = "//var %l = " + std::string(3000, 'x') + " | echo -s %l %l";
    EXPECT_EQ(run(line.c_str()), 0);
    EXPECT_TRUE(flow_echoes.empty());
    EXPECT_EQ(printed_texts(), (W{"* /echo: line too long"}));
    // ":error" takes an error of a loop's body, with the pass it happened in.
    alias({"lp var %i = 0 | while (%i < 5) { inc %i | if (%i == 2) set x 1 } | :error | echo -s caught %i | reseterror"});
    script_test::printed().clear();
    flow_echoes.clear();
    EXPECT_EQ(run("/lp"), 1);
    EXPECT_EQ(flow_echoes, (W{"caught 2"}));
    EXPECT_TRUE(printed_texts().empty());
}

TEST_F(Flow, AnAliasEditedBetweenRunsRunsItsNewText)
{
    alias({"cnt var %i = 0 | while (%i < 2) { inc %i | echo -s a %i }"});
    EXPECT_EQ(run("/cnt"), 1);
    TextLine *def = flow_aliases["cnt"];
    free(def->text);
    def->text = strdup("cnt var %i = 0 | while (%i < 3) { inc %i | echo -s b %i }");
    EXPECT_EQ(run("/cnt"), 1);
    EXPECT_EQ(flow_echoes, (W{"a 1", "a 2", "b 1", "b 2", "b 3"}));
}

// A loop reads its while statement once and keeps that reading while the text stays the same:
// jumps into and out of loops, nested loops with the same statement text, conditions whose
// operands change kind, and the operands kept for $v1/$v2 as they grow and shrink.
TEST_F(Flow, LoopsReadOnceStillFollowEveryPass)
{
    alias({"nest {", "var %a = 0 | var %n = 0", "while (%a < 3) {", "inc %a", "while (%a < 3) { inc %a | inc %n }",
           "inc %n", "}", "echo -s %a %n", "}"});
    alias({"twice {", "var %k = 0", "while (%k < 2) { inc %k | echo -s x %k }", "var %k = 0",
           "while (%k < 2) { inc %k | echo -s x %k }", "}"});
    const struct {
        const char *line;
        W echoes;
    } cases[] = {
        // Out of a loop by goto, and back into one by goto: the loop starts again from its test.
        {"//var %i = 0 | while (1) { inc %i | if (%i == 3) goto out } | :out | echo -s out %i", W{"out 3"}},
        {"//var %i = 0 | :top | while (%i < 5) { inc %i | if (%i == 2) goto top | echo -s %i } | echo -s end",
         W{"1", "3", "4", "5", "end"}},
        {"//var %i = 5 | goto in | while (%i < 3) { :in | inc %i | echo -s %i } | echo -s end", W{"6", "end"}},
        // break and continue from a nested loop leave the outer one running.
        {"//var %i = 0 | while (%i < 3) { inc %i | var %j = 0 | while (1) { inc %j | if (%j == %i) break "
         "| if (%j > 5) break } | echo -s %i %j }",
         W{"1 1", "2 2", "3 3"}},
        {"//var %i = 0 | var %s = 0 | while (%i < 5) { inc %i | if (2 // %i) continue | inc %s %i } | echo -s %s",
         W{"9"}},
        // The same statement text inside its own loop, and twice on one line.
        {"/nest", W{"3 3"}},
        {"/twice", W{"x 1", "x 2", "x 1", "x 2"}},
        // An operand that stops being a number is compared as text from that pass on.
        {"//var %i = 8 | while (%i < 10) { inc %i | if (%i == 9) var %i = abc | echo -s %i }", W{"abc"}},
        // $v1 and $v2 follow operands that grow and shrink.
        {"//var %s = x | while (%s != xaaa) { var %s = %s $+ a } | echo -s $v1 $v2", W{"xaaa xaaa"}},
        {"//var %s = xxxxxxxx | while (%s != x) { var %s = $mid(%s,2) } | echo -s $v1 $v2 | if (a < b) echo -s $v1 $v2",
         W{"x x", "a b"}},
    };
    for (const auto &c : cases) {
        flow_echoes.clear();
        EXPECT_EQ(run(c.line), 1) << c.line;
        EXPECT_EQ(flow_echoes, c.echoes) << c.line;
        EXPECT_TRUE(printed_texts().empty()) << c.line;
    }
}

// A statement read once remembers where its %local was found and a counter's number: both
// are found again when the table is another (an alias's own, a recursion's, a later run's),
// and when a local was made, set to text or unset in between.
TEST_F(Flow, LocalsAreFoundAgainWhereverTheirTableChanged)
{
    alias({"inner var %i = 0 | while (%i < 2) { inc %i } | if (%i < 5) echo -s inner %i"});
    alias({"rec var %d = $1 | if (%d < 3) again $calc(%d + 1) | echo -s r %d"});
    alias({"again rec $1"});
    alias({"stop var %i = 0 | while (%i < 5) { inc %i | if (%i == 2) return | if (%i == 3) halt }"});
    const struct {
        const char *line;
        W echoes;
    } cases[] = {
        {"//var %i = 0 | while (%i < 2) { inc %i | inner | if (%i < 5) echo -s outer %i }",
         W{"inner 2", "outer 1", "inner 2", "outer 2"}},
        {"/rec 1", W{"r 3", "r 2", "r 1"}},
        {"//stop | var %i = 7 | while (%i < 9) { inc %i } | stop | echo -s %i", W{"9"}},
        {"//var %c = 5 | if (%c < 10) echo -s a | set -l %c abc | if (%c < 10) echo -s b | else echo -s c $v1",
         W{"a", "c abc"}},
        {"//var %c = 1 | if (%c < 5) echo -s one | unset %c | if (%c < 5) echo -s gone | else echo -s unset $v2 "
         "| var %c = 9 | if (%c < 5) echo -s no | else echo -s nine $v1",
         W{"one", "unset 5", "nine 9"}},
        {"//set %g 3 | var %g = 1 | if (%g < 2) echo -s local $v1 | unset %g | if (%g < 2) echo -s no "
         "| else echo -s global $v1 | unset %g",
         W{"local 1", "global 3"}},
        {"//var %c = 9 | inc %c | if (%c == 10) echo -s ten | set -l %c 0010 | if (%c == 10) echo -s again $v1 "
         "| dec %c 2 | if (%c >= 8) echo -s eight $v1 | inc %c 1.5 | if (%c > 9) echo -s frac $v1",
         W{"ten", "again 0010", "eight 8", "frac 9.5"}},
        {"//var %c = -2 | while (%c != 0) inc %c | echo -s %c | var %c = 999999999999999 | inc %c "
         "| if (%c > 0) echo -s big $v1",
         W{"0", "big 1000000000000000"}},
        {"//var %i = 0 | :top | inc %i | if (%i < 3) goto top | echo -s %i", W{"3"}},
    };
    for (const auto &c : cases) {
        flow_echoes.clear();
        run(c.line);
        EXPECT_EQ(flow_echoes, c.echoes) << c.line;
    }
}

// A loop whose line is rewritten between passes to a new condition stops by the new one.
TEST_F(Flow, LoopLineRewrittenToANewConditionStopsByIt)
{
    alias({"shrink {", "var %i = 0", "while (%i < 9) { inc %i | zz | echo -s %i }", "echo -s out %i", "}"});
    static TextLine *loop_line;
    loop_line = flow_aliases["shrink"]->next->next;
    script_hooks.send_raw = [](HWND, char **words, char *, int, int, ServerConnection *) {
        if (strcmp(words[0], "zz") == 0 && strstr(loop_line->text, "< 9")) {
            free(loop_line->text);
            loop_line->text = strdup("while (%i < 2) { inc %i | zz | echo -s %i }");
        }
        return 1;
    };
    EXPECT_EQ(run("/shrink"), 1);
    EXPECT_EQ(flow_echoes, (W{"1", "2", "out 2"}));
}

bool flow_var_is(const char *name, const char *value)
{
    char v[BUF_LINE];
    return var_get(name, v, nullptr) && strcmp(v, value) == 0;
}

// A rewrite that moves the loop's closing brace: the loop still ends and repeats at the new one,
// and what follows it on the line runs once.
TEST_F(Flow, LoopLineRewrittenSoItsBraceMovesEndsAtTheNewBrace)
{
    alias({"move {", "set %i 0", "while (%i < 6) { inc %i | zz } | echo -s after %i", "}"});
    static TextLine *loop_line;
    loop_line = flow_aliases["move"]->next->next;
    script_hooks.send_raw = [](HWND, char **words, char *, int, int, ServerConnection *) {
        if (strcmp(words[0], "zz") == 0 && !strstr(loop_line->text, "in %i") && flow_var_is("%i", "3")) {
            free(loop_line->text);
            loop_line->text = strdup("while (%i < 6) { inc %i | zz | echo -s in %i | echo -s more } | echo -s after %i");
        }
        return 1;
    };
    // Rewritten in the third pass, after two passes over the old text: the fourth runs the new
    // text, its brace two statements further on.
    EXPECT_EQ(run("/move"), 1);
    EXPECT_EQ(flow_echoes, (W{"in 4", "more", "in 5", "more", "in 6", "more", "after 6"}));
}

// An error in a later pass of a loop stops it there, with the loop's reading kept for nothing.
TEST_F(Flow, AnErrorInALaterPassStopsTheLoopOnce)
{
    alias({"bad var %i = 0 | while (%i < 5) { inc %i | if (%i == 3) goto nowhere | echo -s %i }"});
    EXPECT_EQ(run("/bad"), 0);
    EXPECT_EQ(flow_echoes, (W{"1", "2"}));
    EXPECT_EQ(printed_texts(), (W{"* /goto: label 'nowhere' not found"}));
    // The next run of the same alias starts afresh.
    flow_echoes.clear();
    script_test::printed().clear();
    alias({"good var %i = 0 | while (%i < 5) { inc %i } | echo -s %i"});
    EXPECT_EQ(run("/good"), 1);
    EXPECT_EQ(flow_echoes, (W{"5"}));
}

TEST_F(Flow, TypedKeywordsTakeTheirTextAsTyped)
{
    // Without "//" nothing is evaluated, but a typed if still decides.
    run("/if (a == a) echo -s $me");
    run("/if ($me == quibber) echo -s yes | else echo -s no");
    run("/if ($me != quibber) echo -s $me | else echo -s no");
    EXPECT_EQ(flow_echoes, (W{"$me", "$me | else echo -s no"}));
    // A typed loop stays one statement each pass.
    flow_echoes.clear();
    script_hooks.break_pressed = [] { return (int)(flow_echoes.size() >= 3); };
    EXPECT_EQ(run("/while (1) echo -s a | b"), 0);
    EXPECT_EQ(flow_echoes, (W{"a | b", "a | b", "a | b"}));
}

}  // namespace

namespace {

using VarCommands = Flow;

std::string flow_var(const char *name)
{
    char v[BUF_LINE];
    return var_get(name, v, nullptr) ? std::string(v) : std::string("<unset>");
}

TEST_F(VarCommands, SetComputesThreeWordsAndKeepsTextOtherwise)
{
    const struct {
        const char *statement;
        const char *value;
    } cases[] = {
        {"set %x 7 / 2", "3.5"},         {"set %x 7 / 0", "7 / 0"},       {"set %x 2 ^ 10", "1024"},
        {"set %x 6 & 3", "2"},           {"set %x -n 2 ^ 10", "-n 2 ^ 10"}, {"set -n %x 2 ^ 10", "2 ^ 10"},
        {"set %x 1 + 2 + 3", "1 + 2 + 3"}, {"set %x 7 % 0", "7 % 0"},     {"set %x -7 % 3", "-1"},
        {"set %x 99999999999 & 3", "3"}, {"set %x 1 x 2", "1 x 2"},       {"set %x", ""},
        {"set %x 0.1 + 0.2", "0.3"},     {"set %x a + 1", "a + 1"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.statement, 1), 1) << c.statement;
        EXPECT_EQ(flow_var("%x"), c.value) << c.statement;
    }
    EXPECT_TRUE(printed_texts().empty());
}

TEST_F(VarCommands, IncAndDec)
{
    run("inc %new", 1);
    EXPECT_EQ(flow_var("%new"), "1");
    run("inc %z | dec %z 2.5", 1);
    EXPECT_EQ(flow_var("%z"), "-1.5");
    run("set %t abc | inc %t 5", 1);
    EXPECT_EQ(flow_var("%t"), "abc");
    run("set %e | dec %e", 1);
    EXPECT_EQ(flow_var("%e"), "-1");
    // Whole numbers around the edges of exact counting.
    const struct { const char *start, *statement, *value; } steps[] = {
        {"-0", "inc %n", "1"},
        {"-1", "inc %n", "0"},
        {"007", "inc %n", "8"},
        {"+5", "dec %n 5", "0"},
        {"999999999999999", "inc %n", "1000000000000000"},
        {"2.5", "inc %n", "3.5"},
        {"1", "inc %n -0.25", "0.75"},
        {"3", "inc %n x", "4"},
    };
    for (const auto &c : steps) {
        std::string line = std::string("set %n ") + c.start + " | " + c.statement;
        run(line.c_str(), 1);
        EXPECT_EQ(flow_var("%n"), c.value) << line;
    }
    // A local is stepped where it lives.
    flow_echoes.clear();
    run("var %l = 4 | inc %l 2 | echo -s %l", 1);
    EXPECT_EQ(flow_echoes, (W{"6"}));
    EXPECT_EQ(flow_var("%l"), "<unset>");
    run(".inc -s %new", 1);
    EXPECT_TRUE(printed_texts().empty());
    run("inc -s %new", 1);
    EXPECT_EQ(printed_texts(), (W{"* Increased %new to 3"}));
}

// /inc and /dec without switches take a short way for whole numbers; every value must come out
// as the switch form (which always takes the long way) writes it, in globals and locals alike,
// whether the name is spelled as stored (a step by one is then counted up in place) or not.
TEST_F(VarCommands, StepsWriteWhatTheLongWayWrites)
{
    const char *starts[] = {"0", "7", "-0", "+0", "007", "-007", "+5", "1.5", "1e3", " 7", "7 ", "-", "+", "abc",
                            "999999999999999", "-999999999999999", "99999999999999", "1000000000000000",
                            "123456789012345678901234567890", "-99999999999999999999", "2147483647", ".5", "5.",
                            "\"\"", ""};
    const char *amounts[] = {"", " 1", " -1", " 2.5", " 0", " -0", " x", " 999999999999999", " 1e3", " +3"};
    for (const char *start : starts) {
        for (const char *amount : amounts) {
            for (const char *cmd : {"inc", "dec"}) {
                for (int local = 0; local < 4; local++) {
                    const char *spelled = local & 2 ? "%q" : "%Q";
                    // %q takes the short way, %r the long one (a switch that changes nothing).
                    char work[BUF_LINE];
                    if (!(local & 1)) {
                        ASSERT_TRUE(var_set_global(nullptr, "%q", start, work, 0, 1, 0, 0, nullptr, 0));
                        ASSERT_TRUE(var_set_global(nullptr, "%r", start, work, 0, 1, 0, 0, nullptr, 0));
                        flow_vars_file.modified = 0;
                        run((std::string(cmd) + " " + spelled + amount + " | ." + cmd + " -s %R" + amount).c_str(), 1);
                        std::string q = flow_var("%q"), r = flow_var("%r");
                        EXPECT_EQ(q, r) << start << "|" << cmd << amount;
                        // The stored lines match too: the name as the command wrote it.
                        std::vector<std::string> lines;
                        for (TextLine *t = flow_vars_file.lines; t; t = t->next == flow_vars_file.lines ? nullptr : t->next)
                            lines.push_back(t->text);
                        ASSERT_EQ(lines.size(), 2u);
                        std::string lq = lines[0], lr = lines[1];
                        EXPECT_EQ(lq[1], lr[1] == 'R' ? spelled[1] : 'q') << start << "|" << cmd << amount;
                        // A stepped global is marked for saving; a text never stepped is not.
                        EXPECT_EQ(flow_vars_file.modified, lr[1] == 'R' ? 1 : 0) << start << "|" << cmd << amount;
                        EXPECT_EQ(lq.substr(2), lr.substr(2)) << start << "|" << cmd << amount;
                        list_free(&flow_vars_file.lines);
                        var_clear_index(1);
                    } else {
                        std::string l2 = std::string("var %q = ") + start + " | var %r = " + start + " | " + cmd +
                                         " " + spelled + amount + " | ." + cmd + " -s %R" + amount +
                                         " | if (%q === %r) echo -s same | else echo -s %q / %r";
                        flow_echoes.clear();
                        run(l2.c_str(), 1);
                        EXPECT_EQ(flow_echoes, (W{"same"})) << l2;
                    }
                }
            }
        }
    }
    EXPECT_TRUE(printed_texts().empty());
}

// Worked values of the whole-number steps.
TEST_F(VarCommands, WholeNumberStepsAtTheirEdges)
{
    const struct { const char *start, *statement, *value; } steps[] = {
        {"9", "inc %n", "10"},
        {"0", "inc %n", "1"},
        {"1299", "inc %n", "1300"},
        {"00", "inc %n", "1"},
        {"10", "dec %n", "9"},
        {"-1", "inc %n 2", "1"},
        {"1", "dec %n 2", "-1"},
        {"-0", "dec %n 0", "0"},
        {"999999999999998", "inc %n", "999999999999999"},
        {"999999999999999", "inc %n 999999999999999", "1999999999999998"},
        {"-999999999999999", "dec %n", "-1000000000000000"},
        {"1e3", "inc %n", "1e3"},
        {"123456789012345678901234567890", "inc %n", "123456789012345677877719597056"},
    };
    for (const auto &c : steps) {
        std::string line = std::string("set %n ") + c.start + " | " + c.statement;
        run(line.c_str(), 1);
        EXPECT_EQ(flow_var("%n"), c.value) << line;
    }
}

TEST_F(VarCommands, TimedVariables)
{
    run("inc -cu10 %c", 1);
    for (int tick = 1; tick <= 9; tick++) {
        var_tick_timed(0);
        EXPECT_EQ(flow_var("%c"), std::to_string(1 + tick)) << tick;
    }
    var_tick_timed(0);
    EXPECT_EQ(flow_var("%c"), "<unset>");

    // -u without a number: gone when the top-level run that called the alias ends.
    alias({"tmp set -u %r 1 | echo -s %r"});
    run("/tmp", 0);
    EXPECT_EQ(flow_echoes, (W{"1"}));
    EXPECT_EQ(flow_var("%r"), "<unset>");

    run("set -u20 %k 1", 1);
    var_tick_timed(0);
    var_tick_timed(0);
    ASSERT_NE(var_timed_find("%k"), nullptr);
    EXPECT_EQ(var_timed_find("%k")->tag, 18);
    run("set -k %k 2", 1);
    ASSERT_NE(var_timed_find("%k"), nullptr);
    EXPECT_EQ(var_timed_find("%k")->tag, 18);
    EXPECT_EQ(flow_var("%k"), "2");
    // A plain /set drops the timer; /inc keeps it.
    run("set -u5 %p 1 | inc %p", 1);
    EXPECT_NE(var_timed_find("%p"), nullptr);
    run("set %p 1", 1);
    EXPECT_EQ(var_timed_find("%p"), nullptr);
    var_tick_timed(1);
}

TEST_F(VarCommands, UnsetAndUnsetAll)
{
    run("set %a1 1 | set %a2 2 | set %b 3", 1);
    run("unset -s %nomatch*", 1);
    EXPECT_EQ(printed_texts(), (W{"* Unset 0 variables matching %nomatch*"}));
    script_test::printed().clear();
    run("unset %a* %none", 1);
    EXPECT_EQ(flow_var("%a1"), "<unset>");
    EXPECT_EQ(flow_var("%b"), "3");
    run("set -u9 %timed 1 | unsetall -s", 1);
    EXPECT_EQ(printed_texts(), (W{"* Cleared all variables"}));
    EXPECT_EQ(flow_var("%b"), "<unset>");
    EXPECT_EQ(var_timed_find("%timed"), nullptr);
    EXPECT_EQ(flow_vars_file.lines, nullptr);
    EXPECT_EQ(flow_vars_file.modified, 1);
}

TEST_F(VarCommands, Errors)
{
    const struct {
        const char *statement;
        const char *message;
    } cases[] = {
        {"set x 1", "* /set: invalid parameters"},  {"set", "* /set: insufficient parameters"},
        {"set -s", "* /set: insufficient parameters"}, {"inc x", "* /inc: invalid parameters"},
        {"dec", "* /dec: insufficient parameters"}, {"unset", "* /unset: insufficient parameters"},
        {"set -l x", "* /var: invalid parameters"},
    };
    for (const auto &c : cases) {
        script_test::printed().clear();
        EXPECT_EQ(run(c.statement, 1), 0) << c.statement;
        EXPECT_EQ(printed_texts(), (W{c.message})) << c.statement;
    }
    // Without a variables file nothing can be kept: the loss is an error, not a success.
    script_hooks.variables_file = [] { return (ScriptFile *)nullptr; };
    for (const char *statement : {"set %g 1", "inc %g", "dec %g"}) {
        script_test::printed().clear();
        EXPECT_EQ(run(statement, 1), 0) << statement;
        EXPECT_EQ(printed_texts(), (W{"* /set: unable to set variable"})) << statement;
    }
    // An ":error" label takes the loss like any other command error.
    flow_echoes.clear();
    script_test::printed().clear();
    EXPECT_EQ(run("set %g 1 | echo -s no | :error | echo -s lost | reseterror", 1), 1);
    EXPECT_EQ(flow_echoes, (W{"lost"}));
}

}  // namespace

namespace {

TEST_F(Flow, IifTestsItsConditionLikeIf)
{
    const struct {
        const char *text;
        const char *expect;
    } cases[] = {
        {"//echo -s $iif(1 == 1,yes,no)", "yes"}, {"//echo -s $iif($null,yes,no)", "no"},
        {"//echo -s $iif(0,yes) $+ x", "x"},     {"//echo -s $iif(%x == $null,a,b)", "a"},
        {"//echo -s $iif(abc isin xabcx,in,out)", "in"},
    };
    for (const auto &c : cases) {
        flow_echoes.clear();
        run(c.text);
        EXPECT_EQ(flow_echoes, (W{c.expect})) << c.text;
    }
    flow_echoes.clear();
    run("//echo -s $iif($true,$me,$probe)");
    EXPECT_EQ(flow_echoes, (W{"quibber"}));
    EXPECT_TRUE(flow_probes.empty());
}

TEST_F(Flow, ChannelOperators)
{
    Window *chan = (Window *)calloc(1, sizeof(Window));
    chan->hwnd = (HWND)(uintptr_t)0x779;
    chan->kind = WIN_KIND_CHANNEL;
    chan->connection = &conn;
    strcpy(chan->name, "#t");
    chan->next = win_list;
    win_list = chan;
    const struct {
        const char *condition;
        const char *expect;
    } cases[] = {
        {"#t ischan", "T"}, {"#T ischan", "T"}, {"#u ischan", "F"}, {"nobody ison #t", "F"},
        {"nobody ison #u", "F"}, {"x isop #t", "F"}, {"x isop #u", "F"},
    };
    for (const auto &c : cases) {
        flow_echoes.clear();
        std::string line = std::string("//if (") + c.condition + ") echo -s T | else echo -s F";
        run(line.c_str());
        EXPECT_EQ(flow_echoes, (W{c.expect})) << c.condition;
    }
    win_list = chan->next;
    free(chan);
}

// "$&" at the end of any of one to three statements: each joins the text of the statement
// after it (the last one's is dropped), typed and as the lines of an alias.
TEST_F(Flow, JoinsAtEveryPositionOfALine)
{
    for (int n = 1; n <= 3; n++) {
        for (int mask = 0; mask < (1 << n); mask++) {
            std::string line = "//";
            for (int i = 0; i < n; i++) {
                line += (i ? " | " : "") + std::string("echo -s a") + char('1' + i);
                if (mask & (1 << i))
                    line += " $&";
            }
            W want;
            for (int i = 0; i < n; i++) {
                std::string text = std::string("a") + char('1' + i);
                while ((mask & (1 << i)) && i + 1 < n) {
                    i++;
                    text += std::string(" echo -s a") + char('1' + i);
                }
                want.push_back(text);
            }
            flow_echoes.clear();
            EXPECT_EQ(run(line.c_str()), 1) << line;
            EXPECT_EQ(flow_echoes, want) << line;
            EXPECT_TRUE(printed_texts().empty()) << line;
        }
    }
    // The last statement's "$&" takes the whole next line, whose statements then run.
    alias({"jn {", "echo -s a $& | echo -s b $&", "echo -s c | echo -s d $&", "echo -s e", "}"});
    flow_echoes.clear();
    EXPECT_EQ(run("/jn"), 1);
    EXPECT_EQ(flow_echoes, (W{"a echo -s b echo -s c", "d echo -s e"}));
}

// A join inside a loop's body on the loop's own line, or one that takes the line holding the
// closing brace, leaves the loop ending at its own brace.
TEST_F(Flow, JoinsInsideOneLineLoops)
{
    run("//var %i = 0 | while (%i < 3) { inc %i | echo -s x $& | %i } | echo -s done");
    EXPECT_EQ(flow_echoes, (W{"x 1", "x 2", "x 3", "done"}));
    flow_echoes.clear();
    run("//var %i = 0 | while (%i < 2) { echo -s y $& | %i $& | + | inc %i } | echo -s done");
    EXPECT_EQ(flow_echoes, (W{"y 0 +", "y 1 +", "done"}));
    alias({"jl {", "var %i = 0", "while (%i < 3) { inc %i | echo -s z $&", "%i } | echo -s after", "}"});
    flow_echoes.clear();
    EXPECT_EQ(run("/jl"), 1);
    EXPECT_EQ(flow_echoes, (W{"z 1", "z 2", "z 3", "after"}));
    // break from a body whose statements were joined.
    flow_echoes.clear();
    run("//var %i = 0 | while (1) { inc %i | echo -s b $& | %i | if (%i == 2) break } | echo -s out");
    EXPECT_EQ(flow_echoes, (W{"b 1", "b 2", "out"}));
}

// A condition's operator is the word written there: a value that reads like an operator, or
// like a command word of the variable rules, is only a value.
TEST_F(Flow, ValuesNeverActAsOperatorsOrCommandWords)
{
    run("//set %op == | set %w unset | set %x unset | set %y set");
    const struct {
        const char *condition;
        const char *expect;
    } cases[] = {
        {"%op", "T a=[==] b=[]"},
        {"a %op b", "T a=[a == b] b=[]"},
        {"a $+ == $+ a", "T a=[a==a] b=[]"},
        {"%w == %x", "T a=[unset] b=[unset]"},
        {"%y %x == set unset", "T a=[set unset] b=[set unset]"},
        {"unset == %w", "T a=[unset] b=[unset]"},
    };
    for (const auto &c : cases) {
        flow_echoes.clear();
        std::string line = std::string("//if (") + c.condition +
                           ") echo -s T a=[ $+ $v1 $+ ] b=[ $+ $v2 $+ ] | else echo -s F";
        EXPECT_EQ(run(line.c_str()), 1) << c.condition;
        EXPECT_EQ(flow_echoes, (W{c.expect})) << c.condition;
    }
    EXPECT_TRUE(printed_texts().empty());
}

}  // namespace

namespace {

// Statements are read once and kept by their text: far more distinct statements than are
// kept at a time, run in one order and then in another, each still runs as its own text says.
TEST_F(Flow, ManyDistinctStatementsEachRunAsWritten)
{
    const int count = 800;  // five statements each: several times what is kept at once
    auto line = [](int i) {
        std::string n = std::to_string(i);
        return "//set %v" + n + " " + n + " | if (%v" + n + " == " + n + ") echo -s ok " + n + " %v" + n +
               " | while (%v" + n + " < " + std::to_string(i + 2) + ") inc %v" + n + " | echo -s %v" + n;
    };
    for (int round = 0; round < 2; round++) {
        for (int k = 0; k < count; k++) {
            int i = round ? count - 1 - k : k;
            flow_echoes.clear();
            ASSERT_EQ(1, run(line(i).c_str())) << i;
            std::string n = std::to_string(i);
            ASSERT_EQ((W{"ok " + n + " " + n, std::to_string(i + 2)}), flow_echoes) << i;
        }
    }
}

}  // namespace

namespace {

// A line's statements are kept once split. Aliases of one body calling each other walk one line
// while its caller is still on it, /var rewrites and inline loops add statements to it, and
// joins change it: every walk, and every later run of the same lines, still sees the line
// as written. Each line is run three times: when it is new, when it is met again, and after.
TEST_F(Flow, ALineWalkedAgainWhileItRunsKeepsItsOwnStatements)
{
    // Two aliases of one body that call each other (an alias never runs itself as a command),
    // the call being the inline body of a loop: the callee walks the line while the caller's
    // loop has its closing brace inserted there.
    for (const char *name : {"walk", "walkb"})
        alias({(std::string(name) + " var %x = 1 , %y = 2 | inc %c | while (%c < $1) $2 $calc($1 - 1) $3 $2 | "
                                    "echo -s $1 %c %x %y")
                   .c_str()});
    const struct {
        const char *line;
        W echoes;
    } cases[] = {
        {"//set %c 0 | walk 3 walkb walk", W{"2 2 1 2", "2 3 1 2", "3 3 1 2"}},
        {"//set %c 0 | walk 4 walkb walk", W{"2 3 1 2", "3 3 1 2", "3 4 1 2", "4 4 1 2"}},
        {"//var %q = 0 | while (%q < 2) { inc %q | echo -s q %q $& | x } | echo -s q done", W{"q 1 x", "q 2 x", "q done"}},
    };
    for (int round = 0; round < 3; round++) {
        for (const auto &c : cases) {
            flow_echoes.clear();
            script_test::printed().clear();
            EXPECT_EQ(run(c.line), 1) << c.line;
            EXPECT_EQ(flow_echoes, c.echoes) << c.line;
            EXPECT_TRUE(printed_texts().empty()) << c.line;
        }
    }
}

}  // namespace
