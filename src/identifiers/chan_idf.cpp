// Channel, nick, address and users-list identifiers: they read the channel windows of the
// connection, their nick lists, the address list, the users file and the running MODE event.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unordered_map>
#include <vector>

#include "core/match.h"
#include "core/options.h"
#include "core/text.h"
#include "display/colour.h"
#include "display/nicklist.h"
#include "events/event.h"
#include "events/scripts.h"
#include "events/services.h"
#include "identifiers/builtins.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "script/helpers.h"
#include "script/records.h"
#include "script/services.h"
#include "win/window.h"

namespace {

// The channel window of the connection with this name, or null.
Window *chan_window(const char *name, ServerConnection *conn)
{
    // The connection is checked before the search, since its windows only count while it stands. A
    // window found under the name but of another kind, such as a query, gives null just as a
    // missing one does.
    if (!name || !*name || !conn_is_valid(conn))
        return nullptr;
    Window *w = win_find_by_name(name, conn);
    return w && w->kind == WIN_KIND_CHANNEL && w->connection == conn ? w : nullptr;
}

int chan_prop_is(const char *property, const char *name)
{
    return strcasecmp(property, name) == 0;
}

// 2 is a finished list and 1 one still being received. The numbering differs from ialState, where
// 1 is the complete state, so the two must not be mixed.
const char *chan_list_state(int state)
{
    return state == 2 ? "$true" : state == 1 ? "$inmode" : "$false";
}

// Every nick of the channel in the address list: the state becomes complete; else it is
// unknown again. The state left by the own join is looked at again once no WHO is under way,
// so that a list completed since reads as complete.
const char *chan_ial_state(Window *w, ServerConnection *conn)
{
    // A complete state is answered without a walk, so code that lets a nick without an address
    // into the list has to move ialState off 1.
    if (w->ialState == 1)
        return "$true";
    if (w->ialState == 2 && w->whoPending > 0)
        return "$inwho";
    // The null buffer asks only whether an address is stored. One nick without an address settles
    // the answer, and a channel with an empty nick list passes the walk and counts as complete.
    for (TextLine *t = w->nickList; t; t = t->next)
        if (!ial_get_address(t->text, nullptr, conn)) {
            // The state falls to 0 even when it was 2, so the next question walks the list again;
            // whoPending alone then decides between "$inwho" and "$false".
            w->ialState = 0;
            return w->whoPending > 0 ? "$inwho" : "$false";
        }
    w->ialState = 1;
    return "$true";
}

// Answers one property of a window that must not be null. An empty property gives the channel name
// and an unknown one an empty value, so a mistyped property in a script raises no error here.
int chan_property(IdfCall *call, Window *w, const char *p)
{
    char *v = call->value;
    v[0] = 0;
    // The letters of the mode text: up to its first blank, without the leading '['.
    char letters[BUF_NAME];
    // With modes "[+ntl 25]" this leaves "+ntl". Dropping the parameters matters for the key and
    // limit tests below: a 'k' or 'l' inside a parameter must not pass for a mode that is set.
    buf_copy(letters, w->modes[0] == '[' ? w->modes + 1 : w->modes);
    letters[strcspn(letters, " ]")] = 0;
    if (!*p)
        return idf_answer(call, w->name);
    if (chan_prop_is(p, "topic"))
        return idf_answer(call, w->topic);
    // The order decides when several fields are set: a channelState of 2 or 1 wins over the kicked
    // flag, and kicked wins over a pending part.
    if (chan_prop_is(p, "status")) {
        const char *s = w->channelState == 2   ? "parted"
                        : w->channelState == 1 ? "joining"
                        : w->kicked            ? "kicked"
                        : w->partPending       ? "parted"
                                               : "joined";
        return idf_answer(call, s);
    }
    if (chan_prop_is(p, "logfile"))
        return idf_answer(call, w->logFile != -1 ? w->logPath : "");
    // The window's own setting goes first: 1 is on, 2 follows the general option, and other values
    // are off.
    if (chan_prop_is(p, "stamp"))
        return idf_answer_bool(call, w->timestampOption == 1 ||
                                   (w->timestampOption == 2 && option_get(OPT_TIMESTAMP_DEFAULT)));
    if (chan_prop_is(p, "mode")) {
        // "[+]" is three characters long and sets no mode; the shortest text with one, such as
        // "[+n]", has four.
        if (strlen(w->modes) <= 3)
            return idf_answer(call, "");
        // Parameters stay in this answer, unlike in the letters above: "[+ntl 25]" gives "+ntl
        // 25".
        buf_copy(v, BUF_LINE, w->modes[0] == '[' ? w->modes + 1 : w->modes);
        v[strcspn(v, "]")] = 0;
        return idf_done(call);
    }
    // The mode text decides, not the key field: whatever w->key holds is answered only while 'k'
    // is among the set modes. The limit below follows the same rule.
    if (chan_prop_is(p, "key"))
        return idf_answer(call, strchr(letters, 'k') ? w->key : "");
    if (chan_prop_is(p, "limit"))
        return strchr(letters, 'l') ? idf_answer_number(call, w->channelLimit) : idf_answer(call, "");
    if (chan_prop_is(p, "ibl") || chan_prop_is(p, "banlist"))
        return idf_answer(call, chan_list_state(w->banListState));
    if (chan_prop_is(p, "iel"))
        return idf_answer(call, chan_list_state(w->exceptListState));
    if (chan_prop_is(p, "iil"))
        return idf_answer(call, chan_list_state(w->inviteListState));
    if (chan_prop_is(p, "inwho"))
        return idf_answer_bool(call, w->whoPending > 0);
    // This question can write to the window, because chan_ial_state stores what its walk finds.
    if (chan_prop_is(p, "ial"))
        return idf_answer(call, chan_ial_state(w, w->connection));
    if (chan_prop_is(p, "hwnd"))
        return idf_answer_number(call, (long long)(uintptr_t)w->hwnd);
    if (chan_prop_is(p, "wid"))
        return idf_answer_number(call, w->id);
    if (chan_prop_is(p, "cid"))
        return idf_answer_number(call, conn_is_valid(w->connection) ? w->connection->id : 0);
    if (chan_prop_is(p, "idle"))
        return idf_answer_number(call, w->idleSeconds);
    return idf_answer(call, "");
}

// The rank bits of a nick-list filter argument: 'a' every rank and the base bit (and the
// end of the scan), 'r' regular nicks, any other character its symbol's or letter's rank.
struct ChanFilter {
    // Ranks are joined by OR, and bit 1 is the base bit.
    int bits = 0;
    // Kept apart from the bits because a regular nick is one with the base bit and nothing else,
    // which a plain bit test cannot express.
    int regular = 0;
};

// Empty text gives a filter that takes nobody, which as an exclusion leaves everybody in. The
// connection must be valid, since its prefix tables are read here.
ChanFilter chan_filter_of(const char *text, ServerConnection *conn)
{
    ChanFilter f;
    for (const char *p = text; *p; p++) {
        if (*p == 'a') {
            f.bits |= 1;
            for (int i = 0; conn->prefix_symbols[i]; i++)
                f.bits |= conn->prefix_bits[i];
            // Characters after an 'a' are not read, so "a" and "a@" give the same filter.
            break;
        }
        if (*p == 'r') {
            f.regular = 1;
            continue;
        }
        char one[2] = {*p, 0};
        // The character is looked up both as a symbol and as a mode letter, so "@" and "o" can
        // name the same rank.
        f.bits |= irc_prefix_bit_of_symbol(one, conn) | irc_prefix_bit_of_mode((unsigned char)*p, conn);
    }
    return f;
}

int chan_filter_takes(const ChanFilter &f, int bits)
{
    // A nick with bits 1 is regular; one with bits 1 and a rank bit is not, though it still meets
    // an include filter that holds the base bit.
    return (bits & f.bits) != 0 || (f.regular && bits == 1);
}

// The members a filter pair takes, in list order, and each one's place among them. Kept for
// the last window and filters asked while no nick list changes and no window record is freed:
// a script stepping through $opnick(#c,N) walks the list once, not once per N.
struct ChanTaken {
    // The pointer alone is not proof of the same window, as a new record may take the address of a
    // freed one; hence the id and the count of freed records beside it.
    Window *window = nullptr;
    int window_id = 0;
    unsigned changes = 0, windows_freed = 0;
    ChanFilter include, exclude;
    // Borrowed pointers into the window's nick list. They may be used only after chan_taken_of has
    // compared the change counters.
    std::vector<TextLine *> members;
    // Made on the first question by name.
    std::unordered_map<const TextLine *, long long> place;
    int placed = 0;
};
// One entry serves all windows, so a reference to it holds the caller's answer only until
// chan_taken_of is next called with another window or filter.
ChanTaken chan_taken;

// Filters are compared by their resolved bits, not their text, so two spellings of the same ranks
// share the kept result. A difference in any part of the key makes a new walk.
ChanTaken &chan_taken_of(Window *w, const ChanFilter &include, const ChanFilter &exclude)
{
    ChanTaken &c = chan_taken;
    if (c.window == w && c.window_id == w->id && c.changes == nicklist_changes &&
        c.windows_freed == win_records_freed && c.include.bits == include.bits &&
        c.include.regular == include.regular && c.exclude.bits == exclude.bits && c.exclude.regular == exclude.regular)
        return c;
    // The place map is keyed by the old members, so it must be emptied together with them; placed
    // goes back to 0 so that the next question by name fills it again.
    c.members.clear();
    c.place.clear();
    c.placed = 0;
    for (TextLine *t = w->nickList; t; t = t->next) {
        int bits = (int)t->tag;
        // Exclusion wins: a nick with both voice and op is left out by include "+" with exclude
        // "@".
        if (chan_filter_takes(include, bits) && !chan_filter_takes(exclude, bits))
            c.members.push_back(t);
    }
    c.window = w;
    c.window_id = w->id;
    c.changes = nicklist_changes;
    c.windows_freed = win_records_freed;
    c.include = include;
    c.exclude = exclude;
    return c;
}

// The default filters of $nick and its variants, by selector.
void chan_default_filter(int selector, ServerConnection *conn, ChanFilter *include, ChanFilter *exclude)
{
    static const struct {
        const char *include;
        const char *exclude;
    } defaults[8] = {
        {"a", ""}, {"@", ""}, {"a", ".@"}, {"+", ""}, {"r", ""}, {"%", ""}, {"+", ".@%"}, {"r", ""},
    };
    // A selector outside 0 to 7 falls back to the first row, which takes everyone.
    int s = selector >= 0 && selector < 8 ? selector : 0;
    *include = chan_filter_of(defaults[s].include, conn);
    *exclude = chan_filter_of(defaults[s].exclude, conn);
    // The base bit lets regular nicks in beside the voiced ones, and the row's exclusions then
    // remove the ranks ".", "@" and "%". Without it a nick with bits 1 would be missing.
    if (s == 6)
        include->bits |= 1;
}

// The selected nicks of a channel's list, joined by ",", or the count or the N-th (want_n).
int chan_selection(IdfCall *call, Window *w, int want_n, long long n)
{
    const NickListSeam *box = nicklist_seam();
    // A null window or one without a list box has no items, which gives an empty value or a count
    // of 0.
    int items = w && w->listHwnd ? box->count(w->listHwnd) : 0;
    long long count = 0;
    size_t length = 0;
    char *v = call->value;
    v[0] = 0;
    for (int i = 0; i < items; i++) {
        if (!box->get_sel(w->listHwnd, i))
            continue;
        // The row number of the list box is used as the nick's index in the list, so both must be
        // in the same order.
        TextLine *t = nicklist_at(w, i);
        if (!t || !t->text || !*t->text)
            continue;
        count++;
        // The count starts at 1, so an n below 1 matches nothing and the loop runs on to the full
        // total.
        if (want_n) {
            if (count == n)
                return idf_answer(call, t->text);
            continue;
        }
        // The comma is counted from the second nick on: "ab" and "cd" add 2 and then 3, for
        // "ab,cd" of length 5. The test comes before the copy, so the text does not outgrow
        // BUF_LINE_CAP.
        size_t add = strlen(t->text) + (length ? 1 : 0);
        if (length + add > BUF_LINE_CAP) {
            idf_done(call);
            return idf_fail(call, IDF_ERR_LINE_TOO_LONG);
        }
        if (length)
            v[length++] = ',';
        strcpy(v + length, t->text);
        length += strlen(t->text);
    }
    if (want_n && n < 1)
        return idf_answer_number(call, count);
    if (want_n)
        return idf_answer(call, "");
    return idf_done(call);
}

}  // namespace

