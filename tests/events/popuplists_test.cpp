// The program's own popups of the list windows: their items and what choosing them does.
#include "support/picker_fake.h"
#include "events/events_fixture.h"
#include "display/print.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>

#include "win/desktop.h"
#include "core/ini.h"
#include "core/options.h"
#include "dialogs/runner.h"
#include "dialogs/chantools.h"
#include "events/popups.h"
#include "media/services.h"
#include "media/urls.h"
#include "net/netseam.h"
#include "net/services.h"
#include "script/selected.h"
#include "support/beep_count.h"
#include "support/dialog_runs.h"
#include "support/fake_window.h"
#include "support/url_open_record.h"

namespace events_test {
namespace {

// The row text the fake list seam hands out, written in the row's own tabbed form. An empty string
// stands for no selection, because the seam then returns 0 as well as an empty text.
std::string popuplists_line;
// The row number the seam reports as selected; -1 stands for none.
int popuplists_index = -1;

// Writes a menu as one line so that a whole popup can be compared in a single check. Items are
// parted by blanks, a separator is "-", a submenu is ">[...]", and "!" for greyed and "*" for
// checked follow the item. A greyed submenu holding item 0 and a greyed 7009 reads ">[0 7009!]!".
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
        // A submenu is shown by its contents alone, filled in by recursion; its own id is not
        // printed. The flag marks are added after the closing bracket, so they belong to the
        // submenu and not to its last item.
        out += e.submenu ? ">[" + popuplists_dump(e.submenu) + "]" : std::to_string(e.id);
        if (e.flags & POPUP_MF_GRAYED)
            out += "!";
        if (e.flags & POPUP_MF_CHECKED)
            out += "*";
    }
    return out;
}

// Gives the connection a channel list window whose selected row comes from popuplists_line and
// popuplists_index instead of a real list control. What the chosen items print is caught in
// printed().
struct ChanlistPopup : EventsTest {
    Window *list = nullptr;
    void SetUp() override
    {
        EventsTest::SetUp();
        script_add_line = [](HWND, const char *t, uint32_t) { printed().push_back(t); };
        // The seam is handed over by address and used after SetUp returns, so it must be static.
        // Its functions capture nothing, which is why the row text and index live outside the
        // fixture. Both text readers give the same row and ignore which window is asked.
        static const ListReadSeam seam = {
            [](HWND, char *out, int size) { return (int)(buf_copy(out, size, popuplists_line.c_str()), !popuplists_line.empty()); },
            [](HWND, char *out, int size) { return (int)(buf_copy(out, size, popuplists_line.c_str()), !popuplists_line.empty()); },
            [](HWND) { return popuplists_index; }};
        script_set_list_seam(&seam);
        // Only the index is put back here. The line keeps what an earlier test left in it, so a
        // test that depends on the selected text has to set it first.
        popuplists_index = -1;
        list = add_window(WIN_KIND_CHANLIST, "Channels List", 0x5301);
        list->listHwnd = (HWND)0x5302;
        // The popup is made only for a window that a connection names as its list; without this
        // link popup_make_chanlist would return 0.
        conn.chanlist_window = list->hwnd;
        // The commands as aliases show the words they were given.
        alias_load_file(file("aliases.txt", "join echo -s join $1-\nnames echo -s names $1-\n").c_str());
    }
    void TearDown() override
    {
        // The popup goes first, while its window and connection link still exist. The base
        // TearDown runs last, after everything this fixture put on top of it is undone.
        popup_destroy_current();
        conn.chanlist_window = nullptr;
        remove_window(list);
        script_set_list_seam(nullptr);
        script_add_line = [](HWND w, const char *t, uint32_t c) { win_add_line(w, t, c); };
        EventsTest::TearDown();
    }
    // Builds the popup afresh and chooses one item as the user would. A popup that was not made
    // gives -1, which cannot be taken for the 0 or 1 that the tests expect elsewhere.
    int choose(int id)
    {
        if (!popup_make_chanlist(list->hwnd, "chanlist"))
            return -1;
        // The kind tells popup_on_command whose items the id belongs to, since each popup starts
        // again at 7000. The tests set it by hand: 4 here, 27 for a clicked URL, 6 for the URL
        // list, 7 for notify, 8 for links, and 5 or 17 for finger.
        popup_state.kind = 4;
        printed().clear();
        trace_notes_clear();
        return popup_on_command(id);
    }
};

