// Connection switching in scripts: /scon (by position in the connection list) and /scid (by
// id) switch the running script's connection or run one command in other connections;
// $scon and $scid count connections, give their ids or evaluate in them.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>
#include <vector>

#include "core/resstr.h"
#include "core/text.h"
#include "display/colour.h"
#include "identifiers/handler.h"
#include "identifiers/services.h"
#include "irc/helpers.h"
#include "script/commands.h"
#include "script/helpers.h"
#include "script/records.h"
#include "script/services.h"
#include "script/vars.h"
#include "win/window.h"

namespace {

ServerConnection *scon_by_position(long long n)
{
    ServerConnection *c = conn_list;
    for (long long i = 1; c && i < n; i++)
        c = c->next;
    return c;
}

ServerConnection *scon_by_id(long long id)
{
    if (id <= 0)
        return conn_list;
    return id > INT_MAX ? nullptr : conn_find_by_id((int)id);
}

int scon_count()
{
    int n = 0;
    for (ServerConnection *c = conn_list; c; c = c->next)
        n++;
    return n;
}

// The state filter of -t: 1 connected, 2 not connected, 4 connecting, 8 neither.
int scon_passes(int filter, ServerConnection *conn)
{
    if (!filter)
        return 1;
    int connected = conn->connected != 0;
    int connecting = conn->connecting || conn->retry_pending || conn->connect_timer;
    int state = (connected ? 1 : 2) | (connecting ? 4 : 0) | (!connected && !connecting ? 8 : 0);
    return (filter & state) != 0;
}

void scon_say(CommandContext *cmd, int id, int value)
{
    char text[BUF_LINE];
    snprintf(text, sizeof text, res_string(id, nullptr), value);
    script_print(cmd->window, text, colour_ref(COLOUR_INFO));
}

// Whether a word of data would mean something to the evaluator or the statement splitter.
int scon_word_is_script(const char *w)
{
    return strpbrk(w, "$%[]|{}") || strcmp(w, "#") == 0;
}

// Runs the words from `first` as one command line in the connection and its status window.
// The caller's statement was evaluated already: the words it holds as written and those a
// "$!name" gave are script to run again, in that connection. Every word a value gave is data
// (text another user sent, a variable's value) and reaches the command as it stands, also
// inside a condition: runs of such words go in through local variables of the run, whose
// values are never evaluated or split. Those locals hide any of the caller's of the same
// name for the run only. Without word origins every word but a plain command name is data.
int scon_run(CommandContext *cmd, int first, ServerConnection *conn)
{
    int words = 0;
    while (cmd->words[words])
        words++;
    const unsigned char *origins = cmd->origins && cmd->origin_count == words ? cmd->origins : nullptr;
    char *text = (char *)malloc(BUF_LINE);
    char *data = (char *)malloc(BUF_LINE);
    char *work = (char *)malloc(BUF_LINE + BUF_NAME);
    char *statement = (char *)calloc(1, BUF_LINE);
    TextLine *locals = var_locals_new();
    TextLine *line = nullptr;
    int data_count = 0;
    int ok = text && data && work && statement && locals;
    if (ok) {
        text[0] = data[0] = 0;
        auto flush = [&]() {
            if (!data[0])
                return 1;
            std::string name = "%scon.data." + std::to_string(++data_count);
            if (!var_local_set(cmd->window, name.c_str(), data, work, 0, 0, 0, locals, 1))
                return 0;
            if (text[0])
                line_append(text, " ");
            line_append(text, name.c_str());
            data[0] = 0;
            return 1;
        };
        for (int i = first; ok && i < words; i++) {
            const char *w = cmd->words[i];
            int script = origins ? origins[i] != TOKEN_FROM_VALUE && (origins[i] != TOKEN_FROM_DEFERRED || w[0] == '$')
                                 : i == first && !scon_word_is_script(w);
            // A plain command name stays in sight of the executor's keyword and alias checks.
            if (script) {
                ok = flush();
                if (text[0])
                    line_append(text, " ");
                line_append(text, w);
                continue;
            }
            if (data[0])
                line_append(data, " ");
            line_append(data, w);
        }
        ok = ok && flush() && (line = list_append(nullptr, text, 0)) != nullptr;
    }
    int result;
    if (!ok) {
        result = script_report_command_error(cmd->window, nullptr, cmd->words[0], 2);
        list_free(&locals);
    } else {
        var_locals_shadow(locals, cmd->locals);
        ExecArgs a{};
        a.window = conn->status_window;
        a.lines = line;
        a.mode = cmd->send_class ? 2 : 1;
        a.depth = cmd->depth + 1;
        a.statement = statement;
        a.show = 1;
        a.event = cmd->event;
        a.locals = locals;
        a.file = cmd->file;
        a.invocation = cmd->invocation;
        a.conn = conn;
        a.params = cmd->holders ? cmd->holders->params : nullptr;
        result = script_exec_lines(&a);
        var_locals_unshadow(locals, cmd->locals);
    }
    free(statement);
    free(work);
    free(data);
    free(text);
    list_free(&line);
    return result;
}

}  // namespace

