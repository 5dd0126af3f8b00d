// The small option dialogs. Those opened from the options dialog edit its working copies
// only (their OK fills the copy, Cancel leaves it); those opened from the frame and the
// windows change the live settings and write them at their own OK.
#include <windows.h>
#include <commdlg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/seam.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/sort.h"
#include "core/textline.h"
#include "core/timefmt.h"
#include "dialogs/optdialogs.h"
#include "dialogs/optpages.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "irc/services.h"
#include "app/services.h"
#include "app/winopts.h"
#include "win/desktop.h"
#include "win/dlghelpers.h"
#include "win/window.h"

namespace {

// Compares with BST_CHECKED, so the result is exactly 0 or 1 and a box in the indeterminate state
// counts as not ticked.
int od_checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void od_check(HWND dialog, int id, int on)
{
    CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

// Value i belongs to table row i, so the array must hold count values in the table's order. A row
// marked inverted shows the opposite of its value: a stored 0 ticks the box. od_take_controls
// undoes the same inversion.
void od_show_controls(HWND dialog, const OptionControl *table, int count, const int *values)
{
    for (int i = 0; i < count; i++)
        od_check(dialog, table[i].id, table[i].inverted ? !values[i] : values[i]);
}

// The counterpart of od_show_controls, with the same row order and inversion. What it stores is 0
// or 1, so a value of 5 shown as a tick comes back as 1. Hidden and disabled boxes are read like
// the others.
void od_take_controls(HWND dialog, const OptionControl *table, int count, int *values)
{
    for (int i = 0; i < count; i++)
        values[i] = table[i].inverted ? !od_checked(dialog, table[i].id) : od_checked(dialog, table[i].id);
}

// Both ends are included, and callers turn a selected index back into its number by adding from.
// With 1 to 20, the number 5 is the item at index 4.
void od_add_numbers(HWND dialog, int id, int from, int to, const char *format)
{
    for (int i = from; i <= to; i++) {
        char text[16];
        snprintf(text, sizeof text, format, i);
        SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, (LPARAM)text);
    }
}

// Adds count consecutive string resources starting at first. The callers work with item indexes,
// so the order of the resource ids decides what each index means.
void od_add_strings(HWND dialog, int id, int first, int count)
{
    for (int i = 0; i < count; i++) {
        char text[BUF_LINE];
        SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, (LPARAM)res_string(first + i, text));
    }
}

// CB_GETCURSEL gives CB_ERR, which is -1, when nothing is selected. Callers therefore test for a
// negative result before using it as an index.
int od_selection(HWND dialog, int id)
{
    return (int)SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
}

// For WM_ACTIVATE the low word holds the activation state and the high word the minimised flag, so
// only the low word may be compared.
void od_help_on_activate(WPARAM wparam, int topic)
{
    help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, topic);
}

// The close box and Cancel: end with 0. 1 when the message was one of them.
bool od_cancelled(HWND dialog, UINT message, WPARAM wparam)
{
    // Windows uses the low four bits of a WM_SYSCOMMAND wparam itself, so they are masked off
    // before the comparison with SC_CLOSE.
    if ((message == WM_COMMAND && LOWORD(wparam) == IDCANCEL) ||
        (message == WM_SYSCOMMAND && (wparam & 0xfff0) == SC_CLOSE) || message == WM_CLOSE) {
        // The 0 is what the opener gets back from the dialog. The procedures that fall back on
        // this function end with a nonzero value at OK, so 0 tells them nothing was accepted.
        EndDialog(dialog, 0);
        return true;
    }
    return false;
}

// ---- System seam -------------------------------------------------------------------------------

UINT_PTR CALLBACK od_colour_hook(HWND chooser, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG)
        dlg_place(chooser, 4);
    // Returning 0 from the hook leaves the message to the chooser's own handling; the hook only
    // adds the placement.
    return 0;
}

// Takes the starting colour in *colour and replaces it only when the user accepts. On Cancel or an
// error it returns 0 and *colour keeps its value. custom must point to 16 entries, which the
// chooser reads and may rewrite.
int od_system_choose_colour(HWND owner, unsigned long *colour, unsigned long *custom)
{
    CHOOSECOLORA cc = {};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = owner;
    cc.rgbResult = (COLORREF)*colour;
    cc.lpCustColors = (COLORREF *)custom;
    // CC_RGBINIT makes the chooser start at rgbResult, and CC_ENABLEHOOK is needed for lpfnHook to
    // be called at all.
    cc.Flags = CC_RGBINIT | CC_ENABLEHOOK;
    cc.lpfnHook = od_colour_hook;
    if (!ChooseColorA(&cc))
        return 0;
    *colour = cc.rgbResult;
    return 1;
}

// Looks the function up at run time, so the program does not depend on user32 exporting it in
// order to start. GetModuleHandleA adds no reference, so there is nothing to release.
int od_system_layered()
{
    HMODULE user = GetModuleHandleA("user32.dll");
    return user && GetProcAddress(user, "SetLayeredWindowAttributes") != nullptr;
}

const OptDialogsSeam *od_system_seam()
{
    // Static, so the address handed out stays valid for the whole run.
    static const OptDialogsSeam seam = {od_system_choose_colour, od_system_layered};
    return &seam;
}

// The procedures below reach the colour chooser and the layered-window test through this reference
// and not directly, which is what lets optdialogs_set_seam replace them.
const OptDialogsSeam &od_sys()
{
    return seam_in_force(od_system_seam);
}

}  // namespace

void optdialogs_set_seam(const OptDialogsSeam *seam)
{
    seam_put(seam);
}

// ---- Lock password, setting mode (600) ---------------------------------------------------------

