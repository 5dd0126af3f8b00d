// Placing a dialog against the toolbar follows the side the toolbar is docked on.
#include <windows.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "core/options.h"
#include "core/process.h"
#include "dialogs/runner.h"
#include "dialogs/services.h"
#include "extensions/sdialog.h"
#include "app/services.h"
#include "win/desktop.h"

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

TEST(DialogPlace, ParentModeCentresOnTheParentOrTheDesktopWhenHidden)
{
    PlaceRun run;
    HWND parent = CreateWindowExA(0, "STATIC", "parent", WS_POPUP | WS_VISIBLE, 200, 150, 400, 300, nullptr,
                                  nullptr, nullptr, nullptr);
    HWND dialog = CreateWindowExA(0, "STATIC", "owned", WS_POPUP, 0, 0, 200, 100, parent, nullptr, nullptr, nullptr);
    ASSERT_TRUE(parent && dialog);
    RECT r;
    EXPECT_TRUE(dlg_place(dialog, 4));
    GetWindowRect(dialog, &r);
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.top, 250);

    // A hidden anchor gives way to the work area of the frame's monitor.
    ShowWindow(parent, SW_HIDE);
    EXPECT_TRUE(dlg_place(dialog, 4));
    GetWindowRect(dialog, &r);
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(r.left, work.left + (work.right - work.left - 200) / 2);
    EXPECT_EQ(r.top, work.top + (work.bottom - work.top - 100) / 2);
    DestroyWindow(dialog);
    DestroyWindow(parent);
}

// A dialog without a parent is placed against the window the modal runner recorded; a script
// dialog registered with a parent of its own is centred on that window whatever the mode; the
// file dialog's pending placement is cleared only after the move.
TEST(DialogPlace, AnchorsOfTheModalOwnerAndAScriptDialogsOwnParent)
{
    PlaceRun run;
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 150, 120, 400, 300, nullptr,
                                 nullptr, nullptr, nullptr);
    HWND own = CreateWindowExA(0, "STATIC", "own", WS_POPUP | WS_VISIBLE, 40, 60, 300, 200, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_TRUE(owner && own);
    struct Case {
        HWND modal_owner, registered;
        int mode;
        RECT expect;  // left, top of the placed 200x100 dialog
    } cases[] = {
        {owner, nullptr, 4, {250, 220, 0, 0}},  // mode 4 centres on the recorded owner
        {nullptr, own, 2, {90, 110, 0, 0}},     // registered parent, mode 1 on it
        {owner, own, 4, {90, 110, 0, 0}},       // the registered parent wins over the owner
    };
    for (const Case &c : cases) {
        dlg_modal_owner_hwnd = c.modal_owner;
        ScriptDialog *record = nullptr;
        if (c.registered) {
            record = sdialog_new();
            ASSERT_TRUE(record);
            record->hwnd = run.dialog;
            record->parent = c.registered;
        }
        // A file dialog's placement waits for this move.
        dlg_placement_mode = 1;
        EXPECT_TRUE(dlg_place(run.dialog, c.mode));
        RECT r;
        GetWindowRect(run.dialog, &r);
        EXPECT_EQ(r.left, c.expect.left) << c.mode;
        EXPECT_EQ(r.top, c.expect.top) << c.mode;
        EXPECT_EQ(dlg_placement_mode, 0);
        if (record)
            sdialog_free(record);
    }
    dlg_modal_owner_hwnd = nullptr;
    DestroyWindow(own);
    DestroyWindow(owner);
}

}  // namespace
