// The DCC session and transfer records: their lists, creation, validity tests and the
// closing of an incoming transfer.
#include <cstdlib>

#include "core/ids.h"
#include "core/textline.h"
#include "net/dccdlg.h"
#include "net/dccget.h"
#include "net/dccxfer.h"
#include "net/netseam.h"
#include "net/services.h"

DccChatSession *dcc_chats = nullptr;
DccGet *dcc_gets = nullptr;
DccSend *dcc_sends = nullptr;

namespace {

constexpr uintptr_t DCC_RECORDS_NO_SOCKET = (uintptr_t)-1;

// A zeroed record with an id and no socket, appended at the tail.
template <typename T> T *dcc_records_append(T *&head)
{
    // Zero from id_alloc counts as failure, and the caller then gets null just as it does when
    // memory runs out.
    int id = id_alloc();
    if (!id)
        return nullptr;
    T *r = static_cast<T *>(calloc(1, sizeof(T)));
    if (!r)
        return nullptr;
    r->id = id;
    // The zero that calloc left could pass for a real socket number, so the marker is written
    // explicitly.
    r->socket = DCC_RECORDS_NO_SOCKET;
    // Walking the links instead of the records lets an empty list work without a case of its own:
    // at then still points to head.
    T **at = &head;
    while (*at)
        at = &(*at)->next;
    *at = r;
    return r;
}

// Compares addresses and never reads through record, so a pointer kept across a call that freed
// the record can still be tested. A null record gives 0.
template <typename T> int dcc_records_has(const T *head, const void *record)
{
    for (const T *r = head; r && record; r = r->next)
        if (r == record)
            return 1;
    return 0;
}

template <typename T> void dcc_records_unlink(T *&head, T *record)
{
    for (T **at = &head; *at; at = &(*at)->next)
        if (*at == record) {
            *at = record->next;
            return;
        }
}

}  // namespace

DccChatSession *dcc_chat_create()
{
    return dcc_records_append(dcc_chats);
}

DccGet *dcc_get_create()
{
    DccGet *g = dcc_records_append(dcc_gets);
    // A size of -1 keeps a size not yet set apart from a file of 0 bytes.
    if (g)
        g->size = -1;
    return g;
}

DccSend *dcc_send_create()
{
    DccSend *s = dcc_records_append(dcc_sends);
    if (s)
        s->size = -1;
    return s;
}

int dcc_chat_is_valid(const void *record)
{
    return dcc_records_has(dcc_chats, record);
}

int dcc_get_is_valid(const void *record)
{
    return dcc_records_has(dcc_gets, record);
}

int dcc_send_is_valid(const void *record)
{
    return dcc_records_has(dcc_sends, record);
}

// Chats, gets and sends draw their ids from the same allocator, so an id is free only when none of
// the three lists holds it.
int dcc_id_in_use(int id)
{
    for (DccChatSession *s = dcc_chats; s; s = s->next)
        if (s->id == id) return 1;
    for (DccGet *g = dcc_gets; g; g = g->next)
        if (g->id == id) return 1;
    for (DccSend *s = dcc_sends; s; s = s->next)
        if (s->id == id) return 1;
    return 0;
}

void dcc_chat_close_socket(DccChatSession *chat)
{
    if (!dcc_chat_is_valid(chat) || chat->socket == DCC_RECORDS_NO_SOCKET)
        return;
    net_seam().close((intptr_t)chat->socket);
    chat->socket = DCC_RECORDS_NO_SOCKET;
    chat->local_port = 0;
}

// Closes the transfer's file, its proxy requests and its socket; unless kept, the record
// leaves the list and is freed.
void dcc_get_close(DccGet *get, int keep)
{
    if (!dcc_get_is_valid(get))
        return;
    if (get->file_handle) {
        dcc_file_seam().close(get->file_handle);
        // Cleared because a kept record can be closed again, and its file must not be closed
        // twice.
        get->file_handle = 0;
    }
    if (get->owner_key)
        proxy_cancel_owner(get->owner_key);
    // Cancelling the proxy request runs code outside this function, so the record is looked up
    // again before its socket is touched.
    if (!dcc_get_is_valid(get))
        return;
    if (get->socket != DCC_RECORDS_NO_SOCKET) {
        net_seam().close((intptr_t)get->socket);
        get->socket = DCC_RECORDS_NO_SOCKET;
        get->local_port = 0;
    }
    get->state = 0;
    if (keep)
        return;
    // The pointer to the transfer being asked about must not outlive the record.
    if (dcc_get_asking == get)
        dcc_get_asking = nullptr;
    dcc_records_unlink(dcc_gets, get);
    free(get);
}

// Every session and transfer record is unlinked and freed, their sockets closed.
void dcc_records_free_all()
{
    while (DccChatSession *c = dcc_chats) {
        // The socket closes while the record is still listed, because dcc_chat_close_socket
        // ignores a record it can't find.
        dcc_chat_close_socket(c);
        list_free(&c->send_queue);
        dcc_chats = c->next;
        free(c);
    }
    while (dcc_gets)
        dcc_get_close(dcc_gets, 0);
    dcc_get_answers_reset();
    while (DccSend *s = dcc_sends) {
        if (s->socket != DCC_RECORDS_NO_SOCKET)
            net_seam().close((intptr_t)s->socket);
        dcc_sends = s->next;
        free(s->ahead);
        free(s);
    }
}
