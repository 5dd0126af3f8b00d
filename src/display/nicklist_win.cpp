// The list box and panel calls of the nick list, the splitter's drag loop and dialog 650.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "win/desktop.h"
#include "display/nicklist.h"
#include "display/print.h"
#include "display/services.h"
#include "win/textsel_state.h"
#include "dialogs/services.h"
#include "app/app.h"
#include "app/childwin.h"
#include "app/frame.h"
#include "win/window.h"

namespace {

// An index of -1 appends, and LB_INSERTSTRING does not sort, so the caller decides the position.
// The data is set by a second message, at the index the box answered with. A refused insert
// (LB_ERR or LB_ERRSPACE, both negative) gives -1; with no box the requested index comes back as
// if the insert had worked.
int lb_insert(HWND box, int index, const char *text, intptr_t data)
{
    if (!box)
        return index;
    LRESULT at = SendMessageA(box, LB_INSERTSTRING, (WPARAM)index, (LPARAM)text);
    if (at < 0)
        return -1;
    SendMessageA(box, LB_SETITEMDATA, (WPARAM)at, (LPARAM)data);
    return (int)at;
}

void lb_remove(HWND box, int index)
{
    if (box)
        SendMessageA(box, LB_DELETESTRING, (WPARAM)index, 0);
}

int lb_count(HWND box)
{
    return box ? (int)SendMessageA(box, LB_GETCOUNT, 0, 0) : 0;
}

int lb_top(HWND box)
{
    return box ? (int)SendMessageA(box, LB_GETTOPINDEX, 0, 0) : 0;
}

int lb_caret(HWND box)
{
    return box ? (int)SendMessageA(box, LB_GETCARETINDEX, 0, 0) : 0;
}

// Top goes first, as moving the caret is checked against the rows then visible:
// listbox_index_visible may change the caret. An index outside 0..count-1, -1 included, leaves
// that part as it is.
void lb_restore(Window *w, int top, int caret)
{
    HWND box = w->listHwnd;
    if (!box)
        return;
    int count = lb_count(box);
    if (top >= 0 && top < count)
        SendMessageA(box, LB_SETTOPINDEX, (WPARAM)top, 0);
    listbox_index_visible(w, top, &caret);
    if (caret >= 0 && caret < count)
        SendMessageA(box, LB_SETCARETINDEX, (WPARAM)caret, FALSE);
}

int lb_get_sel(HWND box, int index)
{
    return box && SendMessageA(box, LB_GETSEL, (WPARAM)index, 0) > 0;
}

void lb_set_sel(HWND box, int index, int on)
{
    if (box)
        SendMessageA(box, LB_SETSEL, (WPARAM)(on ? TRUE : FALSE), (LPARAM)index);
}

// No box and LB_ERR both read as NICK_NO_COLOUR, so callers need no error case of their own.
intptr_t lb_get_data(HWND box, int index)
{
    if (!box)
        return NICK_NO_COLOUR;
    LRESULT d = SendMessageA(box, LB_GETITEMDATA, (WPARAM)index, 0);
    return d == LB_ERR ? NICK_NO_COLOUR : (intptr_t)d;
}

void lb_set_data(HWND box, int index, intptr_t data)
{
    if (box)
        SendMessageA(box, LB_SETITEMDATA, (WPARAM)index, (LPARAM)data);
}

// A sorted box of 100,000 rows asked its owner to compare rows some seventeen times a row and
// grew its storage sixteen rows at a time, copying all of it each time: a box without data
// (LBS_NODATA) keeps only a count, and the rows' data lives here, by box.
std::unordered_map<HWND, std::vector<intptr_t>> lb_rows;

// The style is read from the window at each call, so a box need not be registered anywhere before
// its first row.
bool lb_is_rows_box(HWND box)
{
    return (GetWindowLongPtrA(box, GWL_STYLE) & LBS_NODATA) != 0;
}

// Keeps the selection by value, not by index: with B selected in A, B, C, the new rows A, X, B, C
// select index 2. Does nothing for a box that keeps its own item data.
void lb_set_rows(HWND box, const intptr_t *data, int count)
{
    if (!box || !lb_is_rows_box(box))
        return;
    std::vector<intptr_t> &rows = lb_rows[box];
    const LRESULT sel = SendMessageA(box, LB_GETCURSEL, 0, 0);
    // Read before the rows are overwritten below. 0 stands for no selection, so a selected row
    // whose data is 0 is not selected again.
    const intptr_t selected = sel >= 0 && sel < (LRESULT)rows.size() ? rows[sel] : 0;
    const LRESULT top = SendMessageA(box, LB_GETTOPINDEX, 0, 0);
    // Grown by doubling: a listing hands over a few more rows each burst.
    if (rows.capacity() < (size_t)count)
        rows.reserve(std::max((size_t)count, 2 * rows.capacity()));
    // The data must be in place before LB_SETCOUNT: listbox_rows_message then resizes the rows to
    // the same count and changes nothing, while a repaint already finds the new data.
    rows.assign(data, data + count);
    if (!count) {
        SendMessageA(box, LB_RESETCONTENT, 0, 0);
        return;
    }
    SendMessageA(box, LB_SETCOUNT, (WPARAM)count, 0);
    if (selected) {
        auto at = std::find(rows.begin(), rows.end(), selected);
        if (at != rows.end()) {
            SendMessageA(box, LB_SETCURSEL, (WPARAM)(at - rows.begin()), 0);
            // Selecting scrolls to the row: the rows shown stay where they were.
            SendMessageA(box, LB_SETTOPINDEX, (WPARAM)(top > 0 ? top : 0), 0);
        }
    }
}

// List boxes whose drawing comes back on once the lines being read are all handled.
std::vector<HWND> lb_redraw_pending;

// One-shot: the timer is killed first. The list is swapped out before any message is sent, so a
// box queued meanwhile goes into a fresh list and not into the one being walked. A box may have
// been destroyed while it waited, hence IsWindow.
void CALLBACK lb_redraw_timer(HWND frame, UINT, UINT_PTR id, DWORD)
{
    KillTimer(frame, id);
    std::vector<HWND> boxes;
    boxes.swap(lb_redraw_pending);
    for (HWND box : boxes)
        if (IsWindow(box)) {
            SendMessageA(box, WM_SETREDRAW, TRUE, 0);
            InvalidateRect(box, nullptr, TRUE);
        }
}

// Switching off takes effect at once; switching on may be put off to lb_redraw_timer. Without a
// frame window there is nothing to own the timer, so drawing then comes back immediately.
void lb_redraw(HWND box, int on)
{
    if (!box)
        return;
    // Inside a burst of server lines the box is drawn, and its scroll bar set, once at the
    // burst's end rather than after every join or quit.
    if (on && print_hold_paints > 0 && app_frame_hwnd) {
        // A box is queued once, however many changes the burst brings. Setting the same timer
        // again restarts its 10 ms.
        if (std::find(lb_redraw_pending.begin(), lb_redraw_pending.end(), box) == lb_redraw_pending.end())
            lb_redraw_pending.push_back(box);
        SetTimer(app_frame_hwnd, TIMER_NICKLIST_REDRAW, 10, lb_redraw_timer);
        return;
    }
    SendMessageA(box, WM_SETREDRAW, on ? TRUE : FALSE, 0);
    if (on)
        InvalidateRect(box, nullptr, TRUE);
}

void lb_invalidate_item(HWND box, int index)
{
    RECT r;
    // The rectangle is used only when the box supplied one; a bad index gives LB_ERR and leaves it
    // unset.
    if (box && SendMessageA(box, LB_GETITEMRECT, (WPARAM)index, (LPARAM)&r) != LB_ERR)
        InvalidateRect(box, &r, FALSE);
}

// Sends the box the button-up it is waiting for while a button is really held, so that its own
// mouse tracking ends. Applies just when the box has the focus in the active window of the active
// program.
void lb_end_drag(Window *w)
{
    HWND box = w->listHwnd;
    if (!box || !app_active_hwnd || w->hwnd != win_active || GetFocus() != box)
        return;
    if (GetKeyState(VK_LBUTTON) < 0 || GetKeyState(VK_RBUTTON) < 0)
        SendMessageA(box, WM_LBUTTONUP, 0, 0);
}

// Disabling goes with hiding: nicklist_splitter_track refuses a disabled list box, so a hidden
// panel has no splitter to grab. SW_SHOWNA shows the list without activating it.
void show_panel(Window *w, int show)
{
    if (!w->listHwnd)
        return;
    EnableWindow(w->listHwnd, show ? TRUE : FALSE);
    ShowWindow(w->listHwnd, show ? SW_SHOWNA : SW_HIDE);
    win_layout_children(w, MSG_CHILD_RELAYOUT);
}

int panel_visible(Window *w)
{
    return w->listHwnd && IsWindowVisible(w->listHwnd);
}

// The old font goes back into the DC before it is released. A window without a font is measured in
// the DC's default one.
int text_width(Window *w, const char *text)
{
    HDC dc = GetDC(w->hwnd);
    HGDIOBJ old = w->font ? SelectObject(dc, w->font) : nullptr;
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, text, lstrlenA(text), &size);
    if (old)
        SelectObject(dc, old);
    ReleaseDC(w->hwnd, dc);
    return size.cx;
}

