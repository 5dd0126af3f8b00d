// The highlight rules: their settings lines, the matcher and the rule editor's line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/settings_folder.h"
#include "dialogs/eval_fixture.h"
#include "dialogs/highlight.h"
#include "display/print.h"

namespace {

// An empty highlight list for the test, the old one back afterwards.
struct HighlightTest : ::testing::Test {
    // Copied before the constructor body clears the global, so the rules that were loaded earlier
    // are still reachable for the destructor.
    HighlightEntry *saved = highlight_list;
    EvalWorld world;
    HighlightTest()
    {
        highlight_list = nullptr;
        // EvalWorld links the connection to the window's handle but leaves the window's own
        // pointer null. The matcher needs that pointer: with it null, a line matches nothing.
        world.status->connection = &world.conn;
        buf_copy(world.conn.nick, "alice");
        // The matcher takes the sender and the check mode from this global, so it is reset at both
        // ends of a test and nothing set here reaches the next one.
        print_opts_reset();
    }
    ~HighlightTest() override
    {
        // Must run before the old head is put back: it frees what the global points at, so the
        // other order would free the saved rules and lose the test's own.
        highlight_free_all();
        highlight_list = saved;
        print_opts_reset();
    }
    // Joins each word with its tag, so one comparison covers text, order and tag. A plain word
    // gives "hello/0", one with a wildcard "he*o/1", one to be evaluated "$me/2".
    std::vector<std::string> words(const HighlightEntry *rule)
    {
        std::vector<std::string> out;
        for (TextLine *w = rule->words; w; w = w->next)
            out.push_back(std::string(w->text) + "/" + std::to_string(w->tag));
        return out;
    }
    // A nonzero with_words puts the words and a tab in front of the value, which is the form of
    // the page's list lines.
    std::string format(const HighlightEntry *rule, int with_words)
    {
        char out[BUF_LINE];
        highlight_format_entry(rule, out, sizeof out, with_words);
        return out;
    }
};

TEST_F(HighlightTest, ValueReadsIntoItsFieldsAndWritesBackUnchanged)
{
    // The eleven fields in order: colour, flash, what to match on, flash count, sound, message,
    // words, case sensitive, regex, tip, tip seconds. The words stay one field because their comma
    // is inside quotes.
    const char *value = "5,1,1,5,\"beep\",\"\",\"hello,help\",0,0,0,3";
    HighlightEntry *rule = highlight_parse_entry(value);
    ASSERT_TRUE(rule);
    // Parsing also links the new rule into the global list, which then owns it. That is why the
    // tests free no rule they parse unless they unlink it first.
    EXPECT_EQ(rule, highlight_list);
    EXPECT_EQ(rule->colour, 5);
    EXPECT_EQ(rule->flash, 1);
    EXPECT_EQ(rule->flash_count, 5);
    EXPECT_EQ(rule->nicks, 1);
    EXPECT_EQ(rule->sound_kind, 1);
    EXPECT_STREQ(rule->sound_file, "beep");
    EXPECT_STREQ(rule->message, "");
    EXPECT_EQ(words(rule), (std::vector<std::string>{"hello/0", "help/0"}));
    EXPECT_EQ(rule->tip, 0);
    EXPECT_EQ(rule->tip_delay, 3);
    EXPECT_EQ(format(rule, 0), value);
    EXPECT_EQ(format(rule, 1), std::string("hello,help\t") + value);
}

TEST_F(HighlightTest, FieldsOutOfRangeAndBrokenValues)
{
    // Colours run from 0 to 16 and anything outside becomes 0, so 17 and -1 give 0 while 16 stays.
    // Tip seconds are held between 3 and 60: 1 gives 3, 90 gives 60, and a missing field, read as
    // 0, gives 3.
    struct Case {
        const char *value;
        int kept, colour, tip_seconds;
    } cases[] = {
        {"17,0,0,0,\"\",\"\",\"a\",0,0,0,3", 1, 0, 3},
        {"-1,0,0,0,\"\",\"\",\"a\",0,0,0,3", 1, 0, 3},
        {"16,0,0,0,\"\",\"\",\"a\",0,0,0,1", 1, 16, 3},
        {"1,0,0,0,\"\",\"\",\"a\",0,0,0,90", 1, 1, 60},
        {"1,0,0,0,\"\",\"\",\"a\"", 1, 1, 3},           // missing fields read as 0
        {"1,0,0,0,\"\",\"\",\"a,b,0,0,0,3", 0, 0, 0},   // words without their closing quote
        {"1,0,0,0,\"\",\"\",\"\",0,0,0,3", 0, 0, 0},    // no words
        {"1,0,0,0,\"\",\"\",,0,0,0,3", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        HighlightEntry *rule = highlight_parse_entry(c.value);
        ASSERT_EQ(rule != nullptr, c.kept != 0);
        if (!rule)
            continue;
        EXPECT_EQ(rule->colour, c.colour);
        EXPECT_EQ(rule->tip_delay, c.tip_seconds);
    }
    // Five of the nine values are kept. The count shows that a refused value leaves no half-built
    // rule in the list.
    EXPECT_EQ(5, [] {
        int n = 0;
        for (HighlightEntry *r = highlight_list; r; r = r->next)
            n++;
        return n;
    }());
}

TEST_F(HighlightTest, FieldReaderTakesQuotedCommasAndBlanks)
{
    // Fields count from 1, blanks around them are dropped and a comma inside quotes does not
    // divide. An opening quote that is never closed swallows the rest, so the value with "open has
    // no third field.
    struct Case {
        const char *value;
        int field;
        const char *want;
    } cases[] = {
        {" 1 , \"a,b\" ,c", 2, "a,b"},
        {" 1 , \"a,b\" ,c", 3, "c"},
        {"1,\"a\"b,c\",d", 2, "a"},      // cut at the first quote, the comma looked for after the closing one
        {"1,\"a\"b,c\",d", 3, "c"},
        {"1,be\"ep,2", 2, "be"},
        {"1,2", 5, ""},
        {"1,\"open,2,3", 3, ""},
        {"1,,3", 2, ""},
    };
    for (const Case &c : cases) {
        // Left unset, so the reader has to write an empty string itself when the field does not
        // exist.
        char out[BUF_LINE];
        highlight_get_field(c.value, c.field, out, sizeof out);
        EXPECT_STREQ(out, c.want) << c.value << " field " << c.field;
    }
}

TEST_F(HighlightTest, WordsAreTaggedStrippedAndSoundsResolved)
{
    // The control codes around y are removed before the word is stored. The tag depends on the
    // characters in the word: * makes it a wildcard, $ or % one to evaluate.
    HighlightEntry *rule = highlight_parse_entry("0,0,0,0,\"sounds\\a.wav\",\"\",\"he*o,$me,%v,x,\x02y\x02\",0,0,0,3");
    ASSERT_TRUE(rule);
    EXPECT_EQ(words(rule), (std::vector<std::string>{"he*o/1", "$me/2", "%v/2", "x/0", "y/0"}));
    EXPECT_EQ(rule->sound_kind, 2);
    // A relative sound path is joined to the settings folder when read and loses that folder again
    // when written, so the stored line does not depend on where the folder is.
    EXPECT_EQ(std::string(rule->sound_file), std::string(settings_folder) + "sounds\\a.wav");
    // Written back relative to the settings folder.
    EXPECT_NE(format(rule, 0).find(",\"sounds\\a.wav\","), std::string::npos);
    // The word beep is recognised in any case and gives kind 1, a file gives kind 2, and an empty
    // field, quoted or not, gives kind 0.
    rule = highlight_parse_entry("0,0,0,0,\"BEEP\",\"\",\"a\",0,0,0,3");
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->sound_kind, 1);
    rule = highlight_parse_entry("0,0,0,0,,\"\",\"a\",0,0,0,3");
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->sound_kind, 0);
}

