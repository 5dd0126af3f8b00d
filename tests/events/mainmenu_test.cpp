// The main menu's lists, made in record menus shaped like menu 80: recent servers with their
// groups, recent and folder channels, the open windows and the help files, and what choosing
// their items does.
#include "dialogs/chantools.h"
#include "support/popup_dump.h"
#include "events/events_fixture.h"

#include <filesystem>
#include <fstream>

#include "core/files.h"
#include "core/ini.h"
#include "core/resstr.h"
#include "dialogs/services.h"
#include "events/mainmenu.h"
#include "events/popups.h"
#include "display/print.h"

namespace events_test {
namespace {

struct MenuWorld {
    HMENU top = nullptr;
    HWND active = nullptr;
    int shift = 0;
    int redraws = 0;
    int layouts = 0;
    std::vector<HWND> activated;
};
MenuWorld *world;

const MainMenuSeam world_seam = {
    [] { return world->top; },
    [] { world->redraws++; },
    [] { return world->shift; },
    [] { return world->active; },
    [](HWND window, char *out) {
        Window *w = win_find_by_hwnd(window);
        buf_copy(out, BUF_NAME, w ? w->name : "");
    },
    [](HWND window, int) { world->activated.push_back(window); },
    [](HWND window) { world->activated.push_back(window); },
    [] { world->layouts++; }};

HMENU mm_sub_at(HMENU menu, int position)
{
    PopupEntry e{};
    popup_menu_ops->get(menu, position, &e);
    return e.submenu;
}

struct MainMenu : EventsTest {
    MenuWorld w;
    HMENU file_menu = nullptr, channels = nullptr, windows = nullptr, help = nullptr;