TEST_F(ChanlistPopup, ItemsFollowTheListsStateAndSortOrder)
{
    popuplists_line = " #chat\t12\tWelcome";
    // The sort order picks the checked item of the submenu: 3 checks 7011, and 1, further down,
    // checks 7008.
    conn.chanlist_sort = 3;
    ASSERT_EQ(1, popup_make_chanlist(list->hwnd, "chanlist"));
    // No URL in the line: the two URL items are greyed.
    EXPECT_EQ("7000 7001 - 7004 - >[7007 7008 7009 7011*] 7006 - 7002! 7003! - 7005", popuplists_dump(popup_state.menu));
    conn.chanlist_sort = 1;
    conn.chanlist_state = 2;
    // With state 2 and the stop already sent, 7006 is greyed and a separator with 7010 is added at
    // the end, greyed too. In state 0 above, 7010 is not in the menu at all.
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
    // Each case gives the row, the item, the alias output expected and what the folder dialog
    // should be shown. The channel loses the leading blank and ends at the first tab. The last row
    // holds "$me" and "|", which must reach the command as plain characters, neither evaluated nor
    // taken as a command separator.
    const struct {
        std::string line;
        int id;
        std::vector<std::string> printed;
        std::string folder;
    } cases[] = {
        {" #chat\t12\tWelcome", 7000, {"join #chat"}, ""},
        {" #chat\t12\tWelcome", 7001, {"names #chat"}, ""},
        {" #chat\t12\tWelcome", 7004, {}, "2 #chat,\"Welcome\""},
        {" #quiet\t3", 7004, {}, "2 #quiet"},
        {"#x$me|y\t1\tt", 7000, {"join #x$me|y"}, ""},
    };
    // The folder's entry dialog shows the entry it was given, and is cancelled.
    static std::string shown;
    // The functions capture nothing, so the text they note has to be static. The first returns 0
    // to cancel, so no folder entry is stored; it notes mode 2 and the entry, which has a quoted
    // topic only when the row has a third column.
    static const ChanFolderUi ui = {[](HWND, int mode, char *entry, ServerConnection *) {
                                        shown = std::to_string(mode) + " " + entry;
                                        return 0;
                                    },
                                    [](HWND, char *) { return 0; }};
    chanfolder_set_ui(&ui);
    for (const auto &c : cases) {
        popuplists_line = c.line;
        // Emptied for each case, since join and names expect that the dialog did not run; a text
        // left from a case before would hide that.
        shown.clear();
        EXPECT_EQ(1, choose(c.id)) << c.line;
        EXPECT_EQ(c.printed, printed()) << c.line;
        EXPECT_EQ(c.folder, shown) << c.line;
    }
    chanfolder_set_ui(nullptr);
    // No selection: nothing runs.
    popuplists_line = "";
    // The command still returns 1 with nothing selected, so only the empty output shows that no
    // alias ran.
    EXPECT_EQ(1, choose(7000));
    EXPECT_TRUE(printed().empty());
}

TEST_F(ChanlistPopup, ListOptionsAskTheFrameForTheDialog)
{
    popuplists_line = " #chat\t12\tWelcome";
    // Cleared so that the one message expected below, 0x0111 (WM_COMMAND), can only come from the
    // chosen item.
    posted().clear();
    EXPECT_EQ(1, choose(7006));
    EXPECT_EQ((std::vector<UINT>{0x0111}), posted());
}

TEST_F(ChanlistPopup, UrlHotlinkOpensInANewWindowOnlyForThatCallAndCopies)
{
    UrlOpenRecord opened;
    opened.serve_browser();
    // Both switches start at 0, so the checks after the new-window form can tell that its setting
    // of 1 lasted for that one call only.
    g_options[OPT_URL_OPEN_SWITCH_1.vector][OPT_URL_OPEN_SWITCH_1.position] = 0;
    g_options[OPT_URL_OPEN_SWITCH_2.vector][OPT_URL_OPEN_SWITCH_2.position] = 0;
    // Stands for the URL that was clicked and the window it was clicked in. The popup gets it by
    // address, so it has to outlive each choice made below.
    MenuContext hot{};
    buf_copy(hot.text, "http://a.example/x");
    hot.hwnd = channel->hwnd;
    // Does for the clicked URL what choose does for the channel list. The first argument 1 asks
    // for the short hotlink menu; 0 asks for the menu of the URL list window.
    auto choose_url = [&](int id) {
        if (!popup_make_url(1, &hot))
            return -1;
        popup_state.kind = 27;
        trace_notes_clear();
        return popup_on_command(id);
    };
    ASSERT_EQ(1, popup_make_url(1, &hot));
    EXPECT_EQ("7000 7001 7002", popuplists_dump(popup_state.menu));
    // The list's own switches (both off) ask the browser by DDE; the new-window form starts the
    // browser program with both on.
    EXPECT_EQ(1, choose_url(7000));
    EXPECT_EQ((std::vector<std::string>{"WWW_OpenURL \"http://a.example/x\",\"\",0xFFFFFFFF,0x4,\"\",\"\",\"\""}),
              UrlOpenRecord::dde());
    EXPECT_TRUE(opened.shell.empty());
    // The record collects over several calls, so it is emptied before the second form; otherwise
    // the DDE request of the first would still be found.
    opened.clear();
    EXPECT_EQ(1, choose_url(7001));
    EXPECT_TRUE(UrlOpenRecord::dde().empty());
    // A shell call is noted as verb, program and parameters parted by "|". Here the browser
    // program is started with the quoted address as its parameter, where the first form used DDE
    // and started nothing.
    EXPECT_EQ((std::vector<std::string>{"open|" + opened.browser + "|\"http://a.example/x\""}), opened.shell);
    EXPECT_EQ((std::vector<std::string>{"http://a.example/x"}), opened.warned);
    EXPECT_EQ(0, option_get(OPT_URL_OPEN_SWITCH_1));
    EXPECT_EQ(0, option_get(OPT_URL_OPEN_SWITCH_2));
#ifndef _WIN32
    EXPECT_EQ(1, choose_url(7002));
    // The text returned belongs to the caller, hence the free below.
    char *copied = clipboard_get_text(0);
    ASSERT_NE(nullptr, copied);
    EXPECT_STREQ("http://a.example/x", copied);
    free(copied);
#endif
    // Chosen for another window: nothing opens.
    ASSERT_EQ(1, popup_make_url(1, &hot));
    popup_state.kind = 27;
    popup_state.target = status->hwnd;
    trace_notes_clear();
    opened.clear();
    popup_on_command(7000);
    EXPECT_TRUE(UrlOpenRecord::dde().empty());
    EXPECT_TRUE(opened.shell.empty());
    // Without a URL list window there is no list popup.
    EXPECT_EQ(0, popup_make_url(0, nullptr));
}

