// /did, /didtok and the $did identifiers: scripts change and read the controls and menu
// commands of their open dialogs. Changes made here fire no DIALOG events.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/match.h"
#include "core/resstr.h"
#include "core/textline.h"
#include "display/editctl.h"
#include "events/event.h"
#include "extensions/sdialog.h"
#include "extensions/sdialog_parts.h"
#include "identifiers/handler.h"
#include "identifiers/regex.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"
#include "app/winopts.h"

// Carries out dialog changes and queries by sending window messages to a control or by editing its
// dialog's menu bar. The command path resolves the dialog, steps through the id list and passes a
// DidRequest to did_one, which picks the picture, menu or control routine. The identifier path
// finds the dialog and control the same way, then reads a property, joins the rows or searches
// them. Both add 6000 to a script id to get the window or command id. Script positions start at 1,
// while the row helpers take positions from 0.
constexpr int DID_TEXT_MAX = 4150;

// The kind decides which message family a control understands. DK_OTHER covers the remaining
// classes, which are handled through their window text.
enum { DK_OTHER, DK_LIST, DK_COMBO, DK_EDIT, DK_BUTTON, DK_SCROLL };

// Works from the window class, so a caller needs nothing but the handle. Combo and edit boxes go
// through shared helpers, and the other classes are compared without regard to case.
static int did_kind(HWND c)
{
    char cls[64] = "";
    GetClassNameA(c, cls, sizeof cls);
    if (strcasecmp(cls, "ListBox") == 0)
        return DK_LIST;
    if (combo_class_kind(cls))
        return DK_COMBO;
    if (edit_class_kind(cls))
        return DK_EDIT;
    if (strcasecmp(cls, "Button") == 0)
        return DK_BUTTON;
    if (strcasecmp(cls, "ScrollBar") == 0)
        return DK_SCROLL;
    return DK_OTHER;
}

// Either style allows several selected items. Such a list needs LB_SETSEL and LB_GETSEL, because
// LB_SETCURSEL and LB_GETCURSEL are meant for single selection.
static int list_multi(HWND c)
{
    return (GetWindowLongPtrA(c, GWL_STYLE) & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) != 0;
}

// Check and radio lists carry their kind in the user data (1 check, 2 radio).
static int list_check_kind(HWND c)
{
    return (int)GetWindowLongPtrA(c, GWLP_USERDATA);
}