void start_timer()
{
    if (app_frame_hwnd)
        SetTimer(app_frame_hwnd, TIMER_NICKLIST_PANEL, 100, nullptr);
}

// The coordinates are written whatever the flags turn out to be, and may lie outside the window.
int pointer(Window *w, int *x, int *y)
{
    POINT p;
    GetCursorPos(&p);
    HWND under = WindowFromPoint(p);
    POINT local = p;
    ScreenToClient(w->hwnd, &local);
    *x = local.x;
    *y = local.y;
    int flags = 0;
    // Over the window means over any of its parts: the text pane covers a hidden list's place.
    if (under && (under == w->hwnd || IsChild(w->hwnd, under)))
        flags |= 1;
    if (app_active_hwnd && w->hwnd == win_active && !GetCapture())
        flags |= 2;
    if (under && (under == w->editHwnd || under == w->edit2Hwnd))
        flags |= 4;
    if (under && under == w->paneHwnd) {
        RECT pane;
        GetClientRect(w->paneHwnd, &pane);
        POINT in = p;
        ScreenToClient(w->paneHwnd, &in);
        // A visible scroll bar's width is taken off the pane's right edge: with a pane 500 wide
        // and a 17-pixel bar, x 482 sets flag 4 and 483 does not. A hidden bar takes nothing off.
        int scroll = w->scrollHwnd && IsWindowVisible(w->scrollHwnd) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
        if (in.x < pane.right - scroll)
            flags |= 4;
    }
    return flags;
}

