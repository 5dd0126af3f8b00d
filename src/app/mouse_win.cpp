// Mouse clicks in windows: double-click commands, list double clicks, right-click popups,
// and the press, release, move and leave events of picture windows.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/options.h"
#include "core/resstr.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "display/nicklist.h"
#include "display/services.h"
#include "win/textsel_state.h"
#include "events/popups.h"
#include "events/services.h"
#include "irc/services.h"
#include "script/services.h"
#include "app/app.h"
#include "app/clicks.h"
#include "app/frame.h"
#include "app/dock.h"
#include "app/mouse.h"
#include "app/services.h"
#include "win/window.h"
#include "app/winservices.h"

// Turns mouse messages into click commands, popup menus, hotlink actions, text selection and
// picture-window events. A press records its point and the window where a selection may start,
// moves either drag that selection or report to a picture window, and the release ends the
// selection or fires the closing events. Commands and event lines run through a replaceable seam,
// and scripts run there may close windows, so handlers look a window up again by its handle before
// touching its record. The event position and texts are shared globals, set around an event and
// put back after it.
int mouse_event_x = -1, mouse_event_y = -1;
int mouse_event_keys;
char mouse_event_window[BUF_NAME];
char mouse_event_kind[BUF_NAME];

HWND mouse_select_window;
int mouse_press_x, mouse_press_y;
int mouse_move_count;
int mouse_drag_threshold = 2;
int mouse_press_at_end;

