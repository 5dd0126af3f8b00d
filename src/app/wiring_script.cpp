// The interpreter's part of the start-up wiring: the command handlers of the folders above it,
// registered into its command table by handler name, and the services its hooks reach.
#include <cstdio>

#include "dialogs/services.h"
#include "events/scripts.h"
#include "events/services.h"
#include "extensions/binvar.h"
#include "extensions/com.h"
#include "extensions/ddecmds.h"
#include "extensions/dll.h"
#include "extensions/fhandles.h"
#include "extensions/filter.h"
#include "extensions/htable.h"
#include "extensions/picwin.h"
#include "extensions/sdialog.h"
#include "extensions/sockets.h"
#include "extensions/textfiles.h"
#include "extensions/timers.h"
#include "identifiers/services.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"
#include "app/attention.h"
#include "app/saveini.h"
#include "app/toolbarcmd.h"
#include "app/wiring.h"

namespace {

struct WiredCommand {
    const char *handler;
    CommandHandler fn;
};

#define WIRED(fn) {#fn, fn}
const WiredCommand wired_commands[] = {
    // Binary variables, files and handles, hash tables, /filter, /write and /writeini.
    WIRED(cmd_bread), WIRED(cmd_breplace), WIRED(cmd_bset), WIRED(cmd_btrunc), WIRED(cmd_bunset),
    WIRED(cmd_bwrite), WIRED(cmd_fclose), WIRED(cmd_flist), WIRED(cmd_fopen), WIRED(cmd_fseek),
    WIRED(cmd_fwrite), WIRED(cmd_hadd), WIRED(cmd_hdel), WIRED(cmd_hfree), WIRED(cmd_hload),
    WIRED(cmd_hmake), WIRED(cmd_hsave), WIRED(cmd_filter), WIRED(cmd_write), WIRED(cmd_writeini),
    // Picture windows, script dialogs, sockets and timers.
    WIRED(cmd_draw_shape), WIRED(cmd_drawcopy), WIRED(cmd_drawpic), WIRED(cmd_drawrot), WIRED(cmd_drawsave),
    WIRED(cmd_drawscroll), WIRED(cmd_drawtext), WIRED(cmd_dialog), WIRED(cmd_did), WIRED(cmd_sockaccept),
    WIRED(cmd_sockclose), WIRED(cmd_socklist), WIRED(cmd_socklisten), WIRED(cmd_sockmark), WIRED(cmd_sockopen),
    WIRED(cmd_sockpause), WIRED(cmd_sockread), WIRED(cmd_sockrename), WIRED(cmd_sockudp), WIRED(cmd_sockwrite),
    WIRED(cmd_timer),
    // DLL calls, automation objects and DDE.
    WIRED(cmd_comclose), WIRED(cmd_comopen), WIRED(cmd_comreg), WIRED(cmd_dll), WIRED(cmd_dde),
    WIRED(cmd_ddeserver), WIRED(cmd_speak),
    // Script files and events, the frame's tips and its toolbar.
    WIRED(cmd_alias), WIRED(cmd_load), WIRED(cmd_unload), WIRED(cmd_save), WIRED(cmd_remote), WIRED(cmd_events),
    WIRED(cmd_enable), WIRED(cmd_groups), WIRED(cmd_signal), WIRED(cmd_tip), WIRED(cmd_toolbar),
    // Every part's settings at once.
    WIRED(cmd_saveini),
};
#undef WIRED

ScriptFile *wiring_variables_file()
{
    return remote_find_file_of_type(1);
}

ScriptFile *const *wiring_file_list(int index)
{
    switch (index) {
    case 0: return &alias_files;
    case 1: return &popup_files;
    case 2: return &remote_files;
    default: return nullptr;
    }
}

// A statement that is no command opens the help file it names before anything goes out.
int wiring_send_raw(HWND window, char **words, char *statement, int send_class, int show, ServerConnection *conn)
{
    if (words && words[0] && words[0][0] && help_open_file(words[0], words[1] ? words[1] : ""))
        return 1;
    return irc_send_raw_command(window, words, statement, send_class, show, conn);
}

ScriptHooks wiring_script_hooks()
{
    ScriptHooks h{};
    h.alias_find = alias_find;
    h.alias_generation = alias_index_generation;
    h.file_list = wiring_file_list;
    h.scriptfile_is_valid = scriptfile_is_valid;
    h.variables_file = wiring_variables_file;
    h.event_identifier = event_get_identifier;
    h.custom_identifier = script_call_custom_ident;
    h.editor_on_variables = editor_shows_variables;
    h.event_refuses_dialogs = event_refuses_dialogs;
    h.ask = dlg_ask;
    h.input = idf_input;
    h.send_raw = wiring_send_raw;
    h.run_ended = binvar_end_invocation;
    return h;
}

}  // namespace

void wiring_install_script()
{
    for (const WiredCommand &c : wired_commands)
        script_register_command(c.handler, c.fn);
    ScriptHooks hooks = wiring_script_hooks();
    script_hooks_install(&hooks);
}

const char *wiring_script_empty()
{
    static char name[96];
    if (const char *handler = script_command_unfilled()) {
        std::snprintf(name, sizeof name, "command handler %s", handler);
        return name;
    }
    if (const char *slot = script_hooks_unfilled()) {
        std::snprintf(name, sizeof name, "script_hooks.%s", slot);
        return name;
    }
    return nullptr;
}
