// The remote list: one users file, one variables file and the remote scripts; their file
// forms, the [rfiles] section, loading, reloading, unloading and the line classifier.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/ids.h"
#include "core/ini.h"
#include "core/match.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sort.h"
#include "events/scripts.h"
#include "extensions/sdialog.h"
#include "extensions/timers.h"
#include "script/services.h"
#include "script/vars.h"
#include "win/window.h"

// Keeps the users, variables and script records in one list and supplies the reading, saving,
// searching and pointer checks that the alias and popup lists share. A load makes a record, reads
// its lines, classifies them by kind, links it in and rebuilds the indexes made from those lines;
// an unload detaches references, frees the record and normally rebuilds them too. Records take a
// fresh number from a shared counter before their lines are replaced or freed, and the pointer
// check depends on that. At start-up the alias and event indexes wait until the whole list is in.
ScriptFile *remote_files = nullptr;
int script_files_changed = 0;
int remote_list_changed_dispatch = 0;
int remote_list_changed_loadstart = 0;
// While set, sf_rebuild_indexes does nothing, so a start with many scripts builds the alias and
// event indexes once at the end.
int remote_startup_loading = 0;
// Goes up when a record leaves the remote list, also when a load replaces one; a load that only
// adds a record does not move it.
unsigned remote_files_generation = 0;

// Indexed by record kind 0 to 2.
static const char *const remote_headers[] = {"[users]", "[variables]", "[script]"};
// "* /save: line N of 'file' was not read whole ...".
constexpr int SCRIPTFILE_MSG_READ_CUT = 2231;

static int sf_has_ini_ext(const char *path)
{
    size_t n = strlen(path);
    // The length check keeps the subtraction from pointing before the start of a short path.
    return n >= 4 && strcasecmp(path + n - 4, ".ini") == 0;
}

int64_t script_file_time(const char *path)
{
    IniFileState st{};
    // Zero stands for a null path, a failed query and a missing file alike, so callers cannot tell
    // these apart.
    return path && ini_os_state(path, &st) && st.exists ? (int64_t)st.mtime : 0;
}

void script_file_touch(ScriptFile *file, int propagate)
{
    if (!file)
        return;
    file->file_time = script_file_time(file->path);
    // A file written anew may have another short name.
    file->short_path[0] = 0;
    if (!propagate)
        return;
    // Records of the same path (an .ini loaded as users and as variables) were written too.
    ScriptFile *lists[] = {remote_files, alias_files, popup_files};
    // All three lists are walked because the same path can be held by records of different lists,
    // and a stale time there would look like a change made outside the program.
    for (ScriptFile *head : lists)
        for (ScriptFile *f = head; f; f = f->next)
            if (f != file && strcasecmp(f->path, file->path) == 0) {
                f->file_time = file->file_time;
                f->short_path[0] = 0;
            }
}

// Counts the generations handed out: every file unlinked from its list takes one first.
static unsigned scriptfile_serial;

void scriptfile_new_generation(ScriptFile *file)
{
    // The counter is raised before use, so a number handed out starts at 1 and a zeroed record has
    // none yet. A null file does not advance it.
    if (file)
        file->generation = ++scriptfile_serial;
}

int scriptfile_read_lines(ScriptFile *file)
{
    return scriptfile_read_lines_mode(file, 1);
}

int scriptfile_read_lines_mode(ScriptFile *file, int keep_blank)
{
    // The number is taken and the group chain cleared before the lines are freed, because
    // first_group points into them. A missing file ends with no lines, no cut mark and a result of
    // 0, so it still counts as whole when saved.
    scriptfile_new_generation(file);
    file->first_group = nullptr;
    list_free(&file->lines);
    file->read_cut_line = 0;
    if (!file_exists(file->path, FILE_EXISTS_FILE))
        return 0;
    file->lines = ini_file_read_section(file->path, file->header, keep_blank ? 1 : 0, 0, &file->read_cut_line);
    // A plain file saved by an editor may begin with a byte-order mark: it is not script.
    if (file->lines && file->lines->text && !sf_has_ini_ext(file->path) &&
        strncmp(file->lines->text, "\xEF\xBB\xBF", 3) == 0)
        memmove(file->lines->text, file->lines->text + 3, strlen(file->lines->text + 3) + 1);
    return 1;
}

int scriptfile_check_whole(ScriptFile *file)
{
    // Zero means every line was read whole; otherwise it is the number of the cut line, and the
    // save is refused.
    if (!file->read_cut_line)
        return 1;
    // What was kept of a line read cut would replace the whole line on disk.
    char text[BUF_LINE];
    res_format(text, SCRIPTFILE_MSG_READ_CUT, file->read_cut_line, file->path, TEXTLINE_MAX);
    script_report_command_error(nullptr, text, nullptr, 6);
    return 0;
}

int scriptfile_write_lines(ScriptFile *file)
{
    // Checked here as well as in scriptfile_save, so a direct caller cannot write a cut file
    // either.
    if (!scriptfile_check_whole(file))
        return 0;
    if (ini_file_write_section(file->path, file->header, file->lines))
        return 1;
    script_report_command_error(nullptr, "save", file->path, 3);
    return 0;
}

