// Drawing helpers shared by the bars, buttons, tips and window captions, the visual-style
// parts they ask for by number, and the monitor under a point or a window.
#pragma once

#include "core/wintypes.h"

struct Window;

// ---- Colours -----------------------------------------------------------------------------

// Each of red, green and blue moved by amount; a channel that would leave 0..255 moves the
// other way instead.
COLORREF colour_shift(COLORREF colour, int amount);
// The same with red moved by amount + 5 and blue by amount - 5; always within 0..255.
COLORREF colour_shift_tinted(COLORREF colour, int amount);

// ---- Fitting a text into a width -----------------------------------------------------------

// Measures a text (zero-terminated) as the caller draws it; formatted tells whether control
// codes are formatting. The width in pixels.
typedef int (*TextFitMeasure)(void *context, const char *text, int formatted);
// Longest texts text_fit_ellipsis works on: longer ones are cut here first, so that a prefix
// and "..." always fit its copy.
constexpr int TEXT_FIT_MAX = 4150;
// 0 when text fits width (unchanged); else 1 with text (room for three bytes more than it
// holds) shortened to the longest measured prefix that fits, followed by "...". A cut never
// splits a UTF-8 sequence, a letter from its combining mark or a double-byte character.
int text_fit_search(char *text, int width, TextFitMeasure measure, void *context, int utf8, int formatted);
// The same, measured in a font on a device context (formatted: codes are formatting and
// the text is measured as the bars draw it).
int text_fit_ellipsis(HDC dc, char *text, const RECT *rect, const char *face, int height, int weight,
                      int charset, int utf8, int formatted);

// ---- Window-kind icons ---------------------------------------------------------------------

// The program icon of a window kind and subtype, 0 for none; a status window needs its
// connection's state: registered (the server accepted the logon), connected, connecting.
int draw_icon_for_kind(int kind, int subtype, int have_status, int registered, int connected, int connecting);
// Draws the 16 by 16 icon of a window kind at (x, y); a record's own kind and subtype win.
// A blinking switchbar button's icon is tinted.
void draw_window_icon(Window *record, int kind, int subtype, HDC dc, int x, int y, COLORREF tint);
// The icon seam: tests see which icon would be drawn.
typedef void (*DrawIconSeam)(int icon, int x, int y);
void draw_set_icon_seam(DrawIconSeam seam);

// ---- Edges, faces and blending --------------------------------------------------------------

// Non-zero when the colour (or the bitmap) was blended over the area at alpha (0..255 of
// the old picture); 0 when blending is unavailable.
int draw_alpha_fill(HDC dc, int x, int y, int width, int height, COLORREF colour, int alpha, HBITMAP bitmap);
// A one-pixel 3-D edge round the rectangle.
void draw_bevel(HDC dc, const RECT *rect, int pressed);
// The face of a checked (latched) button.
void draw_checked_face(HDC dc, const RECT *rect);

// ---- Visual styles ---------------------------------------------------------------------------

// Parts owner-drawn controls ask for.
enum {
    THEME_PART_BUTTON_PRESSED = 0,
    THEME_PART_BUTTON_HOT = 1,
    THEME_PART_BUTTON_CHECKED = 2,
    THEME_PART_BUTTON_HOT_CHECKED = 3,
    THEME_PART_ARROW_UP = 4,
    THEME_PART_ARROW_UP_PRESSED = 5,
    THEME_PART_ARROW_DOWN = 6,
    THEME_PART_ARROW_DOWN_PRESSED = 7,
    THEME_PART_GRIPPER = 8,
    THEME_PART_GRIPPER_VERT = 9,
    THEME_PART_TAB_PANE = 10,
    THEME_PART_TAB_FIRST_SELECTED = 11,
    THEME_PART_TAB_SELECTED = 12,
    THEME_PART_TAB = 13,
    THEME_PART_COUNT = 14,
};
// Theme classes, in the order of the theme handles.
enum { THEME_CLASS_WINDOW = 0, THEME_CLASS_TOOLBAR, THEME_CLASS_SCROLLBAR, THEME_CLASS_REBAR, THEME_CLASS_TAB, THEME_CLASS_COUNT };
struct ThemePart {
    int theme_class;
    int part;
    int state;
};
// The class, part and state of a part number; null when out of range.
const ThemePart *theme_part_lookup(int number);

// 1 when the part was drawn with the theme; with a null dc or rect, 1 when it could be.
int theme_draw_part(HDC dc, const RECT *rect, int number);
// 0 when styles are not active; else the window's controls draw without them and 1.
int theme_disable_for(HWND window);
// The button text colour: the theme's with styles active and flag 0, else the cached one.
COLORREF theme_button_text_colour(int flag);

// What the visual-style and composition code asks of the system, for tests. A null entry
// point is missing. Null puts the system's libraries back.
struct ThemeSeam {
    const char *theme_library;   // the library to load instead of uxtheme.dll, or null
    int drop_entry;              // 1..10: that theme entry point counts as missing (0 none)
    int composition;             // 0 the system's, 1 composition on, 2 off
    // Receives the frame's non-client rendering value instead of the system, or null.
    void (*set_policy)(HWND window, int value);
};
void theme_set_seam(const ThemeSeam *seam);

// Called on entry to every caption painting request (tests see when and in what order it
// was asked); null by default.
extern void (*draw_caption_observer)(HWND window);

// ---- Monitors -------------------------------------------------------------------------------

// Moves a coordinate from the monitor whose work area begins at from_left/from_top to the
// one at to_left/to_top; a missing position (0x80000000) first becomes 0.
void monitor_translate_coords(int from_left, int from_top, int to_left, int to_top, int *x, int *y);
// Seam of the monitor look-ups: the monitors' rectangles and work areas, for tests.
struct MonitorSeam {
    int count;
    RECT monitor[4];
    RECT work[4];
};
void monitor_set_seam(const MonitorSeam *seam);
// The index of the monitor containing (or nearest to) a point among count rectangles.
int monitor_nearest(const RECT *monitors, int count, int x, int y);
