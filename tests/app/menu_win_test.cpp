#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/trace.h"
#include "events/popups.h"
#include "dialogs/runner.h"
#include "dialogs/services.h"
#include "events/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "app/app.h"
#include "app/childwin.h"
#include "app/menu.h"
#include "app/window_fixture.h"
#include "win/window.h"
#include "app/services.h"
#include "support/dialog_runs.h"

namespace {

// A frame of its own, hidden, with the program's menus; settings go to a folder of the
// test's own.
struct MenuTest : ::testing::Test {
    char saved_main[BUF_PATH];
    int saved_compact = 0;

    std::vector<const char *> registered;
    ServerConnection *created = nullptr;

    void SetUp() override
    {
        // The window classes, registered here unless start-up did already (and taken away
        // again afterwards, so that start-up can still be tested in this process).
        app_instance_handle = GetModuleHandleA(nullptr);
        for (int kind = 1; window_class_info(kind); kind++) {
            WNDCLASSEXA wc;
            wc.cbSize = sizeof wc;
            const char *name = window_class_info(kind)->name;
            if (!GetClassInfoExA(app_instance_handle, name, &wc) && register_window_class(kind) == 1)
                registered.push_back(name);
        }
        buf_copy(saved_main, settings_main_file);
        saved_compact = settings_compact_mode;
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        snprintf(settings_main_file, sizeof settings_main_file, "%squib-menu-test-%lu.ini", temp,
                 (unsigned long)GetCurrentProcessId());
        DeleteFileA(settings_main_file);
        options_reset_defaults();
        settings_compact_mode = 0;
        if (!conn_is_valid(app_first_conn))
            app_first_conn = created = conn_create(nullptr);
        ASSERT_EQ(1, frame_create(SW_HIDE));
    }
    void TearDown() override
    {
        if (app_frame_hwnd)
            DestroyWindow(app_frame_hwnd);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        for (const char *name : registered)
            UnregisterClassA(name, app_instance_handle);
        if (created && conn_is_valid(created))
            conn_destroy(created);
        if (created)
            app_first_conn = nullptr;
        ini_cache_drop_all();
        DeleteFileA(settings_main_file);
        buf_copy(settings_main_file, saved_main);
        settings_compact_mode = saved_compact;
        options_reset_defaults();
    }
    HWND frame() { return app_frame_hwnd; }
    void command(int id) { frame_on_command(frame(), id, 0); }
};

std::string label(HMENU menu, int position)
{
    char text[256] = "";
    GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
    return text;
}

std::vector<std::string> popup_labels(HMENU menu, int first, int count)
{
    std::vector<std::string> out;
    for (int i = first; i < first + count; i++) {
        EXPECT_NE(nullptr, GetSubMenu(menu, i)) << i;
        out.push_back(label(menu, i));
    }
    return out;
}

UINT state(HMENU menu, int position) { return GetMenuState(menu, position, MF_BYPOSITION); }

TEST_F(MenuTest, SystemMenuGetsItsItemsOnTop)
{
    HMENU sys = GetSystemMenu(frame(), FALSE);
    EXPECT_EQ(265u, GetMenuItemID(sys, 0));
    EXPECT_TRUE(state(sys, 0) & MF_CHECKED);
    EXPECT_TRUE(state(sys, 0) & MF_GRAYED);
    EXPECT_EQ(261u, GetMenuItemID(sys, 1));
    EXPECT_FALSE(state(sys, 1) & MF_CHECKED);
    EXPECT_TRUE(state(sys, 2) & MF_SEPARATOR);
    HMENU position = GetSubMenu(sys, 3);
    ASSERT_NE(nullptr, position);
    EXPECT_EQ(256u, GetMenuItemID(position, 0));
    EXPECT_EQ(257u, GetMenuItemID(position, 1));
    EXPECT_EQ(250u, GetMenuItemID(position, 2));
    EXPECT_TRUE(state(sys, 4) & MF_SEPARATOR);
    EXPECT_EQ(6, GetMenuItemCount(GetMenu(frame())));
}

TEST_F(MenuTest, HiddenMenuBarMovesItsPopupsIntoTheSystemMenu)
{
    std::vector<std::string> labels = popup_labels(GetMenu(frame()), 0, 6);
    command(110);
    EXPECT_EQ(0, option_get(OPT_MENUBAR_SHOWN));
    EXPECT_EQ(nullptr, GetMenu(frame()));
    HMENU sys = GetSystemMenu(frame(), FALSE);
    EXPECT_EQ(265u, GetMenuItemID(sys, 0));
    EXPECT_EQ(labels, popup_labels(sys, 5, 6));
    EXPECT_TRUE(state(sys, 11) & MF_SEPARATOR);
    // Commands are still found there.
    int at = -1;
    EXPECT_EQ(GetSubMenu(sys, 5), menu_find_by_command(101, &at));
    EXPECT_EQ(5, at);

    command(110);
    EXPECT_EQ(labels, popup_labels(GetMenu(frame()), 0, 6));
}

TEST_F(MenuTest, FavouritesInTheToolsMenu)
{
    HMENU bar = GetMenu(frame());
    std::string channels = label(bar, 2);
    command(121);
    bar = GetMenu(frame());
    EXPECT_EQ(5, GetMenuItemCount(bar));
    HMENU tools = menu_find_by_command(159, nullptr);
    ASSERT_NE(nullptr, tools);
    EXPECT_EQ(channels, label(tools, 0));
    EXPECT_EQ(GetSubMenu(tools, 0), menu_find_by_command(142, nullptr));
    // The Channels popup is no longer a popup of the top level.
    int at = 7;
    EXPECT_EQ(nullptr, menu_find_by_command(142, &at));
    EXPECT_EQ(-1, at);
    EXPECT_TRUE(GetMenuState(bar, 121, MF_BYCOMMAND) & MF_CHECKED);

    // With the menu bar hidden too, the Channels popup is not among the moved ones.
    command(110);
    HMENU sys = GetSystemMenu(frame(), FALSE);
    EXPECT_TRUE(state(sys, 10) & MF_SEPARATOR);
    EXPECT_EQ(channels, label(menu_find_by_command(159, nullptr), 0));
    command(110);
    command(120);
    EXPECT_EQ(6, GetMenuItemCount(GetMenu(frame())));
    EXPECT_EQ(channels, label(GetMenu(frame()), 2));
}

TEST_F(MenuTest, FindingTheMenuThatHoldsACommand)
{
    struct Case {
        int command;
        int position;
    } cases[] = {{101, 0}, {110, 1}, {142, 2}, {159, 3}, {176, 4}, {190, 5}};
    for (const Case &c : cases) {
        int at = -1;
        HMENU holder = menu_find_by_command(c.command, &at);
        EXPECT_EQ(c.position, at) << c.command;
        EXPECT_EQ(GetSubMenu(GetMenu(frame()), c.position), holder) << c.command;
    }
    int at = 3;
    EXPECT_EQ(nullptr, menu_find_by_command(9999, &at));
    EXPECT_EQ(-1, at);
    // The Mode submenu of View holds 123: found, but not a popup of the top level.
    EXPECT_NE(nullptr, menu_find_by_command(123, nullptr));
    EXPECT_EQ(nullptr, menu_find_by_command(123, &at));
}

TEST_F(MenuTest, CommandsOpenTheirDialogs)
{
    struct Case {
        int command;
        LPARAM lparam;
        const char *opened;  // template and parameter
    } cases[] = {
        {104, 0, "670\t8"}, {153, 0, "670\t5"}, {157, 3, "780\t0"}, {155, 0, "611\t0"}, {133, 0, "160\t0"},
        {174, 0, "860\t0"}, {175, 0, "870\t0"}, {194, 1, "797\t1"}, {194, 7, "797\t0"}, {156, 5, "30\t0"},
        {195, 0, "10\t0"},
    };
    DialogRuns runs;
    for (const Case &c : cases) {
        runs.runs.clear();
        EXPECT_EQ(1, frame_on_command(frame(), c.command, c.lparam));
        // Dialogs whose procedure is written reach the window system; the others are refused.
        const int template_id = atoi(c.opened);
        if (template_id == 611 || template_id == 670 || template_id == 160 || template_id == 780 ||
            template_id == 860 || template_id == 870 || template_id == 30 || template_id == 797 ||
            template_id == 10) {
            ASSERT_EQ(1u, runs.runs.size()) << c.command;
            EXPECT_EQ(c.opened, runs.runs[0]) << c.command;
        } else {
            EXPECT_TRUE(runs.runs.empty()) << c.command;
        }
    }
    // An unknown command is offered to the script menus and stays unhandled.
    EXPECT_EQ(0, frame_on_command(frame(), 4321, 0));
}

// A dialog that must not open twice: while the log viewer runs, a second request for it
// beeps and opens nothing; once it is closed it opens again.
int menu_test_beeps = 0;
int menu_test_runs = 0;
HWND menu_test_frame = nullptr;
INT_PTR menu_test_run(HMODULE, HWND, int template_id, DLGPROC, LPARAM)
{
    if (template_id == 611 && ++menu_test_runs == 1)
        frame_on_command(menu_test_frame, 155, 0);
    return 0;
}
HMODULE menu_test_module() { return nullptr; }
void menu_test_beep() { menu_test_beeps++; }
const void *menu_test_no_wave(int) { return nullptr; }
int menu_test_play(const void *) { return 0; }
uintptr_t menu_test_timer(unsigned, unsigned) { return 0; }
void menu_test_kill(unsigned) {}

TEST_F(MenuTest, AGuardedDialogRequestedTwiceBeeps)
{
    static const RunnerSeam runner = {menu_test_run, menu_test_module};
    static const SoundSeam sounds = {menu_test_beep, menu_test_beep, menu_test_no_wave,
                                     menu_test_play, menu_test_timer, menu_test_kill};
    runner_set_seam(&runner);
    sound_set_seam(&sounds);
    option_set(OPT_BEEP_ON, 1);
    menu_test_frame = frame();
    menu_test_runs = menu_test_beeps = 0;
    EXPECT_EQ(1, frame_on_command(frame(), 155, 0));
    EXPECT_EQ(1, menu_test_runs);
    EXPECT_EQ(1, menu_test_beeps);
    // Closed again: the next request opens it.
    frame_on_command(frame(), 155, 0);
    EXPECT_EQ(2, menu_test_runs);
    EXPECT_EQ(1, menu_test_beeps);
    sound_set_seam(nullptr);
    runner_set_seam(nullptr);
}

// The address book asked for by a window (a lookup's end, lParam 5): a window of its own on the
// desktop owns it, and it is placed by the asking window; a minimised asker, a window inside
// the frame or a plain request leave the frame as owner.
HWND menu_test_owner = nullptr;
int menu_test_mode = -1;
INT_PTR menu_test_record_owner(HMODULE, HWND parent, int template_id, DLGPROC, LPARAM)
{
    if (template_id == 30) {
        menu_test_owner = parent;
        menu_test_mode = dlg_placement_mode;
    }
    return 0;
}

TEST_F(MenuTest, AddressBookAskedForByAWindowIsOwnedAndPlacedByIt)
{
    // The askers, gone again however the test ends.
    struct Askers {
        HINSTANCE inst = GetModuleHandleA(nullptr);
        HWND desktop = nullptr, iconic = nullptr, inside = nullptr;
        ~Askers()
        {
            for (HWND w : {inside, iconic, desktop})
                if (w)
                    DestroyWindow(w);
            UnregisterClassA("QuibMenuTestChild", inst);
        }
    } made;
    HINSTANCE inst = made.inst;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefMDIChildProcA;
    wc.hInstance = inst;
    wc.lpszClassName = "QuibMenuTestChild";
    RegisterClassA(&wc);
    ShowWindow(frame(), SW_SHOWNOACTIVATE);
    HWND desktop = made.desktop = CreateWindowExA(0, "STATIC", "asker", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 100,
                                                  nullptr, nullptr, inst, nullptr);
    HWND iconic = made.iconic = CreateWindowExA(0, "STATIC", "iconic", WS_OVERLAPPED | WS_VISIBLE | WS_MINIMIZE, 0,
                                                0, 200, 100, nullptr, nullptr, inst, nullptr);
    HWND inside = made.inside = CreateWindowExA(WS_EX_MDICHILD, "QuibMenuTestChild", "inside",
                                                WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, app_mdi_client_hwnd,
                                                nullptr, inst, nullptr);
    ASSERT_TRUE(desktop && iconic && inside);
    ASSERT_TRUE(IsIconic(iconic));
    struct Case {
        const char *what;
        HWND asker;
        LPARAM lparam;
        HWND owner;
        int mode;
    } cases[] = {
        {"desktop window, lookup", desktop, 5, desktop, 5},
        {"desktop window, 6", desktop, 6, desktop, 5},
        {"desktop window, plain", desktop, 0, frame(), 3},
        {"minimised", iconic, 5, frame(), 3},
        {"inside the frame", inside, 5, frame(), 5},
    };
    addrbook_hwnd = nullptr;
    const int saved_mode = dlg_placement_mode;
    static const RunnerSeam runner = {menu_test_record_owner, menu_test_module};
    runner_set_seam(&runner);
    for (const Case &c : cases) {
        dlg_placement_mode = 3;
        menu_test_owner = nullptr;
        menu_test_mode = -1;
        EXPECT_EQ(1, frame_on_command(c.asker, 156, c.lparam)) << c.what;
        EXPECT_EQ(c.owner, menu_test_owner) << c.what;
        EXPECT_EQ(c.mode, menu_test_mode) << c.what;
        EXPECT_EQ(3, dlg_placement_mode) << c.what;
    }
    dlg_placement_mode = saved_mode;
    runner_set_seam(nullptr);
}

// Opening a menu of the bar rebuilds the lists it shows, and only its own.
TEST_F(MenuTest, OpeningAMenuRebuildsItsOwnList)
{
    HMENU top = frame_get_menu();
    ASSERT_TRUE(top);
    // A marker where each list goes: the File and Channels menus' first submenus, after 176,
    // and before 194. Making one list replaces its marker; the recent-servers and
    // recent-channels lists also empty each other, since their ids meet.
    auto place = [&](int command) {
        HMENU menu = menu_find_in_submenu(top, nullptr, command, nullptr);
        if (command == 101 || command == 142) {
            for (int i = 0, n = GetMenuItemCount(menu); i < n; i++)
                if (HMENU sub = GetSubMenu(menu, i))
                    return AppendMenuA(sub, MF_STRING, 9000 + command, "marker"), menu;
        } else if (command == 176) {
            AppendMenuA(menu, MF_STRING, 9000 + command, "marker");
        } else {
            int at = -1;
            menu_find_in_submenu(menu, nullptr, 194, &at);
            InsertMenuA(menu, (UINT)at, MF_BYPOSITION | MF_STRING, 9000 + command, "marker");
        }
        return menu;
    };
    auto marked = [&](int command) { return menu_find_in_submenu(top, nullptr, 9000 + command, nullptr) != nullptr; };
    const struct {
        int command;  // a command of that menu
        std::vector<int> replaced;
    } cases[] = {{101, {101, 142}}, {142, {142, 101}}, {176, {176}}, {190, {190}}};
    const int lists[] = {101, 142, 176, 190};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        HMENU menu = nullptr;
        for (int list : lists)
            if (!marked(list)) {
                HMENU holder = place(list);
                if (list == c.command)
                    menu = holder;
            }
        if (!menu)
            menu = menu_find_in_submenu(top, nullptr, c.command, nullptr);
        ASSERT_TRUE(menu);
        frame_on_init_menu_popup(menu);
        for (int list : lists)
            EXPECT_EQ(std::find(c.replaced.begin(), c.replaced.end(), list) == c.replaced.end(), marked(list)) << list;
    }
    // The script menu of the bar builds itself from the menu-bar popups as it opens, and
    // goes back to its placeholder with the popup.
    ScriptFile *bar_file = popup_load_file("missing-menubar.txt", 4);
    ASSERT_NE(nullptr, bar_file);
    bar_file->lines = list_append(nullptr, "Item:/echo -s x", 0);
    popup_prepare_lines(bar_file);
    HMENU saved = popup_menubar;
    popup_menubar = nullptr;
    menu_merge_script_menubar(0, 0);
    HMENU script = popup_menubar;
    ASSERT_NE(nullptr, script);
    EXPECT_EQ(6999u, GetMenuItemID(script, 0));
    frame_on_init_menu_popup(script);
    ASSERT_EQ(1, GetMenuItemCount(script));
    EXPECT_EQ(7000u, GetMenuItemID(script, 0));
    EXPECT_EQ(11, popup_state.kind);
    popup_destroy_current();
    EXPECT_EQ(6999u, GetMenuItemID(script, 0));
    popup_destroy_menubar();
    popup_unload_kind(4);
    popup_menubar = saved;
    for (int list : lists)
        if (!marked(list))
            place(list);
    HMENU foreign = CreatePopupMenu();
    frame_on_init_menu_popup(top);
    frame_on_init_menu_popup(foreign);
    frame_on_init_menu_popup(nullptr);
    for (int list : lists)
        EXPECT_TRUE(marked(list)) << list;
    DestroyMenu(foreign);
}

