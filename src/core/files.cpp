#include "core/files.h"

#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/hooks.h"
#include "core/ini.h"
#include "core/process.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "core/text.h"

static int is_ascii_alnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void path_sanitize_filename(char *name, ServerConnection *conn)
{
    if (!name) return;
    // Windows drops trailing dots and blanks when it creates a file: strip them first, so
    // the name that is checked is the name that lands on disk.
    size_t len = strlen(name);
    while (len > 0 && (name[len - 1] == '.' || name[len - 1] == ' ')) name[--len] = 0;
    if (len == 0) {
        name[0] = '_';
        name[1] = 0;
        return;
    }
    if (name[0] == '.') name[0] = '_';
    int strict = app_command_interpreter != nullptr;
    for (size_t i = 0; name[i]; i++) {
        unsigned char c = (unsigned char)name[i];
        // A channel keeps its type character under the strict rule, but the server chooses
        // the types: one that is illegal in a file name (":x" would name a stream) still goes.
        int keep_type = i == 0 && core_hooks.is_channel_name(name, conn);
        if (strchr("\\/:*?\"<>|^", c) || (c >= 1 && c <= 31) || (strict && !keep_type && !is_ascii_alnum(c)))
            name[i] = '_';
    }
}

static char *make_absolute_from(char *path, const char *base)
{
    if (!path || !*path) return path;
    for (char *p = path; *p; p++)
        if (*p == '/') *p = '\\';
    if (strchr(path, ':') || (path[0] == '\\' && path[1] == '\\')) return path;
    char joined[BUF_PATH];
    buf_copy(joined, base);
    buf_append(joined, path);
    buf_copy(path, BUF_PATH, joined);
    return path;
}

char *path_make_absolute(char *path)
{
    return make_absolute_from(path, settings_folder);
}

const char *path_exe_folder()
{
    static char folder[BUF_PATH];
    if (!folder[0] && !fsys_exe_folder(folder, BUF_PATH)) folder[0] = 0;
    return folder;
}

char *path_make_absolute_exe(char *path)
{
    return make_absolute_from(path, path_exe_folder());
}

namespace {
struct PathParts {
    char drive[3];
    char folder[BUF_PATH];
    char name[BUF_PATH];
    char ext[BUF_PATH];
};
}

// Drive, folder (with its last '\'), name and extension (with its '.').
static void path_split(const char *path, PathParts *parts)
{
    memset(parts, 0, sizeof *parts);
    const char *p = path;
    if (p[0] && p[1] == ':') {
        parts->drive[0] = p[0];
        parts->drive[1] = ':';
        p += 2;
    }
    const char *last_slash = strrchr(p, '\\');
    const char *base = last_slash ? last_slash + 1 : p;
    if (last_slash) {
        size_t n = (size_t)(base - p);
        if (n > BUF_PATH_CAP) n = BUF_PATH_CAP;
        memcpy(parts->folder, p, n);
    }
    const char *dot = strrchr(base, '.');
    size_t name_len = dot ? (size_t)(dot - base) : strlen(base);
    if (name_len > BUF_PATH_CAP) name_len = BUF_PATH_CAP;
    memcpy(parts->name, base, name_len);
    if (dot) buf_copy(parts->ext, dot);
}

static int full_path(const char *path, char *out, int need_file)
{
    if (!out) return 0;
    buf_clear(out, BUF_PATH);
    if (!path || !*path) return 0;
    char work[BUF_PATH];
    buf_copy(work, path);
    for (char *p = work; *p; p++)
        if (*p == '/') *p = '\\';
    PathParts parts;
    path_split(work, &parts);
    if (need_file && !parts.name[0] && !parts.ext[0]) return 0;
    if (parts.drive[0] || (parts.folder[0] == '\\' && parts.folder[1] == '\\')) {
        buf_copy(out, BUF_PATH, work);
    } else if (parts.folder[0] == '\\') {
        if (settings_folder[0] && settings_folder[1] == ':') {
            char drive[3] = {settings_folder[0], ':', 0};
            buf_copy(out, BUF_PATH, drive);
        }
        buf_append(out, BUF_PATH, work);
    } else {
        buf_copy(out, BUF_PATH, settings_folder);
        buf_append(out, BUF_PATH, work);
    }
    path_fold_dots(out);
    return 1;
}

static int is_separator(char c)
{
    return c == '\\' || c == '/';
}

