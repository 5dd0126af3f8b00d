// What the colours dialog and the colour popup reckon without the window system: the
// palette grid, the preview's layout, and the edits of the dialog's working scheme list.
#include <cstring>

#include "core/text.h"
#include "display/colour.h"
#include "display/colourdlg.h"

int colour_dialog_remembered_item = 0;

// ---- Palette grid -------------------------------------------------------------------------

int colour_palette_cell_rect(const RECT &area, int cell, RECT *out)
{
    if (cell < 0 || cell >= COLOUR_PALETTE_SIZE)
        return 0;
    const int width = (area.right - area.left) / 8 - 2;
    const int height = (area.bottom - area.top) / 2 - 2;
    const int row = cell / 8, column = cell % 8;
    // Eight cells with their gaps fill the width exactly; the second row starts 2 pixels
    // below the first row's cells.
    out->left = area.left + 1 + column * (width + 2);
    out->top = area.top + 1 + row * (height + 2);
    out->right = out->left + width;
    out->bottom = out->top + height;
    return 1;
}

int colour_palette_cell_at(const RECT &area, POINT point)
{
    for (int cell = 0; cell < COLOUR_PALETTE_SIZE; cell++) {
        RECT r;
        colour_palette_cell_rect(area, cell, &r);
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
            return cell;
    }
    return -1;
}

// ---- Working list ---------------------------------------------------------------------------

void colour_scheme_name(const TextLine *scheme, char *name, int size)
{
    char clean[BUF_NAME];
    colour_scheme_name_of(scheme ? scheme->text : "", clean);
    buf_copy(name, size, clean);
}

void colour_scheme_clean_name(char *name)
{
    char clean[BUF_NAME];
    colour_scheme_name_of(name, clean);
    buf_copy(name, BUF_NAME, clean);
}

TextLine *colour_dialog_working_copy(TextLine *schemes)
{
    TextLine *copy = list_clone(schemes);
    if (!copy) {
        char name[BUF_NAME];
        colour_default_scheme_name(name);
        copy = colour_scheme_from_current(name, 0);
    }
    return colour_schemes_sort(copy);
}

TextLine *colour_dialog_store_named(TextLine *list, const char *name)
{
    char wanted[BUF_NAME];
    buf_copy(wanted, name ? name : "");
    TextLine *old = colour_scheme_find(list, wanted, 0);
    if (!old)
        return list;
    TextLine *fresh = colour_scheme_from_current(old->text, 2);
    if (!fresh)
        return list;
    list = list_remove(list, old);  // unlinks and frees it
    list = list_splice(list, nullptr, fresh);
    list = colour_schemes_sort(list);
    for (TextLine *n = list; n; n = n->next)
        n->tag = n == fresh;
    return list;
}

TextLine *colour_dialog_add_scheme(TextLine **list, const char *name)
{
    char clean[BUF_NAME];
    colour_scheme_name_of(name ? name : "", clean);
    if (!clean[0] || colour_scheme_find(*list, clean, 0))
        return nullptr;
    TextLine *fresh = colour_scheme_from_current(clean, 2);
    if (!fresh)
        return nullptr;
    *list = colour_schemes_sort(list_splice(*list, nullptr, fresh));
    return fresh;
}

int colour_dialog_delete_scheme(TextLine **list, int index)
{
    TextLine *node = *list;
    for (int i = 0; node && i < index; i++)
        node = node->next;
    if (index < 0 || !node)
        return -2;
    *list = list_remove(*list, node);  // unlinks and frees it
    const int left = list_count(*list);
    if (!left)
        return -1;
    return index < left ? index : left - 1;
}

void colour_dialog_reset_preview()
{
    std::memcpy(colour_preview_palette, colour_default_palette, sizeof colour_default_palette);
    for (ColourItem &it : colour_items)
        it.preview = it.fallback;
}

void colour_dialog_select_item(int item)
{
    if (item < 0 || item >= COLOUR_ITEM_COUNT)
        item = 0;
    for (int i = 0; i < COLOUR_ITEM_COUNT; i++)
        colour_items[i].selected = i == item;
}

