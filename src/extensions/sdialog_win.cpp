// Script dialogs on the screen: the window over the empty template, its controls made from
// the table, the DIALOG events with the ok and cancel rules, teardown and /dialog.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/options.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "events/services.h"
#include "extensions/sdialog.h"
#include "extensions/sdialog_parts.h"
#include "identifiers/eval.h"
#include "identifiers/handler.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"
#include "script/vars.h"
#include "win/window.h"

constexpr int SDIALOG_TEMPLATE = 230;
// These three message numbers lie in the WM_APP range (0x8000 to 0xBFFF), so they can't collide
// with system messages. A new one must stay in that range and differ from the others.
constexpr UINT SDIALOG_MSG_CLOSE = 0x8096;
constexpr UINT SDIALOG_MSG_ACTIVE = 0x8065;
constexpr UINT SDIALOG_MSG_MOUSE = 0x8059;

static INT_PTR CALLBACK sdialog_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// A modal dialog leaves its loop with result 1, which sdialog_modal reads as success. A modeless
// one is only asked to go by a posted message, so its window and record outlive the event handling
// still on the stack.
static void sdialog_close(ScriptDialog *d)
{
    if (d->modal)
        EndDialog(d->hwnd, 1);
    else
        PostMessageA(d->hwnd, SDIALOG_MSG_CLOSE, 0, 0);
}

// Fires DIALOG with the word for the window id: 1 went on, 0 halted, -1 the dialog is gone.
static int sdialog_fire(ScriptDialog *d, const char *word, int window_id)
{
    // The word and id stay in the record while the event runs and are cleared afterwards, so they
    // describe an event only during sdialog_fire.
    buf_copy(d->event_word, word);
    // Controls and menu items carry their script id plus 6000 as window id: 6012 gives 12. Ids
    // below 6000, such as the 101 of the tab strip's list, and 0 for the surface both become 0.
    d->event_id = window_id >= 6000 ? window_id - 6000 : 0;
    EventExtra extra{};
    extra.dialog = d->hwnd;
    extra.text = d->name;
    int went_on = event_fire(d->connection, nullptr, nullptr, "DIALOG", 20, 0, nullptr, &extra);
    // The script may have closed the dialog during the event. From here d may only be touched if
    // it is still valid, and callers must stop using it when they get -1.
    if (!sdialog_is_valid(d))
        return -1;
    d->event_word[0] = 0;
    d->event_id = 0;
    return went_on ? 1 : 0;
}

// What happened to a control or the surface becomes an event, then ok and cancel apply.
static void sdialog_dispatch(ScriptDialog *d, const char *word, int window_id)
{
    // A null record is accepted, so the window procedure can pass on a failed lookup. The quiet
    // flag is set while the controls are being made, which keeps their first notifications from
    // reaching the script.
    if (!d || d->quiet)
        return;
    // Starts as 1 so that the ok control still closes the dialog when events are switched off.
    int went_on = 1;
    if (word && option_get(OPT_EVENTS_ON)) {
        went_on = sdialog_fire(d, word, window_id);
        if (went_on < 0)
            return;
    }
    // Id 0 is the bare surface and can be neither ok nor cancel. Moving the pointer over the ok or
    // cancel control must not close the dialog, so "mouse" stops here as well.
    if (!window_id || (word && strcmp(word, "mouse") == 0))
        return;
    // A halted event keeps the ok control from closing the dialog, while the cancel branch doesn't
    // look at went_on and closes regardless.
    if (window_id == d->ok_id && went_on) {
        // The text has to be read before the close, while the control still exists. The buffer
        // behind result must hold BUF_LINE_CAP + 1 characters including the terminator. Cancel
        // copies nothing, so the value stays empty.
        if (d->result && d->result_id) {
            GetDlgItemTextA(d->hwnd, d->result_id, d->result, BUF_LINE_CAP + 1);
        }
        sdialog_close(d);
    } else if (window_id == d->cancel_id) {
        sdialog_close(d);
    }
}

