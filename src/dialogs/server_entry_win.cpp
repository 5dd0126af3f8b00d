// The server entry dialog: one servers-list entry split into its fields and put together
// again. The password field masks what is typed.
#include <windows.h>

#include "core/resstr.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "irc/engine.h"
#include "win/desktop.h"

namespace {

// Edits a servers-list entry in place in the caller's BUF_PATH buffer, whose address is kept in
// DWLP_USER from WM_INITDIALOG on. Opening splits the entry into consecutive edit controls, and OK
// reads them back, has the entry rebuilt and stores it. Every ending goes through
// server_entry_close, and local copies of the fields are wiped because one of them is the
// password.
enum {
    SERVER_ENTRY_FIRST = 130,  // description, host, ports, group, password
    SERVER_ENTRY_PORTS = 132,
    SERVER_ENTRY_HELP = 9,
    SERVER_ENTRY_HELP_TOPIC = 170,
    SERVER_ENTRY_TITLE_EDIT = 4301,
    SERVER_ENTRY_TITLE_ADD = 4302,
    SERVER_ENTRY_SAVE = 4303,
};

char *server_entry_buffer(HWND dialog)
{
    return (char *)GetWindowLongPtrA(dialog, DWLP_USER);
}

void server_entry_wipe(char fields[SERVERS_EDIT_FIELDS][BUF_NAME])
{
    // The array parameter is really a pointer, so sizeof fields would cover only a pointer's size;
    // the full size is multiplied out instead.
    SecureZeroMemory(fields, sizeof(char) * SERVERS_EDIT_FIELDS * BUF_NAME);
}

void server_entry_close(HWND dialog, int result)
{
    // Result 0 also empties an entry that was being edited, so the caller must keep its own copy
    // to survive a cancel.
    if (char *buffer = server_entry_buffer(dialog); buffer && !result)
        buffer[0] = 0;
    EndDialog(dialog, result);
}

void server_entry_ok(HWND dialog)
{
    char fields[SERVERS_EDIT_FIELDS][BUF_NAME];
    for (int i = 0; i < SERVERS_EDIT_FIELDS; i++) {
        fields[i][0] = 0;
        GetDlgItemTextA(dialog, SERVER_ENTRY_FIRST + i, fields[i], BUF_NAME_CAP + 1);
    }
    char entry[BUF_PATH];
    // A negative result means success; otherwise it is the index of the faulty field, so 2 puts
    // the focus on control 132, the ports.
    const int fault = servers_entry_build(entry, sizeof entry, fields);
    // Wiped before the result is tested, so that both paths are covered.
    server_entry_wipe(fields);
    if (fault >= 0) {
        SecureZeroMemory(entry, sizeof entry);
        SetFocus(GetDlgItem(dialog, SERVER_ENTRY_FIRST + fault));
        sound_error_beep(0);
        return;
    }
    if (char *buffer = server_entry_buffer(dialog))
        buf_copy(buffer, BUF_PATH, entry);
    SecureZeroMemory(entry, sizeof entry);
    server_entry_close(dialog, 1);
}

}  // namespace

INT_PTR QUIB_CALLBACK dlg_server_entry_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        char *buffer = (char *)lparam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)buffer);
        for (int i = 0; i < SERVERS_EDIT_FIELDS; i++)
            SendDlgItemMessageA(dialog, SERVER_ENTRY_FIRST + i, EM_LIMITTEXT, BUF_NAME_CAP, 0);
        char text[BUF_LINE];
        if (buffer && buffer[0]) {
            char fields[SERVERS_EDIT_FIELDS][BUF_NAME];
            // An entry that cannot be split ends the dialog before it is shown, with the buffer
            // emptied.
            if (!servers_entry_split(buffer, fields)) {
                sound_error_beep(0);
                server_entry_close(dialog, 0);
                return TRUE;
            }
            for (int i = 0; i < SERVERS_EDIT_FIELDS; i++)
                SetDlgItemTextA(dialog, SERVER_ENTRY_FIRST + i, fields[i]);
            server_entry_wipe(fields);
            SetWindowTextA(dialog, res_string(SERVER_ENTRY_TITLE_EDIT, text));
            SetDlgItemTextA(dialog, IDOK, res_string(SERVER_ENTRY_SAVE, text));
        } else {
            SetWindowTextA(dialog, res_string(SERVER_ENTRY_TITLE_ADD, text));
        }
        // Runs after the fields are filled: an entry's own ports stay, and only an empty field
        // gets the default.
        if (!GetWindowTextLengthA(GetDlgItem(dialog, SERVER_ENTRY_PORTS)))
            SetDlgItemTextA(dialog, SERVER_ENTRY_PORTS, "6667");
        dlg_place(dialog, 4);
        return TRUE;
    }
    case WM_ACTIVATE:
        help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, SERVER_ENTRY_HELP_TOPIC);
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK:
            server_entry_ok(dialog);
            return TRUE;
        case IDCANCEL:
            server_entry_close(dialog, 0);
            return TRUE;
        case SERVER_ENTRY_HELP:
            help_open(nullptr, nullptr, SERVER_ENTRY_HELP_TOPIC);
            return TRUE;
        }
        break;
    case WM_CLOSE:
        server_entry_close(dialog, 0);
        return TRUE;
    }
    return FALSE;
}
