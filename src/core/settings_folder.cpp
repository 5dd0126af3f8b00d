/*
 * Decides which folder and main file hold the settings, and supplies the path and file operations
 * that work on them. settings_locate picks a starting place, settings_apply_switches may override
 * it, and settings_init_folder then carries out a pending move and seeds an empty folder; they run
 * in that order and pass their decisions on through the globals below. settings_folder ends in a
 * backslash wherever it is set, which joining names and the prefix tests rely on. file_copy is the
 * base of the backup and of the moves that a rename cannot do.
 */
#include "core/settings_folder.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/files.h"
#include "core/ids.h"
#include "core/ini.h"
#include "core/sysutil.h"
#include "core/hooks.h"

char settings_folder[BUF_PATH];
char settings_main_file[BUF_PATH];
char settings_appdata_candidate[BUF_PATH];
// Moves still to be made: settings_locate sets both, the switches can clear them and
// settings_init_folder carries them out. They are apart because a file named by switch stays put
// while the folder moves.
int settings_move_folder;
int settings_move_file;
int settings_writable;

// ---------------------------------------------------------------------------------------
// Seams

#ifndef _WIN32
namespace {

// Asks the file system by making and removing a folder with a temporary name; 1 only when both
// steps work. std::remove needs the path with forward slashes on these systems.
int host_probe_writable(const char *folder)
{
    char probe[BUF_PATH];
    std::snprintf(probe, sizeof probe, "%s%s", folder, file_temp_name());
    if (!fsys_mkdir(probe))
        return 0;
    char p[BUF_PATH];
    buf_copy(p, probe);
    for (char *c = p; *c; c++)
        if (*c == '\\')
            *c = '/';
    return std::remove(p) == 0 ? 1 : 0;
}

int host_exe_path(char *out)
{
    char folder[BUF_PATH];
    if (!fsys_exe_folder(folder, BUF_PATH))
        return 0;
    std::snprintf(out, BUF_PATH, "%squib", folder);
    return 1;
}

// With this record settings_appdata_candidate stays empty, so settings_init_folder leaves the
// settings where they were located.
int host_special_folder(int, char *) { return 0; }

struct CopyCtx {
    const char *source;
    const char *target;
    int ok;
};

// Names are joined without a separator, so both folders in the context must end in one. A failed
// entry clears ok but does not change the return value.
int copy_tree_entry(const char *name, int is_folder, uint64_t, void *vctx)
{
    CopyCtx *ctx = (CopyCtx *)vctx;
    char from[BUF_PATH], to[BUF_PATH];
    std::snprintf(from, sizeof from, "%s%s", ctx->source, name);
    std::snprintf(to, sizeof to, "%s%s", ctx->target, name);
    if (is_folder) {
        path_add_trailing_slash(from);
        path_add_trailing_slash(to);
        if (!dir_create(to))
            ctx->ok = 0;
        CopyCtx sub{from, to, 1};
        fsys_list(from, "*", copy_tree_entry, &sub);
        if (!sub.ok)
            ctx->ok = 0;
    } else if (file_copy(from, to, 2) != 0) {
        ctx->ok = 0;
    }
    return 1;
}

// A plain recursive copy stands for the shell's silent folder copy.
int host_copy_tree(const char *source_folder, const char *target_folder)
{
    CopyCtx ctx{source_folder, target_folder, 1};
    fsys_list(source_folder, "*", copy_tree_entry, &ctx);
    return ctx.ok;
}

const SettingsFolderSeam settings_folder_host_seam = {host_probe_writable, host_exe_path, host_special_folder, host_copy_tree};

}  // namespace

const SettingsFolderSeam *settings_folder_system_seam() { return &settings_folder_host_seam; }
#endif

static const SettingsFolderSeam *folder_seam_now = nullptr;

void settings_folder_set_seam(const SettingsFolderSeam *seam) { folder_seam_now = seam; }

static const SettingsFolderSeam *folder_seam()
{
    return folder_seam_now ? folder_seam_now : settings_folder_system_seam();
}

// ---------------------------------------------------------------------------------------
// Locating the settings