// The kind must be DK_LIST or a combo box. An error result is negative and becomes 0, so loops
// over the items do not start.
static int item_count(HWND c, int kind)
{
    LRESULT n = SendMessageA(c, kind == DK_LIST ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
    return n < 0 ? 0 : (int)n;
}

// Item n (0-based) of a list or combo box, cut to the text limit; 0 when there is none.
static int item_text(HWND c, int kind, int n, char *out)
{
    out[0] = 0;
    UINT len_msg = kind == DK_LIST ? LB_GETTEXTLEN : CB_GETLBTEXTLEN;
    // The control itself judges the upper bound: an index past the end makes the length message
    // return a negative error, which is tested before anything is allocated.
    LRESULT len = SendMessageA(c, len_msg, (WPARAM)n, 0);
    if (n < 0 || len < 0)
        return 0;
    char *tmp = (char *)malloc((size_t)len + 1);
    if (!tmp)
        return 0;
    tmp[0] = 0;
    // The text messages take no buffer size, so the whole item goes into a block of its reported
    // length first and the cut to the limit happens in the copy.
    SendMessageA(c, kind == DK_LIST ? LB_GETTEXT : CB_GETLBTEXT, (WPARAM)n, (LPARAM)tmp);
    buf_copy(out, DID_TEXT_MAX + 1, tmp);
    free(tmp);
    return 1;
}

// An empty edit control still counts as one line, so this does not tell whether there is text.
static int edit_line_count(HWND c)
{
    return (int)SendMessageA(c, EM_GETLINECOUNT, 0, 0);
}

// Line n (0-based) of an edit control, without its break; 0 when there is none.
static int edit_line(HWND c, int n, char *out)
{
    out[0] = 0;
    if (n < 0 || n >= edit_line_count(c))
        return 0;
    LRESULT start = SendMessageA(c, EM_LINEINDEX, (WPARAM)n, 0);
    if (start < 0)
        return 0;
    // EM_LINELENGTH expects a character index inside the line, not a line number, hence the
    // EM_LINEINDEX call before it.
    int len = (int)SendMessageA(c, EM_LINELENGTH, (WPARAM)start, 0);
    // The line is cut out of a copy of the full text. That gives a terminated string and lets the
    // limit be applied before anything is written to out.
    int total = GetWindowTextLengthA(c);
    char *all = (char *)malloc((size_t)total + 1);
    if (!all)
        return 0;
    all[0] = 0;
    GetWindowTextA(c, all, total + 1);
    // Start and length are fitted to the text length before the copy. With total 10, start 8 and
    // length 5, the length becomes 2.
    if (start > total)
        start = total;
    if (len > total - start)
        len = total - (int)start;
    if (len > DID_TEXT_MAX)
        len = DID_TEXT_MAX;
    memcpy(out, all + start, (size_t)len);
    out[len] = 0;
    free(all);
    return 1;
}

// The out buffer must hold DID_TEXT_MAX + 1 bytes, the last one for the terminator. It is emptied
// first, so a failed read leaves an empty string.
static void window_text(HWND c, char *out)
{
    out[0] = 0;
    GetWindowTextA(c, out, DID_TEXT_MAX + 1);
}

// Line operations such as insert, delete and overwrite depend on this style; a single-line edit is
// changed as a whole.
static int edit_multi(HWND c)
{
    return (GetWindowLongPtrA(c, GWL_STYLE) & ES_MULTILINE) != 0;
}

// ---- Menu commands ----------------------------------------------------------------------

// The submenu item of the script id, or null.
static SdialogItem *did_submenu(ScriptDialog *d, int script_id)
{
    SdialogItem *it = sdialog_item_by_id(d, script_id);
    // An item of the right kind without a menu handle counts as no submenu, so callers may use the
    // handle without testing it again.
    return it && it->kind == SDC_MENU && it->submenu ? it : nullptr;
}

// The menu that holds the submenu and its position there; 0 when it is not in the bar.
static int find_popup(HMENU in, HMENU popup, HMENU *holder, int *pos)
{
    int n = GetMenuItemCount(in);
    // Depth first: a submenu is compared before its own entries are searched. The outputs are
    // written on a match alone, so a failed search leaves them as they were.
    for (int i = 0; i < n; i++) {
        HMENU sub = GetSubMenu(in, i);
        if (!sub)
            continue;
        if (sub == popup) {
            *holder = in;
            *pos = i;
            return 1;
        }
        if (find_popup(sub, popup, holder, pos))
            return 1;
    }
    return 0;
}

static int is_menu_command(ScriptDialog *d, int window_id)
{
    // The bar must also be the one attached to the window now. With MF_BYCOMMAND the lookup goes
    // down into submenus, and -1 means that no entry has the id.
    HMENU bar = (HMENU)d->menu_bar;
    return bar && GetMenu(d->hwnd) == bar && GetMenuState(bar, (UINT)window_id, MF_BYCOMMAND) != (UINT)-1;
}

// Where a menu entry (command or submenu) is: its menu and the position or command id.
static int menu_place(ScriptDialog *d, int script_id, HMENU *menu, UINT *which, UINT *by)
{
    HMENU bar = (HMENU)d->menu_bar;
    if (!bar || GetMenu(d->hwnd) != bar)
        return 0;
    // A submenu is addressed by its position in the parent menu, a plain command by its id. The by
    // flag tells the menu calls how to read the number in which.
    if (SdialogItem *sub = did_submenu(d, script_id)) {
        int pos = 0;
        if (!find_popup(bar, (HMENU)sub->submenu, menu, &pos))
            return 0;
        *which = (UINT)pos;
        *by = MF_BYPOSITION;
        return 1;
    }
    // Script id 5 is looked up as command 6005. The bar can serve as the menu for a command at any
    // depth, since lookups by command search the submenus too.
    if (!is_menu_command(d, script_id + 6000))
        return 0;
    *menu = bar;
    *which = (UINT)(script_id + 6000);
    *by = MF_BYCOMMAND;
    return 1;
}

// Reports the code under the command's name and hands back the reporter's result, so a caller can
// fail in one return statement.
static int did_fail(const char *command, int code)
{
    return script_report_command_error(nullptr, command, nullptr, code);
}

// Menu operations on a command or submenu: 1 done, 0 failed (reported).
static int did_menu(ScriptDialog *d, int script_id, const char *sw, char **args, const char *cmdname)
{
    auto has = [&](char c) { return strchr(sw, c) != nullptr; };
    HMENU menu = nullptr;
    UINT which = 0, by = 0;
    menu_place(d, script_id, &menu, &which, &by);
    // Whether the id is a submenu decides what is allowed: adding needs one, while inserting and
    // deleting need a plain command.
    SdialogItem *sub = did_submenu(d, script_id);
    if (has('a') || has('i')) {
        if (!args[0] || !args[1])
            return did_fail(cmdname, 0);
        int new_id = atoi(args[0]);
        // The new id must lie in 1 to 3000 and be free among the dialog's items, its menu commands
        // and its child windows. A shared id would make later lookups ambiguous.
        if (new_id < 1 || new_id > 3000 || sdialog_item_by_id(d, new_id) || is_menu_command(d, new_id + 6000) ||
            GetDlgItem(d->hwnd, new_id + 6000))
            return did_fail(cmdname, 3);
        char text[BUF_LINE] = "";
        // The first word is the new id, so the text starts at the second. The single word "break"
        // gives a separator, which gets an id but no text.
        script_join_words(1, text, args);
        int sep = strcasecmp(text, "break") == 0;
        UINT flags = sep ? MF_SEPARATOR : MF_STRING;
        // 'a' puts the entry at the end of the submenu named by the id; 'i' puts it in front of
        // the command named by the id.
        if (has('a')) {
            if (!sub)
                return did_fail(cmdname, 3);
            AppendMenuA((HMENU)sub->submenu, flags, (UINT_PTR)(new_id + 6000), sep ? nullptr : text);
        } else {
            if (sub)
                return did_fail(cmdname, 3);
            InsertMenuA(menu, which, MF_BYCOMMAND | flags, (UINT_PTR)(new_id + 6000), sep ? nullptr : text);
        }
    } else if (has('d')) {
        if (sub)
            return did_fail(cmdname, 3);
        DeleteMenu(menu, which, MF_BYCOMMAND);
    } else if (has('o')) {
        // Overwriting creates no id, so here the text starts at the first word. The entry keeps
        // its own id, and a submenu keeps its handle through MF_POPUP.
        char text[BUF_LINE] = "";
        script_join_words(0, text, args);
        if (strcasecmp(text, "break") == 0)
            ModifyMenuA(menu, which, by | MF_SEPARATOR, which, nullptr);
        else if (sub)
            ModifyMenuA(menu, which, by | MF_POPUP | MF_STRING, (UINT_PTR)sub->submenu, text);
        else
            ModifyMenuA(menu, which, by | MF_STRING, which, text);
    }
    // The check mark changes when exactly one of 'c' and 'u' is given; both together leave it
    // alone.
    if (has('c') != has('u'))
        CheckMenuItem(menu, which, by | (has('c') ? MF_CHECKED : MF_UNCHECKED));
    // When both letters are present 'e' wins over 'b'.
    if (has('e'))
        EnableMenuItem(menu, which, by | MF_ENABLED);
    else if (has('b'))
        EnableMenuItem(menu, which, by | MF_GRAYED);
    // Windows does not repaint the bar by itself after its menu has changed, so it has to be
    // asked.
    DrawMenuBar(d->hwnd);
    return 1;
}

// ---- /did -------------------------------------------------------------------------------

enum {
    // These are short local names for the operation codes that sdialog_did_operation returns. One
    // request has one operation, while its other switch letters are tested separately.
    OP_NONE = SDID_NONE, OP_SELECT = SDID_SELECT, OP_CHECK = SDID_CHECK, OP_ADD = SDID_ADD,
    OP_DELETE = SDID_DELETE, OP_INSERT = SDID_INSERT, OP_OVERWRITE = SDID_OVERWRITE,
};

// One parsed command, shared by all ids in its list. The pointers refer to the command's own
// words, so the request must not outlive them.
struct DidRequest {
    // The letters after the dash, or an empty string when there are none; it is never null, so
    // has_sw can search it directly.
    const char *sw;
    int op;
    // Nonzero for /didtok, which splits its text into rows and does not act on menu entries.
    int tok;
    // The list ends with a null pointer, and missing arguments are found by testing for it.
    char **args;       // the words after the id
    const char *name;  // the command's name for messages
};

// Switch letters are case-sensitive here, and their order within the word does not matter.
static int has_sw(const DidRequest &r, char c)
{
    return strchr(r.sw, c) != nullptr;
}

// Selection and check rules for item or line n (1-based, 0 none).
static void did_select(HWND c, int kind, const DidRequest &r, int n, char **more)
{
    int cflag = has_sw(r, 'c'), uflag = has_sw(r, 'u'), keep = has_sw(r, 'k');
    // Check marks are separate from the selection. On a check or radio list, item n is toggled if
    // it exists, and without 'c' or 'u' the work ends there with the selection untouched.
    if (r.op == OP_CHECK || (has_sw(r, 's') || has_sw(r, 'l'))) {
        if (kind == DK_LIST && list_check_kind(c) && n >= 1 && n <= item_count(c, kind))
            checklist_toggle(c, n - 1, has_sw(r, 'l') ? 0 : 1, list_check_kind(c));
        if (!cflag && !uflag)
            return;
    }
    switch (kind) {
    case DK_LIST:
        if (!list_multi(c)) {
            // Index -1 removes the selection of a single-selection list. A 'c' with number 0 alone
            // changes nothing.
            if (cflag && n >= 1)
                SendMessageA(c, LB_SETCURSEL, (WPARAM)(n - 1), 0);
            else if (uflag)
                SendMessageA(c, LB_SETCURSEL, (WPARAM)-1, 0);
        } else if (cflag || uflag) {
            int on = cflag ? 1 : 0;
            // No item number means all items, which LB_SETSEL expresses as index -1.
            if (n < 1) {
                SendMessageA(c, LB_SETSEL, on, -1);
            } else {
                // Without 'k' the other selections go first. With item 2 selected, 'c' on 4 leaves
                // 4 alone selected, 'ck' leaves 2 and 4, and 'u' on 4 clears both.
                if (!keep)
                    SendMessageA(c, LB_SETSEL, FALSE, -1);
                SendMessageA(c, LB_SETSEL, on, n - 1);
                if (on)
                    SendMessageA(c, LB_SETCARETINDEX, (WPARAM)(n - 1), FALSE);
            }
        }
        break;
    case DK_COMBO:
        // Clearing the selection empties the edit field as well. With 'k' and no item number the
        // combo box is left exactly as it is.
        if (!keep)
            SendMessageA(c, CB_SETCURSEL, (WPARAM)-1, 0);
        if (n >= 1)
            SendMessageA(c, CB_SETCURSEL, (WPARAM)(n - 1), 0);
        break;
    case DK_BUTTON:
        // 'c' and 'u' together ask for the third state of a three-state check box. Either letter
        // alone checks or clears it.
        SendMessageA(c, BM_SETCHECK, cflag && uflag ? BST_INDETERMINATE : cflag ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
    case DK_EDIT:
        if (cflag && n >= 1) {
            LRESULT start = SendMessageA(c, EM_LINEINDEX, (WPARAM)(n - 1), 0);
            if (start < 0)
                break;
            int len = (int)SendMessageA(c, EM_LINELENGTH, (WPARAM)start, 0);
            // The extra words are start and end columns counted from 1, held within the line. For
            // a line at index 20 with length 10, columns 3 and 6 give s = 2 and e = 5, selecting
            // 22 to 25, three characters.
            int s = 0, e = -1;
            if (more[0]) {
                s = atoi(more[0]) - 1;
                if (s < 0) s = 0;
                if (s > len) s = len;
                e = s;
                if (more[1]) {
                    e = atoi(more[1]) - 1;
                    if (e < s) e = s;
                    if (e > len) e = len;
                }
            }
            // Without an end column the selection is empty. The call then just places the caret,
            // at the line's start if no column was given at all.
            if (e < 0)
                e = s;
            SendMessageA(c, EM_SETSEL, (WPARAM)(start + s), (LPARAM)(start + e));
            SendMessageA(c, EM_SCROLLCARET, 0, 0);
        }
        break;
    case DK_SCROLL:
        if (cflag)
            SetScrollPos(c, SB_CTL, n, TRUE);
        break;
    default:
        break;
    }
}

// Replaces line n (0-based) of a multi-line edit; with its break kept unless last.
static void edit_replace_line(HWND c, int n, const char *text, int remove_only)
{
    // A line number outside the control is ignored, because the start index used below would be -1
    // for it.
    int lines = edit_line_count(c);
    if (n < 0 || n >= lines)
        return;
    LRESULT start = SendMessageA(c, EM_LINEINDEX, (WPARAM)n, 0);
    int len = (int)SendMessageA(c, EM_LINELENGTH, (WPARAM)start, 0);
    LRESULT end = start + len;
    if (remove_only) {
        if (n + 1 < lines)
            end = SendMessageA(c, EM_LINEINDEX, (WPARAM)(n + 1), 0);
        else if (n > 0)
            start -= 2;  // the last line takes the break before it
    }
    if (start < 0) start = 0;
    // Edit controls have no message for replacing a line, so its range is selected and then
    // replaced. This moves the caret and drops the user's selection; FALSE keeps the change out of
    // undo.
    SendMessageA(c, EM_SETSEL, (WPARAM)start, (LPARAM)end);
    SendMessageA(c, EM_REPLACESEL, FALSE, (LPARAM)text);
}

// The text of a control that holds one: a tab's caption and a link are laid out again.
static void did_set_text(ScriptDialog *d, HWND c, const char *text)
{
    // The two helpers return nonzero when the control was theirs and is finished. Setting the text
    // directly is left for the others.
    if (sdialog_tab_set_text(d, c, text))
        return;
    if (sdialog_link_set_text(d, GetDlgCtrlID(c), text))
        return;
    SetWindowTextA(c, text);
}

// An empty selection at the end makes the replacement an insertion, so the existing text does not
// have to be read and written back. The caret ends up after the new text.
static void edit_append(HWND c, const char *text)
{
    int len = GetWindowTextLengthA(c);
    SendMessageA(c, EM_SETSEL, (WPARAM)len, (LPARAM)len);
    SendMessageA(c, EM_REPLACESEL, FALSE, (LPARAM)text);
}

// The operation on one control: 1 done, 0 failed (reported).
static int did_control(ScriptDialog *d, HWND c, const DidRequest &r)
{
    // The steps run in a fixed order, whatever the order of the letters: state switches, clearing,
    // then one operation. Several letters can therefore work together in one request.
    int kind = did_kind(c);
    char **a = r.args;
    // Enable, disable, show, hide: pictures and links show by being painted, a tab's id
    // stands for the whole strip, and a control on a hidden page only remembers.
    int wid = GetDlgCtrlID(c);
    int link = sdialog_is_link(d, wid), picture = sdialog_is_picture(d, wid), tab = sdialog_tab_index(d, c);
    if (has_sw(r, 'e')) {
        if (picture) {
            sdialog_icon_set_clickable(d, wid, 1);
            sdialog_icon_enable(d, wid, 1);
        } else if (link) {
            sdialog_link_enable(d, wid, 1);
        } else if (!tab) {
            EnableWindow(c, TRUE);
        }
    } else if (has_sw(r, 'b')) {
        if (picture) {
            sdialog_icon_set_clickable(d, wid, 0);
        } else if (!link && !tab) {
            // The focus moves on before the control is disabled. A disabled window that still had
            // the focus would leave the keyboard without a target.
            if (GetFocus() == c)
                SendMessageA(d->hwnd, WM_NEXTDLGCTL, 0, FALSE);
            EnableWindow(c, FALSE);
        }
    }
    // When both letters are given 'v' wins. For pictures and links the same helper takes 1 to show
    // and 2 to hide.
    if (has_sw(r, 'v') || has_sw(r, 'h')) {
        int show = has_sw(r, 'v');
        if (tab)
            sdialog_tab_strip_show(d, show);
        else if (picture)
            sdialog_icon_enable(d, wid, show ? 1 : 2);
        else if (link)
            sdialog_link_enable(d, wid, show ? 1 : 2);
        else if (!sdialog_member_show(d, c, show))
            ShowWindow(c, show ? SW_SHOWNOACTIVATE : SW_HIDE);
    }
    if (has_sw(r, 'f')) {
        if (tab) {
            sdialog_select_tab(d, c);
        } else {
            SetFocus(c);
            if (kind == DK_EDIT)
                SendMessageA(c, EM_SCROLLCARET, 0, 0);
        }
    }
    // Resets the modified flag that the "edited" property reads.
    if (has_sw(r, 'j') && kind == DK_EDIT)
        SendMessageA(c, EM_SETMODIFY, FALSE, 0);
    if (has_sw(r, 't') && kind == DK_BUTTON) {
        // The old default button loses its heavy border before the new one gets it, otherwise two
        // buttons would look like the default. The dialog is also told the new id, since Enter
        // follows that and not the border.
        if (d->default_id && d->default_id != GetDlgCtrlID(c)) {
            if (HWND old = GetDlgItem(d->hwnd, d->default_id))
                SendMessageA(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        }
        d->default_id = GetDlgCtrlID(c);
        SendMessageA(d->hwnd, DM_SETDEFID, (WPARAM)d->default_id, 0);
        SendMessageA(c, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    }
    if ((has_sw(r, 'm') || has_sw(r, 'n')) && kind == DK_EDIT) {
        SendMessageA(c, EM_SETREADONLY, has_sw(r, 'm') ? TRUE : FALSE, 0);
        SendMessageA(c, EM_EMPTYUNDOBUFFER, 0, 0);
    }
    // Clearing comes before the operation below, so one request can empty a control and then add
    // its first row.
    if (has_sw(r, 'r')) {
        if (kind == DK_LIST)
            SendMessageA(c, LB_RESETCONTENT, 0, 0);
        else if (kind == DK_COMBO)
            SendMessageA(c, CB_RESETCONTENT, 0, 0);
        else
            did_set_text(d, c, "");
    }
    int list_like = kind == DK_LIST || kind == DK_COMBO;
    if (r.tok) {
        if (!a[0] || !a[1])
            return did_fail(r.name, 0);
        // The separator is given as a character code: 44 splits at commas. Code 0 does no
        // splitting and takes the whole text as one piece.
        char sep = (char)atoi(a[0]);
        char text[BUF_LINE] = "";
        script_join_words(1, text, a);
        if (kind != DK_LIST && kind != DK_COMBO && kind != DK_EDIT)
            return 1;
        // Redrawing is held back while rows are added, to avoid flicker. A hidden control is left
        // out because switching redraw on again would make it visible.
        int visible = IsWindowVisible(c);
        if (visible)
            SendMessageA(c, WM_SETREDRAW, FALSE, 0);
        char *p = text;
        while (*p) {
            char *end = sep ? strchr(p, sep) : nullptr;
            if (end)
                *end = 0;
            // Empty pieces are skipped: "a,,b" split at 44 adds two rows. The text is cut in
            // place, each separator found being overwritten by a terminator.
            if (*p) {
                if (kind == DK_EDIT) {
                    edit_append(c, p);
                    edit_append(c, "\r\n");
                } else {
                    SendMessageA(c, kind == DK_LIST ? LB_ADDSTRING : CB_ADDSTRING, 0, (LPARAM)p);
                }
            }
            if (!end)
                break;
            p = end + 1;
        }
        if (visible) {
            SendMessageA(c, WM_SETREDRAW, TRUE, 0);
            InvalidateRect(c, nullptr, TRUE);
        }
        return 1;
    }
    // A tab has no item to select, so 'c' brings its page to the front and the number is not read.
    if (r.op == OP_SELECT && tab) {
        if (has_sw(r, 'c'))
            sdialog_select_tab(d, c);
        return 1;
    }
    if (r.op == OP_SELECT || r.op == OP_CHECK) {
        // With no number the list is passed on unmoved, so that its null end is still in view and
        // did_select finds no columns.
        did_select(c, kind, r, a[0] ? atoi(a[0]) : 0, a[0] ? a + 1 : a);
        return 1;
    }
    // Used without an operation, 'z' recalculates the horizontal extent of a list or combo box. On
    // a scroll bar it sets the range from two numbers, with negative ones raised to 0.
    if (r.op == OP_NONE && has_sw(r, 'z')) {
        if (list_like) {
            listbox_update_extent(d->hwnd, GetDlgCtrlID(c), 0);
        } else if (kind == DK_SCROLL) {
            if (!a[0] || !a[1])
                return did_fail(r.name, 0);
            int lo = atoi(a[0]), hi = atoi(a[1]);
            SetScrollRange(c, SB_CTL, lo < 0 ? 0 : lo, hi < 0 ? 0 : hi, TRUE);
        }
        return 1;
    }
    char text[BUF_LINE] = "";
    int n = 0;
    // State switches alone are finished by now, so they need no item number. A request without an
    // operation goes on only if it has none of these letters.
    if (r.op == OP_NONE && strpbrk(r.sw, "gtfrebvhmnzcusljkadio"))
        return 1;
    if (r.op != OP_ADD) {
        // Delete, insert, overwrite and no switch letter at all need the number.
        if (!a[0])
            return did_fail(r.name, 0);
        if (!text_is_whole(a[0]))
            return did_fail(r.name, 3);
        n = atoi(a[0]);
        // Numbers start at 1. Combo boxes also accept 0, which stands for their edit field.
        if (n < 1 && !(n == 0 && kind == DK_COMBO))
            return did_fail(r.name, 3);
        script_join_words(1, text, a);
    } else {
        script_join_words(0, text, a);
    }
    // The control reports where the item went, which matters in a sorted list. It stays -1 if
    // nothing was added, and then no selection follows.
    int added = -1;  // index of a new list or combo item
    switch (r.op) {
    case OP_DELETE:
        if (kind == DK_LIST) {
            SendMessageA(c, LB_DELETESTRING, (WPARAM)(n - 1), 0);
        } else if (kind == DK_COMBO) {
            if (n == 0) {
                SetWindowTextA(c, "");
            } else {
                // The first visible row is saved and restored, so that deleting an item does not
                // make the drop-down list jump.
                LRESULT top = SendMessageA(c, CB_GETTOPINDEX, 0, 0);
                SendMessageA(c, CB_DELETESTRING, (WPARAM)(n - 1), 0);
                SendMessageA(c, CB_SETTOPINDEX, (WPARAM)top, 0);
            }
        } else if (kind == DK_EDIT) {
            if (edit_multi(c))
                edit_replace_line(c, n - 1, "", 1);
            else if (n == 1)
                SetWindowTextA(c, "");
        } else {
            did_set_text(d, c, "");
        }
        break;
    case OP_INSERT:
    case OP_OVERWRITE:
        if (list_like && n > 0) {
            // Overwriting is a delete followed by an insert at the same index. The range test
            // comes first: with 3 items and n = 4, the delete would fail but the insert at index 3
            // would still add a row.
            if (r.op == OP_OVERWRITE) {
                if (n > item_count(c, kind))
                    break;
                SendMessageA(c, kind == DK_LIST ? LB_DELETESTRING : CB_DELETESTRING, (WPARAM)(n - 1), 0);
            }
            LRESULT at = SendMessageA(c, kind == DK_LIST ? LB_INSERTSTRING : CB_INSERTSTRING, (WPARAM)(n - 1),
                                      (LPARAM)text);
            added = at < 0 ? -1 : (int)at;
        } else if (kind == DK_EDIT && edit_multi(c)) {
            if (r.op == OP_INSERT) {
                // The text goes in front of line n with its own break, pushing that line down.
                // EM_LINEINDEX gives -1 for a line past the last, and the end of the text is used
                // in its place.
                LRESULT start = SendMessageA(c, EM_LINEINDEX, (WPARAM)(n - 1), 0);
                if (start < 0)
                    start = GetWindowTextLengthA(c);
                char line[BUF_LINE + 4];
                snprintf(line, sizeof line, "%s\r\n", text);
                SendMessageA(c, EM_SETSEL, (WPARAM)start, (LPARAM)start);
                SendMessageA(c, EM_REPLACESEL, FALSE, (LPARAM)line);
            } else {
                edit_replace_line(c, n - 1, text, 0);
            }
        } else {
            // This branch also serves number 0 of a combo box, single-line edits and controls
            // without rows, where the whole text is replaced.
            did_set_text(d, c, text);
        }
        break;
    case OP_ADD:
        if (list_like) {
            LRESULT at = SendMessageA(c, kind == DK_LIST ? LB_ADDSTRING : CB_ADDSTRING, 0, (LPARAM)text);
            added = at < 0 ? -1 : (int)at;
            if (has_sw(r, 'z'))
                listbox_update_extent(d->hwnd, GetDlgCtrlID(c), 0);
        } else if (kind == DK_EDIT) {
            edit_append(c, text);
        } else {
            did_set_text(d, c, text);
        }
        break;
    default:
        break;
    }
    // The reported index counts from 0 and did_select from 1. The extra words passed here are read
    // for edit controls alone, which never set added.
    if (added >= 0 && (has_sw(r, 'c') || has_sw(r, 'u')))
        did_select(c, kind, r, added + 1, a + 2);
    return 1;
}

// /did -g name id [index] file: a new picture for an icon control.
static int did_picture(ScriptDialog *d, int script_id, const DidRequest &r)
{
    char **a = r.args;
    if (!a[0])
        return did_fail(r.name, 0);
    int index = 0, from = 0;
    // A number counts as the index only if another word follows. "2 pic.ico" gives index 2 and
    // that file, while a single "2" is taken as the file name.
    if (text_is_whole(a[0]) && a[1]) {
        index = atoi(a[0]) < 0 ? 0 : atoi(a[0]);
        from = 1;
    }
    char file[BUF_LINE] = "", path[BUF_PATH];
    script_join_words(from, file, a);
    // The file is resolved before the control is looked up, so a bad name is reported without the
    // picture having been touched.
    if (!sdialog_picture_path(d, file, path))
        return did_fail(r.name, 3);
    int window_id = script_id + 6000;
    HWND c = GetDlgItem(d->hwnd, window_id);
    if (!c || !sdialog_is_picture(d, window_id)) {
        char text[BUF_LINE] = "";
        res_format(text, 1662, d->name, script_id);
        return script_report_command_error(nullptr, text, nullptr, 6);
    }
    // A shown picture is hidden while it changes.
    int shown = sdialog_icon_enable(d, window_id, 3);
    if (shown)
        sdialog_icon_enable(d, window_id, 2);
    int loaded = sdialog_set_control_icon(d, window_id, file, index, 0, 1, 1, 0, 2);
    // The picture is shown again before the result is tested, so a failed load does not leave it
    // hidden. One that was hidden beforehand stays hidden.
    if (shown)
        sdialog_icon_enable(d, window_id, 1);
    if (!loaded) {
        char text[BUF_LINE] = "";
        res_format(text, 1661, d->name, file);
        return script_report_command_error(nullptr, text, nullptr, 6);
    }
    return 1;
}

// Runs the request for one id: 1 done, 0 failed (reported).
static int did_one(ScriptDialog *d, int script_id, const DidRequest &r)
{
    int window_id = script_id + 6000;
    // Picture requests go first, as they need a control and never a menu entry.
    if (has_sw(r, 'g'))
        return did_picture(d, script_id, r);
    // The menu routine is used just when no control has the id, so a control wins over a menu
    // entry with the same number.
    if (!r.tok && (is_menu_command(d, window_id) || did_submenu(d, script_id)) &&
        !GetDlgItem(d->hwnd, window_id))
        return did_menu(d, script_id, r.sw, r.args, r.name);
    HWND c = GetDlgItem(d->hwnd, window_id);
    if (!c || script_id < 1 || script_id > 3000) {
        char text[BUF_LINE] = "";
        res_format(text, 1662, d->name, script_id);
        return script_report_command_error(nullptr, text, nullptr, 6);
    }
    return did_control(d, c, r);
}

int cmd_did(CommandContext *cmd)
{
    char **w = cmd->words;
    // The same handler serves both commands. The selector is nonzero for /didtok and also sets the
    // name used in error messages.
    const char *name = cmd->selector ? "didtok" : "did";
    int i = 1;
    DidRequest r{};
    r.sw = "";
    r.tok = cmd->selector;
    r.name = name;
    // The switch word is optional; taking it moves i on, so the dialog name and the id list are
    // found at i and i + 1 either way.
    if (w[i] && w[i][0] == '-')
        r.sw = w[i++] + 1;
    if (!w[i] || !w[i + 1])
        return script_report_command_error(cmd->window, name, nullptr, 0);
    r.op = sdialog_did_operation(r.sw);
    ScriptDialog *d = sdialog_find_by_name(w[i]);
    if (!d || !d->hwnd)
        return script_report_command_error(cmd->window, name, nullptr, 3);
    r.args = w + i + 2;
    // Ids: a comma list of ids and ranges, run in order; a failing id stops the rest.
    const char *ids = w[i + 1];
    int ok = 1, first = 0, last = 0, got;
    // A negative result means a malformed list. It is noticed when the parser gets there, so ids
    // listed earlier have already been changed.
    while (ok && (got = sdialog_id_list_next(&ids, &first, &last)) != 0) {
        if (got < 0)
            return script_report_command_error(cmd->window, name, nullptr, 3);
        for (int id = first; id <= last; id++) {
            // The quiet flag holds back the dialog's events during the change. The old value is
            // put back instead of 0, so an outer change that is still running stays quiet.
            int saved = d->quiet;
            d->quiet = 1;
            ok = did_one(d, id, r);
            // The request may have closed the dialog. Validity is tested before any field is read,
            // and a dialog that is gone is not written to.
            if (!sdialog_is_valid(d) || !d->hwnd)
                return ok;
            d->quiet = saved;
            if (!ok)
                break;
        }
    }
    return ok;
}

// ---- $did, $didwm, $didtok, $didreg -------------------------------------------------------

static int bool_text(char *out, int yes)
{
    strcpy(out, yes ? "$true" : "$false");
    return 1;
}

// Properties of a control; the value is in out.
static void did_property(ScriptDialog *d, HWND c, const char *prop, int have_n, int n, char *out)
{
    // Properties that do not apply to the kind give 0 or an empty string, so a script gets a plain
    // value and no error. The out buffer must hold BUF_LINE bytes.
    int kind = did_kind(c);
    out[0] = 0;
    auto number = [&](long long v) { snprintf(out, BUF_LINE, "%lld", v); };
    if (!prop[0] || strcasecmp(prop, "text") == 0) {
        if (kind == DK_LIST) {
            if (have_n) item_text(c, kind, n - 1, out);
        } else if (kind == DK_COMBO) {
            // For a combo box, both number 0 and a missing number mean the edit field. A list
            // without a number gives nothing, and an edit control gives its first line.
            if (have_n && n > 0) item_text(c, kind, n - 1, out);
            else window_text(c, out);
        } else if (kind == DK_EDIT) {
            edit_line(c, have_n ? n - 1 : 0, out);
        } else if (!sdialog_picture_text(d, GetDlgCtrlID(c), out)) {
            window_text(c, out);
        }
    } else if (strcasecmp(prop, "len") == 0) {
        char text[BUF_LINE] = "";
        text[0] = 0;
        if (kind == DK_LIST) {
            if (have_n) item_text(c, kind, n - 1, text);
        } else if (kind == DK_COMBO) {
            // The number matters more here than for the text: without one, lists, combo boxes and
            // edit controls all give length 0. Number 0 measures a combo box's edit field.
            if (have_n && n == 0) window_text(c, text);
            else if (have_n) item_text(c, kind, n - 1, text);
        } else if (kind == DK_EDIT) {
            if (have_n) edit_line(c, n - 1, text);
        } else {
            window_text(c, text);
        }
        number((long long)strlen(text));
    } else if (strcasecmp(prop, "lines") == 0) {
        if (kind == DK_LIST || kind == DK_COMBO) {
            number(item_count(c, kind));
        } else if (kind == DK_EDIT) {
            number(edit_line_count(c));
        } else if (kind == DK_SCROLL) {
            int lo = 0, hi = 0;
            GetScrollRange(c, SB_CTL, &lo, &hi);
            // A scroll bar has no lines, so it answers with the upper end of its range.
            number(hi);
        } else {
            number(GetWindowTextLengthA(c) > 0 ? 1 : 0);
        }
    } else if (strcasecmp(prop, "sel") == 0) {
        if (kind == DK_LIST && list_multi(c)) {
            int count = (int)SendMessageA(c, LB_GETSELCOUNT, 0, 0);
            if (count < 0) count = 0;
            // Number 0 asks for the count, other numbers for the nth selected item. With items 2
            // and 5 selected, 0 gives 2, 1 gives 2, 2 gives 5 and 3 gives 0.
            if (have_n && n == 0) {
                number(count);
            } else {
                int want = have_n ? n : 1, found = 0;
                int total = item_count(c, kind);
                for (int i = 0; i < total; i++)
                    if (SendMessageA(c, LB_GETSEL, (WPARAM)i, 0) > 0 && ++found == want) {
                        number(i + 1);
                        return;
                    }
                number(0);
            }
        } else if (kind == DK_LIST || kind == DK_COMBO) {
            LRESULT sel = SendMessageA(c, kind == DK_LIST ? LB_GETCURSEL : CB_GETCURSEL, 0, 0);
            if (have_n && n == 0) number(sel >= 0 ? 1 : 0);
            else if (!have_n || n == 1) number(sel >= 0 ? sel + 1 : 0);
            else number(0);
        } else if (kind == DK_EDIT) {
            // With any number given, an edit control answers with the line where the selection
            // starts, counted from 1.
            if (have_n) {
                DWORD start = 0;
                SendMessageA(c, EM_GETSEL, (WPARAM)&start, 0);
                number(SendMessageA(c, EM_LINEFROMCHAR, (WPARAM)start, 0) + 1);
            } else {
                number(0);
            }
        } else if (kind == DK_SCROLL) {
            number(GetScrollPos(c, SB_CTL));
        } else {
            number(0);
        }
    } else if (strcasecmp(prop, "csel") == 0 || strcasecmp(prop, "cstate") == 0) {
        // Check marks are kept as item data 1 and exist on check and radio lists only; other
        // controls answer 0.
        if (kind != DK_LIST || !list_check_kind(c)) {
            number(0);
            return;
        }
        int total = item_count(c, kind);
        if (strcasecmp(prop, "cstate") == 0) {
            number(have_n && n >= 1 && n <= total && SendMessageA(c, LB_GETITEMDATA, (WPARAM)(n - 1), 0) == 1);
            return;
        }
        // Counts like "sel": number n finds the nth checked item, and 0 goes through the whole
        // list and gives the total.
        int want = have_n ? n : 1, found = 0;
        for (int i = 0; i < total; i++) {
            if (SendMessageA(c, LB_GETITEMDATA, (WPARAM)i, 0) != 1)
                continue;
            found++;
            if (want > 0 && found == want) {
                number(i + 1);
                return;
            }
        }
        number(want == 0 ? found : 0);
    } else if (strcasecmp(prop, "state") == 0) {
        if (kind == DK_LIST) {
            number(have_n && n >= 1 && SendMessageA(c, LB_GETSEL, (WPARAM)(n - 1), 0) > 0);
        } else if (kind == DK_COMBO) {
            number(have_n && n >= 1 && n <= item_count(c, kind) && SendMessageA(c, CB_GETCURSEL, 0, 0) == n - 1);
        } else if (kind == DK_BUTTON) {
            LRESULT s = SendMessageA(c, BM_GETCHECK, 0, 0);
            // The third state reads back as 2, the state that 'c' and 'u' together set.
            number(s == BST_CHECKED ? 1 : s == BST_INDETERMINATE ? 2 : 0);
        } else {
            number(0);
        }
    } else if (strcasecmp(prop, "next") == 0 || strcasecmp(prop, "prev") == 0) {
        int forward = strcasecmp(prop, "next") == 0;
        HWND at = c;
        // Sibling windows are linked in tab order. The walk skips windows without a tab stop or
        // with ids outside 6001 to 9000, and gives 0 at either end instead of wrapping round.
        for (;;) {
            at = GetWindow(at, forward ? GW_HWNDNEXT : GW_HWNDPREV);
            if (!at) {
                number(0);
                return;
            }
            int id = GetDlgCtrlID(at);
            if ((GetWindowLongPtrA(at, GWL_STYLE) & WS_TABSTOP) && id > 6000 && id <= 9000) {
                number(id - 6000);
                return;
            }
        }
    } else if (strcasecmp(prop, "visible") == 0) {
        char cls[32] = "";
        GetClassNameA(c, cls, sizeof cls);
        int wid = GetDlgCtrlID(c);
        // Links, pictures and static controls that are not plain left-aligned text show their
        // visibility in the enabled state, so that is what gets tested for them.
        int aligned = (strcasecmp(cls, "Static") == 0 && (GetWindowLongPtrA(c, GWL_STYLE) & SS_TYPEMASK) != SS_LEFT) ||
                      sdialog_is_link(d, wid) || sdialog_is_picture(d, wid);
        bool_text(out, aligned ? IsWindowEnabled(c) : IsWindowVisible(c));
    } else if (strcasecmp(prop, "enabled") == 0) {
        bool_text(out, IsWindowEnabled(c));
    } else if (strcasecmp(prop, "edited") == 0) {
        bool_text(out, kind == DK_EDIT && SendMessageA(c, EM_GETMODIFY, 0, 0));
    } else if (strcasecmp(prop, "selstart") == 0 || strcasecmp(prop, "selend") == 0) {
        if (kind == DK_EDIT) {
            DWORD s = 0, e = 0;
            SendMessageA(c, EM_GETSEL, (WPARAM)&s, (LPARAM)&e);
            // Both positions are character offsets from the start of the text and count from 0,
            // unlike line and item numbers.
            number(strcasecmp(prop, "selstart") == 0 ? s : e);
        }
    } else if (strcasecmp(prop, "seltext") == 0) {
        if (kind == DK_LIST) {
            int at = -1;
            // With several items selected, the text of the first one is returned.
            if (list_multi(c)) {
                int total = item_count(c, kind);
                for (int i = 0; i < total && at < 0; i++)
                    if (SendMessageA(c, LB_GETSEL, (WPARAM)i, 0) > 0)
                        at = i;
            } else {
                at = (int)SendMessageA(c, LB_GETCURSEL, 0, 0);
            }
            if (at >= 0) item_text(c, kind, at, out);
        } else if (kind == DK_COMBO || kind == DK_EDIT) {
            char *all = (char *)malloc(65536);
            if (!all)
                return;
            int len = GetWindowTextA(c, all, 65536);
            DWORD s = 0, e = 0;
            if (kind == DK_EDIT) {
                SendMessageA(c, EM_GETSEL, (WPARAM)&s, (LPARAM)&e);
            } else {
                SendMessageA(c, CB_GETEDITSEL, (WPARAM)&s, (LPARAM)&e);
            }
            // The copy may be shorter than the control's text, so the end is pulled back to what
            // was read. A selection that starts beyond it then fails the test below and gives an
            // empty string.
            if (e > (DWORD)len) e = (DWORD)len;
            if (s < e) {
                int take = (int)(e - s) > DID_TEXT_MAX ? DID_TEXT_MAX : (int)(e - s);
                memcpy(out, all + s, (size_t)take);
                out[take] = 0;
            }
            free(all);
        }
    }
    (void)d;
}

// did_lines and did_line let the callers treat edit lines and list items as the same kind of row.
// The kind must be an edit, list or combo box.
static int did_lines(HWND c, int kind)
{
    return kind == DK_EDIT ? edit_line_count(c) : item_count(c, kind);
}

static int did_line(HWND c, int kind, int n, char *out)
{
    return kind == DK_EDIT ? edit_line(c, n, out) : item_text(c, kind, n, out);
}

int idf_did(IdfCall *call)
{
    // A nonzero result means the call is already settled, and it is passed on unchanged.
    int r = idf_begin(call, 99);
    if (r)
        return r;
    int kind_of_call = call->selector;  // 0 $did, 1 $didwm, 2 $didtok, 3 $didreg
    int argc = idf_arg_count(call);
    int at = 0;
    ScriptDialog *d = nullptr;
    EventContext *ev = call->ctx ? call->ctx->event : nullptr;
    // During such an event of a live dialog, a leading number is the control id and the name may
    // be left out. Otherwise the first argument is the name, and at points to the id after it.
    if (argc >= 1 && text_is_whole(idf_arg_text(call, 0)) && ev && ev->number == 20 &&
        sdialog_is_valid((ScriptDialog *)ev->dialog)) {
        d = (ScriptDialog *)ev->dialog;
    } else {
        if (argc >= 1)
            d = sdialog_find_by_name(idf_arg_text(call, 0));
        at = 1;
    }
    if (!d || !d->hwnd || argc < at + 1 || !text_is_whole(idf_arg_text(call, at)))
        return idf_fail(call, IDF_ERR_INVALID);
    int script_id = atoi(idf_arg_text(call, at));
    if (script_id < 1 || script_id > 3000)
        return idf_fail(call, IDF_ERR_INVALID);
    int window_id = script_id + 6000;
    HWND c = GetDlgItem(d->hwnd, window_id);
    const char *prop = idf_property(call);
    char *out = call->value;
    out[0] = 0;
    if (kind_of_call == 0) {
        int menu = !c && (is_menu_command(d, window_id) || did_submenu(d, script_id));
        // Answered before the test for a missing control, so asking about an unused id in the
        // valid range gives false and not an error.
        if (strcasecmp(prop, "isid") == 0)
            return idf_answer_bool(call, c || menu);
        // The item number follows the id. For (name, id, 3) at is 1 and the number is argument 2;
        // for (id, 3) at is 0 and it is argument 1.
        int have_n = argc > at + 1;
        int n = have_n ? atoi(idf_arg_text(call, at + 1)) : 0;
        if (menu) {
            HMENU holder = nullptr;
            UINT which = 0, by = 0;
            // A submenu can be known to the dialog without being in its bar; it then has no place
            // to read from, and the call fails.
            if (!menu_place(d, script_id, &holder, &which, &by))
                return idf_fail(call, IDF_ERR_INVALID);
            UINT state = GetMenuState(holder, which, by);
            if (!prop[0] || strcasecmp(prop, "text") == 0) {
                char text[BUF_LINE] = "";
                GetMenuStringA(holder, which, text, sizeof text, by);
                return idf_answer(call, text);
            }
            if (strcasecmp(prop, "state") == 0)
                return idf_answer_number(call, (state & MF_CHECKED) ? 1 : 0);
            // Menu entries answer this with 1 or 0, while controls answer with $true or $false.
            if (strcasecmp(prop, "enabled") == 0)
                return idf_answer_number(call, (state & MF_GRAYED) ? 0 : 1);
            return idf_answer(call, "");
        }
        if (!c)
            return idf_fail(call, IDF_ERR_INVALID);
        char text[BUF_LINE] = "";
        did_property(d, c, prop, have_n, n, text);
        return idf_answer(call, text);
    }
    if (!c)
        return idf_fail(call, IDF_ERR_INVALID);
    int kind = did_kind(c);
    int is_lines = kind == DK_LIST || kind == DK_COMBO || kind == DK_EDIT;
    char line[BUF_LINE];
    if (kind_of_call == 2) {
        // The separator is a character code, as in /didtok, and a comma (44) when none is given.
        int sep = argc > at + 1 ? atoi(idf_arg_text(call, at + 1)) : 44;
        if (!is_lines)
            return idf_answer(call, "");
        char joined[BUF_LINE] = "";
        size_t len = 0;
        int total = did_lines(c, kind);
        for (int i = 0; i < total; i++) {
            did_line(c, kind, i, line);
            // The separator counts towards the limit, and a row that does not fit ends the list
            // whole instead of being cut. Rows "ab" and "cd" take 2 and then 3 more, giving
            // "ab,cd".
            size_t add = strlen(line) + (len ? 1 : 0);
            if (len + add > DID_TEXT_MAX)
                break;
            // A separator is written once there is text before it. Empty rows at the start
            // therefore vanish, while "a", "" and "b" give "a,,b".
            if (len)
                joined[len++] = (char)sep;
            memcpy(joined + len, line, strlen(line) + 1);
            len += strlen(line);
        }
        return idf_answer(call, joined);
    }
    // $didwm and $didreg: the first matching item or line at or after N.
    if (argc < at + 2 || !is_lines)
        return idf_answer(call, "");
    char pattern[BUF_LINE];
    buf_copy(pattern, idf_arg_text(call, at + 1));
    if (!pattern[0])
        return idf_answer(call, "");
    // The start counts from 1, like the result, so a script can continue after a hit on 3 by
    // passing 4. Smaller values become 1.
    int from = argc > at + 2 ? atoi(idf_arg_text(call, at + 2)) : 1;
    if (from < 1)
        from = 1;
    int total = did_lines(c, kind);
    for (int i = from - 1; i < total; i++) {
        // The dialog and control are tested again before every row, so if either goes away the
        // search ends with 0 instead of reading from a dead window.
        if (!sdialog_is_valid(d) || !d->hwnd || !IsWindow(c))
            break;
        did_line(c, kind, i, line);
        // $didwm compares with wildcards, $didreg with a regular expression. Both take the pattern
        // first and test one row at a time, so a match cannot span lines.
        int hit = kind_of_call == 1 ? text_match_wild(pattern, line, 0) : regex_match_simple(pattern, line);
        if (hit)
            return idf_answer_number(call, i + 1);
    }
    return idf_answer_number(call, 0);
}
