#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/standin.h"
#include "core/text.h"
#include "display/colour.h"
#include "events/services.h"
#include "identifiers/eval.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "script/helpers.h"
#include "script/records.h"
#include "script/services.h"
#include "script/script_fixture.h"
#include "script/vars.h"
#include "shell/window.h"

namespace {

ScriptFile vars_file;

struct Eval : ::testing::Test {
    ServerConnection conn{};
    Window *status = nullptr;
    void SetUp() override
    {
        script_test::reset();
        script_print = [](HWND w, const char *t, uint32_t c) { script_test::printed().push_back({w, t, c}); };
        vars_file = ScriptFile{};
        vars_file.kind = 1;
        script_hooks.variables_file = [] { return &vars_file; };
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
        var_clear_index(1);
        list_free(&vars_file.lines);
        script_hooks_reset();
    }
    void set(const char *name, const char *value)
    {
        var_set_global(nullptr, name, value, nullptr, 0, 1, 0, 0, nullptr, 0);
    }
    std::string eval(const char *text, const char *a1 = nullptr, const char *a2 = nullptr)
    {
        char buf[BUF_LINE];
        buf_copy(buf, BUF_LINE, text);
        char *r = script_eval_text(status->hwnd, buf, a1, a2, 0, 0, 0, nullptr, &conn);
        return r ? std::string(buf) : std::string("<failed>");
    }
};

TEST_F(Eval, TextForms)
{
    set("%x", "$me");
    set("%a", "$me");
    set("%b", "%a");
    const struct { const char *in, *want; } cases[] = {
        {"a $+ b", "ab"},           {"[ $ $+ me ]", "quibber"}, {"[[ ]]", "[ ]"},
        {"x [ ] y", "x y"},         {"$~me", "quibber"},        {"$ME", "quibber"},
        {"$!x", "$x"},              {"$$!x", "$$x"},            {"} x", "x"},
        {"{ {", "{ {"},             {"   ", "   "},            {"$eval($me,0)", "$me"},
        {"$eval($me)", "quibber"},  {"$eval(hello world,5)", "hello world"},
        {"$iif(,yes,no)", "no"},    {"$(hello)", "hello"},      {"[ %x ]", "$me"},
        {"[ [ %x ] ]", "quibber"},  {"$eval(%b,0)", "%b"},      {"$eval(%b,1)", "%a"},
        {"$eval(%b,2)", "$me"},     {"$eval(%b,3)", "quibber"}, {"$eval(%b)", "%a"},
        {"$bits $usermode $awaytime $menucontext", "32 0 window"},
        {"$file $null", ""},        {"a$+", "a$+"},             {"$", "$"},
        {"$md5(abc)", "900150983cd24fb0d6963f7d28e17f72"},
        {"$agentx|$ialx|$me.x", ""},
        {"$encode(abc,m) $decode($encode(abc,m),m)", "YWJj abc"},
        {"$var(%*,0)", "3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval(c.in), c.want) << c.in;
}

TEST_F(Eval, Positionals)
{
    EXPECT_EQ(eval("$0 $1 [$1] $2 $3", "one"), "1 one [$1]");
    EXPECT_EQ(eval("$2- $1,", "a", "b c"), "b c a,");
    EXPECT_EQ(eval("#$1", "chan"), "#chan");
}

TEST_F(Eval, ErrorsOfPickersAndDde)
{
    EXPECT_EQ(eval("$file"), "<failed>");
    ASSERT_FALSE(script_test::printed().empty());
    EXPECT_EQ(script_test::printed().back().text, "* $file: insufficient parameters");
    EXPECT_EQ(eval("$dde a b"), "<failed>");
    EXPECT_EQ(script_test::printed().back().text, "* $dde: insufficient parameters");
    EXPECT_EQ(eval("$left(a,b,c"), "<failed>");
    EXPECT_EQ(script_test::printed().back().text, "* Invalid format: $left");
}

TEST_F(Eval, Dispatch)
{
    EXPECT_EQ(idf_lookup("me.x"), nullptr);
    EXPECT_EQ(idf_lookup("agentx"), nullptr);
    EXPECT_EQ(idf_lookup("ialx"), nullptr);
    EXPECT_EQ(idf_lookup("jx"), nullptr);
    const IdfEntry *e = idf_lookup("agentver");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->handler, "agent");
    EXPECT_EQ(e->selector, 1);
    e = idf_lookup("ialchan(a)");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "ialchan(");
    e = idf_lookup("DECODE(x)");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->selector, 1);
    EXPECT_GT(idf_table_size(), 390);

