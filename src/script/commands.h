// The built-in command table.
#pragma once

#include "script/records.h"

enum { CMD_PREFIX = 1, CMD_EXECUTOR = 2 };

struct CommandEntry {
    const char *name;
    const char *handler;  // the handler's name, shared by the names it serves; null: the executor's own
    CommandHandler fn;
    int selector;
    int flags;
};

// The entry of a command name (any case), or null for a raw server command.
const CommandEntry *script_find_command_entry(const char *name);
int script_command_table_size();
const CommandEntry *script_command_table_entry(int index);

// Handlers of the table.
int cmd_return(CommandContext *cmd);
int cmd_font_entry(CommandContext *cmd);
int cmd_set(CommandContext *cmd);
int cmd_inc(CommandContext *cmd);
int cmd_unset(CommandContext *cmd);
int cmd_echo(CommandContext *cmd);
int cmd_linesep(CommandContext *cmd);
int cmd_ebeeps(CommandContext *cmd);
int cmd_dqwindow(CommandContext *cmd);
int cmd_beep(CommandContext *cmd);
int cmd_editbox(CommandContext *cmd);
int cmd_flash(CommandContext *cmd);
int cmd_findtext(CommandContext *cmd);
// The DCC chat named "=nick" (echo.cpp): the running event's when it matches, else the first.
struct DccChatSession;
DccChatSession *script_find_chat(CommandContext *cmd, const char *word);
int cmd_signal(CommandContext *cmd);
// Every handler that is not built: reports the command as not available.
int cmd_not_available(CommandContext *cmd);
