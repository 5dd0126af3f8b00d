// The engine's seam: the record in force. The system's record is the program's (its services
// reach the windows, events and commands above the engine); the start-up wiring installs it.
#include "irc/engine.h"

#include "core/seam.h"

void irc_set_seam(const IrcSeam *seam)
{
    seam_put(seam);
}

const IrcSeam *irc_system_seam()
{
    return seam_installed<IrcSeam>();
}

const IrcSeam *irc_seam()
{
    return &seam_in_force(irc_system_seam);
}
