// The statement executor: every line the program runs goes through script_exec_lines.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "core/resstr.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "display/colour.h"
#include "identifiers/eval.h"
#include "identifiers/reading.h"
#include "irc/services.h"
#include "script/commands.h"
#include "script/conditions.h"
#include "script/errors.h"
#include "script/helpers.h"
#include "script/records.h"
#include "script/scriptfile.h"
#include "script/services.h"
#include "script/vars.h"
#include "win/window.h"

// Real nesting across every call, never reset by error mode.
static int exec_nesting;
int script_typed_input = 0;
static int top_runs_active;
constexpr int EXEC_NESTING_MAX = 400;

int script_send_class(int mode)
{
    return mode == 2 ? 1 : (mode >= 5 && mode <= 7) ? 2 : 0;
}

static void pending_text(int id)
{
    char text[BUF_LINE];
    res_string(id, text);
    script_report_command_error(nullptr, text, nullptr, 6);
}

// A message with one text argument becomes the pending error.
static void pending_text_arg(int id, const char *arg)
{
    char format[BUF_LINE], text[BUF_LINE];
    res_string(id, format);
    snprintf(text, sizeof text, format, arg ? arg : "");
    script_report_command_error(nullptr, text, nullptr, 6);
}

// One /while loop of a call: found again by its start line and which while of that line it is.
struct FlowLoop {
    TextLine *start;
    int nth;
    TextLine *end_line;
    int end_index;   // the closing brace among the line's own statements, from the end; -1 an inserted one
    int id;
    int pending;     // marked by break and continue
    int unwalked;    // its passes are left to the main walk: they run something foreign
};

// The executor's own state of one call.
struct Run {
    ExecArgs a;
    char **params = nullptr;     // parameter vector: [0] null, words, null slots
    char *params_few[8];         // the vector when it is this short, as for most runs
    char *params_text = nullptr; // owned copy the vector points into
    int params_count = 0;        // counts element 0
    int params_built = 0;
    char **words = nullptr;
    size_t words_cap = 0;
    int searching = 0, used = 0, error_mode = 0;
    int typed = 0;               // the user typed this line: handlers may open dialogs
    char *jump = nullptr;        // label searched for
    int star_index = 1;
    char *star_saved = nullptr;  // evaluated statement with "$*" markers
    ExecLocation where{};
    // Where the walk stands: the line, its statements and the statement being run.
    TextLine *line = nullptr;
    TextLine *stmts = nullptr;
    TextLine *node = nullptr;
    int evaluate = 1;
    // Per word of the statement being dispatched: 1 where a "$!name" gave it; empty when none.
    std::vector<unsigned char> origins;
    int redo = 0;                // the walk moved onto a statement that is to run next
    int chain = 0;               // 2 after a false if or elseif
    TextLine *labels = nullptr;  // text the name as written, num1 its line
    TextLine *jump_line = nullptr;
    std::vector<FlowLoop> loops;
    int loop_ids = 0;
    int reentry = 0;             // the loop whose end just led back to its while statement
    int reentering = 0;          // the same, while that statement runs
    // The script file whose own lines the run walks (its lines, labels and loops point into
    // them), with its id and generation when the run began; none for lines of the caller.
    ScriptFile *lines_file = nullptr;
    int lines_file_id = 0;
    unsigned lines_generation = 0;
    int lines_gone = 0;          // they were freed under the run: it stops, touching none
    int halted = 0;              // an identifier's body ran /halt: the run ends as /halt ends it
    int file_id = 0;             // the id of the run's script file
    // Counted up before anything runs that is more than the executor's own walk (a command, an
    // alias, an evaluation): any of them may close the run's window, connection or script
    // files. checked_at is the count when those were last found live (0: not yet).
    unsigned foreign = 1, checked_at = 0;
    // The last list found to be its line's split, and the foreign count then: nothing that
    // could change the line's text has run while the count stays.
    const TextLine *split_line = nullptr, *split_stmts = nullptr;
    unsigned split_at = 0;
};

static void free_params(Run &r)
{
    if (r.params != r.params_few)
        free(r.params);
    free(r.params_text);
    r.params = nullptr;
    r.params_text = nullptr;
    r.params_count = 0;
}

// Builds the vector from text cut at runs of the separator.
static int build_params(Run &r, const char *text, char separator)
{
    free_params(r);
    r.params_built = 1;
    if (text) {
        while (*text == ' ')
            text++;
        r.params_text = strdup(text);
        if (!r.params_text)
            return 0;
    }
    int n = 0;
    char *p = r.params_text;
    for (char *q = p; q && *q;) {
        while (*q == separator)
            q++;
        if (!*q)
            break;
        n++;
        while (*q && *q != separator)
            q++;
    }
    if (!r.params_text && r.a.param_list)
        n = list_count(r.a.param_list);
    if ((size_t)n + 5 <= std::size(r.params_few)) {
        memset(r.params_few, 0, sizeof r.params_few);
        r.params = r.params_few;
    } else if (!(r.params = (char **)calloc(n + 5, sizeof(char *)))) {
        return 0;
    }
    int i = 1;
    if (r.params_text) {
        for (char *q = p; *q;) {
            while (*q == separator)
                *q++ = 0;
            if (!*q)
                break;
            r.params[i++] = q;
            while (*q && *q != separator)
                q++;
        }
    } else {
        for (TextLine *t = r.a.param_list; t && i <= n; t = t->next)
            r.params[i++] = t->text;
    }
    r.params_count = n + 1;
    return 1;
}

// Splits the statement buffer in place into the words vector.
static int split_words(Run &r, char *statement)
{
    int n = 0;
    for (char *q = statement; *q;) {
        while (*q == ' ')
            q++;
        if (!*q)
            break;
        n++;
        while (*q && *q != ' ')
            q++;
    }
    // The vector is kept from statement to statement and grown when a statement needs more.
    size_t need = (size_t)n + 5 + 1;
    if (need > r.words_cap) {
        size_t cap = need < 16 ? 16 : need;
        char **grown = (char **)realloc(r.words, cap * sizeof(char *));
        if (!grown)
            return 0;
        r.words = grown;
        r.words_cap = cap;
    }
    memset(r.words, 0, r.words_cap * sizeof(char *));
    char *q = statement;
    while (*q == ' ')
        q++;
    int is_set = (q[0] | 32) == 's' && strncasecmp(q, "set", 3) == 0 && (q[3] == ' ' || !q[3]);
    int i = 0;
    if (is_set) {
        // /set keeps the spacing of its value: each word starts right after one space.
        r.words[i++] = q;
        q += 3;
        while (*q) {
            *q++ = 0;
            r.words[i++] = q;
            while (*q && *q != ' ')
                q++;
            if (i >= n + 5)
                break;
        }
    } else {
        while (*q) {
            while (*q == ' ')
                *q++ = 0;
            if (!*q)
                break;
            r.words[i++] = q;
            while (*q && *q != ' ')
                q++;
        }
    }
    // The C locale's lower case: letters of ASCII only.
    for (char *c = r.words[0]; c && *c; c++)
        if (*c >= 'A' && *c <= 'Z')
            *c = (char)(*c + 32);
    return 1;
}

int cmd_return(CommandContext *cmd)
{
    char value[BUF_LINE];
    value[0] = 0;
    script_join_words(1, value, cmd->words);
    line_copy(cmd->statement, value);
    return 3;
}

// Rebuilds the statement for the next "$*" token; 0 when the tokens are exhausted.
static int token_loop(Run &r, char *statement)
{
    if (!r.star_saved)
        return 0;
    if (!r.params_built)
        build_params(r, r.a.params, ' ');
    if (r.star_index >= r.params_count || !r.params || !r.params[r.star_index]) {
        free(r.star_saved);
        r.star_saved = nullptr;
        return 0;
    }
    const char *token = r.params[r.star_index++];
    char out[BUF_LINE];
    out[0] = 0;
    const char *p = r.star_saved;
    while (*p) {
        while (*p == ' ')
            p++;
        if (!*p)
            break;
        const char *end = p;
        while (*end && *end != ' ')
            end++;
        if (out[0])
            line_append(out, " ");
        if (strncmp(p, STAR_MARKER, 4) == 0) {
            line_append(out, token);
        } else {
            char word[BUF_LINE];
            size_t n = end - p;
            memcpy(word, p, n);
            word[n] = 0;
            line_append(out, word);
        }
        p = end;
    }
    line_copy(statement, out);
    return 1;
}

static void print_colour(HWND window, const char *text, uint32_t item)
{
    script_print(window, text, COLOUR_ITEM_REF + item);
}

// Whether the script lines the run walks are still those it began with. A reload or unload
// (run by any statement, identifier or modal loop) frees them: the run then stops with an
// error and never touches them again.
static int lines_live(Run &r)
{
    if (r.lines_gone)
        return 0;
    ScriptFile *f = r.lines_file;
    if (!f || (script_hooks.scriptfile_is_valid(f) && f->id == r.lines_file_id && f->generation == r.lines_generation))
        return 1;
    r.lines_gone = 1;
    // The lines an error would be located by may be gone, or stand for others now.
    r.where = ExecLocation{};
    r.loops.clear();
    if (!script_error_text[0])
        pending_text(STR_ERR_LINES_GONE);
    return 0;
}

static int settle(Run &r)
{
    if (r.checked_at == r.foreign)
        return 1;  // nothing ran since they were found live
    if (!lines_live(r))
        return 0;
    // By id too: a record freed and made again may come back at the same address.
    // The run's own lines' file was checked just now.
    if (r.a.file && ((r.a.file != r.lines_file && !script_hooks.scriptfile_is_valid(r.a.file)) || r.a.file->id != r.file_id))
        return 0;
    if (!conn_is_valid(r.a.conn)) {
        ServerConnection *c = conn_of_window(r.a.window);
        if (!c)
            c = conn_list;
        if (!c)
            return 0;
        r.a.conn = c;
    }
    if (!win_find_by_hwnd(r.a.window) && r.a.conn->status_window)
        r.a.window = r.a.conn->status_window;
    r.checked_at = r.foreign;
    return 1;
}

// Runs an alias definition line; the call's result or -2 when it is to be ignored.
static int run_alias(Run &r, TextLine *def, const char *statement_after)
{
    const char *text = def->text ? def->text : "";
    while (*text == ' ')
        text++;
    if (!*text)
        return 1;
    if (strncasecmp(text, "alias ", 6) == 0) {
        text += 6;
        while (*text == ' ')
            text++;
        if (strncmp(text, "-l ", 3) == 0)
            text += 3;
        while (*text == ' ')
            text++;
        if (!*text)
            return 1;
    }
    // A well-known broken definition that would loop: the built-in runs instead.
    if (strcmp(script_strip_prefix(text, nullptr, nullptr), "hop /part # | /join #$$1") == 0)
        return -2;
    const char *body = strchr(text, ' ');
    if (!body)
        return 1;
    while (*body == ' ')
        body++;
    if (!*body)
        return 1;
    ScriptFile *file = r.a.file;
    if (ScriptFile *own = line_owner(def)) {
        if (!script_hooks.scriptfile_is_valid(own))
            return 0;
        file = own;
    }
    TextLine node{};
    TextLine *lines = nullptr;
    char *copy = nullptr;
    if (body[0] == '{') {
        const char *after = body + 1;
        while (*after == ' ')
            after++;
        if (*after) {
            copy = strdup(after);
            if (!copy)
                return script_report_command_error(nullptr, nullptr, "command", 2);
            node.text = copy;
            node.next = def->next;
            node.prev = &node;
            lines = &node;
        } else {
            lines = def->next;
        }
        if (!lines)
            return 1;
    } else {
        copy = strdup(body);
        if (!copy)
            return script_report_command_error(nullptr, nullptr, "command", 2);
        node.text = copy;
        node.prev = &node;
        lines = &node;
    }
    ExecArgs n = r.a;
    n.lines = lines;
    n.params = statement_after && *statement_after ? statement_after : nullptr;
    n.mode = r.a.mode == 0 || r.a.mode == 4 ? 1 : r.a.mode == 5 ? 6 : r.a.mode;
    n.depth = r.a.depth + 1;
    if (r.error_mode && n.depth > 256)
        n.depth = 156;
    n.running_alias = def;
    n.definition = def;
    n.ident_call = 0;
    n.locals = nullptr;
    n.owns_locals = 1;
    n.param_list = nullptr;
    n.prop = nullptr;
    n.file = file;
    int result = script_exec_lines(&n);
    free(copy);
    return result;
}

enum { STEP_NEXT, STEP_END, STEP_FAIL_CMD, STEP_FAIL };

static int flow_goto(Run &r);
static int flow_break(Run &r, int repeat);

// What the executor answers itself. Returns 1 handled (result in *result).
static int executor_word(Run &r, const char *name, char *statement, int show, int *result)
{
    *result = 1;
    if (strcmp(name, "halt") == 0 || strcmp(name, "haltdef") == 0) {
        if (r.a.event)
            *reinterpret_cast<int *>(r.a.event) = 1;
        if (name[4]) {
            *result = 1;
        } else {
            statement[0] = 0;
            *result = 2;
        }
        return 1;
    }
    if (strcmp(name, "noop") == 0)
        return 1;
    if (strcmp(name, "break") == 0 || strcmp(name, "continue") == 0) {
        *result = flow_break(r, name[0] == 'c');
        return 1;
    }
    if (strcmp(name, "goto") == 0) {
        *result = flow_goto(r);
        return 1;
    }
    if (strcmp(name, "reseterror") == 0) {
        script_clear_error();
        r.searching = r.used = r.error_mode = 0;
        return 1;
    }
    if (strcmp(name, "tokenize") == 0) {
        char **w = r.words;
        int c = w[1] ? atoi(w[1]) : 0;
        if (w[1] && w[2] && c >= 1 && c <= 255) {
            char text[BUF_LINE];
            text[0] = 0;
            script_join_words(2, text, w);
            build_params(r, text, (char)c);
        }
        return 1;
    }
    if (strcmp(name, "plumk") == 0) {
        if (show)
            print_colour(r.a.window, "Nothing to see here.", 0);
        return 1;
    }
    if (strcmp(name, "quamp") == 0) {
        if (show)
            print_colour(r.a.window, "Nothing happens.", COLOUR_CTCP);
        return 1;
    }
    return 0;
}

// Runs one evaluated statement held in the statement buffer: alias, executor word,
// built-in or raw command.
// The command entry of a statement's name kept where the statement is always the same text
// (null: looked up each time); *known 0 until it is first looked up.
struct KnownCommand {
    // The statement's name is the same at every run but its other words may not be: only the
    // entry and the alias look-up are kept.
    int words_vary = 0;
    const CommandEntry *entry = nullptr;
    int known = 0;
    // No alias had the name while the alias index stood at this generation (0: not asked), for
    // a statement run from this file.
    uint64_t no_alias = 0;
    const ScriptFile *no_alias_file = nullptr;
    // The statement's text, the same text as the split left it and where its words begin
    // (no words: not split yet).
    std::string unsplit, split;
    std::vector<size_t> word_at;
    VarSlot slot;  // the variable the command names, for handlers that step or set one
    // A lone "inc %name" or "dec %name": 1 or -1, the whole step its handler would try first.
    int step = 0;
    std::string step_name;
};

