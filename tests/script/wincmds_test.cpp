// The words of /window, the /loadbuf range and section reader, and the window-content
// commands on window records: lines added, deleted, inserted, replaced and coloured, buffers
// loaded and saved, windows cleared and closed by kind and name.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/ini_temp.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "core/textline.h"
#include "display/colour.h"
#include "display/nicklist.h"
#include "events/services.h"
#include "irc/services.h"
#include "net/services.h"
#include "script/records.h"
#include "script/services.h"
#include "script/wincmds.h"
#include "win/window.h"

namespace {

using WinLines = std::vector<std::string>;

// ---- /window words ---------------------------------------------------------------------------

struct WincmdWords {
    // Owns the characters that ptrs points into, so a WincmdWords has to stay alive while the
    // array from get is in use.
    std::vector<std::string> keep;
    std::vector<char *> ptrs;
    // Splits at blanks and builds a null-terminated word array, with the command's own name in
    // front. For "-l @a" the first blank is at 2, giving "-l"; the search from 3 finds none,
    // giving "@a", and at becomes 6, which ends the loop.
    explicit WincmdWords(const std::string &line)
    {
        keep.push_back("window");
        size_t at = 0;
        while (at < line.size()) {
            size_t end = line.find(' ', at);
            if (end == std::string::npos)
                end = line.size();
            // Two blanks in a row make end equal to at; skipping that case keeps empty words out.
            // Quotes mean nothing here, so a quoted name arrives in several words.
            if (end > at)
                keep.push_back(line.substr(at, end - at));
            at = end + 1;
        }
        // The pointers are taken after the last push_back. Growing the vector moves the strings,
        // and a short string keeps its characters inside itself, so earlier pointers would be left
        // dangling.
        for (auto &s : keep)
            ptrs.push_back(&s[0]);
        ptrs.push_back(nullptr);
    }
    char **get() { return ptrs.data(); }
};

// Points the settings folder at a temporary one for the length of a test, so that popup and icon
// names are looked up among files the test wrote.
struct WindowWordsTest : ::testing::Test {
    IniTemp temp{"wincmds"};
    char saved_folder[BUF_PATH] = {};
    void SetUp() override
    {
        buf_copy(saved_folder, settings_folder);
        buf_copy(settings_folder, temp.folder.c_str());
    }
    void TearDown() override { buf_copy(settings_folder, saved_folder); }
    // The word array ends with this call, so the returned WindowWords has to hold copies: the
    // tests read names and texts from it afterwards.
    WindowWords read(const std::string &line, int ok = 1)
    {
        WincmdWords w(line);
        WindowWords out;
        EXPECT_EQ(ok, window_read_command(w.get(), &out)) << line;
        return out;
    }
};

TEST_F(WindowWordsTest, SwitchLettersFillTheRequest)
{
    struct Case {
        const char *line;
        // A pointer to member lets one table check a different int field in each row.
        int WindowRequest::*field;
        int want;
    };
    // A digit outside a switch's range falls back instead of failing: "-n7" and "-e9" give 1, and
    // "-w9" gives 3, the value without any switch. Oversized widths saturate at INT_MAX. Style
    // letters add up: "+tb" is 1 + 32 = 33.
    const Case cases[] = {
        {"-d @a", &WindowRequest::desktop, 1},
        {"-o @a", &WindowRequest::desktopOnTop, 1},
        {"-s @a", &WindowRequest::sortLines, 1},
        {"-S @a", &WindowRequest::sortList, 1},
        {"-x @a", &WindowRequest::maximised, 1},
        {"-n @a", &WindowRequest::minimised, 1},
        {"-n0 @a", &WindowRequest::minimised, 0},
        {"-n2 @a", &WindowRequest::minimised, 2},
        {"-n7 @a", &WindowRequest::minimised, 1},
        {"-e @a", &WindowRequest::editMode, 1},
        {"-e0 @a", &WindowRequest::editMode, 1},
        {"-e3 @a", &WindowRequest::editMode, 4},
        {"-e9 @a", &WindowRequest::editMode, 1},
        {"-Ee3 @a", &WindowRequest::editMode, 2},
        {"-l @a", &WindowRequest::listWidth, 0},
        {"-l20 @a", &WindowRequest::listWidth, 20},
        {"-l0 @a", &WindowRequest::listWidth, 1},
        {"-l99999999999 @a", &WindowRequest::listWidth, INT_MAX},
        {"-lp @a", &WindowRequest::picture, 0},
        {"-l5p @a", &WindowRequest::picture, 1},
        {"-p @a", &WindowRequest::picture, 1},
        {"-h @a", &WindowRequest::showOnCreate, 0},
        {"-h @a", &WindowRequest::barFlags, 0},
        {"-w2 @a", &WindowRequest::barFlags, 2},
        {"-w9 @a", &WindowRequest::barFlags, 3},
        {"@a", &WindowRequest::barFlags, 3},
        {"-v @a", &WindowRequest::closeWithConnection, 1},
        {"-v0 @a", &WindowRequest::closeWithConnection, 0},
        {"-z @a", &WindowRequest::unbound, 1},
        {"-z0 @a", &WindowRequest::unbound, 0},
        {"-k @a", &WindowRequest::hideAtSign, 1},
        {"-k1 @a", &WindowRequest::hideAtSign, 0},
        {"-k0 @a", &WindowRequest::hideAtSign, 1},
        {"-a @a", &WindowRequest::keepFocus, 1},
        {"-i @a", &WindowRequest::keepBound, 1},
        {"-M @a", &WindowRequest::clipColumns, 1},
        {"-C @a", &WindowRequest::centre, 1},
        {"-D @a", &WindowRequest::allowDesktop, 1},
        {"-H @a", &WindowRequest::listHidden, 1},
        {"-T @a", &WindowRequest::listOpt2, 1},
        {"-B @a", &WindowRequest::noBorder, 1},
        {"-m @a", &WindowRequest::useMarker, 1},
        {"+tb @a", &WindowRequest::styleBits, 33},
        {"+fnxsLled @a", &WindowRequest::styleBits, 2 | 4 | 8 | 16 | 64 | 128 | 256 | 512},
    };
    for (const Case &c : cases) {
        WindowWords ww = read(c.line);
        EXPECT_EQ(c.want, ww.request.*c.field) << c.line;
        // Checked for every row, because a switch that swallowed one word too many would take the
        // window's name with it.
        EXPECT_STREQ("@a", ww.name) << c.line;
    }
    EXPECT_EQ(1, read("-l20 @a").request.hasList);
    // For "-g" a number that is too large becomes 3, no number means 1, and -1 says that the
    // switch was not given at all.
    EXPECT_EQ(3, read("-g9 @a").activity);
    EXPECT_EQ(0, read("-g0 @a").activity);
    EXPECT_EQ(1, read("-g @a").activity);
    EXPECT_EQ(-1, read("@a").activity);
}

TEST_F(WindowWordsTest, TabStops)
{
    WindowWords ww = read("-t10,5,30 @w");
    // Stops have to rise, so the 5 after 10 becomes 10 + 1 = 11, while 30 is already beyond that
    // and stays. Unused places are 0.
    EXPECT_EQ(10, ww.request.tabStops[0]);
    EXPECT_EQ(11, ww.request.tabStops[1]);
    EXPECT_EQ(30, ww.request.tabStops[2]);
    EXPECT_EQ(0, ww.request.tabStops[3]);
    EXPECT_EQ(0, ww.request.tabStops[49]);
    // Defaults: every 8 characters.
    ww = read("@w");
    EXPECT_EQ(8, ww.request.tabStops[0]);
    // The default fills all fifty places: the last is 50 * 8 = 400.
    EXPECT_EQ(400, ww.request.tabStops[49]);
    ww = read("-t @w 4 8 0 12");
    // "-t" without numbers means that the stops come after the name. The 0 ends that list, so the
    // 12 behind it is not taken and stop_values[3] stays 0.
    EXPECT_EQ(1, ww.stops_follow);
    EXPECT_STREQ("@w", ww.name);
    EXPECT_EQ(4, ww.stop_values[0]);
    EXPECT_EQ(8, ww.stop_values[1]);
    EXPECT_EQ(0, ww.stop_values[2]);
    EXPECT_EQ(0, ww.stop_values[3]);
    // A switch word and then a stop list; a huge stop saturates and the next is not raised
    // past it.
    ww = read("-l -t5,99999999999,3 @w");
    EXPECT_EQ(1, ww.request.hasList);
    EXPECT_EQ(5, ww.request.tabStops[0]);
    EXPECT_EQ(INT_MAX, ww.request.tabStops[1]);
    // The 3 would be raised to one more than the stop before it, but that stop is INT_MAX and
    // adding 1 would overflow, so it stays equal.
    EXPECT_EQ(INT_MAX, ww.request.tabStops[2]);
}

TEST_F(WindowWordsTest, GeometryEditTextPopupFontAndIcon)
{
    // The files are written before the lines are read, since whether a word is a popup or an icon
    // depends on the file being there.
    temp.write("my pop.txt", "menu\n");
    temp.write("q.ico", "not really an icon");
    WindowWords ww = read("@f 0 0 200 100 \"my pop.txt\" Arial 10");
    // After the name come numbers, then an existing popup file, then the font: four numbers are
    // counted, the quoted name becomes the popup and "Arial 10" is stored as "Arial,10".
    EXPECT_EQ(4, ww.geometry_count);
    EXPECT_EQ(200, ww.geometry[2]);
    EXPECT_EQ(1, ww.has_popup);
    EXPECT_EQ(temp.path("my pop.txt"), ww.popup);
    EXPECT_STREQ("Arial,10", ww.request.font);
    // A popup file that is not there: its words are the font.
    ww = read("@f 1 2 \"no pop.txt\" Arial");
    EXPECT_EQ(2, ww.geometry_count);
    // Two numbers were given, so the width keeps its unset mark. That mark is not -1, which is a
    // value a user may type, as the case further down does.
    EXPECT_EQ(WIN_REQUEST_UNSET, ww.geometry[2]);
    EXPECT_EQ(0, ww.has_popup);
    // No size was given, so 12 is filled in.
    EXPECT_STREQ("no pop.txt Arial,12", ww.request.font);
    ww = read("@w -1 -1 200 100 /say");
    EXPECT_EQ(-1, ww.geometry[0]);
    EXPECT_EQ(1, ww.has_edit);
    // A word that begins with a slash is text for the edit box, not a font.
    EXPECT_STREQ("/say", ww.edit_text);
    ww = read("@w \"" + temp.path("q.ico") + "\" 3");
    EXPECT_EQ(1, ww.has_icon);
    EXPECT_EQ(temp.path("q.ico"), ww.icon);
    EXPECT_EQ(3, ww.icon_index);
    EXPECT_EQ(0, ww.has_popup);
    // The icon and its index have been used up, so nothing is left to become a font.
    EXPECT_STREQ("", ww.request.font);
    // An icon name that is not an existing file stays a word of the command.
    ww = read("@w gone.ico");
    EXPECT_EQ(0, ww.has_icon);
    EXPECT_EQ(0, ww.has_popup);
    EXPECT_STREQ("gone.ico,12", ww.request.font);
    // "@" and two quotes ask for no popup file.
    EXPECT_EQ(2, read("@w @").has_popup);
    EXPECT_EQ(2, read("@w \"\"").has_popup);
    // Quoted names: blanks collapsed, an '@' name cut at its first blank.
    EXPECT_STREQ("@my", read("\"@my  win\" 1 2").name);
    EXPECT_STREQ("a b", read("\"a   b\"").name);
}

// All of these lines must be refused. Code 0 goes with lines that have switches or nothing but no
// window name, code 3 with a quote that is not closed.
TEST_F(WindowWordsTest, Errors)
{
    struct Case {
        const char *line;
        int code;
    } const cases[] = {
        {"", 0}, {"-l", 0}, {"-t1,2", 0}, {"+tb", 0}, {"-l -t1 +t", 0}, {"\"@open", 3},
    };
    for (const auto &c : cases) {
        WindowWords ww = read(c.line, 0);
        EXPECT_EQ(c.code, ww.error) << c.line;
    }
}

// ---- Ranges and the /loadbuf reader ------------------------------------------------------------

TEST(WincmdRange, RangeWords)
{
    struct Case {
        const char *word;
        // Mode 0 is no range, mode 1 means the last "first" lines, and mode 2 runs from first to
        // last. "2-" reads the same as "2", and an end below the start is kept as typed, not
        // swapped.
        int ok, mode, first, last;
    } const cases[] = {
        {"3", 1, 1, 3, 0},      {"2-4", 1, 2, 2, 4}, {"2-", 1, 1, 2, 0},
        {"x3", 0, 0, 0, 0},     {"-3", 0, 0, 0, 0},  {"99999999999-5", 1, 2, INT_MAX, 5},
    };
    for (const auto &c : cases) {
        // Zeroed first, so the rows for refused words also show that nothing was left behind in
        // the range.
        LineRange r{};
        EXPECT_EQ(c.ok, wincmd_read_range(c.word, &r)) << c.word;
        EXPECT_EQ(c.mode, r.mode) << c.word;
        EXPECT_EQ(c.first, r.first) << c.word;
        EXPECT_EQ(c.last, r.last) << c.word;
    }
}

// Puts the bytes in a temporary file and runs the reader over it. A null range word leaves mode 0,
// which loads everything; found, when given, receives the reader's result.
WinLines wincmd_collect(const std::string &bytes, const char *section, const char *range_word, int *found = nullptr)
{
    // tmpfile opens in binary update mode, so carriage returns and NUL bytes reach the reader
    // unchanged, and the file disappears at fclose.
    FILE *f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    // Needed between writing and reading the same stream; without it the reader would start at the
    // end.
    rewind(f);
    LineRange range{};
    if (range_word)
        wincmd_read_range(range_word, &range);
    std::vector<std::string> out;
    int ok = loadbuf_collect(f, section, range, out);
    fclose(f);
    if (found)
        *found = ok;
    return out;
}

TEST(WincmdRange, LinesOfAFile)
{
    // The second line ends in CR LF on purpose: the results below show it as a plain "2".
    const std::string five = "1\n2\r\n3\n4\n5\n";
    EXPECT_EQ((WinLines{"3", "4", "5"}), wincmd_collect(five, nullptr, "3"));
    EXPECT_EQ((WinLines{"2", "3", "4"}), wincmd_collect(five, nullptr, "2-4"));
    EXPECT_EQ((WinLines{"4", "5"}), wincmd_collect(five, nullptr, "2-"));
    EXPECT_EQ((WinLines{"1", "2", "3", "4", "5"}), wincmd_collect(five, nullptr, "9"));
    EXPECT_EQ((WinLines{}), wincmd_collect(five, nullptr, "7-9"));
    EXPECT_EQ((WinLines{}), wincmd_collect("", nullptr, nullptr));
    // A last line without a line feed loads; a NUL ends a line's text; a long line loads as
    // its first 4,150 characters and the next line is untouched.
    EXPECT_EQ((WinLines{"a", "b"}), wincmd_collect("a\nb", nullptr, nullptr));
    // The length is passed because the text holds a NUL, at which a plain literal would be cut:
    // two letters, the NUL, two letters, a line feed, "c" and a line feed make 8.
    EXPECT_EQ((WinLines{"ab", "c"}), wincmd_collect(std::string("ab\0zz\nc\n", 8), nullptr, nullptr));
    WinLines long_one = wincmd_collect(std::string(5000, 'x') + "\nnext\n", nullptr, nullptr);
    ASSERT_EQ(2u, long_one.size());
    // The remaining 850 characters are dropped and do not come back as a line of their own.
    EXPECT_EQ(std::string(4150, 'x'), long_one[0]);
    EXPECT_EQ("next", long_one[1]);
}

TEST(WincmdRange, Sections)
{
    const std::string ini = "top\n[a]\nx=1\n[Settings]\nk=1\n\nj=2\n\n\n[z]\nq=3\n";
    // The section name matches without regard to case. The blank line between two entries is kept,
    // while the blank lines before the next section are not part of the result.
    EXPECT_EQ((WinLines{"k=1", "", "j=2"}), wincmd_collect(ini, "settings", nullptr));
    EXPECT_EQ((WinLines{"q=3"}), wincmd_collect(ini, "z", nullptr));
    // The last line is counted after the trailing blank lines are gone; otherwise this would give
    // an empty line.
    EXPECT_EQ((WinLines{"j=2"}), wincmd_collect(ini, "settings", "1"));
    // Starts at 1 so that the 0 below shows that the reader reported the missing section.
    int found = 1;
    EXPECT_EQ((WinLines{}), wincmd_collect(ini, "none", nullptr, &found));
    EXPECT_EQ(0, found);
    // "[settingsx]" is another section.
    wincmd_collect("[settingsx]\na\n", "settings", nullptr, &found);
    EXPECT_EQ(0, found);
}

// ---- The commands on window records -----------------------------------------------------------

#ifndef _WIN32
int wincmds_strings(int source, int id, char *out, int size)
{
    // The texts keep their %s and %d marks; whoever loads them fills those in. They are therefore
    // copied through "%s" below and not used as a format themselves.
    static const std::map<int, const char *> texts = {
        {833, "* /loadbuf: no such nick %s"},
        {919, "* /renwin: window %s already exists"},
        {926, "* /savebuf: no such nick %s"},
        {2201, "* /%s: insufficient parameters"},
        {2203, "* /%s: error allocating memory"},
        {2206, "* /%s: invalid parameters"},
        {2207, "* /%s: unable to open file"},
        {2210, "* /%s: invalid window"},
        {2213, " (line %d, %s%s)"},
        {2214, "* Error evaluating identifier: "},
    };
    if (source != 1)
        return 0;
    auto it = texts.find(id);
    if (it == texts.end())
        return 0;
    snprintf(out, size, "%s", it->second);
    return (int)strlen(out);
}
#endif

// Collects what the commands print. run empties it first, so error() gives the last message of the
// latest command or an empty string.
std::vector<std::string> wincmd_errors;
// Maps an alias name to its line. The lines belong to wincmd_alias_file, whose list is freed in
// TearDown, so these pointers must not be used after that.
std::map<std::string, TextLine *> wincmd_aliases;
ScriptFile wincmd_alias_file;

// Close requests of the test's windows: a request closes the window at once and may first
// run a hook (a script the close would run).
std::vector<HWND> wincmd_close_requests;
void (*wincmd_close_hook)(HWND) = nullptr;
// The request is recorded before the hook runs, so closes made by the hook are listed after the
// one that caused them.
void wincmds_test_close(HWND h)
{
    wincmd_close_requests.push_back(h);
    if (wincmd_close_hook)
        wincmd_close_hook(h);
    // Looked up again by handle after the hook, because a script run by the close may already have
    // freed the record.
    if (Window *w = win_find_by_hwnd(h))
        win_free_record(w);
}

// Runs commands against bare window records with made-up handles and a connection that lives in
// the fixture, so no real window is needed. Printing, alias lookup and the sending of close
// requests are replaced in SetUp and put back or reset afterwards.
struct WindowContent : ::testing::Test {
    IniTemp temp{"wincontent"};
    char saved_folder[BUF_PATH] = {};
    ServerConnection conn{};
    Window *status = nullptr;
    WindowSystemSeam seam{};

