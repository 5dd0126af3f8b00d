// The native build has no dialog windows: /dialog is not available there.
#ifndef _WIN32

#include "extensions/sdialog.h"
#include "script/commands.h"

int sdialog_create_window(ScriptDialog *)
{
    return 0;
}

int cmd_dialog(CommandContext *cmd)
{
    return cmd_not_available(cmd);
}

#endif
