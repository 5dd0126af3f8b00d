// Storing a script from the editor: the rich control hands its text out in chunks of 4 KB
// and every line goes through the accumulator into a new line list. Times a 10,000-line
// (about 500 KB) script beside a baseline of the same run that splits the same text at its
// line ends straight into a list, the least any store must do.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench_lines.h"

#include "events/editortext.h"
#include "app/wiring.h"

namespace {

constexpr int LINES = 10000;
constexpr int CHUNK = 4096;

std::string make_script()
{
    std::string text;
    char line[128];
    for (int i = 0; i < LINES; i++) {
        std::snprintf(line, sizeof line, "alias a%05d { echo -a line %05d $nick(#,1).pnick }\r\n", i, i);
        text += line;
    }
    return text;
}

long store_streamed(const std::string &text)
{
    editor_store_begin();
    for (size_t at = 0; at < text.size(); at += CHUNK) {
        int n = (int)std::min<size_t>(CHUNK, text.size() - at);
        int consumed = 0;
        editor_stream_out_callback(0, text.data() + at, n, &consumed);
    }
    TextLine *list = nullptr;
    editor_store_end(0, &list);
    long n = list_count(list);
    list_free(&list);
    return n;
}

long split_plainly(const std::string &text)
{
    TextLine *list = nullptr;
    std::string copy = text;
    char *p = &copy[0];
    while (*p) {
        char *end = std::strstr(p, "\r\n");
        if (end)
            *end = 0;
        list = list_append(list, (const char *)p, 0);
        if (!end)
            break;
        p = end + 2;
    }
    long n = list_count(list);
    list_free(&list);
    return n;
}

}  // namespace

int main()
{
    wiring_install();
    bench_pin_to_this_cpu();
    std::string text = make_script();
    long stored = 0, split = 0;
    double ours = bench_best_of_three([&] { stored = store_streamed(text); });
    double base = bench_best_of_three([&] { split = split_plainly(text); });
    std::printf("%ld lines stored, %ld split by the baseline, %zu bytes\n", stored, split, text.size());
    bench_report("storing a 10,000-line script in 4 KB chunks", ours, base);
    return stored == split ? 0 : 1;
}