// Without a list box its width and height come out as 0.
void geometry(Window *w, int *client_width, int *list_width, int *list_height)
{
    RECT client, list = {0, 0, 0, 0};
    GetClientRect(w->hwnd, &client);
    if (w->listHwnd)
        GetWindowRect(w->listHwnd, &list);
    *client_width = client.right;
    *list_width = list.right - list.left;
    *list_height = list.bottom - list.top;
}

}  // namespace

// Item data is answered from lb_rows without asking the box. Calls that change the rows go to the
// box's own procedure first, and its result then drives the same change in lb_rows. Everything
// else returns 0 and is left to the caller.
int listbox_rows_message(HWND box, UINT message, WPARAM wparam, LPARAM lparam, WNDPROC proc, LRESULT *result)
{
    switch (message) {
    case LB_GETITEMDATA:
    case LB_SETITEMDATA: {
        // Looked up without creating an entry, so a box that keeps its own data falls through to
        // its own procedure.
        auto it = lb_rows.find(box);
        if (it == lb_rows.end())
            return 0;
        std::vector<intptr_t> &rows = it->second;
        // wparam is unsigned, so an index of -1 is a huge number and is refused here too.
        if (wparam >= rows.size()) {
            *result = LB_ERR;
        } else if (message == LB_GETITEMDATA) {
            *result = (LRESULT)rows[wparam];
        } else {
            rows[wparam] = (intptr_t)lparam;
            *result = 0;
        }
        return 1;
    }
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_DELETESTRING:
    case LB_RESETCONTENT:
    case LB_SETCOUNT:
        break;
    case WM_NCDESTROY:
        // Window handles are reused: a later box with this handle must not inherit the rows.
        // Returning 0 lets the box handle its destruction as well.
        lb_rows.erase(box);
        return 0;
    default:
        return 0;
    }
    if (!proc || !lb_is_rows_box(box))
        return 0;
    *result = CallWindowProcA(proc, box, message, wparam, lparam);
    // Fetched after the box has handled the message, so the entry is the current one. LB_GETCOUNT
    // below passes through this function again and is returned unanswered, so it does not recurse
    // further.
    std::vector<intptr_t> &rows = lb_rows[box];
    const size_t count = (size_t)SendMessageA(box, LB_GETCOUNT, 0, 0);
    if (message == LB_RESETCONTENT) {
        rows.clear();
    } else if (*result >= 0 && (message == LB_ADDSTRING || message == LB_INSERTSTRING)) {
        // For a box without strings the text is the row's data.
        size_t at = std::min((size_t)*result, rows.size());
        rows.insert(rows.begin() + (ptrdiff_t)at, (intptr_t)lparam);
    } else if (*result >= 0 && message == LB_DELETESTRING && wparam < rows.size()) {
        rows.erase(rows.begin() + (ptrdiff_t)wparam);
    }
    // Makes the count agree with the box's, which is also how LB_SETCOUNT is followed: from 3
    // rows, a count of 5 adds two rows with data 0 and a count of 2 drops the last.
    rows.resize(count, 0);
    return 1;
}

