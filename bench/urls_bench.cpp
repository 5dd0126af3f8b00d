// The URL list at two sizes: /url add (find the address, append, sort the list again) and
// urls_find of addresses present and absent, per call, at 10,000 entries as a ratio to 100
// entries, both measured in this run.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench_lines.h"

#include "core/textline.h"
#include "media/services.h"
#include "media/urls.h"
#include "script/deskcmds.h"
#include "script/records.h"
#include "app/wiring.h"

namespace {

void add(int i, const char *tag)
{
    std::string address = "http://host" + std::to_string(i) + ".example/page";
    char name[] = "url", verb[] = "add", desc[] = "a description";
    std::string tag_word = tag;
    char *words[] = {name, verb, &tag_word[0], &address[0], desc, nullptr};
    CommandContext cmd{};
    cmd.words = words;
    cmd_url(&cmd);
}

struct Figures {
    double add_us, find_us;
};

Figures measure(int size)
{
    urls_free();
    for (int i = 0; i < size; i++)
        add(i, "x");
    const int adds = 100;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < adds; i++)
        add(size + i, "y");
    double add_us = seconds_since(start) * 1e6 / adds;

    const int finds = 2000;
    start = std::chrono::steady_clock::now();
    int found = 0;
    for (int i = 0; i < finds; i++) {
        // Half present (spread over the list), half absent.
        std::string address = "http://host" + std::to_string(i % 2 ? (i * 7919) % size : size * 3 + i) +
                              ".example/page";
        found += urls_find(address.c_str(), 0) != nullptr;
    }
    double find_us = seconds_since(start) * 1e6 / finds;
    if (found != finds / 2)
        std::printf("unexpected: %d found\n", found);
    return {add_us, find_us};
}

}  // namespace

int main()
{
    wiring_install();
    Figures small = measure(100), large = measure(10000);
    urls_free();
    std::printf("%-10s %14s %14s %8s\n", "operation", "100 us/call", "10000 us/call", "ratio");
    std::printf("%-10s %14.2f %14.2f %8.1f\n", "/url add", small.add_us, large.add_us, large.add_us / small.add_us);
    std::printf("%-10s %14.2f %14.2f %8.1f\n", "urls_find", small.find_us, large.find_us,
                large.find_us / small.find_us);
    return 0;
}
