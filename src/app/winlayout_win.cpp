// Child controls of windows: creating and re-creating the pane, scroll bar, list box and
// edit boxes, placing them, the scroll bar, the system menu and activation.
#include <windows.h>
#include <richedit.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "display/background.h"
#include "display/colour.h"
#include "display/editctl.h"
#include "display/font.h"
#include "display/language_options.h"
#include "display/print.h"
#include "display/window_services.h"
#include "events/services.h"
#include "extensions/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "net/services.h"
#include "app/app.h"
#include "app/attention.h"
#include "app/childwin.h"
#include "app/frame.h"
#include "app/menu.h"
#include "app/services.h"
#include "app/winlayout.h"
#include "app/winopts.h"
#include "app/winservices.h"
#include "win/window.h"

namespace {

// Creates a window's child controls, subclasses them and puts them where win_layout_compute says,
// and also looks after the system menu, activation, the status icon and the MDI client's frame.
// The Window record is the shared state: the create functions store handles and former window
// procedures in it, and win_layout_children reads them, fills a LayoutInput, moves the controls
// and then refreshes the text rectangle and scroll range. The border style must be set before
// controls are made, because their extended style and the edit border come from it. The small
// layout functions at the top form the seam through which the portable geometry code asks Windows.
int layout_client_rect(HWND control, RECT *out)
{
    return control && IsWindow(control) && GetClientRect(control, out);
}

int layout_vscroll_width()
{
    return GetSystemMetrics(SM_CXVSCROLL);
}

// 1 when some of the bar can be seen: a bar under other windows or in a hidden one is drawn
// by the window system when it comes into view, with the range it has then.
bool layout_bar_shows(HWND bar)
{
    if (!IsWindowVisible(bar))
        return false;
    // DCX_CLIPSIBLINGS takes the area under sibling windows out of the DC, so a fully covered bar
    // has an empty clip region. Without a DC the bar is taken as showing, which costs at most one
    // needless paint.
    HDC dc = GetDCEx(bar, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
    if (!dc)
        return true;
    RECT box;
    const int kind = GetClipBox(dc, &box);
    ReleaseDC(bar, dc);
    return kind != NULLREGION;
}

// Disabling leaves the old range in the bar. The next enabling call then finds was_enabled false
// and sets everything again, even if the numbers match.
void layout_set_scroll(HWND scroll, int enable, int max, int page, int pos)
{
    if (!enable) {
        EnableWindow(scroll, FALSE);
        return;
    }
    // Read before EnableWindow, which would make the answer true every time.
    const bool was_enabled = IsWindowEnabled(scroll) != FALSE;
    EnableWindow(scroll, TRUE);
    SCROLLINFO si;
    memset(&si, 0, sizeof(si));
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = max;
    si.nPage = (UINT)page;
    si.nPos = pos;
    // A full buffer keeps its range and the end its position: a bar that would look the same
    // is not drawn again after every burst of lines. The bar keeps page and position within
    // the range, so they are compared as it would keep them.
    SCROLLINFO now;
    memset(&now, 0, sizeof(now));
    now.cbSize = sizeof(now);
    now.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    if (was_enabled && max >= 0 && page >= 0 && GetScrollInfo(scroll, SB_CTL, &now)) {
        // Works out what the bar itself would store. With max 120, page 21 and position 100 the
        // last position is 120 - 20 = 100, so the position stays as given; a position of 130 would
        // be compared as 100.
        const int kept_page = page < max + 1 ? page : max + 1;
        const int last = max - (kept_page > 0 ? kept_page - 1 : 0);
        const int kept_pos = pos < 0 ? 0 : pos > last ? last : pos;
        if (now.nMin == 0 && now.nMax == max && (int)now.nPage == kept_page && now.nPos == kept_pos)
            return;
    }
    // Painted with the next paint, not now, and only where it shows.
    SetScrollInfo(scroll, SB_CTL, &si, FALSE);
    if (layout_bar_shows(scroll))
        InvalidateRect(scroll, nullptr, FALSE);
}

int layout_mdi_rect(RECT *out)
{
    return app_mdi_client_hwnd && GetClientRect(app_mdi_client_hwnd, out);
}

Window *layout_background()
{
    return background_main;
}

// The entries are matched by position, so their order must follow the fields of WinLayoutSeam.
const WinLayoutSeam layout_system_record = {layout_client_rect, layout_vscroll_width, layout_set_scroll, layout_mdi_rect,
                                   layout_background};

// Narrower than win_is_list_only: a custom window that holds only a list does not count here.
int is_list_window(int kind)
{
    return kind == WIN_KIND_CHANLIST || kind == WIN_KIND_URLS || kind == WIN_KIND_NOTIFY || kind == WIN_KIND_LINKS;
}

// A missing control and a box with placed 0 are both passed over, so callers can hand in handles
// and boxes without checking them first.
void move_box(HWND control, const CtrlBox &b, BOOL redraw)
{
    if (control && b.placed)
        MoveWindow(control, b.x, b.y, b.w, b.h, redraw);
}

// The edit box's formatting rectangle: its client area inset by 2 pixels.
void set_format_rect(HWND edit)
{
    if (!edit)
        return;
    RECT r;
    GetClientRect(edit, &r);
    InflateRect(&r, -2, -2);
    // A box less than 4 pixels wide or high turns inside out when inset, so the rectangle is
    // closed to an empty one.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    SendMessageA(edit, EM_SETRECTNP, 0, (LPARAM)&r);
}

// Also stores the height in the record, where make_edit and the scroll code read it. When there is
// no DC the stored value comes back as it is; a measured or stored height of 0 or less is returned
// as 16.
int measure_line_height(Window *w)
{
    HDC dc = GetDC(w->hwnd);
    if (!dc)
        return w->lineHeight;
    HGDIOBJ old = w->font ? SelectObject(dc, w->font) : nullptr;
    int cw = 0, lh = 0, mean = 0;
    if (font_get_metrics(dc, &cw, &lh, &mean))
        w->lineHeight = lh;
    // The old font goes back in before the DC is released, so the window's font is not left
    // selected in it.
    if (old)
        SelectObject(dc, old);
    ReleaseDC(w->hwnd, dc);
    return w->lineHeight > 0 ? w->lineHeight : 16;
}

// No edit box counts as one line, which win_layout_compute turns into no extra lines.
int edit_line_count(HWND edit)
{
    return edit ? (int)SendMessageA(edit, EM_GETLINECOUNT, 0, 0) : 1;
}

int rich_edit_wanted()
{
    return app_libraries[LIB_RICHED20] && g_lang_mbed;
}

// Even the one-line mode uses a multiline control. Without ES_AUTOHSCROLL long text wraps at the
// edge, so in the other modes the line count depends on the width of the box.
unsigned long edit_style(const Window *w)
{
    unsigned long style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL |
                          ES_WANTRETURN;
    if (w->editMultiline == 0)
        style |= ES_AUTOHSCROLL;
    return style;
}

HWND make_edit(Window *w, const char *cls, int id, const RECT *place)
{
    // A replaced box takes the old one's place at once; a new one gets a provisional 10 pixel
    // width until win_layout_children moves it. With border 1, 16 pixel lines and the two-line
    // mode its height is 1 + 2 * 16 = 33.
    RECT r = place ? *place : RECT{0, 0, 10, w->editBorder + (w->editMultiline ? 2 : 1) * w->lineHeight};
    return CreateWindowExA(w->borderStyle == 3 ? WS_EX_STATICEDGE : 0, cls, "", edit_style(w), r.left, r.top,
                           r.right - r.left, r.bottom - r.top, w->hwnd, (HMENU)(INT_PTR)id, app_instance_handle,
                           nullptr);
}

// What an edit box hands over to its successor: its place, in client coordinates of the parent
// window, and the state saved by edit_keep.
struct KeptEdit {
    RECT rect;
    EditKept edit;
};

void keep_edit(Window *w, HWND edit, KeptEdit *k)
{
    // Cleared first, so that a missing box is marked as not kept.
    k->edit.kept = 0;
    if (!edit)
        return;
    GetWindowRect(edit, &k->rect);
    // GetWindowRect answers in screen coordinates, but CreateWindowExA places a child in its
    // parent's client coordinates. The 2 converts both corners of the rectangle.
    MapWindowPoints(nullptr, w->hwnd, (POINT *)&k->rect, 2);
    edit_keep(edit, w->editRich, &k->edit);
}

void style_edit(Window *w, HWND edit)
{
    if (!edit)
        return;
    SendMessageA(edit, WM_SETFONT, (WPARAM)w->font, FALSE);
    SendMessageA(edit, EM_FMTLINES, FALSE, 0);  // no soft line breaks in the text we read back
    if (w->editRich == 2) {
        SendMessageA(edit, EM_SETTEXTMODE, TM_PLAINTEXT | TM_MULTILEVELUNDO, 0);
        SendMessageA(edit, EM_SETUNDOLIMIT, 100, 0);
        // A rich edit control sends EN_CHANGE only when its event mask asks for it, unlike the
        // plain Edit control.
        SendMessageA(edit, EM_SETEVENTMASK, 0, ENM_CHANGE);
        SendMessageA(edit, EM_SETBKGNDCOLOR, 0,
                     colour_rgb(colour_ref(GetFocus() == edit ? COLOUR_EDITBOX : COLOUR_INACTIVE)));
        CHARFORMATA cf;
        memset(&cf, 0, sizeof(cf));
        cf.cbSize = sizeof(cf);
        // The mask limits the change to the text colour; the font set by WM_SETFONT above stays.
        cf.dwMask = CFM_COLOR;
        cf.crTextColor = colour_rgb(colour_ref(COLOUR_EDITBOX_TEXT));
        SendMessageA(edit, EM_SETCHARFORMAT, SCF_ALL, (LPARAM)&cf);
    }
}

// Only channel windows have a second box. Condition 1 ties it to our nick holding one of
// edit2Prefixes; without a connection there is no nick to test and the box is wanted.
int second_edit_wanted(Window *w)
{
    if (w->kind != WIN_KIND_CHANNEL || !w->edit2Enabled)
        return 0;
    if (w->edit2Condition == 1 && w->connection)
        return irc_nick_has_any_prefix(conn_nick(w->connection), w, w->edit2Prefixes);
    return 1;
}

int is_sizable(HWND window)
{
    return (GetWindowLongPtrA(window, GWL_STYLE) & WS_THICKFRAME) != 0;
}

// Each pair is a string id and a command id, and a string id of 0 makes a separator. The one text
// buffer can be reused because AppendMenuA copies the string. The caller owns the menu until it is
// attached to another one.
HMENU make_popup(const int (*items)[2], int count)
{
    HMENU menu = CreatePopupMenu();
    char text[BUF_LINE];
    for (int i = 0; i < count; ++i) {
        if (items[i][0] == 0)
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuA(menu, MF_STRING, items[i][1], res_string(items[i][0], text));
    }
    return menu;
}

// A control made before takes the window's border style now: the extended style, then its
// frame drawn again.
HWND restyle_control(HWND control, DWORD ex)
{
    SetWindowLongPtrA(control, GWL_EXSTYLE, ex);
    // Windows caches frame data, so a new extended style shows only after SWP_FRAMECHANGED; the
    // other flags keep place, size and order.
    SetWindowPos(control, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return control;
}

}  // namespace

const WinLayoutSeam *winlayout_system_seam()
{
    return &layout_system_record;
}

int win_rich_edit_in_use()
{
    return rich_edit_wanted();
}

// If the work area cannot be read, the whole desktop window's rectangle is used.
void ui_get_work_area(RECT *area)
{
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, area, 0))
        GetWindowRect(GetDesktopWindow(), area);
}

