// The DCC prompts' windows: whom to chat with (290), the file-server warning (820), a file
// offer (250), a file that exists already (320), the warnings about received files (810), about
// accepting them automatically (800) and about refused file types (825). The accept and
// existing-file dialogs count down with the one-second tick and answer as cancelled when the
// time runs out; the get they ask about may be gone meanwhile, which their callers check.
#include <windows.h>

#include <cstring>

#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "dialogs/options.h"
#include "dialogs/services.h"
#include "net/dccchat.h"
#include "net/dccdlg.h"
#include "net/dccrules.h"
#include "app/tick.h"
#include "win/desktop.h"
#include "win/dlghelpers.h"

namespace {

// Control ids shared by the templates; each must match its template. GET_FILE also names the file
// field of dialog 320, so changing its number affects both 250 and 320.
enum {
    NICK_COMBO = 176, NICK_DELETE = 177,
    FSERVE_NICK = 286, FSERVE_FOLDER = 287, FSERVE_SWITCH = 288,
    GET_WHO = 151, GET_FILE = 152, GET_SIZE = 153, GET_TARGET = 154, GET_ACCEPT = 155, GET_REJECT = 156,
    GET_MINIMISED = 157, GET_BROWSE = 158, GET_ENTER = 159,
    EXISTS_WHO = 160, EXISTS_RESUME = 161, EXISTS_SIZE = 162,
    WARN_SWITCH = 101, TYPE_SWITCH = 102, HELP_BUTTON = 9,
};

// Help topics while each dialog is active.
constexpr int DCCDLG_TOPIC_NICK = 290, DCCDLG_TOPIC_FSERVE = 370, DCCDLG_TOPIC_GET = 250,
              DCCDLG_TOPIC_EXISTS = 320, DCCDLG_TOPIC_WARNING = 10, DCCDLG_TOPIC_AUTOGET = 800,
              DCCDLG_TOPIC_TYPE = 825;

// What dialog 820 shows.
struct FserveWarning {
    // Both pointers are borrowed from the caller of dcc_fserve_warning, which outlives the modal
    // box. A null one is shown as empty text.
    const char *nick;
    const char *folder;
};

// What dialog 320 is asked over and hands back.
struct ExistsQuestion {
    // The get can be freed while the box is open, so the pointer is checked with dcc_get_is_valid
    // before use.
    DccGet *get;
    // The caller's own path buffer: Cancel empties it in place, which tells the caller to pick
    // another name.
    char *target;
    // Not null here, because dcc_get_exists_dialog puts a local variable in place of a null
    // argument.
    double *resume;
};

// Shared WM_ACTIVATE answer. Only the low word of wparam tells active from inactive, as the high
// word carries the minimised state. FALSE leaves the default activation handling to the dialog
// manager.
int dccdlg_win_activate(WPARAM wparam, int topic)
{
    help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, topic);
    return FALSE;
}

// Starts the accept dialogs' countdown on the tick.
void dccdlg_win_start_timeout(HWND dialog)
{
    // The option is raised to at least five seconds: 2 gives 5, while 30 stays 30. The timeout is
    // set before the dialog handle, so a dialog registered here has its full time.
    int seconds = option_get(OPT_DCC_TIMEOUT_GET);
    dcc_get_confirm_timeout = seconds < 5 ? 5 : seconds;
    dcc_get_confirm_dialog = dialog;
}

// There is one countdown for all dialogs, so it is cleared only by the dialog that owns it. A box
// that ended before starting its countdown, or one that another has since replaced, changes
// nothing here.
void dccdlg_win_stop_timeout(HWND dialog)
{
    if (dcc_get_confirm_dialog == dialog) {
        dcc_get_confirm_dialog = nullptr;
        dcc_get_confirm_timeout = 0;
    }
}

