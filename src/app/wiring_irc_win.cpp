// The IRC engine's system record on Windows: Windows Sockets 1.1 with window-message
// notification, asynchronous host lookups and frame timers, and the program's windows. Built
// here, above the engine, since its window steps reach the frame, the windows and their bars;
// the start-up wiring installs it.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>

#include "core/process.h"
#include "display/editctl.h"
#include "irc/engine.h"
#include "net/netseam.h"
#include "net/ports.h"
#include "app/childwin.h"
#include "app/services.h"
#include "app/winlayout.h"
#include "app/winopts.h"
#include "app/wiring_records.h"
#include "win/window.h"

namespace {

// Gives the IRC engine its timers, sockets, host lookups and window steps as plain functions
// gathered in one table. Socket notices and timers are bound to the frame window, so the frame
// must exist before they are used. A connection opens a socket, asks for its events, which makes
// it non-blocking, and then connects, with the outcome arriving later as a message. The window
// functions take either a Window or a bare handle, and several check that the handle is still
// alive before touching it.
void CALLBACK connect_timer_proc(HWND, UINT, UINT_PTR id, DWORD)
{
    server_connect_timer(id);
}

int set_timer(UINT_PTR id, UINT ms, int connect_timer)
{
    // Without a callback the tick reaches the frame as WM_TIMER; a connect timer goes to
    // connect_timer_proc instead. Both kinds share the frame's ids, so setting an id already in
    // use replaces that timer.
    return SetTimer(app_frame_hwnd, id, ms, connect_timer ? connect_timer_proc : nullptr) != 0;
}

void kill_timer(UINT_PTR id)
{
    KillTimer(app_frame_hwnd, id);
}

int queue_waiting()
{
    // The high word tells what is in the queue now; the low word tells only what was added since
    // the last check.
    return HIWORD(GetQueueStatus(QS_ALLINPUT)) != 0;
}

int key_down(int vk)
{
    // The top bit means held down; the lowest bit is the toggle state and is ignored.
    return (GetKeyState(vk) & 0x8000) != 0;
}

int host_name(char *out, int size)
{
    if (gethostname(out, size) != 0) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

HANDLE lookup_start(UINT message, const char *host, char *buffer, int size)
{
    return net_system_seam()->lookup_name(message, host, buffer, size);
}

void lookup_cancel(HANDLE task)
{
    net_system_seam()->lookup_cancel(task);
}

int lookup_result(const char *buffer, char *official, int official_size, uint32_t *addresses, int max)
{
    return net_system_seam()->lookup_result(buffer, official, official_size, addresses, max);
}

// The server link takes its local port from the range of other sockets and its address
// from the bind setting.
intptr_t socket_open()
{
    return net_open_port_in_range(net_range_first(), net_range_last(), nullptr, NET_KIND_CLIENT, 0, 0);
}

int set_keepalive(intptr_t sock)
{
    BOOL on = TRUE;
    // Returns 0 on success, the reverse of set_timer.
    return setsockopt((SOCKET)sock, SOL_SOCKET, SO_KEEPALIVE, (const char *)&on, sizeof on);
}

int select_events(intptr_t sock, UINT message, long events)
{
    // A new call for the same socket replaces the earlier message and event set, so events must
    // name everything still wanted.
    return WSAAsyncSelect((SOCKET)sock, app_frame_hwnd, message, events);
}

int connect_to(intptr_t sock, uint32_t ip, int port)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    // The port is turned into network order here, 6667 (0x1A0B) becoming the bytes 1A 0B, while ip
    // must already be in that order.
    a.sin_port = htons((u_short)port);
    a.sin_addr.s_addr = ip;
    if (connect((SOCKET)sock, (const sockaddr *)&a, sizeof a) == 0)
        return 0;
    int e = WSAGetLastError();
    // On a non-blocking socket this error means the connection is under way, so it counts as
    // success; other errors are returned as their code.
    return e == WSAEWOULDBLOCK ? 0 : e;
}

int send_bytes(intptr_t sock, const char *data, int length)
{
    int n = send((SOCKET)sock, data, length, 0);
    // A full send buffer also gives -1, so last_error must be read before another socket call. A
    // positive count may be less than length, and the rest is then still to be sent.
    return n == SOCKET_ERROR ? -1 : n;
}

int recv_bytes(intptr_t sock, char *buffer, int size)
{
    int n = recv((SOCKET)sock, buffer, size, 0);
    // 0 is not an error: the other side has closed its sending half.
    return n == SOCKET_ERROR ? -1 : n;
}

int last_error()
{
    return WSAGetLastError();
}

void close_socket(intptr_t sock)
{
    // Ending the sending half first tells the peer that no more data follows, before the handle is
    // given up.
    shutdown((SOCKET)sock, SD_SEND);
    closesocket((SOCKET)sock);
}

void set_caption(Window *window, const char *caption)
{
    char current[BUF_LINE];
    current[0] = 0;
    if (window->hwnd)
        GetWindowTextA(window->hwnd, current, sizeof current);
    // The text is set only when it differs, which spares the title bar needless redrawing.
    if (strcmp(current, caption) != 0)
        SetWindowTextA(window->hwnd, caption);
    if (window->kind == WIN_KIND_STATUS)
        win_update_state_icon(window);
    switchbar_redraw(nullptr);
}

void offer_command(HWND edit, const char *text)
{
    // Selects everything, so the offered text replaces what was typed; the caret then goes to the
    // end.
    edit_set_selection(edit, EDIT_KIND_DETECT, 0, -1);
    edit_replace_selection(edit, EDIT_KIND_DETECT, text);
    edit_set_selection(edit, EDIT_KIND_DETECT, EDIT_POS_END, EDIT_POS_END);
}

void window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, int send)
{
    if (!IsWindow(window))
        return;
    // A sent message is handled before this returns. A posted one is handled later, so anything
    // its parameters point to must live until then.
    if (send)
        SendMessageA(window, message, wparam, lparam);
    else
        PostMessageA(window, message, wparam, lparam);
}

