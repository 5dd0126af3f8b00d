// The native build has no fonts to change.
#ifndef _WIN32

#include "script/commands.h"

int cmd_font_entry(CommandContext *cmd)
{
    return cmd_not_available(cmd);
}

#endif
