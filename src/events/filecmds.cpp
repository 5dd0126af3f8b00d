// Script-file commands: /alias, /load and /reload, /unload, /save, /remote, /events,
// /enable and /disable, /groups. Thin layers over the script-file lists beside them, given to
// the interpreter's command table at start-up.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/text.h"
#include "display/cnick.h"
#include "display/colour.h"
#include "events/event.h"
#include "events/popups.h"
#include "events/scripts.h"
#include "events/services.h"
#include "irc/services.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"
#include "app/services.h"

namespace {

// Parses the words of the script-file commands and applies them to the alias, popup and remote
// file lists. A command checks its words and switch, calls into the lists, and where something
// changed writes the scripts, file list or options back to disk. Loading and unloading also
// refresh the editor page that is showing that kind. Failures go through filecmd_error or
// filecmd_refuse, whose result becomes the command's own, and success messages depend on the
// context's show flag. Loading or unloading a remote script can run script lines in the middle of
// a command, so file records must not be trusted across those calls.
constexpr int FILECMD_ALIAS_REMOVED = 703;
constexpr int FILECMD_ALIAS_MULTI = 704;
constexpr int FILECMD_ALIAS_NONE = 705;
constexpr int FILECMD_ALIAS_NO_FILE = 706;
constexpr int FILECMD_ALIAS_REPLACED = 707;
constexpr int FILECMD_ALIAS_ADDED = 708;
constexpr int FILECMD_ALIAS_MULTI_AT = 773;
constexpr int FILECMD_GROUPS_ON = 749;
constexpr int FILECMD_GROUPS_OFF = 750;
constexpr int FILECMD_GROUPS_SAME = 751;
constexpr int FILECMD_GROUPS_NONE = 752;
constexpr int FILECMD_EVENTS_ON = 753;
constexpr int FILECMD_EVENTS_OFF = 754;
constexpr int FILECMD_GROUPS_FILE = 814;
constexpr int FILECMD_GROUPS_EMPTY = 815;
constexpr int FILECMD_LOADED_ALIASES = 826;
constexpr int FILECMD_LOADED_POPUPS = 827;
constexpr int FILECMD_LOADED_USERS = 828;
constexpr int FILECMD_LOADED_VARS = 829;
constexpr int FILECMD_RELOADED = 830;
constexpr int FILECMD_LOADED = 831;
constexpr int FILECMD_LOAD_SWITCH = 832;
constexpr int FILECMD_REMOTE_OFF = 912;
constexpr int FILECMD_REMOTE_ON = 913;
constexpr int FILECMD_SAVED_POPUPS = 922;
constexpr int FILECMD_SAVED_USERS = 923;
constexpr int FILECMD_SAVED_VARS = 924;
constexpr int FILECMD_SAVE_SWITCH = 925;
constexpr int FILECMD_UNLOADED_ALIASES = 958;
constexpr int FILECMD_UNLOADED = 959;
constexpr int FILECMD_UNLOAD_SWITCH = 960;
// Has to match the position of UNLOAD in the event_words table of event_index.cpp.
constexpr int FILECMD_EVENT_UNLOAD = 72;
// Passed as the limit for word buffers of BUF_PATH size, so the two have to be changed together.
constexpr int FILECMD_NAME_MAX = 1024;

// Reports the command under the word it was called by, so a function serving both /load and
// /reload names the right one.
int filecmd_error(CommandContext *cmd, int code, const char *second = nullptr)
{
    return script_report_command_error(nullptr, cmd->words[0], second, code);
}

// A message given as the error text of the command.
int filecmd_refuse(int id, ...)
{
    // The format comes from the string resources, so the arguments must match its placeholders in
    // number and type. FILECMD_ALIAS_MULTI_AT, for instance, is given a string, an int and a
    // string.
    char format[BUF_LINE], text[BUF_LINE];
    res_string(id, format);
    va_list ap;
    va_start(ap, id);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    return script_report_command_error(nullptr, text, nullptr, 6);
}

void filecmd_show(CommandContext *cmd, int id, const char *arg = nullptr)
{
    if (!cmd->show)
        return;
    char text[BUF_LINE];
    // A missing argument becomes an empty string, so a text with a placeholder never receives a
    // null.
    res_format(text, id, arg ? arg : "");
    script_print(cmd->window, text, colour_ref(COLOUR_INFO));
}

void filecmd_save_options()
{
    settings_save_options();
}

// --- /alias ----------------------------------------------------------------------------------

// The first word of a definition line without its prefixes: its length, 0 when none.
size_t filecmd_def_name(const TextLine *l, const char **name)
{
    // The name returned points into the line's own text and has no terminator after it, so it must
    // be used with the returned length and not kept once the line changes.
    if (aline_key(const_cast<TextLine *>(l)) <= 1 || aline_name_length(const_cast<TextLine *>(l)) <= 0)
        return 0;
    *name = script_strip_prefix(l->text, nullptr, nullptr);
    return (size_t)aline_name_length(const_cast<TextLine *>(l));
}

// Where a definition was found. Both pointers are borrowed from the file lists and go stale as
// soon as the line is removed.
struct AliasDef {
    ScriptFile *file;
    TextLine *line;
    // Counts every line of the file, not only definitions, so that it can be walked to again or
    // shown as a line number.
    int position;  // 0-based
    int multi;
};

int filecmd_find_alias(const char *name, AliasDef *out)
{
    size_t n = strlen(name);
    // The first match in file order wins. Lengths must be equal as well, so "jo" does not find
    // "join"; case is ignored.
    for (ScriptFile *f = alias_files; f; f = f->next) {
        int pos = 0;
        for (TextLine *l = f->lines; l; l = l->next, pos++) {
            const char *def = nullptr;
            size_t len = filecmd_def_name(l, &def);
            if (!len || len != n || strncasecmp(def, name, n) != 0)
                continue;
            const char *after = def + len;
            after += strspn(after, " ");
            out->file = f;
            out->line = l;
            out->position = pos;
            // True only if the brace stays open at the end of the line: "hi {" is a multi-line
            // definition, "hi { echo x }" is not.
            out->multi = *after == '{' && script_update_brace_depth(l->text, 0, 0) > 0;
            return 1;
        }
    }
    return 0;
}

int filecmd_blank(const char *t)
{
    // A line without text counts as blank too.
    return !t || !t[strspn(t, " \t")];
}

// Removes a definition line and the blank lines after it. The file's lines change under any
// run that holds them: it gets a new generation so that such a run stops.
void filecmd_remove_def(ScriptFile *f, TextLine *l)
{
    scriptfile_new_generation(f);
    // Taken before the removal, since the node cannot be read afterwards; the loop below does the
    // same for each blank line.
    TextLine *next = l->next;
    f->lines = list_remove(f->lines, l);
    while (next && filecmd_blank(next->text)) {
        TextLine *after = next->next;
        f->lines = list_remove(f->lines, next);
        next = after;
    }
}

// Indexes a changed alias file again and writes it at once.
void filecmd_alias_changed(ScriptFile *f)
{
    // Works on one file. When an alias moves between files, filecmd_alias_define calls this for
    // the old file and then for the target.
    alias_index_file_lines(f);
    f->modified = 1;
    alias_rebuild_index();
    scriptfile_save(f);
}

int filecmd_refuse_multi(const char *name, const AliasDef &d)
{
    if (d.file)
        return filecmd_refuse(FILECMD_ALIAS_MULTI_AT, name, d.position + 1, scriptfile_base_name(d.file->path));
    return filecmd_refuse(FILECMD_ALIAS_MULTI, name);
}

// Looks for the name in all alias files first, so that an alias defined again replaces the old one
// instead of hiding behind it. The text is changed in place when the file stays the same;
// otherwise a new line goes into the target and the old line is taken out of its file.
int filecmd_alias_define(CommandContext *cmd, ScriptFile *target, const char *name, int first_command)
{
    AliasDef old{};
    int had = filecmd_find_alias(name, &old);
    // Replacing only the opening line would leave the rest of the body behind as stray lines.
    if (had && old.multi)
        return filecmd_refuse_multi(name, old);
    // Without a file named, an existing alias stays where it is and a new one goes to the first
    // alias file.
    if (!target)
        target = had ? old.file : alias_files;
    if (!target)
        return filecmd_refuse(FILECMD_ALIAS_NO_FILE, name);
    char text[BUF_LINE];
    buf_copy(text, name);
    // The command words are joined with single spaces after the name: "hi", "echo" and "x" become
    // "hi echo x".
    for (int i = first_command; cmd->words[i]; i++) {
        buf_append(text, " ");
        buf_append(text, cmd->words[i]);
    }
    if (had && old.file == target) {
        // The same line of the same file: its text changes in place.
        char *copy = strdup(text);
        // Copied before the old text is freed, so a failed allocation leaves the alias as it was.
        if (!copy)
            return filecmd_error(cmd, 2);
        free(old.line->text);
        old.line->text = copy;
    } else {
        // Made before the old definition is removed, for the same reason: without memory nothing
        // has been lost yet.
        TextLine *node = list_append(nullptr, (const char *)text, 0);
        if (!node)
            return filecmd_error(cmd, 2);
        if (had)
            filecmd_remove_def(old.file, old.line);
        TextLine *before = nullptr;
        if (had) {
            // Here the alias comes from another file, and the new line takes the same place in the
            // target. Position 3 walks three steps to the target's fourth line; a shorter target
            // ends the walk with null, as for a new alias.
            before = target->lines;
            for (int i = 0; before && i < old.position; i++)
                before = before->next;
        }
        target->lines = list_splice(target->lines, before, node);
        if (had && old.file != target)
            filecmd_alias_changed(old.file);
    }
    filecmd_alias_changed(target);
    // Calls in other modes change the alias without a message.
    if (cmd->mode == 0 && cmd->show) {
        char msg[BUF_LINE];
        res_format(msg, had ? FILECMD_ALIAS_REPLACED : FILECMD_ALIAS_ADDED, name);
        script_print(cmd->window, msg, colour_ref(COLOUR_INFO));
    }
    return 1;
}

// Searches again after each removal, because the same name may be defined more than once and in
// several files. Each round takes one line out, so the loop ends. A multi-line definition stops
// it, but definitions already removed stay removed.
int filecmd_alias_remove(CommandContext *cmd, const char *name)
{
    int removed = 0, refused = 0;
    AliasDef d{};
    while (filecmd_find_alias(name, &d)) {
        if (d.multi) {
            refused = 1;
            break;
        }
        ScriptFile *f = d.file;
        filecmd_remove_def(f, d.line);
        filecmd_alias_changed(f);
        removed++;
    }
    // Outside typed commands the result is 1 even if nothing was found or a definition was
    // refused, so a script is not stopped by it.
    int typed = cmd->mode == 0 && cmd->show;
    if (!typed)
        return 1;
    if (refused)
        return filecmd_refuse_multi(name, d);
    if (!removed)
        return filecmd_refuse(FILECMD_ALIAS_NONE, name);
    filecmd_show(cmd, FILECMD_ALIAS_REMOVED, name);
    return 1;
}

}  // namespace

