// File and path identifiers over a settings folder of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "support/picker_fake.h"
#include "core/settings_folder.h"
#include "core/trace.h"
#include "extensions/data_fixture.h"
#include "identifiers/file_idf.h"
#include "script/records.h"

namespace {

using data_test::LineCase;

// Checks identifiers by echoing them over files written byte for byte into the fixture's folder.
// The write here hides the one inherited from ScriptData.
struct FileIdf : data_test::ScriptData {
    void write(const std::string &name, const std::string &bytes)
    {
        // Binary mode keeps line ends as given; text mode on Windows would turn each LF into CR LF
        // and change sizes and counts. The stream is a temporary, so the file is closed before the
        // next statement reads it.
        std::ofstream(temp.root / name, std::ios::binary) << bytes;
    }
    std::string path(const std::string &name) { return temp.folder + name; }
};

TEST_F(FileIdf, PathsExistenceAndSizes)
{
    std::filesystem::create_directories(temp.root / "scripts");
    write("quib.ini", "[x]\r\n");
    write("four.bin", "abcd");
    // A name without a folder gives an empty $nofile. $exists is true for folders too, while
    // wildcards and the device names con and nul count as no file. $file without a property gives
    // the size.
    const LineCase cases[] = {
        {"echo -s $nofile(c:\\a\\b.txt) $nopath(c:\\a\\b.txt) $nopath(b.txt) x $+ $nofile(b.txt) $+ x", "c:\\a\\ b.txt b.txt xx"},
        {"echo -s $isdir(scripts) $isfile(scripts) $exists(scripts) $isfile(quib.ini) $isdir(quib.ini)",
         "$true $false $true $true $false"},
        {"echo -s $isfile(*.ini) $exists($null) $exists(con) $isfile(nul) $exists(nothere)", "$false $false $false $false $false"},
        {"echo -s $file(four.bin).size $file(four.bin) $lof(four.bin) $lof(four.bin).x x $+ $file(nothere) $+ x",
         "4 4 4 4 xx"},
        {"echo -s x $+ $file(four.bin).nosuch $+ x $file(scripts).attr", "xx d"},
    };
    for (const LineCase &c : cases)
        EXPECT_EQ(echo(c.line), c.want) << c.line;
    struct stat st;
    ASSERT_EQ(stat((temp.root / "four.bin").string().c_str(), &st), 0);
    EXPECT_EQ(echo("echo -s $file(four.bin).mtime"), std::to_string((long long)st.st_mtime));
    // The text follows the identifier directly, and the folder already ends in its separator, so
    // none is added.
    EXPECT_EQ(echo("echo -s $quibdirscripts\\x.qbs"), temp.folder + "scripts\\x.qbs");
    EXPECT_EQ(echo("echo -s $longfn(four.bin)"), temp.folder + "four.bin");
}

TEST_F(FileIdf, LineCounts)
{
    // A final line end starts no further line, so ended.txt has 2. An overlong line counts in
    // pieces: 9000 characters make 3, yet 4150 make 1, which puts a piece at 4150 or more and
    // below 4500. The end after 4150 characters adds no empty piece.
    write("empty.txt", "");
    write("two.txt", "a\r\nb");
    write("ended.txt", "a\nb\n");
    write("long.txt", std::string(9000, 'x'));
    write("exact.txt", std::string(4150, 'x') + "\n");
    const LineCase cases[] = {
        {"echo -s $lines(empty.txt) $lines(two.txt) $lines(ended.txt) $lines(long.txt) $lines(exact.txt)", "0 2 2 3 1"},
        {"echo -s $lines(nul) $lines(nothere.txt)", "0 0"},
    };
    for (const LineCase &c : cases)
        EXPECT_EQ(echo(c.line), c.want) << c.line;
}

TEST_F(FileIdf, SafeFileNames)
{
    // $mknickfn keeps the first word, so "a b" gives a, and marks a device name with an
    // underscore, where $mklogfn gives nothing for one.
    const LineCase cases[] = {
        {"echo -s $mkfn(.hidden) $mkfn(a|b) $mkfn(#c)", "_hidden a_b #c"},
        {"echo -s $mknickfn(a b) $mknickfn(con) $mknickfn(we|rd) $mknickfn([x]^{y}`-)", "a con_ we_rd [x]^{y}`-"},
        {"echo -s $mklogfn(#test) x $+ $mklogfn(nul) $+ x", "#test.log xx"},
    };
    for (const LineCase &c : cases)
        EXPECT_EQ(echo(c.line), c.want) << c.line;
}

TEST_F(FileIdf, IniSectionsAndItems)
{
    // The line c has no equals sign and is not counted as an item, so the second section has one.
    write("f.ini", "[one]\r\na=1\r\nb=2\r\n[a~b~]\r\nx=1\r\nc\r\n");
    static const char broken[] = "[open\r\n=\r\n[]\r\n\0\0x=1\r\n";
    // The explicit length keeps the two zero bytes inside the array, where a plain C string would
    // stop, and leaves out the final terminator. After these broken lines and a key of 5000
    // characters, section z must still be found.
    write("broken.ini", std::string(broken, sizeof broken - 1) + std::string(5000, 'k') + "=v\r\n[z]\r\n");
    // A number asks for the name at that place, a name for its place, and 0 for the count. Section
    // names match without regard to case, and brackets in the name asked for match ~, so a[b]
    // finds a~b~.
    const LineCase cases[] = {
        {"echo -s $ini(f.ini,0) $ini(f.ini,2) $ini(f.ini,a[b]) $ini(f.ini,ONE) $ini(f.ini,nosuch) x $+ $ini(f.ini,9) $+ x",
         "2 a~b~ 2 1 0 xx"},
        {"echo -s $ini(f.ini,one,0) $ini(f.ini,one,b) $ini(f.ini,one,2) $ini(f.ini,a[b],0) $ini(f.ini,a~b~,x)",
         "2 2 b 1 1"},
        {"echo -s $ini(nul,0) x $+ $ini(nul,1) $+ x $ini(nothere.ini,0) $initopic(f.ini,1)", "0 xx 0 one"},
        {"echo -s $ini(broken.ini,0) $ini(broken.ini,2) $ini(broken.ini,z)", "2 z 2"},
        {"echo -s $ini(f.ini)", "<failed>"},
        {"echo -s $ini(f.ini,1,2,3)", "<failed>"},
    };
    for (const LineCase &c : cases)
        EXPECT_EQ(echo(c.line), c.want) << c.line;
}

TEST_F(FileIdf, PickersAnswerWhatTheDialogChose)
{
    picker_fake_answer(0);
    trace_notes_clear();
    picker_fake_answer(1, "c:\\q\\a.txt");
    EXPECT_EQ(echo("echo -s $sfile(c:\\q)"), "c:\\q\\a.txt");
    ASSERT_FALSE(trace_notes().empty());
    // rfind from position 0 compares just the start of the note, so the fields after it may vary.
    EXPECT_EQ(trace_notes().back().rfind("dlg_choose_file\t14\t", 0), 0u) << trace_notes().back();
    picker_fake_answer(1, "c:\\q\\");
    EXPECT_EQ(echo("echo -s $sdir(c:\\q)"), "c:\\q\\");
    EXPECT_NE(trace_notes().back().find("10\t"), std::string::npos) << trace_notes().back();
    EXPECT_NE(trace_notes().back().find("\tc:\\q\\\t"), std::string::npos) << trace_notes().back();
    picker_fake_answer(0, "");
    EXPECT_EQ(echo("echo -s x $+ $sfile(c:\\q) $+ x"), "xx");
    // Nothing has been chosen yet, so the count is 0.
    EXPECT_EQ(echo("echo -s $msfile(0)"), "0");
    // The fake takes the names joined by a bar. $msfile with a folder opens the dialog and gives
    // the count; with a number it reads that kept choice, so 2 is the second name, 0 the count and
    // 4 is empty.
    picker_fake_answer(3, "c:\\q\\1.txt|c:\\q\\2.txt|c:\\q\\3.txt");
    EXPECT_EQ(echo("echo -s $msfile(c:\\q)"), "3");
    EXPECT_EQ(echo("echo -s $msfile(2) $msfile(0) x $+ $msfile(4) $+ x"), "c:\\q\\2.txt 3 xx");
    // A failing dialog gives -1, unlike a cancelled one.
    picker_fake_answer(-1, "");
    EXPECT_EQ(echo("echo -s $msfile(c:\\q)"), "-1");
    // The answer is global to the fake, so it is put back for the tests that follow.
    picker_fake_answer(0);
}

}  // namespace