// The entries of a combo box's list as a new list (null when empty).
TextLine *dccdlg_win_combo_entries(HWND combo)
{
    TextLine *list = nullptr;
    int count = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, (WPARAM)i, 0);
        // CB_GETLBTEXT takes no buffer size, so the length has to be checked first. An entry that
        // is too long is left out of the new list, as is one whose length cannot be read.
        if (length < 0 || length >= BUF_LINE_CAP)
            continue;
        char item[BUF_LINE];
        SendMessageA(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)item);
        // The head moves only when the append gave a list back; after a failed append the entries
        // gathered so far are kept.
        if (TextLine *head = list_append(list, item, 0))
            list = head;
    }
    return list;
}

void dccdlg_win_check(HWND dialog, int id, int on)
{
    CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

int dccdlg_win_checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// The file name of dialog 250's text, put behind a folder picked from the list.
char dccdlg_win_name[BUF_PATH];

// Picking a folder from the combo's list overwrites its edit, file name included, so the name is
// remembered here beforehand. "C:\in\a.txt" keeps "a.txt"; a text without a backslash is kept
// whole.
void dccdlg_win_keep_name(const char *text)
{
    const char *slash = strrchr(text, '\\');
    buf_copy(dccdlg_win_name, slash ? slash + 1 : text);
}

// Button 158's save-as picker: a picked path replaces the combo's text.
void dccdlg_win_browse(HWND dialog)
{
    char text[BUF_PATH];
    dlg_control_text(dialog, GET_TARGET, text);
    const char *slash = strrchr(text, '\\');
    // Splits after the last backslash: "C:\in\a.txt" gives n = 6, the folder "C:\in\" and the name
    // "a.txt". The folder keeps its backslash, so the two can simply be joined again after the
    // pick.
    if (text[0] && slash) {
        buf_copy(dlg_file_name, slash + 1);
        size_t n = (size_t)(slash + 1 - text);
        memcpy(dlg_file_folder, text, n);
        dlg_file_folder[n] = 0;
    } else {
        // Without a folder in the text the picker starts in the receive rules' default folder,
        // with the text as the name, or "*.*" when the edit is empty.
        dcc_rule_default_folder(dlg_file_folder);
        buf_copy(dlg_file_name, text[0] ? text : "*.*");
    }
    char title[BUF_LINE];
    res_string(5103, title);
    // A cancelled picker leaves the combo's text and the kept name as they were, and the folders
    // are not saved.
    if (!dlg_choose_file(dialog, 3, title, nullptr, 0))
        return;
    char path[BUF_PATH];
    buf_copy(path, dlg_file_folder);
    buf_append(path, dlg_file_name);
    SetDlgItemTextA(dialog, GET_TARGET, path);
    // Keeps the name in step with the new path, so a folder picked from the list later goes in
    // front of this file and not the earlier one.
    dccdlg_win_keep_name(path);
    settings_save_dirs();
}

}  // namespace

// ---- 290: nick for a DCC chat ------------------------------------------------------------------

