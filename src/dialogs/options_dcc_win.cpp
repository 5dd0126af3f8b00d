// The DCC pages of the options dialog: how offers are answered, the end-of-transfer and
// time-out settings, the receive rules (with dialog 20 for one rule), the file server, the
// file-type filter, the DCC server, and the trusted senders (dialog 795). The filters are
// edited as working copies that only OK stores; the other controls show the live settings.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "dialogs/listview.h"
#include "dialogs/options.h"
#include "dialogs/options_dcc.h"
#include "dialogs/options_pages.h"
#include "dialogs/services.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "media/services.h"
#include "net/dccdlg.h"
#include "net/dccrules.h"
#include "net/netsettings.h"
#include "net/services.h"
#include "win/desktop.h"
#include "win/dlghelpers.h"
#include "win/msgids.h"

namespace {

// Runs the DCC pages, which share one dialog window, and the two smaller dialogs opened from them.
// dcc_options_page_init loads the working copies and fills the controls, dcc_options_page_command
// routes each notification, and dcc_page_apply stores everything and frees the copies. The trusted
// senders and file types live in dcc_options_working while the dialog is open, whereas the receive
// rules live in the rows of their list view until OK. dcc_page_type_mode says which type list the
// combo holds and has to change in step with it.
enum {
    // 240
    GET_ASK = 501,
    GET_IGNORE = 502,
    GET_AUTO = 503,
    GET_EXISTS = 506,
    GET_TRUSTED = 507,
    CHAT_ASK = 509,
    CHAT_AUTO = 510,
    CHAT_IGNORE = 512,
    // 260
    WARN_DCC = 552,
    // 261
    RULES = 564,
    RULE_ADD = 565,
    RULE_EDIT = 566,
    RULE_REMOVE = 567,
    RULE_UP = 568,
    RULE_DOWN = 569,
    // 262
    FSERVE_HOME = 523,
    FSERVE_WELCOME = 525,
    WARN_FSERVE = 526,
    // 263
    TYPE_MODE = 573,
    TYPE_LIST = 574,
    TYPE_TIMED = 575,
    TYPE_MINUTES = 576,
    TYPE_ADD = 579,
    TYPE_REMOVE = 580,
    // 264
    SERVER_ON = 588,
    SERVER_PORT = 590,
    SERVER_FILES = 592,
    SERVER_CHATS = 593,
    SERVER_FSERVE = 594,
    SERVER_RESOLVE = 595,
    // dialog 20
    RULE_MASKS = 130,
    RULE_FOLDER = 131,
    RULE_PER_NICK = 132,
    RULE_PROGRAM = 133,
    RULE_COMMAND = 134,
    // dialog 795
    TRUST_LIST = 101,
    TRUST_ADD = 102,
    TRUST_REMOVE = 103,
    TRUST_ONLY = 104,
    TRUST_ASK = 105,
    HELP = 9,
    HELP_TOPIC = 240,
    MSG_FSERVE_ASK = 1701,
    MSG_FSERVE_ASK_TITLE = 1702,
    MSG_FILTER_MODES = 1703,
    MSG_EXISTS_CHOICES = 1706,
    MSG_PICK_FILE = 5101,
    MSG_PICK_FOLDER = 5102,
};

const OptionsPageSwitch dcc_page_switches[] = {
    {504, OPT_DCC_SEND_REQUESTS_MIN},      // minimise automatically accepted gets
    {511, OPT_DCC_CHAT_REQUESTS_MIN},      // minimise automatically accepted chats
    {535, OPT_DCC_FOLDERS_SWITCH},         // beep when a send ends
    {536, OPT_DCC_FOLDERS_GET},            // beep when a get ends
    {537, OPT_DCC_CHAT_END_SWITCH},        // beep when a chat ends
    {539, OPT_DCC_SEND_CLOSE_DEFAULT},     // close the window when a send ends
    {540, OPT_DCC_GET_ACCEPT_SWITCH},      // ... a get
    {541, OPT_DCC_CHAT_END_PAGE},          // ... a chat
    {551, OPT_DCC_FLUSH_RECEIVED},         // flush received files while receiving
    {553, OPT_DCC_PASSIVE},                // passive offers
};

// Ties an edit to its option. The id also goes to options_dcc_bounded on OK, so a new row may need
// bounds there as well.
struct DccPageNumber {
    int id;
    OptionKey key;
};
const DccPageNumber dcc_page_numbers[] = {
    {544, OPT_DCC_TIMEOUT_GET},      // accept dialogs
    {546, OPT_DCC_TIMEOUT_SEND},     // idle sends and gets
    {548, OPT_DCC_TIMEOUT_CHAT},     // file-server idle limit
    {550, OPT_FSERVE_LIMIT},         // file-server sends, all peers
    {519, OPT_FSERVE_MAX_SESSIONS},  // file-server sessions
    {521, OPT_FSERVE_MAX_GETS},      // gets per file-server peer
    {527, OPT_DCC_MAX_CPS},          // total transfer rate
};

// A stored value between these steps, such as 25, gets an extra item from dcc_minutes_fill.
const int dcc_minutes_offered[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 30, 40, 50, 60};

// The radio of each mode value, for the get and the chat groups.
const int dcc_get_radios[] = {GET_ASK, GET_AUTO, GET_IGNORE};
// Both arrays run ask, automatic, ignore, so the index is the stored value.
// dcc_options_page_command passes 0, 1 and 2 as plain numbers, so a new order here needs the same
// change there.
const int dcc_chat_radios[] = {CHAT_ASK, CHAT_AUTO, CHAT_IGNORE};

// The file-type mode whose list combo 574 shows.
int dcc_page_type_mode;
// Set while the get group shows automatic accept, so only a change to it asks.
int dcc_page_auto_shown;

int dcc_checked(HWND page, int id)
{
    return IsDlgButtonChecked(page, id) == BST_CHECKED ? 1 : 0;
}

void dcc_check(HWND page, int id, int on)
{
    CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}

// Reads a signed number, and 0 for an empty or unreadable edit. options_dcc_bounded then lifts it
// where needed: an empty time-out in 544 is stored as 5.
int dcc_number(HWND page, int id)
{
    BOOL ok = FALSE;
    const int n = (int)GetDlgItemInt(page, id, &ok, TRUE);
    return ok ? n : 0;
}

// Sets all three buttons one by one, since CheckDlgButton does not clear the others of a group. A
// value outside 0 to 2 shows the first.
void dcc_check_radio(HWND page, const int (&radios)[3], int value)
{
    for (int i = 0; i < 3; i++)
        dcc_check(page, radios[i], i == (value >= 0 && value <= 2 ? value : 0));
}

// Gives the index of the first checked button, and 0 when none is checked.
int dcc_radio_value(HWND page, const int (&radios)[3])
{
    for (int i = 0; i < 3; i++)
        if (dcc_checked(page, radios[i]))
            return i;
    return 0;
}

// With id 0 the focus stays where it is.
void dcc_beep_focus(HWND dialog, int id)
{
    sound_error_beep(0);
    if (id)
        SetFocus(GetDlgItem(dialog, id));
}

// ---- Dialog 20: one receive rule -----------------------------------------------------------

struct DccRuleRun {
    char text[BUF_LINE];  // the rule edited (empty for a new one); the result after OK
    int is_default;       // the default rule or the list's first item: its masks stay
    int setting_text;     // the dialog is writing the command field itself
};

void dcc_rule_show_program(HWND dialog, const char *program)
{
    dlg_show_path(dialog, RULE_PROGRAM, program);
}

// Fills the fields from the rule's text, or only the default folder for a new rule. A new rule
// starts with an empty program field.
void dcc_rule_init(HWND dialog, DccRuleRun *run)
{
    SendDlgItemMessageA(dialog, RULE_MASKS, EM_LIMITTEXT, 256, 0);
    SendDlgItemMessageA(dialog, RULE_COMMAND, EM_LIMITTEXT, 256, 0);
    char field[BUF_LINE];
    // Setting an edit's text sends EN_CHANGE just as typing does. Without this flag, writing a
    // stored command would clear the program shown just before it.
    run->setting_text = 1;
    if (!run->text[0]) {
        dcc_rule_default_folder(field);
        dlg_show_path(dialog, RULE_FOLDER, field);
        dlg_show_path(dialog, RULE_PROGRAM, "");
    } else {
        dcc_rule_field_into(run->text, DCC_RULE_MASKS, field, sizeof field);
        SetDlgItemTextA(dialog, RULE_MASKS, field);
        dcc_rule_field_into(run->text, DCC_RULE_FOLDER, field, sizeof field);
        dlg_show_path(dialog, RULE_FOLDER, field);
        dcc_rule_field_into(run->text, DCC_RULE_PROGRAM, field, sizeof field);
        dcc_rule_show_program(dialog, field);
        dcc_rule_field_into(run->text, DCC_RULE_COMMAND, field, sizeof field);
        SetDlgItemTextA(dialog, RULE_COMMAND, field);
        dcc_rule_field_into(run->text, DCC_RULE_OPTIONS, field, sizeof field);
        // The options field holds "1" or nothing, the same two texts options_dcc_rule_text writes.
        dcc_check(dialog, RULE_PER_NICK, !strcmp(field, "1"));
    }
    run->setting_text = 0;
    // The masks of the default rule are only shown: options_dcc_rule_text ignores the edit and
    // uses its own word.
    EnableWindow(GetDlgItem(dialog, RULE_MASKS), !run->is_default);
    dlg_place(dialog, 4);
}

// dlg_file_folder and dlg_file_name are shared with the chooser: they carry the starting folder in
// and the choice out, so they must be set before each call.
void dcc_rule_pick_folder(HWND dialog)
{
    char folder[BUF_PATH] = "";
    if (!dlg_read_path(dialog, RULE_FOLDER, folder))
        folder[0] = 0;
    path_make_absolute(folder);
    buf_copy(dlg_file_folder, folder);
    dlg_file_name[0] = 0;
    char title[BUF_LINE];
    if (dlg_choose_file(dialog, 0, res_string(MSG_PICK_FOLDER, title), nullptr, 0) && dlg_file_folder[0])
        dlg_show_path(dialog, RULE_FOLDER, dlg_file_folder);
    settings_save_dirs();
}

// The button works as a toggle: with a program shown it only clears the field, and the chooser
// opens on the next press.
void dcc_rule_program_button(HWND dialog, DccRuleRun *run)
{
    char program[BUF_PATH] = "";
    if (dlg_read_path(dialog, RULE_PROGRAM, program) && program[0]) {
        dcc_rule_show_program(dialog, "");
        return;
    }
    dcc_rule_default_folder(dlg_file_folder);
    buf_copy(dlg_file_name, "*.*");
    char title[BUF_LINE];
    if (dlg_choose_file(dialog, 1, res_string(MSG_PICK_FILE, title), nullptr, 0) && dlg_file_name[0]) {
        char chosen[BUF_PATH];
        if (dlg_get_chosen_file(1, chosen) && chosen[0]) {
            dcc_rule_show_program(dialog, chosen);
            run->setting_text = 1;
            // A rule runs either a program or a typed command, so choosing a program empties the
            // command. The flag keeps this write from passing for the user's typing.
            SetDlgItemTextA(dialog, RULE_COMMAND, "");
            run->setting_text = 0;
        }
    }
    settings_save_dirs();
}

// Builds the rule from the fields and closes the dialog only when options_dcc_rule_text accepts
// them. run->text changes on success alone, so a cancel leaves the caller's rule as it was.
void dcc_rule_ok(HWND dialog, DccRuleRun *run)
{
    char masks[BUF_LINE] = "", folder[BUF_PATH] = "", program[BUF_PATH] = "", command[BUF_LINE] = "";
    GetDlgItemTextA(dialog, RULE_MASKS, masks, sizeof masks);
    if (!dlg_read_path(dialog, RULE_FOLDER, folder))
        folder[0] = 0;
    if (!dlg_read_path(dialog, RULE_PROGRAM, program))
        program[0] = 0;
    GetDlgItemTextA(dialog, RULE_COMMAND, command, sizeof command);
    char text[BUF_LINE];
    const int result = options_dcc_rule_text(masks, run->is_default, folder, program, command,
                                             dcc_checked(dialog, RULE_PER_NICK), text);
    if (result) {
        // The answer selects the field to mend: 1 the masks, 2 the folder, and 3, a rule that is
        // too long, the command.
        dcc_beep_focus(dialog, result == 1 ? RULE_MASKS : result == 2 ? RULE_FOLDER : RULE_COMMAND);
        return;
    }
    buf_copy(run->text, text);
    EndDialog(dialog, 1);
}

// The run record belongs to the caller and is reached through DWLP_USER from WM_INITDIALOG on. The
// dialog ends with 1 only through dcc_rule_ok.
INT_PTR QUIB_CALLBACK dlg_dcc_rule_proc_impl(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    DccRuleRun *run = (DccRuleRun *)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        // Stored before the fields are filled, because filling them already sends WM_COMMAND to
        // this procedure, which then finds the record and its setting_text flag.
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        dcc_rule_init(dialog, (DccRuleRun *)lparam);
        return TRUE;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wparam), code = HIWORD(wparam);
        // Controls can send notifications before WM_INITDIALOG has stored the record; those are
        // left unhandled.
        if (!run)
            return FALSE;
        switch (id) {
        case IDOK:
            dcc_rule_ok(dialog, run);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        case HELP:
            help_open(nullptr, nullptr, HELP_TOPIC);
            return TRUE;
        case RULE_FOLDER:
            dcc_rule_pick_folder(dialog);
            return TRUE;
        case RULE_PROGRAM:
            dcc_rule_program_button(dialog, run);
            return TRUE;
        case RULE_COMMAND:
            // A command typed while a program is set takes its place.
            if (code == EN_CHANGE && !run->setting_text && GetWindowTextLengthA(GetDlgItem(dialog, RULE_COMMAND)))
                dcc_rule_show_program(dialog, "");
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

// ---- Dialog 795: trusted senders -----------------------------------------------------------

struct DccTrustRun {
    TextLine *entries;  // the dialog's own copy until OK
};

void dcc_trust_fill(HWND dialog, const TextLine *entries)
{
    HWND combo = GetDlgItem(dialog, TRUST_LIST);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (; entries; entries = entries->next)
        if (entries->text)
            SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)entries->text);
}

