// The native build has no folder notifications and shows no dialogs: no watcher starts and no
// reload is agreed to.
#ifndef _WIN32

#include "events/scriptwatch.h"

namespace {

int swh_start(TextLine *)
{
    return 0;
}

void swh_stop() {}

int swh_ask(ScriptFile *)
{
    return 0;
}

const ScriptWatchSeam swh_system = {swh_start, swh_stop, swh_ask};

}  // namespace

const ScriptWatchSeam *scriptwatch_system_seam()
{
    return &swh_system;
}

#endif
