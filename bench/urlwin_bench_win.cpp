// Filling the URL list window with 10,000 entries (sorting the list, building each row,
// the list box's extent and the title) against filling the same list box with the same
// rows alone. Prints the time of one fill and the ratio to the baseline of this run.
// Run under Wine with a display: build/x64/urlwin_bench_win.exe
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/sort.h"
#include "core/textline.h"
#include "display/colour.h"
#include "media/services.h"
#include "media/urls.h"
#include "app/wiring.h"
#include "win/window.h"
#include "bench_lines.h"

namespace {

constexpr int URLWIN_ENTRIES = 10000;
constexpr int URLWIN_LIST_ID = 32920;  // the list box id the extent is measured on

const unsigned long urlwin_box_style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY |
                                       LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS |
                                       LBS_USETABSTOPS | LBS_EXTENDEDSEL;

template <typename F> double urlwin_best_of_three(F f)
{
    double best = 1e9;
    for (int r = 0; r < 3; r++) {
        auto start = std::chrono::steady_clock::now();
        f();
        double s = seconds_since(start);
        if (s < best)
            best = s;
    }
    return best;
}

void urlwin_empty(HWND box)
{
    SendMessageA(box, LB_RESETCONTENT, 0, 0);
}

}  // namespace

int main()
{
    wiring_install();
    HINSTANCE inst = GetModuleHandleA(nullptr);
    HWND window = CreateWindowExA(0, "STATIC", "Urls List", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, inst, nullptr);
    HWND box = CreateWindowExA(0, "LISTBOX", "", urlwin_box_style, 0, 0, 600, 400, window,
                               (HMENU)(intptr_t)URLWIN_LIST_ID, inst, nullptr);
    if (!window || !box) {
        fprintf(stderr, "urlwin bench: no window\n");
        return 1;
    }
    Window *w = win_alloc_record(1);
    w->kind = WIN_KIND_URLS;
    w->hwnd = window;
    w->listHwnd = box;

    // Entries as catching and the list commands leave them: most caught ("?"), some marked.
    for (int i = 0; i < URLWIN_ENTRIES; i++) {
        char entry[256];
        char mark = i % 7 == 0 ? (char)('a' + i % 26) : '?';
        snprintf(entry, sizeof entry, "%c:page %d of host %dURL:http://host%d.example/path/%d", mark, i, i % 97,
                 i % 97, i);
        url_list = list_append(url_list, entry, 0);
    }
    // The rows the window would show, in its order, for the baseline.
    url_list = list_sort_lines(url_list, SORT_URLS, nullptr);
    std::vector<std::string> rows;
    char row[BUF_LINE];
    for (TextLine *e = url_list; e; e = e->next)
        if (urls_window_line(row, sizeof row, e))
            rows.push_back(row);

    const double base = urlwin_best_of_three([&] {
        urlwin_empty(box);
        for (const std::string &r : rows) {
            LRESULT at = SendMessageA(box, LB_INSERTSTRING, (WPARAM)-1, (LPARAM)r.c_str());
            SendMessageA(box, LB_SETITEMDATA, (WPARAM)at, (LPARAM)COLOUR_LISTBOX_TEXT_VALUE);
        }
    });
    const double ours = urlwin_best_of_three([&] { urls_fill_window(nullptr); });
    const int shown = (int)SendMessageA(box, LB_GETCOUNT, 0, 0);
    printf("urls_fill_window of %d entries (%d rows)               ours %.4f s  baseline %.4f s  ratio %.2f\n",
           URLWIN_ENTRIES, shown, ours, base, base > 0 ? ours / base : 0.0);
    // A filter that keeps a tenth of them.
    const double filtered = urlwin_best_of_three([&] { urls_fill_window("host 1"); });
    printf("urls_fill_window of %d entries, filter \"host 1\" (%d rows)  ours %.4f s  baseline %.4f s  ratio %.2f\n",
           URLWIN_ENTRIES, (int)SendMessageA(box, LB_GETCOUNT, 0, 0), filtered, base,
           base > 0 ? filtered / base : 0.0);
    urls_free();
    win_free_record(w);
    DestroyWindow(window);
    return shown == (int)rows.size() ? 0 : 1;
}