    // With the event flag the three bare names go to the event identifiers.
    for (const char *name : {"$nick", "$chan", "$address"}) {
        standin_calls_clear();
        char buf[BUF_LINE];
        strcpy(buf, name);
        script_eval_text(status->hwnd, buf, nullptr, nullptr, 1, 0, 0, nullptr, &conn);
        EXPECT_TRUE(standin_was_called("event_get_identifier")) << name;
    }
}

// Evaluates words through the token evaluator with a condition marker set.
std::string eval_condition(Eval *t, const char *word)
{
    char value[BUF_LINE], w1[BUF_LINE], w2[BUF_LINE];
    TextLine *list = list_append(nullptr, word, 0);
    EvalContext ctx{};
    ctx.window = t->status->hwnd;
    ctx.tokens = list;
    ctx.value = value;
    ctx.work1 = w1;
    ctx.work2 = w2;
    ctx.condition = list;
    ctx.conn = &t->conn;
    int r = script_eval_tokens(&ctx);
    char out[BUF_LINE];
    script_join_tokens(ctx.tokens, out);
    list_free(&ctx.tokens);
    return r == 1 ? std::string(out) : std::string("<failed>");
}

TEST_F(Eval, ConditionNegation)
{
    EXPECT_EQ(eval_condition(this, "!$null"), "$true");
    set("%n", "0");
    EXPECT_EQ(eval_condition(this, "!%n"), "1");
    set("%n", "5");
    EXPECT_EQ(eval_condition(this, "!%n"), "0");
    set("%n", "abc");
    EXPECT_EQ(eval_condition(this, "!%n"), "");
    EXPECT_EQ(eval_condition(this, "!abc"), "!abc");
    EXPECT_EQ(eval_condition(this, "!$true"), "$false");
}

TEST_F(Eval, Limits)
{
    char value[BUF_LINE], w1[BUF_LINE], w2[BUF_LINE];
    EvalContext ctx{};
    ctx.window = status->hwnd;
    ctx.value = value;
    ctx.work1 = w1;
    ctx.work2 = w2;
    ctx.conn = &conn;

    // Too many token steps in one pass.
    TextLine *list = nullptr;
    for (int i = 0; i < 100001; i++)
        list = list_append(list, "x", 0);
    ctx.tokens = list;
    EXPECT_EQ(script_eval_tokens(&ctx), 0);
    EXPECT_STREQ(script_error_text, "* Interrupted: evaluation error");
    list_free(&ctx.tokens);

    // An identifier that never stores its value stops after 200 passes.
    script_clear_error();
    script_hooks.custom_identifier = [](EvalContext *, TextLine *) { return 1; };
    ctx.tokens = list_append(nullptr, "$never", 0);
    EXPECT_EQ(script_eval_tokens(&ctx), 0);
    ASSERT_EQ(script_test::printed().size(), 1u);
    EXPECT_EQ(script_test::printed()[0].text, "* Interrupted: evaluation error");
    EXPECT_EQ(script_test::printed()[0].colour, COLOUR_ITEM_REF + COLOUR_CTCP);
    list_free(&ctx.tokens);

    // Too deep.
    ctx.tokens = list_append(nullptr, "x", 0);
    ctx.depth = 257;
    EXPECT_EQ(script_eval_tokens(&ctx), 0);
    EXPECT_STREQ(script_error_text, "* Error allocating memory: nesting too deep");
    list_free(&ctx.tokens);
}

TEST_F(Eval, RandomTextNeverBreaks)
{
    // Random lines of script characters: a value or a pending error, never a crash.
    const char alphabet[] = "$%#![](){},.+~*&|:;= abc1234\"";
    unsigned seed = 12345;
    for (int round = 0; round < 400; round++) {
        std::string text;
        int len = 1 + (int)((seed = seed * 1103515245u + 12345u) >> 16) % 200;
        for (int i = 0; i < len; i++) {
            seed = seed * 1103515245u + 12345u;
            text += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
        }
        char buf[BUF_LINE];
        buf_copy(buf, BUF_LINE, text.c_str());
        char *r = script_eval_text(status->hwnd, buf, "p1", "p2", 0, -1, 0, nullptr, &conn);
        if (r) {
            EXPECT_LE(strlen(buf), (size_t)BUF_LINE_CAP);
        }
        script_clear_error();
        char work[BUF_LINE];
        int status_code = 0;
        TextLine *s = script_split_statements(text.c_str(), work, &status_code, 0, 0);
        list_free(&s);
    }
}

}  // namespace
