// Every mouse move over a window's text asks for the word under the pointer and what it
// is. Times 10,000 such lookups over a 4,150-character line against a plain baseline that
// finds the same word's bounds with the C library, measured in the same run, and prints the
// ratio.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/text.h"
#include "display/hotlink.h"
#include "app/wiring.h"

namespace {

volatile long sink;

std::string long_line()
{
    std::string s;
    for (int w = 0; s.size() < 4150; ++w) {
        switch (w % 5) {
        case 0: s += "#chan" + std::to_string(w) + ","; break;
        case 1: s += "http://example.org/p" + std::to_string(w); break;
        case 2: s += "<Nick" + std::to_string(w) + ">"; break;
        case 3: s += "\x03" "4word" + std::to_string(w) + "\x0f"; break;
        default: s += "(see www.site" + std::to_string(w) + ".com)"; break;
        }
        s += ' ';
    }
    s.resize(4150);
    return s;
}

}  // namespace

int main()
{
    wiring_install();
    const std::string line = long_line();
    const int moves = 10000;
    long check = 0;

    auto t0 = std::chrono::steady_clock::now();
    for (int m = 0; m < moves; ++m) {
        const int at = (m * 37) % (int)line.size();
        char word[BUF_LINE];
        int start = 0, number = 0;
        if (!hotlink_word_at(line.c_str(), at, word, sizeof word, &start, &number))
            continue;
        const std::string before = line.substr(0, (size_t)start);
        char out[BUF_LINE];
        char name[BUF_NAME];
        char forms[HOTLINK_NICK_FORMS][306];
        if (hotlink_channel(word, before.c_str(), "@+", "#&", name, sizeof name))
            check += name[1];
        else if (hotlink_url(word, before.c_str(), 0, out, sizeof out) == 0)
            check += hotlink_nick_candidates(word, "@+", forms);
        check += number;
    }
    auto t1 = std::chrono::steady_clock::now();
    // Baseline: the word's bounds and a copy of it, counting the words before it.
    for (int m = 0; m < moves; ++m) {
        const int at = (m * 37) % (int)line.size();
        const char *s = line.c_str();
        if (s[at] == ' ')
            continue;
        int a = at, b = at;
        while (a > 0 && s[a - 1] != ' ')
            --a;
        while (s[b] && s[b] != ' ')
            ++b;
        std::string before(s, (size_t)a), word(s + a, (size_t)(b - a));
        int number = 1;
        for (const char *p = s; p < s + a; ++p)
            number += *p == ' ';
        check += (long)word.size() + number + (long)before.size();
    }
    auto t2 = std::chrono::steady_clock::now();
    sink = check;
    const double ours = std::chrono::duration<double>(t1 - t0).count();
    const double base = std::chrono::duration<double>(t2 - t1).count();
    printf("%-34s ours %.4f s  baseline %.4f s  ratio %.2f\n", "hotlink words, 10000 moves", ours, base,
           base > 0 ? ours / base : 0.0);
    return 0;
}
