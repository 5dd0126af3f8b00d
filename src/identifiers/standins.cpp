// Stand-ins for the identifier evaluator's services: each answers the neutral value its
// callers accept and notes its call.
#include "core/standin.h"
#include "identifiers/services.h"

