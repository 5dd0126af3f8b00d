// Windows closing, moving between the frame and the desktop, and activating, in a frame
// whose procedure runs the program's menu commands: the automatic arrangement after a
// close or a restore, list rows and registrations that survive a move, the bar refresh
// message, the activation bookkeeping and the keys and edit changes a window handles.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/trace.h"
#include "core/text.h"
#include "display/colour.h"
#include "display/services.h"
#include "events/mainmenu.h"
#include "events/services.h"
#include "extensions/services.h"
#include "irc/services.h"
#include "net/services.h"
#include "app/attention.h"
#include "app/app.h"
#include "app/childwin.h"
#include "app/frame.h"
#include "app/menu.h"
#include "app/services.h"
#include "app/draw.h"
#include "win/textsel_state.h"
#include "app/switchbar.h"
#include "app/toolbarcmd.h"
#include "win/window.h"
#include "app/winlayout.h"
#include "app/winpos.h"
#include "app/winservices.h"

#include "child_fixture.h"

namespace {

constexpr UINT MOVES_MSG_KEY = 0x8040;
constexpr UINT MSG_MAXIMISED_REFRESH = 0x8065;

struct Posted {
    WPARAM wparam;
    LPARAM lparam;
};
std::vector<Posted> bar_refreshes;
int maximised_refreshes = 0;

// The frame runs the program's menu commands (tiling, cascading) and notes the bar and
// maximised-frame refreshes it is sent.
LRESULT CALLBACK moves_frame_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_COMMAND && frame_on_command(window, wparam, lparam))
        return 0;
    if (message == MSG_BAR_REFRESH) {
        bar_refreshes.push_back({wparam, lparam});
        return 0;
    }
    if (message == MSG_MAXIMISED_REFRESH) {
        ++maximised_refreshes;
        return 0;
    }
    return DefFrameProcA(window, app_mdi_client_hwnd, message, wparam, lparam);
}

RECT rect_in_client(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, app_mdi_client_hwnd, (POINT *)&r, 2);
    return r;
}

long area(const RECT &r)
{
    return (long)(r.right - r.left) * (r.bottom - r.top);
}

std::vector<std::string> rows_of(HWND list)
{
    std::vector<std::string> rows;
    const int count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) {
        char text[BUF_LINE] = "";
        SendMessageA(list, LB_GETTEXT, i, (LPARAM)text);
        rows.push_back(text);
    }
    return rows;
}

std::vector<int> selected_rows(HWND list)
{
    std::vector<int> rows;
    const int count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; ++i)
        if (SendMessageA(list, LB_GETSEL, i, 0) > 0)
            rows.push_back(i);
    return rows;
}

int calls_of(const char *name)
{
    int n = 0;
    for (const std::string &c : trace_calls())
        if (c == name)
            ++n;
    return n;
}


// The DCC transfer of the move test; the DCC code points its transfers at a re-created
// window the same way.
DccSend *moving_send = nullptr;
void follow_send(HWND old_window, HWND new_window)
{
    if (moving_send && moving_send->hwnd == old_window)
        moving_send->hwnd = new_window;
}

class WindowMoves : public ChildFrame {
protected:
    WindowMoves() : ChildFrame("QuibWindowMovesTestFrame", "moves", moves_frame_proc) {}

    void before_frame() override
    {
        bar_refreshes.clear();
        maximised_refreshes = 0;
        bar_refresh_counter = 0;
        winpos_cascade_frame = 0;
    }

    void TearDown() override
    {
        moving_send = nullptr;
        dcc_sends = nullptr;
        win_hotlink_window = nullptr;
        win_hotlink_text[0] = 0;
        ChildFrame::TearDown();
        // After the windows are gone, so their drop targets are revoked while OLE is up;
        // here and not in the test, so a failed assertion leaves no OLE behind either.
        if (ole_up)
            OleUninitialize();
        ole_up = false;
    }

    bool ole_up = false;

    // Shows the window normally, activates it and puts the focus in its edit box.
    void typing_into(Window *w)
    {
        ShowWindow(w->hwnd, SW_SHOWNORMAL);
        SendMessageA(app_mdi_client_hwnd, WM_MDIACTIVATE, (WPARAM)w->hwnd, 0);
        pump();
        SetFocus(w->editHwnd);
    }

    Window *channel_with_rows(const char *name, const std::vector<const char *> &rows)
    {
        Window *c = create(name, WIN_KIND_CHANNEL);
        if (!c || !c->listHwnd)
            return nullptr;
        for (const char *row : rows)
            SendMessageA(c->listHwnd, LB_ADDSTRING, 0, (LPARAM)row);
        return c;
    }
};

