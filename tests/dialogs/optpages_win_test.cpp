// The Display, Other and Lock pages and the small option dialogs, run as the user runs them:
// controls set, OK pressed (the small dialog's, then the options dialog's), and the settings
// file and the stored lock read back. Steps are taken from a timer inside the modal loops.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/lock.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/trace.h"
#include "core/textline.h"
#include "core/valuestore.h"
#include "dialogs/lock.h"
#include "dialogs/optdialogs.h"
#include "dialogs/options.h"
#include "dialogs/optpages.h"
#include "dialogs/services.h"
#include "irc/services.h"
#include "lock_fixture.h"
#include "media/services.h"
#include "play_fixture.h"
#include "app/winlayout.h"
#include "app/winopts.h"
#include "support/beep_count.h"
#include "support/picker_fake.h"
#include "win/window.h"

namespace {

// Text longer than the buffer is cut, and a control that does not exist gives an empty string.
std::string op_text_of(HWND dialog, int id)
{
    char text[BUF_LINE] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// A caption without its access-key marks.
std::string op_plain(std::string text)
{
    // A doubled ampersand vanishes too, so both sides of a comparison have to go through this
    // function.
    std::string out;
    for (char c : text)
        if (c != '&' && c != 1)
            out += c;
    return out;
}

// Expected captions come from the string resources, so a changed wording does not break the tests.
std::string op_res(int id)
{
    return op_plain(res_string(id, nullptr));
}

void op_click(HWND dialog, int id)
{
    // Sent, not posted: the dialog has handled the click when this returns, so the caller can
    // check its effect on the next line.
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

void op_set_check(HWND dialog, int id, bool on)
{
    // Changes the mark only. The dialog gets no click notification, so a test that needs the
    // dialog to react has to use op_click instead.
    CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

bool op_enabled(HWND dialog, int id)
{
    // A control that does not exist also gives false, the same as a disabled one.
    return IsWindowEnabled(GetDlgItem(dialog, id)) != 0;
}

std::vector<std::string> op_combo_items(HWND dialog, int id)
{
    std::vector<std::string> out;
    // A failed count is -1, which skips the loop and gives an empty list.
    const int n = (int)SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        char text[BUF_LINE] = "";
        // The message takes no buffer size, so the items must be shorter than BUF_LINE.
        SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, (WPARAM)i, (LPARAM)text);
        out.push_back(text);
    }
    return out;
}

int op_selected(HWND dialog, int id)
{
    // Gives -1 when no item is selected.
    return (int)SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
}

void op_choose(HWND dialog, int id, int item)
{
    // Selects without a change notification to the dialog. Item -1 clears the selection, which the
    // case "no event colour" uses.
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, (WPARAM)item, 0);
}

// Gives one comma-separated field of a key in [options], counted from 0. With "a,b,c" and index 1
// the loop moves at to 2, the next comma is at 3, and the field is the one character "b". A key
// with too few fields gives an empty string.
std::string op_field(const char *key, int index)
{
    char text[BUF_LINE] = "";
    ini_read("options", key, "", text, sizeof text, settings_main_file);
    std::string all = text;
    size_t at = 0;
    for (int i = 0; i < index; i++) {
        at = all.find(',', at);
        if (at == std::string::npos)
            return "";
        at++;
    }
    // For the last field no comma is found and the length becomes huge; substr then stops at the
    // end of the text.
    return all.substr(at, all.find(',', at) - at);
}

std::string op_ini_value(const char *section, const char *key)
{
    char text[BUF_LINE] = "";
    // The default "\x01" marks a key that is not in the file, so tests can tell a removed key from
    // one with an empty value.
    ini_read(section, key, "\x01", text, sizeof text, settings_main_file);
    return text;
}

// The colour the next pick returns; a test sets it before the dialog opens.
unsigned long op_chosen_colour = 0;
int op_pick_colour(HWND, unsigned long *colour, unsigned long *)
{
    *colour = op_chosen_colour;
    // Reports the pick as accepted, so the dialog goes on with the colour without a real picker
    // being shown.
    return 1;
}
int op_no_layered()
{
    return 0;
}

// Each test gets its own folder and settings file, default options and one connection. The paths,
// agent_server_usable and the seam are global, so TearDown has to put back each one that SetUp or
// a test changed. The dialogs are driven by lists of steps handed to run or run_options.
struct OptionPages : ::testing::Test {
    BeepCount beeps;
    IniTemp t{"optpages-dialog"};
    ServerConnection *conn = nullptr;
    char saved_folder[BUF_PATH], saved_main[BUF_PATH];
    // Taken when the fixture is constructed, before SetUp sets the variable to 0.
    int saved_agent = agent_server_usable;

