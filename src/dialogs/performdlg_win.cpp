// Dialogs 700 (perform) and 647 (networks). The perform dialog shows one network's commands
// at a time and writes them back into its list whenever another network is shown and at OK.
#include <windows.h>

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "core/resstr.h"
#include "core/textline.h"
#include "dialogs/performdlg.h"
#include "dialogs/runner.h"
#include "dialogs/services.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "win/desktop.h"

namespace {

// The ids count up from 101, so the text box is 105. What that box holds belongs to the network
// named in PerformState::shown, not to the combo box's selection. A change of network must
// therefore store the text first and show the new network after.
enum { PERFORM_ON = 101, PERFORM_NETWORKS, PERFORM_ADD, PERFORM_REMOVE, PERFORM_TEXT };
// Posted after a change of network: the special names go back to their places first.
constexpr UINT MSG_PERFORM_SHOW = 0x8064;
constexpr int NETWORKS_LIST = 101;
constexpr int NETWORKS_HELP_TOPIC = 510;

// The network shown, kept between openings by its index in box 102.
int perform_shown_index = 0;

// While the dialog is open: its copy and the name of the network box 105 shows (the index
// moves when names are added to the sorted box).
struct PerformState {
    // Points at the caller's struct and is not owned: deleting the state leaves the list alone.
    PerformCopy *copy;
    // Empty while no network is shown, which makes perform_store_network do nothing.
    char shown[BUF_LINE];
};

PerformState *perform_state(HWND dialog)
{
    return (PerformState *)GetWindowLongPtrA(dialog, DWLP_USER);
}

std::string perform_item(HWND box, int index, int is_combo)
{
    // Both messages answer -1 for an index that does not exist, which becomes an empty string
    // here.
    int length = (int)SendMessageA(box, is_combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, (WPARAM)index, 0);
    if (length < 0)
        return "";
    // The extra character is room for the terminating NUL that the message writes.
    std::string text((size_t)length + 1, '\0');
    SendMessageA(box, is_combo ? CB_GETLBTEXT : LB_GETTEXT, (WPARAM)index, (LPARAM)&text[0]);
    // The box may report a length greater than the text really has, so the string is cut at its
    // first NUL.
    text.resize(strlen(text.c_str()));
    return text;
}

// The index of an item equal to the text (exact), else -1.
int perform_find_exact(HWND box, const char *text, int is_combo)
{
    // An error count of -1 skips the loop and ends as not found. The comparison is done by hand
    // because the boxes' own exact search ignores case.
    int count = (int)SendMessageA(box, is_combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++)
        if (perform_item(box, i, is_combo) == text)
            return i;
    return -1;
}

// Takes both special names out wherever they stand and puts them back as first and last item. It
// runs after each step that adds or removes names, since a sorted box files them among the others.
void perform_refresh_special(HWND dialog)
{
    HWND box = GetDlgItem(dialog, PERFORM_NETWORKS);
    int selected = (int)SendMessageA(box, CB_GETCURSEL, 0, 0);
    // The selection is remembered by name because the deletions and insertions below move the
    // indexes.
    std::string keep = selected >= 0 ? perform_item(box, selected, 1) : "";
    char all[BUF_LINE], other[BUF_LINE];
    perform_special_names(all, other);
    for (const char *name : {all, other})
        for (int at; (at = (int)SendMessageA(box, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)name)) >= 0;)
            SendMessageA(box, CB_DELETESTRING, (WPARAM)at, 0);
    // CB_INSERTSTRING puts an item where it is told even in a sorted box, which CB_ADDSTRING would
    // not: index 0 is the top, -1 the end.
    SendMessageA(box, CB_INSERTSTRING, 0, (LPARAM)all);
    SendMessageA(box, CB_INSERTSTRING, (WPARAM)-1, (LPARAM)other);
    if (!keep.empty())
        SendMessageA(box, CB_SETCURSEL, (WPARAM)perform_find_exact(box, keep.c_str(), 1), 0);
}

