// Event firing: builds the context of one event, walks the event's index list one file at
// a time, matches levels and fields, and runs at most one line per file.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <unordered_set>

#include "core/match.h"
#include "core/options.h"
#include "core/process.h"
#include "core/trace.h"
#include "dialogs/services.h"
#include "events/event.h"
#include "events/scripts.h"
#include "extensions/services.h"
#include "identifiers/regex.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "net/dns.h"
#include "net/services.h"
#include "script/services.h"
#include "script/vars.h"
#include "win/window.h"

// --- Trace and test priming ---------------------------------------------------------------

// -1 until the environment was read: the trace costs one test per firing while off.
static int ef_trace = -1;

// Setting the flag either way also keeps ef_trace_on from reading the environment later, because
// that happens only while the flag is still negative.
void event_trace_set(int on)
{
    ef_trace = on ? 1 : 0;
}

static int ef_trace_on()
{
    // The environment is read once and the answer kept, so changing the variable in a running
    // process has no effect. Unset, empty and "0" all mean off.
    if (ef_trace < 0) {
        const char *env = std::getenv("QUIB_EVENT_TRACE");
        ef_trace = env && *env && strcmp(env, "0") != 0;
    }
    return ef_trace;
}

// Writes one note per firing, a second one when phase is 1, and a third holding the name, a tab
// and the text when the caller handed a text over. A null name is written as an empty string.
static void ef_trace_firing(const char *name, int phase, const EventExtra *extra)
{
    trace_note("event_fire", name ? name : "");
    if (phase == 1)
        trace_note("event_fire_pre", name ? name : "");
    if (extra && extra->text) {
        std::string detail = name ? name : "";
        detail += '\t';
        detail += extra->text;
        trace_note("event_fire_text", detail.c_str());
    }
}

// When set and answering non-zero for a name, event_fire reports the event as halted and returns 0
// before it looks at the connection, the switches or the lists.
int (*event_test_halt)(const char *name) = nullptr;

// Zero makes event_dispatch read every TEXT, ACTION and NOTICE line in full instead of passing
// over lines by their stored match text, so both ways can be compared for equal results.
int event_quick_match = 1;

// --- Small helpers ------------------------------------------------------------------------

static const char *ef_param(const ServerLine *line, int n)
{
    if (!line)
        return "";
    // The word array ends at its first null, so the slots behind it must not be read; hence the
    // walk from 0. words[0] is the sender, which makes parameter n words[n + 1]: ef_param(line, 2)
    // needs words[0] to words[3] filled and gives words[3]. A missing parameter is an empty
    // string, so callers can test *p without a null check.
    for (int i = 0; i <= n + 1; i++)
        if (!line->words[i])
            return "";
    return line->words[n + 1];
}

// Joins parameter number from and all later ones with single blanks. The result is cut at
// BUF_LINE, so out must be a buffer of that size; it is empty when there is no line or the line
// has fewer parameters.
static void ef_join_params(const ServerLine *line, int from, char *out)
{
    out[0] = 0;
    if (!line)
        return;
    for (int i = 0; i <= from + 1; i++)
        if (!line->words[i])
            return;
    for (int i = from + 1; line->words[i]; i++) {
        if (out[0])
            buf_append(out, BUF_LINE, " ");
        buf_append(out, BUF_LINE, line->words[i]);
    }
}

const char *event_own_nick(EventContext *ctx)
{
    // The connection is tested on each call because a body or a match expression run earlier in
    // the same firing may have closed it.
    if (ctx && conn_is_valid(ctx->conn))
        return ctx->conn->nick;
    return "";
}

static int ef_nick_is_me(EventContext *ctx)
{
    // An event without a nick is not our own, even when event_own_nick is empty as well; without
    // the first test two empty strings would compare equal.
    return ctx->nick[0] && strcasecmp(ctx->nick, event_own_nick(ctx)) == 0;
}

// Answers for the channel in the line's first parameter. Without a line, with a target that is no
// channel, or with no channel window open for it the answer is 0, and an '@' line then fails in
// the events that test the flag.
static int ef_me_is_op(EventContext *ctx)
{
    const char *chan = ef_param(ctx->line, 1);
    if (!*chan || !irc_is_channel_name(chan, ctx->conn))
        return 0;
    Window *w = win_find_by_name(chan, ctx->conn);
    if (!w || w->kind != WIN_KIND_CHANNEL)
        return 0;
    return irc_nick_has_any_prefix(event_own_nick(ctx), w, "@");
}

static Window *ef_window(EventContext *ctx)
{
    // The context keeps the window handle rather than the record, so a window closed while the
    // event runs is looked up again here and comes back as null instead of a stale pointer.
    return ctx->window ? win_find_by_hwnd(ctx->window) : nullptr;
}

// The DCC chat of the firing while it is listed, else null.
static const DccChatSession *ef_chat(EventContext *ctx)
{
    return ctx->dcc_chat && dcc_chat_is_valid(ctx->dcc_chat) ? static_cast<const DccChatSession *>(ctx->dcc_chat)
                                                             : nullptr;
}

// The window match expressions are evaluated in: the event's own window, else the status window of
// the connection, else null once the connection is gone.
static HWND ef_eval_window(EventContext *ctx)
{
    if (ctx->window)
        return ctx->window;
    return conn_is_valid(ctx->conn) ? ctx->conn->status_window : nullptr;
}

// The files an event has run in (and the paths of those whose bodies ran, so a file read
// again under the same path is not run twice): a walk asks this for every file it enters, so
// the lists are mirrored by sets that answer at once.
struct EfFired {
    std::unordered_set<const ScriptFile *> files;
    std::unordered_set<std::string> paths;
};

// Made when a dispatch begins; without memory the lists alone answer, the slow way.
static EfFired *ef_fired(EventContext *ctx)
{
    return static_cast<EfFired *>(ctx->fired_index);
}

// Lower-cases the path so that the set answers as the strcasecmp over fired_paths does when there
// is no set.
static std::string ef_path_key(const char *path)
{
    std::string key(path);
    for (char &c : key)
        c = (char)tolower((unsigned char)c);
    return key;
}

void event_ctx_mark_file(EventContext *ctx, ScriptFile *file)
{
    if (!ctx || !file)
        return;
    // A file already listed is not added twice. The set answers when there is one, otherwise the
    // list is searched by owner.
    EfFired *fired = ef_fired(ctx);
    if (fired ? fired->files.count(file) != 0 : [&] {
            for (TextLine *l = ctx->fired_files; l; l = l->next)
                if (line_owner(l) == file)
                    return true;
            return false;
        }())
        return;
    if (TextLine *h = list_append(ctx->fired_files, "", 0)) {
        ctx->fired_files = h;
        // The head's prev link leads to the last node, so h->prev is the node just appended. The
        // set is filled after the list, and when the append fails neither of them holds the file.
        line_set_owner(h->prev, file);
        if (fired)
            fired->files.insert(file);
    }
}

// Takes the file out of the list and the set together, so that both keep giving the same answer.
// The path record stays: a file whose body has already run in this dispatch still counts as fired
// through its path.
void event_ctx_unmark_file(EventContext *ctx, ScriptFile *file)
{
    if (!ctx)
        return;
    for (TextLine *l = ctx->fired_files; l; l = l->next)
        if (line_owner(l) == file) {
            ctx->fired_files = list_remove(ctx->fired_files, l);
            if (EfFired *fired = static_cast<EfFired *>(ctx->fired_index))
                fired->files.erase(file);
            return;
        }
}

// Remembers the path apart from the record, because a body can unload its own file and load it
// again as a new ScriptFile with the same path. The new record is not in the files set, but its
// path is found.
static void ef_fired_mark_path(EventContext *ctx, ScriptFile *file)
{
    if (TextLine *h = list_push_front(ctx->fired_paths, file->path, 1, 0)) {
        ctx->fired_paths = h;
        if (EfFired *fired = ef_fired(ctx))
            fired->paths.insert(ef_path_key(file->path));
    }
}

// With paths_too 0 the list and set of files are emptied while the paths and the index object
// stay. With 1 everything is released and fired_index becomes null, so a second call does no harm.
static void ef_fired_clear(EventContext *ctx, int paths_too)
{
    list_free(&ctx->fired_files);
    if (EfFired *fired = static_cast<EfFired *>(ctx->fired_index))
        fired->files.clear();
    if (!paths_too)
        return;
    list_free(&ctx->fired_paths);
    delete static_cast<EfFired *>(ctx->fired_index);
    ctx->fired_index = nullptr;
}

static int ef_file_fired(EventContext *ctx, ScriptFile *file)
{
    if (!file)
        return 0;
    // The path key is built only when some body has run in this dispatch; until then the pointer
    // lookup is enough and no string is made.
    if (EfFired *fired = static_cast<EfFired *>(ctx->fired_index))
        return fired->files.count(file) || (ctx->fired_paths && fired->paths.count(ef_path_key(file->path)));
    for (TextLine *l = ctx->fired_files; l; l = l->next)
        if (line_owner(l) == file)
            return 1;
    for (TextLine *l = ctx->fired_paths; l; l = l->next)
        if (strcasecmp(l->text, file->path) == 0)
            return 1;
    return 0;
}

