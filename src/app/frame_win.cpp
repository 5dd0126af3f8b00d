// The frame window procedure: the standard window messages, closing, and the window-system
// side of the frame's timers and messages.
#include <windows.h>

#include <mmsystem.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "core/timefmt.h"
#include "display/colour.h"
#include "events/services.h"
#include "extensions/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "media/sound.h"
#include "script/services.h"
#include "app/app.h"
#include "app/extctl.h"
#include "app/frame.h"
#include "app/menu.h"
#include "app/attention.h"
#include "app/services.h"

// ---- The frame seam ------------------------------------------------------------------------

static void sys_set_timer(UINT id, UINT ms)
{
    // SetTimer with a null window would still create a timer, one tied to the thread and with an
    // id of its own choosing, so nothing is started until the frame exists.
    if (app_frame_hwnd)
        SetTimer(app_frame_hwnd, id, ms, nullptr);
}

static void sys_kill_timer(UINT id)
{
    if (app_frame_hwnd)
        KillTimer(app_frame_hwnd, id);
}

static void sys_post(UINT message, WPARAM wparam, LPARAM lparam)
{
    // A post to a null window lands in the thread's queue as a message without a target, and no
    // window procedure would get it.
    if (app_frame_hwnd)
        PostMessageA(app_frame_hwnd, message, wparam, lparam);
}

static LRESULT sys_send(UINT message, WPARAM wparam, LPARAM lparam)
{
    // The frame's procedure runs before this returns, which is what lets a sender use the answer;
    // without a frame the answer is 0.
    return app_frame_hwnd ? SendMessageA(app_frame_hwnd, message, wparam, lparam) : 0;
}

