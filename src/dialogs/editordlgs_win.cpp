// The small dialogs of the scripts editor: go to line, the user level, the choice of a file and
// the order of the files.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "core/resstr.h"
#include "dialogs/editordlgs.h"
#include "dialogs/runner.h"
#include "dialogs/services.h"
#include "events/editor.h"
#include "events/editortext.h"
#include "events/scriptorder.h"
#include "events/scripts.h"
#include "events/services.h"
#include "win/desktop.h"

// Runs four modal dialogs on three window procedures. The file choice and the file order get their
// request through variables set just before the run, so two runs of the same dialog cannot overlap
// without sharing that state. Numbers and positions come back as the dialog's result, whereas the
// order dialog changes the live list while it is open. Rows in both file dialogs carry file ids,
// which are matched against the live list when they are used. The entry functions turn negative
// results into 0.
HWND dlg_goto_line_hwnd = nullptr;

namespace {

constexpr int EDITORDLG_NUMBER = 101;

// Both dialogs take one number; anything but a positive one counts as 1.
INT_PTR CALLBACK editordlg_number_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (dlg_end_on_cancel(dialog, message, wparam))
        return TRUE;
    switch (message) {
    case WM_INITDIALOG:
        dlg_place(dialog, 4);
        // The parameter tells the two dialogs apart. A positive one is the level to offer; 0 means
        // go to line, whose window is recorded so that a second request can find it.
        if (lparam > 0) {
            char text[16];
            snprintf(text, sizeof text, "%d", (int)lparam);
            SetDlgItemTextA(dialog, EDITORDLG_NUMBER, text);
        } else {
            dlg_goto_line_hwnd = dialog;
        }
        // The focus is set by hand, so the procedure answers FALSE; TRUE would let the dialog
        // manager choose the control. Selecting the whole text makes the first key typed replace
        // the offered number.
        SetFocus(GetDlgItem(dialog, EDITORDLG_NUMBER));
        SendDlgItemMessageA(dialog, EDITORDLG_NUMBER, EM_SETSEL, 0, -1);
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            char text[64] = "";
            GetDlgItemTextA(dialog, EDITORDLG_NUMBER, text, sizeof text);
            EndDialog(dialog, editor_jump_number(text));
            return TRUE;
        }
        break;
    case WM_DESTROY:
        // The user level dialog ends here too, and the comparison keeps it from clearing the
        // handle of an open go-to-line dialog.
        if (dlg_goto_line_hwnd == dialog)
            dlg_goto_line_hwnd = nullptr;
        break;
    }
    return FALSE;
}

// --- The file choice ----------------------------------------------------------------------

int script_files_list = 0;
// Completion is off after Backspace or a full stop, so deleting does not complete again.
int script_files_complete = 1;
// The edit control's own procedure, kept so that the hook can pass messages on and WM_DESTROY can
// put it back.
WNDPROC script_files_edit_base = nullptr;

ScriptFile *script_files_head(int list)
{
    return list == 0 ? alias_files : list == 1 ? popup_files : remote_files;
}

// Only list 2 filters, by kind. Filling the combo box and counting the position both use this
// test, so they agree on which files count.
bool script_files_listed(const ScriptFile *f, int list)
{
    return list != 2 || f->kind == 2;
}

LRESULT CALLBACK script_files_edit_hook(HWND edit, UINT message, WPARAM wparam, LPARAM lparam)
{
    // WM_CHAR reaches the hook before the edit control changes its text, so the flag is already
    // right when CBN_EDITCHANGE follows.
    if (message == WM_CHAR)
        script_files_complete = wparam != VK_BACK && wparam != '.';
    return CallWindowProcA(script_files_edit_base, edit, message, wparam, lparam);
}

void script_files_finish(HWND dialog)
{
    HWND combo = GetDlgItem(dialog, 101);
    LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    // With nothing selected the first item is taken after a beep. If the combo box is empty,
    // reading its item data gives CB_ERR, which is not positive, and the position stays 0 as for
    // Cancel.
    if (sel == CB_ERR) {
        sound_error_beep(0);
        sel = 0;
    }
    // The item holds the file's id: a file unloaded while the dialog ran matches nothing.
    int chosen = (int)SendMessageA(combo, CB_GETITEMDATA, (WPARAM)sel, 0);
    // The position is counted along the live list, not taken from the combo box, whose order may
    // differ. With remote files of ids 7, 9 and 4, where 9 is not of kind 2, choosing id 4 gives
    // 2.
    int position = 0, n = 0;
    for (ScriptFile *f = script_files_head(script_files_list); f; f = f->next) {
        if (!script_files_listed(f, script_files_list))
            continue;
        n++;
        if (chosen > 0 && f->id == chosen)
            position = n;
    }
    EndDialog(dialog, position);
}