INT_PTR CALLBACK dlg_lock_set_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The user data is null until WM_INITDIALOG stores the pointer, and Windows sends some
    // messages before that. The dialog ends with 1 when a password was set, 2 when the lock was
    // taken off and 0 when cancelled, so the opener can tell the three apart.
    LockCopy *copy = (LockCopy *)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        copy = (LockCopy *)lparam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)copy);
        // A copy that is already locked can only be unlocked here, which takes the present
        // password once, so the confirmation field and its label are hidden.
        if (lock_copy_locked(copy)) {
            ShowWindow(GetDlgItem(dialog, LOCK_CONFIRM_LABEL), SW_HIDE);
            ShowWindow(GetDlgItem(dialog, LOCK_CONFIRM), SW_HIDE);
        }
        // The limit of 256 characters goes with the 257 passed to GetDlgItemTextA at OK, where the
        // count includes the terminating null. Change one and the other has to follow.
        SendDlgItemMessageA(dialog, LOCK_PASSWORD, EM_LIMITTEXT, 256, 0);
        SendDlgItemMessageA(dialog, LOCK_CONFIRM, EM_LIMITTEXT, 256, 0);
        dlg_place(dialog, 4);
        return TRUE;
    case WM_SHOWWINDOW:
        if (wparam) {
            SetForegroundWindow(dialog);
            // Posted, so the focus moves after the showing has been dealt with. The TRUE says that
            // wparam is a window handle and not a next/previous flag.
            PostMessageA(dialog, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(dialog, LOCK_PASSWORD), TRUE);
        }
        return FALSE;
    case WM_ACTIVATE:
        od_help_on_activate(wparam, 600);
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK && copy) {
            char typed[BUF_LINE] = "";
            GetDlgItemTextA(dialog, LOCK_PASSWORD, typed, 257);
            if (lock_copy_locked(copy)) {
                const int right = lock_password_matches(typed, copy->record, copy->old_hash);
                // Wiped before the result is looked at, so both the right and the wrong password
                // path leave no plain text in the buffer. SecureZeroMemory is used because a plain
                // memset on a buffer that is not read again may be optimised away.
                SecureZeroMemory(typed, sizeof typed);
                if (right) {
                    // The record and the old hash are both passed to the password check, so both
                    // are cleared when the lock comes off.
                    copy->record[0] = 0;
                    copy->old_hash = 0;
                    EndDialog(dialog, 2);
                    return TRUE;
                }
                SetDlgItemTextA(dialog, LOCK_PASSWORD, "");
            } else {
                char again[BUF_LINE] = "";
                GetDlgItemTextA(dialog, LOCK_CONFIRM, again, 257);
                // An empty password would be no lock at all: it is refused like a mismatch.
                char record[LOCK_RECORD_SIZE];
                // The tests run left to right: the hash is made only for a non-empty password that
                // equals its repetition, case included. record holds something usable only when
                // made is nonzero, which is why it is copied inside that branch alone.
                const int made = typed[0] && !strcmp(typed, again) && lock_hash_password(typed, record);
                SecureZeroMemory(typed, sizeof typed);
                SecureZeroMemory(again, sizeof again);
                if (made) {
                    buf_copy(copy->record, LOCK_RECORD_SIZE, record);
                    // The new record takes the place of any older hash, so only one of the two
                    // describes the password.
                    copy->old_hash = 0;
                    EndDialog(dialog, 1);
                    return TRUE;
                }
                SetDlgItemTextA(dialog, LOCK_PASSWORD, "");
                SetDlgItemTextA(dialog, LOCK_CONFIRM, "");
            }
            // Reached after a wrong password, a mismatch or an empty entry. The dialog stays open
            // with its fields emptied, and the copy has not been changed.
            SetFocus(GetDlgItem(dialog, LOCK_PASSWORD));
            sound_error_beep(0);
            return TRUE;
        }
        break;
    }
    return od_cancelled(dialog, message, wparam) ? TRUE : FALSE;
}

// ---- Line marker (615) ---------------------------------------------------------------------------

namespace {
// The folder of the last picture chosen, kept between openings of the dialog for as long as the
// program runs. While it is empty the chooser starts in the settings folder.
char marker_last_folder[BUF_PATH];
}

INT_PTR CALLBACK dlg_line_marker_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    MarkerCopy *copy = (MarkerCopy *)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        copy = (MarkerCopy *)lparam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)copy);
        od_check(dialog, 101, copy->show);
        // The item index is the palette index, which the drawing code below relies on: item 4 is
        // painted with palette colour 4. A stored colour outside 0 to 15 selects item 4.
        od_add_numbers(dialog, 102, 0, 15, "color %d");
        SendDlgItemMessageA(dialog, 102, CB_SETCURSEL, copy->colour >= 0 && copy->colour <= 15 ? copy->colour : 4, 0);
        od_add_numbers(dialog, 103, 1, 20, "%d");
        // Sizes count from 1 and items from 0, so size 5 selects item 4 and OK adds the 1 back. A
        // size outside 1 to 20 selects item 2, which is size 3.
        SendDlgItemMessageA(dialog, 103, CB_SETCURSEL, copy->size >= 1 && copy->size <= 20 ? copy->size - 1 : 2, 0);
        dlg_show_path(dialog, 104, copy->picture);
        od_check(dialog, 105, copy->method);
        dlg_place(dialog, 4);
        return TRUE;
    }
    case WM_MEASUREITEM:
        // This message can arrive while the controls are being created, before WM_INITDIALOG, so
        // the answer must not depend on the copy.
        if (wparam == 102) {
            ((MEASUREITEMSTRUCT *)lparam)->itemHeight = 14;
            return TRUE;
        }
        return FALSE;
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *d = (const DRAWITEMSTRUCT *)lparam;
        // An itemID of -1 means there is no item to paint, as in an empty list. The field is
        // unsigned, so the cast to int is what makes the test work.
        if (d->CtlID != 102 || (int)d->itemID < 0)
            return FALSE;
        RECT r = d->rcItem;
        FillRect(d->hDC, &r, GetSysColorBrush(COLOR_WINDOW));
        // Leaves a two-pixel border of window colour around the swatch. The focus frame further
        // down uses the full item rectangle, so it lies outside the swatch.
        InflateRect(&r, -2, -2);
        // The remainder keeps the index inside the palette whatever item number arrives.
        HBRUSH fill = CreateSolidBrush(colour_palette[d->itemID % COLOUR_PALETTE_SIZE]);
        FillRect(d->hDC, &r, fill);
        DeleteObject(fill);
        if (d->itemState & ODS_FOCUS)
            DrawFocusRect(d->hDC, &d->rcItem);
        return TRUE;
    }
    case WM_ACTIVATE:
        od_help_on_activate(wparam, 310);
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        // The button works as a toggle: with a picture shown it clears the path, and with none it
        // opens the file chooser. The copy itself is not touched before OK.
        case 104: {
            char path[BUF_PATH];
            if (dlg_read_path(dialog, 104, path) && path[0]) {
                dlg_show_path(dialog, 104, "");
                return TRUE;
            }
            // dlg_file_folder and dlg_file_name carry data both ways: they are filled with the
            // starting folder and the pattern before the call, and hold the chosen folder and name
            // after it. Both have to be set again before each call, since the last choice is still
            // in them.
            buf_copy(dlg_file_folder, marker_last_folder[0] ? marker_last_folder : settings_folder);
            buf_copy(dlg_file_name, "*.bmp;*.jpg;*.png;*.gif");
            char title[BUF_LINE];
            if (!dlg_choose_file(dialog, 6, res_string(5101, title), nullptr, 0))
                return TRUE;
            buf_copy(marker_last_folder, dlg_file_folder);
            // Folder and name are joined with nothing between them, so this relies on the folder
            // ending in a backslash.
            buf_copy(path, dlg_file_folder);
            buf_append(path, BUF_PATH, dlg_file_name);
            dlg_show_path(dialog, 104, path);
            return TRUE;
        }
        case 9:
            help_open(nullptr, nullptr, 170);
            return TRUE;
        case IDOK: {
            copy->show = od_checked(dialog, 101);
            copy->method = od_checked(dialog, 105);
            // Starts empty so that the copy receives a defined string even if no path is read from
            // the control.
            char path[BUF_PATH] = "";
            dlg_read_path(dialog, 104, path);
            buf_copy(copy->picture, path);
            const int colour = od_selection(dialog, 102), size = od_selection(dialog, 103);
            // A combo without a selection reports a negative index, which must not be stored as a
            // colour; colour 4 is used then, the same fallback as when the dialog opens.
            copy->colour = colour < 0 ? 4 : colour;
            copy->size = size < 0 ? 4 : size + 1;
            EndDialog(dialog, 1);
            return TRUE;
        }
        }
        break;
    }
    return od_cancelled(dialog, message, wparam) ? TRUE : FALSE;
}

// ---- Switch dialogs on int copies: multi-server (203), keys (565) -------------------------------

