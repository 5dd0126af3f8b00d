// The item a window has selected, for popup items and drops: the nick, the chat partner,
// the notify nick or the list line.
#pragma once

#include "core/wintypes.h"

struct Window;
struct ServerConnection;

// What the list controls hold. Tests install their own.
struct ListReadSeam {
    // The text of the first selected line of a list box (a single-selection box: its
    // current line) into out (size bytes): 1, or 0 with out empty when none is selected.
    int (*first_selected)(HWND box, char *out, int size);
    // The text of the line under the list's cursor: 1, or 0 with out empty.
    int (*caret_line)(HWND box, char *out, int size);
    // The index of the first selected line (a single-selection box: its current line), or
    // -1 when none is selected.
    int (*selected_index)(HWND box);
    // The index of the first selected line after index after (-1: from the top), or -1.
    int (*next_selected)(HWND box, int after);
    // The text of line index into out: 1, or 0 with out empty when the line is empty or gone.
    int (*line_text)(HWND box, int index, char *out, int size);
};
// Null puts the system's back.
void script_set_list_seam(const ListReadSeam *seam);
const ListReadSeam *script_system_list_seam();
// The seam in force.
const ListReadSeam *script_list_seam();

// The selected nicks of a channel's list without their status symbols: the first only, or
// all joined by blanks up to size - 1 characters (the nick that would pass it and all after
// it are left out).
void script_selected_nicks(Window *w, char *out, int size, ServerConnection *conn, int first_only);
// The same for the selected lines of a custom window's list box, in list order, empty ones
// skipped.
void script_selected_lines(Window *w, char *out, int size, ServerConnection *conn);
