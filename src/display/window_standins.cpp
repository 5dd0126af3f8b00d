// Stand-ins of the display services that window code calls, until their own code is
// written. Each notes its call and gives the neutral answer.
#include <cstdio>

#include "core/standin.h"
#include "display/window_services.h"
#include "shell/window.h"

int background_load_for_window(Window *window, int load)
{
    standin_called("background_load_for_window");
    return 0;
}

// Answer "background_set_picture": 1 loaded.
int background_set_picture(HWND window, const char *file)
{
    standin_note("background_set_picture", file ? file : "");
    return standin_answer("background_set_picture");
}

void background_reset(HWND window)
{
    standin_note("background_reset", "");
}

void background_set_method(HWND window, int method)
{
    char detail[16];
    snprintf(detail, sizeof detail, "%d", method);
    standin_note("background_set_method", detail);
}

void background_save_setting(Window *window, int operation)
{
    char detail[16];
    snprintf(detail, sizeof detail, "%d", operation);
    standin_note("background_save_setting", detail);
}

void background_apply_type_default(Window *window)
{
    standin_note("background_apply_type_default", "");
}

void background_update_menu(Window *window)
{
    standin_note("background_update_menu", "");
}