int sys_get_metric(int index)
{
    return GetSystemMetrics(index);
}

// Walks the list from the head, as records link only forwards here. The head's predecessor is the
// last record: in A, B, C the answer for B is A and for A it is C. A record that is not in the
// list gives null.
Window *win_prev_record(Window *w)
{
    if (!w || !win_list)
        return nullptr;
    Window *prev = nullptr;
    for (Window *p = win_list; p; p = p->next) {
        if (p->next == w)
            return p;
        prev = p;
    }
    return w == win_list ? prev : nullptr;
}

// Copies the global style into the record, with 1 for a value outside 0-3. DCC windows and custom
// windows that asked for no border get 0 whatever the setting says.
void win_set_border_style(Window *w)
{
    if (!w)
        return;
    int style = win_style_border;
    if (style < 0 || style > 3)
        style = 1;
    if (w->kind == WIN_KIND_DCC || (w->kind == WIN_KIND_CUSTOM && w->request.noBorder))
        style = 0;
    w->borderStyle = style;
}

// A pane that exists is only given its border again, so its handle, scroll bar and subclassing
// survive. A new pane gets its scroll bar as a child, except in picture windows.
HWND win_create_pane(Window *w)
{
    if (!w)
        return nullptr;
    DWORD ex = w->borderStyle == 3 ? WS_EX_STATICEDGE : 0;
    if (w->paneHwnd)
        return restyle_control(w->paneHwnd, ex);
    w->paneHwnd = CreateWindowExA(ex, "Static", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | SS_SIMPLE,
                                  0, 0, 10, 10, w->hwnd, (HMENU)(INT_PTR)WIN_ID_PANE, app_instance_handle, nullptr);
    if (!w->paneHwnd)
        return nullptr;
    if (!w->isPicture) {
        // The bar starts disabled and is enabled by layout_set_scroll once there is something to
        // scroll.
        w->scrollHwnd = CreateWindowExA(0, "ScrollBar", "", WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_CLIPSIBLINGS | SBS_VERT,
                                        0, 0, GetSystemMetrics(SM_CXVSCROLL), 10, w->paneHwnd,
                                        (HMENU)(INT_PTR)WIN_ID_SCROLL, app_instance_handle, nullptr);
        if (!w->scrollHwnd) {
            // A pane without its bar is taken down again; otherwise the next call would find
            // paneHwnd set and accept the half-built pane.
            DestroyWindow(w->paneHwnd);
            w->paneHwnd = nullptr;
            return nullptr;
        }
    }
    w->paneProc = (WNDPROC)SetWindowLongPtrA(w->paneHwnd, GWLP_WNDPROC, (LONG_PTR)pane_subclass_proc);
    return w->paneHwnd;
}

