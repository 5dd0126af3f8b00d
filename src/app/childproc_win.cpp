// The one window procedure of all windows of every kind, activation bookkeeping, the gaps
// between a window's controls, owner-drawn list rows, and the MDI client.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "win/dlghelpers.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/sort.h"
#include "dialogs/services.h"
#include "display/background.h"
#include "display/colour.h"
#include "display/paint.h"
#include "display/editctl.h"
#include "display/findtext.h"
#include "display/nicklist.h"
#include "display/services.h"
#include "display/textdraw.h"
#include "events/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "net/services.h"
#include "app/app.h"
#include "app/childwin.h"
#include "app/frame.h"
#include "app/services.h"
#include "win/window.h"
#include "app/winlayout.h"
#include "app/winservices.h"

// child_wndproc finds the Window record for a message's handle, passes the work to the helpers
// here or in other modules, and falls through to DefMDIChildProcA for what they leave unhandled.
// Activation arrives as WM_SETFOCUS or WM_MOUSEACTIVATE and runs win_on_activate, which updates
// the globals below and posts a follow-up message that closes the activation round.
// win_list_hold_drawing stops a list box from painting and posts a message to its parent, and
// child_wndproc turns painting back on when that message arrives. The MDI client has a separate
// procedure that adds a one-pixel frame, installed by mdi_create_client.
WNDPROC mdi_client_old_proc = nullptr;
// The window that last went through the full pass of win_on_activate. Together with win_active and
// wasActivated it tells a repeated activation from a new one.
HWND win_last_handled = nullptr;
// Moves on together with win_before_last_activated, and just when a different window is activated,
// so the two do not end up naming the same window through repeated activation.
HWND win_last_activated = nullptr;
HWND win_before_last_activated = nullptr;

namespace {

constexpr UINT MSG_KEY = 0x8040;
constexpr UINT MSG_AFTER_ACTIVATE = 0x804E;
POINT last_mouse_screen = {0, 0};

int bars_shown()
{
    return option_get(OPT_SWITCHBAR_SHOWN) || option_get(OPT_TREEBAR_SHOWN);
}

HWND top_mdi_child()
{
    return app_mdi_client_hwnd ? (HWND)SendMessageA(app_mdi_client_hwnd, WM_MDIGETACTIVE, 0, 0) : nullptr;
}

// Pixels one text line takes with its spacing; spacingOption 2 defers to the global option. With a
// line height of 16, spacing 1 gives 31, spacing 3 gives 21 and other values give 16.
// WM_MEASUREITEM uses the same formulas for list rows, so change both together.
int scroll_step(const Window *w)
{
    int lh = w->lineHeight > 0 ? w->lineHeight : 1;
    int spacing = w->spacingOption == 2 ? option_get(OPT_LINE_SPACING) : w->spacingOption;
    if (spacing == 1)
        return 2 * lh - 1;
    if (spacing == 3)
        return lh + lh / 3;
    return lh;
}

// Turns a scroll code into either a relative amount or an absolute position, then applies it to
// the focused list or to the text pane. An absolute value of -1 means the relative amount counts.
void on_vscroll(Window *w, WPARAM wparam, LPARAM lparam)
{
    const int code = LOWORD(wparam);
    const int step = scroll_step(w);
    // A pane 330 pixels high with a step of 16 pages by 20 lines. A pane lower than one line still
    // pages by 1, so the page codes keep working.
    int page = (w->textRect.bottom - w->textRect.top) / (step > 0 ? step : 1);
    if (page < 1)
        page = 1;
    int amount = 0, absolute = -1;
    switch (code) {
    case SB_LINEUP: amount = -1; break;
    case SB_LINEDOWN: amount = 1; break;
    case SB_PAGEUP: amount = -page; break;
    case SB_PAGEDOWN: amount = page; break;
    case SB_TOP: absolute = 0; break;
    case SB_BOTTOM: absolute = w->scrollMax; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // The thumb position is read from the control because the message itself carries just 16
        // bits of it. Taking the difference to scrollPos lets dragging share the relative path: a
        // thumb at 500 with scrollPos 480 gives 20.
        SCROLLINFO si = {sizeof(si), SIF_TRACKPOS};
        GetScrollInfo(w->scrollHwnd, SB_CTL, &si);
        amount = si.nTrackPos - w->scrollPos;
        break;
    }
    default: return;
    }
    // A scroll that does not come from the window's own scroll bar moves the list selection when
    // the list has the focus. Dragging that scroll bar still moves the text.
    if ((HWND)lparam != w->scrollHwnd && w->listHwnd && GetFocus() == w->listHwnd) {
        int count = (int)SendMessageA(w->listHwnd, LB_GETCOUNT, 0, 0);
        if (count <= 0)
            return;
        int at = (int)SendMessageA(w->listHwnd, LB_GETCARETINDEX, 0, 0);
        // The text's scroll range says nothing about the list: the codes pick the rows.
        int target = code == SB_TOP ? 0 : code == SB_BOTTOM ? count - 1 : at + amount;
        // The target is held inside the list: a page of 20 up from row 3 gives -17 and selects row
        // 0.
        if (target < 0)
            target = 0;
        if (target >= count)
            target = count - 1;
        listbox_select(w->hwnd, WIN_ID_LIST, target, 1, 1);
        return;
    }
    int pos = absolute >= 0 ? absolute : w->scrollPos + amount;
    if (pos < 0)
        pos = 0;
    if (pos > w->scrollMax)
        pos = w->scrollMax;
    // Nothing is repainted when the clamped position equals the old one, as at either end of the
    // text.
    if (pos == w->scrollPos)
        return;
    w->scrollPos = pos;
    win_apply_scrollbar(w);
    win_repaint(w, 0);
    if (w->scrollMax <= 2)
        win_update_scroll_range(w, 0);
}

