// Dragging the bars: their grips, the strips that resize them, the modal mouse loop that
// moves or resizes them, and the splitter between a channel's two edit boxes.
#include <windows.h>

#include "core/options.h"
#include "core/settings.h"
#include "dialogs/services.h"
#include "app/app.h"
#include "app/dock.h"
#include "app/frame.h"
#include "app/layout.h"
#include "app/services.h"
#include "app/switchbar.h"
#include "app/toolbar_win.h"
#include "app/tooltip.h"
#include "win/textsel_state.h"
#include "win/window.h"

// Turns mouse input on a bar into changed dock options and a new frame layout. A press runs a
// modal message loop that ends on release, Enter, Escape or loss of activation. Each pointer
// position goes in frame coordinates to bar_choose_side for a move or to bar_resize for a resize.
// A resize shares dock_saved and dock_last between its steps, so BAR_RESIZE_START has to come
// before any other mode. The edit-box splitter runs a similar loop of its own on one channel
// window, which it finds again by id after each message because dispatching can destroy it.
int (*dock_frame_active)() = nullptr;

namespace {

enum { DOCK_TOOLBAR = 0, DOCK_SWITCHBAR = 1, DOCK_TREEBAR = 2, DOCK_NONE = -1 };

// The sizes at the press of a resize, and the last pointer position.
BarSizes dock_saved;
// In the bar's client coordinates, like the point given to BAR_RESIZE_START; bar_resize_step moves
// it on.
POINT dock_last;

int dock_which(HWND bar)
{
    // Null is turned away first, or it would match a bar whose handle is still null.
    if (!bar)
        return DOCK_NONE;
    if (bar == switchbar_hwnd)
        return DOCK_SWITCHBAR;
    if (bar == treebar_hwnd)
        return DOCK_TREEBAR;
    if (bar == toolbar_hwnd)
        return DOCK_TOOLBAR;
    return DOCK_NONE;
}

// DOCK_NONE would fall through to the toolbar's key, so callers rule it out first.
OptionKey dock_side_key(int which)
{
    return which == DOCK_SWITCHBAR ? OPT_SWITCHBAR_SIDE : which == DOCK_TREEBAR ? OPT_TREEBAR_SIDE : OPT_TOOLBAR_SIDE;
}

int dock_is_active()
{
    if (dock_frame_active)
        return dock_frame_active();
    return app_frame_hwnd && GetActiveWindow() == app_frame_hwnd;
}

// The row count passes through switchbar_extra_rows_read on the way in, while dock_write_sizes
// stores the plain number.
BarSizes dock_read_sizes()
{
    BarSizes s;
    s.switchbar_width = option_get(OPT_SWITCHBAR_WIDTH);
    s.switchbar_rows = switchbar_extra_rows_read(option_get(OPT_SWITCHBAR_EXTRA_ROWS));
    s.treebar_width = option_get(OPT_TREEBAR_WIDTH);
    s.treebar_height = option_get(OPT_TREEBAR_HEIGHT);
    return s;
}

void dock_write_sizes(const BarSizes &s)
{
    option_set(OPT_SWITCHBAR_WIDTH, s.switchbar_width);
    option_set(OPT_SWITCHBAR_EXTRA_ROWS, s.switchbar_rows);
    option_set(OPT_TREEBAR_WIDTH, s.treebar_width);
    option_set(OPT_TREEBAR_HEIGHT, s.treebar_height);
}

int dock_sizes_differ(const BarSizes &a, const BarSizes &b)
{
    return a.switchbar_width != b.switchbar_width || a.switchbar_rows != b.switchbar_rows ||
           a.treebar_width != b.treebar_width || a.treebar_height != b.treebar_height;
}

// The bar's rectangle in the frame's client coordinates.
RECT dock_bar_in_frame(HWND bar)
{
    RECT r;
    GetWindowRect(bar, &r);
    // The rectangle is mapped as two points, its corners, from the screen (null) to the frame.
    MapWindowPoints(nullptr, app_frame_hwnd, (POINT *)&r, 2);
    return r;
}

void dock_repaint_all()
{
    for (HWND bar : {toolbar_hwnd, switchbar_hwnd, treebar_hwnd})
        if (bar && IsWindowVisible(bar))
            RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    if (app_mdi_client_hwnd)
        RedrawWindow(app_mdi_client_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    if (app_frame_hwnd)
        RedrawWindow(app_frame_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// A bar that may be dragged now.
int dock_may_drag(int which, HWND bar)
{
    // The lock holds for all bars; beyond it, the bar must be visible and its own option on, and
    // the treebar also stays put in compact mode.
    if (option_get(OPT_BARS_LOCKED) || !IsWindowVisible(bar))
        return 0;
    switch (which) {
    case DOCK_TOOLBAR:
        return option_get(OPT_TOOLBAR_SHOWN) != 0;
    case DOCK_SWITCHBAR:
        return option_get(OPT_SWITCHBAR_SHOWN) != 0;
    case DOCK_TREEBAR:
        return option_get(OPT_TREEBAR_SHOWN) != 0 && !settings_compact_mode;
    }
    return 0;
}

// Ends a move or a resize: finish at a frame point, or cancel (a move goes back to the press).
void dock_end(HWND bar, int mode, POINT at, POINT press_in_frame, int cancel)
{
    // Both positions are frame points. A cancelled resize ignores them, since it restores the
    // sizes saved at the press.
    if (mode == 1)
        bar_choose_side(bar, cancel ? press_in_frame : at);
    else
        bar_resize(bar, at, cancel ? BAR_RESIZE_CANCEL : BAR_RESIZE_FINISH);
}

}  // namespace

int bar_side_of(HWND bar)
{
    int which = dock_which(bar);
    // An unknown window gives 0, the same value as a bar at the bottom, so the result cannot tell
    // the two apart.
    return which == DOCK_NONE ? 0 : option_get(dock_side_key(which));
}

// The grip is 7 pixels thick, upright at the left of a horizontal bar and lying along the top of a
// vertical one. Its place follows the bar's contents, so it has to be asked for again after each
// layout. For a window that is no bar, out is emptied and the result is 0.
int bar_grip_rect(HWND bar, int side, RECT *out)
{
    RECT client = {};
    if (bar)
        GetClientRect(bar, &client);
    const int w = client.right, vertical = side == BAR_LEFT || side == BAR_RIGHT;
    switch (dock_which(bar)) {
    case DOCK_SWITCHBAR: {
        Window *first = nullptr;
        // The grip lines up with the first window in the list whose switchbar button has a
        // caption, as its stored buttonRect gives it.
        for (Window *x = win_list; x && !first; x = x->next) {
            const char *caption = switchbar_has_button(x) ? switchbar_button_text(x) : nullptr;
            if (caption && caption[0])
                first = x;
        }
        if (first && !IsRectEmpty(&first->buttonRect)) {
            const RECT &b = first->buttonRect;
            *out = vertical ? RECT{b.left + 1, 0, b.right + 1, 7} : RECT{1, b.top + 2, 8, b.bottom + 2};
            return 1;
        }
        // Without a laid-out button the grip is worked out from the row height: with 24 at the
        // bottom it spans y 6 to 20.
        int rh = option_get(OPT_SWITCHBAR_ROW_HEIGHT);
        switch (side) {
        case BAR_BOTTOM:
            *out = {1, 6, 8, rh - 4};
            break;
        case BAR_TOP:
            *out = {1, 4, 8, rh - 6};
            break;
        case BAR_LEFT:
            *out = {2, 0, w - 6, 7};
            break;
        default:
            *out = {5, 0, w - 2, 7};
            break;
        }
        return 1;
    }
    case DOCK_TREEBAR: {
        // The side plays no part for the treebar: its grip lies along the top, as wide as the tree
        // control, or as the bar's client area when there is no tree.
        RECT tree = client;
        if (treebar_tree_hwnd && IsWindow(treebar_tree_hwnd)) {
            GetWindowRect(treebar_tree_hwnd, &tree);
            MapWindowPoints(nullptr, bar, (POINT *)&tree, 2);
        }
        *out = {tree.left + 3, 0, tree.right - 1, 7};
        return 1;
    }
    case DOCK_TOOLBAR: {
        RECT b;
        if (!toolbar_first_button_rect(&b))
            b = {0, 0, client.right, client.bottom};
        *out = vertical ? RECT{b.left + 3, 0, b.right - 3, 7} : RECT{1, b.top + 3, 8, b.bottom - 3};
        return 1;
    }
    }
    SetRectEmpty(out);
    return 0;
}

int bar_hit_grip(HWND bar, int side, POINT point)
{
    RECT r;
    return bar_grip_rect(bar, side, &r) && PtInRect(&r, point);
}

void bar_draw_edge(HWND bar, HDC dc, int side)
{
    if (option_get(OPT_BARS_LOCKED))
        return;
    // The treebar's grip lies flat on any side, so bottom and top are turned into left and right
    // (0 to 2, 1 to 3) to make the squares run across it.
    if (dock_which(bar) == DOCK_TREEBAR && (side == BAR_BOTTOM || side == BAR_TOP))
        side += 2;
    RECT r;
    if (!bar_grip_rect(bar, side, &r))
        return;
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
    HBRUSH light_brush = CreateSolidBrush(light), dark_brush = CreateSolidBrush(dark);
    // Each square covers 3 by 3 pixels: a dark 2 by 2 block first, then a light one over it,
    // shifted up and left. The order makes it look raised.
    auto square = [&](int x, int y) {
        RECT lo = {x + 1, y + 1, x + 3, y + 3}, hi = {x, y, x + 2, y + 2};
        FillRect(dc, &lo, dark_brush);
        FillRect(dc, &hi, light_brush);
    };
    if (side == BAR_LEFT || side == BAR_RIGHT) {
        for (int x = r.left + 2; x + 3 <= r.right - 2; x += 4)
            square(x, r.top + 3);
    } else {
        // Squares start every 4 pixels, which leaves a gap of one. A grip from y 6 to 20 gets two,
        // at 9 and 13, as one at 17 would pass the limit of 19.
        for (int y = r.top + 3; y + 3 <= r.bottom - 1; y += 4)
            square(r.left + 2, y);
    }
    DeleteObject(light_brush);
    DeleteObject(dark_brush);
}

int bar_resize_edge_rect(HWND bar, int side, RECT *out)
{
    int which = dock_which(bar);
    // Emptied before the check, so a caller that ignores the 0 for the toolbar still gets a
    // defined rectangle.
    SetRectEmpty(out);
    if (which != DOCK_SWITCHBAR && which != DOCK_TREEBAR)
        return 0;
    RECT c;
    GetClientRect(bar, &c);
    // The strip lies opposite the docked side: a bar at the bottom is resized by its top edge, one
    // at the left by its right edge.
    switch (side) {
    case BAR_BOTTOM:
        *out = {0, 0, c.right, 4};
        break;
    case BAR_TOP:
        *out = {0, c.bottom - 4, c.right, c.bottom};
        break;
    case BAR_LEFT:
        *out = {c.right - 4, 0, c.right, c.bottom};
        break;
    default:
        *out = {0, 0, 4, c.bottom};
        break;
    }
    return 1;
}

int bar_hit_resize_edge(HWND bar, int side, POINT point)
{
    RECT r;
    return bar_resize_edge_rect(bar, side, &r) && PtInRect(&r, point);
}

HCURSOR bar_side_cursor(int side)
{
    if (side == BAR_BOTTOM || side == BAR_TOP)
        return LoadCursor(nullptr, IDC_SIZENS);
    if (side == BAR_LEFT || side == BAR_RIGHT)
        return LoadCursor(nullptr, IDC_SIZEWE);
    return LoadCursor(nullptr, IDC_SIZEALL);
}

// Runs on each mouse move of a drag, so it lays the frame out only when the side really changes.
// In a 900 by 600 frame the point (450, 590) falls in the bottom triangle and gives side 0, while
// (450, 300) is in the middle third and changes nothing.
void bar_choose_side(HWND bar, POINT point)
{
    int which = dock_which(bar);
    if (which == DOCK_NONE || !app_frame_hwnd)
        return;
    point.x = bar_coord(point.x);
    point.y = bar_coord(point.y);
    RECT own = dock_bar_in_frame(bar);
    // While the pointer is over the bar itself the bar stays, whichever triangle the point is in.
    if (PtInRect(&own, point))
        return;
    RECT client;
    GetClientRect(app_frame_hwnd, &client);
    int side = bar_side_for_point(client.right, client.bottom, point.x, point.y);
    if (side < 0 || side == option_get(dock_side_key(which)))
        return;
    option_set(dock_side_key(which), side);
    frame_layout();
}

// The point is in the bar's client coordinates for BAR_RESIZE_START but in the frame's for
// tracking and finishing; a cancel does not use it. Tracking and finishing do the same work, one
// step from the last position.
void bar_resize(HWND bar, POINT point, int mode)
{
    int which = dock_which(bar);
    if (which != DOCK_SWITCHBAR && which != DOCK_TREEBAR)
        return;
    if (mode == BAR_RESIZE_START) {
        dock_last = point;
        dock_saved = dock_read_sizes();
        return;
    }
    BarSizes before = dock_read_sizes();
    BarSizes sizes = before;
    if (mode == BAR_RESIZE_CANCEL) {
        sizes = dock_saved;
    } else {
        point.x = bar_coord(point.x);
        point.y = bar_coord(point.y);
        // Mapped afresh at each step, because a layout can move the bar and with it the origin of
        // its client coordinates. For a bar docked right and 100 wide, a pointer at x -10 lies 10
        // left of the strip, so the width becomes 110.
        MapWindowPoints(app_frame_hwnd, bar, &point, 1);
        const int side = option_get(dock_side_key(which));
        RECT client;
        GetClientRect(bar, &client);
        BarResizeStep step{};
        step.treebar = which == DOCK_TREEBAR;
        step.side = side;
        bar_resize_edge_rect(bar, side, &step.strip);
        step.client_top = client.top;
        step.client_bottom = client.bottom;
        step.row_height = option_get(OPT_SWITCHBAR_ROW_HEIGHT);
        step.x = point.x;
        step.y = point.y;
        bar_resize_step(step, &dock_last, sizes);
    }
    bar_sizes_clamp(sizes);
    // Sizes are compared after clamping, so pulling on past a limit causes no further writes or
    // layouts.
    if (dock_sizes_differ(sizes, before)) {
        dock_write_sizes(sizes);
        frame_layout();
    }
}

// A move without buttons only sets the cursor, and a left press on the grip or edge runs the whole
// drag before returning 1. With 0 the message is left to the bar.
int bar_drag(HWND bar, POINT point, UINT message)
{
    const int which = dock_which(bar);
    if (which == DOCK_NONE || !dock_may_drag(which, bar))
        return 0;
    const int side = option_get(dock_side_key(which));
    const int on_grip = bar_hit_grip(bar, side, point);
    // Where grip and strip overlap, the grip wins and the drag is a move.
    const int on_edge = !on_grip && bar_hit_resize_edge(bar, side, point);
    if (message == WM_MOUSEMOVE) {
        // GetKeyState is negative while a key is down. A move with a button held belongs to some
        // other action, so the cursor is left alone.
        if (GetKeyState(VK_LBUTTON) < 0 || GetKeyState(VK_RBUTTON) < 0)
            return 0;
        if (on_grip) {
            SetCursor(LoadCursor(nullptr, IDC_SIZEALL));
            return 1;
        }
        if (on_edge) {
            SetCursor(bar_side_cursor(side));
            return 1;
        }
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return 0;
    }
    if (message != WM_LBUTTONDOWN || (!on_grip && !on_edge))
        return 0;

    // Mode 1 moves the bar to another side, mode 2 resizes it; dock_end uses the same numbers.
    const int mode = on_grip ? 1 : 2;
    HWND frame = app_frame_hwnd;
    tooltip_hide();
    // This applies to a drag of any bar, not just the switchbar, as long as the switchbar is
    // shown.
    if (option_get(OPT_SWITCHBAR_SHOWN))
        option_set(OPT_SWITCHBAR_AUTO_ROWS, 0);
    dock_repaint_all();
    HCURSOR before = SetCursor(mode == 1 ? LoadCursor(nullptr, IDC_SIZEALL) : bar_side_cursor(side));
    RECT confine;
    GetWindowRect(frame, &confine);
    ClipCursor(&confine);
    // With the capture on the frame, mouse messages arrive in its client coordinates, and they
    // keep coming when the bar moves away from under the pointer.
    SetCapture(frame);
    POINT press = point;
    MapWindowPoints(bar, frame, &press, 1);
    // Must run before the loop: it records the sizes Escape returns to and the position the first
    // step measures from.
    if (mode == 2)
        bar_resize(bar, point, BAR_RESIZE_START);

    MSG msg;
    for (;;) {
        if (!IsWindow(bar)) {
            break;
        }
        // Checked before each wait, so switching to another window cancels the drag instead of
        // leaving the cursor confined.
        if (!dock_is_active()) {
            dock_end(bar, mode, press, press, 1);
            break;
        }
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        // 0 means WM_QUIT, which is posted again so that the outer message loop also sees it and
        // ends; -1 is an error and just ends the drag.
        if (got <= 0) {
            if (got == 0)
                PostQuitMessage((int)msg.wParam);
            break;
        }
        // GetMessage delivers sent messages while it waits, so the bar may have been destroyed
        // since the check above.
        if (!IsWindow(bar))
            break;
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) {
            // The casts to short keep the sign: 0xFFF6 is -10, a point left of the window, not
            // 65526.
            POINT at = {(short)LOWORD(msg.lParam), (short)HIWORD(msg.lParam)};
            if (msg.hwnd != frame)
                MapWindowPoints(msg.hwnd, frame, &at, 1);
            if (msg.message == WM_LBUTTONUP) {
                dock_end(bar, mode, at, press, 0);
                break;
            }
            if (mode == 1)
                bar_choose_side(bar, at);
            else
                bar_resize(bar, at, BAR_RESIZE_TRACK);
            continue;
        }
        // Other mouse messages, such as right-button presses, are dropped so that they cannot
        // start something else during the drag.
        if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST)
            continue;
        // Enter finishes at the cursor's present place, read from the system because a key message
        // carries no pointer coordinates in lParam.
        if (msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
            POINT at;
            GetCursorPos(&at);
            ScreenToClient(frame, &at);
            dock_end(bar, mode, at, press, msg.wParam == VK_ESCAPE);
            break;
        }
        if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST)
            continue;
        // Paints, timers and the rest still go through, so the program keeps working during the
        // drag.
        msg_pretranslate_dispatch(&msg);
    }
    // All ways out of the loop come here, so the cursor, capture and clipping are given back after
    // a cancel or a quit too.
    SetCursor(before);
    if (GetCapture() == frame)
        ReleaseCapture();
    ClipCursor(nullptr);
    // Saved once at the end, not at each step of the drag.
    settings_save_options();
    if (app_mdi_client_hwnd)
        RedrawWindow(app_mdi_client_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    if (frame && IsWindow(frame))
        RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return 1;
}

// ---- The edit-box splitter ------------------------------------------------------------------

namespace {

RECT dock_child_rect(HWND parent, HWND child)
{
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, (POINT *)&r, 2);
    return r;
}

int dock_min_gap() { return styles_size >= 1 && styles_size <= 5 ? styles_size : 2; }

// Applies a pointer position: 1 when the percentage changed.
int dock_split_apply(Window *w, int span_left, int span_right, int x)
{
    int percent;
    editbox_split_position(span_left, span_right, dock_min_gap(), x, &percent);
    // Whole percentages keep small moves from causing a layout: in a span of 0 to 400, x 101 and
    // 103 both give 25, and 104 is the first to give 26.
    if (percent == w->splitPercent)
        return 0;
    w->splitPercent = percent;
    win_layout_children(w, MSG_CHILD_RELAYOUT);
    return 1;
}

}  // namespace

