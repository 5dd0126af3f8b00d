// Glyph fallback for Unicode text: fonts linked in for characters the window font lacks.
#pragma once

// Releases every cached font and both font-linking interfaces (shutdown).
void fontlink_free_all();
