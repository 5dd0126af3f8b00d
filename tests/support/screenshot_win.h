// Saves what a window shows on screen as a 24-bit bitmap file, for looking at by eye.
#pragma once
#include <windows.h>

#include <cstdio>
#include <vector>

// The header of a bottom-up 24-bit picture of w x h.
inline BITMAPINFOHEADER bitmap_header_24(int w, int h)
{
    BITMAPINFOHEADER bi{};
    bi.biSize = sizeof bi;
    bi.biWidth = w;
    bi.biHeight = h;
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    return bi;
}

// Writes 24-bit pixels (rows bottom-up, blue-green-red, each row padded to 4 bytes) as a
// bitmap file.
inline void write_bitmap_file(const char *path, int w, int h, const std::vector<char> &pixels)
{
    BITMAPINFOHEADER bi = bitmap_header_24(w, h);
    BITMAPFILEHEADER bf{};
    bf.bfType = 0x4D42;
    bf.bfOffBits = sizeof bf + sizeof bi;
    bf.bfSize = bf.bfOffBits + (DWORD)pixels.size();
    FILE *f = fopen(path, "wb");
    if (f) {
        fwrite(&bf, sizeof bf, 1, f);
        fwrite(&bi, sizeof bi, 1, f);
        fwrite(pixels.data(), 1, pixels.size(), f);
        fclose(f);
    }
}

inline void save_window_bitmap(HWND window, const char *path)
{
    RECT r;
    GetWindowRect(window, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(dc, bmp);
    BitBlt(dc, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    SelectObject(dc, old);
    BITMAPINFOHEADER bi = bitmap_header_24(w, h);
    const int stride = (w * 3 + 3) & ~3;
    std::vector<char> pixels((size_t)stride * h);
    GetDIBits(dc, bmp, 0, h, pixels.data(), (BITMAPINFO *)&bi, DIB_RGB_COLORS);
    write_bitmap_file(path, w, h, pixels);
    DeleteObject(bmp);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}