// Makes the selected network the shown one and fills the text box from the working list. Text not
// stored before this call is lost, so callers that want to keep it run perform_store_network
// first.
void perform_show_network(HWND dialog)
{
    PerformState *state = perform_state(dialog);
    HWND box = GetDlgItem(dialog, PERFORM_NETWORKS);
    perform_shown_index = (int)SendMessageA(box, CB_GETCURSEL, 0, 0);
    std::string name = perform_shown_index >= 0 ? perform_item(box, perform_shown_index, 1) : "";
    // From here on perform_store_network writes to this network, whatever the box selects later.
    buf_copy(state->shown, name.c_str());
    std::string text;
    TextLine *lines = perform_lines_of_network(state->copy->list, state->shown);
    for (TextLine *l = lines; l; l = l->next)
        text.append(l->text).append("\r\n");
    // The lines are a list made for this call, so they are freed here while the working list
    // stays.
    list_free(&lines);
    SetDlgItemTextA(dialog, PERFORM_TEXT, text.c_str());
    SendDlgItemMessageA(dialog, PERFORM_TEXT, EM_SETSEL, 0, 0);
    SendDlgItemMessageA(dialog, PERFORM_TEXT, EM_SCROLLCARET, 0, 0);
}

void perform_store_network(HWND dialog)
{
    PerformState *state = perform_state(dialog);
    if (!state->shown[0])
        return;
    HWND edit = GetDlgItem(dialog, PERFORM_TEXT);
    // GetWindowTextA counts the terminating NUL in its size, so the buffer is one longer than the
    // text.
    std::string text((size_t)GetWindowTextLengthA(edit) + 1, '\0');
    GetWindowTextA(edit, &text[0], (int)text.size());
    perform_store_text(&state->copy->list, state->shown, text.c_str());
}

void perform_fill_networks(HWND dialog)
{
    PerformState *state = perform_state(dialog);
    HWND box = GetDlgItem(dialog, PERFORM_NETWORKS);
    for (TextLine *e = state->copy->list; e; e = e->next) {
        char name[BUF_LINE];
        const char *comma = strchr(e->text, ',');
        // The name is what stands before the first comma: "net,join #a" gives "net", and a bare
        // entry gives its whole text.
        snprintf(name, sizeof name, "%.*s", comma ? (int)(comma - e->text) : (int)strlen(e->text), e->text);
        text_collapse_char(name, ' ');
        // A network has one entry per command, so its name comes up repeatedly but is added once.
        if (name[0] && perform_find_exact(box, name, 1) < 0)
            SendMessageA(box, CB_ADDSTRING, 0, (LPARAM)name);
    }
    // Must come before the selection is restored: the remembered index counts positions with the
    // special names in place.
    perform_refresh_special(dialog);
    int count = (int)SendMessageA(box, CB_GETCOUNT, 0, 0);
    // The list may have shrunk since the last opening: a remembered index of 5 with 4 items falls
    // back to 0.
    SendMessageA(box, CB_SETCURSEL, (WPARAM)(perform_shown_index < count ? perform_shown_index : 0), 0);
    perform_show_network(dialog);
}

void perform_remove_network_ui(HWND dialog)
{
    PerformState *state = perform_state(dialog);
    HWND box = GetDlgItem(dialog, PERFORM_NETWORKS);
    int selected = (int)SendMessageA(box, CB_GETCURSEL, 0, 0);
    if (selected < 0)
        return;
    std::string name = perform_item(box, selected, 1);
    char all[BUF_LINE], other[BUF_LINE];
    perform_special_names(all, other);
    // The two special networks cannot be removed; the attempt only beeps.
    if (!strcasecmp(name.c_str(), all) || !strcasecmp(name.c_str(), other)) {
        sound_error_beep(0);
        return;
    }
    perform_remove_network(&state->copy->list, name.c_str());
    SendMessageA(box, CB_DELETESTRING, (WPARAM)selected, 0);
    // Moves to the item before the removed one, so removing item 3 selects item 2; removing the
    // first selects the new first.
    SendMessageA(box, CB_SETCURSEL, (WPARAM)(selected > 0 ? selected - 1 : 0), 0);
    perform_refresh_special(dialog);
    // Nothing is stored before this, on purpose: box 105 still holds the removed network's
    // commands, and storing them would bring its entries back.
    perform_show_network(dialog);
}

}  // namespace

