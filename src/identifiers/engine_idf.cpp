// Identifiers the evaluator answers on the spot from constants, the running script, the
// connection and the program.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "win/desktop.h"
#include "core/options.h"
#include "core/process.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "events/event.h"
#include "events/services.h"
#include "extensions/com.h"
#include "extensions/filter.h"
#include "extensions/services.h"
#include "extensions/textfiles.h"
#include "media/services.h"
#include "app/services.h"
#include "net/services.h"
#include "app/frame.h"
#include "core/resstr.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "core/valuestore.h"
#include "dialogs/services.h"
#include "display/editbox.h"
#include "identifiers/eval.h"
#include "irc/services.h"
#include "script/errors.h"
#include "script/helpers.h"
#include "script/services.h"
#include "win/window.h"

// Answers identifiers from constants, the running script, its connection and program state, mostly
// through a static table that pairs a row name with a small function. A caller finds a function by
// name, then runs it with the evaluation context, the current token, the name and a buffer of at
// least line size that receives the text. An answer reports IDF_VALUE when the buffer holds the
// result, IDF_EVAL_ARGS when a word it needs is not evaluated yet, or IDF_ERROR after a failure
// has been reported. The pickers and the DDE client take the words after the identifier out of the
// context's token list. The prompt identifier is answered separately from the table, by a function
// that parses its marks and asks only when no value is at hand.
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
    // The name is cut at 256 characters so that the message still has room behind it. The message
    // is appended with no separator: for "sdir" the text begins "* $sdir" and the resource string
    // follows at once.
    snprintf(text, sizeof text, "* $%.256s", name);
    res_string(id, msg);
    buf_append(text, BUF_LINE, msg);
    script_report_command_error(nullptr, text, nullptr, 6);
    return IDF_ERROR;
}

// Returns 1 only when the context runs in an event and the script hook refuses dialogs for that
// event. Outside an event the hook is not called, because ctx->event is used only while event_flag
// is set too.
int idf_dialogs_refused(EvalContext *ctx)
{
    return ctx->event_flag && ctx->event && script_hooks.event_refuses_dialogs(ctx->event) ? 1 : 0;
}

