// The treebar on a frame of the test's own: the tree read back item by item as windows open,
// close and change, clicks that switch windows, and the menus of its right clicks.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/resstr.h"
#include "core/trace.h"
#include "dialogs/tree.h"
#include "display/colour.h"
#include "events/popups.h"
#include "irc/services.h"
#include "app/childwin.h"
#include "app/services.h"
#include "app/switchbar.h"
#include "app/treebar.h"
#include "win/window.h"

#include "child_fixture.h"
#include "support/screenshot_win.h"

namespace {

HTREEITEM next_item(HWND tree, HTREEITEM item, UINT how)
{
    return (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, how, (LPARAM)item);
}

std::string item_text(HWND tree, HTREEITEM item)
{
    char text[BUF_LINE] = "";
    tree_get_item(tree, (TreeItem)item, text, nullptr, nullptr, 0, nullptr);
    return text;
}

LPARAM item_param(HWND tree, HTREEITEM item)
{
    LPARAM p = 0;
    tree_get_item(tree, (TreeItem)item, nullptr, &p, nullptr, 0, nullptr);
    return p;
}

// The tree read back through the control: "caption {children}", siblings joined by ", ".
std::string shape(HWND tree, HTREEITEM parent = nullptr)
{
    std::string out;
    for (HTREEITEM c = parent ? next_item(tree, parent, TVGN_CHILD) : next_item(tree, nullptr, TVGN_ROOT); c;
         c = next_item(tree, c, TVGN_NEXT)) {
        if (!out.empty())
            out += ", ";
        out += item_text(tree, c);
        if (next_item(tree, c, TVGN_CHILD))
            out += " {" + shape(tree, c) + "}";
    }
    return out;
}

std::vector<HTREEITEM> all_items(HWND tree)
{
    std::vector<HTREEITEM> out;
    for (TreeItem it = tree_walk_next(tree, 0); it; it = tree_walk_next(tree, it))
        out.push_back((HTREEITEM)it);
    return out;
}

HTREEITEM find_item(HWND tree, const char *text)
{
    for (HTREEITEM h : all_items(tree))
        if (item_text(tree, h) == text)
            return h;
    return nullptr;
}

int expanded(HWND tree, HTREEITEM item)
{
    return (SendMessageA(tree, TVM_GETITEMSTATE, (WPARAM)item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

void CALLBACK treebar_close_menu(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    EndMenu();
}

// What menus open while a test runs: the texts of their items, and the system menus among them.
struct MenuSpy {
    static std::vector<std::string> items;
    static HMENU last;
    HHOOK hook;
    MenuSpy()
    {
        items.clear();
        last = nullptr;
        hook = SetWindowsHookExA(WH_CALLWNDPROC, proc, nullptr, GetCurrentThreadId());
    }
    ~MenuSpy() { UnhookWindowsHookEx(hook); }
    static LRESULT CALLBACK proc(int code, WPARAM wparam, LPARAM lparam)
    {
        CWPSTRUCT *m = (CWPSTRUCT *)lparam;
        if (code >= 0 && m->message == WM_INITMENUPOPUP) {
            last = (HMENU)m->wParam;
            for (int i = 0, n = GetMenuItemCount(last); i < n; i++) {
                char text[256] = "";
                GetMenuStringA(last, (UINT)i, text, sizeof text, MF_BYPOSITION);
                items.push_back(text);
            }
            SetTimer(nullptr, 0, 50, treebar_close_menu);
        }
        return CallNextHookEx(nullptr, code, wparam, lparam);
    }
};
std::vector<std::string> MenuSpy::items;
HMENU MenuSpy::last;

class Treebar : public ChildFrame {
protected:
    Treebar() : ChildFrame("QuibTreebarTestFrame", "treebar") {}
    HWND saved_bar = nullptr, saved_tree = nullptr;
    Window *status = nullptr;
    HWND tree = nullptr;

    void before_frame() override
    {
        saved_bar = treebar_hwnd;
        saved_tree = treebar_tree_hwnd;
    }

    void SetUp() override
    {
        ChildFrame::SetUp();
        option_set(OPT_TREEBAR_SHOWN, 1);
        option_set(OPT_TREEBAR_SIDE, 2);
        option_set(OPT_SWITCHBAR_SHOWN, 0);
        ASSERT_TRUE(treebar_create());
        tree = treebar_tree_hwnd;
        ASSERT_TRUE(tree);
        MoveWindow(treebar_hwnd, 0, 0, 200, 600, TRUE);
        MoveWindow(tree, 0, 9, 196, 590, TRUE);
        ShowWindow(treebar_hwnd, SW_SHOW);
        MoveWindow(app_mdi_client_hwnd, 200, 0, 780, 600, TRUE);
        status = create("Status Window", WIN_KIND_STATUS);
        ASSERT_TRUE(status);
    }

    void TearDown() override
    {
        for (ServerConnection *c = conn_list; c; c = c->next)
            while (NotifyEntry *e = c->notify_list) {
                c->notify_list = e->next;
                free(e);
            }
        ChildFrame::TearDown();
        if (treebar_hwnd)
            DestroyWindow(treebar_hwnd);
        treebar_hwnd = saved_bar;
        treebar_tree_hwnd = saved_tree;
    }

    void sync() { treebar_sync(nullptr, 0); }

    // Channels #c00 to #c(count-1), the first active, their folder open, the tree scrolled to
    // its top and drawn.
    std::vector<Window *> open_channels(int count)
    {
        std::vector<Window *> channels;
        for (int i = 0; i < count; i++) {
            char name[8];
            std::snprintf(name, sizeof name, "#c%02d", i);
            channels.push_back(create(name, WIN_KIND_CHANNEL));
            if (!channels.back())
                return {};
        }
        SendMessageA(app_mdi_client_hwnd, WM_MDIACTIVATE, (WPARAM)channels[0]->hwnd, 0);
        pump();
        sync();
        SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)next_item(tree, find_item(tree, "#c00"), TVGN_PARENT));
        SendMessageA(tree, WM_VSCROLL, SB_TOP, 0);
        RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
        pump();
        return channels;
    }

    // Right-clicks an item (or, with none, the empty area below the items) through the
    // message the hook posts.
    void right_click(HTREEITEM item)
    {
        POINT at = {20, 580};
        if (item) {
            RECT r;
            std::memcpy(&r, &item, sizeof item);
            SendMessageA(tree, TVM_GETITEMRECT, TRUE, (LPARAM)&r);
            at = {r.left + 2, (r.top + r.bottom) / 2};
        }
        ClientToScreen(tree, &at);
        SendMessageA(treebar_hwnd, 0x8062, WM_RBUTTONUP, MAKELPARAM(at.x, at.y));
        pump();
    }
};

TEST_F(Treebar, FoldersCountTheirWindowsAndKeepTheirStateWhenOneCloses)
{
    Window *a = create("#a", WIN_KIND_CHANNEL);
    Window *b = create("#b", WIN_KIND_CHANNEL);
    Window *q = create("bob", WIN_KIND_QUERY, 1);
    ASSERT_TRUE(a && b && q);
    sync();
    EXPECT_EQ(shape(tree), "Status {Channel: 2 {#a, #b}, Query: 1 {bob}}");
    HTREEITEM folder = find_item(tree, "Channel: 2");
    ASSERT_TRUE(folder);
    LPARAM p = item_param(tree, folder);
    EXPECT_TRUE(tree_key_is_folder(p));
    EXPECT_EQ(tree_param_key(p), 15000);
    SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)folder);
    HTREEITEM item_b = find_item(tree, "#b");
    tree_select(tree, (TreeItem)item_b, 0);

