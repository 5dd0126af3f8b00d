// The tooltip window on a seam of clock, pointer and buttons: ticks of its timer are sent
// directly.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "core/options.h"
#include "display/colour.h"
#include "app/app.h"
#include "app/draw.h"
#include "app/services.h"
#include "app/tooltip.h"

namespace {

// Runs the tooltip window on fake input: the static members of Pointer stand for clock, cursor,
// mouse buttons, window under the pointer and foreground window, and SetUp hands them to the
// tooltip code through a seam. A test calls tooltip_show, changes these members and calls tick,
// which moves the clock and sends the timer message itself, so no real time has to pass. The
// results are read back from the real window: whether it exists, is visible, and where it stands.
// TearDown puts back the seams and global window handles that SetUp replaced.
struct Pointer {
    static uint64_t now;
    static POINT at;
    static int down;
    static HWND under;
    static HWND front;
};
// Carried from test to test and only moved forward, so a new test cannot start earlier than the
// last tooltip of the one before.
uint64_t Pointer::now = 0;
POINT Pointer::at = {0, 0};
int Pointer::down = 0;
HWND Pointer::under = nullptr;
HWND Pointer::front = nullptr;

class Tooltip : public ::testing::Test {
protected:
    HWND owner = nullptr;
    HWND other = nullptr;
    HWND saved_switchbar = nullptr;
    HWND saved_frame = nullptr;
    TooltipSeam seam{};

    void SetUp() override
    {
        owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
        other = CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 50, 300, 200, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_TRUE(owner && other);
        // Each test starts long after the last tooltip of the one before.
        Pointer::now += 100000;
        Pointer::at = {120, 100};
        Pointer::down = 0;
        Pointer::under = owner;
        Pointer::front = owner;
        // The lambdas capture nothing and read the static members on each call, so a test only has
        // to change a member for the next tick to see it.
        seam.now = []() { return Pointer::now; };
        seam.buttons_down = []() { return Pointer::down; };
        seam.cursor = [](POINT *at) {
            *at = Pointer::at;
            return 1;
        };
        seam.window_at = [](POINT) { return Pointer::under; };
        seam.foreground = []() { return Pointer::front; };
        tooltip_set_seam(&seam);
        saved_switchbar = switchbar_hwnd;
        // Text is measured on the frame's device.
        saved_frame = app_frame_hwnd;
        app_frame_hwnd = owner;
        // One screen of 1024 by 768 whose work area is the whole screen, so the expected positions
        // do not depend on the display of the machine.
        MonitorSeam screen{};
        screen.count = 1;
        screen.monitor[0] = {0, 0, 1024, 768};
        screen.work[0] = {0, 0, 1024, 768};
        monitor_set_seam(&screen);
    }

    void TearDown() override
    {
        // Comes first, while the owner windows still exist and the fake clock and pointer are
        // still in place.
        tooltip_hide();
        tooltip_set_seam(nullptr);
        monitor_set_seam(nullptr);
        switchbar_hwnd = saved_switchbar;
        app_frame_hwnd = saved_frame;
        DestroyWindow(owner);
        DestroyWindow(other);
    }

    // One tick of the tooltip's timer, 100 ms later.
    void tick()
    {
        // The clock moves before the message, so the handler sees the new time. SendMessage
        // returns only after the handler has run, so the result can be checked at once.
        Pointer::now += 100;
        if (tooltip_window())
            SendMessageA(tooltip_window(), WM_TIMER, TOOLTIP_TIMER, 0);
    }

    // A tooltip has a hidden window while it counts down, so the existence of the window alone
    // does not mean that it is shown.
    static int shown() { return tooltip_window() && IsWindowVisible(tooltip_window()); }

