// List identifiers: the servers list, the notify list, the control lists, DCC transfers and
// chat sessions, name-lookup results, trusted senders, DCC file types and caught URLs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/match.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "events/event.h"
#include "events/scripts.h"
#include "extensions/filter.h"
#include "extensions/services.h"
#include "identifiers/builtins.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "irc/services.h"
#include "media/services.h"
#include "net/dccrules.h"
#include "net/dns.h"
#include "net/netsettings.h"
#include "net/services.h"
#include "script/records.h"
#include "script/services.h"
#include "win/window.h"

namespace {

// Prints without decimals, so fractions are rounded: 99.6 becomes "100". The value goes straight
// into the call's buffer, which is why idf_done follows and not idf_answer.
int lists_double(IdfCall *call, double v)
{
    snprintf(call->value, 64, "%0.0f", v);
    return idf_done(call);
}

int lists_prop_is(const char *property, const char *name)
{
    return strcasecmp(property, name) == 0;
}

// .hwnd, .wid and .cid of a record's window: "0" when it has none or, for .cid, when its
// connection is gone.
int lists_window_property(IdfCall *call, const char *p, HWND hwnd)
{
    // A handle whose window can no longer be found is treated like no handle, so all three
    // properties then answer 0.
    Window *w = hwnd ? win_find_by_hwnd(hwnd) : nullptr;
    if (lists_prop_is(p, "hwnd"))
        return idf_answer_number(call, w ? (long long)(uintptr_t)hwnd : 0);
    if (lists_prop_is(p, "wid"))
        return idf_answer_number(call, w ? w->id : 0);
    if (lists_prop_is(p, "cid"))
        return idf_answer_number(call, w && conn_is_valid(w->connection) ? w->connection->id : 0);
    // Tells the caller that the property is none of these three. The answers above come from
    // idf_done and are not negative, so a test for r >= 0 separates the two cases.
    return -1;
}

}  // namespace

// N of an integer argument, with the common ceiling.
long long lists_n(const char *text)
{
    long long n = idf_read_int(text);
    // Only the top is limited: 20000 becomes 9998, while 0 and negative numbers pass through,
    // since callers give them a meaning of their own.
    return n > 9998 ? 9998 : n;
}

TextLine *lists_nth(TextLine *head, long long n)
{
    // Takes n - 1 steps from the head, so n 3 moves twice. A list that ends earlier leaves head
    // null, and an n below 1 takes no step and is turned into null on return.
    for (long long i = 1; head && i < n; i++)
        head = head->next;
    return n >= 1 ? head : nullptr;
}

// The entry N picks from a list (from 1): 1 with it in *entry (null past the end); 0 with the
// list's count as the answer when N is 0 or less.
int lists_pick(IdfCall *call, TextLine *list, long long n, TextLine **entry, int *answer)
{
    // idf_answer_number has already removed the argument tokens here, so on a 0 return the caller
    // must hand back *answer at once and read no more arguments.
    if (n <= 0) {
        *answer = idf_answer_number(call, list_count(list));
        return 0;
    }
    *entry = lists_nth(list, n);
    return 1;
}

