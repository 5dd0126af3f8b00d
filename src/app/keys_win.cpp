// Keys, focus and the wheel: the subclassed controls of every window, the keyboard and
// message hooks, and the function-key aliases.
#include <windows.h>
#include <richedit.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/resstr.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "dialogs/tabstrip.h"
#include "display/colour.h"
#include "display/editbox.h"
#include "display/editctl.h"
#include "display/marker.h"
#include "display/nicklist.h"
#include "display/paint.h"
#include "display/services.h"
#include "display/tabcomp.h"
#include "events/services.h"
#include "extensions/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "script/services.h"
#include "app/app.h"
#include "app/childwin.h"
#include "app/frame.h"
#include "app/keys.h"
#include "app/services.h"
#include "app/winlayout.h"
#include "app/winservices.h"
#include "win/dlghelpers.h"
#include "win/textsel_state.h"
#include "win/window.h"

namespace {

// Tells the key functions which kind of control a key came from. key_handle treats anything other
// than a list or a pane as an edit box.
enum { SOURCE_EDIT = 0, SOURCE_LIST = 1, SOURCE_PANE = 2 };

// When set, this answers in place of the search through the keyboard layout.
int (*altgr_probe)() = nullptr;

bool down(int vkey)
{
    // The top bit of the result means the key is down, which makes the SHORT negative. The state
    // belongs to the message being handled, not to the keyboard at this instant.
    return GetKeyState(vkey) < 0;
}

LRESULT pass_on(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // A stored window procedure may be a handle rather than a plain address, so it has to go
    // through CallWindowProcA.
    return proc ? CallWindowProcA(proc, window, message, wparam, lparam) : 0;
}

Window *owner_record(HWND control)
{
    // Looks at the direct parent alone; the result can be null while a window is being taken down,
    // so the callers test it.
    return win_find_by_hwnd(GetParent(control));
}

bool is_custom(const Window *w)
{
    return w && w->kind == WIN_KIND_CUSTOM;
}

void post_key(Window *w, WPARAM vkey, LPARAM flags)
{
    // Posted, so the window acts on the key after the control has finished with the present
    // message.
    PostMessageA(w->hwnd, WIN_MSG_KEY, vkey, flags);
}

// A custom window's KEYDOWN or KEYUP: 0 when it was halted; *closed when it closed the window.
int fire_key(Window *w, UINT message, WPARAM vkey, LPARAM flags, bool *closed)
{
    HWND h = w->hwnd;
    // The script may close the window and so end the life of w. That is why the handle is read
    // beforehand, and why afterwards w is merely compared, not followed; the comparison also
    // catches a handle now used by another record.
    int r = script_fire_key_event(h, message, (int)vkey, flags);
    *closed = !win_find_by_hwnd(h) || win_find_by_hwnd(h) != w;
    return r;
}

bool single_line(const Window *w, HWND edit)
{
    // With editMultiline at 2 the box counts as single-line for as long as its text fills no more
    // than one line.
    return w->editMultiline == 0 ||
           (w->editMultiline == 2 && SendMessageA(edit, EM_GETLINECOUNT, 0, 0) <= 1);
}

bool list_enabled(const Window *w)
{
    return w->listHwnd && IsWindowVisible(w->listHwnd) && IsWindowEnabled(w->listHwnd);
}

// Tab that does not complete: the focus moves on between the window's controls.
void tab_focus_move(Window *w, HWND from)
{
    // The handle is kept because the panel layout below may close the window, after which w could
    // no longer be asked for it.
    HWND h = w->hwnd;
    // Tab goes from the first edit box to the second, from there to the list, and from the second
    // box back to the first when no list can take the focus.
    if (from == w->editHwnd && w->edit2Hwnd && IsWindowEnabled(w->edit2Hwnd)) {
        SetFocus(w->edit2Hwnd);
        return;
    }
    // The panel layout answers 1 even when show-on-Tab is off and the list stays hidden: the
    // focus only goes to a list that is shown afterwards, never to a hidden one.
    if (!list_enabled(w) && w->listHwnd)
        nicklist_panel_layout(w, 3);
    if (win_find_by_hwnd(h) != w)
        return;
    if (list_enabled(w)) {
        SetFocus(w->listHwnd);
        return;
    }
    if (from == w->edit2Hwnd && w->editHwnd)
        SetFocus(w->editHwnd);
    else
        nicklist_panel_layout(w, 4);
}

std::vector<std::string> list_rows(HWND list)
{
    std::vector<std::string> rows;
    int count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    // An owner-drawn list without strings (the channels list) keeps each row's text as its
    // item data.
    const LONG_PTR style = GetWindowLongPtrA(list, GWL_STYLE);
    if ((style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) && !(style & LBS_HASSTRINGS)) {
        for (int i = 0; i < count; i++) {
            LRESULT data = SendMessageA(list, LB_GETITEMDATA, i, 0);
            // An error answer of LB_ERR is -1 and must not be read as a text pointer.
            rows.push_back(data && data != LB_ERR ? std::string((const char *)data) : std::string());
        }
        return rows;
    }
    for (int i = 0; i < count; i++) {
        int n = (int)SendMessageA(list, LB_GETTEXTLEN, i, 0);
        std::string row;
        // Keeps out LB_ERR and absurd lengths; the extra byte is for the terminating zero and is
        // trimmed off again. A row that fails is still added as an empty string, so that indexes
        // here stay equal to those in the list.
        if (n > 0 && n < 65536) {
            row.resize(n + 1);
            SendMessageA(list, LB_GETTEXT, i, (LPARAM)&row[0]);
            row.resize(std::strlen(row.c_str()));
        }
        rows.push_back(row);
    }
    return rows;
}

void typeahead(Window *w, int ch)
{
    if (!w->listHwnd)
        return;
    std::vector<std::string> rows = list_rows(w->listHwnd);
    // The pointers refer to the strings in rows, which must not change or go away while they are
    // in use.
    std::vector<const char *> ptrs;
    for (const std::string &r : rows)
        ptrs.push_back(r.c_str());
    int kind = KEYS_ROWS_PLAIN;
    if (w->kind == WIN_KIND_CHANLIST)
        kind = KEYS_ROWS_CHANNELS;
    else if (w->kind == WIN_KIND_CHANNEL || w->kind == WIN_KIND_CUSTOM)
        kind = KEYS_ROWS_NICKS;
    // A window can hold a connection that no longer exists, so it is checked before its symbols
    // are read. Without one, no nick prefixes are skipped and "#&" serves as the channel types.
    ServerConnection *c = conn_is_valid(w->connection) ? w->connection : nullptr;
    int caret = (int)SendMessageA(w->listHwnd, LB_GETCARETINDEX, 0, 0);
    int i = keys_typeahead(ptrs.data(), (int)ptrs.size(), caret, ch, kind, c ? c->prefix_symbols : "",
                           c && c->chantypes_text[0] ? c->chantypes_text : "#&");
    if (i >= 0)
        listbox_select(w->hwnd, WIN_ID_LIST, i, 1, 1);
}

}  // namespace

