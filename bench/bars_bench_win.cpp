// The bars with real windows under Wine: 500 channel windows of one connection created,
// redrawn (the switchbar repaint with its treebar sync) and activated by switchbar clicks,
// each against the same work with 50 windows; the 500th window opened against the 10th (medians
// of the windows around them); closing windows with the treebar shown against hidden; a
// treebar repaint of 500 items against 50; frame layouts of a resized frame with a three-row
// switchbar of 100 buttons against the same layouts with the bars hidden; and 100 captions of
// 250 UTF-8 bytes fitted into 80 pixels against measuring each once. Ratios against the
// baseline of the same run; the rounds are few, since every step under Wine is slow.
// Run under Wine with a display: build/x64/bars_bench_win.exe ("open": the opening alone)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_captions.h"
#include "bench_lines.h"
#include "bench_pane_win.h"

#include "core/ini.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/utf8.h"
#include "app/app.h"
#include "app/draw.h"
#include "app/services.h"
#include "app/switchbar.h"
#include "app/winlayout.h"
#include "app/wiring.h"
#include "win/window.h"

namespace {

ServerConnection *bars_bench_conn = nullptr;
std::vector<Window *> bars_bench_channels;

std::vector<double> bars_bench_open_times;  // seconds to open each channel window, in order

// What one open costs in drawing: paints of the switchbar, the treebar and its tree control,
// and frame layouts (each places the MDI client once), counted by subclassing the windows.
// Asked redraws and tree syncs are counted too, and the syncs that ran (those asked while
// the paints are deferred run as one).
enum {
    BARS_COUNT_SWITCHBAR,
    BARS_COUNT_TREEBAR,
    BARS_COUNT_TREE,
    BARS_COUNT_LAYOUT,
    BARS_COUNT_REDRAW,
    BARS_COUNT_SYNC,
    BARS_COUNT_SYNC_RUN,
    BARS_COUNTS
};
const char *const bars_bench_count_names[BARS_COUNTS] = {"switchbar paints", "treebar paints", "tree paints",
                                                          "layouts", "redraws asked", "tree syncs",
                                                          "tree syncs run"};
int bars_bench_counts[BARS_COUNTS];
WNDPROC bars_bench_old_procs[BARS_COUNTS];
std::vector<std::vector<int>> bars_bench_open_counts;  // the counts of each open, in order
std::vector<std::vector<int>> bars_bench_close_counts;  // the counts of each close, in order
std::vector<std::vector<int>> bars_bench_click_counts;  // the counts of each click, in order

template <int Which>
LRESULT CALLBACK bars_bench_counting_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (Which == BARS_COUNT_LAYOUT ? message == WM_WINDOWPOSCHANGING : message == WM_PAINT)
        bars_bench_counts[Which]++;
    return CallWindowProcA(bars_bench_old_procs[Which], window, message, wparam, lparam);
}

void bars_bench_count_window(HWND window, int which, WNDPROC proc)
{
    bars_bench_old_procs[which] = (WNDPROC)SetWindowLongPtrA(window, GWLP_WNDPROC, (LONG_PTR)proc);
}

void bars_bench_count_start()
{
    bars_bench_count_window(switchbar_hwnd, BARS_COUNT_SWITCHBAR, bars_bench_counting_proc<BARS_COUNT_SWITCHBAR>);
    bars_bench_count_window(treebar_hwnd, BARS_COUNT_TREEBAR, bars_bench_counting_proc<BARS_COUNT_TREEBAR>);
    bars_bench_count_window(treebar_tree_hwnd, BARS_COUNT_TREE, bars_bench_counting_proc<BARS_COUNT_TREE>);
    bars_bench_count_window(app_mdi_client_hwnd, BARS_COUNT_LAYOUT, bars_bench_counting_proc<BARS_COUNT_LAYOUT>);
    switchbar_redraw_observer = [](Window *) { bars_bench_counts[BARS_COUNT_REDRAW]++; };
    treebar_sync_observer = [](HWND, int) { bars_bench_counts[BARS_COUNT_SYNC]++; };
}

// Runs one action (its messages handled within) and adds what it asked of the bars to counts.
template <class Action> void bars_bench_counted(std::vector<std::vector<int>> &counts, Action action)
{
    std::memset(bars_bench_counts, 0, sizeof bars_bench_counts);
    const int runs_before = treebar_syncs_run;
    action();
    bars_bench_counts[BARS_COUNT_SYNC_RUN] = treebar_syncs_run - runs_before;
    counts.emplace_back(bars_bench_counts, bars_bench_counts + BARS_COUNTS);
}

