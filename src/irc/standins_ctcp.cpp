// Stand-in for the parsers of DCC offers received over CTCP: notes the request it was given.
#include "core/standin.h"
#include "irc/ctcp.h"

void dcc_on_ctcp_offer(ServerLine *line)
{
    standin_note("dcc_on_ctcp_offer", line && line->words[3] ? line->words[3] : "");
}
