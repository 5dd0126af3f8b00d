/*
 * Drives the script evaluator through its public calls and compares the text it gives back, or the
 * error it reports, with fixed expectations. The Eval fixture builds one status window, one
 * connection and an empty variables file, and puts them at the head of the program's global lists.
 * Its eval() sends a line through script_eval_text, while other tests fill an EvalContext by hand
 * to reach script_eval_tokens. Prompt extends the fixture with a recorded dialog. Program settings
 * and hooks are process-wide, so a test that changes a setting puts it back, and TearDown resets
 * the hooks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/process.h"
#include "extensions/ddeserve.h"
#include "app/attention.h"
#include "win/desktop.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/trace.h"
#include "events/popups.h"
#include "core/timefmt.h"
#include "core/valuestore.h"
#include "display/editbox.h"
#include "app/frame.h"
#include "core/text.h"
#include "display/colour.h"
#include "events/services.h"
#include "identifiers/eval.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "net/netsettings.h"
#include "media/services.h"
#include "script/helpers.h"
#include "script/records.h"
#include "script/services.h"
#include "script/script_fixture.h"
#include "script/vars.h"
#include "win/window.h"

namespace {

// It sits at namespace level because the variables_file hook is a lambda without captures and can
// reach only such objects. SetUp empties it and TearDown frees its lines, so no global variable
// passes from one test to the next.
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
        // calloc leaves every field not set below at zero, and TearDown releases the window with
        // the matching free.
        status = (Window *)calloc(1, sizeof(Window));
        status->hwnd = (HWND)(uintptr_t)0x778;
        status->kind = WIN_KIND_STATUS;
        status->next = win_list;
        win_list = status;
        conn.status_window = status->hwnd;
        strcpy(conn.nick, "quibber");
        // The connection is linked in at the head, and TearDown takes it out by moving the head to
        // conn.next. A test that reorders the list must therefore put conn back in front before it
        // ends.
        conn.next = conn_list;
        conn_list = &conn;
    }
    void TearDown() override
    {
        conn_list = conn.next;
        // This drops whatever precedes status in the list, so a test that adds a window of its own
        // must unlink and free it first.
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
        // script_eval_text writes its result over the line it is given, so the text goes into a
        // full-size buffer first. The returned pointer only tells success from failure; the result
        // is read from buf.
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
    // The variables form a chain: %b holds "%a", %a holds "$me", and $me is "quibber". $eval(%b,N)
    // follows it N steps, so 0 gives "%b", 1 gives "%a", 2 gives "$me" and 3 gives "quibber";
    // without a count it acts as 1. The row with $var(%*,0) counts the globals, so setting a
    // fourth variable above would change its answer from 3.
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

TEST_F(Eval, ProgramStateOptionsAndClocks)
{
    options_reset_defaults();
    option_set(OPT_AUTO_OP_ON, 1);
    option_set(OPT_AUTO_VOICE_ON, 0);
    option_set(OPT_IGNORE_ON, 1);
    // The file-type filter is off, waiting to return to mode 2: not on.
    option_set(OPT_DCC_IGNORE_OPTION, 0);
    option_set(OPT_DCC_IGNORE_MODE, 2);
    option_set(OPT_BEEP_ON, 0);
    option_set(OPT_DCC_CHAT_REQUESTS, 1);
    // The row below reads $sreq twice: the first read meets the 7, the second meets what that read
    // stored, and both must say "ask". The option itself is checked for 0 after the loop.
    option_set(OPT_DCC_SEND_REQUESTS, 7);  // not a known handling: read as ask and reset
    option_set(OPT_CTCPS_ON, 1);
    option_set(OPT_EVENTS_ON, 0);
    option_set(OPT_REMOTE_ON, 1);
    option_set(OPT_DEFAULT_USER_LEVEL, -3);
    option_set(OPT_MENUBAR_SHOWN, 1);
    option_set(OPT_TOOLBAR_SHOWN, 0);
    option_set(OPT_HIGHLIGHT_ON, 1);
    int saved_compact = settings_compact_mode;
    settings_compact_mode = 1;
    HWND saved_active = app_active_hwnd;
    app_active_hwnd = nullptr;
    std::string saved_lock = lock_locked_value;
    buf_copy(lock_locked_value, "pbkdf2-sha256$1$00$00");
    long saved_zone = time_zone_offset;
    int saved_daylight = time_zone_daylight;
    time_zone_offset = -3600;
    time_zone_daylight = 1;
    char saved_stamp[BUF_NAME];
    buf_copy(saved_stamp, BUF_NAME, settings_timestamp_format);
    buf_copy(settings_timestamp_format, BUF_NAME, "<HH>");
    char *saved_cmdline = app_cmdline;
    // 5000 characters are more than a line can hold, so $cmdline has to be cut to exactly
    // BUF_LINE_CAP. app_cmdline points into this string, which must live until the old pointer is
    // put back.
    std::string long_cmdline(5000, 'c');
    app_cmdline = long_cmdline.data();

    // $remote is 5, which is 1 + 4 without the 2, with the CTCP and remote options on and the
    // events option off. $daylight turns the flag 1 into 3600 seconds.
    const struct { const char *in, *want; } cases[] = {
        {"$aop $auto $avoice $ignore $dccignore $ebeeps", "$true $true $false $true $false $false"},
        {"$highlight", "$true"},
        {"$creq $sreq $sreq", "auto ask ask"},
        {"$remote $dlevel", "5 -3"},
        {"$menubar $toolbar $compact", "1 0 1"},
        {"$appactive $locked $comerr", "$false $true 0"},
        {"$timezone $daylight", "-3600 3600"},
        {"$timestampfmt", "<HH>"},
        {"$toolbar(x)", ""},  // the bare name only
        {"$appstate", "hidden"},  // no frame window
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval(c.in), c.want) << c.in;
    EXPECT_EQ(option_get(OPT_DCC_SEND_REQUESTS), 0);
    // The base units divided by 4 and 8, trailing zeros gone: 8 by 16 natively.
    long units = desktop_dialog_base_units();
    char want[64];
    // The low 16 bits hold the width and the high 16 bits the height. With 8 and 16 this prints 8
    // / 4 = 2 and 16 / 8 = 2, and %g writes them without a decimal point.
    snprintf(want, sizeof want, "%g %g", (units & 0xffff) / 4.0, ((units >> 16) & 0xffff) / 8.0);
    EXPECT_EQ(eval("$dbuw $dbuh"), want);
#ifndef _WIN32
    EXPECT_EQ(eval("$dbuw $dbuh"), "2 2");
#endif
    EXPECT_EQ(eval("$cmdline").size(), (size_t)BUF_LINE_CAP);

    // Clocks: $ctime now, $gmt shifted by the zone, $time and $timestamp in their formats.
    long long before = (long long)time(nullptr);
    long long ctime_value = atoll(eval("$ctime").c_str());
    long long gmt_value = atoll(eval("$gmt").c_str());
    EXPECT_GE(ctime_value, before);
    // The second may change between the two clock readings, so the upper bound leaves five seconds
    // of slack.
    EXPECT_LE(ctime_value, before + 5);
    // The offset was set to -3600 above, so $gmt must lie an hour below $ctime whatever zone the
    // machine is in.
    EXPECT_NEAR((double)(gmt_value - ctime_value), -3600.0, 5.0);
    std::string t = eval("$time");
    // The length is asserted before single characters are indexed; eight is two digits three times
    // with two colons.
    ASSERT_EQ(t.size(), 8u) << t;
    EXPECT_TRUE(isdigit((unsigned char)t[0]) && t[2] == ':' && t[5] == ':') << t;
    std::string stamp = eval("$timestamp");
    // The format "<HH>" gives two hour digits between the brackets, four characters in all.
    ASSERT_EQ(stamp.size(), 4u) << stamp;
    EXPECT_EQ(stamp[0], '<');
    EXPECT_EQ(eval("$ticks").empty(), false);

    app_cmdline = saved_cmdline;
    buf_copy(settings_timestamp_format, BUF_NAME, saved_stamp);
    time_zone_offset = saved_zone;
    time_zone_daylight = saved_daylight;
    buf_copy(lock_locked_value, saved_lock.c_str());
    app_active_hwnd = saved_active;
    settings_compact_mode = saved_compact;
    options_reset_defaults();
    // After the reset $highlight reads off, which shows that the "$true" in the table came from
    // the option set here and not from a default.
    EXPECT_EQ(eval("$highlight"), "$false");
}

// The records behind the title bar, the registry switch and the submitted line's flags.
TEST_F(Eval, TitleBarPortableAndSubmitFlags)
{
    char saved_title[BUF_PATH];
    buf_copy(saved_title, BUF_PATH, settings_app_title);
    int saved_registry_off = store_registry_off;
    // Each row sets all five values, so no row depends on what the one before it left behind. The
    // second title holds a control byte, which must come back unchanged.
    const struct {
        const char *title;
        int registry_off, ctrl, paste, command_box;
        const char *want;
    } cases[] = {
        {"", 0, 0, 0, 0, "|$false|$false|$false|$false"},
        {"away \x02now", 1, 1, 0, 0, "away \x02now|$true|$true|$false|$false"},
        {"x", 0, 0, 1, 1, "x|$false|$false|$true|$true"},
    };
    for (const auto &c : cases) {
        buf_copy(settings_app_title, BUF_PATH, c.title);
        store_registry_off = c.registry_off;
        editbox_ctrl_enter = c.ctrl;
        editbox_in_paste = c.paste;
        editbox_in_command_box = c.command_box;
        // The bars are joined on with $+, so an empty title still shows as an empty first field:
        // the first row begins with "|".
        EXPECT_EQ(eval("$titlebar $+ | $+ $portable $+ | $+ $ctrlenter $+ | $+ $inpaste $+ | $+ $cmdbox"), c.want)
            << c.title;
    }
    editbox_ctrl_enter = editbox_in_paste = editbox_in_command_box = 0;
    store_registry_off = saved_registry_off;
    buf_copy(settings_app_title, BUF_PATH, saved_title);
}

TEST_F(Eval, Positionals)
{
    // $0 counts the parameters, here 1. "[$1]" stays as typed because its brackets are not words
    // of their own, and the missing $2 and $3 leave neither text nor blanks.
    EXPECT_EQ(eval("$0 $1 [$1] $2 $3", "one"), "1 one [$1]");
    // The second argument of eval() carries everything from $2 on, so $2- gives "b c". The comma
    // directly after $1 does not become part of the parameter's name and is kept.
    EXPECT_EQ(eval("$2- $1,", "a", "b c"), "b c a,");
    EXPECT_EQ(eval("#$1", "chan"), "#chan");
}

TEST_F(Eval, ErrorsOfPickersAndDde)
{
    EXPECT_EQ(eval("$file"), "<failed>");
    // back() on an empty vector is undefined, so the first failure must be known to have printed
    // something before its text is read.
    ASSERT_FALSE(script_test::printed().empty());
    EXPECT_EQ(script_test::printed().back().text, "* $file: insufficient parameters");
    EXPECT_EQ(eval("$dde a b"), "<failed>");
    EXPECT_EQ(script_test::printed().back().text, "* $dde: insufficient parameters");
    EXPECT_EQ(eval("$left(a,b,c"), "<failed>");
    EXPECT_EQ(script_test::printed().back().text, "* Invalid format: $left");
}

TEST_F(Eval, Dispatch)
{
    // A name that merely begins like a known one must find nothing: "me.x" is not $me with
    // something left over.
    EXPECT_EQ(idf_lookup("me.x"), nullptr);
    EXPECT_EQ(idf_lookup("agentx"), nullptr);
    EXPECT_EQ(idf_lookup("ialx"), nullptr);
    EXPECT_EQ(idf_lookup("jx"), nullptr);
    const IdfEntry *e = idf_lookup("agentver");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->handler, "agent");
    EXPECT_EQ(e->selector, 1);
    // The argument text after the bracket takes no part in the lookup, but the bracket does: the
    // row found is named "ialchan(", with it included. The next lookup shows that letter case does
    // not matter either.
    e = idf_lookup("ialchan(a)");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "ialchan(");
    e = idf_lookup("DECODE(x)");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->selector, 1);
    EXPECT_GT(idf_table_size(), 390);

    // With the event flag the three bare names go to the event identifiers.
    static std::vector<std::string> asked;
    // The hook notes each token it is asked about and returns 1 with a value in out. Comparing the
    // whole vector with one name proves that the evaluator asks just once and passes the name with
    // its "$".
    script_hooks.event_identifier = [](EvalContext *, TextLine *token, char *out) {
        asked.push_back(token->text);
        strcpy(out, "from-event");
        return 1;
    };
    for (const char *name : {"$nick", "$chan", "$address"}) {
        asked.clear();
        char buf[BUF_LINE];
        strcpy(buf, name);
        script_eval_text(status->hwnd, buf, nullptr, nullptr, 1, 0, 0, nullptr, &conn);
        EXPECT_EQ(asked, std::vector<std::string>{name}) << name;
        EXPECT_STREQ(buf, "from-event") << name;
    }
}

TEST_F(Eval, EveryEngineRowCarriesItsAnswer)
{
    // Each row the evaluator answers has its own answer, and each answer serves a row.
    std::vector<std::string> rows;
    for (int i = 0; i < idf_table_size(); i++) {
        const IdfEntry *e = idf_table_entry(i);
        if (!e->engine)
            continue;
        rows.push_back(e->name);
        // This is one direction of the check, from table row to answer. The loop further down goes
        // the other way, by name, so an answer whose row was renamed or removed is caught too.
        EXPECT_NE(idf_engine_of(e), nullptr) << e->name;
    }
    int count = 0;
    const IdfEngineRow *answers = idf_engine_rows(&count);
    for (int i = 0; i < count; i++)
        EXPECT_NE(std::find(rows.begin(), rows.end(), answers[i].name), rows.end()) << answers[i].name;

    // The six that answer from settings and from the data of services not built yet: their defaults, then
    // what the services give.
    tip_options[TIPOPT_ON] = 0;
    EXPECT_EQ(eval("$dccport $ddename $tips"), "59 Quib $false");
    // With no popup open and nothing in the play queue the three identifiers are empty, and the
    // joins on both sides of each close up to "abcd".
    EXPECT_EQ(eval("a $+ $menu $+ b $+ $menutype $+ c $+ $pnick $+ d"), "abcd");
    const int saved_port = dcc_server_settings.port;
    dcc_server_settings.port = 5959;
    DdeSettings saved_dde = dde_server_settings;
    buf_copy(dde_server_settings.name, BUF_NAME, "other");
    tip_options[TIPOPT_ON] = 1;
    buf_copy(popup_state.name, "nicklist");
    // Only the first word is expected from $menutype: "nicklist hotlink  #t" gives "nicklist".
    buf_copy(popup_state.menu_type, "nicklist hotlink  #t");
    PlayRequest job{};
    buf_copy(job.target, "#chan");
    conn.play_queue = &job;
    EXPECT_EQ(eval("$dccport $ddename $tips $menu $menutype $pnick"), "5959 other $true nicklist nicklist #chan");
    // job lives on this function's stack, so the connection must let go of it before the test
    // returns.
    conn.play_queue = nullptr;
    dcc_server_settings.port = saved_port;
    dde_server_settings = saved_dde;
    popup_state.name[0] = popup_state.menu_type[0] = 0;
}

// Evaluates words through the token evaluator with a condition marker set.
std::string eval_condition(Eval *t, const char *word)
{
    // The context only points at these buffers, so they have to stay in scope for as long as it is
    // evaluated.
    char value[BUF_LINE], w1[BUF_LINE], w2[BUF_LINE];
    TextLine *list = list_append(nullptr, word, 0);
    EvalContext ctx{};
    ctx.window = t->status->hwnd;
    ctx.tokens = list;
    ctx.value = value;
    ctx.work1 = w1;
    ctx.work2 = w2;
    // The marker points at the same single token that is evaluated, which is what makes its
    // leading "!" a negation.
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
    // $null counts as false, so its negation is "$true". A variable is negated as a number, 0 to 1
    // and 5 to 0, and one holding "abc" gives nothing. A plain word is not negated and keeps its
    // "!".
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
    // Two evaluations have failed by now with the same message, yet just one line has been
    // printed.
    ASSERT_EQ(script_test::printed().size(), 1u);
    EXPECT_EQ(script_test::printed()[0].text, "* Interrupted: evaluation error");
    EXPECT_EQ(script_test::printed()[0].colour, COLOUR_ITEM_REF + COLOUR_CTCP);
    list_free(&ctx.tokens);

    // Too deep.
    ctx.tokens = list_append(nullptr, "x", 0);
    // Setting the depth directly reaches the nesting check without any real recursion.
    ctx.depth = 257;
    EXPECT_EQ(script_eval_tokens(&ctx), 0);
    EXPECT_STREQ(script_error_text, "* Error allocating memory: nesting too deep");
    list_free(&ctx.tokens);
}

TEST_F(Eval, RandomTextNeverBreaks)
{
    // Random lines of script characters: a value or a pending error, never a crash.
    const char alphabet[] = "$%#![](){},.+~*&|:;= abc1234\"";
    // The fixed seed produces the same 400 lines on every run, so a failing round can be repeated.
    unsigned seed = 12345;
    for (int round = 0; round < 400; round++) {
        std::string text;
        // The shift drops the low bits, which repeat quickly in a generator of this kind. What is
        // left is at most 65535 and so cannot turn negative as an int; the remainder plus one
        // gives a length from 1 to 200.
        int len = 1 + (int)((seed = seed * 1103515245u + 12345u) >> 16) % 200;
        for (int i = 0; i < len; i++) {
            seed = seed * 1103515245u + 12345u;
            // The size of the array counts its closing zero byte, and the minus one keeps that
            // byte from being picked.
            text += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
        }
        char buf[BUF_LINE];
        buf_copy(buf, BUF_LINE, text.c_str());
        char *r = script_eval_text(status->hwnd, buf, "p1", "p2", 0, -1, 0, nullptr, &conn);
        if (r) {
            EXPECT_LE(strlen(buf), (size_t)BUF_LINE_CAP);
        }
        // A line that failed may leave an error pending, which must not reach the splitter below
        // or the next round.
        script_clear_error();
        char work[BUF_LINE];
        int status_code = 0;
        TextLine *s = script_split_statements(text.c_str(), work, &status_code, 0, 0);
        list_free(&s);
    }
}

}  // namespace

namespace {

// One dialog as the evaluator asked for it. with_text tells whether a buffer for typed text came
// along, which a yes or no question does not have.
struct Asked {
    std::string prompt;
    int buttons;
    int with_text;
};
std::vector<Asked> asked;
int ask_result = 1;
std::string ask_answer;

// Takes the place of the real dialog: it records the question and returns ask_result, where 1
// accepts, 0 cancels and -1 fails. The prepared answer is copied only on 1 and only when there is
// a buffer to fill.
int record_ask(HWND, const char *, const char *prompt, char *text, int buttons, int, int, int, int, int)
{
    asked.push_back({prompt ? prompt : "", buttons, text != nullptr});
    if (text && ask_result == 1)
        buf_copy(text, BUF_LINE, ask_answer.c_str());
    return ask_result;
}

struct Prompt : Eval {
    void SetUp() override
    {
        // The base has to run first, since it resets the state and builds the window and
        // connection. The dialog hook is added afterwards, and the inherited TearDown removes it.
        Eval::SetUp();
        asked.clear();
        ask_result = 1;
        ask_answer = "bob";
        script_hooks.ask = record_ask;
    }
    // Evaluates a line as an event body would: event flag and event context set.
    std::string eval_event(const char *text, EventContext *event, char **bang)
    {
        char value[BUF_LINE], w1[BUF_LINE], w2[BUF_LINE];
        char copy[BUF_LINE];
        buf_copy(copy, BUF_LINE, text);
        EvalContext ctx{};
        ctx.window = status->hwnd;
        ctx.tokens = script_tokenize(copy, ' ');
        // Splitting at blanks takes the blanks out of the text. Marking every token but the first
        // lets the final join put them back, so two answers come out as "bob bob" and not run
        // together.
        for (TextLine *t = ctx.tokens ? ctx.tokens->next : nullptr; t; t = t->next)
            token_space_before(t) = 1;
        ctx.value = value;
        ctx.work1 = w1;
        ctx.work2 = w2;
        ctx.event_flag = event ? 1 : 0;
        ctx.event = event;
        // The pointer belongs to the caller, which can pass it to several calls so that $!
        // remembers an earlier answer, and which frees it at the end.
        ctx.bang_text = bang;
        ctx.conn = &conn;
        int r;
        // A result of -1 asks for another call on the same context; only 1 and 0 are final, for
        // success and failure.
        do
            r = script_eval_tokens(&ctx);
        while (r == -1);
        char out[BUF_LINE];
        script_join_tokens(ctx.tokens, out);
        list_free(&ctx.tokens);
        return r == 1 ? std::string(out) : std::string("<failed>");
    }
};

TEST_F(Prompt, AnswersMarksAndTheLastAnswer)
{
    // The marks choose the dialog: plain "$?" asks with 0, "*" with 2 and "!" with 4. "$?1" takes
    // the first parameter, "one", and asks nothing. A "#" in front is added to "quib" but not to
    // "&local", which already starts with a channel sign.
    struct Case {
        const char *line;
        int result;
        const char *answer;
        const char *want;
        int dialogs;
        const char *prompt;
        int buttons;
    } cases[] = {
        {"$?=\"Name?\"", 1, "bob", "bob", 1, "Name?", 0},
        {"$?*=\"Your pass word\" x", 1, "s3cret", "s3cret x", 1, "Your pass word", 2},
        {"$?!=\"Delete?\"", 1, "", "$true", 1, "Delete?", 4},
        {"$?!=\"Delete?\"", 0, "", "$false", 1, "Delete?", 4},
        {"$?=\"Name?\"", 0, "", "", 1, "Name?", 0},
        {"$?=\"Q\" $!", 1, "bob", "bob bob", 1, "Q", 0},
        {"$?1", 1, "", "one", 0, "", 0},
        {"#$?1", 1, "", "#one", 0, "", 0},
        {"#$?=\"Where?\"", 1, "&local", "&local", 1, "Where?", 0},
        {"#$?=\"Where?\"", 1, "quib", "#quib", 1, "Where?", 0},
        {"$?#", 1, "#here", "#here", 1, "Enter a channel name", 0},
        {"$?=\"never closed", 1, "bob", "<failed>", 0, "", 0},
        {"$?=\"Name?\"", -1, "bob", "<failed>", 1, "Name?", 0},
    };
    for (const Case &c : cases) {
        asked.clear();
        ask_result = c.result;
        ask_answer = c.answer;
        EXPECT_EQ(eval(c.line, "one"), c.want) << c.line;
        ASSERT_EQ((int)asked.size(), c.dialogs) << c.line;
        // Without a dialog there is no asked[0] to look at.
        if (c.dialogs) {
            EXPECT_EQ(asked[0].prompt, c.prompt) << c.line;
            EXPECT_EQ(asked[0].buttons, c.buttons) << c.line;
            EXPECT_EQ(asked[0].with_text, c.buttons != 4) << c.line;
        }
        script_clear_error();
    }
}

TEST_F(Prompt, ChannelWindowAnswersWithoutDialog)
{
    Window *chan = (Window *)calloc(1, sizeof(Window));
    chan->hwnd = (HWND)(uintptr_t)0x779;
    chan->kind = WIN_KIND_CHANNEL;
    strcpy(chan->name, "#quib");
    chan->next = win_list;
    win_list = chan;
    char buf[BUF_LINE];
    strcpy(buf, "$?#=\"Which?\"");
    ASSERT_NE(script_eval_text(chan->hwnd, buf, nullptr, nullptr, 0, 0, 0, nullptr, &conn), nullptr);
    EXPECT_STREQ(buf, "#quib");
    EXPECT_TRUE(asked.empty());
    // Unlinking puts the status window back at the head, where TearDown expects it, and must come
    // before the free.
    win_list = chan->next;
    free(chan);
}

TEST_F(Prompt, TheLastAnswerIsKeptOnlyWhenNotEmpty)
{
    char *bang = nullptr;
    EXPECT_EQ(eval_event("$?=\"Q\"", nullptr, &bang), "bob");
    ASSERT_NE(bang, nullptr);
    EXPECT_STREQ(bang, "bob");
    ask_result = 0;
    // The cancelled question yields no text, so the "bob" seen here comes from $! alone: an empty
    // answer did not replace the one kept from the first call.
    EXPECT_EQ(eval_event("$?=\"Q\" $!", nullptr, &bang), "bob");
    EXPECT_STREQ(bang, "bob");
    free(bang);
}

TEST_F(Prompt, DialogsAreRefusedInsideEventsThatForbidThem)
{
    int event_record[8] = {};
    EventContext *event = reinterpret_cast<EventContext *>(event_record);
    // Static, so that the hook can read it without capturing. Changing it later switches the hook
    // between refusing and allowing.
    static int refuses;
    refuses = 1;
    script_hooks.event_refuses_dialogs = [](EventContext *) { return refuses; };
    char *bang = nullptr;
    const struct { const char *line, *error; } refused[] = {
        {"$?=\"Name?\"", "* $?: cannot be used in an event"},
        {"$file x", "* $file: cannot be used in an event"},
        {"$sdir=\"Pick one\" x", "* $sdir: cannot be used in an event"},
        {"$file", "* $file: insufficient parameters"},  // missing words are told first
        {"$sdir(c:\\)", "* $sdir: cannot be used in an event"},
        {"$msfile(c:\\)", "* $msfile: cannot be used in an event"},
        {"$sfile(c:\\)", "* $sfile: cannot be used in an event"},
    };
    for (const auto &c : refused) {
        script_clear_error();
        EXPECT_EQ(eval_event(c.line, event, &bang), "<failed>") << c.line;
        EXPECT_STREQ(script_error_text, c.error) << c.line;
    }
    // Refusal has to come before the question is put, not after the user has answered.
    EXPECT_TRUE(asked.empty());

    // The same lines in an event that allows dialogs, and outside events.
    refuses = 0;
    script_clear_error();
    EXPECT_EQ(eval_event("$?=\"Name?\" $file x", event, &bang), "bob");
    EXPECT_EQ(script_error_text[0], 0);
    // The hook would refuse again, but with no event passed in it must have no effect.
    refuses = 1;
    EXPECT_EQ(eval_event("$?=\"Name?\" $sdir(x)", nullptr, &bang), "bob");
    EXPECT_EQ(script_error_text[0], 0);
    free(bang);
}

TEST_F(Prompt, InputGetsTheRefusalAndThePrefixAndSetsTheLastAnswer)
{
    static std::vector<std::pair<int, char>> seen;
    seen.clear();
    // The evaluator only hands over the refusal and the prefix, and this hook decides what to do
    // with them. It answers even when refused is 1 and adds no "#", so the result below is "chan"
    // and not "#chan".
    script_hooks.input = [](IdfCall *call, int refused, char prefix) {
        int r = idf_begin(call, 99);
        if (r)
            return r;
        seen.push_back({refused, prefix});
        buf_copy(call->value, BUF_LINE, idf_arg_text(call, 0));
        return idf_done(call);
    };
    int event_record[8] = {};
    EventContext *event = reinterpret_cast<EventContext *>(event_record);
    script_hooks.event_refuses_dialogs = [](EventContext *) { return 1; };
    char *bang = nullptr;
    EXPECT_EQ(eval_event("$input(typed,e) $!", nullptr, &bang), "typed typed");
    EXPECT_EQ(eval_event("#$input(chan,e)", event, &bang), "chan");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(0, '\0'));
    EXPECT_EQ(seen[1], std::make_pair(1, '#'));
    EXPECT_STREQ(bang, "chan");
    free(bang);
}

TEST_F(Eval, TokensAfterAnAliasThatClosedTheConnectionReadALiveOne)
{
    // The second connection stays; the alias closes the one the evaluation runs for.
    static ServerConnection other{};
    other = ServerConnection{};
    strcpy(other.nick, "survivor");
    other.status_window = status->hwnd;
    other.next = conn_list;
    conn_list = &other;
    static ServerConnection *closing;
    closing = &conn;
    script_hooks.custom_identifier = [](EvalContext *ctx, TextLine *) -> int {
        // Walking by the address of each link lets the entry be removed in the same way at the
        // head and further down.
        for (ServerConnection **p = &conn_list; *p; p = &(*p)->next)
            if (*p == closing) {
                *p = closing->next;
                break;
            }
        // The closed connection is a member of the fixture and stays readable. Its nick is
        // overwritten so that a token still using it would give "freed" in place of "survivor".
        strcpy(closing->nick, "freed");
        ctx->value[0] = 0;
        return IDF_VALUE;
    };
    EXPECT_EQ(eval("$closeit $me"), "survivor");
    // Put the list back as SetUp made it.
    conn_list = &conn;
    // other was linked in front of conn, and closing conn made other.next point to whatever
    // followed it, which is what conn.next has to be again.
    conn.next = other.next;
}

}  // namespace

namespace {

// Inputs the fuzz targets found, kept as regression cases.
TEST_F(Eval, FuzzFoundInputsEndWithAnAnswer)
{
    // A lone $+ as an argument can never be evaluated: the passes stop with 2302.
    EXPECT_EQ(eval("$+($+)"), "<failed>");
    ASSERT_FALSE(script_test::printed().empty());
    EXPECT_EQ(script_test::printed().back().text, "* Interrupted: evaluation error");
    script_clear_error();
    // The literal is split after \xe9 and \x1a because a hex escape takes in every hex digit that
    // follows, and here "e" and "2" would be swallowed.
    EXPECT_EQ(eval("$$+($+)(\xe9" "elj!\x1a" "2"), "<failed>");
    script_clear_error();
    // The same join inside another identifier's arguments.
    eval("$md5($+)$+(*a*b*))c ;;&d,)");
    script_clear_error();

    // $( that keeps yielding itself nests to the depth limit on the program's stack.
    struct Job {
        // Carries the fixture and the result through the single void pointer that the big-stack
        // runner passes on.
        Eval *t;
        std::string got;
    } job{this, ""};
    script_test::run_with_big_stack(
        [](void *p) {
            Job *j = static_cast<Job *>(p);
            j->got = j->t->eval("$( +;,#\xdb+\xd2\xd4  898)\x08+", "5\x10");
        },
        &job);
    EXPECT_EQ(job.got, "<failed>");
}

// Bracket groups whose tokens a join, a brace or an argument split takes away: the walk and
// the group's ends follow, and another group's bracket is never joined as text.
TEST_F(Eval, BracketGroupsLosingTokensWhileWalked)
{
    set("%v", "val");
    // A join reaches over its own group's bracket to the neighbouring word: "a [ $+ b ] c" gives
    // "ab c" and "a [ b $+ ] c" gives "a bc". Between two groups it stops, so "[ b $+ ] [ c ]"
    // gives "b c".
    const struct { const char *in, *want; } cases[] = {
        {"a [ $+ b ] c", "ab c"},
        {"[ { x ]", "x"},
        {"[ $+ x ]", "x"},
        {"a [ b $+ ] [ c ] d", "a b c d"},
        {"a [ $+ b $+ ] [ c ] d", "ab c d"},
        {"a [ b $+ ] c", "a bc"},
        {"[ %v $+ ] [ $+ %v ]", "val%v"},
        {"[ $upper(a ] b)", "A B"},
        {"x [ $len(%v ] [ c)", "x 7"},
        {"[ { ] [ } ]", ""},
        {"[ $+ ] [ $+ ]", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(eval(c.in), c.want) << c.in;
        script_clear_error();
    }
}

// $eval keeps its count apart from the text: a value holding ")" or "," stays text.
TEST_F(Eval, EvalCountsNeverMixWithTheText)
{
    set("%c", "a,b)");
    set("%d", "$me) , junk");
    set("%e", "%c");
    // The first step turns %c into "a,b)", and the second finds nothing more to evaluate. If the
    // count were read from the resulting text, the comma in the value would be taken for the
    // separator.
    EXPECT_EQ(eval("$eval(%c,2)"), "a,b)");
    EXPECT_EQ(eval("$eval(%e,3)"), "a,b)");
    EXPECT_EQ(eval("$eval(%d,1)"), "$me) , junk");
    EXPECT_EQ(eval("$evalnext(%e,1)"), "a,b)");
    EXPECT_EQ(eval("$eval(%e,0) $eval(%e,1) $eval(%e,2)"), "%e %c a,b)");
}

// The variable rules of /set, /unset, /inc and /dec and of "%x = value" belong to a
// statement's own first word, never to the words of an argument or a sub-text.
TEST_F(Eval, VariableRulesStayOutOfArgumentsAndSubTexts)
{
    set("%x", "5");
    set("%y", "set");
    set("%w", "unset");
    // As an assignment the left side would remain the name %x. Inside an argument it is read as a
    // value, so "5 = 5" comes out.
    EXPECT_EQ(eval("$upper(%x = 5)"), "5 = 5");
    EXPECT_EQ(eval("$upper(%y %x)"), "SET 5");
    EXPECT_EQ(eval("$upper(%w %x)"), "UNSET 5");
    EXPECT_EQ(eval("$upper(inc %x)"), "INC 5");
}

// Finite numbers of any size print in full, the way small ones do: every digit of the value.
TEST_F(Eval, LargeNumbersPrintInFull)
{
    // Accepts only an optional minus, the exact number of digits and the given leading digits.
    // Just the first 14 or 15 are compared, about as many as a double holds reliably.
    auto whole = [](const std::string &text, size_t digits, const char *lead) {
        size_t sign = text[0] == '-';
        return text.size() == digits + sign && text.compare(sign, strlen(lead), lead) == 0 &&
               text.find_first_not_of("0123456789", sign) == std::string::npos;
    };
    EXPECT_PRED3(whole, eval("$calc(10 ^ 55)"), 56u, "100000000000000");
    EXPECT_PRED3(whole, eval("$calc(10 ^ 56)"), 57u, "100000000000000");
    // The double nearest to 10 ^ 60 lies slightly below it, so the full value has 60 digits and
    // starts with nines, not 61 digits starting with a 1.
    EXPECT_PRED3(whole, eval("$calc(-(10 ^ 60))"), 60u, "99999999999999");
    EXPECT_PRED3(whole, eval("$abs(-1e60)"), 60u, "99999999999999");
    EXPECT_PRED3(whole, eval("$int(1e60)"), 60u, "99999999999999");
    EXPECT_PRED3(whole, eval("$round(1e63,0)"), 64u, "100000000000000");
    EXPECT_PRED3(whole, eval("$calc(2 ^ 1023)"), 308u, "898846567431157");
    // 10 ^ 400 is beyond the range of a double, and the expected answer for that is 0.
    EXPECT_EQ(eval("$calc(10 ^ 400)"), "0");
    // The largest finite value: 309 digits and 102 commas.
    std::string most = eval("$bytes(1.7e308,bd)");
    // A comma goes before each full group of three after the first: (309 - 1) / 3 gives 102 whole
    // groups.
    EXPECT_EQ(most.size(), 309u + 102u) << most;
    EXPECT_EQ(most.substr(0, 4), "169,");
    EXPECT_EQ(eval("$bytes(1e300,bd)").size(), 301u + 100u);
    EXPECT_EQ(eval("$bytes(-1e300,b)").size(), 402u);
}

// The break key is polled after every 26th step, however the steps fall into calls, and a
// key held at a poll fails the call that reached it.
int eval_polls, eval_poll_held_at;
TEST_F(Eval, StepsOfReadStatementsPollTheBreakKeyEvery26)
{
    // The count goes up before it is compared, so the first poll is number 1 and a held-at value
    // of 0 matches none.
    script_hooks.break_pressed = [] { return ++eval_polls == eval_poll_held_at ? 1 : 0; };
    HWND window = status->hwnd;
    ServerConnection *c = &conn;
    // A held key at the first poll leaves the step counter at zero.
    eval_polls = 0;
    eval_poll_held_at = 1;
    EXPECT_EQ(script_eval_begin_words(&window, &c, nullptr, 1, 26), 0);
    EXPECT_EQ(eval_polls, 1);
    script_clear_error();
    // The steps add up across calls. 3 + 30 + 100 + 1 + 52 + 0 + 7 is 193, which passes a multiple
    // of 26 seven times. In {5, 60, 40} the second poll falls on step 52, inside the second call,
    // so call index 1 fails.
    const struct {
        std::vector<int> calls;
        int held_at;     // the poll at which the key is held (0: never)
        int polls;       // the polls made in all
        int failed_call; // the call that failed (-1: none)
    } cases[] = {
        {{25, 1}, 0, 1, -1},
        {{25}, 0, 0, -1},
        {{26, 26, 25}, 0, 2, -1},
        {{3, 30, 100, 1, 52, 0, 7}, 0, 7, -1},
        {{1000}, 0, 38, -1},
        {{5, 60, 40}, 2, 2, 1},
        {{26, 52, 1}, 3, 3, 1},
        {{2600, 26}, 50, 50, 0},
    };
    for (const auto &k : cases) {
        eval_polls = 0;
        eval_poll_held_at = k.held_at;
        int failed = -1, steps = 0;
        for (size_t i = 0; i < k.calls.size() && failed < 0; i++) {
            steps += k.calls[i];
            if (!script_eval_begin_words(&window, &c, nullptr, 1, k.calls[i]))
                failed = (int)i;
        }
        EXPECT_EQ(eval_polls, k.polls) << steps;
        EXPECT_EQ(failed, k.failed_call) << steps;
        // Back to a counter of zero for the next case.
        script_clear_error();
        // A case that did not fail may leave up to 25 steps counted. Another 26 are sure to reach
        // a poll, and holding the key there makes it fail and sets the counter to zero. After a
        // failed case it is at zero already.
        eval_poll_held_at = eval_polls + 1;
        if (failed < 0)
            script_eval_begin_words(&window, &c, nullptr, 1, 26);
        script_clear_error();
    }
}

}  // namespace
