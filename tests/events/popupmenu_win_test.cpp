// Popup menus as Windows shows them: the script menu of the menu bar, item states and
// showing a popup whose chosen item reaches the frame as a command.
#include <windows.h>

#include "core/process.h"
#include "display/print.h"
#include "events/events_fixture.h"
#include "events/popups.h"
#include "app/layout.h"
#include "app/toolbar_win.h"

namespace events_test {
namespace {

// Gives the label at a position, not by command id. The buffer starts as an empty string, so a
// position with no text gives "" instead of leftovers.
std::string menu_label(HMENU menu, int position)
{
    char text[BUF_LINE] = "";
    GetMenuStringA(menu, (UINT)position, text, sizeof text, MF_BYPOSITION);
    return text;
}

// A frame of its own with a bar of File, Window (holding 176) and Help.
struct PopupMenus : EventsTest {
    HWND saved_frame = nullptr;
    HWND frame = nullptr;
    HMENU bar = nullptr;
    void SetUp() override
    {
        EventsTest::SetUp();
        res_set_string_loader(nullptr);
        // Captures only the text; window and colour are dropped. Tests compare printed() with what
        // a chosen item's command echoed.
        script_add_line = [](HWND, const char *t, uint32_t) { printed().push_back(t); };
        // Kept so that TearDown can put the global back; the code under test finds its frame
        // through app_frame_hwnd.
        saved_frame = app_frame_hwnd;
        frame = CreateWindowA("STATIC", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                              nullptr);
        bar = CreateMenu();
        // Each popup gets one item, so the three differ by the command id they hold as well as by
        // label.
        for (auto item : {std::make_pair("File", 100), std::make_pair("Window", 176), std::make_pair("Help", 190)}) {
            HMENU sub = CreatePopupMenu();
            AppendMenuA(sub, MF_STRING, (UINT_PTR)item.second, "x");
            AppendMenuA(bar, MF_POPUP | MF_STRING, (UINT_PTR)sub, item.first);
        }
        // From here the bar belongs to the frame, and DestroyWindow takes the bar and its popups
        // with it.
        SetMenu(frame, bar);
        app_frame_hwnd = frame;
    }
    void TearDown() override
    {
        // Both popup calls come first, while app_frame_hwnd still names the test frame and the bar
        // still exists.
        popup_destroy_current();
        popup_destroy_menubar();
        app_frame_hwnd = saved_frame;
        DestroyWindow(frame);
        script_add_line = [](HWND w, const char *t, uint32_t c) { win_add_line(w, t, c); };
        popup_free_all_files();
        EventsTest::TearDown();
    }
    void bar_popups(const std::string &text)
    {
        // The same file name is used on every call, so a second call in one test replaces the
        // earlier text and loads it again as kind 4. A failed assertion here ends only this
        // helper, not the test that called it.
        ASSERT_NE(nullptr, popup_load_file(file("bar.txt", text).c_str(), 4));
    }
    std::vector<std::string> labels()
    {
        // Read from the live bar in position order, so comparing the whole vector checks both the
        // labels and where the script menu was put in.
        std::vector<std::string> l;
        for (int i = 0; i < GetMenuItemCount(bar); i++)
            l.push_back(menu_label(bar, i));
        return l;
    }
};

TEST_F(PopupMenus, TheScriptMenuStandsBeforeTheWindowMenuAndIsBuiltAsItOpens)
{
    bar_popups("My Menu\nItem:/echo -s x\n");
    // With 0, 1 the menu is put into the bar but holds only its placeholder; the call with 1, 0
    // further down fills it with the items.
    menu_merge_script_menubar(0, 1);
    EXPECT_EQ((std::vector<std::string>{"File", "My Menu", "Window", "Help"}), labels());
    ASSERT_NE(nullptr, popup_menubar);
    // Position 1 is directly after File, and the handle must be the very one kept in
    // popup_menubar.
    EXPECT_EQ(popup_menubar, GetSubMenu(bar, 1));
    // Outside a build it holds only its placeholder.
    ASSERT_EQ(1, GetMenuItemCount(popup_menubar));
    EXPECT_EQ(6999u, GetMenuItemID(popup_menubar, 0));
    EXPECT_EQ("(none)", menu_label(popup_menubar, 0));
    menu_merge_script_menubar(1, 0);
    ASSERT_EQ(1, GetMenuItemCount(popup_menubar));
    // The title takes no number: items count from the line after it.
    EXPECT_EQ(7000u, GetMenuItemID(popup_menubar, 0));
    EXPECT_EQ("Item", menu_label(popup_menubar, 0));
    EXPECT_EQ(11, popup_state.kind);
    EXPECT_STREQ("menubar", popup_state_name());
    // Choosing it runs the command; the teardown puts the placeholder back.
    printed().clear();
    // 7000 is the id of the first item. Its command echoes x, which is the one line expected in
    // printed().
    EXPECT_EQ(1, popup_on_command(7000));
    EXPECT_EQ((std::vector<std::string>{"x"}), printed());
    EXPECT_EQ(6999u, GetMenuItemID(popup_menubar, 0));
    EXPECT_EQ(-1, popup_state.kind);
}

TEST_F(PopupMenus, TheCaptionIsTheTitleCutTo256OrTheDefault)
{
    const struct {
        std::string text;
        std::string caption;
    } cases[] = {
        {".Sub\n..Item:cmd\n", "&Commands"},
        {std::string(300, 'T') + "\nItem:/x\n", std::string(256, 'T') + "..."},
        {"Title only\n", "Title only"},
        {"Cmd:/x\n", "&Commands"},
    };
    // All cases share one frame, so each pass has to replace the script menu of the pass before.
    // The count of 4 at the end of the loop fails if a second one were added.
    for (const auto &c : cases) {
        bar_popups(c.text);
        menu_merge_script_menubar(1, 0);
        // The menu is looked up by its handle because its label is what is being tested; -1 stays
        // when the bar does not hold it.
        int at = -1;
        for (int i = 0; i < GetMenuItemCount(bar); i++)
            if (GetSubMenu(bar, i) == popup_menubar)
                at = i;
        ASSERT_GE(at, 0) << c.text;
        EXPECT_EQ(c.caption, menu_label(bar, at)) << c.text;
        EXPECT_EQ(4, GetMenuItemCount(bar));
    }
    // ".Sub" with "..Item" is a submenu, not a title.
    bar_popups(".Sub\n..Item:cmd\n");
    menu_merge_script_menubar(1, 0);
    HMENU sub = GetSubMenu(popup_menubar, 0);
    ASSERT_NE(nullptr, sub);
    EXPECT_EQ("Sub", menu_label(popup_menubar, 0));
    EXPECT_EQ("Item", menu_label(sub, 0));
}

TEST_F(PopupMenus, WithNothingToShowTheScriptMenuLeavesTheBar)
{
    // The menu is first brought into the bar, so that its absence later shows a removal and not
    // merely that it was never added.
    bar_popups("Item:/x\n");
    menu_merge_script_menubar(0, 1);
    ASSERT_EQ(4, GetMenuItemCount(bar));
    bar_popups("; only a comment\n\n");
    menu_merge_script_menubar(0, 1);
    EXPECT_EQ((std::vector<std::string>{"File", "Window", "Help"}), labels());
    EXPECT_EQ(nullptr, popup_menubar);
    // A "menu menubar" section alone brings it back.
    script("bar.qbs", "menu menubar {\n  FromScript:/echo -s s\n}\n");
    // The popup file loaded above still yields no items, so the menu is there only because of the
    // script's section, and it gets the default caption.
    menu_merge_script_menubar(1, 1);
    EXPECT_EQ((std::vector<std::string>{"File", "&Commands", "Window", "Help"}), labels());
    ASSERT_NE(nullptr, popup_menubar);
    EXPECT_EQ("FromScript", menu_label(popup_menubar, 0));
}

TEST_F(PopupMenus, ItemStatesComeFromTheMenuAndUnknownItemsGiveZero)
{
    popup_load_file(file("c.txt", "$style(3) Away:/away\nTools\n.In:/x\nPlain:/p\n").c_str(), 1);
    ASSERT_EQ(1, popup_make_channel(channel->hwnd, 0, "channel", nullptr));
    HMENU menu = popup_state.menu;
    // Style 3 sets both flags: checked (8) and grayed (1) together give 9.
    EXPECT_EQ((int)(MF_CHECKED | MF_GRAYED), menu_get_item_state(menu, 7000, MF_BYCOMMAND));
    EXPECT_EQ(0, menu_get_item_state(menu, 7004, MF_BYCOMMAND));
    // Position 1 is the Tools submenu. GetMenuState puts the number of items of a submenu in the
    // high byte; here the plain MF_POPUP flag is expected with no count mixed in.
    EXPECT_EQ((int)MF_POPUP, menu_get_item_state(menu, 1, MF_BYPOSITION));
    // GetMenuState answers -1 for an unknown item, which would read as every flag set; the wrapper
    // has to turn that into 0.
    EXPECT_EQ(0, menu_get_item_state(menu, 6000, MF_BYCOMMAND));
    EXPECT_EQ(0, menu_get_item_state(nullptr, 7000, MF_BYCOMMAND));
    // The data read back with the item: serial above, style below.
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_DATA;
    ASSERT_TRUE(GetMenuItemInfoA(menu, 7000, FALSE, &mi));
    // With a serial of 5, for example, the item data would be 0x50003: 5 in the upper part and
    // style 3 in the low 16 bits.
    EXPECT_EQ(((ULONG_PTR)popup_state.serial << 16) | 3, mi.dwItemData);
}

// Chooses the first item of the popup that tracking opens, as a user's Down and Enter would.
void CALLBACK popupmenu_choose(HWND, UINT, UINT_PTR id, DWORD)
{
    // #32768 is the window class of Windows popup menus. If none is open yet, the timer is left
    // running and the next tick looks again.
    HWND menu_window = FindWindowA("#32768", nullptr);
    if (!menu_window)
        return;
    // Stopped before the keys are posted, so that a later tick cannot send a second choice. The
    // keys are posted, not sent, so that the menu's own message loop takes them.
    KillTimer(nullptr, id);
    PostMessageA(menu_window, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(menu_window, WM_KEYDOWN, VK_RETURN, 0);
}

TEST_F(PopupMenus, AShownPopupSendsTheChosenIdToTheFrame)
{
    popup_load_file(file("c.txt", "Say:/echo -s chosen\n").c_str(), 1);
    // The frame takes its commands to the dispatcher.
    static WNDPROC old_proc;
    // The lambda may use old_proc without a capture because that variable is static, and without
    // captures the unary plus can turn it into a plain function pointer. Only WM_COMMAND is taken
    // over; the rest goes to the previous procedure.
    old_proc = (WNDPROC)SetWindowLongPtrA(frame, GWLP_WNDPROC, (LONG_PTR)+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_COMMAND)
            return popup_on_command(LOWORD(w)), 0;
        return CallWindowProcA(old_proc, h, m, w, l);
    });
    HWND owner = CreateWindowA("STATIC", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                               nullptr, nullptr);
    // The record ties the owner's handle to a channel on the test connection; it is freed again at
    // the end of the test.
    Window *w = win_alloc_record(1);
    w->hwnd = owner;
    w->kind = WIN_KIND_CHANNEL;
    w->connection = &conn;
    buf_copy(w->name, "#shown");
    ASSERT_EQ(1, popup_make_channel(owner, 0, "channel", nullptr));
    printed().clear();
    // Started before popup_show, because the callback needs a running message loop and gets one
    // while the menu is being tracked.
    UINT_PTR timer = SetTimer(nullptr, 0, 50, popupmenu_choose);
    EXPECT_EQ(1, popup_show(owner, 1, MAKELPARAM(10, 10)));
    // The callback has normally stopped the timer already; this covers the case where no menu ever
    // appeared.
    KillTimer(nullptr, timer);
    MSG msg;
    // The command may still be waiting in the queue when popup_show returns. The loop pumps
    // messages for about half a second at most (50 rounds of 10 ms) and stops at the first printed
    // line.
    for (int i = 0; i < 50 && printed().empty(); i++) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(10);
    }
    EXPECT_EQ((std::vector<std::string>{"chosen"}), printed());
    EXPECT_EQ(-1, popup_state.kind);
    // An empty popup is not shown.
    popup_load_file(file("c.txt", "; nothing\n").c_str(), 1);
    popup_make_channel(owner, 0, "channel", nullptr);
    EXPECT_EQ(0, popup_show(owner, 1, MAKELPARAM(10, 10)));
    // The frame gets its own procedure back before TearDown destroys it.
    SetWindowLongPtrA(frame, GWLP_WNDPROC, (LONG_PTR)old_proc);
    win_free_record(w);
    DestroyWindow(owner);
}

