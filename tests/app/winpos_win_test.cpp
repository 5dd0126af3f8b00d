// The frame's place saved as [windows] main when Quib closes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/process.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "app/winpos.h"
#include "support/held_keys.h"

namespace {

// The main settings file in a temporary folder for one case.
struct MainFileRun {
    IniTemp t{"winpos"};
    char saved_main[BUF_PATH];
    MainFileRun()
    {
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_main_file, t.path("quib.ini").c_str());
    }
    ~MainFileRun() { buf_copy(settings_main_file, saved_main); }
};

}  // namespace

// The frame's entry: the state says how it was left (the tray states say whether it comes
// back maximised), the rectangle is the restored one except in the normal state, and the
// in-frame and on-top values of the entry stay as they were.
TEST(SettingsMainWindow, StateAndRectangleFollowHowTheFrameWasLeft)
{
    enum How { NORMAL, MINIMISED, MAXIMISED, HIDDEN, HIDDEN_MAXIMISED, MINIMISED_MAXIMISED_HIDDEN };
    const struct {
        const char *what;
        How how;
        bool shift;
        int state;
    } cases[] = {
        {"normal", NORMAL, false, 0},
        {"minimised", MINIMISED, false, 1},
        {"maximised", MAXIMISED, false, 2},
        {"in the tray", HIDDEN, false, 3},
        {"in the tray after being maximised", HIDDEN_MAXIMISED, false, 4},
        {"in the tray from a minimised maximised frame", MINIMISED_MAXIMISED_HIDDEN, false, 4},
        {"normal with Shift held", NORMAL, true, 3},
        {"maximised with Shift held", MAXIMISED, true, 4},
    };
    HWND saved_frame = app_frame_hwnd;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MainFileRun r;
        r.t.write("quib.ini", "[windows]\r\nmain=1,2,3,4,0,1,1\r\n");
        ini_cache_drop_all();
        HWND frame = CreateWindowExA(0, "STATIC", "frame", WS_OVERLAPPEDWINDOW, 50, 60, 400, 300, nullptr, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
        ASSERT_TRUE(frame);
        app_frame_hwnd = frame;
        switch (c.how) {
        case NORMAL: ShowWindow(frame, SW_SHOWNORMAL); break;
        case MINIMISED: ShowWindow(frame, SW_SHOWMINNOACTIVE); break;
        case MAXIMISED: ShowWindow(frame, SW_SHOWMAXIMIZED); break;
        case HIDDEN: break;
        case HIDDEN_MAXIMISED:
            ShowWindow(frame, SW_SHOWMAXIMIZED);
            ShowWindow(frame, SW_HIDE);
            break;
        case MINIMISED_MAXIMISED_HIDDEN:
            ShowWindow(frame, SW_SHOWMAXIMIZED);
            ShowWindow(frame, SW_SHOWMINIMIZED);
            ShowWindow(frame, SW_HIDE);
            break;
        }
        {
            HeldKeys *shift = c.shift ? new HeldKeys({VK_SHIFT, VK_LSHIFT}) : nullptr;
            EXPECT_EQ(1, settings_save_main_window());
            delete shift;
        }
        char want[BUF_NAME];
        snprintf(want, sizeof want, "50,400,60,300,%d,1,1", c.state);
        EXPECT_EQ(r.t.read("quib.ini"), std::string("[windows]\r\nmain=") + want + "\r\n");
        DestroyWindow(frame);
        app_frame_hwnd = saved_frame;
        ini_cache_drop_all();
    }
}
