/*
 * Answers the portable file, shell, library and drive calls with the ANSI Win32 API. The basic
 * calls turn the system's various failure signs into plain 0 or null, and the listing, long-name,
 * short-name and delete services build on them. Launching goes through a replaceable table of
 * function pointers, current_shell, which starts at the system's own calls. Network drives use a
 * similar table whose functions are resolved at run time through load_system_library; an
 * enumeration has to be opened before it is read, and closed at the end.
 */
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <winnetwk.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstring>

#include "core/files.h"
#include "core/ids.h"
#include "core/process.h"
#include "core/text.h"

int fsys_kind(const char *path)
{
    // A missing entry and one whose attributes can't be read give the same result, 0.
    DWORD attr = GetFileAttributesA(path);
    if (attr == INVALID_FILE_ATTRIBUTES) return 0;
    return (attr & FILE_ATTRIBUTE_DIRECTORY) ? 2 : 1;
}

// Asks in three ways, since a device may refuse one of them: the type of the opened handle, the
// system's table of DOS device names, then the C runtime's mode bits. Any yes is enough.
int fsys_probe_device(const char *name)
{
    HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        DWORD type = GetFileType(h);
        // The type has to be read before the handle is closed; the handle is closed whatever the
        // type was.
        CloseHandle(h);
        if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) return 1;
    }
    char target[BUF_PATH];
    if (QueryDosDeviceA(name, target, sizeof target)) return 1;
    struct _stat64 st;
    if (_stat64(name, &st) == 0 && (st.st_mode & (_S_IFCHR | _S_IFIFO)) && !(st.st_mode & _S_IFREG)) return 1;
    return 0;
}

int fsys_size64(const char *path, uint64_t *size)
{
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER li;
        BOOL ok = GetFileSizeEx(h, &li);
        CloseHandle(h);
        if (ok) {
            *size = (uint64_t)li.QuadPart;
            return 1;
        }
    }
    // A file that refuses to be opened for reading, for example one held without read sharing, may
    // still give its size here. Folders are excluded, and size is left unset on failure.
    struct _stat64 st;
    if (_stat64(path, &st) == 0 && !(st.st_mode & _S_IFDIR)) {
        *size = (uint64_t)st.st_size;
        return 1;
    }
    return 0;
}

uint64_t fsys_disk_space(const char *root, int selector)
{
    ULARGE_INTEGER free_to_caller, total, total_free;
    if (GetDiskFreeSpaceExA(root, &free_to_caller, &total, &total_free))
        return selector == 0 ? free_to_caller.QuadPart : total.QuadPart;
    // The older call counts in clusters: 8 sectors of 512 bytes and 1000 clusters give 4,096,000
    // bytes. The cast comes first so that the whole product is computed in 64 bits.
    DWORD sectors, bytes, free_clusters, clusters;
    if (!GetDiskFreeSpaceA(root, &sectors, &bytes, &free_clusters, &clusters)) return 0;
    return (uint64_t)sectors * bytes * (selector == 0 ? free_clusters : clusters);
}

int fsys_rename(const char *from, const char *to)
{
    // MoveFileA fails when the target exists, so a rename never overwrites a file; a caller that
    // wants to replace one must clear the name first.
    return MoveFileA(from, to) ? 1 : 0;
}

int fsys_remove(const char *path)
{
    return DeleteFileA(path) ? 1 : 0;
}

int fsys_mkdir(const char *path)
{
    return CreateDirectoryA(path, nullptr) ? 1 : 0;
}

int fsys_rmdir(const char *path)
{
    return RemoveDirectoryA(path) ? 1 : 0;
}

// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileA open a folder, so folders have an identity
// too. Compare volume and index together: an index is unique only within its volume.
int fsys_identity(const char *path, FsysIdentity *out)
{
    // Attributes only and every sharing mode: a file another program holds open still answers.
    HANDLE h = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info;
    BOOL ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok)
        return 0;
    out->volume = info.dwVolumeSerialNumber;
    out->index = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    return 1;
}

FILE *fsys_create_new(const char *path)
{
    // _O_EXCL makes the existence test and the creation one step, so two programs trying the same
    // name can't both succeed. _O_BINARY keeps line ends as written.
    int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    FILE *f = _fdopen(fd, "wb");
    // On success the stream owns the descriptor and fclose ends both. On failure it is closed
    // first, because the open file would block the delete; the file is this call's own, so
    // removing it loses nothing.
    if (!f) {
        _close(fd);
        DeleteFileA(path);
    }
    return f;
}

