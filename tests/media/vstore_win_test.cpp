// Dialog 837 as the user meets it at start-up, over a temporary program folder: each choice,
// and the moves that fail (no rights, a state file pointing elsewhere, a mover that ends
// without a word, elevation refused) with the warning and nothing moved.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/files.h"
#include "core/ids.h"
#include "core/ini.h"
#include "core/process.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "core/temp_name.h"
#include "core/text.h"
#include "dialogs/play_fixture.h"
#include "media/vstore.h"
#include "support/env.h"
#include "support/folder_tree.h"

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> vw_tree(const std::string &folder)
{
    return folder_tree(folder);
}

void vw_put(const std::string &folder, const std::string &rel, const std::string &text)
{
    folder_put(folder, rel, text);
}

struct VwPlace;
// The seam functions below take no context argument, so they reach the current test's VwPlace
// through this pointer. The constructor sets it and the destructor clears it, so two places must
// not be alive at once, and no seam function may run outside a place's lifetime.
VwPlace *vw_now;

int vw_probe(const char *);
int vw_exe(char *out);
int vw_special(int which, char *out);
int vw_copy_tree(const char *, const char *) { return 1; }
const SettingsFolderSeam vw_folder_seam = {vw_probe, vw_exe, vw_special, vw_copy_tree};

// Picks what vw_launch does: run the real mover, end without running it, run it after the state
// file was changed, or return 0 with no process.
enum VwMover { VW_MOVER_RUNS, VW_MOVER_SILENT, VW_MOVER_OTHER_STORE, VW_LAUNCH_REFUSED };

// What the tests saw of the dialog and the mover.
struct VwSeen {
    int launches = 0, warns = 0;
    std::string params, warn_text, warn_caption;
    // These three start at -1, which matches neither 0 nor 1, so a check also fails when the
    // moment it describes never came.
    int controls_on_at_warn = -1;
    int wait_cursor_at_launch = -1;  // over the dialog while the mover works
    int wait_cursor_after_warning = -1;
};

// Which cursor the dialog sets when the mouse moves over it: 1 the wait cursor.
int vw_wait_cursor_shown(HWND d)
{
    // The arrow goes in first, so that a wait cursor found afterwards was set by the dialog's own
    // answer and not left from before. LoadCursor gives the same shared handle for a system
    // cursor, which is why comparing handles works.
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    SendMessageA(d, WM_SETCURSOR, (WPARAM)d, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor() == LoadCursor(nullptr, IDC_WAIT) ? 1 : 0;
}

// Points the program's global settings, command line and folder seam at a fresh temporary tree,
// and puts the globals back when it goes. It does not install the vstore seam: a test does that
// itself after staging, while the destructor removes it.
struct VwPlace {
    fs::path root;
    std::string prog, local, roam, temp, store, data;
    int writable = 1;
    VwMover mover = VW_MOVER_RUNS;
    VwSeen seen;
    char saved_folder[BUF_PATH], saved_main[BUF_PATH], saved_cand[BUF_PATH];
    int saved_writable, saved_mf, saved_mfile;
    char *saved_cmdline;
    // app_cmdline points into this member, so the destructor has to put the old pointer back
    // before the string dies.
    std::string empty_line;

    VwPlace()
    {
        vw_now = this;
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_main, settings_main_file);
        buf_copy(saved_cand, settings_appdata_candidate);
        saved_writable = settings_writable;
        saved_mf = settings_move_folder;
        saved_mfile = settings_move_file;
        saved_cmdline = app_cmdline;
        char t[MAX_PATH];
        GetTempPathA(sizeof t, t);
        root = fs::path(t) / temp_unique_name("vstorew");
        std::string r = root.string();
        prog = r + "\\prog\\";
        local = r + "\\local\\";
        roam = r + "\\roam\\";
        temp = r + "\\temp\\";
        for (const std::string *f : {&prog, &local, &roam, &temp})
            fs::create_directories(*f);
        std::string bare = prog.substr(2, prog.size() - 3);  // without the drive and the last '\'
        store = local + "VirtualStore" + bare + "\\";
        data = roam + "Quib\\";
        settings_folder_set_seam(&vw_folder_seam);
        app_cmdline = &empty_line[0];
        set_env("U3_HOST_EXEC_PATH", nullptr);
        set_env("U3_APP_DATA_PATH", nullptr);
    }
    ~VwPlace()
    {
        settings_folder_set_seam(nullptr);
        vstore_set_seam(nullptr);
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_main_file, saved_main);
        buf_copy(settings_appdata_candidate, saved_cand);
        settings_writable = saved_writable;
        settings_move_folder = saved_mf;
        settings_move_file = saved_mfile;
        app_cmdline = saved_cmdline;
        ini_cache_drop_all();
        std::error_code ec;
        // The error_code form does not throw on a file still in use, which matters because an
        // exception leaving a destructor ends the process.
        fs::remove_all(root, ec);
        vw_now = nullptr;
    }

    // Four files belong to the program and must stay, three in the program folder are the user's
    // and move with the first choice, and b.txt sits in the store.
    void stage()
    {
        for (const char *f : {"quib.exe", "libssl-3-x64.dll", "readme.txt", "defaults/d.ini"})
            vw_put(prog, f, std::string("prog ") + f);
        vw_put(prog, "quib.ini", "[text]\nquit=old\n");
        vw_put(prog, "a.txt", "a");
        vw_put(prog, "backup/o.ini", "o");
        vw_put(store, "b.txt", "b");
    }
};

