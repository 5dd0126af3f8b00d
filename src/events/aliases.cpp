// Alias files, the [afiles] section and the alias index: buckets by a hash of the whole name
// that the executor, custom identifiers and the key handlers look names up in.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/ids.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "events/scripts.h"
#include "script/services.h"

// Keeps the loaded alias files as a linked list, with a hashed index from alias name to defining
// line. alias_index_file_lines marks the definitions of one file, alias_rebuild_index gathers them
// and the aliases of remote scripts into the buckets, and alias_find and alias_find_key answer
// from there. The index holds bare pointers into the files' lines, so code that frees or replaces
// lines has to rebuild or clear it before the next lookup.
ScriptFile *alias_files = nullptr;
int alias_current_position = 0;

// Every statement asks the index whether its command is an alias: a bucket holds only the
// names of its hash, in the order they were indexed, so the first of a name still wins.
constexpr int ALIAS_BUCKETS = 4096;
// A node's text is the bare name and its num1 the address of the defining line. Its tag is 0 for
// an alias file, 1 for a remote script and 2 for an alias marked -l there.
static TextLine *alias_index[ALIAS_BUCKETS];
// Moves on whenever the index changes: a caller may keep "no alias of this name" until then.
static uint64_t alias_index_changes = 1;

uint64_t alias_index_generation()
{
    return alias_index_changes;
}

// FNV-1a over the lowercased name, so names that strcasecmp calls equal share a bucket. The mask
// works as a remainder only while ALIAS_BUCKETS is a power of two.
static int al_bucket(const char *name)
{
    uint32_t h = 2166136261u;
    for (const char *c = name; *c; c++)
        h = (h ^ (uint32_t)text_lower_ascii(*c)) * 16777619u;
    return (int)(h & (ALIAS_BUCKETS - 1));
}

// Compares addresses and never reads through the pointer, so a caller may ask about a record that
// has been freed.
int alias_is_file(const void *pointer)
{
    for (ScriptFile *f = alias_files; f; f = f->next)
        if (f == pointer)
            return 1;
    return 0;
}

ScriptFile *alias_get_current_file()
{
    return scriptfile_editor_current(alias_files);
}

ScriptFile *alias_find_file(const char *path)
{
    return scriptfile_find_in(alias_files, path, -1);
}

// --- Definition lines and the index -------------------------------------------------------

void alias_index_file_lines(ScriptFile *file)
{
    scriptfile_indent_lines(file->lines, file, 0);
    script_mark_comment_lines(file->lines);
    // A line stores the depth before its own braces count: "hi {", "echo x", "}" get 0, 1, 1, and
    // only the first becomes a definition.
    int depth = 0;
    TextLine *prev = nullptr;
    for (TextLine *l = file->lines; l; l = l->next) {
        aline_key(l) = 0;
        aline_name_length(l) = 0;
        rline_set_next_def(l, nullptr);
        line_set_owner(l, file);
        line_brace_depth(l) = depth;
        const char *t = l->text ? l->text : "";
        if (line_comment_class(l) != LINE_CODE || !*script_strip_prefix(t, nullptr, nullptr))
            continue;
        if (depth != 0) {
            depth = script_update_brace_depth(t, depth, 0);
            if (depth < 0)
                depth = 0;
            continue;
        }
        const char *s = t + strspn(t, " ");
        // Such a line gets no key here, yet its braces are followed so that its body is not taken
        // for definitions.
        if (strncasecmp(s, "alias ", 6) == 0) {
            depth = script_update_brace_depth(t, 0, 0);
            if (depth < 0)
                depth = 0;
            continue;
        }
        const char *name = script_strip_prefix(t, nullptr, nullptr);
        const char *sp = strchr(s, ' ');
        // A name with no space after it has no body. Key 1 marks it, and alias_rebuild_index
        // passes it over by asking for a key above 1.
        if (!sp) {
            aline_key(l) = 1;
            continue;
        }
        size_t len = strcspn(name, " ");
        aline_key(l) = tolower((unsigned char)name[0]);
        if (aline_key(l) == 0 || aline_key(l) == 1)
            aline_key(l) = '_';  // never the "no definition" values
        aline_name_length(l) = (intptr_t)len;
        if (prev)
            rline_set_next_def(prev, l);
        prev = l;
        const char *after = name + len;
        after += strspn(after, " ");
        // Only a brace right after the name opens a block; a one-line alias leaves the depth at 0.
        if (*after == '{') {
            depth = script_update_brace_depth(t, 0, 0);
            if (depth < 0)
                depth = 0;
        }
    }
}

