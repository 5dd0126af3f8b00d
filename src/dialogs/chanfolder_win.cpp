// The channels folder's small dialogs: 561 (one entry) and 562 (a folder's new name). The
// entry text they build is worked out in chanfolder.cpp.
#include <windows.h>

#include <cstring>

#include "core/desktop.h"
#include "core/resstr.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/chantools.h"
#include "dialogs/performdlg.h"
#include "dialogs/runner.h"
#include "dialogs/services.h"
#include "irc/engine.h"
#include "shell/app.h"
#include "shell/window.h"

namespace {

enum {
    ENTRY_CHANNEL = 101, ENTRY_DESCRIPTION = 102, ENTRY_KEY = 103, ENTRY_NETWORKS = 104, ENTRY_JOIN = 105,
    ENTRY_MINIMISED = 106, ENTRY_ADD_NETWORK = 107, ENTRY_REMOVE_NETWORK = 108, ENTRY_FOLDER = 109
};
enum { RENAME_NAME = 101 };
constexpr int CF_HELP_TOPIC = 550;

struct EntryRun {
    int mode;
    char *entry;
    ServerConnection *conn;
};

struct RenameRun {
    char *name;
    char old_name[BUF_NAME];
};

// The networks box holds "All Networks" alone when it is empty, never beside two or more.
void cf_networks_tidy(HWND combo)
{
    char all[BUF_LINE];
    res_string(1918, all);
    int count = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
    int at = (int)SendMessageA(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)all);
    if (count == 0) {
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)all);
        SendMessageA(combo, CB_SETCURSEL, 0, 0);
    } else if (count >= 2 && at >= 0) {
        SendMessageA(combo, CB_DELETESTRING, (WPARAM)at, 0);
        if (SendMessageA(combo, CB_GETCURSEL, 0, 0) < 0)
            SendMessageA(combo, CB_SETCURSEL, 0, 0);
    }
}

int cf_switch_on(const char *entry, int field)
{
    char text[BUF_LINE];
    chanfolder_field(entry, field, text);
    return atoi(text) != 0;
}

void cf_entry_init(HWND dialog, EntryRun *run)
{
    if (run->mode == CHANFOLDER_ENTRY_EDIT) {
        char caption[BUF_LINE];
        SetWindowTextA(dialog, res_string(1251, caption));
    }
    SendDlgItemMessageA(dialog, ENTRY_CHANNEL, EM_LIMITTEXT, BUF_NAME_CAP, 0);
    char text[BUF_LINE];
    static const int fields[3] = {ENTRY_CHANNEL, ENTRY_DESCRIPTION, ENTRY_KEY};
    for (int i = 0; i < 3; i++) {
        chanfolder_field(run->entry, i + 1, text);
        SetDlgItemTextA(dialog, fields[i], text);
    }
    HWND networks = GetDlgItem(dialog, ENTRY_NETWORKS);
    chanfolder_field(run->entry, 4, text);
    for (char *item = strtok(text, ","); item; item = strtok(nullptr, ",")) {
        text_collapse_char(item, ' ');
        if (item[0])
            SendMessageA(networks, CB_ADDSTRING, 0, (LPARAM)item);
    }
    SendMessageA(networks, CB_SETCURSEL, 0, 0);
    cf_networks_tidy(networks);
    CheckDlgButton(dialog, ENTRY_JOIN, cf_switch_on(run->entry, 5) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, ENTRY_MINIMISED, cf_switch_on(run->entry, 6) ? BST_CHECKED : BST_UNCHECKED);

    HWND folders = GetDlgItem(dialog, ENTRY_FOLDER);
    TextLine *list = chanfolder_load();
    for (TextLine *n = list; n; n = n->next)
        if (chanfolder_field(n->text, 7, text) && text[0] &&
            SendMessageA(folders, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text) < 0)
            SendMessageA(folders, CB_ADDSTRING, 0, (LPARAM)text);
    list_free(&list);
    chanfolder_field(run->entry, 7, text);
    SetWindowTextA(folders, text);

    HWND owner = GetParent(dialog);
    if (!owner)
        owner = GetWindow(dialog, GW_OWNER);
    if (owner && win_find_by_hwnd(owner))
        dlg_place(dialog, 5);
    else if (owner && owner == app_frame_hwnd)
        dlg_place(dialog, 2);
    else
        dlg_place(dialog, 4);
}

// OK: builds the entry from the boxes; 0 (the dialog stays) when the channel is empty.
int cf_entry_ok(HWND dialog, EntryRun *run)
{
    static ChanFolderForm form;
    memset(&form, 0, sizeof form);
    GetDlgItemTextA(dialog, ENTRY_CHANNEL, form.channel, BUF_NAME_CAP + 1);
    GetDlgItemTextA(dialog, ENTRY_DESCRIPTION, form.description, sizeof form.description);
    GetDlgItemTextA(dialog, ENTRY_KEY, form.key, sizeof form.key);
    GetDlgItemTextA(dialog, ENTRY_FOLDER, form.folder, sizeof form.folder);
    form.join = IsDlgButtonChecked(dialog, ENTRY_JOIN) == BST_CHECKED;
    form.minimised = IsDlgButtonChecked(dialog, ENTRY_MINIMISED) == BST_CHECKED;
    HWND networks = GetDlgItem(dialog, ENTRY_NETWORKS);
    int count = (int)SendMessageA(networks, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        char item[BUF_LINE] = "";
        if (SendMessageA(networks, CB_GETLBTEXTLEN, (WPARAM)i, 0) < (LRESULT)sizeof item)
            SendMessageA(networks, CB_GETLBTEXT, (WPARAM)i, (LPARAM)item);
        form.networks = list_append(form.networks, item, 0);
    }
    char entry[BUF_LINE];
    int built = chanfolder_build_entry(&form, entry, run->conn);
    list_free(&form.networks);
    if (!built)
        return 0;
    buf_copy(run->entry, BUF_LINE, entry);
    return 1;
}

