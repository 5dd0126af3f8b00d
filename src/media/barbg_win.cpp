// The window system behind the bar backgrounds.
#include <windows.h>

#include "core/process.h"
#include "media/barbg.h"
#include "media/services.h"

namespace {

// Supplies the GDI and window calls that the bar backgrounds reach through the table at the end. A
// picture is loaded as a bitmap, measured, and then repeated over a new bitmap of the size wanted.
// The bitmaps that load and tile return belong to the caller, and destroy frees them. Nothing is
// remembered between calls.
HBITMAP barbgw_load(const char *path)
{
    HBITMAP bitmap = nullptr;
    image_load(path, &bitmap, GetSysColor(COLOR_3DFACE), 0);
    return bitmap;
}

int barbgw_size(HBITMAP bitmap, int *width, int *height)
{
    BITMAP info;
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info))
        return 0;
    *width = info.bmWidth;
    *height = info.bmHeight;
    return 1;
}

// Each handle is made only when the one before it exists, so testing the last covers them all. The
// picture sizes are the loop steps and must be above zero.
HBITMAP barbgw_tile(HBITMAP picture, int picture_width, int picture_height, int width, int height)
{
    HDC screen = GetDC(app_frame_hwnd);
    if (!screen)
        return nullptr;
    HBITMAP made = CreateCompatibleBitmap(screen, width, height);
    HDC target = made ? CreateCompatibleDC(screen) : nullptr;
    HDC source = target ? CreateCompatibleDC(screen) : nullptr;
    int ok = source != nullptr;
    if (ok) {
        HGDIOBJ old_target = SelectObject(target, made);
        HGDIOBJ old_source = SelectObject(source, picture);
        ok = old_target && old_source;
        // A picture 100 wide on a bar 250 wide is drawn at x 0, 100 and 200; GDI clips the last
        // copy at the bitmap's edge.
        for (int y = 0; ok && y < height; y += picture_height)
            for (int x = 0; ok && x < width; x += picture_width)
                ok = BitBlt(target, x, y, picture_width, picture_height, source, 0, 0, SRCCOPY);
        // A bitmap still selected into a device context cannot be deleted, so both old objects go
        // back first.
        if (old_source)
            SelectObject(source, old_source);
        if (old_target)
            SelectObject(target, old_target);
    }
    if (source)
        DeleteDC(source);
    if (target)
        DeleteDC(target);
    ReleaseDC(app_frame_hwnd, screen);
    if (!ok && made) {
        DeleteObject(made);
        made = nullptr;
    }
    return made;
}

void barbgw_destroy(HBITMAP bitmap)
{
    DeleteObject(bitmap);
}

int barbgw_client_size(HWND window, int *width, int *height)
{
    RECT r;
    if (!IsWindow(window) || !GetClientRect(window, &r))
        return 0;
    *width = r.right;
    *height = r.bottom;
    return 1;
}

void barbgw_repaint(HWND window)
{
    if (IsWindow(window))
        RedrawWindow(window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
}

const BarBackgroundSeam barbgw_system_record = {barbgw_load,        barbgw_size,        barbgw_tile,
                                               barbgw_destroy,     barbgw_client_size, barbgw_repaint};

}  // namespace

const BarBackgroundSeam *bar_background_system_seam()
{
    return &barbgw_system_record;
}
