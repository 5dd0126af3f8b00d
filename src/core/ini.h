// Settings files: single keys through a per-file cache, numbered lists (n0, n1, ...) and a
// direct line-by-line road for whole sections and plain list files.
//
// Single keys are read from and written into an in-memory copy of each file. Writes stay
// in that copy until the file is flushed: `ini_write(0, 0, 0, file)` (or `ini_flush`),
// any direct-file operation or plain read of the same file, the savers, the one-second
// tick, and shutdown. The
// first write to a file that does not exist yet creates it at once. Every flush writes a
// temporary file beside the target and swaps it in with one atomic replace, so a failed
// flush leaves the old file as it was. A file changed on disk by someone else is read
// again before the next access and the writes not yet flushed are applied on top.
#pragma once

#include <cstdio>

#include "core/textline.h"

// Reads a key into out (cleared first, size bytes) and returns the characters stored.
// A null key lists the key names of the section, a null section the section names, each
// NUL-terminated with a second NUL at the end. A null default means "".
int ini_read(const char *section, const char *key, const char *def, char *out, int size, const char *file);
// Writes a key: 1 when done or nothing needed doing, 0 on failure. A null or empty value
// deletes the key, a null key with a null value the whole section; all three null only
// flushes the file's cached copy (a null file too: every cached file).
int ini_write(const char *section, const char *key, const char *value, const char *file);

// Writes a file's pending changes to disk: 1 when the file on disk is up to date. Changes
// that cannot be written stay in memory and are tried again by the next flush; the first
// failure is reported (core_hooks.write_failed), and while it lasts ini_write
// answers 0 for the file.
int ini_flush(const char *file);
// Flushes every cached file; 1 when all succeeded. The one-second tick and shutdown run it.
int ini_flush_all();
// The files whose changes are not on disk yet, joined with ", " into out: their number.
int ini_unsaved_files(char *out, int size);
// Flushes and forgets every cached copy, so the next access reads the files again.
void ini_cache_drop_all();

// 1 when the line starts with '[' and only blanks follow its last ']' (up to CR, LF or
// the end); else 0.
int ini_is_section_line(const char *line);

// Numbered lists. Modes of the reader: 0 every item; 1 server entries (old host:ports
// items become host SERVER:host:ports, items without ports are dropped); 2 only items
// holding "URL:"; 3 only items holding " : ". The old list is freed first.
TextLine *ini_read_numbered_list(const char *section, const char *prefix, TextLine **old, const char *file, int mode);
void ini_delete_numbered_from(const char *section, const char *prefix, int first, const char *file);
// Writes the non-empty items as prefix0, prefix1, ...; max > 0 keeps at most max + 1
// items. Keys after the last written one are deleted.
void ini_write_numbered_list(TextLine *list, const char *section, const char *prefix, int max, const char *file);

// Direct-file road. A ".ini" file is read from the line holding header (lower case, for
// example "[ignore]") up to the next line holding '[' and no '='; other files whole. A line
// ends at LF, CR LF or a CR alone. With cut given, it is set to the place (from 1) of the
// first item that the list could not hold whole (longer than 4150 characters, or holding a
// NUL), 0 when every item is whole.
TextLine *ini_file_read_section(const char *file, const char *header, int mode, int keep_key,
                                int *cut = nullptr);
// Rewrites the file without the section whose header line starts with header_prefix; the
// other lines are copied whole. Returns 1 when the last line kept is blank (or nothing was
// kept), else 0.
int ini_file_remove_section(const char *file, const char *header_prefix);
// Replaces a section of an INI file (or the whole of a plain list file) with the list:
// 1 ok, 0 failure (the old file is then left as it was).
int ini_file_write_section(const char *file, const char *header, TextLine *list);
// Replaces several sections of an INI file with one rewrite: headers[i] gets lists[i], the
// sections appended in that order. 1 ok, 0 failure (the old file is then left as it was).
int ini_file_write_sections(const char *file, const char *const *headers, TextLine *const *lists, int count);

// Clears the read-only, hidden and system attributes of an existing plain file (not a
// folder, device, temporary or offline file). Only for the program's own settings files
// that are about to be rewritten.
void file_clear_readonly(const char *path);

// Renames the network part (before the first ',') of perform-list items that equal
// old_name ignoring case; items without ',' are removed.
void perform_list_rename_network(TextLine **list, const char *old_name, const char *new_name);

// Platform file services of the INI layer (the file's state, and the atomic swap).
struct IniFileState {
    int exists;
    int readonly;
    long long size;
    long long mtime;  // platform units; only compared for change
};
int ini_os_state(const char *path, IniFileState *out);
// Replaces target with source in one step (target may exist): 1 ok, 0 failure, in which
// case target is untouched.
int ini_os_replace(const char *source, const char *target);
// fopen and remove for the program's '\' paths.
FILE *ini_os_fopen(const char *path, const char *mode);
int ini_os_remove(const char *path);
