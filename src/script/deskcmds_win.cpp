// The frame, tray and window calls of the desktop commands.
#include <windows.h>

#include "core/options.h"
#include "core/process.h"
#include "dialogs/services.h"
#include "irc/services.h"
#include "script/deskcmds.h"
#include "app/services.h"
#include "app/winopts.h"
#include "win/desktop.h"
#include "win/msgids.h"

namespace {

// Carries out the desktop commands with Win32 calls, mostly on app_frame_hwnd, and packs the
// functions into the table that desktop_command_system_ops returns. Requests that need an answer
// or lend a string use SendMessage and wait for the handler; opening channel central and closing a
// window are posted and return at once. Minimising and hiding to the tray overwrite the tray
// option for a moment and put the saved value back.
constexpr UINT MSG_TRAY_PAGE_ICON = 0x8046;
constexpr UINT MSG_CHANCENTRAL_OPEN = 0x803D;

void deskcmds_foreground(HWND frame)
{
    SetForegroundWindow(frame);
    SetActiveWindow(frame);
    SetFocus(frame);
}

void deskcmds_show_frame(char how)
{
    HWND frame = app_frame_hwnd;
    if (!frame)
        return;
    switch (how) {
    case 'n': {
        int saved = option_get(OPT_MINIMISE_TO_TRAY);
        // Forced off only around ShowWindow, which sends its messages before it returns, so a
        // handler that reads the option meanwhile sees a plain minimise.
        option_set(OPT_MINIMISE_TO_TRAY, 0);
        if (tray_icon_shown())
            tray_set_icon(2);
        ShowWindow(frame, SW_SHOWMINNOACTIVE);
        option_set(OPT_MINIMISE_TO_TRAY, saved);
        return;
    }
    case 't': {
        int saved = option_get(OPT_MINIMISE_TO_TRAY);
        option_set(OPT_MINIMISE_TO_TRAY, 1);
        // The frame is hidden only once the tray icon is up; otherwise it is just minimised, so
        // the user can still reach it.
        if (tray_set_icon(1)) {
            if (!IsIconic(frame))
                ShowWindow(frame, SW_SHOWMINNOACTIVE);
            ShowWindow(frame, SW_HIDE);
        } else {
            ShowWindow(frame, SW_SHOWMINNOACTIVE);
        }
        option_set(OPT_MINIMISE_TO_TRAY, saved);
        return;
    }
    case 'x':
        tray_set_icon(2);
        ShowWindow(frame, SW_SHOWMAXIMIZED);
        break;
    case 's':
        tray_set_icon(2);
        ShowWindow(frame, SW_SHOWNOACTIVATE);
        break;
    case 'r':
        tray_set_icon(2);
        ShowWindow(frame, SW_SHOW);
        ShowWindow(frame, SW_RESTORE);
        break;
    default: return;
    }
    deskcmds_foreground(frame);
}

void deskcmds_set_on_top(int on)
{
    win_set_on_top(app_frame_hwnd, on);
}

int deskcmds_lock_passed()
{
    return SendMessageA(app_frame_hwnd, MSG_LOCK_REQUEST, 0, 1) != 0;
}

void deskcmds_menu_command(int id)
{
    SendMessageA(app_frame_hwnd, WM_COMMAND, (WPARAM)id, 0);
}

void deskcmds_tray_page_notify(const char *file, int index)
{
    // The file pointer is only lent: SendMessage returns after the dialog has handled it, so the
    // string need not outlive this call.
    if (options_dialog_hwnd)
        SendMessageA(options_dialog_hwnd, MSG_TRAY_PAGE_ICON, (WPARAM)index, (LPARAM)file);
}

void deskcmds_chancentral_notify(ServerConnection *conn)
{
    PostMessageA(app_frame_hwnd, MSG_CHANCENTRAL_OPEN, conn ? (WPARAM)conn->id : 0, (LPARAM)conn);
}

void deskcmds_show_window(HWND window)
{
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
}

void deskcmds_close_window(HWND window)
{
    PostMessageA(window, WM_CLOSE, 0, 0);
}

}  // namespace

DesktopCommandOps desktop_command_system_ops()
{
    return {deskcmds_show_frame,     deskcmds_set_on_top,          deskcmds_lock_passed,
            deskcmds_menu_command,   deskcmds_tray_page_notify,    deskcmds_chancentral_notify,
            deskcmds_show_window,    deskcmds_close_window,        clipboard_set_text};
}