RECT window_rect(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    return r;
}

TEST_F(MenuTest, CompactModeAndBack)
{
    const RECT normal = window_rect(frame());
    command(123);
    EXPECT_EQ(1, settings_compact_mode);
    HMENU bar = GetMenu(frame());
    for (int id : {210, 170, 171, 172, 173, 174})
        EXPECT_EQ((UINT)-1, GetMenuState(bar, id, MF_BYCOMMAND)) << id;
    EXPECT_TRUE(GetMenuState(bar, 123, MF_BYCOMMAND) & MF_CHECKED);
    HMENU window_menu = menu_find_by_command(176, nullptr);
    ASSERT_NE(nullptr, window_menu);
    EXPECT_FALSE(state(window_menu, 0) & MF_SEPARATOR);

    MONITORINFO info;
    info.cbSize = sizeof info;
    GetMonitorInfoA(MonitorFromWindow(frame(), MONITOR_DEFAULTTONEAREST), &info);
    const RECT &work = info.rcWork;
    RECT compact = window_rect(frame());
    EXPECT_EQ(work.left + (work.right - work.left) / 2 - 130, compact.left);
    EXPECT_EQ(work.top + (work.bottom - work.top) / 2 - 200, compact.top);
    EXPECT_EQ(260, compact.right - compact.left);
    EXPECT_EQ(400, compact.bottom - compact.top);
    EXPECT_EQ(1, option_get(OPT_TREEBAR_SHOWN));
    EXPECT_EQ(1, option_get(OPT_TREEBAR_SIDE));
    EXPECT_EQ(0, option_get(OPT_SWITCHBAR_SHOWN));

    // The treebar cannot be hidden in compact mode.
    command(210);
    EXPECT_EQ(1, option_get(OPT_TREEBAR_SHOWN));

    char text[BUF_LINE];
    ini_read("mode", "state", "", text, sizeof text, settings_main_file);
    EXPECT_STREQ("compact", text);
    ini_read("mode", "normal", "", text, sizeof text, settings_main_file);
    char want[BUF_LINE];
    snprintf(want, sizeof want, "%ld,%ld,%ld,%ld,0,2,1,1,1,1,1,1,1,0,0", normal.left, normal.top,
             normal.right - normal.left, normal.bottom - normal.top);
    EXPECT_STREQ(want, text);

    command(122);
    EXPECT_EQ(0, settings_compact_mode);
    RECT back = window_rect(frame());
    EXPECT_EQ(normal.left, back.left);
    EXPECT_EQ(normal.top, back.top);
    EXPECT_EQ(normal.right, back.right);
    EXPECT_EQ(normal.bottom, back.bottom);
    EXPECT_EQ(2, option_get(OPT_TREEBAR_SIDE));
    EXPECT_EQ(1, option_get(OPT_SWITCHBAR_SHOWN));
    EXPECT_NE((UINT)-1, GetMenuState(GetMenu(frame()), 210, MF_BYCOMMAND));
    ini_read("mode", "state", "", text, sizeof text, settings_main_file);
    EXPECT_STREQ("normal", text);
    ini_read("mode", "compact", "", text, sizeof text, settings_main_file);
    EXPECT_EQ(15u, std::count(text, text + strlen(text), ',') + 1u);

    // A mode asked for again, or an unknown one, changes nothing.
    frame_set_mode(0);
    frame_set_mode(7);
    EXPECT_EQ(0, settings_compact_mode);
}