INT_PTR QUIB_CALLBACK dlg_dcc_nick_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        // The caller's nick buffer serves both ways: its text is the suggestion shown now, and OK
        // or Cancel writes the answer into it. Without a suggestion the most recent nick is shown.
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        const char *given = (const char *)lparam;
        HWND combo = GetDlgItem(dialog, NICK_COMBO);
        for (TextLine *t = dcc_nicks; t; t = t->next)
            if (t->text && t->text[0])
                SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)t->text);
        if (given && given[0])
            SetWindowTextA(combo, given);
        else if (dcc_nicks && dcc_nicks->text)
            SetWindowTextA(combo, dcc_nicks->text);
        dlg_place(dialog, dlg_placement_mode);
        SetFocus(combo);
        // Selects the whole text, so typing replaces the suggested nick. FALSE is returned below
        // because the focus has been set by hand; TRUE would let the dialog manager move it.
        SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        return FALSE;
    }
    case WM_ACTIVATE:
        return dccdlg_win_activate(wparam, DCCDLG_TOPIC_NICK);
    case WM_CLOSE:
        // Closing goes through the Cancel branch, so the nick buffer is emptied in one place.
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    case WM_COMMAND: {
        char *nick = (char *)GetWindowLongPtrA(dialog, DWLP_USER);
        switch (LOWORD(wparam)) {
        case IDOK: {
            char text[BUF_PATH], entered[BUF_NAME];
            dlg_control_text(dialog, NICK_COMBO, text);
            // The edit's text and the list's entries are both read before EndDialog, while the
            // controls still exist. The commit takes over the list, so it is not freed here; its
            // result, 1 when a nick was entered, becomes the dialog's answer.
            int answer = dcc_nick_dialog_commit(dccdlg_win_combo_entries(GetDlgItem(dialog, NICK_COMBO)), text, entered);
            if (nick)
                buf_copy(nick, BUF_NAME, entered);
            EndDialog(dialog, answer);
            return TRUE;
        }
        case IDCANCEL:
            if (nick)
                nick[0] = 0;
            EndDialog(dialog, 0);
            return TRUE;
        case NICK_DELETE:
            // Only the combo changes at this point. The shorter list becomes the recent nicks when
            // OK hands the remaining entries to the commit; after Cancel they are not handed over.
            combo_delete_selected(GetDlgItem(dialog, NICK_COMBO));
            return TRUE;
        case NICK_COMBO:
            // Posted, not sent, so OK runs after the combo has finished handling the double click.
            if (HIWORD(wparam) == CBN_DBLCLK)
                PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            return TRUE;
        }
        break;
    }
    }
    return FALSE;
}

int dcc_nick_dialog(HWND owner, char *nick)
{
    INT_PTR r = dlg_run_modal(owner, 290, dlg_dcc_nick_proc, (LPARAM)nick);
    // Needs a real buffer, as its first character is read after OK. A box that could not be opened
    // gives something other than 1 and counts as cancelled.
    return r == 1 && nick[0] ? 1 : 0;
}

// ---- 820: file-server warning ------------------------------------------------------------------

INT_PTR QUIB_CALLBACK dlg_fserve_warning_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        const FserveWarning *w = (const FserveWarning *)lparam;
        SetDlgItemTextA(dialog, FSERVE_NICK, w && w->nick ? w->nick : "");
        SetDlgItemTextA(dialog, FSERVE_FOLDER, w && w->folder ? w->folder : "");
        dccdlg_win_check(dialog, FSERVE_SWITCH, settings_warn_fserve);
        dlg_place(dialog, dlg_placement_mode);
        return TRUE;
    }
    case WM_ACTIVATE:
        return dccdlg_win_activate(wparam, DCCDLG_TOPIC_FSERVE);
    case WM_CLOSE:
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK:
        case IDCANCEL:
            // The switch is stored on Cancel too, and on closing, which posts IDCANCEL. Only the
            // answer differs: 1 for OK, 0 otherwise.
            dcc_warn_store("fserve", dccdlg_win_checked(dialog, FSERVE_SWITCH));
            EndDialog(dialog, LOWORD(wparam) == IDOK ? 1 : 0);
            return TRUE;
        case HELP_BUTTON:
            help_open(nullptr, nullptr, DCCDLG_TOPIC_FSERVE);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

int dcc_fserve_warning(HWND window, const char *nick, const char *folder)
{
    FserveWarning w{nick, folder};
    INT_PTR r = dlg_run_modal(window, 820, dlg_fserve_warning_proc, (LPARAM)&w);
    // Anything but OK, a failed box included, answers 0.
    return r == 1 ? 1 : 0;
}

// ---- 250: a file offer -------------------------------------------------------------------------

