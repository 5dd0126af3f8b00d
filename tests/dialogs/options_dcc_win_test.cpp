// The DCC pages of the options dialog driven in the real dialog: what OK stores from the typed
// numbers and boxes, the automatic-accept question, the receive rules with dialog 20, the
// file-type filter, the trusted senders of dialog 795 and the file server's home folder.
#include "support/picker_fake.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/options.h"
#include "core/settings.h"
#include "dialogs/ask.h"
#include "dialogs/listview.h"
#include "dialogs/options.h"
#include "dialogs/options_dcc.h"
#include "net/dccrules.h"
#include "net/netsettings.h"
#include "net/services.h"
#include "win/dlghelpers.h"
#include "options_fixture.h"

namespace {

std::string dccp_ini(const char *section, const char *key)
{
    char text[BUF_LINE];
    // The default is empty, so a missing key and an empty value look the same to the caller.
    ini_read(section, key, "", text, sizeof text, settings_main_file);
    return text;
}

std::vector<std::string> dccp_lines(const TextLine *list)
{
    std::vector<std::string> out;
    for (; list; list = list->next)
        out.push_back(list->text);
    return out;
}

bool dccp_checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

bool dccp_enabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

void dccp_select(HWND dialog, int id, int index)
{
    HWND combo = GetDlgItem(dialog, id);
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)index, 0);
    // CB_SETCURSEL does not notify the parent, so the message is sent by hand; without it the page
    // would not react to the new choice.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)combo);
}

void dccp_type(HWND dialog, int id, const char *text)
{
    HWND combo = GetDlgItem(dialog, id);
    SetWindowTextA(combo, text);
    // The notification is sent explicitly so that the page updates its buttons as it does when
    // someone types.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_EDITCHANGE), (LPARAM)combo);
}

// A visible dialog of this thread other than the options dialog that has the control.
HWND dccp_find_dialog(int control)
{
    struct Found {
        int control;
        HWND box;
    } found = {control, nullptr};
    // The callback captures nothing, because it has to convert to a plain function pointer; the
    // wanted control and the result travel through the data argument instead. Returning FALSE ends
    // the search at the first match. When no window matches, box stays null, and the steps below
    // use that both to wait for a dialog to open and to tell that it has closed.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            Found *f = (Found *)data;
            if (window != options_dialog_hwnd && IsWindowVisible(window) && GetDlgItem(window, f->control)) {
                f->box = window;
                return FALSE;
            }
            return TRUE;
        },
        (LPARAM)&found);
    return found.box;
}

// The rule texts of list view 564, in order.
std::vector<std::string> dccp_rules_shown(HWND dialog)
{
    HWND list = GetDlgItem(dialog, 564);
    std::vector<std::string> out;
    for (int i = 0; i < lv_count(list); i++) {
        char text[BUF_PATH];
        // Subitem 1 holds the whole rule text, with its EXTDIR part and whatever follows.
        lv_get_text(list, i, text, 1);
        out.push_back(text);
    }
    return out;
}

// Adds known DCC settings to the options dialog fixture. The member initialisers copy the current
// globals when the object is constructed, before SetUp changes them, and TearDown writes those
// copies back.
struct OptionsDcc : OptionsDialog {
    std::string home = settings_fserve_home, welcome = settings_fserve_welcome;
    int warn_dcc = settings_warn_dcc, warn_fserve = settings_warn_fserve;
    DccServerSettings server = dcc_server_settings;
    int server_on = dcc_server_enabled;
    std::string in, pics, text;