// With automatic tiling on, closing one of three tiled channels tiles the other two over
// the whole client area; without it they stay where they were.
TEST_F(WindowMoves, ClosingAWindowReappliesTheAutomaticArrangement)
{
    for (int tiling : {1, 0}) {
        option_set(OPT_AUTO_TILE, tiling);
        option_set(OPT_AUTO_CASCADE, 0);
        Window *a = create("#a", WIN_KIND_CHANNEL);
        Window *b = create("#b", WIN_KIND_CHANNEL);
        Window *c = create("#c", WIN_KIND_CHANNEL);
        ASSERT_TRUE(a && b && c);
        HWND ha = a->hwnd, hb = b->hwnd;
        win_tile(0);
        pump();
        const RECT before_a = rect_in_client(ha);
        maximised_refreshes = 0;
        SendMessageA(c->hwnd, WM_CLOSE, 0, 0);
        pump();
        ASSERT_FALSE(win_find_by_name("#c", nullptr)) << tiling;
        EXPECT_EQ(1, maximised_refreshes) << tiling;
        RECT client;
        GetClientRect(app_mdi_client_hwnd, &client);
        const RECT ra = rect_in_client(ha), rb = rect_in_client(hb);
        RECT both;
        UnionRect(&both, &ra, &rb);
        if (tiling) {
            // Each takes half the client area, give or take the tiler's rounding.
            EXPECT_EQ(client.right, both.right - both.left);
            EXPECT_LE(client.bottom - 2, both.bottom - both.top);
            EXPECT_GT(area(ra), area(client) * 45 / 100);
            EXPECT_GT(area(rb), area(client) * 45 / 100);
        } else {
            EXPECT_TRUE(EqualRect(&before_a, &ra));
            EXPECT_LT(area(ra) + area(rb), area(client));
        }
        app_exit_mode = EXIT_END;
        win_close_all();
        app_exit_mode = EXIT_RUNNING;
        pump();
    }
}

// Bringing a minimised window back re-tiles it with the others.
TEST_F(WindowMoves, RestoringAMinimisedWindowReappliesTheAutomaticArrangement)
{
    option_set(OPT_SWITCHBAR_SHOWN, 0);
    option_set(OPT_TREEBAR_SHOWN, 0);
    option_set(OPT_AUTO_TILE, 1);
    Window *a = create("#a", WIN_KIND_CHANNEL);
    Window *b = create("#b", WIN_KIND_CHANNEL);
    ASSERT_TRUE(a && b);
    ShowWindow(b->hwnd, SW_MINIMIZE);
    win_tile(0);
    pump();
    ASSERT_TRUE(IsIconic(b->hwnd));
    EXPECT_NE(0, win_activate_child(b->hwnd, 0));
    pump();
    ASSERT_FALSE(IsIconic(b->hwnd));
    RECT client;
    GetClientRect(app_mdi_client_hwnd, &client);
    EXPECT_GT(area(rect_in_client(a->hwnd)), area(client) * 45 / 100);
    EXPECT_GT(area(rect_in_client(b->hwnd)), area(client) * 45 / 100);
}

// A channel with five nicks keeps its rows and their selection on the desktop and back in
// the frame, and its pane stays subclassed.
TEST_F(WindowMoves, AChannelMovedToTheDesktopAndBackKeepsItsNickRows)
{
    const std::vector<std::string> nicks = {"@alice", "+bob", "carol", "dave", "erin"};
    Window *c = channel_with_rows("#rows", {"@alice", "+bob", "carol", "dave", "erin"});
    ASSERT_TRUE(c);
    SendMessageA(c->listHwnd, LB_SETSEL, TRUE, 1);
    SendMessageA(c->listHwnd, LB_SETSEL, TRUE, 3);
    ASSERT_EQ(nicks, rows_of(c->listHwnd));

    HWND desktop = win_set_desktop(c->hwnd, 0);
    pump();
    ASSERT_TRUE(desktop);
    ASSERT_EQ(0, win_is_mdi_child(desktop));
    ASSERT_EQ(c, win_find_by_hwnd(desktop));
    EXPECT_EQ(nicks, rows_of(c->listHwnd));
    EXPECT_EQ((std::vector<int>{1, 3}), selected_rows(c->listHwnd));

    HWND back = win_set_desktop(desktop, 1);
    pump();
    ASSERT_TRUE(back);
    ASSERT_NE(0, win_is_mdi_child(back));
    EXPECT_EQ(nicks, rows_of(c->listHwnd));
    EXPECT_EQ((std::vector<int>{1, 3}), selected_rows(c->listHwnd));
    EXPECT_EQ((LONG_PTR)pane_subclass_proc, GetWindowLongPtrA(c->paneHwnd, GWLP_WNDPROC));
    EXPECT_NE(nullptr, c->paneProc);
}

// The other list windows move their rows too.
TEST_F(WindowMoves, ListWindowsKeepTheirRowsWhenMoved)
{
    const struct {
        const char *name;
        int kind;
    } cases[] = {{"Urls List", WIN_KIND_URLS}, {"Notify List", WIN_KIND_NOTIFY}, {"Links List", WIN_KIND_LINKS}};
    for (const auto &k : cases) {
        Window *w = create(k.name, k.kind);
        ASSERT_TRUE(w && w->listHwnd) << k.name;
        for (const char *row : {"one", "two", "three"})
            SendMessageA(w->listHwnd, LB_ADDSTRING, 0, (LPARAM)row);
        const std::vector<std::string> before = rows_of(w->listHwnd);
        HWND moved = win_set_desktop(w->hwnd, -1);
        pump();
        ASSERT_EQ(w, win_find_by_hwnd(moved)) << k.name;
        EXPECT_EQ(before, rows_of(w->listHwnd)) << k.name;
    }
}

