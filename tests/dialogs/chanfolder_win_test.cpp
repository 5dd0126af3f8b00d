// The channels folder's small dialogs: the entry they build from their boxes and the folder
// name a rename gives.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "dialogs/chantools.h"
#include "dialogs/services.h"
#include "dialogs/tree.h"
#include "core/options.h"
#include "core/textline.h"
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

// ---- The folder dialog ------------------------------------------------------------------------

// The tree's items in walk order: "+" before a folder's name, "*" after a marked item, "^"
// after the caret, "[open]" after an expanded folder.
std::vector<std::string> tree_items(HWND dialog)
{
    HWND tree = GetDlgItem(dialog, 264);
    std::vector<std::string> out;
    HTREEITEM caret = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
    for (TreeItem it = tree_walk_next(tree, 0); it; it = tree_walk_next(tree, it)) {
        char text[BUF_LINE] = "";
        LPARAM param = 0;
        tree_get_item(tree, it, text, &param, nullptr, 0, nullptr);
        std::string s = (tree_key_is_folder(param) ? "+" : "") + std::string(text);
        if (tree_param_mark(param))
            s += "*";
        if ((HTREEITEM)it == caret)
            s += "^";
        if (tree_key_is_folder(param) &&
            (SendMessageA(tree, TVM_GETITEMSTATE, (WPARAM)it, TVIS_EXPANDED) & TVIS_EXPANDED))
            s += "[open]";
        out.push_back(s);
    }
    return out;
}

// Marks exactly the items of these texts (the first named becomes the caret).
void mark_only(HWND dialog, std::vector<std::string> texts)
{
    HWND tree = GetDlgItem(dialog, 264);
    TreeItem first = tree_walk_next(tree, 0);
    tree_set_marks(tree, first, first, 0, 0);
    tree_set_marks(tree, first, first, 1, 0);
    int n = 0;
    for (const std::string &t : texts) {
        TreeItem it = tree_walk_find(tree, TREE_FIND_TEXT, t.c_str(), 0, 0);
        ASSERT_NE(0, it) << t;
        if (n++ == 0)
            tree_select(tree, it, 0);
        tree_set_marks(tree, it, it, 1, 1);
    }
    SendMessageA(dialog, TREE_OWNER_MESSAGE, 0, (LPARAM)(int)NM_CLICK);
}

bool enabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) != 0;
}

struct ChanFolderTree : ChanFolderDialogs {
    std::vector<std::string> *commands = nullptr;
    static std::vector<std::string> &ran()
    {
        static std::vector<std::string> r;
        return r;
    }
    int saved_show = 0, saved_join = 0;
    void SetUp() override
    {
        ChanFolderDialogs::SetUp();
        static const ChanFolderSeam seam = {[](HWND window, const char *command, ServerConnection *c) {
            ran().push_back(std::string(command) + (window == c->status_window ? "" : " (elsewhere)"));
            return 1;
        }};
        chanfolder_set_seam(&seam);
        ran().clear();
        list_free(&chanfolder_tree_state);
        saved_show = option_get(OPT_AUTOJOIN_FOLDER_SWITCH);
        saved_join = option_get(OPT_JOIN_FOLDER_ON_CONNECT);
    }
    void TearDown() override
    {
        option_set(OPT_AUTOJOIN_FOLDER_SWITCH, saved_show);
        option_set(OPT_JOIN_FOLDER_ON_CONNECT, saved_join);
        list_free(&chanfolder_tree_state);
        chanfolder_set_seam(nullptr);
        ChanFolderDialogs::TearDown();
    }
    void open(DialogPlay &play, ServerConnection *on = nullptr)
    {
        play_dialogs(play, [&] {
            chanfolder_open_dialog(on ? on : conn, 2);
            return 0;
        });
        EXPECT_EQ(play.steps.size(), play.done);
        EXPECT_EQ(nullptr, chanfolder_dialog_hwnd);
    }
};