    void SetUp() override
    {
        // The base set-up comes first, because the paths below are built on its temporary folder.
        OptionsDialog::SetUp();
        trace_notes_clear();
        picker_fake_answer(0);
        in = t.folder + "in\\";
        pics = t.folder + "pics\\";
        text = t.folder + "text\\";
        for (const char *f : {"in", "pics", "text", "share"})
            std::filesystem::create_directories(t.native(f));
        list_free(&dcc_rules);
        // The default rule comes first and the tests count on this order: row 0 is the default,
        // row 1 *.jpg and row 2 *.txt.
        for (const std::string &r : {"defaultEXTDIR:" + in, "*.jpgEXTDIR:" + pics, "*.txtEXTDIR:" + text})
            dcc_rules = list_append(dcc_rules, r.c_str(), 0);
        list_free(&dcc_trusted_list);
        list_free(&settings_dcc_accept);
        list_free(&settings_dcc_ignore);
        settings_dcc_accept = list_append(nullptr, "*.jpg", 0);
        settings_dcc_ignore = list_append(nullptr, "*.exe", 0);
        settings_fserve_home[0] = settings_fserve_welcome[0] = 0;
        settings_warn_dcc = settings_warn_fserve = 1;
        dcc_server_enabled = 0;
        dcc_server_settings = {59, 1, 1, 1, 1};
    }
    void TearDown() override
    {
        list_free(&dcc_rules);
        list_free(&dcc_trusted_list);
        list_free(&settings_dcc_accept);
        list_free(&settings_dcc_ignore);
        dcc_options_working_free();
        buf_copy(settings_fserve_home, home.c_str());
        buf_copy(settings_fserve_welcome, welcome.c_str());
        settings_warn_dcc = warn_dcc;
        settings_warn_fserve = warn_fserve;
        dcc_server_settings = server;
        dcc_server_enabled = server_on;
        OptionsDialog::TearDown();
    }
    // Opens the dialog, lets step work on it and closes it with the given button. Stored values
    // can be checked as soon as this returns, because the dialog is gone by then.
    void run_and_close(std::function<void(HWND)> step, int close = IDOK)
    {
        run(0, {[step, close](HWND d) {
            step(d);
            // Posted rather than sent, so that the step has returned before the dialog starts to
            // close.
            PostMessageA(d, WM_COMMAND, close, 0);
            return true;
        }});
        EXPECT_EQ(nullptr, options_dialog_hwnd);
    }
};

TEST_F(OptionsDcc, TypedNumbersAreStoredWithinTheirBoundsAndWarningsAtOnce)
{
    struct Typed {
        int id;
        const char *text;
        OptionKey key;
        int stored;
    };
    // The first round goes below each minimum, apart from 546, whose 90 is kept. The second covers
    // the upper limit of 521, where 25 becomes 20, a negative 527, which becomes 0, and a plain
    // 61.
    const std::vector<std::vector<Typed>> rounds = {
        {{544, "3", OPT_DCC_TIMEOUT_GET, 5},
         {546, "90", OPT_DCC_TIMEOUT_SEND, 90},
         {548, "0", OPT_DCC_TIMEOUT_CHAT, 5},
         {550, "0", OPT_FSERVE_LIMIT, 1},
         {519, "0", OPT_FSERVE_MAX_SESSIONS, 1},
         {521, "0", OPT_FSERVE_MAX_GETS, 1},
         {527, "100", OPT_DCC_MAX_CPS, 512}},
        {{521, "25", OPT_FSERVE_MAX_GETS, 20}, {527, "-1", OPT_DCC_MAX_CPS, 0}, {544, "61", OPT_DCC_TIMEOUT_GET, 61}},
    };
    for (const std::vector<Typed> &round : rounds) {
        run_and_close([&](HWND d) {
            for (const Typed &typed : round)
                SetDlgItemTextA(d, typed.id, typed.text);
            options_click(d, 552);
            options_click(d, 553);
            options_click(d, 512);
            dccp_select(d, 506, 2);
        });
        for (const Typed &typed : round)
            EXPECT_EQ(typed.stored, option_get(typed.key)) << typed.id << " " << typed.text;
    }
    // The boxes flip once per round: two rounds put the warning and passive switch back.
    EXPECT_EQ("on", dccp_ini("warn", "dcc"));
    EXPECT_EQ(1, settings_warn_dcc);
    EXPECT_EQ(0, option_get(OPT_DCC_PASSIVE));
    EXPECT_EQ(2, option_get(OPT_DCC_CHAT_REQUESTS));
    EXPECT_EQ(2, option_get(OPT_DCC_GET_TARGET_SWITCH));
    // A third run starts with both warnings on, so one click on each box must leave "off" in the
    // file and 0 in memory.
    run_and_close([](HWND d) {
        options_click(d, 552);
        options_click(d, 526);
    });
    EXPECT_EQ("off", dccp_ini("warn", "dcc"));
    EXPECT_EQ("off", dccp_ini("warn", "fserve"));
    EXPECT_EQ(0, settings_warn_fserve);
}