int cmd_alias(CommandContext *cmd)
{
    char **w = cmd->words;
    if (!w[1])
        return filecmd_error(cmd, 0);
    ScriptFile *target = nullptr;
    int at = 1;
    char word[BUF_PATH], full[BUF_PATH];
    // A quoted first word has to be a file, and it is loaded if it is not in the list yet. An
    // unquoted word counts as a file only if it is already loaded; otherwise it is the alias name.
    if (w[1][0] == '"') {
        int last = script_get_quoted_param(w, 1, word, FILECMD_NAME_MAX, 0);
        if (last < 0 || !path_full_file(word, full))
            return filecmd_error(cmd, 3);
        target = alias_find_file(full);
        if (!target) {
            target = alias_load_file(full);
            if (!target)
                return filecmd_error(cmd, 2, full);
            // The file list has grown by one, so it is stored before the alias itself is handled.
            alias_save_files(0);
        }
        // The quoted name may span several words; last is the index of its final one.
        at = last + 1;
    } else if (path_full_file(w[1], full)) {
        if ((target = alias_find_file(full)) != nullptr)
            at = 2;
    }
    if (!w[at])
        return filecmd_error(cmd, 0);
    char name[BUF_LINE];
    buf_copy(name, script_strip_prefix(w[at], nullptr, nullptr));
    // A word made only of prefixes leaves no name, and the command is refused.
    if (!name[0])
        return filecmd_error(cmd, 0);
    // Words after the name define the alias; a name alone removes it.
    if (w[at + 1])
        return filecmd_alias_define(cmd, target, name, at + 1);
    return filecmd_alias_remove(cmd, name);
}

