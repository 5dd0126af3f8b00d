// The native build has no child windows to bring forward.
#ifndef _WIN32

#include "core/wintypes.h"

void chancmd_bring_forward_system(HWND, int) {}

#endif
