// Showing, activating, minimising (parking) and arranging the windows inside the frame,
// and the attention state of windows.
#include <windows.h>

#include "core/options.h"
#include "display/colour.h"
#include "events/services.h"
#include "irc/services.h"
#include "app/app.h"
#include "app/childwin.h"
#include "app/services.h"
#include "app/winservices.h"
#include "win/window.h"

namespace {

// Moves windows between shown, active, maximised and parked, keeps their z-order in line with
// their connections, and decides when a window needs the user's attention. Activation and
// minimising act on one window, then refresh the system menu, the minimised windows' visibility
// and the switchbar. Tiling and cascading first sort the z-order, because the MDI client arranges
// by it. Nested changes share one saved animation setting, so win_animation_off and
// win_animation_back have to be called in pairs.
int front_is_ours(HWND fg)
{
    DWORD pid = 0;
    if (fg)
        GetWindowThreadProcessId(fg, &pid);
    return fg && pid == GetCurrentProcessId();
}

}  // namespace

int win_program_active()
{
    // Compares processes, not windows: a dialog or desktop window of this program in front counts
    // as much as the frame.
    return front_is_ours(win_front_window());
}

namespace {

// With either bar shown, minimised children are hidden instead of standing as icons in the client.
int mdi_bars_shown()
{
    return option_get(OPT_SWITCHBAR_SHOWN) || option_get(OPT_TREEBAR_SHOWN);
}

HWND mdi_top_child()
{
    return app_mdi_client_hwnd ? (HWND)SendMessageA(app_mdi_client_hwnd, WM_MDIGETACTIVE, 0, 0) : nullptr;
}


// The system's animation value to put back; -1 means that nothing was changed.
int anim_saved = -1;
// How many win_animation_off calls are still open, so that an inner pair doesn't restore the
// setting too early.
int anim_depth = 0;

int is_hidden_or_min(HWND h)
{
    return IsIconic(h) || !IsWindowVisible(h);
}

void repaint_visible_children()
{
    for (Window *w = win_list; w; w = w->next)
        if (win_is_mdi_child(w->hwnd) && IsWindowVisible(w->hwnd) && !IsIconic(w->hwnd))
            RedrawWindow(w->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_FRAME);
}

// The MDI children in z-order, top first.
int children_in_zorder(HWND *out, int max)
{
    int n = 0;
    if (!app_mdi_client_hwnd)
        return 0;
    // GW_CHILD gives the topmost child and GW_HWNDNEXT the one below it. Windows without a record
    // are skipped, and the walk ends once max entries are filled.
    for (HWND c = GetWindow(app_mdi_client_hwnd, GW_CHILD); c && n < max; c = GetWindow(c, GW_HWNDNEXT))
        if (win_find_by_hwnd(c))
            out[n++] = c;
    return n;
}

}  // namespace

// Switches off the system's minimise animation for the outermost caller. The setting belongs to
// the whole desktop, so a path that returns without win_animation_back would leave it off for
// other programs too.
void win_animation_off()
{
    if (anim_depth++ > 0)
        return;
    ANIMATIONINFO ai = {sizeof(ai), 0};
    // When animation is already off, nothing is saved and win_animation_back has nothing to
    // restore.
    if (SystemParametersInfoA(SPI_GETANIMATION, sizeof(ai), &ai, 0) && ai.iMinAnimate) {
        anim_saved = ai.iMinAnimate;
        ai.iMinAnimate = 0;
        SystemParametersInfoA(SPI_SETANIMATION, sizeof(ai), &ai, 0);
    }
}

void win_animation_back()
{
    // With two open calls the first return lowers the depth from 2 to 1 and stops here; the second
    // reaches 0 and goes on to restore.
    if (anim_depth > 0 && --anim_depth > 0)
        return;
    if (anim_saved < 0)
        return;
    ANIMATIONINFO ai = {sizeof(ai), anim_saved};
    SystemParametersInfoA(SPI_SETANIMATION, sizeof(ai), &ai, 0);
    anim_saved = -1;
}