namespace {

// Last reported screen position of mouse events, to suppress repeats.
POINT mouse_last_reported = {-1, -1};
// The picture window tracked for "leave" and the buttons held at its last move.
HWND mouse_tracked;
int mouse_tracked_buttons;
// The event's "$1" text of a menu event.
char mouse_event_text[BUF_LINE];

int mouse_run_command_system(HWND window, const char *command, const char *args, int mode, ServerConnection *conn)
{
    return script_run_command(window, command, args, mode, nullptr, nullptr, conn);
}

int mouse_run_block_system(HWND window, TextLine *line, const char *args, ScriptFile *file, ServerConnection *conn)
{
    return script_run_block(window, line, line ? line->text : "", args, 1, file, conn);
}

const MouseSeam mouse_system_seam = {mouse_run_command_system, mouse_run_block_system};
// This pointer is not null at any time: mouse_set_seam swaps null for the system's seam, so
// callers use it without a check.
const MouseSeam *mouse_seam_now = &mouse_system_seam;

void mouse_beep() { sound_error_beep(0); }

// 1 while a popup menu is being tracked.
int mouse_menu_is_open()
{
    // "#32768" is the system's own window class for popup menus.
    HWND menu = FindWindowA("#32768", nullptr);
    return menu && IsWindowVisible(menu);
}

int mouse_is_picture(const Window *w) { return w && w->kind == WIN_KIND_CUSTOM && w->isPicture; }

void mouse_reset_position()
{
    mouse_event_x = -1;
    mouse_event_y = -1;
}

// The event position from client coordinates of the window.
void mouse_set_from_client(HWND window, LPARAM position)
{
    // The halves are cast to short because client coordinates can be negative, left of or above
    // the window: a low word of 0xFFFF means -1, not 65535.
    POINT pt = {(short)LOWORD(position), (short)HIWORD(position)};
    ClientToScreen(window, &pt);
    input_set_mouse_pos(MAKELPARAM(pt.x, pt.y));
    mouse_get_key_state(&mouse_event_keys);
}

// Runs a click command in the window with its connection; the window may be gone after.
int mouse_run(HWND window, const char *command, const char *args, int mode, ServerConnection *conn)
{
    return mouse_seam_now->run_command(window, command, args, mode, conn);
}

int mouse_shift_held() { return GetKeyState(VK_SHIFT) < 0; }

// The caret row of a list box, or -1.
int mouse_caret_row(HWND list)
{
    if (!list)
        return -1;
    // The caret is checked against the row count because an empty list can still report caret 0.
    // With no rows, 0 < 0 fails and the result is -1, as it is for LB_ERR.
    int caret = (int)SendMessageA(list, LB_GETCARETINDEX, 0, 0);
    int count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    return caret >= 0 && caret < count ? caret : -1;
}

// The text of a list box row into out (a line buffer); 0 when there is none.
int mouse_row_text(HWND list, int row, char (&out)[BUF_LINE])
{
    // The buffer is emptied first, so a caller that gets 0 back holds an empty string and not an
    // earlier row.
    buf_clear(out);
    if (row < 0)
        return 0;
    // An owner-drawn list without strings (the channels list) keeps each row's text as its
    // item data.
    LONG style = GetWindowLongA(list, GWL_STYLE);
    // Without LBS_HASSTRINGS an owner-drawn list box has no text to return, so LB_GETTEXT would
    // give the item data and not a string. The data is read as a pointer to text; null and LB_ERR
    // count as no row.
    if ((style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) && !(style & LBS_HASSTRINGS)) {
        LRESULT data = SendMessageA(list, LB_GETITEMDATA, row, 0);
        if (!data || data == LB_ERR)
            return 0;
        buf_copy(out, (const char *)data);
        return 1;
    }
    int len = (int)SendMessageA(list, LB_GETTEXTLEN, row, 0);
    // LB_GETTEXT takes no buffer size, so the length is checked beforehand. A text exactly as long
    // as the buffer is refused too, since its ending zero would not fit.
    if (len == LB_ERR || len >= (int)sizeof out)
        return 0;
    SendMessageA(list, LB_GETTEXT, row, (LPARAM)out);
    return 1;
}

// The selected row of a list box (single or multiple selection), or -1.
int mouse_selected_row(HWND list)
{
    if (!list)
        return -1;
    LONG style = GetWindowLongA(list, GWL_STYLE);
    // With several rows selected the caret row wins if it is itself selected; otherwise the first
    // selected row is taken. Asking LB_GETSELITEMS for one item returns 1 when there is a
    // selection and 0 when there is none.
    if (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
        int caret = mouse_caret_row(list);
        if (caret >= 0 && SendMessageA(list, LB_GETSEL, caret, 0) > 0)
            return caret;
        int row = -1;
        return SendMessageA(list, LB_GETSELITEMS, 1, (LPARAM)&row) == 1 ? row : -1;
    }
    int row = (int)SendMessageA(list, LB_GETCURSEL, 0, 0);
    return row == LB_ERR ? -1 : row;
}

// The listed window with a live connection, else a beep and null.
Window *mouse_live_window(HWND window)
{
    Window *w = win_find_by_hwnd(window);
    if (!w || !conn_is_valid(w->connection)) {
        mouse_beep();
        return nullptr;
    }
    return w;
}

// Runs the double-click command set for the window's kind, and returns 1 when the click was taken.
// An empty command or a kind without one beeps and returns 0. The caller must already have checked
// the connection, as mouse_live_window does.
int mouse_text_dblclick(Window *w)
{
    ServerConnection *conn = w->connection;
    const HWND h = w->hwnd;
    switch (w->kind) {
    case WIN_KIND_STATUS:
    case WIN_KIND_CHANNEL: {
        const char *command = w->kind == WIN_KIND_STATUS ? clicks_status : clicks_channel;
        if (!command[0]) {
            mouse_beep();
            return 0;
        }
        mouse_run(h, command, nullptr, 1, conn);
        return 1;
    }
    case WIN_KIND_QUERY: {
        if (!clicks_query[0]) {
            mouse_beep();
            return 0;
        }
        char nick[BUF_NAME] = "";
        if (w->subtype == 2) {
            // The list's head points back to its tail through prev, so this takes the last entry
            // without walking the list. An empty list has a null head and must be caught before
            // that step.
            TextLine *recent = conn->recent_targets[0];
            if (!recent) {
                mouse_beep();
                return 0;
            }
            buf_copy(nick, recent->prev->text);
        } else if (w->subtype == 3 || w->subtype == 4) {
            // These windows have a name with a word in front of the nick, so the text after the
            // first blank is used: "Chat bob" gives "bob". A name without a blank is used whole.
            const char *blank = std::strchr(w->name, ' ');
            buf_copy(nick, blank ? blank + 1 : w->name);
        } else {
            buf_copy(nick, w->name);
        }
        mouse_run(h, clicks_query, nick, 1, conn);
        return 1;
    }
    case WIN_KIND_CUSTOM:
        custom_fire_menu_event(w, MOUSE_EVENT_DCLICK, -1, "custom");
        return 1;
    default:
        mouse_beep();
        return 0;
    }
}

}  // namespace

void mouse_set_seam(const MouseSeam *seam) { mouse_seam_now = seam ? seam : &mouse_system_seam; }