void event_context_take_extra(EventContext *ctx, const EventExtra *extra, Window **window)
{
    // The window from the extra is used only when the caller passed none, and only while its
    // record is live; it is handed back through *window, which event_fire turns into the context's
    // handle afterwards.
    if (extra->window && win_is_live_record(extra->window) && !*window)
        *window = extra->window;
    if (extra->text)
        ev_copy(ctx->text, extra->text);
    // The IRC side names a CTCP firing "CTCP" and hands the request over as the text: the
    // request is what ctcp lines match.
    if (ctx->number == 1 && extra->text)
        ev_copy(ctx->name, extra->text);
    if (extra->matched)
        ev_copy(ctx->second_text, extra->matched);
    if (extra->dialog) {
        ScriptDialog *dialog = sdialog_find_by_window(extra->dialog);
        ctx->dialog = dialog;
        // The event word and the control id are copied now, so a later change in the dialog record
        // does not alter what the lines are matched against.
        if (dialog) {
            ev_copy(ctx->second_text, dialog->event_word);
            ctx->dialog_control = dialog->event_id;
        }
    }
    ctx->socket = extra->socket;
    ctx->socket_id = extra->socket_id;
    ctx->dns = extra->dns;
    // The same pointer goes in as a chat whatever it is, and also as a send or a get when one of
    // those checks accepts it. ef_chat tests the chat reading before use, so a transfer pointer
    // does not pass as a chat session.
    ctx->dcc_chat = extra->dcc;
    if (dcc_send_is_valid(extra->dcc))
        ctx->dcc_send = extra->dcc;
    else if (dcc_get_is_valid(extra->dcc))
        ctx->dcc_get = extra->dcc;
    ctx->key_value = extra->key;
    ctx->key_char = extra->key_char;
    ctx->key_repeat = extra->key_repeat;
    ctx->hotlink_x = extra->hotlink_x;
    ctx->hotlink_y = extra->hotlink_y;
    ctx->first_file = extra->first_file;
    ctx->enclosing_line = extra->enclosing_line;
}

ServerLine *event_context_line(EventContext *context)
{
    return context ? context->line : nullptr;
}

// An event that came from a server line or a socket (or was raised by one) must not wait
// on a modal file dialog.
int event_refuses_dialogs(EventContext *context)
{
    return context && (context->line || context->socket || context->enclosing_line) ? 1 : 0;
}

// --- Fields -------------------------------------------------------------------------------

// The end of the field that starts at text: the next field (after ':' and blanks), or the
// commands at a '{'. Null when no ':' or '{' follows. The field is cut in place. With regex
// set, a field of the pattern form runs to the end of that form, whatever ':' it holds.
static char *ef_field_end(char *text, int first_colon_only, int regex = 0)
{
    char *p = text;
    // Leading blanks are allowed before the pattern. The scan for ':' then begins behind the
    // pattern's end, so a colon inside the expression does not cut the field.
    if (regex) {
        char *q = p + strspn(p, " ");
        if (const char *end = regex_form_end(q))
            p = q + (end - q);
    }
    // Skips a "$(...)" expression by counting brackets, so its colons and braces do not end the
    // field. For "$(x:y):cmd" the scan resumes at the second colon, giving the field "$(x:y)" and
    // the rest "cmd". With first_colon_only set, the first colon counts even inside such an
    // expression.
    if (!first_colon_only && p[0] == '$' && p[1] == '(') {
        int depth = 0;
        for (; *p; p++) {
            if (*p == '(')
                depth++;
            else if (*p == ')' && --depth == 0) {
                p++;
                break;
            }
        }
        while (*p == ' ')
            p++;
    }
    for (; *p; p++) {
        if (*p == ':') {
            *p = 0;
            // The colon has become the field's terminator, and blanks after it are skipped: "hi:
            // #a" gives the field "hi" and returns "#a".
            char *n = p + 1;
            while (*n == ' ')
                n++;
            return n;
        }
        if (*p == '{') {
            if (p == text)
                return nullptr;  // an empty field ends the line
            // The brace begins the commands; the field ends before the blanks ahead of it.
            memmove(p + 1, p, strlen(p) + 1);
            char *cut = p;
            while (cut > text && cut[-1] == ' ')
                cut--;
            *cut = 0;
            *p = 0;
            // The brace stays at the front of the returned text, because event_run_body tells a
            // block from a single command by it.
            return p + 1;
        }
    }
    return nullptr;
}

// A field that is an expression or a variable, resolved; 0 when it gives nothing.
static int ef_resolve(const char *field, char *out, const char *subject, EventContext *ctx, int location)
{
    // The text between the brackets is n - 3 characters long, starting at field + 2: "$(me)" has n
    // = 5 and gives "me". An expression without its closing bracket at the end of the field
    // resolves to nothing, and so the line does not match.
    if (field[0] == '$' && field[1] == '(') {
        size_t n = strlen(field);
        if (n < 3 || field[n - 1] != ')')
            return 0;
        char text[BUF_LINE];
        snprintf(text, sizeof text, "%.*s", (int)(n - 3), field + 2);
        // This runs script code while the index is being walked. It may load, unload or change
        // files, which is why event_dispatch compares generations after every line it tries.
        if (!script_eval_text(ef_eval_window(ctx), text, subject, nullptr, 0, 0, 0, ctx->file, ctx->conn))
            return 0;
        ev_copy(out, BUF_LINE, text);
        return out[0] != 0;
    }
    // A location list such as "%a,#b" is left whole here; ef_match_location splits it and then
    // resolves "%a" by itself. Without the comma test the whole list would be looked up as one
    // variable name.
    if (field[0] == '%' && !(location && strchr(field, ','))) {
        if (!var_get(field, out, nullptr))
            return 0;
        return 1;
    }
    ev_copy(out, BUF_LINE, field);
    return 1;
}

// A regular expression is used when the line's level held '$' and the text parses as a pattern.
// Otherwise the text is compared as a wildcard, so '$' in the level does no harm to a plain
// pattern.
static int ef_match_text(const char *pattern, const char *subject, EventContext *ctx)
{
    if (ctx->regex_flag && regex_parse_pattern(pattern))
        return regex_match_simple(pattern, subject);
    return text_match_wild(pattern, subject, 0);
}

// Returns 1 or 0 for a known one-character location and -1 for another character, which the caller
// then treats as ordinary text. An empty target satisfies '*' alone.
static int ef_location_char(char c, const char *target, EventContext *ctx)
{
    switch (c) {
    case '*': return 1;
    case '#': return *target && irc_is_channel_name(target, ctx->conn);
    case '@': return target[0] == '@';
    case '!':
    case '=':
    case '?': return *target && target[0] != '@' && !irc_is_channel_name(target, ctx->conn);
    }
    return -1;
}

static int ef_match_location(const char *location, const char *target, EventContext *ctx)
{
    // A single marker needs no resolving and no list. Other one-character fields give -1 and go on
    // to the general way below.
    if (location[0] && !location[1]) {
        int r = ef_location_char(location[0], target, ctx);
        if (r >= 0)
            return r;
    }
    char list[BUF_LINE];
    if (!ef_resolve(location, list, target, ctx, 1))
        return 0;
    // Splits the list after it was resolved once, then resolves each item again. A variable
    // holding "#a,#b" is expanded by the first step and split here; for the target "#b" the first
    // item fails and the second matches.
    for (char *item = list; item;) {
        char *comma = strchr(item, ',');
        if (comma)
            *comma++ = 0;
        item[strcspn(item, " ")] = 0;
        char one[BUF_LINE];
        if (*item && ef_resolve(item, one, target, ctx, 1)) {
            if (one[0] && !one[1]) {
                int r = ef_location_char(one[0], target, ctx);
                if (r > 0)
                    return 1;
                // A marker that said no must not be tried as text: '?' is also a wildcard and
                // would match a target of one character.
                if (r == 0)
                    goto next;
            }
            if (ef_match_text(one, target, ctx))
                return 1;
        }
    next:
        item = comma;
    }
    return 0;
}

// Checks the kind of window by the field's first character, then its name. A window closed in the
// meantime gives no match.
static int ef_match_window(const char *field, EventContext *ctx)
{
    Window *w = ef_window(ctx);
    if (!w)
        return 0;
    const char *pattern = field;
    const char *name = w->name;
    switch (field[0]) {
    case '!':
    case '=':
        // '!' asks for a query window of subtype 4, '=' for one of subtype 3. The marker is taken
        // off the pattern, and the name is compared from behind its first blank when it has one.
        if (w->kind != WIN_KIND_QUERY || w->subtype != (field[0] == '!' ? 4 : 3))
            return 0;
        pattern = field[1] ? field + 1 : field;
        if (const char *sp = strchr(w->name, ' '))
            name = sp + 1;
        break;
    case '?':
        if (w->kind != WIN_KIND_QUERY || (w->subtype != 1 && w->subtype != 2))
            return 0;
        break;
    case '#':
        if (w->kind != WIN_KIND_CHANNEL)
            return 0;
        break;
    case '@':
        if (w->name[0] != '@')
            return 0;
        break;
    }
    // Reaching this point means the kind was accepted, so a marker standing alone matches every
    // window of that kind. '*' is not in the set, as the wildcard match below accepts it anyway.
    if (field[0] && !field[1] && strchr("!=?#@", field[0]))
        return 1;
    return ef_match_text(pattern, name, ctx) || ef_match_location(pattern, name, ctx);
}

