// The switchbar's arrow buttons: press-and-hold and wheel scrolling of the bar.
#include <windows.h>

#include "app/keys.h"
#include "app/services.h"
#include "app/switcharrow.h"
#include "win/window.h"

// The two arrays are a pair by index: an arrow's handle and the procedure it had before
// subclassing are set together and cleared together.
HWND switchbar_arrows[2] = {nullptr, nullptr};
WNDPROC switchbar_arrow_procs[2] = {nullptr, nullptr};
int switchbar_first_shown = 0;
int switchbar_arrow_pressed = 0;

namespace {

int switcharrow_which(HWND arrow)
{
    // Free slots hold null, so without this test a null arrow would match an empty slot and be
    // taken for a real one.
    if (!arrow)
        return -1;
    for (int i = 0; i < 2; i++)
        if (switchbar_arrows[i] == arrow)
            return i;
    return -1;
}

int switcharrow_button_count()
{
    // Counted afresh for each scroll, since options and opened or closed groups change which
    // windows have buttons.
    int count = 0;
    for (Window *w = win_list; w; w = w->next)
        if (switchbar_has_button(w))
            count++;
    return count;
}

// Scrolls by steps (negative: towards earlier buttons) and redraws the bar when it moved.
void switcharrow_scroll(int steps)
{
    const int next = switchbar_scroll_index(switchbar_first_shown, steps, switcharrow_button_count());
    // At either end the limited index equals the current one, so a held arrow causes no further
    // redraws there.
    if (next == switchbar_first_shown)
        return;
    switchbar_first_shown = next;
    switchbar_redraw(nullptr);
}

int switcharrow_pointer_over(HWND arrow)
{
    POINT pt;
    RECT r;
    if (!GetCursorPos(&pt) || !GetWindowRect(arrow, &r))
        return 0;
    return PtInRect(&r, pt) ? 1 : 0;
}

}  // namespace

void switchbar_arrow_attach(HWND arrow, int which)
{
    if (which < 0 || which > 1)
        return;
    HWND old = switchbar_arrows[which];
    // The old procedure goes back before the slot is cleared. Otherwise a window still alive would
    // keep calling switchbar_arrow_proc, which no longer finds it and answers 0 to every message.
    // It also lets the same arrow be attached twice: the procedure read below is then its own and
    // not ours, which would call itself without end.
    if (old && switchbar_arrow_procs[which] && IsWindow(old))
        SetWindowLongPtrA(old, GWLP_WNDPROC, (LONG_PTR)switchbar_arrow_procs[which]);
    switchbar_arrows[which] = nullptr;
    switchbar_arrow_procs[which] = nullptr;
    if (!arrow)
        return;
    // Both entries are filled before the subclass goes in, because the new procedure looks them up
    // from its first message on.
    switchbar_arrow_procs[which] = (WNDPROC)GetWindowLongPtrA(arrow, GWLP_WNDPROC);
    switchbar_arrows[which] = arrow;
    SetWindowLongPtrA(arrow, GWLP_WNDPROC, (LONG_PTR)switchbar_arrow_proc);
}

LRESULT CALLBACK switchbar_arrow_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    const int which = switcharrow_which(window);
    if (which < 0 || !switchbar_arrow_procs[which])
        return 0;
    // Held in a local because WM_NCDESTROY clears the slot and still has to forward the message.
    const WNDPROC proc = switchbar_arrow_procs[which];
    const int towards = which == 0 ? -1 : 1;
    switch (message) {
    case WM_LBUTTONDOWN:
    // The second of two quick clicks can arrive as a double click; handled as a press, it scrolls
    // too.
    case WM_LBUTTONDBLCLK:
        // Capture keeps the mouse messages coming while the button is held outside the arrow, and
        // the timer takes it as the sign that the press still lasts.
        SetCapture(window);
        switchbar_arrow_pressed = 1;
        InvalidateRect(window, nullptr, TRUE);
        switcharrow_scroll(towards);
        SetTimer(window, SWITCHBAR_ARROW_TIMER, SWITCHBAR_ARROW_REPEAT_MS, nullptr);
        return 0;
    case WM_TIMER:
        if (wparam != SWITCHBAR_ARROW_TIMER)
            break;
        if (GetCapture() != window) {
            KillTimer(window, SWITCHBAR_ARROW_TIMER);
            return 0;
        }
        // With the pointer dragged off the arrow the timer keeps running but scrolls nothing;
        // moving back on resumes the scrolling.
        if (switchbar_arrow_pressed)
            switcharrow_scroll(towards);
        return 0;
    case WM_MOUSEMOVE:
        if (GetCapture() == window) {
            const int over = switcharrow_pointer_over(window);
            if (over != switchbar_arrow_pressed) {
                switchbar_arrow_pressed = over;
                InvalidateRect(window, nullptr, TRUE);
            }
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        // ReleaseCapture sends WM_CAPTURECHANGED to this same window, so this case runs once
        // inside itself. The inner run clears the pressed flag and the timer, and the outer run
        // then finds nothing left to redraw.
        if (message == WM_LBUTTONUP && GetCapture() == window)
            ReleaseCapture();
        if (switchbar_arrow_pressed) {
            switchbar_arrow_pressed = 0;
            InvalidateRect(window, nullptr, TRUE);
        }
        KillTimer(window, SWITCHBAR_ARROW_TIMER);
        return 0;
    case WM_MOUSEWHEEL: {
        // Away from the user shows earlier buttons, but only while that arrow is there.
        const int notches = keys_wheel_notches(keys_wheel_delta(0, wparam));
        // The sign is turned round: 2 notches away from the user become -2 steps, and -1 notch
        // becomes 1 step towards later buttons.
        if (notches > 0 && switchbar_arrows[0])
            switcharrow_scroll(-notches);
        else if (notches < 0 && switchbar_arrows[1])
            switcharrow_scroll(-notches);
        return 0;
    }
    case WM_NCDESTROY:
        switchbar_arrows[which] = nullptr;
        switchbar_arrow_procs[which] = nullptr;
        return CallWindowProcA(proc, window, message, wparam, lparam);
    }
    return CallWindowProcA(proc, window, message, wparam, lparam);
}
