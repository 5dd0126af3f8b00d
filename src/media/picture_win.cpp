// The window-system half of pictures: packed DIBs (decoded by picture.cpp) into GDI bitmaps
// and back, copies cut and stretched from bitmaps, and pictures drawn over dialog controls.
// Every bitmap handed out is the caller's to delete; every DC and copy made here is let go
// before returning.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "core/process.h"
#include "display/services.h"
#include "display/textdraw.h"
#include "media/picture.h"
#include "media/services.h"
#include "app/draw.h"

namespace {

// Blits all of source into a new bitmap of the screen's format, w x h, at (x, y) of it.
HBITMAP picwin_copy(HBITMAP source, int x, int y, int w, int h, int stretch_w, int stretch_h)
{
    if (!source || w <= 0 || h <= 0)
        return nullptr;
    HDC screen = GetDC(nullptr);
    // The format is taken from the screen DC because a fresh memory DC holds a monochrome bitmap,
    // and a bitmap compatible with that would lose its colours.
    HBITMAP out = CreateCompatibleBitmap(screen, w, h);
    HDC from = CreateCompatibleDC(screen);
    HDC to = CreateCompatibleDC(screen);
    int ok = 0;
    if (out && from && to) {
        HGDIOBJ old_from = SelectObject(from, source);
        HGDIOBJ old_to = SelectObject(to, out);
        // A stretch_w of 0 asks for a plain blit from (x, y); otherwise the source's top left
        // stretch_w x stretch_h area is scaled to w x h, and x and y are not used.
        if (stretch_w) {
            gdi_pick_stretch_mode(to, w, h, stretch_w, stretch_h);
            ok = StretchBlt(to, 0, 0, w, h, from, 0, 0, stretch_w, stretch_h, SRCCOPY);
        } else {
            ok = BitBlt(to, 0, 0, w, h, from, x, y, SRCCOPY);
        }
        // Both bitmaps must leave their DCs first: GDI does not delete a bitmap that is still
        // selected, and the caller may want to select the result into a DC of its own.
        SelectObject(from, old_from);
        SelectObject(to, old_to);
    }
    if (from)
        DeleteDC(from);
    if (to)
        DeleteDC(to);
    ReleaseDC(nullptr, screen);
    // ok is also 0 when a DC could not be made, so the caller gets null rather than a bitmap with
    // undefined contents.
    if (!ok && out) {
        DeleteObject(out);
        out = nullptr;
    }
    return out;
}

void picwin_fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour)
{
    text_fill_rect(dc, left, top, right, bottom, colour);
}

// A sunken frame round the picture: shadow one pixel outside it, highlight on the right and
// bottom one pixel further out.
void dlg_draw_picture_frame(HDC dc, int x, int y, int w, int h)
{
    // For a picture at (10, 10) of 100 x 50, the shadow strips run from 9 to 10 and 110 to 111
    // across, and from 9 to 10 and 60 to 61 down; the highlight takes 111 to 112 and 61 to 62.
    const COLORREF shadow = GetSysColor(COLOR_3DSHADOW), light = GetSysColor(COLOR_3DHILIGHT);
    picwin_fill(dc, x - 1, y - 1, x + w + 1, y, shadow);
    picwin_fill(dc, x - 1, y + h, x + w + 1, y + h + 1, shadow);
    picwin_fill(dc, x - 1, y - 1, x, y + h + 1, shadow);
    picwin_fill(dc, x + w, y - 1, x + w + 1, y + h + 1, shadow);
    picwin_fill(dc, x + w + 1, y - 1, x + w + 2, y + h + 2, light);
    picwin_fill(dc, x - 1, y + h + 1, x + w + 2, y + h + 2, light);
}

}  // namespace

// Leaves *bitmap null for a null or empty path or a failed load. With LR_CREATEDIBSECTION the
// bitmap keeps the file's own colour format; without it the system converts the pixels to the
// display's.
void image_load_bmp(const char *path, HBITMAP *bitmap, int device_dependent)
{
    *bitmap = nullptr;
    if (path && *path)
        *bitmap = (HBITMAP)LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0,
                                      LR_LOADFROMFILE | (device_dependent ? 0 : LR_CREATEDIBSECTION));
}