// Carries out a key that reached the window as MSG_KEY, with the virtual key in wparam. A non-zero
// lparam means the second edit box, which is used for Enter if it exists; otherwise the first box
// is submitted.
void on_key_message(Window *w, WPARAM key, LPARAM from_second)
{
    textsel_end();
    HWND h = w->hwnd;
    const int ctrl = GetKeyState(VK_CONTROL) < 0;
    switch (key) {
    case VK_TAB: tabcomp_complete(h); break;
    case VK_RETURN: {
        HWND edit = from_second && w->edit2Hwnd ? w->edit2Hwnd : w->editHwnd;
        editbox_submit(h, edit, 9, 1);
        break;
    }
    case VK_ESCAPE:
        if (option_get(OPT_ESC_MINIMISES) && IsWindowVisible(h) && !IsIconic(h))
            win_minimize(h, 1);
        break;
    case VK_PRIOR: window_send_vscroll(h, ctrl ? SB_LINEUP : SB_PAGEUP); break;
    case VK_NEXT: window_send_vscroll(h, ctrl ? SB_LINEDOWN : SB_PAGEDOWN); break;
    case VK_HOME: window_send_vscroll(h, SB_TOP); break;
    case VK_END: window_send_vscroll(h, SB_BOTTOM); break;
    case VK_UP:
        editbox_history_stash(h);
        editbox_history_prev(h);
        break;
    case VK_DOWN: editbox_history_next(h); break;
    case VK_INSERT: {
        HWND focus = GetFocus();
        // In single-line mode, text that has come to span several lines is submitted at once, with
        // the same arguments on_edit_command uses.
        if (w->editMultiline == 0 && (focus == w->editHwnd || focus == w->edit2Hwnd) &&
            SendMessageA(focus, EM_GETLINECOUNT, 0, 0) > 1)
            editbox_submit(h, focus, 1, 0);
        break;
    }
    // Ctrl is not tested here, so an F that arrives as MSG_KEY opens the dialog whatever the
    // modifiers are.
    case 'F': find_open_window_dialog(h); break;
    default:
        // F1 to F12 have consecutive key codes, so the number comes from a subtraction. The name
        // ends in a blank, and Shift wins over Ctrl, which wins over Alt: Ctrl+F5 looks up "cF5 "
        // and Ctrl+Shift+F5 looks up "sF5 ".
        if (key >= VK_F1 && key <= VK_F12) {
            char name[16];
            const char *prefix = GetKeyState(VK_SHIFT) < 0 ? "s" : ctrl ? "c" : GetKeyState(VK_MENU) < 0 ? "a" : "";
            wsprintfA(name, "%sF%d ", prefix, (int)(key - VK_F1 + 1));
            if (!fkey_run_alias(name))
                sound_error_beep(0);
        }
        break;
    }
}

// Draws a piece of a row with its control codes from x, clipped to the row.
void draw_piece(Window *w, HDC dc, const char *text, int x, const RECT &row, uint32_t colour, int selected)
{
    // draw_list_row passes null for a column its row text lacks, so the test here spares the
    // callers their own.
    if (!text || !*text)
        return;
    TextDrawRecord r;
    // Clearing the record first gives the fields not set below a defined zero value.
    memset(&r, 0, sizeof(r));
    r.dc = dc;
    r.text = text;
    r.x = x;
    r.y = row.top;
    // The clip starts at the further right of the column edge and the text start, so text that
    // begins left of its column is cut at the column edge.
    r.clip_left = row.left > x ? row.left : x;
    r.clip_top = row.top;
    r.clip_right = row.right;
    r.clip_bottom = row.bottom;
    r.foreground = colour;
    r.background = colour_ref(COLOUR_LISTBOX);
    r.face = w->fontName;
    r.height = w->fontSize;
    r.weight = w->fontWeight;
    r.charset = w->fontCharset;
    r.selected = selected;
    r.window = w;
    r.context = 1;
    text_draw_formatted(&r);
}

// List boxes whose drawing line commands hold until their window takes its posted message.
// A box that dies held stays listed until the next hold looks.
std::vector<HWND> childproc_held_lists;

