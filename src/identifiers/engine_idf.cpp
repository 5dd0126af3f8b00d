// Identifiers the evaluator answers on the spot from constants, the running script, the
// connection and the program.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "core/desktop.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "events/services.h"
#include "net/services.h"
#include "shell/frame.h"
#include "core/resstr.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "core/valuestore.h"
#include "display/editbox.h"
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
    line_copy(value, text ? text : "");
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

int idf_dialogs_refused(EvalContext *ctx)
{
    return ctx->event_flag && ctx->event && script_hooks.event_refuses_dialogs(ctx->event) ? 1 : 0;
}

int idf_refuse_in_event(EvalContext *ctx, const char *name)
{
    if (!idf_dialogs_refused(ctx))
        return 0;
    fail_named(name, STR_ERR_IN_EVENT);
    return 1;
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
    if (idf_refuse_in_event(ctx, base))
        return IDF_ERROR;
    if (token_state(arg) != TOKEN_EVALUATED)
        return IDF_EVAL_ARGS;
    value[0] = 0;
    if (token_is_null(arg) || !arg->text[0]) {
        script_remove_token(&ctx->tokens, arg);
        return IDF_VALUE;
    }
    // The file dialog belongs to the dialogs that are not built yet: no choice is made.
    script_remove_token(&ctx->tokens, arg);
    return IDF_VALUE;
}

static int dde_words(EvalContext *ctx, TextLine *token, char *value)
{
    TextLine *a = token->next;
    if (a && a->text && strncasecmp(a->text, "-d", 2) == 0 && token_state(a) == TOKEN_EVALUATED) {
        script_remove_token(&ctx->tokens, a);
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
    script_remove_token(&ctx->tokens, a);
    script_remove_token(&ctx->tokens, b);
    script_remove_token(&ctx->tokens, c);
    return IDF_VALUE;
}

static const char *engine_switch(OptionKey key)
{
    return boolean(option_get(key) != 0);
}

static void engine_time_format(char *value, const char *format)
{
    char text[BUF_PATH];
    buf_copy(text, BUF_PATH, format);
    time_format((int64_t)time(nullptr), text, 0);
    put(value, text);
}

// The request handling of /creq and /sreq; a stored value it does not know reads as ask.
static const char *engine_request_action(OptionKey key)
{
    int v = option_get(key);
    if (v < 0 || v > 2) {
        option_set(key, 0);
        v = 0;
    }
    return v == 1 ? "auto" : v == 2 ? "ignore" : "ask";
}

// Program-wide state, options, clocks and the event's line. 0 when the name is not one
// of them.
static int idf_engine_program(EvalContext *ctx, const char *name, char *value)
{
    auto is = [&](const char *n) { return strcasecmp(name, n) == 0; };
    struct Switch { const char *name; OptionKey key; };
    static const Switch switches[] = {
        {"aop", OPT_AUTO_OP_ON},       {"auto", OPT_AUTO_OP_ON},     {"avoice", OPT_AUTO_VOICE_ON},
        {"protect", OPT_PROTECT_ON},   {"ignore", OPT_IGNORE_ON},    {"dccignore", OPT_DCC_IGNORE_MODE},
        {"ebeeps", OPT_BEEP_ON},       {"passivedcc", OPT_DCC_FSERVE_SWITCH},
        {"highlight", OPT_HIGHLIGHT_ON},
    };
    for (const Switch &sw : switches)
        if (is(sw.name)) {
            put(value, engine_switch(sw.key));
            return 1;
        }
    struct Bar { const char *name; OptionKey key; };
    static const Bar bars[] = {
        {"menubar", OPT_MENUBAR_SHOWN}, {"switchbar", OPT_SWITCHBAR_SHOWN},
        {"toolbar", OPT_TOOLBAR_SHOWN}, {"treebar", OPT_TREEBAR_SHOWN},
    };
    for (const Bar &b : bars)
        if (is(b.name)) {
            put(value, option_get(b.key) ? "1" : "0");
            return 1;
        }
    if (is("compact")) {
        put(value, settings_compact_mode ? "1" : "0");
    } else if (is("appactive")) {
        put(value, boolean(app_active_hwnd != nullptr));
    } else if (is("appstate")) {
        put(value, desktop_state_name(desktop_window_state(app_frame_hwnd)));
    } else if (is("dbuw") || is("dbuh")) {
        long units = desktop_dialog_base_units();
        double v = is("dbuw") ? (units & 0xffff) / 4.0 : ((units >> 16) & 0xffff) / 8.0;
        snprintf(value, 64, "%f", v);
        num_trim_zeros(value, (int)strlen(value));
    } else if (is("locked")) {
        put(value, boolean(lock_locked_value != 0));
    } else if (is("creq")) {
        put(value, engine_request_action(OPT_DCC_CHAT_REQUESTS));
    } else if (is("sreq")) {
        put(value, engine_request_action(OPT_DCC_SEND_REQUESTS));
    } else if (is("remote")) {
        int sum = (option_get(OPT_CTCPS_ON) ? 1 : 0) + (option_get(OPT_EVENTS_ON) ? 2 : 0) +
                  (option_get(OPT_REMOTE_ON) ? 4 : 0);
        snprintf(value, 32, "%d", sum);
    } else if (is("dlevel")) {
        snprintf(value, 32, "%d", option_get(OPT_DEFAULT_USER_LEVEL));
    } else if (is("comerr")) {
        put(value, "0");  // no COM call has been made
    } else if (is("cmdline")) {
        // At most a line's worth, whatever the command line held.
        buf_copy(value, BUF_LINE, app_cmdline ? app_cmdline : "");
    } else if (is("os")) {
        os_detect_version(value);
    } else if (is("fullscreen")) {
        snprintf(value, 32, "%d", desktop_fullscreen_app());
    } else if (is("gmt")) {
        snprintf(value, 32, "%lld", (long long)time(nullptr) + (long long)time_zone_offset);
    } else if (is("timezone")) {
        snprintf(value, 32, "%ld", time_zone_offset);
    } else if (is("daylight")) {
        put(value, time_zone_daylight ? "3600" : "0");
    } else if (is("time")) {
        engine_time_format(value, "HH:nn:ss");
    } else if (is("timestamp") || is("timestampfmt") || is("logstamp") || is("logstampfmt")) {
        char text[BUF_PATH];
        timestamp_format(text, is("timestamp") ? 1 : is("timestampfmt") ? 0 : is("logstamp") ? 3 : 2);
        put(value, text);
    } else if (is("titlebar")) {
        put(value, settings_app_title);
    } else if (is("ctrlenter")) {
        put(value, boolean(editbox_ctrl_enter));
    } else if (is("inpaste")) {
        put(value, boolean(editbox_in_paste));
    } else if (is("cmdbox")) {
        put(value, boolean(editbox_in_command_box));
    } else if (is("portable")) {
        // -portable, -noreg and the smart-drive switches keep the program off the registry.
        put(value, boolean(store_registry_off));
    } else if (is("rawmsg") || is("stripped")) {
        ServerLine *line = ctx->event_flag && ctx->event ? event_context_line(ctx->event) : nullptr;
        if (is("rawmsg"))
            put(value, line ? line->raw : nullptr);
        else
            snprintf(value, 32, "%d", line ? (int)line->codes_removed : 0);
    } else {
        return 0;
    }
    return 1;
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
            put(value, c->registration & 1 ? "connected" : "loggingon");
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
        put(value, boolean(c->ssl && ssl_library_loaded()));
    } else if (is("sslready")) {
        put(value, boolean(ssl_library_loaded()));
    } else if (is("nick")) {
        // Outside an event: the partner of a DCC chat or file-server window, else empty.
        if (DccChatSession *chat = dcc_chat_find_by_window(ctx->window))
            put(value, chat->nick);
    } else if (!idf_engine_program(ctx, name, value)) {
        // The rest read records that are not built yet: empty.
        value[0] = 0;
    }
    return IDF_VALUE;
}