    SendMessageA(a->hwnd, WM_CLOSE, 0, 0);
    pump();
    sync();
    EXPECT_EQ(shape(tree), "Status {Channel: 1 {#b}, Query: 1 {bob}}");
    EXPECT_EQ(find_item(tree, "Channel: 1"), folder);
    EXPECT_TRUE(expanded(tree, folder));
    EXPECT_EQ(next_item(tree, nullptr, TVGN_CARET), item_b);
    EXPECT_TRUE(treebar_has_window(b));
    EXPECT_FALSE(treebar_has_node(a));
}

TEST_F(Treebar, ARenameRewritesOneCaptionOnly)
{
    Window *a = create("#a", WIN_KIND_CHANNEL);
    ASSERT_TRUE(create("#b", WIN_KIND_CHANNEL));
    sync();
    const std::vector<HTREEITEM> before = all_items(tree);
    buf_copy(a->name, "#renamed");
    sync();
    EXPECT_EQ(all_items(tree), before);
    EXPECT_EQ(shape(tree), "Status {Channel: 2 {#renamed, #b}}");
}

TEST_F(Treebar, DccChatsAndFileServersShareTheChatFolder)
{
    option_set(OPT_TREEBAR_DCC_FOLDERS, 2);
    ASSERT_TRUE(create("Chat bob", WIN_KIND_QUERY, 3));
    ASSERT_TRUE(create("Fserve bob", WIN_KIND_QUERY, 4));
    sync();
    EXPECT_EQ(shape(tree), "Status {Chat: 2 {Chat bob, Fserve bob}}");
}

TEST_F(Treebar, ASecondStatusWindowTakesTheNextBlockOfFolderIds)
{
    ServerConnection *second = (ServerConnection *)calloc(1, sizeof(ServerConnection));
    conn->next = second;
    ASSERT_TRUE(create("#a", WIN_KIND_CHANNEL));
    Window *status2 = create("Status Window", WIN_KIND_STATUS, 0, second);
    ASSERT_TRUE(status2);
    ASSERT_TRUE(create("#b", WIN_KIND_CHANNEL, 0, second));
    sync();
    EXPECT_EQ(status->treeItem[0], 15000);
    EXPECT_EQ(status2->treeItem[0], 15010);
    HTREEITEM b = find_item(tree, "#b");
    ASSERT_TRUE(b);
    HTREEITEM folder = next_item(tree, b, TVGN_PARENT);
    LPARAM p = item_param(tree, folder);
    EXPECT_EQ(tree_param_key(p), 15010);
    EXPECT_EQ(p & 0xff, 1);
}

TEST_F(Treebar, AHiddenWindowSyncedAfterItsCreationShowsItsNode)
{
    ASSERT_TRUE(create("#a", WIN_KIND_CHANNEL));
    Window *c = create("#c", WIN_KIND_CHANNEL);
    ASSERT_TRUE(c);
    sync();
    treebar_sync(nullptr, 3);
    HTREEITEM item = find_item(tree, "#c");
    ASSERT_TRUE(item);
    HTREEITEM folder = next_item(tree, item, TVGN_PARENT);
    ASSERT_FALSE(expanded(tree, folder));
    ShowWindow(c->hwnd, SW_HIDE);
    // Other modes leave it folded.
    treebar_sync(c->hwnd, 0);
    EXPECT_FALSE(expanded(tree, folder));
    treebar_sync(c->hwnd, 2);
    EXPECT_TRUE(expanded(tree, folder));
    EXPECT_TRUE(expanded(tree, next_item(tree, folder, TVGN_PARENT)));
}

TEST_F(Treebar, OnlineNotifyNicksHaveAFolderTheyLeaveWhenTheyGoOffline)
{
    option_set(OPT_TREEBAR_NOTIFY_NICKS, 1);
    NotifyEntry *e = (NotifyEntry *)calloc(1, sizeof(NotifyEntry));
    e->id = 14990;
    buf_copy(e->nick, "carol");
    buf_copy(e->text, "carol");
    e->online = 1;
    conn->notify_list = e;
    ASSERT_TRUE(create("#a", WIN_KIND_CHANNEL));
    sync();
    EXPECT_EQ(shape(tree), "Status {Channel: 1 {#a}, Notify: 1 {carol}}");
    e->online = 0;
    sync();
    EXPECT_EQ(shape(tree), "Status {Channel: 1 {#a}}");
    // With "all", an offline nick whose networks match stays listed.
    option_set(OPT_TREEBAR_NOTIFY_NICKS, 2);
    sync();
    EXPECT_EQ(shape(tree), "Status {Channel: 1 {#a}, Notify: 1 {carol}}");
}

