// Script files inside the events subsystem: the remote list (users, variables, remote
// scripts), alias files and their index, user levels and the fields the line classifiers
// leave on each script line.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/textline.h"
#include "events/services.h"
#include "script/records.h"

struct EventContext;

// Script-file commands (filecmds.cpp).
int cmd_alias(CommandContext *cmd);
int cmd_load(CommandContext *cmd);
int cmd_unload(CommandContext *cmd);
int cmd_save(CommandContext *cmd);
int cmd_remote(CommandContext *cmd);
int cmd_events(CommandContext *cmd);
int cmd_enable(CommandContext *cmd);
int cmd_groups(CommandContext *cmd);

// The hot paths copy texts without clearing the rest of the buffer.
inline void ev_copy(char *dst, int size, const char *src)
{
    size_t n = src ? strnlen(src, (size_t)size - 1) : 0;
    if (n)
        memmove(dst, src, n);
    dst[n] = 0;
}
template <size_t N> inline void ev_copy(char (&dst)[N], const char *src) { ev_copy(dst, (int)N, src); }

// Remote-script line fields (comment class, brace depth and owner are the executor's).
// The kind lives in the tag, so that the executor stops a body at the next definition.
inline intptr_t &rline_kind(TextLine *l) { return l->tag; }
inline intptr_t &rline_key(TextLine *l) { return l->num1; }
inline intptr_t &rline_pre(TextLine *l) { return l->num2; }
inline intptr_t &rline_enabled(TextLine *l) { return l->num3; }
inline TextLine *rline_next_def(const TextLine *l) { return reinterpret_cast<TextLine *>(l->num4); }
inline void rline_set_next_def(TextLine *l, TextLine *n) { l->num4 = reinterpret_cast<intptr_t>(n); }
inline TextLine *rline_next_group(const TextLine *l) { return reinterpret_cast<TextLine *>(l->num5); }
inline void rline_set_next_group(TextLine *l, TextLine *n) { l->num5 = reinterpret_cast<intptr_t>(n); }

enum {
    RKIND_BODY = 0, RKIND_RAW = 1, RKIND_ON = 2, RKIND_CTCP = 3, RKIND_OTHER = 4, RKIND_GROUP_END = 5,
    RKIND_GROUP_ON = 6, RKIND_GROUP_OFF = 7, RKIND_ALIAS = 9, RKIND_MENU = 10, RKIND_DIALOG = 12
};

// Alias-file line fields: the key (lower-cased first letter of a definition, 1 for a
// top-level word alone) is the tag; the next definition shares the remote field.
inline intptr_t &aline_key(TextLine *l) { return l->tag; }
inline intptr_t &aline_name_length(TextLine *l) { return l->num6; }

// --- The remote list ---------------------------------------------------------------------
ScriptFile *remote_load_file(const char *path, int kind, int position, ScriptFile **replaced);
ScriptFile *remote_unload_file(ScriptFile *file, int mode);
void remote_drop_empty_scripts(ScriptFile *keep);
void remote_reload_flagged_files();
int remote_save_file(const char *new_path, ScriptFile *file);
void script_parse_remote(ScriptFile *file);
void script_parse_users(ScriptFile *file);
void scriptfile_indent_lines(TextLine *lines, ScriptFile *file, int mode);
ScriptFile *scriptfile_find_by_id(int id);
// The file of the list the scripts editor shows first; with none marked, the list's first.
ScriptFile *scriptfile_editor_current(ScriptFile *head);
// A loaded alias, popup or remote file of that path (as scriptfile_find_in), or null.
ScriptFile *scriptfile_find_by_path(const char *path);
// The file of a list named by its path (long or short form, any case) or, for a bare file
// name, by its base name; kind -1 any kind.
ScriptFile *scriptfile_find_in(ScriptFile *head, const char *path, int kind);
const char *scriptfile_base_name(const char *path);
// Writes a file's lines (a backup first when that option is on) and gives every record of the
// same path, in any list, the new file time; 0 on a failed write (reported).
int scriptfile_save(ScriptFile *f);
// Saves the file under a new path (none: its own), which it takes only when the write
// succeeded; a failed write leaves its name, and the file under that name, as they were.
int scriptfile_save_as(ScriptFile *f, const char *new_path);
// Walkers shared by the file lists, with the per-kind step passed in. Placeholders: files
// that `counts` accepts, other than keep, with no lines and not on disk, are dropped while at
// least two such files are loaded (the scan starts again after each drop).
void scriptfile_drop_placeholders(ScriptFile *const *head, ScriptFile *keep, int (*counts)(const ScriptFile *),
                                  void (*drop)(ScriptFile *));
