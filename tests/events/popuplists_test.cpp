// The program's own popups of the list windows: their items and what choosing them does.
#include "events/events_fixture.h"

#include <algorithm>

#include "core/desktop.h"
#include "core/ini.h"
#include "core/options.h"
#include "events/popups.h"
#include "script/selected.h"
#include "support/fake_window.h"

namespace events_test {
namespace {

std::string popuplists_line;

std::string popuplists_dump(HMENU menu)
{
    std::string out;
    for (int i = 0, n = popup_menu_ops->count(menu); i < n; i++) {
        PopupEntry e{};
        popup_menu_ops->get(menu, i, &e);
        out += out.empty() ? "" : " ";
        if (e.separator) {
            out += "-";
            continue;
        }
        out += e.submenu ? ">[" + popuplists_dump(e.submenu) + "]" : std::to_string(e.id);
        if (e.flags & POPUP_MF_GRAYED)
            out += "!";
        if (e.flags & POPUP_MF_CHECKED)
            out += "*";
    }
    return out;
}

struct ChanlistPopup : EventsTest {
    Window *list = nullptr;
    void SetUp() override
    {
        EventsTest::SetUp();
        script_add_line = [](HWND, const char *t, uint32_t) { printed().push_back(t); };
        static const ListReadSeam seam = {
            [](HWND, char *out, int size) { return (int)(buf_copy(out, size, popuplists_line.c_str()), !popuplists_line.empty()); },
            [](HWND, char *out, int size) { return (int)(buf_copy(out, size, popuplists_line.c_str()), !popuplists_line.empty()); }};
        script_set_list_seam(&seam);
        list = add_window(WIN_KIND_CHANLIST, "Channels List", 0x5301);
        list->listHwnd = (HWND)0x5302;
        conn.chanlist_window = list->hwnd;
        // The commands as aliases show the words they were given.
        alias_load_file(file("aliases.txt", "join echo -s join $1-\nnames echo -s names $1-\n").c_str());
    }
    void TearDown() override
    {
        popup_destroy_current();
        conn.chanlist_window = nullptr;
        remove_window(list);
        script_set_list_seam(nullptr);
        script_add_line = [](HWND w, const char *t, uint32_t c) { win_add_line(w, t, c); };
        EventsTest::TearDown();
    }
    int choose(int id)
    {
        if (!popup_make_chanlist(list->hwnd, "chanlist"))
            return -1;
        popup_state.kind = 4;
        printed().clear();
        standin_notes_clear();
        return popup_on_command(id);
    }
};

TEST_F(ChanlistPopup, ItemsFollowTheListsStateAndSortOrder)
{
    popuplists_line = " #chat\t12\tWelcome";
    conn.chanlist_sort = 3;
    ASSERT_EQ(1, popup_make_chanlist(list->hwnd, "chanlist"));
    // No URL in the line: the two URL items are greyed.
    EXPECT_EQ("7000 7001 - 7004 - >[7007 7008 7009 7011*] 7006 - 7002! 7003! - 7005", popuplists_dump(popup_state.menu));
    conn.chanlist_sort = 1;
    conn.chanlist_state = 2;
    conn.chanlist_stop_sent = 1;
    ASSERT_EQ(1, popup_make_chanlist(list->hwnd, "chanlist"));
    EXPECT_EQ("7000 7001 - 7004 - >[7007 7008* 7009 7011] 7006! - 7002! 7003! - 7005 - 7010!", popuplists_dump(popup_state.menu));
    conn.chanlist_state = 0;
    conn.chanlist_stop_sent = 0;
    // A window that is no connection's list makes nothing.
    EXPECT_EQ(0, popup_make_chanlist((HWND)0x9999, "chanlist"));
}

TEST_F(ChanlistPopup, JoinNamesAndFolderTakeTheChannelAsWritten)
{
    const struct {
        std::string line;
        int id;
        std::vector<std::string> printed;
        std::string folder;
    } cases[] = {
        {" #chat\t12\tWelcome", 7000, {"join #chat"}, ""},
        {" #chat\t12\tWelcome", 7001, {"names #chat"}, ""},
        {" #chat\t12\tWelcome", 7004, {}, "chanfolder_command\t2 #chat Welcome"},
        {" #quiet\t3", 7004, {}, "chanfolder_command\t2 #quiet"},
        {"#x$me|y\t1\tt", 7000, {"join #x$me|y"}, ""},
    };
    for (const auto &c : cases) {
        popuplists_line = c.line;
        EXPECT_EQ(1, choose(c.id)) << c.line;
        EXPECT_EQ(c.printed, printed()) << c.line;
        std::vector<std::string> notes = standin_notes();
        bool folder = std::find(notes.begin(), notes.end(), c.folder) != notes.end();
        EXPECT_EQ(!c.folder.empty(), folder) << c.line;
    }
    // No selection: nothing runs.
    popuplists_line = "";
    EXPECT_EQ(1, choose(7000));
    EXPECT_TRUE(printed().empty());
}

TEST_F(ChanlistPopup, ListOptionsAskTheFrameForTheDialog)
{
    popuplists_line = " #chat\t12\tWelcome";
    posted().clear();
    EXPECT_EQ(1, choose(7006));
    EXPECT_EQ((std::vector<UINT>{0x0111}), posted());
}

TEST_F(ChanlistPopup, UrlHotlinkOpensInANewWindowOnlyForThatCallAndCopies)
{
    g_options[OPT_URL_OPEN_SWITCH_1.vector][OPT_URL_OPEN_SWITCH_1.position] = 0;
    g_options[OPT_URL_OPEN_SWITCH_2.vector][OPT_URL_OPEN_SWITCH_2.position] = 0;
    MenuContext hot{};
    buf_copy(hot.text, "http://a.example/x");
    hot.hwnd = channel->hwnd;
    auto choose_url = [&](int id) {
        if (!popup_make_url(1, &hot))
            return -1;
        popup_state.kind = 27;
        standin_notes_clear();
        return popup_on_command(id);
    };
    ASSERT_EQ(1, popup_make_url(1, &hot));
    EXPECT_EQ("7000 7001 7002", popuplists_dump(popup_state.menu));
    EXPECT_EQ(1, choose_url(7000));
    EXPECT_EQ((std::vector<std::string>{"url_open\thttp://a.example/x\t0\t0\t0"}), standin_notes());
    EXPECT_EQ(1, choose_url(7001));
    EXPECT_EQ((std::vector<std::string>{"url_open\thttp://a.example/x\t0\t1\t1"}), standin_notes());
    EXPECT_EQ(0, option_get(OPT_URL_OPEN_SWITCH_1));
    EXPECT_EQ(0, option_get(OPT_URL_OPEN_SWITCH_2));
#ifndef _WIN32
    EXPECT_EQ(1, choose_url(7002));
    char *copied = clipboard_get_text(0);
    ASSERT_NE(nullptr, copied);
    EXPECT_STREQ("http://a.example/x", copied);
    free(copied);
#endif
    // Chosen for another window: nothing opens.
    ASSERT_EQ(1, popup_make_url(1, &hot));
    popup_state.kind = 27;
    popup_state.target = status->hwnd;
    standin_notes_clear();
    popup_on_command(7000);
    EXPECT_TRUE(standin_notes().empty());
    // The URL list window's own popup is not made here.
    EXPECT_EQ(0, popup_make_url(0, nullptr));
}

TEST_F(ChanlistPopup, NotifyRowsOfEntriesGetTheQueryItemsFirst)
{
    popup_load_file(file("q.txt", "Whois:/echo -s who $1\n").c_str(), 2);
    Window *notify = add_window(WIN_KIND_NOTIFY, "Notify List", 0x5501);
    notify->listHwnd = (HWND)0x5502;
    NotifyEntry *bob = (NotifyEntry *)calloc(1, sizeof(NotifyEntry));
    buf_copy(bob->nick, "bob");
    buf_copy(bob->text, "bob");
    conn.notify_list = bob;
    popuplists_line = "bob\tfriend";
    g_options[OPT_NOTIFY_WINDOW_SWITCH.vector][OPT_NOTIFY_WINDOW_SWITCH.position] = 0;
    ASSERT_EQ(1, popup_make_notify(notify->hwnd, 0, "notify"));
    EXPECT_EQ("7000 - 6996 - 6998 6999", popuplists_dump(popup_state.menu));
    EXPECT_STREQ("notify", popup_state_name());
    popup_state.kind = 7;
    printed().clear();
    EXPECT_EQ(1, popup_on_command(7000));
    EXPECT_EQ((std::vector<std::string>{"who bob"}), printed());
    // A header row names no entry: only the window's own items.
    popuplists_line = "TestNet (irc.test)";
    ASSERT_EQ(1, popup_make_notify(notify->hwnd, 0, "notify"));
    EXPECT_EQ("6996 - 6998 6999", popuplists_dump(popup_state.menu));
    // Show-all is switched and kept.
    int before = option_get(OPT_NOTIFY_WINDOW_SWITCH);
    popup_state.kind = 7;
    EXPECT_EQ(1, popup_on_command(6996));
    EXPECT_EQ(!before, option_get(OPT_NOTIFY_WINDOW_SWITCH));
    ASSERT_EQ(1, popup_make_notify(notify->hwnd, 0, "notify"));
    EXPECT_EQ(std::string("6996") + (before ? "" : "*") + " - 6998 6999", popuplists_dump(popup_state.menu));
    popup_destroy_current();
    conn.notify_list = nullptr;
    free(bob);
    remove_window(notify);
}

struct LinksPopup : ChanlistPopup {
    Window *links = nullptr;
    void SetUp() override
    {
        ChanlistPopup::SetUp();
        // A live record: copying goes out in the window's own encoding.
        links = fake_window_record("Links List", WIN_KIND_LINKS, 0, &conn, (HWND)0x5402);
        conn.links_window = links->hwnd;
    }
    void TearDown() override
    {
        popup_destroy_current();
        conn.links_window = nullptr;
        win_free_record(links);
        ChanlistPopup::TearDown();
    }
    int choose_link(int id)
    {
        if (!popup_make_links(links->hwnd, "links"))
            return -1;
        popup_state.kind = 8;
        return popup_on_command(id);
    }
};

TEST_F(LinksPopup, CopyTakesTheServerOfTheLineAndSaveWritesEveryLine)
{
    ASSERT_EQ(1, popup_make_links(links->hwnd, "links"));
    EXPECT_EQ("7000 7001 - 7002 - 7003", popuplists_dump(popup_state.menu));
    EXPECT_EQ(0, popup_make_links(list->hwnd, "links"));
    popuplists_line = "\t\tirc.b.example irc.a.example :1 Leaf";
    ASSERT_EQ(1, choose_link(7001));
#ifndef _WIN32
    // The real clipboard needs a window of a real frame; the native build keeps its own.
    char *copied = clipboard_get_text(0);
    ASSERT_NE(nullptr, copied);
    EXPECT_STREQ("irc.b.example", copied);
    free(copied);
#endif
    for (const char *l : {"irc.a.example", "irc.b.example"})
        links->lines = list_append(links->lines, l, 0);
    std::string chosen = temp.path("saved-links.ini");
    standin_set_answer("dlg_choose_file", 1, chosen.c_str());
    ASSERT_EQ(1, choose_link(7003));
    standin_answers_clear();
    char value[BUF_LINE];
    ini_read("links", "n0", "", value, BUF_LINE, chosen.c_str());
    EXPECT_STREQ("irc.a.example", value);
    ini_read("links", "n1", "", value, BUF_LINE, chosen.c_str());
    EXPECT_STREQ("irc.b.example", value);
    // The dialog offered links.ini in the settings folder.
    bool offered = false;
    for (const std::string &n : standin_notes())
        offered = offered || (n.rfind("dlg_choose_file", 0) == 0 && n.find("links.ini") != std::string::npos);
    EXPECT_TRUE(offered);
}

}  // namespace
}  // namespace events_test
