// What the window-system benchmarks share: draining the message queue, the default
// colours, and one channel window (a connection and a Window record in Courier New 14)
// drawn into a pane the benchmark made.
#pragma once

#include <windows.h>

#include "core/text.h"
#include "display/colour.h"
#include "display/font.h"
#include "irc/services.h"
#include "shell/window.h"

inline void bench_pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

inline void bench_default_colours()
{
    colour_init();
    for (ColourItem &it : colour_items)
        it.current = it.fallback;
    for (int i = 0; i < COLOUR_PALETTE_SIZE; i++)
        colour_palette[i] = colour_default_palette[i];
}

// The only window and connection of the run; text fills `text` of the pane.
inline Window *bench_channel_window(HWND frame, HWND pane, RECT text)
{
    static ServerConnection conn{};
    conn_list = &conn;
    static Window w{};
    w.hwnd = frame;
    w.paneHwnd = pane;
    w.kind = WIN_KIND_CHANNEL;
    w.connection = &conn;
    w.textRect = text;
    buf_copy(w.fontName, "Courier New");
    w.fontSize = 14;
    w.fontWeight = 400;
    w.font = font_make(w.fontName, w.fontSize, w.fontWeight, 0, 0);
    HDC dc = GetDC(pane);
    HGDIOBJ old = SelectObject(dc, w.font);
    font_get_metrics(dc, &w.charWidth, &w.lineHeight, &w.fontExtra);
    SelectObject(dc, old);
    ReleaseDC(pane, dc);
    win_list = &w;
    return &w;
}
