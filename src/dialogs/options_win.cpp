// The options dialog's window: every page cloned into it at opening, the category list that
// switches them (drawn here as a two-level tree), and OK, Connect and Cancel. OK and Connect
// run one fixed sequence of page steps; a Connect that cannot go on leaves the dialog open
// with what was applied so far in effect, so each commit copies the dialog's working values
// and a second OK applies the same ones again.
#include <windows.h>
#include <commctrl.h>

#include <cstring>

#include "core/ini.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "dialogs/optdialogs.h"
#include "dialogs/options.h"
#include "dialogs/runner.h"
#include "dialogs/services.h"
#include "dialogs/tabstrip.h"
#include "dialogs/tree.h"
#include "display/colour.h"
#include "display/log.h"
#include "irc/conn_settings.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "media/services.h"
#include "app/childwin.h"
#include "app/services.h"
#include "win/desktop.h"
#include "win/window.h"

namespace {

// Control ids are mixed here with other numbers: OPTIONS_TOGGLE_TIMER is a timer id,
// OPTIONS_MSG_TOGGLE a private message to the dialog, and OPTIONS_BOX_WIDTH the pixel width at the
// left of a row where a press counts as hitting the expand box.
enum {
    OPTIONS_LIST = 101,
    OPTIONS_AREA = 102,
    OPTIONS_HELP = 9,
    OPTIONS_NEW_WINDOW = 125,
    OPTIONS_CONNECT = 126,
    OPTIONS_GO_CONNECT = 127,
    OPTIONS_PLAY = 284,
    OPTIONS_FOLDERS_LIST = 564,
    OPTIONS_FOLDERS_EDIT = 566,
    OPTIONS_TOGGLE_TIMER = 135,
    OPTIONS_MSG_TOGGLE = 0x8045,
    OPTIONS_HELP_TOPIC = 1210,
    OPTIONS_BOX_WIDTH = 14,
};

// 0 idle, 1 a press landed on an expand box, 2 just toggled (until the timer).
int options_toggle_state;
// The row to fold or unfold. It is set just before options_build_categories runs in mode 2, which
// reads it and puts it back to 0.
int options_toggle_index;
// The list's own window procedure, saved when options_init subclasses the list;
// options_list_subclass hands every message on to it.
WNDPROC options_list_proc;

HWND options_list_window(HWND dialog)
{
    return GetDlgItem(dialog, OPTIONS_LIST);
}

// Checks the range before the flags, so the -1 that LB_GETCURSEL gives for no selection can be
// passed in directly.
int options_is_group(int index)
{
    return index >= 0 && index < options_list.count &&
           (options_list.pages[index].flags & (TAB_CATEGORY_EXPANDED | TAB_CATEGORY_COLLAPSED));
}

// A press on a group's expand box arms the toggle that the selection change then makes.
LRESULT CALLBACK options_list_subclass(HWND list, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Only state 0 can be armed, so a press that arrives while a toggle is still settling (state
    // 2) is treated as a plain selection. The x position is a signed 16-bit value, hence the cast.
    if ((message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) && options_toggle_state == 0 &&
        (short)LOWORD(lparam) < OPTIONS_BOX_WIDTH) {
        // The low word of the result is the row and a nonzero high word means the point was
        // outside, so both are checked before a row counts as hit.
        const LRESULT hit = SendMessageA(list, LB_ITEMFROMPOINT, 0, lparam);
        if (!HIWORD(hit) && options_is_group((int)LOWORD(hit)))
            options_toggle_state = 1;
    }
    // The list handles the press after the state is set, so the selection notification it sends
    // finds the toggle already armed.
    return CallWindowProcA(options_list_proc, list, message, wparam, lparam);
}

// The items carry no strings: each one's data is its entry's caption.
void options_list_set_data(HWND list)
{
    // Rows added by a rebuild start with 0 as their data, and the entries behind the old rows may
    // have shifted, so every row is written again.
    for (int i = 0; i < options_list.count; i++)
        SendMessageA(list, LB_SETITEMDATA, (WPARAM)i, (LPARAM)options_list.pages[i].caption);
}

// Mode 1 fills the list when the dialog opens; the other mode rebuilds it in place after a group
// was folded or unfolded. Both must leave as many rows as options_list has entries, because
// drawing and selection use the row number as the index into options_list.pages.
void options_build_categories(HWND dialog, int mode, int requested)
{
    HWND list = options_list_window(dialog);
    if (mode == 1) {
        options_build_entries(&options_list, dialog, 1, requested, 0);
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
        for (int i = 0; i < options_list.count; i++)
            SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)options_list.pages[i].caption);
        SendMessageA(list, LB_SETTOPINDEX, (WPARAM)option_get(OPT_OPTIONS_LIST_TOP), 0);
        // LB_SETCURSEL fails when the wanted entry lies beyond the rows, and the first entry is
        // then used instead.
        if (SendMessageA(list, LB_SETCURSEL, (WPARAM)options_list.current, 0) == LB_ERR) {
            options_list.current = 0;
            SendMessageA(list, LB_SETCURSEL, 0, 0);
        }
        const int current = options_list.current;
        // Selecting a row scrolls it into view. For an open group at row 3 with children 4 to 6,
        // row 6 is selected first to bring the children up, then row 3 again, so the selection
        // ends on the group.
        if (requested && (options_list.pages[current].flags & TAB_CATEGORY_EXPANDED)) {
            int last = current;
            while (last + 1 < options_list.count && (options_list.pages[last + 1].flags & TAB_CATEGORY_CHILD))
                last++;
            SendMessageA(list, LB_SETCURSEL, (WPARAM)last, 0);
            SendMessageA(list, LB_SETCURSEL, (WPARAM)current, 0);
        }
    } else {
        // Read before rows are added or removed, since either can move the scroll position; it is
        // put back once the row count is right.
        const int top = (int)SendMessageA(list, LB_GETTOPINDEX, 0, 0);
        const int old_current = options_list.current;
        const int old_row = options_list.rows[old_current];
        // options_build_entries overwrites options_list, but the page that was showing can only be
        // found through the old entries, where old_current is still a valid index. The copy keeps
        // them for the page switch below.
        OptionsList before = options_list;
        options_build_entries(&options_list, dialog, 2, 0, options_toggle_index);
        // The shown page was folded away: its group's page takes its place.
        if (options_list.rows[options_list.current] != old_row) {
            tabstrip_show_page(dialog, 0, before.pages, old_current);
            tabstrip_show_page(dialog, 1, options_list.pages, options_list.current);
        }
        int items = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
        // The count is adjusted by the difference instead of clearing the list. Going from 9 to 12
        // entries adds three empty rows; going from 12 to 9 deletes rows 11, 10 and 9, from the
        // end so that the lower row numbers stay valid.
        for (; items < options_list.count; items++)
            SendMessageA(list, LB_ADDSTRING, 0, 0);
        for (; items > options_list.count; items--)
            SendMessageA(list, LB_DELETESTRING, (WPARAM)(items - 1), 0);
        options_list_set_data(list);
        SendMessageA(list, LB_SETTOPINDEX, (WPARAM)top, 0);
        const int toggled = options_toggle_index;
        // Only an unfolded group needs scrolling: the loop finds its last child, and the list
        // moves when that row's bottom edge lies below the visible area.
        if (toggled < options_list.count && (options_list.pages[toggled].flags & TAB_CATEGORY_EXPANDED)) {
            int last = toggled;
            while (last + 1 < options_list.count && (options_list.pages[last + 1].flags & TAB_CATEGORY_CHILD))
                last++;
            RECT client, row;
            GetClientRect(list, &client);
            if (SendMessageA(list, LB_GETITEMRECT, (WPARAM)last, (LPARAM)&row) != LB_ERR &&
                row.bottom > client.bottom) {
                const int height = (int)SendMessageA(list, LB_GETITEMHEIGHT, 0, 0);
                // Puts the last child on the bottom line. With a client height of 160 and rows of
                // 16, ten rows fit, so a last child at row 14 gives a top row of 14 - 10 + 1 = 5.
                // A zero item height counts as one visible row, which avoids a division by zero.
                const int rows = height > 0 ? (client.bottom - client.top) / height : 1;
                SendMessageA(list, LB_SETTOPINDEX, (WPARAM)(last - rows + 1 > 0 ? last - rows + 1 : 0), 0);
            }
        }
        SendMessageA(list, LB_SETCURSEL, (WPARAM)options_list.current, 0);
        RECT from, client;
        GetClientRect(list, &client);
        // Erasing starts at the toggled row; if its rectangle cannot be had, the whole client area
        // is redrawn.
        if (SendMessageA(list, LB_GETITEMRECT, (WPARAM)toggled, (LPARAM)&from) != LB_ERR)
            client.top = from.top;
        InvalidateRect(list, &client, TRUE);
    }
    options_toggle_index = 0;
}

