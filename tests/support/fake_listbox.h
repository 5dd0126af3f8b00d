// A list box in memory for code that fills one through the nick-list seam. Items keep their
// text, the pointer they were given, their data and their selection. A position outside the
// box is a fault of the caller and aborts, so fuzz targets see it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/nicklist.h"

namespace fake_listbox {

struct Item {
    std::string text;
    const char *given;
    intptr_t data;
    int sel;
};
inline std::vector<Item> items;
inline int top = 0, caret = 0;

inline bool valid(int i) { return i >= 0 && i < (int)items.size(); }
inline void clear()
{
    items.clear();
    top = caret = 0;
}

// -1 appends, as the real box does.
inline int insert(HWND, int i, const char *t, intptr_t d)
{
    if (i == -1)
        i = (int)items.size();
    if (i < 0 || i > (int)items.size())
        abort();
    items.insert(items.begin() + i, Item{t, t, d, 0});
    return i;
}
inline void remove(HWND, int i)
{
    if (!valid(i))
        abort();
    items.erase(items.begin() + i);
}
inline int count(HWND) { return (int)items.size(); }
inline int get_top(HWND) { return top; }
inline int get_caret(HWND) { return caret; }
inline void restore(Window *, int t, int c)
{
    if (t != -1)
        top = t;
    if (c != -1)
        caret = c;
}
inline int get_sel(HWND, int i) { return valid(i) ? items[i].sel : 0; }
inline void set_sel(HWND, int i, int on)
{
    if (valid(i))
        items[i].sel = on;
}
inline intptr_t get_data(HWND, int i) { return valid(i) ? items[i].data : 99; }
inline void set_data(HWND, int i, intptr_t d)
{
    if (valid(i))
        items[i].data = d;
}
inline void redraw(HWND, int) {}
inline void item(HWND, int) {}
inline void drag(Window *) {}
inline void show(Window *, int) {}
inline int visible(Window *) { return 1; }
inline int width(Window *, const char *t) { return (int)strlen(t); }
inline void timer() {}
inline int pointer(Window *, int *x, int *y) { return *x = *y = 0; }
inline void geometry(Window *, int *a, int *b, int *c) { *a = *b = *c = 0; }

inline const NickListSeam seam = {insert,  remove,   count, get_top, get_caret, restore, get_sel,
                                  set_sel, get_data, set_data, redraw, item,    drag,    show,
                                  visible, width,    timer, pointer, geometry};

}  // namespace fake_listbox
