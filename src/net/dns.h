// The name-lookup queue: one lookup runs at a time, the others wait in order; every
// request hears back through the answer message, also one that could not be started.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/textline.h"
#include "core/wintypes.h"

struct ServerConnection;

constexpr UINT MSG_DNS_ANSWER = 0x800B;
constexpr int DNS_HOST_ENTRY_SIZE = 1024;

struct DnsRequest {
    char owner_name[BUF_NAME];  // the nick or socket name the lookup is for
    char text[BUF_NAME];        // the host name or dotted address to resolve
    char result[BUF_NAME];      // an address for a name, a name for an address; empty on failure
    int report;                 // print progress and result
    int kind;                   // where the answer goes
    HWND owner;
    HANDLE task;                // the running lookup or a pseudo-handle; null while waiting
    uint32_t address;           // network order, for a reverse lookup
    char host_entry[DNS_HOST_ENTRY_SIZE];
    int answered;               // its answer arrived: the system writes no more into host_entry
    ServerConnection *connection;
    DnsRequest *next;
};

extern DnsRequest *dns_queue;
// The addresses of the answer being handled, in their shuffled order; empty otherwise.
extern TextLine *dns_result_list;

int dns_lookup_start(HWND owner, const char *owner_name, const char *text, int report, int kind);
DnsRequest *dns_create();
void dns_cancel(DnsRequest *request);
// Cancels every request but the running head.
void dns_cancel_waiting();
int dns_request_is_valid(const void *pointer);
void dns_assign_pseudo_handle(DnsRequest *request);
int dns_start_next(DnsRequest *request);
void dns_on_result(LPARAM status, HANDLE task);
void dns_cancel_all();
// Requests cancelled while the system's lookup ran, kept until its answer comes (the system
// may still write the answer into them); the oldest go once there are many. Newest first.
extern DnsRequest *dns_cancelled;
constexpr int DNS_CANCELLED_KEPT = 32;
// Frees them all: only once no lookup can answer any more (sockets stopped, or fake lookups).
void dns_free_cancelled();
int dns_request_queued(int kind);
// Kinds 2 and 3: 1 when a DCC record already shows a resolved name for the address.
int dns_retitle_from_resolved(const char *text, int kind);