// Splits a kept statement's words as its first split did, or splits it and keeps the split.
static int dispatch_split(Run &r, char *statement, KnownCommand *kept)
{
    if (!kept || r.star_saved || kept->words_vary)
        return split_words(r, statement);
    size_t len = strlen(statement);
    size_t n = kept->word_at.size();
    if (n && n + 5 + 1 <= r.words_cap && kept->unsplit.size() == len &&
        memcmp(kept->unsplit.data(), statement, len) == 0) {
        memset(r.words, 0, r.words_cap * sizeof(char *));
        memcpy(statement, kept->split.data(), len);
        for (size_t i = 0; i < n; i++)
            r.words[i] = statement + kept->word_at[i];
        return 1;
    }
    // Kept in place: a record read over an old one keeps the room of these.
    kept->word_at.clear();
    kept->unsplit.assign(statement, len);
    if (!split_words(r, statement))
        return 0;
    kept->split.assign(statement, len);
    for (size_t i = 0; i < r.words_cap && r.words[i]; i++)
        kept->word_at.push_back((size_t)(r.words[i] - statement));
    return 1;
}

// Whether the statement's name is known to find no alias; only the program's own look-up is
// kept track of.
static int dispatch_no_alias(const Run &r, const KnownCommand *kept)
{
    return kept && kept->no_alias && script_hooks_own_alias_find() && kept->no_alias_file == r.a.file &&
           kept->no_alias == script_hooks.alias_generation();
}

static int dispatch(Run &r, char *statement, int bang, int show, int *result, KnownCommand *kept = nullptr)
{
    r.foreign++;
    const char *text = script_strip_prefix(statement, &bang, &show);
    if (!*text)
        return STEP_NEXT;
    if ((r.a.mode == 0 || r.a.mode == 5) && (*text == '$' || *text == '%')) {
        *result = 0;
        return STEP_END;
    }
    if (text != statement)
        memmove(statement, text, strlen(text) + 1);
    if (r.a.depth > 256 && !r.error_mode) {
        pending_text(STR_ERR_NESTING);
        return STEP_FAIL;
    }
    if (!bang && !dispatch_no_alias(r, kept)) {
        char name[BUF_LINE];
        size_t n = 0;
        for (; statement[n] && statement[n] != ' '; n++)
            name[n] = statement[n];
        name[n] = 0;
        char found[BUF_LINE];
        found[0] = 0;
        TextLine *def = script_hooks.alias_find(name, found, r.a.file);
        if (!def && kept && script_hooks_own_alias_find()) {
            kept->no_alias = script_hooks.alias_generation();
            kept->no_alias_file = r.a.file;
        }
        if (def && def != r.a.running_alias) {
            if (r.a.file && !script_hooks.scriptfile_is_valid(r.a.file)) {
                *result = 0;
                return STEP_END;
            }
            for (;;) {
                char after[BUF_LINE];
                if (r.star_saved && !token_loop(r, statement))
                    return STEP_NEXT;
                const char *rest = statement + strcspn(statement, " ");
                while (*rest == ' ')
                    rest++;
                line_copy(after, rest);
                int res = run_alias(r, def, after);
                if (res == -2) {
                    kept = nullptr;  // script may have run: the statement's record is not ours to read
                    break;
                }
                if (res == 0 || res == 2) {
                    *result = res;
                    return res == 0 ? STEP_FAIL : STEP_END;
                }
                if (res == 3) {
                    // An alias that returns no value leaves none behind, not the last one's.
                    free(*r.a.return_holder);
                    *r.a.return_holder = statement[0] ? strdup(statement) : nullptr;
                }
                if (!r.star_saved)
                    return STEP_NEXT;
                // The alias may have closed the connection the next round would run for.
                if (!settle(r)) {
                    *result = 0;
                    return STEP_END;
                }
            }
        }
    }
    if ((statement[0] | 32) == 'r' && strncasecmp(statement, "returnex", 8) == 0) {
        const char *v = statement[8] == ' ' ? statement + 9 : statement + 8;
        memmove(statement, v, strlen(v) + 1);
        *result = 3;
        return STEP_END;
    }
    for (;;) {
        if (r.star_saved && !token_loop(r, statement))
            return STEP_NEXT;
        if (!dispatch_split(r, statement, kept))
            return script_report_command_error(nullptr, nullptr, "command", 2), STEP_FAIL;
        const char *cmd_name = r.words[0] ? r.words[0] : "";
        const CommandEntry *e;
        if (kept && kept->known) {
            e = kept->entry;
        } else {
            e = script_find_command_entry(cmd_name);
            if (kept) {
                kept->entry = e;
                kept->known = 1;
                char **w = r.words;
                if (!kept->words_vary && e && e->fn == cmd_inc && !(e->flags & CMD_EXECUTOR) && w[1] &&
                    w[1][0] == '%' && !w[2]) {
                    kept->step = e->selector ? 1 : -1;
                    kept->step_name = w[1];
                }
            }
        }
        int res;
        if (e && (e->flags & CMD_EXECUTOR)) {
            if (!executor_word(r, cmd_name, statement, show, &res)) {
                // Conditions, loops and labels are not built: say so.
                CommandContext c{};
                c.words = r.words;
                res = cmd_not_available(&c);
            }
        } else if (e) {
            CommandContext c{r.a.window, r.words, statement, r.a.buf1, cmd_name[0] == 'u' && strcmp(cmd_name, "unsetall") == 0 ? nullptr : r.a.buf2,
                             script_send_class(r.a.mode), show, r.a.event, r.a.depth, r.a.ident_call, r.a.file,
                             r.a.invocation, r.a.locals, &r.a, r.a.mode, e->selector, r.a.conn,
                             kept && !kept->words_vary ? &kept->slot : nullptr, r.origins.empty() ? nullptr : r.origins.data(),
                             (int)r.origins.size()};
            r.a.conn->current_event = r.a.event;
            int saved_typed = script_typed_input;
            script_typed_input = r.typed;
            res = script_hooks.run_handler(e, &c);
            script_typed_input = saved_typed;
            if (res == -1 && strcmp(e->handler, "cmd_dcc") == 0) {
                // The handler may have closed the connection before passing the line on.
                if (!settle(r)) {
                    *result = 0;
                    return STEP_END;
                }
                res = script_hooks.send_raw(r.a.window, r.words, statement, script_send_class(r.a.mode), show, r.a.conn);
            }
        } else {
            res = script_hooks.send_raw(r.a.window, r.words, statement, script_send_class(r.a.mode), show, r.a.conn);
        }
        if (res == 0) {
            *result = 0;
            return STEP_FAIL_CMD;
        }
        if (res == 4) {
            // The label lies ahead: skip statements until it is met.
            free(r.jump);
            r.jump = strdup(r.words[1] ? r.words[1] : "");
            r.jump_line = r.line;
            if (!r.jump)
                return script_report_command_error(nullptr, nullptr, "goto", 2), STEP_FAIL;
            return STEP_NEXT;
        }
        if (res != 1) {
            *result = res;
            return STEP_END;
        }
        if (!r.star_saved)
            return STEP_NEXT;
        if (!settle(r)) {
            *result = 0;
            return STEP_END;
        }
    }
}

// Rewrites "var %a = 1, %b 2" into one /set statement per variable, inserted after node.
TextLine *script_insert_statement(TextLine **stmts, TextLine *after, TextLine *one, intptr_t depth)
{
    line_brace_depth(one) = depth;
    one->num5 = 1;  // inserted by the executor: not one of the line's own statements
    one->prev = after;
    one->next = after->next;
    if (after->next)
        after->next->prev = one;
    else
        (*stmts)->prev = one;
    after->next = one;
    return one;
}

static int expand_var(Run &r, TextLine *tokens, TextLine **stmts, TextLine *node, int bang, int show)
{
    char text[BUF_LINE];
    text[0] = 0;
    for (TextLine *t = tokens->next; t; t = t->next) {
        if (text[0])
            line_append(text, " ");
        line_append(text, t->text);
    }
    char *p = text;
    int s = 0, g = 0;
    if (*p == '-') {
        for (; *p && *p != ' '; p++) {
            if (*p == 's')
                s = 1;
            if (*p == 'g')
                g = 1;
            *p = ' ';
        }
    }
    const char *prefix = g ? (s ? "set -s " : "set ") : (s ? "set -ls " : "set -l ");
    TextLine *after = node;
    while (*p) {
        while (*p == ' ')
            p++;
        if (!*p)
            break;
        char *start = p;
        int depth = 0;
        for (; *p; p++) {
            if (*p == '$' && strchr(p, '(') && isalpha((unsigned char)p[1])) {
                char *q = p + 1;
                while (isalnum((unsigned char)*q))
                    q++;
                if (*q == '(')
                    depth++;
            } else if (*p == ')' && depth > 0) {
                depth--;
            } else if (*p == ',' && depth == 0) {
                char *q = p + 1;
                while (*q == ' ')
                    q++;
                if (*q == '%' || !*q)
                    break;
            }
        }
        char saved = *p;
        *p = 0;
        char item[BUF_LINE];
        line_copy(item, start);
        *p = saved;
        if (*p)
            p++;
        // "%x = value": the "=" followed by a space is dropped.
        if (char *eq = strstr(item, " = "))
            memmove(eq + 1, eq + 3, strlen(eq + 3) + 1);
        size_t len = strlen(item);
        while (len && item[len - 1] == ' ')
            item[--len] = 0;
        if (!item[0])
            continue;
        char stmt[BUF_LINE];
        snprintf(stmt, sizeof stmt, "/%s%s%s%s", bang ? "!" : "", show ? "" : ".", prefix, item);
        TextLine *one = list_append(nullptr, (const char *)stmt, 0);
        if (!one)
            return script_report_command_error(nullptr, nullptr, "variable", 2);
        after = script_insert_statement(stmts, after, one, line_brace_depth(node));
    }
    (void)r;
    return 1;
}

// ---- Conditions, loops and labels ----

enum { FLOW_IF = 0, FLOW_ELSEIF = 1, FLOW_WHILE = 2 };

static const char *const flow_names[] = {"if", "elseif", "while"};
static const int flow_msg_nothing[] = {STR_IF_NOTHING, STR_ELSEIF_NOTHING, STR_WHILE_NOTHING};
static const int flow_msg_invalid[] = {STR_IF_INVALID, STR_ELSEIF_INVALID, STR_WHILE_INVALID};
static const int flow_msg_unknown[] = {STR_IF_UNKNOWN_OP, STR_ELSEIF_UNKNOWN_OP, STR_WHILE_UNKNOWN_OP};
static const int flow_msg_no_op[] = {STR_IF_NO_OP, STR_ELSEIF_NO_OP, STR_WHILE_NO_OP};
static const int flow_msg_ambiguous[] = {STR_IF_AMBIGUOUS, STR_IF_AMBIGUOUS, STR_WHILE_AMBIGUOUS};

// A statement node that the executor inserted (a /var rewrite, the brace of an inline loop).
static intptr_t &flow_inserted(TextLine *node) { return node->num5; }
// The loop id of an inserted closing brace.
static intptr_t &flow_close_of(TextLine *node) { return node->num6; }

static int flow_is_lone(const TextLine *t, const char *word)
{
    return t && t->text && strcmp(t->text, word) == 0;
}

static int flow_statement_is(const char *text, const char *word)
{
    while (*text == ' ')
        text++;
    while (*word && *text == *word)
        text++, word++;
    if (*word)
        return 0;
    while (*text == ' ')
        text++;
    return !*text;
}

// A statement that begins with the while keyword (letters of ASCII in either case).
static int flow_starts_while(const char *t)
{
    static const char word[] = "while";
    for (int i = 0; i < 5; i++)
        if ((t[i] | 32) != word[i])
            return 0;
    return t[5] == ' ';
}

// Position of a node among the statements the line itself gives (inserted ones not counted),
// counted from the end: a "$&" join ahead of the node shifts every index before it.
static int flow_index(TextLine *node)
{
    int i = 0;
    for (TextLine *t = node ? node->next : nullptr; t; t = t->next)
        if (!flow_inserted(t))
            i++;
    return i;
}

static TextLine *stmts_borrow(const char *text, intptr_t depth, char *work, int *status);
static void stmts_release(TextLine **list);
static TextLine *stmts_close_node(const TextLine *head, TextLine *node);

static TextLine *flow_split_line(Run &r, TextLine *line, int *status)
{
    const char *text = line->text ? line->text : "";
    if (!r.evaluate) {
        // A typed line without "//" is one statement.
        *status = 1;
        return list_append(nullptr, text + strspn(text, " "), 0);
    }
    return stmts_borrow(text, line_brace_depth(line), r.a.buf2, status);
}

// A position in the lines that a search moves without disturbing the walk until it is taken.
struct FlowCursor {
    TextLine *line;
    TextLine *stmts;
    TextLine *node;
};

// The next statement after the cursor: 1 moved, 0 the lines end, -1 a split failed.
static int flow_next(Run &r, FlowCursor &c)
{
    if (c.node && c.node->next) {
        c.node = c.node->next;
        return 1;
    }
    for (;;) {
        TextLine *next = c.line->next;
        if (!next || next->tag)
            return 0;
        c.line = next;
        if (line_comment_class(next) != LINE_CODE)
            continue;
        int status = 1;
        TextLine *list = flow_split_line(r, next, &status);
        if (!status)
            return -1;
        if (c.stmts != r.stmts)
            stmts_release(&c.stmts);
        c.stmts = list;
        c.node = list;
        if (c.node)
            return 1;
    }
}

static void flow_take(Run &r, FlowCursor &c)
{
    if (c.stmts != r.stmts) {
        stmts_release(&r.stmts);
        r.stmts = c.stmts;
    }
    r.line = c.line;
    r.node = c.node;
}

static void flow_drop(Run &r, FlowCursor &c)
{
    if (c.stmts != r.stmts)
        stmts_release(&c.stmts);
}

// The position after the "{" that opens a block: at the start or after a space, followed by
// a space or the end.
static const char *flow_open_brace(const char *text)
{
    for (const char *p = text; p && *p; p++)
        if (*p == '{' && (p == text || p[-1] == ' ') && (p[1] == ' ' || !p[1]))
            return p + 1;
    return nullptr;
}

// Moves the cursor to the brace that closes a block; 1 found, 0 not, -1 a split failed.
static int flow_block_next(Run &r, FlowCursor &c, const char *after_brace)
{
    int depth = script_update_brace_depth(after_brace, 1, 0);
    if (depth < 1)
        return 1;
    for (;;) {
        int m = flow_next(r, c);
        if (m <= 0)
            return m;
        if (line_comment_class(c.node) != LINE_CODE)
            continue;
        depth = script_update_brace_depth(c.node->text, depth, 0);
        if (depth < 1)
            return 1;
    }
}

// Skips the block that the current statement opens; 1 skipped, 0 no opening or no closing brace.
static int flow_skip_block(Run &r, int *missing_open)
{
    *missing_open = 0;
    // The record knows a closing brace only for a statement that opens a block: its text need
    // not be searched for the opening one.
    if (TextLine *close = stmts_close_node(r.stmts, r.node)) {
        r.node = close;
        return 1;
    }
    const char *brace = flow_open_brace(r.node->text);
    if (!brace) {
        *missing_open = 1;
        return 0;
    }
    FlowCursor c{r.line, r.stmts, r.node};
    int f = flow_block_next(r, c, brace);
    if (f != 1) {
        flow_drop(r, c);
        return f < 0 ? -1 : 0;
    }
    flow_take(r, c);
    return 1;
}

// Unlinks a token from its list without freeing it.
static TextLine *flow_detach(TextLine *head, TextLine *node)
{
    if (node == head) {
        TextLine *next = head->next;
        if (next)
            next->prev = head->prev;
        return next;
    }
    node->prev->next = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        head->prev = node->prev;
    return head;
}