ScriptFile *scriptfile_find_by_id(int id)
{
    ScriptFile *lists[] = {remote_files, alias_files, popup_files};
    for (ScriptFile *head : lists)
        for (ScriptFile *f = head; f; f = f->next)
            if (f->id == id)
                return f;
    return nullptr;
}

int scriptfile_id_in_use(int id)
{
    ScriptFile *lists[] = {alias_files, popup_files, remote_files};
    for (ScriptFile *head : lists)
        for (ScriptFile *f = head; f; f = f->next)
            if (f->id == id) return 1;
    return 0;
}

static int script_file_rank(const ScriptFile *f)
{
    // Smaller ranks sort first, which puts alias files before popup files and both before the
    // remote list.
    if (f->kind == 3)
        return 0;  // alias files
    if (f->kind == 4)
        return 1;  // popup files
    return 2;      // users, variables and remote scripts
}

int scriptfile_compare_lines(const TextLine *a, const TextLine *b, void *)
{
    // The owner record is carried as an integer in num9. A line without one compares equal to
    // everything, which leaves its place to the sort.
    const ScriptFile *x = reinterpret_cast<const ScriptFile *>(a->num9);
    const ScriptFile *y = reinterpret_cast<const ScriptFile *>(b->num9);
    if (!x || !y)
        return 0;
    if (int r = script_file_rank(x) - script_file_rank(y))
        return sort_sign(r);
    // Popup records often share one path, so their kind decides before the path does: two records
    // of popups.ini with kinds 1 and 3 sort in that order.
    if (x->kind == 4 && x->popup_kind != y->popup_kind)
        return sort_sign(x->popup_kind - y->popup_kind);
    return sort_nocase(x->path, y->path);
}

ScriptFile *scriptfile_find_by_path(const char *path)
{
    ScriptFile *lists[] = {alias_files, popup_files, remote_files};
    // The first list with a match wins, so a bare file name found among the alias files is
    // returned before the popup and remote lists are searched.
    for (ScriptFile *head : lists)
        if (ScriptFile *f = scriptfile_find_in(head, path, -1))
            return f;
    return nullptr;
}

void scriptfile_retarget_refs(ScriptFile *old_file, ScriptFile *new_file)
{
    if (!old_file || old_file == new_file)
        return;
    // Windows (with its id), script dialogs and timers keep the file that defined them.
    for (ScriptDialog *d = script_dialogs; d; d = d->next)
        if (d->file == old_file)
            d->file = new_file;
    // The id is compared as well as the address, and it is read from old_file, so this has to run
    // before that record is freed. With a null new_file the window ends up with no file and id 0.
    for (Window *w = win_list; w; w = w->next)
        if (w->scriptFile == old_file && w->scriptFileId == old_file->id) {
            w->scriptFile = new_file;
            w->scriptFileId = new_file ? new_file->id : 0;
        }
    timer_retarget_file(old_file, new_file);
}

ScriptFile *scriptfile_held(ScriptFile *file, int id)
{
    // The order of the tests matters: the pointer may be stale, so its id is read only after it
    // was found in a list. The id then rejects a newer record that happens to sit at the same
    // address.
    return file && scriptfile_is_valid(file) && file->id == id ? file : nullptr;
}

int scriptfile_is_valid(const void *pointer)
{
    if (!pointer)
        return 0;
    // Running script asks before every statement: the record last found stays found until any
    // file takes a new generation, which every file does before it leaves its list, so the
    // lists are walked once per run instead of once per statement.
    static const void *known;
    static unsigned known_serial;
    // An equal counter proves that no record has been freed or reread since the pointer was last
    // found.
    if (pointer == known && known_serial == scriptfile_serial)
        return 1;
    // A miss is not remembered, so a pointer that belongs to no list costs a full walk each time.
    if (!(remote_is_file(pointer) || alias_is_file(pointer) || popup_is_file(pointer)))
        return 0;
    known = pointer;
    known_serial = scriptfile_serial;
    return 1;
}

int remote_is_file(const void *pointer)
{
    for (ScriptFile *f = remote_files; f; f = f->next)
        if (f == pointer)
            return 1;
    return 0;
}

static void sf_free(ScriptFile *f)
{
    // A record made later at this address must not be taken for this one.
    scriptfile_retarget_refs(f, nullptr);
    // The new number must be taken before the memory goes, since it is what invalidates the
    // pointer remembered by scriptfile_is_valid.
    scriptfile_new_generation(f);
    list_free(&f->lines);
    free(f);
}

// --- Finding ------------------------------------------------------------------------------

const char *scriptfile_base_name(const char *path)
{
    // Only a backslash separates folders here; a path without one is returned whole.
    const char *b = strrchr(path, '\\');
    return b ? b + 1 : path;
}

// The short form of a record's path. A look-up on disk can take milliseconds (under Wine), and
// every load compares its path with each loaded file's, so the form found is kept with the
// path it belongs to. A file not on disk keeps its path as it is and is looked up again.
static const char *sf_short_path(ScriptFile *f, char *scratch)
{
    if (f->short_path[0] && strcmp(f->short_path_of, f->path) == 0)
        return f->short_path;
    // The result points either into the record or into scratch, which must hold BUF_PATH bytes, so
    // it is good only until the next call with the same scratch.
    buf_copy(scratch, BUF_PATH, f->path);
    if (path_get_short(scratch)) {
        buf_copy(f->short_path, scratch);
        buf_copy(f->short_path_of, f->path);
    }
    return scratch;
}

