// A window's scroll bar set after each printed line: drawn again only when it would look different.
#include <gtest/gtest.h>

#include <windows.h>

#include "app/winlayout.h"

namespace {

// Owns a real popup frame and the scroll bar inside it. Destroying the frame destroys the child
// bar too, so the destructor needs one call.
struct ScrollBarHost {
    HWND frame, bar;
    ScrollBarHost()
    {
        frame = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 60, 200, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        bar = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, 20, 200, frame, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    }
    ~ScrollBarHost() { DestroyWindow(frame); }
    // Empties the thread's message queue, painting included, then validates whatever update region
    // is left, so that pending() answers only for the next set_scroll.
    void settle()
    {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
        ValidateRect(bar, nullptr);
    }
    // A null rectangle asks only whether an update region exists, and FALSE leaves the background
    // unerased, so asking changes nothing.
    bool pending() { return GetUpdateRect(bar, nullptr, FALSE) != FALSE; }
};

TEST(WinLayoutScroll, TheBarIsDrawnAgainOnlyWhenItsStateChanges)
{
    struct Case {
        const char *what;
        int max, page, pos;
        bool redrawn;
        // Windows cuts the page to max + 1 and the position to max - page + 1: max 101 with page
        // 12 ends at 90, and max 5 turns a page of 50 into 6, which leaves only position 0.
        int kept_page, kept_pos;
    } cases[] = {
        {"the same range and position", 100, 10, 91, false, 10, 91},
        {"a longer range", 101, 10, 91, true, 10, 91},
        {"a new position", 101, 10, 92, true, 10, 92},
        {"a new page", 101, 12, 92, true, 12, 90},
        {"a position past the end, kept at the end as before", 101, 12, 500, false, 12, 90},
        {"a page past the range, kept at the range as before", 5, 50, 0, true, 6, 0},
        {"the same again", 5, 50, 0, false, 6, 0},
    };
    ScrollBarHost host;
    ASSERT_TRUE(host.bar);
    const WinLayoutSeam *seam = winlayout_system_seam();
    seam->set_scroll(host.bar, 1, 100, 10, 91);
    host.settle();
    // A row is applied to the bar as the row before left it, so the order of the table matters.
    for (const Case &c : cases) {
        seam->set_scroll(host.bar, 1, c.max, c.page, c.pos);
        EXPECT_EQ(host.pending(), c.redrawn) << c.what;
        SCROLLINFO si = {};
        si.cbSize = sizeof si;
        si.fMask = SIF_ALL;
        ASSERT_TRUE(GetScrollInfo(host.bar, SB_CTL, &si));
        EXPECT_EQ(si.nMax, c.max) << c.what;
        EXPECT_EQ((int)si.nPage, c.kept_page) << c.what;
        EXPECT_EQ(si.nPos, c.kept_pos) << c.what;
        host.settle();
    }
    // A disabled bar comes back enabled and drawn, whatever its numbers.
    seam->set_scroll(host.bar, 0, 0, 0, 0);
    EXPECT_FALSE(IsWindowEnabled(host.bar));
    host.settle();
    seam->set_scroll(host.bar, 1, 5, 50, 0);
    EXPECT_TRUE(IsWindowEnabled(host.bar));
    EXPECT_TRUE(host.pending());
}

}  // namespace
