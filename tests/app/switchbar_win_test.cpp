// The switchbar window on a frame of the test's own: buttons of real windows, folding into
// the status button, clicks, the group menu and the bar's right click.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/trace.h"
#include "core/timefmt.h"
#include "display/colour.h"
#include "events/popups.h"
#include "events/services.h"
#include "net/services.h"
#include "app/frame.h"
#include "app/menu.h"
#include "app/services.h"
#include "app/switchbar.h"
#include "app/tooltip.h"
#include "win/window.h"

#include "child_fixture.h"
#include "support/screenshot_win.h"

namespace {

// The test frame hands the blink timer to the frame's own timer dispatch, as the real one does.
LRESULT CALLBACK switchbar_frame_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_TIMER && wparam == TIMER_SWITCHBAR_BLINK) {
        frame_on_timer(wparam);
        return 0;
    }
    return plain_frame_proc(window, message, wparam, lparam);
}

void CALLBACK close_menu(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    EndMenu();
}

class Switchbar : public ChildFrame {
protected:
    Switchbar() : ChildFrame("QuibSwitchbarTestFrame", "switchbar", switchbar_frame_proc) {}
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
        if (app_frame_hwnd)
            KillTimer(app_frame_hwnd, TIMER_SWITCHBAR_BLINK);
        switchbar_blinking = 0;
        dcc_records_free_all();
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
    if (urls->connection == conn && !urls->unbound) {
        EXPECT_GT(urls->buttonState[0], 0);
    }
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
    EXPECT_EQ(entry.data, (uintptr_t)a->id);  // its id: the window may close before the choice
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
    trace_calls_clear();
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

// The 16 by 16 icon of a button as drawn on the bar.
std::vector<COLORREF> button_icon(Window *w)
{
    std::vector<COLORREF> pixels;
    HDC dc = GetDC(switchbar_hwnd);
    int x = w->buttonRect.left + 3, y = (w->buttonRect.top + w->buttonRect.bottom) / 2 - 8;
    for (int dy = 0; dy < 16; dy++)
        for (int dx = 0; dx < 16; dx++)
            pixels.push_back(GetPixel(dc, x + dx, y + dy));
    ReleaseDC(switchbar_hwnd, dc);
    return pixels;
}

int pixels_differing(const std::vector<COLORREF> &a, const std::vector<COLORREF> &b)
{
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        n += a[i] != b[i];
    return n;
}

TEST_F(Switchbar, AnUnreadQueryBlinksOnTheFrameTimerUntilItIsRead)
{
    Window *a = create("#a", WIN_KIND_CHANNEL);
    Window *q = create("bob", WIN_KIND_QUERY, 1);
    ASSERT_TRUE(a && q);
    win_activate_child(a->hwnd, 0);
    pump();
    switchbar_redraw(nullptr);
    // Nothing unread: the tick starts no timer.
    switchbar_blink_start();
    EXPECT_EQ(switchbar_blinking, 0);
    EXPECT_FALSE(KillTimer(app_frame_hwnd, TIMER_SWITCHBAR_BLINK));

    q->activity = 1;
    switchbar_redraw(nullptr);
    std::vector<COLORREF> plain = button_icon(q);
    std::vector<COLORREF> other = button_icon(a);
    switchbar_blink_start();
    ASSERT_EQ(switchbar_blinking, 1);
    EXPECT_EQ(switchbar_blink_phase(), 0);
    // Each tick of timer 124 flips the phase: the query's icon is tinted, then plain again;
    // the channel without a highlight never blinks.
    SendMessageA(app_frame_hwnd, WM_TIMER, TIMER_SWITCHBAR_BLINK, 0);
    EXPECT_EQ(switchbar_blink_phase(), 1);
    EXPECT_GT(pixels_differing(plain, button_icon(q)), 40);
    EXPECT_EQ(pixels_differing(other, button_icon(a)), 0);
    SendMessageA(app_frame_hwnd, WM_TIMER, TIMER_SWITCHBAR_BLINK, 0);
    EXPECT_EQ(switchbar_blink_phase(), 0);
    EXPECT_EQ(pixels_differing(plain, button_icon(q)), 0);
    // A second tick of the one-second timer starts nothing more.
    switchbar_blink_start();
    EXPECT_EQ(switchbar_blinking, 1);

    // Reading the query clears its activity; the next tick of timer 124 stops it.
    SendMessageA(app_frame_hwnd, WM_TIMER, TIMER_SWITCHBAR_BLINK, 0);
    win_activate_child(q->hwnd, 0);
    pump();
    EXPECT_EQ(q->activity, 0);
    SendMessageA(app_frame_hwnd, WM_TIMER, TIMER_SWITCHBAR_BLINK, 0);
    EXPECT_EQ(switchbar_blinking, 0);
    EXPECT_EQ(switchbar_blink_phase(), 0);
    EXPECT_FALSE(KillTimer(app_frame_hwnd, TIMER_SWITCHBAR_BLINK));
}

TEST_F(Switchbar, ATransferHalfwayFillsHalfItsButtonWhiteThenGreyOnceEnded)
{
    Window *w = create("Get bob notes.txt", WIN_KIND_DCC, 2);
    Window *a = create("#a", WIN_KIND_CHANNEL);
    ASSERT_TRUE(w && a);
    win_activate_child(a->hwnd, 0);
    pump();
    DccGet *get = dcc_get_create();
    ASSERT_TRUE(get);
    get->hwnd = w->hwnd;
    get->percent = 50;
    switchbar_redraw(nullptr);
    ASSERT_GT(w->buttonState[0], 0);
    // Drawing a running bar moves its redraw mark past the percent shown.
    EXPECT_EQ(get->switchbar_percent, 51);
    const RECT r = w->buttonRect;
    int inner = (r.right - 2) - (r.left + 1);
    int half = switchbar_progress_width(inner, 0, 50);
    EXPECT_EQ(half, inner / 2);
    // One row of the inner area above the icon and caption: the bar from the inner left edge.
    auto filled = [&](COLORREF colour) {
        HDC dc = GetDC(switchbar_hwnd);
        int n = 0, last = -1;
        for (int x = r.left; x < r.right; x++)
            if (GetPixel(dc, x, r.top + 2) == colour) {
                n++;
                last = x;
            }
        ReleaseDC(switchbar_hwnd, dc);
        EXPECT_EQ(last, n ? r.left + n : -1);
        return n;
    };
    ASSERT_NE(GetSysColor(COLOR_BTNFACE), RGB(255, 255, 255));
    EXPECT_EQ(filled(RGB(255, 255, 255)), half);
    EXPECT_EQ(filled(RGB(128, 128, 128)), 0);
    // Once the transfer has ended the bar is grey and the mark stays.
    get->switchbar_percent = -1;
    switchbar_redraw(nullptr);
    EXPECT_EQ(filled(RGB(128, 128, 128)), half);
    EXPECT_EQ(filled(RGB(255, 255, 255)), 0);
    EXPECT_EQ(get->switchbar_percent, -1);
    // A finished transfer fills the whole inner width.
    get->percent = 100;
    get->switchbar_percent = 0;
    switchbar_redraw(nullptr);
    EXPECT_EQ(filled(RGB(255, 255, 255)), inner);
}

TEST_F(Switchbar, AShortenedCaptionAndAStatusButtonShowTheirHints)
{
    const char *name = "#a-channel-whose-name-is-far-too-long-for-its-button";
    Window *longer = create(name, WIN_KIND_CHANNEL);
    Window *b = create("#b", WIN_KIND_CHANNEL);
    ASSERT_TRUE(longer && b);
    switchbar_redraw(nullptr);
    UpdateWindow(switchbar_hwnd);
    SetForegroundWindow(app_frame_hwnd);
    if (!win_program_active())
        GTEST_SKIP() << "the test frame could not come to the front";
    auto hover = [](Window *w) {
        tooltip_hide();
        SendMessageA(switchbar_hwnd, WM_MOUSEMOVE, 0,
                     MAKELPARAM((w->buttonRect.left + w->buttonRect.right) / 2, w->buttonRect.top + 5));
    };
    // The shortened caption is shown whole.
    EXPECT_EQ(longer->buttonState[2], 1);
    hover(longer);
    EXPECT_STREQ(tooltip_text(), name);
    EXPECT_GT(tooltip_countdown(), 0);
    // A caption shown whole has no hint.
    EXPECT_EQ(b->buttonState[2], 0);
    hover(b);
    EXPECT_EQ(tooltip_countdown(), 0);
    // A status button's hint is the connection's title.
    hover(status);
    char title[TOOLTIP_TEXT_SIZE];
    tooltip_prepare_text(irc_build_status_title(conn), title);
    EXPECT_STREQ(tooltip_text(), title);
    tooltip_hide();
}

TEST_F(Switchbar, ButtonsTooNarrowForTextGiveTheirCaptionAsAHint)
{
    option_set(OPT_SWITCHBAR_AUTO_ROWS, 0);
    std::vector<Window *> channels;
    for (const char *name : {"#a", "#b", "#c", "#d", "#e", "#f"})
        channels.push_back(create(name, WIN_KIND_CHANNEL));
    MoveWindow(switchbar_hwnd, 0, 0, 200, 29, TRUE);
    switchbar_redraw(nullptr);
    UpdateWindow(switchbar_hwnd);
    for (Window *w : channels) {
        ASSERT_TRUE(w);
        // The caption would start 21 pixels in and end 3 before the right edge.
        EXPECT_LE(w->buttonRect.right - w->buttonRect.left, 24) << w->name;
        EXPECT_EQ(w->buttonState[2], 1) << w->name;
    }
    // Wide enough again, short captions have none.
    MoveWindow(switchbar_hwnd, 0, 0, 1000, 29, TRUE);
    switchbar_redraw(nullptr);
    UpdateWindow(switchbar_hwnd);
    EXPECT_EQ(channels[0]->buttonState[2], 0);
}

int bar_paints = 0;
WNDPROC bar_proc_before = nullptr;

LRESULT CALLBACK counting_bar_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_PAINT)
        bar_paints++;
    return CallWindowProcA(bar_proc_before, window, message, wparam, lparam);
}