TEST_F(OptionsDcc, AutomaticAcceptAsksAndOnlyYesKeepsIt)
{
    option_set(OPT_DCC_SEND_REQUESTS, 0);
    // No comes first: it leaves the option at 0, so the run that answers Yes starts from the same
    // state.
    for (int answer : {7, 6}) {
        // Each step works on the open dialog. It returns false while the window it needs has not
        // opened or closed yet, and true once its work is done.
        run(0, {[](HWND d) {
                    // The click opens a modal question and would not return until that is
                    // answered, so it has to be posted; the next step does the answering.
                    PostMessageA(GetDlgItem(d, 503), BM_CLICK, 0, 0);
                    return true;
                },
                [answer](HWND d) {
                    // Dialog 800 has Yes (6) and No (7).
                    HWND box = dccp_find_dialog(7);
                    if (!box || !GetDlgItem(box, 6))
                        return false;
                    PostMessageA(box, WM_COMMAND, answer, 0);
                    return true;
                },
                [answer](HWND d) {
                    if (dccp_find_dialog(7))
                        return false;
                    // After No the choice has gone back from 503 to 501, before OK is pressed.
                    EXPECT_EQ(answer == 6, dccp_checked(d, 503));
                    EXPECT_EQ(answer == 7, dccp_checked(d, 501));
                    PostMessageA(d, WM_COMMAND, IDOK, 0);
                    return true;
                }});
        EXPECT_EQ(answer == 6 ? 1 : 0, option_get(OPT_DCC_SEND_REQUESTS)) << answer;
    }
}

TEST_F(OptionsDcc, TheDefaultRuleIsEditedButNeverRemovedRenamedOrMoved)
{
    const std::string moved = t.folder + "share\\";
    // Written inside one step and checked after the dialog has closed; -1 would show that the step
    // never got that far.
    auto disabled_masks = std::make_shared<int>(-1);
    run(0, {[&](HWND d) {
                HWND list = GetDlgItem(d, 564);
                EXPECT_EQ((std::vector<std::string>{"defaultEXTDIR:" + in, "*.jpgEXTDIR:" + pics,
                                                    "*.txtEXTDIR:" + text}),
                          dccp_rules_shown(d));
                // Nothing selected: Edit, Remove, Up and Down beep.
                for (int id : {566, 567, 568, 569})
                    options_click(d, id);
                // The count runs on from the start of the test: four here, then three more for the
                // default rule make the 7 expected below.
                EXPECT_EQ(4, beeps());
                // The default rule: Remove, Up and Down beep.
                lv_select(list, 0);
                for (int id : {567, 568, 569})
                    options_click(d, id);
                EXPECT_EQ(7, beeps());
                // The second item does not move above it.
                lv_select(list, 1);
                options_click(d, 568);
                // Up on the second item is ignored without a beep, so the count stays and the
                // order is unchanged.
                EXPECT_EQ(7, beeps());
                EXPECT_EQ("*.jpgEXTDIR:" + pics, dccp_rules_shown(d)[1]);
                lv_select(list, 2);
                options_click(d, 568);
                EXPECT_EQ("*.txtEXTDIR:" + text, dccp_rules_shown(d)[1]);
                // The selection follows the moved rule to its new row.
                EXPECT_EQ(1, lv_get_selected(list));
                lv_select(list, 0);
                // The picker is given its answer beforehand; it is used when the folder button of
                // the rule dialog is pressed in the next step.
                picker_fake_answer(1, moved.c_str());
                PostMessageA(GetDlgItem(d, 566), BM_CLICK, 0, 0);
                return true;
            },
            [disabled_masks](HWND d) {
                HWND rule = dccp_find_dialog(130);
                if (!rule)
                    return false;
                *disabled_masks = !IsWindowEnabled(GetDlgItem(rule, 130));
                // Text put into the mask field of the default rule must have no effect: the rule
                // is still called default in the list checked at the end.
                SetDlgItemTextA(rule, 130, "*.exe");
                SendMessageA(GetDlgItem(rule, 131), BM_CLICK, 0, 0);
                PostMessageA(rule, WM_COMMAND, IDOK, 0);
                return true;
            },
            [](HWND d) {
                if (dccp_find_dialog(130))
                    return false;
                PostMessageA(GetDlgItem(d, 565), BM_CLICK, 0, 0);
                return true;
            },
            [](HWND d) {
                HWND rule = dccp_find_dialog(130);
                if (!rule)
                    return false;
                // An empty mask and the default rule's name are refused.
                const int before = BeepCount::count();
                // Each refusal beeps once and leaves the dialog open, so the same window can take
                // the next text and finally a valid one.
                for (const char *masks : {"", "  ", "Default"}) {
                    SetDlgItemTextA(rule, 130, masks);
                    SendMessageA(rule, WM_COMMAND, IDOK, 0);
                }
                EXPECT_EQ(before + 3, BeepCount::count());
                SetDlgItemTextA(rule, 130, "*.exe more");
                PostMessageA(rule, WM_COMMAND, IDOK, 0);
                return true;
            },
            [](HWND d) {
                if (dccp_find_dialog(130))
                    return false;
                PostMessageA(d, WM_COMMAND, IDOK, 0);
                return true;
            }});
    EXPECT_EQ(1, *disabled_masks);
    // The new rule starts with the default folder in effect, not the one edited on the page.
    EXPECT_EQ((std::vector<std::string>{"defaultEXTDIR:" + moved, "*.txtEXTDIR:" + text, "*.jpgEXTDIR:" + pics,
                                        "*.exeEXTDIR:" + in}),
              dccp_lines(dcc_rules));
    EXPECT_NE(std::string::npos, t.read("quib.ini").find("*.exeEXTDIR:"));
}