void alias_clear_index(int free_nodes)
{
    alias_index_changes++;
    for (TextLine *&b : alias_index) {
        if (free_nodes)
            list_free(&b);
        b = nullptr;
    }
}

static void al_add(const char *text, int tag, TextLine *line)
{
    const char *name = script_strip_prefix(text, nullptr, nullptr);
    if (!name || !*name)
        return;
    char word[BUF_LINE];
    size_t n = strcspn(name, " ");
    // alias_find cuts long names at the same length, so both sides still hash and compare alike.
    if (n > BUF_LINE_CAP)
        n = BUF_LINE_CAP;
    memcpy(word, name, n);
    word[n] = 0;
    int b = al_bucket(word);
    alias_index_changes++;
    TextLine *h = list_append(alias_index[b], (const char *)word, tag);
    if (!h)
        return;
    alias_index[b] = h;
    // list_append gives back the head, whose prev is the tail, the node just added.
    h->prev->num1 = reinterpret_cast<intptr_t>(line);
}

void alias_rebuild_index()
{
    alias_clear_index(1);
    // Alias files go in before remote scripts, so theirs is the definition met first when names
    // are equal.
    for (ScriptFile *f = alias_files; f; f = f->next)
        for (TextLine *l = f->lines; l; l = l->next)
            if (aline_key(l) > 1 && aline_name_length(l) > 0)
                al_add(l->text, 0, l);
    for (ScriptFile *f = remote_files; f; f = f->next) {
        if (f->kind != 2)
            continue;
        TextLine *l = f->lines;
        // The walk starts at the first top-level line.
        while (l && !rline_kind(l))
            l = l->next;
        while (l) {
            if (rline_kind(l) == RKIND_ALIAS) {
                // Steps over the five letters of "alias" and the blanks. "alias -l hi {" ends as
                // tag 2 with "hi {", which al_add cuts to "hi".
                const char *t = l->text + strspn(l->text, " ") + 5;
                t += strspn(t, " ");
                int tag = 1;
                if (strncasecmp(t, "-l ", 3) == 0) {
                    tag = 2;
                    t += 3;
                }
                al_add(t, tag, l);
            } else if (rline_kind(l) == RKIND_GROUP_OFF) {
                // Aliases inside a group that is off are not indexed.
                TextLine *g = rline_next_group(l);
                if (!g)
                    break;
                // The next group line is examined itself, as it may be switched off too.
                l = g;
                continue;
            }
            l = rline_next_def(l);
        }
    }
}

// Copies the first word, without its prefix, to name, which must have room for BUF_LINE
// characters; a line with no word leaves name untouched. A definition in the preferred file wins,
// even one marked -l. The second pass takes the first match from any file but skips those marked
// -l.
TextLine *alias_find(const char *line, char *name, ScriptFile *preferred)
{
    const char *t = script_strip_prefix(line, nullptr, nullptr);
    if (!t || !*t)
        return nullptr;
    size_t n = 0;
    while (t[n] && t[n] != ' ' && n < (size_t)BUF_LINE_CAP)
        n++;
    char own[BUF_LINE];
    char *out = name ? name : own;
    memcpy(out, t, n);
    out[n] = 0;
    int b = al_bucket(out);
    if (preferred)
        for (TextLine *e = alias_index[b]; e; e = e->next) {
            TextLine *def = reinterpret_cast<TextLine *>(e->num1);
            if (line_owner(def) == preferred && strcasecmp(e->text, out) == 0)
                return def;
        }
    for (TextLine *e = alias_index[b]; e; e = e->next)
        if (e->tag != 2 && strcasecmp(e->text, out) == 0)
            return reinterpret_cast<TextLine *>(e->num1);
    return nullptr;
}