INT_PTR QUIB_CALLBACK dlg_dcc_get_accept_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        dlg_place(dialog, 4);
        // The get comes from dcc_get_asking, not from lparam, so dcc_get_accept_dialog must set it
        // before the box opens.
        DccGet *get = dcc_get_asking;
        if (!dcc_get_is_valid(get)) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        char text[BUF_PATH];
        dcc_get_dialog_who(get, text, sizeof text);
        SetDlgItemTextA(dialog, GET_WHO, text);
        SetDlgItemTextA(dialog, GET_FILE, get->file);
        // A negative size means the sender gave none, and a fixed text is shown in place of a
        // number. Zero is a known size.
        if (get->size >= 0)
            dcc_get_dialog_size_text(get->size, text);
        else
            res_string(1910, text);
        SetDlgItemTextA(dialog, GET_SIZE, text);
        dccdlg_win_check(dialog, GET_MINIMISED, dcc_get_dialog_minimised);
        dlg_set_button_icon(dialog, GET_BROWSE, 3);
        HWND combo = GetDlgItem(dialog, GET_TARGET);
        TextLine *folders = dcc_get_dialog_folders();
        for (TextLine *t = folders; t; t = t->next)
            SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)t->text);
        list_free(&folders);
        // The target goes in after the list is filled, and its file name is kept at once, so
        // picking a folder works even if the user has typed nothing.
        dcc_get_dialog_target(get, text);
        SetWindowTextA(combo, text);
        dccdlg_win_keep_name(text);
        dccdlg_win_start_timeout(dialog);
        SetFocus(GetDlgItem(dialog, GET_ACCEPT));
        return FALSE;
    }
    case WM_ACTIVATE:
        return dccdlg_win_activate(wparam, DCCDLG_TOPIC_GET);
    case WM_CLOSE:
        // Ends at once with 0, the same answer as Cancel; nothing has to be stored or undone on
        // the way out.
        EndDialog(dialog, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case GET_ACCEPT:
        case GET_ENTER: {
            // Looked up again, because messages keep running while the box is open and the get may
            // have been freed since it was filled in.
            DccGet *get = dcc_get_asking;
            if (!dcc_get_is_valid(get)) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            char text[BUF_PATH];
            dlg_control_text(dialog, GET_TARGET, text);
            // An empty text, or one without a usable name and folder, keeps the box open with the
            // get unchanged. The countdown is not restarted, so a wrong entry gains no extra time.
            if (!text[0] || !dcc_get_dialog_accept(get, text)) {
                sound_error_beep(0);
                SetFocus(GetDlgItem(dialog, GET_TARGET));
                return TRUE;
            }
            // The minimise choice is remembered only on accept, and before EndDialog, because
            // dcc_get_accept_dialog reads it as soon as the box has closed. Reject and Cancel
            // leave the earlier choice alone.
            dcc_get_dialog_minimised = dccdlg_win_checked(dialog, GET_MINIMISED);
            EndDialog(dialog, 1);
            return TRUE;
        }
        case GET_REJECT:
            // 2 makes dccget_ask_accept ignore the sender and drop the sender's other waiting
            // offers as well; 0 drops this get alone.
            EndDialog(dialog, 2);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        case GET_BROWSE:
            dccdlg_win_browse(dialog);
            return TRUE;
        case GET_TARGET:
            // Typing updates the kept name with every change, so a later folder pick uses the name
            // as last edited.
            if (HIWORD(wparam) == CBN_EDITCHANGE) {
                char text[BUF_PATH];
                dlg_control_text(dialog, GET_TARGET, text);
                dccdlg_win_keep_name(text);
            } else if (HIWORD(wparam) == CBN_SELCHANGE) {
                // The combo writes the picked folder into its edit after this notice.
                PostMessageA(dialog, WM_APP, 0, 0);
            }
            return TRUE;
        }
        break;
    case WM_APP: {
        // A folder from the list goes in front of the file name.
        HWND combo = GetDlgItem(dialog, GET_TARGET);
        LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
        LRESULT length = at == CB_ERR ? CB_ERR : SendMessageA(combo, CB_GETLBTEXTLEN, (WPARAM)at, 0);
        // The length does not count the closing zero, so BUF_PATH - 1 characters just fit and
        // BUF_PATH would not. CB_ERR also covers the case where nothing is selected any more.
        if (length == CB_ERR || length >= BUF_PATH)
            return TRUE;
        char folder[BUF_PATH], path[BUF_PATH];
        SendMessageA(combo, CB_GETLBTEXT, (WPARAM)at, (LPARAM)folder);
        dcc_get_dialog_pick_folder(dccdlg_win_name, folder, path);
        SetWindowTextA(combo, path);
        return TRUE;
    }
    case WM_DESTROY:
        dlg_set_button_icon(dialog, GET_BROWSE, 0);
        // Done on destruction, so the countdown stops whichever button, close or time-out ended
        // the box.
        dccdlg_win_stop_timeout(dialog);
        break;
    }
    return FALSE;
}

