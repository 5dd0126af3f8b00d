// The lines of a text read forwards, as the log reader must see them: CR LF, CR and LF
// each end a line; no empty last line.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> forward_lines(const std::string &text)
{
    std::vector<std::string> out;
    std::string cur;
    bool open = false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            out.push_back(cur);
            cur.clear();
            open = false;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                i++;
        } else {
            cur += c;
            open = true;
        }
    }
    if (open)
        out.push_back(cur);
    return out;
}