TEST_F(OptionsDcc, FileTypesAreAddedByTheirFirstWordAndEachModeKeepsItsList)
{
    option_set(OPT_DCC_IGNORE_OPTION, 9);
    // The minutes are not touched in the dialog, yet OK stores 3, because 400 lies outside the
    // accepted range.
    option_set(OPT_DCC_IGNORE_MINUTES, 400);
    run_and_close([&](HWND d) {
        // An unknown mode reads 1: the accept list.
        EXPECT_EQ(1, options_combo_selection(d, 573));
        dccp_type(d, 574, "*.exe more");
        // A type not yet in the shown list can be added but not removed. Once it is in, the two
        // buttons swap, even when it is typed in another case.
        EXPECT_TRUE(dccp_enabled(d, 579));
        EXPECT_FALSE(dccp_enabled(d, 580));
        options_click(d, 579);
        dccp_type(d, 574, "*.EXE");
        EXPECT_FALSE(dccp_enabled(d, 579));
        EXPECT_TRUE(dccp_enabled(d, 580));
        // The ignore list is shown on its own; mode 0 shows none.
        dccp_select(d, 573, 2);
        // Still one entry: the *.exe added a moment ago went to the accept list and not to this
        // one.
        EXPECT_EQ(1, SendDlgItemMessageA(d, 574, CB_GETCOUNT, 0, 0));
        dccp_select(d, 573, 0);
        EXPECT_FALSE(dccp_enabled(d, 574));
        EXPECT_FALSE(dccp_enabled(d, 579));
        // The mode selected when the dialog closes is the one stored, so this also sets up the 2
        // expected below.
        dccp_select(d, 573, 2);
        dccp_type(d, 574, "*.exe");
        options_click(d, 580);
        dccp_type(d, 574, "*.com");
        options_click(d, 579);
    });
    EXPECT_EQ(2, option_get(OPT_DCC_IGNORE_OPTION));
    EXPECT_EQ((std::vector<std::string>{"*.jpg", "*.exe"}), dccp_lines(settings_dcc_accept));
    EXPECT_EQ((std::vector<std::string>{"*.com"}), dccp_lines(settings_dcc_ignore));
    EXPECT_EQ(3, option_get(OPT_DCC_IGNORE_MINUTES));
}

