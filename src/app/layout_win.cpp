// Frame layout on the window system: bars are moved while hidden and shown once at the
// end, so that a layout paints each bar once.
#include <windows.h>

#include "core/options.h"
#include "core/settings.h"
#include "display/background.h"
#include "display/services.h"
#include "extensions/services.h"
#include "media/services.h"
#include "app/layout.h"
#include "app/services.h"

static int layout_running = 0;
// The treebar was placed and shown by the last layout: one shown since then in another way is
// placed as a new one, drawn whole with its tree's frame made again.
static int layout_treebar_shown = 0;

static int window_exists(HWND window)
{
    return window && IsWindow(window);
}

// The free rectangle: the client area, or for a minimised frame its restored size.
static int free_rectangle(HWND frame, RECT *out)
{
    if (IsIconic(frame)) {
        WINDOWPLACEMENT placement;
        placement.length = sizeof placement;
        if (!GetWindowPlacement(frame, &placement) || (placement.flags & WPF_RESTORETOMAXIMIZED))
            return 0;
        const RECT &r = placement.rcNormalPosition;
        out->left = out->top = 0;
        out->right = (r.right - r.left) - 2 * GetSystemMetrics(SM_CXSIZEFRAME);
        out->bottom = (r.bottom - r.top) - 2 * GetSystemMetrics(SM_CYSIZEFRAME) - GetSystemMetrics(SM_CYCAPTION) -
                      GetSystemMetrics(SM_CYMENU);
    } else {
        GetClientRect(frame, out);
    }
    return out->right > out->left && out->bottom > out->top;
}

static void move_hidden(HWND bar, const RECT &r)
{
    SetWindowPos(bar, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOREDRAW);
}

// A bar's background picture follows its size.
static void layout_tile_bar(BarBackground *bar, const RECT &r)
{
    bar_tile_background(bar, r.right - r.left, r.bottom - r.top);
}

// A shown bar whose corner and inner window's corner stay where they are is resized in view:
// it keeps its pixels and draws what it gained, where moving it hidden and showing it again drew
// all of it (for the treebar, every row of its tree). The inner window asks for what its resize
// changed itself (the tree: the strip it gained and its frame), after it took its new size. 0
// when the bar has to move.
static int resize_in_view(HWND bar, const RECT &r, HWND inner, const RECT &inner_r)
{
    if (!window_exists(bar) || !IsWindowVisible(bar) || !window_exists(inner) || !IsWindowVisible(inner))
        return 0;
    RECT at, inner_at;
    GetWindowRect(bar, &at);
    MapWindowPoints(nullptr, GetParent(bar), (POINT *)&at, 2);
    GetWindowRect(inner, &inner_at);
    MapWindowPoints(nullptr, bar, (POINT *)&inner_at, 2);
    if (at.left != r.left || at.top != r.top || inner_at.left != inner_r.left || inner_at.top != inner_r.top)
        return 0;
    const UINT flags = SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER;
    SetWindowPos(bar, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, flags);
    SetWindowPos(inner, nullptr, 0, 0, inner_r.right - inner_r.left, inner_r.bottom - inner_r.top,
                 flags | SWP_NOREDRAW);
    return 1;
}

static void hide(HWND bar)
{
    if (window_exists(bar)) {
        ShowWindow(bar, SW_HIDE);
        UpdateWindow(bar);
    }
}

static void show(HWND bar)
{
    SetWindowPos(bar, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
    InvalidateRect(bar, nullptr, TRUE);
    UpdateWindow(bar);
}

int frame_layout()
{
    HWND frame = app_frame_hwnd;
    if (layout_running || !frame)
        return 0;
    layout_running = 1;

    FrameLayoutResult out;
    int passes = 5;
    for (;;) {
        FrameLayoutInput in{};
        if (!free_rectangle(frame, &in.client)) {
            layout_running = 0;
            return 0;
        }
        frame_layout_input_from_options(in, toolbar_thickness());
        in.toolbar.exists = window_exists(toolbar_hwnd);
        in.switchbar.exists = window_exists(switchbar_hwnd);
        in.treebar.exists = window_exists(treebar_hwnd);
        toolbar_layout();
        switchbar_layout();
        frame_layout_compute(in, out);

        // A bar whose size follows its width (wrapping buttons, rows) gets another pass.
        if (out.toolbar_placed) {
            layout_tile_bar(&bar_background_toolbar, out.toolbar);
            move_hidden(toolbar_hwnd, out.toolbar);
            if (passes > 0 && toolbar_layout()) {
                passes--;
                continue;
            }
        }
        if (out.switchbar_placed) {
            layout_tile_bar(&bar_background_switchbar, out.switchbar);
            move_hidden(switchbar_hwnd, out.switchbar);
            if (passes > 0 && switchbar_layout()) {
                passes--;
                continue;
            }
        }
        break;
    }

    if (!out.toolbar_placed)
        hide(toolbar_hwnd);
    if (!out.switchbar_placed)
        hide(switchbar_hwnd);
    if (!out.treebar_placed) {
        hide(treebar_hwnd);
    } else {
        layout_tile_bar(&bar_background_treebar, out.treebar);
        if (!layout_treebar_shown ||
            !resize_in_view(treebar_hwnd, out.treebar, treebar_tree_hwnd, out.tree_control)) {
            HWND tree = treebar_tree_hwnd;
            if (window_exists(tree)) {
                const RECT &t = out.tree_control;
                SetWindowPos(tree, nullptr, t.left, t.top, t.right - t.left, t.bottom - t.top,
                             SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER);
            }
            move_hidden(treebar_hwnd, out.treebar);
        }
    }

    HWND mdi = app_mdi_client_hwnd;
    if (window_exists(mdi))
        SetWindowPos(mdi, HWND_BOTTOM, out.mdi.left, out.mdi.top, out.mdi.right - out.mdi.left,
                     out.mdi.bottom - out.mdi.top, SWP_NOACTIVATE);

    if (out.toolbar_placed)
        show(toolbar_hwnd);
    if (out.switchbar_placed)
        show(switchbar_hwnd);
    // The tree control was shown when it was placed; showing its bar again uncovers it, so it
    // is painted with the bar, once. A bar resized in view paints its face and the tree what it
    // gained.
    if (out.treebar_placed)
        show(treebar_hwnd);
    layout_treebar_shown = out.treebar_placed && window_exists(treebar_hwnd);

    // Pictures that depend on the sizes.
    BOOL maximised = FALSE;
    HWND top = window_exists(mdi) ? (HWND)SendMessageA(mdi, WM_MDIGETACTIVE, 0, (LPARAM)&maximised) : nullptr;
    Window *child = top && maximised ? win_find_by_hwnd(top) : nullptr;
    if (child) {
        if (child->isPicture)
            picwin_resize_buffer(child);
        else if (child->bgBitmap || child->bgFile)
            background_paint(child, 0);
    }
    if (background_main && (background_main->bgBitmap || background_main->bgFile)) {
        background_paint(background_main, 1);
        if (!child)
            background_blit_main();
    }

    if (window_exists(mdi))
        UpdateWindow(mdi);
    InvalidateRect(frame, nullptr, TRUE);
    UpdateWindow(frame);
    mdi_auto_arrange(top, 1);
    layout_running = 0;
    return 1;
}
