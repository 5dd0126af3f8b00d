// Stand-ins for the script interpreter's services: each answers the neutral value its
// callers accept and notes its call.
#include <cstdio>

#include "core/standin.h"
#include "core/text.h"
#include "script/services.h"

uint64_t script_break_tick = 0;
int remote_events_on = 1;

void regex_clear_sets(int free_nodes)
{
    standin_called("regex_clear_sets");
}




int script_run_block(HWND window, TextLine *node, const char *command, const char *args, int mode, ScriptFile *file, ServerConnection *conn)
{
    standin_called("script_run_block");
    return 0;
}

int script_run_command(HWND window, const char *command, const char *args, int mode, EventContext *context, ScriptFile *file, ServerConnection *conn)
{
    // Notes what it was given, so that tests of the callers can read the line and its mode.
    char detail[4300];
    snprintf(detail, sizeof detail, "%d\t%llu\t%s", mode, (unsigned long long)(uintptr_t)window,
             command ? command : "");
    standin_note("script_run_command", detail);
    return 0;
}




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