TEST_F(Treebar, ClicksActivateAndASecondClickMinimises)
{
    Window *a = create("#a", WIN_KIND_CHANNEL);
    Window *b = create("#b", WIN_KIND_CHANNEL);
    ASSERT_TRUE(a && b);
    win_activate_child(b->hwnd, 0);
    pump();
    sync();
    HTREEITEM item = find_item(tree, "#a");
    ASSERT_TRUE(item);
    // Only a marked item acts.
    tree_set_marks(tree, 0, 0, 0, 0);
    SendMessageA(treebar_hwnd, TREE_OWNER_MESSAGE, (WPARAM)item, (LPARAM)(int)NM_CLICK);
    pump();
    EXPECT_EQ(win_active, b->hwnd);
    tree_select(tree, (TreeItem)item, 0);
    SendMessageA(treebar_hwnd, TREE_OWNER_MESSAGE, (WPARAM)item, (LPARAM)(int)NM_CLICK);
    pump();
    EXPECT_EQ(win_active, a->hwnd);
    EXPECT_FALSE(IsIconic(a->hwnd));
    SendMessageA(treebar_hwnd, TREE_OWNER_MESSAGE, (WPARAM)item, (LPARAM)(int)NM_CLICK);
    pump();
    EXPECT_TRUE(IsIconic(a->hwnd));

    // A click on the item of the window that is already in front, new to the treebar, does
    // nothing: the click that selected it must not minimise it.
    win_activate_child(b->hwnd, 0);
    pump();
    HTREEITEM item_b = find_item(tree, "#b");
    tree_select(tree, (TreeItem)item_b, 0);
    SendMessageA(treebar_hwnd, TREE_OWNER_MESSAGE, (WPARAM)item_b, (LPARAM)(int)NM_CLICK);
    pump();
    EXPECT_FALSE(IsIconic(b->hwnd));
}

TEST_F(Treebar, RightClicksOfferSystemMenusPopupsAndFolderMenus)
{
    Window *a = create("#a", WIN_KIND_CHANNEL);
    // The active window's item is selected, drawn in the selection's colours.
    ASSERT_TRUE(a && create("#b", WIN_KIND_CHANNEL));
    sync();
    HTREEITEM item = find_item(tree, "#a");
    ASSERT_TRUE(item);
    {
        option_set(OPT_TREEBAR_RIGHT_CLICK, 0);
        MenuSpy spy;
        popup_state.menu_type[0] = 0;
        right_click(item);
        EXPECT_EQ(MenuSpy::last, GetSystemMenu(a->hwnd, FALSE));
        EXPECT_STREQ(popup_state.menu_type, "");
    }
    {
        // The channel popup shows, read back by its item (the popup's name is checked with the
        // mouse handlers); an empty one would show nothing.
        char folder[MAX_PATH];
        GetTempPathA(sizeof folder, folder);
        const std::string popup_path = std::string(folder) + "treebar_channel_popup.txt";
        std::ofstream(popup_path, std::ios::binary) << "TreeItem:/echo tree\n";
        ASSERT_NE(nullptr, popup_load_file(popup_path.c_str(), 1));
        option_set(OPT_TREEBAR_RIGHT_CLICK, 1);
        MenuSpy spy;
        right_click(item);
        EXPECT_EQ(MenuSpy::items, std::vector<std::string>{"TreeItem"});
        EXPECT_NE(MenuSpy::last, GetSystemMenu(a->hwnd, FALSE));
        // Shift swaps the two.
        HeldKeys shift({VK_SHIFT});
        popup_state.menu_type[0] = 0;
        right_click(item);
        EXPECT_EQ(MenuSpy::last, GetSystemMenu(a->hwnd, FALSE));
        EXPECT_STREQ(popup_state.menu_type, "");
        option_set(OPT_TREEBAR_RIGHT_CLICK, 0);
        popup_unload_kind(1);
        DeleteFileA(popup_path.c_str());
    }
    {
        MenuSpy spy;
        right_click(next_item(tree, item, TVGN_PARENT));
        char minimise[BUF_LINE], close[BUF_LINE];
        res_string(6156, minimise);
        res_string(6155, close);
        EXPECT_EQ(MenuSpy::items, (std::vector<std::string>{minimise, close}));
    }
    {
        // The empty area offers the bar's options, with their background submenu.
        MenuSpy spy;
        right_click(nullptr);
        char background[BUF_LINE];
        res_string(6119, background);
        EXPECT_NE(std::find(MenuSpy::items.begin(), MenuSpy::items.end(), background), MenuSpy::items.end());
    }
}

// The default colours in the palette and the treebar's own background for one test; the
// palette is put back afterwards.
struct DefaultPalette {
    COLORREF saved[COLOUR_PALETTE_SIZE];
    explicit DefaultPalette(HWND tree)
    {
        colour_init();
        std::memcpy(saved, colour_palette, sizeof saved);
        for (int i = 0; i < 16; i++)
            colour_palette[i] = colour_default_rgb(i);
        tree_set_back_colour(tree, colour_rgb(colour_ref(COLOUR_TREEBAR)));
    }
    ~DefaultPalette() { std::memcpy(colour_palette, saved, sizeof saved); }
};

TEST_F(Treebar, AnItemWithAHighlightIsDrawnInItsColour)
{
    DefaultPalette palette(tree);
    Window *a = create("#a", WIN_KIND_CHANNEL);
    // The active window's item is selected, drawn in the selection's colours.
    ASSERT_TRUE(a && create("#b", WIN_KIND_CHANNEL));
    sync();
    HTREEITEM item = find_item(tree, "#a");
    ASSERT_TRUE(item);
    SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)next_item(tree, item, TVGN_PARENT));
    // Reddish pixels right of the icon (the status, the folder and the root column come
    // first); text may be drawn smoothed, so near colours count.
    auto count_red = [&]() {
        RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        RECT r;
        std::memcpy(&r, &item, sizeof item);
        SendMessageA(tree, TVM_GETITEMRECT, FALSE, (LPARAM)&r);
        const int text_left = 3 * (int)SendMessageA(tree, TVM_GETINDENT, 0, 0) + 18;
        HDC dc = GetDC(tree);
        int n = 0;
        for (int y = r.top; y < r.bottom; y++)
            for (int x = text_left; x < r.right; x++) {
                COLORREF c = GetPixel(dc, x, y);
                n += GetRValue(c) > 150 && GetGValue(c) < 100 && GetBValue(c) < 100;
            }
        ReleaseDC(tree, dc);
        return n;
    };
    // Palette 4 is red.
    ASSERT_GT(GetRValue(colour_palette[4]), 150);
    option_set(OPT_ATTENTION_COLOUR_HIGHLIGHT, 5);
    EXPECT_EQ(count_red(), 0);
    a->activity = 2;
    sync();
    EXPECT_GT(count_red(), 5);
    EXPECT_EQ(treebar_get_attention(a->id), 2);
}