// A return of 1 means the error has already been reported under this name, so the caller only has
// to return IDF_ERROR and must not report again.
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
    // The rows "dir" and "dir=" share this function; cutting at the equals sign leaves the bare
    // name that the error messages and the comparisons with "sdir", "dir" and "hfile" below rely
    // on.
    if (char *eq = strchr(base, '='))
        *eq = 0;
    TextLine *arg = token->next;
    if (!arg)
        return fail_named(base, STR_ERR_PICKER_PARAMS);
    if (idf_refuse_in_event(ctx, base))
        return IDF_ERROR;
    // A quoted title may span words: the start path is the word after its closing quote.
    const char *full = token->text && strchr(token->text, '=') ? token->text : name;
    const char *eq = strchr(full, '=');
    char title[BUF_LINE] = "";
    if (eq)
        buf_copy(title, BUF_LINE, eq + 1);
    int words = 0;
    // A title that opens with a quote but does not close it in the same word continues in the
    // following tokens. The length test covers a lone quote, which would otherwise count as its
    // own closing quote. With "Pick a folder" the title starts as "Pick, and the two tokens a and
    // folder" are still to be joined.
    if (title[0] == '"' && (strlen(title) < 2 || title[strlen(title) - 1] != '"')) {
        for (TextLine *t = arg; t; t = t->next) {
            // This first pass only counts, so no title word is removed while a later one still
            // awaits evaluation.
            if (token_state(t) != TOKEN_EVALUATED)
                return IDF_EVAL_ARGS;
            words++;
            const char *text = t->text ? t->text : "";
            if (*text && text[strlen(text) - 1] == '"')
                break;
        }
        // Second pass: joins the counted words with single spaces and removes them. The next
        // pointer is read before the removal because the token must not be used afterwards. If no
        // closing quote was found, each remaining token was counted and goes into the title, which
        // leaves no start path and ends in the parameter error below.
        for (TextLine *t = arg; words > 0 && t; words--) {
            TextLine *next = t->next;
            buf_append(title, BUF_LINE, " ");
            buf_append(title, BUF_LINE, t->text ? t->text : "");
            script_remove_token(&ctx->tokens, t);
            t = next;
        }
        arg = token->next;
        if (!arg)
            return fail_named(base, STR_ERR_PICKER_PARAMS);
    }
    if (token_state(arg) != TOKEN_EVALUATED)
        return IDF_EVAL_ARGS;
    value[0] = 0;
    // The value is already empty here, so $null as the start path succeeds with an empty answer
    // and no dialog is opened.
    if (token_is_null(arg)) {
        script_remove_token(&ctx->tokens, arg);
        return IDF_VALUE;
    }
    text_unquote(title);
    const int folder_kind = !strcasecmp(base, "sdir");
    // Tested after unquoting, so a title given as an empty pair of quotes also gets the default
    // text, just as a missing one does.
    if (!title[0])
        res_string(folder_kind ? 5102 : 5101, title);
    char start[BUF_PATH];
    if (arg->text && arg->text[0]) {
        buf_copy(start, BUF_PATH, arg->text);
        text_unquote(start);
    } else {
        // The pattern is added without a separator, so settings_folder has to end in a backslash
        // for the split below to part the folder from "*.*".
        snprintf(start, sizeof start, "%s*.*", settings_folder);
    }
    script_remove_token(&ctx->tokens, arg);
    const char *slash = strrchr(start, '\\');
    if (slash) {
        snprintf(dlg_file_folder, BUF_PATH, "%.*s", (int)(slash - start + 1), start);
        buf_copy(dlg_file_name, BUF_PATH, slash + 1);
    } else {
        dlg_file_folder[0] = 0;
        buf_copy(dlg_file_name, BUF_PATH, start);
    }
    // sdir is 0, dir 1, hfile 5 and file 4, and the dialog receives that number plus 10. Only kind
    // 0 is tested again later, where it keeps the file name out of the result.
    const int kind = folder_kind ? 0 : !strcasecmp(base, "dir") ? 1 : !strcasecmp(base, "hfile") ? 5 : 4;
    // A result of zero or less leaves the value empty, and the identifier still counts as
    // answered, so a script sees an empty text and not an error.
    if (dlg_choose_file(nullptr, 10 + kind, title, nullptr, 4) <= 0)
        return IDF_VALUE;
    // Folder and name are joined as they are, with no backslash put between them.
    buf_copy(value, BUF_LINE, dlg_file_folder);
    if (kind)
        buf_append(value, BUF_LINE, dlg_file_name);
    return IDF_VALUE;
}

// Takes three words after the identifier, runs one DDE transaction with them and answers with the
// reply text. The words are removed only after the transaction, since it reads their texts
// directly.
static int dde_words(EvalContext *ctx, TextLine *token, char *value)
{
    TextLine *a = token->next;
    // Matches on the first two characters in either case, so -D or -dx is taken as well. The word
    // is dropped and the call ends without a transaction; the three words are only looked at in a
    // call that does not start with such a word.
    if (a && a->text && strncasecmp(a->text, "-d", 2) == 0 && token_state(a) == TOKEN_EVALUATED) {
        script_remove_token(&ctx->tokens, a);
        return IDF_EVAL_ARGS;
    }
    TextLine *b = a ? a->next : nullptr;
    TextLine *c = b ? b->next : nullptr;
    // Each pointer is null when the one before it is, so testing the third is enough to know that
    // at least three words are there.
    if (!c) {
        char text[BUF_LINE];
        res_string(STR_ERR_DDE_PARAMS, text);
        script_report_command_error(nullptr, text, nullptr, 6);
        return IDF_ERROR;
    }
    // All three are checked before the transaction, because it reaches another program and must
    // not run with a word that is still unevaluated.
    if (token_state(a) != TOKEN_EVALUATED || token_state(b) != TOKEN_EVALUATED || token_state(c) != TOKEN_EVALUATED)
        return IDF_EVAL_ARGS;
    char reply[BUF_LINE];
    // Starts empty so that a transaction which writes no reply yields an empty value and not
    // leftover stack bytes.
    reply[0] = 0;
    value[0] = 0;
    dde_client_transaction(a->text ? a->text : "", b->text ? b->text : "", c->text ? c->text : "", reply, 3, 1000);
    buf_copy(value, BUF_LINE, reply);
    script_remove_token(&ctx->tokens, a);
    script_remove_token(&ctx->tokens, b);
    script_remove_token(&ctx->tokens, c);
    return IDF_VALUE;
}

static const char *engine_switch(OptionKey key)
{
    return boolean(option_get(key) != 0);
}