int vw_probe(const char *) { return vw_now->writable; }
int vw_exe(char *out)
{
    buf_copy(out, BUF_PATH, (vw_now->prog + "quib.exe").c_str());
    return 1;
}
int vw_special(int which, char *out)
{
    buf_copy(out, BUF_PATH, (which == 1 ? vw_now->roam : vw_now->local).c_str());
    return 1;
}

int vw_temp(char *out)
{
    buf_copy(out, BUF_PATH, vw_now->temp.c_str());
    return 1;
}

// Stands for the elevated instance: its process is an event, set when it ends.
int vw_launch(const char *params, void **process)
{
    VwPlace *p = vw_now;
    p->seen.launches++;
    p->seen.params = params;
    p->seen.wait_cursor_at_launch = vw_wait_cursor_shown(FindWindowA(nullptr, "Quib Files and Settings"));
    *process = nullptr;
    if (p->mover == VW_LAUNCH_REFUSED)
        return 0;
    HANDLE ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Skips the six letters of the word update: updateC:\t\s.tm_ leaves C:\t\s.tm_.
    const char *state = params + 6;
    if (p->mover == VW_MOVER_OTHER_STORE) {
        // Someone rewrote the state file to aim the mover at another folder.
        ini_write("update", "store", p->prog.c_str(), state);
        ini_flush(state);
    }
    // A silent mover still yields a process and a return of 1, so the launch itself looks
    // successful and the caller has to notice the missing result.
    if (p->mover != VW_MOVER_SILENT)
        vstore_mover_run(state);
    SetEvent(ended);
    *process = ended;
    return 1;
}
int vw_running(void *process) { return vstore_system_seam()->running(process); }
void vw_close(void *process) { vstore_system_seam()->close(process); }
int vw_dialog(const char *store) { return vstore_system_seam()->run_dialog(store); }
// Records the warning instead of showing a box, which would hold up the test until someone closed
// it. The state of OK is read here because the dialog enables it again afterwards.
void vw_warn(void *owner, const char *text, const char *caption)
{
    VwSeen &s = vw_now->seen;
    s.warns++;
    s.warn_text = text;
    s.warn_caption = caption;
    s.controls_on_at_warn = IsWindowEnabled(GetDlgItem((HWND)owner, IDOK)) ? 1 : 0;
}
const VstoreSeam vw_seam = {vw_temp, vw_launch, vw_running, vw_close, vw_dialog, vw_warn};

// What the dialog showed when it opened.
struct VwOpened {
    std::string path;
    // IsDlgButtonChecked returns 0, 1 or 2, so a 9 left in place cannot pass for a checked or
    // unchecked button.
    UINT move = 9, backup = 9, ignore = 9;
    int still_open_after_close = -1;
};

// Builds the step that answers the dialog: select a radio button (102 move, 103 keep, 104 ignore)
// and press OK. With opened given, it first records the dialog's initial state and tries to close
// it; with null it goes straight to the choice.
PlayStep vw_choose(int choice, VwOpened *opened)
{
    return {"Quib Files and Settings", [choice, opened](HWND d) {
                if (opened) {
                    char text[BUF_PATH] = "";
                    GetDlgItemTextA(d, 100, text, sizeof text);
                    opened->path = text;
                    opened->move = IsDlgButtonChecked(d, 102);
                    opened->backup = IsDlgButtonChecked(d, 103);
                    opened->ignore = IsDlgButtonChecked(d, 104);
                    SendMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0);
                    SendMessageA(d, WM_CLOSE, 0, 0);
                    opened->still_open_after_close = IsWindow(d) ? 1 : 0;
                }
                CheckRadioButton(d, 102, 104, choice);
                play_click(d, IDOK);
            }};
}

