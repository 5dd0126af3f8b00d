// The address book's Notify page and its entry dialog. Each list-view row keeps its whole
// entry in the hidden last column; the connections' lists are rebuilt from the rows only at
// the book's OK.
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/sysutil.h"
#include "dialogs/abook.h"
#include "dialogs/abook_notify.h"
#include "dialogs/highlight.h"
#include "dialogs/listview.h"
#include "dialogs/runner.h"
#include "dialogs/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "win/desktop.h"
#include "win/window.h"

namespace {

// Drives the Notify page, its entry dialog 661 and its settings dialog 662. abook_notify_fill has
// to run first: it loads the rows from the book's connection, copies the switches and default
// sounds, and clears np_modified. The entry dialog writes through ne_store straight into the
// page's list, while the settings dialog writes only to the copies. abook_notify_apply finally
// stores the copies and passes the row texts, with the two change flags, to
// abook_notify_apply_rows.
enum {
    NP_ENABLE = 180,
    NP_LIST = 181,
    NP_ADD = 182,
    NP_EDIT = 183,
    NP_REMOVE = 184,
    NP_SETTINGS = 185,
    // Entry dialog.
    NE_NICK = 101,
    NE_NOTE = 102,
    // The four sound ids must stay consecutive, as button, test, button, test, because
    // notify_sound_dialog_message works out their roles from the distance to the first.
    NE_ONLINE = 103,
    NE_ONLINE_TEST = 104,
    NE_OFFLINE = 105,
    NE_OFFLINE_TEST = 106,
    NE_WHOIS = 107,
    NE_DEFAULTS = 108,
    NE_NETWORKS = 109,
    NE_HELP_TOPIC = 200,
    NE_STR_EDIT_CAPTION = 220,
    NE_TEXT_MAX = 256,
    // Settings dialog: switches 101-105, the default sounds' buttons and their test buttons.
    NS_FIRST_SWITCH = 101,
    // Same consecutive layout as the entry dialog's sound ids, for the same shared handler. The
    // numbers may overlap with the NE_ ids because they belong to a different dialog.
    NS_ONLINE = 106,
    NS_ONLINE_TEST = 107,
    NS_OFFLINE = 108,
    NS_OFFLINE_TEST = 109,
};

// Set when a row is stored or removed, cleared on fill and apply. It decides whether the
// connections' lists are rebuilt; changes in the settings dialog do not touch it.
int np_modified = 0;
// The enable switch as it was at fill time, so that apply can tell whether it changed.
int np_enable_before = 0;

// The settings dialog edits copies of the switches and default sounds, taken when the book
// opens; they become the settings only at the book's OK.
const OptionKey np_switches[5] = {OPT_NOTIFY_WINDOW_SWITCH_2, OPT_NOTIFY_PRESENCE_SWITCH, OPT_NOTIFY_PRESENCE_SWITCH_2,
                                  OPT_NOTIFY_DISPLAY_SWITCH_1, OPT_NOTIFY_DISPLAY_SWITCH_2};
// Entry i belongs to np_switches[i] and to check box NS_FIRST_SWITCH + i, so the three must keep
// the same order.
int np_switch_copy[5];
// Index 0 is the online sound, index 1 the offline one.
char np_sound_copy[2][BUF_PATH];

HWND np_list(HWND dialog) { return GetDlgItem(dialog, NP_LIST); }

// Sizes the columns; a list on a page not shown is measured shown and hidden again, a shown
// one stays shown. "Shown" is the list's own bit: the book may not be on screen yet.
void np_fit_columns(HWND list) { lv_fit_columns(list, 2, !(GetWindowLongA(list, GWL_STYLE) & WS_VISIBLE)); }

void np_update_buttons(HWND dialog)
{
    const int selected = lv_get_selected(np_list(dialog)) >= 0;
    EnableWindow(GetDlgItem(dialog, NP_EDIT), selected);
    EnableWindow(GetDlgItem(dialog, NP_REMOVE), selected);
}

// The row's entry text: 1 when there is one.
int np_row_text(HWND dialog, int row, char *out) { return lv_get_entry(np_list(dialog), row, out) && out[0]; }

void ne_init(HWND dialog, int edit)
{
    // The parent window is taken to be the Notify page, whose list holds the row being edited.
    HWND page = GetParent(dialog);
    for (int id : {NE_NICK, NE_NOTE, NE_NETWORKS})
        SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, NE_TEXT_MAX, 0);
    // Both buttons start without a sound, which is how they stay when a new entry is added.
    sound_button_show(dialog, NE_ONLINE, "");
    sound_button_show(dialog, NE_OFFLINE, "");
    dlg_set_button_icon(dialog, NE_ONLINE_TEST, 2);
    dlg_set_button_icon(dialog, NE_OFFLINE_TEST, 2);
    char text[BUF_LINE];
    const int row = lv_get_selected(np_list(page));
    // When adding, or when the selected row has no text, the fields stay blank and the caption is
    // left as it was.
    if (edit && row >= 0 && np_row_text(page, row, text)) {
        char caption[BUF_LINE];
        SetWindowTextA(dialog, res_string(NE_STR_EDIT_CAPTION, caption));
        AbookNotifyRow parts;
        abook_notify_split(text, &parts);
        SetDlgItemTextA(dialog, NE_NETWORKS, parts.networks);
        CheckDlgButton(dialog, NE_DEFAULTS, parts.default_sounds ? BST_CHECKED : BST_UNCHECKED);
        sound_button_show(dialog, NE_OFFLINE, parts.offline);
        sound_button_show(dialog, NE_ONLINE, parts.online);
        SetDlgItemTextA(dialog, NE_NOTE, parts.note);
        CheckDlgButton(dialog, NE_WHOIS, parts.whois ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemTextA(dialog, NE_NICK, parts.nick);
    }
    dlg_place(dialog, 4);
}

// The choice on a sound button as stored text: "beep", the chosen path, or "" for none.
void ns_store_sound(HWND dialog, int button, char (&sound)[BUF_PATH])
{
    char path[BUF_PATH];
    const int kind = sound_button_choice(dialog, button, path);
    // Kind 1 is the beep and kind 2 a file; for other kinds the stored sound becomes empty and
    // path is not read.
    buf_copy(sound, kind == 1 ? "beep" : kind == 2 ? path : "");
}

// OK of the entry dialog: the row replaces the edited one and any row of the same nick.
int ne_store(HWND dialog, int edit)
{
    HWND page = GetParent(dialog);
    HWND list = np_list(page);
    AbookNotifyRow row{};
    char typed[BUF_NAME];
    GetDlgItemTextA(dialog, NE_NICK, typed, sizeof typed);
    abook_first_word(typed, row.nick, sizeof row.nick);
    GetDlgItemTextA(dialog, NE_NOTE, row.note, sizeof row.note);
    row.has_note = 1;
    row.whois = IsDlgButtonChecked(dialog, NE_WHOIS) == BST_CHECKED;
    row.default_sounds = IsDlgButtonChecked(dialog, NE_DEFAULTS) == BST_CHECKED;
    ns_store_sound(dialog, NE_ONLINE, row.online);
    ns_store_sound(dialog, NE_OFFLINE, row.offline);
    GetDlgItemTextA(dialog, NE_NETWORKS, typed, sizeof typed);
    abook_notify_networks(typed, row.networks, sizeof row.networks);
    char text[BUF_LINE];
    // Without a nick the function leaves before the list is touched, so the caller can beep and
    // keep the dialog open.
    if (!abook_notify_row_text(&row, text, sizeof text))
        return 0;
    // The edited row goes first, so the search below can only meet other rows, and a changed nick
    // does not leave the old row behind.
    if (edit && lv_get_selected(list) >= 0)
        lv_delete(list, lv_get_selected(list), 0);
    // Looks for the nick as typed, then for the part before '!'. Storing "joe!x" thus replaces a
    // row "joe!x" or, failing that, a row "joe".
    int same = lv_find_text(list, row.nick);
    if (same < 0) {
        char bare[BUF_NAME];
        buf_copy(bare, row.nick);
        if (char *bang = std::strchr(bare, '!'))
            *bang = 0;
        same = lv_find_text(list, bare);
    }
    if (same >= 0)
        lv_delete(list, same, 0);
    const int at = lv_insert_entry(list, text, nullptr, -1, 2);
    lv_sort(list);
    // Sorting may have moved the new row, so it is looked up again by nick; at, the index from
    // before the sort, is only the fallback.
    lv_select(list, lv_find_text(list, row.nick) >= 0 ? lv_find_text(list, row.nick) : at);
    np_fit_columns(list);
    np_update_buttons(page);
    np_modified = 1;
    return 1;
}

// What both notify dialogs do alike: their online and offline sound buttons, each followed by
// its test button in id order from `first`, and their help topic. 1 when the message was theirs,
// with the procedure's answer in *result.
int notify_sound_dialog_message(HWND dialog, UINT message, WPARAM wparam, int first, INT_PTR *result)
{
    *result = FALSE;
    switch (message) {
    // Takes back the icons that both dialogs put on their test buttons in WM_INITDIALOG. The
    // answer stays FALSE here and for WM_ACTIVATE, so the dialog manager still does its default
    // work.
    case WM_DESTROY:
        dlg_set_button_icon(dialog, first + 1, 0);
        dlg_set_button_icon(dialog, first + 3, 0);
        return 1;
    case WM_ACTIVATE:
        help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, NE_HELP_TOPIC);
        return 1;
    case WM_COMMAND: {
        const int id = LOWORD(wparam);
        // Clicks outside the four ids are declined, which lets the calling procedure go on to its
        // own IDOK case.
        if (HIWORD(wparam) != BN_CLICKED || id < first || id > first + 3)
            return 0;
        // With first 103, ids 103 and 105 step through the choices, while 104 tests the choice of
        // 103 and 106 that of 105.
        if ((id - first) % 2 == 0)
            sound_button_cycle(dialog, id);
        else
            sound_button_test(dialog, id - 1);
        *result = TRUE;
        return 1;
    }
    }
    return 0;
}

