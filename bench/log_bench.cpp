// 100,000 stamped log lines written through the log writer against fputs of the same lines,
// then the last 500 lines read back from the end against reading the whole file forwards,
// measured in the same run. Prints times and their ratios.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_lines.h"

#include "core/options.h"
#include "core/textline.h"
#include "display/colour.h"
#include "display/log.h"
#include "app/wiring.h"
#include "win/window.h"

namespace {

constexpr int LINES = 100000;

// Takes its argument by value, so the caller's slash form stays intact: "/tmp/a.log" comes back as
// "\tmp\a.log" for the log functions, while the standard streams go on using the original.
std::string program_form(std::string p)
{
    for (char &c : p)
        if (c == '/')
            c = '\\';
    return p;
}

}  // namespace

int main()
{
    wiring_install();
    options_reset_defaults();
    option_set(OPT_LOG_STAMP_ON, 1);
    auto folder = std::filesystem::temp_directory_path() / ("quib_logbench_" + std::to_string(rand()));
    std::filesystem::create_directories(folder);
    std::vector<std::string> lines;
    // The text is cut to 80 bytes at most, so with the longest prefix, "<nick49> ", a line holds
    // no more than 89.
    for (int i = 0; i < LINES; i++)
        lines.push_back("<nick" + std::to_string(i % 50) + "> " + coloured_line(i, 0).substr(0, 80));

    Window *w = (Window *)calloc(1, sizeof(Window));
    // Marked closed explicitly rather than leaving it to the zero fill, so that the first write
    // starts from a log that is not open.
    w->logFile = LOG_CLOSED;
    std::string path = (folder / "bench.log").string();
    strcpy(w->logPath, program_form(path).c_str());
    auto t0 = std::chrono::steady_clock::now();
    char text[BUF_LINE];
    int written = 0;
    for (int i = 0; i < LINES; i++) {
        // A fresh copy for each call, because the writer is handed a plain char buffer and the
        // baseline needs lines[i] unchanged.
        strcpy(text, lines[i].c_str());
        written += log_write_line(w, text, 0, i % 3 ? colour_ref(COLOUR_NORMAL) : 4);
    }
    // Closed before the clock is read, as the baseline's fclose is, so both figures include
    // getting buffered data out. The tail read below also needs the finished file.
    logf_close(w->logFile);
    w->logFile = LOG_CLOSED;
    double ours = seconds_since(t0);

    auto t1 = std::chrono::steady_clock::now();
    FILE *f = fopen((folder / "base.log").string().c_str(), "ab");
    for (int i = 0; i < LINES; i++) {
        // A constant stamp: the baseline pays for writing its 8 bytes but not for making it from
        // the time.
        fputs("[12:34] ", f);
        fputs(lines[i].c_str(), f);
        fputs("\r\n", f);
    }
    fclose(f);
    double base = seconds_since(t1);

    auto t2 = std::chrono::steady_clock::now();
    TextLine *tail = log_read_tail(w->logPath, 500, 1, nullptr, nullptr);
    int got = list_count(tail);
    list_free(&tail);
    double read_ours = seconds_since(t2);

    auto t3 = std::chrono::steady_clock::now();
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> all;
    std::string line;
    while (std::getline(in, line))
        all.push_back(line);
    double read_base = seconds_since(t3);

    printf("log writer: %d lines in %.4f s\n", written, ours);
    printf("fputs baseline: %.4f s\n", base);
    printf("ratio (ours / baseline): %.2f\n", base > 0 ? ours / base : 0.0);
    printf("backward reader: last %d lines in %.5f s\n", got, read_ours);
    printf("forward read of all %zu lines baseline: %.5f s\n", all.size(), read_base);
    printf("ratio (ours / baseline): %.3f\n", read_base > 0 ? read_ours / read_base : 0.0);
    free(w);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    // Only the counts decide the exit status; a slow run still returns 0.
    return written == LINES && got == 500 ? 0 : 1;
}
