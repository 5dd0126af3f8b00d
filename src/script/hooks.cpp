// The services of the rooms above the interpreter come in through one record, filled by the
// program's start-up wiring; the interpreter fills only the slots it serves itself.
#include "core/sysutil.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"

// Keeps two records of function pointers: system_hooks, the program's own set, and script_hooks,
// the live set. Both start with the same four built-in slots, and script_hooks_install adds or
// replaces slots in both, while sparing a live slot that has been overridden. A reset copies the
// program's set over the live one, so overrides last until then. The remaining functions inspect
// the live record, to find an empty slot or to tell whether an override is in place.
static int run_handler(const CommandEntry *entry, CommandContext *cmd)
{
    return entry->fn(cmd);
}

// The braces zero the record first, so a slot not set here is null, which is how the install and
// the unfilled check recognise it as empty.
static ScriptHooks system_hooks = [] {
    ScriptHooks h{};
    h.win_say = win_say;
    h.send_raw = irc_send_raw_command;
    h.run_handler = run_handler;
    h.break_pressed = input_break_pressed;
    return h;
}();

// Must stay below system_hooks: within one file, initialisation follows the order of definition,
// and this copies the finished record.
ScriptHooks script_hooks = system_hooks;

// A slot of the record given replaces the program's own, and the live one where it still
// holds the program's own: a test's own hook outlives another install.
template <typename Slot> static void install_slot(Slot &own, Slot &live, Slot given)
{
    // A null slot means "leave as is", so a partly filled record can be installed without wiping
    // the built-in slots.
    if (!given)
        return;
    // This comparison has to come before own is overwritten; afterwards a live slot still holding
    // the old function would look like an override and keep it.
    if (!live || live == own)
        live = given;
    own = given;
}

void script_hooks_install(const ScriptHooks *system)
{
    ScriptHooks &o = system_hooks, &l = script_hooks;
    const ScriptHooks &g = *system;
    install_slot(o.alias_find, l.alias_find, g.alias_find);
    install_slot(o.alias_generation, l.alias_generation, g.alias_generation);
    install_slot(o.file_list, l.file_list, g.file_list);
    install_slot(o.scriptfile_is_valid, l.scriptfile_is_valid, g.scriptfile_is_valid);
    install_slot(o.variables_file, l.variables_file, g.variables_file);
    install_slot(o.win_say, l.win_say, g.win_say);
    install_slot(o.send_raw, l.send_raw, g.send_raw);
    install_slot(o.event_identifier, l.event_identifier, g.event_identifier);
    install_slot(o.custom_identifier, l.custom_identifier, g.custom_identifier);
    install_slot(o.editor_on_variables, l.editor_on_variables, g.editor_on_variables);
    install_slot(o.run_handler, l.run_handler, g.run_handler);
    install_slot(o.event_refuses_dialogs, l.event_refuses_dialogs, g.event_refuses_dialogs);
    install_slot(o.ask, l.ask, g.ask);
    install_slot(o.input, l.input, g.input);
    install_slot(o.break_pressed, l.break_pressed, g.break_pressed);
    install_slot(o.run_ended, l.run_ended, g.run_ended);
}

// Gives the name of the first empty live slot in the order tested, or null when every slot tested
// is filled. A new slot needs a line both here and in the install.
const char *script_hooks_unfilled()
{
    const ScriptHooks &h = script_hooks;
    if (!h.alias_find) return "alias_find";
    if (!h.alias_generation) return "alias_generation";
    if (!h.file_list) return "file_list";
    if (!h.scriptfile_is_valid) return "scriptfile_is_valid";
    if (!h.variables_file) return "variables_file";
    if (!h.win_say) return "win_say";
    if (!h.send_raw) return "send_raw";
    if (!h.event_identifier) return "event_identifier";
    if (!h.custom_identifier) return "custom_identifier";
    if (!h.editor_on_variables) return "editor_on_variables";
    if (!h.run_handler) return "run_handler";
    if (!h.event_refuses_dialogs) return "event_refuses_dialogs";
    if (!h.ask) return "ask";
    if (!h.input) return "input";
    if (!h.break_pressed) return "break_pressed";
    if (!h.run_ended) return "run_ended";
    return nullptr;
}

void script_hooks_reset()
{
    script_hooks = system_hooks;
}

int script_hooks_own_alias_find()
{
    // Two empty slots would compare equal, so the null test keeps an unfilled slot from counting
    // as the program's own.
    return script_hooks.alias_find && script_hooks.alias_find == system_hooks.alias_find;
}

int script_hooks_own_handler_call()
{
    // Compares with the built-in function rather than with system_hooks, so a handler put in by an
    // install also gives 0.
    return script_hooks.run_handler == run_handler;
}