TEST_F(ChanlistPopup, NotifyRowsOfEntriesGetTheQueryItemsFirst)
{
    // The loaded item becomes 7000 in the rows that stand for a nick, set before the popup's own
    // items with a separator between. Its alias line echoes "who $1", which shows the nick that
    // was passed.
    popup_load_file(file("q.txt", "Whois:/echo -s who $1\n").c_str(), 2);
    Window *notify = add_window(WIN_KIND_NOTIFY, "Notify List", 0x5501);
    notify->listHwnd = (HWND)0x5502;
    // bob online, an entry named as the network (so the heading row shows its word), carol
    // offline.
    NotifyEntry *entries[3] = {};
    const struct {
        const char *nick;
        int online;
    } made[] = {{"bob", 1}, {"TestNet", 1}, {"carol", 0}};
    // Built from the last entry to the first, so that the entry after it already exists when next
    // is set: carol ends the list, then TestNet points to carol and bob to TestNet.
    for (int i = 2; i >= 0; i--) {
        entries[i] = (NotifyEntry *)calloc(1, sizeof(NotifyEntry));
        buf_copy(entries[i]->nick, made[i].nick);
        buf_copy(entries[i]->text, made[i].nick);
        entries[i]->online = made[i].online;
        entries[i]->next = i < 2 ? entries[i + 1] : nullptr;
    }
    conn.notify_list = entries[0];
    conn.connected = 1;
    g_options[OPT_NOTIFY_WINDOW_SWITCH.vector][OPT_NOTIFY_WINDOW_SWITCH.position] = 1;
    // Rows: the network's heading, bob, TestNet, the offline heading, carol.
    const struct {
        const char *name;
        int row;
        std::string menu;
        std::vector<std::string> chosen;
    } cases[] = {
        {"notify", 0, "6996* - 6998 6999", {}},
        {"notify", 1, "7000 - 6996* - 6998 6999", {"who bob"}},
        {"notify", 2, "7000 - 6996* - 6998 6999", {"who TestNet"}},
        {"notify", 3, "6996* - 6998 6999", {}},
        {"notify", 4, "7000 - 6996* - 6998 6999", {"who carol"}},
        {"notify", -1, "6996* - 6998 6999", {}},
        {"notify", 5, "6996* - 6998 6999", {}},
        // From the treebar the window's selection is not what was clicked.
        {"notify treebar", 1, "6996* - 6998 6999", {}},
    };
    // Headings, the empty selection -1 and row 5, one past the last, must all give the menu
    // without the query item. Rows 1, 2 and 4 give it with the nick of that row.
    for (const auto &c : cases) {
        popuplists_index = c.row;
        ASSERT_EQ(1, popup_make_notify(notify->hwnd, 0, c.name)) << c.row;
        EXPECT_EQ(c.menu, popuplists_dump(popup_state.menu)) << c.row;
        // The popup keeps the name "notify" even when it was asked for as "notify treebar", so the
        // place of the click changes the items but not the popup.
        EXPECT_STREQ("notify", popup_state_name());
        if (c.chosen.empty())
            continue;
        popup_state.kind = 7;
        printed().clear();
        EXPECT_EQ(1, popup_on_command(7000)) << c.row;
        EXPECT_EQ(c.chosen, printed()) << c.row;
    }
    // Offline rows hidden: carol's row is gone with its heading.
    g_options[OPT_NOTIFY_WINDOW_SWITCH.vector][OPT_NOTIFY_WINDOW_SWITCH.position] = 0;
    // With the offline rows hidden, rows 0 to 2 are the heading, bob and TestNet. Row 3 is then
    // past the end and gets no query item, and 6996 has lost its check.
    popuplists_index = 3;
    ASSERT_EQ(1, popup_make_notify(notify->hwnd, 0, "notify"));
    EXPECT_EQ("6996 - 6998 6999", popuplists_dump(popup_state.menu));
    // Show-all is switched and kept; row 3 is then the offline heading again.
    popup_state.kind = 7;
    EXPECT_EQ(1, popup_on_command(6996));
    EXPECT_EQ(1, option_get(OPT_NOTIFY_WINDOW_SWITCH));
    ASSERT_EQ(1, popup_make_notify(notify->hwnd, 0, "notify"));
    EXPECT_EQ("6996* - 6998 6999", popuplists_dump(popup_state.menu));
    // The popup and the connection's pointer to the list go before the entries are freed, so that
    // neither is left while the memory behind it is gone.
    popup_destroy_current();
    conn.notify_list = nullptr;
    conn.connected = 0;
    for (NotifyEntry *e : entries)
        free(e);
    remove_window(notify);
}

// Builds on ChanlistPopup for its list seam, which also supplies the selected row here. The
// channel list window it brings serves as the wrong window that must not get a links popup.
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
        // The link to the window is cut before its record is freed, and all this comes before the
        // base TearDown, which ends the list seam and the connection's other window.
        popup_destroy_current();
        conn.links_window = nullptr;
        win_free_record(links);
        ChanlistPopup::TearDown();
    }
    // Works as choose does, with kind 8, but clears no notes: the test reads afterwards what the
    // file dialog was offered.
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
    // A links row is indented with tabs and goes on after the server with its uplink and text. The
    // copy must skip the tabs and stop at the first blank, which leaves "irc.b.example".
    popuplists_line = "\t\tirc.b.example irc.a.example :1 Leaf";
    ASSERT_EQ(1, choose_link(7001));
#ifndef _WIN32
    // The real clipboard needs a window of a real frame; the native build keeps its own.
    char *copied = clipboard_get_text(0);
    ASSERT_NE(nullptr, copied);
    EXPECT_STREQ("irc.b.example", copied);
    free(copied);
#endif
    // Saving writes the window's own lines, numbered from n0, and not the selected row: that row
    // still names irc.b.example, yet n0 must hold irc.a.example.
    for (const char *l : {"irc.a.example", "irc.b.example"})
        links->lines = list_append(links->lines, l, 0);
    std::string chosen = temp.path("saved-links.ini");
    picker_fake_answer(1, chosen.c_str());
    ASSERT_EQ(1, choose_link(7003));
    picker_fake_answer(0);
    char value[BUF_LINE];
    ini_read("links", "n0", "", value, BUF_LINE, chosen.c_str());
    EXPECT_STREQ("irc.a.example", value);
    ini_read("links", "n1", "", value, BUF_LINE, chosen.c_str());
    EXPECT_STREQ("irc.b.example", value);
    // The dialog offered links.ini in the settings folder.
    bool offered = false;
    // A note counts only if it begins with the dialog function's name and has the file name
    // somewhere in it, so the checks do not depend on the folder of the test run.
    for (const std::string &n : trace_notes())
        offered = offered || (n.rfind("dlg_choose_file", 0) == 0 && n.find("links.ini") != std::string::npos);
    EXPECT_TRUE(offered);
}


