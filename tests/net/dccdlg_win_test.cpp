// The DCC prompts as the user meets them: whom to chat with and the recent nicks it keeps,
// the chat and file offers with their time-outs, a file that exists already, the warnings and
// the switches they write, and the finger dialog. Each dialog is saved as a picture into the
// folder QUIB_DCC_SHOTS names, when it is set.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/screenshot_win.h"
#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/trace.h"
#include "dialogs/play_fixture.h"
#include "dialogs/services.h"
#include "irc/helpers.h"
#include "net/dccchat.h"
#include "net/dccdlg.h"
#include "net/dccrules.h"
#include "net/services.h"
#include "net_fixture.h"
#include "app/tick.h"

namespace {

// Saves nothing unless QUIB_DCC_SHOTS is set, so a test can call this at any point of a dialog
// step. The picture shows the dialog as it is at that moment, so call it before the step changes
// or closes the dialog.
void dccdlg_shot(HWND dialog, const char *name)
{
    char folder[MAX_PATH] = "";
    // The call returns 0 for a variable that is unset and also for one that is empty, so an
    // ordinary run leaves here without writing files.
    if (!GetEnvironmentVariableA("QUIB_DCC_SHOTS", folder, sizeof folder))
        return;
    UpdateWindow(dialog);
    // RDW_UPDATENOW with RDW_ALLCHILDREN paints the dialog and its controls before the call
    // returns. Without it the bitmap could catch controls whose paint messages are still waiting.
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    save_window_bitmap(dialog, (std::string(folder) + "\\" + name + ".bmp").c_str());
}

// Joins the list entries of a combo box in list order with one space between them: "amy", "bob"
// and "cat" give "amy bob cat", an empty list gives "". An entry with a space in it can't be told
// from two entries, so the test data avoids that where entries are counted.
std::string combo_items(HWND dialog, int id)
{
    std::string out;
    HWND combo = GetDlgItem(dialog, id);
    int n = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        char item[BUF_PATH] = "";
        SendMessageA(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)item);
        out += (i ? " " : "") + std::string(item);
    }
    return out;
}

// True only for a control that exists, is enabled and is visible. IsWindowVisible also looks at
// the parents, so the answer is false for any control while the dialog itself is hidden.
bool shown(HWND dialog, int id)
{
    HWND c = GetDlgItem(dialog, id);
    return c && IsWindowVisible(c) && IsWindowEnabled(c);
}

// Fixture for running the real dialogs against a temporary settings folder. A test describes what
// to do in a DialogPlay, a list of window titles each with an action, and hands play_dialogs the
// call that opens the dialog. Actions copy texts out while the controls exist, the checks follow
// once the call has returned, and play.done tells how many actions ran.
struct DccDialogs : NetTest {
    IniTemp temp{"dccdlg"};
    char saved_main[BUF_PATH], saved_folder[BUF_PATH];
    HWND status = nullptr;
    TextLine *saved_rules = nullptr;

