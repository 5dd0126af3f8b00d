// The file finder over a small tree: counts, the N-th match, several masks, depth, a command
// per match, list windows and the break key.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <strings.h>
#include <vector>

#ifndef _WIN32
#include <dirent.h>
#endif

#include "core/files.h"
#include "extensions/data_fixture.h"
#include "extensions/finder.h"

namespace {

using data_test::LineCase;

struct Finder : data_test::ScriptData {
    void SetUp() override
    {
        ScriptData::SetUp();
        std::filesystem::create_directories(temp.root / "root" / "sub" / "deep");
        for (const char *f : {"root/a.txt", "root/b.log", "root/t.txt", "root/noext", "root/sub/c.txt",
                              "root/sub/deep/d.txt"})
            std::ofstream(temp.root / f) << f;
    }
    void TearDown() override
    {
        finder_break_pressed = input_break_for_tests;
#ifndef _WIN32
        fsys_entry_type_hook = nullptr;
#endif
        ScriptData::TearDown();
    }
    static int (*input_break_for_tests)();
};
int (*Finder::input_break_for_tests)() = finder_break_pressed;

TEST_F(Finder, CountsMatchesAndDepth)
{
    const LineCase cases[] = {
        {"echo -s $findfile(root,*.txt,0) $findfile(root,*.txt,0,1)", "4 2"},
        {"echo -s $findfile(root,*.txt;t*,0) $findfilen", "4 4"},
        // Each mask in turn over the whole tree; what an earlier mask took is not taken again.
        {"echo -s $nopath($findfile(root,t*;*.txt,1)) $nopath($findfile(root,t*;*.txt,2)) $findfile(root,t*;*.txt;*.log,0)",
         "t.txt a.txt 5"},
        {"echo -s $findfile(root,*.*,0,1)", "4"},
        {"echo -s $finddir(root,*,0,1) $finddir(root,*,0) $finddirn", "1 2 2"},
        {"echo -s x $+ $findfile(root,*.txt,99) $+ x", "xx"},
        {"echo -s $nopath($findfile(root,d*,1))", "d.txt"},
        {"echo -s $findfile(root,*.txt)", "<failed>"},
    };
    for (const LineCase &c : cases)
        EXPECT_EQ(echo(c.line), c.want) << c.line << "  error: " << last_error();
}

TEST_F(Finder, CommandPerMatch)
{
    std::string out = echo("echo -s $findfile(root,*.txt,0,echo -s $nopath($1-))");
    // The folder's own matches come first, in the system's order, then its subfolders'.
    EXPECT_TRUE(out == "a.txt\nt.txt\nc.txt\nd.txt\n4" || out == "t.txt\na.txt\nc.txt\nd.txt\n4") << out;
    // A halt in the command ends the search with an empty value.
    EXPECT_EQ(echo("echo -s x $+ $findfile(root,*.txt,0,halt) $+ x"), "xx");
}

TEST_F(Finder, BreakKeyStopsTheWalk)
{
    finder_break_pressed = [] { return 1; };
    EXPECT_EQ(echo("echo -s $findfile(root,*.txt;*.log,0,noop)"), "<failed>");
    EXPECT_EQ(last_error(), "* Break: script halted");
    EXPECT_EQ(echo("echo -s x $+ $findfile(root,*.txt,0,@nosuch) $+ x"), "xx");
}

// .shortfn gives each match's short form: whatever form the system has (it may have no 8.3
// names), it names the same file as the long form, also where a command gets it as $1-.
TEST_F(Finder, ShortFormsNameTheSameFiles)
{
    std::filesystem::create_directories(temp.root / "lroot");
    std::ofstream(temp.root / "lroot" / "a long file name.txt") << "x";
    const LineCase cases[] = {
        {"echo -s $isfile($findfile(lroot,*.txt,1).shortfn)", "$true"},
        {"echo -s $nopath($longfn($findfile(lroot,*.txt,1).shortfn))", "a long file name.txt"},
        {"echo -s $findfile(lroot,*.txt,0).shortfn", "1"},
        {"echo -s $findfile(lroot,*.txt,0,echo -s $nopath($longfn($1-))).shortfn", "a long file name.txt\n1"},
    };
    for (const LineCase &c : cases)
        EXPECT_EQ(echo(c.line), c.want) << c.line << "  error: " << last_error();
}

#ifndef _WIN32
// Links are followed as their targets (a dangling one is no match) and an entry the directory
// gives no type for is still taken as what it is.
TEST_F(Finder, LinksAndUntypedEntriesAreTakenAsWhatTheyName)
{
    std::filesystem::path r = temp.root / "links";
    std::filesystem::create_directories(r / "sub");
    std::filesystem::create_directories(r / "untyped");
    for (const char *f : {"a.txt", "sub/c.txt", "untyped/e.txt", "untyped.txt"})
        std::ofstream(r / f) << f;
    std::filesystem::create_symlink("sub", r / "link_sub");
    std::filesystem::create_symlink("a.txt", r / "link_a.txt");
    std::filesystem::create_symlink("nosuch.txt", r / "dangling.txt");
    fsys_entry_type_hook = [](const char *, const char *name, unsigned char type) {
        return strncmp(name, "untyped", 7) ? type : (unsigned char)DT_UNKNOWN;
    };
    // The names below the searched folder, sorted, then the count.
    auto found = [&](const std::string &line) {
        std::string out = echo(line), names, count;
        std::vector<std::string> lines;
        for (size_t at = 0, nl; at <= out.size(); at = nl + 1) {
            nl = out.find('\n', at);
            nl = nl == std::string::npos ? out.size() : nl;
            std::string l = out.substr(at, nl - at);
            size_t below = l.find("links\\");
            if (below == std::string::npos)
                count = l;
            else
                lines.push_back(l.substr(below + 6));
        }
        std::sort(lines.begin(), lines.end());
        for (const std::string &l : lines)
            names += l + " ";
        return names + count;
    };
    const LineCase cases[] = {
        {"echo -s $findfile(links,*.txt,0,echo -s $1-)",
         "a.txt link_a.txt link_sub\\c.txt sub\\c.txt untyped.txt untyped\\e.txt 6"},
        {"echo -s $finddir(links,*,0,echo -s $1-)", "link_sub sub untyped 3"},
        {"echo -s $findfile(links,*.txt;u*,0,echo -s $1-)",
         "a.txt link_a.txt link_sub\\c.txt sub\\c.txt untyped.txt untyped\\e.txt 6"},
    };
    for (const LineCase &c : cases)
        EXPECT_EQ(found(c.line), c.want) << c.line << "  error: " << last_error();
}
#endif

// The seen set of a many-mask search answers as a walk of the paths taken before would: the
// same path in any ASCII case is seen, another letter (a non-ASCII one in another case too) is not.
TEST(FinderSeen, AnswersAsAWalkOfThePathsTakenBefore)
{
    const char *paths[] = {
        "C:\\tree\\a.txt", "c:\\TREE\\A.TXT", "C:\\tree\\b.txt",  "C:\\tree\\\xC9.txt", "C:\\tree\\\xE9.txt",
        "C:\\tree\\a.txt|5", "C:\\tree\\a.txt", "", "", "C:\\tree\\b.txt", "C:\\TREE\\b.TXT", "C:\\tree\\a.tx",
    };
    FinderSeen *seen = finder_seen_new();
    ASSERT_NE(nullptr, seen);
    std::vector<std::string> walked;
    for (const char *path : paths) {
        int before = 0;
        for (const std::string &w : walked)
            before |= strcasecmp(w.c_str(), path) == 0;
        if (!before)
            walked.push_back(path);
        EXPECT_EQ(before, finder_seen_add(seen, path)) << path;
    }
    finder_seen_free(seen);
}

// Keys made earlier keep answering after many more have been added, a key longer than the
// usual room among them.
TEST(FinderSeen, KeepsEveryPathAddedAmongManyMore)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 5000; i++)
        paths.push_back("C:\\some folder\\deeper\\file number " + std::to_string(i) + ".txt");
    paths.insert(paths.begin() + 2500, "C:\\" + std::string(70000, 'x'));
    FinderSeen *seen = finder_seen_new();
    ASSERT_NE(nullptr, seen);
    for (const std::string &p : paths)
        ASSERT_EQ(0, finder_seen_add(seen, p.c_str())) << p.substr(0, 60);
    for (std::string p : paths) {
        for (char &c : p)
            c = (char)toupper((unsigned char)c);
        EXPECT_EQ(1, finder_seen_add(seen, p.c_str())) << p.substr(0, 60);
    }
    EXPECT_EQ(0, finder_seen_add(seen, "C:\\some folder\\deeper\\file number 5000.txt"));
    finder_seen_free(seen);
}

}  // namespace
