// The records the statement executor, the identifier evaluator and the command handlers
// share: fields of script lines and evaluation tokens, the evaluator's context, the
// executor's arguments and the context every command handler receives.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "core/textline.h"
#include "core/wintypes.h"
#include "identifiers/handler.h"

struct ServerConnection;
struct ScriptFile;
struct EventContext;

// Script lines: fields set by the lexer and the script-file loaders.
inline intptr_t &line_comment_class(TextLine *l) { return l->num7; }
inline intptr_t &line_brace_depth(TextLine *l) { return l->num8; }
// The owning ScriptFile (the file sorts read the same field).
inline ScriptFile *line_owner(const TextLine *l) { return reinterpret_cast<ScriptFile *>(l->num9); }
inline void line_set_owner(TextLine *l, ScriptFile *f) { l->num9 = reinterpret_cast<intptr_t>(f); }
// Variables-file lines: the lowered first letter of the value and its offset.
inline intptr_t &line_value_letter(TextLine *l) { return l->num10; }
inline intptr_t &line_value_offset(TextLine *l) { return l->num11; }

enum { LINE_CODE = 0, LINE_COMMENT = 1, LINE_BLOCK_OPEN = 2, LINE_BLOCK_CLOSE = 3, LINE_IN_BLOCK = 4 };

// Evaluation tokens use the fields of identifiers/handler.h: argument count, null,
// property, revisit and last-argument flags, state in the tag, space-before flag.

// The "$*" marker the evaluator leaves in a statement for the executor's token loop.
constexpr const char STAR_MARKER[] = "`~$*";

// Everything the token evaluator carries from call to call and hands to handlers.
struct EvalContext {
    HWND window;
    TextLine *tokens;
    char *value;
    char *work1;
    char *work2;
    char **words;             // positional words: [0] empty, then the words, then null
    int word_count;           // counts element 0
    int star;                 // a "$*" was met
    char **bang_text;         // holder of the last $? / $input answer
    char **compare;           // holder of "left\0right" of the last comparison
    int event_flag;
    // The statement cells: the running executor's statement list and the statement being
    // evaluated, where $read's p switch puts the further statements of its line (null when
    // no executor runs the evaluation).
    TextLine **read_cell1;
    TextLine **read_cell2;
    TextLine *condition;      // non-null while a condition is evaluated
    int statement;            // the tokens are a statement's own: its command word's variable
                              // rules apply (never in conditions or sub-texts)
    TextLine *running_alias;
    char **result;            // holder of $result
    int show;
    int depth;
    int ident_call;
    EventContext *event;
    TextLine *locals;
    intptr_t read_pass;
    const char *prop;         // $prop of the running custom identifier
    TextLine *exec_line;      // the line being executed
    ScriptFile *file;
    int invocation;
    uint32_t found_counts;    // files found in the low 16 bits, folders in the high 16
    ServerConnection *conn;
    int send_class;
};

// The arguments of one executor call; nested calls copy and adjust it.
struct ExecArgs {
    HWND window;
    TextLine *lines;
    const char *params;
    int mode;
    int depth;
    char *buf1;
    char *buf2;
    char *statement;
    TextLine *running_alias;
    int show;
    int ident_call;
    EventContext *event;
    TextLine *locals;
    int owns_locals;
    TextLine *param_list;
    intptr_t *pass_through;   // handed to the evaluator and the nested-script commands
    TextLine *definition;
    ScriptFile *file;
    char **text_holder;
    char **compare;
    intptr_t *number_holder;
    int invocation;
    char **return_holder;
    // The connection and window a /scon or /scid switch started from, kept for -r.
    ServerConnection **conn_holder;
    HWND *window_holder;
    ServerConnection *conn;
    const char *prop;         // $prop of a custom identifier's body
};

// What every built-in command handler receives.
struct VarSlot;

struct CommandContext {
    HWND window;
    char **words;             // [0] the lower-cased name, then the parameters, then null
    char *statement;
    char *buf1;
    char *buf2;
    int send_class;
    int show;
    EventContext *event;
    int depth;
    int ident_call;
    ScriptFile *file;
    int invocation;
    TextLine *locals;
    ExecArgs *holders;        // the calling run (text, comparison, number, return, connection)
    int mode;
    int selector;
    ServerConnection *conn;
    VarSlot *slot;            // where the statement's %variable was last found, or null
    // Per word (origin_count of them), where it came from (TOKEN_FROM_*, see token_origin);
    // null when every word is a value the evaluation gave.
    const unsigned char *origins;
    int origin_count;
};

