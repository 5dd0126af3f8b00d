// What the window-system benchmarks share: draining the message queue, the default
// colours, a frame with its MDI client, and one channel window (a connection and a Window record in Courier New 14)
// drawn into a pane the benchmark made.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "core/ini.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "display/colour.h"
#include "display/font.h"
#include "irc/services.h"
#include "app/app.h"
#include "app/services.h"
#include "app/winlayout.h"
#include "win/window.h"

inline void bench_pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

inline LRESULT CALLBACK bench_frame_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // As in the program's frame, the layout places the MDI client: the default frame
    // procedure would first stretch it over the bars' places and have every child repainted.
    if (message == WM_SIZE)
        return 0;
    return DefFrameProcA(window, app_mdi_client_hwnd, message, wparam, lparam);
}

// The program's frame (a class of the given name) of the given size with its MDI client, not
// shown yet: 1 when both exist.
inline int bench_frame_create(const char *class_name, int width, int height)
{
    app_instance_handle = GetModuleHandleA(nullptr);
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = bench_frame_proc;
    wc.hInstance = app_instance_handle;
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = class_name;
    RegisterClassExA(&wc);
    app_frame_hwnd = CreateWindowExA(0, class_name, "Quib", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, width, height,
                                     nullptr, nullptr, app_instance_handle, nullptr);
    app_mdi_client_hwnd = app_frame_hwnd ? mdi_create_client() : nullptr;
    return app_frame_hwnd && app_mdi_client_hwnd;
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

// The program's frame as it runs: settings in a temporary file, default options, styles and
// colours, every child window class, the switchbar and treebar, and a status window of a
// connection of its own, shown and laid out. Returns the connection;
// bench_program_frame_end() closes every window and removes the files.
inline ServerConnection *bench_program_frame(const char *class_name, int width, int height)
{
    app_instance_handle = GetModuleHandleA(nullptr);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    snprintf(settings_main_file, sizeof settings_main_file, "%squib-%s-%lu.ini", temp, class_name,
             (unsigned long)GetCurrentProcessId());
    snprintf(settings_dir_logs, sizeof settings_dir_logs, "%squib-%s-logs-%lu\\", temp, class_name,
             (unsigned long)GetCurrentProcessId());
    CreateDirectoryA(settings_dir_logs, nullptr);
    options_reset_defaults();
    win_load_styles();
    bench_default_colours();
    // The child windows' classes (the first two are the frame's own).
    for (int kind = 2; window_class_info(kind); ++kind)
        register_window_class(kind);
    bench_frame_create(class_name, width, height);
    ServerConnection *conn = (ServerConnection *)calloc(1, sizeof(ServerConnection));
    conn_list = conn;
    switchbar_create();
    treebar_create();
    ShowWindow(app_frame_hwnd, SW_SHOW);
    win_create("Status Window", WIN_KIND_STATUS, 0, 0, conn, nullptr);
    frame_layout();
    bench_pump();
    return conn;
}

inline void bench_program_frame_end()
{
    app_exit_mode = EXIT_END;
    win_close_all();
    DestroyWindow(app_frame_hwnd);
    DeleteFileA(settings_main_file);
    RemoveDirectoryA(settings_dir_logs);
}
