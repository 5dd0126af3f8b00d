// The "Notify List" window on a real list box: its nick column is measured in the window's
// font, and /notify -s and -h open and close it.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "core/options.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "script/services.h"
#include "win/window.h"

#include "child_fixture.h"

namespace {

class NotifyWindow : public ChildFrame {
protected:
    NotifyWindow() : ChildFrame("QuibNotifyWindowTestFrame", "notifywin") {}

    void TearDown() override
    {
        notify_free_all(conn);
        ChildFrame::TearDown();
    }

    static Window *notify_list_window()
    {
        for (Window *w = win_list; w; w = w->next)
            if (w->kind == WIN_KIND_NOTIFY)
                return w;
        return nullptr;
    }

    // The text in pixels in the list box's own font, measured apart from the program.
    static int width_of(Window *w, const char *text)
    {
        HDC dc = GetDC(w->listHwnd);
        HFONT font = w->font ? w->font : (HFONT)SendMessageA(w->listHwnd, WM_GETFONT, 0, 0);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size = {0, 0};
        GetTextExtentPoint32A(dc, text, (int)strlen(text), &size);
        SelectObject(dc, old);
        ReleaseDC(w->listHwnd, dc);
        return size.cx;
    }
};

// The nick column is as wide as the widest nick of the entry rows (never the mask or note
// after it, never a header), and follows the list as entries come and go.
TEST_F(NotifyWindow, TheNickColumnIsTheWidestNickInTheWindowsFont)
{
    option_set(OPT_NOTIFY_WINDOW_SWITCH, 1);
    ASSERT_EQ(1, notify_add_entry("bob", "an old friend with a long note", "", "", 0, "", conn));
    ASSERT_EQ(1, notify_add_entry("WWWWWWWW!*@a.very.long.host.example", "", "", "", 0, "", conn));
    notify_open_window(1);
    Window *w = notify_list_window();
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(w->listHwnd);
    EXPECT_EQ(3, (int)SendMessageA(w->listHwnd, LB_GETCOUNT, 0, 0));  // the offline header and two rows
    const int wide = width_of(w, "WWWWWWWW");
    ASSERT_LT(width_of(w, "bob"), wide);
    EXPECT_EQ(wide, w->listColumnWidth);

    notify_remove_entry("WWWWWWWW", conn);
    notify_refresh_window();
    EXPECT_EQ(width_of(w, "bob"), w->listColumnWidth);

    // A list without entries has no column.
    notify_remove_entry("bob", conn);
    notify_refresh_window();
    EXPECT_EQ(0, w->listColumnWidth);
}

// /notify -s opens and activates the window; -h closes it, and closing nothing is no error.
TEST_F(NotifyWindow, ShowAndHideSwitchesOpenAndCloseTheWindow)
{
    Window *status = create("Status Window", WIN_KIND_STATUS);
    ASSERT_NE(nullptr, status);
    conn->status_window = status->hwnd;
    ASSERT_EQ(1, notify_add_entry("bob", "", "", "", 0, "", conn));
    ASSERT_EQ(1, script_run_command(status->hwnd, "/notify -s", nullptr, 0, nullptr, nullptr, conn));
    pump();
    Window *w = notify_list_window();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(w->hwnd, win_get_active_hwnd());
    ASSERT_EQ(1, script_run_command(status->hwnd, "/notify -h", nullptr, 0, nullptr, nullptr, conn));
    pump();
    EXPECT_EQ(nullptr, notify_list_window());
    EXPECT_EQ(1, script_run_command(status->hwnd, "/notify -h", nullptr, 0, nullptr, nullptr, conn));
}

}  // namespace
