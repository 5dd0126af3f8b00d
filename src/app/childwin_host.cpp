// Windows on the native build, where there are no real windows: nothing is ever in front,
// so every window counts as not looked at, and arranging, layout and moving windows have
// nothing to act on.
#ifndef _WIN32

#include "app/childwin.h"
#include "win/window.h"

int win_is_in_foreground(HWND window)
{
    return 0;
}

int win_is_in_background(HWND window)
{
    return 1;
}

int win_needs_attention(HWND window)
{
    return 1;
}

int win_mark_attention(HWND window)
{
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return 0;
    if (w->activity)
        return w->activity;
    w->activity = 1;
    return 0;
}

void win_draw_attention_frames(Window *window)
{
}

void mdi_refresh_maximized()
{
}

void win_layout_children(HWND window, int reason)
{
}

void win_layout_children(Window *window, UINT reason)
{
}

HWND win_set_desktop(HWND window, int target)
{
    return window;
}

void win_tile(int packed)
{
}

void win_cascade(int ctrl_sensitive)
{
}

void win_arrange_icons()
{
}

void win_update_minimized_visibility()
{
}

void mdi_auto_arrange(HWND window, int send)
{
}

void win_redraw_frame(Window *window)
{
}

void win_redraw_frame(HWND window)
{
}

#endif
