// Window and line identifiers: the lines and list items of a window and searches in them,
// the selected list lines, query windows, the active windows, the clipboard and the palette.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/match.h"
#include "core/options.h"
#include "core/process.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/utf8.h"
#include "display/colour.h"
#include "display/nicklist.h"
#include "events/event.h"
#include "extensions/filter.h"
#include "identifiers/builtins.h"
#include "identifiers/regex.h"
#include "identifiers/winquery.h"
#include "irc/chanlist.h"
#include "irc/services.h"
#include "net/services.h"
#include "script/records.h"
#include "script/services.h"
#include "app/services.h"
#include "app/switchbar.h"
#include "win/desktop.h"
#include "win/window.h"

namespace {

// Answers questions about windows: their lines, list items, selection, clicks, edit boxes and
// properties, along with the clipboard and colours. A handler finds its window by name, number or
// handle, then reads the line buffer, the channels list's packed lines or a list control according
// to the window's kind. Numbers count from 1, and zero or less often asks for a count. Results go
// into call->value or through the answer helpers, and call->work1 serves as scratch space for long
// texts.
int winidf_prop_is(const char *property, const char *name)
{
    return strcasecmp(property, name) == 0;
}

}  // namespace

// The window a line identifier names: by name in the connection, "=nick" for the window of
// a DCC chat with that nick (the running event's session first).
Window *idf_window_argument(IdfCall *call, const char *name, int chats)
{
    if (!name || !*name)
        return nullptr;
    // Callers that pass chats as 0 have "=nick" looked up as an ordinary window name.
    if (chats && name[0] == '=' && name[1]) {
        const char *nick = name + 1;
        EventContext *event = call->ctx ? call->ctx->event : nullptr;
        DccChatSession *s = event && dcc_chat_is_valid(event->dcc_chat) ? (DccChatSession *)event->dcc_chat : nullptr;
        // The event's session is used just when it has a state and its nick matches; otherwise the
        // session list is searched, where state 3 is required. In this way the event's own chat is
        // preferred when two share a nick.
        if (!s || s->state == 0 || !text_equal_nocase(s->nick, nick)) {
            s = nullptr;
            for (DccChatSession *c = dcc_chats; c && !s; c = c->next)
                if (c->state == 3 && text_equal_nocase(c->nick, nick))
                    s = c;
        }
        return s && s->hwnd ? win_find_by_hwnd(s->hwnd) : nullptr;
    }
    return win_find_by_name(name, idf_connection(call));
}