INT_PTR CALLBACK script_files_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    if (dlg_end_on_cancel(dialog, message, wparam))
        return TRUE;
    HWND combo = GetDlgItem(dialog, 101);
    switch (message) {
    case WM_INITDIALOG: {
        dlg_place(dialog, 4);
        for (ScriptFile *f = script_files_head(script_files_list); f; f = f->next) {
            if (!script_files_listed(f, script_files_list))
                continue;
            // The id goes to the index the combo box answers with, since a sorted one need not add
            // at the end.
            LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)scriptfile_base_name(f->path));
            if (at >= 0)
                SendMessageA(combo, CB_SETITEMDATA, (WPARAM)at, (LPARAM)f->id);
        }
        script_files_complete = 1;
        HWND edit = GetDlgItem(combo, 1001);
        if (edit)
            script_files_edit_base = (WNDPROC)SetWindowLongPtrA(edit, GWLP_WNDPROC, (LONG_PTR)script_files_edit_hook);
        SetFocus(combo);
        return FALSE;
    }
    case WM_COMMAND:
        // Posted instead of called, so the combo box finishes handling the keystroke before its
        // text and selection are changed.
        if (LOWORD(wparam) == 101 && HIWORD(wparam) == CBN_EDITCHANGE && script_files_complete)
            PostMessageA(dialog, MSG_SCRIPT_FILES_COMPLETE, 0, 0);
        else if (LOWORD(wparam) == 101 && HIWORD(wparam) == CBN_DBLCLK)
            script_files_finish(dialog);
        else if (LOWORD(wparam) == IDOK)
            script_files_finish(dialog);
        return TRUE;
    case MSG_SCRIPT_FILES_COMPLETE: {
        char text[BUF_PATH] = "";
        GetWindowTextA(combo, text, sizeof text);
        DWORD caret = 0;
        SendMessageA(combo, CB_GETEDITSEL, (WPARAM)&caret, 0);
        // At 0 there is no typed start to look for, and a caret past the buffer would put the
        // terminator below outside it.
        if (caret == 0 || caret >= sizeof text)
            return TRUE;
        text[caret] = 0;
        // Searching from -1 covers the list from its first item and finds a name that begins with
        // the text, whatever its case.
        LRESULT found = SendMessageA(combo, CB_FINDSTRING, (WPARAM)-1, (LPARAM)text);
        if (found != CB_ERR) {
            // Selecting the item puts its full name in the edit field, and the part after the
            // caret is then marked so that the next key replaces it. Typing "al" with
            // "aliases.ini" in the list leaves "iases.ini" marked.
            SendMessageA(combo, CB_SETCURSEL, (WPARAM)found, 0);
            SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(caret, -1));
        }
        return TRUE;
    }
    case WM_DESTROY:
        // The parent gets WM_DESTROY before its children are destroyed, so the edit control still
        // exists and can have its procedure back. The null test skips this if the hook was not
        // installed.
        if (HWND edit = GetDlgItem(combo, 1001))
            if (script_files_edit_base)
                SetWindowLongPtrA(edit, GWLP_WNDPROC, (LONG_PTR)script_files_edit_base);
        script_files_edit_base = nullptr;
        break;
    }
    return FALSE;
}

// --- The order of the files ---------------------------------------------------------------

constexpr int SCRIPT_ORDER_LIST = 131;
constexpr int SCRIPT_ORDER_UP = 132;
constexpr int SCRIPT_ORDER_DOWN = 133;
int script_order_remote = 0;

// Gives the address of the head pointer, not the first file, because a reorder may have to put
// another file at the head.
ScriptFile **script_order_head()
{
    return script_order_remote ? &remote_files : &alias_files;
}

void script_order_fill(HWND dialog)
{
    HWND list = GetDlgItem(dialog, SCRIPT_ORDER_LIST);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (ScriptFile *f = *script_order_head(); f; f = f->next)
        if (script_order_listed(f, script_order_remote)) {
            LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)scriptfile_base_name(f->path));
            if (at >= 0)
                SendMessageA(list, LB_SETITEMDATA, (WPARAM)at, (LPARAM)f->id);
        }
}

