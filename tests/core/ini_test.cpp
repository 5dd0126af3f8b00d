#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "core/textline.h"
#include "ini_temp.h"

namespace fs = std::filesystem;

namespace {

std::string read_key(const std::string &file, const char *section, const char *key, const char *def = "")
{
    char out[BUF_LINE];
    ini_read(section, key, def, out, sizeof out, file.c_str());
    return out;
}

std::vector<std::string> ini_texts(const TextLine *list)
{
    std::vector<std::string> v;
    for (; list; list = list->next)
        v.push_back(list->text);
    return v;
}

TextLine *make_list(const std::vector<std::string> &items)
{
    TextLine *head = nullptr;
    for (const std::string &s : items)
        head = list_append(head, s.c_str(), 0);
    return head;
}

// NUL-separated names ending in a second NUL.
std::vector<std::string> names(const char *buf)
{
    std::vector<std::string> v;
    for (const char *p = buf; *p; p += std::strlen(p) + 1)
        v.push_back(p);
    return v;
}

long long mtime_of(const std::string &path)
{
    IniFileState st{};
    ini_os_state(path.c_str(), &st);
    return st.mtime;
}

// The settings folder points at the temporary folder, so relative names resolve there.
struct SettingsFolderAt {
    char saved[BUF_PATH];
    explicit SettingsFolderAt(const std::string &folder)
    {
        buf_copy(saved, settings_folder);
        buf_copy(settings_folder, folder.c_str());
    }
    ~SettingsFolderAt() { buf_copy(settings_folder, saved); }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Single keys

TEST(IniWrite, SanitisesNamesAndValuesSoNoEntryCanBreakTheFile)
{
    IniTemp t;
    std::string f = t.path("a.ini");
    EXPECT_EQ(ini_write("a[b]", "x=y", "1\r\n2", f.c_str()), 1);
    EXPECT_EQ(ini_flush(f.c_str()), 1);
    EXPECT_EQ(t.read("a.ini"), "[a~b~]\r\nx~y=1~~2\r\n");
    // Read back under either spelling: the reader sanitises the same way.
    EXPECT_EQ(read_key(f, "a[b]", "x=y"), "1~~2");
    EXPECT_EQ(read_key(f, "a~b~", "x~y"), "1~~2");

    // Control codes go; brackets and '=' stay in values.
    ini_write("s", "k\x02" "ey", "\x03" "4v[a]l=ue\x0f", f.c_str());
    EXPECT_EQ(read_key(f, "s", "key"), "v[a]l=ue");
}

TEST(IniWrite, NothingLeftAfterSanitisingChangesNothing)
{
    IniTemp t;
    std::string f = t.path("a.ini");
    t.write("a.ini", "[s]\r\nk=old\r\n");
    struct Case {
        const char *section, *key, *value;
    } cases[] = {
        {"s", "k", "\x02\x03\x0f"},  // a value of codes only keeps the old value
        {"\x02", "k", "new"},        // a section of codes only
        {"s", "\x1f\x16", "new"},    // a key of codes only
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ini_write(c.section, c.key, c.value, f.c_str()), 1);
        EXPECT_EQ(read_key(f, "s", "k"), "old");
    }
    ini_flush(f.c_str());
    EXPECT_EQ(t.read("a.ini"), "[s]\r\nk=old\r\n");
}

TEST(IniWrite, EmptyValueDeletesKeyNullKeyDeletesSection)
{
    IniTemp t;
    std::string f = t.path("a.ini");
    t.write("a.ini", "[s]\r\na=1\r\nb=2\r\n\r\n[t]\r\nc=3\r\n");
    EXPECT_EQ(ini_write("s", "a", "", f.c_str()), 1);
    EXPECT_EQ(ini_write("s", "b", nullptr, f.c_str()), 1);
    EXPECT_EQ(read_key(f, "s", "a", "gone"), "gone");
    EXPECT_EQ(ini_write("t", nullptr, nullptr, f.c_str()), 1);
    EXPECT_EQ(read_key(f, "t", "c", "gone"), "gone");
    ini_flush(f.c_str());
    EXPECT_EQ(t.read("a.ini"), "[s]\r\n\r\n");
    // Deleting what is not there is no failure.
    EXPECT_EQ(ini_write("nosuch", "k", nullptr, f.c_str()), 1);
    EXPECT_EQ(ini_write("nosuch", nullptr, nullptr, f.c_str()), 1);
}

TEST(IniWrite, StoredValueWrittenAgainLeavesTheFileUntouched)
{
    IniTemp t;
    std::string f = t.path("a.ini");
    t.write("a.ini", "[s]\r\nk = v\r\n");
    long long before = mtime_of(f);
    EXPECT_EQ(ini_write("s", "k", "v", f.c_str()), 1);
    EXPECT_EQ(ini_flush(f.c_str()), 1);
    EXPECT_EQ(mtime_of(f), before);
    EXPECT_EQ(t.read("a.ini"), "[s]\r\nk = v\r\n");  // hand formatting kept
}

TEST(IniRead, ReaderRules)
{
    IniTemp t;
    std::string f = t.path("r.ini");
    t.write("r.ini",
            "stray=before any section\n"
            "; a comment line\n"
            "[Main]\n"
            "  Key  =  spaced value  \n"
            "quoted=\"bye\"\n"
            "dup=first\n"
            "dup=second\n"
            "novalue\n"
            "empty=\n"
            "[other] \n"
            "k=2\n");
    struct Case {
        const char *section, *key, *def, *want;
    } cases[] = {
        {"main", "key", "", "spaced value"},  // names match without case, blanks trimmed
        {"MAIN", "KEY", "", "spaced value"},
        {"main", "quoted", "", "\"bye\""},  // quotes are kept
        {"main", "dup", "", "first"},
        {"main", "empty", "d", ""},  // an empty value is a value
        {"main", "missing", "d", "d"},
        {"main", "missing", nullptr, ""},
        {"main", "stray", "d", "d"},  // lines before the first section belong to none
        {"other", "k", "", "2"},
        {"nosuch", "k", "d", "d"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(read_key(f, c.section, c.key, c.def), c.want) << c.section << "/" << c.key;

    char buf[BUF_LINE];
    ini_read(nullptr, nullptr, "", buf, sizeof buf, f.c_str());
    EXPECT_EQ(names(buf), (std::vector<std::string>{"Main", "other"}));
    ini_read("main", nullptr, "", buf, sizeof buf, f.c_str());
    EXPECT_EQ(names(buf), (std::vector<std::string>{"Key", "quoted", "dup", "dup", "empty"}));

    // A small buffer is never overrun and the value is cut to fit.
    char small[12];
    EXPECT_EQ(ini_read("main", "key", "", small, sizeof small, f.c_str()), 11);
    EXPECT_STREQ(small, "spaced valu");
}

TEST(IniWrite, NewKeysGoBeforeTheBlankLinesOfTheirSection)
{
    IniTemp t;
    std::string f = t.path("a.ini");
    t.write("a.ini", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n");
    ini_write("a", "z", "3", f.c_str());
    ini_write("c", "w", "4", f.c_str());
    ini_write("a", "x", "5", f.c_str());
    ini_flush(f.c_str());
    EXPECT_EQ(t.read("a.ini"), "[a]\r\nx=5\r\nz=3\r\n\r\n[b]\r\ny=2\r\n\r\n[c]\r\nw=4\r\n");
}

TEST(IniCache, FirstWriteCreatesTheFileAtOnce)
{
    IniTemp t;
    std::string f = t.path("new.ini");
    EXPECT_EQ(ini_write("s", "k", "v", f.c_str()), 1);
    EXPECT_EQ(t.read("new.ini"), "[s]\r\nk=v\r\n");
    // A folder that does not exist cannot take the file: the write fails.
    std::string g = t.path("nofolder\\x.ini");
    EXPECT_EQ(ini_write("s", "k", "v", g.c_str()), 0);
}

TEST(IniCache, WritesWaitForTheFlushAndDirectReadsSeeThem)
{
    IniTemp t;
    std::string f = t.path("c.ini");
    t.write("c.ini", "[urls]\r\nn0=URL:a\r\n");
    ini_write("urls", "n1", "URL:b", f.c_str());
    EXPECT_EQ(t.read("c.ini"), "[urls]\r\nn0=URL:a\r\n");  // still only in the cache
    TextLine *list = ini_file_read_section(f.c_str(), "[urls]", 0, 0);
    EXPECT_EQ(ini_texts(list), (std::vector<std::string>{"URL:a", "URL:b"}));
    list_free(&list);
    EXPECT_EQ(t.read("c.ini"), "[urls]\r\nn0=URL:a\r\nn1=URL:b\r\n");
    // ini_write with no section, key or value is the flush.
    ini_write("urls", "n2", "URL:c", f.c_str());
    EXPECT_EQ(ini_write(nullptr, nullptr, nullptr, f.c_str()), 1);
    EXPECT_EQ(t.read("c.ini"), "[urls]\r\nn0=URL:a\r\nn1=URL:b\r\nn2=URL:c\r\n");
}

TEST(IniCache, ChangeOnDiskIsReadAndPendingWritesSurviveIt)
{
    IniTemp t;
    std::string f = t.path("c.ini");
    t.write("c.ini", "[s]\r\na=1\r\n");
    EXPECT_EQ(read_key(f, "s", "a"), "1");
    ini_write("s", "mine", "x", f.c_str());  // pending
    t.write("c.ini", "[s]\r\na=1\r\nb=from outside\r\n");
    EXPECT_EQ(read_key(f, "s", "b"), "from outside");
    EXPECT_EQ(read_key(f, "s", "mine"), "x");
    ini_flush(f.c_str());
    EXPECT_EQ(t.read("c.ini"), "[s]\r\na=1\r\nb=from outside\r\nmine=x\r\n");
}

TEST(IniCache, ReadOnlyFileRefusesTheWriteAndKeepsItsContents)
{
    IniTemp t;
    std::string f = t.path("ro.ini");
    t.write("ro.ini", "[s]\r\nk=v\r\n");
    fs::permissions(t.native("ro.ini"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // The writer learns at once that the file cannot take it; the change waits in memory.
    EXPECT_EQ(ini_write("s", "k", "new", f.c_str()), 0);
    EXPECT_EQ(read_key(f, "s", "k"), "new");
    EXPECT_EQ(ini_flush(f.c_str()), 0);
    EXPECT_EQ(t.read("ro.ini"), "[s]\r\nk=v\r\n");
    EXPECT_EQ(t.count_entries(), 1);  // no temporary file left behind
    // Reading did not make it writable.
    IniFileState st{};
    ini_os_state(f.c_str(), &st);
    EXPECT_EQ(st.readonly, 1);
}

TEST(IniCache, FlushLeavesNoTemporaryFiles)
{
    IniTemp t;
    std::string f = t.path("a.ini");
    for (int i = 0; i < 5; i++) {
        ini_write("s", ("k" + std::to_string(i)).c_str(), "v", f.c_str());
        ini_flush(f.c_str());
    }
    EXPECT_EQ(t.count_entries(), 1);
}

TEST(IniSectionLine, Table)
{
    struct Case {
        const char *line;
        int want;
    } cases[] = {
        {"[a]", 1}, {"[a]  ", 1}, {"[a]\r\n", 1}, {"[a] b", 0}, {"[a]b]", 1},
        {" [a]", 0}, {"[a", 0},   {"a]", 0},     {"", 0},      {"[]", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ini_is_section_line(c.line), c.want) << c.line;
    EXPECT_EQ(ini_is_section_line(nullptr), 0);
}

// ---------------------------------------------------------------------------------------
// Numbered lists

TEST(NumberedList, EndsAtTheFirstMissingOrEmptyKey)
{
    IniTemp t;
    std::string f = t.path("l.ini");
    t.write("l.ini", "[l]\nn0=a\nn1=b\nn3=d\n[m]\nn0=a\nn1=\nn2=c\n");
    TextLine *list = nullptr;
    list = ini_read_numbered_list("l", "n", &list, f.c_str(), 0);
    EXPECT_EQ(ini_texts(list), (std::vector<std::string>{"a", "b"}));
    list = ini_read_numbered_list("m", "n", &list, f.c_str(), 0);  // the old list is freed
    EXPECT_EQ(ini_texts(list), (std::vector<std::string>{"a"}));
    list_free(&list);
}

TEST(NumberedList, ModesConvertAndFilter)
{
    IniTemp t;
    std::string f = t.path("l.ini");
    t.write("l.ini",
            "[s]\nn0=host:6667\nn1=host\nn2=DescSERVER:irc.x:6667GROUP:x\nn3=h:\nn4=a:1,2\n"
            "[u]\nn0=URL:a\nn1=b\nn2=xURL:c\n"
            "[p]\nn0=a : b\nn1=a:b\n");
    struct Case {
        const char *section;
        int mode;
        std::vector<std::string> want;
    } cases[] = {
        {"s", 1, {"hostSERVER:host:6667", "DescSERVER:irc.x:6667GROUP:x", "aSERVER:a:1,2"}},
        {"u", 2, {"URL:a", "xURL:c"}},
        {"p", 3, {"a : b"}},
        {"p", 0, {"a : b", "a:b"}},
    };
    for (const Case &c : cases) {
        TextLine *list = ini_read_numbered_list(c.section, "n", nullptr, f.c_str(), c.mode);
        EXPECT_EQ(ini_texts(list), c.want) << c.section << " mode " << c.mode;
        list_free(&list);
    }
}

TEST(NumberedList, ShorterListLeavesNoStaleItems)
{
    IniTemp t;
    std::string f = t.path("l.ini");
    t.write("l.ini", "[l]\r\nn0=a\r\nn1=b\r\nn2=c\r\nn3=d\r\nn4=e\r\n");
    TextLine *list = make_list({"x", "b", "y"});
    ini_write_numbered_list(list, "l", "n", 0, f.c_str());
    list_free(&list);
    ini_flush(f.c_str());
    EXPECT_EQ(t.read("l.ini"), "[l]\r\nn0=x\r\nn1=b\r\nn2=y\r\n");
}

TEST(NumberedList, MaxKeepsMaxPlusOneItemsAndEmptyItemsLeaveNoGap)
{
    IniTemp t;
    std::string f = t.path("l.ini");
    std::vector<std::string> items;
    for (int i = 0; i < 30; i++)
        items.push_back("i" + std::to_string(i));
    TextLine *list = make_list(items);
    ini_write_numbered_list(list, "l", "n", 20, f.c_str());
    list_free(&list);
    TextLine *back = ini_read_numbered_list("l", "n", nullptr, f.c_str(), 0);
    EXPECT_EQ(list_count(back), 21);
    EXPECT_STREQ(back->prev->text, "i20");
    list_free(&back);

    // An empty item (or one of codes only) would end the list when read back: it is skipped.
    list = make_list({"a", "", "\x02\x02", "b"});
    ini_write_numbered_list(list, "m", "n", 0, f.c_str());
    list_free(&list);
    back = ini_read_numbered_list("m", "n", nullptr, f.c_str(), 0);
    EXPECT_EQ(ini_texts(back), (std::vector<std::string>{"a", "b"}));
    list_free(&back);
}

TEST(NumberedList, DeleteFromStopsAtTheFirstGap)
{
    IniTemp t;
    std::string f = t.path("l.ini");
    t.write("l.ini", "[l]\r\nn0=a\r\nn1=b\r\nn2=c\r\nn4=e\r\n");
    ini_delete_numbered_from("l", "n", 1, f.c_str());
    ini_flush(f.c_str());
    EXPECT_EQ(t.read("l.ini"), "[l]\r\nn0=a\r\nn4=e\r\n");
}

// ---------------------------------------------------------------------------------------
// Direct-file road

TEST(ReadSection, FindsHeaderWithoutCaseAndEndsAtTheNextSection)
{
    IniTemp t;
    SettingsFolderAt sf(t.folder);
    t.write("c.ini",
            "[op]\r\nn0=wrong\r\n"
            "[IGNORE]\r\nn0=a!*@*,1\r\nn1=\r\nn2=b=[x]\r\nnot a key\r\nn3=c\r\n\r\n"
            "[voice]\r\nn0=d\r\n");
    std::string f = t.path("c.ini");
    TextLine *list = ini_file_read_section(f.c_str(), "[ignore]", 0, 0);
    EXPECT_EQ(ini_texts(list), (std::vector<std::string>{"a!*@*,1", "b=[x]", "c"}));
    list_free(&list);
    list = ini_file_read_section(f.c_str(), "[ignore]", 0, 1);
    EXPECT_EQ(ini_texts(list), (std::vector<std::string>{"n0=a!*@*,1", "n2=b=[x]", "n3=c"}));
    list_free(&list);
    EXPECT_EQ(ini_file_read_section(f.c_str(), "[protect]", 0, 0), nullptr);
    // Relative names are taken in the settings folder.
    list = ini_file_read_section("c.ini", "[voice]", 0, 0);
    EXPECT_EQ(ini_texts(list), (std::vector<std::string>{"d"}));
    list_free(&list);
}

TEST(ReadSection, PlainFilesAndModes)
{
    IniTemp t;
    t.write("s.qbs", "line one\r\n\r\n[not a section]\r\nURL:x\n\n\n");
    std::string f = t.path("s.qbs");
    struct Case {
        int mode;
        std::vector<std::string> want;
    } cases[] = {
        {0, {"line one", "[not a section]", "URL:x"}},
        {1, {"line one", "", "[not a section]", "URL:x"}},  // empty lines kept, not at the end
        {2, {"URL:x"}},
    };
    for (const Case &c : cases) {
        TextLine *list = ini_file_read_section(f.c_str(), nullptr, c.mode, 0);
        EXPECT_EQ(ini_texts(list), c.want) << "mode " << c.mode;
        list_free(&list);
    }
}

TEST(ReadSection, BadNamesAndLongLines)
{
    IniTemp t;
    EXPECT_EQ(ini_file_read_section("", "[x]", 0, 0), nullptr);
    EXPECT_EQ(ini_file_read_section(nullptr, "[x]", 0, 0), nullptr);
    EXPECT_EQ(ini_file_read_section(t.path("con.ini").c_str(), "[x]", 0, 0), nullptr);
    EXPECT_EQ(ini_file_read_section(t.path("missing.ini").c_str(), "[x]", 0, 0), nullptr);
    // An item longer than a list line is cut and reported; its tail never becomes a line of
    // its own.
    t.write("long.ini", "[x]\r\n" + std::string("n0=") + std::string(4200, 'a') + "n9=[evil]\r\nn1=ok\r\n");
    int cut = -1;
    TextLine *list = ini_file_read_section(t.path("long.ini").c_str(), "[x]", 0, 0, &cut);
    ASSERT_EQ(list_count(list), 2);
    EXPECT_EQ(std::strlen(list->text), (size_t)TEXTLINE_MAX);
    EXPECT_STREQ(list->next->text, "ok");
    EXPECT_EQ(cut, 1);
    list_free(&list);
}

// Every way a line can end, and lines the list cannot hold whole: the number of items, the
// line after the odd one, and the place of the first item that was not read whole.
TEST(ReadSection, LineEndsAndLinesNotHeldWhole)
{
    IniTemp t;
    const std::string nul("a\0b", 3);
    const std::string long_line = std::string(5000, 'x') + "END";
    struct Case {
        const char *name;
        std::string text;
        std::vector<std::string> want;
        int cut;
    } cases[] = {
        {"CR only", "one\rtwo\rthree\r", {"one", "two", "three"}, 0},
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}, 0},
        {"LF", "one\ntwo", {"one", "two"}, 0},
        {"mixed", "one\rtwo\nthree\r\nfour", {"one", "two", "three", "four"}, 0},
        {"CR then blank", "one\r\rtwo\r", {"one", "", "two"}, 0},
        {"NUL inside", "first\r\n" + nul + "\r\nnext\r\n", {"first", "a", "next"}, 2},
        {"NUL first", std::string("\0z\r\nnext\r\n", 10), {"", "next"}, 1},
        {"5,000 characters", "first\n" + long_line + "\nnext\n", {"first", long_line.substr(0, TEXTLINE_MAX), "next"}, 2},
    };
    for (const Case &c : cases) {
        t.write("lines.qbs", c.text);
        int cut = -1;
        TextLine *list = ini_file_read_section(t.path("lines.qbs").c_str(), nullptr, 1, 0, &cut);
        EXPECT_EQ(ini_texts(list), c.want) << c.name;
        EXPECT_EQ(cut, c.cut) << c.name;
        list_free(&list);
    }
    // The same in an INI file's section: a section after a bare CR is still found.
    t.write("lines.ini", "[other]\rn0=x\r[script]\rn0=" + long_line + "\rn1=b\r[after]\rn0=y\r");
    int cut = -1;
    TextLine *list = ini_file_read_section(t.path("lines.ini").c_str(), "[script]", 1, 0, &cut);
    EXPECT_EQ(ini_texts(list), (std::vector<std::string>{long_line.substr(0, TEXTLINE_MAX), "b"}));
    EXPECT_EQ(cut, 1);
    list_free(&list);
}

// Rewriting one section copies every line of the others whole: a long line, a line holding a
// NUL, a line that starts with one; lines that ended in a bare CR stay lines.
TEST(WriteSection, OtherSectionsAreCopiedWhole)
{
    IniTemp t;
    const std::string long_line = "n0=" + std::string(6000, 'x') + "END";
    const std::string nul_inside("n1=a\0b", 7), nul_first("\0n2=c", 6);
    t.write("c.ini", "[keep]\r\n" + long_line + "\r\n" + nul_inside + "\r\n" + nul_first + "\r\n\r\n[ignore]\r\nn0=old\r\n\r\n[cr]\rn0=p\rn1=q\r");
    TextLine *list = make_list({"new"});
    EXPECT_EQ(ini_file_write_section(t.path("c.ini").c_str(), "[ignore]", list), 1);
    list_free(&list);
    EXPECT_EQ(t.read("c.ini"), "[keep]\r\n" + long_line + "\r\n" + nul_inside + "\r\n" + nul_first +
                                   "\r\n\r\n[cr]\r\nn0=p\r\nn1=q\r\n\r\n[ignore]\r\nn0=new\r\n");
}

TEST(RemoveSection, CollapsesBlankLinesAndDropsThemAtTheEnds)
{
    IniTemp t;
    std::string f = t.path("r.ini");
    t.write("r.ini", "\r\n\r\n[a]\r\nx=1\r\n\r\n\r\n\r\n[Recent]\r\nn0=h\r\n\r\n[b]\r\ny=2\r\n\r\n\r\n");
    EXPECT_EQ(ini_file_remove_section(f.c_str(), "[recent]"), 1);
    EXPECT_EQ(t.read("r.ini"), "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n");
    t.write("r.ini", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n");
    EXPECT_EQ(ini_file_remove_section(f.c_str(), "[a]"), 0);
    EXPECT_EQ(t.read("r.ini"), "[b]\r\ny=2\r\n");
    EXPECT_EQ(t.count_entries(), 1);
}

TEST(WriteSection, ReplacesTheSectionAfterOneBlankLine)
{
    IniTemp t;
    std::string f = t.path("control.ini");
    t.write("control.ini", "[ignore]\r\nn0=old\r\n\r\n\r\n\r\n[op]\r\nn0=o\r\n");
    TextLine *list = make_list({"a", "", "b\r\n[evil]"});
    EXPECT_EQ(ini_file_write_section(f.c_str(), "[ignore]", list), 1);
    list_free(&list);
    EXPECT_EQ(t.read("control.ini"), "[op]\r\nn0=o\r\n\r\n[ignore]\r\nn0=a\r\nn1=\r\nn2=b~~[evil]\r\n");
    // An empty list leaves the bare header.
    EXPECT_EQ(ini_file_write_section(f.c_str(), "[op]", nullptr), 1);
    EXPECT_EQ(t.read("control.ini"), "[ignore]\r\nn0=a\r\nn1=\r\nn2=b~~[evil]\r\n\r\n[op]\r\n");
}

TEST(WriteSection, PlainFilesHoldRealLines)
{
    IniTemp t;
    std::string f = t.path("script.qbs");
    TextLine *list = make_list({"alias x {", "  echo hi", "}"});
    EXPECT_EQ(ini_file_write_section(f.c_str(), nullptr, list), 1);
    list_free(&list);
    EXPECT_EQ(t.read("script.qbs"), "alias x {\r\n  echo hi\r\n}\r\n");
    // An INI file without a header takes the numbered form.
    list = make_list({"a", "b"});
    EXPECT_EQ(ini_file_write_section(t.path("nohdr.ini").c_str(), nullptr, list), 1);
    list_free(&list);
    EXPECT_EQ(t.read("nohdr.ini"), "n0=a\r\nn1=b\r\n");
}

TEST(WriteSection, EdgeCases)
{
    IniTemp t;
    // Nothing to write and no file: success without creating one.
    EXPECT_EQ(ini_file_write_section(t.path("none.ini").c_str(), "[x]", nullptr), 1);
    EXPECT_FALSE(t.exists("none.ini"));
    TextLine *list = make_list({"a"});
    EXPECT_EQ(ini_file_write_section("", "[x]", list), 0);
    EXPECT_EQ(ini_file_write_section(t.path("nul.ini").c_str(), "[x]", list), 0);
    EXPECT_EQ(ini_file_write_section(t.path("missing\\x.ini").c_str(), "[x]", list), 0);
    // The program's own settings files are made writable before they are rewritten.
    t.write("own.ini", "[x]\r\nn0=old\r\n");
    fs::permissions(t.native("own.ini"), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(ini_file_write_section(t.path("own.ini").c_str(), "[x]", list), 1);
    EXPECT_EQ(t.read("own.ini"), "[x]\r\nn0=a\r\n");
    list_free(&list);
}

// Several sections in one rewrite: each named one is replaced (wherever it stood, in any
// case), the others stay in their order, and the new ones follow in the order given.
TEST(WriteSections, ReplacesEachNamedSectionInOneRewrite)
{
    IniTemp t;
    std::string f = t.path("control.ini");
    t.write("control.ini", "[Op]\r\nn0=old op\r\n[keep]\r\nk=1\r\n\r\n\r\n[ignore]\r\nn0=old\r\n[tail]\r\nz=2\r\n");
    TextLine *ignore = make_list({"a!*@*", "b\r\n[evil]"});
    TextLine *op = make_list({"o!*@*"});
    const char *headers[] = {"[ignore]", "[op]", "[voice]"};
    TextLine *lists[] = {ignore, op, nullptr};
    EXPECT_EQ(ini_file_write_sections(f.c_str(), headers, lists, 3), 1);
    EXPECT_EQ(t.read("control.ini"), "[keep]\r\nk=1\r\n\r\n[tail]\r\nz=2\r\n\r\n[ignore]\r\nn0=a!*@*\r\n"
                                     "n1=b~~[evil]\r\n\r\n[op]\r\nn0=o!*@*\r\n\r\n[voice]\r\n");
    EXPECT_EQ(t.count_entries(), 1);  // no temporary file left beside it

    // Nothing to write and no file: no file made. A device name fails and makes nothing.
    TextLine *none[] = {nullptr, nullptr, nullptr};
    EXPECT_EQ(ini_file_write_sections(t.path("none.ini").c_str(), headers, none, 3), 1);
    EXPECT_FALSE(t.exists("none.ini"));
    EXPECT_EQ(ini_file_write_sections(t.path("nul.ini").c_str(), headers, lists, 3), 0);
    EXPECT_EQ(ini_file_write_sections(f.c_str(), headers, lists, 0), 0);
    list_free(&ignore);
    list_free(&op);
}

TEST(WriteSection, CachedWritesAreKeptAroundADirectRewrite)
{
    IniTemp t;
    std::string f = t.path("m.ini");
    t.write("m.ini", "[a]\r\nk=1\r\n");
    ini_write("a", "k", "2", f.c_str());  // pending in the cache
    TextLine *list = make_list({"x"});
    ini_file_write_section(f.c_str(), "[b]", list);
    list_free(&list);
    EXPECT_EQ(read_key(f, "a", "k"), "2");
    EXPECT_EQ(read_key(f, "b", "n0"), "x");
    ini_flush(f.c_str());
    EXPECT_EQ(t.read("m.ini"), "[a]\r\nk=2\r\n\r\n[b]\r\nn0=x\r\n");
}

TEST(PerformRename, RenamesNetworkPartAndDropsItemsWithoutComma)
{
    TextLine *list = make_list({"All Networks,/join #a", "  all   networks  ,/echo x", "Other,/x", "broken",
                                "All Networksx,/y"});
    perform_list_rename_network(&list, "all networks", "*");
    EXPECT_EQ(ini_texts(list), (std::vector<std::string>{"*,/join #a", "*,/echo x", "Other,/x", "All Networksx,/y"}));
    list_free(&list);
}