// The style is used only when the list box is created. For an existing one it is ignored, which is
// why win_recreate_controls can pass 0.
HWND win_create_listbox(Window *w, unsigned long style)
{
    if (!w)
        return nullptr;
    DWORD ex = w->borderStyle == 3 ? WS_EX_STATICEDGE : 0;
    if (w->listHwnd)
        return restyle_control(w->listHwnd, ex);
    w->listHwnd = CreateWindowExA(ex, "ListBox", "", style, 0, 0, 10, 10, w->hwnd, (HMENU)(INT_PTR)WIN_ID_LIST,
                                  app_instance_handle, nullptr);
    if (!w->listHwnd)
        return nullptr;
    w->listProc = (WNDPROC)SetWindowLongPtrA(w->listHwnd, GWLP_WNDPROC, (LONG_PTR)listbox_subclass_proc);
    SendMessageA(w->listHwnd, WM_SETFONT, (WPARAM)w->font, FALSE);
    if (is_list_window(w->kind))
        w->listExtent = 1;
    return w->listHwnd;
}

// Bit 0 of flags replaces the first box and bit 1 the second; a box whose bit is clear stays as it
// is. Flagged boxes are saved and destroyed, missing ones are created, then both are styled and
// the saved state goes back in. A second box that is no longer wanted is not made again.
HWND win_create_editbox(Window *w, int flags)
{
    if (!w)
        return nullptr;
    const int want_second = second_edit_wanted(w);
    KeptEdit kept[2];
    HWND *handles[2] = {&w->editHwnd, &w->edit2Hwnd};
    WNDPROC *procs[2] = {&w->editProc, &w->edit2Proc};
    for (int i = 0; i < 2; ++i) {
        if (!(flags & (1 << i)) || !*handles[i])
            continue;
        keep_edit(w, *handles[i], &kept[i]);
        if (*procs[i]) {
            // The class's own procedure goes back before DestroyWindow, so the messages of
            // destruction do not reach edit_subclass_proc.
            SetWindowLongPtrA(*handles[i], GWLP_WNDPROC, (LONG_PTR)*procs[i]);
            *procs[i] = nullptr;
        }
        // The handle is about to die, so the record must not keep it as the control to focus.
        if (w->lastFocus == *handles[i])
            w->lastFocus = nullptr;
        DestroyWindow(*handles[i]);
        *handles[i] = nullptr;
    }
    w->editSpare = 0;
    // The static edge needs more room than a plain border. The value enters both make_edit's first
    // height and the row height in win_layout_compute.
    w->editBorder = w->borderStyle == 3 ? 3 : 1;
    if (w->lineHeight <= 0)
        w->lineHeight = 16;

    if (!w->editHwnd) {
        const RECT *place = kept[0].edit.kept ? &kept[0].rect : nullptr;
        HWND edit = nullptr;
        WNDPROC proc = nullptr;
        // The rich control is tried first, and the plain "Edit" is made when it is not wanted or
        // could not be set up. editRich must match the class really used, since the style, text
        // and restore helpers go by it.
        if (rich_edit_wanted()) {
            edit = make_edit(w, "RichEdit20A", WIN_ID_EDIT, place);
            w->editRich = 2;
            if (edit)
                proc = (WNDPROC)SetWindowLongPtrA(edit, GWLP_WNDPROC, (LONG_PTR)edit_subclass_proc);
            if (edit && !proc) {  // a rich box without our keys is no edit box: take "Edit"
                DestroyWindow(edit);
                edit = nullptr;
            }
        }
        if (!edit) {
            edit = make_edit(w, "Edit", WIN_ID_EDIT, place);
            w->editRich = 0;
            if (edit)
                proc = (WNDPROC)SetWindowLongPtrA(edit, GWLP_WNDPROC, (LONG_PTR)edit_subclass_proc);
        }
        if (!edit)
            return nullptr;
        w->editHwnd = edit;
        w->editProc = proc;
    }
    if (!w->edit2Hwnd && want_second) {
        const RECT *place = kept[1].edit.kept ? &kept[1].rect : nullptr;
        // The second box follows the class of the first, because one editRich value describes
        // both.
        HWND edit = make_edit(w, w->editRich == 2 ? "RichEdit20A" : "Edit", WIN_ID_EDIT2, place);
        if (!edit)
            return nullptr;
        w->edit2Hwnd = edit;
        w->edit2Proc = (WNDPROC)SetWindowLongPtrA(edit, GWLP_WNDPROC, (LONG_PTR)edit_subclass_proc);
        // The preset text goes only into a fresh box; one that replaces an older box gets its kept
        // contents back instead. The caret is put after the added space, ready for typing.
        if (w->edit2InsertText && w->edit2Text[0] && !kept[1].edit.kept) {
            char text[BUF_NAME + 2];
            strcpy(text, w->edit2Text);
            strcat(text, " ");
            EditGuard guard;
            edit_set_text(edit, w->editRich, text);
            edit_set_selection(edit, w->editRich, EDIT_POS_END, EDIT_POS_END);
        }
    }
    style_edit(w, w->editHwnd);
    style_edit(w, w->edit2Hwnd);
    // Restored last, after the styling, so font and colours are in place before the kept state
    // returns.
    edit_restore(w->editHwnd, w->editRich, kept[0].edit);
    edit_restore(w->edit2Hwnd, w->editRich, kept[1].edit);
    return w->editHwnd;
}

