// The Ctrl+K popup: the sixteen palette cells with their numbers above an edit field; a
// click puts the number in at the caret and closes the popup.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/process.h"
#include "display/colour.h"
#include "display/colourdlg.h"
#include "display/editctl.h"
#include "display/services.h"
#include "win/desktop.h"
#include "win/window.h"

HWND colour_popup_hwnd = nullptr;

namespace {

// The edit field the popup serves and the window it was opened in: both are looked up
// again before a click touches them, since a script or /close can destroy them meanwhile.
HWND colourpopup_edit = nullptr;
HWND colourpopup_parent = nullptr;

bool colourpopup_in_combo(HWND edit)
{
    char cls[64] = "";
    GetClassNameA(GetParent(edit), cls, sizeof cls);
    return combo_class_kind(cls) != 0;
}

// The x of the caret in the edit's client area: the middle between the text's width up to
// the selection start and up to one past its end, measured in the edit's font.
int colourpopup_caret_x(HWND edit)
{
    const int kind = edit_kind_of(edit, EDIT_KIND_DETECT);
    int start = 0, end = 0;
    edit_get_selection(edit, kind, &start, &end);
    int length = 0;
    edit_get_text_length(edit, kind, &length, 0);
    std::string text((size_t)length + 1, '\0');
    edit_get_text(edit, kind, &text[0], length + 1);
    text.resize(std::strlen(text.c_str()));
    const int a = edit_pos_to_offset(edit, kind, text.c_str(), start);
    int b = edit_pos_to_offset(edit, kind, text.c_str(), end) + 1;
    if (b > (int)text.size())
        b = (int)text.size();

    // Where the first character stands (margin and horizontal scroll); an empty box has
    // only its margin.
    int origin = LOWORD(SendMessageA(edit, EM_GETMARGINS, 0, 0));
    if (!text.empty()) {
        if (kind == EDIT_KIND_RICH) {
            POINTL p = {0, 0};
            SendMessageA(edit, EM_POSFROMCHAR, (WPARAM)&p, 0);
            origin = p.x;
        } else {
            origin = (short)LOWORD(SendMessageA(edit, EM_POSFROMCHAR, 0, 0));
        }
    }
    HDC dc = GetDC(edit);
    if (!dc)
        return origin;
    // The font of the window the box belongs to (a rich edit box does not say its own).
    HFONT font = (HFONT)SendMessageA(edit, WM_GETFONT, 0, 0);
    if (!font) {
        HWND owner = GetParent(edit);
        if (colourpopup_in_combo(edit))
            owner = GetParent(owner);
        const Window *w = win_find_by_hwnd(owner);
        if (w)
            font = w->font;
    }
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE up_to_start = {0, 0}, past_end = {0, 0};
    GetTextExtentPoint32A(dc, text.c_str(), a, &up_to_start);
    GetTextExtentPoint32A(dc, text.c_str(), b, &past_end);
    if (old)
        SelectObject(dc, old);
    ReleaseDC(edit, dc);
    return origin + (up_to_start.cx + past_end.cx) / 2;
}

// The remembered edit field, when it and the window it was opened in still stand.
HWND colourpopup_live_edit()
{
    HWND edit = colourpopup_edit;
    if (!edit || !IsWindow(edit) || !colourpopup_parent || !IsWindow(colourpopup_parent))
        return nullptr;
    HWND parent = GetParent(edit);
    if (colourpopup_in_combo(edit))
        parent = GetParent(parent);
    return parent == colourpopup_parent ? edit : nullptr;
}

void colourpopup_insert(int cell)
{
    HWND edit = colourpopup_live_edit();
    if (!edit)
        return;
    char number[8];
    std::snprintf(number, sizeof number, "%d", cell);
    const int n = (int)std::strlen(number);
    const int kind = edit_kind_of(edit, EDIT_KIND_DETECT);
    if (colourpopup_in_combo(edit)) {
        // The combo box forgets its caret when it loses the focus: the one kept at Ctrl+K.
        HWND combo = GetParent(edit);
        SendMessageA(combo, WM_SETREDRAW, FALSE, 0);
        edit_set_selection(edit, kind, colour_popup_caret, colour_popup_caret);
        edit_replace_selection(edit, kind, number);
        edit_set_selection(edit, kind, colour_popup_caret + n, colour_popup_caret + n);
        SendMessageA(combo, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(combo, nullptr, TRUE);
        return;
    }
    int start = 0, end = 0;
    edit_get_selection(edit, kind, &start, &end);
    edit_set_selection(edit, kind, start, start);
    edit_replace_selection(edit, kind, number);
    edit_set_selection(edit, kind, start + n, start + n);
}

void colourpopup_forget()
{
    colour_popup_hwnd = nullptr;
    colourpopup_edit = nullptr;
    colourpopup_parent = nullptr;
}

}  // namespace

void colour_popup_locate(HWND popup, HWND edit)
{
    if (!popup || !edit)
        return;
    HWND parent = GetParent(popup);
    RECT box;
    GetWindowRect(edit, &box);
    MapWindowPoints(nullptr, parent, (POINT *)&box, 2);
    RECT self;
    GetWindowRect(popup, &self);
    const int width = self.right - self.left, height = self.bottom - self.top;
    POINT caret = {colourpopup_caret_x(edit), 0};
    MapWindowPoints(edit, parent, &caret, 1);
    const POINT at = colour_popup_place(box, caret.x, width, height);
    SetWindowPos(popup, HWND_TOP, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

int colour_popup_is_open()
{
    if (colour_popup_hwnd && !IsWindow(colour_popup_hwnd))
        colourpopup_forget();
    return colour_popup_hwnd != nullptr;
}

int colour_popup_open(HWND edit, int placement)
{
    if (colour_popup_is_open() || !edit || !IsWindow(edit))
        return 0;
    HWND parent = GetParent(edit);
    if (colourpopup_in_combo(edit))
        parent = GetParent(parent);
    HWND popup = CreateDialogParamA(app_instance_handle, MAKEINTRESOURCEA(180), parent, dlg_colour_popup_proc, 0);
    if (!popup)
        return 0;
    colour_popup_hwnd = popup;
    colourpopup_edit = edit;
    colourpopup_parent = parent;
    if (placement == 4)
        dlg_place(popup, 4);
    else
        colour_popup_locate(popup, edit);
    ShowWindow(popup, SW_SHOWNA);
    SetFocus(edit);
    return 1;
}

void colour_popup_close()
{
    HWND popup = colour_popup_hwnd;
    colourpopup_forget();
    if (popup && IsWindow(popup)) {
        ShowWindow(popup, SW_HIDE);
        DestroyWindow(popup);
    }
}

INT_PTR CALLBACK dlg_colour_popup_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        // A palette of 160 by 40 pixels (cells of 18) with a 4-pixel margin, whatever the
        // dialog font's size.
        HWND area = GetDlgItem(dialog, 145);
        if (area)
            SetWindowPos(area, nullptr, 4, 4, 160, 40, SWP_NOZORDER | SWP_NOACTIVATE);
        RECT r = {0, 0, 168, 48};
        AdjustWindowRectEx(&r, (DWORD)GetWindowLongPtrA(dialog, GWL_STYLE), FALSE,
                           (DWORD)GetWindowLongPtrA(dialog, GWL_EXSTYLE));
        SetWindowPos(dialog, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
        return FALSE;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(dialog, &ps);
        colour_dialog_draw_palette(dialog, 1, dc);
        EndPaint(dialog, &ps);
        return TRUE;
    }
    case WM_MOUSEACTIVATE:
        // The edit field keeps the focus.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, MA_NOACTIVATE);
        return TRUE;
    case WM_LBUTTONDOWN: {
        POINT p = {(short)LOWORD(lparam), (short)HIWORD(lparam)};
        const int cell = colour_dialog_palette_hit(dialog, p, nullptr, 0);
        if (cell >= 0)
            colourpopup_insert(cell);
        if (app_frame_hwnd)
            PostMessageA(app_frame_hwnd, COLOURPOPUP_CLOSE_MESSAGE, 0, 0);
        else
            colour_popup_close();
        return TRUE;
    }
    case WM_DESTROY:
        if (colour_popup_hwnd == dialog)
            colourpopup_forget();
        return FALSE;
    }
    (void)wparam;
    return FALSE;
}
