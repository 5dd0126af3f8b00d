// Lookups of window records by handle, by owner and of their child controls.
#pragma once

#include "core/wintypes.h"

struct Window;

// The listed record whose handle is window, else null (null input gives null).
Window *win_find_by_hwnd(HWND window);
// The handle of the first listed window that is window or an ancestor of it, else 0.
HWND win_find_owner(HWND window);
// For a listed window and the ids 32918-32922 the child kept in its record (0 when that
// control does not exist); for other ids or unlisted windows the dialog-item lookup.
HWND win_get_control(HWND window, int control_id);
// Repaints the window's text pane.
void win_repaint(HWND window);