int fsys_truncate(const char *path, uint64_t size)
{
    // Write sharing is granted so that this open can succeed beside a handle that is already
    // writing, if that handle shares writing as well.
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)size;
    // The end of the file is set at the current position, so the seek must come first. A size
    // beyond the present end would lengthen the file.
    BOOL ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    return ok ? 1 : 0;
}

unsigned fsys_process_id()
{
    return (unsigned)GetCurrentProcessId();
}

int fsys_exe_folder(char *out, int size)
{
    char path[MAX_PATH * 4] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path - 1);
    // A name that fills the buffer may have been cut, so it counts as a failure rather than
    // yielding a wrong folder.
    if (n == 0 || n >= sizeof path - 1) return 0;
    char *slash = strrchr(path, '\\');
    if (!slash) return 0;
    slash[1] = 0;
    buf_copy(out, size, path);
    return 1;
}

static uint64_t filetime64(const FILETIME &t)
{
    return ((uint64_t)t.dwHighDateTime << 32) | t.dwLowDateTime;
}

// Folder and pattern are joined as they are, so folder needs its trailing '\': "C:\logs\" and
// "*.txt" give "C:\logs\*.txt". The time passed to fn is the raw 64-bit file time in
// 100-nanosecond steps, not seconds since 1970.
void fsys_list(const char *folder, const char *pattern, FsysListFn fn, void *ctx)
{
    char spec[BUF_PATH + 300];
    buf_copy(spec, folder);
    buf_append(spec, pattern);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(spec, &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if (!strcmp(fd.cFileName, ".") || !strcmp(fd.cFileName, "..")) continue;
        if (!fn(fd.cFileName, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0, filetime64(fd.ftLastWriteTime),
                ctx))
            break;
    } while (FindNextFileA(h, &fd));
    // Reached both at the end of the list and when fn stops it, so the search handle is released
    // either way.
    FindClose(h);
}

// The system's listing gives each entry's kind and time together.
void fsys_list_kinds(const char *folder, const char *pattern, FsysListFn fn, void *ctx)
{
    fsys_list(folder, pattern, fn, ctx);
}

int file_delete_or_recycle(const char *path, int mode)
{
    if (mode == 0) return file_delete_via_rename(path) == 0;
    if (!path || !*path) return 0;
    // The shell takes a list of names ending in two NULs. A longer path is refused, not
    // cut: the cut name could be another file's.
    char from[BUF_PATH + 2] = {};
    size_t len = strlen(path);
    // The zeroed buffer has two bytes more than BUF_PATH, so even a path of exactly BUF_PATH
    // characters keeps both ending NULs.
    if (len > (size_t)BUF_PATH) return 0;
    memcpy(from, path, len);
    SHFILEOPSTRUCTA op = {};
    op.hwnd = app_frame_window();
    op.wFunc = FO_DELETE;
    op.pFrom = from;
    op.fFlags = FOF_ALLOWUNDO;
    if (mode == 1) op.fFlags |= FOF_NOCONFIRMATION | FOF_SILENT;
    // A user who declines the confirmation can leave the result at 0 with the abort flag set, so
    // both are checked.
    return SHFileOperationA(&op) == 0 && !op.fAnyOperationsAborted;
}

static void add_slash_if_folder(char *path)
{
    if (fsys_kind(path) == 2) path_add_trailing_slash(path);
}

// The shell parses the name into an item list and writes that back as a path, which brings out the
// long names. The path must fit in MAX_PATH wide characters including its NUL; on any failure it
// stays unchanged.
int path_get_long(char *path)
{
    if (!path || !*path) return 0;
    WCHAR wide[MAX_PATH + 1] = {};
    if (!MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH)) return 0;
    IShellFolder *desktop = nullptr;
    if (FAILED(SHGetDesktopFolder(&desktop)) || !desktop) return 0;
    LPITEMIDLIST pidl = nullptr;
    ULONG eaten = 0;
    int ok = 0;
    if (SUCCEEDED(desktop->ParseDisplayName(nullptr, nullptr, wide, &eaten, &pidl, nullptr)) && pidl) {
        char out[MAX_PATH * 2] = {};
        if (SHGetPathFromIDListA(pidl, out) && out[0]) {
            buf_copy(path, BUF_PATH, out);
            ok = 1;
        }
        // The item list belongs to the caller and must go back to the shell's allocator, whether
        // or not a path came out of it.
        IMalloc *malloc_if = nullptr;
        if (SUCCEEDED(SHGetMalloc(&malloc_if)) && malloc_if) {
            malloc_if->Free(pidl);
            malloc_if->Release();
        }
    }
    desktop->Release();
    if (ok) add_slash_if_folder(path);
    return ok;
}