void dcc_trust_clear_edit(HWND dialog)
{
    SetDlgItemTextA(dialog, TRUST_LIST, "");
    SetFocus(GetDlgItem(dialog, TRUST_LIST));
}

// Works on the combo alone. Its items are the edited list until dcc_trust_ok reads them back, so a
// cancel has nothing to undo.
void dcc_trust_add(HWND dialog)
{
    HWND combo = GetDlgItem(dialog, TRUST_LIST);
    char typed[BUF_PATH] = "", entry[BUF_PATH];
    GetWindowTextA(combo, typed, sizeof typed);
    // Brought into its listed form before the search, so that an address typed in a shorter form
    // still finds its existing item.
    options_dcc_trusted_entry(typed, entry);
    if (!entry[0]) {
        sound_error_beep(0);
        dcc_trust_clear_edit(dialog);
        return;
    }
    // Searches from the start and without regard to case. An entry already there is selected
    // instead of being added a second time.
    int at = (int)SendMessageA(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)entry);
    if (at == CB_ERR)
        at = (int)SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)entry);
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)at, 0);
    dcc_trust_clear_edit(dialog);
}

void dcc_trust_remove(HWND dialog)
{
    HWND combo = GetDlgItem(dialog, TRUST_LIST);
    const int at = (int)SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (at == CB_ERR) {
        sound_error_beep(0);
        dcc_trust_clear_edit(dialog);
        return;
    }
    SendMessageA(combo, CB_DELETESTRING, (WPARAM)at, 0);
    const int left = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
    // Selects the item that moved into the gap, or the new last one. Removing item 2 of three
    // leaves two items, so item 1 is selected; removing item 0 selects the new item 0.
    if (left > 0)
        SendMessageA(combo, CB_SETCURSEL, (WPARAM)(at < left ? at : left - 1), 0);
    dcc_trust_clear_edit(dialog);
}

