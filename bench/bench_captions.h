// Captions the bars' benchmarks fit into a button: 100 texts of 250 UTF-8 bytes (two- and
// three-byte characters), each ending on a whole character.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> bench_utf8_captions()
{
    std::vector<std::string> out;
    for (int i = 0; i < 100; i++) {
        std::string s = "#kanal-" + std::to_string(i) + "-";
        while (s.size() < 247)
            s += i % 2 ? "\xc3\xa7" "ay-" : "\xe6\x97\xa5" "x";
        s.resize(250);
        while (!s.empty() && ((unsigned char)s.back() & 0xC0) == 0x80)
            s.pop_back();
        if (!s.empty() && (unsigned char)s.back() >= 0xC0)
            s.pop_back();
        out.push_back(s);
    }
    return out;
}
