// The main menu's window-system side, and the commands the program adds to the system menus
// of the frame and of its child windows.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/options.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "dialogs/services.h"
#include "display/background.h"
#include "display/editbox.h"
#include "display/font.h"
#include "display/log.h"
#include "display/nicklist.h"
#include "display/window_services.h"
#include "events/mainmenu.h"
#include "events/popups.h"
#include "irc/services.h"
#include "media/services.h"
#include "script/services.h"
#include "app/childwin.h"
#include "app/confirm.h"
#include "app/frame.h"
#include "app/services.h"
#include "app/winopts.h"
#include "app/winpos.h"
#include "win/window.h"

namespace {

// The frame handle is tested first, so a call made before the frame exists gives null instead of
// asking for its menu.
HMENU mmw_top()
{
    return app_frame_hwnd ? frame_get_menu() : nullptr;
}

void mmw_redraw()
{
    // With the menu bar hidden GetMenu gives null and there is nothing to repaint.
    if (app_frame_hwnd && GetMenu(app_frame_hwnd))
        DrawMenuBar(app_frame_hwnd);
}

int mmw_shift_down()
{
    // GetKeyState puts "down" in the top bit, which makes the short negative. The low toggle bit
    // alone leaves it positive.
    return GetKeyState(VK_SHIFT) < 0 ? 1 : 0;
}

HWND mmw_active_child()
{
    return app_mdi_client_hwnd ? (HWND)SendMessageA(app_mdi_client_hwnd, WM_MDIGETACTIVE, 0, 0) : nullptr;
}

void mmw_window_title(HWND window, char *out)
{
    // Emptied first, so that a null window or a failed read still leaves the caller a terminated
    // string.
    out[0] = 0;
    if (window)
        GetWindowTextA(window, out, BUF_NAME);
}

void mmw_activate(HWND window, int flags)
{
    win_activate_child(window, flags);
}

void mmw_bring_to_front(HWND window)
{
    // The handle may have outlived its dialog, so it is checked before use.
    if (window && IsWindow(window))
        SetForegroundWindow(window);
}

void mmw_layout()
{
    frame_layout();
}

// The initialisers go by position: their order has to match the fields of MainMenuSeam.
const MainMenuSeam mmw_system = {mmw_top,          mmw_redraw,   mmw_shift_down,     mmw_active_child,
                                 mmw_window_title, mmw_activate, mmw_bring_to_front, mmw_layout};

// Saves a picture window's drawing as a bitmap file the user picks.
void mmw_save_picture(HWND window)
{
    Window *w = win_find_by_hwnd(window);
    if (!w || !w->pictureBitmap) {
        sound_error_beep(0);
        return;
    }
    char name[BUF_NAME], title[BUF_LINE];
    buf_copy(name, w->name);
    // The name and connection are taken now because w can't be relied on once the dialog has run.
    ServerConnection *conn = w->connection;
    // The dialog reads these two globals as its starting folder and name, and the command below
    // reads them again for the path picked. A window "#art" offers "#art.bmp".
    buf_copy(dlg_file_folder, settings_folder);
    snprintf(dlg_file_name, sizeof dlg_file_name, "%s.bmp", name);
    if (!dlg_choose_file(window, 3, res_string(5103, title), nullptr, 6)) {
        sound_error_beep(0);
        return;
    }
    // The dialog ran a message loop: the window may be gone.
    w = win_find_by_hwnd(window);
    // The connection pointer was held across the dialog too, so it is checked before the command
    // runs on it.
    if (!w || !conn_is_valid(conn)) {
        sound_error_beep(0);
        return;
    }
    char line[BUF_LINE];
    // Folder and name are joined with nothing between, so the folder has to end in its separator.
    // The quotes keep a path with spaces together.
    snprintf(line, sizeof line, "/!.drawsave -b24 %s \"%s%s\"", name, dlg_file_folder, dlg_file_name);
    if (!script_run_command(window, line, nullptr, 0, nullptr, nullptr, conn))
        sound_error_beep(0);
}

int mmw_frame_command(HWND frame, int id)
{
    // Windows uses the low four bits of a system command itself, so SC_ values are compared
    // masked. The program's own ids need the full value: masked, 256, 257 and 261 would all become
    // 256.
    const int sc = id & 0xFFF0;
    switch (id) {
    case 250:
        option_set(OPT_FRAME_POSITION_FIXED, 0);
        settings_save_options();
        return 1;
    case 256: {
        int x = 0, width = 0, y = 0, height = 0, state = 0;
        // The stored place is used when the fixed option is on, the load works, x is a real value
        // and both sizes are positive. Otherwise the frame stays as it is, and the command still
        // counts as handled.
        if (option_get(OPT_FRAME_POSITION_FIXED) &&
            winpos_load(frame, "main", &x, &width, &y, &height, &state, nullptr, nullptr, nullptr) &&
            x != WINPOS_DEFAULT && width > 0 && height > 0) {
            // Restored before the move, so that the size is given to a normal window and not to a
            // maximised or minimised one.
            ShowWindow(frame, SW_RESTORE);
            MoveWindow(frame, x, y, width, height, TRUE);
        }
        return 1;
    }
    case 257:
        option_set(OPT_FRAME_POSITION_FIXED, 1);
        settings_save_options();
        settings_save_main_window();
        return 1;
    case 261:
        win_set_on_top(frame, option_get(OPT_MAIN_ON_TOP) ? 0 : 1);
        return 1;
    default:
        break;
    }
    // When tray_minimize declines, 0 reports the command as not handled.
    if (sc == SC_MINIMIZE)
        return tray_minimize() ? 1 : 0;
    return 0;
}

// Returns 1 when the command is dealt with and 0 when it is not, which includes a window the
// program doesn't know. The masked system commands are tried before the exact ids.
int mmw_child_command(HWND window, int id)
{
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return 0;
    const int sc = id & 0xFFF0;
    if (sc == SC_MINIMIZE) {
        win_minimize(window, 1);
        if (option_get(OPT_AUTO_ARRANGE_ICONS))
            frame_seam()->post(WM_COMMAND, 173, 0);
        return 1;
    }
    if (sc == SC_CLOSE) {
        // A set guard swallows one close: this one clears it and stops, and the next goes through.
        if (w->kind == WIN_KIND_QUERY && w->closeGuard) {
            w->closeGuard = 0;
            return 1;
        }
        // A refused confirmation reports the close as handled, which stops it. An accepted one
        // falls through to 0 like the other window kinds.
        if (w->kind == WIN_KIND_STATUS && !status_confirm_close(window))
            return 1;
        return 0;
    }
    // Returns 0 although work was done here, unlike minimise, so the restore itself is still
    // reported as not handled.
    if (sc == SC_RESTORE) {
        win_update_minimized_visibility();
        if (option_get(OPT_AUTO_ARRANGE_ICONS))
            frame_seam()->post(WM_COMMAND, 173, 0);
        return 0;
    }
    // A negative state means the id is no speak item. Zero is a valid state, hence the test for >=
    // 0.
    if (const int speak = agent_speak_item_state(id); speak >= 0) {
        agent_set_window_speak(window, speak);
        return 1;
    }
    switch (id) {
    case 250: winpos_delete(window, 0); return 1;
    case 256: winpos_restore(window); return 1;
    case 257: winpos_save(window, nullptr, -1, 0); return 1;
    case 292: winpos_save(window, nullptr, -1, 1); return 1;
    case 293: winpos_delete(window, 1); return 1;
    case 289:
    case 290:
    case 291: {
        // Moving a window can re-create or close others: a snapshot of handles.
        HWND handles[512];
        // Windows after the first 512 in the list are left out.
        int n = 0;
        for (Window *x = win_list; x && n < 512; x = x->next)
            handles[n++] = x->hwnd;
        for (int i = 0; i < n; i++) {
            // Handling an earlier window may have closed this one, so each handle is looked up
            // again.
            if (!win_find_by_hwnd(handles[i]))
                continue;
            // The same three actions as 256, 257 and 250 above, applied to each window in the
            // snapshot.
            if (id == 289)
                winpos_restore(handles[i]);
            else if (id == 290)
                winpos_save(handles[i], nullptr, -1, 0);
            else
                winpos_delete(handles[i], 0);
        }
        return 1;
    }
    case 251: win_clear_buffer(window, 0, 1); return 1;
    case 253: win_save_buffer(window); return 1;
    case 254: log_toggle_for_window(window, 1, 1, 1, nullptr, 1, 0); return 1;
    case 294: log_toggle_for_window(window, 1, 0, 0, nullptr, 2, 0); return 1;
    case 295: log_toggle_for_window(window, 1, 0, 0, nullptr, 3, 0); return 1;
    case 296: log_toggle_for_window(window, 1, 0, 0, nullptr, 4, 0); return 1;
    case 303: log_toggle_for_window(window, 1, 0, 0, nullptr, 5, 0); return 1;
    case 258: font_dialog_for_window(window); return 1;
    case 261: win_set_on_top(window, -1); return 1;
    // Ids count up while the values count down: 262 gives 2 and 264 gives 0. The beep, flash and
    // tips groups below run the same way.
    case 262: win_set_timestamp_option(window, 2); return 1;
    case 263: win_set_timestamp_option(window, 1); return 1;
    case 264: win_set_timestamp_option(window, 0); return 1;
    case 265: win_set_desktop(window, -1); return 1;
    case 266: background_choose_file(window); return 1;
    case 267: background_reset(window); return 1;
    case 268:
    case 269:
    case 270:
    case 271:
    case 272:
    // The six ids map to methods 0 to 5, so 271 gives 3. A new method needs an id that keeps the
    // run unbroken.
    case 273: background_set_method(window, id - 268); return 1;
    case 277: background_save_setting(w, 4); return 1;
    case 278: background_save_setting(w, 2); return 1;
    case 274: nicklist_options_dialog(window); return 1;
    case 275: {
        // The placement mode is a global shared by dialogs, so the former value is put back once
        // this one closes.
        const int saved = dlg_placement_mode;
        dlg_placement_mode = 6;
        editbox_options_dialog(w);
        dlg_placement_mode = saved;
        return 1;
    }
    case 276: mmw_save_picture(window); return 1;
    case 279: win_toggle_url_tracking(window); return 1;
    case 280:
    case 281:
    case 282:
    // Ids 280 to 283 give 0 to 3.
    case 283: win_set_spacing_option(window, id - 280); return 1;
    case 284: {
        ServerConnection *conn = w->connection;
        if (conn_is_valid(conn))
            script_run_command(window, "/!channel", nullptr, 1, nullptr, nullptr, conn);
        return 1;
    }
    case 285: dlg_run_modal(window, 310, dlg_proc_for_template(310), (LPARAM)window); return 1;
    case 297: win_set_beep_option(window, 2); return 1;
    case 298: win_set_beep_option(window, 1); return 1;
    case 299: win_set_beep_option(window, 0); return 1;
    case 300: win_set_flash_option(window, 2); return 1;
    case 301: win_set_flash_option(window, 1); return 1;
    case 302: win_set_flash_option(window, 0); return 1;
    case 304: win_set_tips_option(window, 2); return 1;
    case 305: win_set_tips_option(window, 1); return 1;
    case 306: win_set_tips_option(window, 0); return 1;
    default: return 0;
    }
}

}  // namespace