ScriptFile *scriptfile_find_in(ScriptFile *head, const char *path, int kind)
{
    if (!path || !*path)
        return nullptr;
    char want[BUF_PATH], scratch[BUF_PATH];
    // Both sides are compared in short form, so a long and a short spelling of the same existing
    // file match.
    buf_copy(want, path);
    path_get_short(want);
    for (ScriptFile *f = head; f; f = f->next) {
        if (kind != -1 && f->kind != kind)
            continue;
        if (strcasecmp(want, sf_short_path(f, scratch)) == 0)
            return f;
    }
    // A path that names a folder must match as a whole. Only a bare name goes on to the comparison
    // by base name.
    if (strchr(path, '\\'))
        return nullptr;
    // The first pass tries the base name of every short path, the second that of the paths as
    // stored. So "remote.ini" finds "C:\irc\scripts\remote.ini" whatever its folder, and the first
    // record in list order wins.
    for (int pass = 0; pass < 2; pass++)
        for (ScriptFile *f = head; f; f = f->next) {
            if (kind != -1 && f->kind != kind)
                continue;
            const char *have = pass == 0 ? sf_short_path(f, scratch) : f->path;
            if (strcasecmp(path, scriptfile_base_name(have)) == 0)
                return f;
        }
    return nullptr;
}

ScriptFile *remote_find_file(const char *path, int kind)
{
    return scriptfile_find_in(remote_files, path, kind);
}

ScriptFile *remote_find_file_of_type(int kind)
{
    for (ScriptFile *f = remote_files; f; f = f->next)
        if (f->kind == kind)
            return f;
    return nullptr;
}

ScriptFile *scriptfile_editor_current(ScriptFile *head)
{
    for (ScriptFile *f = head; f; f = f->next)
        if (f->editor_current)
            return f;
    // With nothing flagged the head becomes current for good, so later calls agree with this one.
    // An empty list gives null.
    if (head)
        head->editor_current = 1;
    return head;
}

ScriptFile *remote_get_current_file()
{
    return scriptfile_editor_current(remote_files);
}

// --- Parsing ------------------------------------------------------------------------------

static int sf_leading_blanks(const char *t)
{
    int n = 0;
    // Only spaces count as indentation; a tab is taken as the first character of the text.
    while (t[n] == ' ')
        n++;
    return n;
}

static void sf_set_indent(TextLine *l, int want)
{
    const char *t = l->text ? l->text : "";
    int have = sf_leading_blanks(t);
    if (!t[have])
        want = 0;  // blank lines get no indentation
    if (have == want)
        return;
    size_t rest = strlen(t + have);
    // Room for the new indentation, the rest of the line and its terminator. Without memory the
    // line keeps its old indentation, which changes its looks but not its content.
    char *n = (char *)malloc(want + rest + 1);
    if (!n)
        return;
    memset(n, ' ', want);
    memcpy(n + want, t + have, rest + 1);
    // The old text is freed only after the copy, because t points into it.
    free(l->text);
    l->text = n;
}

void scriptfile_indent_lines(TextLine *lines, ScriptFile *file, int mode)
{
    // Mode 2 indents only a script that is already linked into remote_files; for any other file it
    // removes the leading spaces. The other modes indent whatever they are given.
    int strip_only = mode == 2 && file && !(remote_is_file(file) && file->kind == 2);
    int depth = 0, block = 0, block_level = 0, continued = 0;
    for (TextLine *l = lines; l; l = l->next) {
        const char *t = l->text ? l->text : "";
        if (strip_only) {
            sf_set_indent(l, 0);
            continue;
        }
        int before_block = block;
        int cls = script_comment_class(t, &block);
        // The level is taken once, when the block comment opens, so that all its lines line up
        // with the opener whatever braces they contain. These lines also leave the brace depth and
        // the continuation mark alone.
        if (cls == LINE_BLOCK_OPEN && !before_block)
            block_level = depth;
        if (cls == LINE_IN_BLOCK || cls == LINE_BLOCK_CLOSE || cls == LINE_BLOCK_OPEN) {
            sf_set_indent(l, 2 * block_level);
            continue;
        }
        int after = script_update_brace_depth(t, depth, 0);
        // A surplus closing brace must not push the following lines below level zero.
        if (after < 0)
            after = 0;
        // The smaller depth is used, so both brace lines sit outside their block: an opener taking
        // depth 0 to 1 gets level 0, and the closer taking 1 to 0 gets level 0 too, while a body
        // line at depth 1 gets two spaces.
        int level = after < depth ? after : depth;
        sf_set_indent(l, 2 * level + (continued ? 2 : 0));
        // The text is fetched again because sf_set_indent may have replaced and freed the old one.
        const char *e = l->text ? l->text : "";
        size_t n = strlen(e);
        while (n && e[n - 1] == ' ')
            n--;
        // A line ending in "$&", trailing spaces aside, continues on the next one, which is
        // indented two more spaces.
        continued = n >= 2 && e[n - 2] == '$' && e[n - 1] == '&';
        depth = after;
    }
}