    void SetUp() override
    {
        // Dialogs with tree or list views can only be created once these control classes are
        // registered.
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        // Both paths are saved before either is replaced; TearDown copies them back.
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_folder, t.folder.c_str());
        buf_copy(settings_main_file, t.path("quib.ini").c_str());
        options_reset_defaults();
        agent_server_usable = 0;
        trace_calls_clear();
        picker_fake_answer(0);
        conn = conn_create(nullptr);
        ASSERT_NE(nullptr, conn);
    }
    void TearDown() override
    {
        // Goes by the global list, not by conn, because a test may have destroyed its connection
        // already. It relies on conn_destroy taking the connection out of conn_list, or the loop
        // would not end.
        while (conn_list)
            conn_destroy(conn_list);
        // The seam would otherwise stay in place for the tests that follow.
        optdialogs_set_seam(nullptr);
        agent_server_usable = saved_agent;
        ini_cache_drop_all();
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_main_file, saved_main);
        picker_fake_answer(0);
        options_reset_defaults();
    }
    // Runs a dialog with the steps; its result.
    INT_PTR run(int template_id, DLGPROC proc, LPARAM param, std::vector<PlayStep> steps)
    {
        DialogPlay play;
        play.steps = std::move(steps);
        const INT_PTR result = play_dialogs(play, [&] { return dlg_run_modal(nullptr, template_id, proc, param); });
        // A dialog that closed early leaves steps untaken, and their checks would be missed in
        // silence; comparing the counts turns that into a failure.
        EXPECT_EQ(play.steps.size(), play.done) << "steps not all taken";
        return result;
    }
    INT_PTR run_options(std::vector<PlayStep> steps)
    {
        // A step without an action goes first, so the caller's own steps start only once the
        // options dialog is up.
        steps.insert(steps.begin(), options(nullptr));
        return run(670, options_dlgproc, 0, std::move(steps));
    }
    // A step that waits for the dialog of that caption and acts on it.
    static PlayStep on(const char *caption, std::function<void(HWND)> act) { return {caption, act}; }
    // A step that waits for the options dialog to be on top of its own popups and acts on it.
    static PlayStep options(std::function<void(HWND)> act)
    {
        // The options dialog is found by its handle, not by caption. While one of its own popups
        // is active GetLastActivePopup returns the popup, so the step is held back until the small
        // dialog has closed.
        return {"", act, [] {
                    HWND d = options_dialog_hwnd;
                    return d && IsWindowVisible(d) && GetLastActivePopup(d) == d ? d : nullptr;
                }};
    }
    // Commands that open a modal dialog have to be posted. Sent, they would return only when that
    // dialog closes, and the step that should fill it in could not start before this one ended.
    static void post(HWND d, int id)
    {
        PostMessageA(d, WM_COMMAND, (WPARAM)id, 0);
    }
};

// ---- Lock page ---------------------------------------------------------------------------------

const int op_lock_switches[] = {599, 601, 602, 603, 604, 605, 607, 608, 609, 610, 611};

TEST_F(OptionPages, LockSetWithTheDialogIsStoredAndLocksThePage)
{
    LockStore store;
    lock_load();
    run_options({options([](HWND d) {
                     // Button 606 shows string 4344 while the page is open for changes and 4345
                     // while it is locked.
                     EXPECT_EQ(op_res(4344), op_plain(op_text_of(d, 606)));
                     // 609 is left out because it follows the text typed in 608, which is still
                     // empty here.
                     for (int id : {599, 601, 602, 603, 604, 605, 607, 608, 610, 611})
                         EXPECT_TRUE(op_enabled(d, id)) << id;
                     op_set_check(d, 601, true);
                     // Check the list's first item (COM commands).
                     HWND list = GetDlgItem(d, 611);
                     const DWORD data = (DWORD)SendMessageA(list, LB_GETITEMDATA, 0, 0);
                     // Each row's item data holds its flag in the low word and its check mark in
                     // the high word.
                     EXPECT_EQ(0x200u, LOWORD(data));
                     // Sets the mark directly in the item data and keeps the flag in the low word
                     // as it was.
                     SendMessageA(list, LB_SETITEMDATA, 0, MAKELONG(LOWORD(data), 1));
                     post(d, 606);
                 }),
                 on("Password",
                    [](HWND p) {
                        // Setting a new password asks for it twice; the unlocking run below finds
                        // this field hidden.
                        EXPECT_TRUE(IsWindowVisible(GetDlgItem(p, LOCK_CONFIRM)));
                        SetDlgItemTextA(p, LOCK_PASSWORD, "pw");
                        SetDlgItemTextA(p, LOCK_CONFIRM, "pw");
                        SendMessageA(p, WM_COMMAND, IDOK, 0);
                    }),
                 options([](HWND d) {
                     EXPECT_EQ(op_res(4345), op_plain(op_text_of(d, 606)));
                     // The page locks as soon as the password is accepted, before the options
                     // dialog's OK stores anything.
                     for (int id : op_lock_switches)
                         EXPECT_FALSE(op_enabled(d, id)) << id;
                     post(d, IDOK);
                 })});
    const std::string record = LockStore::get("LockPassword");
    // The record is not compared with a fixed text; it only has to accept the password it was made
    // from.
    EXPECT_EQ(1, lock_verify_password("pw", record.c_str())) << record;
    // 516 is 0x204: 0x200 from the checked "COM commands" row and 4 from box 601.
    EXPECT_EQ("0,516", LockStore::get("LockOptions"));
    EXPECT_EQ(0x204, lock_flags);
    EXPECT_STREQ(record.c_str(), lock_options_hash);

    // Reopened: locked; a wrong password keeps the dialog, the right one unlocks at once.
    const int beeps_before = beeps();
    run_options({options([](HWND d) {
                     EXPECT_EQ(op_res(4345), op_plain(op_text_of(d, 606)));
                     for (int id : op_lock_switches)
                         EXPECT_FALSE(op_enabled(d, id)) << id;
                     post(d, 606);
                 }),
                 on("Password",
                    [&](HWND p) {
                        EXPECT_FALSE(IsWindowVisible(GetDlgItem(p, LOCK_CONFIRM)));
                        SetDlgItemTextA(p, LOCK_PASSWORD, "wrong");
                        // Sent so that the refusal is complete on return: the dialog is still
                        // there, its field is empty and one beep was counted.
                        SendMessageA(p, WM_COMMAND, IDOK, 0);
                        EXPECT_TRUE(IsWindow(p));
                        EXPECT_EQ("", op_text_of(p, LOCK_PASSWORD));
                        EXPECT_EQ(beeps_before + 1, beeps());
                        SetDlgItemTextA(p, LOCK_PASSWORD, "pw");
                        SendMessageA(p, WM_COMMAND, IDOK, 0);
                    }),
                 options([](HWND d) {
                     // The right password opens the page's controls at once, without waiting for
                     // the options dialog's OK.
                     EXPECT_EQ(op_res(4344), op_plain(op_text_of(d, 606)));
                     for (int id : {599, 601, 602, 603, 604, 605, 607, 608, 610, 611})
                         EXPECT_TRUE(op_enabled(d, id)) << id;
                     post(d, IDCANCEL);
                 })});
    // Cancel kept the lock.
    EXPECT_EQ(record, LockStore::get("LockPassword"));
    // Both the stored record and the one in memory must survive, since the unlocking was only in
    // the dialog's working state.
    EXPECT_STREQ(record.c_str(), lock_password_record);
}

