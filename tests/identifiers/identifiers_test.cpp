/*
 * Checks identifier evaluation, calculation, base conversion and text wrapping by running small
 * script texts and comparing the answers. The fixture puts a stack connection and a bare status
 * window record at the head of the global lists, so evaluation finds a nick, prefix symbols and a
 * place to print errors. Tests pass text through eval(), which yields the evaluated text or
 * "<failed>", while printed errors collect in a shared list read by last_error(). Calculator,
 * converter and wrapping routines are also called directly. Since hooks and lists are global,
 * SetUp must install them before a test and TearDown must undo them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/process.h"
#include "core/resstr.h"
#include "core/trace.h"
#include "core/text.h"
#include "events/services.h"
#include "identifiers/builtins.h"
#include "identifiers/eval.h"
#include "identifiers/idf_cases.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"
#include "script/vars.h"
#include "win/window.h"

namespace {

// One list shared through a function, so the print callback, a lambda without captures, can reach
// it. SetUp clears it, otherwise errors of an earlier test would be read as new ones.
std::vector<std::string> &printed_lines()
{
    static std::vector<std::string> p;
    return p;
}

#ifndef _WIN32
// The error texts of the string table, for the native build.
int idf_test_strings(int source, int id, char *out, int size)
{
    static const struct { int id; const char *text; } texts[] = {
        {1101, "* Invalid format: "},      {2214, "* Error evaluating identifier: "},
        {2215, "* Too few parameters: "},  {2216, "* Too many parameters: "},
        {2217, "* Invalid parameters: "},  {2219, "* Error allocating memory: "},
        {2220, "* Line too long: "},       {2221, "* Invalid format: "},
    };
    // Other sources and unknown ids answer 0, meaning no text was written.
    if (source != 1)
        return 0;
    for (const auto &t : texts)
        if (t.id == id) {
            // snprintf cuts the text to the caller's buffer, so the length is taken from what was
            // stored and not from the table entry.
            snprintf(out, size, "%s", t.text);
            return (int)strlen(out);
        }
    return 0;
}
#endif

// Lives outside the fixture because the variables_file hook captures nothing and has to return an
// address that stays valid for the whole test.
ScriptFile idf_vars_file;

// Both records are pushed on the front of their global lists. TearDown removes them by restoring
// the head from their next pointers, which holds as long as a test leaves nothing else in front of
// them.
struct Identifiers : ::testing::Test {
    ServerConnection conn{};
    Window *status = nullptr;
    void SetUp() override
    {
#ifndef _WIN32
        res_set_string_loader(idf_test_strings);
#endif
        script_clear_error();
        trace_calls_clear();
        printed_lines().clear();
        script_print = [](HWND, const char *t, uint32_t) { printed_lines().push_back(t); };
        idf_vars_file = ScriptFile{};
        idf_vars_file.kind = 1;
        script_hooks.variables_file = [] { return &idf_vars_file; };
        status = (Window *)calloc(1, sizeof(Window));
        // A made-up handle value: the record stands without a real window. The connection gets the
        // same value as its status_window, which ties the two together.
        status->hwnd = (HWND)(uintptr_t)0x779;
        status->kind = WIN_KIND_STATUS;
        status->next = win_list;
        win_list = status;
        conn.status_window = status->hwnd;
        strcpy(conn.nick, "quibber");
        strcpy(conn.prefix_symbols, IDF_CASE_PREFIX);
        conn.next = conn_list;
        conn_list = &conn;
    }
    void TearDown() override
    {
        // Unlink before freeing: the lists must not keep pointing at the window record or at conn,
        // which goes away with the fixture.
        conn_list = conn.next;
        win_list = status->next;
        free(status);
        var_clear_index(1);
        list_free(&idf_vars_file.lines);
        script_hooks_reset();
        // The wrapping tests replace this global measuring function; without the reset later tests
        // would measure with the fake widths.
        text_wrap_measure = text_wrap_measure_platform;
    }
    // Evaluates in place: the text is copied to a writable line buffer and the result is read from
    // that same buffer. A null return becomes "<failed>", which keeps a failure distinct from an
    // empty result.
    std::string eval(const std::string &text)
    {
        char buf[BUF_LINE];
        buf_copy(buf, BUF_LINE, text.c_str());
        char *r = script_eval_text(status->hwnd, buf, nullptr, nullptr, 0, 0, 0, nullptr, &conn);
        return r ? std::string(buf) : std::string("<failed>");
    }
    std::string last_error() const { return printed_lines().empty() ? "" : printed_lines().back(); }
};

TEST_F(Identifiers, TableOfCases)
{
    for (const IdfCase &c : idf_cases) {
        // Cleared for each row, so that a message belongs to the row being checked and a
        // successful row can be required to print nothing.
        printed_lines().clear();
        std::string got = eval(c.text);
        if (c.error) {
            EXPECT_EQ(got, "<failed>") << c.text;
            EXPECT_EQ(last_error(), c.error) << c.text;
        } else {
            EXPECT_EQ(got, c.want) << c.text;
            EXPECT_TRUE(printed_lines().empty()) << c.text << ": " << last_error();
        }
    }
}

// A failed identifier stops the statement and leaves nothing behind for the next one.
TEST_F(Identifiers, ErrorStopsTheWholeText)
{
    // $len(x) is valid and comes first, yet the error in $left(a) fails the whole text instead of
    // leaving a partial result.
    EXPECT_EQ(eval("a $len(x) $left(a) b"), "<failed>");
    EXPECT_EQ(eval("$len(abc) ok"), "3 ok");
}

TEST_F(Identifiers, SortByNickPrefixNeedsTheConnection)
{
    // Tokens rank by the position of their prefix in the connection's symbols, and those without a
    // prefix come last, in alphabetical order.
    EXPECT_EQ(eval("$sorttok(b @o +v a ~q &p,32,c)"), "~q &p @o +v a b");
    EXPECT_EQ(eval("$sorttok(b @o +v,32,cr)"), "b +v @o");
    // With no prefix symbols the same tokens fall back to plain character order, where '+' comes
    // before '@' and both before letters.
    conn.prefix_symbols[0] = 0;
    EXPECT_EQ(eval("$sorttok(b @o +v,32,c)"), "+v @o b");
}

TEST_F(Identifiers, SortKeepsEqualTokensInOrder)
{
    // Case is ignored, so b and B are equal and keep their input order. The reverse sort must keep
    // it too: it gives "b B a A", not the ascending result read backwards.
    EXPECT_EQ(eval("$sorttok(b B a A,32)"), "a A b B");
    EXPECT_EQ(eval("$sorttok(b B a A,32,r)"), "b B a A");
    // The words that are not numbers come first in their given order, then -2, 1.5 and 10 by
    // value.
    EXPECT_EQ(eval("$sorttok(x 1.5 -2 y 10,32,a)"), "x y -2 1.5 10");
}

TEST_F(Identifiers, RandomStaysInItsRange)
{
    // The sets collect the distinct results. With 400 evenly spread draws, missing one of five
    // numbers or three letters is practically impossible, so the size checks show that both ends
    // of the range are reached. The bounds are given high to low on purpose of covering that order
    // too.
    std::set<std::string> numbers, letters;
    for (int i = 0; i < 400; i++) {
        std::string n = eval("$rand(5,1)");
        ASSERT_TRUE(n == "1" || n == "2" || n == "3" || n == "4" || n == "5") << n;
        numbers.insert(n);
        std::string l = eval("$r(c,a)");
        ASSERT_TRUE(l == "a" || l == "b" || l == "c") << l;
        letters.insert(l);
    }
    EXPECT_EQ(numbers.size(), 5u);
    EXPECT_EQ(letters.size(), 3u);
}

// Calculation pieces are evaluated as words: variables and identifiers inside count.
TEST_F(Identifiers, CalcEvaluatesVariablesAndIdentifiers)
{
    var_set_global(nullptr, "%n", "6", nullptr, 0, 1, 0, 0, nullptr, 0);
    EXPECT_EQ(eval("$calc(%n * 7)"), "42");
    EXPECT_EQ(eval("$calc(%n*7)"), "0");  // "%n*7" is one unset variable name
    // The inner call gives 2, and 2 ^ 10 is 1024.
    EXPECT_EQ(eval("$calc($calc(1 + 1) ^ 10)"), "1024");
    double v;
    // A return of 1 means the text was parsed and the value stored; unclosed brackets and a number
    // of 4151 digits return 0. None of these calls may leave app_calc_error set.
    EXPECT_EQ(calc_parse("1 - -5", &v, nullptr), 1);
    EXPECT_EQ(v, 6);
    EXPECT_EQ(calc_parse("(((1)", &v, nullptr), 0);
    EXPECT_EQ(calc_parse(std::string(4151, '1').c_str(), &v, nullptr), 0);
    EXPECT_EQ(app_calc_error, 0);
}

// An expression made into steps once answers what the parser answers for the same tokens,
// whatever the numbers; one the steps refuse fails for every number.
TEST_F(Identifiers, CalcStepsAnswerWhatTheParserAnswers)
{
    // Well-formed and malformed expressions are mixed, so both the compiled path and the refusal
    // are exercised.
    const char *const expressions[] = {
        "%a % 3 + 1", "%a ^ %b", "%a ^ -%b", "-%a * (%b + 1)", "%a / %b", "%a % %b", "(%a)",
        "((%a + 1) * (%b - 2)) / 3", "%a + + %b", "%a - - %b", "%a x %b", "2 ^ %a ^ %b", "( )", "%a +",
        "+ %a", "%a * ( %b", "%a / ( %b - %b )", "1.5 * %a", "999999999999999999999 * %a", "%a ^ 400",
        "%a (%b)", "%a % 0", "- - %a", "%a 7", "(((%a)))", "%a - 0.25 * %b ^ 2 % 7", "1.2.3 + %a",
        "%a * %b * %b * %b * %b * %b",
    };
    // Zero brings out division and remainder by zero, the long numbers strain precision and size.
    // Each expression runs with all 81 pairs.
    const long long numbers[] = {0, 1, 2, 3, 7, 10, 400, 123456789012345, 999999999999999};
    int compiled = 0;
    for (const char *e : expressions) {
        std::vector<CalcPiece> pieces;
        calc_pieces(e, pieces);
        for (long long a : numbers)
            for (long long b : numbers) {
                // Three parallel arrays with one entry per piece: the text to lex, whether the
                // piece is a variable, and its number.
                std::vector<std::string> texts;
                std::vector<char> value_piece;
                std::vector<double> values;
                for (const CalcPiece &p : pieces) {
                    long long n = p.text == "%a" ? a : b;
                    texts.push_back(p.name ? std::to_string(n) : p.text);
                    value_piece.push_back(p.name);
                    // Pieces that are not variables get 0, so a literal such as 1.5 cannot be
                    // taken from this array when the steps run; the steps have to carry it.
                    values.push_back(p.name ? (double)n : 0);
                }
                std::vector<CalcToken> tokens;
                ASSERT_EQ(calc_lex_pieces(texts, value_piece, tokens), 1) << e;
                // These pointers refer into texts, which must stay unchanged until the parser has
                // answered.
                std::vector<const char *> text_values;
                for (const std::string &t : texts)
                    text_values.push_back(t.c_str());
                char parsed[BUF_LINE], stepped[BUF_LINE];
                calc_answer_tokens(tokens, text_values.data(), nullptr, nullptr, parsed);
                std::vector<CalcStep> steps;
                if (calc_compile_tokens(tokens, steps)) {
                    // Counts an expression once, at the first pair, rather than 81 times.
                    compiled += a == 0 && b == 0;
                    calc_answer_steps(steps, values.data(), stepped);
                    EXPECT_STREQ(stepped, parsed) << e << " a=" << a << " b=" << b;
                } else {
                    EXPECT_STREQ(parsed, "0") << e << " a=" << a << " b=" << b;
                }
                EXPECT_EQ(app_calc_error, 0);
            }
    }
    // Guards the test itself: if compiling refused nearly everything, the step comparison above
    // would hardly run. Of the 28 expressions at most four may be refused.
    EXPECT_GE(compiled, 24);
}

TEST_F(Identifiers, ConvertBaseRules)
{
    // A second point is skipped: binary 1.1.1 reads as 1.11, which is 1 + 0.5 + 0.25 = 1.75. A
    // prefix without digits, a digit outside the base and a target base of 1 are refused, and for
    // those rows the want text is not compared.
    const struct { const char *in; int from, to; int ok; const char *want; } cases[] = {
        {"  +-ff", 16, 10, 1, "-255"},   {"0x", 16, 10, 0, ""},   {"1.1.1", 2, 10, 1, "1.75"},
        {"-0", 10, 10, 1, "0"},          {"z", 36, 2, 1, "100011"}, {"10", 10, 1, 0, ""},
        {"7", 8, 8, 1, "7"},             {"8", 8, 10, 0, ""},
    };
    for (const auto &c : cases) {
        char in[BUF_LINE], out[BUF_LINE];
        buf_copy(in, BUF_LINE, c.in);
        EXPECT_EQ(text_convert_base(in, c.from, out, c.to), c.ok) << c.in;
        if (c.ok) {
            std::string s = out;
            // Fractions are compared without their trailing zeros, so the number of decimals
            // written does not matter.
            if (s.find('.') != std::string::npos)
                s.erase(s.find_last_not_of('0') + 1);
            EXPECT_EQ(s, c.want) << c.in;
        }
    }
    // A number too large for a double gives "0" and leaves the flag down.
    char in[BUF_LINE], out[BUF_LINE];
    buf_copy(in, BUF_LINE, std::string(400, 'Z').c_str());
    EXPECT_EQ(text_convert_base(in, 36, out, 2), 1);
    EXPECT_STREQ(out, "0");
    EXPECT_EQ(app_calc_error, 0);
    // The integer part never outgrows a line.
    buf_copy(in, BUF_LINE, ("1" + std::string(300, '0')).c_str());
    EXPECT_EQ(text_convert_base(in, 10, out, 2), 1);
    EXPECT_LE(strlen(out), (size_t)BUF_LINE_CAP + 1);
}

TEST_F(Identifiers, BinaryVariableCrcWithoutVariableIsAnError)
{
    // A missing binary variable must fail rather than give the checksum of the text "&nosuch".
    EXPECT_EQ(eval("$crc(&nosuch,1)"), "<failed>");
    EXPECT_EQ(last_error(), "* Invalid parameters: $crc");
}

// ---- Wrapping ----

// Counts measurements; every character is 10 pixels wide, 15 in bold.
int wrap_measures;
// A bold code has no width and toggles the weight. The weight at the end of the piece is handed
// back, so that measuring can continue from there. 'W' is 500 pixels wide in either weight, enough
// to exceed a narrow limit alone.
int wrap_test_measure(const TextWrapRecord *, const char *piece, int length, int weight, int *height, int *end_weight)
{
    wrap_measures++;
    int w = 0;
    for (int i = 0; i < length; i++) {
        if (piece[i] == CODE_BOLD)
            weight = weight == 700 ? 400 : 700;
        else if (piece[i] == 'W')
            w += 500;
        else
            w += weight == 700 ? 15 : 10;
    }
    *height = 12;
    *end_weight = weight;
    return w;
}

// The returned lines belong to the record; the tests free them through r.lines when done.
TextLine *wrap(TextWrapRecord &r, const char *text, int limit, int word, int lines = 0)
{
    buf_copy(r.text, BUF_LINE, text);
    strcpy(r.font_face, "Arial");
    r.width_limit = limit;
    r.word_wrap = word;
    r.line_limit = lines;
    // Set again for every call because wrapping can change it: after the bold text below it reads
    // 700.
    r.weight = 400;
    r.font_height = 12;
    text_wrap_lines(&r);
    return r.lines;
}

std::vector<std::string> lines_of(TextLine *l)
{
    std::vector<std::string> v;
    for (; l; l = l->next)
        v.push_back(l->text);
    return v;
}

TEST_F(Identifiers, WrapLinesFillToTheWidth)
{
    text_wrap_measure = wrap_test_measure;
    TextWrapRecord r{};
    using V = std::vector<std::string>;
    // Limit 51: five characters (50 pixels) fit, six do not.
    EXPECT_EQ(lines_of(wrap(r, "abcdefghijkl", 51, 0)), (V{"abcde", "fghij", "kl"}));
    // "defghij" is 70 pixels wide and fits no line, so even word wrap splits it after five
    // characters.
    EXPECT_EQ(lines_of(wrap(r, "abc defghij", 51, 1)), (V{"abc", "defgh", "ij"}));
    EXPECT_EQ(lines_of(wrap(r, "abc defghij", 51, 0)), (V{"abc d", "efghi", "j"}));
    EXPECT_EQ(lines_of(wrap(r, "   ab", 51, 1)), (V{"ab"}));
    // CR LF always starts a line; an empty line between two makes none.
    EXPECT_EQ(lines_of(wrap(r, "ab\r\n\r\ncd", 51, 1)), (V{"ab", "cd"}));
    // A character wider than the line still forms one.
    EXPECT_EQ(lines_of(wrap(r, "aWb", 51, 0)), (V{"a", "W", "b"}));
    // Bold characters are wider, and bold carries to the next line.
    EXPECT_EQ(lines_of(wrap(r, "\x02" "abcdefgh", 51, 0)), (V{"\x02" "abc", "def", "gh"}));
    // The tag packs height and width of the line: 12 in the high half, and 45 in the low half for
    // three bold characters of 15.
    EXPECT_EQ(r.lines->tag, (12 << 16) | 45);
    EXPECT_EQ(r.weight, 700);
    EXPECT_EQ(std::string(r.text), "\x02" "abcdefgh");  // the record keeps its text
    // A line limit ends the last line with a plain code and an ellipsis.
    EXPECT_EQ(lines_of(wrap(r, "abcdefghijkl", 51, 0, 2)), (V{"abcde", "fg\x0f..."}));
    EXPECT_EQ(lines_of(wrap(r, "ab cdefghijkl", 51, 1, 1)), (V{"\x0f..."}));
    EXPECT_EQ(lines_of(wrap(r, "", 51, 0)), V{});
    list_free(&r.lines);
}

TEST_F(Identifiers, WrapMeasuresLogarithmically)
{
    text_wrap_measure = wrap_test_measure;
    TextWrapRecord r{};
    wrap_measures = 0;
    // 200 characters take 2000 pixels and one more would pass 2001, so 4000 characters make 20
    // lines.
    wrap(r, std::string(4000, 'a').c_str(), 2001, 0);  // 200-character lines
    EXPECT_EQ(list_count(r.lines), 20);
    // The bound is 380, or 19 measurements a line. Growing a line one character at a time would
    // need about 200 for each.
    EXPECT_LT(wrap_measures, 20 * 2 * 9 + 20);
    list_free(&r.lines);
}

TEST_F(Identifiers, WrapIdentifierKeepsItsLines)
{
    std::string text;
    for (int i = 0; i < 40; i++)
        text += "abcdefghij";
    // The counter is global and keeps its value between tests, so only the difference is checked.
    int before = text_wrap_count;
    std::string n = eval("$wrap(" + text + ",Arial,10,100,0)");
    ASSERT_GT(atoi(n.c_str()), 1) << n;
    std::string joined;
    for (int i = 1; i <= atoi(n.c_str()); i++)
        joined += eval("$wrap(" + text + ",Arial,10,100," + std::to_string(i) + ")");
    EXPECT_EQ(joined, text);
    // Asking for the count and then for every line costs a single wrap, so the result must be kept
    // between calls with the same text and settings.
    EXPECT_EQ(text_wrap_count - before, 1);
    EXPECT_EQ(eval("$wrap(" + text + ",Arial,10,100,9999)"), "");
    EXPECT_EQ(eval("$wrap(" + text + ",Arial,10,100,0,0)"), n);  // word wrap off: same for one word
    EXPECT_EQ(text_wrap_count - before, 2);
    // A single character wider than the width is one line.
    EXPECT_EQ(eval("$wrap(W,Arial,10,2,0)"), "1");
    // Words come back whole, the blanks at the breaks dropped.
    std::string words;
    for (int i = 0; i < 30; i++)
        words += (i ? " " : "") + std::string("word") + std::to_string(i);
    int lines = atoi(eval("$wrap(" + words + ",Arial,10,100,0)").c_str());
    std::string back;
    for (int i = 1; i <= lines; i++)
        back += (i > 1 ? " " : "") + eval("$wrap(" + words + ",Arial,10,100," + std::to_string(i) + ")");
    // A line may keep the blank it ends in; the next one drops those it starts with.
    for (size_t at; (at = back.find("  ")) != std::string::npos;)
        back.erase(at, 1);
    EXPECT_EQ(back, words);
}

TEST_F(Identifiers, NotagsRemovesSpeechTags)
{
    // A tag runs from its backslash to the closing one, so both complete tags go. "\spd=\" has no
    // value and stays as text.
    EXPECT_EQ(eval("$notags(a\\spd=150\\b \\chr=\"whisper\"\\hi x\\spd=\\y)"), "ab hi x\\spd=\\y");
}

}  // namespace