int idf_server(IdfCall *call)
{
    int answer;
    const char *arg;
    // A zero return means answer already holds the result for the evaluator, and arg may not be
    // used.
    if (!idf_lookup_ready(call, 1, &arg, &answer))
        return answer;
    // The list has to be loaded before servers_list is read below, both for the count and for the
    // search.
    servers_ini_load();
    TextLine *entry = nullptr;
    if (num_is_integer(arg)) {
        if (!lists_pick(call, servers_list, lists_n(arg), &entry, &answer))
            return answer;
    } else {
        // Text is compared with the host field of each entry, and the first equal one wins.
        // Entries with an empty host are passed over, so an empty argument cannot pick one of
        // them.
        for (TextLine *t = servers_list; t && !entry; t = t->next) {
            char host[BUF_NAME];
            servers_entry_field(t->text, host, 1);
            if (host[0] && text_equal_nocase(host, arg))
                entry = t;
        }
    }
    if (!entry || !entry->text)
        return idf_answer(call, "");
    const char *p = idf_property(call);
    char out[BUF_LINE];
    // Starting empty gives the answer for an unknown property, and for .pass on an entry without
    // "GROUP:" in its text.
    out[0] = 0;
    if (!*p || lists_prop_is(p, "addr"))
        servers_entry_field(entry->text, out, 1);
    else if (lists_prop_is(p, "desc"))
        servers_entry_field(entry->text, out, 0);
    else if (lists_prop_is(p, "port"))
        servers_entry_field(entry->text, out, 2);
    else if (lists_prop_is(p, "group"))
        servers_entry_field(entry->text, out, 4);
    else if (lists_prop_is(p, "pass") && strstr(entry->text, "GROUP:"))
        servers_entry_field(entry->text, out, 3);
    return idf_answer(call, out);
}

int idf_notify(IdfCall *call)
{
    int answer;
    const char *arg;
    if (!idf_lookup_ready(call, 1, &arg, &answer))
        return answer;
    ServerConnection *conn = idf_connection(call);
    // The fallback connection from idf_connection can be invalid too, so it is tested before its
    // notify list is read.
    if (!conn_is_valid(conn))
        return idf_answer(call, "");
    NotifyEntry *found = nullptr;
    long long position = 0, count = 0;
    int by_number = num_is_integer(arg);
    long long n = by_number ? lists_n(arg) : 0;
    // The walk goes on after a match because count must reach the full length for N of 0 or less.
    // The !found test keeps the first match and its position.
    for (NotifyEntry *e = conn->notify_list; e; e = e->next) {
        count++;
        if (!found && (by_number ? count == n : text_equal_nocase(e->nick, arg))) {
            found = e;
            position = count;
        }
    }
    // count starts at 1 inside the loop, so an N of 0 or less matched nothing and count is now the
    // length of the list.
    if (by_number && n <= 0)
        return idf_answer_number(call, count);
    if (!found)
        return idf_answer(call, "");
    const char *p = idf_property(call);
    // Without a property the answer is the other half of the pair: 2 gives the nick of the second
    // entry, and that nick gives 2.
    if (!*p)
        return by_number ? idf_answer(call, found->nick) : idf_answer_number(call, position);
    if (lists_prop_is(p, "note"))
        return idf_answer(call, found->note);
    if (lists_prop_is(p, "sound"))
        return idf_answer(call, found->online_sound);
    if (lists_prop_is(p, "addr"))
        return idf_answer(call, found->address);
    if (lists_prop_is(p, "network"))
        return idf_answer(call, found->networks);
    if (lists_prop_is(p, "whois"))
        return idf_answer_bool(call, found->whois);
    if (lists_prop_is(p, "ison"))
        return idf_answer_bool(call, found->online);
    return idf_answer(call, "");
}

