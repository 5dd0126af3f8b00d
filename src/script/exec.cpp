// The statement executor: every line the program runs goes through script_exec_lines.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/resstr.h"
#include "core/text.h"
#include "display/colour.h"
#include "events/services.h"
#include "identifiers/eval.h"
#include "irc/services.h"
#include "script/commands.h"
#include "script/errors.h"
#include "script/helpers.h"
#include "script/records.h"
#include "script/services.h"
#include "script/vars.h"
#include "shell/window.h"

// Real nesting across every call, never reset by error mode.
static int exec_nesting;
int script_typed_input = 0;
static int top_runs_active;
constexpr int EXEC_NESTING_MAX = 400;
static const char LOCALS_HEAD[] = "%@<>,.:*^)!( 0";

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

// The executor's own state of one call.
struct Run {
    ExecArgs a;
    char **params = nullptr;     // parameter vector: [0] null, words, null slots
    char *params_text = nullptr; // owned copy the vector points into
    int params_count = 0;        // counts element 0
    int params_built = 0;
    char **words = nullptr;
    int searching = 0, used = 0, error_mode = 0;
    int typed = 0;               // the user typed this line: handlers may open dialogs
    char *jump = nullptr;        // label searched for
    int star_index = 1;
    char *star_saved = nullptr;  // evaluated statement with "$*" markers
    ExecLocation where{};
};

static void free_params(Run &r)
{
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
    r.params = (char **)calloc(n + 5, sizeof(char *));
    if (!r.params)
        return 0;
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
    free(r.words);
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
    r.words = (char **)calloc(n + 5 + 1, sizeof(char *));
    if (!r.words)
        return 0;
    char *q = statement;
    while (*q == ' ')
        q++;
    int is_set = strncasecmp(q, "set", 3) == 0 && (q[3] == ' ' || !q[3]);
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
    for (char *c = r.words[0]; c && *c; c++)
        *c = (char)tolower((unsigned char)*c);
    return 1;
}

int cmd_return(CommandContext *cmd)
{
    char value[BUF_LINE];
    value[0] = 0;
    script_join_words(1, value, cmd->words);
    buf_copy(cmd->statement, BUF_LINE, value);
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
            buf_append(out, BUF_LINE, " ");
        if (strncmp(p, STAR_MARKER, 4) == 0) {
            buf_append(out, BUF_LINE, token);
        } else {
            char word[BUF_LINE];
            size_t n = end - p;
            memcpy(word, p, n);
            word[n] = 0;
            buf_append(out, BUF_LINE, word);
        }
        p = end;
    }
    buf_copy(statement, BUF_LINE, out);
    return 1;
}

static void print_colour(HWND window, const char *text, uint32_t item)
{
    script_print(window, text, COLOUR_ITEM_REF + item);
}