// Draws one owner-drawn row of a list box.
void draw_list_row(Window *w, DRAWITEMSTRUCT *di)
{
    // An empty list box asks for item -1 so that its focus can be shown; there is no row to fetch
    // or draw.
    if ((int)di->itemID < 0)
        return;
    if (!(di->itemAction & (ODA_DRAWENTIRE | ODA_SELECT | ODA_FOCUS)))
        return;
    // At the right end a horizontal scroll moves the pixels by less than the rows' offset:
    // each new scroll state there draws the whole list again instead of this row.
    SCROLLINFO si;
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    // True when the list can scroll sideways and stands at its right end. With nMax 299 and nPage
    // 100 the last position is 200: 200 + 100 exceeds 299, while 199 + 100 does not.
    if (GetScrollInfo(di->hwndItem, SB_HORZ, &si) && si.nPage && si.nMax >= (int)si.nPage &&
        si.nPos + (int)si.nPage > si.nMax) {
        static HWND seen_list = nullptr;
        static int seen_pos = -1, seen_page = -1;
        // The first row drawn in a new scroll state records it, invalidates the list and returns.
        // The repaint that follows finds the state already recorded and draws; without the record
        // it would invalidate the list again instead of drawing.
        if (seen_list != di->hwndItem || seen_pos != si.nPos || seen_page != (int)si.nPage) {
            seen_list = di->hwndItem;
            seen_pos = si.nPos;
            seen_page = (int)si.nPage;
            InvalidateRect(di->hwndItem, nullptr, TRUE);
            return;
        }
    }
    RECT row = di->rcItem;
    // Just the left edge moves with the scroll position, which shifts the text; the right clip
    // edge stays at the edge of the item. The background and the focus frame use the unshifted
    // rcItem.
    row.left -= GetScrollPos(di->hwndItem, SB_HORZ);
    const int selected = (di->itemState & ODS_SELECTED) != 0;
    char text[BUF_LINE] = "";
    LRESULT data = (LRESULT)di->itemData;
    if (w->kind == WIN_KIND_CHANLIST) {
        // The box holds no data of its own (see listbox_row_data).
        data = (LRESULT)listbox_row_data(di->hwndItem, (int)di->itemID);
        if (data)
            buf_copy(text, (const char *)data);
    } else {
        int len = (int)SendMessageA(di->hwndItem, LB_GETTEXTLEN, di->itemID, 0);
        // LB_GETTEXT takes no buffer size, so the length is checked first, leaving room for the
        // terminating zero. A row too long for the buffer, or a failed length query, leaves the
        // text empty.
        if (len > 0 && len < (int)sizeof(text))
            SendMessageA(di->hwndItem, LB_GETTEXT, di->itemID, (LPARAM)text);
    }
    // The starting colour, replaced by the nick's colour in a channel, or by the row's item data
    // in URL, links and custom lists. There, data of 0 keeps this default, so a row cannot ask for
    // pure black through its data.
    uint32_t colour = colour_ref(COLOUR_LISTBOX_TEXT);
    if (w->kind == WIN_KIND_CHANNEL)
        colour = nicklist_item_colour(w, (int)di->itemID);
    else if ((w->kind == WIN_KIND_URLS || w->kind == WIN_KIND_LINKS || w->kind == WIN_KIND_CUSTOM) && data &&
             data != LB_ERR)
        colour = (uint32_t)data;
    HBRUSH brush = CreateSolidBrush(selected ? GetSysColor(COLOR_HIGHLIGHT) : colour_rgb(colour_ref(COLOUR_LISTBOX)));
    FillRect(di->hDC, &di->rcItem, brush);
    DeleteObject(brush);
    const int cw = w->charWidth > 0 ? w->charWidth : 8;
    HDC dc = di->hDC;
    if (w->kind == WIN_KIND_CHANLIST) {
        // The row is name, users and topic separated by tabs, cut apart in the local copy:
        // "#help", tab, "42", tab, "Questions" gives three strings. Later tabs stay in the topic.
        char *users = strchr(text, '\t');
        char *topic = users ? strchr(users + 1, '\t') : nullptr;
        if (users)
            *users++ = 0;
        if (topic)
            *topic++ = 0;
        // The width of five digits must be measured in the window's own font, since the column is
        // meant for text in that font. The previous font goes back into the DC afterwards.
        HGDIOBJ old = w->font ? SelectObject(dc, w->font) : nullptr;
        SIZE five = {0, 0};
        GetTextExtentPoint32A(dc, "99999", 5, &five);
        if (old)
            SelectObject(dc, old);
        RECT col = row;
        // With a character width of 8 and five digits 40 pixels wide, an unscrolled name column
        // covers 0 to 160, users 160 to 216, and the topic the rest. Each piece is clipped to its
        // column, so a long name cannot run into the number.
        col.right = row.left + 20 * cw;
        draw_piece(w, dc, text[0] == ' ' ? text + 1 : text, row.left, col, colour, selected);
        col.left = col.right;
        col.right = col.left + five.cx + 2 * cw;
        draw_piece(w, dc, users, col.left, col, colour, selected);
        col.left = col.right;
        col.right = row.right;
        draw_piece(w, dc, topic, col.left, col, colour, selected);
    } else if (w->kind == WIN_KIND_URLS) {
        // The first field goes into a column three characters wide in the plain list colour, the
        // second follows in the row's own colour. Text from the second tab on is cut off and not
        // shown.
        char *rest = strchr(text, '\t');
        if (rest) {
            *rest++ = 0;
            if (char *end = strchr(rest, '\t'))
                *end = 0;
        }
        RECT col = row;
        col.right = row.left + 3 * cw;
        draw_piece(w, dc, text, row.left, col, colour_ref(COLOUR_LISTBOX_TEXT), selected);
        draw_piece(w, dc, rest, row.left + 3 * cw, row, colour, selected);
    } else if (w->kind == WIN_KIND_LINKS) {
        const char *p = text;
        int inset = 2;
        // Leading tabs give the depth of a row in the tree: two tabs with a character width of 8
        // start the text at 18 pixels.
        while (*p == '\t') {
            ++p;
            inset += cw;
        }
        draw_piece(w, dc, p, row.left + inset, row, colour, selected);
    } else if (w->kind == WIN_KIND_NOTIFY) {
        ServerConnection *conn = nullptr;
        NotifyEntry *entry = notify_entry_of_row((int)di->itemID, &conn);
        // A row without a notify entry is drawn in the info colour and starts 5 pixels further
        // left than the entries. Entries are drawn in the text colour when online and in grey
        // otherwise.
        uint32_t c = entry ? colour_ref(entry->online ? COLOUR_LISTBOX_TEXT : COLOUR_GRAY) : colour_ref(COLOUR_INFO);
        const int x = row.left + (entry ? 7 : 2);
        char *blank = strchr(text, ' ');
        // The text is split at its first blank if a column width is set and something follows the
        // blank. For an entry in an unscrolled row, a column width of 60 and a character width of
        // 8 put the second part at 7 + 60 + 8 = 75.
        if (w->listColumnWidth && blank && blank[1]) {
            *blank = 0;
            RECT col = row;
            col.right = x + w->listColumnWidth + cw;
            draw_piece(w, dc, text, x, col, c, selected);
            draw_piece(w, dc, blank + 1, col.right, row, c, selected);
        } else {
            draw_piece(w, dc, text, x, row, c, selected);
        }
    } else {
        draw_piece(w, dc, text, row.left + 2, row, colour, selected);
    }
    // DrawFocusRect inverts the pixels under it, so it has to come after the row is finished.
    if (di->itemState & ODS_FOCUS)
        DrawFocusRect(dc, &di->rcItem);
}