// When null is returned, count is not written.
const intptr_t *listbox_rows(HWND box, int *count)
{
    auto it = lb_rows.find(box);
    if (it == lb_rows.end() || !lb_is_rows_box(box))
        return nullptr;
    *count = (int)it->second.size();
    return it->second.data();
}

intptr_t listbox_row_data(HWND box, int index)
{
    auto it = lb_rows.find(box);
    if (it == lb_rows.end() || index < 0 || (size_t)index >= it->second.size())
        return 0;
    return it->second[(size_t)index];
}

namespace {

// Filled by position: the order must match the fields of NickListSeam, and a new field needs its
// function at the same place here.
const NickListSeam nicklist_system_record = {lb_insert,    lb_remove,    lb_count,           lb_top,     lb_caret,
                                  lb_restore,   lb_get_sel,   lb_set_sel,         lb_get_data, lb_set_data,
                                  lb_redraw,    lb_invalidate_item, lb_end_drag,  show_panel, panel_visible,
                                  text_width,   start_timer,  pointer,            geometry,  lb_set_rows};

// Sizes outside 1..5 count as 2.
int border_pixels()
{
    return (styles_size >= 1 && styles_size <= 5) ? styles_size : 2;
}

// The list box's rectangle in the window's client coordinates.
RECT list_rect(Window *w)
{
    RECT r;
    GetWindowRect(w->listHwnd, &r);
    // The rectangle is converted as two points, its top left and bottom right corners.
    MapWindowPoints(nullptr, w->hwnd, (POINT *)&r, 2);
    return r;
}

void resize_to(Window *w, int edge)
{
    RECT client;
    GetClientRect(w->hwnd, &client);
    // The window's own border narrows the usable area on the left: nothing for style 0, 1 pixel
    // for 1 and 2 pixels for anything higher.
    int left = client.left + (w->borderStyle ? (w->borderStyle > 1 ? 2 : 1) : 0);
    int width = nicklist_splitter_width(w->nickListSide, left, client.right, border_pixels(), edge);
    // Many mouse moves end in the same width; these cause no new layout.
    if (width == w->nickListWidth)
        return;
    w->nickListWidth = width;
    win_layout_children(w, MSG_CHILD_RELAYOUT);
}

}  // namespace

const NickListSeam *nicklist_system_seam()
{
    return &nicklist_system_record;
}

