// The address book's Nick colours page and its rule dialog. The page's lines are the stored
// rule texts, each drawn as its description in its own colour; they become the rules only at
// the book's OK.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/resstr.h"
#include "dialogs/abook.h"
#include "dialogs/abook_cnick.h"
#include "dialogs/abook_listbox.h"
#include "dialogs/optdialogs.h"
#include "dialogs/runner.h"
#include "dialogs/services.h"
#include "display/cnick.h"
#include "display/colour.h"
#include "irc/services.h"
#include "media/services.h"
#include "app/winopts.h"
#include "win/desktop.h"

namespace {

// Edits an ordered list of coloured-nick rules as plain text. Filling the page turns each
// CnickRule into a line whose item data is its colour. Adding and editing pass one line buffer
// through a modal rule dialog, which sets its controls from the text and writes new text back at
// OK. Applying hands the lines over in list order, provided cp_modified says that something
// changed. The page has to be filled before it is applied, because filling is what ties that flag
// to the lines in the box.
enum {
    CP_LIST = 225,
    CP_ADD = 226,
    CP_EDIT = 227,
    CP_REMOVE = 228,
    CP_UP = 229,
    CP_DOWN = 230,
    CP_ENABLE = 231,
    // Rule dialog.
    CR_COLOUR = 101,
    CR_METHOD = 102,
    CR_USE_MASK = 103,
    CR_MASK = 104,
    CR_USE_MODES = 105,
    CR_MODES = 106,
    CR_USE_LEVELS = 107,
    CR_LEVELS = 108,
    CR_ANY_MODE = 109,
    CR_NO_MODE = 110,
    CR_LIST_FIRST = 111,  // ignore, op, voice, protect, notify: 111-115
    CR_IDLE = 116,
    CR_HELP_TOPIC = 690,
    CR_STR_EDIT_CAPTION = 1341,
    CR_TEXT_MAX = 256,
};

// Set while the dialog fills its boxes, so that their change notices do not touch the switches.
int cr_filling = 0;
// Set once the page's lines differ from the rules they were filled from: only then does OK
// rebuild and save the rules.
int cp_modified = 0;

void cr_check(HWND dialog, int id, int on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

int cr_checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// Empty text means a new rule. On 0 the dialog procedure beeps and ends the dialog, so cp_run
// reports it like a cancel.
int cr_init(HWND dialog, const char *text)
{
    if (!conn_is_valid(abook_dialog_conn))
        return 0;
    HWND colour = GetDlgItem(dialog, CR_COLOUR);
    // Each item is a bare number passed where a string pointer normally goes. That needs an
    // owner-drawn combo without CBS_HASSTRINGS, which keeps the value as item data. Item 0 is no
    // colour and items 1 to 16 are palette colours 0 to 15.
    for (int i = 0; i <= 16; i++)
        SendMessageA(colour, CB_ADDSTRING, 0, (LPARAM)i);
    char caption[BUF_LINE];
    for (int id : {217, 218, 219})
        SendDlgItemMessageA(dialog, CR_METHOD, CB_ADDSTRING, 0, (LPARAM)res_string(id, caption));
    for (const char *idle : {"never", "10", "20", "30", "40", "50", "60"})
        SendDlgItemMessageA(dialog, CR_IDLE, CB_ADDSTRING, 0, (LPARAM)idle);
    // EM_LIMITTEXT restricts typing but does not cut the texts set from the form below.
    for (int id : {CR_MASK, CR_MODES, CR_LEVELS})
        SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, CR_TEXT_MAX, 0);
    // Zeroed, so a new rule starts without criteria, with colour item 0 (none) and method 0
    // (both).
    AbookCnickForm form{};
    // Setting the edit texts raises EN_CHANGE while this function is still running, and cr_edited
    // then returns at once. The early return below clears the flag too, because it outlives the
    // dialog.
    cr_filling = 1;
    if (text[0]) {
        if (!abook_cnick_form_read(text, &form)) {
            cr_filling = 0;
            return 0;
        }
        SetWindowTextA(dialog, res_string(CR_STR_EDIT_CAPTION, caption));
    } else {
        // A new rule offers the server's prefix symbols without using them.
        buf_copy(form.modes, abook_dialog_conn->prefix_symbols);
    }
    SetDlgItemTextA(dialog, CR_MASK, form.mask);
    SetDlgItemTextA(dialog, CR_MODES, form.modes);
    SetDlgItemTextA(dialog, CR_LEVELS, form.levels);
    cr_check(dialog, CR_USE_MASK, form.use_mask);
    cr_check(dialog, CR_USE_MODES, form.use_modes);
    cr_check(dialog, CR_USE_LEVELS, form.use_levels);
    cr_check(dialog, CR_ANY_MODE, form.any_mode);
    cr_check(dialog, CR_NO_MODE, form.no_mode);
    // Bit i belongs to control 111 + i: a list_bits of 6 ticks 112 and 113, op and voice.
    for (int i = 0; i < 5; i++)
        cr_check(dialog, CR_LIST_FIRST + i, form.list_bits & (1 << i));
    // An index of -1, here or for the method, leaves the combo with nothing selected.
    SendMessageA(colour, CB_SETCURSEL, (WPARAM)form.colour_item, 0);
    SendDlgItemMessageA(dialog, CR_METHOD, CB_SETCURSEL, (WPARAM)form.method, 0);
    // Setting the text lets an idle time outside the presets appear. Without one, item 0 is
    // chosen, which is "never" as long as the combo does not sort its strings.
    if (form.idle[0])
        SetDlgItemTextA(dialog, CR_IDLE, form.idle);
    else
        SendDlgItemMessageA(dialog, CR_IDLE, CB_SETCURSEL, 0, 0);
    cr_filling = 0;
    return 1;
}

// The reverse of cr_init. The buffer must hold BUF_LINE bytes, as those of cp_add and cp_edit do.
// Each criterion's text is read even when its switch is off; the form carries the two separately.
void cr_ok(HWND dialog, char *text)
{
    AbookCnickForm form{};
    form.use_mask = cr_checked(dialog, CR_USE_MASK);
    GetDlgItemTextA(dialog, CR_MASK, form.mask, sizeof form.mask);
    form.use_modes = cr_checked(dialog, CR_USE_MODES);
    GetDlgItemTextA(dialog, CR_MODES, form.modes, sizeof form.modes);
    form.use_levels = cr_checked(dialog, CR_USE_LEVELS);
    GetDlgItemTextA(dialog, CR_LEVELS, form.levels, sizeof form.levels);
    form.any_mode = cr_checked(dialog, CR_ANY_MODE);
    form.no_mode = cr_checked(dialog, CR_NO_MODE);
    // Ignore and protect ticked give 1 | 8 = 9.
    for (int i = 0; i < 5; i++)
        if (cr_checked(dialog, CR_LIST_FIRST + i))
            form.list_bits |= 1 << i;
    // With nothing selected CB_GETCURSEL answers CB_ERR, which is -1, the form's own value for
    // that case.
    form.colour_item = (int)SendDlgItemMessageA(dialog, CR_COLOUR, CB_GETCURSEL, 0, 0);
    form.method = (int)SendDlgItemMessageA(dialog, CR_METHOD, CB_GETCURSEL, 0, 0);
    GetDlgItemTextA(dialog, CR_IDLE, form.idle, sizeof form.idle);
    abook_cnick_form_text(&form, text, BUF_LINE);
}

// A criterion's box and its switch go together; modes and any mode exclude each other.
void cr_edited(HWND dialog, int box)
{
    if (cr_filling)
        return;
    // Each switch has the ID just before its box: 104 - 1 = 103 for the mask, 106 - 1 = 105 for
    // the modes. Renumbering one of the pair would tick the wrong control.
    const int use = box - 1;
    cr_check(dialog, use, GetWindowTextLengthA(GetDlgItem(dialog, box)) > 0);
    // CheckDlgButton sends no BN_CLICKED to the dialog, so the exclusion made in WM_COMMAND has to
    // be repeated here.
    if (box == CR_MODES && GetWindowTextLengthA(GetDlgItem(dialog, box)) > 0)
        cr_check(dialog, CR_ANY_MODE, 0);
}

INT_PTR QUIB_CALLBACK dlg_cnick_rule(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (dlg_end_on_cancel(dialog, message, wparam))
        return TRUE;
    switch (message) {
    case WM_INITDIALOG:
        // The caller's text buffer is kept here until OK writes to it, so it has to outlive the
        // modal run.
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        if (!cr_init(dialog, (const char *)lparam)) {
            sound_error_beep(0);
            EndDialog(dialog, 0);
            return TRUE;
        }
        dlg_place(dialog, 4);
        return TRUE;
    case WM_ACTIVATE:
        help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, CR_HELP_TOPIC);
        return FALSE;
    // Windows sends this while the combo is being created, before WM_INITDIALOG, so nothing set up
    // by cr_init can be used here.
    case WM_MEASUREITEM: {
        MEASUREITEMSTRUCT *m = (MEASUREITEMSTRUCT *)lparam;
        if (m->CtlID != CR_COLOUR)
            return FALSE;
        m->itemHeight = (UINT)abook_list_item_height(dialog);
        // A dialog procedure passes a message's result through DWLP_MSGRESULT; its own TRUE just
        // says that the message was handled.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *d = (const DRAWITEMSTRUCT *)lparam;
        if (d->CtlID != CR_COLOUR)
            return FALSE;
        dlg_draw_colour_item(d, 1, HS_FDIAGONAL);
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wparam), code = HIWORD(wparam);
        if ((id == CR_MASK || id == CR_MODES || id == CR_LEVELS) && code == EN_CHANGE) {
            cr_edited(dialog, id);
            return TRUE;
        }
        // With automatic check boxes the tick has already changed when the click arrives. Ticking
        // one of the pair therefore clears the other, while unticking leaves the other alone.
        if (code == BN_CLICKED && id == CR_USE_MODES && cr_checked(dialog, CR_USE_MODES))
            cr_check(dialog, CR_ANY_MODE, 0);
        else if (code == BN_CLICKED && id == CR_ANY_MODE && cr_checked(dialog, CR_ANY_MODE))
            cr_check(dialog, CR_USE_MODES, 0);
        else if (id == IDOK) {
            // The text is written before the dialog ends, so the caller finds the new rule in its
            // buffer once cp_run answers 1.
            cr_ok(dialog, (char *)GetWindowLongPtrA(dialog, DWLP_USER));
            EndDialog(dialog, 1);
        }
        return TRUE;
    }
    }
    return FALSE;
}

