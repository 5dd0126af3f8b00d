// File-system services: full paths from user-given names (relative to the settings
// folder), safe file names, DOS device names, existence and size tests, temporary names,
// deleting, long and short path forms, handing files to the shell, system libraries.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/text.h"
#include "core/wintypes.h"

struct ServerConnection;

constexpr int FILE_EXISTS_FILE = 1;
constexpr int FILE_EXISTS_FOLDER = 2;

// Flags of shell_open_path, tried in the order 8, 4, 2, 1.
constexpr int SHELL_OPEN_EDITOR = 1;   // notepad, or write for large files
constexpr int SHELL_OPEN_DEFAULT = 2;  // the associated program
constexpr int SHELL_OPEN_SELECT = 4;   // the file selected in its folder
constexpr int SHELL_OPEN_EXPLORE = 8;  // the folder in the explorer view

// Files of at least this size go to write.exe instead of notepad.
constexpr int64_t SHELL_LARGE_TEXT_FILE = 60000;

// Makes a window or nick name usable as a file name, in place: trailing dots and blanks go
// (nothing left gives "_"), a leading '.' becomes '_', a channel keeps its prefix, and
// characters the file system refuses become '_' (under the 4DOS command interpreter every
// character but letters and digits).
void path_sanitize_filename(char *name, ServerConnection *conn);

// A relative path (no ':' and not \\...) gets the settings folder in front; '/' becomes
// '\'. path is a path buffer (1074 bytes). Returns path.
char *path_make_absolute(char *path);
// The same against the folder of the program file.
char *path_make_absolute_exe(char *path);
// The program file's folder with a trailing '\' (empty when unknown).
const char *path_exe_folder();

// Full path of path into out (a path buffer): 1, or 0 for an empty path.
int path_full(const char *path, char *out);
// As path_full, but 0 when the path has neither a file name nor an extension.
int path_full_file(const char *path, char *out);
// The folder part of a path with its last '\' or '/' into out (a path buffer); empty when none.
void path_folder_of(const char *path, char *out);
// The file name part of a path: what follows its last '\' or '/', or a drive's colon.
const char *path_name_part(const char *path);
// Folds the "." and ".." parts of a path in place, as the system reads them; ".." never
// climbs above the drive, share or leading '\'. A relative path keeps the ".." it cannot fold.
void path_fold_dots(char *path);

// The next temporary name "quib<n>.tm_" (static buffer). The numbers start from the process
// id, so two instances sharing a folder seldom meet; a name is only a candidate, which
// file_create_temp_beside makes exclusively.
const char *file_temp_name();
// Creates a new temporary file in the folder of target for writing (binary): the stream, with
// its full name in temp (a path buffer). Never opens a file that already exists; null when no
// new name could be made.
FILE *file_create_temp_beside(const char *target, char *temp);

// Writing a user's file so that a failed write keeps what was on disk. A rewrite goes into a
// new temporary file beside the target, which replaces the target only when every write
// succeeded; an append remembers the old length and cuts the file back to it on failure (a
// file it created is removed again).
struct FileSave {
    FILE *f;
    int append;
    int existed;
    uint64_t old_size;
    char target[BUF_PATH];
    char temp[BUF_PATH];
};
// The stream to write to, or null when nothing could be opened (target untouched).
FILE *file_save_open(FileSave *save, const char *target, int append);
// Ends the write; ok 0 says a write already failed. 1 when the target now holds everything
// written; 0 when it holds what it held before.
int file_save_close(FileSave *save, int ok);

// Size of a file: non-zero when read; on failure the size is 0.
int file_size64(const char *path, uint32_t *low, uint32_t *high);
// Bytes free to the caller (selector 0) or in total (1) on the disk of root; 0 on error.
uint64_t disk_space(const char *root, int selector);

// 1 when the path's base name is a DOS device (con, nul, com1, ...).
int file_is_device(const char *path);
// Changes a device name once (con.log -> co_.log, con -> con_): 1 when the name is safe,
// 0 when it is still a device. name is a path buffer (1074 bytes); one already full is
// left a device.
int file_avoid_device(char *name);
// 1 when the path names an existing file (flag 1) or folder (flag 2). Wildcards and
// device names never exist.
int file_exists(const char *path, int flags);

// Deletes through a rename to a temporary name, so that a file open elsewhere keeps its
// name: 0 deleted, 1 not deleted.
int file_delete_via_rename(const char *path);
// mode 0 deletes as above; 1 to the recycle bin silently; other modes with the shell's
// confirmation. 1 when done and not aborted.
int file_delete_or_recycle(const char *path, int mode);

// Long and short (8.3) forms of a path, in place; folders get a trailing '\'.
int path_get_long(char *path);
int path_get_short(char *path);

// Hands a path to the shell by the first of the flagged methods that works: 1 or 0.
int shell_open_path(const char *path, int flags);