    void SetUp() override
    {
        // The base has to run first, as the lines below write into conn and replace the status
        // window that it holds.
        NetTest::SetUp();
        // The dialogs show the program's own texts.
        res_set_string_loader(nullptr);
        connected();
        conn->registration = 2;
        buf_copy(conn->nick, "alice");
        // The same address as the text below, as a number: 0x7f000001 is 127 * 2^24 + 1 =
        // 2130706433, the form a DCC request carries.
        conn->local_ip = 0x7f000001;
        buf_copy(conn->local_ip_text, "127.0.0.1");
        // Both paths are kept before they are redirected, and TearDown puts them back. From here
        // on what the dialogs store goes to the temporary quib.ini, which is also where key()
        // reads.
        buf_copy(saved_main, settings_main_file);
        buf_copy(saved_folder, settings_folder);
        buf_copy(settings_main_file, temp.path("quib.ini").c_str());
        buf_copy(settings_folder, temp.folder.c_str());
        option_set(OPT_BEEP_ON, 0);
        option_set(OPT_DCC_TIMEOUT_GET, 0);  // the least: 5 ticks
        // Dialogs need a real owner: the status window becomes one.
        status = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        // The Window record is looked up by the old handle, so this must come before
        // conn->status_window is changed. Afterwards the search would be for the new handle, which
        // no record has yet.
        if (Window *w = win_find_by_hwnd(conn->status_window))
            w->hwnd = status;
        conn->status_window = status;
        // Records and recent nicks are globals that outlive a test, so they are emptied before the
        // test fills them.
        dcc_records_free_all();
        list_free(&dcc_nicks);
        dcc_get_dialog_minimised = 0;
        // The rules in force are set aside, not freed. With dcc_rules null, the list_free calls in
        // rules() and TearDown only ever meet lists made by the test.
        saved_rules = dcc_rules;
        dcc_rules = nullptr;
    }
    // The receive rules, in order (the default rule first).
    void rules(std::initializer_list<std::string> texts)
    {
        // The previous list goes first, so a test may call this more than once. Each text is a
        // pattern, or "default", followed by EXTDIR: and its folder.
        list_free(&dcc_rules);
        for (const std::string &t : texts)
            dcc_rules = list_append(dcc_rules, t.c_str(), 0);
    }
    // Undoes SetUp. The order matters in two places: the test's rules are freed before the saved
    // pointer returns, or the saved rules would be freed instead, and the status window is
    // destroyed after the base has finished with the connection that refers to it.
    void TearDown() override
    {
        dcc_records_free_all();
        list_free(&dcc_nicks);
        list_free(&dcc_rules);
        dcc_rules = saved_rules;
        // Cached ini contents belong to the temporary files, so they are dropped before the paths
        // point to the former settings again.
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_main);
        buf_copy(settings_folder, saved_folder);
        options_reset_defaults();
        settings_warn_dcc = settings_warn_fserve = 1;
        NetTest::TearDown();
        DestroyWindow(status);
    }
    // Returns a stored value, or "" when the key is missing, which is how the tests check that
    // something was not written. Dropping the cache first makes the read go to the file.
    std::string key(const char *section, const char *name)
    {
        ini_cache_drop_all();
        char text[BUF_LINE] = "";
        ini_read(section, name, "", text, sizeof text, settings_main_file);
        return text;
    }
    // The recent nicks held in memory, joined like combo_items. Use key() to check what was
    // stored, as the two are separate results of a dialog.
    std::string recent()
    {
        std::string out;
        for (TextLine *l = dcc_nicks; l; l = l->next)
            out += (out.empty() ? "" : " ") + std::string(l->text);
        return out;
    }
    // A file offer as the offer parser leaves it.
    DccGet *offer(const char *file, double size)
    {
        // The record belongs to the DCC lists: a test may close it with dcc_get_close, otherwise
        // dcc_records_free_all in TearDown frees it. A size of -1 stands for an offer that didn't
        // name one.
        DccGet *g = dcc_get_create();
        buf_copy(g->nick, "dave");
        buf_copy(g->address, "~dave@127.0.0.1");
        buf_copy(g->peer_address, "127.0.0.1");
        buf_copy(g->file, file);
        g->size = size;
        g->state = 1;
        g->conn = conn;
        return g;
    }
    // Runs the program's tick by hand, so a time-out passes without waiting. The last tick may
    // close the dialog, so an action should not use its window handle after that.
    void ticks(int n)
    {
        for (int i = 0; i < n; i++)
            main_tick();
    }
};

// ---- 290 ---------------------------------------------------------------------------------------