// Answers 1 with *bitmap set, 0 when the name or the file gives no picture, and -1 when memory ran
// short, so that a caller can tell a bad file from one worth trying again.
int image_load(const char *path, HBITMAP *bitmap, COLORREF fill, int device_dependent)
{
    if (!bitmap)
        return 0;
    *bitmap = nullptr;
    switch (picture_kind_of_name(path)) {
    case PICTURE_NONE:
        return 0;
    case PICTURE_BMP: {
        // Cleared first, so that an error code left by some earlier call is not mistaken for a
        // memory failure of this load.
        SetLastError(0);
        image_load_bmp(path, bitmap, device_dependent);
        if (*bitmap)
            return 1;
        const DWORD error = GetLastError();
        return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ? -1 : 0;
    }
    default:
        break;
    }
    PictureWork work{};
    unsigned char *dib = picture_decode_file(path, fill, &work);
    if (!dib)
        return work.short_of_memory ? -1 : 0;
    *bitmap = image_dib_to_bitmap(dib, device_dependent);
    free(dib);
    // The picture decoded: only the system's bitmap memory can have failed.
    return *bitmap ? 1 : -1;
}

// The DIB stays the caller's and is only read. A device-dependent bitmap is converted to the
// screen's format by GDI; otherwise a DIB section with the same header and colours is made and the
// rows are copied in.
HBITMAP image_dib_to_bitmap(const unsigned char *dib, int device_dependent)
{
    if (!dib)
        return nullptr;
    unsigned char *pixels = dib_bits((unsigned char *)dib);
    const BITMAPINFO *info = (const BITMAPINFO *)dib;
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = nullptr;
    if (device_dependent) {
        bitmap = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, pixels, info, DIB_RGB_COLORS);
    } else {
        void *bits = nullptr;
        bitmap = CreateDIBSection(screen, info, DIB_RGB_COLORS, &bits, nullptr, 0);
        DIBSECTION section;
        if (bitmap && bits && GetObjectA(bitmap, sizeof section, &section) == sizeof section) {
            // The copy takes the smaller of the section's size and what follows the DIB's header
            // and table, so it overruns neither block. A 24-bit picture of 10 x 4 has 30-byte rows
            // padded to 32, which makes 128 bytes.
            const uint64_t want = (uint64_t)section.dsBm.bmWidthBytes * (uint64_t)section.dsBm.bmHeight;
            const uint64_t have = dib_total_size(dib) - (uint64_t)(pixels - dib);
            memcpy(bits, pixels, (size_t)(want < have ? want : have));
        }
    }
    ReleaseDC(nullptr, screen);
    return bitmap;
}

// Works in two passes: GetDIBits without a buffer fills the probe header, from which the block is
// sized, and a second call writes the pixels. bits 0 keeps the bitmap's own depth. The result is
// one malloc block for the caller to free, or null on any failure.
unsigned char *image_bitmap_to_dib(HBITMAP bitmap, int compression, int bits)
{
    BITMAP bm;
    if (!bitmap || !GetObjectA(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight == 0)
        return nullptr;
    if (!bits)
        bits = bm.bmPlanes * bm.bmBitsPixel;
    // A positive height in the header asks GetDIBits for bottom-up rows.
    const int height = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
    // Room for the largest table GetDIBits may write: 256 colours, or three masks.
    const size_t probe_size = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD) + 3 * sizeof(DWORD);
    unsigned char *probe = (unsigned char *)calloc(1, probe_size);
    if (!probe)
        return nullptr;
    BITMAPINFOHEADER *head = (BITMAPINFOHEADER *)probe;
    head->biSize = sizeof(BITMAPINFOHEADER);
    head->biWidth = bm.bmWidth;
    head->biHeight = height;
    head->biPlanes = 1;
    head->biBitCount = (WORD)bits;
    head->biCompression = (DWORD)compression;
    HDC dc = GetDC(app_frame_hwnd);
    unsigned char *dib = nullptr;
    if (dc && GetDIBits(dc, bitmap, 0, (UINT)height, nullptr, (BITMAPINFO *)probe, DIB_RGB_COLORS)) {
        uint64_t image = head->biSizeImage;
        // A size left at 0 is worked out from the padded rows. Compressed data gets half as much
        // again, since run-length coding can grow a picture: 128 raw bytes reserve 192.
        if (!image) {
            image = dib_row_bytes(bm.bmWidth, bits) * (uint64_t)height;
            if (compression)
                image += image / 2;
        }
        // The table size is read from the header GetDIBits filled in. It must fit inside the
        // probe, or the memcpy below would read past its end, and the total must fit 32 bits.
        const uint64_t table = (uint64_t)dib_color_table_size(probe);
        const uint64_t total = sizeof(BITMAPINFOHEADER) + table + image;
        if (table <= probe_size - sizeof(BITMAPINFOHEADER) && total <= 0xFFFFFFFFu)
            dib = (unsigned char *)malloc((size_t)total);
        if (dib) {
            memcpy(dib, probe, (size_t)(sizeof(BITMAPINFOHEADER) + table));
            ((BITMAPINFOHEADER *)dib)->biSizeImage = (DWORD)image;
            if (!GetDIBits(dc, bitmap, 0, (UINT)height, dib + sizeof(BITMAPINFOHEADER) + table, (BITMAPINFO *)dib,
                           DIB_RGB_COLORS)) {
                free(dib);
                dib = nullptr;
            }
        }
    }
    if (dc)
        ReleaseDC(app_frame_hwnd, dc);
    free(probe);
    return dib;
}

