// The window-system side of the list windows' popups: list-box rows through the list
// messages, and activating a window.
#include <windows.h>

#include <cstdlib>

#include "core/text.h"
#include "events/popups.h"
#include "app/childwin.h"

// Turns each row operation into list-box messages and folds their error replies into plain
// results: 0 for no rows or no text, -1 for no caret or a failed insert. The selection calls try
// the multiple-selection message first and fall back to the single-selection one when the box
// refuses it.
int lbox_count(HWND box)
{
    LRESULT n = SendMessageA(box, LB_GETCOUNT, 0, 0);
    return n == LB_ERR ? 0 : (int)n;
}

int lbox_text(HWND box, int index, char *out, int size)
{
    out[0] = 0;
    LRESULT length = SendMessageA(box, LB_GETTEXTLEN, (WPARAM)index, 0);
    if (index < 0 || length == LB_ERR)
        return 0;
    // LB_GETTEXT takes no buffer size, so the row is fetched whole into a block of its own length
    // plus the terminator, and buf_copy then gets the caller's size.
    char *text = (char *)malloc((size_t)length + 1);
    if (!text)
        return 0;
    if (SendMessageA(box, LB_GETTEXT, (WPARAM)index, (LPARAM)text) == LB_ERR) {
        free(text);
        return 0;
    }
    text[length] = 0;
    buf_copy(out, size, text);
    free(text);
    return 1;
}

int lbox_selected(HWND box, int *rows, int max)
{
    LRESULT n = SendMessageA(box, LB_GETSELITEMS, (WPARAM)max, (LPARAM)rows);
    if (n != LB_ERR)
        return (int)n;
    // A single-selection box: its current row.
    LRESULT current = SendMessageA(box, LB_GETCURSEL, 0, 0);
    if (current == LB_ERR || max < 1)
        return 0;
    rows[0] = (int)current;
    return 1;
}

int lbox_caret(HWND box)
{
    LRESULT caret = SendMessageA(box, LB_GETCARETINDEX, 0, 0);
    return caret == LB_ERR ? -1 : (int)caret;
}

int lbox_insert(HWND box, int index, const char *text, uintptr_t data)
{
    // Index -1 appends. The data goes to the position the box returns, not to the index asked for.
    LRESULT at = SendMessageA(box, LB_INSERTSTRING, (WPARAM)index, (LPARAM)text);
    if (at == LB_ERR || at == LB_ERRSPACE)
        return -1;
    SendMessageA(box, LB_SETITEMDATA, (WPARAM)at, (LPARAM)data);
    return (int)at;
}

void lbox_delete(HWND box, int index)
{
    SendMessageA(box, LB_DELETESTRING, (WPARAM)index, 0);
}

void lbox_set_selected(HWND box, int index, int selected)
{
    // A single-selection box refuses LB_SETSEL. Selecting then moves its current row; deselecting
    // leaves the box as it is.
    if (SendMessageA(box, LB_SETSEL, (WPARAM)(selected ? TRUE : FALSE), (LPARAM)index) == LB_ERR && selected)
        SendMessageA(box, LB_SETCURSEL, (WPARAM)index, 0);
}

void popup_activate_window(HWND window)
{
    win_activate_child(window, 0);
}