// The local buffer carries the pattern in and the formatted time out. Callers pass string
// literals, which must not be written to, hence the copy.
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
    // Reading can change the setting: a stored 7, for example, is written back as 0 and answered
    // as "ask". Valid values are 0 for ask, 1 for auto and 2 for ignore.
    int v = option_get(key);
    if (v < 0 || v > 2) {
        option_set(key, 0);
        v = 0;
    }
    return v == 1 ? "auto" : v == 2 ? "ignore" : "ask";
}

// The connection's user modes, stored as "[+i]": the text between the brackets.
static void engine_user_modes(ServerConnection *c, char *value)
{
    // Without an opening bracket the function returns and leaves value as the caller passed it.
    const char *open = strchr(c->user_modes_text, '[');
    if (!open)
        return;
    put(value, open + 1);
    // The bracket is cut in the copy, so the connection's own text stays whole: "[+i]" becomes
    // "+i]" and then "+i".
    if (char *close = strchr(value, ']'))
        *close = 0;
    // "[+]" is the record's way of saying no modes are set.
    if (!strcmp(value, "+"))
        value[0] = 0;
}

static void engine_away_time(ServerConnection *c, char *value)
{
    long long since = c->away_since;
    long long now = (long long)time(nullptr);
    if (c->away && since) {
        // A start time in the future, as after the clock was set back, is pulled to the present
        // and stored. With a start of 1000 and a clock at 940 the answer is 0, and a call 60
        // seconds later gives 60 instead of a negative number.
        if (since > now)
            c->away_since = (int32_t)(since = now);
        snprintf(value, 32, "%lld", now - since);
    } else {
        put(value, "0");
    }
}

static void engine_dialog_unit(char *value, int vertical)
{
    long units = desktop_dialog_base_units();
    // The low word holds the horizontal base unit, divided by 4, and the high word the vertical
    // one, divided by 8. A low word of 6 gives 1.5, which prints as 1.500000 before the trailing
    // zeros are trimmed.
    double v = !vertical ? (units & 0xffff) / 4.0 : ((units >> 16) & 0xffff) / 8.0;
    snprintf(value, 64, "%f", v);
    num_trim_zeros(value, (int)strlen(value));
}

// The table passes 1 and 3 for timestamp and logstamp, and 0 and 2 for the matching rows whose
// names end in fmt.
static void engine_stamp(char *value, int type)
{
    char text[BUF_PATH];
    timestamp_format(text, type);
    put(value, text);
}

// Skips leading spaces and copies up to the next space, so "  nicklist extra" gives "nicklist". A
// null or blank text gives an empty value, and the length is capped before the copy so that the
// terminator is written within the limit.
static void engine_first_word(const char *text, char *value)
{
    text = text ? text : "";
    while (*text == ' ')
        text++;
    size_t n = strcspn(text, " ");
    if (n > (size_t)BUF_LINE_CAP)
        n = BUF_LINE_CAP;
    memcpy(value, text, n);
    value[n] = 0;
}

// Returns null outside an event, so callers must test the line before reading it; the rawmsg row
// then answers with an empty text and the stripped row with 0.
static ServerLine *engine_event_line(EvalContext *ctx)
{
    return ctx->event_flag && ctx->event ? event_context_line(ctx->event) : nullptr;
}

// Each engine row's answer. A row of the identifier table marked as answered by the
// evaluator is bound to the answer of its name once (idf_engine_bind); a row with no answer
// here, or an answer with no row, is a fault the identifier tests name.
#define ENGINE(body)                                                                                         \
    []([[maybe_unused]] EvalContext *ctx, [[maybe_unused]] TextLine *token, [[maybe_unused]] const char *name, \
       [[maybe_unused]] char *value) -> int {                                                                \
        [[maybe_unused]] ServerConnection *c = ctx->conn;                                                    \
        body;                                                                                                \
        return IDF_VALUE;                                                                                    \
    }
// ENGINE turns statements into a function that captures nothing, so a body works only with its
// four arguments, c and program-wide state. It takes a single macro argument: a comma outside
// parentheses in a body would split it and fail to compile. c is ctx->conn untested, so rows that
// read through it need a context with a connection.
#define ENGINE_TEXT(text) ENGINE(put(value, text))
#define ENGINE_SWITCH(key) ENGINE(put(value, engine_switch(key)))
// The bar rows answer "1" or "0", unlike the switch rows, which answer $true or $false.
#define ENGINE_BAR(key) ENGINE(put(value, option_get(key) ? "1" : "0"))

