// Popup menus on Windows: the menu calls of the builder, the script menu of the menu bar,
// showing the current popup and the state query of menu items.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/options.h"
#include "core/process.h"
#include "core/resstr.h"
#include "events/popups.h"
#include "events/scripts.h"
#include "irc/services.h"
#include "app/layout.h"
#include "app/menu.h"
#include "app/services.h"
#include "app/toolbar_win.h"
#include "win/window.h"

// Gives the popup builder its Win32 menu calls through a function table, keeps the script menu in
// the frame's menu bar and opens popups on screen. The bar's menu and the popups share
// popup_state, so filling the bar first tears down the current popup and refuses to start during
// another build. popup_show displays the menu left in that state, and the chosen id reaches the
// frame window as a command message, not as a return value.
HMENU popup_menubar = nullptr;

// --- The builder's menu calls ----------------------------------------------------------------

namespace {

HMENU wm_create()
{
    return CreatePopupMenu();
}

void wm_destroy(HMENU menu)
{
    if (menu && IsMenu(menu))
        DestroyMenu(menu);
}

int wm_count(HMENU menu)
{
    // A null menu gives -1, the same as a failed GetMenuItemCount, so callers test for a count
    // above 0.
    return menu ? GetMenuItemCount(menu) : -1;
}

int wm_get(HMENU menu, int position, PopupEntry *out)
{
    *out = PopupEntry{};
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA | MIIM_STRING;
    // The text is read straight into the entry; cch limits it to the size of that array.
    mi.dwTypeData = out->text;
    mi.cch = sizeof out->text;
    if (!GetMenuItemInfoA(menu, (UINT)position, TRUE, &mi))
        return 0;
    out->separator = (mi.fType & MFT_SEPARATOR) != 0;
    out->submenu = mi.hSubMenu;
    // An entry that opens a submenu reports id 0, matching the 0 that wm_append_submenu stores, so
    // it cannot be taken for a command.
    out->id = out->submenu ? 0 : (int)mi.wID;
    out->data = mi.dwItemData;
    unsigned flags = 0;
    if (mi.fState & MFS_CHECKED)
        flags |= POPUP_MF_CHECKED;
    // Grayed wins over disabled: a state with both bits, 1 and 2, gives POPUP_MF_GRAYED alone.
    if (mi.fState & MF_GRAYED)
        flags |= POPUP_MF_GRAYED;
    else if (mi.fState & MF_DISABLED)
        flags |= POPUP_MF_DISABLED;
    if (out->submenu)
        flags |= POPUP_MF_POPUP;
    out->flags = flags;
    if (out->separator)
        out->text[0] = 0;
    return 1;
}

// The reverse of the flag mapping in wm_get. POPUP_MF_POPUP has no state bit: a submenu is known
// by its handle, which wm_insert passes separately.
UINT wm_state(unsigned flags)
{
    UINT state = 0;
    if (flags & POPUP_MF_CHECKED)
        state |= MFS_CHECKED;
    if (flags & POPUP_MF_GRAYED)
        state |= MF_GRAYED;
    else if (flags & POPUP_MF_DISABLED)
        state |= MF_DISABLED;
    return state;
}

int wm_insert(HMENU menu, int id, HMENU sub, const char *text, unsigned flags, uintptr_t data)
{
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA | MIIM_STRING | (sub ? MIIM_SUBMENU : 0);
    mi.fType = MFT_STRING;
    mi.fState = wm_state(flags);
    mi.wID = (UINT)id;
    mi.hSubMenu = sub;
    mi.dwItemData = data;
    mi.dwTypeData = const_cast<char *>(text);
    // The current count is the position after the last entry, so this appends: a menu of 3 entries
    // gets the new one at position 3.
    return InsertMenuItemA(menu, (UINT)GetMenuItemCount(menu), TRUE, &mi) ? 1 : 0;
}

int wm_append_item(HMENU menu, int id, const char *text, unsigned flags, uintptr_t data)
{
    return wm_insert(menu, id, nullptr, text, flags, data);
}

int wm_append_submenu(HMENU menu, HMENU sub, const char *text, unsigned flags, uintptr_t data)
{
    return wm_insert(menu, 0, sub, text, flags, data);
}

int wm_append_separator(HMENU menu)
{
    return AppendMenuA(menu, MF_SEPARATOR, 0, nullptr) ? 1 : 0;
}

int wm_remove(HMENU menu, int position)
{
    // RemoveMenu detaches a submenu without destroying it, so its handle stays valid and someone
    // must still own it.
    return RemoveMenu(menu, (UINT)position, MF_BYPOSITION) ? 1 : 0;
}

int wm_set_flags(HMENU menu, int position, unsigned flags)
{
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    // Only the state is written, so text, id and data stay. It is written whole: a flag missing
    // from the argument is cleared.
    mi.fMask = MIIM_STATE;
    mi.fState = wm_state(flags);
    return SetMenuItemInfoA(menu, (UINT)position, TRUE, &mi) ? 1 : 0;
}

// The entries are matched to the members of PopupMenuOps by position, so both must keep the same
// order.
const PopupMenuOps win_ops = {wm_create,         wm_destroy,          wm_count,  wm_get,      wm_append_item,
                              wm_append_submenu, wm_append_separator, wm_remove, wm_set_flags};

}  // namespace

