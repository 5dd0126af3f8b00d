// Picture-window drawing under Wine: /drawrot of a 1024 x 768 buffer, a cached 1024 x 768
// picture drawn 100 times with /drawpic -c, and 10,000 points in one /drawdot, each against
// one full-buffer BitBlt to the pane measured in the same run (best of three rounds).
// Run under Wine with a display: build/x64/drawing_bench_win.exe
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_lines.h"
#include "bench_pane_win.h"

#include "extensions/picwin.h"
#include "extensions/services.h"
#include "media/services.h"
#include "script/records.h"
#include "script/services.h"
#include "app/wiring.h"

namespace {

// Drives picture-window commands against a real pane and reports them as multiples of one BitBlt.
// Most commands go as text through drawing_run, which needs the connection that
// bench_program_frame returns, while the large dot command calls its handler directly. Window @P
// and its bitmap are shared by all the timings, so what one command draws is still there for the
// next. The blit is timed first because the reports divide by it.
ServerConnection *drawing_conn = nullptr;

void drawing_run(const std::string &line)
{
    Window *status = win_find_by_hwnd(drawing_conn->status_window);
    script_run_command(status ? status->hwnd : nullptr, line.c_str(), nullptr, 1, nullptr, nullptr, drawing_conn);
}

// Returns the shortest of three rounds in seconds, which discards rounds slowed by other work on
// the machine. GDI may batch calls, so GdiFlush inside the timed part makes the round pay for its
// own drawing.
template <typename F> double drawing_best(F f)
{
    double best = 1e9;
    for (int round = 0; round < 3; round++) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        GdiFlush();
        double s = seconds_since(t0);
        best = s < best ? s : best;
    }
    return best;
}

}  // namespace

int main()
{
    wiring_install();
    drawing_conn = bench_program_frame("QuibDrawingBenchFrame", 1100, 900);
    // Script errors go to the console, so a command that was refused shows up beside its timing.
    script_print = [](HWND, const char *t, uint32_t) { printf("  error: %s\n", t); };
    drawing_run("/window -p @P 0 0 1024 768");
    bench_pump();
    Window *w = win_find_by_name("@P", drawing_conn);
    if (!w || !w->pictureBitmap) {
        printf("  no picture window\n");
        return 1;
    }
    // The buffer made exactly 1024 x 768, whatever room the frame gave the window.
    {
        HDC screen = GetDC(nullptr);
        // Made from the screen's DC to get the screen's colour depth; a fresh memory DC would give
        // a monochrome bitmap.
        HBITMAP big = CreateCompatibleBitmap(screen, 1024, 768);
        ReleaseDC(nullptr, screen);
        DeleteObject(w->pictureBitmap);
        // The window record now holds the new bitmap in place of the deleted one. A new bitmap has
        // no defined contents, hence the clear that follows.
        w->pictureBitmap = big;
        picwin_clear(w, 0);
    }
    BITMAP info{};
    GetObject(w->pictureBitmap, sizeof info, &info);
    printf("  buffer %ld x %ld at %d bits\n", info.bmWidth, info.bmHeight, info.bmBitsPixel);

    auto blit = [&] {
        w = win_find_by_name("@P", drawing_conn);
        HDC pane = GetDC(w->paneHwnd);
        HDC mem = CreateCompatibleDC(pane);
        HGDIOBJ old = SelectObject(mem, w->pictureBitmap);
        BitBlt(pane, 0, 0, 1024, 768, mem, 0, 0, SRCCOPY);
        // The buffer has to be selected out again, because a bitmap can be selected into only one
        // DC at a time and the drawing commands need it next.
        SelectObject(mem, old);
        DeleteDC(mem);
        ReleaseDC(w->paneHwnd, pane);
    };
    const double base = drawing_best(blit);

    drawing_run("/drawrect -rf @P 255 1 100 100 400 300");
    double rot = drawing_best([] { drawing_run("/drawrot -n @P 33"); });
    bench_report("/drawrot 33 of 1024 x 768 (one BitBlt)", rot, base);
    // The region is square, so a quarter turn maps it onto itself. It has 589,824 pixels, three
    // quarters of the 786,432 in the baseline blit.
    double quarter = drawing_best([] { drawing_run("/drawrot -n @P 90 0 0 768 768"); });
    bench_report("/drawrot 90 of 768 x 768 (one BitBlt)", quarter, base);

    // A 1024 x 768 picture file, decoded once and then taken from the cache.
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // The process id keeps two simultaneous runs from sharing a file.
    std::string file = std::string(temp) + "quib-drawing-bench-" + std::to_string(GetCurrentProcessId()) + ".bmp";
    {
        HDC screen = GetDC(nullptr);
        HBITMAP picture = CreateCompatibleBitmap(screen, 1024, 768);
        ReleaseDC(nullptr, screen);
        unsigned char *dib = image_bitmap_to_dib(picture, BI_RGB, 24);
        if (!dib || !image_write_bmp(file.c_str(), dib))
            printf("  could not write %s\n", file.c_str());
        free(dib);
        DeleteObject(picture);
    }
    // Quoted because the temporary folder's path may contain spaces.
    std::string pic = "/drawpic -cn @P 0 0 \"" + file + "\"";
    // This untimed draw decodes the file and fills the cache. The count check after it confirms
    // that the timed draws have a cached picture to use.
    drawing_run(pic);
    if (picwin_cache_count() != 1)
        printf("  mismatch: %d pictures cached\n", picwin_cache_count());
    // The figure is for all 100 draws together, set against a single blit.
    double cached = drawing_best([&] {
        for (int i = 0; i < 100; i++)
            drawing_run(pic);
    });
    bench_report("100 x /drawpic -c of a cached 1024 x 768 (one BitBlt)", cached, base);
    drawing_run("/drawpic -c");

    // 10,000 points in one command: handed to the handler as words, past a typed line's length.
    std::vector<std::string> words = {"drawdot", "-rn", "@P", "255", "1"};
    for (int i = 0; i < 10000; i++) {
        // The points form ten rows of 1,000, seven pixels apart: i = 2345 gives x = 345 and y =
        // 14. All of them lie inside the buffer, the last row being at y = 63.
        words.push_back(std::to_string(i % 1000));
        words.push_back(std::to_string(i / 1000 * 7));
    }
    // Pointers are taken only once words has stopped growing, since a reallocation could move the
    // characters of short strings. words must outlive argv, and the null entry marks the end of
    // the list.
    std::vector<char *> argv;
    for (std::string &s : words)
        argv.push_back(&s[0]);
    argv.push_back(nullptr);
    char buf1[BUF_LINE], buf2[BUF_LINE];
    double dots = drawing_best([&] {
        // A fresh zeroed context for each round, so nothing a call leaves in it carries over to
        // the next.
        CommandContext c{};
        c.words = argv.data();
        c.buf1 = buf1;
        c.buf2 = buf2;
        c.selector = DRAW_DOT;
        c.conn = drawing_conn;
        if (cmd_draw_shape(&c) != 1)
            printf("  /drawdot failed\n");
    });
    bench_report("10,000 points in one /drawdot (one BitBlt)", dots, base);

    DeleteFileA(file.c_str());
    bench_program_frame_end();
    return 0;
}