TEST_F(DccDialogs, NickDialogKeepsTwentyOneRecentNicksWithTheEnteredOneFirst)
{
    // Builds n0 to n20, which is 21 entries and so a full history. One more nick must push one
    // out.
    std::string ini = "[dccnicks]\n";
    for (int i = 0; i <= 20; i++)
        ini += "n" + std::to_string(i) + "=n" + std::to_string(i) + "\n";
    const struct {
        const char *typed;
        int answer;
        const char *nick;
        const char *first, *second, *last;
    } cases[] = {
        // An equal nick further down goes, in any case; the order of the rest holds.
        {"  N5  ", 1, "N5", "N5", "n0", "n20"},
        // A new nick pushes the oldest out: 21 stay.
        {"zed", 1, "zed", "zed", "n0", "n19"},
        // Nothing entered: answer 0 and the list is saved as it was.
        {"   ", 0, "", "n0", "n1", "n20"},
    };
    for (const auto &c : cases) {
        // An OK in the case before changed both the file and the list, so each case writes the
        // file anew, drops the cached copy and only then loads.
        temp.write("quib.ini", ini);
        ini_cache_drop_all();
        dcc_nick_history_load();
        std::string items, edit;
        DialogPlay play{{{"DCC Chat", [&](HWND d) {
                              // List and edit text are read before the typed nick replaces the
                              // edit text, so they show what the dialog opened with: the newest
                              // nick, n0, already filled in.
                              items = combo_items(d, 176);
                              edit = play_text(d, 176);
                              if (c.answer)
                                  dccdlg_shot(d, "dcc_nick_290");
                              SetDlgItemTextA(d, 176, c.typed);
                              play_click(d, IDOK);
                          }}}};
        char nick[BUF_NAME] = "";
        int answer = play_dialogs(play, [&] { return dcc_nick_dialog(nullptr, nick); });
        // Stops here if the dialog never came up, as the texts copied out by the action would then
        // be empty and the checks below would only add noise.
        ASSERT_EQ(1u, play.done) << c.typed;
        EXPECT_EQ(c.answer, answer) << c.typed;
        EXPECT_STREQ(c.nick, nick) << c.typed;
        EXPECT_EQ("n0", edit);
        // The items are joined by single spaces, so 20 spaces mean 21 items.
        EXPECT_EQ(21, (int)std::count(items.begin(), items.end(), ' ') + 1);
        // For "zed" the stored list is zed, n0, n1 to n19: key n1 holds "n0" and key n20 holds
        // "n19". For "N5" the old n5 goes and the typed spelling takes the front, so the count
        // stays 21 and n20 remains last.
        EXPECT_EQ(c.first, key("dccnicks", "n0")) << c.typed;
        EXPECT_EQ(c.second, key("dccnicks", "n1")) << c.typed;
        EXPECT_EQ(c.last, key("dccnicks", "n20")) << c.typed;
        EXPECT_EQ("", key("dccnicks", "n21")) << c.typed;
        EXPECT_EQ(21, list_count(dcc_nicks)) << c.typed;
    }
}

TEST_F(DccDialogs, NickDialogDeletesTheSelectedEntryCancelClearsAndASecondRequestBeeps)
{
    temp.write("quib.ini", "[dccnicks]\nn0=amy\nn1=bob\nn2=cat\n");
    ini_cache_drop_all();
    dcc_nick_history_load();
    int second = -1;
    std::string after_delete, after_unselected;
    DialogPlay play{{{"DCC Chat", [&](HWND d) {
                          // No selection: nothing goes.
                          SendDlgItemMessageA(d, 176, CB_SETCURSEL, (WPARAM)-1, 0);
                          // Sent, not posted: the delete command has been handled when the call
                          // returns, so the list can be read on the next line.
                          SendMessageA(d, WM_COMMAND, 177, 0);
                          after_unselected = combo_items(d, 176);
                          // The last entry goes; the one before it is selected.
                          SendDlgItemMessageA(d, 176, CB_SETCURSEL, 2, 0);
                          SendMessageA(d, WM_COMMAND, 177, 0);
                          after_delete = combo_items(d, 176) + " / " + play_text(d, 176);
                          // A second request while this one is open is refused at once.
                          DccChatRequest again{};
                          again.conn = conn;
                          // This call runs inside the action of the first dialog. It must return 0
                          // without opening another prompt, and the first dialog must still accept
                          // "dan" afterwards.
                          second = dcc_chat_start(&again);
                          SetDlgItemTextA(d, 176, "dan");
                          play_click(d, IDOK);
                      }}}};
    // Only the connection is filled in. With no nick given, dcc_chat_start has to ask for one,
    // which is what brings the dialog up.
    DccChatRequest request{};
    request.conn = conn;
    play_dialogs(play, [&] { return dcc_chat_start(&request); });
    ASSERT_EQ(1u, play.done);
    EXPECT_EQ("amy bob cat", after_unselected);
    EXPECT_EQ("amy bob / bob", after_delete);
    EXPECT_EQ(0, second);
    // "cat" was deleted in the dialog and "dan" entered, so the list goes from amy bob cat to amy
    // bob and then to dan amy bob. The file must agree with it, with n2 as its last key.
    EXPECT_EQ("dan amy bob", recent());
    EXPECT_EQ("dan", key("dccnicks", "n0"));
    EXPECT_EQ("", key("dccnicks", "n3"));
    // The chat was offered to the nick entered.
    ASSERT_NE(nullptr, dcc_chats);
    EXPECT_STREQ("dan", dcc_chats->nick);

    // Cancel leaves the list alone and offers nothing.
    dcc_records_free_all();
    DialogPlay cancel{{{"DCC Chat", [&](HWND d) { play_click(d, IDCANCEL); }}}};
    // Starts with a text so that the clearing on cancel can be seen. An empty buffer would pass
    // the check even if the dialog left it alone.
    char nick[BUF_NAME] = "given";
    EXPECT_EQ(0, play_dialogs(cancel, [&] { return dcc_nick_dialog(nullptr, nick); }));
    EXPECT_STREQ("", nick);
    EXPECT_EQ("dan amy bob", recent());
}

