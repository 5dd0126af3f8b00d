// The find dialog of a text window (420), the scripts editor's find and replace dialog
// (410) and its replace question (720).
#include "display/findtext.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "display/editctl.h"
#include "display/print.h"
#include "events/services.h"
#include "app/winlayout.h"
#include "win/desktop.h"
#include "win/dlghelpers.h"
#include "win/window.h"

// Set in WM_INITDIALOG and cleared in WM_DESTROY, so the functions that open the dialogs can test
// them to see whether one is up.
HWND find_window_dialog = nullptr;
HWND find_editor_dialog = nullptr;
char find_window_text[BUF_NAME] = "";

namespace {

// The editor search's settings live outside its dialog because the dialog is destroyed before the
// search runs, and a later search can run without it.
char editor_find[BUF_NAME] = "";
char editor_replace[BUF_NAME] = "";
int editor_prompt = 1;
int editor_all_files = 0;
// The mode find_text_in_editor uses: set by the dialog's find and replace-all buttons, and put
// back to 0 by OK.
int editor_replace_mode = 0;

// Both dialogs share these ids. ID_UP is handled only by the window dialog; the replace, prompt,
// all and all-files ids only by the editor's.
enum { ID_FIND = 130, ID_REPLACE = 131, ID_PROMPT = 132, ID_NEXT = 133, ID_ALL = 134, ID_UP = 135,
       ID_ALL_FILES = 136, ID_CLEAR = 137 };

std::string combo_text(HWND dlg, int id)
{
    char text[BUF_NAME] = "";
    GetDlgItemTextA(dlg, id, text, BUF_NAME_CAP + 1);
    return text;
}

std::vector<std::string> combo_items(HWND dlg, int id)
{
    std::vector<std::string> items;
    int n = (int)SendDlgItemMessageA(dlg, id, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        // A negative length is an error from the list, and an overlong entry would not fit the
        // line buffers used when saving, so both are left out.
        int len = (int)SendDlgItemMessageA(dlg, id, CB_GETLBTEXTLEN, i, 0);
        if (len < 0 || len > BUF_LINE_CAP)
            continue;
        std::string item(len + 1, 0);
        SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, i, (LPARAM)&item[0]);
        // The reported length may exceed the real one, so the string is cut at its terminator.
        item.resize(std::strlen(item.c_str()));
        items.push_back(item);
    }
    return items;
}

// Loads nFIRST.. nFIRST+count-1 of a section into a drop-down list, duplicates once.
void load_history(HWND dlg, int id, const char *section, int first, int count)
{
    for (int i = first; i < first + count; i++) {
        char key[16], value[BUF_LINE];
        std::snprintf(key, sizeof key, "n%d", i);
        ini_read(section, key, "", value, sizeof value, settings_main_file);
        if (!value[0])
            continue;
        // The list compares without regard to case, so "Foo" and "foo" appear once, as the first
        // key spelled it.
        if (SendDlgItemMessageA(dlg, id, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)value) != CB_ERR)
            continue;
        SendDlgItemMessageA(dlg, id, CB_ADDSTRING, 0, (LPARAM)value);
    }
}

// Writes a history as nFIRST.. and deletes the keys after it, up to the section's end.
int write_history(const char *section, int first, int last, const std::vector<std::string> &items, bool quote)
{
    int k = first;
    for (const std::string &item : items) {
        if (k > last)
            break;
        char value[BUF_LINE];
        buf_copy(value, item.c_str());
        text_strip_codes(value, 31);
        // An item that is empty once stripped uses up no key number, so the saved keys have no
        // gaps.
        if (!value[0])
            continue;
        if (quote)
            text_quote(value, sizeof value);
        char key[16];
        std::snprintf(key, sizeof key, "n%d", k++);
        ini_write(section, key, value, settings_main_file);
    }
    // Counted before k runs on through the deletions. With first 10, last 19 and three items, n10
    // to n12 are written, n13 to n19 deleted, and 3 is returned.
    const int written = k - first;
    for (; k <= last; k++) {
        char key[16];
        std::snprintf(key, sizeof key, "n%d", k);
        ini_write(section, key, nullptr, settings_main_file);
    }
    return written;
}

// Reads the drop-down list, so it has to run before the dialog is destroyed. With an empty list
// and no search text it deletes n0 to n14.
void save_window_history(HWND dlg)
{
    std::vector<std::string> items = find_history_order(find_window_text, combo_items(dlg, ID_FIND), 15);
    write_history("findtext2", 0, 14, items, false);
}

