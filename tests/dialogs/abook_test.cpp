// The address-book file: its reader in each mode and the writer that moves an entry to the
// end of the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/ini_temp.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "dialogs/abook.h"
#include "dialogs/services.h"
#include "support/beep_count.h"

namespace {

struct AbookTest : ::testing::Test {
    IniTemp t{"abook"};
    char saved_book[BUF_PATH], saved_folder[BUF_PATH];
    AbookTest()
    {
        buf_copy(saved_book, settings_addrbk_file);
        buf_copy(saved_folder, settings_folder);
        buf_copy(settings_folder, t.folder.c_str());
        buf_copy(settings_addrbk_file, t.path("addrbk.ini").c_str());
    }
    ~AbookTest() override
    {
        buf_copy(settings_addrbk_file, saved_book);
        buf_copy(settings_folder, saved_folder);
        abook_save_finish = file_save_close;
        abook_open_book = ini_os_fopen;
    }
    static std::vector<std::string> texts(TextLine *list)
    {
        std::vector<std::string> out;
        for (TextLine *n = list; n; n = n->next)
            out.push_back(std::to_string(n->tag) + ":" + n->text);
        list_free(&list);
        return out;
    }
    AbookEntry bob(const char *notes)
    {
        AbookEntry e{};
        buf_copy(e.nick, "bob");
        buf_copy(e.name, "Bob B");
        buf_copy(e.email, "b@x");
        e.notes = notes;
        return e;
    }
};

TEST_F(AbookTest, SavedEntryEndsTheFileAndSavingTwiceLeavesOneSection)
{
    t.write("addrbk.ini", "[alice]\r\nname=Alice\r\n\r\n\r\n[carol]\r\nemail=c@x\r\n");
    AbookEntry e = bob("l1\r\n\r\nl3\r\n");
    ASSERT_EQ(1, abook_write_entry(&e));
    const std::string once = t.read("addrbk.ini");
    const std::string section = "\r\n[bob]\r\nname=Bob B\r\nemail=b@x\r\nnote1=l1\r\nnote2=\r\nnote3=l3\r\n";
    EXPECT_EQ(once, "[alice]\r\nname=Alice\r\n\r\n[carol]\r\nemail=c@x\r\n" + section);
    ASSERT_EQ(1, abook_write_entry(&e));
    EXPECT_EQ(t.read("addrbk.ini"), once);
    // Saving another moves it behind bob; saving bob again moves bob to the end.
    AbookEntry alice{};
    buf_copy(alice.nick, "ALICE");
    buf_copy(alice.ipaddr, "10.0.0.1");
    ASSERT_EQ(1, abook_write_entry(&alice));
    ASSERT_EQ(1, abook_write_entry(&e));
    EXPECT_EQ(t.read("addrbk.ini"), "[carol]\r\nemail=c@x\r\n\r\n[ALICE]\r\nipaddr=10.0.0.1\r\n" + section);
    EXPECT_EQ(texts(abook_read_file(nullptr, 0)), (std::vector<std::string>{"0:carol", "0:ALICE", "0:bob"}));
    EXPECT_EQ(1, t.count_entries());  // no temporary file left beside the book
}

TEST_F(AbookTest, NewFileAndNotesWithoutATrailingLine)
{
    AbookEntry e = bob("only\r\nlast");
    buf_copy(e.picture, (t.folder + "pics\\bob.png").c_str());
    ASSERT_EQ(1, abook_write_entry(&e));
    EXPECT_EQ(t.read("addrbk.ini"),
              "\r\n[bob]\r\nname=Bob B\r\nemail=b@x\r\npicture=pics\\bob.png\r\nnote1=only\r\nnote2=last\r\n");
}

TEST_F(AbookTest, ReaderFindsSectionsWithoutCaseAndTakesKeysAsTheyCome)
{
    std::filesystem::create_directories(t.native("pics"));
    t.write("pics/here.bmp", "BM");
    t.write("addrbk.ini",
            "junk line\r\n[]\r\n[Bob]  \r\n  NAME=Bob B\r\nno equals here\r\nNoteX=y\r\nfoo=bar\r\n"
            "picture=pics\\gone.bmp\r\npicture=pics\\here.bmp\r\nemail=b@x\r\n[carol]\r\nname=Carol\r\n"
            "[dave\r\n");
    EXPECT_EQ(texts(abook_read_file("bob", 1)),
              (std::vector<std::string>{"0:Bob", "1:Bob B", "5:y", "6:" + t.folder + "pics\\here.bmp", "2:b@x"}));
    EXPECT_EQ(texts(abook_read_file(nullptr, 0)), (std::vector<std::string>{"0:Bob", "0:carol"}));
    EXPECT_EQ(texts(abook_read_file("CAROL", 1)), (std::vector<std::string>{"0:carol", "1:Carol"}));
    EXPECT_EQ(nullptr, abook_read_file("dave", 1));
    EXPECT_EQ(nullptr, abook_read_file("", 1));
    EXPECT_EQ(nullptr, abook_read_file(nullptr, 1));

    TextLine *entry = abook_read_file("bob", 1);
    char out[BUF_NAME] = "x";
    EXPECT_TRUE(abook_find_tag(entry, ABOOK_EMAIL, out, sizeof out));
    EXPECT_STREQ(out, "b@x");
    EXPECT_EQ(nullptr, abook_find_tag(entry, ABOOK_WEBSITE, out, sizeof out));
    EXPECT_STREQ(out, "");
    list_free(&entry);

    // The picker starts in the folder of the first stored picture that names one.
    buf_copy(abook_picture_type, "bmp");
    abook_picture_start[0] = 0;
    t.write("addrbk.ini", "[a]\r\npicture=\r\n[b]\r\npicture=  pics\\here.bmp\r\n[c]\r\npicture=x\\y.png\r\n");
    EXPECT_EQ(nullptr, abook_read_file(nullptr, 2));
    EXPECT_EQ(std::string(abook_picture_start), t.folder + "pics\\");
    t.write("addrbk.ini", "[b]\r\npicture=pics\\gone.gif\r\n");
    abook_read_file(nullptr, 2);
    EXPECT_STREQ(abook_picture_start, "");
}

TEST_F(AbookTest, MissingFileReadsEmptyAndLongLinesAreCut)
{
    EXPECT_EQ(nullptr, abook_read_file(nullptr, 0));
    EXPECT_EQ(nullptr, abook_read_file("bob", 1));
    t.write("addrbk.ini", "[bob]\r\nname=" + std::string(5000, 'n') + "\r\nemail=b@x\r\n");
    std::vector<std::string> got = texts(abook_read_file("bob", 1));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].size(), 2u + 4150 - 5);  // "1:" and the line's first 4150 characters less "name="
    EXPECT_EQ(got[2], "2:b@x");
    // Lines at the cut keep the next line whole; bare line feeds and a last line without one
    // read the same.
    for (int len : {4149, 4150, 4151}) {
        const std::string name(len - 5, 'n');
        t.write("addrbk.ini", "[bob]\r\nname=" + name + "\r\nnote1=a\rb\nemail=b@x");
        got = texts(abook_read_file("bob", 1));
        ASSERT_EQ(got.size(), 4u) << len;
        EXPECT_EQ(got[1], "1:" + name.substr(0, 4150 - 5)) << len;
        EXPECT_EQ(got[2], "5:ab") << len;
        EXPECT_EQ(got[3], "2:b@x") << len;
    }
}

