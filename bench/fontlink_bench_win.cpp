// Measuring 1,000 lines that mix Chinese, Cyrillic and Latin text through the glyph
// fallback: the first pass (fonts found, coverage asked) against the second (all from the
// caches), and both against the same lines with the fallback off. Run under Wine with a
// display: build/x64/fontlink_bench_win.exe
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "display/fontlink.h"
#include "display/language_options.h"
#include "display/textdraw.h"
#include "app/wiring.h"
#include "bench_lines.h"

namespace {

std::vector<std::string> fontlink_bench_lines()
{
    static const char *const words[] = {"hello",  "\xe4\xbd\xa0\xe5\xa5\xbd",           "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",
                                        "world",  "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xd0\xbc\xd0\xb8\xd1\x80",
                                        "quib",   "\xe4\xb8\xad\xe6\x96\x87",           "text"};
    std::vector<std::string> lines;
    unsigned seed = 12345;
    for (int i = 0; i < 1000; i++) {
        std::string line;
        for (int w = 0; w < 8; w++) {
            seed = seed * 1103515245u + 12345u;
            line += words[(seed >> 16) % 9];
            line += ' ';
        }
        lines.push_back(line);
    }
    return lines;
}

double fontlink_bench_pass(HDC dc, const std::vector<std::string> &lines)
{
    const auto t0 = std::chrono::steady_clock::now();
    long total = 0;
    for (const std::string &line : lines)
        total += text_wide_extent(dc, line.c_str(), (int)line.size(), "measuretext");
    const double ms = ms_since(t0);
    if (total <= 0)
        std::printf("nothing measured\n");
    return ms;
}

}  // namespace

int main()
{
    wiring_install();
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(-13, 0, 0, 0, 400, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Courier New");
    HGDIOBJ old = SelectObject(dc, font);
    const std::vector<std::string> lines = fontlink_bench_lines();

    g_lang_linking = 0;
    fontlink_bench_pass(dc, lines);  // warms the system's own caches
    const double off = fontlink_bench_pass(dc, lines);
    g_lang_linking = 1;
    const double first = fontlink_bench_pass(dc, lines);
    const double second = fontlink_bench_pass(dc, lines);
    std::printf("1,000 mixed lines measured: linking off %.2f ms (baseline), first pass %.2f ms: %.2fx, "
                "second pass %.2f ms: %.2fx\n",
                off, first, first / off, second, second / off);
    std::printf("second pass against the first: %.2fx\n", second / first);
    std::printf("fonts cached: %d\n", fontlink_entry_count());
    fontlink_free_all();
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return 0;
}
