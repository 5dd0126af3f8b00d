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
#include "net/dns.h"
#include "net/netsettings.h"
#include "net/services.h"
#include "script/records.h"
#include "script/services.h"
#include "shell/window.h"

namespace {

int lists_text(IdfCall *call, const char *text)
{
    buf_copy(call->value, BUF_LINE, text ? text : "");
    return idf_done(call);
}

int lists_number(IdfCall *call, long long n)
{
    snprintf(call->value, 32, "%lld", n);
    return idf_done(call);
}

int lists_double(IdfCall *call, double v)
{
    snprintf(call->value, 64, "%0.0f", v);
    return idf_done(call);
}

int lists_bool(IdfCall *call, int yes)
{
    return lists_text(call, yes ? "$true" : "$false");
}

int lists_prop_is(const char *property, const char *name)
{
    return strcasecmp(property, name) == 0;
}

ServerConnection *lists_conn(IdfCall *call)
{
    return conn_is_valid(call->conn) ? call->conn : conn_get_current();
}

// N of an integer argument, with the common ceiling.
long long lists_n(const char *text)
{
    long long n = idf_read_int(text);
    return n > 9998 ? 9998 : n;
}

TextLine *lists_nth(TextLine *head, long long n)
{
    for (long long i = 1; head && i < n; i++)
        head = head->next;
    return n >= 1 ? head : nullptr;
}

// .hwnd, .wid and .cid of a record's window: "0" when it has none or, for .cid, when its
// connection is gone.
int lists_window_property(IdfCall *call, const char *p, HWND hwnd)
{
    Window *w = hwnd ? win_find_by_hwnd(hwnd) : nullptr;
    if (lists_prop_is(p, "hwnd"))
        return lists_number(call, w ? (long long)(uintptr_t)hwnd : 0);
    if (lists_prop_is(p, "wid"))
        return lists_number(call, w ? w->id : 0);
    if (lists_prop_is(p, "cid"))
        return lists_number(call, w && conn_is_valid(w->connection) ? w->connection->id : 0);
    return -1;
}

}  // namespace

int idf_server(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    const char *arg = idf_arg_text(call, 0);
    if (!*arg)
        return lists_text(call, "");
    servers_ini_load();
    TextLine *entry = nullptr;
    if (num_is_integer(arg)) {
        long long n = lists_n(arg);
        if (n <= 0)
            return lists_number(call, list_count(servers_list));
        entry = lists_nth(servers_list, n);
    } else {
        for (TextLine *t = servers_list; t && !entry; t = t->next) {
            char host[BUF_NAME];
            servers_entry_field(t->text, host, 1);
            if (host[0] && text_equal_nocase(host, arg))
                entry = t;
        }
    }
    if (!entry || !entry->text)
        return lists_text(call, "");
    const char *p = idf_property(call);
    char out[BUF_LINE];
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
    return lists_text(call, out);
}

int idf_notify(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    ServerConnection *conn = lists_conn(call);
    const char *arg = idf_arg_text(call, 0);
    if (!*arg || !conn_is_valid(conn))
        return lists_text(call, "");
    NotifyEntry *found = nullptr;
    long long position = 0, count = 0;
    int by_number = num_is_integer(arg);
    long long n = by_number ? lists_n(arg) : 0;
    for (NotifyEntry *e = conn->notify_list; e; e = e->next) {
        count++;
        if (!found && (by_number ? count == n : text_equal_nocase(e->nick, arg))) {
            found = e;
            position = count;
        }
    }
    if (by_number && n <= 0)
        return lists_number(call, count);
    if (!found)
        return lists_text(call, "");
    const char *p = idf_property(call);
    if (!*p)
        return by_number ? lists_text(call, found->nick) : lists_number(call, position);
    if (lists_prop_is(p, "note"))
        return lists_text(call, found->note);
    if (lists_prop_is(p, "sound"))
        return lists_text(call, found->online_sound);
    if (lists_prop_is(p, "addr"))
        return lists_text(call, found->address);
    if (lists_prop_is(p, "network"))
        return lists_text(call, found->networks);
    if (lists_prop_is(p, "whois"))
        return lists_bool(call, found->whois);
    if (lists_prop_is(p, "ison"))
        return lists_bool(call, found->online);
    return lists_text(call, "");
}