// The drop target of the re-created window belongs to the kept record, registered once,
// and no log session is opened or closed for the temporary record of the move.
TEST_F(WindowMoves, AMoveLeavesOneDropTargetAndNoLogSessionBehind)
{
    // Drop targets register only where OLE is set up, as the program does at start.
    ole_up = SUCCEEDED(OleInitialize(nullptr));
    ASSERT_TRUE(ole_up);
    // The channel logs into the fixture's folder of the test's own.
    option_set(OPT_AUTOLOG_CHANNELS, 1);
    auto file_text = [](const char *path) {
        std::string text;
        if (FILE *f = fopen(path, "rb")) {
            char chunk[512];
            size_t n;
            while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0)
                text.append(chunk, n);
            fclose(f);
        }
        return text;
    };

    Window *c = create("#drop", WIN_KIND_CHANNEL);
    ASSERT_TRUE(c);
    ASSERT_EQ(1, c->logOn);
    char log_path[BUF_PATH];
    buf_copy(log_path, c->logPath);
    const std::string logged = file_text(log_path);
    ASSERT_FALSE(logged.empty());

    trace_notes_clear();
    trace_calls_clear();
    HWND moved = win_set_desktop(c->hwnd, 0);
    pump();
    ASSERT_EQ(c, win_find_by_hwnd(moved));
    // The kept record's session goes on: nothing was opened or closed in the file.
    EXPECT_EQ(1, c->logOn);
    EXPECT_EQ(logged, file_text(log_path));

    // The kept record holds the new window's target; the system refuses a second one.
    ASSERT_NE(nullptr, c->dropTarget);
    EXPECT_EQ(DRAGDROP_E_ALREADYREGISTERED, RegisterDragDrop(moved, c->dropTarget));

    SendMessageA(moved, WM_CLOSE, 0, 0);
    pump();
    EXPECT_NE(logged, file_text(log_path));
}

// A transfer window shows its buttons again once it stands in its new place.
TEST_F(WindowMoves, AMovedTransferWindowRefreshesItsButtons)
{
    win_holder_add_replacer(follow_send);
    Window *d = create("Send bob file.txt", WIN_KIND_DCC, 1);
    ASSERT_TRUE(d);
    DccSend send{};
    send.hwnd = d->hwnd;
    send.failed = 1;  // a failed send offers to send again
    dcc_sends = &send;
    moving_send = &send;
    HWND moved = win_set_desktop(d->hwnd, -1);
    pump();
    ASSERT_EQ(d, win_find_by_hwnd(moved));
    EXPECT_EQ(moved, send.hwnd);
    HWND resend = GetDlgItem(moved, 119);
    ASSERT_TRUE(resend);
    EXPECT_TRUE(GetWindowLongA(resend, GWL_STYLE) & WS_VISIBLE);
    char caption[64] = "";
    GetWindowTextA(resend, caption, sizeof caption);
    EXPECT_STREQ("&Resend", caption);
    dcc_sends = nullptr;
}

