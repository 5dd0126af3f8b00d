// Background pictures of the bars: what the records need of the window system, so tests can
// watch the tiling fail and the bars repaint.
#pragma once

#include "core/wintypes.h"

struct BarBackground;

struct BarBackgroundSeam {
    // The picture file as a DIB section (filled with the 3-D face colour), or null.
    HBITMAP (*load)(const char *path);
    // 1 with the bitmap's size, else 0.
    int (*size)(HBITMAP bitmap, int *width, int *height);
    // A new compatible bitmap of width x height holding copies of the picture's top-left
    // picture_width x picture_height part side by side, or null when a GDI step fails.
    HBITMAP (*tile)(HBITMAP picture, int picture_width, int picture_height, int width, int height);
    void (*destroy)(HBITMAP bitmap);
    // 0 when the window is gone.
    int (*client_size)(HWND window, int *width, int *height);
    // Erases and paints the window at once.
    void (*repaint)(HWND window);
};
// Null restores the system's.
void bar_background_set_seam(const BarBackgroundSeam *seam);
const BarBackgroundSeam *bar_background_system_seam();

// Start of a bar window: records it and loads the picture its key names, without saving.
void bar_background_attach(BarBackground *bar, HWND window);
// End of a bar window: frees the bitmaps and forgets the window; the name stays for the
// next start of the bar.
void bar_background_detach(BarBackground *bar);