// $chan outside an event: the evaluation window's name when it is a channel.
int idf_chan_bare(IdfCall *call)
{
    Window *w = win_find_by_hwnd(call->window);
    call->value[0] = 0;
    if (w && w->kind == WIN_KIND_CHANNEL)
        buf_copy(call->value, BUF_LINE, w->name);
    return IDF_VALUE;
}

// Takes a channel name or a number. A number picks the N-th channel window of the connection in
// win_list order, and 0 or less gives their count, whatever the property.
int idf_chan(IdfCall *call)
{
    int answer;
    const char *arg;
    if (!idf_lookup_ready(call, 1, &arg, &answer))
        return answer;
    ServerConnection *conn = idf_connection(call);
    if (!conn_is_valid(conn))
        return idf_answer(call, "");
    Window *w = nullptr;
    if (irc_is_channel_name(arg, conn)) {
        w = chan_window(arg, conn);
    } else {
        long long n = idf_read_int(arg), count = 0;
        for (Window *x = win_list; x; x = x->next) {
            if (x->kind != WIN_KIND_CHANNEL || x->connection != conn)
                continue;
            // For n of 0 or less this is not met, so the loop goes through the whole list and
            // count becomes the total.
            if (++count == n) {
                w = x;
                break;
            }
        }
        if (n <= 0)
            return idf_answer_number(call, count);
    }
    if (!w)
        return idf_answer(call, "");
    return chan_property(call, w, idf_property(call));
}