namespace {

// Shared procedure for dialogs that are nothing but check boxes over an int array. lparam points
// to the caller's array, which must hold count values and outlive the dialog. It is written only
// at OK. A help of 0 means the dialog has no topic: activation then leaves the help context alone
// and button 9 does nothing.
INT_PTR od_switch_dialog(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam, const OptionControl *table,
                         int count, int help)
{
    int *values = (int *)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        od_show_controls(dialog, table, count, (const int *)lparam);
        dlg_place(dialog, 4);
        return TRUE;
    case WM_ACTIVATE:
        if (help)
            od_help_on_activate(wparam, help);
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            od_take_controls(dialog, table, count, values);
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wparam) == 9 && help) {
            help_open(nullptr, nullptr, help);
            return TRUE;
        }
        break;
    }
    return od_cancelled(dialog, message, wparam) ? TRUE : FALSE;
}

}  // namespace

INT_PTR CALLBACK dlg_multi_server_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    return od_switch_dialog(dialog, message, wparam, lparam, multiserver_controls, MULTISERVER_COUNT, 170);
}

INT_PTR CALLBACK dlg_keys(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    return od_switch_dialog(dialog, message, wparam, lparam, keys_controls, KEYS_COUNT, 0);
}

// ---- Confirmations (185) -----------------------------------------------------------------------

void confirm_update_status_group(HWND dialog)
{
    // Box 105 overrides the three beside it. Only their enabled state changes, so their ticks
    // survive and OK still stores them. This runs at opening and again at each click on 105.
    const BOOL on = !od_checked(dialog, 105);
    for (int id : {102, 103, 104})
        EnableWindow(GetDlgItem(dialog, id), on);
}

void confirm_update_exit_group(HWND dialog)
{
    // Same scheme for box 109. The ids skip 109 itself, because disabling it would leave no way to
    // switch the group back on.
    const BOOL on = !od_checked(dialog, 109);
    for (int id : {106, 107, 108, 110, 111, 112})
        EnableWindow(GetDlgItem(dialog, id), on);
}

INT_PTR CALLBACK dlg_confirm(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    OptionsPagesWorking *w = (OptionsPagesWorking *)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        w = (OptionsPagesWorking *)lparam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)w);
        od_show_controls(dialog, confirm_controls, CONFIRM_COUNT, w->confirm);
        SetDlgItemInt(dialog, 114, (UINT)w->confirm_lines, FALSE);
        // Both updates read boxes 105 and 109, so they have to come after od_show_controls has set
        // them.
        confirm_update_status_group(dialog);
        confirm_update_exit_group(dialog);
        dlg_place(dialog, 4);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case 105:
            confirm_update_status_group(dialog);
            return TRUE;
        case 109:
            confirm_update_exit_group(dialog);
            return TRUE;
        case IDOK: {
            od_take_controls(dialog, confirm_controls, CONFIRM_COUNT, w->confirm);
            char text[BUF_NAME] = "";
            GetDlgItemTextA(dialog, 114, text, sizeof text);
            // An unsigned number; beyond the signed range, or no number, is 0.
            char *end = nullptr;
            // The first-digit test keeps out leading blanks and signs, which strtoull would
            // accept: "-1" would otherwise wrap round to a huge number. So "12abc" gives 12, while
            // "-1", "abc" and an empty field give 0.
            const unsigned long long n = text[0] >= '0' && text[0] <= '9' ? strtoull(text, &end, 10) : 0;
            // The value is compared while still 64 bits wide, before the cast. "3000000000" is
            // above 0x7fffffff and becomes 0, as does a number so long that strtoull returns its
            // maximum.
            w->confirm_lines = n > 0x7fffffffULL ? 0 : (int)n;
            EndDialog(dialog, 1);
            return TRUE;
        }
        }
        break;
    }
    return od_cancelled(dialog, message, wparam) ? TRUE : FALSE;
}

// ---- DDE server (270) --------------------------------------------------------------------------

INT_PTR CALLBACK dlg_dde_settings(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    DdeCopy *d = (DdeCopy *)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        d = (DdeCopy *)lparam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)d);
        od_check(dialog, 101, d->server_on);
        od_check(dialog, 104, d->check_name);
        SetDlgItemTextA(dialog, 102, d->name);
        SetDlgItemInt(dialog, 103, (UINT)d->interval, TRUE);
        dlg_place(dialog, 4);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case 101:
            // Set by the click itself and not at OK. Ticking the box from code, as WM_INITDIALOG
            // does, sends no WM_COMMAND, so the flag stands for a click by the user.
            d->switch_touched = 1;
            return TRUE;
        case IDOK: {
            d->server_on = od_checked(dialog, 101);
            d->check_name = od_checked(dialog, 104);
            char name[BUF_NAME] = "";
            GetDlgItemTextA(dialog, 102, name, sizeof name);
            // An emptied name field falls back to a default, so the stored service name is not
            // blank after OK.
            buf_copy(d->name, name[0] ? name : "Quib");
            char text[BUF_NAME] = "";
            GetDlgItemTextA(dialog, 103, text, sizeof text);
            const long n = strtol(text, nullptr, 10);
            // Unlike the confirmation count, a number that is too large is held at the limit:
            // strtol stops at the largest long, so "9999999999" gives 0x7fffffff. "-5" gives 0,
            // and so does text without a number.
            d->interval = n < 0 ? 0 : n > 0x7fffffff ? 0x7fffffff : (int)n;
            EndDialog(dialog, 1);
            return TRUE;
        }
        }
        break;
    }
    return od_cancelled(dialog, message, wparam) ? TRUE : FALSE;
}

// ---- Finger server (445) -----------------------------------------------------------------------

INT_PTR CALLBACK dlg_finger_settings(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    OptionsPagesWorking *w = (OptionsPagesWorking *)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        w = (OptionsPagesWorking *)lparam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)w);
        od_check(dialog, 101, w->finger_on);
        od_check(dialog, 102, w->finger_show);
        dlg_show_path(dialog, 104, w->finger_file);
        dlg_place(dialog, 4);
        return TRUE;
    case WM_COMMAND: {
        // Declared ahead of the inner switch because three of its cases use it, and emptied for
        // each command.
        char path[BUF_PATH] = "";
        switch (LOWORD(wparam)) {
        case 104:
            // A toggle, as in the line marker dialog: a path already shown is cleared, otherwise
            // the chooser opens. It starts in the settings folder each time, since no last folder
            // is kept here.
            if (dlg_read_path(dialog, 104, path) && path[0]) {
                dlg_show_path(dialog, 104, "");
                return TRUE;
            }
            buf_copy(dlg_file_folder, settings_folder);
            buf_copy(dlg_file_name, "*.txt");
            char title[BUF_LINE];
            if (dlg_choose_file(dialog, 1, res_string(5101, title), nullptr, 0)) {
                buf_copy(path, dlg_file_folder);
                buf_append(path, BUF_PATH, dlg_file_name);
                dlg_show_path(dialog, 104, path);
            }
            return TRUE;
        case 103:
            // The tests stop at the first failure, so nothing is opened for an empty path. An
            // empty path and a failed opening both end in the beep.
            if (!dlg_read_path(dialog, 104, path) || !path[0] || !shell_open_path(path, 3))
                sound_error_beep(0);
            return TRUE;
        case IDOK:
            w->finger_on = od_checked(dialog, 101);
            w->finger_show = od_checked(dialog, 102);
            dlg_read_path(dialog, 104, path);
            buf_copy(w->finger_file, path);
            EndDialog(dialog, 1);
            return TRUE;
        }
        break;
    }
    }
    return od_cancelled(dialog, message, wparam) ? TRUE : FALSE;
}

