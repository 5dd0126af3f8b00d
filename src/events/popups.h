// Popup files: one per popup kind.
#pragma once

#include <cstdint>

#include "core/textline.h"
#include "events/services.h"

// Kinds: 0 status, 1 channel, 2 query, 3 nick list, 4 menu bar, 5 a custom window's own file.
constexpr int POPUP_KIND_COUNT = 6;
const char *popup_kind_header(int kind);

// Popup-file lines carry the item id they got in the last build.
inline intptr_t &pline_item_id(TextLine *l) { return l->num12; }

ScriptFile *popup_lines_owner(int kind);
TextLine *popup_lines_of_kind(int kind);
void popup_unload_kind(int kind);
void popup_prepare_lines(ScriptFile *file);
void popup_reload_flagged_files();
