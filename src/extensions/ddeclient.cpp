/*
 * Sends DDE transactions to other programs through a replaceable table of library functions and
 * keeps one conversation open for reuse. A transaction reuses or replaces that conversation, then
 * sends by kind; a busy counter is up meanwhile. Queued requests are joined into one text, split
 * again when their turn comes and sent through the same path, one per run of the queue. The
 * frame's timer spaces the runs and is stopped once the queue is empty. Browser requests try a
 * configured service first, then names guessed from the program's path.
 */
#include "extensions/ddeclient.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/options.h"
#include "core/text.h"
#include "core/textline.h"
#include "extensions/services.h"
#include "media/services.h"
#include "app/tick.h"


void *dde_client_conv;
char dde_client_service[257];
char dde_client_topic[257];
int dde_client_busy;
TextLine *dde_queue;
int dde_queue_timer_on;

namespace {

const DdeClientSeam *dde_client_seam_now = &dde_client_system_seam;

constexpr int DDE_IDLE_SECONDS = 30;
constexpr size_t DDE_ANSWER_LIMIT = 4150;
// Must match the separators in the format string of dde_queue_request, or queued texts could not
// be split again.
const char DDE_QUEUE_SEPARATOR[] = " \r ";

const DdeClientSeam *ddeclient_seam()
{
    return dde_client_seam_now;
}

// Uses the cached conversation when it has the service and topic, else starts a new one.
void *ddeclient_conversation(const char *service, const char *topic)
{
    // Names are compared without regard to case. The handle is tested first, because a failed
    // connect leaves the names filled in with a null conversation.
    if (dde_client_conv && !strcasecmp(dde_client_service, service) && !strcasecmp(dde_client_topic, topic))
        return dde_client_conv;
    if (dde_client_conv) {
        ddeclient_seam()->disconnect(dde_client_conv);
        dde_client_conv = nullptr;
    }
    buf_copy(dde_client_service, service);
    buf_copy(dde_client_topic, topic);
    dde_client_conv = ddeclient_seam()->connect(dde_client_service, dde_client_topic);
    return dde_client_conv;
}

int ddeclient_send(void *conv, const char *item, char *data, int kind, int timeout_ms)
{
    const char *text = data ? data : "";
    switch (kind) {
    case DDE_EXECUTE:
        return ddeclient_seam()->execute(conv, text, strlen(text) + 1);
    case DDE_POKE: {
        // Item names with backslashes would read as paths on some servers.
        char name[BUF_LINE];
        buf_copy(name, item);
        // Changes the local copy only: page\one is sent as page/one.
        for (char *p = name; *p; ++p)
            if (*p == '\\')
                *p = '/';
        return ddeclient_seam()->poke(conv, name, text, strlen(text) + 1);
    }
    case DDE_REQUEST:
        // With a timeout of 0 the seam returns 0 for a request that was sent, so success does not
        // mean an answer came.
        return ddeclient_seam()->request(conv, item, nullptr, 0, timeout_ms) >= 0;
    case DDE_REQUEST_INTO: {
        data[0] = 0;
        char answer[DDE_ANSWER_LIMIT + 1];
        const long size = ddeclient_seam()->request(conv, item, answer, DDE_ANSWER_LIMIT, timeout_ms);
        if (size < 0)
            return 0;
        // An empty or oversized answer still counts as success, with $error as its text; only a
        // missing answer returns 0. data must therefore have room for BUF_LINE bytes.
        if (size == 0 || (size_t)size > DDE_ANSWER_LIMIT) {
            buf_copy(data, BUF_LINE, "$error");
            return 1;
        }
        memcpy(data, answer, (size_t)size);
        // The server's bytes need not end in a zero, so one is added here.
        data[size] = 0;
        return 1;
    }
    default:
        return 0;
    }
}

// Splits a queue node's text at the first three separators: 0 when it has fewer parts.
int ddeclient_split(char *text, char *parts[4])
{
    // Cuts the text in place, so the parts live only as long as it does. Separators after the
    // third stay in the last part: in "a \r b \r c \r d \r e" the data is "d \r e".
    parts[0] = text;
    for (int k = 1; k < 4; ++k) {
        char *at = strstr(parts[k - 1], DDE_QUEUE_SEPARATOR);
        if (!at)
            return 0;
        *at = 0;
        parts[k] = at + strlen(DDE_QUEUE_SEPARATOR);
    }
    return 1;
}

}  // namespace

void dde_client_set_seam(const DdeClientSeam *s)
{
    dde_client_seam_now = s ? s : &dde_client_system_seam;
}

void dde_client_free_strings()
{
    ddeclient_seam()->free_strings();
}

int dde_client_transaction(const char *service, const char *topic, const char *item, char *data, int kind,
                           int timeout_ms)
{
    if (kind == DDE_REQUEST_INTO && !data)
        return 0;
    if (kind == DDE_REQUEST_INTO)
        data[0] = 0;
    // Raised before connecting, since that can already let other code run, and the queue must not
    // start a second transaction meanwhile. The idle countdown is cleared for the same time and
    // starts again once there is a conversation.
    ++dde_client_busy;
    dde_client_idle_countdown = 0;
    dde_client_free_strings();
    int result = 0;
    void *conv = ddeclient_conversation(service ? service : "", topic ? topic : "");
    if (conv) {
        dde_client_idle_countdown = DDE_IDLE_SECONDS;
        result = ddeclient_send(conv, item ? item : "", data, kind, timeout_ms);
    }
    if (dde_client_busy > 0)
        --dde_client_busy;
    return result;
}