// Turns the arguments into an include and an exclude filter, finds the nick through the list's
// indexes or through chan_taken_of, then answers the property. The second argument sets the
// direction: a number gives the nick at that position, a nick gives its position.
int idf_nick(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 2, 4, &answer))
        return answer;
    ServerConnection *conn = idf_connection(call);
    Window *w = chan_window(idf_arg_text(call, 0), conn);
    if (!w)
        return idf_answer(call, "");
    const char *second = idf_arg_text(call, 1);
    int by_number = num_is_integer(second);
    long long n = 0;
    if (by_number) {
        // A larger N is read as 9998, so 20000 gives an empty value in a channel with fewer nicks
        // than that. Negative numbers stay and ask for the count, like 0.
        n = idf_read_int(second);
        if (n > 9998)
            n = 9998;
    }
    ChanFilter include, exclude;
    // A filter given by the script replaces both defaults of the selector, so with three arguments
    // nobody is excluded.
    if (idf_arg_count(call) >= 3) {
        include = chan_filter_of(idf_arg_text(call, 2), conn);
        if (idf_arg_count(call) >= 4)
            exclude = chan_filter_of(idf_arg_text(call, 3), conn);
    } else {
        chan_default_filter(call->selector, conn, &include, &exclude);
    }
    long long count = 0;
    TextLine *found = nullptr;
    // Every nick carries the base bit: with nothing excluded the N-th nick is the list's
    // N-th, and a nick's position its place in the list, both found through the indexes.
    int index = -1;
    // A member still waiting for its place after a NAMES burst has no position yet: walk.
    int indexed = (include.bits & 1) && !exclude.bits && !exclude.regular &&
                  (by_number || !nicklist_find(w, second, &index) || index >= 0);
    // The short way also serves a nick that is not in the list: found stays null and the answer
    // comes out empty.
    if (indexed) {
        if (by_number && n <= 0)
            return idf_answer_number(call, w->nickCount);
        if (by_number)
            found = n <= w->nickCount ? nicklist_at(w, (int)(n - 1)) : nullptr;
        else
            found = nicklist_find(w, second, &index);
        // Positions start at 1 while indexes start at 0. When nothing was found, count is the size
        // of the list.
        count = !found ? w->nickCount : by_number ? n : index + 1;
    } else {
        ChanTaken &taken = chan_taken_of(w, include, exclude);
        // count begins as the number of taken nicks and is narrowed to a position only on a hit;
        // an N past the end leaves found null.
        count = (long long)taken.members.size();
        if (by_number && n >= 1 && n <= count) {
            found = taken.members[(size_t)(n - 1)];
            count = n;
        } else if (!by_number) {
            // Nicks are unique without regard to ASCII case: the hash names the one a walk
            // would stop at, when the filter takes it.
            if (!taken.placed) {
                for (size_t i = 0; i < taken.members.size(); i++)
                    taken.place[taken.members[i]] = (long long)i;
                taken.placed = 1;
            }
            // A nick not in the list gives a null key, which the map does not hold, so it ends up
            // like a nick the filter leaves out.
            auto at = taken.place.find(nicklist_find(w, second, nullptr));
            if (at != taken.place.end()) {
                found = (TextLine *)at->first;
                count = at->second + 1;
            }
        }
    }
    // Reached with a number only for the filtered route, as the indexed one has already answered
    // its count.
    if (by_number && n <= 0)
        return idf_answer_number(call, count);
    const char *p = idf_property(call);
    if (chan_prop_is(p, "pnick")) {
        if (!found)
            return idf_answer(call, "");
        call->value[0] = 0;
        irc_prefix_symbols_of_bits(call->value, (int)found->tag, conn);
        line_append(call->value, found->text);
        return idf_done(call);
    }
    // A missing nick gives 0 here, not the empty value that the plain question gives.
    if (chan_prop_is(p, "idle"))
        return idf_answer_number(call, found ? (long)found->num3 : 0);
    if (chan_prop_is(p, "color") || chan_prop_is(p, "colour")) {
        // The list's text colour stands unless the nick's row has one of its own; it is also the
        // answer when no nick was found.
        uint32_t c = colour_ref(COLOUR_LISTBOX_TEXT);
        if (count > 0 && found) {
            uint32_t item = nicklist_item_colour(w, nicklist_index_of(w, found));
            if (item != (uint32_t)-1 && item != COLOUR_LISTBOX_TEXT_VALUE)
                c = item;
        }
        return idf_answer_number(call, colour_resolve(c));
    }
    if (*p || !found)
        return idf_answer(call, "");
    return by_number ? idf_answer(call, found->text) : idf_answer_number(call, count);
}

