// A window's text buffer: lines go in at its end or in their sorted place, and the buffer is
// trimmed from the top to the size the options allow, one whole logical line at a time. The
// list itself and the joining of a logical line's pieces are core's (core/textline.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/textline.h"

struct Window;

// Counts the changes to any window's lines (a line added, removed, replaced, re-wrapped or
// moved): what is worked out from a window's lines holds while the count is unchanged.
extern unsigned linebuf_changes;
TextLine *linebuf_insert(Window *window, char *text, int sorted, intptr_t tag, int no_layout,
                         int indent, int trim);
TextLine *linebuf_insert(Window *window, const char *text, int sorted, intptr_t tag, int no_layout,
                         int indent, int trim);
inline TextLine *linebuf_insert(Window *, std::nullptr_t, int, intptr_t, int, int, int) { return nullptr; }
void linebuf_trim(Window *window);
