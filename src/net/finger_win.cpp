// The finger dialog (the recent targets in a combo box) and bringing the Finger window back.
#include <windows.h>

#include <cstring>

#include "core/process.h"
#include "core/resstr.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "display/print.h"
#include "irc/services.h"
#include "net/services.h"
#include "app/childwin.h"
#include "win/desktop.h"
#include "win/dlghelpers.h"
#include "win/window.h"

namespace {

// Asks for a finger target and starts the lookup, with one dialog at a time. finger_dialog_open
// hands its own buffer to the modal dialog, finger_dialog_init parks that pointer in DWLP_USER,
// and OK makes finger_dialog_ok fill it and save the history. The opener goes on only after an
// answer of 1 and a target that is not empty. The running flag and the placement are shared
// through file-level variables.
enum { FINGER_COMBO = 178, FINGER_DELETE = 179 };
constexpr int FINGER_HELP_TOPIC = 440;

int finger_dialog_running = 0;
// Travels beside the dialog's lparam, which is already taken by the target buffer; read once in
// WM_INITDIALOG.
int finger_dialog_placement = 0;

// Answers 1 with the first word of the edit in target when OK was taken.
int finger_dialog_ok(HWND dialog, char *target)
{
    HWND combo = GetDlgItem(dialog, FINGER_COMBO);
    char text[BUF_PATH];
    dlg_control_text(dialog, FINGER_COMBO, text);
    const char *t = text;
    // Leading blanks go first, or the cut at the first blank would leave nothing: "  bob@host now"
    // becomes "bob@host now", then "bob@host".
    while (*t == ' ')
        t++;
    buf_copy(target, BUF_NAME, t);
    target[strcspn(target, " ")] = 0;
    TextLine *list = nullptr;
    // CB_ERR is -1, so a failed count simply skips the loop.
    int count = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        char item[BUF_LINE];
        // CB_GETLBTEXT takes no buffer size, so the length is checked beforehand. An item that is
        // too long, or gives CB_ERR, drops out of the saved history.
        LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, (WPARAM)i, 0);
        if (length < 0 || length >= BUF_LINE_CAP)
            continue;
        SendMessageA(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)item);
        if (TextLine *head = list_append(list, item, 0))
            list = head;
    }
    // The new target goes in front, which is why the next dialog offers it as its first entry.
    // With an empty target the list is still saved as the combo box holds it.
    if (target[0])
        if (TextLine *head = list_push_front(list, target, 1, 0))
            list = head;
    finger_history_save(list);
    list_free(&list);
    return 1;
}

INT_PTR QUIB_CALLBACK finger_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        HWND combo = GetDlgItem(dialog, FINGER_COMBO);
        TextLine *list = finger_history_load();
        for (TextLine *t = list; t; t = t->next)
            if (t->text && t->text[0])
                SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)t->text);
        if (list && list->text)
            SetWindowTextA(combo, list->text);
        list_free(&list);
        dlg_place(dialog, finger_dialog_placement);
        SetFocus(combo);
        // Selects the whole edit text, so typing replaces the suggestion.
        SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        // FALSE tells the dialog manager to keep the focus set above; TRUE would move it to the
        // default control.
        return FALSE;
    }
    case WM_ACTIVATE:
        help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, FINGER_HELP_TOPIC);
        return FALSE;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK: {
            // Points at the BUF_NAME array on finger_dialog_open's stack, which lives as long as
            // the modal call.
            char *target = reinterpret_cast<char *>(GetWindowLongPtrA(dialog, DWLP_USER));
            finger_dialog_ok(dialog, target);
            EndDialog(dialog, 1);
            return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        case FINGER_DELETE:
            combo_delete_selected(GetDlgItem(dialog, FINGER_COMBO));
            return TRUE;
        case FINGER_COMBO:
            // Posted, so the combo box finishes its own notification before OK ends the dialog.
            if (HIWORD(wparam) == CBN_DBLCLK)
                PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            return TRUE;
        }
        break;
    }
    (void)lparam;
    return FALSE;
}

INT_PTR QUIB_CALLBACK finger_dialog_init(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_INITDIALOG)
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
    return finger_dialog_proc(dialog, message, wparam, lparam);
}

}  // namespace

void finger_window_restore()
{
    Window *w = win_find_by_kind(WIN_KIND_FINGER, nullptr);
    // A window already on screen is left alone, so it does not take the focus.
    if (w && w->hwnd && (IsIconic(w->hwnd) || !IsWindowVisible(w->hwnd)))
        win_activate_child(w->hwnd, 0);
}

void finger_dialog_open(int placement)
{
    if (finger_dialog_running) {
        sound_error_beep(0);
        return;
    }
    // While a lookup runs, the same command stops it and shows no dialog.
    if (finger_is_running()) {
        char text[BUF_LINE];
        if (Window *w = win_find_by_kind(WIN_KIND_FINGER, nullptr))
            win_print_line(w->hwnd, res_string(755, text), colour_ref(COLOUR_CTCP));
        finger_close("");
        return;
    }
    Window *finger = win_find_by_kind(WIN_KIND_FINGER, nullptr);
    HWND parent = app_frame_hwnd;
    if (finger && finger->hwnd == win_get_active_hwnd() && (placement == 5 || placement == 6 || placement == 8))
        parent = finger->hwnd;
    finger_dialog_running = 1;
    finger_dialog_placement = placement;
    char target[BUF_NAME] = "";
    INT_PTR answer = dlg_run_modal(parent, 440, finger_dialog_init, (LPARAM)target);
    finger_dialog_running = 0;
    if (answer == 1 && target[0]) {
        // Looked up afresh, as messages handled while the dialog was open may have closed the
        // window found earlier.
        finger = win_find_by_kind(WIN_KIND_FINGER, nullptr);
        if (finger && finger->hwnd)
            win_activate_child(finger->hwnd, 0);
        FingerRequest request{};
        ServerConnection *conn = conn_get_current();
        request.window = conn_is_valid(conn) ? conn->status_window : nullptr;
        buf_copy(request.target, target);
        finger_user(&request);
    }
    finger = win_find_by_kind(WIN_KIND_FINGER, nullptr);
    if (finger && finger->hwnd && IsWindow(finger->hwnd))
        SetFocus(finger->hwnd);
}
