// What the window records need of the window system.
#include <windows.h>

#include "win/window.h"

namespace {

// Puts the control procedures back first, then frees the GDI objects and the icon. Each released
// slot is nulled, so a second call on the same record finds nothing left to restore or delete.
void release_handles(Window *w)
{
    // Controls get their own procedures back before the record goes.
    HWND controls[4] = {w->listHwnd, w->edit2Hwnd, w->editHwnd, w->paneHwnd};
    // Paired with controls by index: procs[1] must hold the saved procedure of controls[1], here
    // edit2Proc for edit2Hwnd.
    WNDPROC *procs[4] = {&w->listProc, &w->edit2Proc, &w->editProc, &w->paneProc};
    for (int i = 0; i < 4; ++i) {
        // A control that is already destroyed is skipped, yet its saved procedure is still cleared
        // below.
        if (controls[i] && *procs[i] && IsWindow(controls[i]))
            SetWindowLongPtrA(controls[i], GWLP_WNDPROC, (LONG_PTR)*procs[i]);
        *procs[i] = nullptr;
    }
    if (w->pictureBitmap)
        DeleteObject(w->pictureBitmap);
    w->pictureBitmap = nullptr;
    if (w->bgBitmap)
        DeleteObject(w->bgBitmap);
    w->bgBitmap = nullptr;
    if (w->bgBitmap2)
        DeleteObject(w->bgBitmap2);
    w->bgBitmap2 = nullptr;
    if (w->font)
        DeleteObject(w->font);
    w->font = nullptr;
    if (w->icon)
        DestroyIcon(w->icon);
    w->icon = nullptr;
}

HWND desktop_window()
{
    return GetDesktopWindow();
}

void send_close(HWND window)
{
    if (window && IsWindow(window))
        SendMessageA(window, WM_CLOSE, 0, 0);
}

HWND parent(HWND window)
{
    return window && IsWindow(window) ? GetParent(window) : nullptr;
}

HWND dialog_item(HWND window, int id)
{
    return GetDlgItem(window, id);
}

int is_minimised(HWND window)
{
    return IsIconic(window) ? 1 : 0;
}

int is_window(HWND window)
{
    return window && IsWindow(window);
}

// UpdateWindow has the window painted before this call returns, whereas invalidate leaves the
// painting to the message loop.
void repaint(HWND window, int erase)
{
    if (!window)
        return;
    InvalidateRect(window, nullptr, erase ? TRUE : FALSE);
    UpdateWindow(window);
}

void invalidate(HWND window)
{
    if (window)
        InvalidateRect(window, nullptr, FALSE);
}

// The initialisers are positional, so their order must follow the members of WindowSystemSeam.
const WindowSystemSeam system_seam = {release_handles, desktop_window, send_close, parent,
                                      dialog_item,     is_minimised,   is_window,  repaint,
                                      invalidate};

}  // namespace

const WindowSystemSeam *window_system_seam()
{
    return &system_seam;
}
