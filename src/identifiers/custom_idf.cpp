// Aliases called as identifiers: $name, $name(arguments) and $name(arguments).property run
// the alias body with the arguments as $1 ... $N; the value is what /return hands back.
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/options.h"
#include "events/services.h"
#include "identifiers/eval.h"
#include "identifiers/services.h"
#include "script/records.h"
#include "script/services.h"

// Runs a script alias as if it were an identifier and puts its returned text into ctx->value. The
// first call for a token with a bracket only cuts the arguments; later calls ask for evaluation
// until each argument is marked evaluated. Then the name and property are taken from the token
// text, the alias is found, its definition line is reduced to a body and the body is executed with
// the arguments as a list. A missing body, or one that returns nothing, gives an empty value.
int script_call_custom_ident(EvalContext *ctx, TextLine *token)
{
    char *value = ctx->value;
    const char *text = token->text ? token->text : "";
    if (token_arg_count(token) == 0 && strchr(text, '('))
        return script_split_ident_args(ctx->conn, ctx->tokens, token, ctx->work1, ctx->work2, 99) ? IDF_EVAL_ARGS
                                                                                                 : IDF_ERROR;
    IdfCall call{ctx->window, &ctx->tokens, token, value, ctx->work1, ctx->work2, ctx->conn, ctx->file,
                 ctx->invocation, 0, 0, ctx};
    int count = (int)token_arg_count(token);
    TextLine *arg = token->next;
    for (int i = 0; i < count; i++, arg = arg->next) {
        if (!arg) {
            value[0] = 0;
            return idf_done(&call);
        }
        if (token_state(arg) != TOKEN_EVALUATED)
            return IDF_EVAL_ARGS;
        // Drops any placeholder text, so the alias receives an empty parameter.
        if (token_is_null(arg) && arg->text)
            arg->text[0] = 0;
    }
    value[0] = 0;
    // The name: no '$' or '$$', cut at '('.
    char name[BUF_LINE];
    const char *p = text;
    if (*p == '$')
        p++;
    if (*p == '$')
        p++;
    buf_copy(name, BUF_LINE, p);
    name[strcspn(name, "(")] = 0;
    char prop[BUF_LINE];
    prop[0] = 0;
    if (token_has_property(token)) {
        // A token text "$size(a).x" gives the name "size" and the property "x".
        const char *dot = strstr(text, ").");
        if (dot && dot[2])
            buf_copy(prop, BUF_LINE, dot + 2);
    }
    char scratch[BUF_LINE];
    TextLine *def = script_hooks.alias_find(name, scratch, ctx->file);
    if (!def) {
        // An unknown name is an error only while this option is on; otherwise the value is empty.
        if (option_get(OPT_CUSTOM_IDENTIFIER_SWITCH)) {
            script_report_identifier_error(token, ctx->work2, 13);
            return IDF_ERROR;
        }
        return idf_done(&call);
    }
    if (def == ctx->running_alias)
        return idf_done(&call);  // an alias never calls itself as an identifier
    ScriptFile *file = ctx->file;
    // The body runs under the file that owns the alias, not the caller's, provided that file is
    // still valid.
    if (ScriptFile *own = line_owner(def)) {
        if (!script_hooks.scriptfile_is_valid(own))
            return IDF_ERROR;
        file = own;
    }
    const char *d = def->text ? def->text : "";
    d += strspn(d, " ");
    if (!*d)
        return idf_done(&call);
    // Both "alias " and "-l " are optional: "alias -l add return $1" is cut to "add return $1",
    // and the first space then leads to the body "return $1".
    if (strncasecmp(d, "alias ", 6) == 0) {
        d += 6;
        d += strspn(d, " ");
        if (strncasecmp(d, "-l ", 3) == 0)
            d += 3;
        d += strspn(d, " ");
    }
    const char *body = strchr(d, ' ');
    if (!body)
        return idf_done(&call);
    body += strspn(body, " ");
    if (!*body)
        return idf_done(&call);
    // The arguments, each whole, as $1 ... $N.
    TextLine *args = nullptr;
    arg = token->next;
    for (int i = 0; i < count && arg; i++, arg = arg->next) {
        TextLine *h = list_append(args, arg->text ? (const char *)arg->text : "", 0);
        if (!h) {
            // args still points to the list built so far, so a failed append can release it.
            list_free(&args);
            return script_report_command_error(nullptr, nullptr, "command", 2), IDF_ERROR;
        }
        args = h;
    }
    TextLine one{};
    TextLine *lines;
    char *copy = nullptr;
    // There are three shapes. "{ cmd" runs the text after the brace and then the following lines,
    // a lone "{" runs just the following lines, and a plain command is a list of one line.
    if (body[0] == '{' && body[1 + strspn(body + 1, " ")]) {
        copy = strdup(body + 1 + strspn(body + 1, " "));
        one.next = def->next;
        lines = &one;
    } else if (body[0] == '{') {
        lines = def->next;
    } else {
        copy = strdup(body);
        lines = &one;
    }
    if (lines == &one) {
        if (!copy) {
            list_free(&args);
            return script_report_command_error(nullptr, nullptr, "command", 2), IDF_ERROR;
        }
        one.text = copy;
        one.prev = &one;
        line_set_owner(&one, file);
    }
    char statement[BUF_LINE];
    statement[0] = 0;
    ExecArgs a{};
    a.window = ctx->window;
    a.lines = lines;
    a.mode = ctx->event_flag ? 2 : 1;
    a.depth = ctx->depth + 1;
    a.statement = statement;
    a.running_alias = def;
    a.definition = def;
    a.show = ctx->show;
    a.ident_call = 1;
    a.event = ctx->event;
    a.owns_locals = 1;
    a.param_list = args;
    a.file = file;
    a.text_holder = ctx->bang_text;
    a.compare = ctx->compare;
    a.invocation = ctx->invocation;
    a.return_holder = ctx->result;
    a.conn = ctx->conn;
    a.prop = prop;
    // A lone "{" on the last line leaves no lines; the 1 then leads to an empty value.
    int result = lines ? script_exec_lines(&a) : 1;
    // one.text points into copy, so it can be released only after the run.
    free(copy);
    list_free(&args);
    // Result 2 also raises the global halt flag, while 0 is a plain error for this call.
    if (result == 2)
        script_eval_halted = 1;
    if (result == 0 || result == 2)
        return IDF_ERROR;
    if (result == 3)
        buf_copy(value, BUF_LINE, statement);
    else
        value[0] = 0;
    return idf_done(&call);
}