// $aop, $auto (selector 0), $avoice (1), $protect (2), $ignore (3).
int idf_control_list(IdfCall *call)
{
    int answer;
    const char *arg;
    if (!idf_lookup_ready(call, 1, &arg, &answer))
        return answer;
    ServerConnection *conn = idf_connection(call);
    TextLine *const lists[] = {aop_list, avoice_list, protect_list, ignore_list};
    // A selector outside 0 to 3 falls back to the first list, which keeps the index within the
    // array.
    int which = call->selector >= 0 && call->selector < 4 ? call->selector : 0;
    TextLine *entry = nullptr;
    if (num_is_integer(arg)) {
        if (!lists_pick(call, lists[which], lists_n(arg), &entry, &answer))
            return answer;
    } else if (which == 0) {
        entry = aop_find_entry_for_channel(arg, nullptr, nullptr, conn);
    } else if (which == 1) {
        entry = avoice_find_entry_for_channel(arg, nullptr, nullptr, conn);
    } else if (which == 2) {
        entry = protect_find_entry_for_channel(arg, nullptr, nullptr, conn);
    } else {
        entry = ignore_match(arg, nullptr, nullptr, conn);
    }
    if (!entry || !entry->text)
        return idf_answer(call, "");
    char text[BUF_LINE], network[BUF_LINE];
    // The entry is taken apart in a copy, because the comma is overwritten below and the list must
    // keep its text. The network is split off before the comma is looked for, so type is read from
    // what the split leaves in text.
    buf_copy(text, BUF_LINE, entry->text);
    buf_copy(network, BUF_LINE, ulist_split_network(text));
    char *comma = strchr(text, ',');
    const char *type = comma ? comma + 1 : "";
    // Cutting at the first comma leaves the mask in text and the rest in type: "bob,xy" becomes
    // "bob" and "xy". Without a comma type is empty.
    if (comma)
        *comma = 0;
    const char *p = idf_property(call);
    if (!*p)
        return idf_answer(call, text);
    if (lists_prop_is(p, "type"))
        return idf_answer(call, type);
    if (lists_prop_is(p, "network"))
        return idf_answer(call, network);
    // Only the ignore list has timed entries. They are found by the mask alone, after the cut
    // above, and the tag of the match is the answer; the other lists and untimed ignores give 0.
    if (lists_prop_is(p, "secs")) {
        if (which == 3)
            for (TextLine *t = ignore_timed_list; t; t = t->next)
                if (t->text && text_equal_nocase(t->text, text))
                    return idf_answer_number(call, t->tag);
        return idf_answer_number(call, 0);
    }
    return idf_answer(call, "");
}