// The counts of the opens (or others) numbered first to last, each their mean per open.
void bars_bench_count_report(const char *what, int first, int last,
                             const std::vector<std::vector<int>> &counts = bars_bench_open_counts)
{
    printf("%s:", what);
    for (int k = 0; k < BARS_COUNTS; k++) {
        double sum = 0;
        for (int i = first; i <= last; i++)
            sum += counts[i - 1][k];
        printf(" %s %.1f", bars_bench_count_names[k], sum / (last - first + 1));
    }
    printf("\n");
}

// Seconds to open channel windows until there are count of them.
double bars_bench_open_until(int count)
{
    auto t0 = std::chrono::steady_clock::now();
    while ((int)bars_bench_channels.size() < count) {
        std::string name = "#channel" + std::to_string(bars_bench_channels.size());
        HWND h = nullptr;
        bars_bench_counted(bars_bench_open_counts, [&] {
            auto t1 = std::chrono::steady_clock::now();
            h = win_create(name.c_str(), WIN_KIND_CHANNEL, 0, 0, bars_bench_conn, nullptr);
            bench_pump();
            bars_bench_open_times.push_back(seconds_since(t1));
        });
        Window *w = win_find_by_hwnd(h);
        if (!w) {
            printf("  could not open %s\n", name.c_str());
            exit(1);
        }
        bars_bench_channels.push_back(w);
    }
    return seconds_since(t0);
}

// The median of the seconds to open the windows numbered first to last (1 the first channel
// window): one open slowed by the machine's other work moves a mean of ten by half.
double bars_bench_open_median(int first, int last)
{
    std::vector<double> times(bars_bench_open_times.begin() + (first - 1), bars_bench_open_times.begin() + last);
    return bench_median(times);
}

// Seconds to close the last count channel windows, one at a time.
double bars_bench_close_last(int count)
{
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count && !bars_bench_channels.empty(); i++) {
        Window *w = bars_bench_channels.back();
        bars_bench_channels.pop_back();
        bars_bench_counted(bars_bench_close_counts, [&] {
            SendMessageA(w->hwnd, WM_CLOSE, 0, 0);
            bench_pump();
        });
    }
    return seconds_since(t0);
}

double bars_bench_redraws(int rounds)
{
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++) {
        switchbar_redraw(nullptr);
        bench_pump();
    }
    return seconds_since(t0);
}

// Clicks on the buttons of the first 50 channels in turn, each activating its window.
double bars_bench_clicks(int rounds)
{
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++)
        for (int i = 0; i < 50; i++) {
            Window *w = bars_bench_channels[(i * 7 + r) % 50];
            if (w->hwnd == win_active)
                continue;
            bars_bench_counted(bars_bench_click_counts, [&] {
                switchbar_click(w);
                bench_pump();
            });
        }
    return seconds_since(t0);
}

double bars_bench_tree_paints(int rounds)
{
    SendMessageA(treebar_tree_hwnd, WM_VSCROLL, SB_TOP, 0);
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++)
        RedrawWindow(treebar_tree_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return seconds_since(t0);
}

double bars_bench_resizes(int rounds)
{
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++) {
        MoveWindow(app_frame_hwnd, 0, 0, 900 + (r % 2) * 100, 700 - (r % 2) * 40, TRUE);
        frame_layout();
        bench_pump();
    }
    return seconds_since(t0);
}

}  // namespace

