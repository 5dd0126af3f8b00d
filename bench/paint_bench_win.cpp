// The print road and the painter under the window system: 20,000 coloured 200-character
// lines printed into a visible window kept at the end (5,000-line buffer) and into a
// minimised one, and full repaints of a large pane. Prints lines per second and the time of
// one repaint. Run under Wine with a display: build/x64/paint_bench_win.exe
// With "--shot file.bmp" it instead fills a status window with formatted lines (colours,
// bold, underline, reverse, time stamps, wrapped lines, separators and the line marker) and
// saves the pane as a bitmap file.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_lines.h"
#include "bench_pane_win.h"

#include "core/options.h"
#include "core/text.h"
#include "display/colour.h"
#include "display/font.h"
#include "display/paint.h"
#include "display/print.h"
#include "display/textdraw.h"
#include "irc/services.h"
#include "app/wiring.h"
#include "win/window.h"

namespace {

LRESULT CALLBACK plain_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return DefWindowProcA(hwnd, msg, wp, lp);
}

Window *bench_window = nullptr;

// The text pane paints its lines, as a window's pane does.
LRESULT CALLBACK pane_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_PAINT && bench_window) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        win_paint_lines(bench_window, dc, 0, 0, r.right, r.bottom);
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (msg == WM_ERASEBKGND)
        return 1;
    return DefWindowProcA(hwnd, msg, wp, lp);
}


bool save_bitmap(HWND pane, Window *w, const RECT &client, const char *path)
{
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ old = SelectObject(mem, bmp);
    win_paint_lines(w, mem, 0, 0, client.right, client.bottom);
    SelectObject(mem, old);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = client.right;
    bi.bmiHeader.biHeight = client.bottom;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    int stride = (client.right * 3 + 3) & ~3;
    std::vector<unsigned char> pixels((size_t)stride * client.bottom);
    GetDIBits(mem, bmp, 0, client.bottom, pixels.data(), &bi, DIB_RGB_COLORS);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    FILE *f = fopen(path, "wb");
    if (!f)
        return false;
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
    fh.bfSize = fh.bfOffBits + (DWORD)pixels.size();
    fwrite(&fh, sizeof fh, 1, f);
    fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f);
    fwrite(pixels.data(), 1, pixels.size(), f);
    fclose(f);
    return true;
}

void fill_demo(HWND frame, Window *w)
{
    w->kind = WIN_KIND_STATUS;
    w->timestampOption = 1;
    auto stamped = [&](const char *text, uint32_t colour) {
        print_opts.add_timestamp = 1;
        print_opts.indent = 2;
        win_print_line(frame, text, colour);
    };
    stamped("* Connecting to irc.example.net (6667)", colour_ref(COLOUR_INFO));
    stamped("\x02" "Bold\x02 text, \x1f" "underlined\x1f text and \x16reverse\x16 text in one line",
            colour_ref(COLOUR_NORMAL));
    stamped("Colours: \x03" "4red \x03" "3green \x03" "12blue \x03" "8,1yellow on black\x03 "
            "\x03" "13magenta \x03" "7orange\x0f and back to plain",
            colour_ref(COLOUR_NORMAL));
    stamped("A long line that wraps: the quick brown fox jumps over the lazy dog, again and again, "
            "until the pane is too narrow for it and it goes on in indented pieces below its time stamp.",
            colour_ref(COLOUR_OTHER));
    // What arrives while the window is in the background gets the marker above it.
    w->markerStale = 1;
    stamped("-irc.example.net- *** Looking up your hostname (arrived while away)", colour_ref(COLOUR_NOTICE));
    stamped("\x03" "4,8 warning \x0f \x02\x1f" "bold and underlined\x1f\x02 \x16\x03" "12reverse blue\x16",
            colour_ref(COLOUR_NORMAL));
}

}  // namespace

