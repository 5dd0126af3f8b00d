// Helpers over report list views: full-row tables whose last hidden column holds each row's
// whole settings text, columns in proportions of the width, rows with program-wide unique
// parameters, sorting by the first column and moving rows by swapping them.
#pragma once

#include "core/text.h"
#include "core/wintypes.h"

// The column texts of a settings text of a kind (1 DCC receive rule, 2 notify entry, other
// any text): up to four columns of line buffers; the number of columns filled, or 0 when
// the text is refused (a rule without masks or folder). *is_default, when given, is set for
// a rule whose masks are the default rule's word.
int lv_entry_columns(const char *text, int kind, char columns[4][BUF_LINE], int *is_default);
// Column widths of a layout for a client width: the number of columns set.
int lv_layout_widths(int layout, int width, int columns, int *out);

void lv_reset(HWND list);
void lv_disable_header(HWND list);
int lv_insert_column(HWND list, const char *title, int index, int width);
void lv_fit_columns(HWND list, int layout, int hidden);
int lv_set_cell(HWND list, const char *text, int row, int column);
int lv_insert_entry(HWND list, const char *text, int *is_default, int row, int kind);
int lv_select(HWND list, int row);
int lv_get_selected(HWND list);
int lv_count(HWND list);
// which 0: column 0, 1: column 2, 2: column 3; out a path buffer (1024 usable).
int lv_get_text(HWND list, int row, char *out, int which);
// The hidden entry of column 3 whole, into a line buffer: one entry may hold two paths and more.
int lv_get_entry(HWND list, int row, char *out);
void lv_delete(HWND list, int row, int reselect);
int lv_find_text(HWND list, const char *text);
void lv_sort(HWND list);
void lv_swap_items(HWND list, int a, int b);
void lv_show_selected(HWND list);
