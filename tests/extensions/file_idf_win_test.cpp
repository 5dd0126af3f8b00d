// File identifiers that read what only the system keeps: attribute bits and drives.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "extensions/data_fixture.h"

namespace {

struct FileIdfWin : data_test::ScriptData {};

TEST_F(FileIdfWin, AttributesAndDrives)
{
    std::string path = temp.folder + "hr.txt";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    // Wine keeps the archive bit through SetFileAttributes; Windows gives "hr".
    std::string attr = echo("echo -s $file(hr.txt).attr");
    EXPECT_TRUE(attr == "hr" || attr == "ahr") << attr;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    attr = echo("echo -s $file(hr.txt).attr");
    EXPECT_TRUE(attr == "n" || attr == "a") << attr;
    EXPECT_EQ(echo("echo -s $disk(c) $disk(c).type $disk(c:\\).path $disk(q)"), "$true fixed c:\\ $false");
    std::string count = echo("echo -s $disk(0)");
    EXPECT_GE(atoi(count.c_str()), 1) << count;
    std::string free_bytes = echo("echo -s $disk(c).free");
    EXPECT_GT(atoll(free_bytes.c_str()), 0) << free_bytes;
}

}  // namespace