int mouse_run_command(HWND window, const char *command, const char *args, int mode, ServerConnection *conn)
{
    return mouse_run(window, command, args, mode, conn);
}

// Collects the bits in a local and stores them in one go; a negative GetKeyState result means the
// key is down. Left button with Ctrl and nothing else gives 0x01 | 0x02 = 0x03.
void mouse_get_key_state(int *keys)
{
    int k = 0;
    if (GetKeyState(VK_LBUTTON) < 0)
        k |= 0x01;
    if (GetKeyState(VK_CONTROL) < 0)
        k |= 0x02;
    if (GetKeyState(VK_SHIFT) < 0)
        k |= 0x04;
    if (GetKeyState(VK_MENU) < 0)
        k |= 0x08;
    if (GetKeyState(VK_RBUTTON) < 0)
        k |= 0x10;
    if (GetKeyState(VK_MBUTTON) < 0)
        k |= 0x20;
    *keys = k;
}

void input_set_mouse_pos(LPARAM position)
{
    // The sign matters here as well: a monitor to the left of the main one has negative screen
    // coordinates, so a low word of 0xFFF6 must become -10.
    mouse_event_x = (short)LOWORD(position);
    mouse_event_y = (short)HIWORD(position);
}

void custom_add_click_point(Window *w, LPARAM position)
{
    if (!w)
        return;
    char point[32];
    // The point is kept as text, x 12 and y 30 as "12,30", and win_on_lbutton_up compares the
    // release with it. Both sides use the unsigned words of the packed position, so the forms
    // agree.
    snprintf(point, sizeof point, "%u,%u", (unsigned)LOWORD(position), (unsigned)HIWORD(position));
    // The returned head is stored because the first append to an empty list creates it. A null
    // result leaves the list as it was.
    if (TextLine *head = list_append(w->clicks, point, 0))
        w->clicks = head;
}

void win_focus(Window *w)
{
    if (!w || !IsWindow(w->hwnd))
        return;
    HWND focus = GetFocus();
    // When the window is active and the focus is already on it or one of its controls, nothing is
    // done, so the focus isn't pulled from the list box to the edit box.
    if (w->hwnd == win_active && focus &&
        (focus == w->hwnd || focus == w->editHwnd || focus == w->edit2Hwnd || focus == w->listHwnd))
        return;
    BringWindowToTop(w->hwnd);
    if (w->editHwnd)
        SetFocus(w->editHwnd);
    else if (w->listHwnd)
        SetFocus(w->listHwnd);
    else
        SetFocus(w->hwnd);
}

int custom_fire_menu_event(Window *w, int code, int line, const char *kind)
{
    // The record may have been freed by a script since the caller looked it up, so it is checked
    // against the live ones before a field is read.
    if (!w || !win_is_live_record(w))
        return 1;
    // A handler can cause another menu event while this one runs. Each call saves the shared texts
    // and restores them at the end, so the outer handler finds its own values again.
    char saved_window[BUF_NAME], saved_kind[BUF_NAME], saved_text[BUF_LINE];
    buf_copy(saved_window, mouse_event_window);
    buf_copy(saved_kind, mouse_event_kind);
    buf_copy(saved_text, mouse_event_text);
    // The handle and connection are copied now because the record may be gone once a handler has
    // run.
    const HWND h = w->hwnd;
    ServerConnection *conn = w->connection;
    char name[BUF_NAME];
    buf_copy(name, w->popupFile[0] ? w->popupFile : w->name);
    buf_copy(mouse_event_window, name);
    buf_copy(mouse_event_kind, kind);
    char args[32] = "";
    // Rows count from 0 here and from 1 in scripts, so row 0 is passed as "1". A negative line
    // means no row: the text stays empty and the handler gets null arguments.
    if (line >= 0)
        snprintf(args, sizeof args, "%d", line + 1);
    buf_copy(mouse_event_text, args);
    // Each remote menu section naming the window in turn, until none is left or a handler
    // closed the window.
    PopupState &st = popup_state;
    for (int occurrence = 1;; ++occurrence) {
        // The lookup leaves the event's lines in the popup state: they are taken from there,
        // and what the state held is put back.
        TextLine *held = st.commands;
        ScriptFile *held_file = st.file;
        st.commands = nullptr;
        // The lookup gets a copy of the occurrence number and changes it. A counter that isn't
        // zero afterwards ends the loop, so occurrence 3 finds nothing when the name has only two
        // sections.
        int counter = occurrence;
        popup_add_script_menus(nullptr, name, code, nullptr, &counter, h);
        TextLine *found = st.commands;
        ScriptFile *file = st.file;
        st.commands = held;
        st.file = held_file;
        if (counter) {
            // The found lines belong to this loop once they are taken out of the popup state, so
            // they are freed on both paths.
            list_free(&found);
            break;
        }
        if (found)
            mouse_seam_now->run_block(h, found, line >= 0 ? args : nullptr, file, conn_is_valid(conn) ? conn : nullptr);
        list_free(&found);
        // The pointer is compared as well as looked up: if the handler closed the window and its
        // handle now belongs to another record, the loop must stop.
        Window *again = win_find_by_hwnd(h);
        if (!again || again != w)
            break;
    }
    buf_copy(mouse_event_window, saved_window);
    buf_copy(mouse_event_kind, saved_kind);
    buf_copy(mouse_event_text, saved_text);
    return 1;
}

