// A corpus of generated scripts (loops, conditions, jumps, variables, identifier calls, joins
// and brackets, typed and as multi-line alias bodies) whose transcripts were recorded from the
// executor's general path: every way of running a line must keep giving exactly these. Each
// case runs typed and as the body of a TEXT event.
// QUIB_CORPUS_PRINT=1 prints the digests of the current transcripts in the table's form
// (QUIB_CORPUS_PRINT=event those of the event bodies); QUIB_CORPUS_SHOW=N prints case N's
// transcript (QUIB_CORPUS_SHOW=eN that of its event body).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/text.h"
#include "events/event.h"
#include "events/services.h"
#include "identifiers/handler.h"
#include "irc/services.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/script_fixture.h"
#include "script/services.h"
#include "script/vars.h"
#include "win/window.h"

namespace {

// Generates scripts from seed numbers, runs them through script_run_command and compares a digest
// of each transcript with a stored table. CorpusGen builds the text, Corpus::run_case() runs it,
// and corpus_check() walks the seeds. The hooks installed in SetUp() capture nothing, so they
// reach the transcript, the aliases and the two script files through these globals. run_case()
// therefore has to empty all of them before each case, or one case would leak into the next.
std::string corpus_log;
std::map<std::string, TextLine *> corpus_aliases;
ScriptFile corpus_alias_file, corpus_vars_file;

// /echo is written to the transcript; every other command runs its own handler.
int corpus_handler(const CommandEntry *e, CommandContext *c)
{
    // Words are joined again from index 1 up to the null entry, so switches such as -s are part of
    // the transcript.
    if (strcmp(c->words[0], "echo") == 0) {
        corpus_log += "echo";
        for (int i = 1; c->words[i]; i++)
            corpus_log += std::string(" ") + c->words[i];
        corpus_log += "\n";
        return 1;
    }
    // A command without a function counts as handled and leaves no trace in the transcript.
    return e->fn ? e->fn(c) : 1;
}

// A small deterministic generator: the same scripts on every platform and run.
struct CorpusGen {
    // Each pick advances this state, so adding, removing or moving a single pick changes the rest
    // of the script and with it the digest.
    uint32_t state;
    int depth = 0;
    int loops = 0;
    int pick(int n)
    {
        // The low bits of such a generator repeat quickly, so the result comes from the upper
        // half. n must be above zero. Seed 0 starts with state 1, which becomes 1103527590;
        // shifted right by 16 that is 16838, and pick(4) gives 2.
        state = state * 1103515245u + 12345u;
        return (int)((state >> 16) % (uint32_t)n);
    }
    std::string var()
    {
        // Loop counters are named %w0, %w1 and so on, outside this list, so no generated statement
        // can change one by way of var().
        static const char *names[] = {"%a", "%b", "%c", "%g", "%h"};
        return names[pick(5)];
    }
    std::string atom()
    {
        switch (pick(16)) {
        case 0: return var();
        case 1: return std::to_string(pick(7) - 2);
        case 2: return "$calc(" + var() + " + " + std::to_string(pick(5)) + ")";
        // The index runs from -1 to 4, which covers negative, zero and each of the four tokens.
        case 3: return "$gettok(a b c d," + std::to_string(pick(6) - 1) + ",32)";
        case 4: return "x $+ " + var();
        case 5: return "$len(" + var() + ")";
        case 6: return "$upper(" + var() + "q)";
        case 7: return "[ " + var() + " ]";
        case 8: return "$iif(" + var() + " > 2,big,small)";
        case 9: return "$1";
        case 10: return "$2-";
        case 11: return "$numtok(" + var() + " y z,32)";
        case 12: return "$v1";
        case 13: return "w" + std::to_string(pick(3));
        case 14: return var() + " $+ . $+ " + var();
        // The length runs from -2 to 5, so negative and zero lengths occur too.
        default: return "$left(abcdef," + std::to_string(pick(8) - 2) + ")";
        }
    }
    std::string expr()
    {
        std::string e = atom();
        for (int n = pick(3); n > 0; n--)
            e += " " + atom();
        return e;
    }
    std::string condition()
    {
        static const char *ops[] = {"<", ">", "==", "!=", "<=", "isnum", "isin", "iswm", "//"};
        std::string op = ops[pick(9)];
        std::string c = atom() + " " + op;
        // isnum gets its second operand only about half the time; the other operators get one each
        // time. The extra pick is drawn for isnum alone, because || stops early for the rest.
        if (op != "isnum" || pick(2))
            c += " " + atom();
        switch (pick(4)) {
        case 0: return "(" + c + ") && (" + atom() + " != 0)";
        case 1: return "(" + c + ") || (" + var() + " == 1)";
        default: return c;
        }
    }
    std::string block()
    {
        std::string b;
        for (int n = 1 + pick(3); n > 0; n--)
            b += (b.empty() ? "" : " | ") + statement();
        return b;
    }
    std::string statement()
    {
        // Counts how deeply statement() is nested, directly or through block(), and must be
        // lowered again before returning. From depth 4 on only the first seven kinds are drawn,
        // none of which calls statement() or block(), so the recursion ends.
        depth++;
        int kinds = depth > 3 ? 7 : 11;
        std::string s;
        switch (pick(kinds)) {
        case 0: s = "echo -s " + expr(); break;
        case 1: s = "inc " + var() + (pick(2) ? " " + std::to_string(pick(4)) : ""); break;
        case 2: s = "dec " + var(); break;
        case 3: s = "set " + var() + " " + expr(); break;
        case 4: s = "var " + var() + " = " + expr(); break;
        case 5: s = var() + " = " + expr(); break;
        case 6: s = pick(3) ? "echo -s $v1 $v2" : "unset " + var(); break;
        case 7: s = "if (" + condition() + ") " + (pick(2) ? "{ " + block() + " }" : statement()); break;
        case 8:
            s = "if (" + condition() + ") { " + block() + " } | elseif (" + condition() + ") echo -s ei | else { " +
                block() + " }";
            break;
        case 9: {
            // A fresh number per loop keeps nested loops from sharing a counter. The counter is
            // raised first in the body, so a later continue cannot skip it, and the limit of 0 to
            // 3 bounds the passes.
            std::string w = "%w" + std::to_string(loops++);
            s = "var " + w + " = 0 | while (" + w + " < " + std::to_string(pick(4)) + ") { inc " + w + " | " +
                block() + (pick(3) == 0 ? " | if (" + condition() + ") break" : "") +
                (pick(3) == 0 ? " | if (" + condition() + ") continue" : "") + " | echo -s pass " + w + " }";
            break;
        }
        default: s = "echo -s " + expr() + " | echo -s $v1"; break;
        }
        depth--;
        return s;
    }
};

struct Corpus : ::testing::Test {
    script_test::Scene scene;