void activate_window(HWND window, int flags)
{
    win_activate_child(window, flags);
}

void minimize_window(HWND window)
{
    win_minimize(window, 1);
}

void focus_edit(Window *window)
{
    if (window->editHwnd && IsWindow(window->editHwnd))
        SetFocus(window->editHwnd);
}

HCURSOR wait_cursor_before;
int wait_cursor_depth;

void wait_cursor(int on)
{
    if (on) {
        HCURSOR before = SetCursor(LoadCursor(nullptr, IDC_WAIT));
        // Only the outermost call keeps the old cursor. With two nested calls the depth goes 1, 2,
        // 1, 0, and the cursor comes back at 0; an off call too many is ignored.
        if (wait_cursor_depth++ == 0)
            wait_cursor_before = before;
    } else if (wait_cursor_depth > 0 && --wait_cursor_depth == 0) {
        SetCursor(wait_cursor_before);
    }
}

void list_window_steps(Window *window, int steps)
{
    HWND hwnd = window->hwnd;
    if (steps & LIST_WIN_SCROLL) {
        window->scrollPos = 0;
        win_update_scroll_range(window, 0);
    }
    if (steps & LIST_WIN_EXTENT)
        listbox_update_extent(hwnd, 32920, 2);
    if (steps & LIST_WIN_ATTENTION)
        win_mark_attention(hwnd);
    // Activates again only a window that is already the active one in an active program, so the
    // focus is not taken from elsewhere.
    if ((steps & LIST_WIN_REACTIVATE) && win_program_active() && win_get_active_hwnd() == hwnd)
        win_activate(hwnd);
    // The lookup confirms that the handle still belongs to this Window before its children are
    // laid out.
    if ((steps & LIST_WIN_LAYOUT) && win_find_by_hwnd(hwnd) == window)
        win_layout_children(window, WIN_LAYOUT_AGAIN);
    // The mark is cleared only while the window is minimised or hidden.
    if ((steps & LIST_WIN_UNMARK_HIDDEN) && (IsIconic(hwnd) || !IsWindowVisible(hwnd))) {
        window->activity = 0;
        switchbar_redraw(nullptr);
    }
    if ((steps & LIST_WIN_FOCUS) && window->listHwnd && IsWindow(window->listHwnd))
        SetFocus(window->listHwnd);
    if ((steps & LIST_WIN_NICK_COLUMN) && win_find_by_hwnd(hwnd) == window) {
        // The width is stored before the extent is updated and the list redrawn, so both follow
        // the new column.
        window->listColumnWidth = listbox_nick_column_width(window);
        listbox_update_extent(hwnd, 32920, 2);
        if (window->listHwnd)
            InvalidateRect(window->listHwnd, nullptr, TRUE);
    }
}