namespace {

// List-box mode of a window for a T argument that asks for it (or 0).
int winidf_list_mode(const Window *w, int asks)
{
    // A channel uses its list when asked. A custom window of subtype 1 uses it regardless, subtype
    // 2 when asked, and other kinds have no list mode.
    if (w->kind == WIN_KIND_CHANNEL)
        return asks;
    if (w->kind == WIN_KIND_CUSTOM)
        return w->subtype == 1 || (w->subtype == 2 && asks);
    return 0;
}

int winidf_list_count(Window *w)
{
    if (!w->listHwnd)
        return 0;
    if (w->kind == WIN_KIND_CHANNEL)
        return nicklist_seam()->count(w->listHwnd);
    // The filter_controls entries are function pointers that may be unset, so each is tested
    // before the call; an unset count reads as an empty list.
    return filter_controls.count ? filter_controls.count(w->listHwnd, FILTER_CTL_LIST) : 0;
}

// A list item's text (a channel's without its rank symbols): 1, or 0 when there is none.
int winidf_list_item(Window *w, int index, char *out)
{
    // Emptied first, so a missing channel item leaves an empty text for callers that ignore the
    // result, as idf_line does.
    out[0] = 0;
    if (w->kind == WIN_KIND_CHANNEL) {
        TextLine *t = nicklist_at(w, index);
        if (!t || !t->text)
            return 0;
        buf_copy(out, BUF_LINE, t->text);
        return 1;
    }
    return filter_controls.get && filter_controls.get(w->listHwnd, FILTER_CTL_LIST, index, out);
}

int winidf_list_selected(Window *w, int index)
{
    if (w->kind == WIN_KIND_CHANNEL)
        return nicklist_seam()->get_sel(w->listHwnd, index) != 0;
    return filter_controls.selected && filter_controls.selected(w->listHwnd, index) != 0;
}

uint32_t winidf_list_colour(Window *w, int index)
{
    // -1 means the item has no colour of its own. The cast through int32_t keeps a 32-bit -1 equal
    // to -1 in the wider intptr_t.
    intptr_t c = w->kind == WIN_KIND_CHANNEL ? (intptr_t)(int32_t)nicklist_item_colour(w, index)
                 : filter_controls.data         ? filter_controls.data(w->listHwnd, index)
                                                : -1;
    return c == -1 ? colour_ref(COLOUR_LISTBOX_TEXT) : (uint32_t)c;
}

int winidf_is_marker(const Window *w, const TextLine *n)
{
    // Both the pointer and the stamp must agree before a node counts as the marker; such a node is
    // not numbered as a line.
    return n == w->markerLine && n->num6 == TEXTLINE_MARKER_STAMP;
}

// Walks the window's lines: every node for the links list, else each logical line once (at
// its first piece). Calls take(first piece) until it answers 0. The channels list keeps its
// lines apart (chanlist_line_text).
template <typename F> void winidf_each_line(Window *w, F take)
{
    int every_node = w->kind == WIN_KIND_LINKS;
    for (TextLine *n = w->lines; n;) {
        if (winidf_is_marker(w, n)) {
            n = n->next;
            continue;
        }
        TextLine *first = n;
        n = n->next;
        // Pieces of one wrapped line share num1: nodes with 7, 7, 8 make two calls of take, for
        // the first 7 and for the 8.
        if (!every_node)
            while (n && n->num1 == first->num1 && !winidf_is_marker(w, n))
                n = n->next;
        if (!take(first))
            return;
    }
}

// Turns the first piece from winidf_each_line into full text: links nodes stand alone, others are
// joined with their following pieces. out must hold BUF_LINE characters.
void winidf_line_text(Window *w, TextLine *first, char *out)
{
    if (w->kind == WIN_KIND_LINKS)
        buf_copy(out, BUF_LINE, first->text ? first->text : "");
    else
        linebuf_join_logical(first, out);
}

}  // namespace

int idf_line(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 2, 3, &answer))
        return answer;
    Window *w = idf_window_argument(call, idf_arg_text(call, 0), 1);
    if (!w)
        return idf_answer(call, "");
    long long n = idf_read_int(idf_arg_text(call, 1));
    int t = idf_arg_count(call) == 3 ? atoi(idf_arg_text(call, 2)) : 0;
    const char *p = idf_property(call);
    int want_state = winidf_prop_is(p, "state"), want_colour = winidf_prop_is(p, "color");
    char *v = call->value;
    // The list comes first because a custom window of subtype 1 uses it even when T is missing or
    // 0.
    if (winidf_list_mode(w, t != 0)) {
        int count = winidf_list_count(w);
        // A line number of 0 or less asks for the count; past this test n is at least 1 and index
        // cannot be negative.
        if (n - 1 < 0)
            return idf_answer_number(call, count);
        if (n > count)
            return idf_answer(call, "");
        int index = (int)(n - 1);
        if (want_state)
            return idf_answer_number(call, winidf_list_selected(w, index));
        if (want_colour)
            return idf_answer_number(call, colour_resolve(winidf_list_colour(w, index)));
        winidf_list_item(w, index, v);
        return idf_done(call);
    }
    // T asked for a list that this window does not have, so its ordinary lines are not used
    // instead.
    if (t != 0)
        return idf_answer(call, "");
    if (w->kind == WIN_KIND_CHANLIST) {
        // Its lines are packed: the line is taken by its number.
        const int lines = chanlist_line_count(w);
        if (n <= 0)
            return idf_answer_number(call, lines);
        if (n > lines)
            return idf_answer(call, "");
        // These lines have no selection, so an existing one has state 0.
        if (want_state)
            return idf_answer(call, "0");
        if (want_colour)
            return idf_answer_number(call, colour_resolve((uint32_t)chanlist_line_tag(w, (int)(n - 1))));
        buf_copy(v, BUF_LINE, chanlist_line_text(w, (int)(n - 1)));
        return idf_done(call);
    }
    long long count = 0;
    TextLine *found = nullptr;
    winidf_each_line(w, [&](TextLine *first) {
        // count starts at 1 here, so an n of 0 or less does not match and the walk reaches the
        // end, leaving the total in count.
        if (++count == n) {
            found = first;
            return 0;
        }
        return 1;
    });
    if (n <= 0)
        return idf_answer_number(call, count);
    if (!found)
        return idf_answer(call, "");
    if (want_state)
        return idf_answer(call, "0");
    if (want_colour)
        return idf_answer_number(call, colour_resolve((uint32_t)found->tag));
    winidf_line_text(w, found, v);
    return idf_done(call);
}

