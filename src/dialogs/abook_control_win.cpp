// The address book's Control page and its entry dialogs. The page shows one of the four
// control lists of a working copy at a time; the copy reaches the real lists at the book's OK.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/options.h"
#include "core/resstr.h"
#include "core/sysutil.h"
#include "dialogs/abook.h"
#include "dialogs/abook_control.h"
#include "dialogs/abook_listbox.h"
#include "dialogs/runner.h"
#include "dialogs/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "app/winopts.h"
#include "win/desktop.h"

namespace {

// Lets the user edit four control lists through one list box without touching the real ones. The
// working copy holds all four, but the edits to the type on show live in the box until ct_store
// moves them into the copy; ct_show does the reverse. Adding and editing run a modal dialog on a
// CtEntry that points at the caller's line buffer. Filling the page takes the copy, applying
// stores the box and writes the copy out, and dropping discards it.
enum {
    CT_TYPE = 205,
    CT_ENABLE = 206,
    CT_LIST = 207,
    CT_ADD = 208,
    CT_EDIT = 209,
    CT_REMOVE = 210,
    CT_DELAY = 211,
    CT_UP = 212,
    CT_DOWN = 213,
    CT_SORT = 214,
    // Entry dialogs.
    CE_MASK = 101,
    CE_CHANNELS = 102,
    CE_TIMED = 109,
    CE_TIMED_COUNT = 110,
    CE_NETWORK = 113,
    CE_HELP_TOPIC = 200,
    CE_STR_EDIT_CAPTION = 216,
};

// In the order of the form's types array. The numbers jump from 108 to 111 because 109 and 110 are
// the timed box and its count; 111 is codes and 112 exclude.
const int ce_type_ids[8] = {103, 104, 105, 106, 107, 108, 111, 112};

// For the type on show, these lines can lag behind the list box until the next ct_store.
AbookControlCopy ct_copy;
// Set while ct_copy owns lines. It decides whether there is something to free before a new take
// and whether applying may replace the real lists.
int ct_have_copy = 0;
// The list shown; kept between openings.
int ct_type = ABOOK_CONTROL_IGNORE;

// What the entry dialog edits: the entry text (a line buffer) and its item value.
struct CtEntry {
    // Must have room for BUF_LINE bytes, the size ce_ok writes with.
    char *text;
    // The low 16 bits are the timed count. The bits above pass through the dialog unchanged, so
    // the announce flag survives an edit.
    int value;
    int type;
};

int ce_init(HWND dialog, CtEntry *entry)
{
    // The connection is needed below to tell which words of the entry are channel names.
    if (!conn_is_valid(abook_dialog_conn))
        return 0;
    char text[BUF_LINE];
    if (entry->text[0])
        SetWindowTextA(dialog, res_string(CE_STR_EDIT_CAPTION, text));
    AbookControlForm form;
    abook_control_entry_read(entry->text, entry->value & 0xffff, abook_dialog_conn, &form);
    SetDlgItemTextA(dialog, CE_MASK, form.mask);
    SetDlgItemTextA(dialog, CE_NETWORK, form.network);
    if (entry->type == ABOOK_CONTROL_IGNORE) {
        for (const char *count : {"30", "60", "120", "180", "240", "300"})
            SendDlgItemMessageA(dialog, CE_TIMED_COUNT, CB_ADDSTRING, 0, (LPARAM)count);
        // A preset is chosen first, so the count has a value when the user ticks the timed box. An
        // entry that is already timed then puts in its own count, which need not be a preset.
        SendDlgItemMessageA(dialog, CE_TIMED_COUNT, CB_SETCURSEL, 0, 0);
        for (int i = 0; i < 8; i++)
            CheckDlgButton(dialog, ce_type_ids[i], form.types[i] ? BST_CHECKED : BST_UNCHECKED);
        if (form.timed) {
            CheckDlgButton(dialog, CE_TIMED, BST_CHECKED);
            SetDlgItemTextA(dialog, CE_TIMED_COUNT, form.timed_count);
        }
    } else {
        SetDlgItemTextA(dialog, CE_CHANNELS, form.channels);
    }
    HWND mask = GetDlgItem(dialog, CE_MASK);
    SetFocus(mask);
    SendMessageA(mask, EM_SETSEL, 0, 0);
    dlg_place(dialog, 4);
    return 1;
}

int ce_ok(HWND dialog, CtEntry *entry)
{
    AbookControlForm form{};
    GetDlgItemTextA(dialog, CE_MASK, form.mask, sizeof form.mask);
    GetDlgItemTextA(dialog, CE_NETWORK, form.network, sizeof form.network);
    // The ignore entry and the other types use different dialog templates, so the fields read here
    // must match the ones ce_init fills.
    if (entry->type == ABOOK_CONTROL_IGNORE) {
        for (int i = 0; i < 8; i++)
            form.types[i] = IsDlgButtonChecked(dialog, ce_type_ids[i]) == BST_CHECKED;
        form.timed = IsDlgButtonChecked(dialog, CE_TIMED) == BST_CHECKED;
        GetDlgItemTextA(dialog, CE_TIMED_COUNT, form.timed_count, sizeof form.timed_count);
    } else {
        GetDlgItemTextA(dialog, CE_CHANNELS, form.channels, sizeof form.channels);
    }
    char text[BUF_LINE];
    int timed = 0;
    if (!abook_control_entry_text(entry->type, &form, text, sizeof text, &timed))
        return 0;
    // Reached only with a usable mask; a refusal leaves both the caller's text and its value as
    // they were.
    buf_copy(entry->text, BUF_LINE, text);
    // Replaces the count and keeps the higher bits: 65536 with a count of 60 becomes 65596, and
    // unticking the timed box brings it back to 65536.
    if (entry->type == ABOOK_CONTROL_IGNORE)
        entry->value = (entry->value & ~0xffff) | (timed & 0xffff);
    return 1;
}

INT_PTR QUIB_CALLBACK dlg_control_entry(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (dlg_end_on_cancel(dialog, message, wparam))
        return TRUE;
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        if (!ce_init(dialog, (CtEntry *)lparam)) {
            sound_error_beep(0);
            EndDialog(dialog, 0);
            return TRUE;
        }
        // FALSE keeps the focus that ce_init gave to the mask box; TRUE would let Windows move it
        // to the default control.
        return FALSE;
    case WM_ACTIVATE:
        help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, CE_HELP_TOPIC);
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            // The dialog stays open after a refusal, so the user can fill in the mask without
            // typing the rest again.
            if (!ce_ok(dialog, (CtEntry *)GetWindowLongPtrA(dialog, DWLP_USER))) {
                sound_error_beep(0);
                return TRUE;
            }
            EndDialog(dialog, 1);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// ---- The page ------------------------------------------------------------------------------

LRESULT ct_send(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    return SendDlgItemMessageA(dialog, CT_LIST, message, wparam, lparam);
}

int ct_count(HWND dialog) { return (int)ct_send(dialog, LB_GETCOUNT, 0, 0); }

// Sort depends on the number of lines and not on the selection, so this has to run after lines
// come or go as well as after a selection change.
void ct_update_buttons(HWND dialog)
{
    const int selected = (int)ct_send(dialog, LB_GETSELCOUNT, 0, 0);
    EnableWindow(GetDlgItem(dialog, CT_ADD), TRUE);
    for (int id : {CT_EDIT, CT_UP, CT_DOWN})
        EnableWindow(GetDlgItem(dialog, id), selected == 1);
    EnableWindow(GetDlgItem(dialog, CT_REMOVE), selected >= 1);
    EnableWindow(GetDlgItem(dialog, CT_SORT), ct_count(dialog) >= 2);
}

// A line at the end with its value, selected.
int ct_add_line(HWND dialog, const char *text, int value)
{
    // This lands at the end only in a list box without LBS_SORT. A negative answer means the list
    // refused the line, and the 0 lets an edit keep its old one.
    const LRESULT item = ct_send(dialog, LB_ADDSTRING, 0, (LPARAM)text);
    if (item < 0)
        return 0;
    ct_send(dialog, LB_SETITEMDATA, (WPARAM)item, value);
    abook_list_select_only(dialog, CT_LIST, (int)item);
    return 1;
}

// The shown lines (blanks collapsed, empty ones left out) back into the copy of their type.
void ct_store(HWND dialog)
{
    // Works on ct_type as it stands, so it has to run before the type changes; otherwise the lines
    // on show would land in another type's list.
    list_free(&ct_copy.lines[ct_type]);
    char text[BUF_LINE];
    for (int i = 0, n = ct_count(dialog); i < n; i++) {
        if (!abook_list_text(dialog, CT_LIST, i, text))
            continue;
        // Runs of blanks are already single after this, so the test below needs to look for just
        // an empty line or one lone blank.
        text_collapse_char(text, ' ');
        if (!text[0] || (text[0] == ' ' && !text[1]))
            continue;
        const intptr_t value = ct_send(dialog, LB_GETITEMDATA, (WPARAM)i, 0);
        TextLine *head = list_append(ct_copy.lines[ct_type], (const char *)text, value);
        if (head)
            ct_copy.lines[ct_type] = head;
    }
    ct_copy.enabled[ct_type] = IsDlgButtonChecked(dialog, CT_ENABLE) == BST_CHECKED;
}

// Expects ct_type to be set already. Whatever the box held is thrown away, so edits worth keeping
// have to go through ct_store first.
void ct_show(HWND dialog)
{
    ct_send(dialog, LB_RESETCONTENT, 0, 0);
    CheckDlgButton(dialog, CT_ENABLE, ct_copy.enabled[ct_type] ? BST_CHECKED : BST_UNCHECKED);
    for (TextLine *e = ct_copy.lines[ct_type]; e; e = e->next) {
        const LRESULT item = ct_send(dialog, LB_ADDSTRING, 0, (LPARAM)e->text);
        if (item >= 0)
            ct_send(dialog, LB_SETITEMDATA, (WPARAM)item, (LPARAM)e->tag);
    }
    listbox_update_extent(dialog, CT_LIST, 0);
    abook_list_select_only(dialog, CT_LIST, ct_count(dialog) > 0 ? 0 : -1);
    ct_update_buttons(dialog);
}

void ct_add_or_edit(HWND dialog, int edit)
{
    char text[BUF_LINE] = "";
    // The entry points at the local buffer, so the dialog's result is in text when the run ends. A
    // new entry starts announced and untimed; an edited one gets its stored value below.
    CtEntry entry{text, ABOOK_CONTROL_NEW_VALUE, ct_type};
    const int item = edit ? abook_list_single(dialog, CT_LIST) : -1;
    if (edit) {
        if (item < 0 || !abook_list_text(dialog, CT_LIST, item, text))
            return;
        entry.value = (int)ct_send(dialog, LB_GETITEMDATA, (WPARAM)item, 0);
    }
    // Template 212 has to carry the type boxes and the timed count, and 211 the channels box,
    // since ce_init and ce_ok choose controls by the same type.
    const int template_id = ct_type == ABOOK_CONTROL_IGNORE ? 212 : 211;
    if (dlg_run_modal(dialog, template_id, dlg_control_entry, (LPARAM)&entry) != 1)
        return;
    text_collapse_char(text, ' ');
    if (!text[0]) {
        sound_error_beep(0);
        return;
    }
    // An edited line moves to the end; the old one goes only once the new one is in, so a
    // list that refuses it keeps the old entry. The new line comes after it: its place stays.
    if (!ct_add_line(dialog, text, entry.value))
        sound_error_beep(0);
    else if (edit)
        ct_send(dialog, LB_DELETESTRING, (WPARAM)item, 0);
    listbox_update_extent(dialog, CT_LIST, 0);
    ct_update_buttons(dialog);
}

void ct_sort(HWND dialog)
{
    // The box is emptied before it is refilled, so each text is kept with its item value; without
    // the pair, an ignore entry would lose its count and announce flag.
    std::vector<std::pair<std::string, LRESULT>> lines;
    char text[BUF_LINE];
    for (int i = 0, n = ct_count(dialog); i < n; i++)
        if (abook_list_text(dialog, CT_LIST, i, text))
            lines.emplace_back(text, ct_send(dialog, LB_GETITEMDATA, (WPARAM)i, 0));
    // A stable sort, so lines that compare equal without case keep their order.
    std::stable_sort(lines.begin(), lines.end(), [](const auto &a, const auto &b) {
        return text_compare_nocase(a.first.c_str(), b.first.c_str()) < 0;
    });
    ct_send(dialog, LB_RESETCONTENT, 0, 0);
    for (const auto &line : lines) {
        const LRESULT item = ct_send(dialog, LB_ADDSTRING, 0, (LPARAM)line.first.c_str());
        if (item >= 0)
            ct_send(dialog, LB_SETITEMDATA, (WPARAM)item, line.second);
    }
    abook_list_select_only(dialog, CT_LIST, ct_count(dialog) > 0 ? 0 : -1);
    ct_update_buttons(dialog);
}

}  // namespace

