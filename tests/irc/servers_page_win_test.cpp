// The servers page run alone in a host window built from its template, with the entry dialog
// driven from a timer inside its modal loop.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/temp_name.h"
#include "core/textline.h"
#include "dialogs/runner.h"
#include "dialogs/tree.h"
#include "irc/engine.h"
#include "support/beep_count.h"

namespace {

// Commands the page posted to its dialog that it does not take itself (127: go to Connect).
std::vector<int> page_posted;

// Stands in for the options dialog. The page sees each message first, and what it handles ends
// with its own result. A command it leaves over is recorded by id, which is how tests see a
// request to change pages.
LRESULT CALLBACK page_host_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    LRESULT result = 0;
    if (servers_page_message(window, message, wparam, lparam, &result))
        return result;
    if (message == WM_COMMAND) {
        page_posted.push_back(LOWORD(wparam));
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// Handles the messages already queued and returns without waiting for more. The page posts some of
// its work, so the tests pump before they look at the outcome.
void page_pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

// What the entry dialog is seen with and what is done in it, one step per timer tick.
struct EntryDriver {
    // Taken from the front, one per tick. Each step receives the handle of the open dialog.
    std::vector<std::function<void(HWND)>> steps;
    // The dialog is found as the last active popup of this window.
    HWND host = nullptr;
    // A timer callback receives no pointer to the driver, so the running one is kept here. It is
    // null while no dialog is being driven, and a late tick then does nothing.
    static EntryDriver *&now()
    {
        static EntryDriver *d = nullptr;
        return d;
    }
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD)
    {
        EntryDriver *d = now();
        HWND box = d ? GetLastActivePopup(d->host) : nullptr;
        // GetLastActivePopup returns the owner itself when no popup is open. The step then stays
        // in the list and is tried at the next tick.
        if (!box || box == d->host || !IsWindowVisible(box) || d->steps.empty())
            return;
        auto step = d->steps.front();
        // Removed before it runs, because a step may close the dialog or dispatch messages, and a
        // tick arriving meanwhile would otherwise run it twice.
        d->steps.erase(d->steps.begin());
        step(box);
    }
    // Cancels a dialog that is still open. The steps not yet done stay in the list, so
    // run_entry_dialog reports them.
    static void CALLBACK give_up(HWND, UINT, UINT_PTR, DWORD)
    {
        if (EntryDriver *d = now()) {
            HWND box = GetLastActivePopup(d->host);
            if (box && box != d->host)
                PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
        }
    }
};

// Reads a control's text. The buffer starts empty and holds at most 511 characters.
std::string text_of(HWND box, int id)
{
    char t[512] = "";
    GetDlgItemTextA(box, id, t, sizeof t);
    return t;
}

std::string caption_of(HWND window)
{
    char t[256] = "";
    GetWindowTextA(window, t, sizeof t);
    return t;
}

// Builds the page in a plain popup window with a servers.ini of its own. The tests press its
// buttons by message and compare three views of the list: the tree, the entries in memory and the
// saved file.
struct ServersPage : ::testing::Test {
    // Counts beeps, the sign by which the tests recognise a refused input.
    BeepCount beeps;
    std::filesystem::path folder;
    HWND host = nullptr;
    HWND tree = nullptr;
    HFONT font = nullptr;

    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / temp_unique_name("servers-page");
        std::filesystem::create_directories(folder);
        buf_copy(settings_servers_file, (folder / "servers.ini").string().c_str());
        // The order is not alphabetical, Beta before Alpha, so that file order and sorted order
        // can be told apart. Lone has no group and belongs at the top level of the tree.
        write_servers("[servers]\r\n"
                      "n0=Beta oneSERVER:b1.example:6667GROUP:Beta\r\n"
                      "n1=Random Beta serverSERVER:rb.example:6667GROUP:Beta\r\n"
                      "n2=Alpha oneSERVER:a1.example:6667GROUP:Alpha\r\n"
                      "n3=LoneSERVER:lone.example:6667\r\n");
        page_posted.clear();
        // Registers the tree view class, which must be known before the template's controls are
        // created.
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = page_host_proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ServersPageHost";
        RegisterClassA(&wc);
        host = CreateWindowExA(0, "ServersPageHost", "servers page", WS_POPUP | WS_VISIBLE, 20, 20, 600, 420,
                               nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(nullptr, host);
        // The options dialog's list 101 gives the copies their font; its Connect page has 129.
        HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD, 0, 0, 10, 10, host, (HMENU)101, nullptr, nullptr);
        font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
        SendMessageA(list, WM_SETFONT, (WPARAM)font, 0);
        CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 380, 500, 16, host, (HMENU)129, nullptr, nullptr);
        // Copies the controls of template 760 into the host. The list with its font has to exist
        // by now.
        ASSERT_EQ(0, dlg_clone_template(host, 760));
        // Ids in this range without a control are skipped.
        for (int id = 140; id <= 146; id++)
            if (HWND c = GetDlgItem(host, id))
                ShowWindow(c, SW_SHOW);
        tree = GetDlgItem(host, 141);
        ASSERT_NE(nullptr, tree);
        // Drops a pointer left by an earlier test, whose driver lived on a stack frame that is
        // gone.
        EntryDriver::now() = nullptr;
    }
    void TearDown() override
    {
        // Tests that ended the page themselves have already cleared servers_page_dialog. Otherwise
        // the page is ended without saving, while its window still exists.
        if (servers_page_dialog == host)
            servers_page_end(host, 0);
        // The window goes first: a class cannot be unregistered while a window of it exists, and
        // the controls use the font until they are destroyed.
        DestroyWindow(host);
        UnregisterClassA("ServersPageHost", GetModuleHandleA(nullptr));
        DeleteObject(font);
        list_free(&servers_list);
        // The flag is global, and a change left by a cancelled test would look like one made by
        // the next.
        servers_list_changed = 0;
        settings_servers_file[0] = 0;
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    // Replaces the file and frees the list in memory, so that the next load takes the new entries
    // and not the old ones.
    void write_servers(const std::string &text)
    {
        std::ofstream(folder / "servers.ini", std::ios::binary) << text;
        list_free(&servers_list);
    }
    // Opens the page for no connection, then handles what it posted to itself while filling the
    // tree.
    void open_page()
    {
        servers_page_init(host, nullptr);
        page_pump();
    }
    // The tree as "+group" and indented entries, in display order.
    std::vector<std::string> shown()
    {
        std::vector<std::string> out;
        // Starting from 0 gives the first item, and each further call gives the next one in
        // display order until 0 ends the walk.
        for (TreeItem item = tree_walk_next(tree, 0); item; item = tree_walk_next(tree, item)) {
            char text[BUF_LINE];
            LPARAM param = 0;
            tree_get_item(tree, item, text, &param, nullptr, 0, nullptr);
            // An item with a parent is an entry inside a group. The tree has two levels, so one
            // indent is enough.
            const bool child = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)item) != 0;
            out.push_back(std::string(child ? "  " : "") + (tree_key_is_folder(param) ? "+" : "") + text);
        }
        return out;
    }
    TreeItem item_named(const char *text)
    {
        return tree_walk_find(tree, TREE_FIND_TEXT, text, 0, 0);
    }
    // Selects by visible text and pumps, so that the buttons have followed the selection on
    // return. A failed ASSERT leaves this helper but not the calling test.
    void choose(const char *text)
    {
        TreeItem item = item_named(text);
        ASSERT_NE(0, item) << text;
        tree_select(tree, item, 0);
        page_pump();
    }
    // Sends the command instead of clicking, so it arrives even if the button is disabled. For a
    // button that opens the entry dialog, the call returns after the dialog has closed.
    void press(int id)
    {
        SendMessageA(host, WM_COMMAND, id, 0);
        page_pump();
    }
    // Enabled state of edit, delete, sort and select.
    std::string buttons()
    {
        std::string s;
        // This order fixes the meaning of the digits: "0111" is edit disabled, with delete, sort
        // and select enabled.
        for (int id : {144, 145, 146, 142})
            s += IsWindowEnabled(GetDlgItem(host, id)) ? '1' : '0';
        return s;
    }
    // Reads the section from disk again instead of looking at servers_list, so it shows what was
    // really written. The list it reads belongs to this function and is freed here.
    std::vector<std::string> saved()
    {
        std::vector<std::string> out;
        TextLine *list = ini_file_read_section(settings_servers_file, "[servers]", 0, 0);
        for (TextLine *n = list; n; n = n->next)
            out.push_back(n->text);
        list_free(&list);
        return out;
    }
    // The entries as the page holds them now, including edits that have not been saved.
    std::vector<std::string> in_memory()
    {
        std::vector<std::string> out;
        for (TextLine *n = servers_list; n; n = n->next)
            out.push_back(n->text);
        return out;
    }
    // Runs the entry dialog through a button with the steps done inside it.
    void run_entry_dialog(int button, std::vector<std::function<void(HWND)>> steps)
    {
        // The driver lives on this stack frame, so now() must be null again before the function
        // returns.
        EntryDriver driver;
        driver.host = host;
        driver.steps = std::move(steps);
        EntryDriver::now() = &driver;
        // Without a window, the timer's callback is run by whichever loop dispatches messages,
        // here the dialog's own modal loop. That is how the steps get in while press() is blocked.
        UINT_PTR timer = SetTimer(nullptr, 0, 10, EntryDriver::tick);
        // A dialog the steps fail to close is closed after a while, so that the test ends.
        UINT_PTR guard = SetTimer(nullptr, 0, 5000, EntryDriver::give_up);
        press(button);
        KillTimer(nullptr, timer);
        KillTimer(nullptr, guard);
        EntryDriver::now() = nullptr;
        // Steps left over mean that the dialog never opened or closed too early.
        EXPECT_TRUE(driver.steps.empty()) << driver.steps.size() << " steps left undone";
    }
    std::string info() { return text_of(host, 129); }
};

