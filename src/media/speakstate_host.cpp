// The speech settings' system values on the build host: US English.
#ifndef _WIN32

#include "media/speechtext.h"

int agent_system_lang() { return 1033; }

#endif
