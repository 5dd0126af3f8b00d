// The start-up wiring. Each block fills what one part of the program registers and names
// what it checks; wiring_install and wiring_first_empty call every block.
#include "app/wiring.h"

#include <cstdio>
#include <cstdlib>

#include "core/encoding.h"
#include "core/hooks.h"
#include "core/ids.h"
#include "core/msgroute.h"
#include "core/resstr.h"
#include "core/sort.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "display/font.h"
#include "display/print.h"
#include "display/services.h"
#include "display/window_services.h"
#include "events/services.h"
#include "extensions/sdialog.h"
#include "extensions/services.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "net/services.h"
#include "script/services.h"
#include "app/app.h"
#include "app/services.h"
#include "app/theme.h"
#include "app/wiring_records.h"
#include "win/hooks.h"
#include "win/window.h"
#include "win/winlookup.h"

// ---- Id owners and list comparators ------------------------------------------------------

namespace {

// The socket layer's deferred reads hold timer ids of their own.
int wiring_sock_defer_timer_in_use(int id)
{
    // The registry calls its owners with an int, while the socket layer takes a UINT_PTR, hence
    // this adapter.
    return sock_defer_timer_in_use((UINT_PTR)id);
}

// Several parts hand out ids of the same type, so each registers its own test for an id in use:
// five for object ids, four for timer ids. A new holder of ids needs a line here. The filter and
// channel folder sorts also register a line sorter beside their comparator; the others pass null.
void wiring_install_registries()
{
    ids_register_owner(ID_OBJECT, conn_id_in_use);
    ids_register_owner(ID_OBJECT, dcc_id_in_use);
    ids_register_owner(ID_OBJECT, ssock_id_in_use);
    ids_register_owner(ID_OBJECT, win_id_in_use);
    ids_register_owner(ID_OBJECT, scriptfile_id_in_use);
    ids_register_owner(ID_TIMER, conn_timer_id_in_use);
    ids_register_owner(ID_TIMER, play_timer_id_in_use);
    ids_register_owner(ID_TIMER, stimer_id_in_use);
    ids_register_owner(ID_TIMER, wiring_sock_defer_timer_in_use);

    sort_register_compare(SORT_SERVERS, servers_compare_entries, nullptr);
    sort_register_compare(SORT_ROTATION, servers_compare_rotation, nullptr);
    sort_register_compare(SORT_FILTER, filter_compare_lines, filter_sort_lines);
    sort_register_compare(SORT_TOKENS, sorttok_compare, nullptr);
    sort_register_compare(SORT_TOKENS_CS, sorttok_compare_cs, nullptr);
    sort_register_compare(SORT_SCRIPT_FILES, scriptfile_compare_lines, nullptr);
    sort_register_compare(SORT_CHANFOLDER, chanfolder_compare_lines, chanfolder_sort_lines);
}

// Reports the first gap, owners before comparators. The owner test asks only for a count above 0,
// so it speaks up when a type has no owner at all.
const char *wiring_registries_empty()
{
    if (ids_owner_count(ID_OBJECT) <= 0)
        return "owners of object ids";
    if (ids_owner_count(ID_TIMER) <= 0)
        return "owners of timer ids";
    // Static, so the text outlives the return; the next call that finds a gap overwrites it.
    static char name[64];
    int type = sort_first_unfilled();
    // A negative type means every sort type has its comparator; type 3 would give "comparator of
    // sort type 3".
    if (type < 0)
        return nullptr;
    snprintf(name, sizeof name, "comparator of sort type %d", type);
    return name;
}

}  // namespace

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
    // The handle is looked up in the window list as well, because a connection may still hold one
    // whose window is no longer listed. Returning 0 tells the caller that nothing was shown.
    if (!conn_validate_or_current(&conn) || !conn || !conn->status_window || !win_find_by_hwnd(conn->status_window))
        return 0;
    char format[BUF_LINE], text[BUF_LINE];
    // The resource text serves as the printf format with one string argument, so an edited or
    // translated text may hold a single %s and no other conversion.
    res_string(RES_SETTINGS_WRITE_FAILED, format);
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

// The seam takes a function rather than a pointer, so the head of the list is read afresh at each
// call.
Window *wiring_first_window() { return win_list; }

// How outgoing lines and code-page conversions find a window and its settings.
const EncodingSeam wiring_encoding_seam = {
    win_find_by_hwnd, win_find_by_name, wiring_first_window, irc_is_channel_name, font_load_window_settings,
    win_font_codepage,
};

// The last two hooks exist only in the Windows build, where there are messages and captions to
// serve.
void wiring_install_hooks()
{
    core_hooks.ini_error = wiring_ini_error;
    core_hooks.write_failed = wiring_write_failed;
    core_hooks.ask_warning = wiring_ask_warning;
    core_hooks.online_tick = online_timer_tick;
    core_hooks.is_channel_name = irc_is_channel_name;
    core_hooks.server_is_ircx = conn_server_is_ircx;
    core_hooks.store_check = vstore_check_startup;
    encoding_install_seam(&wiring_encoding_seam);
#ifdef _WIN32
    core_hooks.pretranslate = msg_pretranslate_dispatch;
    core_hooks.caption_changed = wiring_caption_changed;
#endif
}

