// The switchbar window on a frame of the test's own: buttons of real windows, folding into
// the status button, clicks, the group menu and the bar's right click.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "core/options.h"
#include "core/standin.h"
#include "core/timefmt.h"
#include "display/colour.h"
#include "events/popups.h"
#include "events/services.h"
#include "shell/frame.h"
#include "shell/menu.h"
#include "shell/services.h"
#include "shell/switchbar.h"
#include "shell/window.h"

#include "child_fixture.h"

namespace {

void CALLBACK close_menu(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    EndMenu();
}

class Switchbar : public ChildFrame {
protected:
    Switchbar() : ChildFrame("QuibSwitchbarTestFrame", "switchbar") {}
    HWND saved_bar = nullptr;
    Window *status = nullptr;

    void before_frame() override { saved_bar = switchbar_hwnd; }

    void SetUp() override
    {
        ChildFrame::SetUp();
        option_set(OPT_SWITCHBAR_SHOWN, 1);
        option_set(OPT_SWITCHBAR_SIDE, 1);
        option_set(OPT_SWITCHBAR_EXTRA_ROWS, 0);
        ASSERT_TRUE(switchbar_create());
        MoveWindow(switchbar_hwnd, 0, 0, 800, 29, TRUE);
        MoveWindow(app_mdi_client_hwnd, 0, 29, 1000, 600, TRUE);
        // Windows of a connection have buttons while its status window exists.
        status = create("Status Window", WIN_KIND_STATUS);
        ASSERT_TRUE(status);
    }

    void TearDown() override
    {
        keys(0, 0);
        ChildFrame::TearDown();
        if (switchbar_hwnd)
            DestroyWindow(switchbar_hwnd);
        switchbar_hwnd = saved_bar;
    }

    // Holds Shift and Ctrl down (as the thread's key state) or lets them go.
    static void keys(int shift, int control)
    {
        BYTE state[256];
        GetKeyboardState(state);
        state[VK_SHIFT] = shift ? 0x80 : 0;
        state[VK_CONTROL] = control ? 0x80 : 0;
        SetKeyboardState(state);
    }

