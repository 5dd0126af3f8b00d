// Script file handles: /fopen, /fseek, /fwrite, /fclose, /flist and $fopen, $fread, $fgetc,
// $feof and $ferr, over files named by the script and read or written at a current position.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/text.h"
#include "identifiers/handler.h"

struct CommandContext;

struct ScriptFileHandle {
    char name[306];   // unique, any case; at most 255 characters
    char path[1074];  // the full path
    FILE *handle;     // null when opening failed
    int eof;          // the last read or seek met the end of the file
    int err;          // the last operation failed, or opening did
    int read_only;    // only reading was allowed: writes fail
    ScriptFileHandle *next;
};

extern ScriptFileHandle *script_file_handles;

// Moves to distance from the start, the current position or the end (SEEK_SET, SEEK_CUR,
// SEEK_END): the new position, or -1 when the system refuses.
int64_t file_seek(FILE *file, int64_t distance, int origin);

ScriptFileHandle *fopen_create();
void fopen_remove(ScriptFileHandle *record);
void fopen_close_all();
ScriptFileHandle *fopen_find(const char *name);
ScriptFileHandle *fopen_find_wild(const char *mask, ScriptFileHandle *start);

// Test types of file_read_line.
enum { FREAD_LINE_COUNT = 0, FREAD_LINE_WILD = 2, FREAD_LINE_REGEX = 3 };
// Moves the record's position to the start of a line: with count above 0 the count-th line
// start from here (1: this line); with a test type the first line from here that matches
// text. Lines end at LF, CR or CR LF; a line longer than a block of 8,192 bytes counts as
// more than one. Sets the end-of-file flag when no such line is left, the error flag on a
// failure.
void file_read_line(ScriptFileHandle *record, long long count, const char *text, int type, int from_start);

int cmd_fopen(CommandContext *cmd);
int cmd_fclose(CommandContext *cmd);
int cmd_flist(CommandContext *cmd);
int cmd_fseek(CommandContext *cmd);
int cmd_fwrite(CommandContext *cmd);
// Selector 0 $fopen, 1 $feof, 2 $ferr.
int idf_fopen(IdfCall *call);
// Selector 0 $fread, 1 $fgetc.
int idf_fread(IdfCall *call);
