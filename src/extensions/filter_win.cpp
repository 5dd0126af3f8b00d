// Windows side of the line filter: list boxes, combo boxes and edit controls.
#include <windows.h>

#include <string>
#include <strings.h>

#include "core/text.h"
#include "display/editbox.h"
#include "extensions/filter.h"
#include "win/window.h"

namespace {

// The window class name decides the kind, ignoring case. A null control, a failed lookup or any
// other class gives FILTER_CTL_NONE, which filter_find_control turns into error 3.
int filter_win_kind(HWND control)
{
    char name[64];
    if (!control || !GetClassNameA(control, name, sizeof name))
        return FILTER_CTL_NONE;
    if (strcasecmp(name, "ListBox") == 0)
        return FILTER_CTL_LIST;
    if (strcasecmp(name, "ComboBox") == 0)
        return FILTER_CTL_COMBO;
    if (strcasecmp(name, "Edit") == 0)
        return FILTER_CTL_EDIT;
    return FILTER_CTL_NONE;
}

int filter_win_count(HWND control, int kind)
{
    switch (kind) {
    case FILTER_CTL_LIST: return (int)SendMessageA(control, LB_GETCOUNT, 0, 0);
    case FILTER_CTL_COMBO: return (int)SendMessageA(control, CB_GETCOUNT, 0, 0);
    case FILTER_CTL_EDIT: {
        // An empty control still answers one line, and text that ends in a line end one
        // more than it holds.
        int n = (int)SendMessageA(control, EM_GETLINECOUNT, 0, 0);
        // EM_LINELENGTH takes a character index, not a line number, so the last line's start is
        // looked up first. "a\r\nb\r\n" answers 3 lines, the last one empty, and counts as 2.
        LRESULT last = SendMessageA(control, EM_LINEINDEX, (WPARAM)(n - 1), 0);
        if (n > 0 && last >= 0 && SendMessageA(control, EM_LINELENGTH, (WPARAM)last, 0) == 0)
            n--;
        return n;
    }
    }
    return 0;
}

int filter_win_get(HWND control, int kind, int index, char *out)
{
    out[0] = 0;
    if (kind == FILTER_CTL_EDIT) {
        // The first word of the buffer holds its size.
        *(WORD *)out = (WORD)BUF_LINE_CAP;
        LRESULT n = SendMessageA(control, EM_GETLINE, (WPARAM)index, (LPARAM)out);
        // EM_GETLINE adds no terminator. For an empty line this zero also wipes the size word, and
        // the line still counts as read.
        out[n > 0 && n <= BUF_LINE_CAP ? n : 0] = 0;
        return 1;
    }
    UINT len_msg = kind == FILTER_CTL_LIST ? LB_GETTEXTLEN : CB_GETLBTEXTLEN;
    UINT text_msg = kind == FILTER_CTL_LIST ? LB_GETTEXT : CB_GETLBTEXT;
    LRESULT len = SendMessageA(control, len_msg, (WPARAM)index, 0);
    // LB_ERR and CB_ERR are negative: the index has no item, and filter_read goes on to the next
    // one.
    if (len < 0)
        return 0;
    // The text messages take no size limit, so the whole item is fetched into a buffer of its own
    // length before being cut to a line buffer.
    std::string text((size_t)len + 1, '\0');
    if (SendMessageA(control, text_msg, (WPARAM)index, (LPARAM)&text[0]) < 0)
        return 0;
    buf_copy(out, BUF_LINE, text.c_str());
    return 1;
}

intptr_t filter_win_data(HWND control, int index)
{
    return (intptr_t)SendMessageA(control, LB_GETITEMDATA, (WPARAM)index, 0);
}

int filter_win_add(HWND control, int kind, const char *text, intptr_t data)
{
    if (kind == FILTER_CTL_EDIT) {
        int end = GetWindowTextLengthA(control);
        // Equal start and end select nothing, so EM_REPLACESEL inserts at the end and replaces no
        // text.
        SendMessageA(control, EM_SETSEL, (WPARAM)end, (LPARAM)end);
        std::string line = text;
        if (line.find("\r\n") == std::string::npos)
            line += "\r\n";
        SendMessageA(control, EM_REPLACESEL, 0, (LPARAM)line.c_str());
        return 1;
    }
    UINT add_msg = kind == FILTER_CTL_LIST ? LB_ADDSTRING : CB_ADDSTRING;
    LRESULT at = SendMessageA(control, add_msg, 0, (LPARAM)text);
    if (at < 0)
        return 0;
    // The data goes to the index the control returned, since a sorted one may not place the new
    // item last.
    SendMessageA(control, kind == FILTER_CTL_LIST ? LB_SETITEMDATA : CB_SETITEMDATA, (WPARAM)at, (LPARAM)data);
    return 1;
}

void filter_win_clear(HWND control, int kind)
{
    if (kind == FILTER_CTL_LIST)
        SendMessageA(control, LB_RESETCONTENT, 0, 0);
    else if (kind == FILTER_CTL_COMBO)
        SendMessageA(control, CB_RESETCONTENT, 0, 0);
    else if (kind == FILTER_CTL_EDIT)
        SetWindowTextA(control, "");
}

int filter_win_visible(HWND control)
{
    return IsWindowVisible(control) ? 1 : 0;
}

// WM_SETREDRAW with TRUE can make a hidden window visible, so filter_suspend_drawing starts this
// pair only for visible controls. Changes made while drawing was off were not painted, hence the
// full repaint.
void filter_win_redraw(HWND control, int on)
{
    SendMessageA(control, WM_SETREDRAW, on ? TRUE : FALSE, 0);
    if (on)
        RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

void filter_win_reset_caret(HWND control, int kind)
{
    if (kind == FILTER_CTL_LIST)
        SendMessageA(control, LB_SETCARETINDEX, 0, 0);
}

HWND filter_win_dialog_item(HWND dialog, int id)
{
    return dialog ? GetDlgItem(dialog, id) : nullptr;
}

void filter_win_clear_text(Window *window)
{
    win_clear_buffer(window->hwnd, 0, 0);
}

int filter_win_selected(HWND control, int index)
{
    // LB_GETSEL answers -1 for a bad index, which must not read as selected.
    return SendMessageA(control, LB_GETSEL, (WPARAM)index, 0) > 0;
}

}  // namespace

FilterControlOps filter_system_controls()
{
    // The order must follow the fields of FilterControlOps: clear, redraw and reset_caret share
    // one signature, so a swap would still compile.
    return {filter_win_kind,    filter_win_count,      filter_win_get,         filter_win_data,
            filter_win_add,     filter_win_clear,      filter_win_visible,     filter_win_redraw,
            filter_win_reset_caret, filter_win_dialog_item, filter_win_clear_text,
            filter_win_selected};
}