TEST_F(ChanFolderTree, ItShowsTheEntriesDeletesAndWritesTheListWholeOnCancel)
{
    folder("n0=#b,\"bee\"\nn1=#a,,,,,,Fav\nn2=#c,,,,,,fav\nn3=,\"no channel\"\nn4=#d\n");
    connected();
    BeepCount beeps;
    std::vector<std::string> shown, after_delete;
    bool join_typed = true, join_marked = false, other_kept = false, own_off = true, edit_on = false;
    int beeps_empty = -1;
    ServerConnection *other = conn_create(nullptr);
    DialogPlay play{{{"Channels Folder",
                      [&](HWND d) {
                          shown = tree_items(d);
                          join_typed = enabled(d, 263);
                          join_marked = enabled(d, 268);
                          edit_on = enabled(d, 266);
                          // The join buttons follow their own connection's state only.
                          SendMessageA(d, 0x8049, 0, (LPARAM)other);
                          other_kept = enabled(d, 268);
                          SendMessageA(d, 0x8049, 0, (LPARAM)conn);
                          own_off = enabled(d, 263) || enabled(d, 268);
                          // Nothing marked: names and delete are refused.
                          mark_only(d, {});
                          play_click(d, 269);
                          play_click(d, 267);
                      }},
                     {"Channels Folder",
                      [&](HWND d) {
                          beeps_empty = beeps.count();
                          mark_only(d, {"#b - bee", "#d"});
                          play_click(d, 267);
                      }},
                     {"Channels Folder", [&](HWND d) {
                          after_delete = tree_items(d);
                          play_click(d, IDCANCEL);
                      }}}};
    open(play);
    conn_destroy(other);
    // Folders first, the empty-channel entry left out, the first item the caret.
    EXPECT_EQ((std::vector<std::string>{"+Fav*^", "#a", "#c", "#b - bee", "#d"}), shown);
    EXPECT_FALSE(join_typed);
    EXPECT_TRUE(join_marked);
    EXPECT_TRUE(edit_on);
    EXPECT_TRUE(other_kept);
    EXPECT_FALSE(own_off);
    EXPECT_EQ(2, beeps_empty);
    EXPECT_EQ(2, beeps.count());
    ASSERT_EQ(3u, after_delete.size());
    EXPECT_EQ("+Fav", after_delete[0].substr(0, 4));
    EXPECT_EQ("#a", after_delete[1].substr(0, 2));
    EXPECT_EQ("#c", after_delete[2].substr(0, 2));
    // Cancel writes too: sorted, whole, the keys beyond the list gone.
    EXPECT_EQ("[chanfolder]\r\nn0=#a,,,,,,Fav\r\nn1=#c,,,,,,fav\r\n", temp.read("quib.ini"));
    EXPECT_TRUE(ran().empty());
}

TEST_F(ChanFolderTree, UnchangedItWritesNothingAndTakesItsTwoSettings)
{
    const std::string lines = "[chanfolder]\nn1=#b\nn0=#a\n";
    temp.write("quib.ini", lines);
    ini_cache_drop_all();
    option_set(OPT_AUTOJOIN_FOLDER_SWITCH, 1);
    option_set(OPT_JOIN_FOLDER_ON_CONNECT, 0);
    bool show = false, join = true;
    DialogPlay play{{{"Channels Folder", [&](HWND d) {
                          show = play_checked(d, 270);
                          join = play_checked(d, 271);
                          play_check(d, 270, false);
                          play_check(d, 271, true);
                          play_click(d, IDOK);
                      }}}};
    open(play);
    EXPECT_TRUE(show);
    EXPECT_FALSE(join);
    EXPECT_EQ(0, option_get(OPT_AUTOJOIN_FOLDER_SWITCH));
    EXPECT_EQ(1, option_get(OPT_JOIN_FOLDER_ON_CONNECT));
    EXPECT_EQ(lines, temp.read("quib.ini"));
}

