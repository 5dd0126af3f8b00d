// The list-view helpers over the common-controls report view.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/listview.h"

// Every inserted row of every list view gets the next of these, so that the sort can find
// rows by parameter whatever view they are in.
static LPARAM listview_next_param = 1;

// Passing the style as the mask too changes only the full-row bit and leaves the list's other
// extended styles alone.
void lv_reset(HWND list)
{
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
}

// A disabled header takes no mouse input, so the user cannot drag a zero-width column open.
void lv_disable_header(HWND list)
{
    HWND header = (HWND)SendMessageA(list, LVM_GETHEADER, 0, 0);
    if (header)
        EnableWindow(header, FALSE);
}

// The index serves as both position and subitem number, which keeps the column numbers used by the
// cell functions in step with the display. A null title becomes an empty one.
int lv_insert_column(HWND list, const char *title, int index, int width)
{
    LVCOLUMNA c = {};
    c.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    c.fmt = LVCFMT_LEFT;
    c.cx = width;
    c.pszText = (char *)(title ? title : "");
    c.iSubItem = index;
    return (int)SendMessageA(list, LVM_INSERTCOLUMNA, index, (LPARAM)&c);
}

// Counts by asking for columns until one is missing. The stop at 64 matches the widths array in
// lv_fit_columns.
static int listview_column_count(HWND list)
{
    int n = 0;
    LVCOLUMNA c = {};
    c.mask = LVCF_WIDTH;
    while (n < 64 && SendMessageA(list, LVM_GETCOLUMNA, n, (LPARAM)&c))
        ++n;
    return n;
}

// The fixed layouts bring their own column count, so 0 is passed for them; the even layout needs
// the real count to divide the width.
void lv_fit_columns(HWND list, int layout, int hidden)
{
    // A hidden control is measured while shown (without taking the activation).
    if (hidden)
        ShowWindow(list, SW_SHOWNA);
    RECT r;
    GetClientRect(list, &r);
    int widths[64];
    int n = lv_layout_widths(layout, r.right - r.left, layout == 1 || layout == 2 ? 0 : listview_column_count(list),
                             widths);
    for (int i = 0; i < n; ++i)
        SendMessageA(list, LVM_SETCOLUMNWIDTH, i, widths[i]);
    if (hidden)
        ShowWindow(list, SW_HIDE);
}

// Row -1 appends a row and returns the index the control gave it; the text then goes to the first
// column and the column argument is ignored. Any other row has just the one cell changed, and the
// result is that row or -1 on failure.
int lv_set_cell(HWND list, const char *text, int row, int column)
{
    LVITEMA item = {};
    item.pszText = (char *)(text ? text : "");
    if (row == -1) {
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
        // The parameter is set only here. Later cell changes leave it alone, so it stays the row's
        // identity for sorting.
        item.lParam = listview_next_param++;
        return (int)SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
    }
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    return SendMessageA(list, LVM_SETITEMTEXTA, row, (LPARAM)&item) ? row : -1;
}

// Row -1 adds an entry and another row number overwrites that one. Returns the row, or -1 when the
// text is refused or the first cell fails. The column buffers are static and shared by all calls,
// so their contents last only until the next one.
int lv_insert_entry(HWND list, const char *text, int *is_default, int row, int kind)
{
    static char columns[4][BUF_LINE];
    int n = lv_entry_columns(text, kind, columns, is_default);
    if (!n)
        return -1;
    int at = row == -1 ? lv_set_cell(list, columns[0], -1, 0) : lv_set_cell(list, columns[0], row, 0);
    if (at < 0)
        return -1;
    // The remaining cells use the returned index, since an appended row has no known number before
    // the insertion.
    for (int i = 1; i < n; ++i)
        lv_set_cell(list, columns[i], at, i);
    return at;
}

// Moves selection and focus to one row and scrolls it into view. A row out of range returns 0 and
// leaves the present selection as it was.
int lv_select(HWND list, int row)
{
    if (row < 0 || row >= lv_count(list))
        return 0;
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = 0;
    // Item -1 addresses all rows, which clears earlier selections in a list that allows several.
    SendMessageA(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&item);
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, row, (LPARAM)&item);
    SendMessageA(list, LVM_ENSUREVISIBLE, row, FALSE);
    return 1;
}