// Answers WM_COMPAREITEM for a sorted list; both item data values are used as row texts. The
// channel list takes its sort mode from the connection, or mode 0 if that is no longer valid.
// Results are reduced to the -1, 0 and 1 the message defines.
int compare_rows(Window *w, COMPAREITEMSTRUCT *ci)
{
    const char *a = (const char *)ci->itemData1, *b = (const char *)ci->itemData2;
    if (w->kind == WIN_KIND_CHANLIST) {
        int mode = conn_is_valid(w->connection) ? w->connection->chanlist_sort : 0;
        int r = chanlist_compare_rows(a, b, mode);
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    int r = win_list_compare_texts(a, b);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

void on_edit_command(Window *w, HWND edit, int code)
{
    if (code == EN_SETFOCUS) {
        switchbar_redraw(nullptr);
        treebar_sync(nullptr, 0);
        return;
    }
    // A change the program made itself is not typing.
    if (code != EN_CHANGE || editbox_change_guard)
        return;
    // Typing ends a running tab completion, so the next Tab starts afresh from the new text.
    if (w->connection && conn_is_valid(w->connection))
        tabcomp_reset(w->connection);
    // A change in a box that does not have the focus stops here, with no beep, layout or submit.
    HWND focus = GetFocus();
    if (focus != w->editHwnd && focus != w->edit2Hwnd)
        return;
    // A warning from 400 characters on, repeated for further changes while the text stays that
    // long; the text is not shortened.
    if (GetWindowTextLengthA(edit) > 399)
        sound_error_beep(0);
    // The layout is posted, so the box is resized after it has finished its own change
    // notification. A box limited to one line submits its text instead of growing.
    if (w->editMultiline)
        PostMessageA(w->hwnd, WIN_MSG_LAYOUT, 0, WIN_LAYOUT_EDIT_GREW);
    else if (SendMessageA(edit, EM_GETLINECOUNT, 0, 0) > 1)
        editbox_submit(w->hwnd, edit, 1, 0);
}

LRESULT CALLBACK mdi_client_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (!mdi_client_old_proc)
        return 0;
    HWND top = top_mdi_child();
    Window *tw = win_find_by_hwnd(top);
    // A visible, maximized top child with a border suppresses the one-pixel frame. WM_NCCALCSIZE
    // reserves that frame and WM_NCPAINT draws it, so both must use this same test, or the frame
    // would be missing or drawn over the client area.
    const int top_max_bordered = top && IsZoomed(top) && IsWindowVisible(top) && tw && tw->borderStyle != 0;
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint are needed even when the background picture is drawn by other
        // functions: they clear the update region, and without them WM_PAINT would keep coming.
        HDC dc = BeginPaint(window, &ps);
        if (background_main && background_main->bgBitmap) {
            background_paint(background_main, 0);
            background_blit_main();
        } else {
            RECT r;
            GetClientRect(window, &r);
            FillRect(dc, &r, GetSysColorBrush(COLOR_APPWORKSPACE));
        }
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // WM_PAINT draws the background itself, so erasing beforehand would just add flicker.
        return 1;
    case WM_NCCALCSIZE:
        if (!top_max_bordered) {
            // Both forms of the message have the proposed rectangle first. The default procedure
            // takes off the scroll bars, then one pixel per side goes to the frame: 800 by 600
            // becomes 798 by 598.
            RECT *r = wparam ? &((NCCALCSIZE_PARAMS *)lparam)->rgrc[0] : (RECT *)lparam;
            LRESULT result = CallWindowProcA(mdi_client_old_proc, window, message, wparam, lparam);
            InflateRect(r, -1, -1);
            return result;
        }
        break;
    case WM_NCPAINT:
        if (!top_max_bordered) {
            LRESULT result = CallWindowProcA(mdi_client_old_proc, window, message, wparam, lparam);
            HDC dc = GetWindowDC(window);
            RECT r;
            GetWindowRect(window, &r);
            // A window DC starts at the window's own corner, so the screen rectangle is moved to
            // 0, 0.
            OffsetRect(&r, -r.left, -r.top);
            const LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
            // The square between the two scroll bars exists just when both are shown, and is
            // filled here with the button face colour.
            if ((style & WS_HSCROLL) && (style & WS_VSCROLL)) {
                RECT corner = {r.right - 1 - GetSystemMetrics(SM_CXVSCROLL),
                               r.bottom - 1 - GetSystemMetrics(SM_CYHSCROLL), r.right - 1, r.bottom - 1};
                FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
            }
            HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
            HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
            HGDIOBJ old = SelectObject(dc, shadow);
            // The dark pen runs up the left side and along the top, the light one down the right
            // side and back along the bottom, which makes the area look sunken. LineTo leaves out
            // its end point, and the next line starts there.
            MoveToEx(dc, 0, r.bottom - 1, nullptr);
            LineTo(dc, 0, 0);
            LineTo(dc, r.right - 1, 0);
            SelectObject(dc, light);
            LineTo(dc, r.right - 1, r.bottom - 1);
            LineTo(dc, 0, r.bottom - 1);
            // The pens must be out of the DC before they are deleted.
            SelectObject(dc, old);
            DeleteObject(shadow);
            DeleteObject(light);
            ReleaseDC(window, dc);
            return result;
        }
        break;
    case WM_RBUTTONUP:
        popup_make_bar_options(lparam, 1);
        return 0;
    default:
        break;
    }
    return CallWindowProcA(mdi_client_old_proc, window, message, wparam, lparam);
}

}  // namespace