// Length of the part ".." cannot climb out of: "C:\", "C:", "\\server\share\" or a leading
// separator; 0 for a relative path. -1 for a path taken as it stands ("\\?\", "\\.\").
static int path_root_length(const char *path)
{
    if (path[0] && path[1] == ':')
        return is_separator(path[2]) ? 3 : 2;
    if (is_separator(path[0]) && is_separator(path[1])) {
        if ((path[2] == '?' || path[2] == '.') && is_separator(path[3]))
            return -1;
        int i = 2, seps = 0;
        while (path[i] && seps < 2)
            if (is_separator(path[i++]))
                seps++;
        return i;
    }
    return is_separator(path[0]) ? 1 : 0;
}

void path_fold_dots(char *path)
{
    if (!path)
        return;
    int root = path_root_length(path);
    if (root < 0)
        return;
    size_t o = (size_t)root;  // write position; out[root..o) holds whole parts with their separators
    size_t kept = 0;          // parts written that a ".." may take back
    const char *p = path + root;
    int last_was_dot = 0;
    while (*p) {
        const char *end = p;
        while (*end && !is_separator(*end))
            end++;
        size_t n = (size_t)(end - p);
        size_t with_sep = n + (*end ? 1 : 0);
        last_was_dot = 0;
        if (n == 1 && p[0] == '.') {
            last_was_dot = 1;
        } else if (n == 2 && p[0] == '.' && p[1] == '.') {
            if (kept > 0) {
                // Back over the last kept part and the separators after it.
                size_t k = o;
                while (k > (size_t)root && is_separator(path[k - 1]))
                    k--;
                while (k > (size_t)root && !is_separator(path[k - 1]))
                    k--;
                o = k;
                kept--;
                last_was_dot = 1;
            } else if (root == 0) {
                memmove(path + o, p, with_sep);  // a relative path keeps what it cannot fold
                o += with_sep;
            } else {
                last_was_dot = 1;
            }
        } else {
            memmove(path + o, p, with_sep);
            o += with_sep;
            if (n > 0)
                kept++;
        }
        p = end + (*end ? 1 : 0);
    }
    // "folder\." names the folder itself, without the separator.
    if (last_was_dot && o > (size_t)root && is_separator(path[o - 1]))
        o--;
    path[o] = 0;
}

int path_full(const char *path, char *out)
{
    return full_path(path, out, 0);
}

void path_folder_of(const char *path, char *out)
{
    buf_copy(out, BUF_PATH, path);
    // The system takes '/' as a separator too.
    char *slash = strrchr(out, '\\');
    if (char *other = strrchr(out, '/'); other && (!slash || other > slash))
        slash = other;
    if (slash)
        slash[1] = 0;
    else
        out[0] = 0;
}

const char *path_name_part(const char *path)
{
    const char *last = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/' || (*p == ':' && p == path + 1)) last = p + 1;
    return last;
}

int path_full_file(const char *path, char *out)
{
    return full_path(path, out, 1);
}

const char *file_temp_name()
{
    // Started from the process id, two instances give different names; the names are still
    // only candidates, created exclusively by their users.
    static unsigned counter = fsys_process_id() * 65536u;
    static char name[32];
    snprintf(name, sizeof name, "quib%u.tm_", ++counter);
    return name;
}

FILE *file_create_temp_beside(const char *target, char *temp)
{
    char folder[BUF_PATH];
    path_folder_of(target ? target : "", folder);
    for (int tries = 0; tries < 100; tries++) {
        buf_copy(temp, BUF_PATH, folder);
        buf_append(temp, BUF_PATH, file_temp_name());
        if (FILE *f = fsys_create_new(temp))
            return f;
        // Only a name taken by something else is worth another try.
        if (!fsys_kind(temp))
            break;
    }
    temp[0] = 0;
    return nullptr;
}

FILE *file_save_open(FileSave *save, const char *target, int append)
{
    *save = FileSave{};
    if (!target || !*target)
        return nullptr;
    buf_copy(save->target, target);
    save->append = append;
    if (append) {
        save->existed = fsys_kind(target) == 1;
        if (save->existed && !fsys_size64(target, &save->old_size))
            return nullptr;
        save->f = ini_os_fopen(target, "ab");
    } else {
        save->f = file_create_temp_beside(target, save->temp);
    }
    return save->f;
}

