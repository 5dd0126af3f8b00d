// The native build has no dialog windows: /dialog and /did are not available there.
#ifndef _WIN32

#include <cstdlib>

#include "extensions/sdialog.h"
#include "identifiers/handler.h"
#include "script/commands.h"

int sdialog_create_window(ScriptDialog *)
{
    return 0;
}

void sdialog_runtime_free(ScriptDialog *) {}

int cmd_dialog(CommandContext *cmd)
{
    return cmd_not_available(cmd);
}

int cmd_did(CommandContext *cmd)
{
    return cmd_not_available(cmd);
}

// Without dialogs no dialog name is known.
int idf_did(IdfCall *call)
{
    int r = idf_begin(call, 99);
    return r ? r : idf_fail(call, IDF_ERR_INVALID);
}

// Without dialogs none is open and none can be run.
int idf_dialog(IdfCall *call)
{
    int r = idf_begin(call, 99);
    if (r)
        return r;
    if (idf_arg_count(call) == 1 && text_is_whole(idf_arg_text(call, 0)) && atol(idf_arg_text(call, 0)) < 1)
        return idf_answer_number(call, 0);
    return idf_fail(call, IDF_ERR_INVALID);
}

#endif
