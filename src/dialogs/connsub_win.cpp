// Dialogs 201 (reconnect), 202 (local ports) and 204 (TLS files): each shows its working
// copy and stores into it at OK. Only the accepted-certificate button of 204 acts at once.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/resstr.h"
#include "core/settings_folder.h"
#include "dialogs/connsub.h"
#include "dialogs/runner.h"
#include "dialogs/services.h"
#include "net/tls.h"
#include "net/tls_cert.h"
#include "win/desktop.h"
#include "win/dlghelpers.h"

namespace {

// Runs three modal dialogs through one template procedure, which is given a show, a take and an
// optional command function for each. The address of the caller's copy arrives with WM_INITDIALOG,
// stays in the window's DWLP_USER slot and is fetched again at OK. Take then fills a second
// struct, which replaces the caller's in one assignment. Cancel, activation and help are dealt
// with before any of this. Only the TLS dialog has a command function, and it keeps its picker
// folder in a variable outside the window.
constexpr int CONNSUB_HELP = 9;
constexpr int CONNSUB_HELP_TOPIC = 170;

// What the three dialogs share: help topic 170 while active and on button 9, the close box
// as Cancel. 1 when the message was handled.
int connsub_common(HWND dialog, UINT message, WPARAM wparam, INT_PTR *result)
{
    *result = TRUE;
    if (dlg_end_on_cancel(dialog, message, wparam))
        return 1;
    if (message == WM_ACTIVATE) {
        // The result is FALSE although the message counts as handled, so the dialog manager still
        // does its own work on activation, such as restoring the focus.
        help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, CONNSUB_HELP_TOPIC);
        *result = FALSE;
        return 1;
    }
    if (message == WM_COMMAND && LOWORD(wparam) == CONNSUB_HELP) {
        help_open(nullptr, nullptr, CONNSUB_HELP_TOPIC);
        return 1;
    }
    return 0;
}

template <typename Copy> Copy *connsub_copy(HWND dialog)
{
    // Null until WM_INITDIALOG has stored the pointer. Controls can send WM_COMMAND before that,
    // which is why OK tests the pointer.
    return (Copy *)GetWindowLongPtrA(dialog, DWLP_USER);
}