// 0 when a control that the table needs could not be made (the message is pending).
static int sdialog_create_controls(ScriptDialog *d)
{
    HINSTANCE inst = app_instance();
    // New controls start with the system font, so each is handed the font of the dialog itself.
    HFONT font = (HFONT)SendMessageA(d->hwnd, WM_GETFONT, 0, 0);
    HMENU bar = nullptr;
    for (SdialogItem *it = d->items; it; it = it->next) {
        if (it->kind == SDC_MENU || it->kind == SDC_ITEM) {
            // The bar is attached when the first menu or item turns up, but stays empty during
            // this loop. The second loop fills it. A menu the window already has is reused.
            if (!bar) {
                bar = GetMenu(d->hwnd) ? GetMenu(d->hwnd) : CreateMenu();
                SetMenu(d->hwnd, bar);
                d->menu_bar = bar;
            }
            continue;
        }
        // Styles are found by substring, so a word counts wherever it stands in the text. Where
        // words exclude each other the order of the tests decides: "right center" gives a centered
        // text.
        const char *st = it->styles;
        const char *cls = "Static";
        DWORD style = WS_CHILD, ex = 0;
        switch (it->kind) {
        case SDC_TEXT:
            style |= strstr(st, "center") ? SS_CENTER : strstr(st, "right") ? SS_RIGHT
                     : strstr(st, "nowrap") ? SS_LEFTNOWORDWRAP : SS_LEFT;
            break;
        case SDC_EDIT:
            cls = "Edit";
            style |= WS_TABSTOP | (strstr(st, "center") ? ES_CENTER : strstr(st, "right") ? ES_RIGHT : 0);
            if (strstr(st, "read")) style |= ES_READONLY;
            if (strstr(st, "multi")) style |= ES_MULTILINE;
            if (strstr(st, "pass")) style |= ES_PASSWORD;
            if (strstr(st, "return")) style |= ES_WANTRETURN;
            if (strstr(st, "number")) style |= ES_NUMBER;
            if (strstr(st, "hsbar")) style |= WS_HSCROLL;
            if (strstr(st, "vsbar")) style |= WS_VSCROLL;
            if (strstr(st, "autohs")) style |= ES_AUTOHSCROLL;
            if (strstr(st, "autovs")) style |= ES_AUTOVSCROLL;
            ex = WS_EX_CLIENTEDGE;
            break;
        case SDC_BUTTON:
            cls = "Button";
            // default_id is kept as a window id, so the item's script id needs the 6000 added
            // before they compare.
            style |= WS_TABSTOP | (d->default_id == it->id + 6000 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
            if (strstr(st, "multi")) style |= BS_MULTILINE;
            if (strstr(st, "flat")) style |= BS_FLAT;
            break;
        case SDC_CHECK:
        case SDC_RADIO:
            cls = "Button";
            style |= WS_TABSTOP | (it->kind == SDC_RADIO ? BS_AUTORADIOBUTTON
                                   : strstr(st, "3state") ? BS_AUTO3STATE : BS_AUTOCHECKBOX);
            if (strstr(st, "left")) style |= BS_LEFTTEXT;
            if (strstr(st, "push")) style |= BS_PUSHLIKE;
            if (strstr(st, "multi")) style |= BS_MULTILINE;
            if (strstr(st, "flat")) style |= BS_FLAT;
            break;
        case SDC_BOX:
            cls = "Button";
            style |= BS_GROUPBOX;
            ex = WS_EX_TRANSPARENT;
            break;
        case SDC_SCROLL: {
            cls = "ScrollBar";
            int horiz = strstr(st, "horiz") != nullptr;
            style |= horiz ? SBS_HORZ : SBS_VERT;
            // The align word depends on the direction: "top" counts for a horizontal bar and
            // "left" for a vertical one. Without it the bar sits at the bottom or right edge of
            // its rectangle.
            if (strstr(st, horiz ? "top" : "left")) style |= horiz ? SBS_TOPALIGN : SBS_LEFTALIGN;
            else style |= horiz ? SBS_BOTTOMALIGN : SBS_RIGHTALIGN;
            break;
        }
        case SDC_LIST:
            cls = "ListBox";
            style |= LBS_NOTIFY | LBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP;
            if (strstr(st, "extsel")) style |= LBS_EXTENDEDSEL;
            if (strstr(st, "multsel")) style |= LBS_MULTIPLESEL;
            if (strstr(st, "sort")) style |= LBS_SORT;
            if (strstr(st, "size")) style |= LBS_NOINTEGRALHEIGHT;
            if (strstr(st, "vsbar")) style |= LBS_DISABLENOSCROLL;
            if (strstr(st, "hsbar")) style |= WS_HSCROLL;
            // Lists with a kind are drawn and measured through WM_DRAWITEM and WM_MEASUREITEM, and
            // their keys come through WM_VKEYTOITEM. LBS_HASSTRINGS stays set, so the list still
            // keeps its item texts.
            if (it->list_kind) {
                style |= LBS_OWNERDRAWFIXED | LBS_WANTKEYBOARDINPUT;
                // Kind 2 allows a single selection, so this must come after the "extsel" and
                // "multsel" tests or it would have nothing to remove.
                if (it->list_kind == 2) style &= ~(DWORD)(LBS_EXTENDEDSEL | LBS_MULTIPLESEL);
            }
            ex = WS_EX_CLIENTEDGE;
            break;
        case SDC_COMBO:
            cls = "ComboBox";
            style |= CBS_HASSTRINGS | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP;
            // "drop" alone gives a pick-only list, "drop" with "edit" a list with a field to type
            // in, and neither gives the always open form, even if "edit" is there.
            style |= strstr(st, "drop") ? (strstr(st, "edit") ? CBS_DROPDOWN : CBS_DROPDOWNLIST) : CBS_SIMPLE;
            if (strstr(st, "sort")) style |= CBS_SORT;
            if (strstr(st, "size")) style |= CBS_NOINTEGRALHEIGHT;
            if (strstr(st, "vsbar")) style |= CBS_DISABLENOSCROLL;
            if (strstr(st, "hsbar")) style |= WS_HSCROLL;
            ex = WS_EX_CLIENTEDGE;
            break;
        case SDC_LINK:  // painted by the dialog, the window never shows
            style |= strstr(st, "center") ? SS_CENTER : strstr(st, "right") ? SS_RIGHT : SS_LEFT;
            break;
        default:  // icons and tab pages are painted by the dialog
            style |= it->kind == SDC_ICON ? SS_ICON : 0;
            break;
        }
        // These three kinds get a child window that holds their id and place but never becomes
        // visible. For them "hide", "disable" and "group" have no effect on the window.
        int painted = it->kind == SDC_LINK || it->kind == SDC_ICON || it->kind == SDC_TAB;
        if (!painted && !strstr(st, "hide"))
            style |= WS_VISIBLE;
        if (!painted && strstr(st, "disable"))
            style |= WS_DISABLED;
        if (!painted && strstr(st, "group"))
            style |= WS_GROUP;
        // A static control with SS_ICON takes its text as the name of an icon resource, so an icon
        // is created with an empty text.
        HWND c = CreateWindowExA(ex, cls, it->kind == SDC_ICON ? "" : it->text, style, it->x, it->y, it->w, it->h,
                                 d->hwnd, (HMENU)(intptr_t)(it->id + 6000), inst, nullptr);
        if (!c)
            return 0;
        SendMessageA(c, WM_SETFONT, (WPARAM)font, 0);
        // The list kind is stored in the control as well, where it can be read from the window
        // handle alone, without the dialog's record. It is 0 for a plain control.
        SetWindowLongPtrA(c, GWLP_USERDATA, it->list_kind);
        if (it->kind == SDC_TAB)
            EnableWindow(c, FALSE);
        // Painted kinds and controls that belong to a tab page need further bookkeeping outside
        // this loop. If that fails, the whole build fails just as with a missing window.
        if ((painted || it->tab) && !sdialog_part_made(d, it, c))
            return 0;
        if (it->kind == SDC_SCROLL && (it->range_min || it->range_max))
            SetScrollRange(c, SB_CTL, it->range_min, it->range_max, FALSE);
        if (it->limit && it->kind == SDC_EDIT)
            SendMessageA(c, EM_SETLIMITTEXT, (WPARAM)it->limit, 0);
        if (it->kind == SDC_EDIT)
            SendMessageA(c, EM_SETMODIFY, FALSE, 0);
    }
    // Menus after the controls: their ids are known by then.
    for (SdialogItem *it = d->items; it; it = it->next) {
        if (it->kind != SDC_MENU && it->kind != SDC_ITEM)
            continue;
        HMENU into = bar;
        // A child finds its menu through submenu, which this same loop fills in. A menu must
        // therefore stand before its children in the item list.
        if (it->parent) {
            SdialogItem *owner = sdialog_item_by_id(d, it->parent);
            into = owner ? (HMENU)owner->submenu : nullptr;
        } else if (it->kind == SDC_ITEM) {
            into = nullptr;
        }
        if (it->kind == SDC_MENU) {
            HMENU sub = CreatePopupMenu();
            it->submenu = sub;
            if (into)
                AppendMenuA(into, MF_POPUP | MF_STRING, (UINT_PTR)sub, it->text);
        } else if (into) {
            // The text "break", in any case, makes a separator line, which has no id and so never
            // sends a command.
            if (strcasecmp(it->text, "break") == 0)
                AppendMenuA(into, MF_SEPARATOR, 0, nullptr);
            else
                AppendMenuA(into, MF_STRING, (UINT_PTR)(it->id + 6000), it->text[0] ? it->text : " ");
        }
    }
    // The bar was attached while it was empty, so it has to be redrawn now that it has entries.
    if (bar)
        DrawMenuBar(d->hwnd);
    return 1;
}

// Runs once, from the first WM_SHOWWINDOW: sizes and places the window, then fires "init". The
// script thus sees the final geometry, and its changes take effect before the window appears.
static void sdialog_first_show(ScriptDialog *d)
{
    // Cleared before anything else, so that a show message caused by the init event doesn't start
    // this again.
    d->first_show = 0;
    RECT client, frame;
    GetClientRect(d->hwnd, &client);
    // The sizes are those of the client area, and a negative one keeps what the template gave.
    // AdjustWindowRectEx then adds the frame, the caption and, if there is one, the menu bar.
    int w = d->width < 0 ? client.right : d->width;
    int h = d->height < 0 ? client.bottom : d->height;
    RECT want = {0, 0, w, h};
    AdjustWindowRectEx(&want, (DWORD)GetWindowLongPtrA(d->hwnd, GWL_STYLE), GetMenu(d->hwnd) != nullptr,
                       (DWORD)GetWindowLongPtrA(d->hwnd, GWL_EXSTYLE));
    int ww = want.right - want.left, wh = want.bottom - want.top;
    int x = d->x, y = d->y;
    // A single -1 is enough to center the dialog in both directions, so the other coordinate is
    // then ignored.
    if (x == -1 || y == -1) {
        // A minimized or hidden parent gives no useful place to center on, so the screen's work
        // area stands in for it.
        HWND over = d->parent && IsWindowVisible(d->parent) && !IsIconic(d->parent) ? d->parent : nullptr;
        if (over) {
            GetWindowRect(over, &frame);
        } else {
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &frame, 0);
        }
        // Over a parent at left 100 with width 800, a window 300 wide lands at 100 + (800 - 300) /
        // 2 = 350.
        x = frame.left + (frame.right - frame.left - ww) / 2;
        y = frame.top + (frame.bottom - frame.top - wh) / 2;
    }
    SetWindowPos(d->hwnd, nullptr, x, y, ww, wh, SWP_NOZORDER | SWP_NOACTIVATE);
    d->width = w;
    d->height = h;
    if (option_get(OPT_EVENTS_ON)) {
        // While this is set, /dialog -s also writes the new place and size into the record.
        d->in_init = 1;
        // On -1 the record is gone, so in_init must not be written any more.
        if (sdialog_fire(d, "init", 0) < 0)
            return;
        d->in_init = 0;
    }
}

