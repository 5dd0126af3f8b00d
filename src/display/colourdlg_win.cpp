// The colours dialog (160) and its scheme-name dialog (170): schemes, item indexes and
// palette colours are edited on a working copy that replaces the real ones only on OK.
#include <windows.h>

#include <commdlg.h>

#include <cstdio>
#include <cstring>

#include "core/resstr.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "display/cnick.h"
#include "display/colour.h"
#include "display/colourdlg.h"
#include "win/desktop.h"

// Edits colour schemes on copies and publishes them only on OK. The working scheme list, the
// preview index of each colour item and the preview palette are the shared state: mouse and list
// box input picks an item or changes the preview set, and painting reads that set back. To last, a
// change in the preview set has to be stored into the scheme selected in combo 140, which can give
// the working list a new head, so callers assign the returned pointer. System dialogs and help go
// through a replaceable table of functions.
char colour_add_scheme_name[BUF_NAME];

namespace {

// Control ids of dialog 160. Id 145 also has to be the palette control of the popup, because the
// palette drawing and hit code looks it up by this id in both windows.
enum {
    COLOURDLG_SCHEMES = 140,
    COLOURDLG_ADD = 141,
    COLOURDLG_DELETE = 142,
    COLOURDLG_ITEMS = 143,
    COLOURDLG_PREVIEW = 144,
    COLOURDLG_PALETTE = 145,
    COLOURDLG_RESET = 146,
    COLOURDLG_HELP = 9,
};
constexpr int COLOURDLG_HELP_TOPIC = 110;
constexpr int COLOURDLG_NAME_TAKEN = 1351;

// The dialog's scheme list, from its start to OK or Cancel.
TextLine *colourdlg_working = nullptr;

// The colour chooser reads and writes its sixteen custom colours here, so static storage keeps
// them from one opening to the next while the program runs.
COLORREF colourdlg_custom[16];

// Declared ahead of its body because the table of system functions below needs its address.
int colourdlg_system_choose(HWND owner, COLORREF *colour);
int colourdlg_system_box(HWND owner, const char *text, const char *title, UINT flags)
{
    return MessageBoxA(owner, text, title, flags);
}
void colourdlg_system_help(int topic)
{
    help_open(nullptr, nullptr, topic);
}

const ColourDialogSeam colourdlg_system_seam = {colourdlg_system_choose, colourdlg_system_box, colourdlg_system_help};
// Calls to the chooser, the message box and help go through this pointer. It is never null:
// installing a null table puts the system one back.
const ColourDialogSeam *colourdlg_seam = &colourdlg_system_seam;

// A nonzero result tells the chooser to leave a message alone, so WM_HELP stops here. Zero lets it
// handle the rest, including WM_INITDIALOG once the window has been placed.
UINT_PTR CALLBACK colourdlg_chooser_hook(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_HELP)
        return 1;
    if (message == WM_INITDIALOG)
        dlg_place(dialog, 4);
    return 0;
}

// Runs the standard chooser starting from *colour and writes the result back only when the user
// confirms, so a cancelled choice leaves the caller's value as it was.
int colourdlg_system_choose(HWND owner, COLORREF *colour)
{
    CHOOSECOLORA cc = {};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = owner;
    cc.rgbResult = *colour;
    cc.lpCustColors = colourdlg_custom;
    // CC_RGBINIT makes the chooser start on rgbResult, and without CC_ENABLEHOOK the hook set
    // below would be ignored.
    cc.Flags = CC_FULLOPEN | CC_RGBINIT | CC_ENABLEHOOK;
    cc.lpfnHook = colourdlg_chooser_hook;
    if (!ChooseColorA(&cc))
        return 0;
    *colour = cc.rgbResult;
    return 1;
}

// Makes an 8 point bold font for the device. The negative height asks for character height without
// internal leading: at 96 dots per inch 8 * 96 / 72 is 10.67, rounded to 11, so -11 is passed. The
// caller owns the font and must select it out of the device context before deleting it.
HFONT colourdlg_bold_font(HDC dc)
{
    const int height = -MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72);
    return CreateFontA(height, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Shell Dlg");
}