INT_PTR QUIB_CALLBACK cf_entry_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (dlg_end_on_cancel(dialog, message, wparam))
        return TRUE;
    EntryRun *run = (EntryRun *)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        run = (EntryRun *)lparam;
        if (!run || !conn_is_valid(run->conn)) {
            sound_error_beep(0);
            EndDialog(dialog, 0);
            return TRUE;
        }
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)run);
        cf_entry_init(dialog, run);
        return TRUE;
    case WM_ACTIVATE:
        help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, CF_HELP_TOPIC);
        return FALSE;
    case WM_COMMAND:
        if (!run)
            break;
        switch (LOWORD(wparam)) {
        case ENTRY_ADD_NETWORK: {
            HWND networks = GetDlgItem(dialog, ENTRY_NETWORKS);
            networks_dialog_run(dialog, networks, 1);
            cf_networks_tidy(networks);
            return TRUE;
        }
        case ENTRY_REMOVE_NETWORK: {
            HWND networks = GetDlgItem(dialog, ENTRY_NETWORKS);
            int at = (int)SendMessageA(networks, CB_GETCURSEL, 0, 0);
            if (at < 0)
                return TRUE;
            char all[BUF_LINE], item[BUF_LINE] = "";
            res_string(1918, all);
            if (SendMessageA(networks, CB_GETLBTEXTLEN, (WPARAM)at, 0) < (LRESULT)sizeof item)
                SendMessageA(networks, CB_GETLBTEXT, (WPARAM)at, (LPARAM)item);
            if (!strcmp(item, all))
                return TRUE;
            SendMessageA(networks, CB_DELETESTRING, (WPARAM)at, 0);
            SendMessageA(networks, CB_SETCURSEL, (WPARAM)(at > 0 ? at - 1 : 0), 0);
            cf_networks_tidy(networks);
            return TRUE;
        }
        case IDOK:
            if (!cf_entry_ok(dialog, run)) {
                sound_error_beep(0);
                SetFocus(GetDlgItem(dialog, ENTRY_CHANNEL));
                return TRUE;
            }
            EndDialog(dialog, 1);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

INT_PTR QUIB_CALLBACK cf_rename_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (dlg_end_on_cancel(dialog, message, wparam))
        return TRUE;
    RenameRun *run = (RenameRun *)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        run = (RenameRun *)lparam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)run);
        SendDlgItemMessageA(dialog, RENAME_NAME, EM_LIMITTEXT, BUF_NAME_CAP, 0);
        SetDlgItemTextA(dialog, RENAME_NAME, run->old_name);
        dlg_place(dialog, 4);
        return TRUE;
    case WM_ACTIVATE:
        help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, CF_HELP_TOPIC);
        return FALSE;
    case WM_COMMAND:
        if (!run || LOWORD(wparam) != IDOK)
            break;
        {
            char name[BUF_NAME] = "";
            GetDlgItemTextA(dialog, RENAME_NAME, name, BUF_NAME_CAP + 1);
            for (char *p = name; *p; p++)
                if (strchr("\",\\", *p))
                    *p = ' ';
            text_collapse_char(name, ' ');
            if (text_equal_nocase(name, run->old_name)) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            int result = 1;
            if (name[0] && chanfolder_folder_used(name, run->old_name)) {
                char caption[BUF_LINE] = "", prompt[BUF_LINE];
                GetWindowTextA(dialog, caption, sizeof caption);
                if (dlg_ask(dialog, caption, res_string(1252, prompt), nullptr, 4, 3, 0, 0, 0, 0) != 1) {
                    HWND edit = GetDlgItem(dialog, RENAME_NAME);
                    SetFocus(edit);
                    SendMessageA(edit, EM_SETSEL, 0, -1);
                    return TRUE;
                }
                result = 2;
            }
            buf_copy(run->name, BUF_NAME, name);
            EndDialog(dialog, result);
            return TRUE;
        }
    }
    return FALSE;
}

int cf_run_entry(HWND owner, int mode, char *entry, ServerConnection *conn)
{
    EntryRun run{mode, entry, conn};
    return dlg_run_modal(owner, 561, cf_entry_proc, (LPARAM)&run) == 1;
}

int cf_run_rename(HWND owner, char *name)
{
    RenameRun run;
    run.name = name;
    buf_copy(run.old_name, name);
    INT_PTR result = dlg_run_modal(owner, 562, cf_rename_proc, (LPARAM)&run);
    return result == 1 || result == 2 ? (int)result : 0;
}

}  // namespace

const ChanFolderUi *chanfolder_system_ui()
{
    static const ChanFolderUi ui = {cf_run_entry, cf_run_rename};
    return &ui;
}
