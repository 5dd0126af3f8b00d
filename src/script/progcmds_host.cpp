// The native build starts no programs and has no frame; its current folder is the process's.
#ifndef _WIN32

#include <unistd.h>

#include "core/text.h"
#include "script/progcmds.h"

namespace {

void progcmds_host_post_close(int) {}

intptr_t progcmds_host_execute(const char *, const char *, const char *, int)
{
    return 2;  // file not found
}

int progcmds_host_has_program(const char *)
{
    return 0;
}

int progcmds_host_get_current_folder(char *out)
{
    if (!getcwd(out, BUF_PATH - 1)) {
        out[0] = 0;
        return 0;
    }
    for (char *p = out; *p; p++)
        if (*p == '/')
            *p = '\\';
    return 1;
}

int progcmds_host_set_current_folder(const char *folder)
{
    char path[BUF_PATH];
    buf_copy(path, BUF_PATH, folder);
    for (char *p = path; *p; p++)
        if (*p == '\\')
            *p = '/';
    return chdir(path) == 0;
}

}  // namespace

ProgramCommandOps program_command_system_ops()
{
    return {progcmds_host_post_close, progcmds_host_execute, progcmds_host_has_program,
            progcmds_host_get_current_folder, progcmds_host_set_current_folder};
}

#endif