int path_get_short(char *path)
{
    if (!path || !*path) return 0;
    char out[BUF_PATH] = {};
    DWORD n = GetShortPathNameA(path, out, BUF_PATH_CAP);
    // When the buffer is too small the call returns the size it needs, so only a smaller result
    // means that out was filled.
    if (n > 0 && n < (DWORD)BUF_PATH_CAP) {
        buf_copy(path, BUF_PATH, out);
        add_slash_if_folder(path);
        return 1;
    }
    // No 8.3 service: take the short name the listing gives for the last component.
    char work[BUF_PATH];
    buf_copy(work, path);
    path_trim_trailing(work);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(work, &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    FindClose(h);
    // An entry without a separate short name leaves this field empty; the call then fails with
    // path unchanged.
    if (!fd.cAlternateFileName[0]) return 0;
    // Only the last component is replaced: "C:\Long Folder\Long file.txt" may become "C:\Long
    // Folder\LONGFI~1.TXT", with the folder still in its long form.
    char *slash = strrchr(work, '\\');
    if (slash)
        slash[1] = 0;
    else
        work[0] = 0;
    buf_append(work, fd.cAlternateFileName);
    buf_copy(path, BUF_PATH, work);
    add_slash_if_folder(path);
    return 1;
}

static intptr_t system_execute(const char *verb, const char *file, const char *params, const char *folder)
{
    return (intptr_t)ShellExecuteA(app_frame_window(), verb, file, params, folder, SW_SHOWNORMAL);
}

// With a process pointer the caller receives the handle and must close it; without one it is
// closed here. The handle can be null even on success, when the shell started no new process.
static int system_execute_ex(const char *verb, const char *file, const char *params, const char *folder,
                             HANDLE *process)
{
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.hwnd = app_frame_window();
    info.lpVerb = verb;
    info.lpFile = file;
    info.lpParameters = params;
    info.lpDirectory = folder;
    info.nShow = SW_SHOWNORMAL;
    BOOL ok = ShellExecuteExA(&info);
    if (process) *process = ok ? info.hProcess : nullptr;
    if (ok && !process && info.hProcess) CloseHandle(info.hProcess);
    return ok ? 1 : 0;
}

static unsigned system_run(const char *command)
{
    return WinExec(command, SW_SHOWNORMAL);
}

static const ShellSeam system_shell = {system_execute, system_execute_ex, system_run};
// Never null, so callers can use the table without a test. The pointer itself is kept, not a copy,
// so an installed table must outlive its use.
static const ShellSeam *current_shell = &system_shell;

void shell_set_seam(const ShellSeam *seam)
{
    current_shell = seam ? seam : &system_shell;
}

const ShellSeam *shell_seam()
{
    return current_shell;
}

void library_secure_search_path()
{
    // This setting holds for the whole process and affects only later loads, so it belongs before
    // them.
    SetDllDirectoryA("");
}

HMODULE load_system_library(const char *name)
{
    // Only a bare file name is accepted; a separator could lead out of the system folder.
    if (!name || !*name || strchr(name, '\\') || strchr(name, '/')) return nullptr;
    char path[MAX_PATH * 2] = {};
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    buf_append(path, "\\");
    buf_append(path, name);
    // With a full path, this flag starts the search for the library's own dependencies in the
    // library's folder instead of the program's.
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

static int64_t files_win_time(const FILETIME &ft)
{
    // The quotient is made signed before the subtraction, so times before 1970 come out negative.
    // For example, 116444736010000000 steps give 11644473601 seconds, and the result is 1.
    ULARGE_INTEGER u;
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    // 100-nanosecond steps since 1601 to seconds since 1970.
    return (int64_t)(u.QuadPart / 10000000ULL) - 11644473600LL;
}

int fsys_file_info(const char *path, FsysFileInfo *out)
{
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &d))
        return 0;
    out->atime = files_win_time(d.ftLastAccessTime);
    out->mtime = files_win_time(d.ftLastWriteTime);
    // ctime is the creation time here, while the POSIX st_ctime is the last status change.
    out->ctime = files_win_time(d.ftCreationTime);
    out->attributes = d.dwFileAttributes;
    return 1;
}