// $aop, $auto (selector 0), $avoice (1), $protect (2), $ignore (3).
int idf_control_list(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    ServerConnection *conn = lists_conn(call);
    const char *arg = idf_arg_text(call, 0);
    if (!*arg)
        return lists_text(call, "");
    TextLine *const lists[] = {aop_list, avoice_list, protect_list, ignore_list};
    int which = call->selector >= 0 && call->selector < 4 ? call->selector : 0;
    TextLine *entry = nullptr;
    if (num_is_integer(arg)) {
        long long n = lists_n(arg);
        if (n <= 0)
            return lists_number(call, list_count(lists[which]));
        entry = lists_nth(lists[which], n);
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
        return lists_text(call, "");
    char text[BUF_LINE], network[BUF_LINE];
    buf_copy(text, BUF_LINE, entry->text);
    buf_copy(network, BUF_LINE, ulist_split_network(text));
    char *comma = strchr(text, ',');
    const char *type = comma ? comma + 1 : "";
    if (comma)
        *comma = 0;
    const char *p = idf_property(call);
    if (!*p)
        return lists_text(call, text);
    if (lists_prop_is(p, "type"))
        return lists_text(call, type);
    if (lists_prop_is(p, "network"))
        return lists_text(call, network);
    if (lists_prop_is(p, "secs")) {
        if (which == 3)
            for (TextLine *t = ignore_timed_list; t; t = t->next)
                if (t->text && text_equal_nocase(t->text, text))
                    return lists_number(call, t->tag);
        return lists_number(call, 0);
    }
    return lists_text(call, "");
}

namespace {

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
        if (++*count == n)
            return t;
    }
    return nullptr;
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
        return lists_text(call, "");
    T *found = from_event;
    if (n >= 0) {
        long long count = 0;
        found = lists_nth(head, nick, n, &count, [](T *) { return true; });
        if (n == 0)
            return lists_number(call, count);
    }
    if (!found)
        return lists_text(call, "");
    const char *p = idf_property(call);
    int r = lists_window_property(call, p, found->hwnd);
    if (r >= 0)
        return r;
    if (!*p)
        return lists_text(call, found->nick);
    if (lists_prop_is(p, "file"))
        return lists_text(call, found->file);
    if (lists_prop_is(p, "path"))
        return lists_text(call, found->folder);
    if (lists_prop_is(p, "size"))
        return lists_double(call, found->size);
    if (lists_prop_is(p, "ip"))
        return lists_text(call, found->peer_address);
    if (lists_prop_is(p, is_send ? "sent" : "rcvd"))
        return lists_double(call, lists_moved(found));
    if (lists_prop_is(p, "cps"))
        return lists_double(call, found->speed);
    if (lists_prop_is(p, "pc"))
        return lists_double(call, found->percent);
    if (lists_prop_is(p, "done"))
        return lists_bool(call, found->done);
    if (lists_prop_is(p, "status")) {
        int active = is_send ? 2 : 4;
        const char *s = found->done              ? (is_send ? "sent" : "received")
                        : found->failed          ? "failed"
                        : found->state == 0      ? "inactive"
                        : found->state == active ? "active"
                                                 : "waiting";
        return lists_text(call, s);
    }
    if (lists_prop_is(p, "secs"))
        return lists_number(call, found->seconds > 0 ? found->seconds : 1);
    if (lists_prop_is(p, "resume"))
        return lists_double(call, found->resume_position);
    if (is_send && lists_prop_is(p, "lra"))
        return lists_double(call, lists_last_ack(found));
    if (lists_prop_is(p, "idle"))
        return lists_number(call, found->idle_seconds);
    return lists_text(call, "");
}

}  // namespace