void keys_set_altgr_probe(int (*probe)())
{
    altgr_probe = probe;
}

int keys_layout_has_altgr()
{
    if (altgr_probe)
        return altgr_probe();
    static HKL cached_layout = nullptr;
    static int cached = 0;
    HKL layout = GetKeyboardLayout(0);
    // The search below asks about more than two hundred characters, so its answer is kept until
    // the layout changes. One layout is remembered at a time.
    if (layout == cached_layout && cached_layout)
        return cached;
    cached_layout = layout;
    cached = 0;
    for (int ch = 32; ch < 256 && !cached; ch++) {
        SHORT r = VkKeyScanExA((CHAR)ch, layout);
        // The high byte holds the shift state the character needs: Ctrl is 2 and Alt 4, so 6 is a
        // character typed with AltGr. One is enough to settle the matter, and -1 means that no key
        // gives the character.
        if (r != -1 && ((r >> 8) & 0xFF) == 6)
            cached = 1;
    }
    return cached;
}

int script_fire_key_event(HWND window, UINT message, int vkey, LPARAM flags)
{
    // 1 means not halted, so with events switched off the key is treated as if no script had
    // objected.
    if (!remote_events_on)
        return 1;
    Window *w = win_find_by_hwnd(window);
    EventExtra extra;
    // Cleared first, so that the fields a key event does not set are zero. The record lives on the
    // stack and lasts no longer than the event_fire call.
    std::memset(&extra, 0, sizeof extra);
    extra.window = w;
    extra.key = vkey;
    extra.key_char = kbd_vkey_to_char(vkey);
    // Bit 30 says the key was already down, so an auto-repeat reports 1.
    extra.key_repeat = (flags >> 30) & 1;
    const int keyup = message == WM_KEYUP || message == WM_SYSKEYUP;
    return event_fire(w ? w->connection : nullptr, w, nullptr, keyup ? "KEYUP" : "KEYDOWN",
                      keyup ? EVENT_KEYUP : EVENT_KEYDOWN, 0, nullptr, &extra);
}

// Acts on a key-down for the three kinds of control. 1 lets the key go on to the control's own
// procedure and 0 swallows it. A custom window's KEYDOWN event fires first; if that closes the
// window, 0 is returned at once and w is not used again.
int key_handle(Window *w, UINT message, WPARAM vkey, LPARAM flags, int source, HWND control)
{
    if (!w)
        return 1;
    int halted = 0;
    if (is_custom(w)) {
        bool closed = false;
        halted = !fire_key(w, message, vkey, flags, &closed);
        if (closed)
            return 0;
    }
    const bool shift = down(VK_SHIFT), ctrl = down(VK_CONTROL);
    const bool selecting = textsel_drag_window == w;
    if (source == SOURCE_PANE) {
        // A modifier pressed alone is not passed to the window as a key.
        if (vkey == VK_SHIFT || vkey == VK_CONTROL || vkey == VK_MENU)
            return 1;
        if (ctrl && vkey == 'C' && selecting) {
            textsel_track(w);
            textsel_copy(w);
            textsel_end();
            return 0;
        }
        // The posted message does not say whether Ctrl was down, and plain_key posts the same 'F'
        // for Ctrl+F. A typed f must therefore not be posted, or the window could not tell the two
        // apart.
        if (vkey == 'F' && !ctrl)
            return 1;
        post_key(w, vkey, flags);
        return 1;
    }
    if (source == SOURCE_LIST) {
        switch (vkey) {
        case VK_ESCAPE: post_key(w, vkey, flags); return 0;
        case VK_TAB:
            if (w->editHwnd) {
                SetFocus(w->editHwnd);
                if (win_find_by_hwnd(w->hwnd) == w)
                    nicklist_panel_layout(w, 4);
            } else if (w->listHwnd) {
                SetFocus(w->listHwnd);
            }
            return 0;
        case VK_INSERT:
        case VK_DELETE:
            if (w->kind == WIN_KIND_URLS) {
                PostMessageA(app_frame_hwnd, WM_COMMAND, vkey == VK_INSERT ? 7000 : 7003, (LPARAM)w->hwnd);
                return 0;
            }
            return 1;
        }
        return 1;
    }
    // An edit box
    switch (vkey) {
    case VK_UP:
    case VK_DOWN:
        // In a box with several lines a plain arrow has to move the caret between them, so there
        // it takes Ctrl to reach the window.
        if (!shift && (single_line(w, control) || ctrl)) {
            post_key(w, vkey, flags);
            return 0;
        }
        return 1;
    case VK_HOME:
    case VK_END:
        if (ctrl && !shift) {
            // Ctrl+Home and Ctrl+End move within the text when a multi-line box has some;
            // otherwise they go to the window.
            if (w->editMultiline && GetWindowTextLengthA(control) > 0)
                return 1;
            post_key(w, vkey, flags);
            return 0;
        }
        return 1;
    case VK_PRIOR:
    case VK_NEXT:
        if (shift)
            return 1;
        post_key(w, vkey, flags);
        return 0;
    case VK_TAB: {
        const bool swap = option_get(OPT_SWAP_TAB_KEYS) != 0;
        // With the swap off, Tab completes and Shift+Tab moves the focus. With it on, Shift+Tab
        // completes, and plain Tab does so just when tabcomp_wants_tab says yes; otherwise it
        // moves the focus.
        bool complete = (!shift || swap) && (shift || !swap || tabcomp_wants_tab(w->hwnd));
        if (complete) {
            // A script that halted the KEYDOWN stops the completion, and Tab goes to the control
            // instead.
            if (halted)
                return 1;
            post_key(w, vkey, flags);
            return 0;
        }
        tab_focus_move(w, control);
        return 0;
    }
    // The line is submitted from the WM_CHAR that follows, in key_char; here the key-down is just
    // kept from the box.
    case VK_RETURN: return 0;
    case VK_ESCAPE: post_key(w, vkey, flags); return 0;
    case 'C':
        if (ctrl && selecting) {
            textsel_track(w);
            textsel_copy(w);
            textsel_end();
            return 0;
        }
        return 1;
    }
    return 1;
}

