// The internal address list on a busy network: 20,000 users learned from line prefixes,
// 200,000 address lookups by nick, 20,000 address changes and 20 wildcard counts over the
// whole list ($ial(*!*@host1*,0)). Each step is timed beside a std::unordered_map doing the
// same keyed work (and a plain scan with the same matcher for the counts), in the same run.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_lines.h"

#include "core/match.h"
#include "core/options.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "app/wiring.h"

// Runs four steps on one connection's address list (learning, looking up, changing, counting) and
// then repeats them on a map from nick plus "!" to the full address. The steps share state, so
// their order matters: the change step moves every user to one host, and an untimed pass puts the
// first addresses back before the counts. The map gets the same untimed reset. The found and
// counted totals of both sides are printed together, so a difference in results shows beside the
// times.
int main()
{
    wiring_install();
    const int users = 20000, lookups = 200000, counts = 20;
    options_reset_defaults();
    ServerConnection *conn = conn_create(nullptr);
    std::vector<std::string> nicks, addresses;
    for (int i = 0; i < users; i++) {
        // The step 7919 shares no factor with 100003, so all 20,000 nicks differ while their
        // numbers jump about: i = 13 gives 102947 % 100003 = 2944.
        nicks.push_back("nick" + std::to_string(i * 7919 % 100003));
        addresses.push_back("~u" + std::to_string(i) + "@host" + std::to_string(i % 97) + ".example.org");
    }
    char scratch[BUF_LINE], out[BUF_LINE];

    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < users; i++)
        ial_update_from_prefix(nicks[i].c_str(), addresses[i].c_str(), scratch, 0, conn);
    double learn = seconds_since(start);
    start = std::chrono::steady_clock::now();
    size_t found = 0;
    // A stride of 31 shares no factor with 20,000, so the 200,000 lookups reach each nick ten
    // times, out of learning order; i = 646 asks for nick 20026 % 20000 = 26.
    for (int i = 0; i < lookups; i++)
        found += ial_get_address(nicks[(size_t)i * 31 % users].c_str(), out, conn) != nullptr;
    double lookup = seconds_since(start);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < users; i++)
        ial_update_from_prefix(nicks[i].c_str(), ("~v" + std::to_string(i) + "@moved.example.org").c_str(), scratch, 0,
                               conn);
    double change = seconds_since(start);
    // Both sides count over the first addresses, as the baseline does below.
    for (int i = 0; i < users; i++)
        ial_update_from_prefix(nicks[i].c_str(), addresses[i].c_str(), scratch, 0, conn);
    start = std::chrono::steady_clock::now();
    long counted = 0;
    for (int i = 0; i < counts; i++) {
        // The trailing * lets a short number cover longer ones: the mask for i = 1 matches host1
        // and host10 to host19, 11 of the 97 hosts. With N = 0 the answer is the count, as text in
        // out.
        ial_query(("*!*@host" + std::to_string(i) + "*").c_str(), nullptr, 0, "", out, conn);
        counted += atol(out);
    }
    double query = seconds_since(start);

    std::unordered_map<std::string, std::string> map;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < users; i++)
        map[nicks[i] + "!"] = nicks[i] + "!" + addresses[i];
    double base_learn = seconds_since(start);
    start = std::chrono::steady_clock::now();
    size_t base_found = 0;
    for (int i = 0; i < lookups; i++)
        base_found += map.count(nicks[(size_t)i * 31 % users] + "!");
    double base_lookup = seconds_since(start);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < users; i++)
        map[nicks[i] + "!"] = nicks[i] + "!~v" + std::to_string(i) + "@moved.example.org";
    double base_change = seconds_since(start);
    for (int i = 0; i < users; i++)
        map[nicks[i] + "!"] = nicks[i] + "!" + addresses[i];
    start = std::chrono::steady_clock::now();
    long base_counted = 0;
    for (int i = 0; i < counts; i++) {
        // The mask is built once per count, outside the scan, so the inner loop times little but
        // the matcher.
        std::string mask = "*!*@host" + std::to_string(i) + "*";
        for (const auto &kv : map)
            base_counted += text_match_wild(mask.c_str(), kv.second.c_str(), 0);
    }
    double base_query = seconds_since(start);

    auto row = [](const char *what, double ours, double base) {
        printf("  %-34s ours %.4f s  baseline %.4f s  ratio %.2f\n", what, ours, base, base > 0 ? ours / base : 0.0);
    };
    printf("address list, %d users (%zu of %d found; %ld counted, baseline %zu / %ld)\n", users, found, lookups,
           counted, base_found, base_counted);
    row("learn 20,000 prefixes", learn, base_learn);
    row("200,000 lookups by nick", lookup, base_lookup);
    row("20,000 address changes", change, base_change);
    row("20 wildcard counts over the list", query, base_query);
    conn_destroy(conn);
    return 0;
}
