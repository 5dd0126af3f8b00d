// The name-lookup queue. One lookup runs at a time, at the head; the others wait in order.
// A request whose lookup cannot be started gets a pseudo-handle and an answer message of
// its own, so every owner hears back through the same path, in queue order. Answers that
// match no queued request are stale and ignored.
#include "net/dns.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/random.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sort.h"
#include "display/colour.h"
#include "events/scripts.h"
#include "events/services.h"
#include "extensions/services.h"
#include "irc/conn_settings.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "net/netseam.h"
#include "net/services.h"
#include "script/services.h"

DnsRequest *dns_queue = nullptr;
TextLine *dns_result_list = nullptr;
DnsRequest *dns_cancelled = nullptr;

namespace {

// Pseudo-handles count down from the top of the address space, where no lookup task lives.
HANDLE dns_pseudo(uintptr_t n)
{
    return (HANDLE)(~(uintptr_t)0 - n);
}

int dns_is_pseudo(HANDLE task)
{
    return (uintptr_t)task >= ~(uintptr_t)0 - 0xffff;
}

int dns_is_dotted(const char *text)
{
    uint32_t ip;
    return net_parse_ip(text, &ip);
}

int dns_queue_length()
{
    int n = 0;
    for (DnsRequest *r = dns_queue; r; r = r->next)
        n++;
    return n;
}

int dns_quiet_kind(int kind)
{
    return kind == 5 || kind == 51 || kind == 52;
}

// Whether the answer still has someone to go to. Script sockets wait on their own, whatever
// became of the connection they were opened from.
int dns_owner_alive(const DnsRequest *r)
{
    return r->kind == 4 || conn_is_valid(r->connection);
}

void dns_print(DnsRequest *r, const char *text, int colour)
{
    if (conn_is_valid(r->connection))
        net_seam().print_line(r->connection->status_window, text, colour_ref(colour));
}

// Message id with the text, and the number waiting appended when others are queued.
void dns_print_progress(DnsRequest *r, int id)
{
    char text[BUF_LINE], more[BUF_NAME];
    snprintf(text, sizeof text, res_string(id, nullptr), r->text);
    int n = dns_queue_length();
    if (n > 1) {
        snprintf(more, sizeof more, res_string(2003, nullptr), n - 1);
        buf_append(text, more);
    }
    dns_print(r, text, COLOUR_OTHER);
}

void dns_unlink(DnsRequest *request)
{
    for (DnsRequest **p = &dns_queue; *p; p = &(*p)->next)
        if (*p == request) {
            *p = request->next;
            return;
        }
}

// Keeps a cancelled request whose lookup may still write into it.
void dns_keep_cancelled(DnsRequest *request)
{
    request->next = dns_cancelled;
    dns_cancelled = request;
    int n = 0;
    for (DnsRequest **p = &dns_cancelled; *p;) {
        if (++n > DNS_CANCELLED_KEPT) {
            // Lookups that old have long ended.
            DnsRequest *old = *p;
            *p = old->next;
            free(old);
            continue;
        }
        p = &(*p)->next;
    }
}

// The answer of a cancelled request frees it: 1 when the task was one of them.
int dns_release_cancelled(HANDLE task)
{
    if (!task)
        return 0;
    for (DnsRequest **p = &dns_cancelled; *p; p = &(*p)->next)
        if ((*p)->task == task) {
            DnsRequest *r = *p;
            *p = r->next;
            free(r);
            return 1;
        }
    return 0;
}

// The request whose lookup the task is; a waiting request (no task) never matches.
DnsRequest *dns_find_task(HANDLE task)
{
    if (!task)
        return nullptr;
    for (DnsRequest *r = dns_queue; r; r = r->next)
        if (r->task == task)
            return r;
    return nullptr;
}

// Fails the request through the answer path: a pseudo-handle and an answer message.
void dns_post_refused(DnsRequest *r)
{
    dns_assign_pseudo_handle(r);
    net_seam().post(MSG_DNS_ANSWER, (WPARAM)r->task, (LPARAM)((uint32_t)NET_CONNREFUSED << 16));
}

// Starts the next waiting lookup; one that cannot start is failed in turn, so a dead head
// never stalls the queue.
void dns_run_next()
{
    DnsRequest *head = dns_queue;
    if (head && !head->task && !dns_start_next(nullptr) && dns_request_is_valid(head) && !head->task)
        dns_post_refused(head);
}

void dns_set_local_address(ServerConnection *c, const char *dotted)
{
    buf_copy(c->local_ip_text, dotted);
    uint32_t ip = 0;
    net_parse_ip(dotted, &ip);
    const unsigned char *b = reinterpret_cast<const unsigned char *>(&ip);
    c->local_ip = (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}

void dns_show_and_save(DnsRequest *r)
{
    if (r->report)
        conn_show_local_host(r->connection);
    if (conn_is_valid(r->connection))
        settings_save_local(r->connection);
}

// The DNS event (kinds 0 and 1) and the result line; a halt skips the line. 0 when the
// request went away while the event ran.
int dns_fire_and_report(DnsRequest *r, int failed)
{
    int halted = 0;
    if (remote_events_on && (r->kind == 0 || r->kind == 1)) {
        EventExtra extra{};
        extra.dns = r;
        net_seam().event_fire(r->connection, nullptr, nullptr, "DNS", 22, 0, &halted, &extra);
        if (!dns_request_is_valid(r))
            return 0;
    }
    if (halted || !r->report || !conn_is_valid(r->connection))
        return 1;
    char text[BUF_LINE];
    if (!failed)
        snprintf(text, sizeof text, res_string(2004, nullptr), r->text, r->result);
    else if (r->kind == 0)
        snprintf(text, sizeof text, res_string(2006, nullptr), r->owner_name);
    else
        snprintf(text, sizeof text, res_string(2005, nullptr), r->text);
    dns_print(r, text, r->kind == 0 && failed ? COLOUR_INFO : COLOUR_OTHER);
    return 1;
}

// Hands the answer (empty on failure) to its owner. 0 when the request went away.
int dns_deliver(DnsRequest *r, int failed)
{
    ServerConnection *c = r->connection;
    switch (r->kind) {
    case 2: case 3: case 7: case 8: case 9: case 10:
        dcc_on_lookup(r->kind, r->owner, r->text, r->result);
        return dns_request_is_valid(r);
    case 4:
        ssock_on_lookup(r->text, r->result);
        return dns_request_is_valid(r);
    case 5:
        if (r->result[0]) {
            if (dns_is_dotted(r->result))
                dns_set_local_address(c, r->result);
            else
                buf_copy(c->local_host, r->result);
        }
        dns_show_and_save(r);
        return dns_request_is_valid(r);
    case 51:
        if (!r->result[0])
            return 1;
        if (!dns_is_dotted(r->result)) {
            c->local_ip = 0;
            c->local_ip_text[0] = 0;
            return 1;
        }
        dns_set_local_address(c, r->result);
        dns_lookup_start(c->status_window, "", r->result, r->report, 52);
        return dns_request_is_valid(r);
    case 52:
        if (r->result[0] && !dns_is_dotted(r->result)) {
            buf_copy(c->local_host, r->result);
            if (char *blank = strchr(c->local_host, ' '))
                *blank = 0;
        } else if (r->result[0]) {
            c->local_host[0] = 0;
        }
        dns_show_and_save(r);
        return dns_request_is_valid(r);
    case 6:
        proxy_open_socket(r->result, nullptr);
        return dns_request_is_valid(r);
    default:
        return dns_fire_and_report(r, failed);
    }
}

// Reads the host entry into the result and the result list: 1, or 0 when it holds nothing.
int dns_take_answer(DnsRequest *r)
{
    static uint32_t addresses[64];
    char name[BUF_LINE];
    int count = net_seam().lookup_result(r->host_entry, name, sizeof name, addresses, 64);
    if (dns_is_dotted(r->text)) {
        if (!name[0])
            return 0;
        buf_copy(r->result, name);
        TextLine *head = list_append(dns_result_list, r->text, 0);
        if (head)
            dns_result_list = head;
        return 1;
    }
    if (count <= 0)
        return 0;
    for (int i = 0; i < count; i++) {
        char dotted[32];
        net_ip_text(addresses[i], dotted, sizeof dotted);
        TextLine *head = list_append(dns_result_list, dotted, (intptr_t)rand_next());
        if (!head)
            break;
        dns_result_list = head;
        head->prev->num1 = i;
    }
    dns_result_list = list_sort_lines(dns_result_list, SORT_TAG_DESC_2, nullptr);
    buf_copy(r->result, dns_result_list && dns_result_list->text ? dns_result_list->text : "");
    return 1;
}

}  // namespace

DnsRequest *dns_create()
{
    DnsRequest *r = (DnsRequest *)calloc(1, sizeof(DnsRequest));
    if (!r)
        return nullptr;
    DnsRequest **tail = &dns_queue;
    while (*tail)
        tail = &(*tail)->next;
    *tail = r;
    return r;
}

int dns_request_is_valid(const void *pointer)
{
    if (!pointer)
        return 0;
    for (DnsRequest *r = dns_queue; r; r = r->next)
        if (r == pointer)
            return 1;
    return 0;
}

void dns_cancel(DnsRequest *request)
{
    if (!dns_request_is_valid(request))
        return;
    const int running = request->task && !dns_is_pseudo(request->task) && !request->answered;
    if (running)
        net_seam().lookup_cancel(request->task);
    dns_unlink(request);
    // A cancel does not always stop the lookup: its buffer stays until the answer comes.
    if (running)
        dns_keep_cancelled(request);
    else
        free(request);
}

void dns_cancel_waiting()
{
    while (dns_queue && dns_queue->next)
        dns_cancel(dns_queue->next);
}

void dns_cancel_all()
{
    while (dns_queue)
        dns_cancel(dns_queue);
    list_free(&dns_result_list);
}

void dns_free_cancelled()
{
    while (DnsRequest *r = dns_cancelled) {
        dns_cancelled = r->next;
        free(r);
    }
}

int dns_request_queued(int kind)
{
    for (DnsRequest *r = dns_queue; r; r = r->next)
        if (r->kind == kind)
            return 1;
    return 0;
}

void dns_assign_pseudo_handle(DnsRequest *request)
{
    for (uintptr_t n = 0;; n++) {
        HANDLE h = dns_pseudo(n);
        if (!dns_find_task(h)) {
            request->task = h;
            return;
        }
    }
}

int dns_start_next(DnsRequest *request)
{
    if (!dns_queue)
        return 0;
    if (request && !dns_owner_alive(request))
        return 0;
    DnsRequest *head = dns_queue;
    if (head->task) {
        if (request && request->report && request != head && !dns_quiet_kind(request->kind))
            dns_print_progress(request, 2002);
        return 1;
    }
    DnsRequest *r = request ? request : head;
    if (r->report && !dns_quiet_kind(r->kind))
        dns_print_progress(r, 2001);
    if (!dns_owner_alive(r))
        return 0;
    const NetSeam &seam = net_seam();
    if (net_parse_ip(r->text, &r->address))
        r->task = seam.lookup_address(MSG_DNS_ANSWER, r->address, r->host_entry, DNS_HOST_ENTRY_SIZE);
    else
        r->task = seam.lookup_name(MSG_DNS_ANSWER, r->text, r->host_entry, DNS_HOST_ENTRY_SIZE);
    return r->task != nullptr;
}

int dns_lookup_start(HWND owner, const char *owner_name, const char *text, int report, int kind)
{
    ServerConnection *c = conn_of_window(owner);
    if (!c || !text)
        return 0;
    if ((kind == 2 || kind == 3) && dns_retitle_from_resolved(text, kind))
        return 1;
    const char *at = strchr(text, '@');
    if (at) {
        text = at + 1;
        if (!*text)
            return 0;
    }
    while (*text == ' ')
        text++;
    if (!*text)
        return 0;
    // An equal request joins one still to answer; one whose answer is being handed out is
    // done with its waiters, and a socket retried from that answer must not fail with it.
    if (kind >= 2 && kind <= 5)
        for (DnsRequest *r = dns_queue; r; r = r->next)
            if (r->kind == kind && !r->answered && strcasecmp(r->text, text) == 0)
                return 2;
    DnsRequest *r = dns_create();
    if (!r)
        return 0;
    buf_copy(r->owner_name, owner_name ? owner_name : "");
    buf_copy(r->text, text);
    r->kind = kind;
    r->report = report;
    r->owner = owner;
    r->connection = c;
    if (kind == 0) {
        r->text[0] = 0;
        dns_assign_pseudo_handle(r);
        dns_on_result((LPARAM)((uint32_t)NET_CONNREFUSED << 16), r->task);
        return 1;
    }
    if (dns_start_next(r))
        return 2;
    if (dns_request_is_valid(r))
        dns_post_refused(r);
    return 0;
}

void dns_on_result(LPARAM status, HANDLE task)
{
    if (dns_release_cancelled(task))
        return;
    DnsRequest *r = dns_find_task(task);
    if (!r)
        return;
    r->answered = 1;
    list_free(&dns_result_list);
    int error = (int)(((uint32_t)status >> 16) & 0xffff);
    if (dns_owner_alive(r)) {
        r->result[0] = 0;
        int failed = error != 0 || !dns_take_answer(r);
        if (failed) {
            r->result[0] = 0;
            list_free(&dns_result_list);
        }
        if (!dns_deliver(r, failed))
            r = nullptr;
    }
    list_free(&dns_result_list);
    // The scripts the answer ran may have cancelled the request or its followers.
    if (r && dns_request_is_valid(r)) {
        dns_unlink(r);
        free(r);
    }
    dns_run_next();
}