int colour_dialog_selected_item()
{
    for (int i = 0; i < COLOUR_ITEM_COUNT; i++)
        if (colour_items[i].selected)
            return i;
    return 0;
}

// ---- Preview layout -------------------------------------------------------------------------

namespace {

RECT colourdlg_rect(int left, int top, int right, int bottom)
{
    RECT r = {left, top, right, bottom};
    return r;
}

bool colourdlg_inside(const RECT &r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

void colour_preview_layout(int width, int height, int text_height, int (*label_width)(int item, void *ctx), void *ctx,
                           ColourPreviewLayout *out)
{
    std::memset(out, 0, sizeof *out);
    const int row = text_height + 2;
    const int strip = text_height + 2;
    const int right_column = 89;
    const int main_right = width - right_column;
    const int main_bottom = height - strip;
    out->main = colourdlg_rect(0, 0, main_right, main_bottom);
    out->area[COLOUR_BACKGROUND] = out->main;
    auto label = [&](int item, int x, int y) {
        const int w = label_width ? label_width(item, ctx) : 60;
        out->label[item] = colourdlg_rect(x - 2, y, x + w + 2, y + row);
    };
    // Items 1 to 20 from 5 in and 3 down; a row that would come within one text height of
    // the bottom strip starts a second column 110 pixels further right.
    int x = 5, y = 3;
    for (int item = COLOUR_ACTION; item <= COLOUR_WHOIS; item++) {
        if (y + row > main_bottom - text_height && y > 3) {
            x += 110;
            y = 3;
        }
        label(item, x, y);
        y += row;
    }
    // The bottom strip: the focused edit box on the left, the unfocused one on the right.
    out->area[COLOUR_EDITBOX] = colourdlg_rect(0, main_bottom, main_right / 2, height);
    out->area[COLOUR_INACTIVE] = colourdlg_rect(main_right / 2, main_bottom, main_right, height);
    label(COLOUR_EDITBOX_TEXT, 5, main_bottom);
    // The right column: the list box above, the treebar below.
    const int half = height / 2;
    out->area[COLOUR_LISTBOX] = colourdlg_rect(main_right, 0, width, half);
    out->area[COLOUR_TREEBAR] = colourdlg_rect(main_right, half, width, height);
    label(COLOUR_LISTBOX_TEXT, main_right + 5, 3);
    label(COLOUR_GRAY, main_right + 5, 3 + row);
    label(COLOUR_TITLE, main_right + 5, 3 + 2 * row);
    label(COLOUR_TREEBAR_TEXT, main_right + 5, half + 3);
}

int colour_preview_hit(const ColourPreviewLayout &layout, int width, int height, POINT point)
{
    if (point.x < 0 || point.y < 0 || point.x >= width || point.y >= height)
        return -1;
    for (int item = 0; item < COLOUR_ITEM_COUNT; item++)
        if (colourdlg_inside(layout.label[item], point) && layout.label[item].right > layout.label[item].left)
            return item;
    // The Editbox text label shows in both halves of the strip; the right half's label
    // stands for the same item.
    static const int areas[] = {COLOUR_EDITBOX, COLOUR_INACTIVE, COLOUR_LISTBOX, COLOUR_TREEBAR, COLOUR_BACKGROUND};
    for (int item : areas)
        if (colourdlg_inside(layout.area[item], point))
            return item;
    return COLOUR_BACKGROUND;
}

POINT colour_popup_place(const RECT &edit, int caret_x, int width, int height)
{
    POINT p;
    p.x = caret_x - width / 2;
    if (p.x + width > edit.right - 3)
        p.x = edit.right - 3 - width;
    if (p.x < edit.left + 3)
        p.x = edit.left + 3;
    p.y = edit.top - 3 - height;
    return p;
}

#ifndef _WIN32
// The host has no windows: no popup opens.
int colour_popup_open(HWND, int)
{
    return 0;
}

int colour_popup_is_open()
{
    return 0;
}

void colour_popup_close() {}
#endif