const PopupMenuOps *popup_platform_menu_ops()
{
    return &win_ops;
}

int menu_get_item_state(HMENU menu, int item, int flags)
{
    if (!menu || !IsMenu(menu))
        return 0;
    UINT state = GetMenuState(menu, (UINT)item, (UINT)flags);
    if (state == (UINT)-1)
        return 0;
    // For a submenu GetMenuState puts the number of its entries in the high byte. A submenu with 3
    // entries returns 0x0310, and only the 0x10 is flags.
    if (state & MF_POPUP)
        state &= 0xFF;
    return (int)state;
}

// --- The script menu of the menu bar ---------------------------------------------------------

// The bar that holds the script menu: the frame's menu, or its system menu while the menu
// bar is hidden.
static int mb_position_in(HMENU bar, HMENU menu)
{
    // A null bar counts as empty, so the result is -1 without a call on it.
    for (int i = 0, n = bar ? GetMenuItemCount(bar) : 0; i < n; i++)
        if (GetSubMenu(bar, i) == menu)
            return i;
    return -1;
}

void popup_destroy_menubar()
{
    if (!popup_menubar)
        return;
    HMENU bar = frame_get_menu();
    // The entry leaves the bar before its menu is destroyed. RemoveMenu keeps the menu alive,
    // which is why DestroyMenu must follow; IsMenu covers a handle that has already gone. Clearing
    // popup_menubar lets the next merge create a new menu.
    int at = mb_position_in(bar, popup_menubar);
    if (at >= 0)
        RemoveMenu(bar, (UINT)at, MF_BYPOSITION);
    if (IsMenu(popup_menubar))
        DestroyMenu(popup_menubar);
    popup_menubar = nullptr;
}

// The connection of the active window, or the current one while no window is active.
static ServerConnection *mb_conn(HWND active)
{
    ServerConnection *conn = conn_of_window(active);
    return conn_is_valid(conn) ? conn : conn_get_current();
}

static void mb_clear(HMENU menu)
{
    // Position 0 each time, as the rest move up. DeleteMenu also destroys a submenu under the
    // entry.
    while (GetMenuItemCount(menu) > 0)
        DeleteMenu(menu, 0, MF_BYPOSITION);
}