int main(int argc, char **argv)
{
    wiring_install();
    bench_default_colours();
    option_set(OPT_BUFFER_LINES, 5000);

    WNDCLASSA wc = {};
    wc.lpfnWndProc = plain_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuibPaintBench";
    RegisterClassA(&wc);
    bool shot = argc == 3 && std::string(argv[1]) == "--shot";
    const int width = shot ? 560 : 1000, height = shot ? 330 : 700;
    HWND frame = CreateWindowExA(0, wc.lpszClassName, "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height,
                                 nullptr, nullptr, wc.hInstance, nullptr);
    RECT client;
    GetClientRect(frame, &client);
    WNDCLASSA pc = wc;
    pc.lpfnWndProc = pane_proc;
    pc.lpszClassName = "QuibPaintBenchPane";
    RegisterClassA(&pc);
    HWND pane = CreateWindowExA(0, pc.lpszClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom,
                                frame, nullptr, wc.hInstance, nullptr);
    bench_pump();

    Window &w = *bench_channel_window(frame, pane, RECT{0, 0, client.right, client.bottom});
    w.timestampOption = 0;
    bench_window = &w;

    if (shot) {
        w.markerOption = 1;
        fill_demo(frame, &w);
        bench_pump();
        bool ok = save_bitmap(pane, &w, client, argv[2]);
        printf("%s %s (%d pieces)\n", ok ? "saved" : "could not save", argv[2], w.lineCount);
        return ok ? 0 : 1;
    }

    std::vector<std::string> texts;
    for (int i = 0; i < 64; i++)
        texts.push_back(coloured_line(i, 1));
    char buf[BUF_LINE];

    // The baseline: every printed piece repaints the whole pane at once.
    PrintSeam system = *print_seam();
    PrintSeam full_repaint = system;
    full_repaint.now_ms = nullptr;
    full_repaint.paint = [](Window *win, void *, const RECT *area) {
        win_paint_lines(win, nullptr, area->left, area->top, area->right, area->bottom);
    };
    // Lines that arrive more than the paint gap apart: each one scrolls the pane.
    PrintSeam spaced = system;
    spaced.now_ms = [] {
        static uint64_t now = 0;
        return now += PRINT_PAINT_GAP_MS + 1;
    };
    struct Run {
        const char *name;
        const PrintSeam *seam;
        bool minimised;
        int lines;
    } runs[] = {
        {"at end, full repaint per piece (baseline)", &full_repaint, false, 1000},
        {"at end", &system, false, 20000},
        {"at end, lines 31 ms apart", &spaced, false, 5000},
        {"minimised, full repaint per piece (baseline)", &full_repaint, true, 20000},
        {"minimised", &system, true, 20000},
    };
    double rate[5] = {};
    for (int r = 0; r < 5; r++) {
        const Run &run = runs[r];
        print_set_seam(run.seam);
        list_free(&w.lines);
        w.lineCount = w.scrollMax = w.scrollPos = 0;
        ShowWindow(frame, run.minimised ? SW_MINIMIZE : SW_SHOWNORMAL);
        bench_pump();
        unsigned rows = paint_rows_drawn;
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < run.lines; i++) {
            buf_copy(buf, texts[i % texts.size()].c_str());
            win_add_line(frame, buf, colour_ref(COLOUR_NORMAL));
        }
        bench_pump();  // what waited for an idle queue is painted now
        double s = seconds_since(t0);
        rate[r] = run.lines / s;
        printf("print %5d coloured 200-character lines, %-45s %8.0f lines/s  (%u rows drawn)\n", run.lines,
               run.name, rate[r], paint_rows_drawn - rows);
    }
    print_set_seam(nullptr);
    printf("at end: %.1fx the baseline; lines 31 ms apart: %.1fx; minimised: %.2fx the baseline\n", rate[1] / rate[0],
           rate[2] / rate[0], rate[4] / rate[3]);

    // Full repaints of the whole pane (a maximised-size window).
    ShowWindow(frame, SW_SHOWNORMAL);
    bench_pump();
    HDC dc = GetDC(pane);
    const int repaints = 50;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < repaints; i++)
        win_paint_lines(&w, dc, 0, 0, client.right, client.bottom);
    double s = seconds_since(t0);
    ReleaseDC(pane, dc);
    printf("full repaint of a %dx%d pane (%d rows): %.2f ms\n", (int)client.right, (int)client.bottom,
           client.bottom / (w.lineHeight > 0 ? w.lineHeight : 1), 1000.0 * s / repaints);

    list_free(&w.lines);
    DeleteObject(w.font);
    DestroyWindow(frame);
    return 0;
}
