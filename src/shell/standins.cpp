// Stand-ins for shell services whose code is not written yet and that need no system
// calls: each answers the neutral value its callers accept and notes its call. The
// window-system ones are in standins_win.cpp.
#include "core/standin.h"
#include "events/services.h"
#include "shell/services.h"

Window *win_list = nullptr;
FlashEntry *flash_list = nullptr;
WNDPROC mdi_client_old_proc = nullptr;
HWND toolbar_hwnd = nullptr;
HWND switchbar_hwnd = nullptr;
HWND treebar_hwnd = nullptr;

// ---- Tray icon and window flashing -------------------------------------------------

int tray_set_icon(int operation)
{
    standin_called("tray_set_icon");
    return 0;
}

int tray_icon_shown()
{
    standin_called("tray_icon_shown");
    return 0;
}

void flash_free(FlashEntry *entry)
{
    standin_called("flash_free");
}

// ---- Visual styles ------------------------------------------------------------------

int theme_load_library()
{
    standin_called("theme_load_library");
    return 0;
}

void theme_close()
{
    standin_called("theme_close");
}

void dwm_update_frame_rendering()
{
    standin_called("dwm_update_frame_rendering");
}

// ---- Window records --------------------------------------------------------------------

HWND win_get_active_hwnd()
{
    standin_called("win_get_active_hwnd");
    return nullptr;
}

void win_close_all()
{
    standin_called("win_close_all");
}

void win_free_record(Window *window)
{
    standin_called("win_free_record");
}

// ---- Window positions and transparency -----------------------------------------------

int winpos_load(HWND window, const char *key, int *x, int *width, int *y, int *height, int *state,
                int *in_frame, int *on_top, ServerConnection *conn)
{
    standin_called("winpos_load");
    int *outs[] = {x, width, y, height, state, in_frame, on_top};
    for (int *p : outs)
        if (p) *p = 0;
    return 0;
}

void win_apply_transparency(HWND window, int all)
{
    standin_called("win_apply_transparency");
}

// ---- Tips ----------------------------------------------------------------------------

void tips_close_all()
{
    standin_called("tips_close_all");
}

void win_load_default_events()
{
    standin_called("win_load_default_events");
}

void clicks_load()
{
    standin_called("clicks_load");
}

void win_import_layers_setting()
{
    standin_called("win_import_layers_setting");
}

void tips_load_options()
{
    standin_called("tips_load_options");
}

// ---- Window lookups, text area, scrolling and attention ---------------------------------

Window *win_find_by_hwnd(HWND window)
{
    standin_called("win_find_by_hwnd");
    if (!window)
        return nullptr;
    for (Window *w = win_list; w; w = w->next)
        if (w->hwnd == window)
            return w;
    return nullptr;
}

Window *win_get_text_rect(HWND window, RECT *out, int ignore_scroll_bar)
{
    standin_called("win_get_text_rect");
    Window *w = win_find_by_hwnd(window);
    if (w && out)
        *out = w->textRect;
    return w;
}

void win_update_scroll_range(Window *window, int mode)
{
    standin_called("win_update_scroll_range");
    if (!window)
        return;
    window->scrollMax = window->lineCount > 0 ? window->lineCount - 1 : 0;
    if (mode == 1 || window->scrollPos > window->scrollMax)
        window->scrollPos = window->scrollMax;
}

int win_is_in_foreground(HWND window)
{
    standin_called("win_is_in_foreground");
    return 0;
}

int win_is_in_background(HWND window)
{
    standin_called("win_is_in_background");
    return 1;
}

int win_needs_attention(HWND window)
{
    standin_called("win_needs_attention");
    return 1;
}

void win_draw_attention_frames(Window *window)
{
    standin_called("win_draw_attention_frames");
}

int win_get_beep_option(Window *window)
{
    standin_called("win_get_beep_option");
    return 0;
}

int win_get_flash_option(Window *window)
{
    standin_called("win_get_flash_option");
    return 0;
}

void switchbar_redraw(Window *window)
{
    standin_called("switchbar_redraw");
}

int switchbar_blinking = 0;

void switchbar_blink_start()
{
    standin_called("switchbar_blink_start");
}

void flash_start(HWND window, FlashRequest *request)
{
    standin_called("flash_start");
}

int tip_show_event(ServerLine *line, int event_type, ServerConnection *conn, EventExtra *extra, HWND window)
{
    standin_called("tip_show_event");
    return 0;
}