int idf_fline(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 2, 4, &answer))
        return answer;
    int args = idf_arg_count(call);
    Window *w = idf_window_argument(call, idf_arg_text(call, 0), 0);
    if (!w)
        return idf_answer(call, "");
    long long n = args >= 3 ? idf_read_int(idf_arg_text(call, 2)) : 1;
    // T is a set of bits: 1 asks for the list and 2 for a regular expression, so 3 asks for both.
    int t = args >= 4 ? atoi(idf_arg_text(call, 3)) : 0;
    // List-box mode as for $line, with bit 1 asking for it: always for a custom list window.
    int list = winidf_list_mode(w, t & 1), regex = t & 2;
    char match[BUF_LINE];
    buf_copy(match, BUF_LINE, idf_arg_text(call, 1));
    // Just wildcard text is lowered; in a regular expression case carries meaning, as \S and \s
    // differ. Bytes outside A to Z stay, which keeps UTF-8 sequences whole.
    if (!regex)
        for (char *c = match; *c; c++)
            if (*c >= 'A' && *c <= 'Z')
                *c = (char)(*c + 32);
    int utf8 = w->encoding == 2 && utf8_classify(match) != 0;
    // Control codes count in the comparison when the pattern itself contains some; otherwise they
    // are stripped from each line first.
    int keep_codes = text_has_codes(match, utf8);
    if ((t & 1) && !list)
        return idf_answer(call, "");
    char *line = call->work1;
    char subject[BUF_LINE];
    long long count = 0, found_at = 0;
    char found_text[BUF_LINE];
    found_text[0] = 0;
    // Shared by the three walks below: it tests the text in line and gives 0 to stop at the Nth
    // match. Stripping works on subject, so found_text keeps the line with its codes. With n of 0
    // or less it does not stop, and count ends as the total.
    auto test = [&](long long number) {
        buf_copy(subject, BUF_LINE, line);
        if (!keep_codes)
            text_strip_codes(subject, 15);
        int hit = regex ? regex_match_store(subject, match, nullptr, nullptr, 0, call->ctx) > 0
                        : text_match_wild(match, subject, 0);
        if (!hit)
            return 1;
        if (++count == n) {
            found_at = number;
            buf_copy(found_text, BUF_LINE, line);
            return 0;
        }
        return 1;
    };
    if (list) {
        int items = winidf_list_count(w);
        for (int i = 0; i < items; i++) {
            // An unreadable item is passed over but still takes up its number, because the number
            // comes from i.
            if (!winidf_list_item(w, i, line))
                continue;
            if (!test(i + 1))
                break;
        }
    } else if (w->kind == WIN_KIND_CHANLIST) {
        for (int i = 0; i < chanlist_line_count(w); i++) {
            buf_copy(line, BUF_LINE, chanlist_line_text(w, i));
            if (!test(i + 1))
                break;
        }
    } else {
        long long number = 0;
        winidf_each_line(w, [&](TextLine *first) {
            winidf_line_text(w, first, line);
            return test(++number);
        });
    }
    if (n <= 0)
        return idf_answer_number(call, count);
    // Line numbers start at 1, so a found_at of 0 means there was no Nth match.
    if (!found_at)
        return idf_answer(call, "");
    if (winidf_prop_is(idf_property(call), "text"))
        return idf_answer(call, found_text);
    return idf_answer_number(call, found_at);
}