    void SetUp() override
    {
#ifndef _WIN32
        res_set_string_loader(wincmds_strings);
#else
        res_set_string_loader(nullptr);
#endif
        buf_copy(saved_folder, settings_folder);
        buf_copy(settings_folder, temp.folder.c_str());
        script_clear_error();
        wincmd_errors.clear();
        wincmd_close_requests.clear();
        wincmd_close_hook = nullptr;
        script_print = [](HWND, const char *t, uint32_t) { wincmd_errors.push_back(t); };
        // The connection goes to the head of the list, and TearDown takes it off by setting the
        // list to conn.next. A test that adds another in front must remove it again itself.
        conn.next = conn_list;
        conn_list = &conn;
        strcpy(conn.nick, "me");
        buf_copy(conn.chantypes_text, "#&");
        status = window("Status Window", WIN_KIND_STATUS);
        conn.status_window = status->hwnd;
        // Copies the current functions and replaces one of them, so everything except the sending
        // of a close works as before.
        seam = *window_system_seam();
        seam.send_close = wincmds_test_close;
        window_set_seam(&seam);
        wincmd_alias_file = ScriptFile{};
        wincmd_aliases.clear();
        // Aliases are found by exact name in the test's map, whatever file the caller asks about.
        script_hooks.alias_find = [](const char *name, char *, ScriptFile *) -> TextLine * {
            auto it = wincmd_aliases.find(name);
            return it == wincmd_aliases.end() ? nullptr : it->second;
        };
        // The test's own alias file is the one pointer accepted as valid; lines owned by anything
        // else would count as stale.
        script_hooks.scriptfile_is_valid = [](const void *f) { return f == &wincmd_alias_file ? 1 : 0; };
    }
    void TearDown() override
    {
        // Takes the head each time and does not walk the list, since freeing a record also unlinks
        // it.
        while (win_list)
            win_free_record(win_list);
        dcc_records_free_all();
        list_free(&wincmd_alias_file.lines);
        window_set_seam(nullptr);
        script_hooks_reset();
        conn_list = conn.next;
        buf_copy(settings_folder, saved_folder);
    }
    Window *window(const char *name, int kind = WIN_KIND_CUSTOM, int subtype = 0, ServerConnection *c = nullptr)
    {
        Window *w = win_alloc_record(1);
        // An invented handle, different for each record because the id is part of it. It serves
        // for lookups and must not be passed to a real window call.
        w->hwnd = (HWND)(uintptr_t)(0x9000 + w->id);
        w->kind = kind;
        w->subtype = subtype;
        w->connection = c ? c : &conn;
        buf_copy(w->name, name);
        return w;
    }
    // Adds a script line and files it under its first word: "closewin close -@ @w | return x" is
    // found as "closewin".
    void alias(const char *line)
    {
        wincmd_alias_file.lines = list_append(wincmd_alias_file.lines, line, 0);
        // The head's prev is the tail of the list, so this is the line just appended.
        TextLine *l = wincmd_alias_file.lines->prev;
        line_set_owner(l, &wincmd_alias_file);
        l->tag = 1;
        std::string text = line;
        wincmd_aliases[text.substr(0, text.find(' '))] = l;
    }
    // Runs in the status window unless another is given. That choice matters for commands without
    // a window name, which act on the window they are typed in.
    int run(const std::string &line, Window *in = nullptr)
    {
        wincmd_errors.clear();
        return script_run_command((in ? in : status)->hwnd, line.c_str(), nullptr, 1, nullptr, nullptr, &conn);
    }
    std::string error() const { return wincmd_errors.empty() ? "" : wincmd_errors.back(); }
    // Adds the lines "1" to "n", so that a line's text tells its number. It returns void because
    // ASSERT_TRUE leaves the function with a bare return.
    void fill(Window *w, int n)
    {
        for (int i = 1; i <= n; i++)
            ASSERT_TRUE(run("aline @" + std::string(w->name + 1) + " " + std::to_string(i)));
    }
    // Gives logical lines: linebuf_join_logical writes the joined text and returns the last piece,
    // and the walk goes on behind it. For wrapped text the result is therefore shorter than
    // lineCount.
    static WinLines text_of(const Window *w)
    {
        WinLines out;
        char line[BUF_LINE];
        for (TextLine *p = w->lines; p;) {
            TextLine *last = linebuf_join_logical(p, line);
            out.push_back(line);
            p = last->next;
        }
        return out;
    }
};

TEST_F(WindowContent, AddDeleteInsertReplace)
{
    Window *w = window("@w");
    EXPECT_EQ(0, run("dline 5"));
    EXPECT_EQ("* /dline: insufficient parameters", error());
    EXPECT_EQ(0, run("aline @w"));
    EXPECT_EQ("* /aline: insufficient parameters", error());
    ASSERT_EQ(1, run("aline 4 @w hello"));
    ASSERT_TRUE(w->lines);
    // A line's colour is kept in its tag; a leading number in /aline chooses it, and without one
    // the normal colour is used.
    EXPECT_EQ((intptr_t)colour_resolve(4), w->lines->tag);
    EXPECT_EQ(1, run("aline -n @w hi"));
    EXPECT_EQ(1, run("aline -n @w hi"));
    EXPECT_EQ((WinLines{"hello", "hi"}), text_of(w));
    EXPECT_EQ((intptr_t)colour_ref(COLOUR_NORMAL), w->lines->prev->tag);
    // The number after the switch word is a colour, so the window cannot be left out before a
    // line number: typed in @w, "2 3" deletes line 3.
    ASSERT_EQ(1, run("aline @w third"));
    ASSERT_EQ(1, run("dline 2 3", w));
    EXPECT_EQ((WinLines{"hello", "hi"}), text_of(w));
    ASSERT_EQ(1, run("aline @w x"));
    ASSERT_EQ(1, run("dline @w 0"));
    EXPECT_EQ(3u, text_of(w).size());
    ASSERT_EQ(1, run("dline @w 2-"));
    EXPECT_EQ((WinLines{"hello"}), text_of(w));
    EXPECT_EQ(1, w->lineCount);
    ASSERT_EQ(1, run("aline @w b"));
    ASSERT_EQ(1, run("aline @w c"));
    // A position beyond the end appends, while position 0 further down is refused with an error.
    ASSERT_EQ(1, run("iline @w 99 x"));
    EXPECT_EQ((WinLines{"hello", "b", "c", "x"}), text_of(w));
    ASSERT_EQ(1, run("iline @w 1 first"));
    EXPECT_EQ((WinLines{"first", "hello", "b", "c", "x"}), text_of(w));
    EXPECT_EQ(0, run("iline @w 0 x"));
    EXPECT_EQ("* /iline: invalid parameters", error());
    // Replacing a line that is not there succeeds without a change, unlike the insertion beyond
    // the end above.
    ASSERT_EQ(1, run("rline @w 9 x"));
    // The 7 before the name is a colour; the 2 after it is the line.
    ASSERT_EQ(1, run("rline 7 @w 2 y"));
    EXPECT_EQ((WinLines{"first", "y", "b", "c", "x"}), text_of(w));
    EXPECT_EQ(5, w->lineCount);
    // The start saturates and lies far beyond the end of the range. The command succeeds and the
    // lines stay as they are, which the next deletion shows.
    EXPECT_EQ(1, run("dline @w 99999999999-x"));
    // A line deleted by range in the middle.
    ASSERT_EQ(1, run("dline @w 2-3"));
    EXPECT_EQ((WinLines{"first", "c", "x"}), text_of(w));
    EXPECT_EQ(3, w->lineCount);
}

// /aline -n and /iline -n leave out a line exactly when a walk of the window's logical lines
// finds it, on the same window, after every kind of change between them (the check keeps an
// index of the lines while they stay as they are). Lines equal but for case or colour codes
// are other lines.
TEST_F(WindowContent, DuplicateCheckAnswersAsAWalkAfterEveryChange)
{
    // The same changes run on a plain and on a sorted window. Line numbers hit different texts in
    // the two, so the expectations come from a walk and not from fixed lists.
    for (int sorted : {0, 1}) {
        SCOPED_TRACE(sorted ? "sorted" : "unsorted");
        Window *w = window(sorted ? "@s" : "@w");
        const std::string name = w->name;
        if (sorted)
            w->customTextFlags = WIN_CUSTOM_SORT_LINES;
        // Two probes appear twice: the second time they have to be found, having just been added
        // or been there already. The literals are split after the hex escape because the digits
        // and letters that follow would otherwise be read as part of it.
        const std::vector<std::string> probes = {"a",          "b", "A", "c", "a b", "new", "y", "a", "z",
                                                 "\x03" "4a", "\x02" "a\x02", "\x03" "4a", "a\x0f"};
        // For every probe it looks for an equal line by walking the window, then runs /aline -n
        // and expects one more line exactly if the walk found none. Absent probes get added, so
        // all of them are in the window when the next change is made.
        auto check = [&](const std::string &after) {
            for (const std::string &p : probes) {
                const WinLines before = text_of(w);
                bool there = false;
                for (const std::string &l : before)
                    there |= l == p;
                ASSERT_EQ(1, run("aline -n " + name + " " + p)) << after;
                EXPECT_EQ(before.size() + (there ? 0 : 1), text_of(w).size()) << after << " / " << p;
                EXPECT_EQ(w->lineCount, (int)text_of(w).size()) << after;
            }
        };
        check("nothing");
        for (std::string change : {
                 "dline @ 1",          // the first line gone: "a" may come back
                 "rline @ 1 y",        // replaced in place, the count unchanged
                 "rline @ 2 q",
                 "iline @ 1 b",        // a second "b"
                 "iline -n @ 2 z",     // left out: "z" is there
                 "iline -n @ 2 zz",
                 "dline @ 2-4",
                 "aline @ c",          // added without the check
                 "clear @",
             }) {
            // The "@" in the change is a placeholder for the name of the window of this round.
            change.replace(change.find('@'), 1, name);
            ASSERT_EQ(1, run(change)) << change;
            check(change);
        }
        // Lines trimmed from the top at the buffer's limit may come back.
        const int limit = option_get(OPT_BUFFER_LINES);
        option_set(OPT_BUFFER_LINES, OPT_BUFFER_LINES_MIN);
        // One line more than the limit is inserted, so at least one must be trimmed from the top;
        // the count checked below is exactly the limit.
        for (int i = 0; i <= OPT_BUFFER_LINES_MIN; i++)
            ASSERT_TRUE(linebuf_insert(w, ("fill " + std::to_string(i)).c_str(), sorted, 0, 1, 0, 1));
        option_set(OPT_BUFFER_LINES, limit);
        ASSERT_EQ(OPT_BUFFER_LINES_MIN, w->lineCount);
        check("a trim at the limit");
        // A line put in by hand behind the commands' back is found too: it changes the count.
        ASSERT_EQ(1, run("aline -n " + name + " q1"));
        w->lines = list_append(w->lines, "q2", 0);
        // The count has to be raised by hand, as appending to the list does not touch it.
        w->lineCount++;
        ASSERT_EQ(1, run("aline -n " + name + " q2"));
        const WinLines now = text_of(w);
        EXPECT_EQ(1, std::count(now.begin(), now.end(), "q2"));
    }
}

TEST_F(WindowContent, WrappedLinesCountAsOne)
{
    Window *w = window("@w");
    fill(w, 3);
    // Line 2 wrapped into three pieces sharing its id.
    TextLine *second = w->lines->next, *last = second;
    // Builds wrapped pieces by hand: they share num1 and the tag with the first piece and are put
    // in directly behind it. lineCount counts pieces, so it becomes 5 for three logical lines.
    for (const char *piece : {"  more", "  end"}) {
        TextLine *node = list_append(nullptr, piece, second->tag);
        node->num1 = second->num1;
        node->num3 = 2;
        w->lines = list_splice(w->lines, last->next, node);
        last = node;
        w->lineCount++;
    }
    // Joining drops the blanks at the start of a continuation: "2", "  more" and "  end" read as
    // "2moreend".
    ASSERT_EQ((WinLines{"1", "2moreend", "3"}), text_of(w));
    EXPECT_EQ(1, run("aline -n @w 2moreend"));
    EXPECT_EQ(3u, text_of(w).size());
    // Only a whole logical line is equal: a tail piece is not.
    EXPECT_EQ(1, run("aline -n @w end"));
    EXPECT_EQ(4u, text_of(w).size());
    ASSERT_EQ(1, run("cline 9 @w 2"));
    // Walks every piece that shares the id: the colour has to reach the whole wrapped line and not
    // just its first piece.
    for (TextLine *p = w->lines->next; p && p->num1 == second->num1; p = p->next)
        EXPECT_EQ((intptr_t)colour_resolve(9), p->tag);
    ASSERT_EQ(1, run("iline @w 3 new"));
    EXPECT_EQ((WinLines{"1", "2moreend", "new", "3", "end"}), text_of(w));
    ASSERT_EQ(1, run("rline @w 2 short"));
    EXPECT_EQ((WinLines{"1", "short", "new", "3", "end"}), text_of(w));
    EXPECT_EQ(5, w->lineCount);
    ASSERT_EQ(1, run("iline @w 2 a"));
    ASSERT_EQ(1, run("dline @w 2-4"));
    EXPECT_EQ((WinLines{"1", "3", "end"}), text_of(w));
    EXPECT_EQ(3, w->lineCount);
}

// A channel is an invalid parameter for these commands, while a missing window or a picture window
// is an invalid window. "cline @w" reports too few parameters although no @w exists here, so the
// words are counted before the window is looked up.
TEST_F(WindowContent, WrongTargets)
{
    Window *chan = window("#test", WIN_KIND_CHANNEL);
    Window *pic = window("@pic");
    pic->isPicture = 1;
    window("Channels List", WIN_KIND_CHANLIST);
    struct Case {
        const char *line;
        const char *error;
    } const cases[] = {
        {"aline #test x", "* /aline: invalid parameters"},
        {"dline #test 1", "* /dline: invalid parameters"},
        {"aline @nosuch x", "* /aline: invalid window"},
        {"aline @pic x", "* /aline: invalid window"},
        {"dline @pic 1", "* /dline: invalid window"},
        {"cline @w", "* /cline: insufficient parameters"},
        {"sline -c @pic 0", "* /sline: invalid window"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(0, run(c.line)) << c.line;
        EXPECT_EQ(c.error, error()) << c.line;
    }
    // Typed in a window that is neither a channel nor custom.
    EXPECT_EQ(0, run("aline 3 x"));
    EXPECT_EQ("* /aline: invalid window", error());
    EXPECT_FALSE(chan->lines);
    EXPECT_FALSE(pic->lines);
}

TEST_F(WindowContent, LoadBuffers)
{
    Window *w = window("@w");
    temp.write("f.txt", "1\n2\n3\n4\n5\n");
    temp.write("f.ini", "[a]\nx=1\n[settings]\nk=1\n\n[z]\n");
    temp.write("empty.txt", "");
    // "$upper(a)" evaluates to "A" and "$left(a)" fails. With -e the failing line is loaded as it
    // stands; with -eh it is left out.
    temp.write("e.txt", "$upper(a)\n$left(a)\nplain\n");
    temp.write("long.txt", std::string(5000, 'y') + "\n\nz\n");
    struct Case {
        const char *line;
        WinLines want;
    } const cases[] = {
        {"loadbuf 3 @w f.txt", {"3", "4", "5"}},
        {"loadbuf 2-4 @w f.txt", {"2", "3", "4"}},
        {"loadbuf 2- @w f.txt", {"4", "5"}},
        {"loadbuf -tsettings @w f.ini", {"k=1"}},
        {"loadbuf -e @w e.txt", {"A", "$left(a)", "plain"}},
        {"loadbuf -eh @w e.txt", {"A", "plain"}},
        {"loadbuf 1-2 -eh @w e.txt", {"A"}},
        {"loadbuf -r @w empty.txt", {}},
        {"loadbuf @w long.txt", {std::string(4150, 'y'), " ", "z"}},
    };
    // Every case starts with one line, "old". Loading appends behind it, so it is checked and
    // removed from the result; with -r it has to be gone already.
    for (const auto &c : cases) {
        // A count of 0 adds nothing.
        fill(w, 0);
        ASSERT_EQ(1, run("aline @w old"));
        ASSERT_EQ(1, run(c.line)) << c.line << ": " << error();
        WinLines got = text_of(w);
        if (std::string(c.line).find("-r") == std::string::npos) {
            ASSERT_FALSE(got.empty());
            EXPECT_EQ("old", got[0]);
            got.erase(got.begin());
        }
        EXPECT_EQ(c.want, got) << c.line;
        // Loading an empty file with -r empties the window for the next case, which is also why
        // the count is 0 after the loop.
        run("loadbuf -r @w empty.txt");
    }
    EXPECT_EQ(0, w->lineCount);
}

// Each refused load must leave the window's line in place, and each refused save must not create
// its file. "CON" is a Windows device name and is turned down as a parameter before any opening is
// tried.
TEST_F(WindowContent, LoadErrorsLoseNothing)
{
    Window *w = window("@w");
    ASSERT_EQ(1, run("aline @w keep"));
    temp.write("f.ini", "[a]\nx=1\n");
    temp.write("f.txt", "1\n");
    struct Case {
        const char *line;
        const char *error;
    } const cases[] = {
        {"loadbuf -tnone @w f.ini", "* /loadbuf: invalid parameters"},
        {"loadbuf @w missing.txt", "* /loadbuf: unable to open file '"},
        {"loadbuf =nobody f.txt", "* /loadbuf: no such nick nobody"},
        {"loadbuf -o dlg 1 f.txt", "* /loadbuf: invalid window"},
        {"loadbuf @none f.txt", "* /loadbuf: invalid window"},
        {"loadbuf @w", "* /loadbuf: insufficient parameters"},
        {"loadbuf @w \"f.txt", "* /loadbuf: invalid parameters"},
        {"loadbuf @w CON", "* /loadbuf: invalid parameters"},
        {"savebuf =nobody out.txt", "* /savebuf: no such nick nobody"},
        {"savebuf @none out.txt", "* /savebuf: invalid window"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(0, run(c.line)) << c.line;
        // Position 0 means that the message begins with the expected text; the one about opening a
        // file goes on with the file's name.
        EXPECT_EQ(0u, error().find(c.error)) << c.line << ": " << error();
    }
    EXPECT_EQ((WinLines{"keep"}), text_of(w));
    EXPECT_FALSE(temp.exists("out.txt"));
}

// The second line of the file calls an alias that closes the window being loaded. The load has to
// notice that the record is gone and stop, yet the command still reports success.
TEST_F(WindowContent, AnEvaluationThatClosesTheWindowEndsTheLoad)
{
    window("@w");
    temp.write("c.txt", "one\n$closewin\ntwo\nthree\n");
    alias("closewin close -@ @w | return x");
    ASSERT_EQ(1, run("loadbuf -e @w c.txt"));
    EXPECT_EQ(nullptr, win_find_by_name("@w", &conn));
    EXPECT_EQ(1u, wincmd_close_requests.size());
    // The status window is still whole and a load into it works.
    temp.write("d.txt", "$closewin\nafter\n");
    // A new @w gives the alias something to close again, but this time the load goes to the status
    // window, so its remaining lines are still added.
    window("@w");
    ASSERT_EQ(1, run("loadbuf -es d.txt"));
    EXPECT_EQ((WinLines{"x", "after"}), text_of(status));
}

TEST_F(WindowContent, SortedWindowsLoadInOrder)
{
    Window *w = window("@s");
    w->customTextFlags = WIN_CUSTOM_SORT_LINES;
    ASSERT_EQ(1, run("aline @s m"));
    temp.write("s.txt", "b\nZ\na\nM\n");
    ASSERT_EQ(1, run("loadbuf @s s.txt"));
    // The order ignores case: by character code "M" and "Z" would come before "a". The "M" from
    // the file lands behind the equal "m" that was there first.
    EXPECT_EQ((WinLines{"a", "b", "m", "M", "Z"}), text_of(w));
    ASSERT_EQ(1, run("aline @s c"));
    EXPECT_EQ((WinLines{"a", "b", "c", "m", "M", "Z"}), text_of(w));
}

TEST_F(WindowContent, SaveBuffers)
{
    Window *w = window("@w");
    fill(w, 3);
    ASSERT_EQ(1, run("savebuf 1-2 @w out.txt"));
    // Lines are written with CR LF.
    EXPECT_EQ("1\r\n2\r\n", temp.read("out.txt"));
    // A lone 1 means the last line, so "3" is appended to the two lines already saved.
    ASSERT_EQ(1, run("savebuf -a 1 @w out.txt"));
    EXPECT_EQ("1\r\n2\r\n3\r\n", temp.read("out.txt"));
    // Without -a the file is replaced: appending would leave six lines, not three.
    ASSERT_EQ(1, run("savebuf @w out.txt"));
    EXPECT_EQ("1\r\n2\r\n3\r\n", temp.read("out.txt"));
    ASSERT_EQ(1, run("savebuf 2- @w \"my out.txt\""));
    EXPECT_EQ("2\r\n3\r\n", temp.read("my out.txt"));
    Window *pic = window("@pic");
    pic->isPicture = 1;
    EXPECT_EQ(0, run("savebuf @pic out.txt"));
    EXPECT_EQ(0, run("savebuf @w"));
    // The refused saves before this must not have emptied or changed the existing file.
    EXPECT_EQ("1\r\n2\r\n3\r\n", temp.read("out.txt"));
}

TEST_F(WindowContent, ClearAndClearAll)
{
    // A local object, so the list entry and the window that refers to it both have to go before
    // the test ends.
    ServerConnection other{};
    other.next = conn_list;
    conn_list = &other;
    Window *w = window("@w");
    Window *q1 = window("nick1", WIN_KIND_QUERY, 1);
    Window *q2 = window("nick2", WIN_KIND_QUERY, 1, &other);
    Window *chan = window("#c", WIN_KIND_CHANNEL);
    Window *list = window("Channels List", WIN_KIND_CHANLIST);
    // Gives each window one line by hand, so the checks below can tell cleared from kept by
    // whether lines is null.
    for (Window *x : {w, q1, q2, chan, list, status})
        x->lines = list_append(nullptr, "text", 0), x->lineCount = 1;
    w->history = list_append(nullptr, "/typed", 0);
    ASSERT_EQ(1, run("clear", w));
    EXPECT_FALSE(w->lines);
    ASSERT_EQ(1, run("clear", list));
    // The command succeeds in the channels list but leaves its lines alone.
    EXPECT_TRUE(list->lines);
    ASSERT_EQ(1, run("clear -h @w"));
    EXPECT_FALSE(w->history);
    // Without -a only windows of the current connection are cleared, so the query on the other
    // connection keeps its text until "-qa".
    ASSERT_EQ(1, run("clearall -q"));
    EXPECT_FALSE(q1->lines);
    EXPECT_TRUE(q2->lines);
    EXPECT_TRUE(chan->lines);
    ASSERT_EQ(1, run("clearall -qa"));
    EXPECT_FALSE(q2->lines);
    EXPECT_TRUE(chan->lines);
    ASSERT_EQ(1, run("clearall -n"));
    // -n reaches the channel and leaves the status window alone.
    EXPECT_FALSE(chan->lines);
    EXPECT_TRUE(status->lines);
    ASSERT_EQ(1, run("clear #c"));
    EXPECT_EQ(0, run("clear ="));
    EXPECT_EQ(0, run("clear -m"));
    // Both refusals are silent: the result is 0, but nothing is printed.
    EXPECT_EQ("", error());
    ASSERT_EQ(1, run("clear -s"));
    EXPECT_FALSE(status->lines);
    EXPECT_TRUE(list->lines);
    // Freed while its connection still exists. Afterwards the list is set back to begin with the
    // fixture's connection, which TearDown relies on.
    win_free_record(q2);
    conn_list = other.next;
}

TEST_F(WindowContent, CloseChoosesByKindAndName)
{
    for (const char *name : {"@a1", "@a2", "@b1", "@c1"})
        window(name);
    Window *n1 = window("nick1", WIN_KIND_QUERY, 1);
    Window *n2 = window("nick2", WIN_KIND_QUERY, 1);
    EXPECT_EQ(0, run("close x"));
    EXPECT_EQ("* /close: invalid parameters", error());
    ASSERT_EQ(1, run("close -@ @a* @b*"));
    // "@a*" matches two windows and "@b*" one; @c1 matches neither and stays.
    EXPECT_EQ(3u, wincmd_close_requests.size());
    EXPECT_TRUE(win_find_by_name("@c1", &conn));
    EXPECT_FALSE(win_find_by_name("@a2", &conn));
    wincmd_close_requests.clear();
    // The handles are copied first because closing frees the records, after which n1 must not be
    // read.
    HWND h1 = n1->hwnd, h2 = n2->hwnd;
    ASSERT_EQ(1, run("closemsg nick1 nick2"));
    // /closemsg takes one name; the second word closes nothing.
    EXPECT_EQ(std::vector<HWND>{h1}, wincmd_close_requests);
    EXPECT_TRUE(win_find_by_hwnd(h2));
}

TEST_F(WindowContent, ACloseThatClosesAnotherChosenWindowLeavesNoStaleRecord)
{
    for (const char *name : {"@a1", "@a2", "@a3"})
        window(name);
    // Closing @a1 runs a script that closes @a3, which is marked too.
    wincmd_close_hook = [](HWND h) {
        // The record still exists here, as the hook runs before it is freed, so its name can be
        // read. The nested close of @a3 calls this hook again, but the name no longer matches and
        // the recursion ends.
        Window *w = win_find_by_hwnd(h);
        if (w && strcmp(w->name, "@a1") == 0)
            if (Window *other = win_find_by_name("@a3", nullptr))
                wincmds_test_close(other->hwnd);
    };
    ASSERT_EQ(1, run("close -@ @a*"));
    // The requests are @a1, @a3 from inside the hook, and @a2. A fourth would mean that @a3 was
    // asked again after its record was gone.
    EXPECT_EQ(3u, wincmd_close_requests.size());
    for (const char *name : {"@a1", "@a2", "@a3"})
        EXPECT_FALSE(win_find_by_name(name, &conn)) << name;
}

TEST_F(WindowContent, CloseTakesTheNthMatchingTransfer)
{
    std::vector<HWND> sends;
    for (const char *nick : {"bob1", "alice", "bob2", "bob3"}) {
        DccSend *s = dcc_send_create();
        ASSERT_TRUE(s);
        buf_copy(s->nick, nick);
        Window *w = window(nick, WIN_KIND_DCC, 1);
        // Transfer and window are tied together by the handle alone.
        s->hwnd = w->hwnd;
        sends.push_back(w->hwnd);
    }
    DccChatSession *chat = dcc_chat_create();
    // The nick "bob" fits the mask "bob*" as well, so the chat would be closed below if -s did not
    // keep to sends.
    buf_copy(chat->nick, "bob");
    chat->hwnd = window("=bob", WIN_KIND_QUERY, 3)->hwnd;
    ASSERT_EQ(1, run("close -s2 bob*"));
    // Matches are counted, not transfers: bob1 is the first, alice is skipped, and bob2, at index
    // 2, is the second.
    EXPECT_EQ(std::vector<HWND>{sends[2]}, wincmd_close_requests);
    wincmd_close_requests.clear();
    ASSERT_EQ(1, run("close -c"));
    EXPECT_EQ(std::vector<HWND>{chat->hwnd}, wincmd_close_requests);
    wincmd_close_requests.clear();
    ASSERT_EQ(1, run("close -s"));
    // With neither a number nor a mask every send still open is closed, in the order they were
    // made; index 2 went earlier.
    EXPECT_EQ((std::vector<HWND>{sends[0], sends[1], sends[3]}), wincmd_close_requests);
}

}  // namespace
