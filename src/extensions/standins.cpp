// Stand-ins for the script extensions' services: each answers the neutral value its
// callers accept and notes its call.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/standin.h"
#include "extensions/services.h"

void com_on_call_done(ScriptComObject *object)
{
    standin_called("com_on_call_done");
}