int idf_sline(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 2, 2, 2, &answer))
        return answer;
    Window *w = idf_window_argument(call, idf_arg_text(call, 0), 0);
    // Selection exists just in the lists of channel and custom windows, so other windows answer an
    // empty text.
    if (!w || !w->listHwnd || (w->kind != WIN_KIND_CHANNEL && w->kind != WIN_KIND_CUSTOM))
        return idf_answer(call, "");
    long long n = idf_read_int(idf_arg_text(call, 1));
    int items = winidf_list_count(w);
    long long count = 0;
    for (int i = 0; i < items; i++) {
        if (!winidf_list_selected(w, i))
            continue;
        if (++count == n) {
            if (winidf_prop_is(idf_property(call), "ln"))
                return idf_answer_number(call, i + 1);
            winidf_list_item(w, i, call->value);
            return idf_done(call);
        }
    }
    // With nothing selected the answer is empty, not 0.
    if (n < 1 && count)
        return idf_answer_number(call, count);
    return idf_answer(call, "");
}

int idf_query(IdfCall *call)
{
    int answer;
    const char *arg;
    if (!idf_lookup_ready(call, 1, &arg, &answer))
        return answer;
    ServerConnection *conn = idf_connection(call);
    // An argument that is a whole number is taken as a position, so a query whose name is just
    // digits has to be reached by its position.
    int by_number = num_is_integer(arg);
    long long n = by_number ? idf_read_int(arg) : 0, count = 0;
    Window *found = nullptr;
    for (Window *w = win_list; w; w = w->next) {
        if (w->kind != WIN_KIND_QUERY || w->subtype != 1 || w->connection != conn)
            continue;
        count++;
        // The first hit is kept while the loop goes on, so count is complete for the case of n 0
        // or less.
        if (!found && (by_number ? count == n : text_equal_nocase(w->name, arg)))
            found = w;
    }
    if (by_number && n <= 0)
        return idf_answer_number(call, count);
    if (!found)
        return idf_answer(call, "");
    const char *p = idf_property(call);
    if (!*p)
        return idf_answer(call, found->name);
    if (strncasecmp(p, "addr", 4) == 0)
        return idf_answer(call, found->address);
    if (winidf_prop_is(p, "logfile"))
        return idf_answer(call, found->logFile != -1 ? found->logPath : "");
    // Option 1 turns stamps on for this window and 2 follows the general setting; other values
    // mean off.
    if (winidf_prop_is(p, "stamp"))
        return idf_answer(call, found->timestampOption == 1 ||
                                         (found->timestampOption == 2 && option_get(OPT_TIMESTAMP_DEFAULT))
                                     ? "$true"
                                     : "$false");
    if (winidf_prop_is(p, "hwnd"))
        return idf_answer_number(call, (long long)(uintptr_t)found->hwnd);
    if (winidf_prop_is(p, "wid"))
        return idf_answer_number(call, found->id);
    // The connection is checked before its id is read, and an invalid one gives 0.
    if (winidf_prop_is(p, "cid"))
        return idf_answer_number(call, conn_is_valid(found->connection) ? found->connection->id : 0);
    if (winidf_prop_is(p, "idle"))
        return idf_answer_number(call, found->idleSeconds);
    return idf_answer(call, "");
}

namespace {

// The name a window goes by in the active family: a DCC chat or file server "=" and the
// part after the first blank.
void winidf_shown_name(const Window *w, char *out)
{
    if (w->kind == WIN_KIND_QUERY && (w->subtype == 3 || w->subtype == 4)) {
        // A window named "Chat bob" is shown as "=bob". Without a blank the whole name follows the
        // equals sign.
        const char *blank = strchr(w->name, ' ');
        snprintf(out, BUF_LINE, "=%s", blank ? blank + 1 : w->name);
        return;
    }
    buf_copy(out, BUF_LINE, w->name);
}

}  // namespace