int idf_get(IdfCall *call)
{
    EventContext *event = call->ctx ? call->ctx->event : nullptr;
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
    if ((nick && !*nick) || n < 0)
        return lists_text(call, "");
    long long count = 0;
    DccChatSession *found =
        lists_nth(dcc_chats, nick, n, &count, [fserve](DccChatSession *c) { return (c->fserve != 0) == fserve; });
    if (n == 0)
        return lists_number(call, count);
    if (!found)
        return lists_text(call, "");
    const char *p = idf_property(call);
    int r = lists_window_property(call, p, found->hwnd);
    if (r >= 0)
        return r;
    Window *w = found->hwnd ? win_find_by_hwnd(found->hwnd) : nullptr;
    if (!*p)
        return lists_text(call, found->nick);
    if (lists_prop_is(p, "ip"))
        return lists_text(call, found->peer_address);
    if (lists_prop_is(p, "status"))
        return lists_text(call, found->state == 3 ? "active" : found->state == 0 ? "inactive" : "waiting");
    if (lists_prop_is(p, "idle"))
        return lists_number(call, found->idle_seconds);
    if (fserve && lists_prop_is(p, "cd"))
        return lists_text(call, found->fserve_folder);
    if (lists_prop_is(p, "logfile"))
        return lists_text(call, w && w->logFile != -1 ? w->logPath : "");
    if (lists_prop_is(p, "stamp"))
        return lists_bool(call, w && (w->timestampOption == 1 ||
                                      (w->timestampOption == 2 && option_get(OPT_TIMESTAMP_DEFAULT))));
    return lists_text(call, "");
}

int idf_dns(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 2, &answer))
        return answer;
    long long n = atoi(idf_arg_text(call, 0));
    const char *p = idf_property(call);
    if (n < 0)
        return lists_text(call, "");
    if (n == 0 && !*p)
        return lists_number(call, list_count(dns_result_list));
    if (n > list_count(dns_result_list))
        return lists_text(call, "");
    EventContext *event = call->ctx ? call->ctx->event : nullptr;
    DnsRequest *r = event && dns_request_is_valid(event->dns) ? (DnsRequest *)event->dns : nullptr;
    if (!r)
        return lists_text(call, "");
    if (!*p)
        return lists_text(call, r->text[0] ? r->text : r->owner_name);
    if (lists_prop_is(p, "nick"))
        return lists_text(call, r->owner_name);
    if (lists_prop_is(p, "addr")) {
        if (r->result[0] && mask_classify_host(r->result) != 1)
            return lists_text(call, r->result);
        return lists_text(call, mask_classify_host(r->text) != 1 ? r->text : "");
    }
    if (lists_prop_is(p, "ip")) {
        if (n >= 1) {
            TextLine *t = lists_nth(dns_result_list, n);
            return lists_text(call, t ? t->text : "");
        }
        if (mask_classify_host(r->result) == 1)
            return lists_text(call, r->result);
        return lists_text(call, mask_classify_host(r->text) == 1 ? r->text : "");
    }
    return lists_text(call, "");
}

int idf_trust(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    const char *arg = idf_arg_text(call, 0);
    long long n = num_is_integer(arg) ? lists_n(arg) : 0;
    if (n <= 0)
        return lists_number(call, list_count(dcc_trusted_list));
    TextLine *t = lists_nth(dcc_trusted_list, n);
    return lists_text(call, t ? t->text : "");
}

