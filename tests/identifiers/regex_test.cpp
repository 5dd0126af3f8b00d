#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/resstr.h"
#include "core/text.h"
#include "extensions/htable.h"
#include "identifiers/eval.h"
#include "identifiers/regex.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"
#include "script/vars.h"
#include "win/window.h"

namespace {

std::vector<std::string> &rx_printed()
{
    static std::vector<std::string> p;
    return p;
}

#ifndef _WIN32
int rx_test_strings(int source, int id, char *out, int size)
{
    static const struct { int id; const char *text; } texts[] = {
        {2212, "* /%s: line too long"},    {2215, "* Too few parameters: "},
        {2216, "* Too many parameters: "}, {2217, "* Invalid parameters: "},
        {2219, "* Error allocating memory: "}, {2220, "* Line too long: "},
    };
    if (source != 1)
        return 0;
    for (const auto &t : texts)
        if (t.id == id) {
            snprintf(out, size, "%s", t.text);
            return (int)strlen(out);
        }
    return 0;
}
#endif

ScriptFile rx_vars_file;
Window *rx_closing = nullptr;

struct Regex : ::testing::Test {
    ServerConnection conn{};
    Window *status = nullptr;
    void SetUp() override
    {
#ifndef _WIN32
        res_set_string_loader(rx_test_strings);
#endif
        script_clear_error();
        rx_printed().clear();
        script_print = [](HWND, const char *t, uint32_t) { rx_printed().push_back(t); };
        rx_vars_file = ScriptFile{};
        rx_vars_file.kind = 1;
        script_hooks.variables_file = [] { return &rx_vars_file; };
        status = (Window *)calloc(1, sizeof(Window));
        status->hwnd = (HWND)(uintptr_t)0x77a;
        status->kind = WIN_KIND_STATUS;
        status->next = win_list;
        win_list = status;
        conn.status_window = status->hwnd;
        strcpy(conn.nick, "quibber");
        conn.next = conn_list;
        conn_list = &conn;
        regex_clear_sets(1);
    }
    void TearDown() override
    {
        regex_clear_sets(1);
        conn_list = conn.next;
        win_list = status->next;
        free(status);
        var_clear_index(1);
        list_free(&rx_vars_file.lines);
        script_hooks_reset();
    }
    std::string eval(const std::string &text, HWND window = nullptr)
    {
        char buf[BUF_LINE];
        buf_copy(buf, BUF_LINE, text.c_str());
        char *r = script_eval_text(window ? window : status->hwnd, buf, nullptr, nullptr, 0, 0, 0, nullptr, &conn);
        return r ? std::string(buf) : std::string("<failed>");
    }
    std::string last_error() const { return rx_printed().empty() ? "" : rx_printed().back(); }
};

struct RxCase {
    const char *text;
    const char *want;
};

// Each row runs after the rows before it, so a row can read the sets earlier rows filled.
TEST_F(Regex, MatchingAndMatchSets)
{
    const RxCase cases[] = {
        {"$regex(abc123,/(\\d+)/)", "1"},
        {"$regml(1)", "123"},
        {"$regml(1).pos", "4"},
        {"$regml(0)", "1"},
        {"$regml(1).x", ""},
        {"$regml(2)", ""},
        {"$regex(a1b2,/(\\d)/g)", "2"},
        {"$regml(2)", "2"},
        {"$regml(2).pos", "4"},
        {"$regex(x,abc,/(b)/)", "1"},
        {"$regml(x,1)", "b"},
        {"$regml(X,0)", "1"},
        {"$regml(1)", "1"},  // the default set is left alone
        {"$regex(b,/(a)|(b)/)", "1"},
        {"$regml(1)", "b"},
        {"$regml(0)", "1"},
        {"$regex(ABC,/b/i)", "1"},
        {"$regex(ABC,/b/)", "0"},
        {"$regex(ABC,b)", "0"},
        {"$regex(a:b,m#a:b#)", "1"},
        {"$regex(a/b,m#a/b#i)", "1"},
        {"$regex(abc,/x*/g)", "4"},
        {"$regex(aaa,/a*/g)", "2"},
        {"$regex(abc,/[/)", "0"},
        {"$regex(aj,/a\\j/)", "1"},
        {"$regex(aj,/a\\j/X)", "0"},
        {"$regex($+(a,$chr(2),b),/ab/S)", "1"},
        {"$regex($+(a,$chr(2),b),/ab/)", "0"},
        {"$regex(a $+ $chr(10) $+ b,/^b/m)", "1"},
        {"$regex(a $+ $chr(10) $+ b,/^b/)", "0"},
        {"$regex(a $+ $chr(10),/a$/E)", "0"},
        {"$regex(aaa,/a+/U)", "1"},
        {"$regml(nosuch,0)", "0"},
        {"$regml(nosuch,1)", ""},
        {"$regex(x,/(x)/)", "1"},
        {"$regml($null)", ""},
        // Captures past the match data's room are not stored; the match still counts.
        {"$regex($str(a,40),/(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)"
         "(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)(a)/)", "1"},
        {"$regml(0)", "32"},
        // The flags of a text that is not of the pattern form are part of the expression.
        {"$regex(ab/i,ab/i)", "1"},
        {"$regex(abc,/b/q)", "0"},
    };
    for (const RxCase &c : cases) {
        rx_printed().clear();
        EXPECT_EQ(eval(c.text), c.want) << c.text;
        EXPECT_TRUE(rx_printed().empty()) << c.text << ": " << last_error();
    }
}

TEST_F(Regex, ArgumentCountsAreErrors)
{
    const RxCase cases[] = {
        {"$regex(a)", "* Invalid parameters: $regex"},
        {"$regex(a,b,c,d)", "* Invalid parameters: $regex"},
        {"$regml(a,b,c)", "* Invalid parameters: $regml"},
        {"$regsub(a,b,c)", "* Invalid parameters: $regsub"},
        {"$regsub(a,/a/,b,x)", "* Invalid parameters: $regsub"},
        {"$regsubex(a,b)", "* Invalid parameters: $regsubex"},
    };
    for (const RxCase &c : cases) {
        rx_printed().clear();
        EXPECT_EQ(eval(c.text), "<failed>") << c.text;
        EXPECT_EQ(last_error(), c.want) << c.text;
    }
}

TEST_F(Regex, FiftyOneSetsDropTheOldest)
{
    for (int i = 1; i <= 51; i++)
        EXPECT_EQ(eval("$regex(s" + std::to_string(i) + ",a,/(a)/)"), "1");
    EXPECT_EQ(eval("$regml(s1,0)"), "0");
    EXPECT_EQ(eval("$regml(s2,0)"), "1");
    EXPECT_EQ(eval("$regml(s51,1)"), "a");
    // Replacing a set by name keeps the others in order: s2 stays the oldest.
    EXPECT_EQ(eval("$regex(s10,b,/(b)/)"), "1");
    EXPECT_EQ(eval("$regex(new,c,/(c)/)"), "1");
    EXPECT_EQ(eval("$regml(s2,0)"), "0");
    EXPECT_EQ(eval("$regml(s3,1)"), "a");
    EXPECT_EQ(eval("$regml(s10,1)"), "b");
}

TEST_F(Regex, Substitution)
{
    EXPECT_EQ(eval("$regsub(hello,/l/g,L,%x)"), "2");
    EXPECT_EQ(eval("%x"), "heLLo");
    EXPECT_EQ(eval("$regsub(abc,/(b)/,<\\1\\0>,%y)"), "1");
    EXPECT_EQ(eval("%y"), "a<babc>c");
    EXPECT_EQ(eval("$regsub(s,abc,/(b)/,<\\\\\\q\\1\\9>,%w)"), "1");
    EXPECT_EQ(eval("%w"), "a<\\qb>c");
    EXPECT_EQ(eval("$regml(s,1)"), "b");
    EXPECT_EQ(eval("$regsub(abc,/x/,y,%n)"), "0");
    EXPECT_EQ(eval("%n"), "abc");

    rx_printed().clear();
    EXPECT_EQ(eval("$regsub($str(a,3000),/a/g,bb,%z)"), "<failed>");
    EXPECT_EQ(last_error(), "* Line too long: $regsub");
    EXPECT_EQ(eval("$len(%z)"), "0");
    // A limit reached leaves the variable as it was.
    EXPECT_EQ(eval("$regsub($str(a,40) $+ b,/^(a+)+$/,x,%x)"), "-8");
    EXPECT_EQ(eval("%x"), "heLLo");
}

TEST_F(Regex, EvaluatedSubstitution)
{
    const RxCase cases[] = {
        {"$regsubex(abc,/(b)/,<\\1>)", "a<b>c"},
        {"$regsubex(abc,/(b)/,$upper(\\1))", "aBc"},
        // Brackets that open no identifier's arguments and no evaluation group are text.
        {"$regsubex(abc,/(b)/,(\\1))", "a(b)c"},
        {"$regsubex(abc,/(b)/,[\\1])", "a[b]c"},
        {"$regsubex(a1b2,/(\\d)/g,[\\t])", "a[1]b[2]"},
        {"$regsubex(abc,/(b)/,$upper((\\1)))", "a(B)c"},
        {"$regsubex(abc,/(b)/,$+(<,\\1,>))", "a<b>c"},
        {"$regsubex(abc,/(b)/,x(\\1)y)", "ax(b)yc"},
        {"$regsubex(abc,/(.)/g,\\n)", "123"},
        {"$regsubex(ab,/(.)/g,\\0)", "22"},
        {"$regsubex(abc,/(.)/g,\\t)", "abc"},
        {"$regsubex(ab,/(.)/g,<\\a>)", "<a b><a b>"},
        {"$regsubex(ab,/(.)/g,\\A)", "abab"},
        {"$regsubex(abc,/x/,\\1)", "abc"},
        {"$regsubex(abc,/(b)/,)", "ac"},
        {"$regsubex(abc,/(b)/,\\2)", "ac"},
        {"$regsubex(abc,/(b)/,\\q)", "a\\qc"},
        // Captured texts are data: never evaluated.
        {"$regsubex($chr(36) $+ me,/(.+)/,<\\1>)", "<$me>"},
        {"$regsubex(x,/(x)/,$len(\\1\\1))", "2"},
        {"$regsubex(aaa,/^(a+)+$/,y)", "y"},
    };
    for (const RxCase &c : cases) {
        rx_printed().clear();
        EXPECT_EQ(eval(c.text), c.want) << c.text;
        EXPECT_TRUE(rx_printed().empty()) << c.text << ": " << last_error();
    }
    rx_printed().clear();
    EXPECT_EQ(eval("$regsubex($str(a,3000),/a/g,bb)"), "<failed>");
    EXPECT_EQ(last_error(), "* Line too long: $regsubex");
    // A limit returns the subject unchanged.
    EXPECT_EQ(eval("$regsubex($str(a,40) $+ b,/^(a+)+$/,x)"), std::string(40, 'a') + "b");
}

// Compiled expressions are kept for reuse: a replacement that matches forty other expressions
// may replace the running one in the store, and the substitution still finishes as written; the
// same expression under other flags is its own entry.
TEST_F(Regex, ReusedExpressionsSurviveNestedMatches)
{
    std::string subject(40, 'x');
    EXPECT_EQ(eval("$regsubex(" + subject + ",/(.)/g,$regex(\\n,$+(^,\\n,$chr(36))))"), std::string(40, '1'));
    EXPECT_EQ(eval("$regsubex(" + subject + ",/(.)/g,y)"), std::string(40, 'y'));
    for (int round = 0; round < 2; round++) {
        EXPECT_EQ(eval("$regex(ABC,/b/i)"), "1");
        EXPECT_EQ(eval("$regex(ABC,/b/)"), "0");
    }
}

// The replacement may close the window the evaluation runs for; the rest of the evaluation
// moves on to the connection's status window.
TEST_F(Regex, ReplacementThatClosesTheWindow)
{
    Window *w = (Window *)calloc(1, sizeof(Window));
    w->hwnd = (HWND)(uintptr_t)0x77b;
    w->kind = WIN_KIND_CUSTOM;
    w->connection = &conn;
    w->next = win_list;
    win_list = w;
    rx_closing = w;
    script_hooks.custom_identifier = [](EvalContext *ctx, TextLine *) {
        if (rx_closing) {
            win_list = rx_closing->next;
            free(rx_closing);
            rx_closing = nullptr;
        }
        strcpy(ctx->value, "C");
        return (int)IDF_VALUE;
    };
    EXPECT_EQ(eval("$regsubex(abc,/(.)/g,$closer)", w->hwnd), "CCC");
    EXPECT_EQ(rx_closing, nullptr);
}

TEST_F(Regex, Limits)
{
    EXPECT_EQ(eval("$regex($str(a,40) $+ b,/^(a+)+$/)"), "-8");
    std::string ab;
    for (int i = 0; i < 2075; i++)
        ab += "ab";
    char buf[BUF_LINE];
    buf_copy(buf, BUF_LINE, ab.c_str());
    EXPECT_EQ(regex_match_store(buf, "/^(?:a|b)*$/", nullptr, nullptr, 0, nullptr), 1);
    EXPECT_EQ(eval("$regex($str(ab,2075),/^(?:a|b)*$/)"), "1");
    // A limit is no match for callers that only ask yes or no.
    EXPECT_EQ(regex_match_simple("/^(a+)+$/", (std::string(40, 'a') + "b").c_str()), 0);
}

// The yes/no matcher of event lines leaves the default set as a stored match would.
TEST_F(Regex, YesNoMatchFillsTheDefaultSetLikeAStoredMatch)
{
    const struct {
        const char *pattern, *subject;
    } rows[] = {
        {"/^(\\d+):(\\d+)$/", "12:34"}, {"/(\\d)/g", "a1b2c3"},  {"/x(y)?/", "x"},
        {"/(b)/S", "a\x02b\x02"},       {"/nomatch (\\d+)/", "hi"}, {"/[/", "a"},
        {"^(a)", "abc"},                 {"/^(a+)+$/", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"},
    };
    auto dump = [] {
        std::string out = std::to_string(regex_set_count("default"));
        for (int n = 1; n <= regex_set_count("default"); n++) {
            int at = -1;
            out += std::string(" ") + regex_set_capture("default", n, &at) + "@" + std::to_string(at);
        }
        return out;
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.pattern);
        char buf[BUF_LINE];
        buf_copy(buf, BUF_LINE, r.subject);
        int stored = regex_match_store(buf, r.pattern, nullptr, nullptr, 0, nullptr) > 0;
        std::string want = dump();
        // Another match fills the default set in between, so a stale one would show.
        EXPECT_EQ(eval("$regex(abc,/(a)/)"), "1");
        EXPECT_EQ(regex_match_simple(r.pattern, r.subject), stored);
        EXPECT_EQ(dump(), want);
        // Twice in a row: the second no-match keeps what the first left.
        EXPECT_EQ(regex_match_simple(r.pattern, r.subject), stored);
        EXPECT_EQ(dump(), want);
    }
    // An empty default set that is not the newest is made anew, so it is not the next to go.
    regex_clear_sets(1);
    EXPECT_EQ(regex_match_simple("/x/", "a"), 0);
    EXPECT_EQ(eval("$regex(older,a,/(a)/)"), "1");
    EXPECT_EQ(regex_match_simple("/x/", "a"), 0);
    for (int i = 1; i <= 49; i++)
        EXPECT_EQ(eval("$regex(s" + std::to_string(i) + ",a,/(a)/)"), "1");
    EXPECT_EQ(regex_set_count("older"), -1);
    EXPECT_EQ(regex_set_count("default"), 0);
}

TEST_F(Regex, PatternForms)
{
    const struct {
        const char *text;
        const char *flags;  // null: not of the form
    } forms[] = {
        {"/a/", ""},     {"/a/gi", "gi"}, {"m#a#S", "S"},  {"m#a/b#", ""}, {"/a/b/", ""},
        {"//", nullptr}, {"/a", nullptr}, {"a", nullptr},  {"/a/q", nullptr}, {"m", nullptr},
        {"m##", nullptr},
    };
    for (const auto &f : forms) {
        const char *got = regex_parse_pattern(f.text);
        if (!f.flags)
            EXPECT_EQ(got, nullptr) << f.text;
        else
            EXPECT_STREQ(got ? got : "<null>", f.flags) << f.text;
    }
    int g = 0, o = 0, s = 0;
    EXPECT_EQ(regex_parse_flags("gimsxAEXUS", &g, &o, &s), 1);
    EXPECT_EQ(o, 0x27f);
    EXPECT_TRUE(g && s);
    EXPECT_EQ(regex_parse_flags("i:rest", &g, &o, &s), 2);
    EXPECT_EQ(regex_parse_flags("i{", &g, &o, &s), 2);
    EXPECT_EQ(regex_parse_flags("iq", &g, &o, &s), 0);

    // Field ends: a ':' inside the form does not end the field.
    const struct {
        const char *text;
        int end;  // offset of the ':' or '{' that ends the form, -1 none
    } ends[] = {
        {"/^(\\d+):(\\d+)$/:#:/msg", 15}, {"/a/i{ x }", 4}, {"m#a:b#:x", 6},
        {"/http:\\/\\//:#", 11}, {"/a/", -1}, {"plain:#", -1}, {"/:/:", 3},
    };
    for (const auto &e : ends) {
        const char *got = regex_form_end(e.text);
        EXPECT_EQ(got ? (int)(got - e.text) : -1, e.end) << e.text;
    }
}

TEST_F(Regex, HashTableMatcherIsInstalled)
{
    ASSERT_NE(htable_regex_match, nullptr);
    EXPECT_EQ(htable_regex_match("^a", "a1"), 1);
    EXPECT_EQ(htable_regex_match("/^A/i", "a1"), 1);
    EXPECT_EQ(htable_regex_match("^a", "b1"), 0);
    EXPECT_EQ(htable_regex_match("/^(a+)+$/", (std::string(40, 'a') + "b").c_str()), 0);
}

}  // namespace