// Lines are found by their ends, whatever they hold: a NUL inside or at the start of a line
// and a line of 5,000 characters leave the next line, and the next entry, whole.
TEST_F(AbookTest, OddLinesLeaveTheNextLineWhole)
{
    const std::string long_note = std::string(5000, 'A') + "END";
    const struct {
        const char *what;
        std::string line;
        std::string shown;  // what the entry reads of it
    } cases[] = {
        {"a NUL inside", std::string("note1=a\0b", 9), "5:a"},
        {"a NUL first", std::string("\0note1=b", 8), ""},
        {"5,000 characters", "note1=" + long_note, "5:" + long_note.substr(0, 4150 - 6)},
        {"a bare CR inside", "note1=a\rb", "5:ab"},
    };
    for (const auto &c : cases)
        for (const char *end : {"\r\n", "\n"}) {
            SCOPED_TRACE(std::string(c.what) + (end[0] == '\r' ? " CR LF" : " LF"));
            t.write("addrbk.ini", std::string("[x]") + end + "name=X" + end + c.line + end + "email=x@x" + end + "[alice]" +
                                      end + "name=Alice" + end + "[bob]" + end + "name=Bob" + end);
            std::vector<std::string> want = {"0:x", "1:X"};
            if (!c.shown.empty())
                want.push_back(c.shown);
            want.push_back("2:x@x");
            EXPECT_EQ(want, texts(abook_read_file("x", 1)));
            EXPECT_EQ((std::vector<std::string>{"0:alice", "1:Alice"}), texts(abook_read_file("alice", 1)));
            EXPECT_EQ((std::vector<std::string>{"0:x", "0:alice", "0:bob"}), texts(abook_read_file(nullptr, 0)));
        }
}

