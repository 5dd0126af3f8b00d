// When tips are raised for IRC and DCC events and with which texts, the tip options and each
// window's own tips setting, $tip, /tip and /tips.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/ini.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "display/print.h"
#include "events/services.h"
#include "identifiers/builtins.h"
#include "identifiers/handler.h"
#include "irc/services.h"
#include "net/services.h"
#include "script/records.h"
#include "script/services.h"
#include "app/attention.h"
#include "app/services.h"
#include "win/window.h"

// Turns IRC and DCC events into tips and serves the commands that steer them. An event goes
// through tip_show_event, which picks a window, weighs the foreground state and takes the text and
// heading from tip_event_text; tip_raise then creates the tip. Mode changes and the notify list
// bypass that text step, since one event there can need several tips. Whether an event type is
// switched on is a separate question, answered by tip_event_allowed and not asked by
// tip_show_event. The switches live in tip_options, which the load, save, dialog and /tips code
// share.
static const int tipopts_defaults[TIPOPT_COUNT] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                   0, 0, 1, 0, 1, 0, 0, 0, 0, 30, 10, 1};
// Holds the same values as tipopts_defaults, so the options are usable before tips_load_options
// has run. A changed default has to be changed in both lists.
int tip_options[TIPOPT_COUNT] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 30, 10, 1};
// The options dialog's working copy. It reaches tip_options only through tips_apply_options with a
// nonzero argument.
int tip_options_dialog[TIPOPT_COUNT];

// ---- Options -----------------------------------------------------------------------------------