// Shows a window and normally activates it. In flags, 1 allows coming to the foreground while
// another program is in front, 2 maximises, 8 restores and wins over 2, 4 leaves out the raising
// and focus step, and 0x10 returns early if the window already holds the focus. Gives 0 only for a
// window without a record.
int win_activate_child(HWND window, int flags)
{
    // The activation, the focus and the end below each ask the bars for a redraw.
    BarsPaintDeferral deferral;
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return 0;
    if ((flags & 0x10) && win_find_owner(GetFocus()) == window)
        return 1;
    // Read before anything is shown, since the calls below can change which window is in front.
    const int active_app = win_program_active();
    if (win_is_mdi_child(window)) {
        win_animation_off();
        HWND top = mdi_top_child();
        int maximised_mode;
        // The window's own memory counts only when no child is showing.
        if (top && IsWindowVisible(top))
            maximised_mode = IsZoomed(top) != 0;
        else
            maximised_mode = w->wasMaximized;
        int maximised_activation = 0;
        // Without 2 or 8 the window follows the current mode: if the top child is maximised, this
        // one is maximised as well, otherwise it is restored.
        if ((flags & 8) || (!(flags & 2) && !maximised_mode)) {
            // Has to be known before ShowWindow changes it: only a child that newly appears
            // triggers an automatic arrangement.
            const int was_hidden = is_hidden_or_min(window);
            if (flags & 4) {
                // Only shown: restoring a minimised child can make it the active one, and
                // the window that was active stays so.
                HWND before = mdi_top_child();
                ShowWindow(window, SW_SHOWNOACTIVATE);
                if (before && before != window && IsWindow(before) && mdi_top_child() == window)
                    SendMessageA(app_mdi_client_hwnd, WM_MDIACTIVATE, (WPARAM)before, 0);
            } else {
                ShowWindow(window, SW_RESTORE);
            }
            if (was_hidden)
                mdi_auto_arrange(window, 0);
        } else {
            maximised_activation = 1;
            // Painting of the client stays off while the child is restored, activated and
            // maximised, so the steps between aren't seen. It is switched on again further down,
            // before the frame is redrawn.
            SendMessageA(app_mdi_client_hwnd, WM_SETREDRAW, FALSE, 0);
            if (is_hidden_or_min(window))
                ShowWindow(window, SW_RESTORE);
            SendMessageA(app_mdi_client_hwnd, WM_MDIACTIVATE, (WPARAM)window, 0);
            ShowWindow(window, SW_SHOWMAXIMIZED);
        }
        if (!(flags & 4)) {
            // While the editor is active, focus and z-order stay as they are and only the window's
            // frame is repainted.
            if (editor_is_active()) {
                RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
            } else {
                BringWindowToTop(window);
                SendMessageA(app_mdi_client_hwnd, WM_MDIACTIVATE, (WPARAM)window, 0);
                if ((flags & 1) || active_app)
                    SetForegroundWindow(app_frame_hwnd);
                // The window itself takes the focus when win_restore_focus reports that it did
                // nothing.
                if (!win_restore_focus(window))
                    SetFocus(window);
                if ((flags & 1) || active_app)
                    tray_restore_frame(0);
                UpdateWindow(window);
            }
        }
        win_update_system_menu(window);
        win_update_minimized_visibility();
        if (maximised_activation) {
            // Must come before win_redraw_frame, whose repaint requests would be lost with
            // redrawing still off.
            SendMessageA(app_mdi_client_hwnd, WM_SETREDRAW, TRUE, 0);
            win_redraw_frame(w);
        } else {
            mdi_refresh_maximized();
        }
        switchbar_redraw(nullptr);
        win_animation_back();
        return 1;
    }
    if (flags & 8)
        ShowWindow(window, SW_RESTORE);
    else if (flags & 2)
        ShowWindow(window, SW_SHOWMAXIMIZED);
    else
        ShowWindow(window, IsIconic(window) ? SW_SHOWNOACTIVATE : SW_SHOWNA);
    // Without flag 1, a desktop window comes forward only if this program was already in front, so
    // it doesn't take the focus from another one.
    if (!(flags & 4) && ((flags & 1) || active_app)) {
        if (editor_is_active()) {
            RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        } else {
            BringWindowToTop(window);
            SetActiveWindow(window);
            SetForegroundWindow(window);
            UpdateWindow(window);
        }
    }
    win_update_system_menu(window);
    win_update_minimized_visibility();
    mdi_refresh_maximized();
    switchbar_redraw(nullptr);
    return 1;
}

