// Transfer windows on the build host, where there are no windows: each call is only noted,
// so that host tests of the transfers can see which refresh they asked for.
#ifndef _WIN32

#include "core/trace.h"
#include "net/services.h"

int dcc_window_create_controls(Window *)
{
    return 1;
}

void dcc_window_layout(Window *, int)
{
    trace_call("dcc_window_layout");
}

int dcc_window_button_width(Window *, HDC)
{
    return 0;
}

void dcc_window_on_command(HWND, int) {}

void dcc_window_scroll_log(HWND) {}

void dcc_window_send_buttons(DccSend *)
{
    trace_call("dcc_window_send_buttons");
}

void dcc_window_get_buttons(DccGet *)
{
    trace_call("dcc_window_get_buttons");
}

void dcc_window_log(HWND, const char *text)
{
    trace_note("dcc_window_log", text ? text : "");
}

void dcc_send_window_refresh(DccSend *, int, int, int, int, const char *log)
{
    trace_note("dcc_send_window_refresh", log ? log : "");
}

void dcc_get_window_refresh(DccGet *, int, int, int, int, const char *log)
{
    trace_note("dcc_get_window_refresh", log ? log : "");
}

INT_PTR dcc_open_warning_dlgproc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

void draw_progress_bar(HDC, const RECT *, double, double, int) {}

#endif