INT_PTR QUIB_CALLBACK dlg_perform(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (dlg_end_on_cancel(dialog, message, wparam))
        return TRUE;
    switch (message) {
    case WM_INITDIALOG: {
        // Lives from here until WM_DESTROY. The copy it points to is the scratch one of
        // perform_dialog_run, so edits go straight into it and Cancel needs no undoing.
        PerformState *state = new PerformState{(PerformCopy *)lparam, ""};
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)state);
        CheckDlgButton(dialog, PERFORM_ON, state->copy->on ? BST_CHECKED : BST_UNCHECKED);
        perform_fill_networks(dialog);
        dlg_place(dialog, 4);
        return TRUE;
    }
    case WM_DESTROY:
        delete perform_state(dialog);
        // Cleared so that a later message cannot find the deleted state.
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        return FALSE;
    case MSG_PERFORM_SHOW:
        perform_refresh_special(dialog);
        perform_show_network(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case PERFORM_NETWORKS:
            if (HIWORD(wparam) == CBN_SELCHANGE) {
                // The box already selects the new network here, while the state still names the
                // old one, so the text goes to the network it was typed for.
                perform_store_network(dialog);
                // Posted, not sent, so the box is rebuilt only after its own notification has been
                // handled.
                PostMessageA(dialog, MSG_PERFORM_SHOW, 0, 0);
            }
            return TRUE;
        case PERFORM_ADD:
            if (networks_dialog_run(dialog, GetDlgItem(dialog, PERFORM_NETWORKS), 1)) {
                // The new selection is shown; what box 105 held stays with its network.
                perform_store_network(dialog);
                perform_refresh_special(dialog);
                perform_show_network(dialog);
            }
            return TRUE;
        case PERFORM_REMOVE:
            perform_remove_network_ui(dialog);
            return TRUE;
        case IDOK: {
            PerformState *state = perform_state(dialog);
            state->copy->on = IsDlgButtonChecked(dialog, PERFORM_ON) == BST_CHECKED;
            // The network on show has not been stored since it was last displayed, so its edits
            // are taken over before the dialog ends.
            perform_store_network(dialog);
            EndDialog(dialog, 1);
            return TRUE;
        }
        }
        break;
    }
    return FALSE;
}

INT_PTR QUIB_CALLBACK dlg_networks(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (dlg_end_on_cancel(dialog, message, wparam))
        return TRUE;
    switch (message) {
    case WM_INITDIALOG: {
        // The caller's two-element array, kept by pointer; it stays valid as long as the modal run
        // lasts.
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        HWND *args = (HWND *)lparam;
        const int is_combo = args[1] != nullptr;
        HWND list = GetDlgItem(dialog, NETWORKS_LIST);
        servers_fill_groups(dialog);
        // Names the target already has are taken out of the offer. The loop runs backwards because
        // a deletion moves the later items down by one, and forwards it would skip the next item.
        for (int i = (int)SendMessageA(list, LB_GETCOUNT, 0, 0) - 1; i >= 0; i--)
            if (perform_find_exact(args[0], perform_item(list, i, 0).c_str(), is_combo) >= 0)
                SendMessageA(list, LB_DELETESTRING, (WPARAM)i, 0);
        SendMessageA(list, LB_SETSEL, TRUE, 0);
        SendMessageA(list, LB_SETCARETINDEX, 0, FALSE);
        dlg_place(dialog, 4);
        return TRUE;
    }
    case WM_ACTIVATE:
        help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, NETWORKS_HELP_TOPIC);
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case NETWORKS_LIST:
            // A double click on a name counts as OK; other notifications of the list stop here.
            if (HIWORD(wparam) != LBN_DBLCLK)
                return TRUE;
            [[fallthrough]];
        case IDOK: {
            HWND *args = (HWND *)GetWindowLongPtrA(dialog, DWLP_USER);
            HWND target = args[0];
            const int is_combo = args[1] != nullptr;
            HWND list = GetDlgItem(dialog, NETWORKS_LIST);
            std::vector<std::string> added;
            int count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
            for (int i = 0; i < count; i++) {
                // LB_GETSEL gives a positive value for a selected item, 0 for an unselected one
                // and -1 on error.
                if (SendMessageA(list, LB_GETSEL, (WPARAM)i, 0) <= 0)
                    continue;
                std::string name = perform_item(list, i, 0);
                if (name.empty() || perform_find_exact(target, name.c_str(), is_combo) >= 0)
                    continue;
                SendMessageA(target, is_combo ? CB_ADDSTRING : LB_ADDSTRING, 0, (LPARAM)name.c_str());
                added.push_back(name);
            }
            // The first added name is looked up once all are in, since a sorted target may have
            // moved it. With nothing added, the target's first item is selected.
            int select = added.empty() ? 0 : perform_find_exact(target, added[0].c_str(), is_combo);
            // Setting the selection by message sends no CBN_SELCHANGE, which is why dlg_perform
            // stores and shows by itself after this dialog.
            SendMessageA(target, is_combo ? CB_SETCURSEL : LB_SETCURSEL, (WPARAM)select, 0);
            EndDialog(dialog, 1);
            return TRUE;
        }
        }
        break;
    }
    return FALSE;
}