// Saving one entry copies every line of the others as it stands: none is cut, none lost, no
// header swallowed, so the entries keep their keys.
TEST_F(AbookTest, SavingAnEntryCopiesTheOthersLinesAsTheyStand)
{
    const std::string others = "[x]\r\nname=X\r\n" + std::string("note1=a\0b\r\n", 11) + "\r\n[alice]\r\nname=Alice\r\nnote1=" +
                               std::string(6000, 'A') + "END\r\n\r\n[bob]\r\n" + std::string("name=Bo\0HIDDEN\r\n", 16) +
                               "note1=keep\r\n" + std::string("\0note2=z\r\n", 10) + "note3=a\rb\r\n";
    t.write("addrbk.ini", others);
    AbookEntry e{};
    buf_copy(e.nick, "zed");
    buf_copy(e.name, "Zed");
    ASSERT_EQ(1, abook_write_entry(&e));
    EXPECT_TRUE(t.read("addrbk.ini") == others + "\r\n[zed]\r\nname=Zed\r\n") << "the other entries changed";
    EXPECT_EQ((std::vector<std::string>{"0:alice", "1:Alice", "5:" + std::string(4150 - 6, 'A')}),
              texts(abook_read_file("alice", 1)));
    EXPECT_EQ((std::vector<std::string>{"0:bob", "1:Bo", "5:keep", "5:ab"}), texts(abook_read_file("bob", 1)));
    // Saving an entry with such lines writes it anew; removing one keeps the others as well.
    AbookEntry bob_entry{};
    buf_copy(bob_entry.nick, "bob");
    buf_copy(bob_entry.name, "Bo");
    bob_entry.notes = "keep\r\nab";
    EXPECT_EQ(0, abook_entry_is_stored(&bob_entry));
    ASSERT_EQ(1, abook_remove_entry("zed"));
    EXPECT_TRUE(t.read("addrbk.ini") == others) << "the other entries changed";
}