// Goes through the connection's channel windows and counts those whose nick list holds the given
// nick. An N of 0 or less gives the count, otherwise the N-th such channel is answered.
int idf_comchan(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 2, 2, 2, &answer))
        return answer;
    ServerConnection *conn = idf_connection(call);
    const char *nick = idf_arg_text(call, 0);
    if (!*nick || !conn_is_valid(conn))
        return idf_answer(call, "");
    long n = atol(idf_arg_text(call, 1)), count = 0;
    Window *found = nullptr;
    for (Window *w = win_list; w; w = w->next) {
        // NICK_QUERY makes this call a membership question, and its result decides whether the
        // window counts.
        if (w->kind != WIN_KIND_CHANNEL || w->connection != conn || !nicklist_update(nick, w, NICK_QUERY, 0))
            continue;
        if (++count == n) {
            found = w;
            break;
        }
    }
    if (n <= 0)
        return idf_answer_number(call, count);
    if (!found)
        return idf_answer(call, "");
    const char *p = idf_property(call);
    static const struct {
        const char *property;
        const char *symbol;
    } ranks[] = {{"owner", "."}, {"op", "@"}, {"help", "%"}, {"voice", "+"}};
    // The rank properties tell about the connection's own nick on the found channel, not about the
    // nick in the argument.
    for (const auto &r : ranks)
        if (chan_prop_is(p, r.property))
            return idf_answer_bool(call, irc_nick_has_any_prefix(conn_nick(conn), found, r.symbol));
    return *p ? idf_answer(call, "") : idf_answer(call, found->name);
}