// Child windows go to the desktop in compact mode and come back into the frame at their
// places. Windows of two connections and one that follows the active window make the moves
// re-sort the window list while the switch walks it.
TEST_F(MenuTest, ChildWindowsGoToTheDesktopAndComeBackToTheirPlaces)
{
    ServerConnection *second = conn_create(nullptr);
    ASSERT_NE(nullptr, second);
    struct Placed {
        Window *record;
        RECT place;
    };
    std::vector<Placed> windows;
    const struct {
        const char *name;
        int kind;
        ServerConnection *conn;
        RECT place;
    } opened[] = {{"#one", WIN_KIND_CHANNEL, app_first_conn, {10, 10, 310, 210}},
                  {"#two", WIN_KIND_CHANNEL, second, {60, 90, 420, 330}},
                  {"Urls List", WIN_KIND_URLS, app_first_conn, {200, 40, 520, 260}}};
    for (const auto &o : opened) {
        HWND h = win_create(o.name, o.kind, 0, 0, o.conn, nullptr);
        ASSERT_NE(nullptr, h) << o.name;
        ShowWindow(h, SW_SHOWNORMAL);
        MoveWindow(h, o.place.left, o.place.top, o.place.right - o.place.left, o.place.bottom - o.place.top, TRUE);
        windows.push_back({win_find_by_hwnd(h), o.place});
    }
    auto has_desktop_item = [](HWND h) {
        return GetMenuState(GetSystemMenu(h, FALSE), SYSMENU_DESKTOP, MF_BYCOMMAND) != (UINT)-1;
    };

    command(123);
    ASSERT_EQ(1, settings_compact_mode);
    for (const Placed &p : windows) {
        ASSERT_TRUE(win_is_live_record(p.record)) << p.record->name;
        EXPECT_EQ(0, win_is_mdi_child(p.record->hwnd)) << p.record->name;
        EXPECT_FALSE(has_desktop_item(p.record->hwnd)) << p.record->name;
    }

    command(122);
    ASSERT_EQ(0, settings_compact_mode);
    for (const Placed &p : windows) {
        ASSERT_TRUE(win_is_live_record(p.record)) << p.record->name;
        EXPECT_NE(0, win_is_mdi_child(p.record->hwnd)) << p.record->name;
        EXPECT_TRUE(has_desktop_item(p.record->hwnd)) << p.record->name;
        WINDOWPLACEMENT wp;
        wp.length = sizeof wp;
        GetWindowPlacement(p.record->hwnd, &wp);
        EXPECT_TRUE(EqualRect(&p.place, &wp.rcNormalPosition))
            << p.record->name << " at " << wp.rcNormalPosition.left << "," << wp.rcNormalPosition.top << " "
            << wp.rcNormalPosition.right << "," << wp.rcNormalPosition.bottom;
    }
    for (const Placed &p : windows)
        SendMessageA(p.record->hwnd, WM_CLOSE, 0, 0);
    conn_destroy(second);
}

