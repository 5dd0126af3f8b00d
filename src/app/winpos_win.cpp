// Window positions from and to the live windows, and layered-window transparency.
#include <windows.h>

#include <cstdio>

#include "core/ini.h"
#include "core/options.h"
#include "core/process.h"
#include "core/settings_folder.h"
#include "events/services.h"
#include "media/services.h"
#include "app/app.h"
#include "app/childwin.h"
#include "app/services.h"
#include "app/winopts.h"
#include "app/winpos.h"
#include "win/window.h"

namespace {

// Passes straight through to monitor_get_rects; its value is that the placement code reaches
// monitors through the seam record, so a test can put invented ones in its place.
void sys_monitor_rects(HWND window, const POINT *point, RECT *work, RECT *monitor)
{
    monitor_get_rects(window, point, work, monitor);
}

int sys_mdi_rect(RECT *out)
{
    // Without an MDI client the test stops before GetClientRect, so the result is 0 and out stays
    // unwritten.
    return app_mdi_client_hwnd && GetClientRect(app_mdi_client_hwnd, out);
}

// The children are taken from the window list: every MDI child has a record, and asking the
// window system for the next sibling costs a round trip per child.
void sys_child_corners(std::vector<POINT> *out)
{
    if (!app_mdi_client_hwnd)
        return;
    for (Window *w = win_list; w; w = w->next) {
        if (!w->hwnd || !win_is_mdi_child(w->hwnd))
            continue;
        RECT r;
        GetWindowRect(w->hwnd, &r);
        // The rectangle is passed as two points, which turns both corners from screen into client
        // coordinates in one call.
        MapWindowPoints(nullptr, app_mdi_client_hwnd, (POINT *)&r, 2);
        out->push_back(POINT{r.left, r.top});
    }
}

int sys_cascade_step()
{
    // With a caption of 23 pixels and a sizing frame of 4 the step is 23 + 4 - 2 = 25.
    return GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYSIZEFRAME) - 2;
}

// The initialisers go by position, so their order must match the fields of WinPosSeam.
const WinPosSeam pos_system_record = {sys_monitor_rects, sys_mdi_rect, sys_child_corners, sys_cascade_step};

typedef BOOL(WINAPI *SetLayeredFn)(HWND, COLORREF, BYTE, DWORD);
SetLayeredFn layered_fn = nullptr;
// Kept apart from the pointer so that a failed lookup is remembered too and not repeated on each
// call.
int layered_looked_up = 0;

// Finds the function at run time and returns null when user32 does not export it; callers test the
// result before they use or strip layers.
SetLayeredFn layered()
{
    if (!layered_looked_up) {
        layered_looked_up = 1;
        HMODULE user = GetModuleHandleA("user32.dll");
        if (user)
            layered_fn = (SetLayeredFn)(void *)GetProcAddress(user, "SetLayeredWindowAttributes");
    }
    return layered_fn;
}

}  // namespace

const WinPosSeam *winpos_system_seam()
{
    return &pos_system_record;
}

// The scripts editor and the play control are not listed windows: they keep their normal place
// in screen coordinates, and the editor also whether it was maximised.
static int save_unlisted(HWND window, const char *key, int state)
{
    WINDOWPLACEMENT wp;
    // GetWindowPlacement needs length filled in beforehand and fails otherwise.
    wp.length = sizeof(wp);
    if (!GetWindowPlacement(window, &wp))
        return 0;
    // The normal position is the restored rectangle, even while the window is maximised or
    // minimised.
    RECT r = wp.rcNormalPosition;
    RECT work, monitor;
    POINT pt = {r.left, r.top};
    monitor_get_rects(window, &pt, &work, &monitor);
    // Placement coordinates leave out a taskbar at the top or left. With one 40 pixels high along
    // the top, work.top - monitor.top is 40 and a top of 100 is stored as 140.
    OffsetRect(&r, work.left - monitor.left, work.top - monitor.top);
    char value[BUF_NAME];
    // Width comes before y: 100,640,140,480,2,0,0 is a maximised window whose normal place is
    // 100,140 at 640 by 480.
    snprintf(value, sizeof(value), "%d,%d,%d,%d,%d,0,0", (int)r.left, (int)(r.right - r.left), (int)r.top,
             (int)(r.bottom - r.top), state);
    return ini_write("windows", key, value, settings_main_file);
}

