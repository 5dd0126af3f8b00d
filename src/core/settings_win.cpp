// The frame's place, saved as [windows] main.
#include <windows.h>

#include <cstdio>

#include "core/ini.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "shell/services.h"

int settings_save_main_window()
{
    HWND frame = app_frame_hwnd;
    if (!frame || !IsWindow(frame))
        return ini_flush(settings_main_file);
    int x = 0, width = 0, y = 0, height = 0, state = 0, in_frame = 0, on_top = 0;
    winpos_load(frame, "main", &x, &width, &y, &height, &state, &in_frame, &on_top, nullptr);

    WINDOWPLACEMENT wp;
    wp.length = sizeof wp;
    if (!GetWindowPlacement(frame, &wp))
        return ini_flush(settings_main_file);
    bool maximised = IsZoomed(frame) || (wp.flags & WPF_RESTORETOMAXIMIZED);
    if (!IsWindowVisible(frame) || (GetKeyState(VK_SHIFT) & 0x8000))
        state = maximised ? 4 : 3;  // hidden in the tray
    else if (IsIconic(frame))
        state = 1;
    else if (IsZoomed(frame))
        state = 2;
    else
        state = 0;
    RECT r;
    if (state == 0)
        GetWindowRect(frame, &r);
    else
        r = wp.rcNormalPosition;

    char entry[BUF_NAME];
    std::snprintf(entry, sizeof entry, "%d,%d,%d,%d,%d,%d,%d", (int)r.left, (int)(r.right - r.left), (int)r.top,
                  (int)(r.bottom - r.top), state, in_frame, on_top);
    ini_write("windows", "main", entry, settings_main_file);
    return ini_flush(settings_main_file);
}

static void exit_notice_box(const char *text)
{
    MessageBoxA(nullptr, text, "Quib", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

static void (*exit_notice)(const char *text) = exit_notice_box;

void settings_set_exit_notice(void (*notice)(const char *text))
{
    exit_notice = notice ? notice : exit_notice_box;
}

int settings_flush_at_exit()
{
    if (ini_flush_all())
        return 1;
    char files[BUF_LINE], format[BUF_LINE], text[BUF_LINE];
    ini_unsaved_files(files, sizeof files);
    res_string(RES_SETTINGS_WRITE_FAILED, format);
    std::snprintf(text, sizeof text, format, files);
    exit_notice(text);
    return 0;
}