void set_list_rows(Window *window, TextLine *rows, int max_tag)
{
    HWND list = window ? window->listHwnd : nullptr;
    if (!list || !IsWindow(list))
        return;
    // Emptying the list loses the scroll position and caret, so both are read first.
    LRESULT top = SendMessageA(list, LB_GETTOPINDEX, 0, 0);
    LRESULT caret = SendMessageA(list, LB_GETCARETINDEX, 0, 0);
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    // Rows tagged above max_tag are left out: with max_tag 1, a row tagged 2 is skipped.
    for (TextLine *r = rows; r; r = r->next)
        if (r->tag <= max_tag)
            SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)r->text);
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    // An old position is restored only if it still exists: top row 40 in a list now 30 long is
    // dropped.
    if (top > 0 && top < count)
        SendMessageA(list, LB_SETTOPINDEX, (WPARAM)top, 0);
    if (caret >= 0 && caret < count)
        SendMessageA(list, LB_SETCARETINDEX, (WPARAM)caret, 0);
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    // Nothing was drawn while redraw was off, so the whole list is marked for painting.
    InvalidateRect(list, nullptr, TRUE);
}

Window *create_window(const char *name, int kind, int subtype, ServerConnection *conn)
{
    HWND hwnd = win_create(name, kind, subtype, 0, conn, nullptr);
    return hwnd ? win_find_by_hwnd(hwnd) : nullptr;
}

HWND create_status_window(ServerConnection *conn)
{
    // The handle comes back through the last argument, and stays null if win_create does not set
    // it.
    HWND window = nullptr;
    win_create("Status Window", 0, 0, 0, conn, &window);
    return window;
}

}  // namespace

const IrcSeam *wiring_irc_record()
{
    static IrcSeam seam;
    static int filled = 0;
    // The table is filled on the first call only; later calls return the same one. Being static it
    // starts as zeros, so a slot not set here or by the services stays null.
    if (!filled) {
        wiring_irc_fill_services(&seam);
        seam.set_timer = set_timer;
        seam.kill_timer = kill_timer;
        seam.queue_waiting = queue_waiting;
        seam.key_down = key_down;
        seam.host_name = host_name;
        seam.lookup_start = lookup_start;
        seam.lookup_cancel = lookup_cancel;
        seam.lookup_result = lookup_result;
        seam.socket_open = socket_open;
        seam.set_keepalive = set_keepalive;
        seam.select = select_events;
        seam.connect = connect_to;
        seam.send = send_bytes;
        seam.recv = recv_bytes;
        seam.last_error = last_error;
        seam.close = close_socket;
        seam.create_status_window = create_status_window;
        seam.create_window = create_window;
        seam.set_caption = set_caption;
        seam.offer_command = offer_command;
        seam.window_message = window_message;
        seam.activate_window = activate_window;
        seam.minimize_window = minimize_window;
        seam.program_active = win_program_active;
        seam.focus_edit = focus_edit;
        seam.wait_cursor = wait_cursor;
        seam.list_window_steps = list_window_steps;
        seam.set_list_rows = set_list_rows;
        filled = 1;
    }
    return &seam;
}
