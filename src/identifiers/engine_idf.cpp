// Identifiers the evaluator answers on the spot from constants, the running script, the
// connection and the program.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "core/desktop.h"
#include "core/resstr.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "identifiers/eval.h"
#include "irc/services.h"
#include "script/errors.h"
#include "script/helpers.h"
#include "script/services.h"
#include "shell/app.h"
#include "shell/window.h"

static const char *boolean(int on)
{
    return on ? "$true" : "$false";
}

// Copies a text: a pointer that may be null reads as empty.
static void put(char *value, const char *text)
{
    buf_copy(value, BUF_LINE, text ? text : "");
}

// "* $name" followed by a message, pending; the evaluation then fails.
static int fail_named(const char *name, int id)
{
    char text[BUF_LINE], msg[BUF_LINE];
    snprintf(text, sizeof text, "* $%.256s", name);
    res_string(id, msg);
    buf_append(text, BUF_LINE, msg);
    script_report_command_error(nullptr, text, nullptr, 6);
    return IDF_ERROR;
}

// The pickers: a word after the identifier gives the start path; $null gives no dialog.
static int picker(EvalContext *ctx, TextLine *token, const char *name, char *value)
{
    char base[BUF_NAME];
    buf_copy(base, BUF_NAME, name);
    if (char *eq = strchr(base, '='))
        *eq = 0;
    TextLine *arg = token->next;
    if (!arg)
        return fail_named(base, STR_ERR_PICKER_PARAMS);
    if (token_state(arg) != TOKEN_EVALUATED)
        return IDF_EVAL_ARGS;
    value[0] = 0;
    if (token_is_null(arg) || !arg->text[0]) {
        ctx->tokens = list_remove(ctx->tokens, arg);
        return IDF_VALUE;
    }
    // The file dialog belongs to the dialogs that are not built yet: no choice is made.
    ctx->tokens = list_remove(ctx->tokens, arg);
    return IDF_VALUE;
}

static int dde_words(EvalContext *ctx, TextLine *token, char *value)
{
    TextLine *a = token->next;
    if (a && a->text && strncasecmp(a->text, "-d", 2) == 0 && token_state(a) == TOKEN_EVALUATED) {
        ctx->tokens = list_remove(ctx->tokens, a);
        return IDF_EVAL_ARGS;
    }
    TextLine *b = a ? a->next : nullptr;
    TextLine *c = b ? b->next : nullptr;
    if (!c) {
        char text[BUF_LINE];
        res_string(STR_ERR_DDE_PARAMS, text);
        script_report_command_error(nullptr, text, nullptr, 6);
        return IDF_ERROR;
    }
    if (token_state(a) != TOKEN_EVALUATED || token_state(b) != TOKEN_EVALUATED || token_state(c) != TOKEN_EVALUATED)
        return IDF_EVAL_ARGS;
    value[0] = 0;  // no DDE client yet: no answer
    ctx->tokens = list_remove(ctx->tokens, a);
    ctx->tokens = list_remove(ctx->tokens, b);
    ctx->tokens = list_remove(ctx->tokens, c);
    return IDF_VALUE;
}