int path_appdata_folder(char *out, int flags)
{
    // Bit 1 or 2 picks the system folder, 1 first when both are set, and 4 adds the program's own
    // sub-folder: settings_locate passes 5, which is 1 and 4. out stays empty on each way that
    // returns 0.
    buf_clear(out, BUF_PATH);
    int which = (flags & 1) ? 1 : ((flags & 2) ? 2 : 0);
    if (!which)
        return 0;
    char folder[BUF_PATH];
    buf_clear(folder);
    if (!folder_seam()->special_folder || !folder_seam()->special_folder(which, folder))
        return 0;
    path_trim_trailing(folder);
    if (!folder[0] || !file_exists(folder, FILE_EXISTS_FOLDER))
        return 0;
    buf_append(folder, "\\");
    if (flags & 4)
        buf_append(folder, "Quib\\");
    buf_copy(out, BUF_PATH, folder);
    return 1;
}

static void set_main_file_in_folder()
{
    std::snprintf(settings_main_file, sizeof settings_main_file, "%squib.ini", settings_folder);
}

int settings_locate()
{
    buf_clear(settings_folder);
    buf_clear(settings_main_file);
    buf_clear(settings_appdata_candidate);
    settings_move_folder = settings_move_file = settings_writable = 0;

    char u3_data[BUF_PATH];
    buf_clear(u3_data);
    // A data folder from the command line ends the search here: no candidate, no move and no
    // probe, with settings_writable left at 0.
    if (cmdline_get_u3_paths(nullptr, u3_data)) {
        buf_copy(settings_folder, u3_data);
        path_add_trailing_slash(settings_folder);
        set_main_file_in_folder();
        return 1;
    }

    char exe[BUF_PATH];
    buf_clear(exe);
    if (!folder_seam()->exe_path(exe) || !exe[0])
        return 0;
    // The cut below looks for a backslash only. "C:\Apps\quib.exe" becomes "C:\Apps\", keeping the
    // separator.
    for (char *p = exe; *p; p++)
        if (*p == '/')
            *p = '\\';
    char *cut = std::strrchr(exe, '\\');
    if (!cut)
        return 0;
    cut[1] = 0;
    buf_copy(settings_folder, exe);
    set_main_file_in_folder();

    if (!path_appdata_folder(settings_appdata_candidate, 5))
        buf_clear(settings_appdata_candidate);

    settings_writable = folder_seam()->probe_writable(settings_folder) ? 1 : 0;

    if (!core_hooks.store_check())
        return 0;

    // A folder that cannot be written or a missing main file asks for both moves, so an existing
    // file in a writable folder beside the program stays in use.
    if (!settings_writable || !file_exists(settings_main_file, FILE_EXISTS_FILE))
        settings_move_folder = settings_move_file = 1;
    return 1;
}

// The order counts: portable and the folder switch clear the moves before the file switch looks at
// them. An empty folder text means stay where the settings are, and a folder that cannot be
// created changes nothing.
void settings_apply_switches(int portable, const char *folder, const char *file)
{
    if (portable)
        settings_move_folder = settings_move_file = 0;
    if (folder) {
        if (!folder[0]) {
            settings_move_folder = settings_move_file = 0;
        } else {
            char path[BUF_PATH];
            buf_copy(path, folder);
            path_make_absolute(path);
            if (dir_create(path)) {
                path_add_trailing_slash(path);
                buf_copy(settings_folder, path);
                set_main_file_in_folder();
                settings_move_folder = settings_move_file = 0;
            }
        }
    }
    if (file && file[0]) {
        char path[BUF_PATH];
        buf_copy(path, file);
        path_make_absolute(path);
        // A relative name goes with the settings when they are about to move.
        bool relative = std::strcmp(path, file) != 0;
        // With "my.ini" and a move to "C:\U\Quib\" pending, the file becomes "C:\U\Quib\my.ini";
        // without a move the form from path_make_absolute is kept.
        if (relative && settings_move_folder && settings_appdata_candidate[0])
            std::snprintf(path, sizeof path, "%s%s", settings_appdata_candidate, file);
        const char *ext = std::strrchr(path, '.');
        const char *slash = std::strrchr(path, '\\');
        // The last dot must come after the last backslash and begin ".ini", so "C:\a.ini\x" is
        // refused.
        bool is_ini = ext && (!slash || ext > slash) && text_find_nocase_suffix(path, ".ini") == ext;
        if (is_ini) {
            char folder_part[BUF_PATH];
            buf_copy(folder_part, path);
            char *cut = std::strrchr(folder_part, '\\');
            if (cut)
                cut[1] = 0;
            if (file_exists(path, FILE_EXISTS_FILE) || (cut && dir_create(folder_part))) {
                buf_copy(settings_main_file, path);
                settings_move_file = 0;
            }
        }
    }
}