// Handles a line whose commands are just "=" or "!", which takes part in matching but runs
// nothing. A 1 from here makes event_match_fields report no match.
static int ef_lone_marker(const char *commands, EventContext *ctx)
{
    const char *p = commands;
    if (*p != '=' && *p != '!')
        return 0;
    const char *q = p + 1;
    while (*q == ' ')
        q++;
    if (*q)
        return 0;
    // Clearing the level drops a match still waiting in this file, since event_dispatch runs a
    // waiting match only while matched_line_level is set.
    ctx->matched_line_level[0] = 0;
    if (*p == '!') {
        // '!' also makes event_fire return 0 as after a halt, and the cleared keep_searching sends
        // the walk to the next file.
        ctx->result = 0;
        ctx->keep_searching = 0;
    }
    return 1;
}

// Reads the fields of a line whose level and event word were accepted; 1 when it matched
// (the body, $1-, $chan and the levels are then in the context).
static int event_match_fields(char *rest, EventContext *ctx)
{
    const ServerLine *line = ctx->line;
    const char *p1 = ef_param(line, 1), *p2 = ef_param(line, 2), *p3 = ef_param(line, 3);
    char params[BUF_LINE], key[BUF_LINE], channel[BUF_NAME];
    params[0] = key[0] = channel[0] = 0;
    // Events without fields of their own have their commands right after the event word, so this
    // start value stands for them. The other cases move it behind the fields they cut.
    char *commands = rest;
    int n = ctx->number;
    // bang is set when the line's level has '!' and the event is our own; at is set when it has
    // '@' and we are no operator of the channel. Each case below decides which of the two reject
    // the line.
    int bang = ctx->not_own && ef_nick_is_me(ctx);
    int at = ctx->op_flag && !ef_me_is_op(ctx);
    auto set_ch = [&](const char *c) {
        if (*c && irc_is_channel_name(c, ctx->conn))
            ev_copy(channel, c);
    };
    // Resolves the field, keeps the resolved text as the match key and compares it. A key left by
    // a failed comparison does not get out, since the context is written only at the end of a
    // successful match.
    auto match_field = [&](char *field, const char *subject) -> int {
        char value[BUF_LINE];
        if (!ef_resolve(field, value, subject, ctx, 0))
            return 0;
        ev_copy(key, value);
        return ef_match_text(value, subject, ctx);
    };
    auto location_only = [&](const char *target) -> int {
        char *field = rest;
        commands = ef_field_end(field, 0, ctx->regex_flag);
        if (!commands)
            return 0;
        return ef_match_location(field, target, ctx);
    };
    switch (n) {
    case 1: {  // ctcp: [location:] commands
        if (bang || at)
            return 0;
        // The location is optional here, so it is looked for only when the text begins with a
        // location character. ef_field_end cuts nothing when it returns null, so the whole rest is
        // then still intact as the commands.
        if (strchr("*#?%", rest[0])) {
            char *field = rest;
            char *after = ef_field_end(field, 0, ctx->regex_flag);
            if (after) {
                if (!ef_match_location(field, p1, ctx))
                    return 0;
                commands = after;
            }
        }
        ev_copy(params, ctx->name);
        set_ch(p1);
        break;
    }
    case 2: {  // raw: match: commands
        char *field = rest;
        commands = ef_field_end(field, 0, ctx->regex_flag);
        if (!commands)
            return 0;
        char all[BUF_LINE];
        ef_join_params(line, 1, all);
        if (!match_field(field, all))
            return 0;
        ev_copy(params, all);
        ctx->numeric = atoi(ctx->name);
        // Raw lines carry no user level, so both levels are set to "1" for the copies made at the
        // end.
        ev_copy(ctx->user_level, "1");
        ev_copy(ctx->line_level, "1");
        break;
    }
    case 5: case 42: case 67: {  // ACTION, NOTICE, TEXT
        if (bang || at || !line)
            return 0;
        char *field = rest;
        // The match text ends at its first colon even inside "$(...)". event_literal_match_field
        // cuts with the same argument and has to stay in step, or lines would be passed over by a
        // different text than the one tested here.
        char *loc = ef_field_end(field, 1, ctx->regex_flag);
        if (!loc)
            return 0;
        commands = ef_field_end(loc, 0, ctx->regex_flag);
        if (!commands)
            return 0;
        // For an ACTION the text in the context goes before the line's second parameter.
        // event_dispatch picks the subject of its quick match in the same way; the two choices
        // must stay alike.
        const char *subject = n == 5 && ctx->text[0] ? ctx->text : p2;
        if (!match_field(field, subject) || !ef_match_location(loc, p1, ctx))
            return 0;
        ev_copy(params, subject);
        set_ch(p1);
        break;
    }
    case 6: case 30: case 66: {  // ACTIVE, INPUT, TABCOMP
        char *field = rest;
        commands = ef_field_end(field, 0, ctx->regex_flag);
        if (!commands || !ef_match_window(field, ctx))
            return 0;
        ev_copy(key, field);
        if (n != 6)
            ev_copy(params, ctx->text);
        break;
    }
    case 7: case 8: case 12: case 22: case 24: case 36: case 38: case 64: case 65: case 49: case 72: case 78:
        break;
    case 13:
        ev_copy(params, ctx->text);
        break;
    case 21:
        if (conn_is_valid(ctx->conn))
            ev_copy(params, ctx->conn->server_host);
        break;
    case 43: case 73:  // NOTIFY, UNOTIFY
        if (bang)
            return 0;
        break;
    case 40:  // NICK
        if (!line || bang)
            return 0;
        // The new nick is stored after event_dispatch has read the levels, so it serves the body
        // and does not start a level comparison between two nicks.
        ev_copy(ctx->second_nick, p1);
        break;
    case 51:
        if (!line || bang)
            return 0;
        ev_copy(params, p1);
        break;
    case 48:
        if (!line)
            return 0;
        ev_copy(params, p1);
        break;
    case 50:
        if (!line)
            return 0;
        ef_join_params(line, 1, params);
        break;
    case 74:
        if (!line)
            return 0;
        ev_copy(params, p2);
        break;
    case 15: {  // DCCSERVER: match : commands, about a chat, file-server session or get
        const DccChatSession *chat = ef_chat(ctx);
        // A valid get counts as "SEND" and goes before a chat. A chat is "FSERVE" when it is a
        // file server or its server_code is 110, else "CHAT". With neither of them the line does
        // not match.
        const char *kind = ctx->dcc_get && dcc_get_is_valid(ctx->dcc_get) ? "SEND"
                           : chat ? (chat->fserve || chat->server_code == 110 ? "FSERVE" : "CHAT")
                                  : nullptr;
        if (bang || !kind)
            return 0;
        char *field = rest;
        commands = ef_field_end(field, 0, ctx->regex_flag);
        if (!commands || !match_field(field, kind))
            return 0;
        // Replaces the resolved value that match_field stored with the field as written in the
        // line.
        ev_copy(key, field);
        break;
    }
    case 10: case 54: {  // CHAT, SERV: match : commands, on a DCC chat's line
        if (bang || !ef_chat(ctx))
            return 0;
        char *field = rest;
        commands = ef_field_end(field, 0, ctx->regex_flag);
        if (!commands || !match_field(field, ctx->text))
            return 0;
        ev_copy(key, field);
        ev_copy(params, ctx->text);
        break;
    }
    case 14: case 58: case 77: case 23: {  // CTCPREPLY, SNOTICE, WALLOPS, ERROR
        if ((n == 14 || n == 58) && bang)
            return 0;
        char *field = rest;
        commands = ef_field_end(field, 0, ctx->regex_flag);
        if (!commands)
            return 0;
        char subject[BUF_LINE];
        // ERROR is matched against all parameters joined, WALLOPS against the first one, and
        // SNOTICE against the second. CTCPREPLY takes the context's text when there is one, else
        // the second parameter.
        if (n == 23)
            ef_join_params(line, 1, subject);
        else
            ev_copy(subject, n == 77 ? p1 : (n == 14 && ctx->text[0] ? ctx->text : p2));
        if (!match_field(field, subject))
            return 0;
        ev_copy(params, subject);
        if (n == 14)
            set_ch(p1);
        break;
    }
    case 37: {  // LOGON
        if (bang || at)
            return 0;
        char *field = rest;
        commands = ef_field_end(field, 0, ctx->regex_flag);
        if (!commands)
            return 0;
        char value[BUF_LINE];
        // Resolved here rather than through match_field, so the match key stays empty. The value
        // is compared with the connection's network name.
        if (!ef_resolve(field, value, "", ctx, 0))
            return 0;
        if (!ef_match_text(value, conn_is_valid(ctx->conn) ? ctx->conn->network : "", ctx))
            return 0;
        break;
    }
    case 31:  // INVITE
        if (bang || !location_only(p2))
            return 0;
        set_ch(p2);
        break;
    case 32: case 47: case 35: case 68: case 39: case 52: case 55:
    case 9: case 71: case 44: case 17: case 56: case 76: case 19: case 28: case 16: case 46: case 18:
        if (bang || at || !line || !location_only(p1))
            return 0;
        // Chooses what the body gets as parameters: the second or the third parameter alone,
        // nothing for 32, and for the remaining events everything from the second parameter on.
        if (n == 47 || n == 68)
            ev_copy(params, p2);
        else if (n == 35)
            ev_copy(params, p3);
        else if (n != 32)
            ef_join_params(line, 2, params);
        set_ch(p1);
        break;
    case 11: case 45: {  // CLOSE, OPEN: kind : [match :] commands
        if (bang)
            return 0;
        // '=' and '!' also begin a window kind here. Followed by nothing but blanks they are the
        // commands part, which ef_lone_marker handles after the switch.
        if ((rest[0] == '=' || rest[0] == '!') && !rest[1 + strspn(rest + 1, " ")])
            break;  // the lone marker is the commands part
        char *field = rest;
        char *after = ef_field_end(field, 0, ctx->regex_flag);
        if (!after)
            return 0;
        char kind[BUF_LINE];
        if (!ef_resolve(field, kind, ctx->nick, ctx, 0))
            return 0;
        Window *w = ef_window(ctx);
        // A status window is matched by the kind "*" alone; a pattern that happens to fit its name
        // is refused.
        if (w && w->kind == WIN_KIND_STATUS && strcmp(kind, "*") != 0)
            return 0;
        switch (kind[0]) {
        case '?': case '@':
            // These two kinds are about windows, so a DCC chat must not match them; it is reached
            // through '=' or through '*'.
            if (ctx->dcc_chat)
                return 0;
            [[fallthrough]];
        case '*':
            if (!ef_match_text(kind, ctx->nick, ctx) && !ef_match_location(kind, ctx->nick, ctx))
                return 0;
            break;
        case '=': case '!': {
            // A DCC chat ('=') or file server ('!'); the rest is matched against its nick.
            const DccChatSession *chat = ef_chat(ctx);
            // '=' wants a chat that is no file server and '!' wants one that is. Text after the
            // marker is a location for the nick, so "=bob" fits a chat with bob and a lone "="
            // fits every such chat.
            if (!chat || (chat->fserve != 0) != (kind[0] == '!'))
                return 0;
            if (kind[1] && !ef_match_location(kind + 1, ctx->nick, ctx))
                return 0;
            break;
        }
        default:
            return 0;
        }
        ev_copy(key, kind);
        commands = after;
        // Without a window and with a message in the line, one more field is read: in "?:*hi*:cmd"
        // the kind is "?", the match "*hi*" and the commands "cmd". With a window there is no such
        // field, and the text after the kind is already the commands.
        if (!ctx->window && line && *p2) {
            // A query about to open for a message: the message text is matched too.
            char *match = after;
            commands = ef_field_end(match, 0, ctx->regex_flag);
            if (!commands || !match_field(match, p2))
                return 0;
            ev_copy(params, p2);
        }
        break;
    }
    case 41:  // NOSOUND: commands
        if (bang)
            return 0;
        ev_copy(params, ctx->dcc_chat && ctx->text[0] ? ctx->text : p2);
        set_ch(p1);
        break;
    case 20: {  // DIALOG: name : events : ids : commands
        const ScriptDialog *dialog = static_cast<const ScriptDialog *>(ctx->dialog);
        // An expression in an earlier line may have closed the dialog, so the pointer is tested
        // again for each line.
        if (!sdialog_is_valid(dialog))
            return 0;
        char *field = rest;
        char *words = ef_field_end(field, 1, ctx->regex_flag);
        if (!words)
            return 0;
        char *ids = ef_field_end(words, 0, ctx->regex_flag);
        if (!ids)
            return 0;
        commands = ef_field_end(ids, 0, ctx->regex_flag);
        if (!commands || !match_field(field, ctx->text))
            return 0;
        int ok = 0;
        // One of the comma-separated event words has to match the word taken from the dialog; the
        // loop stops at the first that does.
        for (char *item = words; item && !ok;) {
            char *comma = strchr(item, ',');
            if (comma)
                *comma++ = 0;
            ok = match_field(item, ctx->second_text);
            item = comma;
        }
        if (!ok)
            return 0;
        ok = 0;
        for (char *item = ids; item && !ok;) {
            char *comma = strchr(item, ',');
            if (comma)
                *comma++ = 0;
            item[strcspn(item, " ")] = 0;
            // A dash makes a range unless it is the first character. For the ids "3-5,9" control 4
            // passes by 3 <= 4 <= 5, control 9 by the plain number, and control 7 by neither.
            char *dash = strchr(item, '-');
            if (strcmp(item, "*") == 0)
                ok = 1;
            else if (dash && dash != item)
                ok = atoi(item) <= ctx->dialog_control && ctx->dialog_control <= atoi(dash + 1);
            else
                ok = *item && num_is_integer(item) && atoi(item) == ctx->dialog_control;
            item = comma;
        }
        if (!ok)
            return 0;
        ev_copy(params, ctx->text);
        break;
    }
    case 33: case 34: {  // KEYDOWN, KEYUP: window : keys : commands
        Window *w = ef_window(ctx);
        if (!w)
            return 0;
        char *field = rest;
        char *keys = ef_field_end(field, 1, ctx->regex_flag);
        if (!keys)
            return 0;
        commands = ef_field_end(keys, 0, ctx->regex_flag);
        if (!commands)
            return 0;
        // A lone "@" accepts whatever window the key was pressed in; other fields are matched
        // against the window's name.
        if (strcmp(field, "@") != 0 && !ef_match_text(field, w->name, ctx))
            return 0;
        int ok = 0;
        for (char *item = keys; item && !ok;) {
            char *comma = strchr(item, ',');
            if (comma)
                *comma++ = 0;
            item[strcspn(item, " ")] = 0;
            // Keys are compared by number and "*" stands for every key. The test for an empty item
            // keeps a stray comma from reading as key 0.
            ok = strcmp(item, "*") == 0 || (*item && atoi(item) == ctx->key_value);
            item = comma;
        }
        if (!ok)
            return 0;
        break;
    }
    case 29: case 75: {  // HOTLINK, VCMD: match : window location : commands
        const char *subject = n == 29 ? ctx->second_text : ctx->text;
        // With no word under the pointer there is nothing to match, and even a "*" line must not
        // claim it.
        if (n == 29 && !subject[0])
            return 0;
        char *field = rest;
        char *loc = ef_field_end(field, 0, ctx->regex_flag);
        if (!loc)
            return 0;
        commands = ef_field_end(loc, 0, ctx->regex_flag);
        if (!commands)
            return 0;
        if (!match_field(field, subject) || !ef_match_window(loc, ctx))
            return 0;
        ev_copy(params, subject);
        break;
    }
    case 59: case 60: case 61: case 62: case 63: case 69: case 70: {  // socket events: name : commands
        const ScriptSocket *sock = reinterpret_cast<const ScriptSocket *>(ctx->socket);
        if (!ssock_is_valid(sock, ctx->socket_id))
            return 0;
        const char *after = rest + 1;
        while (*after == ' ')
            after++;
        // A lone marker is the commands part; otherwise "=" or "!" would be taken as the socket
        // name and the line rejected for having no second part.
        if ((rest[0] == '=' || rest[0] == '!') && !*after)
            break;
        char *field = rest;
        commands = ef_field_end(field, 0, ctx->regex_flag);
        if (!commands || !match_field(field, sock->name))
            return 0;
        break;
    }
    case 57: {  // SIGNAL: name : commands
        char *field = rest;
        commands = ef_field_end(field, 0, ctx->regex_flag);
        if (!commands)
            return 0;
        // The first word of the text is the signal's name and the rest its parameters. With the
        // text "ready one two" the blank is at 5, so "ready" is matched and the body gets the text
        // from position 6, "one two".
        char first[BUF_LINE];
        ev_copy(first, ctx->text);
        char *sp = strchr(first, ' ');
        const char *after = "";
        if (sp) {
            *sp = 0;
            after = ctx->text + (sp - first) + 1;
        }
        if (!match_field(field, first))
            return 0;
        ev_copy(params, after);
        break;
    }
    case 25: case 26: case 27: case 53: {  // FILERCVD, FILESENT, GETFAIL, SENDFAIL: file : commands
        // The file's name without its folder is matched; $filename has the whole path.
        const char *base = ctx->text;
        // Both separators count, so base ends up behind the last slash of either kind, or at the
        // start when there is none.
        for (const char *p = ctx->text; *p; p++)
            if (*p == '\\' || *p == '/')
                base = p + 1;
        char *field = rest;
        commands = ef_field_end(field, 0, ctx->regex_flag);
        if (!commands || !match_field(field, base))
            return 0;
        break;
    }
    default:
        // Events whose records are not built here (DCC, sockets, dialogs, sounds ...)
        // never match.
        return 0;
    }
    while (*commands == ' ')
        commands++;
    if (ef_lone_marker(commands, ctx))
        return 0;
    // Noted before the body runs: event_fire returns 0 for a HOTLINK firing in which no line came
    // this far.
    if (n == 29)
        ctx->hotlink_matched = 1;
    // event_run_body does nothing for an empty body, so a line without commands gets one that just
    // returns. From here on the context is written in one go; a line that failed earlier leaves
    // the match waiting from a previous line untouched.
    ev_copy(ctx->body, commands[0] ? commands : "/!return");
    ev_copy(ctx->params, params);
    ev_copy(ctx->channel, channel);
    ev_copy(ctx->match_key, key);
    // user_level and line_level change with each line tried, so the values that led to this match
    // are copied. A waiting match still has its own after later lines were read.
    ev_copy(ctx->matched_user_level, ctx->user_level);
    ev_copy(ctx->matched_line_level, ctx->line_level[0] ? ctx->line_level : "1");
    return 1;
}