    void SetUp() override
    {
        EventsTest::SetUp();
        world = &w;
        mainmenu_set_seam(&world_seam);
        res_set_string_loader(numbered_strings);
        buf_copy(settings_servers_file, temp.path("servers.ini").c_str());
        const PopupMenuOps &ops = *popup_menu_ops;
        w.top = ops.create();
        file_menu = ops.create();
        ops.append_item(file_menu, 101, "Connect", 0, 0);
        ops.append_item(file_menu, 102, "Disconnect", 0, 0);
        HMENU recent = ops.create();
        ops.append_item(recent, 3000, "(none)", POPUP_MF_GRAYED, 0);
        ops.append_submenu(file_menu, recent, "Recent", POPUP_MF_POPUP, 0);
        ops.append_item(file_menu, 105, "Exit", 0, 0);
        channels = ops.create();
        ops.append_submenu(channels, ops.create(), "Recent", POPUP_MF_POPUP, 0);
        ops.append_item(channels, 141, "Add", 0, 0);
        ops.append_item(channels, 142, "Organise", 0, 0);
        windows = ops.create();
        ops.append_item(windows, 170, "Tile", 0, 0);
        ops.append_item(windows, 176, "Close", 0, 0);
        help = ops.create();
        ops.append_item(help, 190, "Contents", 0, 0);
        ops.append_item(help, 191, "Search", 0, 0);
        ops.append_separator(help);
        ops.append_item(help, 194, "Update", 0, 0);
        ops.append_submenu(w.top, file_menu, "File", POPUP_MF_POPUP, 0);
        ops.append_submenu(w.top, channels, "Channels", POPUP_MF_POPUP, 0);
        ops.append_submenu(w.top, windows, "Window", POPUP_MF_POPUP, 0);
        ops.append_submenu(w.top, help, "Help", POPUP_MF_POPUP, 0);
        trace_notes_clear();
    }
    void TearDown() override
    {
        popup_destroy_current();
        popup_menu_ops->destroy(w.top);
        mainmenu_set_seam(nullptr);
        servers_dialog_open = 0;
        list_free(&conn.recent_channels);
        world = nullptr;
        EventsTest::TearDown();
    }
    HMENU recent_servers() { return mm_sub_at(file_menu, 2); }
    HMENU recent_channels() { return mm_sub_at(channels, 0); }
};

// ---- Recent servers ----------------------------------------------------------------------

const char *const twelve_recent =
    "[recent]\n"
    "n0=Net: a SERVER:a.net:6667GROUP:Net\n"
    "n1=b SERVER:b.net:6667GROUP:Net\n"
    "n2=c SERVER:c.net:6667GROUP:Net\n"
    "n3=Other d SERVER:d.other:6667GROUP:Other\n"
    "n4=e SERVER:e.other:6667GROUP:Other\n"
    "n5=f SERVER:f.third:6667GROUP:Third\n"
    "n6=g SERVER:g.third:6667GROUP:Third\n"
    "n7=b SERVER:b2.net:6667GROUP:Net\n"
    "n8=h SERVER:h.third:6667GROUP:Third\n"
    "n9=i SERVER:i.third:6667GROUP:Third\n"
    "n10=j SERVER:j.third:6667GROUP:Third\n"
    "n11=k SERVER:k.net:6667GROUP:Net\n"
    "n12=l SERVER:l.net:6667GROUP:Net\n"
    "[success]\nn0=a.net,3\n";

TEST_F(MainMenu, RecentServersShowTenWithGroupsAndTheirOwnCaptions)
{
    temp.write("servers.ini", twelve_recent);
    menu_rebuild_recent_servers();
    // The repeated caption "Net: b" is skipped; the eleventh and twelfth entries are only in
    // their group's submenu.
    EXPECT_EQ("6999=(3808) - 7000=Net: a 7001=Net: b 7002=Net: c 7003=Other: Other d 7004=Other: e "
              "7005=Third: f 7006=Third: g 7007=Third: h 7008=Third: i 7009=Third: j "
              "Net[7010=Net: a 7011=b 7012=c 7020=k 7021=l] Other[7013=Other d 7014=e] "
              "Third[7015=f 7016=g 7017=h 7018=i 7019=j] - 100=(3869)",
              popup_dump(recent_servers()));
    // Made again, the submenu holds one set.
    menu_rebuild_recent_servers();
    EXPECT_EQ(17, popup_menu_ops->count(recent_servers()));
}

TEST_F(MainMenu, ChoosingARecentServerPointsTheConnectionAtIt)
{
    temp.write("servers.ini", twelve_recent);
    menu_rebuild_recent_servers();
    // The twelfth entry, reachable only through its group.
    ASSERT_EQ(1, menu_on_server_command(7021));
    EXPECT_STREQ("l.net", conn.saved_host);
    EXPECT_STREQ("Net", conn.saved_group);
    // An id the menu does not hold is not this menu's.
    EXPECT_EQ(0, menu_on_server_command(7100));
}

TEST_F(MainMenu, ClearingTheHistoryRemovesRecentSuccessAndHostUnlessTheDialogIsOpen)
{
    temp.write("servers.ini", std::string(twelve_recent) + "[servers]\nn0=z SERVER:z.net:6667\n");
    ini_write("quib", "host", "a.net", settings_main_file);
    menu_rebuild_recent_servers();
    servers_dialog_open = 1;
    ASSERT_EQ(1, menu_on_server_command(100));
    EXPECT_NE(std::string::npos, temp.read("servers.ini").find("[recent]"));
    servers_dialog_open = 0;
    ASSERT_EQ(1, menu_on_server_command(100));
    ini_flush(settings_main_file);
    std::string servers = temp.read("servers.ini");
    EXPECT_EQ(std::string::npos, servers.find("[recent]"));
    EXPECT_EQ(std::string::npos, servers.find("[success]"));
    EXPECT_NE(std::string::npos, servers.find("z.net"));
    char host[BUF_NAME];
    ini_read("quib", "host", "", host, sizeof host, settings_main_file);
    EXPECT_STREQ("", host);

    // Nothing left: "(none)" and the clear item are greyed.
    temp.write("servers.ini", "");
    menu_rebuild_recent_servers();
    EXPECT_EQ("6999=(3808) - 7000=(3841)! - 100=(3869)!", popup_dump(recent_servers()));
}

TEST_F(MainMenu, ConnectAndDisconnectFollowTheCurrentConnection)
{
    menu_update_connect_items();
    EXPECT_EQ("101=Connect 102=Disconnect!", popup_dump(file_menu).substr(0, 27));
    const int redraws = w.redraws;
    menu_update_connect_items();
    EXPECT_EQ(redraws, w.redraws);
    conn.connected = 1;
    menu_update_connect_items();
    EXPECT_EQ("101=Connect! 102=Disconnect", popup_dump(file_menu).substr(0, 27));
    EXPECT_EQ(redraws + 1, w.redraws);
    conn.connected = 0;
}

// ---- Channels ------------------------------------------------------------------------------

TEST_F(MainMenu, RecentChannelsAreSortedAndJoinedAsTyped)
{
    for (const char *c : {"#b", "#x$me|y", "#a key"})
        conn.recent_channels = list_append(conn.recent_channels, c, 0);
    menu_rebuild_recent_channels();
    // In the engine's order of the recent list.
    std::string want;
    int id = 3000, odd = 0;
    TextLine *sorted = conn_recent_channels_sorted(&conn);
    for (TextLine *l = sorted; l; l = l->next, id++) {
        want += std::to_string(id) + "=" + l->text + " ";
        if (!strcmp(l->text, "#x$me|y"))
            odd = id;
    }
    list_free(&sorted);
    EXPECT_EQ(want + "- 140=(3869)", popup_dump(recent_channels()));
    // The stored text is typed, never evaluated or split: the join alias shows what it got.
    alias_load_file(file("aliases.txt", "join echo -s join $1-\n").c_str());
    printed().clear();
    script_add_line = [](HWND, const char *t, uint32_t) { printed().push_back(t); };
    ASSERT_EQ(1, menu_on_recent_command(odd));
    script_add_line = [](HWND w, const char *t, uint32_t c) { win_add_line(w, t, c); };
    EXPECT_EQ(std::vector<std::string>{"join #x$me|y"}, printed());
    ASSERT_EQ(1, menu_on_recent_command(140));
    EXPECT_EQ(nullptr, conn.recent_channels);
    menu_rebuild_recent_channels();
    EXPECT_EQ("3000=(3841)! - 140=(3869)!", popup_dump(recent_channels()));
}

TEST_F(MainMenu, FolderEntriesFillTwentyPlacesThenTheMoreItem)
{
    std::string ini = "[chanfolder]\n";
    for (int i = 0; i < 25; i++)
        ini += "n" + std::to_string(i) + "=#c" + (i < 10 ? "0" : "") + std::to_string(i) + "\n";
    ini += "n25=#in,desc,,,,,\"F\"\n";
    temp.write("quib.ini", ini);
    ini_cache_drop_all();
    menu_rebuild_recent_channels();
    std::string menu = popup_dump(channels);
    // The foldered entry sorts first and its submenu takes one of the twenty places.
    EXPECT_EQ(0u, menu.find("Recent[3000=(3841)! - 140=(3869)!] 141=Add 142=Organise - F[4001=#in] 4002=#c00"));
    EXPECT_NE(std::string::npos, menu.find("4020=#c18 4000=(3803)"));
    EXPECT_EQ(std::string::npos, menu.find("#c19"));
    // More opens the channels folder: 0x8053 with 0 and 2.
    static std::vector<std::string> posts;
    posts.clear();
    const FrameSeam *fixture_seam = frame_seam();
    FrameSeam recording = *fixture_seam;
    recording.post = [](UINT m, WPARAM wp, LPARAM lp) {
        posts.push_back(std::to_string(m) + " " + std::to_string(wp) + " " + std::to_string(lp));
    };
    frame_set_seam(&recording);
    ASSERT_EQ(1, menu_on_recent_command(4000));
    frame_set_seam(fixture_seam);
    EXPECT_EQ(std::vector<std::string>{std::to_string(0x8053) + " 0 2"}, posts);
    // The item joins its entry on the menu's connection.
    static std::vector<std::string> joins;
    joins.clear();
    static const ChanFolderSeam folder_runs = {[](HWND, const char *command, ServerConnection *) {
        joins.push_back(command);
        return 1;
    }};
    chanfolder_set_seam(&folder_runs);
    conn.connected = 1;
    ASSERT_EQ(1, menu_on_recent_command(4001));
    conn.connected = 0;
    chanfolder_set_seam(nullptr);
    EXPECT_EQ(std::vector<std::string>{"/join #in"}, joins);
}

// ---- Windows -------------------------------------------------------------------------------

TEST_F(MainMenu, WindowsAreNumberedInListOrderWithTheActiveOneChecked)
{
    std::vector<Window *> added;
    for (int i = 0; i < 9; i++)
        added.push_back(add_window(WIN_KIND_QUERY, ("q" + std::to_string(i)).c_str(), 0x6000 + i));
    // The list now holds #t and the status window last; the status window shows its network.
    w.active = added[5]->hwnd;
    menu_rebuild_window_list();
    std::string menu = popup_dump(windows);
    EXPECT_EQ(0u, menu.find("170=Tile 176=Close - 6000=&1 q8 6001=&2 q7 6002=&3 q6 6003=&4 q5* 6004=&5 q4"));
    EXPECT_NE(std::string::npos, menu.find("6009=&0 #t 6010=   TestNet"));
    ASSERT_EQ(1, menu_on_window_command(6003));
    EXPECT_EQ(std::vector<HWND>{added[5]->hwnd}, w.activated);
    for (Window *x : added)
        remove_window(x);
}

// ---- Help ----------------------------------------------------------------------------------

#ifdef _WIN32
std::vector<std::string> &help_opened()
{
    static std::vector<std::string> v;
    return v;
}
#endif

TEST_F(MainMenu, HelpGroupsComeFromBothFoldersOnceEachAndOpenFromThere)
{
    std::string exe = path_exe_folder();
    ASSERT_FALSE(exe.empty());
    auto native_exe = [&](const char *name) {
        std::string p = exe + name;
        for (char &c : p)
            if (c == '\\')
                c = '/';
        return p;
    };
    std::ofstream(native_exe("mmtest_d.hlp")) << "d";
    std::ofstream(native_exe("mmtest_b.txt")) << "b";
    for (const char *name : {"a.chm", "mmtest_b.txt", "c.htm"})
        temp.write(name, "x");
    menu_rebuild_help();
    menu_rebuild_help();
    std::string menu = popup_dump(help);
    EXPECT_EQ(0u, menu.find("190=Contents 191=Search - (3842)[5000=a.chm"));
    EXPECT_NE(std::string::npos, menu.find("mmtest_d.hlp"));
    EXPECT_NE(std::string::npos, menu.find("(3859)[5002=c.htm] (3843)["));
    EXPECT_EQ(menu.find("mmtest_b.txt"), menu.rfind("mmtest_b.txt"));
    ASSERT_GT(menu.size(), 14u);
    EXPECT_EQ("] - 194=Update", menu.substr(menu.size() - 14));

#ifdef _WIN32
    // Choosing: help files go to the help viewer at their contents, other files to the shell,
    // each from the folder it was listed from (the settings folder first). Checked on Windows:
    // the native build's folders have no drive, and the viewer's path step needs one.
    std::vector<std::string> &opened = help_opened();
    opened.clear();
    static const HelpSeam help_seam = {
        [](const char *file, int op, int, const char *) {
            help_opened().push_back("help " + std::string(file) + " " + std::to_string(op));
            return 1;
        },
        [](const char *file, int op, int, const char *) {
            help_opened().push_back("winhelp " + std::string(file) + " " + std::to_string(op));
        }};
    static const ShellSeam shell_seam = {
        [](const char *, const char *file, const char *, const char *) -> intptr_t {
            help_opened().push_back("shell " + std::string(file));
            return 33;
        },
        [](const char *, const char *, const char *, const char *, HANDLE *) { return 0; },
        [](const char *) -> unsigned { return 0; }};
    help_set_seam(&help_seam);
    shell_set_seam(&shell_seam);
    const struct {
        const char *name;
        std::string want;
    } choices[] = {
        {"a.chm", "help " + temp.path("a.chm") + " " + std::to_string(HELP_OP_CONTENTS)},
        {"mmtest_d.hlp", "winhelp " + exe + "mmtest_d.hlp " + std::to_string(HELP_OP_CONTENTS)},
        {"mmtest_b.txt", "shell " + temp.path("mmtest_b.txt")},
        {"c.htm", "shell " + temp.path("c.htm")},
    };
    for (const auto &c : choices) {
        SCOPED_TRACE(c.name);
        const size_t at = menu.find(std::string("=") + c.name);
        ASSERT_NE(std::string::npos, at);
        size_t digits = at;
        while (digits > 0 && isdigit((unsigned char)menu[digits - 1]))
            digits--;
        const int id = std::stoi(menu.substr(digits, at - digits));
        opened.clear();
        ASSERT_EQ(1, menu_on_help_command(id));
        EXPECT_EQ(std::vector<std::string>{c.want}, opened);
    }
    // help_open_file: a word without extension tries .chm then .hlp in the settings folder,
    // then in the program folder.
    const struct {
        const char *word;
        std::string want;
    } words[] = {
        {"a", "help " + temp.path("a.chm") + " " + std::to_string(HELP_OP_CONTENTS)},
        {"mmtest_d", "winhelp " + exe + "mmtest_d.hlp " + std::to_string(HELP_OP_CONTENTS)},
    };
    for (const auto &c : words) {
        SCOPED_TRACE(c.word);
        opened.clear();
        ASSERT_EQ(1, help_open_file(c.word, nullptr));
        EXPECT_EQ(std::vector<std::string>{c.want}, opened);
    }
    help_set_seam(nullptr);
    shell_set_seam(nullptr);
#endif
    std::filesystem::remove(native_exe("mmtest_d.hlp"));
    std::filesystem::remove(native_exe("mmtest_b.txt"));
}

TEST_F(MainMenu, HelpFileNamesAreCheckedBeforeAnyFolderIsTried)
{
    char names[2][BUF_PATH];
    const struct {
        const char *word;
        int count;
        const char *first;
    } cases[] = {{"x", 2, "x.chm"},     {"x.hlp", 1, "x.hlp"}, {"X.CHM", 1, "X.CHM"}, {"", 0, ""},
                 {"con", 0, ""},        {"a.txt", 0, ""},      {"a*", 0, ""},         {".chm", 0, ""},
                 {"dir\\y", 2, "dir\\y.chm"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        ASSERT_EQ(c.count, help_file_candidates(c.word, names));
        if (c.count) {
            EXPECT_STREQ(c.first, names[0]);
        }
    }
    EXPECT_EQ(0, help_open_file("con", nullptr));
    EXPECT_EQ(0, help_open_file("nosuchfile", nullptr));
}

}  // namespace
}  // namespace events_test
