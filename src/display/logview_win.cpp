// Dialogs of the log viewer (611) and of merging logs (620).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/files.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "display/log.h"
#include "display/logview.h"
#include "net/services.h"
#include "app/app.h"
#include "app/winopts.h"
#include "win/desktop.h"
#include "win/dlghelpers.h"
#include "win/window.h"

namespace {

enum {
    IDC_FOLDER = 109, IDC_SORT = 101, IDC_SEARCH = 102, IDC_HISTORY_DEL = 110, IDC_NAMES_ONLY = 113,
    IDC_GO = 104, IDC_PROGRESS = 105, IDC_FILES = 103, IDC_ALL = 111, IDC_VIEW = 106, IDC_MERGE = 107,
    IDC_RENAME = 112, IDC_DELETE = 108, IDC_MERGE_NAME = 120, IDC_MERGE_DELETE = 121,
};
constexpr UINT_PTR REFRESH_TIMER = 32868;

// Loaded when the viewer opens, changed in memory by its controls and written back when a button
// closes it; freed on both ways out.
TextLine *history = nullptr;
// Full paths of the selected files. merge fills and frees the list, and merge_proc reads it while
// the dialog runs.
TextLine *merge_files = nullptr;
// Set by merge_proc on OK and read by merge after the modal dialog has returned 1.
char merge_target[BUF_PATH];

// An open options dialog comes first, so the folder in its field counts even where the stored
// setting differs; an empty field falls back to the stored folder.
void base_folder(char *out)
{
    char field[BUF_PATH] = "";
    if (options_dialog_hwnd && dlg_control_text(options_dialog_hwnd, 408, field) > 0)
        buf_copy(out, BUF_PATH, field);
    else
        buf_copy(out, BUF_PATH, settings_dir_logs);
}

void current_folder(HWND dialog, char *out)
{
    char base[BUF_PATH], entry[BUF_PATH] = "";
    base_folder(base);
    int index = (int)SendDlgItemMessageA(dialog, IDC_FOLDER, CB_GETCURSEL, 0, 0);
    // Index 0 is the main folder and -1 means no selection; entry stays empty for both, and
    // log_viewer_folder_path then gives the base.
    if (index > 0)
        SendDlgItemMessageA(dialog, IDC_FOLDER, CB_GETLBTEXT, index, (LPARAM)entry);
    log_viewer_folder_path(base, index, entry, out);
}

void draw_progress(HWND dialog)
{
    // Outside a scan the total is 0: there is nothing to draw and nothing to divide by.
    if (bytes_total <= 0)
        return;
    // The product is formed in 64 bits. With 16334 of 20000 bytes done the result is 81, as the
    // division drops the fraction.
    int percent = (int)(bytes_done * 100 / bytes_total);
    if (last_percent != -1 && percent == last_percent)
        return;
    RECT r;
    GetWindowRect(GetDlgItem(dialog, IDC_PROGRESS), &r);
    // A RECT is two POINTs, so both corners go from screen to client coordinates in one call. The
    // control is hidden while a scan runs, and the bar is painted on the dialog in its place.
    MapWindowPoints(nullptr, dialog, (POINT *)&r, 2);
    InflateRect(&r, -2, -2);
    HDC dc = GetDC(dialog);
    draw_progress_bar(dc, &r, 0, percent, 1);
    ReleaseDC(dialog, dc);
    last_percent = percent;
}

void update_controls(HWND dialog, int notification)
{
    const int busy = search_state != 0;
    char label[BUF_LINE];
    SetDlgItemTextA(dialog, IDC_GO, res_string(busy ? 3721 : 3720, label));
    EnableWindow(GetDlgItem(dialog, IDC_PROGRESS), !busy);
    ShowWindow(GetDlgItem(dialog, IDC_PROGRESS), busy ? SW_HIDE : SW_SHOW);
    // IDC_GO is left out of the list, since during a scan it is the button that stops it.
    for (int id : {(int)IDC_FOLDER, (int)IDC_SORT, (int)IDC_SEARCH, (int)IDC_HISTORY_DEL, (int)IDC_FILES, (int)IDC_ALL, IDOK})
        EnableWindow(GetDlgItem(dialog, id), !busy);
    // Counting nothing as selected while busy turns all four file buttons off below.
    int selected = busy ? 0 : (int)SendDlgItemMessageA(dialog, IDC_FILES, LB_GETSELCOUNT, 0, 0);
    EnableWindow(GetDlgItem(dialog, IDC_VIEW), selected == 1);
    EnableWindow(GetDlgItem(dialog, IDC_RENAME), selected == 1);
    EnableWindow(GetDlgItem(dialog, IDC_DELETE), selected >= 1);
    EnableWindow(GetDlgItem(dialog, IDC_MERGE), selected > 1);
    if (!busy && notification == LBN_DBLCLK) {
        // Posted rather than sent, so the list box finishes its own double-click handling before
        // the file is opened.
        if (selected == 1)
            PostMessageA(dialog, WM_COMMAND, IDC_VIEW, 0);
        else
            sound_error_beep(0);
    }
    UpdateWindow(dialog);
}

void progress_hook(void *ctx)
{
    draw_progress((HWND)ctx);
}

// Lets the Stop button work during a scan; a quit met here goes back to the main loop.
void pump_hook(void *)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage((int)msg.wParam);
            return;
        }
        // Dispatching can run this dialog's own handlers while scan is still on the stack, which
        // is how search_state becomes 2 and why the dialog may be gone afterwards.
        msg_pretranslate_dispatch(&msg);
    }
}