// Gives a control's rectangle in the client coordinates of window, or an empty rectangle at 0,0
// when the control does not exist.
RECT colourdlg_control_rect(HWND window, int id)
{
    RECT r = {0, 0, 0, 0};
    HWND control = GetDlgItem(window, id);
    if (control) {
        GetWindowRect(control, &r);
        // A null source window means screen coordinates. The rectangle is converted as two points,
        // its top-left and bottom-right corners.
        MapWindowPoints(nullptr, window, (POINT *)&r, 2);
    }
    return r;
}

// Looks an item's colour up in the preview palette. An index outside the palette is read as 0,
// which keeps the array access in range.
COLORREF colourdlg_preview_rgb(int item)
{
    int index = colour_items[item].preview;
    if (index < 0 || index >= COLOUR_PALETTE_SIZE)
        index = 0;
    return colour_preview_palette[index];
}

// Marks palette and preview for repainting without erasing the background, which would flicker.
// The palette is widened by 3 pixels because the cells' sunken edges lie outside the cells and the
// drawing code clips at 2 pixels beyond the control.
void colourdlg_redraw(HWND dialog)
{
    RECT palette = colourdlg_control_rect(dialog, COLOURDLG_PALETTE);
    InflateRect(&palette, 3, 3);
    InvalidateRect(dialog, &palette, FALSE);
    RECT preview = colourdlg_control_rect(dialog, COLOURDLG_PREVIEW);
    InvalidateRect(dialog, &preview, FALSE);
}

// The scheme at a position of the working list (the combo box lists it in that order).
TextLine *colourdlg_scheme_at(int index)
{
    TextLine *n = colourdlg_working;
    for (int i = 0; n && i < index; i++)
        n = n->next;
    // Without this test a negative index, such as CB_ERR from an empty selection, would skip the
    // loop and return the first scheme. A position past the end already gives null.
    return index >= 0 ? n : nullptr;
}

// Position of a node by address, not by name. Null or a node of another list gives -1, which as a
// combo selection means nothing selected.
int colourdlg_index_of(const TextLine *scheme)
{
    int i = 0;
    for (const TextLine *n = colourdlg_working; n; n = n->next, i++)
        if (n == scheme)
            return i;
    return -1;
}

// Lists the working schemes in combo 140 and selects one: 0 when the box would not take them.
int colourdlg_fill_combo(HWND dialog, int selected)
{
    HWND combo = GetDlgItem(dialog, COLOURDLG_SCHEMES);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    int ok = 1;
    for (TextLine *n = colourdlg_working; n; n = n->next) {
        char name[BUF_NAME];
        colour_scheme_name(n, name, sizeof name);
        const LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)name);
        if (at == CB_ERR || at == CB_ERRSPACE)
            ok = 0;
    }
    // CB_SETCURSEL sends no CBN_SELCHANGE, so callers have to apply the selected scheme to the
    // preview themselves.
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)selected, 0);
    return ok;
}

// Loads the scheme now selected in the combo box into the preview set and redraws. With no
// selection the preview set stays as it is.
void colourdlg_apply_selected(HWND dialog)
{
    const int index = (int)SendDlgItemMessageA(dialog, COLOURDLG_SCHEMES, CB_GETCURSEL, 0, 0);
    TextLine *scheme = colourdlg_scheme_at(index);
    if (scheme)
        colour_scheme_apply(colourdlg_working, scheme, 2);
    colourdlg_redraw(dialog);
}

void colourdlg_select_item(HWND dialog, int item)
{
    colour_dialog_select_item(item);
    // The item is read back rather than passed on, because an out-of-range number selects item 0
    // and the list box must show the item really chosen. LB_SETCURSEL sends no LBN_SELCHANGE, so
    // this does not loop back into the dialog procedure.
    SendDlgItemMessageA(dialog, COLOURDLG_ITEMS, LB_SETCURSEL, (WPARAM)colour_dialog_selected_item(), 0);
}