// ---- Visual style (775) ------------------------------------------------------------------------

namespace {
// The chooser needs 16 slots for custom colours. Being static, they keep what the user mixed from
// one opening of the dialog to the next, until the program ends.
unsigned long style_custom_colours[16];
}

INT_PTR CALLBACK dlg_visual_style(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The user data holds a heap copy owned by the dialog, while the caller's structure is kept in
    // a window property. Edits go to the heap copy, OK copies it back whole, and WM_DESTROY frees
    // it whichever way the dialog ended.
    StyleCopy *s = (StyleCopy *)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        s = (StyleCopy *)lparam;
        // The dialog edits its own copy until OK (the colour changes before it).
        StyleCopy *shown = new StyleCopy(*s);
        SetPropA(dialog, "QuibStyleTarget", (HANDLE)s);
        s = shown;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)s);
        od_add_strings(dialog, 102, 1913, 4);
        // A value outside 0 to 3 selects item 1, the same default that OK applies.
        SendDlgItemMessageA(dialog, 102, CB_SETCURSEL, s->thin >= 0 && s->thin <= 3 ? s->thin : 1, 0);
        od_check(dialog, 101, s->font);
        od_check(dialog, 105, s->buttons);
        od_add_numbers(dialog, 103, 1, 5, "%d");
        // Sizes 1 to 5 sit at items 0 to 4, so size 3 selects item 2. Anything outside selects
        // item 1, which is size 2, again matching the default at OK.
        SendDlgItemMessageA(dialog, 103, CB_SETCURSEL, s->size >= 1 && s->size <= 5 ? s->size - 1 : 1, 0);
        dlg_place(dialog, 4);
        return TRUE;
    }
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *d = (const DRAWITEMSTRUCT *)lparam;
        if (d->CtlID != 104 || !s)
            return FALSE;
        RECT r = d->rcItem;
        DrawEdge(d->hDC, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        // With the default in force the button face colour is fetched at each painting, so the
        // swatch follows a change of system colours and the stored colour is ignored.
        HBRUSH fill = CreateSolidBrush(s->colour_default ? GetSysColor(COLOR_BTNFACE) : (COLORREF)s->colour);
        FillRect(d->hDC, &r, fill);
        DeleteObject(fill);
        if (d->itemState & ODS_FOCUS) {
            InflateRect(&r, -2, -2);
            DrawFocusRect(d->hDC, &r);
        }
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case 104: {
            // The chooser works on a local, so cancelling it leaves the dialog's copy as it was.
            unsigned long colour = s->colour_default ? GetSysColor(COLOR_BTNFACE) : s->colour;
            if (!od_sys().choose_colour(dialog, &colour, style_custom_colours))
                return TRUE;
            HDC dc = GetDC(dialog);
            // Maps the choice to the nearest colour the display can show. If there is no device
            // context, or the mapping fails, CLR_INVALID leads to the button face colour below.
            COLORREF nearest = dc ? GetNearestColor(dc, (COLORREF)colour) : CLR_INVALID;
            if (dc)
                ReleaseDC(dialog, dc);
            if (nearest == CLR_INVALID)
                nearest = GetSysColor(COLOR_BTNFACE);
            // Drops the top byte and keeps the red, green and blue parts.
            s->colour = nearest & 0xFFFFFF;
            // Choosing exactly the button face colour counts as choosing the default, so from then
            // on the colour follows the system.
            s->colour_default = nearest == GetSysColor(COLOR_BTNFACE);
            // The swatch is owner-drawn; invalidating it brings a WM_DRAWITEM that paints the new
            // colour.
            InvalidateRect(GetDlgItem(dialog, 104), nullptr, TRUE);
            return TRUE;
        }
        case IDOK: {
            StyleCopy *target = (StyleCopy *)GetPropA(dialog, "QuibStyleTarget");
            const int thin = od_selection(dialog, 102), size = od_selection(dialog, 103);
            // With nothing selected, the value the copy came with is kept. That value may itself
            // be out of range, which is why the limits are checked afterwards for both fields.
            if (thin >= 0)
                s->thin = thin;
            if (size >= 0)
                s->size = size + 1;
            if (s->thin < 0 || s->thin > 3)
                s->thin = 1;
            if (s->size < 1 || s->size > 5)
                s->size = 2;
            s->font = od_checked(dialog, 101);
            s->buttons = od_checked(dialog, 105);
            // The whole structure is copied, so members this dialog does not edit return with the
            // values they came in with.
            if (target)
                *target = *s;
            EndDialog(dialog, 1);
            return TRUE;
        }
        }
        break;
    case WM_DESTROY:
        // A window property has to be removed before its window is gone. The user data is cleared
        // after the delete because more messages can follow WM_DESTROY, and they must not find the
        // freed copy.
        RemovePropA(dialog, "QuibStyleTarget");
        delete s;
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        return FALSE;
    }
    return od_cancelled(dialog, message, wparam) ? TRUE : FALSE;
}

// ---- Desktop windows (850) ---------------------------------------------------------------------

INT_PTR CALLBACK dlg_desktop_windows(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    OptionsPagesWorking *w = (OptionsPagesWorking *)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        w = (OptionsPagesWorking *)lparam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)w);
        od_show_controls(dialog, desktop_controls, DESKTOP_COUNT, w->desktop);
        // Sixteen items, 0% to 75% in steps of five, so the item index times five is the
        // percentage.
        for (int p = 0; p <= 75; p += 5) {
            char text[16];
            snprintf(text, sizeof text, "%d%%", p);
            SendDlgItemMessageA(dialog, 118, CB_ADDSTRING, 0, (LPARAM)text);
        }
        const int t = w->transparency;
        // Integer division rounds down to a step: 33 selects item 6, which OK then stores as 30. A
        // value outside 0 to 75 selects 0%.
        SendDlgItemMessageA(dialog, 118, CB_SETCURSEL, t >= 0 && t <= 75 ? t / 5 : 0, 0);
        // Without layered windows the two controls are only disabled. OK still reads the combo, so
        // the stored percentage survives on such a system.
        if (!od_sys().layered_windows()) {
            EnableWindow(GetDlgItem(dialog, 117), FALSE);
            EnableWindow(GetDlgItem(dialog, 118), FALSE);
        }
        if (settings_compact_mode) {
            RECT first, moved;
            GetWindowRect(GetDlgItem(dialog, 101), &first);
            GetWindowRect(GetDlgItem(dialog, 113), &moved);
            // Measured before anything moves, because 113 is itself one of the controls moved
            // below. With 101 at 40 and 113 at 200 the distance is 160: the controls from 113 on
            // rise by 160 and the dialog gets 160 shorter.
            const int distance = moved.top - first.top;
            for (int id = 101; id <= 112; id++) {
                // The hidden boxes keep the ticks od_show_controls gave them, so OK writes their
                // values back unchanged.
                ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
                EnableWindow(GetDlgItem(dialog, id), FALSE);
            }
            for (int id : {113, 114, 115, 116, 117, 118, IDOK, IDCANCEL}) {
                HWND c = GetDlgItem(dialog, id);
                RECT r;
                if (!c || !GetWindowRect(c, &r))
                    continue;
                // GetWindowRect gives screen coordinates, but a child window is positioned in its
                // parent's client coordinates. The rectangle is converted as two points.
                MapWindowPoints(nullptr, dialog, (POINT *)&r, 2);
                SetWindowPos(c, nullptr, r.left, r.top - distance, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            }
            RECT box;
            GetWindowRect(dialog, &box);
            SetWindowPos(dialog, nullptr, 0, 0, box.right - box.left, box.bottom - box.top - distance,
                         SWP_NOMOVE | SWP_NOZORDER);
        }
        // Comes last, so that the placement works with the dialog's final height.
        dlg_place(dialog, 4);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            od_take_controls(dialog, desktop_controls, DESKTOP_COUNT, w->desktop);
            const int item = od_selection(dialog, 118);
            // No selection means 0%, and the upper bound keeps the stored value inside the range
            // the list offers.
            const int t = item < 0 ? 0 : item * 5;
            w->transparency = t > 75 ? 75 : t;
            EndDialog(dialog, 1);
            return TRUE;
        }
        break;
    }
    return od_cancelled(dialog, message, wparam) ? TRUE : FALSE;
}

