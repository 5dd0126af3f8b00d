// Repeated single-key writes into one settings file. A layer that rewrites the whole file
// on every write costs O(n) per key and O(n^2) for n keys; the cached layer should cost
// about the same per key whatever n is, with one rewrite at the flush. Prints the time
// per write for growing n, for cached writes and for writes flushed one by one.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_lines.h"

#include "core/ini.h"
#include "app/wiring.h"

namespace {

double run(const std::string &file, int keys, bool flush_each)
{
    std::filesystem::remove(file);
    ini_cache_drop_all();
    auto start = std::chrono::steady_clock::now();
    char key[32], value[64];
    for (int i = 0; i < keys; i++) {
        std::snprintf(key, sizeof key, "n%d", i);
        std::snprintf(value, sizeof value, "value number %d of the list", i);
        ini_write("bench", key, value, file.c_str());
        if (flush_each)
            ini_flush(file.c_str());
    }
    ini_flush(file.c_str());
    return seconds_since(start);
}

}  // namespace

int main()
{
    wiring_install();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "quib_ini_bench";
    std::filesystem::create_directories(dir);
    std::string file = (dir / "bench.ini").string();

    std::printf("%8s %16s %16s\n", "keys", "cached us/write", "flushed us/write");
    for (int keys = 1000; keys <= 32000; keys *= 2) {
        double cached = run(file, keys, false);
        double flushed = keys <= 8000 ? run(file, keys, true) : -1;
        if (flushed >= 0)
            std::printf("%8d %16.2f %16.2f\n", keys, cached * 1e6 / keys, flushed * 1e6 / keys);
        else
            std::printf("%8d %16.2f %16s\n", keys, cached * 1e6 / keys, "-");
    }
    ini_cache_drop_all();
    std::filesystem::remove_all(dir);
    return 0;
}
