// The portable decisions of the tooltip: its text, its delay and its place.
#include "app/tooltip.h"

#include <cstring>

#include "core/text.h"

// Shapes a tooltip's text, picks its countdown and places it beside the pointer, using only what
// the caller passes in and keeping no state of its own.
void tooltip_prepare_text(const char *text, char *out)
{
    int length = text ? (int)strnlen(text, 4150) : 0;
    if (length > TOOLTIP_SHOWN_MAX) {
        std::memcpy(out, text, TOOLTIP_SHOWN_MAX);
        std::memcpy(out + TOOLTIP_SHOWN_MAX, "...", 4);
    } else {
        if (length)
            std::memcpy(out, text, length);
        out[length] = 0;
    }
    text_strip_codes(out, 15);
}

int tooltip_delay(int visible, uint64_t now, uint64_t *last_shown, intptr_t *last_key)
{
    int delay = 100;
    if (!visible) {
        *last_key = -1;
        // With the tooltip hidden, a call within a second of the last one waits 100 ms: last_shown
        // 5000 and now 5900 give 100, now 6000 gives 500.
        if (!(*last_shown && now - *last_shown < 1000))
            delay = 500;
    }
    *last_shown = now;
    return delay;
}

void tooltip_place(int side, int width, int height, int px, int py, const RECT *work, int *x, int *y)
{
    switch (side) {
    case 0:
        *x = px + 10;
        *y = py - height - 5;
        break;
    case 2:
        *x = px + 15;
        *y = py + 5;
        break;
    case 3:
        *x = px - width - 10;
        *y = py + 5;
        break;
    default:
        *x = px + 10;
        *y = py + height + 5;
        break;
    }
    if (work) {
        // The left edge is tested last, so it wins when the tooltip is wider than the work area.
        if (*x + width > work->right)
            *x = work->right - width;
        if (*x < work->left)
            *x = work->left;
    }
}