// Filled by popupmenu_escape and read after popup_show returns. Tests reset it to zero first, so
// an empty rectangle means that no menu was seen.
RECT popupmenu_seen;

// Notes where the popup opened and closes it as Escape would.
void CALLBACK popupmenu_escape(HWND, UINT, UINT_PTR id, DWORD)
{
    // Unlike popupmenu_choose, this also waits until the menu is visible, since its rectangle is
    // what the tests measure.
    HWND menu_window = FindWindowA("#32768", nullptr);
    if (!menu_window || !IsWindowVisible(menu_window))
        return;
    KillTimer(nullptr, id);
    GetWindowRect(menu_window, &popupmenu_seen);
    PostMessageA(menu_window, WM_KEYDOWN, VK_ESCAPE, 0);
}

TEST_F(PopupMenus, FromTheKeyboardThePopupIsCentredOnTheFocusedList)
{
    popup_load_file(file("n.txt", "One:/a\nTwo:/b\nThree:/c\n").c_str(), 3);
    HWND owner = CreateWindowA("STATIC", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
    // The list sits off centre in its owner: it spans 250 to 370, with its middle at 310, while
    // the owner is 400 wide. A menu centred on the owner would miss the tolerance below.
    HWND list = CreateWindowA("LISTBOX", "", WS_CHILD | WS_VISIBLE, 250, 10, 120, 200, owner, nullptr, nullptr,
                              nullptr);
    Window *w = win_alloc_record(1);
    w->hwnd = owner;
    w->listHwnd = list;
    w->kind = WIN_KIND_CHANNEL;
    w->connection = &conn;
    buf_copy(w->name, "#keys");
    SetForegroundWindow(owner);
    SetFocus(list);
    // Windows can refuse to bring a window to the front, so the test stops here if the list did
    // not get the focus it depends on.
    ASSERT_EQ(list, GetFocus());
    ASSERT_EQ(1, popup_make_nicklist(owner, "nicklist", nullptr));
    popupmenu_seen = RECT{};
    UINT_PTR timer = SetTimer(nullptr, 0, 50, popupmenu_escape);
    // The position argument is 0, so the place has to come from the focused list.
    EXPECT_EQ(1, popup_show(owner, 3, 0));
    KillTimer(nullptr, timer);
    RECT box{};
    GetWindowRect(list, &box);
    ASSERT_GT(popupmenu_seen.right, popupmenu_seen.left);
    const LONG menu_centre = (popupmenu_seen.left + popupmenu_seen.right) / 2;
    const LONG box_centre = (box.left + box.right) / 2;
    // Halving odd widths loses a pixel, hence the tolerance of 2. Vertically the checks ask only
    // that the list's middle lies within the menu.
    EXPECT_LE(labs(menu_centre - box_centre), 2);
    EXPECT_LE(popupmenu_seen.top, (box.top + box.bottom) / 2);
    EXPECT_GE(popupmenu_seen.bottom, (box.top + box.bottom) / 2);
    // Closing with Escape leaves the popup current, whereas choosing an item sets the kind back to
    // -1.
    EXPECT_EQ(3, popup_state.kind);
    win_free_record(w);
    DestroyWindow(owner);
}

TEST_F(PopupMenus, AToolbarButtonsMenuOpensAgainstTheButtonAwayFromTheBar)
{
    HWND owner = CreateWindowA("STATIC", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                               nullptr, nullptr);
    // A rectangle in screen coordinates stands for the button, so no toolbar is needed. The
    // pointer is far from it, so the two possible places cannot be confused.
    const RECT button = {300, 300, 324, 324};
    const POINT pointer = {40, 40};
    // Kinds 10, 21 and 31 open against the button on the side away from the bar; kinds 14 and 30
    // open at the pointer.
    struct Case {
        int kind, side;
        const char *where;
    } cases[] = {
        {10, BAR_BOTTOM, "above"}, {10, BAR_TOP, "below"},  {31, BAR_LEFT, "right"},
        {21, BAR_RIGHT, "left"},   {14, BAR_TOP, "pointer"}, {30, BAR_BOTTOM, "pointer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", " << c.where);
        // Escape leaves the previous menu in place, so it is destroyed before popup_state is
        // filled by hand with a new one.
        popup_destroy_current();
        popup_state.menu = CreatePopupMenu();
        AppendMenuA(popup_state.menu, MF_STRING, 7000, "One");
        AppendMenuA(popup_state.menu, MF_STRING, 7001, "Two");
        popup_state.conn = &conn;
        option_set(OPT_TOOLBAR_SIDE, c.side);
        // Set for the pointer cases too, so that there the kind decides the place and not an empty
        // anchor.
        toolbar_menu_anchor = button;
        SetCursorPos(pointer.x, pointer.y);
        popupmenu_seen = RECT{};
        UINT_PTR timer = SetTimer(nullptr, 0, 50, popupmenu_escape);
        EXPECT_EQ(1, popup_show(owner, c.kind, 0));
        KillTimer(nullptr, timer);
        const RECT &m = popupmenu_seen;
        ASSERT_GT(m.right, m.left);
        const std::string where = c.where;
        if (where == "above") {
            // For a bar at the bottom the menu stands on the button: its lower edge meets the
            // button's top at 300 and the left edges line up.
            EXPECT_NEAR(m.left, button.left, 1);
            EXPECT_NEAR(m.bottom, button.top, 1);
        } else if (where == "below") {
            EXPECT_NEAR(m.left, button.left, 1);
            EXPECT_NEAR(m.top, button.bottom, 1);
        } else if (where == "right") {
            EXPECT_NEAR(m.left, button.right, 1);
            EXPECT_NEAR(m.top, button.top, 1);
        } else if (where == "left") {
            // For a bar on the right the menu ends where the button starts, with its right edge at
            // 300, and the top edges line up.
            EXPECT_NEAR(m.right, button.left, 1);
            EXPECT_NEAR(m.top, button.top, 1);
        } else {
            EXPECT_NEAR(m.left, pointer.x, 1);
            EXPECT_NEAR(m.top, pointer.y, 1);
        }
    }
    DestroyWindow(owner);
}

}  // namespace
}  // namespace events_test