// Carries the device context through the untyped ctx argument of the layout's width callback.
struct ColourdlgMeasure {
    HDC dc;
};

// Measures with whatever font is selected in the device context, so colourdlg_layout selects the
// bold font before it asks for the layout.
int colourdlg_label_width(int item, void *ctx)
{
    HDC dc = ((ColourdlgMeasure *)ctx)->dc;
    SIZE size = {0, 0};
    const char *label = colour_items[item].display;
    GetTextExtentPoint32A(dc, label, (int)std::strlen(label), &size);
    return size.cx;
}

// Computes the preview layout from the panel's present size and the bold font's measurements.
// Drawing and hit testing both come through here, so a click meets the same rectangles that were
// painted. text_height may be null.
void colourdlg_layout(HWND dialog, ColourPreviewLayout *layout, RECT *panel, int *text_height)
{
    *panel = colourdlg_control_rect(dialog, COLOURDLG_PREVIEW);
    HDC dc = GetDC(dialog);
    HFONT font = colourdlg_bold_font(dc);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    ColourdlgMeasure m = {dc};
    colour_preview_layout(panel->right - panel->left, panel->bottom - panel->top, tm.tmHeight, colourdlg_label_width,
                          &m, layout);
    if (text_height)
        *text_height = tm.tmHeight;
    // The font must be out of the device context before it is deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(dialog, dc);
}

// Fills a rectangle by drawing zero characters with ETO_OPAQUE, which paints it in the background
// colour without creating a brush. The previous background colour is put back.
void colourdlg_fill(HDC dc, const RECT &r, COLORREF colour)
{
    COLORREF old = SetBkColor(dc, colour);
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, "", 0, nullptr);
    SetBkColor(dc, old);
}

// Draws a two pixel groove: a shadow line and a highlight line beside it, one pixel to the right
// for a vertical line and one pixel below otherwise. A line from 0,40 to 100,40 gets its shadow at
// y 40 and its highlight at y 41; LineTo leaves out the end point.
void colourdlg_sunken_line(HDC dc, int x1, int y1, int x2, int y2)
{
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HGDIOBJ old = SelectObject(dc, shadow);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, light);
    const bool vertical = x1 == x2;
    MoveToEx(dc, x1 + (vertical ? 1 : 0), y1 + (vertical ? 0 : 1), nullptr);
    LineTo(dc, x2 + (vertical ? 1 : 0), y2 + (vertical ? 0 : 1));
    SelectObject(dc, old);
    DeleteObject(shadow);
    DeleteObject(light);
}

}  // namespace

TextLine *colour_dialog_store_scheme(HWND dialog, TextLine *list)
{
    const int index = (int)SendDlgItemMessageA(dialog, COLOURDLG_SCHEMES, CB_GETCURSEL, 0, 0);
    TextLine *scheme = list;
    for (int i = 0; scheme && i < index; i++)
        scheme = scheme->next;
    if (index < 0 || !scheme)
        return list;
    // The name is copied out first because the node it comes from is the one about to be replaced.
    char name[BUF_NAME];
    colour_scheme_name(scheme, name, sizeof name);
    return colour_dialog_store_named(list, name);
}

void colour_dialog_preview_layout(HWND dialog, ColourPreviewLayout *layout, RECT *panel)
{
    colourdlg_layout(dialog, layout, panel, nullptr);
}

// Only the pointer is kept, so the table must stay alive while it is installed. Null restores the
// system functions.
void colour_dialog_set_seam(const ColourDialogSeam *seam)
{
    colourdlg_seam = seam ? seam : &colourdlg_system_seam;
}

// Draws a one pixel frame on the rectangle's edge and, with focus set, a focus rectangle one pixel
// further in, so the two do not overlap.
void draw_framed_rect(HDC dc, COLORREF text, COLORREF frame, const RECT *rect, int focus)
{
    HBRUSH brush = CreateSolidBrush(frame);
    FrameRect(dc, rect, brush);
    DeleteObject(brush);
    if (focus) {
        RECT inner = *rect;
        InflateRect(&inner, -1, -1);
        COLORREF old = SetTextColor(dc, text);
        DrawFocusRect(dc, &inner);
        SetTextColor(dc, old);
    }
}