TEST_F(Treebar, CaptionsAreDrawnWhereTheControlLaysThemOutSoClicksOnThemFindTheirItems)
{
    DefaultPalette palette(tree);
    option_set(OPT_ATTENTION_COLOUR_HIGHLIGHT, 5);
    Window *a = create("#a", WIN_KIND_CHANNEL);
    Window *q = create("bob", WIN_KIND_QUERY, 1);
    ASSERT_TRUE(a && q && create("#b", WIN_KIND_CHANNEL));
    // Red captions: a status node, a collapsed folder (its group's colour) and a window item.
    status->activity = 2;
    a->activity = 2;
    q->activity = 2;
    sync();
    HTREEITEM folder = next_item(tree, find_item(tree, "#a"), TVGN_PARENT);
    SendMessageA(tree, TVM_EXPAND, TVE_COLLAPSE, (LPARAM)folder);
    for (HTREEITEM item : {find_item(tree, item_text(tree, next_item(tree, nullptr, TVGN_ROOT)).c_str()), folder,
                           find_item(tree, "bob")}) {
        ASSERT_TRUE(item);
        SCOPED_TRACE(item_text(tree, item));
        RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        RECT label;
        std::memcpy(&label, &item, sizeof item);
        ASSERT_TRUE(SendMessageA(tree, TVM_GETITEMRECT, TRUE, (LPARAM)&label));
        HDC dc = GetDC(tree);
        int first = -1, last = -1;
        for (int y = label.top; y < label.bottom; y++)
            for (int x = 0; x < 196; x++) {
                COLORREF c = GetPixel(dc, x, y);
                if (GetRValue(c) > 150 && GetGValue(c) < 100 && GetBValue(c) < 100) {
                    if (first < 0 || x < first)
                        first = x;
                    last = std::max(last, x);
                }
            }
        ReleaseDC(tree, dc);
        ASSERT_GE(first, 0);
        EXPECT_GE(first, label.left);
        EXPECT_LT(last, label.right);
        TVHITTESTINFO hit = {};
        hit.pt = {(first + last) / 2, (label.top + label.bottom) / 2};
        EXPECT_EQ((HTREEITEM)SendMessageA(tree, TVM_HITTEST, 0, (LPARAM)&hit), item);
        EXPECT_TRUE(hit.flags & TVHT_ONITEMLABEL);
    }
}

// Counts one message of the window it is put on, then hands every message on.
template <UINT counted> struct MessageCounter {
    static inline int count;
    static inline WNDPROC old;
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        if (message == counted)
            count++;
        return CallWindowProcA(old, window, message, wparam, lparam);
    }
};
// The paints of a window's client area, and of its frame (its scroll bars and edge).
using PaintCounter = MessageCounter<WM_PAINT>;
using FramePaints = MessageCounter<WM_NCPAINT>;

// Each layout of a resized frame draws the tree once, whether the frame
// grew or shrank, and the tree shows all of its height.
// Syncs that select nothing wait while the bars' paints are deferred and run as one: at the
// deferral's end, or when a loop inside it reads the queue (a script's modal dialog).
TEST_F(Treebar, SyncsWaitingInADeferralRunOnceAtItsEndOrWhenALoopReadsTheQueue)
{
    Window *a = create("#a", WIN_KIND_CHANNEL);
    Window *b = create("#b", WIN_KIND_CHANNEL);
    ASSERT_TRUE(a && b && create("#c", WIN_KIND_CHANNEL));
    sync();
    pump();
    ASSERT_TRUE(find_item(tree, "#a") && find_item(tree, "#b"));
    int runs = treebar_syncs_run;
    {
        BarsPaintDeferral deferral;
        SendMessageA(a->hwnd, WM_CLOSE, 0, 0);
        sync();
        win_minimize((HWND)(uintptr_t)0x12345678, 0);
        EXPECT_TRUE(find_item(tree, "#a"));
        EXPECT_EQ(treebar_syncs_run, runs);
    }
    EXPECT_EQ(treebar_syncs_run, runs + 1);
    EXPECT_FALSE(find_item(tree, "#a"));
    pump();
    EXPECT_EQ(treebar_syncs_run, runs + 1);

    runs = treebar_syncs_run;
    {
        BarsPaintDeferral deferral;
        SendMessageA(b->hwnd, WM_CLOSE, 0, 0);
        sync();
        EXPECT_TRUE(find_item(tree, "#b"));
        pump();
        EXPECT_FALSE(find_item(tree, "#b"));
        EXPECT_EQ(treebar_syncs_run, runs + 1);
    }
    EXPECT_EQ(treebar_syncs_run, runs + 1);
}

// A bar destroyed while its sync waits takes the waiting with it: a bar made again inside
// the same deferral has its own syncs brought up to date when a loop reads the queue.
TEST_F(Treebar, ABarMadeAgainInADeferralGetsItsWaitingSyncRun)
{
    ASSERT_TRUE(create("#a", WIN_KIND_CHANNEL));
    sync();
    pump();
    BarsPaintDeferral deferral;
    ASSERT_TRUE(create("#b", WIN_KIND_CHANNEL));
    sync();
    DestroyWindow(treebar_hwnd);
    ASSERT_TRUE(treebar_create());
    tree = treebar_tree_hwnd;
    sync();
    pump();
    EXPECT_TRUE(find_item(tree, "#a"));
    EXPECT_TRUE(find_item(tree, "#b"));
}

