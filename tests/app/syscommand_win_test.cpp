// The commands the program adds to the system menus, sent as WM_SYSCOMMAND to real child
// windows in a frame of the test's own (and to the frame through the handler): what each does
// to the window, the closing rules of status and query windows, saving a picture window, and
// the options lock asked first.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "core/process.h"
#include "support/picker_fake.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/settings_folder.h"
#include "core/trace.h"
#include "display/print.h"
#include "events/services.h"
#include "script/records.h"
#include "app/frame.h"
#include "win/window.h"
#include "support/dialog_runs.h"

#include "child_fixture.h"

namespace {

class SystemCommands : public TwoConnectionFrame {
protected:

    SystemCommands() : TwoConnectionFrame("QuibSysCommandTestFrame", "syscommand") {}
    void TearDown() override
    {
        lock_locked_value[0] = 0;
        picker_fake_answer(0);
        TwoConnectionFrame::TearDown();
    }
    static LRESULT sys(Window *w, int id) { return SendMessageA(w->hwnd, WM_SYSCOMMAND, (WPARAM)id, 0); }
};

// Each command of a channel's system menu, one after the other on the same window: what it
// changed, read back from the window.
TEST_F(SystemCommands, ChannelCommandsChangeTheirWindow)
{
    Window *t = create("#t", WIN_KIND_CHANNEL);
    ASSERT_TRUE(t);
    for (const char *line : {"one", "two", "three"})
        win_add_line(t->hwnd, line, 1);
    ASSERT_EQ(3, t->lineCount);
    const HWND h = t->hwnd;
    const std::function<int()> lines = [&] { return t->lineCount; };
    const std::function<int()> stamps = [&] { return t->timestampOption; };
    const std::function<int()> topmost = [&] { return (GetWindowLongPtrA(h, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 1 : 0; };
    const std::function<int()> logging = [&] { return t->logFile != -1 && t->logFile != 0 ? 1 : 0; };
    const struct {
        int id;
        const char *what;
        const std::function<int()> *read;
        int want;
    } cases[] = {
        {251, "clear the buffer", &lines, 0},
        {263, "time stamps on", &stamps, 1},
        {264, "time stamps off", &stamps, 0},
        {262, "time stamps default", &stamps, 2},
        {261, "on top", &topmost, 1},
        {261, "on top again: off", &topmost, 0},
        {294, "start logging", &logging, 1},
        {295, "stop logging", &logging, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sys(t, c.id);
        pump();
        ASSERT_EQ(t, win_find_by_hwnd(h));
        EXPECT_EQ(c.want, (*c.read)());
    }
}

// SC_CLOSE: a status window asks (with two connections and "always ask" on) and a refusal
// keeps it; a query holding the close-hold flag only loses the flag, the next close closes it.
TEST_F(SystemCommands, CloseAsksForAStatusWindowAndOnlyClearsAQuerysHold)
{
    DialogRuns runs;
    option_set(OPT_CLOSE_STATUS_ASK_ALWAYS, 1);
    // The only status window never closes while running: the first connection has its own.
    Window *first = create("Status Window", WIN_KIND_STATUS);
    ASSERT_TRUE(first);
    conn->status_window = first->hwnd;
    Window *s = create("Status Window", WIN_KIND_STATUS, 0, other);
    Window *q = create("bob", WIN_KIND_QUERY, 1);
    ASSERT_TRUE(s && q);
    other->status_window = s->hwnd;
    const HWND status = s->hwnd, query = q->hwnd;
    q->closeGuard = 1;
    const struct {
        HWND window;
        INT_PTR answer;
        size_t asks;  // questions asked so far
        bool stays;
        const char *what;
    } cases[] = {
        {status, 0, 1, true, "status, refused"},
        {query, 0, 1, true, "query holding: only the hold goes"},
        {query, 0, 1, false, "query again: closes"},
        {status, 1, 2, false, "status, agreed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        runs.answer = c.answer;
        SendMessageA(c.window, WM_SYSCOMMAND, SC_CLOSE, 0);
        pump();
        EXPECT_EQ(c.asks, runs.questions.size());
        EXPECT_EQ(c.stays, win_find_by_hwnd(c.window) != nullptr);
        EXPECT_EQ(c.stays, IsWindow(c.window) != 0);
        if (c.window == query && c.stays) {
            EXPECT_EQ(0, win_find_by_hwnd(query)->closeGuard);
        }
    }
    option_set(OPT_CLOSE_STATUS_ASK_ALWAYS, 0);
}

std::vector<std::string> *handled = nullptr;

// Saving a picture window: the save dialog opens preset to "<settings folder>@pic.bmp" and the
// chosen file goes to /drawsave as one quoted word; without a drawing buffer only a beep.
TEST_F(SystemCommands, SavingAPictureWindowRunsDrawsaveWithTheChosenFile)
{
    Window *pic = create("@pic", WIN_KIND_CUSTOM, 0);
    ASSERT_TRUE(pic);
    std::vector<std::string> commands;
    handled = &commands;
    script_hooks.run_handler = [](const CommandEntry *, CommandContext *cmd) {
        std::string line;
        for (char **w = cmd->words; *w; ++w)
            line += (line.empty() ? "" : " ") + std::string(*w);
        handled->push_back(line);
        return 1;
    };

    // No buffer: a beep, no dialog, no command.
    trace_notes_clear();
    const int beeps_before = beeps;
    option_set(OPT_BEEP_ON, 1);
    sys(pic, 276);
    EXPECT_GT(beeps, beeps_before);
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(trace_notes().empty());

    HDC screen = GetDC(nullptr);
    pic->pictureBitmap = CreateCompatibleBitmap(screen, 8, 8);
    ReleaseDC(nullptr, screen);
    picker_fake_answer(1, "C:\\a $me|b\\out 1.bmp");
    sys(pic, 276);
    ASSERT_EQ(1u, trace_notes().size());
    // Mode 3 (save), then the folder and name it was preset to.
    const std::string note = trace_notes()[0];
    EXPECT_EQ(0u, note.find("dlg_choose_file\t3\t"));
    EXPECT_NE(std::string::npos, note.find(std::string("\t") + settings_folder + "\t@pic.bmp"));
    EXPECT_EQ(std::vector<std::string>{"drawsave -b24 @pic \"C:\\a $me|b\\out 1.bmp\""}, commands);

    // A cancelled dialog: a beep and no command.
    commands.clear();
    picker_fake_answer(0);
    const int beeps_then = beeps;
    sys(pic, 276);
    EXPECT_GT(beeps, beeps_then);
    EXPECT_TRUE(commands.empty());
    DeleteObject(pic->pictureBitmap);
    pic->pictureBitmap = nullptr;
    handled = nullptr;
}

// The frame's own: 257 remembers the main position and writes it, 250 forgets it; 261
// toggles on top. They reach the handler with the frame's handle.
TEST_F(SystemCommands, FrameCommandsRememberAndForgetTheMainPosition)
{
    MoveWindow(app_frame_hwnd, 40, 30, 900, 650, TRUE);
    ASSERT_EQ(1, menu_on_child_syscommand(app_frame_hwnd, 257));
    EXPECT_EQ(1, option_get(OPT_FRAME_POSITION_FIXED));
    ini_cache_drop_all();
    char stored[BUF_NAME];
    ini_read("windows", "main", "", stored, sizeof stored, settings_main_file);
    EXPECT_EQ(0u, std::string(stored).find("40,900,30,650,0")) << stored;
    ASSERT_EQ(1, menu_on_child_syscommand(app_frame_hwnd, 250));
    EXPECT_EQ(0, option_get(OPT_FRAME_POSITION_FIXED));

    ASSERT_EQ(1, menu_on_child_syscommand(app_frame_hwnd, 261));
    EXPECT_TRUE(GetWindowLongPtrA(app_frame_hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    ASSERT_EQ(1, menu_on_child_syscommand(app_frame_hwnd, 261));
    EXPECT_FALSE(GetWindowLongPtrA(app_frame_hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Not a frame command: default processing.
    EXPECT_EQ(0, menu_on_child_syscommand(app_frame_hwnd, 263));
}

std::vector<std::string> *frame_sends = nullptr;
LRESULT lock_answer = 0;

// With the options lock on, the password is asked first (0x8043 with 2 to the frame); a
// refusal consumes the command, an answer that unlocks lets it act.
TEST_F(SystemCommands, TheLockIsAskedFirstAndARefusalConsumesTheCommand)
{
    Window *t = create("#t", WIN_KIND_CHANNEL);
    ASSERT_TRUE(t);
    std::vector<std::string> sends;
    frame_sends = &sends;
    FrameSeam seam = *frame_system_seam();
    seam.send = [](UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
        char note[64];
        snprintf(note, sizeof note, "%#x %d %d", message, (int)wparam, (int)lparam);
        frame_sends->push_back(note);
        return lock_answer;
    };
    frame_set_seam(&seam);
    strcpy(lock_locked_value, "locked");
    t->timestampOption = 0;
    const struct {
        LRESULT answer;
        int stamps;
    } cases[] = {{0, 0}, {1, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer ? "unlocked" : "refused");
        sends.clear();
        lock_answer = c.answer;
        EXPECT_EQ(1, menu_on_child_syscommand(t->hwnd, 263));
        EXPECT_EQ(std::vector<std::string>{"0x8043 0 2"}, sends);
        EXPECT_EQ(c.stamps, t->timestampOption);
    }
    frame_set_seam(nullptr);
    frame_sends = nullptr;
}

}  // namespace

namespace {

// A CLOSE line that closes another window while the first is closing from its system menu:
// both go, and the handler touches neither record afterwards.
TEST_F(SystemCommands, ACloseLineClosingAnotherWindowLeavesNoRecordBehind)
{
    Window *s = create("Status Window", WIN_KIND_STATUS);
    ASSERT_TRUE(s);
    conn->status_window = s->hwnd;
    char folder[MAX_PATH], path[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    snprintf(path, sizeof path, "%s%s.txt", folder, temp_unique_name("syscommand_close").c_str());
    std::ofstream(path, std::ios::binary) << "on *:CLOSE:?:if ($nick == bob) close -m carol\r\n";
    ScriptFile *remote = remote_load_file(path, 2, 9999, nullptr);
    ASSERT_TRUE(remote);
    Window *bob = create("bob", WIN_KIND_QUERY, 1);
    Window *carol = create("carol", WIN_KIND_QUERY, 1);
    ASSERT_TRUE(bob && carol);
    const HWND b = bob->hwnd, c = carol->hwnd;
    bob->closeGuard = 0;
    SendMessageA(b, WM_SYSCOMMAND, SC_CLOSE, 0);
    pump();
    EXPECT_EQ(nullptr, win_find_by_hwnd(b));
    EXPECT_EQ(nullptr, win_find_by_hwnd(c));
    EXPECT_FALSE(IsWindow(b));
    EXPECT_FALSE(IsWindow(c));
    // The list still holds the status window and nothing dead.
    int listed = 0;
    for (Window *w = win_list; w; w = w->next, ++listed)
        EXPECT_TRUE(IsWindow(w->hwnd));
    EXPECT_EQ(1, listed);
    if (scriptfile_is_valid(remote))
        remote_unload_file(remote, 1);
    DeleteFileA(path);
}

}  // namespace