// Serves two questions: with out set, point is ignored and cell is looked up; with out null, cell
// is ignored and point is tested.
int colour_dialog_palette_hit(HWND window, POINT point, RECT *out, int cell)
{
    const RECT area = colourdlg_control_rect(window, COLOURDLG_PALETTE);
    if (out)
        return colour_palette_cell_rect(area, cell, out) ? cell : -1;
    return colour_palette_cell_at(area, point);
}

void colour_dialog_draw_palette(HWND window, int mode, HDC given)
{
    HDC dc = given ? given : GetDC(window);
    if (!dc)
        return;
    RECT clip = colourdlg_control_rect(window, COLOURDLG_PALETTE);
    InflateRect(&clip, 2, 2);
    // The matching RestoreDC undoes the clipping, text colour and background mode set below, which
    // matters when the caller supplied the device context.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    HFONT font = mode == 1 ? colourdlg_bold_font(dc) : nullptr;
    HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
    // This index is not checked for range, but it is only compared with cell numbers, so one
    // outside the palette simply leaves every cell without a frame.
    const int selected_index = colour_items[colour_dialog_selected_item()].preview;
    for (int cell = 0; cell < COLOUR_PALETTE_SIZE; cell++) {
        RECT r;
        colour_dialog_palette_hit(window, POINT{0, 0}, &r, cell);
        if (mode == 1) {
            colourdlg_fill(dc, r, colour_palette[cell]);
            // Room for the largest cell number, 15, and its terminating zero.
            char number[4];
            std::snprintf(number, sizeof number, "%d", cell);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(0, 0, 0));
            DrawTextA(dc, number, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            continue;
        }
        // Sunken: shadow and dark lines top-left, highlight and light lines bottom-right.
        RECT outer = r;
        // Builds the edge by overpainting: the enlarged cell is filled with highlight, the top and
        // left strips with shadow, then the cell itself with its colour. For a cell from 10 to 26
        // the enlarged one runs from 9 to 27, and the top strip stops before 26, so the rightmost
        // pixel column stays highlighted.
        InflateRect(&outer, 1, 1);
        colourdlg_fill(dc, outer, GetSysColor(COLOR_BTNHIGHLIGHT));
        RECT top = {outer.left, outer.top, outer.right - 1, outer.top + 1};
        RECT left = {outer.left, outer.top, outer.left + 1, outer.bottom - 1};
        colourdlg_fill(dc, top, GetSysColor(COLOR_BTNSHADOW));
        colourdlg_fill(dc, left, GetSysColor(COLOR_BTNSHADOW));
        colourdlg_fill(dc, r, colour_preview_palette[cell]);
        if (cell == selected_index) {
            // The focus rectangle's text colour is the inverse of the cell's colour: red 255,0,0
            // gives 0,255,255.
            const COLORREF c = colour_preview_palette[cell];
            draw_framed_rect(dc, RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c)),
                             GetSysColor(COLOR_WINDOWFRAME), &r, 1);
        }
    }
    // The font is taken out here rather than left to RestoreDC, because it is deleted before that
    // call.
    if (old_font)
        SelectObject(dc, old_font);
    if (font)
        DeleteObject(font);
    RestoreDC(dc, saved);
    if (!given)
        ReleaseDC(window, dc);
}

