// The procedures of the link prompts: the question an irc: link asks (585 with a channel,
// 586 with a server only) and the warning before a web address opens (805).
#include <windows.h>

#include <cstdio>

#include "core/ini.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "dialogs/prompts.h"
#include "irc/services.h"
#include "app/app.h"
#include "win/desktop.h"

namespace {

// Two separate dialog procedures, each fed through the lParam of its run. The request prompt reads
// a PendingLink and link_request_target, fills its texts once and ends with a LINK_ result picked
// by its radio buttons. The warning prompt uses its lParam as an in-and-out text buffer and saves
// its switch whether it is answered with OK or Cancel. Each has its own template, so ids 101 and
// 102 can name different controls in the two.
enum {
    LINK_CURRENT_SERVER = 101,
    LINK_PENDING_SERVER = 102,
    LINK_CHANNEL = 103,
    LINK_RADIO_SWITCH = 104,
    LINK_RADIO_JOIN = 105,
    LINK_RADIO_NEW = 106,
    LINK_LABEL = 107,
    WARN_ADDRESS = 101,
    WARN_SWITCH = 102,
    HELP_BUTTON = 9,
    LINK_WARN_CONTEXT = 510,
    LINK_WARN_TOPIC = 370,
};

// Uses link_request_target untested, so the procedure's conn_is_valid check must come first.
void linkdlg_init_request(HWND dialog, const PendingLink *link)
{
    ServerConnection *conn = link_request_target;
    char text[BUF_LINE];
    if (!conn_is_connected(conn) || conn_is_connecting(conn))
        SetDlgItemTextA(dialog, LINK_LABEL, res_string(1911, text));
    // Host and port fall back to the saved values independently, so a live host can appear with
    // the saved port.
    const char *host = conn->server_host[0] ? conn->server_host : conn->saved_host;
    if (host[0])
        snprintf(text, sizeof text, "%s:%s", host, conn->server_port[0] ? conn->server_port : conn->saved_port);
    else
        res_string(1925, text);
    SetDlgItemTextA(dialog, LINK_CURRENT_SERVER, text);
    if (link->server[0]) {
        snprintf(text, sizeof text, "%s:%s", link->server, link->port);
    } else {
        // A link without a server is shown through a resource text with its port, or 6667 when it
        // has none.
        res_format(text, 1912, link->port[0] ? link->port : "6667");
    }
    SetDlgItemTextA(dialog, LINK_PENDING_SERVER, text);
    buf_copy(text, link->channels);
    text_first_word(text);
    SetDlgItemTextA(dialog, LINK_CHANNEL, text);
    // CheckDlgButton changes only the button it names, so the other two are cleared by hand to
    // leave a single choice for IDOK.
    CheckDlgButton(dialog, LINK_RADIO_SWITCH, BST_CHECKED);
    CheckDlgButton(dialog, LINK_RADIO_JOIN, BST_UNCHECKED);
    CheckDlgButton(dialog, LINK_RADIO_NEW, BST_UNCHECKED);
    dlg_place(dialog, 4);
}

}  // namespace

INT_PTR QUIB_CALLBACK link_request_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        // Ending here, before the dialog is shown, means the user sees no prompt and the caller
        // gets the same result as a cancel.
        if (!conn_is_valid(link_request_target) || !lparam) {
            sound_error_beep(0);
            EndDialog(dialog, LINK_CANCEL);
            return TRUE;
        }
        link_request_dialog = dialog;
        linkdlg_init_request(dialog, (const PendingLink *)lparam);
        return TRUE;
    case WM_CLOSE:
        EndDialog(dialog, LINK_CANCEL);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK:
            // The radios are tested in order; with neither of the first two checked, the result is
            // a new connection.
            EndDialog(dialog, IsDlgButtonChecked(dialog, LINK_RADIO_SWITCH) == BST_CHECKED ? LINK_SWITCH
                              : IsDlgButtonChecked(dialog, LINK_RADIO_JOIN) == BST_CHECKED ? LINK_JOIN_HERE
                                                                                            : LINK_NEW_CONNECTION);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, LINK_CANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

INT_PTR QUIB_CALLBACK link_warning_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        // The pointer is kept for IDOK, which writes the edited address back through it.
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        const char *url = (const char *)lparam;
        // The limit of 4150 characters matches the 4151 bytes read back on OK, terminator
        // included; the caller's buffer must hold that many.
        SendDlgItemMessageA(dialog, WARN_ADDRESS, EM_LIMITTEXT, 4150, 0);
        SetDlgItemTextA(dialog, WARN_ADDRESS, url ? url : "");
        CheckDlgButton(dialog, WARN_SWITCH, settings_warn_link ? BST_CHECKED : BST_UNCHECKED);
        dlg_place(dialog, 5);
        // Focus starts on Cancel, so a stray Enter does not open the address. Returning FALSE
        // stops the dialog manager from moving the focus.
        SetFocus(GetDlgItem(dialog, IDCANCEL));
        return FALSE;
    }
    case WM_ACTIVATE:
        help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, LINK_WARN_CONTEXT);
        return FALSE;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command itself, so they are masked off. Closing
        // becomes a posted Cancel and so saves the switch too.
        if ((wparam & 0xFFF0) == SC_CLOSE) {
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            return TRUE;
        }
        break;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK:
        case IDCANCEL: {
            const int yes = LOWORD(wparam) == IDOK;
            if (yes)
                if (char *url = (char *)GetWindowLongPtrA(dialog, DWLP_USER))
                    GetDlgItemTextA(dialog, WARN_ADDRESS, url, 4151);
            settings_warn_link = IsDlgButtonChecked(dialog, WARN_SWITCH) == BST_CHECKED;
            ini_write("warn", "link", settings_warn_link ? "on" : "off", settings_main_file);
            EndDialog(dialog, yes ? 1 : 0);
            return TRUE;
        }
        case HELP_BUTTON:
            help_open(nullptr, nullptr, LINK_WARN_TOPIC);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