// --- Running a body -----------------------------------------------------------------------

static void event_run_body(EventContext *ctx)
{
    // The connection may have gone since the line matched, for instance through the body of
    // another file, and its status window is needed next.
    if (!ctx->body[0] || !conn_is_valid(ctx->conn))
        return;
    int n = ctx->number;
    HWND window = ctx->conn->status_window;
    // HOTLINK, INPUT, KEYDOWN, KEYUP and TABCOMP run in the window they happened in; the other
    // events run in the status window.
    if ((n == 29 || n == 30 || n == 33 || n == 34 || n == 66) && ctx->window)
        window = ctx->window;
    const char *args = ctx->params[0] ? ctx->params : nullptr;
    ScriptFile *file = ctx->file;
    // The id is taken before the body runs, because afterwards the file pointer may be stale and
    // must not be read until the lookup by id confirms it.
    int id = file ? file->id : 0;
    char body[BUF_LINE];
    ev_copy(body, ctx->body);
    int result;
    if (body[0] == '{') {
        const char *after = body + 1;
        while (*after == ' ')
            after++;
        // Commands on the same line as the brace become a node on the stack, linked in front of
        // the file's following lines. For "{ echo a" the executor sees "echo a" first and then the
        // file's next line. The node and its text live until the executor returns.
        TextLine one{};
        char *copy = nullptr;
        TextLine *lines = ctx->body_next;
        if (*after) {
            copy = strdup(after);
            if (!copy) {
                script_report_command_error(nullptr, nullptr, "command", 2);
                return;
            }
            one.text = copy;
            one.next = ctx->body_next;
            one.prev = &one;
            line_set_owner(&one, file);
            lines = &one;
        }
        ExecArgs a{};
        a.window = window;
        a.lines = lines;
        a.params = args;
        a.mode = 2;
        a.show = 1;
        a.event = ctx;
        a.owns_locals = 1;
        a.file = file;
        a.invocation = script_new_invocation_id();
        a.conn = ctx->conn;
        // A brace at the very end of a file with nothing after it has no lines to run and counts
        // as an ordinary finish.
        result = lines ? script_exec_lines(&a) : 1;
        free(copy);
    } else {
        result = script_run_command(window, body, args, 2, ctx, file, ctx->conn);
    }
    // The comparison does not read through the old pointer. When the body unloaded its file,
    // ctx->file is cleared so that later users of the context do not follow it.
    ScriptFile *again = id ? scriptfile_find_by_id(id) : nullptr;
    if (again != file)
        ctx->file = nullptr;
    if (n == 29 && ctx->phase == 1) {
        // Hovering: a halt declines the word for this file's action, it does not halt.
        if (again == file && file)
            file->hotlink_state = ctx->halted ? 2 : 1;
        ctx->halted = 0;
        return;
    }
    // Either way of halting makes event_fire return 0. ctx->result is not set back to 1, so one
    // halting file decides for the whole firing, even when further files run.
    if (result == 2 || ctx->halted)
        ctx->result = 0;
}

