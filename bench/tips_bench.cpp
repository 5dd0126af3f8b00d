// Tips: a 100 ms tick with 50 tips against one tip, and creating a tip (merge test and
// layout) with a 4,150-character text against a 10-character one. The
// window system is a seam that does nothing; ratios against the baseline of the same run.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/text.h"
#include "irc/services.h"
#include "app/attention.h"
#include "app/services.h"
#include "app/wiring.h"
#include "win/window.h"
#include "bench_lines.h"

namespace {

void report(const char *what, double ours, double base)
{
    printf("%-44s ours %.4f s  baseline %.4f s  ratio %.2f\n", what, ours, base, base > 0 ? ours / base : 0.0);
}

uintptr_t bench_next_window = 0x7100;

AttentionSeam bench_seam()
{
    AttentionSeam s = *attention_system_seam();
    s.tip_class_ready = []() { return 1; };
    s.tip_window_create = [](TipRecord *) { return (HWND)(bench_next_window++); };
    s.tip_window_destroy = [](HWND) {};
    s.tip_window_place = [](TipRecord *, int, const RECT *) {};
    s.tip_repaint = [](TipRecord *, int) {};
    s.work_area = [](RECT *w) { *w = {0, 0, 1920, 1040}; };
    s.taskbar_edge = []() { return 3; };
    s.fullscreen = []() { return 0; };
    s.right_button_over_tip = []() { return 0; };
    s.foreground_state = []() { return 0; };
    s.heading_width = [](void *, const char *t) { return 7 * (int)std::strlen(t); };
    s.font = [](char *face, int *height) {
        std::strcpy(face, "Tahoma");
        *height = 13;
        return 1;
    };
    return s;
}

// Seconds for rounds of one 100 ms tick of every tip (the head's tick also stacks them).
double time_ticks(int tips, int rounds, Window *status)
{
    tips_close_all();
    for (int i = 0; i < tips; i++)
        tip_create(status, ("tip" + std::to_string(i)).c_str(), "Heading", "A short text of a tip", 60, "", 0, "", 0,
                   nullptr);
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++)
        for (TipRecord *t = tip_list; t; t = t->next) {
            t->remaining = t->total;   // keep them counting, never closing
            tip_on_timer(t);
        }
    double s = seconds_since(t0);
    tips_close_all();
    return s;
}

// Seconds for rounds of two event tips of the text made one after the other: the second is
// merged into the first when both fit in one text, else laid out as a tip of its own.
double time_creates(const std::string &text, int rounds, Window *status)
{
    double s = 0;
    for (int r = 0; r < rounds; r++) {
        tips_close_all();
        auto t0 = std::chrono::steady_clock::now();
        tip_create(status, "message", "Private Message", text.c_str(), 0, "", 0, "", 3, nullptr);
        tip_create(status, "message", "Private Message", text.c_str(), 0, "", 0, "", 3, nullptr);
        s += seconds_since(t0);
    }
    tips_close_all();
    return s;
}

}  // namespace

int main()
{
    wiring_install();
    AttentionSeam seam = bench_seam();
    attention_set_seam(&seam);
    tipopts_parse(nullptr, tip_options);
    tip_options[TIPOPT_MAXIMUM] = 50;
    static ServerConnection conn{};
    conn_list = &conn;
    Window *status = win_alloc_record(1);
    status->hwnd = (HWND)(uintptr_t)0x7ff01000;
    status->kind = WIN_KIND_STATUS;
    status->connection = &conn;
    conn.status_window = status->hwnd;
    buf_copy(conn.network, "BenchNet");

    // One 100 ms tick of every tip's timer (the head's also stacks them all), with 50 tips
    // and with one.
    const int rounds = 200000;
    double one = time_ticks(1, rounds, status);
    double fifty = time_ticks(50, rounds, status);
    report("tips_arrange: a tick of 50 tips vs 1 tip", fifty, one);

    std::string shortText = "hello dave";
    std::string longText;
    while (longText.size() < 4150)
        longText += "word" + std::to_string(longText.size() % 97) + " ";
    longText.resize(4150);
    // The short text runs twenty times the rounds, scaled back, for a baseline long enough to
    // be steady.
    double small = time_creates(shortText, 100000, status) / 20;
    double large = time_creates(longText, 5000, status);
    report("tip_create: 4,150 characters vs 10", large, small);
    attention_set_seam(nullptr);
    return 0;
}