int idf_engine_answer(EvalContext *ctx, TextLine *token, const char *name, char *value)
{
    ServerConnection *c = ctx->conn;
    value[0] = 0;
    struct Fixed { const char *name, *text; };
    static const Fixed fixed[] = {
        {"true", "$true"},     {"false", "$false"},     {"yes", "$yes"},   {"no", "$no"},
        {"ok", "$ok"},         {"cancel", "$cancel"},   {"timeout", "$timeout"}, {"inmode", "$inmode"},
        {"null", ""},          {"beta", ""},            {"bits", "32"},    {"cr", "\r"},
        {"lf", "\n"},          {"crlf", "\r\n"},        {"pi", "3.14159265358979323846"},
    };
    for (const Fixed &f : fixed)
        if (strcasecmp(name, f.name) == 0) {
            put(value, f.text);
            return IDF_VALUE;
        }
    auto is = [&](const char *n) { return strcasecmp(name, n) == 0; };
    if (strncasecmp(name, "dir", 3) == 0 || strncasecmp(name, "file", 4) == 0 || strncasecmp(name, "hfile", 5) == 0 ||
        strncasecmp(name, "sdir", 4) == 0) {
        if (strncasecmp(name, "getdir", 6) != 0)
            return picker(ctx, token, name, value);
    }
    if (is("dde"))
        return dde_words(ctx, token, value);
    if (is("prop")) {
        put(value, ctx->prop);
    } else if (is("result")) {
        put(value, ctx->result ? *ctx->result : nullptr);
    } else if (is("v1") || is("ifmatch")) {
        put(value, ctx->compare && *ctx->compare ? *ctx->compare : nullptr);
    } else if (is("v2") || is("ifmatch2")) {
        if (ctx->compare && *ctx->compare)
            put(value, *ctx->compare + strlen(*ctx->compare) + 1);
    } else if (is("isid")) {
        put(value, boolean(ctx->ident_call));
    } else if (is("show")) {
        put(value, boolean(ctx->show));
    } else if (is("error")) {
        put(value, script_error_text);
    } else if (is("filtered")) {
        snprintf(value, 32, "%d", ctx->filtered ? *ctx->filtered : 0);
    } else if (is("findfilen")) {
        snprintf(value, 32, "%u", (unsigned)(ctx->found_counts & 0xffff));
    } else if (is("finddirn")) {
        snprintf(value, 32, "%u", (unsigned)(ctx->found_counts >> 16));
    } else if (is("readn")) {
        put(value, "0");
    } else if (is("me")) {
        put(value, c->nick_index == 1 ? c->alt_nick : c->nick_index == 2 ? c->third_nick : c->nick);
    } else if (is("mnick")) {
        put(value, c->nick);
    } else if (is("anick")) {
        put(value, c->alt_nick);
    } else if (is("fullname")) {
        put(value, c->full_name);
    } else if (is("email") || is("emailaddr")) {
        put(value, c->email);
    } else if (is("host")) {
        put(value, c->local_host);
    } else if (is("ip")) {
        put(value, c->local_ip_text);
    } else if (is("server")) {
        // Empty while a connection is being made; the last server once it closed.
        if (!c->connecting && !c->retry_pending)
            put(value, c->server_name);
    } else if (is("serverip")) {
        if (c->server_ip != 0xffffffffu && c->server_ip)
            net_format_ipv4((double)c->server_ip, value, 1);
    } else if (is("port")) {
        put(value, c->server_port);
    } else if (is("network")) {
        put(value, c->network[0] ? c->network : c->server_group);
    } else if (is("cid")) {
        snprintf(value, 32, "%d", (int)c->id);
    } else if (is("status")) {
        if (c->closing)
            put(value, "closing");
        else if (!c->connected)
            put(value, c->connecting || c->retry_pending ? "connecting" : "disconnected");
        else if (c->quitting)
            put(value, "disconnecting");
        else
            put(value, c->registration ? "connected" : "loggingon");
    } else if (is("chantypes")) {
        put(value, c->chantypes_text);
    } else if (is("chanmodes")) {
        put(value, c->chanmodes_text);
    } else if (is("prefix")) {
        snprintf(value, BUF_LINE, "%.*s", IRC_PREFIX_MAX, c->prefix_symbols);
    } else if (is("nickmode")) {
        snprintf(value, BUF_LINE, "%.*s", IRC_PREFIX_MAX, c->prefix_modes);
    } else if (is("modespl")) {
        snprintf(value, 32, "%d", (int)c->max_modes);
    } else if (is("usermode")) {
        // Stored as "[+i]": the text between the brackets.
        const char *open = strchr(c->user_modes_text, '[');
        if (open) {
            put(value, open + 1);
            if (char *close = strchr(value, ']'))
                *close = 0;
            // "[+]" is the record's way of saying no modes are set.
            if (!strcmp(value, "+"))
                value[0] = 0;
        }
    } else if (is("away")) {
        put(value, boolean(c->away && c->away_text[0]));
    } else if (is("awaymsg")) {
        if (c->away)
            put(value, c->away_text);
    } else if (is("awaytime")) {
        long long since = c->away_since;
        long long now = (long long)time(nullptr);
        if (c->away && since) {
            if (since > now)
                c->away_since = (int32_t)(since = now);
            snprintf(value, 32, "%lld", now - since);
        } else {
            put(value, "0");
        }
    } else if (is("ial")) {
        put(value, boolean(c->ial_enabled));
    } else if (is("idle")) {
        snprintf(value, 32, "%u", (unsigned)c->idle_seconds);
    } else if (is("online")) {
        snprintf(value, 32, "%u", (unsigned)((c->online_hours * 60 + c->online_minutes) * 60 + c->online_seconds));
    } else if (is("debug")) {
        put(value, c->debug_target);
    } else if (is("wid")) {
        Window *w = win_find_by_hwnd(ctx->window);
        snprintf(value, 32, "%d", w ? w->id : 0);
    } else if (is("ticks")) {
        snprintf(value, 32, "%lld", (long long)time_ticks_ms());
    } else if (is("ctime")) {
        snprintf(value, 32, "%lld", (long long)time(nullptr));
    } else if (is("version")) {
        put(value, app_version_text[0] == 'v' ? app_version_text + 1 : app_version_text);
    } else if (is("menucontext")) {
        put(value, "window");
    } else if (is("ssl")) {
        put(value, boolean(c->ssl && c->ssl_state == 2));
    } else if (is("sslready")) {
        put(value, "$false");
    } else if (is("nick")) {
        // Outside an event: the partner of a DCC chat window, else empty.
    }
    // The rest read records that are not built yet: empty.
    return IDF_VALUE;
}
