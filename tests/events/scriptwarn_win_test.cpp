// The question before new scripts run their initialisation, answered the ways a user can.
#include <windows.h>

#include "dialogs/services.h"
#include "events/events_fixture.h"

namespace events_test {
namespace {

// For 1 and 2 the action is also the control id of the button pressed. The timer fills in the
// other fields while the dialog is up.
struct WarningPlay {
    int action;  // 1 Yes, 2 No, 3 the close box
    bool seen = false;
    bool no_focused = false;
    LRESULT default_id = 0;
};
// A timer procedure gets no user pointer, so the current play is reached through this global. It
// must be set before the timer starts.
WarningPlay *scriptwarn_play;

// "#32770" is the window class of standard dialogs. Asking for controls 1 and 2 as well passes
// over dialogs without both buttons. FALSE ends the enumeration at the first match.
BOOL CALLBACK scriptwarn_find(HWND hwnd, LPARAM out)
{
    char cls[16];
    if (GetClassNameA(hwnd, cls, sizeof cls) && !strcmp(cls, "#32770") && GetDlgItem(hwnd, 1) &&
        GetDlgItem(hwnd, 2)) {
        *(HWND *)out = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Plays the user inside the dialog's own loop; until the dialog exists the timer goes on.
void CALLBACK scriptwarn_timer(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dlg = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), scriptwarn_find, (LPARAM)&dlg);
    if (!dlg)
        return;
    // Killed before answering, so that no later tick answers a second time.
    KillTimer(nullptr, id);
    WarningPlay *p = scriptwarn_play;
    p->seen = true;
    p->no_focused = GetFocus() == GetDlgItem(dlg, 2);
    // DM_GETDEFID returns a flag in the high word and the button's id in the low word.
    p->default_id = LOWORD(SendMessageA(dlg, DM_GETDEFID, 0, 0));
    if (p->action == 3)
        SendMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
    else
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(p->action, BN_CLICKED), (LPARAM)GetDlgItem(dlg, p->action));
}

TEST_F(EventsTest, ScriptWarningAnswersYesOnlyForItsYesButton)
{
    struct Case {
        const char *what;
        int action, result;
    } cases[] = {{"yes", 1, 1}, {"no", 2, 0}, {"close box", 3, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WarningPlay play{c.action};
        scriptwarn_play = &play;
        // Started before the call, because the dialog blocks until it is answered and its message
        // loop is what delivers the ticks.
        UINT_PTR timer = SetTimer(nullptr, 0, 10, scriptwarn_timer);
        EXPECT_EQ(c.result, dlg_script_warning(nullptr));
        // Stops the timer if no dialog ever appeared and it is still running.
        KillTimer(nullptr, timer);
        EXPECT_TRUE(play.seen);
        EXPECT_TRUE(play.no_focused);  // a stray Enter declines
        EXPECT_EQ(2, play.default_id);
    }
}

TEST_F(EventsTest, ScriptWarningDecidesWhetherNewScriptsInitialise)
{
    int saved = g_options[OPT_LOAD_SWITCH.vector][OPT_LOAD_SWITCH.position];
    g_options[OPT_LOAD_SWITCH.vector][OPT_LOAD_SWITCH.position] = 1;
    for (int action : {2, 1}) {
        SCOPED_TRACE(action);
        // The script and the sent lines of the previous pass must go, or they would count in this
        // one.
        remote_free_all_files();
        sent().clear();
        ASSERT_NE(nullptr, script("init.txt", "on *:LOAD:/loaded\non *:START:/started\n"));
        WarningPlay play{action};
        scriptwarn_play = &play;
        UINT_PTR timer = SetTimer(nullptr, 0, 10, scriptwarn_timer);
        remote_fire_load_start(36, nullptr, nullptr);
        KillTimer(nullptr, timer);
        EXPECT_TRUE(play.seen);
        EXPECT_EQ(action == 1 ? (std::vector<std::string>{"loaded", "started"}) : std::vector<std::string>{},
                  sent());
    }
    g_options[OPT_LOAD_SWITCH.vector][OPT_LOAD_SWITCH.position] = saved;
}

}  // namespace
}  // namespace events_test