// Stops a list box from painting until its parent handles WIN_MSG_LIST_DRAW, so a run of changes
// is painted once. Returns 1 while drawing is held, also on repeated calls, which post nothing
// more, and 0 if the box keeps drawing.
int win_list_hold_drawing(HWND list)
{
    std::vector<HWND> &held = childproc_held_lists;
    if (std::find(held.begin(), held.end(), list) != held.end())
        return 1;
    HWND parent = list ? GetParent(list) : nullptr;
    Window *w = parent ? win_find_by_hwnd(parent) : nullptr;
    // The parent must have a record that names this box as its list.
    if (!w || w->listHwnd != list)
        return 0;
    // Drawing turned on again pulls a box scrolled past its last row down to a full page.
    const LRESULT top = SendMessageA(list, LB_GETTOPINDEX, 0, 0);
    if (top > 0) {
        RECT client;
        GetClientRect(list, &client);
        const LRESULT height = SendMessageA(list, LB_GETITEMHEIGHT, 0, 0);
        const LRESULT page = height > 0 && client.bottom >= height ? client.bottom / height : 1;
        // With 100 rows and 10 to a page, a top row of 90 can be held, but 91 + 10 exceeds 100 and
        // the box keeps drawing.
        if (top + page > SendMessageA(list, LB_GETCOUNT, 0, 0))
            return 0;
    }
    // Handles of destroyed boxes are dropped here, before the list grows.
    held.erase(std::remove_if(held.begin(), held.end(), [](HWND h) { return !IsWindow(h); }), held.end());
    // The message is posted before drawing is switched off: if posting fails, nothing would switch
    // drawing on again.
    if (!PostMessageA(parent, WIN_MSG_LIST_DRAW, (WPARAM)list, 0))
        return 0;
    held.push_back(list);
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    return 1;
}

// Just removes the entry and tells whether there was one. The caller has to send WM_SETREDRAW and
// repaint the box, as child_wndproc does.
int win_list_hold_end(HWND list)
{
    std::vector<HWND> &held = childproc_held_lists;
    auto at = std::find(held.begin(), held.end(), list);
    if (at == held.end())
        return 0;
    held.erase(at);
    return 1;
}

HWND mdi_create_client()
{
    CLIENTCREATESTRUCT ccs;
    ccs.hWindowMenu = nullptr;
    // Windows numbers the MDI children upwards from here, 6000, 6001 and so on, so command ids in
    // that range would clash with them.
    ccs.idFirstChild = 6000;
    HWND client = CreateWindowExA(0, "MDICLIENT", nullptr,
                                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | MDIS_ALLCHILDSTYLES, 0, 0,
                                  0, 0, app_frame_hwnd, nullptr, app_instance_handle, &ccs);
    if (!client)
        return nullptr;
    // The old procedure has to be kept, because the new one forwards to it and returns 0 while it
    // is null.
    mdi_client_old_proc = (WNDPROC)SetWindowLongPtrA(client, GWLP_WNDPROC, (LONG_PTR)mdi_client_subclass_proc);
    // The new client is put into the global just for the refresh call, then the earlier value
    // returns. The caller receives the handle as the result.
    HWND saved = app_mdi_client_hwnd;
    app_mdi_client_hwnd = client;
    mdi_refresh_maximized();
    app_mdi_client_hwnd = saved;
    return client;
}

// Gives the MDI client's area inside its one-pixel frame, in screen coordinates or moved to 0, 0.
// A window from 100, 50 to 900, 650 gives 101, 51 to 899, 649, or 0, 0 to 798, 598. Scroll bars
// are not taken off. Without a client the result is an empty rectangle.
void mdi_get_client_rect(RECT *out, int screen)
{
    RECT r = {0, 0, 0, 0};
    if (app_mdi_client_hwnd)
        GetWindowRect(app_mdi_client_hwnd, &r);
    InflateRect(&r, -1, -1);
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    if (!screen)
        OffsetRect(&r, -r.left, -r.top);
    *out = r;
}

// Returns 1 if the focus is already on the window's edit boxes or list, or has been sent to a
// control. On 0 the window has no record or no control to take it, and win_on_activate focuses the
// window itself.
int win_restore_focus(HWND window)
{
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return 0;
    HWND focus = GetFocus();
    if (focus && (focus == w->editHwnd || focus == w->edit2Hwnd || focus == w->listHwnd))
        return 1;
    HWND target = nullptr;
    // The remembered control may have been destroyed or hidden since, so it is checked before the
    // edit box and then the list are tried.
    if (w->lastFocus && IsWindow(w->lastFocus) && IsWindowVisible(w->lastFocus))
        target = w->lastFocus;
    else if (w->editHwnd)
        target = w->editHwnd;
    else if (w->listHwnd)
        target = w->listHwnd;
    if (!target)
        return 0;
    SetFocus(target);
    if (target == w->editHwnd || target == w->edit2Hwnd)
        SendMessageA(target, EM_SCROLLCARET, 0, 0);
    return 1;
}

