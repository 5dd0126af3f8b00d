// A while loop whose block closes on its own line walks its own passes, and a condition reads a
// global counter as a number; neither may change anything a script sees. Each case runs with
// those shortcuts and again with every pass going through the main walk and the evaluator,
// typed and as a TEXT event's body, and the two must send, print, store and answer the same.
#include <cstdlib>
#include <cstring>
#include <string>

#include "events/events_fixture.h"
#include "identifiers/eval.h"

#include "script/commands.h"
#include "script/script_fixture.h"
#include "script/services.h"
#include "script/vars.h"

namespace {

ScriptFile walk_vars;
// The break key is down once %g reaches this (0: never). Held by the counter, not by the count
// of polls: the evaluator's polls fall by a step count that runs on from earlier lines.
int walk_break_at;
// The break key is down from the nth time it is looked at (0: never), counted from the start of
// the line, where the evaluator's step count is made to begin at a poll.
int walk_break_look, walk_looks;

struct LoopWalk : events_test::EventsTest {
    void TearDown() override
    {
        script_exec_shortcuts = 1;
        events_test::EventsTest::TearDown();
    }

    // What the line sent and printed, the globals it left, and its result.
    std::string run(const std::string &line, bool shortcuts, bool event, int break_at = 0, int break_look = 0)
    {
        script_hooks_reset();
        script_print = [](HWND, const char *t, uint32_t) { events_test::printed().push_back(t); };
        script_hooks.send_raw = [](HWND, char **words, char *, int, int, ServerConnection *) {
            events_test::sent().push_back(events_test::joined(words));
            return 1;
        };
        script_hooks.variables_file = [] { return &walk_vars; };
        script_hooks.scriptfile_is_valid = [](const void *f) { return f == &walk_vars || scriptfile_is_valid(f) ? 1 : 0; };
        walk_break_at = break_at;
        walk_break_look = break_look;
        script_hooks.break_pressed = [] {
            char v[BUF_LINE];
            walk_looks++;
            if (walk_break_look && walk_looks >= walk_break_look)
                return 1;
            return walk_break_at && var_get("%g", v, nullptr) && atoi(v) >= walk_break_at ? 1 : 0;
        };
        alias_free_all_files();
        alias_load_file(file("al.ini", "[aliases]\n"
                                       "n0=bump var %i = 100 | inc %i | return %i\n"
                                       "n1=lines {\n"
                                       "n2=  var %i = 0 | while (%i < 3) {\n"
                                       "n3=    inc %i | reply line %i\n"
                                       "n4=  } | reply lines %i\n"
                                       "n5=}\n")
                            .c_str());
        var_clear_index(1);
        list_free(&walk_vars.lines);
        walk_vars = ScriptFile{};
        walk_vars.kind = 1;
        events_test::sent().clear();
        events_test::printed().clear();
        script_clear_error();
        script_exec_shortcuts = shortcuts ? 1 : 0;
        for (walk_looks = 0; !walk_looks;)
            script_eval_count_steps(1);
        walk_looks = 0;
        int result = script_test::run_typed_or_text_event(status->hwnd, &conn, line, "p1 p2", "#t", event);
        script_exec_shortcuts = 1;
        std::string t = "result " + std::to_string(result) + "\n";
        if (script_error_text[0])
            t += std::string("error ") + script_error_text + "\n";
        if (walk_break_look)
            t += "looks " + std::to_string(walk_looks) + "\n";
        for (const std::string &s : events_test::sent())
            t += "sent " + s + "\n";
        for (const std::string &p : events_test::printed())
            t += "printed " + p + "\n";
        for (TextLine *l = walk_vars.lines; l; l = l->next)
            t += std::string("var ") + l->text + "\n";
        return t;
    }
};

const char *const walk_cases[] = {
    // Counters, local and global, with what the last comparison compared.
    "var %i = 0 | while (%i < 5) { inc %i } | reply %i $v1 $v2",
    "set %g 0 | while (%g < 5) { inc %g } | reply %g $v1 $v2",
    "set %g 0 | while (%g <= 3) { inc %g | dec %g 2 | inc %g 3 } | reply %g $v1 $v2",
    "var %i = 7 | while (%i > 0) { dec %i } | reply %i $v1 $v2 | set %g 3 | while (%g != 0) { dec %g } | reply %g",
    // Numbers in other shapes: leading zeros, a sign, decimals, huge, blanks, no number.
    "var %i = 007 | while (%i < 10) { inc %i } | reply %i $v1 | set %g 007 | while (%g < 9) { inc %g } | reply %g $v1",
    "var %i = +3 | while (%i < 5) { inc %i } | reply %i | set %g -3 | while (%g < 0) { inc %g } | reply %g $v1",
    "var %i = 0.5 | while (%i < 3) { inc %i } | reply %i $v1 | set %g 1.25 | while (%g < 3) { inc %g } | reply %g $v1",
    "var %i = 999999999999998 | while (%i < 1000000000000001) { inc %i } | reply %i $v1 $v2",
    "set %g 999999999999998 | while (%g < 1000000000000001) { inc %g } | reply %g $v1 $v2",
    "var %i = 1 2 | while (%i < 9) { inc %i | inc %n | if (%n > 4) break } | reply %i %n $v1 | unset %n",
    "set %g abc | while (%g < 9) { inc %g | inc %n | if (%n > 4) break } | reply %g %n $v1 | unset %n",
    "set %g $null | while (%g < 3) { inc %g } | reply %g $v1",
    // The counter changes shape, or goes, during the loop.
    "var %i = 0 | while (%i < 9) { inc %i | if (%i == 4) var %i = x5 | inc %n | if (%n > 6) break } | reply %i %n | unset %n",
    "var %i = 0 | while (%i < 5) { inc %i | if (%i == 3) unset %i } | reply %i $v1 | unset %i",
    "set %g 0 | while (%g < 6) { inc %g | if (%g == 2) set %g 4 } | reply %g $v1",
    "var %i = 0 | while (%i < 6) { set -l %i $calc(%i + 2) } | reply %i $v1",
    // A local hiding the global, and an alias that makes a local of the same name.
    "set %i 50 | var %i = 0 | while (%i < 3) { inc %i } | reply %i | unset %i | reply %i | unset %i",
    "var %i = 0 | while (%i < 3) { inc %i | var %r = $bump } | reply %i %r",
    // Names built while the loop runs, brackets, $eval and joins.
    "var %i = 0 | while (%i < 3) { inc %i | set %n $+ %i %i } | reply %n1 %n2 %n3 | unset %n*",
    "var %i = 0 | while ([ %i ] < 3) { inc [ % $+ i ] } | reply %i $v1",
    "var %i = 0 | while ($eval(%i,1) < 3) { inc %i } | reply %i $v1",
    "var %i = 0 | while (%i < 4) { inc %i | var %s = %s $+ %i $+ - } | reply %s",
    "var %i = 0 | var %n = i | while (% [ $+ [ %n ] ] < 3) { inc % [ $+ [ %n ] ] } | reply %i",
    // Prefixes, several statements, an if passing over its block, nested loops.
    "var %i = 0 | while (%i < 4) { !inc %i | .inc %i | inc %i -1 } | reply %i",
    "var %i = 0 | while (%i < 9) { if (%i == 7) { set -l %x seven } | set -l %t $gettok(a b c,$calc(%i % 3 + 1),32) $+ - $+ %i | inc %i } | reply %t %x",
    "var %i = 0 | while (%i < 3) { var %j = 0 | while (%j < 2) { inc %j | inc %n } | inc %i } | reply %i %j %n | unset %n",
    "var %i = 0 | while (%i < 3) inc %i | reply %i $v1",
    // Leaving the loop: break, continue, goto, halt, return, an error, the break key.
    "var %i = 0 | while (%i < 10) { inc %i | if (%i == 3) continue | if (%i == 5) break } | reply %i",
    "var %i = 0 | :top | while (%i < 4) { inc %i | if (%i == 2) goto top } | reply %i",
    "var %i = 0 | while (%i < 5) { inc %i | if (%i == 3) halt } | reply %i",
    "var %i = 0 | while (%i < 5) { inc %i | if (%i == 2) return %i } | reply %i",
    "var %i = 0 | while (%i < 5) { inc %i | if (%i == 2) inc } | reply %i",
    "var %i = 0 | while (%i < 3) { inc %i | nosuchcommand %i } | reply %i",
    // Loops whose block spans lines, and lines of an alias.
    "lines | reply after",
    // A local counter kept as a number through the passes: more digits, a sign, the step's
    // bounds, the name in another case, the test and the step on different variables.
    "var %i = 95 | while (%i < 105) { inc %i } | reply %i $v1 $v2",
    "var %i = 3 | while (%i > -12) { dec %i } | reply %i $v1 $v2",
    "var %i = -105 | while (%i < -95) { inc %i } | reply %i $v1 $v2",
    "var %i = -999999999999990 | while (%i > -1000000000000005) { dec %i } | reply %i $v1 $v2",
    "var %i = 999999999999990 | while (%i <= 999999999999999) { inc %i } | reply %i $v1 $v2",
    "var %i = 0 | while (%I < 5) { inc %I } | reply %i $v1 $v2 | while (%i < 9) { inc %I } | reply %i $v1",
    "var %i = 0 | while (%i < 5) { inc %i } | while (%i >= 2) { dec %i } | reply %i $v1 $v2",
    "var %i = 0 | while (%i < 5) { inc %i } | reply %i $var(%i,1) $var(%i,1).value [ %i ] $eval(%i,2)",
    "var %i = 0 | var %j = 0 | while (%i < 4) { inc %i } | while (%j < 3) { inc %j } | reply %i %j $v1",
    "var %i = 0 | while (%i < 5) { inc %i } | set -l %i %i $+ x | reply %i | unset %i | reply %i $v1",
    "var %i = 00 | while (%i < 3) { inc %i } | reply %i $v1 | var %i = 1.0 | while (%i < 3) { inc %i } | reply %i $v1",
    "var %i = 0 | while (%i < 3) { !inc %i } | while (%i < 6) { .inc %i } | reply %i $v1",
    "var %i = 0 | while (%i < 3) { inc %i 1 } | while (%i < 6) { inc -z %i } | reply %i $v1",
    "var %i = 0 | while (3 > %i) { inc %i } | reply %i $v1 $v2",
    "var %i = 0 | while (%i !< 0) { dec %i } | while (%i < 4) { inc %i } | reply %i $v1",
    "set %i 2 | var %i = 0 | while (%i < 3) { inc %i } | reply %i | unset %i | reply %i | unset %i",
    "var %i = 0 | while (%i < 3) { inc %i } | var %r = $bump | reply %i %r $v1",
    "var %i = 0 | while (%i < 4) { inc %i } | while (%i > 0) dec %i | reply %i $v1",
    // Passes of statements evaluated from their readings, identifier calls and joins included,
    // go back to their test walked: parameters, a global set in the pass, a join too long.
    "var %i = 0 | while (%i < 4) { set -l %s %s $+ $calc(%i * 2) $+ $gettok(a b c,2,32) | inc %i } | reply %s",
    "set %g 5 | var %i = 0 | while (%i < 3) { set -l %p $2 $+ %i $1 %g | inc %i } | reply %p | unset %g",
    "var %i = 0 | while (%i < 3) { set -l %s $str(x,3000) $+ %i $+ $str(y,2000) | inc %i } | reply %i",
};

TEST_F(LoopWalk, ShortcutsGiveWhatTheMainWalkGives)
{
    for (const char *c : walk_cases) {
        for (bool event : {false, true}) {
            std::string quick = run(c, true, event);
            std::string general = run(c, false, event);
            EXPECT_EQ(quick, general) << c << (event ? " (event)" : "");
        }
    }
}

// The break key, looked at at the end of every pass: the loop stops after the same pass.
TEST_F(LoopWalk, BreakKeyStopsTheSamePass)
{
    const char *line = "set %g 0 | var %i = 0 | while (%i < 100) { inc %i | inc %g } | reply %i";
    for (int at : {1, 2, 5})
        for (bool event : {false, true})
            EXPECT_EQ(run(line, true, event, at), run(line, false, event, at)) << at << (event ? " (event)" : "");
    std::string stopped = run(line, true, false, 5);
    EXPECT_NE(stopped.find("var %g 5"), std::string::npos) << stopped;
}

// The break key down at any look during passes that keep a local counter as a number: they
// look at it as often as the walk does and stop at the same look with the same error.
TEST_F(LoopWalk, BreakKeyStopsCountedPassesWhereTheWalkStops)
{
    const char *line = "var %i = 0 | while (%i < 60) { inc %i } | reply %i";
    for (int look = 1; look <= 40; look++)
        for (bool event : {false, true})
            EXPECT_EQ(run(line, true, event, 0, look), run(line, false, event, 0, look))
                << look << (event ? " (event)" : "");
    std::string stopped = run(line, true, false, 0, 20);
    EXPECT_NE(stopped.find("looks 20\n"), std::string::npos) << stopped;
    EXPECT_EQ(stopped.find("sent reply"), std::string::npos) << stopped;
}

// The comparisons above hold only if the shortcuts answer: the counters' loops go back to
// their test without the main walk, and the cases end where they should.
TEST_F(LoopWalk, CasesReachTheShortcuts)
{
    for (int i : {0, 1}) {
        unsigned long before = script_loop_quick_passes;
        run(walk_cases[i], true, false);
        EXPECT_GE(script_loop_quick_passes - before, 3u) << walk_cases[i];
        before = script_loop_quick_passes;
        run(walk_cases[i], false, false);
        EXPECT_EQ(script_loop_quick_passes, before) << walk_cases[i];
    }
    // A local counter's passes keep it as a number, and only with the shortcuts.
    for (bool event : {false, true}) {
        unsigned long before = script_loop_counted_passes;
        run(walk_cases[0], true, event);
        EXPECT_GE(script_loop_counted_passes - before, 2u) << (event ? "event" : "typed");
        before = script_loop_counted_passes;
        run(walk_cases[0], false, event);
        EXPECT_EQ(script_loop_counted_passes, before);
    }
    EXPECT_EQ(run(walk_cases[0], true, false), "result 1\nsent reply 5 5 5\n");
    EXPECT_EQ(run(walk_cases[1], true, false), "result 1\nsent reply 5 5 5\nvar %g 5\n");
}

}  // namespace