int winpos_save(HWND window, const char *key, int in_frame, int mode)
{
    // The two unlisted windows are handled before the list lookup, with fixed keys; key, in_frame
    // and mode have no effect on them. Testing window first keeps a null handle from matching a
    // dialog handle that is null as well.
    if (window && window == editor_hwnd)
        return save_unlisted(window, "scripts", IsZoomed(window) ? 2 : 0);
    if (window && window == playctl_dialog_hwnd)
        return save_unlisted(window, "playctrl", 0);
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return 0;
    WINDOWPLACEMENT wp;
    wp.length = sizeof(wp);
    if (!GetWindowPlacement(window, &wp))
        return 0;
    RECT r = wp.rcNormalPosition;
    // An MDI child's placement is already in the client's coordinates, so only a desktop window
    // needs the work area shift.
    const int child = win_is_mdi_child(window);
    if (!child) {
        // A desktop window's placement counts from its monitor's work area.
        RECT work, monitor;
        POINT pt = {r.left, r.top};
        monitor_get_rects(window, &pt, &work, &monitor);
        OffsetRect(&r, work.left - monitor.left, work.top - monitor.top);
    }
    WinPosEntry e;
    e.x = r.left;
    e.y = r.top;
    e.w = r.right - r.left;
    e.h = r.bottom - r.top;
    RECT client;
    GetClientRect(window, &client);
    // A rolled-up window has no client height; its remembered full height is stored, or it would
    // come back as a bare caption.
    if (client.bottom == 0 && w->rolledUpHeight)
        e.h = w->rolledUpHeight;
    HMENU menu = GetSystemMenu(window, FALSE);
    UINT state = menu ? GetMenuState(menu, WINOPT_ITEM_ON_TOP, MF_BYCOMMAND) : (UINT)-1;
    // GetMenuState gives -1 when the menu lacks the item. All bits are set in that value, so
    // testing MF_CHECKED on it would read as checked; the stored option decides instead.
    e.on_top = state != (UINT)-1 ? (state & MF_CHECKED) != 0 : win_load_on_top_option(w);
    e.in_frame = in_frame == -1 ? child : in_frame;
    // Minimised or hidden wins over maximised: a hidden maximised window is stored as 1.
    e.state = IsIconic(window) || !IsWindowVisible(window) ? 1 : IsZoomed(window) ? 2 : 0;
    return winpos_write(w, key, mode, e);
}

void winpos_restore(HWND window)
{
    // The first round may move the window between frame and desktop, which can change its handle,
    // so the second looks everything up again. The second round never switches, which rules out an
    // endless loop.
    for (int round = 0; round < 2; ++round) {
        Window *w = win_find_by_hwnd(window);
        if (!w)
            return;
        int x, ww, y, hh, state, in_frame, on_top;
        char key[BUF_NAME];
        // The key is copied because winpos_key returns a shared buffer that its next call
        // overwrites.
        buf_copy(key, winpos_key(w, nullptr, nullptr));
        int found = key[0] && winpos_load(nullptr, key, &x, &ww, &y, &hh, &state, &in_frame, &on_top, w->connection);
        // Channel and query windows without an entry of their own fall back to the default of
        // their kind; other kinds stay where they are.
        if (!found && (w->kind == WIN_KIND_CHANNEL || w->kind == WIN_KIND_QUERY))
            found = winpos_load(nullptr, w->kind == WIN_KIND_CHANNEL ? "wdchannel" : "wdquery", &x, &ww, &y, &hh,
                                &state, &in_frame, &on_top, w->connection);
        if (!found)
            return;
        const int child = win_is_mdi_child(window);
        if (in_frame != child && round == 0) {
            window = win_set_desktop(window, in_frame);
            continue;
        }
        // A size-only entry has no place, so the window keeps its present corner and takes just
        // the stored width and height.
        if (x == WINPOS_DEFAULT && y == WINPOS_DEFAULT) {
            RECT r;
            GetWindowRect(window, &r);
            if (child)
                MapWindowPoints(nullptr, app_mdi_client_hwnd, (POINT *)&r, 2);
            x = r.left;
            y = r.top;
        }
        RECT area;
        if (child) {
            GetClientRect(app_mdi_client_hwnd, &area);
        } else {
            // The stored point picks the monitor, so a window saved on a second screen is fitted
            // to that screen's work area.
            POINT pt = {x, y};
            monitor_get_rects(nullptr, &pt, &area, nullptr);
        }
        winpos_clamp(&x, &y, &ww, &hh, area.left, area.top, area.right, area.bottom);
        win_activate_child(window, 8);
        // A DCC window is only moved: SWP_NOSIZE makes the two zeros for its size count for
        // nothing.
        if (w->kind == WIN_KIND_DCC)
            SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        else
            MoveWindow(window, x, y, ww, hh, TRUE);
        return;
    }
}