// ---- The page ------------------------------------------------------------------------------

LRESULT cp_send(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    return SendDlgItemMessageA(dialog, CP_LIST, message, wparam, lparam);
}

// LB_GETSELCOUNT answers -1 for a single-selection list, which would keep Edit, Up, Down and
// Remove disabled; the list box has to allow multiple selection.
void cp_update_buttons(HWND dialog)
{
    const int selected = (int)cp_send(dialog, LB_GETSELCOUNT, 0, 0);
    EnableWindow(GetDlgItem(dialog, CP_ADD), TRUE);
    for (int id : {CP_EDIT, CP_UP, CP_DOWN})
        EnableWindow(GetDlgItem(dialog, id), selected == 1);
    EnableWindow(GetDlgItem(dialog, CP_REMOVE), selected >= 1);
}

// Any result but the 1 of the OK branch counts as cancelled. The text is then as it was passed in,
// since cr_ok alone writes to it.
int cp_run(HWND dialog, char *text)
{
    return dlg_run_modal(dialog, 656, dlg_cnick_rule, (LPARAM)text) == 1;
}

// The common end of a change to the lines. A negative item leaves the selection alone. A caller
// that merely loads lines must clear cp_modified afterwards.
void cp_changed(HWND dialog, int item)
{
    if (item >= 0)
        abook_list_select_only(dialog, CP_LIST, item);
    listbox_update_extent(dialog, CP_LIST, 6);
    cp_update_buttons(dialog);
    cp_modified = 1;
}