// Works on the window the script is evaluated in; outside a channel window the value is empty.
int idf_snicks(IdfCall *call)
{
    Window *w = win_find_by_hwnd(call->window);
    if (!w || w->kind != WIN_KIND_CHANNEL) {
        call->value[0] = 0;
        return IDF_VALUE;
    }
    return chan_selection(call, w, 0, 0);
}

// The channel alone gives the selected nicks joined by commas. With a second argument, N gives the
// N-th selected nick and 0 or less their count.
int idf_snick(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 2, &answer))
        return answer;
    Window *w = chan_window(idf_arg_text(call, 0), idf_connection(call));
    if (!w)
        return idf_answer(call, "");
    if (idf_arg_count(call) == 1)
        return chan_selection(call, w, 0, 0);
    return chan_selection(call, w, 1, idf_read_int(idf_arg_text(call, 1)));
}

// $address outside an event: the query partner's stored address.
int idf_address_bare(IdfCall *call)
{
    Window *w = win_find_by_hwnd(call->window);
    call->value[0] = 0;
    if (w && w->kind == WIN_KIND_QUERY)
        buf_copy(call->value, BUF_LINE, w->address);
    return IDF_VALUE;
}

int idf_address(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 2, 2, 2, &answer))
        return answer;
    ServerConnection *conn = idf_connection(call);
    char address[BUF_LINE];
    if (!ial_get_address(idf_arg_text(call, 0), address, conn))
        return idf_answer(call, "");
    long long type = idf_read_int(idf_arg_text(call, 1));
    // Mask types run from 0 to 19. Others, such as 20 or -1, are taken as type 5.
    mask_from_address(address, type < 0 || type > 19 ? 5 : (int)type, conn);
    return idf_answer(call, address);
}

