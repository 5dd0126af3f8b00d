// Moving settings out of the virtualised store: finding the copy, the mover's work and the
// dialog side's state file. The Win32 side (dialog 837, the process) is in vstore_win.cpp.
#include "media/vstore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/ids.h"
#include "core/ini.h"
#include "core/process.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "media/services.h"

char vstore_state_path[BUF_PATH];
const char *const vstore_failed_text = "Quib experienced a problem while copying files and settings to your Quib "
                                       "folder.\r\nPlease ensure all other applications are closed and then try again.";
const char *const vstore_failed_caption = "Quib Files and Settings";
static void *vstore_process;
// The first file of the data folder a failed move could not put back from its temporary name.
static char vstore_stranded[BUF_PATH];

static const VstoreSeam *vstore_seam_now = nullptr;
static const VstoreFileSeam *vstore_file_seam_now = nullptr;

void vstore_set_seam(const VstoreSeam *seam) { vstore_seam_now = seam; }
void vstore_set_file_seam(const VstoreFileSeam *seam) { vstore_file_seam_now = seam; }

static const VstoreSeam *vstore_seam() { return vstore_seam_now ? vstore_seam_now : vstore_system_seam(); }
const VstoreSeam *vstore_seam_in_use() { return vstore_seam(); }
static const VstoreFileSeam *vstore_files()
{
    return vstore_file_seam_now ? vstore_file_seam_now : vstore_system_file_seam();
}

// ---------------------------------------------------------------------------------------
// File steps of the system

namespace {

int vstore_sys_copy(const char *from, const char *to) { return file_copy(from, to, 2) == 0 ? 1 : 0; }

int vstore_sys_same(const char *a, const char *b)
{
    FILE *fa = ini_os_fopen(a, "rb");
    FILE *fb = fa ? ini_os_fopen(b, "rb") : nullptr;
    int same = fa && fb;
    while (same) {
        char ba[4096], bb[4096];
        size_t na = std::fread(ba, 1, sizeof ba, fa);
        size_t nb = std::fread(bb, 1, sizeof bb, fb);
        if (na != nb || std::memcmp(ba, bb, na) != 0 || std::ferror(fa) || std::ferror(fb))
            same = 0;
        else if (na == 0)
            break;
    }
    if (fa)
        std::fclose(fa);
    if (fb)
        std::fclose(fb);
    return same;
}

int vstore_sys_replace(const char *from, const char *to) { return ini_os_replace(from, to); }

int vstore_sys_remove(const char *path)
{
    if (fsys_remove(path))
        return 1;
    // A read-only settings file refuses deletion until its attribute goes.
    file_clear_readonly(path);
    return fsys_remove(path);
}

const VstoreFileSeam vstore_sys_files = {vstore_sys_copy, vstore_sys_same, vstore_sys_replace, vstore_sys_remove};

}  // namespace

const VstoreFileSeam *vstore_system_file_seam() { return &vstore_sys_files; }

// ---------------------------------------------------------------------------------------
// Finding the copy

