// Re-tiling a bar's 64x64 background picture on every resize, against one blit of the whole
// bar (what painting it costs), for a wide top bar and a tall side bar.
// Run under Wine with a display: build/x64/barbg_bench_win.exe
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "media/services.h"
#include "app/wiring.h"
#include "bench_lines.h"

namespace {

HBITMAP barbench_picture(HDC screen, int width, int height)
{
    HBITMAP b = CreateCompatibleBitmap(screen, width, height);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, b);
    for (int y = 0; y < height; y += 8)
        for (int x = 0; x < width; x += 8) {
            HBRUSH brush = CreateSolidBrush(RGB((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255));
            RECT r = {x, y, x + 8, y + 8};
            FillRect(dc, &r, brush);
            DeleteObject(brush);
        }
    SelectObject(dc, old);
    DeleteDC(dc);
    return b;
}

}  // namespace

int main()
{
    wiring_install();
    HDC screen = GetDC(nullptr);
    const int resizes = 1000;
    const struct {
        const char *name;
        int width, height;
    } bars[] = {{"1920x40 top bar", 1920, 40}, {"400x1080 side bar", 400, 1080}};
    BarBackground &bar = bar_background_switchbar;
    for (const auto &b : bars) {
        bar.picture = barbench_picture(screen, 64, 64);
        bar.width = bar.height = 64;
        bar.tiled = nullptr;

        // Baseline: one blit of the bar-sized bitmap, as the bar's painting does.
        HBITMAP source = CreateCompatibleBitmap(screen, b.width, b.height);
        HBITMAP target = CreateCompatibleBitmap(screen, b.width, b.height);
        HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
        HGDIOBJ old_from = SelectObject(from, source), old_to = SelectObject(to, target);
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < resizes; i++)
            BitBlt(to, 0, 0, b.width, b.height, from, 0, 0, SRCCOPY);
        GdiFlush();
        double blit = seconds_since(t0) / resizes;
        SelectObject(from, old_from);
        SelectObject(to, old_to);
        DeleteDC(from);
        DeleteDC(to);
        DeleteObject(source);
        DeleteObject(target);

        // Every resize changes the size by a pixel, so each one tiles a new bitmap.
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < resizes; i++)
            bar_tile_background(&bar, b.width - (i & 1), b.height - (i & 1));
        GdiFlush();
        double tile = seconds_since(t0) / resizes;
        printf("%-18s one blit %8.1f us, re-tiling a 64x64 picture %8.1f us: %.2fx the blit\n", b.name,
               blit * 1e6, tile * 1e6, tile / blit);
        DeleteObject(bar.tiled);
        DeleteObject(bar.picture);
        bar.picture = bar.tiled = nullptr;
    }
    ReleaseDC(nullptr, screen);
    return 0;
}
