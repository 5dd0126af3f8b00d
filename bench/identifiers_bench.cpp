// Identifiers that scripts run in loops: sorting tokens, walking the lines of a wrapped
// text, calculating and growing a text by replacing. Each is printed as a ratio to a plain
// C++ computation of the same result (for $wrap: $len of the same text) measured in the
// same run.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "bench_lines.h"

#include "core/text.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "script/services.h"
#include "app/wiring.h"

namespace {

ServerConnection idb_conn{};
volatile size_t idb_sink;

std::vector<std::string> idb_tokens(int n, int kind)
{
    // At most three characters each, so that 1,000 of them fit one line.
    std::vector<std::string> v;
    unsigned seed = 12345;
    const char *prefixes[] = {"", "@", "+", "&", "~"};
    for (int i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        unsigned r = (seed >> 8) % 1000;
        if (kind == 0)
            v.push_back(std::to_string(r));
        else if (kind == 1)
            v.push_back(r % 3 ? std::string(1, (char)('a' + r % 26)) + std::to_string(r % 10) : std::to_string(r));
        else
            v.push_back(std::string(prefixes[r % 5]) + (char)('a' + r % 26) + (char)('a' + r / 26 % 26));
    }
    return v;
}

}  // namespace

int main()
{
    wiring_install();
    strcpy(idb_conn.nick, "bench");
    strcpy(idb_conn.prefix_symbols, "~&@%+");
    idb_conn.next = conn_list;
    conn_list = &idb_conn;

    // $sorttok of 1,000 tokens against std::stable_sort of the same tokens.
    const char *modes[] = {"n", "a", "c"};
    for (int kind = 0; kind < 3; kind++) {
        std::vector<std::string> toks = idb_tokens(1000, kind);
        std::string list;
        for (const std::string &t : toks)
            list += (list.empty() ? "" : " ") + t;
        std::string call = "$sorttok(" + list + ",32," + modes[kind] + ")";
        const int rounds = 200;
        auto t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; r++)
            idb_sink += bench_eval(call, &idb_conn).size();
        double ours = seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; r++) {
            std::vector<std::string> v = toks;
            if (kind == 0)
                std::stable_sort(v.begin(), v.end(),
                                 [](const std::string &a, const std::string &b) { return atof(a.c_str()) < atof(b.c_str()); });
            else
                std::stable_sort(v.begin(), v.end(),
                                 [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
            std::string joined;
            for (const std::string &t : v)
                joined += (joined.empty() ? "" : " ") + t;
            idb_sink += joined.size() + call.size();
        }
        char what[64];
        snprintf(what, sizeof what, "$sorttok 1,000 tokens, order %s", modes[kind]);
        bench_report(what, ours, seconds_since(t0));
    }

    // Lines 1..200 of a 4,000-character $wrap against cutting the text at fixed widths.
    {
        std::string text;
        for (int i = 0; text.size() < 4000; i++)
            text += "word" + std::to_string(i) + " ";
        text.resize(4000);
        const int rounds = 20;
        auto t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; r++) {
            text[0] = (char)('a' + r % 26);  // a new text each round: one wrap per round
            for (int n = 1; n <= 200; n++)
                idb_sink += bench_eval("$wrap(" + text + ",Arial,10,120," + std::to_string(n) + ")", &idb_conn).size();
        }
        double ours = seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        // Baseline: the evaluator answering $len of the same text as often, so the ratio
        // shows what wrapping adds to passing the text in.
        for (int r = 0; r < rounds; r++)
            for (int n = 1; n <= 200; n++)
                idb_sink += bench_eval("$len(" + text + ")", &idb_conn).size() + (size_t)n;
        bench_report("$wrap lines 1..200 of 4,000 chars (vs $len)", ours, seconds_since(t0));
    }

    // A 20-operator $calc against strtod and the same arithmetic.
    {
        const char *expr = "1 + 2 * 3 - 4 / 5 + 6 * 7 - 8 / 9 + 10 * 11 - 12 / 13 + 14 * 15 - 16 / 17 + 18 * 19 - 20 / 21 + 22";
        const int rounds = 100000;
        std::string call = std::string("$calc(") + expr + ")";
        auto t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; r++)
            idb_sink += bench_eval(call, &idb_conn).size();
        double ours = seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; r++) {
            double v[21];
            const char *p = expr;
            for (int i = 0; i < 21; i++) {
                char *end;
                v[i] = strtod(p, &end);
                p = end + 3;
            }
            double sum = v[0];
            for (int i = 1; i < 21; i += 2)
                sum += (i % 4 == 1 ? v[i] * v[i + 1] : -v[i] / v[i + 1]);
            char out[64];
            snprintf(out, sizeof out, "%0.6f", sum);
            idb_sink += strlen(out);
        }
        bench_report("$calc of 20 operators, 100,000 times", ours, seconds_since(t0));
    }

    // $replace growing a text to 4,150 characters against std::string replacing.
    {
        const int rounds = 2000;
        std::string call = "$replace(" + std::string(830, 'a') + ",a,bcdef)";
        auto t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; r++)
            idb_sink += bench_eval(call, &idb_conn).size();
        double ours = seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; r++) {
            std::string s(830, 'a'), out;
            for (char c : s)
                out += c == 'a' ? std::string("bcdef") : std::string(1, c);
            std::string back = call;  // the call text is built the same way
            idb_sink += out.size() + back.size();
        }
        bench_report("$replace growing 830 to 4,150 characters", ours, seconds_since(t0));
    }
    printf("(check %zu)\n", (size_t)idb_sink);
    return 0;
}