// ---- 150 ---------------------------------------------------------------------------------------

TEST_F(DccDialogs, ChatOfferShowsTheSenderAndFiveTicksDropIt)
{
    option_set(OPT_DCC_CHAT_REQUESTS, 0);
    char line[] = ":dave!~dave@127.0.0.1 PRIVMSG alice :\001DCC CHAT chat 2130706433 6001\001";
    irc_dispatch_line(line, conn);
    ASSERT_NE(nullptr, dcc_chats);
    std::string nick, address;
    int open_after_four = 0;
    DialogPlay play{{{"DCC Chat", [&](HWND d) {
                          nick = play_text(d, 101);
                          address = play_text(d, 102);
                          dccdlg_shot(d, "dcc_chat_accept_150");
                          ticks(4);
                          // Checks both the window and the global that points to it, one tick
                          // short of the limit. The tick after this one must close the window,
                          // clear the global and drop the offer.
                          open_after_four = IsWindow(d) && dcc_chat_confirm_dialog == d;
                          ticks(1);
                      }}}};
    // Dispatching the line only recorded the offer. The prompt is opened by this later pass over
    // the waiting chats, so that is the call the play has to wrap.
    play_dialogs(play, [] {
        dcc_chat_process_pending();
        return 0;
    });
    ASSERT_EQ(1u, play.done);
    EXPECT_EQ("dave", nick);
    EXPECT_EQ("~dave@127.0.0.1", address);
    EXPECT_TRUE(open_after_four);
    EXPECT_EQ(nullptr, dcc_chat_confirm_dialog);
    // The offer is gone, and no connection was tried.
    EXPECT_EQ(nullptr, dcc_chats);
    for (auto &kv : net().sockets)
        EXPECT_EQ(0, kv.second.peer_port);
}

// ---- 820 ---------------------------------------------------------------------------------------

TEST_F(DccDialogs, FileServerWarningWritesItsSwitchOnOkAndOnCancel)
{
    // Both buttons are tried with both states of the box: the answer follows the button alone and
    // the stored switch follows the box alone, so cancelling still saves the choice.
    const struct {
        int button;
        bool checked;
        int answer;
        const char *stored;
    } cases[] = {
        {IDOK, true, 1, "on"},
        {IDOK, false, 1, "off"},
        {IDCANCEL, true, 0, "on"},
        {IDCANCEL, false, 0, "off"},
    };
    for (const auto &c : cases) {
        // A case with the box cleared leaves this at 0, so it is set again for the next one, which
        // expects to find the box checked.
        settings_warn_fserve = 1;
        std::string nick, folder;
        bool was_checked = false;
        DialogPlay play{{{"File Server Warning", [&](HWND d) {
                              nick = play_text(d, 286);
                              folder = play_text(d, 287);
                              was_checked = play_checked(d, 288);
                              if (c.button == IDOK && c.checked)
                                  dccdlg_shot(d, "dcc_fserve_warning_820");
                              play_check(d, 288, c.checked);
                              play_click(d, c.button);
                          }}}};
        int answer = play_dialogs(play, [] { return dcc_fserve_warning(nullptr, "bob", "C:\\share\\"); });
        ASSERT_EQ(1u, play.done);
        EXPECT_EQ(c.answer, answer);
        EXPECT_EQ("bob", nick);
        EXPECT_EQ("C:\\share\\", folder);
        EXPECT_TRUE(was_checked);
        // The file is kept from case to case, but the expected values alternate between on and
        // off, so a case that failed to write would show the value left by the one before.
        EXPECT_EQ(c.stored, key("warn", "fserve"));
        EXPECT_EQ(c.checked ? 1 : 0, settings_warn_fserve);
    }
}

// ---- 250 ---------------------------------------------------------------------------------------

