// Services of the script interpreter and its commands that the core, the shell and the
// display call.
#pragma once

#include <cstdint>

#include "core/numbers.h"
#include "core/textline.h"
#include "core/wintypes.h"

struct TextLine;
struct ServerConnection;
struct EventContext;
struct ScriptFile;

// The master switch of remote events (/events on|off); 1 while events are on.
extern int remote_events_on;
// 1 while the executor runs a line the user typed (not a script); commands that open a
// dialog for the user report an error to scripts instead.
extern int script_typed_input;
// The number of timed variables.
extern int var_timed_count;

void regex_clear_sets(int free_nodes);
// Frees the line buffers and word vector kept between runs (at exit, so that nothing is left).
void script_exec_free_spares();
// 1: a while loop whose block closes on its own line has its passes walked by the loop itself,
// and a condition reads a global counter as a number; 0: every pass goes through the main walk
// and the evaluator reads the global (the tests compare the two).
extern int script_exec_shortcuts;
// Passes of such loops that went back to their test straight from the end of their block.
extern unsigned long script_loop_quick_passes;
// Those of them that kept a local counter as a number, its text written when they stopped.
extern unsigned long script_loop_counted_passes;
int script_get_quoted_param(char **words, int index, char *out, int max_length, int name_value);
void script_join_words(int first, char *text, char **words);
// The words from first on joined with blanks into out (a line buffer); empty when a word
// before first is missing.
void script_words_from(char **words, int first, char *out);
// Among the codes: 16 a picture file that does not load (second names it), 17 /drawsave
// could not write the file (second); always 0.
int script_report_command_error(HWND window, const char *command, const char *second, int code);
// A command whose handler is not built: the pending error names it; returns 0.
int script_report_not_available(const char *name);
int script_report_identifier_error(TextLine *token, char *scratch, int code);
int script_run_block(HWND window, TextLine *node, const char *command, const char *args, int mode,
                     ScriptFile *file, ServerConnection *conn);
int script_run_command(HWND window, const char *command, const char *args, int mode, EventContext *context,
                       ScriptFile *file, ServerConnection *conn);
// The identifier's tokens are the text-line nodes of the token list.
int script_split_ident_args(ServerConnection *conn, TextLine *tokens, TextLine *ident, char *scratch, char *out,
                            int expected);
const char *script_strip_prefix(const char *line, int *bang, int *show);
// The selected item of a window into out (a line buffer): a channel's first selected nick
// without its status symbols, a query's nick, a chat partner, the selected notify nick or
// the selected line of a custom window's list. 1 when out is not empty.
int script_get_selected_item(HWND window, char *out, ServerConnection *conn);
void var_clear_index(int free_nodes);
void var_tick_timed(int expire_all);

struct EvalContext;
// Text typed into a window goes out as a message; 0 on failure.
int win_say(HWND window, const char *text, int send_class, ServerConnection *conn);
// A statement that is no built-in command goes to the server as it stands.
int irc_send_raw_command(HWND window, char **words, char *statement, int send_class, int show,
                         ServerConnection *conn);