namespace {

// These overloads let the one template lists_transfer read fields that differ between the two
// record types. The -1 for a DccGet is there so that the template compiles; the is_send test
// before .lra keeps it from being answered.
double lists_moved(const DccGet *g) { return g->received; }
double lists_moved(const DccSend *s) { return s->sent; }
double lists_last_ack(const DccGet *) { return -1; }
double lists_last_ack(const DccSend *s) { return s->last_ack; }

// The arguments of $get, $send, $chat and $fserv: (N), (nick) or (nick, N); answers N (1 for a
// bare nick) and sets nick, or null when only a number was given.
long long lists_nick_and_n(IdfCall *call, const char **nick)
{
    const char *arg = idf_arg_text(call, 0);
    *nick = nullptr;
    // With two arguments the first is a nick even if it is all digits. So (3) gives a null nick
    // and 3, (bob) gives bob and 1, and (bob,2) gives bob and 2.
    if (idf_arg_count(call) == 2) {
        *nick = arg;
        return lists_n(idf_arg_text(call, 1));
    }
    if (num_is_integer(arg))
        return lists_n(arg);
    *nick = arg;
    return 1;
}

// The Nth record (from 1) that keep() takes and whose nick is nick when one is given; count gets
// how many were passed, all of them when n is 0.
template <typename T, typename Keep> T *lists_nth(T *head, const char *nick, long long n, long long *count, Keep keep)
{
    for (T *t = head; t; t = t->next) {
        if (!keep(t) || (nick && !text_equal_nocase(t->nick, nick)))
            continue;
        // The caller must start count at 0. It is raised before the comparison, so n 0 is never
        // met and the walk counts every fitting record, while n 2 returns the second one.
        if (++*count == n)
            return t;
    }
    return nullptr;
}

// The common start of a DCC record's answer: the count when N is 0, empty when nothing was
// found, the record's window for .hwnd, .wid and .cid, its nick without a property; -1 when
// the handler goes on with the property.
template <typename T> int lists_record_head(IdfCall *call, long long n, long long count, T *found, const char *p)
{
    // This must come before the test of found, because N of 0 finds no record and would otherwise
    // answer empty.
    if (n == 0)
        return idf_answer_number(call, count);
    if (!found)
        return idf_answer(call, "");
    // The window properties are settled here for each record type. Past this point found is not
    // null, and the callers rely on that when they read its fields.
    int r = lists_window_property(call, p, found->hwnd);
    if (r >= 0)
        return r;
    if (!*p)
        return idf_answer(call, found->nick);
    return -1;
}

// $get and $send over their record lists: by N, by nick, by nick and N, or (negative N) the
// transfer of the running event.
template <typename T> int lists_transfer(IdfCall *call, T *head, T *from_event, int is_send)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 2, &answer))
        return answer;
    const char *nick;
    long long n = lists_nick_and_n(call, &nick);
    if (nick && !*nick)
        return idf_answer(call, "");
    // The event's transfer stays in place only for a negative N, and a nick given with it is then
    // not compared. It is null outside such an event, which lists_record_head answers with empty
    // text.
    T *found = from_event;
    long long count = 0;
    if (n >= 0)
        found = lists_nth(head, nick, n, &count, [](T *) { return true; });
    const char *p = idf_property(call);
    int r = lists_record_head(call, n, count, found, p);
    if (r >= 0)
        return r;
    if (lists_prop_is(p, "file"))
        return idf_answer(call, found->file);
    if (lists_prop_is(p, "path"))
        return idf_answer(call, found->folder);
    if (lists_prop_is(p, "size"))
        return lists_double(call, found->size);
    if (lists_prop_is(p, "ip"))
        return idf_answer(call, found->peer_address);
    if (lists_prop_is(p, is_send ? "sent" : "rcvd"))
        return lists_double(call, lists_moved(found));
    if (lists_prop_is(p, "cps"))
        return lists_double(call, found->speed);
    if (lists_prop_is(p, "pc"))
        return lists_double(call, found->percent);
    if (lists_prop_is(p, "done"))
        return idf_answer_bool(call, found->done);
    if (lists_prop_is(p, "status")) {
        // The state number for a running transfer differs by direction, 2 for a send and 4 for a
        // get. The done and failed flags are tested before the state, so a finished transfer is
        // "sent" or "received" whatever its state says.
        int active = is_send ? 2 : 4;
        const char *s = found->done              ? (is_send ? "sent" : "received")
                        : found->failed          ? "failed"
                        : found->state == 0      ? "inactive"
                        : found->state == active ? "active"
                                                 : "waiting";
        return idf_answer(call, s);
    }
    // Zero or less is answered as 1, so a script can divide a byte count by it.
    if (lists_prop_is(p, "secs"))
        return idf_answer_number(call, found->seconds > 0 ? found->seconds : 1);
    if (lists_prop_is(p, "resume"))
        return lists_double(call, found->resume_position);
    // For a get this falls through to the empty answer at the end.
    if (is_send && lists_prop_is(p, "lra"))
        return lists_double(call, lists_last_ack(found));
    if (lists_prop_is(p, "idle"))
        return idf_answer_number(call, found->idle_seconds);
    return idf_answer(call, "");
}

}  // namespace

int idf_get(IdfCall *call)
{
    EventContext *event = call->ctx ? call->ctx->event : nullptr;
    // The event's pointer is cast only after dcc_get_is_valid accepts it, so a record that is gone
    // counts as none. The ctx can be null as well, which leaves event null.
    DccGet *mine = event && dcc_get_is_valid(event->dcc_get) ? (DccGet *)event->dcc_get : nullptr;
    return lists_transfer(call, dcc_gets, mine, 0);
}

int idf_send(IdfCall *call)
{
    EventContext *event = call->ctx ? call->ctx->event : nullptr;
    DccSend *mine = event && dcc_send_is_valid(event->dcc_send) ? (DccSend *)event->dcc_send : nullptr;
    return lists_transfer(call, dcc_sends, mine, 1);
}