// Replaces the working switches and list with what the dialog shows. The live filters do not
// change until the options dialog itself is applied.
void dcc_trust_ok(HWND dialog)
{
    DccOptionsWorking &w = dcc_options_working;
    w.trusted_only = dcc_checked(dialog, TRUST_ONLY);
    w.ask_untrusted = dcc_checked(dialog, TRUST_ASK);
    list_free(&w.trusted);
    HWND combo = GetDlgItem(dialog, TRUST_LIST);
    const int count = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        char text[BUF_PATH] = "", entry[BUF_PATH];
        // CB_GETLBTEXT takes no buffer size, so the length is asked first and an item that would
        // not fit is skipped.
        if (SendMessageA(combo, CB_GETLBTEXTLEN, (WPARAM)i, 0) >= (LRESULT)sizeof text)
            continue;
        SendMessageA(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)text);
        options_dcc_trusted_entry(text, entry);
        // Two items may come to the same entry once they are completed, so duplicates are dropped
        // again here.
        if (entry[0] && !dcc_options_listed(w.trusted, entry))
            if (TextLine *head = list_append(w.trusted, entry, 0))
                w.trusted = head;
    }
    EndDialog(dialog, 1);
}

INT_PTR QUIB_CALLBACK dlg_dcc_trusted_proc_impl(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        dcc_check(dialog, TRUST_ONLY, dcc_options_working.trusted_only);
        dcc_check(dialog, TRUST_ASK, dcc_options_working.ask_untrusted);
        dcc_trust_fill(dialog, dcc_options_working.trusted);
        dlg_place(dialog, 4);
        SetFocus(GetDlgItem(dialog, TRUST_LIST));
        // FALSE tells Windows that the procedure has set the focus itself; TRUE would move it to
        // the first control.
        return FALSE;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case TRUST_ADD:
            dcc_trust_add(dialog);
            return TRUE;
        case TRUST_REMOVE:
            dcc_trust_remove(dialog);
            return TRUE;
        case IDOK:
            dcc_trust_ok(dialog);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        case HELP:
            help_open(nullptr, nullptr, HELP_TOPIC);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// ---- Page 261: receive rules ---------------------------------------------------------------

HWND dcc_rules_list(HWND page)
{
    return GetDlgItem(page, RULES);
}

// Rebuilds the rows from dcc_rules. Each row holds its rule's text, which lv_get_text later
// returns to the edit and apply functions.
void dcc_rules_fill(HWND page)
{
    HWND list = dcc_rules_list(page);
    lv_reset(list);
    // A width of 0 means the columns do not exist yet, so they are made on the first fill only.
    if (!SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0)) {
        lv_insert_column(list, "Type", 0, 60);
        lv_insert_column(list, "Folder", 1, 100);
        lv_insert_column(list, "Data", 2, 0);
        lv_fit_columns(list, 1, !IsWindowVisible(list));
    }
    int have_default = 0;
    for (const TextLine *r = dcc_rules; r; r = r->next) {
        if (!r->text)
            continue;
        char masks[BUF_LINE];
        dcc_rule_field_into(r->text, DCC_RULE_MASKS, masks, sizeof masks);
        have_default = have_default || dcc_rule_is_default(masks);
    }
    // Without a stored default rule, one with the default folder is put in the first row.
    // dcc_rules_apply stores the rows as they stand, so OK makes this rule a real one.
    if (!have_default) {
        char folder[BUF_PATH], text[BUF_LINE];
        dcc_rule_default_folder(folder);
        snprintf(text, sizeof text, "defaultEXTDIR:%s", folder);
        lv_insert_entry(list, text, nullptr, -1, 1);
    }
    for (const TextLine *r = dcc_rules; r; r = r->next)
        if (r->text)
            lv_insert_entry(list, r->text, nullptr, -1, 1);
}