TEST_F(Treebar, AFrameLayoutPaintsTheTreeOnce)
{
    for (int i = 0; i < 20; i++)
        ASSERT_TRUE(create(("#c" + std::to_string(i)).c_str(), WIN_KIND_CHANNEL));
    sync();
    frame_layout();
    pump();
    PaintCounter::old = (WNDPROC)SetWindowLongPtrA(tree, GWLP_WNDPROC, (LONG_PTR)PaintCounter::proc);
    for (int height : {500, 700, 650}) {
        SCOPED_TRACE(height);
        RECT before;
        GetClientRect(tree, &before);
        SetWindowPos(app_frame_hwnd, nullptr, 0, 0, 900, height, SWP_NOZORDER | SWP_NOACTIVATE);
        pump();
        PaintCounter::count = 0;
        frame_layout();
        pump();
        RECT bar, control, frame, after;
        GetClientRect(tree, &after);
        // A tree that only lost height has nothing to draw.
        EXPECT_EQ(PaintCounter::count, after.bottom > before.bottom ? 1 : 0);
        GetWindowRect(treebar_hwnd, &bar);
        GetWindowRect(tree, &control);
        GetClientRect(app_frame_hwnd, &frame);
        EXPECT_EQ(bar.bottom - bar.top, frame.bottom);
        EXPECT_TRUE(IsWindowVisible(tree));
        EXPECT_LE(control.bottom, bar.bottom);
        EXPECT_GT(control.bottom - control.top, bar.bottom - bar.top - 20);
    }
    SetWindowLongPtrA(tree, GWLP_WNDPROC, (LONG_PTR)PaintCounter::old);
}

}  // namespace

namespace {

// The region the tree was asked to draw again, gathered paint by paint.
struct PaintRegion {
    static HRGN drawn;
    static WNDPROC old;
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        if (message == WM_PAINT && drawn) {
            HRGN update = CreateRectRgn(0, 0, 0, 0);
            GetUpdateRgn(window, update, FALSE);
            CombineRgn(drawn, drawn, update, RGN_OR);
            DeleteObject(update);
        }
        return CallWindowProcA(old, window, message, wparam, lparam);
    }
};
HRGN PaintRegion::drawn;
WNDPROC PaintRegion::old;

// The pixels of the whole control as the screen shows them, its scroll bars too.
std::vector<COLORREF> tree_pixels(HWND tree)
{
    return screen_pixels(tree, true);
}

// The tree's client painted over with a colour no row has, then the parts asked for drawn:
// what the screen showed and what a full repaint draws, read by client point.
struct PaintedOverStale {
    static constexpr COLORREF stale = RGB(255, 0, 255);  // the same as a pixel of the screen read back
    std::vector<COLORREF> shown, full;
    int width = 0, dx = 0, dy = 0;
    size_t at(int x, int y) const { return (size_t)(y + dy) * width + (x + dx); }
};

PaintedOverStale paint_over_stale(HWND tree, const std::vector<RECT> &asked)
{
    PaintedOverStale p;
    RECT client;
    GetClientRect(tree, &client);
    HDC dc = GetDC(tree);
    HBRUSH brush = CreateSolidBrush(PaintedOverStale::stale);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    ReleaseDC(tree, dc);
    for (const RECT &r : asked)
        InvalidateRect(tree, &r, TRUE);
    UpdateWindow(tree);
    p.shown = tree_pixels(tree);
    RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    p.full = tree_pixels(tree);
    RECT outer;
    GetWindowRect(tree, &outer);
    POINT origin = {0, 0};
    ClientToScreen(tree, &origin);
    p.width = outer.right - outer.left;
    p.dx = origin.x - outer.left;
    p.dy = origin.y - outer.top;
    return p;
}

// Whether the control shows what a repaint of its frame and client draws.
bool shows_a_full_repaint(HWND tree)
{
    const std::vector<COLORREF> shown = tree_pixels(tree);
    RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    return shown == tree_pixels(tree);
}

}  // namespace

// A window opened, closed or renamed with the tree shown draws again the rows it changed and
// those below the first it moved, not the rows above; what the tree then shows is what a full
// repaint draws. Fifty channels give the tree a scroll bar whose thumb follows the count.
TEST_F(Treebar, AChangeDrawsOnlyTheRowsItMovesAndMatchesAFullRepaint)
{
    std::vector<Window *> channels;
    for (int i = 0; i < 50; i++) {
        channels.push_back(create(("#c" + std::to_string(i)).c_str(), WIN_KIND_CHANNEL));
        ASSERT_TRUE(channels.back());
    }
    // The active window's item is selected, and the tree scrolls to the selection.
    SendMessageA(app_mdi_client_hwnd, WM_MDIACTIVATE, (WPARAM)channels[0]->hwnd, 0);
    pump();
    sync();
    SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)next_item(tree, find_item(tree, "#c0"), TVGN_PARENT));
    RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    pump();
    struct Case {
        const char *what;
        int untouched;  // rows of #c0 up to this one stay as they were; -1: the tree may scroll
        std::function<void()> change;
        int select = -1;  // the channel selected first
    };
    auto close = [&](int i) {
        SendMessageA(channels[i]->hwnd, WM_CLOSE, 0, 0);
        pump();
    };
    const Case cases[] = {
        {"close the last, out of view", 30, [&] { close(49); }},
        {"close one in view", 4, [&] { close(5); }},
        {"rename one", 9, [&] { buf_copy(channels[10]->name, "#renamed"); }},
        // The new window is active: its item is selected and scrolled to.
        {"open one", -1, [&] { ASSERT_TRUE(create("#new", WIN_KIND_CHANNEL)); }},
        {"close the selected one", 6, [&] { close(7); }, 7},
    };
    PaintRegion::old = (WNDPROC)SetWindowLongPtrA(tree, GWLP_WNDPROC, (LONG_PTR)PaintRegion::proc);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.select >= 0) {
            tree_select(tree, (TreeItem)find_item(tree, ("#c" + std::to_string(c.select)).c_str()), 0);
            pump();
            UpdateWindow(tree);
        }
        std::vector<RECT> rows;
        for (int i = 0; i <= c.untouched; i++) {
            RECT r;
            HTREEITEM item = find_item(tree, ("#c" + std::to_string(i)).c_str());
            std::memcpy(&r, &item, sizeof item);
            if (item && SendMessageA(tree, TVM_GETITEMRECT, FALSE, (LPARAM)&r))
                rows.push_back(r);
        }
        ASSERT_TRUE(c.untouched < 0 || rows.size() > 3u);
        PaintRegion::drawn = CreateRectRgn(0, 0, 0, 0);
        c.change();
        sync();
        pump();
        for (const RECT &r : rows)
            EXPECT_FALSE(PtInRegion(PaintRegion::drawn, (r.left + r.right) / 2, (r.top + r.bottom) / 2))
                << "row at " << r.top << " drawn again";
        DeleteObject(PaintRegion::drawn);
        PaintRegion::drawn = nullptr;
        EXPECT_TRUE(shows_a_full_repaint(tree));
    }
    SetWindowLongPtrA(tree, GWLP_WNDPROC, (LONG_PTR)PaintRegion::old);
}