// $chat (selector 0) and $fserv/$fserve (1) over the DCC chat sessions.
int idf_chat(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 2, &answer))
        return answer;
    int fserve = call->selector == 1;
    const char *nick;
    long long n = lists_nick_and_n(call, &nick);
    // Unlike $get and $send, a negative N does not stand for a session of the running event and
    // gives an empty answer.
    if ((nick && !*nick) || n < 0)
        return idf_answer(call, "");
    long long count = 0;
    // A nonzero fserve flag is brought to 1 before it is compared with the selector's 0 or 1. The
    // two kinds of session are therefore counted apart: the first $fserv may be the third record
    // in dcc_chats.
    DccChatSession *found =
        lists_nth(dcc_chats, nick, n, &count, [fserve](DccChatSession *c) { return (c->fserve != 0) == fserve; });
    const char *p = idf_property(call);
    int r = lists_record_head(call, n, count, found, p);
    if (r >= 0)
        return r;
    // Can be null for a session without a window, so .logfile and .stamp test it before reading
    // its fields.
    Window *w = found->hwnd ? win_find_by_hwnd(found->hwnd) : nullptr;
    if (lists_prop_is(p, "ip"))
        return idf_answer(call, found->peer_address);
    if (lists_prop_is(p, "status"))
        return idf_answer(call, found->state == 3 ? "active" : found->state == 0 ? "inactive" : "waiting");
    if (lists_prop_is(p, "idle"))
        return idf_answer_number(call, found->idle_seconds);
    if (fserve && lists_prop_is(p, "cd"))
        return idf_answer(call, found->fserve_folder);
    if (lists_prop_is(p, "logfile"))
        return idf_answer(call, w && w->logFile != -1 ? w->logPath : "");
    // Option 1 is on by itself, 2 follows the general timestamp setting, and other values answer
    // $false.
    if (lists_prop_is(p, "stamp"))
        return idf_answer_bool(call, w && (w->timestampOption == 1 ||
                                      (w->timestampOption == 2 && option_get(OPT_TIMESTAMP_DEFAULT))));
    return idf_answer(call, "");
}

int idf_dns(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 2, &answer))
        return answer;
    // atoi turns text that is no number into 0, so such an argument is handled as N 0.
    long long n = atoi(idf_arg_text(call, 0));
    const char *p = idf_property(call);
    if (n < 0)
        return idf_answer(call, "");
    // Only a bare 0 asks for the count. With a property, 0 goes on to the request of the running
    // event.
    if (n == 0 && !*p)
        return idf_answer_number(call, list_count(dns_result_list));
    if (n > list_count(dns_result_list))
        return idf_answer(call, "");
    EventContext *event = call->ctx ? call->ctx->event : nullptr;
    DnsRequest *r = event && dns_request_is_valid(event->dns) ? (DnsRequest *)event->dns : nullptr;
    // Everything below needs the event's request, so outside such an event even .ip with an N in
    // range is empty.
    if (!r)
        return idf_answer(call, "");
    if (!*p)
        return idf_answer(call, r->text[0] ? r->text : r->owner_name);
    if (lists_prop_is(p, "nick"))
        return idf_answer(call, r->owner_name);
    // Class 1 from mask_classify_host is what .ip accepts, so .addr takes the texts that are not
    // of that class. The result is tried first, then the text that was looked up.
    if (lists_prop_is(p, "addr")) {
        if (r->result[0] && mask_classify_host(r->result) != 1)
            return idf_answer(call, r->result);
        return idf_answer(call, mask_classify_host(r->text) != 1 ? r->text : "");
    }
    if (lists_prop_is(p, "ip")) {
        // N from 1 picks from the result list, while N 0 looks for a text of class 1 in the
        // request itself, its result before its text.
        if (n >= 1) {
            TextLine *t = lists_nth(dns_result_list, n);
            return idf_answer(call, t ? t->text : "");
        }
        if (mask_classify_host(r->result) == 1)
            return idf_answer(call, r->result);
        return idf_answer(call, mask_classify_host(r->text) == 1 ? r->text : "");
    }
    return idf_answer(call, "");
}

