// Numeric replies about users: WHOIS and WHOWAS, WHO and the own away state. They go to the
// window that asked (reply routes), grouped between separators, or into the address book's
// WHOIS result when it waits for one.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <ctime>

#include "core/match.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "display/print.h"
#include "irc/channel.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "media/services.h"
#include "app/services.h"
#include "win/window.h"

// Turns each user-related server reply into connection state and a printed line.
// irc_on_user_numeric picks the handler by number. A typical handler checks the word count, looks
// up the route, lets a waiting address book take what it needs into this list, and otherwise runs
// the raw event before it prints. The pieces collect here under numeric tags until 318 hands them
// over and frees them. The flags whois_open, whowas_open and who_open carry knowledge from one
// line of a reply to the next. Events can end the connection, so validity is checked again after
// them.
TextLine *abook_whois_results = nullptr;

namespace {

constexpr UINT NU_WM_COMMAND = 0x0111;

struct NuTarget {
    Window *window = nullptr;
    HWND hwnd = nullptr;
    uint32_t colour = 0;
};

// Looks up which window asked about the nick. When the lookup yields no handle, the status window
// stands in, while the colour stays as the lookup left it. Handlers call this before the raw event
// and keep the result for printing afterwards.
NuTarget nu_route(const char *nick, int mode, ServerConnection *conn)
{
    NuTarget t;
    irc_route_find(nick, mode, conn, &t.window, &t.hwnd, &t.colour);
    if (!t.hwnd)
        t.hwnd = conn->status_window;
    return t;
}

// Adds one tagged piece to the address book's result. Null text is stored as an empty string, and
// codes are stripped from a local copy, so the words of the line stay intact for the caller. A
// null from list_append leaves the old head in place, so pieces gathered earlier are not lost.
void nu_capture(int tag, const char *text, int strip)
{
    char copy[BUF_LINE];
    buf_copy(copy, text ? text : "");
    if (strip)
        text_strip_codes(copy, 15);
    if (TextLine *h = list_append(abook_whois_results, copy, tag))
        abook_whois_results = h;
}

// Gives word i, or null when it lies past last_word or is unset. Optional words are fetched this
// way because the index has to be checked before the array is read.
const char *nu_word(ServerLine *line, int i)
{
    return i <= line->last_word && line->words[i] ? line->words[i] : nullptr;
}

// The words from first on after one blank each.
void nu_append_words(ServerLine *line, int first, char *out)
{
    for (int i = first; i <= line->last_word && line->words[i]; i++) {
        buf_append(out, BUF_LINE, " ");
        buf_append(out, BUF_LINE, line->words[i]);
    }
}

// The resource text is itself the printf format, so its placeholders must agree in number and type
// with the arguments each caller passes. out must hold BUF_LINE bytes; longer results are cut
// there.
void nu_format(char *out, int id, ...)
{
    char format[BUF_LINE];
    res_string(id, format);
    va_list args;
    va_start(args, id);
    vsnprintf(out, BUF_LINE, format, args);
    va_end(args);
}

// The RAW event: 0 when it halted or the connection went.
int nu_raw(ServerLine *line)
{
    // The connection pointer is taken before the event runs and only its validity is tested
    // afterwards. Callers must return at once on 0 and not touch the connection again.
    ServerConnection *conn = line->conn;
    int go_on = chan_raw_event(line);
    return go_on && conn_is_valid(conn);
}

// The print options are reset before each line, so settings left by an earlier print do not carry
// over into this one.
void nu_add(HWND window, const char *text, uint32_t colour)
{
    irc_print_opts_default();
    irc_seam()->add_line(window, text, colour);
}

void nu_convert(ServerLine *line, int index)
{
    if (option_get(OPT_ANSI_TO_CODES) && index <= line->last_word && line->words[index])
        irc_convert_word(line, index);
}

// Handles 311 and 314, with the nick in word 3, the user in 4 and the host in 5. Word 5 is
// required for both, whatever the first length test lets through. A WHOIS additionally marks the
// nick as present and refreshes its stored address, and does so even when the address book takes
// the reply or a script halts it.
void nu_user(ServerLine *line, int whowas)
{
    ServerConnection *conn = line->conn;
    char **w = line->words;
    if (line->last_word < (whowas ? 3 : 4) || !nu_word(line, 5))
        return;
    // Exactly one of the two flags is set from here on, so a following 301 knows it belongs to an
    // open reply and which kind that is.
    conn->whois_open = !whowas;
    conn->whowas_open = whowas;
    if (!whowas) {
        notify_set_presence(w[3], nullptr, 0, 1, 0, 0, conn);
        if (!conn_is_valid(conn))
            return;
        if (irc_is_nick_on_channels(w[3], conn)) {
            char address[BUF_LINE], scratch[BUF_LINE];
            snprintf(address, sizeof address, "%s@%s", w[4], w[5]);
            ial_update_from_prefix(w[3], address, scratch, 0, conn);
            if (!conn_is_valid(conn))
                return;
        }
    }
    NuTarget t = nu_route(w[3], 0, conn);
    if (!whowas && abook_whois_awaited(w[3], conn)) {
        char address[BUF_LINE];
        snprintf(address, sizeof address, "%s@%s", w[4], w[5]);
        nu_capture(2, address, 0);
        if (const char *name = nu_word(line, 7))
            nu_capture(1, name, 1);
        return;
    }
    if (!nu_raw(line))
        return;
    // Conversion rewrites the words in place, so it has to come before they are joined into the
    // text below.
    for (int i = 6; i <= line->last_word; i++)
        nu_convert(line, i);
    char text[BUF_LINE];
    nu_format(text, whowas ? 3549 : 3545, w[3]);
    buf_append(text, BUF_LINE, w[4]);
    buf_append(text, BUF_LINE, "@");
    buf_append(text, BUF_LINE, w[5]);
    nu_append_words(line, 6, text);
    // A WHOIS opens with a separator in whatever window it goes to, a WHOWAS only when it lands in
    // the status window.
    if (!whowas || t.hwnd == conn->status_window)
        win_add_separator(t.hwnd, colour_ref(COLOUR_INFO));
    nu_add(t.hwnd, text, t.colour);
}

// Handles 301, which comes either inside a WHOIS or WHOWAS or on its own. If it names our own nick
// outside a WHOWAS while we are not marked away, the connection catches up with the server by
// marking itself away from now.
void nu_away(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **w = line->words;
    if (line->last_word < 3)
        return;
    if (!strcasecmp(w[3], conn->nick) && !conn->whowas_open && !conn->away) {
        conn->away = 1;
        conn->away_since = (int32_t)time(nullptr);
        irc_update_status_title(conn);
    }
    NuTarget t = nu_route(w[3], 0, conn);
    if (abook_whois_awaited(w[3], conn)) {
        conn->whois_open = conn->whowas_open = 0;
        nu_capture(6, nu_word(line, 4), 1);
        return;
    }
    // Must be read before the flags are cleared on the next line. A lone away reply gets
    // separators above and below; one inside an open WHOIS or WHOWAS is printed without them, as
    // part of that block.
    int framed = !(conn->whois_open || conn->whowas_open);
    conn->whois_open = conn->whowas_open = 0;
    if (!nu_raw(line))
        return;
    nu_convert(line, 4);
    HWND target = t.hwnd;
    // With this option on, the reply moves to the query window with that nick, but only while that
    // window is the active one. The colour still comes from the route.
    if (option_get(OPT_NUMERIC_SWITCH_3)) {
        Window *query = win_find_by_name(w[3], conn);
        if (query && query->kind == WIN_KIND_QUERY && query->hwnd == win_active)
            target = query->hwnd;
    }
    char text[BUF_LINE];
    nu_format(text, 3548, w[3]);
    for (int i = 4; i <= line->last_word && w[i]; i++) {
        if (i > 4)
            buf_append(text, BUF_LINE, " ");
        buf_append(text, BUF_LINE, w[i]);
    }
    if (framed)
        win_add_separator(target, t.colour);
    nu_add(target, text, t.colour);
    if (framed)
        win_add_separator(target, t.colour);
}

// The further status lines (and 313): the words from 3 in the routed window.
void nu_status_words(ServerLine *line, int capture_tag, int capture_word)
{
    ServerConnection *conn = line->conn;
    NuTarget t = nu_route(line->words[3], 0, conn);
    if (abook_whois_awaited(line->words[3], conn)) {
        // Tag 0 means the address book drops the line without storing anything. For tag 8 the word
        // only has to exist: the fixed text is stored in place of the server's wording.
        if (capture_tag && nu_word(line, capture_word))
            nu_capture(capture_tag, capture_tag == 8 ? "IRC Operator" : line->words[capture_word], 1);
        return;
    }
    if (!nu_raw(line))
        return;
    irc_print_words(line, 3, t.hwnd, 0, 0, t.colour);
}

// Handles 338, whose word layout varies, so the shape is recognised from the word count, the place
// of the trailing text and the look of the words. A waiting address book swallows the line and
// stores nothing.
void nu_real_address(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **w = line->words;
    NuTarget t = nu_route(w[3], 0, conn);
    if (abook_whois_awaited(w[3], conn))
        return;
    if (!nu_raw(line))
        return;
    int last = line->last_word, tw = line->trailing_word;
    char text[BUF_LINE];
    if (last == 3 && !irc_is_channel_name(w[2], conn)) {
        buf_copy(text, w[3]);
    } else if (last > 4 && tw == 5 && strpbrk(w[4], ".:") && w[5]) {
        snprintf(text, sizeof text, "%s %s %s", w[3], w[5], w[4]);
    } else if (last > 5 && tw == 6 && text_find_nocase(w[6], "user@host") && strchr(w[4], '.') && strchr(w[5], '.')) {
        snprintf(text, sizeof text, "%s is actually %s [%s]", w[3], w[4], w[5]);
    } else {
        // For an unrecognised layout, printing starts one word before the trailing text, so
        // trailing word 5 prints from word 4. Without a usable trailing index it starts at the
        // nick.
        int from = tw > 1 ? tw - 1 : 3;
        irc_print_words(line, from, t.hwnd, 0, 0, t.colour);
        return;
    }
    nu_add(t.hwnd, text, t.colour);
}

void nu_end_of_whois(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **w = line->words;
    conn->whois_open = conn->whowas_open = 0;
    NuTarget t = nu_route(w[3], 1, conn);
    if (abook_whois_awaited(w[3], conn)) {
        // The address book shows the result itself when its page is open; else it opens there.
        if (!abook_whois_deliver(abook_whois_results))
            irc_seam()->post(NU_WM_COMMAND, 156, 5);
        // Freed whether or not the page took the result, so one person's pieces do not run into
        // the next WHOIS.
        list_free(&abook_whois_results);
        return;
    }
    if (!nu_raw(line))
        return;
    char text[BUF_LINE];
    if (nu_word(line, 4))
        snprintf(text, sizeof text, "%s %s", w[3], w[4]);
    else
        buf_copy(text, w[3]);
    nu_add(t.hwnd, text, t.colour);
    win_add_separator(t.hwnd, t.colour);
}

// The mask of the oldest pending filtered WHO when it is for the channel: 1.
int nu_pending_mask(const char *channel, char *mask, ServerConnection *conn)
{
    // Only the head of the list is looked at. An entry is the channel, a blank and the mask:
    // "#chat *!*@*.org" gives n = 5 and the mask "*!*@*.org". Comparing lengths first keeps
    // "#chat" from matching "#chatter". An entry without a blank, or with nothing after it, yields
    // 0.
    TextLine *oldest = conn->pending_lists;
    if (!oldest || !oldest->text)
        return 0;
    size_t n = strcspn(oldest->text, " ");
    if (n != strlen(channel) || strncasecmp(oldest->text, channel, n) != 0 || !oldest->text[n])
        return 0;
    buf_copy(mask, BUF_LINE, oldest->text + n + 1);
    return mask[0] != 0;
}

// Handles 352: channel in word 3, user in 4, host in 5, nick in 7, flags in 8 and the optional
// trailing text in 9. The address is stored before the raw event and the mask test, so lines that
// are not shown still contribute to it.
void nu_who_line(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **w = line->words;
    if (line->last_word < 8)
        return;
    int first = !conn->who_open;
    conn->who_open = 1;
    if (irc_is_nick_on_channels(w[7], conn)) {
        char address[BUF_LINE], scratch[BUF_LINE];
        snprintf(address, sizeof address, "%s@%s", w[4], w[5]);
        ial_update_from_prefix(w[7], address, scratch, 0, conn);
        if (!conn_is_valid(conn))
            return;
    }
    if (!nu_raw(line))
        return;
    char mask[BUF_LINE];
    if (irc_is_channel_name(w[3], conn) && nu_pending_mask(w[3], mask, conn)) {
        char full[BUF_LINE];
        snprintf(full, sizeof full, "%s!%s@%s", w[7], w[4], w[5]);
        if (!text_match_wild(mask, full, 0))
            return;
    }
    char text[BUF_LINE];
    if (nu_word(line, 9))
        snprintf(text, sizeof text, "%s %s %s %s@%s :%s", w[3], w[7], w[8], w[4], w[5], w[9]);
    else
        snprintf(text, sizeof text, "%s %s %s %s@%s", w[3], w[7], w[8], w[4], w[5]);
    uint32_t colour = colour_ref(COLOUR_NORMAL);
    if (first)
        win_add_separator(conn->status_window, colour);
    nu_add(conn->status_window, text, colour);
}

// Handles 315. The pending count stops at zero, and the filter entry is removed only now because
// each 352 line before this one still had to find it at the head. All this precedes the raw event,
// so a halted line leaves no filter or open flag behind.
void nu_end_of_who(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **w = line->words;
    if (const char *name = nu_word(line, 3)) {
        Window *win = win_find_by_name(name, conn);
        if (win && win->whoPending > 0)
            win->whoPending--;
        char mask[BUF_LINE];
        if (irc_is_channel_name(name, conn) && nu_pending_mask(name, mask, conn))
            conn->pending_lists = list_remove(conn->pending_lists, conn->pending_lists);
    }
    conn->who_open = 0;
    if (!nu_raw(line))
        return;
    irc_print_words(line, w[3] ? 3 : line->trailing_word, conn->status_window, 0, 1, colour_ref(COLOUR_NORMAL));
}

void nu_own_away(ServerLine *line, int away)
{
    ServerConnection *conn = line->conn;
    if (away) {
        conn->away = 1;
        conn->away_since = (int32_t)time(nullptr);
        irc_update_status_title(conn);
        if (!nu_raw(line))
            return;
    } else {
        // Coming back reverses the order used for going away: the event runs first, so a script
        // can still read the away time and text. The state is then cleared even if the script
        // halted the line, which is why the result is kept instead of using nu_raw, which merges
        // both outcomes.
        int go_on = chan_raw_event(line);
        if (!conn_is_valid(conn))
            return;
        conn->away = 0;
        conn->away_since = 0;
        conn->away_text[0] = 0;
        irc_update_status_title(conn);
        if (!go_on)
            return;
    }
    int kind = away ? 42 : 43;
    if (speech_enabled_for_window(nullptr))
        speech_speak_event(line, kind, conn, nullptr);
    // Speech and the tip below may each end the connection, so it is checked after both before the
    // line is printed.
    if (!conn_is_valid(conn))
        return;
    tip_show_event(line, kind, conn, nullptr, conn->status_window);
    if (!conn_is_valid(conn))
        return;
    irc_print_words(line, line->trailing_word ? line->trailing_word : 3, conn->status_window, 1, 1,
                    colour_ref(COLOUR_NORMAL));
}

}  // namespace