void script_parse_users(ScriptFile *file)
{
    scriptfile_indent_lines(file->lines, file, 2);
    script_mark_comment_lines(file->lines);
    for (TextLine *l = file->lines; l; l = l->next)
        line_set_owner(l, file);
}

static int sf_word_is(const char *t, const char *word)
{
    size_t n = strlen(word);
    // The space after the word is required, so "once " is not taken for "on", and neither is a
    // bare "on" at the end of a line.
    return strncasecmp(t, word, n) == 0 && t[n] == ' ';
}

// One pass gives each line its owner, brace depth and enabled state, and sorts the lines outside
// braces into definition kinds. Those lines are chained through next_def, and the group lines
// among them also through next_group, starting at first_group. Lines inside braces, comments and
// blank lines keep kind 0 and stay out of both chains.
void script_parse_remote(ScriptFile *file)
{
    scriptfile_indent_lines(file->lines, file, 2);
    script_mark_comment_lines(file->lines);
    int enabled = 1;
    char group[BUF_NAME];
    group[0] = 0;
    int depth = 0;
    TextLine *prev_def = nullptr, *prev_group = nullptr;
    file->first_group = nullptr;
    for (TextLine *l = file->lines; l; l = l->next) {
        rline_pre(l) = 0;
        rline_kind(l) = 0;
        rline_key(l) = 0;
        rline_set_next_def(l, nullptr);
        rline_set_next_group(l, nullptr);
        // Stamped before the line is classified, so a group line carries the state that held
        // before it and its own switch counts from the next line on.
        rline_enabled(l) = enabled;
        line_set_owner(l, file);
        // This is the depth before the line, so an opening line has 0 and the first line of its
        // body 1.
        line_brace_depth(l) = depth;
        if (line_comment_class(l) != LINE_CODE)
            continue;
        const char *t = l->text ? l->text : "";
        t += sf_leading_blanks(t);
        if (!*t)
            continue;
        // Inside a body only the braces matter; a line there that starts like a definition must
        // not begin a new one.
        if (depth != 0) {
            depth = script_update_brace_depth(l->text, depth, 0);
            continue;
        }
        int kind = RKIND_OTHER;
        int is_group = 0;
        if (sf_word_is(t, "raw")) {
            kind = RKIND_RAW;
            const char *n = t + 4;
            n += sf_leading_blanks(n);
            // A numeric raw line is keyed by its number: "raw 401:*:" gives 401. Anything else,
            // such as a wildcard, leaves the key at 0.
            if (isdigit((unsigned char)*n))
                rline_key(l) = atoi(n);
        } else if (sf_word_is(t, "on")) {
            kind = RKIND_ON;
        } else if (sf_word_is(t, "ctcp")) {
            kind = RKIND_CTCP;
        } else if (sf_word_is(t, "alias")) {
            kind = RKIND_ALIAS;
        } else if (sf_word_is(t, "menu")) {
            kind = RKIND_MENU;
        } else if (sf_word_is(t, "dialog")) {
            kind = RKIND_DIALOG;
        } else if (*t == '#') {
            const char *sp = strchr(t, ' ');
            // A group line needs a second word, so a lone "#name" stays an ordinary line.
            const char *w = sp ? sp + sf_leading_blanks(sp) : nullptr;
            if (w && *w) {
                char name[BUF_NAME], word[BUF_NAME];
                size_t nl = (size_t)(sp - t);
                // Name and word are clipped to the buffer size, leaving room for the terminator.
                if (nl > BUF_NAME_CAP)
                    nl = BUF_NAME_CAP;
                memcpy(name, t, nl);
                name[nl] = 0;
                size_t wl = strcspn(w, " ");
                if (wl > BUF_NAME_CAP)
                    wl = BUF_NAME_CAP;
                memcpy(word, w, wl);
                word[wl] = 0;
                if (strcasecmp(word, "end") == 0) {
                    // The open group is closed only by an end line with its own name, ignoring
                    // case.
                    if (group[0] && strcasecmp(group, name) == 0)
                        group[0] = 0;
                    kind = RKIND_GROUP_END;
                } else if (group[0]) {
                    kind = RKIND_BODY;
                } else if (strcasecmp(word, "on") == 0) {
                    buf_copy(group, name);
                    kind = RKIND_GROUP_ON;
                } else if (strcasecmp(word, "off") == 0) {
                    buf_copy(group, name);
                    kind = RKIND_GROUP_OFF;
                }
                if (kind != RKIND_OTHER) {
                    is_group = 1;
                    // After "#a off" the following lines are stamped disabled, and after "#a end"
                    // enabled again.
                    enabled = kind != RKIND_GROUP_OFF;
                }
            }
        }
        rline_kind(l) = kind;
        if (kind == RKIND_ON || kind == RKIND_CTCP) {
            // Steps over "on" or "ctcp". A "me:" prefix is skipped as well, since its colon would
            // otherwise be taken for the one that ends the level part.
            const char *p = t + (kind == RKIND_ON ? 2 : 4);
            p += sf_leading_blanks(p);
            if (strncasecmp(p, "me:", 3) == 0) {
                p += 3;
                p += sf_leading_blanks(p);
            }
            const char *colon = strchr(p, ':');
            if (colon) {
                // Only a "^" before the first colon counts, not one in the match text. For "on
                // ^*:TEXT:*hi*:#:" the part before the colon is "^*", so pre becomes 1, and the
                // event name that follows gives the key 'T'.
                if (memchr(p, '^', colon - p))
                    rline_pre(l) = 1;
                const char *w = colon + 1;
                w += sf_leading_blanks(w);
                // The key is the upper-case first letter of the event name; a line whose text
                // after the colon starts with something else keeps key 0.
                if (isalpha((unsigned char)*w))
                    rline_key(l) = toupper((unsigned char)*w);
            }
        }
        // Every line that reaches this point joins the chain, also one of kind RKIND_OTHER, so a
        // walker must still check the kind.
        if (prev_def)
            rline_set_next_def(prev_def, l);
        prev_def = l;
        if (is_group) {
            if (prev_group)
                rline_set_next_group(prev_group, l);
            else
                file->first_group = l;
            prev_group = l;
        }
        // The line stands outside all braces, so counting starts from 0; a stray closing brace is
        // clamped, or the next definition would be read as a body line.
        depth = script_update_brace_depth(l->text, 0, 0);
        if (depth < 0)
            depth = 0;
    }
}

