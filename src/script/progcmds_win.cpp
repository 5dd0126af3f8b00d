// The frame, shell and current-folder calls of the program and file commands.
#include <windows.h>
#include <shellapi.h>

#include "core/process.h"
#include "core/text.h"
#include "script/progcmds.h"

namespace {

void progcmds_post_close(int flags)
{
    // The flags travel in wParam for the frame to read. Posting instead of sending lets the
    // running command return before the close is handled.
    PostMessageA(app_frame_hwnd, WM_CLOSE, (WPARAM)flags, 0);
}

intptr_t progcmds_execute(const char *file, const char *params, const char *folder, int show_mode)
{
    // Empty parameters are passed as null. The returned handle is really a number to compare with
    // 32.
    return (intptr_t)ShellExecuteA(app_frame_hwnd, nullptr, file, params && *params ? params : nullptr, folder,
                                   show_mode);
}

int progcmds_has_program(const char *name)
{
    char found[MAX_PATH] = "";
    return (intptr_t)FindExecutableA(name, "\\", found) > 31;
}

int progcmds_get_current_folder(char *out)
{
    DWORD n = GetCurrentDirectoryA(BUF_PATH - 1, out);
    // Zero means failure, and a count beyond the buffer is the size needed, so out then holds no
    // usable path and is emptied.
    if (n == 0 || n >= (DWORD)BUF_PATH - 1) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

int progcmds_set_current_folder(const char *folder)
{
    return SetCurrentDirectoryA(folder) ? 1 : 0;
}

}  // namespace

ProgramCommandOps program_command_system_ops()
{
    return {progcmds_post_close, progcmds_execute, progcmds_has_program, progcmds_get_current_folder,
            progcmds_set_current_folder};
}
