/*
 * Reads the numbers after a colour code and reports how much text they take up. The foreground is
 * read first, then a background if a comma and a digit follow, and each number is mapped to the
 * palette.
 */
#include "core/colour_code.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int palette_or_default(int value, int fallback)
{
    // Callers pass -1 as the value to ask for the default outright.
    if (value >= 0 && value <= 15)
        return value;
    return fallback >= 0 && fallback <= 15 ? fallback : 0;
}

// Reads up to two digits at p; returns how many were read.
int read_number(const char *p, int *value)
{
    int n = 0;
    *value = 0;
    while (n < 2 && is_digit(p[n])) {
        *value = *value * 10 + (p[n] - '0');
        n++;
    }
    return n;
}

}  // namespace

int text_parse_colour_code(const char *text, int *fg, int *bg, int default_fg, int default_bg)
{
    if (!text)
        return 0;
    const char *p = text + 1;
    int f = 0;
    int used = read_number(p, &f);
    if (used == 0) {
        if (fg)
            *fg = palette_or_default(-1, default_fg);
        if (bg)
            *bg = palette_or_default(-1, default_bg);
        return 0;
    }
    if (fg)
        *fg = palette_or_default(f, default_fg);
    // For "12,4x" after the code, used goes from 2 to 4. For "3,x" it stays 1 and the comma
    // remains ordinary text.
    if (p[used] == ',' && is_digit(p[used + 1])) {
        int b = 0;
        int n = read_number(p + used + 1, &b);
        used += 1 + n;
        if (bg)
            *bg = palette_or_default(b, default_bg);
    }
    return used;
}