void win_on_activate(HWND window)
{
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return;
    // One activation can arrive several times, for example through the SetFocus below or a mouse
    // click. Until MSG_AFTER_ACTIVATE clears wasActivated, repeats just put the focus back.
    if (win_active == window && win_last_handled == window && w->wasActivated) {
        win_restore_focus(window);
        return;
    }
    w->wasActivated = 1;
    // Completion is reset when another window was handled last. This must come before
    // win_last_handled is overwritten.
    if (win_last_handled != window && conn_is_valid(w->connection))
        tabcomp_reset(w->connection);
    win_last_handled = window;
    colour_popup_close();
    textsel_end();
    win_update_link_cursor(1);
    win_active = window;
    conn_get_current();
    flash_stop(window);
    vcmd_track_focus();
    toolbar_sync_connect_button();
    menu_update_connect_items();
    tray_set_icon(5);
    // The windows that follow the active one take its connection.
    int changed = 0;
    for (Window *o = win_list; o; o = o->next)
        if (o->followsActive && o->kind != WIN_KIND_STATUS && o->connection != w->connection &&
            conn_is_valid(w->connection)) {
            o->connection = w->connection;
            changed = 1;
        }
    // Sorting waits until the loop is done, since relinking the list during the walk could skip
    // records. The sort may return a different head.
    if (changed)
        win_list = window_list_sort(win_list);
    conn_rebind_timers();
    // The record is looked up again after calls that could have removed it, because its fields are
    // used from here on.
    if (!win_is_live_record(w))
        return;
    if (w->kind != WIN_KIND_STATUS)
        win_follow_connection(w);
    else
        win_zorder_by_connection();
    if (!win_is_live_record(w))
        return;
    w->closeGuard = 0;
    if (w->activity) {
        w->activity = 0;
        // With a bar shown, the bar redraws below show the cleared activity; without one, the
        // frame of a minimized or hidden window is redrawn instead.
        if (!bars_shown() && (IsIconic(window) || !IsWindowVisible(window)))
            win_redraw_frame(w);
    }
    if (!win_restore_focus(window))
        SetFocus(window);
    win_paint_caption(window, 0, 0, 0, 1, 0);
    switchbar_redraw(nullptr);
    treebar_sync(window, 0);
    if (w->pictureBitmap || w->bgBitmap)
        win_repaint(w, 1);
    UpdateWindow(window);
    // The counter goes up just for a message that was really posted.
    if (bars_shown() && IsZoomed(window))
        if (PostMessageA(app_frame_hwnd, MSG_BAR_REFRESH, 0, (LPARAM)window))
            bar_refresh_counter++;
    // Activating A, then B, then B again leaves B as last and A as the one before.
    if (win_last_activated != window) {
        win_before_last_activated = win_last_activated;
        win_last_activated = window;
    }
    // Posted, not sent, so messages already waiting in the queue are handled before the round
    // ends.
    PostMessageA(window, MSG_AFTER_ACTIVATE, 0, 0);
}

// Fills the client area and draws the border edges. The style's gap colour applies if it is set,
// the window is not a DCC window and its border style is not 3; otherwise the button face colour
// is used.
void win_paint_gaps(HWND window, HDC dc, const RECT *client)
{
    Window *w = win_find_by_hwnd(window);
    COLORREF gap = GetSysColor(COLOR_BTNFACE);
    if (w && w->kind != WIN_KIND_DCC && w->borderStyle != 3 && win_style_gap_colour != CLR_INVALID)
        gap = win_style_gap_colour;
    HBRUSH brush = CreateSolidBrush(gap);
    FillRect(dc, client, brush);
    DeleteObject(brush);
    if (!w)
        return;
    RECT r = *client;
    // Style 1 gets one sunken edge, style 2 a second one a pixel further in.
    if (w->borderStyle == 1 || w->borderStyle == 2) {
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
        if (w->borderStyle == 2) {
            InflateRect(&r, -1, -1);
            DrawEdge(dc, &r, BDR_SUNKENINNER, BF_RECT);
        }
    }
    // A transfer window has no pane: its fields are refreshed with the window.
    if (w->kind == WIN_KIND_DCC && (w->subtype == 1 || w->subtype == 2))
        win_paint_lines(w, dc, client->left, client->top, client->right, client->bottom);
}

