// The perform dialog on its working copy and the networks dialog that feeds its network box.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/textline.h"
#include "dialogs/performdlg.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "play_fixture.h"
#include "support/beep_count.h"

namespace performdlg_tests {
namespace {

// Drives the perform dialog, and the networks dialog it opens, through scripted steps and checks
// what ends up in the working copy, the live list and perform.ini. A test first calls start, which
// fills the live list and loads the copy from it, then lets play_dialogs run perform_dialog_run
// while the DialogPlay steps act on whichever dialog is up. The dialogs work on process-wide state
// (settings paths, servers_list, perform_list and the options), so SetUp points it at a temporary
// folder and TearDown puts it back. Results gathered inside the steps are compared after the
// dialog has returned.
struct PerformDialogTest : ::testing::Test {
    IniTemp temp{"performdlg"};
    char saved_main[BUF_PATH], saved_folder[BUF_PATH], saved_servers[BUF_PATH];
    TextLine *saved_perform = nullptr;
    PerformCopy copy{nullptr, 0};
    // Made after the options are reset, which would turn its beep option off again.
    std::optional<BeepCount> beep_count;

    void SetUp() override
    {
        buf_copy(saved_main, settings_main_file);
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_servers, settings_servers_file);
        buf_copy(settings_main_file, temp.path("quib.ini").c_str());
        buf_copy(settings_folder, temp.folder.c_str());
        buf_copy(settings_servers_file, temp.path("servers.ini").c_str());
        // Three networks feed the networks dialog. The group "zeta" is written in lower case on
        // purpose: the dialog is expected to list it as "Zeta", sorted after LocalNet and
        // OtherNet.
        temp.write("servers.ini", "[servers]\r\n"
                                  "n0=LocalSERVER:127.0.0.1:6667GROUP:LocalNet\r\n"
                                  "n1=ZSERVER:z.example.org:6667GROUP:zeta\r\n"
                                  "n2=OSERVER:o.example.org:6667GROUP:OtherNet\r\n");
        list_free(&servers_list);
        // The live list is set aside by pointer, not freed, so the test can build and free a list
        // of its own.
        saved_perform = perform_list;
        perform_list = nullptr;
        options_reset_defaults();
        beep_count.emplace();
    }
    void TearDown() override
    {
        perform_copy_free(&copy);
        // The order matters: the test's list is freed while perform_list still points to it.
        // Restoring the saved pointer first would free the saved list and leak the test's.
        list_free(&perform_list);
        perform_list = saved_perform;
        list_free(&servers_list);
        ini_cache_drop_all();
        // The counter goes before the final option reset, so that the options end at their
        // defaults whatever the counter changed.
        beep_count.reset();
        buf_copy(settings_main_file, saved_main);
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_servers_file, saved_servers);
        options_reset_defaults();
    }
    // Each entry has the form "network,command", as in "LocalNet,/a". Call it once, before the
    // dialog runs.
    void start(std::initializer_list<const char *> entries, int on)
    {
        for (const char *e : entries)
            perform_list = list_append(perform_list, e, 0);
        option_set(OPT_PERFORM_ON, on);
        // Loaded last, after the live list and the switch are in place, so the copy starts from
        // both.
        perform_copy_load(&copy);
    }
    static std::vector<std::string> texts(TextLine *list)
    {
        std::vector<std::string> out;
        for (TextLine *l = list; l; l = l->next)
            out.push_back(l->text);
        return out;
    }
    static std::vector<std::string> items(HWND box, bool combo)
    {
        std::vector<std::string> out;
        int n = (int)SendMessageA(box, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; i++) {
            // LB_GETTEXT and CB_GETLBTEXT take no buffer size, so an item must fit in 255
            // characters plus the terminator.
            char t[256] = "";
            SendMessageA(box, combo ? CB_GETLBTEXT : LB_GETTEXT, i, (LPARAM)t);
            out.push_back(t);
        }
        return out;
    }
    static int index_of(HWND box, const char *name)
    {
        // A start index of -1 searches from the first item. The match covers the whole string but
        // ignores case, and the result is CB_ERR (-1) when nothing matches.
        return (int)SendMessageA(box, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)name);
    }
    // Picks a network in box 102 the way a user's click does.
    static void choose(HWND d, const char *name)
    {
        HWND box = GetDlgItem(d, 102);
        // CB_SETCURSEL does not raise CBN_SELCHANGE by itself, so the notification has to follow
        // by hand. An index of -1 would clear the selection.
        SendMessageA(box, CB_SETCURSEL, (WPARAM)index_of(box, name), 0);
        // Posted, not sent, so choose returns before the dialog has reacted. Text in box 105 that
        // depends on the new network must be read in a later step.
        PostMessageA(d, WM_COMMAND, MAKEWPARAM(102, CBN_SELCHANGE), (LPARAM)box);
    }
};