// The key-up counterpart of key_handle, with the same answers: 1 passes the key on and 0 swallows
// it. What a script's KEYUP returns is not used; the one thing that matters is whether it closed
// the window.
int key_dispatch(Window *w, UINT message, WPARAM vkey, LPARAM flags, int source)
{
    if (!w || !win_is_live_record(w))
        return 1;
    if (source == SOURCE_LIST) {
        if (is_custom(w)) {
            bool closed = false;
            fire_key(w, message, vkey, flags, &closed);
            if (closed)
                return 0;
        }
        if (vkey == VK_SPACE) {
            // Releasing Space on a list stands in for a right click on its window, at position 0,
            // 0.
            PostMessageA(w->hwnd, WM_RBUTTONUP, 0, 0);
            return 0;
        }
        return 1;
    }
    if (is_custom(w)) {
        bool closed = false;
        fire_key(w, message, vkey, flags, &closed);
        return closed ? 0 : 1;
    }
    return 1;
}

int key_char(Window *w, UINT message, WPARAM ch, LPARAM flags, int source, HWND control)
{
    if (!w)
        return 1;
    if (source == SOURCE_EDIT) {
        const bool ctrl = down(VK_CONTROL);
        // Windows delivers Ctrl+A as character 1. The selection from 0 to -1 covers the whole
        // text.
        if (ch == 1) {  // Ctrl+A
            edit_set_selection(control, w->editRich, 0, -1);
            return 0;
        }
        // Tab was dealt with at key-down; the character that follows it must not end up in the
        // text.
        if (ch == '\t')
            return ctrl ? 1 : 0;
        if (ch == '\r' || ch == '\n') {
            int r = editbox_submit(w->hwnd, control, 5, ctrl ? 3 : 1);
            // A submitted line swallows the character, so a multi-line box gets no line break. An
            // answer of 0 lets the box have it.
            return r ? 0 : 1;
        }
        return 1;
    }
    if (source == SOURCE_LIST) {
        if (ch == '\r' || ch == '\n') {
            win_on_listbox_dblclick(w->hwnd);
            return 0;
        }
        // The character is not passed on, which keeps the list box's own search by first letter
        // from moving the selection as well.
        typeahead(w, (int)ch);
        return 0;
    }
    return 1;
}

// Turns a wheel message into posted scroll messages for w and returns the signed notches. With a
// null w it posts nothing, so a caller without such a window can use the count for its own
// scrolling.
int ui_mouse_wheel(Window *w, UINT message, WPARAM wparam)
{
    int delta = 0;
    if (message == WM_MOUSEWHEEL)
        delta = keys_wheel_delta(0, wparam);
    else if (app_msg_wheel && message == app_msg_wheel)
        delta = keys_wheel_delta(1, wparam);
    const int notches = keys_wheel_notches(delta);
    if (!w || !notches)
        return notches;
    UINT lines = 3;
    // If the system does not answer, the usual three lines are set again, since the variable may
    // have been touched.
    if (!SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0))
        lines = 3;
    int page = 0;
    const int posts = keys_wheel_posts(notches, (int)lines, &page);
    // A delta of 240 is 2 notches: at three lines a notch that makes 6 times SB_LINEUP, with page
    // scrolling 2 times SB_PAGEUP.
    const int code = page ? (notches > 0 ? SB_PAGEUP : SB_PAGEDOWN) : (notches > 0 ? SB_LINEUP : SB_LINEDOWN);
    POINT pt;
    GetCursorPos(&pt);
    HWND under = WindowFromPoint(pt);
    if (w->listHwnd && under == w->listHwnd) {
        for (int i = 0; i < posts; i++)
            PostMessageA(w->listHwnd, WM_VSCROLL, code, 0);
    } else if (w->scrollHwnd) {
        // Sent the way a scroll bar control reports to its parent, with the bar's handle in
        // lParam.
        for (int i = 0; i < posts; i++)
            PostMessageA(w->hwnd, WM_VSCROLL, code, (LPARAM)w->scrollHwnd);
    }
    return notches;
}

// ---- Subclass procedures ---------------------------------------------------------------------

LRESULT CALLBACK pane_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    Window *w = owner_record(window);
    if (!w || !w->paneProc)
        return 0;
    // Read before the message is handled, because a script may close the window on the way. After
    // the switch, w goes no further than the live-record check, and proc is the local copy.
    WNDPROC proc = w->paneProc;
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT text = w->textRect;
        win_paint_lines(w, dc, text.left, text.top, text.right, text.bottom);
        EndPaint(window, &ps);
        return 0;
    }
    // Claims the background is erased without touching it; WM_PAINT draws the text itself, and
    // erasing first would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (!key_handle(w, message, wparam, lparam, SOURCE_PANE, window))
            return 0;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (is_custom(w)) {
            bool closed = false;
            fire_key(w, message, wparam, lparam, &closed);
            if (closed)
                return 0;
        }
        break;
    // The pane does not scroll itself; the window that owns it does.
    case WM_VSCROLL: PostMessageA(w->hwnd, message, wparam, lparam); return 0;
    case WM_MOUSEWHEEL: ui_mouse_wheel(w, message, wparam); return 0;
    default:
        if (app_msg_wheel && message == app_msg_wheel) {
            ui_mouse_wheel(w, message, wparam);
            return 0;
        }
    }
    return win_is_live_record(w) ? pass_on(proc, window, message, wparam, lparam) : 0;
}