// Minimises a desktop window in the usual way, and parks an MDI child out of sight when a bar is
// shown to reach it by. Flag 1 asks for the next visible child to be activated first.
void win_minimize(HWND window, int flags)
{
    // The hiding, the next window's activation and the end each ask the bars for a redraw.
    BarsPaintDeferral deferral;
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return;
    // Kept for win_activate_child, which uses it when no child is showing. It has to be read
    // before the window is hidden or minimised.
    w->wasMaximized = IsZoomed(window) != 0;
    if (!win_is_mdi_child(window)) {
        ShowWindow(window, SW_MINIMIZE);
        const int shift = GetKeyState(VK_SHIFT) < 0;
        const int hide_option = option_get(OPT_HIDE_MINIMISED_DESKTOP) != 0;
        // Shift reverses the option: with the option on the window is hidden unless Shift is down,
        // with it off only if Shift is down.
        if (hide_option != shift)
            ShowWindow(window, SW_HIDE);
        win_update_system_menu(window);
        mdi_refresh_maximized();
        switchbar_redraw(nullptr);
        return;
    }
    win_animation_off();
    if (mdi_bars_shown()) {
        if ((flags & 1) && !editor_is_active()) {
            win_update_minimized_visibility();
            if (mdi_top_child() == window) {
                // Looks down the z-order for the nearest child that is visible and not minimised;
                // if there is none, no other child is activated.
                for (HWND c = GetWindow(window, GW_HWNDNEXT); c; c = GetWindow(c, GW_HWNDNEXT))
                    if (win_find_by_hwnd(c) && IsWindowVisible(c) && !IsIconic(c)) {
                        SendMessageA(app_mdi_client_hwnd, WM_MDIACTIVATE, (WPARAM)c, 0);
                        UpdateWindow(c);
                        BringWindowToTop(c);
                        break;
                    }
            }
        }
        // Parked: hidden and minimised, keeping its normal place for its return.
        WINDOWPLACEMENT before;
        before.length = sizeof(before);
        // Taken while the window still has its old state, as this copy holds the normal rectangle
        // written back below.
        GetWindowPlacement(window, &before);
        ShowWindow(window, SW_HIDE);
        WINDOWPLACEMENT parked = before;
        // The first placement minimises without activating, with the icon's corner at 0, -100,
        // above the client's top edge. Minimising can make the window visible again, so the second
        // placement hides it and writes the saved normal rectangle.
        parked.flags = WPF_SETMINPOSITION;
        parked.ptMinPosition.x = 0;
        parked.ptMinPosition.y = -100;
        parked.showCmd = SW_SHOWMINNOACTIVE;
        SetWindowPlacement(window, &parked);
        before.showCmd = SW_HIDE;
        SetWindowPlacement(window, &before);
        mdi_refresh_maximized();
        UpdateWindow(app_mdi_client_hwnd);
        UpdateWindow(window);
        win_update_system_menu(window);
        win_update_minimized_visibility();
        switchbar_redraw(nullptr);
    } else {
        ShowWindow(window, SW_SHOWMINNOACTIVE);
        win_update_system_menu(window);
        mdi_refresh_maximized();
        switchbar_redraw(nullptr);
    }
    // Both MDI branches end here to close the win_animation_off above; the desktop branch returned
    // before that call.
    win_animation_back();
}

void win_update_minimized_visibility()
{
    const int bars = mdi_bars_shown();
    for (Window *w = win_list; w; w = w->next) {
        if (!win_is_mdi_child(w->hwnd) || !IsIconic(w->hwnd))
            continue;
        const int visible = IsWindowVisible(w->hwnd) != 0;
        // Without bars an icon is the way back to the window, so it has to be visible; keepVisible
        // asks for the same while a bar is shown.
        if (!bars || w->keepVisible) {
            if (!visible)
                ShowWindow(w->hwnd, SW_SHOWMINNOACTIVE);
        } else if (visible) {
            ShowWindow(w->hwnd, SW_HIDE);
        }
    }
}

