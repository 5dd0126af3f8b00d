// The native build has no message boxes.
#ifndef _WIN32

#include "script/errors.h"

void script_error_box_system(const char *text)
{
}

#endif