typedef int (*CommandHandler)(CommandContext *cmd);

// The send class of an executor mode.
int script_send_class(int mode);

int script_comment_class(const char *text, int *block);
int script_mark_comment_lines(TextLine *first);
int script_update_brace_depth(const char *text, int depth, int check);
int script_find_unmatched_brace(ScriptFile *file);
TextLine *script_split_statements(const char *line, char *work, int *status, int depth, int block);
// Links one statement into a run's statement list after the node, at the node's brace depth,
// marked as inserted by the run (a list lent by its line's record drops it again): one.
TextLine *script_insert_statement(TextLine **stmts, TextLine *after, TextLine *one, intptr_t depth);

// The lines an executor call is running, for locating errors.
struct ExecLocation {
    TextLine *line;        // the line being run
    TextLine *first;       // the first line of the call
    TextLine *definition;  // the definition line of the running alias
};

int script_clear_error();
int script_report_error_location(HWND window, const ExecLocation *where, int print, int depth);
ScriptFile *script_find_line(const ExecLocation *where, TextLine **line, int *number);
// The pending error: text, location flag, recorded depth.
extern char script_error_text[];
extern int script_error_located;
extern int script_error_depth;

int script_new_invocation_id();
int script_exec_lines(ExecArgs *args);

// Where the interpreter prints its own lines (win_print_line); tests record them.
extern void (*script_print)(HWND window, const char *text, uint32_t colour);
// A command's message from the string table, printed only when the command shows its output.
void script_say(CommandContext *cmd, int id, uint32_t colour, ...);
void script_vsay(CommandContext *cmd, int id, uint32_t colour, va_list ap);
// Where /echo and /linesep add their lines (win_add_line, win_add_separator); tests record them.
extern void (*script_add_line)(HWND window, const char *text, uint32_t colour);
extern void (*script_add_separator)(HWND window, uint32_t colour);

// The services of other subsystems the interpreter calls; tests put in their own.
struct ScriptHooks {
    TextLine *(*alias_find)(const char *line, char *name, ScriptFile *preferred);
    // Changes whenever the program's own alias_find could answer otherwise.
    uint64_t (*alias_generation)();
    // Where the heads of the lists of loaded script files are kept, in the order an error's
    // line is looked for (aliases, popups, remote scripts); null past the last.
    ScriptFile *const *(*file_list)(int index);
    int (*scriptfile_is_valid)(const void *file);
    ScriptFile *(*variables_file)();
    // Sends text typed into a window as a message; 0 on failure.
    int (*win_say)(HWND window, const char *text, int send_class, ServerConnection *conn);
    // A statement that is no built-in command goes to the server.
    int (*send_raw)(HWND window, char **words, char *statement, int send_class, int show, ServerConnection *conn);
    // The event identifiers: 2 when they do not know the name.
    int (*event_identifier)(EvalContext *ctx, TextLine *token, char *out);
    // An alias called as an identifier: handler results.
    int (*custom_identifier)(EvalContext *ctx, TextLine *token);
    // The scripts editor shows its variables page.
    int (*editor_on_variables)();
    // Calls a built-in command's handler.
    int (*run_handler)(const struct CommandEntry *entry, CommandContext *cmd);
    // The running event forbids modal dialogs.
    int (*event_refuses_dialogs)(EventContext *context);
    // The ask box (dlg_ask).
    int (*ask)(HWND parent, const char *title, const char *prompt, char *text, int buttons, int icon, int foreground,
               int placement, int right_align, int system_sound);
    // The $input handler: refused 1 inside an event that forbids dialogs; prefix '#' or 0.
    int (*input)(IdfCall *call, int refused, char prefix);
    // 1 while the user holds Ctrl+Break (loops and /goto stop).
    int (*break_pressed)();
    // A script run ended: what its scripts bound to it (binary variables) goes with it.
    void (*run_ended)(int invocation);
};
extern ScriptHooks script_hooks;
// The program's own services, given by the start-up wiring: each slot the record fills becomes
// the program's own, and the live one's where it still holds the program's own (or nothing); a
// null slot changes nothing. win_say, send_raw, run_handler and break_pressed start as the
// interpreter's own.
void script_hooks_install(const ScriptHooks *system);
// The name of the first slot of the live record still empty, or null.
const char *script_hooks_unfilled();
// Puts the program's own services back.
void script_hooks_reset();
// 1 while aliases are found by the program's own look-up, whose generation tells when an
// answer kept may have changed.
int script_hooks_own_alias_find();
// 1 while commands reach their handlers through the program's own call, with no hook between.
int script_hooks_own_handler_call();
