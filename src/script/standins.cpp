// Stand-ins for the script interpreter's services: each answers the neutral value its
// callers accept and notes its call.
#include <cstdio>

#include "core/standin.h"
#include "core/text.h"
#include "script/commands.h"
#include "script/services.h"

uint64_t script_break_tick = 0;
int remote_events_on = 1;

int win_say(HWND window, const char *text, int send_class, ServerConnection *conn)
{
    standin_note("win_say", text);
    return 0;
}

int irc_send_raw_command(HWND window, char **words, char *statement, int send_class, int show,
                         ServerConnection *conn)
{
    standin_note("irc_send_raw_command", words && words[0] ? words[0] : "");
    return script_report_not_available(words && words[0] ? words[0] : "");
}

int cmd_not_available(CommandContext *cmd)
{
    const char *name = cmd && cmd->words && cmd->words[0] ? cmd->words[0] : "";
    standin_note("cmd_not_available", name);
    return script_report_not_available(name);
}
