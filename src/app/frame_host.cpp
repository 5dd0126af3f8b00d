// The native build has no frame window: its timers, messages and focus do nothing.
#ifndef _WIN32

#include "app/frame.h"

// These stand-alone stubs exist to fill the table below; their parameters go unnamed because
// nothing reads them.
static void set_timer(UINT, UINT)
{
}

static void kill_timer(UINT)
{
}

static void post(UINT, WPARAM, LPARAM)
{
}

static LRESULT send(UINT, WPARAM, LPARAM)
{
    return 0;
}

static void keep_on_top()
{
}

static int program_in_front()
{
    return 0;
}

static int frame_host_window_shown(HWND window)
{
    return window != nullptr;
}

static void send_window(HWND, UINT, WPARAM, LPARAM)
{
}

static void update_title()
{
}

const FrameSeam *frame_system_seam()
{
    // The initialisers are positional, so their order must follow the fields of FrameSeam in
    // frame.h; static storage keeps the returned pointer valid.
    static const FrameSeam seam = {set_timer, kill_timer, post, send, keep_on_top, program_in_front, frame_host_window_shown,
                                   send_window, update_title};
    return &seam;
}

#endif
