// The record of one loaded script file. The events side loads, keeps and frees the files; the
// interpreter reads their lines, runs them and locates its errors in them, so the record
// lives down here where both reach it.
#pragma once

#include <cstdint>

#include "core/text.h"

struct TextLine;

// One loaded alias, popup, users, variables or remote file.
struct ScriptFile {
    char path[BUF_PATH];   // first field: copied by /toolbar, compared by the file sorts
    int kind;              // 0 users, 1 variables, 2 remote, 3 alias, 4 popup
    int popup_kind;
    int id;                // shared id space
    int64_t file_time;
    TextLine *lines;
    int editor_current;    // marked current in the scripts editor
    int editor_caret_start;
    int editor_caret_end;
    int editor_first_line;
    int modified;          // changed since it was loaded or saved
    // The first line (from 1) that could not be read whole (too long, or holding a NUL), 0
    // when every line was: such a file is never written over with what was kept of it.
    int read_cut_line;
    ScriptFile *next;
    char header[BUF_NAME]; // section line of an .ini file: "[aliases]", "[script]" ...
    int menu_id;           // the file's item in the editor's file menu, 0 none
    int reload_pending;    // lines to be read again by the next reload of flagged files
    int unload_state;      // 0 none, 1 UNLOAD to fire, 2 fired
    int hotlink_state;     // 0 none, 1 claimed the word, 2 declined it
    int load_state;        // 1 pending, 2 fired, 0 nothing
    int start_state;
    TextLine *first_group; // remote scripts: the first group line; each links to the next
    // Changes whenever the lines are freed or replaced (reload, unload): a run that holds
    // lines of the file compares it before touching them again.
    unsigned generation;
    // The short form of the path as last found on disk, and the path it was found for.
    char short_path[BUF_PATH];
    char short_path_of[BUF_PATH];
};