// Every text shown as its id, so that a test can see which message a caption or question is.
int popuplists_ids(int source, int id, char *out, int size)
{
    // Only source 1 is answered with ids. For another source the length is 0 and the buffer is
    // left as it was.
    if (source != 1)
        return 0;
    snprintf(out, size, "#%d", id);
    return (int)strlen(out);
}

// The URL list window: a list box of rows " m\tdescription\tURL:address" over the URL list.
// Plays the user in the URL entry dialog (70) and the find box (430) under the modal runner:
// each run is noted ("mark|description|address", or "find") and answered with the set
// result; on OK the answer text "mark<TAB>description<TAB>address" replaces the non-empty
// fields, or is the find box's text.
struct UrlDialogPlay {
    // The result each dialog run returns: 1 is OK, and the default 0 is a cancel that changes no
    // field.
    INT_PTR answer = 0;
    std::string text;
    std::vector<std::string> runs;
};
UrlDialogPlay &url_dialog_play()
{
    // The runner seam holds plain functions with no room for a fixture pointer, so the state they
    // share is kept in one static object. SetUp resets it as a whole.
    static UrlDialogPlay play;
    return play;
}
// Sets the answer for all runs that follow, until it is set again. The runs noted so far stay;
// UrlListPopup's choose clears them.
void url_dialog_answer(INT_PTR answer, const char *text = "")
{
    url_dialog_play().answer = answer;
    url_dialog_play().text = text;
}
std::vector<std::string> &url_dialog_runs()
{
    return url_dialog_play().runs;
}
INT_PTR url_dialog_run(HMODULE, HWND, int template_id, DLGPROC, LPARAM param)
{
    UrlDialogPlay &play = url_dialog_play();
    // The find box gets its text buffer through param, while the URL entry dialog works on the
    // global url_dlg fields. An OK must therefore write to a different place for each template.
    if (template_id == 430) {
        play.runs.push_back("find");
        if (play.answer == 1)
            buf_copy((char *)param, URL_DLG_TEXT, play.text.c_str());
        return play.answer;
    }
    // Noted before the answer is written, so the run shows what the program had put in the fields
    // and not what the user typed.
    play.runs.push_back(std::string(url_dlg_mark) + "|" + url_dlg_description + "|" + url_dlg_address);
    if (play.answer != 1)
        return play.answer;
    char *fields[] = {url_dlg_mark, url_dlg_description, url_dlg_address};
    const char *p = play.text.c_str();
    // The answer is cut at tabs, one piece for each field, and an empty piece leaves the field
    // alone. "!" sets the mark only: after it p stands at the end of the text, so the two later
    // pieces have length 0.
    for (char *field : fields) {
        size_t n = strcspn(p, "\t");
        if (n)
            snprintf(field, URL_DLG_TEXT, "%.*s", (int)n, p);
        p += n;
        if (*p)
            p++;
    }
    return 1;
}
HMODULE url_dialog_module() { return nullptr; }
const RunnerSeam url_dialog_runner = {url_dialog_run, url_dialog_module};