// Makes a step that replaces a field's whole text. The text is copied into the lambda because the
// step runs later, inside the dialog.
std::function<void(HWND)> type(int id, const char *text)
{
    std::string t = text;
    return [id, t](HWND box) { SetDlgItemTextA(box, id, t.c_str()); };
}

// Makes a step that sends a button's command. The dialog has dealt with it before the next step
// runs.
std::function<void(HWND)> click(int id)
{
    return [id](HWND box) { SendMessageA(box, WM_COMMAND, id, 0); };
}

TEST_F(ServersPage, TheTreeShowsGroupsInTheirFirstOrderAndLoneEntriesAtTheTop)
{
    open_page();
    EXPECT_EQ((std::vector<std::string>{"+Beta", "  Beta one", "  Random Beta server", "+Alpha", "  Alpha one",
                                        "Lone"}),
              shown());
    EXPECT_EQ(host, servers_page_dialog);
    // Filling the tree must not count as a change, or OK would rewrite an untouched file.
    EXPECT_EQ(0, servers_list_changed);
}

TEST_F(ServersPage, TheConnectionsServerIsSelectedAndShownWithoutItsPassword)
{
    ServerConnection *conn = conn_create(nullptr);
    ASSERT_NE(nullptr, conn);
    buf_copy(conn->server_description, "Random Beta server");
    buf_copy(conn->server_host, "rb.example");
    buf_copy(conn->server_group, "Beta");
    servers_page_init(host, conn);
    page_pump();
    EXPECT_EQ("Beta: Random Beta server", info());
    // The selected tree item and the entry in memory are matched by tag, so this proves that the
    // right entry is selected and not just one with the same text.
    EXPECT_EQ(servers_tree_selected_tag(host, 0), (int)servers_find_entry("Random Beta server", "", "")->tag);
    // A server the list does not have is shown from the connection's own values.
    servers_page_end(host, 1);
    // With an empty description the host takes its place, in the information line and in the entry
    // that is built.
    buf_copy(conn->server_description, "");
    buf_copy(conn->server_host, "other.example");
    buf_copy(conn->server_port, "7000");
    buf_copy(conn->server_password, "hunter2");
    buf_copy(conn->server_group, "Net");
    servers_page_init(host, conn);
    page_pump();
    EXPECT_EQ("Net: other.example", info());
    // The chosen entry keeps the password, as connecting needs it. Only the information line
    // leaves it out.
    EXPECT_STREQ("other.exampleSERVER:other.example:7000:hunter2GROUP:Net", servers_selected_entry);
    servers_page_end(host, 1);
    // The page was opened with this connection, so it is ended before the connection is destroyed.
    conn_destroy(conn);
}

