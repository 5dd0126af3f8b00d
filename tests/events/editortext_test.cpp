// The editor's text handling without a window: lines streamed out of the control in chunks,
// lines read from the plain control, the status line, the line jump, the find word, the
// font value, Home and Enter, and the alias-name submenus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/options.h"
#include "events/editortext.h"
#include "events/popups.h"

namespace {

std::vector<std::string> texts(const TextLine *l)
{
    std::vector<std::string> out;
    for (; l; l = l->next)
        out.push_back(l->text);
    return out;
}

// Streams the chunks as the rich control hands them out and ends the store.
std::vector<std::string> stream(int mode, const std::vector<std::string> &chunks)
{
    editor_store_begin();
    for (const std::string &c : chunks) {
        int consumed = -1;
        EXPECT_EQ(editor_stream_out_callback(mode, c.data(), (int)c.size(), &consumed), 0);
        EXPECT_EQ(consumed, (int)c.size());
    }
    TextLine *list = nullptr;
    EXPECT_EQ(editor_store_end(mode, &list), 1);
    std::vector<std::string> out = texts(list);
    list_free(&list);
    return out;
}

std::vector<std::string> plain(int mode, const std::vector<std::string> &lines)
{
    editor_store_begin();
    for (const std::string &l : lines)
        EXPECT_EQ(editor_store_plain_line(mode, l.c_str()), 1);
    TextLine *list = nullptr;
    EXPECT_EQ(editor_store_end(mode, &list), 1);
    std::vector<std::string> out = texts(list);
    list_free(&list);
    return out;
}

using Lines = std::vector<std::string>;

struct StreamCase {
    const char *what;
    int mode;
    std::vector<std::string> chunks;
    Lines want;
};

TEST(EditorStore, RichStreamInChunks)
{
    const StreamCase cases[] = {
        {"CR ends a chunk, LF opens the next", 0, {"a\r", "\nb"}, {"a", "b"}},
        {"CR LF inside a chunk", 0, {"a\r\nb\r\n"}, {"a", "b"}},
        {"CR alone then a line", 0, {"a\r", "b"}, {"a", "b"}},
        {"CR at a chunk's end, then an empty line", 0, {"a\r", "\n\r\nb"}, {"a", "", "b"}},
        {"CR-only ends", 0, {"a\rb\rc"}, {"a", "b", "c"}},
        {"LF-only ends", 2, {"a\nb\nc\n"}, {"a", "b", "c"}},
        {"mixed ends split where each one is", 0, {"a\nb\r\nc"}, {"a", "b", "c"}},
        {"a line split over three chunks", 0, {"ab", "cd", "ef\r\ng"}, {"abcdef", "g"}},
        {"three empty lines at the end go", 0, {"a\r\n\r\n\r\n\r\n"}, {"a"}},
        {"empty lines inside stay", 0, {"a\r\n\r\n\r\nb"}, {"a", "", "", "b"}},
        {"empty control", 0, {}, {}},
        {"empty chunks", 0, {"", ""}, {}},
        {"only line ends", 0, {"\r\n\r\n"}, {}},
        {"mode 1 blanks become an empty line", 1, {"a\r\n    \r\nb"}, {"a", "", "b"}},
        {"mode 1 blanks split over chunks", 1, {"a\r\n  ", "  \r\nb"}, {"a", "", "b"}},
        {"mode 0 keeps blanks", 0, {"a\r\n    \r\nb"}, {"a", "    ", "b"}},
        {"mode 1 trailing blank lines go", 1, {"a\r\n  \r\n \r\n"}, {"a"}},
    };
    for (const StreamCase &c : cases)
        EXPECT_EQ(stream(c.mode, c.chunks), c.want) << c.what;
    EXPECT_EQ(editor_store_cut_line, 0);
}

TEST(EditorStore, PlainControlLines)
{
    EXPECT_EQ(plain(1, {"a", "    ", "", "b"}), (Lines{"a", "b"}));
    EXPECT_EQ(plain(0, {"a", "    ", "", "b", "", ""}), (Lines{"a", "    ", "", "b"}));
    EXPECT_EQ(plain(2, {"a\r\n", "b\rjunk"}), (Lines{"a", "b"}));
    EXPECT_EQ(plain(0, {}), Lines{});
}

TEST(EditorStore, LongLineIsKeptCutAndNamed)
{
    std::string longline(5000, 'x');
    longline.replace(0, 4, "head");
    std::string kept = longline.substr(0, EDITOR_LINE_MAX);

    // In one chunk, over chunk boundaries (the cut falls inside a later chunk), and last.
    std::vector<std::vector<std::string>> ways = {
        {"a\r\nb\r\n" + longline + "\r\nc\r\n" + longline + "\r\n"},
        {"a\r\nb\r\n" + longline.substr(0, 3000), longline.substr(3000, 1500),
         longline.substr(4500) + "\r\nc\r\n" + longline + "\r\n"},
    };
    for (const auto &chunks : ways) {
        EXPECT_EQ(stream(0, chunks), (Lines{"a", "b", kept, "c", kept}));
        EXPECT_EQ(editor_store_cut_line, 3);  // the first one only
    }
    EXPECT_EQ(stream(0, {"a\r\n" + longline}), (Lines{"a", kept}));
    EXPECT_EQ(editor_store_cut_line, 2);

    EXPECT_EQ(plain(0, {"a", longline, "b"}), (Lines{"a", kept, "b"}));
    EXPECT_EQ(editor_store_cut_line, 2);

    // A line of exactly the longest length is not reported.
    EXPECT_EQ(stream(0, {kept + "\r\n"}), (Lines{kept}));
    EXPECT_EQ(editor_store_cut_line, 0);
    EXPECT_EQ(plain(0, {kept}), (Lines{kept}));
    EXPECT_EQ(editor_store_cut_line, 0);
}

TEST(EditorStatus, TextAndTimer)
{
    EditorStatus s = {};
    editor_status_reset(&s);
    char out[64] = "";
    // "ab" CR LF "cd", caret at the end.
    EXPECT_EQ(editor_status_step(&s, 6, 1, 2, 2, 2, out, sizeof out), EDITOR_STATUS_FAST_MS);
    EXPECT_STREQ(out, "3:2/2 (0.0k)");
    // Unchanged: 20 quiet fast ticks, then slow mode, then nothing at all.
    for (int i = 0; i < 19; i++)
        EXPECT_EQ(editor_status_step(&s, 6, 1, 2, 2, 2, out, sizeof out), 0) << i;
    EXPECT_EQ(editor_status_step(&s, 6, 1, 2, 2, 2, out, sizeof out), EDITOR_STATUS_SLOW_MS);
    EXPECT_EQ(editor_status_step(&s, 6, 1, 2, 2, 2, out, sizeof out), 0);
    // A change repaints and goes fast again; a reset repaints the same values.
    EXPECT_EQ(editor_status_step(&s, 2048, 0, 0, 5, 10, out, sizeof out), EDITOR_STATUS_FAST_MS);
    EXPECT_STREQ(out, "1:1/5 (2.0k)");
    editor_status_reset(&s);
    out[0] = 0;
    EXPECT_EQ(editor_status_step(&s, 2048, 0, 0, 5, 10, out, sizeof out), EDITOR_STATUS_FAST_MS);
    EXPECT_STREQ(out, "1:1/5 (2.0k)");
    // The caret past its line's end (an empty last line as the rich control reports it):
    // the line count and column 1.
    EXPECT_EQ(editor_status_step(&s, 4, 3, 2, 2, 0, out, sizeof out), EDITOR_STATUS_FAST_MS);
    EXPECT_STREQ(out, "1:2/2 (0.0k)");
}

TEST(EditorJump, NumberAndTarget)
{
    struct {
        const char *text;
        int number;
    } numbers[] = {{"12", 12}, {"0", 1}, {"abc", 1}, {"", 1}, {"-4", 1}, {"7x", 7}};
    for (auto &c : numbers)
        EXPECT_EQ(editor_jump_number(c.text), c.number) << c.text;
    EXPECT_EQ(editor_jump_number(nullptr), 1);

    struct {
        int number, count, line;
    } targets[] = {{99999, 40, 39}, {1, 40, 0}, {40, 40, 39}, {12, 40, 11}, {1, 0, 0}, {5, 0, 0}};
    for (auto &c : targets)
        EXPECT_EQ(editor_jump_target(c.number, c.count), c.line) << c.number << " of " << c.count;
}

struct FindCase {
    const char *line;
    int start, end;
    const char *word;  // "" nothing taken
};

TEST(EditorFindWord, WordAtCaretOrSelection)
{
    int saved = option_get(OPT_SCRIPT_EDITOR_SWITCH);
    g_options[OPT_SCRIPT_EDITOR_SWITCH.vector][OPT_SCRIPT_EDITOR_SWITCH.position] = 1;
    const char *id = "echo $nick(#,1).pnick";
    const FindCase cases[] = {
        {id, 7, 7, "$nick"},     // in the identifier
        {id, 5, 5, "$nick"},     // at its start
        {id, 10, 10, "$nick"},   // right after it
        {id, 18, 18, "pnick"},   // in the property
        {id, 21, 21, "pnick"},   // at the line's end
        {id, 2, 2, "echo"},
        {id, 0, 0, "echo"},
        {id, 11, 11, "#"},
        {id, 5, 10, "$nick"},    // a selection
        {id, 5, -1, ""},         // a selection ending on another line
        {id, 30, 30, ""},        // past the line's end
        {"a  b", 2, 2, ""},      // between blanks: the word would end before the caret
        {"x.y", 2, 2, "x.y"},    // a dot is a break only after ')'
        {"", 0, 0, ""},
    };
    for (const FindCase &c : cases) {
        EXPECT_EQ(editor_take_find_word(c.line, c.start, c.end), c.word[0] ? 1 : 0) << c.line << " @" << c.start;
        EXPECT_STREQ(editor_find_word, c.word) << c.line << " @" << c.start;
    }
    // A long word stops at the buffer's 256 characters.
    std::string many(300, 'w');
    EXPECT_EQ(editor_take_find_word(many.c_str(), 3, 3), 1);
    EXPECT_EQ(std::string(editor_find_word), std::string(256, 'w'));

    g_options[OPT_SCRIPT_EDITOR_SWITCH.vector][OPT_SCRIPT_EDITOR_SWITCH.position] = 0;
    EXPECT_EQ(editor_take_find_word(id, 7, 7), 0);
    EXPECT_STREQ(editor_find_word, "");
    g_options[OPT_SCRIPT_EDITOR_SWITCH.vector][OPT_SCRIPT_EDITOR_SWITCH.position] = saved;
}

TEST(EditorFont, ParseAndWrite)
{
    struct {
        const char *value;
        const char *face;
        int height, weight, charset;
    } cases[] = {
        {"Courier New", "Courier New", 12, 400, 1},
        {EDITOR_FONT_DEFAULT, "Courier New", 12, 400, 1},
        {"Courier New,712,0", "Courier New", 12, 700, 0},
        {"x,250", "x", 50, 400, 1},
        {"x,0", "x", 12, 400, 1},
        {"x,-3,2", "x", 12, 400, 2},
        {"x,", "x", 12, 400, 1},
        {"x,abc", "x", 12, 400, 1},
        {"x,100", "x", 100, 400, 1},
        {"x,101", "x", 1, 400, 1},
        {"x,500", "x", 100, 400, 1},
        {"x,510", "x", 10, 700, 1},
        {"x,12,junk", "x", 12, 400, 1},
        {"", "Courier New", 12, 400, 1},
        {nullptr, "Courier New", 12, 400, 1},
        {"A face name far longer than any font's name may be,14", "A face name far longer than any", 14, 400, 1},
    };
    for (auto &c : cases) {
        EditorFont f;
        editor_font_parse(c.value, &f);
        const char *v = c.value ? c.value : "(null)";
        EXPECT_STREQ(f.face, c.face) << v;
        EXPECT_EQ(f.height, c.height) << v;
        EXPECT_EQ(f.weight, c.weight) << v;
        EXPECT_EQ(f.charset, c.charset) << v;
    }
    // A chosen font is written so that it reads back the same.
    EditorFont chosen = {"Courier New", 12, 700, 0};
    char out[64];
    editor_font_format(&chosen, out, sizeof out);
    EXPECT_STREQ(out, "Courier New,712,0");
    EditorFont back;
    editor_font_parse(out, &back);
    EXPECT_EQ(back.height, 12);
    EXPECT_EQ(back.weight, 700);
    EXPECT_EQ(back.charset, 0);
}

TEST(EditorKeys, HomeAlternatesAndEnterIndents)
{
    const char *line = "    word";
    int col = editor_home_column(line, 8);
    EXPECT_EQ(col, 4);
    col = editor_home_column(line, col);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(editor_home_column(line, col), 4);
    struct {
        const char *line;
        int column, to;
    } home[] = {
        {"    word", 2, 0}, {"    word", 5, 4}, {"word", 0, 0}, {"word", 3, 0},
        {"    ", 4, -1}, {"", 0, -1}, {"\t x", 9, 2},
    };
    for (auto &c : home)
        EXPECT_EQ(editor_home_column(c.line, c.column), c.to) << "'" << c.line << "' @" << c.column;

    struct {
        const char *line;
        int column, blanks;
    } enter[] = {{"  abc", 5, 2}, {"  abc", 1, -1}, {"  abc", 2, 2}, {"abc", 0, 0}, {"", 0, 0}};
    for (auto &c : enter)
        EXPECT_EQ(editor_enter_blanks(c.line, c.column), c.blanks) << "'" << c.line << "' @" << c.column;
}

TextLine *lines_of(const std::vector<std::string> &v)
{
    TextLine *head = nullptr;
    for (const std::string &s : v)
        head = list_append(head, s.c_str(), 0);
    return head;
}

std::string groups_of(const std::vector<std::string> &file)
{
    TextLine *lines = lines_of(file);
    int counted = 0;
    TextLine *names = editor_alias_names(lines, &counted);
    TextLine *groups = editor_alias_name_groups(names, counted);
    std::string out;
    for (TextLine *g = groups; g; g = g->next)
        out += std::string(out.empty() ? "" : " ") + g->text + ":" + std::to_string(g->num1);
    list_free(&groups);
    list_free(&names);
    list_free(&lines);
    return out;
}

TEST(EditorAliasNames, CollectedSortedWithTheirLines)
{
    TextLine *lines = lines_of({
        "; a comment x",
        "Zed echo z",
        "",
        "/beta echo b",
        "rem alpha x",
        "  indented x",
        "{",
        "alone",
        "_under x",
        "9nine x",
        "alpha {",
        "  echo a",
        "}",
        "Beta echo again",
    });
    int counted = 0;
    TextLine *names = editor_alias_names(lines, &counted);
    EXPECT_EQ(counted, 5);  // zed, beta, _under, alpha, beta
    std::vector<std::string> got;
    for (TextLine *n = names; n; n = n->next)
        got.push_back(std::string(n->text) + " " + std::to_string(n->num1) + " " + std::to_string(n->num2));
    EXPECT_EQ(got, (std::vector<std::string>{"alpha 7002 10", "beta 7001 3", "beta 7003 13", "zed 7000 1"}));
    list_free(&names);
    list_free(&lines);
}

TEST(EditorAliasNames, Submenus)
{
    auto named = [](const char *prefix, int count) {
        std::vector<std::string> v;
        for (int i = 0; i < count; i++)
            v.push_back(std::string(prefix) + std::to_string(i) + " echo");
        return v;
    };
    auto join = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> v;
        for (auto &p : parts)
            v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    // 14 names, group size 2: one submenu per letter.
    EXPECT_EQ(groups_of(join({named("a", 3), named("b", 4), named("c", 4), named("d", 3)})),
              "a:3 b:4 c:4 d:3");
    // 21 definitions, group size 3: one name each under a, b and c share a submenu.
    EXPECT_EQ(groups_of(join({{"a1 x", "b1 x", "c1 x"}, named("_u", 18)})), "a-c:3");
    // Letters without names leave no gap in a label's range; a full submenu closes.
    EXPECT_EQ(groups_of(join({named("a", 1), named("m", 1), named("q", 5), named("z", 1), named("_", 6)})),
              "a-m:2 q:5 z:1");
    EXPECT_EQ(groups_of({"; nothing"}), "");
    EXPECT_EQ(groups_of({}), "");
}

}  // namespace

namespace {

TEST(EditorPreview, ACommandFindsItsLineOrTheOneBeforeTheNextItem)
{
    // Ids as a build leaves them: 0 for lines that made no item.
    const int ids[] = {7000, 0, 7002, 0, 0, 0, 7006};
    TextLine *lines = nullptr;
    for (int id : ids) {
        lines = list_append(lines, "x", 0);
        ASSERT_NE(nullptr, lines);
        pline_item_id(lines->prev) = id;
    }
    TextLine *items = editor_preview_items(lines);
    // The lines' ids may be cleared by the next build: the items keep theirs.
    for (TextLine *l = lines; l; l = l->next)
        pline_item_id(l) = 0;
    struct Case {
        int command, line;
    } cases[] = {{7000, 0}, {7002, 2}, {7006, 6}, {7003, 5}, {7001, 1}, {7007, -1}};
    for (const Case &c : cases)
        EXPECT_EQ(c.line, editor_preview_line(items, c.command)) << c.command;
    EXPECT_EQ(-1, editor_preview_line(nullptr, 7000));
    list_free(&items);
    list_free(&lines);
}

}  // namespace
