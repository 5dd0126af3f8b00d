// Measuring of wrapped lines for the native build, which has no fonts: every visible
// character is six pixels wide, seven in bold; codes take no room.
#ifndef _WIN32

#include "core/text.h"
#include "identifiers/services.h"

int text_wrap_measure_platform(const TextWrapRecord *wrap, const char *piece, int length, int weight, int *height,
                               int *end_weight)
{
    int width = 0;
    for (int i = 0; i < length; i++) {
        char c = piece[i];
        if (c == CODE_BOLD)
            weight = weight == 700 ? 400 : 700;
        else if (c == CODE_PLAIN)
            weight = 400;
        else if (c != CODE_COLOUR && c != CODE_UNDERLINE && c != CODE_REVERSE)
            width += weight == 700 ? 7 : 6;
    }
    *height = wrap->font_height;
    *end_weight = weight;
    return width;
}

int text_wrap_font_height(Window *, const char *, int size)
{
    return size > 0 ? size : 1;
}

#endif
