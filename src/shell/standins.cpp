// Stand-ins for shell services whose code is not written yet and that need no system
// calls: each answers the neutral value its callers accept and notes its call. The
// window-system ones are in standins_win.cpp.
#include <cstdio>
#include <string>

#include "core/standin.h"
#include "core/text.h"
#include "events/services.h"
#include "shell/services.h"

FlashEntry *flash_list = nullptr;
HWND treebar_hwnd = nullptr;

void treebar_track_state(Window *window, int phase)
{
    standin_called("treebar_track_state");
}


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

void tray_sync()
{
    standin_called("tray_sync");
}

int tray_minimize()
{
    standin_called("tray_minimize");
    return 0;
}

void win_set_tips_option(HWND window, int value)
{
    standin_note("win_set_tips_option", std::to_string(value).c_str());
}

void flash_free(FlashEntry *entry)
{
    standin_called("flash_free");
}

// ---- Visual styles ------------------------------------------------------------------




// ---- Window records --------------------------------------------------------------------




// ---- Window positions and transparency -----------------------------------------------



// ---- Tips ----------------------------------------------------------------------------

void tips_close_all()
{
    standin_called("tips_close_all");
}


void tips_load_options()
{
    standin_called("tips_load_options");
}

// ---- Window lookups, text area, scrolling and attention ---------------------------------














void switchbar_blink_start()
{
    standin_note("switchbar_blink_start", "");
}

void flash_start(HWND window, FlashRequest *request)
{
    char detail[BUF_LINE + BUF_PATH + 64] = "";
    if (request)
        std::snprintf(detail, sizeof detail, "%s\t%d\t%s\t%d", request->caption, request->sound_mode,
                      request->sound_file, request->repeat);
    standin_note("flash_start", detail);
}

int tip_show_event(ServerLine *line, int event_type, ServerConnection *conn, EventExtra *extra, HWND window)
{
    char detail[2 * BUF_LINE + 64];
    if (extra)
        std::snprintf(detail, sizeof detail, "%d\t%s\t%s\t%d", event_type, extra->text ? extra->text : "",
                      extra->matched ? extra->matched : "", extra->seconds);
    else
        std::snprintf(detail, sizeof detail, "%d", event_type);
    standin_note("tip_show_event", detail);
    return 0;
}

void tray_indicate(int kind)
{
    standin_called("tray_indicate");
}


int win_get_tips_option(Window *window)
{
    standin_called("win_get_tips_option");
    return standin_answer("win_get_tips_option");
}
