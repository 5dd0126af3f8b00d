// The child window procedure's own paths: rolling a window up to its title bar, the keys
// that reach a window as program actions (Esc, the function keys, Ctrl+F), and a minimised
// window that is asked to open while the unlock dialog or the lock is in the way.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings_folder.h"
#include "core/trace.h"
#include "core/text.h"
#include "core/textline.h"
#include "display/findtext.h"
#include "irc/services.h"
#include "script/commands.h"
#include "script/records.h"
#include "app/app.h"
#include "app/childwin.h"
#include "app/frame.h"
#include "win/window.h"
#include "app/winlayout.h"
#include "app/winpos.h"

#include "child_fixture.h"

namespace {

constexpr UINT MSG_KEY = 0x8040;
constexpr UINT MSG_LOCK_REQUEST = 0x8043;

int unlock_answer = 0;
std::vector<LPARAM> unlock_requests;

LRESULT CALLBACK frame_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == MSG_LOCK_REQUEST) {
        unlock_requests.push_back(lparam);
        return unlock_answer;
    }
    return DefFrameProcA(window, app_mdi_client_hwnd, message, wparam, lparam);
}

class ChildProc : public ChildFrame {
protected:
    HWND saved_lock_window = nullptr;
    std::string saved_locked;

    ChildProc() : ChildFrame("QuibChildProcTestFrame", "childproc", frame_proc) {}

    void before_frame() override
    {
        saved_lock_window = lock_window;
        saved_locked = lock_locked_value;
        unlock_answer = 0;
        unlock_requests.clear();
    }

    void TearDown() override
    {
        lock_window = saved_lock_window;
        buf_copy(lock_locked_value, saved_locked.c_str());
        ChildFrame::TearDown();
    }

    // A query window restored to a plain, sizable place inside the frame.
    Window *plain_window(const char *nick = "Nick")
    {
        Window *w = create(nick, WIN_KIND_QUERY);
        if (!w)
            return nullptr;
        ShowWindow(w->hwnd, SW_SHOWNORMAL);
        MoveWindow(w->hwnd, 20, 20, 400, 300, TRUE);
        pump();
        return w;
    }

    static int window_height(HWND h)
    {
        RECT r;
        GetWindowRect(h, &r);
        return r.bottom - r.top;
    }
    static int client_height(HWND h)
    {
        RECT r;
        GetClientRect(h, &r);
        return r.bottom;
    }
};

// A right click on the title bar rolls the window up to its caption and a second one
// brings its height back; with the roll-up option on, only while Shift is held.
TEST_F(ChildProc, RightClickOnTheTitleBarRollsTheWindowUpAndDown)
{
    struct Case {
        int option, shift, rolls;
    } cases[] = {
        {0, 0, 1},
        {0, 1, 1},
        {1, 1, 1},
        {1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.option << " shift " << c.shift);
        char nick[32];
        snprintf(nick, sizeof(nick), "Nick%d%d", c.option, c.shift);
        Window *w = plain_window(nick);
        ASSERT_NE(nullptr, w);
        HWND h = w->hwnd;
        option_set(OPT_ROLLUP_RIGHT_CLICK, c.option);
        const int height = window_height(h), client = client_height(h);
        ASSERT_GT(client, 0);
        HeldKeys keys(c.shift ? std::vector<int>{VK_SHIFT, VK_LSHIFT} : std::vector<int>{});
        if (c.rolls) {
            // The press is swallowed, so that the default handling shows no menu.
            EXPECT_EQ(1, SendMessageA(h, WM_NCRBUTTONDOWN, HTCAPTION, 0));
        }
        SendMessageA(h, WM_NCRBUTTONUP, HTCAPTION, 0);
        pump();
        if (!c.rolls) {
            EXPECT_EQ(height, window_height(h));
            EXPECT_EQ(0, w->rolledUpHeight);
            continue;
        }
        EXPECT_EQ(height, w->rolledUpHeight);
        EXPECT_EQ(0, client_height(h));
        EXPECT_EQ(height - client, window_height(h));

        SendMessageA(h, WM_NCRBUTTONUP, HTCAPTION, 0);
        pump();
        EXPECT_EQ(0, w->rolledUpHeight);
        EXPECT_EQ(height, window_height(h));
        EXPECT_EQ(client, client_height(h));
    }
}