TEST_F(ServersPage, ButtonsFollowWhatIsSelected)
{
    open_page();
    const struct {
        const char *item;
        const char *buttons;  // edit, delete, sort, select
    } cases[] = {
        {"Beta", "0111"},
        {"Random Beta server", "1111"},
        {"Lone", "1111"},
        {"Alpha", "0111"},
    };
    for (const auto &c : cases) {
        choose(c.item);
        EXPECT_EQ(c.buttons, buttons()) << c.item;
    }
    // Selecting item 0 clears the selection, and no button has anything to act on.
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, 0);
    page_pump();
    EXPECT_EQ("0000", buttons());
}

TEST_F(ServersPage, SelectShowsTheEntryAndGoesToTheConnectPage)
{
    open_page();
    const struct {
        const char *item;
        const char *info;
    } cases[] = {
        {"Random Beta server", "Beta: Random Beta server"},
        {"Alpha one", "Alpha one"},
        {"Beta", "Beta one"},  // a group stands for its first server
        {"Lone", "Lone"},
    };
    for (const auto &c : cases) {
        choose(c.item);
        // Emptied for each row, so the comparison below demands exactly one 127 per press.
        page_posted.clear();
        press(142);
        EXPECT_EQ(c.info, info()) << c.item;
        EXPECT_EQ(std::vector<int>{127}, page_posted) << c.item;
        EXPECT_EQ(1, servers_server_chosen);
    }
    // With nothing selected the information line falls back to string 4377, and the entry chosen
    // earlier is emptied rather than kept.
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, 0);
    page_pump();
    servers_show_info(host, 1);
    EXPECT_EQ(res_string(4377, nullptr), info());
    EXPECT_STREQ("", servers_selected_entry);
}