// Edits the rule of a row, or a new one when row is -1. The dialog works on a local copy, and the
// list view changes only when it ends with 1.
void dcc_rules_edit(HWND page, int row)
{
    HWND list = dcc_rules_list(page);
    DccRuleRun run = {};
    if (row >= 0) {
        char text[BUF_PATH];
        lv_get_text(list, row, text, 1);
        buf_copy(run.text, text);
        char masks[BUF_LINE];
        dcc_rule_field_into(run.text, DCC_RULE_MASKS, masks, sizeof masks);
        // The first row counts as the default rule whatever its masks say, in keeping with
        // dcc_rules_command, which neither moves nor removes it.
        run.is_default = row == 0 || dcc_rule_is_default(masks);
    }
    if (dlg_run_modal(page, 20, dlg_dcc_rule_proc, (LPARAM)&run) != 1)
        return;
    const int at = lv_insert_entry(list, run.text, nullptr, row, 1);
    if (at >= 0)
        lv_select(list, at);
}

// Works on the rows only; dcc_rules stays as it is until dcc_rules_apply. A selected row of -1
// means none.
void dcc_rules_command(HWND page, int id)
{
    HWND list = dcc_rules_list(page);
    const int row = lv_get_selected(list);
    const int count = lv_count(list);
    switch (id) {
    case RULE_ADD:
        dcc_rules_edit(page, -1);
        break;
    case RULE_EDIT:
        if (row < 0)
            sound_error_beep(0);
        else
            dcc_rules_edit(page, row);
        break;
    case RULE_REMOVE:
        // One test covers both no selection (-1) and the default rule in row 0.
        if (row <= 0)
            sound_error_beep(0);
        else
            lv_delete(list, row, 1);
        break;
    case RULE_UP:
        // The first item is the default rule: nothing moves above it.
        if (row <= 0) {
            // Row 1 falls through both branches: it is a proper choice but already as high as it
            // may go, so there is neither a move nor a beep.
            sound_error_beep(0);
        } else if (row > 1) {
            lv_swap_items(list, row, row - 1);
            lv_select(list, row - 1);
        }
        break;
    case RULE_DOWN:
        if (row <= 0) {
            sound_error_beep(0);
        } else if (row + 1 < count) {
            // The selection follows the moved rule, so repeated presses carry the same one further
            // down.
            lv_swap_items(list, row, row + 1);
            lv_select(list, row + 1);
        }
        break;
    }
}

