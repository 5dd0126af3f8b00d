// The channels folder's small dialogs: the entry they build from their boxes and the folder
// name a rename gives.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "dialogs/chantools.h"
#include "dialogs/services.h"
#include "irc/engine_fixture.h"
#include "play_fixture.h"
#include "support/beep_count.h"

namespace chanfolder_win_tests {
namespace {

std::vector<std::string> combo_items(HWND dialog, int id)
{
    std::vector<std::string> out;
    int n = (int)SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        char text[512] = "";
        SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, (WPARAM)i, (LPARAM)text);
        out.push_back(text);
    }
    return out;
}

std::string caption_of(HWND d)
{
    char text[256] = "";
    GetWindowTextA(d, text, sizeof text);
    return text;
}

struct ChanFolderDialogs : EngineTest {
    IniTemp temp{"chanfolderwin"};
    char saved_main[BUF_PATH];
    void SetUp() override
    {
        EngineTest::SetUp();
        res_set_string_loader(nullptr);
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_main_file, temp.path("quib.ini").c_str());
        folder("n0=#a,,,,,,Fav\nn1=#b,,,,,,\"Work\"\nn2=#c\n");
    }
    void TearDown() override
    {
        buf_copy(settings_main_file, saved_main);
        ini_cache_drop_all();
        EngineTest::TearDown();
    }
    void folder(const std::string &lines)
    {
        temp.write("quib.ini", "[chanfolder]\n" + lines);
        ini_cache_drop_all();
    }
    // Runs the entry dialog on the entry; its result, the entry left in *entry.
    int entry_dialog(DialogPlay &play, int mode, std::string *entry)
    {
        char text[BUF_LINE];
        buf_copy(text, entry->c_str());
        int r = play_dialogs(play, [&] { return chanfolder_system_ui()->entry(nullptr, mode, text, conn); });
        *entry = text;
        EXPECT_EQ(play.steps.size(), play.done);
        return r;
    }
};

TEST_F(ChanFolderDialogs, TheEntryDialogShowsTheEntryAndBuildsItBack)
{
    std::string caption, channel, description, key, folder_text;
    std::vector<std::string> networks, folders;
    bool join = false, minimised = true;
    DialogPlay play{{{"Edit Channel", [&](HWND d) {
                          caption = caption_of(d);
                          channel = play_text(d, 101);
                          description = play_text(d, 102);
                          key = play_text(d, 103);
                          networks = combo_items(d, 104);
                          join = play_checked(d, 105);
                          minimised = play_checked(d, 106);
                          folders = combo_items(d, 109);
                          folder_text = play_text(d, 109);
                          // Removing the selected network selects the one before it.
                          SendDlgItemMessageA(d, 104, CB_SETCURSEL, 1, 0);
                          SendMessageA(d, WM_COMMAND, MAKEWPARAM(108, BN_CLICKED), 0);
                          SetDlgItemTextA(d, 102, "say \"hi\", all");
                          SetDlgItemTextA(d, 109, "New, \"one\"\\x");
                          play_check(d, 105, false);
                          play_check(d, 106, true);
                          play_click(d, IDOK);
                      }}}};
    std::string entry = "#chat,\"a, b\",sekrit,\"NetA,NetB\",2,,\"Fav\"";
    EXPECT_EQ(1, entry_dialog(play, CHANFOLDER_ENTRY_EDIT, &entry));
    EXPECT_EQ("Edit Channel", caption);
    EXPECT_EQ("#chat", channel);
    EXPECT_EQ("a, b", description);
    EXPECT_EQ("sekrit", key);
    EXPECT_EQ((std::vector<std::string>{"NetA", "NetB"}), networks);
    EXPECT_TRUE(join);  // any non-zero number
    EXPECT_FALSE(minimised);
    EXPECT_EQ((std::vector<std::string>{"Fav", "Work"}), folders);
    EXPECT_EQ("Fav", folder_text);
    EXPECT_EQ("#chat,\"say hi , all\",sekrit,\"NetA\",,1,\"New one x\"", entry);
}

