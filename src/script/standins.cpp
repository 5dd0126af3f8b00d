// Stand-ins for the script interpreter's services: each answers the neutral value its
// callers accept and notes its call.
#include <cstdio>

#include "core/trace.h"
#include "core/text.h"
#include "script/commands.h"
#include "script/services.h"

uint64_t script_break_tick = 0;
int remote_events_on = 1;

int cmd_not_available(CommandContext *cmd)
{
    const char *name = cmd && cmd->words && cmd->words[0] ? cmd->words[0] : "";
    trace_note("cmd_not_available", name);
    return script_report_not_available(name);
}
