// Stand-ins of the display services that window code calls, until their own code is
// written. Each notes its call and gives the neutral answer.
#include "core/standin.h"
#include "display/window_services.h"
#include "shell/window.h"

void log_update_files(Window *window, ServerConnection *conn, int reason)
{
    standin_called("log_update_files");
}

void log_close(Window *window, int footer)
{
    standin_called("log_close");
    if (window)
        window->logOn = 0;
}

int log_toggle_for_window(HWND window, int report, int save, int ask, const char *file, int action, int flags)
{
    standin_called("log_toggle_for_window");
    return 0;
}

void nicklist_free_all(Window *window)
{
    standin_called("nicklist_free_all");
}

int nicklist_read_setting(HWND window, int field)
{
    standin_called("nicklist_read_setting");
    return 0;
}

void nicklist_calc_width(HWND window)
{
    standin_called("nicklist_calc_width");
    Window *w = win_find_by_hwnd(window);
    if (w && w->kind == WIN_KIND_CHANNEL && w->charWidth > 0)
        w->nickListWidth = w->charWidth * w->listWidthChars;
}

int background_load_for_window(Window *window, int load)
{
    standin_called("background_load_for_window");
    return 0;
}