int file_save_close(FileSave *save, int ok)
{
    if (!save->f)
        return 0;
    if (std::fflush(save->f) != 0 || std::ferror(save->f))
        ok = 0;
    if (std::fclose(save->f) != 0)
        ok = 0;
    save->f = nullptr;
    if (save->append) {
        if (!ok) {
            if (save->existed)
                fsys_truncate(save->target, save->old_size);
            else
                fsys_remove(save->target);
        }
        return ok;
    }
    if (ok && !ini_os_replace(save->temp, save->target))
        ok = 0;
    if (!ok)
        fsys_remove(save->temp);
    return ok;
}

int file_size64(const char *path, uint32_t *low, uint32_t *high)
{
    uint64_t size = 0;
    int ok = path && *path && fsys_size64(path, &size);
    if (!ok) size = 0;
    if (low) *low = (uint32_t)size;
    if (high) *high = (uint32_t)(size >> 32);
    return ok;
}

uint64_t disk_space(const char *root, int selector)
{
    if (selector != 0 && selector != 1) return 0;
    return fsys_disk_space(root, selector);
}

// COM0, LPT0 and the superscript digits one to three (in the ANSI code page and in UTF-8)
// are ports to the system as well.
static const char *const device_names[] = {
    "aux",  "clock$", "com0", "com1", "com2", "com3", "com4", "com5", "com6", "com7", "com8", "com9", "con",
    "lpt0", "lpt1",   "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9", "nul",  "prn",
    "com\xb9", "com\xb2", "com\xb3", "lpt\xb9", "lpt\xb2", "lpt\xb3",
    "com\xc2\xb9", "com\xc2\xb2", "com\xc2\xb3", "lpt\xc2\xb9", "lpt\xc2\xb2", "lpt\xc2\xb3",
};

static int in_device_table(const char *stem)
{
    for (const char *d : device_names)
        if (text_equal_nocase(stem, d)) return 1;
    return 0;
}

// The base name: no folder, no extension.
static void base_name(const char *path, char *out)
{
    // Only the last part is split, so a path longer than a buffer keeps its real name.
    PathParts parts;
    path_split(path_name_part(path), &parts);
    buf_copy(out, BUF_PATH, parts.name);
}

int file_is_device(const char *path)
{
    if (!path || !*path) return 0;
    char base[BUF_PATH];
    base_name(path, base);
    if (!base[0]) return 0;
    if (in_device_table(base)) return 1;
    // The system also takes "con.tar.gz" and "con " as the device: test the part before
    // the first dot with trailing blanks removed as well.
    char stem[BUF_PATH];
    buf_copy(stem, base);
    if (char *dot = strchr(stem, '.')) *dot = 0;
    size_t n = strlen(stem);
    while (n > 0 && stem[n - 1] == ' ') stem[--n] = 0;
    if (stem[0] && in_device_table(stem)) return 1;
    return fsys_probe_device(base);
}

int file_avoid_device(char *name)
{
    if (!name) return 1;
    // Only the last component is changed; the folders before it are left alone.
    char *base = strrchr(name, '\\');
    base = base ? base + 1 : name;
    for (int changes = 0; file_is_device(name); changes++) {
        if (changes == 1) return 0;
        char *dot = base[0] ? strchr(base + 1, '.') : nullptr;
        size_t len = strlen(name);
        if (dot) {
            dot[-1] = '_';
        } else if (len + 1 < (size_t)BUF_PATH) {
            name[len] = '_';
            name[len + 1] = 0;
        } else {
            return 0;  // a full path buffer has no room for the mark
        }
    }
    return 1;
}

int file_exists(const char *path, int flags)
{
    if (!path || !*path || strpbrk(path, "*?")) return 0;
    // Room for the longest path taken and the one character added after it; a longer
    // one is not cut, since the cut name could be another file's.
    char work[BUF_PATH + 4];
    size_t len = strlen(path);
    if (len > (size_t)BUF_PATH + 1) return 0;
    memcpy(work, path, len + 1);
    if (work[len - 1] == '\\' || work[len - 1] == '/')
        buf_append(work, ".");
    else if (work[len - 1] == ':')
        buf_append(work, "\\");
    if (file_is_device(work)) return 0;
    int kind = fsys_kind(work);
    if (kind == 2) return (flags & FILE_EXISTS_FOLDER) ? 1 : 0;
    if (kind == 1) return (flags & FILE_EXISTS_FILE) ? 1 : 0;
    return 0;
}