int idf_trust(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    const char *arg = idf_arg_text(call, 0);
    TextLine *t = nullptr;
    // Text that is no number is passed as 0, so it gets the length of the list.
    if (!lists_pick(call, dcc_trusted_list, num_is_integer(arg) ? lists_n(arg) : 0, &t, &answer))
        return answer;
    return idf_answer(call, t ? t->text : "");
}

int idf_dccignore(IdfCall *call)
{
    int answer;
    const char *arg;
    if (!idf_lookup_ready(call, 1, &arg, &answer))
        return answer;
    if (num_is_integer(arg)) {
        TextLine *t = nullptr;
        if (!lists_pick(call, dcc_ignore_active_list(), lists_n(arg), &t, &answer))
            return answer;
        return idf_answer(call, t ? t->text : "");
    }
    // The type is the file's: its folder goes, name and extension stay.
    char name[BUF_LINE];
    buf_copy(name, BUF_LINE, arg);
    // Quotes must go before the last separator is searched, or a closing quote would stay on the
    // name. After the loop "dir/pic.jpg" leaves base at "pic.jpg", and a name without a separator
    // is used whole.
    text_unquote(name);
    const char *base = name;
    for (const char *q = name; *q; q++)
        if (*q == '\\' || *q == '/')
            base = q + 1;
    return idf_answer_bool(call, dcc_ignore_test(base));
}

int idf_url(IdfCall *call)
{
    int answer;
    const char *arg;
    if (!idf_lookup_ready(call, 1, &arg, &answer))
        return answer;
    TextLine *t = nullptr;
    if (!lists_pick(call, url_list, lists_n(arg), &t, &answer))
        return answer;
    if (!t || !t->text)
        return idf_answer(call, "");
    const char *text = t->text;
    // An entry holds a one-character marker, a second character that is skipped, the description,
    // and then the address after "URL:". url is null when that label is absent, and each use below
    // allows for this.
    const char *url = strstr(text, "URL:");
    const char *p = idf_property(call);
    if (!*p || lists_prop_is(p, "addr"))
        return idf_answer(call, url ? url + 4 : "");
    if (lists_prop_is(p, "group") || lists_prop_is(p, "marker")) {
        char first[2] = {text[0], 0};
        return idf_answer(call, first);
    }
    if (lists_prop_is(p, "desc")) {
        size_t len = strlen(text);
        size_t from = len >= 2 ? 2 : len;
        size_t to = url ? (size_t)(url - text) : len;
        // If the label starts within the first two characters, to - from would wrap to a huge
        // size, so the description is made empty. For "* News URL:abc" from is 2 and to is 7,
        // which copies five bytes.
        if (to < from)
            to = from;
        char out[BUF_LINE];
        // The length is capped at BUF_LINE_CAP to fit the out buffer together with the closing
        // zero.
        size_t k = to - from > BUF_LINE_CAP ? BUF_LINE_CAP : to - from;
        memcpy(out, text + from, k);
        out[k] = 0;
        return idf_answer(call, out);
    }
    return idf_answer(call, "");
}