int dcc_get_accept_dialog(HWND owner, DccGet *get, int *minimised)
{
    if (minimised)
        *minimised = 0;
    if (!dcc_get_is_valid(get))
        return 0;
    // The earlier value is put back afterwards. While the pointer is set, dcc_get_process_pending
    // takes no offers, so no second offer is raised over this box.
    DccGet *saved = dcc_get_asking;
    dcc_get_asking = get;
    INT_PTR r = dlg_run_modal(owner, 250, dlg_dcc_get_accept_proc, 0);
    dcc_get_asking = saved;
    if (r == 1 && minimised)
        *minimised = dcc_get_dialog_minimised;
    // Only 1 and 2 pass through; a time-out or a box that failed to open becomes 0.
    return r == 1 || r == 2 ? (int)r : 0;
}

// ---- 320: the file exists ----------------------------------------------------------------------

INT_PTR QUIB_CALLBACK dlg_dcc_file_exists_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        ExistsQuestion *q = (ExistsQuestion *)lparam;
        dlg_place(dialog, 4);
        if (!q || !dcc_get_is_valid(q->get)) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        DccExistsView view;
        // The existing size is put in *resume before a button is pressed. With 4096 bytes on disk,
        // the resume button ends with 1 and 4096, OK with 1 and 0, and Cancel with 0 and an empty
        // target.
        int readable = dcc_get_exists_view(q->get, q->target, &view);
        *q->resume = readable ? view.existing : 0;
        // Ends before the countdown starts and before the fields are filled, with *resume already
        // holding the size.
        if (readable && dcc_get_exists_resumes_by_itself()) {
            EndDialog(dialog, 1);
            return TRUE;
        }
        SetDlgItemTextA(dialog, EXISTS_WHO, view.who);
        SetDlgItemTextA(dialog, GET_FILE, view.name);
        SetDlgItemTextA(dialog, EXISTS_SIZE, view.size);
        if (!readable) {
            // Hidden and disabled both: hiding alone would leave the button enabled, and the
            // command handler tests the enabled state.
            ShowWindow(GetDlgItem(dialog, EXISTS_RESUME), SW_HIDE);
            EnableWindow(GetDlgItem(dialog, EXISTS_RESUME), FALSE);
        }
        dccdlg_win_start_timeout(dialog);
        // With the focus on Cancel, a stray Enter does not overwrite the file.
        SetFocus(GetDlgItem(dialog, IDCANCEL));
        return FALSE;
    }
    case WM_ACTIVATE:
        return dccdlg_win_activate(wparam, DCCDLG_TOPIC_EXISTS);
    case WM_CLOSE:
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    case WM_COMMAND: {
        ExistsQuestion *q = (ExistsQuestion *)GetWindowLongPtrA(dialog, DWLP_USER);
        if (!q)
            break;
        switch (LOWORD(wparam)) {
        case EXISTS_RESUME:
            if (IsWindowEnabled(GetDlgItem(dialog, EXISTS_RESUME)))
                EndDialog(dialog, 1);
            return TRUE;
        case IDOK:
            *q->resume = 0;
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            q->target[0] = 0;
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    case WM_DESTROY:
        dccdlg_win_stop_timeout(dialog);
        break;
    }
    return FALSE;
}

