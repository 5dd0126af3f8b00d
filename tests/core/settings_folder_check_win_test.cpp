// Seeding a new settings folder from the defaults folder shows nothing: no progress window,
// no question when a name is already there, no error box.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/settings_folder.h"
#include "ini_temp.h"

namespace {

int windows_made = 0;
HHOOK hook = nullptr;

// Counts every window this thread would create and stops it, so that a question box can
// never wait for an answer.
LRESULT CALLBACK count_windows(int code, WPARAM wparam, LPARAM lparam)
{
    if (code == HCBT_CREATEWND) {
        windows_made++;
        return 1;
    }
    return CallNextHookEx(hook, code, wparam, lparam);
}

struct WindowCounter {
    WindowCounter()
    {
        windows_made = 0;
        hook = SetWindowsHookExA(WH_CBT, count_windows, nullptr, GetCurrentThreadId());
    }
    ~WindowCounter() { UnhookWindowsHookEx(hook); }
};

}  // namespace

TEST(SettingsSeedingCheck, CopiesFilesAndFoldersWithoutAnyWindow)
{
    IniTemp t{"seedchk"};
    std::filesystem::create_directories(t.native("defaults/scripts"));
    t.write("defaults/servers.ini", "[servers]\r\nn0=x\r\n");
    t.write("defaults/scripts/a.qbs", "alias a {}\r\n");
    std::filesystem::create_directories(t.native("settings/scripts"));
    t.write("settings/servers.ini", "old");  // already there: replaced without a question

    WindowCounter counter;
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(settings_folder_system_seam()->copy_tree(t.path("defaults\\").c_str(), t.path("settings\\").c_str()), 1);
    EXPECT_EQ(windows_made, 0);
    EXPECT_EQ(t.read("settings/servers.ini"), "[servers]\r\nn0=x\r\n");
    EXPECT_EQ(t.read("settings/scripts/a.qbs"), "alias a {}\r\n");

    // A source that does not exist shows nothing either.
    settings_folder_system_seam()->copy_tree(t.path("none\\").c_str(), t.path("settings\\").c_str());
    EXPECT_EQ(windows_made, 0);
}