// Clicks elsewhere than the title bar leave the window as it is.
TEST_F(ChildProc, RightClickOutsideTheTitleBarRollsNothing)
{
    option_set(OPT_ROLLUP_RIGHT_CLICK, 0);
    Window *w = plain_window();
    ASSERT_NE(nullptr, w);
    const int height = window_height(w->hwnd);
    SendMessageA(w->hwnd, WM_NCRBUTTONUP, HTBORDER, 0);
    pump();
    EXPECT_EQ(height, window_height(w->hwnd));
    EXPECT_EQ(0, w->rolledUpHeight);
}

// A rolled-up window saves the height it had before it was rolled up, not its caption.
TEST_F(ChildProc, ARolledUpWindowSavesItsUnrolledHeight)
{
    option_set(OPT_ROLLUP_RIGHT_CLICK, 0);
    Window *w = plain_window();
    ASSERT_NE(nullptr, w);
    const int height = window_height(w->hwnd);
    SendMessageA(w->hwnd, WM_NCRBUTTONUP, HTCAPTION, 0);
    pump();
    ASSERT_EQ(0, client_height(w->hwnd));
    winpos_save(w->hwnd, nullptr, -1, 0);
    int x, ww, y, hh, state, in_frame, on_top;
    ASSERT_EQ(1, winpos_load(nullptr, "Nick", &x, &ww, &y, &hh, &state, &in_frame, &on_top, nullptr));
    EXPECT_EQ(height, hh);
}

// Esc reaching a window as a program key minimises it only with its option on.
TEST_F(ChildProc, EscMinimisesTheWindowOnlyWithItsOption)
{
    for (int option : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "option " << option);
        option_set(OPT_ESC_MINIMISES, option);
        Window *w = plain_window(option ? "EscOn" : "EscOff");
        ASSERT_NE(nullptr, w);
        ASSERT_FALSE(IsIconic(w->hwnd));
        SendMessageA(w->hwnd, MSG_KEY, VK_ESCAPE, 0);
        pump();
        EXPECT_EQ(option == 1, IsIconic(w->hwnd) != 0);
    }
}

std::vector<std::string> fkey_handled;

int note_fkey_handler(const CommandEntry *entry, CommandContext *)
{
    fkey_handled.push_back(entry->name);
    return 1;
}

// A function key looks up the alias named after it and its modifier (Shift first, then Ctrl,
// then Alt); when there is none the user hears the error signal.
TEST_F(ChildProc, FunctionKeysRunTheirAliasOrBeep)
{
    struct Case {
        WPARAM key;
        std::vector<int> held;
        const char *alias;
    } cases[] = {
        {VK_F1, {}, "F1 "},
        {VK_F12, {}, "F12 "},
        {VK_F5, {VK_SHIFT}, "sF5 "},
        {VK_F7, {VK_CONTROL}, "cF7 "},
        {VK_F3, {VK_MENU}, "aF3 "},
        {VK_F2, {VK_SHIFT, VK_CONTROL}, "sF2 "},
        {VK_F9, {VK_CONTROL, VK_MENU}, "cF9 "},
    };
    Window *w = plain_window();
    ASSERT_NE(nullptr, w);
    win_active = w->hwnd;
    // Each key runs the alias of its own name; a wrongly named lookup finds nothing and beeps.
    std::string defs;
    for (const Case &c : cases)
        defs += std::string(c.alias) + "/echo " + c.alias + "\r\n";
    ScriptFile *aliases = child_alias_file(defs.c_str());
    ASSERT_NE(nullptr, aliases);
    script_hooks.run_handler = note_fkey_handler;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.alias);
        fkey_handled.clear();
        beeps = 0;
        {
            HeldKeys keys(c.held);
            SendMessageA(w->hwnd, MSG_KEY, c.key, 0);
        }
        EXPECT_EQ(std::vector<std::string>{"echo"}, fkey_handled);
        EXPECT_EQ(0, beeps);
    }
    // Keys beyond F12 run nothing and stay quiet; a key without an alias beeps.
    trace_notes_clear();
    beeps = 0;
    SendMessageA(w->hwnd, MSG_KEY, VK_F13, 0);
    SendMessageA(w->hwnd, MSG_KEY, 'A', 0);
    EXPECT_EQ(0, beeps);
    alias_unload_file(aliases, 1);
    fkey_handled.clear();
    SendMessageA(w->hwnd, MSG_KEY, VK_F1, 0);
    EXPECT_TRUE(fkey_handled.empty());
    EXPECT_EQ(1, beeps);
}

