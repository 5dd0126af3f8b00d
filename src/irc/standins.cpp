// Stand-ins for the IRC engine's services: each answers the neutral value its callers
// accept and notes its call. The connection list is real enough for start-up to create the
// first connection and for holders of connection pointers to check them.
#include <cstdlib>
#include <cstring>

#include <cstdio>

#include "core/trace.h"
#include "irc/engine.h"









































