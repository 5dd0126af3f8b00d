// Commands on the program itself, files and folders and other programs: /exit, /flushini,
// /help, /winhelp, /copy, /mkdir, /rmdir, /remove, /rename, /run and /resetidle.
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

// The switch word's index (1 when the first word begins with '-', else 0 for none); *found
// gets a bit for each of the letters the word holds, in their order.
int progcmd_switches(char **w, const char *letters, int *found);

// The parts of a /run line: file, parameters and show mode. 0 with the error code in *error.
struct RunLine {
    char file[1074];
    char params[4200];
    int show_mode;     // 5 normal, 7 minimised without activation, 0 hidden
    int own_folder;    // -p: start in the program's folder
};
int run_parse_line(char **words, RunLine *out, int *error);

int cmd_exit(CommandContext *cmd);
int cmd_flushini(CommandContext *cmd);
int cmd_help(CommandContext *cmd);
int cmd_copy(CommandContext *cmd);
int cmd_mkdir(CommandContext *cmd);
int cmd_remove(CommandContext *cmd);
int cmd_rename(CommandContext *cmd);
int cmd_run(CommandContext *cmd);
int cmd_resetidle(CommandContext *cmd);
