// Channel central's dialogs: 100 (the channel's topic, modes and lists) and 110 (one list
// entry). What they send is worked out in chancentral.cpp.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/options.h"
#include "core/resstr.h"
#include "core/sysutil.h"
#include "core/textline.h"
#include "dialogs/chantools.h"
#include "dialogs/runner.h"
#include "dialogs/services.h"
#include "irc/engine.h"
#include "app/winopts.h"
#include "win/desktop.h"
#include "win/window.h"

// Shows channel central's two dialogs and carries the user's input to the code that builds the
// server lines. While the main dialog is open its connection and edit right are kept in shared
// variables, and handlers fetch the channel anew through cc_channel because it can vanish
// meanwhile. A list button either copies a list already held or asks the server; both ways lead to
// MSG_CHANCENTRAL_LIST, which refills the list box. The list box then holds the only copy, so
// removing and editing read the masks from it. Filling it measures each mask to set the tab stop
// for the dates.
void chancentral_fill_listbox(HWND owner, int id, const TextLine *entries, const char *channel, int kind,
                              ServerConnection *conn)
{
    HWND list = GetDlgItem(owner, id);
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    SendMessageA(list, LB_SETTABSTOPS, 0, 0);
    if (entries) {
        HDC dc = GetDC(list);
        // Text must be measured in the list box's own font, or the stop would not fit what is
        // drawn. The old font goes back before the DC is released.
        HFONT old = (HFONT)SelectObject(dc, (HFONT)SendMessageA(list, WM_GETFONT, 0, 0));
        int stop = 1;
        char text[BUF_LINE];
        for (const TextLine *e = entries; e; e = e->next) {
            chancentral_format_entry(e, text, channel, kind, conn);
            SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)text);
            SIZE size{};
            int mask = (int)strcspn(text, "\t");
            if (GetTextExtentPoint32A(dc, text, mask, &size) && size.cx > stop)
                stop = size.cx + 12;
        }
        SelectObject(dc, old);
        ReleaseDC(list, dc);
        // The dates line up one tab stop past the widest mask.
        if (stop > 1) {
            stop += 2;
            // Tab stops are given in dialog units, a quarter of the base width each. If the widest
            // mask is 100 pixels, stop is 112 and then 114; with a base width of 8 the unit is 2,
            // which puts the first stop at 57.
            int unit = LOWORD(GetDialogBaseUnits()) / 4;
            if (unit < 1)
                unit = 1;
            int stops[2] = {stop / unit, stop / unit + 1};
            SendMessageA(list, LB_SETTABSTOPS, 2, (LPARAM)stops);
        }
        listbox_update_extent(owner, id, 3);
    }
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
}