int connsub_checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void connsub_check(HWND dialog, int id, int on)
{
    CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

// A number field: what it shows as digits, 0 when it holds none.
int connsub_number(HWND dialog, int id, int most)
{
    // The unsigned read fails on an empty field, a minus sign or a number too large for it. The 0
    // given then is left to the correct functions, which turn it into a permitted value.
    BOOL ok = FALSE;
    UINT value = GetDlgItemInt(dialog, id, &ok, FALSE);
    if (!ok)
        return 0;
    // Compared as unsigned, so a value above the int range is cut to the limit before the cast
    // could make it negative. For a port, 70000 gives 65535.
    return value > (UINT)most ? most : (int)value;
}

// The three number fields must keep consecutive ids, because reconnect_show loops from the delay
// to the interval.
enum { RECONNECT_RETRY = 101, RECONNECT_DELAY, RECONNECT_RETRIES, RECONNECT_INTERVAL, RECONNECT_NEXT };

enum {
    PORTS_DCC = 110,
    PORTS_OTHER,
    PORTS_FIRST,
    PORTS_LAST,
    PORTS_RANDOM,
    PORTS_BIND,
    PORTS_ADDRESS,
};

// Certificate, key and CA must stay consecutive and in this order: tls_files_show finds each field
// by adding an index to TLS_CERT.
enum { TLS_SHOW = 101, TLS_CERT, TLS_KEY, TLS_CA, TLS_FORGET };
constexpr int TLS_SHOW_FIRST_TEXT = 5177;
constexpr int TLS_PICKER_TITLE = 5101;

// The folder the file picker of 204 starts in, fixed when the dialog opens.
char tls_files_picker_folder[BUF_PATH];

// The drive and folder of a path that has both ("c:\certs\x.pem" gives "c:\certs\"); 0 when
// it lacks either.
int tls_files_drive_folder(const char *path, char *out)
{
    if (!path[0] || path[1] != ':')
        return 0;
    const char *slash = strrchr(path, '\\');
    // Both kinds of slash are accepted and the later one wins, so a path that mixes them is still
    // cut at its last folder.
    if (const char *forward = strrchr(path, '/'); forward && (!slash || forward > slash))
        slash = forward;
    // A path such as "c:x.pem" has a drive but no slash and is refused. On every refusal out is
    // left as it was, which tls_files_show relies on.
    if (!slash || slash < path + 2)
        return 0;
    // The count includes the slash itself: in "c:\certs\x.pem" it is at index 8, so 9 characters
    // are copied.
    snprintf(out, BUF_PATH, "%.*s", (int)(slash - path + 1), path);
    return 1;
}

// One button both clears and picks. When dlg_read_path reports a path, the press empties the field
// and ends there; the next press opens the picker.
void tls_files_choose(HWND dialog, int id)
{
    char path[BUF_PATH];
    if (dlg_read_path(dialog, id, path)) {
        dlg_show_path(dialog, id, "");
        return;
    }
    // These shared buffers carry data both ways: the start folder and the file pattern go in, the
    // chosen folder and name come out. They are therefore filled again before each run and read
    // straight after it.
    buf_copy(dlg_file_folder, tls_files_picker_folder);
    buf_copy(dlg_file_name, "*.pem;*.cer");
    char title[BUF_LINE];
    if (!dlg_choose_file(dialog, 1, res_string(TLS_PICKER_TITLE, title), nullptr, 0))
        return;
    buf_copy(path, dlg_file_folder);
    buf_append(path, BUF_PATH, dlg_file_name);
    dlg_show_path(dialog, id, path);
}

// The life every one of the three dialogs shares: shown from its copy at opening, the typed
// values taken into it at OK; other buttons go to the dialog's own handler.
template <typename Copy>
INT_PTR connsub_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam, void (*show)(HWND, const Copy &),
                     void (*take)(HWND, Copy *), int (*command)(HWND, int))
{
    INT_PTR result;
    if (connsub_common(dialog, message, wparam, &result))
        return result;
    if (message == WM_INITDIALOG) {
        // The pointer is stored at opening because later messages do not carry it in lparam.
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        show(dialog, *(const Copy *)lparam);
        dlg_place(dialog, 4);
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    Copy *copy = connsub_copy<Copy>(dialog);
    if (LOWORD(wparam) == IDOK && copy) {
        // Starting from the current values lets a field that take does not fill keep its old
        // content, and the caller's struct sees only the finished, corrected result.
        Copy typed = *copy;
        take(dialog, &typed);
        *copy = typed;
        EndDialog(dialog, 1);
        return TRUE;
    }
    // The command function is null for the dialogs without extra buttons. Its 0 for an unknown id
    // becomes the procedure's FALSE, leaving the message unhandled.
    return command && command(dialog, LOWORD(wparam));
}

void reconnect_show(HWND dialog, const ReconnectCopy &copy)
{
    connsub_check(dialog, RECONNECT_RETRY, copy.retry);
    SetDlgItemInt(dialog, RECONNECT_DELAY, (UINT)copy.delay, FALSE);
    SetDlgItemInt(dialog, RECONNECT_RETRIES, (UINT)copy.retries, FALSE);
    SetDlgItemInt(dialog, RECONNECT_INTERVAL, (UINT)copy.interval, FALSE);
    // Five characters match the limit of 99999 that reconnect_take puts on these fields.
    for (int id = RECONNECT_DELAY; id <= RECONNECT_INTERVAL; id++)
        SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, 5, 0);
    connsub_check(dialog, RECONNECT_NEXT, copy.next_server);
}

void reconnect_take(HWND dialog, ReconnectCopy *typed)
{
    typed->retry = connsub_checked(dialog, RECONNECT_RETRY);
    typed->delay = connsub_number(dialog, RECONNECT_DELAY, 99999);
    typed->retries = connsub_number(dialog, RECONNECT_RETRIES, 99999);
    typed->interval = connsub_number(dialog, RECONNECT_INTERVAL, 99999);
    typed->next_server = connsub_checked(dialog, RECONNECT_NEXT);
    // Has to come after all the reads: an empty delay was read as 0 and becomes 10 here, empty
    // retries or interval become 1.
    reconnect_copy_correct(typed);
}

