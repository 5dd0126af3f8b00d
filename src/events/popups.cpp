// Popup files: one loaded file per popup kind, the [pfiles] section, loading, saving,
// reverting and the current kind of the scripts editor.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/ids.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/settings.h"
#include "events/popups.h"
#include "events/scripts.h"
#include "script/services.h"

// Keeps the loaded popup files in a linked list with at most one record per kind, since a load
// unlinks the old record of its kind before the new one is appended. Lines go from disk into the
// record and then through popup_prepare_lines, so every path that rereads them has to prepare them
// again. Freeing detaches outside references while the record can still be read. Saving writes
// changed files first and then the list of paths from which a later start loads them.
ScriptFile *popup_files = nullptr;

static const char *const popup_headers[POPUP_KIND_COUNT] = {"[mpopup]", "[cpopup]", "[qpopup]",
                                                            "[lpopup]", "[bpopup]", "[upopup]"};

const char *popup_kind_header(int kind)
{
    return kind >= 0 && kind < POPUP_KIND_COUNT ? popup_headers[kind] : "";
}

int popup_is_file(const void *pointer)
{
    if (!pointer)
        return 0;
    // Only addresses are compared and the pointer is not read through, so a pointer to a record
    // already freed can be asked about.
    for (ScriptFile *f = popup_files; f; f = f->next)
        if (f == pointer)
            return 1;
    return 0;
}

ScriptFile *popup_lines_owner(int kind)
{
    for (ScriptFile *f = popup_files; f; f = f->next)
        if (f->popup_kind == kind)
            return f;
    return nullptr;
}

TextLine *popup_lines_of_kind(int kind)
{
    ScriptFile *f = popup_lines_owner(kind);
    return f ? f->lines : nullptr;
}

ScriptFile *popup_get_current_file()
{
    // When no record is flagged as current, this flags the head of the list, so asking can change
    // state.
    return scriptfile_editor_current(popup_files);
}

void popup_prepare_lines(ScriptFile *file)
{
    scriptfile_indent_lines(file->lines, file, 1);
    script_mark_comment_lines(file->lines);
    for (TextLine *l = file->lines; l; l = l->next) {
        line_set_owner(l, file);
        // Ids come from a menu build, and freshly read lines have not been through one yet.
        pline_item_id(l) = 0;
    }
}

static void pf_free(ScriptFile *f)
{
    // A record made later at this address must not be taken for this one.
    scriptfile_retarget_refs(f, nullptr);
    // Raising the shared counter makes scriptfile_is_valid forget the pointer it remembers, which
    // has to happen before the memory is released.
    scriptfile_new_generation(f);
    list_free(&f->lines);
    free(f);
}

void popup_unload_kind(int kind)
{
    script_files_changed = 1;
    // Walking the links instead of the records lets the head and a middle record be unlinked in
    // the same way.
    for (ScriptFile **pp = &popup_files; *pp; pp = &(*pp)->next)
        if ((*pp)->popup_kind == kind) {
            ScriptFile *f = *pp;
            *pp = f->next;
            pf_free(f);
            return;
        }
}

ScriptFile *popup_load_file(const char *path, int kind)
{
    if (!path || !*path)
        return nullptr;
    // The new record comes first: without memory the old file and its edits stay.
    ScriptFile *f = (ScriptFile *)calloc(1, sizeof(ScriptFile));
    if (!f) {
        script_report_command_error(nullptr, nullptr, "popups", 5);
        script_files_changed = 1;
        return nullptr;
    }
    // The editor's selection, scroll and caret move to the new record, and they must be copied
    // before the old one is freed.
    if (ScriptFile *old = popup_lines_owner(kind)) {
        f->editor_current = old->editor_current;
        f->editor_first_line = old->editor_first_line;
        f->editor_caret_start = old->editor_caret_start;
        f->editor_caret_end = old->editor_caret_end;
        popup_unload_kind(kind);
    }
    buf_copy(f->path, path);
    f->kind = 4;
    f->popup_kind = kind;
    buf_copy(f->header, popup_kind_header(kind));
    f->id = id_alloc();
    // A load drops blank lines, unlike a reload.
    scriptfile_read_lines_mode(f, 0);
    script_file_touch(f, 0);
    popup_prepare_lines(f);
    // Appending keeps load order, on which popup_load_all_files relies when it matches positions
    // to kinds.
    ScriptFile **pp = &popup_files;
    while (*pp)
        pp = &(*pp)->next;
    *pp = f;
    script_files_changed = 1;
    return f;
}

void popup_reload_flagged_files()
{
    // Cancel in the editor goes back to the file as it is, blank lines and all.
    for (ScriptFile *f = popup_files; f; f = f->next) {
        if (!f->reload_pending)
            continue;
        scriptfile_read_lines_mode(f, 1);
        script_file_touch(f, 0);
        popup_prepare_lines(f);
        f->reload_pending = 0;
    }
}

int popup_save_files(int mode)
{
    int ok = 1, current = -1;
    char key[16], rel[BUF_PATH];
    for (ScriptFile *f = popup_files; f; f = f->next) {
        if (mode != 0 && f->modified)
            ok &= scriptfile_save(f);
        // Kind 5 has no entry in the section, as only n0 to n4 are read back at loading.
        if (f->popup_kind < 0 || f->popup_kind > 4)
            continue;
        if (f->editor_current)
            current = f->popup_kind;
        snprintf(key, sizeof key, "n%d", f->popup_kind);
        buf_copy(rel, f->path);
        ok &= ini_write("pfiles", key, path_make_relative(rel), settings_main_file);
    }
    if (current >= 0)
        g_options[OPT_POPUP_FILES_SWITCH.vector][OPT_POPUP_FILES_SWITCH.position] = current;
    if (!ini_flush(settings_main_file))
        ok = 0;
    script_files_changed = 1;
    // Mode 0 writes the path list and options, mode 2 leaves the options unsaved, and every mode
    // but 0 also saves modified files.
    if (mode != 2)
        settings_save_options();
    return ok;
}

int popup_save_kind_file(const char *path, int kind)
{
    // A file that was not written leaves the settings as they were.
    ScriptFile *f = popup_lines_owner(kind);
    return f && scriptfile_save_as(f, path) && popup_save_files(0) ? 1 : 0;
}

void popup_free_all_files()
{
    while (popup_files) {
        ScriptFile *f = popup_files;
        popup_files = f->next;
        pf_free(f);
    }
    script_files_changed = 1;
}

void popup_load_all_files()
{
    popup_free_all_files();
    char path[BUF_PATH], key[16];
    for (int kind = 0; kind <= 4; kind++) {
        // Kinds without an entry all fall back to popups.ini, and one file can serve all five
        // because each record reads its own section header.
        snprintf(key, sizeof key, "n%d", kind);
        ini_read("pfiles", key, "", path, BUF_PATH, settings_main_file);
        if (!path[0])
            buf_copy(path, "popups.ini");
        path_make_absolute(path);
        popup_load_file(path, kind);
    }
    // The list was just filled from kind 0 upwards, so position equals kind: a stored 2 flags the
    // third record, the query popups.
    int current = option_get(OPT_POPUP_FILES_SWITCH), i = 0;
    for (ScriptFile *f = popup_files; f; f = f->next, i++)
        f->editor_current = i == current;
}