// What the bar shows, read back from the screen.
std::vector<COLORREF> bar_pixels()
{
    return screen_pixels(switchbar_hwnd, false);
}

// An open, a switch from the buttons or a close asks the bar for several redraws (the
// creation or hiding, the next window's activation, the focus): the bar paints once, when the
// messages are handled, and then shows what a full repaint would.
TEST_F(Switchbar, OpeningSwitchingOrClosingAWindowPaintsTheBarOnceAndLeavesNothingStale)
{
    Window *a = create("#a", WIN_KIND_CHANNEL);
    ASSERT_TRUE(a);
    const int a_id = a->id;
    bar_proc_before = (WNDPROC)SetWindowLongPtrA(switchbar_hwnd, GWLP_WNDPROC, (LONG_PTR)counting_bar_proc);
    const HWND a_hwnd = a->hwnd;
    Window *q = nullptr;
    const struct {
        const char *what;
        std::function<void()> step;
        std::function<bool()> done;
    } steps[] = {
        {"open #b", [&] { win_create("#b", WIN_KIND_CHANNEL, 0, 0, conn, nullptr); }},
        {"open a query behind", [&] { q = win_find_by_hwnd(win_create("bob", WIN_KIND_QUERY, 1, 0, conn, nullptr)); },
         [&] { return q != nullptr; }},
        {"activate the query from its button", [&] { click(q); }, [&] { return win_active == q->hwnd; }},
        {"minimise the active query from its button", [&] { click(q); },
         [&] { return IsIconic(q->hwnd) || !IsWindowVisible(q->hwnd); }},
        {"show the query again from its button", [&] { click(q); },
         [&] { return IsWindowVisible(q->hwnd) && !IsIconic(q->hwnd); }},
        {"close #a, the first channel", [&] { SendMessageA(a_hwnd, WM_CLOSE, 0, 0); }},
        {"close the active query", [] { SendMessageA(win_active, WM_CLOSE, 0, 0); }},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        bar_paints = 0;
        s.step();
        pump();
        if (s.done && !s.done()) {
            ADD_FAILURE() << "the step did not happen";
            break;
        }
        EXPECT_EQ(bar_paints, 1);
        const std::vector<COLORREF> shown = bar_pixels();
        RedrawWindow(switchbar_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        EXPECT_TRUE(shown == bar_pixels());
    }
    EXPECT_EQ(nullptr, win_find_by_id(a_id));
    SetWindowLongPtrA(switchbar_hwnd, GWLP_WNDPROC, (LONG_PTR)bar_proc_before);
}

// The hint marks of the buttons shown, by window id.
std::map<int, int> bar_hints()
{
    RECT client;
    GetClientRect(switchbar_hwnd, &client);
    std::map<int, int> hints;
    for (Window *w = win_list; w; w = w->next)
        if (w->buttonState[0] > 0 && w->buttonRect.top < client.bottom)
            hints[w->id] = w->buttonState[2];
    return hints;
}

// What the bar shows and the hint marks of its buttons are those of a full repaint.
void expect_as_a_full_repaint()
{
    const std::vector<COLORREF> shown = bar_pixels();
    const std::map<int, int> hints = bar_hints();
    RedrawWindow(switchbar_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_TRUE(shown == bar_pixels());
    EXPECT_EQ(hints, bar_hints());
}

constexpr UINT SWITCHBAR_HOVER_TIMER = 125;

// A change is drawn only where it shows: each step of the table, handled, leaves the bar as a
// full repaint draws it (after every step, or only at the end when the bar was drawn in parts
// all along). A button whose caption or look changed and was not drawn again, a button that
// moved, or the place of one that went, would show what was there before.
class SwitchbarChanges : public Switchbar {
protected:
    void run(int compare_each)
    {
        option_set(OPT_ATTENTION_COLOUR_MESSAGE, 5);
        option_set(OPT_SWITCHBAR_BLINK, 1);
        option_set(OPT_SWITCHBAR_AUTO_ROWS, 0);
        Window *a = create("#a", WIN_KIND_CHANNEL);
        Window *b = create("#b", WIN_KIND_CHANNEL);
        Window *c = create("#c", WIN_KIND_CHANNEL);
        Window *q = create("bob", WIN_KIND_QUERY, 1);
        Window *d = create("Get bob notes.txt", WIN_KIND_DCC, 2);
        // Behind a separator: a window of no connection.
        Window *urls = create("Urls List", WIN_KIND_URLS);
        ASSERT_TRUE(a && b && c && q && d && urls && urls->unbound);
        DccGet *get = dcc_get_create();
        ASSERT_TRUE(get);
        get->hwnd = d->hwnd;
        get->percent = 20;
        win_activate_child(a->hwnd, 0);
        pump();
        switchbar_redraw(nullptr);
        RedrawWindow(switchbar_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        const HWND b_hwnd = b->hwnd;
        const int row_height = option_get(OPT_SWITCHBAR_ROW_HEIGHT);
        std::vector<HWND> narrow;
        auto at = [](Window *w) { return MAKELPARAM(w->buttonRect.left + 4, w->buttonRect.top + 3); };
        const struct {
            const char *what;
            std::function<void()> step;
        } steps[] = {
            {"a caption changes",
             [&] {
                 buf_copy(q->name, "carol");
                 switchbar_redraw(nullptr);
             }},
            {"a caption changes unasked while the next button is drawn, then the bar is redrawn",
             [&] {
                 buf_copy(a->name, "#aa");
                 switchbar_redraw(b);
                 pump();
                 switchbar_redraw(nullptr);
             }},
            {"a caption grows too long for its button",
             [&] {
                 buf_copy(c->name, "#c-whose-name-is-far-too-long-for-any-button-of-this-bar");
                 switchbar_redraw(nullptr);
             }},
            {"unread messages colour a caption",
             [&] {
                 b->activity = 1;
                 switchbar_redraw(nullptr);
             }},
            {"another window is activated", [&] { win_activate_child(b->hwnd, 0); }},
            {"the pointer rests on a button",
             [&] {
                 SendMessageA(switchbar_hwnd, WM_MOUSEMOVE, 0, at(c));
                 // Its timer would take the pointer off the button when it is not over the bar.
                 KillTimer(switchbar_hwnd, SWITCHBAR_HOVER_TIMER);
                 switchbar_redraw(nullptr);
             }},
            {"the pointer leaves the buttons",
             [&] {
                 SendMessageA(switchbar_hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(790, 3));
                 switchbar_redraw(nullptr);
             }},
            {"a transfer moves on",
             [&] {
                 get->percent = 70;
                 switchbar_redraw(nullptr);
             }},
            {"an unread query blinks tinted",
             [&] {
                 q->activity = 1;
                 switchbar_blink_start();
                 SendMessageA(app_frame_hwnd, WM_TIMER, TIMER_SWITCHBAR_BLINK, 0);
                 // The tint stays: the next tick would take it off.
                 KillTimer(app_frame_hwnd, TIMER_SWITCHBAR_BLINK);
             }},
            {"a channel opens before the query, moving the buttons after it",
             [&] { win_create("#d", WIN_KIND_CHANNEL, 0, 0, conn, nullptr); }},
            {"a channel in the middle closes, moving the buttons after it",
             [&] { SendMessageA(b_hwnd, WM_CLOSE, 0, 0); }},
            {"the group folds into the status button", [&] { switchbar_toggle_window(status->hwnd); }},
            {"the group opens again", [&] { switchbar_toggle_window(status->hwnd); }},
            {"low rows: the icons stand out of their buttons",
             [&] {
                 option_set(OPT_SWITCHBAR_ROW_HEIGHT, 20);
                 switchbar_redraw(nullptr);
             }},
            {"the blink takes its tint off an icon taller than its button",
             [&] {
                 SendMessageA(app_frame_hwnd, WM_TIMER, TIMER_SWITCHBAR_BLINK, 0);
                 KillTimer(app_frame_hwnd, TIMER_SWITCHBAR_BLINK);
             }},
            {"rows as high as before",
             [&] {
                 option_set(OPT_SWITCHBAR_ROW_HEIGHT, row_height);
                 switchbar_redraw(nullptr);
             }},
            {"the bar narrows: the buttons have no room for captions, the last have none in its row",
             [&] {
                 for (const char *name : {"#e", "#f", "#g", "#h", "#i", "#j", "#k", "#l", "#m", "#n"})
                     narrow.push_back(win_create(name, WIN_KIND_CHANNEL, 0, 0, conn, nullptr));
                 MoveWindow(switchbar_hwnd, 0, 0, 260, 29, TRUE);
                 switchbar_redraw(nullptr);
             }},
            {"a channel among buttons that look alike closes: one comes into the row, never drawn",
             [&] {
                 // The button that comes into the row looks as the one that was there.
                 Window *first_out = nullptr;
                 for (HWND h : narrow)
                     if (Window *w = win_find_by_hwnd(h); w && !first_out && w->buttonRect.top >= 29)
                         first_out = w;
                 ASSERT_TRUE(first_out && first_out->hwnd != narrow.back());
                 SendMessageA(narrow[2], WM_CLOSE, 0, 0);
                 pump();
                 EXPECT_LT(first_out->buttonRect.top, 29);
             }},
            {"the active channel among them closes", [&] { SendMessageA(win_active, WM_CLOSE, 0, 0); }},
        };
        for (const auto &s : steps) {
            SCOPED_TRACE(s.what);
            s.step();
            pump();
            if (compare_each)
                expect_as_a_full_repaint();
        }
        expect_as_a_full_repaint();
    }
};

TEST_F(SwitchbarChanges, EachShowsWhatAFullRepaintDraws)
{
    run(1);
}

TEST_F(SwitchbarChanges, ARunOfThemDrawnInPartsShowsWhatAFullRepaintDraws)
{
    run(0);
}

// A redraw asks to draw again only the buttons that look otherwise now, nothing when none
// does: with hundreds of windows the bar was drawn whole on every open.
TEST_F(Switchbar, ARedrawAsksOnlyForTheButtonsThatChanged)
{
    option_set(OPT_ATTENTION_COLOUR_MESSAGE, 5);
    Window *a = create("#a", WIN_KIND_CHANNEL);
    Window *b = create("#b", WIN_KIND_CHANNEL);
    Window *c = create("#c", WIN_KIND_CHANNEL);
    Window *d = create("#d", WIN_KIND_CHANNEL);
    ASSERT_TRUE(a && b && c && d);
    win_activate_child(a->hwnd, 0);
    pump();
    switchbar_redraw(nullptr);
    RedrawWindow(switchbar_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const struct {
        const char *what;
        std::function<void()> step;
        std::vector<Window *> changed;
    } steps[] = {
        {"nothing changed", [] {}, {}},
        {"unread messages in #c", [&] { c->activity = 1; }, {c}},
        {"a caption of #b", [&] { buf_copy(b->name, "#bb"); }, {b}},
        {"#d activated instead of #a",
         [&] {
             win_active = d->hwnd;
         },
         {a, d}},
    };
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        bars_paint_deferred = 1;
        switchbar_redraw(nullptr);
        bars_paint_deferred = 0;
        GetUpdateRgn(switchbar_hwnd, region, FALSE);
        for (Window *w : {status, a, b, c, d}) {
            // The inside of a button: the places drawn again reach a little into their neighbours.
            RECT inside = w->buttonRect;
            InflateRect(&inside, -3, -3);
            const bool asked = RectInRegion(region, &inside) != 0;
            const bool changed = std::find(s.changed.begin(), s.changed.end(), w) != s.changed.end();
            EXPECT_EQ(changed, asked) << w->name;
        }
        UpdateWindow(switchbar_hwnd);
        expect_as_a_full_repaint();
    }
    DeleteObject(region);
}

}  // namespace