int remote_switch_groups(const char *pattern, int on, int wild, int *matched)
{
    int found = 0, changed = 0;
    for (ScriptFile *f = remote_files; f; f = f->next) {
        // A record without lines is passed over before its group chain is read.
        if (f->kind != 2 || !f->lines)
            continue;
        for (TextLine *g = f->first_group; g; g = rline_next_group(g)) {
            // The chain also holds end lines and group lines found inside an open group; only
            // switch lines can be switched.
            int k = (int)rline_kind(g);
            if (k != RKIND_GROUP_ON && k != RKIND_GROUP_OFF)
                continue;
            const char *t = g->text + sf_leading_blanks(g->text);
            size_t nl = strcspn(t, " ");
            char name[BUF_LINE];
            // The name is copied because the line's text may be freed below while the name is
            // still needed to find the end line.
            snprintf(name, sizeof name, "%.*s", (int)nl, t);
            if (wild ? !text_match_wild(pattern, name, 0) : strcasecmp(pattern, name) != 0)
                continue;
            found++;
            // A wildcard switch leaves groups already in the wanted state untouched. An exact name
            // is rewritten and counted as changed even then, which makes the two return values
            // differ.
            if (wild && k == (on ? RKIND_GROUP_ON : RKIND_GROUP_OFF))
                continue;
            // Rewrite the switch word so that a save keeps the state.
            char text[BUF_LINE];
            snprintf(text, sizeof text, "%s %s", name, on ? "on" : "off");
            char *copy = strdup(text);
            if (copy) {
                free(g->text);
                g->text = copy;
                // Marking the file modified is what gets the new switch word written by the next
                // save of changed files.
                f->modified = 1;
            }
            changed++;
            rline_kind(g) = on ? RKIND_GROUP_ON : RKIND_GROUP_OFF;
            for (TextLine *l = g->next; l; l = l->next) {
                // The range ends at an end line that directly follows in the group chain, or at a
                // later one with the same name. Without either it runs to the end of the file.
                if (l == rline_next_group(g) && rline_kind(l) == RKIND_GROUP_END)
                    break;
                if (rline_kind(l) == RKIND_GROUP_END) {
                    const char *lt = l->text + sf_leading_blanks(l->text);
                    // The space after the name keeps the end line of "#ab" from closing "#a".
                    if (strncasecmp(lt, name, nl) == 0 && lt[nl] == ' ')
                        break;
                }
                rline_enabled(l) = on;
            }
        }
    }
    if (changed) {
        // Done once after all files, and only when something was switched.
        event_index_sync_enabled();
        alias_rebuild_index();
    }
    if (matched)
        *matched += found;
    return changed;
}

int remote_set_group(const char *name, int on)
{
    int found = 0;
    remote_switch_groups(name, on, 0, &found);
    // Returns the groups found, not those changed, so 0 means that no loaded script has a group of
    // that name.
    return found;
}

// --- Loading and unloading ----------------------------------------------------------------

static ScriptFile *sf_new_record(const char *path, int kind)
{
    ScriptFile *f = (ScriptFile *)calloc(1, sizeof(ScriptFile));
    if (!f)
        return nullptr;
    buf_copy(f->path, path);
    f->kind = kind;
    f->load_state = f->start_state = 1;
    f->id = id_alloc();
    scriptfile_new_generation(f);
    // A kind outside 0 to 2 falls back to the script header instead of reading past the table.
    buf_copy(f->header, remote_headers[kind >= 0 && kind <= 2 ? kind : 2]);
    return f;
}

static void sf_parse_by_kind(ScriptFile *f)
{
    if (f->kind == 0)
        script_parse_users(f);
    else if (f->kind == 1)
        var_prepare_file_lines(f);
    else
        script_parse_remote(f);
}

static void sf_rebuild_indexes()
{
    if (remote_startup_loading)
        return;
    alias_rebuild_index();
    script_event_index_build();
}