TextLine *alias_find_key(const char *name)
{
    char own[BUF_LINE];
    // Stays empty when alias_find meets no word, which tells that case from an unknown name.
    own[0] = 0;
    if (TextLine *def = alias_find(name, own, nullptr))
        return def;
    if (!own[0])
        return nullptr;
    for (TextLine *e = alias_index[al_bucket(own)]; e; e = e->next)
        if (e->tag == 2 && strcasecmp(e->text, own) == 0)
            return reinterpret_cast<TextLine *>(e->num1);
    return nullptr;
}

// --- Loading, unloading, saving -----------------------------------------------------------

ScriptFile *alias_load_file(const char *path)
{
    if (!path || !*path)
        return nullptr;
    ScriptFile *successor = nullptr;
    int current = 0, first_line = 0, caret_start = 0, caret_end = 0;
    // Made before the old record goes, so references can pass straight to it. If the allocation
    // fails they become null and the old file is unloaded all the same.
    ScriptFile *f = (ScriptFile *)calloc(1, sizeof(ScriptFile));
    if (f)
        f->id = id_alloc();
    if (ScriptFile *old = alias_find_file(path)) {
        successor = old->next;
        current = old->editor_current;
        first_line = old->editor_first_line;
        caret_start = old->editor_caret_start;
        caret_end = old->editor_caret_end;
        // Windows and timers that named the old record name the new one.
        scriptfile_retarget_refs(old, f);
        // Mode 2: no placeholder is made for a file that comes straight back.
        alias_unload_file(old, 2);
    }
    if (!f) {
        script_report_command_error(nullptr, nullptr, "aliases", 5);
        alias_rebuild_index();
        return nullptr;
    }
    buf_copy(f->path, path);
    buf_copy(f->header, "[aliases]");
    f->editor_current = current;
    f->editor_first_line = first_line;
    f->editor_caret_start = caret_start;
    f->editor_caret_end = caret_end;
    scriptfile_read_lines(f);
    script_file_touch(f, 0);
    alias_index_file_lines(f);
    // Reloading B in A, B, C has C as successor, so the order is kept. With no old record the
    // successor is null and the file goes last.
    ScriptFile **pp = &alias_files;
    while (*pp && *pp != successor)
        pp = &(*pp)->next;
    f->next = *pp;
    *pp = f;
    alias_drop_empty_files(f);
    alias_rebuild_index();
    script_files_changed = 1;
    return f;
}

// Returns the following record, or the one before if there is none; mode 2 returns null. Modes 1
// and 2 may leave the list empty, while other modes load a fresh file when the last one goes.
ScriptFile *alias_unload_file(ScriptFile *file, int mode)
{
    ScriptFile *prev = nullptr, *f = alias_files;
    while (f && f != file) {
        prev = f;
        f = f->next;
    }
    script_files_changed = 1;
    if (!f)
        return nullptr;
    // Folder and extension are taken now because the fresh name is built from them after the
    // record is freed.
    char folder[BUF_PATH], ext[BUF_NAME];
    buf_copy(folder, f->path);
    char *slash = strrchr(folder, '\\');
    if (slash)
        slash[1] = 0;
    else
        folder[0] = 0;
    const char *dot = strrchr(scriptfile_base_name(f->path), '.');
    buf_copy(ext, dot ? dot : "");
    if (prev)
        prev->next = f->next;
    else
        alias_files = f->next;
    ScriptFile *result = prev ? (prev->next ? prev->next : prev) : alias_files;
    // A record made later at this address must not be taken for this one.
    scriptfile_retarget_refs(f, nullptr);
    scriptfile_new_generation(f);
    list_free(&f->lines);
    free(f);
    // The index points into the freed lines: never leave it stale, even for a caller that reloads.
    if (mode == 2) {
        alias_rebuild_index();
        return nullptr;
    }
    if (mode == 1) {
        alias_rebuild_index();
        return result;
    }
    if (!alias_files) {
        char name[BUF_PATH];
        for (unsigned n = 1; n < 100000; n++) {
            snprintf(name, sizeof name, "%saliases%u%s", folder, n, ext);
            if (!alias_find_file(name) && !file_exists(name, FILE_EXISTS_FILE) &&
                !file_exists(name, FILE_EXISTS_FOLDER))
                break;
        }
        result = alias_load_file(name);
        if (!result)
            result = alias_files;
    }
    alias_drop_empty_files(nullptr);
    alias_rebuild_index();
    return result;
}

