// Stand-ins for services of parts not built yet that the engine helpers call: each notes
// its call and answers the neutral value.
#include <cstdio>

#include "core/trace.h"
#include "irc/helpers.h"

int ctcp_reply_dialog_update(ServerLine *, const char *)
{
    trace_call("ctcp_reply_dialog_update");
    return 0;
}