void scan(HWND dialog)
{
    HWND box = GetDlgItem(dialog, IDC_FILES);
    SendMessageA(box, LB_RESETCONTENT, 0, 0);
    UpdateWindow(box);
    SendMessageA(box, WM_SETREDRAW, FALSE, 0);
    // log_viewer_scan_files adds to these totals without resetting them, so they start from zero
    // here.
    bytes_total = bytes_done = 0;
    last_percent = -1;
    // Disabling the focused control would lose the focus, so its window is remembered for the end.
    HWND focus = GetFocus();
    search_state = 1;
    update_controls(dialog, 0);
    char folder[BUF_PATH], text[BUF_PATH] = "";
    current_folder(dialog, folder);
    GetDlgItemTextA(dialog, IDC_SEARCH, text, BUF_NAME_CAP + 1);
    LogScanHooks hooks = {progress_hook, pump_hook, dialog};
    TextLine *files = log_viewer_scan_files(folder, text, option_get(OPT_LOGVIEW_NAMES_ONLY), &hooks);
    // The dialog may have been closed while messages were dispatched.
    if (!IsWindow(dialog)) {
        // No control is touched any more, but the state still has to return to 0: it is shared by
        // the program, and a later viewer would take itself for busy.
        list_free(&files);
        search_state = 0;
        return;
    }
    for (TextLine *t = files; t; t = t->next) {
        char item[BUF_LINE];
        // The cast through uint32_t keeps a size of 3000000000 positive where intptr_t has 32
        // bits.
        log_viewer_item_text(t->text, (int64_t)(uint32_t)t->num2, item);
        if (SendMessageA(box, LB_ADDSTRING, 0, (LPARAM)item) < 0)
            break;
    }
    list_free(&files);
    listbox_update_extent(dialog, IDC_FILES, 0);
    SendMessageA(box, LB_SETSEL, TRUE, 0);
    SendMessageA(box, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(box, nullptr, TRUE);
    // With the total back at 0, a WM_PAINT that comes later draws no bar.
    bytes_total = bytes_done = 0;
    last_percent = -1;
    search_state = 0;
    update_controls(dialog, 0);
    // Comes after the controls are enabled again, because a disabled window cannot take the focus.
    if (focus && IsWindow(focus))
        SetFocus(focus);
}

void fill_folders(HWND dialog)
{
    char base[BUF_PATH];
    base_folder(base);
    SendDlgItemMessageA(dialog, IDC_FOLDER, CB_RESETCONTENT, 0, 0);
    TextLine *folders = log_viewer_folder_list(base);
    for (TextLine *t = folders; t; t = t->next)
        if (SendDlgItemMessageA(dialog, IDC_FOLDER, CB_ADDSTRING, 0, (LPARAM)t->text) < 0)
            break;
    int count = list_count(folders);
    list_free(&folders);
    // folder_index is a position, so it is checked against the new count: with 3 remembered and 2
    // entries left, the main folder is chosen.
    SendDlgItemMessageA(dialog, IDC_FOLDER, CB_SETCURSEL, folder_index < count ? folder_index : 0, 0);
}

void refill_history(HWND dialog)
{
    SendDlgItemMessageA(dialog, IDC_SEARCH, CB_RESETCONTENT, 0, 0);
    for (TextLine *t = history; t; t = t->next)
        SendDlgItemMessageA(dialog, IDC_SEARCH, CB_ADDSTRING, 0, (LPARAM)t->text);
}

void history_add(HWND dialog)
{
    char text[BUF_PATH] = "";
    GetDlgItemTextA(dialog, IDC_SEARCH, text, BUF_NAME_CAP + 1);
    if (!text[0])
        return;
    log_viewer_history_add_text(&history, text);
    refill_history(dialog);
    // Resetting the combo box also cleared its edit field, so the text is put back from the head
    // of the history.
    if (history)
        SetDlgItemTextA(dialog, IDC_SEARCH, history->text);
    SendDlgItemMessageA(dialog, IDC_SEARCH, CB_SETEDITSEL, 0, MAKELPARAM(-1, -1));
}

// Gives the name and index of the row under the caret, or -1. In a multiple-selection list the
// caret may rest on a row that is not selected, which selected_only rejects.
int caret_item(HWND dialog, char *name, int selected_only)
{
    HWND box = GetDlgItem(dialog, IDC_FILES);
    int caret = (int)SendMessageA(box, LB_GETCARETINDEX, 0, 0);
    if (caret < 0 || (selected_only && SendMessageA(box, LB_GETSEL, caret, 0) <= 0))
        return -1;
    char item[BUF_LINE] = "";
    if (SendMessageA(box, LB_GETTEXT, caret, (LPARAM)item) < 0)
        return -1;
    log_viewer_item_name(item, name);
    return caret;
}

void close_viewer(HWND dialog, int by_button)
{
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    int index = (int)SendDlgItemMessageA(dialog, IDC_FOLDER, CB_GETCURSEL, 0, 0);
    log_viewer_closing(by_button, index < 0 ? 0 : index, history);
    list_free(&history);
    SetCursor(old);
    EndDialog(dialog, by_button);
}

INT_PTR CALLBACK merge_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        for (TextLine *t = merge_files; t; t = t->next) {
            const char *slash = strrchr(t->text, '\\');
            SendDlgItemMessageA(dialog, IDC_MERGE_NAME, CB_ADDSTRING, 0, (LPARAM)(slash ? slash + 1 : t->text));
        }
        SendDlgItemMessageA(dialog, IDC_MERGE_NAME, CB_SETCURSEL, 0, 0);
        CheckDlgButton(dialog, IDC_MERGE_DELETE, merge_delete ? BST_CHECKED : BST_UNCHECKED);
        dlg_place(dialog, 4);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK: {
            char name[BUF_PATH] = "";
            GetDlgItemTextA(dialog, IDC_MERGE_NAME, name, BUF_PATH_CAP + 1);
            std::string n = name;
            // The last dot divides the name: "a.b.txt" gives "a.b" and ".txt", "all" becomes
            // "all.log", and "all." keeps its bare dot because ext is not empty.
            size_t dot = n.rfind('.');
            std::string base = dot == std::string::npos ? n : n.substr(0, dot);
            std::string ext = dot == std::string::npos ? "" : n.substr(dot);
            if (base.empty() && ext.empty()) {
                SetFocus(GetDlgItem(dialog, IDC_MERGE_NAME));
                sound_error_beep(0);
                return TRUE;
            }
            if (!base.empty() && ext.empty())
                ext = ".log";
            // The files come from one folder, so the first path gives the folder for the target as
            // well.
            std::string first = merge_files ? merge_files->text : "";
            size_t slash = first.find_last_of('\\');
            std::string folder = slash == std::string::npos ? "" : first.substr(0, slash + 1);
            buf_copy(merge_target, (folder + base + ext).c_str());
            merge_delete = IsDlgButtonChecked(dialog, IDC_MERGE_DELETE) == BST_CHECKED;
            EndDialog(dialog, 1);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        case 9:
            help_open(nullptr, nullptr, 610);
            return TRUE;
        }
        break;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

void merge(HWND dialog)
{
    char folder[BUF_PATH];
    current_folder(dialog, folder);
    HWND box = GetDlgItem(dialog, IDC_FILES);
    int count = (int)SendMessageA(box, LB_GETCOUNT, 0, 0);
    list_free(&merge_files);
    for (int i = 0; i < count; i++) {
        if (SendMessageA(box, LB_GETSEL, i, 0) <= 0)
            continue;
        char item[BUF_LINE] = "", name[BUF_PATH];
        if (SendMessageA(box, LB_GETTEXT, i, (LPARAM)item) < 0) {
            list_free(&merge_files);
            sound_error_beep(0);
            return;
        }
        log_viewer_item_name(item, name);
        TextLine *head = list_append(merge_files, (std::string(folder) + name).c_str(), 0);
        if (head)
            merge_files = head;
    }
    if (!merge_files) {
        sound_error_beep(0);
        return;
    }
    // The rescan empties the box, so the scroll position and the caret are kept here to be
    // restored.
    int top = (int)SendMessageA(box, LB_GETTOPINDEX, 0, 0);
    int caret = (int)SendMessageA(box, LB_GETCARETINDEX, 0, 0);
    // Scripts run inside the modal loop and may have closed the viewer.
    if (dlg_run_modal(dialog, 620, merge_proc, 0) == 1 && IsWindow(dialog)) {
        SendMessageA(box, LB_RESETCONTENT, 0, 0);
        log_merge_files(merge_files, merge_target, merge_delete);
        list_free(&merge_files);
        scan(dialog);
        SendMessageA(box, LB_SETTOPINDEX, top, 0);
        listbox_select(dialog, IDC_FILES, caret, 1, 1);
    }
    list_free(&merge_files);
}

void rename_file(HWND dialog)
{
    char name[BUF_PATH], folder[BUF_PATH];
    if (caret_item(dialog, name, 1) < 0)
        return;
    char title[BUF_LINE], prompt[BUF_LINE], edited[BUF_LINE];
    buf_copy(edited, name);
    res_string(3723, title);
    res_string(3724, prompt);
    // A name that differs only in case ends here, as log_viewer_rename would refuse it as well.
    if (dlg_ask(dialog, title, prompt, edited, 0, 2, 0, 0, 0, 0) != 1 || !edited[0] ||
        text_equal_nocase(edited, name))
        return;
    current_folder(dialog, folder);
    if (!log_viewer_rename(folder, name, edited))
        return;
    scan(dialog);
    // LB_FINDSTRING matches beginnings, and a row is the name, a blank and the size in brackets.
    // With the blank added, "a.log" does not land on the row of "a.log.log".
    std::string prefix = std::string(edited) + " ";
    int at = (int)SendDlgItemMessageA(dialog, IDC_FILES, LB_FINDSTRING, (WPARAM)-1, (LPARAM)prefix.c_str());
    // The new name may be missing from the list, for example when it does not fit the search text
    // or does not end in .log.
    if (at >= 0)
        listbox_select(dialog, IDC_FILES, at, 1, 1);
    update_controls(dialog, 0);
}

void delete_files(HWND dialog)
{
    HWND box = GetDlgItem(dialog, IDC_FILES);
    if (SendMessageA(box, LB_GETSELCOUNT, 0, 0) <= 0) {
        sound_error_beep(0);
        return;
    }
    char title[BUF_LINE], prompt[BUF_LINE], folder[BUF_PATH];
    res_string(1920, title);
    res_string(1904, prompt);
    if (dlg_ask(dialog, title, prompt, nullptr, 4, 6, 0, 0, 0, 0) != 1)
        return;
    int top = (int)SendMessageA(box, LB_GETTOPINDEX, 0, 0);
    int caret = (int)SendMessageA(box, LB_GETCARETINDEX, 0, 0);
    current_folder(dialog, folder);
    // Cleared once for the whole batch, since log_viewer_delete leaves its marks set for the loop
    // at the end.
    for (Window *w = win_list; w; w = w->next)
        w->logSuspended = 0;
    // Runs from the last row to the first: deleting row 2 moves row 3 to 2, and a forward loop
    // would pass over it.
    for (int i = (int)SendMessageA(box, LB_GETCOUNT, 0, 0) - 1; i >= 0; i--) {
        if (SendMessageA(box, LB_GETSEL, i, 0) <= 0)
            continue;
        char item[BUF_LINE] = "", name[BUF_PATH];
        SendMessageA(box, LB_GETTEXT, i, (LPARAM)item);
        log_viewer_item_name(item, name);
        if (log_viewer_delete(folder, name))
            SendMessageA(box, LB_DELETESTRING, i, 0);
    }
    scan(dialog);
    SendMessageA(box, LB_SETTOPINDEX, top, 0);
    listbox_select(dialog, IDC_FILES, caret, 1, 1);
    // Opens the logs that log_viewer_delete closed; without this loop those windows would go on
    // unlogged. The mark is cleared first, so it cannot carry over into a later operation.
    for (Window *w = win_list; w; w = w->next)
        if (w->logSuspended) {
            w->logSuspended = 0;
            log_open(w, 1);
        }
}

}  // namespace