// Copies the text of bound controls into global variables. WM_DESTROY calls it because a parent
// gets that message before its children are destroyed, so the controls can still be read.
static void sdialog_store_bindings(ScriptDialog *d)
{
    for (TextLine *b = d->bindings; b; b = b->next) {
        // A binding may name a control that doesn't exist. It is skipped and its variable keeps
        // the old value.
        if (!GetDlgItem(d->hwnd, (int)b->tag))
            continue;
        char text[BUF_LINE], work[BUF_LINE];
        // The tag is a window id, so 6012 in a dialog named opts is read as $did(opts,12). The
        // expression is replaced by its value in the same buffer, or by an empty text if the
        // evaluation fails.
        snprintf(text, sizeof text, "$did(%s,%d)", d->name, (int)b->tag - 6000);
        // The dialog's name is the script's own word; the control's text is only read.
        if (!script_eval_text(nullptr, text, nullptr, nullptr, 0, 1, 0, d->file, d->connection))
            text[0] = 0;
        var_set_global(nullptr, b->text, text, work, 0, 0, 0, 0, nullptr, 0);
    }
}

// Turns a control's notification into an event word, or null when it should raise no event. The
// class has to be known first because the codes overlap: 1 is a selection change in a list box as
// well as in a combo box.
static const char *sdialog_command_word(HWND control, int code)
{
    char cls[32] = "";
    GetClassNameA(control, cls, sizeof cls);
    if (strcasecmp(cls, "Button") == 0) {
        // The low four bits of a button's style hold its type. The rest are flags such as BS_FLAT
        // and would spoil the comparisons.
        LONG style = (LONG)GetWindowLongPtrA(control, GWL_STYLE) & 0x0F;
        if (code != BN_CLICKED || style == BS_GROUPBOX || style == BS_OWNERDRAW)
            return nullptr;
        // A radio button counts as clicked only if it is checked at that moment.
        if ((style == BS_AUTORADIOBUTTON || style == BS_RADIOBUTTON) &&
            SendMessageA(control, BM_GETCHECK, 0, 0) != BST_CHECKED)
            return nullptr;
        return "sclick";
    }
    if (strcasecmp(cls, "ListBox") == 0)
        return code == LBN_SELCHANGE ? "sclick" : code == LBN_DBLCLK ? "dclick" : nullptr;
    if (strcasecmp(cls, "ComboBox") == 0)
        return code == CBN_SELCHANGE ? "sclick" : code == CBN_DBLCLK ? "dclick" : code == CBN_EDITCHANGE ? "edit" : nullptr;
    if (strcasecmp(cls, "Edit") == 0 || strcasecmp(cls, "RichEdit20A") == 0)
        return code == EN_CHANGE ? "edit" : nullptr;
    return nullptr;
}