// --- /load, /reload, /unload, /save --------------------------------------------------------------

namespace {

// The file word after a switch word: its full path into full. 1 done, else the error code.
int filecmd_file_word(char **w, char *full, int *code)
{
    // A missing switch or file word gives code 0. A lone "-", or a name that cannot be read or
    // made into a full path, gives 3. The code has a meaning only when 0 is returned.
    if (!w[1] || w[1][0] != '-' || !w[2]) {
        *code = 0;
        return 0;
    }
    *code = 3;
    if (!w[1][1])
        return 0;
    char word[BUF_PATH];
    if (script_get_quoted_param(w, 2, word, FILECMD_NAME_MAX, 0) < 0)
        return 0;
    return path_full_file(word, full);
}

// Tab 0 holds the aliases and 1 the popups; any other number that matches the shown page fills the
// remote page.
void filecmd_refresh_editor(int tab)
{
    // Another tab's control must not take this kind's text: its edits would be stored there.
    if (!editor_hwnd || editor_page_shown() != tab)
        return;
    if (tab == 0)
        editor_fill_aliases_page(editor_hwnd);
    else if (tab == 1)
        editor_fill_popups_page(editor_hwnd);
    else
        editor_fill_remote_page(editor_hwnd);
}

// The kind is the letter's place in the string: s 0, c 1, q 2, n 3, m 4, and -1 for the rest.
// Callers merge the menu bar for kind 4, so the order matters.
int filecmd_popup_kind(char letter)
{
    const char *kinds = "scqnm";
    // A zero letter is kept out because strchr would find the string's terminator and give 5.
    const char *at = letter ? strchr(kinds, letter) : nullptr;
    return at ? (int)(at - kinds) : -1;
}

int filecmd_load_remote(CommandContext *cmd, const char *full, const char *rest, int reload)
{
    ScriptFile *same = remote_find_file(full, 2);
    // Its UNLOAD lines are running: loading it again now would undo nothing and lose the mark.
    if (same && same->unload_state)
        return 1;
    // N counts among the remote scripts: the users and variables files come first.
    int n = atoi(rest), position = 0;
    // With one users and one variables file in the list, N = 2 becomes position 4. No digits, or a
    // number below 1, leaves position 0.
    if (n >= 1) {
        position = n;
        for (ScriptFile *r = remote_files; r; r = r->next)
            position += r->kind != 2;
    }
    ScriptFile *replaced = nullptr;
    ScriptFile *f = remote_load_file(full, 2, position, &replaced);
    if (!f)
        return filecmd_error(cmd, 2, full);
    // Both states at 0 keep the file's LOAD and START lines from counting in
    // event_has_pending_handlers, which asks for 1.
    if (reload)
        f->load_state = f->start_state = 0;
    remote_save_file_list(0);
    if (cmd->event) {
        // The running event has had its turn in this file, under either record.
        if (replaced)
            event_ctx_unmark_file(cmd->event, replaced);
        event_ctx_mark_file(cmd->event, f);
    }
    if (!popup_menubar)
        menu_merge_script_menubar(1, 1);
    filecmd_refresh_editor(2);
    filecmd_show(cmd, reload ? FILECMD_RELOADED : FILECMD_LOADED, full);
    // Comes last: LOAD lines (36) may load or unload files themselves, and f is not used after
    // this. By then the list is stored and the message shown.
    remote_fire_load_start(36, cmd->conn, cmd->send_class ? "" : nullptr);
    return 1;
}

}  // namespace

