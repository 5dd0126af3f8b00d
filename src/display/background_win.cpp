// Rendering a window's background picture into a bitmap of its client size, once per size
// or colour change; the painter draws the text over it.
#include <windows.h>

#include "core/process.h"
#include "core/seam.h"
#include "display/background.h"
#include "display/bgplace.h"
#include "display/colour.h"
#include "display/services.h"
#include "win/window.h"

namespace {

// Set only after background_paint's last early return and cleared at its end, so no exit leaves it
// set. While it is 1, a nested call for any window returns at once.
int background_rendering;

// The top MDI child when it is maximised, else null.
HWND bgwin_maximised_top()
{
    if (!app_mdi_client_hwnd)
        return nullptr;
    BOOL maximised = FALSE;
    // The message returns the active child and writes its maximised state through the last
    // parameter, so one call answers both questions.
    HWND top = (HWND)SendMessageA(app_mdi_client_hwnd, WM_MDIGETACTIVE, 0, (LPARAM)&maximised);
    return top && maximised ? top : nullptr;
}

}  // namespace

const BackgroundSeam *background_system_seam()
{
    return seam_installed<BackgroundSeam>();
}

// Copies the finished rendering only, so nothing is drawn until background_paint has made one. The
// copied area is the size stored with that rendering, not the current client size.
void background_blit_main()
{
    Window *w = background_main;
    HWND mdi = app_mdi_client_hwnd;
    if (!w || !mdi || !w->pictureBitmap)
        return;
    if (app_frame_hwnd && (IsIconic(app_frame_hwnd) || !IsWindowVisible(app_frame_hwnd)))
        return;
    HDC dc = GetDC(mdi);
    HDC source = CreateCompatibleDC(dc);
    if (source) {
        HGDIOBJ old = SelectObject(source, w->pictureBitmap);
        BitBlt(dc, 0, 0, w->bgField1, w->bgField2, source, 0, 0, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
    }
    ReleaseDC(mdi, dc);
}

// Picks by the ratio of source to destination area: 100x100 onto 1000x1000 gives 0.01 and
// halftone, 10x10 gives 0.0001 and plain colour. Windows requires the brush origin to be set again
// after HALFTONE, or the brush may be misaligned.
int gdi_pick_stretch_mode(HDC dc, int dest_width, int dest_height, int source_width, int source_height)
{
    const int halftone = background_stretch_halftone(dest_width, dest_height, source_width, source_height);
    SetStretchBltMode(dc, halftone ? HALFTONE : COLORONCOLOR);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    return halftone;
}

void background_paint(Window *w, int force)
{
    if (!w || background_rendering)
        return;
    // The main record has isPicture set too, so it must be recognised before the test below, which
    // would turn it away.
    const bool main_record = w == background_main;
    // A picture window's bitmap is its drawing surface, not a background.
    if (!main_record && (!win_is_live_record(w) || w->isPicture))
        return;
    if (!w->bgBitmap)
        return;
    HWND area = main_record ? app_mdi_client_hwnd : (w->paneHwnd ? w->paneHwnd : w->hwnd);
    RECT client{};
    if (!area || !GetClientRect(area, &client))
        return;
    const int cw = client.right, ch = client.bottom;
    if (cw <= 0 || ch <= 0)
        return;
    // A new picture or method at an unchanged size gets past this test only with force.
    if (!force && w->pictureBitmap && w->bgField1 == cw && w->bgField2 == ch)
        return;
    // Under a maximised child only that child is seen; its normal or tiled picture that
    // already covers the client stays.
    if (!force && !main_record && win_is_mdi_child(w->hwnd))
        if (HWND top = bgwin_maximised_top()) {
            if (top != w->hwnd)
                return;
            // These methods draw from the top left, so a rendering of 800x600 still serves a
            // client of 780x580. The other methods place or scale by the client size and must be
            // rendered again.
            if (w->pictureBitmap && w->bgField1 >= cw && w->bgField2 >= ch && (w->bgMode == 2 || w->bgMode == 4))
                return;
        }
    BITMAP info{};
    if (!GetObjectA(w->bgBitmap, sizeof info, &info))
        return;
    background_rendering = 1;
    HDC screen = GetDC(area);
    HDC target = CreateCompatibleDC(screen);
    HDC source = CreateCompatibleDC(screen);
    HBITMAP rendered = CreateCompatibleBitmap(screen, cw, ch);
    if (target && source && rendered) {
        HGDIOBJ old_target = SelectObject(target, rendered);
        HGDIOBJ old_source = SelectObject(source, w->bgBitmap);
        const COLORREF fill =
            main_record ? GetSysColor(COLOR_APPWORKSPACE) : colour_palette[colour_resolve(colour_ref(COLOUR_BACKGROUND)) & 15];
        HBRUSH brush = CreateSolidBrush(fill);
        RECT all = {0, 0, cw, ch};
        FillRect(target, &all, brush);
        DeleteObject(brush);
        BgPlacement p;
        if (background_place(w->bgMode, info.bmWidth, info.bmHeight, cw, ch, &p)) {
            // The last tiles may overrun and are clipped by the target: a picture 100 wide in a
            // client of 250 takes 3 across.
            if (w->bgMode == 4) {
                for (int row = 0; row < p.tiles_down; ++row)
                    for (int col = 0; col < p.tiles_across; ++col)
                        BitBlt(target, col * info.bmWidth, row * info.bmHeight, info.bmWidth, info.bmHeight, source, 0,
                               0, SRCCOPY);
            } else if (p.stretch) {
                // Fitting can shrink a very narrow picture to nothing: 1x2000 under method 5 ends
                // with width 0, and only the fill shows.
                if (p.width > 0 && p.height > 0) {
                    gdi_pick_stretch_mode(target, p.width, p.height, info.bmWidth, info.bmHeight);
                    StretchBlt(target, p.x, p.y, p.width, p.height, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
                }
            } else {
                // A centred picture larger than the client has negative offsets: 500 wide in 300
                // starts at -100, showing its middle.
                BitBlt(target, p.x, p.y, p.width, p.height, source, 0, 0, SRCCOPY);
            }
        }
        // GDI cannot delete a bitmap that is selected into a DC, so both are released before the
        // window takes the new one.
        SelectObject(source, old_source);
        SelectObject(target, old_target);
        if (w->pictureBitmap)
            DeleteObject(w->pictureBitmap);
        // The window owns the bitmap from here; clearing the local keeps the cleanup below from
        // deleting it. If creation failed, the old rendering and its size stay.
        w->pictureBitmap = rendered;
        rendered = nullptr;
        if (w->bgBitmap2) {
            DeleteObject(w->bgBitmap2);
            w->bgBitmap2 = nullptr;
        }
        w->bgField1 = cw;
        w->bgField2 = ch;
    }
    if (rendered)
        DeleteObject(rendered);
    if (source)
        DeleteDC(source);
    if (target)
        DeleteDC(target);
    ReleaseDC(area, screen);
    background_rendering = 0;
}