// Takes the first comparison off the tokens into out (joined by spaces). The tokens that make
// up out move, in order and as fresh tokens, to *moved: cutting out at its spaces would give
// the same words, since no token holds a space and none of them is empty.
static void flow_cond_split(TextLine **tokens, char *out, TextLine **moved)
{
    out[0] = 0;
    *moved = nullptr;
    TextLine *head = *tokens;
    TextLine *end = nullptr;
    int grouped = 0;
    while (head && head->text[0] == '(') {
        grouped = 1;
        int depth = 0;
        TextLine *b = nullptr;
        for (TextLine *t = head; t; t = t->next) {
            depth = script_paren_balance(t->text, depth);
            if (depth <= 0) {
                b = t;
                break;
            }
        }
        if (!b)
            b = head->prev;
        memmove(head->text, head->text + 1, strlen(head->text));
        if (char *close = strrchr(b->text, ')'))
            memmove(close, close + 1, strlen(close + 1) + 1);
        end = b;
        if (!b->text[0]) {
            end = b == head ? nullptr : b->prev;
            head = list_remove(head, b);
        }
        if (head && !head->text[0] && end) {
            if (end == head)
                end = nullptr;
            head = list_remove(head, head);
        }
        if (!end)
            break;
    }
    size_t len = 0;
    int depth = 0;
    while (head) {
        if (grouped && !end)
            break;
        if (depth <= 0 && (flow_is_lone(head, "{") || flow_is_lone(head, "&&") || flow_is_lone(head, "||")))
            break;
        depth = script_paren_balance(head->text, depth);
        size_t n = strlen(head->text);
        int kept = 0;
        if (len + n + 1 < (size_t)BUF_LINE_CAP) {
            if (len)
                out[len++] = ' ';
            memcpy(out + len, head->text, n + 1);
            len += n;
            kept = n > 0;
        }
        int last = grouped && head == end;
        TextLine *node = head;
        head = flow_detach(head, node);
        if (kept) {
            char *text = node->text;
            free(node->text2);
            memset(node, 0, sizeof *node);
            node->text = text;
            if (*moved) {
                node->prev = (*moved)->prev;
                (*moved)->prev->next = node;
                (*moved)->prev = node;
            } else {
                node->prev = node;
                *moved = node;
            }
        } else {
            node->next = nullptr;
            node->prev = node;
            list_free(&node);
        }
        if (last)
            break;
    }
    *tokens = head;
}

static void flow_mark_spaces(TextLine *tokens)
{
    for (TextLine *t = tokens ? tokens->next : nullptr; t; t = t->next)
        token_space_before(t) = 1;
}

static int flow_eval(Run &r, TextLine **tokens, int show, int condition, int *star);

// ---- Statement text ----

static const char *text_skip_blanks(const char *p)
{
    while (*p == ' ')
        p++;
    return p;
}

static size_t text_word_len(const char *p)
{
    size_t n = 0;
    while (p[n] && p[n] != ' ')
        n++;
    return n;
}

// Whether a command part given as text holds a lone word.
static int flow_rest_has(const char *rest, const char *word, int first_only)
{
    size_t wn = strlen(word);
    for (const char *p = rest;;) {
        p = text_skip_blanks(p);
        if (!*p)
            return 0;
        size_t n = text_word_len(p);
        if (n == wn && strncmp(p, word, n) == 0)
            return 1;
        if (first_only)
            return 0;
        p += n;
    }
}

// Whether the first word of text is one of the keywords the executor reads itself.
static int text_is_keyword(const char *w, size_t n)
{
    int c = w[0] | 32;  // a keyword's first letter in either case; never an end of text
    if (c != 'e' && c != 'i' && c != 'v' && c != 'w')
        return 0;
    static const struct {
        const char *name;
        size_t len;
    } keywords[] = {{"var", 3}, {"if", 2}, {"elseif", 6}, {"else", 4}, {"while", 5}};
    for (const auto &k : keywords)
        if (k.len == n && (w[0] | 32) == k.name[0] && strncasecmp(w, k.name, n) == 0)
            return 1;
    return 0;
}

// The checks the evaluator makes before a walk of n steps; 1 go on, 0 an error is pending,
// -1 dropped.
static int exec_begin_steps(Run &r, int n)
{
    r.a.conn->current_event = r.a.event;
    int depth = r.a.depth + 1;
    if (r.error_mode && depth > 256)
        depth = 156;
    // Nothing ran since the statement's checks: its file, window and connection still hold.
    int ok = r.checked_at == r.foreign && depth <= 256 ? script_eval_count_steps(n)
                                                       : script_eval_begin_words(&r.a.window, &r.a.conn, r.a.file, depth, n);
    if (!ok)
        return script_error_text[0] ? 0 : -1;
    return 1;
}

// ---- Parsed statements ----
// A statement's text is read once: its kind, and for the statements the executor runs without
// a token list (words, identifier calls and joins, or if, elseif and while with a comparison
// of such words) the reading the evaluator runs. The reading depends on nothing but the text,
// so it is kept by the text and serves every line that holds the same statement, typed, in
// aliases, event bodies and loops alike; anything else goes to the evaluator as tokens.

constexpr int PARSED_EXPR = 4, PARSED_OTHER = -1;

struct ParsedExprFree {
    void operator()(IdfReading *reading) const { idf_reading_free(reading); }
};

struct ParsedStatement {
    std::string text;          // the text read: the key
    int strip = -1;            // read with the first word's "/", "!" and "." taken off; -1 unused
    int kind = PARSED_OTHER;   // FLOW_IF, FLOW_ELSEIF, FLOW_WHILE, PARSED_EXPR or PARSED_OTHER
    int event_words = 0;       // a word an event body reads as an identifier ("=$nick")
    int sets_bang = 0, clears_show = 0;
    int name_fixed = 0;        // PARSED_EXPR: idf_reading_name_fixed
    // PARSED_EXPR: the words with identifier calls and joins, read by the evaluator; FLOW_*:
    // the comparison.
    std::unique_ptr<IdfReading, ParsedExprFree> expr;
    // PARSED_EXPR of words that are all their own values: the command their name finds; of
    // other words whose name is fixed, the same for that name.
    mutable KnownCommand command;
    mutable KnownCommand named;
    // FLOW_*: where the command part begins in the text, whether it opens a block or holds a
    // lone "}", where its first statement begins (after the braces that open blocks); that
    // statement's own reading, made when it first runs.
    size_t rest = 0;
    int rest_opens = 0, rest_closes = 0;
    size_t part_at = 0;
    mutable std::unique_ptr<ParsedStatement> part;
    // FLOW_*: the right operand when it is a fixed word, read as a number once.
    const char *right_literal = nullptr;
    size_t right_len = 0;
    CondNumber right_number;
    // FLOW_*: a %variable compared with that number, and where the variable was last found.
    const char *left_var = nullptr;
    VarSlot *left_slot = nullptr;
    // PARSED_EXPR "set -l %name ...": the name, where the value begins in the evaluated
    // statement, and where the local was last found.
    const char *set_name = nullptr;
    size_t set_value_at = 0;
    mutable VarSlot set_slot;
};

// "if", "elseif" or "while", a condition in parentheses holding one comparison, and a command
// part after it: FLOW_IF, FLOW_ELSEIF or FLOW_WHILE, -1 any other statement.
static int parsed_flow(const char *text, ParsedStatement &ps, IdfReading **spare)
{
    const char *p = text_skip_blanks(text);
    size_t n = text_word_len(p);
    int kind = n == 2 && strncasecmp(p, "if", 2) == 0       ? FLOW_IF
               : n == 6 && strncasecmp(p, "elseif", 6) == 0 ? FLOW_ELSEIF
               : n == 5 && strncasecmp(p, "while", 5) == 0  ? FLOW_WHILE
                                                             : -1;
    if (kind < 0)
        return -1;
    p = text_skip_blanks(p + n);
    if (*p != '(')
        return -1;
    // The words up to the one that balances the parenthesis, without the first "(" and that
    // word's last ")".
    const char *open = p, *end = nullptr;
    int depth = 0;
    while (*p) {
        size_t wn = text_word_len(p);
        for (size_t i = 0; i < wn; i++)
            depth += p[i] == '(' ? 1 : p[i] == ')' ? -1 : 0;
        if (depth <= 0) {
            end = p + wn;
            break;
        }
        p = text_skip_blanks(p + wn);
    }
    if (!end || (size_t)(end - open) + 2 >= (size_t)BUF_LINE_CAP)
        return -1;
    std::string inner(open + 1, end);
    inner.erase(inner.rfind(')'), 1);
    const char *first = text_skip_blanks(inner.c_str());
    if (!*first || *first == '(')
        return -1;  // nothing, or a group again: the token evaluator takes its parts apart
    p = text_skip_blanks(end);
    size_t rn = text_word_len(p);
    if (!rn || (rn == 2 && (strncmp(p, "&&", 2) == 0 || strncmp(p, "||", 2) == 0)))
        return -1;
    ps.expr.reset(idf_reading_condition(inner.c_str(), spare));
    if (!ps.expr)
        return -1;
    ps.rest = (size_t)(p - text);
    ps.rest_opens = flow_rest_has(p, "{", 1);
    ps.rest_closes = flow_rest_has(p, "}", 0);
    for (;;) {
        p = text_skip_blanks(p);
        if (p[0] != '{' || (p[1] && p[1] != ' '))
            break;
        p++;
    }
    ps.part_at = (size_t)(p - text);
    ps.event_words = idf_reading_event_words(ps.expr.get());
    ps.right_literal = idf_reading_right_literal(ps.expr.get());
    ps.right_len = ps.right_literal ? strlen(ps.right_literal) : 0;
    if (ps.right_literal)
        ps.right_number = cond_read_number(ps.right_literal);
    if (!ps.right_number.is || !idf_reading_left_var(ps.expr.get(), &ps.left_var, &ps.left_slot))
        ps.left_var = nullptr;
    return kind;
}

// A command that runs its parameters again: its words as written are marked so before they
// are evaluated (see token_origin).
static int runs_its_words_again(const char *name)
{
    return (name[0] | 32) == 's' && (strcasecmp(name, "scon") == 0 || strcasecmp(name, "scid") == 0);
}

// A statement the evaluator reads (its words, identifier calls and joins): PARSED_EXPR, else
// PARSED_OTHER.
static void parsed_words(const char *text, int strip, ParsedStatement &ps, IdfReading **spare)
{
    const char *first = text_skip_blanks(text);
    size_t n = text_word_len(first);
    // Keywords are the executor's: told apart before the words are read.
    if (!n || n >= (size_t)BUF_NAME || text_is_keyword(first, n))
        return;
    char word[BUF_NAME];
    memcpy(word, first, n);
    word[n] = 0;
    int bang = 0, show = 1;
    const char *name = strip ? script_strip_prefix(word, &bang, &show) : word;
    // A command that runs its words again needs to know which were written: the tokens tell.
    if (text_is_keyword(name, strlen(name)) || runs_its_words_again(name))
        return;
    // Reading never runs script, so one text serves every statement read.
    static std::string statement;
    statement.assign(name);
    statement += first + n;
    ps.expr.reset(idf_reading_make(statement.c_str(), spare));
    if (!ps.expr)
        return;
    ps.sets_bang = bang;
    ps.clears_show = !show;
    ps.named.words_vary = 1;
    ps.name_fixed = idf_reading_name_fixed(ps.expr.get());
    ps.event_words = idf_reading_event_words(ps.expr.get());
    ps.kind = PARSED_EXPR;
    if (idf_reading_set_local(ps.expr.get(), &ps.set_name))
        ps.set_value_at = strlen("set -l ") + strlen(ps.set_name) + 1;
}

// Empties a kept command record, keeping the room of its texts and list.
static void known_command_clear(KnownCommand &kc)
{
    std::string unsplit = std::move(kc.unsplit), split = std::move(kc.split), step_name = std::move(kc.step_name);
    std::vector<size_t> word_at = std::move(kc.word_at);
    kc = KnownCommand{};
    unsplit.clear();
    split.clear();
    step_name.clear();
    word_at.clear();
    kc.unsplit = std::move(unsplit);
    kc.split = std::move(split);
    kc.step_name = std::move(step_name);
    kc.word_at = std::move(word_at);
}

// Reads a statement into ps. A record read before is read over: its text, reading and command
// records keep their room, so the caches, which take in a new text for nearly every statement
// typed or sent by a script's /aline and the like, do not allocate all of them again.
static void parsed_read(const char *text, int strip, ParsedStatement &ps)
{
    IdfReading *spare = ps.expr.release();
    std::string kept_text = std::move(ps.text);
    KnownCommand command = std::move(ps.command), named = std::move(ps.named);
    ps = ParsedStatement{};
    known_command_clear(command);
    known_command_clear(named);
    ps.command = std::move(command);
    ps.named = std::move(named);
    kept_text.assign(text);
    ps.text = std::move(kept_text);
    ps.strip = strip;
    int kind = parsed_flow(text, ps, &spare);
    if (kind >= 0)
        ps.kind = kind;
    else
        parsed_words(text, strip, ps, &spare);
    idf_reading_free(spare);
}

constexpr size_t PARSED_SLOTS = 1024;

// The reading of a statement's text, from the cache or read now. The record stays valid
// until the next reading: nothing that runs script may come between.
static const ParsedStatement &parsed_get(const char *text, int strip)
{
    // The slots hold a full hash beside each record, so a look-up touches one small slot and,
    // unless the hashes agree, no record.
    struct Slot {
        uint64_t hash;
        std::unique_ptr<ParsedStatement> record;
    };
    static std::vector<Slot> slots(PARSED_SLOTS);
    // Eight bytes at a time: statements are read far more often than they are new.
    size_t len = strlen(text);
    const uint64_t h = text_hash(text, len, len << 1 | (uint64_t)strip);
    Slot &slot = slots[h & (PARSED_SLOTS - 1)];
    if (slot.record && slot.hash == h) {
        ParsedStatement &ps = *slot.record;
        if (ps.strip == strip && ps.text.size() == len && memcmp(ps.text.data(), text, len) == 0)
            return ps;
    }
    if (!slot.record)
        slot.record = std::make_unique<ParsedStatement>();
    slot.hash = h;
    parsed_read(text, strip, *slot.record);
    return *slot.record;
}

// ---- Line records ----
// A script line is split into its statements once. The split depends on nothing but the
// line's text and the brace depth it begins at, so it is kept by those and lent to the run that
// walks the line; a line met again (the next pass of a loop, the next firing of an event, the
// next call of an alias) takes the same statements with their readings. A run that changes
// its statements (a "$&" join) first takes a copy of its own; the statements a run inserts
// (closing braces of inline loops, /var rewrites) are taken out when the list goes back.
// Statement nodes of a record: num12 its index + 1, num13 the record.

// What running a statement reads of its text before anything else, read once per record.
struct StmtFacts {
    size_t len;       // its length (cut to a line)
    size_t text_at;   // where it begins after the "/", "!" and "." prefixes
    int bang, quiet;  // the prefixes held "!" and "."
    int lone_close;   // it is a lone "}"
    int may_join;     // it may end in "$&"
    int plain;        // no "$&" and no label: the walk runs it as it stands
};

struct LineRecord {
    std::string text;
    intptr_t depth = 0;
    uint64_t hash = 0;
    TextLine *stmts = nullptr;
    int lent = 0;
    // Per statement: its reading (made when it first runs), and for a statement that opens a
    // block the statement of the same line that closes it (-1 a later line, -2 opens none).
    std::vector<std::unique_ptr<ParsedStatement>> readings;
    std::vector<int> close;
    std::vector<int> whiles;     // the statements that begin with the while keyword, in order
    std::vector<StmtFacts> facts;
    ~LineRecord() { list_free(&stmts); }
};

// Empties a record for another line, keeping the room of its lists and its statements'
// readings (each marked unread).
static void line_record_clear(LineRecord &rec)
{
    list_free(&rec.stmts);
    rec.lent = 0;
    rec.depth = 0;
    rec.hash = 0;
    rec.close.clear();
    rec.whiles.clear();
    rec.facts.clear();
    for (std::unique_ptr<ParsedStatement> &ps : rec.readings)
        if (ps)
            ps->strip = -1;
}

