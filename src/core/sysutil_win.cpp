#include <windows.h>

#include "core/sysutil.h"
#include "core/text.h"
#include "core/timefmt.h"

char *os_detect_version(char *out)
{
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    BOOL ok = GetVersionExA(&info);
#pragma GCC diagnostic pop
    return os_apply_version(ok ? 1 : 0, info.dwPlatformId == VER_PLATFORM_WIN32_NT, info.dwMajorVersion,
                            info.dwMinorVersion, out);
}

void text_alnum_table_fill(unsigned char *table)
{
    table[0] = 0;
    for (int c = 1; c < 256; c++)
        table[c] = IsCharAlphaNumericA((CHAR)c) ? 1 : 0;
}

int input_break_pressed()
{
    int down = (GetAsyncKeyState(VK_CANCEL) & 0x8000) != 0;
    return input_break_decide(down, down ? time_ticks_ms() : 0);
}

void window_set_text_if_changed(HWND window, const char *text)
{
    if (!window) return;
    char current[BUF_LINE] = {};
    GetWindowTextA(window, current, BUF_LINE_CAP + 1);
    if (strcmp(current, text ? text : "") != 0) SetWindowTextA(window, text ? text : "");
}
