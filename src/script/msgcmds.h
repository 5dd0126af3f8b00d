// Commands that send text and raw lines to a server: typed text, the message commands and
// statements that are no built-in command.
#pragma once

#include "core/wintypes.h"
#include "script/records.h"

struct ServerConnection;

// Empties a window's list box (the links window's before a new LINKS); tests record it.
extern void (*script_clear_list_box)(HWND list);

int cmd_msg(CommandContext *cmd);
int cmd_notice(CommandContext *cmd);
int cmd_say(CommandContext *cmd);
int cmd_me(CommandContext *cmd);
int cmd_describe(CommandContext *cmd);
// /sound: plays a sound file here and asks the target to play it too.
int cmd_sound(CommandContext *cmd);
// /gload ... /gqreq by the selector (1-12); only /gqreq is built.
int cmd_agent(CommandContext *cmd);
int cmd_amsg(CommandContext *cmd);
int cmd_omsg(CommandContext *cmd);
int cmd_ctcp(CommandContext *cmd);
int cmd_ctcpreply(CommandContext *cmd);
int cmd_quote(CommandContext *cmd);
// /vcmd (selector 0), /vcadd (1) and /vcrem (2).
int cmd_vcmd(CommandContext *cmd);