// Makes the rows' order the rules' order, which is how the Up and Down buttons take effect.
// Writing the list to disk is left to dcc_rules_save at the end of dcc_page_apply.
void dcc_rules_apply(HWND page)
{
    HWND list = dcc_rules_list(page);
    const int count = lv_count(list);
    TextLine *rules = nullptr;
    for (int i = 0; i < count; i++) {
        char text[BUF_PATH];
        lv_get_text(list, i, text, 1);
        if (text[0])
            if (TextLine *head = list_append(rules, text, 0))
                rules = head;
    }
    // The old rules are freed only after the new list is complete.
    list_free(&dcc_rules);
    dcc_rules = rules;
}

// ---- Page 263: file-type filter ------------------------------------------------------------

// The typed text of combo 574 (a selection made just now counts before its edit shows it).
void dcc_type_typed(HWND page, char *out, int selection_change)
{
    HWND combo = GetDlgItem(page, TYPE_LIST);
    out[0] = 0;
    const int at = selection_change ? (int)SendMessageA(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
    // CB_GETLBTEXT takes no buffer size, so an item of BUF_LINE characters or more is not fetched;
    // the edit's text is taken instead, cut to the buffer.
    if (at != CB_ERR && SendMessageA(combo, CB_GETLBTEXTLEN, (WPARAM)at, 0) < BUF_LINE)
        SendMessageA(combo, CB_GETLBTEXT, (WPARAM)at, (LPARAM)out);
    else
        GetWindowTextA(combo, out, BUF_LINE);
}

// No selection reads as mode 0, which has no list.
int dcc_type_mode_shown(HWND page)
{
    const int at = options_combo_selection(page, TYPE_MODE);
    return at >= 0 && at <= 2 ? at : 0;
}

}  // namespace

// Gives the handler in the unnamed namespace a name with external linkage; dcc_rules_edit passes
// this one to dlg_run_modal.
INT_PTR QUIB_CALLBACK dlg_dcc_rule_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    return dlg_dcc_rule_proc_impl(dialog, message, wparam, lparam);
}

INT_PTR QUIB_CALLBACK dlg_dcc_trusted_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    return dlg_dcc_trusted_proc_impl(dialog, message, wparam, lparam);
}

// Add is open only for a word not yet listed and Remove only for a listed one, so at most one of
// them is enabled. In mode 0 there is no list and both are grey.
void dcc_ignore_page_update_buttons(HWND page)
{
    char typed[BUF_LINE], word[BUF_LINE];
    dcc_type_typed(page, typed, 0);
    options_dcc_type_word(typed, word);
    TextLine **list = dcc_options_type_list(dcc_page_type_mode);
    const int listed = list && word[0] && dcc_options_listed(*list, word);
    EnableWindow(GetDlgItem(page, TYPE_ADD), list && word[0] && !listed);
    EnableWindow(GetDlgItem(page, TYPE_REMOVE), listed);
}

// Shows the list of dcc_page_type_mode, not of the mode combo, so a caller that changes the mode
// has to set that variable first.
void dcc_ignore_page_fill_types(HWND page)
{
    HWND combo = GetDlgItem(page, TYPE_LIST);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    SetWindowTextA(combo, "");
    TextLine **list = dcc_options_type_list(dcc_page_type_mode);
    for (const TextLine *t = list ? *list : nullptr; t; t = t->next)
        if (t->text)
            SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)t->text);
    // Mode 0 has no list, so the combo is emptied and disabled.
    EnableWindow(combo, list != nullptr);
    dcc_ignore_page_update_buttons(page);
}

// Brings the working list of dcc_page_type_mode in line with the combo's items. In mode 0 it does
// nothing.
void dcc_ignore_page_read_types(HWND page)
{
    TextLine **list = dcc_options_type_list(dcc_page_type_mode);
    if (!list)
        return;
    // The combo sorts its items: the list keeps its own order for the types both hold.
    HWND combo = GetDlgItem(page, TYPE_LIST);
    const int count = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
    TextLine *shown = nullptr;
    for (int i = 0; i < count; i++) {
        char text[BUF_LINE] = "";
        if (SendMessageA(combo, CB_GETLBTEXTLEN, (WPARAM)i, 0) >= BUF_LINE)
            continue;
        SendMessageA(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)text);
        if (text[0])
            if (TextLine *head = list_append(shown, text, 0))
                shown = head;
    }
    // Built in two passes. With "*.zip", "*.exe" in the list and "*.avi", "*.zip" in the combo,
    // the first pass keeps "*.zip" and drops "*.exe", and the second appends "*.avi", giving
    // "*.zip", "*.avi".
    TextLine *read = nullptr;
    for (const TextLine *t = *list; t; t = t->next)
        if (t->text && dcc_options_listed(shown, t->text) && !dcc_options_listed(read, t->text))
            if (TextLine *head = list_append(read, t->text, 0))
                read = head;
    for (const TextLine *t = shown; t; t = t->next)
        if (!dcc_options_listed(read, t->text))
            if (TextLine *head = list_append(read, t->text, 0))
                read = head;
    list_free(&shown);
    // The old list is freed last, since the first pass walks it for the order.
    list_free(list);
    *list = read;
}