// Needs no address list, as the mask is made from the text in the argument. Text without a '!'
// comes back as it is.
int idf_mask(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 2, 2, 2, &answer))
        return answer;
    char address[BUF_LINE];
    buf_copy(address, BUF_LINE, idf_arg_text(call, 0));
    long long type = idf_read_int(idf_arg_text(call, 1));
    // Found before the mask is made, because mask_from_address works in the same buffer and the
    // cut below needs the place of the original '!'.
    char *bang = strchr(address, '!');
    // Types beyond the twenty give the whole address, as type 5 does.
    if (bang && !mask_from_address(address, type < 0 || type > 19 ? 5 : (int)type, call->conn))
        *bang = 0;
    return idf_answer(call, address);
}

int idf_level(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    const char *arg = idf_arg_text(call, 0);
    if (!*arg)
        return idf_answer_number(call, ulist_default_level());
    char nick[BUF_LINE];
    buf_copy(nick, BUF_LINE, arg);
    // "bob!b@host" is split into nick "bob" and address "b@host". "bob!" and "bob" both leave the
    // address null, so the levels are then looked up by nick alone.
    char *bang = strchr(nick, '!');
    const char *address = nullptr;
    if (bang) {
        *bang = 0;
        if (bang[1])
            address = bang + 1;
    }
    char levels[BUF_PATH];
    levels[0] = 0;
    EventContext *event = call->ctx ? call->ctx->event : nullptr;
    ulist_get_levels(nick, address, levels, nullptr, event);
    return idf_answer(call, levels);
}