TEST_F(DccDialogs, FileOfferShowsTheOfferAndAcceptsOnlyAnExistingFolder)
{
    std::filesystem::create_directories(temp.native("in"));
    std::filesystem::create_directories(temp.native("other"));
    const std::string in = temp.path("in\\"), other = temp.path("other\\");
    // The *.exe rule names a folder that is never created. The folder list must leave it out,
    // which is why only one entry is expected there.
    rules({"defaultEXTDIR:" + in, "*.exeEXTDIR:" + temp.folder + "missing\\"});
    // 1572864 bytes are 1.5 * 1048576, shown as "1.5 MB".
    DccGet *g = offer("song.mp3", 1572864);
    std::string who, file, size, target, folders;
    int stayed = 0;
    DialogPlay play{{{"DCC Get", [&](HWND d) {
                          who = play_text(d, 151);
                          file = play_text(d, 152);
                          size = play_text(d, 153);
                          target = play_text(d, 154);
                          folders = combo_items(d, 154);
                          dccdlg_shot(d, "dcc_get_accept_250");
                          // A folder that does not exist: the dialog stays.
                          SetDlgItemTextA(d, 154, (temp.folder + "missing\\x.mp3").c_str());
                          // Sent directly, so the refusal is complete when the next line looks at
                          // the window. The same button ends the dialog further down, once the
                          // folder exists.
                          SendMessageA(d, WM_COMMAND, 155, 0);
                          stayed = IsWindow(d) && IsWindowVisible(d);
                          SetDlgItemTextA(d, 154, (other + "tune.mp3").c_str());
                          play_check(d, 157, true);
                          play_click(d, 155);
                      }}}};
    int minimised = 0;
    int answer = play_dialogs(play, [&] { return dcc_get_accept_dialog(nullptr, g, &minimised); });
    ASSERT_EQ(1u, play.done);
    EXPECT_EQ(1, answer);
    EXPECT_EQ(1, minimised);
    EXPECT_EQ("dave (~dave@127.0.0.1)", who);
    EXPECT_EQ("song.mp3", file);
    EXPECT_EQ("1.5 MB", size);
    EXPECT_EQ(in + "song.mp3", target);
    EXPECT_EQ(in, folders);
    EXPECT_TRUE(stayed);
    // Name and folder come from the edited target, not from the offer: "other\tune.mp3" is split
    // after the last backslash, and the folder keeps that backslash.
    EXPECT_STREQ("tune.mp3", g->file);
    EXPECT_EQ(other, g->folder);
    EXPECT_EQ(nullptr, dcc_get_asking);

    // The minimise choice is offered again; reject, cancel and the time-out answer 2, 0, 0.
    const struct {
        int button;  // 0: five ticks
        int answer;
    } ends[] = {{156, 2}, {IDCANCEL, 0}, {0, 0}};
    for (const auto &e : ends) {
        DccGet *unknown = offer("notes.txt", -1);
        bool ticked = false;
        std::string unknown_size;
        DialogPlay again{{{"DCC Get", [&](HWND d) {
                               ticked = play_checked(d, 157);
                               unknown_size = play_text(d, 153);
                               if (e.button)
                                   play_click(d, e.button);
                               else
                                   ticks(5);
                           }}}};
        EXPECT_EQ(e.answer, play_dialogs(again, [&] { return dcc_get_accept_dialog(nullptr, unknown, &minimised); }));
        EXPECT_EQ(1u, again.done);
        // The first of these dialogs sets the caller's variable to 0, yet the box is ticked again
        // in the next one. The choice is therefore remembered apart from that variable, which
        // reports it only for an accepted offer.
        EXPECT_TRUE(ticked);
        EXPECT_EQ("Unknown", unknown_size);
        EXPECT_EQ(0, minimised);
        EXPECT_EQ(nullptr, dcc_get_confirm_dialog);
    }

    // A get that left its list is not asked about.
    DccGet *gone = offer("gone.txt", 1);
    dcc_get_close(gone, 0);
    // This action is there only for a dialog that should not appear: it would close it, and
    // play.done would then be 1 instead of 0.
    DialogPlay none{{{"DCC Get", [](HWND d) { play_click(d, IDCANCEL); }}}};
    EXPECT_EQ(0, play_dialogs(none, [&] { return dcc_get_accept_dialog(nullptr, gone, &minimised); }));
    EXPECT_EQ(0u, none.done);
}