// --- Dispatch -----------------------------------------------------------------------------

static int ef_is_numeric(const char *t)
{
    // Looks at the first character only, so "10x" counts as a number and atoi reads it as 10. An
    // empty string is not numeric.
    return isdigit((unsigned char)t[0]);
}

// The level steps of "on" and "ctcp" lines; 1 when the line's level is accepted. `after`
// receives the text after the level part.
static int ef_accept_level(EventContext *ctx, char *text, char **after)
{
    // Cuts the caller's text in place at the colon after the level, so the caller must pass a copy
    // of the line. Once the level text is accepted as present, the flags, line_level and
    // user_level in the context are rewritten even when the line is refused in the end.
    char *p = text;
    while (*p == ' ')
        p++;
    if (!*p)
        return 0;
    if (strncasecmp(p, "me:", 3) == 0) {
        // A "me:" line takes part only when the event's nick is our own; the level that follows
        // still has to pass.
        if (!ef_nick_is_me(ctx))
            return 0;
        p += 3;
        while (*p == ' ')
            p++;
    }
    char *colon = strchr(p, ':');
    if (!colon)
        return 0;
    *colon = 0;
    const char *level_part = p;
    char *rest = colon + 1;
    while (*rest == ' ')
        rest++;
    if (!*rest)
        return 0;
    *after = rest;
    int has = 0;
    auto holds = [&](char c) { return strchr(level_part, c) != nullptr; };
    // compare_level is the level of the acting nick and user_level that of the second nick. With 5
    // against 3, '>' and ">=" pass while '<' and '=' reject the line; "<>" asks for two different
    // levels. With compare_level 0 the signs are ignored.
    if (ctx->compare_level && ef_is_numeric(ctx->user_level)) {
        int u = atoi(ctx->user_level), nlev = ctx->compare_level;
        int gt = holds('>'), lt = holds('<'), eq = holds('=');
        if (gt && eq && !(nlev >= u)) return 0;
        if (gt && lt && !(nlev != u)) return 0;
        if (gt && !lt && !eq && !(nlev > u)) return 0;
        if (lt && eq && !gt && !(nlev <= u)) return 0;
        if (lt && !gt && !eq && !(nlev < u)) return 0;
        if (eq && !gt && !lt && !(nlev == u)) return 0;
        has = gt || lt || eq;
    }
    (void)has;
    // A line with '&' is skipped once the event was halted, be it by the caller or by an earlier
    // file.
    if (holds('&') && ctx->halted)
        return 0;
    int exact = holds('+');
    ctx->not_own = holds('!');
    ctx->op_flag = holds('@');
    ctx->regex_flag = holds('$');
    // The level itself.
    const char *l = level_part;
    // Skips the prefix signs to reach the level itself; what follows a later '!' is dropped too,
    // so "@5!" leaves "5".
    while (*l == ' ' || (*l && strchr("!$&*+@^<>=", *l)))
        l++;
    char level[BUF_NAME];
    ev_copy(level, l);
    level[strcspn(level, "!")] = 0;
    // A '*' line is accepted here unless a numeric match is waiting. In that case the skipping
    // above has left an empty level and the test below refuses the line, so "on *" behind a
    // waiting "on 1" line in the same file does not replace it.
    if (!ctx->matched_line_level[0] && holds('*')) {
        // Any user: the user level is the event's own, whatever lines were read before.
        ev_copy(ctx->user_level, ctx->levels);
        ev_copy(ctx->line_level, "*");
        return 1;
    }
    if (!level[0])
        return 0;
    ev_copy(ctx->line_level, level);
    int line_numeric = ef_is_numeric(level);
    int nlevel = atoi(level);
    // A later numeric line replaces the waiting one only with a higher level. For a user of level
    // 10 and lines of level 1, 5 and 3, the 1 waits, the 5 takes its place and the 3 is refused,
    // so the 5 runs.
    int pending = ctx->matched_line_level[0] && ef_is_numeric(ctx->matched_line_level)
                      ? atoi(ctx->matched_line_level) : 0;
    char levels[BUF_PATH];
    ev_copy(levels, ctx->levels);
    int index = 0;
    for (char *item = levels; item; index++) {
        char *comma = strchr(item, ',');
        if (comma)
            *comma++ = 0;
        while (*item == ' ')
            item++;
        // The first level of a list covers all lines up to it, the later ones just their own
        // number. With "3,5" a level 2 line passes by 3 >= 2, a level 4 line fails on both, and a
        // level 5 line passes by 5 == 5. A leading '=' or '+' makes an item exact as well.
        int item_exact = index > 0;
        int all_exact = exact;
        if (*item == '=') {
            item_exact = 1;
            item++;
        } else if (*item == '+') {
            all_exact = 1;
            item++;
        }
        // Set before the comparison, so when the line is accepted user_level holds the item that
        // let it in.
        ev_copy(ctx->user_level, item);
        int item_numeric = ef_is_numeric(item);
        if (line_numeric && item_numeric) {
            int m = atoi(item);
            if (!((all_exact && m != nlevel) || nlevel <= pending)) {
                if ((item_exact || all_exact) ? m == nlevel : m >= nlevel)
                    return 1;
            }
        } else if (!line_numeric && !item_numeric) {
            // Named levels are compared without regard to case, and the waiting level does not
            // matter to them. ef_try_line_fields then reports 1, so a named line runs at once in
            // place of a waiting numeric one.
            if (strcasecmp(item, level) == 0)
                return 1;
        }
        item = comma;
    }
    return 0;
}

