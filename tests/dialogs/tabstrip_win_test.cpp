/*
 * Runs the tab strip in a real popup window and checks its layout, scrolling, page switching,
 * access keys, clicks and drawing. The fixture's build makes the window and its controls, lays out
 * the strip and selects the first page. After that a test mostly changes the list box selection,
 * whose notification reaches the window procedure and from there tabstrip_on_notify, which
 * switches the page. The page array, the current index and the log of clicked buttons are globals,
 * shared by the window procedure and the tests, and build resets them. Posted messages are pumped
 * before results are read.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs/tabstrip.h"
#include "display/colour.h"

#include "../support/screenshot_win.h"

namespace {

// The dialog under test: its pages and current index, and the buttons clicked in it.
TabPage tab_pages[TAB_PAGES_MAX + 1];
// Zero-based index into tab_pages. The strip's functions change it through the pointer they are
// given, so the tests read the outcome here.
int tab_current = 0;
std::vector<int> tab_clicked;

LRESULT CALLBACK tabstrip_test_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Notifications of the list box are taken out first, so they never count as button clicks
    // below. The high word is the notification code, such as LBN_SELCHANGE.
    if (message == WM_COMMAND && LOWORD(wparam) == 101) {
        tabstrip_on_notify(window, HIWORD(wparam), tab_pages, &tab_current);
        return 0;
    }
    if (message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED) {
        tab_clicked.push_back(LOWORD(wparam));
        return 0;
    }
    if (message == WM_PAINT) {
        // This pair marks the window as painted; without it Windows would go on sending WM_PAINT.
        // The strip draws afterwards because tabstrip_paint takes the window and not this DC.
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        tabstrip_paint(window, tab_pages, tab_current);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// Returns once the queue is empty and never waits. It does not call IsDialogMessage, so the access
// key test has to do that itself.
void tabstrip_pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

RECT tabstrip_child_rect(HWND dialog, int id)
{
    RECT r = {};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    // From the screen (null) to the dialog's client area; the count of 2 converts both corners of
    // the rectangle. An id without a control still yields some rectangle, so the result does not
    // prove that the control exists.
    MapWindowPoints(nullptr, dialog, (POINT *)&r, 2);
    return r;
}

// A tabbed dialog: list 101 parked outside the client area, page area 102 at (10,40) 380 wide,
// a hidden label per tab (104, 105, ...), and page i's controls from id 1000 + 100 i on.
class TabStrip : public ::testing::Test {
protected:
    HWND dialog = nullptr, list = nullptr;

    HWND child(const char *kind, const char *text, DWORD style, int x, int y, int w, int h, int id)
    {
        // WS_VISIBLE is not added here: labels and page controls start hidden, and it is up to the
        // strip to show them.
        return CreateWindowExA(0, kind, text, WS_CHILD | style, x, y, w, h, dialog, (HMENU)(INT_PTR)id,
                               GetModuleHandleA(nullptr), nullptr);
    }

    void build(int tabs, int custom, const std::vector<int> &controls_per_page)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = tabstrip_test_proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "TabStripTest";
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        RegisterClassA(&wc);
        dialog = CreateWindowExA(0, "TabStripTest", "tabs", WS_POPUP | WS_VISIBLE, 20, 20, 420, 320, nullptr,
                                 nullptr, wc.hInstance, nullptr);
        ASSERT_TRUE(dialog);
        list = child("ListBox", "", WS_VISIBLE | LBS_NOTIFY, -500, 0, 100, 100, 101);
        child("Static", "", WS_DISABLED, 10, 40, 380, 240, 102);
        // Clears the unused entries too, so no page of an earlier, longer strip remains behind the
        // last one.
        memset(tab_pages, 0, sizeof tab_pages);
        for (int i = 0; i < tabs; ++i) {
            TabPage &p = tab_pages[i];
            snprintf(p.caption, sizeof p.caption, "Page number %d", i + 1);
            p.window = child("Static", p.caption, 0, 12, 22, 10, 14, 104 + i);
            // Tab 12 (i = 11) starts at 2100. The ids of two pages stay apart as long as a page
            // has at most 100 controls.
            p.first_id = 1000 + 100 * i;
            // A strip with a single tab carries both flags.
            p.flags = (i == 0 ? TAB_FIRST : 0) | (i == tabs - 1 ? TAB_LAST : 0);
            // Pages beyond the end of the vector get one control, so {} gives each page a single
            // button.
            const int n = i < (int)controls_per_page.size() ? controls_per_page[(size_t)i] : 1;
            for (int c = 0; c < n; ++c) {
                char text[32];
                // A \x01 stands where the access key's & would be, the form a hidden page's
                // captions have. The first button of the first page reads "\x01" "A0".
                snprintf(text, sizeof text, "\x01%c%d", 'A' + i, c);
                // Five columns 70 apart and rows 22 apart: control 7 is in column 2 of row 1, at
                // (160, 82).
                child("Button", text, BS_PUSHBUTTON, 20 + (c % 5) * 70, 60 + (c / 5) * 22, 60, 20, p.first_id + c);
            }
        }
        for (int i = 0; i < tabs; ++i) {
            tab_pages[i].custom_tabs = custom;
            tab_pages[i].pages_active = 1;
            SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)tab_pages[i].caption);
        }
        tab_current = 0;
        tab_clicked.clear();
        tabstrip_layout(dialog, tab_pages, 0);
        // LB_SETCURSEL sends no notification to the parent, so the page is selected by the direct
        // call that follows.
        SendMessageA(list, LB_SETCURSEL, 0, 0);
        tabstrip_select(dialog, 1, tab_pages, &tab_current);
        tabstrip_pump();
    }

    void TearDown() override
    {
        // Removes the seam even when the themed test stopped early, so no later strip draws
        // through the test's functions. The window goes before its class, because a class with a
        // living window cannot be unregistered.
        tabstrip_set_theme_seam(nullptr);
        if (dialog)
            DestroyWindow(dialog);
        UnregisterClassA("TabStripTest", GetModuleHandleA(nullptr));
    }

    // IsWindowVisible also asks the parents, so the dialog itself must be visible. A missing
    // control counts as not visible.
    bool visible(int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != 0; }
    std::string text(int id)
    {
        char t[64] = "";
        GetDlgItemTextA(dialog, id, t, sizeof t);
        return t;
    }
};

TEST_F(TabStrip, OverflowingTabsBringTheArrowsAndSelectingScrollsTheLastIntoView)
{
    // Twelve tabs are wider together than the page area of 380, which is what brings up the
    // arrows, control 103.
    build(12, 1, {});
    HWND bar = GetDlgItem(dialog, 103);
    ASSERT_TRUE(bar);
    RECT area = tabstrip_child_rect(dialog, 102), b = tabstrip_child_rect(dialog, 103);
    EXPECT_EQ(2 * GetSystemMetrics(SM_CXHSCROLL), b.right - b.left);
    EXPECT_EQ(area.right + 1, b.right);
    EXPECT_EQ(0, tab_pages[0].first_visible);

    // Tab 12 through the list: the band scrolls until it ends inside the limit, no further.
    tabstrip_set_selection(list, 11);
    tabstrip_pump();
    EXPECT_EQ(11, tab_current);
    EXPECT_TRUE(visible(2100));
    EXPECT_FALSE(visible(1000));
    const int first = tab_pages[0].first_visible;
    // A hard stop, since the lines below look up the label of tab first - 1, which does not exist
    // for 0.
    ASSERT_GT(first, 0);
    RECT last = tabstrip_child_rect(dialog, 104 + 11), start = tabstrip_child_rect(dialog, 104 + first),
         before = tabstrip_child_rect(dialog, 104 + first - 1);
    EXPECT_LT(last.right + 2, b.left);
    EXPECT_GE(last.right + (start.left - before.left) + 2, b.left);  // one tab less would not fit
    EXPECT_EQ(area.left + 3, start.left);
    EXPECT_LT(before.left, area.left);  // the tab before the band is scrolled out

    // Wider, everything fits: the arrows go.
    SetWindowPos(dialog, nullptr, 0, 0, 1700, 320, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowPos(GetDlgItem(dialog, 102), nullptr, 0, 0, 1660, 240, SWP_NOMOVE | SWP_NOZORDER);
    // Set back by hand, so that the new layout starts with the first tab at the left edge.
    tab_pages[0].first_visible = 0;
    tabstrip_layout(dialog, tab_pages, 0);
    EXPECT_FALSE(GetDlgItem(dialog, 103));
    EXPECT_EQ(area.left + 3, tabstrip_child_rect(dialog, 104).left);
}

TEST_F(TabStrip, APageShowsItsFirstFortyFiveControlsAndStopsAtAGap)
{
    // The second page has one control more than the strip shows: ids 1100 to 1144 are the 45
    // shown, and 1145 is the 46th.
    build(3, 1, {1, 46, 5});
    tabstrip_set_selection(list, 1);
    tabstrip_pump();
    for (int id = 1100; id < 1145; ++id)
        EXPECT_TRUE(visible(id)) << id;
    EXPECT_FALSE(visible(1145));
    // The shown controls sit centred in the page area.
    RECT area = tabstrip_child_rect(dialog, 102), first = tabstrip_child_rect(dialog, 1100), col4 = tabstrip_child_rect(dialog, 1104);
    // The controls from 1100 to 1104 form a full row, so their outer edges give the width of the
    // block: 4 * 70 + 60 = 340 as built. In an area 380 wide that leaves 20 on each side.
    EXPECT_EQ(area.left + ((area.right - area.left) - (col4.right - first.left)) / 2, first.left);

    // Makes a hole in the third page's ids. The strip stops at the first missing id, so 1203 stays
    // hidden although it exists; a page's ids must follow each other without gaps.
    DestroyWindow(GetDlgItem(dialog, 1202));
    tabstrip_set_selection(list, 2);
    tabstrip_pump();
    EXPECT_TRUE(visible(1200));
    EXPECT_TRUE(visible(1201));
    EXPECT_FALSE(visible(1203));
    EXPECT_FALSE(visible(1100));
    EXPECT_FALSE(visible(1144));
}

TEST_F(TabStrip, AHiddenPageDoesNotAnswerToItsAccessKey)
{
    build(2, 1, {1, 1});
    // The caption is given its & while the page is hidden. Showing the page and leaving it again
    // makes the strip put \x01 in place of the &, so the key finds no control.
    SetWindowTextA(GetDlgItem(dialog, 1100), "&Go");
    tabstrip_set_selection(list, 1);
    tabstrip_set_selection(list, 0);
    tabstrip_pump();
    EXPECT_EQ("\x01Go", text(1100));
    auto alt_g = [&] {
        MSG m = {};
        m.hwnd = list;
        m.message = WM_SYSCHAR;
        m.wParam = 'g';
        // Bit 29 says that Alt is held, as in a real WM_SYSCHAR. IsDialogMessage then looks among
        // the dialog's controls for one with that access key.
        m.lParam = 1 | (1 << 29);
        IsDialogMessageA(dialog, &m);
        tabstrip_pump();
    };
    alt_g();
    EXPECT_TRUE(tab_clicked.empty());
    tabstrip_set_selection(list, 1);
    tabstrip_pump();
    EXPECT_EQ("&Go", text(1100));
    EXPECT_EQ("\x01" "A0", text(1000));  // the page just hidden
    alt_g();
    EXPECT_EQ(std::vector<int>{1100}, tab_clicked);
}

TEST_F(TabStrip, ClicksHitTheTabsAndTheirEdgeAbove)
{
    build(4, 1, {});
    RECT label = tabstrip_child_rect(dialog, 104 + 2), area = tabstrip_child_rect(dialog, 102);
    const int mid = (label.left + label.right) / 2;
    struct Case {
        POINT p;
        int hit, current;
    } cases[] = {
        {{mid, label.top - 3}, 0, 0},
        {{mid, label.top - 2}, 1, 2},
        {{(tabstrip_child_rect(dialog, 104).left + tabstrip_child_rect(dialog, 104).right) / 2, label.top}, 1, 0},
        {{area.right + 1, label.top + 2}, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.hit, tabstrip_on_click(dialog, c.p, tab_pages, &tab_current)) << c.p.x << "," << c.p.y;
        EXPECT_EQ(c.current, tab_current);
    }
    EXPECT_TRUE(visible(1000));
    EXPECT_FALSE(visible(1200));
}

TEST_F(TabStrip, TheCategoryListReselectingItsEntryChangesNothing)
{
    build(3, 0, {2, 2, 2});
    tabstrip_set_selection(list, 1);
    tabstrip_pump();
    ASSERT_EQ(1, tab_current);
    ASSERT_TRUE(visible(1101));
    ShowWindow(GetDlgItem(dialog, 1101), SW_HIDE);  // what a switch would show again
    tabstrip_set_selection(list, 1);
    tabstrip_pump();
    EXPECT_FALSE(visible(1101));
    EXPECT_EQ(1, tab_current);
    // No selection at all: nothing switches.
    SendMessageA(list, LB_SETCURSEL, (WPARAM)-1, 0);
    tabstrip_select(dialog, 0, tab_pages, &tab_current);
    EXPECT_EQ(1, tab_current);
    EXPECT_TRUE(visible(1100));
}

// The log of themed drawing calls as "part/state", in the order they were made.
std::vector<std::string> tab_parts;
// Answers yes for any window, so the themed path runs whatever theme the system uses.
int tabstrip_test_themed(HWND)
{
    return 1;
}
void tabstrip_test_draw(HWND, HDC, int part, int state, const RECT *, const RECT *)
{
    tab_parts.push_back(std::to_string(part) + "/" + std::to_string(state));
}

TEST_F(TabStrip, TheThemedStripDrawsItsPartsAndTheClassicOneItsEdges)
{
    build(3, 1, {});
    // Static, so the seam stays valid for as long as the strip may hold the pointer.
    static const TabThemeSeam seam = {tabstrip_test_themed, tabstrip_test_draw};
    tabstrip_set_theme_seam(&seam);
    for (int current : {0, 2}) {
        tab_parts.clear();
        tabstrip_draw(dialog, tab_pages, current);
        // The order matters as well as the parts: the unselected tabs come before the selected
        // one, whose drawing therefore lies on top where they overlap. The selected tab has state
        // 3, and part 2 when it is the first tab.
        std::vector<std::string> want = {"9/1"};
        for (int i = 0; i < 3; ++i)
            if (i != current)
                want.push_back("1/1");
        want.push_back(current == 0 ? "2/3" : "1/3");
        want.push_back("9/1");
        EXPECT_EQ(want, tab_parts) << current;
    }
    tabstrip_set_theme_seam(nullptr);

    colour_init();
    // Setting the selection in code sends no notification, so the next line delivers LBN_SELCHANGE
    // by hand.
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    tabstrip_on_notify(dialog, LBN_SELCHANGE, tab_pages, &tab_current);
    tabstrip_pump();
    // Classic: the page frame's black right edge and highlight left edge.
    RECT area = tabstrip_child_rect(dialog, 102);
    HDC dc = GetDC(dialog);
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, area.right, (area.top + area.bottom) / 2));
    EXPECT_EQ(colour_system[SYSCOLOUR_BUTTON_HIGHLIGHT], GetPixel(dc, area.left, (area.top + area.bottom) / 2));
    ReleaseDC(dialog, dc);
    // A picture is saved only if the environment variable names a file; unset or empty, nothing is
    // written.
    const char *shot = getenv("QUIB_TABSTRIP_SHOT");
    if (shot && *shot)
        save_window_bitmap(dialog, shot);
}

}  // namespace
