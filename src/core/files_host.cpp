// POSIX primitives under the file services, for the native build: paths written with
// '\' are used with '/' here.
#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/files.h"
#include "core/text.h"

static void to_posix(const char *path, char *out)
{
    buf_copy(out, BUF_PATH, path);
    for (char *p = out; *p; p++)
        if (*p == '\\') *p = '/';
}

int fsys_kind(const char *path)
{
    char p[BUF_PATH];
    to_posix(path, p);
    struct stat st;
    if (stat(p, &st) != 0) return 0;
    return S_ISDIR(st.st_mode) ? 2 : 1;
}

int fsys_probe_device(const char *name)
{
    char p[BUF_PATH];
    to_posix(name, p);
    struct stat st;
    return stat(p, &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
}

int fsys_size64(const char *path, uint64_t *size)
{
    char p[BUF_PATH];
    to_posix(path, p);
    struct stat st;
    if (stat(p, &st) != 0 || S_ISDIR(st.st_mode)) return 0;
    *size = (uint64_t)st.st_size;
    return 1;
}

uint64_t fsys_disk_space(const char *root, int selector)
{
    char p[BUF_PATH];
    to_posix(root, p);
    struct statvfs st;
    if (statvfs(p, &st) != 0) return 0;
    return (uint64_t)st.f_frsize * (selector == 0 ? st.f_bavail : st.f_blocks);
}

int fsys_rename(const char *from, const char *to)
{
    char a[BUF_PATH], b[BUF_PATH];
    to_posix(from, a);
    to_posix(to, b);
    struct stat st;
    if (stat(b, &st) == 0) return 0;  // like the system's move: never onto an existing entry
    return rename(a, b) == 0;
}

int fsys_remove(const char *path)
{
    char p[BUF_PATH];
    to_posix(path, p);
    return unlink(p) == 0;
}

int fsys_mkdir(const char *path)
{
    char p[BUF_PATH];
    to_posix(path, p);
    return mkdir(p, 0777) == 0;
}

int fsys_rmdir(const char *path)
{
    char p[BUF_PATH];
    to_posix(path, p);
    return rmdir(p) == 0;
}

int fsys_identity(const char *path, FsysIdentity *out)
{
    char p[BUF_PATH];
    to_posix(path, p);
    struct stat st;
    if (stat(p, &st) != 0)
        return 0;
    out->volume = (uint64_t)st.st_dev;
    out->index = (uint64_t)st.st_ino;
    return 1;
}

FILE *fsys_create_new(const char *path)
{
    char p[BUF_PATH];
    to_posix(path, p);
    int fd = open(p, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return nullptr;
    FILE *f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(p);
    }
    return f;
}

int fsys_truncate(const char *path, uint64_t size)
{
    char p[BUF_PATH];
    to_posix(path, p);
    return truncate(p, (off_t)size) == 0;
}

unsigned fsys_process_id()
{
    return (unsigned)getpid();
}

int fsys_exe_folder(char *out, int size)
{
    char path[BUF_PATH] = {};
    ssize_t n = readlink("/proc/self/exe", path, BUF_PATH_CAP);
    if (n <= 0) return 0;
    path[n] = 0;
    char *slash = strrchr(path, '/');
    if (!slash) return 0;
    slash[1] = 0;
    buf_copy(out, size, path);
    return 1;
}

unsigned char (*fsys_entry_type_hook)(const char *folder, const char *name, unsigned char type) = nullptr;

// with_times 0 takes a folder or file from the directory's own type of the entry where it has
// one: a stat for each of 100,000 entries was most of a $findfile over them. A link (followed,
// as the stat follows it) and an untyped entry are still read, and left out when that fails.
static void list_entries(const char *folder, const char *pattern, FsysListFn fn, void *ctx, int with_times)
{
    char p[BUF_PATH];
    to_posix(folder, p);
    DIR *dir = opendir(p[0] ? p : ".");
    if (!dir) return;
    // "*.*" matches every name, as the system's listing does.
    int all = !strcmp(pattern, "*.*") || !strcmp(pattern, "*");
    while (struct dirent *e = readdir(dir)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        if (!all && fnmatch(pattern, e->d_name, FNM_CASEFOLD) != 0) continue;
        unsigned char type = fsys_entry_type_hook ? fsys_entry_type_hook(p, e->d_name, e->d_type) : e->d_type;
        int is_folder;
        uint64_t t = 0;
        if (with_times || type == DT_UNKNOWN || type == DT_LNK) {
            char full[BUF_PATH + 300];
            buf_copy(full, p);
            buf_append(full, e->d_name);
            struct stat st;
            if (stat(full, &st) != 0) continue;
            is_folder = S_ISDIR(st.st_mode) ? 1 : 0;
            t = with_times ? (uint64_t)st.st_mtime : 0;
        } else {
            is_folder = type == DT_DIR;
        }
        if (!fn(e->d_name, is_folder, t, ctx)) break;
    }
    closedir(dir);
}

void fsys_list(const char *folder, const char *pattern, FsysListFn fn, void *ctx)
{
    list_entries(folder, pattern, fn, ctx, 1);
}

void fsys_list_kinds(const char *folder, const char *pattern, FsysListFn fn, void *ctx)
{
    list_entries(folder, pattern, fn, ctx, 0);
}

int file_delete_or_recycle(const char *path, int mode)
{
    if (mode == 0) return file_delete_via_rename(path) == 0;
    return 0;  // no recycle bin here
}

int path_get_long(char *path)
{
    return 0;
}

int path_get_short(char *path)
{
    return 0;
}

static const ShellSeam no_shell = {nullptr, nullptr, nullptr};
static const ShellSeam *current_shell = &no_shell;

void shell_set_seam(const ShellSeam *seam)
{
    current_shell = seam ? seam : &no_shell;
}

const ShellSeam *shell_seam()
{
    return current_shell;
}

void library_secure_search_path() {}

HMODULE load_system_library(const char *)
{
    return nullptr;
}

int fsys_file_info(const char *path, FsysFileInfo *out)
{
    char p[BUF_PATH];
    to_posix(path, p);
    // A symbolic link shows as the system's reparse point, with its target's other bits.
    struct stat st;
    if (lstat(p, &st) != 0)
        return 0;
    int link = S_ISLNK(st.st_mode);
    if (link)
        stat(p, &st);
    out->atime = (int64_t)st.st_atime;
    out->mtime = (int64_t)st.st_mtime;
    out->ctime = (int64_t)st.st_ctime;
    // The system's bits as far as a POSIX file shows them: folder, read-only, dot-hidden.
    uint32_t a = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
    if (!(st.st_mode & S_IWUSR))
        a |= 0x1;
    const char *base = strrchr(p, '/');
    base = base ? base + 1 : p;
    if (base[0] == '.' && base[1] && strcmp(base, "..") != 0)
        a |= 0x2;
    if (link)
        a |= 0x400;
    out->attributes = a;
    return 1;
}

int fsys_drive_roots(char *out, int size)
{
    if (size > 1)
        out[0] = out[1] = 0;
    return 0;
}

int fsys_drive_type(const char *root)
{
    (void)root;
    return 0;
}

int fsys_volume_label(const char *root, char *out, int size)
{
    (void)root;
    (void)size;
    out[0] = 0;
    return 0;
}

// No network drives here.
const FsysNetSeam *fsys_net_system_seam()
{
    return nullptr;
}

#endif