void colour_dialog_draw_preview(HWND dialog, HDC given)
{
    ColourPreviewLayout layout;
    RECT panel;
    int text_height = 0;
    colourdlg_layout(dialog, &layout, &panel, &text_height);
    const int width = panel.right - panel.left, height = panel.bottom - panel.top;
    // Also covers a missing preview control, whose rectangle is empty. Nothing has been created
    // yet, so there is nothing to release.
    if (width <= 0 || height <= 0)
        return;
    HDC target = given ? given : GetDC(dialog);
    if (!target)
        return;
    // Drawn off-screen and copied at once, so that dragging over the labels does not flicker.
    HDC dc = CreateCompatibleDC(target);
    // Made compatible with target, not with the memory device context: a new one holds a
    // monochrome bitmap, and a bitmap matched to it would lose the colours.
    HBITMAP bits = CreateCompatibleBitmap(target, width, height);
    HGDIOBJ old_bits = SelectObject(dc, bits);
    HFONT font = colourdlg_bold_font(dc);
    HGDIOBJ old_font = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);

    const int areas[] = {COLOUR_BACKGROUND, COLOUR_EDITBOX, COLOUR_INACTIVE, COLOUR_LISTBOX, COLOUR_TREEBAR};
    for (int item : areas)
        colourdlg_fill(dc, layout.area[item], colourdlg_preview_rgb(item));
    // Draws a label two pixels in from the left of its rectangle, in the item's own preview
    // colour.
    auto label = [&](int item, const RECT &where) {
        SetTextColor(dc, colourdlg_preview_rgb(item));
        RECT r = where;
        r.left += 2;
        DrawTextA(dc, colour_items[item].display, -1, &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    };
    // Items without a label have an empty rectangle and are skipped.
    for (int item = 0; item < COLOUR_ITEM_COUNT; item++)
        if (layout.label[item].right > layout.label[item].left)
            label(item, layout.label[item]);
    // The unfocused edit box shows the same label on the Inactive colour.
    RECT inactive_label = layout.label[COLOUR_EDITBOX_TEXT];
    // Moves only the horizontal position: with the Inactive area starting at 120, a label at x 3
    // is drawn again at x 123 and at the same height.
    OffsetRect(&inactive_label, layout.area[COLOUR_INACTIVE].left, 0);
    label(COLOUR_EDITBOX_TEXT, inactive_label);

    const RECT &main = layout.main;
    colourdlg_sunken_line(dc, main.left, main.bottom - 1, width, main.bottom - 1);
    colourdlg_sunken_line(dc, main.right - 1, 0, main.right - 1, height);
    colourdlg_sunken_line(dc, layout.area[COLOUR_INACTIVE].left - 1, main.bottom, layout.area[COLOUR_INACTIVE].left - 1,
                          height);
    colourdlg_sunken_line(dc, main.right, layout.area[COLOUR_TREEBAR].top - 1, width, layout.area[COLOUR_TREEBAR].top - 1);

    const int selected = colour_dialog_selected_item();
    // The focus rectangle is shown only while the hidden item list has the keyboard focus, which
    // is why the dialog also redraws when that list gains or loses it.
    if (GetFocus() == GetDlgItem(dialog, COLOURDLG_ITEMS)) {
        // Picks what to outline: the main text area for Background, the item's area if it has one,
        // otherwise its label. Areas are drawn in by 2 pixels to keep the outline off the borders;
        // labels are outlined at full size.
        const bool has_area = layout.area[selected].right > layout.area[selected].left && selected != COLOUR_BACKGROUND;
        RECT r = selected == COLOUR_BACKGROUND ? layout.main : has_area ? layout.area[selected] : layout.label[selected];
        if (selected == COLOUR_BACKGROUND || has_area)
            InflateRect(&r, -2, -2);
        // The item whose colour lies behind the outline. A label has no fill of its own, so the
        // area it sits on is used: Editbox text takes the Editbox colour, and labels not named
        // below take Background.
        int under = selected;
        if (!has_area && selected != COLOUR_BACKGROUND) {
            under = selected == COLOUR_EDITBOX_TEXT ? COLOUR_EDITBOX
                    : selected == COLOUR_TREEBAR_TEXT ? COLOUR_TREEBAR
                    : (selected == COLOUR_LISTBOX_TEXT || selected == COLOUR_GRAY || selected == COLOUR_TITLE)
                        ? COLOUR_LISTBOX
                        : COLOUR_BACKGROUND;
        }
        // The inverse of the colour behind gives the outline its text colour.
        const COLORREF back = colourdlg_preview_rgb(under);
        SetTextColor(dc, RGB(255 - GetRValue(back), 255 - GetGValue(back), 255 - GetBValue(back)));
        SetBkColor(dc, back);
        DrawFocusRect(dc, &r);
    }

    // Copies the finished picture into the panel's place in the dialog. Drawing above used
    // coordinates starting at 0,0 in the bitmap.
    BitBlt(target, panel.left, panel.top, width, height, dc, 0, 0, SRCCOPY);
    // Font and bitmap are each selected out before being deleted, and the memory device context
    // goes last.
    SelectObject(dc, old_font);
    DeleteObject(font);
    SelectObject(dc, old_bits);
    DeleteObject(bits);
    DeleteDC(dc);
    if (!given)
        ReleaseDC(dialog, target);
}

