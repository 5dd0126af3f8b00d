// The native build has no scripts editor window: it is never open, and the calls that would
// fill, read or open it only note themselves in the test trace, so that tests can see which
// were asked for.
#ifndef _WIN32

#include "core/trace.h"
#include "events/services.h"

HWND editor_hwnd = nullptr;

void dlg_set_icon(HWND window, int icon_id)
{
    trace_call("dlg_set_icon");
}

void editor_show_edit_menu(HWND edit, int flag)
{
    trace_call("editor_show_edit_menu");
}

void editor_fill_aliases_page(HWND dialog)
{
    trace_call("editor_fill_aliases_page");
}

void editor_fill_popups_page(HWND dialog)
{
    trace_call("editor_fill_popups_page");
}

void editor_fill_remote_page(HWND dialog)
{
    trace_call("editor_fill_remote_page");
}

void editor_apply_aliases_page(HWND dialog)
{
    trace_call("editor_apply_aliases_page");
}

void editor_apply_popups_page(HWND dialog)
{
    trace_call("editor_apply_popups_page");
}

void editor_apply_remote_page(HWND dialog)
{
    trace_call("editor_apply_remote_page");
}

HWND editor_edit_control(HWND editor)
{
    return nullptr;
}

int editor_page_shown()
{
    return -1;
}

int editor_is_active()
{
    return 0;
}

void editor_open(int tab)
{
    trace_call("editor_open");
}

int editor_restore_placement(HWND dialog, int *show_state)
{
    return 1;
}

int editor_shows_variables()
{
    return 0;
}

#endif