// '#' in front of an answer that does not already begin with a channel type.
static void engine_channel_prefix(ServerConnection *c, char *value)
{
    const char *types = c && c->chantypes_text[0] ? c->chantypes_text : "#&";
    if (value[0] && strchr(types, value[0]))
        return;
    char text[BUF_LINE];
    text[0] = '#';
    buf_copy(text + 1, BUF_LINE - 1, value);
    buf_copy(value, BUF_LINE, text);
}

int idf_prompt_answer(EvalContext *ctx, TextLine *token, const char *marks, int channel_prefix, char *value)
{
    ServerConnection *c = ctx->conn;
    value[0] = 0;
    const char *m = marks;
    int masked = 0, yes_no = 0, channel = 0, number = 0;
    if (*m == '*') {
        masked = 1;
        m++;
    }
    if (*m == '!') {
        yes_no = 1;
        masked = 0;
        m++;
    }
    const char *types = c && c->chantypes_text[0] ? c->chantypes_text : "#&";
    if (*m && *m != '=' && strchr(types, *m)) {
        channel = 1;
        m++;
    } else if (isdigit((unsigned char)*m)) {
        while (isdigit((unsigned char)*m)) {
            number = number < 100000 ? number * 10 + (*m - '0') : number;
            m++;
        }
    }
    char prompt[BUF_LINE];
    prompt[0] = 0;
    int has_prompt = 0;
    if (*m == '=') {
        int r = script_take_quoted_param(&ctx->tokens, token, prompt, 1);
        if (r == 0) {
            // The closing quote never came.
            script_report_command_error(nullptr, nullptr, "$?", 3);
            return IDF_ERROR;
        }
        if (r == 2)
            return IDF_EVAL_ARGS;
        has_prompt = 1;
    }
    if (channel) {
        Window *w = win_find_by_hwnd(ctx->window);
        if (w && w->kind == WIN_KIND_CHANNEL) {
            put(value, w->name);
            return IDF_VALUE;
        }
        if (!has_prompt)
            res_string(STR_PROMPT_CHANNEL, prompt);
    } else if (number > 0 && number < ctx->word_count && ctx->words && ctx->words[number]) {
        put(value, ctx->words[number]);
        if (channel_prefix)
            engine_channel_prefix(c, value);
        return IDF_VALUE;
    }
    if (idf_dialogs_refused(ctx)) {
        char text[BUF_LINE];
        res_string(STR_ERR_PROMPT_IN_EVENT, text);
        script_report_command_error(nullptr, text, nullptr, 6);
        return IDF_ERROR;
    }
    char answer[BUF_LINE];
    answer[0] = 0;
    // Button sets of the ask box: 0 OK/Cancel with a plain edit box, 2 with a masked one,
    // 4 Yes/No without one.
    int r = script_hooks.ask(ctx->window, "", prompt, yes_no ? nullptr : answer, yes_no ? 4 : masked ? 2 : 0,
                             yes_no ? 2 : 0, 0, 0, 0, 0);
    if (r == -1)
        return IDF_ERROR;
    if (r == 1) {
        if (yes_no) {
            put(value, "$true");
        } else {
            put(value, answer);
            if (channel_prefix && value[0])
                engine_channel_prefix(ctx->conn, value);
        }
    } else if (r == 0 && yes_no) {
        put(value, "$false");
    }
    return IDF_VALUE;
}
