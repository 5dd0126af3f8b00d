// /speak, /dde and /ddeserver.
#pragma once

struct CommandContext;

// The speech server /speak tries first ("MONOLOG" until "TASSDDE" has answered).
const char *speak_first_server();
void speak_reset();

int cmd_speak(CommandContext *cmd);
int cmd_dde(CommandContext *cmd);
int cmd_ddeserver(CommandContext *cmd);
