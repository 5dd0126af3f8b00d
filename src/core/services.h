// Services of core parts that other code reaches through this header.
#pragma once

#include <cstdint>

#include "core/timefmt.h"

#include "core/wintypes.h"

// An icon of a file, or of the program's own resources when file is null; size flags 8
// 48 pixels, 4 the system default, 1 alone 16, else 32. Null when there is none.
HICON icon_load(const char *file, int index, int size_flags);