// The shell calls behind shell_open_path and shell_execute. Tests install a recording
// seam; nothing is then launched.
struct ShellSeam {
    // ShellExecute: verb null for the default; the result is the shell's (> 32 success).
    intptr_t (*execute)(const char *verb, const char *file, const char *params, const char *folder);
    // ShellExecuteEx keeping the process handle: 1 ok, 0 failure.
    int (*execute_ex)(const char *verb, const char *file, const char *params, const char *folder,
                      HANDLE *process);
    // WinExec of a command line: its result (>= 32 success).
    unsigned (*run)(const char *command);
};
// Null restores the system's calls.
void shell_set_seam(const ShellSeam *seam);
const ShellSeam *shell_seam();

// Library loading: no DLLs from the current folder, and system libraries only from the
// system folder (never the program or settings folder).
void library_secure_search_path();
HMODULE load_system_library(const char *name);

// Platform primitives under the services above (Win32 or POSIX). Paths use '\'.
int fsys_kind(const char *path);                    // 0 none, 1 file, 2 folder
int fsys_probe_device(const char *name);            // the system calls the name a device
int fsys_size64(const char *path, uint64_t *size);  // 1 ok
uint64_t fsys_disk_space(const char *root, int selector);
int fsys_rename(const char *from, const char *to);  // 1 ok
int fsys_remove(const char *path);                  // 1 ok
int fsys_mkdir(const char *path);                   // 1 ok
int fsys_rmdir(const char *path);                   // 1 ok: an empty folder removed
int fsys_exe_folder(char *out, int size);           // 1 ok, with a trailing '\'
// Which file a path names: volume serial and file index (device and inode natively). 1 read,
// 0 when the path names nothing that can be opened.
struct FsysIdentity {
    uint64_t volume, index;
};
int fsys_identity(const char *path, FsysIdentity *out);
FILE *fsys_create_new(const char *path);             // "wb" on a file made now; null if it exists
int fsys_truncate(const char *path, uint64_t size);  // 1 ok
unsigned fsys_process_id();
// Times (seconds since 1970) and the system's attribute bits of a file or folder: 1 read.
struct FsysFileInfo {
    int64_t atime, mtime, ctime;
    uint32_t attributes;
};
int fsys_file_info(const char *path, FsysFileInfo *out);
// The drives' roots ("C:\") one after another, each ended by a NUL; the number of drives.
int fsys_drive_roots(char *out, int size);
// The system's drive type of a root (0 unknown, 1 no such root, 2 removable, 3 fixed,
// 4 remote, 5 cdrom, 6 ramdisk), and its volume label (1 read).
int fsys_drive_type(const char *root);
int fsys_volume_label(const char *root, char *out, int size);
// Calls fn for each entry of folder matching pattern ('.' and '..' left out) in the
// order the system lists them; fn returns 0 to stop.
typedef int (*FsysListFn)(const char *name, int is_folder, uint64_t write_time, void *ctx);
void fsys_list(const char *folder, const char *pattern, FsysListFn fn, void *ctx);
// The same for callers that want names and kinds alone: write_time may be 0. Natively an entry
// the directory types is taken as listed, without a stat; it may be gone by the time fn sees it.
void fsys_list_kinds(const char *folder, const char *pattern, FsysListFn fn, void *ctx);
#ifndef _WIN32
// Natively, each entry's type (a dirent's d_type) as the directory gave it, before the listing
// looks at it. Tests put a hook here that makes a type unknown or removes the entry meanwhile.
extern unsigned char (*fsys_entry_type_hook)(const char *folder, const char *name, unsigned char type);
#endif

// The connected network drives, as the system enumerates them (WNet), under
// path_drive_to_unc. Tests put their own in place; null restores the system's.
struct FsysNetSeam {
    int (*open)(void **handle);  // 1 with an enumeration of the connected disk resources
    // One batch of entries into buffer (count asks for as many as fit): 0 with the count
    // read, FSYS_NET_MORE_DATA with size set to what the next entry needs; anything else ends
    // the list.
    unsigned long (*read)(void *handle, unsigned long *count, void *buffer, unsigned long *size);
    // The local and remote names of entry i of a filled buffer (null when missing).
    void (*entry)(const void *buffer, unsigned long i, const char **local, const char **remote);
    void (*close)(void *handle);
};
constexpr unsigned long FSYS_NET_MORE_DATA = 234;
void fsys_set_net_seam(const FsysNetSeam *seam);
const FsysNetSeam *fsys_net_system_seam();
// A path on a connected network drive as the network path of its share followed by the
// rest of the path ("Z:\a" -> "\\srv\share\a"; "Z:" and "Z:a" give the share alone).
// 1 with out (a path buffer) set; 0 leaves out untouched.
int path_drive_to_unc(char *out, const char *path);

// 0 none, 1 ".wav", 2 ".mid", 3 ".mp3", 4 ".wma", 5 ".ogg" by the extension.
int sound_file_kind(const char *path);