int cmd_load(CommandContext *cmd)
{
    char **w = cmd->words;
    char full[BUF_PATH];
    int code = 0;
    if (!filecmd_file_word(w, full, &code))
        return filecmd_error(cmd, code);
    // Tested before the switch is looked at, so a missing file is reported even when the switch is
    // wrong as well.
    if (!file_exists(full, FILE_EXISTS_FILE))
        return filecmd_error(cmd, 1, full);
    const char *sw = w[1] + 1;
    // Makes a difference only for -rs, where it changes the message and the file's states.
    int reload = strcasecmp(w[0], "reload") == 0;
    switch (sw[0]) {
    case 'a': {
        if (!alias_load_file(full))
            return filecmd_error(cmd, 2, full);
        alias_save_files(0);
        filecmd_refresh_editor(0);
        filecmd_show(cmd, FILECMD_LOADED_ALIASES, full);
        return 1;
    }
    case 'p': {
        int kind = filecmd_popup_kind(sw[1]);
        if (kind < 0)
            return filecmd_refuse(FILECMD_LOAD_SWITCH);
        if (!popup_load_file(full, kind))
            return filecmd_error(cmd, 2, full);
        popup_save_files(0);
        // Only the m popups feed the menu bar, so the other kinds skip the merge.
        if (kind == 4)
            menu_merge_script_menubar(1, 1);
        filecmd_refresh_editor(1);
        filecmd_show(cmd, FILECMD_LOADED_POPUPS, full);
        return 1;
    }
    case 'r':
        if (sw[1] == 's')
            return filecmd_load_remote(cmd, full, sw + 2, reload);
        if (sw[1] == 'u' || sw[1] == 'v') {
            // Users files are kind 0 and variables files kind 1; scripts, which
            // filecmd_load_remote handles, are kind 2.
            int kind = sw[1] == 'u' ? 0 : 1;
            if (!remote_load_file(full, kind, 0, nullptr))
                return filecmd_error(cmd, 2, full);
            remote_save_file_list(0);
            if (kind == 0)
                nicklist_mark_all();
            filecmd_refresh_editor(2);
            filecmd_show(cmd, kind == 0 ? FILECMD_LOADED_USERS : FILECMD_LOADED_VARS, full);
            return 1;
        }
        return filecmd_refuse(FILECMD_LOAD_SWITCH);
    default:
        return filecmd_refuse(FILECMD_LOAD_SWITCH);
    }
}

