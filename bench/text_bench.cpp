// Bounded copies, appends and code stripping run on every printed, logged and sent line;
// text-line appends and buffer trimming on every line a window shows. Times each against
// a plain baseline doing the same amount of work with the C library, measured in the same
// run, and prints the ratios.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_lines.h"

#include "core/options.h"
#include "core/text.h"
#include "core/textline.h"
#include "app/wiring.h"
#include "win/window.h"

namespace {

void report(const char *what, double ours, double base)
{
    printf("%-34s ours %.4f s  baseline %.4f s  ratio %.2f\n", what, ours, base,
           base > 0 ? ours / base : 0.0);
}

std::string sample_line(int i)
{
    std::string s = "<nick" + std::to_string(i % 50) + "> ";
    for (int w = 0; w < 40; w++) {
        if (w % 7 == 0)
            s += "\x03" + std::to_string(w % 16) + "," + std::to_string((w + 3) % 16);
        if (w % 11 == 0)
            s += "\x02";
        s += "word" + std::to_string(w) + " ";
        if (w % 13 == 0)
            s += "\x0f";
    }
    return s;
}

volatile long sink;

}  // namespace

int main()
{
    wiring_install();
    const int rounds = 200000;
    std::vector<std::string> lines;
    for (int i = 0; i < 64; i++)
        lines.push_back(sample_line(i));
    static char buf[BUF_LINE];
    long check = 0;

    // buf_copy against strncpy, which zero-pads the same buffer the same way.
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++) {
        buf_copy(buf, lines[r & 63].c_str());
        check += buf[r & 15];
    }
    double ours = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++) {
        strncpy(buf, lines[r & 63].c_str(), BUF_LINE_CAP);
        buf[BUF_LINE_CAP] = 0;
        check += buf[r & 15];
    }
    report("buf_copy vs strncpy", ours, seconds_since(t0));

    // Building a line from pieces: buf_append against strncat with the room left.
    const char *pieces[] = {"[12:00] ", "<someone> ", "a short message ", "with several ", "words"};
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++) {
        buf_clear(buf);
        for (const char *p : pieces)
            buf_append(buf, p);
        check += buf[r & 7];
    }
    ours = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++) {
        memset(buf, 0, sizeof buf);
        for (const char *p : pieces)
            strncat(buf, p, BUF_LINE_CAP - strlen(buf));
        check += buf[r & 7];
    }
    report("buf_append vs strncat", ours, seconds_since(t0));

    // Stripping every code against a copy that drops the same single bytes without
    // parsing colour numbers.
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++) {
        const std::string &l = lines[r & 63];
        memcpy(buf, l.c_str(), l.size() + 1);
        check += text_strip_codes(buf, 15);
    }
    ours = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++) {
        const std::string &l = lines[r & 63];
        memcpy(buf, l.c_str(), l.size() + 1);
        char *o = buf;
        for (const char *p = buf; *p; p++)
            if (*p != 2 && *p != 3 && *p != 15 && *p != 22 && *p != 31)
                *o++ = *p;
        *o = 0;
        check += o - buf;
    }
    report("text_strip_codes vs byte filter", ours, seconds_since(t0));

    // List append and free against a vector of strdup'ed copies.
    const int nodes = 200000;
    t0 = std::chrono::steady_clock::now();
    TextLine *head = nullptr;
    for (int i = 0; i < nodes; i++)
        head = list_append(head, lines[i & 63].c_str(), i);
    check += list_count(head);
    list_free(&head);
    ours = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    std::vector<char *> copies;
    for (int i = 0; i < nodes; i++)
        copies.push_back(strdup(lines[i & 63].c_str()));
    check += (long)copies.size();
    for (char *c : copies)
        free(c);
    report("list_append+free vs strdup vector", ours, seconds_since(t0));

    // A window buffer at its size limit: every insert trims one line. Baseline: append and
    // pop the front by hand.
    options_reset_defaults();
    Window *w = (Window *)calloc(1, sizeof(Window));
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < nodes; i++)
        linebuf_insert(w, lines[i & 63].c_str(), 0, 1, 0, 0, 1);
    check += w->lineCount;
    ours = seconds_since(t0);
    list_free(&w->lines);
    free(w);
    t0 = std::chrono::steady_clock::now();
    int count = 0;
    for (int i = 0; i < nodes; i++) {
        head = list_append(head, lines[i & 63].c_str(), 1);
        if (++count > option_get(OPT_BUFFER_LINES)) {
            head = list_pop_front(head);
            count--;
        }
    }
    check += count;
    list_free(&head);
    report("linebuf_insert+trim vs append+pop", ours, seconds_since(t0));

    sink = check;
    return 0;
}