// The "Disable:" list draws its rows itself: each shows its name beside its check box.
TEST_F(OptionPages, LockListRowsShowTheirNames)
{
    run_options({options([](HWND d) {
        HWND list = GetDlgItem(d, 611);
        const int rows = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
        // The names table below has four entries and is indexed by row, so the count has to match
        // before the loop.
        ASSERT_EQ(4, rows);
        const char *names[] = {"COM commands", "Decoding", "DLL calls", "Running programs"};
        RECT client = {};
        GetClientRect(list, &client);
        // The rows as the list paints them, into a bitmap of its own.
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        // Made from the screen's DC, because a new memory DC holds a monochrome bitmap and one
        // compatible with it would lose the colours.
        HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, 16 * rows);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        // The list draws into dc and not on the screen, so windows lying over it cannot change the
        // result.
        SendMessageA(list, WM_PRINTCLIENT, (WPARAM)dc, PRF_CLIENT);
        const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
        for (int i = 0; i < rows; i++) {
            char text[BUF_NAME] = "";
            // LB_GETTEXT takes no buffer size, so the length is checked before the text is copied.
            ASSERT_LT(SendMessageA(list, LB_GETTEXTLEN, (WPARAM)i, 0), (LRESULT)sizeof text);
            SendMessageA(list, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
            EXPECT_STREQ(names[i], text);
            RECT r = {};
            SendMessageA(list, LB_GETITEMRECT, (WPARAM)i, (LPARAM)&r);
            // The text's ink, past the check box's 16 pixels.
            int inked = 0;
            for (int y = r.top; y < r.bottom; y++)
                for (int x = r.left + 20; x < r.right; x++)
                    inked += GetPixel(dc, x, y) == ink;
            // Only pixels of exactly the text colour are counted, so smoothed edges do not add to
            // the sum. An empty row stays near 0.
            EXPECT_GT(inked, 20) << names[i];
        }
        // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        post(d, IDCANCEL);
    })});
}

TEST_F(OptionPages, LockPasswordsThatDifferOrAreEmptyAreRefused)
{
    LockStore store;
    lock_load();
    run_options({options([](HWND d) { post(d, 606); }),
                 on("Password",
                    [&](HWND p) {
                        // The second pair is equal but empty: matching is not enough, a password
                        // must have at least some text.
                        const struct {
                            const char *a, *b;
                        } refused[] = {{"x", "y"}, {"", ""}};
                        for (const auto &r : refused) {
                            // Reset for each pair so that exactly one beep per refusal can be
                            // asked for.
                            beeps.reset();
                            SetDlgItemTextA(p, LOCK_PASSWORD, r.a);
                            SetDlgItemTextA(p, LOCK_CONFIRM, r.b);
                            SendMessageA(p, WM_COMMAND, IDOK, 0);
                            EXPECT_TRUE(IsWindow(p)) << r.a;
                            EXPECT_EQ(1, beeps()) << r.a;
                            // Both fields are cleared after a refusal, so the next try starts from
                            // nothing.
                            EXPECT_EQ("", op_text_of(p, LOCK_PASSWORD));
                            EXPECT_EQ("", op_text_of(p, LOCK_CONFIRM));
                        }
                        // Closes the dialog without a password. It is posted so that this step can
                        // finish before the window goes away.
                        PostMessageA(p, WM_SYSCOMMAND, SC_CLOSE, 0);
                    }),
                 options([](HWND d) {
                     EXPECT_EQ(op_res(4344), op_plain(op_text_of(d, 606)));
                     post(d, IDOK);
                 })});
    // OK is pressed on the options dialog, yet no record may appear, because no password was
    // accepted.
    EXPECT_EQ("", LockStore::get("LockPassword"));
    EXPECT_EQ(0, lock_password_record[0]);
}

TEST_F(OptionPages, ChannelLimitButtonAddsFirstWordsAndDeletesListedOnes)
{
    LockStore store;
    lock_load();
    run_options({options([](HWND d) {
        // Sets the text and then sends command 0x8066, after which the caption and state of button
        // 609 are expected to match the new text.
        auto typed = [&](const char *text) {
            SetDlgItemTextA(d, 608, text);
            SendMessageA(d, WM_COMMAND, 0x8066, 0);
        };
        typed("#a");
        // Compared with its access-key mark, since op_text_of returns the caption as it stands.
        EXPECT_EQ("&Add", op_text_of(d, 609));
        EXPECT_TRUE(op_enabled(d, 609));
        typed("#a,#b");
        op_click(d, 609);
        // Of "#a,#b" only the first word is added. Afterwards the field is empty and the button
        // disabled, as there is nothing to add.
        EXPECT_EQ(std::vector<std::string>({"#a"}), op_combo_items(d, 608));
        EXPECT_EQ("", op_text_of(d, 608));
        EXPECT_FALSE(op_enabled(d, 609));
        typed("#A");
        // "#A" matches the listed "#a", so the button offers to delete instead of adding a second
        // spelling.
        EXPECT_EQ("&Delete", op_text_of(d, 609));
        typed("");
        EXPECT_FALSE(op_enabled(d, 609));
        typed("#z");
        op_click(d, 609);
        // Deletes the "#z" added just before, again without regard to case, which leaves only
        // "#a".
        typed("#Z");
        op_click(d, 609);
        EXPECT_EQ(std::vector<std::string>({"#a"}), op_combo_items(d, 608));
        // Bits other than the list's four are not taken from it.
        SendDlgItemMessageA(d, 611, LB_SETITEMDATA, 1, MAKELONG(0x8003, 1));
        op_set_check(d, 607, true);
        post(d, IDOK);
    })});
    EXPECT_EQ("#a", LockStore::get("Channels"));
    // The 2 comes from box 607. The row's data was 0x8003, which has none of the four list bits in
    // 0x1e00, so nothing of it is stored.
    EXPECT_EQ(2, lock_flags);
    EXPECT_EQ("0,2", LockStore::get("LockOptions"));
}