int win_on_text_dblclick(HWND window, LPARAM position)
{
    textsel_end();
    // Hotlinks come before the connection check, so a double click on one works in a window whose
    // connection is gone.
    if (hotlink_handle_mouse(window, position, 1))
        return 1;
    Window *w = mouse_live_window(window);
    if (!w)
        return 0;
    return mouse_text_dblclick(w);
}

int win_on_listbox_dblclick(HWND window)
{
    textsel_end();
    Window *w = mouse_live_window(window);
    if (!w)
        return 0;
    ServerConnection *conn = w->connection;
    const HWND h = w->hwnd;
    char row[BUF_LINE];
    if (w->kind == WIN_KIND_CHANNEL) {
        int caret = mouse_caret_row(w->listHwnd);
        // In the nick list the caret row must also be selected, since the caret can rest on a row
        // that isn't. Otherwise control falls through to the beep at the end.
        if (clicks_nicklist[0] && caret >= 0 && SendMessageA(w->listHwnd, LB_GETSEL, caret, 0) > 0 &&
            mouse_row_text(w->listHwnd, caret, row)) {
            const char *nick = clicks_row_nick(row, conn->prefix_symbols);
            // A row that is only prefixes runs nothing, and the click is still taken.
            if (nick[0])
                mouse_run(h, clicks_nicklist, nick, 1, conn);
            return 1;
        }
    } else if (w->kind == WIN_KIND_CHANLIST) {
        if (mouse_row_text(w->listHwnd, mouse_selected_row(w->listHwnd), row)) {
            char channel[BUF_NAME];
            if (!clicks_chanlist_channel(row, conn->chantypes_text, channel, sizeof channel)) {
                mouse_beep();
                return 0;
            }
            // A channel that isn't allowed still counts as a handled click: 1 is returned without
            // a beep and no join runs.
            if (!lock_channel_allowed(channel, 1, conn))
                return 1;
            char command[BUF_LINE];
            // Holding Shift adds the -n switch, so "#chat" becomes "/join -n #chat". The command
            // runs in the connection's status window, not in the list.
            snprintf(command, sizeof command, mouse_shift_held() ? "/join -n %s" : "/join %s", channel);
            // Typed-input rules: a name from a server reply is never evaluated.
            mouse_run(conn->status_window, command, nullptr, 0, conn);
            return 1;
        }
    } else if (w->kind == WIN_KIND_URLS) {
        if (mouse_selected_row(w->listHwnd) >= 0) {
            // The command is posted, not sent, so this handler has returned before the frame acts
            // on it.
            PostMessageA(app_frame_hwnd, WM_COMMAND, 7005, 0);
            return 1;
        }
    } else if (w->kind == WIN_KIND_NOTIFY) {
        int selected = mouse_selected_row(w->listHwnd);
        if (mouse_row_text(w->listHwnd, selected, row)) {
            ServerConnection *owner = nullptr;
            // The notify list can hold rows of several connections, so the command runs on the
            // row's own one. The window's connection steps in when that one is no longer valid.
            if (notify_entry_of_row(selected, &owner)) {
                if (!conn_is_valid(owner))
                    owner = conn;
                // Only the first word of the row is the argument, so the row is cut at its first
                // blank: "bob away" passes "bob".
                char *blank = std::strchr(row, ' ');
                if (blank)
                    *blank = 0;
                if (clicks_notify[0])
                    mouse_run(owner->status_window, clicks_notify, row, 1, owner);
                return 1;
            }
        }
    } else if (w->kind == WIN_KIND_LINKS) {
        if (mouse_row_text(w->listHwnd, mouse_selected_row(w->listHwnd), row)) {
            links_connect_from_line(row, conn);
            return 1;
        }
    } else if (w->kind == WIN_KIND_CUSTOM) {
        int caret = mouse_caret_row(w->listHwnd);
        if (caret >= 0) {
            custom_fire_menu_event(w, MOUSE_EVENT_DCLICK, caret, "custom");
            return 1;
        }
    }
    // Reached when the kind has no list action or no usable row was found.
    mouse_beep();
    return 0;
}