// Returns 1 for every numeric listed here, even when the line was too short, halted or taken by
// the address book, and 0 for the rest.
int irc_on_user_numeric(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **w = line->words;
    int last = line->last_word;
    switch (line->numeric) {
    case 311: nu_user(line, 0); return 1;
    case 314: nu_user(line, 1); return 1;
    case 312: {
        if (last <= 3)
            return 1;
        NuTarget t = nu_route(w[3], 0, conn);
        if (abook_whois_awaited(w[3], conn)) {
            if (nu_word(line, 5)) {
                char text[BUF_LINE];
                snprintf(text, sizeof text, "%s %s", w[4], w[5]);
                nu_capture(7, text, 1);
            }
            return 1;
        }
        if (!nu_raw(line))
            return 1;
        char text[BUF_LINE];
        nu_format(text, 3547, w[3], w[4]);
        if (nu_word(line, 5)) {
            buf_append(text, BUF_LINE, " ");
            buf_append(text, BUF_LINE, w[5]);
        }
        nu_add(t.hwnd, text, t.colour);
        return 1;
    }
    case 313:
        if (last > 2 && w[3])
            nu_status_words(line, 8, 4);
        return 1;
    case 317: {
        if (last < 4)
            return 1;
        NuTarget t = nu_route(w[3], 0, conn);
        const char *idle = duration_format_short(w[4], 0, 0);
        if (abook_whois_awaited(w[3], conn)) {
            nu_capture(5, idle, 0);
            return 1;
        }
        if (!nu_raw(line))
            return 1;
        char text[BUF_LINE], part[BUF_LINE];
        nu_format(text, 3550, w[3], duration_format_short(w[4], 0, 0));
        // Word 5 counts as the sign-on time only if it starts with a digit. In a reply without
        // that time the closing words stand there, such as "seconds idle". The cast is needed
        // because isdigit is undefined for negative char values.
        if (nu_word(line, 5) && isdigit((unsigned char)w[5][0])) {
            nu_format(part, 3551, time_text(w[5], 0));
            buf_append(text, BUF_LINE, part);
        }
        nu_add(t.hwnd, text, t.colour);
        return 1;
    }
    case 319: {
        if (last < 4)
            return 1;
        NuTarget t = nu_route(w[3], 0, conn);
        if (abook_whois_awaited(w[3], conn)) {
            char text[BUF_LINE];
            buf_copy(text, w[4]);
            // Long channel lists are capped for the address book: 300 characters become the first
            // 256 plus three dots, 259 in all.
            if (strlen(text) > 256)
                strcpy(text + 256, "...");
            nu_capture(4, text, 0);
            return 1;
        }
        if (!nu_raw(line))
            return 1;
        char text[BUF_LINE];
        nu_format(text, 3546, w[3], w[4]);
        nu_add(t.hwnd, text, t.colour);
        return 1;
    }
    case 301: nu_away(line); return 1;
    case 310:
    case 307:
    case 308:
    case 309:
    case 320:
    case 335:
    case 378:
    case 379:
    case 615:
    case 616:
    case 671:
        // 335 needs a fourth word as well, while the others need only the nick. Of this group only
        // 310 has a tag, so a waiting address book drops the rest.
        if (last > 2 && w[3] && (line->numeric != 335 || last >= 4))
            nu_status_words(line, line->numeric == 310 ? 9 : 0, 4);
        return 1;
    case 330: {
        // A short line, or one about a channel, only runs the raw event and prints nothing. Its
        // result can be ignored because the connection is not used afterwards.
        if (last < 5 || irc_is_channel_name(w[3], conn)) {
            chan_raw_event(line);
            return 1;
        }
        NuTarget t = nu_route(w[3], 0, conn);
        if (abook_whois_awaited(w[3], conn))
            return 1;
        if (!nu_raw(line))
            return 1;
        char wording[BUF_LINE];
        buf_copy(wording, w[5]);
        text_collapse_char(wording, ' ');
        text_trim_left_char(wording, ' ');
        text_trim_right_char(wording, ' ');
        char text[BUF_LINE];
        // The server sends the account before its wording, so the two are swapped: "nick",
        // "account", "is logged in as" prints as "nick is logged in as account".
        snprintf(text, sizeof text, "%s %s %s", w[3], wording, w[4]);
        nu_add(t.hwnd, text, t.colour);
        return 1;
    }
    case 338:
        if (last > 2 && w[3])
            nu_real_address(line);
        return 1;
    case 318:
        if (last >= 3)
            nu_end_of_whois(line);
        return 1;
    case 369: {
        conn->whois_open = conn->whowas_open = 0;
        // A 369 may come without a nick; the route is then looked up with an empty name.
        NuTarget t = nu_route(w[3] ? w[3] : "", 1, conn);
        if (!nu_raw(line))
            return 1;
        irc_print_words(line, line->trailing_word ? line->trailing_word : 3, t.hwnd, 0, 0, t.colour);
        win_add_separator(t.hwnd, t.colour);
        return 1;
    }
    case 352: nu_who_line(line); return 1;
    case 315: nu_end_of_who(line); return 1;
    case 305: nu_own_away(line, 0); return 1;
    case 306: nu_own_away(line, 1); return 1;
    default: return 0;
    }
}
