// The channels folder's dialogs: 560 (the tree of entries and folders), 561 (one entry) and
// 562 (a folder's new name). The entries and the joins are worked out in chanfolder.cpp.
#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <string>

#include "core/options.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/chantools.h"
#include "dialogs/performdlg.h"
#include "dialogs/runner.h"
#include "dialogs/services.h"
#include "dialogs/tree.h"
#include "irc/engine.h"
#include "win/desktop.h"
#include "win/window.h"

namespace {

// Runs the three dialogs and offers them through the table that chanfolder_system_ui returns. The
// folder dialog shows chanfolder_dialog_list as a tree; a channel item's parameter carries the
// serial that leads back to its entry, so list and tree must change together. cf_edit takes an
// entry or a folder name from the two smaller dialogs and passes the result to cf_store, which
// updates both sides. The open dialog's window, connection and changed flag are globals set at
// WM_INITDIALOG before the tree is filled, and cf_close hands the list over to be written.
enum {
    ENTRY_CHANNEL = 101, ENTRY_DESCRIPTION = 102, ENTRY_KEY = 103, ENTRY_NETWORKS = 104, ENTRY_JOIN = 105,
    ENTRY_MINIMISED = 106, ENTRY_ADD_NETWORK = 107, ENTRY_REMOVE_NETWORK = 108, ENTRY_FOLDER = 109
};
enum { RENAME_NAME = 101 };
constexpr int CF_HELP_TOPIC = 550;

// Handed to the dialog as its init parameter and kept in DWLP_USER. It lives on the stack of
// cf_run_entry, which is long enough because the dialog is modal. The entry points at the caller's
// line buffer of BUF_LINE bytes.
struct EntryRun {
    int mode;
    char *entry;
    ServerConnection *conn;
};

// name is the caller's buffer and is written only when a new name is accepted; old_name keeps the
// name from the start, to compare with and to leave out of the search for a clash.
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
    // The search starts at the first item (-1) and ignores case.
    int at = (int)SendMessageA(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)all);
    if (count == 0) {
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)all);
        SendMessageA(combo, CB_SETCURSEL, 0, 0);
    } else if (count >= 2 && at >= 0) {
        SendMessageA(combo, CB_DELETESTRING, (WPARAM)at, 0);
        // Deleting the selected item leaves the combo box without a selection, so the first
        // remaining network is chosen.
        if (SendMessageA(combo, CB_GETCURSEL, 0, 0) < 0)
            SendMessageA(combo, CB_SETCURSEL, 0, 0);
    }
}

// The field is read as a number: "1" is on, while "0" or text that does not start with a number is
// off.
int cf_switch_on(const char *entry, int field)
{
    char text[BUF_LINE];
    chanfolder_field(entry, field, text);
    return atoi(text) != 0;
}