void dde_client_disconnect()
{
    dde_client_idle_countdown = 0;
    dde_client_free_strings();
    if (dde_client_conv)
        ddeclient_seam()->disconnect(dde_client_conv);
    dde_client_conv = nullptr;
    dde_client_service[0] = dde_client_topic[0] = 0;
}

void dde_client_forget(void *conv)
{
    // The system reports the end of server conversations here too, so any handle other than the
    // cached one is ignored.
    if (!conv || conv != dde_client_conv)
        return;
    dde_client_idle_countdown = 0;
    dde_client_conv = nullptr;
    dde_client_service[0] = dde_client_topic[0] = 0;
}

int dde_service_answers(const char *service, const char *topic)
{
    // Probes with a conversation of its own and closes it at once, leaving the cached one alone.
    void *conv = ddeclient_seam()->connect(service, topic ? topic : "*");
    if (!conv)
        return 0;
    ddeclient_seam()->disconnect(conv);
    return 1;
}

int dde_queue_request(const char *service, const char *topic, const char *item, const char *data, int kind)
{
    char text[BUF_LINE];
    snprintf(text, sizeof text, "%s \r %s \r %s \r %s", service, topic, item, data);
    buf_truncate(text, TEXTLINE_MAX);
    TextLine *head = list_append(dde_queue, text, kind);
    if (!head)
        return 0;
    dde_queue = head;
    // With no timer running the request goes out at once; otherwise it waits for a tick, which
    // keeps the interval between requests.
    if (!dde_queue_timer_on)
        dde_process_queue();
    return 1;
}

void dde_process_queue()
{
    const int period = option_get(OPT_DDE_QUEUE_INTERVAL);
    // Nothing is taken off the queue during a transaction; the timer is started so that waiting
    // requests get another run.
    if (dde_client_busy > 0) {
        if (dde_queue && !dde_queue_timer_on) {
            ddeclient_seam()->queue_timer(period);
            dde_queue_timer_on = 1;
        }
        return;
    }
    if (dde_queue) {
        // The node is unlinked before it is sent, so code that reaches the queue during the
        // transaction cannot send it again.
        TextLine *node = dde_queue;
        dde_queue = node->next;
        if (dde_queue)
            dde_queue->prev = nullptr;
        node->next = nullptr;
        char *parts[4];
        if (ddeclient_split(node->text, parts)) {
            // A copy of full line size, because a DDE_REQUEST_INTO writes its answer here and the
            // node's text may be shorter.
            char data[BUF_LINE];
            buf_copy(data, parts[3]);
            // The result is not looked at: a failed request is dropped, not tried again.
            dde_client_transaction(parts[0], parts[1], parts[2], data, (int)node->tag, 0);
        }
        list_free(&node);
    }
    // The timer starts even when the queue is now empty, so a request that follows closely has to
    // wait. With A and B queued in quick succession, A goes at once and starts the timer; the
    // first tick sends B, finds the queue empty and stops it.
    if (!dde_queue_timer_on) {
        ddeclient_seam()->queue_timer(period);
        dde_queue_timer_on = 1;
    } else if (!dde_queue) {
        ddeclient_seam()->queue_timer(0);
        dde_queue_timer_on = 0;
    }
}

void dde_client_shutdown()
{
    list_free(&dde_queue);
    if (dde_queue_timer_on)
        ddeclient_seam()->queue_timer(0);
    dde_queue_timer_on = 0;
    dde_client_disconnect();
}

// The whole path is searched, folders included, and the first match wins. Entries of names past
// the returned count are not set.
int dde_browser_services(const char *program, const char *names[2])
{
    char lower[BUF_PATH];
    buf_copy(lower, program ? program : "");
    for (char *p = lower; *p; ++p)
        if (*p >= 'A' && *p <= 'Z')
            *p = (char)(*p - 'A' + 'a');
    if (strstr(lower, "iexplore")) {
        names[0] = "IEXPLORE";
        return 1;
    }
    if (strstr(lower, "netscape") || strstr(lower, "netscp")) {
        names[0] = "MOZILLA";
        names[1] = "NETSCAPE";
        return 2;
    }
    if (strstr(lower, "opera")) {
        names[0] = "OPERA";
        return 1;
    }
    if (strstr(lower, "firefox")) {
        names[0] = "FIREFOX";
        return 1;
    }
    return 0;
}

// Stops at the first service that succeeds. Each try with another service replaces the cached
// conversation, so the one that worked stays open for the next request.
int dde_browser_request(const char *topic, const char *item, char *data, int kind, int timeout_ms)
{
    if (!shell_browser_path[0])
        shell_find_browser();
    if (shell_browser_dde[0] && dde_client_transaction(shell_browser_dde, topic, item, data, kind, timeout_ms))
        return 1;
    const char *names[2];
    const int count = dde_browser_services(shell_browser_path, names);
    for (int k = 0; k < count; ++k)
        if (dde_client_transaction(names[k], topic, item, data, kind, timeout_ms))
            return 1;
    return 0;
}