int main(int argc, char **argv)
{
    wiring_install();
    bars_bench_conn = bench_program_frame("QuibBarsBenchFrame", 1000, 720);
    bars_bench_count_start();
    // "open [N]": only the windows opened (500, or N of at least 20), for a profiler.
    if (argc > 1 && strcmp(argv[1], "open") == 0) {
        const int n = argc > 2 ? std::max(20, atoi(argv[2])) : 500;
        bars_bench_open_until(n);
        bench_report("open the last channel window (the 10th)", bars_bench_open_median(n - 9, n),
                     bars_bench_open_median(5, 14));
        bars_bench_count_report("  per open, the 5th to 14th", 5, 14);
        bars_bench_count_report("  per open, the last ten", n - 9, n);
        bars_bench_close_last(10);
        bars_bench_count_report("  per close, the last ten", 1, 10, bars_bench_close_counts);
        if (bars_bench_channels.size() >= 50) {
            bars_bench_clicks(1);
            bars_bench_count_report("  per click, the first ten", 1, 10, bars_bench_click_counts);
        }
        bench_program_frame_end();
        return 0;
    }
    const int redraw_rounds = 10, click_rounds = 1, paint_rounds = 20;

    double open50 = bars_bench_open_until(50);
    double redraw50 = bars_bench_redraws(redraw_rounds);
    double click50 = bars_bench_clicks(click_rounds);
    double tree50 = bars_bench_tree_paints(paint_rounds);

    // 100 buttons in three rows of a switchbar that keeps them. The windows are made small at
    // their corners for the layouts: a child cut by the MDI client's edge repaints when the
    // client grows, bars or none, and how many are cut depends only on where that edge falls,
    // which differs between the runs compared.
    bars_bench_open_until(100);
    std::vector<RECT> places;
    for (Window *w : bars_bench_channels) {
        RECT r;
        GetWindowRect(w->hwnd, &r);
        MapWindowPoints(nullptr, app_mdi_client_hwnd, (POINT *)&r, 2);
        places.push_back(r);
        SetWindowPos(w->hwnd, nullptr, r.left, r.top, 200, 150, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    bench_pump();
    option_set(OPT_SWITCHBAR_AUTO_ROWS, 0);
    option_set(OPT_SWITCHBAR_EXTRA_ROWS, 2);
    const int resizes = 50;
    double with_bars = bars_bench_resizes(resizes);
    option_set(OPT_TREEBAR_SHOWN, 0);
    double switchbar_only = bars_bench_resizes(resizes);
    option_set(OPT_SWITCHBAR_SHOWN, 0);
    option_set(OPT_TREEBAR_SHOWN, 1);
    ShowWindow(treebar_hwnd, SW_SHOW);
    double treebar_only = bars_bench_resizes(resizes);
    option_set(OPT_TREEBAR_SHOWN, 0);
    double without = bars_bench_resizes(resizes);
    option_set(OPT_SWITCHBAR_SHOWN, 1);
    option_set(OPT_TREEBAR_SHOWN, 1);
    option_set(OPT_SWITCHBAR_EXTRA_ROWS, 0);
    ShowWindow(switchbar_hwnd, SW_SHOW);
    ShowWindow(treebar_hwnd, SW_SHOW);
    MoveWindow(app_frame_hwnd, 0, 0, 1000, 720, TRUE);
    frame_layout();
    for (size_t i = 0; i < places.size(); i++) {
        const RECT &r = places[i];
        SetWindowPos(bars_bench_channels[i]->hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    bench_pump();

    double open500 = bars_bench_open_until(500);
    double redraw500 = bars_bench_redraws(redraw_rounds);
    double click500 = bars_bench_clicks(click_rounds);
    double tree500 = bars_bench_tree_paints(paint_rounds);

    bench_report("open a channel window, 450 more (first 50)", open500 / 450, open50 / 50);
    bench_report("open the 500th channel window (the 10th)", bars_bench_open_median(491, 500),
                 bars_bench_open_median(5, 14));
    bars_bench_count_report("  per open, the 5th to 14th", 5, 14);
    bars_bench_count_report("  per open, the 491st to 500th", 491, 500);
    bench_report("switchbar redraw + tree sync, 500 (50)", redraw500, redraw50);
    bench_report("click a button to activate, 500 open (50)", click500, click50);
    bench_report("treebar repaint, 500 items (50)", tree500, tree50);
    bench_report("50 frame layouts, 3 rows of 100 (no bars)", with_bars, without);
    bench_report("  the switchbar alone (no bars)", switchbar_only, without);
    bench_report("  the treebar alone (no bars)", treebar_only, without);

    std::vector<std::string> texts = bench_utf8_captions();
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    RECT rect = {0, 0, 80, 20};
    const int fit_rounds = 5;
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < fit_rounds; r++)
        for (const std::string &t : texts) {
            char buf[TEXT_FIT_MAX + 50];
            buf_copy(buf, sizeof buf, t.c_str());
            text_fit_ellipsis(dc, buf, &rect, "MS Shell Dlg", 8, FW_NORMAL, DEFAULT_CHARSET, 1, 0);
        }
    double fit = seconds_since(t0);
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Shell Dlg");
    HGDIOBJ old = SelectObject(dc, font);
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < fit_rounds; r++)
        for (const std::string &t : texts) {
            utf16_t *wide = utf8_to_utf16_dup(t.c_str(), -1);
            SIZE size;
            GetTextExtentPoint32W(dc, (const wchar_t *)wide, (int)wcslen((const wchar_t *)wide), &size);
            free(wide);
        }
    double once = seconds_since(t0);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    bench_report("fit 100 captions of 250 bytes into 80 px (measure once)", fit, once);

    // Closing with the treebar shown against closing with it hidden, one of each in turn, so
    // that both meet the same load of the machine.
    double close_tree = 0, close_plain = 0;
    for (int i = 0; i < 20; i++) {
        for (int shown : {1, 0}) {
            option_set(OPT_TREEBAR_SHOWN, shown);
            ShowWindow(treebar_hwnd, shown ? SW_SHOW : SW_HIDE);
            frame_layout();
            bench_pump();
            (shown ? close_tree : close_plain) += bars_bench_close_last(1);
        }
    }
    bench_report("close a channel window of 480 (treebar hidden)", close_tree, close_plain);
    bars_bench_count_report("  per close, the first two", 1, 2, bars_bench_close_counts);

    bench_program_frame_end();
    return 0;
}
