// Stand-ins for the script interpreter's services: each answers the neutral value its
// callers accept and notes its call.
#include <cstdio>

#include "core/standin.h"
#include "script/services.h"

uint64_t script_break_tick = 0;
int remote_events_on = 1;
int var_timed_count = 0;

void num_format_bytes(double value, char *out, int suffix, int trim, int unit, int plain, int decimals)
{
    standin_called("num_format_bytes");
}

void regex_clear_sets(int free_nodes)
{
    standin_called("regex_clear_sets");
}

int script_get_quoted_param(char **words, int index, char *out, int max_length, int name_value)
{
    standin_called("script_get_quoted_param");
    return -1;
}

void script_join_words(int first, char *text, char **words)
{
    standin_called("script_join_words");
}

int script_report_command_error(HWND window, const char *command, const char *second, int code)
{
    standin_called("script_report_command_error");
    return 0;
}

int script_report_identifier_error(TextLine *token, char *scratch, int code)
{
    standin_called("script_report_identifier_error");
    return 0;
}

int script_run_block(HWND window, TextLine *node, const char *command, const char *args, int mode, ScriptFile *file, ServerConnection *conn)
{
    // Notes the body and its parameters, so that tests of the callers can read them.
    char detail[8600];
    snprintf(detail, sizeof detail, "%d\t%s\t%s", mode, command ? command : "", args ? args : "");
    standin_note("script_run_block", detail);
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

int script_split_ident_args(ServerConnection *conn, TextLine *tokens, TextLine *ident, char *scratch, char *out, int expected)
{
    standin_called("script_split_ident_args");
    return 0;
}

// Answer "script_strip_prefix": 1 reports a "!" in the command prefix.
const char *script_strip_prefix(const char *line, int *bang, int *show)
{
    standin_called("script_strip_prefix");
    if (bang)
        *bang = standin_answer("script_strip_prefix");
    return line;
}

void var_clear_index(int free_nodes)
{
    standin_called("var_clear_index");
}

void var_tick_timed(int expire_all)
{
    standin_called("var_tick_timed");
}
