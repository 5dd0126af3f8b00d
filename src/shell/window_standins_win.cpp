// Stand-ins of the services in shell/winservices.h until their own code is written. The
// subclass procedures pass every message on to the control's own procedure (the pane
// paints the window's text), so that windows work; the others note their call and give
// the neutral answer.
#include <windows.h>

#include "core/standin.h"
#include "display/paint.h"
#include "shell/window.h"
#include "shell/winservices.h"

namespace {

Window *owner_record(HWND control)
{
    return win_find_by_hwnd(GetParent(control));
}

LRESULT pass_on(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return proc ? CallWindowProcA(proc, window, message, wparam, lparam) : DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

LRESULT CALLBACK pane_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    Window *w = owner_record(window);
    if (!w)
        return DefWindowProcA(window, message, wparam, lparam);
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT text = w->textRect;
        win_paint_lines(w, dc, text.left, text.top, text.right, text.bottom);
        EndPaint(window, &ps);
        return 0;
    }
    if (message == WM_ERASEBKGND)
        return 1;
    if (message == WM_VSCROLL)
        return SendMessageA(w->hwnd, message, wparam, lparam);
    return pass_on(w->paneProc, window, message, wparam, lparam);
}

LRESULT CALLBACK edit_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    Window *w = owner_record(window);
    if (!w)
        return DefWindowProcA(window, message, wparam, lparam);
    WNDPROC proc = window == w->edit2Hwnd ? w->edit2Proc : w->editProc;
    if (message == WM_SETFOCUS)
        w->lastFocus = window;
    return pass_on(proc, window, message, wparam, lparam);
}

LRESULT CALLBACK listbox_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    Window *w = owner_record(window);
    if (!w)
        return DefWindowProcA(window, message, wparam, lparam);
    if (message == WM_SETFOCUS)
        w->lastFocus = window;
    return pass_on(w->listProc, window, message, wparam, lparam);
}

int key_handle(Window *window, UINT message, WPARAM vkey, LPARAM flags, int source, HWND control)
{
    char detail[48];
    wsprintfA(detail, "key %u source %d", (unsigned)vkey, source);
    standin_note("key_handle", detail);
    return 1;
}

int key_dispatch(Window *window, UINT message, WPARAM vkey, LPARAM flags, int source)
{
    char detail[48];
    wsprintfA(detail, "key %u source %d", (unsigned)vkey, source);
    standin_note("key_dispatch", detail);
    return 1;
}

int win_on_mouse_move(HWND window, WPARAM keys, LPARAM position)
{
    return 0;
}

int win_on_lbutton_down(HWND window, WPARAM keys, LPARAM position)
{
    standin_called("win_on_lbutton_down");
    return 0;
}

int win_on_lbutton_up(HWND window, LPARAM position)
{
    standin_called("win_on_lbutton_up");
    return 0;
}

int win_on_text_dblclick(HWND window, LPARAM position)
{
    standin_called("win_on_text_dblclick");
    return 0;
}

int win_on_listbox_dblclick(HWND window)
{
    standin_called("win_on_listbox_dblclick");
    return 0;
}

int custom_on_listbox_click(HWND window)
{
    standin_called("custom_on_listbox_click");
    return 0;
}

int win_show_popup(HWND window, LPARAM position, int source)
{
    standin_called("win_show_popup");
    return 0;
}

int fkey_run_alias(const char *name)
{
    standin_note("fkey_run_alias", name ? name : "");
    return 0;
}

void tray_restore_frame()
{
    standin_called("tray_restore_frame");
}

void tabcomp_complete(HWND window)
{
    standin_called("tabcomp_complete");
}

void tabcomp_reset(ServerConnection *conn)
{
    standin_called("tabcomp_reset");
}

int editbox_submit(HWND window, HWND edit, int flags, int key_state)
{
    standin_called("editbox_submit");
    return 0;
}

void editbox_history_stash(HWND window)
{
    standin_called("editbox_history_stash");
}

void editbox_history_prev(HWND window)
{
    standin_called("editbox_history_prev");
}

void editbox_history_next(HWND window)
{
    standin_called("editbox_history_next");
}