// $active (selector 0), $activecid (1), $activewid (2); $leftwin and its twins (3-5), the
// window of the evaluation; $lactive and its twins (6-8), the window active before.
int idf_active(IdfCall *call)
{
    // The remainder picks name, connection id or window id and the selector's range picks the
    // window: 7 is the connection id of the previously active one.
    int which = call->selector % 3;
    HWND hwnd = call->selector >= 6   ? idfq_previous_active()
                : call->selector >= 3 ? call->window
                                      : win_get_active_hwnd();
    Window *w = hwnd ? win_find_by_hwnd(hwnd) : nullptr;
    char *v = call->value;
    // Emptied first, so a missing window gives an empty name, while the two ids below give 0.
    v[0] = 0;
    if (which == 0) {
        if (w)
            winidf_shown_name(w, v);
    } else if (which == 1) {
        snprintf(v, 32, "%d", w && conn_is_valid(w->connection) ? w->connection->id : 0);
    } else {
        snprintf(v, 32, "%d", w ? w->id : 0);
    }
    return IDF_VALUE;
}

namespace {

// Line n of the clipboard text (0: the count), or its length (.len; with n 0 the whole
// text's): lines end at line feeds, a carriage return right after one is skipped and a line
// ends at its first carriage return.
void winidf_clipboard_line(const char *text, long long n, int want_len, char *v)
{
    v[0] = 0;
    if (!text || !*text) {
        if (want_len)
            strcpy(v, "0");
        return;
    }
    // The length of the whole text includes its line breaks, unlike the length of a single line.
    if (n == 0 && want_len) {
        snprintf(v, 32, "%zu", strlen(text));
        return;
    }
    long long count = 0;
    for (const char *s = text; *s;) {
        const char *lf = strchr(s, '\n');
        size_t span = lf ? (size_t)(lf - s) : strlen(s);
        // The line stops at a carriage return or line feed, whichever comes first: "ab\r\ncd" has
        // the lines "ab" and "cd". The limit after it also applies to the reported length.
        size_t len = strcspn(s, "\r");
        if (len > span)
            len = span;
        if (len > BUF_LINE_CAP)
            len = BUF_LINE_CAP;
        if (++count == n) {
            if (want_len) {
                snprintf(v, 32, "%zu", len);
            } else {
                memcpy(v, s, len);
                v[len] = 0;
            }
            return;
        }
        if (!lf)
            break;
        // A closing line feed adds no empty last line: "ab\n" counts as 1, because the loop ends
        // at the closing zero.
        s = lf + 1;
        if (*s == '\r')
            s++;
    }
    if (n == 0)
        snprintf(v, 32, "%lld", count);
}

}  // namespace

int idf_cb_bare(IdfCall *call)
{
    // clipboard_get_text hands over memory that is freed here. Its result may be null, which both
    // winidf_clipboard_line and free accept.
    char *text = clipboard_get_text(clipboard_shown_kind(0));
    winidf_clipboard_line(text, 1, 0, call->value);
    free(text);
    return IDF_VALUE;
}

int idf_cb(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 2, &answer))
        return answer;
    long long n = atoi(idf_arg_text(call, 0));
    const char *flags = idf_arg_count(call) == 2 ? idf_arg_text(call, 1) : "";
    // When both letters are given, u wins over r.
    int kind = strchr(flags, 'u') ? 2 : strchr(flags, 'r') ? 1 : 0;
    const char *p = idf_property(call);
    int want_len = winidf_prop_is(p, "len");
    // A property other than len answers an empty text, and so does a negative line; this is
    // settled before the clipboard is read.
    if (n < 0 || (*p && !want_len))
        return idf_answer(call, "");
    char *text = clipboard_get_text(clipboard_shown_kind(kind));
    winidf_clipboard_line(text, n, want_len, call->value);
    free(text);
    return idf_done(call);
}

