#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "core/trace.h"
#include "app/switcharrow.h"
#include "app/switchbar.h"
#include "win/window.h"

namespace {

int redraws()
{
    int n = 0;
    for (const std::string &c : trace_calls())
        if (c == "switchbar_redraw")
            n++;
    return n;
}

LRESULT send_wheel(HWND arrow, int delta)
{
    return SendMessageA(arrow, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)delta), 0);
}

// Four windows with switchbar buttons and a bar of the test's own holding the two arrows.
class SwitchbarArrows : public ::testing::Test {
protected:
    Window windows[4];
    Window *saved_list = nullptr;
    HWND bar = nullptr;
    HWND arrows[2] = {nullptr, nullptr};

    void SetUp() override
    {
        memset(windows, 0, sizeof windows);
        for (int i = 0; i < 3; i++)
            windows[i].next = &windows[i + 1];
        // Windows of no connection that may have buttons.
        for (Window &w : windows)
            w.barFlags = 1;
        saved_list = win_list;
        win_list = &windows[0];
        bar = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
        ASSERT_TRUE(bar);
        for (int i = 0; i < 2; i++) {
            arrows[i] = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY, 0,
                                        i * 20, 18, 18, bar, (HMENU)(INT_PTR)(101 + i), GetModuleHandleA(nullptr),
                                        nullptr);
            ASSERT_TRUE(arrows[i]);
            switchbar_arrow_attach(arrows[i], i);
        }
        switchbar_first_shown = 0;
        switchbar_arrow_pressed = 0;
        // The bar's redraws join the record of calls.
        switchbar_redraw_observer = [](Window *) { trace_call("switchbar_redraw"); };
        trace_calls_clear();
    }

    void TearDown() override
    {
        ReleaseCapture();
        switchbar_redraw_observer = nullptr;
        switchbar_arrow_attach(nullptr, 0);
        switchbar_arrow_attach(nullptr, 1);
        DestroyWindow(bar);
        win_list = saved_list;
        switchbar_first_shown = 0;
    }

    void tick(HWND arrow) { SendMessageA(arrow, WM_TIMER, SWITCHBAR_ARROW_TIMER, 0); }
};

TEST_F(SwitchbarArrows, HoldingAnArrowScrollsAtOnceAndOnEachTickUntilTheLastButton)
{
    SendMessageA(arrows[1], WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_EQ(arrows[1], GetCapture());
    EXPECT_EQ(1, switchbar_arrow_pressed);
    EXPECT_EQ(1, switchbar_first_shown);
    EXPECT_EQ(1, redraws());
    tick(arrows[1]);
    tick(arrows[1]);
    EXPECT_EQ(3, switchbar_first_shown);
    EXPECT_EQ(3, redraws());
    // At the last button the bar stays and is not redrawn for nothing.
    tick(arrows[1]);
    EXPECT_EQ(3, switchbar_first_shown);
    EXPECT_EQ(3, redraws());

    // Released: the pressed state and the capture end, a late tick does nothing.
    SendMessageA(arrows[1], WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(nullptr, GetCapture());
    EXPECT_EQ(0, switchbar_arrow_pressed);
    SendMessageA(arrows[0], WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_EQ(2, switchbar_first_shown);
    tick(arrows[1]);
    EXPECT_EQ(2, switchbar_first_shown);

    // The capture taken away: the next tick stops the repeat without scrolling.
    ReleaseCapture();
    tick(arrows[0]);
    EXPECT_EQ(2, switchbar_first_shown);
    EXPECT_EQ(0, switchbar_arrow_pressed);

    // A double click counts as a press; the first button is as far as it goes.
    SendMessageA(arrows[0], WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
    tick(arrows[0]);
    tick(arrows[0]);
    EXPECT_EQ(0, switchbar_first_shown);
    SendMessageA(arrows[0], WM_LBUTTONUP, 0, 0);
}

TEST_F(SwitchbarArrows, TheWheelScrollsByNotchesTowardsAnArrowThatIsThere)
{
    switchbar_first_shown = 3;
    EXPECT_EQ(0, send_wheel(arrows[1], 240));
    EXPECT_EQ(1, switchbar_first_shown);
    send_wheel(arrows[0], -120);
    EXPECT_EQ(2, switchbar_first_shown);
    send_wheel(arrows[0], 5000);  // a driver's huge delta counts as one notch
    EXPECT_EQ(1, switchbar_first_shown);
    EXPECT_EQ(3, redraws());

    // Without the later arrow, turning down does nothing; up still works.
    switchbar_arrow_attach(nullptr, 1);
    send_wheel(arrows[0], -240);
    EXPECT_EQ(1, switchbar_first_shown);
    send_wheel(arrows[0], 120);
    EXPECT_EQ(0, switchbar_first_shown);
}

TEST_F(SwitchbarArrows, AForgottenArrowHasItsOwnProcedureBack)
{
    WNDPROC before = switchbar_arrow_procs[0];
    ASSERT_TRUE(before);
    switchbar_arrow_attach(nullptr, 0);
    EXPECT_EQ((LONG_PTR)before, GetWindowLongPtrA(arrows[0], GWLP_WNDPROC));
    SendMessageA(arrows[0], WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_EQ(0, switchbar_first_shown);
    EXPECT_EQ(0, redraws());
    // An arrow destroyed while attached is forgotten with it.
    DestroyWindow(arrows[1]);
    EXPECT_EQ(nullptr, switchbar_arrows[1]);
}

}  // namespace