// Ctrl+F opens the find dialog (modeless) over a window that has text, and beeps over an
// empty one; while it is open a second Ctrl+F beeps and the window keeps working.
TEST_F(ChildProc, CtrlFFindsOnlyInAWindowWithText)
{
    Window *w = plain_window();
    ASSERT_NE(nullptr, w);
    ASSERT_EQ(nullptr, w->lines);
    beeps = 0;
    SendMessageA(w->hwnd, MSG_KEY, 'F', 0);
    EXPECT_EQ(nullptr, find_window_dialog);
    EXPECT_EQ(1, beeps);

    ASSERT_NE(nullptr, linebuf_insert(w, "some text", 0, 0, 0, 0, 0));
    beeps = 0;
    SendMessageA(w->hwnd, MSG_KEY, 'F', 0);
    ASSERT_NE(nullptr, find_window_dialog);
    EXPECT_TRUE(IsWindowVisible(find_window_dialog));
    EXPECT_EQ(0, beeps);
    SendMessageA(w->hwnd, MSG_KEY, 'F', 0);
    EXPECT_EQ(1, beeps);
    SendMessageA(find_window_dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(nullptr, find_window_dialog);
}

// Keys pressed on the window itself go to the key handlers with the window as their source.
TEST_F(ChildProc, KeysOnTheWindowGoToTheKeyHandlers)
{
    Window *w = plain_window();
    ASSERT_NE(nullptr, w);
    pump();
    EXPECT_EQ(0, SendMessageA(w->hwnd, WM_KEYDOWN, VK_ESCAPE, 0));
    EXPECT_EQ(0, SendMessageA(w->hwnd, WM_KEYUP, VK_F4, 0));
    // The key handler turns Esc into the program key, posted to the window.
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, w->hwnd, MSG_KEY, MSG_KEY, PM_REMOVE));
    EXPECT_EQ((WPARAM)VK_ESCAPE, msg.wParam);
    EXPECT_FALSE(PeekMessageA(&msg, w->hwnd, MSG_KEY, MSG_KEY, PM_REMOVE));
    EXPECT_FALSE(IsIconic(w->hwnd));
}

// While the unlock dialog is open a minimised window stays minimised and the dialog comes
// to the front; while the program is locked the frame is asked to unlock it first.
TEST_F(ChildProc, AMinimisedWindowOpensOnlyWhenNothingLocksIt)
{
    Window *w = plain_window();
    ASSERT_NE(nullptr, w);
    HWND h = w->hwnd;
    HWND dialog = CreateWindowExA(0, "Static", "unlock", WS_POPUP | WS_VISIBLE, 100, 100, 200, 80, app_frame_hwnd,
                                  nullptr, app_instance_handle, nullptr);
    ASSERT_TRUE(dialog);

    struct Case {
        const char *what;
        int dialog_open;
        const char *locked;
        int answer;
        int opens;
        size_t requests;
    } cases[] = {
        {"dialog open", 1, "", 1, 0, 0},
        {"dialog open while locked", 1, "r", 1, 0, 0},
        {"locked, unlock refused", 0, "r", 0, 0, 1},
        {"locked, unlocked", 0, "r", 1, 1, 1},
        {"nothing in the way", 0, "", 0, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ShowWindow(h, SW_MINIMIZE);
        pump();
        ASSERT_TRUE(IsIconic(h));
        lock_window = c.dialog_open ? dialog : nullptr;
        buf_copy(lock_locked_value, c.locked);
        unlock_answer = c.answer;
        unlock_requests.clear();
        SetForegroundWindow(app_frame_hwnd);
        pump();

        EXPECT_EQ(c.opens, (int)SendMessageA(h, WM_QUERYOPEN, 0, 0));
        ASSERT_EQ(c.requests, unlock_requests.size());
        if (c.requests) {
            EXPECT_EQ(2, unlock_requests[0]);
        }
        if (c.dialog_open) {
            EXPECT_EQ(dialog, GetForegroundWindow());
        }

        // The user's restore takes the same road.
        unlock_requests.clear();
        SendMessageA(h, WM_SYSCOMMAND, SC_RESTORE, 0);
        pump();
        EXPECT_EQ(c.opens == 0, IsIconic(h) != 0);
        lock_window = nullptr;
        lock_locked_value[0] = 0;
        ShowWindow(h, SW_RESTORE);
        pump();
    }

    // A dialog handle that is no longer a window does not hold the window back.
    DestroyWindow(dialog);
    ShowWindow(h, SW_MINIMIZE);
    pump();
    lock_window = dialog;
    EXPECT_EQ(1, (int)SendMessageA(h, WM_QUERYOPEN, 0, 0));
    lock_window = nullptr;
}

}  // namespace
