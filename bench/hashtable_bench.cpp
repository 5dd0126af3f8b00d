// 100,000 adds and finds in the program's hash table against std::unordered_map with
// lower-cased std::string keys, measured in the same run. Prints times and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_lines.h"

#include "extensions/hashtable.h"

namespace {

constexpr int KEYS = 100000;

}  // namespace

int main(int argc, char **argv)
{
    // Bucket count as a script table of 10,000 would get; a larger one may be given.
    uint32_t buckets = argc > 1 ? (uint32_t)std::stoul(argv[1]) : 10000;
    std::vector<std::string> keys, lookups;
    keys.reserve(KEYS);
    lookups.reserve(KEYS);
    for (int i = 0; i < KEYS; i++) {
        char k[64];
        snprintf(k, sizeof k, "Nick%d!user%d@host%d.example", i, i * 7, i % 977);
        keys.push_back(k);
        std::string upper = k;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return (char)toupper((unsigned char)c); });
        lookups.push_back(upper);
    }
    std::vector<int> data(KEYS);

    auto t0 = std::chrono::steady_clock::now();
    HashTable table{};
    hash_init(&table, buckets);
    for (int i = 0; i < KEYS; i++)
        hash_add(keys[i].c_str(), &data[i], 4, &table);
    long found = 0;
    for (int i = 0; i < KEYS; i++)
        found += hash_find(lookups[i].c_str(), nullptr, &table) == &data[i];
    double ours = seconds_since(t0);
    hash_clear(&table, 1);

    auto t1 = std::chrono::steady_clock::now();
    std::unordered_map<std::string, int *> map;
    auto lower = [](std::string s) {
        for (char &c : s)
            c = (char)tolower((unsigned char)c);
        return s;
    };
    for (int i = 0; i < KEYS; i++)
        map[lower(keys[i])] = &data[i];
    long found_map = 0;
    for (int i = 0; i < KEYS; i++) {
        auto it = map.find(lower(lookups[i]));
        found_map += it != map.end() && it->second == &data[i];
    }
    double base = seconds_since(t1);

    printf("hash table, %u buckets: %d adds + %d finds in %.4f s (found %ld)\n", table.count ? table.count : buckets | 1u,
           KEYS, KEYS, ours, found);
    printf("std::unordered_map baseline: %.4f s (found %ld)\n", base, found_map);
    printf("ratio (ours / baseline): %.2f\n", base > 0 ? ours / base : 0.0);
    return found == KEYS && found_map == KEYS ? 0 : 1;
}
