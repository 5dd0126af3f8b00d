// The native build has no options dialog to show the ident switch in.
#ifndef _WIN32

#include "dialogs/services.h"

void options_show_ident_off() {}

#endif
