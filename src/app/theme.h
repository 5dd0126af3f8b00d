// Visual styles.
#pragma once

#include "core/wintypes.h"

// 1 when visual styles are active and, when a window is given, it has a theme.
int theme_is_active(HWND window);