// The dialog again once a failed move gave its controls back.
PlayStep vw_after_warning(int choice)
{
    PlayStep step = vw_choose(choice, nullptr);
    // The first action is copied out before step.act is replaced, so the new one can still call
    // it.
    auto choose = step.act;
    step.act = [choose](HWND d) {
        vw_now->seen.wait_cursor_after_warning = vw_wait_cursor_shown(d);
        choose(d);
    };
    // The title alone would match the dialog before its first answer or while the move runs.
    // Waiting for a warning and for OK to be enabled makes sure the second choice lands on
    // controls that react.
    step.find = [] {
        HWND d = FindWindowA(nullptr, "Quib Files and Settings");
        return d && vw_now->seen.warns && IsWindowEnabled(GetDlgItem(d, IDOK)) ? d : nullptr;
    };
    return step;
}

}  // namespace

TEST(VstoreDialog, MovingTheFilesMakesThisStartUseTheApplicationDataFolder)
{
    VwPlace p;
    p.stage();
    vstore_set_seam(&vw_seam);
    VwOpened opened;
    DialogPlay play{{vw_choose(102, &opened)}};
    ASSERT_EQ(1, play_dialogs(play, [] { return settings_locate(); }));
    EXPECT_EQ(1u, play.done);
    EXPECT_EQ(p.store, opened.path);
    EXPECT_EQ((UINT)BST_CHECKED, opened.move);
    EXPECT_EQ((UINT)BST_UNCHECKED, opened.backup);
    EXPECT_EQ((UINT)BST_UNCHECKED, opened.ignore);
    EXPECT_EQ(1, opened.still_open_after_close) << "the close box does nothing";
    EXPECT_EQ(1, p.seen.launches);
    EXPECT_EQ(1, p.seen.wait_cursor_at_launch);
    EXPECT_EQ(0, p.seen.warns);
    // Compares just the fixed start, the word and the temp folder; the state file's own name is
    // made at run time.
    EXPECT_EQ(0, p.seen.params.compare(0, 6 + p.temp.size(), "update" + p.temp));

    std::map<std::string, std::string> moved = {
        {"quib.ini", "[text]\nquit=old\n"}, {"a.txt", "a"}, {"backup/o.ini", "o"}, {"b.txt", "b"}};
    EXPECT_EQ(moved, vw_tree(p.data));
    auto left = vw_tree(p.prog);
    EXPECT_EQ(4u, left.size());
    EXPECT_TRUE(left.count("quib.exe") && left.count("libssl-3-x64.dll") && left.count("readme.txt") &&
                left.count("defaults/d.ini"));
    EXPECT_FALSE(fs::exists(p.store));
    EXPECT_TRUE(fs::is_empty(p.temp)) << "the state file went";
    // This start runs from the application-data folder.
    EXPECT_EQ(p.data, settings_appdata_candidate);
    EXPECT_EQ(1, settings_move_folder);
    EXPECT_EQ(1, settings_move_file);
}

TEST(VstoreDialog, KeepingThemPutsTheStoreInTheBackupFolder)
{
    VwPlace p;
    vw_put(p.store, "b.txt", "b");
    // The program folder's own quib.ini still moves to the data folder; the choice affects the
    // store's b.txt, which lands under backups/vista instead of beside it.
    vw_put(p.prog, "quib.ini", "prog");
    vstore_set_seam(&vw_seam);
    DialogPlay play{{vw_choose(103, nullptr)}};
    ASSERT_EQ(1, play_dialogs(play, [] { return settings_locate(); }));
    EXPECT_EQ((std::map<std::string, std::string>{{"quib.ini", "prog"}, {"backups/vista/b.txt", "b"}}),
              vw_tree(p.data));
    EXPECT_FALSE(fs::exists(p.store));
}

TEST(VstoreDialog, IgnoringThemMovesNothingAndAsksAgainNextTime)
{
    VwPlace p;
    p.stage();
    auto prog_before = vw_tree(p.prog);
    vstore_set_seam(&vw_seam);
    for (int start = 0; start < 2; start++) {
        DialogPlay play{{vw_choose(104, nullptr)}};
        ASSERT_EQ(1, play_dialogs(play, [] { return settings_locate(); }));
        EXPECT_EQ(1u, play.done) << "start " << start;
    }
    EXPECT_EQ(0, p.seen.launches);
    EXPECT_EQ(prog_before, vw_tree(p.prog));
    EXPECT_EQ((std::map<std::string, std::string>{{"b.txt", "b"}}), vw_tree(p.store));
    EXPECT_EQ(0, settings_move_folder) << "the program folder keeps its settings";
}

