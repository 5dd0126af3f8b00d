// The last step of shutdown writes what waits in the INI cache, and a file that cannot be
// written is named in a notice rather than lost without a word.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/process.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "ini_temp.h"

namespace {

std::vector<std::string> notices;
void record_notice(const char *text) { notices.push_back(text); }

struct ExitRun {
    IniTemp t{"exit"};
    char saved_main[BUF_PATH];
    std::string file = t.path("quib.ini");
    ExitRun()
    {
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_main_file, file.c_str());
        t.write("quib.ini", "[s]\r\na=1\r\n");
        notices.clear();
        settings_set_exit_notice(record_notice);
    }
    ~ExitRun()
    {
        SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        settings_set_exit_notice(nullptr);
        buf_copy(settings_main_file, saved_main);
    }
};

TEST(SettingsAtExit, WritesWhatWaitsInTheCache)
{
    ExitRun r;
    ASSERT_EQ(ini_write("s", "b", "2", r.file.c_str()), 1);
    EXPECT_EQ(r.t.read("quib.ini"), "[s]\r\na=1\r\n");
    EXPECT_EQ(settings_flush_at_exit(), 1);
    EXPECT_EQ(r.t.read("quib.ini"), "[s]\r\na=1\r\nb=2\r\n");
    EXPECT_TRUE(notices.empty());
}

TEST(SettingsAtExit, AnUnwritableFileIsNamedInTheNotice)
{
    ExitRun r;
    char probe[8];
    ini_read("s", "a", "", probe, sizeof probe, r.file.c_str());
    ASSERT_TRUE(SetFileAttributesA(r.file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ini_write("s", "b", "2", r.file.c_str()), 0);
    EXPECT_EQ(settings_flush_at_exit(), 0);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Unable to save settings to " + r.file);
    EXPECT_EQ(r.t.read("quib.ini"), "[s]\r\na=1\r\n");
    // The change is still held: once the file can be written, it goes out.
    SetFileAttributesA(r.file.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(settings_flush_at_exit(), 1);
    EXPECT_EQ(r.t.read("quib.ini"), "[s]\r\na=1\r\nb=2\r\n");
}

}  // namespace