int idf_abook(IdfCall *call)
{
    int answer;
    const char *arg;
    if (!idf_lookup_ready(call, 2, &arg, &answer))
        return answer;
    int args = idf_arg_count(call);
    // There are three forms: a number, a mask, or a mask with N. The last has both flags at 0 and
    // takes N from the second argument; a mask alone leaves n at 1, which keeps it out of the
    // count answer below.
    int by_number = args == 1 && num_is_integer(arg);
    int by_mask = args == 1 && !by_number;
    long long n = args == 2 ? lists_n(idf_arg_text(call, 1)) : by_number ? lists_n(arg) : 1;
    // This list belongs to the handler and must be freed on each way out. The nick is copied
    // before that, because found points into the list.
    TextLine *names = abook_read_file(nullptr, 0);
    // count: the matches passed (with two arguments) or every entry passed.
    long long count = 0;
    TextLine *found = nullptr;
    for (TextLine *t = names; t; t = t->next) {
        int fits = by_number || text_match_wild(arg, t->text ? t->text : "", 0);
        if (by_mask) {
            // Every entry is counted, fitting or not, so count becomes the position in the whole
            // book: a mask that first fits the third entry answers 3.
            count++;
            if (fits) {
                found = t;
                break;
            }
        } else if (fits && ++count == n) {
            // Here count covers only fitting entries, and for a plain number all of them fit. N of
            // 0 or less is never reached, so the loop runs to the end and leaves the total.
            found = t;
            break;
        }
    }
    if (!by_mask && n <= 0) {
        list_free(&names);
        return idf_answer_number(call, count);
    }
    if (!found) {
        list_free(&names);
        return idf_answer(call, "");
    }
    char nick[BUF_LINE];
    buf_copy(nick, BUF_LINE, found->text);
    list_free(&names);
    const char *p = idf_property(call);
    if (!*p)
        return by_mask ? idf_answer_number(call, count) : idf_answer(call, nick);
    if (lists_prop_is(p, "nick"))
        return idf_answer(call, nick);
    static const struct {
        const char *name;
        intptr_t tag;
    } fields[] = {{"info", 1}, {"email", 2}, {"website", 3}, {"ipaddr", 4}, {"picture", 6}};
    intptr_t tag = -1;
    long long note = 0;
    for (const auto &f : fields)
        if (lists_prop_is(p, f.name))
            tag = f.tag;
    // A number may follow the word: "note" is the first note, "note3" the third, and "note0" asks
    // how many there are. Any other ending, as in "notes", sets -1 and gives an empty answer.
    if (tag < 0 && strncasecmp(p, "note", 4) == 0) {
        tag = 5;
        note = p[4] ? (num_is_integer(p + 4) ? idf_read_int(p + 4) : -1) : 1;
    }
    if (tag < 0 || note < 0)
        return idf_answer(call, "");
    // A second read, by nick, gives the entry's own lines, where the tag says which field a line
    // holds. This list has to be freed too.
    TextLine *entry = abook_read_file(nick, 1);
    long long notes = 0;
    const char *value = "";
    for (TextLine *t = entry; t; t = t->next) {
        if (t->tag != tag)
            continue;
        // Fields other than notes take the first line with their tag. Notes can have several
        // lines, which are counted until the wanted one.
        if (tag != 5) {
            value = t->text ? t->text : "";
            break;
        }
        if (++notes == note) {
            value = t->text ? t->text : "";
            break;
        }
    }
    // No line matches note 0, so the loop has passed all the notes and notes is their number.
    if (tag == 5 && note == 0) {
        list_free(&entry);
        return idf_answer_number(call, notes);
    }
    // value may point into the entry's list, so it is copied out before the list is freed. The
    // text is then already in place and idf_done is enough.
    buf_copy(call->value, BUF_LINE, value);
    list_free(&entry);
    return idf_done(call);
}