static LineRecord *stmt_record(const TextLine *node)
{
    return node ? reinterpret_cast<LineRecord *>(node->num13) : nullptr;
}

// A list that is the one its record lends.
static LineRecord *stmts_lent_record(const TextLine *head)
{
    LineRecord *rec = stmt_record(head);
    return rec && rec->stmts == head ? rec : nullptr;
}

// A copy of statements, with or without the ones the run inserted; null with an error pending.
static TextLine *stmts_copy(const TextLine *head, int inserted, const TextLine *mark, TextLine **marked)
{
    TextLine *copy = nullptr;
    for (const TextLine *t = head; t; t = t->next) {
        if (!inserted && flow_inserted(const_cast<TextLine *>(t)))
            continue;
        TextLine *c = list_append(copy, (const char *)t->text, t->tag);
        if (!c) {
            list_free(&copy);
            script_report_command_error(nullptr, nullptr, "command", 2);
            return nullptr;
        }
        copy = c;
        TextLine *n = copy->prev;
        TextLine *next = n->next, *prev = n->prev;
        char *text = n->text;
        *n = *t;
        n->text = text;
        n->text2 = nullptr;
        n->num12 = n->num13 = 0;
        n->next = next;
        n->prev = prev;
        if (t == mark)
            *marked = n;
    }
    return copy;
}

static void stmts_drop_inserted(TextLine **list)
{
    for (TextLine *t = *list ? (*list)->next : nullptr; t;) {
        TextLine *next = t->next;
        if (flow_inserted(t))
            *list = list_remove(*list, t);
        t = next;
    }
}

// Gives a list back to its record, or frees it when it is the run's own.
static void stmts_release(TextLine **list)
{
    TextLine *head = *list;
    *list = nullptr;
    if (LineRecord *rec = stmts_lent_record(head)) {
        stmts_drop_inserted(&head);
        rec->lent = 0;
        return;
    }
    list_free(&head);
}

// The statements are about to change: a lent list becomes a copy the run owns, node moved
// onto the copy's node. 0 when the copy failed (an error is pending).
static int stmts_own(TextLine **stmts, TextLine **node)
{
    if (!stmts_lent_record(*stmts))
        return 1;
    TextLine *moved = nullptr;
    TextLine *copy = stmts_copy(*stmts, 1, *node, &moved);
    if (!copy)
        return 0;
    stmts_release(stmts);
    *stmts = copy;
    *node = moved;
    return 1;
}

// Whether a list is what splitting the line at its present text and depth gives.
static int stmts_are_split_of(const TextLine *head, TextLine *line)
{
    LineRecord *rec = stmts_lent_record(head);
    // The record's text holds no NUL: comparing through its end compares the lengths too.
    return rec && line->text && rec->depth == line_brace_depth(line) &&
           strncmp(line->text, rec->text.c_str(), rec->text.size() + 1) == 0;
}

// stmts_are_split_of for the run's list, not compared again while nothing foreign ran.
static int stmts_still_split_of(Run &r, TextLine *line)
{
    if (r.split_at == r.foreign && r.split_line == line && r.split_stmts == r.stmts && stmts_lent_record(r.stmts))
        return 1;
    if (!stmts_are_split_of(r.stmts, line))
        return 0;
    r.split_line = line;
    r.split_stmts = r.stmts;
    r.split_at = r.foreign;
    return 1;
}

// The closing brace of the block a statement opens, when the record knows it lies on the
// same line: its position counted from the end as flow_index counts, else -1.
static int stmts_close_index(const TextLine *head, const TextLine *node)
{
    LineRecord *rec = stmts_lent_record(head);
    if (!rec || stmt_record(node) != rec)
        return -1;
    int at = rec->close[(size_t)node->num12 - 1];
    return at < 0 ? -1 : (int)rec->close.size() - 1 - at;
}

// What a statement of a record was read to hold, or null.
static const StmtFacts *stmt_facts(const TextLine *node)
{
    LineRecord *rec = stmt_record(node);
    return rec ? &rec->facts[(size_t)node->num12 - 1] : nullptr;
}

// The brace that closes the block a statement opens, when the record knows it lies on the same
// line and no statement the run inserted lies on the way (the walk counts those); else null.
static TextLine *stmts_close_node(const TextLine *head, TextLine *node)
{
    LineRecord *rec = stmts_lent_record(head);
    if (!rec || stmt_record(node) != rec)
        return nullptr;
    int i = (int)node->num12 - 1, at = rec->close[(size_t)i];
    if (at < 0)
        return nullptr;
    while (i < at && node->next && !flow_inserted(node->next)) {
        node = node->next;
        i++;
    }
    return i == at ? node : nullptr;
}

// The reading of a statement of a record (text: its statement after the prefixes), or null.
static const ParsedStatement *stmt_reading(const TextLine *node, const char *text)
{
    LineRecord *rec = stmt_record(node);
    if (!rec)
        return nullptr;
    std::unique_ptr<ParsedStatement> &ps = rec->readings[(size_t)node->num12 - 1];
    if (!ps)
        ps = std::make_unique<ParsedStatement>();
    if (ps->strip < 0)
        parsed_read(text, 1, *ps);  // not read yet, or left by the line the record held before
    return ps.get();
}

static void stmts_mark_closes(LineRecord &rec)
{
    static std::vector<TextLine *> nodes;  // nothing here runs script: one list serves
    nodes.clear();
    for (TextLine *t = rec.stmts; t; t = t->next)
        nodes.push_back(t);
    rec.close.assign(nodes.size(), -2);
    for (TextLine *t : nodes) {
        StmtFacts f{};
        f.len = strnlen(t->text, (size_t)BUF_LINE_CAP);
        int bang = 0, show = 1;
        f.text_at = std::min(f.len, (size_t)(script_strip_prefix(t->text, &bang, &show) - t->text));
        f.bang = bang;
        f.quiet = !show;
        f.lone_close = flow_statement_is(t->text + f.text_at, "}");
        f.may_join = strstr(t->text, "$&") != nullptr;
        f.plain = !f.may_join && t->text[strspn(t->text, " ")] != ':';
        rec.facts.push_back(f);
    }
    for (size_t i = 0; i < nodes.size(); i++) {
        const char *t = script_strip_prefix(nodes[i]->text, nullptr, nullptr);
        if (t && flow_starts_while(t))
            rec.whiles.push_back((int)i);
    }
    for (size_t i = 0; i < nodes.size(); i++) {
        const char *brace = flow_open_brace(nodes[i]->text);
        if (!brace)
            continue;
        // As flow_block_next counts: the rest of the opening statement, then the others.
        int depth = script_update_brace_depth(brace, 1, 0);
        int at = depth < 1 ? (int)i : -1;
        for (size_t j = i + 1; at < 0 && j < nodes.size(); j++) {
            if (line_comment_class(nodes[j]) != LINE_CODE)
                continue;
            depth = script_update_brace_depth(nodes[j]->text, depth, 0);
            if (depth < 1)
                at = (int)j;
        }
        rec.close[i] = at;
    }
}

// Puts a list of statements in the place of node, which is freed; the head keeps the tail link.
static void stmts_replace(TextLine **list, TextLine *node, TextLine *again)
{
    TextLine *prev = node == *list ? nullptr : node->prev;
    TextLine *after = node->next;
    TextLine *tail = after ? (*list)->prev : again->prev;
    TextLine *last = again->prev;
    if (prev)
        prev->next = again;
    else
        *list = again;
    again->prev = prev;
    last->next = after;
    if (after)
        after->prev = last;
    (*list)->prev = tail;
    free(node->text);
    free(node->text2);
    free(node);
}

// Joins the statements of a freshly split line that end in "$&" with the next statement of
// the same line, as the run would when it reaches them: the joined text split again at the
// statement's depth, repeated while the first "$&" of the result ends it. Only joins that
// change nothing a walk reads before reaching the statement are made here (both statements
// code, the words kept apart, no while statement taken into another); the rest, and joins
// with the next line, are made by the run. 0 when memory ran out (an error is pending).
static int stmts_join_same_line(TextLine **list, char *work)
{
    for (TextLine *node = *list; node;) {
        char *text = node->text;
        char *amp = strchr(text, '$') ? strstr(text, "$&") : nullptr;
        TextLine *next = node->next;
        if (!amp || amp[2 + strspn(amp + 2, " ")] || !next || (amp != text && amp[-1] != ' ') ||
            line_comment_class(node) != LINE_CODE || line_comment_class(next) != LINE_CODE) {
            node = next;
            continue;
        }
        const char *more = script_strip_prefix(next->text, nullptr, nullptr);
        if ((more && flow_starts_while(more)) || (size_t)(amp - text) + strlen(next->text) > (size_t)BUF_LINE_CAP) {
            node = next;
            continue;
        }
        char joined[BUF_LINE];
        memcpy(joined, text, (size_t)(amp - text));
        joined[amp - text] = 0;
        strcat(joined, next->text);
        int status = 1;
        TextLine *again = script_split_statements(joined, work, &status, (int)line_brace_depth(node), 0);
        if (!status)
            return 0;
        if (!again && !(again = list_append(nullptr, (const char *)"", 0)))
            return script_report_command_error(nullptr, nullptr, "command", 2);
        // The re-split statements take the place of the two.
        *list = list_remove(*list, next);
        stmts_replace(list, node, again);
        node = again;
    }
    return 1;
}

constexpr size_t LINE_SLOTS = 4096;

// A slot keeps its record's hash beside it, so that a look-up finding another line there
// touches no record, and the hash of the last line first met there.
struct LineSlot {
    uint64_t hash = 0;
    uint64_t seen = 0;
    std::unique_ptr<LineRecord> record;
};

// The statements of a line's text split at a brace depth: lent by the line's record, or a
// copy when the record is lent already. *status 0 when the split failed (an error is pending).
static TextLine *stmts_borrow(const char *text, intptr_t depth, char *work, int *status)
{
    static std::vector<LineSlot> slots(LINE_SLOTS);
    // A line met for the first time is read into this one record, not its slot's: most lines a
    // script sends or prints are never met again, and reading over a record last used long ago
    // waits on memory the processor no longer holds. A line met again gets its slot's record.
    static std::unique_ptr<LineRecord> first_met;
    size_t len = strlen(text);
    uint64_t h = ((uint64_t)depth * 0x100000001b3ull) ^ 0xcbf29ce484222325ull;
    for (size_t i = 0; i < len; i++)
        h = (h ^ (unsigned char)text[i]) * 0x100000001b3ull;
    LineSlot &slot = slots[(h ^ (h >> 31)) & (LINE_SLOTS - 1)];
    *status = 1;
    if (slot.hash == h && slot.record && slot.record->depth == depth && slot.record->text.size() == len &&
        memcmp(slot.record->text.data(), text, len) == 0) {
        LineRecord *rec = slot.record.get();
        if (!rec->lent) {
            rec->lent = 1;
            return rec->stmts;
        }
        // A nested run walking the same line.
        TextLine *copy = rec->stmts ? stmts_copy(rec->stmts, 0, nullptr, nullptr) : nullptr;
        if (rec->stmts && !copy)
            *status = 0;
        return copy;
    }
    TextLine *list = script_split_statements(text, work, status, (int)depth, 0);
    if (!*status)
        return nullptr;
    if (!list)
        list = list_append(nullptr, text, 0);
    if (list && !stmts_join_same_line(&list, work)) {
        list_free(&list);
        *status = 0;
        return nullptr;
    }
    const int met_before = slot.seen == h;
    slot.seen = h;
    std::unique_ptr<LineRecord> &home = met_before ? slot.record : first_met;
    if (!list || (home && home->lent))
        return list;  // no record: the list is the run's own
    // The record of the line this one puts out is read over: its lists and statement readings
    // keep their room.
    std::unique_ptr<LineRecord> rec = std::move(home);
    if (rec)
        line_record_clear(*rec);
    else
        rec = std::make_unique<LineRecord>();
    rec->text.assign(text, len);
    rec->depth = depth;
    rec->hash = h;
    rec->stmts = list;
    intptr_t n = 0;
    for (TextLine *t = list; t; t = t->next) {
        t->num12 = ++n;
        t->num13 = reinterpret_cast<intptr_t>(rec.get());
    }
    rec->readings.resize((size_t)n);
    stmts_mark_closes(*rec);
    rec->lent = 1;
    if (met_before)
        slot.hash = h;
    home = std::move(rec);
    return list;
}

// What a comparison compared, kept for $v1 and $v2 (right_len: the right one's length when
// known, else SIZE_MAX).
static void flow_keep_compare(Run &r, const char *left, const char *right, int has_right, size_t right_len = SIZE_MAX)
{
    if (!r.a.compare)
        return;
    size_t ln = strlen(left), rn = !has_right ? 0 : right_len != SIZE_MAX ? right_len : strlen(right);
    // Only this function allocates these blocks, so the last one it made is known with its
    // size: a loop testing the same comparison keeps its block instead of reallocating it.
    static char *exec_compare_block;
    static size_t exec_compare_size;
    char *block = *r.a.compare;
    if (!block || block != exec_compare_block || exec_compare_size < ln + rn + 2) {
        block = (char *)realloc(*r.a.compare, ln + rn + 2);
        if (!block)
            return;
        exec_compare_block = block;
        exec_compare_size = ln + rn + 2;
    }
    memcpy(block, left, ln + 1);
    memcpy(block + ln + 1, has_right ? right : "", rn + 1);
    *r.a.compare = block;
}

static void flow_eval_context(Run &r, EvalContext &ctx, TextLine *tokens, int show, int condition, char *work2);

// Tests a condition from its reading: 1 tested (*v the truth), 0 an error is pending, -1
// dropped quietly, -2 the token evaluator must run it. Out of line: its buffers must not stay
// on the stack while the command part runs.
[[gnu::noinline]] static int read_condition(Run &r, const ParsedStatement &ps, int kind, int show, int *v)
{
    int e = exec_begin_steps(r, idf_reading_steps(ps.expr.get()));
    if (e <= 0)
        return e;
    if (ps.left_var) {
        // A counter against a number: compared as numbers, its text read only for $v1. Without
        // a local of the name, the global is read as the evaluator reads it.
        long long n;
        const char *text;
        int negated = 0, op = idf_reading_operator(ps.expr.get(), &negated);
        TextLine *node = var_local_slot(ps.left_var, nullptr, r.a.locals, ps.left_slot);
        if ((node ? var_local_number(node, &n, &text)
                  : script_exec_shortcuts && var_global_number(ps.left_var, &n, &text)) &&
            cond_evaluate_numbers(op, negated, (double)n, ps.right_number.value, v)) {
            flow_keep_compare(r, text, ps.right_literal, 1, ps.right_len);
            return 1;
        }
    }
    r.foreign++;
    EvalContext ctx;
    char work2[BUF_LINE];
    if (idf_reading_calls(ps.expr.get())) {
        ctx = EvalContext{};
        flow_eval_context(r, ctx, nullptr, show, 1, work2);
    } else {
        // Variables and parameters are all the words read.
        ctx.window = r.a.window;
        ctx.conn = r.a.conn;
        ctx.locals = r.a.locals;
        ctx.words = r.params;
        ctx.word_count = r.params_count;
        ctx.work2 = work2;
        ctx.depth = r.a.depth + 1;
    }
    char left[BUF_LINE], right[BUF_LINE];
    const char *lv, *rv;
    int has_right = 0;
    int er = idf_reading_operands(ps.expr.get(), &ctx, left, right, &lv, &rv, &has_right);
    r.a.conn = ctx.conn;
    r.a.window = ctx.window;
    if (er == -2)
        return -2;
    if (er == 0)
        return script_error_text[0] ? 0 : -1;
    if (er == -3)
        return script_report_command_error(nullptr, flow_names[kind], nullptr, 10);
    int negated = 0;
    int op = idf_reading_operator(ps.expr.get(), &negated);
    *v = cond_evaluate_operator(op, negated, lv, rv, r.a.conn,
                                rv && rv == ps.right_literal ? &ps.right_number : nullptr);
    flow_keep_compare(r, lv, rv, has_right);
    return 1;
}