// Sets up the URL list in its two forms, the entries in url_list and the rows in a list box, which
// the tests compare after each command. The global list and its file name are swapped out for the
// time of a test.
struct UrlListPopup : EventsTest {
    Window *urls = nullptr;
    Window *query = nullptr;
    HWND box = nullptr;
    TextLine *saved_list = nullptr;
    char saved_file[BUF_PATH];
    std::vector<std::string> said;
    // The say hook captures nothing and finds the running fixture through this pointer, which is
    // set only between SetUp and TearDown.
    static UrlListPopup *&now()
    {
        static UrlListPopup *p = nullptr;
        return p;
    }
    void SetUp() override
    {
        EventsTest::SetUp();
        now() = this;
        url_dialog_play() = UrlDialogPlay{};
        runner_set_seam(&url_dialog_runner);
#ifdef _WIN32
        // The popup works on several selected rows, which needs LBS_EXTENDEDSEL. There is no
        // LBS_SORT, so the order of the rows is the one the program gave them.
        box = CreateWindowExA(0, "LISTBOX", "", LBS_EXTENDEDSEL | LBS_HASSTRINGS | LBS_NOTIFY, 0, 0, 300, 300,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
#else
        box = (HWND)0x5602;
#endif
        urls = add_window(WIN_KIND_URLS, "Urls List", 0x5601);
        urls->listHwnd = box;
        query = add_window(WIN_KIND_QUERY, "bob", 0x5603);
        query->subtype = 1;
        // The list from before the test is set aside, not freed, so that the test starts with an
        // empty one and TearDown can put the old one back.
        saved_list = url_list;
        url_list = nullptr;
        buf_copy(saved_file, settings_urls_file);
        // Commands that change the list also write it to this file, so it must point into the
        // test's own folder before the first of them runs.
        buf_copy(settings_urls_file, temp.path("urls.ini").c_str());
        // Text said to a window is noted as the window's name and the text, and 1 is returned as
        // if it had gone out. A line that took another way would be missing from said.
        script_hooks.win_say = [](HWND w, const char *text, int, ServerConnection *) {
            Window *r = win_find_by_hwnd(w);
            now()->said.push_back(std::string(r ? r->name : "?") + " " + text);
            return 1;
        };
    }
    void TearDown() override
    {
        popup_destroy_current();
        runner_set_seam(nullptr);
        // Outside Windows the box is just a fixed handle that is not destroyed, so its rows have
        // to be removed or the next test could start with them.
        while (lbox_count(box) > 0)
            lbox_delete(box, 0);
#ifdef _WIN32
        DestroyWindow(box);
#endif
        remove_window(query);
        remove_window(urls);
        // Frees the test's own entries while url_list still points to them. With the old list put
        // back first, this would free that one instead.
        urls_free();
        url_list = saved_list;
        // Nothing of the test's list is left to write, so no later save may take it for changed
        // once the real file name is back.
        urls_changed = 0;
        buf_copy(settings_urls_file, saved_file);
        picker_fake_answer(0);
        // Some tests have texts shown as ids; this puts the fixture's own loader back even after a
        // check has ended a test early.
        res_set_string_loader(strings);
        now() = nullptr;
        EventsTest::TearDown();
    }
    // An entry of the list and its row, selected or not.
    void add(char mark, const std::string &description, const std::string &address, bool selected)
    {
        char text[BUF_LINE];
        snprintf(text, sizeof text, "%c:%sURL:%s", mark, description.c_str(), address.c_str());
        url_list = list_append(url_list, text, 0);
        snprintf(text, sizeof text, " %c\t%s\tURL:%s", mark, description.c_str(), address.c_str());
        // Index -1 adds the row at the end, so rows and entries stay in step in the order a test
        // adds them. Nothing is sorted until a command does it.
        int row = lbox_insert(box, -1, text, 0);
        if (selected)
            lbox_set_selected(box, row, 1);
    }
    std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        char text[BUF_LINE];
        for (int i = 0; i < lbox_count(box); i++) {
            lbox_text(box, i, text, sizeof text);
            out.push_back(text);
        }
        return out;
    }
    std::vector<std::string> entries()
    {
        std::vector<std::string> out;
        for (TextLine *e = url_list; e; e = e->next)
            out.push_back(e->text);
        return out;
    }
    // Chooses from the URL list's popup, kind 6, and starts with empty notes and dialog runs.
    // Texts said and messages posted are not cleared, so a test does that itself between two
    // choices.
    int choose(int id)
    {
        if (!popup_make_url(0, nullptr))
            return -1;
        popup_state.kind = 6;
        trace_notes_clear();
        url_dialog_runs().clear();
        return popup_on_command(id);
    }
    std::vector<std::string> notes_of(const std::string &name)
    {
        std::vector<std::string> out;
        for (const std::string &n : trace_notes())
            if (n.rfind(name + "\t", 0) == 0)
                out.push_back(n.substr(name.size() + 1));
        return out;
    }
};

TEST_F(UrlListPopup, ItemsFollowTheSelectionAndSendOffersTheConnectionsWindows)
{
    ASSERT_EQ(1, popup_make_url(0, nullptr));
    // Nothing selected: the send submenu holds the network heading, #t and bob, all greyed.
    EXPECT_EQ("7000 7001! 7002! 7003! 7004 7005! >[0 7009! 7010!]! 7006 7007 7008", popuplists_dump(popup_state.menu));
    // The send items carry the window they send to as their data. Index 0 is the network heading
    // with id 0, so the channel is at 1 and the query at 2.
    PopupEntry e{};
    ASSERT_TRUE(popup_menu_ops->get(popup_state.second_menu, 1, &e));
    EXPECT_EQ((uintptr_t)channel, e.data);
    ASSERT_TRUE(popup_menu_ops->get(popup_state.second_menu, 2, &e));
    EXPECT_EQ((uintptr_t)query, e.data);
    add('?', "a", "http://a.example/", true);
    ASSERT_EQ(1, popup_make_url(0, nullptr));
    EXPECT_EQ("7000 7001 7002 7003 7004 7005 >[0 7009 7010] 7006 7007 7008", popuplists_dump(popup_state.menu));
    // A second selected row greys 7005 again, since opening is for exactly one row; the other
    // items work on any selection that is not empty.
    add('?', "b", "http://b.example/", true);
    ASSERT_EQ(1, popup_make_url(0, nullptr));
    EXPECT_EQ("7000 7001 7002 7003 7004 7005! >[0 7009 7010] 7006 7007 7008", popuplists_dump(popup_state.menu));
    // The submenu went with the popup: a second teardown finds nothing left.
    popup_destroy_current();
    EXPECT_EQ(nullptr, popup_state.second_menu);
    EXPECT_EQ(nullptr, popup_state.menu);
}

TEST_F(UrlListPopup, CopyJoinsTheSelectedAddressesUpToTheLineLimit)
{
    // Row 2 is left unselected, so the copy has to step over a gap. The addresses are joined by a
    // line break, with none after the last.
    for (int i = 0; i < 6; i++)
        add('?', "d" + std::to_string(i), "http://" + std::to_string(i) + ".example/", i != 2);
    EXPECT_EQ(1, choose(7002));
#ifndef _WIN32
    char *copied = clipboard_get_text(0);
    ASSERT_NE(nullptr, copied);
    EXPECT_STREQ("http://0.example/\r\nhttp://1.example/\r\nhttp://3.example/\r\nhttp://4.example/\r\n"
                 "http://5.example/",
                 copied);
    free(copied);
    // Three long addresses: the one that would pass 4,150 characters and all after it stay out.
    while (lbox_count(box) > 0)
        lbox_delete(box, 0);
    urls_free();
    // Each address has 7 + 2000 = 2007 characters. Two with the line break between them make 4016,
    // which fits; a third would bring it to 6025, so it is left out whole and not cut.
    for (char c : {'x', 'y', 'z'})
        add('?', "long", "http://" + std::string(2000, c), true);
    EXPECT_EQ(1, choose(7002));
    copied = clipboard_get_text(0);
    ASSERT_NE(nullptr, copied);
    EXPECT_EQ("http://" + std::string(2000, 'x') + "\r\nhttp://" + std::string(2000, 'y'), std::string(copied));
    free(copied);
#endif
}