TEST_F(ChanFolderTree, ATypedNameJoinsWhenConnectedAndWaitsForTheConnectionOtherwise)
{
    // Connected: /join on the status window, and the dialog closes.
    connected();
    DialogPlay joined{{{"Channels Folder", [&](HWND d) {
                            SetDlgItemTextA(d, 262, "cc");
                            play_click(d, 263);
                        }}}};
    open(joined);
    EXPECT_EQ(std::vector<std::string>{"/join #cc"}, ran());

    // Not connected: the autojoin list holds it alone and the connection is asked to connect.
    ServerConnection *idle = conn_create(nullptr);
    ASSERT_FALSE(conn_is_connected(idle));
    ran().clear();
    fake().posts.clear();
    conn_autojoin_add("#stale", 0, idle);
    bool typed_default = false;
    DialogPlay queued{{{"Channels Folder", [&](HWND d) {
                            SetDlgItemTextA(d, 262, "cc");
                            typed_default = LOWORD(SendMessageA(d, DM_GETDEFID, 0, 0)) == 263;
                            play_click(d, 263);
                        }}}};
    open(queued, idle);
    EXPECT_TRUE(typed_default);
    EXPECT_TRUE(ran().empty());
    ASSERT_NE(nullptr, idle->autojoin_list);
    EXPECT_STREQ("#cc", idle->autojoin_list->text);
    EXPECT_EQ(nullptr, idle->autojoin_list->next);
    int toggles = 0;
    for (const auto &p : fake().posts)
        toggles += p[0] == 0x8054 && p[2] == (intptr_t)idle;
    EXPECT_EQ(1, toggles);
    conn_destroy(idle);
}

