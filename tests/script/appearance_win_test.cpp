// /titlebar and /setlayer on real windows: captions read with GetWindowText, layering with
// GetLayeredWindowAttributes.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/settings.h"
#include "script/appearance.h"
#include "script/services.h"
#include "app/child_fixture.h"

namespace {

// Runs /titlebar and /setlayer through the script command runner, then asks Windows what the
// windows really show. A test opens a status window first, because run() sends its command through
// that window's handle. Both open_status() and run() pump messages before returning, so the checks
// see the settled state. The shared settings_app_title is saved in before_frame() and put back in
// TearDown(), so a title set here does not reach later tests.
class AppearanceWindows : public ChildFrame {
protected:
    AppearanceWindows() : ChildFrame("AppearanceTestFrame", "appearance") {}
    char saved_title[BUF_PATH];
    Window *status = nullptr;

    void before_frame() override
    {
        std::strcpy(conn->nick, "me");
        buf_copy(saved_title, settings_app_title);
        appearance_ops = appearance_system_ops();
    }
    void TearDown() override
    {
        buf_copy(settings_app_title, saved_title);
        ChildFrame::TearDown();
    }
    Window *open_status()
    {
        HWND out = nullptr;
        win_create("Status Window", WIN_KIND_STATUS, 0, 0, conn, &out);
        pump();
        return win_find_by_hwnd(out);
    }
    int run(Window *w, const char *text)
    {
        int r = script_run_command(w->hwnd, text, nullptr, 0, nullptr, nullptr, conn);
        pump();
        return r;
    }
    static std::string caption(HWND window)
    {
        char text[BUF_LINE] = "";
        GetWindowTextA(window, text, sizeof text);
        return text;
    }
    // The alpha of a layered window, or -1 when it is not layered.
    static int alpha(HWND window)
    {
        if (!(GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_LAYERED))
            return -1;
        BYTE a = 0;
        DWORD flags = 0;
        // -2 keeps a layered window without a readable alpha apart from -1, so a failed query
        // cannot pass as an opaque frame.
        if (!GetLayeredWindowAttributes(window, nullptr, &a, &flags) || !(flags & LWA_ALPHA))
            return -2;
        return a;
    }
};

TEST_F(AppearanceWindows, TitlebarChangesTheFrameAndWindowCaptions)
{
    status = open_status();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(run(status, "/titlebar away"), 1);
    EXPECT_EQ(caption(app_frame_hwnd), "Quib away");
    EXPECT_EQ(run(status, "/titlebar"), 1);
    EXPECT_EQ(caption(app_frame_hwnd), "Quib");

    Window *w = create("@w", WIN_KIND_CUSTOM);
    ASSERT_NE(w, nullptr);
    // The 0x02 byte is part of the command but must not reach the caption.
    EXPECT_EQ(run(status, "/titlebar @w hi \x02" "there"), 1);
    EXPECT_EQ(caption(w->hwnd), "@w hi there");
    // An unknown window gives 0 and leaves the earlier caption alone.
    EXPECT_EQ(run(status, "/titlebar @none x"), 0);
    EXPECT_EQ(caption(w->hwnd), "@w hi there");
}

TEST_F(AppearanceWindows, SetlayerMakesTheFrameTranslucentAndOpaqueAgain)
{
    status = open_status();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(run(status, "/setlayer 128"), 1);
    EXPECT_EQ(alpha(app_frame_hwnd), 128);
    // The frame is still at 128 here, so -1 shows that the layered style was removed.
    EXPECT_EQ(run(status, "/setlayer 300"), 1);
    EXPECT_EQ(alpha(app_frame_hwnd), -1);
    EXPECT_EQ(run(status, "/setlayer -4"), 1);
    EXPECT_EQ(alpha(app_frame_hwnd), 0);
    EXPECT_EQ(run(status, "/setlayer 255"), 1);
    EXPECT_EQ(alpha(app_frame_hwnd), -1);
    // The frame is opaque at this point, so a fallback from the unknown target to the frame would
    // show up as 128.
    EXPECT_EQ(run(status, "/setlayer 128 #nosuch"), 1);
    EXPECT_EQ(alpha(app_frame_hwnd), -1);
}

}  // namespace