// Tries one line: 1 matched and runs at once, 2 matched and waits for the file's end
// (a numeric level), 0 no match.
static int ef_try_line_fields(EventContext *ctx, TextLine *source, int phase)
{
    char text[BUF_LINE];
    // The fields are cut out of this copy with terminators; the file's own line must stay as it is
    // for the next firing.
    ev_copy(text, source->text ? source->text : "");
    char *t = text + strspn(text, " ");
    int kind = (int)rline_kind(source);
    // The flags belong to one line. A raw line does not pass through ef_accept_level, so without
    // the reset it would inherit them from the line before.
    ctx->not_own = ctx->op_flag = ctx->regex_flag = 0;
    if (kind == RKIND_RAW) {
        int number = ef_is_numeric(ctx->name) ? atoi(ctx->name) : 0;
        // A line indexed under a number can be dismissed without reading its fields; key 0 means
        // the line has to be read.
        if (rline_key(source) && rline_key(source) != number)
            return 0;
        char *field = t + 3;
        while (*field == ' ')
            field++;
        char *rest = ef_field_end(field, 0);
        if (!rest)
            return 0;
        if (field[0] == '&') {
            if (ctx->halted)
                return 0;
            field++;
        }
        char value[BUF_LINE];
        if (!ef_resolve(field, value, ctx->name, ctx, 0))
            return 0;
        // A '$' in the resolved numeric field asks for regular expressions in the match field. It
        // is taken out so that the comparison below sees the plain number or word.
        if (strchr(value, '$')) {
            ctx->regex_flag = 1;
            text_remove_char(value, '$');
        }
        // Numbers are compared by value, so "1" in a line matches the numeric "001". A word such
        // as a command name is compared as text without regard to case.
        int ok = strcmp(value, "*") == 0 ||
                 (ef_is_numeric(ctx->name) ? ef_is_numeric(value) && atoi(value) == number
                                           : strcasecmp(value, ctx->name) == 0);
        if (!ok)
            return 0;
        return event_match_fields(rest, ctx);
    }
    // Lines marked for the early pass run in phase 1 and the unmarked ones in phase 0, so one
    // firing does not mix them.
    if (kind == RKIND_ON && rline_pre(source) != phase)
        return 0;
    char *after = nullptr;
    char *start = t + (kind == RKIND_ON ? 2 : 4);
    if (!ef_accept_level(ctx, start, &after))
        return 0;
    if (kind == RKIND_ON) {
        char *word = after;
        char *rest = ef_field_end(word, 0);
        if (!rest)
            return 0;
        word[strcspn(word, " ")] = 0;
        if (strcmp(word, "*") != 0 && strcasecmp(word, ctx->name) != 0)
            return 0;
        if (!event_match_fields(rest, ctx))
            return 0;
        // A numeric level waits for the end of the file, since a line with a higher level may
        // still follow. "*" and named levels run at once.
        return ef_is_numeric(ctx->matched_line_level) ? 2 : 1;
    }
    // ctcp: match : [location :] commands
    char *field = after;
    char *rest = ef_field_end(field, 0, ctx->regex_flag);
    if (!rest)
        return 0;
    char value[BUF_LINE];
    if (!ef_resolve(field, value, ctx->name, ctx, 0))
        return 0;
    int ok = strcmp(value, "*") == 0;
    if (!ok && (strchr(value, '*') || strchr(value, '?')))
        ok = ef_match_text(value, ctx->name, ctx);
    // A plain word has to match the whole first word of the request: "ping" fits "PING 123"
    // because a blank follows at position 4, but not "PINGER".
    if (!ok) {
        size_t n = strlen(value);
        ok = strncasecmp(ctx->name, value, n) == 0 && (ctx->name[n] == ' ' || ctx->name[n] == 0);
    }
    if (!ok || !event_match_fields(rest, ctx))
        return 0;
    // The key for a ctcp line is the request it matched, not what event_match_fields put there.
    ev_copy(ctx->match_key, value);
    return ef_is_numeric(ctx->matched_line_level) ? 2 : 1;
}

// A "{" body continues on the matched line's next line; only a match may set it, since a
// pending match runs after later lines of its file were tried.
static int ef_try_line(EventContext *ctx, TextLine *source, int phase)
{
    int tried = ef_try_line_fields(ctx, source, phase);
    if (tried)
        ctx->body_next = source->next;
    return tried;
}

// The match field of a TEXT, ACTION or NOTICE line, cut exactly as a firing cuts it, when it
// is a plain wildcard text: such a line can be passed over by that match alone, before its
// level and fields are read. 0 when the field is an expression or a variable, when the level
// asks for a regular expression, or when the line would not be read as far as the field.
int event_literal_match_field(const char *line_text, char *out)
{
    char text[BUF_LINE];
    ev_copy(text, line_text ? line_text : "");
    char *p = text + strspn(text, " ");
    if (strncasecmp(p, "on", 2) != 0)
        return 0;
    p += 2;
    while (*p == ' ')
        p++;
    if (strncasecmp(p, "me:", 3) == 0) {
        p += 3;
        while (*p == ' ')
            p++;
    }
    char *colon = strchr(p, ':');
    if (!colon)
        return 0;
    *colon = 0;
    // Any '$' in the level part asks for regular expressions, for which a wildcard test could pass
    // over a line that matches.
    if (strchr(p, '$'))
        return 0;
    char *word = colon + 1;
    while (*word == ' ')
        word++;
    if (!*word)
        return 0;
    char *field = ef_field_end(word, 0);
    if (!field)
        return 0;
    char *loc = ef_field_end(field, 1);
    // Both separators must be there. Without them a firing would not get as far as the match
    // field, so the line gets no literal text and is read in the normal way.
    if (!loc || !ef_field_end(loc, 0))
        return 0;
    if ((field[0] == '$' && field[1] == '(') || field[0] == '%')
        return 0;
    ev_copy(out, BUF_LINE, field);
    return 1;
}

// Runs the file's pending or immediate match; 1 when the walk must start again.
static int ef_run_match(EventContext *ctx, ScriptFile *file)
{
    // Recorded before the body runs, because the body may unload this file and its path could then
    // no longer be read.
    ef_fired_mark_path(ctx, file);
    // Cleared so that only a change made by this body counts; the id and the index generation are
    // saved for the same comparison afterwards.
    remote_list_changed_dispatch = 0;
    int id = file->id;
    unsigned index_generation = event_index_generation;
    event_run_body(ctx);
    // The match is used up. Left set, the level would let event_dispatch run the same waiting body
    // a second time.
    ctx->matched_line_level[0] = 0;
    if (scriptfile_find_by_id(id) != file)
        return 1;
    // A rebuilt index freed every entry, the walk's too.
    if (remote_list_changed_dispatch || event_index_generation != index_generation)
        return 1;
    return 0;
}

static void ef_begin_file(EventContext *ctx)
{
    // Clears what the previous file's match left behind. The empty matched_line_level matters
    // most: it means nothing waits, so '*' lines and low levels are open again for this file.
    ctx->body[0] = ctx->params[0] = ctx->channel[0] = ctx->match_key[0] = 0;
    ctx->matched_user_level[0] = ctx->matched_line_level[0] = 0;
    ctx->numeric = -1;
    ctx->keep_searching = 1;
}

static void event_dispatch(EventContext *ctx, int phase)
{
    int number = ctx->number;
    ef_fired_clear(ctx, 0);
    // A set is made only when no path is recorded. A fresh set beside an existing path list would
    // be empty and would hide the paths in it, as the set is asked first.
    if (!ctx->fired_index && !ctx->fired_paths)
        ctx->fired_index = new (std::nothrow) EfFired;
    ctx->levels[0] = ctx->user_level[0] = ctx->line_level[0] = ctx->matched_mask[0] = 0;
    ctx->compare_level = 0;
    if (!ctx->nick[0]) {
        snprintf(ctx->levels, sizeof ctx->levels, "%d", ulist_default_level());
        ev_copy(ctx->user_level, ctx->levels);
    } else if (ctx->second_nick[0]) {
        ulist_get_levels(ctx->second_nick, nullptr, ctx->levels, ctx->matched_mask, ctx);
        char own_levels[BUF_PATH];
        int c = ulist_get_levels(ctx->nick, ctx->address, own_levels, nullptr, ctx);
        ctx->compare_level = c < 0 ? 0 : c;
        ev_copy(ctx->user_level, ctx->levels);
    } else {
        ulist_get_levels(ctx->nick, ctx->address, ctx->levels, ctx->matched_mask, ctx);
        ev_copy(ctx->user_level, ctx->levels);
    }
    if (phase == 1)
        for (ScriptFile *f = remote_files; f; f = f->next)
            f->hotlink_state = 0;
    // The caller's first file, not the last one tried: fan-outs dispatch one context again.
    ScriptFile *first = ctx->first_file;
    // The caller's file may have been unloaded since it was chosen; it then loses its turn at the
    // front and the walk covers all files alike.
    if (first && (!remote_is_file(first) || first->kind != 2))
        first = nullptr;
    ctx->file = nullptr;
    // Mode 1 walks the first file alone, mode 2 all files except that one, and mode 0 all files in
    // index order.
    int mode = first ? 1 : 0;
    // Lines whose plain match text misses the message are passed over unread. With a level
    // comparison between two nicks a line's level step leaves state for the next one: all
    // lines are then read in full.
    int by_text = (number == 5 || number == 42 || number == 67) && ctx->line && !ctx->compare_level &&
                  event_quick_match;
    // Each pass starts at the head of the index list again. Files already entered are passed over,
    // so restarts normally come to an end; the bound stops a script that keeps changing the files
    // from holding the program for ever.
    for (int guard = 0; guard < 100000; guard++) {
        int restart = 0;
        const char *subject = !by_text ? nullptr : number == 5 && ctx->text[0] ? ctx->text : ef_param(ctx->line, 2);
        TextLine *e = event_lists[number];
        if (mode == 1)
            while (e && line_owner(e) != first)
                e = ientry_next_file(e);
        ScriptFile *current = nullptr;
        TextLine *pending = nullptr;
        // The index holds only loaded files while no file was unlinked since the walk began;
        // after that (a body or an identifier may unload one) each file's membership is
        // checked once as the walk enters it.
        ScriptFile *checked = nullptr;
        unsigned checked_generation = remote_files_generation;
        int files_changed = 0;
        while (e) {
            ScriptFile *f = line_owner(e);
            if (checked_generation != remote_files_generation)
                files_changed = 1;
            if (files_changed && (f != checked || checked_generation != remote_files_generation)) {
                if (!remote_is_file(f)) {
                    e = nullptr;
                    break;
                }
                checked = f;
                checked_generation = remote_files_generation;
            }
            if (mode == 1 && f != first)
                break;
            if (mode == 2 && f == first) {
                e = ientry_next_file(e);
                continue;
            }
            if (f != current) {
                // Entering a new file closes the previous one, so the numeric match still waiting
                // there runs now, with its body and levels as stored in the context.
                if (current && pending && ctx->matched_line_level[0]) {
                    restart = ef_run_match(ctx, current);
                    if (restart)
                        break;
                }
                current = nullptr;
                pending = nullptr;
                if (ef_file_fired(ctx, f)) {
                    e = ientry_next_file(e);
                    continue;
                }
                if (number == 36 || number == 65) {
                    int &state = number == 36 ? f->load_state : f->start_state;
                    // State 1 marks a file that still has its LOAD or START to run. It moves to 2
                    // before any line is tried, so that a repeated firing does not run the file
                    // again.
                    if (state != 1) {
                        e = ientry_next_file(e);
                        continue;
                    }
                    state = 2;
                }
                current = f;
                ef_begin_file(ctx);
                // Marked on entry rather than on a match: after a restart the file is not tried a
                // second time even if none of its lines matched.
                event_ctx_mark_file(ctx, f);
            }
            if (!ientry_enabled(e)) {
                e = e->next;
                continue;
            }
            if (number == 72) {
                if (f->unload_state != 1) {
                    e = e->next;
                    continue;
                }
                f->unload_state = 2;
            }
            if (number == 29 && phase == 0 && f->hotlink_state == 2) {
                e = e->next;
                continue;
            }
            if (subject && e->tag == EVENT_ENTRY_LITERAL && !text_match_wild(e->text, subject, 0)) {
                e = e->next;
                continue;
            }
            // Set before the line is tried, since resolving its fields may run script that belongs
            // to this file.
            ctx->file = f;
            unsigned index_generation = event_index_generation, files_generation = remote_files_generation;
            int file_id = f->id;
            unsigned file_generation = f->generation;
            int tried = ef_try_line(ctx, ientry_source(e), phase);
            if (event_index_generation != index_generation || remote_files_generation != files_generation ||
                scriptfile_find_by_id(file_id) != f || f->generation != file_generation) {
                // A match field ran script that rebuilt the index or changed the files: the
                // entries under the walk are gone. A match made in a file whose lines are
                // intact still runs; the walk then starts again, passing the files tried.
                if (scriptfile_find_by_id(file_id) == f && f->generation == file_generation &&
                    ctx->matched_line_level[0])
                    ef_run_match(ctx, f);
                restart = 1;
                break;
            }
            if (tried == 1) {
                pending = nullptr;
                // With current and pending cleared the match is not run again at the next file or
                // after the loop. The rest of this file is skipped, as one line per file is the
                // limit.
                current = nullptr;
                restart = ef_run_match(ctx, f);
                if (restart)
                    break;
                e = ientry_next_file(e);
                continue;
            }
            if (tried == 2)
                pending = e;
            // A lone "!" was met: whatever waited in this file is given up and the walk goes on
            // with the next file.
            if (!ctx->keep_searching) {
                pending = nullptr;
                current = nullptr;
                e = ientry_next_file(e);
                continue;
            }
            e = e->next;
        }
        // The last file has no successor to trigger its waiting match, so it runs here.
        if (!restart && current && pending && ctx->matched_line_level[0])
            restart = ef_run_match(ctx, current);
        if (restart)
            continue;
        if (mode == 1) {
            mode = 2;
            continue;
        }
        break;
    }
    // The files and the paths are both released, so the next dispatch of the same context, as in a
    // mode change with several letters, can run in the same files again.
    ef_fired_clear(ctx, 1);
}

