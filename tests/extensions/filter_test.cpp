// /filter between files, window text, list boxes and dialog controls: matching, ranges,
// numbering, sorting by column and by alias, aliases per line, and the errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/trace.h"
#include "events/services.h"
#include "display/colour.h"
#include "extensions/data_fixture.h"
#include "extensions/filter.h"
#include "extensions/services.h"
#include "script/records.h"
#include "script/services.h"
#include "support/file_size_limit.h"

namespace {

using Lines = std::vector<std::string>;

// Controls of the test: items with their data, by handle.
struct FakeControl {
    // Must stay the first member: the dialog test builds controls as FakeControl{kind} by
    // position.
    int kind = FILTER_CTL_LIST;
    // The data is the item's colour, as the list tests check.
    std::vector<std::pair<std::string, intptr_t>> items;
    int visible = 1;
    // Counted apart, so a test can see that redrawing was turned off and on again once per run.
    int redraw_offs = 0, redraw_ons = 0;
};
// Global because the operations in fake_ops get nothing but a handle to find their control by.
std::map<HWND, FakeControl> fake_controls;
std::map<int, HWND> fake_dialog_items;  // by window id

// Starts from the system's operations and replaces them one by one, so an operation not assigned
// here stays the real one. The lambdas capture nothing and reach their state through the two maps.
FilterControlOps fake_ops()
{
    FilterControlOps ops = filter_system_controls();
    // count comes first because operator[] would create a control for an unknown handle.
    ops.kind = [](HWND h) { return fake_controls.count(h) ? fake_controls[h].kind : (int)FILTER_CTL_NONE; };
    ops.count = [](HWND h, int) { return fake_controls.count(h) ? (int)fake_controls[h].items.size() : 0; };
    ops.get = [](HWND h, int, int i, char *out) {
        // at throws for an index outside the items, so a wrong index from the filter fails the
        // test instead of reading stray memory.
        buf_copy(out, BUF_LINE, fake_controls[h].items.at((size_t)i).first.c_str());
        return 1;
    };
    ops.data = [](HWND h, int i) { return fake_controls[h].items.at((size_t)i).second; };
    // An unknown handle answers 0, the failure result, and stores nothing.
    ops.add = [](HWND h, int, const char *text, intptr_t data) {
        if (!fake_controls.count(h))
            return 0;
        fake_controls[h].items.push_back({text, data});
        return 1;
    };
    ops.clear = [](HWND h, int) { fake_controls[h].items.clear(); };
    ops.visible = [](HWND h) { return fake_controls[h].visible; };
    ops.redraw = [](HWND h, int on) { (on ? fake_controls[h].redraw_ons : fake_controls[h].redraw_offs)++; };
    ops.reset_caret = [](HWND, int) {};
    ops.dialog_item = [](HWND, int id) { return fake_dialog_items.count(id) ? fake_dialog_items[id] : nullptr; };
    return ops;
}

// Points into the lines of filter_alias_file and owns nothing. The pointers are dead once TearDown
// frees that list, and SetUp clears the map before the next test.
std::map<std::string, TextLine *> filter_aliases;
ScriptFile filter_alias_file;

// Replaces the three things a filter run reaches outside itself: list and dialog controls, the
// alias lookup and the check of the alias file. Tests make windows with window() and aliases with
// alias(), run a command and compare the target through text_of or items_of.
struct Filter : data_test::ScriptData {
    std::vector<Window *> made;