// The slots of core_hooks are looked at first, and the encoding seam only once they are all
// filled. The seam is never null: finding the neutral one still in place is the sign that none was
// installed.
const char *wiring_hooks_empty()
{
    static char name[64];
    const char *slot = core_hooks_unfilled();
    if (!slot && encoding_seam() == &encoding_neutral_seam)
        return "the encoding seam";
    if (!slot)
        return nullptr;
    std::snprintf(name, sizeof name, "core_hooks.%s", slot);
    return name;
}

}  // namespace

// ---- The window floor's hooks -----------------------------------------------------------

namespace {

#ifdef _WIN32
// These two return the handle as it is at the moment of the call; a copy taken during wiring would
// miss a dialog or toolbar created later.
HWND wiring_options_dialog() { return options_dialog_hwnd; }
HWND wiring_toolbar() { return toolbar_hwnd; }

int wiring_ask_paste(HWND owner, const char *title, const char *prompt)
{
    // Only the answer 1 counts as consent; any other result of dlg_ask becomes 0.
    return dlg_ask(owner, title, prompt, nullptr, 4, 2, 0, 0, 0, 0) == 1;
}
#endif

// Gives the window code its way up to logs, nick lists and fonts, and on Windows also to dialogs,
// toolbar and theme, without that code calling them by name.
void wiring_install_win_hooks()
{
    win_hooks.log_update_files = log_update_files;
    win_hooks.log_close = log_close;
    win_hooks.nicklist_free_all = nicklist_free_all;
    win_hooks.font_codepage = win_font_codepage;
#ifdef _WIN32
    win_hooks.modal_owner = dlg_modal_owner;
    win_hooks.dialog_parent = sdialog_registered_parent;
    win_hooks.options_dialog = wiring_options_dialog;
    win_hooks.toolbar = wiring_toolbar;
    win_hooks.placement_done = dlg_file_placement_done;
    win_hooks.ask_paste = wiring_ask_paste;
    win_hooks.theme_active = theme_is_active;
#endif
}

const char *wiring_win_hooks_empty()
{
    // A buffer of its own, so a name found here does not overwrite one returned by
    // wiring_hooks_empty.
    static char name[64];
    const char *slot = win_hooks_unfilled();
    if (!slot)
        return nullptr;
    std::snprintf(name, sizeof name, "win_hooks.%s", slot);
    return name;
}

}  // namespace

// ---- The frame's messages ---------------------------------------------------------------

namespace {

void wiring_install_messages()
{
    // Refusals from an earlier pass are forgotten first, since wiring may run again;
    // wiring_messages_empty then reports only what this pass had refused.
    msgroute_clear_refused();
    display_register_messages();
    net_register_messages();
    irc_register_messages();
    media_register_messages();
    events_register_messages();
    extensions_register_messages();
    dialogs_register_messages();
    shell_register_messages();
}

const char *wiring_messages_empty()
{
    static char name[64];
    // A refused handler is reported before the count is looked at, as the table can be well filled
    // and still lack that one. Message 0x401 is named as "the handler of frame message 0x0401".
    if (UINT refused = msgroute_first_refused()) {
        std::snprintf(name, sizeof name, "the handler of frame message 0x%04X", refused);
        return name;
    }
    if (msgroute_count() <= 0)
        return "the frame's message table";
    return nullptr;
}

}  // namespace

// ---- The whole -------------------------------------------------------------------------

void wiring_install()
{
    // The six blocks here have their six checks in wiring_first_empty, in the same order; a new
    // block belongs in both, or its gaps go unreported.
    wiring_install_registries();
    wiring_install_hooks();
    wiring_install_win_hooks();
    wiring_install_script();
    wiring_install_messages();
    wiring_install_seams();
}

// Stops at the first block that reports a gap, so later ones may have gaps too. The text may sit
// in that block's static buffer: use it before asking again.
const char *wiring_first_empty()
{
    if (const char *empty = wiring_registries_empty())
        return empty;
    if (const char *empty = wiring_hooks_empty())
        return empty;
    if (const char *empty = wiring_win_hooks_empty())
        return empty;
    if (const char *empty = wiring_script_empty())
        return empty;
    if (const char *empty = wiring_messages_empty())
        return empty;
    if (const char *empty = wiring_seams_empty())
        return empty;
    return nullptr;
}

// Must run after wiring_install, since unfilled tables end the process here.
void wiring_check()
{
    const char *empty = wiring_first_empty();
    if (!empty)
        return;
    // The name is written before abort, which ends the process without running destructors or exit
    // handlers.
    fprintf(stderr, "start-up wiring: %s left empty\n", empty);
    abort();
}
