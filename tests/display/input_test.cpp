/*
 * Checks the text handling behind an edit box: splitting text into lines, spotting special inputs,
 * building a second box's command, keeping a history and storing the box's settings. Most tests
 * run tables of literals through one function; the history tests instead build up state over a
 * sequence of calls. There the list starts null, sent lines are appended, and Up and Down move a
 * mark through it, filing the box's text on the way. Settings travel from a comma-separated value
 * into a struct and back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/textline.h"
#include "display/input.h"

namespace {

// Null from input_next_line means the line just written was the last one, so the push comes before
// the test for the end. A text ending in a break therefore gives a final empty line.
std::vector<std::string> split(const char *text)
{
    std::vector<std::string> lines;
    char out[BUF_LINE];
    const char *p = text;
    while (p) {
        p = input_next_line(p, out, sizeof out);
        lines.push_back(out);
    }
    return lines;
}

std::vector<std::string> texts(const TextLine *list)
{
    std::vector<std::string> v;
    for (const TextLine *n = list; n; n = n->next)
        v.push_back(n->text);
    return v;
}

// A failed ASSERT returns from the test early; the destructor still frees the list then.
struct History {
    TextLine *list = nullptr;
    ~History() { list_free(&list); }
};

}  // namespace

// CR LF is one break, and so is a lone CR or LF. "\r\r\n" is thus a CR followed by a CR LF: two
// breaks, three empty lines.
TEST(InputLines, SplitsAtEveryKindOfBreak)
{
    struct Case {
        const char *text;
        std::vector<std::string> lines;
    } cases[] = {
        {"one\r\ntwo\r\nthree", {"one", "two", "three"}},
        {"a\nb\rc", {"a", "b", "c"}},
        // A bare LF before a later CR LF still ends the first line.
        {"a\nb\r\nc", {"a", "b", "c"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b", ""}},
        {"\r\r\n", {"", "", ""}},
        {"plain", {"plain"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(split(c.text), c.lines) << c.text;
}

TEST(InputLines, LongLineKeepsItsFirst4150Characters)
{
    std::string text(5000, 'x');
    text += "\r\nnext";
    std::vector<std::string> lines = split(text.c_str());
    ASSERT_EQ(lines.size(), 2u);
    // The 850 characters over the limit are dropped up to the break, not carried into a line of
    // their own, so "next" is still the second line.
    EXPECT_EQ(lines[0], std::string(4150, 'x'));
    EXPECT_EQ(lines[1], "next");
    char tiny[4];
    // Size 4 leaves room for three characters and the terminator. "def" is lost, and with no break
    // after it the result is null.
    EXPECT_EQ(input_next_line("abcdef", tiny, sizeof tiny), nullptr);
    EXPECT_STREQ(tiny, "abc");
}

TEST(InputLines, JoinAndCut)
{
    char text[] = "a\r\nb\nc\rd";
    input_join_lines(text);
    EXPECT_STREQ(text, "abcd");
    char cut[] = "first\nsecond";
    input_cut_at_break(cut);
    EXPECT_STREQ(cut, "first");
}

// At most one break may follow the slash or "/!": "/\r\n" still counts as 1, while a second break
// or a trailing blank makes it ordinary text.
TEST(InputLines, SpecialTexts)
{
    struct Case {
        const char *text;
        int kind;
    } cases[] = {
        {"/", 1}, {"/\r\n", 1}, {"/\n", 1}, {"/\r", 1}, {"/!", 2}, {"/!\r\n", 2},
        {"/\r\n\r\n", 0}, {"/ ", 0}, {"/!x", 0}, {"//", 0}, {"", 0}, {"!", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(input_special_text(c.text), c.kind) << c.text;
}

// The prefix goes before plain text, and before a command only with ctrl set. A line that already
// starts with the prefix stays as it is, whatever its case, but "/onotice" with two blanks after
// it is prefixed again. An empty prefix leaves the line alone.
TEST(InputLines, SecondBoxCommandText)
{
    struct Case {
        const char *line;
        int ctrl, is_command;
        const char *out;
    } cases[] = {
        {"hello", 0, 0, "/onotice hello"},
        {"/me waves", 0, 1, "/me waves"},
        {"/me waves", 1, 1, "/onotice /me waves"},
        {"/ONOTICE", 0, 0, "/ONOTICE"},
        {"/onotice ", 1, 1, "/onotice "},
        {"/onotice  ", 0, 0, "/onotice /onotice  "},
    };
    for (const Case &c : cases) {
        char out[BUF_LINE];
        input_second_box_command(c.line, "/onotice", c.ctrl, c.is_command, out, sizeof out);
        EXPECT_STREQ(out, c.out) << c.line;
    }
    char out[BUF_LINE];
    input_second_box_command("hi", "", 1, 0, out, sizeof out);
    EXPECT_STREQ(out, "hi");
}

TEST(InputHistory, KeepsTheNewestThirtyDistinctLines)
{
    // The limit is 30, so the 31st line pushes out line0 and line1 becomes the oldest.
    History h;
    for (int i = 0; i < 31; i++)
        ASSERT_TRUE(input_history_add(&h.list, ("line" + std::to_string(i)).c_str()));
    std::vector<std::string> v = texts(h.list);
    ASSERT_EQ(v.size(), 30u);
    EXPECT_EQ(v.front(), "line1");
    EXPECT_EQ(v.back(), "line30");

    // An older line sent again moves to the newest place; nothing is dropped.
    ASSERT_TRUE(input_history_add(&h.list, "line5"));
    v = texts(h.list);
    ASSERT_EQ(v.size(), 30u);
    EXPECT_EQ(v.back(), "line5");
    EXPECT_EQ(std::count(v.begin(), v.end(), "line5"), 1);

    // Case counts: abc and ABC are two lines.
    History two;
    input_history_add(&two.list, "abc");
    input_history_add(&two.list, "ABC");
    EXPECT_EQ(texts(two.list), (std::vector<std::string>{"abc", "ABC"}));
    EXPECT_FALSE(input_history_add(&two.list, ""));
    EXPECT_EQ(list_count(two.list), 2);
}

TEST(InputHistory, UpAndDownWalkTheLinesAndFileTypedText)
{
    History h;
    input_history_add(&h.list, "a");
    input_history_add(&h.list, "b");
    std::string box = "x";
    // Each step: the key, what the box shows afterwards, whether it is an error.
    auto up = [&]() {
        // The stash must come before the step back, or the typed "x" would be lost when the box is
        // overwritten. With a, b in the list, the first Up files x at the end and shows b, the
        // line before it.
        input_history_stash(&h.list, box.c_str());
        TextLine *n = input_history_prev(h.list);
        if (n)
            box = n->text;
        return n != nullptr;
    };
    auto down = [&]() {
        TextLine *shown = nullptr;
        int r = input_history_next(&h.list, box.c_str(), &shown);
        // The node pointer is read only for INPUT_DOWN_SHOW; it may still be null for the other
        // results, which empty the box.
        box = r == INPUT_DOWN_SHOW ? shown->text : "";
        return r;
    };
    EXPECT_TRUE(up());
    EXPECT_EQ(box, "b");
    EXPECT_EQ(texts(h.list), (std::vector<std::string>{"a", "b", "x"}));
    EXPECT_TRUE(up());
    EXPECT_EQ(box, "a");
    EXPECT_FALSE(up());
    EXPECT_EQ(box, "a");
    EXPECT_EQ(down(), INPUT_DOWN_SHOW);
    EXPECT_EQ(box, "b");
    EXPECT_EQ(down(), INPUT_DOWN_SHOW);
    EXPECT_EQ(box, "x");
    EXPECT_EQ(down(), INPUT_DOWN_EMPTY);
    EXPECT_EQ(box, "");
    EXPECT_EQ(input_history_marked(h.list), nullptr);
    EXPECT_EQ(down(), INPUT_DOWN_ERROR);

    // Down on a typed line files it away unsent.
    box = "draft";
    EXPECT_EQ(down(), INPUT_DOWN_EMPTY);
    // The head's prev link leads to the tail, so this is the newest line.
    EXPECT_EQ(h.list->prev->text, std::string("draft"));
}

TEST(InputHistory, UpOnNoHistoryIsAnError)
{
    History h;
    EXPECT_FALSE(input_history_stash(&h.list, ""));
    EXPECT_EQ(input_history_prev(h.list), nullptr);
    // Typed text cut at its first CR is filed.
    EXPECT_TRUE(input_history_stash(&h.list, "one\rtwo"));
    EXPECT_EQ(texts(h.list), (std::vector<std::string>{"one"}));
}

// An empty prefix field falls back to "@", quoted or not, whereas an empty text stays empty.
// Commas inside quotes belong to the field, and an unclosed quote runs to the end, leaving insert
// at 0. Numbers stop at the first non-digit ("2x" is 2) and are capped at 1000000; fields past the
// fifth are ignored.
TEST(EditboxSetting, ParsesFieldsAndKeepsDefaults)
{
    struct Case {
        const char *value;
        int enabled, condition;
        const char *prefixes, *text;
        int insert;
    } cases[] = {
        {"1,0,\"@\",\"/onotice\",1", 1, 0, "@", "/onotice", 1},
        {"1,1,,/o,1", 1, 1, "@", "/o", 1},
        {"1,1,\"@%\",\"/a, b\",1", 1, 1, "@%", "/a, b", 1},
        {"1,0,@,\"  /x   y \",0", 1, 0, "@", "/x y", 0},
        {"1,0,\"@\",\"/x", 1, 0, "@", "/x", 0},
        {"  2x , 1 ,+ , /cmd ,1,9,9", 2, 1, "+", "/cmd", 1},
        {"", 0, 0, "@", "", 0},
        {"99999999999999999999,1", 1000000, 1, "@", "", 0},
        {"1,0,\"\",\"\",1", 1, 0, "@", "", 1},
    };
    for (const Case &c : cases) {
        EditboxSetting s;
        editbox_setting_parse(c.value, &s);
        EXPECT_EQ(s.enabled, c.enabled) << c.value;
        EXPECT_EQ(s.condition, c.condition) << c.value;
        EXPECT_STREQ(s.prefixes, c.prefixes) << c.value;
        EXPECT_STREQ(s.text, c.text) << c.value;
        EXPECT_EQ(s.insert, c.insert) << c.value;
    }
}

TEST(EditboxSetting, FormatReadsBack)
{
    EditboxSetting s;
    editbox_setting_parse("default=ignored", &s);
    s.enabled = 1;
    s.condition = 1;
    std::strcpy(s.prefixes, "@%");
    std::strcpy(s.text, "/onotice");
    s.insert = 1;
    char out[BUF_LINE];
    editbox_setting_format(&s, out, sizeof out);
    EXPECT_STREQ(out, "1,1,\"@%\",\"/onotice\",1");
    EditboxSetting back;
    editbox_setting_parse(out, &back);
    EXPECT_STREQ(back.text, "/onotice");
    EXPECT_STREQ(back.prefixes, "@%");
}

// The second argument lists characters that end the field: the "+" after the comma goes too.
// Control codes vanish, a colour code with its digits, and runs of blanks shrink to one.
TEST(EditboxSetting, DialogFieldsAreCut)
{
    char modes[] = " @\x02%  , + ";
    editbox_clean_field(modes, ",\"");
    EXPECT_STREQ(modes, "@%");
    char command[] = "/say  \x03" "4hi\"rest";
    editbox_clean_field(command, "\"");
    EXPECT_STREQ(command, "/say hi");
}