// Every window goes to the desktop although the first move re-sorts the window list: the
// switch walks the list as it was, not as each move leaves it.
TEST_F(MenuTest, CompactModeMovesEveryWindowOfAnUnsortedList)
{
    std::vector<Window *> opened;
    for (const char *name : {"#a", "#b", "#c"}) {
        HWND h = win_create(name, WIN_KIND_CHANNEL, 0, 0, app_first_conn, nullptr);
        ASSERT_NE(nullptr, h) << name;
        ShowWindow(h, SW_SHOWNORMAL);
        opened.push_back(win_find_by_hwnd(h));
    }
    // The list backwards: the first re-creation sorts it again under the walk.
    win_list_reverse();
    ASSERT_EQ(opened.back(), win_list);

    command(123);
    ASSERT_EQ(1, settings_compact_mode);
    for (Window *w : opened) {
        ASSERT_TRUE(win_is_live_record(w)) << w->name;
        EXPECT_EQ(0, win_is_mdi_child(w->hwnd)) << w->name;
        EXPECT_EQ(1, w->frameSaved1) << w->name;
    }
    command(122);
    for (Window *w : opened) {
        ASSERT_TRUE(win_is_live_record(w)) << w->name;
        EXPECT_NE(0, win_is_mdi_child(w->hwnd)) << w->name;
        SendMessageA(w->hwnd, WM_CLOSE, 0, 0);
    }
}