// A paint of a band of the tree that cuts rows through draws all of every row it meets, and
// leaves the rest of the tree as the screen showed it (here a colour no row has).
TEST_F(Treebar, APaintOfABandOfTheTreeDrawsEveryRowItMeets)
{
    const std::vector<Window *> channels = open_channels(40);
    ASSERT_FALSE(channels.empty());
    RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const int row = (int)SendMessageA(tree, TVM_GETITEMHEIGHT, 0, 0);
    ASSERT_GT(row, 4);
    RECT client;
    GetClientRect(tree, &client);
    ASSERT_GT(client.bottom, row * 6);
    // From the middle of the third row to the middle of the fifth.
    const RECT band = {0, row * 2 + row / 2, client.right, row * 4 + row / 2};
    const PaintedOverStale p = paint_over_stale(tree, {band});
    int differ = 0, left_stale = 0;
    for (int y = 0; y < client.bottom; y++)
        for (int x = 0; x < client.right; x++) {
            const size_t at = p.at(x, y);
            if (PtInRect(&band, POINT{x, y}))
                differ += p.shown[at] != p.full[at];
            else
                left_stale += p.shown[at] == p.stale;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(left_stale, client.right * row);
}

// Windows closed out of view while the bars' paints wait move the scroll bar's thumb (one
// item less among forty-five); once the queue is read, the whole control, its scroll bar too,
// shows what a repaint of its frame and client draws. So it does when a second change that
// leaves the thumb where it is follows in the same deferral, with a sync that selects.
TEST_F(Treebar, AThumbMovedWhileThePaintsWaitIsDrawnWithTheTree)
{
    const std::vector<Window *> channels = open_channels(44);
    ASSERT_FALSE(channels.empty());
    struct Case {
        int closed;
        int renamed;  // a window renamed after the close's sync ran, then synced selecting; -1 none
    };
    for (const Case &c : {Case{43, -1}, Case{40, -1}, Case{42, 2}, Case{41, -1}}) {
        const int closed = c.closed;
        SCOPED_TRACE(closed);
        SCROLLBARINFO before = {sizeof before}, after = {sizeof after};
        ASSERT_TRUE(GetScrollBarInfo(tree, OBJID_VSCROLL, &before));
        ASSERT_FALSE(before.rgstate[0] & STATE_SYSTEM_INVISIBLE);
        const HTREEITEM first = next_item(tree, nullptr, TVGN_FIRSTVISIBLE);
        {
            BarsPaintDeferral held;
            SendMessageA(channels[closed]->hwnd, WM_CLOSE, 0, 0);
            sync();
            if (c.renamed >= 0) {
                treebar_sync_flush();
                buf_copy(channels[c.renamed]->name, "#renamed");
                treebar_sync(channels[0]->hwnd, 0);
            }
        }
        pump();
        ASSERT_TRUE(GetScrollBarInfo(tree, OBJID_VSCROLL, &after));
        // The tree did not scroll, but the thumb moved.
        EXPECT_EQ(next_item(tree, nullptr, TVGN_FIRSTVISIBLE), first);
        EXPECT_NE(before.xyThumbBottom - before.xyThumbTop, after.xyThumbBottom - after.xyThumbTop);
        EXPECT_TRUE(shows_a_full_repaint(tree));
    }
}

// The last item of a level draws its line down to its middle only: a window opened after it
// or the last one closed changes the line of the row above, in view or in the partly shown
// bottom row, and what the tree shows then is what a full repaint draws.
TEST_F(Treebar, TheRowThatBecomesOrStopsBeingTheLastDrawsItsNewLine)
{
    const std::vector<Window *> channels = open_channels(40);
    ASSERT_FALSE(channels.empty());
    RECT client;
    GetClientRect(tree, &client);
    auto close = [&](int i) {
        SendMessageA(channels[i]->hwnd, WM_CLOSE, 0, 0);
        pump();
    };
    struct Case {
        const char *what;
        const char *last;  // the last item after, and where its row is
        int partly_shown;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"the last closed, the new last in the partly shown row", "#c34", 1,
         [&] {
             for (int i = 39; i >= 35; i--)
                 close(i);
         }},
        {"the last closed, the new last in view", "#c33", 0, [&] { close(34); }},
        // The new window is active: its item is scrolled into view, the row above it with it.
        {"one opened after the last, then scrolled to", "#new", 0,
         [&] { ASSERT_TRUE(create("#new", WIN_KIND_CHANNEL)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        sync();
        pump();
        ASSERT_EQ(next_item(tree, find_item(tree, "#c00"), TVGN_NEXT) ? 1 : 0, 1);
        HTREEITEM last = find_item(tree, c.last);
        ASSERT_TRUE(last);
        EXPECT_FALSE(next_item(tree, last, TVGN_NEXT));
        RECT r;
        std::memcpy(&r, &last, sizeof last);
        ASSERT_TRUE(SendMessageA(tree, TVM_GETITEMRECT, FALSE, (LPARAM)&r));
        EXPECT_EQ(c.partly_shown, r.top < client.bottom && r.bottom > client.bottom ? 1 : 0);
        EXPECT_TRUE(shows_a_full_repaint(tree));
    }
}

// A window opened or activated while the bars' paints wait has its item selected and scrolled
// into view, to the bottom row when it was below, to the top when above; once the queue is
// read, the whole control, its scroll bar too, shows what a repaint of its frame and client draws.
TEST_F(Treebar, AnItemScrolledToWhileThePaintsWaitIsDrawnWithTheTree)
{
    const std::vector<Window *> channels = open_channels(44);
    ASSERT_FALSE(channels.empty());
    struct Case {
        const char *what;
        const char *selected;  // the item selected after, shown as the top row or as the bottom one
        int top;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"open one below the view", "#z1", 0, [&] { ASSERT_TRUE(create("#z1", WIN_KIND_CHANNEL)); }},
        {"activate one above the view", "#c00", 1, [&] { win_activate_child(channels[0]->hwnd, 0); }},
        {"activate one below the view", "#c43", 0, [&] { win_activate_child(channels[43]->hwnd, 0); }},
        {"open one more below the view", "#z2", 0, [&] { ASSERT_TRUE(create("#z2", WIN_KIND_CHANNEL)); }},
    };
    RECT client;
    GetClientRect(tree, &client);
    const int row = (int)SendMessageA(tree, TVM_GETITEMHEIGHT, 0, 0);
    ASSERT_GT(row, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const HTREEITEM first = next_item(tree, nullptr, TVGN_FIRSTVISIBLE);
        c.change();
        pump();
        EXPECT_NE(next_item(tree, nullptr, TVGN_FIRSTVISIBLE), first);
        const HTREEITEM selected = find_item(tree, c.selected);
        EXPECT_EQ(next_item(tree, nullptr, TVGN_CARET), selected);
        RECT r;
        std::memcpy(&r, &selected, sizeof selected);
        ASSERT_TRUE(SendMessageA(tree, TVM_GETITEMRECT, FALSE, (LPARAM)&r));
        if (c.top) {
            EXPECT_EQ(r.top, 0);
        } else {
            EXPECT_LE(r.bottom, client.bottom);
            EXPECT_GT(r.bottom + row, client.bottom);
        }
        EXPECT_TRUE(shows_a_full_repaint(tree));
    }
}

namespace {

}  // namespace

// A change with the tree shown draws the tree's frame, the themed scroll bar with it, only when
// something asked for it: a thumb moved while the paints wait (also when a later sync of the
// same deferral draws no row), or a redraw of the whole control. A rename, or a close outside
// a deferral (it draws the moved thumb at once), draws rows only. The control as shown is then
// what a repaint of its frame and client draws.
TEST_F(Treebar, AChangeDrawsTheTreesFrameOnlyWhenItWaitsForIt)
{
    const std::vector<Window *> channels = open_channels(50);
    ASSERT_FALSE(channels.empty());
    struct Case {
        const char *what;
        int frame_drawn;
        int thumb_moves;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"rename one in view", 0, 0, [&] { buf_copy(channels[3]->name, "#renamed"); }},
        {"close one in view", 0, 1, [&] { SendMessageA(channels[5]->hwnd, WM_CLOSE, 0, 0); }},
        {"close the last, out of view, in a deferral", 1, 1,
         [&] {
             BarsPaintDeferral deferral;
             SendMessageA(channels[49]->hwnd, WM_CLOSE, 0, 0);
             sync();
         }},
        // Asked of the whole control, as a change of colours does.
        {"a redraw of the control asked and a rename, in a deferral", 1, 0,
         [&] {
             BarsPaintDeferral deferral;
             RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
             buf_copy(channels[4]->name, "#renamed2");
             sync();
         }},
        // The bar marked by the first sync is drawn though the second draws no row.
        {"with the view in the middle, close the last and rename one, both out of view, in a deferral", 1, 1,
         [&] {
             SendMessageA(tree, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 10), 0);
             tree_select(tree, (TreeItem)find_item(tree, "#c20"), 0);
             pump();
             BarsPaintDeferral deferral;
             SendMessageA(channels[48]->hwnd, WM_CLOSE, 0, 0);
             sync();
             treebar_sync_flush();
             buf_copy(channels[1]->name, "#renamed3");
             treebar_sync(channels[20]->hwnd, 0);
         }},
    };
    FramePaints::old = (WNDPROC)SetWindowLongPtrA(tree, GWLP_WNDPROC, (LONG_PTR)FramePaints::proc);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SCROLLBARINFO before = {sizeof before}, after = {sizeof after};
        ASSERT_TRUE(GetScrollBarInfo(tree, OBJID_VSCROLL, &before));
        ASSERT_FALSE(before.rgstate[0] & STATE_SYSTEM_INVISIBLE);
        FramePaints::count = 0;
        c.change();
        sync();
        pump();
        ASSERT_TRUE(GetScrollBarInfo(tree, OBJID_VSCROLL, &after));
        ASSERT_EQ(before.xyThumbBottom - before.xyThumbTop != after.xyThumbBottom - after.xyThumbTop, !!c.thumb_moves);
        EXPECT_EQ(FramePaints::count > 0, !!c.frame_drawn);
        EXPECT_TRUE(shows_a_full_repaint(tree));
    }
    SetWindowLongPtrA(tree, GWLP_WNDPROC, (LONG_PTR)FramePaints::old);
}

