// The back buffer of picture windows: made with the window, painted to the pane, cleared,
// and remade when the pane's size changes so that nothing drawn is lost; and the check
// and radio state images owner-drawn lists show.
#include <windows.h>

#include "core/process.h"
#include "display/colour.h"
#include "extensions/picwin.h"
#include "extensions/services.h"
#include "app/services.h"
#include "win/window.h"

// Keeps what a picture window shows in a bitmap of its own, pictureBitmap, and copies that to the
// pane. Clearing fills the bitmap with the background and resets the drawn extent in pictureWidth
// and pictureHeight; resizing reads that extent to decide how far the bitmap may shrink, then
// swaps in a new one. A bitmap is selected into a memory DC only for the length of one call and is
// always selected out again, because GDI does not delete a bitmap that a DC still holds. The
// check-state drawing for lists stands apart and uses none of this.
void picwin_delete_bitmap(HBITMAP bitmap)
{
    DeleteObject(bitmap);
}

namespace {

// Asks the bitmap itself for its size, because the window's pictureWidth and pictureHeight record
// what was drawn, not how large the buffer is.
int picwin_buffer_size(HBITMAP bitmap, int *width, int *height)
{
    BITMAP info{};
    if (!bitmap || !GetObject(bitmap, sizeof info, &info))
        return 0;
    *width = info.bmWidth;
    *height = info.bmHeight;
    return 1;
}

void picwin_fill(HDC dc, int width, int height)
{
    // The colour is looked up on each call, so a clear or resize uses the background setting of
    // that moment.
    HBRUSH brush = CreateSolidBrush(colour_rgb(colour_ref(COLOUR_BACKGROUND)));
    RECT r{0, 0, width, height};
    if (brush) {
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
}

}  // namespace

void picwin_blit(Window *w)
{
    if (!w || w->kind != WIN_KIND_CUSTOM || !w->isPicture || !w->pictureBitmap || !w->paneHwnd)
        return;
    // Nothing is lost by skipping a hidden or minimised window: the drawing stays in the bitmap
    // for a later call.
    if (!w->hwnd || IsIconic(w->hwnd) || !IsWindowVisible(w->hwnd))
        return;
    int width = 0, height = 0;
    if (!picwin_buffer_size(w->pictureBitmap, &width, &height))
        return;
    HDC pane = GetDC(w->paneHwnd);
    if (!pane)
        return;
    HDC mem = CreateCompatibleDC(pane);
    if (mem) {
        HGDIOBJ old = SelectObject(mem, w->pictureBitmap);
        BitBlt(pane, 0, 0, width, height, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    ReleaseDC(w->paneHwnd, pane);
}

void picwin_clear(Window *w, int show)
{
    if (!w || !w->pictureBitmap)
        return;
    int width = 0, height = 0;
    if (!picwin_buffer_size(w->pictureBitmap, &width, &height))
        return;
    // A DC made for the screen is enough here, so the buffer can be cleared even when the window
    // is hidden or has no pane.
    HDC mem = CreateCompatibleDC(nullptr);
    if (!mem)
        return;
    HGDIOBJ old = SelectObject(mem, w->pictureBitmap);
    picwin_fill(mem, width, height);
    SelectObject(mem, old);
    DeleteDC(mem);
    // With the extent at zero, the next resize is free to shrink the buffer to the pane.
    w->pictureWidth = w->pictureHeight = 0;
    if (show)
        picwin_blit(w);
}

void picwin_resize_buffer(Window *w)
{
    if (!w || !w->isPicture || !w->pictureBitmap || !w->hwnd)
        return;
    RECT client{};
    if (!win_get_text_rect(w->hwnd, &client, 0))
        return;
    int old_w = 0, old_h = 0;
    if (!picwin_buffer_size(w->pictureBitmap, &old_w, &old_h))
        return;
    const int cw = client.right - client.left, ch = client.bottom - client.top;
    if (cw == old_w && ch == old_h)
        return;
    // What was drawn stays: the buffer shrinks to the drawn extent plus one at the least.
    w->pictureWidth = w->pictureWidth + 1 < old_w ? w->pictureWidth + 1 : old_w;
    w->pictureHeight = w->pictureHeight + 1 < old_h ? w->pictureHeight + 1 : old_h;
    // The larger of pane and drawn extent wins on each axis. With an old buffer of 800 x 600, an
    // extent of 299 x 199 and a pane of 250 x 400, the new buffer is 300 x 400.
    int nw = cw > w->pictureWidth ? cw : w->pictureWidth;
    int nh = ch > w->pictureHeight ? ch : w->pictureHeight;
    // Asked for a zero size, CreateCompatibleBitmap would return a 1 x 1 monochrome bitmap.
    nw = nw < 1 ? 1 : nw;
    nh = nh < 1 ? 1 : nh;
    if (nw == old_w && nh == old_h)
        return;
    HWND pane_hwnd = w->paneHwnd ? w->paneHwnd : w->hwnd;
    HDC pane = GetDC(pane_hwnd);
    if (!pane)
        return;
    // Made from the pane's DC, since a fresh memory DC would yield a monochrome bitmap.
    HBITMAP fresh = CreateCompatibleBitmap(pane, nw, nh);
    HDC to = fresh ? CreateCompatibleDC(pane) : nullptr;
    HDC from = to ? CreateCompatibleDC(pane) : nullptr;
    // Each step depends on the one before, so a null here covers a failure of any of the three.
    // The window keeps its old bitmap.
    if (!from) {
        if (to)
            DeleteDC(to);
        if (fresh)
            DeleteObject(fresh);
        ReleaseDC(pane_hwnd, pane);
        return;
    }
    HGDIOBJ old_to = SelectObject(to, fresh);
    HGDIOBJ old_from = SelectObject(from, w->pictureBitmap);
    // The background goes first so that any area beyond the old picture is not left undefined.
    picwin_fill(to, nw, nh);
    BitBlt(to, 0, 0, old_w, old_h, from, 0, 0, SRCCOPY);
    if (!IsIconic(w->hwnd))
        BitBlt(pane, 0, 0, nw, nh, to, 0, 0, SRCCOPY);
    SelectObject(from, old_from);
    SelectObject(to, old_to);
    DeleteDC(from);
    DeleteDC(to);
    ReleaseDC(pane_hwnd, pane);
    // Deleted only now that its DC has let go of it and the replacement is complete. A copy of the
    // old handle held elsewhere is invalid from here on.
    DeleteObject(w->pictureBitmap);
    w->pictureBitmap = fresh;
}

// Returns the x just right of the 16-pixel box, where the item's remaining content can start, or 0
// without a DC or item.
int gfx_draw_check_state(HDC dc, const RECT *item, int checked, int kind)
{
    if (!dc || !item)
        return 0;
    const int left = item->left;
    // Centres the box in the row: a row 20 high starting at 100 puts it at 102.
    const int top = item->top + ((item->bottom - item->top) - 16) / 2;
    RECT box{left, top, left + 16, top + 16};
    FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
    // Shared icons stay loaded for the program's life; they are never destroyed.
    HICON icon = (HICON)LoadImageA(app_instance_handle ? app_instance_handle : GetModuleHandleA(nullptr),
                                   MAKEINTRESOURCEA(kind == 2 ? 35 : 34), IMAGE_ICON, 32, 16, LR_SHARED);
    if (icon) {
        int saved = SaveDC(dc);
        // The icon holds two 16-pixel states side by side. Drawing it 16 to the left when checked
        // brings the right half into the box, and the clip hides the other half. RestoreDC then
        // removes the clip.
        IntersectClipRect(dc, box.left, box.top, box.right, box.bottom);
        DrawIconEx(dc, left - (checked ? 16 : 0), top, icon, 32, 16, 0, nullptr, DI_NORMAL);
        RestoreDC(dc, saved);
    }
    return left + 16;
}