TEST_F(DccDialogs, FileOfferPutsAFolderFromTheListInFrontOfTheName)
{
    std::filesystem::create_directories(temp.native("in"));
    const std::string in = temp.path("in\\");
    // Two rules share one folder. The list must show it once, after the default folder, which
    // makes it entry 1.
    rules({"defaultEXTDIR:" + temp.folder, "*.zipEXTDIR:" + in, "*.gzEXTDIR:" + in});
    DccGet *g = offer("a.txt", 10);
    std::string start, folders, picked;
    DialogPlay play{{{"DCC Get", [&](HWND d) {
                          start = play_text(d, 154);
                          folders = combo_items(d, 154);
                          SetDlgItemTextA(d, 154, "renamed.txt");
                          // Tells the dialog of the typed name before a folder is picked, since
                          // picking an entry puts the bare folder into the edit and the name would
                          // otherwise be lost.
                          SendMessageA(d, WM_COMMAND, MAKEWPARAM(154, CBN_EDITCHANGE), 0);
                          SendDlgItemMessageA(d, 154, CB_SETCURSEL, 1, 0);
                          // CB_SETCURSEL raises no CBN_SELCHANGE itself, so the notification that
                          // a user's choice would cause is sent by hand.
                          SendMessageA(d, WM_COMMAND, MAKEWPARAM(154, CBN_SELCHANGE), 0);
                      }},
                     {"DCC Get", [&](HWND d) {
                          // The target is read in a second action on the same dialog, after the
                          // one that made the selection has returned. By then it must be the
                          // picked folder followed by the typed name.
                          picked = play_text(d, 154);
                          // Enter in the edit accepts.
                          play_click(d, 159);
                      }}}};
    int minimised = 0;
    EXPECT_EQ(1, play_dialogs(play, [&] { return dcc_get_accept_dialog(nullptr, g, &minimised); }));
    EXPECT_EQ(temp.folder + "a.txt", start);
    EXPECT_EQ(temp.folder + " " + in, folders);
    EXPECT_EQ(in + "renamed.txt", picked);
    EXPECT_STREQ("renamed.txt", g->file);
    EXPECT_EQ(in, g->folder);
}

TEST_F(DccDialogs, FileOfferForARuleWithSenderFoldersMakesTheSendersFolder)
{
    std::filesystem::create_directories(temp.native("in"));
    const std::string in = temp.path("in\\");
    // With EXTOPT:1 the folder used is the rule's folder plus one named after the sender. The
    // default rule has a different folder, so the result also shows that the *.txt rule was the
    // one applied.
    rules({"defaultEXTDIR:" + temp.folder, "*.txtEXTDIR:" + in + "EXTOPT:1"});
    DccGet *g = offer("a.txt", 10);
    std::string start;
    DialogPlay play{{{"DCC Get", [&](HWND d) {
                          start = play_text(d, 154);
                          // Only a name: the rule's folder with the sender's one.
                          SetDlgItemTextA(d, 154, "b.txt");
                          play_click(d, 155);
                      }}}};
    int minimised = 0;
    EXPECT_EQ(1, play_dialogs(play, [&] { return dcc_get_accept_dialog(nullptr, g, &minimised); }));
    EXPECT_EQ(in + "dave\\a.txt", start);
    EXPECT_STREQ("b.txt", g->file);
    EXPECT_EQ(in + "dave\\", g->folder);
    EXPECT_EQ(1, g->folder_chosen);
    // The test created only "in", so the sender's folder must have been made during the call.
    EXPECT_TRUE(std::filesystem::is_directory(temp.native("in/dave")));
}

// ---- 320 ---------------------------------------------------------------------------------------

TEST_F(DccDialogs, ExistingFileOffersResumeOverwriteOrAnotherName)
{
    temp.write("song.mp3", std::string(900, 'x'));
    const std::string path = temp.path("song.mp3");
    // Answer 1 means go on, with resume holding the position: 900 continues after the bytes on
    // disk, 0 overwrites. Answer 0 comes with an emptied target, for cancel and for the time-out
    // alike.
    const struct {
        int button;
        int answer;
        double resume;
        bool cleared;
    } cases[] = {{161, 1, 900, false}, {IDOK, 1, 0, false}, {IDCANCEL, 0, 0, true}, {0, 0, 0, true}};
    for (const auto &c : cases) {
        DccGet *g = offer("song.mp3", 3000);
        char target[BUF_PATH];
        // Cancel and the time-out empty the target, so it is filled in again for each case.
        buf_copy(target, path.c_str());
        std::string who, name, size;
        bool resume_offered = false;
        DialogPlay play{{{"File Exists", [&](HWND d) {
                              who = play_text(d, 160);
                              name = play_text(d, 152);
                              size = play_text(d, 162);
                              resume_offered = shown(d, 161);
                              if (c.button == 161)
                                  dccdlg_shot(d, "dcc_file_exists_320");
                              if (c.button)
                                  play_click(d, c.button);
                              else
                                  ticks(5);
                          }}}};
        // Neither of the expected values is -1, so a dialog that left resume unset would be
        // noticed.
        double resume = -1;
        int answer = play_dialogs(play, [&] { return dcc_get_exists_dialog(nullptr, g, target, &resume); });
        ASSERT_EQ(1u, play.done);
        EXPECT_EQ(c.answer, answer) << c.button;
        EXPECT_EQ(c.resume, resume) << c.button;
        EXPECT_EQ(c.cleared ? "" : path, std::string(target)) << c.button;
        EXPECT_EQ("dave (~dave@127.0.0.1)", who);
        EXPECT_EQ("song.mp3", name);
        // 900 bytes are on disk and 3000 were offered: 3000 / 1024 is 2.93 when rounded.
        EXPECT_EQ("900 B (of 2.93 KB)", size);
        EXPECT_TRUE(resume_offered);
        dcc_get_close(g, 0);
    }
}

