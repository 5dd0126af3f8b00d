/*
 * Exercises the script variable store: setting, reading, unsetting and timing %names, and deciding
 * when a word in a command line is replaced by its value. The Vars fixture keeps globals in
 * vars_test_file, reached through a script hook, and locals in a separate list handed to the calls
 * that should see them. load fills the file and rebuilds the index, var_set_global and
 * var_local_set change the stores, and get or file_lines reads the outcome back. Timed variables
 * advance when a test calls var_tick_timed, so no test waits for real time.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/text.h"
#include "events/services.h"
#include "identifiers/handler.h"
#include "script/helpers.h"
#include "script/records.h"
#include "script/services.h"
#include "script/script_fixture.h"
#include "script/vars.h"

namespace {

// Kept at namespace scope because the hook lambda that returns its address captures nothing. It
// outlives a single test, so SetUp assigns a fresh ScriptFile before use.
ScriptFile vars_test_file;

struct Vars : ::testing::Test {
    // Head of the local variable list. It is passed by value, so locals added during a test have
    // to hang behind this node to be seen by later calls.
    TextLine *locals = nullptr;
    void SetUp() override
    {
        script_test::reset();
        script_print = [](HWND w, const char *t, uint32_t c) { script_test::printed().push_back({w, t, c}); };
        vars_test_file = ScriptFile{};
        vars_test_file.kind = 1;
        script_hooks.variables_file = [] { return &vars_test_file; };
        // 0 lets ticks unset expired variables; TimedVariables switches it to 1 to hold them back.
        script_hooks.editor_on_variables = [] { return 0; };
        // A first line must exist before any local is set: with a null list var_local_set stores
        // nothing and returns 0. This line is not counted as a variable, as the "%*" case in
        // VarIdentifier shows.
        locals = list_append(nullptr, "%@<>,.:*^)!( 0", 0);
        // Comes after the hook and the emptied file are in place, so that the index matches this
        // test's lines and not those of the test before.
        var_rebuild_index();
    }
    void TearDown() override
    {
        // Each pass removes the current head by name until the list is empty; a timer left behind
        // would fire in a later test.
        while (var_timed_list)
            var_timed_remove(var_timed_list->text);
        list_free(&locals);
        // The index is built from the file's lines, so it is cleared before they are freed.
        var_clear_index(1);
        list_free(&vars_test_file.lines);
        script_hooks_reset();
    }
    // Appends lines as they would stand in the file, duplicates included, then prepares them and
    // rebuilds the index. Without the rebuild, lookups would not know lines added behind the
    // setters' back.
    void load(const std::vector<const char *> &lines)
    {
        for (const char *l : lines)
            vars_test_file.lines = list_append(vars_test_file.lines, l, 0);
        var_prepare_file_lines(&vars_test_file);
        var_rebuild_index();
    }
    // Passing no local list reads the global alone. The buffer starts uninitialised, so var_get
    // has to write an empty string for an unknown name, which the %none check relies on.
    std::string get(const char *name, TextLine *loc = nullptr)
    {
        char out[BUF_LINE];
        var_get(name, out, loc);
        return out;
    }
    std::vector<std::string> file_lines()
    {
        std::vector<std::string> out;
        for (TextLine *l = vars_test_file.lines; l; l = l->next)
            out.push_back(l->text);
        return out;
    }
};

// Letters share a bucket whatever their case, with a at 0, and names starting with anything else
// go to 26. Of two equal names the first line is read, so unsetting %d uncovers the second one,
// with value 2.
TEST_F(Vars, NamesAndBuckets)
{
    EXPECT_EQ(var_bucket(var_key_letter("%Abc")), 0);
    EXPECT_EQ(var_bucket(var_key_letter("%_x")), 26);
    EXPECT_EQ(var_bucket(var_key_letter("%9")), 26);
    // One space after the name is the separator and the rest belongs to the value: "  %sp  two
    // spaces" gives " two  spaces". A value of two quotes reads as empty.
    load({"%Abc hello world", "%v \"\"", "%d 1", "%d 2", "  %sp  two  spaces"});
    EXPECT_EQ(get("%abc"), "hello world");
    EXPECT_EQ(get("%ABC"), "hello world");
    EXPECT_EQ(get("%v"), "");
    EXPECT_EQ(get("%d"), "1");
    EXPECT_EQ(get("%sp"), " two  spaces");
    EXPECT_EQ(get("%none"), "");
    // A null value means unset. The ninth argument is the local list, null here, so the global
    // line is the one removed.
    EXPECT_TRUE(var_set_global(nullptr, "%d", nullptr, nullptr, 0, 1, 0, 0, nullptr, 0));
    EXPECT_EQ(get("%d"), "2");
}

// The fifth argument asks for a message, so one line is printed for the three sets. Setting %X
// finds the %x line, rewrites it in place and takes over the new spelling, while a quoted empty
// value is stored as the bare name %e.
TEST_F(Vars, SetStoresLinesAndReportsNothingStored)
{
    char work[BUF_LINE];
    EXPECT_EQ(var_set_global(nullptr, "%x", "5", work, 1, 1, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(var_set_global(nullptr, "%e", "\"\"", work, 0, 1, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(var_set_global(nullptr, "%X", "6", work, 0, 2, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(file_lines(), (std::vector<std::string>{"%X 6", "%e"}));
    EXPECT_TRUE(vars_test_file.modified);
    ASSERT_EQ(script_test::printed().size(), 1u);
    EXPECT_EQ(script_test::printed()[0].text, "* Set %x to 5");
    // Without a variables file nothing is stored and the caller hears so.
    script_hooks.variables_file = [] { return (ScriptFile *)nullptr; };
    EXPECT_EQ(var_set_global(nullptr, "%y", "1", work, 0, 1, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(var_local_set(nullptr, "%y", "1", work, 0, 1, 0, nullptr, 1), 0);
}

TEST_F(Vars, LocalsComeFirst)
{
    char work[BUF_LINE];
    load({"%a global"});
    // The last argument 1 allows a new local to be created. With 0, as for %new below, an unknown
    // name is left alone and the call returns 0.
    EXPECT_EQ(var_local_set(nullptr, "%a", "local", work, 0, 1, 0, locals, 1), 1);
    EXPECT_EQ(get("%a", locals), "local");
    EXPECT_EQ(get("%a"), "global");
    // A plain set with a same-named local changes the local.
    var_set_global(nullptr, "%a", "changed", work, 0, 1, 0, 0, locals, 0);
    EXPECT_EQ(get("%a", locals), "changed");
    EXPECT_EQ(get("%a"), "global");
    EXPECT_EQ(var_local_set(nullptr, "%new", "1", work, 0, 1, 0, locals, 0), 0);
}

TEST_F(Vars, WildcardUnsetCountsPerStore)
{
    char work[BUF_LINE];
    load({"%ab 1", "%ac 2", "%b 3", "%ab 4"});
    var_local_set(nullptr, "%ax", "1", work, 0, 1, 0, locals, 1);
    // The seventh argument turns on pattern matching. Locals are cleared and reported first (%ax,
    // 1), then globals (%ab, %ac and the second %ab, 3); the return value says that something was
    // unset, not how many.
    EXPECT_EQ(var_set_global(nullptr, "%a*", nullptr, work, 1, 1, 1, 0, locals, 0), 1);
    EXPECT_EQ(file_lines(), (std::vector<std::string>{"%b 3"}));
    EXPECT_EQ(get("%ax", locals), "");
    ASSERT_EQ(script_test::printed().size(), 2u);
    EXPECT_EQ(script_test::printed()[0].text, "* Unset 1 variables matching %a*");
    EXPECT_EQ(script_test::printed()[1].text, "* Unset 3 variables matching %a*");
    // A pattern whose first letter is a wildcard searches every bucket.
    EXPECT_EQ(var_set_global(nullptr, "%*", nullptr, work, 0, 1, 1, 0, nullptr, 0), 1);
    EXPECT_TRUE(file_lines().empty());
}

TEST_F(Vars, TimedVariables)
{
    char work[BUF_LINE];
    // The eighth argument is a lifetime in seconds when positive. With 3, two ticks leave the
    // variable readable and the third removes both the value and its timer entry.
    var_set_global(nullptr, "%t", "x", work, 0, 1, 0, 3, nullptr, 0);
    var_tick_timed(0);
    var_tick_timed(0);
    EXPECT_EQ(get("%t"), "x");
    var_tick_timed(0);
    EXPECT_EQ(get("%t"), "");
    EXPECT_EQ(var_timed_find("%t"), nullptr);

    // A plain set cancels the timer; an increment keeps it.
    var_set_global(nullptr, "%p", "1", work, 0, 1, 0, 3, nullptr, 0);
    var_set_global(nullptr, "%p", "2", work, 0, 1, 0, 0, nullptr, 0);
    EXPECT_EQ(var_timed_find("%p"), nullptr);
    var_set_global(nullptr, "%q", "1", work, 0, 1, 0, 3, nullptr, 0);
    // Mode 2 is the increment form: it stores the value it is given but leaves the running timer
    // alone, unlike mode 1.
    var_set_global(nullptr, "%q", "2", work, 0, 2, 0, 0, nullptr, 0);
    EXPECT_NE(var_timed_find("%q"), nullptr);

    // Counting down from 3: 2, 1, gone.
    var_set_global(nullptr, "%z", "3", work, 0, 1 | 16, 0, 100, nullptr, 0);
    var_tick_timed(0);
    EXPECT_EQ(get("%z"), "2");
    var_tick_timed(0);
    EXPECT_EQ(get("%z"), "1");
    var_tick_timed(0);
    EXPECT_EQ(get("%z"), "");

    // Unsets wait while the editor shows the variables.
    var_set_global(nullptr, "%w", "1", work, 0, 1, 0, 1, nullptr, 0);
    script_hooks.editor_on_variables = [] { return 1; };
    var_tick_timed(0);
    EXPECT_EQ(get("%w"), "1");
    script_hooks.editor_on_variables = [] { return 0; };
    var_tick_timed(0);
    EXPECT_EQ(get("%w"), "");
}

// Ids count downwards from the last one given out, and after -9999 they start again at -9. A
// negative lifetime ties a variable to the run with that id: ticks pass it by and it goes when
// exactly that run ends.
TEST_F(Vars, InvocationIdsAndRunBoundVariables)
{
    var_reset_invocation_ids(-9);
    EXPECT_EQ(script_new_invocation_id(), -10);
    EXPECT_EQ(script_new_invocation_id(), -11);
    var_reset_invocation_ids(-9999);
    EXPECT_EQ(script_new_invocation_id(), -9);
    // An id held by a run in progress is skipped.
    var_invocation_begin(-10);
    EXPECT_EQ(script_new_invocation_id(), -11);
    var_invocation_end(-10);
    char work[BUF_LINE];
    var_set_global(nullptr, "%u", "1", work, 0, 1, 0, -42, nullptr, 0);
    var_tick_timed(0);
    EXPECT_EQ(get("%u"), "1");
    var_end_invocation(nullptr, -43);
    EXPECT_EQ(get("%u"), "1");
    var_end_invocation(nullptr, -42);
    EXPECT_EQ(get("%u"), "");
}

TEST_F(Vars, ManyTimedAndRunBoundVariablesKeepTheirOwnTimes)
{
    // Thousands of entries (one flood counter per nick): each keeps its own time, a name in
    // another case is the same entry, and a run's end unsets its own in list order.
    char work[BUF_LINE], name[32];
    for (int i = 0; i < 3000; i++) {
        snprintf(name, sizeof name, "%%flood.n%d", i);
        // Multiples of 3 are bound to runs, even ones to -50 and odd ones to -51, 500 each. The
        // others live 2 seconds when i % 3 is 1 and 3 seconds when it is 2, so three ticks leave
        // the 1000 bound ones.
        var_set_global(nullptr, name, "1", work, 0, 1, 0, i % 3 == 0 ? -50 - i % 2 : 1 + i % 3, nullptr, 0);
    }
    EXPECT_EQ(var_timed_count, 3000);
    var_set_global(nullptr, "%FLOOD.N1", "2", work, 0, 2, 0, 0, nullptr, 0);  // an increment keeps it
    EXPECT_NE(var_timed_find("%Flood.n1"), nullptr);
    var_tick_timed(0);
    EXPECT_EQ(get("%flood.n1"), "2");  // 2 seconds
    var_tick_timed(0);
    EXPECT_EQ(get("%flood.n1"), "");
    EXPECT_EQ(get("%flood.n4"), "");
    EXPECT_EQ(get("%flood.n2"), "1");  // 3 seconds
    EXPECT_EQ(get("%flood.n0"), "1");  // bound to run -50
    var_tick_timed(0);
    EXPECT_EQ(get("%flood.n2"), "");
    EXPECT_EQ(var_timed_count, 1000);
    script_test::printed().clear();
    for (int i = 0; i < 3000; i += 3) {
        snprintf(name, sizeof name, "%%flood.n%d", i);
        // The lookup cannot fail here, since every multiple of 3 is still in the timed list after
        // the ticks.
        var_timed_find(name)->num2 = 1;  // its unset is shown
    }
    var_end_invocation(nullptr, -50);
    EXPECT_EQ(var_timed_count, 500);
    ASSERT_EQ(script_test::printed().size(), 500u);
    // Newest first: the last one set is unset first.
    EXPECT_EQ(script_test::printed().front().text, "* Unset %flood.n2994");
    EXPECT_EQ(script_test::printed().back().text, "* Unset %flood.n0");
    EXPECT_EQ(get("%flood.n3"), "1");
    var_end_invocation(nullptr, -51);
    EXPECT_EQ(var_timed_count, 0);
    EXPECT_EQ(get("%flood.n3"), "");
}

// Builds an unevaluated token list, one node per word. The caller owns it and must free it.
TextLine *vars_tokens_of(const std::vector<std::string> &words)
{
    TextLine *head = nullptr;
    for (const auto &w : words)
        head = list_append(head, w.c_str(), 0);
    return head;
}

// Commands that change a variable need its name, so a word in target position stays as it is and
// other words become values. Switches such as -u5 do not take the target's place, timer1 is judged
// by the command after its two numbers, and unset keeps all its names. A nonzero brackets value
// forces reading even there, and a lone % is no variable.
TEST_F(Vars, WhichWordsStayLiteral)
{
    load({"%x 1", "%a 2"});
    const struct { std::vector<std::string> words; int index; int brackets; const char *want; } cases[] = {
        {{"set", "-u5", "%x", "1"}, 2, 0, "%x"},
        {{"set", "%x", "%x"}, 2, 0, "1"},
        {{"/inc", "%x"}, 1, 0, "%x"},
        {{"unset", "%a", "%x"}, 2, 0, "%x"},
        {{"unset", "%a"}, 1, 1, "2"},
        {{"timer1", "1", "5", "set", "%x", "1"}, 4, 0, "%x"},
        {{"timer1", "1", "5", "echo", "%x"}, 4, 0, "1"},
        {{"timer1", "1", "5", "inc", "-c", "%x"}, 5, 0, "%x"},
        {{"sockread", "s", "%x"}, 2, 0, "%x"},
        {{"sockread", "%x", "s"}, 1, 0, "1"},
        {{"echo", "%"}, 1, 0, "%"},
        {{"echo", "%x"}, 1, 0, "1"},
    };
    for (const auto &c : cases) {
        TextLine *list = vars_tokens_of(c.words);
        TextLine *t = list;
        // The index counts from the command word at 0, so the walk stays inside the list.
        for (int i = 0; i < c.index; i++)
            t = t->next;
        char out[BUF_LINE];
        var_eval_token(list, t, nullptr, out, nullptr, c.brackets);
        EXPECT_STREQ(out, c.want) << c.words[0] << " " << c.index;
        list_free(&list);
    }
}

// For "%x = 5" the call returns 1, puts "set" in out for the first word and inserts the name as a
// node after it.
TEST_F(Vars, AssignmentBecomesSet)
{
    TextLine *list = vars_tokens_of({"%x", "=", "5"});
    char out[BUF_LINE];
    EXPECT_EQ(var_eval_token(list, list, nullptr, out, nullptr, 0), 1);
    EXPECT_STREQ(out, "set");
    EXPECT_STREQ(list->next->text, "%x");
    // The inserted name is marked evaluated so that later evaluation does not replace it with the
    // value of %x.
    EXPECT_EQ(token_state(list->next), TOKEN_EVALUATED);
    list_free(&list);
    // Inside a condition it is only read.
    list = vars_tokens_of({"%x", "=", "5"});
    // The third argument marks a condition. No set is made, and out is empty because %x was never
    // stored in this test.
    EXPECT_EQ(var_eval_token(list, list, list, out, nullptr, 0), 0);
    EXPECT_STREQ(out, "");
    list_free(&list);
}

// Thousands of names in a few letter buckets: each is found by its own name (any case),
// unsetting some leaves the others, and wildcard walks still meet them in the order set.
TEST_F(Vars, ManyNamesStayFindable)
{
    char work[BUF_LINE], name[32], value[32];
    for (int i = 0; i < 3000; i++) {
        // The letter cycles through v, w and V, giving 1000 names under w and 2000 under v in
        // either case; the number keeps them distinct. Hence "%w*" below leaves 2000 lines.
        snprintf(name, sizeof name, "%%%c%d", "vwV"[i % 3], i);
        snprintf(value, sizeof value, "%d", i);
        ASSERT_EQ(var_set_global(nullptr, name, value, work, 0, 1, 0, 0, nullptr, 0), 1);
    }
    EXPECT_EQ(get("%V2999"), "2999");
    EXPECT_EQ(get("%v1500"), "1500");
    EXPECT_EQ(get("%w1"), "1");
    // Setting an existing name changes its line, never adds one.
    var_set_global(nullptr, "%W4", "again", work, 0, 1, 0, 0, nullptr, 0);
    EXPECT_EQ(get("%w4"), "again");
    EXPECT_EQ(file_lines().size(), 3000u);
    EXPECT_EQ(var_set_global(nullptr, "%w*", nullptr, work, 0, 1, 1, 0, nullptr, 0), 1);
    EXPECT_EQ(get("%w4"), "");
    EXPECT_EQ(get("%v2999"), "2999");
    EXPECT_EQ(file_lines().size(), 2000u);
    EXPECT_EQ(var_set_global(nullptr, "%v0", nullptr, work, 0, 1, 0, 0, nullptr, 0), 1);
    // Unsetting a name that is already gone returns 0, and the name can then be set again.
    EXPECT_EQ(var_set_global(nullptr, "%v0", nullptr, work, 0, 1, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(var_set_global(nullptr, "%v0", "back", work, 0, 1, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(get("%V0"), "back");
    // The variables file read in again: the first of two equal names is the one read.
    list_free(&vars_test_file.lines);
    load({"%v7 first", "%x 1", "%V7 second"});
    EXPECT_EQ(get("%v7"), "first");
    EXPECT_EQ(get("%v0"), "");
    var_set_global(nullptr, "%v7", nullptr, work, 0, 1, 0, 0, nullptr, 0);
    EXPECT_EQ(get("%v7"), "second");
}

// Matches are numbered from 1 with locals before globals: for "%a*" they are %aa, %ab and %ac, so
// .value of 3 gives "2". Index 0 or no index gives the count, a missing % in the pattern is
// supplied, and an index past the end or an empty pattern gives an empty value.
TEST_F(Vars, VarIdentifier)
{
    char work[BUF_LINE];
    load({"%ab 1", "%ac 2", "%b 3"});
    var_local_set(nullptr, "%aa", "L", work, 0, 1, 0, locals, 1);
    const struct { const char *ident; std::vector<std::string> args; const char *want; } cases[] = {
        {"$var(", {"%a*", "0"}, "3"},
        {"$var(", {"a*"}, "3"},
        {"$var().local", {"%a*", "1"}, "$true"},
        {"$var().local", {"%a*", "2"}, "$false"},
        {"$var().value", {"%a*", "3"}, "2"},
        {"$var(", {"%a*", "2"}, "%ab"},
        {"$var(", {"%a*", "9"}, ""},
        {"$var(", {"%*", "0"}, "4"},
        {"$var(", {"", "1"}, ""},
    };
    for (const auto &c : cases) {
        TextLine *list = list_append(nullptr, c.ident, 0);
        token_has_property(list) = strchr(c.ident, '.') != nullptr;
        token_arg_count(list) = (intptr_t)c.args.size();
        for (auto &a : c.args) {
            list = list_append(list, a.c_str(), TOKEN_EVALUATED);
            // The head's prev points at the tail, which is the argument just appended.
            token_is_null(list->prev) = a.empty();
        }
        char value[BUF_LINE], w1[BUF_LINE], w2[BUF_LINE];
        IdfCall call{};
        call.tokens = &list;
        call.ident = list;
        call.value = value;
        call.work1 = w1;
        call.work2 = w2;
        EXPECT_EQ(var_eval_var_identifier(&call, locals), IDF_VALUE);
        EXPECT_STREQ(value, c.want) << c.ident << " " << c.args[0];
        // The evaluator must take its argument tokens off the list, leaving the identifier token
        // alone.
        EXPECT_EQ(list->next, nullptr);
        list_free(&list);
    }
    // Three arguments are invalid.
    TextLine *list = list_append(nullptr, "$var(a,b,c)", 0);
    char value[BUF_LINE], w1[BUF_LINE], w2[BUF_LINE];
    IdfCall call{};
    call.tokens = &list;
    call.ident = list;
    call.value = value;
    call.work1 = w1;
    call.work2 = w2;
    EXPECT_EQ(var_eval_var_identifier(&call, locals), IDF_ERROR);
    // The error names the identifier without its argument list.
    EXPECT_STREQ(script_error_text, "* Invalid parameters: $var");
    list_free(&list);
}

}  // namespace
