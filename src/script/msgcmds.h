// Commands that send text and raw lines to a server: typed text, the message commands and
// statements that are no built-in command.
#pragma once

#include "core/wintypes.h"
#include "script/records.h"

struct ServerConnection;

// Sends a line a handler built: cut at its first CR or LF and ended with one LF, so that
// text from outside (an event's words, a socket, a file) can never add a command of its own.
// line is a line buffer (BUF_LINE) and is changed in place. irc_send_line's result.
int script_send_line(char *line, int send_class, ServerConnection *conn);

// What the message commands ask of the window system; tests put in their own.
struct MsgWindowOps {
    void (*activate)(HWND window);
    void (*minimize)(HWND window);
    void (*clear_list)(HWND window);  // empties the window's list box
};
extern MsgWindowOps msg_window_ops;
extern const MsgWindowOps msg_window_ops_system;

int cmd_msg(CommandContext *cmd);
int cmd_notice(CommandContext *cmd);
int cmd_say(CommandContext *cmd);
int cmd_me(CommandContext *cmd);
int cmd_describe(CommandContext *cmd);
int cmd_amsg(CommandContext *cmd);
int cmd_omsg(CommandContext *cmd);
int cmd_ctcp(CommandContext *cmd);
int cmd_ctcpreply(CommandContext *cmd);
int cmd_quote(CommandContext *cmd);