namespace {

struct EmptyProbe {
    int any;
};

int note_entry(const char *, int, uint64_t, void *ctx)
{
    ((EmptyProbe *)ctx)->any = 1;
    return 0;
}

}  // namespace

int settings_init_folder()
{
    if (settings_appdata_candidate[0] && (settings_move_folder || settings_move_file)) {
        if (dir_create(settings_appdata_candidate)) {
            if (settings_move_folder)
                buf_copy(settings_folder, settings_appdata_candidate);
            if (settings_move_file)
                std::snprintf(settings_main_file, sizeof settings_main_file, "%squib.ini",
                              settings_appdata_candidate);
        }
    }

    // An empty settings folder (no file, no sub-folder) is seeded from "defaults" beside
    // the program.
    EmptyProbe probe{0};
    // Looked at after the move, so that a folder just created is the one seeded.
    fsys_list(settings_folder, "*", note_entry, &probe);
    if (!probe.any) {
        char exe[BUF_PATH];
        buf_clear(exe);
        if (folder_seam()->exe_path(exe)) {
            for (char *p = exe; *p; p++)
                if (*p == '/')
                    *p = '\\';
            char *cut = std::strrchr(exe, '\\');
            if (cut) {
                cut[1] = 0;
                char defaults[BUF_PATH];
                std::snprintf(defaults, sizeof defaults, "%sdefaults\\", exe);
                if (file_exists(defaults, FILE_EXISTS_FOLDER))
                    folder_seam()->copy_tree(defaults, settings_folder);
            }
        }
    }

    // Comes after the seeding, so a main file that arrived with the defaults is covered too.
    if (file_exists(settings_main_file, FILE_EXISTS_FILE))
        file_clear_readonly(settings_main_file);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Folder and file settings

static int starts_with_nocase(const char *text, const char *prefix);

void settings_make_absolute(char *path)
{
    for (char *p = path; *p; p++)
        if (*p == '/')
            *p = '\\';
    if (!starts_with_nocase(path, settings_folder))
        path_make_absolute(path);
}

void settings_resolve_folder(char *folder)
{
    settings_make_absolute(folder);
    if (!folder[0]) {
        buf_copy(folder, BUF_PATH, settings_folder);
        return;
    }
    // "D:\" has its colon at place len - 2 and is kept without trimming or an existence test.
    // Other folders that are missing give way to the settings folder.
    size_t len = std::strlen(folder);
    bool drive_root = len >= 2 && folder[len - 2] == ':';
    if (!drive_root) {
        path_trim_trailing(folder);
        if (!file_exists(folder, FILE_EXISTS_FOLDER))
            buf_copy(folder, BUF_PATH, settings_folder);
    }
    if (std::strlen(folder) > 1)
        path_add_trailing_slash(folder);
}

void settings_resolve_file(char *file, const char *default_name)
{
    if (!file[0])
        buf_copy(file, BUF_PATH, default_name);
    // Kept because the absolute form has a folder whatever was given, and the test below must see
    // what the caller wrote.
    char given[BUF_PATH];
    buf_copy(given, file);
    settings_make_absolute(file);
    // A name with a drive or folder of its own is kept when it exists.
    bool has_folder = std::strchr(given, '\\') || std::strchr(given, '/') || std::strchr(given, ':');
    if (has_folder && file_exists(file, FILE_EXISTS_FILE))
        return;
    const char *base = std::strrchr(file, '\\');
    base = base ? base + 1 : file;
    char inside[BUF_PATH];
    std::snprintf(inside, sizeof inside, "%s%s", settings_folder, base);
    if (file_exists(inside, FILE_EXISTS_FILE)) {
        buf_copy(file, BUF_PATH, inside);
        return;
    }
    buf_copy(file, BUF_PATH, default_name);
    path_make_absolute(file);
}

static int starts_with_nocase(const char *text, const char *prefix)
{
    // An empty prefix matches nothing, else an unset settings folder would match each path. A text
    // shorter than the prefix ends the loop at its terminator.
    if (!prefix[0])
        return 0;
    for (; *prefix; prefix++, text++)
        if (std::tolower((unsigned char)*text) != std::tolower((unsigned char)*prefix))
            return 0;
    return 1;
}

// Returns a pointer into path, so nothing is to be freed and the result lives as long as path
// does. The folder is tried as stored, then in short and in long form, since the path may use
// another spelling. Its closing backslash keeps "C:\Q\" from matching "C:\Quick\a".
char *path_make_relative(char *path)
{
    if (!path)
        return path;
    for (char *p = path; *p; p++)
        if (*p == '/')
            *p = '\\';
    if (starts_with_nocase(path, settings_folder))
        return path + std::strlen(settings_folder);
    char form[BUF_PATH];
    buf_copy(form, settings_folder);
    if (path_get_short(form) && starts_with_nocase(path, form))
        return path + std::strlen(form);
    buf_copy(form, settings_folder);
    if (path_get_long(form) && starts_with_nocase(path, form))
        return path + std::strlen(form);
    return path;
}

int path_equal(const char *a, const char *b)
{
    if (!a || !b)
        return 0;
    char fa[BUF_PATH], fb[BUF_PATH];
    buf_copy(fa, a);
    buf_copy(fb, b);
    path_fold_dots(fa);
    path_fold_dots(fb);
    // Two names that both open are the same file exactly when the system says so: spellings
    // (".\", case, short forms, trailing dots, links) cannot be listed in full.
    // A file system without file indexes answers 0: the names decide there.
    FsysIdentity ia, ib;
    if (fsys_identity(fa, &ia) && fsys_identity(fb, &ib) && ia.index && ib.index)
        return ia.volume == ib.volume && ia.index == ib.index;
    // Reached when a name does not open, such as a copy target still to be made, or has no index.
    // The short forms are compared only where the system gave one.
    char sa[BUF_PATH], sb[BUF_PATH];
    buf_copy(sa, fa);
    buf_copy(sb, fb);
    bool short_a = path_get_short(sa) != 0;
    bool short_b = path_get_short(sb) != 0;
    if (text_equal_nocase(fa, fb))
        return 1;
    if (short_a && text_equal_nocase(sa, fb))
        return 1;
    if (short_b && text_equal_nocase(fa, sb))
        return 1;
    if (short_a && short_b && text_equal_nocase(sa, sb))
        return 1;
    return 0;
}

// ---------------------------------------------------------------------------------------
// Copy, move, back up

int file_copy(const char *source, const char *target, int flags)
{
    // flags: 1 writes only a new target, 2 replaces, 4 appends; 1 goes before the others, and 6
    // replaces. Results: 0 done, 1 no source, 2 target exists, 3 target cannot be opened or no
    // flag given, 4 reading or writing failed, 5 same file.
    if (!source || !target)
        return 1;
    // Read while it is written, the file would be emptied or grow without end.
    if (path_equal(source, target))
        return 5;
    // A settings file with changes still in memory is written out before it is read.
    ini_flush(source);
    FILE *in = ini_os_fopen(source, "rb");
    if (!in)
        return 1;
    if (flags & 1) {
        if (file_exists(target, FILE_EXISTS_FILE) || file_exists(target, FILE_EXISTS_FOLDER)) {
            std::fclose(in);
            return 2;
        }
    } else if (!(flags & 6)) {
        std::fclose(in);
        return 3;
    }
    // A target about to be written loses its read-only, hidden and system attributes first.
    if (!(flags & 1))
        file_clear_readonly(target);
    // Through a temporary file, or an append cut back on failure: a copy that fails half-way
    // leaves the target as it was.
    FileSave save;
    FILE *out = file_save_open(&save, target, !(flags & 3));
    if (!out) {
        std::fclose(in);
        return 3;
    }
    char block[4096];
    size_t n;
    int result = 0;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0) {
        if (std::fwrite(block, 1, n, out) != n) {
            result = 4;
            break;
        }
    }
    // fread gives 0 at the end and on an error alike; ferror tells them apart, and it must be
    // asked before fclose.
    if (std::ferror(in))
        result = 4;
    std::fclose(in);
    // Called after a failure too, then with false so that the target is left alone; a save that
    // cannot be finished also counts as 4.
    if (!file_save_close(&save, result == 0))
        result = 4;
    return result;
}