int file_delete_via_rename(const char *path)
{
    if (!path || !*path) return 1;
    char temp[BUF_PATH];
    buf_copy(temp, path);
    for (char *p = temp; *p; p++)
        if (*p == '/') *p = '\\';
    char *slash = strrchr(temp, '\\');
    if (!slash) slash = strchr(temp, ':');
    if (slash)
        slash[1] = 0;
    else
        temp[0] = 0;
    buf_append(temp, file_temp_name());
    if (!fsys_rename(path, temp)) return 1;
    if (fsys_remove(temp)) return 0;
    fsys_rename(temp, path);
    return 1;
}

static int shell_ok(intptr_t result)
{
    return result > 32;
}

int shell_open_path(const char *path, int flags)
{
    if (!path || !*path) return 0;
    const ShellSeam *shell = shell_seam();
    if (!shell) return 0;
    const char *folder = settings_folder;
    if ((flags & SHELL_OPEN_EXPLORE) && shell->execute && shell_ok(shell->execute("explore", path, nullptr, folder)))
        return 1;
    if ((flags & SHELL_OPEN_SELECT) && shell->execute && file_exists(path, FILE_EXISTS_FILE)) {
        char params[BUF_PATH + 16];
        snprintf(params, sizeof params, "/select,\"%s\"", path);
        if (shell_ok(shell->execute(nullptr, "explorer.exe", params, folder))) return 1;
    }
    if ((flags & SHELL_OPEN_DEFAULT) && shell->execute && shell_ok(shell->execute(nullptr, path, nullptr, folder)))
        return 1;
    if ((flags & SHELL_OPEN_EDITOR) && shell->run) {
        uint32_t low = 0, high = 0;
        int64_t size = file_size64(path, &low, &high) ? (int64_t)(((uint64_t)high << 32) | low) : 0;
        char command[BUF_PATH + 32];
        snprintf(command, sizeof command, "%s \"%s\"", size >= SHELL_LARGE_TEXT_FILE ? "write.exe" : "notepad.exe",
                 path);
        if (shell->run(command) >= 32) return 1;
    }
    return 0;
}

// ---- Network drives ----------------------------------------------------------------------------

static const FsysNetSeam *net_drive_seam = nullptr;

void fsys_set_net_seam(const FsysNetSeam *seam)
{
    net_drive_seam = seam;
}

int path_drive_to_unc(char *out, const char *path)
{
    if (!path || !path[0])
        return 0;
    char letter = (char)toupper((unsigned char)path[0]);
    if (letter < 'A' || letter > 'Z')
        return 0;
    const FsysNetSeam *seam = net_drive_seam ? net_drive_seam : fsys_net_system_seam();
    void *handle = nullptr;
    if (!seam || !seam->open(&handle))
        return 0;
    unsigned long size = 1600;
    void *buffer = malloc(size);
    int found = 0;
    while (buffer && !found) {
        unsigned long count = (unsigned long)-1, want = size;
        unsigned long r = seam->read(handle, &count, buffer, &want);
        if (r == FSYS_NET_MORE_DATA) {
            // The next entry needs a larger buffer: grown, and asked again.
            if (want <= size)
                break;
            void *grown = realloc(buffer, want);
            if (!grown)
                break;
            buffer = grown;
            size = want;
            continue;
        }
        if (r != 0)
            break;
        for (unsigned long i = 0; i < count && !found; i++) {
            const char *local = nullptr, *remote = nullptr;
            seam->entry(buffer, i, &local, &remote);
            if (!local || !remote || toupper((unsigned char)local[0]) != letter)
                continue;
            buf_copy(out, BUF_PATH, remote);
            if (path[1] == ':' && path[2] == '\\')
                buf_append(out, BUF_PATH, path + 2);
            found = 1;
        }
    }
    free(buffer);
    seam->close(handle);
    return found;
}

int sound_file_kind(const char *path)
{
    static const char *const ext[] = {".wav", ".mid", ".mp3", ".wma", ".ogg"};
    size_t n = path ? strlen(path) : 0;
    for (int i = 0; i < 5; i++)
        if (n >= 4 && strcasecmp(path + n - 4, ext[i]) == 0)
            return i + 1;
    return 0;
}
