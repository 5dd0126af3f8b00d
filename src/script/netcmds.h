// Commands that start DCC sessions and set the DCC, proxy, ident and lookup options: /dcc,
// /creq, /sreq, /fsend, /fserve, /pdcc, /firewall, /finger, /dns, /identd and /localinfo.
#pragma once

#include "core/wintypes.h"

struct CommandContext;

// Main-menu command that opens the finger window.
constexpr int MENU_CMD_FINGER = 158;

// What the handlers ask of the system; the system's by default, tests replace members.
struct NetCommandOps {
    void (*menu_command)(int id);
    void (*set_title)(HWND window, const char *title);
};
extern NetCommandOps net_command_ops;
NetCommandOps net_command_system_ops();

int cmd_dcc(CommandContext *cmd);
int cmd_creq(CommandContext *cmd);
int cmd_sreq(CommandContext *cmd);
int cmd_fsend(CommandContext *cmd);
int cmd_fserve(CommandContext *cmd);
int cmd_pdcc(CommandContext *cmd);
int cmd_firewall(CommandContext *cmd);
int cmd_finger(CommandContext *cmd);
int cmd_dns(CommandContext *cmd);
int cmd_identd(CommandContext *cmd);
int cmd_localinfo(CommandContext *cmd);