    // Ticks until the tooltip shows; the number of ticks, or -1 after twenty.
    int ticks_until_shown()
    {
        // Twenty ticks are 2000 ms, four times the longest delay of 500 ms.
        for (int n = 1; n <= 20; n++) {
            tick();
            if (shown())
                return n;
        }
        return -1;
    }
};

TEST_F(Tooltip, FirstAfterHalfASecondNextAfterATenth)
{
    // The result is the delay in milliseconds. The window is made at once but stays hidden until
    // 500 ms have passed, which is five ticks of 100.
    EXPECT_EQ(tooltip_show("Connect", (intptr_t)owner, TOOLTIP_OWNER_WINDOW), 500);
    ASSERT_NE(tooltip_window(), nullptr);
    EXPECT_FALSE(shown());
    EXPECT_EQ(tooltip_owner(), owner);
    EXPECT_EQ(ticks_until_shown(), 5);
    // The tooltip never takes the focus or the front.
    EXPECT_NE(GetForegroundWindow(), tooltip_window());
    RECT r;
    GetWindowRect(tooltip_window(), &r);
    // Any other owner is placed as for a bar at the top: below and right of the pointer.
    EXPECT_EQ(r.left, 130);
    EXPECT_EQ(r.top, 100 + (r.bottom - r.top) + 5);

    // Another item while shown: quick.
    EXPECT_EQ(tooltip_show("Disconnect", (intptr_t)owner, TOOLTIP_OWNER_WINDOW), 100);
    tooltip_hide();
    // 600 ms is still within a second of the last tooltip, so the delay is 100; the 1500 ms
    // further down are beyond it, so the delay is 500 again.
    Pointer::now += 600;
    EXPECT_EQ(tooltip_show("Options", (intptr_t)owner, TOOLTIP_OWNER_WINDOW), 100);
    EXPECT_EQ(ticks_until_shown(), 1);
    tooltip_hide();
    Pointer::now += 1500;
    EXPECT_EQ(tooltip_show("Options", (intptr_t)owner, TOOLTIP_OWNER_WINDOW), 500);
}

TEST_F(Tooltip, TheTextIsDrawnInTheTooltipColourNotThePalettes)
{
    // The program's palette, whose white 0 is no text colour on a light tooltip.
    COLORREF kept[COLOUR_PALETTE_SIZE];
    std::memcpy(kept, colour_palette, sizeof kept);
    colour_init();
    std::memcpy(colour_palette, colour_default_palette, sizeof colour_palette);
    tooltip_show("Connect", (intptr_t)owner, TOOLTIP_OWNER_WINDOW);
    ASSERT_GT(ticks_until_shown(), 0);
    HWND tip = tooltip_window();
    // UpdateWindow paints before it returns, so the pixels read below come from a finished drawing
    // made with the palette set above.
    InvalidateRect(tip, nullptr, FALSE);
    UpdateWindow(tip);
    RECT client;
    GetClientRect(tip, &client);
    HDC dc = GetDC(tip);
    // Counts only pixels of exactly the system's tooltip text colour. Blended edges of letters do
    // not count, so the limit below is low.
    int ink = 0;
    for (int y = 0; y < client.bottom; y++)
        for (int x = 0; x < client.right; x++)
            ink += GetPixel(dc, x, y) == GetSysColor(COLOR_INFOTEXT);
    ReleaseDC(tip, dc);
    std::memcpy(colour_palette, kept, sizeof kept);
    EXPECT_GT(ink, 20);
}

TEST_F(Tooltip, SameItemWhileCountingChangesNothing)
{
    EXPECT_EQ(tooltip_show("Connect", (intptr_t)owner, TOOLTIP_OWNER_WINDOW), 500);
    tick();
    EXPECT_EQ(tooltip_countdown(), 400);
    // The text is compared without regard to case, so this is the same item. The 0 says that no
    // new delay began, and the countdown stays at 400, which leaves four ticks.
    EXPECT_EQ(tooltip_show("CONNECT", (intptr_t)owner, TOOLTIP_OWNER_WINDOW), 0);
    EXPECT_EQ(tooltip_countdown(), 400);
    EXPECT_EQ(ticks_until_shown(), 4);
}

TEST_F(Tooltip, NeverShownWhileThePointerMoves)
{
    tooltip_show("Connect", (intptr_t)owner, TOOLTIP_OWNER_WINDOW);
    // Twelve ticks are 1200 ms, well past the delay of 500, yet each move holds the tooltip back.
    // The first tick at rest shows it, at the pointer's last place: 120 + 24 + 10 = 154.
    for (int i = 0; i < 12; i++) {
        Pointer::at.x += 2;
        tick();
        EXPECT_FALSE(shown()) << i;
    }
    EXPECT_EQ(ticks_until_shown(), 1);
    RECT r;
    GetWindowRect(tooltip_window(), &r);
    EXPECT_EQ(r.left, Pointer::at.x + 10);
}

TEST_F(Tooltip, ButtonPressOrLeavingTheOwnerCloses)
{
    tooltip_show("Connect", (intptr_t)owner, TOOLTIP_OWNER_WINDOW);
    EXPECT_EQ(ticks_until_shown(), 5);
    // Here a visible tooltip is closed; the two cases below close one that is still counting down.
    Pointer::down = 1;
    tick();
    EXPECT_EQ(tooltip_window(), nullptr);
    EXPECT_EQ(tooltip_owner(), nullptr);
    Pointer::down = 0;

    tooltip_show("Connect", (intptr_t)owner, TOOLTIP_OWNER_WINDOW);
    ASSERT_NE(tooltip_window(), nullptr);
    Pointer::under = other;
    tick();
    EXPECT_EQ(tooltip_window(), nullptr);

    // The pointer is put back over the owner, so that only the foreground window can be the reason
    // for closing.
    Pointer::under = owner;
    tooltip_show("Connect", (intptr_t)owner, TOOLTIP_OWNER_WINDOW);
    Pointer::front = other;
    tick();
    EXPECT_EQ(tooltip_window(), nullptr);
}

TEST_F(Tooltip, LongTextIsCutAndCodesStripped)
{
    // The code takes one of the 256 characters that are kept, so 255 letters remain before the
    // dots.
    std::string text = "\x02" + std::string(299, 'x');
    EXPECT_EQ(tooltip_show(text.c_str(), (intptr_t)owner, TOOLTIP_OWNER_WINDOW), 500);
    EXPECT_EQ(std::string(tooltip_text()), std::string(255, 'x') + "...");
    EXPECT_EQ(ticks_until_shown(), 5);
    // The window is sized to the text: wider than a short one.
    RECT r;
    GetWindowRect(tooltip_window(), &r);
    EXPECT_GT(r.right - r.left, 300);
}

TEST_F(Tooltip, EmptyTextUnknownOwnerOrDeadOwnerCloses)
{
    tooltip_show("Connect", (intptr_t)owner, TOOLTIP_OWNER_WINDOW);
    EXPECT_EQ(tooltip_show("", (intptr_t)owner, TOOLTIP_OWNER_WINDOW), 0);
    EXPECT_EQ(tooltip_window(), nullptr);
    // Opened again so that the next call has a window to close; 7 is not a known kind of owner.
    tooltip_show("Connect", (intptr_t)owner, TOOLTIP_OWNER_WINDOW);
    EXPECT_EQ(tooltip_show("Connect", 5, 7), 0);
    EXPECT_EQ(tooltip_window(), nullptr);
    // Without a switchbar window this kind of owner has no window to belong to.
    switchbar_hwnd = nullptr;
    EXPECT_EQ(tooltip_show("#a", 3, TOOLTIP_OWNER_SWITCHBAR), 0);
    EXPECT_EQ(tooltip_window(), nullptr);
}

TEST_F(Tooltip, BarOwnerPlacesByItsSideAndKeepsInsideTheScreen)
{
    switchbar_hwnd = owner;
    int saved_side = option_get(OPT_SWITCHBAR_SIDE);
    // Side 0 is a bar at the bottom, so the tooltip stands above the pointer: its top is 100 less
    // its height less 5.
    option_set(OPT_SWITCHBAR_SIDE, 0);
    EXPECT_EQ(tooltip_show("#a", 3, TOOLTIP_OWNER_SWITCHBAR), 500);
    EXPECT_EQ(ticks_until_shown(), 5);
    RECT r;
    GetWindowRect(tooltip_window(), &r);
    EXPECT_EQ(r.left, 130);
    EXPECT_EQ(r.top, 100 - (r.bottom - r.top) - 5);
    // The next button of the same bar within a second: quick, and at the right edge moved in.
    tooltip_conceal();
    EXPECT_FALSE(shown());
    // 1020 + 10 is already past the right edge at 1024, so the window is moved left until its
    // right side touches it.
    Pointer::at = {1020, 100};
    EXPECT_EQ(tooltip_show("#b", 4, TOOLTIP_OWNER_SWITCHBAR), 100);
    EXPECT_EQ(ticks_until_shown(), 1);
    GetWindowRect(tooltip_window(), &r);
    EXPECT_EQ(r.right, 1024);
    // The option is global and TearDown does not restore it, unlike switchbar_hwnd.
    option_set(OPT_SWITCHBAR_SIDE, saved_side);
}

}  // namespace