TEST_F(UrlListPopup, EditingSeveralRowsChangesOnlyTheirMarks)
{
    add('?', "one", "http://1.example/", true);
    add('?', "two", "http://2.example/", true);
    add('?', "three", "http://3.example/", false);
    add('?', "four", "http://4.example/", true);
    // Only the mark is answered, and each selected entry must keep its own description and
    // address. The marked entries then come before "?", in the order four, one, two, although they
    // were added as one, two, four.
    url_dialog_answer(1, "!");
    EXPECT_EQ(1, choose(7001));
    // The dialog was asked for a mark only.
    EXPECT_EQ((std::vector<std::string>{"????||"}), url_dialog_runs());
    // The window is filled again from the list, sorted by the new marks.
    EXPECT_EQ((std::vector<std::string>{"!:fourURL:http://4.example/", "!:oneURL:http://1.example/",
                                        "!:twoURL:http://2.example/", "?:threeURL:http://3.example/"}),
              entries());
    EXPECT_EQ((std::vector<std::string>{" !\tfour\tURL:http://4.example/", " !\tone\tURL:http://1.example/",
                                        " !\ttwo\tURL:http://2.example/", " ?\tthree\tURL:http://3.example/"}),
              rows());
    // The list reached its file.
    EXPECT_EQ(0, urls_changed);
    EXPECT_NE(std::string::npos, temp.read("urls.ini").find("!:twoURL:http://2.example/"));
    // Cancelled: nothing changes.
    url_dialog_answer(0);
    EXPECT_EQ(1, choose(7001));
    EXPECT_EQ("!:fourURL:http://4.example/", entries()[0]);
}

TEST_F(UrlListPopup, EditingOneRowReplacesItsEntryAndRowAndAddingReplacesTheSameAddress)
{
    add('?', "alpha", "http://a.example/", false);
    add('?', "mid", "http://m.example/", true);
    add('?', "zed", "http://z.example/", false);
    // All three fields are replaced, so the old "mid" entry must be gone and not stand beside the
    // new one. The mark "+" sorts before "?", which moves the entry from the middle to the top in
    // both the list and the rows.
    url_dialog_answer(1, "+\tbeta\thttp://b.example/");
    EXPECT_EQ(1, choose(7001));
    EXPECT_EQ((std::vector<std::string>{"?|mid|http://m.example/"}), url_dialog_runs());
    EXPECT_EQ((std::vector<std::string>{"+:betaURL:http://b.example/", "?:alphaURL:http://a.example/",
                                        "?:zedURL:http://z.example/"}),
              entries());
    EXPECT_EQ((std::vector<std::string>{" +\tbeta\tURL:http://b.example/", " ?\talpha\tURL:http://a.example/",
                                        " ?\tzed\tURL:http://z.example/"}),
              rows());
    // Adding an address that is listed replaces its entry and row.
    url_dialog_answer(1, "?\tagain\thttp://z.example/");
    EXPECT_EQ(1, choose(7000));
    // A new entry opens with the mark "?" and empty fields, though the dialog held the values of
    // another entry before.
    EXPECT_EQ("?||", url_dialog_runs().at(0));
    // Entries marked '?' sort as equals: the new one goes after them, its row likewise.
    EXPECT_EQ((std::vector<std::string>{"+:betaURL:http://b.example/", "?:alphaURL:http://a.example/",
                                        "?:againURL:http://z.example/"}),
              entries());
    EXPECT_EQ((std::vector<std::string>{" +\tbeta\tURL:http://b.example/", " ?\talpha\tURL:http://a.example/",
                                        " ?\tagain\tURL:http://z.example/"}),
              rows());
}

TEST_F(UrlListPopup, DeleteAsksFirstAndRemovesTheSelectedEntriesAndRows)
{
    res_set_string_loader(popuplists_ids);
    add('?', "one", "http://1.example/", true);
    add('?', "two", "http://2.example/", false);
    add('?', "three", "http://3.example/", true);
    // Answers the program's questions for as long as it lives and keeps each one as a line of
    // fields parted by tabs, among them the buttons, the icon, the title and the text.
    DialogRuns runs;
    runs.answer = 2;  // No
    EXPECT_EQ(1, choose(7003));
    ASSERT_EQ(1u, runs.questions.size());
    // Yes and No, a question, titled 1920 asking 1906.
    EXPECT_NE(std::string::npos, runs.questions[0].find("\t4\t2\t#1920\t#1906"));
    // After No all three entries must still be there; the same command answered with Yes then
    // takes the two selected ones.
    EXPECT_EQ(3u, entries().size());
    runs.answer = 1;
    EXPECT_EQ(1, choose(7003));
    EXPECT_EQ((std::vector<std::string>{"?:twoURL:http://2.example/"}), entries());
    EXPECT_EQ((std::vector<std::string>{" ?\ttwo\tURL:http://2.example/"}), rows());
    EXPECT_EQ(0, urls_changed);
}

TEST_F(UrlListPopup, SendingGoesOutAsTextNeverAsACommand)
{
    add('?', "/quit bye", "http://a.example/", true);
    add('?', "http://b.example/", "http://b.example/", true);
    // With this switch on, the description is sent before the address; with it off, further down,
    // the address goes alone.
    g_options[OPT_URL_LIST_SWITCH.vector][OPT_URL_LIST_SWITCH.position] = 1;
    g_options[OPT_URL_CATCHER_ON.vector][OPT_URL_CATCHER_ON.position] = 1;
    EXPECT_EQ(1, choose(7009));
    // The second entry's description is the same as its address, and the address is then sent
    // once, not twice. Each selected entry goes out as a line of its own.
    EXPECT_EQ((std::vector<std::string>{"#t /quit bye http://a.example/", "#t http://b.example/"}), said);
    // The first description begins with "/quit". It has to arrive as said text with nothing sent
    // to the server, which is what running it as a command would do.
    EXPECT_TRUE(sent().empty());
    // The URL catcher was on before the sending and has to be on again after it.
    EXPECT_EQ(1, option_get(OPT_URL_CATCHER_ON));
    // Without the description only the address; a query works as well.
    said.clear();
    g_options[OPT_URL_LIST_SWITCH.vector][OPT_URL_LIST_SWITCH.position] = 0;
    EXPECT_EQ(1, choose(7010));
    EXPECT_EQ((std::vector<std::string>{"bob http://a.example/", "bob http://b.example/"}), said);
}