// Activation: a maximised window with a bar shown tells the frame which window to select
// in the treebar and counts the post; so does a close.
TEST_F(WindowMoves, BarRefreshesCarryTheWindowAndAreCounted)
{
    option_set(OPT_SWITCHBAR_SHOWN, 1);
    Window *a = create("#a", WIN_KIND_CHANNEL);
    Window *b = create("#b", WIN_KIND_CHANNEL);
    ASSERT_TRUE(a && b);
    SendMessageA(app_mdi_client_hwnd, WM_MDIMAXIMIZE, (WPARAM)b->hwnd, 0);
    pump();
    ASSERT_TRUE(IsZoomed(b->hwnd));
    win_active = a->hwnd;
    b->wasActivated = 0;
    bar_refreshes.clear();
    bar_refresh_counter = 0;
    win_on_activate(b->hwnd);
    ASSERT_EQ(1, bar_refresh_counter);
    pump();
    // Every post is counted; the activation's own names the window for the treebar.
    EXPECT_EQ((size_t)bar_refresh_counter, bar_refreshes.size());
    ASSERT_FALSE(bar_refreshes.empty());
    EXPECT_EQ(0u, bar_refreshes[0].wparam);
    EXPECT_EQ((LPARAM)b->hwnd, bar_refreshes[0].lparam);

    bar_refreshes.clear();
    bar_refresh_counter = 0;
    SendMessageA(a->hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(1, bar_refresh_counter);
    pump();
    EXPECT_EQ((size_t)bar_refresh_counter, bar_refreshes.size());
    ASSERT_FALSE(bar_refreshes.empty());
    EXPECT_EQ(0, bar_refreshes[0].lparam);
}

// Activation clears the window's attention, hands its connection to the windows that
// follow the active one, tells the services in order and clears wasActivated afterwards.
TEST_F(WindowMoves, ActivationKeepsItsBookkeeping)
{
    ServerConnection *other = (ServerConnection *)calloc(1, sizeof(ServerConnection));
    conn->next = other;
    Window *s = create("Status Window", WIN_KIND_STATUS, 0, other);
    Window *urls = create("Urls List", WIN_KIND_URLS, 0, conn);
    Window *c = create("#mine", WIN_KIND_CHANNEL, 0, other);
    ASSERT_TRUE(s && urls && c);
    ASSERT_EQ(1, urls->followsActive);
    urls->connection = conn;
    c->activity = 2;
    win_active = s->hwnd;
    c->wasActivated = 0;
    win_hotlink_window = s->hwnd;
    strcpy(win_hotlink_text, "https://example.org/");
    // A script timer that follows the active connection, bound to none yet.
    ScriptTimer follower{};
    follower.follow_active = 1;
    follower.offline = 1;
    ScriptTimer *saved_timers = script_timers;
    script_timers = &follower;
    trace_calls_clear();
    // Caption painting is built: it joins the record of calls to show its place.
    draw_caption_observer = [](HWND) { trace_call("win_paint_caption"); };
    switchbar_redraw_observer = [](Window *) { trace_call("switchbar_redraw"); };
    toolbar_sync_observer = [](const char *name) { trace_call(name); };
    treebar_sync_observer = [](HWND, int) { trace_call("treebar_sync"); };
    textsel_end_observer = [] { trace_call("textsel_end"); };
    // The Connect and Disconnect items are built: their look at the menu shows their place.
    static const MainMenuSeam noting_menu = {[]() -> HMENU {
                                                 trace_call("menu_update_connect_items");
                                                 return nullptr;
                                             },
                                             mainmenu_system_seam()->redraw,
                                             mainmenu_system_seam()->shift_down,
                                             mainmenu_system_seam()->active_child,
                                             mainmenu_system_seam()->window_title,
                                             mainmenu_system_seam()->activate,
                                             mainmenu_system_seam()->bring_to_front,
                                             mainmenu_system_seam()->layout};
    mainmenu_set_seam(&noting_menu);
    attention_observer = [](const char *call) { trace_call(call); };
    win_on_activate(c->hwnd);
    mainmenu_set_seam(nullptr);
    draw_caption_observer = nullptr;
    switchbar_redraw_observer = nullptr;
    toolbar_sync_observer = nullptr;
    treebar_sync_observer = nullptr;
    textsel_end_observer = nullptr;
    script_timers = saved_timers;
    EXPECT_NE(nullptr, follower.connection);
    EXPECT_EQ(conn_get_current(), follower.connection);
    EXPECT_EQ(c->hwnd, win_active);
    // Activation forgets the hotlink the pointer was on.
    EXPECT_EQ(nullptr, win_hotlink_window);
    EXPECT_STREQ("", win_hotlink_text);
    EXPECT_EQ(0, c->activity);
    EXPECT_EQ(other, urls->connection);
    EXPECT_EQ(1, c->wasActivated);
    const std::vector<std::string> steps = {"textsel_end",
                                            "flash_stop",
                                            "toolbar_sync_connect_button", "menu_update_connect_items",
                                            "tray_set_icon", "win_paint_caption",
                                            "switchbar_redraw", "treebar_sync"};
    std::vector<std::string> seen;
    for (const std::string &name : trace_calls())
        if (std::find(steps.begin(), steps.end(), name) != steps.end() &&
            std::find(seen.begin(), seen.end(), name) == seen.end())
            seen.push_back(name);
    EXPECT_EQ(steps, seen);
    pump();
    EXPECT_EQ(0, c->wasActivated);

    // The same window again, already handled: only the focus is put back.
    win_on_activate(c->hwnd);
    c->wasActivated = 1;
    trace_calls_clear();
    win_on_activate(c->hwnd);
    EXPECT_EQ(0, calls_of("flash_stop"));
    attention_observer = nullptr;
}

// Activating another window closes the colour popup of the one left behind.
TEST_F(WindowMoves, ActivationClosesTheColourPopup)
{
    Window *s = create("Status Window", WIN_KIND_STATUS, 0, conn);
    Window *c = create("#mine", WIN_KIND_CHANNEL, 0, conn);
    ASSERT_TRUE(s && c && s->editHwnd);
    ASSERT_EQ(1, colour_popup_open(s->editHwnd, 1));
    win_on_activate(c->hwnd);
    EXPECT_FALSE(colour_popup_is_open());
    colour_popup_close();
}

// Page Down with Ctrl scrolls one line, without it a page; Home and End go to the ends; an
// empty buffer does not move; a scroll from outside the text scroll bar moves the focused
// list box's selection instead.
TEST_F(WindowMoves, ScrollKeysMoveTheTextOrTheList)
{
    Window *s = create("Status Window", WIN_KIND_STATUS);
    ASSERT_TRUE(s);
    s->lineCount = 200;
    win_update_scroll_range(s, 1);
    ASSERT_GT(s->scrollMax, 100);
    const int step = s->lineHeight > 0 ? s->lineHeight : 1;
    int page = (s->textRect.bottom - s->textRect.top) / step;
    if (page < 1)
        page = 1;
    const struct {
        int key;
        bool ctrl;
        int want;
    } keys[] = {{VK_HOME, false, 0},     {VK_NEXT, true, 1}, {VK_NEXT, false, 1 + page},
                {VK_PRIOR, true, page},  {VK_PRIOR, false, 0}, {VK_PRIOR, true, 0},
                {VK_END, false, -1}};
    for (const auto &k : keys) {
        HeldKeys held(k.ctrl ? std::vector<int>{VK_CONTROL} : std::vector<int>{});
        SendMessageA(s->hwnd, MOVES_MSG_KEY, k.key, 0);
        EXPECT_EQ(k.want < 0 ? s->scrollMax : k.want, s->scrollPos) << k.key << " ctrl " << k.ctrl;
    }

    s->lineCount = 0;
    win_update_scroll_range(s, 0);
    for (int key : {VK_NEXT, VK_END, VK_PRIOR}) {
        SendMessageA(s->hwnd, MOVES_MSG_KEY, key, 0);
        EXPECT_EQ(0, s->scrollPos) << key;
    }

    Window *c = channel_with_rows("#list", {"a", "b", "c", "d", "e"});
    ASSERT_TRUE(c);
    SetFocus(c->listHwnd);
    SendMessageA(c->listHwnd, LB_SETCARETINDEX, 0, 0);
    const int before = c->scrollPos;
    SendMessageA(c->hwnd, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ((std::vector<int>{1}), selected_rows(c->listHwnd));
    SendMessageA(c->hwnd, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ((std::vector<int>{4}), selected_rows(c->listHwnd));
    EXPECT_EQ(before, c->scrollPos);
}

// A one-line edit box that now holds two lines (pasted) submits them; the 400th character
// beeps; a growing box asks for a re-layout.
TEST_F(WindowMoves, EditChangesSubmitPastedLinesAndBeepAtTheLimit)
{
    option_set(OPT_EDITBOX_MODE, 0);
    Window *q = create("Nick", WIN_KIND_QUERY, 1);
    ASSERT_TRUE(q && q->editHwnd);
    ASSERT_EQ(0, q->editMultiline);
    typing_into(q);
    ASSERT_EQ(q->editHwnd, GetFocus());
    auto change = [&](HWND edit) {
        SendMessageA(q->hwnd, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(edit), EN_CHANGE), (LPARAM)edit);
    };

    // Pasting replaces the selection; the box tells its window of the change itself, and once
    // it holds two lines they are sent, each as a line of its own, and the box empties.
    auto said = [] {
        std::vector<std::string> out;
        for (const std::string &n : trace_notes())
            if (n.compare(0, 8, "win_say\t") == 0)
                out.push_back(n.substr(8));
        return out;
    };
    SetWindowTextA(q->editHwnd, "");
    trace_notes_clear();
    SendMessageA(q->editHwnd, EM_REPLACESEL, TRUE, (LPARAM) "one line");
    EXPECT_TRUE(said().empty());
    EXPECT_EQ(8, GetWindowTextLengthA(q->editHwnd));
    SendMessageA(q->editHwnd, EM_REPLACESEL, TRUE, (LPARAM) "\r\nsecond line");
    EXPECT_EQ((std::vector<std::string>{"one line", "second line"}), said());
    EXPECT_EQ(0, GetWindowTextLengthA(q->editHwnd));

    const struct {
        int length;
        int beeps;
    } lengths[] = {{399, 0}, {400, 1}};
    for (const auto &l : lengths) {
        std::string text(l.length, 'x');
        SetWindowTextA(q->editHwnd, text.c_str());
        beeps = 0;
        change(q->editHwnd);
        EXPECT_EQ(l.beeps, beeps) << l.length;
    }

    option_set(OPT_EDITBOX_MODE, 2);
    Window *g = create("Other", WIN_KIND_QUERY, 1);
    ASSERT_TRUE(g && g->editHwnd);
    ASSERT_EQ(2, g->editMultiline);
    typing_into(g);
    SetWindowTextA(g->editHwnd, "grows");
    SendMessageA(g->hwnd, WM_COMMAND, MAKEWPARAM(WIN_ID_EDIT, EN_CHANGE), (LPARAM)g->editHwnd);
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, g->hwnd, WIN_MSG_LAYOUT, WIN_MSG_LAYOUT, PM_REMOVE));
    EXPECT_EQ((LPARAM)WIN_LAYOUT_EDIT_GREW, msg.lParam);
}

