// The print road without a window system: wrapping and measuring with a fixed-width
// device, appending to the window buffer and trimming it, and re-wrapping a full buffer
// after a width change. Prints lines per second, and the ratio against a baseline that
// only copies each line into a list of the same size (the least any buffer must do).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_lines.h"

#include "core/options.h"
#include "core/text.h"
#include "core/textline.h"
#include "display/print.h"
#include "irc/services.h"
#include "app/wiring.h"
#include "win/window.h"

namespace {

int painted = 0;
void count_paint(Window *, void *, const RECT *) { painted++; }
int never(Window *) { return 0; }

}  // namespace

int main()
{
    wiring_install();
    const int lines = 20000;
    std::vector<std::string> texts;
    for (int i = 0; i < 64; i++)
        texts.push_back(coloured_line(i, 0));

    ServerConnection conn{};
    conn_list = &conn;
    static Window window{};
    window.hwnd = (HWND)1;
    window.paneHwnd = (HWND)2;
    window.kind = WIN_KIND_CHANNEL;
    window.connection = &conn;
    window.textRect = RECT{0, 0, 800, 600};
    window.charWidth = 8;
    window.lineHeight = 16;
    win_list = &window;
    option_set(OPT_BUFFER_LINES, 5000);

    // Painting is counted, not done: the host has no window system.
    PrintSeam seam = *print_seam();
    seam.paint = count_paint;
    seam.in_background = never;
    seam.needs_attention = never;
    print_set_seam(&seam);

    char buf[BUF_LINE];
    {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < lines; i++) {
            buf_copy(buf, texts[i % texts.size()].c_str());
            win_add_line(window.hwnd, buf, 1);
        }
        double ours = seconds_since(t0);

        // Baseline: one copy per line into a list trimmed to the same size.
        TextLine *plain = nullptr;
        int count = 0;
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < lines; i++) {
            plain = list_append(plain, texts[i % texts.size()].c_str(), 1);
            if (++count > 5000) {
                plain = list_pop_front(plain);
                count--;
            }
        }
        double base = seconds_since(t0);
        list_free(&plain);
        printf("print 20000 coloured 200-character lines: %8.0f lines/s  (%d pieces kept, %d paints)  "
               "ratio to a plain copy %.1f\n",
               lines / ours, window.lineCount, painted, base > 0 ? ours / base : 0.0);
    }

    // A full buffer re-wrapped after the width changed.
    window.textRect.right = 500;
    auto t0 = std::chrono::steady_clock::now();
    win_relayout_lines(&window);
    double rewrap = seconds_since(t0);
    printf("re-wrap a buffer of %d pieces to a new width: %.4f s\n", window.lineCount, rewrap);

    list_free(&window.lines);
    print_set_seam(nullptr);
    win_list = nullptr;
    conn_list = nullptr;
    return 0;
}
