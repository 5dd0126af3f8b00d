// The owners of object ids and timer ids, walked by the id allocator: each subsystem's
// list of records that hold an id.
#include "events/services.h"
#include "extensions/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "net/services.h"
#include "shell/services.h"

// Notify entries hang off their connection and draw on the same ids, so both are compared: an id
// held only by a notify entry is still taken.
int conn_id_in_use(int id)
{
    for (ServerConnection *c = conn_list; c; c = c->next) {
        if (c->id == id) return 1;
        for (NotifyEntry *n = c->notify_list; n; n = n->next)
            if (n->id == id) return 1;
    }
    return 0;
}

int conn_timer_id_in_use(int id)
{
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (c->timer_id == id) return 1;
    return 0;
}

// Play requests are queued per connection, so every connection's queue is walked before the id
// counts as free.
int play_timer_id_in_use(int id)
{
    for (ServerConnection *c = conn_list; c; c = c->next)
        for (PlayRequest *p = c->play_queue; p; p = p->next)
            if (p->timer_id == id) return 1;
    return 0;
}

// Chats, gets and sends sit in separate lists but share one id space, so an id is free here only
// when all three lack it.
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

int ssock_id_in_use(int id)
{
    for (ScriptSocket *s = script_sockets; s; s = s->next)
        if (s->id == id) return 1;
    return 0;
}

// Answers for timer ids: it compares timer_id, where the socket and script file probes compare id.
int stimer_id_in_use(int id)
{
    for (ScriptTimer *t = script_timers; t; t = t->next)
        if (t->timer_id == id) return 1;
    return 0;
}

int scriptfile_id_in_use(int id)
{
    // The array copies the list heads as they are at this call, so it must be built anew each
    // time.
    ScriptFile *lists[] = {alias_files, popup_files, remote_files};
    for (ScriptFile *head : lists)
        for (ScriptFile *f = head; f; f = f->next)
            if (f->id == id) return 1;
    return 0;
}

int win_id_in_use(int id)
{
    for (Window *w = win_list; w; w = w->next)
        if (w->id == id) return 1;
    return 0;
}
