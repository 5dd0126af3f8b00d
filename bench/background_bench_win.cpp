// Full repaints of a 1280x1024 channel pane holding text, with a background picture
// stretched keeping its aspect (method 3) and tiled (method 4), against the same pane
// without a picture; and the rendering of the picture itself, which a resize costs.
// Run under Wine with a display: build/x64/background_bench_win.exe
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_lines.h"
#include "bench_pane_win.h"

#include "core/options.h"
#include "core/text.h"
#include "display/background.h"
#include "display/colour.h"
#include "display/font.h"
#include "display/paint.h"
#include "display/print.h"
#include "display/services.h"
#include "irc/services.h"
#include "app/wiring.h"
#include "win/window.h"

namespace {

// Draws nothing itself. ValidateRect clears the update region, without which Windows would keep
// sending WM_PAINT. The comparison returned gives 1 for WM_ERASEBKGND, which tells Windows the
// background is dealt with, and 0 for WM_PAINT.
LRESULT CALLBACK bgbench_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_ERASEBKGND || msg == WM_PAINT) {
        ValidateRect(hwnd, nullptr);
        return msg == WM_ERASEBKGND;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}


// A picture with some detail, so that stretching has work to do.
HBITMAP bgbench_picture(int width, int height)
{
    HDC screen = GetDC(nullptr);
    // Made from the screen DC because a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would have no colours.
    HBITMAP b = CreateCompatibleBitmap(screen, width, height);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, b);
    for (int y = 0; y < height; y += 8)
        for (int x = 0; x < width; x += 8) {
            // The masks wrap each channel into 0 to 255: at x = 40, y = 0 red is 280 & 255 = 24,
            // green 0 and blue 120, so neighbouring squares differ.
            HBRUSH brush = CreateSolidBrush(RGB((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255));
            RECT r = {x, y, x + 8, y + 8};
            FillRect(dc, &r, brush);
            DeleteObject(brush);
        }
    // The bitmap has to leave this DC before it is returned, since GDI lets a bitmap be selected
    // into only one DC at a time. The caller owns it and deletes it.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return b;
}

}  // namespace

int main()
{
    wiring_install();
    bench_default_colours();
    option_set(OPT_BUFFER_LINES, 5000);

    const int width = 1280, height = 1024;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = bgbench_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuibBackgroundBench";
    RegisterClassA(&wc);
    // A popup without border or caption, so its client area is the full 1280x1024 and the child
    // pane covers all of it.
    HWND frame = CreateWindowExA(0, wc.lpszClassName, "bench", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                                 nullptr, wc.hInstance, nullptr);
    HWND pane = CreateWindowExA(0, wc.lpszClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, width, height, frame, nullptr,
                                wc.hInstance, nullptr);
    bench_pump();

    Window &w = *bench_channel_window(frame, pane, RECT{0, 0, width, height});
    buf_copy(w.name, "#bench");

    char buf[BUF_LINE];
    for (int i = 0; i < 2000; i++) {
        buf_copy(buf, coloured_line(i, 1).c_str());
        win_add_line(frame, buf, colour_ref(COLOUR_NORMAL));
    }
    bench_pump();

    // The photo is 4:3 and the pane 5:4, so filling the width needs a factor of 2 and filling the
    // height about 2.13. The tile goes 20 times across and 16 times down, 320 copies for a full
    // pane.
    HBITMAP photo = bgbench_picture(640, 480), tile = bgbench_picture(64, 64);
    struct Run {
        const char *name;
        HBITMAP picture;
        int method;
    } runs[] = {
        {"no picture (baseline)", nullptr, 0},
        {"640x480 stretched keeping its aspect (3)", photo, 3},
        {"64x64 tiled (4)", tile, 4},
    };
    const int repaints = 40, renders = 10;
    double repaint_ms[3] = {}, render_ms[3] = {};
    HDC dc = GetDC(pane);
    // The run without a picture must stay first: the later rows divide by repaint_ms[0].
    for (int r = 0; r < 3; r++) {
        w.bgBitmap = runs[r].picture;
        w.bgMode = runs[r].method;
        // Bitmaps left from the previous run are deleted and their handles cleared, so each run
        // starts with none. The source pictures are only swapped here, as photo and tile are
        // deleted after the loop.
        if (w.pictureBitmap)
            DeleteObject(w.pictureBitmap);
        w.pictureBitmap = nullptr;
        if (w.bgBitmap2)
            DeleteObject(w.bgBitmap2);
        w.bgBitmap2 = nullptr;
        w.bgField1 = w.bgField2 = 0;
        win_paint_lines(&w, dc, 0, 0, width, height);  // renders the picture once
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < repaints; i++)
            win_paint_lines(&w, dc, 0, 0, width, height);
        // GDI may batch drawing calls, so the batch is flushed before the clock is read; otherwise
        // some of the work could fall outside the measured time.
        GdiFlush();
        // Mean milliseconds for one repaint: 0.2 s over 40 repaints gives 1000 * 0.2 / 40 = 5 ms.
        repaint_ms[r] = 1000.0 * seconds_since(t0) / repaints;
        // The baseline has nothing to render. Its render_ms stays 0 and is not printed, because
        // the second printf skips row 0.
        if (runs[r].picture) {
            t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < renders; i++)
                background_paint(&w, 1);
            GdiFlush();
            render_ms[r] = 1000.0 * seconds_since(t0) / renders;
        }
        printf("full repaint of a %dx%d pane, %-42s %7.2f ms", width, height, runs[r].name, repaint_ms[r]);
        if (r)
            printf("  %.2fx the baseline; rendering the picture %.2f ms", repaint_ms[r] / repaint_ms[0], render_ms[r]);
        printf("\n");
    }
    ReleaseDC(pane, dc);
    // Cleared before the pictures are deleted, so the window is not left holding the handle of a
    // deleted bitmap.
    w.bgBitmap = nullptr;
    DeleteObject(photo);
    DeleteObject(tile);
    list_free(&w.lines);
    DeleteObject(w.font);
    DestroyWindow(frame);
    return 0;
}