int idf_color(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    const char *arg = idf_arg_text(call, 0);
    if (num_is_integer(arg)) {
        // A number answers a colour value from the palette. An index that resolves outside the
        // table uses entry 0, which keeps the read in bounds, and the mask keeps the low 24 bits.
        int index = colour_resolve((uint32_t)idf_read_int(arg));
        if (index < 0 || index >= COLOUR_PALETTE_SIZE)
            index = 0;
        return idf_answer_number(call, (long)(colour_palette[index] & 0xFFFFFF));
    }
    char name[BUF_LINE];
    buf_copy(name, BUF_LINE, arg);
    text_collapse_char(name, ' ');
    int item = colour_item_find(name);
    // A name that is not a colour item answers as COLOUR_NORMAL, so this path still gives an index
    // and not an error.
    if (item < 0)
        item = COLOUR_NORMAL;
    int index = colour_resolve(colour_ref(item));
    if (winidf_prop_is(idf_property(call), "dd")) {
        // The two-digit form writes index 4 as "04".
        snprintf(call->value, 32, "%02d", index);
        return idf_done(call);
    }
    return idf_answer_number(call, index);
}

int idf_click(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 2, 2, 2, &answer))
        return answer;
    Window *w = idf_window_argument(call, idf_arg_text(call, 0), 0);
    if (!w)
        return idf_answer(call, "");
    long long n = idf_read_int(idf_arg_text(call, 1));
    if (n <= 0)
        return idf_answer_number(call, list_count(w->clicks));
    TextLine *t = w->clicks;
    // The walk ends at the Nth click or at the end of the list, where a null t gives an empty
    // answer.
    for (long long i = 1; t && i < n; i++)
        t = t->next;
    if (!t || !t->text)
        return idf_answer(call, "");
    char *v = call->value;
    // The split is made in a copy, so the stored click stays as it is. "120,45" gives 120 for x,
    // 45 for y and "120 45" without a property.
    buf_copy(v, BUF_LINE, t->text);
    char *comma = strchr(v, ',');
    const char *p = idf_property(call);
    if (winidf_prop_is(p, "x")) {
        if (comma)
            *comma = 0;
    } else if (winidf_prop_is(p, "y")) {
        // The y part is read from t->text because v is being overwritten; the comma has the same
        // offset in both.
        buf_copy(v, BUF_LINE, comma ? t->text + (comma - v) + 1 : "");
    } else if (*p) {
        v[0] = 0;
    } else if (comma) {
        *comma = ' ';
    }
    return idf_done(call);
}