    static void click(Window *w, int dx = 5)
    {
        SendMessageA(switchbar_hwnd, WM_LBUTTONDOWN, MK_LBUTTON,
                     MAKELPARAM(w->buttonRect.left + dx, w->buttonRect.top + 3));
        SendMessageA(switchbar_hwnd, WM_LBUTTONUP, 0, MAKELPARAM(w->buttonRect.left + dx, w->buttonRect.top + 3));
        pump();
    }
};

TEST_F(Switchbar, EveryWindowGetsAButtonInListOrder)
{
    Window *a = create("#a", WIN_KIND_CHANNEL);
    Window *q = create("bob", WIN_KIND_QUERY, 1);
    Window *m = create("Messages", WIN_KIND_QUERY, 2);
    Window *chat = create("Chat bob", WIN_KIND_QUERY, 3);
    ASSERT_TRUE(status && a && q && m && chat);
    switchbar_redraw(nullptr);
    for (Window *w : {status, a, q, m, chat}) {
        EXPECT_GT(w->buttonState[0], 0) << w->name;
        EXPECT_GT(w->buttonRect.right, w->buttonRect.left) << w->name;
    }
    EXPECT_LT(a->buttonRect.left, q->buttonRect.left);
    EXPECT_STREQ(switchbar_button_text(m), "Messages");
    EXPECT_STREQ(switchbar_button_text(chat), "bob");
    EXPECT_STREQ(switchbar_button_text(a), "#a");
    // A window that may not have a button gets none.
    q->barFlags &= ~1;
    switchbar_redraw(nullptr);
    EXPECT_EQ(q->buttonState[0], 0);
}

TEST_F(Switchbar, FoldedStatusHidesItsGroupAndListsIt)
{
    Window *a = create("#a", WIN_KIND_CHANNEL);
    Window *q = create("bob", WIN_KIND_QUERY, 1);
    Window *urls = create("Urls List", WIN_KIND_URLS);
    ASSERT_TRUE(status && a && q && urls);
    switchbar_toggle_window(status->hwnd);
    EXPECT_EQ(status->barGroupOpen, 0);
    EXPECT_EQ(a->buttonState[0], 0);
    EXPECT_EQ(q->buttonState[0], 0);
    EXPECT_GT(status->buttonState[0], 0);
    if (urls->connection == conn && !urls->unbound)
        EXPECT_GT(urls->buttonState[0], 0);
    // A highlight in a folded channel colours the status button.
    option_set(OPT_ATTENTION_COLOUR_HIGHLIGHT, 4);
    a->activity = 2;
    q->activity = 1;
    EXPECT_EQ(switchbar_shown_activity(status), 2);
    EXPECT_EQ(switchbar_activity_colour(switchbar_shown_activity(status)), 3);
    // The arrow lists the group from 7000, checked where there is activity.
    switchbar_redraw(nullptr);
    ASSERT_FALSE(IsRectEmpty(&status->buttonRect2));
    EXPECT_EQ(status->buttonRect2.right - status->buttonRect2.left, 15);
    int before = beeps;
    // The menu is closed as soon as it shows.
    SetTimer(nullptr, 0, 100, close_menu);
    SendMessageA(switchbar_hwnd, WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM(status->buttonRect2.left + 5, status->buttonRect2.top + 3));
    EXPECT_EQ(beeps, before);
    ASSERT_NE(popup_state.menu, nullptr);
    EXPECT_EQ(popup_state.kind, 32);
    PopupEntry entry;
    ASSERT_TRUE(popup_menu_ops->get(popup_state.menu, 0, &entry));
    EXPECT_EQ(entry.id, 7000);
    EXPECT_EQ((Window *)entry.data, a);
    EXPECT_TRUE(entry.flags & POPUP_MF_CHECKED);
    // Choosing an item activates its window.
    EXPECT_EQ(popup_on_command(7001), 1);
    pump();
    EXPECT_EQ(win_active, q->hwnd);
    popup_destroy_current();
    // Opening the group again gives the buttons back.
    switchbar_toggle_window(status->hwnd);
    EXPECT_GT(a->buttonState[0], 0);
}

TEST_F(Switchbar, ClicksActivateMinimiseAndClose)
{
    Window *a = create("#a", WIN_KIND_CHANNEL);
    Window *b = create("#b", WIN_KIND_CHANNEL);
    ASSERT_TRUE(a && b);
    switchbar_redraw(nullptr);
    click(a);
    EXPECT_EQ(win_active, a->hwnd);
    EXPECT_FALSE(IsIconic(a->hwnd));
    // The active child's button minimises it...
    click(a);
    EXPECT_TRUE(IsIconic(a->hwnd));
    // ...except on the click that brought the program to the front.
    click(b);
    ASSERT_EQ(win_active, b->hwnd);
    frame_click_time = time_ticks_ms();
    click(b);
    EXPECT_FALSE(IsIconic(b->hwnd));
    EXPECT_EQ(frame_click_time, 0u);
    // Ctrl minimises, Shift closes.
    keys(0, 1);
    click(b);
    EXPECT_TRUE(IsIconic(b->hwnd));
    keys(1, 0);
    HWND closing = b->hwnd;
    click(b);
    keys(0, 0);
    pump();
    EXPECT_FALSE(IsWindow(closing));
    EXPECT_EQ(win_find_by_hwnd(closing), nullptr);
}

TEST_F(Switchbar, RightClickBetweenButtonsDoesNothingPastTheLastOffersOptions)
{
    Window *a = create("#a", WIN_KIND_CHANNEL);
    Window *b = create("#b", WIN_KIND_CHANNEL);
    ASSERT_TRUE(a && b);
    switchbar_redraw(nullptr);
    standin_calls_clear();
    int gap = (a->buttonRect.right + b->buttonRect.left) / 2;
    ASSERT_GT(b->buttonRect.left, a->buttonRect.right + 1);
    popup_destroy_current();
    SendMessageA(switchbar_hwnd, WM_RBUTTONUP, 0, MAKELPARAM(gap, a->buttonRect.top + 3));
    EXPECT_EQ(nullptr, popup_state.menu);
    // The options popup shows; it is closed as soon as it does.
    SetTimer(nullptr, 0, 100, close_menu);
    SendMessageA(switchbar_hwnd, WM_RBUTTONUP, 0, MAKELPARAM(b->buttonRect.right + 40, b->buttonRect.top + 3));
    ASSERT_NE(nullptr, popup_state.menu);
    EXPECT_EQ(14, popup_state.kind);
    EXPECT_NE(nullptr, menu_find_in_submenu(popup_state.menu, nullptr, 7020, nullptr));
    popup_destroy_current();
}

TEST_F(Switchbar, ActiveButtonIsDrawnPressedWithItsIcon)
{
    Window *a = create("#a", WIN_KIND_CHANNEL);
    Window *b = create("#b", WIN_KIND_CHANNEL);
    ASSERT_TRUE(a && b);
    win_activate_child(a->hwnd, 0);
    pump();
    switchbar_redraw(nullptr);
    HDC dc = GetDC(switchbar_hwnd);
    int differ = 0;
    for (int y = a->buttonRect.top + 2; y < a->buttonRect.bottom - 2; y++)
        for (int x = a->buttonRect.left + 25; x < a->buttonRect.right - 5; x++)
            differ += GetPixel(dc, x, y) != GetPixel(dc, b->buttonRect.left + (x - a->buttonRect.left), y);
    ReleaseDC(switchbar_hwnd, dc);
    // The pressed face and the bold caption make the active button look different.
    EXPECT_GT(differ, 10);
}

}  // namespace