static void sys_keep_on_top()
{
    HWND frame = app_frame_hwnd;
    // The style is tested first so that repeated calls leave a frame that is already topmost
    // alone; SWP_NOACTIVATE keeps the focus where it is.
    if (frame && !(GetWindowLongPtrA(frame, GWL_EXSTYLE) & WS_EX_TOPMOST))
        SetWindowPos(frame, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

static int sys_program_in_front()
{
    HWND front = GetForegroundWindow();
    // GetWindowThreadProcessId returns the thread, so a window that another thread of this process
    // owns does not count as in front either.
    if (!front || GetWindowThreadProcessId(front, nullptr) != GetCurrentThreadId())
        return 0;
    if (IsIconic(front) || !IsWindowVisible(front))
        return 0;
    return !tip_is_window(front) && front != editor_hwnd;
}

static int sys_window_shown(HWND window)
{
    return window && IsWindowVisible(window) && !IsIconic(window);
}

static void sys_send_window(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (window)
        SendMessageA(window, message, wparam, lparam);
}

static void sys_update_title()
{
    mainwin_update_title();
}

const FrameSeam *frame_system_seam()
{
    static const FrameSeam seam = {sys_set_timer,        sys_kill_timer,   sys_post,
                                   sys_send,             sys_keep_on_top,  sys_program_in_front,
                                   sys_window_shown,     sys_send_window,  sys_update_title};
    return &seam;
}

// ---- Closing and focus -----------------------------------------------------------------------

void frame_on_close(WPARAM flags)
{
    // The messages sent and the question asked below can let a second WM_CLOSE in before the first
    // is done; the guard drops it. A return added after this point has to lower the guard again,
    // or the frame could no longer be closed.
    if (app_closing_guard)
        return;
    app_closing_guard = 1;
    const int no_question = (flags & 1) != 0;
    const int editor_open = editor_hwnd && IsWindow(editor_hwnd);
    if (!no_question && editor_open) {
        // The editor asks to save its changes and closes itself; the exit waits for another close.
        SendMessageA(editor_hwnd, MSG_EDITOR_CLOSE, 0, 0);
        app_closing_guard = 0;
        return;
    }
    // The command is sent, not posted, so the editor has dealt with it before the shutdown steps
    // start.
    if (no_question && editor_open)
        SendMessageA(editor_hwnd, WM_COMMAND, IDOK, 0);
    if (!no_question && !app_confirm_exit(app_frame_hwnd)) {
        app_closing_guard = 0;
        return;
    }
    // The update bit wins over the restart bit: flags 7 give EXIT_RUN_UPDATE, 3 give EXIT_RESTART
    // and 1 gives EXIT_END. The mode is set before the steps below run.
    app_exit_mode = (flags & 4) ? EXIT_RUN_UPDATE : (flags & 2) ? EXIT_RESTART : EXIT_END;
    STEP(conn_quit_all);
    // The EXIT event has to come before app_shutdown, so that its handlers run before the shutdown
    // step begins.
    if (remote_events_on)
        STEP(event_fire, conn_get_current(), nullptr, nullptr, "EXIT", EVENT_EXIT, 0, nullptr, nullptr);
    STEP(app_shutdown);
    app_closing_guard = 0;
}

int frame_restore_focus()
{
    // The stored handle can outlive its window, so IsWindow decides whether the tree counts at
    // all.
    HWND tree = treebar_tree_hwnd && IsWindow(treebar_tree_hwnd) ? treebar_tree_hwnd : nullptr;
    // In compact mode the tree is the one candidate; the child windows are not looked at, and
    // without a tree the caller gets 0.
    if (settings_compact_mode) {
        if (!tree)
            return 0;
        SetFocus(tree);
        return 1;
    }
    // GetTopWindow gives the child highest in the stacking order. When that one is hidden no other
    // child is tried, and the choice falls to the tree.
    HWND top = app_mdi_client_hwnd ? GetTopWindow(app_mdi_client_hwnd) : nullptr;
    if (top && IsWindowVisible(top)) {
        SetFocus(top);
        return 1;
    }
    if (tree && option_get(OPT_TREEBAR_SHOWN)) {
        SetFocus(tree);
        return 1;
    }
    return 0;
}

// ---- Standard messages -------------------------------------------------------------------------

static void layout_every_window()
{
    for (Window *w = win_list; w; w = w->next)
        win_layout_children(w, MSG_CHILD_RELAYOUT);
}

static void on_system_colours()
{
    // The colours are set up anew before anything repaints or lays itself out with them.
    colour_init();
    colour_repaint_all();
    layout_every_window();
    HWND mdi = app_mdi_client_hwnd;
    if (mdi) {
        // Nothing moves here: SWP_FRAMECHANGED with the other flags just makes the MDI client
        // recalculate and redraw its border.
        SetWindowPos(mdi, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(mdi, nullptr, TRUE);
        UpdateWindow(mdi);
    }
    if (editor_hwnd && IsWindowVisible(editor_hwnd))
        editor_restore_placement(editor_hwnd, nullptr);
}

static void on_time_change()
{
    time_zone_init();
    const int64_t now = (int64_t)time(nullptr);
    // Ages measured against the new clock would include the jump: with the clock set an hour
    // forward, an untouched last_read would look 3600 seconds older. All three stamps therefore
    // restart at the new time.
    for (ScriptSocket *s = script_sockets; s; s = s->next)
        s->created = s->last_read = s->last_write = now;
}

// Right-button messages that reach the frame go on to the window of this program under the
// pointer (dialogs excepted).
static void on_right_button(HWND frame, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The casts keep the sign: a low word of 0xFFFF becomes x = -1, not 65535.
    POINT pt = {(short)LOWORD(lparam), (short)HIWORD(lparam)};
    HWND target = WindowFromPoint(pt);
    if (!target || (HINSTANCE)GetWindowLongPtrA(target, GWLP_HINSTANCE) != app_instance_handle)
        return;
    char cls[64] = "";
    GetClassNameA(target, cls, sizeof cls);
    // The system's own window classes have names that start with '#', among them the dialog class
    // #32770.
    if (cls[0] == '#')
        return;
    SendMessageA(frame, WM_CANCELMODE, 0, 0);
    if (message == WM_RBUTTONDOWN) {
        if (_stricmp(cls, "ListBox") == 0 && option_get(OPT_LISTBOX_RIGHT_SELECT) &&
            win_find_by_hwnd(GetParent(target)))
            win_listbox_rclick_select(target);
        // The press itself is not forwarded; apart from the row selection above, the target just
        // gets the release.
        return;
    }
    ScreenToClient(target, &pt);
    // A negative y lies above the target's client area, on its caption or menu bar, where a
    // client-area message would be wrong.
    if (pt.y >= 0)
        PostMessageA(target, WM_RBUTTONUP, wparam, MAKELPARAM(pt.x, pt.y));
}

LRESULT CALLBACK frame_wndproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    LRESULT result = 0;
    // The private messages get the first look; one that frame_on_private answers with 0 goes on
    // through the switch below and may end in the default procedure.
    if (message >= MSG_FRAME_PRIVATE_FIRST && message <= MSG_FRAME_PRIVATE_LAST &&
        frame_on_private(message, wparam, lparam, &result))
        return result;
    switch (message) {
    case WM_CLOSE:
        frame_on_close(wparam);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_ENDSESSION:
        // A wParam of 0 means the session is not ending after all.
        if (!wparam)
            break;
        // The 1 is the no-question bit of frame_on_close.
        SendMessageA(window, WM_CLOSE, 1, 0);
        return 0;
    case WM_QUERYOPEN:
        // Answering 0 to WM_QUERYOPEN keeps the frame minimised. An open lock window is brought
        // forward instead; without one, the lock request decides whether the frame may open.
        if (lock_window && IsWindow(lock_window)) {
            SetForegroundWindow(lock_window);
            return 0;
        }
        if (lock_locked_value[0] && !SendMessageA(window, MSG_LOCK_REQUEST, 0, 2))
            return 0;
        break;
    case WM_SIZE:
        frame_layout();
        PostMessageA(window, MSG_AGENT_VISIBILITY, 0, 0);
        return 0;
    case WM_SHOWWINDOW:
        PostMessageA(window, MSG_AGENT_VISIBILITY, 0, 0);
        break;
    case WM_GETMINMAXINFO:
        ((MINMAXINFO *)lparam)->ptMinTrackSize.x = 10;
        ((MINMAXINFO *)lparam)->ptMinTrackSize.y = 10;
        return 0;
    case WM_SETFOCUS:
        // DefFrameProcA would hand the focus to the MDI client, so the default is skipped once a
        // window has taken it.
        if (frame_restore_focus())
            return 0;
        break;
    case WM_ACTIVATE:
        // The mark is cleared on deactivation too, so a nonzero time means that the latest
        // WM_ACTIVATE came from a click. It is set before app_on_activate runs.
        frame_click_time = 0;
        frame_click_hwnd = nullptr;
        if (LOWORD(wparam) == WA_CLICKACTIVE) {
            frame_click_time = time_ticks_ms();
            frame_click_hwnd = window;
        }
        // 3 is 1 + 2: refresh the maximised child and run again later, without tracking the frame
        // as an active child.
        app_on_activate(window, 3);
        break;
    case WM_ACTIVATEAPP:
        app_on_activate(window, 3);
        break;
    case WM_WINDOWPOSCHANGED: {
        HWND front = GetForegroundWindow();
        // Catches up when the foreground window is one of this thread's but no active window has
        // been recorded.
        if (front && GetWindowThreadProcessId(front, nullptr) == GetCurrentThreadId() && !app_active_hwnd)
            app_on_activate(window, 3);
        break;
    }
    case WM_SETTEXT:
        // The default procedure stores the new text first; the caption is painted after that.
        result = DefFrameProcA(window, app_mdi_client_hwnd, message, wparam, lparam);
        win_paint_caption(window, WM_SETTEXT, wparam, lparam, 2, 0);
        return result;
    case WM_NCACTIVATE:
        // The answer 1 lets the activation change go ahead; 0 on deactivation would hold it up.
        if (win_paint_caption(window, message, wparam, lparam, wparam ? 1 : 0, 2))
            return 1;
        break;
    case WM_NCPAINT:
        if (win_paint_caption(window, message, wparam, lparam, 2, 2))
            return 0;
        break;
    case WM_SYSCOLORCHANGE:
        on_system_colours();
        return 0;
    case WM_SETTINGCHANGE:
        if (wparam) {
            frame_layout();
            layout_every_window();
        }
        return 0;
    case WM_TIMECHANGE:
        on_time_change();
        return 0;
    case WM_THEMECHANGED:
        theme_close();
        theme_open();
        break;
    case WM_EXITMENULOOP:
        // The chosen item's WM_COMMAND comes after this message, and the one-second delay leaves
        // time for it.
        SetTimer(window, TIMER_POPUP_DESTROY, 1000, nullptr);
        return 0;
    case WM_INITMENUPOPUP:
        frame_on_init_menu_popup((HMENU)wparam);
        return 0;
    case WM_COMMAND: {
        HWND active = app_mdi_client_hwnd ? (HWND)SendMessageA(app_mdi_client_hwnd, WM_MDIGETACTIVE, 0, 0) : nullptr;
        // The handlers are tried in this order and the first that takes the command ends the
        // search.
        if (toolbar_on_command(LOWORD(wparam)) || frame_on_command(window, wparam, lparam) ||
            menu_on_child_syscommand(active, LOWORD(wparam)))
            return 0;
        break;
    }
    case WM_SYSCOMMAND:
        // The system uses the low four bits of wParam itself, so they are masked off: 0xF022 still
        // compares equal to SC_MINIMIZE, 0xF020.
        if ((wparam & 0xFFF0) == SC_MINIMIZE && tray_minimize())
            return 0;
        if (frame_on_command(window, wparam, lparam) || menu_on_child_syscommand(window, (int)wparam))
            return 0;
        break;
    case WM_COPYDATA: {
        const COPYDATASTRUCT *data = (const COPYDATASTRUCT *)lparam;
        return extctl_on_copydata(wparam, data ? data->lpData : nullptr, data ? data->cbData : 0);
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        on_right_button(window, message, wparam, lparam);
        return 0;
    case MM_MCINOTIFY:
        sound_on_notify((unsigned)wparam, (unsigned)lparam);
        return 0;
    case MSG_EXT_COMMAND:
    case MSG_EXT_EVALUATE:
        return app_external_message(nullptr, message, wparam, lparam);
    case WM_TIMER:
        frame_on_timer(wparam);
        return 0;
    }
    // This message gets its number at run time, so it cannot be a case label; the first test keeps
    // an unset 0 from matching WM_NULL. The message still goes on to the default procedure.
    if (app_msg_taskbar_created && message == app_msg_taskbar_created && tray_icon_shown()) {
        tray_set_icon(6);
        tray_set_icon(1);
    }
    return DefFrameProcA(window, app_mdi_client_hwnd, message, wparam, lparam);
}