// Loads a path as users (0), variables (1) or script (2) and returns its record, or null for an
// empty path or without memory. There is one record each for users and variables, so loading
// another file replaces it; a script replaces only a script found under the same path. Position 0
// keeps a replaced record's place, 1 and up is a place counted from the front, and 9999 appends.
ScriptFile *remote_load_file(const char *path, int kind, int position, ScriptFile **replaced_out)
{
    if (replaced_out)
        *replaced_out = nullptr;
    if (!path || !*path)
        return nullptr;
    ScriptFile *replace = nullptr;
    if (kind == 0 || kind == 1) {
        // An .ini file may hold both sections and may therefore be loaded as both kinds, so the
        // check for a clash applies to plain files only.
        ScriptFile *same = sf_has_ini_ext(path) ? nullptr : remote_find_file(path, -1);
        if (same && (same->kind == 0 || same->kind == 1) && same->kind != kind) {
            // A plain file cannot hold users and variables at once.
            for (ScriptFile *f = remote_files; f; f = f->next)
                f->editor_current = f == same;
            return same;
        }
        replace = same ? same : remote_find_file_of_type(kind);
    } else {
        replace = remote_find_file(path, 2);
    }
    // Made before the old record is touched, so running out of memory leaves the list as it was.
    ScriptFile *f = sf_new_record(path, kind);
    if (!f) {
        script_report_command_error(nullptr, nullptr, "scripts", 2);
        return nullptr;
    }
    ScriptFile *successor = nullptr;
    int was_last = 0;
    if (replace) {
        // Both are read now, because unloading frees the record they come from.
        successor = replace->next;
        was_last = !successor;
        f->editor_current = replace->editor_current;
        f->unload_state = replace->unload_state;
        f->hotlink_state = replace->hotlink_state;
        f->editor_first_line = replace->editor_first_line;
        f->editor_caret_start = replace->editor_caret_start;
        f->editor_caret_end = replace->editor_caret_end;
        // By the time the caller gets this pointer the record is freed, so it can serve for
        // comparing addresses but not for reading.
        if (replaced_out)
            *replaced_out = replace;
        // Windows, dialogs and timers move to the new record first. Freeing the old one clears the
        // references that still point to it, and they would be lost in the other order.
        scriptfile_retarget_refs(replace, f);
        remote_unload_file(replace, 1);
    }
    scriptfile_read_lines(f);
    script_file_touch(f, 0);
    sf_parse_by_kind(f);
    // Placement.
    if (position == 0 && replace && !was_last) {
        ScriptFile **pp = &remote_files;
        // The record goes in front of the one that followed the replaced file, which is its old
        // place.
        while (*pp && *pp != successor)
            pp = &(*pp)->next;
        f->next = *pp;
        *pp = f;
    } else if (position >= 1 && position != 9999) {
        ScriptFile **pp = &remote_files;
        // Steps over position - 1 records and stops at the end of the list. With A and B loaded,
        // position 2 makes one step and gives A, new, B; position 9 simply appends.
        for (int i = 1; i < position && *pp; i++)
            pp = &(*pp)->next;
        f->next = *pp;
        *pp = f;
    } else {
        ScriptFile **pp = &remote_files;
        while (*pp)
            pp = &(*pp)->next;
        *pp = f;
    }
    remote_drop_empty_scripts(f);
    if (kind == 1)
        var_rebuild_index();
    else if (kind == 2)
        sf_rebuild_indexes();
    remote_list_changed_dispatch = 1;
    remote_list_changed_loadstart = 1;
    script_files_changed = 1;
    return f;
}

// Mode 0 unloads a script and makes sure one script record remains, mode 1 makes way for a
// replacement, and mode 2 drops a record without rebuilding anything. Returns the record to show
// next, the following one or else the one before, and null when the file is not listed or nothing
// is left.
ScriptFile *remote_unload_file(ScriptFile *file, int mode)
{
    ScriptFile *prev = nullptr, *f = remote_files;
    while (f && f != file) {
        prev = f;
        f = f->next;
    }
    if (!f)
        return nullptr;
    // Mode 0 refuses users and variables files and hands them back still loaded.
    if (mode == 0 && f->kind != 2)
        return f;
    char folder[BUF_PATH], ext[BUF_NAME];
    // Folder and extension are copied now, since the path disappears with the record and naming a
    // new script needs them.
    buf_copy(folder, f->path);
    char *slash = strrchr(folder, '\\');
    if (slash)
        slash[1] = 0;
    else
        folder[0] = 0;
    const char *dot = strrchr(scriptfile_base_name(f->path), '.');
    buf_copy(ext, dot ? dot : "");
    ScriptFile *result = f->next ? f->next : prev;
    remote_files_generation++;
    if (prev)
        prev->next = f->next;
    else
        remote_files = f->next;
    if (!prev && !f->next)
        result = nullptr;
    else if (!prev)
        result = remote_files;
    sf_free(f);
    script_files_changed = 1;
    if (mode == 2)
        return result;
    // After the last script is gone an empty one takes its place, named after the first free
    // number: unloading "C:\irc\remote.ini" gives "C:\irc\script1.ini" if that is neither loaded
    // nor on disk, else script2 and so on.
    if (mode == 0 && !remote_find_file_of_type(2)) {
        char name[BUF_PATH];
        for (unsigned n = 1; n < 100000; n++) {
            snprintf(name, sizeof name, "%sscript%u%s", folder, n, ext);
            if (!remote_find_file(name, -1) && !file_exists(name, FILE_EXISTS_FILE) &&
                !file_exists(name, FILE_EXISTS_FOLDER))
                break;
        }
        ScriptFile *made = remote_load_file(name, 2, 9999, nullptr);
        if (made)
            result = made;
        remote_drop_empty_scripts(nullptr);
    }
    // The indexes were made from lines that are now freed, so they are rebuilt before control
    // returns.
    var_rebuild_index();
    sf_rebuild_indexes();
    remote_list_changed_dispatch = 1;
    remote_list_changed_loadstart = 1;
    return result;
}