int idf_dccignore(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    const char *arg = idf_arg_text(call, 0);
    if (!*arg)
        return lists_text(call, "");
    if (num_is_integer(arg)) {
        long long n = lists_n(arg);
        if (n <= 0)
            return lists_number(call, list_count(settings_dcc_ignore));
        TextLine *t = lists_nth(settings_dcc_ignore, n);
        return lists_text(call, t ? t->text : "");
    }
    // The type is the file's: its folder goes, name and extension stay.
    char name[BUF_LINE];
    buf_copy(name, BUF_LINE, arg);
    text_unquote(name);
    const char *base = name;
    for (const char *q = name; *q; q++)
        if (*q == '\\' || *q == '/')
            base = q + 1;
    return lists_bool(call, dcc_ignore_test(base));
}

int idf_url(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    const char *arg = idf_arg_text(call, 0);
    if (!*arg)
        return lists_text(call, "");
    long long n = lists_n(arg);
    if (n <= 0)
        return lists_number(call, list_count(url_list));
    TextLine *t = lists_nth(url_list, n);
    if (!t || !t->text)
        return lists_text(call, "");
    const char *text = t->text;
    const char *url = strstr(text, "URL:");
    const char *p = idf_property(call);
    if (!*p || lists_prop_is(p, "addr"))
        return lists_text(call, url ? url + 4 : "");
    if (lists_prop_is(p, "group") || lists_prop_is(p, "marker")) {
        char first[2] = {text[0], 0};
        return lists_text(call, first);
    }
    if (lists_prop_is(p, "desc")) {
        size_t len = strlen(text);
        size_t from = len >= 2 ? 2 : len;
        size_t to = url ? (size_t)(url - text) : len;
        if (to < from)
            to = from;
        char out[BUF_LINE];
        size_t k = to - from > BUF_LINE_CAP ? BUF_LINE_CAP : to - from;
        memcpy(out, text + from, k);
        out[k] = 0;
        return lists_text(call, out);
    }
    return lists_text(call, "");
}

int idf_abook(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 2, &answer))
        return answer;
    int args = idf_arg_count(call);
    const char *arg = idf_arg_text(call, 0);
    if (!*arg)
        return lists_text(call, "");
    int by_number = args == 1 && num_is_integer(arg);
    int by_mask = args == 1 && !by_number;
    long long n = args == 2 ? lists_n(idf_arg_text(call, 1)) : by_number ? lists_n(arg) : 1;
    TextLine *names = abook_read_file(nullptr, 0);
    // count: the matches passed (with two arguments) or every entry passed.
    long long count = 0;
    TextLine *found = nullptr;
    for (TextLine *t = names; t; t = t->next) {
        int fits = by_number || text_match_wild(arg, t->text ? t->text : "", 0);
        if (by_mask) {
            count++;
            if (fits) {
                found = t;
                break;
            }
        } else if (fits && ++count == n) {
            found = t;
            break;
        }
    }
    if (!by_mask && n <= 0) {
        list_free(&names);
        return lists_number(call, count);
    }
    if (!found) {
        list_free(&names);
        return lists_text(call, "");
    }
    char nick[BUF_LINE];
    buf_copy(nick, BUF_LINE, found->text);
    list_free(&names);
    const char *p = idf_property(call);
    if (!*p)
        return by_mask ? lists_number(call, count) : lists_text(call, nick);
    if (lists_prop_is(p, "nick"))
        return lists_text(call, nick);
    static const struct {
        const char *name;
        intptr_t tag;
    } fields[] = {{"info", 1}, {"email", 2}, {"website", 3}, {"ipaddr", 4}, {"picture", 6}};
    intptr_t tag = -1;
    long long note = 0;
    for (const auto &f : fields)
        if (lists_prop_is(p, f.name))
            tag = f.tag;
    if (tag < 0 && strncasecmp(p, "note", 4) == 0) {
        tag = 5;
        note = p[4] ? (num_is_integer(p + 4) ? idf_read_int(p + 4) : -1) : 1;
    }
    if (tag < 0 || note < 0)
        return lists_text(call, "");
    TextLine *entry = abook_read_file(nick, 1);
    long long notes = 0;
    const char *value = "";
    for (TextLine *t = entry; t; t = t->next) {
        if (t->tag != tag)
            continue;
        if (tag != 5) {
            value = t->text ? t->text : "";
            break;
        }
        if (++notes == note) {
            value = t->text ? t->text : "";
            break;
        }
    }
    if (tag == 5 && note == 0) {
        list_free(&entry);
        return lists_number(call, notes);
    }
    buf_copy(call->value, BUF_LINE, value);
    list_free(&entry);
    return idf_done(call);
}