// Only the window that holds a hotlink shows the hand cursor, and only while the pointer is on
// its text; leaving puts the old cursor back.
TEST_F(WindowMoves, TheHotlinkWindowShowsTheHandCursor)
{
    Window *a = create("#a", WIN_KIND_CHANNEL);
    Window *b = create("#b", WIN_KIND_CHANNEL);
    ASSERT_TRUE(a && b && a->paneHwnd);
    win_activate_child(a->hwnd, 1);
    pump();
    RECT r;
    GetClientRect(a->paneHwnd, &r);
    POINT on = {r.right / 2, r.bottom / 2};
    ClientToScreen(a->paneHwnd, &on);
    SetCursorPos(on.x, on.y);
    // The text pane lets the pointer through to its window.
    HWND under = WindowFromPoint(on);
    if (under != a->paneHwnd && under != a->hwnd)
        GTEST_SKIP() << "the pointer cannot be placed over the text here";
    HCURSOR hand = LoadCursorA(nullptr, (LPCSTR)IDC_HAND);
    SetCursor(LoadCursorA(nullptr, (LPCSTR)IDC_ARROW));

    win_hotlink_window = a->hwnd;
    strcpy(win_hotlink_text, "https://example.org/");
    SendMessageA(b->hwnd, WM_SETCURSOR, (WPARAM)b->hwnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    const HCURSOR arrow = GetCursor();
    ASSERT_NE(hand, arrow);
    EXPECT_EQ(1, (int)SendMessageA(a->hwnd, WM_SETCURSOR, (WPARAM)a->hwnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_EQ(hand, GetCursor());
    EXPECT_EQ(1, win_update_link_cursor(0));
    EXPECT_EQ(a->hwnd, win_hotlink_window);

    // The pointer off the text: the hotlink goes and the cursor it replaced comes back, once.
    POINT off = {0, 0};
    ClientToScreen(app_frame_hwnd, &off);
    SetCursorPos(off.x + 1, off.y + 1);
    EXPECT_EQ(1, win_update_link_cursor(0));
    EXPECT_EQ(arrow, GetCursor());
    EXPECT_EQ(nullptr, win_hotlink_window);
    EXPECT_STREQ("", win_hotlink_text);
    EXPECT_EQ(0, win_update_link_cursor(0));

    // A reset forgets the hotlink even with the pointer still on it.
    SetCursorPos(on.x, on.y);
    win_hotlink_window = a->hwnd;
    strcpy(win_hotlink_text, "https://example.org/");
    EXPECT_EQ(1, win_update_link_cursor(0));
    EXPECT_EQ(1, win_update_link_cursor(1));
    EXPECT_EQ(arrow, GetCursor());
    EXPECT_EQ(nullptr, win_hotlink_window);
    // Over the window's edit box the pointer is off the text too.
    RECT er;
    ASSERT_TRUE(a->editHwnd && GetWindowRect(a->editHwnd, &er));
    SetCursorPos((er.left + er.right) / 2, (er.top + er.bottom) / 2);
    win_hotlink_window = a->hwnd;
    strcpy(win_hotlink_text, "https://example.org/");
    EXPECT_EQ(0, win_update_link_cursor(0));
    EXPECT_EQ(nullptr, win_hotlink_window);
    // With no hotlink window a reset still clears a stray text.
    strcpy(win_hotlink_text, "left over");
    EXPECT_EQ(0, win_update_link_cursor(1));
    EXPECT_STREQ("", win_hotlink_text);
}

// The frame and desktop windows take the transparency; a window inside the frame fades
// with it and gets no layer of its own.
TEST_F(WindowMoves, TransparencyFadesTheFrameAndDesktopWindowsOnly)
{
    typedef BOOL(WINAPI * GetLayered)(HWND, COLORREF *, BYTE *, DWORD *);
    GetLayered get = (GetLayered)(void *)GetProcAddress(GetModuleHandleA("user32.dll"), "GetLayeredWindowAttributes");
    if (!get)
        GTEST_SKIP() << "no layered windows here";
    Window *inside = create("#inside", WIN_KIND_CHANNEL);
    option_set(OPT_QUERY_IN_FRAME, 0);
    Window *outside = create("Nick", WIN_KIND_QUERY, 1);
    ASSERT_TRUE(inside && outside);
    ASSERT_EQ(0, win_is_mdi_child(outside->hwnd));
    auto alpha_of = [&](HWND h) {
        BYTE alpha = 0;
        DWORD flags = 0;
        COLORREF key = 0;
        if (!(GetWindowLongPtrA(h, GWL_EXSTYLE) & WS_EX_LAYERED) || !get(h, &key, &alpha, &flags))
            return -1;
        return (int)alpha;
    };
    option_set(OPT_TRANSPARENCY, 75);
    win_apply_transparency(app_frame_hwnd, 0);
    EXPECT_EQ(63, alpha_of(app_frame_hwnd));
    option_set(OPT_TRANSPARENCY, 1);
    win_apply_transparency(nullptr, 1);
    EXPECT_EQ(252, alpha_of(app_frame_hwnd));
    EXPECT_EQ(252, alpha_of(outside->hwnd));
    EXPECT_EQ(-1, alpha_of(inside->hwnd));
    option_set(OPT_TRANSPARENCY, 0);
    win_apply_transparency(nullptr, 1);
    EXPECT_EQ(-1, alpha_of(app_frame_hwnd));
    EXPECT_EQ(-1, alpha_of(outside->hwnd));
}

// Reading a minimised window's title, as a caption redraw does, puts its attention frame
// back.
TEST_F(WindowMoves, ReadingTheTitleRedrawsTheAttentionFrame)
{
    option_set(OPT_SWITCHBAR_SHOWN, 0);
    option_set(OPT_TREEBAR_SHOWN, 0);
    option_set(OPT_ATTENTION_COLOUR_MESSAGE, 5);
    Window *a = create("#a", WIN_KIND_CHANNEL);
    Window *b = create("#b", WIN_KIND_CHANNEL);
    ASSERT_TRUE(a && b);
    ShowWindow(b->hwnd, SW_MINIMIZE);
    pump();
    ASSERT_TRUE(IsIconic(b->hwnd) && IsWindowVisible(b->hwnd));
    b->activity = 1;
    const COLORREF blank = RGB(1, 2, 3);
    HDC dc = GetWindowDC(b->hwnd);
    SetPixel(dc, 1, 1, blank);
    ASSERT_EQ(blank, GetPixel(dc, 1, 1));
    char title[64];
    SendMessageA(b->hwnd, WM_GETTEXT, sizeof(title), (LPARAM)title);
    EXPECT_EQ(colour_palette[4], GetPixel(dc, 1, 1));
    ReleaseDC(b->hwnd, dc);
}

// A list scrolled to its right end draws all of itself again once for each new scroll
// state instead of the one row, so that no piece of an earlier position stays behind.
TEST_F(WindowMoves, AListAtItsRightEndIsRedrawnWhole)
{
    Window *u = create("Urls List", WIN_KIND_URLS);
    ASSERT_TRUE(u && u->listHwnd);
    ShowWindow(u->hwnd, SW_SHOWNORMAL);
    MoveWindow(u->hwnd, 0, 0, 300, 200, TRUE);
    for (const char *row : {"1\thttp://a.example/", "2\thttp://b.example/", "3\thttp://c.example/"})
        SendMessageA(u->listHwnd, LB_ADDSTRING, 0, (LPARAM)row);
    SendMessageA(u->listHwnd, LB_SETHORIZONTALEXTENT, 3000, 0);
    pump();
    SCROLLINFO si;
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(u->listHwnd, SB_HORZ, &si));
    ASSERT_GT(si.nMax, (int)si.nPage);

    HDC screen = GetDC(u->listHwnd);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 100);
    HGDIOBJ old = SelectObject(dc, bitmap);
    auto draw_row = [&]() {
        DRAWITEMSTRUCT di;
        memset(&di, 0, sizeof(di));
        di.CtlType = ODT_LISTBOX;
        di.CtlID = WIN_ID_LIST;
        di.itemID = 0;
        di.itemAction = ODA_DRAWENTIRE;
        di.hwndItem = u->listHwnd;
        di.hDC = dc;
        SendMessageA(u->listHwnd, LB_GETITEMRECT, 0, (LPARAM)&di.rcItem);
        di.itemData = (ULONG_PTR)SendMessageA(u->listHwnd, LB_GETITEMDATA, 0, 0);
        ValidateRect(u->listHwnd, nullptr);
        SendMessageA(u->hwnd, WM_DRAWITEM, WIN_ID_LIST, (LPARAM)&di);
        RECT update = {0, 0, 0, 0};
        GetUpdateRect(u->listHwnd, &update, FALSE);
        return update;
    };
    RECT client;
    GetClientRect(u->listHwnd, &client);

    // Away from the end a row is just drawn.
    SendMessageA(u->listHwnd, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 10), 0);
    RECT update = draw_row();
    EXPECT_TRUE(IsRectEmpty(&update));
    // At the end: the whole list, once.
    SendMessageA(u->listHwnd, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, si.nMax - (int)si.nPage + 1), 0);
    update = draw_row();
    EXPECT_TRUE(EqualRect(&client, &update)) << update.right << "x" << update.bottom;
    update = draw_row();
    EXPECT_TRUE(IsRectEmpty(&update));

    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(u->listHwnd, screen);
}