// ---- Display and Other pages -----------------------------------------------------------------------

TEST_F(OptionPages, DisplayAndOtherPagesStoreTheirValues)
{
    const struct {
        const char *name;
        std::function<void(HWND)> set;
        // Each entry is an [options] key, the field's index in it, and the value expected there;
        // text below names keys of the [text] section. "Three rows" shows that the row count is
        // stored less one, with the automatic choice in a field of its own.
        std::vector<std::pair<std::pair<const char *, int>, const char *>> stored;
        std::vector<std::pair<const char *, const char *>> text;
    } cases[] = {
        {"large buttons", [](HWND d) { op_choose(d, 466, 2); }, {{{"n5", 23}, "37"}}, {}},
        {"auto rows",
         [](HWND d) { op_choose(d, 468, 0); },
         {{{"n8", 10}, "1"}, {{"n5", 30}, "0"}},
         {}},
        {"three rows",
         [](HWND d) { op_choose(d, 468, 3); },
         {{{"n8", 10}, "0"}, {{"n5", 30}, "2"}},
         {}},
        {"no event colour", [](HWND d) { op_choose(d, 470, -1); }, {{{"n4", 30}, "0"}}, {}},
        {"small buffer", [](HWND d) { SetDlgItemTextA(d, 443, "100"); }, {{{"n3", 0}, "500"}}, {}},
        {"large buffer", [](HWND d) { SetDlgItemTextA(d, 443, "50000"); }, {{{"n3", 0}, "30000"}}, {}},
        {"fixed buttons", [](HWND d) { op_set_check(d, 460, true); }, {{{"n0", 10}, "0"}}, {}},
        {"empty command character",
         [](HWND d) { SetDlgItemTextA(d, 441, ""); },
         {},
         {{"commandchar", "/"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a value stored by one case could make a later one pass.
        options_reset_defaults();
        run_options({options([&](HWND d) {
            c.set(d);
            post(d, IDOK);
        })});
        ini_flush_all();
        for (const auto &s : c.stored)
            EXPECT_EQ(s.second, op_field(s.first.first, s.first.second)) << s.first.first << "[" << s.first.second << "]";
        for (const auto &s : c.text)
            EXPECT_EQ(s.second, op_ini_value("text", s.first));
    }
    // A stored size that is none of the three shows the small size.
    options_reset_defaults();
    option_set(OPT_SWITCHBAR_ROW_HEIGHT, 30);
    run_options({options([](HWND d) {
        EXPECT_EQ(0, op_selected(d, 466));
        post(d, IDCANCEL);
    })});
}

// The small dialogs opened from the pages edit the working copies; the options dialog's OK
// stores them.
TEST_F(OptionPages, SmallDialogsOfThePagesStoreThroughTheOptionsOk)
{
    // One small dialog: the options button that opens it, the caption its step waits for, the
    // change to make and the fields expected after the options dialog's OK.
    struct Case {
        const char *name;
        int button;
        const char *caption;
        std::function<void(HWND)> set;
        std::vector<std::pair<std::pair<const char *, int>, const char *>> stored;
    };
    // The confirm limit is 0 for a negative number, for text without a number and for 3000000000,
    // which is above the largest signed int, 2147483647. Only a plain 25 is kept.
    const Case cases[] = {
        {"keys: hotlinks with shift", 446, "Keys", [](HWND p) { op_set_check(p, 103, true); }, {{{"n6", 24}, "0"}}},
        {"confirm: negative limit", 449, "Confirm", [](HWND p) { SetDlgItemTextA(p, 114, "-5"); },
         {{{"n1", 35}, "0"}}},
        {"confirm: no number", 449, "Confirm", [](HWND p) { SetDlgItemTextA(p, 114, "abc"); }, {{{"n1", 35}, "0"}}},
        {"confirm: beyond the signed range", 449, "Confirm",
         [](HWND p) { SetDlgItemTextA(p, 114, "3000000000"); }, {{{"n1", 35}, "0"}}},
        {"confirm: a limit", 449, "Confirm", [](HWND p) { SetDlgItemTextA(p, 114, "25"); }, {{{"n1", 35}, "25"}}},
        {"desktop: status and transparency", 430, "Desktop Windows",
         [](HWND p) {
             op_set_check(p, 102, true);
             // Item 3 is stored as 15, so the file holds the amount and not the item's number.
             op_choose(p, 118, 3);
         },
         {{{"n5", 0}, "0"}, {{"n4", 34}, "15"}}},
        {"tray: minimise off", 431, "Tray", [](HWND p) { op_set_check(p, 101, false); }, {{{"n1", 26}, "0"}}},
        {"multi-server: own nick off", 432, "Multi-server", [](HWND p) { op_set_check(p, 105, false); },
         {{{"n7", 29}, "0"}}},
        {"finger server on", 448, "Finger Server", [](HWND p) { op_set_check(p, 101, true); }, {{{"n3", 28}, "1"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        options_reset_defaults();
        // Three steps per case: open the small dialog, change it and press its OK, then press OK
        // in the options dialog, which waits until the small one is gone.
        run_options({options([&](HWND d) { post(d, c.button); }),
                     on(c.caption,
                        [&](HWND p) {
                            c.set(p);
                            SendMessageA(p, WM_COMMAND, IDOK, 0);
                        }),
                     options([](HWND d) { post(d, IDOK); })});
        ini_flush_all();
        for (const auto &s : c.stored)
            EXPECT_EQ(s.second, op_field(s.first.first, s.first.second)) << s.first.first << "[" << s.first.second << "]";
    }
    // DDE: an empty name becomes the product name, a negative interval 0.
    options_reset_defaults();
    DdeCopy shown = {};
    run_options({options([](HWND d) { post(d, 447); }),
                 on("DDE",
                    [](HWND p) {
                        SetDlgItemTextA(p, 102, "");
                        SetDlgItemTextA(p, 103, "-5");
                        SendMessageA(p, WM_COMMAND, IDOK, 0);
                    }),
                 options([&](HWND d) {
                     // Copied while the options dialog is still open, which shows that the small
                     // dialog's OK has corrected the working copy before anything is stored.
                     shown = options_pages_working.dde;
                     post(d, IDOK);
                 })});
    EXPECT_STREQ("Quib", shown.name);
    EXPECT_EQ(0, shown.interval);
    EXPECT_EQ("0", op_field("n0", 6));
}

TEST_F(OptionPages, VisualStyleColourIsWrittenOnlyWhenChosen)
{
    // Static because the dialogs are handed only a pointer to it, which they use after the call
    // that sets it.
    static const OptDialogsSeam seam = {op_pick_colour, op_no_layered};
    optdialogs_set_seam(&seam);
    t.write("quib.ini", "[styles]\r\nthin=1\r\nfont=1\r\ncolor=default\r\nsize=2\r\nbuttons=0\r\n");
    ini_cache_drop_all();
    // The live values must come from this file first; the dialog works on them, not on the file's
    // text.
    styles_read_settings();
    run_options({options([](HWND d) { post(d, 429); }),
                 on("Visual Style", [](HWND p) { SendMessageA(p, WM_COMMAND, IDOK, 0); }),
                 options([](HWND d) { post(d, IDOK); })});
    ini_flush_all();
    // OK without touching the colour must keep the word "default" and not write a number in its
    // place.
    EXPECT_EQ("default", op_ini_value("styles", "color"));
    op_chosen_colour = 12345;
    run_options({options([](HWND d) { post(d, 429); }),
                 on("Visual Style",
                    [](HWND p) {
                        // Runs op_pick_colour, which hands back 12345.
                        op_click(p, 104);
                        // Item 4 is stored as size 5: the items count from 0 and the sizes from 1.
                        op_choose(p, 103, 4);
                        SendMessageA(p, WM_COMMAND, IDOK, 0);
                    }),
                 options([](HWND d) { post(d, IDOK); })});
    ini_flush_all();
    EXPECT_EQ("12345", op_ini_value("styles", "color"));
    EXPECT_EQ("5", op_ini_value("styles", "size"));
    EXPECT_EQ("1", op_ini_value("styles", "thin"));
}

TEST_F(OptionPages, CancelAfterEditingEveryPageLeavesTheFileAsItWas)
{
    LockStore store;
    lock_load();
    t.write("quib.ini", "[text]\r\ncommandchar=/\r\n[styles]\r\nthin=1\r\ncolor=default\r\n");
    ini_cache_drop_all();
    styles_read_settings();
    // Read from disk after the setup, so the comparison at the end covers the whole text and not
    // just single keys.
    const std::string before = t.read("quib.ini");
    static const OptDialogsSeam seam = {op_pick_colour, op_no_layered};
    optdialogs_set_seam(&seam);
    op_chosen_colour = 4242;
    // Builds the two steps that open a small dialog and accept a change in it. button and set are
    // captured by value, because the steps run long after this call has returned.
    auto edit = [](int button, const char *caption, std::function<void(HWND)> set) {
        return std::vector<PlayStep>{options([button](HWND d) { post(d, button); }), on(caption, [set](HWND p) {
                                     set(p);
                                     SendMessageA(p, WM_COMMAND, IDOK, 0);
                                 })};
    };
    // The controls on the pages themselves are changed first, then each small dialog is opened and
    // accepted.
    std::vector<PlayStep> steps = {options([](HWND d) {
        op_set_check(d, 460, true);
        op_choose(d, 466, 2);
        SetDlgItemTextA(d, 421, "title");
        SetDlgItemTextA(d, 441, "!");
        SetDlgItemTextA(d, 443, "9000");
        op_set_check(d, 599, true);
    })};
    // The elements of a braced list are const, so the steps are copied to the end of the list. The
    // Password dialog is the last to be opened, after which the Lock page is locked.
    for (auto &more : {edit(429, "Visual Style", [](HWND p) { op_click(p, 104); }),
                       edit(430, "Desktop Windows", [](HWND p) { op_set_check(p, 102, true); }),
                       edit(431, "Tray", [](HWND p) { op_set_check(p, 103, true); }),
                       edit(432, "Multi-server", [](HWND p) { op_set_check(p, 108, false); }),
                       edit(428, "Line Marker", [](HWND p) { op_set_check(p, 101, true); }),
                       edit(446, "Keys", [](HWND p) { op_set_check(p, 101, false); }),
                       edit(447, "DDE", [](HWND p) { SetDlgItemTextA(p, 102, "Other"); }),
                       edit(448, "Finger Server", [](HWND p) { op_set_check(p, 101, true); }),
                       edit(449, "Confirm", [](HWND p) { op_set_check(p, 109, true); }),
                       edit(606, "Password", [](HWND p) {
                           SetDlgItemTextA(p, LOCK_PASSWORD, "pw");
                           SetDlgItemTextA(p, LOCK_CONFIRM, "pw");
                       })})
        steps.insert(steps.end(), more.begin(), more.end());
    // Cancel comes after each small dialog was accepted with OK, so what they changed must have
    // stayed in the working copies.
    steps.push_back(options([](HWND d) { post(d, IDCANCEL); }));
    run_options(steps);
    ini_flush_all();
    EXPECT_EQ(before, t.read("quib.ini"));
    EXPECT_EQ("", LockStore::get("LockPassword"));
    // 0xFFFFFFFF is the live value for color=default; the picked 4242 must not have reached it.
    EXPECT_EQ(0xFFFFFFFFu, win_style_gap_colour);
}

// ---- Dialogs of the frame and the windows --------------------------------------------------------

TEST_F(OptionPages, WindowOrderDialogAddsMovesAndRemoves)
{
    // The list is global, and the counts below need it to start empty.
    list_free(&window_order_list);
    const std::string channels = op_plain(res_string(6202, nullptr));
    run(870, dlg_window_order, 0,
        {on("Window Order", [&](HWND p) {
            // The box offers the twelve type names while none of them is in the list.
            EXPECT_EQ(12u, op_combo_items(p, 101).size());
            SetDlgItemTextA(p, 101, channels.c_str());
            op_click(p, 102);
            SetDlgItemTextA(p, 101, "#mychan");
            op_click(p, 102);
            const std::vector<std::string> offered = op_combo_items(p, 101);
            // Adding a type takes its name out of the box, so it cannot be added twice. "#mychan"
            // is a window's name and was not among the offers, so the count falls by one only.
            EXPECT_EQ(11u, offered.size());
            EXPECT_EQ(offered.end(), std::find(offered.begin(), offered.end(), channels));
            SendDlgItemMessageA(p, 104, LB_SETCURSEL, 0, 0);
            beeps.reset();
            // The first entry cannot move further up, so 105 beeps and changes nothing.
            op_click(p, 105);
            EXPECT_EQ(1, beeps());
            SetDlgItemTextA(p, 101, "");
            op_click(p, 102);
            // Adding an empty text beeps as well. The count was not reset in between, so it is now
            // 2.
            EXPECT_EQ(2, beeps());
            SendMessageA(p, WM_COMMAND, IDOK, 0);
        })});
    ini_flush_all();
    // The file holds the fixed type name, while the dialog was given the text from the string
    // resources.
    EXPECT_EQ("Channel Windows", op_ini_value("order", "n0"));
    EXPECT_EQ("#mychan", op_ini_value("order", "n1"));
    ASSERT_EQ(2, list_count(window_order_list));
    // The list in use is replaced along with the file: kind 1 for the channel windows, 0 for a
    // window's name.
    EXPECT_EQ(1, window_order_list->tag);
    EXPECT_EQ(0, window_order_list->next->tag);
    run(870, dlg_window_order, 0, {on("Window Order", [&](HWND p) {
            SendDlgItemMessageA(p, 104, LB_SETCURSEL, 0, 0);
            op_click(p, 103);
            SendMessageA(p, WM_COMMAND, IDOK, 0);
        })});
    ini_flush_all();
    EXPECT_EQ("#mychan", op_ini_value("order", "n0"));
    // The remaining entry moved to n0, and the old n1 has to be gone, or the next read would bring
    // "#mychan" back twice.
    EXPECT_EQ("\x01", op_ini_value("order", "n1"));
    list_free(&window_order_list);
}

TEST_F(OptionPages, WindowSettingsCascadeClearsTheTilesAndStoresAtOnce)
{
    option_set(OPT_AUTO_TILE, 1);
    run(860, dlg_window_settings, 0, {on("Window Settings", [](HWND p) {
            op_set_check(p, 106, true);
            // A real click is needed, as it is the dialog's handling of 107 that clears 105 and
            // 106. Cascading and tiling exclude each other.
            op_click(p, 107);
            EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(p, 105));
            EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(p, 106));
            SendMessageA(p, WM_COMMAND, IDOK, 0);
        })});
    // This dialog runs on its own, so its OK has to store the values without an options dialog
    // behind it.
    ini_flush_all();
    EXPECT_EQ("1", op_field("n2", 8));
    EXPECT_EQ("0", op_field("n2", 22));
}

// A channel window record the dialogs find by its handle.
struct op_FakeChannel {
    Window w = {};
    // Initialised before the constructor body changes win_list, so it holds the head as it was.
    Window *saved = win_list;
    op_FakeChannel(const char *name)
    {
        // A real window that is not shown, because the dialogs are given a handle and look up the
        // record that carries it.
        w.hwnd = CreateWindowExA(0, "STATIC", name, WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
        w.kind = WIN_KIND_CHANNEL;
        w.id = 9001;
        buf_copy(w.name, name);
        w.next = win_list;
        // The list now points into this object, so it must not be copied or moved, and two of them
        // must go in the reverse order of their making.
        win_list = &w;
    }
    ~op_FakeChannel()
    {
        // Taken off the list before its window is destroyed, so no record with a dead handle can
        // be found.
        win_list = saved;
        DestroyWindow(w.hwnd);
    }
};

TEST_F(OptionPages, EventsDialogForAChannelAndForTheDefaults)
{
    op_FakeChannel c("#c");
    c.w.showJoins = 2;
    t.write("quib.ini", "[events]\r\n#c=2,0,0,0,0,0,0,0\r\n");
    ini_cache_drop_all();
    run(310, dlg_events, (LPARAM)c.w.hwnd, {on("Events", [](HWND p) {
            // For a channel the first item is "default", string 1201.
            EXPECT_EQ(op_res(1201), op_combo_items(p, 151)[0]);
            // showJoins is 2, one more than the 1 that means status in the defaults, and selects
            // item 2.
            EXPECT_EQ(2, op_selected(p, 151));
            // The eight lists have ids 151 to 165 in steps of two, in the order joins, parts,
            // quits, kicks, modes, topics, ctcps, nicks. Quits are third, 151 + 2 * 2 = 155.
            const std::vector<std::string> nicks = op_combo_items(p, 165), quits = op_combo_items(p, 155),
                                           ctcps = op_combo_items(p, 163);
            EXPECT_EQ(std::vector<std::string>({op_res(1201), op_res(1202), op_res(1205)}), nicks);
            EXPECT_EQ(std::vector<std::string>({op_res(1201), op_res(1202), op_res(1203), op_res(1204), op_res(1205)}), quits);
            EXPECT_EQ(std::vector<std::string>({op_res(1201), op_res(1202), op_res(1203)}), ctcps);
            for (int id = 151; id <= 165; id += 2)
                op_choose(p, id, 0);
            SendMessageA(p, WM_COMMAND, IDOK, 0);
        })});
    ini_flush_all();
    // With each list on its default the channel has nothing of its own to say, so its key is
    // removed instead of being written as eight zeros.
    EXPECT_EQ("\x01", op_ini_value("events", "#c"));
    EXPECT_EQ(0, c.w.showJoins);
    // From the options dialog: the defaults, without the default item.
    HWND saved = options_dialog_hwnd;
    // The dialog gets the same handle as the options dialog's, which makes it edit the defaults
    // and not the channel.
    options_dialog_hwnd = c.w.hwnd;
    run(310, dlg_events, (LPARAM)c.w.hwnd, {on("Events", [](HWND p) {
            EXPECT_EQ(op_res(1202), op_combo_items(p, 151)[0]);
            op_choose(p, 155, 3);  // quits hidden
            SendMessageA(p, WM_COMMAND, IDOK, 0);
        })});
    options_dialog_hwnd = saved;
    ini_flush_all();
    // The defaults have no default item, so item 3 of the quits is stored as 3, in the third
    // place.
    EXPECT_EQ("0,0,3,0,0,0,0,0", op_ini_value("events", "default"));
    // The defaults are global and are not put back by TearDown.
    win_default_events[2] = 0;
}

TEST_F(OptionPages, NickListPositionGivesTheFlagSet)
{
    op_FakeChannel c("#n");
    c.w.nickListSide = 1;
    // The result is a set of flags, 0x100 + 0x80 + 0x01, made up from the chosen item and the two
    // boxes clicked below.
    EXPECT_EQ(0x181, run(650, dlg_nicklist_position, (LPARAM)c.w.hwnd, {on("Nick List", [](HWND p) {
                             // A nickListSide of 1 shows as item 2, while the test then picks item
                             // 1, so the position really changes.
                             EXPECT_EQ(2, op_selected(p, 110));
                             EXPECT_FALSE(op_enabled(p, 115));
                             op_choose(p, 110, 1);
                             op_click(p, 111);
                             // 115 can be used only while 111 is checked, so 111 has to be clicked
                             // first.
                             EXPECT_TRUE(op_enabled(p, 115));
                             op_click(p, 115);
                             SendMessageA(p, WM_COMMAND, IDOK, 0);
                         })}));
    EXPECT_EQ(0, run(650, dlg_nicklist_position, (LPARAM)c.w.hwnd,
                     {on("Nick List", [](HWND p) { SendMessageA(p, WM_COMMAND, IDCANCEL, 0); })}));
    // Without a window there is nothing to set and no dialog appears. It is called directly,
    // because a step would wait for a dialog that does not come.
    EXPECT_EQ(0, dlg_run_modal(nullptr, 650, dlg_nicklist_position, 0));
}

TEST_F(OptionPages, ConfirmGroupsFollowTheirAlwaysBoxes)
{
    options_pages_working_load();
    // The next line sets index 3 and means control 105; this check fails if the table's order
    // changes.
    ASSERT_EQ(105, confirm_controls[3].id);
    options_pages_working.confirm[3] = 0;  // asked always by default: its group starts disabled
    run(185, dlg_confirm, (LPARAM)&options_pages_working, {on("Confirm", [](HWND p) {
            for (int id : {102, 103, 104, 106, 107, 108, 110, 111, 112})
                EXPECT_TRUE(op_enabled(p, id)) << id;
            // Box 109 covers its own group and that of 106 to 108, but leaves 102 to 104 alone;
            // those belong to 105.
            op_click(p, 109);
            for (int id : {106, 107, 108, 110, 111, 112})
                EXPECT_FALSE(op_enabled(p, id)) << id;
            EXPECT_TRUE(op_enabled(p, 102));
            op_click(p, 105);
            for (int id : {102, 103, 104})
                EXPECT_FALSE(op_enabled(p, id)) << id;
            // The second click takes the mark off again, and the group becomes usable.
            op_click(p, 109);
            EXPECT_TRUE(op_enabled(p, 106));
            SendMessageA(p, WM_COMMAND, IDCANCEL, 0);
        })});
    // The working copies were loaded by hand here, so they also have to be freed by hand.
    options_pages_working_free();
}

TEST_F(OptionPages, TrayFileWithoutAnIconIsForgotten)
{
    options_pages_working_load();
    // The file exists but holds no icon, so picking it succeeds and only loading the icon fails.
    t.write("noicon.ico", "not an icon");
    picker_fake_answer(1, t.path("noicon.ico").c_str());
    run(785, dlg_tray_settings, (LPARAM)&options_pages_working, {on("Tray", [&](HWND p) {
            beeps.reset();
            op_click(p, 105);
            EXPECT_EQ(1, beeps());
            // The preview must still hold an icon after the failed load.
            EXPECT_NE(nullptr, (HICON)SendDlgItemMessageA(p, 106, STM_GETICON, 0, 0));
            SendMessageA(p, WM_COMMAND, IDOK, 0);
        })});
    picker_fake_answer(0);
    // Even after OK the picked path may not stay, or the tray would be given a file it cannot
    // show.
    EXPECT_STREQ("", options_pages_working.tray_file);
    options_pages_working_free();
}

TEST_F(OptionPages, FingerEditWithoutAFileBeepsAndMarkerShowsItsDefaultColour)
{
    options_pages_working_load();
    // With no file name there is nothing to open for editing, so 103 only beeps.
    options_pages_working.finger_file[0] = 0;
    run(445, dlg_finger_settings, (LPARAM)&options_pages_working, {on("Finger Server", [&](HWND p) {
            beeps.reset();
            op_click(p, 103);
            EXPECT_EQ(1, beeps());
            SendMessageA(p, WM_COMMAND, IDCANCEL, 0);
        })});
    MarkerCopy marker = {};
    // Both values are out of range: colour 20 shows as item 4 and size 0 as item 2. OK then writes
    // back what was shown, colour 4 and size 2 + 1 = 3.
    marker.colour = 20;
    marker.size = 0;
    run(615, dlg_line_marker_proc, (LPARAM)&marker, {on("Line Marker", [](HWND p) {
            EXPECT_EQ(4, op_selected(p, 102));
            EXPECT_EQ(2, op_selected(p, 103));
            SendMessageA(p, WM_COMMAND, IDOK, 0);
        })});
    EXPECT_EQ(4, marker.colour);
    EXPECT_EQ(3, marker.size);
    options_pages_working_free();
}

}  // namespace

namespace {

TEST_F(OptionPages, OnlineTimerResetAndCancelRestoreTheCounters)
{
    option_set(OPT_ONLINE_TIME_SWITCH, 1);
    option_set(OPT_STATUS_CAPTION_SWITCH, 1);
    option_set(OPT_ONLINE_HOURS, 5);
    option_set(OPT_ONLINE_MINUTES, 6);
    option_set(OPT_ONLINE_SECONDS, 7);
    buf_copy(settings_last_reset, "long ago");
    conn->online_hours = 1;
    conn->online_minutes = 2;
    conn->online_seconds = 3;
    run(780, dlg_online_timer, 0, {on("Online Timer", [&](HWND p) {
            // The dialog opens on the total kept in the options, written with two digits each.
            EXPECT_EQ("05:06:07", op_text_of(p, 225));
            EXPECT_EQ("long ago", op_text_of(p, 224));
            op_click(p, 221);  // the connection's time
            // Sends the update message by hand, so the test need not wait for the timer.
            SendMessageA(p, 0x8052, 0, 0);
            EXPECT_EQ("01:02:03", op_text_of(p, 225));
            op_click(p, 223);
            // 223 resets the time being shown, here the connection's, and it does so at once and
            // not only on OK.
            EXPECT_EQ("00:00:00", op_text_of(p, 225));
            EXPECT_EQ(0, conn->online_seconds);
            EXPECT_EQ(7, option_get(OPT_ONLINE_SECONDS));  // the total is left
            SendMessageA(p, WM_COMMAND, IDCANCEL, 0);
        })});
    // The reset had already changed the connection, so Cancel has to write back the values from
    // when the dialog opened.
    EXPECT_EQ(3, conn->online_seconds);
    EXPECT_EQ(2, conn->online_minutes);
    EXPECT_EQ(7, option_get(OPT_ONLINE_SECONDS));
    EXPECT_STREQ("long ago", settings_last_reset);
    EXPECT_EQ(0, option_get(OPT_STATUS_CAPTION_SWITCH));  // the display choice stays
    // The handle is cleared on closing, so nobody sends updates to a window that is gone.
    EXPECT_EQ(nullptr, online_timer_dialog);

    // Reset of the total, then Cancel: the total and its text come back.
    option_set(OPT_STATUS_CAPTION_SWITCH, 1);
    run(780, dlg_online_timer, 0, {on("Online Timer", [&](HWND p) {
            // The switch was set back to 1 above, so this run shows the total, and the same button
            // now clears the options' counters and the reset text.
            op_click(p, 223);
            EXPECT_EQ(0, option_get(OPT_ONLINE_HOURS));
            EXPECT_NE("long ago", std::string(settings_last_reset));
            SendMessageA(p, WM_COMMAND, IDCANCEL, 0);
        })});
    EXPECT_EQ(5, option_get(OPT_ONLINE_HOURS));
    EXPECT_STREQ("long ago", settings_last_reset);

    // The connection's time after the connection is gone reads zero.
    run(780, dlg_online_timer, 0, {on("Online Timer", [&](HWND p) {
            op_click(p, 221);
            conn_destroy(conn);
            // The pointer is dead after the destroy. TearDown goes through conn_list and does not
            // need it.
            conn = nullptr;
            SendMessageA(p, 0x8052, 0, 0);
            EXPECT_EQ("00:00:00", op_text_of(p, 225));
            // Cancel must cope with there being no connection left to give the old counters back
            // to.
            SendMessageA(p, WM_COMMAND, IDCANCEL, 0);
        })});
    // Without a connection the timer does not open.
    beeps.reset();
    // Called directly and without steps, since the connection was destroyed in the run before and
    // no window comes up; the refusal is a result of 0 and one beep.
    EXPECT_EQ(0, dlg_run_modal(nullptr, 780, dlg_online_timer, 0));
    EXPECT_EQ(1, beeps());
}

}  // namespace