// Drops the first token of a list.
static TextLine *flow_pop(TextLine *tokens)
{
    return tokens ? list_remove(tokens, tokens) : nullptr;
}

// Evaluates the condition at the head of the tokens, parts joined by && and || read from
// left to right. 1 with the truth and the command part (owned), 0 an error, -1 dropped quietly.
static int flow_condition(Run &r, TextLine *tokens, int kind, int show, int *truth, TextLine **rest)
{
    r.foreign++;
    *rest = nullptr;
    *truth = 0;
    if (!tokens) {
        pending_text(flow_msg_nothing[kind]);
        return 0;
    }
    for (;;) {
        int v = 0;
        {
        char text[BUF_LINE];
        TextLine *ct = nullptr;
        flow_cond_split(&tokens, text, &ct);
        if (!text[0]) {
            list_free(&ct);
            list_free(&tokens);
            pending_text(flow_msg_invalid[kind]);
            return 0;
        }
        if (!ct)
            ct = script_tokenize(text, ' ');
        if (!ct) {
            list_free(&tokens);
            return script_report_command_error(nullptr, nullptr, "token", 2);
        }
        flow_mark_spaces(ct);
        // The operator is the first one outside any identifier's parentheses, found before
        // evaluation so that a value cannot pose as one.
        TextLine *op = nullptr;
        char op_text[BUF_NAME];
        op_text[0] = 0;
        int depth = 0;
        for (TextLine *t = ct; t; t = t->next) {
            if (depth <= 0 && t != ct && cond_is_operator(t->text)) {
                op = t;
                buf_copy(op_text, sizeof op_text, t->text);
                break;
            }
            depth = script_paren_balance(t->text, depth);
        }
        int e;
        {
            // A join may take the operator into a word: the comparison then has none, and
            // no value takes its place.
            TokenWatch op_watch(&op, TOKEN_WATCH_CLEAR);
            e = flow_eval(r, &ct, show, 1, nullptr);
        }
        if (e <= 0) {
            list_free(&ct);
            list_free(&tokens);
            return e;
        }
        char left[BUF_LINE], right[BUF_LINE];
        int has_right = 0;
        v = cond_evaluate(ct, op, r.a.conn, left, right, &has_right);
        list_free(&ct);
        if (v < 0) {
            list_free(&tokens);
            if (script_error_text[0])
                return 0;
            if (v == -3)
                return script_report_command_error(nullptr, flow_names[kind], nullptr, 10);
            if (v == -1)
                pending_text(flow_msg_invalid[kind]);
            else if (op_text[0])
                pending_text_arg(flow_msg_unknown[kind], op_text);
            else
                pending_text(flow_msg_no_op[kind]);
            return 0;
        }
        flow_keep_compare(r, left, right, has_right);
        }
        // What follows the comparison decides.
        for (;;) {
            int is_and = flow_is_lone(tokens, "&&"), is_or = flow_is_lone(tokens, "||");
            if (!is_and && !is_or) {
                if (!tokens) {
                    pending_text(flow_msg_nothing[kind]);
                    return 0;
                }
                *truth = v;
                *rest = tokens;
                return 1;
            }
            tokens = flow_pop(tokens);
            if ((is_and && v) || (is_or && !v)) {
                if (!tokens) {
                    pending_text(flow_msg_nothing[kind]);
                    return 0;
                }
                break;  // the next part is a new condition
            }
            // Short cut: the parts up to the other operator are never evaluated.
            const char *want = is_and ? "||" : "&&";
            int decided = 0;
            while (tokens) {
                if (flow_is_lone(tokens, want) || flow_is_lone(tokens, "{")) {
                    decided = 1;
                    break;
                }
                if (tokens->text[0] == '(') {
                    int d = 0;
                    while (tokens) {
                        d = script_paren_balance(tokens->text, d);
                        tokens = flow_pop(tokens);
                        if (d <= 0)
                            break;
                    }
                    decided = 1;
                    break;
                }
                int d = script_paren_balance(tokens->text, 0);
                tokens = flow_pop(tokens);
                while (d > 0 && tokens) {
                    d = script_paren_balance(tokens->text, d);
                    tokens = flow_pop(tokens);
                }
            }
            if (decided)
                continue;
            if (is_and) {
                *truth = 0;
                return 1;
            }
            pending_text(flow_msg_ambiguous[kind]);
            return 0;
        }
    }
}

static int run_tokens(Run &r, TextLine *tokens, int bang, int show, int *result);

// The labels: ":name" registers the name with its line.
static int flow_label_add(Run &r, const char *statement, TextLine **out)
{
    const char *p = statement + strspn(statement, " ");
    if (*p == ':')
        p++;
    p += strspn(p, " ");
    *out = nullptr;
    if (!*p)
        return 1;
    char name[BUF_LINE];
    size_t n = strcspn(p, " ");
    if (n >= sizeof name)
        n = sizeof name - 1;
    memcpy(name, p, n);
    name[n] = 0;
    for (TextLine *l = r.labels; l; l = l->next) {
        if (strcasecmp(l->text, name) != 0)
            continue;
        if ((TextLine *)l->num1 == r.line) {
            *out = l;
            return 1;
        }
        pending_text_arg(STR_ERR_DUP_LABEL, name);
        return 0;
    }
    TextLine *h = list_append(r.labels, (const char *)name, tolower((unsigned char)name[0]));
    if (!h)
        return script_report_command_error(nullptr, nullptr, "goto", 2);
    r.labels = h;
    h->prev->num1 = (intptr_t)r.line;
    *out = h->prev;
    return 1;
}

// The name a label answers to: a %variable's value (0 when it does not exist), cut at a space.
static int flow_label_value(Run &r, const char *name, char *out)
{
    if (name[0] == '%') {
        if (!var_get(name, out, r.a.locals))
            return 0;
    } else {
        line_copy(out, name);
    }
    out[strcspn(out, " ")] = 0;
    return 1;
}

// The name written after ":" in a statement, cut at its first space.
static void flow_label_written(const char *statement, char *out)
{
    const char *p = statement + strspn(statement, " ");
    if (*p == ':')
        p++;
    p += strspn(p, " ");
    size_t n = strcspn(p, " ");
    if (n >= BUF_LINE)
        n = BUF_LINE - 1;
    memcpy(out, p, n);
    out[n] = 0;
}

static int flow_break_held()
{
    if (!script_hooks.break_pressed || !script_hooks.break_pressed())
        return 0;
    sound_error_beep(0);
    pending_text(STR_ERR_BREAK);
    return 1;
}

// /goto: 1 jumped, 4 the label lies ahead, 0 an error.
static int flow_goto(Run &r)
{
    if (flow_break_held())
        return 0;
    const char *want = r.words[1];
    if (!want)
        return script_report_command_error(nullptr, "goto", nullptr, 0);
    char value[BUF_LINE];
    for (TextLine *l = r.labels; l; l = l->next) {
        if (!flow_label_value(r, l->text, value) || strcasecmp(value, want) != 0)
            continue;
        TextLine *line = (TextLine *)l->num1;
        int status = 1;
        TextLine *list = flow_split_line(r, line, &status);
        if (!status)
            return 0;
        stmts_release(&r.stmts);
        r.stmts = list;
        r.line = line;
        r.node = nullptr;
        r.redo = 1;
        if (!list)
            return 1;
        char written[BUF_LINE];
        for (TextLine *s = list; s; s = s->next) {
            if (s->text[strspn(s->text, " ")] != ':')
                continue;
            flow_label_written(s->text, written);
            if (strcmp(written, l->text) == 0) {
                r.node = s;
                r.redo = 0;
                return 1;
            }
        }
        pending_text_arg(STR_ERR_LABEL_GONE, want);
        return 0;
    }
    return 4;
}

static FlowLoop *flow_loop_by_id(Run &r, intptr_t id)
{
    for (FlowLoop &l : r.loops)
        if (l.id == id)
            return &l;
    return nullptr;
}

// The loop whose closing brace the current statement is, or null.
static FlowLoop *flow_loop_closed_here(Run &r, TextLine *node, TextLine *line)
{
    if (flow_close_of(node))
        return flow_loop_by_id(r, flow_close_of(node));
    if (flow_inserted(node))
        return nullptr;
    int index = -2;
    for (FlowLoop &l : r.loops) {
        if (l.end_line != line || l.end_index < 0)
            continue;
        if (index == -2)
            index = flow_index(node);
        if (l.end_index == index)
            return &l;
    }
    return nullptr;
}

// Back to the loop's test: 1 the while statement is next, 0 an error.
static int flow_loop_back(Run &r, FlowLoop *loop)
{
    if (flow_break_held())
        return 0;
    TextLine *start = loop->start;
    int nth = loop->nth;
    if (r.line == start && r.evaluate && stmts_still_split_of(r, start)) {
        stmts_drop_inserted(&r.stmts);  // what the last pass added goes; the rest is the line's own
    } else {
        int status = 1;
        TextLine *list = flow_split_line(r, start, &status);
        if (!status)
            return 0;
        stmts_release(&r.stmts);
        r.stmts = list;
    }
    TextLine *list = r.stmts;
    r.line = start;
    if (LineRecord *rec = stmts_lent_record(list)) {
        // The line's own statements, as its record lists them.
        if (nth >= 1 && (size_t)nth <= rec->whiles.size()) {
            TextLine *s = list;
            for (int i = rec->whiles[(size_t)nth - 1]; i > 0; i--)
                s = s->next;
            r.node = s;
            r.redo = 1;
            r.reentry = loop->id;
            return 1;
        }
        list = nullptr;
    }
    int seen = 0;
    for (TextLine *s = list; s; s = s->next) {
        const char *t = script_strip_prefix(s->text, nullptr, nullptr);
        if (t && flow_starts_while(t) && ++seen == nth) {
            r.node = s;
            r.redo = 1;
            r.reentry = loop->id;  // the statements are the line's own, nothing inserted
            return 1;
        }
    }
    r.node = nullptr;
    r.redo = 1;
    pending_text(STR_WHILE_NO_LOOP);
    return 0;
}

// break and continue: the closing brace of the innermost loop ahead ends or repeats it.
static int flow_break(Run &r, int repeat)
{
    if (r.loops.empty())
        return 1;
    for (FlowLoop &l : r.loops)
        l.pending = 1;
    FlowCursor c{r.line, r.stmts, r.node};
    int depth = 0;
    for (;;) {
        int m = flow_next(r, c);
        if (m < 0) {
            flow_drop(r, c);
            return 0;
        }
        if (m == 0) {
            flow_drop(r, c);
            return 1;  // no loop encloses the statement
        }
        if (line_comment_class(c.node) != LINE_CODE)
            continue;
        if (!flow_statement_is(c.node->text, "}")) {
            // Blocks opened ahead are passed over whole.
            depth = script_update_brace_depth(c.node->text, depth, 1);
            if (depth < 0)
                depth = 0;
            continue;
        }
        if (depth > 0) {
            depth--;
            continue;
        }
        FlowLoop *loop = flow_loop_closed_here(r, c.node, c.line);
        if (!loop || !loop->pending)
            continue;
        flow_take(r, c);
        for (FlowLoop &l : r.loops)
            l.pending = 0;
        if (repeat)
            return flow_loop_back(r, loop);
        return 1;
    }
}

// if, elseif and else.
// The tokens of a command part given as text, as the statement would have given them.
[[gnu::noinline]] static TextLine *flow_rest_tokens(const char *rest)
{
    char copy[BUF_LINE];
    line_copy(copy, rest);
    TextLine *tokens = script_tokenize(copy, ' ');
    for (TextLine *t = tokens; t; t = t->next)
        token_space_before(t) = 1;
    return tokens;
}

static int run_reading(Run &r, const char *text, const ParsedStatement &ps, int *bang, int *show, int *result);

// The command part after a comparison read from text runs from its own reading, or as the
// tokens the statement would have given.
static int run_part(Run &r, const ParsedStatement &owner, const char *rest, int bang, int show, int *result)
{
    const char *p = rest + (owner.part_at - owner.rest);
    if (!*p)
        return STEP_NEXT;
    if (!owner.part) {
        owner.part = std::make_unique<ParsedStatement>();
        parsed_read(p, 1, *owner.part);
    }
    int e = run_reading(r, p, *owner.part, &bang, &show, result);
    if (e != -2)
        return e;
    // The part lies in the statement buffer, which a reading given up part way may have
    // written over: the statement's text puts it back where it was.
    line_copy(r.a.statement, r.node->text);
    return run_tokens(r, flow_rest_tokens(rest), bang, show, result);
}


// A statement read from text comes as its reading pc, with the command part after it.
static int flow_if(Run &r, TextLine *tokens, int kind, int is_else, int bang, int show, int *result,
                   const ParsedStatement *pc = nullptr, const char *part = nullptr)
{
    if ((kind == FLOW_ELSEIF || is_else) && r.chain != 2) {
        list_free(&tokens);
        int missing = 0;
        if (flow_open_brace(r.node->text) && flow_skip_block(r, &missing) < 0)
            return STEP_FAIL;
        r.chain = 0;
        return STEP_NEXT;
    }
    if (is_else) {
        r.chain = 0;
        if (!tokens) {
            pending_text(STR_ELSEIF_NOTHING);
            return STEP_FAIL;
        }
        return run_tokens(r, tokens, bang, show, result);
    }
    int chain = r.chain;
    r.chain = 1;
    int truth = 0;
    TextLine *rest = nullptr;
    int c = pc ? read_condition(r, *pc, kind, show, &truth) : flow_condition(r, tokens, kind, show, &truth, &rest);
    if (c == -2) {
        r.chain = chain;  // the token evaluator runs the statement from the start
        return -2;
    }
    if (c <= 0) {
        r.chain = 0;
        return c == 0 ? STEP_FAIL : STEP_NEXT;
    }
    if (truth) {
        r.chain = 0;
        return pc ? run_part(r, *pc, part, bang, show, result) : run_tokens(r, rest, bang, show, result);
    }
    r.chain = 2;
    if (pc ? pc->rest_opens : flow_is_lone(rest, "{")) {
        list_free(&rest);
        int missing = 0;
        int s = flow_skip_block(r, &missing);
        if (s < 0)
            return STEP_FAIL;
        if (s == 0) {
            pending_text(missing ? STR_IF_NO_OPEN : STR_IF_NO_CLOSE);
            return STEP_FAIL;
        }
        r.chain = 2;
        return STEP_NEXT;
    }
    for (TextLine *t = rest; t; t = t->next)
        if (flow_is_lone(t, "}"))
            r.chain = 0;
    if (pc && pc->rest_closes)
        r.chain = 0;
    list_free(&rest);
    return STEP_NEXT;
}

// The test of a while statement and what follows from it. A statement read from text comes as
// its reading pc, with the command part after it: when its loop is the innermost and its block
// closes on the same line, a true test answers WHILE_WALK with the part not yet run, for the
// caller to walk the pass. tight: the loop stands as the last pass left it (see flow_while).
constexpr int WHILE_WALK = -3;