TEST_F(ServersPage, ADoubleClickChoosesAServerButNotAGroup)
{
    open_page();
    page_posted.clear();
    // Sends the tree's notification straight to the host. NM_DBLCLK is an unsigned constant for a
    // negative code, so the cast to int comes first; without it a 64-bit LPARAM would hold a large
    // positive number.
    SendMessageA(host, TREE_OWNER_MESSAGE, (WPARAM)item_named("Alpha"), (LPARAM)(int)NM_DBLCLK);
    page_pump();
    EXPECT_TRUE(page_posted.empty());
    EXPECT_EQ(0, servers_server_chosen);
    SendMessageA(host, TREE_OWNER_MESSAGE, (WPARAM)item_named("Alpha one"), (LPARAM)(int)NM_DBLCLK);
    page_pump();
    EXPECT_EQ(std::vector<int>{127}, page_posted);
    EXPECT_EQ(1, servers_server_chosen);
    EXPECT_EQ("Alpha one", info());
}

TEST_F(ServersPage, AddSortAndOkWriteTheListInItsNewOrder)
{
    open_page();
    std::string title, ports_at_start;
    int masked = 0, help_inside = 0;
    run_entry_dialog(143, {
        [&](HWND box) {
            // Read inside the modal loop, the one time when the dialog's help topic is set.
            help_inside = help_current_context;
            title = caption_of(box);
            ports_at_start = text_of(box, 132);
            // Both the edit style and an actual mask character are required for the password to
            // count as hidden.
            masked = (GetWindowLongA(GetDlgItem(box, 134), GWL_STYLE) & ES_PASSWORD) != 0 &&
                     SendDlgItemMessageA(box, 134, EM_GETPASSWORDCHAR, 0, 0) != 0;
        },
        type(130, "New"), type(131, "n.example"), type(132, "6660-6669"), type(133, "Alpha"), click(IDOK),
    });
    EXPECT_EQ(res_string(4302, nullptr), title);
    EXPECT_EQ("6667", ports_at_start);
    EXPECT_EQ(1, masked);
    // F1 opens the dialog's topic while it is active, and nothing of it once it is gone.
    EXPECT_EQ(170, help_inside);
    EXPECT_EQ(0, help_current_context);
    // In memory the new entry goes to the end, although the tree shows it under Alpha. The order
    // in the file changes only through the sort below.
    EXPECT_EQ("NewSERVER:n.example:6660-6669GROUP:Alpha", in_memory().back());
    EXPECT_EQ((std::vector<std::string>{"+Beta", "  Beta one", "  Random Beta server", "+Alpha", "  Alpha one",
                                        "  New", "Lone"}),
              shown());
    EXPECT_EQ(1, servers_list_changed);

    press(146);
    servers_page_end(host, 1);
    // Sorting puts the groups in name order with ungrouped entries last. Inside Beta the Random
    // server comes before "Beta one", although by letters it would follow.
    EXPECT_EQ((std::vector<std::string>{"Alpha oneSERVER:a1.example:6667GROUP:Alpha",
                                        "NewSERVER:n.example:6660-6669GROUP:Alpha",
                                        "Random Beta serverSERVER:rb.example:6667GROUP:Beta",
                                        "Beta oneSERVER:b1.example:6667GROUP:Beta", "LoneSERVER:lone.example:6667"}),
              saved());
    EXPECT_EQ(0, servers_list_changed);
    EXPECT_EQ(nullptr, servers_page_dialog);
}

