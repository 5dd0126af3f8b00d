// The ids held by the records of the parts above core, found through the owners that the
// start-up wiring registers: connections, their notify entries and timers, and DCC sends.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/ids.h"
#include "irc/services.h"
#include "net/services.h"

TEST(IdOwners, RecordsOfTheWiredOwnersHoldTheirIds)
{
    id_set_in_use_probes(nullptr, nullptr);
    int saved_last = id_last, saved_timer = timer_id_next;
    timer_id_next = 0;
    // A connection with a notify entry, and a DCC send, hold ids 5, 6 and 7.
    ServerConnection *conn = (ServerConnection *)calloc(1, sizeof(ServerConnection));
    NotifyEntry *entry = (NotifyEntry *)calloc(1, sizeof(NotifyEntry));
    DccSend *send = (DccSend *)calloc(1, sizeof(DccSend));
    conn->id = 5;
    conn->notify_list = entry;
    entry->id = 6;
    send->id = 7;
    conn->timer_id = 200;
    ServerConnection *saved_conns = conn_list;
    DccSend *saved_sends = dcc_sends;
    conn_list = conn;
    dcc_sends = send;
    id_last = 4;
    EXPECT_EQ(id_alloc(), 8);
    EXPECT_EQ(id_alloc_from_200(), 201);  // the connection's own timer holds 200
    conn_list = saved_conns;
    dcc_sends = saved_sends;
    id_last = saved_last;
    timer_id_next = saved_timer;
    free(send);
    free(entry);
    free(conn);
}