// --- Firing -------------------------------------------------------------------------------

static int ef_mode_event(const TextLine *change, int by_user)
{
    // The tag is the mode letter, negative for a removal. 'o' gives 44 when a user set it and 56
    // when a server did, and -'o' gives 17. Other letters give -1 and event_fire raises no event
    // for them.
    int letter = (int)change->tag;
    int minus = letter < 0;
    if (minus)
        letter = -letter;
    switch (letter) {
    case 'b': return minus ? 71 : 9;
    case 'o': return minus ? 17 : (by_user ? 44 : 56);
    case 'h': return minus ? 16 : 28;
    case 'q': return minus ? 18 : 46;
    case 'v': return minus ? 19 : 76;
    }
    return -1;
}

// Compares pointers without reading the entry asked about, so it can be called for one that a body
// may have removed.
static int ef_entry_of(ServerConnection *conn, const NotifyEntry *entry)
{
    for (NotifyEntry *e = conn->notify_list; e; e = e->next)
        if (e == entry)
            return 1;
    return 0;
}

// NOTIFY (state 2, came online) or UNOTIFY (3, left): one dispatch per entry; a body that
// halts hides the entry's presence text. Visited entries are marked (state + 2) so that a
// walk restarted after a body changed the list passes over them.
static void ef_notify_walk(EventContext *ctx, ServerConnection *conn, int state, int phase)
{
    NotifyEntry *e = conn->notify_list;
    while (e && conn_is_valid(conn)) {
        if (e->display_state != state) {
            e = e->next;
            continue;
        }
        // For state 2 the mark is 4, for state 3 it is 5. It is set before the dispatch, so the
        // entry is passed over should the walk start again.
        e->display_state = state + 2;
        // Each entry begins with its own halt state: one already hidden starts as halted, and the
        // body's outcome goes back into show after the dispatch.
        ctx->halted = !e->show;
        ev_copy(ctx->nick, e->nick);
        ctx->nick[strcspn(ctx->nick, "!")] = 0;
        ev_copy(ctx->address_copy, e->address);
        ctx->address = e->address[0] ? ctx->address_copy : nullptr;
        event_dispatch(ctx, phase);
        if (!conn_is_valid(conn))
            return;
        // The entry was removed by a body, so its next link cannot be used. The walk starts again
        // at the head, where the marks skip those already done.
        if (!ef_entry_of(conn, e)) {
            e = conn->notify_list;
            continue;
        }
        e->show = !ctx->halted;
        e = e->next;
    }
    if (!conn_is_valid(conn))
        return;
    // Takes the marks off again, so that the entries carry their real state once the walk is over.
    for (NotifyEntry *v = conn->notify_list; v; v = v->next)
        if (v->display_state == state + 2)
            v->display_state = state;
}

static int ef_any_file_claims()
{
    for (ScriptFile *f = remote_files; f; f = f->next)
        if (f->hotlink_state == 1)
            return 1;
    return 0;
}

