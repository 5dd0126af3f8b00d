// Script file handles: opening, reading lines of every line-end kind, seeking by byte, line
// and match, writing, and closing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "extensions/binvar.h"
#include "extensions/data_fixture.h"
#include "extensions/fhandles.h"
#include "extensions/textfiles.h"

namespace {

using data_test::LineCase;

// Runs script lines against real files in the fixture's folder and compares what they echo. Open
// handles and binary variables are global state that outlasts a test, so both are emptied while
// the base fixture still stands.
struct FileHandles : data_test::ScriptData {
    void TearDown() override
    {
        fopen_close_all();
        list_free(&binvar_list);
        ScriptData::TearDown();
    }
};

TEST_F(FileHandles, ReadsLinesOfEveryEnd)
{
    write("lf.txt", "a\nb");
    write("cr.txt", "a\rb");
    write("crlf.txt", "a\r\nb\r\n");
    // The last line has an end in crlf.txt and none in the other two. In both cases b is the
    // second line and the third read is empty, with $feof at 1 and $ferr still 0.
    for (const char *name : {"lf.txt", "cr.txt", "crlf.txt"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(run(std::string(".fopen h ") + name), 1) << last_error();
        EXPECT_EQ(echo("echo -s $fread(h) $feof"), "a 0");
        EXPECT_EQ(echo("echo -s $fread(h)"), "b");
        // The x on either side makes an empty result visible as xx.
        EXPECT_EQ(echo("echo -s x $+ $fread(h) $+ x $feof $ferr"), "xx 1 0");
        // The next round opens h again, and a name in use is refused.
        ASSERT_EQ(run("fclose h"), 1);
    }
}

TEST_F(FileHandles, PositionsAndPartialReads)
{
    write("abc.txt", "abc\r\ndef\r\n");
    write("two.txt", "a\r\nb\r\n");
    write("xb.txt", "a x\r\nc\r\nb\r\n");
    std::string big(8191, 'q');
    write("big.txt", big + "\r\nnext\r\n");
    // A byte of 255 must not be mistaken for the end of the file, which it would equal as a signed
    // -1.
    write("byte.bin", std::string("\xff", 1));
    const LineCase cases[] = {
        {".fopen h abc.txt | noop $fread(h) | echo -s $fopen(h).pos", "5"},
        {".fopen h abc.txt | echo -s $fread(h,2) $fread(h)", "ab def"},
        {".fopen h two.txt | .fseek -l h 3 | echo -s $feof", "1"},
        {".fopen h two.txt | .fseek -l h 2 | .fseek -l h 1 | echo -s $fopen(h).pos $feof", "0 0"},
        {".fopen h two.txt | .fseek -l h 2 | .fseek -n h | echo -s $feof", "1"},
        {".fopen h two.txt | .fseek -n h | echo -s $fopen(h).pos $fread(h)", "3 b"},
        {".fopen h xb.txt | .fseek -w h *x* | echo -s $fopen(h).pos", "0"},
        {".fopen h xb.txt | .fseek -r h ^b | echo -s $fopen(h).pos $fread(h)", "8 b"},
        {".fopen h xb.txt | .fseek -w h *nothing* | echo -s $feof", "1"},
        {".fopen h big.txt | .fseek -l h 2 | echo -s $fopen(h).pos $fread(h)", "8193 next"},
        {".fopen h abc.txt | .fseek h 4 | echo -s $fopen(h).pos $fgetc(h)", "4 10"},
        {".fopen h byte.bin | echo -s $fgetc(h) x $+ $fgetc(h) $+ x $feof", "255 xx 1"},
        {".fopen h byte.bin | echo -s $fgetc(h,1)", "<failed>"},
        {".fopen h abc.txt | echo -s $fread(h,4,&b) $bvar(&b,1-).text $fread(h,0)", "<failed>"},
        // Four bytes end inside the line end: the rest of that line reads as empty.
        {".fopen h abc.txt | echo -s $fread(h,4,&b) $bvar(&b,0) x $+ $fread(h) $+ x $fread(h)", "4 4 xx def"},
        {"echo -s $fread(nothere)", "<failed>"},
    };
    for (const LineCase &c : cases) {
        EXPECT_EQ(echo(c.line), c.want) << c.line << "  error: " << last_error();
        // The cases share the name h and leave it open, so the next open would fail without this.
        fopen_close_all();
    }
    // $fopen(0) is the count and $fopen(1) the first name. A position past the last handle and an
    // unknown property are both empty.
    EXPECT_EQ(echo(".fopen h abc.txt | echo -s $fopen(0) $fopen(1) $fopen(h).fname $fopen(2) x $+ $fopen(h).nosuch $+ x"),
              "1 h " + temp.folder + "abc.txt xx");
}

TEST_F(FileHandles, OpenFailuresAndClosing)
{
    write("crlf.txt", "a\r\n");
    // The command succeeds though the file is missing: the handle exists with .err at 1 and holds
    // its name, so a second open of m fails until fclose.
    EXPECT_EQ(run("fopen m none.txt"), 1);
    EXPECT_EQ(echo("echo -s $fopen(m).err $fopen(m)"), "1 m");
    EXPECT_EQ(echo("fopen m crlf.txt"), "<failed>");
    EXPECT_EQ(last_error(), "* /fopen: 'm' is in use");
    EXPECT_EQ(run("fclose m"), 1);
    EXPECT_EQ(run("fopen m crlf.txt"), 1);
    EXPECT_EQ(echo("echo -s $fopen(m).err"), "0");

    errors().clear();
    // The file exists, so -n gives a handle with its error set, and $ferr follows it.
    EXPECT_EQ(run("fopen -n e crlf.txt"), 1);
    EXPECT_EQ(echo("echo -s $fopen(e).err $ferr"), "1 1");
    EXPECT_EQ(run("fopen -o o new.txt"), 1);
    EXPECT_TRUE(std::filesystem::exists(temp.root / "new.txt"));

    // m is still open here, so its rows fail for their missing or wrong arguments and not for the
    // handle.
    const LineCase bad[] = {
        {"fopen", "<failed>"},     {"fopen a*b x.txt", "<failed>"}, {"fopen -x", "<failed>"},
        {"fclose nothere", "<failed>"}, {"fclose", "<failed>"},     {"fseek nothere 1", "<failed>"},
        {"fseek m", "<failed>"},   {"fwrite m", "<failed>"},       {"fwrite -b m nobin", "<failed>"},
    };
    for (const LineCase &c : bad)
        EXPECT_EQ(echo(c.line), c.want) << c.line;
    // The pattern closes m, e and o together, and $ferr, which was 1 after the open of e, reads 0
    // again.
    EXPECT_EQ(run("fclose *"), 1);
    EXPECT_EQ(echo("echo -s $fopen(0) $feof $ferr"), "0 0 0");
}

TEST_F(FileHandles, Writes)
{
    write("w.txt", "");
    ASSERT_EQ(run("fopen h w.txt"), 1);
    errors().clear();
    // The four letters and the added CR LF make 6 bytes. The report lands in the same list as
    // errors, hence the clear before it.
    EXPECT_EQ(run("fwrite -n h text"), 1);
    ASSERT_FALSE(errors().empty());
    EXPECT_EQ(errors().back(), "* Wrote 6 bytes to 'h'");
    // xyz goes in at offset 6. The seek back to 1 then lets E replace one byte without cutting off
    // what follows.
    EXPECT_EQ(run("bset -t &v 1 xyz | fwrite -b h &v | .fseek h 1 | .fwrite h E"), 1) << last_error();
    EXPECT_EQ(run("fclose h"), 1);
    EXPECT_EQ(read("w.txt"), "tExt\r\nxyz");
    // A read-only file (where the system refuses writing to it: not for root) is opened for
    // reading; a write then fails with the flag set and leaves the file as it was.
    write("ro.txt", "a");
    std::filesystem::permissions(temp.root / "ro.txt", std::filesystem::perms::owner_read);
    ASSERT_EQ(run(".fopen r ro.txt"), 1);
    EXPECT_EQ(run(".fwrite r zz"), 1);
    std::string ferr = echo("echo -s $ferr");
    // Where the system let the write through, zz starts at offset 0 and replaces the a.
    EXPECT_EQ(read("ro.txt"), ferr == "1" ? "a" : "zz") << ferr;
    run("fclose r");
    // Windows does not delete a read-only file, so the permission is given back before the folder
    // is cleaned up.
    std::filesystem::permissions(temp.root / "ro.txt", std::filesystem::perms::owner_all);
}

// The count from the current position, and the position kept.
TEST_F(FileHandles, CountLinesFromThePosition)
{
    write("lf.txt", "a\nb");
    FILE *f = binvar_os_open((temp.folder + "lf.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(file_count_lines(f), 2);
    // Offset 2 is the b after the LF, so one line is left to count from there, and the seek by 0
    // shows that counting did not move the position.
    EXPECT_EQ(file_seek(f, 2, SEEK_SET), 2);
    EXPECT_EQ(file_count_lines(f), 1);
    EXPECT_EQ(file_seek(f, 0, SEEK_CUR), 2);
    EXPECT_EQ(file_seek(f, -5, SEEK_SET), -1);
    // This file was not opened by the script's fopen, so the test closes it itself.
    fclose(f);
}

}  // namespace
