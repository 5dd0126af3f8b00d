// Every mouse move over a window's text asks whether the word under the pointer is a
// hotlink: the piece under it, the character under x measured in the window font, the
// logical line joined again and the word's rules. Times 10,000 such hit tests spread over
// one 4,150-character line wrapped across a 1000 x 700 pane, against a baseline measured
// in the same run that only measures the piece under each point once (the least a hit
// test must do), and prints the ratio. Run under Wine with a display:
// build/x64/hotlink_bench_win.exe
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_pane_win.h"

#include "core/options.h"
#include "core/text.h"
#include "core/textline.h"
#include "display/colour.h"
#include "display/font.h"
#include "display/paint.h"
#include "display/print.h"
#include "display/services.h"
#include "irc/services.h"
#include "app/wiring.h"
#include "win/window.h"

namespace {

LRESULT CALLBACK plain_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return DefWindowProcA(hwnd, msg, wp, lp);
}


// Channels, addresses, nicks in brackets, coloured words and plain ones.
std::string long_line()
{
    std::string s;
    for (int w = 0; s.size() < 4150; ++w) {
        switch (w % 5) {
        case 0: s += "#chan" + std::to_string(w) + ","; break;
        case 1: s += "http://example.org/p" + std::to_string(w); break;
        case 2: s += "<Nick" + std::to_string(w) + ">"; break;
        case 3: s += "\x03" "4word" + std::to_string(w) + "\x0f"; break;
        default: s += "(see www.site" + std::to_string(w) + ".com)"; break;
        }
        s += ' ';
    }
    s.resize(4150);
    return s;
}

volatile long sink;

}  // namespace

int main()
{
    wiring_install();
    bench_default_colours();

    WNDCLASSA wc = {};
    wc.lpfnWndProc = plain_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuibHotlinkBench";
    RegisterClassA(&wc);
    HWND frame = CreateWindowExA(0, wc.lpszClassName, "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 700,
                                 nullptr, nullptr, wc.hInstance, nullptr);
    RECT client;
    GetClientRect(frame, &client);
    HWND pane = CreateWindowExA(0, wc.lpszClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom,
                                frame, nullptr, wc.hInstance, nullptr);
    bench_pump();

    Window &w = *bench_channel_window(frame, pane, RECT{0, 0, client.right, client.bottom});
    buf_copy(w.connection->prefix_symbols, "@+");
    buf_copy(w.connection->chantypes_text, "#&");

    const std::string line = long_line();
    win_print_line(frame, line.c_str(), colour_ref(COLOUR_NORMAL));
    bench_pump();
    int pieces = 0;
    for (TextLine *p = w.lines; p; p = p->next)
        ++pieces;
    // The rows the wrapped line fills, from the bottom of the pane up.
    const int lh = w.lineHeight > 0 ? w.lineHeight : 1;
    const int bottom = client.bottom - lh - 1;
    const int moves = 10000;
    auto point = [&](int m, int *x, int *y) {
        *x = 2 + (m * 37) % (client.right - 4);
        *y = bottom - ((m * 13) % pieces) * lh + lh / 2;
    };

    long found = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int m = 0; m < moves; ++m) {
        int x, y;
        point(m, &x, &y);
        found += hotlink_handle_mouse(frame, MAKELPARAM(x, y), 0);
    }
    auto t1 = std::chrono::steady_clock::now();
    // Baseline: the piece in the row under the point, measured once in the window font.
    std::vector<TextLine *> rows;
    for (TextLine *p = w.lines; p; p = p->next)
        rows.push_back(p);
    long check = 0;
    HDC dc = GetDC(pane);
    HGDIOBJ old = SelectObject(dc, w.font);
    std::vector<INT> extents(4200);
    for (int m = 0; m < moves; ++m) {
        int x, y;
        point(m, &x, &y);
        const int row = (bottom + lh / 2 - y) / lh;
        const TextLine *p = rows[(size_t)(pieces - 1 - row)];
        SIZE total{};
        int fit = 0;
        GetTextExtentExPointA(dc, p->text, (int)strlen(p->text), x, &fit, extents.data(), &total);
        check += fit;
    }
    SelectObject(dc, old);
    ReleaseDC(pane, dc);
    auto t2 = std::chrono::steady_clock::now();
    sink = check + found;
    const double ours = std::chrono::duration<double>(t1 - t0).count();
    const double base = std::chrono::duration<double>(t2 - t1).count();
    printf("%-44s ours %.4f s  baseline %.4f s  ratio %.2f  (%d pieces, %ld links)\n",
           "hotlink hit tests, 10000 moves, 4150 chars", ours, base, base > 0 ? ours / base : 0.0, pieces, found);
    return 0;
}