void win_redraw_frame(Window *w)
{
    // SWP_FRAMECHANGED makes the client recalculate its frame although neither size nor place
    // changes. This is done even when the record turns out not to be live.
    if (app_mdi_client_hwnd)
        SetWindowPos(app_mdi_client_hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    if (!win_is_live_record(w))
        return;
    // The final RedrawWindow doesn't ask for child windows, so these are invalidated one by one.
    if (w->scrollHwnd)
        InvalidateRect(w->scrollHwnd, nullptr, TRUE);
    if (w->editHwnd)
        InvalidateRect(w->editHwnd, nullptr, TRUE);
    if (w->edit2Hwnd)
        InvalidateRect(w->edit2Hwnd, nullptr, TRUE);
    RedrawWindow(w->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
}

void win_redraw_frame(HWND window)
{
    win_redraw_frame(win_find_by_hwnd(window));
}

void win_zorder_by_connection()
{
    if (!option_get(OPT_RAISE_ACTIVE_CONNECTION) || !app_mdi_client_hwnd)
        return;
    // A maximised child covers the others, so their order is left alone.
    HWND top = mdi_top_child();
    if (top && IsZoomed(top))
        return;
    ServerConnection *current = conn_get_current();
    HWND order[512];
    const int n = children_in_zorder(order, 512);
    HDWP batch = BeginDeferWindowPos(n > 0 ? n : 1);
    // Pass 0 takes the current connection's windows, pass 1 the rest. Each goes to the bottom in
    // turn, which keeps the order within a group: A1 B1 A2 B2 with A current becomes A1 A2 B1 B2.
    for (int pass = 0; pass < 2 && batch; ++pass)
        for (int i = 0; i < n && batch; ++i) {
            Window *w = win_find_by_hwnd(order[i]);
            if (!w || (pass == 0) != (w->connection == current))
                continue;
            batch = DeferWindowPos(batch, order[i], HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    // A failed DeferWindowPos returns null and gives up the batch, so there is nothing left to
    // end.
    if (batch)
        EndDeferWindowPos(batch);
    repaint_visible_children();
}

// Brings the status window of w's connection forward. Under a maximised child it is activated
// maximised; otherwise status windows of other connections lying above it are sent to the bottom,
// without a change of activation.
void win_follow_connection(Window *w)
{
    if (!option_get(OPT_FOLLOW_ACTIVE_CONNECTION) || !win_is_live_record(w) || !conn_is_valid(w->connection))
        return;
    HWND status = w->connection->status_window;
    if (!status || !win_is_mdi_child(status) || !IsWindowVisible(status) || IsIconic(status))
        return;
    HWND top = mdi_top_child();
    if (top && IsZoomed(top)) {
        if (win_is_mdi_child(w->hwnd))
            return;
        Window *tw = win_find_by_hwnd(top);
        // The maximised child already belongs to this connection, so there is nothing to switch.
        if (tw && tw->connection == w->connection)
            return;
        win_animation_off();
        SendMessageA(app_mdi_client_hwnd, WM_SETREDRAW, FALSE, 0);
        SendMessageA(app_mdi_client_hwnd, WM_MDIACTIVATE, (WPARAM)status, 0);
        ShowWindow(status, SW_SHOWMAXIMIZED);
        SendMessageA(app_mdi_client_hwnd, WM_SETREDRAW, TRUE, 0);
        win_animation_back();
        win_redraw_frame(win_find_by_hwnd(status));
        return;
    }
    HWND first_moved = nullptr;
    int steps = 0;
    HWND c = GetWindow(app_mdi_client_hwnd, GW_CHILD);
    while (c && c != status && steps++ < 1000) {
        Window *cw = win_find_by_hwnd(c);
        if (cw && cw->kind == WIN_KIND_STATUS && cw->connection != w->connection && IsWindowVisible(c) &&
            !IsIconic(c)) {
            if (c == first_moved)
                break;
            if (!first_moved)
                first_moved = c;
            SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            // The move changed the z-order, so the walk starts again at the top. With S2, X, S1
            // and S1 wanted, S2 goes to the bottom, X is passed over and the walk ends at S1.
            // Meeting the first moved window again, or 1000 steps, also ends it.
            c = GetWindow(app_mdi_client_hwnd, GW_CHILD);
            continue;
        }
        c = GetWindow(c, GW_HWNDNEXT);
    }
}

void win_zorder_for_arrange(int insert_on_top, int ctrl_sensitive)
{
    if (!option_get(OPT_ARRANGE_BY_CONNECTION) || !app_mdi_client_hwnd)
        return;
    const int ctrl = GetKeyState(VK_CONTROL) < 0;
    const int zopt = option_get(OPT_ARRANGE_Z_ORDER) != 0, listopt = option_get(OPT_ARRANGE_BY_ORDER_LIST) != 0;
    // Without Ctrl the window list is used unless only the z-order option is on. Ctrl, where the
    // caller honours it, turns the choice round: z-order option on and list option off gives
    // z-order normally and the list with Ctrl.
    const int by_list = ((!ctrl_sensitive || !ctrl) && (!zopt || listopt)) || (ctrl_sensitive && ctrl && zopt && !listopt);
    HWND order[512];
    int n = 0;
    if (by_list) {
        for (Window *w = win_list; w && n < 512; w = w->next)
            if (win_is_mdi_child(w->hwnd))
                order[n++] = w->hwnd;
    } else {
        n = children_in_zorder(order, 512);
    }
    ServerConnection *current = conn_get_current();
    HWND sequence[512];
    int m = 0;
    // Builds the sequence in three parts: the current connection's windows, then the other
    // connections in list order, then what neither took, such as unbound windows.
    for (int i = 0; i < n; ++i) {
        Window *w = win_find_by_hwnd(order[i]);
        if (w && !w->unbound && w->connection == current)
            sequence[m++] = order[i];
    }
    for (ServerConnection *c = conn_list; c; c = c->next) {
        if (c == current)
            continue;
        for (int i = 0; i < n; ++i) {
            Window *w = win_find_by_hwnd(order[i]);
            if (w && !w->unbound && w->connection == c)
                sequence[m++] = order[i];
        }
    }
    for (int i = 0; i < n; ++i) {
        Window *w = win_find_by_hwnd(order[i]);
        bool placed = false;
        for (int j = 0; j < m; ++j)
            if (sequence[j] == order[i])
                placed = true;
        if (w && !placed && m < 512)
            sequence[m++] = order[i];
    }
    HDWP batch = BeginDeferWindowPos(m > 0 ? m : 1);
    // Sending A, B, C to the bottom in turn leaves A highest of the three; with insert_on_top the
    // last one placed, C, ends up highest.
    for (int i = 0; i < m && batch; ++i)
        batch = DeferWindowPos(batch, sequence[i], insert_on_top ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
                               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (batch)
        EndDeferWindowPos(batch);
}

namespace {

void arrange(UINT message, WPARAM how, int ctrl_sensitive)
{
    // Remembered first because sorting and arranging change which child is on top. It is brought
    // back afterwards only if this program is in front.
    HWND remembered = win_is_mdi_child(win_active) ? win_active : nullptr;
    win_zorder_for_arrange(0, ctrl_sensitive);
    SendMessageA(app_mdi_client_hwnd, message, how, 0);
    if (remembered && win_program_active()) {
        BringWindowToTop(remembered);
        SendMessageA(app_mdi_client_hwnd, WM_MDIACTIVATE, (WPARAM)remembered, 0);
        RedrawWindow(remembered, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    }
    repaint_visible_children();
}

}  // namespace

// The low 16 bits say whether Ctrl is honoured, with values above 1 read as 0; a nonzero upper
// half means vertical. 0x10001 tiles vertically and honours Ctrl.
void win_tile(int packed)
{
    int ctrl_sensitive = packed & 0xFFFF;
    if (ctrl_sensitive > 1)
        ctrl_sensitive = 0;
    const int vertical = ((unsigned)packed >> 16) != 0;
    arrange(WM_MDITILE, vertical ? MDITILE_VERTICAL : MDITILE_HORIZONTAL, ctrl_sensitive);
}

void win_cascade(int ctrl_sensitive)
{
    if (ctrl_sensitive < 0 || ctrl_sensitive > 1)
        ctrl_sensitive = 0;
    arrange(WM_MDICASCADE, 0, ctrl_sensitive);
}

void win_arrange_icons()
{
    if (app_mdi_client_hwnd)
        SendMessageA(app_mdi_client_hwnd, WM_MDIICONARRANGE, 0, 0);
}

void mdi_auto_arrange(HWND window, int send)
{
    if (!window || !win_is_mdi_child(window))
        return;
    HWND top = mdi_top_child();
    if (top && IsZoomed(top))
        return;
    // Tiling goes before cascading, so with both set only the tile command is issued.
    const int tile = option_get(OPT_AUTO_TILE), cascade = option_get(OPT_AUTO_CASCADE);
    int command = 0;
    if (tile == 1)
        command = 170;
    else if (tile == 2)
        command = 171;
    else if (cascade)
        command = 172;
    // Sending finishes the arrangement before the call returns, as frame_layout asks for; posting
    // leaves it until the messages are processed, as win_activate_child does.
    auto issue = [&](int id) {
        if (send == 1)
            SendMessageA(app_frame_hwnd, WM_COMMAND, id, 0);
        else
            PostMessageA(app_frame_hwnd, WM_COMMAND, id, 0);
    };
    if (command)
        issue(command);
    // Issued in addition to a tile or cascade command, and after it.
    if (option_get(OPT_AUTO_ARRANGE_ICONS))
        issue(173);
}

int win_is_in_foreground(HWND window)
{
    HWND fg = win_front_window();
    if (!front_is_ours(fg) || !window || window != win_active || !IsWindowVisible(window) || IsIconic(window))
        return 0;
    // An MDI child can't be the front window itself, so the frame stands in for it; a desktop
    // window has to be in front on its own.
    return win_is_mdi_child(window) ? fg == app_frame_hwnd : fg == window;
}

int win_is_in_background(HWND window)
{
    return !win_is_in_foreground(window);
}

// Looser than win_is_in_foreground: a visible child that isn't the active one needs no attention
// while the frame is in front, unless OPT_MARK_INACTIVE is on.
int win_needs_attention(HWND window)
{
    HWND fg = win_front_window();
    if (!front_is_ours(fg) || IsIconic(window) || !IsWindowVisible(window))
        return 1;
    if (option_get(OPT_MARK_INACTIVE) && window != win_active)
        return 1;
    return win_is_mdi_child(window) ? fg != app_frame_hwnd : fg != window;
}

// Returns the level the window had before the call. A level already set is left as it is, so a
// higher one isn't lowered to 1; a newly marked window gives 0, like one that needs no mark.
int win_mark_attention(HWND window)
{
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return 0;
    if (w->activity)
        return w->activity;
    if (!win_needs_attention(window))
        return 0;
    w->activity = 1;
    win_draw_attention_frames(w);
    switchbar_redraw(w);
    return 0;
}

void win_draw_attention_frames(Window *only)
{
    static const OptionKey levels[] = {OPT_ATTENTION_COLOUR_MESSAGE, OPT_ATTENTION_COLOUR_HIGHLIGHT,
                                       OPT_ATTENTION_COLOUR_EVENT};
    static const int defaults[] = {5, 4, 3};
    // With a window given the loop runs once; with null it goes through the whole list.
    for (Window *w = only ? only : win_list; w; w = only ? nullptr : w->next) {
        if (!win_is_live_record(w) || !IsWindowVisible(w->hwnd) || !IsIconic(w->hwnd))
            continue;
        if (w->activity < 1 || w->activity > 3)
            continue;
        int colour = option_get(levels[w->activity - 1]);
        // Colour 0 is a valid choice and means no frame; values outside 0-16 fall back to the
        // default of that level.
        if (colour < 0 || colour > 16)
            colour = defaults[w->activity - 1];
        if (!colour)
            continue;
        // Colours count from 1 and the palette from 0: the default 5 of level 1 reads entry 4.
        HBRUSH brush = CreateSolidBrush(colour_palette[(colour - 1) & 15]);
        HDC dc = GetWindowDC(w->hwnd);
        RECT r;
        GetWindowRect(w->hwnd, &r);
        // A window DC has its origin at the window's own corner, so the screen rectangle is moved
        // to 0, 0.
        OffsetRect(&r, -r.left, -r.top);
        RECT a = {1, 1, r.right - 2, r.bottom - 2}, b = {2, 2, r.right - 2, r.bottom - 2};
        FrameRect(dc, &a, brush);
        FrameRect(dc, &b, brush);
        ReleaseDC(w->hwnd, dc);
        DeleteObject(brush);
    }
}
