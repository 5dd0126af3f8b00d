// Placing a dialog against the toolbar follows the side the toolbar is docked on.
#include <windows.h>

#include <gtest/gtest.h>

#include "core/desktop.h"
#include "core/options.h"
#include "shell/app.h"
#include "shell/services.h"

namespace {

struct PlaceRun {
    HWND saved_frame = app_frame_hwnd, saved_toolbar = toolbar_hwnd;
    int saved_side = option_get(OPT_TOOLBAR_SIDE);
    HWND frame, bar, dialog;
    PlaceRun()
    {
        frame = CreateWindowExA(0, "STATIC", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 700, 500, nullptr,
                                nullptr, nullptr, nullptr);
        // A wide, low bar along the top of the client area.
        bar = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 680, 30, frame, nullptr, nullptr,
                              nullptr);
        dialog = CreateWindowExA(0, "STATIC", "dialog", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
        app_frame_hwnd = frame;
        toolbar_hwnd = bar;
        SetCursorPos(400, 300);
    }
    ~PlaceRun()
    {
        DestroyWindow(dialog);
        DestroyWindow(frame);
        app_frame_hwnd = saved_frame;
        toolbar_hwnd = saved_toolbar;
        option_set(OPT_TOOLBAR_SIDE, saved_side);
    }
    RECT place(int side)
    {
        option_set(OPT_TOOLBAR_SIDE, side);
        EXPECT_TRUE(dlg_place(dialog, 3));
        RECT r;
        GetWindowRect(dialog, &r);
        return r;
    }
};

TEST(DialogPlace, ToolbarModeUsesTheDockedSide)
{
    PlaceRun run;
    ASSERT_TRUE(run.frame && run.bar && run.dialog);
    RECT bar;
    GetWindowRect(run.bar, &bar);
    ShowWindow(run.bar, SW_HIDE);
    RECT plain = run.place(1);
    ShowWindow(run.bar, SW_SHOW);

    RECT top = run.place(1);
    EXPECT_EQ(top.top, plain.top);  // a top bar leaves the top edge where it was

    // Docked at the bottom (the bar's shape says nothing): bottom edge on the bar's bottom.
    RECT bottom = run.place(0);
    EXPECT_EQ(bottom.bottom, bar.bottom);
}

}  // namespace