TEST_F(DccDialogs, ExistingFileWithoutAReadableSizeOffersNoResumeAndAutoResumeAsksNothing)
{
    DccGet *g = offer("song.mp3", 2048);
    char target[BUF_PATH];
    // The file is never written, so there is no size to read and the dialog can only offer to
    // overwrite or cancel.
    buf_copy(target, temp.path("nothing-here.mp3").c_str());
    std::string size;
    bool resume_offered = true;
    DialogPlay play{{{"File Exists", [&](HWND d) {
                          size = play_text(d, 162);
                          resume_offered = shown(d, 161);
                          dccdlg_shot(d, "dcc_file_exists_no_size_320");
                          play_click(d, 161);  // hidden: does nothing
                          play_click(d, IDOK);
                      }}}};
    double resume = -1;
    EXPECT_EQ(1, play_dialogs(play, [&] { return dcc_get_exists_dialog(nullptr, g, target, &resume); }));
    EXPECT_EQ("Unable to read the size of the file", size);
    EXPECT_FALSE(resume_offered);
    EXPECT_EQ(0, resume);

    // Accepting automatically with the resume action: resumed without a dialog.
    temp.write("old.bin", std::string(300, 'x'));
    buf_copy(target, temp.path("old.bin").c_str());
    option_set(OPT_DCC_SEND_REQUESTS, 1);
    option_set(OPT_DCC_GET_TARGET_SWITCH, 1);
    DialogPlay none{{{"File Exists", [](HWND d) { play_click(d, IDCANCEL); }}}};
    EXPECT_EQ(1, play_dialogs(none, [&] { return dcc_get_exists_dialog(nullptr, g, target, &resume); }));
    EXPECT_EQ(0u, none.done);
    // The dialog before left resume at 0, so the 300, the size of old.bin, must come from this
    // call.
    EXPECT_EQ(300, resume);
}

// ---- 810, 800, 825 -----------------------------------------------------------------------------

TEST_F(DccDialogs, FileWarningWritesItsSwitchOnOkAndOnTheCloseBox)
{
    // There is nothing to refuse here: the close box answers 1 just as OK does, and in both cases
    // the state of the box is stored.
    const struct {
        bool close_box;
        bool checked;
        const char *stored;
    } cases[] = {{false, false, "off"}, {true, true, "on"}, {true, false, "off"}};
    for (const auto &c : cases) {
        settings_warn_dcc = 1;
        bool was_checked = false;
        DialogPlay play{{{"DCC Warning", [&](HWND d) {
                              was_checked = play_checked(d, 101);
                              if (!c.close_box)
                                  dccdlg_shot(d, "dcc_file_warning_810");
                              play_check(d, 101, c.checked);
                              // WM_CLOSE is posted so that it is handled after this action has
                              // returned, not while the action is still using the dialog.
                              if (c.close_box)
                                  PostMessageA(d, WM_CLOSE, 0, 0);
                              else
                                  play_click(d, IDOK);
                          }}}};
        EXPECT_EQ(1, play_dialogs(play, [] { return dcc_get_warning_dialog(nullptr); }));
        ASSERT_EQ(1u, play.done);
        EXPECT_TRUE(was_checked);
        EXPECT_EQ(c.stored, key("warn", "dcc"));
        EXPECT_EQ(c.checked ? 1 : 0, settings_warn_dcc);
    }
}

