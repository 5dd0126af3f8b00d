// The native build has no list controls: it keeps the rows of each list handle in memory,
// so that the code that reads and changes list rows runs there too. No window is activated.
#ifndef _WIN32

#include <map>
#include <string>
#include <vector>

#include "core/text.h"
#include "events/popups.h"

namespace {

// Rows live in one static map keyed by window handle, and the current row of each handle in a
// second. Reading calls treat an unknown handle as an empty list; lbox_insert creates the entry
// and lbox_delete drops it with its last row. The caret is stored only by lbox_set_selected and
// checked against the row count when read.
struct HostRow {
    std::string text;
    uintptr_t data;
    bool selected;
};

std::map<HWND, std::vector<HostRow>> &host_boxes()
{
    static std::map<HWND, std::vector<HostRow>> boxes;
    return boxes;
}

std::map<HWND, int> &host_carets()
{
    static std::map<HWND, int> carets;
    return carets;
}

}  // namespace

int lbox_count(HWND box)
{
    auto it = host_boxes().find(box);
    return it == host_boxes().end() ? 0 : (int)it->second.size();
}

int lbox_text(HWND box, int index, char *out, int size)
{
    out[0] = 0;
    if (index < 0 || index >= lbox_count(box))
        return 0;
    buf_copy(out, size, host_boxes()[box][(size_t)index].text.c_str());
    return 1;
}

int lbox_selected(HWND box, int *rows, int max)
{
    int n = 0;
    auto it = host_boxes().find(box);
    if (it == host_boxes().end())
        return 0;
    for (size_t i = 0; i < it->second.size() && n < max; i++)
        if (it->second[i].selected)
            rows[n++] = (int)i;
    return n;
}

int lbox_caret(HWND box)
{
    auto it = host_carets().find(box);
    int caret = it == host_carets().end() ? 0 : it->second;
    // A stored caret is not moved by inserts or deletes, so one past the end reads as -1. An empty
    // list gives -1 too, since 0 < 0 fails.
    return caret < lbox_count(box) ? caret : -1;
}

int lbox_insert(HWND box, int index, const char *text, uintptr_t data)
{
    std::vector<HostRow> &rows = host_boxes()[box];
    // An index outside 0 to size appends: with 3 rows, -1 and 7 both become 3.
    if (index < 0 || index > (int)rows.size())
        index = (int)rows.size();
    rows.insert(rows.begin() + index, HostRow{text ? text : "", data, false});
    return index;
}

void lbox_delete(HWND box, int index)
{
    std::vector<HostRow> &rows = host_boxes()[box];
    if (index >= 0 && index < (int)rows.size())
        rows.erase(rows.begin() + index);
    // Also removes the entry that operator[] has just made for an unknown handle.
    if (rows.empty())
        host_boxes().erase(box);
}

void lbox_set_selected(HWND box, int index, int selected)
{
    if (index < 0 || index >= lbox_count(box))
        return;
    host_boxes()[box][(size_t)index].selected = selected != 0;
    host_carets()[box] = index;
}

void popup_activate_window(HWND window)
{
}

#endif
