// Commands on the program itself, files and folders, other programs and DDE: /exit, /saveini,
// /flushini, /help, /winhelp, /copy, /mkdir, /rmdir, /remove, /rename, /run, /resetidle,
// /speak, /dde and /ddeserver.
#pragma once

#include <cstdint>

#include "core/wintypes.h"

struct CommandContext;
struct ServerConnection;

// What the handlers ask of the system; the system's by default, tests replace members.
struct ProgramCommandOps {
    // Posts the close request (flags: 1 no question, 2 start again) to the frame.
    void (*post_close)(int flags);
    // ShellExecute with the default verb: the shell's result (> 32 success).
    intptr_t (*execute)(const char *file, const char *params, const char *folder, int show_mode);
    // 1 when the name has an associated program (FindExecutable answers above 31).
    int (*has_program)(const char *name);
    // The process's current folder into out (a path buffer, '\' separators): 1 ok.
    int (*get_current_folder)(char *out);
    int (*set_current_folder)(const char *folder);
};
extern ProgramCommandOps program_command_ops;
// The system's operations (progcmds_win.cpp; the native build's in progcmds_host.cpp).
ProgramCommandOps program_command_system_ops();

// One step of /saveini, in the order it runs.
struct SaveiniStep {
    const char *name;
    void (*save)(ServerConnection *conn);
};
// The steps and their number.
const SaveiniStep *saveini_steps(int *count);

// The speech server /speak tries first ("MONOLOG" until "TASSDDE" has answered).
const char *speak_first_server();
void speak_reset();

// The parts of a /run line: file, parameters and show mode. 0 with the error code in *error.
struct RunLine {
    char file[1074];
    char params[4200];
    int show_mode;     // 5 normal, 7 minimised without activation, 0 hidden
    int own_folder;    // -p: start in the program's folder
};
int run_parse_line(char **words, RunLine *out, int *error);

int cmd_exit(CommandContext *cmd);
int cmd_saveini(CommandContext *cmd);
int cmd_flushini(CommandContext *cmd);
int cmd_help(CommandContext *cmd);
int cmd_copy(CommandContext *cmd);
int cmd_mkdir(CommandContext *cmd);
int cmd_remove(CommandContext *cmd);
int cmd_rename(CommandContext *cmd);
int cmd_run(CommandContext *cmd);
int cmd_resetidle(CommandContext *cmd);
int cmd_speak(CommandContext *cmd);
int cmd_dde(CommandContext *cmd);
int cmd_ddeserver(CommandContext *cmd);
