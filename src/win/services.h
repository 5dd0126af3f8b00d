// The window floor, between core and the parts that draw and run: the window records, their
// list and lookups (win/window.h, win/winlookup.h), a window's text buffer (win/linebuf.h),
// the ids of the frame's messages and timers (win/msgids.h), the clipboard, dialog placement
// and the desktop queries (win/desktop.h), and the list-box and dialog-control helpers
// (win/dlghelpers.h). It includes only its own headers, core's and resources'; what it asks
// of a folder above goes through a hook of win/hooks.h that the start-up wiring fills.
// Services of the window floor that other code reaches through this header.
#pragma once

#include "core/wintypes.h"

// An icon of a file, or of the program's own resources when file is null; size flags 8
// 48 pixels, 4 the system default, 1 alone 16, else 32. Null when there is none.
HICON icon_load(const char *file, int index, int size_flags);