// 131 and 132 close the notify or URL window when it is the active window, and otherwise
// open (or bring up) that window.
TEST_F(MenuTest, NotifyAndUrlCommandsCloseTheActiveListOrOpenIt)
{
    const struct {
        int command;
        int kind;
        const char *name;
    } cases[] = {{131, WIN_KIND_NOTIFY, "Notify List"}, {132, WIN_KIND_URLS, "Urls List"}};
    // The frame is hidden: the focus it takes would go on to the treebar's tree, and no child
    // would be activated by taking it.
    option_set(OPT_TREEBAR_SHOWN, 0);
    HWND other = win_create("#other", WIN_KIND_CHANNEL, 0, 0, app_first_conn, nullptr);
    ASSERT_NE(nullptr, other);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HWND h = win_create(c.name, c.kind, 0, 0, app_first_conn, nullptr);
        ASSERT_NE(nullptr, h);
        Window *list = win_find_by_hwnd(h);
        ShowWindow(h, SW_SHOWNORMAL);

        // Another window is active: the list is opened, not closed.
        win_activate_child(other, 0);
        ASSERT_EQ(other, win_get_active_hwnd());
        trace_calls_clear();
        command(c.command);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        // Opening it brings the open list forward.
        EXPECT_EQ(h, win_get_active_hwnd());
        EXPECT_TRUE(win_is_live_record(list));

        // The list is the active window: it closes and nothing opens.
        win_activate_child(h, 0);
        ASSERT_EQ(h, win_get_active_hwnd());
        trace_calls_clear();
        command(c.command);
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        EXPECT_FALSE(win_is_live_record(list));
    }
    SendMessageA(other, WM_CLOSE, 0, 0);
}