void scriptfile_drop_placeholders(ScriptFile *const *head, ScriptFile *keep, int (*counts)(const ScriptFile *),
                                  void (*drop)(ScriptFile *))
{
    // Each round looks for one record that counts, has no lines, has no file on disk and is not
    // the one to keep. The search starts again from the head after a drop, because the drop
    // unlinks the record. One counted record is always left, so a list of empty records does not
    // vanish altogether.
    for (;;) {
        int loaded = 0;
        ScriptFile *placeholder = nullptr;
        for (ScriptFile *f = *head; f; f = f->next) {
            if (!counts(f))
                continue;
            loaded++;
            if (!placeholder && f != keep && !f->lines && !file_exists(f->path, FILE_EXISTS_FILE))
                placeholder = f;
        }
        if (loaded < 2 || !placeholder)
            return;
        drop(placeholder);
    }
}

void scriptfile_reload_flagged(ScriptFile *head, void (*parse)(ScriptFile *))
{
    for (ScriptFile *f = head; f; f = f->next) {
        if (!f->reload_pending)
            continue;
        scriptfile_read_lines(f);
        script_file_touch(f, 0);
        parse(f);
        // The flag is cleared only after reading and parsing, when the edits in memory have been
        // replaced by the file's content.
        f->reload_pending = 0;
    }
}

void remote_drop_empty_scripts(ScriptFile *keep)
{
    scriptfile_drop_placeholders(
        &remote_files, keep, [](const ScriptFile *f) { return f->kind == 2 ? 1 : 0; },
        [](ScriptFile *f) { remote_unload_file(f, 2); });
}

void remote_reload_flagged_files()
{
    scriptfile_reload_flagged(remote_files, sf_parse_by_kind);
    // Rereading freed the old lines, so all three indexes are rebuilt, once for the whole list.
    var_rebuild_index();
    alias_rebuild_index();
    script_event_index_build();
}

void remote_free_all_files()
{
    remote_files_generation++;
    while (remote_files) {
        ScriptFile *f = remote_files;
        // The head moves on before the record is freed, so the list holds only live records at
        // every step.
        remote_files = f->next;
        sf_free(f);
    }
    // Nothing may keep pointing into the freed lines.
    event_index_clear(1);
    alias_rebuild_index();
    var_rebuild_index();
}

// --- Saving -------------------------------------------------------------------------------

int scriptfile_save(ScriptFile *f)
{
    // Checked before the backup, so a refused save leaves the existing backup file alone as well.
    if (!scriptfile_check_whole(f))
        return 0;
    if (option_get(OPT_SCRIPT_BACKUP) && file_exists(f->path, FILE_EXISTS_FILE))
        file_backup(f->path);
    if (!scriptfile_write_lines(f))
        return 0;
    // Other records of the same path get the new file time too.
    script_file_touch(f, 1);
    f->modified = 0;
    // The disk now holds what is in memory, so a pending reload has nothing left to restore.
    f->reload_pending = 0;
    return 1;
}

int scriptfile_save_as(ScriptFile *f, const char *new_path)
{
    if (!f)
        return 0;
    // An empty name means a plain save under the current path.
    if (!new_path || !*new_path)
        return scriptfile_save(f);
    // A name cut to fit would write some other file.
    if (strlen(new_path) >= sizeof f->path) {
        script_report_command_error(nullptr, "save", new_path, 3);
        return 0;
    }
    // The file takes the new name only once something is there under it; until then later
    // saves and the list in the settings keep pointing at the old file.
    char old_path[BUF_PATH];
    buf_copy(old_path, f->path);
    // The path has to change before the save, because scriptfile_save writes to whatever the
    // record names. A failed save puts the old one back.
    buf_copy(f->path, new_path);
    if (scriptfile_save(f))
        return 1;
    buf_copy(f->path, old_path);
    return 0;
}

int remote_save_file(const char *new_path, ScriptFile *file)
{
    // A file that was not written leaves the settings as they were.
    if (!file || !scriptfile_save_as(file, new_path))
        return 0;
    remote_save_file_list(0);
    return 1;
}

