// List-box steps the address book's list pages share.
#include <windows.h>

#include <cstring>

#include "core/text.h"
#include "dialogs/abook_listbox.h"

// Works on multiple-selection list boxes addressed by dialog and control id, keeping no state
// between calls. Removing and moving both finish in abook_list_select_only, so one line at most is
// selected afterwards. These messages send no LBN_SELCHANGE, so the caller has to refresh its own
// buttons.
int abook_list_single(HWND dialog, int id)
{
    int item = -1;
    if (SendDlgItemMessageA(dialog, id, LB_GETSELCOUNT, 0, 0) != 1 ||
        SendDlgItemMessageA(dialog, id, LB_GETSELITEMS, 1, (LPARAM)&item) != 1)
        return -1;
    return item;
}

int abook_list_text(HWND dialog, int id, int item, char *out)
{
    out[0] = 0;
    // LB_GETTEXT also writes a terminator, so BUF_LINE - 1 characters is the longest line
    // accepted, and out must hold BUF_LINE bytes.
    const LRESULT length = SendDlgItemMessageA(dialog, id, LB_GETTEXTLEN, (WPARAM)item, 0);
    if (length == LB_ERR || length >= BUF_LINE)
        return 0;
    return SendDlgItemMessageA(dialog, id, LB_GETTEXT, (WPARAM)item, (LPARAM)out) != LB_ERR;
}

void abook_list_select_only(HWND dialog, int id, int item)
{
    // An index of -1 makes LB_SETSEL act on all lines, which clears the old selection first.
    SendDlgItemMessageA(dialog, id, LB_SETSEL, FALSE, -1);
    if (item >= 0) {
        SendDlgItemMessageA(dialog, id, LB_SETSEL, TRUE, item);
        SendDlgItemMessageA(dialog, id, LB_SETCARETINDEX, (WPARAM)item, 0);
    }
}

void abook_list_remove_selected(HWND dialog, int id)
{
    const int caret = (int)SendDlgItemMessageA(dialog, id, LB_GETCARETINDEX, 0, 0);
    // The line to select: the nearest one at or above the caret that stays, counted as it
    // will stand once the selected lines above it are gone.
    int keep = -1;
    for (int i = caret; i >= 0 && keep < 0; i--)
        if (SendDlgItemMessageA(dialog, id, LB_GETSEL, (WPARAM)i, 0) == 0)
            keep = i;
    int removed_above = 0;
    // Counts down so that a deletion does not renumber lines still to be checked.
    for (int i = (int)SendDlgItemMessageA(dialog, id, LB_GETCOUNT, 0, 0) - 1; i >= 0; i--)
        if (SendDlgItemMessageA(dialog, id, LB_GETSEL, (WPARAM)i, 0) > 0) {
            SendDlgItemMessageA(dialog, id, LB_DELETESTRING, (WPARAM)i, 0);
            if (i < keep)
                removed_above++;
        }
    // If no line up to the caret survives, the first remaining line is taken; an emptied list
    // leaves keep at -1.
    if (keep >= 0)
        keep -= removed_above;
    else if (SendDlgItemMessageA(dialog, id, LB_GETCOUNT, 0, 0) > 0)
        keep = 0;
    abook_list_select_only(dialog, id, keep);
}

int abook_list_move(HWND dialog, int id, int step)
{
    const int item = abook_list_single(dialog, id);
    const int count = (int)SendDlgItemMessageA(dialog, id, LB_GETCOUNT, 0, 0);
    char line[BUF_LINE];
    if (item < 0 || count < 2 || item + step < 0 || item + step >= count || !abook_list_text(dialog, id, item, line))
        return 0;
    // The value must be read before the delete, which discards it with the line.
    const LRESULT value = SendDlgItemMessageA(dialog, id, LB_GETITEMDATA, (WPARAM)item, 0);
    SendDlgItemMessageA(dialog, id, LB_DELETESTRING, (WPARAM)item, 0);
    // The target index fits both directions after the delete: moving B down in A B C D leaves A C
    // D, and inserting at 2 gives A C B D.
    SendDlgItemMessageA(dialog, id, LB_INSERTSTRING, (WPARAM)(item + step), (LPARAM)line);
    SendDlgItemMessageA(dialog, id, LB_SETITEMDATA, (WPARAM)(item + step), value);
    abook_list_select_only(dialog, id, item + step);
    return 1;
}

int abook_list_item_height(HWND dialog)
{
    HDC dc = GetDC(dialog);
    HFONT font = (HFONT)SendMessageA(dialog, WM_GETFONT, 0, 0);
    // Without a font from WM_GETFONT the device context keeps its default one, and there is
    // nothing to restore.
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRICA tm;
    const int height = GetTextMetricsA(dc, &tm) ? (int)tm.tmHeight : 14;
    if (old)
        SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    return height;
}

void abook_list_draw_line(const DRAWITEMSTRUCT *d, const char *text, COLORREF colour)
{
    const int selected = (d->itemState & ODS_SELECTED) != 0;
    SetBkColor(d->hDC, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetTextColor(d->hDC, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : colour);
    RECT r = d->rcItem;
    // ETO_OPAQUE fills the whole rectangle with the background colour, so no separate erase is
    // needed. The focus rectangle is inverted onto the result and must come last.
    ExtTextOutA(d->hDC, r.left + 2, r.top, ETO_OPAQUE | ETO_CLIPPED, &r, text, (UINT)std::strlen(text), nullptr);
    if (d->itemState & ODS_FOCUS)
        DrawFocusRect(d->hDC, &r);
}