void alias_drop_empty_files(ScriptFile *keep)
{
    // Mode 2 neither makes a placeholder nor calls back here, so the two functions cannot recurse
    // without end.
    scriptfile_drop_placeholders(
        &alias_files, keep, [](const ScriptFile *) { return 1; }, [](ScriptFile *f) { alias_unload_file(f, 2); });
}

void alias_reload_flagged_files()
{
    scriptfile_reload_flagged(alias_files, alias_index_file_lines);
    alias_rebuild_index();
}

int alias_save_file(const char *new_path, ScriptFile *file)
{
    // A file that was not written leaves the settings as they were.
    return file && scriptfile_save_as(file, new_path) && alias_save_files(0) ? 1 : 0;
}

// Mode 0 writes only the list, other modes also the modified files, and mode 2 leaves the options
// unsaved. A failure clears ok, but later files are still tried.
int alias_save_files(int mode)
{
    int i = 0, ok = 1;
    char key[16], rel[BUF_PATH];
    for (ScriptFile *f = alias_files; f; f = f->next, i++) {
        if (f->editor_current)
            alias_current_position = i;
        if (mode != 0 && f->modified)
            ok &= scriptfile_save(f);
        snprintf(key, sizeof key, "n%d", i);
        buf_copy(rel, f->path);
        ok &= ini_write("afiles", key, path_make_relative(rel), settings_main_file);
    }
    g_options[OPT_ALIAS_FILES_SWITCH.vector][OPT_ALIAS_FILES_SWITCH.position] = alias_current_position;
    // After two files are written as n0 and n1, entries from n2 up go; left behind, they would be
    // loaded again next time.
    ini_delete_numbered_from("afiles", "n", i, settings_main_file);
    if (!ini_flush(settings_main_file))
        ok = 0;
    script_files_changed = 1;
    if (mode != 2)
        settings_save_options();
    return ok;
}

void alias_load_all_files()
{
    alias_free_all_files();
    char path[BUF_PATH];
    for (int i = 0;; i++) {
        char key[16];
        snprintf(key, sizeof key, "n%d", i);
        ini_read("afiles", key, "", path, BUF_PATH, settings_main_file);
        // Reading ends at the first empty entry, so the numbers must run without a gap.
        if (!path[0])
            break;
        path_make_absolute(path);
        if (file_exists(path, FILE_EXISTS_FILE))
            alias_load_file(path);
    }
    if (!alias_files) {
        snprintf(path, sizeof path, "%saliases.ini", settings_folder);
        alias_load_file(path);
        alias_save_files(0);
    }
    int pos = option_get(OPT_ALIAS_FILES_SWITCH), i = 0;
    alias_current_position = pos;
    for (ScriptFile *f = alias_files; f; f = f->next, i++)
        f->editor_current = i == pos;
}

void alias_free_all_files()
{
    while (alias_files) {
        ScriptFile *f = alias_files;
        alias_files = f->next;
        scriptfile_retarget_refs(f, nullptr);
        scriptfile_new_generation(f);
        list_free(&f->lines);
        free(f);
    }
    // This also drops the aliases of remote scripts, which stay unknown until the next
    // alias_rebuild_index.
    alias_clear_index(1);
}
