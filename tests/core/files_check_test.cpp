// Replacing a file is one step: when the target cannot be replaced, the source and the
// target both stay as they were and no temporary file is left beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/settings_folder.h"
#include "ini_temp.h"

namespace fs = std::filesystem;

TEST(FileMoveCheck, FailedReplaceLeavesBothFilesAndNoTemporary)
{
    IniTemp t{"movechk"};
    t.write("new.ini", "[s]\r\nk=new\r\n");
    fs::create_directories(t.native("old.ini"));  // a folder where the file should be
    t.write("old.ini/inside.txt", "kept");
    EXPECT_EQ(file_move(t.path("new.ini").c_str(), t.path("old.ini").c_str(), 2), 1);
    EXPECT_EQ(t.read("new.ini"), "[s]\r\nk=new\r\n");
    EXPECT_TRUE(fs::is_directory(t.native("old.ini")));
    EXPECT_EQ(t.read("old.ini/inside.txt"), "kept");
    EXPECT_EQ(t.count_entries(), 2);
}

TEST(FileMoveCheck, ReplaceSwapsTheContentsAndRemovesTheSource)
{
    struct Case {
        const char *old_text;  // nullptr: no target yet
        const char *new_text;
    } cases[] = {
        {"old\r\n", "new\r\n"},
        {nullptr, "new\r\n"},
        {"a much longer old text\r\n", ""},
    };
    for (const Case &c : cases) {
        IniTemp t{"movechk"};
        if (c.old_text)
            t.write("quib.ini", c.old_text);
        t.write("quib.tmp", c.new_text);
        EXPECT_EQ(file_move(t.path("quib.tmp").c_str(), t.path("quib.ini").c_str(), 2), 0);
        EXPECT_EQ(t.read("quib.ini"), c.new_text);
        EXPECT_FALSE(t.exists("quib.tmp"));
        EXPECT_EQ(t.count_entries(), 1);
    }
}