// Searching from -1 includes row 0; the result is the first selected row, or -1 when there is
// none.
int lv_get_selected(HWND list)
{
    return (int)SendMessageA(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
}

int lv_count(HWND list)
{
    return (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
}

static int listview_text(HWND list, int row, int column, char *out, int size)
{
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = out;
    item.cchTextMax = size;
    // Emptied beforehand so that the caller reads an empty string if the control writes nothing.
    out[0] = 0;
    return (int)SendMessageA(list, LVM_GETITEMTEXTA, row, (LPARAM)&item);
}

int lv_get_text(HWND list, int row, char *out, int which)
{
    // Maps which to a real column: 0, 1 and 2 become columns 0, 2 and 3.
    static const int columns[] = {0, 2, 3};
    if (which < 0 || which > 2) {
        out[0] = 0;
        return 0;
    }
    return listview_text(list, row, columns[which], out, BUF_PATH_CAP + 1);
}

int lv_get_entry(HWND list, int row, char *out)
{
    return listview_text(list, row, 3, out, BUF_LINE);
}

// With reselect, the row that moved up into the gap is selected, or the new last row when the end
// was deleted: removing row 2 of three selects row 1. An emptied list selects nothing.
void lv_delete(HWND list, int row, int reselect)
{
    SendMessageA(list, LVM_DELETEITEM, row, 0);
    if (!reselect)
        return;
    int n = lv_count(list);
    if (row < n)
        lv_select(list, row);
    else if (n > 0)
        lv_select(list, n - 1);
}

// Starts before the first row and compares whole first-column texts; -1 means not found.
int lv_find_text(HWND list, const char *text)
{
    LVFINDINFOA find = {};
    find.flags = LVFI_STRING;
    find.psz = text;
    return (int)SendMessageA(list, LVM_FINDITEMA, (WPARAM)-1, (LPARAM)&find);
}

// The rows' first-column texts by parameter, read once before sorting: while the control
// sorts, its rows are in flux and must not be asked for.
struct ListViewSortRow {
    LPARAM param;
    std::string text;
};

// The control hands over the two rows' parameters, not their indexes. Each is looked up by binary
// search, which relies on the vector being ordered by param; a parameter that is not found
// compares as equal.
static int CALLBACK listview_compare(LPARAM a, LPARAM b, LPARAM rows_param)
{
    const std::vector<ListViewSortRow> &rows = *(const std::vector<ListViewSortRow> *)rows_param;
    auto find = [&](LPARAM p) -> const ListViewSortRow * {
        auto at = std::lower_bound(rows.begin(), rows.end(), p,
                                   [](const ListViewSortRow &r, LPARAM v) { return r.param < v; });
        return at != rows.end() && at->param == p ? &*at : nullptr;
    };
    const ListViewSortRow *ra = find(a), *rb = find(b);
    if (!ra || !rb)
        return 0;
    return lstrcmpiA(ra->text.c_str(), rb->text.c_str());
}

// Takes a snapshot of parameter and first-column text, orders it by parameter for the lookup, then
// lets the control sort by text. LVM_SORTITEMS returns only when sorting is done, so the local
// vector outlives its use by the callback.
void lv_sort(HWND list)
{
    std::vector<ListViewSortRow> rows;
    char text[BUF_PATH];
    int n = lv_count(list);
    rows.reserve((size_t)(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) {
        LVITEMA item = {};
        item.mask = LVIF_PARAM | LVIF_TEXT;
        item.iItem = i;
        item.pszText = text;
        item.cchTextMax = BUF_PATH_CAP + 1;
        text[0] = 0;
        if (SendMessageA(list, LVM_GETITEMA, 0, (LPARAM)&item))
            rows.push_back({item.lParam, text});
    }
    std::sort(rows.begin(), rows.end(),
              [](const ListViewSortRow &x, const ListViewSortRow &y) { return x.param < y.param; });
    SendMessageA(list, LVM_SORTITEMS, (WPARAM)&rows, (LPARAM)listview_compare);
}

// Both rows are read before either is written. Parameter and state move along with the text, so a
// row keeps its sort identity and its selection in its new place.
void lv_swap_items(HWND list, int a, int b)
{
    static char text_a[BUF_LINE], text_b[BUF_LINE];
    LVITEMA ia = {}, ib = {};
    for (LVITEMA *it : {&ia, &ib}) {
        it->mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE | LVIF_INDENT;
        it->stateMask = (UINT)-1;
        it->cchTextMax = BUF_LINE_CAP + 1;
    }
    ia.iItem = a;
    ia.pszText = text_a;
    ib.iItem = b;
    ib.pszText = text_b;
    // If either row cannot be read, nothing has been changed yet and the swap is dropped.
    if (!SendMessageA(list, LVM_GETITEMA, 0, (LPARAM)&ia) || !SendMessageA(list, LVM_GETITEMA, 0, (LPARAM)&ib))
        return;
    ia.iItem = b;
    ib.iItem = a;
    SendMessageA(list, LVM_SETITEMA, 0, (LPARAM)&ia);
    SendMessageA(list, LVM_SETITEMA, 0, (LPARAM)&ib);
    HWND header = (HWND)SendMessageA(list, LVM_GETHEADER, 0, 0);
    int columns = header ? (int)SendMessageA(header, HDM_GETITEMCOUNT, 0, 0) : 0;
    // The item calls above moved only the first column. The others are swapped cell by cell,
    // reusing the two buffers, whose first texts have been written by now.
    for (int c = 1; c < columns; ++c) {
        listview_text(list, a, c, text_a, BUF_LINE_CAP + 1);
        listview_text(list, b, c, text_b, BUF_LINE_CAP + 1);
        lv_set_cell(list, text_b, a, c);
        lv_set_cell(list, text_a, b, c);
    }
}

void lv_show_selected(HWND list)
{
    int row = lv_get_selected(list);
    if (row >= 0)
        SendMessageA(list, LVM_ENSUREVISIBLE, row, FALSE);
}
