// The mover's system record is the program's (the start-up wiring installs it).
#include "core/seam.h"
#include "media/vstore.h"

const VstoreSeam *vstore_system_seam()
{
    return seam_installed<VstoreSeam>();
}
