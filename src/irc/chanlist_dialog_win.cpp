// The channels list dialog: the filters of a connection's listing, the cache file to refill
// from, asking the server, and the lock over the hide settings.
#include <windows.h>

#include <cstring>

#include "core/files.h"
#include "core/ids.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "irc/chanlist.h"
#include "irc/engine.h"
#include "win/desktop.h"
#include "win/dlghelpers.h"
#include "win/window.h"

namespace {

// Runs the modal channels-list dialog and its small lock dialog. chanlist_open_dialog starts it
// for the current connection. On start the program-wide filters are copied into the controls; OK,
// Cancel, List! and Apply go through chanlist_dialog_end, which first stores the controls back,
// clamps and saves them, and then may send the LIST request or refill the list window from the
// cache file. The connection, the placement and the file-changed flag are shared through
// file-level variables, which works because a second dialog is refused while one is open. Control
// ids repeat between the two dialogs, so an id has a meaning just within its own dialog.
enum {
    CHANLIST_DLG = 140,
    CHANLIST_FILE = 140,
    CHANLIST_DELETE_FILE = 141,
    CHANLIST_MATCH = 130,
    CHANLIST_FORGET_MATCH = 131,
    CHANLIST_HIDE_ON = 132,
    CHANLIST_TOPICS = 133,
    CHANLIST_MIN = 134,
    CHANLIST_MAX = 135,
    CHANLIST_LOCK = 136,
    CHANLIST_HIDE_TEXT = 137,
    CHANLIST_SKIP_ODD = 138,
    CHANLIST_LIST = 139,
    CHANLIST_APPLY = 142,
    CHANLIST_LOCK_DLG = 600,
    CHANLIST_LOCK_PASSWORD = 131,
    CHANLIST_LOCK_CONFIRM_LABEL = 132,
    CHANLIST_LOCK_CONFIRM = 133,
    CHANLIST_HELP_TOPIC = 580,
};

// The connection can go away while the dialog is open, so this pointer is checked again before it
// is used; the check gets its address and may put another connection in it.
ServerConnection *chanlist_dialog_conn;
int chanlist_dialog_placement;
// Set when the file name was picked, typed or defaulted since the dialog opened, and handed to
// chanlist_fill_window as its reload argument.
int chanlist_file_changed;

// Refuses an empty name and a device name before trusting the file test; Apply, Delete and the
// file list all depend on this one answer.
bool chanlist_cache_exists(const char *name)
{
    if (!name[0])
        return false;
    char path[BUF_PATH];
    chanlist_cache_path(name, path);
    return !file_is_device(name) && file_exists(path, FILE_EXISTS_FILE);
}

// The size counts the closing zero, which is why callers pass a cap plus 1. Clearing the buffer
// first leaves an empty string when the control can't be read.
void chanlist_dialog_text(HWND dialog, int id, char *out, int size)
{
    out[0] = 0;
    GetDlgItemTextA(dialog, id, out, size);
}

// A text trimmed at both ends with inner runs of blanks made one.
void chanlist_tidy(char *text)
{
    // Patterns are separated by blanks, so "  *a*   !*b* " becomes "*a* !*b*" and no empty pattern
    // is left between them.
    text_trim_left_char(text, ' ');
    text_trim_right_char(text, ' ');
    text_collapse_char(text, ' ');
}

void chanlist_update_apply(HWND dialog)
{
    char name[BUF_PATH];
    chanlist_dialog_text(dialog, CHANLIST_FILE, name, BUF_NAME_CAP + 1);
    EnableWindow(GetDlgItem(dialog, CHANLIST_APPLY), chanlist_cache_exists(name));
}

// Shows or cuts off the hide settings by changing the dialog's height, so it has to run again
// whenever the lock record may have changed.
void chanlist_apply_lock_layout(HWND dialog)
{
    const bool locked = chanlist_lock_record[0] != 0;
    // Disabling matters besides the cut: controls below the window's edge could otherwise still be
    // reached with the Tab key.
    for (int id : {CHANLIST_HIDE_ON, CHANLIST_HIDE_TEXT, CHANLIST_SKIP_ODD})
        EnableWindow(GetDlgItem(dialog, id), !locked);
    SetDlgItemTextA(dialog, CHANLIST_LOCK, res_string(locked ? CHANLIST_MSG_UNLOCK : CHANLIST_MSG_LOCK, nullptr));
    RECT frame, client, edge;
    GetWindowRect(dialog, &frame);
    GetClientRect(dialog, &client);
    POINT bottom = {0, client.bottom};
    ClientToScreen(dialog, &bottom);
    // The part of the frame below the client area, in screen pixels, since both heights below are
    // measured to a control inside the client area.
    const int border = frame.bottom - bottom.y;
    int height;
    if (locked) {
        GetWindowRect(GetDlgItem(dialog, CHANLIST_HIDE_ON), &edge);
        // The window ends where the first hide control begins. With the frame's top at 100, the
        // control's top at 300 and a border of 8, the height is 208.
        height = edge.top - frame.top + border;
    } else {
        GetWindowRect(GetDlgItem(dialog, CHANLIST_SKIP_ODD), &edge);
        height = edge.bottom + 8 - frame.top + border;
    }
    SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void chanlist_dialog_fill(HWND dialog, ServerConnection *conn)
{
    ChanlistFilters &f = chanlist_filters;
    EnableWindow(GetDlgItem(dialog, CHANLIST_APPLY), chanlist_cache_exists(f.file_name));
    EnableWindow(GetDlgItem(dialog, CHANLIST_LIST), conn_is_connected(conn));
    CheckDlgButton(dialog, CHANLIST_TOPICS, f.match_topics ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, CHANLIST_HIDE_ON, f.hide_on ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, CHANLIST_SKIP_ODD, f.skip_odd_names ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextA(dialog, CHANLIST_MATCH, f.match_text);
    SetDlgItemTextA(dialog, CHANLIST_HIDE_TEXT, f.hide_text);
    // The combo box keeps its own copies of the strings, so the history list can be freed right
    // after the loop.
    TextLine *history = chanlist_load_history();
    for (TextLine *t = history; t; t = t->next)
        SendDlgItemMessageA(dialog, CHANLIST_MATCH, CB_ADDSTRING, 0, (LPARAM)t->text);
    list_free(&history);
    SetDlgItemTextA(dialog, CHANLIST_MATCH, f.match_text);

    char folder[BUF_PATH];
    buf_copy(folder, settings_dir_chans);
    path_add_trailing_slash(folder);
    TextLine *files = nullptr;
    file_collect_recursive(folder, "*.txt", &files, nullptr, 0, 1);
    // With no file found, the default name stands in, but the loop below still adds it only if
    // that file exists.
    if (!files)
        files = list_append(nullptr, "channels.txt", 0);
    for (TextLine *t = files; t; t = t->next)
        if (chanlist_cache_exists(t->text))
            SendDlgItemMessageA(dialog, CHANLIST_FILE, CB_ADDSTRING, 0, (LPARAM)t->text);
    list_free(&files);
    SetDlgItemTextA(dialog, CHANLIST_FILE, f.file_name);

    // f refers to the program-wide copy that this call clamps, so the two numbers shown next are
    // already within range.
    chanlist_clamp_filters(nullptr);
    SetDlgItemInt(dialog, CHANLIST_MIN, (UINT)f.min_users, FALSE);
    SetDlgItemInt(dialog, CHANLIST_MAX, (UINT)f.max_users, FALSE);
    chanlist_apply_lock_layout(dialog);
    dlg_inset_control(dialog, CHANLIST_DELETE_FILE);
    dlg_inset_control(dialog, CHANLIST_FORGET_MATCH);
    dlg_place(dialog, chanlist_dialog_placement);
}

// OK, Cancel, List! and Apply all keep what the dialog shows: 1, or 0 without a connection.
int chanlist_dialog_store(HWND dialog)
{
    // This return comes before the wait cursor is switched on, so the on and off calls stay
    // paired.
    if (!conn_validate_or_current(&chanlist_dialog_conn))
        return 0;
    const IrcSeam *seam = irc_seam();
    seam->wait_cursor(1);
    ChanlistFilters &f = chanlist_filters;
    chanlist_dialog_text(dialog, CHANLIST_FILE, f.file_name, BUF_NAME_CAP + 1);
    // A blank name falls back to the default file. That counts as a change, since the list window
    // may be showing another file.
    if (!f.file_name[0]) {
        buf_copy(f.file_name, "channels.txt");
        chanlist_file_changed = 1;
    }

    char text[BUF_PATH];
    chanlist_dialog_text(dialog, CHANLIST_MATCH, text, BUF_PATH_CAP + 1);
    chanlist_tidy(text);
    buf_copy(f.match_text, text);
    TextLine *history = nullptr;
    const int items = (int)SendDlgItemMessageA(dialog, CHANLIST_MATCH, CB_GETCOUNT, 0, 0);
    // The history is rebuilt from the combo box rows, so a row removed by chanlist_forget_match
    // also leaves the saved history here.
    for (int i = 0; i < items; i++) {
        char item[BUF_LINE];
        // CB_GETLBTEXT takes no buffer size, so the length is tested first; an error (negative) or
        // an overlong row is skipped.
        const LRESULT len = SendDlgItemMessageA(dialog, CHANLIST_MATCH, CB_GETLBTEXTLEN, i, 0);
        if (len < 0 || len >= BUF_LINE_CAP)
            continue;
        SendDlgItemMessageA(dialog, CHANLIST_MATCH, CB_GETLBTEXT, i, (LPARAM)item);
        // A null result keeps the old head, so the rows gathered so far are not lost.
        if (TextLine *head = list_append(history, item, 0))
            history = head;
    }
    chanlist_save_history(&history, f.match_text);
    list_free(&history);

    // Disabled controls can still be read, so under a lock the hide settings come back as
    // chanlist_dialog_fill set them, apart from tidied blanks.
    chanlist_dialog_text(dialog, CHANLIST_HIDE_TEXT, text, BUF_PATH_CAP + 1);
    chanlist_tidy(text);
    buf_copy(f.hide_text, text);
    f.match_topics = IsDlgButtonChecked(dialog, CHANLIST_TOPICS) == BST_CHECKED;
    f.hide_on = IsDlgButtonChecked(dialog, CHANLIST_HIDE_ON) == BST_CHECKED;
    f.skip_odd_names = IsDlgButtonChecked(dialog, CHANLIST_SKIP_ODD) == BST_CHECKED;
    // An empty or non-numeric field reads as 0, and a typed minus sign is accepted; the clamp
    // below settles the final range.
    f.min_users = (int)GetDlgItemInt(dialog, CHANLIST_MIN, nullptr, TRUE);
    f.max_users = (int)GetDlgItemInt(dialog, CHANLIST_MAX, nullptr, TRUE);
    // The dialog has no fields for the ages, so storing resets them to not set rather than keeping
    // limits the user can't see.
    f.created_min = f.created_max = f.topic_min = f.topic_max = -9;
    // Clamping has to come before the saves, the option vectors and the copy to the connection, or
    // those would take the raw numbers.
    chanlist_clamp_filters(nullptr);
    chanlist_save_settings();
    chanlist_filters_to_options();
    settings_save_options();
    chanlist_sync_filters(0, chanlist_dialog_conn);
    seam->wait_cursor(0);
    return 1;
}

// The controls are stored before EndDialog, while they can still be read. EndDialog does not leave
// this function, so the listing or refill runs afterwards. The dialog's result is 1 for OK and 0
// for the other commands.
void chanlist_dialog_end(HWND dialog, int command)
{
    if (!chanlist_dialog_store(dialog)) {
        sound_error_beep(0);
        EndDialog(dialog, 0);
        return;
    }
    EndDialog(dialog, command == IDOK ? 1 : 0);
    // Read after the store, because its check may have replaced the connection.
    ServerConnection *conn = chanlist_dialog_conn;
    if (command == CHANLIST_LIST) {
        if (!chanlist_send_request(nullptr, conn))
            sound_error_beep(0);
    } else if (command == CHANLIST_APPLY) {
        // The remembered handle may belong to a window closed since, so it is looked up as well as
        // tested for null.
        if (!conn->chanlist_window || !win_find_by_hwnd(conn->chanlist_window)) {
            Window *w = irc_seam()->create_window(CHANLIST_WINDOW_NAME, WIN_KIND_CHANLIST, 0, conn);
            // Creating the window can run other code, so the connection is checked again before
            // the new handle is written into it.
            if (!conn_is_valid(conn) || !w) {
                sound_error_beep(0);
                return;
            }
            conn->chanlist_window = w->hwnd;
        }
        chanlist_fill_window(chanlist_file_changed, conn);
    }
}

void chanlist_forget_match(HWND dialog)
{
    char text[BUF_PATH];
    chanlist_dialog_text(dialog, CHANLIST_MATCH, text, BUF_PATH_CAP + 1);
    if (!text[0])
        return;
    SetDlgItemTextA(dialog, CHANLIST_MATCH, "");
    // Starting at -1 searches the whole list, without regard to case. Text that is not in the list
    // is just cleared from the field.
    const LRESULT at = SendDlgItemMessageA(dialog, CHANLIST_MATCH, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text);
    if (at != CB_ERR) {
        SendDlgItemMessageA(dialog, CHANLIST_MATCH, CB_DELETESTRING, at, 0);
        SendDlgItemMessageA(dialog, CHANLIST_MATCH, CB_SETCURSEL, 0, 0);
    }
}

void chanlist_file_choice(HWND dialog, int code)
{
    ChanlistFilters &f = chanlist_filters;
    // On CBN_SELCHANGE the edit field still holds the old text, so the name is taken from the
    // selected row. On CBN_EDITCHANGE the field is already up to date and is read directly.
    if (code == CBN_SELCHANGE) {
        const LRESULT at = SendDlgItemMessageA(dialog, CHANLIST_FILE, CB_GETCURSEL, 0, 0);
        char name[BUF_PATH] = "";
        if (at != CB_ERR && SendDlgItemMessageA(dialog, CHANLIST_FILE, CB_GETLBTEXTLEN, at, 0) < BUF_PATH_CAP)
            SendDlgItemMessageA(dialog, CHANLIST_FILE, CB_GETLBTEXT, at, (LPARAM)name);
        if (strcasecmp(name, f.file_name) != 0)
            buf_copy(f.file_name, name);
        EnableWindow(GetDlgItem(dialog, CHANLIST_APPLY), chanlist_cache_exists(name));
    } else {
        chanlist_dialog_text(dialog, CHANLIST_FILE, f.file_name, BUF_NAME_CAP + 1);
        chanlist_update_apply(dialog);
    }
    chanlist_file_changed = 1;
}

void chanlist_delete_file(HWND dialog)
{
    char name[BUF_PATH], path[BUF_PATH];
    chanlist_dialog_text(dialog, CHANLIST_FILE, name, BUF_NAME_CAP + 1);
    if (!chanlist_cache_exists(name)) {
        sound_error_beep(0);
        return;
    }
    char prompt[BUF_LINE], title[BUF_LINE];
    res_string(1927, prompt);
    res_string(1920, title);
    if (dlg_ask(dialog, title, prompt, nullptr, 4, 6, 0, 0, 0, 0) != 1)
        return;
    chanlist_cache_path(name, path);
    // The row is taken out after the file is gone; a refused or failed delete leaves the list as
    // it was.
    if (!file_delete_or_recycle(path, 1))
        return;
    const LRESULT at = SendDlgItemMessageA(dialog, CHANLIST_FILE, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)name);
    if (at != CB_ERR)
        SendDlgItemMessageA(dialog, CHANLIST_FILE, CB_DELETESTRING, at, 0);
    SetDlgItemTextA(dialog, CHANLIST_FILE, "");
    // Selecting a row from code sends no CBN_SELCHANGE, so the Apply button has to be refreshed by
    // the call below.
    SendDlgItemMessageA(dialog, CHANLIST_FILE, CB_SETCURSEL, 0, 0);
    chanlist_update_apply(dialog);
}

// One dialog serves both directions: with a lock record it asks for the password and removes the
// lock, without one it asks twice and sets it.
INT_PTR CALLBACK dlg_list_lock(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        if (chanlist_lock_record[0]) {
            ShowWindow(GetDlgItem(dialog, CHANLIST_LOCK_CONFIRM_LABEL), SW_HIDE);
            ShowWindow(GetDlgItem(dialog, CHANLIST_LOCK_CONFIRM), SW_HIDE);
        }
        dlg_place(dialog, 4);
        return TRUE;
    case WM_ACTIVATE:
        help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, CHANLIST_HELP_TOPIC);
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            char typed[BUF_NAME] = "", again[BUF_NAME] = "";
            GetDlgItemTextA(dialog, CHANLIST_LOCK_PASSWORD, typed, BUF_NAME_CAP + 1);
            bool done;
            if (chanlist_lock_record[0]) {
                // The lock is cleared only after the password matches; if saving fails, the dialog
                // stays open.
                done = chanlist_lock_matches(typed) && chanlist_set_lock("");
            } else {
                GetDlgItemTextA(dialog, CHANLIST_LOCK_CONFIRM, again, BUF_NAME_CAP + 1);
                // Different entries stop before anything is saved. Two empty entries are equal and
                // leave the list without a lock.
                done = strcmp(typed, again) == 0 && chanlist_set_lock(typed);
                if (!done)
                    SetDlgItemTextA(dialog, CHANLIST_LOCK_CONFIRM, "");
            }
            // Both copies of the password are wiped before either outcome is handled; unlike
            // memset, this call is not optimised away.
            SecureZeroMemory(typed, sizeof typed);
            SecureZeroMemory(again, sizeof again);
            if (done) {
                EndDialog(dialog, IDOK);
            } else {
                SetDlgItemTextA(dialog, CHANLIST_LOCK_PASSWORD, "");
                SetFocus(GetDlgItem(dialog, CHANLIST_LOCK_PASSWORD));
                sound_error_beep(0);
            }
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK dlg_channels_list(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        chanlist_dialog_hwnd = dialog;
        chanlist_dialog_conn = (ServerConnection *)lparam;
        if (!conn_validate_or_current(&chanlist_dialog_conn)) {
            sound_error_beep(0);
            EndDialog(dialog, 0);
            return TRUE;
        }
        chanlist_file_changed = 0;
        // A connection without a file name of its own skips this, and the dialog then shows the
        // program-wide filters as they are.
        if (chanlist_dialog_conn->chanlist_file_name[0])
            chanlist_sync_filters(1, chanlist_dialog_conn);
        chanlist_dialog_fill(dialog, chanlist_dialog_conn);
        SetFocus(GetDlgItem(dialog, CHANLIST_MATCH));
        // FALSE tells Windows that the focus was set here; TRUE would move it to the default
        // control.
        return FALSE;
    }
    case WM_ACTIVATE:
        help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, CHANLIST_HELP_TOPIC);
        return FALSE;
    case WM_COMMAND: {
        const int id = LOWORD(wparam), code = HIWORD(wparam);
        switch (id) {
        case IDOK:
        case IDCANCEL:
        case CHANLIST_LIST:
        case CHANLIST_APPLY:
            chanlist_dialog_end(dialog, id);
            return TRUE;
        case CHANLIST_FORGET_MATCH:
            chanlist_forget_match(dialog);
            return TRUE;
        case CHANLIST_FILE:
            if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE)
                chanlist_file_choice(dialog, code);
            return TRUE;
        case CHANLIST_DELETE_FILE:
            chanlist_delete_file(dialog);
            return TRUE;
        case CHANLIST_LOCK:
            dlg_run_modal(dialog, CHANLIST_LOCK_DLG, dlg_list_lock, 0);
            chanlist_apply_lock_layout(dialog);
            return TRUE;
        case 9:
            help_open(nullptr, nullptr, CHANLIST_HELP_TOPIC);
            return TRUE;
        }
        break;
    }
    // Unlike Cancel, this does not read the controls: typed filters and numbers are dropped, while
    // a file name already put into chanlist_filters by chanlist_file_choice stays.
    case WM_CLOSE:
        chanlist_save_settings();
        EndDialog(dialog, 0);
        return TRUE;
    case MSG_CHANLIST_NETWORK: {
        ServerConnection *conn = (ServerConnection *)lparam;
        // The pointer arrives in a message, so it is validated before its fields are read, and
        // other connections are ignored.
        if (conn_is_valid(conn) && conn == chanlist_dialog_conn && conn->chanlist_file_name[0])
            SetDlgItemTextA(dialog, CHANLIST_FILE, conn->chanlist_file_name);
        return TRUE;
    }
    }
    return FALSE;
}

}  // namespace

void chanlist_open_dialog(int placement)
{
    ServerConnection *conn = conn_get_current();
    // Refused while the dialog is open, without a current connection, or while that connection's
    // listing state is not zero.
    if (chanlist_dialog_hwnd || !conn || conn->chanlist_state != 0) {
        sound_error_beep(0);
        return;
    }
    HWND parent = app_frame_hwnd;
    if (placement == 5 || placement == 6 || placement == 8) {
        HWND list = conn->chanlist_window;
        // When the list window is the active one, these placements become 5. A list window outside
        // the MDI frame also becomes the parent, in place of the main frame.
        if (list && list == win_get_active_hwnd()) {
            placement = 5;
            if (!win_is_mdi_child(list))
                parent = list;
        }
    }
    chanlist_dialog_placement = placement;
    dlg_run_modal(parent, CHANLIST_DLG, dlg_channels_list, (LPARAM)conn);
    // The modal call returns after the dialog has ended, and until this is cleared no new dialog
    // can open.
    chanlist_dialog_hwnd = nullptr;
    chanlist_dialog_placement = 0;
}
