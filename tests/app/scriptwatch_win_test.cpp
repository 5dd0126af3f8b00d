// The script folder watcher on the window system: the worker waits on the first 48 folders
// of the sorted list and reports real changes to the frame; and a reload whose LOAD lines
// close the status window it runs in leaves the watcher and the next reload sound.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/process.h"
#include "core/temp_name.h"
#include "core/textline.h"
#include "display/print.h"
#include "events/scripts.h"
#include "events/scriptwatch.h"
#include "script/records.h"
#include "app/frame.h"
#include "win/window.h"

#include "child_fixture.h"

namespace {

constexpr UINT kScriptFoldersChanged = 0x804F;

class ScriptWatchWin : public TwoConnectionFrame {
protected:
    std::string root;
    std::vector<ScriptFile *> loaded;

    ScriptWatchWin() : TwoConnectionFrame("QuibScriptWatchTestFrame", "scriptwatch") {}
    void SetUp() override
    {
        TwoConnectionFrame::SetUp();
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        root = std::string(temp) + temp_unique_name("scriptwatch") + "\\";
        CreateDirectoryA(root.c_str(), nullptr);
        option_set(OPT_WATCH_SCRIPT_FOLDERS, 1);
        scriptwatch_reload_init = 0;
    }
    void TearDown() override
    {
        scriptwatch_stop();
        scriptwatch_set_seam(nullptr);
        scriptwatch_reload_init = 0;
        // Reloads replace records: every file under the test's folder goes, by path.
        for (ScriptFile **head : {&alias_files, &remote_files})
            for (ScriptFile *f = *head; f;) {
                ScriptFile *next = f->next;
                if (!strncmp(f->path, root.c_str(), root.size())) {
                    if (head == &alias_files)
                        alias_unload_file(f, 2);
                    else
                        remote_unload_file(f, 1);
                    next = *head;
                }
                f = next;
            }
        script_add_line = [](HWND w, const char *t, uint32_t c) { win_add_line(w, t, c); };
        TwoConnectionFrame::TearDown();
        remove_tree(root);
    }
    static void remove_tree(const std::string &folder)
    {
        // Never the current folder, which an empty name would mean.
        if (folder.empty())
            return;
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((folder + "*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = found.cFileName;
                if (name == "." || name == "..")
                    continue;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    remove_tree(folder + name + "\\");
                else
                    DeleteFileA((folder + name).c_str());
            } while (FindNextFileA(find, &found));
            FindClose(find);
        }
        RemoveDirectoryA(folder.c_str());
    }
    static void write(const std::string &path, const std::string &text, bool append = false)
    {
        std::ofstream(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc)) << text;
    }
    // Waits up to the time for the worker's report at the frame; takes every one that came.
    static int reports_within(DWORD ms)
    {
        int n = 0;
        const DWORD start = GetTickCount();
        do {
            MSG msg;
            while (PeekMessageA(&msg, app_frame_hwnd, kScriptFoldersChanged, kScriptFoldersChanged, PM_REMOVE))
                n++;
            if (n)
                return n;
            Sleep(20);
        } while (GetTickCount() - start < ms);
        return n;
    }
};

