// Stand-ins for the display services the frame and the tick call: each notes its call.
#include "core/standin.h"
#include "display/services.h"

int nicklist_recolour_pending = 0;
int nicklist_panel_timer_on = 0;

void log_day_tick()
{
    standin_called("log_day_tick");
}

void nicklist_recolour_marked()
{
    standin_called("nicklist_recolour_marked");
}

int nicklist_panel_layout(Window *window, int mode)
{
    standin_called("nicklist_panel_layout");
    return 0;
}

void colour_popup_close()
{
    standin_called("colour_popup_close");
}

void textsel_end()
{
    standin_called("textsel_end");
}

void background_paint(Window *window, int mode)
{
    standin_called("background_paint");
}

void background_blit_main()
{
    standin_called("background_blit_main");
}

int nicklist_update(const char *nick, Window *channel, int operation, int value)
{
    standin_called("nicklist_update");
    return 0;
}

void nicklist_touch_nick(Window *channel, const char *nick)
{
    standin_note("nicklist_touch_nick", nick ? nick : "");
}

void nicklist_idle_tick(ServerConnection *conn)
{
    standin_called("nicklist_idle_tick");
}
