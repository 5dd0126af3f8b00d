// The URL catcher on the print road: url_catch_line over 100,000 chat lines, a tenth of them
// bringing a new address, so the list grows to 10,000 entries and every caught address is
// first looked up in it. The baseline is a plain scan of the same lines for the same
// prefixes, without the list; both measured in this run, in processor time.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_lines.h"

#include "core/options.h"
#include "core/textline.h"
#include "media/services.h"
#include "app/wiring.h"

namespace {

std::vector<std::string> urlcatch_lines()
{
    std::vector<std::string> lines;
    lines.reserve(100000);
    for (int i = 0; i < 100000; i++) {
        std::string line = "<bob> some words of a chat line number " + std::to_string(i) + " and a few more";
        if (i % 10 == 0)
            line += " see http://host" + std::to_string(i / 10) + ".example/page.";
        else if (i % 10 == 5)
            line += " again (www.host" + std::to_string(i % 500) + ".example)";
        lines.push_back(line);
    }
    return lines;
}

// What any catcher must do at least: lower-case the line and look for every prefix.
int urlcatch_plain_scan(const std::string &line)
{
    static const char *const prefixes[] = {"aim:", "callto:", "ftp:",  "ftps:",   "gopher:", "http:",
                                           "https:", "goim:", "irc:",  "mailto:", "msnim:",  "news:",
                                           "skype:", "telnet:", "ymsgr:", "www.",  "ftp."};
    char lower[BUF_LINE];
    buf_copy(lower, line.c_str());
    for (char *p = lower; *p; p++)
        *p = (char)tolower((unsigned char)*p);
    int hits = 0;
    for (const char *prefix : prefixes)
        for (const char *at = strstr(lower, prefix); at; at = strstr(at + 1, prefix))
            hits++;
    return hits;
}

}  // namespace

int main()
{
    wiring_install();
    bench_pin_to_this_cpu();
    std::vector<std::string> lines = urlcatch_lines();
    option_set(OPT_URL_CATCHER_ON, 1);

    double start = thread_seconds();
    long hits = 0;
    for (const std::string &line : lines)
        hits += urlcatch_plain_scan(line);
    double plain = thread_seconds() - start;

    list_free(&url_list);
    start = thread_seconds();
    long caught = 0;
    for (const std::string &line : lines) {
        char copy[BUF_LINE];
        buf_copy(copy, line.c_str());
        caught += url_catch_line(copy, 1);
    }
    double catcher = thread_seconds() - start;
    int entries = list_count(url_list);
    list_free(&url_list);

    std::printf("%-28s %12s %10s\n", "100,000 lines", "ms", "ratio");
    std::printf("%-28s %12.1f %10.1f\n", "plain prefix scan", plain * 1e3, 1.0);
    std::printf("%-28s %12.1f %10.1f\n", "url_catch_line + urls_find", catcher * 1e3, catcher / plain);
    std::printf("(%ld prefixes seen, %ld lines caught, %d entries)\n", hits, caught, entries);
    return 0;
}