static int settle(Run &r)
{
    if (r.a.file && !script_hooks.scriptfile_is_valid(r.a.file))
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
static int dispatch(Run &r, char *statement, int bang, int show, int *result)
{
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
    char name[BUF_LINE];
    size_t n = strcspn(statement, " ");
    memcpy(name, statement, n);
    name[n] = 0;
    if (!bang) {
        char found[BUF_LINE];
        found[0] = 0;
        TextLine *def = script_hooks.alias_find(name, found, r.a.file);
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
                buf_copy(after, BUF_LINE, rest);
                int res = run_alias(r, def, after);
                if (res == -2)
                    break;
                if (res == 0 || res == 2) {
                    *result = res;
                    return res == 0 ? STEP_FAIL : STEP_END;
                }
                if (res == 3 && statement[0]) {
                    free(*r.a.return_holder);
                    *r.a.return_holder = strdup(statement);
                }
                if (!r.star_saved)
                    return STEP_NEXT;
            }
        }
    }
    if (strncasecmp(statement, "returnex", 8) == 0) {
        const char *v = statement[8] == ' ' ? statement + 9 : statement + 8;
        memmove(statement, v, strlen(v) + 1);
        *result = 3;
        return STEP_END;
    }
    for (;;) {
        if (r.star_saved && !token_loop(r, statement))
            return STEP_NEXT;
        if (!split_words(r, statement))
            return script_report_command_error(nullptr, nullptr, "command", 2), STEP_FAIL;
        const char *cmd_name = r.words[0] ? r.words[0] : "";
        const CommandEntry *e = script_find_command_entry(cmd_name);
        int res;
        if (e && (e->flags & CMD_EXECUTOR)) {
            if (!executor_word(r, cmd_name, statement, show, &res)) {
                // Conditions, loops and labels are not built: say so.
                CommandContext c{};
                c.words = r.words;
                res = cmd_not_available(&c);
            }
        } else if (e) {
            CommandContext c{r.a.window, r.words, statement, r.a.buf1, strcmp(cmd_name, "unsetall") == 0 ? nullptr : r.a.buf2,
                             script_send_class(r.a.mode), show, r.a.event, r.a.depth, r.a.ident_call, r.a.file,
                             r.a.invocation, r.a.locals, &r.a, r.a.mode, e->selector, r.a.conn};
            r.a.conn->current_event = r.a.event;
            int saved_typed = script_typed_input;
            script_typed_input = r.typed;
            res = script_hooks.run_handler(e, &c);
            script_typed_input = saved_typed;
            if (res == -1 && strcmp(e->handler, "cmd_dcc") == 0)
                res = script_hooks.send_raw(r.a.window, r.words, statement, script_send_class(r.a.mode), show, r.a.conn);
        } else {
            res = script_hooks.send_raw(r.a.window, r.words, statement, script_send_class(r.a.mode), show, r.a.conn);
        }
        if (res == 0) {
            *result = 0;
            return STEP_FAIL_CMD;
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
static int expand_var(Run &r, TextLine *tokens, TextLine **stmts, TextLine *node, int bang, int show)
{
    char text[BUF_LINE];
    text[0] = 0;
    for (TextLine *t = tokens->next; t; t = t->next) {
        if (text[0])
            buf_append(text, BUF_LINE, " ");
        buf_append(text, BUF_LINE, t->text);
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
        buf_copy(item, BUF_LINE, start);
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
        line_brace_depth(one) = line_brace_depth(node);
        one->prev = after;
        one->next = after->next;
        if (after->next)
            after->next->prev = one;
        else
            (*stmts)->prev = one;
        after->next = one;
        after = one;
    }
    (void)r;
    return 1;
}

// Runs one statement: 1 go on, 0 failed (with or without a pending error), other results end.
static int run_statement(Run &r, TextLine **stmts, TextLine *node, int evaluate, int *result)
{
    char *statement = r.a.statement;
    r.a.conn->current_event = nullptr;
    buf_copy(statement, BUF_LINE, node->text);
    int bang = 0, show = r.a.show;
    const char *text = script_strip_prefix(statement, &bang, &show);
    if (!*text)
        return STEP_NEXT;
    if ((r.a.mode == 0 || r.a.mode == 5) && (*text == '$' || *text == '%')) {
        *result = 0;
        return STEP_END;
    }
    if (!r.params_built && !build_params(r, r.a.params, ' '))
        return script_report_command_error(nullptr, nullptr, "parameter", 2), STEP_FAIL;
    if (!evaluate)
        return dispatch(r, statement, bang, show, result);
    char copy[BUF_LINE];
    buf_copy(copy, BUF_LINE, text);
    TextLine *tokens = script_tokenize(copy, ' ');
    if (!tokens)
        return STEP_NEXT;
    for (TextLine *t = tokens->next; t; t = t->next)
        token_space_before(t) = 1;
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
    if (strcasecmp(tokens->text, "var") == 0) {
        int ok = expand_var(r, tokens, stmts, node, bang, show);
        list_free(&tokens);
        return ok ? STEP_NEXT : STEP_FAIL;
    }
    static const char *const conditions[] = {"if", "elseif", "else", "while"};
    for (const char *c : conditions)
        if (strcasecmp(tokens->text, c) == 0) {
            list_free(&tokens);
            script_report_not_available(c);
            return STEP_FAIL_CMD;
        }
    r.a.conn->current_event = r.a.event;
    EvalContext ctx{};
    ctx.window = r.a.window;
    ctx.tokens = tokens;
    ctx.value = r.a.buf1;
    ctx.work1 = r.a.buf2;
    char work2[BUF_LINE];
    ctx.work2 = work2;
    ctx.words = r.params;
    ctx.word_count = r.params_count;
    ctx.bang_text = r.a.text_holder;
    ctx.compare = r.a.compare;
    ctx.event_flag = r.a.event != nullptr;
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
    int er;
    do {
        er = script_eval_tokens(&ctx);
    } while (er == -1);
    tokens = ctx.tokens;
    if (r.a.conn != ctx.conn)
        r.a.conn = ctx.conn;
    if (er == 0) {
        list_free(&tokens);
        if (!script_error_text[0])
            return STEP_NEXT;  // "$$" met an empty value: the statement is dropped quietly
        return STEP_FAIL;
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
    script_join_tokens(tokens, statement);
    list_free(&tokens);
    if (ctx.star) {
        free(r.star_saved);
        r.star_saved = strdup(statement);
        r.star_index = 1;
    }
    return dispatch(r, statement, bang, show, result);
}

// Joins a statement ending in "$&" with what follows; 0 on an error.
static int join_continued(Run &r, TextLine **stmts, TextLine **node, TextLine **line)
{
    for (;;) {
        char *text = (*node)->text;
        char *amp = strstr(text, "$&");
        if (!amp || amp[2 + strspn(amp + 2, " ")])
            return 1;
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
        // Replace the node by the re-split statements.
        TextLine *prev = *node == *stmts ? nullptr : (*node)->prev;
        TextLine *after = (*node)->next;
        TextLine *last = again->prev;
        if (prev)
            prev->next = again;
        again->prev = prev ? prev : last;
        last->next = after;
        if (after)
            after->prev = last;
        TextLine *old = *node;
        if (!prev) {
            *stmts = again;
        }
        if (!after)
            (*stmts)->prev = last;
        free(old->text);
        free(old->text2);
        free(old);
        *node = again;
    }
}

int script_exec_lines(ExecArgs *in)
{
    Run r;
    r.a = *in;
    ExecArgs &a = r.a;
    char *own_text = nullptr, *own_compare = nullptr, *own_return = nullptr;
    intptr_t own_number = 0;
    ServerConnection *own_conn = nullptr;
    char *own_buf1 = nullptr, *own_buf2 = nullptr, *own_statement = nullptr;
    TextLine *own_locals = nullptr;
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
    if (!a.buf1)
        a.buf1 = own_buf1 = (char *)malloc(BUF_LINE);
    if (!a.buf2)
        a.buf2 = own_buf2 = (char *)malloc(BUF_LINE);
    if (!a.statement)
        a.statement = own_statement = (char *)malloc(BUF_LINE);
    if (!a.locals) {
        a.locals = own_locals = list_append(nullptr, LOCALS_HEAD, 0);
    } else if (a.owns_locals) {
        own_locals = a.locals;
    }
    TextLine *stmts = nullptr;
    if (!a.buf1 || !a.buf2 || !a.statement || !a.locals) {
        script_report_command_error(nullptr, nullptr, "command", 2);
        result = 0;
        goto done;
    }
    memset(a.buf1, 0, BUF_LINE);
    memset(a.buf2, 0, BUF_LINE);
    memset(a.statement, 0, BUF_LINE);
    if (a.file && !script_hooks.scriptfile_is_valid(a.file)) {
        result = 0;
        goto done;
    }
    for (TextLine *l = a.lines; l; l = l->next)
        if (ScriptFile *f = line_owner(l)) {
            a.file = f;
            break;
        }
    if (!settle(r)) {
        result = 0;
        goto done;
    }
    r.where.first = a.lines;
    r.where.definition = a.definition;
    r.typed = a.depth == 0 && (a.mode == 0 || a.mode == 4);
    if (a.mode == 3 || a.mode == 7) {
        buf_copy(a.statement, BUF_LINE, a.lines ? a.lines->text : "");
        result = script_hooks.win_say(a.window, a.statement, script_send_class(a.mode), a.conn) ? 1 : 0;
        goto done;
    }
    if ((a.mode == 0 || a.mode == 4 || a.mode == 5) && a.lines) {
        const char *t = a.lines->text ? a.lines->text : "";
        while (*t == ' ')
            t++;
        if (!*t)
            goto done;
        if (*t != '/') {
            result = script_hooks.win_say(a.window, t, script_send_class(a.mode), a.conn) ? 1 : 0;
            goto done;
        }
    }
    for (TextLine *line = a.lines; line && result != 0; line = line->next) {
        if (line != a.lines && line->tag)
            break;
        if (line_comment_class(line) != LINE_CODE)
            continue;
        r.where.line = line;
        int evaluate = 1;
        int status = 1;
        const char *text = line->text ? line->text : "";
        if (a.mode == 0 || a.mode == 5) {
            const char *t = text + strspn(text, " ");
            if (t[0] == '/' && t[1] == '/' && t[2]) {
                a.mode = a.mode == 5 ? 6 : 1;
                stmts = script_split_statements(text, a.buf2, &status, (int)line_brace_depth(line), 0);
            } else {
                if (strcmp(t, "/") == 0 || strcmp(t, "//") == 0)
                    continue;
                evaluate = 0;
                stmts = list_append(nullptr, t, 0);
            }
        } else {
            stmts = script_split_statements(text, a.buf2, &status, (int)line_brace_depth(line), 0);
            if (status && !stmts)
                stmts = list_append(nullptr, text, 0);
        }
        if (!status || !stmts) {
            if (!status) {
                result = 0;
                break;
            }
            continue;
        }
        for (TextLine *node = stmts; node; node = node->next) {
            if (!settle(r)) {
                result = 0;
                break;
            }
            if (evaluate && !join_continued(r, &stmts, &node, &line)) {
                result = 0;
                break;
            }
            r.where.line = line;
            if (line_comment_class(node) != LINE_CODE)
                continue;
            const char *st = node->text + strspn(node->text, " ");
            if (st[0] == ':') {
                if (r.searching && r.jump && strcasecmp(st + 1, r.jump) == 0) {
                    r.searching = 0;
                    free(r.jump);
                    r.jump = nullptr;
                }
                continue;
            }
            if (r.searching)
                continue;
            int res = 1;
            int step = run_statement(r, &stmts, node, evaluate, &res);
            if (step == STEP_NEXT)
                continue;
            if (step == STEP_END) {
                result = res;
                if (res != 1)
                    break;
                continue;
            }
            // A failure: locate it once and look for ":error" further on.
            int from_command = step == STEP_FAIL_CMD;
            if (!script_error_text[0]) {
                result = 0;
                break;
            }
            if (!from_command && (r.searching || r.used)) {
                result = 0;
                break;
            }
            if (!from_command)
                r.error_mode = r.used = 1;
            script_report_error_location(a.window, &r.where, 0, a.depth);
            free(r.star_saved);
            r.star_saved = nullptr;
            r.star_index = 1;
            if (!r.searching) {
                r.searching = 1;
                free(r.jump);
                r.jump = strdup("error");
            }
        }
        list_free(&stmts);
        if (result != 1)
            break;
    }
    if (result == 1 && r.searching)
        result = 0;  // no ":error" took the error
done:
    list_free(&stmts);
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
    free(r.words);
    free(r.jump);
    free(r.star_saved);
    if (own_locals)
        list_free(&own_locals);
    free(own_buf1);
    free(own_buf2);
    if (own_statement)
        free(own_statement);
    free(own_text);
    free(own_compare);
    free(own_return);
    exec_nesting--;
    return result;
}

int script_run_command(HWND window, const char *command, const char *args, int mode, EventContext *context,
                       ScriptFile *file, ServerConnection *conn)
{
    if (!command || !*command)
        return 0;
    TextLine *line = list_append(nullptr, command, 0);
    if (!line)
        return script_report_command_error(window, nullptr, "command", 2);
    ExecArgs a{};
    a.window = window;
    a.lines = line;
    a.params = args;
    a.mode = mode;
    a.show = 1;
    a.event = context;
    a.owns_locals = 1;
    a.file = file;
    a.invocation = script_new_invocation_id();
    a.conn = conn;
    int result = script_exec_lines(&a);
    list_free(&line);
    return result;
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

void regex_clear_sets(int free_nodes)
{
    // No regular-expression match sets are kept yet.
    (void)free_nodes;
}