int cmd_unload(CommandContext *cmd)
{
    char **w = cmd->words;
    if (!w[1] || w[1][0] != '-' || !w[2])
        return filecmd_error(cmd, 0);
    char word[BUF_PATH], name[BUF_PATH];
    if (!w[1][1] || script_get_quoted_param(w, 2, word, FILECMD_NAME_MAX, 0) < 0)
        return filecmd_error(cmd, 3);
    // A bare file name is matched by its name wherever the file lies.
    if (strpbrk(word, "\\/")) {
        if (!path_full_file(word, name))
            return filecmd_error(cmd, 3);
    } else {
        buf_copy(name, word);
    }
    const char *sw = w[1] + 1;
    // An n anywhere in the switch keeps the UNLOAD event from firing. As a leading n is skipped
    // for the kind, -nrs and -rsn mean the same.
    int quiet = strchr(sw, 'n') != nullptr;
    const char *kind = sw[0] == 'n' ? sw + 1 : sw;
    if (kind[0] == 'a') {
        ScriptFile *f = alias_find_file(name);
        if (!f)
            return filecmd_error(cmd, 1, name);
        // Edits not yet on disk would go with the record, so they are written first.
        if (f->modified)
            scriptfile_save(f);
        // The path is copied because the record cannot be read after the unload, and the message
        // still needs it.
        char shown[BUF_PATH];
        buf_copy(shown, f->path);
        alias_unload_file(f, 0);
        alias_save_files(0);
        filecmd_refresh_editor(0);
        filecmd_show(cmd, FILECMD_UNLOADED_ALIASES, shown);
        return 1;
    }
    if (kind[0] != 'r' || kind[1] != 's')
        return filecmd_refuse(FILECMD_UNLOAD_SWITCH);
    ScriptFile *f = remote_find_file(name, 2);
    if (!f)
        return filecmd_error(cmd, 1, name);
    // Ends the recursion when a file's UNLOAD lines unload that same file: the inner command finds
    // the mark and leaves the work to the outer one.
    if (f->unload_state)
        return 1;
    f->unload_state = 1;
    if (f->modified)
        scriptfile_save(f);
    char shown[BUF_PATH];
    buf_copy(shown, f->path);
    // The record may be freed while the event runs, so the id is what is carried across it.
    int id = f->id;
    if (option_get(OPT_EVENTS_ON) && !quiet) {
        // The command's connection may be gone by now; the current one then takes its place.
        ServerConnection *conn = conn_is_valid(cmd->conn) ? cmd->conn : conn_get_current();
        event_fire(conn, nullptr, nullptr, "UNLOAD", FILECMD_EVENT_UNLOAD, 0, nullptr, nullptr);
    }
    // Its own UNLOAD lines may have unloaded it already.
    f = scriptfile_find_by_id(id);
    if (f && remote_is_file(f)) {
        // Done before the record goes, so that the running event keeps no mark for a file that no
        // longer exists.
        if (cmd->event)
            event_ctx_unmark_file(cmd->event, f);
        remote_unload_file(f, 0);
        remote_save_file_list(0);
        filecmd_refresh_editor(2);
        if (popup_menubar)
            menu_merge_script_menubar(1, 1);
    }
    // Shown from the copied path, also when the event had already taken the file out.
    filecmd_show(cmd, FILECMD_UNLOADED, shown);
    return 1;
}

