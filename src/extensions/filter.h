// The line filter: /filter copies the lines of a window, a list, a file or a dialog control to
// another, keeping those that match, within a range, numbered, sorted or handed to an alias.
#pragma once

#include <cstdint>

#include "core/wintypes.h"

struct CommandContext;
struct Window;

// The number of lines the last /filter wrote, read by $filtered.
extern int filter_count;

// Kinds of controls a filter reads or fills.
enum { FILTER_CTL_NONE = 0, FILTER_CTL_LIST = 1, FILTER_CTL_COMBO = 2, FILTER_CTL_EDIT = 3 };

// What a filter asks of list boxes, combo boxes and edit controls; the system's unless a
// test installs its own.
struct FilterControlOps {
    int (*kind)(HWND control);
    // Items, or an edit control's lines.
    int (*count)(HWND control, int kind);
    // The item or line into out (a line buffer, cut at 4,150 characters): 1 done.
    int (*get)(HWND control, int kind, int index, char *out);
    // A list box item's data (its colour).
    intptr_t (*data)(HWND control, int index);
    // Adds an item (with its data), or appends a line to an edit control: 1 done.
    int (*add)(HWND control, int kind, const char *text, intptr_t data);
    void (*clear)(HWND control, int kind);
    int (*visible)(HWND control);
    // Suspends (0) or resumes and repaints (1) the control's drawing.
    void (*redraw)(HWND control, int on);
    void (*reset_caret)(HWND control, int kind);
    HWND (*dialog_item)(HWND dialog, int id);
    // Frees a window's text buffer and shows it empty.
    void (*clear_text)(Window *window);
    // Whether a list box item is selected.
    int (*selected)(HWND control, int index);
};
extern FilterControlOps filter_controls;
FilterControlOps filter_system_controls();

int cmd_filter(CommandContext *cmd);