// A value of 999 stands for the selected row; any other value is taken as a row number. Rows that
// are not groups are left alone.
void options_toggle(HWND dialog, WPARAM which)
{
    HWND list = options_list_window(dialog);
    const int index = which == 999 ? (int)SendMessageA(list, LB_GETCURSEL, 0, 0) : (int)which;
    if (!options_is_group(index))
        return;
    options_toggle_index = index;
    options_build_categories(dialog, 2, 0);
    // State 2 lasts until this timer fires, so for about 50 ms further clicks neither arm nor make
    // another toggle.
    SetTimer(dialog, OPTIONS_TOGGLE_TIMER, 50, nullptr);
}

// Draws a horizontal or a vertical line by setting every second pixel, with both ends included in
// the range: from y 10 to y 15 it sets 10, 12 and 14. When the end lies before the start nothing
// is drawn.
void options_dotted_line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour)
{
    for (int x = x1, y = y1; x <= x2 && y <= y2; x1 == x2 ? y += 2 : x += 2)
        SetPixel(dc, x, y, colour);
}

void options_draw_item(const DRAWITEMSTRUCT *item)
{
    // An owner-drawn list sends item -1 when it is empty and has the focus. A row past the end can
    // also turn up during a rebuild, when options_list has already shrunk and the surplus rows are
    // not yet deleted.
    if ((int)item->itemID < 0 || (int)item->itemID >= options_list.count)
        return;
    HDC dc = item->hDC;
    const RECT &r = item->rcItem;
    const int index = (int)item->itemID;
    const uint32_t flags = options_list.pages[index].flags;
    const bool child = flags & TAB_CATEGORY_CHILD;
    // The indents follow from the trunks: 14 clears the trunk at x 7 and its expand box, 28 clears
    // the children's trunk at x 21.
    const int indent = child ? 28 : 14;
    const int middle = (r.top + r.bottom) / 2;
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    HBRUSH back = GetSysColorBrush(COLOR_WINDOW);
    RECT row = r;
    FillRect(dc, &row, back);
    // Connectors: the trunk at x 7 (21 for children), an arm to each entry.
    bool later_top = false;
    // The main trunk has to run on past the children of a group whenever another top-level entry
    // follows anywhere below, so all later entries are looked at, not just the next one.
    for (int i = index + 1; i < options_list.count; i++)
        later_top = later_top || !(options_list.pages[i].flags & TAB_CATEGORY_CHILD);
    bool later_sibling = index + 1 < options_list.count && (options_list.pages[index + 1].flags & TAB_CATEGORY_CHILD);
    if (child) {
        // Below the last top-level entry the trunk is drawn in the window colour, which leaves no
        // visible line beside its children.
        options_dotted_line(dc, 7, r.top, 7, r.bottom - 1, later_top ? shadow : GetSysColor(COLOR_WINDOW));
        options_dotted_line(dc, 21, r.top, 21, later_sibling ? r.bottom - 1 : middle, shadow);
        options_dotted_line(dc, 21, middle, indent - 1, middle, shadow);
    } else {
        // The first row has nothing above it and the last top-level row nothing below, so the
        // trunk starts or stops at the middle there. A first row from 0 to 16 with entries after
        // it gets dots from 8 down.
        options_dotted_line(dc, 7, index > 0 ? r.top : middle, 7, later_top ? r.bottom - 1 : middle, shadow);
        options_dotted_line(dc, 7, middle, indent - 1, middle, shadow);
    }
    if (flags & (TAB_CATEGORY_EXPANDED | TAB_CATEGORY_COLLAPSED)) {
        // The box is 9 by 9 pixels, centred on the trunk at x 7, and is filled first so that the
        // dotted lines do not show through it.
        RECT box = {3, middle - 4, 12, middle + 5};
        FillRect(dc, &box, back);
        HBRUSH frame = CreateSolidBrush(shadow);
        FrameRect(dc, &box, frame);
        DeleteObject(frame);
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
        HGDIOBJ old = SelectObject(dc, pen);
        // LineTo leaves out its end point, so this stroke covers x 5 to 9; the vertical one that
        // makes a plus for a folded group covers middle - 2 to middle + 2.
        MoveToEx(dc, 5, middle, nullptr);
        LineTo(dc, 10, middle);
        if (flags & TAB_CATEGORY_COLLAPSED) {
            MoveToEx(dc, 7, middle - 2, nullptr);
            LineTo(dc, 7, middle + 3);
        }
        // The pen must be out of the device context before it is deleted.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    const char *caption = options_list.pages[index].caption;
    SIZE size = {};
    GetTextExtentPoint32A(dc, caption, (int)strlen(caption), &size);
    // The highlight and focus rectangle cover the caption only, not the connectors. For a child
    // row starting at x 0 the rectangle begins at 30 and the letters at 32.
    RECT text = {r.left + indent + 2, r.top, r.left + indent + 2 + size.cx + 5, r.bottom};
    const bool selected = item->itemState & ODS_SELECTED;
    if (selected)
        FillRect(dc, &text, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT inner = text;
    inner.left += 2;
    DrawTextA(dc, caption, -1, &inner, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (item->itemState & ODS_FOCUS)
        DrawFocusRect(dc, &text);
}

// The common end of OK, Connect and Cancel, so the scroll position is kept even after a Cancel.
// The two globals are cleared before the window goes, which makes WM_DESTROY skip its own
// servers_page_end.
void options_end(HWND dialog)
{
    option_set(OPT_OPTIONS_LIST_TOP, (int)SendMessageA(options_list_window(dialog), LB_GETTOPINDEX, 0, 0));
    options_dialog_hwnd = nullptr;
    options_conn = nullptr;
    EndDialog(dialog, 0);
}

// The pages give up what they hold first, while the working copies and options_conn still exist;
// then the copies are freed and the dialog ended.
void options_cancel(HWND dialog)
{
    servers_page_end(dialog, 0);
    options_cancel_sound_page(dialog);
    // The number is IDCANCEL. The WM_COMMAND switch handles that id itself, so the page hears of
    // it only through this call; options_apply does the same with 1, which is IDOK.
    dcc_options_page_command(dialog, 2, 0);
    if (agent_server_usable)
        agent_options_page_cancel(dialog);
    options_working_free();
    options_end(dialog);
}

// A connection made by the new-window switch is given up: the one it replaced comes back.
void options_drop_new_conn(HWND dialog)
{
    if (!options_new_conn_made)
        return;
    if (conn_is_valid(options_conn))
        conn_destroy(options_conn);
    options_conn = options_replaced_conn;
    options_new_conn_made = 0;
    // With the box cleared, the next OK or Connect works on the old connection unless the user
    // ticks it again.
    CheckDlgButton(dialog, OPTIONS_NEW_WINDOW, BST_UNCHECKED);
}

// A new connection's status window: 0 when it could not be made (the new connection is then
// given up and the dialog stays).
int options_status_for_new_conn(HWND dialog)
{
    // There is nothing to do, and the caller may go on, when no new connection was made, when it
    // is no longer valid or when it already has its window.
    if (!options_new_conn_made || !conn_is_valid(options_conn) || options_conn->status_window)
        return 1;
    ServerConnection *conn = options_conn;
    HWND status = irc_seam()->create_status_window(conn);
    // The connection is checked again because it may have gone while its window was being made; a
    // null window counts as the same failure.
    if (!conn_is_valid(conn) || !status) {
        options_drop_new_conn(dialog);
        sound_error_beep(0);
        return 0;
    }
    conn->status_window = status;
    irc_update_status_title(conn);
    return 1;
}

void options_write_network(ServerConnection *conn)
{
    ini_write("text", "network", conn_is_valid(conn) ? conn->saved_group : nullptr, settings_main_file);
}

// Fields are tried in the order 120, 121, 122, and the focus goes to the category list when all
// three have text.
void options_focus_first_empty(HWND dialog)
{
    static const int fields[] = {120, 121, 122};
    for (int id : fields)
        if (GetWindowTextLengthA(GetDlgItem(dialog, id)) == 0) {
            SetFocus(GetDlgItem(dialog, id));
            return;
        }
    SetFocus(options_list_window(dialog));
}

// The connection follow-up of OK and Connect: 0 when the dialog stays open.
int options_follow_up(HWND dialog, int connect)
{
    ServerConnection *conn = options_conn;
    // Without a valid connection there is nothing to apply or connect, yet the result is 1, so the
    // dialog still closes.
    if (!conn_is_valid(conn)) {
        options_write_network(nullptr);
        return 1;
    }
    if (connect) {
        // options_apply has just made the chosen entry the only one in this connection's
        // group_rotation, so that is the list this call works from.
        servers_group_next(conn);
        options_write_network(conn);
        // A connect needs all five values. If one is empty, a connection made for this attempt is
        // dropped, the focus moves to an empty field if there is one, and the dialog stays open.
        if (!conn->saved_full_name[0] || !conn->saved_email[0] || !conn->saved_nick[0] || !conn->saved_host[0] ||
            !conn->saved_port[0]) {
            options_drop_new_conn(dialog);
            sound_error_beep(0);
            options_focus_first_empty(dialog);
            return 0;
        }
        if (!options_status_for_new_conn(dialog))
            return 0;
        conn = options_conn;
        irc_update_status_title(conn);
        conn->pending_setup |= 1;
        conn_schedule_connect(conn);
        return 1;
    }
    if (!options_status_for_new_conn(dialog))
        return 0;
    conn = options_conn;
    // While a connection attempt is running, its server entry and identity are left alone.
    if (!conn->connecting) {
        // OK replaces the connection's server only if the Connect page is showing or a server was
        // picked; pressing it on another page does not switch servers as a side effect.
        if (options_list.rows[options_list.current] == OPTIONS_ROW_CONNECT || servers_server_chosen)
            servers_apply_entry(servers_selected_entry, conn);
        conn_copy_identity(0, conn);
    }
    options_write_network(conn);
    return 1;
}

// The flags are bits: 2 for DCC windows' switchbar entries and minimized windows, 4 for rebuilding
// controls, 8 for the text lines, 16 for window frames. Any nonzero value also updates the toolbar
// and the main layout, and zero only redraws a visible switchbar.
void options_redisplay(int flags)
{
    if (!flags) {
        if (option_get(OPT_SWITCHBAR_SHOWN))
            switchbar_redraw(nullptr);
        return;
    }
    toolbar_sync_builtin_buttons();
    frame_layout();
    for (Window *w = win_list; w; w = w->next) {
        if ((flags & 2) && w->kind == WIN_KIND_DCC)
            switchbar_redraw(w);
        if (flags & 4)
            win_recreate_controls(w);
        if (flags & 8) {
            for (TextLine *n = w->lines; n; n = n->next)
                n->num4 = 0;
            InvalidateRect(w->hwnd, nullptr, TRUE);
        }
        if (flags & 16)
            win_redraw_frame(w->hwnd);
    }
    if (flags & 2) {
        win_update_minimized_visibility();
        win_arrange_icons();
    }
}

// Every early return leaves the dialog open for another try. The checks for Connect come first,
// before any page value has been committed, while a failure in the follow-up comes after the
// commits.
void options_apply(HWND dialog, int connect)
{
    ServerConnection *conn = options_conn;
    if (connect && conn_is_valid(conn)) {
        if (!servers_selected_entry[0]) {
            sound_error_beep(0);
            return;
        }
        // The new connection is made here so that the server choice below goes to it and not to
        // the one it replaces. The flag it sets also stops step 1 from making a second one.
        if (IsDlgButtonChecked(dialog, OPTIONS_NEW_WINDOW) && !options_new_conn_made) {
            ServerConnection *made = conn_create(conn);
            if (!made) {
                sound_error_beep(0);
                return;
            }
            options_replaced_conn = conn;
            options_conn = conn = made;
            options_new_conn_made = 1;
        }
        list_free(&conn->group_rotation);
        conn->group_rotation = list_append(nullptr, servers_selected_entry, 1);
    }
    HCURSOR cursor = SetCursor(LoadCursorA(nullptr, (LPCSTR)IDC_WAIT));
    // 1
    if (IsDlgButtonChecked(dialog, OPTIONS_NEW_WINDOW) && !options_new_conn_made && conn_is_valid(conn)) {
        // Reached by OK with the new-window box ticked; a Connect has already set
        // options_new_conn_made above.
        ServerConnection *made = conn_create(conn);
        if (!made) {
            SetCursor(cursor);
            sound_error_beep(0);
            return;
        }
        options_replaced_conn = conn;
        options_conn = made;
        options_new_conn_made = 1;
    }
    // Cleared before the page steps so that step 12 acts on this pass only, not on flags left from
    // an earlier attempt.
    options_redisplay_flags = 0;
    options_apply_connection_pages(dialog);                         // 2
    options_working_commit_connection();                            // 3
    options_commit_multiserver_confirm();
    options_apply_ident_firewall_pages(dialog);                     // 4
    options_apply_irc_pages(dialog);                                // 5
    options_apply_sound_pages(dialog);                              // 6
    options_apply_catcher_page(dialog);                             // 7
    options_working_commit_perform();
    options_apply_flood_logging_pages(dialog);                      // 8
    ctcp_guard_prune();
    options_commit_dde_finger();                                    // 9
    options_apply_display_pages(dialog);                            // 10
    options_apply_style_other_pages(dialog);                        // 11
    menu_rebuild_main();
    options_redisplay(options_redisplay_flags);                     // 12
    // The changed mark is cleared only when the save worked, so after a failure the next OK tries
    // again. The rest of the sequence goes on either way.
    if (servers_list_changed) {                                     // 13
        if (servers_ini_save(options_conn))
            servers_list_changed = 0;
        else
            sound_error_beep(0);
    }
    // A refusal skips everything below: the settings are not saved and the working copies are not
    // freed, so the open pages still have their values.
    if (!options_follow_up(dialog, connect)) {                      // 14
        SetCursor(cursor);
        return;
    }
    dcc_options_page_command(dialog, 1, 0);                         // 15
    if (agent_server_usable)
        agent_options_page_apply(dialog);
    // The steps above may have swapped in a new connection, so the pointer is read again before
    // the settings are saved for it.
    conn = options_conn;                                            // 16
    if (conn_is_valid(conn))
        settings_save_local(conn);
    settings_save_user(0, conn_is_valid(conn) ? conn : nullptr);
    settings_save_dirs();
    settings_save_text();
    styles_write_settings();
    // The page and the scroll position are set before settings_save_options so that they are part
    // of what it saves.
    option_set(OPT_OPTIONS_PAGE, options_list.current);
    option_set(OPT_OPTIONS_LIST_TOP, (int)SendMessageA(options_list_window(dialog), LB_GETTOPINDEX, 0, 0));
    settings_save_options();
    if (!option_get(OPT_BEEP_ON)) {                                 // 17
        sound_event_beep(3);
        sound_stop_all();
    }
    for (Window *w = win_list; w; w = w->next)                      // 18
        log_update_files(w, conn_of_window(w->hwnd), 2);
    SetCursor(cursor);                                              // 19
    // The order matters: the server page ends while options_conn is still set, then the working
    // copies go, then options_end clears the globals. EndDialog only marks the dialog for closing,
    // so its window still exists during the final refresh.
    servers_page_end(dialog, 1);
    options_working_free();
    options_end(dialog);
    conn_refresh_all();
}

// Both failures end the dialog before options_dialog_hwnd is set, so WM_DESTROY does not clean up
// pages that were never started.
int options_init(HWND dialog, int requested)
{
    ServerConnection *conn = conn_get_current();
    if (!conn_is_valid(conn)) {
        sound_error_beep(0);
        EndDialog(dialog, 0);
        return 0;
    }
    int failed = 0;
    // A failed clone does not stop the loop; the failures are added up and tested once. The speech
    // page is left out when agent_server_usable is zero, and its init, command, apply and cancel
    // calls have the same condition.
    for (int template_id : options_clone_order)
        if (template_id != options_categories[OPTIONS_SPEECH_ROW].template_id || agent_server_usable)
            failed += dlg_clone_template(dialog, template_id);
    if (failed) {
        sound_error_beep(0);
        EndDialog(dialog, 0);
        return 0;
    }
    // These variables outlive the dialog, so each opening has to reset what the last one left.
    options_toggle_state = 0;
    options_toggle_index = 0;
    options_new_conn_made = 0;
    options_replaced_conn = nullptr;
    options_invisible_touched = 0;
    options_redisplay_flags = 0;
    options_dialog_hwnd = dialog;
    options_conn = conn;
    HWND list = options_list_window(dialog);
    options_list_proc = (WNDPROC)SetWindowLongPtrA(list, GWLP_WNDPROC, (LONG_PTR)options_list_subclass);
    options_build_categories(dialog, 1, requested);
    options_start_page = 0;
    options_init_connection_pages(dialog);
    options_init_irc_sound_pages(dialog);
    options_init_display_other_pages(dialog);
    dcc_options_page_init(dialog);
    if (agent_server_usable)
        agent_options_page_init(dialog);
    // The start page is selected only after all pages have been filled by their init calls.
    tabstrip_select(dialog, 1, options_list.pages, &options_list.current);
    dlg_place(dialog, dlg_placement_mode);
    options_set_initial_focus(dialog, conn);
    return 1;
}

}  // namespace

void options_show_ident_off()
{
    if (options_dialog_hwnd)
        CheckDlgButton(options_dialog_hwnd, 195, BST_UNCHECKED);
}

// A folded Connect group is unfolded first. LB_SETCURSEL sends no selection notification, so the
// page has to be switched by the tabstrip_select call.
void options_goto_connect_page(HWND dialog)
{
    int connect = options_entry_of_row(&options_list, OPTIONS_ROW_CONNECT);
    if (connect >= 0 && (options_list.pages[connect].flags & TAB_CATEGORY_COLLAPSED)) {
        options_toggle_index = connect;
        options_build_categories(dialog, 2, 0);
    }
    HWND list = options_list_window(dialog);
    SendMessageA(list, LB_SETCURSEL, (WPARAM)connect, 0);
    tabstrip_select(dialog, 0, options_list.pages, &options_list.current);
    SetFocus(list);
}

void options_set_initial_focus(HWND dialog, ServerConnection *conn)
{
    if (options_list.current == 0 && conn_is_valid(conn))
        options_focus_first_empty(dialog);
    else
        SetFocus(options_list_window(dialog));
}

// The server page sees each message first, once options_init has recorded this dialog. Its answer
// goes through DWLP_MSGRESULT because the return value of a dialog procedure normally only says
// whether the message was handled.
INT_PTR QUIB_CALLBACK options_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message != WM_INITDIALOG && options_dialog_hwnd == dialog) {
        LRESULT result = 0;
        if (servers_page_message(dialog, message, wparam, lparam, &result)) {
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, result);
            return TRUE;
        }
    }
    switch (message) {
    case WM_INITDIALOG:
        options_init(dialog, (int)lparam);
        // FALSE keeps Windows from moving the focus that options_init has just set.
        return FALSE;
    // For a fixed-height owner-drawn list this arrives before WM_INITDIALOG, so nothing set by
    // options_init may be used here; the row height comes from the dialog's font alone.
    case WM_MEASUREITEM: {
        MEASUREITEMSTRUCT *m = (MEASUREITEMSTRUCT *)lparam;
        if (m->CtlID != OPTIONS_LIST)
            return options_display_other_draw(dialog, message, wparam, lparam) ? TRUE : FALSE;
        HDC dc = GetDC(dialog);
        HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageA(dialog, WM_GETFONT, 0, 0));
        TEXTMETRICA tm = {};
        GetTextMetricsA(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(dialog, dc);
        m->itemHeight = (UINT)tm.tmHeight;
        return TRUE;
    }
    case WM_DRAWITEM:
        if (wparam != OPTIONS_LIST)
            return options_display_other_draw(dialog, message, wparam, lparam) ? TRUE : FALSE;
        options_draw_item((const DRAWITEMSTRUCT *)lparam);
        return TRUE;
    // The rows have no strings for the list to search, so letters are matched here, starting from
    // the caret row in the high word. Returning -1 asks for the list's default action and -2 says
    // the key was dealt with.
    case WM_CHARTOITEM: {
        if ((HWND)lparam != options_list_window(dialog))
            return -1;
        const int ch = LOWORD(wparam) & 0xff;
        if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')))
            return -1;
        const int next = options_type_ahead(&options_list, (int)HIWORD(wparam), ch);
        if (next >= 0)
            tabstrip_set_selection((HWND)lparam, next);
        return -2;
    }
    case WM_ACTIVATE:
        help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, OPTIONS_HELP_TOPIC);
        return FALSE;
    case WM_VKEYTOITEM:
        return -1;
    case WM_TIMER:
        if (wparam == OPTIONS_TOGGLE_TIMER) {
            KillTimer(dialog, OPTIONS_TOGGLE_TIMER);
            options_toggle_state = 0;
        }
        return TRUE;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command itself, so they are masked off before
        // comparing. The cancel is posted and so runs after this message has been finished.
        if ((wparam & 0xfff0) == SC_CLOSE) {
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY: {
        const NMHDR *header = (const NMHDR *)lparam;
        if (header && header->idFrom == OPTIONS_FOLDERS_LIST && header->code == NM_DBLCLK)
            PostMessageA(dialog, WM_COMMAND, OPTIONS_FOLDERS_EDIT, 0);
        return FALSE;
    }
    case WM_DESTROY:
        dlg_set_button_icon(dialog, OPTIONS_GO_CONNECT, 0);
        dlg_set_button_icon(dialog, OPTIONS_PLAY, 0);
        KillTimer(dialog, OPTIONS_TOGGLE_TIMER);
        // True only when the window goes without options_end having run, for example when its
        // owner is destroyed.
        if (options_dialog_hwnd == dialog) {
            servers_page_end(dialog, 0);
            options_dialog_hwnd = nullptr;
            options_conn = nullptr;
        }
        return FALSE;
    case OPTIONS_MSG_TOGGLE:
        options_toggle(dialog, wparam);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wparam), code = HIWORD(wparam);
        switch (id) {
        case IDOK:
            options_apply(dialog, 0);
            return TRUE;
        case OPTIONS_CONNECT:
            options_apply(dialog, 1);
            return TRUE;
        case IDCANCEL:
            options_cancel(dialog);
            return TRUE;
        case OPTIONS_HELP:
            help_open(nullptr, nullptr, options_list.pages[options_list.current].help_topic);
            return TRUE;
        case OPTIONS_GO_CONNECT:
            options_goto_connect_page(dialog);
            return TRUE;
        case OPTIONS_LIST:
            // The page switch comes first, so options_list.current already matches the selected
            // row when the toggle rebuilds the list.
            tabstrip_on_notify(dialog, code, options_list.pages, &options_list.current);
            if ((options_toggle_state == 1 && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) ||
                (options_toggle_state == 0 && code == LBN_DBLCLK)) {
                // Set before the send, so another notification arriving during the rebuild cannot
                // start a second toggle.
                options_toggle_state = 2;
                SendMessageA(dialog, OPTIONS_MSG_TOGGLE, 999, 0);
            }
            return TRUE;
        }
        // The page groups are asked in turn and the first to accept a command ends the search;
        // what none of them takes goes to the DCC page.
        if (options_connection_command(dialog, id, code) || options_irc_sound_command(dialog, id, code) ||
            options_display_other_command(dialog, id, code) ||
            (agent_server_usable && agent_options_page_command(dialog, id, code)))
            return TRUE;
        dcc_options_page_command(dialog, id, code);
        return TRUE;
    }
    }
    return FALSE;
}
