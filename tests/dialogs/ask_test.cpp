#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/textline.h"
#include "dialogs/ask.h"
#include "dialogs/services.h"
#include "identifiers/services.h"
#include "script/records.h"
#include "eval_fixture.h"
#include "support/dialog_runs.h"

namespace {

TEST(AskOptions, LettersNumbersAndTheTimeOut)
{
    struct Case {
        const char *text;
        uint32_t flags;
        int timeout;
        int active;
    } cases[] = {
        {"e", ASKF_EDIT, 0, 0},
        {"p", ASKF_PASSWORD | ASKF_EDIT, 0, 0},  // a password is typed into an edit box
        {"yv", ASKF_YES_NO | ASKF_WORDS, 0, 0},
        {"nv", ASKF_YES_NO_CANCEL | ASKF_WORDS, 0, 0},
        {"yk1", ASKF_YES_NO, 1, 0},
        {"ek15q", ASKF_EDIT | ASKF_QUESTION, 15, 0},
        {"k-3y", ASKF_YES_NO, 0, 0},  // a negative time-out counts as none
        {"iqwhsatrgcdm", 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000 |
                             0x10000 | 0x20000, 0, 0},
        {"eu", ASKF_EDIT, 0, 1},
        {"9", ASKF_EDIT | ASKF_YES_NO, 0, 0},  // a number is the flags themselves
        {"-5", 0, 0, 0},
        {"2", ASKF_PASSWORD | ASKF_EDIT, 0, 0},
        {"99999999999999", 0xffffffffu, 0, 0},
        {"9xe", ASKF_EDIT, 0, 0},  // not a number: letters, unknown ones ignored
        {"", 0, 0, 0},
        {"k99999999999999999999", 0, 999999999, 0},
    };
    for (const Case &c : cases) {
        AskOptions o;
        ask_parse_options(c.text, &o);
        EXPECT_EQ(c.flags, o.flags) << c.text;
        EXPECT_EQ(c.timeout, o.timeout) << c.text;
        EXPECT_EQ(c.active, o.active_parent) << c.text;
    }
}

TEST(AskValue, ButtonWordsAndTexts)
{
    struct Case {
        const char *options;
        int result;
        int timed_out;
        const char *want;
    } cases[] = {
        {"y", 1, 0, "$true"},    {"yv", 2 - 2, 0, "$no"},     {"n", 2, 0, "$false"},
        {"nv", 2, 0, "$no"},     {"nv", 0, 0, "$cancel"},      {"rv", 1, 0, "$retry"},
        {"ov", 1, 0, "$ok"},     {"v", 1, 0, "$ok"},           {"yv", 1, 0, "$yes"},
        {"nv", 1, 0, "$yes"},    {"ev", 0, 0, ""},             {"e", 1, 0, "typed"},
        {"yk1", 0, 1, "$false"}, {"yvk1", 0, 1, "$timeout"},   {"ek1", 0, 1, ""},
        {"y", -1, 0, ""},        {"m", 1, 0, "typed"},         {"o", 0, 0, "$false"},
    };
    for (const Case &c : cases) {
        AskRequest r = {};
        AskOptions o;
        ask_parse_options(c.options, &o);
        r.flags = o.flags;
        r.timeout = c.timed_out ? -1 : 0;
        strcpy(r.result, "typed");
        char out[BUF_LINE];
        ask_input_value(&r, c.result, 0, "#", out);
        EXPECT_STREQ(c.want, out) << c.options << " " << c.result;
    }
    // The prefix of "#$input" goes before a text that is not a channel name already.
    AskRequest r = {};
    r.flags = ASKF_EDIT;
    char out[BUF_LINE];
    strcpy(r.result, "chat");
    ask_input_value(&r, 1, '#', "#&", out);
    EXPECT_STREQ("#chat", out);
    strcpy(r.result, "&local");
    ask_input_value(&r, 1, '#', "#&", out);
    EXPECT_STREQ("&local", out);
}

TEST(AskBox, ProgramQuestionsBecomeFlags)
{
    DialogRuns runs;
    runs.answer = 1;
    runs.text = "edited";
    char text[BUF_PATH] = "start";
    EXPECT_EQ(1, dlg_ask(nullptr, "T", "P", text, 0, 2, 1, 1, 1, 1));
    EXPECT_STREQ("edited", text);
    ASSERT_EQ(1u, runs.asks.size());
    const AskRequest &a = runs.asks[0];
    EXPECT_EQ(ASKF_EDIT | ASKF_QUESTION | ASKF_FOREGROUND | ASKF_RIGHT | ASKF_SOUND, a.flags);
    EXPECT_STREQ("start", a.text);
    EXPECT_EQ(1u, a.placement);
    dlg_ask(nullptr, "", "", nullptr, 5, 6, 0, 0, 0, 0);
    EXPECT_EQ(ASKF_YES_NO_CANCEL | ASKF_SHELL_ICON, runs.asks.back().flags);
    // Refused before anything shows: an icon out of range, an edit set without a text.
    runs.asks.clear();
    EXPECT_EQ(0, dlg_ask(nullptr, "T", "P", nullptr, 4, 7, 0, 0, 0, 0));
    EXPECT_EQ(0, dlg_ask(nullptr, "T", "P", nullptr, 1, 0, 0, 0, 0, 0));
    EXPECT_EQ(0, dlg_ask(nullptr, "T", "P", nullptr, 7, 0, 0, 0, 0, 0));
    EXPECT_TRUE(runs.asks.empty());
    // A No of the Yes/No set leaves the text alone.
    runs.answer = 0;
    strcpy(text, "kept");
    EXPECT_EQ(0, dlg_ask(nullptr, "T", "P", text, 4, 0, 0, 0, 0, 0));
    EXPECT_STREQ("kept", text);
    EXPECT_EQ(ASKF_YES_NO | ASKF_EDIT, runs.asks.back().flags);
}

TEST(Input, ArgumentsReachTheAskBox)
{
    EvalWorld world;
    auto eval = [&](const char *text) { return world.eval(text); };
    DialogRuns runs;
    runs.answer = 1;
    runs.text = "Alice";
    script_clear_error();
    EXPECT_EQ("Alice", eval("$input(Your name?,e,Ask,Bob)")) << script_error_text;
    ASSERT_EQ(1u, runs.asks.size());
    EXPECT_STREQ("Your name?", runs.asks[0].prompt);
    EXPECT_STREQ("Ask", runs.asks[0].title);
    EXPECT_STREQ("Bob", runs.asks[0].text);

    // The list's choices: every further non-empty argument.
    runs.text = "b";
    EXPECT_EQ("b", eval("$input(pick,m,T,b,a,,b,c)"));
    EXPECT_STREQ("b", runs.asks.back().text);
    EXPECT_TRUE(runs.asks.back().flags & ASKF_LIST);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), runs.choices.back());

    // No arguments or six give error 6 and ask nothing.
    size_t before = runs.asks.size();
    for (const char *bad : {"$input()", "$input(a,e,t,d,x,y)"}) {
        script_clear_error();
        EXPECT_EQ("<failed>", eval(bad)) << bad;
    }
    EXPECT_EQ(before, runs.asks.size());
    // With s the window name comes first: six arguments are allowed.
    runs.answer = 0;
    EXPECT_EQ("", eval("$input(a,es,#nowhere,t,d,x)"));
    EXPECT_STREQ("t", runs.asks.back().title);
    // A dialog that could not appear: empty, and the evaluation fails.
    runs.answer = -1;
    EXPECT_EQ("<failed>", eval("$input(a,y)"));
}

}  // namespace
