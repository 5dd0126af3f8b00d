// The one tooltip of the program: a hint near the pointer for the button under it, timed,
// placed and painted by the program itself.
#pragma once

#include <cstdint>

#include "core/wintypes.h"

// Owners of a tooltip.
enum { TOOLTIP_OWNER_TOOLBAR = 0, TOOLTIP_OWNER_SWITCHBAR = 1, TOOLTIP_OWNER_WINDOW = 2 };
// The longest text shown before "..." is added.
constexpr int TOOLTIP_SHOWN_MAX = 256;
constexpr int TOOLTIP_TEXT_SIZE = 4200;

// Starts the countdown for an item (100 or 500 ms) and returns it; 0 when nothing changed or
// the tooltip was closed. key names the item (a button index, a window id, or for owner kind
// 2 the owner window itself); an empty text closes the tooltip.
int tooltip_show(const char *text, intptr_t key, int owner_kind);
// Hides the tooltip without destroying it; the countdown goes on.
void tooltip_conceal();
// Closes the tooltip: no timer, no window, no owner.
void tooltip_hide();

// ---- The decisions behind it ---------------------------------------------------------------

// The text as shown (out holds TOOLTIP_TEXT_SIZE): at most 4150 characters read, longer than
// TOOLTIP_SHOWN_MAX cut there with "...", control codes removed.
void tooltip_prepare_text(const char *text, char *out);
// The countdown of a new item: 100 ms, or 500 ms after a pause when no tooltip is up. A
// hidden tooltip forgets its key. last_shown becomes now.
int tooltip_delay(int visible, uint64_t now, uint64_t *last_shown, intptr_t *last_key);
// Where a W x H tooltip goes for a pointer at (px, py) by the side its owner is docked to
// (0 bottom, 1 top, 2 left, 3 right), kept inside the work area's width.
void tooltip_place(int side, int width, int height, int px, int py, const RECT *work, int *x, int *y);

// ---- For tests ----------------------------------------------------------------------------

// What the tooltip asks of the system; a null entry asks the system itself.
struct TooltipSeam {
    uint64_t (*now)();
    int (*buttons_down)();     // 1 while the left or right button is down
    int (*cursor)(POINT *at);
    HWND (*window_at)(POINT at);
    HWND (*foreground)();
};
void tooltip_set_seam(const TooltipSeam *seam);
// The tooltip window (null when closed), its owner, and the countdown in milliseconds.
HWND tooltip_window();
HWND tooltip_owner();
int tooltip_countdown();
// The text last shown.
const char *tooltip_text();
// Timer 124 of the tooltip window.
constexpr UINT TOOLTIP_TIMER = 124;