// A network added from the servers list gets the typed commands, blanks collapsed; OK makes the
// copy, committing it makes perform.ini and the switch.
TEST_F(PerformDialogTest, AddedNetworkKeepsItsCommandsAndCommitWritesThem)
{
    start({}, 0);
    std::vector<std::string> offered, shown_networks;
    DialogPlay play{{{"Perform",
                      [&](HWND d) {
                          shown_networks = items(GetDlgItem(d, 102), true);
                          play_check(d, 101, true);
                          play_click(d, 103);
                      }},
                     {"Networks",
                      [&](HWND d) {
                          HWND list = GetDlgItem(d, 101);
                          offered = items(list, false);
                          // Index -1 applies to the whole multiple-selection list, which clears
                          // any selection before the single item is picked.
                          SendMessageA(list, LB_SETSEL, FALSE, -1);
                          SendMessageA(list, LB_SETSEL, TRUE, 0);  // LocalNet, sorted first
                          play_click(d, IDOK);
                      }},
                     {"Perform", [&](HWND d) {
                          EXPECT_EQ("LocalNet", play_text(d, 102));
                          // The input covers three cases: the doubled blank shrinks to one, the
                          // empty line yields no entry, and "  /mode   $me +x  " becomes
                          // "LocalNet,/mode $me +x".
                          SetDlgItemTextA(d, 105, "/join  #auto\r\n\r\n  /mode   $me +x  ");
                          play_click(d, IDOK);
                      }}}};
    EXPECT_EQ(1, play_dialogs(play, [&] { return perform_dialog_run(nullptr, &copy); }));
    // Counts the steps that ran. Without it, expectations inside a step that was never reached
    // would go unnoticed.
    EXPECT_EQ(3u, play.done);
    EXPECT_EQ((std::vector<std::string>{"All Networks", "Other Networks"}), shown_networks);
    EXPECT_EQ((std::vector<std::string>{"LocalNet", "OtherNet", "Zeta"}), offered);
    EXPECT_EQ((std::vector<std::string>{"LocalNet,/join #auto", "LocalNet,/mode $me +x"}), texts(copy.list));
    EXPECT_EQ(1, copy.on);
    EXPECT_EQ(nullptr, perform_list);  // not live before the options dialog's OK
    EXPECT_EQ(0, option_get(OPT_PERFORM_ON));

    // ASSERT stops the test here, since the checks below mean nothing if the commit failed.
    ASSERT_EQ(1, perform_copy_commit(&copy));
    EXPECT_EQ(texts(copy.list), texts(perform_list));
    EXPECT_NE(perform_list, copy.list);  // the dialog keeps a copy of its own
    EXPECT_EQ(1, option_get(OPT_PERFORM_ON));
    std::string file = temp.read("perform.ini");
    EXPECT_NE(std::string::npos, file.find("LocalNet,/join #auto")) << file;
}