TEST_F(ChanFolderDialogs, AnEmptyChannelBeepsAndStaysAndNetworksFallBackToAll)
{
    BeepCount beeps;
    std::vector<std::string> before, after;
    std::string still;
    DialogPlay play{{{"Add Channel",
                      [&](HWND d) {
                          before = combo_items(d, 104);
                          SendDlgItemMessageA(d, 104, CB_SETCURSEL, 0, 0);
                          SendMessageA(d, WM_COMMAND, MAKEWPARAM(108, BN_CLICKED), 0);
                          after = combo_items(d, 104);
                          SetDlgItemTextA(d, 101, " , ");
                          play_click(d, IDOK);
                      }},
                     {"Add Channel", [&](HWND d) {
                          still = caption_of(d);
                          SetDlgItemTextA(d, 101, "quiet room");
                          play_click(d, IDOK);
                      }}}};
    std::string entry = "x,,,OnlyNet";
    EXPECT_EQ(1, entry_dialog(play, CHANFOLDER_ENTRY_ADD, &entry));
    EXPECT_EQ(std::vector<std::string>{"OnlyNet"}, before);
    EXPECT_EQ(std::vector<std::string>{"All Networks"}, after);
    EXPECT_EQ(1, beeps.count());
    EXPECT_EQ("#quiet", entry);

    // Cancel leaves the entry as it was.
    DialogPlay cancel{{{"Add Channel", [&](HWND d) { play_click(d, IDCANCEL); }}}};
    EXPECT_EQ(0, entry_dialog(cancel, CHANFOLDER_ENTRY_ADD, &entry));
    EXPECT_EQ("#quiet", entry);
}

TEST_F(ChanFolderDialogs, AddingFromOutsideWritesTheFirstFreeKeyOnOk)
{
    connected();
    buf_copy(conn->network, "LocalNet");
    folder("n0=#a\nn1=#b\nn3=#d\n");
    std::string shown;
    DialogPlay play{{{"Add Channel", [&](HWND d) {
                          shown = play_text(d, 102) + "|" + combo_items(d, 104).at(0);
                          play_click(d, IDOK);
                      }}}};
    int r = play_dialogs(play, [&] { return chanfolder_command(nullptr, 2, "#chat Welcome", conn); });
    EXPECT_EQ(1, r);
    EXPECT_EQ("Welcome|LocalNet", shown);
    EXPECT_EQ("[chanfolder]\r\nn0=#a\r\nn1=#b\r\nn3=#d\r\nn2=#chat,\"Welcome\",,\"LocalNet\"\r\n",
              temp.read("quib.ini"));

    // Without a connection or a channel: the error signal and no dialog.
    BeepCount beeps;
    EXPECT_EQ(0, chanfolder_command(nullptr, 2, "#x", nullptr));
    EXPECT_EQ(0, chanfolder_command(nullptr, 2, "  ", conn));
    EXPECT_EQ(2, beeps.count());
}

TEST_F(ChanFolderDialogs, RenameEndsUnchangedRenamedOrMergedAfterAsking)
{
    auto rename = [&](DialogPlay &play, const char *old_name, std::string *out) {
        char name[BUF_NAME];
        buf_copy(name, old_name);
        int r = play_dialogs(play, [&] { return chanfolder_system_ui()->rename(nullptr, name); });
        *out = name;
        EXPECT_EQ(play.steps.size(), play.done);
        return r;
    };
    std::string name, shown;
    DialogPlay same{{{"Rename Folder", [&](HWND d) {
                          shown = play_text(d, 101);
                          SetDlgItemTextA(d, 101, "FAV");
                          play_click(d, IDOK);
                      }}}};
    EXPECT_EQ(0, rename(same, "Fav", &name));
    EXPECT_EQ("Fav", shown);

    DialogPlay renamed{{{"Rename Folder", [&](HWND d) {
                             SetDlgItemTextA(d, 101, " Old,  \"times\\ ");
                             play_click(d, IDOK);
                         }}}};
    EXPECT_EQ(1, rename(renamed, "Fav", &name));
    EXPECT_EQ("Old times", name);

    // "Work" is in use: No returns to the box, Yes merges.
    std::string prompt_caption;
    DialogPlay merge{{{"Rename Folder",
                       [&](HWND d) {
                           SetDlgItemTextA(d, 101, "work");
                           play_click(d, IDOK);
                       }},
                      {"Rename Folder", [&](HWND d) { play_click(d, IDCANCEL); }},
                      {"Rename Folder", [&](HWND d) {
                           shown = play_text(d, 101);
                           play_click(d, IDCANCEL);
                       }}}};
    // The ask box carries the dialog's caption: while it is up it is the enabled one.
    EXPECT_EQ(0, rename(merge, "Fav", &name));
    EXPECT_EQ("work", shown);
    EXPECT_EQ("Fav", name);

    DialogPlay yes{{{"Rename Folder",
                     [&](HWND d) {
                         SetDlgItemTextA(d, 101, "work");
                         play_click(d, IDOK);
                     }},
                    {"Rename Folder", [&](HWND d) { play_click(d, IDOK); }}}};
    EXPECT_EQ(2, rename(yes, "Fav", &name));
    EXPECT_EQ("work", name);
}

}  // namespace
}  // namespace chanfolder_win_tests