int vstore_find_folder(char *out)
{
    buf_clear(out, BUF_PATH);
    char local[BUF_PATH];
    if (!path_appdata_folder(local, 2))
        return 0;
    path_trim_trailing(local);
    char folder[BUF_PATH];
    buf_copy(folder, settings_folder);
    path_trim_trailing(folder);
    const char *rest = (folder[0] && folder[1] == ':') ? folder + 2 : folder;
    char store[BUF_PATH];
    int n = std::snprintf(store, sizeof store, "%s\\VirtualStore%s", local, rest);
    if (n < 0 || n >= BUF_PATH_CAP)
        return 0;
    if (!file_exists(store, FILE_EXISTS_FOLDER))
        return 0;
    path_add_trailing_slash(store);
    buf_copy(out, BUF_PATH, store);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Moving the files

// The program's own files, which stay with the program.
static const char *const vstore_keep_names[] = {"quib.exe",  "uninstall.exe", "quibtour.chm", "quibtour.hlp",
                                                "quib.chm",  "quib.hlp",      "readme.txt",   "versions.txt"};

int vstore_keeps_file(const char *name, int top)
{
    // Libraries and programs belong to the installation wherever they lie: moved, the
    // program would lose them.
    if (text_find_nocase_suffix(name, ".dll") || text_find_nocase_suffix(name, ".exe"))
        return 1;
    if (top)
        for (const char *keep : vstore_keep_names)
            if (text_equal_nocase(name, keep))
                return 1;
    return 0;
}

namespace {

struct VstoreItem {
    char from[BUF_PATH];
    char to[BUF_PATH];
    char temp[BUF_PATH];   // the checked copy beside `to`, until it takes its place
    char aside[BUF_PATH];  // the file `to` held before, until the whole move is in place
    size_t from_keep;      // the length of the folder walked: links below it are checked
    int superseded;       // a later file goes to the same place: this one is only deleted
    int target_existed;
    int placed;
    VstoreItem *next;
};

struct VstoreFolder {
    char path[BUF_PATH];
    int must_go;  // a folder of the store: one that stays is a failure
    size_t keep;  // the length of the folder walked: links below it are checked
    VstoreFolder *next;
};

struct VstorePlan {
    VstoreItem *items, *last;
    VstoreFolder *emptied;  // source folders, deepest first
    VstoreFolder *created;  // folders made for the copies, newest first
    size_t data_len;        // the data folder's length: folders below it are checked for links
    int fail;
};

struct VstoreEntries {
    TextLine *files, *folders;
    int short_of_memory;
};

int vstore_collect(const char *name, int is_folder, uint64_t, void *ctx)
{
    VstoreEntries *e = (VstoreEntries *)ctx;
    TextLine **head = is_folder ? &e->folders : &e->files;
    TextLine *pushed = list_push_front(*head, name, 0, 0);
    if (!pushed) {
        e->short_of_memory = 1;
        return 0;
    }
    *head = pushed;
    return 1;
}

int vstore_join(char *out, const char *a, const char *b, const char *c)
{
    int n = std::snprintf(out, BUF_PATH, "%s%s%s", a, b, c);
    return n >= 0 && n < BUF_PATH_CAP;
}

// 1 when the path, or a folder above it longer than `keep` characters, is a link (junction
// or symbolic link). The mover runs elevated over folders the user may write: a link there
// would lead it to copy into, or delete from, any folder of the system.
int vstore_linked(const char *path, size_t keep)
{
    char p[BUF_PATH];
    buf_copy(p, path);
    path_trim_trailing(p);
    while (std::strlen(p) > keep) {
        FsysFileInfo info;
        if (fsys_file_info(p, &info) && (info.attributes & 0x400))
            return 1;
        char *cut = std::strrchr(p, '\\');
        if (!cut)
            break;
        *cut = 0;
    }
    return 0;
}

// mode 1: the store (everything goes); mode 2: the program folder (its own files stay).
void vstore_walk(VstorePlan *plan, const char *folder, size_t top_len, const char *dest, int mode)
{
    const char *rel = folder + top_len;
    int top = !rel[0] || text_equal_nocase(rel, "backup\\") || text_equal_nocase(rel, "backups\\");
    VstoreEntries e{nullptr, nullptr, 0};
    fsys_list(folder, "*", vstore_collect, &e);
    if (e.short_of_memory)
        plan->fail = 1;
    size_t folder_len = std::strlen(folder);
    for (TextLine *f = e.files; f && !plan->fail; f = f->next) {
        if (mode == 2 && vstore_keeps_file(f->text, top))
            continue;
        VstoreItem *item = (VstoreItem *)std::calloc(1, sizeof *item);
        if (!item || !vstore_join(item->from, folder, f->text, "") || !vstore_join(item->to, dest, rel, f->text)) {
            std::free(item);
            plan->fail = 1;
            break;
        }
        if (vstore_linked(item->from, folder_len)) {
            std::free(item);
            continue;
        }
        item->from_keep = top_len;
        if (plan->last)
            plan->last->next = item;
        else
            plan->items = item;
        plan->last = item;
    }
    for (TextLine *d = e.folders; d && !plan->fail; d = d->next) {
        if (d->text[0] == '.')
            continue;
        if (mode == 2 && !rel[0] && text_equal_nocase(d->text, "defaults"))
            continue;
        char sub[BUF_PATH];
        if (!vstore_join(sub, folder, d->text, "\\")) {
            plan->fail = 1;
            break;
        }
        if (vstore_linked(sub, folder_len))
            continue;
        vstore_walk(plan, sub, top_len, dest, mode);
        VstoreFolder *gone = (VstoreFolder *)std::calloc(1, sizeof *gone);
        if (!gone) {
            plan->fail = 1;
            break;
        }
        buf_copy(gone->path, sub);
        gone->must_go = mode == 1;
        gone->keep = top_len;
        gone->next = plan->emptied;
        plan->emptied = gone;
    }
    list_free(&e.files);
    list_free(&e.folders);
}

// Makes the folder of a copy, remembering each folder made so a failure can take it away.
int vstore_make_folder(VstorePlan *plan, const char *target)
{
    char folder[BUF_PATH];
    path_folder_of(target, folder);
    if (fsys_kind(folder) == 2)
        return 1;
    if (!folder[0])
        return 0;
    char parent[BUF_PATH];
    buf_copy(parent, folder);
    path_trim_trailing(parent);
    // A path with no folder left above it ends the climb.
    if (std::strchr(parent, '\\') && !vstore_make_folder(plan, parent))
        return 0;
    if (!dir_create(folder))
        return 0;
    VstoreFolder *made = (VstoreFolder *)std::calloc(1, sizeof *made);
    if (made) {
        buf_copy(made->path, folder);
        made->next = plan->created;
        plan->created = made;
    }
    return 1;
}

// 1 when a link below the data folder would take a copy of the item elsewhere.
int vstore_target_linked(const VstorePlan *plan, const VstoreItem *i)
{
    char folder[BUF_PATH];
    path_folder_of(i->to, folder);
    return vstore_linked(folder, plan->data_len);
}

void vstore_free_plan(VstorePlan *plan)
{
    while (VstoreItem *i = plan->items) {
        plan->items = i->next;
        std::free(i);
    }
    for (VstoreFolder **list : {&plan->emptied, &plan->created})
        while (VstoreFolder *f = *list) {
            *list = f->next;
            std::free(f);
        }
}

// Takes back what a failed move made: the copies not yet in place, the copies placed where
// nothing was, the files set aside put back, and the folders made for them. The sources
// were not touched.
void vstore_undo(VstorePlan *plan)
{
    const VstoreFileSeam *fs = vstore_files();
    for (VstoreItem *i = plan->items; i; i = i->next) {
        if (i->temp[0])
            fs->remove(i->temp);
        if (i->placed && !i->target_existed)
            fs->remove(i->to);
        if (i->aside[0] && !fs->replace(i->aside, i->to) && !vstore_stranded[0])
            buf_copy(vstore_stranded, i->aside);
    }
    for (VstoreFolder *f = plan->created; f; f = f->next)
        fsys_rmdir(f->path);
}

int vstore_same_folder(const char *a, const char *b)
{
    char fa[BUF_PATH], fb[BUF_PATH];
    buf_copy(fa, a);
    buf_copy(fb, b);
    path_trim_trailing(fa);
    path_trim_trailing(fb);
    return text_equal_nocase(fa, fb);
}

// 1 when one folder lies inside the other (or both are one).
int vstore_nested(const char *a, const char *b)
{
    char fa[BUF_PATH], fb[BUF_PATH];
    buf_copy(fa, a);
    buf_copy(fb, b);
    path_add_trailing_slash(fa);
    path_add_trailing_slash(fb);
    return text_starts_nocase(fa, fb) || text_starts_nocase(fb, fa);
}

}  // namespace

int vstore_move(const char *program, const char *store, const char *data, const char *store_dest)
{
    if (vstore_nested(program, data) || vstore_nested(program, store) || vstore_nested(store, data) ||
        vstore_nested(store, store_dest) || vstore_nested(program, store_dest))
        return 0;
    buf_clear(vstore_stranded);
    VstorePlan plan{};
    plan.data_len = std::strlen(data);
    vstore_walk(&plan, program, std::strlen(program), data, 2);
    if (!plan.fail)
        vstore_walk(&plan, store, std::strlen(store), store_dest, 1);
    for (VstoreItem *i = plan.items; i && !plan.fail; i = i->next)
        for (VstoreItem *later = i->next; later; later = later->next)
            if (text_equal_nocase(i->to, later->to)) {
                i->superseded = 1;
                break;
            }

    // Every file copied beside its new place and checked before anything is replaced or
    // deleted.
    const VstoreFileSeam *fs = vstore_files();
    for (VstoreItem *i = plan.items; i && !plan.fail; i = i->next) {
        if (i->superseded)
            continue;
        // Links are checked again before each use of a path: the user may make one while
        // the mover works.
        if (vstore_target_linked(&plan, i) || !vstore_make_folder(&plan, i->to)) {
            plan.fail = 1;
            break;
        }
        FILE *f = file_create_temp_beside(i->to, i->temp);
        if (!f) {
            plan.fail = 1;
            break;
        }
        std::fclose(f);
        if (!fs->copy(i->from, i->temp) || !fs->same(i->from, i->temp))
            plan.fail = 1;
    }
    for (VstoreItem *i = plan.items; i && !plan.fail; i = i->next) {
        if (i->superseded)
            continue;
        if (vstore_target_linked(&plan, i)) {
            plan.fail = 1;
            break;
        }
        i->target_existed = fsys_kind(i->to) != 0;
        if (i->target_existed) {
            // The data folder's own file goes aside under a new name, so a failure later
            // can put it back.
            FILE *f = file_create_temp_beside(i->to, i->aside);
            if (f)
                std::fclose(f);
            if (!f || !fs->replace(i->to, i->aside)) {
                if (f)
                    fs->remove(i->aside);
                i->aside[0] = 0;
                plan.fail = 1;
                break;
            }
        }
        if (!fs->replace(i->temp, i->to)) {
            plan.fail = 1;
            break;
        }
        i->temp[0] = 0;
        i->placed = 1;
    }
    if (plan.fail) {
        vstore_undo(&plan);
        vstore_free_plan(&plan);
        return 0;
    }
    // A file set aside that stays is only a spare copy, but the move counts as failed and the
    // sources stay, as for a source that stays.
    for (VstoreItem *i = plan.items; i; i = i->next)
        if (i->aside[0] && !fs->remove(i->aside))
            plan.fail = 1;

    // Every file is in its new place: only now do the old ones go. One that stays is in
    // both places, so nothing is lost; the move counts as failed and may be retried.
    for (VstoreItem *i = plan.items; i && !plan.fail; i = i->next)
        if (vstore_linked(i->from, i->from_keep) || !fs->remove(i->from))
            plan.fail = 1;
    for (VstoreFolder *f = plan.emptied; f && !plan.fail; f = f->next)
        if (vstore_linked(f->path, f->keep) || (!fsys_rmdir(f->path) && f->must_go))
            plan.fail = 1;
    int ok = !plan.fail;
    vstore_free_plan(&plan);
    if (ok) {
        char top[BUF_PATH];
        buf_copy(top, store);
        path_trim_trailing(top);
        fsys_rmdir(top);
    }
    return ok;
}

// ---------------------------------------------------------------------------------------
// The mover

namespace {

int vstore_record(const char *state_path, const char *state, int result)
{
    ini_write("update", "state", state, state_path);
    ini_flush(state_path);
    return result;
}

}  // namespace

int vstore_mover_run(const char *state_path)
{
    if (!state_path || !state_path[0])
        return 0;
    // The state file lies in the user's temporary folder: a link in its path there would
    // lead the elevated mover to write elsewhere.
    char temp[BUF_PATH];
    buf_clear(temp);
    if (!vstore_seam()->temp_folder(temp) || !temp[0] || !text_starts_nocase(state_path, temp))
        path_folder_of(state_path, temp);
    path_trim_trailing(temp);
    if (vstore_linked(state_path, std::strlen(temp)))
        return 0;
    // Without rights over the program folder nothing could be moved out of it.
    if (!settings_writable)
        return vstore_record(state_path, "failed", 0);
    char store[BUF_PATH], data[BUF_PATH], save[16];
    ini_read("update", "store", "", store, sizeof store, state_path);
    ini_read("update", "data", "", data, sizeof data, state_path);
    ini_read("update", "save", "", save, sizeof save, state_path);
    if (!store[0] || !data[0] || (std::strcmp(save, "0") != 0 && std::strcmp(save, "1") != 0))
        return vstore_record(state_path, "failed", 0);
    // The state file lies where anyone may write: its folders are only believed when they
    // are the ones this instance finds itself.
    char own_store[BUF_PATH], own_data[BUF_PATH];
    if (!vstore_find_folder(own_store) || !path_appdata_folder(own_data, 5) || !vstore_same_folder(store, own_store) ||
        !vstore_same_folder(data, own_data))
        return vstore_record(state_path, "failed", 0);
    vstore_record(state_path, "updating", 1);

    // The store lies where the user writes: a link in its path, or a data folder that is
    // one, would turn the move on folders of the system.
    char local[BUF_PATH], roaming[BUF_PATH];
    if (!path_appdata_folder(local, 2) || !path_appdata_folder(roaming, 1))
        return vstore_record(state_path, "failed", 0);
    path_trim_trailing(local);
    path_trim_trailing(roaming);
    if (vstore_linked(own_store, std::strlen(local)))
        return vstore_record(state_path, "failed", 0);
    if (!dir_create(own_data) || vstore_linked(own_data, std::strlen(roaming)))
        return vstore_record(state_path, "failed", 0);
    char dest[BUF_PATH];
    buf_copy(dest, own_data);
    if (save[0] == '1') {
        // The program folder's own "backup" moves there too, so it counts as existing.
        // The folders are made with the first file they take.
        char backup[BUF_PATH], program_backup[BUF_PATH];
        if (!vstore_join(backup, own_data, "backup\\", "") ||
            !vstore_join(program_backup, settings_folder, "backup\\", ""))
            return vstore_record(state_path, "failed", 0);
        if (!file_exists(backup, FILE_EXISTS_FOLDER) && !file_exists(program_backup, FILE_EXISTS_FOLDER) &&
            !vstore_join(backup, own_data, "backups\\", ""))
            return vstore_record(state_path, "failed", 0);
        if (!vstore_join(dest, backup, "vista\\", ""))
            return vstore_record(state_path, "failed", 0);
    }
    if (!vstore_move(settings_folder, own_store, own_data, dest)) {
        // A file of the data folder left under a temporary name is named, so it can be found.
        if (vstore_stranded[0])
            ini_write("update", "aside", vstore_stranded, state_path);
        return vstore_record(state_path, "failed", 0);
    }
    return vstore_record(state_path, "finished", 1);
}

// ---------------------------------------------------------------------------------------
// The dialog side

namespace {

void vstore_end_state()
{
    if (vstore_state_path[0]) {
        ini_flush(vstore_state_path);
        fsys_remove(vstore_state_path);
    }
    buf_clear(vstore_state_path);
    if (vstore_process)
        vstore_seam()->close(vstore_process);
    vstore_process = nullptr;
}

}  // namespace

int vstore_start_mover(const char *store, const char *data, int save)
{
    vstore_end_state();
    if (!store || !store[0] || !data || !data[0])
        return 0;
    char temp[BUF_PATH];
    buf_clear(temp);
    if (!vstore_seam()->temp_folder(temp) || !temp[0])
        return 0;
    // A name of its own, made new: a file someone left under a fixed name is never read.
    char beside[BUF_PATH];
    std::snprintf(beside, sizeof beside, "%supdate.ini", temp);
    FILE *f = file_create_temp_beside(beside, vstore_state_path);
    if (!f)
        return 0;
    std::fclose(f);
    char save_text[16];
    std::snprintf(save_text, sizeof save_text, "%d", save);
    int ok = ini_write("update", "state", "started", vstore_state_path) &&
             ini_write("update", "store", store, vstore_state_path) &&
             ini_write("update", "data", data, vstore_state_path) &&
             ini_write("update", "save", save_text, vstore_state_path) && ini_flush(vstore_state_path);
    char params[BUF_PATH + 8];
    std::snprintf(params, sizeof params, "update%s", vstore_state_path);
    if (!ok || !vstore_seam()->launch(params, &vstore_process)) {
        vstore_end_state();
        return 0;
    }
    return 1;
}

int vstore_poll()
{
    if (!vstore_state_path[0])
        return 2;
    int running = vstore_seam()->running(vstore_process);
    // Read from the disk each time: two states of one length written within the same
    // clock tick look alike to the settings cache.
    char state[32];
    buf_clear(state);
    TextLine *lines = ini_file_read_section(vstore_state_path, "[update]", 0, 1);
    for (TextLine *l = lines; l; l = l->next)
        if (text_starts_nocase(l->text, "state=")) {
            buf_copy(state, l->text + 6);
            break;
        }
    list_free(&lines);
    int result;
    if (text_equal_nocase(state, "finished"))
        result = 1;
    else if (text_equal_nocase(state, "failed"))
        result = 0;
    else if (running)
        return 2;
    else
        result = 0;  // ended without saying it finished
    vstore_end_state();
    return result;
}

// ---------------------------------------------------------------------------------------
// Start-up

int vstore_check_startup()
{
    const char *line = app_cmdline ? app_cmdline : "";
    if (text_equal_nocase_n(line, "update", 6)) {
        char path[BUF_PATH];
        buf_copy(path, line + 6);
        path_trim_trailing(path);
        vstore_mover_run(path);
        return 0;
    }
    char store[BUF_PATH];
    if (vstore_find_folder(store) && vstore_seam()->run_dialog(store) == 2) {
        // The settings now live in the application-data folder, which may be new.
        if (!path_appdata_folder(settings_appdata_candidate, 5))
            buf_clear(settings_appdata_candidate);
    }
    return 1;
}
