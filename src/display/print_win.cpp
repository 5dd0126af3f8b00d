#include <windows.h>

#include "core/process.h"
#include "core/timefmt.h"
#include "display/paint.h"
#include "display/print.h"
#include "display/textdraw.h"
#include "win/msgids.h"
#include "win/window.h"

namespace {

// Lines are measured on a memory DC of the screen kept for the program's life: it measures as
// the pane's own DC does, and taking and releasing the pane's DC for every printed line cost
// more than the measuring. Devices opened inside one another select and restore fonts in turn.
HDC measuring_dc()
{
    static HDC dc = CreateCompatibleDC(nullptr);
    return dc;
}

void *device_open(Window *w)
{
    if (!w || !w->paneHwnd)
        return nullptr;
    GdiTextDevice *d = new GdiTextDevice;
    HDC dc = measuring_dc();
    if (!gdi_device_open(d, dc, dc ? nullptr : w->paneHwnd, w->font, w->fontName, w->fontSize, w->fontWeight,
                         w->fontCharset)) {
        delete d;
        return nullptr;
    }
    return d;
}

void device_close(void *device)
{
    GdiTextDevice *d = (GdiTextDevice *)device;
    gdi_device_close(d);
    delete d;
}

int device_extent(void *device, const char *text, int length, int utf8)
{
    GdiTextDevice *d = (GdiTextDevice *)device;
    return utf8 ? text_wide_extent(d->dc, text, length, "measuretext")
                : text_get_extent(d->dc, text, length, TEXT_KIND_ANSI, nullptr, 0);
}

int device_font(void *device, int bold, int underline)
{
    return gdi_device_font((GdiTextDevice *)device, bold, underline);
}

// Painted on the pane's own DC: the device's measures only.
void paint(Window *w, void *, const RECT *area)
{
    win_paint_printed(w, nullptr, area);
}

void invalidate(Window *w)
{
    if (w && w->paneHwnd)
        InvalidateRect(w->paneHwnd, nullptr, FALSE);
}

int minimised_or_hidden(Window *w)
{
    return !w || !w->hwnd || IsIconic(w->hwnd) || !IsWindowVisible(w->hwnd);
}

void start_close_guard_timer()
{
    if (app_frame_hwnd)
        SetTimer(app_frame_hwnd, TIMER_CLOSE_GUARD, 100, nullptr);
}

}  // namespace

const PrintSeam *print_system_seam()
{
    static const PrintSeam seam = {device_open, device_close,       device_extent,
                                   device_font, paint,              invalidate,
                                   minimised_or_hidden, start_close_guard_timer, print_shell_in_background,
                                   print_shell_needs_attention, time_ticks_ms};
    return &seam;
}
