// Stand-ins for the options dialog's pages that are not built yet (the IRC, Sounds, Mouse,
// Display and Other groups, the DCC pages and the speech page). Each notes its call, so the
// order OK and Cancel run them in can be checked; the page steps that raise redisplay flags
// answer what a test primes under "options_redisplay_flags".
#include <cstdio>

#include "core/standin.h"
#include "dialogs/options.h"

void options_init_irc_sound_pages(HWND dialog)
{
    standin_called("options_init_irc_sound_pages");
}

int options_irc_sound_command(HWND dialog, int id, int code)
{
    return 0;
}

void options_irc_sound_working_free()
{
}

void options_apply_irc_pages(HWND dialog)
{
    standin_called("options_apply_irc_pages");
    options_redisplay_flags |= standin_answer("options_redisplay_flags");
}

void options_apply_sound_pages(HWND dialog)
{
    standin_called("options_apply_sound_pages");
}

void options_apply_catcher_page(HWND dialog)
{
    standin_called("options_apply_catcher_page");
}

void options_apply_flood_logging_pages(HWND dialog)
{
    standin_called("options_apply_flood_logging_pages");
}

void options_cancel_sound_page(HWND dialog)
{
    standin_called("options_cancel_sound_page");
}

void dcc_options_page_init(HWND dialog)
{
    standin_called("dcc_options_page_init");
}

void dcc_options_page_command(HWND dialog, int id, int code)
{
    if (id == 1 || id == 2 || id == 126) {
        char detail[16];
        snprintf(detail, sizeof detail, "%d", id);
        standin_note("dcc_options_page_command", detail);
    }
}

void agent_options_page_init(HWND dialog)
{
    standin_called("agent_options_page_init");
}

void agent_options_page_apply(HWND dialog)
{
    standin_called("agent_options_page_apply");
}

void agent_options_page_cancel(HWND dialog)
{
    standin_called("agent_options_page_cancel");
}

int dlg_set_button_icon(HWND dialog, int button_id, int kind)
{
    standin_called("dlg_set_button_icon");
    return 0;
}