// Moves a text to the head of the list. Entries that differ only in case are removed first, so the
// newest spelling stays.
void put_on_top(HWND dlg, int id, const std::string &text)
{
    int at;
    while ((at = (int)SendDlgItemMessageA(dlg, id, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text.c_str())) != CB_ERR)
        SendDlgItemMessageA(dlg, id, CB_DELETESTRING, at, 0);
    SendDlgItemMessageA(dlg, id, CB_INSERTSTRING, 0, (LPARAM)text.c_str());
    SendDlgItemMessageA(dlg, id, CB_SETCURSEL, 0, 0);
}

// The dialog is modeless, hence DestroyWindow rather than EndDialog. Searching leaves it open;
// each way of closing it saves the history first.
INT_PTR CALLBACK window_proc(HWND dlg, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        find_window_dialog = dlg;
        SendDlgItemMessageA(dlg, ID_FIND, CB_LIMITTEXT, BUF_NAME_CAP, 0);
        load_history(dlg, ID_FIND, "findtext2", 0, 10);
        SendDlgItemMessageA(dlg, ID_FIND, CB_SETCURSEL, 0, 0);
        SetFocus(GetDlgItem(dlg, ID_FIND));
        dlg_inset_control(dlg, ID_CLEAR);
        dlg_place(dlg, 5);
        // FALSE keeps the dialog manager from moving the focus set above.
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case ID_UP:
        case ID_NEXT: {
            std::string text = combo_text(dlg, ID_FIND);
            if (text.empty()) {
                sound_error_beep(0);
                return TRUE;
            }
            // Stored before the search, since find_text_in_window takes its needle from here.
            buf_copy(find_window_text, text.c_str());
            put_on_top(dlg, ID_FIND, text);
            if (!find_text_in_window(LOWORD(wparam) == ID_NEXT ? 1 : 0))
                sound_error_beep(0);
            return TRUE;
        }
        case ID_CLEAR:
            // List and search text are both emptied before saving; either one left filled would be
            // written back.
            SendDlgItemMessageA(dlg, ID_FIND, CB_RESETCONTENT, 0, 0);
            find_window_text[0] = 0;
            save_window_history(dlg);
            return TRUE;
        case IDOK:
        case IDCANCEL:
            save_window_history(dlg);
            DestroyWindow(dlg);
            return TRUE;
        }
        break;
    case WM_CLOSE:
        save_window_history(dlg);
        DestroyWindow(dlg);
        return TRUE;
    case WM_DESTROY:
        if (find_window_dialog == dlg)
            find_window_dialog = nullptr;
        break;
    }
    return FALSE;
}

// ---- The editor's search -------------------------------------------------------------------

INT_PTR CALLBACK prompt_proc(HWND dlg, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        char pattern[BUF_LINE], text[BUF_LINE + BUF_NAME];
        res_string(2401, pattern);
        // The resource string is the printf format and receives the search text as its sole
        // argument.
        std::snprintf(text, sizeof text, pattern, editor_find);
        SetDlgItemTextA(dlg, 101, text);
        dlg_place(dlg, 0);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case 6: case 1: case 7: case 2: EndDialog(dlg, LOWORD(wparam)); return TRUE;
        }
        break;
    case WM_CLOSE: EndDialog(dlg, 2); return TRUE;
    }
    return FALSE;
}

// One section holds both histories: n0 to n9 for find texts, n10 to n19 for replacements. The
// second half is touched only when at least one find text was written.
void save_editor_history(HWND dlg)
{
    int written = write_history("findtext", 0, 9, find_history_order(editor_find, combo_items(dlg, ID_FIND), 10), true);
    if (written)
        write_history("findtext", 10, 19, find_history_order(editor_replace, combo_items(dlg, ID_REPLACE), 10), true);
}

void read_editor_fields(HWND dlg)
{
    buf_copy(editor_find, combo_text(dlg, ID_FIND).c_str());
    buf_copy(editor_replace, combo_text(dlg, ID_REPLACE).c_str());
    editor_prompt = IsDlgButtonChecked(dlg, ID_PROMPT) == BST_CHECKED;
    editor_all_files = IsDlgButtonChecked(dlg, ID_ALL_FILES) == BST_CHECKED;
}