static int flow_while_test(Run &r, TextLine *tokens, int bang, int show, int *result, const ParsedStatement *pc,
                           const char *part, int tight)
{
    r.chain = 0;
    int reentering = r.reentering;
    r.reentering = 0;
    int nth = 0;
    FlowLoop *found = reentering ? flow_loop_by_id(r, reentering) : nullptr;
    int back = found && found->start == r.line;
    if (back) {
        nth = found->nth;  // its end found this statement as that while of the line
    } else {
        for (TextLine *s = r.stmts; s; s = s->next) {
            if (flow_inserted(s))
                continue;
            const char *t = script_strip_prefix(s->text, nullptr, nullptr);
            if (t && flow_starts_while(t))
                nth++;
            if (s == r.node)
                break;
        }
    }
    int truth = 0;
    TextLine *rest = nullptr;
    int c = pc ? read_condition(r, *pc, FLOW_WHILE, show, &truth)
               : flow_condition(r, tokens, FLOW_WHILE, show, &truth, &rest);
    if (c == -2) {
        r.reentering = reentering;  // the token evaluator runs the statement from the start
        return -2;
    }
    if (c <= 0)
        return c == 0 ? STEP_FAIL : STEP_NEXT;
    int block = pc ? pc->rest_opens : flow_is_lone(rest, "{");
    if (!truth) {
        list_free(&rest);
        if (!block)
            return STEP_NEXT;
        int missing = 0;
        int s = flow_skip_block(r, &missing);
        if (s < 0)
            return STEP_FAIL;
        if (s == 0) {
            pending_text(missing ? STR_WHILE_NO_OPEN : STR_WHILE_NO_CLOSE);
            return STEP_FAIL;
        }
        return STEP_NEXT;
    }
    size_t at = r.loops.size();
    for (size_t i = 0; i < r.loops.size(); i++)
        if (r.loops[i].start == r.line && r.loops[i].nth == nth)
            at = i;
    if (at == r.loops.size())
        r.loops.push_back(FlowLoop{r.line, nth, nullptr, -1, ++r.loop_ids, 0});
    if (tight && at == 0)
        return WHILE_WALK;  // innermost, its end where the last pass found it
    int same_line = block ? stmts_close_index(r.stmts, r.node) : -1;
    if (at == 0 && same_line >= 0) {
        // Already the innermost loop: it stays in place.
        FlowLoop &l = r.loops[0];
        l.end_line = r.line;
        l.end_index = same_line;
        l.pending = 0;
        if (!pc)
            return run_tokens(r, rest, bang, show, result);
        return l.unwalked || !script_exec_shortcuts ? run_part(r, *pc, part, bang, show, result) : WHILE_WALK;
    }
    FlowLoop loop = std::move(r.loops[at]);
    r.loops.erase(r.loops.begin() + (long)at);
    if (same_line >= 0) {
        // The line's record knows the brace that closes the block.
        loop.end_line = r.line;
        loop.end_index = same_line;
    } else if (block) {
        const char *brace = flow_open_brace(r.node->text);
        FlowCursor cur{r.line, r.stmts, r.node};
        int f = brace ? flow_block_next(r, cur, brace) : 0;
        if (f == 1) {
            loop.end_line = cur.line;
            loop.end_index = flow_index(cur.node);
        }
        flow_drop(r, cur);
        if (f != 1) {
            list_free(&rest);
            if (f == 0)
                pending_text(STR_WHILE_NO_CLOSE);
            return STEP_FAIL;
        }
    } else {
        // An inline body gets a closing brace of its own right after the statement.
        TextLine *close = list_append(nullptr, (const char *)"}", 0);
        if (!close) {
            list_free(&rest);
            return script_report_command_error(nullptr, nullptr, "command", 2), STEP_FAIL;
        }
        flow_inserted(close) = 1;
        flow_close_of(close) = loop.id;
        line_brace_depth(close) = -999;
        close->prev = r.node;
        close->next = r.node->next;
        if (r.node->next)
            r.node->next->prev = close;
        else
            r.stmts->prev = close;
        r.node->next = close;
        loop.end_line = r.line;
        loop.end_index = -1;
    }
    loop.pending = 0;
    r.loops.insert(r.loops.begin(), std::move(loop));
    return pc ? run_part(r, *pc, part, bang, show, result) : run_tokens(r, rest, bang, show, result);
}

static int run_statement(Run &r, int *result);

// Whether the main walk would run node next as it stands: a statement of the line's record that
// is code and no label, with no "$&" to join, no label searched for, and the run's records live.
static int walk_plain(Run &r, TextLine *node)
{
    const StmtFacts *f = stmt_facts(node);
    return f && f->plain && !r.jump && line_comment_class(node) == LINE_CODE && settle(r);
}

// Whether the walk goes on from r.node after a statement as the main walk would: everything
// else (an end, an error, a jump, another line) is left to the main walk.
static int walk_went_on(Run &r, int step, const TextLine *line, const TextLine *stmts)
{
    if (r.checked_at != r.foreign && !lines_live(r))
        return 0;
    return !r.halted && step == STEP_NEXT && !r.redo && r.node && r.line == line && r.stmts == stmts && !r.jump;
}

// Whether a statement moved the walk forward to a statement before the loop's end (a false if
// passing over its block), all of them of the same record.
static int walk_skipped_within(const TextLine *from, const TextLine *to, const TextLine *close)
{
    LineRecord *rec = stmt_record(close);
    return rec && stmt_record(to) == rec && stmt_record(from) == rec && to->num12 > from->num12 &&
           to->num12 < close->num12;
}

// A statement the reading runs without tokens (an empty command part too).
static int walk_reads(const ParsedStatement *ps) { return !ps || ps->kind == PARSED_EXPR; }

// The reading a statement of a record was given when it ran, or null.
static const ParsedStatement *stmt_reading_made(const TextLine *node)
{
    LineRecord *rec = stmt_record(node);
    const ParsedStatement *ps = rec ? rec->readings[(size_t)node->num12 - 1].get() : nullptr;
    return ps && ps->strip >= 0 ? ps : nullptr;
}

// The passes of a walked loop (see flow_while) whose test compares a local with a number and
// whose block is one lone "inc %name" or "dec %name" of that local, the loop standing as the last
// pass left it. The counter is kept as a number from pass to pass: its text, and the
// comparison $v1 and $v2 read, are written when the passes stop, before anything can read
// them, as the last pass would have left them. Whatever it cannot answer exactly as the walk
// would (a false test, digits that need more room, a value past what the step handles) it
// leaves to the walk before that pass begins. LANE_ON: the walk goes on with the loop's test;
// LANE_NEVER the same, and the loop is no such loop while its passes stay walked.
constexpr int LANE_ON = -4, LANE_NEVER = -5;

int script_exec_shortcuts = 1;
unsigned long script_loop_quick_passes, script_loop_counted_passes;

static int flow_while_counted(Run &r, const ParsedStatement &pc, const TextLine *head, TextLine *close, int bang,
                              int *result)
{
    const ParsedStatement *part = pc.part.get();
    if (!pc.left_var || !part || part->kind != PARSED_EXPR || head->next != close || !r.a.locals ||
        !r.evaluate || (r.a.event && part->event_words) || r.star_saved || r.checked_at != r.foreign)
        return LANE_NEVER;
    KnownCommand &kc = part->command;
    int depth = r.a.depth + 1;
    if (r.error_mode && depth > 256)
        depth = 156;
    size_t total = 0;
    if (!kc.step || !idf_reading_is_constant(part->expr.get(), &total) || total > (size_t)BUF_LINE_CAP + 1 ||
        depth > 256 ||
        (r.a.depth > 256 && !r.error_mode) || !(bang || part->sets_bang || dispatch_no_alias(r, &kc)) ||
        !script_hooks_own_handler_call())
        return LANE_NEVER;
    TextLine *node = var_local_slot(pc.left_var, nullptr, r.a.locals, pc.left_slot);
    const char *name = kc.step_name.c_str();
    if (!node || node != var_local_slot(name, nullptr, r.a.locals, &kc.slot))
        return LANE_NEVER;  // no walked pass adds or takes a local
    long long n, low, high;
    if (!var_local_stepped(node, name, &n, &low, &high))
        return LANE_ON;
    const long long first = n;
    long long tested = 0;
    int any = 0;  // a test was made here
    int negated = 0;
    const int op = idf_reading_operator(pc.expr.get(), &negated);
    const int test_steps = idf_reading_steps(pc.expr.get()), part_steps = idf_reading_steps(part->expr.get());
    const double right = pc.right_number.value;
    const long long step = kc.step;
    // What the passes so far leave behind: the counter's text and the last comparison.
    auto settle_counter = [&] {
        if (n != first)
            var_local_put_stepped(node, name, n);
        if (any) {
            char digits[24];
            unsigned long long m = tested < 0 ? 0ULL - (unsigned long long)tested : (unsigned long long)tested;
            num_write_whole(digits, m, tested < 0);
            flow_keep_compare(r, digits, pc.right_literal, 1, pc.right_len);
        }
    };
    // Stopped where the walk stops: the run as it leaves it there.
    auto stop = [&](EventContext *current) {
        settle_counter();
        r.chain = 0;
        r.reentering = 0;
        r.a.conn->current_event = current;
    };
    for (;;) {
        int truth = 0;
        const long long next = n + step;
        if (!cond_evaluate_numbers(op, negated, (double)n, right, &truth) || !truth || next < low || next > high)
            break;
        // Each step count may poll the break key, as the test's and the statement's do.
        if (!script_eval_count_steps(test_steps)) {
            stop(r.a.event);
            return script_error_text[0] ? STEP_FAIL : STEP_NEXT;
        }
        tested = n;
        any = 1;
        // A poll that stops nothing pending drops the step quietly, and the pass goes on.
        const int stepped = script_eval_count_steps(part_steps);
        if (!stepped && script_error_text[0]) {
            stop(r.a.event);
            return STEP_FAIL;
        }
        if (stepped)
            n = next;
        if (flow_break_held()) {
            stop(nullptr);
            size_t first_len, written;
            if (stepped)
                idf_reading_constant(part->expr.get(), r.a.statement, &first_len, &written);
            r.node = close;
            *result = 1;
            return STEP_FAIL;
        }
        script_loop_quick_passes++;
        script_loop_counted_passes++;
    }
    if (any)
        settle_counter();
    return LANE_ON;
}

// A while statement. A loop whose block closes on its own line has its passes walked here, each
// step taken exactly as the main walk takes it; whatever the main walk would do otherwise is
// left to it from that point. A pass in which nothing foreign ran and every statement was read
// without tokens leaves the line's statements, the loops and the run's records as it found
// them: the next end of the block goes back to the test without looking them up again.
static int flow_while(Run &r, TextLine *tokens, int bang, int show, int *result, const ParsedStatement *pc = nullptr,
                      const char *part = nullptr)
{
    int tight = 0;
    unsigned foreign_back = 0;  // the count when the last end of the block led back here
    int backs = 0;
    TextLine *close = nullptr;
    int counted = 1;  // the loop may be one whose counter is kept as a number
    for (;;) {
        if (tight && counted && script_exec_shortcuts) {
            int e = flow_while_counted(r, *pc, r.node, close, bang, result);
            if (e == LANE_NEVER)
                counted = 0;
            else if (e != LANE_ON)
                return e;
        }
        int e = flow_while_test(r, tokens, bang, show, result, pc, part, tight);
        if (e != WHILE_WALK)
            return e;
        const int id = r.loops[0].id;
        int step = run_part(r, *pc, part, bang, show, result);
        TextLine *head = r.node, *line = r.line, *stmts = r.stmts;
        if (!tight)
            close = stmts_close_node(stmts, head);  // else where the last pass found it
        if (!close || !walk_went_on(r, step, line, stmts) || r.node != head)
            return step;
        const char *rest = part + (pc->part_at - pc->rest);
        int plain = !*rest || walk_reads(pc->part.get());
        for (;;) {
            TextLine *s = r.node->next;
            // The loop's end was found plain on the last pass: only what a pass changes is looked at.
            int known = tight && s == close && r.checked_at == r.foreign && !r.jump;
            if (!s || (!known && !walk_plain(r, s)))
                return STEP_NEXT;
            r.node = s;
            if (s == close)
                break;
            int res = 1;
            step = run_statement(r, &res);
            if (!walk_went_on(r, step, line, stmts) || (r.node != s && !walk_skipped_within(s, r.node, close))) {
                *result = res;
                return step;
            }
            const ParsedStatement *read = stmt_reading_made(s);
            plain = plain && r.node == s && read && walk_reads(read);
        }
        // The closing brace leads back to the while statement, which runs again as the main
        // walk would run it.
        FlowLoop *loop = r.loops.empty() ? nullptr : &r.loops[0];
        tight = plain && backs > 0 && r.foreign == foreign_back && r.checked_at == r.foreign && !r.reentry && loop &&
                loop->start == line && loop->end_line == line && loop->end_index >= 0 && loop->id == id;
        if (tight) {
            // As the brace runs: the loop's list holds nothing the run inserted, the line is
            // still its split, and the while statement stands where it stood.
            r.a.conn->current_event = nullptr;
            r.chain = 0;
            if (flow_break_held()) {
                *result = 1;
                return STEP_FAIL;
            }
            r.node = head;
            r.reentering = id;
            script_loop_quick_passes++;
        } else {
            counted = 1;
            // A pass that ran something foreign has to check the run's records at every step,
            // which the main walk does as well.
            const int unwalked = !plain || backs > 0;
            if (unwalked)
                if (FlowLoop *l = flow_loop_by_id(r, id))
                    l->unwalked = 1;
            int res = 1;
            step = run_statement(r, &res);
            if (unwalked || (r.checked_at != r.foreign && !lines_live(r)) || r.halted || step != STEP_NEXT || !r.redo ||
                r.node != head || r.line != line || r.stmts != stmts || !walk_plain(r, head)) {
                *result = res;
                return step;
            }
            const StmtFacts *f = stmt_facts(head);
            memcpy(r.a.statement, head->text, f->len);
            r.a.statement[f->len] = 0;
            if (stmt_reading(head, r.a.statement + f->text_at) != pc)
                return STEP_NEXT;  // redone by the main walk
            r.redo = 0;
            r.reentering = r.reentry;
            r.reentry = 0;
            r.a.conn->current_event = nullptr;
        }
        const StmtFacts *f = stmt_facts(head);
        char *statement = r.a.statement;
        memcpy(statement, head->text, f->len);
        statement[f->len] = 0;
        bang = f->bang;
        show = f->quiet ? 0 : r.a.show;
        part = statement + f->text_at + pc->rest;
        *result = 1;
        foreign_back = r.foreign;
        backs++;
    }
}

// The evaluator's context for the statement being run.
static void flow_eval_context(Run &r, EvalContext &ctx, TextLine *tokens, int show, int condition, char *work2)
{
    ctx.window = r.a.window;
    ctx.tokens = tokens;
    ctx.value = r.a.buf1;
    ctx.work1 = r.a.buf2;
    ctx.work2 = work2;
    ctx.words = r.params;
    ctx.word_count = r.params_count;
    ctx.bang_text = r.a.text_holder;
    ctx.compare = r.a.compare;
    ctx.event_flag = r.a.event != nullptr;
    ctx.condition = condition ? tokens : nullptr;
    ctx.statement = !condition;
    ctx.running_alias = r.a.running_alias;
    ctx.result = r.a.return_holder;
    ctx.show = show;
    ctx.depth = r.a.depth + 1;
    if (r.error_mode && ctx.depth > 256)
        ctx.depth = 156;
    ctx.ident_call = r.a.ident_call;
    ctx.event = r.a.event;
    ctx.locals = r.a.locals;
    ctx.exec_line = r.where.line;
    ctx.file = r.a.file;
    ctx.invocation = r.a.invocation;
    ctx.conn = r.a.conn;
    ctx.send_class = script_send_class(r.a.mode);
    ctx.prop = r.a.prop;
    ctx.read_cell1 = &r.stmts;
    ctx.read_cell2 = &r.node;
}