LRESULT CALLBACK edit_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    Window *w = owner_record(window);
    if (!w)
        return 0;
    // The two edit boxes each have their own saved procedure, and calling the other one's could be
    // wrong for this control.
    WNDPROC proc = window == w->edit2Hwnd ? w->edit2Proc : w->editProc;
    if (!proc)
        return 0;
    const bool rich = w->editRich == 2;
    switch (message) {
    case WM_SETFOCUS: {
        if (rich) {
            CHARFORMATA cf;
            std::memset(&cf, 0, sizeof cf);
            cf.cbSize = sizeof cf;
            cf.dwMask = CFM_COLOR;
            cf.crTextColor = colour_rgb(colour_ref(COLOUR_EDITBOX_TEXT));
            // A rich edit control does not ask its parent for colours as a plain edit box does, so
            // they are set by message when the focus comes and goes.
            SendMessageA(window, EM_SETCHARFORMAT, SCF_ALL, (LPARAM)&cf);
            SendMessageA(window, EM_SETBKGNDCOLOR, 0, colour_rgb(colour_ref(COLOUR_EDITBOX)));
        }
        w->lastFocus = window;
        LRESULT r = pass_on(proc, window, message, wparam, lparam);
        InvalidateRect(window, nullptr, TRUE);
        return r;
    }
    case WM_KILLFOCUS:
        if (rich)
            SendMessageA(window, EM_SETBKGNDCOLOR, 0, colour_rgb(colour_ref(COLOUR_INACTIVE)));
        InvalidateRect(window, nullptr, TRUE);
        break;
    case WM_SETTEXT:
    case EM_REPLACESEL:
    case EM_SETTEXTEX:
        // Posted before the control has the new text but handled after it, since the message still
        // goes on to the control below; the layout then sees the box as it has become.
        PostMessageA(w->hwnd, WIN_MSG_LAYOUT, 0, WIN_LAYOUT_EDIT_GREW);
        break;
    case WM_SETCURSOR: SetCursor(LoadCursor(nullptr, IDC_IBEAM)); return TRUE;
    case WM_CONTEXTMENU: editor_show_edit_menu(window, 1); return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (!key_handle(w, message, wparam, lparam, SOURCE_EDIT, window))
            return 0;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (!key_dispatch(w, message, wparam, lparam, SOURCE_EDIT))
            return 0;
        break;
    case WM_CHAR:
        if (!key_char(w, message, wparam, lparam, SOURCE_EDIT, window))
            return 0;
        break;
    case WM_RBUTTONDOWN: {
        POINT pt;
        GetCursorPos(&pt);
        HWND under = WindowFromPoint(pt);
        DWORD pid = 0;
        GetWindowThreadProcessId(under, &pid);
        char cls[16] = "";
        GetClassNameA(under, cls, sizeof cls);
        // Lets the box end its mouse capture or menu mode when the pointer is over a window of
        // this process, dialogs excepted (#32770 is their class).
        if (under && pid == GetCurrentProcessId() && std::strcmp(cls, "#32770") != 0)
            SendMessageA(window, WM_CANCELMODE, 0, 0);
        break;
    }
    case WM_PASTE:
        if (!clipboard_confirm_paste(window))
            return 0;
        // The question is a modal loop: the window may have closed meanwhile.
        if (!win_is_live_record(w) || !IsWindow(window))
            return 0;
        // Tells the window about the paste: bit 1 is set while Ctrl is down and bit 0 while Return
        // is. It is handled after the control has pasted, which happens below.
        post_key(w, VK_INSERT, (down(VK_CONTROL) ? 2 : 0) | (down(VK_RETURN) ? 1 : 0));
        break;
    case WM_MOUSEWHEEL: ui_mouse_wheel(w, message, wparam); return 0;
    default:
        if (app_msg_wheel && message == app_msg_wheel) {
            ui_mouse_wheel(w, message, wparam);
            return 0;
        }
    }
    if (!win_is_live_record(w))
        return 0;
    return pass_on(proc, window, message, wparam, lparam);
}