INT_PTR CALLBACK editor_proc(HWND dlg, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        find_editor_dialog = dlg;
        SendDlgItemMessageA(dlg, ID_FIND, CB_LIMITTEXT, BUF_NAME_CAP, 0);
        SendDlgItemMessageA(dlg, ID_REPLACE, CB_LIMITTEXT, BUF_NAME_CAP, 0);
        load_history(dlg, ID_FIND, "findtext", 0, 10);
        load_history(dlg, ID_REPLACE, "findtext", 10, 10);
        char value[BUF_LINE];
        // The fields start from the newest saved entries, which replace whatever the variables
        // held from an earlier search.
        ini_read("findtext", "n0", "", value, sizeof value, settings_main_file);
        buf_copy(editor_find, value);
        ini_read("findtext", "n10", "", value, sizeof value, settings_main_file);
        buf_copy(editor_replace, value);
        SetDlgItemTextA(dlg, ID_FIND, editor_find);
        SetDlgItemTextA(dlg, ID_REPLACE, editor_replace);
        CheckDlgButton(dlg, ID_PROMPT, editor_prompt ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dlg, ID_ALL_FILES, editor_all_files ? BST_CHECKED : BST_UNCHECKED);
        // The pointer is used only here, while CreateDialogParamA is still running, so the
        // caller's text need not outlive that call. It takes precedence over the saved find text.
        const char *selected = (const char *)lparam;
        if (selected && *selected)
            SetDlgItemTextA(dlg, ID_FIND, selected);
        dlg_place(dlg, 4);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case ID_NEXT:
        case ID_ALL: {
            // The order matters: fields and lists are read while the controls exist, and the owner
            // is fetched before the dialog goes. The search then runs with the dialog closed, free
            // to show its question over the editor.
            read_editor_fields(dlg);
            if (!editor_find[0]) {
                sound_error_beep(0);
                return TRUE;
            }
            save_editor_history(dlg);
            HWND owner = GetParent(dlg);
            DestroyWindow(dlg);
            editor_replace_mode = LOWORD(wparam) == ID_ALL;
            find_text_in_editor(owner);
            return TRUE;
        }
        case IDOK:
            // OK keeps the texts and options for a later search but does not search itself.
            read_editor_fields(dlg);
            save_editor_history(dlg);
            editor_replace_mode = 0;
            DestroyWindow(dlg);
            return TRUE;
        case IDCANCEL:
            // The fields are not read here, so text typed since the dialog opened is dropped.
            save_editor_history(dlg);
            DestroyWindow(dlg);
            return TRUE;
        case ID_CLEAR:
            SendDlgItemMessageA(dlg, ID_FIND, CB_RESETCONTENT, 0, 0);
            SendDlgItemMessageA(dlg, ID_REPLACE, CB_RESETCONTENT, 0, 0);
            editor_find[0] = editor_replace[0] = 0;
            save_editor_history(dlg);
            return TRUE;
        }
        break;
    case WM_CLOSE:
        save_editor_history(dlg);
        DestroyWindow(dlg);
        return TRUE;
    case WM_DESTROY:
        if (find_editor_dialog == dlg)
            find_editor_dialog = nullptr;
        break;
    }
    return FALSE;
}

}  // namespace

// Fills in the search without the dialog. Null texts become empty, and the replace mode stays as
// it was.
void find_set_editor_texts(const char *find, const char *replace, int prompt)
{
    buf_copy(editor_find, find ? find : "");
    buf_copy(editor_replace, replace ? replace : "");
    editor_prompt = prompt;
}

int find_text_in_window(int direction)
{
    Window *w = win_find_by_hwnd(win_active);
    if (!w || !w->paneHwnd || !w->lines || !find_window_text[0])
        return 0;
    // The layout and scroll range are refreshed before searching, because scrollPos is used as an
    // index into the pieces and the match index becomes the new scroll position.
    win_relayout_lines(w);
    win_update_scroll_range(w, 2);
    const int at = find_piece(w->lines, w->scrollPos, direction == 1 ? 1 : 0, find_window_text);
    if (at < 0)
        return 0;
    // A match near the end cannot be scrolled to the top: with scrollMax 90, a match at 95 shows
    // from 90.
    w->scrollPos = at > w->scrollMax ? w->scrollMax : at;
    win_apply_scrollbar(w);
    win_repaint(w, 0);
    return 1;
}

void find_open_window_dialog(HWND window)
{
    Window *w = win_find_by_hwnd(window);
    if (find_window_dialog || !w || !w->lines) {
        sound_error_beep(0);
        return;
    }
    CreateDialogParamA(app_instance_handle, MAKEINTRESOURCEA(420), window, window_proc, 0);
    // window_proc sets the handle during creation, so it is still null here if the dialog could
    // not be created.
    if (find_window_dialog)
        ShowWindow(find_window_dialog, SW_SHOW);
}

void find_open_editor_dialog(HWND owner, const char *selected)
{
    // An open dialog is only brought forward; its find field keeps its text and selected is
    // ignored.
    if (find_editor_dialog) {
        SetActiveWindow(find_editor_dialog);
        return;
    }
    CreateDialogParamA(app_instance_handle, MAKEINTRESOURCEA(410), owner, editor_proc, (LPARAM)selected);
    if (find_editor_dialog)
        ShowWindow(find_editor_dialog, SW_SHOW);
}