int idf_highlight(IdfCall *call)
{
    int answer;
    const char *arg;
    if (!idf_lookup_ready(call, 1, &arg, &answer))
        return answer;
    HighlightEntry *found = nullptr;
    if (num_is_integer(arg)) {
        long long n = lists_n(arg), count = 0;
        // An N of 0 or less matches no entry, so the loop reaches the end and count is the total
        // answered below.
        for (HighlightEntry *h = highlight_list; h && !found; h = h->next)
            if (++count == n)
                found = h;
        if (n <= 0)
            return idf_answer_number(call, count);
    } else {
        found = highlight_match_line(call->window, arg, 1);
    }
    if (!found)
        return idf_answer(call, "");
    const char *p = idf_property(call);
    if (!*p || lists_prop_is(p, "text")) {
        // The words are joined directly in the value buffer, with a comma before each but the
        // first: "foo" and "bar" become "foo,bar". A null text adds nothing between the commas.
        char *v = call->value;
        v[0] = 0;
        for (TextLine *t = found->words; t; t = t->next) {
            if (t != found->words)
                buf_append(v, BUF_LINE, ",");
            buf_append(v, BUF_LINE, t->text ? t->text : "");
        }
        return idf_done(call);
    }
    // The colour is stored one higher than its value, so 0 can mean that none was set: 5 resolves
    // 4, and 0 resolves the normal text colour.
    if (lists_prop_is(p, "color") || lists_prop_is(p, "colour"))
        return idf_answer_number(call, colour_resolve(found->colour ? (uint32_t)(found->colour - 1)
                                                               : colour_ref(COLOUR_NORMAL)));
    if (lists_prop_is(p, "sound"))
        return idf_answer(call, found->sound_file);
    // The stored count is shown only while the flash flag is set; .tip treats its delay the same
    // way.
    if (lists_prop_is(p, "flash"))
        return idf_answer_number(call, found->flash ? found->flash_count : 0);
    if (lists_prop_is(p, "message"))
        return idf_answer(call, found->message);
    if (lists_prop_is(p, "nicks"))
        return idf_answer_bool(call, found->nicks);
    if (lists_prop_is(p, "cs"))
        return idf_answer_bool(call, found->case_sensitive);
    if (lists_prop_is(p, "regex"))
        return idf_answer_bool(call, found->regex);
    if (lists_prop_is(p, "tip"))
        return idf_answer_number(call, found->tip ? found->tip_delay : 0);
    return idf_answer(call, "");
}

int idf_snotify(IdfCall *call)
{
    // Takes no arguments, so there are no tokens to split or remove, and the value is returned
    // without idf_begin or idf_done.
    char *v = call->value;
    v[0] = 0;
    Window *w = win_find_by_kind(WIN_KIND_NOTIFY, nullptr);
    // The control functions are reached through pointers that may be unset, so they are tested
    // together with the window and its list before any call.
    if (!w || !w->listHwnd || !filter_controls.count || !filter_controls.selected || !filter_controls.get)
        return IDF_VALUE;
    int items = filter_controls.count(w->listHwnd, FILTER_CTL_LIST);
    for (int i = 0; i < items; i++) {
        if (!filter_controls.selected(w->listHwnd, i))
            continue;
        ServerConnection *owner = nullptr;
        // The selected row must belong to the connection this call reads. Its text is written
        // straight into the value and cut at the first space; if any test fails, the value is
        // emptied again.
        if (notify_entry_of_row(i, &owner) && owner == idf_connection(call) &&
            filter_controls.get(w->listHwnd, FILTER_CTL_LIST, i, v))
            v[strcspn(v, " ")] = 0;
        else
            v[0] = 0;
        // Only the first selected row is looked at, even when it gives an empty value.
        break;
    }
    return IDF_VALUE;
}

// The page the web browser shows: its answer starts with the quoted address and "\",\"".
int idf_url_bare(IdfCall *call)
{
    char reply[BUF_LINE];
    reply[0] = 0;
    // Set before the request, so a failed request or a reply of another form leaves an empty
    // value.
    call->value[0] = 0;
    // Nothing held here is used after the wait, during which messages and scripts run.
    if (!dde_browser_request("WWW_GetWindowInfo", "0xFFFFFFFF", reply, 3, 1000) || reply[0] != '"')
        return IDF_VALUE;
    // The search starts after the opening quote and end lands on the closing one. For an address
    // of 3 characters end - reply is 4, which is room for the text and its closing zero.
    const char *end = strstr(reply + 1, "\",\"");
    if (end)
        buf_copy(call->value, (int)(end - reply), reply + 1);
    return IDF_VALUE;
}