namespace {

// The working list is changed first and decides: an empty or listed word, or mode 0, ends in a
// beep with the combo untouched.
void dcc_type_add(HWND page)
{
    char typed[BUF_LINE], word[BUF_LINE];
    dcc_type_typed(page, typed, 0);
    options_dcc_type_word(typed, word);
    if (!dcc_options_type_add(dcc_page_type_mode, word)) {
        sound_error_beep(0);
        return;
    }
    HWND combo = GetDlgItem(page, TYPE_LIST);
    const int at = (int)SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)word);
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)at, 0);
    dcc_ignore_page_update_buttons(page);
}

// Takes the word out of the working list first, then out of the combo. Both searches ignore case,
// so "*.EXE" removes "*.exe".
void dcc_type_remove(HWND page)
{
    char typed[BUF_LINE], word[BUF_LINE];
    dcc_type_typed(page, typed, 0);
    options_dcc_type_word(typed, word);
    if (!dcc_options_type_remove(dcc_page_type_mode, word)) {
        sound_error_beep(0);
        return;
    }
    HWND combo = GetDlgItem(page, TYPE_LIST);
    const int at = (int)SendMessageA(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)word);
    if (at != CB_ERR)
        SendMessageA(combo, CB_DELETESTRING, (WPARAM)at, 0);
    SetWindowTextA(combo, "");
    dcc_ignore_page_update_buttons(page);
}

void dcc_type_mode_changed(HWND page)
{
    // Must run while dcc_page_type_mode still names the old mode. After the change, the items on
    // screen would be written into the other mode's list.
    dcc_ignore_page_read_types(page);
    dcc_page_type_mode = dcc_type_mode_shown(page);
    // The new mode goes into the working copy only; the live filter keeps its mode until the
    // commit.
    dcc_options_working.mode = dcc_page_type_mode;
    dcc_ignore_page_fill_types(page);
}

// The stored minutes pass through options_dcc_minutes first, so a value outside 1 to 360 is shown
// as 3.
void dcc_minutes_fill(HWND page)
{
    HWND combo = GetDlgItem(page, TYPE_MINUTES);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    const int minutes = options_dcc_minutes(option_get(OPT_DCC_IGNORE_MINUTES));
    int selected = -1, i = 0;
    for (int m : dcc_minutes_offered) {
        char text[16];
        snprintf(text, sizeof text, "%d", m);
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)text);
        if (m == minutes)
            selected = i;
        i++;
    }
    // A stored value the list does not offer is shown as one more item.
    if (selected < 0) {
        char text[16];
        snprintf(text, sizeof text, "%d", minutes);
        // For a stored 25 this adds a 25th item after the 24 offered and selects it, at index 24.
        selected = (int)SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)text);
    }
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)selected, 0);
}

// With no selection the text stays empty, atoi gives 0, and options_dcc_minutes turns that into 3.
int dcc_minutes_read(HWND page)
{
    HWND combo = GetDlgItem(page, TYPE_MINUTES);
    const int at = (int)SendMessageA(combo, CB_GETCURSEL, 0, 0);
    char text[16] = "";
    if (at != CB_ERR && SendMessageA(combo, CB_GETLBTEXTLEN, (WPARAM)at, 0) < (LRESULT)sizeof text)
        SendMessageA(combo, CB_GETLBTEXT, (WPARAM)at, (LPARAM)text);
    return options_dcc_minutes(atoi(text));
}

// ---- Page 262: file server -----------------------------------------------------------------

void dcc_fserve_home_button(HWND page)
{
    char folder[BUF_PATH] = "";
    if (dlg_read_path(page, FSERVE_HOME, folder) && folder[0]) {
        dlg_show_path(page, FSERVE_HOME, "");
        return;
    }
    dcc_rule_default_folder(dlg_file_folder);
    dlg_file_name[0] = 0;
    char title[BUF_LINE];
    if (!dlg_choose_file(page, 0, res_string(MSG_PICK_FOLDER, title), nullptr, 0) || !dlg_file_folder[0])
        return;
    char chosen[BUF_PATH], format[BUF_LINE], prompt[BUF_LINE], caption[BUF_LINE];
    // The choice is copied out of the shared chooser buffer, so the folder named in the question
    // is the one shown afterwards.
    buf_copy(chosen, dlg_file_folder);
    snprintf(prompt, sizeof prompt, res_string(MSG_FSERVE_ASK, format), chosen);
    // The folder is entered only when the question is answered with 1; any other answer leaves the
    // field empty.
    if (dlg_ask(page, res_string(MSG_FSERVE_ASK_TITLE, caption), prompt, nullptr, 4, 3, 0, 0, 0, 0) == 1)
        dlg_show_path(page, FSERVE_HOME, chosen);
}

