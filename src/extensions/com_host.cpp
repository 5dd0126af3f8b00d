// The native build has no COM library: no object opens, so there is never one to call or close.
#ifndef _WIN32

#include "core/lock.h"
#include "extensions/com.h"
#include "extensions/services.h"
#include "identifiers/builtins.h"
#include "identifiers/handler.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"

namespace {
// The same lock bit as in the Windows build, so a locked script gets the same error on both.
constexpr int LOCK_NO_COM = 0x200;
}

void com_free_all() {}
void com_on_call_done(ScriptComObject *) {}

int cmd_comopen(CommandContext *cmd)
{
    if (lock_flags & LOCK_NO_COM)
        return script_report_command_error(nullptr, "comopen", nullptr, 11);
    if (!cmd->words[1] || !cmd->words[2])
        return script_report_command_error(nullptr, "comopen", nullptr, 0);
    // A well-formed open counts as a failed one: the command itself succeeds and the script goes
    // on, with the failure in com_last_error.
    com_last_error = 1;
    return 1;
}

int cmd_comclose(CommandContext *)
{
    // Without the lock, any close gets the same error, as no object can exist to be named.
    return script_report_command_error(nullptr, "comclose", nullptr, lock_flags & LOCK_NO_COM ? 11 : 0);
}

int cmd_comreg(CommandContext *)
{
    return script_report_command_error(nullptr, "comreg", nullptr, lock_flags & LOCK_NO_COM ? 11 : 3);
}

int idf_com(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 99, &answer))
        return answer;
    if (lock_flags & LOCK_NO_COM)
        return idf_fail(call, IDF_ERR_LOCKED);
    const char *a = idf_arg_text(call, 0);
    // A single number that comes down to 0, such as "0" or "-5", asks for the object count, which
    // is 0 here. Any other question concerns an object that cannot exist and is answered with
    // empty text.
    if (idf_arg_count(call) == 1 && num_is_number(a) && com_object_number(idf_read_int(a)) == 0)
        return idf_answer(call, "0");
    return idf_answer(call, "");
}

int idf_comcall(IdfCall *call)
{
    // With no object to call, a worker would have nothing to do, so both identifiers answer alike.
    return idf_com(call);
}

int idf_comval(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 2, 3, &answer))
        return answer;
    if (lock_flags & LOCK_NO_COM)
        return idf_fail(call, IDF_ERR_LOCKED);
    return idf_answer(call, "");
}

#endif
