// The address book's Highlight page: the rules as list lines (the words, a tab and the rule's
// value; the tab stop is set so far out that only the words show). The lines are the working
// copy: the real rules are rebuilt from them only at the book's OK, and only after a change.
#include <windows.h>

#include <string>
#include <vector>

#include "core/options.h"
#include "core/resstr.h"
#include "dialogs/abook.h"
#include "dialogs/abook_listbox.h"
#include "dialogs/highlight.h"
#include "dialogs/services.h"
#include "media/services.h"

namespace {

// Loads the highlight rules into the page's list, edits them there, and hands the lines to
// highlight_apply_lines. abook_hl_fill has to come first, because it sets up the list and clears
// hp_modified. abook_hl_command then sends each button to its step, and the steps that touch lines
// end in hp_changed, which sets the flag. abook_hl_apply reads the lines back only while that flag
// is set, but stores the enable box on each call.
enum {
    HP_ENABLE = 245,
    HP_LIST = 246,
    HP_ADD = 247,
    HP_EDIT = 248,
    HP_REMOVE = 249,
    HP_UP = 250,
    HP_DOWN = 251,
};

// Set by hp_changed, cleared by abook_hl_fill and abook_hl_apply. It is one flag for the file, not
// one per dialog window.
int hp_modified = 0;

LRESULT hp_send(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    return SendDlgItemMessageA(dialog, HP_LIST, message, wparam, lparam);
}

int hp_count(HWND dialog) { return (int)hp_send(dialog, LB_GETCOUNT, 0, 0); }

int hp_line(HWND dialog, int item, char *out) { return abook_list_text(dialog, HP_LIST, item, out); }

void hp_select_only(HWND dialog, int item) { abook_list_select_only(dialog, HP_LIST, item); }

void hp_update_buttons(HWND dialog)
{
    // With three lines selected only Remove joins Add; with none, Add stands alone. LB_ERR is
    // negative and so counts as no selection.
    const int selected = (int)hp_send(dialog, LB_GETSELCOUNT, 0, 0);
    EnableWindow(GetDlgItem(dialog, HP_ADD), TRUE);
    for (int id : {HP_EDIT, HP_UP, HP_DOWN})
        EnableWindow(GetDlgItem(dialog, id), selected == 1);
    EnableWindow(GetDlgItem(dialog, HP_REMOVE), selected >= 1);
}

void hp_changed(HWND dialog)
{
    hp_update_buttons(dialog);
    hp_modified = 1;
}

// A zero answer from the edit dialog leaves the list and the flag untouched. The delete loop
// counts down so that a removed line does not shift those still to be compared.
void hp_add(HWND dialog)
{
    char line[BUF_LINE] = "", other[BUF_LINE];
    if (!highlight_edit_run(dialog, line))
        return;
    // A rule for the same words takes the old one's place.
    for (int i = hp_count(dialog) - 1; i >= 0; i--)
        if (hp_line(dialog, i, other) && highlight_same_words(other, line))
            hp_send(dialog, LB_DELETESTRING, (WPARAM)i, 0);
    const LRESULT item = hp_send(dialog, LB_ADDSTRING, 0, (LPARAM)line);
    if (item < 0)
        sound_error_beep(0);
    else
        hp_select_only(dialog, (int)item);
    // Needed even when the insert failed, since the loop above may already have deleted lines.
    hp_changed(dialog);
}

void hp_edit(HWND dialog)
{
    const int item = abook_list_single(dialog, HP_LIST);
    char line[BUF_LINE];
    if (item < 0 || !hp_line(dialog, item, line) || !highlight_edit_run(dialog, line))
        return;
    // The new text goes in before the old line is deleted, so a failed insert keeps the old line.
    // For item 2 the new line lands at 2, the old one slides to 3, and 3 is deleted.
    if (hp_send(dialog, LB_INSERTSTRING, (WPARAM)item, (LPARAM)line) < 0) {
        sound_error_beep(0);
    } else {
        hp_send(dialog, LB_DELETESTRING, (WPARAM)item + 1, 0);
        hp_select_only(dialog, item);
    }
    hp_changed(dialog);
}

}  // namespace

void abook_hl_fill(HWND dialog)
{
    hp_send(dialog, LB_RESETCONTENT, 0, 0);
    int stop = 500;
    hp_send(dialog, LB_SETTABSTOPS, 1, (LPARAM)&stop);
    char line[BUF_LINE];
    for (HighlightEntry *rule = highlight_list; rule; rule = rule->next) {
        highlight_format_entry(rule, line, sizeof line, 1);
        if (line[0])
            hp_send(dialog, LB_ADDSTRING, 0, (LPARAM)line);
    }
    hp_select_only(dialog, hp_count(dialog) > 0 ? 0 : -1);
    CheckDlgButton(dialog, HP_ENABLE, option_get(OPT_HIGHLIGHT_ON) ? BST_CHECKED : BST_UNCHECKED);
    // Selecting by message sends no LBN_SELCHANGE, so the buttons must be refreshed by hand.
    hp_update_buttons(dialog);
    hp_modified = 0;
}

int abook_hl_command(HWND dialog, int id, int code)
{
    switch (id) {
    case HP_LIST:
        // The double click is posted rather than run here, so the list box finishes its own mouse
        // handling before the modal dialog opens.
        if (code == LBN_SELCHANGE)
            hp_update_buttons(dialog);
        else if (code == LBN_DBLCLK && IsWindowEnabled(GetDlgItem(dialog, HP_EDIT)))
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(HP_EDIT, BN_CLICKED), (LPARAM)GetDlgItem(dialog, HP_EDIT));
        return 1;
    case HP_ADD:
    case HP_EDIT:
    case HP_REMOVE:
    case HP_UP:
    case HP_DOWN:
        break;
    default:
        return 0;
    }
    if (code != BN_CLICKED)
        return 1;
    switch (id) {
    case HP_ADD:
        hp_add(dialog);
        break;
    case HP_EDIT:
        hp_edit(dialog);
        break;
    case HP_REMOVE:
        if (hp_send(dialog, LB_GETSELCOUNT, 0, 0) > 0) {
            abook_list_remove_selected(dialog, HP_LIST);
            hp_changed(dialog);
        }
        break;
    case HP_UP:
    case HP_DOWN:
        // A move refused at either end returns 0 and does not count as a change.
        if (abook_list_move(dialog, HP_LIST, id == HP_UP ? -1 : 1))
            hp_changed(dialog);
        break;
    }
    return 1;
}

void abook_hl_apply(HWND dialog)
{
    option_set(OPT_HIGHLIGHT_ON, IsDlgButtonChecked(dialog, HP_ENABLE) == BST_CHECKED);
    if (!hp_modified)
        return;
    std::vector<std::string> lines;
    char line[BUF_LINE];
    for (int i = 0, n = hp_count(dialog); i < n; i++)
        if (hp_line(dialog, i, line))
            lines.push_back(line);
    // Pointers are taken only once lines is complete: a growing vector may move its strings and
    // leave earlier pointers dangling.
    std::vector<const char *> texts;
    for (const std::string &l : lines)
        texts.push_back(l.c_str());
    highlight_apply_lines(texts.data(), (int)texts.size());
    hp_modified = 0;
}