    void SetUp() override
    {
        script_test::reset();
        script_print = [](HWND, const char *t, uint32_t) { corpus_log += std::string("print ") + t + "\n"; };
        script_hooks.run_handler = corpus_handler;
        script_hooks.send_raw = [](HWND, char **words, char *, int, int, ServerConnection *) {
            corpus_log += "raw";
            for (int i = 0; words[i]; i++)
                corpus_log += std::string(" ") + words[i];
            corpus_log += "\n";
            return 1;
        };
        // Answers no each time, so nothing outside the script can cut a run short.
        script_hooks.break_pressed = [] { return 0; };
        script_hooks.alias_find = [](const char *name, char *, ScriptFile *) -> TextLine * {
            auto it = corpus_aliases.find(name);
            return it == corpus_aliases.end() ? nullptr : it->second;
        };
        // Only the two files owned by this fixture count as valid; any other pointer is refused.
        script_hooks.scriptfile_is_valid = [](const void *f) {
            return f == &corpus_alias_file || f == &corpus_vars_file ? 1 : 0;
        };
        corpus_vars_file = ScriptFile{};
        corpus_vars_file.kind = 1;
        script_hooks.variables_file = [] { return &corpus_vars_file; };
        corpus_alias_file = ScriptFile{};
        strcpy(corpus_alias_file.path, "C:\\q\\aliases.qbs");
        corpus_aliases.clear();
        scene.open(0x779);
    }
    void TearDown() override
    {
        scene.close();
        list_free(&corpus_alias_file.lines);
        list_free(&corpus_vars_file.lines);
        var_clear_index(1);
        script_hooks_reset();
    }
    // Stores the lines as one alias and registers it under the first word of the first line, so
    // "body {" becomes "body". lines must not be empty.
    void alias(const std::vector<std::string> &lines)
    {
        TextLine *first = nullptr;
        for (const std::string &text : lines) {
            corpus_alias_file.lines = list_append(corpus_alias_file.lines, text.c_str(), 0);
            // The head's prev is the tail, which is the line just appended.
            TextLine *l = corpus_alias_file.lines->prev;
            line_set_owner(l, &corpus_alias_file);
            // Only the opening line is tagged and entered in the map; the others are reached by
            // following the list from it.
            if (!first) {
                first = l;
                l->tag = 1;
            }
        }
        corpus_aliases[lines[0].substr(0, lines[0].find(' '))] = first;
    }
    // Runs one generated case and returns its transcript: what it printed and echoed, its
    // result, the last comparison and the variables it left. With event, the line is the body
    // of a TEXT event instead of typed.
    std::string run_case(int seed, bool event = false)
    {
        corpus_log.clear();
        list_free(&corpus_vars_file.lines);
        var_clear_index(1);
        list_free(&corpus_alias_file.lines);
        // The map points into the lines freed just above, so it has to be emptied along with them.
        corpus_aliases.clear();
        script_test::reset();
        // The script depends on the seed alone, so a seed gives the same commands typed and as an
        // event body. Every third seed (0, 3, 6 and so on) becomes a multi-line alias, the others
        // a single line.
        CorpusGen g{(uint32_t)seed * 2654435761u + 1};
        std::string typed;
        if (seed % 3 == 0) {
            // A multi-line alias: statements and blocks spread over lines.
            std::vector<std::string> lines = {"body {"};
            for (int n = 2 + g.pick(4); n > 0; n--)
                lines.push_back("  " + g.statement());
            if (g.pick(2)) {
                lines.push_back("  if (" + g.condition() + ") {");
                lines.push_back("    " + g.block());
                lines.push_back("  }");
                lines.push_back("  else {");
                lines.push_back("    " + g.block());
                lines.push_back("  }");
            }
            if (g.pick(3) == 0)
                lines.push_back("  return " + g.expr());
            lines.push_back("}");
            // The source goes into the transcript as well, so a change in the generator alters the
            // digest even when the output stays the same.
            for (auto &l : lines)
                corpus_log += "line " + l + "\n";
            alias(lines);
            // The last echo shows whether the caller carries on once the alias has ended,
            // including by its optional return.
            typed = "//set %h 2 | body p1 p2 p3 | echo -s after";
        } else {
            typed = "//set %h 2 | " + g.block();
        }
        int result;
        if (event) {
            EventContext ev{};
            strcpy(ev.name, "TEXT");
            ev.number = 67;
            ev.numeric = -1;
            strcpy(ev.nick, "peer");
            strcpy(ev.channel, "#c");
            strcpy(ev.text, "p1 p2 p3");
            ev.conn = scene.conn;
            // Drops the two leading slashes: "//set %h 2" becomes "set %h 2".
            std::string body = typed.substr(2);
            corpus_log += "event " + body + "\n";
            result = script_run_command(scene.status->hwnd, body.c_str(), "p1 p2 p3", 2, &ev, nullptr, scene.conn);
            if (ev.halted)
                corpus_log += "halted\n";
        } else {
            corpus_log += "run " + typed + "\n";
            result = script_run_command(scene.status->hwnd, typed.c_str(), "p1 p2 p3", 0, nullptr, nullptr, scene.conn);
        }
        corpus_log += "result " + std::to_string(result) + "\n";
        // Logs what is left in the variables file, so a wrong assignment shows even if the script
        // never echoes it.
        for (TextLine *l = corpus_vars_file.lines; l; l = l->next)
            corpus_log += std::string("var ") + l->text + "\n";
        return corpus_log;
    }
};

// Xors in each byte and then multiplies, wrapping at 64 bits. The start value and the multiplier
// are baked into the stored tables, so changing either invalidates every entry. Reading bytes as
// unsigned keeps those above 0x7f from being sign-extended on platforms where char is signed.
uint64_t corpus_digest(const std::string &text)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Hand-picked cases with their whole transcripts: what the digests below stand for.
const struct {
    // In the first case %i goes 1, 2, 3: 1 is echoed, 2 hits continue, 3 is echoed. The test 3 < 3
    // then fails and leaves 3 and 3 in $v1 and $v2.
    const char *line;
    // Must match exactly, newlines included. Text that arrives through script_print starts with
    // "print ", which tells an error message from an echo.
    const char *transcript;
} corpus_worked[] = {
    {"//var %i = 0 | while (%i < 3) { inc %i | if (%i == 2) continue | echo -s %i } | echo -s end $v1 $v2",
     "echo -s 1\necho -s 3\necho -s end 3 3\n"},
    {"//var %i = 0 | while (1) { inc %i | if (%i > 2) break } | echo -s %i", "echo -s 3\n"},
    {"//if ((a == b) || (1 < 2)) echo -s y | else echo -s n", "echo -s y\n"},
    {"//set %g x | echo -s $gettok(a b c,2,32) $+ %g [ %g ] $len(%g)", "echo -s bx x 1\n"},
    {"//goto two | :one | echo -s one | :two | echo -s two", "echo -s two\n"},
    {"//var %w = 0 | while (%w < 2) inc %w | echo -s %w", "echo -s 2\n"},
    {"//if (1 < ) echo x", "print * /if: invalid format\n"},
};

TEST_F(Corpus, WorkedCasesGiveTheirTranscripts)
{
    for (const auto &c : corpus_worked) {
        // Log, variables and scene state start afresh for each line, so the order of the table
        // does not matter.
        corpus_log.clear();
        list_free(&corpus_vars_file.lines);
        var_clear_index(1);
        script_test::reset();
        script_run_command(scene.status->hwnd, c.line, nullptr, 0, nullptr, nullptr, scene.conn);
        EXPECT_EQ(corpus_log, c.transcript) << c.line;
    }
}

// The digests of the generated cases' transcripts, four cases to a row: typed, and as event
// bodies.
const uint64_t corpus_digests[] = {
#include "script/corpus_digests.inc"
};
// Entry n belongs to seed n, as in the typed table, so entries cannot be reordered.
const uint64_t corpus_event_digests[] = {
#include "script/corpus_event_digests.inc"
};

void corpus_check(Corpus &c, const uint64_t *digests, int count, bool event)
{
    const char *print_env = getenv("QUIB_CORPUS_PRINT");
    // True only in the test whose kind was asked for: "event" selects the event bodies, any other
    // value the typed cases. The other test then returns without comparing anything.
    bool print = print_env && (strcmp(print_env, "event") == 0) == event;
    // Takes precedence over printing and skips the comparison in both tests. "e12" shows case 12
    // as an event body, "12" shows it typed.
    if (const char *show = getenv("QUIB_CORPUS_SHOW")) {
        if ((show[0] == 'e') == event)
            printf("%s", c.run_case(atoi(show + (event ? 1 : 0)), event).c_str());
        return;
    }
    if (print_env && !print)
        return;
    int differ = 0;
    // Printing covers 1600 seeds whatever the size of the present table, which lets a table be
    // regenerated from nothing; four to a row, that is 400 rows.
    for (int seed = 0; seed < (print ? 1600 : count); seed++) {
        std::string t = c.run_case(seed, event);
        uint64_t d = corpus_digest(t);
        if (print) {
            printf("0x%016llxull,%s", (unsigned long long)d, seed % 4 == 3 ? "\n" : " ");
            continue;
        }
        // differ counts every mismatch, but only the first five print their transcripts; the total
        // shows in the check after the loop.
        if (d != digests[seed] && differ++ < 5)
            ADD_FAILURE() << "case " << seed << " gives another transcript:\n" << t;
    }
    EXPECT_EQ(differ, 0);
    if (!print) {
        // An empty or cut-off table would otherwise pass with little or nothing compared.
        EXPECT_GE(count, 1000);
    }
}

TEST_F(Corpus, GeneratedScriptsGiveTheRecordedTranscripts)
{
    // The count comes from the array itself, so it follows the included table when that grows.
    corpus_check(*this, corpus_digests, (int)(sizeof corpus_digests / sizeof corpus_digests[0]), false);
}

TEST_F(Corpus, GeneratedEventBodiesGiveTheRecordedTranscripts)
{
    corpus_check(*this, corpus_event_digests,
                 (int)(sizeof corpus_event_digests / sizeof corpus_event_digests[0]), true);
}

}  // namespace
