// Windows of every kind in a frame of their own: creation, controls, layout read back from
// the system, the system menu, MDI arrangement, positions and transparency.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings_folder.h"
#include "core/trace.h"
#include "core/text.h"
#include "display/colour.h"
#include "display/print.h"
#include "events/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "script/records.h"
#include "net/services.h"
#include "app/app.h"
#include "app/childwin.h"
#include "app/extctl.h"
#include "app/frame.h"
#include "app/services.h"
#include "win/window.h"
#include "app/winlayout.h"
#include "app/winpos.h"

#include "child_fixture.h"
#include "dcc_sessions.h"

namespace {

// A failed GetClassNameA leaves the zero-filled buffer as it is, so a null or destroyed handle
// gives an empty string and the caller's comparison fails with a readable message.
std::string child_class_of(HWND window)
{
    char name[256] = "";
    GetClassNameA(window, name, sizeof(name));
    return name;
}

// GetWindowRect answers in screen coordinates. MapWindowPoints with a null source window reads the
// RECT as two points and moves both into the parent's client area, so the results compare directly
// with the edges of siblings. Right and bottom stay exclusive: a width is right minus left.
RECT rect_in(HWND window, HWND parent)
{
    RECT r;
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, parent, (POINT *)&r, 2);
    return r;
}

// Walks win_list from its head and compares names case-sensitively. The first match wins, so with
// two windows of the same name the one nearer the head is returned; a name that isn't listed gives
// null.
Window *listed_by_name(const char *name)
{
    for (Window *w = win_list; w; w = w->next)
        if (!strcmp(w->name, name))
            return w;
    return nullptr;
}

// A frame with its MDI client and two connections, and an empty settings file.
class ChildWindows : public ChildFrame {
protected:
    // The second connection, linked behind conn. Tests that need a window belonging to a different
    // connection hand it to create; conn stays at the head of the list.
    ServerConnection *other = nullptr;

    ChildWindows() : ChildFrame("QuibWindowsTestFrame", "windows") {}

    void before_frame() override
    {
        // calloc leaves every field zero, so the list ends at this connection and it has no status
        // window until a test gives it one.
        other = (ServerConnection *)calloc(1, sizeof(ServerConnection));
        conn->next = other;
        // This global outlives a single test, so it is put back to zero here; a value left by
        // earlier windows would otherwise carry into this test's placement.
        winpos_cascade_frame = 0;
    }
};

// The scroll bar is a child of the pane, not of the window, which is why it is looked up with
// GetDlgItem on the pane. Ids that a status window lacks, 32920 for the nick list and 32922, must
// come back as null.
TEST_F(ChildWindows, StatusWindowHasPaneScrollBarAndEditBox)
{
    HWND out = nullptr;
    HWND h = win_create("Status Window", WIN_KIND_STATUS, 0, 0, conn, &out);
    ASSERT_TRUE(h);
    EXPECT_EQ(h, out);
    EXPECT_EQ("Quib_Status", child_class_of(h));
    EXPECT_EQ(GetParent(h), app_mdi_client_hwnd);
    HWND pane = GetDlgItem(h, 32918), edit = GetDlgItem(h, 32921);
    ASSERT_TRUE(pane);
    ASSERT_TRUE(edit);
    EXPECT_EQ("Static", child_class_of(pane));
    // The edit box is a rich edit or a plain one depending on what the program has loaded, so the
    // expected class is asked for at run time.
    EXPECT_EQ(win_rich_edit_in_use() ? "RichEdit20A" : "Edit", child_class_of(edit));
    HWND scroll = GetDlgItem(pane, 32919);
    ASSERT_TRUE(scroll);
    EXPECT_EQ("ScrollBar", child_class_of(scroll));
    EXPECT_EQ(nullptr, GetDlgItem(h, 32920));
    Window *w = win_find_by_hwnd(h);
    ASSERT_TRUE(w);
    EXPECT_EQ(pane, win_get_control(h, 32918));
    EXPECT_EQ(nullptr, win_get_control(h, 32922));
    // win_find_owner has to climb a different number of parents here: one from the edit box, two
    // from the scroll bar, which sits inside the pane. Both must end at the same top window of the
    // record.
    EXPECT_EQ(h, win_find_owner(edit));
    EXPECT_EQ(h, win_find_owner(scroll));
    EXPECT_EQ(1, win_is_mdi_child(h));
}

// No nick has been added yet, so a non-zero nickHash.count shows that the table is set up with the
// window itself and doesn't wait for the first nick.
TEST_F(ChildWindows, ChannelHasAnOwnerDrawnNickListAndAHashTable)
{
    Window *c = create("#chan", WIN_KIND_CHANNEL);
    ASSERT_TRUE(c);
    EXPECT_EQ("Quib_Channel", child_class_of(c->hwnd));
    HWND list = GetDlgItem(c->hwnd, 32920);
    ASSERT_TRUE(list);
    LONG_PTR style = GetWindowLongPtrA(list, GWL_STYLE);
    EXPECT_TRUE(style & LBS_OWNERDRAWFIXED);
    EXPECT_TRUE(style & LBS_EXTENDEDSEL);
    EXPECT_NE(0u, c->nickHash.count);
    EXPECT_NE(0u, c->nickHash.grows_from);  // grows with the channel
    EXPECT_EQ(11, c->listWidthChars);
}

// The settings file is empty, so no stored position can override the built-in sizes. GetWindowRect
// measures the outer size, caption and borders included: 240 by 230 for subtype 1 (send) and 240
// by 212 for subtype 2 (get).
TEST_F(ChildWindows, DccWindowsOpenAtTheirOwnSizeWithoutSavedPositions)
{
    const struct {
        int subtype;
        const char *name;
        int w, h;
    } cases[] = {{1, "Send bob file.txt", 240, 230}, {2, "Get bob file.txt", 240, 212}};
    for (const auto &c : cases) {
        Window *w = create(c.name, WIN_KIND_DCC, c.subtype);
        ASSERT_TRUE(w) << c.name;
        RECT r;
        GetWindowRect(w->hwnd, &r);
        EXPECT_EQ(c.w, r.right - r.left) << c.name;
        EXPECT_EQ(c.h, r.bottom - r.top) << c.name;
    }
}

