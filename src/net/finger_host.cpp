// The native build has no windows to bring back and no dialog to show.
#ifndef _WIN32

#include "net/services.h"

void finger_window_restore() {}

void finger_dialog_open(int) {}

#endif
