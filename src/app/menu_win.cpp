// The main menu, the frame's system menu, the frame's commands and the display modes.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <initializer_list>

#include "core/ini.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "dialogs/services.h"
#include "display/services.h"
#include "events/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "net/services.h"
#include "app/frame.h"
#include "app/menu.h"
#include "app/services.h"
#include "win/desktop.h"

// ---- Finding items ----------------------------------------------------------------------------

HMENU menu_find_in_submenu(HMENU menu, HMENU submenu, int command, int *position)
{
    // A null menu ends the search, so a caller can pass the result of a failed lookup straight in.
    if (!menu)
        return nullptr;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; i++) {
        HMENU sub = GetSubMenu(menu, i);
        // With a submenu given, only its handle is compared and the command is ignored. Otherwise
        // the match must be a plain item, because popups have no usable command id of their own.
        if (submenu ? sub == submenu : (!sub && (int)GetMenuItemID(menu, i) == command)) {
            if (position)
                *position = i;
            return menu;
        }
        if (sub) {
            // Going down before looking at the next sibling makes the first match in menu order
            // win. The position is written only on a match, so after a failed search it keeps the
            // caller's value.
            HMENU found = menu_find_in_submenu(sub, submenu, command, position);
            if (found)
                return found;
        }
    }
    return nullptr;
}

HMENU menu_find_by_command(int command, int *position)
{
    HMENU top = frame_get_menu();
    if (position)
        *position = -1;
    // The index inside the holding menu is kept apart from the caller's position, since it is the
    // right answer only when the item lies directly in the top level.
    int at = -1;
    HMENU found = menu_find_in_submenu(top, nullptr, command, &at);
    if (!position || !found)
        return found;
    if (found == top) {
        *position = at;
        return top;
    }
    // Turns the holder into its index in the top level. For a command in the second popup the
    // result is that popup with position 1. A holder nested deeper is not among these popups, so
    // the call gives null and position -1, although a call without a position would return that
    // holder.
    const int count = GetMenuItemCount(top);
    for (int i = 0; i < count; i++)
        if (GetSubMenu(top, i) == found) {
            *position = i;
            return found;
        }
    return nullptr;
}

// ---- Rebuilding -----------------------------------------------------------------------------

static int menu_label(HMENU menu, int position, char (&out)[BUF_NAME])
{
    // Leaves an empty string if the call below fails. The array reference keeps the real size for
    // sizeof, so a long label is cut to fit.
    out[0] = 0;
    return GetMenuStringA(menu, position, out, sizeof out, MF_BYPOSITION);
}

