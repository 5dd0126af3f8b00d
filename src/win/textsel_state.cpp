/*
 * Defines two shared selection pointers, null at start, so linebuf_trim exempts no window.
 */
#include "win/textsel_state.h"

Window *textsel_drag_window = nullptr;
void (*textsel_end_observer)() = nullptr;
