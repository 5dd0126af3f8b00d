#include <windows.h>

#include <commctrl.h>
#include <richedit.h>

#include "display/colour.h"
#include "display/services.h"
#include "extensions/services.h"
#include "shell/services.h"
#include "win/window.h"

namespace {

int screen_bits()
{
    HDC dc = GetDC(nullptr);
    if (!dc)
        return 0;
    int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    ReleaseDC(nullptr, dc);
    return bits;
}

int nearest(COLORREF colour, COLORREF *out)
{
    HDC dc = GetDC(nullptr);
    if (!dc)
        return 0;
    COLORREF c = GetNearestColor(dc, colour);
    ReleaseDC(nullptr, dc);
    if (c == CLR_INVALID)
        return 0;
    *out = c;
    return 1;
}

COLORREF system_colour(int which)
{
    static const int ids[SYSCOLOUR_COUNT] = {COLOR_BTNTEXT,     COLOR_BTNFACE,      COLOR_BTNSHADOW,
                                             COLOR_BTNHIGHLIGHT, COLOR_WINDOWFRAME, COLOR_ACTIVEBORDER,
                                             COLOR_3DLIGHT,     COLOR_3DDKSHADOW};
    return which >= 0 && which < SYSCOLOUR_COUNT ? GetSysColor(ids[which]) : 0;
}

void set_rich_edit_colours(HWND edit)
{
    if (!edit)
        return;
    CHARFORMAT2A cf = {};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_COLOR;
    cf.crTextColor = colour_rgb(colour_ref(COLOUR_EDITBOX_TEXT));
    SendMessageA(edit, EM_SETCHARFORMAT, SCF_ALL, (LPARAM)&cf);
    int item = GetFocus() == edit ? COLOUR_EDITBOX : COLOUR_INACTIVE;
    SendMessageA(edit, EM_SETBKGNDCOLOR, 0, (LPARAM)colour_rgb(colour_ref(item)));
}

void repaint_all()
{
    colour_update_brushes();
    if (toolbar_hwnd)
        InvalidateRect(toolbar_hwnd, nullptr, TRUE);
    switchbar_redraw(nullptr);
    if (treebar_hwnd) {
        HWND tree = GetDlgItem(treebar_hwnd, 32951);
        if (tree) {
            SendMessageA(tree, TVM_SETBKCOLOR, 0, (LPARAM)colour_rgb(colour_ref(COLOUR_TREEBAR)));
            SendMessageA(tree, TVM_SETTEXTCOLOR, 0, (LPARAM)colour_rgb(colour_ref(COLOUR_TREEBAR_TEXT)));
        }
        InvalidateRect(treebar_hwnd, nullptr, TRUE);
    }
    for (Window *w = win_list; w; w = w->next) {
        if (w->isPicture)
            picwin_resize_buffer(w);
        else if (w->bgFile)
            background_paint(w, 1);  // the old colours are in the rendered picture
        if (w->paneHwnd)
            InvalidateRect(w->paneHwnd, nullptr, TRUE);
        if (w->listHwnd)
            InvalidateRect(w->listHwnd, nullptr, TRUE);
        if (w->hwnd)
            InvalidateRect(w->hwnd, nullptr, TRUE);
        if (w->editRich) {
            set_rich_edit_colours(w->editHwnd);
            set_rich_edit_colours(w->edit2Hwnd);
        }
    }
}

struct Brush {
    HBRUSH brush;
    COLORREF made_with;
};
Brush brushes[COLOUR_BRUSH_COUNT];

COLORREF brush_colour(int which)
{
    switch (which) {
    case COLOUR_BRUSH_EDITBOX: return colour_rgb(colour_ref(COLOUR_EDITBOX));
    case COLOUR_BRUSH_INACTIVE: return colour_rgb(colour_ref(COLOUR_INACTIVE));
    case COLOUR_BRUSH_LISTBOX: return colour_rgb(colour_ref(COLOUR_LISTBOX));
    default: return GetSysColor(COLOR_BTNFACE);
    }
}

}  // namespace

const ColourSeam *colour_system_seam()
{
    static const ColourSeam seam = {screen_bits, nearest, system_colour, repaint_all};
    return &seam;
}

void colour_update_brushes()
{
    for (int i = 0; i < COLOUR_BRUSH_COUNT; i++) {
        COLORREF c = brush_colour(i);
        if (brushes[i].brush && brushes[i].made_with == c)
            continue;
        HBRUSH fresh = CreateSolidBrush(c);
        if (!fresh)
            continue;
        if (brushes[i].brush)
            DeleteObject(brushes[i].brush);
        brushes[i].brush = fresh;
        brushes[i].made_with = c;
    }
}

HBRUSH colour_brush(int which)
{
    if (which < 0 || which >= COLOUR_BRUSH_COUNT)
        return nullptr;
    if (!brushes[which].brush)
        colour_update_brushes();
    return brushes[which].brush;
}

void colour_free_brushes()
{
    for (Brush &b : brushes) {
        if (b.brush)
            DeleteObject(b.brush);
        b = Brush{};
    }
}