static int tipopts_clamp(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

// Null text is parsed as empty text. Values are read strictly by position, in the order
// tipopts_format writes them, so a new option must not be put between existing ones.
void tipopts_parse(const char *text, int *values)
{
    char copy[BUF_LINE];
    buf_copy(copy, text ? text : "");
    options_parse_begin(copy);
    for (int i = 0; i < TIPOPT_COUNT; i++)
        values[i] = options_next_int(tipopts_defaults[i]);
    // The copy lives on this stack frame, so the parser is pointed away from it before the
    // function returns.
    options_parse_begin(nullptr);
    // Only these two are limited; the rest are kept as read. A stored maximum of 100 becomes 50,
    // and a stored delay of 1 becomes 3 seconds.
    values[TIPOPT_MAXIMUM] = tipopts_clamp(values[TIPOPT_MAXIMUM], 5, 50);
    values[TIPOPT_DELAY] = tipopts_clamp(values[TIPOPT_DELAY], 3, 60);
}

// The buffer at out must hold BUF_LINE characters. The comma goes before each value but the first,
// so the default set starts "1,0,0" and has no trailing comma.
void tipopts_format(const int *values, char *out)
{
    buf_clear(out, BUF_LINE);
    char number[16];
    for (int i = 0; i < TIPOPT_COUNT; i++) {
        std::snprintf(number, sizeof number, i ? ",%d" : "%d", values[i]);
        buf_append(out, BUF_LINE, number);
    }
}

void tips_load_options()
{
    char text[BUF_LINE];
    ini_read("tipopts", "options", "", text, sizeof text, settings_main_file);
    tipopts_parse(text, tip_options);
}

void tips_save_options()
{
    char text[BUF_LINE];
    tipopts_format(tip_options, text);
    ini_write("tipopts", "options", text, settings_main_file);
}

// Works in two directions: 0 fills the dialog's copy from the live options, anything else makes
// that copy live, saves it and brings the open tips into line.
void tips_apply_options(int apply)
{
    if (!apply) {
        std::memcpy(tip_options_dialog, tip_options, sizeof tip_options);
        return;
    }
    std::memcpy(tip_options, tip_options_dialog, sizeof tip_options);
    tips_save_options();
    // Frees from the head of the list until the new maximum holds: with 12 tips open and a maximum
    // of 10, two go. The loop ends only because tip_free lowers tip_count.
    while (tip_count() > tip_options[TIPOPT_MAXIMUM])
        tip_free(tip_list);
    if (!tip_options[TIPOPT_ON])
        tips_close_all();
}

// ---- Each window's own setting ------------------------------------------------------------------

int tips_option_key(const Window *w, char *key)
{
    // Cleared first, so a 0 result always leaves an empty key. The buffer must hold BUF_NAME
    // characters.
    key[0] = 0;
    if (!w)
        return 0;
    if (w->kind == WIN_KIND_CHANNEL || (w->kind == WIN_KIND_QUERY && w->subtype == 1)) {
        buf_copy(key, BUF_NAME, w->name);
    } else if (w->kind == WIN_KIND_QUERY && w->subtype == 2) {
        // All queries of subtype 2 share this one key, so a setting saved for one is read for the
        // others too.
        buf_copy(key, BUF_NAME, "omessage");
    } else if (w->kind == WIN_KIND_QUERY) {
        // Drops everything up to the first blank: a window named "Chat bob" is kept under "bob". A
        // name without a blank is used whole.
        const char *blank = std::strchr(w->name, ' ');
        buf_copy(key, BUF_NAME, blank ? blank + 1 : w->name);
    } else {
        return 0;
    }
    // An empty name counts as no key, which keeps callers from reading or writing a nameless
    // entry.
    return key[0] != 0;
}

// Gives 0 for off, 1 for on and 2 when the settings hold neither word, which win_get_tips_option
// takes as "follow the global switch". A window that has no key reads as 0, not 2.
int win_read_tips_option(const Window *w)
{
    char key[BUF_NAME];
    if (!tips_option_key(w, key))
        return 0;
    char value[BUF_NAME];
    ini_read("tips", key, "", value, sizeof value, settings_main_file);
    if (!strcasecmp(value, "off"))
        return 0;
    if (!strcasecmp(value, "on"))
        return 1;
    return 2;
}

void win_set_tips_option(HWND window, int setting)
{
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return;
    // The three choices map to items 306 for off, 305 for on and 304 for any other setting, the
    // default.
    attention_seam()->check_tips_item(window, setting == 0 ? 306 : setting == 1 ? 305 : 304);
    // Set before the key is looked up, so a window without a key still takes the setting, but only
    // in its record.
    w->tipsOption = setting;
    char key[BUF_NAME];
    // The default has no word of its own: null is passed in place of "on" or "off".
    if (tips_option_key(w, key))
        ini_write("tips", key, setting == 0 ? "off" : setting == 1 ? "on" : nullptr, settings_main_file);
}

int win_get_tips_option(Window *window)
{
    // The record is checked for being live before its field is read. Any tipsOption other than 0
    // or 1 falls through to the global switch, as does a null window.
    if (window && win_is_live_record(window) && (window->tipsOption == 0 || window->tipsOption == 1))
        return window->tipsOption;
    return tip_options[TIPOPT_ON];
}

// ---- Event tips ------------------------------------------------------------------------------------

static const char *tip_word(ServerLine *line, int index)
{
    // Gives an empty string instead of null for a missing line or word, so callers can compare or
    // test the first character directly. last_word is itself a valid index.
    if (!line || index < 0 || index > line->last_word || !line->words[index])
        return "";
    return line->words[index];
}

// Appends a blank and the line's words from index on.
static void tip_append_words(char *out, ServerLine *line, int index)
{
    if (!line)
        return;
    // Stops at last_word or at the first null word, whichever comes first. Each word brings its
    // own leading blank, so the result can follow a formatted text directly.
    for (int i = index; i <= line->last_word && line->words[i]; i++) {
        buf_append(out, BUF_LINE, " ");
        buf_append(out, BUF_LINE, line->words[i]);
    }
}

// A part message, kick reason or quit message: " (text)" unless empty or just the nick.
static void tip_append_reason(char *out, ServerLine *line, int index, const char *nick)
{
    char reason[BUF_LINE] = "";
    tip_append_words(reason, line, index);
    // Skips the leading blank that tip_append_words adds: the words "Bye" and "all" are gathered
    // as " Bye all" and end up as " (Bye all)".
    const char *text = reason[0] ? reason + 1 : reason;
    if (!text[0] || !strcasecmp(text, nick))
        return;
    buf_append(out, BUF_LINE, " (");
    buf_append(out, BUF_LINE, text);
    buf_append(out, BUF_LINE, ")");
}

// Maps an event type to the position of its switch in tip_options, or -1 when it has none. Several
// types share a switch, and some depend on the line or the window as well. Type 50 has no entry
// here, so tip_event_allowed answers 0 for it.
int tip_event_switch(int type, ServerLine *line, Window *window)
{
    switch (type) {
    case 1: return 1;
    case 3: case 4: case 46: return 10;
    case 5: return 2;
    // Word 1 is the command of the line. Only a NOTICE uses switch 11; any other command, or no
    // line at all, shares switch 15 with type 7.
    case 6: return line && !strcasecmp(tip_word(line, 1), "NOTICE") ? 11 : 15;
    case 7: return 15;
    // Word 2 is the target: a request sent to a channel and one sent to the user have separate
    // switches.
    case 8: return line && irc_is_channel_name(tip_word(line, 2), line->conn) ? 3 : 12;
    case 9: case 10: case 11: case 12: case 13: return 4;
    case 14: case 15: return 5;
    case 17: return window && window->kind == WIN_KIND_CHANNEL ? 8 : 13;
    case 18: return 19;
    case 19: case 20: return 14;
    case 21: case 44: return 16;
    case 23: case 24: case 25: case 26: case 37: case 38: return 18;
    case 27: case 28: case 29: case 30: case 31: case 32: case 33: return 17;
    case 34: case 36: return 6;
    case 39: return 9;
    case 40: case 41: return 7;
    case 42: case 43: return 20;
    default: return -1;
    }
}

// Needs both the event's own switch and the window's setting. TIPOPT_ON counts only through
// win_get_tips_option, so a window set to on passes even while the global switch is off.
int tip_event_allowed(int type, ServerLine *line, Window *window)
{
    int position = tip_event_switch(type, line, window);
    return position >= 0 && position < TIPOPT_COUNT && tip_options[position] && win_get_tips_option(window);
}

static const char *tip_chat_nick(EventExtra *extra)
{
    // The pointer comes untyped with the event, so it is cast only after dcc_chat_is_valid accepts
    // it. Null tells tip_event_text to make no tip.
    void *record = extra ? extra->dcc : nullptr;
    return record && dcc_chat_is_valid(record) ? ((DccChatSession *)record)->nick : nullptr;
}

// The nick of a notify entry: the last seen spelling, else its text up to "!".
static void tip_notify_nick(const NotifyEntry *e, char *out)
{
    // Without a last seen nick the entry's text is cut at "!", so "bob!*@*" gives "bob".
    buf_copy(out, BUF_NAME, e->last_nick[0] ? e->last_nick : e->text);
    if (!e->last_nick[0])
        out[std::strcspn(out, "!")] = 0;
}

// Writes the tip's text to out, which must hold BUF_LINE characters, and returns the string number
// of its heading. 0 means no tip and leaves out empty. Types 17, 19, 20 and 42 read conn without a
// check, so it must be valid, as tip_show_event ensures.
int tip_event_text(ServerLine *line, int type, ServerConnection *conn, EventExtra *extra, Window *window, char *out)
{
    buf_clear(out, BUF_LINE);
    const char *nick = tip_word(line, 0);
    const char *chan = tip_word(line, 2);
    switch (type) {
    case 1:
        res_format(out, 321, nick, chan);
        tip_append_words(out, line, 3);
        return 6301;
    case 3:
        res_format(out, 323, nick);
        tip_append_words(out, line, 3);
        return 6303;
    case 4:
    case 46:
        res_format(out, 324, nick);
        // A parsed action text is preferred. Without one, type 4 falls back to the words of the
        // line, while type 46 shows just the opening text.
        if (line && line->action[0]) {
            buf_append(out, BUF_LINE, " ");
            buf_append(out, BUF_LINE, line->action);
        } else if (type == 4) {
            tip_append_words(out, line, 3);
        }
        return 6304;
    case 5:
        res_format(out, 325, nick, chan);
        tip_append_words(out, line, 3);
        return 6305;
    case 6:
        res_format(out, 326, nick);
        tip_append_words(out, line, 3);
        return 6306;
    case 7:
        res_format(out, 327);
        tip_append_words(out, line, 3);
        return 6307;
    case 8: {
        if (!line)
            return 0;
        int channel = irc_is_channel_name(chan, conn);
        if (channel)
            res_format(out, 328, nick, chan);
        else
            res_format(out, 329, nick);
        char request[BUF_LINE];
        // The \x01 marks that enclose a CTCP request are removed and only its first word is
        // lowered: "\x01VERSION\x01" shows as "version", and any arguments keep their case.
        buf_copy(request, tip_word(line, 3));
        text_remove_chars(request, "\x01");
        size_t first = std::strcspn(request, " ");
        for (size_t i = 0; i < first; i++)
            request[i] = (char)std::tolower((unsigned char)request[i]);
        // Cuts off what follows a ping, so "ping 12345" shows as "ping".
        if (first == 4 && !std::strncmp(request, "ping", 4))
            request[4] = 0;
        if (request[0]) {
            buf_append(out, BUF_LINE, " ");
            buf_append(out, BUF_LINE, request);
        }
        return channel ? 6308 : 6309;
    }
    case 9: res_format(out, 330, chan); return 6310;
    case 10: res_format(out, 331, chan); return 6310;
    case 11: res_format(out, 332, nick, chan); return 6310;
    case 12:
        res_format(out, 333, chan);
        tip_append_reason(out, line, 3, nick);
        return 6311;
    case 13:
        res_format(out, 334, nick, chan);
        tip_append_reason(out, line, 3, nick);
        return 6311;
    case 14:
        res_format(out, 335, nick, chan);
        tip_append_reason(out, line, 4, nick);
        return 6312;
    case 15:
        res_format(out, 336, nick, tip_word(line, 3), chan);
        tip_append_reason(out, line, 4, nick);
        return 6312;
    case 17:
        // When the user's own nick is either the sender or the target, the text names only the
        // target; otherwise it names both.
        if (!strcasecmp(nick, conn->nick) || !strcasecmp(chan, conn->nick))
            res_format(out, 337, chan);
        else
            res_format(out, 338, nick, chan);
        return 6313;
    case 18: res_format(out, 339, nick, tip_word(line, 3)); return 6314;
    case 19:
        // The server's host stands in while the network name is empty. Types 19 and 20 pass nick
        // and place in opposite orders, to suit their strings.
        if (conn->network[0])
            res_format(out, 340, conn->network, conn->nick);
        else
            res_format(out, 341, conn->server_host, conn->nick);
        return 6315;
    case 20:
        if (conn->network[0])
            res_format(out, 342, conn->nick, conn->network);
        else
            res_format(out, 343, conn->nick, conn->server_host);
        return 6316;
    case 21: {
        // For type 21 the dcc field carries a notify entry, not a DCC record. It is tested only
        // for null, so the caller must pass an entry that still exists.
        NotifyEntry *e = extra ? (NotifyEntry *)extra->dcc : nullptr;
        if (!e)
            return 0;
        char who[BUF_NAME];
        tip_notify_nick(e, who);
        res_format(out, e->online ? 344 : 345, who);
        return 6317;
    }
    case 23: case 24: case 25: case 26: {
        const char *who = tip_chat_nick(extra);
        if (!who)
            return 0;
        res_format(out, type == 23 ? 346 : type == 24 ? 347 : type == 25 ? 348 : 349, who);
        return 6319;
    }
    case 37: case 38: {
        const char *who = tip_chat_nick(extra);
        if (!who)
            return 0;
        res_format(out, type == 37 ? 363 : 364, who, extra->text ? extra->text : "");
        return 6319;
    }
    case 27: case 28: case 29: case 30: {
        void *record = extra ? extra->dcc : nullptr;
        if (!record || !dcc_get_is_valid(record))
            return 0;
        DccGet *get = (DccGet *)record;
        // Type 27 names the nick first, the other three the file first. The string follows from
        // the type: 28 gives 351 and 30 gives 353.
        if (type == 27)
            res_format(out, 350, get->nick, get->file);
        else
            res_format(out, 350 + (type - 27), get->file, get->nick);
        return 6320;
    }
    case 31: case 32: case 33: {
        void *record = extra ? extra->dcc : nullptr;
        if (!record || !dcc_send_is_valid(record))
            return 0;
        DccSend *send = (DccSend *)record;
        // Strings 354 to 356 stand for types 31 to 33 in order.
        res_format(out, 354 + (type - 31), send->file, send->nick);
        return 6321;
    }
    case 34: res_format(out, 357, nick, chan); return 6322;
    case 39:
        res_format(out, 365, nick);
        tip_append_reason(out, line, 2, nick);
        return 6324;
    case 40: {
        const char *topic = tip_word(line, 3);
        if (topic[0])
            res_format(out, 367, nick, chan, topic);
        else
            res_format(out, 368, nick, chan);
        return 6325;
    }
    case 41:
        // Takes the topic from the channel window rather than from the line, so an empty topic
        // makes no tip.
        if (!window || window->kind != WIN_KIND_CHANNEL || !window->topic[0])
            return 0;
        res_format(out, 366, window->name, window->topic);
        return 6325;
    case 42:
        res_format(out, 369);
        if (conn->away_text[0]) {
            char away[BUF_LINE];
            std::snprintf(away, sizeof away, " (%s)", conn->away_text);
            buf_append(out, BUF_LINE, away);
        }
        return 6326;
    case 43: res_format(out, 370); return 6326;
    case 50: {
        if (!extra || !window)
            return 0;
        buf_copy(out, BUF_LINE, window->name);
        buf_append(out, BUF_LINE, ": ");
        // A text supplied with the event wins; otherwise the tip tells what was matched.
        if (extra->text && extra->text[0]) {
            buf_append(out, BUF_LINE, extra->text);
        } else {
            char matched[BUF_LINE];
            std::snprintf(matched, sizeof matched, "matched '%s'", extra->matched ? extra->matched : "");
            buf_append(out, BUF_LINE, matched);
        }
        return 6327;
    }
    default: return 0;
    }
}

// The word of a kind of mode change, or null for modes that make no tip.
static const char *tip_mode_word(intptr_t code)
{
    // A mode change is tagged with its letter, negated when the mode is taken away: 'o' is "ops"
    // and -'o' is "de-ops".
    switch (code) {
    case 'o': return "ops";
    case -'o': return "de-ops";
    case 'v': return "voices";
    case -'v': return "de-voices";
    case 'h': return "helps";
    case -'h': return "de-helps";
    case 'q': return "owners";
    case -'q': return "de-owners";
    case 'b': return "bans";
    case -'b': return "un-bans";
    default: return nullptr;
    }
}

static int tip_raise(Window *w, int type, int heading, const char *text, int delay, void *extra)
{
    char title[BUF_LINE];
    res_string(heading, title);
    // Types that carry what somebody wrote are named "message", the rest "event". This is the name
    // by which $tip and /tip can look the tip up.
    const char *name = type == 1 || type == 3 || type == 4 || type == 46 || type == 5 || type == 6 || type == 7 ||
                               type == 8 || type == 37 || type == 38
                           ? "message"
                           : "event";
    tip_create(w, name, title, text, delay, "", 0, "", type, extra);
    return 1;
}

// One tip per kind of nick or ban change, in the order the kinds first occur.
static int tip_show_modes(ServerLine *line, Window *w)
{
    if (!line)
        return 0;
    // Sixteen places are enough, because tip_mode_word knows just ten kinds. A kind added there
    // counts against this size.
    intptr_t seen[16];
    int kinds = 0;
    for (TextLine *c = line->mode_changes; c; c = c->next) {
        if (!tip_mode_word(c->tag))
            continue;
        int known = 0;
        for (int i = 0; i < kinds; i++)
            known |= seen[i] == c->tag;
        if (!known && kinds < 16)
            seen[kinds++] = c->tag;
    }
    // A second pass over the changes for each kind found: two ops and one removed ban make two
    // tips, the first listing both nicks.
    for (int i = 0; i < kinds; i++) {
        char text[BUF_LINE];
        res_format(text, 360, tip_word(line, 0), tip_word(line, 2));
        buf_append(text, " ");
        buf_append(text, tip_mode_word(seen[i]));
        int count = 0;
        char nicks[BUF_LINE] = "";
        for (TextLine *c = line->mode_changes; c; c = c->next) {
            if (c->tag != seen[i])
                continue;
            if (count++)
                buf_append(nicks, ", ");
            buf_append(nicks, c->text ? c->text : "");
        }
        // Bans are summed up by number instead of listing the masks, with a separate string for a
        // single one.
        if (seen[i] == 'b' || seen[i] == -'b') {
            char masks[BUF_LINE];
            if (count >= 2)
                res_format(masks, 361, count);
            else
                res_format(masks, 362);
            buf_append(text, " ");
            buf_append(text, masks);
        } else {
            buf_append(text, " ");
            buf_append(text, nicks);
        }
        tip_raise(w, 36, 6322, text, tip_options[TIPOPT_DELAY], nullptr);
        // Raising a tip may cost the window its record, so it is checked before w is used for the
        // next kind.
        if (!win_is_live_record(w))
            break;
    }
    return 1;
}

// The online nicks of the notify list, a tip each time the next would pass 4,150 characters.
static int tip_show_notify_summary(ServerConnection *conn, Window *w)
{
    char heading[BUF_LINE];
    res_string(372, heading);
    char nicks[BUF_LINE] = "";
    int any = 0;
    for (NotifyEntry *e = conn->notify_list; e; e = e->next) {
        if (!e->online)
            continue;
        char who[BUF_NAME];
        tip_notify_nick(e, who);
        // Counts the list so far, a ", " if needed, the new nick, the heading and the blank after
        // it. With 4,120 characters of nicks, a nick of 10 and a heading of 20 this is 4,153, so
        // the list is shown first and the nick starts a new one.
        size_t need = std::strlen(nicks) + (nicks[0] ? 2 : 0) + std::strlen(who) + std::strlen(heading) + 1;
        if (nicks[0] && need > (size_t)BUF_LINE_CAP) {
            char text[BUF_LINE];
            std::snprintf(text, sizeof text, "%s %s", heading, nicks);
            tip_raise(w, 44, 6317, text, tip_options[TIPOPT_DELAY], nullptr);
            // Both are checked again after a tip is raised, because the loop goes on to read the
            // connection's list and to use the window.
            if (!win_is_live_record(w) || !conn_is_valid(conn))
                return 1;
            nicks[0] = 0;
        }
        if (nicks[0])
            buf_append(nicks, ", ");
        buf_append(nicks, who);
        any = 1;
    }
    if (nicks[0]) {
        char text[BUF_LINE];
        std::snprintf(text, sizeof text, "%s %s", heading, nicks);
        tip_raise(w, 44, 6317, text, tip_options[TIPOPT_DELAY], nullptr);
    } else if (!any) {
        // Nobody online still makes a tip, with its own string.
        char text[BUF_LINE];
        res_string(371, text);
        tip_raise(w, 44, 6317, text, tip_options[TIPOPT_DELAY], nullptr);
    }
    return 1;
}

// Returns 0 when the event is turned away and 1 once it was handled, whatever tip_create answered.
// A line's own connection replaces the one passed in.
int tip_show_event(ServerLine *line, int type, ServerConnection *conn, EventExtra *extra, HWND window)
{
    if (line)
        conn = line->conn;
    if (!conn_is_valid(conn))
        return 0;
    Window *w = win_find_by_hwnd(window);
    // An event whose window is not found is shown for the connection's status window instead.
    if (!w && conn->status_window)
        w = win_find_by_hwnd(conn->status_window);
    if (!w)
        return 0;
    // State 1 holds back all event tips; state 2 holds back only those for the window now in
    // front.
    int state = tips_foreground_state();
    if (state == 1)
        return 0;
    if (state == 2 && w->hwnd == attention_seam()->foreground())
        return 0;
    if (type == 36)
        return tip_show_modes(line, w);
    if (type == 44)
        return tip_show_notify_summary(conn, w);
    char text[BUF_LINE];
    int heading = tip_event_text(line, type, conn, extra, w, text);
    if (!heading)
        return 0;
    // Type 50 brings its own number of seconds; the other types use the delay from the options.
    int delay = type == 50 && extra ? extra->seconds : tip_options[TIPOPT_DELAY];
    // Only types whose dcc field means something to the tip hand the record on; the others pass
    // null.
    void *record = (type >= 23 && type <= 33) || type == 37 || type == 38 || type == 21 ? (extra ? extra->dcc : nullptr)
                                                                                       : nullptr;
    return tip_raise(w, type, heading, text, delay, record);
}

// ---- $tip ---------------------------------------------------------------------------------------------

int idf_tip(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 8, &answer))
        return answer;
    // One argument looks up an existing tip, three to eight create one, and two fit neither use.
    int count = idf_arg_count(call);
    if (count == 2)
        return idf_fail(call, IDF_ERR_INVALID);
    if (count == 1) {
        const char *arg = idf_arg_text(call, 0);
        TipRecord *tip;
        int by_name = 0;
        if (text_is_whole(arg)) {
            // $tip(0) gives the number of tips and $tip(2) the name of the second, while
            // $tip(name) gives the position. The limit of 9998 keeps the value within an int.
            long long n = idf_read_int(arg);
            if (n <= 0)
                return idf_answer_number(call, tip_count());
            tip = tip_by_number(n > 9998 ? 9998 : (int)n);
        } else {
            by_name = 1;
            tip = tip_by_name(arg);
        }
        if (!tip)
            return idf_answer(call, "");
        const char *prop = idf_property(call);
        if (!*prop)
            return by_name ? idf_answer_number(call, tip_number(tip)) : idf_answer(call, tip->name);
        if (!strcasecmp(prop, "name"))
            return idf_answer(call, tip->name);
        if (!strcasecmp(prop, "title"))
            return idf_answer(call, tip->title);
        if (!strcasecmp(prop, "text"))
            return idf_answer(call, tip->text);
        // remaining is in milliseconds and the division drops the fraction, so 4,500 left reads as
        // 4.
        if (!strcasecmp(prop, "delay"))
            return idf_answer_number(call, tip->remaining / 1000);
        if (!strcasecmp(prop, "iconfn"))
            return idf_answer(call, tip->icon_file);
        if (!strcasecmp(prop, "iconpos"))
            return idf_answer_number(call, tip->icon_index);
        if (!strcasecmp(prop, "alias"))
            return idf_answer(call, tip->command);
        if (!strcasecmp(prop, "wid")) {
            Window *w = tip_resolve_window(tip);
            return w ? idf_answer_number(call, w->id) : idf_answer(call, "");
        }
        if (!strcasecmp(prop, "cid")) {
            Window *w = tip_resolve_window(tip);
            return w && conn_is_valid(w->connection) ? idf_answer_number(call, w->connection->id)
                                                     : idf_answer(call, "");
        }
        return idf_answer(call, "");
    }
    // This lock stops only creation; the lookups above have already answered.
    if (lock_flags & 0x2000)
        return idf_answer(call, "");
    Window *caller = win_find_by_hwnd(call->window);
    if (!caller || !conn_is_valid(caller->connection))
        return idf_answer(call, "");
    Window *target = nullptr;
    // The eighth argument names the window by id. If it is absent or below 1, the status window of
    // the caller's connection is used.
    long long id = count >= 8 ? idf_read_int(idf_arg_text(call, 7)) : 0;
    if (id >= 1)
        target = win_find_by_id((int)id);
    else
        target = win_find_by_hwnd(caller->connection->status_window);
    if (!target)
        return idf_answer(call, "");
    // Copies: creating a tip may ask the evaluator's buffers nothing, but the arguments live
    // in tokens the call owns.
    char name[BUF_LINE], title[BUF_LINE], text[BUF_LINE], icon[BUF_LINE], command[BUF_LINE];
    buf_copy(name, idf_arg_text(call, 0));
    buf_copy(title, idf_arg_text(call, 1));
    buf_copy(text, idf_arg_text(call, 2));
    int delay = count >= 4 ? (int)idf_read_int(idf_arg_text(call, 3)) : 0;
    buf_copy(icon, count >= 5 ? idf_arg_text(call, 4) : "");
    int index = count >= 6 ? (int)idf_read_int(idf_arg_text(call, 5)) : 0;
    const char *long_command = count >= 7 ? idf_arg_text(call, 6) : "";
    // Checked before copying: an overlong command is refused, not shortened into a different one.
    if (std::strlen(long_command) > (size_t)BUF_LINE_CAP)
        return idf_fail(call, IDF_ERR_INVALID);
    buf_copy(command, long_command);
    int number = tip_create(target, name, title, text, delay, icon, index, command, 0, nullptr);
    // tip_create reports failure as 0, -1 or -2, each with its own error; any other result is the
    // new tip's number.
    if (number == 0)
        return idf_fail(call, IDF_ERR_MEMORY);
    if (number == -1)
        return idf_fail(call, IDF_ERR_INVALID);
    if (number == -2)
        return idf_fail(call, 16);
    return idf_answer_number(call, number);
}