// A custom window takes the request's tab stops as they stand: none given means a list
// without tab stops, not the record's defaults.
TEST_F(ChildWindows, ACustomListTakesTheRequestedTabStops)
{
    const struct {
        const char *name;
        int first, second;
        bool list_uses_tabs;
    } cases[] = {{"@plain", 0, 0, false}, {"@tabbed", 5, 12, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The request reaches win_create through this global and not through an argument. It is
        // rebuilt from defaults for each case, since a tab stop left by the case before would
        // change the next window. The four WIN_REQUEST_UNSET values leave place and size ungiven.
        win_pending_request = WindowRequest{};
        win_pending_request.x = win_pending_request.y = WIN_REQUEST_UNSET;
        win_pending_request.width = win_pending_request.height = WIN_REQUEST_UNSET;
        win_pending_request.showOnCreate = 1;
        win_pending_request.hasList = 1;
        win_pending_request.tabStops[0] = c.first;
        win_pending_request.tabStops[1] = c.second;
        // Follows from the first stop: "@plain" with 0 gives no tabs, so its list must lack
        // LBS_USETABSTOPS, while "@tabbed" with 5 and 12 must have it. The third stop was never
        // set and has to stay 0.
        win_pending_request.tabsGiven = c.first != 0;
        Window *w = create(c.name, WIN_KIND_CUSTOM);
        ASSERT_TRUE(w && w->listHwnd);
        EXPECT_EQ(c.first, w->tabStops[0]);
        EXPECT_EQ(c.second, w->tabStops[1]);
        EXPECT_EQ(0, w->tabStops[2]);
        EXPECT_EQ(c.first != 0, w->tabsGiven != 0);
        EXPECT_EQ(c.list_uses_tabs, (GetWindowLongA(w->listHwnd, GWL_STYLE) & LBS_USETABSTOPS) != 0);
    }
    // Cleared so that windows created after this test don't pick up the list and tab stops asked
    // for here.
    win_pending_request = WindowRequest{};
}

// A transfer window has no text pane: painting the window refreshes its transfer's fields.
TEST_F(ChildWindows, PaintingATransferWindowRefreshesItsTransfer)
{
    DccSessions sessions;
    sessions.list_dcc_sessions();
    const struct {
        int subtype;
        const char *name;
        const char *refresh;
    } cases[] = {{1, "Send bob a.txt", "a.txt"}, {2, "Get bob b.txt", "b.txt"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Window *w = create(c.name, WIN_KIND_DCC, c.subtype);
        ASSERT_TRUE(w);
        (c.subtype == 1 ? sessions.send.hwnd : sessions.get.hwnd) = w->hwnd;
        // The record gets its window handle and its file name after the window exists. Painting
        // has to find the transfer through that handle, so both must be in place before the redraw
        // below.
        buf_copy(c.subtype == 1 ? sessions.send.file : sessions.get.file, c.refresh);
        ShowWindow(w->hwnd, SW_SHOWNORMAL);
        pump();
        // Blanking the field first proves that the text read back was written by the paint that
        // follows, not by creation or by the earlier pump. RDW_UPDATENOW has WM_PAINT handled
        // before RedrawWindow returns, so no pump is needed in between.
        SetDlgItemTextA(w->hwnd, 103, "");
        RedrawWindow(w->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        char shown[64] = "";
        GetDlgItemTextA(w->hwnd, 103, shown, sizeof shown);
        EXPECT_STREQ(c.refresh, shown);
    }
    // The session records are locals of this test, so the program's list has to let go of them
    // before they go out of scope.
    DccSessions::unlist_dcc_sessions();
}

// Standard system commands reach the menu handler too, then do what they always do.
TEST_F(ChildWindows, SystemCommandsAreOfferedToTheMenuHandler)
{
    Window *c = create("#sys", WIN_KIND_CHANNEL);
    ASSERT_TRUE(c);
    ShowWindow(c->hwnd, SW_SHOWNORMAL);
    // While the lock's password dialog is open the handler only brings it forward.
    HWND password = CreateWindowA("STATIC", "password", WS_POPUP | WS_VISIBLE, 0, 0, 50, 20, nullptr, nullptr,
                                  nullptr, nullptr);
    lock_window = password;
    SendMessageA(c->hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    pump();
    EXPECT_FALSE(IsIconic(c->hwnd));
    // The same command is sent again with the handle cleared. That it now minimises the window
    // shows that the dialog alone held it back. Clearing comes before DestroyWindow, so the global
    // doesn't name a dead window.
    lock_window = nullptr;
    DestroyWindow(password);
    SendMessageA(c->hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    pump();
    EXPECT_TRUE(IsIconic(c->hwnd));
}

HWND said_in = nullptr;
int said_count = 0;
// Takes the place of script_hooks.win_say and records where text would have been said instead of
// sending it. The count tells a command that ran twice from one that ran once; the caller resets
// both variables before each case. Returning 1 reports the line as handled.
int note_say(HWND window, const char *, int, ServerConnection *)
{
    said_in = window;
    said_count++;
    return 1;
}

// Text another program hands over with WM_USER+200 runs in the window the message was sent
// to; sent to the frame it runs in the status window.
TEST_F(ChildWindows, AnExternalCommandRunsInTheWindowItWasSentTo)
{
    Window *s = create("Status Window", WIN_KIND_STATUS);
    Window *c = create("#ext", WIN_KIND_CHANNEL);
    ASSERT_TRUE(s && c);
    // The frame case expects the text to run in the status window, so the connection must know
    // that window's handle before the message is sent.
    conn->status_window = s->hwnd;
    // The text travels in shared memory, not in the message. The mapping's name ends in 77, the
    // same number that is passed as LPARAM below, and that is how the receiver finds it. It must
    // stay open until both cases have run.
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "Quib77");
    ASSERT_TRUE(mapping);
    char *view = (char *)MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 4096);
    ASSERT_TRUE(view);
    // The whole hook table is copied and put back at the end, because it is global and the
    // recording hook must not stay in place for later tests.
    ScriptHooks saved = script_hooks;
    script_hooks.win_say = note_say;
    const struct {
        HWND to;
        HWND runs_in;
    } cases[] = {{c->hwnd, c->hwnd}, {app_frame_hwnd, s->hwnd}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.to == app_frame_hwnd ? "frame" : "channel");
        // Written anew for each case, so that both runs start from the same text whatever the
        // first one left in the shared memory.
        strcpy(view, "hello there");
        said_in = nullptr;
        said_count = 0;
        // The frame hands the message on as it stands; this frame is a plain one.
        if (k.to == app_frame_hwnd)
            app_external_message(app_frame_hwnd, WM_USER + 200, 2, 77);
        else
            SendMessageA(k.to, WM_USER + 200, 2, 77);
        EXPECT_EQ(1, said_count);
        EXPECT_EQ(k.runs_in, said_in);
    }
    script_hooks = saved;
    UnmapViewOfFile(view);
    CloseHandle(mapping);
}

// A hidden desktop window reports its normal place in screen coordinates.
TEST_F(ChildWindows, AHiddenDesktopWindowReportsItsScreenPlace)
{
    // Whether a channel lives in the frame is decided when it is created, so the option has to be
    // off before create. The assertion below makes sure that the window really is a desktop one;
    // otherwise the coordinates would be relative to the MDI client.
    option_set(OPT_CHANNEL_IN_FRAME, 0);
    Window *c = create("#desk", WIN_KIND_CHANNEL);
    ASSERT_TRUE(c);
    ASSERT_EQ(0, win_is_mdi_child(c->hwnd));
    MoveWindow(c->hwnd, 130, 90, 420, 260, TRUE);
    ShowWindow(c->hwnd, SW_HIDE);
    int x, y, w, h;
    win_get_position(c->hwnd, &x, &y, &w, &h);
    RECT r;
    // The expected corner is read back from the system, while the size is compared with the 420 by
    // 260 asked for. A position given in work area coordinates would differ from this one wherever
    // a taskbar sits at the top or left edge.
    GetWindowRect(c->hwnd, &r);
    EXPECT_EQ(r.left, x);
    EXPECT_EQ(r.top, y);
    EXPECT_EQ(420, w);
    EXPECT_EQ(260, h);
}

// The first close must leave the window, its record and closeState as they were, and be heard as a
// beep, so sound is switched on first. The second status window belongs to the other connection
// and is no longer the only one: its close goes through and its record leaves the list.
TEST_F(ChildWindows, TheOnlyStatusWindowRefusesToCloseWhileRunning)
{
    Window *s = create("Status Window", WIN_KIND_STATUS);
    ASSERT_TRUE(s);
    HWND h = s->hwnd;
    option_set(OPT_BEEP_ON, 1);
    SendMessageA(h, WM_CLOSE, 0, 0);
    pump();
    EXPECT_TRUE(IsWindow(h));
    EXPECT_EQ(s, win_find_by_hwnd(h));
    EXPECT_EQ(0, s->closeState);
    EXPECT_GE(beeps, 1);
    // A second one may go.
    Window *s2 = create("Status Window", WIN_KIND_STATUS, 0, other);
    ASSERT_TRUE(s2);
    HWND h2 = s2->hwnd;
    SendMessageA(h2, WM_CLOSE, 0, 0);
    pump();
    EXPECT_FALSE(IsWindow(h2));
    EXPECT_EQ(nullptr, win_find_by_hwnd(h2));
}

HHOOK nested_hook = nullptr;
// The value 1 means that the inner creation hasn't been tried. It keeps "never reached" apart from
// null, the failure that the test expects, and it stops the hook from trying again once there is
// an answer.
HWND nested_result = (HWND)1;
ServerConnection *nested_conn = nullptr;

// A CBT hook runs while the system is still inside CreateWindow for the outer window, which is the
// one moment when a second win_create is truly nested in the first. It waits for the Quib_Query
// class, because the controls and other windows pass through here as well.
LRESULT CALLBACK create_again(int code, WPARAM wparam, LPARAM lparam)
{
    if (code == HCBT_CREATEWND && nested_result == (HWND)1) {
        CBT_CREATEWNDA *cw = (CBT_CREATEWNDA *)lparam;
        // The class may arrive as an atom packed into the pointer instead of a string.
        // IS_INTRESOURCE has to rule that out before strcmp reads through it.
        if (cw->lpcs->lpszClass && !IS_INTRESOURCE(cw->lpcs->lpszClass) &&
            !strcmp(cw->lpcs->lpszClass, "Quib_Query"))
            nested_result = win_create("inner", WIN_KIND_QUERY, 1, 0, nested_conn, nullptr);
    }
    // The answer of the next hook is passed on unchanged; a non-zero value returned here would
    // make the system refuse the outer window too.
    return CallNextHookEx(nested_hook, code, wparam, lparam);
}

TEST_F(ChildWindows, ACreationInsideACreationFailsAndSaysSo)
{
    Window *s = create("Status Window", WIN_KIND_STATUS);
    ASSERT_TRUE(s);
    conn->status_window = s->hwnd;
    nested_result = (HWND)1;
    nested_conn = conn;
    // Hooks this thread alone, so no module handle is needed. The hook is taken out right after
    // create and before any check, so that a failing check can't leave it watching the windows of
    // later tests.
    nested_hook = SetWindowsHookExA(WH_CBT, create_again, nullptr, GetCurrentThreadId());
    Window *q = create("bob", WIN_KIND_QUERY, 1);
    UnhookWindowsHookEx(nested_hook);
    EXPECT_TRUE(q);
    EXPECT_EQ(nullptr, nested_result);
    EXPECT_EQ(nullptr, listed_by_name("inner"));
    char expected[BUF_LINE];
    res_string(6133, expected);
    // An empty string would be found by strstr in any line, and the search below would then pass
    // without the message having been printed.
    ASSERT_TRUE(expected[0]);
    bool found = false;
    for (TextLine *l = s->lines; l; l = l->next)
        if (strstr(l->text, expected))
            found = true;
    EXPECT_TRUE(found);
    conn->status_window = nullptr;
}

// The first box gets 70 percent of the whole row, gap included, rounded down: a row of 500 gives
// 350, one of 333 gives 233. The second starts one gap further right and takes what is left, so
// the gap comes out of its share.
TEST_F(ChildWindows, TwoEditBoxesSplitSeventyThirty)
{
    Window *c = create("#split", WIN_KIND_CHANNEL);
    ASSERT_TRUE(c);
    c->edit2Enabled = 1;
    win_create_editbox(c, 0);
    ASSERT_TRUE(c->edit2Hwnd);
    // Adding the box doesn't change the window's size, so no size message brings a new layout; it
    // has to be asked for.
    win_layout_children(c->hwnd, WIN_LAYOUT_AGAIN);
    RECT e1 = rect_in(c->editHwnd, c->hwnd), e2 = rect_in(c->edit2Hwnd, c->hwnd);
    const int row = e2.right - e1.left;
    const int gap = win_style_gap;
    EXPECT_EQ((row) * 70 / 100, e1.right - e1.left) << "row " << row;
    EXPECT_EQ(e1.right + gap, e2.left);
    EXPECT_EQ(e1.top, e2.top);
}

// Eighty lines ask for far more height than the window has, so the limit decides. In a client area
// 400 high the box must end up between 101 and 200: never over half, yet clearly grown beyond one
// line. The growing mode is editMultiline 2, asserted first because the rest means nothing without
// it.
TEST_F(ChildWindows, AGrowingEditBoxStopsAtHalfTheWindow)
{
    Window *s = create("Status Window", WIN_KIND_STATUS);
    ASSERT_TRUE(s);
    ASSERT_EQ(2, s->editMultiline);
    std::string many;
    for (int i = 0; i < 80; ++i)
        many += "line\r\n";
    SetWindowTextA(s->editHwnd, many.c_str());
    win_layout_children(s->hwnd, WIN_LAYOUT_AGAIN);
    RECT client, edit = rect_in(s->editHwnd, s->hwnd);
    GetClientRect(s->hwnd, &client);
    EXPECT_LE(edit.bottom - edit.top, client.bottom / 2);
    EXPECT_GT(edit.bottom - edit.top, client.bottom / 4);
}

// nickListSide 1 puts the list at the left, where it runs down past the edit row and pushes both
// pane and edit box to the right. Side 0 puts it at the right of the pane, ending level with the
// pane and above the edit row, exactly nickListWidth wide.
TEST_F(ChildWindows, NickListBesideOrAboveTheEditRow)
{
    Window *c = create("#sides", WIN_KIND_CHANNEL);
    ASSERT_TRUE(c);
    ShowWindow(c->listHwnd, SW_SHOW);
    EnableWindow(c->listHwnd, TRUE);
    c->nickListWidth = 120;
    c->nickListSide = 1;
    win_layout_children(c->hwnd, WIN_LAYOUT_AGAIN);
    RECT list = rect_in(c->listHwnd, c->hwnd), edit = rect_in(c->editHwnd, c->hwnd),
         pane = rect_in(c->paneHwnd, c->hwnd);
    EXPECT_LT(list.right, edit.left);
    // One pixel of slack is allowed at the bottom edge, so the list still counts as reaching down
    // beside the edit box.
    EXPECT_GE(list.bottom, edit.bottom - 1);
    EXPECT_LT(list.right, pane.left);

    c->nickListSide = 0;
    win_layout_children(c->hwnd, WIN_LAYOUT_AGAIN);
    list = rect_in(c->listHwnd, c->hwnd);
    edit = rect_in(c->editHwnd, c->hwnd);
    pane = rect_in(c->paneHwnd, c->hwnd);
    EXPECT_LE(list.bottom, edit.top);
    EXPECT_EQ(pane.bottom, list.bottom);
    EXPECT_GT(list.left, pane.right);
    EXPECT_EQ(120, list.right - list.left);
}

TEST_F(ChildWindows, EmptyBufferDisablesTheScrollBarAndTheBottomStaysTheBottom)
{
    Window *s = create("Status Window", WIN_KIND_STATUS);
    ASSERT_TRUE(s);
    win_update_scroll_range(s, 0);
    EXPECT_FALSE(IsWindowEnabled(s->scrollHwnd));
    EXPECT_EQ(0, s->scrollPos);

    // The count is set by hand with no text behind it; the range is worked out from the number of
    // lines alone. The second argument 1 takes the view along to the new end.
    s->lineCount = 200;
    win_update_scroll_range(s, 1);
    EXPECT_TRUE(IsWindowEnabled(s->scrollHwnd));
    ASSERT_EQ(s->scrollMax, s->scrollPos);
    RECT r;
    GetWindowRect(s->hwnd, &r);
    // Making the window 80 pixels lower changes how much text fits. A view that stood at the end
    // has to be at the end again after the resize, whatever scrollMax has become.
    SetWindowPos(s->hwnd, nullptr, 0, 0, r.right - r.left - 50, r.bottom - r.top - 80,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    pump();
    EXPECT_EQ(s->scrollMax, s->scrollPos);
    // A view further up stays where it was.
    s->scrollPos = 10;
    SetWindowPos(s->hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    pump();
    EXPECT_EQ(10, s->scrollPos);
}

// Outside a burst of server lines a new range is drawn with the next paint; inside one the bar
// takes each range undrawn and is drawn once after the burst, at the last range.
// Inside a burst of server lines the bar keeps its range; when the burst is over it is set
// once and drawn where it shows. A bar under another window gets its range without being
// drawn, and shows that range when it comes into view.
TEST_F(ChildWindows, ABurstOfLinesSetsTheScrollBarOnceItIsOver)
{
    Window *s = create("Status Window", WIN_KIND_STATUS);
    ASSERT_TRUE(s);
    pump();
    // Empties the bar's update region, so that whatever GetUpdateRect finds next was caused by the
    // call under test.
    ValidateRect(s->scrollHwnd, nullptr);
    s->lineCount = 50;
    win_update_scroll_range(s, 1);
    EXPECT_TRUE(GetUpdateRect(s->scrollHwnd, nullptr, FALSE));
    pump();
    // The bar's range at 50 lines, kept as the base from which range_right works out later ranges.
    // GetScrollInfo needs the size and the mask filled in beforehand.
    SCROLLINFO first = {sizeof first, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(s->scrollHwnd, SB_CTL, &first));
    // Adds lines one at a time up to the given count while painting is held, as incoming server
    // lines would. Until the hold ends, the bar must neither become invalid nor change its nMax.
    // The counter has to drop back before print_release_held_paints, which then sets the bar once
    // to the last range.
    auto burst = [&](int to) {
        SCROLLINFO before = {sizeof before, SIF_ALL, 0, 0, 0, 0, 0};
        ASSERT_TRUE(GetScrollInfo(s->scrollHwnd, SB_CTL, &before));
        ValidateRect(s->scrollHwnd, nullptr);
        print_hold_paints++;
        for (int n = s->lineCount + 1; n <= to; n++) {
            s->lineCount = n;
            win_update_scroll_range(s, 1);
        }
        EXPECT_FALSE(GetUpdateRect(s->scrollHwnd, nullptr, FALSE));
        SCROLLINFO during = {sizeof during, SIF_ALL, 0, 0, 0, 0, 0};
        ASSERT_TRUE(GetScrollInfo(s->scrollHwnd, SB_CTL, &during));
        EXPECT_EQ(before.nMax, during.nMax);
        print_hold_paints--;
        print_release_held_paints();
    };
    auto range_right = [&]() {
        SCROLLINFO si = {sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
        ASSERT_TRUE(GetScrollInfo(s->scrollHwnd, SB_CTL, &si));
        EXPECT_EQ(s->scrollMax, s->scrollPos);
        EXPECT_EQ(s->scrollPos, si.nPos);
        // nMax lies a fixed distance above scrollMax. The first reading was taken at 50 lines,
        // where scrollMax counts as 49, so first.nMax - 49 is that distance. With a scrollMax of
        // 299 the bar must report first.nMax + 250.
        EXPECT_EQ(first.nMax - 49 + s->scrollMax, si.nMax);
    };
    burst(300);
    EXPECT_TRUE(GetUpdateRect(s->scrollHwnd, nullptr, FALSE));
    range_right();
    pump();

    // Covered whole by another window of the frame.
    Window *c = create("#cover", WIN_KIND_CHANNEL);
    ASSERT_TRUE(c);
    RECT r;
    GetWindowRect(s->hwnd, &r);
    // The cover is a child of the MDI client, and SetWindowPos takes a child's place in its
    // parent's coordinates. Growing the rectangle by 5 on every side hides the status window
    // completely.
    MapWindowPoints(nullptr, GetParent(s->hwnd), (POINT *)&r, 2);
    SetWindowPos(c->hwnd, HWND_TOP, r.left - 5, r.top - 5, r.right - r.left + 10, r.bottom - r.top + 10,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    pump();
    burst(400);
    EXPECT_FALSE(GetUpdateRect(s->scrollHwnd, nullptr, FALSE));
    range_right();
    SetWindowPos(c->hwnd, nullptr, r.right + 50, r.bottom + 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Asked before the pump, since pumping paints the bar and empties the region again. Uncovering
    // it must leave it waiting for a paint, which then shows the range set while it was hidden.
    EXPECT_TRUE(GetUpdateRect(s->scrollHwnd, nullptr, FALSE));
    pump();
}

// The command ids of a menu's items, with the first id of a submenu standing for it.
std::vector<int> menu_ids(HMENU menu)
{
    std::vector<int> ids;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // GetMenuItemID can't name an item that opens a submenu and returns -1 for it, so submenus
        // are recognised first and stood for by their first command: a submenu starting with 286
        // is listed as -286.
        HMENU sub = GetSubMenu(menu, i);
        if (sub)
            ids.push_back(-(int)GetMenuItemID(sub, 0));
        else
            ids.push_back((int)GetMenuItemID(menu, i));
    }
    return ids;
}

TEST_F(ChildWindows, ChannelSystemMenuHoldsTheItemsInOrder)
{
    Window *c = create("#menu", WIN_KIND_CHANNEL);
    ASSERT_TRUE(c);
    std::vector<int> ids = menu_ids(GetSystemMenu(c->hwnd, FALSE));
    // Separators have id 0; a submenu is shown by minus its first item's id.
    std::vector<int> expected = {265, 261, 0};
    if (agent_server_usable)
        expected.push_back(-286);
    std::vector<int> rest = {-277, -297, -253, -300, -303, -293, -282, -262, -304, 0, 275, 285, 258, 274, 0, 279, 0};
    expected.insert(expected.end(), rest.begin(), rest.end());
    // Checked before the resize, which would pad a short menu with zeros; a zero reads as a
    // separator, so a missing last item could pass unseen. Items beyond the expected ones are cut
    // off and not compared.
    ASSERT_GE(ids.size(), expected.size());
    ids.resize(expected.size());
    EXPECT_EQ(expected, ids);
    // Inside the frame "on top" is greyed.
    EXPECT_TRUE(GetMenuState(GetSystemMenu(c->hwnd, FALSE), 261, MF_BYCOMMAND) & MF_GRAYED);
}

TEST_F(ChildWindows, TheSpeechSubmenuChecksOneStateAndStoresIt)
{
    // The speech submenu is built during creation and only when the server counts as usable, so
    // the flag is raised around create and restored before the first assertion can leave the test.
    const int saved = agent_server_usable;
    agent_server_usable = 1;
    ini_write("speak", "#talk", "on", settings_main_file);
    Window *c = create("#talk", WIN_KIND_CHANNEL);
    agent_server_usable = saved;
    ASSERT_TRUE(c);
    HMENU menu = GetSystemMenu(c->hwnd, FALSE);
    // Collects every checked item of the three, so comparing with a list of one id proves both
    // that the right item is checked and that the others are not.
    auto checked = [&] {
        std::vector<int> ids;
        for (int id = 286; id <= 288; id++)
            if (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED)
                ids.push_back(id);
        return ids;
    };
    EXPECT_EQ(c->speakOption, 1);
    EXPECT_EQ(checked(), std::vector<int>{287});
    // The menu ids run against the states: item is 288 minus state. 0 and 1 are stored as "off"
    // and "on"; 2 is the default and is stored as an empty text. A value out of range, such as 7,
    // is treated as 2.
    const struct {
        int value, state, item;
        const char *stored;
    } cases[] = {{0, 0, 288, "off"}, {1, 1, 287, "on"}, {2, 2, 286, ""}, {7, 2, 286, ""}};
    for (const auto &k : cases) {
        agent_set_window_speak(c->hwnd, k.value);
        EXPECT_EQ(c->speakOption, k.state) << k.value;
        EXPECT_EQ(checked(), std::vector<int>{k.item}) << k.value;
        char text[16];
        ini_read("speak", "#talk", "", text, sizeof text, settings_main_file);
        EXPECT_STREQ(text, k.stored) << k.value;
    }
    // A handle that is no window of ours changes nothing.
    agent_set_window_speak((HWND)(intptr_t)0x7ff0fff0, 1);
    EXPECT_EQ(c->speakOption, 2);
}

TEST_F(ChildWindows, AMinimisedWindowShowsCtrlF4OnClose)
{
    Window *c = create("#min", WIN_KIND_CHANNEL);
    Window *n = create("#normal", WIN_KIND_CHANNEL);
    ASSERT_TRUE(c && n);
    ShowWindow(c->hwnd, SW_SHOWMINNOACTIVE);
    ShowWindow(n->hwnd, SW_SHOWNOACTIVATE);
    for (Window *w : {c, n}) {
        // The Close item as a desktop window's menu has it.
        GetSystemMenu(w->hwnd, TRUE);
        // GetSystemMenu with TRUE throws the changed menu away and returns no handle, so the fresh
        // menu has to be fetched by a second call. The Alt+F4 text is then put in by hand, and the
        // rebuild must replace it for the minimised window and leave it for the normal one.
        HMENU menu = GetSystemMenu(w->hwnd, FALSE);
        ModifyMenuA(menu, SC_CLOSE, MF_BYCOMMAND | MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
        win_build_system_menu(w);
    }
    char text[128] = "";
    GetMenuStringA(GetSystemMenu(c->hwnd, FALSE), SC_CLOSE, text, sizeof(text), MF_BYCOMMAND);
    EXPECT_STREQ("&Close\tCtrl+F4", text);
    GetMenuStringA(GetSystemMenu(n->hwnd, FALSE), SC_CLOSE, text, sizeof(text), MF_BYCOMMAND);
    EXPECT_STREQ("&Close\tAlt+F4", text);
}

TEST_F(ChildWindows, ActivatingAMinimisedChildWhileAnotherIsMaximisedShowsItMaximised)
{
    Window *s = create("Status Window", WIN_KIND_STATUS);
    Window *c = create("#max", WIN_KIND_CHANNEL);
    ASSERT_TRUE(s && c);
    // Minimised without being activated, so that the status window can be the maximised top child.
    // Activating the channel then has to take over the maximised mode instead of just restoring
    // it. A handle with no record behind it makes win_activate_child return 0.
    ShowWindow(c->hwnd, SW_SHOWMINNOACTIVE);
    SendMessageA(app_mdi_client_hwnd, WM_MDIMAXIMIZE, (WPARAM)s->hwnd, 0);
    pump();
    ASSERT_TRUE(IsZoomed(s->hwnd));
    ASSERT_TRUE(IsIconic(c->hwnd));
    EXPECT_NE(0, win_activate_child(c->hwnd, 0));
    pump();
    EXPECT_TRUE(IsZoomed(c->hwnd));
    EXPECT_EQ(c->hwnd, (HWND)SendMessageA(app_mdi_client_hwnd, WM_MDIGETACTIVE, 0, 0));
    EXPECT_EQ(0, win_activate_child((HWND)(intptr_t)0x1234, 0));
}

// Maximised mode comes from the top child when one shows; its own memory counts only
// when none does.
TEST_F(ChildWindows, ActivatingTheTopChildKeepsItNormalWhatItOnceWas)
{
    Window *c = create("#top", WIN_KIND_CHANNEL);
    ASSERT_TRUE(c);
    ShowWindow(c->hwnd, SW_SHOWNORMAL);
    SendMessageA(app_mdi_client_hwnd, WM_MDIACTIVATE, (WPARAM)c->hwnd, 0);
    pump();
    c->wasMaximized = 1;
    EXPECT_NE(0, win_activate_child(c->hwnd, 0));
    pump();
    EXPECT_FALSE(IsZoomed(c->hwnd));
}

// Flag 8 restores even a maximised window; flag 4 shows without activating; flag 0x10 leaves a window that holds the focus alone.
TEST_F(ChildWindows, ActivationFlagsRestoreShowOnlyOrLeaveTheFocusedWindow)
{
    Window *s = create("Status Window", WIN_KIND_STATUS);
    Window *a = create("#a", WIN_KIND_CHANNEL);
    Window *b = create("#b", WIN_KIND_CHANNEL);
    ASSERT_TRUE(s && a && b);
    auto mdi_active = []() { return (HWND)SendMessageA(app_mdi_client_hwnd, WM_MDIGETACTIVE, 0, 0); };

    // 8 over 2 on the maximised top child: it comes back at its normal size.
    SendMessageA(app_mdi_client_hwnd, WM_MDIMAXIMIZE, (WPARAM)b->hwnd, 0);
    pump();
    ASSERT_TRUE(IsZoomed(b->hwnd));
    // Flag 2 asks for a maximised window, as the last call of this test shows; 8 given along with
    // it must win.
    EXPECT_NE(0, win_activate_child(b->hwnd, 8 | 2));
    pump();
    EXPECT_FALSE(IsZoomed(b->hwnd));
    EXPECT_FALSE(IsIconic(b->hwnd));

    // 4: shown, but the active window stays active.
    for (Window *w : {s, a, b})
        ShowWindow(w->hwnd, SW_SHOWNOACTIVATE);
    ShowWindow(b->hwnd, SW_SHOWMINNOACTIVE);
    SendMessageA(app_mdi_client_hwnd, WM_MDIACTIVATE, (WPARAM)a->hwnd, 0);
    pump();
    ASSERT_EQ(a->hwnd, mdi_active());
    EXPECT_NE(0, win_activate_child(b->hwnd, 4));
    pump();
    EXPECT_FALSE(IsIconic(b->hwnd));
    EXPECT_TRUE(IsWindowVisible(b->hwnd));
    EXPECT_EQ(a->hwnd, mdi_active());

    // 0x10: the focus is inside the window, so it is not maximised; without it, it is.
    SetFocus(a->editHwnd);
    // The focus sits in the edit box and not in the window, so flag 0x10 has to look up the owner
    // of the focused control. The two calls below differ in that flag alone, and only the second
    // one may maximise.
    ASSERT_EQ(a->hwnd, win_find_owner(GetFocus()));
    EXPECT_NE(0, win_activate_child(a->hwnd, 0x10 | 2));
    pump();
    EXPECT_FALSE(IsZoomed(a->hwnd));
    EXPECT_NE(0, win_activate_child(a->hwnd, 2));
    pump();
    EXPECT_TRUE(IsZoomed(a->hwnd));
}

// The MDI client has a one-pixel border of its own (shadow left and top, highlight right and
// bottom) unless the top child is maximised, visible and has a border.
TEST_F(ChildWindows, TheMdiClientKeepsAOnePixelBorderUnlessABorderedChildIsMaximised)
{
    HWND mdi = app_mdi_client_hwnd;
    // SWP_FRAMECHANGED makes the system work out the client area again although nothing moves;
    // without it a changed border rule would not show. The result is the distance between the
    // window's left edge and its client area, both in screen coordinates.
    auto border = [&]() {
        SetWindowPos(mdi, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                                                   SWP_NOACTIVATE);
        pump();
        RECT window, client;
        GetWindowRect(mdi, &window);
        GetClientRect(mdi, &client);
        MapWindowPoints(mdi, nullptr, (POINT *)&client, 2);
        return (int)(client.left - window.left);
    };
    // A negative x counts from the right edge: -1 in a window 800 wide reads column 799. Zero and
    // above count from the left. The frame is repainted first, and GetWindowDC is used because a
    // client DC doesn't reach the border.
    auto pixel = [&](int x_from_right, int y) {
        RedrawWindow(mdi, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        RECT r;
        GetWindowRect(mdi, &r);
        HDC dc = GetWindowDC(mdi);
        COLORREF c = GetPixel(dc, x_from_right < 0 ? r.right - r.left + x_from_right : x_from_right, y);
        ReleaseDC(mdi, dc);
        return c;
    };
    // The window's styles may add to the border, so the cases below compare with this measured
    // width and not with a fixed one: one pixel less under a bordered maximised child, the same
    // under a borderless one.
    const int plain = border();
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), pixel(0, 20));
    EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), pixel(-1, 20));

    Window *c = create("#max", WIN_KIND_CHANNEL);
    ASSERT_TRUE(c);
    SendMessageA(mdi, WM_MDIMAXIMIZE, (WPARAM)c->hwnd, 0);
    pump();
    ASSERT_TRUE(IsZoomed(c->hwnd));
    const struct {
        int border_style;
        int want;
    } cases[] = {{1, plain - 1}, {0, plain}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.border_style);
        c->borderStyle = k.border_style;
        EXPECT_EQ(k.want, border());
    }
}

TEST_F(ChildWindows, TilingWithGroupingPutsTheCurrentConnectionFirst)
{
    // The other connection's windows are made first and its channel is raised to the top before
    // tiling. Plain z-order would give the first tile to that channel, so finding conn there shows
    // that the grouping reordered the windows.
    option_set(OPT_ARRANGE_BY_CONNECTION, 1);
    Window *so = create("Status Window", WIN_KIND_STATUS, 0, other);
    Window *co = create("#other", WIN_KIND_CHANNEL, 0, other);
    Window *sc = create("Status Window", WIN_KIND_STATUS, 0, conn);
    Window *cc = create("#mine", WIN_KIND_CHANNEL, 0, conn);
    ASSERT_TRUE(so && co && sc && cc);
    // The current connection is the first of the list.
    ASSERT_EQ(conn, conn_get_current());
    SetWindowPos(co->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    win_tile(0);
    pump();
    // The tiler takes the windows in z-order: the first tile (top left) goes to the current
    // connection, the last (bottom right) to the other one.
    Window *first = nullptr, *last = nullptr;
    // The last tile is the one with the greatest left plus top. With four tiles of 400 by 300 the
    // sums are 0, 300, 400 and 700, so the bottom right one is picked.
    for (Window *w : {so, co, sc, cc}) {
        RECT r = rect_in(w->hwnd, app_mdi_client_hwnd);
        if (r.left == 0 && r.top == 0)
            first = w;
        if (!last || r.left + r.top > rect_in(last->hwnd, app_mdi_client_hwnd).left +
                                          rect_in(last->hwnd, app_mdi_client_hwnd).top)
            last = w;
    }
    ASSERT_TRUE(first);
    EXPECT_EQ(conn, first->connection);
    EXPECT_EQ(other, last->connection);
}

TEST_F(ChildWindows, SizeOnlyEntryOpensAtItsSizeInACascadedPlace)
{
    // The numbers are x, width, y and height, followed by the state and flags. "#sized" has no
    // entry of its own and falls back to "wchannel", where -1 for x and y means that no place is
    // given. "#far" asks for x 5000, outside the client area, and must open at left 0 with its top
    // of 100 kept.
    ini_write("windows", "wchannel", "-1,500,-1,300,0,1,0", settings_main_file);
    ini_write("windows", "#far", "5000,400,100,300,0,1,0", settings_main_file);
    Window *c = create("#sized", WIN_KIND_CHANNEL);
    ASSERT_TRUE(c);
    RECT r = rect_in(c->hwnd, app_mdi_client_hwnd);
    EXPECT_EQ(500, r.right - r.left);
    EXPECT_EQ(300, r.bottom - r.top);
    EXPECT_GE(r.left, 0);
    Window *distant = create("#far", WIN_KIND_CHANNEL);
    ASSERT_TRUE(distant);
    r = rect_in(distant->hwnd, app_mdi_client_hwnd);
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(100, r.top);
    EXPECT_EQ(400, r.right - r.left);
    // Status windows are saved size-only under "wstatus" whatever their place.
    Window *s = create("Status Window", WIN_KIND_STATUS);
    ASSERT_TRUE(s);
    winpos_save(s->hwnd, "wstatus", -1, 0);
    char value[BUF_NAME];
    ini_read("windows", "wstatus", "", value, sizeof(value), settings_main_file);
    EXPECT_EQ(0, strncmp(value, "-1,", 3)) << value;
}

TEST_F(ChildWindows, TransparencyBecomesTheLayeredAlpha)
{
    option_set(OPT_STATUS_IN_FRAME, 0);
    Window *s = create("Status Window", WIN_KIND_STATUS);
    ASSERT_TRUE(s);
    ASSERT_EQ(0, win_is_mdi_child(s->hwnd));
    typedef BOOL(WINAPI * GetLayered)(HWND, COLORREF *, BYTE *, DWORD *);
    // Looked up at run time, because a user32 without layered windows has no such function; the
    // test is skipped there instead of the program failing to load.
    GetLayered get = (GetLayered)(void *)GetProcAddress(GetModuleHandleA("user32.dll"), "GetLayeredWindowAttributes");
    if (!get)
        GTEST_SKIP() << "no layered windows here";
    // The option is a percentage of transparency, while alpha is opacity from 0 to 255, rounded
    // down: 75 gives 255 * 25 / 100 = 63, and 1 gives 255 * 99 / 100 = 252. Zero percent must take
    // the layered style off again, as checked at the end.
    const struct {
        int percent, alpha;
    } cases[] = {{75, 63}, {1, 252}};
    for (const auto &c : cases) {
        option_set(OPT_TRANSPARENCY, c.percent);
        win_apply_transparency(s->hwnd, 0);
        BYTE alpha = 0;
        DWORD flags = 0;
        COLORREF key = 0;
        ASSERT_TRUE(get(s->hwnd, &key, &alpha, &flags));
        EXPECT_EQ(c.alpha, alpha) << c.percent;
    }
    option_set(OPT_TRANSPARENCY, 0);
    win_apply_transparency(s->hwnd, 0);
    EXPECT_FALSE(GetWindowLongPtrA(s->hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
}

// Moving between frame and desktop replaces the system window by a new one, while the Window
// record stays the same. Whoever kept the old handle has to be told: registered slots are
// overwritten, registered functions get the old and new handle, and win_active follows. The typed
// text must survive the change of edit box.
TEST_F(ChildWindows, MovingToTheDesktopKeepsTheRecordAndRepointsEveryHolder)
{
    Window *s = create("Status Window", WIN_KIND_STATUS);
    ASSERT_TRUE(s);
    SetWindowTextA(s->editHwnd, "typed text");
    HWND old_handle = s->hwnd;
    static HWND held;
    held = old_handle;
    // Static, so that the lambda below can reach it without a capture; only a captureless lambda
    // converts to a plain function pointer.
    static std::vector<std::pair<HWND, HWND>> replaced;
    replaced.clear();
    WindowHandleReplacer replacer = [](HWND o, HWND n) { replaced.push_back({o, n}); };
    win_holder_add_slot(&held);
    win_holder_add_replacer(replacer);
    win_active = old_handle;

    HWND fresh = win_set_desktop(old_handle, 0);
    pump();
    ASSERT_TRUE(fresh);
    EXPECT_NE(old_handle, fresh);
    EXPECT_FALSE(IsWindow(old_handle));
    EXPECT_EQ(0, win_is_mdi_child(fresh));
    // The same record now holds the new window and its new controls.
    EXPECT_EQ(s, win_find_by_hwnd(fresh));
    EXPECT_EQ(fresh, GetParent(s->editHwnd));
    char text[64] = "";
    GetWindowTextA(s->editHwnd, text, sizeof(text));
    EXPECT_STREQ("typed text", text);
    EXPECT_EQ(fresh, held);
    EXPECT_EQ(fresh, win_active);
    ASSERT_EQ(1u, replaced.size());
    EXPECT_EQ(old_handle, replaced[0].first);
    EXPECT_EQ(fresh, replaced[0].second);
    int listed = 0;
    for (Window *w = win_list; w; w = w->next)
        ++listed;
    EXPECT_EQ(1, listed);
    // The status kind now opens on the desktop.
    EXPECT_EQ(0, win_kind_in_frame(WIN_KIND_STATUS, 0));

    // Already there: nothing happens; back into the frame.
    EXPECT_EQ(fresh, win_set_desktop(fresh, 0));
    // The second argument chooses the side: 0 is the desktop, -1 the frame. Coming back makes yet
    // another window, so the slot must be updated a second time for the same record.
    HWND back = win_set_desktop(fresh, -1);
    pump();
    EXPECT_EQ(1, win_is_mdi_child(back));
    EXPECT_EQ(back, held);
    EXPECT_EQ(s, win_find_by_hwnd(back));
    // The lists of slots and functions are global, so both entries are taken out here; otherwise
    // windows moved in later tests would still write to this test's variables.
    win_holder_remove(&held, replacer);
}

// Writes the frame as it shows on the screen into a 24-bit BMP file.
void save_frame_picture(const char *path)
{
    RECT r;
    GetWindowRect(app_frame_hwnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Copies from the screen, so the picture shows whatever is visible in the frame's rectangle,
    // including anything lying over it.
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi;
    memset(&bi, 0, sizeof(bi));
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void *bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // The bitmap is taken out of the memory DC before its bits are read and before it is deleted,
    // since a bitmap still selected into a DC can't be deleted.
    SelectObject(mem, old);
    // BMP rows are padded to a multiple of four bytes: a width of 101 needs 303 bytes and takes
    // 304. The DIB section uses the same padding and the same bottom-up order, given by the
    // positive height, so its bits go to the file unchanged.
    const int stride = ((w * 3 + 3) / 4) * 4;
    BITMAPFILEHEADER fh;
    memset(&fh, 0, sizeof(fh));
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof(fh) + sizeof(bi.bmiHeader);
    fh.bfSize = fh.bfOffBits + stride * h;
    FILE *f = fopen(path, "wb");
    if (f) {
        fwrite(&fh, sizeof(fh), 1, f);
        fwrite(&bi.bmiHeader, sizeof(bi.bmiHeader), 1, f);
        fwrite(bits, stride * h, 1, f);
        fclose(f);
    }
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

TEST_F(ChildWindows, StatusChannelAndQueryLaidOutInTheFrame)
{
    // Set before the query is created, so that it opens at normal size and takes part in the
    // tiling. The colours are loaded before any window exists as well, because printing and
    // painting below use them.
    option_set(OPT_QUERY_MINIMISED, 0);
    colour_init();
    colour_load_all();
    colour_update_brushes();
    Window *s = create("Status Window", WIN_KIND_STATUS);
    Window *c = create("#quib", WIN_KIND_CHANNEL);
    Window *q = create("bob", WIN_KIND_QUERY, 1);
    ASSERT_TRUE(s && c && q);
    const char *nicks[] = {"@alice", "+bob", "carol", "dave", "erin"};
    for (const char *n : nicks)
        SendMessageA(c->listHwnd, LB_ADDSTRING, 0, (LPARAM)n);
    ShowWindow(c->listHwnd, SW_SHOW);
    EnableWindow(c->listHwnd, TRUE);
    // A list that is too narrow would make the check that it lies to the right of the pane say
    // little, so it gets a usable width before the layout runs.
    if (c->nickListWidth < 60)
        c->nickListWidth = 100;
    win_tile(0x10000);
    pump();
    win_print_line(s->hwnd, "* Connecting to irc.example (6667)", colour_ref(COLOUR_INFO));
    win_print_line(c->hwnd, "* Now talking in #quib", colour_ref(COLOUR_JOIN));
    win_print_line(c->hwnd, "<alice> welcome to the channel", colour_ref(COLOUR_NORMAL));
    win_print_line(q->hwnd, "<bob> hi there", colour_ref(COLOUR_NORMAL));
    SetWindowTextA(s->editHwnd, "/server irc.example");
    SetWindowTextA(c->editHwnd, "hello everyone");
    SetWindowTextA(q->editHwnd, "hi bob");
    Window *all[] = {s, c, q};
    RECT client;
    GetClientRect(app_mdi_client_hwnd, &client);
    for (Window *w : all) {
        win_layout_children(w->hwnd, WIN_LAYOUT_AGAIN);
        RECT r = rect_in(w->hwnd, app_mdi_client_hwnd);
        EXPECT_TRUE(IsWindowVisible(w->hwnd)) << w->name;
        EXPECT_GE(r.left, 0) << w->name;
        EXPECT_LE(r.right, client.right) << w->name;
        RECT pane = rect_in(w->paneHwnd, w->hwnd), edit = rect_in(w->editHwnd, w->hwnd);
        EXPECT_GT(pane.bottom - pane.top, 0) << w->name;
        // The pane may touch the edit box but not overlap it: with an edit top of 200, a pane
        // bottom of 200 passes and 201 fails.
        EXPECT_LT(pane.bottom, edit.top + 1) << w->name;
    }
    RECT list = rect_in(c->listHwnd, c->hwnd), pane = rect_in(c->paneHwnd, c->hwnd);
    EXPECT_GT(list.left, pane.right);
    RedrawWindow(app_frame_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    pump();
    // Only a picture needs the display to settle; the checks above are done.
    char path[MAX_PATH];
    // Returns 0 when the variable isn't set, so an ordinary run skips both the wait and the file.
    if (GetEnvironmentVariableA("QUIB_WINDOWS_PICTURE", path, sizeof(path))) {
        Sleep(300);
        pump();
        save_frame_picture(path);
    }
}

}  // namespace

// winpos_save recognises these two windows by the global handles and stores them under "scripts"
// and "playctrl", whatever name it is given. The handles therefore have to be in place during the
// calls, and are put back before the windows are destroyed.
TEST_F(ChildWindows, EditorAndPlayControlKeepTheirScreenPlace)
{
    HWND editor = CreateWindowExA(0, "QuibWindowsTestFrame", "editor", WS_OVERLAPPEDWINDOW, 30, 40, 300, 200, nullptr,
                                  nullptr, app_instance_handle, nullptr);
    HWND player = CreateWindowExA(0, "QuibWindowsTestFrame", "player", WS_OVERLAPPEDWINDOW, 50, 60, 210, 110, nullptr,
                                  nullptr, app_instance_handle, nullptr);
    ASSERT_TRUE(editor && player);
    HWND saved_editor = editor_hwnd, saved_player = playctl_dialog_hwnd;
    editor_hwnd = editor;
    playctl_dialog_hwnd = player;
    ShowWindow(editor, SW_SHOWMAXIMIZED);
    EXPECT_EQ(1, winpos_save(editor, "ignored", 0, 0));
    EXPECT_EQ(1, winpos_save(player, "ignored", 0, 0));
    editor_hwnd = saved_editor;
    playctl_dialog_hwnd = saved_player;
    DestroyWindow(editor);
    DestroyWindow(player);

    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // An entry holds x, width, y, height, state and two flags. With a work area starting at 0,0
    // the editor's must read 30,300,40,200,2,0,0 and the player's 50,210,60,110,0,0,0.
    char value[BUF_NAME], want[BUF_NAME];
    ini_read("windows", "scripts", "", value, sizeof(value), settings_main_file);
    // The normal place, not the maximised one, with the maximised state 2.
    snprintf(want, sizeof(want), "%d,300,%d,200,2,0,0", 30 + (int)work.left, 40 + (int)work.top);
    EXPECT_STREQ(want, value);
    ini_read("windows", "playctrl", "", value, sizeof(value), settings_main_file);
    snprintf(want, sizeof(want), "%d,210,%d,110,0,0,0", 50 + (int)work.left, 60 + (int)work.top);
    EXPECT_STREQ(want, value);
    // The name passed in must not have been used as a key as well.
    ini_read("windows", "ignored", "", value, sizeof(value), settings_main_file);
    EXPECT_STREQ("", value);
}