// The list takes the order shown at once, and the indexes with it, so the next look-up
// already searches the files in that order.
void script_order_apply(HWND dialog)
{
    HWND list = GetDlgItem(dialog, SCRIPT_ORDER_LIST);
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    if (count == LB_ERR) {
        sound_error_beep(0);
        return;
    }
    // The extra element keeps the size above zero for an empty list; calloc may answer null for
    // zero bytes, which would be taken as a failure.
    int *ids = (int *)calloc((size_t)count + 1, sizeof(int));
    if (!ids) {
        sound_error_beep(0);
        return;
    }
    for (int i = 0; i < (int)count; i++)
        ids[i] = (int)SendMessageA(list, LB_GETITEMDATA, (WPARAM)i, 0);
    script_order_apply_ids(script_order_head(), ids, (int)count, script_order_remote);
    free(ids);
    // Both rebuilds must follow the reordering, or they would index the former order. The alias
    // index is rebuilt for either list, the event index only for remote scripts.
    alias_rebuild_index();
    if (script_order_remote)
        script_event_index_build();
}

void script_order_move(HWND dialog, int by)
{
    HWND list = GetDlgItem(dialog, SCRIPT_ORDER_LIST);
    int sel = (int)SendMessageA(list, LB_GETCURSEL, 0, 0);
    int count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    char text[BUF_PATH];
    // Refuses a move with no selection (LB_ERR is negative) or past either end: in a list of 5,
    // row 4 moved by 1 would be row 5. LB_GETTEXT takes no buffer size, so the length is tested
    // here to leave room for the terminator.
    if (sel < 0 || sel + by < 0 || sel + by >= count || SendMessageA(list, LB_GETTEXTLEN, (WPARAM)sel, 0) >= BUF_PATH) {
        sound_error_beep(0);
        return;
    }
    SendMessageA(list, LB_GETTEXT, (WPARAM)sel, (LPARAM)text);
    // The id is read before the row is deleted, because the item data goes with it; the new row
    // starts without one.
    LRESULT id = SendMessageA(list, LB_GETITEMDATA, (WPARAM)sel, 0);
    SendMessageA(list, LB_DELETESTRING, (WPARAM)sel, 0);
    // The index is right in both directions although a row is gone: moving B down in A, B, C
    // leaves A, C, and inserting at 2 gives A, C, B. LB_INSERTSTRING puts the row exactly there
    // even in a sorted list.
    SendMessageA(list, LB_INSERTSTRING, (WPARAM)(sel + by), (LPARAM)text);
    SendMessageA(list, LB_SETITEMDATA, (WPARAM)(sel + by), id);
    SendMessageA(list, LB_SETCURSEL, (WPARAM)(sel + by), 0);
    script_order_apply(dialog);
}

INT_PTR CALLBACK script_order_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    if (dlg_end_on_cancel(dialog, message, wparam))
        return TRUE;
    switch (message) {
    case WM_INITDIALOG:
        script_order_fill(dialog);
        SendDlgItemMessageA(dialog, SCRIPT_ORDER_LIST, LB_SETCURSEL, 0, 0);
        dlg_place(dialog, 4);
        return TRUE;
    case WM_ACTIVATE:
        // The current tab indexes the topic table, so a value outside the table skips the help
        // context.
        if (editor_current_tab >= 0 && editor_current_tab < EDITOR_TAB_COUNT)
            help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, EDITOR_HELP_TOPICS[editor_current_tab]);
        return FALSE;
    // OK only ends the dialog, as each successful move has already been applied.
    case WM_COMMAND:
        if (LOWORD(wparam) == SCRIPT_ORDER_UP)
            script_order_move(dialog, -1);
        else if (LOWORD(wparam) == SCRIPT_ORDER_DOWN)
            script_order_move(dialog, 1);
        else if (LOWORD(wparam) == IDOK)
            EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

int dlg_script_order(HWND owner, int remote)
{
    // Set before the run because the procedure reads it while filling the list at WM_INITDIALOG.
    script_order_remote = remote;
    return dlg_run_modal(owner, 680, script_order_proc, 0) == 1 ? 1 : 0;
}

int dlg_script_files(HWND owner, int list)
{
    script_files_list = list;
    INT_PTR r = dlg_run_modal(owner, 640, script_files_proc, 0);
    return r > 0 ? (int)r : 0;
}

int dlg_goto_line(HWND owner)
{
    if (dlg_goto_line_hwnd) {
        SetFocus(dlg_goto_line_hwnd);
        return 0;
    }
    INT_PTR r = dlg_run_modal(owner, 510, editordlg_number_proc, 0);
    return r > 0 ? (int)r : 0;
}

int dlg_user_level(HWND owner)
{
    int level = ulist_default_level();
    // At least 1 is passed, since 0 would make the shared procedure act as the go-to-line dialog
    // and record its window.
    INT_PTR r = dlg_run_modal(owner, 570, editordlg_number_proc, level > 0 ? level : 1);
    return r > 0 ? (int)r : 0;
}