// Renaming failed (another drive, say): copy, then delete the source; when the source
// cannot be deleted the copy goes again.
static int copy_then_delete(const char *source, const char *target)
{
    // Flag 1 refuses an existing target, so the file deleted further down is the copy made here.
    if (file_copy(source, target, 1) != 0)
        return 1;
    if (file_delete_via_rename(source) != 0) {
        file_delete_via_rename(target);
        return 1;
    }
    return 0;
}

int file_move(const char *source, const char *target, int flags)
{
    if (!source || !target)
        return 1;
    // Written out first, so that the file being moved holds the changes still in memory.
    ini_flush(source);
    // Asked before the test for an existing target, which would refuse a rename that only changes
    // case.
    if (path_equal(source, target)) {
        if (!file_exists(source, FILE_EXISTS_FILE))
            return 1;
        if (std::strcmp(source, target) == 0)
            return 0;
        // Through a temporary name: some file systems take a rename that only changes
        // the case as a rename onto itself and keep the old name.
        char tmp[BUF_PATH];
        buf_copy(tmp, source);
        char *cut = std::strrchr(tmp, '\\');
        if (cut)
            cut[1] = 0;
        else
            tmp[0] = 0;
        buf_append(tmp, file_temp_name());
        if (!fsys_rename(source, tmp))
            return 1;
        if (fsys_rename(tmp, target))
            return 0;
        fsys_rename(tmp, source);
        return 1;
    }
    if (flags & 4) {
        if (file_copy(source, target, 4) != 0)
            return 1;
        return file_delete_via_rename(source) == 0 ? 0 : 1;
    }
    if (!(flags & 3))
        return 1;
    if (flags & 2) {
        // One step that replaces the target: on failure the old target stays.
        if (ini_os_replace(source, target))
            return 0;
        if (!file_exists(target, FILE_EXISTS_FILE))
            return copy_then_delete(source, target);
        // Another drive, say: copy beside the target first, then swap it in.
        char tmp[BUF_PATH];
        buf_copy(tmp, target);
        char *cut = std::strrchr(tmp, '\\');
        if (cut)
            cut[1] = 0;
        else
            tmp[0] = 0;
        buf_append(tmp, file_temp_name());
        // A failed copy leaves nothing behind; a name that was taken is not ours to remove.
        if (file_copy(source, tmp, 1) != 0)
            return 1;
        // The source is deleted only after the swap; if the swap fails, the old target and the
        // source are both still there.
        if (!ini_os_replace(tmp, target)) {
            ini_os_remove(tmp);
            return 1;
        }
        return file_delete_via_rename(source) == 0 ? 0 : 1;
    }
    if (file_exists(target, FILE_EXISTS_FILE) || file_exists(target, FILE_EXISTS_FOLDER)) {
        return 1;
    } else if (fsys_rename(source, target)) {
        return 0;
    }
    return copy_then_delete(source, target);
}

int file_backup(const char *path)
{
    if (!path || !path[0])
        return 0;
    // A name that does not fit whole is refused: cut, it would name another file.
    if (std::strlen(path) > (size_t)BUF_PATH_CAP)
        return 0;
    char bak[BUF_PATH];
    buf_copy(bak, path);
    // Only a dot after the last backslash starts an extension: "C:\a.b\notes" becomes
    // "C:\a.b\notes.bak", and "C:\a\quib.ini" becomes "C:\a\quib.bak".
    char *dot = std::strrchr(bak, '.');
    char *slash = std::strrchr(bak, '\\');
    if (dot && (!slash || dot > slash))
        *dot = 0;
    if (std::strlen(bak) + 4 > (size_t)BUF_PATH_CAP)
        return 0;
    buf_append(bak, ".bak");
    // Replaces an older backup. A path that already ends in ".bak" names itself, which file_copy
    // refuses with 5, so the result is 0.
    return file_copy(path, bak, 2) == 0 ? 1 : 0;
}