// The zero stretch sizes select the plain blit, so the area is cut out at its own scale; a width
// or height of 0 or less gives null.
HBITMAP image_crop_bitmap(HBITMAP bitmap, int x, int y, int width, int height)
{
    return picwin_copy(bitmap, x, y, width, height, 0, 0);
}

// Flag 1 keeps the bitmap's own width, 2 its own height, and 4 forbids enlarging. Each side is
// treated alone, so proportions may change: 64 x 48 into an area of 100 x 30 with flag 4 gives 64
// x 30. area is required even when flags 1 and 2 make it irrelevant.
HBITMAP image_scale_bitmap(HBITMAP bitmap, const RECT *area, int flags)
{
    BITMAP bm;
    if (!bitmap || !area || !GetObjectA(bitmap, sizeof bm, &bm))
        return nullptr;
    const int own_w = bm.bmWidth, own_h = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
    int w = (flags & 1) ? own_w : area->right - area->left;
    int h = (flags & 2) ? own_h : area->bottom - area->top;
    if (flags & 4) {
        if (w > own_w)
            w = own_w;
        if (h > own_h)
            h = own_h;
    }
    return picwin_copy(bitmap, 0, 0, w, h, own_w, own_h);
}

int jpeg_save_bitmap(HBITMAP bitmap, const char *path, int quality)
{
    unsigned char *dib = image_bitmap_to_dib(bitmap, BI_RGB, 24);
    if (!dib)
        return 0;
    int width, height, bits, compression;
    dib_geometry(dib, &width, &height, &bits, &compression);
    const int rows = height < 0 ? -height : height;
    // Rows are addressed by the padded stride, not by width * 3: at a width of 10 the pixels end
    // at byte 30 and the next row starts at 32. The loop swaps blue and red in place because a DIB
    // stores blue first and the writer wants red first.
    const uint64_t stride = dib_row_bytes(width, 24);
    unsigned char *pixels = dib_bits(dib);
    for (int y = 0; y < rows; y++) {
        unsigned char *p = pixels + (uint64_t)y * stride;
        for (int x = 0; x < width; x++, p += 3) {
            const unsigned char blue = p[0];
            p[0] = p[2];
            p[2] = blue;
        }
    }
    // GetDIBits gives bottom-up rows, the order the writer expects.
    const int ok = jpeg_write_file(path, pixels, (size_t)(stride * (uint64_t)rows), width, rows, (int)stride, quality);
    free(dib);
    return ok;
}

namespace {
// The extra clip that dlg_draw_picture applies to this one dialog. The region is held, not copied,
// so its owner must keep it alive until another call replaces or clears it.
HWND picwin_clip_dialog;
HRGN picwin_clip_region;
}  // namespace

// A null region ends the clipping. The region is combined without any shift, so it has to be in
// the dialog's client coordinates.
void dlg_draw_picture_clip(HWND dialog, HRGN region)
{
    picwin_clip_dialog = region ? dialog : nullptr;
    picwin_clip_region = region;
}

