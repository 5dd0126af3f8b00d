// Measuring of wrapped lines with the window fonts, codes honoured.
#include <windows.h>

#include <string>

#include "display/font.h"
#include "display/textdraw.h"
#include "display/textfmt.h"
#include "identifiers/services.h"

// Measures a stretch of a line with the wrap record's face, height, encoding and window, and makes
// the matching font height for a face and size.
int text_wrap_measure_platform(const TextWrapRecord *wrap, const char *piece, int length, int weight, int *height,
                               int *end_weight)
{
    // The piece is bounded by length, while m.text is a bare pointer, hence the terminated copy.
    std::string text(piece, (size_t)length);
    int32_t out_weight = weight;
    TextMeasureRecord m{};
    m.text = text.c_str();
    m.face = wrap->font_face;
    m.height = wrap->font_height;
    m.weight = weight;
    m.charset = DEFAULT_CHARSET;
    m.flags = TEXT_FLAG_WIDTH | TEXT_FLAG_HEIGHT | TEXT_FLAG_REPORT_WEIGHT;
    m.utf8_allowed = wrap->encoding;
    m.window = wrap->window;
    m.out_weight = &out_weight;
    // Both sizes come packed: 0x00120050 means 18 high and 80 wide.
    int r = text_measure_formatted(&m);
    *height = (r >> 16) & 0xffff;
    *end_weight = out_weight;
    return r & 0xffff;
}

int text_wrap_font_height(Window *window, const char *face, int size)
{
    return font_create_measure(window, face, size, FW_NORMAL, DEFAULT_CHARSET);
}