// Closing by kind: a query fires CLOSE unless the close is quiet; the channels list
// refuses while its listing runs; closing hands the connection's handles back and the
// active window on to the connection's status window; a transfer window ends its transfer.
TEST_F(WindowMoves, ClosingByKindHandsBackWhatTheWindowHeld)
{
    Window *s = create("Status Window", WIN_KIND_STATUS);
    ASSERT_TRUE(s);
    conn->status_window = s->hwnd;

    event_trace_set(1);
    for (int quiet : {0, 1}) {
        Window *q = create("Nick", WIN_KIND_QUERY, 1);
        ASSERT_TRUE(q);
        q->closeState = quiet;
        trace_notes_clear();
        SendMessageA(q->hwnd, WM_CLOSE, 0, 0);
        pump();
        EXPECT_FALSE(win_find_by_name("Nick", conn)) << quiet;
        int closes = 0;
        for (const std::string &n : trace_notes())
            if (n == "event_fire\tCLOSE")
                ++closes;
        EXPECT_EQ(quiet ? 0 : 2, closes) << quiet;
    }
    event_trace_set(0);

    Window *list = create("Channels List", WIN_KIND_CHANLIST);
    ASSERT_TRUE(list);
    conn->chanlist_window = list->hwnd;
    conn->chanlist_state = 1;
    beeps = 0;
    SendMessageA(list->hwnd, WM_CLOSE, 0, 0);
    pump();
    EXPECT_EQ(1, beeps);
    ASSERT_TRUE(win_is_live_record(list));
    EXPECT_EQ(0, list->closeState);
    conn->chanlist_state = 0;
    SendMessageA(list->hwnd, WM_CLOSE, 0, 0);
    pump();
    EXPECT_FALSE(win_is_live_record(list));
    EXPECT_EQ(nullptr, conn->chanlist_window);

    const struct {
        const char *name;
        int kind, subtype;
        HWND ServerConnection::*slot;
    } held[] = {{"Message Window", WIN_KIND_QUERY, 2, &ServerConnection::message_window},
                {"Links List", WIN_KIND_LINKS, 0, &ServerConnection::links_window}};
    for (const auto &h : held) {
        Window *w = create(h.name, h.kind, h.subtype);
        ASSERT_TRUE(w) << h.name;
        conn->*h.slot = w->hwnd;
        win_active = w->hwnd;
        SendMessageA(w->hwnd, WM_CLOSE, 0, 0);
        pump();
        EXPECT_EQ(nullptr, conn->*h.slot) << h.name;
        EXPECT_EQ(s->hwnd, win_active) << h.name;
    }

    Window *d = create("Send bob file.txt", WIN_KIND_DCC, 1);
    ASSERT_TRUE(d);
    dcc_sends = nullptr;
    DccSend *send = dcc_send_create();
    ASSERT_TRUE(send);
    send->hwnd = d->hwnd;
    SendMessageA(d->hwnd, WM_CLOSE, 0, 0);
    pump();
    // The window's send goes with it.
    EXPECT_EQ(nullptr, dcc_sends);
}