TEST_F(OptionsDcc, TrustedSendersAreCompletedAndStoredOnlyByOk)
{
    // Cancel goes first, so the second run starts from an empty list again and repeats the same
    // edits, this time closed with OK.
    for (int close : {IDCANCEL, IDOK}) {
        run(0, {[](HWND d) {
                    PostMessageA(GetDlgItem(d, 507), BM_CLICK, 0, 0);
                    return true;
                },
                [this](HWND d) {
                    HWND trust = dccp_find_dialog(104);
                    if (!trust)
                        return false;
                    // Four tries give two entries and one beep: "bob!*" is completed to "bob!*@*",
                    // "friends more" keeps its first word, and the third repeats the first entry
                    // in another case.
                    for (const char *typed : {"bob!*", "friends more", "BOB!*@*", ""}) {
                        SetDlgItemTextA(trust, 101, typed);
                        SendMessageA(GetDlgItem(trust, 102), BM_CLICK, 0, 0);
                    }
                    EXPECT_EQ(1, beeps());
                    HWND combo = GetDlgItem(trust, 101);
                    EXPECT_EQ(2, SendMessageA(combo, CB_GETCOUNT, 0, 0));
                    // Remove takes the selected entry and selects its neighbour.
                    SetDlgItemTextA(trust, 101, "zed!*@*");
                    SendMessageA(GetDlgItem(trust, 102), BM_CLICK, 0, 0);
                    SendMessageA(GetDlgItem(trust, 103), BM_CLICK, 0, 0);
                    // zed!*@* was the third entry, at index 2; with it gone, the last remaining
                    // entry at index 1 is selected.
                    EXPECT_EQ(1, SendMessageA(combo, CB_GETCURSEL, 0, 0));
                    // With nothing selected Remove has nothing to take and beeps, which makes two
                    // beeps in this run.
                    SendMessageA(combo, CB_SETCURSEL, (WPARAM)-1, 0);
                    SendMessageA(GetDlgItem(trust, 103), BM_CLICK, 0, 0);
                    EXPECT_EQ(2, beeps());
                    SendMessageA(GetDlgItem(trust, 104), BM_CLICK, 0, 0);
                    // The inner dialog is closed with OK in both runs, so the run that cancels the
                    // outer one shows that its result is only held until the options are accepted.
                    PostMessageA(trust, WM_COMMAND, IDOK, 0);
                    return true;
                },
                [close](HWND d) {
                    if (dccp_find_dialog(104))
                        return false;
                    PostMessageA(d, WM_COMMAND, close, 0);
                    return true;
                }});
        if (close == IDCANCEL) {
            EXPECT_EQ(nullptr, dcc_trusted_list);
            EXPECT_EQ(0, option_get(OPT_DCC_TRUSTED_ONLY));
        }
        // The steps expect exact totals, so the second run has to start from zero beeps.
        beeps.reset();
    }
    EXPECT_EQ((std::vector<std::string>{"bob!*@*", "friends"}), dccp_lines(dcc_trusted_list));
    EXPECT_EQ(1, option_get(OPT_DCC_TRUSTED_ONLY));
    EXPECT_EQ("bob!*@*", dccp_ini("trusted", "n0"));
    EXPECT_EQ("friends", dccp_ini("trusted", "n1"));
}

TEST_F(OptionsDcc, TheHomeFolderIsKeptOnlyAfterYesAndStoredRelative)
{
    const std::string share = t.folder + "share\\";
    // The refusal goes first, while no folder is set; after it the setting must still be empty.
    for (int answer : {ASK_NO, IDOK}) {
        picker_fake_answer(1, share.c_str());
        // The picker returns the folder without a window, but the question that follows is modal,
        // which is why the click is posted and a later step gives the answer.
        run(0, {[](HWND d) {
                    PostMessageA(GetDlgItem(d, 523), BM_CLICK, 0, 0);
                    return true;
                },
                [answer](HWND d) {
                    HWND box = dccp_find_dialog(ASK_PROMPT);
                    if (!box)
                        return false;
                    PostMessageA(box, WM_COMMAND, answer, 0);
                    return true;
                },
                [](HWND d) {
                    if (dccp_find_dialog(ASK_PROMPT))
                        return false;
                    PostMessageA(d, WM_COMMAND, IDOK, 0);
                    return true;
                }});
        EXPECT_EQ(answer == IDOK ? share : "", settings_fserve_home) << answer;
    }
    // Memory holds the full path, while the file gets only the part below the temporary folder.
    EXPECT_EQ("share\\", dccp_ini("fileserver", "homedir"));
    // A folder shown is cleared by the button.
    run_and_close([](HWND d) { options_click(d, 523); });
    // The same button clears the folder when one is set, and no question has to be answered this
    // time.
    EXPECT_EQ("", std::string(settings_fserve_home));
    EXPECT_EQ("", dccp_ini("fileserver", "homedir"));
}

TEST_F(OptionsDcc, CancelLeavesTheSettingsAndTheFileAsTheyWere)
{
    // The file starts with known contents, so the comparison after Cancel covers its whole text.
    t.write("quib.ini", "[warn]\r\ndcc=on\r\n");
    const std::string before = t.read("quib.ini");
    run_and_close(
        [](HWND d) {
            SetDlgItemTextA(d, 544, "99");
            options_click(d, 552);
            // The page loses the *.txt rule here, but the live list must still count three
            // afterwards.
            lv_select(GetDlgItem(d, 564), 2);
            options_click(d, 567);
            dccp_type(d, 574, "*.zip");
            options_click(d, 579);
            options_click(d, 588);
        },
        IDCANCEL);
    EXPECT_EQ(before, t.read("quib.ini"));
    EXPECT_EQ(3, list_count(dcc_rules));
    EXPECT_EQ((std::vector<std::string>{"*.jpg"}), dccp_lines(settings_dcc_accept));
    // 60 is the value from before the dialog was opened; the typed 99 must not reach the option.
    EXPECT_EQ(60, option_get(OPT_DCC_TIMEOUT_GET));
    EXPECT_EQ(0, dcc_server_enabled);
}

}  // namespace
