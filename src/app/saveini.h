// /saveini and the steps it runs.
#pragma once

struct CommandContext;
struct ServerConnection;

// One step of /saveini, in the order it runs.
struct SaveiniStep {
    const char *name;
    void (*save)(ServerConnection *conn);
};
// The steps and their number.
const SaveiniStep *saveini_steps(int *count);
int cmd_saveini(CommandContext *cmd);