void cf_entry_init(HWND dialog, EntryRun *run)
{
    // The other modes keep the caption of the dialog template.
    if (run->mode == CHANFOLDER_ENTRY_EDIT) {
        char caption[BUF_LINE];
        SetWindowTextA(dialog, res_string(1251, caption));
    }
    SendDlgItemMessageA(dialog, ENTRY_CHANNEL, EM_LIMITTEXT, BUF_NAME_CAP, 0);
    char text[BUF_LINE];
    static const int fields[3] = {ENTRY_CHANNEL, ENTRY_DESCRIPTION, ENTRY_KEY};
    for (int i = 0; i < 3; i++) {
        // Entry fields count from 1, so the boxes at index 0, 1 and 2 take fields 1, 2 and 3.
        chanfolder_field(run->entry, i + 1, text);
        SetDlgItemTextA(dialog, fields[i], text);
    }
    HWND networks = GetDlgItem(dialog, ENTRY_NETWORKS);
    chanfolder_field(run->entry, 4, text);
    // strtok cuts up the local copy in text, not the entry, and passes over empty items: "a,,b"
    // gives "a" and "b".
    for (char *item = strtok(text, ","); item; item = strtok(nullptr, ",")) {
        text_collapse_char(item, ' ');
        if (item[0])
            SendMessageA(networks, CB_ADDSTRING, 0, (LPARAM)item);
    }
    SendMessageA(networks, CB_SETCURSEL, 0, 0);
    // Must follow the filling: an entry without networks leaves the box empty, and this puts "All
    // Networks" into it.
    cf_networks_tidy(networks);
    CheckDlgButton(dialog, ENTRY_JOIN, cf_switch_on(run->entry, 5) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, ENTRY_MINIMISED, cf_switch_on(run->entry, 6) ? BST_CHECKED : BST_UNCHECKED);

    HWND folders = GetDlgItem(dialog, ENTRY_FOLDER);
    // A list loaded just for this box offers the folder names in use. The exact search before
    // adding keeps a name from appearing twice, whatever its case.
    TextLine *list = chanfolder_load();
    for (TextLine *n = list; n; n = n->next)
        if (chanfolder_field(n->text, 7, text) && text[0] &&
            SendMessageA(folders, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text) < 0)
            SendMessageA(folders, CB_ADDSTRING, 0, (LPARAM)text);
    list_free(&list);
    // Read again, because the loop above used text for the folders of other entries.
    chanfolder_field(run->entry, 7, text);
    SetWindowTextA(folders, text);

    HWND owner = GetParent(dialog);
    // GetParent gives the owner only for a popup-style window, so the owner is asked for directly
    // when it returns null.
    if (!owner)
        owner = GetWindow(dialog, GW_OWNER);
    // The placement mode depends on the owner: 5 over one of the program's own windows, 2 over the
    // main frame, 4 for the rest, such as the folder dialog.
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
    // The form is static, so it is cleared on every OK; the networks list in particular has to
    // start as null.
    memset(&form, 0, sizeof form);
    // The size given to GetDlgItemTextA includes the terminator, hence one more than the edit
    // limit set in cf_entry_init.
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
        // CB_GETLBTEXT takes no buffer size, so the length is asked for first and a text that
        // would not fit is not fetched.
        if (SendMessageA(networks, CB_GETLBTEXTLEN, (WPARAM)i, 0) < (LRESULT)sizeof item)
            SendMessageA(networks, CB_GETLBTEXT, (WPARAM)i, (LPARAM)item);
        form.networks = list_append(form.networks, item, 0);
    }
    // Built in a local buffer, so a refused form leaves the caller's entry untouched.
    char entry[BUF_LINE];
    int built = chanfolder_build_entry(&form, entry, run->conn);
    // Freed before the result is looked at, so both outcomes release the list.
    list_free(&form.networks);
    if (!built)
        return 0;
    buf_copy(run->entry, BUF_LINE, entry);
    return 1;
}

// The dialog ends with 1 only after cf_entry_ok has written the entry; cancelling or a lost
// connection ends it with 0. DWLP_USER is null until WM_INITDIALOG stores the run there, and
// windows messages such as WM_SETFONT arrive before that.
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
            // The networks dialog may have added names beside "All Networks" or left the box as it
            // was; the tidying restores the rule in both cases.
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
            // "All Networks" stands for an empty choice and is not removable by itself; it goes
            // when networks take its place.
            if (!strcmp(item, all))
                return TRUE;
            SendMessageA(networks, CB_DELETESTRING, (WPARAM)at, 0);
            // The selection moves to the item before the removed one: removing index 2 selects 1,
            // removing index 0 selects the new first item. If none is left, cf_networks_tidy adds
            // and selects "All Networks".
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