int cmd_save(CommandContext *cmd)
{
    char **w = cmd->words;
    char full[BUF_PATH];
    int code = 0;
    // The helper's own code is not used: a first word starting with "-" gives 3, anything else 0.
    // So -ps without a file is error 3 here but 0 in /load.
    if (!filecmd_file_word(w, full, &code))
        return filecmd_error(cmd, w[1] && w[1][0] == '-' ? 3 : 0);
    const char *sw = w[1] + 1;
    ScriptFile *f = nullptr;
    // Chosen together with the record, because after the save the matching file list must be
    // stored too: popups have one, users and variables share the remote one.
    int (*save_list)(int) = nullptr;
    int saved = 0, popup_kind = -1;
    if (sw[0] == 'p') {
        popup_kind = filecmd_popup_kind(sw[1]);
        if (popup_kind < 0)
            return filecmd_refuse(FILECMD_SAVE_SWITCH);
        f = popup_lines_owner(popup_kind);
        save_list = popup_save_files;
        saved = FILECMD_SAVED_POPUPS;
    } else if (sw[0] != 'r') {
        return filecmd_refuse(FILECMD_SAVE_SWITCH);
    } else if (sw[1] == 'u' || sw[1] == 'v') {
        f = remote_find_file_of_type(sw[1] == 'u' ? 0 : 1);
        save_list = remote_save_file_list;
        saved = sw[1] == 'u' ? FILECMD_SAVED_USERS : FILECMD_SAVED_VARS;
    } else {
        filecmd_show(cmd, FILECMD_SAVE_SWITCH);
        return 1;
    }
    // What was kept of a file read cut is not written anywhere.
    if (f && !scriptfile_check_whole(f))
        return 0;
    // The file must be writable before anything is written into it; a refused switch
    // touches no file.
    const int existed = file_exists(full, FILE_EXISTS_FILE);
    // Append mode creates a missing file but leaves the contents of an existing one alone, so this
    // tests for write access without harm to old data.
    FILE *probe = ini_os_fopen(full, "ab");
    if (!probe)
        return filecmd_error(cmd, 4, full);
    fclose(probe);
    // The probe's empty file goes at once: a failed save leaves none behind, and a backup
    // taken of it would replace an older one.
    if (!existed)
        ini_os_remove(full);
    // Having no file of the wanted kind is reported as a failed write as well.
    if (!f || !scriptfile_save_as(f, full))
        return filecmd_error(cmd, 4, full);
    // The file is written: settings that cannot be written are the failure, and the file stays.
    if (!save_list(0))
        return filecmd_error(cmd, 4, settings_main_file);
    // Only the m popups belong to the menu bar.
    if (popup_kind == 4)
        menu_merge_script_menubar(1, 1);
    filecmd_show(cmd, saved, full);
    return 1;
}

// --- Switches and groups ---------------------------------------------------------------------

namespace {

// Gives -1 for a missing or unknown word, which /remote and /events take as a request to show the
// state without changing it.
int filecmd_on_off(const char *word)
{
    if (!word)
        return -1;
    if (!strcasecmp(word, "on"))
        return 1;
    if (!strcasecmp(word, "off"))
        return 0;
    return -1;
}

}  // namespace

// A plain copy of OPT_EVENTS_ON. filecmd_set_events writes both, so other code in need of a switch
// should go through it to keep them equal.
int remote_events_on = 1;

namespace {

void filecmd_set_events(int on)
{
    option_set(OPT_EVENTS_ON, on);
    remote_events_on = on;
}

}  // namespace