void cp_add(HWND dialog)
{
    char text[BUF_LINE] = "";
    if (!cp_run(dialog, text))
        return;
    const LRESULT item = cp_send(dialog, LB_ADDSTRING, 0, (LPARAM)text);
    // Both LB_ERR (-1) and LB_ERRSPACE (-2) are negative.
    if (item < 0) {
        sound_error_beep(0);
        return;
    }
    // Adding a string sets no item data, and abook_cnick_draw takes the line's colour from there.
    cp_send(dialog, LB_SETITEMDATA, (WPARAM)item, abook_cnick_line_colour(text));
    cp_changed(dialog, (int)item);
}

void cp_edit(HWND dialog)
{
    const int item = abook_list_single(dialog, CP_LIST);
    char text[BUF_LINE];
    if (item < 0 || !abook_list_text(dialog, CP_LIST, item, text) || !cp_run(dialog, text))
        return;
    // The old line goes only once the new one is in: a list that refuses it keeps the old rule.
    if (cp_send(dialog, LB_INSERTSTRING, (WPARAM)item, (LPARAM)text) < 0) {
        sound_error_beep(0);
        return;
    }
    cp_send(dialog, LB_SETITEMDATA, (WPARAM)item, abook_cnick_line_colour(text));
    cp_send(dialog, LB_DELETESTRING, (WPARAM)item + 1, 0);
    cp_changed(dialog, item);
}

}  // namespace

