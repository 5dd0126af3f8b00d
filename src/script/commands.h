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
// Gives every row whose handler is named so the handler: those of the folders above the
// interpreter are registered this way at start-up. 0 when no row names that handler (or fn
// is null): nothing changes.
int script_register_command(const char *handler, CommandHandler fn);
// Takes the handler from its rows again: 1, or 0 when no row held it.
int script_unregister_command(const char *handler);
// The handler name of the first row that has no handler yet, or null when every row has one.
const char *script_command_unfilled();

// Handlers of the table.
int cmd_return(CommandContext *cmd);
int cmd_font_entry(CommandContext *cmd);
int cmd_cnick_entry(CommandContext *cmd);
int cmd_set(CommandContext *cmd);
// What cmd_set does with the words "set -l name value" splits into, for a value with no blank
// at either end and none doubled (each blank then parts two of its words). 1 done, -1 not
// done and nothing changed: the command is to run in full.
struct VarSlot;
int cmd_set_local_value(HWND window, const char *name, const char *value, char *work, TextLine *locals,
                        VarSlot *slot);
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
int cmd_join(CommandContext *cmd);
int cmd_part(CommandContext *cmd);
int cmd_partall(CommandContext *cmd);
int cmd_quit(CommandContext *cmd);
int cmd_disconnect(CommandContext *cmd);
int cmd_nick(CommandContext *cmd);
int cmd_list(CommandContext *cmd);
int cmd_fullname(CommandContext *cmd);
int cmd_ban(CommandContext *cmd);
int cmd_pop(CommandContext *cmd);
int cmd_updatenl(CommandContext *cmd);
int cmd_server(CommandContext *cmd);
// /scon (selector 0) and /scid (1): switch the running script's connection, or run a command
// in one or every connection.
int cmd_scon_scid(CommandContext *cmd);
// Sends a command's protocol line built from the format (through irc_send_line: one line,
// cut at its first CR or LF). A line too long for the server is refused: nothing is sent
// and "line too long" is reported for the command; 0 then, else 1.
int script_send_line(const char *command, ServerConnection *conn, int send_class, const char *format, ...);
// Brings a window forward: 0 activate, 1 minimise, 2 activate maximised; tests record it.
extern void (*script_bring_forward)(HWND window, int how);
// User-list commands.
int cmd_ignore(CommandContext *cmd);
int cmd_aop(CommandContext *cmd);
int cmd_avoice(CommandContext *cmd);
int cmd_protect(CommandContext *cmd);
int cmd_auser(CommandContext *cmd);
int cmd_ruser(CommandContext *cmd);
int cmd_rlevel(CommandContext *cmd);
int cmd_ulist(CommandContext *cmd);
int cmd_flush(CommandContext *cmd);
int cmd_dlevel(CommandContext *cmd);
int cmd_uwho(CommandContext *cmd);
int cmd_ial(CommandContext *cmd);
int cmd_notify(CommandContext *cmd);
// IRC behaviour switches.
int cmd_ajinvite(CommandContext *cmd);
int cmd_ctcps(CommandContext *cmd);
int cmd_perform(CommandContext *cmd);
int cmd_autojoin(CommandContext *cmd);
int cmd_flood(CommandContext *cmd);
int cmd_debug(CommandContext *cmd);
// The handler of a command this build cannot run (a window command in the native build, an
// agent action the system lacks, an executor word met out of place): reports the command as
// not available and notes it in the test trace.
int cmd_not_available(CommandContext *cmd);
