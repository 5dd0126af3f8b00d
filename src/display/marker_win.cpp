/*
 * Loads the marker's picture into one bitmap shared by all windows and paints the bar in the
 * middle of a line's rectangle. marker_load_picture replaces that bitmap whenever it is called,
 * and marker_draw tiles it along the bar or, without a usable picture, fills the bar with a
 * palette colour.
 */
#include <windows.h>

#include "display/colour.h"
#include "display/marker.h"
#include "display/textdraw.h"
#include "media/services.h"
#include "win/window.h"

namespace {

HBITMAP picture = nullptr;
int picture_width = 0;
int picture_height = 0;

}  // namespace

void marker_free_objects()
{
    if (picture)
        DeleteObject(picture);
    // Resetting the handle and sizes makes a second call harmless, which marker_load_picture needs
    // as it calls this first.
    picture = nullptr;
    picture_width = picture_height = 0;
}

void marker_load_picture()
{
    marker_free_objects();
    if (!marker_picture[0])
        return;
    HBITMAP bitmap = nullptr;
    image_load(marker_picture, &bitmap, colour_rgb(colour_ref(COLOUR_BACKGROUND)), 1);
    if (!bitmap)
        return;
    BITMAP info;
    if (!GetObjectA(bitmap, sizeof info, &info)) {
        DeleteObject(bitmap);
        return;
    }
    picture = bitmap;
    picture_width = info.bmWidth;
    picture_height = info.bmHeight;
}

void marker_draw(Window *w, HDC dc, const RECT *line, int mode)
{
    if (!w || !dc || !line)
        return;
    int line_height = line->bottom - line->top;
    int size = marker_size >= 1 && marker_size <= 20 ? marker_size : 3;
    // Leaves a pixel free above and below where it can: size 20 in a 16 pixel line becomes 14, and
    // the bar is never thinner than 1.
    if (size > line_height - 2)
        size = line_height - 2 > 0 ? line_height - 2 : 1;
    // For a line from 100 to 116 and size 3 this gives 107, so the bar covers rows 107 to 109.
    int top = (line->top + line->bottom) / 2 - size / 2;
    COLORREF background = colour_rgb(colour_ref(COLOUR_BACKGROUND));
    if (mode != 1) {
        if (w->markerRepaint) {
            text_fill_rect(dc, line->left, line->top, line->right, line->bottom, background);
            w->markerRepaint = 0;
        } else {
            // Only the strips around the bar are erased, so its own pixels are not painted twice;
            // markerRepaint asks for one full erase.
            text_fill_rect(dc, line->left, line->top, line->right, top, background);
            text_fill_rect(dc, line->left, top + size, line->right, line->bottom, background);
        }
    }
    int width = line->right - line->left;
    // The tile sizes must be above zero, since they are the loop steps below.
    if (picture && picture_width > 0 && picture_height > 0 && width > 0) {
        HDC src = CreateCompatibleDC(dc);
        HDC bar = CreateCompatibleDC(dc);
        HBITMAP bar_bitmap = CreateCompatibleBitmap(dc, width, size);
        if (src && bar && bar_bitmap) {
            HGDIOBJ old_src = SelectObject(src, picture);
            HGDIOBJ old_bar = SelectObject(bar, bar_bitmap);
            // Tiled across and down: a picture lower than the bar leaves no row unset.
            for (int y = 0; y < size; y += picture_height)
                for (int x = 0; x < width; x += picture_width)
                    BitBlt(bar, x, y, picture_width, picture_height, src, 0, 0, SRCCOPY);
            gfx_stretch_copy(bar, 0, 0, width, size, dc, line->left, top, -1, -1, RGB(255, 0, 255));
            // GDI cannot delete a bitmap while it is selected into a device context, so the old
            // objects go back first.
            SelectObject(src, old_src);
            SelectObject(bar, old_bar);
        }
        if (bar_bitmap)
            DeleteObject(bar_bitmap);
        if (bar)
            DeleteDC(bar);
        if (src)
            DeleteDC(src);
        return;
    }
    int colour = marker_colour >= 0 && marker_colour <= 15 ? marker_colour : 4;
    text_fill_rect(dc, line->left, top, line->right, top + size, colour_palette[colour]);
}