// The page's entry against the stored one: only a difference in what saving would write
// counts, so a field that lost focus unchanged does not move the section to the end.
TEST_F(AbookTest, EntryIsStoredOnlyWhenSavingWouldWriteTheSame)
{
    const std::string bob_section = "[bob]\r\nname=Bob B\r\nemail=b@x\r\nnote1=l1\r\nnote2=\r\nnote3=l3\r\n";
    const std::string notes = "l1\r\n\r\nl3\r\n";
    const struct {
        const char *what;
        std::string file, notes, name;
        int stored;
    } cases[] = {
        {"same", "\r\n" + bob_section, notes, "Bob B", 1},
        {"the notes box without its last line end", "\r\n" + bob_section, "l1\r\n\r\nl3", "Bob B", 1},
        {"blank lines and other sections around",
         "[alice]\r\nname=A\r\n\r\n\r\n" + bob_section + "\r\n\r\n[carol]\r\nemail=c\r\n", notes, "Bob B", 1},
        {"name changed", bob_section, notes, "Bob C", 0},
        {"name emptied", bob_section, notes, "", 0},
        {"a note line changed", bob_section, "l1\r\nx\r\nl3\r\n", "Bob B", 0},
        {"a note line added", bob_section, notes + "l4", "Bob B", 0},
        {"not in the file", "[alice]\r\nname=Bob B\r\n", notes, "Bob B", 0},
        {"two sections of the nick", bob_section + "\r\n[Bob]\r\nname=Bob B\r\n", notes, "Bob B", 0},
        {"keys in another order", "[bob]\r\nemail=b@x\r\nname=Bob B\r\nnote1=l1\r\nnote2=\r\nnote3=l3\r\n", notes,
         "Bob B", 0},
    };
    for (const auto &c : cases) {
        t.write("addrbk.ini", c.file);
        AbookEntry e = bob(c.notes.c_str());
        buf_copy(e.name, c.name.c_str());
        EXPECT_EQ(c.stored, abook_entry_is_stored(&e)) << c.what;
        EXPECT_EQ(c.file, t.read("addrbk.ini")) << c.what;
    }
    std::filesystem::remove(t.native("addrbk.ini"));
    AbookEntry e = bob("");
    EXPECT_EQ(0, abook_entry_is_stored(&e));
}

int failing_finish(FileSave *save, int) { return file_save_close(save, 0); }

TEST_F(AbookTest, FailedReplaceKeepsTheOldFileAndSignals)
{
    const std::string old = "[bob]\r\nname=Old\r\n[carol]\r\nname=C\r\n";
    t.write("addrbk.ini", old);
    abook_save_finish = failing_finish;
    AbookEntry e = bob("");
    BeepCount beeps;
    EXPECT_EQ(0, abook_write_entry(&e));
    EXPECT_EQ(1, beeps());
    EXPECT_EQ(t.read("addrbk.ini"), old);
    EXPECT_EQ(1, t.count_entries());  // the temporary file is gone
    abook_save_finish = file_save_close;
    EXPECT_EQ(1, abook_remove_entry("BOB"));
    EXPECT_EQ(t.read("addrbk.ini"), "[carol]\r\nname=C\r\n");
}

FILE *refusing_open(const char *, const char *)
{
    return nullptr;
}

// A book that is there but cannot be read is never written over: a save or a removal is refused
// and the book keeps every entry. Where there is no book yet, the first save makes one.
TEST_F(AbookTest, ABookThatCannotBeReadIsNeverWrittenOver)
{
    const std::string old = "[alice]\r\nname=Alice\r\n\r\n[bob]\r\nname=Old\r\n";
    const struct {
        const char *what;
        bool folder;  // a folder of the book's name, else a book its reader cannot open
    } cases[] = {{"the open refused", false}, {"a folder of that name", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.folder) {
            std::filesystem::remove(t.native("addrbk.ini"));
            std::filesystem::create_directory(t.native("addrbk.ini"));
        } else {
            t.write("addrbk.ini", old);
            abook_open_book = refusing_open;
        }
        AbookEntry e = bob("");
        BeepCount beeps;
        EXPECT_EQ(-1, abook_write_entry(&e));
        EXPECT_EQ(-1, abook_remove_entry("alice"));
        EXPECT_EQ(0, abook_entry_is_stored(&e));
        EXPECT_EQ(0, beeps());  // the dialog says why
        if (c.folder)
            EXPECT_TRUE(std::filesystem::is_directory(t.native("addrbk.ini")));
        else
            EXPECT_EQ(old, t.read("addrbk.ini"));
        EXPECT_EQ(1, t.count_entries());  // no temporary file left
        std::filesystem::remove_all(t.native("addrbk.ini"));
        EXPECT_EQ(1, abook_write_entry(&e));
        EXPECT_EQ("\r\n[bob]\r\nname=Bob B\r\nemail=b@x\r\n", t.read("addrbk.ini"));
        abook_open_book = ini_os_fopen;
        std::filesystem::remove(t.native("addrbk.ini"));
    }
}

}  // namespace