// ---- Tray (785) --------------------------------------------------------------------------------

namespace {

// A private message in the range Windows leaves to applications. Its wparam is passed on as
// just_chosen: 1 only after the user picked a file.
constexpr UINT TRAY_SHOW_ICON = 0x8046;

// The dialog's own state, created in WM_INITDIALOG and deleted in WM_DESTROY. The file and index
// are edited here and reach the working copy only at OK.
struct TrayDialog {
    // Belongs to the options dialog and is not freed here.
    OptionsPagesWorking *w;
    char file[BUF_PATH];
    int index;
    // The icon control 106 is displaying. The dialog owns the handle and has to destroy it once
    // another icon, or none, has taken its place.
    HICON shown;
};

// Loads the icon for the chosen file, or the program's own if there is none, and hands it to
// control 106. It can change t: a file without a usable icon is dropped from it, so a later OK
// stores an empty file name. The beep comes only for a file just picked, not for a stored one that
// no longer loads.
void tray_show_icon(HWND dialog, TrayDialog *t, int just_chosen)
{
    HICON icon = t->file[0] ? icon_load(t->file, t->index, 1) : nullptr;
    if (t->file[0] && !icon) {
        // A file that yields no icon is forgotten.
        if (just_chosen)
            sound_error_beep(0);
        t->file[0] = 0;
        t->index = 0;
    }
    HICON show = icon;
    // Loaded without LR_SHARED, so this handle is the dialog's to destroy, just like one that came
    // from a file. That lets the code below treat both alike.
    if (!show)
        show = (HICON)LoadImageA(app_instance_handle ? app_instance_handle : GetModuleHandleA(nullptr),
                                 MAKEINTRESOURCEA(1), IMAGE_ICON, 16, 16, 0);
    // The control gets the new icon before the old one is destroyed, so it does not hold a dead
    // handle in between.
    SendDlgItemMessageA(dialog, 106, STM_SETICON, (WPARAM)show, 0);
    if (t->shown)
        DestroyIcon(t->shown);
    t->shown = show;
}

}  // namespace

INT_PTR CALLBACK dlg_tray_settings(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    TrayDialog *t = (TrayDialog *)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        t = new TrayDialog();
        t->w = (OptionsPagesWorking *)lparam;
        buf_copy(t->file, t->w->tray_file);
        t->index = t->w->tray_index;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)t);
        od_show_controls(dialog, tray_controls, TRAY_COUNT, t->w->tray);
        // Posted and not sent, so the icon is loaded after the initialisation has finished. Button
        // handlers send the same message directly.
        PostMessageA(dialog, TRAY_SHOW_ICON, 0, 0);
        dlg_place(dialog, 4);
        return TRUE;
    case TRAY_SHOW_ICON:
        if (t)
            tray_show_icon(dialog, t, (int)wparam);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case 105: {
            char folder[BUF_PATH];
            // Starts the chooser where the present icon lies by cutting the path after its last
            // backslash: C:\icons\a.ico gives C:\icons\. Keeping the backslash matters because the
            // name is later appended directly. A path without one falls back to the settings
            // folder.
            if (t->file[0]) {
                buf_copy(folder, t->file);
                char *slash = strrchr(folder, '\\');
                if (slash)
                    slash[1] = 0;
                else
                    buf_copy(folder, settings_folder);
            } else {
                buf_copy(folder, settings_folder);
            }
            buf_copy(dlg_file_folder, folder);
            buf_copy(dlg_file_name, "*.ico");
            char title[BUF_LINE];
            if (!dlg_choose_file(dialog, 1, res_string(5101, title), nullptr, 0))
                return TRUE;
            buf_copy(t->file, dlg_file_folder);
            buf_append(t->file, BUF_PATH, dlg_file_name);
            t->index = 0;
            // Sent, so the file has been tried before this returns. If it gave no icon, t->file is
            // already empty again and OK cannot store it.
            SendMessageA(dialog, TRAY_SHOW_ICON, 1, 0);
            return TRUE;
        }
        case 109:
            // An empty file name is how "no icon of its own" is kept; the message then shows the
            // program's icon.
            t->file[0] = 0;
            t->index = 0;
            SendMessageA(dialog, TRAY_SHOW_ICON, 0, 0);
            return TRUE;
        case IDOK:
            od_take_controls(dialog, tray_controls, TRAY_COUNT, t->w->tray);
            buf_copy(t->w->tray_file, t->file);
            t->w->tray_index = t->index;
            EndDialog(dialog, 1);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        if (t) {
            // The control lets go of the icon before the handle is destroyed.
            SendDlgItemMessageA(dialog, 106, STM_SETICON, 0, 0);
            if (t->shown)
                DestroyIcon(t->shown);
            delete t;
            SetWindowLongPtrA(dialog, DWLP_USER, 0);
        }
        return FALSE;
    }
    return od_cancelled(dialog, message, wparam) ? TRUE : FALSE;
}

// ---- Window settings (860) ---------------------------------------------------------------------

INT_PTR CALLBACK dlg_window_settings(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        int values[WINSETTINGS_COUNT];
        option_controls_load(winsettings_controls, WINSETTINGS_COUNT, values);
        od_show_controls(dialog, winsettings_controls, WINSETTINGS_COUNT, values);
        // Boxes 105 and 106 are two values of one option: 1 for the first, 2 for the second, 0
        // when neither is ticked. Box 107 has an option of its own, so these three are handled
        // apart from the table.
        od_check(dialog, 105, option_get(OPT_AUTO_TILE) == 1);
        od_check(dialog, 106, option_get(OPT_AUTO_TILE) == 2);
        od_check(dialog, 107, option_get(OPT_AUTO_CASCADE));
        dlg_place(dialog, 2);
        return TRUE;
    }
    case WM_HELP:
        help_open(nullptr, nullptr, 1360);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wparam);
        // Ticking one of the three clears the other two, while unticking leaves all three off,
        // which plain radio buttons would not allow. Changing a box from code sends no WM_COMMAND,
        // so this does not call itself again.
        if (id >= 105 && id <= 107 && od_checked(dialog, id)) {
            for (int other = 105; other <= 107; other++)
                if (other != id)
                    od_check(dialog, other, 0);
            return TRUE;
        }
        if (id == IDOK) {
            HCURSOR cursor = SetCursor(LoadCursorA(nullptr, (LPCSTR)IDC_WAIT));
            int values[WINSETTINGS_COUNT];
            od_take_controls(dialog, winsettings_controls, WINSETTINGS_COUNT, values);
            // The table's options and the two set below must all be in place before
            // settings_save_options is called.
            option_controls_commit(winsettings_controls, WINSETTINGS_COUNT, values);
            option_set(OPT_AUTO_TILE, od_checked(dialog, 105) ? 1 : od_checked(dialog, 106) ? 2 : 0);
            option_set(OPT_AUTO_CASCADE, od_checked(dialog, 107));
            settings_save_options();
            SetCursor(cursor);
            EndDialog(dialog, 1);
            return TRUE;
        }
        break;
    }
    }
    return od_cancelled(dialog, message, wparam) ? TRUE : FALSE;
}