void menu_merge_script_menubar(int build, int redraw)
{
    PopupState &st = popup_state;
    if (st.building)
        return;
    // The teardown calls this function again with build 0 when the bar's menu has entries. That
    // inner call skips this step, so the two do not recurse further.
    if (build)
        popup_destroy_current();
    HMENU bar = frame_get_menu();
    if (!bar)
        return;
    popup_clear_item_ids();
    TextLine *title = nullptr;
    TextLine *start = popup_menubar_items(popup_lines_of_kind(4), &title);
    HWND active = win_get_active_hwnd();
    // Without ordinary lines or a title, the answer of this call, made with no menu to fill,
    // decides whether the script menu stays. If it is 0 as well, the menu leaves the bar.
    if (!start && !title && !popup_add_script_menus(nullptr, "menubar", 2, nullptr, nullptr, active)) {
        popup_destroy_menubar();
        if (redraw)
            DrawMenuBar(app_frame_hwnd);
        return;
    }
    if (!popup_menubar && !(popup_menubar = CreatePopupMenu()))
        return;
    char text[BUF_LINE];
    if (!build) {
        // Without a build the menu holds a single placeholder with id 6999. A menu already in that
        // form is left alone.
        if (GetMenuItemCount(popup_menubar) != 1 || GetMenuItemID(popup_menubar, 0) != 6999) {
            mb_clear(popup_menubar);
            AppendMenuA(popup_menubar, MF_STRING, 6999, res_string(3841, text));
        }
    } else {
        // The menu is emptied and filled again under the same handle, so an entry already in the
        // bar keeps pointing at it.
        mb_clear(popup_menubar);
        st.item_number = 0;
        st.block_depth = 0;
        popup_free_generated();
        buf_copy(st.name, "menubar");
        buf_copy(st.menu_type, "menubar");
        st.args[0] = 0;
        st.target = active;
        st.conn = mb_conn(active);
        // Mode and root direct this one build into the bar's menu. Both are reset after it,
        // because the popup makers call popup_build without setting them.
        st.menubar_mode = 1;
        st.root = popup_menubar;
        st.cursor = start;
        st.file = popup_lines_owner(4);
        popup_build(0);
        st.menubar_mode = 0;
        st.root = nullptr;
        st.cursor = nullptr;
        popup_add_script_menus(popup_menubar, "menubar", 0, nullptr, nullptr, active);
        menu_clean(popup_menubar);
    }
    // The caption: the title as written, cut to 256 characters.
    char caption[BUF_LINE];
    if (title) {
        const char *t = title->text + strspn(title->text, " ");
        // Leading spaces do not count. A title of 300 characters becomes its first 256 and three
        // dots, 259 in all; one of exactly 256 stays whole.
        if (strlen(t) > 256)
            snprintf(caption, sizeof caption, "%.256s...", t);
        else
            buf_copy(caption, t);
    } else {
        res_string(3804, caption);
    }
    int at = mb_position_in(bar, popup_menubar);
    if (at >= 0) {
        char now[BUF_LINE];
        now[0] = 0;
        GetMenuStringA(bar, (UINT)at, now, sizeof now, MF_BYPOSITION);
        if (strcasecmp(now, caption) != 0)
            ModifyMenuA(bar, (UINT)at, MF_BYPOSITION | MF_POPUP | MF_STRING, (UINT_PTR)popup_menubar, caption);
    } else {
        // The new entry goes before the position found for command 176, or at the end of the bar
        // when place is still -1.
        int place = -1;
        menu_find_by_command(176, &place);
        InsertMenuA(bar, place >= 0 ? (UINT)place : (UINT)-1, MF_BYPOSITION | MF_POPUP | MF_STRING,
                    (UINT_PTR)popup_menubar, caption);
    }
    if (redraw)
        DrawMenuBar(app_frame_hwnd);
    // The teardown left the kind at -1. Kind 11 makes popup_on_command look up a chosen id among
    // the menu bar's lines, definition kind 4.
    if (build) {
        st.kind = 11;
        buf_copy(st.name, "menubar");
        buf_copy(st.menu_type, "menubar");
        st.args[0] = 0;
        st.target = active;
        st.conn = mb_conn(active);
    }
}

// --- Showing ---------------------------------------------------------------------------------

static int ps_own_foreground()
{
    DWORD pid = 0;
    HWND fg = GetForegroundWindow();
    if (fg)
        GetWindowThreadProcessId(fg, &pid);
    // Process ids are compared, so any window of this program counts as its own foreground, not
    // just the frame.
    return fg && pid == GetCurrentProcessId();
}

