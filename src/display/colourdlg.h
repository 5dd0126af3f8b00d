// The colours dialog (schemes, item indexes and palette colours edited on a working copy)
// and the Ctrl+K popup that inserts a colour number into an edit field.
#pragma once

#include "core/textline.h"
#include "core/wintypes.h"
#include "display/services.h"

// ---- Palette grid (the dialog's and the popup's control 145) -----------------------------

// Cell i's rectangle in a palette area: two rows of eight; 0 for a cell outside 0-15.
int colour_palette_cell_rect(const RECT &area, int cell, RECT *out);
// The cell under a point of the area, or -1 (also between cells).
int colour_palette_cell_at(const RECT &area, POINT point);

// ---- The dialog's working copy -------------------------------------------------------------

// The name of a scheme text (cut at its first comma) into name (a name buffer).
void colour_scheme_name(const TextLine *scheme, char *name, int size);
// A typed scheme name made fit: cut at its first comma, blanks trimmed and collapsed.
void colour_scheme_clean_name(char *name);
// The working list the dialog starts with: a sorted deep copy of the scheme list, or one
// scheme made from the defaults under the default name when that list is empty.
TextLine *colour_dialog_working_copy(TextLine *schemes);
// Replaces the scheme named name with one made from the preview set, sorts the list and
// marks the new node current: the new list head (unchanged when nothing could be made).
TextLine *colour_dialog_store_named(TextLine *list, const char *name);
// Appends a scheme from the preview set under name and sorts: the new node, or null when
// the name is empty or taken (case-insensitive) or memory runs out.
TextLine *colour_dialog_add_scheme(TextLine **list, const char *name);
// Removes the scheme at position index (list order); the index selected after it (the same
// position or the one above), or -1 when none is left. Null or out of range: -2.
int colour_dialog_delete_scheme(TextLine **list, int index);
// The preview indexes and palette back at their defaults.
void colour_dialog_reset_preview();
// Makes exactly one item selected (an out-of-range number selects item 0).
void colour_dialog_select_item(int item);
// The item selected in the dialog.
int colour_dialog_selected_item();
// The item the dialog selects when it opens (remembered across openings).
extern int colour_dialog_remembered_item;

// ---- Preview layout (the panel's own coordinates) ------------------------------------------

// Where each item is shown in a preview panel of the given size with a text height: the
// label rectangle of items 1-20 and of the labels in the other areas, and the areas of the
// Background, Editbox, Inactive, Listbox and Treebar items.
struct ColourPreviewLayout {
    RECT label[30];  // empty for items without a label
    RECT area[30];   // empty for items without an area
    RECT main;       // the text area (Background)
};
// label_width(item) gives a label's text width.
void colour_preview_layout(int width, int height, int text_height, int (*label_width)(int item, void *ctx), void *ctx,
                           ColourPreviewLayout *out);
// The item a click at point selects: a label first, then an area; -1 outside the panel.
int colour_preview_hit(const ColourPreviewLayout &layout, int width, int height, POINT point);

// Where the popup goes: 3 pixels above the edit box (its rectangle in the popup's parent),
// horizontally centred on caret_x, kept 3 pixels inside the box's left and right edges.
POINT colour_popup_place(const RECT &edit, int caret_x, int width, int height);

#ifdef _WIN32
// ---- Window side ---------------------------------------------------------------------------

// Dialog 160 and 170.
INT_PTR CALLBACK dlg_colours_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK dlg_add_scheme_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// Dialog 180.
INT_PTR CALLBACK dlg_colour_popup_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// The name dialog 170 leaves on OK (empty when cancelled).
extern char colour_add_scheme_name[BUF_NAME];

// With out null: the palette cell under a point of the window (dialog or popup), or -1; with
// out: cell's rectangle (the window's client coordinates) and the cell.
int colour_dialog_palette_hit(HWND window, POINT point, RECT *out, int cell);
// Draws the 16 cells: mode 0 the dialog's sunken preview cells with the selected item's
// frame, mode 1 the popup's numbered cells in the current palette. dc null: the window's.
void colour_dialog_draw_palette(HWND window, int mode, HDC dc = nullptr);
void colour_dialog_draw_preview(HWND dialog, HDC dc = nullptr);
// A left click at a point of the dialog: the preview item under it, else the palette cell.
void colour_dialog_click_preview(HWND dialog, POINT point);
// The palette cell under the point: left button, the selected item's index; right, a new
// colour for the cell from the colour chooser.
void colour_dialog_pick(HWND dialog, POINT point, int right);
// The scheme selected in combo 140 takes the preview set: the new list head.
TextLine *colour_dialog_store_scheme(HWND dialog, TextLine *list);
// The preview's layout in the panel's own coordinates, and the panel's rectangle in the dialog.
void colour_dialog_preview_layout(HWND dialog, ColourPreviewLayout *layout, RECT *panel);
void draw_framed_rect(HDC dc, COLORREF text, COLORREF frame, const RECT *rect, int focus);

// Places the popup over the caret of the edit field.
void colour_popup_locate(HWND popup, HWND edit);
// The popup's window while it is open.
extern HWND colour_popup_hwnd;

// What the dialog asks of the system; tests install their own.
struct ColourDialogSeam {
    // The colour chooser on a colour: 1 with the choice in *colour, 0 when cancelled.
    int (*choose_colour)(HWND owner, COLORREF *colour);
    int (*message_box)(HWND owner, const char *text, const char *title, UINT flags);
    void (*help)(int topic);
};
void colour_dialog_set_seam(const ColourDialogSeam *seam);
#endif