// Minimising an MDI child while a bar is shown parks it: minimised and hidden, and with
// flag 1 the next visible child takes over. A desktop window is
// hidden by the option, Shift turning the option round.
TEST_F(WindowMoves, MinimisingParksInTheFrameAndHidesOnTheDesktopByOption)
{
    option_set(OPT_SWITCHBAR_SHOWN, 1);
    Window *a = create("#a", WIN_KIND_CHANNEL);
    Window *b = create("#b", WIN_KIND_CHANNEL);
    ASSERT_TRUE(a && b);
    for (Window *w : {a, b})
        ShowWindow(w->hwnd, SW_SHOWNORMAL);
    SendMessageA(app_mdi_client_hwnd, WM_MDIACTIVATE, (WPARAM)b->hwnd, 0);
    BringWindowToTop(b->hwnd);
    pump();
    win_minimize(b->hwnd, 1);
    pump();
    EXPECT_FALSE(IsWindowVisible(b->hwnd));
    EXPECT_TRUE(IsIconic(b->hwnd));
    EXPECT_EQ(a->hwnd, (HWND)SendMessageA(app_mdi_client_hwnd, WM_MDIGETACTIVE, 0, 0));

    option_set(OPT_QUERY_IN_FRAME, 0);
    const struct {
        int option;
        bool shift;
        bool hidden;
    } desktop[] = {{0, false, false}, {0, true, true}, {1, false, true}, {1, true, false}};
    for (const auto &c : desktop) {
        option_set(OPT_HIDE_MINIMISED_DESKTOP, c.option);
        Window *q = create("Nick", WIN_KIND_QUERY, 1);
        ASSERT_TRUE(q);
        ASSERT_EQ(0, win_is_mdi_child(q->hwnd));
        ShowWindow(q->hwnd, SW_SHOWNORMAL);
        {
            HeldKeys held(c.shift ? std::vector<int>{VK_SHIFT} : std::vector<int>{});
            win_minimize(q->hwnd, 0);
        }
        EXPECT_TRUE(IsIconic(q->hwnd)) << c.option << c.shift;
        EXPECT_EQ(!c.hidden, IsWindowVisible(q->hwnd) != 0) << c.option << c.shift;
        SendMessageA(q->hwnd, WM_CLOSE, 0, 0);
        pump();
    }
}

// Restoring a desktop entry for a window in the frame re-creates it on the desktop and then
// places it from the same entry; its rows come along.
TEST_F(WindowMoves, RestoringADesktopEntryMovesTheWindowOutAndPlacesIt)
{
    Window *c = channel_with_rows("#restore", {"@op", "voice", "user"});
    ASSERT_TRUE(c);
    ASSERT_NE(0, win_is_mdi_child(c->hwnd));
    ini_write("windows", "#restore", "200,400,150,300,0,0,0", settings_main_file);
    winpos_restore(c->hwnd);
    pump();
    ASSERT_TRUE(win_is_live_record(c));
    EXPECT_EQ(0, win_is_mdi_child(c->hwnd));
    RECT r;
    GetWindowRect(c->hwnd, &r);
    EXPECT_EQ(200, r.left);
    EXPECT_EQ(150, r.top);
    EXPECT_EQ(400, r.right - r.left);
    EXPECT_EQ(300, r.bottom - r.top);
    EXPECT_EQ((std::vector<std::string>{"@op", "voice", "user"}), rows_of(c->listHwnd));
}

}  // namespace