// Rows that write only under a condition, such as server, awaymsg, nick and v2, leave value
// untouched otherwise, so they read as empty only if the caller cleared it first. v2 expects two
// strings back to back in the compare buffer and reads just past the first one's terminator.
// found_counts packs two counts: 0x00030005 gives 5 for findfilen and 3 for finddirn. remote adds
// 1, 2 and 4 for its three options, so the first and last alone give 5. online is in seconds: 1
// hour, 2 minutes and 3 seconds give 3723.
static const IdfEngineRow engine_rows[] = {
    // Constants.
    {"true", ENGINE_TEXT("$true")},
    {"false", ENGINE_TEXT("$false")},
    {"yes", ENGINE_TEXT("$yes")},
    {"no", ENGINE_TEXT("$no")},
    {"ok", ENGINE_TEXT("$ok")},
    {"cancel", ENGINE_TEXT("$cancel")},
    {"timeout", ENGINE_TEXT("$timeout")},
    {"inmode", ENGINE_TEXT("$inmode")},
    {"null", ENGINE_TEXT("")},
    {"beta", ENGINE_TEXT("")},
    {"bits", ENGINE_TEXT("32")},
    {"cr", ENGINE_TEXT("\r")},
    {"lf", ENGINE_TEXT("\n")},
    {"crlf", ENGINE_TEXT("\r\n")},
    {"pi", ENGINE_TEXT("3.14159265358979323846")},
    // The pickers and the DDE client.
    {"dir", [](EvalContext *ctx, TextLine *token, const char *name, char *value) { return picker(ctx, token, name, value); }},
    {"dir=", [](EvalContext *ctx, TextLine *token, const char *name, char *value) { return picker(ctx, token, name, value); }},
    {"file", [](EvalContext *ctx, TextLine *token, const char *name, char *value) { return picker(ctx, token, name, value); }},
    {"file=", [](EvalContext *ctx, TextLine *token, const char *name, char *value) { return picker(ctx, token, name, value); }},
    {"hfile", [](EvalContext *ctx, TextLine *token, const char *name, char *value) { return picker(ctx, token, name, value); }},
    {"hfile=", [](EvalContext *ctx, TextLine *token, const char *name, char *value) { return picker(ctx, token, name, value); }},
    {"sdir", [](EvalContext *ctx, TextLine *token, const char *name, char *value) { return picker(ctx, token, name, value); }},
    {"sdir=", [](EvalContext *ctx, TextLine *token, const char *name, char *value) { return picker(ctx, token, name, value); }},
    {"dde", [](EvalContext *ctx, TextLine *token, const char *, char *value) { return dde_words(ctx, token, value); }},
    // The running script.
    {"prop", ENGINE(put(value, ctx->prop))},
    {"result", ENGINE(put(value, ctx->result ? *ctx->result : nullptr))},
    {"v1", ENGINE(put(value, ctx->compare && *ctx->compare ? *ctx->compare : nullptr))},
    {"ifmatch", ENGINE(put(value, ctx->compare && *ctx->compare ? *ctx->compare : nullptr))},
    {"v2", ENGINE(if (ctx->compare && *ctx->compare) put(value, *ctx->compare + strlen(*ctx->compare) + 1))},
    {"ifmatch2", ENGINE(if (ctx->compare && *ctx->compare) put(value, *ctx->compare + strlen(*ctx->compare) + 1))},
    {"isid", ENGINE(put(value, boolean(ctx->ident_call)))},
    {"show", ENGINE(put(value, boolean(ctx->show)))},
    {"error", ENGINE(put(value, script_error_text))},
    {"filtered", ENGINE(snprintf(value, 32, "%d", filter_count))},
    {"findfilen", ENGINE(snprintf(value, 32, "%u", (unsigned)(ctx->found_counts & 0xffff)))},
    {"finddirn", ENGINE(snprintf(value, 32, "%u", (unsigned)(ctx->found_counts >> 16)))},
    {"readn", ENGINE(snprintf(value, 32, "%lld", read_last_line))},
    {"comerr", ENGINE(snprintf(value, 32, "%d", com_last_error))},
    // The connection.
    {"me", ENGINE(put(value, c->nick_index == 1 ? c->alt_nick : c->nick_index == 2 ? c->third_nick : c->nick))},
    {"mnick", ENGINE(put(value, c->nick))},
    {"anick", ENGINE(put(value, c->alt_nick))},
    {"fullname", ENGINE(put(value, c->full_name))},
    {"email", ENGINE(put(value, c->email))},
    {"emailaddr", ENGINE(put(value, c->email))},
    {"host", ENGINE(put(value, c->local_host))},
    {"ip", ENGINE(put(value, c->local_ip_text))},
    // Empty while a connection is being made; the last server once it closed.
    {"server", ENGINE(if (!c->connecting && !c->retry_pending) put(value, c->server_name))},
    {"serverip", ENGINE(if (c->server_ip != 0xffffffffu && c->server_ip) net_format_ipv4((double)c->server_ip, value, 1))},
    {"port", ENGINE(put(value, c->server_port))},
    {"network", ENGINE(put(value, c->network[0] ? c->network : c->server_group))},
    {"cid", ENGINE(snprintf(value, 32, "%d", (int)c->id))},
    {"status", ENGINE(put(value, c->closing ? "closing"
                                 : !c->connected ? (c->connecting || c->retry_pending ? "connecting" : "disconnected")
                                 : c->quitting ? "disconnecting"
                                 : c->registration & 1 ? "connected" : "loggingon"))},
    {"chantypes", ENGINE(put(value, c->chantypes_text))},
    {"chanmodes", ENGINE(put(value, c->chanmodes_text))},
    {"prefix", ENGINE(snprintf(value, BUF_LINE, "%.*s", IRC_PREFIX_MAX, c->prefix_symbols))},
    {"nickmode", ENGINE(snprintf(value, BUF_LINE, "%.*s", IRC_PREFIX_MAX, c->prefix_modes))},
    {"modespl", ENGINE(snprintf(value, 32, "%d", (int)c->max_modes))},
    {"usermode", ENGINE(engine_user_modes(c, value))},
    {"away", ENGINE(put(value, boolean(c->away && c->away_text[0])))},
    {"awaymsg", ENGINE(if (c->away) put(value, c->away_text))},
    {"awaytime", ENGINE(engine_away_time(c, value))},
    {"ial", ENGINE(put(value, boolean(c->ial_enabled)))},
    {"idle", ENGINE(snprintf(value, 32, "%u", (unsigned)c->idle_seconds))},
    {"online", ENGINE(snprintf(value, 32, "%u",
                               (unsigned)((c->online_hours * 60 + c->online_minutes) * 60 + c->online_seconds)))},
    {"debug", ENGINE(put(value, c->debug_target))},
    {"ssl", ENGINE(put(value, boolean(c->ssl && ssl_library_loaded())))},
    {"sslready", ENGINE(put(value, boolean(ssl_library_loaded())))},
    // In a PLAYEND event the finished job's target, else the current job's.
    {"pnick", ENGINE(if (ctx->event_flag && ctx->event && ctx->event->number == 49) put(value, ctx->event->second_text);
                     else put(value, play_current_target(c)))},
    // Outside an event: the partner of a DCC chat or file-server window, else empty.
    {"nick", ENGINE(if (DccChatSession *chat = dcc_chat_find_by_window(ctx->window)) put(value, chat->nick))},
    // Windows, menus and the program.
    {"wid", ENGINE(Window *w = win_find_by_hwnd(ctx->window); snprintf(value, 32, "%d", w ? w->id : 0))},
    {"cmdbox", ENGINE(put(value, boolean(editbox_in_command_box)))},
    {"appactive", ENGINE(put(value, boolean(app_active_hwnd != nullptr)))},
    {"appstate", ENGINE(put(value, desktop_state_name(desktop_window_state(app_frame_hwnd))))},
    {"menubar", ENGINE_BAR(OPT_MENUBAR_SHOWN)},
    {"switchbar", ENGINE_BAR(OPT_SWITCHBAR_SHOWN)},
    {"toolbar", ENGINE_BAR(OPT_TOOLBAR_SHOWN)},
    {"treebar", ENGINE_BAR(OPT_TREEBAR_SHOWN)},
    {"compact", ENGINE(put(value, settings_compact_mode ? "1" : "0"))},
    {"menu", ENGINE(put(value, popup_state_name()))},
    {"menutype", ENGINE(engine_first_word(popup_state_menu_text(), value))},
    {"menucontext", ENGINE(put(value, "window"))},
    {"titlebar", ENGINE(put(value, settings_app_title))},
    // At most a line's worth, whatever the command line held.
    {"cmdline", ENGINE(buf_copy(value, BUF_LINE, app_cmdline ? app_cmdline : ""))},
    {"version", ENGINE(put(value, app_version_text[0] == 'v' ? app_version_text + 1 : app_version_text))},
    {"os", ENGINE(os_detect_version(value))},
    {"fullscreen", ENGINE(snprintf(value, 32, "%d", desktop_fullscreen_app()))},
    {"dbuw", ENGINE(engine_dialog_unit(value, 0))},
    {"dbuh", ENGINE(engine_dialog_unit(value, 1))},
    {"ticks", ENGINE(snprintf(value, 32, "%lld", (long long)time_ticks_ms()))},
    {"ctime", ENGINE(snprintf(value, 32, "%lld", (long long)time(nullptr)))},
    {"gmt", ENGINE(snprintf(value, 32, "%lld", (long long)time(nullptr) + (long long)time_zone_offset))},
    {"timezone", ENGINE(snprintf(value, 32, "%ld", time_zone_offset))},
    {"daylight", ENGINE(put(value, time_zone_daylight ? "3600" : "0"))},
    {"time", ENGINE(engine_time_format(value, "HH:nn:ss"))},
    {"timestamp", ENGINE(engine_stamp(value, 1))},
    {"timestampfmt", ENGINE(engine_stamp(value, 0))},
    {"logstamp", ENGINE(engine_stamp(value, 3))},
    {"logstampfmt", ENGINE(engine_stamp(value, 2))},
    // Options.
    {"aop", ENGINE_SWITCH(OPT_AUTO_OP_ON)},
    {"auto", ENGINE_SWITCH(OPT_AUTO_OP_ON)},
    {"avoice", ENGINE_SWITCH(OPT_AUTO_VOICE_ON)},
    {"protect", ENGINE_SWITCH(OPT_PROTECT_ON)},
    {"ignore", ENGINE_SWITCH(OPT_IGNORE_ON)},
    {"dccignore", ENGINE_SWITCH(OPT_DCC_IGNORE_OPTION)},
    {"ebeeps", ENGINE_SWITCH(OPT_BEEP_ON)},
    {"passivedcc", ENGINE_SWITCH(OPT_DCC_PASSIVE)},
    {"highlight", ENGINE_SWITCH(OPT_HIGHLIGHT_ON)},
    {"tips", ENGINE(put(value, boolean(win_get_tips_option(nullptr) != 0)))},
    {"ctrlenter", ENGINE(put(value, boolean(editbox_ctrl_enter)))},
    {"inpaste", ENGINE(put(value, boolean(editbox_in_paste)))},
    {"locked", ENGINE(put(value, boolean(lock_locked_value[0] != 0)))},
    // -portable, -noreg and the smart-drive switches keep the program off the registry.
    {"portable", ENGINE(put(value, boolean(store_registry_off)))},
    {"creq", ENGINE(put(value, engine_request_action(OPT_DCC_CHAT_REQUESTS)))},
    {"sreq", ENGINE(put(value, engine_request_action(OPT_DCC_SEND_REQUESTS)))},
    {"remote", ENGINE(snprintf(value, 32, "%d",
                               (option_get(OPT_CTCPS_ON) ? 1 : 0) + (option_get(OPT_EVENTS_ON) ? 2 : 0) +
                                   (option_get(OPT_REMOTE_ON) ? 4 : 0)))},
    {"dlevel", ENGINE(snprintf(value, 32, "%d", option_get(OPT_DEFAULT_USER_LEVEL)))},
    {"dccport", ENGINE(snprintf(value, 32, "%d", dcc_server_port_setting()))},
    {"ddename", ENGINE(put(value, dde_service_name()))},
    // The event's line.
    {"rawmsg", ENGINE(ServerLine *line = engine_event_line(ctx); put(value, line ? line->raw : nullptr))},
    {"stripped", ENGINE(ServerLine *line = engine_event_line(ctx);
                        snprintf(value, 32, "%d", line ? (int)line->codes_removed : 0))},
};

