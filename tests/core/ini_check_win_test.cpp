// Reading a section directly leaves a read-only, hidden file as it was; rewriting one of the
// program's own settings files clears those attributes first.
#include <gtest/gtest.h>

#include <windows.h>

#include "core/ini.h"
#include "core/text.h"
#include "core/textline.h"
#include "ini_temp.h"

TEST(IniAttributesCheck, ReadingKeepsAttributesRewritingClearsThem)
{
    IniTemp t{"iniattr"};
    t.write("c.ini", "[ignore]\r\nn0=a\r\n");
    std::string f = t.path("c.ini");
    const DWORD marked = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(SetFileAttributesA(f.c_str(), marked));

    TextLine *list = ini_file_read_section(f.c_str(), "[ignore]", 0, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->text, "a");
    EXPECT_EQ(GetFileAttributesA(f.c_str()) & marked, marked);
    char out[BUF_LINE];
    ini_read("ignore", "n0", "", out, sizeof out, f.c_str());
    EXPECT_STREQ(out, "a");
    EXPECT_EQ(GetFileAttributesA(f.c_str()) & marked, marked);

    EXPECT_EQ(ini_file_write_section(f.c_str(), "[ignore]", list), 1);
    list_free(&list);
    EXPECT_EQ(GetFileAttributesA(f.c_str()) & marked, 0u);
    EXPECT_EQ(t.read("c.ini"), "[ignore]\r\nn0=a\r\n");
}
