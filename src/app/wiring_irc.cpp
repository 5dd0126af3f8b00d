// The IRC engine's service slots, the same on every build: printing, events, commands,
// evaluation, sounds and posts to the frame. The system record of each build takes them; on
// the build host that record is the engine's own (seam_host.cpp) with these filled in.
#include "core/resstr.h"
#include "display/print.h"
#include "events/services.h"
#include "identifiers/services.h"
#include "irc/engine.h"
#include "media/services.h"
#include "script/services.h"
#include "app/frame.h"
#include "app/wiring_records.h"
#include "win/window.h"

namespace {

void print_line(HWND window, const char *text, uint32_t colour)
{
    win_print_line(window, text, colour);
}

void add_line(HWND window, const char *text, uint32_t colour)
{
    win_add_line(window, text, colour);
}

int run_command(HWND window, const char *command, const char *args, ServerConnection *conn)
{
    return script_run_command(window, command, args, 1, nullptr, nullptr, conn);
}

char *eval_text(HWND window, char *text, const char *arg1, ServerConnection *conn)
{
    return script_eval_text(window, text, arg1, nullptr, 0, 0, 0, nullptr, conn);
}

void event_sound(int mode, int event, ServerConnection *conn)
{
    if (mode == 1) {
        sound_event_beep(0);
    } else if (mode == 2) {
        char path[BUF_PATH];
        path[0] = 0;
        sound_get_event_file(event, path);
        if (path[0])
            sound_play(path, 1, conn);
    }
}

void disconnect_sound(int mode, ServerConnection *conn)
{
    event_sound(mode, 3, conn);
}

void close_window(HWND window)
{
    const WindowSystemSeam *sys = window_system_seam();
    if (sys && sys->send_close)
        sys->send_close(window);
}

void post(UINT message, WPARAM wparam, LPARAM lparam)
{
    frame_seam()->post(message, wparam, lparam);
}

}  // namespace

void wiring_irc_fill_services(IrcSeam *seam)
{
    seam->post = post;
    seam->print_line = print_line;
    seam->add_line = add_line;
    seam->event_fire = event_fire;
    seam->run_command = run_command;
    seam->eval_text = eval_text;
    seam->disconnect_sound = disconnect_sound;
    seam->event_sound = event_sound;
    seam->event_line = event_context_line;
    seam->close_window = close_window;
}

#ifndef _WIN32
const IrcSeam *wiring_irc_record()
{
    static IrcSeam seam;
    static int filled = 0;
    if (!filled) {
        seam = *irc_host_seam();
        wiring_irc_fill_services(&seam);
        filled = 1;
    }
    return &seam;
}
#endif