const MainMenuSeam *mainmenu_system_seam()
{
    return &mmw_system;
}

// Returns 0 for a null window or a command that isn't one of this window's system commands. The
// two lock checks come before either handler, so that no command runs past them.
int menu_on_child_syscommand(HWND window, int command)
{
    if (!window || !menu_is_system_command(window, command))
        return 0;
    // While the lock dialog is open the command is swallowed and that dialog is brought forward
    // instead.
    if (lock_window && IsWindow(lock_window)) {
        SetForegroundWindow(lock_window);
        return 1;
    }
    const int sc = command & 0xFFF0;
    if (lock_locked_value[0]) {
        // A zero answer from the frame drops the command, reported as handled.
        if (!frame_seam()->send(0x8043, 0, 2))
            return 1;
        // The send may have let windows change, so the child is looked up again. It isn't
        // activated when it is about to be minimised or closed.
        if (window != app_frame_hwnd && sc != SC_MINIMIZE && sc != SC_CLOSE && win_find_by_hwnd(window))
            win_activate_child(window, 1);
    }
    // The frame and the children share id numbers with different effects: 250 turns off the fixed
    // position for the frame but deletes a child's saved one.
    if (window == app_frame_hwnd)
        return mmw_frame_command(window, command);
    return mmw_child_command(window, command);
}