// Runs after a change of border, font or edit mode. The border style comes first because each
// create function reads it, and the layout comes last because it needs the new handles. Only
// controls the window already has are handled.
void win_recreate_controls(Window *w)
{
    if (!win_is_live_record(w))
        return;
    win_set_border_style(w);
    if (w->paneHwnd)
        win_create_pane(w);
    if (w->editHwnd || w->edit2Hwnd)
        win_create_editbox(w, 3);
    if (w->listHwnd)
        win_create_listbox(w, 0);
    win_layout_children(w->hwnd, WIN_LAYOUT_AGAIN);
}

// The reason is either a size type from WM_SIZE or one of the WIN_LAYOUT values. The edit boxes
// are placed first, as their line count decides how much height the pane gets; the scroll bar
// follows the pane it lives in.
void win_layout_children(HWND window, int reason)
{
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return;
    win_get_text_rect(window, nullptr, 0);
    const int minimised = IsIconic(window) != 0;
    // A minimised window has nothing to place, so only its menu and the MDI refresh are seen to.
    if (reason == SIZE_MINIMIZED) {
        win_update_system_menu(window);
        PostMessageA(app_frame_hwnd, MSG_MDI_REFRESH, 0, 0);
        return;
    }
    // A real size message is laid out now and once more from the queue. The posted reason is
    // WIN_LAYOUT_AGAIN, outside 0-4, so the second pass does not post a third.
    if (reason >= 0 && reason <= 4)
        PostMessageA(window, WIN_MSG_LAYOUT, 0, WIN_LAYOUT_AGAIN);
    if (reason == WIN_LAYOUT_EDIT_GREW &&
        !(w->editHwnd && w->editMultiline == 2 && edit_line_count(w->editHwnd) != w->editLines))
        return;
    if (reason != 1 && reason != WIN_LAYOUT_EDIT_GREW)
        mdi_refresh_maximized();

    RECT r;
    // An icon's client rectangle says nothing about the controls, so the one saved by the last
    // normal layout is used.
    if (minimised) {
        r = w->layoutRect;
    } else {
        GetClientRect(window, &r);
        w->layoutRect = r;
    }
    LayoutInput in{};
    in.r = r;
    in.kind = w->kind;
    in.subtype = w->subtype;
    in.border_style = w->borderStyle;
    in.gap = win_style_gap;
    in.line_height = measure_line_height(w);
    in.edit_border = w->editBorder;
    in.edit_multiline = w->editMultiline;
    in.has_edit = w->editHwnd != nullptr;
    in.has_edit2 = w->edit2Hwnd != nullptr;
    in.split_percent = w->splitPercent;
    in.has_list = w->listHwnd != nullptr;
    // A nick list counts as hidden when its box is disabled; the width it still has tells case 1
    // from case 2. Otherwise the zeroed in leaves it at 0, shown.
    if (w->listHwnd && w->nickListOpt1 && !IsWindowEnabled(w->listHwnd))
        in.list_hidden = w->nickListWidth ? 1 : 2;
    in.list_side = w->nickListSide;
    // Channels store pixels; other windows store characters, with 10 when none are given. A
    // character width of 8 then makes 80 pixels.
    in.list_width = w->kind == WIN_KIND_CHANNEL ? w->nickListWidth
                                                : w->charWidth * (w->listWidthChars ? w->listWidthChars : 10);
    in.minimised = minimised;

    LayoutResult lr;
    int lines = edit_line_count(w->editHwnd);
    RECT old_edit = {0, 0, 0, 0};
    if (w->editHwnd) {
        // Taken before anything moves, to tell further down whether a grown box really changed
        // place or size.
        GetWindowRect(w->editHwnd, &old_edit);
        MapWindowPoints(nullptr, window, (POINT *)&old_edit, 2);
    }
    win_layout_compute(in, lines, &lr);
    if (w->editHwnd) {
        // The line count of a growing box depends on its width: measure again once placed.
        move_box(w->editHwnd, lr.edit, FALSE);
        move_box(w->edit2Hwnd, lr.edit2, FALSE);
        int again = edit_line_count(w->editHwnd);
        // A narrower box may wrap two lines into three. The second pass lays out the new count;
        // its width does not depend on the count, so no third pass is needed.
        if (again != lines) {
            win_layout_compute(in, again, &lr);
            move_box(w->editHwnd, lr.edit, FALSE);
            move_box(w->edit2Hwnd, lr.edit2, FALSE);
        }
        // In growing mode this may be less than the real count, when the box has been held to half
        // the window. The check at the top then passes each time, and the comparison below ends
        // the work if the box did not move.
        w->editLines = w->editMultiline == 2 ? lr.edit_lines : again;
        if (reason == WIN_LAYOUT_EDIT_GREW && old_edit.left == lr.edit.x && old_edit.top == lr.edit.y &&
            old_edit.right - old_edit.left == lr.edit.w && old_edit.bottom - old_edit.top == lr.edit.h)
            return;
    }
    if (w->listHwnd)
        SetWindowPos(w->listHwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Raised after the list, so the first edit box lies above it where the two overlap.
    if (w->editHwnd)
        SetWindowPos(w->editHwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    if (w->kind == WIN_KIND_DCC) {
        dcc_window_layout(w, 0);
    } else {
        move_box(w->paneHwnd, lr.pane, TRUE);
        move_box(w->listHwnd, lr.list, TRUE);
    }
    if (w->scrollHwnd && w->paneHwnd) {
        // Measured only now, after the pane has moved, because the bar is placed in the pane's
        // client coordinates.
        RECT pc;
        GetClientRect(w->paneHwnd, &pc);
        CtrlBox sb = win_layout_scrollbar(pc.right, pc.bottom, GetSystemMetrics(SM_CXVSCROLL));
        move_box(w->scrollHwnd, sb, TRUE);
    }
    HWND edits[2] = {w->editHwnd, w->edit2Hwnd};
    const CtrlBox *boxes[2] = {&lr.edit, &lr.edit2};
    for (int i = 0; i < 2; ++i) {
        if (!edits[i])
            continue;
        move_box(edits[i], *boxes[i], TRUE);
        // Comes after the move, because the formatting rectangle is derived from the new client
        // area.
        set_format_rect(edits[i]);
        DWORD start = 0, end = 0;
        SendMessageA(edits[i], EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
        // With redraw off, the selection is collapsed to the start and set again, so the caret can
        // be scrolled into view without flicker. The box must be invalidated afterwards, since
        // turning redraw on paints nothing by itself.
        SendMessageA(edits[i], WM_SETREDRAW, FALSE, 0);
        SendMessageA(edits[i], EM_SETSEL, 0, 0);
        SendMessageA(edits[i], EM_SETSEL, start, end);
        SendMessageA(edits[i], EM_SCROLLCARET, 0, 0);
        SendMessageA(edits[i], WM_SETREDRAW, TRUE, 0);
        InvalidateRect(edits[i], nullptr, TRUE);
    }
    if (reason != WIN_LAYOUT_FIRST) {
        // Measured again because the pane has moved since the call at the start; the picture
        // buffer and the scroll range depend on it.
        win_get_text_rect(window, nullptr, 0);
        if (w->isPicture)
            picwin_resize_buffer(w);
        if (w->paneHwnd)
            InvalidateRect(w->paneHwnd, nullptr, TRUE);
        if (w->listHwnd)
            InvalidateRect(w->listHwnd, nullptr, TRUE);
        if (w->scrollHwnd) {
            // A window that stood at the end stays at the end of its new range; any other keeps
            // its position, cut to the new maximum.
            win_update_scroll_range(w, w->scrollPos == w->scrollMax ? 1 : 0);
            InvalidateRect(w->scrollHwnd, nullptr, TRUE);
        }
    }
    InvalidateRect(window, nullptr, TRUE);
    win_update_system_menu(window);
}

// GetClientRect leaves out standard scroll bars, so their thickness is added back according to the
// window's style bits.
void win_get_full_client_rect(HWND window, RECT *out)
{
    GetClientRect(window, out);
    LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    if (style & WS_HSCROLL)
        out->bottom += GetSystemMetrics(SM_CYHSCROLL);
    if (style & WS_VSCROLL)
        out->right += GetSystemMetrics(SM_CXVSCROLL);
}

// Gives MDI children in coordinates of the MDI client and desktop windows in screen coordinates. A
// minimised or hidden window reports its normal placement, the one it will have when shown again.
void win_get_position(HWND window, int *x, int *y, int *width, int *height)
{
    RECT r;
    if (IsIconic(window) || !IsWindowVisible(window)) {
        WINDOWPLACEMENT wp;
        wp.length = sizeof(wp);
        GetWindowPlacement(window, &wp);
        r = wp.rcNormalPosition;
        if (!win_is_mdi_child(window)) {
            RECT work, monitor;
            monitor_get_rects(window, nullptr, &work, &monitor);
            // rcNormalPosition of a desktop window counts from the work area, so it is shifted
            // here; an MDI child's is already relative to its parent.
            win_placement_to_screen(&r, (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0, work, monitor);
        }
    } else {
        GetWindowRect(window, &r);
        if (win_is_mdi_child(window))
            MapWindowPoints(nullptr, app_mdi_client_hwnd, (POINT *)&r, 2);
    }
    *x = r.left;
    *y = r.top;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
}

// Sets the standard commands by state: a maximised window can be restored but not moved or sized,
// a normal one the reverse. A hidden window is treated like a minimised one, and maximising needs
// a sizing border in either case.
void win_update_system_menu(HWND window)
{
    HMENU menu = GetSystemMenu(window, FALSE);
    if (!menu)
        return;
    const int sizable = is_sizable(window);
    const UINT on = MF_BYCOMMAND | MF_ENABLED, off = MF_BYCOMMAND | MF_GRAYED;
    if (IsIconic(window) || !IsWindowVisible(window)) {
        EnableMenuItem(menu, SC_RESTORE, on);
        EnableMenuItem(menu, SC_MOVE, off);
        EnableMenuItem(menu, SC_SIZE, off);
        EnableMenuItem(menu, SC_MINIMIZE, off);
        EnableMenuItem(menu, SC_MAXIMIZE, sizable ? on : off);
    } else if (IsZoomed(window)) {
        EnableMenuItem(menu, SC_RESTORE, on);
        EnableMenuItem(menu, SC_MOVE, off);
        EnableMenuItem(menu, SC_SIZE, off);
        EnableMenuItem(menu, SC_MINIMIZE, sizable ? on : off);
        EnableMenuItem(menu, SC_MAXIMIZE, off);
    } else {
        EnableMenuItem(menu, SC_RESTORE, off);
        EnableMenuItem(menu, SC_MOVE, on);
        EnableMenuItem(menu, SC_SIZE, on);
        EnableMenuItem(menu, SC_MINIMIZE, sizable ? on : off);
        EnableMenuItem(menu, SC_MAXIMIZE, sizable ? on : off);
    }
}

namespace {

// The desktop item is ticked on a desktop window; a custom window may move only when its
// request allowed it.
UINT desktop_item_flags(Window *w)
{
    UINT flags = win_is_mdi_child(w->hwnd) ? 0 : MF_CHECKED;
    if (w->kind == WIN_KIND_CUSTOM && !w->request.allowDesktop)
        flags |= MF_GRAYED;
    return flags;
}

}  // namespace

void win_insert_desktop_item(HWND window)
{
    Window *w = win_find_by_hwnd(window);
    HMENU menu = w ? GetSystemMenu(window, FALSE) : nullptr;
    // GetMenuState answers -1 when the command is absent, so a menu that already has the item does
    // not get a second one.
    if (!menu || GetMenuState(menu, SYSMENU_DESKTOP, MF_BYCOMMAND) != (UINT)-1)
        return;
    char text[BUF_LINE];
    InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING | desktop_item_flags(w), SYSMENU_DESKTOP, res_string(6132, text));
}

// Inserts our items above the standard ones and loads the window's stored options into the record
// on the way, so the ticks and the record agree. It only adds, so a second call on the same menu
// would double the items.
void win_build_system_menu(Window *w)
{
    if (!w)
        return;
    HMENU menu = GetSystemMenu(w->hwnd, FALSE);
    if (!menu)
        return;
    char text[BUF_LINE];
    int pos = 0;
    // pos grows with each insertion, so items appear in the order of the calls and the standard
    // commands are pushed down.
    auto item = [&](int string_id, int id, UINT extra) {
        InsertMenuA(menu, pos++, MF_BYPOSITION | MF_STRING | extra, id, res_string(string_id, text));
    };
    auto separator = [&]() { InsertMenuA(menu, pos++, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr); };
    auto popup = [&](int string_id, HMENU sub) {
        InsertMenuA(menu, pos++, MF_BYPOSITION | MF_POPUP | MF_STRING, (UINT_PTR)sub, res_string(string_id, text));
    };
    auto check = [](HMENU m, int id) { CheckMenuItem(m, id, MF_BYCOMMAND | MF_CHECKED); };

    const int kind = w->kind, sub = w->subtype;
    const bool channel = kind == WIN_KIND_CHANNEL;
    const bool query = kind == WIN_KIND_QUERY;
    const bool chan_or_query = channel || query;
    const bool custom_text = kind == WIN_KIND_CUSTOM && sub != 1 && !w->isPicture;
    const bool desktop = !win_is_mdi_child(w->hwnd);

    if (!settings_compact_mode)
        item(6132, SYSMENU_DESKTOP, desktop_item_flags(w));
    // The window's own option, the general option or a topmost style already set is enough. Only a
    // desktop window can be raised; for an MDI child the item is greyed.
    const int on_top = win_load_on_top_option(w) || option_get(OPT_WINDOWS_ON_TOP) ||
                       (GetWindowLongPtrA(w->hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    if (on_top) {
        item(6131, WINOPT_ITEM_ON_TOP, MF_CHECKED | (desktop ? 0 : MF_GRAYED));
        if (desktop)
            SetWindowPos(w->hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else {
        item(6131, WINOPT_ITEM_ON_TOP, desktop ? 0 : MF_GRAYED);
    }
    separator();
    const int first_block = pos;

    if (chan_or_query && agent_server_usable) {
        static const int agent[][2] = {
            {6143, agent_speak_items[2]}, {0, 0}, {6144, agent_speak_items[1]}, {6145, agent_speak_items[0]}};
        HMENU m = make_popup(agent, 4);
        w->speakOption = agent_get_window_speak(w);
        check(m, agent_speak_item(w->speakOption));
        popup(6142, m);
    }
    if (kind == WIN_KIND_STATUS || chan_or_query || kind == WIN_KIND_FINGER || custom_text || w->isPicture) {
        HMENU m = CreatePopupMenu();
        if (w->isPicture) {
            AppendMenuA(m, MF_STRING, 276, res_string(6123, text));
        } else {
            if (chan_or_query && !(query && sub == 2)) {
                AppendMenuA(m, MF_STRING, 277, res_string(6111, text));
                AppendMenuA(m, MF_STRING, 278, res_string(6112, text));
                AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
            }
            AppendMenuA(m, MF_STRING, 266, res_string(6109, text));
            AppendMenuA(m, MF_STRING, 267, res_string(6110, text));
            AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
            // Commands and strings run in step: i = 0 gives 268 with string 6113 and i = 4 gives
            // 272 with 6117.
            for (int i = 0; i < 5; ++i)
                AppendMenuA(m, MF_STRING, 268 + i, res_string(6113 + i, text));
            AppendMenuA(m, MF_STRING, 273, res_string(6118, text));
        }
        popup(6119, m);
    }
    if (chan_or_query) {
        static const int beep[][2] = {{6157, 297}, {0, 0}, {6158, 298}, {6159, 299}};
        HMENU m = make_popup(beep, 4);
        w->beepOption = win_load_beep_option(w);
        // The options further down follow the same pattern: 0 and 1 each have an entry of their
        // own, and other values tick the first entry of the popup, here 297.
        check(m, w->beepOption == 0 ? 299 : w->beepOption == 1 ? 298 : 297);
        popup(6125, m);
    }
    if (kind == WIN_KIND_STATUS || chan_or_query || kind == WIN_KIND_FINGER || custom_text) {
        static const int buffer[][2] = {{6106, 253}, {0, 0}, {6107, 254}, {6105, 251}};
        popup(6108, make_popup(buffer, 4));
    } else if (kind == WIN_KIND_LINKS) {
        item(6106, 253, 0);
    }
    if (chan_or_query) {
        static const int flash[][2] = {{6160, 300}, {0, 0}, {6161, 301}, {6162, 302}};
        HMENU m = make_popup(flash, 4);
        w->flashOption = win_load_flash_option(w);
        check(m, w->flashOption == 0 ? 302 : w->flashOption == 1 ? 301 : 300);
        popup(6126, m);
    }
    if (kind == WIN_KIND_STATUS || chan_or_query || custom_text) {
        HMENU m = CreatePopupMenu();
        if (chan_or_query) {
            AppendMenuA(m, MF_STRING, 303, res_string(6163, text));
            AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
        }
        AppendMenuA(m, MF_STRING, 294, res_string(6151, text));
        AppendMenuA(m, MF_STRING | MF_CHECKED, 295, res_string(6152, text));
        AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(m, MF_STRING, 296, res_string(6153, text));
        popup(6124, m);
    }
    {
        HMENU m = CreatePopupMenu();
        if (chan_or_query) {
            AppendMenuA(m, MF_STRING, 293, res_string(6150, text));
            AppendMenuA(m, MF_STRING, 292, res_string(6149, text));
            AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
        }
        static const int rest[][2] = {{6101, 256}, {6102, 257}, {6103, 250}, {0, 0}, {6146, 289}, {6147, 290}, {6148, 291}};
        for (const auto &r : rest) {
            if (!r[0])
                AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
            else
                AppendMenuA(m, MF_STRING, r[1], res_string(r[0], text));
        }
        popup(6104, m);
    }
    if (kind != WIN_KIND_DCC && kind != WIN_KIND_CUSTOM) {
        static const int spacing[][2] = {{6138, 282}, {0, 0}, {6136, 280}, {6137, 281}, {6139, 283}};
        HMENU m = make_popup(spacing, 5);
        w->spacingOption = win_load_spacing_option(w);
        const int s = w->spacingOption;
        check(m, s == 0 ? 280 : s == 1 ? 281 : s == 3 ? 283 : 282);
        popup(6135, m);
    } else {
        // Without the popup the record is set to 0, which makes win_scroll_step use the plain line
        // height.
        w->spacingOption = 0;
    }
    if (kind == WIN_KIND_STATUS || chan_or_query) {
        static const int stamp[][2] = {{6128, 262}, {0, 0}, {6129, 263}, {6130, 264}};
        HMENU m = make_popup(stamp, 4);
        w->timestampOption = win_load_timestamp_option(w);
        const int s = w->timestampOption;
        check(m, s == 0 ? 264 : s == 1 ? 263 : 262);
        popup(6127, m);
    }
    if (chan_or_query) {
        static const int tips[][2] = {{6165, 304}, {0, 0}, {6166, 305}, {6167, 306}};
        HMENU m = make_popup(tips, 4);
        w->tipsOption = win_read_tips_option(w);
        const int s = w->tipsOption;
        check(m, s == 0 ? 306 : s == 1 ? 305 : 304);
        popup(6164, m);
    }
    if (pos > first_block)
        separator();
    if (channel) {
        item(6121, 275, 0);
        item(6141, 285, 0);
    }
    item(6122, 258, 0);
    if (channel)
        item(6120, 274, 0);
    separator();
    if (chan_or_query) {
        // Looked up by the window's name, not by the record as the options above are.
        w->urlTracking = win_load_tracking_option(w->name);
        item(6134, WINOPT_ITEM_TRACK_URLS, w->urlTracking ? MF_CHECKED : 0);
        separator();
    }
    if (IsIconic(w->hwnd) || !IsWindowVisible(w->hwnd)) {
        MENUITEMINFOA mi;
        memset(&mi, 0, sizeof(mi));
        mi.cbSize = sizeof(mi);
        mi.fMask = MIIM_STRING;
        mi.dwTypeData = text;
        // Reading less than the whole buffer leaves room for the longer shortcut written below.
        mi.cch = sizeof(text) - 16;
        if (GetMenuItemInfoA(menu, SC_CLOSE, FALSE, &mi)) {
            char *tab = strchr(text, '\t');
            if (tab && strstr(text, "Alt+")) {
                // Turns "Close\tAlt+F4" into "Close\tCtrl+F4": only the part after the tab is
                // replaced, so the label keeps its language.
                strcpy(tab + 1, "Ctrl+F4");
                mi.fMask = MIIM_STRING;
                mi.dwTypeData = text;
                SetMenuItemInfoA(menu, SC_CLOSE, FALSE, &mi);
            }
        }
    }
}

// Does nothing for a minimised or hidden window, so it never restores or shows one. The focus ends
// on the edit box if it is visible, else on a visible list box, else on the window itself.
void win_activate(HWND window)
{
    if (!window || IsIconic(window) || !IsWindowVisible(window))
        return;
    BringWindowToTop(window);
    if (win_is_mdi_child(window)) {
        HWND active = (HWND)SendMessageA(app_mdi_client_hwnd, WM_MDIGETACTIVE, 0, 0);
        // An MDI child is only brought to the top when the frame is not in the foreground or no
        // child is active, so the focus is not taken from another program.
        if (GetForegroundWindow() != app_frame_hwnd || !active || !win_is_mdi_child(active))
            return;
        SendMessageA(app_mdi_client_hwnd, WM_MDIACTIVATE, (WPARAM)window, 0);
    } else {
        SetForegroundWindow(window);
        SetActiveWindow(window);
    }
    SetFocus(window);
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return;
    if (w->editHwnd && IsWindowVisible(w->editHwnd))
        SetFocus(w->editHwnd);
    else if (w->listHwnd && IsWindowVisible(w->listHwnd))
        SetFocus(w->listHwnd);
}

// Applies to status windows only. The icon is 27 without a valid or active connection, 28 while
// connecting, 29 when connected and 30 once bit 0 of registration is set too.
void win_update_state_icon(Window *w)
{
    if (!w || w->kind != WIN_KIND_STATUS)
        return;
    ServerConnection *c = w->connection;
    int icon = 27;
    if (c && conn_is_valid(c)) {
        if (c->connected && (c->registration & 1))
            icon = 30;
        else if (c->connected)
            icon = 29;
        else if (conn_is_connecting(c))
            icon = 28;
    }
    dlg_set_icon(w->hwnd, icon);
    // The icon of a maximised MDI child is drawn in the frame's menu bar, which has to be redrawn
    // to show the new one.
    if (win_is_mdi_child(w->hwnd) && IsZoomed(w->hwnd))
        DrawMenuBar(app_frame_hwnd);
}

void mdi_refresh_maximized()
{
    HWND client = app_mdi_client_hwnd;
    if (!client)
        return;
    RECT cr, wr;
    GetClientRect(client, &cr);
    GetWindowRect(client, &wr);
    HWND top = (HWND)SendMessageA(client, WM_MDIGETACTIVE, 0, 0);
    // Equal client and window sizes mean that the MDI client has no edge at the moment.
    const int borderless = cr.right == wr.right - wr.left && cr.bottom == wr.bottom - wr.top;
    Window *tw = win_find_by_hwnd(top);
    const int top_max = top && IsZoomed(top);
    int refresh;
    // The frame is worked out again when the edge is missing though no child is maximised, when
    // the maximised child has border style 0, or when the edge is there although a visible child
    // is maximised.
    if (borderless)
        refresh = !top_max || (tw && tw->borderStyle == 0);
    else
        refresh = top_max && IsWindowVisible(top);
    if (!refresh)
        return;
    SetWindowPos(client, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    RedrawWindow(client, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    if (top)
        RedrawWindow(top, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

void win_layout_children(Window *window, UINT reason)
{
    if (window)
        win_layout_children(window->hwnd, (int)reason);
}
