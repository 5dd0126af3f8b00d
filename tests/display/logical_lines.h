// A window's buffer read back as the logical lines printed into it: the wrapped pieces of
// each line joined again without their continuation indents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/textline.h"
#include "win/window.h"

inline std::vector<std::string> logical_lines(const Window *w)
{
    std::vector<std::string> out;
    intptr_t id = -1;
    for (const TextLine *n = w->lines; n; n = n->next) {
        if (n->num1 != id || out.empty()) {
            out.push_back(n->text);
            id = n->num1;
            continue;
        }
        const char *p = n->text;
        for (intptr_t k = n->num3; k > 0 && *p == ' '; k--)
            p++;
        out.back() += p;
    }
    return out;
}