TEST_F(ServersPage, DeletingAGroupRemovesEveryEntryOfIt)
{
    open_page();
    // Choosing the group item makes delete act on both of its entries and on the group line
    // itself.
    choose("Beta");
    press(145);
    EXPECT_EQ((std::vector<std::string>{"+Alpha", "  Alpha one", "Lone"}), shown());
    // The last entry of a group takes the group with it.
    choose("Alpha one");
    press(145);
    EXPECT_EQ((std::vector<std::string>{"Lone"}), shown());
    servers_page_end(host, 1);
    EXPECT_EQ((std::vector<std::string>{"LoneSERVER:lone.example:6667"}), saved());
}

TEST_F(ServersPage, OkWithoutAChangeLeavesTheFileAlone)
{
    // An age of two days makes any write show, however coarse the file system's clock is. The time
    // is read back before comparing, since the file system may round what was set.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    std::filesystem::last_write_time(folder / "servers.ini", old);
    const auto before = std::filesystem::last_write_time(folder / "servers.ini");
    open_page();
    choose("Alpha one");
    // Selecting a server changes the choice but not the list, so OK has nothing to write.
    press(142);
    servers_page_end(host, 1);
    EXPECT_TRUE(std::filesystem::last_write_time(folder / "servers.ini") == before);
}

TEST_F(ServersPage, CancelDropsTheEditsAndTheFileIsReadAgain)
{
    open_page();
    choose("Beta");
    press(145);
    servers_page_end(host, 0);
    // The deletion was made in memory only, so the file still has its four entries. Loading
    // afterwards must bring back the two that were removed.
    EXPECT_EQ(4u, saved().size());
    servers_ini_load();
    EXPECT_EQ(4, list_count(servers_list));
}

TEST_F(ServersPage, EditShowsTheEntryAndStoresItUnderItsGroup)
{
    write_servers("[servers]\r\nn0=Alpha oneSERVER:a1.example:6667GROUP:Alpha\r\n"
                  "n1=SecretSERVER:s.example:7000:hunter2GROUP:Zeta\r\n");
    open_page();
    choose("Secret");
    press(142);
    EXPECT_EQ("Zeta: Secret", info());
    std::string title, ok_text, fields;
    run_entry_dialog(144, {
        [&](HWND box) {
            title = caption_of(box);
            ok_text = text_of(box, IDOK);
            // Ids 130 to 134 are description, host, ports, group and password, the order in which
            // the expected text lists them. The password can be read here although the field masks
            // it on screen.
            for (int id = 130; id <= 134; id++)
                fields += text_of(box, id) + "|";
        },
        type(133, "Alpha"), click(IDOK),
    });
    EXPECT_EQ(res_string(4301, nullptr), title);
    EXPECT_EQ(res_string(4303, nullptr), ok_text);
    EXPECT_EQ("Secret|s.example|7000|Zeta|hunter2|", fields);
    // Zeta lost its only entry; Secret sorts into Alpha.
    EXPECT_EQ((std::vector<std::string>{"+Alpha", "  Alpha one", "  Secret"}), shown());
    // The edited entry keeps its place in the list, and the password left untouched in the dialog
    // is stored with it.
    EXPECT_EQ("SecretSERVER:s.example:7000:hunter2GROUP:Alpha", in_memory().back());
    press(142);
    EXPECT_EQ("Alpha: Secret", info());
    EXPECT_EQ(std::string::npos, info().find("hunter2"));
}