int cmd_scon_scid(CommandContext *cmd)
{
    char **words = cmd->words;
    const int by_id = cmd->selector == 1;
    // The starting pair saved by the first switch lives in the running script.
    ServerConnection *own_saved = nullptr;
    HWND own_saved_window = nullptr;
    ExecArgs *run = cmd->holders;
    ServerConnection **saved = run && run->conn_holder ? run->conn_holder : &own_saved;
    HWND *saved_window = run && run->window_holder ? run->window_holder : &own_saved_window;

    int reset = 0, show = 0, all = 0, filter = 0, at = 1;
    if (words[1] && words[1][0] == '-') {
        for (const char *p = words[1] + 1; *p; p++) {
            switch (*p | 32) {
            case 'r': reset = 1; break;
            case 's': show = 1; break;
            case 'a': all = 1; break;
            case 't': {
                char *end = nullptr;
                long value = strtol(p + 1, &end, 10);
                filter = value < 0 ? 0 : (int)value;
                p = end - 1;
                break;
            }
            default: break;
            }
        }
        at = 2;
    }
    show = show && cmd->show;
    ServerConnection *current = conn_is_valid(cmd->conn) ? cmd->conn : conn_get_current();

    auto restore = [&]() {
        ServerConnection *start = *saved;
        *saved = nullptr;
        HWND window = *saved_window;
        *saved_window = nullptr;
        if (run) {
            run->conn = start;
            run->window = win_find_by_hwnd(window) ? window : start->status_window;
        }
        if (show)
            scon_say(cmd, 4151, start->id);
    };

    if (all) {
        if (!words[at])
            return script_report_command_error(cmd->window, words[0], nullptr, 0);
        int result = 1;
        for (ServerConnection *c = conn_list; c;) {
            // The successor is taken before the run, and held by id: the run may end it.
            int next_id = c->next ? c->next->id : 0;
            result = scon_passes(filter, c) ? scon_run(cmd, at, c) : 1;
            ServerConnection *next = next_id ? scon_by_id(next_id) : nullptr;
            if (!result || !next || next->id != next_id)
                break;
            c = next;
        }
        return result;
    }
    if (reset) {
        int live = *saved && conn_is_valid(*saved);
        if (!words[at]) {
            if (live)
                restore();
            else if (show && conn_is_valid(current))
                scon_say(cmd, 4152, current->id);
            if (!live) {
                *saved = nullptr;
                *saved_window = nullptr;
            }
            return 1;
        }
        ServerConnection *target = live ? *saved : current;
        if (!conn_is_valid(target))
            return 1;
        return scon_passes(filter, target) ? scon_run(cmd, at, target) : 1;
    }
    if (!words[at]) {
        if (show && conn_is_valid(current))
            scon_say(cmd, 4152, current->id);
        return 1;
    }
    long long n = atoll(words[at]);
    ServerConnection *target = by_id ? scon_by_id(n) : scon_by_position(n);
    if (!target) {
        scon_say(cmd, by_id ? 4153 : 4154, (int)n);
        return 0;
    }
    if (words[at + 1])
        return scon_passes(filter, target) ? scon_run(cmd, at + 1, target) : 1;
    if (*saved && conn_is_valid(*saved) && target == *saved) {
        restore();
    } else if (target == current) {
        if (show)
            scon_say(cmd, 4152, current->id);
    } else {
        if (!*saved || !conn_is_valid(*saved)) {
            *saved = current;
            *saved_window = cmd->window;
        }
        if (run) {
            run->conn = target;
            run->window = target->status_window;
        }
        if (show)
            scon_say(cmd, 4155, target->id);
    }
    return 1;
}

int idf_scon_scid(IdfCall *call)
{
    int r = idf_begin(call, 1);
    if (r != 0)
        return r;
    if (idf_arg_count(call) != 1)
        return idf_fail(call, IDF_ERR_INVALID);
    const char *property = idf_property(call);
    if (strchr(property, '(')) {
        char text[BUF_LINE], name[BUF_NAME];
        const char *ident = call->ident && call->ident->text ? call->ident->text : "";
        if (*ident == '$')
            ident++;
        snprintf(name, sizeof name, "%.*s", (int)strcspn(ident, "("), ident);
        snprintf(text, sizeof text, res_string(4156, nullptr), name);
        script_report_command_error(call->window, text, nullptr, 6);
        return IDF_ERROR;
    }
    long long n = atoll(idf_arg_text(call, 0));
    call->value[0] = 0;
    if (n == 0) {
        snprintf(call->value, BUF_LINE, "%d", scon_count());
        return idf_done(call);
    }
    ServerConnection *target = call->selector == 1 ? (n > 0 ? scon_by_id(n) : nullptr) : (n > 0 ? scon_by_position(n) : nullptr);
    if (!target)
        return idf_done(call);
    if (!property[0]) {
        snprintf(call->value, BUF_LINE, "%d", target->id);
        return idf_done(call);
    }
    char *text = (char *)malloc(BUF_LINE);
    if (!text)
        return idf_fail(call, IDF_ERR_MEMORY);
    snprintf(text, BUF_LINE, "$%s", property);
    int depth = call->ctx ? call->ctx->depth + 1 : 1;
    char *result = script_eval_text(target->status_window, text, nullptr, nullptr, 0, depth, call->invocation,
                                    call->file, target);
    buf_copy(call->value, BUF_LINE, result ? result : "");
    free(text);
    return idf_done(call);
}