INT_PTR QUIB_CALLBACK dlg_notify_entry(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (dlg_end_on_cancel(dialog, message, wparam))
        return TRUE;
    INT_PTR answer;
    if (notify_sound_dialog_message(dialog, message, wparam, NE_ONLINE, &answer))
        return answer;
    switch (message) {
    case WM_INITDIALOG:
        // The edit flag arrives only with WM_INITDIALOG, so it is kept in the window for the later
        // IDOK.
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        ne_init(dialog, (int)lparam);
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wparam) != BN_CLICKED)
            return FALSE;
        switch (LOWORD(wparam)) {
        case IDOK:
            // A refused entry returns without EndDialog, so the typed fields remain for
            // correction.
            if (!ne_store(dialog, (int)GetWindowLongPtrA(dialog, DWLP_USER))) {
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

INT_PTR QUIB_CALLBACK dlg_notify_settings(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    if (dlg_end_on_cancel(dialog, message, wparam))
        return TRUE;
    INT_PTR answer;
    if (notify_sound_dialog_message(dialog, message, wparam, NS_ONLINE, &answer))
        return answer;
    switch (message) {
    case WM_INITDIALOG:
        // Shows the copies, not the stored options, so reopening the dialog before the book's OK
        // brings back the choices made earlier.
        for (int i = 0; i < 5; i++)
            CheckDlgButton(dialog, NS_FIRST_SWITCH + i, np_switch_copy[i] ? BST_CHECKED : BST_UNCHECKED);
        sound_button_show(dialog, NS_ONLINE, np_sound_copy[0]);
        sound_button_show(dialog, NS_OFFLINE, np_sound_copy[1]);
        dlg_set_button_icon(dialog, NS_ONLINE_TEST, 2);
        dlg_set_button_icon(dialog, NS_OFFLINE_TEST, 2);
        dlg_place(dialog, 4);
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wparam) != BN_CLICKED)
            return FALSE;
        switch (LOWORD(wparam)) {
        case IDOK:
            // The copies change only on OK, so cancelling leaves them alone. No change flag is
            // needed, because abook_notify_apply writes the copies each time.
            for (int i = 0; i < 5; i++)
                np_switch_copy[i] = IsDlgButtonChecked(dialog, NS_FIRST_SWITCH + i) == BST_CHECKED;
            ns_store_sound(dialog, NS_ONLINE, np_sound_copy[0]);
            ns_store_sound(dialog, NS_OFFLINE, np_sound_copy[1]);
            EndDialog(dialog, 1);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// The row of the nick selected in the notify-list window (its line's first word, cut at
// '!'), or 0 when that window is closed, has no selection or the nick has no row.
int np_first_row(HWND list)
{
    Window *notify = win_find_by_kind(WIN_KIND_NOTIFY, nullptr);
    HWND lines = notify ? notify->listHwnd : nullptr;
    if (!lines || !IsWindow(lines))
        return 0;
    // When there is no current line, the first selected one is asked for instead. A
    // single-selection list answers LB_GETSELITEMS with LB_ERR, which ends in row 0.
    int item = (int)SendMessageA(lines, LB_GETCURSEL, 0, 0);
    if (item < 0 && SendMessageA(lines, LB_GETSELITEMS, 1, (LPARAM)&item) != 1)
        return 0;
    char text[BUF_LINE], nick[BUF_NAME];
    // The length is checked before the text is fetched, because LB_GETTEXT takes no buffer size;
    // the longest line accepted still leaves room for the terminator.
    const LRESULT length = SendMessageA(lines, LB_GETTEXTLEN, (WPARAM)item, 0);
    if (length == LB_ERR || length >= (LRESULT)sizeof text || SendMessageA(lines, LB_GETTEXT, (WPARAM)item, (LPARAM)text) == LB_ERR)
        return 0;
    abook_first_word(text, nick, sizeof nick);
    if (char *bang = std::strchr(nick, '!'))
        *bang = 0;
    // An empty nick is not searched for, and a failed search falls back to row 0.
    const int row = nick[0] ? lv_find_text(list, nick) : -1;
    return row >= 0 ? row : 0;
}

}  // namespace

void abook_notify_fill(HWND dialog)
{
    HWND list = np_list(dialog);
    int column = 0;
    for (const char *title : {"Nick", "Network", "Note", "Data"})
        lv_insert_column(list, title, column++, 50);
    lv_disable_header(list);
    lv_reset(list);
    ServerConnection *conn = abook_dialog_conn;
    // The connection is checked before its list is walked; without a valid one the page starts
    // with no rows.
    if (conn_is_valid(conn))
        for (NotifyEntry *e = conn->notify_list; e; e = e->next) {
            char text[BUF_LINE];
            // The entry goes through its row text and back to get the nick without the "+", in the
            // form the list search uses.
            abook_notify_entry_text(e, text, sizeof text);
            AbookNotifyRow row;
            abook_notify_split(text, &row);
            char bare[BUF_NAME];
            buf_copy(bare, row.nick);
            if (char *bang = std::strchr(bare, '!'))
                *bang = 0;
            // The first entry for a nick wins: after "joe", a later "joe!x" gets no row, since its
            // part before '!' is already there.
            if (lv_find_text(list, row.nick) >= 0 || lv_find_text(list, bare) >= 0)
                continue;
            lv_insert_entry(list, text, nullptr, -1, 2);
        }
    lv_sort(list);
    // Comes after the sort, because the row found is an index that sorting would make stale.
    lv_select(list, np_first_row(list));
    np_fit_columns(list);
    for (int i = 0; i < 5; i++)
        np_switch_copy[i] = option_get(np_switches[i]);
    buf_copy(np_sound_copy[0], notify_default_online_sound);
    buf_copy(np_sound_copy[1], notify_default_offline_sound);
    np_enable_before = option_get(OPT_NOTIFY_ON);
    CheckDlgButton(dialog, NP_ENABLE, np_enable_before ? BST_CHECKED : BST_UNCHECKED);
    np_update_buttons(dialog);
    // Cleared at the end, so filling the page does not count as a change by the user.
    np_modified = 0;
}

int abook_notify_command(HWND dialog, int id, int code)
{
    switch (id) {
    case NP_ENABLE:
        return 1;
    case NP_ADD:
    case NP_EDIT:
        // Edit needs a selected row and Add does not. The comparison id == NP_EDIT is passed on
        // and reaches the entry dialog as its edit flag.
        if (code == BN_CLICKED && (id == NP_ADD || lv_get_selected(np_list(dialog)) >= 0))
            dlg_run_modal(dialog, 661, dlg_notify_entry, id == NP_EDIT);
        return 1;
    case NP_REMOVE:
        if (code != BN_CLICKED)
            return 1;
        // A click with nothing selected only beeps; the row index is checked before it is used for
        // the delete.
        if (lv_get_selected(np_list(dialog)) < 0) {
            sound_error_beep(0);
            return 1;
        }
        lv_delete(np_list(dialog), lv_get_selected(np_list(dialog)), 1);
        np_fit_columns(np_list(dialog));
        np_update_buttons(dialog);
        np_modified = 1;
        return 1;
    case NP_SETTINGS:
        if (code == BN_CLICKED)
            dlg_run_modal(dialog, 662, dlg_notify_settings, 0);
        return 1;
    }
    return 0;
}

int abook_notify_notice(HWND dialog, const tagNMHDR *header)
{
    if (header->idFrom != NP_LIST)
        return 0;
    // Both notifications refresh the buttons, so a selection changed by keyboard is followed as
    // well as a mouse click.
    if (header->code == NM_CLICK || header->code == LVN_ITEMCHANGED)
        np_update_buttons(dialog);
    else if (header->code == NM_DBLCLK && lv_get_selected(np_list(dialog)) >= 0)
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(NP_EDIT, BN_CLICKED), (LPARAM)GetDlgItem(dialog, NP_EDIT));
    return 1;
}

int abook_notify_select_nick(HWND dialog, const char *nick)
{
    HWND list = np_list(dialog);
    // Returns 0 for an empty or unlisted nick and leaves the current selection as it is.
    const int row = nick[0] ? lv_find_text(list, nick) : -1;
    if (row < 0)
        return 0;
    lv_select(list, row);
    np_update_buttons(dialog);
    return 1;
}

void abook_notify_apply(HWND dialog)
{
    for (int i = 0; i < 5; i++)
        option_set(np_switches[i], np_switch_copy[i]);
    // The sounds have to be in place before abook_notify_apply_rows runs, since that ends by
    // saving the default sounds.
    buf_copy(notify_default_online_sound, np_sound_copy[0]);
    buf_copy(notify_default_offline_sound, np_sound_copy[1]);
    const int enable = IsDlgButtonChecked(dialog, NP_ENABLE) == BST_CHECKED;
    option_set(OPT_NOTIFY_ON, enable);
    std::vector<std::string> rows;
    char text[BUF_LINE];
    HWND list = np_list(dialog);
    // Rows without an entry text are left out, so the number passed on may be smaller than the
    // list's count.
    for (int i = 0, n = lv_count(list); i < n; i++)
        if (np_row_text(dialog, i, text))
            rows.push_back(text);
    // The pointers refer to the strings in rows, so they are collected after the last push_back
    // and rows must outlive the call below.
    std::vector<const char *> texts;
    for (const std::string &r : rows)
        texts.push_back(r.c_str());
    // A changed page takes precedence: the enable comparison matters only when np_modified is 0,
    // and then the lists are resent without being rebuilt.
    abook_notify_apply_rows(texts.data(), (int)texts.size(), np_modified, enable != np_enable_before);
    np_modified = 0;
}
