// The speech-character commands (/gload ... /gqreq).
#include <strings.h>

#include "core/resstr.h"
#include "core/text.h"
#include "display/colour.h"
#include "display/print.h"
#include "media/agent.h"
#include "script/commands.h"
#include "script/msgcmds.h"
#include "script/services.h"

namespace {

enum { AGENT_CMD_QUEUE = 12, STR_AGENT_QUEUE_ON = 135, STR_AGENT_QUEUE_OFF = 136 };

} // namespace

int cmd_agent(CommandContext *cmd)
{
    if (cmd->selector != AGENT_CMD_QUEUE)
        return cmd_not_available(cmd);
    // Other words leave the switch as it is; the state is said either way.
    const char *word = cmd->words[1];
    if (word && !strcasecmp(word, "on"))
        agent_queue_requests = 1;
    else if (word && !strcasecmp(word, "off"))
        agent_queue_requests = 0;
    if (cmd->show) {
        char text[BUF_LINE];
        res_string(agent_queue_requests ? STR_AGENT_QUEUE_ON : STR_AGENT_QUEUE_OFF, text);
        script_print(cmd->window, text, colour_ref(COLOUR_INFO));
    }
    return 1;
}