#undef ENGINE_BAR
#undef ENGINE_SWITCH
#undef ENGINE_TEXT
#undef ENGINE

// Hands out the static table itself along with its length, taken from the array so that it follows
// added rows. The caller must not free it.
const IdfEngineRow *idf_engine_rows(int *count)
{
    *count = (int)(sizeof engine_rows / sizeof engine_rows[0]);
    return engine_rows;
}

// Compares whole names regardless of case and returns the first match, so "DIR" finds "dir" while
// "dir=" needs its own row. An unknown name gives null, which the caller has to test before
// calling the answer.
IdfEngineAnswer idf_engine_find(const char *row_name)
{
    for (const IdfEngineRow &r : engine_rows)
        if (strcasecmp(r.name, row_name) == 0)
            return r.answer;
    return nullptr;
}

// '#' in front of an answer that does not already begin with a channel type.
static void engine_channel_prefix(ServerConnection *c, char *value)
{
    const char *types = c && c->chantypes_text[0] ? c->chantypes_text : "#&";
    // The value[0] test matters because strchr also finds the terminator: without it an empty
    // value would count as prefixed. As written, an empty value becomes "#", so a caller that
    // wants it to stay empty must check first.
    if (value[0] && strchr(types, value[0]))
        return;
    // Built in a separate buffer because value is both source and target. The copy is one byte
    // shorter to make room for the sign: "help" becomes "#help", while "&local" has already
    // returned unchanged if & is a channel type.
    char text[BUF_LINE];
    text[0] = '#';
    buf_copy(text + 1, BUF_LINE - 1, value);
    buf_copy(value, BUF_LINE, text);
}

