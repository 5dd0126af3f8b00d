// The hand cursor shown while the pointer rests on a hotlink in a window's text.
#include <windows.h>

#include "core/text.h"
#include "app/app.h"
#include "app/services.h"
#include "win/window.h"

HWND win_hotlink_window = nullptr;
char win_hotlink_text[BUF_LINE] = "";

namespace {

HCURSOR linkcursor_hand = nullptr;
HCURSOR linkcursor_replaced = nullptr;
int linkcursor_shown = 0;

// The hotlink stays only while the pointer is still over its window's text.
int linkcursor_still_over(HWND window)
{
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return 0;
    POINT pt;
    if (!GetCursorPos(&pt))
        return 0;
    // The pane lets the pointer through to its window, so either may be under it; the point
    // must still lie on the pane, not on an edit box or the list.
    HWND under = WindowFromPoint(pt);
    if (!under || (under != w->hwnd && under != w->paneHwnd))
        return 0;
    RECT r;
    if (!w->paneHwnd)
        return 1;
    return GetWindowRect(w->paneHwnd, &r) && PtInRect(&r, pt);
}

}  // namespace

int win_update_link_cursor(int reset)
{
    if (win_hotlink_window) {
        if (reset || !linkcursor_still_over(win_hotlink_window)) {
            win_hotlink_text[0] = 0;
            win_hotlink_window = nullptr;
        }
    } else if (reset) {
        win_hotlink_text[0] = 0;
    }
    if (win_hotlink_window && win_hotlink_text[0]) {
        if (!linkcursor_hand)
            linkcursor_hand = LoadCursorA(nullptr, (LPCSTR)IDC_HAND);
        if (!linkcursor_hand)
            linkcursor_hand = LoadCursorA(app_instance_handle, MAKEINTRESOURCEA(70));
        HCURSOR before = SetCursor(linkcursor_hand);
        if (!linkcursor_shown) {
            linkcursor_replaced = before;
            linkcursor_shown = 1;
        }
        return 1;
    }
    if (!linkcursor_shown)
        return 0;
    win_hotlink_text[0] = 0;
    win_hotlink_window = nullptr;
    SetCursor(linkcursor_replaced);
    linkcursor_replaced = nullptr;
    linkcursor_hand = nullptr;
    linkcursor_shown = 0;
    return 1;
}
