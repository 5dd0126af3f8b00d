// Off-screen paints of the toolbar: a bar of 513 buttons wrapping into rows against the 34
// built-in ones in one row, each laid out and drawn into a bitmap of the bar's size as a
// WM_PAINT does. Prints the time of one paint and the ratio to the baseline of this run.
// Run under Wine with a display: build/x64/toolbar_bench_win.exe
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "display/colour.h"
#include "app/toolbar.h"
#include "app/toolbar_win.h"
#include "app/wiring.h"
#include "bench_lines.h"

namespace {

HBITMAP make_picture(HDC screen, int i)
{
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP picture = CreateCompatibleBitmap(screen, 16, 16);
    HGDIOBJ old = SelectObject(dc, picture);
    RECT all = {0, 0, 16, 16}, part = {3, 3, 13, 13};
    HBRUSH key = CreateSolidBrush(RGB(255, 0, 255)), ink = CreateSolidBrush(RGB(40 * (i % 6), 90, 200));
    FillRect(dc, &all, key);
    FillRect(dc, &part, ink);
    DeleteObject(key);
    DeleteObject(ink);
    SelectObject(dc, old);
    DeleteDC(dc);
    return picture;
}

// A bar of count buttons, every third one disabled and faded, one separator in eight.
void fill(ToolbarData &data, HDC screen, int count)
{
    for (int i = 0; i < count; i++) {
        ToolbarButton b{};
        snprintf(b.name, sizeof b.name, "b%d", i);
        b.command = 1034 + i;
        b.state = i % 3 ? TB_ENABLED : 0;
        b.alpha = i % 3 ? 0 : 120;
        b.style = i % 8 == 7 ? TB_SEPARATOR : 0;
        b.image_width = b.image_height = 16;
        if (!(b.style & TB_SEPARATOR))
            b.bitmap = make_picture(screen, i);
        toolbar_insert(&data, -1, &b);
    }
}

double paint_ms(ToolbarData &data, int width, int rounds)
{
    ToolbarLayoutInput in{width, 0, 1, 1, 1};
    toolbar_layout_compute(data.buttons, data.count, in);
    RECT client = {0, 0, width, toolbar_thickness_compute(data.buttons, data.count, 1)};
    HDC screen = GetDC(nullptr);
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++) {
        toolbar_layout_compute(data.buttons, data.count, in);
        HDC mem = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
        HGDIOBJ old = SelectObject(mem, bitmap);
        toolbar_render(mem, &data, client, nullptr);
        SelectObject(mem, old);
        DeleteObject(bitmap);
        DeleteDC(mem);
    }
    double ms = ms_since(start);
    ReleaseDC(nullptr, screen);
    return ms / rounds;
}

}  // namespace

int main()
{
    wiring_install();
    colour_init();
    HDC screen = GetDC(nullptr);
    ToolbarData small{}, large{};
    fill(small, screen, 34);
    fill(large, screen, 513);
    ReleaseDC(nullptr, screen);
    const int rounds = 40;
    double base = paint_ms(small, 1000, rounds);
    double big = paint_ms(large, 1000, rounds);
    printf("%-40s %10s %8s\n", "off-screen toolbar paint", "ms", "ratio");
    printf("%-40s %10.3f %8.2f\n", "34 buttons, one row (baseline)", base, 1.0);
    printf("%-40s %10.3f %8.2f\n", "513 buttons wrapping into rows", big, base > 0 ? big / base : 0.0);
    toolbar_free_data(&small);
    toolbar_free_data(&large);
    return 0;
}