// ---- Window order (870) ------------------------------------------------------------------------

namespace {

bool order_listed(HWND dialog, const char *shown)
{
    // Starting at -1 searches the list from the top. The match covers the whole string but ignores
    // case.
    return SendDlgItemMessageA(dialog, 104, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)shown) != LB_ERR;
}

// Offers just the type names that are not yet in the list. It has to run again after each addition
// or removal, so that a name moves between the two controls and is not offered twice.
void order_fill_combo(HWND dialog)
{
    SendDlgItemMessageA(dialog, 101, CB_RESETCONTENT, 0, 0);
    for (const char *name : order_type_names) {
        char shown[BUF_NAME];
        order_display_name(name, 0, shown);
        if (!order_listed(dialog, shown))
            SendDlgItemMessageA(dialog, 101, CB_ADDSTRING, 0, (LPARAM)shown);
    }
}

// Moves the selected entry by one place, with by being -1 or 1. A move past either end, or with
// nothing selected, beeps and changes nothing.
void order_move(HWND dialog, int by)
{
    HWND list = GetDlgItem(dialog, 104);
    const int at = (int)SendMessageA(list, LB_GETCURSEL, 0, 0);
    const int n = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    if (at < 0 || at + by < 0 || at + by >= n) {
        sound_error_beep(0);
        return;
    }
    char text[BUF_LINE] = "";
    SendMessageA(list, LB_GETTEXT, (WPARAM)at, (LPARAM)text);
    // After the deletion, at + by is the right place in both directions. Moving A down in A, B, C
    // leaves B, C, and inserting at 1 gives B, A, C.
    SendMessageA(list, LB_DELETESTRING, (WPARAM)at, 0);
    SendMessageA(list, LB_INSERTSTRING, (WPARAM)(at + by), (LPARAM)text);
    // Deleting the entry lost the selection; setting it again lets the user press the button
    // repeatedly to carry one entry along.
    SendMessageA(list, LB_SETCURSEL, (WPARAM)(at + by), 0);
}

}  // namespace

INT_PTR CALLBACK dlg_window_order(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        // The list box is the working copy: the buttons change only its contents, and
        // window_order_list stays as it is until OK.
        for (const TextLine *e = window_order_list; e; e = e->next) {
            char shown[BUF_NAME];
            order_display_name(e->text, 0, shown);
            SendDlgItemMessageA(dialog, 104, LB_ADDSTRING, 0, (LPARAM)shown);
        }
        // Must follow the filling of the list, because names found there are left out of the
        // combo.
        order_fill_combo(dialog);
        od_check(dialog, 107, option_get(OPT_ARRANGE_BY_ORDER_LIST));
        // Box 107 does not apply in compact mode, and OK leaves its option alone there too.
        if (settings_compact_mode) {
            ShowWindow(GetDlgItem(dialog, 107), SW_HIDE);
            EnableWindow(GetDlgItem(dialog, 107), FALSE);
        }
        dlg_place(dialog, 2);
        return TRUE;
    case WM_HELP:
        help_open(nullptr, nullptr, 1360);
        return TRUE;
    case WM_SYSCOMMAND:
        if ((wparam & 0xfff0) == SC_CLOSE) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case 102: {
            char text[BUF_NAME] = "";
            GetDlgItemTextA(dialog, 101, text, sizeof text);
            if (!text[0]) {
                sound_error_beep(0);
                return TRUE;
            }
            HWND list = GetDlgItem(dialog, 104);
            // A name already in the list is not added a second time; the existing entry is
            // selected instead.
            int at = (int)SendMessageA(list, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text);
            if (at == LB_ERR)
                at = (int)SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)text);
            SendMessageA(list, LB_SETCURSEL, (WPARAM)at, 0);
            SetDlgItemTextA(dialog, 101, "");
            order_fill_combo(dialog);
            return TRUE;
        }
        case 103: {
            HWND list = GetDlgItem(dialog, 104);
            const int at = (int)SendMessageA(list, LB_GETCURSEL, 0, 0);
            if (at < 0) {
                sound_error_beep(0);
                return TRUE;
            }
            SendMessageA(list, LB_DELETESTRING, (WPARAM)at, 0);
            const int n = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
            // Selects the entry that moved into the gap, or the new last one if the end was
            // removed. Removing index 2 of three leaves n at 2 and selects index 1. An emptied
            // list gets no selection.
            if (n > 0)
                SendMessageA(list, LB_SETCURSEL, (WPARAM)(at < n ? at : n - 1), 0);
            order_fill_combo(dialog);
            return TRUE;
        }
        case 105:
            order_move(dialog, -1);
            return TRUE;
        case 106:
            order_move(dialog, 1);
            return TRUE;
        case IDOK: {
            HCURSOR cursor = SetCursor(LoadCursorA(nullptr, (LPCSTR)IDC_WAIT));
            HWND list = GetDlgItem(dialog, 104);
            const int n = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
            // The new list is built completely before the old one is freed. The entries are
            // converted back from their displayed form, the reverse of the call in WM_INITDIALOG.
            TextLine *order = nullptr;
            for (int i = 0; i < n; i++) {
                char shown[BUF_LINE] = "", stored[BUF_NAME];
                SendMessageA(list, LB_GETTEXT, (WPARAM)i, (LPARAM)shown);
                order_display_name(shown, 1, stored);
                order = list_append(order, stored, 0);
            }
            list_free(&window_order_list);
            window_order_list = order;
            // The kinds are assigned on the new list before the settings are written, and the
            // windows are sorted last, once the list and the option are both up to date.
            order_assign_kinds(window_order_list);
            order_write_settings();
            if (!settings_compact_mode)
                option_set(OPT_ARRANGE_BY_ORDER_LIST, od_checked(dialog, 107));
            settings_save_options();
            win_list = window_list_sort(win_list);
            switchbar_redraw(nullptr);
            SetCursor(cursor);
            EndDialog(dialog, 1);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// ---- Nick list position (650) ------------------------------------------------------------------

INT_PTR CALLBACK dlg_nicklist_position(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        // The dialog changes nothing itself: it returns the choice as flags through EndDialog and
        // leaves it to the opener to apply them. It closes with 0 at once if the handle is not
        // that of a channel window.
        Window *w = win_find_by_hwnd((HWND)lparam);
        if (!w || w->kind != WIN_KIND_CHANNEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        od_add_strings(dialog, 110, 1921, 4);
        const int side = w->nickListSide;
        // Sides 0, 1 and 2 are items 1, 2 and 3, and any other value is item 0. OK maps the items
        // to flags on its own: 1, 2 and 3 become 1, 2 and 4, while item 0 or no selection becomes
        // 8.
        SendDlgItemMessageA(dialog, 110, CB_SETCURSEL, side == 0 ? 1 : side == 1 ? 2 : side == 2 ? 3 : 0, 0);
        od_check(dialog, 111, w->nickListOpt1);
        od_check(dialog, 115, w->nickListOpt2);
        // Box 115 can be used only while 111 is ticked. Disabling it does not clear its tick,
        // which OK still reads.
        EnableWindow(GetDlgItem(dialog, 115), w->nickListOpt1 != 0);
        dlg_place(dialog, 6);
        return TRUE;
    }
    case WM_HELP:
        help_open(nullptr, nullptr, 1270);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case 111:
            EnableWindow(GetDlgItem(dialog, 115), od_checked(dialog, 111));
            return TRUE;
        case IDOK: {
            const int item = od_selection(dialog, 110);
            // One of the four side flags is set in every case, so an accepted result is not 0 and
            // cannot be confused with Cancel. Item 3 with box 111 ticked gives 4 | 0x80 = 0x84.
            int flags = item == 1 ? 1 : item == 2 ? 2 : item == 3 ? 4 : 8;
            if (od_checked(dialog, 111))
                flags |= 0x80;
            if (od_checked(dialog, 115))
                flags |= 0x100;
            // WM_INITDIALOG does not set boxes 112 to 114 from the window, so they stand for
            // requests made in this opening and not for a present state.
            if (od_checked(dialog, 112))
                flags |= 0x40;
            if (od_checked(dialog, 113))
                flags |= 0x20;
            if (od_checked(dialog, 114))
                flags |= 0x10;
            EndDialog(dialog, flags);
            return TRUE;
        }
        }
        break;
    }
    return od_cancelled(dialog, message, wparam) ? TRUE : FALSE;
}