TEST_F(ChanFolderTree, AddEditRenameMergeAndTheTreeStateAtTheNextOpening)
{
    folder("n0=#a,,,,,,Fav\nn1=#c,,,,,,Fav\nn2=#d\nn3=#w,,,,,,Work\n");
    connected();
    buf_copy(conn->network, "LocalNet");
    std::vector<std::string> added, edited, renamed, merged;
    std::string preset_folder;
    DialogPlay play{{{"Channels Folder",
                      [&](HWND d) {
                          HWND tree = GetDlgItem(d, 264);
                          SendMessageA(tree, TVM_EXPAND, TVE_EXPAND,
                                       (LPARAM)tree_walk_find(tree, TREE_FIND_TEXT, "Fav", 0, 0));
                          mark_only(d, {"#c"});
                          play_click(d, 265);
                      }},
                     {"Add Channel",
                      [&](HWND d) {
                          preset_folder = play_text(d, 109);
                          SetDlgItemTextA(d, 101, "new");
                          play_click(d, IDOK);
                      }},
                     {"Channels Folder",
                      [&](HWND d) {
                          added = tree_items(d);
                          mark_only(d, {"#d"});
                          play_click(d, 266);
                      }},
                     {"Edit Channel",
                      [&](HWND d) {
                          SetDlgItemTextA(d, 102, "dee");
                          play_click(d, IDOK);
                      }},
                     {"Channels Folder",
                      [&](HWND d) {
                          edited = tree_items(d);
                          mark_only(d, {"Fav"});
                          play_click(d, 266);
                      }},
                     {"Rename Folder",
                      [&](HWND d) {
                          SetDlgItemTextA(d, 101, "Best");
                          play_click(d, IDOK);
                      }},
                     {"Channels Folder",
                      [&](HWND d) {
                          renamed = tree_items(d);
                          HWND tree = GetDlgItem(d, 264);
                          SendMessageA(tree, TVM_EXPAND, TVE_COLLAPSE,
                                       (LPARAM)tree_walk_find(tree, TREE_FIND_TEXT, "Best", 0, 0));
                          SendMessageA(tree, TVM_EXPAND, TVE_EXPAND,
                                       (LPARAM)tree_walk_find(tree, TREE_FIND_TEXT, "Work", 0, 0));
                          mark_only(d, {"Work"});
                          play_click(d, 266);
                      }},
                     {"Rename Folder",
                      [&](HWND d) {
                          SetDlgItemTextA(d, 101, "best");
                          play_click(d, IDOK);
                      }},
                     // The ask box carries the rename dialog's caption: Yes merges.
                     {"Rename Folder", [&](HWND d) { play_click(d, IDOK); }},
                     {"Channels Folder", [&](HWND d) {
                          merged = tree_items(d);
                          mark_only(d, {"#new"});
                          play_click(d, IDOK);
                      }}}};
    open(play);
    EXPECT_EQ("Fav", preset_folder);
    EXPECT_EQ((std::vector<std::string>{"+Fav[open]", "#a", "#c", "#new*^", "+Work", "#w", "#d"}), added);
    EXPECT_EQ((std::vector<std::string>{"+Fav[open]", "#a", "#c", "#new", "+Work", "#w", "#d - dee*^"}), edited);
    EXPECT_EQ((std::vector<std::string>{"+Best*^[open]", "#a", "#c", "#new", "+Work", "#w", "#d - dee"}), renamed);
    // Merged into the existing folder, which stays collapsed though the old one was open.
    EXPECT_EQ((std::vector<std::string>{"+Best*^", "#a", "#c", "#new", "#w", "#d - dee"}), merged);
    EXPECT_EQ("[chanfolder]\r\nn0=#a,,,,,,\"Best\"\r\nn1=#c,,,,,,\"Best\"\r\nn2=#new,,,,,,\"Best\"\r\n"
              "n3=#w,,,,,,\"best\"\r\nn4=#d,\"dee\"\r\n",
              temp.read("quib.ini"));

    // The next opening finds the folder open again and the caret where it was.
    std::vector<std::string> again;
    DialogPlay reopen{{{"Channels Folder", [&](HWND d) {
                            HWND tree = GetDlgItem(d, 264);
                            SendMessageA(tree, TVM_EXPAND, TVE_EXPAND,
                                         (LPARAM)tree_walk_find(tree, TREE_FIND_TEXT, "best", 0, 0));
                            mark_only(d, {"#c"});
                            play_click(d, IDOK);
                        }}}};
    open(reopen);
    DialogPlay third{{{"Channels Folder", [&](HWND d) {
                           again = tree_items(d);
                           play_click(d, IDOK);
                       }}}};
    open(third);
    EXPECT_EQ((std::vector<std::string>{"+Best[open]", "#a", "#c*^", "#new", "#w", "#d - dee"}), again);
}

TEST_F(ChanFolderTree, TheMarkedEntriesAndFoldersAreJoinedAndNamed)
{
    folder("n0=#a,,ka,,,,Fav\nn1=#c,,,,,,Fav\nn2=#d\nn3=#e\n");
    connected();
    DialogPlay join{{{"Channels Folder", [&](HWND d) {
                          mark_only(d, {"#e", "Fav"});
                          play_click(d, 268);
                      }}}};
    open(join);
    EXPECT_EQ((std::vector<std::string>{"/join #a ka", "/join #c", "/join #e"}), ran());

    ran().clear();
    DialogPlay names{{{"Channels Folder", [&](HWND d) {
                           mark_only(d, {"#d", "Fav"});
                           play_click(d, 269);
                       }}}};
    open(names);
    EXPECT_EQ((std::vector<std::string>{"/names #a", "/names #c", "/names #d"}), ran());

    // A double click leaves folders to the tree.
    ran().clear();
    DialogPlay twice{{{"Channels Folder", [&](HWND d) {
                           mark_only(d, {"Fav", "#d"});
                           PostMessageA(d, TREE_OWNER_MESSAGE, 0, (LPARAM)(int)NM_DBLCLK);
                       }}}};
    open(twice);
    EXPECT_EQ(std::vector<std::string>{"/join #d"}, ran());
}

}  // namespace
}  // namespace chanfolder_win_tests
