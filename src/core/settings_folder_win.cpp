// Windows services behind the settings folder rules.
#include <windows.h>
#include <shlobj.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "core/files.h"
#include "core/settings_folder.h"

namespace {

// The folder and the generated name are joined with nothing between them, so folder must already
// end in '\'.
int win_probe_writable(const char *folder)
{
    char probe[BUF_PATH];
    std::snprintf(probe, sizeof probe, "%s%s", folder, file_temp_name());
    if (!CreateDirectoryA(probe, nullptr))
        return 0;
    // A folder that can be made but not removed also counts as not writable.
    return RemoveDirectoryA(probe) ? 1 : 0;
}

int win_exe_path(char *out)
{
    DWORD n = GetModuleFileNameA(nullptr, out, BUF_PATH_CAP);
    // On a buffer that is too small GetModuleFileNameA cuts the path and returns the buffer size,
    // so a length at the cap means a truncated path and fails like 0.
    if (n == 0 || n >= (DWORD)BUF_PATH_CAP)
        return 0;
    out[n] = 0;
    return 1;
}

int win_special_folder(int which, char *out)
{
    char path[MAX_PATH];
    int csidl = which == 1 ? CSIDL_APPDATA : CSIDL_LOCAL_APPDATA;
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return 0;
    buf_copy(out, BUF_PATH, path);
    return 1;
}

// The shell's folder copy without any user interface.
int win_copy_tree(const char *source_folder, const char *target_folder)
{
    char from[BUF_PATH + 8];
    char to[BUF_PATH + 8];
    // SHFileOperationA reads pFrom and pTo as lists closed by a second zero byte. Clearing the
    // whole buffer and printing at most BUF_PATH bytes leaves the 8 spare bytes zero, which closes
    // each list.
    std::memset(from, 0, sizeof from);
    std::memset(to, 0, sizeof to);
    std::snprintf(from, BUF_PATH, "%s*.*", source_folder);
    std::snprintf(to, BUF_PATH, "%s", target_folder);
    SHFILEOPSTRUCTA op;
    std::memset(&op, 0, sizeof op);
    op.wFunc = FO_COPY;
    op.pFrom = from;
    op.pTo = to;
    op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
    // The call can return 0 although part of the copy was aborted, so both results are checked.
    return SHFileOperationA(&op) == 0 && !op.fAnyOperationsAborted ? 1 : 0;
}

const SettingsFolderSeam win_seam = {win_probe_writable, win_exe_path, win_special_folder, win_copy_tree};

}  // namespace

const SettingsFolderSeam *settings_folder_system_seam() { return &win_seam; }