// Reads again and parses every file of the list whose reload is pending; the flag is cleared.
void scriptfile_reload_flagged(ScriptFile *head, void (*parse)(ScriptFile *));
// Points whatever referred to the old file at the new one (none: the reference is dropped).
void scriptfile_retarget_refs(ScriptFile *old_file, ScriptFile *new_file);
// Reads a script file's lines (a missing file gives none); 1 when the file was read.
int scriptfile_read_lines(ScriptFile *file);
// The same, keeping blank lines of a plain file (1) or dropping them (0).
int scriptfile_read_lines_mode(ScriptFile *file, int keep_blank);
// Writes the lines under the file's header; 1 ok. Reports a failed write, and refuses (as
// scriptfile_check_whole) a file that was not read whole.
int scriptfile_write_lines(ScriptFile *file);
// 1 when every line of the file was read whole; else reports that the file is not written
// (the /save error naming the first such line) and gives 0.
int scriptfile_check_whole(ScriptFile *file);
// The file's modification time (platform units), 0 when it cannot be examined.
int64_t script_file_time(const char *path);
// Records the file's modification time after it was read or written; with propagate (after a
// write) every other loaded record of the same path takes the same time.
void script_file_touch(ScriptFile *file, int propagate);
// Remote scripts were loaded or unloaded: the dispatcher restarts its walk, the LOAD/START
// firing looks again.
extern int remote_list_changed_dispatch;
extern int remote_list_changed_loadstart;
// 1 while the start-up loader runs (index rebuilds wait for its end).
extern int remote_startup_loading;
// Changes whenever a remote-list file is unlinked or freed, so a walk that checked a file
// need not check it again until then.
extern unsigned remote_files_generation;
// Switches a group of the remote scripts on (1) or off (0): the number of group lines found.
int remote_set_group(const char *name, int on);
// Switches the groups whose names match the pattern (wildcards when wild, else the exact
// name; any case): the number of groups changed; matched grows by the groups that matched,
// and with wild a group already in that state is left as it is.
int remote_switch_groups(const char *pattern, int on, int wild, int *matched);

// --- Alias files ---------------------------------------------------------------------------
ScriptFile *alias_load_file(const char *path);
ScriptFile *alias_unload_file(ScriptFile *file, int mode);
void alias_drop_empty_files(ScriptFile *keep);
void alias_reload_flagged_files();
int alias_save_file(const char *new_path, ScriptFile *file);
void alias_index_file_lines(ScriptFile *file);
// Changes whenever an alias is indexed or the index is cleared.
uint64_t alias_index_generation();
void alias_rebuild_index();
// The position of the current alias file as saved in the options.
extern int alias_current_position;

// --- User levels -------------------------------------------------------------------------
const char *ulist_match_line(const char *line, const char *nick, const char *address, const char *level_name,
                             int strict, EventContext *ctx, char *levels_out);
int ulist_get_levels(const char *nick, const char *address, char *levels_out, char *mask_out, EventContext *ctx);
int mask_classify_host(const char *host);
int mask_covers_mask(const char *a, const char *b, int strict);
int ulist_default_level();

// --- Event index -------------------------------------------------------------------------
constexpr int EVENT_COUNT = 79;
extern TextLine *event_lists[EVENT_COUNT];
// Index entries: the source line, the next file's first entry, owner, enabled.
inline TextLine *ientry_source(const TextLine *e) { return reinterpret_cast<TextLine *>(e->num1); }
inline TextLine *ientry_next_file(const TextLine *e) { return reinterpret_cast<TextLine *>(e->num2); }
inline void ientry_set_next_file(TextLine *e, TextLine *n) { e->num2 = reinterpret_cast<intptr_t>(n); }
inline intptr_t &ientry_enabled(TextLine *e) { return e->num3; }
// An entry whose line's match field is a plain wildcard text holds that text and this tag.
constexpr intptr_t EVENT_ENTRY_LITERAL = 1;
int event_literal_match_field(const char *line_text, char *out);
// 1 (the default): TEXT, ACTION and NOTICE firings pass over lines by their plain match text
// first; tests compare against 0, the full reading of every line.
extern int event_quick_match;
void script_event_index_build();
void event_index_sync_enabled();
int event_index_has_node(const TextLine *entry);
// Changes whenever the index is emptied: an entry taken before is gone once it differs.
extern unsigned event_index_generation;
int event_has_pending_handlers(int number);
// The number of an event word, -1 when it is none.
int event_number_of_word(const char *word);
// The event word of a number ("TEXT"), "" for the line kinds.
const char *event_word_of_number(int number);