int dcc_get_exists_dialog(HWND owner, DccGet *get, char *target, double *resume)
{
    // Lets a caller pass null for resume; the dialog procedure can then write through the pointer
    // without testing it.
    double position = 0;
    if (!resume)
        resume = &position;
    *resume = 0;
    if (!dcc_get_is_valid(get))
        return 0;
    ExistsQuestion q{get, target, resume};
    DccGet *saved = dcc_get_asking;
    dcc_get_asking = get;
    INT_PTR r = dlg_run_modal(owner, 320, dlg_dcc_file_exists_proc, (LPARAM)&q);
    dcc_get_asking = saved;
    if (r != 1) {
        *resume = 0;
        // A negative result is passed on because dccget_choose_target gives up on it, while 0
        // makes it ask about the offer again.
        return r < 0 ? (int)r : 0;
    }
    // The get may have gone while the box was open. The answer is then 0, even if resume or
    // overwrite was chosen.
    return dcc_get_is_valid(get) ? 1 : 0;
}

// ---- 810: the warning about received files -----------------------------------------------------

INT_PTR QUIB_CALLBACK dlg_dcc_file_warning_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        dccdlg_win_check(dialog, WARN_SWITCH, settings_warn_dcc);
        dlg_place(dialog, 4);
        return TRUE;
    case WM_ACTIVATE:
        return dccdlg_win_activate(wparam, DCCDLG_TOPIC_WARNING);
    case WM_CLOSE:
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK:
        case IDCANCEL:
            // There is no way to refuse here: OK, Cancel and closing all store the switch and end
            // with 1.
            dcc_warn_store("dcc", dccdlg_win_checked(dialog, WARN_SWITCH));
            EndDialog(dialog, 1);
            return TRUE;
        case HELP_BUTTON:
            help_open(nullptr, nullptr, DCCDLG_TOPIC_WARNING);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

int dcc_get_warning_dialog(HWND owner)
{
    // The result is not used, so the get goes on even if the box could not be shown. The caller
    // still has to check that the get is listed.
    dlg_run_modal(owner, 810, dlg_dcc_file_warning_proc, 0);
    return 1;
}

// ---- 800: accepting files automatically --------------------------------------------------------

INT_PTR QUIB_CALLBACK dlg_dcc_autoget_warning_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        dlg_place(dialog, 4);
        // The focus starts on No, so a quick Enter does not agree to automatic accepting. Only Yes
        // ends with 1, and nothing is stored here.
        SetFocus(GetDlgItem(dialog, IDNO));
        return FALSE;
    case WM_ACTIVATE:
        return dccdlg_win_activate(wparam, DCCDLG_TOPIC_AUTOGET);
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDYES: EndDialog(dialog, 1); return TRUE;
        case IDNO:
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        }
        break;
    }
    return FALSE;
}

// ---- 825: a file type refused ------------------------------------------------------------------

INT_PTR QUIB_CALLBACK dlg_dcc_filetype_warning_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        dccdlg_win_check(dialog, TYPE_SWITCH, option_get(OPT_DCC_TYPE_WARNING));
        dlg_place(dialog, 4);
        return TRUE;
    case WM_ACTIVATE:
        return dccdlg_win_activate(wparam, DCCDLG_TOPIC_TYPE);
    case WM_CLOSE:
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK:
        case IDCANCEL:
            // Both buttons store the switch, and closing arrives here as IDCANCEL. The answer is 0
            // in each case, since this box only informs.
            dcc_filetype_warning_store(dccdlg_win_checked(dialog, TYPE_SWITCH));
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