INT_PTR CALLBACK dlg_log_merge_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    return merge_proc(dialog, message, wparam, lparam);
}

INT_PTR CALLBACK dlg_log_viewer_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        viewer_window = dialog;
        // The position of a text is the stored sort option, so the order matters: 3707 stands at
        // index 6, the value for which log_viewer_scan_files carries the file times.
        for (int id : {3714, 3715, 3716, 3717, 3718, 3719, 3707, 3722}) {
            char text[BUF_LINE];
            SendDlgItemMessageA(dialog, IDC_SORT, CB_ADDSTRING, 0, (LPARAM)res_string(id, text));
        }
        SendDlgItemMessageA(dialog, IDC_SORT, CB_SETCURSEL, option_get(OPT_LOGVIEW_SORT), 0);
        list_free(&history);
        history = log_viewer_history_load();
        refill_history(dialog);
        SetDlgItemTextA(dialog, IDC_SEARCH, "");
        CheckDlgButton(dialog, IDC_NAMES_ONLY, option_get(OPT_LOGVIEW_NAMES_ONLY) ? BST_CHECKED : BST_UNCHECKED);
        // Must precede scan, which reads its folder from this combo box.
        fill_folders(dialog);
        scan(dialog);
        dlg_inset_control(dialog, IDC_HISTORY_DEL);
        dlg_place(dialog, options_dialog_hwnd && GetParent(dialog) == options_dialog_hwnd ? 4 : 3);
        return TRUE;
    }
    case WM_PAINT:
        // The default handling validates the update region; without it WM_PAINT would keep coming.
        // The bar is drawn afterwards, so the background does not cover it.
        DefWindowProcA(dialog, message, wparam, lparam);
        draw_progress(dialog);
        return TRUE;
    case WM_TIMER:
        if (wparam == REFRESH_TIMER) {
            // Timers repeat until they are killed, and this one is meant to fire once.
            KillTimer(dialog, REFRESH_TIMER);
            if (refresh_pending) {
                refresh_pending = 0;
                // Runs before the scan, because it puts the tidied text into the field that scan
                // then reads.
                history_add(dialog);
                scan(dialog);
            }
            return TRUE;
        }
        break;
    case WM_COMMAND: {
        const int id = LOWORD(wparam), code = HIWORD(wparam);
        switch (id) {
        case IDC_FOLDER:
            if (code == CBN_SELCHANGE) {
                refresh_pending = 1;
                // Setting a timer with the same id restarts it, so moving quickly through the
                // folders leads to one scan, about 100 ms after the last change.
                SetTimer(dialog, REFRESH_TIMER, 100, nullptr);
            }
            return TRUE;
        case IDC_SORT:
            if (code == CBN_SELCHANGE) {
                int sort = (int)SendDlgItemMessageA(dialog, IDC_SORT, CB_GETCURSEL, 0, 0);
                option_set(OPT_LOGVIEW_SORT, sort >= 0 && sort <= 7 ? sort : 0);
                refresh_pending = 1;
                SetTimer(dialog, REFRESH_TIMER, 100, nullptr);
            }
            return TRUE;
        case IDC_GO:
            if (search_state) {
                // The scan sees the 2 at its next check and lists what it had found by then.
                search_state = 2;
            } else {
                refresh_pending = 1;
                SetTimer(dialog, REFRESH_TIMER, 50, nullptr);
            }
            return TRUE;
        case IDC_ALL:
            SetDlgItemTextA(dialog, IDC_SEARCH, "");
            refresh_pending = 1;
            SetTimer(dialog, REFRESH_TIMER, 50, nullptr);
            return TRUE;
        case IDC_NAMES_ONLY:
            option_set(OPT_LOGVIEW_NAMES_ONLY, IsDlgButtonChecked(dialog, IDC_NAMES_ONLY) == BST_CHECKED);
            return TRUE;
        case IDC_HISTORY_DEL: {
            char text[BUF_PATH] = "";
            GetDlgItemTextA(dialog, IDC_SEARCH, text, BUF_NAME_CAP + 1);
            int at = 0;
            TextLine *t = history;
            for (; t && !text_equal_nocase(t->text, text); t = t->next)
                at++;
            if (!t) {
                sound_error_beep(0);
                return TRUE;
            }
            // Changes the list in memory; the settings file follows when a button closes the
            // viewer.
            history = list_remove(history, t);
            refill_history(dialog);
            int count = list_count(history);
            // Selects the entry that moved up, or else the last one: removing c from a, b, c gives
            // at 2 and count 2, so index 1 is chosen.
            if (count)
                SendDlgItemMessageA(dialog, IDC_SEARCH, CB_SETCURSEL, at < count ? at : count - 1, 0);
            else
                SetDlgItemTextA(dialog, IDC_SEARCH, "");
            return TRUE;
        }
        case IDC_FILES:
            if (code == LBN_SELCHANGE || code == LBN_DBLCLK)
                update_controls(dialog, code);
            return TRUE;
        case IDC_VIEW: {
            char name[BUF_PATH], folder[BUF_PATH];
            if (caret_item(dialog, name, 1) < 0) {
                sound_error_beep(0);
                return TRUE;
            }
            current_folder(dialog, folder);
            if (!shell_open_path((std::string(folder) + name).c_str(), SHELL_OPEN_DEFAULT | SHELL_OPEN_EDITOR))
                sound_error_beep(0);
            return TRUE;
        }
        case IDC_MERGE:
            merge(dialog);
            return TRUE;
        case IDC_RENAME:
            rename_file(dialog);
            return TRUE;
        case IDC_DELETE:
            delete_files(dialog);
            return TRUE;
        case 9:
            help_open(nullptr, nullptr, 610);
            return TRUE;
        case IDOK:
        case IDCANCEL:
            // Escape arrives as IDCANCEL, so it keeps the folder and the history just as the
            // buttons do.
            close_viewer(dialog, 1);
            return TRUE;
        }
        break;
    }
    case WM_CLOSE:
        // The title bar keeps neither the folder choice nor the search history.
        log_viewer_closing(0, 0, history);
        list_free(&history);
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}
