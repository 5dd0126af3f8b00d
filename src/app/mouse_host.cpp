// The native build's frame has no picture windows to track and no list boxes to click.
#ifndef _WIN32

#include "app/services.h"

void custom_check_mouse_leave() {}

void win_listbox_rclick_select(HWND listbox) {}

#endif