// Forty-nine folders each hold a loaded alias file: the list holds all of them, sorted; a
// change in the 48th is reported and one in the 49th is not.
TEST_F(ScriptWatchWin, TheWorkerWaitsOnTheFirstFortyEightFolders)
{
    std::vector<std::string> files;
    for (int i = 0; i < 49; i++) {
        char name[16];
        snprintf(name, sizeof name, "w%02d\\", i);
        const std::string folder = root + name;
        CreateDirectoryA(folder.c_str(), nullptr);
        files.push_back(folder + "a.ini");
        write(files.back(), "[aliases]\r\nn0=x return 1\r\n");
        ScriptFile *f = alias_load_file(files.back().c_str());
        ASSERT_TRUE(f) << files.back();
        loaded.push_back(f);
    }
    scriptwatch_update();
    ASSERT_EQ(1, scriptwatch_running());
    ASSERT_EQ(49, list_count(scriptwatch_folders));
    TextLine *last = scriptwatch_folders;
    while (last->next)
        last = last->next;
    EXPECT_EQ(root + "w48\\", last->text);

    // The worker opens its notifications on its own thread: touch the first folder until it
    // reports, so that it is known to wait.
    int armed = 0;
    for (int i = 0; i < 20 && !armed; i++) {
        write(files[0], "; touched\r\n", true);
        armed = reports_within(500);
    }
    ASSERT_TRUE(armed) << "the worker never reported the first folder";
    reports_within(300);

    write(files[48], "; the 49th\r\n", true);
    EXPECT_EQ(0, reports_within(2000)) << "the 49th folder is watched";
    write(files[47], "; the 48th\r\n", true);
    EXPECT_GT(reports_within(5000), 0) << "the 48th folder is not watched";

    // Switched off, the worker ends at the next tick.
    option_set(OPT_WATCH_SCRIPT_FOLDERS, 0);
    scriptwatch_update();
    EXPECT_EQ(0, scriptwatch_running());
    write(files[0], "; after\r\n", true);
    EXPECT_EQ(0, reports_within(1000));
}

std::vector<std::pair<HWND, std::string>> *echoed = nullptr;

const ScriptWatchSeam answering_seam = {
    [](TextLine *) { return 1; },
    [] {},
    [](ScriptFile *) { return 1; },
};

// Loaded anew after a change, x.qbs closes the status window it was loaded in from its LOAD
// lines, which ends that connection; the run goes on and reloads y.qbs in the first
// connection's status window, and the watcher keeps running.
TEST_F(ScriptWatchWin, ALoadLineClosingItsStatusWindowLeavesTheRunSound)
{
    Window *first = create("Status Window", WIN_KIND_STATUS);
    Window *second = create("Status Window", WIN_KIND_STATUS, 0, other);
    ASSERT_TRUE(first && second);
    conn->status_window = first->hwnd;
    other->status_window = second->hwnd;
    const HWND first_hwnd = first->hwnd, second_hwnd = second->hwnd;
    app_last_active_child = second_hwnd;
    ASSERT_EQ(other, conn_get_current());

    scriptwatch_set_seam(&answering_seam);
    // LOAD lines run without the script warning.
    option_set(OPT_LOAD_SWITCH, 0);
    const std::string x = root + "x.qbs", y = root + "y.qbs";
    write(x, "alias xv return 1\r\n");
    write(y, "on *:LOAD:echo -s y loaded\r\n");
    for (const std::string &p : {x, y}) {
        ScriptFile *f = remote_load_file(p.c_str(), 2, 9999, nullptr);
        ASSERT_TRUE(f) << p;
        loaded.push_back(f);
    }
    scriptwatch_update();
    ASSERT_EQ(1, scriptwatch_running());

    std::vector<std::pair<HWND, std::string>> lines;
    echoed = &lines;
    script_add_line = [](HWND w, const char *t, uint32_t) { echoed->push_back({w, t}); };
    // Both change; the times recorded at load are a second or more older.
    write(x, "on *:LOAD:window -c \"Status Window\"\r\nalias xv return 2\r\n");
    write(y, "on *:LOAD:echo -s y loaded\r\n; changed\r\n");
    for (ScriptFile *f : loaded)
        f->file_time -= 20000000;
    scriptwatch_reload_init = 1;
    scriptwatch_on_change();
    pump();

    EXPECT_EQ(nullptr, win_find_by_hwnd(second_hwnd));
    EXPECT_FALSE(IsWindow(second_hwnd));
    EXPECT_FALSE(conn_is_valid(other));
    EXPECT_EQ(first, win_find_by_hwnd(first_hwnd));
    const std::vector<std::pair<HWND, std::string>> want = {{first_hwnd, "y loaded"}};
    EXPECT_EQ(want, lines);
    EXPECT_EQ(1, scriptwatch_running());
    echoed = nullptr;
    // The fixture frees what is still listed; the closed window took its connection along.
    other = nullptr;
}

}  // namespace