namespace {

// The windows $window looks at: those of the connection, and the finger, URL, notify and
// custom windows of every connection.
int winidf_in_scope(const Window *w, const ServerConnection *conn)
{
    return w->connection == conn || w->kind == WIN_KIND_FINGER || w->kind == WIN_KIND_URLS ||
           w->kind == WIN_KIND_NOTIFY || w->kind == WIN_KIND_CUSTOM;
}

const char *winidf_type(const Window *w)
{
    // Entry 0 fills the place of subtype 0, so subtypes 1 to 4 index the table directly after the
    // range test.
    static const char *const query[] = {"unknown", "query", "message", "chat", "fserve"};
    switch (w->kind) {
    case WIN_KIND_STATUS: return "status";
    case WIN_KIND_CHANNEL: return "channel";
    case WIN_KIND_QUERY: return w->subtype >= 1 && w->subtype <= 4 ? query[w->subtype] : "unknown";
    case WIN_KIND_DCC: return w->subtype == 1 ? "send" : w->subtype == 2 ? "get" : "unknown";
    case WIN_KIND_CHANLIST: return "chanlist";
    case WIN_KIND_FINGER: return "finger";
    case WIN_KIND_URLS: return "urls";
    case WIN_KIND_NOTIFY: return "notify";
    case WIN_KIND_LINKS: return "links";
    // A picture window is reported as such before its subtype is looked at.
    case WIN_KIND_CUSTOM: return w->isPicture ? "picture" : w->subtype == 1 ? "listbox" : "custom";
    }
    return "unknown";
}

int winidf_stamp(const Window *w)
{
    return w->timestampOption == 1 || (w->timestampOption == 2 && option_get(OPT_TIMESTAMP_DEFAULT));
}

// Properties of the desktop, the frame and the MDI client.
int winidf_special(IdfCall *call, HWND hwnd, int which, const char *p)
{
    if (!*p)
        return idf_answer(call, "");
    if (winidf_prop_is(p, "type"))
        return idf_answer(call, which == IDFQ_FRAME ? "quib" : which == IDFQ_MDI ? "mdi" : "desktop");
    if (winidf_prop_is(p, "hwnd"))
        return idf_answer_number(call, (long long)(uintptr_t)hwnd);
    // These three windows belong to no connection here, so both ids are 0.
    if (winidf_prop_is(p, "wid") || winidf_prop_is(p, "cid"))
        return idf_answer(call, "0");
    char out[BUF_LINE];
    // Names not handled above go to the shared property reader; if it gives 0 the answer is empty.
    if (idfq_window_property(nullptr, hwnd, which, p, out))
        return idf_answer(call, out);
    return idf_answer(call, "");
}

// Answers for one window of the program: without a property its shown name, then the properties
// read from its fields or the bars, and last those left to idfq_window_property.
int winidf_program(IdfCall *call, Window *w, const char *p)
{
    char *v = call->value;
    if (!*p) {
        winidf_shown_name(w, v);
        return idf_done(call);
    }
    if (winidf_prop_is(p, "type"))
        return idf_answer(call, winidf_type(w));
    if (winidf_prop_is(p, "hwnd"))
        return idf_answer_number(call, (long long)(uintptr_t)w->hwnd);
    if (winidf_prop_is(p, "wid"))
        return idf_answer_number(call, w->id);
    if (winidf_prop_is(p, "cid"))
        return idf_answer_number(call, conn_is_valid(w->connection) ? w->connection->id : 0);
    if (winidf_prop_is(p, "sbtext"))
        return idf_answer(call, switchbar_button_text(w));
    if (winidf_prop_is(p, "sbcolor")) {
        static const char *const levels[] = {"", "message", "highlight", "event"};
        // The range test guards the table, since activity values outside 1 to 3 have no word.
        return idf_answer(call, w->activity >= 1 && w->activity <= 3 ? levels[w->activity] : "");
    }
    if (winidf_prop_is(p, "sbstate"))
        return idf_answer_number(call, switchbar_has_button(w) ? 1 : 0);
    // The treebar keeps one node per window with the caption the switchbar shows.
    if (winidf_prop_is(p, "tbtext"))
        return idf_answer(call, treebar_has_node(w) ? switchbar_button_text(w) : "");
    if (winidf_prop_is(p, "tbstate"))
        return idf_answer_number(call, treebar_has_node(w) ? 1 : 0);
    if (winidf_prop_is(p, "font"))
        return idf_answer(call, w->fontName);
    if (winidf_prop_is(p, "fontbold"))
        return idf_answer_bool(call, w->fontWeight == 700);
    if (winidf_prop_is(p, "fontsize"))
        return idf_answer_number(call, w->fontSize);
    if (winidf_prop_is(p, "fontcs"))
        return idf_answer_number(call, w->fontCharset);
    if (winidf_prop_is(p, "utf"))
        return idf_answer_number(call, w->encoding);
    if (winidf_prop_is(p, "logfile"))
        return idf_answer(call, w->logFile != -1 ? w->logPath : "");
    if (winidf_prop_is(p, "stamp"))
        return idf_answer_bool(call, winidf_stamp(w));
    if (winidf_prop_is(p, "anysc"))
        return idf_answer_bool(call, w->followsActive);
    char out[BUF_LINE];
    if (idfq_window_property(w, w->hwnd, IDFQ_PROGRAM, p, out))
        return idf_answer(call, out);
    return idf_answer(call, "");
}

}  // namespace