// Returns 1 when normal handling should go on and 0 when the event was halted. halted, when given,
// is read as the state on entry and written with the outcome; the early exits for a held,
// switched-off or unused event leave it as it was. A HOTLINK firing returns 0 when nothing claims
// the word.
int event_fire(ServerConnection *conn, Window *window, ServerLine *line, const char *name, int number, int phase,
               int *halted, EventExtra *extra)
{
    if (ef_trace_on())
        ef_trace_firing(name, phase, extra);
    if (event_test_halt && event_test_halt(name ? name : "")) {
        if (halted)
            *halted = 1;
        return 0;
    }
    int was_halted = halted && *halted;
    if (app_events_held || number < 0 || number >= EVENT_COUNT || !conn_is_valid(conn))
        return was_halted ? 0 : 1;
    // The hold applies to events raised by a server line; others on the same connection still
    // fire.
    if (line && conn->event_hold)
        return was_halted ? 0 : 1;
    // The switches gate every firing, so callers that do not test them lose nothing. A
    // word that no HOTLINK line matched is not a link.
    if (!option_get(OPT_EVENTS_ON) || (number == 1 && !option_get(OPT_CTCPS_ON)) ||
        (number == 2 && !option_get(OPT_REMOTE_ON)))
        return was_halted || number == 29 ? 0 : 1;
    // The two mode events go on even without lines of their own, since they also raise RAWMODE and
    // one event per mode letter, each with its own list.
    if (!event_lists[number] && number != 39 && number != 55)
        return was_halted || number == 29 ? 0 : 1;
    // The zeroed block gives empty strings and null pointers for every field; just those with
    // another start value are set below. Without memory the event counts as not handled.
    EventContext *ctx = (EventContext *)calloc(1, sizeof(EventContext));
    if (!ctx)
        return was_halted ? 0 : 1;
    ctx->halted = was_halted;
    ctx->result = 1;
    ctx->number = number;
    ctx->numeric = -1;
    ctx->phase = phase;
    // The order matters: the number and the name are in place before the extra is taken, because
    // for a CTCP event the request text then replaces the name.
    ev_copy(ctx->name, name ? name : "");
    if (extra)
        event_context_take_extra(ctx, extra, &window);
    if (window && win_is_live_record(window))
        ctx->window = window->hwnd;
    ctx->line = line;
    ctx->conn = conn;
    conn->current_event = nullptr;
    if (line && line->user_host) {
        ev_copy(ctx->address_copy, line->user_host);
        ctx->address = ctx->address_copy;
    }
    // Text handed over by the caller goes first; the line's trailing part fills in when there is
    // none.
    if (line && !ctx->text[0] && line->trailing_word)
        ev_copy(ctx->text, line->words[line->trailing_word]);
    const char *own = conn->nick;
    const char *line_nick = line && line->words[0] ? line->words[0] : "";
    switch (number) {
    case 39: case 55: {  // MODE, SERVERMODE
        if (!line)
            break;
        ev_copy(ctx->nick, line_nick);
        int by_user = line->user_host != nullptr;
        // One mode line gives several dispatches of the same context: RAWMODE for the whole line,
        // then the event's own name if modes changed, then one per change. Name, number and nicks
        // are set anew before them, and the connection is tested in between because a body may
        // close it.
        ev_copy(ctx->name, "RAWMODE");
        ctx->number = 52;
        event_dispatch(ctx, phase);
        if (line->modes_changed && conn_is_valid(conn)) {
            ev_copy(ctx->name, name);
            ctx->number = number;
            event_dispatch(ctx, phase);
        }
        int count = list_count(line->mode_changes), i = 0;
        for (TextLine *c = line->mode_changes; c && conn_is_valid(conn); c = c->next, i++) {
            int ev = ef_mode_event(c, by_user);
            if (ev < 0)
                continue;
            // A single change gets 2. Of several, the first gets 1, the last 4 and those between
            // 3, so three changes give 1, 3, 4.
            ctx->mode_position = count == 1 ? 2 : i == 0 ? 1 : i == count - 1 ? 4 : 3;
            ev_copy(ctx->nick, line_nick);
            ev_copy(ctx->second_nick, c->text ? c->text : "");
            ev_copy(ctx->name, event_word_of_number(ev));
            ctx->number = ev;
            event_dispatch(ctx, phase);
        }
        break;
    }
    case 35:  // KICK
        if (!line)
            break;
        ev_copy(ctx->nick, line_nick);
        ev_copy(ctx->second_nick, ef_param(line, 2));
        event_dispatch(ctx, phase);
        break;
    case 37: case 57:  // LOGON, SIGNAL
        // Dispatched once under our own nick and, when a server line caused it, once more under
        // the line's sender, so lines for either user's level can match.
        ev_copy(ctx->nick, own);
        event_dispatch(ctx, phase);
        if (line && conn_is_valid(conn)) {
            ev_copy(ctx->nick, line_nick);
            event_dispatch(ctx, phase);
        }
        break;
    case 22:  // DNS
        if (dns_request_is_valid(ctx->dns)) {
            ev_copy(ctx->nick, static_cast<DnsRequest *>(ctx->dns)->owner_name);
            event_dispatch(ctx, phase);
        }
        break;
    case 59: case 60: case 61: case 62: case 63: case 69: case 70: {  // socket events
        const ScriptSocket *sock = reinterpret_cast<const ScriptSocket *>(ctx->socket);
        if (ssock_is_valid(sock, ctx->socket_id)) {
            ev_copy(ctx->nick, own);
            ev_copy(ctx->address_copy, sock->address);
            ctx->address = ctx->address_copy;
            event_dispatch(ctx, phase);
        }
        break;
    }
    case 23:  // ERROR
        ev_copy(ctx->nick, conn->server_host);
        event_dispatch(ctx, phase);
        break;
    case 20:  // DIALOG: only while its dialog is open
        if (!sdialog_is_valid(static_cast<const ScriptDialog *>(ctx->dialog)))
            break;
        ev_copy(ctx->nick, own);
        event_dispatch(ctx, phase);
        break;
    case 6: case 7: case 8: case 12: case 13: case 21: case 24: case 30: case 33: case 34: case 36: case 65:
    case 38: case 64: case 78: case 49: case 66: case 72: case 75: case 29:
        ev_copy(ctx->nick, own);
        event_dispatch(ctx, phase);
        break;
    case 43: case 73:  // NOTIFY, UNOTIFY
        // The first letter of the name tells the two apart: 'U' walks the entries in state 3,
        // anything else those in state 2.
        ef_notify_walk(ctx, conn, (name && (name[0] == 'U' || name[0] == 'u')) ? 3 : 2, phase);
        // The walk used halted for each entry in turn; the outcome of the last one must not count
        // for the whole firing.
        ctx->halted = was_halted;
        break;
    case 11: {  // CLOSE
        Window *w = window && win_is_live_record(window) ? window : nullptr;
        if (const DccChatSession *chat = ef_chat(ctx)) {
            ev_copy(ctx->nick, chat->nick);
            event_dispatch(ctx, phase);
        } else if (w && (w->kind == WIN_KIND_STATUS || w->kind == WIN_KIND_QUERY || w->kind == WIN_KIND_CUSTOM)) {
            ev_copy(ctx->nick, w->name);
            if (w->kind == WIN_KIND_QUERY && w->address[0]) {
                // Stored as nick!user@host: the event's address is the part after the nick.
                const char *bang = strchr(w->address, '!');
                ev_copy(ctx->address_copy, bang ? bang + 1 : w->address);
                ctx->address = ctx->address_copy;
            }
            event_dispatch(ctx, phase);
        }
        break;
    }
    case 45:  // OPEN
        if (line) {
            ev_copy(ctx->nick, line_nick);
            event_dispatch(ctx, phase);
        } else if (const DccChatSession *chat = ef_chat(ctx)) {
            ev_copy(ctx->nick, chat->nick);
            event_dispatch(ctx, phase);
        }
        break;
    case 25: case 26: case 27: case 53:  // FILERCVD, FILESENT, GETFAIL, SENDFAIL: the transfer's nick
        if (ctx->dcc_send && dcc_send_is_valid(ctx->dcc_send)) {
            ev_copy(ctx->nick, static_cast<const DccSend *>(ctx->dcc_send)->nick);
            event_dispatch(ctx, phase);
        } else if (ctx->dcc_get && dcc_get_is_valid(ctx->dcc_get)) {
            ev_copy(ctx->nick, static_cast<const DccGet *>(ctx->dcc_get)->nick);
            event_dispatch(ctx, phase);
        }
        break;
    case 15:  // DCCSERVER: the get's nick, else the chat's
        if (ctx->dcc_get && dcc_get_is_valid(ctx->dcc_get)) {
            ev_copy(ctx->nick, static_cast<const DccGet *>(ctx->dcc_get)->nick);
            event_dispatch(ctx, phase);
        } else if (const DccChatSession *chat = ef_chat(ctx)) {
            ev_copy(ctx->nick, chat->nick);
            event_dispatch(ctx, phase);
        }
        break;
    case 10: case 54:  // CHAT, SERV: the chat's nick, no address
        if (const DccChatSession *chat = ef_chat(ctx)) {
            ev_copy(ctx->nick, chat->nick);
            event_dispatch(ctx, phase);
        }
        break;
    default:
        if (line) {
            ev_copy(ctx->nick, line_nick);
            event_dispatch(ctx, phase);
        }
        break;
    }
    if (conn_is_valid(conn))
        conn->current_event = nullptr;
    if (halted)
        *halted = ctx->halted;
    // A halt and a lowered result both end in 0. A lone "!" line lowers the result without setting
    // halted, so the caller's halted flag stays clear while the return value is 0.
    int result = ctx->result && !ctx->halted;
    // The word is a link only if some line matched it, and in phase 1 only if at least one file
    // ran without halting.
    if (number == 29 && (!ctx->hotlink_matched || (phase == 1 && !ef_any_file_claims())))
        result = 0;
    ef_fired_clear(ctx, 1);
    free(ctx);
    return result;
}

// Fires without a server line, so the event is dispatched once under our own nick. The sending
// file gets the first try, and the enclosing line makes event_refuses_dialogs answer 1 for bodies
// run from here.
int signal_fire(ServerConnection *conn, const char *text, ScriptFile *sender, ServerLine *enclosing)
{
    EventExtra extra{};
    extra.text = text;
    extra.first_file = sender;
    extra.enclosing_line = enclosing;
    return event_fire(conn, nullptr, nullptr, "SIGNAL", 57, 0, nullptr, &extra);
}

// --- LOAD and START -----------------------------------------------------------------------

int (*event_init_confirm)(HWND owner) = dlg_script_warning;

// With which 36 the LOAD lines run first and then the START lines; with another value just the
// START lines. A null or closed connection is replaced by the current one, and without any nothing
// is run and the files keep their states.
void remote_fire_load_start(int which, ServerConnection *conn, const char *text)
{
    char detail[16];
    snprintf(detail, sizeof detail, "%d", which);
    trace_note("remote_fire_load_start", detail);
    static int running = 0;
    // A LOAD or START body may load further scripts and end up here again. The nested call returns
    // at once, and the loop of the outer one picks up the new files.
    if (running)
        return;
    if (!conn || !conn_is_valid(conn))
        conn = conn_get_current();
    if (!conn_is_valid(conn))
        return;
    running = 1;
    int confirmed = 1;
    // The question is put only when there is something to run: not for a plain START, not when the
    // caller passes a text, and not with the option off. The editor is the dialog's owner when it
    // is open, else the main frame.
    if (option_get(OPT_EVENTS_ON) && which != 65 && !text && option_get(OPT_LOAD_SWITCH) &&
        ((which == 36 && event_has_pending_handlers(36)) || event_has_pending_handlers(65)))
        confirmed = event_init_confirm(editor_hwnd ? editor_hwnd : app_frame_hwnd);
    if (confirmed && option_get(OPT_EVENTS_ON)) {
        int events[2] = {which == 36 ? 36 : -1, 65};
        for (int ev : events) {
            if (ev < 0)
                continue;
            // Repeats while a body changed the list of files, so scripts loaded by a script get
            // their turn. Files already run stand at state 2 and are passed over by
            // event_dispatch.
            do {
                remote_list_changed_loadstart = 0;
                if (!conn_is_valid(conn))
                    break;
                event_fire(conn, nullptr, nullptr, event_word_of_number(ev), ev, 0, nullptr, nullptr);
            } while (remote_list_changed_loadstart);
        }
    }
    // Also done when the user declined: the waiting LOAD and START commands are dropped then and
    // do not run at a later call.
    for (ScriptFile *f = remote_files; f; f = f->next)
        f->load_state = f->start_state = 0;
    remote_save_file_list(1);
    running = 0;
}