// A resize while the tree is hidden from drawing (a sync adding rows that bring a scroll bar)
// leaves it hidden: the step that hid it asks for what changed once it shows it again.
TEST_F(Treebar, AResizeWhileTheTreeIsHiddenFromDrawingLeavesItHidden)
{
    ASSERT_FALSE(open_channels(10).empty());
    RECT r;
    GetWindowRect(tree, &r);
    DefWindowProcA(tree, WM_SETREDRAW, FALSE, 0);
    SetWindowPos(tree, nullptr, 0, 0, r.right - r.left - 10, r.bottom - r.top - 20,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_FALSE(IsWindowVisible(tree));
    DefWindowProcA(tree, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    EXPECT_TRUE(shows_a_full_repaint(tree));
}

// A frame layout that changes the tree's size but not where its rows are draws only the strip
// the tree gained, nothing when it only lost; one that scrolls its rows (grown with the tree at
// its bottom) or takes its scroll bar away draws what it must. Each time the control, its
// scroll bar and edge too, shows what a repaint of its frame and client draws.
TEST_F(Treebar, AFrameLayoutDrawsOnlyTheStripTheTreeGainedAndMatchesAFullRepaint)
{
    ASSERT_FALSE(open_channels(30).empty());
    auto place = [&](int height) {
        SetWindowPos(app_frame_hwnd, nullptr, 0, 0, 900, height, SWP_NOZORDER | SWP_NOACTIVATE);
        pump();
        frame_layout();
        pump();
    };
    place(440);
    RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    struct Case {
        const char *what;
        int height, width;  // the frame's height, the treebar's width
        int rows_stay;      // 1: no row moves, so only the gained strip is drawn
        int scroll_bar;     // whether the tree has a vertical scroll bar after
        std::function<void()> before = [] {};
    };
    const Case cases[] = {
        {"shrink", 400, 168, 1, 1},
        {"grow", 430, 168, 1, 1},
        {"narrow", 430, 130, 1, 1},
        {"widen", 430, 190, 1, 1},
        {"grow with the tree scrolled to its bottom", 470, 190, 0, 1,
         [&] { SendMessageA(tree, WM_VSCROLL, SB_BOTTOM, 0); }},
        {"grow until every row fits", 740, 190, 0, 0},
    };
    PaintRegion::old = (WNDPROC)SetWindowLongPtrA(tree, GWLP_WNDPROC, (LONG_PTR)PaintRegion::proc);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        UpdateWindow(tree);
        RECT was;
        GetClientRect(tree, &was);
        PaintRegion::drawn = CreateRectRgn(0, 0, 0, 0);
        option_set(OPT_TREEBAR_WIDTH, c.width);
        place(c.height);
        RECT now;
        GetClientRect(tree, &now);
        HRGN gained = CreateRectRgnIndirect(&now), old = CreateRectRgnIndirect(&was);
        CombineRgn(gained, gained, old, RGN_DIFF);
        HRGN beyond = CreateRectRgn(0, 0, 0, 0);
        const int drawn_beyond = CombineRgn(beyond, PaintRegion::drawn, gained, RGN_DIFF) != NULLREGION;
        if (c.rows_stay)
            EXPECT_FALSE(drawn_beyond);
        else
            EXPECT_TRUE(drawn_beyond);
        for (HRGN r : {gained, old, beyond, PaintRegion::drawn})
            DeleteObject(r);
        PaintRegion::drawn = nullptr;
        SCROLLBARINFO bar = {sizeof bar};
        ASSERT_TRUE(GetScrollBarInfo(tree, OBJID_VSCROLL, &bar));
        EXPECT_EQ(!(bar.rgstate[0] & STATE_SYSTEM_INVISIBLE), !!c.scroll_bar);
        EXPECT_TRUE(shows_a_full_repaint(tree));
    }
    SetWindowLongPtrA(tree, GWLP_WNDPROC, (LONG_PTR)PaintRegion::old);
}

// Windows closed while the tree shows the bottom of its list scroll the rows above them down by
// as much: those rows are moved on screen, not drawn again, and the rows that come into view at
// the top and those that changed below are drawn. The control then shows what a full repaint
// draws, its scroll bar too.
TEST_F(Treebar, ACloseAtTheBottomOfTheTreeMovesTheRowsAboveAndMatchesAFullRepaint)
{
    const std::vector<Window *> channels = open_channels(44);
    ASSERT_FALSE(channels.empty());
    struct Case {
        const char *what;
        std::vector<int> activated;  // in turn, the last selected and scrolled to
        std::vector<int> closed;
        int deferred;
        int scrolls;             // the tree scrolls up as its list loses rows at the end
        int kept_from, kept_to;  // channels whose rows are moved or left, not drawn
    };
    // Closing the active window activates the one activated before it.
    const Case cases[] = {
        {"close the selected last one, then the next", {41, 42, 43}, {43, 42}, 0, 1, 25, 39},
        {"close the last two in one deferral", {39, 40, 41}, {41, 40}, 1, 1, 25, 37},
        {"close one in view: the rows above it stay", {}, {30}, 0, 0, 20, 29},
    };
    PaintRegion::old = (WNDPROC)SetWindowLongPtrA(tree, GWLP_WNDPROC, (LONG_PTR)PaintRegion::proc);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (int i : c.activated)
            win_activate_child(channels[i]->hwnd, 0);
        pump();
        SendMessageA(tree, WM_VSCROLL, SB_BOTTOM, 0);
        UpdateWindow(tree);
        const HTREEITEM first = next_item(tree, nullptr, TVGN_FIRSTVISIBLE);
        PaintRegion::drawn = CreateRectRgn(0, 0, 0, 0);
        {
            BarsPaintDeferral deferral;
            for (int i : c.closed) {
                SendMessageA(channels[i]->hwnd, WM_CLOSE, 0, 0);
                if (!c.deferred)
                    sync();
            }
            sync();
        }
        pump();
        EXPECT_EQ(next_item(tree, nullptr, TVGN_FIRSTVISIBLE) != first, !!c.scrolls);
        int kept = 0;
        for (int i = c.kept_from; i <= c.kept_to; i++) {
            char name[8];
            std::snprintf(name, sizeof name, "#c%02d", i);
            HTREEITEM item = find_item(tree, name);
            RECT r;
            std::memcpy(&r, &item, sizeof item);
            ASSERT_TRUE(item && SendMessageA(tree, TVM_GETITEMRECT, FALSE, (LPARAM)&r));
            kept += !PtInRegion(PaintRegion::drawn, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        }
        EXPECT_EQ(kept, c.kept_to - c.kept_from + 1);
        DeleteObject(PaintRegion::drawn);
        PaintRegion::drawn = nullptr;
        EXPECT_TRUE(shows_a_full_repaint(tree));
    }
    SetWindowLongPtrA(tree, GWLP_WNDPROC, (LONG_PTR)PaintRegion::old);
}

// What waits to be drawn in two bands apart (a row come into view at the top, rows changed at
// the bottom) is drawn band by band: the rows between are left as the screen showed them (here
// a colour no row has), and each band shows what a full repaint draws, every row it meets.
TEST_F(Treebar, APaintOfTwoBandsApartLeavesTheRowsBetween)
{
    ASSERT_FALSE(open_channels(40).empty());
    const int row = (int)SendMessageA(tree, TVM_GETITEMHEIGHT, 0, 0);
    ASSERT_GT(row, 4);
    RECT client;
    GetClientRect(tree, &client);
    ASSERT_GT(client.bottom, row * 12);
    const RECT top = {0, 0, client.right, row + row / 2}, bottom = {0, row * 8 + row / 2, client.right, row * 10};
    const PaintedOverStale p = paint_over_stale(tree, {top, bottom});
    int differ = 0, between_stale = 0, between = 0;
    for (int y = 0; y < client.bottom; y++)
        for (int x = 0; x < client.right; x++) {
            const size_t at = p.at(x, y);
            if (PtInRect(&top, POINT{x, y}) || PtInRect(&bottom, POINT{x, y})) {
                differ += p.shown[at] != p.full[at];
            } else if (y >= row * 2 && y < row * 8) {
                between++;
                between_stale += p.shown[at] == p.stale;
            }
        }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(between_stale, between);
    EXPECT_TRUE(IsWindowVisible(tree));
}
