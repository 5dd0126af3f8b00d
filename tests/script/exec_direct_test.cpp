// Statements the executor answers without going through their command's handler (a lone step
// of a variable, ...) must give exactly what the handler gives. Each case runs with the
// program's own handler call, where the direct answers apply, and again with a hook that only
// passes every command on to its handler, which sends each statement the general way; typed
// and as a TEXT event's body.
#include <cstring>
#include <string>
#include <vector>

#include "events/events_fixture.h"

#include "script/commands.h"
#include "script/script_fixture.h"

namespace {

ScriptFile direct_vars;

struct ExecDirect : events_test::EventsTest {
    // What the line sent and printed, with its result.
    std::string run(const std::string &line, bool general, bool event)
    {
        script_hooks_reset();
        script_print = [](HWND, const char *t, uint32_t) { events_test::printed().push_back(t); };
        script_hooks.send_raw = [](HWND, char **words, char *, int, int, ServerConnection *) {
            events_test::sent().push_back(events_test::joined(words));
            return 1;
        };
        // Globals live in a variables file of the test's own.
        script_hooks.variables_file = [] { return &direct_vars; };
        script_hooks.scriptfile_is_valid = [](const void *f) { return f == &direct_vars || scriptfile_is_valid(f) ? 1 : 0; };
        if (general)
            script_hooks.run_handler = [](const CommandEntry *e, CommandContext *c) { return e->fn(c); };
        alias_free_all_files();
        alias_load_file(file("al.ini", "[aliases]\nn0=other noop\n").c_str());
        var_clear_index(1);
        list_free(&direct_vars.lines);
        direct_vars = ScriptFile{};
        direct_vars.kind = 1;
        events_test::sent().clear();
        events_test::printed().clear();
        script_clear_error();
        int result = script_test::run_typed_or_text_event(status->hwnd, &conn, line, "p1 p2", "#t", event);
        std::string t = "result " + std::to_string(result) + "\n";
        for (const std::string &s : events_test::sent())
            t += "sent " + s + "\n";
        for (const std::string &p : events_test::printed())
            t += "printed " + p + "\n";
        for (TextLine *l = direct_vars.lines; l; l = l->next)
            t += std::string("var ") + l->text + "\n";
        return t;
    }
};

const char *const direct_cases[] = {
    // Steps of a local.
    "var %i = 0 | while (%i < 5) { inc %i } | reply %i $v1 $v2",
    "var %i = 9 | inc %i | reply %i | var %j = 99 | inc %j | reply %j | var %k = 100 | dec %k | reply %k",
    "var %i = -1 | inc %i | reply %i | dec %i | dec %i | reply %i | var %m = -9 | dec %m | reply %m",
    "var %i = 999999999999999 | inc %i | reply %i | dec %i | reply %i | var %n = -999999999999999 | dec %n | reply %n",
    // Values that are no whole number: the handler's own arithmetic.
    "var %i = abc | inc %i | reply %i | var %j = 1.5 | inc %j | reply %j | var %k = 007 | inc %k | reply %k",
    "var %i | inc %i | reply %i | var %j = $null | dec %j | reply %j | var %k = 1e3 | inc %k | reply %k",
    "var %i = +5 | inc %i | reply %i | var %j = -0 | inc %j | reply %j | var %k = 0 | dec %k | reply %k",
    // No local of the name: a global, made or stepped.
    "inc %nolocal | reply %nolocal | set %g 5 | inc %g | dec %g | inc %g | reply %g | unset %g %nolocal",
    "var %i = 0 | inc %i | unset %i | inc %i | reply %i | unset %i",
    // Locals made and dropped between the steps of a loop.
    "var %i = 0 | while (%i < 3) { inc %i | var %j = %i } | reply %i %j",
    "var %i = 0 | while (%i < 4) { inc %i | var %x $+ %i = %i | if (%i == 2) unset %x1 } | reply %i %x1 %x2 %x4",
    // Prefixes, more words, switches, and words that are no variable.
    "var %i = 0 | !inc %i | .inc %i | reply %i | inc %i 2 | inc %i -1 | inc -s %i | dec %i 0.5 | reply %i",
    "inc | dec i | inc % | inc %i %j | reply done",
    // An alias of the command's name takes the statement from the moment it is made.
    "set %g 0 | while (%g < 6) { inc %g | reply %g | if (%g == 2) alias inc !inc $chr(37) $+ g 2 } | unset %g",
    // The same for a statement whose name is fixed but whose other words change.
    "set %g 0 | while (%g < 4) { inc %g | reply $calc(%g * 2) | if (%g == 2) alias reply !reply aliased $chr(36) $+ 1 } | unset %g",
};

TEST_F(ExecDirect, DirectAnswersGiveWhatTheHandlersGive)
{
    for (const char *c : direct_cases) {
        for (bool event : {false, true}) {
            std::string direct = run(c, false, event);
            std::string general = run(c, true, event);
            EXPECT_EQ(direct, general) << c << (event ? " (event)" : "");
        }
    }
}

// The comparison above holds only if the cases reach what they are about.
TEST_F(ExecDirect, CasesReachTheirAnswers)
{
    EXPECT_EQ(run(direct_cases[0], false, false), "result 1\nsent reply 5 5 5\n");
    EXPECT_EQ(run(direct_cases[1], false, false), "result 1\nsent reply 10\nsent reply 100\nsent reply 99\n");
    std::string aliased = run(direct_cases[13], false, false);
    EXPECT_EQ(aliased, "result 1\nsent reply 1\nsent reply 2\nsent reply 4\nsent reply 6\n");
    EXPECT_EQ(run(direct_cases[14], false, false),
              "result 1\nsent reply 2\nsent reply 4\nsent reply aliased 6\nsent reply aliased 8\n");
}

}  // namespace