int cmd_remote(CommandContext *cmd)
{
    int v = filecmd_on_off(cmd->words[1]);
    if (v >= 0) {
        // /remote moves all three switches together, while /events moves only its own, so the two
        // commands can leave them mixed.
        option_set(OPT_CTCPS_ON, v);
        option_set(OPT_REMOTE_ON, v);
        filecmd_set_events(v);
        filecmd_save_options();
    }
    if (cmd->show) {
        static const struct {
            OptionKey key;
            const char *name;
        } names[] = {{OPT_CTCPS_ON, "Ctcps"}, {OPT_EVENTS_ON, "Events"}, {OPT_REMOTE_ON, "Raw"}};
        char list[BUF_LINE] = "";
        // Lists the switches that are on, with a comma before all but the first. With only events
        // off the text ends in "(Ctcps,Raw)"; with none on, the off message is used.
        for (const auto &n : names)
            if (option_get(n.key)) {
                buf_append(list, list[0] ? "," : "");
                buf_append(list, n.name);
            }
        char text[BUF_LINE];
        if (list[0]) {
            res_format(text, FILECMD_REMOTE_ON);
            buf_append(text, " (");
            buf_append(text, list);
            buf_append(text, ")");
        } else {
            res_format(text, FILECMD_REMOTE_OFF);
        }
        script_print(cmd->window, text, colour_ref(COLOUR_INFO));
    }
    // Runs for a plain query too, so the button is brought in line with the options either way.
    toolbar_sync_remote_button();
    return 1;
}

int cmd_events(CommandContext *cmd)
{
    int v = filecmd_on_off(cmd->words[1]);
    if (v >= 0) {
        filecmd_set_events(v);
        filecmd_save_options();
    }
    // Reads the option back instead of using the word, so "/events" alone reports the present
    // state.
    filecmd_show(cmd, option_get(OPT_EVENTS_ON) ? FILECMD_EVENTS_ON : FILECMD_EVENTS_OFF);
    toolbar_sync_remote_button();
    return 1;
}

int cmd_enable(CommandContext *cmd)
{
    char **w = cmd->words;
    if (!w[1])
        return filecmd_error(cmd, 0);
    // Any command name other than "disable" switches on.
    int on = strcasecmp(w[0], "disable") != 0;
    int matched = 0, changed = 0;
    // The words are handled one by one; changed adds up the groups switched, and matched tells
    // whether names were found at all.
    for (int i = 1; w[i]; i++)
        changed += remote_switch_groups(w[i], on, 1, &matched);
    if (changed) {
        // The new states reach the disk at once.
        for (ScriptFile *f = remote_files; f; f = f->next)
            if (f->kind == 2 && f->modified)
                scriptfile_save(f);
    }
    char text[BUF_LINE];
    // A group already in the wanted state gives matched without changed and is reported as the
    // same; an unknown name gives neither. Only the success message obeys show, the other two are
    // always printed.
    if (changed) {
        if (!cmd->show)
            return 1;
        res_format(text, on ? FILECMD_GROUPS_ON : FILECMD_GROUPS_OFF);
    } else if (matched) {
        res_format(text, FILECMD_GROUPS_SAME);
    } else {
        res_format(text, FILECMD_GROUPS_NONE, w[0]);
    }
    script_print(cmd->window, text, colour_ref(COLOUR_INFO));
    return 1;
}

int cmd_groups(CommandContext *cmd)
{
    int want = -1;  // -1 all, else the group kind shown
    if (const char *sel = cmd->words[1]) {
        // An e wins over a d, so "ed" lists the enabled groups. Other letters leave -1 and list
        // both kinds.
        if (strpbrk(sel, "eE"))
            want = RKIND_GROUP_ON;
        else if (strpbrk(sel, "dD"))
            want = RKIND_GROUP_OFF;
    }
    uint32_t info = colour_ref(COLOUR_INFO), info2 = colour_ref(COLOUR_INFO2);
    script_add_separator(cmd->window, info);
    char text[BUF_LINE];
    for (ScriptFile *f = remote_files; f; f = f->next) {
        if (f->kind != 2)
            continue;
        res_format(text, FILECMD_GROUPS_FILE, scriptfile_base_name(f->path));
        script_add_line(cmd->window, text, info);
        int any = 0;
        for (TextLine *l = f->lines; l; l = l->next) {
            int k = (int)rline_kind(l);
            if ((k != RKIND_GROUP_ON && k != RKIND_GROUP_OFF) || (want >= 0 && k != want))
                continue;
            // Leading spaces are dropped and one is put back, so entries line up however the
            // script indents them.
            snprintf(text, sizeof text, " %s", l->text + strspn(l->text, " "));
            script_add_line(cmd->window, text, info2);
            any = 1;
        }
        // Also true for a file whose groups are all of the kind not asked for.
        if (!any) {
            res_format(text, FILECMD_GROUPS_EMPTY);
            script_add_line(cmd->window, text, info2);
        }
    }
    script_add_separator(cmd->window, info);
    return 1;
}
