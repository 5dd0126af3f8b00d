// Stand-ins for the services of DCC and the network transports: each answers the neutral
// value its callers accept and notes its call.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/standin.h"
#include "core/text.h"
#include "net/dccchat.h"
#include "net/proxy.h"
#include "net/services.h"

void dcc_server_close(int keep_listener)
{
    standin_called("dcc_server_close");
}

void dcc_server_listen()
{
    standin_note("dcc_server_listen", "");
}

void dcc_server_on_accept()
{
    standin_called("dcc_server_on_accept");
}

void dcc_server_on_read(LPARAM event)
{
    standin_called("dcc_server_on_read");
}

