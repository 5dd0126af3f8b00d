#include "dialogs/services.h"
#include "core/sysutil.h"
#include "events/services.h"
#include "identifiers/services.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"

static ScriptFile *variables_file()
{
    return remote_find_file_of_type(1);
}

static int run_handler(const CommandEntry *entry, CommandContext *cmd)
{
    return entry->fn(cmd);
}

static const ScriptHooks system_hooks = {
    alias_find, scriptfile_is_valid, variables_file, win_say, irc_send_raw_command,
    event_get_identifier, script_call_custom_ident, editor_shows_variables, run_handler,
    event_refuses_dialogs, dlg_ask, idf_input, input_break_pressed,
};

ScriptHooks script_hooks = system_hooks;

void script_hooks_reset()
{
    script_hooks = system_hooks;
}

int script_hooks_own_handler_call()
{
    return script_hooks.run_handler == run_handler;
}