namespace {

// CC_BANS, CC_EXCEPTS and CC_INVITES must stay consecutive and in this order: the list kind is
// found by subtracting CC_BANS from the button, and the button by adding the kind.
enum {
    CC_TOPIC = 121, CC_T = 122, CC_N = 123, CC_KEY_ON = 124, CC_KEY = 125, CC_LIMIT_ON = 126, CC_LIMIT = 127,
    CC_I = 129, CC_M = 130, CC_P = 131, CC_S = 132, CC_LIST = 133, CC_BANS = 134, CC_EXCEPTS = 135,
    CC_INVITES = 136, CC_REMOVE = 137, CC_LIST_CAPTION = 139, CC_EDIT = 140, CC_HELP = 9
};
enum { ENTRY_MASK = 102, ENTRY_TIMED = 103, ENTRY_MINUTES = 104, ENTRY_MINUTES_LABEL = 105 };
constexpr int CC_HELP_TOPIC = 120;
// Runs once after opening, to end the time in which the topic box is not drawn.
constexpr UINT_PTR CC_TOPIC_TIMER = 32969;
// Puts the caret at the start of the topic and redraws the box; posted after opening and after a
// pick from the history.
constexpr UINT MSG_CC_TOPIC_SHOWN = 32968;
// The mode boxes in the order of ChanCentralForm::boxes (n t i m p s).
constexpr int cc_boxes[6] = {CC_N, CC_T, CC_I, CC_M, CC_P, CC_S};

// The open dialog's state (one channel central at a time).
ServerConnection *cc_conn = nullptr;
// Worked out once in cc_init and used unchanged until the dialog closes.
int cc_may_edit = 0;
// Set by typing in the topic box or picking from its list, not by the text that cc_init puts
// there.
int cc_topic_touched = 0;
// The edit control inside the topic combo; null if neither known class is found, so each use tests
// it.
HWND cc_topic_edit = nullptr;

// Gives the channel only while the connection is valid and the window is live and still a channel.
// Callers must handle null, and should ask again rather than keep the pointer across messages.
Window *cc_channel()
{
    if (!conn_is_valid(cc_conn))
        return nullptr;
    Window *w = cc_conn->chancentral_window;
    return w && win_is_live_record(w) && w->kind == WIN_KIND_CHANNEL ? w : nullptr;
}

// An index out of range makes the length negative and gives an empty string. The extra character
// is room for the terminator that LB_GETTEXT writes, and the last resize drops it again.
std::string cc_item(HWND list, int index)
{
    int length = (int)SendMessageA(list, LB_GETTEXTLEN, (WPARAM)index, 0);
    if (length < 0)
        return "";
    std::string text((size_t)length + 1, '\0');
    SendMessageA(list, LB_GETTEXT, (WPARAM)index, (LPARAM)&text[0]);
    text.resize(strlen(text.c_str()));
    return text;
}

// The text of an item up to its tab: the mask.
std::string cc_mask(HWND list, int index)
{
    std::string text = cc_item(list, index);
    return text.substr(0, text.find('\t'));
}

// Removing takes one or more selected entries, editing exactly one. The count is an error value on
// a single-selection list box, which would leave both buttons off.
void cc_update_entry_buttons(HWND dialog, int enable, int may_edit)
{
    int selected = (int)SendDlgItemMessageA(dialog, CC_LIST, LB_GETSELCOUNT, 0, 0);
    EnableWindow(GetDlgItem(dialog, CC_REMOVE), enable && may_edit && selected >= 1);
    EnableWindow(GetDlgItem(dialog, CC_EDIT), enable && may_edit && selected == 1);
}

// The except and invite buttons also need the server to support those lists. Validity is tested
// before the connection's fields are read.
void cc_enable_list_buttons(HWND dialog, int enable, int may_edit, ServerConnection *conn)
{
    int valid = conn_is_valid(conn);
    EnableWindow(GetDlgItem(dialog, CC_BANS), enable);
    EnableWindow(GetDlgItem(dialog, CC_EXCEPTS), enable && valid && conn->excepts);
    EnableWindow(GetDlgItem(dialog, CC_INVITES), enable && valid && conn->invex);
    cc_update_entry_buttons(dialog, enable, may_edit);
}

// Shows the entries collected in the connection and then frees them, so a later fill needs a new
// copy or a new request.
void cc_fill_list(HWND dialog, int may_edit, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    // The awaited list has arrived, so no later end should be swallowed for it.
    conn->chancentral_quiet_channel[0] = 0;
    HWND list = GetDlgItem(dialog, CC_LIST);
    cc_enable_list_buttons(dialog, 1, may_edit, conn);
    Window *channel = cc_channel();
    chancentral_fill_listbox(dialog, CC_LIST, conn->chancentral_list, channel ? channel->name : nullptr,
                             conn->chancentral_list_kind, conn);
    list_free(&conn->chancentral_list);
    // Refilling cleared the selection, so the buttons set before the fill are worked out again.
    cc_update_entry_buttons(dialog, 1, may_edit);
    InvalidateRect(list, nullptr, TRUE);
}

// The kind is stored first because both the request and the refill read it from the connection.
void cc_show_kind(HWND dialog, int kind)
{
    if (!conn_is_valid(cc_conn))
        return;
    cc_conn->chancentral_list_kind = kind;
    Window *channel = cc_channel();
    // The state and list fields are indexed by kind from the ban field on, so those for bans,
    // excepts and invites must lie next to each other in that order in Window. State 2 is the one
    // in which the held list is used without asking the server.
    if (channel && (&channel->banListState)[kind] == 2) {
        list_free(&cc_conn->chancentral_list);
        // A copy is needed because cc_fill_list frees what it shows, and the channel keeps its own
        // list.
        cc_conn->chancentral_list = list_clone((&channel->banList)[kind]);
        // Takes the same path as a server reply, so caption, buttons and focus are set in one
        // place.
        PostMessageA(dialog, MSG_CHANCENTRAL_LIST, 0, (LPARAM)cc_conn);
        return;
    }
    chancentral_request_list(dialog, cc_conn);
}

// Fills the controls from the channel's present state. If the channel has gone it beeps, closes
// the dialog and returns 0 without recording the window.
int cc_init(HWND dialog, ServerConnection *conn)
{
    // Must come before cc_channel, which reads this variable.
    cc_conn = conn;
    Window *channel = cc_channel();
    if (!channel) {
        sound_error_beep(0);
        EndDialog(dialog, 0);
        return 0;
    }
    // From here on, a finished list is sent to this window instead of asking for a new dialog.
    chancentral_dialog = dialog;
    cc_topic_touched = 0;
    conn->chancentral_list_kind = 0;
    cc_may_edit = chancentral_may_edit(channel, conn);

    char caption[BUF_LINE], title[BUF_LINE];
    GetWindowTextA(dialog, title, sizeof title);
    snprintf(caption, sizeof caption, "%s %s", title, channel->name);
    SetWindowTextA(dialog, caption);

    HWND topic = GetDlgItem(dialog, CC_TOPIC);
    if (conn->topic_length > 0)
        SendMessageA(topic, CB_LIMITTEXT, (WPARAM)conn->topic_length, 0);
    for (TextLine *t = channel->topicHistory; t; t = t->next)
        SendMessageA(topic, CB_ADDSTRING, 0, (LPARAM)t->text);
    SendMessageA(topic, CB_SETCURSEL, 0, 0);
    // Set after the selection, so the box shows the channel's current topic whatever the first
    // history line says.
    SetWindowTextA(topic, channel->topic);
    // The combo's inner control can be a plain or a rich edit, so both classes are tried.
    cc_topic_edit = FindWindowExA(topic, nullptr, "Edit", nullptr);
    if (!cc_topic_edit)
        cc_topic_edit = FindWindowExA(topic, nullptr, "RichEdit20A", nullptr);

    if (!cc_may_edit) {
        EnableWindow(GetDlgItem(dialog, CC_REMOVE), FALSE);
        EnableWindow(GetDlgItem(dialog, CC_EDIT), FALSE);
        // Key and limit become read-only instead of disabled, so their text can still be selected.
        SendDlgItemMessageA(dialog, CC_KEY, EM_SETREADONLY, TRUE, 0);
        SendDlgItemMessageA(dialog, CC_LIMIT, EM_SETREADONLY, TRUE, 0);
        for (int id : {CC_T, CC_N, CC_KEY_ON, CC_LIMIT_ON, CC_I, CC_M, CC_P, CC_S})
            EnableWindow(GetDlgItem(dialog, id), FALSE);
    }
    EnableWindow(GetDlgItem(dialog, CC_EXCEPTS), conn->excepts != 0);
    EnableWindow(GetDlgItem(dialog, CC_INVITES), conn->invex != 0);

    char letters[BUF_NAME];
    buf_copy(letters, channel->modes);
    // Drops the mode parameters, whose characters would otherwise tick boxes in the loop below.
    letters[strcspn(letters, " ")] = 0;
    for (const char *p = letters; *p; p++) {
        // Signs and letters without a plain box, such as k and l, give -1; those two are handled
        // further down.
        int box = chancentral_box_of(*p);
        if (box >= 0)
            CheckDlgButton(dialog, cc_boxes[box], BST_CHECKED);
        // With t set, only those who may edit can change the topic, the same rule that
        // chancentral_send_changes applies.
        if (*p == 't' && !cc_may_edit && cc_topic_edit)
            SendMessageA(cc_topic_edit, EM_SETREADONLY, TRUE, 0);
        if (*p == 'k') {
            SetDlgItemTextA(dialog, CC_KEY, channel->key);
            CheckDlgButton(dialog, CC_KEY_ON, BST_CHECKED);
        }
        if (*p == 'l') {
            SetDlgItemInt(dialog, CC_LIMIT, (UINT)channel->channelLimit, FALSE);
            CheckDlgButton(dialog, CC_LIMIT_ON, BST_CHECKED);
        }
    }
    // The key is masked, never replaced: OK compares and sends the real one.
    if (channel->key[0] && (option_get(OPT_HIDE_CHANNEL_KEY) || !strstr(channel->modes, channel->key)))
        SendDlgItemMessageA(dialog, CC_KEY, EM_SETPASSWORDCHAR, (WPARAM)'*', 0);

    char text[BUF_LINE];
    SetDlgItemTextA(dialog, CC_LIST_CAPTION, res_string(1206, text));
    // Shows the entries gathered before the dialog opened, which are bans since the kind was just
    // set to 0.
    cc_fill_list(dialog, cc_may_edit, conn);
    dlg_place(dialog, win_get_active_hwnd() == channel->hwnd ? 5 : 4);
    // Drawing stays off until the timer's message turns it on, so the topic first appears with its
    // start in view. Without that message the box would stay undrawn.
    SendMessageA(topic, WM_SETREDRAW, FALSE, 0);
    SetTimer(dialog, CC_TOPIC_TIMER, 0, nullptr);
    return 1;
}

// Collects every selected mask before sending anything, since a send may change the connection or
// the window.
void cc_remove_selected(HWND dialog)
{
    Window *channel = cc_channel();
    if (!channel) {
        sound_error_beep(0);
        EndDialog(dialog, 0);
        return;
    }
    HWND list = GetDlgItem(dialog, CC_LIST);
    int count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    TextLine *selected = nullptr;
    for (int i = 0; i < count; i++) {
        if (SendMessageA(list, LB_GETSEL, (WPARAM)i, 0) <= 0)
            continue;
        std::string mask = cc_mask(list, i);
        // The head changes only when the append succeeds, so a failed one keeps the masks already
        // collected.
        if (!mask.empty())
            if (TextLine *h = list_append(selected, mask.c_str(), 0))
                selected = h;
    }
    if (!selected) {
        sound_error_beep(0);
        return;
    }
    int sent = chancentral_send_removals(channel->name, cc_conn->chancentral_list_kind, selected, cc_conn);
    list_free(&selected);
    // The box is not edited by hand: the list is asked for again, so it shows what the server
    // really removed.
    if (sent && conn_is_valid(cc_conn))
        chancentral_request_list(dialog, cc_conn);
}

// Copies the controls into a form and leaves it to chancentral_send_changes to find the
// differences. The dialog closes whether or not anything was sent, and both ways out restore the
// cursor.
void cc_ok(HWND dialog)
{
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    Window *channel = cc_channel();
    if (!channel) {
        SetCursor(old);
        sound_error_beep(0);
        EndDialog(dialog, 0);
        return;
    }
    ChanCentralForm form{};
    form.may_edit = cc_may_edit;
    form.topic_touched = cc_topic_touched;
    GetDlgItemTextA(dialog, CC_TOPIC, form.topic, BUF_PATH_CAP + 1);
    // Boxes are read through cc_boxes, so their order matches the letters "ntimps" that the
    // sending code goes by.
    for (int i = 0; i < 6; i++)
        form.boxes[i] = IsDlgButtonChecked(dialog, cc_boxes[i]) == BST_CHECKED;
    form.key_on = IsDlgButtonChecked(dialog, CC_KEY_ON) == BST_CHECKED;
    GetDlgItemTextA(dialog, CC_KEY, form.key, BUF_NAME_CAP + 1);
    form.limit_on = IsDlgButtonChecked(dialog, CC_LIMIT_ON) == BST_CHECKED;
    GetDlgItemTextA(dialog, CC_LIMIT, form.limit, BUF_NAME_CAP + 1);
    chancentral_send_changes(channel, &form, cc_conn);
    SetCursor(old);
    EndDialog(dialog, 0);
}

// ---- Dialog 110 ------------------------------------------------------------------------------

struct EntryState {
    // Channel central's window, which owns the list box the entry comes from.
    HWND parent;
    // Position of the entry in that list box. OK reads the old mask from it again, so it relies on
    // the list staying as it was.
    int index;
    // The list kind when the dialog opened, used by OK to choose the mode letter.
    int kind;
};

// Edits the mask of one entry and, for bans, its timer. The state pointer is null until
// WM_INITDIALOG has stored it, which is why OK tests it.
INT_PTR QUIB_CALLBACK cc_entry_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (dlg_end_on_cancel(dialog, message, wparam))
        return TRUE;
    EntryState *state = (EntryState *)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        // Static because its address is kept in the dialog and read by later messages.
        static EntryState s;
        s.parent = GetParent(dialog);
        if (!s.parent)
            s.parent = chancentral_dialog;
        Window *channel = cc_channel();
        HWND list = s.parent ? GetDlgItem(s.parent, CC_LIST) : nullptr;
        // The list allows several selections, so the caret marks the entry. It can rest on one
        // that isn't selected, and the test below then refuses to open.
        s.index = list ? (int)SendMessageA(list, LB_GETCARETINDEX, 0, 0) : -1;
        std::string mask = s.index >= 0 ? cc_mask(list, s.index) : "";
        if (!channel || !list || s.index < 0 || SendMessageA(list, LB_GETSEL, (WPARAM)s.index, 0) <= 0 ||
            mask.empty()) {
            sound_error_beep(0);
            EndDialog(dialog, 0);
            return TRUE;
        }
        s.kind = cc_conn->chancentral_list_kind;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)&s);
        SetDlgItemTextA(dialog, ENTRY_MASK, mask.c_str());
        HWND minutes = GetDlgItem(dialog, ENTRY_MINUTES);
        char number[16];
        // Steps by 1 up to 10 and then by 5, offering 1 to 10, 15, 20 and so on to 60.
        for (int m = 1; m <= 60; m += m < 10 ? 1 : 5) {
            snprintf(number, sizeof number, "%d", m);
            SendMessageA(minutes, CB_ADDSTRING, 0, (LPARAM)number);
        }
        // Only bans have timers, so the other kinds hide these controls. A current value of 0
        // leaves the box unticked and the minutes disabled.
        if (s.kind == 0) {
            int current = chancentral_unban_minutes(channel->name, mask.c_str(), cc_conn);
            CheckDlgButton(dialog, ENTRY_TIMED, current ? BST_CHECKED : BST_UNCHECKED);
            snprintf(number, sizeof number, "%d", current);
            SetWindowTextA(minutes, number);
            EnableWindow(minutes, current != 0);
            EnableWindow(GetDlgItem(dialog, ENTRY_MINUTES_LABEL), current != 0);
        } else {
            for (int id : {ENTRY_TIMED, ENTRY_MINUTES, ENTRY_MINUTES_LABEL})
                ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
        }
        dlg_place(dialog, 4);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case ENTRY_TIMED: {
            int on = IsDlgButtonChecked(dialog, ENTRY_TIMED) == BST_CHECKED;
            EnableWindow(GetDlgItem(dialog, ENTRY_MINUTES), on);
            EnableWindow(GetDlgItem(dialog, ENTRY_MINUTES_LABEL), on);
            return TRUE;
        }
        case IDOK: {
            Window *channel = cc_channel();
            if (!state || !channel) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            HWND list = GetDlgItem(state->parent, CC_LIST);
            std::string old_mask = cc_mask(list, state->index);
            char mask[BUF_NAME] = "", minutes[BUF_NAME] = "";
            GetDlgItemTextA(dialog, ENTRY_MASK, mask, BUF_NAME_CAP + 1);
            // Keeps the mask a single word, as a space would start another parameter in the MODE
            // line. An empty result beeps and leaves the dialog open.
            mask[strcspn(mask, "\t ")] = 0;
            if (!mask[0]) {
                sound_error_beep(0);
                return TRUE;
            }
            GetDlgItemTextA(dialog, ENTRY_MINUTES, minutes, sizeof minutes);
            int timed = IsDlgButtonChecked(dialog, ENTRY_TIMED) == BST_CHECKED;
            char name[BUF_NAME];
            // A local copy keeps the name usable whatever happens to the window during the call.
            buf_copy(name, channel->name);
            int kind = state->kind;
            int result = chancentral_apply_entry(name, kind, old_mask.c_str(), mask, timed, minutes, cc_conn);
            if (result == 0) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            // The old line goes at once, and the refresh that follows brings the entry back in its
            // new form.
            SendMessageA(list, LB_DELETESTRING, (WPARAM)state->index, 0);
            // Result 1 can only come from a ban, so a click on the bans button is enough to
            // refresh. Result 2 changed the server's list, so that has to be asked for again.
            if (result == 1)
                PostMessageA(state->parent, WM_COMMAND, MAKEWPARAM(CC_BANS, BN_CLICKED), 0);
            else if (conn_is_valid(cc_conn))
                chancentral_request_list(state->parent, cc_conn);
            EndDialog(dialog, 1);
            return TRUE;
        }
        }
        break;
    }
    return FALSE;
}