// A left click or drag: the item under the point in the preview, else the palette cell.
void colour_dialog_click_preview(HWND dialog, POINT point)
{
    ColourPreviewLayout layout;
    RECT panel;
    colourdlg_layout(dialog, &layout, &panel, nullptr);
    // The layout counts from the panel's corner, so a dialog x of 25 with the panel starting at 20
    // becomes 5.
    POINT in = {point.x - panel.left, point.y - panel.top};
    const int item = colour_preview_hit(layout, panel.right - panel.left, panel.bottom - panel.top, in);
    if (item >= 0) {
        colourdlg_select_item(dialog, item);
        return;
    }
    colour_dialog_pick(dialog, point, 0);
}

// Changes only the preview set. The caller has to redraw and to store the result in the selected
// scheme.
void colour_dialog_pick(HWND dialog, POINT point, int right)
{
    const int cell = colour_dialog_palette_hit(dialog, point, nullptr, 0);
    if (cell < 0)
        return;
    if (!right) {
        // The item now points at another cell; the palette colours themselves do not change.
        colour_items[colour_dialog_selected_item()].preview = cell;
        return;
    }
    COLORREF chosen = colour_preview_palette[cell];
    if (!colourdlg_seam->choose_colour(dialog, &chosen))
        return;
    HDC screen = GetDC(nullptr);
    if (!screen) {
        // With no screen device context the chosen colour is kept without being matched to the
        // display.
        colour_preview_palette[cell] = chosen;
        return;
    }
    // Stores the colour the display can really show for the choice. If that lookup fails, the cell
    // goes back to its default colour.
    const COLORREF nearest = GetNearestColor(screen, chosen);
    ReleaseDC(nullptr, screen);
    colour_preview_palette[cell] = nearest == CLR_INVALID ? colour_default_rgb(cell) : nearest;
}

