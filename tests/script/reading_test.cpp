// Statements with identifier calls and joins run from their reading, without token lists: each
// must give exactly what the token evaluator gives the same words. A "$null" at the end of each
// statement (an identifier the reading does not take, whose empty value is left out) sends the
// same statement through the token evaluator, so every case runs both ways, typed and in an
// event.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "core/text.h"
#include "events/event.h"
#include "events/services.h"
#include "identifiers/reading.h"
#include "irc/services.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/script_fixture.h"
#include "script/services.h"
#include "script/vars.h"
#include "win/window.h"

namespace {

std::string reading_log;
ScriptFile reading_vars;

// Every command's words go to the log, then its own handler runs.
int reading_handler(const CommandEntry *e, CommandContext *c)
{
    reading_log += "cmd";
    for (int i = 0; c->words[i]; i++)
        reading_log += std::string(" [") + c->words[i] + "]";
    reading_log += "\n";
    return strcmp(c->words[0], "echo") == 0 || !e->fn ? 1 : e->fn(c);
}

struct Reading : ::testing::Test {
    script_test::Scene scene;

    void SetUp() override
    {
        script_test::reset();
        script_print = [](HWND, const char *t, uint32_t) { reading_log += std::string("print ") + t + "\n"; };
        script_hooks.run_handler = reading_handler;
        script_hooks.break_pressed = [] { return 0; };
        reading_vars = ScriptFile{};
        reading_vars.kind = 1;
        script_hooks.variables_file = [] { return &reading_vars; };
        script_hooks.scriptfile_is_valid = [](const void *f) { return f == &reading_vars ? 1 : 0; };
        scene.open(0x77a);
    }
    void TearDown() override
    {
        scene.close();
        list_free(&reading_vars.lines);
        var_clear_index(1);
        script_hooks_reset();
    }
    // The log of a statement run after the variables are set, typed or as a TEXT event body,
    // with the variables it left.
    std::string run(const std::string &statement, bool event)
    {
        reading_log.clear();
        list_free(&reading_vars.lines);
        var_clear_index(1);
        script_test::reset();
        std::string long_word(3000, 'w');
        std::string setup = "set %s a  b c | set %n 3 | set %e | set %long " + long_word + " | ";
        if (event) {
            EventContext ev{};
            strcpy(ev.name, "TEXT");
            ev.number = 67;
            ev.numeric = -1;
            strcpy(ev.nick, "peer");
            strcpy(ev.channel, "#c");
            strcpy(ev.text, "p1 p2 p3");
            ev.conn = scene.conn;
            script_run_command(scene.status->hwnd, (setup + statement).c_str(), "p1 p2 p3", 2, &ev, nullptr,
                               scene.conn);
        } else {
            script_run_command(scene.status->hwnd, ("//" + setup + statement).c_str(), "p1 p2 p3", 0, nullptr,
                               nullptr, scene.conn);
        }
        for (TextLine *l = reading_vars.lines; l; l = l->next)
            reading_log += std::string("var ") + l->text + "\n";
        return reading_log;
    }
};

const char *const reading_cases[] = {
    "echo $gettok(a b c,2,32) $+ - $+ %n",
    "echo $upper($lower(AbC)) x $len(%s)",
    "echo $left(abcdef,$len(%s)) $+ $right(xyz,-1)",
    "echo $mid(%s,2,3) | echo $mid(%s,2)",
    "echo $gettok(  a   b  c  ,  2 , 32 ) end",
    "echo $upper(a $+ b) $upper(a $len(%s) %s)",
    "echo $upper({ a }) $upper([ a ])",
    "echo $len() $upper( ) $gettok(,1,32) z",
    "echo x $+ $upper(%e) $+ y %e $+ $lower(Q)",
    "echo $1 $2- $+ $3 $upper($1 $2)",
    "echo $replace(a.b.c,.,-) $chr(65) $asc(A) $round(2.567,2) $base(255,10,16)",
    "echo $numtok(a b c,32) $addtok(a b,c,32) $deltok(a b c,2,32) $findtok(a b c,b,1,32)",
    "echo $upper((a,b)) $upper(a(b) c)",
    "echo $upper(a)b $upper($gettok(a,1,32)))",
    "echo $upper(%s $+ %n) $upper(%s $+ , $+ %n)",
    "echo $gettok(a,1) after",
    "echo $left(a,1,2) after",
    "echo $mid(abc) after",
    "echo $len($gettok(a,1)) $upper($left(a,1,2,3))",
    "echo $upper(x,y) $calc(1 + %n) $null z",
    // $calc: its names evaluated as words, the joined pieces computed.
    "echo $calc(%n % 2 + 1) $calc(%n*2) $calc((%n + 1) ^ 2 / 3) $calc(-%n) $calc(2 ^ -1) z",
    "echo $calc(%e + 1) $calc(%s) $calc($len(%s) * 2) $calc(1.5 + $gettok(1 2,2,32)) $calc(%n / 0)",
    "echo $calc(1 + %long) $calc(%long %long) $calc($+ 1) $calc([ 1 ]) $calc($1 + $2) $calc(#$1)",
    "echo $calc(1,2) $calc( ) $calc(007 + 0.50) $calc(123456789012345678 + 1) $calc(=$nick + 1)",
    "set -l %x $gettok(a b c,$calc(%n % 3 + 1),32) $+ - $+ %n | echo %x",
    "if ($calc(%n + 1) == 4) echo four $v1 | unset %e $calc(%n + 1) | echo %n",
    "echo %long $+ %long",
    "echo %long %long",
    "echo $upper(%long) $+ $upper(%long)",
    "echo $upper(%long $long) $+ x",
    "echo $upper(a) $$upper(b) #$upper(c) $~upper(d) $upper(e).x",
    "echo =$nick $upper(=$nick)",
    "echo $+ a b",
    "echo $replace(a,a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s)",
    "set %x $upper(%s) | echo %x",
    "set -l %x $gettok(%s,2,32) $+ %n | echo %x",
    "set %x $upper(%y) %z | echo %x",
    "inc %n $len(%s) | echo %n",
    "unset %e $upper(%s) | echo %s",
    "set -u0 $upper(%x) %y",
    "timer 1 0 echo $upper(%s)",
    // Bracket groups: evaluated before the other words.
    "echo [ %n ] $+ x [ $upper(a) ] y",
    "echo %s. $+ [ %n ] | echo [ $1 $2 ] $+ [ a ]",
    "echo $left(a,1,2) [ $gettok(a,1) ]",
    "echo [ $left(a,1,2) ] $gettok(a,1)",
    "unset [ %e ] %n | echo %n | set %v n | unset [ %v ] | echo %n %v",
    "set [ %x ] 5 | echo %x | inc [ %x ] | echo %x",
    "echo [ %long ] $+ [ %long ]",
    "echo [ ] x | echo [ [ a ] ] | echo [ a $+ b ] | echo a ] [ b",
    "echo [ $upper(a ] b) | echo $upper(a [ b ])",
    "echo [[ a ]]",
    // Words that are all their own values.
    "echo plain  words | inc %n | echo %n",
    "echo   a{ }a x] {a} -a  a,b (c) 1.5 ",
    "echo =$nick word =#$x z | echo =$ =#",
    "echo plain | echo %n | echo plain again | inc %n | echo plain",
    "echo a { b | echo } c | echo d }",
    "set  x  plain   spaced | set y one two ",
    "set -l %q plain | echo %q | unset %q %e | echo %q %e",
    // Conditions: their comparisons are read too.
    "if (%n == 3) echo yes $v1 $v2 | else echo no",
    "if ($len(%s) > 3) echo long $v1 | else echo short $v2",
    "if ($gettok(%s,2,32) $+ x == bx) echo joined $v1",
    "if (%e) echo e | elseif ($upper(%s)) echo s $v1 $v2",
    "if ($upper(a b) iswm A*) echo w $v1 $v2",
    "if (%n !isnum 1-5) echo n | else echo m $v1 $v2",
    "if (%n isnum) echo num $v1 $v2",
    "if ($left(abc,1) == a b) echo no | elseif (a b == a  b) echo two words $v1",
    "if ( %n == 3 ) echo spaced | if (%n == 3 ) echo right",
    "if ($1 == p1) { echo pos $v1 } | else { echo other }",
    "if (%n == $upper(%e)) echo empty | else echo x $v2",
    "var %i = 1 | while (%i <= $len(%s)) { echo $mid(%s,%i,1) | inc %i }",
    "set %k 1 | while ($gettok(a b c,%k,32)) { echo $v1 | inc %k } | echo %k",
    "set %k 0 | while (%k < 3) inc %k | echo %k",
    "if ($gettok(a,1) == a) echo x",
    "if (%long $+ %long == x) echo x",
    "if (%long %long == x) echo x",
    "if (%long == %long) echo same",
    "if ((%n == 3)) echo nested | if (%n == 3 && 1) echo and",
    "if (a $+ == b) echo x | if (a == $+ b) echo y",
    "if (=$nick == peer) echo nick $v1",
    "if ($upper(%s) isin A B C D) echo isin $v1",
    "if ($len( ) == 0) echo x | if (%n === 3) echo cs",
    "while (%n < 3) { inc %n } | if (%n == 3) echo three $v1",
    "if ([ %n ] == 3) echo yes $v1 | if (3 == [ $len(%s) ]) echo no $v2",
    "if ($left(a,1,2) == [ $gettok(a,1) ]) echo x",
    "if ([ %n == 3 ]) echo inside",
    // A right operand that is a fixed word, in every form a number takes and some it does not.
    "if (%n == 3.0) echo a $v2 | if (%n < 1e3) echo b | if (%n > -2) echo c | if (%n == +3) echo d",
    "if (%n < 0010) echo e | if (%n < 12345678901234567) echo f | if (%n // 6) echo g | if (%n \\ 7) echo h",
    "if (%n < abc) echo i | if (%s > 5) echo j | if (%e < 5) echo k | if (%e == 0) echo l",
    "if (%n == 3.) echo m | if (%n == .) echo n | if (%n == -) echo o | if (%n == 1.2.3) echo p",
    "if (%n >= 3) echo q | if (%n <= 2.9) echo r | if (%n != 3) echo s | if (%n !< 3) echo t",
    // A local counter compared as a number, until its text is no number.
    "var %c = 1 | while (%c <= 3) { echo %c $v1 $v2 | inc %c } | echo %c $v1 | if (%c === 4) echo cs",
    "var %c = 5 | if (%c < 10) echo a | set -l %c abc | if (%c < 10) echo b $v1 | else echo c $v1",
    "var %c = -1 | if (%c !> 0) echo n $v1 | set -l %c +7 | if (%c == 7) echo p $v1 | set -l %c  7 | if (%c == 7) echo q",
    "var %c = 0 | if (%c // 6) echo d | if (%c isnum) echo i | set -l %c 1.50 | if (%c == 1.5) echo f $v1",
};

// A condition's comparison with "$null" before the parenthesis that closes it.
std::string reading_condition_through_tokens(const std::string &part)
{
    size_t at = part.find_first_not_of(' ');
    for (const char *k : {"if (", "elseif (", "while ("}) {
        if (part.compare(at, strlen(k), k) != 0)
            continue;
        int depth = 0;
        for (size_t i = at + strlen(k) - 1; i < part.size(); i++) {
            depth += part[i] == '(' ? 1 : part[i] == ')' ? -1 : 0;
            // The word that balances the parenthesis ends the comparison at its last ")".
            if (depth <= 0 && (i + 1 == part.size() || part[i + 1] == ' ')) {
                size_t close = part.rfind(')', i);
                return part.substr(0, close) + " $null" + part.substr(close);
            }
        }
    }
    return part;
}

// The statements with "$null" at their ends, and in their comparisons, for the token evaluator.
std::string reading_through_tokens(const std::string &statement)
{
    std::string out;
    size_t from = 0;
    while (from < statement.size()) {
        size_t bar = statement.find(" | ", from);
        std::string part = statement.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
        if (!out.empty())
            out += " | ";
        std::string read = reading_condition_through_tokens(part);
        size_t last = part.find_last_not_of(' ');
        if (read != part || part.compare(part.find_first_not_of(' '), 4, "else") == 0 || part[last] == '}')
            out += read;  // a block's brace stays the last word
        else
            out += part + " $null";
        from = bar == std::string::npos ? statement.size() : bar + 3;
    }
    return out;
}

TEST_F(Reading, StatementsGiveWhatTheTokenEvaluatorGives)
{
    for (const char *statement : reading_cases) {
        for (bool event : {false, true}) {
            std::string read = run(statement, event);
            std::string tokens = run(reading_through_tokens(statement), event);
            EXPECT_EQ(read, tokens) << statement << (event ? " (event)" : "");
        }
    }
}

// Each handler the reading calls finds the value buffer holding the longer answer of the one
// before, with only its start emptied: it must give what the token evaluator gives over a
// cleared buffer.
TEST_F(Reading, HandlersAfterALongerValueGiveWhatTheTokenEvaluatorGives)
{
    const char *const calls[] = {
        "$gettok(a b c,2,32)", "$gettok(a b c,0,32)", "$gettok(a b c,2-,32)", "$numtok(a b c,32)",
        "$deltok(a b c,2,32)", "$puttok(a b c,z,2,32)", "$addtok(a b,c,32)", "$instok(a b,z,1,32)",
        "$findtok(a b c,c,1,32)", "$matchtok(ab cd,c,1,32)", "$remtok(a b c,b,1,32)", "$reptok(a b,b,z,1,32)",
        "$len(abc)", "$left(abcdef,2)", "$right(abcdef,-4)", "$mid(abcdef,2,1)", "$pos(abcb,b,2)",
        "$count(abcb,b)", "$replace(abc,b,z)", "$remove(abc,b)", "$str(ab,2)", "$upper(a)", "$lower(B)",
        "$asc(A)", "$chr(66)", "$+(a,b)", "$abs(-2)", "$sqrt(9)", "$int(2.5)", "$cos(0)", "$round(1.26,1)",
        "$and(6,3)", "$or(4,1)", "$not(0)", "$biton(0,2)", "$isbit(2,2)", "$base(15,10,16)",
        "$mask(n!u@h.c,2)", "$inrect(1,1,0,0,5,5)", "$inellipse(1,1,0,0,5,5)",
        "$inroundrect(1,1,0,0,5,5,1,1)", "$inpoly(1,1,0,0,5,0,0,5)", "$onpoly(0,0,1,1,1,0,0,1,1,1,0,1,0,0,1,1)",
        "$calc(1 + 2)", "$gettok(,1,32)", "$left(a,0)",
    };
    for (const char *call : calls) {
        std::string statement = std::string("echo $str(x,300) ") + call + " $len(" + call + ")";
        std::string read = run(statement, false);
        std::string tokens = run(reading_through_tokens(statement), false);
        EXPECT_EQ(read, tokens) << statement;
    }
}

// A $calc whose values are plain numbers is computed from its pieces lexed once: every pass of
// a loop, with values of every length and values that stop being plain numbers, gives what the
// token evaluator gives.
TEST_F(Reading, CalcOfNumbersGivesWhatTheTokenEvaluatorGives)
{
    const char *const cases[] = {
        "var %i = 0 | while (%i < 12) { echo $calc(%i % 5 - 2) $calc(%i ^ 2 / 3) $calc(-%i * (%n + 1)) | inc %i }",
        "var %i = 0 | while (%i < 9) { echo $calc(%i / (%i - 4)) $calc(%i % 0) $calc(%n %i) $calc(%i %) | inc %i }",
        "var %v = 1 | var %i = 0 | while (%i < 8) { echo $calc(%v + 0.5) $calc(%v * %n) | set -l %v $gettok(2 x 1.5 . 1e2 -3 $+ 007 $+ 99999999999999999,$calc(%i + 1),32) | inc %i }",
        "var %i = 0 | while (%i < 6) { echo $calc(%i + $len(%s) - $gettok(1 22 333,2,32)) $calc($+ %i) $calc(%i $+ 1) | inc %i }",
        "var %i = 1 | while (%i < 7) { echo $calc(2 ^ %i ^ -1) $calc(%i.5 * 2) $calc(.%i + 1.) $calc((%i)) | inc %i }",
        "var %i = 0 | while (%i < 3) { echo $calc(%i + %e) $calc(%e) $calc(%i %s) $calc(%i + $1) | inc %i }",
    };
    for (const char *statement : cases) {
        for (bool event : {false, true}) {
            std::string read = run(statement, event);
            std::string tokens = run(reading_through_tokens(statement), event);
            EXPECT_EQ(read, tokens) << statement << (event ? " (event)" : "");
        }
    }
    std::string first = run(cases[0], false);
    EXPECT_NE(first.find("cmd [echo] [-2] [0] [0]\ncmd [inc] [%i]\ncmd [echo] [-1] [0.333333] [-4]\n"), std::string::npos) << first;
}

// A "set -l" whose command is the program's own stores its value without the command's split
// of the words: it leaves what the command leaves, computed, as text, or refused.
TEST_F(Reading, LocalSetsLeaveWhatTheCommandLeaves)
{
    ScriptHooks mine = script_hooks;
    script_hooks_reset();
    mine.run_handler = script_hooks.run_handler;
    script_hooks = mine;
    const char *const values[] = {
        "a b c", "1 + 2", "7 % 0", "2 ^ 9999", "10 ^ 300", "3 / 4", "9 & 12", "1 + 2 3", "- 1 2", "1 +  2",
        "x", "", "%e", "%e a", "%s", "$upper(%s) x", "%n * 2", "$gettok(a b c,2,32) $+ - $+ %n", "%n $+ .5 - 1",
        "[ %n ] + 1", "$calc(%n % 2) * %n", "$chr(32) $+ a", "a $+ $chr(32)", "1 $+ $chr(32) $+ $chr(32) $+ + 2",
        "a $str($chr(32),9) $+ b",
    };
    for (const char *v : values) {
        for (bool event : {false, true}) {
            // The second pass stores from the statement's reading.
            std::string statement = std::string("var %y = 1 | while (%y < 3) { set -l %x ") + v +
                                    " | set %out $+ %y $len(%x) < $+ %x $+ > | set -l %x 2 + %y | set %two %x | inc %y }";
            std::string read = run(statement, event);
            std::string tokens = run(reading_through_tokens(statement), event);
            EXPECT_EQ(read, tokens) << statement << (event ? " (event)" : "");
        }
    }
    std::string own = run("var %y = 1 | set -l %x 1 + 2 | set %out %x | set -l %x 2 ^ 9999 | set %none %x", false);
    EXPECT_NE(own.find("var %out 3\nvar %none\n"), std::string::npos) << own;
}

// A statement ending in "$&" gives what the joined text gives, wherever it stands: joined
// when the line is read, or by the run where the words or the statements' kinds would change.
TEST_F(Reading, JoinsGiveWhatTheJoinedTextGives)
{
    const struct {
        const char *with_join;
        const char *joined;
    } cases[] = {
        {"echo a $& | echo b", "echo a echo b"},
        {"echo a $& | echo b $& | echo c", "echo a echo b echo c"},
        {"echo a | echo b $&  | echo c | echo d", "echo a | echo b echo c | echo d"},
        {"if (%n == 3) $& | echo yes $v1", "if (%n == 3) echo yes $v1"},
        {"if (%n == 4) { echo a $& | } | echo after", "if (%n == 4) { echo a } | echo after"},
        {"if (%n == 3) { echo a $& | } | echo after", "if (%n == 3) { echo a } | echo after"},
        {"if (%n == 4) { echo a $& | } | else echo b", "if (%n == 4) { echo a } | else echo b"},
        {"var %i = 0 | while (%i < 2) { inc %i | echo x $& | %i } | echo done",
         "var %i = 0 | while (%i < 2) { inc %i | echo x %i } | echo done"},
        {"echo $upper(a) $& | $+ b", "echo $upper(a) $+ b"},
        {"echo a$& | b", "echo ab"},
        {";c $& | echo x", ";c echo x"},
        {"echo a $& | while (%n < 4) inc %n | echo %n", "echo a while (%n < 4) inc %n | echo %n"},
        {"echo $& | echo b", "echo echo b"},
        {"$& | echo b", "echo b"},
        {"echo a $&", "echo a"},
        {"echo a $& | echo b $& x | c", "echo a echo b $& x | c"},
    };
    for (const auto &c : cases) {
        for (bool event : {false, true}) {
            std::string joined = run(c.joined, event);
            EXPECT_EQ(run(c.with_join, event), joined) << c.with_join << (event ? " (event)" : "");
        }
    }
}

// What a few of them give, so that both ways agreeing on nonsense shows.
TEST_F(Reading, StatementsGiveTheirValues)
{
    const struct {
        const char *statement;
        const char *log;
    } cases[] = {
        {"echo $gettok(a b c,2,32) $+ - $+ %n", "cmd [echo] [b-3]\n"},
        {"echo $gettok(  a   b  c  ,  2 , 32 ) end", "cmd [echo] [b] [end]\n"},
        {"echo x $+ $upper(%e) $+ y %e $+ $lower(Q)", "cmd [echo] [xy] [q]\n"},
        {"echo $1 $2- $+ $3 $upper($1 $2)", "cmd [echo] [p1] [p2] [p3p3] [P1] [P2]\n"},
        {"set -l %x $gettok(%s,2,32) $+ %n | echo %x", "cmd [set] [-l] [%x] [b3]\ncmd [echo] [b3]\n"},
        {"echo $gettok(a,1) after", "print * Too few parameters: $gettok\n"},
        {"echo %long %long", ""},
    };
    for (const auto &c : cases) {
        std::string log = run(c.statement, false);
        // The set-up's own commands come first.
        size_t at = log.find("cmd [set] [%long]");
        ASSERT_NE(at, std::string::npos);
        std::string own = log.substr(log.find('\n', at) + 1);
        own = own.substr(0, own.find("var "));
        if (!*c.log)
            EXPECT_NE(own.find("print * "), std::string::npos) << c.statement;
        else
            EXPECT_EQ(own, c.log) << c.statement;
    }
}

// The statements the reading takes, and those it leaves to the token evaluator.
TEST_F(Reading, ReadsOnlyWhatItCanRunExactly)
{
    const struct {
        const char *text;
        int read;
    } cases[] = {
        {"echo $gettok(a b c,2,32) $+ - $+ %i", 1},
        {"echo $upper($lower(a $+ b)) $1 $2-", 1},
        {"set -l %t $left(%x,2)", 1},
        {"echo $upper(a)b", 0},         // text after the closing parenthesis
        {"echo $upper(a).x", 0},        // a property
        {"echo $upper(a", 0},           // no closing parenthesis
        {"echo [ $upper(a) ] [ %x $1 ]", 1},
        {"echo [ ]", 0},                // an empty group
        {"echo [ [ a ] ]", 0},          // groups inside groups
        {"echo [ a $+ b ]", 0},         // a join inside a group joins raw texts
        {"echo [ a", 0},
        {"echo a ]", 0},
        {"echo $upper(a [ b ])", 0},
        {"echo $upper($+ a)", 0},       // a join without a word on its left
        {"echo a $+", 0},
        {"echo a $+ $+ b", 0},
        {"echo $calc(1+2) $calc(%x % 3 + $len(a))", 1},  // its pieces read as words
        {"echo $calc(1,2)", 0},         // a malformed $calc is the token evaluator's to report
        {"echo $calc( )", 0},
        {"echo $calc($me + 1)", 0},     // a piece the reading does not take
        {"echo $calc($len(a b) + 1)", 0},
        {"echo $iif(1,a,b)", 0},        // handlers that rework the token list
        {"echo $eval(%x,2)", 0},
        {"echo $me $null", 0},          // answered by the evaluator itself
        {"echo $$upper(a) #$upper(a)", 0},
        {"echo $* $!", 0},
        {"echo $upper({ a })", 0},
        {"timer 1 0 echo %x", 0},       // variables whose reading depends on the words around them
        {"sockread %x $upper(a)", 0},
        {"set $upper(a) %x", 0},
    };
    for (const auto &c : cases) {
        IdfReading *r = idf_reading_make(c.text);
        EXPECT_EQ(r != nullptr, c.read != 0) << c.text;
        idf_reading_free(r);
    }
}

// A reading made over another one (the caches read new statements over their old records)
// must be what a fresh reading of the same text is, whatever the old one held or whether it
// failed.
TEST_F(Reading, ReadingOverAnotherIsAFreshReading)
{
    const char *const texts[] = {
        "echo $calc(%x % 3 + $len(a)) [ %y ] $+ z",
        "set -l %t $left(%x,2)",
        "echo $upper(a",  // fails: the next is read over a failed one
        "echo plain words",
        "echo =$nick $1 $2-",
        "unset %a [ %b ]",
        "echo $gettok(a b c,2,32) $+ - $+ %i",
        "timer 1 0 echo %x",  // fails
        "echo",
    };
    const char *const conditions[] = {"%i < 10", "[ %x ] == 1", "a ==", "$len(%s) $+ x !isin abc", "%x", "a b c"};
    auto same = [](const IdfReading *fresh, const IdfReading *over, const char *text) {
        ASSERT_EQ(fresh != nullptr, over != nullptr) << text;
        if (!fresh)
            return;
        const char *n1 = nullptr, *n2 = nullptr;
        int neg1 = 0, neg2 = 0;
        EXPECT_EQ(idf_reading_steps(fresh), idf_reading_steps(over)) << text;
        EXPECT_EQ(idf_reading_calls(fresh), idf_reading_calls(over)) << text;
        EXPECT_EQ(idf_reading_event_words(fresh), idf_reading_event_words(over)) << text;
        EXPECT_EQ(idf_reading_name_fixed(fresh), idf_reading_name_fixed(over)) << text;
        EXPECT_EQ(idf_reading_set_local(fresh, &n1), idf_reading_set_local(over, &n2)) << text;
        EXPECT_EQ(idf_reading_operator(fresh, &neg1), idf_reading_operator(over, &neg2)) << text;
        EXPECT_EQ(neg1, neg2) << text;
        char a[BUF_LINE], b[BUF_LINE];
        size_t f1 = 0, t1 = 0, f2 = 0, t2 = 0;
        int c1 = idf_reading_constant(fresh, a, &f1, &t1), c2 = idf_reading_constant(over, b, &f2, &t2);
        EXPECT_EQ(c1, c2) << text;
        if (c1 && c2) {
            EXPECT_STREQ(a, b) << text;
            EXPECT_EQ(f1, f2) << text;
            EXPECT_EQ(t1, t2) << text;
        }
    };
    for (int kind = 0; kind < 2; kind++) {
        const char *const *list = kind ? conditions : texts;
        size_t n = kind ? std::size(conditions) : std::size(texts);
        IdfReading *spare = nullptr;
        // Each text read over each other one, statements and conditions alike.
        for (size_t before = 0; before < n; before++)
            for (size_t i = 0; i < n; i++) {
                IdfReading *old = kind ? idf_reading_condition(list[before]) : idf_reading_make(list[before]);
                if (!old)
                    old = idf_reading_make("echo $upper(a) $+ %x [ %y ]");
                spare = old;
                IdfReading *fresh = kind ? idf_reading_condition(list[i]) : idf_reading_make(list[i]);
                IdfReading *over = kind ? idf_reading_condition(list[i], &spare) : idf_reading_make(list[i], &spare);
                same(fresh, over, list[i]);
                // A reading made takes the spare; a failed one leaves it there.
                EXPECT_EQ(spare == nullptr, over != nullptr) << list[i];
                if (over) {
                    EXPECT_EQ(over, old) << list[i];
                }
                idf_reading_free(fresh);
                idf_reading_free(over);
                idf_reading_free(spare);
            }
    }
}

// Statements met once each, more of them than the statement caches hold, of shapes that take
// turns: every record is read over one that a statement of another shape left (other words,
// another count of statements, a condition, a command's kept split), and must give what its own
// statement gives. A line met again among them still runs from its record.
TEST_F(Reading, StatementsReadOverOthersGiveTheirOwnValues)
{
    script_run_command(scene.status->hwnd, "set %n 0", nullptr, 0, nullptr, nullptr, scene.conn);
    long n = 0;
    std::string got, want;
    for (int i = 0; i < 10000; i++) {
        const std::string s = std::to_string(i);
        std::string line;
        switch (i % 6) {
        case 0:
            line = "echo w" + s + " $+ x " + s;
            want += "cmd [echo] [w" + s + "x] [" + s + "]\n";
            break;
        case 1:
            line = "inc %n " + s + " | echo %n";
            n += i;
            want += "cmd [echo] [" + std::to_string(n) + "]\n";
            break;
        case 2:
            line = "echo $gettok(a b c," + std::to_string(i % 3 + 1) + ",32) " + s;
            want += std::string("cmd [echo] [") + "abc"[i % 3] + "] [" + s + "]\n";
            break;
        case 3:
            line = "if ($calc(" + s + " % 2) == 0) echo even " + s + " | else echo odd " + s;
            want += std::string("cmd [echo] [") + (i % 2 ? "odd" : "even") + "] [" + s + "]\n";
            break;
        case 4:
            line = "set -l %v " + s + " | echo $calc(%v * 2) %v plain " + s;
            want += "cmd [echo] [" + std::to_string(2L * i) + "] [" + s + "] [plain] [" + s + "]\n";
            break;
        default:
            line = "dec %n | echo %n";  // the same line every time
            n -= 1;
            want += "cmd [echo] [" + std::to_string(n) + "]\n";
            break;
        }
        reading_log.clear();
        script_run_command(scene.status->hwnd, line.c_str(), nullptr, 1, nullptr, nullptr, scene.conn);
        // Only the echoes: how the other commands are reached may differ.
        for (size_t at = 0; at < reading_log.size();) {
            size_t end = reading_log.find('\n', at);
            std::string one = reading_log.substr(at, end - at + 1);
            if (one.compare(0, 10, "cmd [echo]") == 0)
                got += one;
            at = end + 1;
        }
        if (got != want) {
            ADD_FAILURE() << "statement " << i << ": " << line << "\n" << reading_log;
            break;
        }
    }
}

// The comparisons the reading takes, and those it leaves to the token evaluator; the operator
// is the first word after the first that is one, outside any identifier's parentheses.
TEST_F(Reading, ConditionsReadOnlyWhatTheyCanTestExactly)
{
    const struct {
        const char *text;
        int read;
        int has_operator;
    } cases[] = {
        {"%i < 10", 1, 1},
        {"$gettok(a == b,1,32) == a", 1, 1},  // the "==" inside the call is an argument
        {"== == ==", 1, 1},                   // the second word is the operator
        {"%x", 1, 0},
        {"$len(%s) $+ x !isin abc", 1, 1},
        {"a b c", 1, 0},
        {"a $+ == b", 0, 0},                  // a join would take the operator in
        {"a == $+ b", 0, 0},
        {"a ==", 0, 0},                       // no right operand: the token evaluator's error
        {"a == b && c", 0, 0},                // the comparison ends at "&&"
        {"a || b", 0, 0},
        {"a { b", 0, 0},
        {"$v1 == 1", 0, 0},                   // answered by the evaluator itself
        {"!%x", 0, 0},                        // negated by the evaluator
        {"[ %x ] == 1", 1, 1},
        {"[ %x == 1 ]", 0, 0},
    };
    for (const auto &c : cases) {
        IdfReading *r = idf_reading_condition(c.text);
        EXPECT_EQ(r != nullptr, c.read != 0) << c.text;
        if (r) {
            int negated = 0;
            EXPECT_EQ(idf_reading_operator(r, &negated) >= 0, c.has_operator != 0) << c.text;
        }
        idf_reading_free(r);
    }
}

}  // namespace
