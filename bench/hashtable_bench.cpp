// 100,000 adds and finds in the program's hash table against std::unordered_map with
// lower-cased std::string keys, measured in the same run; then a script's table of 10,000
// buckets taking 1,000,000 items item1..item1000000 (as /hadd and $hget reach it) against a Tcl
// dict doing the same in tclsh, in the same run. Prints times and their ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_lines.h"

#include "core/hashtable.h"
#include "extensions/htable.h"
#include "app/wiring.h"

namespace {

constexpr int KEYS = 100000;
constexpr int SCRIPT_ITEMS = 1000000;

// Adds item1..itemN to a table made as /hmake t 10000 makes it, then finds each as $hget does.
void script_table_seconds(double *add, double *find)
{
    ScriptHashTable *t = htable_make("bench", 10000);
    char key[32], value[32];
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 1; i <= SCRIPT_ITEMS; i++) {
        snprintf(key, sizeof key, "item%d", i);
        snprintf(value, sizeof value, "%d", i);
        htable_set(t, key, value, -1);
    }
    *add = seconds_since(t0);
    long found = 0;
    t0 = std::chrono::steady_clock::now();
    for (int i = 1; i <= SCRIPT_ITEMS; i++) {
        snprintf(key, sizeof key, "item%d", i);
        const char *v = (const char *)hash_find(key, nullptr, &t->table);
        found += v && atoi(v) == i;
    }
    *find = seconds_since(t0);
    if (found != SCRIPT_ITEMS)
        printf("the script table found %ld of %d items\n", found, SCRIPT_ITEMS);
    htable_free(t);
}

// The same in a Tcl dict, each phase timed inside tclsh; false when tclsh cannot be run.
bool tcl_dict_seconds(double *add, double *find)
{
    const std::string script =
        "proc add {n} { set d [dict create]; for {set i 1} {$i <= $n} {incr i} { dict set d item$i $i }; return $d }\n"
        "proc find {d n} { set f 0; for {set i 1} {$i <= $n} {incr i} { incr f [expr {[dict get $d item$i] == $i}] }; "
        "return $f }\n"
        "set t [clock microseconds]; set d [add " + std::to_string(SCRIPT_ITEMS) + "]; set a [expr {[clock microseconds] - $t}]\n"
        "set t [clock microseconds]; set f [find $d " + std::to_string(SCRIPT_ITEMS) + "]; "
        "puts \"$a [expr {[clock microseconds] - $t}] $f\"\n";
    std::string out = bench_tcl_output(script);
    long long a = 0, f = 0, n = 0;
    if (sscanf(out.c_str(), "%lld %lld %lld", &a, &f, &n) != 3 || n != SCRIPT_ITEMS)
        return false;
    *add = a / 1e6;
    *find = f / 1e6;
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    wiring_install();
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

    // The quickest of three alternating rounds of each, since on a busy machine the quickest
    // round is the least disturbed, for both sides alike.
    bench_pin_to_this_cpu();
    double add = 1e9, find = 1e9, tcl_add = 1e9, tcl_find = 1e9;
    bool tcl = false;
    for (int round = 0; round < 3; round++) {
        double a, f;
        if (tcl_dict_seconds(&a, &f)) {
            tcl = true;
            tcl_add = std::min(tcl_add, a);
            tcl_find = std::min(tcl_find, f);
        }
        script_table_seconds(&a, &f);
        add = std::min(add, a);
        find = std::min(find, f);
    }
    printf("script table, 1,000,000 items in 10,001 buckets: add %.3f s, find %.3f s\n", add, find);
    if (tcl) {
        printf("Tcl dict: add %.3f s, find %.3f s\n", tcl_add, tcl_find);
        printf("hash table 1,000,000 items: add %.2fx Tcl dict, find %.2fx Tcl dict\n", add / tcl_add, find / tcl_find);
    } else {
        printf("tclsh not found: no reference\n");
    }
    return found == KEYS && found_map == KEYS ? 0 : 1;
}