int win_set_alpha(HWND window, int alpha, int update_now)
{
    SetLayeredFn fn = layered();
    if (!fn)
        return 0;
    LONG_PTR ex = GetWindowLongPtrA(window, GWL_EXSTYLE);
    // An alpha of 255 or more means opaque and drops the layer altogether; 254 and below keep one,
    // with negative values raised to 0.
    if (alpha > 254) {
        SetWindowLongPtrA(window, GWL_EXSTYLE, ex & ~WS_EX_LAYERED);
    } else {
        // The style must be set first, since SetLayeredWindowAttributes fails on a window that is
        // not layered.
        SetWindowLongPtrA(window, GWL_EXSTYLE, ex | WS_EX_LAYERED);
        fn(window, 0, (BYTE)(alpha < 0 ? 0 : alpha), LWA_ALPHA);
    }
    UINT redraw = RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN;
    if (update_now)
        redraw |= RDW_UPDATENOW;
    RedrawWindow(window, nullptr, nullptr, redraw);
    return 1;
}

void win_apply_transparency(HWND window, int all)
{
    const int percent = option_get(OPT_TRANSPARENCY);
    // The frame and desktop windows fade; an MDI child fades with its frame, and a layer of
    // its own would fade it twice.
    auto apply = [&](HWND h) {
        // At 0 percent, or for an MDI child, control goes to the other branch, which takes off a
        // layer left from before, such as one from the window's time on the desktop.
        if (percent && !win_is_mdi_child(h)) {
            win_set_alpha(h, winpos_alpha_of_percent(percent), 0);
        } else if (layered()) {
            LONG_PTR ex = GetWindowLongPtrA(h, GWL_EXSTYLE);
            // Windows without a layer are left alone and so are not redrawn for nothing.
            if (ex & WS_EX_LAYERED) {
                SetWindowLongPtrA(h, GWL_EXSTYLE, ex & ~WS_EX_LAYERED);
                RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
            }
        }
    };
    if (all) {
        if (app_frame_hwnd && IsWindow(app_frame_hwnd))
            apply(app_frame_hwnd);
        for (Window *w = win_list; w; w = w->next)
            if (w->hwnd)
                apply(w->hwnd);
        return;
    }
    // A single handle is accepted only if it is the frame or a listed window.
    if (window && (window == app_frame_hwnd || win_find_by_hwnd(window)))
        apply(window);
}

int settings_save_main_window()
{
    HWND frame = app_frame_hwnd;
    if (!frame || !IsWindow(frame))
        return ini_flush(settings_main_file);
    int x = 0, width = 0, y = 0, height = 0, state = 0, in_frame = 0, on_top = 0;
    // Of the values loaded only in_frame and on_top reach the new entry; place, size and state are
    // taken from the live frame below.
    winpos_load(frame, "main", &x, &width, &y, &height, &state, &in_frame, &on_top, nullptr);

    WINDOWPLACEMENT wp;
    wp.length = sizeof wp;
    if (!GetWindowPlacement(frame, &wp))
        return ini_flush(settings_main_file);
    // The flag covers a minimised frame that would be restored to maximised.
    bool maximised = IsZoomed(frame) || (wp.flags & WPF_RESTORETOMAXIMIZED);
    // States 3 and 4 are used for the frame only here: hidden from normal and hidden from
    // maximised. Holding Shift, the high bit of GetKeyState, stores the frame as hidden even while
    // it is visible.
    if (!IsWindowVisible(frame) || (GetKeyState(VK_SHIFT) & 0x8000))
        state = maximised ? 4 : 3;  // hidden in the tray
    else if (IsIconic(frame))
        state = 1;
    else if (IsZoomed(frame))
        state = 2;
    else
        state = 0;
    RECT r;
    // Only a normal frame's live rectangle is the one to come back to; in the other states the
    // normal position stands in for it.
    if (state == 0)
        GetWindowRect(frame, &r);
    else
        r = wp.rcNormalPosition;

    char entry[BUF_NAME];
    std::snprintf(entry, sizeof entry, "%d,%d,%d,%d,%d,%d,%d", (int)r.left, (int)(r.right - r.left), (int)r.top,
                  (int)(r.bottom - r.top), state, in_frame, on_top);
    ini_write("windows", "main", entry, settings_main_file);
    return ini_flush(settings_main_file);
}