// Writes users as n0, variables as n1 and the scripts from n2 on. Mode 0 writes only this list and
// the options, other modes first save modified files, and mode 2 leaves the options unsaved.
// Returns 1 only if every write succeeded, but a failure does not stop the remaining ones.
int remote_save_file_list(int mode)
{
    ScriptFile *users = remote_find_file_of_type(0);
    ScriptFile *vars = remote_find_file_of_type(1);
    int ok = 1;
    if (mode != 0)
        for (ScriptFile *f = remote_files; f; f = f->next)
            if (f->modified)
                ok &= scriptfile_save(f);
    int n = 2, current = -1;
    char key[16], rel[BUF_PATH];
    auto put = [&](ScriptFile *f, int number) {
        snprintf(key, sizeof key, "n%d", number);
        // The path is made relative in a copy, so the record keeps its own.
        buf_copy(rel, f->path);
        ok &= ini_write("rfiles", key, path_make_relative(rel), settings_main_file);
        if (f->editor_current)
            current = number;
    };
    if (users)
        put(users, 0);
    if (vars)
        put(vars, 1);
    for (ScriptFile *f = remote_files; f; f = f->next)
        if (f->kind == 2 && file_exists(f->path, FILE_EXISTS_FILE))
            put(f, n++);
    if (current >= 0)
        g_options[OPT_REMOTE_FILES_SWITCH.vector][OPT_REMOTE_FILES_SWITCH.position] = current;
    // Here n is the first unused number, so entries left over from a longer list go away and
    // cannot come back at the next start.
    ini_delete_numbered_from("rfiles", "n", n, settings_main_file);
    if (!ini_flush(settings_main_file))
        ok = 0;
    if (mode != 2)
        settings_save_options();
    return ok;
}

// --- Start-up -----------------------------------------------------------------------------

static void sf_read_rfile(const char *key, const char *def, char *out)
{
    ini_read("rfiles", key, def, out, BUF_PATH, settings_main_file);
    // An empty value stays empty, since callers take that as "no entry".
    if (out[0])
        path_make_absolute(out);
}

void remote_load_startup_files()
{
    remote_free_all_files();
    event_index_clear(1);
    // Set before the first load, so that the loads below leave the alias and event indexes alone.
    remote_startup_loading = 1;
    char path[BUF_PATH];
    sf_read_rfile("n0", "users.ini", path);
    if (path[0])
        remote_load_file(path, 0, 9999, nullptr);
    sf_read_rfile("n1", "vars.ini", path);
    if (path[0])
        remote_load_file(path, 1, 9999, nullptr);
    for (int i = 2;; i++) {
        char key[16];
        snprintf(key, sizeof key, "n%d", i);
        sf_read_rfile(key, "", path);
        // The first number without an entry ends the list, while an entry whose file is missing is
        // just passed over.
        if (!path[0])
            break;
        if (file_exists(path, FILE_EXISTS_FILE))
            remote_load_file(path, 2, 9999, nullptr);
    }
    // The list should hold at least one script, so a remote.ini record is added, placed in the
    // scripts folder if that exists.
    if (!remote_find_file_of_type(2)) {
        char folder[BUF_PATH];
        snprintf(folder, sizeof folder, "%sscripts", settings_folder);
        if (file_exists(folder, FILE_EXISTS_FOLDER))
            snprintf(path, sizeof path, "%sscripts\\remote.ini", settings_folder);
        else
            snprintf(path, sizeof path, "%sremote.ini", settings_folder);
        if (ScriptFile *f = remote_load_file(path, 2, 9999, nullptr)) {
            list_free(&f->lines);
            f->read_cut_line = 0;
        }
    }
    // The stored number is used as a position in the list: with users and variables loaded, 2
    // flags the first script.
    int current = option_get(OPT_REMOTE_FILES_SWITCH), i = 0;
    for (ScriptFile *f = remote_files; f; f = f->next, i++)
        f->editor_current = i == current;
    // A relocation loads everything again and builds the indexes itself.
    if (scripts_relocate_to_folder())
        return;
    // Cleared before the builds below. After a relocation the nested call of this method has
    // already done both.
    remote_startup_loading = 0;
    alias_rebuild_index();
    script_event_index_build();
}

int scripts_relocate_to_folder()
{
    static int sf_relocating = 0;
    // The reload at the end comes back here through remote_load_startup_files; the flag makes that
    // inner call return 0 and finish its start-up normally.
    if (sf_relocating)
        return 0;
    ScriptFile *lists[] = {alias_files, popup_files, remote_files};
    // Files of a settings folder in use stay where the user keeps them.
    for (ScriptFile *head : lists)
        for (ScriptFile *f = head; f; f = f->next)
            if (file_exists(f->path, FILE_EXISTS_FILE))
                return 0;
    char folder[BUF_PATH];
    snprintf(folder, sizeof folder, "%sscripts", settings_folder);
    // The folder must exist before the paths change; if it cannot be made, the records stay as
    // they are.
    if (!dir_create(folder))
        return 0;
    sf_relocating = 1;
    char path[BUF_PATH];
    for (ScriptFile *head : lists)
        for (ScriptFile *f = head; f; f = f->next) {
            snprintf(path, sizeof path, "%s\\%s", folder, scriptfile_base_name(f->path));
            buf_copy(f->path, path);
            script_file_touch(f, 0);
        }
    alias_save_files(0);
    popup_save_files(0);
    // The new paths have to be in the settings before the loads below, which free the records and
    // read the lists back from there.
    remote_save_file_list(0);
    alias_load_all_files();
    popup_load_all_files();
    remote_load_startup_files();
    sf_relocating = 0;
    return 1;
}