int popup_show(HWND owner, int kind, LPARAM point)
{
    PopupState &st = popup_state;
    // Kind 16 opens a submenu of the frame's menu, found through command 142; the other kinds open
    // the popup built last.
    HMENU menu = kind == 16 ? menu_find_in_submenu(frame_get_menu(), nullptr, 142, nullptr) : st.menu;
    if (!menu || GetMenuItemCount(menu) <= 0)
        return 0;
    if (!conn_is_valid(st.conn)) {
        st.conn = conn_get_current();
        if (!st.conn)
            return 0;
    }
    int check = GetSystemMetrics(SM_CYMENUCHECK), height = 0;
    for (int i = 0, n = GetMenuItemCount(menu); i < n; i++)
        height += (GetMenuState(menu, (UINT)i, MF_BYPOSITION) & MF_SEPARATOR) ? check / 2 : check + 4;
    st.kind = kind;
    HWND focus = GetFocus(), refocus = nullptr;
    POINT pt{};
    if (point) {
        // The point holds client coordinates of the owner, 16 bits each. The short casts keep
        // negative ones, which occur left of or above the client area: 0xFFF6 is -10.
        pt.x = (short)LOWORD(point);
        pt.y = (short)HIWORD(point);
        ClientToScreen(owner, &pt);
    }
    // TrackPopupMenu needs its window in the foreground; otherwise a click outside the program
    // would not close the menu.
    if (!ps_own_foreground()) {
        SetForegroundWindow(app_frame_hwnd);
        SetActiveWindow(app_frame_hwnd);
    }
    UINT flags = TPM_LEFTBUTTON;
    if (kind < 10 || kind == 11 || kind == 20 || kind == 22 || kind == 26 || kind == 27 || kind == 32) {
        if (point) {
            flags |= TPM_LEFTALIGN | TPM_TOPALIGN;
        } else {
            // From the keyboard: centred on the window, or on its list when that has the focus.
            HWND on = owner;
            Window *w = win_find_by_hwnd(owner);
            if (w && w->listHwnd && focus == w->listHwnd) {
                on = w->listHwnd;
                refocus = w->listHwnd;
            }
            RECT r{};
            GetWindowRect(on, &r);
            pt.x = (r.left + r.right) / 2;
            // A window from y 100 to 500 with a menu 200 high gives 300 - 100 = 200.
            pt.y = (r.top + r.bottom) / 2 - height / 2;
            RECT work{}, monitor{};
            monitor_get_rects(owner, &pt, &work, &monitor);
            // The bottom is checked before the top, so a menu taller than the work area starts at
            // its top edge and its first entries stay visible.
            if (pt.y + height > work.bottom)
                pt.y = work.bottom - height;
            if (pt.y < work.top)
                pt.y = work.top;
            flags |= TPM_CENTERALIGN | TPM_TOPALIGN;
        }
    } else if (kind == 12 || kind == 13 || kind == 14 || kind == 15 || kind == 30) {
        GetCursorPos(&pt);
    } else {
        // A toolbar button's menu opens against the button, away from the bar's edge.
        const RECT &b = toolbar_menu_anchor;
        switch (option_get(OPT_TOOLBAR_SIDE)) {
        case BAR_TOP: pt = {b.left, b.bottom}; flags |= TPM_LEFTALIGN | TPM_TOPALIGN; break;
        case BAR_LEFT: pt = {b.right, b.top}; flags |= TPM_LEFTALIGN | TPM_TOPALIGN; break;
        case BAR_RIGHT: pt = {b.left, b.top}; flags |= TPM_RIGHTALIGN | TPM_TOPALIGN; break;
        default: pt = {b.left, b.top}; flags |= TPM_LEFTALIGN | TPM_BOTTOMALIGN; break;
        }
    }
    if (kind != 12) {
        int x = pt.x, y = pt.y;
        monitor_translate_point(owner, &x, &y);
        pt = {x, y};
    }
    // Messages are handled while the menu is open, and the call returns once it closes. Closing it
    // without a choice still counts as shown.
    if (!TrackPopupMenu(menu, flags, pt.x, pt.y, 0, app_frame_hwnd, nullptr))
        return 0;
    // The owner may have been closed or left while the menu was open; focus is then not touched.
    if (win_find_by_hwnd(owner) && owner == win_get_active_hwnd()) {
        if (refocus && IsWindow(refocus))
            SetFocus(refocus);
        else if (focus && IsWindow(focus) && IsChild(owner, focus))
            SetFocus(GetParent(focus));
        else
            SetFocus(owner);
    }
    // Set once more, since code that ran while the menu was open can have changed the shared state
    // before the chosen command is dispatched.
    st.kind = kind;
    return 1;
}