int custom_on_listbox_click(HWND window)
{
    Window *w = win_find_by_hwnd(window);
    if (!w || w->kind != WIN_KIND_CUSTOM)
        return 0;
    int caret = mouse_caret_row(w->listHwnd);
    if (caret < 0)
        return 0;
    return custom_fire_menu_event(w, MOUSE_EVENT_LBCLICK, caret, "custom");
}

void win_listbox_rclick_select(HWND listbox)
{
    Window *w = win_find_by_hwnd(GetParent(listbox));
    if (!w || w->listHwnd != listbox)
        return;
    POINT pt;
    GetCursorPos(&pt);
    // The pointer may be elsewhere, for example when the menu was asked for from the keyboard. The
    // selection is then left alone.
    if (WindowFromPoint(pt) != listbox)
        return;
    SetFocus(listbox);
    ScreenToClient(w->hwnd, &pt);
    int height = (int)SendMessageA(listbox, LB_GETITEMHEIGHT, 0, 0);
    if (height <= 0)
        return;
    int row = (int)SendMessageA(listbox, LB_GETTOPINDEX, 0, 0) + pt.y / height;
    int count = (int)SendMessageA(listbox, LB_GETCOUNT, 0, 0);
    LONG style = GetWindowLongA(listbox, GWL_STYLE);
    const bool multiple = (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
    // A click below the last row clears the selection, so the popup doesn't act on a row the user
    // didn't point at.
    if (row >= count) {
        if (multiple)
            SendMessageA(listbox, LB_SETSEL, FALSE, -1);
        else
            SendMessageA(listbox, LB_SETCURSEL, (WPARAM)-1, 0);
        return;
    }
    // A row that is already selected keeps the whole selection and only takes the caret, so a
    // right click inside several chosen nicks still acts on them all.
    if (SendMessageA(listbox, LB_GETSEL, row, 0) > 0) {
        SendMessageA(listbox, LB_SETCARETINDEX, row, 0);
        return;
    }
    if (multiple) {
        SendMessageA(listbox, LB_SETSEL, FALSE, -1);
        SendMessageA(listbox, LB_SETSEL, TRUE, row);
        SendMessageA(listbox, LB_SETCARETINDEX, row, 0);
    } else {
        SendMessageA(listbox, LB_SETCURSEL, row, 0);
    }
}

// Source 0 shows the popup for a click in the window, source 1 only offers the click to hotlinks
// and then returns 0, and source 2 builds the treebar variants. A position of 0 with sources 0 and
// 1 means no point is known, and the list is assumed if the window has one. Returns 1 when the
// click was used.
int win_show_popup(HWND window, LPARAM position, int source)
{
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return 0;
    win_focus(w);
    // Moving the focus can run scripts that free the record, so it is checked before its handle is
    // read.
    if (!win_is_live_record(w))
        return 0;
    const HWND h = w->hwnd;
    bool on_list = false;
    if (source == 0 || source == 1) {
        textsel_end();
        if (position) {
            POINT pt = {(short)LOWORD(position), (short)HIWORD(position)};
            HWND under = ChildWindowFromPointEx(h, pt, CWP_SKIPINVISIBLE);
            // Only the list and the text area take part. A point over another child, such as the
            // edit box, returns 0 and shows nothing.
            if (under && under == w->listHwnd)
                on_list = true;
            else if (!(under && (under == w->paneHwnd || (!w->paneHwnd && under == h))))
                return 0;
        } else {
            on_list = w->listHwnd != nullptr;
        }
        if (w->kind == WIN_KIND_STATUS || w->kind == WIN_KIND_CHANNEL || w->kind == WIN_KIND_QUERY ||
            w->kind == WIN_KIND_FINGER || w->kind == WIN_KIND_CUSTOM) {
            if (!on_list && hotlink_handle_mouse(h, position, source == 1 ? 4 : 2))
                return 1;
        }
        if (source == 1)
            return 0;
        // The hotlink call can run scripts too, so the window is looked up again before its kind
        // is read.
        w = win_find_by_hwnd(h);
        if (!w)
            return 0;
    }
    const bool tree = source == 2;
    const HWND owner = tree && treebar_tree_hwnd ? treebar_tree_hwnd : h;
    int shown = 0;
    switch (w->kind) {
    case WIN_KIND_STATUS:
        popup_make_status(h, tree ? "status treebar" : "status");
        shown = popup_show(owner, 0, position);
        break;
    case WIN_KIND_CHANNEL:
        if (on_list && !tree) {
            popup_make_nicklist(h, "nicklist", nullptr);
            shown = popup_show(owner, 3, position);
            break;
        }
        popup_make_channel(h, 0, tree ? "channel treebar" : "channel", nullptr);
        shown = popup_show(owner, 1, position);
        // If the channel popup showed nothing, the status popup is tried under the channel's kind
        // name, provided the window still exists.
        if (!shown && win_find_by_hwnd(h)) {
            popup_make_status(h, tree ? "channel treebar" : "channel");
            shown = popup_show(owner, 0, position);
        }
        break;
    case WIN_KIND_QUERY:
        popup_make_query(h, tree ? "query treebar" : "query", nullptr);
        shown = popup_show(owner, 2, position);
        break;
    case WIN_KIND_CHANLIST:
        if (source == 0 && !on_list)
            return 0;
        popup_make_chanlist(h, nullptr);
        shown = popup_show(owner, 4, position);
        break;
    case WIN_KIND_FINGER:
        popup_make_finger(h, nullptr);
        shown = popup_show(owner, 5, position);
        break;
    case WIN_KIND_URLS:
        if (source == 0 && !on_list)
            return 0;
        popup_make_url(0, nullptr);
        shown = popup_show(owner, 6, position);
        break;
    case WIN_KIND_NOTIFY:
        if (source == 0 && !on_list)
            return 0;
        popup_make_notify(h, 0, tree ? "notify treebar" : "notify");
        shown = popup_show(owner, 7, position);
        break;
    case WIN_KIND_LINKS:
        popup_make_links(h, nullptr);
        shown = popup_show(owner, 8, position);
        break;
    case WIN_KIND_CUSTOM: {
        const char *kind = tree ? "custom treebar" : "custom";
        popup_make_custom(h, kind);
        shown = popup_show(owner, 9, position);
        // A custom window without a popup gets the right-click event instead, with its caret row.
        // The click then counts as taken, and a window closed in the meantime ends it with 0.
        if (!shown) {
            w = win_find_by_hwnd(h);
            if (!w)
                return 0;
            custom_fire_menu_event(w, MOUSE_EVENT_RCLICK, mouse_caret_row(w->listHwnd), kind);
            return 1;
        }
        break;
    }
    default:
        mouse_beep();
        return 0;
    }
    if (!shown) {
        // Nothing was shown: the built popup's state goes, so that no menu type or hotlink
        // word of it lingers for the next script to read.
        popup_destroy_current();
        mouse_beep();
        return 0;
    }
    return 1;
}

// Fires "leave" for picture windows the pointer is no longer over, and stops the frame's timer
// once no window is marked as inside. win_on_mouse_move also calls it directly when the pointer
// enters another picture window.
void custom_check_mouse_leave()
{
    POINT pt;
    GetCursorPos(&pt);
    HWND under = WindowFromPoint(pt);
    HWND under_window = under ? win_find_owner(under) : nullptr;
    int keys = 0;
    mouse_get_key_state(&keys);
    bool restart = true;
    while (restart) {
        restart = false;
        for (Window *w = win_list; w; w = w->next) {
            if (!mouse_is_picture(w) || !w->mouseInside || w->hwnd == under_window)
                continue;
            // The mark is cleared before the event runs, so a nested check from the handler
            // doesn't fire "leave" for this window a second time.
            w->mouseInside = 0;
            const HWND h = w->hwnd;
            if (!mouse_menu_is_open()) {
                custom_fire_menu_event(w, MOUSE_EVENT_LEAVE, -1, "custom");
                mouse_reset_position();
                Window *again = win_find_by_hwnd(h);
                // When the handler closed the window, its next pointer can't be followed, so the
                // walk starts again from the head of the list.
                if (!again) {
                    restart = true;
                    break;
                }
                w = again;
            }
            // Dragging out with a button held: "leave" again on every tick until released.
            if (h == mouse_tracked && (mouse_tracked_buttons & 0x31) && (keys & 0x31))
                w->mouseInside = 1;
        }
    }
    bool any = false;
    for (Window *w = win_list; w; w = w->next)
        if (mouse_is_picture(w) && w->mouseInside)
            any = true;
    if (!any) {
        if (app_frame_hwnd)
            KillTimer(app_frame_hwnd, TIMER_CUSTOM_MOUSE);
        mouse_tracked = nullptr;
        mouse_tracked_buttons = 0;
    }
}

// The steps go from the most specific target to the least: splitters first, then the focus, then
// the picture event or the hotlink and a possible selection. Each may run scripts, hence the
// repeated lookups. Only a press that gets to the last step marks the window for selecting.
int win_on_lbutton_down(HWND window, WPARAM keys, LPARAM position)
{
    textsel_end();
    Window *w = win_find_by_hwnd(window);
    if (!w) {
        mouse_move_count = 0;
        mouse_drag_threshold = 2;
        return 1;
    }
    if (w->kind == WIN_KIND_DCC)
        return 1;
    POINT pt = {(short)LOWORD(position), (short)HIWORD(position)};
    if (editbox_drag_splitter(w, keys, pt, 0))
        return 1;
    w = win_find_by_hwnd(window);
    if (!w)
        return 1;
    if (w->kind == WIN_KIND_CHANNEL && nicklist_splitter_track(w, (int)keys, pt, 0))
        return 1;
    w = win_find_by_hwnd(window);
    if (!w)
        return 1;
    // Cleared here and set again at the very end, so a press in a picture window or on one that
    // closes can't start a selection.
    mouse_select_window = nullptr;
    mouse_move_count = 0;
    mouse_drag_threshold = clicks_drag_threshold(w->charWidth);
    mouse_press_x = pt.x;
    mouse_press_y = pt.y;
    mouse_press_at_end = w->scrollPos >= w->scrollMax;
    HWND under = ChildWindowFromPointEx(w->hwnd, pt, CWP_SKIPINVISIBLE);
    const bool on_control = under && (under == w->editHwnd || under == w->edit2Hwnd || under == w->listHwnd);
    if (!on_control) {
        // A click on the text pane forgets the control focused last, so the focus goes to the edit
        // box. Clicks elsewhere return it to that control if it still exists.
        if (under && under == w->paneHwnd && w->editHwnd)
            w->lastFocus = nullptr;
        if (w->lastFocus && IsWindow(w->lastFocus))
            SetFocus(w->lastFocus);
        else if (w->editHwnd)
            SetFocus(w->editHwnd);
        else if (w->listHwnd)
            SetFocus(w->listHwnd);
        // Focusing can activate the window, and activation runs scripts.
        w = win_find_by_hwnd(window);
        if (!w)
            return 1;
    }
    if (mouse_is_picture(w)) {
        // The point is stored before the event fires, so the handler already finds it in the list,
        // and the release has something to compare with.
        custom_add_click_point(w, position);
        mouse_set_from_client(window, position);
        custom_fire_menu_event(w, MOUSE_EVENT_SCLICK, -1, "custom");
        mouse_reset_position();
        return 1;
    }
    hotlink_handle_mouse(window, position, 3);
    if (win_find_by_hwnd(window))
        mouse_select_window = window;
    return 1;
}

int win_on_lbutton_up(HWND window, LPARAM position)
{
    Window *w = win_find_by_hwnd(window);
    if (mouse_select_window && mouse_select_window == window && w && textsel_drag_window == w) {
        // The last position is taken into the selection first, then the text is copied, and only
        // then is the selection ended; copying after textsel_end would come too late.
        textsel_track(w);
        textsel_copy(w);
        textsel_end();
        mouse_select_window = nullptr;
        hotlink_handle_mouse(window, position, 0);
        return 1;
    }
    // A selection that belongs to another window is dropped without copying.
    if (textsel_drag_window)
        textsel_end();
    mouse_select_window = nullptr;
    if (!w)
        return 1;
    if (!mouse_is_picture(w)) {
        hotlink_handle_mouse(window, position, 0);
        return 1;
    }
    mouse_set_from_client(window, position);
    custom_fire_menu_event(w, MOUSE_EVENT_UCLICK, -1, "custom");
    w = win_find_by_hwnd(window);
    if (w) {
        // The release is compared with the last stored press. Pressed at 12,30 and released at
        // 40,30, "drop" follows "uclick"; released at 12,30, only "uclick" fires. The lookup
        // before it is needed because the first handler may have closed the window.
        const TextLine *last = w->clicks ? w->clicks->prev : nullptr;
        if (!clicks_point_equals(last ? last->text : nullptr, LOWORD(position), HIWORD(position)))
            custom_fire_menu_event(w, MOUSE_EVENT_DROP, -1, "custom");
    }
    mouse_reset_position();
    return 1;
}

int win_on_mouse_move(HWND window, WPARAM keys, LPARAM position)
{
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return 0;
    if (window != win_active) {
        if (textsel_drag_window)
            textsel_end();
        return 0;
    }
    POINT pt = {(short)LOWORD(position), (short)HIWORD(position)};
    editbox_drag_splitter(w, keys, pt, 1);
    if (w->kind == WIN_KIND_CHANNEL && nicklist_splitter_track(w, (int)keys, pt, 1))
        return 1;
    if (mouse_is_picture(w)) {
        if (textsel_drag_window)
            textsel_end();
        // The window left gets its "leave" before the new one gets a move. If it is still marked
        // as inside, a button is being held in a drag out of it, and this window gets no events
        // until that ends.
        if (mouse_tracked && mouse_tracked != window) {
            custom_check_mouse_leave();
            Window *other = win_find_by_hwnd(mouse_tracked);
            if (other && other->mouseInside)
                return 1;
        }
        w = win_find_by_hwnd(window);
        if (!w)
            return 1;
        w->mouseInside = 1;
        if (app_frame_hwnd)
            SetTimer(app_frame_hwnd, TIMER_CUSTOM_MOUSE, 50, nullptr);
        POINT screen = pt;
        ClientToScreen(window, &screen);
        int held = 0;
        mouse_get_key_state(&held);
        // Windows can send a move message when the pointer hasn't moved, so the screen position is
        // compared with the last one reported. It is stored before the event fires, so a move
        // handled inside the handler at the same point isn't reported again.
        if (screen.x != mouse_last_reported.x || screen.y != mouse_last_reported.y) {
            mouse_last_reported = screen;
            input_set_mouse_pos(MAKELPARAM(screen.x, screen.y));
            mouse_event_keys = held;
            custom_fire_menu_event(w, MOUSE_EVENT_MOUSE, -1, "custom");
            mouse_reset_position();
        }
        if (win_find_by_hwnd(window)) {
            mouse_tracked = window;
            // The mask 0x31 keeps the left, right and middle buttons and drops the modifier keys:
            // left with Ctrl, 0x03, is kept as 0x01.
            mouse_tracked_buttons = held & 0x31;
        }
        return 1;
    }
    if (!(keys & MK_LBUTTON)) {
        if (textsel_drag_window)
            textsel_end();
        // An auto-hidden nick list comes back when the pointer reaches its hot zone.
        nicklist_panel_layout(w, 1);
        if (!win_find_by_hwnd(window))
            return 1;
        POINT screen = pt;
        ClientToScreen(window, &screen);
        if (screen.x != mouse_last_reported.x || screen.y != mouse_last_reported.y) {
            mouse_last_reported = screen;
            hotlink_handle_mouse(window, position, 0);
        }
        return 1;
    }
    // A held button selects text only in the window where the press was recorded, so dragging in
    // from elsewhere does nothing.
    if (mouse_select_window != window)
        return 1;
    if (textsel_drag_window != w) {
        // Small movements don't count as a drag at once. With a threshold of 2, the first and
        // second moves ask clicks_drag_started; the third skips the question and starts the
        // selection.
        if (mouse_move_count < mouse_drag_threshold) {
            ++mouse_move_count;
            if (!clicks_drag_started(mouse_move_count, pt.x - mouse_press_x, pt.y - mouse_press_y,
                                     mouse_drag_threshold))
                return 1;
        }
        mouse_move_count = mouse_drag_threshold;
        // The selection starts at the press point, not the present one, so the text passed over
        // while the moves were being counted is included.
        textsel_start(w, mouse_press_x, mouse_press_y);
        w = win_find_by_hwnd(window);
        if (!w)
            return 1;
    }
    textsel_track_to(w, pt.x, pt.y);
    return 1;
}