TEST_F(HighlightTest, SavingFewerRulesDeletesTheKeysBeyondThem)
{
    IniTemp t{"highlight"};
    // Key n3 is missing, so loading ends after c and never reaches n4.
    t.write("quib.ini", "[highlight]\r\nn0=0,0,0,0,\"\",\"\",\"a\",0,0,0,3\r\nn1=0,0,0,0,\"\",\"\",\"b\",0,0,0,3\r\n"
                        "n2=0,0,0,0,\"\",\"\",\"c\",0,0,0,3\r\nn4=0,0,0,0,\"\",\"\",\"e\",0,0,0,3\r\n");
    char saved_file[BUF_PATH];
    buf_copy(saved_file, settings_main_file);
    // Loading and saving both go through this global path, so pointing it at the temporary file
    // keeps the real settings untouched.
    buf_copy(settings_main_file, t.path("quib.ini").c_str());
    // Without this, loading could answer from a cached copy instead of the text just written.
    ini_cache_drop_all();
    highlight_load();
    ASSERT_TRUE(highlight_list);
    std::vector<std::string> got;
    for (HighlightEntry *r = highlight_list; r; r = r->next)
        got.push_back(r->words->text);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"}));  // stops at the first missing key
    HighlightEntry *third = highlight_list->next->next;
    // Unlinked before it is freed, as saving and the fixture's cleanup walk the list and would
    // otherwise follow a dangling pointer.
    highlight_list->next->next = nullptr;
    highlight_free_entry(third);
    highlight_save();
    // Saving goes through the cache; the file has to be brought up to date before its text is read
    // back.
    ini_flush_all();
    const std::string ini = t.read("quib.ini");
    EXPECT_NE(ini.find("n0=0,0,0,0,\"\",\"\",\"a\",0,0,0,3"), std::string::npos) << ini;
    EXPECT_NE(ini.find("n1=0,0,0,0,\"\",\"\",\"b\",0,0,0,3"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("n2="), std::string::npos) << ini;
    buf_copy(settings_main_file, saved_file);
    ini_cache_drop_all();
}

// The page's list lines: the words before the tab decide which line a new rule replaces.
TEST_F(HighlightTest, SameWordsCompareTheTextBeforeTheTabWithoutCase)
{
    // The whole text up to the tab has to agree, not just a prefix: hell is not hello. A line
    // without a tab counts as words to its end, and two empty word parts are equal.
    const struct {
        const char *a, *b;
        int same;
    } cases[] = {
        {"hello,help\t5,1,1,5,\"\",\"\",\"hello,help\",0,0,0,3", "HELLO,Help\t0,0,0,0,\"\",\"\",\"x\",0,0,0,3", 1},
        {"hello\t1", "hello,help\t1", 0},
        {"hello\t1", "hell\t1", 0},
        {"hello\t1", "hello", 1},
        {"\t1", "\t2", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.same, highlight_same_words(c.a, c.b)) << c.a << " | " << c.b;
}

// Applying the page rebuilds the list from the text after each tab and saves it whole; lines
// without a tab or words are dropped and keys beyond the new count go.
TEST_F(HighlightTest, ApplyingThePageLinesReplacesAndSavesTheRules)
{
    IniTemp t{"highlight-apply"};
    t.write("quib.ini", "[highlight]\r\nn0=0,0,0,0,\"\",\"\",\"old\",0,0,0,3\r\nn1=0,0,0,0,\"\",\"\",\"gone\",0,0,0,3\r\n"
                        "n2=0,0,0,0,\"\",\"\",\"gone2\",0,0,0,3\r\n");
    char saved_file[BUF_PATH];
    buf_copy(saved_file, settings_main_file);
    buf_copy(settings_main_file, t.path("quib.ini").c_str());
    ini_cache_drop_all();
    highlight_load();
    // Blanks after the tab are skipped. Only the first and last lines survive, and keys are
    // numbered by the rules kept, so the fourth line is saved as n1.
    const char *lines[] = {
        "b\t  2,0,2,0,\"\",\"\",\"b\",1,0,0,3",
        "no tab here 0,0,0,0,\"\",\"\",\"z\",0,0,0,3",
        "empty\t0,0,0,0,\"\",\"\",\"\",0,0,0,3",
        "a\t5,1,1,5,\"beep\",\"\",\"a\",0,0,0,3",
    };
    highlight_apply_lines(lines, 4);
    std::vector<std::string> got;
    // Colour and match setting are printed side by side: "b/0 22" is the word b with tag 0, colour
    // 2 and match on 2.
    for (HighlightEntry *r = highlight_list; r; r = r->next)
        got.push_back(words(r)[0] + " " + std::to_string(r->colour) + std::to_string(r->nicks));
    EXPECT_EQ(got, (std::vector<std::string>{"b/0 22", "a/0 51"}));
    ini_flush_all();
    const std::string ini = t.read("quib.ini");
    EXPECT_NE(ini.find("n0=2,0,2,0,\"\",\"\",\"b\",1,0,0,3"), std::string::npos) << ini;
    EXPECT_NE(ini.find("n1=5,1,1,5,\"beep\",\"\",\"a\",0,0,0,3"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("n2="), std::string::npos) << ini;
    EXPECT_EQ(ini.find("old"), std::string::npos) << ini;
    buf_copy(settings_main_file, saved_file);
    ini_cache_drop_all();
}

// The matcher on a line of the world's status window, whose connection's nick is alice.
struct MatchCase {
    const char *value;  // the one rule
    const char *line;
    int message_line;   // with the sender bob
    // With 2, a line that is no message is split at its first word: "bob hi" has the nick bob and
    // the text hi. With 1 the same line is searched whole, so bob is found as text.
    int check;          // the highlight-check option
    bool hit;
    const char *tested; // the matched copy when hit (null: the word itself)
};

TEST_F(HighlightTest, MatcherFindsWholeWordsWildcardsRegexAndNicks)
{
    // A hit counts only when no letter touches it, and the search goes on after a failed one:
    // "foofoo foo" matches at its last word. A regex without slashes gets them, plus an i unless
    // the rule is case sensitive, so ab+ is tested as /ab+/i. Literals such as "\x02" "foo" are
    // split because f would be read as another hex digit.
    const MatchCase cases[] = {
        {"0,0,1,0,\"\",\"\",\"foo\",0,0,0,3", "foo!", 0, 1, true, "foo"},
        {"0,0,1,0,\"\",\"\",\"foo\",0,0,0,3", "(foo)", 0, 1, true, "foo"},
        {"0,0,1,0,\"\",\"\",\"foo\",0,0,0,3", "a foo b", 0, 1, true, "foo"},
        {"0,0,1,0,\"\",\"\",\"foo\",0,0,0,3", "a FOO b", 0, 1, true, "foo"},
        {"0,0,1,0,\"\",\"\",\"foo\",0,0,0,3", "foobar", 0, 1, false, nullptr},
        {"0,0,1,0,\"\",\"\",\"foo\",0,0,0,3", "xfoo", 0, 1, false, nullptr},
        {"0,0,1,0,\"\",\"\",\"foo\",0,0,0,3", "foofoo", 0, 1, false, nullptr},
        {"0,0,1,0,\"\",\"\",\"foo\",0,0,0,3", "foofoo foo", 0, 1, true, "foo"},
        {"0,0,1,0,\"\",\"\",\"foo\",0,0,0,3", "caf\xe9" "foo", 0, 1, false, nullptr},  // an accented letter is one
        {"0,0,1,0,\"\",\"\",\"he*o\",0,0,0,3", "say hello there", 0, 1, true, "he*o"},
        {"0,0,1,0,\"\",\"\",\"he*o\",0,0,0,3", "say help there", 0, 1, false, nullptr},
        {"0,0,1,0,\"\",\"\",\"*there\",0,0,0,3", "say hello there", 0, 1, true, "*there"},
        {"0,0,1,0,\"\",\"\",\"ab+\",0,1,0,3", "xabbb", 0, 1, true, "/ab+/i"},
        {"0,0,1,0,\"\",\"\",\"/ab+/\",0,1,0,3", "xABbb", 0, 1, true, "/ab+/i"},
        {"0,0,1,0,\"\",\"\",\"ab+\",1,1,0,3", "xABbb", 0, 1, false, nullptr},
        {"0,0,1,0,\"\",\"\",\"Foo\",1,0,0,3", "foo", 0, 1, false, nullptr},
        {"0,0,1,0,\"\",\"\",\"Foo\",1,0,0,3", "Foo", 0, 1, true, "Foo"},
        // Match on 0: only the message text.
        {"0,0,0,0,\"\",\"\",\"bob\",0,0,0,3", "<bob> hi", 1, 1, false, nullptr},
        {"0,0,0,0,\"\",\"\",\"bob\",0,0,0,3", "<bob> hi bob", 1, 1, true, "bob"},
        {"0,0,0,0,\"\",\"\",\"bob\",0,0,0,3", "bob hi", 0, 2, false, nullptr},
        {"0,0,0,0,\"\",\"\",\"bob\",0,0,0,3", "bob hi", 0, 1, true, "bob"},
        // Match on 2: only the nick.
        {"0,0,2,0,\"\",\"\",\"text\",0,0,0,3", "<bob> text", 1, 1, false, nullptr},
        {"0,0,2,0,\"\",\"\",\"bob\",0,0,0,3", "<bob> text", 1, 1, true, "bob"},
        {"0,0,2,0,\"\",\"\",\"bob*\",0,0,0,3", "<bob> text", 1, 1, true, "bob*"},  // the bracket is gone
        {"0,0,2,0,\"\",\"\",\"bob\",0,0,0,3", "bob text", 0, 2, true, "bob"},
        {"0,0,2,0,\"\",\"\",\"text\",0,0,0,3", "bob text", 0, 2, false, nullptr},
        // Match on 1: nick and message, the nick without its brackets.
        {"0,0,1,0,\"\",\"\",\"bob*\",0,0,0,3", "<bob> hi", 1, 1, true, "bob*"},
        {"0,0,1,0,\"\",\"\",\"hi\",0,0,0,3", "<bob> hi", 1, 1, true, "hi"},
        // Evaluated words, then matched as plain ones.
        {"0,0,1,0,\"\",\"\",\"$me\",0,0,0,3", "hi alice", 0, 1, true, "alice"},
        {"0,0,1,0,\"\",\"\",\"$me\",0,0,0,3", "hi alicea", 0, 1, false, nullptr},
        // Control codes are not part of the text.
        {"0,0,1,0,\"\",\"\",\"foo\",0,0,0,3", "a \x02" "foo\x02 b", 0, 1, true, "foo"},
        {"0,0,1,0,\"\",\"\",\"foo\",0,0,0,3", "a \x03" "4foo b", 0, 1, true, "foo"},
    };
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " | " + c.line);
        // Leaves one rule per case and takes the previous case's mark away with its word, so a
        // flagged word found below belongs to this line.
        highlight_free_all();
        ASSERT_TRUE(highlight_parse_entry(c.value));
        print_opts_reset();
        print_opts.message_line = c.message_line;
        print_opts.message_nick = c.message_line ? "bob" : nullptr;
        print_opts.highlight_check = c.check;
        HighlightEntry *hit = highlight_match_line(world.status->hwnd, c.line, 0);
        EXPECT_EQ(hit != nullptr, c.hit);
        // A match is reported twice, as the returned rule and as a mark on the word that hit. Both
        // have to agree, also when nothing matched.
        TextLine *flagged = highlight_find_flagged();
        EXPECT_EQ(flagged != nullptr, c.hit);
        if (hit && flagged && c.tested) {
            // The copy holds what was really compared: for $me it is alice, the connection's nick,
            // while the word's own text stays $me.
            EXPECT_STREQ(flagged->text2, c.tested);
        }
    }
}

TEST_F(HighlightTest, OnlyTheWordThatMatchedLastCarriesTheMark)
{
    ASSERT_TRUE(highlight_parse_entry("0,0,1,0,\"\",\"\",\"one,two\",0,0,0,3"));
    ASSERT_TRUE(highlight_parse_entry("0,0,1,0,\"\",\"\",\"three\",0,0,0,3"));
    HWND w = world.status->hwnd;
    // Both rules would match here. The first in the list wins, and one of its words is enough: two
    // hits although one does not occur.
    EXPECT_EQ(highlight_match_line(w, "a two b three", 0), highlight_list);
    ASSERT_TRUE(highlight_find_flagged());
    EXPECT_STREQ(highlight_find_flagged()->text, "two");
    EXPECT_EQ(highlight_match_line(w, "three", 0), highlight_list->next);
    EXPECT_STREQ(highlight_find_flagged()->text, "three");
    EXPECT_EQ(nullptr, highlight_list->words->next->text2);  // the old copy is gone
    // A line that matches nothing still clears the mark left by the line before.
    EXPECT_EQ(nullptr, highlight_match_line(w, "nothing", 0));
    EXPECT_EQ(nullptr, highlight_find_flagged());
}

TEST_F(HighlightTest, NoConnectionNoMatchAndARunawayRegexIsNoMatch)
{
    // The nested repeat can divide forty a's into groups in 2^39 ways, and a b after them makes
    // each one fail. The matcher has to give up on that word instead of trying them all.
    ASSERT_TRUE(highlight_parse_entry("0,0,1,0,\"\",\"\",\"(a+)+$,foo\",0,1,0,3"));
    EXPECT_EQ(nullptr, highlight_match_line((HWND)(uintptr_t)0x9191, "foo", 0));
    EXPECT_EQ(nullptr, highlight_match_line(nullptr, "foo", 0));
    world.status->connection = nullptr;
    EXPECT_EQ(nullptr, highlight_match_line(world.status->hwnd, "foo", 0));
    world.status->connection = &world.conn;
    // The first word hits the regex limits: an error, so no match; the next word still runs.
    std::string line = std::string(40, 'a') + "b foo";
    auto start = std::chrono::steady_clock::now();
    HighlightEntry *hit = highlight_match_line(world.status->hwnd, line.c_str(), 0);
    // A wide bound: it tells giving up from an endless search and does not measure speed.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
    ASSERT_EQ(hit, highlight_list);
    EXPECT_STREQ(highlight_find_flagged()->text, "foo");
    // Without foo in the line only the failed regex is left, and the error must not count as a
    // hit.
    EXPECT_EQ(nullptr, highlight_match_line(world.status->hwnd, (std::string(40, 'a') + "b").c_str(), 0));
}

TEST_F(HighlightTest, EditorLineClampsItsNumbersAndKeepsCommasInSoundAndMessage)
{
    HighlightForm form{};
    buf_copy(form.words, "hello,help");
    // This is the position in the editor's list, not the stored number: item 2 is written as 1 in
    // the third field and read back as item 2. The colour's position is stored as it is.
    form.match_item = 2;
    form.colour_item = 5;
    form.flash = 1;
    form.sound_kind = 2;
    buf_copy(form.sound, "C:\\s\\a,b.wav");
    // A double quote would end the quoted field early, so quotes are taken out of the message
    // while its comma stays.
    buf_copy(form.message, "hi, \"there\"");
    buf_copy(form.flash_count, "1500");
    buf_copy(form.tip_seconds, "2");
    char line[BUF_LINE];
    ASSERT_TRUE(highlight_form_line(&form, line, sizeof line));
    EXPECT_STREQ(line, "hello,help\t5,1,1,999,\"C:\\s\\a,b.wav\",\"hi, there\",\"hello,help\",0,0,0,3");
    // The page's line reads back into a rule and into the editor unchanged.
    HighlightEntry *rule = highlight_parse_entry(std::strchr(line, '\t') + 1);
    ASSERT_TRUE(rule);
    EXPECT_STREQ(rule->sound_file, "C:\\s\\a,b.wav");
    EXPECT_STREQ(rule->message, "hi, there");
    EXPECT_EQ(rule->flash_count, 999);
    HighlightForm back{};
    ASSERT_TRUE(highlight_form_read(line, &back));
    EXPECT_STREQ(back.sound, "C:\\s\\a,b.wav");
    EXPECT_EQ(back.sound_kind, 2);
    EXPECT_STREQ(back.message, "hi, there");
    EXPECT_STREQ(back.flash_count, "999");
    EXPECT_STREQ(back.tip_seconds, "3");
    EXPECT_EQ(back.match_item, 2);
    EXPECT_EQ(back.colour_item, 5);

    // The old unquoted form still reads.
    ASSERT_TRUE(highlight_form_read("a\t0,0,0,0,beep,hi,\"a\",0,0,0,3", &back));
    EXPECT_EQ(back.sound_kind, 1);
    EXPECT_STREQ(back.message, "hi");

    struct Case {
        const char *flash_count, *tip_seconds;
        int count, seconds;
    } cases[] = {{"--", "3", 0, 3}, {"", "", 0, 3}, {"-5", "99", 0, 60}, {"30", "60", 30, 60}, {"1", "10", 1, 10},
                 {"1500", "2", 999, 3}};
    for (const Case &c : cases) {
        // Only these two texts change between cases. Anything that is not a positive number counts
        // as 0 flashes, and 1500 is cut to 999.
        buf_copy(form.flash_count, c.flash_count);
        buf_copy(form.tip_seconds, c.tip_seconds);
        ASSERT_TRUE(highlight_form_line(&form, line, sizeof line));
        char field[BUF_LINE];
        // Field numbers apply to the value after the tab. Counted from the start of the line, the
        // comma in "hello,help" would shift them by one.
        highlight_get_field(std::strchr(line, '\t') + 1, 4, field, sizeof field);
        EXPECT_EQ(std::atoi(field), c.count) << c.flash_count;
        highlight_get_field(std::strchr(line, '\t') + 1, 11, field, sizeof field);
        EXPECT_EQ(std::atoi(field), c.seconds) << c.tip_seconds;
    }
    // No words, or words cut to nothing at a quote: refused.
    buf_copy(form.words, "\"x");
    EXPECT_EQ(0, highlight_form_line(&form, line, sizeof line));
    // Refusal also empties the output, so the line built by the last case above cannot be taken
    // for a result.
    EXPECT_STREQ(line, "");
    EXPECT_EQ(0, highlight_form_read("no tab here", &back));
    EXPECT_EQ(0, highlight_form_read("a\t0,0,0,0,\"\",\"\",\"\",0,0,0,3", &back));
}

}  // namespace