int idf_window(IdfCall *call)
{
    int answer;
    const char *arg;
    if (!idf_lookup_ready(call, 2, &arg, &answer))
        return answer;
    int args = idf_arg_count(call);
    // One argument that is not a number is a name. One number picks among custom windows, and with
    // two arguments the first is a wildcard and the last is the position.
    int by_name = args == 1 && !num_is_integer(arg);
    long long n = by_name ? 0 : idf_read_int(idf_arg_text(call, args - 1));
    if (n > 9998)
        n = 9998;
    ServerConnection *conn = idf_connection(call);
    const char *p = idf_property(call);
    char matching[BUF_LINE];
    if (!by_name && n == 0) {
        long long count = 0;
        for (Window *w = win_list; w; w = w->next) {
            if (args == 1) {
                // Custom windows are in scope for each connection, so counting them without
                // winidf_in_scope agrees with the numbering used below.
                count += w->kind == WIN_KIND_CUSTOM;
            } else if (winidf_in_scope(w, conn)) {
                winidf_shown_name(w, matching);
                count += text_match_wild(arg, matching, 0) != 0;
            }
        }
        return idf_answer_number(call, count);
    }
    // Names that win_resolve_name knows come before the search, so they are not limited to the
    // connection's windows.
    HWND special = win_resolve_name(arg, 0x70);
    if (special) {
        // The handle may belong to one of the program's own windows, which then answers with its
        // full properties; otherwise it is told apart as frame, MDI client or desktop.
        Window *w = win_find_by_hwnd(special);
        if (w)
            return winidf_program(call, w, p);
        int which = special == app_frame_hwnd ? IDFQ_FRAME : special == app_mdi_client_hwnd ? IDFQ_MDI : IDFQ_DESKTOP;
        return winidf_special(call, special, which, p);
    }
    if (!by_name && n < 0)
        return idf_answer(call, "");
    long long count = 0;
    for (Window *w = win_list; w; w = w->next) {
        if (!winidf_in_scope(w, conn))
            continue;
        int hit;
        if (by_name) {
            winidf_shown_name(w, matching);
            hit = text_equal_nocase(matching, arg);
        } else if (args == 1) {
            // count goes up just for windows that pass the first test, because && stops early, so
            // n numbers the matching windows alone.
            hit = w->kind == WIN_KIND_CUSTOM && ++count == n;
        } else {
            winidf_shown_name(w, matching);
            hit = text_match_wild(arg, matching, 0) && ++count == n;
        }
        if (hit)
            return winidf_program(call, w, p);
    }
    return idf_answer(call, "");
}

int idf_editbox(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 2, &answer))
        return answer;
    char name[BUF_LINE];
    buf_copy(name, BUF_LINE, idf_arg_text(call, 0));
    text_unquote(name);
    Window *w = nullptr;
    // A name with @ is resolved to a handle first; if that finds no window, the ordinary lookup
    // below, which also accepts "=nick", still gets its turn.
    if (name[0] == '@') {
        HWND h = win_resolve_name(name, 0x10);
        w = h ? win_find_by_hwnd(h) : nullptr;
    }
    if (!w)
        w = idf_window_argument(call, name, 1);
    if (!w)
        return idf_answer(call, "");
    // A second argument of 1 or more asks for the second edit box; 0 or other text means the
    // first.
    int second = idf_arg_count(call) == 2 && atoi(idf_arg_text(call, 1)) >= 1;
    HWND edit = second ? w->edit2Hwnd : w->editHwnd;
    int start = 0, end = 0;
    // One read fills both the text in call->work1 and the selection ends, so the properties below
    // need no further call. A window without that box answers an empty text.
    if (!edit || !idfq_edit_read(edit, w->editRich, call->work1, BUF_LINE, &start, &end))
        return idf_answer(call, "");
    const char *p = idf_property(call);
    // Selection offsets start at 0 and are answered from 1, so a selection beginning at the first
    // character gives 1.
    if (winidf_prop_is(p, "selstart"))
        return idf_answer_number(call, (long long)start + 1);
    if (winidf_prop_is(p, "selend"))
        return idf_answer_number(call, (long long)end + 1);
    if (*p)
        return idf_answer(call, "");
    return idf_answer(call, call->work1);
}