LRESULT CALLBACK listbox_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    Window *w = owner_record(window);
    // Rows the program keeps for the box are answered even while its window is being taken down.
    if (LRESULT kept; listbox_rows_message(window, message, wparam, lparam, w ? w->listProc : nullptr, &kept))
        return kept;
    if (!w || !w->listProc)
        return 0;
    WNDPROC proc = w->listProc;
    switch (message) {
    // When the window has an edit box, that box is remembered as the last focus even though the
    // list has it now.
    case WM_SETFOCUS: w->lastFocus = w->editHwnd ? w->editHwnd : window; break;
    case WM_ERASEBKGND: {
        RECT client, item;
        GetClientRect(window, &client);
        int count = (int)SendMessageA(window, LB_GETCOUNT, 0, 0);
        // Just the area below the last row is filled, since clearing behind the rows too would
        // flicker. In a box 200 high whose last row ends at 48, that is 48 to 200; with no rows it
        // is the whole box.
        if (count > 0) {
            if (SendMessageA(window, LB_GETITEMRECT, count - 1, (LPARAM)&item) == LB_ERR)
                return 0;
            client.top = item.bottom;
        }
        if (client.top < client.bottom) {
            HBRUSH brush = CreateSolidBrush(colour_rgb(colour_ref(COLOUR_LISTBOX)));
            FillRect((HDC)wparam, &client, brush);
            DeleteObject(brush);
        }
        return 1;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (!key_handle(w, message, wparam, lparam, SOURCE_LIST, window))
            return 0;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (!key_dispatch(w, message, wparam, lparam, SOURCE_LIST))
            return 0;
        break;
    case WM_CHAR:
        if (!key_char(w, message, wparam, lparam, SOURCE_LIST, window))
            return 0;
        break;
    case WM_RBUTTONDOWN:
        // The row under the pointer is selected at the press, so the selection is in place by the
        // time the release reaches the window.
        if (option_get(OPT_LISTBOX_RIGHT_SELECT))
            win_listbox_rclick_select(window);
        break;
    case WM_RBUTTONUP: {
        POINT pt;
        GetCursorPos(&pt);
        HWND under = WindowFromPoint(pt);
        // The release can reach the list while the pointer is elsewhere, for example after a drag,
        // so the window actually under the pointer is looked up.
        if (under && (under == w->editHwnd || under == w->edit2Hwnd)) {
            SetFocus(under);
            return 0;
        }
        if (under == window) {
            RECT r;
            GetWindowRect(window, &r);
            // The window rectangle includes the scroll bars. They are cut off, so that a release
            // on one stays with the list and is not turned into a right click for the window.
            LONG style = GetWindowLongA(window, GWL_STYLE);
            if (style & WS_VSCROLL)
                r.right -= GetSystemMetrics(SM_CXVSCROLL);
            if (style & WS_HSCROLL)
                r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
            if (PtInRect(&r, pt)) {
                // The window expects the position in its own client coordinates, not in those of
                // the list.
                ScreenToClient(w->hwnd, &pt);
                PostMessageA(w->hwnd, WM_RBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
                return 0;
            }
        }
        break;
    }
    case WM_MOUSEWHEEL: ui_mouse_wheel(w, message, wparam); return 0;
    default:
        if (app_msg_wheel && message == app_msg_wheel) {
            ui_mouse_wheel(w, message, wparam);
            return 0;
        }
    }
    if (!win_is_live_record(w))
        return 0;
    return pass_on(proc, window, message, wparam, lparam);
}

// ---- Keyboard hook ---------------------------------------------------------------------------

namespace {

std::vector<KeyAccel> accel_table(HANDLE handle)
{
    std::vector<KeyAccel> out;
    if (!handle)
        return out;
    // The first call, without a buffer, just returns the number of entries; the second fills them
    // in. Shift is left out because keys_accel_match does not compare it.
    int n = CopyAcceleratorTableA((HACCEL)handle, nullptr, 0);
    if (n <= 0)
        return out;
    std::vector<ACCEL> raw(n);
    CopyAcceleratorTableA((HACCEL)handle, raw.data(), n);
    for (const ACCEL &a : raw)
        out.push_back(KeyAccel{(a.fVirt & FALT ? KEYS_ACCEL_ALT : 0) | (a.fVirt & FCONTROL ? KEYS_ACCEL_CTRL : 0),
                               a.key, a.cmd});
    return out;
}

// The window that owns the focus, and its live connection.
Window *focused_window(HWND focus)
{
    if (!focus)
        return nullptr;
    // When the focus is on the MDI client itself, no child holds it, so keys count for the status
    // window of the active window's connection.
    if (focus == app_mdi_client_hwnd) {
        Window *active = win_find_by_hwnd(win_active);
        if (active && conn_is_valid(active->connection))
            return win_find_by_hwnd(active->connection->status_window);
        return nullptr;
    }
    return win_find_by_hwnd(win_find_owner(focus));
}

bool in_edit(const Window *w, HWND focus)
{
    return w && focus && (focus == w->editHwnd || focus == w->edit2Hwnd);
}

bool treebar_focused(HWND focus)
{
    // IsChild covers the edit control a tree opens while a label is being changed.
    return focus && treebar_tree_hwnd && (focus == treebar_tree_hwnd || IsChild(treebar_tree_hwnd, focus));
}

// Alt+1 to Alt+9: the n-th window counted the way the bars show them.
Window *nth_window(int n)
{
    const bool switchbar = option_get(OPT_SWITCHBAR_SHOWN) != 0;
    // The switchbar's order comes first and the treebar's counts just when the switchbar is off.
    // With neither shown, the windows are counted straight down the list.
    const bool treebar = !switchbar && option_get(OPT_TREEBAR_SHOWN) != 0;
    for (Window *w = win_list; w; w = w->next) {
        if (switchbar && !switchbar_has_button(w))
            continue;
        if (treebar && !treebar_has_node(w))
            continue;
        if (--n == 0)
            return w;
    }
    return nullptr;
}

// The next window after `from` (wrapping) that the test accepts.
Window *next_window(Window *from, bool (*accept)(const Window *))
{
    if (!from)
        return nullptr;
    // Starts after from, goes on at the head of the list and stops on coming back to from. When
    // from is the one window there is, the result is null, and activate answers that with a beep.
    for (Window *w = from->next ? from->next : win_list; w && w != from; w = w->next ? w->next : win_list)
        if (accept(w))
            return w;
    return nullptr;
}

bool is_channel(const Window *w)
{
    return w->kind == WIN_KIND_CHANNEL;
}

bool is_query(const Window *w)
{
    return w->kind == WIN_KIND_QUERY && (w->subtype == 1 || w->subtype == 2);
}

void activate(Window *w)
{
    if (w)
        win_activate_child(w->hwnd, 1);
    else
        sound_error_beep(0);
}

// Handles a key pressed with Alt: 1 consumes it and 0 leaves it to the window. A 1 also marks the
// state in keyboard_hook_decide, so that the release of Alt is consumed as well.
int alt_key(int vkey, Window *w, HWND focus, int repeat, LPARAM flags)
{
    const bool ctrl = down(VK_CONTROL);
    if (vkey == VK_RETURN) {
        if (!in_edit(w, focus))
            return 0;
        // Submitting can run commands that close the window, so the handle is kept and looked up
        // again before the second call.
        HWND h = w->hwnd;
        int r = editbox_submit(h, focus, 2, ctrl ? 3 : 1);
        if (r == 0)
            return 0;
        if (r == 1 && win_find_by_hwnd(h))
            editbox_submit(h, focus, 1, ctrl ? 3 : 1);
        return 1;
    }
    // On a layout with AltGr, right Alt types characters, so those keys have to pass through
    // untouched.
    if (keys_state.altgr || repeat || ctrl)
        return 0;
    if (vkey == VK_F1) {
        Window *target = w ? w : treebar_focused(focus) ? win_find_by_hwnd(win_active) : nullptr;
        if (target && conn_is_valid(target->connection))
            switchbar_toggle_window(target->connection->status_window);
        return 1;
    }
    if (vkey == VK_OEM_MINUS || vkey == VK_SUBTRACT) {
        if (!w)
            return 0;
        const bool child = win_is_mdi_child(w->hwnd);
        // SC_KEYMENU with '-' opens the system menu of an MDI child, and with a blank that of a
        // window on the desktop.
        PostMessageA(w->hwnd, WM_SYSCOMMAND, SC_KEYMENU, child ? '-' : ' ');
        return 1;
    }
    if (vkey == '0') {
        tray_restore_frame(0);
        return 1;
    }
    if (vkey >= '1' && vkey <= '9') {
        if (editor_is_active()) {
            // In the editor, Alt+1 to Alt+9 become its commands 500 to 508: Alt+3 sends 502.
            PostMessageA(editor_hwnd, WM_COMMAND, 500 + (vkey - '1'), 0);
            return 1;
        }
        Window *chosen = nth_window(vkey - '0');
        // A disabled window is usually waiting for a modal dialog. An MDI child is not disabled
        // itself in that case, so the frame is asked for it.
        if (!chosen || !IsWindowEnabled(chosen->hwnd) ||
            (win_is_mdi_child(chosen->hwnd) && !IsWindowEnabled(app_frame_hwnd)))
            return 0;
        HWND focus_owner = win_find_owner(focus);
        // Pressing the number of the window that has the focus minimises it. From the treebar an
        // MDI child is activated instead, since there the tree holds the focus.
        if (chosen->hwnd == focus_owner && IsWindowVisible(chosen->hwnd) && !IsIconic(chosen->hwnd) &&
            !(treebar_focused(focus) && win_is_mdi_child(chosen->hwnd)))
            win_minimize(chosen->hwnd, 1);
        else if (chosen->hwnd == win_active && treebar_focused(focus))
            win_activate_child(chosen->hwnd, 1);
        else
            win_activate_child(chosen->hwnd, 1);
        return 1;
    }
    if (vkey == 'Q' && in_edit(w, focus) && w->kind == WIN_KIND_CHANNEL) {
        w->edit2Enabled = !w->edit2Enabled;
        editbox_apply_layout(w, 2);
        // The second box may be gone after the layout, in which case the focus returns to the
        // first.
        if (win_is_live_record(w))
            SetFocus(w->edit2Hwnd ? w->edit2Hwnd : w->editHwnd);
        return 1;
    }
    // Ctrl is passed as 0 because combinations with Ctrl have already returned. With the focus in
    // some other dialog the key is left alone, so its Alt shortcuts still work.
    if (w || treebar_focused(focus) || editor_is_active())
        return accel_dispatch(vkey, 1, 0);
    return 0;
}

int function_key(int vkey, Window *w, HWND focus, int repeat)
{
    const bool shift = down(VK_SHIFT), ctrl = down(VK_CONTROL), alt = down(VK_MENU);
    // While the tree has the focus, the function keys work for the active window.
    if (!w && treebar_focused(focus))
        w = win_find_by_hwnd(win_active);
    const int number = vkey - VK_F1 + 1;
    char name[16];
    if (vkey == VK_F1 && !ctrl) {
        keys_fkey_alias_name(1, shift, 0, 0, name, sizeof name);
        // An alias for F1 or Shift+F1 takes precedence over the help.
        if (!alias_find_key(name)) {
            if (shift)
                help_open(nullptr, "", 0);
            else if (!repeat)
                help_open(nullptr, nullptr, help_current_context ? help_current_context : -1);
            return 1;
        }
    }
    if (vkey == VK_F3 && editor_is_active()) {
        PostMessageA(editor_hwnd, WM_COMMAND, 425, 0);
        return 1;
    }
    if (vkey == VK_F4 && ctrl && w && !win_is_mdi_child(w->hwnd)) {
        PostMessageA(w->hwnd, WM_CLOSE, 0, 0);
        return 1;
    }
    if (!w)
        return 0;
    keys_fkey_alias_name(number, shift, ctrl, alt, name, sizeof name);
    if (!alias_find_key(name))
        return 0;
    // Posted instead of run here, so the alias does not run inside the keyboard hook.
    PostMessageA(w->hwnd, WIN_MSG_KEY, vkey, 0);
    return 1;
}

// Ctrl+Tab in a dialog with pages: the next page of its list 101 (previous with Shift).
int dialog_page_key(bool back, int repeat)
{
    HWND active = GetActiveWindow();
    HWND list = active ? GetDlgItem(active, 101) : nullptr;
    char kind[16] = "";
    // Other windows may have no control 101 or one that is not a list of pages; the class name
    // decides, and 0 leaves them the key.
    if (!list || !GetClassNameA(list, kind, sizeof kind) || lstrcmpiA(kind, "ListBox") != 0)
        return 0;
    // Holding the keys down moves one page, not through the whole list; the repeats are swallowed.
    if (repeat)
        return 1;
    const int count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    if (count <= 0)
        return 1;
    const int current = (int)SendMessageA(list, LB_GETCURSEL, 0, 0);
    tabstrip_set_selection(list, keys_page_cycle(current, count, back));
    return 1;
}

// Space on the options dialog's list 611: the current item's mark (high word of its data)
// flips between 0 and 1; the list still gets the key.
void options_list_toggle_mark(HWND list)
{
    const int item = (int)SendMessageA(list, LB_GETCARETINDEX, 0, 0);
    if (item < 0)
        return;
    const LRESULT data = SendMessageA(list, LB_GETITEMDATA, item, 0);
    if (data == LB_ERR)
        return;
    const DWORD value = (DWORD)data;
    // The low word stays as it is: data of 0x00000005 becomes 0x00010005, and the next Space turns
    // it back.
    SendMessageA(list, LB_SETITEMDATA, item, (LPARAM)MAKELONG(LOWORD(value), HIWORD(value) ? 0 : 1));
    InvalidateRect(list, nullptr, TRUE);
}

// Left and Right on the options dialog's page list fold and unfold its groups.
int options_category_key(HWND list, bool right)
{
    const int count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    const int index = (int)SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (count <= 0 || index < 0 || index >= count)
        return 0;
    std::vector<int> flags((size_t)count);
    // keys_category_step works on a plain array, so the flags of all rows are gathered first;
    // moving to a group may need any row above the current one.
    for (int i = 0; i < count; i++)
        flags[(size_t)i] = options_category_flags(i);
    int target = -1;
    switch (keys_category_step(flags.data(), count, index, right, &target)) {
    case KEYS_STEP_TOGGLE: SendMessageA(options_dialog_hwnd, 0x8045, (WPARAM)index, 0); return 1;
    case KEYS_STEP_SELECT: tabstrip_set_selection(list, target); return 1;
    case KEYS_STEP_CONSUME: return 1;
    }
    return 0;
}

int plain_key(int vkey, Window *w, HWND focus, int repeat)
{
    const bool ctrl = down(VK_CONTROL), shift = down(VK_SHIFT);
    // Accelerators come first, so one defined for a function key wins over an alias. Shift is not
    // compared, which means that Shift with the key triggers it too.
    if (accel_dispatch(vkey, 0, ctrl))
        return 1;
    if (vkey >= VK_F1 && vkey <= VK_F12)
        return function_key(vkey, w, focus, repeat);
    if (vkey == VK_TAB && !ctrl) {
        if ((w && w->kind == WIN_KIND_DCC) || editor_is_active()) {
            HWND top = w ? w->hwnd : editor_hwnd;
            // With Shift held, the search goes to the previous control. If there is none, the
            // focus stays but Tab is consumed all the same.
            HWND next = GetNextDlgTabItem(top, focus, shift);
            if (next)
                SetFocus(next);
            return 1;
        }
        return 0;
    }
    if (vkey == VK_TAB && ctrl) {
        if (!w)
            return dialog_page_key(shift, repeat);
        if (!option_get(OPT_CTRL_TAB_CYCLES))
            return 0;
        // Visible, not minimised windows living where the focused one lives, in list order.
        const bool inside = win_is_mdi_child(w->hwnd) != 0;
        std::vector<Window *> ring;
        int at = -1;
        for (Window *x = win_list; x; x = x->next) {
            if (x == w)
                at = (int)ring.size();
            // The focused window goes in whatever its state, so that its position is known and the
            // step has a place to start from.
            if (x == w || (IsWindowVisible(x->hwnd) && !IsIconic(x->hwnd) && !!win_is_mdi_child(x->hwnd) == inside))
                ring.push_back(x);
        }
        if (at >= 0 && ring.size() > 1) {
            int n = (int)ring.size();
            // Going back adds n - 1 instead of subtracting 1, which keeps the index from turning
            // negative: with 4 windows and position 0 it gives 3.
            Window *c = ring[(at + (shift ? n - 1 : 1)) % n];
            win_activate_child(c->hwnd, 0);
        }
        return 1;
    }
    if (options_dialog_hwnd && focus) {
        if (vkey == VK_SPACE && focus == GetDlgItem(options_dialog_hwnd, 611)) {
            options_list_toggle_mark(focus);
            return 0;
        }
        if ((vkey == VK_LEFT || vkey == VK_RIGHT) && focus == GetDlgItem(options_dialog_hwnd, 101))
            return options_category_key(focus, vkey == VK_RIGHT);
    }
    if ((vkey == VK_INSERT && shift) || (vkey == 'V' && ctrl)) {
        if (!in_edit(w, focus))
            return 0;
        // Posted to the box, where edit_subclass_proc asks clipboard_confirm_paste first. The key
        // is consumed so that the box does not paste on its own as well.
        PostMessageA(focus, WM_PASTE, 0, 0);
        return 1;
    }
    if (!ctrl)
        return 0;
    switch (vkey) {
    case 'A':
        if (!repeat && w && conn_is_valid(w->connection) && focus == w->listHwnd &&
            (w->kind == WIN_KIND_URLS || w->kind == WIN_KIND_CUSTOM)) {
            // An index of -1 selects all rows of a list with multiple selection.
            SendMessageA(w->listHwnd, LB_SETSEL, TRUE, -1);
            return 1;
        }
        return 0;
    // The repeat test makes a held key insert one code, not a row of them.
    case 'B': return !repeat && editbox_insert_control_code(CODE_BOLD);
    case 'K': return !repeat && editbox_insert_control_code(CODE_COLOUR);
    case 'O': return !repeat && editbox_insert_control_code(CODE_PLAIN);
    case 'R': return !repeat && editbox_insert_control_code(CODE_REVERSE);
    case 'U': return !repeat && editbox_insert_control_code(CODE_UNDERLINE);
    case 'D':
        if (!w)
            return 0;
        if (!tabcomp_forget_target(w->hwnd, nullptr, w->connection))
            sound_error_beep(0);
        return 1;
    case 'F':
        if (repeat || !w || !conn_is_valid(w->connection))
            return 0;
        if (w->kind == WIN_KIND_LINKS)
            return 0;
        if (w->kind == WIN_KIND_CHANLIST) {
            PostMessageA(app_frame_hwnd, WM_COMMAND, 150, 5);
            return 1;
        }
        if (w->kind == WIN_KIND_URLS && focus == w->listHwnd) {
            PostMessageA(app_frame_hwnd, WM_COMMAND, 7004, (LPARAM)w->hwnd);
            return 1;
        }
        PostMessageA(w->hwnd, WIN_MSG_KEY, 'F', 0);
        return 1;
    case 'L':
        if (!w)
            return 0;
        marker_jump(w);
        return 1;
    case 'N':
    case 'W':
        if (!w)
            return 0;
        activate(next_window(w, is_channel));
        return 1;
    case 'Q':
        if (!w)
            return 0;
        activate(next_window(w, is_query));
        return 1;
    case 'T':
        if (!treebar_hwnd || !IsWindowVisible(treebar_hwnd) || !treebar_tree_hwnd)
            return 0;
        // Ctrl+T goes both ways: into the tree, or from the tree back to the active window if that
        // can be seen.
        if (treebar_focused(focus)) {
            if (win_active && IsWindowVisible(win_active) && !IsIconic(win_active))
                win_activate_child(win_active, 1);
        } else {
            SetFocus(treebar_tree_hwnd);
        }
        return 1;
    }
    return 0;
}

}  // namespace

int accel_dispatch(int vkey, int alt, int ctrl)
{
    const bool editor = editor_is_active() != 0;
    std::vector<KeyAccel> table = accel_table(editor ? app_accel_editor : app_accel_main);
    // The special rules for commands 200 and 176 apply to the main table alone, hence !editor.
    int command = keys_accel_match(table.data(), (int)table.size(), vkey, alt, ctrl, !editor,
                                   option_get(OPT_FAVOURITES_MENU), option_get(OPT_KEY_COMMAND_176));
    // Covers both no match (0) and a refused command (-1); in either case the key goes on as if
    // there were no accelerator.
    if (command <= 0)
        return 0;
    if (editor)
        PostMessageA(editor_hwnd, WM_COMMAND, command, 0);
    else
        PostMessageA(app_frame_hwnd, WM_COMMAND, command, 8);
    return 1;
}

// Decides on a key for the hook: 1 consumes it and 0 lets it through. While the mouse is captured
// or the program is locked, keys pass without even updating the remembered state. Otherwise the
// release of Alt is checked first, then the state is brought up to date, then an open colour popup
// is served, and last the key goes to alt_key or plain_key.
int keyboard_hook_decide(int vkey, LPARAM flags)
{
    if (GetCapture() || lock_locked_value[0])
        return 0;
    if (editor_is_active())
        PostMessageA(editor_hwnd, WM_TIMER, 125, 0);
    if (keys_hook_alt_up(&keys_state, vkey, (uint32_t)flags)) {
        // The key-up still clears what the hook remembers of the last key.
        keys_hook_begin(&keys_state, vkey, (uint32_t)flags, keys_layout_has_altgr, nullptr);
        return 1;
    }
    int repeat = 0;
    if (!keys_hook_begin(&keys_state, vkey, (uint32_t)flags, keys_layout_has_altgr, &repeat))
        return 0;
    const bool ctrl = down(VK_CONTROL);
    if (colour_popup_is_open()) {
        // Digits, the comma and Ctrl+K leave the popup open. Any other key closes it; Escape ends
        // there, while the rest go on to do their usual work.
        const bool keeps = (vkey >= '0' && vkey <= '9') || (vkey >= VK_NUMPAD0 && vkey <= VK_NUMPAD9) ||
                           vkey == VK_OEM_COMMA || (vkey == 'K' && ctrl);
        if (!keeps) {
            colour_popup_close();
            if (vkey == VK_ESCAPE)
                return 1;
        }
    }
    HWND focus = GetFocus();
    Window *w = focused_window(focus);
    if ((uint32_t)flags & KEYS_FLAG_ALT) {
        const int taken = alt_key(vkey, w, focus, repeat, flags);
        // Without this mark the coming release of Alt would reach the window alone and activate
        // its menu bar.
        if (taken)
            keys_hook_took(&keys_state, (uint32_t)flags);
        return taken;
    }
    return plain_key(vkey, w, focus, repeat);
}

LRESULT CALLBACK keyboard_hook_proc(int code, WPARAM vkey, LPARAM flags)
{
    // Codes other than HC_ACTION are passed on undecided: with HC_NOREMOVE the message stays in
    // the queue, and the same key would otherwise be handled twice. Returning 1 keeps the key from
    // the window.
    if (code == HC_ACTION && keyboard_hook_decide((int)vkey, flags))
        return 1;
    return CallNextHookEx(nullptr, code, vkey, flags);
}

LRESULT CALLBACK message_hook_proc(int code, WPARAM removal, LPARAM lparam)
{
    MSG *m = (MSG *)lparam;
    // A message that is merely peeked at comes by again later, so it is acted on when it is
    // removed. Changes made to *m take effect when the message is dispatched.
    if (code == HC_ACTION && removal == PM_REMOVE && m) {
        // Wheel messages arrive for the window with the focus; rewriting m->hwnd sends them to the
        // one under the pointer instead.
        if (m->message == WM_MOUSEWHEEL || (app_msg_wheel && m->message == app_msg_wheel)) {
            POINT pt;
            GetCursorPos(&pt);
            HWND under = WindowFromPoint(pt);
            if (under) {
                if (switchbar_hwnd && (under == switchbar_hwnd || IsChild(switchbar_hwnd, under))) {
                    m->hwnd = switchbar_hwnd;
                } else if (treebar_tree_hwnd && (under == treebar_tree_hwnd || IsChild(treebar_tree_hwnd, under))) {
                    m->hwnd = treebar_tree_hwnd;
                } else if (Window *w = win_find_by_hwnd(win_find_owner(under))) {
                    // The pane, the list or else the edit box gets the message; their subclass
                    // procedures pass it to ui_mouse_wheel for the owning window.
                    HWND target = w->paneHwnd ? w->paneHwnd : w->listHwnd ? w->listHwnd : w->editHwnd;
                    if (target)
                        m->hwnd = target;
                }
            }
        } else if (m->message == WM_MOUSEMOVE) {
            for (ScriptDialog *d = script_dialogs; d; d = d->next)
                if (d->hwnd && m->hwnd != d->hwnd && IsChild(d->hwnd, m->hwnd)) {
                    // The pointer is over a control, so the dialog itself would not see the move.
                    // The search ends at the first dialog that contains the control.
                    PostMessageA(d->hwnd, 0x8059, 0, 0);
                    break;
                }
        } else if ((m->message == WM_RBUTTONDOWN || m->message == WM_RBUTTONUP) && !(m->wParam & MK_LBUTTON) &&
                   treebar_tree_hwnd && m->hwnd == treebar_tree_hwnd && treebar_hwnd) {
            POINT pt;
            GetCursorPos(&pt);
            // The treebar gets the original message number in wParam and the pointer's position in
            // screen coordinates.
            PostMessageA(treebar_hwnd, 0x8062, m->message, MAKELPARAM(pt.x, pt.y));
        }
    }
    return CallNextHookEx(nullptr, code, removal, lparam);
}

// ---- Function-key aliases --------------------------------------------------------------------

int fkey_run_alias(const char *name)
{
    TextLine *alias = alias_find_key(name);
    if (!alias)
        return 0;
    const char *p = alias->text ? alias->text : "";
    while (*p == ' ')
        p++;
    // The text may begin with the alias command or directly with the name: "alias -l F5 say hi"
    // and "F5 say hi" both leave "say hi" as the body.
    if (!_strnicmp(p, "alias ", 6)) {
        p += 6;
        while (*p == ' ')
            p++;
        if (!_strnicmp(p, "-l ", 3))
            p += 3;
        while (*p == ' ')
            p++;
    }
    // Past the alias name and its blanks lies the body.
    while (*p && *p != ' ')
        p++;
    while (*p == ' ')
        p++;
    if (!*p) {
        sound_error_beep(1);
        return 1;
    }
    // The body is copied, so the text being run stays intact even if the script changes its own
    // alias.
    std::string body = p;
    HWND target = win_get_active_hwnd();
    Window *w = win_find_by_hwnd(target);
    // When the active window is not one the program keeps a record of, the current connection's
    // status window takes its place.
    if (!w) {
        ServerConnection *c = conn_get_current();
        w = c && conn_is_valid(c) ? win_find_by_hwnd(c->status_window) : nullptr;
    }
    if (!w || !conn_is_valid(w->connection)) {
        sound_error_beep(1);
        return 1;
    }
    ServerConnection *conn = w->connection;
    char params[BUF_LINE] = "";
    if (w->kind == WIN_KIND_CHANNEL && w->listHwnd && w->hwnd != conn->status_window) {
        std::vector<std::string> rows = list_rows(w->listHwnd);
        std::vector<const char *> selected;
        // The pointers stay valid because rows is complete by now and outlives the join below,
        // which also takes the body's length so that both fit on one line.
        for (int i = 0; i < (int)rows.size(); i++)
            if (SendMessageA(w->listHwnd, LB_GETSEL, i, 0) > 0)
                selected.push_back(rows[i].c_str());
        keys_fkey_join_nicks(selected.data(), (int)selected.size(), conn->prefix_symbols, (int)body.size(), params,
                             sizeof params);
    } else if (w->kind == WIN_KIND_QUERY && w->subtype == 2) {
        TextLine *list = conn->recent_targets[0];
        if (list)
            buf_copy(params, list->prev->text);
    } else if (w->kind == WIN_KIND_QUERY) {
        // Whatever follows the first blank in the name is the parameter: "chat bob" gives "bob",
        // and a name without a blank is used whole.
        const char *blank = std::strchr(w->name, ' ');
        buf_copy(params, blank ? blank + 1 : w->name);
    }
    HWND h = w->hwnd;
    HWND focus_before = GetFocus();
    script_run_block(h, alias, body.c_str(), params, 1, nullptr, conn);
    // The script may have closed the window, so the record is looked up again by its handle.
    w = win_find_by_hwnd(h);
    if (w && w->kind == WIN_KIND_CHANNEL && GetFocus() == focus_before && focus_before &&
        (focus_before == w->editHwnd || focus_before == w->edit2Hwnd || focus_before == w->listHwnd))
        SetFocus(focus_before);
    return 1;
}
