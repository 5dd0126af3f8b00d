// Glyph fallback for Unicode text: fonts linked in for characters the window font lacks.
#pragma once

#include "core/wintypes.h"

// Releases every cached font and both font-linking interfaces (shutdown).
void fontlink_free_all();
// Picks the font for the start of a wide text and selects it into dc: the number of its
// characters that font draws, 0 when nothing applies (the DC's own font then draws the
// text). mode 0 starts a run, 1 goes on, 2 ends it (the DC's font goes back); label names
// the calling site; fill walks the whole text once to fill the caches.
int text_draw_with_fallback(HDC dc, const wchar_t *text, int length, int mode, const char *label, int fill);
