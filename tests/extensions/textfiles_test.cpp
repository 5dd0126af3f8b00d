// $read, /write and the INI commands over files in a settings folder of the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/ini.h"
#include "core/settings_folder.h"
#include "extensions/binvar.h"
#include "extensions/data_fixture.h"
#include "extensions/textfiles.h"
#include "support/file_size_limit.h"

namespace {

using data_test::LineCase;

struct TextFiles : data_test::ScriptData {
    void TearDown() override
    {
        read_random = rand_next_for_tests;
        ini_cache_drop_all();
        ScriptData::TearDown();
    }
    static double (*rand_next_for_tests)();
};
double (*TextFiles::rand_next_for_tests)() = read_random;

TEST_F(TextFiles, ReadByNumberSearchAndCount)
{
    write("r.txt", "3\r\na\r\nb\r\nc\r\n");
    write("k.txt", "x\r\nkeyvalue\r\nkey value\r\n$me\r\n");
    std::filesystem::create_directories(temp.root / "folder");
    read_random = [] { return 5.0; };
    const LineCase cases[] = {
        {"echo -s $read(r.txt,1) $read(r.txt,0) $read(r.txt,t,1)", "a 3 3"},
        {"echo -s $read(r.txt) $readn", "b 2"},
        {"echo -s $read(k.txt,s,key) $readn", "value 3"},
        {"echo -s $read(k.txt,w,*val*) $readn", "keyvalue 2"},
        {"echo -s $read(k.txt,r,^key\\s) $readn $regml(0)", "key value 3 0"},
        {"echo -s $read(k.txt,s,key,4) x $+ $readn", "x0"},
        {"echo -s $read(k.txt,4) $read(k.txt,n,4)", "quibber $me"},
        {"echo -s x $+ $read(k.txt,9) $+ x $readn", "xx 5"},
        {"echo -s x $+ $read(k.txt,s) $+ $read(none.txt,1) $+ $read(folder,1) $+ $read(con,1) $+ x", "xx"},
        {"echo -s $read(k.txt,1,2,3,4,5)", "<failed>"},
    };
    for (const LineCase &c : cases)
        EXPECT_EQ(echo(c.line), c.want) << c.line << "  error: " << last_error();
}

// With p the line is command text: its first statement takes the identifier's place in the
// statement being run, the others run right after that statement, before the rest of the
// line, in the same run. Nothing of them stays behind for the next run of the line.
TEST_F(TextFiles, ReadRunsCommandText)
{
    write("p.txt", "echo -s one | echo -s two\r\n");
    write("v.txt", "echo -s %x | inc %x | echo -s %x\r\n");
    const LineCase cases[] = {
        {"$read(p.txt,p,1)", "one\ntwo"},
        {"$read(p.txt,p,1) | echo -s three", "one\ntwo\nthree"},
        {"noop $read(p.txt,p,1)", "two"},
        {"echo -s $read(p.txt,np,1)", "echo -s one\ntwo"},
        {"$read -pl1 p.txt | echo -s three", "one\ntwo\nthree"},
        {"var %i = 0 | while (%i < 2) { inc %i | $read(p.txt,p,1) } | echo -s %i", "one\ntwo\none\ntwo\n2"},
        {"var %x = 5 | $read(v.txt,p,1) | echo -s %x", "5\n6\n6"},
    };
    for (int round = 0; round < 2; round++)
        for (const LineCase &c : cases)
            EXPECT_EQ(echo(c.line), c.want) << c.line << "  error: " << last_error();
}

// The space-separated forms: switch words, then the file, as the rest of the statement.
TEST_F(TextFiles, SpaceSeparatedForms)
{
    write("r.txt", "3\r\na\r\nb\r\nc\r\n");
    write("my r.txt", "first\r\n");
    write("k.txt", "x\r\nkeyvalue\r\nkey value\r\n$me\r\n");
    write("e.ini", "[s]\r\ne=$me\r\n[my s]\r\nf=1\r\n");
    const LineCase cases[] = {
        {"echo -s $read -l1 r.txt", "a"},
        {"echo -s $read -l 2 r.txt", "b"},
        {"echo -s $read -l0 r.txt", "3"},
        {"echo -s $read -tl1 r.txt", "3"},
        {"echo -s $read -l1 \"my r.txt\"", "first"},
        {"echo -s $read -s key k.txt | echo -s $readn", "value\n3"},
        {"echo -s $read -skey k.txt", "value"},
        {"echo -s $read -w \"key v*\" k.txt", "key value"},
        {"echo -s $read -r ^key\\s k.txt", "key value"},
        {"echo -s x $+ $read -s key -l4 k.txt", "x"},
        {"echo -s $read -l4 k.txt", "quibber"},
        {"echo -s $read -nl4 k.txt", "$me"},
        {"echo -s $upper($read -l1 r.txt)", "A"},
        {"echo -s x $+ $read -l1 none.txt", "x"},
        {"echo -s $read -l1", "<failed>"},
        {"echo -s $read", "<failed>"},
        {"echo -s $read -w \"*val k.txt", "<failed>"},
        {"echo -s $readini e.ini s e", "quibber"},
        {"echo -s $readini -n e.ini s e", "$me"},
        {"echo -s $readini \"e.ini\" \"my s\" f", "1"},
        {"echo -s $readini e.ini s", "<failed>"},
        {"echo -s $readini con s e", "<failed>"},
    };
    for (const LineCase &c : cases)
        EXPECT_EQ(echo(c.line), c.want) << c.line << "  error: " << last_error();
    // An unclosed quoted search text names itself in the error.
    echo("echo -s $read -w \"*val k.txt");
    EXPECT_NE(last_error().find("\"*val"), std::string::npos) << last_error();
}

// Lines longer than a script line go on as the next line; line ends of every kind and NULs
// are read without losing the rest of the file.
TEST_F(TextFiles, LineReaderAndCount)
{
    const std::string long_line(5000, 'x');
    write("odd.txt", long_line + std::string("\nab\0c\r\n\r\nlast", 13));
    FILE *f = binvar_os_open((temp.folder + "odd.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(file_count_lines(f), 5);
    char line[BUF_LINE];
    int ended = -1;
    ASSERT_TRUE(file_read_text_line(f, line, &ended));
    EXPECT_EQ(strlen(line), 4150u);
    EXPECT_EQ(ended, 0);
    ASSERT_TRUE(file_read_text_line(f, line, &ended));
    EXPECT_EQ(strlen(line), 850u);
    EXPECT_EQ(ended, 1);
    // From here on three lines are left, and the position does not move.
    EXPECT_EQ(file_count_lines(f), 3);
    ASSERT_TRUE(file_read_text_line(f, line));
    EXPECT_STREQ(line, "abc");
    ASSERT_TRUE(file_read_text_line(f, line));
    EXPECT_STREQ(line, "");
    ASSERT_TRUE(file_read_text_line(f, line, &ended));
    EXPECT_STREQ(line, "last");
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(file_read_text_line(f, line));
    fclose(f);
}

TEST_F(TextFiles, WriteEditsLines)
{
    const struct {
        const char *before;  // null: no file
        const char *command;
        const char *after;
    } rows[] = {
        {"a\r\n", "write -l3 w.txt x", "a\r\nx\r\n"},
        {"a\r\nb\r\n", "write -dl1 w.txt", "b\r\n"},
        {"a\r\nb\r\n", "write -il1 w.txt x", "x\r\na\r\nb\r\n"},
        {"a\r\nb\r\n", "write -al1 w.txt x", "ax\r\nb\r\n"},
        {"a\r\nb\r\n", "write -d w.txt", "a\r\n"},
        {"a\r\nb\r\n", "write -l2 w.txt x", "a\r\nx\r\n"},
        {"foo 1\r\nfoo 2\r\n", "write -sfoo w.txt bar", "bar\r\nfoo 2\r\n"},
        {"foo1\r\n", "write -sfoo w.txt bar", "foo1\r\nbar\r\n"},
        {"a b\r\nc\r\n", "write -w\"* b\" w.txt x", "x\r\nc\r\n"},
        {"ab\r\nc\r\n", "write -r^c$ w.txt x", "ab\r\nx\r\n"},
        {"a", "write w.txt x", "a\r\nx\r\n"},
        {"a", "write -n w.txt x", "ax"},
        {"a\r\nb\r\n", "write -c w.txt x", "x\r\n"},
        {nullptr, "write w.txt x", "x\r\n"},
        {nullptr, "write w.txt", ""},
        {"a\r\nb", "write -l1 w.txt x", "x\r\nb"},
    };
    for (const auto &r : rows) {
        std::filesystem::remove(temp.root / "w.txt");
        if (r.before)
            write("w.txt", r.before);
        EXPECT_EQ(run(r.command), 1) << r.command << "  error: " << last_error();
        EXPECT_EQ(read("w.txt"), r.after) << r.command;
    }
    // No temporary file is left behind.
    for (const auto &e : std::filesystem::directory_iterator(temp.root))
        EXPECT_NE(e.path().extension(), ".tm_") << e.path();
}

// Lines an edit does not change go back byte for byte: NUL bytes, lone CRs, bare LF ends
// and long lines the reader splits.
TEST_F(TextFiles, WriteEditKeepsOtherLinesAsTheyWere)
{
    using namespace std::string_literals;
    const std::string long_line(5000, 'x');
    const struct {
        std::string before;
        const char *command;
        std::string after;
    } rows[] = {
        {"a\0b\r\nc\rd\r\nx\r\n"s, "write -l3 w.txt y", "a\0b\r\nc\rd\r\ny\r\n"s},
        {"a\nb\n"s, "write -l2 w.txt y", "a\ny\r\n"s},
        {"a\0\r\nb\n"s, "write -il2 w.txt y", "a\0\r\ny\r\nb\n"s},
        {"a\0b\r\nc\r"s, "write -al1 w.txt x", "a\0bx\r\nc\r"s},
        {"a\rb\r\nc\r\n"s, "write -dl2 w.txt", "a\rb\r\n"s},
        {"x\0y\r\nfoo\r\n"s, "write -sfoo w.txt bar", "x\0y\r\nbar\r\n"s},
        {"x\0y\r\nz\r"s, "write -l5 w.txt q", "x\0y\r\nz\r\r\nq\r\n"s},
        {long_line + "\r\nb\r\n", "write -l3 w.txt y", long_line + "\r\ny\r\n"},
    };
    for (const auto &r : rows) {
        write("w.txt", r.before);
        EXPECT_EQ(run(r.command), 1) << r.command << "  error: " << last_error();
        EXPECT_EQ(read("w.txt"), r.after) << r.command;
    }
}

TEST_F(TextFiles, WriteErrors)
{
    const struct {
        const char *command;
        const char *error;
    } rows[] = {
        {"write", "* /write: insufficient parameters"},
        {"write con x", "* /write: unable to open file"},
        {"write -s w.txt x", "* /write: insufficient parameters"},
        {"write -w\"a b w.txt x", "* /write: invalid parameters"},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(echo(r.command), "<failed>") << r.command;
        EXPECT_EQ(last_error().rfind(r.error, 0), 0u) << r.command << ": " << last_error();
    }
}

// The edited copy cannot take the file's place: the file stays whole and the error says so.
TEST_F(TextFiles, FailedUpdateKeepsTheFile)
{
    std::filesystem::create_directories(temp.root / "dir.txt");
    write("dir.txt/inner", "x");
    write("keep.txt", "a\r\nb\r\n");
    // A folder cannot be read as lines: the edit fails before anything is replaced.
    EXPECT_EQ(echo("write -l1 dir.txt x"), "<failed>");
    EXPECT_TRUE(std::filesystem::is_directory(temp.root / "dir.txt"));
    std::filesystem::permissions(temp.root, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    int refused = echo("write -l1 keep.txt x") == "<failed>";
    std::filesystem::permissions(temp.root, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    // Root may write anywhere; elsewhere the folder refuses the temporary file.
    if (refused) {
        EXPECT_NE(last_error(), "");
    }
    EXPECT_EQ(read("keep.txt"), refused ? "a\r\nb\r\n" : "x\r\nb\r\n");
}

#ifndef _WIN32
// A disk that fills up during a write leaves the file as it was, whatever the edit.
TEST_F(TextFiles, AFullDiskKeepsTheFile)
{
    std::string old;
    for (int i = 0; i < 100; i++)
        old += "line " + std::to_string(i) + "\r\n";
    const std::string text(900, 'x');
    for (const char *sw : {"-c", "", "-l1", "-il50", "-dl2", "-s\"line 5\""}) {
        write("w.txt", old);
        std::string command = std::string("write ") + sw + " w.txt " + text;
        std::string result;
        {
            FileSizeLimit full(600);  // less than the file and less than the text
            result = echo(command);
        }
        EXPECT_EQ(result, "<failed>") << command;
        EXPECT_EQ(read("w.txt"), old) << command;
        EXPECT_EQ(temp.count_entries(), 1) << command;
    }
}
#endif

TEST_F(TextFiles, IniFiles)
{
    write("e.ini", "[s]\r\ne=$me\r\n");
    const LineCase cases[] = {
        {"writeini q.ini s k v | echo -s $readini(q.ini,s,k) $read(q.ini,w,k=*)", "v k=v"},
        {"echo -s $readini(e.ini,s,e) $readini(e.ini,n,s,e) $readini(\"e.ini\",\"s\",e)", "quibber $me quibber"},
        {"writeini q.ini t a 1 | remini q.ini s | echo -s x $+ $readini(q.ini,s,k) $+ x $readini(q.ini,t,a)", "xx 1"},
        {"writeini q.ini t b 2 | remini q.ini t a | echo -s x $+ $readini(q.ini,t,a) $+ x $readini(q.ini,t,b)", "xx 2"},
        {"writeini q.ini s k", "<failed>"},
        {"echo -s $readini(q.ini,s)", "<failed>"},
        {"writeini con s k v", "<failed>"},
    };
    for (const LineCase &c : cases)
        EXPECT_EQ(echo(c.line), c.want) << c.line << "  error: " << last_error();
    write("big.ini", "[s]\r\n" + std::string(60000, ';') + "\r\n");
    EXPECT_EQ(echo("writeini big.ini s k v"), "<failed>");
    EXPECT_EQ(last_error().find("* /writeini: "), 0u) << last_error();
    EXPECT_NE(last_error().find("big.ini"), std::string::npos);
    EXPECT_EQ(echo("writeini -n big.ini s k v | echo -s $readini(big.ini,s,k)"), "v");
}

}  // namespace