// The pointer moved over the dialog: links take their hover, then "mouse" fires for what
// lies under it (a picture or hovered link, else a shown control).
static void sdialog_mouse(ScriptDialog *d, POINT at)
{
    // The position is kept so that SDIALOG_MSG_MOUSE can tell a real move from a pointer at rest.
    d->mouse_x = at.x, d->mouse_y = at.y;
    sdialog_links_hover(d, at);
    int id = sdialog_hit_id(d, at);
    if (!id) {
        // The call returns the dialog itself when no child lies there, hence the second test.
        // Invisible children are skipped, so the hidden windows of painted items are not found
        // this way.
        HWND under = ChildWindowFromPointEx(d->hwnd, at, CWP_SKIPINVISIBLE);
        if (under && under != d->hwnd)
            id = GetDlgCtrlID(under);
    }
    sdialog_dispatch(d, "mouse", id);
}

// A scroll bar control doesn't move by itself: the new position is worked out here, clamped to the
// range and set, then "scroll" fires. Page down at 48 in a range of 0 to 50 asks for 53 and stops
// at 50.
static void sdialog_scroll(ScriptDialog *d, HWND bar, int code, int thumb)
{
    int pos = GetScrollPos(bar, SB_CTL), lo = 0, hi = 0;
    GetScrollRange(bar, SB_CTL, &lo, &hi);
    int step = 0;
    switch (code) {
    case SB_LINEUP: step = -1; break;
    case SB_LINEDOWN: step = 1; break;
    case SB_PAGEUP: step = -5; break;
    case SB_PAGEDOWN: step = 5; break;
    // The difference to the current position makes next equal to the thumb's place, so dragging
    // goes through the same clamp as the steps.
    case SB_THUMBTRACK: case SB_THUMBPOSITION: step = thumb - pos; break;
    // The large step relies on the clamp to land on the end of the range.
    case SB_TOP: step = -64000; break;
    case SB_BOTTOM: step = 64000; break;
    default: break;
    }
    int next = pos + step;
    if (next < lo) next = lo;
    if (next > hi) next = hi;
    // A bar already at its end, or a code that moves nothing such as SB_ENDSCROLL, raises no
    // event.
    if (!step || next == pos)
        return;
    SetScrollPos(bar, SB_CTL, next, TRUE);
    sdialog_dispatch(d, "scroll", GetDlgCtrlID(bar));
}

