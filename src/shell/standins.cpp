// Stand-ins for shell services whose code is not written yet and that need no system
// calls: each answers the neutral value its callers accept and notes its call. The
// window-system ones are in standins_win.cpp.
#include "core/standin.h"
#include "events/services.h"
#include "shell/services.h"

FlashEntry *flash_list = nullptr;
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




// ---- Window positions and transparency -----------------------------------------------



// ---- Tips ----------------------------------------------------------------------------

void tips_close_all()
{
    standin_called("tips_close_all");
}


void clicks_load()
{
    standin_called("clicks_load");
}


void tips_load_options()
{
    standin_called("tips_load_options");
}

// ---- Window lookups, text area, scrolling and attention ---------------------------------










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

void tray_indicate(int kind)
{
    standin_called("tray_indicate");
}

void toolbar_sync_connect_button()
{
    standin_called("toolbar_sync_connect_button");
}
