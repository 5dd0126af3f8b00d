// 200 resizes of the frame, each laid out with frame_layout: with the toolbar's 34 built-in
// buttons wrapping into rows (the frame alternates between a width that takes them in one
// row and one that needs three, so the rows change at every resize and the layout takes its
// extra pass), against the same resizes with the toolbar hidden. Printed as a ratio of the
// same run.
// Run under Wine with a display: build/x64/framelayout_bench_win.exe
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "bench_lines.h"
#include "bench_pane_win.h"

#include "core/options.h"
#include "app/app.h"
#include "app/services.h"
#include "app/toolbar.h"
#include "app/toolbar_win.h"
#include "app/wiring.h"

namespace {

// The resizes: widths 200 and 640 in turn, each laid out; the rows seen at each width.
double fl_resizes(int rounds, int *rows_narrow, int *rows_wide)
{
    // Only the layouts are timed: resizing the frame itself costs the same either way and
    // would bury them.
    double s = 0;
    for (int i = 0; i < rounds; i++) {
        int width = i % 2 ? 640 : 200;
        SetWindowPos(app_frame_hwnd, nullptr, 0, 0, width, 500, SWP_NOZORDER | SWP_NOACTIVATE);
        auto start = std::chrono::steady_clock::now();
        frame_layout();
        s += seconds_since(start);
        *(i % 2 ? rows_wide : rows_narrow) = toolbar_thickness();
    }
    bench_pump();
    return s;
}

}  // namespace

int main()
{
    wiring_install();
    option_set(OPT_TOOLBAR_SHOWN, 1);
    option_set(OPT_TOOLBAR_SIDE, 1);
    if (!bench_frame_create("QuibFrameLayoutBench", 300, 500) || !toolbar_create()) {
        printf("framelayout_bench: no frame or toolbar\n");
        return 1;
    }
    ShowWindow(app_frame_hwnd, SW_SHOW);
    bench_pump();
    const int rounds = 200;
    int narrow = 0, wide = 0, hidden_narrow = 0, hidden_wide = 0;
    fl_resizes(20, &narrow, &wide);  // warm-up
    double with_bar = fl_resizes(rounds, &narrow, &wide);
    option_set(OPT_TOOLBAR_SHOWN, 0);
    ShowWindow(toolbar_hwnd, SW_HIDE);
    fl_resizes(20, &hidden_narrow, &hidden_wide);
    double without = fl_resizes(rounds, &hidden_narrow, &hidden_wide);
    bench_report("200 frame_layout resizes, 34 buttons in rows", with_bar, without);
    printf("  toolbar %d px thick at 200 px, %d px at 640 px (hidden: %d)\n", narrow, wide, hidden_narrow);
    DestroyWindow(app_frame_hwnd);
    return 0;
}