// Reads the marks in a fixed order: an optional *, an optional !, then either a channel type or
// digits, then = when a prompt text follows. A channel window or an existing script word answers
// at once; otherwise the user is asked. For marks 3= the third word is used if there is one, and
// the prompt is shown only if there is not.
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
        // A Yes/No box has no edit field to mask, so ! overrides a preceding *.
        masked = 0;
        m++;
    }
    const char *types = c && c->chantypes_text[0] ? c->chantypes_text : "#&";
    // The end of the marks is excluded first because strchr would match the terminator, and = is
    // excluded so that it still introduces the prompt even if the server lists it as a channel
    // type.
    if (*m && *m != '=' && strchr(types, *m)) {
        channel = 1;
        m++;
    } else if (isdigit((unsigned char)*m)) {
        while (isdigit((unsigned char)*m)) {
            // Stops adding digits once the number reaches 100000, which keeps it below a million
            // and free of overflow, while the loop still consumes the rest: 12345678 ends as
            // 123456.
            number = number < 100000 ? number * 10 + (*m - '0') : number;
            m++;
        }
    }
    char prompt[BUF_LINE];
    prompt[0] = 0;
    int has_prompt = 0;
    if (*m == '=') {
        // Done before the channel and word shortcuts, so an unclosed quote is reported even when
        // no box would be needed.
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
        // In a channel window the window's name is the answer. Elsewhere, or when the window is
        // gone, the user is asked, with the stock prompt if the script gave none.
        Window *w = win_find_by_hwnd(ctx->window);
        if (w && w->kind == WIN_KIND_CHANNEL) {
            put(value, w->name);
            return IDF_VALUE;
        }
        if (!has_prompt)
            res_string(STR_PROMPT_CHANNEL, prompt);
    } else if (number > 0 && number < ctx->word_count && ctx->words && ctx->words[number]) {
        // Only numbers from 1 up to word_count - 1 with a filled slot get here. With a word_count
        // of 4, 1 to 3 can be answered directly, while 0 or 4 falls through to the box.
        put(value, ctx->words[number]);
        if (channel_prefix)
            engine_channel_prefix(c, value);
        return IDF_VALUE;
    }
    // Checked only now, so a prompt that the window name or a script word can answer still works
    // in an event that refuses dialogs.
    if (idf_dialogs_refused(ctx)) {
        char text[BUF_LINE];
        res_string(STR_ERR_PROMPT_IN_EVENT, text);
        script_report_command_error(nullptr, text, nullptr, 6);
        return IDF_ERROR;
    }
    char answer[BUF_LINE];
    // Confirming without typing has to give an empty answer, so the buffer is cleared before the
    // box gets it.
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
            // The emptiness test keeps a blank answer blank; the prefix function would turn it
            // into "#".
            if (channel_prefix && value[0])
                engine_channel_prefix(ctx->conn, value);
        }
    } else if (r == 0 && yes_no) {
        // Only a result of 0 from a Yes/No box becomes $false. Other outcomes, such as a cancelled
        // text prompt, keep the value empty, as it was set at the start, and still count as
        // answered.
        put(value, "$false");
    }
    return IDF_VALUE;
}