// ---- Dialog 100 ------------------------------------------------------------------------------

INT_PTR QUIB_CALLBACK cc_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (dlg_end_on_cancel(dialog, message, wparam))
        return TRUE;
    switch (message) {
    case WM_INITDIALOG:
        cc_init(dialog, (ServerConnection *)lparam);
        return TRUE;
    case WM_ACTIVATE:
        help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, CC_HELP_TOPIC);
        return FALSE;
    case WM_TIMER:
        if (wparam == CC_TOPIC_TIMER) {
            // Windows timers repeat, so this one is stopped on its first tick.
            KillTimer(dialog, CC_TOPIC_TIMER);
            PostMessageA(dialog, MSG_CC_TOPIC_SHOWN, 0, 0);
            return TRUE;
        }
        break;
    case MSG_CC_TOPIC_SHOWN: {
        HWND topic = GetDlgItem(dialog, CC_TOPIC);
        // Moves the caret to the front, so a long topic shows its beginning.
        if (cc_topic_edit)
            SendMessageA(cc_topic_edit, EM_SETSEL, 0, 0);
        SendMessageA(topic, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(topic, nullptr, TRUE);
        return TRUE;
    }
    case MSG_CHANCENTRAL_LIST:
        // A message about another connection is ignored, and so is one whose connection has since
        // gone.
        if ((ServerConnection *)lparam == cc_conn && conn_is_valid(cc_conn)) {
            int kind = cc_conn->chancentral_list_kind;
            if (kind < 0 || kind > 2)
                kind = 0;
            char text[BUF_LINE];
            SetDlgItemTextA(dialog, CC_LIST_CAPTION, res_string(1206 + kind, text));
            cc_fill_list(dialog, cc_may_edit, cc_conn);
            // The buttons were disabled during the wait, which can lose the focus; it goes back to
            // the button of the list now shown.
            SetFocus(GetDlgItem(dialog, CC_BANS + kind));
        }
        return TRUE;
    case MSG_DIALOG_CONNECTION:
        // The sender passes the address of a pointer, which receives this dialog's connection.
        if (lparam)
            *(ServerConnection **)lparam = cc_conn;
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case CC_TOPIC:
            if (HIWORD(wparam) == CBN_EDITCHANGE)
                cc_topic_touched = 1;
            if (HIWORD(wparam) == CBN_SELCHANGE) {
                cc_topic_touched = 1;
                // Posted, so the caret moves only after the combo has put the chosen text in
                // place.
                PostMessageA(dialog, MSG_CC_TOPIC_SHOWN, 0, 0);
            }
            return TRUE;
        case CC_BANS:
        case CC_EXCEPTS:
        case CC_INVITES:
            // The excepts button, 135, less 134 gives kind 1.
            cc_show_kind(dialog, LOWORD(wparam) - CC_BANS);
            return TRUE;
        case CC_REMOVE:
            cc_remove_selected(dialog);
            return TRUE;
        case CC_LIST:
            if (HIWORD(wparam) == LBN_SELCHANGE) {
                cc_update_entry_buttons(dialog, 1, cc_may_edit);
            } else if (HIWORD(wparam) == LBN_DBLCLK) {
                // The buttons are updated first, so that the Edit button's state tells whether the
                // double-click may open the entry. The command is posted to let the list box
                // finish with the click.
                cc_update_entry_buttons(dialog, 1, cc_may_edit);
                if (IsWindowEnabled(GetDlgItem(dialog, CC_EDIT)))
                    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(CC_EDIT, BN_CLICKED), 0);
            }
            return TRUE;
        case CC_EDIT:
            if (cc_may_edit)
                dlg_run_modal(dialog, 110, cc_entry_proc, (LPARAM)cc_conn);
            return TRUE;
        case CC_HELP:
            help_open(nullptr, nullptr, CC_HELP_TOPIC);
            return TRUE;
        case IDOK:
            cc_ok(dialog);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        // The dialog may close before the timer has fired.
        KillTimer(dialog, CC_TOPIC_TIMER);
        // Cleared only if it still names this window, so another dialog's handle is never wiped.
        if (chancentral_dialog == dialog)
            chancentral_dialog = nullptr;
        return FALSE;
    }
    return FALSE;
}

// Blocks until the dialog closes. A channel window that no longer exists gives no parent instead
// of a dead handle.
INT_PTR chancentral_win_run(Window *channel, ServerConnection *conn)
{
    HWND parent = channel && IsWindow(channel->hwnd) ? channel->hwnd : nullptr;
    INT_PTR result = dlg_run_modal(parent, 100, cc_proc, (LPARAM)conn);
    // The shared pointers are dropped here so they don't outlast the dialog.
    cc_conn = nullptr;
    cc_topic_edit = nullptr;
    return result;
}

// The table's call carries only a window and a flag, so the edit right and connection come from
// the shared state.
void chancentral_win_buttons(HWND dialog, int enable)
{
    cc_enable_list_buttons(dialog, enable, cc_may_edit, cc_conn);
}

void chancentral_win_end(HWND dialog, int result)
{
    EndDialog(dialog, result);
}

}  // namespace

// The table is static, so the returned pointer stays valid for the whole run.
const ChanCentralUi *chancentral_system_ui()
{
    static const ChanCentralUi ui = {chancentral_win_run, chancentral_win_buttons, chancentral_win_end};
    return &ui;
}
