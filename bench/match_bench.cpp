// Wildcard matching is on the hot path of every ignore, ban, user level and highlight
// check. Times typical mask checks against two baselines measured in the same run: a plain
// recursive backtracking matcher giving the same answers, and plain case-insensitive
// comparisons of the same texts; then the two worst shapes (many stars, overlap of
// star-heavy masks).
#include <chrono>
#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>

#include "bench_lines.h"

#include "core/match.h"
#include "app/wiring.h"

namespace {

// Folds ASCII capitals only, 'A' (65) to 'a' (97), whatever the locale; other values pass through.
int fold(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// True when the mask covers the whole text, not just a part of it. Each call settles one mask
// character and leaves the rest to recursion, so depth grows with the lengths of both strings.
int naive_match(const char *m, const char *t)
{
    if (!*m)
        return !*t;
    // The star first stands for nothing, then takes one character and tries again. "*b" on "ab": b
    // against a fails, the star takes a, b meets b and both strings end. The test of *t stops it
    // at the end of the text.
    if (*m == '*')
        return naive_match(m + 1, t) || (*t && naive_match(m, t + 1));
    // *t is tested first, so '?' cannot match the terminator and t + 1 never steps past it.
    return *t && (*m == '?' || fold(*m) == fold(*t)) && naive_match(m + 1, t + 1);
}

}  // namespace

int main()
{
    wiring_install();
    const int rounds = 200000;
    std::vector<std::string> addresses;
    // The count must stay 64, since the loops pick an address with r & 63. Entry 2 is
    // "nick2!~user6@host-22.dsl.example.net".
    for (int i = 0; i < 64; i++)
        addresses.push_back("nick" + std::to_string(i) + "!~user" + std::to_string(i * 3) + "@host-" +
                            std::to_string(i * 11) + ".dsl.example.net");
    // A mix of hits and misses: the first mask matches all 64 addresses, "*.other.org" none, and
    // "host-1?" only host-11. The printed total uses rounds * 6, so a mask added here needs that
    // factor changed too.
    const char *masks[] = {"*!*@*.example.net", "nick1*!*@*", "*!~user3?@host-*.dsl.*", "*!*@*.other.org",
                           "*!*user*@*", "*!*@host-1?.*"};

    auto t0 = std::chrono::steady_clock::now();
    long hits = 0;
    for (int r = 0; r < rounds; r++) {
        const std::string &a = addresses[r & 63];
        for (const char *m : masks)
            hits += text_match_wild(m, a.c_str(), 0, 1);
    }
    double ours = seconds_since(t0);

    auto tn = std::chrono::steady_clock::now();
    long naive_hits = 0;
    for (int r = 0; r < rounds; r++) {
        const std::string &a = addresses[r & 63];
        for (const char *m : masks)
            naive_hits += naive_match(m, a.c_str());
    }
    double naive = seconds_since(tn);

    auto t1 = std::chrono::steady_clock::now();
    long equal = 0;
    for (int r = 0; r < rounds; r++) {
        const std::string &a = addresses[r & 63];
        // No mask equals an address, so this counts 0; printing the sum keeps the comparisons from
        // being optimised away.
        for (const char *m : masks)
            equal += strcasecmp(m, a.c_str()) == 0;
    }
    double base = seconds_since(t1);

    printf("text_match_wild: %d checks in %.4f s (%ld matched)\n", rounds * 6, ours, hits);
    printf("backtracking baseline: %.4f s (%ld matched)  ratio %.2f\n", naive, naive_hits,
           naive > 0 ? ours / naive : 0.0);
    printf("strcasecmp baseline: %.4f s (%ld equal)  ratio %.2f\n", base, equal, base > 0 ? ours / base : 0.0);

    // The text has no b, so the mask can never match, yet its stars leave a great many ways to
    // place the a's before that is settled.
    std::string stars, text(4000, 'a');
    for (int i = 0; i < 20; i++)
        stars += "*a";
    stars += "*b";
    auto t2 = std::chrono::steady_clock::now();
    long worst = 0;
    for (int i = 0; i < 200; i++)
        worst += text_match_wild(stars.c_str(), text.c_str(), 0, 1);
    printf("41-character star mask on 4000 characters, 200 times: %.4f s (%ld matched)\n", seconds_since(t2), worst);

    // One mask demands a final x and the other a final y, so no text can match both and the search
    // has no early success to stop at.
    std::string pa, pb;
    for (int i = 0; i < 100; i++) {
        pa += "*x";
        pb += "*y";
    }
    auto t3 = std::chrono::steady_clock::now();
    long overlaps = 0;
    for (int i = 0; i < 200; i++)
        overlaps += text_match_wild_pair(pa.c_str(), pb.c_str(), 0);
    printf("overlap of two 200-character star masks, 200 times: %.4f s (%ld overlapped)\n", seconds_since(t3),
           overlaps);
    // Compares the totals of matches, which relies on text_match_wild returning exactly 1 for a
    // match.
    return hits == naive_hits ? 0 : 1;
}