// Evaluates a token list in place: 1 done, 0 an error is pending, -1 dropped quietly.
static int flow_eval(Run &r, TextLine **tokens, int show, int condition, int *star)
{
    r.foreign++;
    if (star)
        *star = 0;
    if (!r.evaluate)
        return 1;
    r.a.conn->current_event = r.a.event;
    EvalContext ctx{};
    char work2[BUF_LINE];
    flow_eval_context(r, ctx, *tokens, show, condition, work2);
    int er;
    script_eval_halted = 0;
    do {
        er = script_eval_tokens(&ctx);
    } while (er == -1);
    if (script_eval_halted) {
        script_eval_halted = 0;
        r.halted = er == 0 && !script_error_text[0];
    }
    *tokens = ctx.tokens;
    // Identifiers may have run script that closed the connection or the window: the
    // evaluator moved on to live ones, and so does the statement.
    r.a.conn = ctx.conn;
    r.a.window = ctx.window;
    if (!lines_live(r))
        return 0;
    if (er == 0)
        return script_error_text[0] ? 0 : -1;  // "$$" met an empty value: dropped quietly
    if (star)
        *star = ctx.star;
    return 1;
}

// Runs a statement held as tokens: keywords, /var, else evaluation and the command.
// Notes where each word of the joined statement came from, as the join and the split will
// cut them; nothing when every word is a value. A word the join glues from two tokens is a
// value unless both are.
static void mark_word_origins(Run &r, TextLine *tokens)
{
    r.origins.clear();
    int any = 0;
    for (TextLine *t = tokens; t && !any; t = t->next)
        any = token_state(t) == TOKEN_EVALUATED && token_origin(t) != TOKEN_FROM_VALUE;
    if (!any)
        return;
    for (TextLine *t = tokens; t; t = t->next) {
        if (token_state(t) != TOKEN_EVALUATED || token_is_null(t) || !t->text)
            continue;
        const char *p = t->text;
        if (*p != ' ' && t != tokens && !token_space_before(t) && !r.origins.empty()) {
            // Glued to the word before it.
            if (r.origins.back() != token_origin(t))
                r.origins.back() = TOKEN_FROM_VALUE;
            while (*p && *p != ' ')
                p++;
        }
        for (; *p;) {
            while (*p == ' ')
                p++;
            if (!*p)
                break;
            r.origins.push_back((unsigned char)token_origin(t));
            while (*p && *p != ' ')
                p++;
        }
    }
}

// The condition of an if, elseif or while the command runs is left to the run: it is
// evaluated once, there, so what its identifiers give is compared as data and never read
// as part of the condition. A "$!name" in it needs no deferring there.
static void mark_written_words(TextLine *tokens)
{
    TextLine *flow = nullptr;
    for (TextLine *t = tokens; t; t = t->next) {
        token_origin(t) = t->text && script_word_is_its_value(t->text) ? TOKEN_FROM_TEXT : TOKEN_FROM_VALUE;
        if (!flow && t->text && t->next && t->next->text && t->next->text[0] == '(' &&
            (strcasecmp(t->text, "if") == 0 || strcasecmp(t->text, "elseif") == 0 || strcasecmp(t->text, "while") == 0))
            flow = t;
    }
    if (!flow)
        return;
    int depth = 0;
    for (TextLine *t = flow->next; t && t->text; t = t->next) {
        for (char *p = t->text; *p; p++) {
            depth += *p == '(' ? 1 : *p == ')' ? -1 : 0;
            if (p[0] == '$' && p[1] == '!' && isalnum((unsigned char)p[2]))
                memmove(p + 1, p + 2, strlen(p + 2) + 1);
        }
        token_origin(t) = TOKEN_FROM_TEXT;
        token_state(t) = TOKEN_EVALUATED;
        token_is_null(t) = !t->text[0];
        if (depth <= 0)
            break;
    }
}

static int run_tokens(Run &r, TextLine *tokens, int bang, int show, int *result)
{
    r.foreign++;
    char *statement = r.a.statement;
    while (tokens && strcmp(tokens->text, "{") == 0)
        tokens = list_remove(tokens, tokens);
    if (!tokens)
        return STEP_NEXT;
    {
        const char *first = script_strip_prefix(tokens->text, &bang, &show);
        if (first != tokens->text)
            memmove(tokens->text, first, strlen(first) + 1);
        if ((r.a.mode == 0 || r.a.mode == 5) && (tokens->text[0] == '$' || tokens->text[0] == '%')) {
            list_free(&tokens);
            *result = 0;
            return STEP_END;
        }
    }
    // Only words that begin like a keyword are compared.
    int keyword_letter = strchr("eEiIvVwW", tokens->text[0]) && tokens->text[0];
    if (keyword_letter && strcasecmp(tokens->text, "var") == 0) {
        r.chain = 0;
        int ok = expand_var(r, tokens, &r.stmts, r.node, bang, show);
        list_free(&tokens);
        return ok ? STEP_NEXT : STEP_FAIL;
    }
    if (keyword_letter && strcasecmp(tokens->text, "if") == 0)
        return flow_if(r, flow_pop(tokens), FLOW_IF, 0, bang, show, result);
    if (keyword_letter && strcasecmp(tokens->text, "elseif") == 0)
        return flow_if(r, flow_pop(tokens), FLOW_ELSEIF, 0, bang, show, result);
    if (keyword_letter && strcasecmp(tokens->text, "else") == 0)
        return flow_if(r, flow_pop(tokens), FLOW_IF, 1, bang, show, result);
    if (keyword_letter && strcasecmp(tokens->text, "while") == 0)
        return flow_while(r, flow_pop(tokens), bang, show, result);
    r.chain = 0;
    if (!r.evaluate) {
        // Typed without "//": the words as they stand.
        statement[0] = 0;
        for (TextLine *t = tokens; t; t = t->next) {
            if (statement[0])
                line_append(statement, " ");
            line_append(statement, t->text);
        }
        list_free(&tokens);
        return dispatch(r, statement, bang, show, result);
    }
    if (r.evaluate && tokens->text[0]) {
        // The words as the line gave them: none is empty or holds a space.
        char *text = r.a.statement;
        size_t len = 0;
        int whole = 1;
        for (TextLine *t = tokens; t && whole; t = t->next) {
            size_t k = strlen(t->text);
            whole = len + k + 1 < (size_t)BUF_LINE_CAP;
            if (!whole)
                break;
            if (len)
                text[len++] = ' ';
            memcpy(text + len, t->text, k + 1);
            len += k;
        }
        if (whole) {
            // Keywords were taken above: the reading is of words or of nothing it runs.
            int e = run_reading(r, text, parsed_get(text, 0), &bang, &show, result);
            if (e != -2) {
                list_free(&tokens);
                return e;
            }
        }
    }
    int star = 0;
    if (runs_its_words_again(tokens->text))
        mark_written_words(tokens);
    int e = flow_eval(r, &tokens, show, 0, &star);
    if (e <= 0) {
        list_free(&tokens);
        return e == 0 ? STEP_FAIL : STEP_NEXT;
    }
    // Join: a statement too long to hold is an error naming its first word.
    size_t total = 0;
    for (TextLine *t = tokens; t; t = t->next)
        if (token_state(t) == TOKEN_EVALUATED && !token_is_null(t))
            total += strlen(t->text) + 1;
    if (total > (size_t)BUF_LINE_CAP + 1) {
        char first[BUF_NAME + 8];
        snprintf(first, sizeof first, "%.256s%s", tokens->text, strlen(tokens->text) > 256 ? "..." : "");
        list_free(&tokens);
        script_report_command_error(nullptr, first, nullptr, 10);
        return STEP_FAIL;
    }
    if (!star)
        mark_word_origins(r, tokens);
    script_join_tokens(tokens, statement);
    list_free(&tokens);
    if (star) {
        free(r.star_saved);
        r.star_saved = strdup(statement);
        r.star_index = 1;
    }
    int step = dispatch(r, statement, bang, show, result);
    r.origins.clear();
    return step;
}

// Evaluates a statement of identifier calls and joins from its reading into the statement
// buffer: 1 ready to dispatch, -2 the token evaluator must run it, else the step to return.
[[gnu::noinline]] static int expr_statement(Run &r, const ParsedStatement &ps, int *bang, int *show, int *constant)
{
    if (ps.sets_bang)
        *bang = 1;
    if (ps.clears_show)
        *show = 0;
    r.chain = 0;
    int e = exec_begin_steps(r, idf_reading_steps(ps.expr.get()));
    if (e <= 0)
        return e == 0 ? STEP_FAIL : STEP_NEXT;
    size_t first_len = 0, total = 0;
    *constant = idf_reading_constant(ps.expr.get(), r.a.statement, &first_len, &total);
    if (!*constant) {
        // A reading calls only handlers that read their arguments and run no script: nothing
        // foreign runs, and the run's records stay as they were found.
        EvalContext ctx{};
        char work2[BUF_LINE];
        flow_eval_context(r, ctx, nullptr, *show, 0, work2);
        int er = idf_reading_eval(ps.expr.get(), &ctx, r.a.statement, &first_len, &total);
        r.a.conn = ctx.conn;
        r.a.window = ctx.window;
        if (er == -2)
            return -2;
        if (er == 0)
            return script_error_text[0] ? STEP_FAIL : STEP_NEXT;
    }
    if (total > (size_t)BUF_LINE_CAP + 1) {
        char first[BUF_NAME + 8];
        snprintf(first, sizeof first, "%.256s%s", std::string(r.a.statement, first_len).c_str(),
                 first_len > 256 ? "..." : "");
        script_report_command_error(nullptr, first, nullptr, 10);
        return STEP_FAIL;
    }
    return 1;
}

// A "set -l" statement evaluated into the statement buffer, stored without the command's
// split and join of its words when the command would find exactly these: STEP_NEXT, or -2 when
// the command is to run in full.
static int set_local_direct(Run &r, const ParsedStatement &ps, const KnownCommand &kc, int bang)
{
    if (r.star_saved || (r.a.depth > 256 && !r.error_mode) || !kc.known || !kc.entry || kc.entry->fn != cmd_set ||
        (kc.entry->flags & CMD_EXECUTOR) || !(bang || dispatch_no_alias(r, &kc)) || !script_hooks_own_handler_call())
        return -2;
    char *s = r.a.statement;
    char *value = s + ps.set_value_at - 1;
    if (*value)
        value++;  // past the blank after the name
    // Blanks at either end or doubled make empty words, which the join does not give back.
    for (const char *p = value; *p; p++)
        if (*p == ' ' && (p == value || p[1] == ' ' || !p[1]))
            return -2;
    r.a.conn->current_event = r.a.event;
    if (cmd_set_local_value(r.a.window, ps.set_name, value, r.a.buf2, r.a.locals, &ps.set_slot) < 0)
        return -2;
    return STEP_NEXT;
}

// Runs a statement from its reading (text: the statement as read): a comparison and its
// command part, or words and %variables, evaluated without tokens; -2 when its words need
// the token evaluator.
static int run_reading(Run &r, const char *text, const ParsedStatement &ps, int *bang, int *show, int *result)
{
    if (!r.evaluate || (r.a.event && ps.event_words))
        return -2;
    if (ps.kind == FLOW_WHILE)
        return flow_while(r, nullptr, *bang, *show, result, &ps, text + ps.rest);
    if (ps.kind == FLOW_IF || ps.kind == FLOW_ELSEIF)
        return flow_if(r, nullptr, ps.kind, 0, *bang, *show, result, &ps, text + ps.rest);
    if (ps.kind != PARSED_EXPR)
        return -2;
    int constant = 0;
    int e = expr_statement(r, ps, bang, show, &constant);
    if (e != 1)
        return e;
    const KnownCommand &kc = ps.command;
    if (constant && kc.step && !r.star_saved && (r.a.depth <= 256 || r.error_mode) &&
        (*bang || dispatch_no_alias(r, &kc)) && script_hooks_own_handler_call()) {
        // The command's own first try, made without its words: what is left to do when it
        // fails, the command does in full.
        r.a.conn->current_event = r.a.event;
        if (var_step_whole(kc.step_name.c_str(), kc.step, r.a.locals, &ps.command.slot))
            return STEP_NEXT;
    }
    if (ps.set_name) {
        int d = set_local_direct(r, ps, constant ? ps.command : ps.named, *bang);
        if (d != -2)
            return d;
    }
    // The same text every time, or the same name: it finds the same command.
    return dispatch(r, r.a.statement, *bang, *show, result,
                    constant ? &ps.command : ps.name_fixed ? &ps.named : nullptr);
}

// Runs one statement: 1 go on, 0 failed (with or without a pending error), other results end.
static int run_statement(Run &r, int *result)
{
    TextLine *node = r.node;
    char *statement = r.a.statement;
    r.reentering = r.reentry;
    r.reentry = 0;
    r.a.conn->current_event = nullptr;
    int bang = 0, show = r.a.show;
    const char *text;
    int lone_close;
    const StmtFacts *f = stmt_facts(node);
    if (f && f->lone_close && !r.loops.empty()) {
        // A loop's end goes back to its test without its text in the statement buffer.
        if (FlowLoop *loop = flow_loop_closed_here(r, node, r.line)) {
            r.chain = 0;
            return flow_loop_back(r, loop) ? STEP_NEXT : STEP_FAIL;
        }
    }
    if (f) {
        // A statement of a line's record: its prefixes were read with the record.
        memcpy(statement, node->text, f->len);
        statement[f->len] = 0;
        text = statement + f->text_at;
        bang = f->bang;
        if (f->quiet)
            show = 0;
        lone_close = 0;  // tried above
    } else {
        line_copy(statement, node->text);
        text = script_strip_prefix(statement, &bang, &show);
        lone_close = flow_statement_is(text, "}");
    }
    if (!*text)
        return STEP_NEXT;
    if ((r.a.mode == 0 || r.a.mode == 5) && (*text == '$' || *text == '%')) {
        *result = 0;
        return STEP_END;
    }
    if (lone_close && !r.loops.empty()) {
        if (FlowLoop *loop = flow_loop_closed_here(r, node, r.line)) {
            r.chain = 0;
            return flow_loop_back(r, loop) ? STEP_NEXT : STEP_FAIL;
        }
    }
    if (!r.params_built && !build_params(r, r.a.params, ' '))
        return script_report_command_error(nullptr, nullptr, "parameter", 2), STEP_FAIL;
    if (!r.evaluate) {
        // Typed without "//": only the keywords are read; anything else runs as typed.
        size_t n = strcspn(text, " ");
        int keyword = 0;
        for (const char *k : {"if", "elseif", "else", "while"})
            if (strlen(k) == n && strncasecmp(text, k, n) == 0)
                keyword = 1;
        if (!keyword)
            return dispatch(r, statement, bang, show, result);
    }
    if (r.evaluate) {
        // The command part stays in the statement buffer until it runs. The comparison is
        // read from the line's record: nothing runs script before it is tested.
        const ParsedStatement *ps = stmt_reading(node, text);
        int e = run_reading(r, text, ps ? *ps : parsed_get(text, 1), &bang, &show, result);
        if (e != -2)
            return e;
        // A reading given up part way may have written its values over the statement.
        line_copy(statement, node->text);
        text = script_strip_prefix(statement, nullptr, nullptr);
    }
    char copy[BUF_LINE];
    line_copy(copy, text);
    TextLine *tokens = script_tokenize(copy, ' ');
    if (!tokens)
        return STEP_NEXT;
    flow_mark_spaces(tokens);
    return run_tokens(r, tokens, bang, show, result);
}

