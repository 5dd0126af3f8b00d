// A real window to paint into and a bitmap of what it paints, for the tests that probe the
// colours of drawn runs pixel by pixel.
#pragma once

#include <windows.h>

#include "core/text.h"
#include "display/display_fixture.h"
#include "display/font.h"
#include "display/paint.h"

inline LRESULT CALLBACK paint_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// A visible top-level window with a child pane, described by a Window record, in a
// fixed-pitch font of the given size.
struct PaintWindow {
    TestWindows tw;
    Window *w = nullptr;
    HWND frame = nullptr;
    HWND pane = nullptr;

    PaintWindow(int kind, int width, int height, int font_size = 16)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = paint_window_proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "QuibPaintTest";
        wc.hbrBackground = (HBRUSH)GetStockObject(GRAY_BRUSH);
        RegisterClassA(&wc);
        frame = CreateWindowExA(0, "QuibPaintTest", "paint", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                                nullptr, wc.hInstance, nullptr);
        pane = CreateWindowExA(0, "QuibPaintTest", "", WS_CHILD | WS_VISIBLE, 0, 0, width, height, frame, nullptr,
                               wc.hInstance, nullptr);
        w = tw.make(kind, 0, width, height);
        w->markerOption = 0;  // no marker line unless a test shows it
        w->hwnd = frame;
        w->paneHwnd = pane;
        buf_copy(w->fontName, "Courier New");
        w->fontSize = font_size;
        w->fontWeight = 400;
        w->fontCharset = 0;
        w->font = font_make(w->fontName, w->fontSize, w->fontWeight, w->fontCharset, 0);
        HDC dc = GetDC(pane);
        HGDIOBJ old = SelectObject(dc, w->font);
        font_get_metrics(dc, &w->charWidth, &w->lineHeight, &w->fontExtra);
        SelectObject(dc, old);
        ReleaseDC(pane, dc);
    }
    ~PaintWindow()
    {
        if (w->font)
            DeleteObject(w->font);
        DestroyWindow(frame);
    }
};

// A bitmap of the screen's kind in a memory device, filled with one colour, to draw into and
// probe pixel by pixel.
struct FilledBitmap {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    int width, height;
    FilledBitmap(int w, int h, COLORREF fill) : width(w), height(h)
    {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        RECT all = {0, 0, w, h};
        HBRUSH b = CreateSolidBrush(fill);
        FillRect(dc, &all, b);
        DeleteObject(b);
    }
    FilledBitmap(const FilledBitmap &) = delete;
    FilledBitmap &operator=(const FilledBitmap &) = delete;
    ~FilledBitmap()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y) & 0xFFFFFF; }
    // Pixels of colour c in rows top to bottom (the last row, -1) and columns left to right.
    int count(COLORREF c, int top = 0, int bottom = -1, int left = 0, int right = -1) const
    {
        int n = 0;
        for (int y = top; y < (bottom < 0 ? height : bottom); y++)
            for (int x = left; x < (right < 0 ? width : right); x++)
                n += at(x, y) == c;
        return n;
    }
};

// The pane painted into a bitmap, for probing. The bitmap starts in a colour no palette
// entry has, so that a pixel the painting missed never passes for one it drew.
struct Snapshot : FilledBitmap {
    Snapshot(Window *w, int width_, int height_) : FilledBitmap(width_, height_, RGB(1, 2, 3))
    {
        win_paint_lines(w, dc, 0, 0, width, height);
    }
};