// Returns 0 when the mouse is off the splitter or merely over it (the cursor is then set), and 1
// once a drag has run, whether applied or cancelled. The drag is a message loop of its own, so the
// window may be destroyed before the call returns.
int nicklist_splitter_track(Window *w, int keys, POINT mouse, int mode)
{
    if (!w || !win_is_live_record(w) || w->hwnd != win_active || !app_active_hwnd || textsel_drag_window ||
        !w->listHwnd || !IsWindowEnabled(w->listHwnd) || w->nickListSide == 2)
        return 0;
    RECT lb = list_rect(w);
    const int border = border_pixels();
    if (mouse.y >= lb.bottom)
        return 0;
    int edge;
    if (w->nickListSide == 0) {
        // The splitter is a strip just outside the list: with its left edge at 400 and a border of
        // 2, x 398 and 399 hit.
        if (mouse.x < lb.left - border || mouse.x >= lb.left)
            return 0;
        edge = lb.left;
    } else {
        if (mouse.x <= lb.right || mouse.x > lb.right + border)
            return 0;
        edge = lb.right;
    }
    SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
    if (!(keys & MK_LBUTTON) || mode == 1)
        return 0;
    // Keeps the grabbed point under the mouse: pressed at 398 with the edge at 400 the offset is
    // 2, so a move to 350 puts the edge at 352.
    const int offset = edge - mouse.x;
    const int saved = w->nickListWidth;
    // The id and handle outlive the record; the loop finds the window again by them.
    const int id = w->id;
    const HWND hwnd = w->hwnd;
    RECT clip;
    GetClientRect(hwnd, &clip);
    if (w->nickListSide == 0 && w->editHwnd) {
        RECT edit;
        GetWindowRect(w->editHwnd, &edit);
        clip.bottom -= edit.bottom - edit.top;
    }
    // ClipCursor takes screen coordinates.
    MapWindowPoints(hwnd, nullptr, (POINT *)&clip, 2);
    ClipCursor(&clip);

    int moves = 0, applied = 0, quit = 0;
    WPARAM quit_code = 0;
    MSG msg;
    for (;;) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            quit = 1;
            // This loop has swallowed WM_QUIT, so its code is kept and posted again after the
            // cleanup for the program's outer loop.
            quit_code = msg.wParam;
            break;
        }
        // An earlier dispatch may have freed the record, so it is looked up before each use.
        w = win_find_by_id(id);
        if (!w || w->hwnd != hwnd || !IsWindow(hwnd))
            break;
        if (msg.message == WM_MOUSEMOVE) {
            // Captured at the first move, so a plain click never takes the capture.
            if (++moves == 1)
                SetCapture(hwnd);
            POINT p = {GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            // The message's coordinates belong to the window it was sent to, which may be a child.
            MapWindowPoints(msg.hwnd, hwnd, &p, 1);
            resize_to(w, p.x + offset);
            continue;
        }
        if (msg.message == WM_LBUTTONUP || (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN)) {
            applied = 1;
            break;
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
            break;
        // Other mouse messages are dropped, so no other button or click acts during the drag.
        if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST)
            continue;
        msg_pretranslate_dispatch(&msg);
        HWND focus = GetFocus();
        // Focus moving outside this window ends the drag as a cancel, like Escape; no focus at all
        // does not.
        if (focus && focus != hwnd && !IsChild(hwnd, focus))
            break;
    }
    if (GetCapture() == hwnd)
        ReleaseCapture();
    ClipCursor(nullptr);
    if (quit)
        PostQuitMessage((int)quit_code);
    // The loop dispatched messages: the record may be gone.
    w = win_find_by_id(id);
    if (!w || w->hwnd != hwnd)
        return 1;
    // Cancelled: the width from before the drag returns, with a new layout only if it had changed.
    if (!applied) {
        if (w->nickListWidth != saved) {
            w->nickListWidth = saved;
            win_layout_children(w, MSG_CHILD_RELAYOUT);
        }
        return 1;
    }
    nicklist_splitter_save(w, moves);
    return 1;
}

void nicklist_options_dialog(HWND window)
{
    Window *w = win_find_by_hwnd(window);
    if (!w || w->kind != WIN_KIND_CHANNEL) {
        MessageBeep(0);
        return;
    }
    // The modal dialog runs messages, so the channel may close meanwhile; it is found again by id
    // rather than through the old pointer.
    const int id = w->id;
    INT_PTR flags = dlg_run_modal(window, 650, dlg_proc_for_template(650), (LPARAM)window);
    w = win_find_by_id(id);
    if (w && flags > 0)
        nicklist_options_apply(w, (int)flags);
}