// Asks for a new scheme name. The list to check against arrives in lparam and is kept in the
// window's user data; the name goes back through colour_add_scheme_name, so the caller reads that
// rather than the dialog's result.
INT_PTR CALLBACK dlg_add_scheme_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, GWLP_USERDATA, lparam);
        buf_clear(colour_add_scheme_name);
        SendDlgItemMessageA(dialog, 140, EM_LIMITTEXT, BUF_NAME_CAP, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK: {
            char name[BUF_NAME] = "";
            GetDlgItemTextA(dialog, 140, name, sizeof name);
            colour_scheme_clean_name(name);
            TextLine *list = (TextLine *)GetWindowLongPtrA(dialog, GWLP_USERDATA);
            // An empty name skips the check and closes the dialog, which the caller sees the same
            // way as Cancel.
            if (name[0] && colour_scheme_find(list, name, 0)) {
                char title[BUF_NAME] = "", text[BUF_LINE];
                GetWindowTextA(dialog, title, sizeof title);
                res_string(COLOURDLG_NAME_TAKEN, text);
                colourdlg_seam->message_box(dialog, text, title, MB_OK | MB_ICONEXCLAMATION);
                HWND edit = GetDlgItem(dialog, 140);
                // The dialog stays open with the whole text selected, so typing replaces the name
                // already taken.
                SetFocus(edit);
                SendMessageA(edit, EM_SETSEL, 0, -1);
                buf_clear(colour_add_scheme_name);
                return TRUE;
            }
            buf_copy(colour_add_scheme_name, name);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            buf_clear(colour_add_scheme_name);
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// Runs the dialog from building the working copy to handing it over or freeing it. Between those
// points handlers change the preview set or the working list, never colour_schemes.
INT_PTR CALLBACK dlg_colours_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        colour_load_all();
        // The preview set starts equal to the indexes and palette in use, so the dialog opens on
        // the present colours even when no scheme is found below.
        for (ColourItem &it : colour_items)
            it.preview = it.current;
        std::memcpy(colour_preview_palette, colour_palette, sizeof colour_palette);
        list_free(&colourdlg_working);
        colourdlg_working = colour_dialog_working_copy(colour_schemes);
        char name[BUF_NAME] = "";
        TextLine *current = colour_scheme_find(colourdlg_working, name, 1);
        // When no current scheme is found the index is -1 and the combo box opens without a
        // selection.
        colourdlg_fill_combo(dialog, colourdlg_index_of(current));
        if (current)
            colour_scheme_apply(colourdlg_working, current, 2);
        // Items are added in array order, so a list box position is used directly as an item
        // number. Sorting this list box would break that.
        HWND items = GetDlgItem(dialog, COLOURDLG_ITEMS);
        for (const ColourItem &it : colour_items)
            SendMessageA(items, LB_ADDSTRING, 0, (LPARAM)it.display);
        // The list is only there for the keyboard: out of sight.
        SetWindowPos(items, nullptr, -50, -50, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
        // Has to follow the filling of the list box, since an empty one has no entry to select.
        colourdlg_select_item(dialog, colour_dialog_remembered_item);
        dlg_place(dialog, dlg_placement_mode);
        return TRUE;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(dialog, &ps);
        colour_dialog_draw_palette(dialog, 0, dc);
        colour_dialog_draw_preview(dialog, dc);
        EndPaint(dialog, &ps);
        return TRUE;
    }
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE: {
        // Moving the mouse counts only as a drag with the left button held.
        if (message == WM_MOUSEMOVE && !(wparam & MK_LBUTTON))
            break;
        // The casts keep the sign: a coordinate word of 0xFFFF means -1, not 65535.
        POINT p = {(short)LOWORD(lparam), (short)HIWORD(lparam)};
        colour_dialog_click_preview(dialog, p);
        colourdlg_redraw(dialog);
        if (message == WM_LBUTTONDOWN)
            colourdlg_working = colour_dialog_store_scheme(dialog, colourdlg_working);
        return TRUE;
    }
    case WM_RBUTTONUP: {
        POINT p = {(short)LOWORD(lparam), (short)HIWORD(lparam)};
        colour_dialog_pick(dialog, p, 1);
        colourdlg_redraw(dialog);
        // The pointer is assigned again because replacing and sorting can put another node at the
        // head.
        colourdlg_working = colour_dialog_store_scheme(dialog, colourdlg_working);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case COLOURDLG_SCHEMES:
            if (HIWORD(wparam) == CBN_SELCHANGE)
                colourdlg_apply_selected(dialog);
            return TRUE;
        case COLOURDLG_ITEMS:
            if (HIWORD(wparam) == LBN_SELCHANGE && IsWindowVisible(dialog))
                colour_dialog_select_item((int)SendDlgItemMessageA(dialog, COLOURDLG_ITEMS, LB_GETCURSEL, 0, 0));
            // Focus changes matter too, because the preview's focus rectangle depends on them.
            if (HIWORD(wparam) == LBN_SELCHANGE || HIWORD(wparam) == LBN_SETFOCUS || HIWORD(wparam) == LBN_KILLFOCUS)
                colourdlg_redraw(dialog);
            return TRUE;
        case COLOURDLG_ADD: {
            // Cleared first so that a name from an earlier run cannot be taken for a new one if
            // the dialog fails to open.
            buf_clear(colour_add_scheme_name);
            dlg_run_modal(dialog, 170, dlg_add_scheme_proc, (LPARAM)colourdlg_working);
            if (!colour_add_scheme_name[0]) {
                sound_error_beep(0);
                return TRUE;
            }
            TextLine *fresh = colour_dialog_add_scheme(&colourdlg_working, colour_add_scheme_name);
            if (!fresh) {
                sound_error_beep(0);
                return TRUE;
            }
            // A combo box that refused an entry would no longer match the list by position, so the
            // new scheme is taken out again and the box refilled.
            if (!colourdlg_fill_combo(dialog, colourdlg_index_of(fresh))) {
                colourdlg_working = list_remove(colourdlg_working, fresh);  // unlinks and frees it
                colourdlg_fill_combo(dialog, 0);
                sound_error_beep(0);
                return TRUE;
            }
            colour_scheme_apply(colourdlg_working, fresh, 2);
            colourdlg_redraw(dialog);
            return TRUE;
        }
        case COLOURDLG_DELETE: {
            const int index = (int)SendDlgItemMessageA(dialog, COLOURDLG_SCHEMES, CB_GETCURSEL, 0, 0);
            // With nothing selected the index is negative, which gives -2 and a beep. Deleting
            // position 2 of three schemes gives 1, the new last one.
            const int next = colour_dialog_delete_scheme(&colourdlg_working, index);
            if (next == -2) {
                sound_error_beep(0);
                return TRUE;
            }
            colour_dialog_reset_preview();
            // The last scheme is gone, so one under the default name takes its place and the
            // dialog still has something to edit.
            if (next == -1) {
                char name[BUF_NAME];
                colour_default_scheme_name(name);
                colourdlg_working = colour_scheme_from_current(name, 0);
                if (!colourdlg_working)
                    sound_error_beep(0);
            }
            // Both this call and the lookup below turn -1 into 0, the position of the replacement
            // scheme.
            if (!colourdlg_fill_combo(dialog, next < 0 ? 0 : next))
                sound_error_beep(0);
            TextLine *now = colourdlg_scheme_at(next < 0 ? 0 : next);
            if (now)
                colour_scheme_apply(colourdlg_working, now, 2);
            colourdlg_redraw(dialog);
            return TRUE;
        }
        case COLOURDLG_RESET:
            colour_dialog_reset_preview();
            colourdlg_redraw(dialog);
            // The defaults are stored into the selected scheme only; the other schemes keep their
            // colours.
            colourdlg_working = colour_dialog_store_scheme(dialog, colourdlg_working);
            return TRUE;
        case COLOURDLG_HELP:
            colourdlg_seam->help(COLOURDLG_HELP_TOPIC);
            return TRUE;
        case IDOK: {
            HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
            colour_dialog_remembered_item = colour_dialog_selected_item();
            const int index = (int)SendDlgItemMessageA(dialog, COLOURDLG_SCHEMES, CB_GETCURSEL, 0, 0);
            char name[BUF_NAME] = "";
            // The name is copied while the working list is still in place, then used to find the
            // scheme again after the handover.
            colour_scheme_name(colourdlg_scheme_at(index), name, sizeof name);
            colour_free_schemes();
            colour_schemes = colourdlg_working;
            // Ownership has moved to colour_schemes. Without this, WM_DESTROY would free the list
            // now in use.
            colourdlg_working = nullptr;
            // Applied with 1 here, where the editing steps pass 2, and done before the repaint and
            // the save that follow.
            colour_scheme_apply(colour_schemes, colour_scheme_find(colour_schemes, name, 0), 1);
            // The repaint walks the live window list; nothing of it is held here.
            colour_repaint_all();
            colour_save_all();
            nicklist_mark_all();
            SetCursor(old);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            // The selected item is remembered on Cancel as well, although the edits are dropped.
            colour_dialog_remembered_item = colour_dialog_selected_item();
            list_free(&colourdlg_working);
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        // Every way out frees the working list.
        list_free(&colourdlg_working);
        return FALSE;
    }
    return FALSE;
}