void abook_cnick_fill(HWND dialog)
{
    cp_send(dialog, LB_RESETCONTENT, 0, 0);
    char text[BUF_LINE];
    for (CnickRule *rule = cnick_rules; rule; rule = rule->next) {
        cnick_format(rule, text, sizeof text);
        const LRESULT item = cp_send(dialog, LB_ADDSTRING, 0, (LPARAM)text);
        if (item >= 0)
            cp_send(dialog, LB_SETITEMDATA, (WPARAM)item, rule->colour);
    }
    CheckDlgButton(dialog, CP_ENABLE, option_get(OPT_CNICK_ON) ? BST_CHECKED : BST_UNCHECKED);
    cp_changed(dialog, cp_send(dialog, LB_GETCOUNT, 0, 0) > 0 ? 0 : -1);
    // Cleared after cp_changed, which has just set it. The other way round, OK would rebuild and
    // save rules without an edit.
    cp_modified = 0;
}

// Answers 1 for the page's list and buttons even when the notice calls for no action, and 0 for
// other IDs. The enable box gets 0 as well; its state is read in abook_cnick_apply.
int abook_cnick_command(HWND dialog, int id, int code)
{
    switch (id) {
    case CP_LIST:
        // A double click posts the Edit button's click, so the modal dialog opens after the list
        // box has finished its own notice. A disabled Edit button, meaning not exactly one
        // selected line, blocks it.
        if (code == LBN_SELCHANGE)
            cp_update_buttons(dialog);
        else if (code == LBN_DBLCLK && IsWindowEnabled(GetDlgItem(dialog, CP_EDIT)))
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(CP_EDIT, BN_CLICKED), (LPARAM)GetDlgItem(dialog, CP_EDIT));
        return 1;
    case CP_ADD:
        if (code == BN_CLICKED)
            cp_add(dialog);
        return 1;
    case CP_EDIT:
        if (code == BN_CLICKED)
            cp_edit(dialog);
        return 1;
    case CP_REMOVE:
        if (code == BN_CLICKED && cp_send(dialog, LB_GETSELCOUNT, 0, 0) > 0) {
            abook_list_remove_selected(dialog, CP_LIST);
            cp_changed(dialog, -1);
        }
        return 1;
    case CP_UP:
    case CP_DOWN:
        // Moving changes no line's width, so the extent is left as it is. A move that answers 0
        // does not mark the page as modified.
        if (code == BN_CLICKED && abook_list_move(dialog, CP_LIST, id == CP_UP ? -1 : 1)) {
            cp_update_buttons(dialog);
            cp_modified = 1;
        }
        return 1;
    }
    return 0;
}

int abook_cnick_draw(const DRAWITEMSTRUCT *d)
{
    if (d->CtlID != CP_LIST)
        return 0;
    // An empty list box that gets the focus is drawn with item -1: there is no line to fetch, but
    // the message is still handled.
    if (d->itemID == (UINT)-1)
        return 1;
    char text[BUF_LINE], shown[BUF_LINE] = "";
    if (abook_list_text(GetParent(d->hwndItem), CP_LIST, (int)d->itemID, text))
        cnick_describe(text, shown, sizeof shown);
    // A value of 4 draws in palette colour 4, while 99, or anything else outside 0 to 15, falls
    // back to the list's text colour.
    const int colour = (int)d->itemData;
    abook_list_draw_line(d, shown, colour_rgb(colour >= 0 && colour <= 15 ? (uint32_t)colour : COLOUR_LISTBOX_TEXT_VALUE));
    return 1;
}

void abook_cnick_apply(HWND dialog)
{
    // Stored before the cp_modified test, because ticking the box does not set that flag.
    option_set(OPT_CNICK_ON, IsDlgButtonChecked(dialog, CP_ENABLE) == BST_CHECKED);
    if (!cp_modified)
        return;
    cp_modified = 0;
    std::vector<std::string> lines;
    char text[BUF_LINE];
    for (int i = 0, n = (int)cp_send(dialog, LB_GETCOUNT, 0, 0); i < n; i++)
        if (abook_list_text(dialog, CP_LIST, i, text))
            lines.push_back(text);
    // The pointers are taken once lines is complete. Collected in the loop above, they could
    // dangle as soon as the vector grew and moved its strings.
    std::vector<const char *> texts;
    for (const std::string &l : lines)
        texts.push_back(l.c_str());
    abook_cnick_apply_lines(texts.data(), (int)texts.size());
}