int fsys_drive_roots(char *out, int size)
{
    DWORD n = GetLogicalDriveStringsA((DWORD)size, out);
    // A result not below size means the list did not fit; out is then made an empty list, so
    // walking it stops at once.
    if (n == 0 || (int)n >= size) {
        if (size > 1)
            out[0] = out[1] = 0;
        return 0;
    }
    int count = 0;
    // Steps over each root and its NUL to the empty string that ends the list: "C:\" and "D:\"
    // take 4 bytes each and give 2.
    for (const char *p = out; *p; p += strlen(p) + 1)
        count++;
    return count;
}

int fsys_drive_type(const char *root)
{
    // A null root makes the system use the root of the current drive.
    return (int)GetDriveTypeA(root && *root ? root : nullptr);
}

int fsys_volume_label(const char *root, char *out, int size)
{
    // Set first so that out is a valid empty string if the label can't be read.
    out[0] = 0;
    return GetVolumeInformationA(root && *root ? root : nullptr, out, (DWORD)size, nullptr, nullptr, nullptr,
                                 nullptr, 0) != 0;
}

// ---- Network drives ----------------------------------------------------------------------------

namespace {

typedef DWORD(WINAPI *WNetOpenEnumFn)(DWORD, DWORD, DWORD, LPNETRESOURCEA, LPHANDLE);
typedef DWORD(WINAPI *WNetEnumResourceFn)(HANDLE, LPDWORD, LPVOID, LPDWORD);
typedef DWORD(WINAPI *WNetCloseEnumFn)(HANDLE);

struct WnetCalls {
    WNetOpenEnumFn open;
    WNetEnumResourceFn read;
    WNetCloseEnumFn close;
};

// The WNet calls, looked up once in the system's library.
const WnetCalls *files_win_wnet()
{
    static WnetCalls calls;
    static int looked = 0;
    if (!looked) {
        // Set before the attempt, so a failed lookup is remembered and not retried.
        looked = 1;
        if (HMODULE m = load_system_library("mpr.dll")) {
            calls.open = (WNetOpenEnumFn)(void *)GetProcAddress(m, "WNetOpenEnumA");
            calls.read = (WNetEnumResourceFn)(void *)GetProcAddress(m, "WNetEnumResourceA");
            calls.close = (WNetCloseEnumFn)(void *)GetProcAddress(m, "WNetCloseEnum");
        }
    }
    // All three or none: an enumeration is never started that could not be read or closed.
    return calls.open && calls.read && calls.close ? &calls : nullptr;
}

int files_win_net_open(void **handle)
{
    const WnetCalls *w = files_win_wnet();
    HANDLE h = nullptr;
    // Handle is set only on success. Since this succeeds only with a full set of calls, the read
    // and close functions use the table without testing it for null.
    if (!w || w->open(RESOURCE_CONNECTED, RESOURCETYPE_DISK, 0, nullptr, &h) != NO_ERROR)
        return 0;
    *handle = h;
    return 1;
}

unsigned long files_win_net_read(void *handle, unsigned long *count, void *buffer, unsigned long *size)
{
    DWORD n = (DWORD)*count, bytes = (DWORD)*size;
    // Count and size go both ways and are copied back whatever the result, because a more-data
    // answer reports the needed size through them.
    DWORD r = files_win_wnet()->read((HANDLE)handle, &n, buffer, &bytes);
    *count = n;
    *size = bytes;
    return r;
}

void files_win_net_entry(const void *buffer, unsigned long i, const char **local, const char **remote)
{
    // The names point into the buffer, so they last only until it is refilled or freed. A
    // connection without a drive letter has a null local name.
    const NETRESOURCEA *e = static_cast<const NETRESOURCEA *>(buffer) + i;
    *local = e->lpLocalName;
    *remote = e->lpRemoteName;
}

void files_win_net_close(void *handle)
{
    files_win_wnet()->close((HANDLE)handle);
}

}  // namespace

const FsysNetSeam *fsys_net_system_seam()
{
    static const FsysNetSeam seam = {files_win_net_open, files_win_net_read, files_win_net_entry,
                                     files_win_net_close};
    return &seam;
}
