// What a window shows on screen: its pixels read back for comparing, or a 24-bit bitmap file
// for looking at by eye.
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

// The pixels a window shows on screen, rows top-down, 32 bits each: with its frame and scroll
// bars (whole), or its client area alone.
inline std::vector<COLORREF> screen_pixels(HWND window, bool whole)
{
    RECT c;
    if (whole) {
        GetWindowRect(window, &c);
        OffsetRect(&c, -c.left, -c.top);
    } else {
        GetClientRect(window, &c);
    }
    HDC dc = whole ? GetWindowDC(window) : GetDC(window);
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = c.right;
    bi.bmiHeader.biHeight = -c.bottom;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, c.right, c.bottom, dc, 0, 0, SRCCOPY);
    GdiFlush();
    std::vector<COLORREF> out((const COLORREF *)bits, (const COLORREF *)bits + c.right * c.bottom);
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(window, dc);
    return out;
}
