// Stand-ins for the script extensions' services: each answers the neutral value its
// callers accept and notes its call.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/standin.h"
#include "extensions/services.h"

int dll_loaded_count = 0;

void com_free_all()
{
    standin_called("com_free_all");
}

void com_on_call_done(ScriptComObject *object)
{
    standin_called("com_on_call_done");
}

void dll_free_parked()
{
    standin_called("dll_free_parked");
}

void dll_idle_tick(int mode)
{
    standin_called("dll_idle_tick");
}

void dll_on_thread_done(ScriptDll *dll)
{
    standin_called("dll_on_thread_done");
}