TEST_F(DccDialogs, AutomaticAcceptWarningAnswersYesOnly)
{
    // 6 and 7 are the Windows button ids IDYES and IDNO. Closing the dialog counts as No.
    const struct {
        int button;  // 0: the close box
        int answer;
    } cases[] = {{6, 1}, {7, 0}, {0, 0}};
    for (const auto &c : cases) {
        DialogPlay play{{{"Accept Files Automatically", [&](HWND d) {
                              if (c.button == 6)
                                  dccdlg_shot(d, "dcc_autoget_warning_800");
                              if (c.button)
                                  play_click(d, c.button);
                              else
                                  PostMessageA(d, WM_CLOSE, 0, 0);
                          }}}};
        // Runs the template with its own dialog procedure instead of going through a function that
        // asks, so the value checked is the raw result of the dialog.
        INT_PTR answer = play_dialogs(play, [] { return dlg_run_modal(nullptr, 800, dlg_proc_for_template(800), 0); });
        ASSERT_EQ(1u, play.done) ;
        EXPECT_EQ(c.answer, answer);
    }
}

TEST_F(DccDialogs, FileTypeWarningStoresItsOptionAndShowsOnceAtATime)
{
    option_set(OPT_DCC_TYPE_WARNING, 1);
    bool was_checked = false;
    int nested = 0;
    // The first action only reads the box and leaves the dialog open, so the second acts on the
    // same window. The third would run only if the nested call raised another warning.
    DialogPlay play{{{"DCC File Type", [&](HWND d) { was_checked = play_checked(d, 102); }},
                     {"DCC File Type", [&](HWND d) {
                          dccdlg_shot(d, "dcc_filetype_warning_825");
                          // A second warning while this one shows is not raised.
                          dcc_warn_file_type(nullptr);
                          nested = 1;
                          play_check(d, 102, false);
                          play_click(d, IDCANCEL);
                      }},
                     {"DCC File Type", [&](HWND d) { nested = 2; play_click(d, IDOK); }}}};
    play_dialogs(play, [] {
        dcc_warn_file_type(nullptr);
        return 0;
    });
    // Two actions ran on one dialog. A nested warning would have used the third action and made
    // this 3.
    EXPECT_EQ(2u, play.done);
    EXPECT_EQ(1, nested);
    EXPECT_TRUE(was_checked);
    // The dialog was left by Cancel, so the cleared box counts there too, as in the other
    // warnings.
    EXPECT_EQ(0, option_get(OPT_DCC_TYPE_WARNING));
    std::string n0 = key("options", "n0");
    int commas = 0;
    size_t at = 0;
    // The options are stored as one line of values separated by commas. Each round steps past one
    // comma, so after 33 of them the index stands on the 34th value. In "a,b,c", two rounds would
    // end on "c".
    while (commas < 33 && (at = n0.find(',', at)) != std::string::npos) {
        commas++;
        at++;
    }
    EXPECT_EQ('0', n0[at]) << n0;

    // Switched off, it stays away.
    DialogPlay none{{{"DCC File Type", [](HWND d) { play_click(d, IDOK); }}}};
    play_dialogs(none, [] {
        dcc_warn_file_type(nullptr);
        return 0;
    });
    EXPECT_EQ(0u, none.done);
}

// ---- 440 ---------------------------------------------------------------------------------------

TEST_F(DccDialogs, FingerDialogListsRecentTargetsAndASecondOneBeeps)
{
    TextLine *list = nullptr;
    for (const char *t : {"amy@10.0.0.1", "bob", "@127.0.0.1"})
        list = list_append(list, t, 0);
    // Saving doesn't take the list over, so it is freed here. The dialog gets its targets from the
    // saved history.
    finger_history_save(list);
    list_free(&list);
    std::string items, edit, after_delete;
    DialogPlay play{{{"Finger", [&](HWND d) {
                          items = combo_items(d, 178);
                          edit = play_text(d, 178);
                          dccdlg_shot(d, "finger_440");
                          // Another open is refused while this one shows.
                          finger_dialog_open(0);
                          // Entry 1 is "bob". The delete changes the list in the dialog at once,
                          // but the saved targets stay as they are until the dialog is left other
                          // than by Cancel, as the count of 3 below shows.
                          SendDlgItemMessageA(d, 178, CB_SETCURSEL, 1, 0);
                          SendMessageA(d, WM_COMMAND, 179, 0);
                          after_delete = combo_items(d, 178);
                          play_click(d, IDCANCEL);
                      }}}};
    play_dialogs(play, [] {
        finger_dialog_open(0);
        return 0;
    });
    EXPECT_EQ(1u, play.done);
    EXPECT_EQ("amy@10.0.0.1 bob @127.0.0.1", items);
    EXPECT_EQ("amy@10.0.0.1", edit);
    EXPECT_EQ("amy@10.0.0.1 @127.0.0.1", after_delete);
    // Cancel keeps the saved targets.
    list = finger_history_load();
    EXPECT_EQ(3, list_count(list));
    list_free(&list);
}

}  // namespace