// ---- Events (310) ------------------------------------------------------------------------------

namespace {

// The lists in the dialog's order and the [events] position each edits.
const int events_lists[8] = {151, 153, 155, 157, 159, 161, 163, 165};
// The fourth list edits position 7, and those after it are shifted down by one: list 157 goes with
// position 7, list 159 with position 3. Both arrays are indexed by the same row, so an entry added
// to one needs its partner in the other.
const int events_positions[8] = {0, 1, 2, 7, 3, 4, 5, 6};

// Maps an [events] position to the window's member, for reading as well as writing. Position 7 is
// covered by the default branch.
int *events_field(Window *w, int position)
{
    switch (position) {
    case 0: return &w->showJoins;
    case 1: return &w->showParts;
    case 2: return &w->showQuits;
    case 3: return &w->showModes;
    case 4: return &w->showTopics;
    case 5: return &w->showCtcps;
    case 6: return &w->showNicks;
    default: return &w->showKicks;
    }
}

}  // namespace

INT_PTR CALLBACK dlg_events(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        HWND owner = (HWND)lparam;
        Window *w = win_find_by_hwnd(owner);
        // Opened from the options dialog, the lists edit the defaults even if the handle could be
        // matched to a window.
        const bool from_options = options_dialog_hwnd && (owner == options_dialog_hwnd || GetParent(dialog) == options_dialog_hwnd);
        // Null means the defaults are being edited. This choice also picks the set of texts and
        // the conversion between values and items.
        Window *channel = !from_options && w && w->kind == WIN_KIND_CHANNEL ? w : nullptr;
        // The window's id is kept, not its pointer, because the channel can close while the dialog
        // is open. 0 stands for the defaults.
        SetWindowLongPtrA(dialog, DWLP_USER, channel ? (LONG_PTR)channel->id : 0);
        for (int i = 0; i < 8; i++) {
            int strings[6];
            events_item_strings(i, channel != nullptr, strings);
            // The id list ends at the first 0, so the array of six has room for five texts and the
            // end mark.
            for (int k = 0; strings[k]; k++) {
                char text[BUF_LINE];
                SendDlgItemMessageA(dialog, events_lists[i], CB_ADDSTRING, 0, (LPARAM)res_string(strings[k], text));
            }
            const int position = events_positions[i];
            const int value = channel ? *events_field(channel, position) : win_default_events[position];
            SendDlgItemMessageA(dialog, events_lists[i], CB_SETCURSEL,
                                (WPARAM)events_value_item(i, value, channel != nullptr), 0);
        }
        dlg_place(dialog, channel ? 6 : 4);
        return TRUE;
    }
    case WM_HELP:
        help_open(nullptr, nullptr, 520);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case 9:
            help_open(nullptr, nullptr, 520);
            return TRUE;
        case IDOK: {
            const int id = (int)GetWindowLongPtrA(dialog, DWLP_USER);
            Window *channel = id ? win_find_by_id(id) : nullptr;
            for (int i = 0; i < 8; i++) {
                const int item = od_selection(dialog, events_lists[i]);
                // The last argument has to match the one used when the lists were filled, or an
                // item number would be read against the wrong set of texts. The stored id gives
                // that answer even if the channel has since closed. No selection is stored as 0.
                const int value = item < 0 ? 0 : events_item_value(i, item, id != 0);
                const int position = events_positions[i];
                // Three cases: a channel that still exists gets the values, the defaults get them
                // when the id is 0, and for a channel that has gone nothing is written, here or in
                // the saving step below.
                if (id && channel)
                    *events_field(channel, position) = value;
                else if (!id)
                    win_default_events[position] = value;
            }
            if (!id)
                win_save_events_option(nullptr);
            else if (channel)
                win_save_events_option(channel->hwnd);
            EndDialog(dialog, 1);
            return TRUE;
        }
        }
        break;
    }
    return od_cancelled(dialog, message, wparam) ? TRUE : FALSE;
}

// ---- Online timer (780) ------------------------------------------------------------------------

namespace {

// Reset texts of the connections, by connection id; they live as long as the program.
std::vector<std::pair<int, std::string>> online_reset_texts;

// Finds the text for a connection's id, adding an empty one the first time. The reference points
// into the vector, and a later addition may move its elements, so use it at once and do not keep
// it.
std::string &online_conn_reset(const ServerConnection *conn)
{
    for (auto &r : online_reset_texts)
        if (r.first == conn->id)
            return r.second;
    online_reset_texts.push_back({conn->id, std::string()});
    return online_reset_texts.back().second;
}

// The state at opening, kept so that Cancel can put it back. The dialog's buttons change the live
// options and counters straight away, so without this there would be nothing to return to.
struct OnlineTimer {
    // Compared by online_conn, so that a different connection found at the same address is not
    // taken for the one the dialog was opened on.
    int conn_id;
    int switch_on;
    // Hours, minutes and seconds, in that order, as in conn_time.
    int32_t total[3];
    std::string total_reset;
    int32_t conn_time[3];
    std::string conn_reset;
};

// The connection can go away while the dialog is open. The pointer is checked before it is
// dereferenced, and then its id, so callers get either the original connection or null and have to
// handle null.
ServerConnection *online_conn(const OnlineTimer *t)
{
    ServerConnection *conn = online_timer_conn;
    return conn_is_valid(conn) && conn->id == t->conn_id ? conn : nullptr;
}

// OPT_STATUS_CAPTION_SWITCH selects what is shown: the total from the options when set, otherwise
// this connection's own time. 1, 2 and 3 appear as 01:02:03, and a connection that has gone shows
// zeros.
void online_show(HWND dialog, const OnlineTimer *t)
{
    char text[32];
    ServerConnection *conn = online_conn(t);
    if (option_get(OPT_STATUS_CAPTION_SWITCH))
        snprintf(text, sizeof text, "%02d:%02d:%02d", option_get(OPT_ONLINE_HOURS), option_get(OPT_ONLINE_MINUTES),
                 option_get(OPT_ONLINE_SECONDS));
    else if (conn)
        snprintf(text, sizeof text, "%02d:%02d:%02d", conn->online_hours, conn->online_minutes, conn->online_seconds);
    else
        buf_copy(text, "00:00:00");
    SetDlgItemTextA(dialog, 225, text);
}

void online_show_reset(HWND dialog, const OnlineTimer *t)
{
    ServerConnection *conn = online_conn(t);
    SetDlgItemTextA(dialog, 224, option_get(OPT_STATUS_CAPTION_SWITCH) ? settings_last_reset
                                 : conn                                 ? online_conn_reset(conn).c_str()
                                                                        : "");
}

}  // namespace