TEST_F(ServersPage, TheEntryDialogKeepsItsFieldsUntilTheyAreWhole)
{
    open_page();
    // The control with the focus after each refused OK. It should be the field at fault, so that
    // the user can correct it at once.
    std::vector<int> focus;
    auto focused = [&](HWND box) {
        focus.push_back(GetDlgCtrlID(GetFocus()));
        // A refused OK must also leave the dialog open with its contents.
        EXPECT_TRUE(IsWindowVisible(box));
    };
    run_entry_dialog(143, {
        type(131, "h.example"), click(IDOK), focused,                 // no description
        type(130, "Desc"), type(131, ""), click(IDOK), focused,       // no host
        type(131, "h.example:7000"), click(IDOK), focused,            // a port in the host
        type(131, "h.example"), type(132, ""), click(IDOK), focused,  // no ports
        type(132, "7000"), type(134, "xGROUP:y"), click(IDOK), focused,
        type(134, ""), click(IDOK),
    });
    // The host appears twice, once for being empty and once for containing a port. The five
    // refusals match the five beeps below, and the sixth OK is accepted.
    EXPECT_EQ((std::vector<int>{130, 131, 131, 132, 134}), focus);
    EXPECT_EQ(5, beeps());
    EXPECT_EQ("DescSERVER:h.example:7000", in_memory().back());
    EXPECT_EQ((std::vector<std::string>{"+Beta", "  Beta one", "  Random Beta server", "+Alpha", "  Alpha one",
                                        "Lone", "Desc"}),
              shown());
}

TEST_F(ServersPage, CancelInTheEntryDialogStoresNothing)
{
    open_page();
    // Add and edit are both cancelled after typing, since they store their results in different
    // ways: a new entry or a changed one.
    run_entry_dialog(143, {type(130, "New"), type(131, "n.example"), click(IDCANCEL)});
    choose("Lone");
    run_entry_dialog(144, {type(130, "Changed"), click(IDCANCEL)});
    EXPECT_EQ(4, list_count(servers_list));
    EXPECT_EQ(0, servers_list_changed);
    EXPECT_EQ("LoneSERVER:lone.example:6667", in_memory().back());
}

TEST_F(ServersPage, TheGroupListNamesEachNetworkOnce)
{
    write_servers("[servers]\r\nn0=ASERVER:a:1GROUP:beta\r\nn1=BSERVER:b:1GROUP:Alpha\r\nn2=CSERVER:c:1GROUP:42\r\n"
                  "n3=DSERVER:d:1GROUP:Random\r\nn4=ESERVER:e:1GROUP:BETA\r\nn5=FSERVER:f:1\r\n");
    servers_fill_groups(host);
    // This is the plain list box made in SetUp. It has no sorting style, so the order found in it
    // comes from servers_fill_groups.
    HWND list = GetDlgItem(host, 101);
    std::vector<std::string> groups;
    for (int i = 0; i < (int)SendMessageA(list, LB_GETCOUNT, 0, 0); i++) {
        char text[BUF_NAME] = "";
        SendMessageA(list, LB_GETTEXT, i, (LPARAM)text);
        groups.push_back(text);
    }
    // "beta" and "BETA" are one network, shown as "Beta". The groups "42" and "Random" are left
    // out, and the entry without a group adds nothing.
    EXPECT_EQ((std::vector<std::string>{"Alpha", "Beta"}), groups);
}

TEST_F(ServersPage, AnEntryWithoutServerPartIsNotEditedAway)
{
    write_servers("[servers]\r\nn0=irc.bad.example:6667:pw\r\n");
    open_page();
    // Without "SERVER:" the text up to the first colon is shown, so the password in it does not
    // reach the tree.
    EXPECT_EQ((std::vector<std::string>{"irc.bad.example"}), shown());
    choose("irc.bad.example");
    press(144);  // refused at once: nothing to drive
    EXPECT_EQ(1, beeps());
    // The entry must remain exactly as it was, because the dialog could not show its parts and
    // saving would lose them.
    EXPECT_EQ((std::vector<std::string>{"irc.bad.example:6667:pw"}), in_memory());
    EXPECT_EQ(0, servers_list_changed);
    press(145);  // it can still be deleted
    EXPECT_EQ(0, list_count(servers_list));
}

}  // namespace