int editbox_drag_splitter(Window *w, WPARAM buttons, POINT point, int mode)
{
    // Only the active channel window with both edit boxes in use has a splitter, and a running
    // text selection keeps the mouse to itself.
    if (!w || !win_is_live_record(w) || !app_active_hwnd || w->hwnd != win_active || w->kind != WIN_KIND_CHANNEL ||
        textsel_drag_window || !w->editHwnd || !w->edit2Hwnd || !w->edit2Enabled || !IsWindowVisible(w->edit2Hwnd))
        return 0;
    const HWND hwnd = w->hwnd;
    RECT first = dock_child_rect(hwnd, w->editHwnd), second = dock_child_rect(hwnd, w->edit2Hwnd);
    // Only the gap counts: from the first box's right edge up to, but not including, the second's
    // left edge.
    if (point.x < first.right || point.x >= second.left || point.y < first.top || point.y >= first.bottom)
        return 0;
    SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
    // A plain move over the gap ends here with its cursor set; only a left press goes on to the
    // drag.
    if (mode != 0 || !(buttons & MK_LBUTTON))
        return 0;

    const int span_left = first.left, span_right = second.right;
    // Keeps the grabbed spot under the pointer. With the first box ending at 300 and a press at
    // 302 the offset is -1, so a move to 322 puts the split at 321.
    const int offset = first.right + 1 - point.x;
    const int saved = w->splitPercent, id = w->id;
    RECT confine = {span_left, first.top, span_right, first.bottom};
    MapWindowPoints(hwnd, nullptr, (POINT *)&confine, 2);
    ClipCursor(&confine);

    int moves = 0, finish = 0, escaped = 0, quit = 0;
    WPARAM quit_code = 0;
    POINT last = point;
    MSG msg;
    for (;;) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            quit = 1;
            quit_code = msg.wParam;
            break;
        }
        // The record is looked up by id each time, since the old pointer may be stale once
        // messages have been dispatched.
        w = win_find_by_id(id);
        if (!w || w->hwnd != hwnd || !IsWindow(hwnd))
            break;
        if (msg.message == WM_MOUSEMOVE) {
            // The capture waits for the first move, so a click that never moves does not take it.
            if (++moves == 1)
                SetCapture(hwnd);
            last = {(short)LOWORD(msg.lParam), (short)HIWORD(msg.lParam)};
            MapWindowPoints(msg.hwnd, hwnd, &last, 1);
            dock_split_apply(w, span_left, span_right, last.x + offset);
            continue;
        }
        // Enter carries no position, so it finishes at the last one seen, or at the press if the
        // pointer has not moved.
        if (msg.message == WM_LBUTTONUP || (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN)) {
            if (msg.message == WM_LBUTTONUP) {
                last = {(short)LOWORD(msg.lParam), (short)HIWORD(msg.lParam)};
                MapWindowPoints(msg.hwnd, hwnd, &last, 1);
            }
            finish = 1;
            break;
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
            escaped = 1;
            break;
        }
        if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
            (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST))
            continue;
        msg_pretranslate_dispatch(&msg);
        HWND focus = GetFocus();
        // Focus going outside this window ends the drag without finish or escaped, so the split
        // stays where the last move left it.
        if (focus && focus != hwnd && !IsChild(hwnd, focus))
            break;
    }
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if (quit)
        PostQuitMessage((int)quit_code);
    // Looked up again because the loop may have ended with the window gone; then only the cursor
    // is left to free.
    w = win_find_by_id(id);
    if (!w || w->hwnd != hwnd) {
        ClipCursor(nullptr);
        return 1;
    }
    if (finish) {
        dock_split_apply(w, span_left, span_right, last.x + offset);
        ClipCursor(nullptr);
        // With the cursor free again the last position is applied once more.
        if (moves > 3)
            dock_split_apply(w, span_left, span_right, last.x + offset);
    } else {
        ClipCursor(nullptr);
        if (escaped && w->splitPercent != saved) {
            w->splitPercent = saved;
            win_layout_children(w, MSG_CHILD_RELAYOUT);
        }
    }
    return 1;
}
