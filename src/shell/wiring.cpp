// The start-up wiring. Each block fills what one part of the program registers and names
// what it checks; wiring_install and wiring_first_empty call every block.
#include "shell/wiring.h"

#include <cstdio>
#include <cstdlib>

#include "core/hooks.h"
#include "core/resstr.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "display/print.h"
#include "irc/services.h"
#include "script/services.h"
#include "shell/app.h"
#include "shell/services.h"
#include "shell/window.h"

// ---- Core's hooks ---------------------------------------------------------------------

namespace {

void wiring_ini_error(const char *command)
{
    script_report_command_error(nullptr, command, nullptr, 2);
}

// The current connection's status window names the file; without one the failure waits for
// the next.
int wiring_write_failed(const char *file)
{
    ServerConnection *conn = nullptr;
    // A connection without a status window, or whose stored handle no longer finds a window,
    // counts as no place to print.
    if (!conn_validate_or_current(&conn) || !conn || !conn->status_window || !win_find_by_hwnd(conn->status_window))
        return 0;
    char format[BUF_LINE], text[BUF_LINE];
    res_string(RES_SETTINGS_WRITE_FAILED, format);
    // The resource text is itself the format, so it may take at most one argument, a string. A
    // null file prints as empty text, since %s needs a valid pointer.
    std::snprintf(text, sizeof text, format, file ? file : "");
    win_print_line(conn->status_window, text, colour_ref(COLOUR_INFO));
    return 1;
}

void wiring_ask_warning(const char *title, const char *prompt)
{
    dlg_ask(win_get_active_hwnd(), title, prompt, nullptr, 3, 3, 0, 0, 0, 1);
}

#ifdef _WIN32
void wiring_caption_changed()
{
    tray_set_icon(7);
    dwm_update_frame_rendering();
}
#endif

// Plain assignments, so a second call stores the same functions again. The last two slots are set
// on Windows alone.
void wiring_install_hooks()
{
    core_hooks.ini_error = wiring_ini_error;
    core_hooks.write_failed = wiring_write_failed;
    core_hooks.ask_warning = wiring_ask_warning;
    core_hooks.online_tick = online_timer_tick;
    core_hooks.is_channel_name = irc_is_channel_name;
#ifdef _WIN32
    core_hooks.pretranslate = msg_pretranslate_dispatch;
    core_hooks.caption_changed = wiring_caption_changed;
#endif
}

const char *wiring_hooks_empty()
{
    // Static, because the caller gets a pointer to it; the next call that finds an empty slot
    // overwrites the text. A slot called "ini_error" comes back as "core_hooks.ini_error".
    static char name[64];
    const char *slot = core_hooks_unfilled();
    if (!slot)
        return nullptr;
    std::snprintf(name, sizeof name, "core_hooks.%s", slot);
    return name;
}

}  // namespace

// ---- The whole -------------------------------------------------------------------------

void wiring_install()
{
    wiring_install_hooks();
}

const char *wiring_first_empty()
{
    // The first block to report an empty slot decides the answer, so one gap is named at a time.
    if (const char *empty = wiring_hooks_empty())
        return empty;
    return nullptr;
}

// Has to run after wiring_install. It returns only when no slot is reported empty; otherwise the
// message goes out before abort, which skips destructors and exit handlers.
void wiring_check()
{
    const char *empty = wiring_first_empty();
    if (!empty)
        return;
    std::fprintf(stderr, "start-up wiring: %s left empty\n", empty);
    std::abort();
}