// Showing the switchbar (112) or the treebar (210) parks minimised children, since the bar
// stands for them; hiding it shows them again as icons, arranged. 210 also syncs the tree.
TEST_F(MenuTest, BarTogglesParkOrShowMinimisedWindows)
{
    ShowWindow(frame(), SW_SHOWNOACTIVATE);
    HWND h = win_create("#icon", WIN_KIND_CHANNEL, 0, 0, app_first_conn, nullptr);
    ASSERT_NE(nullptr, h);
    auto has_visible_style = [&]() { return (GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE) != 0; };
    treebar_sync_observer = [](HWND, int) { trace_call("treebar_sync"); };
    for (int id : {112, 210}) {
        SCOPED_TRACE(id);
        option_set(OPT_SWITCHBAR_SHOWN, 0);
        option_set(OPT_TREEBAR_SHOWN, 0);
        ShowWindow(h, SW_SHOWMINNOACTIVE);
        SetWindowPos(h, nullptr, 300, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_TRUE(IsIconic(h));
        ASSERT_TRUE(has_visible_style());

        trace_calls_clear();
        command(id);
        EXPECT_EQ(1, option_get(id == 112 ? OPT_SWITCHBAR_SHOWN : OPT_TREEBAR_SHOWN));
        EXPECT_FALSE(has_visible_style());
        EXPECT_EQ(id == 210, trace_was_called("treebar_sync") != 0);

        command(id);
        EXPECT_EQ(0, option_get(id == 112 ? OPT_SWITCHBAR_SHOWN : OPT_TREEBAR_SHOWN));
        EXPECT_TRUE(has_visible_style());
        // Arranged: the icon left its odd place near the top for the icon row.
        RECT r, client;
        GetWindowRect(h, &r);
        MapWindowPoints(nullptr, app_mdi_client_hwnd, (POINT *)&r, 2);
        GetClientRect(app_mdi_client_hwnd, &client);
        EXPECT_GT(r.top, client.bottom / 2) << r.left << "," << r.top;
    }
    SendMessageA(h, WM_CLOSE, 0, 0);
    treebar_sync_observer = nullptr;
}

// The layout tiles the background of each bar it places to the bar's new size.
TEST_F(MenuTest, TheLayoutTilesEachPlacedBarsBackgroundToItsSize)
{
    HWND saved[3] = {toolbar_hwnd, switchbar_hwnd, treebar_hwnd};
    HWND *bars[3] = {&toolbar_hwnd, &switchbar_hwnd, &treebar_hwnd};
    for (HWND *bar : bars)
        *bar = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, frame(), nullptr, app_instance_handle, nullptr);
    option_set(OPT_TOOLBAR_SHOWN, 1);
    option_set(OPT_SWITCHBAR_SHOWN, 1);
    option_set(OPT_TREEBAR_SHOWN, 1);
    // A 4x4 picture on each bar, so the tiled copy takes the bar's own size.
    BarBackground *records[3] = {&bar_background_toolbar, &bar_background_switchbar, &bar_background_treebar};
    BarBackground kept[3];
    HDC screen = GetDC(nullptr);
    for (int i = 0; i < 3; i++) {
        kept[i] = *records[i];
        records[i]->picture = CreateCompatibleBitmap(screen, 4, 4);
        records[i]->tiled = nullptr;
        records[i]->width = records[i]->height = 4;
    }
    ReleaseDC(nullptr, screen);
    frame_layout();
    for (int i = 0; i < 3; i++) {
        RECT r;
        GetWindowRect(*bars[i], &r);
        BITMAP tiled{};
        GetObjectA(records[i]->tiled, sizeof tiled, &tiled);
        EXPECT_EQ(std::max(4L, r.right - r.left), tiled.bmWidth) << records[i]->name;
        EXPECT_EQ(std::max(4L, r.bottom - r.top), tiled.bmHeight) << records[i]->name;
        EXPECT_GT(r.right - r.left, 4) << records[i]->name;
        DeleteObject(records[i]->picture);
        DeleteObject(records[i]->tiled);
        *records[i] = kept[i];
    }
    for (int i = 0; i < 3; i++) {
        DestroyWindow(*bars[i]);
        *bars[i] = saved[i];
    }
}