void abook_control_fill(HWND dialog)
{
    // Taking a copy overwrites the list heads, so lines left from an earlier fill would leak
    // without this.
    if (ct_have_copy)
        abook_control_copy_free(&ct_copy);
    abook_control_copy_take(&ct_copy);
    ct_have_copy = 1;
    SendDlgItemMessageA(dialog, CT_TYPE, CB_RESETCONTENT, 0, 0);
    // ct_type doubles as the combo's index, so the names must stay in the order of the
    // ABOOK_CONTROL_ numbers.
    for (const char *name : {"Ignore", "Op", "Voice", "Protect"})
        SendDlgItemMessageA(dialog, CT_TYPE, CB_ADDSTRING, 0, (LPARAM)name);
    SendDlgItemMessageA(dialog, CT_TYPE, CB_SETCURSEL, (WPARAM)ct_type, 0);
    CheckDlgButton(dialog, CT_DELAY, option_get(OPT_DELAY_AUTO_OP) ? BST_CHECKED : BST_UNCHECKED);
    ct_show(dialog);
}

int abook_control_command(HWND dialog, int id, int code)
{
    switch (id) {
    case CT_TYPE:
        if (code == CBN_SELCHANGE) {
            const int type = (int)SendDlgItemMessageA(dialog, CT_TYPE, CB_GETCURSEL, 0, 0);
            // Rules out CB_ERR (-1) and a second choice of the type on show. For a real change the
            // order matters: store under the old type, switch, then show the new one.
            if (type >= 0 && type < 4 && type != ct_type) {
                ct_store(dialog);
                ct_type = type;
                ct_show(dialog);
            }
        }
        return 1;
    case CT_LIST:
        if (code == LBN_SELCHANGE)
            ct_update_buttons(dialog);
        else if (code == LBN_DBLCLK && IsWindowEnabled(GetDlgItem(dialog, CT_EDIT)))
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(CT_EDIT, BN_CLICKED), (LPARAM)GetDlgItem(dialog, CT_EDIT));
        return 1;
    // Nothing happens at the click. ct_store reads the enable box when the type changes or the
    // page is applied, and the delay box is read in abook_control_apply.
    case CT_ENABLE:
    case CT_DELAY:
        return 1;
    case CT_ADD:
    case CT_EDIT:
        if (code == BN_CLICKED)
            ct_add_or_edit(dialog, id == CT_EDIT);
        return 1;
    case CT_REMOVE:
        if (code == BN_CLICKED && ct_send(dialog, LB_GETSELCOUNT, 0, 0) > 0) {
            abook_list_remove_selected(dialog, CT_LIST);
            ct_update_buttons(dialog);
        }
        return 1;
    case CT_UP:
    case CT_DOWN:
        // A successful move changes the box alone; the new order reaches the copy with the next
        // ct_store.
        if (code == BN_CLICKED && abook_list_move(dialog, CT_LIST, id == CT_UP ? -1 : 1))
            ct_update_buttons(dialog);
        return 1;
    case CT_SORT:
        if (code == BN_CLICKED && ct_count(dialog) >= 2)
            ct_sort(dialog);
        return 1;
    }
    return 0;
}