TEST_F(UrlListPopup, ShowFindLoadSaveAndOptions)
{
    // No browser is served here, unlike in the hotlink test, so the address itself is handed to
    // the shell with no parameters.
    UrlOpenRecord opened;
    add('?', "a", "http://a.example/", true);
    EXPECT_EQ(1, choose(7005));
    // An entry still marked '?' is opened after the link warning.
    EXPECT_EQ((std::vector<std::string>{"open|http://a.example/|"}), opened.shell);
    EXPECT_EQ((std::vector<std::string>{"http://a.example/"}), opened.warned);
    // The find box narrows the rows by mark and description, not by address.
    url_dialog_answer(1, "A");
    // "A" finds the row described as "a", so case does not count. "exam" below is found in the
    // address alone and therefore leaves no row.
    EXPECT_EQ(1, choose(7004));
    EXPECT_EQ((std::vector<std::string>{" ?\ta\tURL:http://a.example/"}), rows());
    url_dialog_answer(1, "exam");
    EXPECT_EQ(1, choose(7004));
    EXPECT_TRUE(rows().empty());
    posted().clear();
    EXPECT_EQ(1, choose(7008));
    EXPECT_EQ((std::vector<UINT>{0x0111}), posted());
    // Save as a new file, then load it again.
    std::string other = temp.path("other.ini");
    picker_fake_answer(1, other.c_str());
    // The rows are still empty from the find, but saving takes the entries of the list, so the
    // file gets the URL all the same. From here on the new file is the list's file, also in the
    // main settings.
    EXPECT_EQ(1, choose(7007));
    EXPECT_STREQ(other.c_str(), settings_urls_file);
    char stored[BUF_PATH];
    ini_read("files", "urls", "", stored, BUF_PATH, settings_main_file);
    EXPECT_NE(std::string::npos, std::string(stored).find("other.ini"));
    // Empties the list in memory, so that the entry found after loading can only have come from
    // the file.
    urls_free();
    EXPECT_EQ(1, choose(7006));
    EXPECT_EQ((std::vector<std::string>{"?:aURL:http://a.example/"}), entries());
    // Loading shows the whole list again.
    EXPECT_EQ((std::vector<std::string>{" ?\ta\tURL:http://a.example/"}), rows());
}

// A Save As that cannot be written says so and leaves the list on its old file: its next
// save goes there, not to a file that was never written.
TEST_F(UrlListPopup, SaveAsThatCannotWriteKeepsTheOldFileAndSaysSo)
{
    res_set_string_loader(popuplists_ids);
    add('?', "a", "http://a.example/", false);
    // Writes a first version of the list and of the settings, so that there is an old file, an old
    // text and a stored name to compare with after each failure.
    urls_changed = 1;
    urls_save(0);
    settings_save_text();
    const std::string old_file = settings_urls_file, old_text = temp.read("urls.ini");
    char stored[BUF_PATH];
    ini_read("files", "urls", "", stored, BUF_PATH, settings_main_file);
    const std::string old_stored = stored;
    ASSERT_NE("", old_stored);
    // A folder with the name of the file makes one target that cannot be written as a file; the
    // other target lies in a folder that does not exist.
    std::filesystem::create_directories(temp.native("dir.ini"));
    const std::string targets[] = {temp.path("dir.ini"), temp.path("missing\\urls.ini")};
    for (const std::string &target : targets) {
        SCOPED_TRACE(target);
        // Leaves an entry not yet saved in each round. The old file must not get it from the
        // failed Save As, and it must stay marked as changed.
        add('?', "b", "http://b.example/", false);
        urls_changed = 1;
        // Made anew for each target, so that exactly one question is expected each time and the
        // first failure cannot count for the second.
        DialogRuns runs;
        BeepCount beeps;
        picker_fake_answer(1, target.c_str());
        choose(7007);
        ASSERT_EQ(1u, runs.questions.size());
        EXPECT_NE(std::string::npos, runs.questions[0].find("\t3\t3\t#5103\t#2917")) << runs.questions[0];
        EXPECT_EQ(0, beeps()) << "the dialog told it already";
        EXPECT_EQ(old_file, settings_urls_file);
        ini_read("files", "urls", "", stored, BUF_PATH, settings_main_file);
        EXPECT_EQ(old_stored, stored);
        EXPECT_EQ(old_text, temp.read("urls.ini"));
        // The flag has to survive the failure: the save after the loop depends on it to write the
        // waiting entries to the old file.
        EXPECT_EQ(1, urls_changed);
    }
    // The entries not yet written go to the old file.
    urls_save(0);
    EXPECT_NE(std::string::npos, temp.read("urls.ini").find("http://b.example/"));
}

