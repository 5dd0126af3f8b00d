// The list boxes of the address book's Highlight, Control and Nick colours pages: lines with
// an item value each, several of which may be selected; the pages' Remove, Up and Down.
#pragma once

#include "core/wintypes.h"

// The one selected line of the dialog's list, or -1 when none or several are selected.
int abook_list_single(HWND dialog, int id);
// The line's text into out (a line buffer): 0 when there is none or it does not fit.
int abook_list_text(HWND dialog, int id, int item, char *out);
// Selects only the line (none for -1) and puts the caret on it.
void abook_list_select_only(HWND dialog, int id, int item);
// Deletes every selected line and selects the nearest remaining line at or above the caret.
void abook_list_remove_selected(HWND dialog, int id);
// Moves the one selected line (with its value) by step, not past either end: 1 when moved.
int abook_list_move(HWND dialog, int id, int step);
// The height of an owner-drawn line: a line of the dialog's font.
int abook_list_item_height(HWND dialog);
// Draws a line of an owner-drawn list: the text 2 pixels in, clipped to the item, in the
// highlight colours when selected, else in colour on the window colour; then the focus
// rectangle when the line has the focus.
void abook_list_draw_line(const tagDRAWITEMSTRUCT *d, const char *text, COLORREF colour);