void local_ports_show(HWND dialog, const LocalPortsCopy &copy)
{
    connsub_check(dialog, PORTS_DCC, copy.dcc);
    connsub_check(dialog, PORTS_OTHER, copy.other);
    SetDlgItemInt(dialog, PORTS_FIRST, (UINT)copy.first, FALSE);
    SetDlgItemInt(dialog, PORTS_LAST, (UINT)copy.last, FALSE);
    SendDlgItemMessageA(dialog, PORTS_FIRST, EM_LIMITTEXT, 5, 0);
    SendDlgItemMessageA(dialog, PORTS_LAST, EM_LIMITTEXT, 5, 0);
    connsub_check(dialog, PORTS_RANDOM, copy.random);
    connsub_check(dialog, PORTS_BIND, copy.bind);
    SendDlgItemMessageA(dialog, PORTS_ADDRESS, EM_LIMITTEXT, BUF_NAME_CAP, 0);
    SetDlgItemTextA(dialog, PORTS_ADDRESS, copy.address);
}

void local_ports_take(HWND dialog, LocalPortsCopy *typed)
{
    typed->dcc = connsub_checked(dialog, PORTS_DCC);
    typed->other = connsub_checked(dialog, PORTS_OTHER);
    typed->first = connsub_number(dialog, PORTS_FIRST, 65535);
    typed->last = connsub_number(dialog, PORTS_LAST, 65535);
    typed->random = connsub_checked(dialog, PORTS_RANDOM);
    typed->bind = connsub_checked(dialog, PORTS_BIND);
    // The struct still holds the former address, so it is emptied first; a read that fails then
    // leaves no address instead of the old one.
    typed->address[0] = 0;
    GetDlgItemTextA(dialog, PORTS_ADDRESS, typed->address, BUF_NAME_CAP + 1);
    local_ports_copy_correct(typed);
}

void tls_files_show(HWND dialog, const TlsFilesCopy &copy)
{
    char text[BUF_LINE];
    // The position in the combo box is the stored setting, so the texts must be added in the order
    // of the values 0, 1 and 2.
    for (int i = 0; i < 3; i++)
        SendDlgItemMessageA(dialog, TLS_SHOW, CB_ADDSTRING, 0, (LPARAM)res_string(TLS_SHOW_FIRST_TEXT + i, text));
    SendDlgItemMessageA(dialog, TLS_SHOW, CB_SETCURSEL, (WPARAM)tls_files_show_choice(copy.show), 0);
    const char *paths[3] = {copy.cert, copy.key, copy.ca};
    // The settings folder is the fallback. The loop goes backwards so that the earlier path
    // overwrites the later one: with no certificate, a key in "d:\k\" and a CA in "c:\x\", the
    // picker starts in "d:\k\".
    buf_copy(tls_files_picker_folder, settings_folder);
    for (int i = 2; i >= 0; i--)
        tls_files_drive_folder(paths[i], tls_files_picker_folder);
    for (int i = 0; i < 3; i++)
        dlg_show_path(dialog, TLS_CERT + i, paths[i]);
    EnableWindow(GetDlgItem(dialog, TLS_FORGET), ssl_cache_has_entries());
}

void tls_files_take(HWND dialog, TlsFilesCopy *typed)
{
    typed->show = tls_files_show_choice((int)SendDlgItemMessageA(dialog, TLS_SHOW, CB_GETCURSEL, 0, 0));
    dlg_read_path(dialog, TLS_CERT, typed->cert);
    dlg_read_path(dialog, TLS_KEY, typed->key);
    dlg_read_path(dialog, TLS_CA, typed->ca);
}

int tls_files_command(HWND dialog, int id)
{
    if (id == TLS_CERT || id == TLS_KEY || id == TLS_CA) {
        tls_files_choose(dialog, id);
        return 1;
    }
    if (id == TLS_FORGET) {
        ssl_cache_clear_locked();
        // The cache has just been emptied, so the button goes grey as it would at an opening with
        // no entries. Cancel does not bring the entries back.
        EnableWindow(GetDlgItem(dialog, TLS_FORGET), FALSE);
        return 1;
    }
    return 0;
}

}  // namespace

INT_PTR QUIB_CALLBACK dlg_reconnect_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    return connsub_proc<ReconnectCopy>(dialog, message, wparam, lparam, reconnect_show, reconnect_take, nullptr);
}

INT_PTR QUIB_CALLBACK dlg_local_ports_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    return connsub_proc<LocalPortsCopy>(dialog, message, wparam, lparam, local_ports_show, local_ports_take, nullptr);
}

INT_PTR QUIB_CALLBACK dlg_tls_files_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    return connsub_proc<TlsFilesCopy>(dialog, message, wparam, lparam, tls_files_show, tls_files_take,
                                      tls_files_command);
}
