// The two arrow buttons that scroll a vertical switchbar by whole buttons: pressing one
// scrolls at once and again every 100 ms while it stays pressed; the wheel over either
// scrolls by notches.
#pragma once

#include "core/wintypes.h"

// The arrows (0 shows earlier buttons, 1 later ones), their own procedures, the index of the
// first button shown and whether the captured arrow is drawn pressed.
extern HWND switchbar_arrows[2];
extern WNDPROC switchbar_arrow_procs[2];
extern int switchbar_first_shown;
extern int switchbar_arrow_pressed;

enum { SWITCHBAR_ARROW_TIMER = 200, SWITCHBAR_ARROW_REPEAT_MS = 100 };

// The first shown index after `steps` buttons (negative: earlier) among `count` buttons:
// never below 0 nor past the last button.
int switchbar_scroll_index(int first, int steps, int count);

// Subclasses an arrow the switchbar layout made (which: 0 or 1); a null arrow forgets it.
void switchbar_arrow_attach(HWND arrow, int which);
LRESULT QUIB_CALLBACK switchbar_arrow_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
