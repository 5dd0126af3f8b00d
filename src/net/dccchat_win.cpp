// Dialog 150: the question whether to accept a DCC chat offer. It shows the asked session's
// nick and address, counts down with the one-second tick and answers as cancelled when the
// time runs out; the session may be gone meanwhile, which the caller checks.
#include <windows.h>

#include "core/options.h"
#include "core/resstr.h"
#include "dialogs/services.h"
#include "net/dccchat.h"
#include "app/tick.h"
#include "win/desktop.h"

namespace {

// The dialog's choice of a minimised window, handed back after it closed.
int dccchat_win_minimised = 0;

INT_PTR CALLBACK dccchat_win_accept_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        dlg_place(dialog, 4);
        DccChatSession *c = dcc_chat_asking;
        if (!dcc_chat_is_valid(c)) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        SetDlgItemTextA(dialog, 101, c->nick);
        SetDlgItemTextA(dialog, 102, c->address_text[0] ? c->address_text : c->peer_address);
        CheckDlgButton(dialog, 104, BST_UNCHECKED);
        dccchat_win_minimised = 0;
        int seconds = option_get(OPT_DCC_TIMEOUT_GET);
        dcc_chat_confirm_timeout = seconds < 5 ? 5 : seconds;
        dcc_chat_confirm_dialog = dialog;
        SetFocus(GetDlgItem(dialog, 105));
        return FALSE;
    }
    case WM_ACTIVATE:
        help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, 150);
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case 105:
            dccchat_win_minimised = IsDlgButtonChecked(dialog, 104) == BST_CHECKED;
            EndDialog(dialog, 1);
            return TRUE;
        case 103:
            EndDialog(dialog, 2);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    case WM_DESTROY:
        if (dcc_chat_confirm_dialog == dialog) {
            dcc_chat_confirm_dialog = nullptr;
            dcc_chat_confirm_timeout = 0;
        }
        break;
    }
    return FALSE;
}

}  // namespace

int dcc_chat_accept_dialog(HWND owner, DccChatSession *chat, int *minimised)
{
    if (!dcc_chat_is_valid(chat))
        return 0;
    INT_PTR r = dlg_run_modal(owner, 150, dccchat_win_accept_proc, 0);
    if (minimised)
        *minimised = r == 1 && dccchat_win_minimised;
    return r == 1 || r == 2 ? (int)r : 0;
}