TEST(VstoreDialog, AFailedMoveWarnsAndLetsTheUserChooseAgain)
{
    struct Case {
        const char *name;
        int writable;
        VwMover mover;
    } cases[] = {
        {"program folder not writable", 0, VW_MOVER_RUNS},
        {"state file aimed elsewhere", 1, VW_MOVER_OTHER_STORE},
        {"mover ends without a word", 1, VW_MOVER_SILENT},
        {"elevation refused", 1, VW_LAUNCH_REFUSED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VwPlace p;
        p.stage();
        p.writable = c.writable;
        p.mover = c.mover;
        auto prog_before = vw_tree(p.prog), store_before = vw_tree(p.store);
        vstore_set_seam(&vw_seam);
        // The dialog stays open after a failure, so a second step is needed for settings_locate to
        // return; ignoring ends it without another move.
        DialogPlay play{{vw_choose(102, nullptr), vw_after_warning(104)}};
        ASSERT_EQ(1, play_dialogs(play, [] { return settings_locate(); }));
        EXPECT_EQ(2u, play.done);
        EXPECT_EQ(1, p.seen.warns);
        EXPECT_EQ(vstore_failed_text, p.seen.warn_text);
        EXPECT_EQ("Quib Files and Settings", p.seen.warn_caption);
        EXPECT_EQ(0, p.seen.controls_on_at_warn) << "disabled until the warning is read";
        EXPECT_EQ(0, p.seen.wait_cursor_after_warning);
        EXPECT_EQ(prog_before, vw_tree(p.prog));
        EXPECT_EQ(store_before, vw_tree(p.store));
        EXPECT_TRUE(vw_tree(p.data).empty());
        EXPECT_TRUE(fs::is_empty(p.temp)) << "the state file went";
    }
}

namespace {

std::string vw_verb = "unset";
int vw_execute_ex(const char *verb, const char *, const char *, const char *, HANDLE *process)
{
    vw_verb = verb ? verb : "(none)";
    *process = nullptr;
    return 0;
}
const ShellSeam vw_shell = {nullptr, vw_execute_ex, nullptr};

}  // namespace

TEST(VstoreDialog, TheMoverIsLaunchedElevated)
{
    // Since Vista even an administrator's program asks for its rights.
    int saved_vista = os_vista, saved_9x = os_9x_level;
    // Forced rather than read from the machine, so the outcome does not depend on which Windows
    // runs the test.
    os_vista = 1;
    os_9x_level = 0;
    shell_set_seam(&vw_shell);
    HANDLE process = nullptr;
    shell_execute("C:\\q\\quib.exe", "updateC:\\t\\s.tm_", 1, &process);
    shell_set_seam(nullptr);
    os_vista = saved_vista;
    os_9x_level = saved_9x;
    EXPECT_EQ("runas", vw_verb);
}

namespace {

std::string vw_explored;
intptr_t vw_execute(const char *verb, const char *file, const char *, const char *)
{
    vw_explored += std::string(verb ? verb : "(none)") + " " + file + "\n";
    // ShellExecute counts values above 32 as success, so 33 is the smallest answer that says the
    // folder opened.
    return 33;
}
const ShellSeam vw_explore_shell = {vw_execute, nullptr, nullptr};

}  // namespace

TEST(VstoreDialog, OpenFolderShowsTheStoreAndLeavesTheChoiceOpen)
{
    VwPlace p;
    p.stage();
    vstore_set_seam(&vw_seam);
    vw_explored.clear();
    shell_set_seam(&vw_explore_shell);
    int ok_after_open = -1;
    PlayStep open{"Quib Files and Settings", [&](HWND d) {
                      SendMessageA(d, WM_COMMAND, MAKEWPARAM(101, BN_CLICKED), (LPARAM)GetDlgItem(d, 101));
                      ok_after_open = IsWindowEnabled(GetDlgItem(d, IDOK)) ? 1 : 0;
                      CheckRadioButton(d, 102, 104, 104);
                      play_click(d, IDOK);
                  }};
    DialogPlay play{{open}};
    int r = play_dialogs(play, [] { return settings_locate(); });
    // Cleared ahead of the ASSERT, which returns from the test at once on failure and would leave
    // the seam installed for later tests.
    shell_set_seam(nullptr);
    ASSERT_EQ(1, r);
    EXPECT_EQ("explore " + p.store + "\n", vw_explored);
    EXPECT_EQ(1, ok_after_open);
    EXPECT_EQ(0, p.seen.launches);
}