INT_PTR CALLBACK dlg_online_timer(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    OnlineTimer *t = (OnlineTimer *)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        ServerConnection *conn = conn_get_current();
        // Without a valid current connection the dialog closes before any state exists, so the
        // other handlers have to allow for a null t.
        if (!conn_is_valid(conn)) {
            sound_error_beep(0);
            EndDialog(dialog, 0);
            return TRUE;
        }
        // The snapshot has to be complete before the controls can be used, since each of them acts
        // on the live values.
        t = new OnlineTimer();
        t->conn_id = conn->id;
        t->switch_on = option_get(OPT_ONLINE_TIME_SWITCH);
        t->total[0] = option_get(OPT_ONLINE_HOURS);
        t->total[1] = option_get(OPT_ONLINE_MINUTES);
        t->total[2] = option_get(OPT_ONLINE_SECONDS);
        t->total_reset = settings_last_reset;
        t->conn_time[0] = conn->online_hours;
        t->conn_time[1] = conn->online_minutes;
        t->conn_time[2] = conn->online_seconds;
        t->conn_reset = online_conn_reset(conn);
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)t);
        // From here on online_timer_tick finds the dialog and asks for redraws, so the state is
        // stored in the window first.
        online_timer_dialog = dialog;
        online_timer_conn = conn;
        online_show(dialog, t);
        online_show_reset(dialog, t);
        od_check(dialog, 220, t->switch_on);
        // Boxes 221 and 222 show one option from its two sides, so exactly one of them starts
        // ticked.
        od_check(dialog, 221, !option_get(OPT_STATUS_CAPTION_SWITCH));
        od_check(dialog, 222, option_get(OPT_STATUS_CAPTION_SWITCH));
        dlg_place(dialog, dlg_placement_mode);
        return TRUE;
    }
    // The redraw request. It renews only the time and leaves the reset text, which a tick does not
    // change.
    case 0x8052:
        if (t)
            online_show(dialog, t);
        return TRUE;
    case WM_ACTIVATE:
        od_help_on_activate(wparam, 1060);
        return FALSE;
    case WM_COMMAND:
        if (!t)
            break;
        switch (LOWORD(wparam)) {
        case 220:
            option_set(OPT_ONLINE_TIME_SWITCH, od_checked(dialog, 220));
            conn_refresh_all();
            return TRUE;
        case 221:
        case 222:
            // Either box leads here, and the option is read from 222 alone. The reset text changes
            // at once and the time through the posted redraw.
            option_set(OPT_STATUS_CAPTION_SWITCH, od_checked(dialog, 222));
            online_show_reset(dialog, t);
            PostMessageA(dialog, 0x8052, 0, 0);
            conn_refresh_all();
            return TRUE;
        case 223: {
            // Shows the result directly, without waiting for the next redraw. Which counter is
            // really cleared depends on the switch below: the total, or this connection's time if
            // it still exists.
            SetDlgItemTextA(dialog, 225, "00:00:00");
            const char *now = time_format_default((int64_t)time(nullptr));
            SetDlgItemTextA(dialog, 224, now);
            if (option_get(OPT_STATUS_CAPTION_SWITCH)) {
                option_set(OPT_ONLINE_HOURS, 0);
                option_set(OPT_ONLINE_MINUTES, 0);
                option_set(OPT_ONLINE_SECONDS, 0);
                buf_copy(settings_last_reset, now);
            } else if (ServerConnection *conn = online_conn(t)) {
                conn->online_hours = conn->online_minutes = conn->online_seconds = 0;
                online_conn_reset(conn) = now;
            }
            conn_refresh_all();
            return TRUE;
        }
        case IDOK: {
            HCURSOR cursor = SetCursor(LoadCursorA(nullptr, (LPCSTR)IDC_WAIT));
            option_set(OPT_ONLINE_TIME_SWITCH, od_checked(dialog, 220));
            // Set before the reset text is stored, because the branch below uses this option to
            // decide whether the text belongs to the total or to the connection.
            option_set(OPT_STATUS_CAPTION_SWITCH, od_checked(dialog, 222));
            char reset[BUF_NAME] = "";
            GetDlgItemTextA(dialog, 224, reset, sizeof reset);
            if (option_get(OPT_STATUS_CAPTION_SWITCH))
                buf_copy(settings_last_reset, reset);
            else if (ServerConnection *conn = online_conn(t))
                online_conn_reset(conn) = reset;
            // Follows the storing of the reset text and the options, so that both saves see the
            // final values.
            settings_save_text();
            settings_save_options();
            conn_refresh_all();
            SetCursor(cursor);
            EndDialog(dialog, 0);
            return TRUE;
        }
        case IDCANCEL: {
            // Puts back what the boxes and the reset button changed while the dialog was open. The
            // connection's part is skipped if it has gone in the meantime.
            option_set(OPT_ONLINE_TIME_SWITCH, t->switch_on);
            option_set(OPT_ONLINE_HOURS, t->total[0]);
            option_set(OPT_ONLINE_MINUTES, t->total[1]);
            option_set(OPT_ONLINE_SECONDS, t->total[2]);
            buf_copy(settings_last_reset, t->total_reset.c_str());
            if (ServerConnection *conn = online_conn(t)) {
                conn->online_hours = t->conn_time[0];
                conn->online_minutes = t->conn_time[1];
                conn->online_seconds = t->conn_time[2];
                online_conn_reset(conn) = t->conn_reset;
            }
            conn_refresh_all();
            EndDialog(dialog, 0);
            return TRUE;
        }
        }
        break;
    case WM_SYSCOMMAND:
        if ((wparam & 0xfff0) == SC_CLOSE) {
            // Routes the close box through IDCANCEL, so that closing the window also restores the
            // values; ending the dialog here would skip that.
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        // The comparison matters for a dialog that closed during its own opening: it never
        // registered itself and must not clear the entry of another one. Clearing the handle also
        // makes online_timer_tick return early.
        if (online_timer_dialog == dialog) {
            online_timer_dialog = nullptr;
            online_timer_conn = nullptr;
        }
        // t is null if the opening failed, and deleting a null pointer does nothing.
        delete t;
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        return FALSE;
    }
    return FALSE;
}
