// Measuring formatted lines: the control codes, runs, tab stops and the count of characters
// that fit in a width. The device that measures a run is handed in, so the same walk serves
// the window panes, the bars and the tests.
#pragma once

#include "core/wintypes.h"

struct Window;

// Format flags of measuring and drawing.
enum {
    TEXT_FLAG_WIDTH = 0x1,         // return the width
    TEXT_FLAG_HEIGHT = 0x2,        // return the height (both: height << 16 | width)
    TEXT_FLAG_RAW_CODES = 0x4,     // codes are characters, not formatting
    TEXT_FLAG_FULL_WIDTH = 0x8,    // an overflow returns the full width
    TEXT_FLAG_FAST_PATH = 0x10,    // plain text may be measured in one piece
    TEXT_FLAG_LINE_BREAKS = 0x40,  // CR LF starts a new row
    TEXT_FLAG_REPORT_WEIGHT = 0x80,
    TEXT_FLAG_TINT = 0x100,        // two plain codes in a row toggle a tinted background
};

// Attributes and font state carried from run to run, and from one piece of a logical line
// to the next.
struct TextMeasureState {
    int bold, underline, reverse;
    int font_bold, font_underline;  // what the measuring font was last made for
    int overhang;                   // of that font; below 0 when not read yet
    int tab_index;
};
void text_measure_state_reset(TextMeasureState *state);

// The device: the width of a run in the current font (UTF-8 runs are measured as the
// characters they decode to), and the font change for bold and underline.
struct TextMeasurer {
    void *ctx;
    int (*extent)(void *ctx, const char *text, int length, int utf8);
    // Makes the font for the attributes current; returns its overhang.
    int (*select_font)(void *ctx, int bold, int underline);
    int line_height;
};

struct TextMeasureInput {
    const char *text;
    int length;
    int utf8;              // UTF-8 handling: multibyte characters and their marks stay whole
    int codepage;          // double-byte code page whose pairs stay whole, 0 none
    int width;             // of the area; the row runs from 2 to width - 2
    const Window *window;  // tab stops (custom windows), or null
    int flags;             // TEXT_FLAG_*
};

// Measures the text. fit (may be null) receives the index of the first character that does
// not fit (the text's length when all fit); overflow (may be null) 1 when a run crossed the
// right edge. Returns what the width and height flags ask for, else 0.
int text_measure_line(const TextMeasureInput &in, TextMeasureState *state, const TextMeasurer &device, int *fit,
                      int *overflow);

// Updates the attributes for the codes of text[0..length) (tabs and digits pass over).
void text_attrs_walk(const char *text, int length, TextMeasureState *state);

// x of the next tab stop after a run that started at base_x (the rule of custom windows).
int text_next_tab_stop(const Window *window, int base, int current_x, int *tab_index);
// 1 when a custom window's text in a tab column is cut at the next stop (stops given at
// creation, or clipped columns asked for) instead of pushing what follows to the right.
int text_tabs_cut_runs(const Window *window);

// 1 when the byte is a control code that formatting interprets.
inline bool text_is_format_code(char c)
{
    return c == 2 || c == 3 || c == 15 || c == 22 || c == 31;
}
