// The frame's message table: a handler per id, indexed directly, since every socket notice of
// every connection and transfer passes through it.
#include "core/msgroute.h"

namespace {

// Slot i belongs to id 0x8000 + i, and a null slot means that no handler holds it.
MsgRouteHandler msgroute_handlers[MSG_ROUTE_COUNT];
// Stays 0 until a registration is turned away.
UINT msgroute_refused = 0;

int msgroute_index(UINT message)
{
    // Ids 0x8000 to 0x80FF pass and give slots 0 to 255; 0x8100 would give 256 and is turned away.
    if (message < MSG_ROUTE_FIRST || message - MSG_ROUTE_FIRST >= MSG_ROUTE_COUNT)
        return -1;
    return (int)(message - MSG_ROUTE_FIRST);
}

}  // namespace

int msgroute_register(UINT message, MsgRouteHandler handler)
{
    int i = msgroute_index(message);
    // The same handler again passes, so the wiring may repeat itself; a different one must wait
    // until the slot is unregistered.
    if (i < 0 || !handler || (msgroute_handlers[i] && msgroute_handlers[i] != handler)) {
        // Later refusals don't overwrite the first.
        if (!msgroute_refused)
            msgroute_refused = message;
        return 0;
    }
    msgroute_handlers[i] = handler;
    return 1;
}

MsgRouteHandler msgroute_find(UINT message)
{
    int i = msgroute_index(message);
    return i < 0 ? nullptr : msgroute_handlers[i];
}

int msgroute_unregister(UINT message)
{
    int i = msgroute_index(message);
    if (i < 0 || !msgroute_handlers[i])
        return 0;
    msgroute_handlers[i] = nullptr;
    return 1;
}

int msgroute_count()
{
    int n = 0;
    for (MsgRouteHandler h : msgroute_handlers)
        if (h)
            n++;
    return n;
}

void msgroute_clear()
{
    for (MsgRouteHandler &h : msgroute_handlers)
        h = nullptr;
    msgroute_refused = 0;
}

UINT msgroute_first_refused()
{
    return msgroute_refused;
}

void msgroute_clear_refused()
{
    msgroute_refused = 0;
}
