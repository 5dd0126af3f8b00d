// The bars' portable work: the switchbar layout of 500 buttons against 50, building and
// comparing a treebar model of 500 windows against 50, matching a level of 500 items with
// one gone against 50, and fitting 100 captions of 250 UTF-8 bytes into 80 pixels against
// measuring each of them once. Ratios against the baseline of the same run.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_captions.h"
#include "bench_lines.h"

#include "core/textline.h"
#include "app/draw.h"
#include "app/switchbar.h"
#include "app/treebar.h"
#include "app/wiring.h"

namespace {

// Returns the total seconds for all rounds, not a mean, so two results compare only when their
// rounds are equal. Refilling the items is inside the timed part and grows with the number of
// buttons too.
double layout_seconds(int buttons, int rounds)
{
    std::vector<SwitchbarItem> items(buttons);
    SwitchbarLayoutInput in{};
    in.client_width = 1000;
    // Three rows of 29 pixels, 87 in all, matching row_height below.
    in.client_height = 3 * 29;
    in.side = 1;
    in.row_height = 29;
    in.extra_rows = 2;
    in.fixed_size = 1;
    in.auto_rows = 1;
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++) {
        for (int i = 0; i < buttons; i++) {
            // The layout gets the array through a writable pointer, so every round starts from
            // fresh items and cannot build on the results of the one before.
            items[i] = SwitchbarItem{};
            items[i].kind = i ? 1 : 0;
            // A dummy non-null value, the same for all the buttons, so they share one connection.
            items[i].connection = (const void *)1;
        }
        SwitchbarLayoutResult out;
        switchbar_layout_compute(in, items.data(), buttons, out);
    }
    return seconds_since(t0);
}

// A status window with its channels in one folder and a query.
TextLine *model_of(int windows, const std::vector<std::string> &names)
{
    TextLine *root = nullptr;
    TreebarEntry status{1, 0, 1, nullptr, 0, "TestNet", 0, 0, 4};
    treebar_model_add(&root, status, 1);
    // Starts at 1 because the status entry counts as the first window. With 50 windows, i = 1 to
    // 48 are channels and i = 49 is the query, with ids 2 to 50; names[0] goes unused.
    for (int i = 1; i < windows; i++) {
        TreebarEntry e{i + 1, 1, 0, i + 1 < windows ? "Channel" : "Query", i + 1 < windows ? 15000 : 15001,
                       names[i].c_str(), i % 4, 0, 0};
        treebar_model_add(&root, e, 1);
    }
    treebar_model_finish(root, 1);
    return root;
}

// Builds the same model twice, so the comparison meets no difference at which it could stop early.
// The names are made before the clock starts, while freeing both models is part of the time.
double model_seconds(int windows, int rounds)
{
    std::vector<std::string> names(windows);
    for (int i = 0; i < windows; i++)
        names[i] = "#channel" + std::to_string(i);
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++) {
        TextLine *a = model_of(windows, names);
        TextLine *b = model_of(windows, names);
        if (!treebar_model_equal(a, b))
            printf("  mismatch\n");
        treebar_model_free(&a);
        treebar_model_free(&b);
    }
    return seconds_since(t0);
}

// Dropping the first item moves all the others up one place: for 5 items the old keys are 1 2 3 4
// 5 and the new 2 3 4 5, so no key keeps its index. The match array has a slot for each old item.
double match_seconds(int items, int rounds)
{
    std::vector<TreebarKey> old_items(items), new_items(items - 1);
    for (int i = 0; i < items; i++)
        old_items[i] = {0, (intptr_t)(i + 1)};
    for (int i = 1; i < items; i++)
        new_items[i - 1] = old_items[i];
    std::vector<int> match(items);
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++)
        treebar_match_level(old_items.data(), items, new_items.data(), items - 1, match.data());
    return seconds_since(t0);
}

// Seven pixels a character; continuation bytes take no room.
int fit_measure(void *calls, const char *text, int)
{
    // The opaque pointer is the caller's long counter, raised once per measurement.
    ++*(long *)calls;
    int width = 0;
    // A two-byte character such as C3 A7 counts 7 for its first byte and 0 for the second. At this
    // width 80 pixels hold 11 characters (77).
    for (const unsigned char *p = (const unsigned char *)text; *p; p++)
        width += (*p & 0xC0) == 0x80 ? 0 : 7;
    return width;
}

}  // namespace

int main()
{
    wiring_install();
    const int layout_rounds = 20000;
    // Both sizes run the same number of rounds, so a cost that grows in line with the buttons
    // shows as about ten times the baseline.
    bench_report("switchbar layout: 500 buttons (50)", layout_seconds(500, layout_rounds),
                 layout_seconds(50, layout_rounds));
    const int model_rounds = 400;
    bench_report("treebar model build + compare: 500 windows (50)", model_seconds(500, model_rounds),
                 model_seconds(50, model_rounds));
    const int match_rounds = 20000;
    bench_report("treebar level match: 500 items, first gone (50)", match_seconds(500, match_rounds),
                 match_seconds(50, match_rounds));

    std::vector<std::string> texts = bench_utf8_captions();
    const int fit_rounds = 200;
    long calls = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < fit_rounds; r++)
        for (const std::string &t : texts) {
            // The search gets a writable buffer, so each fit starts from a new copy. The baseline
            // loop copies too, which puts that cost on both sides.
            char buf[TEXT_FIT_MAX + 50];
            buf_copy(buf, sizeof buf, t.c_str());
            text_fit_search(buf, 80, fit_measure, &calls, 1, 0);
        }
    double fit = seconds_since(t0);
    // Saved before the reset, since the baseline loop counts into the same variable.
    long fit_calls = calls;
    calls = 0;
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < fit_rounds; r++)
        for (const std::string &t : texts) {
            char buf[TEXT_FIT_MAX + 50];
            buf_copy(buf, sizeof buf, t.c_str());
            fit_measure(&calls, buf, 0);
        }
    // The baseline's clock is read here, in the argument, so any work put between its loop and
    // this call would be counted as measuring.
    bench_report("fit 100 captions of 250 bytes into 80 px (measure once)", fit, seconds_since(t0));
    // 200 rounds of 100 captions make 20,000 fits, so 140,000 calls would print 7.0.
    printf("  measurements per caption: %.1f\n", (double)fit_calls / (fit_rounds * (double)texts.size()));
    return 0;
}