// Joins a statement ending in "$&" with what follows; 0 on an error.
static int join_continued(Run &r, TextLine **stmts, TextLine **node, TextLine **line)
{
    if (const StmtFacts *f = stmt_facts(*node); f && !f->may_join)
        return 1;
    for (;;) {
        char *text = (*node)->text;
        char *amp = strchr(text, '$') ? strstr(text, "$&") : nullptr;  // most statements hold no "$"
        if (!amp || amp[2 + strspn(amp + 2, " ")])
            return 1;
        // The statements change: a list lent by its line's record becomes the run's own.
        if (!stmts_own(stmts, node))
            return 0;
        amp = (*node)->text + (amp - text);
        text = (*node)->text;
        const char *more;
        TextLine *next_stmt = (*node)->next;
        TextLine *next_line = (*line)->next;
        if (next_stmt) {
            more = next_stmt->text;
        } else if (next_line && !next_line->tag) {
            more = next_line->text;
        } else {
            *amp = 0;  // nothing to join: the "$&" is dropped
            return 1;
        }
        if ((size_t)(amp - text) + strlen(more) > (size_t)BUF_LINE_CAP)
            return script_report_command_error(nullptr, "$&", nullptr, 10);
        char joined[BUF_LINE];
        memcpy(joined, text, amp - text);
        joined[amp - text] = 0;
        strcat(joined, more);
        int status = 1;
        TextLine *again;
        if (next_stmt) {
            *stmts = list_remove(*stmts, next_stmt);
        } else {
            *line = next_line;
        }
        again = script_split_statements(joined, r.a.buf2, &status, (int)line_brace_depth(*node), 0);
        if (!status)
            return 0;
        if (!again)
            again = list_append(nullptr, (const char *)"", 0);
        if (!again)
            return script_report_command_error(nullptr, nullptr, "command", 2);
        stmts_replace(stmts, *node, again);
        *node = again;
    }
}

// A run's line buffers and word vector are kept for the next run: every command typed, timed
// or sent by /aline ran once and allocated and freed them each time. One set is kept; a run
// inside another allocates its own.
struct ExecSpare {
    char *buf1 = nullptr, *buf2 = nullptr, *statement = nullptr;
    char **words = nullptr;
    size_t words_cap = 0;
    TextLine *locals = nullptr;  // the head of an empty table of locals
};
static ExecSpare exec_spare;
// A word vector grown past this by a long statement is not kept.
static constexpr size_t EXEC_SPARE_WORDS_MAX = 64;

static char *exec_spare_take(char **slot)
{
    char *kept = *slot;
    *slot = nullptr;
    return kept ? kept : (char *)malloc(BUF_LINE);
}

static void exec_spare_give(char **slot, char *buffer)
{
    if (buffer && !*slot)
        *slot = buffer;
    else
        free(buffer);
}

// A table of locals the run made, emptied and kept as the next run's, or freed.
static void exec_spare_give_locals(TextLine *head)
{
    var_locals_freed();
    if (exec_spare.locals) {
        list_free(&head);
        return;
    }
    TextLine *rest = head->next;
    if (rest) {
        rest->prev = head->prev;
        list_free(&rest);
    }
    char *text = head->text;
    *head = TextLine{};
    head->text = text;
    head->prev = head;
    exec_spare.locals = head;
}

void script_exec_free_spares()
{
    free(exec_spare.buf1);
    free(exec_spare.buf2);
    free(exec_spare.statement);
    free(exec_spare.words);
    list_free(&exec_spare.locals);
    exec_spare = ExecSpare{};
}

int script_exec_lines(ExecArgs *in)
{
    Run r;
    r.a = *in;
    ExecArgs &a = r.a;
    char *own_text = nullptr, *own_compare = nullptr, *own_return = nullptr;
    intptr_t own_number = 0;
    ServerConnection *own_conn = nullptr;
    HWND own_window = nullptr;
    char *own_buf1 = nullptr, *own_buf2 = nullptr, *own_statement = nullptr;
    TextLine *own_locals = nullptr;
    int made_locals = 0;
    TextLine own_first{};
    char *own_first_text = nullptr;
    int result = 1;
    int saved_located = 0, saved_depth = 0, outer_run = 0;
    char *saved_error = nullptr;

    if (++exec_nesting > EXEC_NESTING_MAX) {
        exec_nesting--;
        pending_text(STR_ERR_NESTING);
        return 0;
    }
    if (a.depth == 0) {
        if (top_runs_active > 0 && script_error_text[0]) {
            // A run started from inside another (a timer in a modal loop) keeps the outer error.
            saved_error = strdup(script_error_text);
            saved_located = script_error_located;
            saved_depth = script_error_depth;
            outer_run = 1;
        }
        top_runs_active++;
        var_invocation_begin(a.invocation);
        script_clear_error();
    }
    if (!a.text_holder)
        a.text_holder = &own_text;
    if (!a.compare)
        a.compare = &own_compare;
    if (!a.number_holder)
        a.number_holder = &own_number;
    if (!a.return_holder)
        a.return_holder = &own_return;
    if (!a.conn_holder)
        a.conn_holder = &own_conn;
    if (!a.window_holder)
        a.window_holder = &own_window;
    if (!a.buf1)
        a.buf1 = own_buf1 = exec_spare_take(&exec_spare.buf1);
    if (!a.buf2)
        a.buf2 = own_buf2 = exec_spare_take(&exec_spare.buf2);
    if (!a.statement)
        a.statement = own_statement = exec_spare_take(&exec_spare.statement);
    if (exec_spare.words) {
        r.words = exec_spare.words;
        r.words_cap = exec_spare.words_cap;
        exec_spare.words = nullptr;
    }
    if (!a.locals) {
        if (exec_spare.locals) {
            a.locals = own_locals = exec_spare.locals;
            exec_spare.locals = nullptr;
        } else {
            a.locals = own_locals = var_locals_new();
        }
        made_locals = 1;
    } else if (a.owns_locals) {
        own_locals = a.locals;
    }
    if (!a.buf1 || !a.buf2 || !a.statement || !a.locals) {
        script_report_command_error(nullptr, nullptr, "command", 2);
        result = 0;
        goto done;
    }
    // Emptied, not wiped: every reader stops at the terminator.
    a.buf1[0] = 0;
    a.buf2[0] = 0;
    a.statement[0] = 0;
    if (a.file && !script_hooks.scriptfile_is_valid(a.file)) {
        result = 0;
        goto done;
    }
    for (TextLine *l = a.lines; l; l = l->next)
        if (ScriptFile *f = line_owner(l)) {
            a.file = f;
            r.lines_file = f;
            r.lines_file_id = f->id;
            r.lines_generation = f->generation;
            break;
        }
    if (a.file)
        r.file_id = a.file->id;
    if (!settle(r)) {
        result = 0;
        goto done;
    }
    r.where.first = a.lines;
    r.where.definition = a.definition;
    r.typed = a.depth == 0 && (a.mode == 0 || a.mode == 4);
    if (a.mode == 3 || a.mode == 7) {
        line_copy(a.statement, a.lines ? a.lines->text : "");
        result = script_hooks.win_say(a.window, a.statement, script_send_class(a.mode), a.conn) ? 1 : 0;
        goto done;
    }
    if ((a.mode == 0 || a.mode == 4 || a.mode == 5) && a.lines) {
        const char *t = a.lines->text ? a.lines->text : "";
        while (*t == ' ')
            t++;
        if (!*t)
            goto done;
        char cc = settings_command_char[0];
        if (cc && cc != '/' && *t == cc) {
            // The command character stands for "/" (and doubled for "//"): the line runs
            // as though typed with slashes.
            own_first_text = strdup(t);
            if (!own_first_text) {
                script_report_command_error(nullptr, nullptr, "command", 2);
                result = 0;
                goto done;
            }
            own_first_text[0] = '/';
            if (own_first_text[1] == cc)
                own_first_text[1] = '/';
            own_first = *a.lines;
            own_first.text = own_first_text;
            own_first.prev = &own_first;
            a.lines = &own_first;
            r.where.first = a.lines;
            t = own_first_text;
        }
        if (*t != '/') {
            result = script_hooks.win_say(a.window, t, script_send_class(a.mode), a.conn) ? 1 : 0;
            goto done;
        }
    }
    for (r.line = a.lines; r.line;) {
        if (r.line != a.lines && r.line->tag)
            break;
        if (line_comment_class(r.line) != LINE_CODE) {
            r.line = r.line->next;
            continue;
        }
        r.where.line = r.line;
        r.evaluate = 1;
        int status = 1;
        const char *text = r.line->text ? r.line->text : "";
        if (a.mode == 0 || a.mode == 5) {
            const char *t = text + strspn(text, " ");
            if (t[0] == '/' && t[1] == '/' && t[2]) {
                a.mode = a.mode == 5 ? 6 : 1;
                r.stmts = stmts_borrow(text, line_brace_depth(r.line), a.buf2, &status);
            } else {
                if (strcmp(t, "/") == 0 || strcmp(t, "//") == 0) {
                    r.line = r.line->next;
                    continue;
                }
                r.evaluate = 0;
                r.stmts = list_append(nullptr, t, 0);
            }
        } else {
            r.stmts = flow_split_line(r, r.line, &status);
        }
        if (!status) {
            result = 0;
            break;
        }
        int stop = 0;
        r.node = r.stmts;
        r.redo = 0;
        while (r.node) {
            if (!settle(r)) {
                result = 0;
                stop = 1;
                break;
            }
            if (r.evaluate && !join_continued(r, &r.stmts, &r.node, &r.line)) {
                result = 0;
                stop = 1;
                break;
            }
            r.where.line = r.line;
            TextLine *node = r.node;
            if (line_comment_class(node) != LINE_CODE) {
                r.node = node->next;
                continue;
            }
            const char *st = node->text;
            while (*st == ' ')
                st++;
            if (st[0] == ':') {
                TextLine *label = nullptr;
                if (!flow_label_add(r, st, &label)) {
                    result = 0;
                    stop = 1;
                    break;
                }
                char value[BUF_LINE];
                if (r.jump && label && flow_label_value(r, label->text, value) && strcasecmp(value, r.jump) == 0) {
                    r.searching = 0;
                    free(r.jump);
                    r.jump = nullptr;
                }
                r.node = node->next;
                continue;
            }
            if (r.jump) {
                r.node = node->next;
                continue;
            }
            {
                int res = 1;
                int step = run_statement(r, &res);
                // Only what counts as foreign can free the lines, and settle found them live.
                if (r.checked_at != r.foreign && !lines_live(r)) {
                    result = 0;
                    stop = 1;
                    break;
                }
                if (r.halted) {
                    // A halt inside an identifier: the failed evaluation left no error.
                    result = 2;
                    stop = 1;
                    break;
                }
                if (step == STEP_END) {
                    result = res;
                    if (res != 1) {
                        stop = 1;
                        break;
                    }
                } else if (step == STEP_FAIL || step == STEP_FAIL_CMD) {
                    if (step == STEP_FAIL_CMD)
                        goto failed_cmd;
                    goto failed;
                }
                if (r.redo) {
                    r.redo = 0;
                    continue;
                }
                if (r.node)
                    r.node = r.node->next;
                continue;
            }
        failed:
            r.foreign++;  // the error is printed
            // Any failure but a command's: one jump to ":error" per call.
            if (!script_error_text[0] || r.searching || r.used) {
                result = 0;
                stop = 1;
                break;
            }
            r.error_mode = r.used = 1;
            goto search;
        failed_cmd:
            r.foreign++;
            if (!script_error_text[0]) {
                result = 0;
                stop = 1;
                break;
            }
        search:
            script_report_error_location(a.window, &r.where, 0, a.depth);
            free(r.star_saved);
            r.star_saved = nullptr;
            r.star_index = 1;
            if (!r.searching) {
                r.searching = 1;
                free(r.jump);
                r.jump = strdup("error");
            }
            r.redo = 0;
            if (r.node)
                r.node = r.node->next;
        }
        if (stop)
            break;
        stmts_release(&r.stmts);
        r.line = r.line ? r.line->next : nullptr;
    }
    if (result == 1 && r.jump) {
        if (!r.searching) {
            // A forward /goto whose label never came.
            if (r.jump_line)
                r.where.line = r.jump_line;
            pending_text_arg(STR_ERR_NO_LABEL, r.jump);
        }
        result = 0;  // no ":error" took the error
    }
done:
    stmts_release(&r.stmts);
    list_free(&r.labels);
    if (conn_is_valid(a.conn))
        a.conn->current_event = nullptr;
    if (script_error_text[0] && script_error_located && script_error_depth >= a.depth)
        result = 0;
    if (script_error_text[0] && !script_error_located && result == 0)
        script_report_error_location(a.window, &r.where, 0, a.depth);
    if (a.depth == 0) {
        var_end_invocation(a.window, a.invocation);
        if (script_error_text[0])
            script_report_error_location(a.window, &r.where, 1, 0);
        top_runs_active--;
        var_invocation_end(a.invocation);
        if (outer_run) {
            buf_copy(script_error_text, BUF_LINE, saved_error);
            script_error_located = saved_located;
            script_error_depth = saved_depth;
            free(saved_error);
        }
    }
    free_params(r);
    if (r.words && !exec_spare.words && r.words_cap <= EXEC_SPARE_WORDS_MAX) {
        exec_spare.words = r.words;
        exec_spare.words_cap = r.words_cap;
    } else {
        free(r.words);
    }
    free(r.jump);
    free(r.star_saved);
    if (own_locals && made_locals) {
        exec_spare_give_locals(own_locals);
    } else if (own_locals) {
        var_locals_freed();
        list_free(&own_locals);
    }
    exec_spare_give(&exec_spare.buf1, own_buf1);
    exec_spare_give(&exec_spare.buf2, own_buf2);
    exec_spare_give(&exec_spare.statement, own_statement);
    free(own_text);
    free(own_compare);
    free(own_return);
    free(own_first_text);
    exec_nesting--;
    return result;
}

int script_run_command(HWND window, const char *command, const char *args, int mode, EventContext *context,
                       ScriptFile *file, ServerConnection *conn)
{
    if (!command || !*command)
        return 0;
    // The line is the run's alone: a node of its own was made and freed for every command
    // typed, timed or sent by /aline. Cut and padded as a stored line is.
    char text[BUF_LINE];
    size_t n = line_copy(text, command);
    memset(text + n, 0, std::min((size_t)10, sizeof text - n));
    TextLine line{};
    line.text = text;
    line.prev = &line;
    ExecArgs a{};
    a.window = window;
    a.lines = &line;
    a.params = args;
    a.mode = mode;
    a.show = 1;
    a.event = context;
    a.owns_locals = 1;
    a.file = file;
    a.invocation = script_new_invocation_id();
    a.conn = conn;
    return script_exec_lines(&a);
}

int script_run_block(HWND window, TextLine *node, const char *command, const char *args, int mode,
                     ScriptFile *file, ServerConnection *conn)
{
    if (!conn)
        conn = conn_of_window(window);
    if (!conn_is_valid(conn))
        return 0;
    if (!file && node)
        for (TextLine *l = node; l; l = l->next)
            if ((file = line_owner(l)))
                break;
    if (node && command && command[0] == '{') {
        const char *after = command + 1;
        while (*after == ' ')
            after++;
        TextLine one{};
        char *copy = nullptr;
        TextLine *lines = node->next;
        if (*after) {
            copy = strdup(after);
            if (!copy)
                return script_report_command_error(window, nullptr, "command", 2);
            one.text = copy;
            one.next = node->next;
            one.prev = &one;
            lines = &one;
        }
        ExecArgs a{};
        a.window = window;
        a.lines = lines;
        a.params = args;
        a.mode = mode;
        a.show = 1;
        a.owns_locals = 1;
        a.file = file;
        a.invocation = script_new_invocation_id();
        a.conn = conn;
        int result = lines ? script_exec_lines(&a) : 1;
        free(copy);
        return result;
    }
    return script_run_command(window, command, args, mode, nullptr, file, conn);
}