    void SetUp() override
    {
        ScriptData::SetUp();
        fake_controls.clear();
        fake_dialog_items.clear();
        filter_controls = fake_ops();
        filter_alias_file = ScriptFile{};
        filter_aliases.clear();
        // Names are compared exactly, case included, since the map is keyed by plain strings.
        script_hooks.alias_find = [](const char *name, char *, ScriptFile *) -> TextLine * {
            auto it = filter_aliases.find(name);
            return it == filter_aliases.end() ? nullptr : it->second;
        };
        // The one file accepted is the owner that alias() gives its lines.
        script_hooks.scriptfile_is_valid = [](const void *f) { return f == &filter_alias_file ? 1 : 0; };
        // Most tests filter these four lines: two match *error*, b is the shortest, and b and keep
        // x are what -x leaves.
        write("src.txt", "one error\r\nb\r\ntwo error\r\nkeep x\r\n");
    }
    void TearDown() override
    {
        // Some tests free windows themselves but the pointers stay in made, so each is checked
        // before it is freed.
        for (Window *w : made)
            if (win_is_live_record(w))
                win_free_record(w);
        // The status window is not in made, yet a run with -s adds lines to it.
        list_free(&status->lines);
        list_free(&filter_alias_file.lines);
        filter_controls = filter_system_controls();
        // DialogControls points this at a local variable that is gone by now.
        script_dialogs = nullptr;
        ScriptData::TearDown();
    }
    void alias(const char *line)
    {
        filter_alias_file.lines = list_append(filter_alias_file.lines, line, 0);
        // The head's prev is the tail of the list, which is the line just appended.
        TextLine *l = filter_alias_file.lines->prev;
        line_set_owner(l, &filter_alias_file);
        l->tag = 1;
        std::string text = line;
        // The key is the first word, so "cmp return ..." is stored as cmp.
        filter_aliases[text.substr(0, text.find(' '))] = l;
    }
    // A custom window (subtype 0 text, 1 list, 2 text and list) of the connection.
    Window *window(const char *name, int subtype = 0, int kind = WIN_KIND_CUSTOM)
    {
        Window *w = win_alloc_record(1);
        // The handles are made-up numbers, distinct because they carry the record's id. The list
        // handle starts from another base, so it does not meet the window's own.
        w->hwnd = (HWND)(uintptr_t)(0x9000 + w->id);
        w->kind = kind;
        w->subtype = subtype;
        w->connection = &conn;
        buf_copy(w->name, name);
        // Subtypes 1 and 2 have a list, so they get an empty control behind the handle; a text
        // window keeps none.
        if (subtype) {
            w->listHwnd = (HWND)(uintptr_t)(0x19000 + w->id);
            fake_controls[w->listHwnd] = FakeControl{};
        }
        made.push_back(w);
        return w;
    }
    static Lines text_of(const Window *w)
    {
        Lines out;
        char line[BUF_LINE];
        // One logical line may span several records. The join returns the last of them, and the
        // walk goes on after it, so a long line counts once.
        for (TextLine *t = w->lines; t;) {
            TextLine *last = linebuf_join_logical(t, line);
            out.push_back(line);
            t = last->next;
        }
        return out;
    }
    static Lines items_of(HWND h)
    {
        Lines out;
        for (auto &item : fake_controls[h].items)
            out.push_back(item.first);
        return out;
    }
    // Asks through the script, as a user's alias would, so the identifier is tested along with the
    // count.
    std::string filtered() { return echo("echo -s $filtered"); }
};

TEST_F(Filter, FileToWindowKeepsMatchesAndCounts)
{
    Window *log = window("@log");
    // The first switch letter of the pair names the source and the second the target: f for a
    // file, w for a window.
    EXPECT_TRUE(run("filter -fw src.txt @log *error*")) << last_error();
    EXPECT_EQ(text_of(log), (Lines{"one error", "two error"}));
    EXPECT_EQ(filtered(), "2");
    // Same window as source and target: the lines are collected before it is cleared.
    EXPECT_TRUE(run("filter -wwc @log @log *two*")) << last_error();
    EXPECT_EQ(text_of(log), (Lines{"two error"}));
    EXPECT_EQ(filtered(), "1");
    // Without c the matches are added after what the window holds.
    EXPECT_TRUE(run("filter -ww @log @log *"));
    EXPECT_EQ(text_of(log), (Lines{"two error", "two error"}));
}

TEST_F(Filter, SwitchesChooseLines)
{
    // The literal is split after \x02 because the b of bold is a hex digit and would be read as
    // part of the escape.
    write("codes.txt", "\x02" "bold\x02 x\r\nplain\r\n\r\nlast\r\n");
    const struct {
        const char *command;
        Lines want;
    } rows[] = {
        {"filter -rfw 2-3 src.txt @w", {"b", "two error"}},
        {"filter -rfw 2- src.txt @w", {"b", "two error", "keep x"}},
        {"filter -rfw 3 src.txt @w", {"two error"}},
        {"filter -rfw 3-1 src.txt @w", {"two error"}},
        {"filter -rfw 0-1 src.txt @w", {"one error"}},
        {"filter -nfw src.txt @w *b*", {"2 b"}},
        {"filter -gfw src.txt @w ^t", {"two error"}},
        {"filter -xfw src.txt @w *error*", {"b", "keep x"}},
        {"filter -xfw src.txt @w", {}},
        {"filter -fw src.txt @w *x", {"keep x"}},
        {"filter -fw src.txt @w one error", {"one error"}},
        // Codes are taken out for matching only.
        {"filter -bfw codes.txt @w bold x", {"\x02" "bold\x02 x"}},
        {"filter -fw codes.txt @w bold x", {}},
        {"filter -fw codes.txt @w $crlf", {""}},
        // A file source without f: the word has a dot.
        {"filter src.txt @w *keep*", {"keep x"}},
    };
    for (const auto &row : rows) {
        // Each row gets a fresh window and frees it at the end, so no lines carry over and just
        // one @w exists at a time.
        Window *w = window("@w");
        std::string command = row.command;
        EXPECT_TRUE(run(command)) << command << ": " << last_error();
        EXPECT_EQ(text_of(w), row.want) << command;
        win_free_record(w);
    }
}

TEST_F(Filter, SortsByColumn)
{
    write("n.txt", "10,x\r\n9,y\r\nabc,z\r\n");
    write("words.txt", "b 2 x\r\nc\r\na 3\r\n\r\nd 1\r\n");
    // The two numbers are the column and the character code that parts columns: 44 is a comma, 32
    // a space. As text 10 sorts before 9, with u after it; abc, not a number, stays last even when
    // e reverses the order. For column 2 of words.txt the lines compare from 1, 2, 3 and c, which
    // gives d, b, a, c. Column 0 compares from the start of the line.
    const struct {
        const char *command;
        Lines want;
    } rows[] = {
        {"filter -tufw 1 44 n.txt @b", {"9,y", "10,x", "abc,z"}},
        {"filter -tuefw 1 44 n.txt @b", {"10,x", "9,y", "abc,z"}},
        {"filter -tfw 1 44 n.txt @b", {"10,x", "9,y", "abc,z"}},
        {"filter -tfw 2 44 n.txt @b", {"10,x", "9,y", "abc,z"}},
        // A line without the column compares from its start; an empty line sorts last.
        {"filter -tfw 2 32 words.txt @b", {"d 1", "b 2 x", "a 3", "c", ""}},
        {"filter -tefw 2 32 words.txt @b", {"c", "a 3", "b 2 x", "d 1", ""}},
        {"filter -tfw 0 32 words.txt @b", {"a 3", "b 2 x", "c", "d 1", ""}},
        // Numbering counts source lines, also after sorting.
        {"filter -tnufw 1 44 n.txt @b", {"2 9,y", "1 10,x", "3 abc,z"}},
    };
    for (const auto &row : rows) {
        Window *w = window("@b");
        EXPECT_TRUE(run(row.command)) << row.command << ": " << last_error();
        EXPECT_EQ(text_of(w), row.want) << row.command;
        win_free_record(w);
    }
}

TEST_F(Filter, AliasComparatorAndAliasPerLine)
{
    // The lengths are 1 for b, 6 for keep x and 9 for both error lines, whose difference is 0, and
    // those two stay in source order.
    alias("cmp return $calc($len($1) - $len($2))");
    alias("show echo -s got $1-");
    Window *a = window("@a");
    EXPECT_TRUE(run("filter -afw src.txt @a cmp")) << last_error();
    EXPECT_EQ(text_of(a), (Lines{"b", "keep x", "one error", "two error"}));
    // With k an alias takes the place of the target and runs once for each matching line, with the
    // line as its parameters.
    EXPECT_EQ(echo("filter -kf src.txt show *"), "got one error\ngot b\ngot two error\ngot keep x");
    EXPECT_EQ(filtered(), "4");
    EXPECT_EQ(echo("filter -kf src.txt show *x*"), "got keep x");
    // A comparator that filters again: the inner sort is refused, a plain copy is not.
    write("one.txt", "z\r\n");
    alias("nest filter -tfw 1 32 one.txt @in | return 0");
    Window *in = window("@in");
    // The outer run still succeeds; the refusal shows only in @in staying empty.
    EXPECT_TRUE(run("filter -afw src.txt @a nest"));
    EXPECT_TRUE(text_of(in).empty());
    alias("copy filter -fw one.txt @in | return 0");
    EXPECT_TRUE(run("filter -afw src.txt @a copy"));
    EXPECT_FALSE(text_of(in).empty());
}

// The comparator closes the target: the run ends without writing, and nothing is touched.
TEST_F(Filter, ComparatorClosingTheTargetEndsTheRun)
{
    // Static, so that the lambda below can use it without a capture.
    static Window *doomed;
    doomed = window("@a");
    alias("cmp echo -s close | return 0");
    // The alias cannot free a record itself, so its echo is caught here and closes the window in
    // the middle of the sort. The comparator runs more than once, and the live check keeps the
    // second call from freeing the window again.
    script_add_line = [](HWND, const char *t, uint32_t) {
        if (!strcmp(t, "close") && win_is_live_record(doomed))
            win_free_record(doomed);
    };
    EXPECT_TRUE(run("filter -afwc src.txt @a cmp"));
    EXPECT_FALSE(win_is_live_record(doomed));
    // Nothing was written, so nothing is counted, though the command itself succeeded.
    EXPECT_EQ(filter_count, 0);
    // The connection's windows and the next run are unharmed.
    Window *w = window("@w");
    EXPECT_TRUE(run("filter -fw src.txt @w"));
    EXPECT_EQ(text_of(w).size(), 4u);
}

TEST_F(Filter, FilesAsTarget)
{
    // The last line has no end, and the added text follows it directly, so x2 and x1 run together
    // as x2x1.
    write("f.txt", "x1\r\ny\r\nx2");
    EXPECT_TRUE(run("filter -ff f.txt f.txt *x*")) << last_error();
    EXPECT_EQ(read("f.txt"), "x1\r\ny\r\nx2x1\r\nx2\r\n");
    write("f.txt", "x1\r\ny\r\nx2\r\n");
    EXPECT_TRUE(run("filter -ffc f.txt f.txt *x*"));
    EXPECT_EQ(read("f.txt"), "x1\r\nx2\r\n");
    // Quotes keep a file name with a space together as one word.
    EXPECT_TRUE(run("filter -ff src.txt \"out file.txt\" *error*"));
    EXPECT_EQ(read("out file.txt"), "one error\r\ntwo error\r\n");
    // c empties the file even when nothing matches.
    EXPECT_TRUE(run("filter -ffc src.txt \"out file.txt\" nothing"));
    EXPECT_EQ(read("out file.txt"), "");
    EXPECT_EQ(filtered(), "0");
}

// One file under two spellings is one file: the lines are collected before it is cleared or
// added to, so it is neither emptied nor read while it grows.
TEST_F(Filter, OneFileUnderTwoSpellingsIsCollected)
{
    std::filesystem::create_directories(temp.root / "sub");
    // The folder must exist for the path through sub and back to lead to f.txt.
    for (const char *target : {".\\f.txt", "sub\\..\\f.txt", "./f.txt"}) {
        // Written anew for each spelling, because the second run below leaves the file with four
        // lines.
        write("f.txt", "x1\r\ny\r\nx2\r\n");
        EXPECT_TRUE(run(std::string("filter -ffc f.txt ") + target + " *x*")) << target << ": " << last_error();
        EXPECT_EQ(read("f.txt"), "x1\r\nx2\r\n") << target;
        EXPECT_EQ(filtered(), "2") << target;
        EXPECT_TRUE(run(std::string("filter -ff f.txt ") + target + " *")) << target;
        EXPECT_EQ(read("f.txt"), "x1\r\nx2\r\nx1\r\nx2\r\n") << target;
    }
#ifndef _WIN32
    // Larger than the reader's buffer: without c the lines are added once and the run ends
    // (the size limit stops a run that would read what it adds).
    std::string big;
    // These lines come to 888,890 bytes. The right result is twice that, well below the limit of
    // ten times, so the limit is met only by a run that keeps reading its own output.
    for (int i = 0; i < 20000; i++)
        big += "line " + std::to_string(i) + " of a file larger than any buffer\r\n";
    write("big.txt", big);
    int done;
    {
        // The limit holds for this block, so the checks and the read below run without it.
        FileSizeLimit cap(10 * big.size());
        done = run("filter -ff big.txt .\\big.txt *");
    }
    EXPECT_TRUE(done) << last_error();
    EXPECT_EQ(read("big.txt"), big + big);
#endif
}

// An alias given each line may run a filter of its own: $filtered still counts the outer run.
TEST_F(Filter, NestedRunsKeepTheirOwnCount)
{
    write("one.txt", "a\r\nb\r\n");
    // Each inner run matches 2 lines and adds 6 bytes. Four outer lines give 24 bytes in out.txt,
    // and a count of 2 would mean that an inner run had replaced the outer one's.
    alias("each filter -ff one.txt out.txt *");
    EXPECT_TRUE(run("filter -fk src.txt each *")) << last_error();
    EXPECT_EQ(filtered(), "4");
    EXPECT_EQ(read("out.txt").size(), 4u * 6u);
}

#ifndef _WIN32
// A target file that fills the disk keeps what it held, cleared or added to.
TEST_F(Filter, AFullDiskKeepsTheTargetFile)
{
    std::string big;
    // The 200 lines come to 1890 bytes, more than the 1000 that the limit allows, so the write
    // fails partway.
    for (int i = 0; i < 200; i++)
        big += "line " + std::to_string(i) + "\r\n";
    write("big.txt", big);
    write("out.txt", "old\r\n");
    // Taken after both files exist, so a file left behind by a run shows as one more.
    const int entries = temp.count_entries();
    for (const char *sw : {"-ffc", "-ff", "-fftc"}) {
        // Index 3 is t just in the sorted form, which needs a column and a separator; for -ff it
        // is the terminating zero.
        std::string command = std::string("filter ") + sw + (sw[3] == 't' ? " 1 32" : "") + " big.txt out.txt *";
        std::string result;
        {
            FileSizeLimit full(1000);
            result = echo(command);
        }
        EXPECT_EQ(result, "<failed>") << command;
        EXPECT_NE(last_error().find("out.txt"), std::string::npos) << command << ": " << last_error();
        EXPECT_EQ(read("out.txt"), "old\r\n") << command;
        // Lines did match, but none reached the target, so the count is 0.
        EXPECT_EQ(filtered(), "0") << command;
        EXPECT_EQ(temp.count_entries(), entries) << command;  // no temporary file left
    }
}
#endif

TEST_F(Filter, StatusWindowAndLists)
{
    // With -s a word must still stand in the target's place; the errors below show that the
    // command fails without it.
    EXPECT_TRUE(run("filter -fs src.txt dummy *")) << last_error();
    EXPECT_EQ(text_of(status).size(), 4u);
    // The tag of a line holds its colour, here the normal text colour since z is not given.
    EXPECT_EQ(status->lines->tag, (intptr_t)colour_ref(COLOUR_NORMAL));
    // A list window takes items with the list colour unless z keeps the source's.
    Window *list = window("@list", 1);
    Window *src = window("@src");
    // The 4 is the line's colour. It turns up again as the item's data, and later as the tag of a
    // text line, when z is given.
    linebuf_insert(src, "red line", 0, 4, 0, 0, 0);
    linebuf_insert(src, "plain", 0, 1, 0, 0, 0);
    EXPECT_TRUE(run("filter -ww @src @list"));
    EXPECT_EQ(items_of(list->listHwnd), (Lines{"red line", "plain"}));
    EXPECT_EQ(fake_controls[list->listHwnd].items[0].second, (intptr_t)colour_ref(COLOUR_LISTBOX_TEXT));
    // One off and one on for two items: redrawing is stopped around the whole run, not around each
    // item.
    EXPECT_EQ(fake_controls[list->listHwnd].redraw_offs, 1);
    EXPECT_EQ(fake_controls[list->listHwnd].redraw_ons, 1);
    EXPECT_TRUE(run("filter -wwcz @src @list *red*"));
    EXPECT_EQ(items_of(list->listHwnd), (Lines{"red line"}));
    EXPECT_EQ(fake_controls[list->listHwnd].items[0].second, 4);
    // A side list is the target with L and the source with l; the text otherwise.
    Window *side = window("@side", 2);
    EXPECT_TRUE(run("filter -wwL @list @side"));
    EXPECT_EQ(items_of(side->listHwnd), (Lines{"red line"}));
    EXPECT_TRUE(text_of(side).empty());
    EXPECT_TRUE(run("filter -wwz @src @side"));
    EXPECT_EQ(text_of(side), (Lines{"red line", "plain"}));
    EXPECT_EQ(side->lines->tag, 4);
    Window *out = window("@out");
    EXPECT_TRUE(run("filter -wwl @side @out"));
    EXPECT_EQ(text_of(out), (Lines{"red line"}));
}

TEST_F(Filter, DialogControls)
{
    // The name is still empty, so the first command finds no dialog called d and fails until the
    // name is set below.
    ScriptDialog dialog{};
    dialog.hwnd = (HWND)(uintptr_t)0x7777;
    script_dialogs = &dialog;
    HWND list = (HWND)(uintptr_t)0x6601, edit = (HWND)(uintptr_t)0x6602, button = (HWND)(uintptr_t)0x6603;
    fake_controls[list] = FakeControl{};
    fake_controls[edit] = FakeControl{FILTER_CTL_EDIT};
    fake_controls[button] = FakeControl{FILTER_CTL_NONE};
    // The script's control ids 1 to 3 are looked up as window ids 6001 to 6003.
    fake_dialog_items = {{6001, list}, {6002, edit}, {6003, button}};
    EXPECT_EQ(echo("filter -fo src.txt d 1 *error*"), "<failed>");
    EXPECT_EQ(last_error(), "* /filter: invalid window");
    strcpy(dialog.name, "d");
    EXPECT_TRUE(run("filter -fo src.txt d 1 *error*")) << last_error();
    EXPECT_EQ(items_of(list), (Lines{"one error", "two error"}));
    // A dialog source and a dialog target each take two words, the dialog's name and the control's
    // id.
    EXPECT_TRUE(run("filter -io d 1 d 2"));
    EXPECT_EQ(items_of(edit), (Lines{"one error", "two error"}));
    Window *w = window("@w");
    EXPECT_TRUE(run("filter -iw d 2 @w *two*"));
    EXPECT_EQ(text_of(w), (Lines{"two error"}));
    // Control 3 exists, but its kind is neither a list nor an edit box, so it cannot be a source.
    // Leaving the id out fails as well.
    EXPECT_EQ(echo("filter -iw d 3 @w"), "<failed>");
    EXPECT_EQ(last_error(), "* /filter: invalid parameters");
    EXPECT_EQ(echo("filter -iw d @w"), "<failed>");
}

TEST_F(Filter, Errors)
{
    // The channel window exists, so the first row fails for its kind and not because the name is
    // unknown.
    window("#chan", 0, WIN_KIND_CHANNEL);
    // A separator code of 0 or 300 is refused. When it is left out, src.txt stands in its place
    // and is not a number.
    const struct {
        const char *command;
        const char *error;
    } rows[] = {
        {"filter -fw src.txt #chan *", "* /filter: invalid window"},
        {"filter -fw src.txt @missing *", "* /filter: invalid window"},
        {"filter -ww @missing @x", "* /filter: invalid window"},
        {"filter -fw missing.txt @x", "* /filter: unable to open file"},
        {"filter -tfw 1 300 src.txt @x", "* /filter: invalid parameters"},
        {"filter -tfw 1 0 src.txt @x", "* /filter: invalid parameters"},
        {"filter -tfw 1 src.txt @x", "* /filter: invalid parameters"},
        {"filter -rfw src.txt @x", "* /filter: invalid parameters"},
        {"filter -fw", "* /filter: invalid parameters"},
        {"filter -fw src.txt", "* /filter: invalid parameters"},
        {"filter -fs src.txt", "* /filter: invalid parameters"},
        {"filter -fd src.txt x", "* /filter: invalid parameters"},
        {"filter -afw src.txt @x", "* /filter: invalid parameters"},
        {"filter -ff src.txt con", "* /filter: unable to open file"},
        {"filter -ff con x.txt", "* /filter: unable to open file"},
    };
    // Made first, so the rows that name @x fail for their other words and not for a missing
    // window.
    window("@x");
    for (const auto &row : rows) {
        EXPECT_EQ(echo(row.command), "<failed>") << row.command;
        // Just the start is compared, since a message may go on with the name of the file.
        EXPECT_EQ(last_error().substr(0, strlen(row.error)), row.error) << row.command;
    }
    echo("filter -fw missing.txt @x");
    EXPECT_NE(last_error().find("missing.txt"), std::string::npos) << last_error();
    // A target file that cannot be written is reported after the run.
    std::filesystem::create_directories(temp.root / "dir.txt");
    EXPECT_EQ(echo("filter -ff src.txt dir.txt"), "<failed>");
    EXPECT_NE(last_error().find("dir.txt"), std::string::npos) << last_error();
}

}  // namespace
