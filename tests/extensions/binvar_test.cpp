// Binary variables: the byte commands, $bvar, $bfind, the file commands and their lifetime.
#include <gtest/gtest.h>

#include <string>

#include "extensions/binvar.h"
#include "extensions/data_fixture.h"
#include "support/file_size_limit.h"

namespace {

using data_test::LineCase;
using data_test::ScriptData;

// Drives the byte commands and identifiers through whole script lines and compares the echoed
// text, or "<failed>" where the line stopped with an error. Commands joined by | share one run, so
// a variable set early in a line can be read later in it. The variables hang on the global
// binvar_list, which some tests also reach directly through the binvar functions. The file tests
// work in the fixture's temporary folder and compare the bytes left there.
struct Binvar : ScriptData {
    void TearDown() override
    {
        // The list is global, so it is emptied here in case a test stopped with variables left in
        // it.
        list_free(&binvar_list);
        ScriptData::TearDown();
    }
};

// Positions count from 1. A range with a dash names both ends, while a comma gives a start and a
// count: in abcdef, 2-3 is "bc" and 2,3 is "bcd". The number pairs of breplace change a byte only
// once, so AB becomes BC, with the new B not turned into C. $bfind takes numbers as byte values
// unless .text is asked for: 65 finds the A in xABC at 2, but as text it finds the digits in a65.
TEST_F(Binvar, BytesTextAndCopies)
{
    // Writing at 5 fills positions 1 to 4 with zeros and makes the length 6, and -c cuts the
    // variable after the last byte written. A value keeps its low byte, so 300 is stored as 44.
    // For the bytes 1 2 3 4, .word is 1 + 2*256 = 513 and .nword is 1*256 + 2 = 258. Values that
    // would reach past the last byte are empty.
    const LineCase cases[] = {
        {"bset &v 5 65 66 | echo -s $bvar(&v,0) $bvar(&v,1-)", "6 0 0 0 0 65 66"},
        {"bset &v 5 65 66 | bset -c &v 2 88 | echo -s $bvar(&v,1-)", "0 88"},
        {"bset &v 1 1 2 3 | bset &v 2 9 | echo -s $bvar(&v,1-)", "1 9 3"},
        {"bset &v 1 300 A | echo -s $bvar(&v,1-)", "44 65"},
        {"bset -t &w 1 hello world | echo -s $bvar(&w,1-).text", "hello world"},
        {"bset -t &w 1 hello world | echo -s $bvar(&w,1-)", "104 101 108 108 111 32 119 111 114 108 100"},
        {"bset -t &w 1 abcdef | echo -s $bvar(&w,2-3).text $bvar(&w,2,3).text $bvar(&w,5-).text", "bc bcd ef"},
        {"bset &v 1 1 2 3 4 | echo -s $bvar(&v,1).word $bvar(&v,1).nword $bvar(&v,1).long $bvar(&v,1).nlong",
         "513 258 67305985 16909060"},
        {"bset &v 1 1 2 3 4 | echo -s x $+ $bvar(&v,2).long $+ x $+ $bvar(&v,4).word $+ x $bvar(&v,4).nosuch", "xxx 4"},
        {"bset &v 1 1 2 3 4 | echo -s x $+ $bvar(&v,5) $+ x $+ $bvar(&v,5-) $+ x $+ $bvar(&v,2-0) $bvar(&v,-1)",
         "xxx 4"},
        {"echo -s $bvar(&no,0) x $+ $bvar(&no,1) $+ x", "0 xx"},
        {"echo -s $bvar(&no,1-)", "<failed>"},
        {"echo -s $bvar(&no)", "<failed>"},
        {"bset &v 1 1 2 3 4 | bcopy &v 3 &v 1 -1 | echo -s $bvar(&v,1-)", "1 2 1 2 3 4"},
        {"bset &s 1 1 2 3 4 | bcopy -z &d 1 &s 2 2 | echo -s $bvar(&d,1-) / $bvar(&s,1-)", "2 3 / 1 0 0 4"},
        {"bset &s 1 1 2 3 | bset &d 1 9 9 9 9 | bcopy -c &d 2 &s 3 5 | echo -s $bvar(&d,1-)", "9 3"},
        {"bset &s 1 1 2 | bcopy &d 1 &s 3 1", "<failed>"},
        {"bset -t &v 1 AB | breplace &v 65 66 66 67 | echo -s $bvar(&v,1-).text", "BC"},
        {"bset -t &v 1 xABC | echo -s $bfind(&v,1,abc) $bfind(&v,1,65 66) $bfind(&v,1,65).text $bfind(&v,3,a)",
         "2 2 0 0"},
        {"bset -t &v 1 a65 | echo -s $bfind(&v,1,65).text $bfind(&v,9,a) $bfind(&v,0,a) $bfind(&v,2,67)", "2 0 1 0"},
        {"echo -s $bfind(&no,1,a)", "<failed>"},
        // 300 is in no byte (as a byte it would be 44, the comma).
        {"bset -t &v 1 a,b | echo -s $bfind(&v,1,300) $bfind(&v,1,44) $bfind(&v,1,300 98) $bfind(&v,1,256)",
         "0 2 0 0"},
        {"bset &v 1 1 2 | bunset &v &x nodollar | echo -s $bvar(&v,0)", "0"},
        {"bset v 1 2", "<failed>"},
        {"bset &v 0 2", "<failed>"},
        {"bset &v 1", "<failed>"},
        {"bset -t &v 1", "<failed>"},
        {"bset &V 1 7 | echo -s $bvar(&v,1)", "7"},
    };
    // The rows can all use &v because a variable ends with the line that made it. The last error
    // is printed since "<failed>" alone does not tell the cause.
    for (const auto &c : cases)
        EXPECT_EQ(echo(c.line), c.want) << c.line << "  error: " << last_error();
}

// A range that would pass the line length stops the evaluation.
TEST_F(Binvar, LongRangeIsAnError)
{
    // The variable itself may be this long. Its 3000 one-digit values with the spaces between them
    // would make 5999 characters, which is too much for one line, while the two last bytes fit.
    EXPECT_EQ(echo("bset &v 3000 1 | echo -s $bvar(&v,1-)"), "<failed>");
    EXPECT_NE(last_error().find("Line too long"), std::string::npos) << last_error();
    EXPECT_EQ(echo("bset &v 3000 1 | echo -s $bvar(&v,2999-3000)"), "0 1");
}

// A variable belongs to the run that made it: an alias's run is not its caller's, and the
// next line starts without it.
TEST_F(Binvar, EndsWithItsRun)
{
    EXPECT_EQ(echo("bset &x 1 65 | echo -s $bvar(&x,0)"), "1");
    EXPECT_EQ(echo("echo -s $bvar(&x,0)"), "0");
    // The variable must be gone from the list, not just hidden from later runs.
    EXPECT_EQ(binvar_list, nullptr);
}

TEST_F(Binvar, CreateFindAndGrow)
{
    // The variable is made with room for 4 bytes and belongs to run 7.
    TextLine *v = binvar_create("&Data", 4, 7);
    ASSERT_NE(v, nullptr);
    // The zero in the middle shows that the stored length, not a terminator, decides what is data.
    memcpy(binvar_data(v), "ab\0c", 4);
    binvar_length(v) = 4;
    char work[BUF_LINE];
    // Names are compared without case but in full: neither a shorter nor a longer name matches.
    EXPECT_EQ(binvar_find("&data", work), v);
    EXPECT_EQ(binvar_find("&dat", work), nullptr);
    EXPECT_EQ(binvar_find("&datax", work), nullptr);
    // Growing keeps the old bytes and clears the new ones. The data is fetched through binvar_data
    // again afterwards instead of through a pointer kept from before.
    ASSERT_TRUE(binvar_grow(v, 100));
    EXPECT_EQ(memcmp(binvar_data(v), "ab\0c", 4), 0);
    EXPECT_EQ(binvar_data(v)[99], 0);
    // Creating again keeps the first owner and empties the data.
    EXPECT_EQ(binvar_create("&DATA", 2, 9), v);
    EXPECT_EQ(binvar_owner(v), 7);
    EXPECT_EQ(binvar_length(v), 0);
    // A name with a space is refused, and so is a size of 2^40 bytes, which returns false and
    // leaves the variable in the list.
    EXPECT_EQ(binvar_create("&bad name", 2, 9), nullptr);
    EXPECT_FALSE(binvar_grow(v, (int64_t)1 << 40));
    // Ending run 7 empties the list although the second create named run 9, because the first
    // owner was kept.
    binvar_end_invocation(7);
    EXPECT_EQ(binvar_list, nullptr);
}

#ifndef _WIN32
// A write that fills the disk puts back the bytes it covered and the old length; a file it
// made is removed again.
TEST_F(Binvar, AFullDiskKeepsTheFile)
{
    const std::string big(3000, 'z');
    // The three starts cover the end of the ten old bytes, append after them, and cover all of
    // them. The 3000 new bytes pass the limit of 1000 each time.
    for (const char *where : {"5", "-1", "0"}) {
        temp.write("f.bin", "0123456789");
        std::string result;
        {
            // The limit is bound to this block, so it no longer applies when the file is read back
            // and when the next round writes it afresh.
            FileSizeLimit full(1000);
            result = echo(std::string("bset -t &v 1 ") + big + " | bwrite f.bin " + where + " -1 &v");
        }
        EXPECT_EQ(result, "<failed>") << where;
        EXPECT_EQ(temp.read("f.bin"), "0123456789") << where;
    }
    std::string result;
    {
        FileSizeLimit full(1000);
        result = echo("bset -t &v 1 " + big + " | bwrite new.bin 0 -1 &v");
    }
    EXPECT_EQ(result, "<failed>");
    EXPECT_FALSE(temp.exists("new.bin"));
}
#endif

TEST_F(Binvar, FileWriteReadAndTruncate)
{
    // File positions count from 0, unlike positions in a variable. Starting at 10 in a new file
    // puts ten zero bytes before the text.
    EXPECT_EQ(run("bwrite f.bin 10 hello"), 1) << last_error();
    EXPECT_EQ(temp.read("f.bin"), std::string(10, '\0') + "hello");
    // A count of 0 succeeds without writing, and does not even create the file.
    EXPECT_EQ(run("bwrite g.bin 10 0 hello"), 1);
    EXPECT_FALSE(temp.exists("g.bin"));
    // As a start, -1 means the end of the file, and as a count it means all the data.
    EXPECT_EQ(run("bset -t &v 1 XY | bwrite f.bin -1 -1 &v"), 1) << last_error();
    EXPECT_EQ(temp.read("f.bin"), std::string(10, '\0') + "helloXY");
    // Two of the six letters are written. The third byte is still the old zero, so writing inside
    // a file does not cut it.
    EXPECT_EQ(run("bwrite f.bin 0 2 abcdef"), 1);
    EXPECT_EQ(temp.read("f.bin").substr(0, 3), std::string("ab") + '\0');
    EXPECT_EQ(run("bwrite \"sp ace.bin\" 0 x y"), 1) << last_error();
    EXPECT_EQ(temp.read("sp ace.bin"), "x y");
    // An unknown variable is an error and its name is not written as text.
    EXPECT_EQ(run("bwrite f.bin 0 &nosuch"), 0);

    temp.write("t.txt", "abc\r\ndef");
    // With -t the reading stops before the line end, so 3 bytes arrive although 100 were asked
    // for.
    EXPECT_EQ(echo("bread -t t.txt 0 100 &v | echo -s $bvar(&v,0) $bvar(&v,1-).text"), "3 abc");
    // Without -t the line end is data like any other. From offset 3 only five bytes are left, and
    // the variable gets just those.
    EXPECT_EQ(echo("bread t.txt 3 100 &v | echo -s $bvar(&v,1-)"), "13 10 100 101 102");
    // Reading past the end succeeds and empties a variable that held three bytes.
    EXPECT_EQ(echo("bset &v 1 1 2 3 | bread t.txt 99 10 &v | echo -s $bvar(&v,0)"), "0");
    // The three failures are told apart by their messages: a count of 0, a file that cannot be
    // opened, and a start before the file.
    EXPECT_EQ(echo("bread t.txt 0 0 &v"), "<failed>");
    EXPECT_NE(last_error().find("invalid parameters"), std::string::npos) << last_error();
    EXPECT_EQ(echo("bread nosuch.txt 0 5 &v"), "<failed>");
    EXPECT_NE(last_error().find("unable to open file"), std::string::npos) << last_error();
    EXPECT_EQ(echo("bread t.txt -1 5 &v"), "<failed>");
    EXPECT_NE(last_error().find("cannot be accessed"), std::string::npos) << last_error();

    // The size can go both ways: the 8 bytes are cut to 4, then filled up with zeros to 6.
    EXPECT_EQ(run("btrunc t.txt 4"), 1);
    EXPECT_EQ(temp.read("t.txt"), "abc\r");
    EXPECT_EQ(run("btrunc t.txt 6"), 1);
    EXPECT_EQ(temp.read("t.txt"), std::string("abc\r\0\0", 6));
    EXPECT_EQ(echo("btrunc t.txt -1"), "<failed>");
    EXPECT_NE(last_error().find("invalid parameters"), std::string::npos) << last_error();
    // The number is 2^60. It is accepted as a size, but setting it fails and the file keeps its 6
    // bytes.
    EXPECT_EQ(echo("btrunc t.txt 1152921504606846976"), "<failed>");
    EXPECT_NE(last_error().find("could not be truncated"), std::string::npos) << last_error();
    EXPECT_EQ(temp.read("t.txt").size(), 6u);
    EXPECT_EQ(echo("btrunc con 4"), "<failed>");
}

// Ranges of every shape over a short variable: a value, or a clean error, never a fault.
TEST_F(Binvar, AnyRangeGivesAValueOrAnError)
{
    // The numbers 9, 10 and 11 lie around the end of the nine letters. The rest are negative, too
    // large, empty, reversed or no numbers at all.
    const char *parts[] = {"0", "1", "2", "9", "10", "11", "-1", "-9", "99999999999999999999", "", "x", "3-", "-", "2-1",
                           "1-99", "0-0", "5-4", "+3", " 2"};
    // Everything goes into one line so that all 19 * 6 * 5 = 570 reads see the same variable.
    std::string line = "bset -t &v 1 abcdefghi";
    for (const char *n : parts)
        for (const char *m : {"", ",1", ",0", ",-3", ",99999999999", ",x"})
            for (const char *prop : {"", ".text", ".word", ".nlong", ".long"})
                line += std::string(" | echo -s x $+ $bvar(&v,") + n + m + ")" + prop;
    echo(line);
    // The values are not compared. The first error ends the line, so more than one would mean that
    // it ran on after failing.
    EXPECT_LE(errors().size(), 1u);
}

}  // namespace
