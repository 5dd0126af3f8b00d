// Stand-ins for the handlers of server commands and numeric replies: each notes the line
// it was given (as received) and does nothing else.
#include "core/standin.h"
#include "irc/engine.h"

#define QUIB_HANDLER_STANDIN(name) \
    void name(ServerLine *line) { standin_note(#name, line ? line->raw : ""); }

QUIB_HANDLER_STANDIN(irc_on_notice)
QUIB_HANDLER_STANDIN(irc_on_privmsg)
QUIB_HANDLER_STANDIN(irc_on_join)
QUIB_HANDLER_STANDIN(irc_on_part)
QUIB_HANDLER_STANDIN(irc_on_kick)
QUIB_HANDLER_STANDIN(irc_on_quit)
QUIB_HANDLER_STANDIN(irc_on_nick)
QUIB_HANDLER_STANDIN(irc_on_mode)
QUIB_HANDLER_STANDIN(irc_on_wallops)
