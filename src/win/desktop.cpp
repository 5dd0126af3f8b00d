/*
 * Calculations for address text, list rows, icon sizes, the taskbar edge, full-screen windows and
 * dialog positions. The functions work on the numbers and rectangles they are handed and keep no
 * state between calls, so their order is free. The longest, dlg_place_compute, first picks a
 * corner by mode and then pushes it into the work area.
 */
#include "win/desktop.h"

#include <cmath>
#include <cstdio>
#include <cstdint>

void net_format_ipv4(double number, char *out, int order)
{
    if (!out)
        return;
    // Wraps numbers past 32 bits: 4294967297 becomes 1. The limit of 100 rounds ends the loop for
    // infinity and for values so large that the subtraction changes nothing.
    for (int i = 0; i < 100 && number > 4294967295.0; i++)
        number -= 4294967296.0;
    // Truncated to 32 bits: a negative number keeps its two's-complement bytes (-1 is
    // 255.255.255.255); one beyond any integer counts as 0.
    double whole = std::trunc(number);
    // Converting a double outside the integer's range is undefined, hence the test first. NaN
    // fails both comparisons and gives 0 too.
    int64_t wide = (whole > -9.2e18 && whole < 9.2e18) ? (int64_t)whole : 0;
    uint32_t n = (uint32_t)(uint64_t)wide;
    // Most significant byte first: 258 gives 0, 0, 1, 2, and order 1 writes the 2 first. The
    // longest result needs 16 bytes in out, end mark included.
    unsigned b[4] = {n >> 24, (n >> 16) & 255, (n >> 8) & 255, n & 255};
    if (order == 1)
        sprintf(out, "%u.%u.%u.%u", b[3], b[2], b[1], b[0]);
    else
        sprintf(out, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

int listbox_row_visible(int top, int index, int client_height, int item_height)
{
    if (index < top)
        return 0;
    // A row cut off at the bottom still counts: with top 5, height 100 and rows of 16, 100 / 16 is
    // 6, so row 11 passes. An item height of 0 skips the division and the lower limit.
    if (item_height > 0 && index > top + client_height / item_height)
        return 0;
    return 1;
}

int icon_size_for_flags(int flags, int system_size)
{
    if (flags & 8)
        return 48;
    if (flags & 4)
        return system_size;
    // Tests the whole value, not the bit: 1 gives 16, but 3 falls through to 32.
    if (flags == 1)
        return 16;
    return 32;
}

// The first side where the work area is inset wins, in the order top, left, bottom, right. A
// monitor ending at 1080 with work ending at 1040 gives 3.
int taskbar_edge_from_rects(const RECT &monitor, const RECT &work)
{
    if (work.top > monitor.top)
        return 1;
    if (work.left > monitor.left)
        return 0;
    if (work.bottom < monitor.bottom)
        return 3;
    if (work.right < monitor.right)
        return 2;
    return -1;
}

int fullscreen_window_answer(const RECT &w, const RECT &m, int topmost, int foreground, int taskbar_exists,
                             int maximised, int has_caption)
{
    if (!topmost && !foreground)
        return 0;
    // The window may reach past the monitor, but a gap on one side is enough to rule it out.
    if (w.left > m.left || w.top > m.top || w.right < m.right || w.bottom < m.bottom)
        return 0;
    // Without a taskbar a maximised captioned window also covers the monitor: not a
    // full-screen program.
    if (!taskbar_exists && !topmost && maximised && has_caption)
        return 0;
    return topmost ? 2 : 1;
}

POINT dlg_place_compute(const DialogPlacement &p)
{
    const RECT &a = p.anchor;
    POINT at;
    // The default: the top-left of the anchor's client area.
    int def_x = a.left + p.frame_border_x;
    int def_y = a.top + p.frame_border_y + p.caption_height + p.menu_height;
    switch (p.mode) {
    case 1:
    case 4:
    case 5:
        // An anchor from 100 to 900 and a width of 300 give 100 + (800 - 300) / 2 = 350.
        at.x = a.left + (a.right - a.left - p.width) / 2;
        at.y = a.top + (a.bottom - a.top - p.height) / 2;
        if (p.parent_is_options)
            at.y -= 10;
        break;
    case 3:
        // Stays as it is when the toolbar side is -1.
        at.x = def_x;
        at.y = def_y;
        switch (p.toolbar_side) {
        case 0:
        case 1:
            at.x = p.mouse.x - p.width / 2;
            // The dialog is centred on the mouse but never starts left of the anchor's client
            // area.
            if (at.x < def_x)
                at.x = def_x;
            if (p.toolbar_side == 0)
                at.y = p.toolbar.bottom - p.height;
            break;
        case 2:
        case 3:
            at.y = p.mouse.y - p.height / 2;
            if (at.y < def_y)
                at.y = def_y;
            if (p.toolbar_side == 3)
                at.x = p.toolbar.right - p.width;
            break;
        default:
            break;
        }
        break;
    // The braces keep the reference w local; without them the jump to default would cross its
    // initialisation and not compile.
    case 7: {
        const RECT &w = p.mouse_work;
        switch (p.taskbar_edge) {
        case 0:
            at.x = w.left;
            at.y = w.bottom - p.height;
            break;
        case 1:
            at.x = p.mouse.x - p.width / 2;
            at.y = w.top;
            break;
        case 2:
            at.x = w.right - p.width;
            at.y = w.bottom - p.height;
            break;
        case 3:
            at.x = p.mouse.x - p.width / 2;
            at.y = w.bottom - p.height;
            break;
        default:
            at.x = w.left + (w.right - w.left - p.width) / 2;
            at.y = w.top + (w.bottom - w.top - p.height) / 2;
            break;
        }
        break;
    }
    default:
        at.x = def_x;
        at.y = def_y;
        break;
    }
    // Keep it 2 pixels inside the work area: right and bottom first, then left and top.
    const RECT &k = p.mode == 7 ? p.mouse_work : p.work;
    if (at.x + p.width > k.right - 2)
        at.x = k.right - 2 - p.width;
    if (at.y + p.height > k.bottom - 2)
        at.y = k.bottom - 2 - p.height;
    // Left and top come last so that they win when the dialog is too big. With work from 0 to 1000
    // and a width of 1200, x is first -202, then 2, keeping the top-left corner in view.
    if (at.x < k.left + 2)
        at.x = k.left + 2;
    if (at.y < k.top + 2)
        at.y = k.top + 2;
    return at;
}

// Bit 1 is tested first, then 2 before 4: state 7 is "minimized", state 2 "tray" and state 4
// "hidden".
const char *desktop_state_name(int state)
{
    if (!(state & 1))
        return state & 2 ? "tray" : "hidden";
    return state & 2 ? "minimized" : state & 4 ? "maximized" : "normal";
}
