// What the benchmarks share: a stopwatch, and the coloured chat lines the display ones print.
#pragma once

#include <chrono>
#include <string>

inline double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A coloured line of 200 characters; with reverse set, every 13th word starts a reverse run too.
inline std::string coloured_line(int i, int reverse)
{
    std::string s = "<nick" + std::to_string(i % 50) + "> ";
    for (int w = 0; s.size() < 200; w++) {
        if (w % 5 == 0)
            s += "\x03" + std::to_string(w % 16) + "," + std::to_string((w + 3) % 16);
        if (w % 9 == 0)
            s += "\x02";
        if (reverse && w % 13 == 0)
            s += "\x16";
        s += "word" + std::to_string(w) + " ";
    }
    s.resize(200);
    return s;
}