// Arguments are the address, an optional level and an optional N. With two arguments the second is
// N, not a level; without N the first match is answered, and 0 or less gives the count of matches.
int idf_ulist(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 3, &answer))
        return answer;
    int args = idf_arg_count(call);
    const char *arg = idf_arg_text(call, 0);
    char nick[BUF_PATH], *address = nullptr;
    int every = strcmp(arg, "*") == 0, strict = 0;
    if (every) {
        strcpy(nick, "*");
    } else {
        buf_copy(nick, BUF_PATH, arg);
        // The mask is completed before the split at '!', so that a short form is also divided into
        // nick and address.
        mask_complete_address(nick);
        strict = 1;
        if (char *bang = strchr(nick, '!')) {
            *bang = 0;
            address = bang + 1;
        }
    }
    // A writable array, since address is a char pointer that otherwise points into nick.
    char any_host[] = "*@*.*";
    if (every || !address || !*address)
        address = any_host;
    const char *level = "";
    if (args == 3 && strcmp(idf_arg_text(call, 1), "*") != 0)
        level = idf_arg_text(call, 1);
    long long n = args == 1 ? 1 : idf_read_int(idf_arg_text(call, args - 1));
    if (n < 0)
        n = 0;
    ScriptFile *users = remote_find_file_of_type(0);
    EventContext *event = call->ctx ? call->ctx->event : nullptr;
    long long count = 0;
    const char *mask = nullptr;
    // With no users file the loop does not run, and the answer is 0 or empty.
    for (TextLine *t = users ? users->lines : nullptr; t; t = t->next) {
        if (line_comment_class(t) != 0 || !t->text)
            continue;
        const char *m = ulist_match_line(t->text, nick, address, level, strict, event, nullptr);
        // "*" alone takes every users line, of the level when one is named.
        if (!m && every && !*level) {
            // For a line like "10:*!*@host note" this gives "*!*@host note", the same shape the
            // later split into mask and info expects. Only the first colon counts, so colons
            // further on stay in the text.
            const char *colon = strchr(t->text, ':');
            if (colon && colon[1]) {
                m = colon + 1;
                while (*m == ' ')
                    m++;
            }
        }
        if (!m)
            continue;
        if (++count == n) {
            mask = m;
            break;
        }
    }
    if (n == 0)
        return idf_answer_number(call, count);
    if (!mask)
        return idf_answer(call, "");
    // The first word of the match is the mask and the rest, after blanks, is the info text. The
    // split is done by length, so the users line itself is not changed.
    size_t word = strcspn(mask, " ");
    const char *p = idf_property(call);
    if (chan_prop_is(p, "info")) {
        const char *info = mask + word;
        while (*info == ' ')
            info++;
        return idf_answer(call, info);
    }
    if (*p)
        return idf_answer(call, "");
    // Cut to the cap so that the terminator still has its place after the copied text.
    if (word > BUF_LINE_CAP)
        word = BUF_LINE_CAP;
    memcpy(call->value, mask, word);
    call->value[word] = 0;
    return idf_done(call);
}

// Numbers the changes of the running MODE event. With +o bob, -v al and +o cat, N of 2 gives "al",
// and with the op property it gives "cat". Outside such an event there are no changes, so 0 gives
// 0 and other numbers an empty value.
int idf_mode(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    long long n = idf_read_int(idf_arg_text(call, 0));
    if (n < 0)
        return idf_answer(call, "");
    static const struct {
        const char *property;
        // The mode letter, negative when the mode is taken away, in the same form as the tag of a
        // change it is compared with.
        int change;
    } picks[] = {{"owner", 'q'},  {"deowner", -'q'}, {"op", 'o'},      {"deop", -'o'}, {"help", 'h'},
                 {"dehelp", -'h'}, {"voice", 'v'},   {"devoice", -'v'}, {"ban", 'b'},  {"unban", -'b'}};
    const char *p = idf_property(call);
    // 0 means no filter. It also stays 0 for a property not in the table, which therefore counts
    // all changes.
    int want = 0;
    for (const auto &k : picks)
        if (chan_prop_is(p, k.property))
            want = k.change;
    EventContext *event = call->ctx ? call->ctx->event : nullptr;
    TextLine *changes = event && event->line ? event->line->mode_changes : nullptr;
    long long count = 0;
    for (TextLine *t = changes; t; t = t->next) {
        if (want && t->tag != want)
            continue;
        if (++count == n && n > 0)
            return idf_answer(call, t->text);
    }
    return n == 0 ? idf_answer_number(call, count) : idf_answer(call, "");
}