// Runs one find or one replace pass from the end of the selection to the end of the text, without
// wrapping round. Returns 1 when something was found, replaced or cancelled at the question, and 0
// with a beep when nothing matched.
int find_text_in_edit(HWND edit, int replace_mode)
{
    if (!edit)
        return 0;
    // With no search text yet, the newest saved one is used, and prompting is switched on.
    if (!editor_find[0]) {
        char value[BUF_LINE];
        ini_read("findtext", "n0", "", value, sizeof value, settings_main_file);
        buf_copy(editor_find, value);
        editor_prompt = 1;
        if (!editor_find[0])
            return 0;
    }
    // Answering All clears editor_prompt for the rest of the run, so the setting is put back on
    // each later return.
    const int prompt_at_start = editor_prompt;
    HCURSOR before = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    const int kind = edit_kind_of(edit, EDIT_KIND_DETECT);
    int length = 0;
    edit_get_text_length(edit, kind, &length, 0);
    std::string text(length + 1, 0);
    edit_get_text(edit, kind, &text[0], length + 1);
    text.resize(std::strlen(text.c_str()));
    int caret = 0;
    // Starting at the selection's end lets a repeated find move past the match it selected last
    // time.
    edit_get_selection(edit, kind, nullptr, &caret);
    caret = edit_pos_to_offset(edit, kind, text.c_str(), caret);
    // Selects bytes [from, to) of a text the control holds.
    auto select = [&](const std::string &in, size_t from, size_t to) {
        edit_set_selection(edit, kind, edit_offset_to_pos(edit, kind, in.c_str(), (int)from),
                           edit_offset_to_pos(edit, kind, in.c_str(), (int)to));
    };
    int found = 0;
    if (!replace_mode) {
        size_t at = find_in_text(text, caret, editor_find);
        if (at != std::string::npos) {
            select(text, at, at + std::strlen(editor_find));
            found = 1;
        }
    } else {
        if (!editor_prompt)
            SendMessageA(edit, WM_SETREDRAW, FALSE, 0);
        int stopped = 0;
        size_t end = caret;
        std::function<int(size_t)> ask;
        // The control shows each replacement as it is made, so that a question highlights the
        // text it asks about.
        std::string shown = text;
        // Without prompting, ask stays empty, and find_replace_all then replaces every match
        // unasked.
        if (editor_prompt)
            ask = [&](size_t at) {
                // find_replace_all edits text directly, so the control lags behind after a Yes. It
                // is brought up to date before selecting, as positions are worked out from text.
                if (text != shown) {
                    edit_set_text(edit, kind, text.c_str());
                    shown = text;
                }
                select(text, at, at + std::strlen(editor_find));
                int answer = (int)dlg_run_modal(GetParent(edit), 720, prompt_proc, 0);
                // A script run inside the modal loop may have closed the editor.
                if (!IsWindow(edit))
                    return 2;
                if (answer == 1) {
                    editor_prompt = 0;
                    // No more questions follow, so the control need not paint until the final text
                    // is in.
                    SendMessageA(edit, WM_SETREDRAW, FALSE, 0);
                }
                // A question dialog that failed to open counts as Cancel.
                return answer <= 0 ? 2 : answer;
            };
        found = find_replace_all(text, caret, editor_find, editor_replace, ask, &stopped, &end);
        // The control is gone, so only the prompt setting and the cursor are restored.
        if (!IsWindow(edit)) {
            editor_prompt = prompt_at_start;
            SetCursor(before);
            return 0;
        }
        // Writes the finished text in one go, including replacements made since the last question,
        // and puts the caret after the last one.
        if (found) {
            edit_set_text(edit, kind, text.c_str());
            select(text, end, end);
        }
        // Painting may have been off, so the whole control is redrawn once it is on again.
        SendMessageA(edit, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(edit, nullptr, TRUE);
        // Cancelling is the user's choice and not a failed search, so it does not beep.
        if (stopped)
            found = 1;
    }
    if (!found)
        sound_error_beep(0);
    found = found ? 1 : 0;
    editor_prompt = prompt_at_start;
    SetFocus(edit);
    SetCursor(before);
    return found;
}

int find_text_in_editor(HWND editor_dialog)
{
    HWND edit = editor_edit_control(editor_dialog);
    if (!edit) {
        // Without an edit control there is nothing to search. If there is no search text either,
        // the dialog gets a posted command, handled after this function returns.
        if (!editor_find[0] && editor_dialog)
            PostMessageA(editor_dialog, WM_COMMAND, 424, 0);
        return 0;
    }
    return find_text_in_edit(edit, editor_replace_mode);
}