// Cases that break go on to DefMDIChildProcA, cases that return end the message here. WM_DESTROY
// and WIN_MSG_LIST_DRAW come before the record lookup, so they work for a window without a record.
LRESULT CALLBACK child_wndproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // A closed window's record is gone before the window is destroyed: the destroy
    // handling needs no record.
    if (message == WM_DESTROY) {
        dlg_set_icon(window, 0);
        mdi_auto_arrange(window, 0);
        PostMessageA(app_frame_hwnd, MSG_MDI_REFRESH, 0, 0);
        return DefMDIChildProcA(window, message, wparam, lparam);
    }
    if (message == WIN_MSG_LIST_DRAW) {
        HWND list = (HWND)wparam;
        // The box may have been destroyed since the message was posted. Turning drawing on does
        // not repaint what changed meanwhile, so the whole box is invalidated too.
        if (win_list_hold_end(list) && IsWindow(list)) {
            SendMessageA(list, WM_SETREDRAW, TRUE, 0);
            RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
        }
        return 0;
    }
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return DefMDIChildProcA(window, message, wparam, lparam);
    switch (message) {
    case WM_SIZE:
        win_layout_children(window, (int)wparam);
        break;
    case WM_ACTIVATE:
        app_on_activate(window, 2);
        break;
    case WM_SETFOCUS:
        win_on_activate(window);
        break;
    case WM_SETTEXT: {
        // The default procedure stores the new title first; the caption is then painted with it.
        LRESULT r = DefMDIChildProcA(window, message, wparam, lparam);
        win_paint_caption(window, 0, 0, 0, 2, 1);
        return r;
    }
    case WM_GETTEXT:
        // A caption redraw reads the title: the attention frame goes back with it.
        win_draw_attention_frames(w);
        break;
    case WM_SETCURSOR:
        if (window == win_hotlink_window && win_update_link_cursor(0))
            return 1;
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT r;
        GetClientRect(window, &r);
        win_paint_gaps(window, dc, &r);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_CLOSE: {
        // The close and the next window's activation each ask the bars for a redraw.
        BarsPaintDeferral deferral;
        if (!win_on_close(window))
            return 0;
        return DefMDIChildProcA(window, message, wparam, lparam);
    }
    case WM_QUERYOPEN:
        // The unlock dialog stays in front: a window opened behind it could be used
        // without the password.
        if (lock_window && IsWindow(lock_window)) {
            SetForegroundWindow(lock_window);
            return 0;
        }
        // With a lock value set, the frame is asked first; an answer of 0 keeps the window
        // minimized.
        if (lock_locked_value[0] && !SendMessageA(app_frame_hwnd, 0x8043, 0, 2))
            return 0;
        break;
    case WM_SHOWWINDOW:
        // wparam 0 means the window is being hidden, and lparam 0 that a ShowWindow call does it
        // and not a change of the parent.
        if (!wparam && lparam == 0)
            mdi_auto_arrange(window, 0);
        break;
    case WM_MOUSEACTIVATE:
        if (window == win_active) {
            switchbar_redraw(nullptr);
            treebar_sync(nullptr, 0);
        } else {
            BringWindowToTop(window);
            win_on_activate(window);
        }
        break;
    case WM_DRAWITEM: {
        DRAWITEMSTRUCT *di = (DRAWITEMSTRUCT *)lparam;
        if (di->CtlType == ODT_LISTBOX)
            draw_list_row(w, di);
        return TRUE;
    }
    case WM_ERASEBKGND:
        // win_paint_gaps fills the whole client area in WM_PAINT, so no erasing is needed.
        return 1;
    case WM_MEASUREITEM: {
        MEASUREITEMSTRUCT *mi = (MEASUREITEMSTRUCT *)lparam;
        // 16 stands in while the record has no line height. The list kinds below add line spacing,
        // making 31 or 21 pixels of it; other lists keep the bare line height.
        int lh = w->lineHeight > 0 ? w->lineHeight : 16;
        mi->itemHeight = lh;
        if (w->kind == WIN_KIND_CHANLIST || w->kind == WIN_KIND_URLS || w->kind == WIN_KIND_NOTIFY ||
            w->kind == WIN_KIND_LINKS) {
            int spacing = w->spacingOption == 2 ? option_get(OPT_LINE_SPACING) : w->spacingOption;
            if (spacing == 1)
                mi->itemHeight = 2 * lh - 1;
            else if (spacing == 3)
                mi->itemHeight = lh + lh / 3;
        }
        return TRUE;
    }
    case WM_COMPAREITEM:
        return compare_rows(w, (COMPAREITEMSTRUCT *)lparam);
    case WM_WINDOWPOSCHANGED:
        if (IsWindowVisible(window) && !IsIconic(window)) {
            if (IsZoomed(window))
                w->wasMaximized = 1;
            else if (!win_is_mdi_child(window) || !(top_mdi_child() && IsZoomed(top_mdi_child())))
                w->wasMaximized = 0;
        }
        break;
    case WM_NCPAINT:
        if (win_paint_caption(window, message, wparam, lparam, 2, 1)) {
            // The attention frames come last on both paths, or the caption painting would cover
            // them.
            win_draw_attention_frames(w);
            return 0;
        }
        {
            LRESULT r = DefMDIChildProcA(window, message, wparam, lparam);
            win_draw_attention_frames(w);
            return r;
        }
    case WM_NCACTIVATE:
        // Returning 1 lets the activation change go ahead while the default caption painting is
        // skipped.
        if (win_paint_caption(window, message, wparam, lparam, wparam ? 1 : 0, 1))
            return 1;
        break;
    case WM_NCRBUTTONDOWN:
        if (wparam == HTCAPTION) {
            // With the option set, a right click rolls the window just while Shift is held; with
            // it clear, Shift makes no difference. The press and the release must apply the same
            // test.
            if (option_get(OPT_ROLLUP_RIGHT_CLICK) && GetKeyState(VK_SHIFT) >= 0)
                break;
            return 1;
        }
        break;
    case WM_NCRBUTTONUP:
        if (wparam == HTCAPTION) {
            if (option_get(OPT_ROLLUP_RIGHT_CLICK) && GetKeyState(VK_SHIFT) >= 0)
                return 1;
            RECT wr, cr;
            GetWindowRect(window, &wr);
            GetClientRect(window, &cr);
            const int height = wr.bottom - wr.top;
            // rolledUpHeight keeps the full height while the window is rolled up and is 0
            // otherwise. Open, 330 high with a client height of 300: 0 < 300, so 330 is stored and
            // the height becomes 30. Rolled up, the client height is 0, so 330 is restored and the
            // field cleared.
            if (w->rolledUpHeight < cr.bottom) {
                w->rolledUpHeight = height;
                SetWindowPos(window, nullptr, 0, 0, wr.right - wr.left, height - cr.bottom,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            } else {
                SetWindowPos(window, nullptr, 0, 0, wr.right - wr.left, w->rolledUpHeight,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                w->rolledUpHeight = 0;
            }
            return 0;
        }
        break;
    case WM_KEYDOWN:
        key_handle(w, message, wparam, lparam, 2, window);
        return 0;
    case WM_KEYUP:
        key_dispatch(w, message, wparam, lparam, 2);
        return 0;
    case WM_COMMAND: {
        const int id = LOWORD(wparam), code = HIWORD(wparam);
        if (id >= 119 && id <= 121 && w->kind == WIN_KIND_DCC) {
            dcc_window_on_command(window, id);
            return 0;
        }
        if (id == WIN_ID_LIST) {
            if (code == LBN_SELCHANGE && custom_on_listbox_click(window))
                return 0;
            if (code == LBN_DBLCLK && win_on_listbox_dblclick(window))
                return 0;
            if (code == LBN_SETFOCUS) {
                switchbar_redraw(nullptr);
                treebar_sync(nullptr, 0);
            }
            return 0;
        }
        if (id == WIN_ID_EDIT || id == WIN_ID_EDIT2) {
            on_edit_command(w, (HWND)lparam, code);
            return 0;
        }
        // Other command ids come back as WM_SYSCOMMAND, so menu_on_child_syscommand deals with
        // both kinds, after the sender of the command has finished.
        PostMessageA(window, WM_SYSCOMMAND, wparam, lparam);
        return 0;
    }
    case WM_SYSCOMMAND:
        if (menu_on_child_syscommand(window, (int)wparam))
            return 0;
        break;
    case WM_VSCROLL:
        on_vscroll(w, wparam, lparam);
        return 0;
    case WM_CTLCOLOREDIT: {
        HDC dc = (HDC)wparam;
        if (w->kind == WIN_KIND_DCC) {
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return (LRESULT)GetSysColorBrush(COLOR_BTNFACE);
        }
        // The colour behind the characters and the brush for the rest of the box must follow the
        // same focus test, or the text would stand on patches of another colour.
        const int focused = GetFocus() == (HWND)lparam;
        SetTextColor(dc, colour_rgb(colour_ref(COLOUR_EDITBOX_TEXT)));
        SetBkColor(dc, colour_rgb(colour_ref(focused ? COLOUR_EDITBOX : COLOUR_INACTIVE)));
        return (LRESULT)colour_brush(focused ? COLOUR_BRUSH_EDITBOX : COLOUR_BRUSH_INACTIVE);
    }
    case WM_CTLCOLORLISTBOX: {
        HDC dc = (HDC)wparam;
        SetTextColor(dc, colour_rgb(colour_ref(COLOUR_LISTBOX_TEXT)));
        SetBkColor(dc, colour_rgb(colour_ref(COLOUR_LISTBOX)));
        return (LRESULT)colour_brush(COLOUR_BRUSH_LISTBOX);
    }
    case WM_CTLCOLORSTATIC:
        // Read-only and disabled edit boxes ask for colours through this message as well as
        // labels, so a DCC window's fields get the dialog colours here too.
        if (w->kind == WIN_KIND_DCC) {
            HDC dc = (HDC)wparam;
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return (LRESULT)GetSysColorBrush(COLOR_BTNFACE);
        }
        break;
    case WM_MOUSEMOVE:
        GetCursorPos(&last_mouse_screen);
        if (win_on_mouse_move(window, wparam, lparam))
            return 0;
        break;
    case WM_LBUTTONDOWN:
        if (win_on_lbutton_down(window, wparam, lparam))
            return 0;
        break;
    case WM_LBUTTONUP:
        if (win_on_lbutton_up(window, lparam))
            return 0;
        break;
    case WM_LBUTTONDBLCLK:
        if (win_on_text_dblclick(window, lparam))
            return 0;
        break;
    case WM_RBUTTONDOWN: {
        textsel_end();
        POINT pt;
        GetCursorPos(&pt);
        HWND under = WindowFromPoint(pt);
        char cls[64] = "";
        DWORD pid = 0;
        if (under)
            GetWindowThreadProcessId(under, &pid);
        // The popup opens if the window under the pointer belongs to this process and is not of a
        // system class such as "#32768", the class of menus. A right click on an open menu thus
        // does not start another popup.
        if (under && pid == GetCurrentProcessId() && GetClassNameA(under, cls, sizeof(cls)) && cls[0] != '#') {
            // Ends a mouse capture or similar mode before the popup starts its own.
            SendMessageA(window, WM_CANCELMODE, 0, 0);
            win_show_popup(window, lparam, 1);
        }
        return 0;
    }
    case WM_RBUTTONUP:
        if (win_show_popup(window, lparam, 0))
            return 0;
        break;
    case WM_CONTEXTMENU:
        // The menu key or Shift+F10, also passed up from a control: the popup without a point.
        if ((short)LOWORD(lparam) == -1 && (short)HIWORD(lparam) == -1 && win_show_popup(window, 0, 0))
            return 0;
        break;
    case WM_USER + 200:
    case WM_USER + 201:
        return app_external_message(window, message, wparam, lparam);
    case MSG_KEY:
        on_key_message(w, wparam, lparam);
        return 0;
    case MSG_AFTER_ACTIVATE:
        // From here on the next activation of this window takes the full path through
        // win_on_activate again.
        w->wasActivated = 0;
        app_on_activate(window, 4);
        return 0;
    case WIN_MSG_LAYOUT:
        // lparam carries the reason for the layout, in the place where WM_SIZE passes its size
        // type.
        win_layout_children(window, (int)lparam);
        return 0;
    default:
        break;
    }
    return DefMDIChildProcA(window, message, wparam, lparam);
}