int abook_control_draw(const DRAWITEMSTRUCT *d)
{
    if (d->CtlID != CT_LIST)
        return 0;
    // Item -1 is how Windows asks for an empty list to be drawn; no line exists to fetch.
    if (d->itemID == (UINT)-1)
        return 1;
    char text[BUF_LINE], shown[BUF_LINE] = "";
    // The same text reads differently by type, as ignore letters or as channels, so ct_type must
    // match the lines in the box. The low 16 bits of the item data are the count shown in
    // brackets.
    if (abook_list_text(GetParent(d->hwndItem), CT_LIST, (int)d->itemID, text))
        abook_control_line_text(ct_type, text, (int)(d->itemData & 0xffff), shown, sizeof shown);
    abook_list_draw_line(d, shown, GetSysColor(COLOR_WINDOWTEXT));
    return 1;
}

void abook_control_apply(HWND dialog)
{
    // Without a copy the box does not stand for the real lists and must not replace them.
    if (!ct_have_copy)
        return;
    // Edits to the type on show exist in the box alone until this point and would be missing from
    // what is applied.
    ct_store(dialog);
    abook_control_copy_apply(&ct_copy);
    // The copy's lines were freed by the apply, so a later drop or a second apply must find
    // nothing to work on.
    ct_have_copy = 0;
    option_set(OPT_DELAY_AUTO_OP, IsDlgButtonChecked(dialog, CT_DELAY) == BST_CHECKED);
}

// Discards the pending edits and leaves the real lists as they are; the next fill starts from
// those again.
void abook_control_drop()
{
    if (ct_have_copy)
        abook_control_copy_free(&ct_copy);
    ct_have_copy = 0;
}