static int build_system_menu(HWND frame)
{
    // TRUE throws away the customised system menu and the next call fetches a fresh copy. Without
    // this reset, each rebuild would add the same items again.
    GetSystemMenu(frame, TRUE);
    HMENU sys = GetSystemMenu(frame, FALSE);
    if (!sys)
        return 0;
    HMENU position = CreatePopupMenu();
    if (!position)
        return 0;
    // One buffer serves all the labels because the menu functions copy the text they are given.
    char text[BUF_LINE];
    AppendMenuA(position, MF_STRING, SYSMENU_POSITION_RESET, res_string(6101, text));
    AppendMenuA(position, MF_STRING, SYSMENU_POSITION_SAVE, res_string(6102, text));
    AppendMenuA(position, MF_STRING, SYSMENU_POSITION_CLEAR, res_string(6103, text));
    // The inserts below take positions 0 to 4, and move_popups_to_system_menu counts on that by
    // starting at 5. This item is checked and greyed, so it shows a state but cannot be chosen.
    InsertMenuA(sys, 0, MF_BYPOSITION | MF_STRING | MF_CHECKED | MF_GRAYED, SYSMENU_DESKTOP, res_string(6132, text));
    InsertMenuA(sys, 1, MF_BYPOSITION | MF_STRING | (option_get(OPT_MAIN_ON_TOP) ? MF_CHECKED : 0), SYSMENU_ON_TOP,
                res_string(6131, text));
    InsertMenuA(sys, 2, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    // From here on the popup belongs to the system menu and goes away with it at the next reset.
    InsertMenuA(sys, 3, MF_BYPOSITION | MF_POPUP | MF_STRING, (UINT_PTR)position, res_string(6104, text));
    InsertMenuA(sys, 4, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    return 1;
}

// A menu in the language module takes precedence; the program's own copy stands in when there is
// no module or it lacks the resource. The result is null only when both fail.
static HMENU load_main_menu()
{
    HMENU menu = nullptr;
    if (res_language_module)
        menu = LoadMenuA(res_language_module, MAKEINTRESOURCEA(80));
    if (!menu)
        menu = LoadMenuA(app_instance_handle, MAKEINTRESOURCEA(80));
    return menu;
}

static void check(HMENU menu, int command, int on)
{
    // By command, the item is found in nested popups too, so the caller need not know which popup
    // holds it.
    CheckMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

// Moves every popup of the loaded menu, with its label, into the system menu from
// position 5 on.
static void move_popups_to_system_menu(HMENU menu, HMENU sys)
{
    int moved = 0;
    // Index 0 is taken on every pass because each removal shifts the rest down. Three popups end
    // up at 5, 6 and 7, with the closing separator at 8.
    while (GetMenuItemCount(menu) > 0) {
        char label[BUF_NAME];
        menu_label(menu, 0, label);
        HMENU sub = GetSubMenu(menu, 0);
        // RemoveMenu detaches the popup without destroying it, so the handle can be inserted
        // again. The label has to be read before this, while the item still exists.
        RemoveMenu(menu, 0, MF_BYPOSITION);
        if (!sub)
            continue;
        InsertMenuA(sys, 5 + moved, MF_BYPOSITION | MF_POPUP | MF_STRING, (UINT_PTR)sub, label);
        moved++;
    }
    if (moved)
        InsertMenuA(sys, 5 + moved, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    // The menu is empty by now. Destroying it earlier would have destroyed the popups still
    // attached to it.
    DestroyMenu(menu);
}

// Makes the popup holding command 142 the first entry of the menu holding 159. Afterwards 142 is
// nested, so menu_find_by_command finds it only when no position is asked for.
static void move_channels_into_tools()
{
    int position = -1;
    HMENU channels = menu_find_by_command(142, &position);
    HMENU tools = menu_find_by_command(159, nullptr);
    // The equality test keeps a menu from being inserted into itself when both commands share one
    // popup.
    if (!channels || !tools || position < 0 || channels == tools)
        return;
    HMENU top = frame_get_menu();
    char label[BUF_NAME];
    menu_label(top, position, label);
    RemoveMenu(top, position, MF_BYPOSITION);
    InsertMenuA(tools, 0, MF_BYPOSITION | MF_POPUP | MF_STRING, (UINT_PTR)channels, label);
}

// Removes the first occurrence found; a command that is already gone is passed over, so callers
// may ask for the same one twice.
static void delete_command(int command)
{
    HMENU holder = menu_find_by_command(command, nullptr);
    if (holder)
        DeleteMenu(holder, command, MF_BYCOMMAND);
}

// Rebuilds from scratch: system menu, fresh main menu, check marks, installation, then the script
// menu and the deletions, which work on the installed menu. Anything that changes an option or
// mode read here has to do so before the call.
int menu_rebuild_main()
{
    HWND frame = app_frame_hwnd;
    HWND mdi = app_mdi_client_hwnd;
    popup_destroy_current();
    // The result is kept so that animation is turned on again at the end only if this returned 1.
    const int animation = ui_window_animation(0);

    // A maximised child is restored while the menu bar changes, so that its caption
    // buttons are not disturbed.
    BOOL maximised = FALSE;
    // The message returns the active child and writes its maximised state through lParam. Without
    // an MDI client there is nothing to restore.
    HWND top = mdi ? (HWND)SendMessageA(mdi, WM_MDIGETACTIVE, 0, (LPARAM)&maximised) : nullptr;
    const int restored = top && maximised;
    if (restored) {
        SendMessageA(mdi, WM_SETREDRAW, FALSE, 0);
        SendMessageA(mdi, WM_MDIRESTORE, (WPARAM)top, 0);
    }

    // Must precede the move of the popups below, which relies on the five items this puts at the
    // head of the system menu.
    int ok = build_system_menu(frame);
    HMENU menu = ok ? load_main_menu() : nullptr;
    if (menu) {
        check(menu, 110, option_get(OPT_MENUBAR_SHOWN));
        check(menu, 111, option_get(OPT_TOOLBAR_SHOWN));
        check(menu, 112, option_get(OPT_SWITCHBAR_SHOWN));
        check(menu, 210, option_get(OPT_TREEBAR_SHOWN));
        check(menu, 120, option_get(OPT_FAVOURITES_MENU));
        check(menu, 121, !option_get(OPT_FAVOURITES_MENU));
        check(menu, 122, !settings_compact_mode);
        check(menu, 123, settings_compact_mode);
        popup_destroy_menubar();

        // SetMenu does not destroy the menu it replaces, so the old handle is fetched first and
        // destroyed once it is detached.
        HMENU old = GetMenu(frame);
        if (option_get(OPT_MENUBAR_SHOWN)) {
            SetMenu(frame, menu);
            if (old && old != menu)
                DestroyMenu(old);
        } else {
            SetMenu(frame, nullptr);
            if (old)
                DestroyMenu(old);
            // With the bar hidden, the popups live on in the system menu. This call destroys the
            // emptied main menu, so from here on the handle serves only for the null test that
            // yields the result.
            move_popups_to_system_menu(menu, GetSystemMenu(frame, FALSE));
        }
        menu_merge_script_menubar(0, 1);
        if (!option_get(OPT_FAVOURITES_MENU))
            move_channels_into_tools();
        // Compact mode drops the treebar toggle and the window arrangement commands. If that
        // leaves a separator at the head of the popup holding 176, it is deleted as well.
        if (settings_compact_mode) {
            for (int command : {210, 170, 171, 172, 173, 174})
                delete_command(command);
            HMENU window_menu = menu_find_by_command(176, nullptr);
            if (window_menu && GetMenuItemCount(window_menu) > 0 &&
                (GetMenuState(window_menu, 0, MF_BYPOSITION) & MF_SEPARATOR))
                DeleteMenu(window_menu, 0, MF_BYPOSITION);
        }
        if ((option_get(OPT_SWITCHBAR_SHOWN) || option_get(OPT_TREEBAR_SHOWN)) && option_get(OPT_DCC_WINDOW_BUTTONS))
            delete_command(173);
        DrawMenuBar(frame);
    }
    // If the menu could not be loaded, the frame keeps its old menu bar, though the system menu
    // may already have been reset.
    ok = menu != nullptr;

    // Undoes the preparation in reverse. Nothing was painted while redraw was off, so the MDI
    // area, its children and their frames are invalidated explicitly.
    if (restored) {
        SendMessageA(mdi, WM_MDIMAXIMIZE, (WPARAM)top, 0);
        SendMessageA(mdi, WM_SETREDRAW, TRUE, 0);
        RedrawWindow(mdi, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_FRAME);
        win_redraw_frame(top);
        UpdateWindow(frame);
    }
    if (animation == 1)
        ui_window_animation(1);
    return ok;
}

void frame_on_init_menu_popup(HMENU menu)
{
    HMENU top = frame_get_menu();
    // A failed search below also yields null, so a null menu would match it and start the wrong
    // rebuild.
    if (!menu)
        return;
    // Popups are recognised by a command they hold, not by position, since they may have moved
    // into the system menu or another popup. A rebuild has to keep that command in its popup, or
    // the popup is no longer recognised the next time.
    if (menu == menu_find_in_submenu(top, nullptr, 101, nullptr))
        menu_rebuild_recent_servers();
    else if (menu == menu_find_in_submenu(top, nullptr, 142, nullptr))
        menu_rebuild_recent_channels();
    else if (popup_menubar && menu == popup_menubar)
        menu_merge_script_menubar(1, 0);
    else if (menu == menu_find_in_submenu(top, nullptr, 176, nullptr))
        menu_rebuild_window_list();
    else if (menu == menu_find_in_submenu(top, nullptr, 190, nullptr))
        menu_rebuild_help();
}

// ---- Commands ---------------------------------------------------------------------------------

static HWND active_child()
{
    // Only MDI children are reported; a window on the desktop is not, even when it has the focus.
    return app_mdi_client_hwnd ? (HWND)SendMessageA(app_mdi_client_hwnd, WM_MDIGETACTIVE, 0, 0) : nullptr;
}

// A dialog that must not open twice: the second request beeps.
static void run_guarded(int &open_flag, int template_id, LPARAM param, LPARAM placement)
{
    // A modal dialog runs its own message loop, so the same command can arrive again before the
    // first call has returned.
    if (open_flag) {
        sound_error_beep(0);
        return;
    }
    open_flag = 1;
    // The placement mode is a global shared by the dialogs; saving and restoring it lets one
    // dialog open from within another without disturbing the outer setting.
    const int saved = dlg_placement_mode;
    dlg_placement_mode = (int)placement;
    dlg_run_modal(app_frame_hwnd, template_id, dlg_proc_for_template(template_id), param);
    dlg_placement_mode = saved;
    open_flag = 0;
}

static void open_options(int page, HWND owner, LPARAM placement)
{
    // Commands 104, 153 and 159 all lead to this one dialog, so a second request is dropped, here
    // without a beep.
    if (options_dialog_hwnd)
        return;
    const int saved = dlg_placement_mode;
    dlg_placement_mode = (int)placement;
    dlg_run_modal(owner ? owner : app_frame_hwnd, 670, options_dlgproc, page);
    dlg_placement_mode = saved;
}

static void toggle(OptionKey key)
{
    option_set(key, option_get(key) ? 0 : 1);
}

static void after_bar_toggle(int treebar)
{
    // Comes first because the check marks, and whether command 173 is kept, depend on which bars
    // are now shown.
    menu_rebuild_main();
    toolbar_sync_builtin_buttons();
    frame_layout();
    if (treebar)
        treebar_sync(nullptr, 0);
    win_update_minimized_visibility();
    win_arrange_icons();
    settings_save_options();
}

// A list window of this kind while it is the active window.
static HWND active_of_kind(int kind)
{
    HWND active = win_get_active_hwnd();
    Window *w = win_find_by_hwnd(active);
    return w && w->kind == kind ? active : nullptr;
}

// With an active channel window, the text passed on is its name and topic separated by a space.
// Otherwise the text stays empty and the active MDI child only supplies the connection, with the
// current connection as the last resort.
static void add_active_channel()
{
    HWND active = win_get_active_hwnd();
    Window *w = win_find_by_hwnd(active);
    char text[BUF_LINE] = "";
    if (w && w->kind == WIN_KIND_CHANNEL) {
        snprintf(text, sizeof text, "%s %s", w->name, w->topic);
    } else {
        active = active_child();
        w = win_find_by_hwnd(active);
    }
    chanfolder_command(app_frame_hwnd, 2, text, w ? w->connection : conn_get_current());
}

int frame_on_command(HWND window, WPARAM wparam, LPARAM lparam)
{
    // Static, so each flag outlives the call and is seen by a command that arrives while its
    // dialog is still open.
    static int open_online_timer, open_log_viewer, open_colours, open_font, open_winsettings, open_winorder,
        open_update, open_dcc_send, open_dcc_chat, open_about;
    const int command = LOWORD(wparam);
    HWND frame = app_frame_hwnd;
    switch (command) {
    case 101:
    case 102:
        PostMessageA(frame, MSG_CONN_TOGGLE, 0, 0);
        return 1;
    case 103:
        if (!conn_create_with_status(conn_get_current()))
            sound_error_beep(0);
        return 1;
    case 104:
        open_options(8, nullptr, lparam);
        return 1;
    case 159: {
        HWND owner = nullptr;
        LPARAM placement = lparam;
        // Placements 5 and 6 look for an active URL list. If it sits on the desktop it also
        // becomes the owner; inside the frame, the frame stays owner. Either way 6 becomes 5,
        // while without such a list the value is passed on unchanged.
        HWND urls = (lparam == 5 || lparam == 6) ? active_of_kind(WIN_KIND_URLS) : nullptr;
        if (urls) {
            if (!(GetWindowLongPtrA(urls, GWL_EXSTYLE) & WS_EX_MDICHILD))
                owner = urls;
            placement = 5;
        }
        open_options(options_start_page, owner, placement);
        return 1;
    }
    case 130:
        // The page travels in the global rather than in the message; the posted 159 reads it when
        // it is handled.
        options_start_page = 6;
        PostMessageA(frame, WM_COMMAND, 159, 2);
        return 1;
    case 153:
        open_options(5, nullptr, lparam);
        return 1;
    case 105:
        PostMessageA(frame, WM_CLOSE, 0, 0);
        return 1;
    case 141:
        add_active_channel();
        return 1;
    case 142:
        PostMessageA(frame, MSG_CHANFOLDER_OPEN, 0, lparam);
        return 1;
    case 150:
        chanlist_open_dialog((int)lparam);
        return 1;
    case 158:
        finger_dialog_open((int)lparam);
        return 1;
    case 200:
    case 201:
        editor_open(0);
        return 1;
    case 202:
        editor_open(1);
        return 1;
    case 203:
        editor_open(2);
        return 1;
    case 156:
        if (!addrbook_hwnd) {
            const int saved = dlg_placement_mode;
            HWND owner = frame;
            // A command that came through the frame, or without a window, is attributed to the
            // active MDI child. A hidden or minimised asker is ignored, leaving the frame as owner
            // and the placement mode unchanged.
            HWND asker = window && window != frame ? window : active_child();
            if ((lparam == 5 || lparam == 6) && asker && IsWindowVisible(asker) && !IsIconic(asker)) {
                // A window on the desktop owns the address book it asked for.
                if (!(GetWindowLongPtrA(asker, GWL_EXSTYLE) & WS_EX_MDICHILD))
                    owner = asker;
                dlg_placement_mode = 5;
            }
            dlg_run_modal(owner, 30, dlg_proc_for_template(30), 0);
            dlg_placement_mode = saved;
        }
        return 1;
    case 157:
        run_guarded(open_online_timer, 780, 0, lparam);
        return 1;
    case 151:
        if (open_dcc_send) {
            sound_error_beep(0);
        } else {
            open_dcc_send = 1;
            DccSendRequest request;
            // Zeroed first, so the fields not set here reach the callee as zero.
            memset(&request, 0, sizeof request);
            request.window = active_child();
            request.conn = conn_get_current();
            dcc_send_start(&request);
            open_dcc_send = 0;
        }
        return 1;
    case 152:
        if (open_dcc_chat) {
            sound_error_beep(0);
        } else {
            open_dcc_chat = 1;
            DccChatRequest request;
            memset(&request, 0, sizeof request);
            request.window = active_child();
            request.conn = conn_get_current();
            dcc_chat_start(&request);
            open_dcc_chat = 0;
        }
        return 1;
    case 154:
        recent_open_folder(conn_get_current(), nullptr);
        return 1;
    case 155:
        run_guarded(open_log_viewer, 611, 0, lparam);
        return 1;
    case 110:
        toggle(OPT_MENUBAR_SHOWN);
        menu_rebuild_main();
        settings_save_options();
        return 1;
    case 111:
        toggle(OPT_TOOLBAR_SHOWN);
        menu_rebuild_main();
        frame_layout();
        settings_save_options();
        return 1;
    case 112:
        toggle(OPT_SWITCHBAR_SHOWN);
        after_bar_toggle(0);
        return 1;
    case 210:
        // The treebar is all there is in compact mode: it cannot be hidden there.
        if (settings_compact_mode)
            option_set(OPT_TREEBAR_SHOWN, 1);
        else
            toggle(OPT_TREEBAR_SHOWN);
        after_bar_toggle(1);
        return 1;
    case 120:
    case 121:
        // Choosing the setting already in force does nothing: with the option at 1, command 120
        // compares 1 with 1 and skips the rebuild.
        if (option_get(OPT_FAVOURITES_MENU) != (command == 120)) {
            option_set(OPT_FAVOURITES_MENU, command == 120);
            menu_rebuild_main();
            settings_save_options();
        }
        return 1;
    case 122:
        frame_set_mode(0);
        return 1;
    case 123:
        frame_set_mode(1);
        return 1;
    case 131: {
        // Works as a toggle only while the list is the active window. A list that is open but not
        // active goes to the open call instead.
        HWND notify = active_of_kind(WIN_KIND_NOTIFY);
        if (notify)
            PostMessageA(notify, WM_CLOSE, 0, 0);
        else
            notify_open_window(1);
        return 1;
    }
    case 132: {
        HWND urls = active_of_kind(WIN_KIND_URLS);
        if (urls)
            PostMessageA(urls, WM_CLOSE, 0, 0);
        else
            urls_open_window();
        return 1;
    }
    case 133:
        run_guarded(open_colours, 160, 0, lparam);
        return 1;
    case 134:
        if (open_font) {
            sound_error_beep(0);
        } else {
            open_font = 1;
            font_dialog_for_window(active_child());
            open_font = 0;
        }
        return 1;
    case 170:
        win_tile(LOWORD(lparam));
        return 1;
    case 171:
        // Bit 16 tells the two tiling commands apart: with lParam 0, command 170 passes 0 and 171
        // passes 0x10000. LOWORD keeps a caller's high bits from blurring that difference.
        win_tile(LOWORD(lparam) | 0x10000);
        return 1;
    case 172:
        win_cascade((int)lparam);
        return 1;
    case 173:
        win_arrange_icons();
        return 1;
    case 174:
        run_guarded(open_winsettings, 860, 0, lparam);
        return 1;
    case 175:
        run_guarded(open_winorder, 870, 0, lparam);
        return 1;
    case 176: {
        HWND child = active_child();
        if (child)
            SendMessageA(child, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 1;
    }
    case 177: {
        HWND child = active_child();
        if (child)
            PostMessageA(child, WM_SYSCOMMAND, IsZoomed(child) ? SC_RESTORE : SC_MAXIMIZE, 0);
        return 1;
    }
    case 190:
        help_open(nullptr, nullptr, 510);
        return 1;
    case 191:
        help_open(nullptr, nullptr, 0);
        return 1;
    case 195:
        run_guarded(open_about, 10, 0, lparam);
        return 1;
    case 194:
        // Only 0 and 1 are accepted, both as parameter and as placement; an lParam of 2 becomes 0.
        run_guarded(open_update, 797, (lparam == 0 || lparam == 1) ? lparam : 0,
                    (lparam == 0 || lparam == 1) ? lparam : 0);
        return 1;
    }
    // The handlers are asked in this order and the first to accept the command ends the chain.
    return popup_on_command(command) || menu_on_server_command(command) || menu_on_recent_command(command) ||
                   menu_on_window_command(command) || menu_on_help_command(command)
               ? 1
               : 0;
}

// ---- Display modes ------------------------------------------------------------------------------

static RECT work_area_of_frame(HWND frame)
{
    RECT work = {0, 0, 0, 0};
    monitor_get_rects(frame, nullptr, &work, nullptr);
    // The rectangle starts out empty, so a monitor lookup that fills in nothing is noticed here
    // and replaced by the general work area.
    if (work.right <= work.left || work.bottom <= work.top)
        ui_get_work_area(&work);
    return work;
}

// Saves the layout of the mode being left, loads and applies that of the new one, then moves each
// window and swaps its saved state. Asking for the current mode returns at once, so its layout is
// not stored under the other mode's name.
void frame_set_mode(int mode)
{
    if ((mode != 0 && mode != 1) || mode == settings_compact_mode)
        return;
    HWND frame = app_frame_hwnd;
    // Set before the rest because menu_rebuild_main reads it to choose the check marks and the
    // commands to delete.
    settings_compact_mode = mode;

    WINDOWPLACEMENT placement;
    memset(&placement, 0, sizeof placement);
    placement.length = sizeof placement;
    GetWindowPlacement(frame, &placement);
    int fields[MODE_FIELDS];
    // The normal position is the restored rectangle even while the frame is maximised, so the size
    // to return to is not lost.
    mode_layout_capture(placement.rcNormalPosition, placement.showCmd == SW_SHOWMAXIMIZED || IsZoomed(frame), fields);
    char text[BUF_NAME];
    mode_layout_format(fields, text);
    // The key names the mode being left: entering compact mode writes "normal". The read further
    // down uses the opposite choice.
    ini_write("mode", mode ? "normal" : "compact", text, settings_main_file);
    ini_write("mode", "state", mode ? "compact" : "normal", settings_main_file);

    char saved[BUF_LINE];
    ini_read("mode", mode ? "compact" : "normal", "", saved, sizeof saved, settings_main_file);
    mode_layout_parse(saved, mode, fields);
    mode_layout_apply(fields, mode);
    // The fields hold left, top, width and height: 100,50,800,600 gives right 900 and bottom 650.
    // Four values of -1 stand for no rectangle yet, and the first-time one is used.
    RECT rect = {fields[0], fields[1], fields[0] + fields[2], fields[1] + fields[3]};
    if (fields[0] == -1 && fields[1] == -1 && fields[2] == -1 && fields[3] == -1)
        rect = mode_first_frame(mode, work_area_of_frame(frame));

    const int animation = ui_window_animation(0);
    placement.rcNormalPosition = rect;
    placement.showCmd = fields[4] == 1 ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    placement.flags = 0;
    SetWindowPlacement(frame, &placement);
    // Follows mode_layout_apply, so the menu is built from the bar settings of the new mode, and
    // precedes frame_layout, which then works with the final menu.
    menu_rebuild_main();
    toolbar_sync_builtin_buttons();
    frame_layout();
    settings_save_options();

    // Moving a window re-creates it, which can close it or re-sort the list: walk a
    // snapshot and look each record up again after every move.
    std::vector<Window *> snapshot;
    for (Window *w = win_list; w; w = w->next)
        snapshot.push_back(w);
    for (Window *w : snapshot) {
        // Checked before the record is touched, since an earlier move in this loop may have
        // removed it.
        if (!win_is_live_record(w))
            continue;
        HWND hwnd = w->hwnd;
        if (!hwnd || !IsWindow(hwnd))
            continue;
        // Where the window is and how it is shown must be read before the move, which may change
        // both.
        const int was_child = (GetWindowLongPtrA(hwnd, GWL_EXSTYLE) & WS_EX_MDICHILD) ? 1 : 0;
        const int was_visible = IsWindowVisible(hwnd) && !IsIconic(hwnd) ? 1 : 0;
        WINDOWPLACEMENT before;
        memset(&before, 0, sizeof before);
        before.length = sizeof before;
        GetWindowPlacement(hwnd, &before);
        if (mode == 1) {
            // The move re-creates the window, so the returned handle replaces the old one for
            // everything that follows.
            if (was_child)
                hwnd = win_set_desktop(hwnd, 0);
            if (!win_is_live_record(w) || !hwnd)
                continue;
            HMENU sys = GetSystemMenu(hwnd, FALSE);
            if (sys)
                DeleteMenu(sys, SYSMENU_DESKTOP, MF_BYCOMMAND);
        } else {
            // A value of -1 means no state from normal mode is stored for this window, so the
            // default for its kind decides. Only 1 brings it into the frame; otherwise it stays on
            // the desktop.
            if (w->frameSaved1 == -1)
                w->frameSaved1 = mode_in_frame_default(w->kind, w->subtype);
            if (w->frameSaved1 == 1)
                hwnd = win_set_desktop(hwnd, 1);
            if (!win_is_live_record(w) || !hwnd)
                continue;
            HMENU sys = GetSystemMenu(hwnd, FALSE);
            // A state of -1 means the item is absent, which avoids inserting it twice.
            if (sys && GetMenuState(sys, SYSMENU_DESKTOP, MF_BYCOMMAND) == (UINT)-1)
                win_insert_desktop_item(hwnd);
        }
        if (w->frameSaved1 != -1) {
            WINDOWPLACEMENT apply = w->frameSaved3;
            apply.length = sizeof apply;
            // A stored 0, recorded for hidden and minimised windows alike, overrides the show
            // state in the saved placement.
            if (!w->frameSaved2)
                apply.showCmd = SW_HIDE;
            // A placement that was never filled in has no width and is skipped, leaving the window
            // where the move put it.
            if (apply.rcNormalPosition.right > apply.rcNormalPosition.left)
                SetWindowPlacement(hwnd, &apply);
            if (!win_is_live_record(w))
                continue;
        }
        // Stored only after the old values have been used, so the record now describes the mode
        // being left. An MDI child sent to the desktop gets 1 here, and the switch back reads that
        // 1 and returns it to the frame.
        w->frameSaved1 = was_child;
        w->frameSaved2 = was_visible;
        w->frameSaved3 = before;
    }
    frame_restore_focus();
    if (animation == 1)
        ui_window_animation(1);
}
