// The native build has no list boxes to empty.
#ifndef _WIN32

#include "core/wintypes.h"

void msg_clear_list_box_system(HWND) {}

#endif