// A window opened in compact mode whose kind opens on the desktop stays there in normal
// mode, and its system menu gets the item that moves it into the frame back, ticked.
TEST_F(MenuTest, AWindowStayingOnTheDesktopGetsItsDesktopItemBack)
{
    command(123);
    ASSERT_EQ(1, settings_compact_mode);
    option_set(OPT_CHANNEL_IN_FRAME, 0);
    HWND h = win_create("#desk", WIN_KIND_CHANNEL, 0, 0, app_first_conn, nullptr);
    ASSERT_NE(nullptr, h);
    Window *w = win_find_by_hwnd(h);
    EXPECT_EQ((UINT)-1, GetMenuState(GetSystemMenu(h, FALSE), SYSMENU_DESKTOP, MF_BYCOMMAND));
    command(122);
    ASSERT_TRUE(win_is_live_record(w));
    EXPECT_EQ(0, win_is_mdi_child(w->hwnd));
    const UINT state = GetMenuState(GetSystemMenu(w->hwnd, FALSE), SYSMENU_DESKTOP, MF_BYCOMMAND);
    ASSERT_NE((UINT)-1, state);
    EXPECT_TRUE(state & MF_CHECKED);
    SendMessageA(w->hwnd, WM_CLOSE, 0, 0);
}

}  // namespace
