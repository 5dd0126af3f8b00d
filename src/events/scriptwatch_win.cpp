// The watcher's system record is the program's (the start-up wiring installs it).
#include "core/seam.h"
#include "events/scriptwatch.h"

const ScriptWatchSeam *scriptwatch_system_seam()
{
    return seam_installed<ScriptWatchSeam>();
}