// ---- /tip and /tips ----------------------------------------------------------------------------------

static void tips_print_state(CommandContext *cmd)
{
    if (!cmd->show)
        return;
    char text[BUF_LINE];
    res_string(tip_options[TIPOPT_ON] ? 6328 : 6329, text);
    win_print_line(cmd->window, text, colour_ref(5));
}

// Serves both commands, told apart by word 0. /tips with a word other than "on" or "off" does
// nothing and still counts as handled.
int cmd_tip(CommandContext *cmd)
{
    char **w = cmd->words;
    if (!strcasecmp(w[0], "tips")) {
        if (!w[1]) {
            tips_print_state(cmd);
        } else if (!strcasecmp(w[1], "on")) {
            tip_options[TIPOPT_ON] = 1;
            tips_print_state(cmd);
            tips_save_options();
        } else if (!strcasecmp(w[1], "off")) {
            tip_options[TIPOPT_ON] = 0;
            // Switching off also closes the tips already open, just as the options dialog does.
            tips_close_all();
            tips_print_state(cmd);
            tips_save_options();
        }
        return 1;
    }
    int i = 1, close = 0, retext = 0;
    if (w[1] && w[1][0] == '-') {
        // The letters may come in any order. With both given, c wins, because closing returns
        // before the new text is looked at.
        close = std::strchr(w[1], 'c') != nullptr;
        retext = std::strchr(w[1], 't') != nullptr;
        i = 2;
    }
    if (!w[i])
        return script_report_command_error(nullptr, "tip", nullptr, 0);
    TipRecord *tip;
    if (text_is_whole(w[i])) {
        long long n = idf_read_int(w[i]);
        // 0 means the first tip here, unlike $tip, where it asks for the count.
        tip = tip_by_number(n <= 1 ? 1 : n > 100000 ? 100000 : (int)n);
    } else {
        tip = tip_by_name(w[i]);
    }
    if (!tip)
        return script_report_command_error(nullptr, "tip", nullptr, 3);
    if (close) {
        tip_free(tip);
        return 1;
    }
    if (retext) {
        char text[BUF_LINE] = "";
        // The text was split into words, so it is joined again with single blanks. With no words
        // left the tip keeps its old text.
        for (int k = i + 1; w[k]; k++) {
            if (text[0])
                buf_append(text, " ");
            buf_append(text, w[k]);
        }
        text_collapse_char(text, ' ');
        // Squeezes runs of 0x0f, the IRC code that resets formatting, down to one, in place. out
        // never gets ahead of p, so no unread character is overwritten.
        char *out = text;
        for (const char *p = text; *p; p++)
            if (!(*p == 0x0f && out > text && out[-1] == 0x0f))
                *out++ = *p;
        *out = 0;
        if (text[0]) {
            buf_copy(tip->text, text);
            tip->cut = 0;
            // The layout is redone before the repaint, so the tip is drawn to fit its new text.
            tip_layout(tip, 1);
            attention_seam()->tip_repaint(tip, 0);
        }
    }
    return 1;
}