// Ends with 0, 1 or 2 as the rename member of ChanFolderUi describes. The caller's name is written
// just before ending with 1 or 2, so cancelling leaves it alone.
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
            // A comma separates the fields of an entry, so one in a folder name would split field
            // 7: "a,b" becomes "a b". Doing this before the collapsing lets the spaces made here
            // be collapsed too.
            for (char *p = name; *p; p++)
                if (strchr("\",\\", *p))
                    *p = ' ';
            text_collapse_char(name, ' ');
            // The comparison ignores case, so changing "Linux" to "linux" counts as unchanged and
            // ends with 0.
            if (text_equal_nocase(name, run->old_name)) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            int result = 1;
            // An empty name skips the question and is accepted with result 1. The old folder's own
            // entries do not count as a clash.
            if (name[0] && chanfolder_folder_used(name, run->old_name)) {
                char caption[BUF_LINE] = "", prompt[BUF_LINE];
                GetWindowTextA(dialog, caption, sizeof caption);
                // An answer other than 1 keeps the dialog open, with the whole name selected for
                // retyping.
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

// Turns the dialog's result into 1 for OK and 0 for everything else, including a dialog that could
// not be run.
int cf_run_entry(HWND owner, int mode, char *entry, ServerConnection *conn)
{
    EntryRun run{mode, entry, conn};
    return dlg_run_modal(owner, 561, cf_entry_proc, (LPARAM)&run) == 1;
}

int cf_run_rename(HWND owner, char *name)
{
    RenameRun run;
    run.name = name;
    // Copied before the dialog runs, since name is also where the result goes.
    buf_copy(run.old_name, name);
    INT_PTR result = dlg_run_modal(owner, 562, cf_rename_proc, (LPARAM)&run);
    // Results besides 1 and 2 become 0, which callers take as cancelled.
    return result == 1 || result == 2 ? (int)result : 0;
}

// ---- The folder dialog (560) ------------------------------------------------------------------

enum {
    FOLDER_TYPED = 262, FOLDER_JOIN_TYPED = 263, FOLDER_TREE = 264, FOLDER_ADD = 265, FOLDER_EDIT = 266,
    FOLDER_DELETE = 267, FOLDER_JOIN = 268, FOLDER_NAMES = 269, FOLDER_SHOW_ON_CONNECT = 270,
    FOLDER_JOIN_ON_CONNECT = 271
};

// Init parameter of the folder dialog, alive on the stack of cf_run_folder while the modal dialog
// runs.
struct FolderRun {
    ServerConnection *conn;
    int placement;
};

HWND cf_tree(HWND dialog)
{
    return GetDlgItem(dialog, FOLDER_TREE);
}

// how is one of the TVGN_ codes. The item does not matter for TVGN_CARET, so callers pass null
// with it.
HTREEITEM cf_next(HWND tree, HTREEITEM item, UINT how)
{
    return (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, how, (LPARAM)item);
}

// Gives 0 when the tree sets no parameter for the item.
LPARAM cf_param(HWND tree, TreeItem item)
{
    LPARAM param = 0;
    tree_get_item(tree, item, nullptr, &param, nullptr, 0, nullptr);
    return param;
}

// The entry under its folder, shown as the channel and " - " and the description.
TreeItem cf_insert(HWND tree, const char *entry, int serial)
{
    char channel[BUF_LINE], description[BUF_LINE], folder[BUF_LINE];
    chanfolder_field(entry, 1, channel);
    chanfolder_field(entry, 2, description);
    chanfolder_field(entry, 7, folder);
    // The 3 is the length of " - ". A description that would take the text past 4150 characters is
    // left out whole, not cut: a channel of 10 characters leaves room for 4137.
    std::string text = channel;
    if (description[0] && text.size() + 3 + strlen(description) <= 4150)
        text += std::string(" - ") + description;
    return tree_insert_path(tree, folder, text.c_str(), serial, 1, 0);
}

// Builds the tree from a freshly loaded list, taking each node's tag as the serial. A failed
// tree_init returns 0 and the dialog ends; a failed insertion only stops the filling, and the
// dialog opens with the items it has.
int cf_fill_tree(HWND dialog)
{
    HWND tree = cf_tree(dialog);
    if (!tree_init(tree, TREE_STATE_IMAGES | TREE_SHOW_SELECTION, TREE_KIND_CHANNELS))
        return 0;
    chanfolder_dialog_load();
    for (TextLine *n = chanfolder_dialog_list; n; n = n->next)
        if (!cf_insert(tree, n->text, (int)n->tag))
            break;
    tree_remove_empty_folders(tree);
    tree_sort(tree, 0);
    // This is the state saved when the dialog was last destroyed. It is applied after filling and
    // sorting, because the items it concerns must exist.
    tree_restore_state(tree, chanfolder_tree_state, 0);
    tree_scroll_to_item(tree, 0);
    return 1;
}

// DM_SETDEFID decides which button Enter presses; the button styles are set as well so that only
// that one of the two join buttons is drawn as the default.
void cf_set_default(HWND dialog, int id)
{
    SendMessageA(dialog, DM_SETDEFID, (WPARAM)id, 0);
    for (int other : {FOLDER_JOIN_TYPED, FOLDER_JOIN})
        SendDlgItemMessageA(dialog, other, BM_SETSTYLE, other == id ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

// Works out the buttons from the typed text, the marked items and the caret. With three items
// marked, Delete, Join and Names are enabled but Edit is not, since it needs exactly one. Typed
// text wins the default button over marked items; with neither, the default stays as it was.
void cf_update_buttons(HWND dialog)
{
    HWND tree = cf_tree(dialog);
    const int typed = GetWindowTextLengthA(GetDlgItem(dialog, FOLDER_TYPED)) > 0;
    EnableWindow(GetDlgItem(dialog, FOLDER_JOIN_TYPED), typed);
    const int marked = tree_count_marked(tree, nullptr, 0);
    const int some = marked >= 1 && cf_next(tree, nullptr, TVGN_CARET);
    EnableWindow(GetDlgItem(dialog, FOLDER_EDIT), some && marked == 1);
    for (int id : {FOLDER_DELETE, FOLDER_JOIN, FOLDER_NAMES})
        EnableWindow(GetDlgItem(dialog, id), some);
    if (typed)
        cf_set_default(dialog, FOLDER_JOIN_TYPED);
    else if (some)
        cf_set_default(dialog, FOLDER_JOIN);
}

// Stores the entry under the serial in the list and the tree; with refresh the tree is
// tidied, the item selected and the list marked changed.
int cf_store(HWND dialog, const char *entry, int serial, int refresh)
{
    char channel[BUF_LINE];
    // Checked before the tree is touched, so an entry without a channel or with a serial below 1
    // changes nothing.
    if (serial < 1 || !chanfolder_field(entry, 1, channel) || !channel[0])
        return 0;
    HWND tree = cf_tree(dialog);
    // Takes out the items that carry this serial, so an edited entry moves to its new place and
    // does not show twice.
    while (TreeItem old = tree_walk_find(tree, TREE_FIND_PARAM, nullptr, tree_param(serial, 0), 0))
        tree_delete(tree, old, 0);
    // When several entries are stored in a row with refresh 0, the caller does the tidying,
    // sorting and marking as changed once at the end.
    if (refresh)
        tree_remove_empty_folders(tree);
    if (!chanfolder_list_put(entry, serial))
        return 0;
    TreeItem item = cf_insert(tree, entry, serial);
    if (!item) {
        // Undoes the list change, so the list holds no entry that the tree cannot show.
        chanfolder_list_remove(serial);
        return 0;
    }
    if (refresh) {
        tree_sort(tree, 0);
        // Selected after sorting, so that the item is scrolled to at its final position.
        tree_select(tree, item, 0);
        SendMessageA(tree, TVM_ENSUREVISIBLE, 0, (LPARAM)item);
        cf_update_buttons(dialog);
        chanfolder_modified = 1;
    }
    return 1;
}

// The folder name of the caret item: a folder's own, a channel's parent's; empty at the root.
void cf_caret_folder(HWND tree, char *out)
{
    out[0] = 0;
    HTREEITEM caret = cf_next(tree, nullptr, TVGN_CARET);
    if (!caret)
        return;
    // A channel at the top level has no parent, so caret becomes null here and out stays empty.
    if (!tree_key_is_folder(cf_param(tree, (TreeItem)caret)))
        caret = cf_next(tree, caret, TVGN_PARENT);
    if (caret)
        tree_get_item(tree, (TreeItem)caret, out, nullptr, nullptr, 0, nullptr);
}

// A folder is only field 7 of its entries, so renaming stores each of them again with the new name
// under its old serial. Merging into an existing folder takes the same path. Returns 0 when at
// least one entry could not be stored.
int cf_rename_folder(HWND dialog, HWND tree, TreeItem item)
{
    char old_name[BUF_NAME] = "", name[BUF_NAME];
    tree_get_item(tree, item, old_name, nullptr, nullptr, 0, nullptr);
    // Read now, because the old folder item is gone once its entries have moved.
    const int expanded = (SendMessageA(tree, TVM_GETITEMSTATE, (WPARAM)item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    buf_copy(name, old_name);
    const int result = chanfolder_system_ui()->rename(dialog, name);
    // Unchanged or cancelled is no failure.
    if (!result || !IsWindow(dialog))
        return 1;
    // The entries are gathered first: storing moves them about in the list.
    TextLine *moved = nullptr;
    char folder[BUF_LINE];
    // Names are compared ignoring case, so entries under "Linux" and "linux" move together. The
    // list head is replaced only when list_append succeeds, which keeps what was gathered before.
    for (TextLine *n = chanfolder_dialog_list; n; n = n->next)
        if (chanfolder_field(n->text, 7, folder) && text_equal_nocase(folder, old_name))
            if (TextLine *h = list_append(moved, n->text, n->tag))
                moved = h;
    int ok = 1;
    for (TextLine *n = moved; n; n = n->next) {
        char entry[BUF_LINE];
        buf_copy(entry, n->text);
        chanfolder_set_field(entry, 7, name);
        // cf_store stands first in the condition so that it runs for the remaining entries even
        // after one has failed.
        ok = cf_store(dialog, entry, (int)n->tag, 0) && ok;
    }
    list_free(&moved);
    // The old folder is empty only after the last entry has moved, so the tidying waits until
    // here.
    tree_remove_empty_folders(tree);
    tree_sort(tree, 0);
    chanfolder_modified = 1;
    // Searching by the folder parameter as well as the text keeps a channel item with the same
    // text from being taken for the folder.
    if (TreeItem now = tree_walk_find(tree, TREE_FIND_TEXT | TREE_FIND_PARAM, name, tree_param(0, 1), 0)) {
        tree_select(tree, now, 0);
        // A merge leaves the folder as it was.
        if (expanded && result == 1)
            SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)now);
        SendMessageA(tree, TVM_ENSUREVISIBLE, 0, (LPARAM)now);
    }
    cf_update_buttons(dialog);
    return ok;
}

// With op 0 adds an entry, otherwise edits the first marked item, which for a folder means
// renaming it. It refuses a window that is not the open folder dialog. Returns 1 when done;
// cancelling the entry dialog gives 0 without a beep, while a failure beeps.
int cf_edit(HWND dialog, int op, ServerConnection *conn)
{
    if (!dialog || dialog != chanfolder_dialog_hwnd)
        return 0;
    HWND tree = cf_tree(dialog);
    const ChanFolderUi *ui = chanfolder_system_ui();
    char entry[BUF_LINE] = "";
    int done = 1;
    if (op == 0) {
        char folder[BUF_LINE];
        cf_caret_folder(tree, folder);
        // Six commas leave fields 1 to 6 empty and put the folder in field 7: "Games" gives
        // ",,,,,,Games". The new entry thus starts in the caret's folder.
        if (folder[0])
            snprintf(entry, sizeof entry, ",,,,,,%s", folder);
        // The modal dialog handles messages while it runs, so the folder dialog may be gone when
        // it returns.
        if (ui->entry(dialog, CHANFOLDER_ENTRY_ADD, entry, conn) != 1 || !IsWindow(dialog))
            return 0;
        // The serial is asked for after the entry dialog has closed, so cancelling uses up none.
        done = cf_store(dialog, entry, chanfolder_next_slot(), 1);
    } else {
        TreeItem item = 0;
        tree_count_marked(tree, &item, 1);
        const LPARAM param = item ? cf_param(tree, item) : 0;
        if (!item) {
            done = 0;
        } else if (tree_key_is_folder(param)) {
            done = cf_rename_folder(dialog, tree, item);
        } else {
            const int serial = tree_param_key(param);
            TextLine *node = chanfolder_entry_by_serial(serial);
            if (!node) {
                done = 0;
            } else {
                // The dialog edits a copy; the list's own node stays as it is until cf_store
                // replaces it.
                buf_copy(entry, node->text);
                if (ui->entry(dialog, CHANFOLDER_ENTRY_EDIT, entry, conn) != 1 || !IsWindow(dialog))
                    return 0;
                done = cf_store(dialog, entry, serial, 1);
            }
        }
    }
    if (!done)
        sound_error_beep(0);
    return done;
}

// Joins the marked items in walk order; a double click leaves folders to the tree.
void cf_join_marked(HWND dialog, int double_click)
{
    // Each marked item is fetched by its number, counting from 1, until there is none. The
    // connection and the dialog are checked again on every round, because a join can run code that
    // closes either.
    HWND tree = cf_tree(dialog);
    ServerConnection *conn = chanfolder_dialog_conn;
    int joined = 0, missed = 0, beeped = 0, closing = 0;
    for (int n = 1; conn_is_valid(conn); n++) {
        TreeItem item = 0;
        if (!tree_count_marked(tree, &item, n))
            break;
        char text[BUF_LINE] = "";
        LPARAM param = 0;
        tree_get_item(tree, item, text, &param, nullptr, 0, nullptr);
        if (tree_key_is_folder(param)) {
            if (double_click)
                continue;
            // A folder adds all its entries to the two counts, so one round can raise both.
            chanfolder_join_list_folder(text, conn, &joined, &missed);
        } else {
            TextLine *node = chanfolder_entry_by_serial(tree_param_key(param));
            if (!node) {
                sound_error_beep(0);
                // An item whose serial has no entry stops the whole run, and the items after it
                // are not joined.
                return;
            }
            char entry[BUF_LINE];
            buf_copy(entry, node->text);
            // Only a result of 2 counts as joined.
            if (chanfolder_join_entry(entry, conn, 1) == 2)
                ++joined;
            else
                ++missed;
        }
        if (!IsWindow(dialog))
            return;
        if (missed && !beeped) {
            sound_error_beep(0);
            beeped = 1;
        }
        if (joined && !closing) {
            // Posted, not called, so the loop can go on with the remaining items. IDOK leads to
            // cf_close, which also takes the settings and writes a changed list. closing makes
            // sure it is posted once.
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            closing = 1;
        }
    }
}

void cf_join_typed(HWND dialog)
{
    char text[BUF_LINE] = "";
    GetDlgItemTextA(dialog, FOLDER_TYPED, text, sizeof text);
    ServerConnection *conn = chanfolder_dialog_conn;
    // Remembered before the join, which may move the focus.
    const HWND focus = GetFocus();
    const int r = chanfolder_join_typed(text, conn);
    // Results 0 and 1 keep the dialog open with the typed name still in it; from 2 up it closes.
    if (r < 2)
        return;
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    // With the join only queued there is no channel window yet, so the status window is brought
    // up, unless the focus was already in it.
    if (r == 3 && conn_is_valid(conn)) {
        HWND status = conn->status_window;
        if (status && focus != status && !IsChild(status, focus))
            irc_seam()->activate_window(status, 0);
    }
}

void cf_delete_marked(HWND dialog)
{
    HWND tree = cf_tree(dialog);
    int deleted = 0;
    TreeItem item = 0;
    // Asks for the first marked item every time, since deleting one shifts the numbers of the
    // rest.
    while (tree_count_marked(tree, &item, 1)) {
        const LPARAM param = cf_param(tree, item);
        if (tree_key_is_folder(param)) {
            // The serials of the children are read while their items still exist; deleting the
            // folder item takes the children with it.
            for (HTREEITEM c = cf_next(tree, (HTREEITEM)item, TVGN_CHILD); c; c = cf_next(tree, c, TVGN_NEXT))
                chanfolder_list_remove(tree_param_key(cf_param(tree, (TreeItem)c)));
        } else {
            chanfolder_list_remove(tree_param_key(param));
        }
        // Reselecting would mark the next item and delete it in turn.
        tree_delete(tree, item, 0);
        ++deleted;
    }
    if (!deleted) {
        sound_error_beep(0);
        return;
    }
    tree_remove_empty_folders(tree);
    // Selecting is put off until the loop is over, when a new mark can no longer be deleted.
    if (HTREEITEM caret = cf_next(tree, nullptr, TVGN_CARET))
        tree_select(tree, (TreeItem)caret, 0);
    SetFocus(tree);
    chanfolder_modified = 1;
    cf_update_buttons(dialog);
}

// Sends a /names command for each gathered channel, taking a marked folder as the channels
// directly under it, then closes the dialog. Beeps and stays open when no channel was found.
void cf_names_marked(HWND dialog)
{
    HWND tree = cf_tree(dialog);
    ServerConnection *conn = chanfolder_dialog_conn;
    // The channels are gathered first: the commands run in between.
    TextLine *channels = nullptr;
    auto take = [&](TreeItem item) {
        TextLine *node = chanfolder_entry_by_serial(tree_param_key(cf_param(tree, item)));
        char channel[BUF_LINE];
        // Items whose serial has no entry, or whose entry has no channel, are passed over.
        if (node && chanfolder_field(node->text, 1, channel) && channel[0])
            if (TextLine *h = list_append(channels, channel, 0))
                channels = h;
    };
    TreeItem item = 0;
    for (int n = 1; tree_count_marked(tree, &item, n); n++) {
        if (tree_key_is_folder(cf_param(tree, item))) {
            for (HTREEITEM c = cf_next(tree, (HTREEITEM)item, TVGN_CHILD); c; c = cf_next(tree, c, TVGN_NEXT))
                take((TreeItem)c);
        } else {
            take(item);
        }
    }
    if (!channels) {
        sound_error_beep(0);
        return;
    }
    // The connection is checked before each command, since the one before may have ended it.
    for (TextLine *c = channels; c && conn_is_valid(conn); c = c->next) {
        char command[BUF_LINE];
        snprintf(command, sizeof command, "/names %s", c->text);
        chanfolder_run_command(command, conn);
    }
    list_free(&channels);
    if (IsWindow(dialog))
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

// OK and Cancel close alike: the settings are taken and a changed list is written.
void cf_close(HWND dialog)
{
    // The wait cursor covers the writing of the list. The check boxes are read before EndDialog,
    // while they can still be asked.
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    option_set(OPT_AUTOJOIN_FOLDER_SWITCH, IsDlgButtonChecked(dialog, FOLDER_SHOW_ON_CONNECT) == BST_CHECKED);
    option_set(OPT_JOIN_FOLDER_ON_CONNECT, IsDlgButtonChecked(dialog, FOLDER_JOIN_ON_CONNECT) == BST_CHECKED);
    chanfolder_dialog_finish();
    SetCursor(old);
    EndDialog(dialog, 1);
}

// Fills the shared dialog state on opening, then sends tree events, buttons and program messages
// to the functions above. Handlers that may close the dialog check IsWindow before using it again.
INT_PTR QUIB_CALLBACK cf_folder_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        FolderRun *run = (FolderRun *)lparam;
        ServerConnection *conn = run ? run->conn : nullptr;
        // Takes the address because the connection may be replaced by the current one, so the code
        // below uses conn and not run->conn.
        if (!conn_validate_or_current(&conn)) {
            sound_error_beep(0);
            EndDialog(dialog, 0);
            return TRUE;
        }
        chanfolder_dialog_hwnd = dialog;
        chanfolder_dialog_conn = conn;
        chanfolder_modified = 0;
        SetDlgItemTextA(dialog, FOLDER_TYPED, "");
        CheckDlgButton(dialog, FOLDER_SHOW_ON_CONNECT, option_get(OPT_AUTOJOIN_FOLDER_SWITCH) ? BST_CHECKED : 0);
        CheckDlgButton(dialog, FOLDER_JOIN_ON_CONNECT, option_get(OPT_JOIN_FOLDER_ON_CONNECT) ? BST_CHECKED : 0);
        if (!cf_fill_tree(dialog)) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        cf_update_buttons(dialog);
        SetFocus(GetDlgItem(dialog, FOLDER_TYPED));
        dlg_place(dialog, run->placement);
        // FALSE tells the dialog manager that the focus is already set; TRUE would move it to its
        // own choice.
        return FALSE;
    }
    case WM_ACTIVATE:
        help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, CF_HELP_TOPIC);
        return FALSE;
    case WM_NOTIFY: {
        const NMHDR *header = (const NMHDR *)lparam;
        if (!header || (int)header->idFrom != FOLDER_TREE)
            return FALSE;
        // A dialog procedure's return value only says whether the message was handled, so the
        // tree's answer has to go through DWLP_MSGRESULT.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, tree_on_notify(dialog, FOLDER_TREE, FOLDER_TREE, (void *)lparam));
        return TRUE;
    }
    // Tree events arrive here with the notification code in lparam. Keys, clicks and selection
    // changes can alter the marks, so the buttons are worked out again.
    case TREE_OWNER_MESSAGE: {
        const int code = (int)lparam;
        if (code == (int)TVN_ITEMEXPANDINGA) {
            tree_expanding = 0;
        } else if (code == (int)NM_DBLCLK) {
            cf_join_marked(dialog, 1);
            if (IsWindow(dialog))
                cf_update_buttons(dialog);
        } else if (code == (int)TVN_KEYDOWN || code == (int)TVN_SELCHANGEDA || code == (int)NM_CLICK) {
            cf_update_buttons(dialog);
        }
        return TRUE;
    }
    case MSG_CHANFOLDER_STATE:
        // News about another connection leaves the buttons alone.
        if ((ServerConnection *)lparam == chanfolder_dialog_conn) {
            EnableWindow(GetDlgItem(dialog, FOLDER_JOIN_TYPED), wparam != 0);
            EnableWindow(GetDlgItem(dialog, FOLDER_JOIN), wparam != 0);
        }
        return TRUE;
    case MSG_DIALOG_CONNECTION:
        // The answer is written through the pointer in lparam, not returned.
        if (lparam)
            *(ServerConnection **)lparam = chanfolder_dialog_conn;
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case FOLDER_TYPED:
            if (HIWORD(wparam) == EN_CHANGE)
                cf_update_buttons(dialog);
            return TRUE;
        case FOLDER_JOIN_TYPED:
            // This button is the default while text is typed, so Enter in the tree arrives here
            // too; the focus tells that the marked items are meant. A mouse click moves the focus
            // to the button and joins the typed name.
            if (GetFocus() == cf_tree(dialog))
                cf_join_marked(dialog, 0);
            else
                cf_join_typed(dialog);
            return TRUE;
        case FOLDER_JOIN:
            cf_join_marked(dialog, 0);
            return TRUE;
        case FOLDER_ADD:
        case FOLDER_EDIT:
            chanfolder_command(dialog, LOWORD(wparam) == FOLDER_ADD ? 0 : 1, nullptr, chanfolder_dialog_conn);
            return TRUE;
        case FOLDER_DELETE:
            cf_delete_marked(dialog);
            return TRUE;
        case FOLDER_NAMES:
            cf_names_marked(dialog);
            return TRUE;
        case IDOK:
        case IDCANCEL:
            cf_close(dialog);
            return TRUE;
        }
        break;
    case WM_CLOSE:
        cf_close(dialog);
        return TRUE;
    case WM_DESTROY: {
        // The tree still exists here, because child windows are destroyed after their parent gets
        // WM_DESTROY.
        HWND tree = cf_tree(dialog);
        // The state of the earlier opening is freed before the new one takes its place.
        list_free(&chanfolder_tree_state);
        chanfolder_tree_state = tree_save_state(tree);
        // Setting a null image list returns the one in use. A tree view does not destroy its image
        // lists itself, so this is done here.
        for (int which : {TVSIL_STATE, TVSIL_NORMAL})
            if (HIMAGELIST images = (HIMAGELIST)SendMessageA(tree, TVM_SETIMAGELIST, (WPARAM)which, 0))
                ImageList_Destroy(images);
        return FALSE;
    }
    }
    return FALSE;
}

void cf_run_folder(ServerConnection *conn, int placement)
{
    FolderRun run{conn, placement};
    HWND parent = app_frame_hwnd;
    // Opened from the channels list: centred on it, and owned by it when it is on the desktop.
    if ((placement == 5 || placement == 6 || placement == 8) && conn_is_valid(conn) && conn->chanlist_window &&
        win_get_active_hwnd() == conn->chanlist_window) {
        // Takes the place of the mode asked for: 8 becomes 5 when the channels list is the active
        // window, and stays 8 otherwise.
        run.placement = 5;
        if (!win_is_mdi_child(conn->chanlist_window))
            parent = conn->chanlist_window;
    }
    dlg_run_modal(parent, 560, cf_folder_proc, (LPARAM)&run);
}

}  // namespace

const ChanFolderUi *chanfolder_system_ui()
{
    // The functions must stand in the order of the members of ChanFolderUi. The table is static,
    // so the returned pointer stays valid.
    static const ChanFolderUi ui = {cf_run_entry, cf_run_rename, cf_run_folder, cf_edit, cf_store};
    return &ui;
}