// An ordinary network whose commands are all deleted remains as a bare "LocalNet" entry without a
// comma, while All Networks and Other Networks leave no entry once empty.
TEST_F(PerformDialogTest, EmptiedNetworkStaysListedAndSpecialNetworksVanish)
{
    start({"LocalNet,/a", "All Networks,/b", "Other Networks,/c"}, 1);
    DialogPlay play{{{"Perform", [&](HWND d) { choose(d, "LocalNet"); }},
                     {"Perform",
                      [&](HWND d) {
                          EXPECT_EQ("/a\r\n", play_text(d, 105));
                          // Blanks and a line break only, which must count as no commands.
                          // Choosing another network next has to store this edit for LocalNet.
                          SetDlgItemTextA(d, 105, "  \r\n");
                          choose(d, "All Networks");
                      }},
                     {"Perform",
                      [&](HWND d) {
                          EXPECT_EQ("/b\r\n", play_text(d, 105));
                          SetDlgItemTextA(d, 105, "");
                          choose(d, "Other Networks");
                      }},
                     {"Perform", [&](HWND d) {
                          SetDlgItemTextA(d, 105, "");
                          // No selection change follows the last edit, so OK itself must store the
                          // text of box 105.
                          play_click(d, IDOK);
                      }}}};
    EXPECT_EQ(1, play_dialogs(play, [&] { return perform_dialog_run(nullptr, &copy); }));
    EXPECT_EQ(4u, play.done);
    EXPECT_EQ(std::vector<std::string>{"LocalNet"}, texts(copy.list));
}

TEST_F(PerformDialogTest, RemoveRefusesTheSpecialNetworks)
{
    start({"LocalNet,/a", "Zeta,/z"}, 1);
    std::vector<std::string> after;
    // Starts at -1 so that a step that never ran cannot pass for a count of zero beeps.
    int beeps_after_special = -1;
    DialogPlay play{{{"Perform",
                      [&](HWND d) {
                          choose(d, "All Networks");
                          play_click(d, 104);
                      }},
                     {"Perform",
                      [&](HWND d) {
                          // Read before Zeta is removed, so the one expected beep belongs to the
                          // refused removal of All Networks.
                          beeps_after_special = (*beep_count)();
                          choose(d, "Zeta");
                      }},
                     {"Perform", [&](HWND d) { play_click(d, 104); }},
                     {"Perform", [&](HWND d) {
                          after = items(GetDlgItem(d, 102), true);
                          EXPECT_EQ("LocalNet", play_text(d, 102));  // the nearest item above
                          EXPECT_EQ("/a\r\n", play_text(d, 105));
                          play_click(d, IDOK);
                      }}}};
    EXPECT_EQ(1, play_dialogs(play, [&] { return perform_dialog_run(nullptr, &copy); }));
    EXPECT_EQ(1, beeps_after_special);
    EXPECT_EQ((std::vector<std::string>{"All Networks", "LocalNet", "Other Networks"}), after);
    // Zeta's command goes with the network, and LocalNet's entry is untouched.
    EXPECT_EQ(std::vector<std::string>{"LocalNet,/a"}, texts(copy.list));
}

// The networks dialog offers only names the box does not hold yet; Cancel of the perform
// dialog leaves the working copy as it was, whatever was edited.
TEST_F(PerformDialogTest, NetworksNeverOfferedTwiceAndCancelKeepsTheCopy)
{
    start({"LocalNet,/a", "zeta,/z"}, 0);
    std::vector<std::string> offered;
    DialogPlay play{{{"Perform",
                      [&](HWND d) {
                          choose(d, "LocalNet");
                      }},
                     {"Perform",
                      [&](HWND d) {
                          // An edit that must not survive: opening the networks dialog and then
                          // cancelling both dialogs has to leave "LocalNet,/a" in the copy.
                          SetDlgItemTextA(d, 105, "/changed");
                          play_click(d, 103);
                      }},
                     {"Networks",
                      [&](HWND d) {
                          offered = items(GetDlgItem(d, 101), false);
                          play_click(d, IDCANCEL);
                      }},
                     {"Perform", [&](HWND d) { play_click(d, IDCANCEL); }}}};
    // The run returns 0 after Cancel, where OK gives 1 in the other tests.
    EXPECT_EQ(0, play_dialogs(play, [&] { return perform_dialog_run(nullptr, &copy); }));
    EXPECT_EQ(4u, play.done);
    // "zeta" in the box and "Zeta" in the servers list differ: only exact names are held.
    EXPECT_EQ((std::vector<std::string>{"OtherNet", "Zeta"}), offered);
    EXPECT_EQ((std::vector<std::string>{"LocalNet,/a", "zeta,/z"}), texts(copy.list));
}

}  // namespace
}  // namespace performdlg_tests