// The same toggle for the welcome text, without a question. The chooser starts in the default
// receive folder with a *.txt filter.
void dcc_fserve_welcome_button(HWND page)
{
    char file[BUF_PATH] = "";
    if (dlg_read_path(page, FSERVE_WELCOME, file) && file[0]) {
        dlg_show_path(page, FSERVE_WELCOME, "");
        return;
    }
    dcc_rule_default_folder(dlg_file_folder);
    buf_copy(dlg_file_name, "*.txt");
    char title[BUF_LINE], chosen[BUF_PATH];
    if (dlg_choose_file(page, 1, res_string(MSG_PICK_FILE, title), nullptr, 0) && dlg_get_chosen_file(1, chosen) &&
        chosen[0])
        dlg_show_path(page, FSERVE_WELCOME, chosen);
}

void dcc_write_relative(const char *key, const char *path)
{
    // path_make_relative gets a copy, so the caller's setting keeps its absolute form while the
    // ini file holds the relative one. An empty path hands null to ini_write.
    char copy[BUF_PATH];
    buf_copy(copy, path);
    ini_write("fileserver", key, copy[0] ? path_make_relative(copy) : nullptr, settings_main_file);
}

// ---- OK and Apply --------------------------------------------------------------------------

void dcc_page_apply(HWND page)
{
    // 1 and 2: the filters and the rules.
    dcc_ignore_page_read_types(page);
    // Set after the types are read and before the commit, which takes its mode from the working
    // copy.
    dcc_options_working.mode = dcc_type_mode_shown(page);
    dcc_options_commit_filters(dcc_checked(page, TYPE_TIMED), dcc_minutes_read(page));
    dcc_rules_apply(page);

    // 3: every other control.
    option_set(OPT_DCC_SEND_REQUESTS, dcc_radio_value(page, dcc_get_radios));
    option_set(OPT_DCC_CHAT_REQUESTS, dcc_radio_value(page, dcc_chat_radios));
    const int exists = options_combo_selection(page, GET_EXISTS);
    // No selection, -1, is stored as 0, just as the init shows an out-of-range value as the first
    // choice.
    option_set(OPT_DCC_GET_TARGET_SWITCH, exists >= 0 && exists <= 3 ? exists : 0);
    for (const OptionsPageSwitch &s : dcc_page_switches)
        option_set(s.key, dcc_checked(page, s.id));
    // Every number passes its bounds on the way in, so the options hold corrected values even
    // though the edits accept any number.
    for (const DccPageNumber &n : dcc_page_numbers)
        option_set(n.key, options_dcc_bounded(n.id, dcc_number(page, n.id)));
    dcc_warn_store("dcc", dcc_checked(page, WARN_DCC));
    dcc_warn_store("fserve", dcc_checked(page, WARN_FSERVE));
    char path[BUF_PATH] = "";
    if (!dlg_read_path(page, FSERVE_HOME, path))
        path[0] = 0;
    if (path[0]) {
        // The live setting holds a full path with its trailing slash. An empty field is left
        // empty, since a slash alone would name a folder.
        path_make_absolute(path);
        path_add_trailing_slash(path);
    }
    buf_copy(settings_fserve_home, path);
    dcc_write_relative("homedir", settings_fserve_home);
    if (!dlg_read_path(page, FSERVE_WELCOME, path))
        path[0] = 0;
    // The welcome text is a file, so it is made absolute but gets no trailing slash.
    if (path[0])
        path_make_absolute(path);
    buf_copy(settings_fserve_welcome, path);
    dcc_write_relative("welcome", settings_fserve_welcome);

    // 4: the DCC server, started again on a new port or switch.
    DccServerSettings &d = dcc_server_settings;
    const int enabled = dcc_checked(page, SERVER_ON);
    const int port = dcc_number(page, SERVER_PORT) & 0xffff;
    // These four take effect without a restart; only the switch and the port decide about that
    // below.
    d.accept_files = dcc_checked(page, SERVER_FILES);
    d.accept_chats = dcc_checked(page, SERVER_CHATS);
    d.accept_fserve = dcc_checked(page, SERVER_FSERVE);
    d.resolve = dcc_checked(page, SERVER_RESOLVE);
    // The switch is brought to 0 or 1 before it is compared, so another nonzero value does not
    // pass for a change.
    if (enabled != (dcc_server_enabled ? 1 : 0) || port != d.port) {
        // Closed while the old switch and port are still in place. The start is posted rather than
        // called, after both new values are stored, and only when the server is on.
        dcc_server_close(0);
        dcc_server_enabled = enabled;
        d.port = port;
        if (enabled)
            irc_seam()->post(MSG_DCC_SERVER_START, 0, 0);
    }
    dcc_server_settings_save();
    dcc_rules_save();
    // Flushed after the file-server keys above have been written, so that they are included.
    ini_flush(settings_main_file);
    // The dialog ends after this step: the copies go with it.
    dcc_options_working_free();
}

}  // namespace

