// The system records of the drawing part's seams, built here since they reach the program's
// windows and bars: the colours' (screen depth, nearest and system colours, and the repaint of
// everything after a colour changed) and the background pictures' (loading through the
// picture decoders, the repaint of a window or of the frame's client, the system-menu marks).
// The start-up wiring installs them.
#include <windows.h>

#include <commctrl.h>
#include <richedit.h>

#include "display/background.h"
#include "display/colour.h"
#include "display/services.h"
#include "extensions/services.h"
#include "media/services.h"
#include "app/services.h"
#include "app/wiring_records.h"
#include "win/window.h"

namespace {

// Fills two tables of functions through which the drawing code reaches the screen and the
// program's windows. The colour calls ask the screen's device context or the system, and
// repaint_all carries a changed colour first into the brushes, then into controls that hold their
// own colours, then into every listed window. The picture calls work on a Window's bitmap handles,
// with background_main standing for the MDI client instead of a child window. Both tables are
// static, so the pointers handed out stay valid for the whole run.
int screen_bits()
{
    HDC dc = GetDC(nullptr);
    if (!dc)
        return 0;
    // Depth is bits per pixel times planes: 32 bits on 1 plane give 32, while 1 bit on 4 planes
    // gives 4.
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
    // On failure *out is left untouched, so the return value must be checked before the colour is
    // used.
    if (c == CLR_INVALID)
        return 0;
    *out = c;
    return 1;
}

COLORREF system_colour(int which)
{
    // The order is the contract: which is an index here, so 0 gives the button text and 1 the
    // button face. Any other order would hand out wrong colours without an error.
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
    // SCF_ALL recolours the text already in the control, not just what is typed next.
    SendMessageA(edit, EM_SETCHARFORMAT, SCF_ALL, (LPARAM)&cf);
    int item = GetFocus() == edit ? COLOUR_EDITBOX : COLOUR_INACTIVE;
    SendMessageA(edit, EM_SETBKGNDCOLOR, 0, (LPARAM)colour_rgb(colour_ref(item)));
}

void repaint_all()
{
    // The brushes are renewed before anything is asked to repaint, so that the painting below can
    // use the new colours.
    colour_update_brushes();
    if (toolbar_hwnd)
        InvalidateRect(toolbar_hwnd, nullptr, TRUE);
    switchbar_redraw(nullptr);
    if (treebar_hwnd) {
        HWND tree = GetDlgItem(treebar_hwnd, 32951);
        if (tree) {
            // A tree view keeps its own colours; invalidating it alone would redraw it in the old
            // ones.
            SendMessageA(tree, TVM_SETBKCOLOR, 0, (LPARAM)colour_rgb(colour_ref(COLOUR_TREEBAR)));
            SendMessageA(tree, TVM_SETTEXTCOLOR, 0, (LPARAM)colour_rgb(colour_ref(COLOUR_TREEBAR_TEXT)));
        }
        InvalidateRect(treebar_hwnd, nullptr, TRUE);
    }
    for (Window *w = win_list; w; w = w->next) {
        // A picture window takes only this branch, even when it also has a bgFile.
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

constexpr UINT BG_MENU_FIRST_METHOD = 268;
constexpr UINT BG_MENU_LAST_METHOD = 273;
constexpr UINT BG_MENU_FOLLOW = 277;
constexpr UINT BG_MENU_MAKE_DEFAULT = 278;

HBITMAP bgwin_load(Window *w, const char *path)
{
    // The fill handed to the loader matches what lies behind the picture: the workspace colour for
    // the frame's client, the program's background colour elsewhere.
    const COLORREF fill = w == background_main ? GetSysColor(COLOR_APPWORKSPACE) : colour_rgb(colour_ref(COLOUR_BACKGROUND));
    HBITMAP bitmap = nullptr;
    image_load(path, &bitmap, fill, 1);
    return bitmap;
}

void bgwin_free_bitmaps(Window *w)
{
    // Handles are nulled once deleted, so a second call finds nothing to free.
    HBITMAP *all[] = {&w->bgBitmap, &w->pictureBitmap, &w->bgBitmap2};
    for (HBITMAP *b : all) {
        if (*b)
            DeleteObject(*b);
        *b = nullptr;
    }
    w->bgField1 = w->bgField2 = 0;
}

void bgwin_repaint(Window *w)
{
    if (w != background_main) {
        win_repaint(w, 1);
        return;
    }
    if (!app_mdi_client_hwnd)
        return;
    // Without a picture the client paints its workspace colour itself.
    if (w->pictureBitmap)
        background_blit_main();
    InvalidateRect(app_mdi_client_hwnd, nullptr, TRUE);
    // Invalidating only marks the area; UpdateWindow makes it paint now instead of when the queue
    // runs empty.
    UpdateWindow(app_mdi_client_hwnd);
    if (app_frame_hwnd)
        UpdateWindow(app_frame_hwnd);
}

void bgwin_menu_marks(Window *w, int method, int follows)
{
    // FALSE fetches the window's own copy of the menu; TRUE would reset it and lose added items.
    HMENU menu = w->hwnd ? GetSystemMenu(w->hwnd, FALSE) : nullptr;
    if (!menu)
        return;
    // Methods count from 0: method 2 checks item 270 and clears 268, 269 and 271 to 273. A method
    // outside 0 to 5 leaves all six clear.
    for (UINT id = BG_MENU_FIRST_METHOD; id <= BG_MENU_LAST_METHOD; ++id)
        CheckMenuItem(menu, id, MF_BYCOMMAND | (id == BG_MENU_FIRST_METHOD + (UINT)method ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(menu, BG_MENU_MAKE_DEFAULT, MF_BYCOMMAND | MF_UNCHECKED);
    CheckMenuItem(menu, BG_MENU_FOLLOW, MF_BYCOMMAND | (follows ? MF_CHECKED : MF_UNCHECKED));
}

}  // namespace

const ColourSeam *wiring_colour_record()
{
    static const ColourSeam seam = {screen_bits, nearest, system_colour, repaint_all};
    return &seam;
}

const BackgroundSeam *wiring_background_record()
{
    static const BackgroundSeam seam = {bgwin_load, bgwin_free_bitmaps, background_paint, bgwin_repaint,
                                        bgwin_menu_marks};
    return &seam;
}