// The record is looked up anew for each message and may be null, before the window is bound to one
// and after the record has let go of it. Handlers that use d have to allow for that. TRUE means
// handled, FALSE leaves the message to the default dialog handling.
static INT_PTR CALLBACK sdialog_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    ScriptDialog *d = sdialog_find_by_window(hwnd);
    switch (msg) {
    case WM_INITDIALOG: {
        // Creation passes no pointer, so the window takes the first record that has no window yet.
        // No other record may be waiting without one when a dialog is created.
        for (d = script_dialogs; d && d->hwnd; d = d->next) {
        }
        if (!d) {
            EndDialog(hwnd, 0);
            return TRUE;
        }
        d->hwnd = hwnd;
        // Creating controls already sends notifications. They stay silent until the build has
        // succeeded.
        d->quiet = 1;
        ScriptDialog *held = d;
        int built = sdialog_read_table(d);
        // The record may be gone after the table has been read, so it is checked before the
        // controls are made.
        if (!sdialog_is_valid(held))
            built = 0;
        else if (built)
            built = sdialog_create_controls(d);
        if (built)
            sdialog_parts_ready(d);
        if (!built) {
            if (sdialog_is_valid(held)) {
                // Unbinding first means the WM_DESTROY caused below finds no record: no "close"
                // event fires and the record isn't freed here. The code that asked for the window
                // sees the failure and frees it.
                held->hwnd = nullptr;
                held->quiet = 0;
                if (!held->modal) {
                    DestroyWindow(hwnd);
                    return TRUE;
                }
            }
            // Result 0 makes DialogBoxParamA return 0, which sdialog_modal takes as a dialog that
            // never ran.
            EndDialog(hwnd, 0);
            return TRUE;
        }
        SetWindowTextA(hwnd, d->title[0] ? d->title : "Quib");
        // A dialog owned by another window loses its minimize box. One whose parent is the desktop
        // or null keeps it, in line with the -i switch of /dialog.
        if (d->parent != GetDesktopWindow() && d->parent)
            SetWindowLongPtrA(hwnd, GWL_STYLE, GetWindowLongPtrA(hwnd, GWL_STYLE) & ~WS_MINIMIZEBOX);
        d->quiet = 0;
        return TRUE;
    }
    case WM_SHOWWINDOW:
        // wp is nonzero when the window is about to be shown. Modal and modeless dialogs both pass
        // through here, so the init event needs only this one place.
        if (wp && d && d->first_show)
            sdialog_first_show(d);
        return FALSE;
    case WM_ACTIVATE:
        if (d) {
            // -1 forgets the last pointer position, so the next SDIALOG_MSG_MOUSE is likely to see
            // a change even if the pointer rests.
            d->mouse_x = d->mouse_y = -1;
            // The event is posted so that the script runs after Windows has finished changing the
            // activation, not in the middle of it.
            PostMessageA(hwnd, SDIALOG_MSG_ACTIVE, wp, lp);
        }
        return FALSE;
    case SDIALOG_MSG_ACTIVE:
        sdialog_dispatch(d, "active", 0);
        return TRUE;
    case WM_COMMAND: {
        if (!d)
            return FALSE;
        int id = LOWORD(wp), code = HIWORD(wp);
        // Without a control handle this is the Enter key or /dialog -k. It is treated as a click
        // on the ok control and does nothing if the table names none.
        if (id == IDOK && !lp) {
            if (d->ok_id)
                sdialog_dispatch(d, "sclick", d->ok_id);
            return TRUE;
        }
        if (id == IDCANCEL && !lp) {
            // With a cancel control, Escape, the close box and /dialog -c act as a click on it.
            // Without one, or with close mode 2 from /dialog -x, the window goes at once and no
            // "sclick" fires.
            if (d->cancel_id && d->close_mode != 2)
                sdialog_dispatch(d, "sclick", d->cancel_id);
            else if (d->modal)
                EndDialog(hwnd, 1);
            else
                DestroyWindow(hwnd);
            return TRUE;
        }
        if (!lp) {  // a menu command
            sdialog_dispatch(d, "menu", id);
            return TRUE;
        }
        // 101 is the hidden list of the tab strip. When the notice changed the page, the page
        // itself is reported as clicked. Its id is a script id, so 6000 is added for
        // sdialog_dispatch.
        if (id == 101) {
            if (sdialog_tab_notice(d, code))
                sdialog_dispatch(d, "sclick", sdialog_current_tab_id(d) + 6000);
            return TRUE;
        }
        sdialog_dispatch(d, sdialog_command_word((HWND)lp, code), id);
        return TRUE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        // The bar with id 103 moves the tab strip and raises no "scroll" event.
        if (d && lp && GetDlgCtrlID((HWND)lp) == 103)
            sdialog_tab_scroll(d, LOWORD(wp));
        else if (d && lp)
            sdialog_scroll(d, (HWND)lp, LOWORD(wp), HIWORD(wp));
        return TRUE;
    case WM_PAINT: {
        // The flag is shared by all dialogs. A paint message that arrives while one is being
        // painted is left to the default handling, so the painting can't nest.
        static int painting = 0;
        if (painting)
            return FALSE;
        painting = 1;
        PAINTSTRUCT ps;
        // This pair marks the window as painted, without which WM_PAINT would keep coming. The
        // parts are drawn after it and so don't use its device context.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        if (d)
            sdialog_paint_parts(d);
        painting = 0;
        return TRUE;
    }
    case WM_SETCURSOR:
        if (d && (HWND)wp == hwnd && LOWORD(lp) == HTCLIENT) {
            POINT at;
            GetCursorPos(&at);
            ScreenToClient(hwnd, &at);
            if (sdialog_links_hover(d, at)) {
                // A dialog procedure hands back the real result of this message through
                // DWLP_MSGRESULT. TRUE there stops the default handling from putting the arrow
                // back while a link is hovered.
                SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, TRUE);
                return TRUE;
            }
        }
        return FALSE;
    case WM_TIMER:
        if (d && wp == 125)
            sdialog_hover_tick(d);
        return TRUE;
    case WM_MOUSEACTIVATE:
        // The high word is the mouse message behind the activation. FALSE afterwards leaves the
        // activation itself to the default handling.
        if (d)
            sdialog_list_mouse(d, HIWORD(lp));
        return FALSE;
    case WM_MEASUREITEM:
        // An owner-drawn list with fixed row height asks for it once, from inside its own
        // creation, so this can arrive before sdialog_create_controls has the control's handle.
        if (d && ((MEASUREITEMSTRUCT *)lp)->CtlType == ODT_LISTBOX) {
            sdialog_list_measure(d, (MEASUREITEMSTRUCT *)lp);
            return TRUE;
        }
        if (!d && ((MEASUREITEMSTRUCT *)lp)->CtlType == ODT_LISTBOX) {
            // Still being built: the record is the one being bound.
            for (ScriptDialog *b = script_dialogs; b; b = b->next)
                if (b->hwnd == hwnd) {
                    sdialog_list_measure(b, (MEASUREITEMSTRUCT *)lp);
                    return TRUE;
                }
        }
        return FALSE;
    case WM_DRAWITEM:
        if (((DRAWITEMSTRUCT *)lp)->CtlType == ODT_LISTBOX) {
            sdialog_list_draw((const DRAWITEMSTRUCT *)lp);
            return TRUE;
        }
        return FALSE;
    case WM_VKEYTOITEM:
        // For this message the return value itself is the answer to the list, and -1 asks it to do
        // its usual action for the key.
        return d ? (INT_PTR)sdialog_list_key((HWND)lp, LOWORD(wp), HIWORD(wp)) : -1;
    case WM_LBUTTONDOWN:
        if (d) {
            POINT at{(short)LOWORD(lp), (short)HIWORD(lp)};
            // A click on the tab strip or a link ends here without an event. The link's "sclick"
            // fires when the button is released over it.
            if (sdialog_tab_click(d, at) || sdialog_links_hover(d, at))
                return TRUE;
            // The place of the press is kept for WM_LBUTTONUP, which compares it to detect a drag.
            d->press_x = at.x, d->press_y = at.y;
            sdialog_dispatch(d, "sclick", sdialog_hit_id(d, at));
        }
        return TRUE;
    case WM_LBUTTONDBLCLK:
        if (d) {
            POINT at{(short)LOWORD(lp), (short)HIWORD(lp)};
            // The second press of a double click comes as this message instead of WM_LBUTTONDOWN,
            // so the place has to be recorded here too.
            d->press_x = at.x, d->press_y = at.y;
            sdialog_dispatch(d, "dclick", sdialog_hit_id(d, at));
        }
        return TRUE;
    case WM_LBUTTONUP:
        if (d) {
            POINT at{(short)LOWORD(lp), (short)HIWORD(lp)};
            if (sdialog_links_hover(d, at)) {
                sdialog_dispatch(d, "sclick", sdialog_hit_id(d, at));
                return TRUE;
            }
            // Pressed at 10,10 and released at 40,12 gives "uclick" and then "drop", released at
            // 10,10 only "uclick". -1 means that no press was recorded, so nothing can have been
            // dragged.
            int moved = d->press_x != -1 && (at.x != d->press_x || at.y != d->press_y);
            d->press_x = d->press_y = -1;
            int hit = sdialog_hit_id(d, at);
            sdialog_dispatch(d, "uclick", hit);
            // The "uclick" handler may have closed the dialog, so the record is checked before it
            // is used again.
            if (moved && sdialog_is_valid(d) && option_get(OPT_EVENTS_ON))
                sdialog_dispatch(d, "drop", sdialog_hit_id(d, at));
        }
        return TRUE;
    case WM_RBUTTONDOWN:
        if (d) {
            POINT at{(short)LOWORD(lp), (short)HIWORD(lp)};
            sdialog_dispatch(d, "rclick", sdialog_hit_id(d, at));
        }
        return TRUE;
    case WM_MOUSEMOVE:
        if (d) {
            POINT at{(short)LOWORD(lp), (short)HIWORD(lp)};
            sdialog_mouse(d, at);
        }
        return TRUE;
    case SDIALOG_MSG_MOUSE:
        if (d) {
            POINT at;
            // The pointer is read afresh instead of taken from the message. This also covers a
            // pointer over a child control, whose moves don't reach the dialog as WM_MOUSEMOVE.
            GetCursorPos(&at);
            HWND under = WindowFromPoint(at);
            ScreenToClient(hwnd, &at);
            if ((under == hwnd || IsChild(hwnd, under)) && (at.x != d->mouse_x || at.y != d->mouse_y))
                sdialog_mouse(d, at);
        }
        return TRUE;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command itself, for instance for the edge being
        // dragged, so they are masked off. Swallowing these two keeps the user from resizing the
        // dialog.
        if ((wp & 0xFFF0) == SC_SIZE || (wp & 0xFFF0) == SC_MAXIMIZE)
            return TRUE;
        if ((wp & 0xFFF0) == SC_CLOSE) {
            // The close box takes the same road as Escape, so the cancel rules live in one place.
            PostMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
            return TRUE;
        }
        return FALSE;
    case SDIALOG_MSG_CLOSE:
        DestroyWindow(hwnd);
        return TRUE;
    case WM_DESTROY:
        if (d) {
            // The order matters: the bindings need the live controls and the record, the "close"
            // event needs the record, and only then may it be freed. Both steps run script code,
            // hence the check before each next one. Close mode 2 suppresses the event.
            sdialog_store_bindings(d);
            if (sdialog_is_valid(d) && d->close_mode != 2 && option_get(OPT_EVENTS_ON))
                sdialog_fire(d, "close", 0);
            if (sdialog_is_valid(d) && !d->modal)
                sdialog_free(d);
            else if (sdialog_is_valid(d))
                d->hwnd = nullptr;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// Needs a record already in the list, with its table found and its parent set. For a modal dialog
// it returns when that is closed, with 1 from a normal end and 0 or less on failure. For a
// modeless one it returns 1 once the window is shown.
int sdialog_create_window(ScriptDialog *d)
{
    if (d->modal) {
        DlgModalCount modal;
        return (int)DialogBoxParamA(app_instance(), MAKEINTRESOURCEA(SDIALOG_TEMPLATE), d->parent, sdialog_proc, 0);
    }
    HWND hwnd = CreateDialogParamA(app_instance(), MAKEINTRESOURCEA(SDIALOG_TEMPLATE), d->parent, sdialog_proc, 0);
    // A failed build can show in several ways: no handle, a freed record, a record unbound by
    // WM_INITDIALOG, or a handle whose window is already destroyed.
    if (!hwnd || !sdialog_is_valid(d) || d->hwnd != hwnd || !IsWindow(hwnd))
        return 0;
    ShowWindow(hwnd, SW_SHOW);
    return 1;
}

// ---- /dialog ----------------------------------------------------------------------------

static HWND sdialog_active_child()
{
    HWND client = app_mdi_client();
    HWND child = client ? (HWND)SendMessageA(client, WM_MDIGETACTIVE, 0, 0) : nullptr;
    return child ? child : app_frame_hwnd;
}

// The listed window that has the keyboard focus (or holds the control that has it) when it
// is shown, else the active window, else the active MDI child, else the frame.
static HWND sdialog_focus_owner()
{
    HWND focus = GetFocus();
    Window *w = focus ? win_find_by_hwnd(focus) : nullptr;
    // Only one level up is tried, which is enough for a control placed directly in a listed
    // window.
    if (!w && focus)
        w = win_find_by_hwnd(GetParent(focus));
    if (w && w->hwnd && IsWindowVisible(w->hwnd) && !IsIconic(w->hwnd))
        return w->hwnd;
    HWND active = win_get_active_hwnd();
    return active ? active : sdialog_active_child();
}

static int sdialog_cmd_fail(int message, const char *a, const char *b = nullptr)
{
    char text[BUF_LINE];
    res_format(text, message, a, b);
    return script_report_command_error(nullptr, text, nullptr, 6);
}

// Words are an optional switch group, the dialog's name, then the arguments. -g and -m are
// complete commands and return. The other switches work on an open dialog and can be combined,
// except that the closing ones return at once.
int cmd_dialog(CommandContext *cmd)
{
    char **w = cmd->words;
    int i = 1;
    const char *sw = "";
    if (w[i] && w[i][0] == '-')
        sw = w[i++] + 1;
    auto has = [&](char c) { return strchr(sw, c) != nullptr; };
    if (!w[i])
        return script_report_command_error(cmd->window, "dialog", nullptr, 0);
    char name[BUF_NAME];
    buf_copy(name, w[i]);
    if (has('g')) {
        if (!w[i + 1])
            return script_report_command_error(cmd->window, "dialog", nullptr, 0);
        ScriptDialog *d = sdialog_find_by_name(name);
        if (!d)
            return script_report_command_error(cmd->window, "dialog", nullptr, 3);
        char renamed[BUF_NAME];
        buf_copy(renamed, w[i + 1]);
        ScriptDialog *other = sdialog_find_by_name(renamed);
        // Only another dialog's name is refused, so a dialog may be renamed to the name it already
        // has.
        if (other && other != d)
            return sdialog_cmd_fail(1658, renamed);
        buf_copy(d->name, renamed);
        return 1;
    }
    if (has('m')) {
        if (!w[i + 1])
            return script_report_command_error(cmd->window, "dialog", nullptr, 0);
        // $dialog takes a whole number as a position in the list, so a dialog with such a name
        // could not be reached there.
        if (text_is_whole(name))
            return sdialog_cmd_fail(1657, name);
        if (sdialog_find_by_name(name))
            return sdialog_cmd_fail(1658, name);
        ScriptDialog *d = sdialog_new();
        if (!d)
            return script_report_command_error(cmd->window, "dialog", nullptr, 2);
        buf_copy(d->name, name);
        buf_copy(d->table, w[i + 1]);
        d->file = cmd->file;
        d->connection = cmd->conn;
        d->follow_active = has('h');
        d->modal = 0;
        if (!sdialog_find_table(d)) {
            // The table name lives in the record, so it is copied before the record is freed and
            // then used for the message.
            char table[BUF_NAME];
            buf_copy(table, d->table);
            sdialog_free(d);
            return sdialog_cmd_fail(1659, table);
        }
        d->parent = has('a') ? sdialog_focus_owner() : has('d') ? GetDesktopWindow() : app_frame_hwnd;
        // Cleared so that an error text found after a failure comes from this creation and not
        // from an earlier command.
        script_clear_error();
        if (!sdialog_create_window(d)) {
            if (sdialog_is_valid(d)) {
                if (d->hwnd && IsWindow(d->hwnd))
                    DestroyWindow(d->hwnd);
                // DestroyWindow runs WM_DESTROY, which already frees a bound modeless record, so
                // it has to be checked again here.
                if (sdialog_is_valid(d))
                    sdialog_free(d);
            }
            if (script_error_text[0]) {
                char text[BUF_LINE];
                buf_copy(text, script_error_text);
                // Both prefixes are 10 characters long, so the command's form can be written over
                // the other in place.
                if (strncmp(text, "* $dialog:", 10) == 0)
                    memcpy(text, "* /dialog:", 10);
                return script_report_command_error(nullptr, text, nullptr, 6);
            }
            return sdialog_cmd_fail(1660, name);
        }
        if (has('o'))
            SetWindowPos(d->hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        else if (has('v'))
            SetForegroundWindow(d->hwnd);
        return 1;
    }
    ScriptDialog *d = sdialog_find_by_name(name);
    if (!d || !d->hwnd)
        return script_report_command_error(cmd->window, "dialog", nullptr, 3);
    HWND hwnd = d->hwnd;
    if (has('k') || has('c') || has('x')) {
        // A close already under way isn't started again, for example when the script's handler for
        // it calls /dialog -c once more.
        if (d->close_mode == 0) {
            if (has('k') || has('c')) {
                d->close_mode = 1;
                SendMessageA(hwnd, WM_COMMAND, has('k') ? IDOK : IDCANCEL, 0);
                // A halted ok leaves the dialog open, and resetting the mode lets it be closed
                // later.
                if (sdialog_is_valid(d))
                    d->close_mode = 0;
            } else {
                // This mode isn't reset. The end of a modal dialog only destroys the window later,
                // and WM_DESTROY must still find 2 to leave out the "close" event.
                d->close_mode = 2;
                SendMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
            }
        }
        return 1;
    }
    if (has('o') || has('n'))
        SetWindowPos(hwnd, has('o') ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (has('v')) {
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(hwnd);
    }
    // The title starts at this word: right after the name, or after the four numbers when -s used
    // them.
    int next = i + 1;
    if (has('s')) {
        if (!w[i + 1] || !w[i + 2] || !w[i + 3] || !w[i + 4]) {
            if (!has('r'))
                return script_report_command_error(cmd->window, "dialog", nullptr, 0);
        } else {
            RECT r;
            GetWindowRect(hwnd, &r);
            // -1 keeps a value as it is. For "-1 -1 200 -1" the window stays in place, gets a
            // client width of 200 and keeps its client height.
            int v[4] = {r.left, r.top, -1, -1};
            for (int k = 0; k < 4; k++) {
                int n = atoi(w[i + 1 + k]);
                if (n != -1) v[k] = n;
            }
            int cw = v[2], ch = v[3];
            RECT want = {0, 0, 0, 0};
            if (cw != -1 || ch != -1) {
                RECT client;
                GetClientRect(hwnd, &client);
                if (cw == -1) cw = client.right;
                if (ch == -1) ch = client.bottom;
                if (has('b') && !has('p')) {
                    long u = GetDialogBaseUnits();
                    // Dialog units are a quarter of the base width and an eighth of the base
                    // height. With base units of 8 by 16, a size of 100 by 50 becomes 200 by 100
                    // pixels.
                    cw = cw * LOWORD(u) / 4;
                    ch = ch * HIWORD(u) / 8;
                }
                want = {0, 0, cw, ch};
                AdjustWindowRectEx(&want, (DWORD)GetWindowLongPtrA(hwnd, GWL_STYLE), GetMenu(hwnd) != nullptr,
                                   (DWORD)GetWindowLongPtrA(hwnd, GWL_EXSTYLE));
            } else {
                // With no size given, the outer size of the window is used unchanged and needs no
                // frame added.
                want = {0, 0, r.right - r.left, r.bottom - r.top};
            }
            if (d->in_init) {
                d->x = v[0], d->y = v[1], d->width = cw, d->height = ch;
            }
            SetWindowPos(hwnd, nullptr, v[0], v[1], want.right - want.left, want.bottom - want.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            next = i + 5;
        }
    }
    if (has('t')) {
        char title[BUF_LINE] = "";
        script_join_words(next, title, w);
        SetWindowTextA(hwnd, title[0] ? title : "Quib");
    }
    // Minimizing and restoring apply only to a dialog that no other window owns. If both switches
    // are given, -e wins.
    if (GetParent(hwnd) == nullptr || d->parent == GetDesktopWindow()) {
        if (has('e'))
            ShowWindow(hwnd, SW_RESTORE);
        else if (has('i'))
            ShowWindow(hwnd, SW_MINIMIZE);
    }
    return 1;
}

// ---- $dialog ----------------------------------------------------------------------------

static int sdialog_idf_fail(int message, const char *a)
{
    char text[BUF_LINE];
    res_format(text, message, a);
    script_report_command_error(nullptr, text, nullptr, 6);
    return IDF_ERROR;
}

// The window a modal dialog is owned by, from the third argument.
static HWND sdialog_modal_owner(IdfCall *call, int argc)
{
    HWND own = call->window ? call->window : app_frame_hwnd;
    if (argc < 3)
        return own;
    const char *arg = idf_arg_text(call, 2);
    if (strcmp(arg, "-1") == 0)
        return GetDesktopWindow();
    if (strcmp(arg, "-2") == 0)
        return app_frame_hwnd;
    if (strcmp(arg, "-3") == 0)
        return sdialog_active_child();
    if (strcmp(arg, "-4") == 0) {
        HWND active = win_get_active_hwnd();
        return active ? active : sdialog_active_child();
    }
    Window *w = win_find_by_name(arg, idf_connection(call));
    // An unknown window name isn't an error: the dialog is then owned by the window the call came
    // from.
    return w && w->hwnd ? w->hwnd : own;
}

// Opens the dialog and doesn't return until it is closed. The answer is the text of the result
// control if ok closed it, and empty if it was cancelled.
static int sdialog_modal(IdfCall *call, int argc)
{
    if (idf_dialogs_refused(call->ctx))
        return sdialog_idf_fail(1663, "");
    char name[BUF_NAME];
    buf_copy(name, idf_arg_text(call, 0));
    if (text_is_whole(name))
        return sdialog_idf_fail(1664, name);
    if (sdialog_find_by_name(name))
        return sdialog_idf_fail(1665, name);
    ScriptDialog *d = sdialog_new();
    if (!d)
        return idf_fail(call, IDF_ERR_MEMORY);
    buf_copy(d->name, name);
    buf_copy(d->table, idf_arg_text(call, 1));
    d->file = call->file;
    d->connection = call->conn;
    d->modal = 1;
    if (!sdialog_find_table(d)) {
        char table[BUF_NAME];
        buf_copy(table, d->table);
        sdialog_free(d);
        return sdialog_idf_fail(1655, table);
    }
    d->parent = sdialog_modal_owner(call, argc);
    // The result control's text lands in the value; the buffer outlives the loop.
    char *value = call->value;
    // Emptied beforehand, because only the ok rule in sdialog_dispatch writes to it.
    value[0] = 0;
    d->result = value;
    script_clear_error();
    int ran = sdialog_create_window(d);
    // WM_DESTROY leaves a modal record in place, so it is freed here. The answer isn't lost with
    // it, as the buffer belongs to the call.
    if (sdialog_is_valid(d))
        sdialog_free(d);
    if (ran > 0)
        return idf_done(call);
    value[0] = 0;
    if (script_error_text[0]) {
        char text[BUF_LINE];
        buf_copy(text, script_error_text);
        script_report_command_error(nullptr, text, nullptr, 6);
        return IDF_ERROR;
    }
    return sdialog_idf_fail(1666, name);
}

// Gives the script id of a control directly inside the dialog, or 0. Window ids from 6001 to 9000
// qualify, so 6012 gives 12, while the tab strip's own parts or the edit field inside a combo box
// give 0.
static int sdialog_control_script_id(ScriptDialog *d, HWND control)
{
    if (!control || GetParent(control) != d->hwnd)
        return 0;
    int id = GetDlgCtrlID(control);
    return id > 6000 && id <= 9000 ? id - 6000 : 0;
}

// Two or three arguments open a modal dialog. One argument asks about an open dialog, by name or
// by position, and the property picks the answer.
int idf_dialog(IdfCall *call)
{
    int r = idf_begin(call, 99);
    if (r)
        return r;
    int argc = idf_arg_count(call);
    if (argc == 2 || argc == 3)
        return sdialog_modal(call, argc);
    if (argc != 1)
        return idf_fail(call, IDF_ERR_INVALID);
    const char *arg = idf_arg_text(call, 0);
    ScriptDialog *d = nullptr;
    if (text_is_whole(arg)) {
        long n = atol(arg);
        if (n > 9998)
            n = 9998;
        int count = 0;
        // Only records with a window count, so positions follow the open dialogs. The loop runs to
        // the end even after a match because $dialog(0) needs the full count.
        for (ScriptDialog *it = script_dialogs; it; it = it->next) {
            if (!it->hwnd)
                continue;
            if (++count == n)
                d = it;
        }
        if (n < 1)
            return idf_answer_number(call, count);
    } else {
        d = sdialog_find_by_name(arg);
    }
    if (!d || !d->hwnd)
        return idf_answer(call, "");
    const char *prop = idf_property(call);
    auto is = [&](const char *p) { return strcasecmp(prop, p) == 0; };
    if (!prop[0])
        return idf_answer(call, d->name);
    RECT wr, cr;
    GetWindowRect(d->hwnd, &wr);
    GetClientRect(d->hwnd, &cr);
    if (is("x")) return idf_answer_number(call, wr.left);
    if (is("y")) return idf_answer_number(call, wr.top);
    if (is("w")) return idf_answer_number(call, wr.right - wr.left);
    if (is("h")) return idf_answer_number(call, wr.bottom - wr.top);
    // A client rectangle starts at 0,0, so its right and bottom are the width and height.
    if (is("cw")) return idf_answer_number(call, cr.right);
    if (is("ch")) return idf_answer_number(call, cr.bottom);
    if (is("title")) {
        char title[1025] = "";
        GetWindowTextA(d->hwnd, title, sizeof title);
        return idf_answer(call, title);
    }
    if (is("modal")) return idf_answer_bool(call, d->modal);
    if (is("table")) return idf_answer(call, d->table);
    if (is("ok") || is("cancel") || is("result")) {
        // These ids are stored as window ids, with 0 for none: 6001 is answered as 1, and 0 as an
        // empty text.
        int id = is("ok") ? d->ok_id : is("cancel") ? d->cancel_id : d->result_id;
        return id ? idf_answer_number(call, id - 6000) : idf_answer(call, "");
    }
    if (is("tab")) {
        int id = sdialog_current_tab_id(d);
        return id ? idf_answer_number(call, id) : idf_answer(call, "");
    }
    if (is("focus")) {
        HWND f = GetFocus();
        // The strip's hidden list stands for the page shown.
        int id = f && f == GetDlgItem(d->hwnd, 101) ? sdialog_current_tab_id(d) : sdialog_control_script_id(d, f);
        return id ? idf_answer_number(call, id) : idf_answer(call, "");
    }
    if (is("active")) {
        HWND f = GetFocus();
        return idf_answer_bool(call, f == d->hwnd || (f && GetParent(f) == d->hwnd) || GetActiveWindow() == d->hwnd);
    }
    if (is("hwnd")) return idf_answer_number(call, (long long)(intptr_t)d->hwnd);
    return idf_answer(call, "");
}