// Fills all pages at once, as they share this window. The working copies are loaded first because
// the type list and the mode combo are filled from them.
void dcc_options_page_init(HWND dialog)
{
    dcc_options_working_load();
    // 240
    dcc_check_radio(dialog, dcc_get_radios, option_get(OPT_DCC_SEND_REQUESTS));
    // A stored automatic accept is noted here, so clicking the button that is already on brings up
    // no warning.
    dcc_page_auto_shown = dcc_checked(dialog, GET_AUTO);
    dcc_check_radio(dialog, dcc_chat_radios, option_get(OPT_DCC_CHAT_REQUESTS));
    const int exists = option_get(OPT_DCC_GET_TARGET_SWITCH);
    options_fill_combo(dialog, GET_EXISTS, MSG_EXISTS_CHOICES, 4, exists >= 0 && exists <= 3 ? exists : 0);
    for (const OptionsPageSwitch &s : dcc_page_switches)
        dcc_check(dialog, s.id, option_get(s.key));
    // 260 and 262
    for (const DccPageNumber &n : dcc_page_numbers)
        SetDlgItemInt(dialog, n.id, (UINT)option_get(n.key), TRUE);
    dcc_check(dialog, WARN_DCC, settings_warn_dcc);
    dcc_check(dialog, WARN_FSERVE, settings_warn_fserve);
    dlg_show_path(dialog, FSERVE_HOME, settings_fserve_home);
    dlg_show_path(dialog, FSERVE_WELCOME, settings_fserve_welcome);
    // 261
    dcc_rules_fill(dialog);
    // 263
    options_fill_combo(dialog, TYPE_MODE, MSG_FILTER_MODES, 3, dcc_options_working.mode);
    // Has to be set before the types are filled, as the fill chooses its list by this variable.
    dcc_page_type_mode = dcc_options_working.mode;
    dcc_ignore_page_fill_types(dialog);
    dcc_check(dialog, TYPE_TIMED, option_get(OPT_DCC_IGNORE_TIMED));
    dcc_minutes_fill(dialog);
    // 264
    dcc_check(dialog, SERVER_ON, dcc_server_enabled);
    SetDlgItemInt(dialog, SERVER_PORT, (UINT)dcc_server_settings.port, FALSE);
    dcc_check(dialog, SERVER_FILES, dcc_server_settings.accept_files);
    dcc_check(dialog, SERVER_CHATS, dcc_server_settings.accept_chats);
    dcc_check(dialog, SERVER_FSERVE, dcc_server_settings.accept_fserve);
    dcc_check(dialog, SERVER_RESOLVE, dcc_server_settings.resolve);
}

// Most cases act on one notification code only, because the same control also reports focus and
// other changes under its id.
void dcc_options_page_command(HWND dialog, int id, int code)
{
    switch (id) {
    case IDOK:
    case 126:
        dcc_page_apply(dialog);
        return;
    case IDCANCEL:
        // Dropping the copies is all a cancel needs: the edited rules are only rows of the list
        // view, and the other controls have stored nothing yet.
        dcc_options_working_free();
        return;
    case GET_AUTO:
        if (code != BN_CLICKED || !dcc_checked(dialog, GET_AUTO))
            return;
        // The pages share one dialog, so each group keeps its radios apart itself.
        dcc_check_radio(dialog, dcc_get_radios, 1);
        if (dcc_page_auto_shown)
            return;
        // Automatic accept stays only if the warning ends with 1. Otherwise the group goes to ask,
        // not back to the earlier choice, so refusing after ignore was set leaves ask.
        if (dlg_run_modal(dialog, 800, dlg_dcc_autoget_warning_proc, 0) == 1) {
            dcc_page_auto_shown = 1;
        } else {
            dcc_check_radio(dialog, dcc_get_radios, 0);
            dcc_page_auto_shown = 0;
        }
        return;
    case GET_ASK:
    case GET_IGNORE:
        if (code == BN_CLICKED && dcc_checked(dialog, id)) {
            dcc_check_radio(dialog, dcc_get_radios, id == GET_ASK ? 0 : 2);
            // Leaving automatic clears the note, so choosing it again asks again.
            dcc_page_auto_shown = 0;
        }
        return;
    case CHAT_ASK:
    case CHAT_AUTO:
    case CHAT_IGNORE:
        if (code == BN_CLICKED && dcc_checked(dialog, id))
            dcc_check_radio(dialog, dcc_chat_radios, id == CHAT_ASK ? 0 : id == CHAT_AUTO ? 1 : 2);
        return;
    case GET_TRUSTED:
        // The trusted-sender dialog reads and writes the working copies itself, so its result
        // needs no handling here.
        if (code == BN_CLICKED)
            dlg_run_modal(dialog, 795, dlg_dcc_trusted_proc, 0);
        return;
    case RULE_ADD:
    case RULE_EDIT:
    case RULE_REMOVE:
    case RULE_UP:
    case RULE_DOWN:
        if (code == BN_CLICKED)
            dcc_rules_command(dialog, id);
        return;
    case FSERVE_HOME:
        if (code == BN_CLICKED)
            dcc_fserve_home_button(dialog);
        return;
    case FSERVE_WELCOME:
        if (code == BN_CLICKED)
            dcc_fserve_welcome_button(dialog);
        return;
    case TYPE_MODE:
        if (code == CBN_SELCHANGE)
            dcc_type_mode_changed(dialog);
        return;
    case TYPE_LIST:
        if (code == CBN_EDITCHANGE) {
            dcc_ignore_page_update_buttons(dialog);
        } else if (code == CBN_SELCHANGE) {
            char typed[BUF_LINE];
            dcc_type_typed(dialog, typed, 1);
            // CBN_SELCHANGE arrives before the edit part shows the chosen item. The text is
            // therefore written by hand, so that the button update on the next line reads the new
            // word and not the old one.
            SetDlgItemTextA(dialog, TYPE_LIST, typed);
            dcc_ignore_page_update_buttons(dialog);
        }
        return;
    case TYPE_ADD:
        if (code == BN_CLICKED)
            dcc_type_add(dialog);
        return;
    case TYPE_REMOVE:
        if (code == BN_CLICKED)
            dcc_type_remove(dialog);
        return;
    }
}