// Loading another list first writes the entries not yet saved; when that fails they stay,
// the list keeps its file and the user is told.
TEST_F(UrlListPopup, LoadWhosePendingEntriesCannotBeWrittenKeepsThem)
{
    res_set_string_loader(popuplists_ids);
    file("other.ini", "[urls]\nn0=?:oURL:http://o.example/\n");
    std::filesystem::create_directories(temp.native("dir.ini"));
    // The list's own file is now a folder, so the pending entry cannot be written, while other.ini
    // could be read without trouble. The failure comes from the save before the load.
    buf_copy(settings_urls_file, temp.path("dir.ini").c_str());
    add('?', "a", "http://a.example/", false);
    urls_changed = 1;
    DialogRuns runs;
    BeepCount beeps;
    picker_fake_answer(1, temp.path("other.ini").c_str());
    choose(7006);
    ASSERT_EQ(1u, runs.questions.size());
    EXPECT_NE(std::string::npos, runs.questions[0].find("\t3\t3\t#5101\t#2917")) << runs.questions[0];
    EXPECT_EQ(0, beeps()) << "the dialog told it already";
    EXPECT_EQ((std::vector<std::string>{"?:aURL:http://a.example/"}), entries());
    EXPECT_EQ(temp.path("dir.ini"), settings_urls_file);
    EXPECT_EQ(1, urls_changed);
    // Written, the same load goes ahead.
    buf_copy(settings_urls_file, temp.path("urls.ini").c_str());
    // The picker still answers with other.ini, so only the list's own file differs from the first
    // try. The pending entry goes to urls.ini before the loaded list takes its place.
    choose(7006);
    EXPECT_EQ((std::vector<std::string>{"?:oURL:http://o.example/"}), entries());
    EXPECT_NE(std::string::npos, temp.read("urls.ini").find("http://a.example/"));
}

// The finger's name lookup is only noted: nothing leaves the machine.
std::vector<std::string> &finger_lookups()
{
    static std::vector<std::string> hosts;
    return hosts;
}

const NetSeam *finger_popup_net_seam()
{
    // Starts from a copy of the system's calls and replaces only the two for name lookup. It is
    // static because net_set_seam is given its address, and the copy is made once, on first use.
    static NetSeam s = [] {
        NetSeam t = *net_system_seam();
        t.lookup_name = [](UINT, const char *host, char *, int) {
            finger_lookups().push_back(host);
            // A handle that is not null counts as a lookup under way. No answer is ever delivered
            // for it, so the finger stays running until the test cancels it.
            return (HANDLE)(uintptr_t)0x4711;
        };
        t.lookup_cancel = [](HANDLE) { finger_lookups().push_back("cancelled"); };
        return t;
    }();
    return &s;
}

struct FingerPopup : EventsTest {
    Window *finger = nullptr;
    void SetUp() override
    {
        EventsTest::SetUp();
        finger = add_window(WIN_KIND_FINGER, "Finger Window", 0x5701);
        finger_lookups().clear();
        net_set_seam(finger_popup_net_seam());
    }
    void TearDown() override
    {
        // Closes a finger that is still running while the fake calls are in place, so that its
        // cancel goes to them and not to the system with a made-up handle.
        finger_close("");
        net_set_seam(nullptr);
        popup_destroy_current();
        remove_window(finger);
        picker_fake_answer(0);
        EventsTest::TearDown();
    }
    // The item texts of the current popup in menu order; popuplists_dump shows only ids and flags,
    // which cannot tell one recent target from another.
    std::vector<std::string> captions()
    {
        std::vector<std::string> out;
        for (int i = 0; i < popup_menu_ops->count(popup_state.menu); i++) {
            PopupEntry e{};
            popup_menu_ops->get(popup_state.menu, i, &e);
            out.push_back(e.text);
        }
        return out;
    }
};

TEST_F(FingerPopup, RecentTargetsFollowTheFingerItemAtMostFive)
{
    res_set_string_loader(popuplists_ids);
    // Seven targets are stored but the menu has room for five, so user5 and user6 must be missing
    // from it. After the finger item at 7000, user0 is 7001 and user4 is 7005.
    for (int i = 0; i < 7; i++)
        ini_write("finger", ("n" + std::to_string(i)).c_str(), ("user" + std::to_string(i) + "@h.example").c_str(),
                  settings_main_file);
    ini_flush(settings_main_file);
    ASSERT_EQ(1, popup_make_finger(finger->hwnd, nullptr));
    EXPECT_EQ("7000 7001 7002 7003 7004 7005", popuplists_dump(popup_state.menu));
    EXPECT_EQ((std::vector<std::string>{"#3834", "user0@h.example", "user1@h.example", "user2@h.example",
                                        "user3@h.example", "user4@h.example"}),
              captions());
    // The first item asks for the finger dialog.
    popup_state.kind = 5;
    posted().clear();
    EXPECT_EQ(1, popup_on_command(7000));
    EXPECT_EQ((std::vector<UINT>{0x0111}), posted());
    // A recent target is fingered again, and goes first in the list.
    ASSERT_EQ(1, popup_make_finger(finger->hwnd, nullptr));
    popup_state.kind = 5;
    EXPECT_EQ(1, popup_on_command(7003));
    EXPECT_EQ((std::vector<std::string>{"h.example"}), finger_lookups());
    EXPECT_TRUE(finger_is_running());
    TextLine *recent = finger_history_load();
    ASSERT_NE(nullptr, recent);
    EXPECT_STREQ("user2@h.example", recent->text);
    // Still seven: the target was moved to the front and not added a second time, and the two that
    // the menu does not show are kept.
    EXPECT_EQ(7, list_count(recent));
    list_free(&recent);
    // While a finger runs: only the cancel item, which closes it.
    ASSERT_EQ(1, popup_make_finger(finger->hwnd, nullptr));
    EXPECT_EQ((std::vector<std::string>{"#3833"}), captions());
    // While a finger runs, id 7000 is the cancel item, and the kind is 17 instead of 5. With 5 the
    // same id would stand for the finger dialog.
    popup_state.kind = 17;
    EXPECT_EQ(1, popup_on_command(7000));
    EXPECT_FALSE(finger_is_running());
    EXPECT_EQ((std::vector<std::string>{"h.example", "cancelled"}), finger_lookups());
}

}  // namespace
}  // namespace events_test
