// Reads a built popup menu back as one line of text for comparisons: "id=text" items, "-"
// separators, "name[...]" submenus, "!" after greyed or disabled items, "*" after checked ones;
// and a string table that names each string by its number, "(id)".
#pragma once
#include <cstdio>
#include <cstring>
#include <string>

#include "events/popups.h"

inline std::string popup_dump(HMENU menu)
{
    std::string out;
    for (int i = 0, n = popup_menu_ops->count(menu); i < n; i++) {
        PopupEntry e{};
        popup_menu_ops->get(menu, i, &e);
        out += out.empty() ? "" : " ";
        if (e.separator) {
            out += "-";
            continue;
        }
        if (e.submenu)
            out += std::string(e.text) + "[" + popup_dump(e.submenu) + "]";
        else
            out += std::to_string(e.id) + "=" + e.text;
        if (e.flags & (POPUP_MF_GRAYED | POPUP_MF_DISABLED))
            out += "!";
        if (e.flags & POPUP_MF_CHECKED)
            out += "*";
    }
    return out;
}

inline int numbered_strings(int source, int id, char *out, int size)
{
    if (source != 1)
        return 0;
    snprintf(out, size, "(%d)", id);
    return (int)strlen(out);
}
