// Binary variables (&name): text-line nodes whose text is the name, one blank and the data
// bytes, with the data offset and length in the node.
#pragma once

#include <cstdint>

#include "core/textline.h"

inline intptr_t &binvar_offset(TextLine *v) { return v->num1; }
inline intptr_t &binvar_length(TextLine *v) { return v->num2; }
inline intptr_t &binvar_owner(TextLine *v) { return v->num3; }
inline char *binvar_data(TextLine *v) { return v->text + binvar_offset(v); }

// The variable of that name (case ignored), or null; work is a line buffer.
TextLine *binvar_find(const char *name, char *work);
// Finds or makes the variable and gives it an empty buffer for capacity bytes: null when
// that buffer cannot be had (the variable is then removed).
TextLine *binvar_create(const char *name, int capacity, int key);