int idf_highlight(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    const char *arg = idf_arg_text(call, 0);
    if (!*arg)
        return lists_text(call, "");
    HighlightEntry *found = nullptr;
    if (num_is_integer(arg)) {
        long long n = lists_n(arg), count = 0;
        for (HighlightEntry *h = highlight_list; h && !found; h = h->next)
            if (++count == n)
                found = h;
        if (n <= 0)
            return lists_number(call, count);
    } else {
        found = highlight_match_line(call->window, arg, 1);
    }
    if (!found)
        return lists_text(call, "");
    const char *p = idf_property(call);
    if (!*p || lists_prop_is(p, "text")) {
        char *v = call->value;
        v[0] = 0;
        for (TextLine *t = found->words; t; t = t->next) {
            if (t != found->words)
                buf_append(v, BUF_LINE, ",");
            buf_append(v, BUF_LINE, t->text ? t->text : "");
        }
        return idf_done(call);
    }
    if (lists_prop_is(p, "color") || lists_prop_is(p, "colour"))
        return lists_number(call, colour_resolve(found->colour ? (uint32_t)(found->colour - 1)
                                                               : colour_ref(COLOUR_NORMAL)));
    if (lists_prop_is(p, "sound"))
        return lists_text(call, found->sound_file);
    if (lists_prop_is(p, "flash"))
        return lists_number(call, found->flash ? found->flash_count : 0);
    if (lists_prop_is(p, "message"))
        return lists_text(call, found->message);
    if (lists_prop_is(p, "nicks"))
        return lists_bool(call, found->nicks);
    if (lists_prop_is(p, "cs"))
        return lists_bool(call, found->case_sensitive);
    if (lists_prop_is(p, "regex"))
        return lists_bool(call, found->regex);
    if (lists_prop_is(p, "tip"))
        return lists_number(call, found->tip ? found->tip_delay : 0);
    return lists_text(call, "");
}

int idf_snotify(IdfCall *call)
{
    char *v = call->value;
    v[0] = 0;
    Window *w = win_find_by_kind(WIN_KIND_NOTIFY, nullptr);
    if (!w || !w->listHwnd || !filter_controls.count || !filter_controls.selected || !filter_controls.get)
        return IDF_VALUE;
    int items = filter_controls.count(w->listHwnd, FILTER_CTL_LIST);
    for (int i = 0; i < items; i++) {
        if (!filter_controls.selected(w->listHwnd, i))
            continue;
        ServerConnection *owner = nullptr;
        if (notify_entry_of_row(i, &owner) && owner == lists_conn(call) &&
            filter_controls.get(w->listHwnd, FILTER_CTL_LIST, i, v))
            v[strcspn(v, " ")] = 0;
        else
            v[0] = 0;
        break;
    }
    return IDF_VALUE;
}

// The page the web browser shows: its answer starts with the quoted address and "\",\"".
int idf_url_bare(IdfCall *call)
{
    char reply[BUF_LINE];
    reply[0] = 0;
    call->value[0] = 0;
    // Nothing held here is used after the wait, during which messages and scripts run.
    if (!dde_browser_request("WWW_GetWindowInfo", "0xFFFFFFFF", reply, 3, 1000) || reply[0] != '"')
        return IDF_VALUE;
    const char *end = strstr(reply + 1, "\",\"");
    if (end)
        buf_copy(call->value, (int)(end - reply), reply + 1);
    return IDF_VALUE;
}
