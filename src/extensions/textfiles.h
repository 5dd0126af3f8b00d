// Text and INI files for scripts: $read and $readn, /write, $readini, /writeini and /remini,
// and the line reader they share with the file handles and $lines.
#pragma once

#include <cstdio>

#include "identifiers/handler.h"

struct CommandContext;
struct EvalContext;
struct ScriptFile;
struct ServerConnection;

// Reads the next line into out (a line buffer): at most 4,150 characters, a longer line
// going on as the next one; CR and NUL bytes are dropped and LF ends the line. 0 at the end
// of the file; *had_end (when given) says whether a line feed ended the line.
int file_read_text_line(FILE *f, char *out, int *had_end = nullptr);
// The lines from the current position, counted as file_read_text_line reads them (a last
// line without a line end counts); the position is put back.
long long file_count_lines(FILE *f);

// Runs text as script lines now, one level deeper than ctx (when given) and with its event
// and locals, in the window, script and connection given, with params as $1-: the
// executor's result (0 failed, 2 halted), or -1 when memory runs out.
int script_run_nested(EvalContext *ctx, HWND window, ScriptFile *file, int invocation, ServerConnection *conn,
                      const char *text, const char *params);

// The file word of a command at words[i] (quoted across words allowed) made a full path in
// full (a path buffer): the index after it, -1 when there is none, -2 when it is no path.
int file_take_word(char **words, int i, char *full);

// The line number of the line the last $read returned; 0 when it returned nothing by search.
extern long long read_last_line;
// The random source of $read without a line number (the program's generator unless a test
// puts its own in place).
extern double (*read_random)();

int idf_read(IdfCall *call);
int idf_readini(IdfCall *call);
// The space-separated forms: "$read" and "$readini" take the rest of the statement's words.
int idf_read_oldform(IdfCall *call);
int idf_readini_oldform(IdfCall *call);
int cmd_write(CommandContext *cmd);
int cmd_writeini(CommandContext *cmd);