// fill_mode 0 draws the picture alone, 2 paints the background alone, and other positive values do
// both; without a bitmap the background is painted in any mode. Answers 0 only when there is no
// control id or no DC.
int dlg_draw_picture(HWND dialog, int control_id, HBITMAP bitmap, int fill_mode, int frame, int align,
                     COLORREF background, int alpha)
{
    if (!control_id)
        return 0;
    HWND control = GetDlgItem(dialog, control_id);
    // With no picture and the control still showing, there is nothing to paint. Once a picture has
    // been drawn the control is hidden, so a later call without a bitmap gets past this test and
    // clears the area.
    if (!bitmap && control && IsWindowVisible(control))
        return 1;
    HDC dc = GetDC(dialog);
    if (!dc)
        return 0;
    RECT area{};
    if (control) {
        GetWindowRect(control, &area);
        MapWindowPoints(nullptr, dialog, (POINT *)&area, 2);
    }
    // Two pixels of margin are just enough for the frame, whose highlight ends at x + w + 2. The
    // background fill below reaches further and is cut back by this region.
    HRGN clip = CreateRectRgn(area.left - 2, area.top - 2, area.right + 2, area.bottom + 2);
    // A shaped dialog's region is in window coordinates; the DC's are the client's.
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    if (clip && shape && GetWindowRgn(dialog, shape) != ERROR) {
        RECT window{};
        POINT origin{0, 0};
        GetWindowRect(dialog, &window);
        ClientToScreen(dialog, &origin);
        // The shift is the client origin's distance from the window's corner: a window at 100
        // whose client area starts at 108 moves the region by -8.
        OffsetRgn(shape, window.left - origin.x, window.top - origin.y);
        CombineRgn(clip, clip, shape, RGN_AND);
    }
    if (clip && picwin_clip_region && picwin_clip_dialog == dialog)
        CombineRgn(clip, clip, picwin_clip_region, RGN_AND);
    if (clip)
        SelectClipRgn(dc, clip);
    if (fill_mode > 0 || !bitmap)
        picwin_fill(dc, area.left - 1, area.top - 1, area.right + 4, area.bottom + 4, background);
    BITMAP bm;
    if (bitmap && fill_mode != 2 && GetObjectA(bitmap, sizeof bm, &bm)) {
        // The control's place is taken by the picture; left visible, it would paint itself over
        // it.
        if (control && IsWindowVisible(control))
            ShowWindow(control, SW_HIDE);
        int x, y, w, h;
        const int own_h = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
        const int scaled = image_fit_rect(bm.bmWidth, own_h, &area, &x, &y, &w, &h, align);
        RECT size{0, 0, w, h};
        HBITMAP scaled_copy = scaled ? image_scale_bitmap(bitmap, &size, 0) : nullptr;
        int drawn = 0;
        if (alpha > 0) {
            // Blending writes into the picture it is given: never the caller's.
            HBITMAP blend = scaled_copy ? scaled_copy : image_crop_bitmap(bitmap, 0, 0, w, h);
            if (blend)
                drawn = draw_alpha_fill(dc, x, y, w, h, 0, alpha, blend);
            if (blend && blend != scaled_copy)
                DeleteObject(blend);
        }
        // The opaque copy serves both when no blending was asked for and when it failed. Without a
        // scaled copy the original is blitted at its own scale, cut to w x h.
        if (!drawn) {
            HDC from = CreateCompatibleDC(dc);
            if (from) {
                HGDIOBJ old = SelectObject(from, scaled_copy ? scaled_copy : bitmap);
                BitBlt(dc, x, y, w, h, from, 0, 0, SRCCOPY);
                SelectObject(from, old);
                DeleteDC(from);
            }
        }
        if (frame)
            dlg_draw_picture_frame(dc, x, y, w, h);
        if (scaled_copy)
            DeleteObject(scaled_copy);
    }
    // The clip is taken off before the DC goes back, as a window's private DC would keep it.
    // SelectClipRgn works on a copy, so clip is still ours to delete.
    SelectClipRgn(dc, nullptr);
    if (clip)
        DeleteObject(clip);
    if (shape)
        DeleteObject(shape);
    ReleaseDC(dialog, dc);
    return 1;
}
